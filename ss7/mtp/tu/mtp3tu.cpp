// The MTP3 test user: host requests in, SNT primitives to and from MTP3, counts out.

#include "mtp3tu.h"

#include "rko/fmt.h"
#include "ss7/ss_rt.h"

#include <string.h>

// Filled by the indications and the send paths, read by report(), and zeroed by tuInit() and
// TU_CLEAR.
TuCounts tuCounts;

namespace {

constexpr Ent kMtp3 = 21;
constexpr int kLoggedRx = 4; // the first unit data are logged one by one
Inst board;
// Set by TU_BIND and used by the later data and flow requests, so a bind has to come first.
SpId boundSap;

Pst toMtp3()
{
    Pst p;
    memset(&p, 0, sizeof p);
    p.srcEnt = TU_ENT;
    p.srcInst = board;
    p.dstEnt = kMtp3;
    p.dstInst = board != 0 ? board : 1; // instance 0 is the host
    return p;
}

// Reads n bytes, highest first: 0x10 0x01 with n = 2 gives 0x1001.
U32 be(const U8 *p, int n)
{
    U32 v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | p[i];
    return v;
}

// Builds the report highest byte first: put(0x1234, 2) appends 0x12, 0x34. put does not check the
// room left, so the field widths together must fit TU_REPORT_LEN.
struct Out {
    U8 b[TU_REPORT_LEN];
    int n;
    void put(U32 v, int len)
    {
        for (int i = len - 1; i >= 0; i--)
            b[n++] = static_cast<U8>(v >> (8 * i));
    }
};

S16 report(Ent channel)
{
    // The order and widths of the puts are the report's layout; the reader on the host has to
    // change with them.
    const TuCounts &c = tuCounts;
    Out o{{}, 0};
    o.put(c.bound, 1);
    o.put(c.resumes, 2);
    o.put(c.pauses, 2);
    o.put(c.others, 2);
    o.put(c.lastStatus, 1);
    o.put(c.lastAdr, 4);
    o.put(c.rx, 4);
    for (U16 s : c.rxSls)
        o.put(s, 2);
    o.put(c.lastOpc, 4);
    o.put(c.lastDpc, 4);
    o.put(c.lastSio, 1);
    o.put(c.lastSls, 1);
    o.put(c.tx, 4);
    o.put(c.txFail, 4);
    o.put(c.rxBad, 4);
    o.put(c.rxLate, 4);
    char line[112];
    rko_snformat(line, sizeof line, "MTP3TU: report rx %u tx %u resumes %u pauses %u late %u\n",
                 c.rx, c.tx, c.resumes, c.pauses, c.rxLate);
    SPrint(line);
    if (c.rx > 0) {
        // The span counts a tick as 100 ms: first datum at tick 50 and last at 75 prints 2500.
        rko_snformat(line, sizeof line, "MTP3TU: rx span %u ms\n",
                     static_cast<unsigned>((c.rxLast - c.rxFirst) * 100));
        SPrint(line);
    }
    Buffer *m = nullptr;
    if (SGetMsg(0, 0, &m) != ROK)
        return RFAILED;
    if (SAddPstMsgMult(o.b, static_cast<MsgLen>(o.n), m) != ROK) {
        SPutMsg(m);
        return RFAILED;
    }
    // The destination instance stays 0, which is the host; the report goes back to the channel
    // that asked.
    Pst p;
    memset(&p, 0, sizeof p);
    p.srcEnt = TU_ENT;
    p.dstEnt = channel;
    p.event = TU_REPORT;
    return SPstTsk(&p, m);
}

// numbered unit data `from` to `to` - 1 toward dpc; over `sets` pairs of points from opc
// (TU_OWN_ADR: MTP3's own) and dpc on, each pair's data on SLS values in turn
void sendRange(Dpc dpc, U32 from, U32 to, U8 len, SrvInfo sio, Dpc opc = TU_OWN_ADR, U32 sets = 1)
{
    for (U32 i = from; i < to; i++) {
        // With sets = 2, number 35 goes to the second pair (k = 1) on SLS 17 & 15 = 1. Dividing by
        // sets first lets each pair step through the SLS values in turn.
        const U32 k = i % sets;
        Buffer *m = nullptr;
        if (SGetMsg(0, 0, &m) != ROK) {
            tuCounts.txFail++;
            continue;
        }
        U8 data[255];
        memset(data, 0, sizeof data);
        // Marker and 16-bit number, which udatInd() checks on arrival. Callers raise len to at
        // least 3 so that both are sent.
        data[0] = TU_MAGIC;
        data[1] = static_cast<U8>(i >> 8);
        data[2] = static_cast<U8>(i);
        SAddPstMsgMult(data, len, m);
        Pst p = toMtp3();
        if (cmPkSntUDatReq(&p, boundSap, opc + k, dpc + k, sio,
                           static_cast<LnkSel>(i / sets & 15), 0, m) == ROK)
            tuCounts.tx++;
        else
            tuCounts.txFail++;
    }
}

// Layout: dpc in 4 bytes, count in 2, length, SIO. The whole burst goes out within this call,
// unlike a stream.
void send(const U8 *b, MsgLen n)
{
    if (n < 8)
        return;
    sendRange(be(b, 4), 0, be(b + 4, 2), b[6] < 3 ? 3 : b[6], b[7]);
}

// the stream under way: what is left of it is sent on the ticks
struct Stream {
    Dpc dpc;
    // next is the first number not yet sent; the stream is finished when it reaches count.
    U32 next, count;
    U32 per;
    U8 len;
    SrvInfo sio;
    Dpc opc;
    U32 sets;
} stream;
bool tickRegistered;

void startStream(const U8 *b, MsgLen n)
{
    // A zero rate is refused because tuTick() would never get any further. A refused request
    // leaves a running stream as it is.
    if (n < 10 || be(b + 8, 2) == 0)
        return;
    // The pair fields are optional: a shorter request, or one asking for a single pair, sends from
    // MTP3's own address.
    const bool sets = n >= 15 && b[14] > 1;
    stream = Stream{be(b, 4), 0, be(b + 4, 2), be(b + 8, 2), static_cast<U8>(b[6] < 3 ? 3 : b[6]), b[7],
                    sets ? be(b + 10, 4) : TU_OWN_ADR, sets ? b[14] : 1u};
    // Registered once and kept: later streams reuse the tick, which does nothing while no data are
    // left.
    if (!tickRegistered && SRegTmr(TU_ENT, board, 1, tuTick) == ROK)
        tickRegistered = true;
}

// Sends the host's bytes as user data unchanged, after a 6-byte head of dpc, SIO and SLS. At least
// one data byte is required.
void raw(const U8 *b, MsgLen n)
{
    if (n < 7)
        return;
    Buffer *m = nullptr;
    if (SGetMsg(0, 0, &m) != ROK) {
        tuCounts.txFail++;
        return;
    }
    SAddPstMsgMult(const_cast<U8 *>(b + 6), static_cast<MsgLen>(n - 6), m);
    Pst p = toMtp3();
    if (cmPkSntUDatReq(&p, boundSap, TU_OWN_ADR, be(b, 4), b[4], b[5], 0, m) == ROK)
        tuCounts.tx++;
    else
        tuCounts.txFail++;
}

S16 host(Pst *pst, Buffer *m)
{
    U8 b[64];
    MsgLen n = 0;
    // Bytes past the end of a short request read as 0. The message is released right after the
    // copy, so the cases below work from b alone.
    memset(b, 0, sizeof b);
    SCpyMsgFix(m, 0, sizeof b, b, &n);
    SPutMsg(m);
    switch (pst->event) {
    case TU_BIND: {
        if (n < 2)
            return RFAILED;
        boundSap = b[0];
        Pst p = toMtp3();
        return cmPkSntBndReq(&p, 0, boundSap, b[1]);
    }
    case TU_SEND:
        send(b, n);
        return ROK;
    case TU_REPORT:
        return report(pst->srcEnt);
    case TU_CLEAR:
        memset(&tuCounts, 0, sizeof tuCounts);
        return ROK;
    case TU_RAW:
        raw(b, n);
        return ROK;
    case TU_STREAM:
        startStream(b, n);
        return ROK;
    case TU_FLOW: {
        if (n < 1 || b[0] > 1)
            return RFAILED;
        Pst p = toMtp3();
        return cmPkSntFlcReq(&p, boundSap, b[0]);
    }
    default:
        return ROK;
    }
}

S16 bndCfm(Pst *, SuId, U8 status)
{
    // Stored plus one, so 0 still means that no confirm has come; status 0 is kept as 1.
    tuCounts.bound = static_cast<U8>(status + 1);
    char line[64];
    rko_snformat(line, sizeof line, "MTP3TU: bind confirm %u\n", status);
    SPrint(line);
    return ROK;
}

S16 staInd(Pst *, SuId, Dpc adr, Dpc opc, Status st, Priority level)
{
    TuCounts &c = tuCounts;
    if (st == 2)
        c.resumes++;
    else if (st == 1)
        c.pauses++;
    else
        c.others++;
    c.lastStatus = st;
    c.lastAdr = adr;
    char line[96];
    rko_snformat(line, sizeof line, "MTP3TU: status %u for 0x%x opc 0x%x level %u\n", st, adr, opc,
                 level);
    SPrint(line);
    return ROK;
}

S16 udatInd(Pst *, SuId, Dpc cgAdr, Dpc cdAdr, SrvInfo sio, LnkSel sls, Buffer *m)
{
    TuCounts &c = tuCounts;
    Data first = 0;
    Data hi = 0;
    Data lo = 0;
    if (SExamMsg(&first, m, 0) != ROK || first != TU_MAGIC) {
        c.rxBad++;
    } else if (SExamMsg(&hi, m, 1) == ROK && SExamMsg(&lo, m, 2) == ROK) {
        // a burst numbers its data from 0 with SLS i mod 16: per SLS they come in rising order
        U32 n = static_cast<U32>(hi << 8 | lo) + 1;
        // Holds the highest number seen on this SLS plus one, 0 for none. After 3 and 19 on SLS 3
        // it is 20, so another 3 gives 4 and counts as late. A new burst numbers from 0 again, so
        // clear the counts between bursts.
        U32 &seen = c.rxSeen[sls & 15];
        if (n < seen)
            c.rxLate++;
        else
            seen = n;
    }
    // The message ends here whatever it held, and data without the marker still count in rx.
    SPutMsg(m);
    Ticks now = 0;
    SGetSysTime(&now);
    if (c.rx == 0)
        c.rxFirst = now;
    c.rxLast = now;
    c.rx++;
    c.rxSls[sls & 15]++;
    c.lastOpc = cgAdr;
    c.lastDpc = cdAdr;
    c.lastSio = sio;
    c.lastSls = sls;
    if (c.rx <= kLoggedRx) {
        char line[96];
        rko_snformat(line, sizeof line, "MTP3TU: unit data opc 0x%x dpc 0x%x sio 0x%x sls %u\n",
                     cgAdr, cdAdr, sio, sls);
        SPrint(line);
    }
    return ROK;
}

} // namespace

