/*
 * Data on a connection: data form 1 (class 2) and form 2 (class 3) with its windows modulo 128,
 * the data queue of a side held by its send window, reassembly for a local user, expedited data
 * (one unacknowledged at a time) and the resets that put a side's sequence state back.
 */
#include "sp_cl.h"
#include "sp_co.h"

#include <cstring>

using namespace spmf;

namespace {

// The one PDU area of the senders below, zeroed at each call so that a parameter nobody sets stays
// absent. A later call wipes what an earlier one handed out, so a sender must have encoded its
// message before anything that can reach this again.
SpAllPdus &area()
{
    static SpAllPdus u;
    memset(&u, 0, sizeof u);
    return u;
}

void setDlr(SpDstLclRef &r, U32 v) { r.eh.pres = 1, r.dLclRef = {1, v}; }
void setSlr(SpSrcLclRef &r, U32 v) { r.eh.pres = 1, r.sLclRef = {1, v}; }

/* Octets of the sequencing parameter in an encoded data form 2: type, 3 of reference, P(S), P(R). */
constexpr MsgLen kPsOct = 4, kPrOct = 5;

/* The pieces for a local user on side `to`, joined; the whole goes up when M is clear. */
void reassemble(SpConCb *cb, U8 to, Buffer *data, U8 more, U16 err)
{
    SpSide &s = cb->cs[to];
    if (s.segBuf == nullptr) {
        s.segBuf = data;
    } else {
        MsgLen have = 0, add = 0;
        SFndLenMsg(s.segBuf, &have);
        SFndLenMsg(data, &add);
        // The sum is tested before the join, so an oversized message is never built. Either
        // failure throws away the pieces gathered so far as well as the new one.
        if (have + add > SP_CO_REASM || SCatMsg(s.segBuf, data, 2) != ROK) {
            SError(err, U32(have + add));
            spDropMsg(&s.segBuf);
            spDropMsg(&data);
            return;
        }
        spDropMsg(&data);
    }
    MsgLen have = 0;
    SFndLenMsg(s.segBuf, &have);
    // Needed for a first piece, which was stored above without any look at its length.
    if (have > SP_CO_REASM) {
        SError(err, U32(have));
        spDropMsg(&s.segBuf);
        return;
    }
    if (more)
        return;
    // Taken off the side before the user is called, so that the next piece starts a new message
    // and a reset cannot drop a buffer already handed up.
    Buffer *whole = s.segBuf;
    s.segBuf = nullptr;
    spui::SpDatEvnt e{};
    e.conId = s.conId;
    if (cb->sap == nullptr) {
        spDropMsg(&whole);
        return;
    }
    if (spui::SpUiSptDatInd(&cb->sap->pst, &e, whole) != ROK)
        SError(U16(err + 1), 0);
}

/* A sequence number in the window [low, low + size) modulo 128. */
bool inWindow(U8 low, U8 size, U8 v)
{
    // A value below `low` is taken as wrapped. With low 125 and size 7, v = 2 becomes 130 and lies
    // inside 125 to 131, while v = 4 becomes 132 and is outside. A size of 0 admits nothing.
    unsigned x = v < low ? v + 128u : v;
    return x >= low && x < unsigned(low) + size;
}

} // namespace

bool spChkTxWdw(const SpSide *s, U8 ps) { return inWindow(s->LPR, s->txWin, ps); }
// TPR is the P(R) last sent to this side, so the receive window moves only when a data form 2 or
// an acknowledgement has carried the newer EPS out.
bool spChkRxWdw(const SpSide *s, U8 ps) { return inWindow(s->TPR, s->rxWin, ps); }

// P(R) may be anything from LPR up to and including NPS, where NPS itself acknowledges all that
// was sent. After a wrap the range is in two parts: with LPR 120 and NPS 3, 120 to 127 and 0 to 3
// pass and 50 fails.
bool spChkPr(const SpSide *s, U8 pr)
{
    if (s->NPS >= s->LPR)
        return pr >= s->LPR && pr <= s->NPS;
    return pr >= s->LPR || pr <= s->NPS;
}

