/*
 * Establishment, confirmation, refusal, release and the inactivity test of a connection: each
 * goes to a remote side as a protocol message and to a local side as a primitive to its user.
 */
#include "sp_addr.h"
#include "sp_cl.h"
#include "sp_co.h"

#include <cstring>

using namespace spmf;
using spui::SpConEvnt;

namespace {

// Shared by the senders of this file and zeroed at each call. spConRequest and spConConfirm call
// spConRefused after a failed encoding, which wipes their content; by then they no longer need it.
SpAllPdus &area()
{
    static SpAllPdus u;
    memset(&u, 0, sizeof u);
    return u;
}

/* Data worth a parameter: non-empty. An empty buffer is freed. */
bool hasData(Buffer **data)
{
    MsgLen l = 0;
    if (*data != nullptr && SFndLenMsg(*data, &l) == ROK && l > 0)
        return true;
    // The buffer is gone after a false result, so callers that still pass the pointer on set it to
    // null themselves.
    spDropMsg(data);
    return false;
}

void setData(SpData &d) { d.eh.pres = 1, d.data = {1, 1}; }
void setDlr(SpDstLclRef &r, U32 v) { r.eh.pres = 1, r.dLclRef = {1, v}; }
void setSlr(SpSrcLclRef &r, U32 v) { r.eh.pres = 1, r.sLclRef = {1, v}; }
void setCause(SpCause &c, U8 v) { c.eh.pres = 1, c.cause = {1, v}; }
// An absent address counts as success and leaves the parameter absent; false means only that the
// conversion failed.
bool setAddr(SpPtyAddr &p, const spcm::SpAddr &a, U8 dpcLen)
{
    if (!a.pres)
        return true;
    p.eh.pres = 1;
    return spSpAddrToTknStr(&a, &p.spAddr, dpcLen) == ROK;
}

/* The link selection of a side, chosen when it is first addressed. */
void firstSls(SpConCb *cb, U8 side)
{
    // Chosen once and then kept, so that the messages of a side share one link selection and stay
    // in order.
    if (!cb->cs[side].inited) {
        cb->cs[side].sls = spNextSls(cb->nSap);
        cb->cs[side].inited = TRUE;
    }
}

SpConEvnt &evArea()
{
    static SpConEvnt e;
    memset(&e, 0, sizeof e);
    return e;
}

/* A local user has not got the connection (never or not any more): its SAP, or null. */
SpSapCb *userSap(const SpConCb *cb) { return cb->sap; }

} // namespace

