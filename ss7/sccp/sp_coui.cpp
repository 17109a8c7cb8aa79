/*
 * A local user's connection-oriented requests: the checks of the SAP and the layer's role, the
 * block of the request's reference, then the user matrix. A request for a reference no
 * connection holds is answered with a disconnect indication, reason 5.
 */
#include "sp_cl.h"
#include "sp_coact.h"
#include "sp_rout.h"

namespace {

constexpr S16 kSapBound = 0x01;

SpSapCb *sapOf(SpId spId)
{
    return spId >= 0 && spId < spCb.nmbSaps && spCb.sapList != nullptr ? spCb.sapList[spId] : nullptr;
}

/* The SAP of a request on a connection: configured, bound to a network SAP and out of its
 * restart guard; else the error and null. */
SpSapCb *conSap(SpId spId, U16 err)
{
    SpSapCb *sap = sapOf(spId);
    if (sap == nullptr || sap->nSap == nullptr || (sap->opc[0].status & 0x04)) {
        SError(err, U32(spId));
        return nullptr;
    }
    return sap;
}

/* The block of the user's reference, with its side set: only a side of this SAP's user (the
 * reference of a network side, or another user's connection, is no connection of its own). */
SpConCb *blockOf(SpSapCb *sap, const spui::SpConId *id)
{
    SpConCb *cb = spLookUpConCb(sap->nSap, id->spInstId);
    if (cb == nullptr || cb->sap != sap || !spSideLocal(cb, cb->side))
        return nullptr;
    return cb;
}

/* The connection a user's request on it names: null when the SAP refuses the request or SCCP is
 * not active (its data dropped), or when the user has no such connection (the user told by a
 * disconnect with cause 5, its data with it). */
SpConCb *requestBlock(spui::SpConId *id, U16 err, Buffer **m)
{
    SpSapCb *sap = conSap(id->spId, err);
    if (sap == nullptr || !spActive()) {
        spDropMsg(m);
        return nullptr;
    }
    SpConCb *cb = blockOf(sap, id);
    if (cb == nullptr) {
        spDisInd(id, 5, 0, *m);
        *m = nullptr;
    }
    return cb;
}

} // namespace

void SpUiSptConReq(Pst *, spui::SpConEvnt *ev, Buffer *m)
{
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP Connection Request\n");
    if (ev->type > 2) {
        spDropMsg(&m);
        return;
    }
    SpSapCb *sap = sapOf(ev->conId.spId);
    if (sap == nullptr || sap->nSap == nullptr || !(sap->sapStatus & kSapBound)) {
        SError(19106, U32(ev->conId.spId));
        spDropMsg(&m);
        return;
    }
    SpNSapCb *nSap = sap->nSap;
    if (!spActive())
        return spDisInd(&ev->conId, 15, 0, m);
    const spcm::SpAddr &cg = ev->t.req0.cgAddr;
    U32 own = ev->type == 0 && cg.pres && cg.pcInd ? cg.pc : nSap->dpc;
    S8 row = spFindOpcFromSap(sap, own);
    if (row < 0) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP Conn Req, no OPC found [%lx]\n", (unsigned long)own);
        return spDisInd(&ev->conId, 10, 0, m);
    }
    if ((sap->opc[row].status & 0x04) || (nSap->status & SP_NS_HOLD))
        return spDisInd(&ev->conId, 7, 0, m);
    if (ev->qos.pClass != 2 && ev->qos.pClass != 3) {
        spDisInd(&ev->conId, 6, 0, m);
        SError(19154, ev->qos.pClass);
        return;
    }
    if (spCb.memCongLevel == 2) {
        sap->sts.c[SP_SSTS_OUTCONGRTND]++;
        return spDisInd(&ev->conId, 11, 0, m);
    }
    if (spCb.memCongLevel == 3) {
        sap->sts.c[SP_SSTS_OUTCONGDISC]++;
        return spDropMsg(&m);
    }
    Status level = 0;
    if (SChkRes(spCb.spInit.region, spCb.spInit.pool, &level) != ROK) {
        SError(19120, 0);
        return spDisInd(&ev->conId, 7, 0, m);
    }
    U16 thr = spGenU16(SP_GEN_CONTHRESH);
    if (level <= thr) {
        spDebug(2, SP_ALARM_DEBUG,
                "DEBUG: SCCP resouce threshold exceeded [%d / %d], connection refused\n", int(level),
                int(thr));
        return spDisInd(&ev->conId, 7, 0, m);
    }
    SpConCb *cb = spNewConCb(nSap);
    if (cb == nullptr) {
        if (ev->type == 2)
            spConRefFromConReq(sap, ev);
        return spDisInd(&ev->conId, 7, 0, m);
    }
    cb->cs[0].conId.suId = sap->suId;
    cb->cs[0].conId.spId = sap->spId;
    cb->sap = sap;
    cb->qos = ev->qos;
    for (SpSide &s : cb->cs)
        s.txWin = s.rxWin = cb->qos.credit;
    cb->uev = ev;
    S16 sw = sap->swtch;
    if (sw == 4 || sw == 6 || sw == 7 || sw == 8) {
        cb->hopCntr.pres = 1;
        cb->hopCntr.val = sap->defHopCnt;
    }
    cb->side = ev->type == 2 ? 1 : 0;
    spUiConEvent(cb, ev->type, m);
}

