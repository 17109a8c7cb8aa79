/*
 * The actions of messages received on a connection (S the side it came from, O the other):
 * release and its completion, data and their acknowledgement, expedited data, reset, errors
 * and the inactivity test, and what a pending connection does with anything but its answer.
 */
#include "sp_cl.h"
#include "sp_coact.h"

namespace {

// Holds for sides 0 and 1 only: a side of 2 would give 255 and index outside cs, so spLiRlsDtx
// turns such a value away first.
U8 other(const SpConCb *cb) { return U8(1 - cb->side); }
U8 bitOf(U8 side) { return side == 0 ? 0x01 : 0x02; }

void restartIar(SpConCb *cb, U8 side) { spRestartConTmr(cb, spIarOf(side), SP_TC_IAR); }

void stopIa(SpConCb *cb, U8 side)
{
    spRmvConCbTq(cb, spIasOf(side));
    spRmvConCbTq(cb, spIarOf(side));
}

/* An error message with a cause to side S, toward the reference S gave. */
void errToSide(SpConCb *cb, U8 s, U8 cause)
{
    spmf::SpAllPdus u{};
    u.pduErr.dstLclRef.eh.pres = 1;
    u.pduErr.dstLclRef.dLclRef = {1, cb->cs[s].conId.suInstId};
    u.pduErr.errCause.eh.pres = 1;
    u.pduErr.errCause.cause = {1, cause};
    Buffer *m = spEncCoMsg(cb->nSap, SP_MSG_ERR, &u, nullptr);
    if (m == nullptr) {
        SError(19272, cause);
        return;
    }
    spSendCoMsg(cb, s, 1, m);
}

/* Service class mismatch: the sender hears of it and the connection ends on both sides. */
void classMismatch(SpConCb *cb)
{
    // The error goes out before the freeze, because spSendCoMsg picks the origin point code partly
    // by cType, which spFreezeSlr changes.
    errToSide(cb, cb->side, 3);
    spFreezeSlr(cb, 0x03);
    spReleaseBoth(cb, 0, 5);
}

// Takes over the buffer on every path: it goes along with the indication, or is freed when the
// side is not local, as on a relayed connection, or the block has no user SAP.
void userDisInd(SpConCb *cb, U8 side, U8 rsn, Buffer *data)
{
    if (!spSideLocal(cb, side)) {
        spDropMsg(&data);
        return;
    }
    if (cb->sap == nullptr) {
        spDropMsg(&data);
        return;
    }
    spui::SpDisEvnt d{};
    d.conId = cb->cs[side].conId;
    d.rsn = rsn;
    if (spui::SpUiSptDisInd(&cb->sap->pst, &d, data) != ROK)
        SError(19236, 0);
}

} // namespace

void spLiErr(SpConCb *cb, Buffer *m)
{
    SError(19334, cb->state);
    spDropMsg(&m);
}

void spLiErr2(SpConCb *cb, Buffer *m)
{
    const spmf::SpRelsd &r = cb->pdu->relsd;
    // No confirm came, so this release is the first message to bring the far end's reference, and
    // the release complete below has to be addressed to it.
    cb->cs[1].conId.suInstId = r.srcLclRef.sLclRef.val;
    spRmvConCbTq(cb, SP_T_CGCON);
    if (spCType(cb) & SP_CT_IN) {
        SError(19343, 0);
        spDropMsg(&m);
        return;
    }
    /* the far end gave up before confirming: nothing stays pending for ever */
    spRelCmp(cb, 1);
    U8 cause = r.relCause.cause.val;
    spFreezeSlr(cb, 0x03);
    // The freeze above has overwritten cType with SP_CT_FROZEN and kept the former type in
    // liveType, so a plain test of cType would fail here.
    if (spCType(cb) & SP_CT_OUT) {
        if (!(cb->cbFlags & 1))
            userDisInd(cb, 0, cause, m);
        else
            spDropMsg(&m);
    } else {
        if ((spCType(cb) & 0x44) == 0x44)
            spDisIndUsr(cb, cause, 0);
        spConRefused(cb, 15, 0, m);
    }
    spFreeConCb(cb);
}

void spLiErrCon(SpConCb *cb, Buffer *m)
{
    SError(19336, cb->state);
    spDropMsg(&m);
    spRmvConCbTq(cb, SP_T_CGCON);
    U8 t = spCType(cb);
    if (t & SP_CT_IN) {
        SError(19337, 0);
        return;
    }
    spFreezeSlr(cb, 0x03);
    if (t & SP_CT_OUT) {
        if (!(cb->cbFlags & 1)) {
            userDisInd(cb, 0, SP_REL_RPE, nullptr);
            spCkpConRel(cb);
            spRelease(cb, 1, SP_REL_RPE, 0, nullptr);
        }
    } else {
        spConRefused(cb, 15, 0, nullptr);
    }
    spFreeConCb(cb);
}