// Takes one of three ways: a two-step establishment tells the user a reference, a local called
// user gets an indication, and otherwise a CR goes to side 1. If the CR cannot be built, the
// calling side is refused and cb is freed before the return.
void spConRequest(SpConCb *cb, Buffer *data)
{
    SpConEvnt &e = evArea();
    e.qos = cb->qos;
    // Both bits of 0x44 must be set: a type with only 0x40 or only 0x04 does not come in here by
    // the second test.
    if ((spCType(cb) & SP_CT_REQ1) || (spCType(cb) & 0x44) == 0x44) {
        /* a two-step establishment: the user learns the reference its peer is to confirm */
        e.type = 6;
        e.conId = (spCType(cb) & SP_CT_REQ1) ? cb->cs[0].conId : cb->req2.usrId;
        e.t.reply.slr = cb->cs[1].conId.spInstId;
        // This indication carries no data, so the buffer ends here.
        spDropMsg(&data);
        if (userSap(cb) == nullptr || spui::SpUiSptConInd(&cb->sap->pst, &e, nullptr) != ROK)
            SError(19243, 0);
        spRestartConTmr(cb, SP_T_CGCON, SP_TC_CON);
        cb->state = SP_CS_PEND;
        return;
    }
    if (spCType(cb) & SP_CT_IN) {
        e.type = 3;
        e.conId = cb->cs[1].conId;
        e.t.req0.cdAddr = cb->req0.cdAddr;
        e.t.req0.cgAddr = cb->req0.cgAddr;
        // Without a calling address the user is given one made from the point code of side 0, so
        // it can still tell where the request came from.
        if (!e.t.req0.cgAddr.pres) {
            e.t.req0.cgAddr.pres = 1;
            e.t.req0.cgAddr.pcInd = 1;
            e.t.req0.cgAddr.sw = cb->nSap->swtch == 2 ? 2 : 1;
            e.t.req0.cgAddr.pc = cb->cs[0].pc;
        }
        // Credit has a meaning only with the flow control of class 3.
        if (cb->qos.pClass != 3)
            e.qos.credit = 0;
        if (!hasData(&data))
            data = nullptr;
        if (userSap(cb) == nullptr) {
            SError(19244, 0);
            spDropMsg(&data);
        } else if (spui::SpUiSptConInd(&cb->sap->pst, &e, data) != ROK) {
            SError(19244, 0);
        }
        cb->state = SP_CS_PEND;
        spRestartConTmr(cb, SP_T_ACR, SP_TC_CONRSP);
        return;
    }
    SpAllPdus &u = area();
    SpConReq &r = u.conReq;
    // The peer will put this reference in its answer as the destination, which is how the answer
    // finds the connection.
    setSlr(r.srcLclRef, cb->cs[1].conId.spInstId);
    r.pClass.eh.pres = 1;
    r.pClass.pClass = {1, cb->qos.pClass};
    if (cb->qos.pClass == 3) {
        r.credit.eh.pres = 1;
        r.credit.credit = {1, cb->qos.credit};
    }
    // A failed called address skips the calling one. Either failure leads past the encoder to the
    // same refusal as a failed encoding.
    bool ok = setAddr(r.cdAddr, cb->req0.cdAddr, cb->nSap->dpcLen) &&
              setAddr(r.cgAddr, cb->req0.cgAddr, cb->nSap->dpcLen);
    // The called address is mandatory in a CR, so it is marked present even if setAddr had nothing
    // to convert.
    r.cdAddr.eh.pres = 1;
    if (cb->hopCntr.pres) {
        r.hopCntr.eh.pres = 1;
        r.hopCntr.cnt = {1, cb->hopCntr.val};
    }
    if (hasData(&data))
        setData(r.data);
    Buffer *m = ok ? spEncCoMsg(cb->nSap, SP_MSG_CR, &u, data) : nullptr;
    spDropMsg(&data);
    if (m == nullptr) {
        SError(19248, 0);
        // Both references are frozen and side 0 is told while the block still exists; freeing it
        // has to come last.
        spFreezeSlr(cb, 0x03);
        spConRefused(cb, 15, 0, nullptr);
        spFreeConCb(cb);
        return;
    }
    spRestartConTmr(cb, SP_T_CGCON, SP_TC_CON);
    firstSls(cb, 1);
    // Pending before the CR leaves, since the message matrix treats a CC or CREF in the idle state
    // as an error.
    cb->state = SP_CS_PEND;
    spSendCoMsg(cb, 1, 0, m);
}

// Confirms toward side 0, as a primitive if the connection began with a local user and as a CC if
// not. A CC that cannot be built turns into a refusal, and cb is freed.
void spConConfirm(SpConCb *cb, Buffer *data)
{
    if (spCType(cb) & SP_CT_OUT) {
        SpConEvnt &e = evArea();
        e.type = 5;
        e.conId = cb->cs[0].conId;
        e.qos = cb->qos;
        e.t.resp.rspAddr = cb->req0.cdAddr;
        // These two fields come from the request in req0 and are copied only if the type says it
        // is there. Otherwise they stay zero and the confirmation still goes up.
        if (spCType(cb) & SP_CT_REQ0) {
            e.t.resp.rcs = cb->req0.rcs;
            e.t.resp.eds = cb->req0.eds;
        } else {
            SError(19415, cb->cType);
        }
        if (!hasData(&data))
            data = nullptr;
        // Set before the user is called, because data it sends from within the confirmation would
        // be an error in the pending state.
        cb->state = SP_CS_DATA;
        if (userSap(cb) == nullptr) {
            SError(19250, 0);
            spDropMsg(&data);
        } else if (spui::SpUiSptConCfm(&cb->sap->pst, &e, data) != ROK) {
            SError(19250, 0);
        }
        spCkpConEst(cb);
        return;
    }
    SpAllPdus &u = area();
    SpConCfm &c = u.conCfm;
    setDlr(c.dstLclRef, cb->cs[0].conId.suInstId);
    setSlr(c.srcLclRef, cb->cs[0].conId.spInstId);
    c.pClass.eh.pres = 1;
    c.pClass.pClass = {1, cb->qos.pClass};
    if (cb->qos.pClass == 3) {
        c.credit.eh.pres = 1;
        c.credit.credit = {1, cb->qos.credit};
    }
    bool ok = setAddr(c.cdAddr, cb->req0.cdAddr, cb->nSap->dpcLen);
    if (hasData(&data))
        setData(c.data);
    Buffer *m = ok ? spEncCoMsg(cb->nSap, SP_MSG_CC, &u, data) : nullptr;
    spDropMsg(&data);
    if (m == nullptr) {
        SError(19252, 0);
        spFreezeSlr(cb, 0x03);
        spConRefused(cb, 15, 0, nullptr);
        spFreeConCb(cb);
        return;
    }
    spRestartConTmr(cb, SP_T_CGIAS, SP_TC_IAS);
    spRestartConTmr(cb, SP_T_CGIAR, SP_TC_IAR);
    cb->state = SP_CS_DATA;
    firstSls(cb, 0);
    spSendCoMsg(cb, 0, 1, m);
    spCkpConEst(cb);
}

