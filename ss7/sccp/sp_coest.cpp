/*
 * Setting a connection up: a local user's request of type 0 (translated and routed to the
 * network), 1 and 2 (the two-step establishment in which the peer's node confirms a reference
 * passed by other means), a connection request from the network (to a local user or relayed on),
 * and the confirm or refusal that comes back from side 1.
 */
#include "sp_addr.h"
#include "sp_cl.h"
#include "sp_coact.h"
#include "sp_rout.h"

#include <cstring>

using namespace spmf;
using spui::SpConEvnt;

namespace {

/* A refusal before anything was sent: both references end, the requester is told, the block
 * goes. */
void refuse(SpConCb *cb, U8 cause, Buffer *data)
{
    // Freezing comes first because spFreezeSlr marks the block SP_CT_FROZEN and, without a freeze
    // time, gives the slot back at once; spFreeConCb goes by that mark to free the block even if
    // the slot already holds another. The block is gone afterwards, so callers return at once.
    spFreezeSlr(cb, 0x03);
    spConRefused(cb, cause, 0, data);
    spFreeConCb(cb);
}

void sideFromSap(SpSide &s, const SpSapCb *sap)
{
    s.conId.suId = sap->suId;
    s.conId.spId = sap->spId;
}

} // namespace

// Resolves the called address, checks the route and, only when both allow it, enters the block in
// the called and user lists and lets spConRequest go on. Every earlier way out goes through
// refuse, which takes the data and ends the block.
void spUiConReq0(SpConCb *cb, Buffer *data)
{
    const SpConEvnt *ev = static_cast<const SpConEvnt *>(cb->uev);
    SpSapCb *sap = cb->sap;
    SpNSapCb *nSap = cb->nSap;
    cb->cType = cb->savedCtype = SP_CT_OUT | SP_CT_REQ0;
    SpSide &s0 = cb->cs[0];
    s0.pc = ev->t.req0.cgAddr.pres && ev->t.req0.cgAddr.pcInd ? ev->t.req0.cgAddr.pc : nSap->dpc;
    s0.conId.suInstId = ev->conId.suInstId;
    cb->req0.rcs = ev->t.req0.rcs;
    cb->req0.eds = ev->t.req0.eds;
    cb->req0.oCdAddr = ev->t.req0.cdAddr;
    cb->req0.cgAddr = ev->t.req0.cgAddr;
    spcm::SpAddr &cg = cb->req0.cgAddr;
    if (cg.pres && cg.rtgInd && !cg.pcInd)
        cg.pcInd = 1, cg.pc = nSap->dpc;
    if (cg.pres && !cg.ssnInd)
        cg.ssnInd = 1, cg.ssn = sap->ssn;
    spcm::SpAddr &t = cb->req0.cdAddr;
    memset(&t, 0, sizeof t);
    S16 rr = spUiResolveAddr(nSap, sap, &ev->t.req0.cdAddr, &t, sap->useMsk, sap->addrMsk);
    if (rr == SP_RTE_LOCAL) {
        SError(19362, 0);
        return refuse(cb, 15, data);
    }
    if (rr != SP_RTE_RELAY) {
        SError(19363, 0);
        return refuse(cb, 15, data);
    }
    if (!t.pcInd) {
        const SpRteCb *r = spFirstRte();
        if (r == nullptr) {
            SError(19363, 0);
            return refuse(cb, 15, data);
        }
        t.pcInd = 1;
        t.pc = r->dpc;
    }
    U8 flags = 0;
    // The check gets a copy, so the point code left in chk drives the block while the resolved
    // address in req0.cdAddr stays as it was.
    spcm::SpAddr chk = t;
    S16 cr = spCheckRoute(nSap, s0.pc, &chk, &flags);
    switch (cr) {
    case SP_RTE_REMOTE:
        break;
    case SP_RTE_LOCAL: return refuse(cb, 15, data);
    case SP_RTE_SSNFAIL: return refuse(cb, 10, data);
    case SP_RTE_MTPFAIL: return refuse(cb, 5, data);
    default:
        SError(19364, U32(cr));
        return refuse(cb, 4, data);
    }
    // The low two bits of flags are taken as a congestion level and weighed with that of memory.
    // With 2 in flags and memory at 3 the request counts as level 3, since the higher case is
    // tested first. Both levels refuse with cause 11 and differ only in the counter; 0 and 1 let
    // the request through.
    U8 cLvl = flags & 0x03;
    if (cLvl == 3 || spCb.memCongLevel == 3) {
        sap->sts.c[SP_SSTS_OUTCONGDISC]++;
        return refuse(cb, 11, data);
    }
    if (cLvl == 2 || spCb.memCongLevel == 2) {
        sap->sts.c[SP_SSTS_OUTCONGRTND]++;
        return refuse(cb, 11, data);
    }
    cb->cs[1].pc = chk.pc;
    // The key has to be set before spAddCon, which points the list entry at the key inside the
    // block; a key changed while the block is listed would no longer match its bucket.
    cb->key.cdPc = chk.pc;
    spAddCon(cb, 2);
    cb->key.k3 = {s0.conId.spInstId, sap->suId, {0, 0}};
    spAddCon(cb, 4);
    spConRequest(cb, data);
}