bool spRstPendTo(const SpConCb *cb, U8 side)
{
    return cb->state == SP_CS_RSTB || cb->state == (side == 0 ? SP_CS_RST0 : SP_CS_RST1);
}

// Form 1 has no sequence numbers, so it is sent at once, with no window or queue. cb->side is
// where the data came from; it leaves on the other side. `data` is used up on every path.
void spDat1Tx(SpConCb *cb, Buffer *data, U8 more)
{
    U8 to = U8(1 - cb->side);
    if (spSideLocal(cb, to))
        return reassemble(cb, to, data, more, 19274);
    SpAllPdus &u = area();
    setDlr(u.data1.dstLclRef, cb->cs[to].conId.suInstId);
    u.data1.segReas.eh.pres = 1;
    u.data1.segReas.segReas = {1, more};
    u.data1.data.eh.pres = 1;
    u.data1.data.data = {1, 1};
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_DT1, &u, data);
    spDropMsg(&data);
    if (m == nullptr) {
        SError(19280, 0);
        return;
    }
    // Whatever is sent to a side puts off its inactivity test, which spSendInactTst sends when
    // this timer ends.
    spRestartConTmr(cb, spIasOf(to), SP_TC_IAS);
    spSendCoMsg(cb, to, 0, m);
}

void spDat2Tx(SpConCb *cb, Buffer *data, U8 more)
{
    U8 to = U8(1 - cb->side);
    if (spSideLocal(cb, to))
        return reassemble(cb, to, data, more, 19282);
    SpSide &s = cb->cs[to];
    QLen queued = 0;
    SFndLenQueue(&s.datQ, &queued);
    // An open window is not enough: a message still queued must go first or the order breaks, and
    // nothing may pass a side whose reset is pending.
    bool now = spChkTxWdw(&s, s.NPS) && queued == 0 && !spRstPendTo(cb, to);
    SpAllPdus &u = area();
    setDlr(u.data2.dstLclRef, s.conId.suInstId);
    u.data2.seqSeg.eh.pres = 1;
    // A queued message gets zeros for both numbers. spCheckDatQ relies on this, as it refuses an
    // octet that already holds a number.
    u.data2.seqSeg.senSeqNum = {1, U8(now ? s.NPS : 0)};
    u.data2.seqSeg.moreData = {1, more};
    u.data2.seqSeg.recSeqNum = {1, U8(now ? s.EPS : 0)};
    u.data2.data.eh.pres = 1;
    u.data2.data.data = {1, 1};
    // Only a message that must wait is tested for resources. If it cannot be kept, the sequence
    // would have a hole, so both sides are reset.
    if (!now && !spCheckResources(cb->nSap)) {
        spDropMsg(&data);
        return spIntRst(cb, 10);
    }
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_DT2, &u, data);
    spDropMsg(&data);
    if (m == nullptr) {
        SError(19288, 0);
        return;
    }
    if (!now) { /* its sequence numbers are written when the window lets it go */
        if (SQueueLast(m, &s.datQ) != ROK) {
            SError(19290, 0);
            SPutMsg(m);
        }
        return;
    }
    // The P(R) just encoded acknowledges everything below EPS, so the receive window moves with it
    // and no separate AK is needed for that.
    s.TPR = s.EPS;
    s.NPS = U8((s.NPS + 1) % 128);
    s.lstMoreTx = more;
    spRestartConTmr(cb, spIasOf(to), SP_TC_IAS);
    spSendCoMsg(cb, to, 0, m);
}

