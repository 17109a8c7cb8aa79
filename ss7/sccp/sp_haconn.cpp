/*
 * Connections and the mate board: the record of a block in data transfer that the primary sends,
 * the copy a backup rebuilds from it in the same reference slot, its release, the walk over all
 * blocks, and what a switchover does to the blocks (see sp_ha.h). A record comes from outside:
 * its SAPs and its reference are checked before they name anything.
 */
#include "sp_ha.h"

#include "sp_cl.h"
#include "sp_co.h"

#include <string.h>

namespace {

void alarm2(const char *text)
{
    if (spAlarmLevel() > 1)
        spSendAlarm(text, SP_ALARM_INFO);
}

bool checkpointed(const SpConCb *cb) { return cb->state >= SP_CS_DATA && cb->state <= SP_CS_RSTB; }

/* A relayed connection has no user SAP of its own: the backup is told -1 and keeps no copy. */
S16 spIdOf(const SpConCb *cb)
{
    return (spCType(cb) & SP_CT_RELAY) || cb->sap == nullptr ? S16(-1) : S16(cb->sap->spId);
}

SpCkpAddr ckpAddr(const spcm::SpAddr &a)
{
    SpCkpAddr c{};
    c.addr = a;
    c.version = SP_CKP_VERSION;
    return c;
}

SpNSapCb *nSapOf(S16 swtch)
{
    for (U8 i = 0; spCb.nSapList != nullptr && i < spCb.nmbNSaps; i++)
        if (spCb.nSapList[i] != nullptr && spCb.nSapList[i]->swtch == swtch)
            return spCb.nSapList[i];
    return nullptr;
}

/* The slot becomes free for a copy: a block in it goes, a frozen reference ends at once. */
void clearSlot(SpNSapCb *nSap, SpLclRef *lr)
{
    if (lr->cb != 0) {
        SpConCb *old = reinterpret_cast<SpConCb *>(lr->cb);
        spFreezeSlr(old, 0x03);
        spFreeConCb(old);
    }
    if (lr->cb != 0 || lr->fflag != 0) {
        spRmvLclRefTq(lr);
        lr->cb = 0;
        lr->fflag = 0;
        if (nSap->lrUsed > 0)
            nSap->lrUsed--;
    }
}

void fillSide(SpSide &s, U32 pc, U32 slr, U32 dlr, U8 sls, U8 txWin, U8 rxWin)
{
    s.pc = pc;
    s.conId.spInstId = slr;
    s.conId.suInstId = dlr;
    s.sls = sls;
    s.inited = TRUE; /* the link selection goes on as the primary chose it */
    s.txWin = txWin;
    s.rxWin = rxWin;
}

/* An inactivity-send timer started after `val` ticks (0: not started). */
void startAfter(SpConCb *cb, S16 evnt, U16 val)
{
    spRmvConCbTq(cb, evnt);
    if (val == 0)
        return;
    cb->tmr.enb = 1;
    cb->tmr.val = val;
    spStartConCbTmr(cb, evnt);
}

} // namespace

void spConRecOf(const SpConCb *cb, SpCkpConnEst *r)
{
    memset(r, 0, sizeof *r);
    const SpSide &s0 = cb->cs[0], &s1 = cb->cs[1];
    r->side1Rxwin = s1.rxWin, r->side1Txwin = s1.txWin, r->side1Sls = s1.sls;
    r->side1Dlr = s1.conId.suInstId, r->side1Slr = s1.conId.spInstId, r->side1Dpc = s1.pc;
    r->side0Rxwin = s0.rxWin, r->side0Txwin = s0.txWin, r->side0Sls = s0.sls;
    r->side0Dlr = s0.conId.suInstId, r->side0Slr = s0.conId.spInstId, r->side0Dpc = s0.pc;
    r->eds = U8(cb->req0.eds), r->rcs = U8(cb->req0.rcs);
    r->cgAddr = ckpAddr(cb->req0.cgAddr);
    r->cdAddr = ckpAddr(cb->req0.cdAddr);
    r->ocdAddr = ckpAddr(cb->req0.oCdAddr);
    r->hopCntr = cb->hopCntr.val;
    r->connType = spCType(cb);
    r->credit = cb->qos.credit, r->retOption = cb->qos.retOpt, r->pClass = cb->qos.pClass;
    r->swType = cb->nSap->swtch;
    r->spInstId = s0.conId.spInstId;
    r->suInstId = s0.conId.suInstId;
    r->spId = spIdOf(cb);
}

void spCkpConEst(SpConCb *cb)
{
    if (!spCkpActive() || !checkpointed(cb))
        return;
    SpCkpConnEst r;
    spConRecOf(cb, &r);
    spPkCkpConnEst(&spCb.spMatePst, &r);
}

void spCkpConRel(SpConCb *cb)
{
    if (!spCkpActive() || !checkpointed(cb))
        return;
    SpCkpConnRel r{cb->cs[0].conId.suInstId, cb->cs[0].conId.spInstId, spIdOf(cb),
                   cb->nSap->swtch};
    spPkCkpConnRel(&spCb.spMatePst, &r);
}

SpConCb *spNextConCb(SpConWalk *w)
{
    for (; spCb.nSapList != nullptr && w->nSap < spCb.nmbNSaps; w->nSap++, w->slot = 0) {
        const SpNSapCb *n = spCb.nSapList[w->nSap];
        for (; n != nullptr && n->lclRef != nullptr && w->slot < n->nmbLr; w->slot++) {
            const SpLclRef *lr = n->lclRef[w->slot];
            if (lr == nullptr || lr->cb == 0)
                continue;
            SpConCb *cb = reinterpret_cast<SpConCb *>(lr->cb);
            if (cb->cType < SP_CT_FROZEN) {
                w->slot++;
                return cb;
            }
        }
    }
    *w = SpConWalk{};
    return nullptr;
}