void spUiConReq1(SpConCb *cb, Buffer *data)
{
    const SpConEvnt *ev = static_cast<const SpConEvnt *>(cb->uev);
    cb->cType = cb->savedCtype = SP_CT_OUT | SP_CT_REQ1;
    cb->cs[0].pc = cb->nSap->dpc;
    cb->cs[0].conId.suInstId = ev->conId.suInstId;
    cb->req0.rcs = ev->t.req1.rcs;
    cb->req0.eds = ev->t.req1.eds;
    // The far point code is still unknown, so the block joins the user list only; spLiHndlCoMsg
    // fills in cs[1].pc and enters the called list when the confirm arrives.
    cb->cs[1].conId.suId = cb->nSap->suId;
    cb->key.k3 = {cb->cs[0].conId.spInstId, cb->sap->suId, {0, 0}};
    spAddCon(cb, 4);
    spConRequest(cb, data);
}

void spUiConReq2(SpConCb *cb, Buffer *data)
{
    const SpConEvnt *ev = static_cast<const SpConEvnt *>(cb->uev);
    SpNSapCb *nSap = cb->nSap;
    cb->req2.nwInd = ev->t.req2.nwInd;
    cb->req2.repReq = ev->t.req2.repReq;
    cb->req2.refInd = ev->t.req2.refInd;
    /* the peer sits on side 0: it sent the request this user answers for */
    SpSide &peer = cb->cs[0];
    SpSide &usr = cb->cs[1];
    peer.conId.suId = nSap->suId;
    peer.conId.suInstId = ev->t.req2.slr;
    peer.pc = ev->t.req2.opc;
    cb->key.cgPc = ev->t.req2.opc;
    if (ev->t.req2.repReq) {
        cb->cType = cb->savedCtype = SP_CT_REQ2 | SP_CT_RELAY;
        cb->req2.usrId = {cb->sap->suId, cb->sap->spId, ev->conId.suInstId, usr.conId.spInstId};
        if (ev->t.req2.refInd) {
            spDropMsg(&data);
            return refuse(cb, 0, nullptr);
        }
    } else {
        cb->cType = cb->savedCtype = SP_CT_REQ2 | SP_CT_IN;
        sideFromSap(usr, cb->sap);
        usr.conId.suInstId = ev->conId.suInstId;
        usr.pc = nSap->dpc;
        if (ev->t.req2.refInd) {
            // Two parties have to hear of this refusal: the local user on side 1 gets a disconnect
            // indication, and spConRefused then answers the request and takes the data.
            spFreezeSlr(cb, 0x03);
            spDisInd(&usr.conId, 0, 1, nullptr);
            spConRefused(cb, 0, 1, data);
            spFreeConCb(cb);
            return;
        }
    }
    spAddCon(cb, 1);
    spConRequest(cb, data);
}

