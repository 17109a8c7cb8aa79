// The indications and confirms to the user SAPs. Each primitive has a matrix of three entries by
// the SAP's selector: 0 packs in front of the user data and posts to the user, 1 and 2 are stubs
// that reach no user (they log and free the user data). A selector above 2 is refused.
#include "sp_ui.h"

namespace spui {

namespace {

// Sends the SCCP layer's indications and confirms to its users. Each SpUiSpt function hands
// dispatch a constant record and a lambda that packs its fields; the selector in pst decides
// whether the lambda runs and the buffer is posted, or the attempt is logged and the buffer freed.
// The event code is not packed with the fields but travels in pst->event. A buffer passed in is
// given up on every path, so the caller must not use or free it afterwards, whatever the result.
// The spPk functions only fill a buffer and can be called without posting.
#define TRY(x)                                                                                     \
    do {                                                                                           \
        S16 r_ = (x);                                                                              \
        if (r_ != ROK)                                                                             \
            return r_;                                                                             \
    } while (0)

// What sets one primitive apart in the shared send path: the event code for a posted message, and
// the error number and text logged when the selector reaches no user.
struct Prim {
    U8 event;
    S16 stubErr;
    const char *stubText;
};

const Prim kBndCfm = {SP_EV_BNDCFM, 19374, "Error Sending Bind Cfm to User Application Bad Selector"};
const Prim kUDatInd = {SP_EV_UDATIND, 19377, "Error Sending to User Application Bad Selector"};
const Prim kStaInd = {SP_EV_STAIND, 19378, "Error Sending Status to User Application Bad Selector"};
const Prim kCordInd = {SP_EV_CORDIND, 19379, "Error Sending Coord to User Application Bad Selector"};
const Prim kCordCfm = {SP_EV_CORDCFM, 19380, "Error Sending Coord Cfm to User Application Bad Selector"};
const Prim kSteInd = {SP_EV_STEIND, 19381, "Error Sending State Ind to User Application Bad Selector"};
// The state, running-state and congestion entries share error 19381 and its text, so the log alone
// does not tell which of them was being sent.
const Prim kRunSteInd = {SP_EV_RUNSTEIND, 19381, "Error Sending State Ind to User Application Bad Selector"};
const Prim kCongInd = {SP_EV_CONGIND, 19381, "Error Sending State Ind to User Application Bad Selector"};
const Prim kPCSteInd = {SP_EV_PCSTEIND, 19382, "Error Sending PC State to User Application Bad Selector"};
const Prim kConInd = {SP_EV_CONIND, 19383, "Error Sending Conn Ind to User Application Bad Selector"};
const Prim kConCfm = {SP_EV_CONCFM, 19384, "Error Sending Conn Cfm to User Application Bad Selector"};
const Prim kDatInd = {SP_EV_DATIND, 19385, "Error Sending Data Ind to User Application Bad Selector"};
const Prim kEDatInd = {SP_EV_EDATIND, 19386, "Error Sending Exp Data Ind to User Application Bad Selector"};
const Prim kDatAckInd = {SP_EV_DATACKIND, 19387, "Error Sending Data Ack Ind to User Application Bad Selector"};
const Prim kRstInd = {SP_EV_RSTIND, 19388, "Error Sending Reset Ind to User Application Bad Selector"};
const Prim kRstCfm = {SP_EV_RSTCFM, 19389, "Error Sending Reset Cfm to User Application Bad Selector"};
const Prim kDisInd = {SP_EV_DISIND, 19390, "Error Sending Disc Ind to User Application Bad Selector"};
const Prim kInfInd = {SP_EV_INFIND, 19391, "Error Sending Inf Ind to User Application Bad Selector"};
const Prim kInactInd = {SP_EV_INACTIND, 19392, "Error Sending Inact Ind to User Application Bad Selector"};

// Primitives without user data come here with a null buffer when the selector is not 0.
void drop(Buffer *m)
{
    if (m)
        SPutMsg(m);
}

// Entry 0 of a matrix: packs the fields in front of the user data (a fresh buffer when there is
// none), sets the event and posts; a buffer that cannot be had or filled posts nothing.
template <typename F> S16 packer(Pst *pst, const Prim &p, Buffer *m, F pack)
{
    // A buffer that came with user data is used as it is, so the fields land in front of that
    // data. Otherwise one is taken from the region and pool named in pst; if that fails there is
    // nothing to free.
    if (!m) {
        S16 r = SGetMsg(pst->region, pst->pool, &m);
        if (r != ROK) {
            SError(19000, r);
            return RFAILED;
        }
    }
    S16 r = pack(m);
    if (r != ROK) {
        // The buffer may be partly packed and may hold the caller's user data; it is freed here
        // because the caller has already given it up.
        SPutMsg(m);
        SError(19000, r);
        return RFAILED;
    }
    // Set only after packing succeeded. It changes the caller's pst, which keeps this event code
    // after the call.
    pst->event = p.event;
    // The buffer belongs to the runtime from here on. The ROK that follows means packed and handed
    // over, not received by the user.
    SPstTsk(pst, m);
    return ROK;
}

// Entries 1 and 2: no user is reached with these selectors.
S16 stub(Pst *pst, const Prim &p, Buffer *m)
{
    // The caller gets ROK although nothing was sent, whereas a selector above 2 logs the same text
    // and returns RFAILED.
    SLogError(4, p.stubErr, pst->selector, p.stubText);
    drop(m);
    return ROK;
}

// pack runs inside this call, and only for selector 0, which is why the callers' lambdas may
// capture their arguments by reference. The user data is released here on the paths that do not
// reach the packer.
template <typename F> S16 dispatch(Pst *pst, const Prim &p, Buffer *m, F pack)
{
    switch (pst->selector) {
    case 0: return packer(pst, p, m, pack);
    case 1:
    case 2: return stub(pst, p, m);
    default:
        SLogError(4, p.stubErr, pst->selector, p.stubText);
        drop(m);
        return RFAILED;
    }
}

S16 pkAddr(const SpAddr *a, Buffer *m)
{
    U8 l = 0;
    return spcm::cmPkSpAddr(a, m, &l);
}

} // namespace

/* The fields of each indication, in front of what m holds (the user data). */
S16 spPkBndCfm(Buffer *m, SuId suId, SpId spId, S16 status)
{
    // On the wire: suId, spId, status, as spHostUnpkBndCfm reads them.
    TRY(SPkS16(status, m));
    TRY(SPkS16(spId, m));
    return SPkS16(suId, m);
}

// On the wire: suId, opc, the unitdata event, then the user data. The status indication builds on
// this same layout.
S16 spPkUDatInd(Buffer *m, SuId suId, U32 opc, const SpUDatEvnt *ev)
{
    TRY(cmPkSpUDatEvnt(ev, m));
    TRY(SPkU32(opc, m));
    return SPkS16(suId, m);
}

// Packed first, the cause ends up between the unitdata event and the returned user data.
S16 spPkStaInd(Buffer *m, SuId suId, U32 opc, const SpUDatEvnt *ev, U8 cause)
{
    TRY(SPkU8(cause, m));
    return spPkUDatInd(m, suId, opc, ev);
}

// Serves the coordinated indication and its confirm; the wire order is suId, aSsn, smi.
S16 spPkCordInd(Buffer *m, SuId suId, U8 aSsn, U8 smi)
{
    TRY(SPkU8(smi, m));
    TRY(SPkU8(aSsn, m));
    return SPkS16(suId, m);
}

// On the wire: suId, aSsn, uStat, smi, apc, opc. A field added or moved here needs the same change
// in spHostUnpkSteInd.
S16 spPkSteInd(Buffer *m, SuId suId, U8 aSsn, U8 uStat, U8 smi, U32 apc, U32 opc)
{
    TRY(SPkU32(opc, m));
    TRY(SPkU32(apc, m));
    TRY(SPkU8(smi, m));
    TRY(SPkU8(uStat, m));
    TRY(SPkU8(aSsn, m));
    return SPkS16(suId, m);
}

S16 spPkRunSteInd(Buffer *m, SuId suId, U8 uStat)
{
    TRY(SPkU8(uStat, m));
    return SPkS16(suId, m);
}

S16 spPkCongInd(Buffer *m, SuId suId, U8 type, U8 uStat)
{
    TRY(SPkU8(uStat, m));
    TRY(SPkU8(type, m));
    return SPkS16(suId, m);
}

// On the wire: suId, aDpc, sps, opc; the affected point code comes well before opc, and both are
// 32-bit.
S16 spPkPCSteInd(Buffer *m, SuId suId, U32 aDpc, U8 sps, U32 opc)
{
    TRY(SPkU32(opc, m));
    TRY(SPkU8(sps, m));
    TRY(SPkU32(aDpc, m));
    return SPkS16(suId, m);
}

// The point code is read from t.req0 without a look at ev->type, so ev must hold that variant,
// which cmPkSpConEvnt uses for types 0 and 3.
S16 spPkConInd(Buffer *m, const SpConEvnt *ev)
{
    TRY(cmPkSpConEvnt(ev, m));
    return SPkU32(ev->t.req0.cgAddr.pc, m); // the calling address's point code in front
}

S16 spPkDatInd(Buffer *m, const SpDatEvnt *ev)
{
    TRY(SPkU8(ev->cfmReq, m));
    return cmPkSpConId(&ev->conId, m);
}

// Serves both the reset indication and the reset confirm, whose bodies are alike: connection id,
// rsn, orig.
S16 spPkRstInd(Buffer *m, const SpRstEvnt *ev)
{
    TRY(SPkU8(ev->orig, m));
    TRY(SPkU8(ev->rsn, m));
    return cmPkSpConId(&ev->conId, m);
}

S16 spPkDisInd(Buffer *m, const SpDisEvnt *ev)
{
    TRY(SPkU8(ev->orig, m));
    TRY(SPkU8(ev->rsn, m));
    TRY(pkAddr(&ev->rspAddr, m));
    return cmPkSpConId(&ev->conId, m);
}

// rsn decides how much follows, so it is packed last to be read first. With rsn 0 the receiver
// finds rsn, connection id, quality of service, called address, calling address, conState, conType
// and opc; with any other value the body is that single byte.
S16 spPkInfInd(Buffer *m, const SpInfEvnt *ev)
{
    if (ev->rsn == 0) {
        TRY(SPkU32(ev->opc, m));
        TRY(SPkU8(ev->conType, m));
        TRY(SPkU8(ev->conState, m));
        TRY(pkAddr(&ev->cgAddr, m));
        TRY(pkAddr(&ev->cdAddr, m));
        TRY(cmPkSpQosSet(&ev->qos, m));
        TRY(cmPkSpConId(&ev->conId, m));
    }
    return SPkU8(ev->rsn, m);
}

// The null buffer makes the packer take a fresh one, as for the other primitives without user
// data.
S16 SpUiSptBndCfm(Pst *pst, SuId suId, SpId spId, S16 status)
{
    return dispatch(pst, kBndCfm, nullptr, [&](Buffer *m) { return spPkBndCfm(m, suId, spId, status); });
}

S16 SpUiSptUDatInd(Pst *pst, SuId suId, U32 opc, const SpUDatEvnt *ev, Buffer *mBuf)
{
    return dispatch(pst, kUDatInd, mBuf, [&](Buffer *m) { return spPkUDatInd(m, suId, opc, ev); });
}

S16 SpUiSptStaInd(Pst *pst, SuId suId, U32 opc, const SpUDatEvnt *ev, U8 cause, Buffer *mBuf)
{
    return dispatch(pst, kStaInd, mBuf,
                    [&](Buffer *m) { return spPkStaInd(m, suId, opc, ev, cause); });
}

S16 SpUiSptCordInd(Pst *pst, SuId suId, U8 aSsn, U8 smi)
{
    return dispatch(pst, kCordInd, nullptr, [&](Buffer *m) { return spPkCordInd(m, suId, aSsn, smi); });
}

// Shares the indication's layout; the event code in kCordCfm is what tells them apart at the
// receiver.
S16 SpUiSptCordCfm(Pst *pst, SuId suId, U8 aSsn, U8 smi)
{
    return dispatch(pst, kCordCfm, nullptr, [&](Buffer *m) { return spPkCordInd(m, suId, aSsn, smi); });
}

S16 SpUiSptSteInd(Pst *pst, SuId suId, U8 aSsn, U8 uStat, U8 smi, U32 apc, U32 opc)
{
    return dispatch(pst, kSteInd, nullptr,
                    [&](Buffer *m) { return spPkSteInd(m, suId, aSsn, uStat, smi, apc, opc); });
}

S16 SpUiSptRunSteInd(Pst *pst, SuId suId, U8 uStat)
{
    return dispatch(pst, kRunSteInd, nullptr, [&](Buffer *m) { return spPkRunSteInd(m, suId, uStat); });
}

S16 SpUiSptCongInd(Pst *pst, SuId suId, U8 type, U8 uStat)
{
    return dispatch(pst, kCongInd, nullptr, [&](Buffer *m) { return spPkCongInd(m, suId, type, uStat); });
}

S16 SpUiSptPCSteInd(Pst *pst, SuId suId, U32 aDpc, U8 sps, U32 opc)
{
    return dispatch(pst, kPCSteInd, nullptr,
                    [&](Buffer *m) { return spPkPCSteInd(m, suId, aDpc, sps, opc); });
}

S16 SpUiSptConInd(Pst *pst, const SpConEvnt *ev, Buffer *mBuf)
{
    return dispatch(pst, kConInd, mBuf, [&](Buffer *m) { return spPkConInd(m, ev); });
}

// Packs the bare connection event, without the extra point code that the indication puts in front.
S16 SpUiSptConCfm(Pst *pst, const SpConEvnt *ev, Buffer *mBuf)
{
    return dispatch(pst, kConCfm, mBuf, [&](Buffer *m) { return cmPkSpConEvnt(ev, m); });
}

S16 SpUiSptDatInd(Pst *pst, const SpDatEvnt *ev, Buffer *mBuf)
{
    return dispatch(pst, kDatInd, mBuf, [&](Buffer *m) { return spPkDatInd(m, ev); });
}

// Only the connection id goes in front of the expedited data; there is no confirmation flag as in
// the ordinary data indication.
S16 SpUiSptEDatInd(Pst *pst, const SpConId *id, Buffer *mBuf)
{
    return dispatch(pst, kEDatInd, mBuf, [&](Buffer *m) { return cmPkSpConId(id, m); });
}

S16 SpUiSptDatAckInd(Pst *pst, const SpConId *id)
{
    return dispatch(pst, kDatAckInd, nullptr, [&](Buffer *m) { return cmPkSpConId(id, m); });
}

S16 SpUiSptRstInd(Pst *pst, const SpRstEvnt *ev)
{
    return dispatch(pst, kRstInd, nullptr, [&](Buffer *m) { return spPkRstInd(m, ev); });
}

S16 SpUiSptRstCfm(Pst *pst, const SpRstEvnt *ev)
{
    return dispatch(pst, kRstCfm, nullptr, [&](Buffer *m) { return spPkRstInd(m, ev); });
}

S16 SpUiSptDisInd(Pst *pst, const SpDisEvnt *ev, Buffer *mBuf)
{
    return dispatch(pst, kDisInd, mBuf, [&](Buffer *m) { return spPkDisInd(m, ev); });
}

S16 SpUiSptInfInd(Pst *pst, const SpInfEvnt *ev)
{
    return dispatch(pst, kInfInd, nullptr, [&](Buffer *m) { return spPkInfInd(m, ev); });
}

S16 SpUiSptInactInd(Pst *pst, const SpConId *id)
{
    return dispatch(pst, kInactInd, nullptr, [&](Buffer *m) { return cmPkSpConId(id, m); });
}

} // namespace spui
