// The packed form of the SDT primitives: one table of field layouts by event, read by the packer
// and the unpacker alike, so both directions and both sides agree by construction.

#include "mtp2/sdt.h"

namespace {

// Converts SDT primitives between SdtPrim and the octets at the front of a message buffer. Pack
// and unpack find the event's row with layoutOf and walk its fields in order: sdtPack writes them
// high octet first and prepends them, while sdtUnpack copies the header out, decodes it and then
// strips it, so an MSU behind it stays in the buffer. sdtShortField walks the same row to tell
// where a short header ends. No state is kept between calls.
enum Field : U8 { END, ID, ID2, SPARE2, REASON, STATUS, VALUE, ACTION, LEVEL, STA };

struct Layout {
    Event event;
    const char *name;
    Bool msu;
    // Entries a row leaves out are zero, which is END, so END must stay the first enumerator.
    Field f[6];
};

const Layout layouts[] = {
    {EVTSDTBNDREQ, "BndReq", 0, {ID, SPARE2, ID2}},
    {EVTSDTUBNDREQ, "UBndReq", 0, {ID, SPARE2, REASON}},
    {EVTSDTCONREQ, "ConReq", 0, {ID, SPARE2, STATUS}},
    {EVTSDTDISCREQ, "DiscReq", 0, {ID, SPARE2, REASON}},
    {EVTSDTDISCRSP, "DiscRsp", 0, {ID}},
    {EVTSDTDATREQ, "DatReq", 1, {ID, SPARE2}},
    {EVTSDTFLCREQ, "FlcReq", 0, {ID, SPARE2, ACTION, LEVEL}},
    {EVTSDTFLCRSP, "FlcRsp", 0, {ID, SPARE2, ACTION, LEVEL}},
    {EVTSDTSTAREQ, "StaReq", 0, {ID, SPARE2, ACTION, STA}},
    {EVTSDTSTARSP, "StaRsp", 0, {ID, SPARE2, STA}},
    {EVTSDTBNDCFM, "BndCfm", 0, {ID, ID2}},
    {EVTSDTUBNDCFM, "UBndCfm", 0, {ID}},
    {EVTSDTCONCFM, "ConCfm", 0, {ID}},
    {EVTSDTDISCCFM, "DiscCfm", 0, {ID}},
    {EVTSDTDISCIND, "DiscInd", 0, {ID, REASON}},
    {EVTSDTDATCFM, "DatCfm", 1, {ID, STATUS}},
    {EVTSDTDATIND, "DatInd", 1, {ID}},
    {EVTSDTFLCCFM, "FlcCfm", 0, {ID, ACTION, LEVEL}},
    {EVTSDTFLCIND, "FlcInd", 0, {ID, ACTION, LEVEL}},
    {EVTSDTSTACFM, "StaCfm", 0, {ID, ACTION, STA}},
    {EVTSDTSTAIND, "StaInd", 0, {ID, STATUS, VALUE}},
};

const Layout *layoutOf(Event e)
{
    for (const Layout &l : layouts)
        if (l.event == e)
            return &l;
    return nullptr;
}

// The widest row is StaReq: 2 + 2 + 2 + 4 = 10 octets. A row wider than 12 needs this raised
// first.
constexpr int MAX_HDR = 12;

void put16(U8 *o, int *n, U16 v)
{
    o[(*n)++] = static_cast<U8>(v >> 8);
    o[(*n)++] = static_cast<U8>(v);
}

U16 get16(const U8 *o, int *n)
{
    U16 v = static_cast<U16>(o[*n] << 8 | o[*n + 1]);
    *n += 2;
    return v;
}

// These widths must match what the pack and unpack switches write and read, since the length
// checks rest on them.
int widthOf(Field f)
{
    switch (f) {
    case STATUS: case VALUE: case LEVEL: return 1;
    case STA: return 4;
    case END: return 0;
    default: return 2;
    }
}

} // namespace

