/*
 * Connection blocks: their reference slots on the network SAP (side 0 slot + 1, side 1
 * nmbCon + slot + 1), freezing of the references as each side ends, the calling, called and user
 * lists, the resource test and the point codes of what a block sends.
 */
#include "sp_co.h"
#include "sp_cl.h"
#include "sp_rout.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

struct ListDef {
    size_t entOff, keyOff;
    U16 len;
    U8 dup;
};
const ListDef kLists[3] = {
    {offsetof(SpConCb, cgHle), offsetof(SpConCb, key) + offsetof(SpConKey, cgPc), 4, 1},
    {offsetof(SpConCb, cdHle), offsetof(SpConCb, key) + offsetof(SpConKey, cdPc), 4, 1},
    {offsetof(SpConCb, suHle), offsetof(SpConCb, key) + offsetof(SpConKey, k3), 8, 0},
};

int listIdx(U8 which) { return which == 1 ? 0 : which == 2 ? 1 : which == 4 ? 2 : -1; }

/* The lists over the configuration's bucket arrays, set up on first use. */
bool ready()
{
    if (spCb.conHl[0] == nullptr)
        return false;
    if (spCb.conHlCp[0].hl == spCb.conHl[0])
        return true;
    for (int i = 0; i < 3; i++) {
        HshLstCp &cp = spCb.conHlCp[i];
        cp = {spCb.conHl[i], SP_NMB_BINS, 0, 0, static_cast<U8>(kLists[i].entOff), kLists[i].dup, 0};
        cmHshLstInit(&cp);
    }
    return true;
}

bool frzTime() { return spCoTmrVal(SP_TC_FRZ) != 0; }

} // namespace

SpConCb *spNewConCb(SpNSapCb *nSap)
{
    U16 n = nSap->nmbLr;
    if (n == 0 || nSap->lrUsed >= n) {
        spSendLmSta(10, 0, 0, 0, 0, 0);
        return nullptr;
    }
    U16 slot = 0;
    for (; slot < n; slot++) {
        SpLclRef *lr = nSap->lclRef[slot];
        if (lr == nullptr) {
            SError(19220, slot);
            return nullptr;
        }
        if (lr->cb == 0 && lr->fflag == 0)
            break;
    }
    if (slot == n) {
        spSendLmSta(10, 0, 0, 0, 0, 0);
        return nullptr;
    }
    return spNewConCbAt(nSap, slot);
}

SpConCb *spNewConCbAt(SpNSapCb *nSap, U16 slot)
{
    U16 n = nSap->nmbLr;
    Data *d = nullptr;
    if (SGetSBuf(spCb.spInit.region, spCb.spInit.pool, &d, sizeof(SpConCb)) != ROK) {
        SError(19221, 0);
        return nullptr;
    }
    SpConCb *cb = reinterpret_cast<SpConCb *>(d);
    memset(cb, 0, sizeof *cb);
    for (SpSide &s : cb->cs) {
        SInitQueue(&s.datQ);
        SInitQueue(&s.eDatQ);
        s.conId.suInstId = 0xFFFFFFFF;
    }
    cmInitTimers(cb->timers, SP_CO_TIMERS);
    SpLclRef *lr = nSap->lclRef[slot];
    lr->fflag = 0;
    lr->cb = reinterpret_cast<PTR>(cb);
    lr->nSap = nSap;
    nSap->lrUsed++;
    cb->nSap = nSap;
    cb->slot = slot;
    cb->cs[0].conId.spInstId = slot + 1u;
    cb->cs[1].conId.spInstId = n + slot + 1u;
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - CCB %d Allocated\n", slot);
    return cb;
}

void spFreezeSlr(SpConCb *cb, U8 flg)
{
    SpLclRef *lr = cb->nSap->lclRef[cb->slot];
    if (lr == nullptr || lr->cb != reinterpret_cast<PTR>(cb))
        return; /* this block's slot was already given back */
    lr->fflag |= flg & 0x03;
    if (lr->fflag != 0x03)
        return;
    if (cb->cType != SP_CT_FROZEN)
        cb->liveType = cb->cType;
    cb->cType = SP_CT_FROZEN;
    if (frzTime()) {
        spStartLclRefTmr(lr);
        return;
    }
    lr->fflag = 0;
    lr->cb = 0;
    if (cb->nSap->lrUsed > 0)
        cb->nSap->lrUsed--;
}

SpConCb *spLookUpConCb(SpNSapCb *nSap, U32 ref)
{
    U32 n = nSap->nmbLr;
    if (ref == 0) {
        SError(19227, 0);
        return nullptr;
    }
    if (ref > 2 * n) {
        SError(19228, ref);
        return nullptr;
    }
    U8 side = ref > n ? 1 : 0;
    U32 slot = side ? ref - n - 1 : ref - 1;
    SpLclRef *lr = nSap->lclRef[slot];
    if (lr == nullptr || lr->cb == 0 || (lr->fflag & (side ? 0x02 : 0x01)))
        return nullptr;
    SpConCb *cb = reinterpret_cast<SpConCb *>(lr->cb);
    cb->side = side;
    return cb;
}