// Sends from the head of the queue while the window allows. NPS advances on each turn: with LPR 0,
// NPS 0, a window of 2 and three messages waiting, numbers 0 and 1 go out and the third stays.
void spCheckDatQ(SpConCb *cb, U8 side)
{
    SpSide &s = cb->cs[side];
    for (;;) {
        QLen n = 0;
        Buffer *m = nullptr;
        if (SFndLenQueue(&s.datQ, &n) != ROK || n == 0 || !spChkTxWdw(&s, s.NPS))
            return;
        // Only examined here; the message leaves the queue after its type and both octets have
        // been checked.
        if (SExamQueue(&m, &s.datQ, 0) != ROK) {
            SError(19303, 0);
            return;
        }
        Data type = 0, ps = 0, pr = 0;
        if (SExamMsg(&type, m, 0) != ROK || SExamMsg(&ps, m, kPsOct) != ROK ||
            SExamMsg(&pr, m, kPrOct) != ROK) {
            SError(19304, 0);
            return;
        }
        if (type != SP_MSG_DT2) {
            SError(19310, type);
            return;
        }
        // Queued with number 0, each octet can hold no more than its lowest bit; a larger value
        // means a number is already there.
        if (ps > 1 || pr > 1) {
            SError(ps > 1 ? 19307 : 19308, 0);
            return;
        }
        SDequeueFirst(&m, &s.datQ);
        // The number fills the upper seven bits and the lowest bit is kept: NPS 5 gives 10, and
        // below, EPS 3 with M set gives 7.
        SRepMsg(Data(s.NPS << 1 | (ps & 1)), m, kPsOct);
        s.NPS = U8((s.NPS + 1) % 128);
        s.TPR = s.EPS;
        SRepMsg(Data(s.EPS << 1 | (pr & 1)), m, kPrOct);
        s.lstMoreTx = pr & 1;
        spRestartConTmr(cb, spIasOf(side), SP_TC_IAS);
        spSendCoMsg(cb, side, 0, m);
    }
}

// Acknowledges toward cb->side, where the data came from, not toward the opposite side as the data
// senders do.
void spDataAck(SpConCb *cb)
{
    U8 side = cb->side;
    SpSide &s = cb->cs[side];
    SpAllPdus &u = area();
    setDlr(u.dataAck.dstLclRef, s.conId.suInstId);
    u.dataAck.recSeqNum.eh.pres = 1;
    u.dataAck.recSeqNum.recSeqNum = {1, s.EPS};
    u.dataAck.credit.eh.pres = 1;
    u.dataAck.credit.credit = {1, cb->qos.credit};
    s.TPR = s.EPS;
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_AK, &u, nullptr);
    if (m == nullptr) {
        SError(19298, 0);
        return;
    }
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP spDataAck - rsn: %d\n", s.EPS);
    spRestartConTmr(cb, spIasOf(side), SP_TC_IAS);
    spSendCoMsg(cb, side, 1, m);
}

void spEDatTx(SpConCb *cb, Buffer *data)
{
    U8 to = U8(1 - cb->side);
    SpSide &s = cb->cs[to];
    if (spSideLocal(cb, to)) {
        if (cb->sap == nullptr) {
            SError(19291, 0);
            spDropMsg(&data);
        } else if (spui::SpUiSptEDatInd(&cb->sap->pst, &s.conId, data) != ROK) {
            SError(19291, 0);
        }
        return;
    }
    SpAllPdus &u = area();
    setDlr(u.expData.dstLclRef, s.conId.suInstId);
    u.expData.data.eh.pres = 1;
    u.expData.data.data = {1, 1};
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_ED, &u, data);
    spDropMsg(&data);
    if (m == nullptr) {
        SError(19293, 0);
        return;
    }
    // The message is queued fully encoded: unlike data form 2 it carries no numbers to fill in
    // later.
    if ((s.flags & SP_SF_EDPEND) || spRstPendTo(cb, to)) {
        if (SQueueLast(m, &s.eDatQ) != ROK) {
            SError(19295, 0);
            SPutMsg(m);
        }
        return;
    }
    s.flags |= SP_SF_EDPEND;
    spRestartConTmr(cb, spIasOf(to), SP_TC_IAS);
    spSendCoMsg(cb, to, 1, m);
}

// SP_SF_EDPEND is left alone, because it tells of expedited data sent to this side, not received
// from it.
void spEDatAck(SpConCb *cb)
{
    U8 side = cb->side;
    SpAllPdus &u = area();
    setDlr(u.expDataAck.dstLclRef, cb->cs[side].conId.suInstId);
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_EA, &u, nullptr);
    if (m == nullptr) {
        SError(19301, 0);
        return;
    }
    spRestartConTmr(cb, spIasOf(side), SP_TC_IAS);
    spSendCoMsg(cb, side, 1, m);
}