void spLiRlsDtx(SpConCb *cb, Buffer *m)
{
    const spmf::SpRelsd &r = cb->pdu->relsd;
    U8 cause = r.relCause.cause.val;
    U8 s = cb->side, t = spCType(cb);
    if (s > 1) {
        SError(19346, s);
        spDropMsg(&m);
        return;
    }
    // With a local user at one end there is no second network side to wait for, so the block is
    // freed at once. On an outgoing connection the user is side 0 and the network side 1; on an
    // incoming one it is the reverse.
    if (t & (SP_CT_OUT | SP_CT_IN)) {
        U8 user = (t & SP_CT_OUT) ? 0 : 1;
        stopIa(cb, U8(1 - user));
        spFreezeSlr(cb, 0x03);
        spCkpConRel(cb);
        userDisInd(cb, user, cause, m);
        spRelCmp(cb, U8(1 - user));
        spFreeConCb(cb);
        return;
    }
    if (!(t & SP_CT_RELAY)) {
        SError(19347, t);
        spDropMsg(&m);
        return;
    }
    stopIa(cb, 0);
    stopIa(cb, 1);
    spCkpConRel(cb);
    if ((t & 0x44) == 0x44)
        spDisIndUsr(cb, cause, 0);
    // Only the releasing side is finished here. It gets its release complete now, while the other
    // side's reference stays live so that its own release complete can still find the block.
    spFreezeSlr(cb, bitOf(s));
    spRelCmp(cb, s);
    spRelease(cb, other(cb), cause, 0, m);
}

void spLiRcRls(SpConCb *cb, Buffer *m)
{
    spDropMsg(&m);
    spFreezeSlr(cb, bitOf(cb->side));
    // cType turns to SP_CT_FROZEN only when both references are frozen. On a relayed connection a
    // release from side 0 sets bit 0x01, the complete from side 1 sets 0x02, and the resulting
    // 0x03 lets the block go.
    if (cb->cType == SP_CT_FROZEN)
        spFreeConCb(cb);
}

void spLiRlsCol(SpConCb *cb, Buffer *m)
{
    SError(19340, 0);
    spDropMsg(&m);
    spFreezeSlr(cb, 0x03);
    spFreeConCb(cb);
}

void spLiDataTx(SpConCb *cb, Buffer *m)
{
    U8 s = cb->side;
    SpSide &sd = cb->cs[s];
    restartIar(cb, s);
    const spmf::SpAllPdus *u = cb->pdu;
    bool dt2 = cb->msgType == SP_MSG_DT2;
    if (dt2 != (cb->qos.pClass == 3)) {
        spDropMsg(&m);
        return classMismatch(cb);
    }
    if (!dt2) {
        U8 more = u->data1.segReas.segReas.val & 1;
        sd.lstMoreRx = more;
        return spDat1Tx(cb, m, more);
    }
    const spmf::SpSeqSeg &q = u->data2.seqSeg;
    U8 ps = q.senSeqNum.val, pr = q.recSeqNum.val, more = q.moreData.val & 1;
    sd.lstMoreRx = more;
    U8 cause = 0;
    // The first failing test decides the reset cause, and the message is dropped before the lower
    // edge or the expected number moves.
    if (ps != sd.EPS)
        cause = 2;
    else if (!spChkRxWdw(&sd, ps))
        cause = 4;
    else if (!spChkPr(&sd, pr))
        cause = 3;
    if (cause != 0) {
        spDropMsg(&m);
        return spIntRst(cb, cause);
    }
    sd.LPR = pr;
    spCheckDatQ(cb, s);
    sd.EPS = U8((sd.EPS + 1) % 128);
    // P(S) is unwrapped past 127 to compare it with the last number of the window. With TPR 126
    // and rxWin 4, a P(S) of 1 becomes 129, equal to 126 + 4 - 1, so the window is used up and an
    // acknowledgement goes out.
    unsigned x = ps < sd.TPR ? ps + 128u : ps;
    if (x == unsigned(sd.TPR) + sd.rxWin - 1)
        spDataAck(cb);
    spDat2Tx(cb, m, more);
}

void spLiSCMM(SpConCb *cb, Buffer *m)
{
    spDropMsg(&m);
    errToSide(cb, cb->side, 3);
}

void spLiDataAck(SpConCb *cb, Buffer *m)
{
    spDropMsg(&m);
    U8 s = cb->side;
    SpSide &sd = cb->cs[s];
    restartIar(cb, s);
    const spmf::SpDataAck &a = cb->pdu->dataAck;
    U8 pr = a.recSeqNum.recSeqNum.val;
    if (!spChkPr(&sd, pr))
        SError(19353, pr);
    if (a.credit.eh.pres)
        sd.txWin = a.credit.credit.val;
    if (pr == sd.LPR) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP spLiDataAck P(R) == lower edge = %d\n", pr);
        return;
    }
    sd.LPR = pr;
    spCheckDatQ(cb, s);
}

