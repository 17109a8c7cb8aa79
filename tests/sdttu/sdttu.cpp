// The MTP2 test SDT user: host requests in, packed SDT primitives to and from MTP2, a line per
// indication and the counts out.

#include "sdttu.h"

#include "mtp2/sdt.h"
#include "rko/fmt.h"

#include <stdarg.h>
#include <string.h>

// One entry per link, indexed by the id the primitives carry. The functions below reach an entry
// through countsOf, which checks the range; the host's clear and sdtTuInit zero the whole array.
SdtTuCounts sdtTuCounts[SDTTU_LINKS];

namespace {

constexpr Ent kMtp2 = 22;
constexpr U32 kLoggedRx = 4; // the first MSUs of a link are logged one by one
Inst board;
// The host's clear leaves these alone, so the numbering goes on across it; sdtTuInit starts it at
// 0 again.
U32 txNext[SDTTU_LINKS]; // the number of the next MSU each link sends

Pst toMtp2()
{
    Pst p;
    memset(&p, 0, sizeof p);
    p.srcEnt = SDTTU_ENT;
    p.srcInst = board;
    p.dstEnt = kMtp2;
    p.dstInst = board != 0 ? board : 1; // instance 0 is the host
    p.selector = 0;                      // packed both ways
    return p;
}

// Reads n octets, most significant first: 01 2C with n 2 gives 300. At most 4 octets fit the
// result.
U32 be(const U8 *p, int n)
{
    U32 v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | p[i];
    return v;
}

void line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void line(const char *fmt, ...)
{
    char text[128];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(text, sizeof text, fmt, ap);
    va_end(ap);
    SPrint(text);
}

// Takes m over: it is released here if packing fails and goes to SPstTsk otherwise, so a caller
// must not touch it afterwards. Without m the primitive has no MSU and gets a new empty message.
S16 post(SdtPrim *p, Buffer *m = nullptr)
{
    if (m == nullptr && SGetMsg(0, 0, &m) != ROK)
        return RFAILED;
    if (sdtPack(p, m) != ROK) {
        SPutMsg(m);
        return RFAILED;
    }
    Pst pst = toMtp2();
    // The event travels in the Pst, not in the packed body; the receiver needs it there to know
    // how to unpack.
    pst.event = p->event;
    return SPstTsk(&pst, m);
}

// Zeroed first, so that each field a caller does not set is packed as 0.
SdtPrim prim(Event e, S16 id)
{
    SdtPrim p;
    memset(&p, 0, sizeof p);
    p.event = e;
    p.id = id;
    return p;
}

// The test for negative ids matters: a host link of 0xFFFF becomes -1 as an S16 and must not index
// the table.
SdtTuCounts *countsOf(S16 link) { return link >= 0 && link < SDTTU_LINKS ? &sdtTuCounts[link] : nullptr; }

// Sends count MSUs one after another. A failed one is counted and the loop goes on; for a link
// outside the table nothing is sent or counted, and host still answers ROK.
void send(S16 link, U32 count, U8 len)
{
    SdtTuCounts *c = countsOf(link);
    if (c == nullptr)
        return;
    // SIO, magic octet and 16-bit number take 4 octets, without which numberOf could not recognise
    // the MSU.
    if (len < 4)
        len = 4;
    for (U32 i = 0; i < count; i++) {
        U8 d[256]; // len is at most 255
        memset(d, 0, sizeof d);
        // The number is used up even if the MSU then fails, so a failure shows as a gap at the
        // receiver. Number 300 goes out as 01 2C in d[2] and d[3].
        U32 n = txNext[link]++;
        d[0] = SDTTU_SIO;
        d[1] = SDTTU_MAGIC;
        d[2] = static_cast<U8>(n >> 8);
        d[3] = static_cast<U8>(n);
        Buffer *m = nullptr;
        if (SGetMsg(0, 0, &m) != ROK ||
            SAddPstMsgMult(d, static_cast<MsgLen>(len), m) != ROK) {
            // Up to here the message is still ours to release; once handed to post it no longer
            // is.
            if (m != nullptr)
                SPutMsg(m);
            c->txFail++;
            continue;
        }
        SdtPrim p = prim(EVTSDTDATREQ, link);
        if (post(&p, m) == ROK)
            c->tx++;
        else
            c->txFail++;
    }
}

// Packs the link's counts and posts them to the entity that asked. The eleven words take 44 octets
// and the rest 12, which makes the 56 of SDTTU_REPORT_LEN; a field added here must raise that
// length too, or b overflows.
S16 report(Ent channel, S16 link)
{
    SdtTuCounts *c = countsOf(link);
    if (c == nullptr)
        return RFAILED;
    U8 b[SDTTU_REPORT_LEN];
    int n = 0;
    // Appends the low len octets of v, most significant first: put(300, 2) adds 01 2C.
    auto put = [&](U32 v, int len) {
        for (int i = len - 1; i >= 0; i--)
            b[n++] = static_cast<U8>(v >> (8 * i));
    };
    const U32 words[] = {c->tx,  c->txFail, c->rx,       c->rxLate,  c->rxGap, c->rxNext,
                         c->rxBad, c->cfm,  c->cfmFirst, c->cfmLast, c->cfmLate};
    for (U32 v : words)
        put(v, 4);
    put(c->lastDisc, 2);
    put(c->flcLevel, 1);
    put(c->bound, 1);
    put(c->conCfm, 4);
    put(c->bsnt, 4);
    line("SDTTU: report link %d rx %u late %u gap %u next %u tx %u cfm %u first %u late %u\n", link,
         c->rx, c->rxLate, c->rxGap, c->rxNext, c->tx, c->cfm, c->cfmFirst, c->cfmLate);
    Buffer *m = nullptr;
    if (SGetMsg(0, 0, &m) != ROK)
        return RFAILED;
    if (SAddPstMsgMult(b, static_cast<MsgLen>(n), m) != ROK) {
        SPutMsg(m);
        return RFAILED;
    }
    // The zeroed dstInst is meant: instance 0 is the host.
    Pst p;
    memset(&p, 0, sizeof p);
    p.srcEnt = SDTTU_ENT;
    p.dstEnt = channel;
    p.event = SDTTU_REPORT;
    return SPstTsk(&p, m);
}

// Copies at most 16 octets of the body and releases m at once, so that none of the returns below
// has to. As b is zeroed, the cases may read fields before they check n: a missing octet reads as
// 0 and the length check then refuses the request.
S16 host(Pst *pst, Buffer *m)
{
    U8 b[16];
    MsgLen n = 0;
    memset(b, 0, sizeof b);
    SCpyMsgFix(m, 0, sizeof b, b, &n);
    SPutMsg(m);
    // Handled before the length check because a clear has no body, not even a link.
    if (pst->event == SDTTU_CLEAR) {
        memset(sdtTuCounts, 0, sizeof sdtTuCounts);
        return ROK;
    }
    if (n < 2)
        return RFAILED;
    S16 link = static_cast<S16>(be(b, 2));
    SdtPrim p = prim(0, link);
    switch (pst->event) {
    case SDTTU_BIND:
        p.event = EVTSDTBNDREQ;
        p.id2 = link;
        return post(&p);
    case SDTTU_CONNECT:
        p.event = EVTSDTCONREQ;
        p.status = b[2];
        return n < 3 ? RFAILED : post(&p);
    case SDTTU_DISC:
        p.event = EVTSDTDISCREQ;
        p.reason = static_cast<S16>(be(b + 2, 2));
        return n < 4 ? RFAILED : post(&p);
    case SDTTU_SEND:
        if (n < 5)
            return RFAILED;
        send(link, be(b + 2, 2), b[4]);
        return ROK;
    case SDTTU_STATUS:
        p.event = EVTSDTSTAREQ;
        p.action = static_cast<S16>(be(b + 2, 2));
        p.sta = be(b + 4, 4);
        return n < 8 ? RFAILED : post(&p);
    case SDTTU_FLOW:
        p.event = EVTSDTFLCREQ;
        p.level = b[2];
        return n < 3 ? RFAILED : post(&p);
    case SDTTU_REPORT:
        return report(pst->srcEnt, link);
    case SDTTU_UNBIND:
        p.event = EVTSDTUBNDREQ;
        p.reason = static_cast<S16>(be(b + 2, 2));
        return n < 4 ? RFAILED : post(&p);
    default:
        return ROK;
    }
}

// the number of one of the test user's MSUs, or -1
long numberOf(Buffer *m)
{
    U8 d[4];
    MsgLen n = 0;
    // The order of the tests matters: d holds valid octets only after a full copy of 4. The number
    // is 0 to 65535, so -1 cannot be mistaken for one.
    if (SCpyMsgFix(m, 0, 4, d, &n) != ROK || n < 4 || d[0] != SDTTU_SIO || d[1] != SDTTU_MAGIC)
        return -1;
    return d[2] << 8 | d[3];
}

void datInd(SdtTuCounts *c, S16 link, Buffer *m)
{
    long num = numberOf(m);
    if (num < 0) {
        c->rxBad++;
        return;
    }
    U32 u = static_cast<U32>(num);
    // (the first one since the counts were cleared sets where the numbers stand)
    if (c->rx > 0 && u < c->rxNext)
        c->rxLate++;
    else if (c->rx > 0 && u > c->rxNext)
        c->rxGap++;
    // A late MSU does not move rxNext back. Numbers 0, 1, 2, 2, 4 give one late (the second 2,
    // with 3 expected), one gap (4, with 3 expected) and rxNext 5.
    if (c->rx == 0 || u >= c->rxNext)
        c->rxNext = u + 1;
    // Raised after the comparisons, which take rx 0 as the sign of the first MSU.
    c->rx++;
    if (c->rx <= kLoggedRx)
        line("SDTTU: DatInd %d msu %u\n", link, u);
}

// Checks only that the numbers rise, not that they are consecutive. A foreign MSU is logged as msu
// -1 and not counted.
void datCfm(SdtTuCounts *c, S16 link, U8 status, Buffer *m)
{
    long num = numberOf(m);
    if (num >= 0) {
        U32 u = static_cast<U32>(num);
        if (c->cfm == 0)
            c->cfmFirst = u;
        else if (u <= c->cfmLast)
            c->cfmLate++;
        // Set for a late one too, so each is compared with the one just before it: 7, 9, 8, 9
        // counts one late, the 8.
        c->cfmLast = u;
        c->cfm++;
    }
    line("SDTTU: DatCfm %d msu %d status %u\n", link, static_cast<int>(num), status);
}

// Unpacking leaves just the MSU in m, which datInd and datCfm read without releasing. m is
// released once after the switch, so a case must not return early; the answers go out in messages
// of their own.
S16 fromMtp2(Pst *pst, Buffer *m)
{
    SdtPrim p;
    if (sdtUnpack(pst->event, m, &p) != ROK) {
        line("SDTTU: event %u not understood\n", pst->event);
        SPutMsg(m);
        return RFAILED;
    }
    SdtTuCounts *c = countsOf(p.id);
    if (c == nullptr) {
        SPutMsg(m);
        return RFAILED;
    }
    // Prepared for the cases that answer; each of them sets the event and its fields.
    SdtPrim r = prim(0, p.id);
    switch (p.event) {
    case EVTSDTBNDCFM:
        c->bound = 1;
        line("SDTTU: BndCfm %d\n", p.id);
        break;
    case EVTSDTUBNDCFM:
        c->bound = 0;
        line("SDTTU: UBndCfm %d\n", p.id);
        break;
    case EVTSDTCONCFM:
        c->conCfm++;
        line("SDTTU: ConCfm %d\n", p.id);
        break;
    case EVTSDTDISCCFM:
        line("SDTTU: DiscCfm %d\n", p.id);
        break;
    case EVTSDTDISCIND:
        c->disc++;
        c->lastDisc = static_cast<U16>(p.reason);
        line("SDTTU: DiscInd %d reason %d\n", p.id, p.reason);
        r.event = EVTSDTDISCRSP;
        post(&r);
        break;
    case EVTSDTDATIND:
        datInd(c, p.id, m);
        break;
    case EVTSDTDATCFM:
        datCfm(c, p.id, p.status, m);
        break;
    case EVTSDTFLCCFM:
        line("SDTTU: FlcCfm %d action %d level %u\n", p.id, p.action, p.level);
        break;
    case EVTSDTFLCIND:
        c->flcLevel = p.level;
        line("SDTTU: FlcInd %d action %d level %u\n", p.id, p.action, p.level);
        r.event = EVTSDTFLCRSP;
        r.action = p.action;
        r.level = p.level;
        post(&r);
        break;
    case EVTSDTSTACFM:
        // Status confirmations for other actions are only logged, so they cannot overwrite the
        // BSNT.
        if (p.action == SDT_STAREQ_BSNT)
            c->bsnt = p.sta;
        line("SDTTU: StaCfm %d action %d status %u\n", p.id, p.action, p.sta);
        break;
    case EVTSDTSTAIND:
        line("SDTTU: StaInd %d status %u value %u\n", p.id, p.status, p.value);
        r.event = EVTSDTSTARSP;
        r.sta = p.status;
        post(&r);
        break;
    default:
        line("SDTTU: %s %d\n", sdtName(p.event), p.id);
        break;
    }
    SPutMsg(m);
    return ROK;
}

} // namespace

void sdtTuInit(Inst b)
{
    board = b;
    memset(sdtTuCounts, 0, sizeof sdtTuCounts);
    memset(txNext, 0, sizeof txNext);
}

// Sorts by the sender: what does not come from MTP2's entity is taken as a host request, whichever
// channel it came on.
S16 sdtTuActv(Pst *pst, Buffer *m)
{
    if (m == nullptr)
        return ROK; // run-state events
    if (pst->srcEnt == kMtp2)
        return fromMtp2(pst, m);
    return host(pst, m);
}