// Sends one message at most per call, since sending sets the pending flag again.
void spCheckEDatQ(SpConCb *cb, U8 side)
{
    SpSide &s = cb->cs[side];
    QLen n = 0;
    Buffer *m = nullptr;
    if ((s.flags & SP_SF_EDPEND) || SFndLenQueue(&s.eDatQ, &n) != ROK || n == 0)
        return;
    if (SDequeueFirst(&m, &s.eDatQ) != ROK) {
        SError(19311, 0);
        return;
    }
    spRestartConTmr(cb, spIasOf(side), SP_TC_IAS);
    s.flags |= SP_SF_EDPEND;
    spSendCoMsg(cb, side, 1, m);
}

// Numbers restart at 0 and the window at the agreed credit. Waiting messages and a half-joined one
// are dropped, since they belong to the old sequence. Other flags survive.
void spReinitSide(SpConCb *cb, U8 side)
{
    SpSide &s = cb->cs[side];
    s.lstMoreTx = s.lstMoreRx = 0;
    s.txWin = s.rxWin = cb->qos.credit;
    s.NPS = s.EPS = s.LPR = s.TPR = 0;
    s.flags &= static_cast<U8>(~SP_SF_EDPEND);
    spFlushQueue(&s.datQ);
    spFlushQueue(&s.eDatQ);
    spDropMsg(&s.segBuf);
}

// Does not change cb->state; the caller sets it, as spIntRst does before its two calls.
void spRstReq(SpConCb *cb, U8 side, U8 cause)
{
    SpSide &s = cb->cs[side];
    if (spSideLocal(cb, side)) {
        spui::SpRstEvnt e{};
        e.conId = s.conId;
        e.rsn = cause;
        if (cb->sap == nullptr || spui::SpUiSptRstInd(&cb->sap->pst, &e) != ROK)
            SError(19322, 0);
        return;
    }
    SpAllPdus &u = area();
    setDlr(u.resReq.dstLclRef, s.conId.suInstId);
    setSlr(u.resReq.srcLclRef, s.conId.spInstId);
    u.resReq.resCause.eh.pres = 1;
    u.resReq.resCause.cause = {1, cause};
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_RSR, &u, nullptr);
    if (m == nullptr) {
        SError(19324, 0);
        return;
    }
    spRestartConTmr(cb, side == 1 ? SP_T_CDRST : SP_T_CGRST, SP_TC_RST);
    spRestartConTmr(cb, spIasOf(side), SP_TC_IAS);
    spSendCoMsg(cb, side, 0, m);
}

// After false the caller must not touch cb again.
bool spRstCfm(SpConCb *cb, U8 side)
{
    SpSide &s = cb->cs[side];
    if (spSideLocal(cb, side)) {
        spui::SpRstEvnt e{};
        e.conId = s.conId;
        if (cb->sap == nullptr || spui::SpUiSptRstCfm(&cb->sap->pst, &e) != ROK)
            SError(19328, 0);
        return true;
    }
    SpAllPdus &u = area();
    setDlr(u.resCfm.dstLclRef, s.conId.suInstId);
    setSlr(u.resCfm.srcLclRef, s.conId.spInstId);
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_RSC, &u, nullptr);
    if (m == nullptr) {
        SError(19330, 0);
        spFreezeSlr(cb, 0x03);
        spReleaseBoth(cb, 0, 15); /* frees the block */
        return false;
    }
    spSendCoMsg(cb, side, 1, m);
    // The confirmation has gone out first, so data held during the reset follows it, expedited
    // data ahead of the rest.
    spCheckEDatQ(cb, side);
    spCheckDatQ(cb, side);
    return true;
}

void spIntRst(SpConCb *cb, U8 cause)
{
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Internal Reset\n");
    for (U8 i = 0; i < 2; i++) {
        spReinitSide(cb, i);
        cb->cs[i].flags |= SP_SF_INTRST;
    }
    // Set before the requests go out, so that new data for either side is held by spRstPendTo.
    cb->state = SP_CS_RSTB;
    U8 from = cb->side;
    spRstReq(cb, from, cause);
    spRstReq(cb, U8(1 - from), cause);
}