void SpUiSptConRsp(Pst *, spui::SpConEvnt *ev, Buffer *m)
{
    SpConCb *cb = requestBlock(&ev->conId, 19123, &m);
    if (cb == nullptr)
        return;
    SpSide &s = cb->cs[cb->side];
    s.conId.suInstId = ev->conId.suInstId;
    U8 cls = ev->qos.pClass;
    if ((cls == 2 || cls == 3) && cls != cb->qos.pClass)
        cb->qos.pClass = cls;
    if (cb->qos.pClass == 3) {
        cb->qos.credit = ev->qos.credit;
        SpSide &o = cb->cs[1 - cb->side];
        o.txWin = o.rxWin = ev->qos.credit;
    }
    cb->uev = ev;
    spUiConEvent(cb, 3, m);
}

void SpUiSptDatReq(Pst *, spui::SpDatEvnt *ev, Buffer *m)
{
    SpConCb *cb = requestBlock(&ev->conId, 19124, &m);
    if (cb == nullptr)
        return;
    cb->uev = ev;
    spUiConEvent(cb, 4, m);
}

void SpUiSptEDatReq(Pst *, spui::SpConId *id, Buffer *m)
{
    SpSapCb *sap = conSap(id->spId, 19124);
    if (sap == nullptr || !spActive())
        return spDropMsg(&m);
    id->suId = sap->suId;
    SpConCb *cb = blockOf(sap, id);
    if (cb == nullptr)
        return spDisInd(id, 5, 0, m);
    if (cb->qos.pClass == 3) {
        cb->uev = id;
        return spUiConEvent(cb, 5, m);
    }
    spDropMsg(&m);
    spReleaseBoth(cb, cb->side, 5);
}

void SpUiSptRstReq(Pst *, spui::SpRstEvnt *ev, bool response)
{
    Buffer *none = nullptr;
    SpConCb *cb = requestBlock(&ev->conId, response ? 19152 : 19151, &none);
    if (cb == nullptr)
        return;
    if (cb->qos.pClass != 3)
        return spReleaseBoth(cb, cb->side, 4);
    cb->uev = ev;
    spUiConEvent(cb, response ? 9 : 8, nullptr);
}

void SpUiSptDisReq(Pst *, spui::SpDisEvnt *ev, Buffer *m)
{
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP Disconnect Request\n");
    SpConCb *cb = requestBlock(&ev->conId, 19153, &m);
    if (cb == nullptr)
        return;
    cb->uev = ev;
    spUiConEvent(cb, 7, m);
}

void SpUiSptInactRsp(Pst *, spui::SpConId *id)
{
    SpSapCb *sap = conSap(id->spId, 19155);
    if (sap == nullptr || !spActive())
        return;
    id->suId = sap->suId;
    SpConCb *cb = blockOf(sap, id);
    if (cb == nullptr) {
        SError(19156, id->spInstId & 0xFFFF);
        return;
    }
    spRmvConCbTq(cb, SP_T_AII);
    spRmvConCbTq(cb, SP_T_AIC);
    spRestartAic(cb);
}

void SpUiSptInfReq(Pst *, spui::SpInfEvnt *ev)
{
    SpSapCb *sap = sapOf(ev->conId.spId);
    if (sap == nullptr || sap->nSap == nullptr) {
        SError(19106, U32(ev->conId.spId));
        return;
    }
    SpNSapCb *nSap = sap->nSap;
    /* one connection a request: from the slot after the one the reference names */
    U32 ref = ev->conId.spInstId;
    U32 from = ref > nSap->nmbLr ? ref - nSap->nmbLr : ref;
    spui::SpInfEvnt a{};
    a.conId = ev->conId;
    a.rsn = 8;
    for (U32 i = from; i < nSap->nmbLr; i++) {
        SpLclRef *lr = nSap->lclRef[i];
        if (lr == nullptr || lr->cb == 0 || lr->fflag != 0)
            continue;
        const SpConCb *cb = reinterpret_cast<const SpConCb *>(lr->cb);
        a.rsn = 0;
        a.conState = cb->state;
        a.qos = cb->qos;
        a.cdAddr = cb->req0.cdAddr;
        a.cgAddr = cb->req0.cgAddr;
        a.opc = cb->key.cgPc;
        if (cb->cType & SP_CT_OUT) {
            a.conId = cb->cs[0].conId;
            a.conType = 1;
        } else {
            a.conId = cb->cs[1].conId;
            a.conType = (cb->cType & SP_CT_IN) ? 2 : 4;
        }
        break;
    }
    if (spui::SpUiSptInfInd(&sap->pst, &a) != ROK)
        SError(19391, 0);
}