// Goes to side 0 whatever cb->side is. State, timers and the block are left as they are, so the
// caller has to clean up afterwards.
void spConRefused(SpConCb *cb, U8 cause, U8 orig, Buffer *data)
{
    if (spSideLocal(cb, 0)) {
        spui::SpDisEvnt d{};
        d.conId = cb->cs[0].conId;
        d.rspAddr = cb->req0.cdAddr;
        d.rsn = cause;
        d.orig = orig;
        if (!hasData(&data))
            data = nullptr;
        if (userSap(cb) == nullptr) {
            SError(19230, 0);
            spDropMsg(&data);
        } else if (spui::SpUiSptDisInd(&cb->sap->pst, &d, data) != ROK) {
            SError(19231, 0);
        }
        return;
    }
    SpAllPdus &u = area();
    SpConRef &r = u.conRef;
    setDlr(r.dstLclRef, cb->cs[0].conId.suInstId);
    setCause(r.refCause, cause);
    if (spCType(cb) & SP_CT_REQ0)
        setAddr(r.cdAddr, cb->req0.cdAddr, cb->nSap->dpcLen);
    if (hasData(&data))
        setData(r.data);
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_CREF, &u, data);
    spDropMsg(&data);
    if (m == nullptr) {
        SError(19233, 0);
        return;
    }
    firstSls(cb, 0);
    spSendCoMsg(cb, 0, 0, m);
}

// Refuses a request that has no connection block: the reference and the point code to answer come
// from the event itself, and the message goes out by spSendOutside instead of spSendCoMsg.
void spConRefFromConReq(SpSapCb *sap, const SpConEvnt *ev)
{
    SpNSapCb *nSap = sap->nSap;
    SpAllPdus &u = area();
    setDlr(u.conRef.dstLclRef, ev->t.req2.slr);
    setCause(u.conRef.refCause, 7);
    Buffer *m = spEncCoMsg(nSap, SP_MSG_CREF, &u, nullptr);
    if (m == nullptr) {
        SError(19264, 0);
        return;
    }
    spSendOutside(nSap, nSap->dpc, ev->t.req2.opc, 1, m);
}

void spDisInd(const spui::SpConId *conId, U8 rsn, U8 orig, Buffer *data)
{
    // The id is checked against the table before it is used as an index. An empty slot ends in the
    // same error as an id out of range.
    SpSapCb *sap = conId->spId >= 0 && conId->spId < spCb.nmbSaps && spCb.sapList != nullptr
                       ? spCb.sapList[conId->spId]
                       : nullptr;
    if (sap == nullptr) {
        SError(19320, 0);
        spDropMsg(&data);
        return;
    }
    spui::SpDisEvnt d{};
    d.conId = *conId;
    d.rsn = rsn;
    d.orig = orig;
    if (spui::SpUiSptDisInd(&sap->pst, &d, data) != ROK)
        SError(19321, 0);
}

// Uses the id the user gave in its second request, not that of a side. Having no SAP is accepted
// silently here.
void spDisIndUsr(SpConCb *cb, U8 rsn, U8 orig)
{
    if (cb->sap == nullptr)
        return;
    spui::SpDisEvnt d{};
    d.conId = cb->req2.usrId;
    d.rsn = rsn;
    d.orig = orig;
    if (spui::SpUiSptDisInd(&cb->sap->pst, &d, nullptr) != ROK)
        SError(19344, 0);
}