void spFlushQueue(Queue *q)
{
    Buffer *m = nullptr;
    QLen n = 0;
    while (SFndLenQueue(q, &n) == ROK && n > 0) {
        if (SDequeueFirst(&m, q) != ROK) {
            SError(19326, 0);
            return;
        }
        if (SPutMsg(m) != ROK) {
            SError(19327, 0);
            return;
        }
    }
}

void spFreeConCb(SpConCb *cb)
{
    SpNSapCb *nSap = cb->nSap;
    SpLclRef *lr = nSap->lclRef[cb->slot];
    if (lr == nullptr) {
        SError(19223, cb->slot);
        return;
    }
    /* without a freeze time a block whose references both ended gave its slot back at once
     * (it may hold another block by now): the block itself still goes */
    bool gaveBack = !frzTime() && cb->cType == SP_CT_FROZEN;
    if (!gaveBack && frzTime() && lr->cb == 0) {
        SError(19224, cb->slot);
        return;
    }
    if (!gaveBack && lr->cb != 0 && lr->cb != reinterpret_cast<PTR>(cb)) {
        SError(19225, cb->slot);
        return;
    }
    /* a block never goes with a reference still live: it would hold its slot for ever */
    if (lr->cb == reinterpret_cast<PTR>(cb) && lr->fflag != 0x03)
        spFreezeSlr(cb, 0x03);
    for (SpSide &s : cb->cs) {
        spFlushQueue(&s.datQ);
        spFlushQueue(&s.eDatQ);
        spDropMsg(&s.segBuf);
    }
    spRmvAllConTmrs(cb);
    spDelCon(cb, 1);
    spDelCon(cb, 2);
    spDelCon(cb, 4);
    if (lr->cb == reinterpret_cast<PTR>(cb))
        lr->cb = 0;
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Releasing CCB %d\n", cb->slot);
    if (SPutSBuf(spCb.spInit.region, spCb.spInit.pool, reinterpret_cast<Data *>(cb), sizeof *cb) != ROK)
        SError(19226, 0);
}

void spAddCon(SpConCb *cb, U8 which)
{
    int i = listIdx(which);
    if (i < 0 || !ready() || (cb->key.flags & which))
        return;
    HshLstEnt *e = reinterpret_cast<HshLstEnt *>(reinterpret_cast<U8 *>(cb) + kLists[i].entOff);
    e->id = reinterpret_cast<U8 *>(cb) + kLists[i].keyOff;
    e->len = kLists[i].len;
    if (cmHshLstInsertFresh(&spCb.conHlCp[i], reinterpret_cast<U8 *>(cb)) == ROK)
        cb->key.flags |= which;
}

void spDelCon(SpConCb *cb, U8 which)
{
    int i = listIdx(which);
    if (i < 0 || !ready() || !(cb->key.flags & which))
        return;
    cmHshLstDelete(&spCb.conHlCp[i], reinterpret_cast<U8 *>(cb));
    cb->key.flags &= static_cast<U8>(~which);
}

SpConCb *spFindCon(U32 pc, U8 which, U16 idx)
{
    int i = listIdx(which);
    if (i < 0 || i == 2 || !ready())
        return nullptr;
    return reinterpret_cast<SpConCb *>(
        cmHshLstSrch(&spCb.conHlCp[i], 4, reinterpret_cast<const U8 *>(&pc), idx));
}

void spDropConsTo(U32 pc)
{
    if (spCb.ConnDrop)
        return;
    for (U8 which : {U8(2), U8(1)})
        for (SpConCb *cb; (cb = spFindCon(pc, which, 0)) != nullptr;) {
            spCkpConRel(cb); /* nothing goes to the network, but the mate's copy goes too */
            spFreezeSlr(cb, 0x03);
            spFreeConCb(cb);
        }
}

void spConsAfterLoss(U32 pc)
{
    const SpRteCb *r = spFindRte(pc, 0);
    if (r == nullptr)
        return;
    U16 rows = r->nmbRteOpc ? r->nmbRteOpc : 1;
    for (U16 i = 0; i < rows && i < 8; i++)
        if (r->opc[i].status & 0x01)
            return;
    spDropConsTo(pc);
}

bool spCheckResources(SpNSapCb *nSap)
{
    Status v = 0;
    if (SChkRes(nSap->pst.region, nSap->pst.pool, &v) != ROK) {
        SError(19296, 0);
        return false;
    }
    U16 thr = spGenU16(SP_GEN_QUETHRESH);
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP Resources (val,thresh)(%d,%d)\n", int(v), int(thr));
    return v > thr;
}

bool spSideLocal(const SpConCb *cb, U8 side)
{
    U32 pc = cb->cs[side].pc;
    if (spCType(cb) & SP_CT_RELAY)
        return false;
    /* the user's own point codes, any user's, or the one the network SAP answers to (where a
     * request from the network reached this node) */
    if (cb->sap != nullptr && spFindOpcFromSap(cb->sap, pc) >= 0)
        return true;
    return spFindOpcAllSap(pc) >= 0 || pc == cb->nSap->dpc;
}