extern "C" {

Bool sdtKnown(Event event) { return layoutOf(event) != nullptr; }

Bool sdtHasMsu(Event event)
{
    const Layout *l = layoutOf(event);
    return l != nullptr && l->msu;
}

const char *sdtName(Event event)
{
    const Layout *l = layoutOf(event);
    return l != nullptr ? l->name : "?";
}

S16 sdtPack(const SdtPrim *p, Buffer *mBuf)
{
    const Layout *l = p != nullptr ? layoutOf(p->event) : nullptr;
    if (l == nullptr || mBuf == nullptr)
        return RFAILED;
    U8 wire[MAX_HDR];
    int n = 0;
    for (int i = 0; i < 6 && l->f[i] != END; i++) {
        switch (l->f[i]) {
        case ID: put16(wire, &n, static_cast<U16>(p->id)); break;
        case ID2: put16(wire, &n, static_cast<U16>(p->id2)); break;
        case SPARE2: put16(wire, &n, 0); break;
        case REASON: put16(wire, &n, static_cast<U16>(p->reason)); break;
        case ACTION: put16(wire, &n, static_cast<U16>(p->action)); break;
        case STATUS: wire[n++] = p->status; break;
        case VALUE: wire[n++] = p->value; break;
        case LEVEL: wire[n++] = p->level; break;
        case STA:
            put16(wire, &n, static_cast<U16>(p->sta >> 16));
            put16(wire, &n, static_cast<U16>(p->sta));
            break;
        case END: break;
        }
    }
    // the runtime prepends its array last octet first
    U8 rev[MAX_HDR];
    // ConReq with id 1 and status 2 has wire 00 01 00 00 02 and rev 02 00 00 00 01, so the message
    // again starts 00 01.
    for (int i = 0; i < n; i++)
        rev[i] = wire[n - 1 - i];
    return SAddPreMsgMult(rev, static_cast<MsgLen>(n), mBuf) == ROK ? ROK : RFAILED;
}

// Returns the index, spares not counted, of the first field that len octets cannot hold, or -1 for
// an unknown event, a stop in the spares or a sufficient length. FlcReq with 5 octets holds ID and
// the spares but not ACTION, which ends at 6, so the result is 1.
int sdtShortField(Event event, MsgLen len)
{
    const Layout *l = layoutOf(event);
    if (l == nullptr)
        return -1;
    int at = 0, named = 0;
    for (int i = 0; i < 6 && l->f[i] != END; i++) {
        at += widthOf(l->f[i]);
        if (l->f[i] == SPARE2) {
            if (len < at)
                return -1;
            continue;
        }
        if (len < at)
            return named;
        named++;
    }
    return -1;
}

S16 sdtUnpack(Event event, Buffer *mBuf, SdtPrim *p)
{
    const Layout *l = layoutOf(event);
    if (l == nullptr || mBuf == nullptr || p == nullptr)
        return RFAILED;
    int need = 0;
    for (int i = 0; i < 6; i++)
        need += widthOf(l->f[i]);
    U8 wire[MAX_HDR];
    MsgLen got = 0;
    // This only copies, so a short message fails with mBuf and *p both unchanged.
    if (SCpyMsgFix(mBuf, 0, static_cast<MsgLen>(need), wire, &got) != ROK || got != need)
        return RFAILED;
    // Fields the row does not carry stay zero.
    SdtPrim r = {};
    r.event = event;
    int n = 0;
    for (int i = 0; i < 6 && l->f[i] != END; i++) {
        switch (l->f[i]) {
        case ID: r.id = static_cast<S16>(get16(wire, &n)); break;
        case ID2: r.id2 = static_cast<S16>(get16(wire, &n)); break;
        case SPARE2: n += 2; break;
        case REASON: r.reason = static_cast<S16>(get16(wire, &n)); break;
        case ACTION: r.action = static_cast<S16>(get16(wire, &n)); break;
        case STATUS: r.status = wire[n++]; break;
        case VALUE: r.value = wire[n++]; break;
        case LEVEL: r.level = wire[n++]; break;
        case STA: {
            // The high half is read in its own statement because operand order within one
            // expression is unspecified.
            U32 hi = get16(wire, &n);
            r.sta = hi << 16 | get16(wire, &n);
            break;
        }
        case END: break;
        }
    }
    // Decoding is finished, so wire can serve as the sink for the removed octets.
    if (need > 0)
        SRemPreMsgMult(wire, static_cast<MsgLen>(need), mBuf);
    *p = r;
    return ROK;
}

} // extern "C"