S16 spRsmAllocConCb(const SpCkpConnEst *c)
{
    SpSapCb *sap = c->spId >= 0 && c->spId < spCb.nmbSaps && spCb.sapList != nullptr
                       ? spCb.sapList[c->spId]
                       : nullptr;
    if (sap == nullptr) {
        alarm2("WARNING: Sap wasn't founded in RsmAllocConnCB\n");
        return 3;
    }
    SpNSapCb *nSap = nSapOf(c->swType);
    if (nSap == nullptr) {
        alarm2("ERROR: NSap wasn't founded in RsmAllocConnCB\n");
        return 3;
    }
    /* the reference names a slot only inside 1 .. nmbCon of this network SAP's table */
    U32 nmbCon = spGenU16(SP_GEN_NMBCON);
    if (c->side0Slr < 1 || c->side0Slr > nmbCon || c->side0Slr > nSap->nmbLr ||
        nSap->lclRef == nullptr || nSap->lclRef[c->side0Slr - 1] == nullptr) {
        alarm2("ERROR: unexpected NULL ptr to SpLclRef in RsmAllocConnCB function\n");
        return 3;
    }
    U16 slot = U16(c->side0Slr - 1);
    clearSlot(nSap, nSap->lclRef[slot]);
    SpConCb *cb = spNewConCbAt(nSap, slot);
    if (cb == nullptr) {
        alarm2("ERROR: failed to allocate connection CB\n");
        return 1;
    }
    cb->sap = sap;
    cb->qos.pClass = c->pClass, cb->qos.retOpt = c->retOption, cb->qos.credit = c->credit;
    cb->cType = cb->savedCtype = c->connType;
    cb->hopCntr.val = c->hopCntr;
    cb->hopCntr.pres = c->hopCntr != 0;
    cb->req0.oCdAddr = c->ocdAddr.addr;
    cb->req0.cdAddr = c->cdAddr.addr;
    cb->req0.cgAddr = c->cgAddr.addr;
    cb->req0.rcs = c->rcs;
    cb->req0.eds = c->eds;
    fillSide(cb->cs[0], c->side0Dpc, c->side0Slr, c->side0Dlr, c->side0Sls, c->side0Txwin,
             c->side0Rxwin);
    fillSide(cb->cs[1], c->side1Dpc, c->side1Slr, c->side1Dlr, c->side1Sls, c->side1Txwin,
             c->side1Rxwin);
    /* the user's side answers to the SAP, the other to the network SAP */
    U8 user = (c->connType & SP_CT_OUT) ? 0 : 1;
    cb->cs[user].conId.suId = sap->suId;
    cb->cs[user].conId.spId = sap->spId;
    cb->cs[1 - user].conId.suId = nSap->suId;
    if (user == 1)
        cb->ownPc = c->side1Dpc;
    cb->key.cgPc = c->side0Dpc;
    cb->key.cdPc = c->side1Dpc;
    cb->key.k3 = {cb->cs[user].conId.spInstId, sap->suId, {0, 0}};
    spAddCon(cb, 1);
    spAddCon(cb, 2);
    spAddCon(cb, 4);
    cb->state = SP_CS_DATA;
    return 0;
}

void spRsmFreeConCb(SpConCb *cb)
{
    spFreezeSlr(cb, 0x03);
    spFreeConCb(cb);
}

S16 spRsmRelConCb(const SpCkpConnRel *c)
{
    SpNSapCb *nSap = nSapOf(c->swType);
    if (nSap == nullptr) {
        alarm2("WARNING: RsmRelConnCB(): NSap wasn't found\n");
        return 3;
    }
    SpConCb *cb = c->spInstId >= 1 && c->spInstId <= 2u * nSap->nmbLr
                      ? spLookUpConCb(nSap, c->spInstId)
                      : nullptr;
    if (cb == nullptr) {
        alarm2("WARNING: RsmRelConnCB(): ConnCB wasn't found\n");
        return 3;
    }
    spRsmFreeConCb(cb);
    return 0;
}

void spRsmFreeAllCons()
{
    SpConWalk w{};
    for (SpConCb *cb; (cb = spNextConCb(&w)) != nullptr;)
        spRsmFreeConCb(cb);
}

void spRsmRestartInact(SpConCb *cb)
{
    spRestartAic(cb);
    U16 ias = spCoTmrVal(SP_TC_IAS);
    /* the first tests of the taken-over connections spread over half a period; never 0, which
     * would leave the side untested until something is sent on it */
    U16 half = ias / 2 > 0 ? U16(ias / 2) : U16(1);
    U16 v = ias == 0 ? 0 : U16(cb->cs[0].conId.spInstId % half);
    if (ias != 0 && v == 0)
        v = half;
    U8 t = cb->cType;
    if (t & (SP_CT_OUT | SP_CT_RELAY)) {
        spRestartConTmr(cb, SP_T_CDIAR, SP_TC_IAR);
        startAfter(cb, SP_T_CDIAS, v);
    }
    if (t & (SP_CT_IN | SP_CT_RELAY)) {
        spRestartConTmr(cb, SP_T_CGIAR, SP_TC_IAR);
        startAfter(cb, SP_T_CGIAS, v);
    }
}

void spRsmConsToBackup()
{
    SpConWalk w{};
    for (SpConCb *cb; (cb = spNextConCb(&w)) != nullptr;) {
        for (SpSide &s : cb->cs)
            spDropMsg(&s.segBuf);
        if (checkpointed(cb))
            spRmvAllConTmrs(cb);
        else
            spRsmFreeConCb(cb);
    }
}