void spLiCrRdyCg(SpConCb *cb, Buffer *data)
{
    const SpConReq &r = cb->pdu->conReq;
    SpNSapCb *nSap = cb->nSap;
    cb->cs[0].conId.suId = nSap->suId;
    cb->cs[0].conId.suInstId = r.srcLclRef.sLclRef.val;
    Status v = 0;
    if (SChkRes(spCb.spInit.region, spCb.spInit.pool, &v) != ROK) {
        SError(19338, 0);
        return refuse(cb, 7, data); /* no block is left waiting for ever */
    }
    if (v <= spGenU16(SP_GEN_CONTHRESH) || (nSap->status & SP_NS_HOLD))
        return refuse(cb, 7, data);
    // One octet carries both values: 0x83 gives class 3 with retOpt 1, 0x02 gives class 2 with
    // retOpt 0. A credit is taken for class 3 only.
    cb->qos.pClass = r.pClass.pClass.val & 0x0F;
    cb->qos.retOpt = (r.pClass.pClass.val >> 7) & 1;
    if (cb->qos.pClass == 3 && r.credit.eh.pres)
        cb->qos.credit = r.credit.credit.val;
    for (SpSide &s : cb->cs)
        s.txWin = s.rxWin = cb->qos.credit;
    spcm::SpAddr cd{};
    // An unreadable calling address is merely blanked and the request goes on, while an unreadable
    // called address ends it, because nothing could be routed.
    if (r.cgAddr.eh.pres &&
        spTknStrToSpAddr(&r.cgAddr.spAddr, &cb->req0.cgAddr, nSap->swtch, nSap->dpcLen) != ROK)
        memset(&cb->req0.cgAddr, 0, sizeof cb->req0.cgAddr);
    if (spTknStrToSpAddr(&r.cdAddr.spAddr, &cd, nSap->swtch, nSap->dpcLen) != ROK)
        return refuse(cb, 8, data);
    cb->req0.oCdAddr = cd;
    spcm::SpAddr &t = cb->req0.cdAddr;
    S16 rr = spResolveAddr(nSap, &cd, &t, nSap->useMsk, nSap->addrMsk);
    if (rr != SP_RTE_LOCAL && rr != SP_RTE_RELAY)
        return refuse(cb, 8, data);
    if (rr == SP_RTE_RELAY) {
        if (r.hopCntr.eh.pres) {
            cb->hopCntr.pres = 1;
            cb->hopCntr.val = r.hopCntr.cnt.val;
            if (!cd.rtgInd) {
                if (cb->hopCntr.val == 0) {
                    spCb.sts.c[SP_STS_RFHOPVIOLATE]++;
                    return refuse(cb, 5, data);
                }
                cb->hopCntr.val--;
            }
        }
        if (t.pcInd)
            cb->cs[1].pc = t.pc;
    }
    U8 flags = 0;
    spcm::SpAddr chk = t;
    if (rr == SP_RTE_LOCAL) {
        chk.pcInd = 1;
        chk.pc = cb->cs[1].pc;
    }
    S16 cr = spCheckRoute(nSap, nSap->dpc, &chk, &flags);
    if (cr == SP_RTE_LOCAL) {
        SpSapCb *sap = t.ssnInd ? spFindUpperSap(nSap->swtch, t.ssn) : nullptr;
        if (sap == nullptr)
            return refuse(cb, 15, data);
        // At level 1 requests are refused only while the lowest bit of memCtr is set, which thins
        // the load; from level 2 on all are refused.
        if (sap->inCongLevel >= 2 || (sap->inCongLevel == 1 && (spCb.memCtr & 1)))
            return refuse(cb, 11, data);
        cb->sap = sap;
        sideFromSap(cb->cs[1], sap);
        cb->key.k3 = {cb->cs[1].conId.spInstId, sap->suId, {0, 0}};
        spAddCon(cb, 4);
        cb->cType |= SP_CT_IN;
        return spConRequest(cb, data);
    }
    if (cr == SP_RTE_REMOTE) {
        // Only cType turns from incoming to relay; savedCtype keeps SP_CT_IN, which is why
        // spSendCoMsg also has to test for the relay bit.
        cb->cType = U8((cb->cType | SP_CT_RELAY) & ~SP_CT_IN);
        cb->cs[1].pc = chk.pc;
        cb->key.cdPc = chk.pc;
        spAddCon(cb, 2);
        return spConRequest(cb, data);
    }
    if (cr == SP_RTE_SSNFAIL)
        return refuse(cb, 10, data);
    SError(19339, U32(cr));
    refuse(cb, 15, data);
}

void spLiCcConCd(SpConCb *cb, Buffer *data)
{
    const SpConCfm &c = cb->pdu->conCfm;
    SpNSapCb *nSap = cb->nSap;
    // From here on spLiHndlCoMsg compares the source reference of side 1's messages with this one;
    // a new block holds 0xFFFFFFFF, which switches that check off.
    cb->cs[1].conId.suInstId = c.srcLclRef.sLclRef.val;
    if (c.cdAddr.eh.pres) {
        spcm::SpAddr a{};
        if (spTknStrToSpAddr(&c.cdAddr.spAddr, &a, nSap->swtch, nSap->dpcLen) == ROK)
            cb->req0.cdAddr = a;
    }
    spRmvConCbTq(cb, SP_T_CGCON);
    // The confirm may change the class to 2 or 3; any other value leaves the class already in the
    // block in force.
    U8 cls = c.pClass.pClass.val & 0x0F;
    if (cls == 2 || cls == 3)
        cb->qos.pClass = cls;
    if (cb->qos.pClass == 3 && c.credit.eh.pres)
        cb->qos.credit = c.credit.credit.val;
    for (SpSide &s : cb->cs)
        s.txWin = s.rxWin = cb->qos.credit;
    spRestartConTmr(cb, SP_T_CDIAS, SP_TC_IAS);
    spRestartConTmr(cb, SP_T_CDIAR, SP_TC_IAR);
    if (cb->cType & SP_CT_OUT)
        spRestartAic(cb);
    if (!(cb->cbFlags & 1))
        return spConConfirm(cb, data);
    /* the user left while its request was out: the confirmed connection is released at once */
    spDropMsg(&data);
    cb->state = SP_CS_DATA;
    // Only side 0's reference is frozen: spLookUpConCb hides a frozen side, and side 1 must still
    // be found when the release complete arrives, so that spLiRcRls can end it and free the block.
    spFreezeSlr(cb, 0x01);
    spCkpConRel(cb);
    spRelease(cb, 1, SP_REL_EUORIG, 0, nullptr);
}

void spLiCfConCd(SpConCb *cb, Buffer *data)
{
    const SpConRef &r = cb->pdu->conRef;
    spRmvConCbTq(cb, SP_T_CGCON);
    U8 cause = r.refCause.cause.val;
    if ((cb->cType & 0x44) == 0x44)
        spDisIndUsr(cb, cause, 0);
    if (!(cb->cbFlags & 1))
        spConRefused(cb, cause, 0, data);
    else
        spDropMsg(&data);
    spFreezeSlr(cb, 0x03);
    spFreeConCb(cb);
}