// A local side is finished at once: its user is told and its reference frozen. A remote side gets
// an RLSD, and the block stays in the release state to wait for the answer. `data` is used up
// either way.
void spRelease(SpConCb *cb, U8 side, U8 cause, U8 orig, Buffer *data)
{
    if (spSideLocal(cb, side)) {
        spui::SpDisEvnt d{};
        d.conId = cb->cs[side].conId;
        d.rsn = cause;
        d.orig = orig;
        if (!hasData(&data))
            data = nullptr;
        if (cb->sap == nullptr) {
            SError(19235, 0);
            spDropMsg(&data);
        } else if (spui::SpUiSptDisInd(&cb->sap->pst, &d, data) != ROK) {
            SError(19236, 0);
        }
        /* the user has been told: its reference ends here */
        spFreezeSlr(cb, side == 0 ? 0x01 : 0x02);
        return;
    }
    if (cb->cs[side].conId.suInstId == 0xFFFFFFFF) {
        /* the side never gave its reference: there is nothing a release could name */
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - no reference to release on side %d\n", side);
        spDropMsg(&data);
        return;
    }
    SpAllPdus &u = area();
    SpRelsd &r = u.relsd;
    setDlr(r.dstLclRef, cb->cs[side].conId.suInstId);
    setSlr(r.srcLclRef, cb->cs[side].conId.spInstId);
    setCause(r.relCause, cause);
    if (hasData(&data))
        setData(r.data);
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_RLSD, &u, data);
    spDropMsg(&data);
    if (m == nullptr) {
        SError(19238, 0);
        return;
    }
    int relTmr = SP_TC_REL;
    // SP_T_INT is started by the first RLSD and not restarted by later ones, so it spans the whole
    // release. If it already runs, switch types 4 and 7 take the repeat value for SP_T_REL,
    // provided one is configured; without a SAP the type counts as 0.
    if (!spConTmrRuns(cb, SP_T_INT)) {
        spRestartConTmr(cb, SP_T_INT, SP_TC_INT);
    } else {
        S16 sw = cb->sap != nullptr ? cb->sap->swtch : 0;
        if ((sw == 4 || sw == 7) && spCoTmrVal(SP_TC_REPREL) != 0)
            relTmr = SP_TC_REPREL;
    }
    spRestartConTmr(cb, SP_T_REL, relTmr);
    cb->state = SP_CS_RLS;
    firstSls(cb, side);
    spSendCoMsg(cb, side, 2, m);
}

// A local side needs no completion, as spRelease has already ended its reference. State and timers
// do not change here.
void spRelCmp(SpConCb *cb, U8 side)
{
    if (spSideLocal(cb, side))
        return;
    SpAllPdus &u = area();
    setDlr(u.relCmp.dstLclRef, cb->cs[side].conId.suInstId);
    setSlr(u.relCmp.srcLclRef, cb->cs[side].conId.spInstId);
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_RLC, &u, nullptr);
    if (m == nullptr) {
        SError(19241, 0);
        return;
    }
    spSendCoMsg(cb, side, 2, m);
}

// With one local and one remote side, only the local reference ends here and the block lives on
// until the release is completed. When both have ended it is freed, so a caller must not use cb
// afterwards.
void spReleaseBoth(SpConCb *cb, U8 first, U8 cause)
{
    spCkpConRel(cb);
    spRelease(cb, first, cause, 0, nullptr);
    spRelease(cb, U8(1 - first), cause, 0, nullptr);
    /* both references ended: no answer can find the block any more */
    if (cb->cType == SP_CT_FROZEN)
        spFreeConCb(cb);
}

// The expired timer picks the side: SP_T_CGIAS means side 0, SP_T_CDIAS side 1. cb->side is
// overwritten with it.
void spSendInactTst(SpConCb *cb, S16 ev)
{
    if (ev != SP_T_CGIAS && ev != SP_T_CDIAS) {
        SError(19316, U32(ev));
        return;
    }
    U8 side = ev == SP_T_CGIAS ? 0 : 1;
    cb->side = side;
    const SpSide &s = cb->cs[side];
    SpAllPdus &u = area();
    SpInactTst &t = u.inactTst;
    setDlr(t.dstLclRef, s.conId.suInstId);
    setSlr(t.srcLclRef, s.conId.spInstId);
    t.pClass.eh.pres = 1;
    t.pClass.pClass = {1, cb->qos.pClass};
    t.seqSeg.eh.pres = 1;
    t.seqSeg.senSeqNum = {1, s.NPS};
    t.seqSeg.moreData = {1, s.lstMoreTx};
    // TPR, not EPS, is sent: the test repeats the P(R) the peer already has and acknowledges
    // nothing new, so the receive window need not move.
    t.seqSeg.recSeqNum = {1, s.TPR};
    t.credit.eh.pres = 1;
    t.credit.credit = {1, s.txWin};
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_IT, &u, nullptr);
    if (m == nullptr) {
        SError(19318, 0);
        return;
    }
    // The same timer starts again, so a side to which nothing else is sent is tested once per
    // period.
    spRestartConTmr(cb, ev, SP_TC_IAS);
    spSendCoMsg(cb, side, 0, m);
}