void spLiEDatTx(SpConCb *cb, Buffer *m)
{
    U8 s = cb->side;
    restartIar(cb, s);
    if (cb->cs[s].flags & SP_SF_EDPEND) {
        spDropMsg(&m);
        return spIntRst(cb, 6);
    }
    spEDatTx(cb, m);
    // The side is put back in case spEDatTx moved it, since spEDatAck gets nothing but the block
    // to learn which side to acknowledge.
    cb->side = s;
    spEDatAck(cb);
}

void spLiEDatAck(SpConCb *cb, Buffer *m)
{
    spDropMsg(&m);
    U8 s = cb->side;
    restartIar(cb, s);
    cb->cs[s].flags &= static_cast<U8>(~SP_SF_EDPEND);
    spCheckEDatQ(cb, s);
}

void spLiRrDtx(SpConCb *cb, Buffer *m)
{
    spDropMsg(&m);
    U8 s = cb->side, o = other(cb);
    U8 cause = cb->pdu->resReq.resCause.cause.val;
    restartIar(cb, s);
    spReinitSide(cb, s);
    if (spCType(cb) & SP_CT_RELAY) {
        spReinitSide(cb, o);
        cb->cs[o].flags |= SP_SF_COUPLED;
        // The state names the side whose confirm is still awaited: after a reset from side 0 that
        // is side 1. The reset is passed on only if spRstCfm reports success toward the side that
        // asked.
        cb->state = s == 0 ? SP_CS_RST1 : SP_CS_RST0;
        if (spRstCfm(cb, s))
            spRstReq(cb, o, cause);
        return;
    }
    cb->cs[s].flags |= SP_SF_COUPLED;
    cb->state = s == 0 ? SP_CS_RST0 : SP_CS_RST1;
    spRstReq(cb, o, cause);
}

void spLiRstCfm(SpConCb *cb, Buffer *m)
{
    spDropMsg(&m);
    U8 s = cb->side, o = other(cb);
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Reset Confirm %s\n", s == 0 ? "CG_SIDE" : "CD_SIDE");
    spRmvConCbTq(cb, s == 0 ? SP_T_CGRST : SP_T_CDRST);
    restartIar(cb, s);
    // SP_CS_RSTB waits for both sides, so the first confirm leaves the other side's reset state
    // and the second returns the connection to data transfer.
    if (cb->state == SP_CS_RSTB)
        cb->state = s == 0 ? SP_CS_RST1 : SP_CS_RST0;
    else
        cb->state = SP_CS_DATA;
    if (!(spCType(cb) & SP_CT_RELAY) && (cb->cs[s].flags & SP_SF_COUPLED) && !spRstCfm(cb, o))
        return;
    cb->cs[s].flags = 0;
    spCheckDatQ(cb, s);
}

void spLiRrOpp(SpConCb *cb, Buffer *m)
{
    spDropMsg(&m);
    U8 s = cb->side;
    restartIar(cb, s);
    spReinitSide(cb, s);
    cb->cs[s].flags = 0;
    spRstCfm(cb, s);
}

void spLiIntRst(SpConCb *cb, Buffer *m)
{
    SError(19360, 0);
    spDropMsg(&m);
    spIntRst(cb, 12);
}

void spLiPduErr(SpConCb *cb, Buffer *m)
{
    SError(19359, 0);
    spDropMsg(&m);
    U8 cause = cb->pdu->pduErr.errCause.cause.val;
    U8 o = other(cb);
    // Cause 3 is the one errToSide sends for a class mismatch, and it leads to a release of both
    // sides; any other cause ends the block right here.
    if (cause != 3) {
        /* the connection cannot go on; a local user hears of it first */
        userDisInd(cb, o, SP_REL_RPE, nullptr);
        spFreezeSlr(cb, 0x03);
        spFreeConCb(cb);
        return;
    }
    spRmvAllConTmrs(cb);
    if (!(spCType(cb) & SP_CT_RELAY))
        spFreezeSlr(cb, bitOf(o));
    spReleaseBoth(cb, o, SP_REL_RPE);
}

void spLiInactTst(SpConCb *cb, Buffer *m)
{
    spDropMsg(&m);
    U8 s = cb->side;
    SpSide &sd = cb->cs[s];
    restartIar(cb, s);
    const spmf::SpInactTst &t = cb->pdu->inactTst;
    if ((t.pClass.pClass.val & 0x0F) != cb->qos.pClass)
        return classMismatch(cb);
    if (cb->qos.pClass != 3 || !t.seqSeg.eh.pres)
        return;
    U8 cause = 0;
    // The test must agree with what was recorded for this side, and the first difference picks the
    // reset cause. With EPS 5 and LPR 3, a test carrying 5 and 2 resets with cause 3.
    if (t.seqSeg.senSeqNum.val != sd.EPS)
        cause = 2;
    else if (t.seqSeg.recSeqNum.val != sd.LPR)
        cause = 3;
    else if ((t.seqSeg.moreData.val & 1) != sd.lstMoreRx)
        cause = 12;
    if (cause != 0)
        spIntRst(cb, cause);
}