// The empty stream has next equal to count, so a tick finds nothing to send.
void tuInit(Inst b)
{
    board = b;
    boundSap = 0;
    stream = Stream{};
    memset(&tuCounts, 0, sizeof tuCounts);
}

S16 tuActv(Pst *pst, Buffer *m)
{
    if (m == nullptr)
        return ROK; // run-state events
    // Anything not from MTP3 is taken as a host request, since the host's channel number varies.
    if (pst->srcEnt != kMtp3)
        return host(pst, m);
    switch (pst->event) {
    case EVTSNTBNDCFM:
        return cmUnpkSntBndCfm(bndCfm, pst, m);
    case EVTSNTSTAIND:
        return cmUnpkSntStaInd(staInd, pst, m);
    case EVTSNTUDATIND:
        return cmUnpkSntUDatInd(udatInd, pst, m);
    default:
        SPutMsg(m);
        return ROK;
    }
}

S16 tuTick(void)
{
    Stream &s = stream;
    if (s.next >= s.count)
        return ROK;
    // The last portion is cut to what is left: count 25 at 10 per tick sends 0 to 9, 10 to 19,
    // then 20 to 24.
    U32 to = s.count - s.next < s.per ? s.count : s.next + s.per;
    sendRange(s.dpc, s.next, to, s.len, s.sio, s.opc, s.sets);
    // Moves on even if some sends failed; those are counted in txFail and not repeated.
    s.next = to;
    return ROK;
}
