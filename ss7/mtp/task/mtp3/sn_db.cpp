// MTP3's network database: the globals, where blocks come from, the lookups and the entry and
// removal of blocks in their hash lists.

#include "mtp3/sn_lm.h"

#include "ss7/ss_rt.h"

#include <string.h>

// Holds the MTP3 tables and keeps links, link sets, routes and route instances findable through
// hash lists. Each block carries its own list entries, which point at the key inside the block, so
// one block can stand in several lists without copies. The init functions must run before anything
// is added, and the add functions fill in the entries before inserting. Lookups that can match
// several blocks take an index, and callers count it up from 0 until they get null. Removal takes
// a block out of its lists, but only route instances are also freed here.
SnSpCb snCp;
SnTskInit snInit;
SnLnkCb **snLnkLstPtr;
SnSapCb **snSapLstPtr;
SnLnkCp snLnkCp;
SnLnkSetCp snLnkSetCp;
SnRteCp snRteCp;
SnRteInstCp snRteInstCp;
U32 snTaskOpts;

namespace {

const SnMemOps *memOps;

// Error numbers of the list operations' reports.
constexpr ErrCode kFindRte = 12901, kAddLnk = 12902, kAddLnkSet = 12903, kAddRte1 = 12904,
                  kAddRte2 = 12905, kAddRteInst = 12906;

U8 *asMember(void *blk) { return static_cast<U8 *>(blk); }

// offset is where the list entry sits inside the block, which lets the list code get from one to
// the other. dupFlg decides whether several blocks may share a key.
void initList(HshLstCp &l, LstEnt *buckets, U8 offset, U8 dupFlg)
{
    memset(&l, 0, sizeof l);
    l.hl = buckets;
    l.size = SN_BUCKETS;
    l.offset = offset;
    l.dupFlg = dupFlg;
    cmHshLstInit(&l);
}

void keyEntry(HshLstEnt &e, void *key, U16 len)
{
    // The entry points into the block, so a key must not be changed while its block is in a list;
    // take the block out first.
    e.id = static_cast<U8 *>(key);
    e.len = len;
}

SnRteKey rteKey(Dpc dpc, Dpc opc, U8 dir)
{
    SnRteKey k;
    // Keys are handed to the list as raw bytes, so padding has to be cleared or equal keys could
    // differ.
    memset(&k, 0, sizeof k);
    k.dpc = dpc;
    // A local route carries its own code as opc, so it is found whatever opc the caller passes.
    k.opc = dir == SN_DIR_LOCAL ? dpc : snKeyOpc(opc);
    k.dir = dir;
    return k;
}

} // namespace

// Set this before the first allocation: snFree looks at the current table, not at the one a block
// came from. The table should supply both functions, as each is tested on its own.
void snSetMemOps(const SnMemOps *ops) { memOps = ops; }

// Gives null on failure, and does not clear the memory itself.
void *snAlloc(Size size)
{
    if (memOps != nullptr && memOps->alloc != nullptr)
        return memOps->alloc(size);
    Data *p = nullptr;
    if (SGetSBuf(snInit.region, snInit.pool, &p, size) != ROK)
        return nullptr;
    return p;
}

// size must be the size that was allocated, as the block does not record it.
void snFree(void *p, Size size)
{
    if (p == nullptr)
        return;
    if (memOps != nullptr && memOps->free != nullptr)
        memOps->free(p, size);
    else
        SPutSBuf(snInit.region, snInit.pool, static_cast<Data *>(p), size);
}

// Without OPC routing all keys get the same own code, so the caller's opc plays no part in the
// match.
Dpc snKeyOpc(Dpc opc) { return snCp.spCfg.opcRouting ? opc : snCp.spCfg.spCode1; }

void snFindLnk(SnLnkCp *cp, SnLnkCb **out, U16 lnkSetId, U8 prior, U16 idx)
{
    SnLnkKey k;
    memset(&k, 0, sizeof k);
    k.lnkSetId = lnkSetId;
    k.lnkPrior = prior;
    *out = reinterpret_cast<SnLnkCb *>(
        cmHshLstSrch(&cp->lnk, SN_LNKKEY_LEN, reinterpret_cast<U8 *>(&k), idx));
}

void snFindLnkSet(SnLnkSetCp *cp, SnLnkSetCb **out, U16 cmbId, U8 prior, U16 setId, U16 idx,
                  U8 keySel)
{
    SnLnkSetKey k;
    memset(&k, 0, sizeof k);
    switch (keySel) {
    case SN_KS_CMB:
        k.cmbLnkSetId = cmbId;
        k.lnkSetPrior = prior;
        *out = reinterpret_cast<SnLnkSetCb *>(
            cmHshLstSrch(&cp->cmb, SN_CMBKEY_LEN, reinterpret_cast<U8 *>(&k), idx));
        return;
    case SN_KS_SET:
        k.lnkSetId = setId;
        *out = reinterpret_cast<SnLnkSetCb *>(
            cmHshLstSrch(&cp->set, SN_SETKEY_LEN, reinterpret_cast<U8 *>(&k.lnkSetId), idx));
        return;
    case SN_KS_SETIN:
        // priorities in turn, each from index 0; the first priority without any member ends
        // the search
        *out = nullptr;
        k.cmbLnkSetId = cmbId;
        // The counter is wider than the priority because an 8 bit one would wrap from 255 to 0 and
        // never end the loop.
        for (U16 p = 0; p <= 0xFF; p++) {
            k.lnkSetPrior = static_cast<U8>(p);
            SnLnkSetCb *s = nullptr;
            for (U16 i = 0;; i++) {
                s = reinterpret_cast<SnLnkSetCb *>(
                    cmHshLstSrch(&cp->cmb, SN_CMBKEY_LEN, reinterpret_cast<U8 *>(&k), i));
                if (s == nullptr) {
                    if (i == 0)
                        return;
                    break;
                }
                if (s->key.lnkSetId == setId) {
                    *out = s;
                    return;
                }
            }
        }
        return;
    default:
        return;
    }
}

// By DPC the index is ignored, since that list holds one route per key. By SN_KS_RTECMB the dpc
// argument carries the combined link set number.
void snFindRte(SnRteCp *cp, SnRteCb **out, Dpc dpc, Dpc opc, U8 dir, U16 idx, U8 keySel)
{
    if (keySel == SN_KS_DPC) {
        SnRteKey k = rteKey(dpc, opc, dir);
        *out = reinterpret_cast<SnRteCb *>(
            cmHshLstSrch(&cp->dpc, SN_RTEKEY_LEN, reinterpret_cast<U8 *>(&k), 0));
        return;
    }
    if (keySel == SN_KS_RTECMB) {
        U16 cmb = static_cast<U16>(dpc);
        *out = reinterpret_cast<SnRteCb *>(
            cmHshLstSrch(&cp->cmb, SN_RTECMB_LEN, reinterpret_cast<U8 *>(&cmb), idx));
        return;
    }
    *out = nullptr;
    SLogError(ERRCLS_DEBUG, kFindRte, keySel, "snFindRte failed");
}

void snFindMaskedRte(SnRteCp *cp, SnRteCb **out, Dpc dpc, Dpc opc, U8 dir, U16 idx, U8 keySel)
{
    U8 n = snCp.spCfg.nmbMasks < SN_MAX_MASKS ? snCp.spCfg.nmbMasks : SN_MAX_MASKS;
    for (U8 i = 0; i < n; i++) {
        // Masks are tried in table order and the first hit wins; the full code comes last. With a
        // mask of 0xFF00, code 0x1234 is looked up as 0x1200 first, so a cluster route there hides
        // an exact route for 0x1234.
        snFindRte(cp, out, dpc & snCp.spCfg.masks[i], opc, dir, idx, keySel);
        if (*out != nullptr)
            return;
    }
    snFindRte(cp, out, dpc, opc, dir, idx, keySel);
}

void snFindRteInst(SnRteInstCp *cp, SnRteInstCb **out, Dpc dpc, Dpc opc, U8 lnkSel, U8 dir,
                   U16 idx, U8 keySel)
{
    SnRteInstKey k;
    memset(&k, 0, sizeof k);
    if (keySel == SN_KS_DPC) {
        k.dpc = dpc;
        k.opc = snKeyOpc(opc);
        k.lnkSel = lnkSel;
        k.dir = dir;
        *out = reinterpret_cast<SnRteInstCb *>(
            cmHshLstSrch(&cp->dpc, SN_INSTKEY_LEN, reinterpret_cast<U8 *>(&k), 0));
        return;
    }
    // For the two link lists the dpc argument is a link number. Any selector other than SN_KS_DPC
    // and SN_KS_ORIG searches by current link.
    S16 lnk = static_cast<S16>(dpc);
    HshLstCp &l = keySel == SN_KS_ORIG ? cp->orig : cp->cur;
    *out = reinterpret_cast<SnRteInstCb *>(
        cmHshLstSrch(&l, sizeof lnk, reinterpret_cast<U8 *>(&lnk), idx));
}

void snInitLnk(SnLnkCp *cp, LstEnt *buckets)
{
    cp->id = SN_ID_LCP;
    initList(cp->lnk, buckets, offsetof(SnLnkCb, shl), 1);
}

void snInitLnkSet(SnLnkSetCp *cp, LstEnt *cmb, LstEnt *set)
{
    cp->id = SN_ID_SCP;
    initList(cp->cmb, cmb, offsetof(SnLnkSetCb, chl), 1);
    initList(cp->set, set, offsetof(SnLnkSetCb, shl), 1);
}

void snInitRte(SnRteCp *cp, LstEnt *dpc, LstEnt *cmb)
{
    cp->id = SN_ID_RCP;
    // One route per destination key, but many routes may share a combined link set.
    initList(cp->dpc, dpc, offsetof(SnRteCb, dhl), 0);
    initList(cp->cmb, cmb, offsetof(SnRteCb, chl), 1);
}

void snInitRteInst(SnRteInstCp *cp, LstEnt *dpc, LstEnt *cur, LstEnt *orig)
{
    cp->id = SN_ID_ICP;
    initList(cp->dpc, dpc, offsetof(SnRteInstCb, dhl), 0);
    initList(cp->cur, cur, offsetof(SnRteInstCb, lhl), 1);
    initList(cp->orig, orig, offsetof(SnRteInstCb, ohl), 1);
}

S16 snAddLnk(SnLnkCp *cp, SnLnkCb *lnk)
{
    keyEntry(lnk->shl, &lnk->key, SN_LNKKEY_LEN);
    S16 st = cmHshLstInsert(&cp->lnk, asMember(lnk));
    if (st != ROK) {
        SLogError(ERRCLS_DEBUG, kAddLnk, st, "snAddLnk failed");
        return RFAILED;
    }
    return ROK;
}

S16 snAddLnkSet(SnLnkSetCp *cp, SnLnkSetCb *set)
{
    keyEntry(set->chl, &set->key.cmbLnkSetId, SN_CMBKEY_LEN);
    keyEntry(set->shl, &set->key.lnkSetId, SN_SETKEY_LEN);
    S16 st = cmHshLstInsert(&cp->cmb, asMember(set));
    if (st == ROK) {
        st = cmHshLstInsert(&cp->set, asMember(set));
        // A set is in both lists or in neither, so the first insertion is undone.
        if (st != ROK)
            cmHshLstDelete(&cp->cmb, asMember(set));
    }
    if (st != ROK) {
        SLogError(ERRCLS_DEBUG, kAddLnkSet, st, "snAddLnkSet failed");
        return RFAILED;
    }
    return ROK;
}

S16 snAddRte1(SnRteCp *cp, SnRteCb *rte)
{
    keyEntry(rte->dhl, &rte->key, SN_RTEKEY_LEN);
    S16 st = cmHshLstInsert(&cp->dpc, asMember(rte));
    if (st != ROK) {
        SLogError(ERRCLS_DEBUG, kAddRte1, st, "snAddRte1 failed");
        // ROKDNA is passed on as it is, so the caller can tell it from other failures.
        return st == ROKDNA ? ROKDNA : RFAILED;
    }
    return ROK;
}

// A failure here leaves the entry made by snAddRte1 in place, so undoing that is up to the caller.
S16 snAddRte2(SnRteCp *cp, SnRteCb *rte)
{
    keyEntry(rte->chl, &rte->key.cmbLnkSetId, SN_RTECMB_LEN);
    S16 st = cmHshLstInsert(&cp->cmb, asMember(rte));
    if (st != ROK) {
        SLogError(ERRCLS_DEBUG, kAddRte2, st, "snAddRte2 failed");
        return RFAILED;
    }
    return ROK;
}

// Takes over the instance: on failure it is freed here and the caller must not touch it again. On
// success its lifetime timer is running.
S16 snAddRteInst(SnRteInstCp *cp, SnRteInstCb *inst)
{
    inst->snRteInstCbId = SN_ID_ICB;
    keyEntry(inst->dhl, &inst->key, SN_INSTKEY_LEN);
    keyEntry(inst->lhl, &inst->key.lnkNmb, sizeof inst->key.lnkNmb);
    keyEntry(inst->ohl, &inst->key.origLnkNmb, sizeof inst->key.origLnkNmb);
    HshLstCp *lists[] = {&cp->dpc, &cp->cur, &cp->orig};
    for (U32 i = 0; i < 3; i++) {
        S16 st = cmHshLstInsert(lists[i], asMember(inst));
        if (st == ROK)
            continue;
        // Undoes the insertions already made, last first. A failure at i = 2 removes the block
        // from lists 1 and 0.
        while (i-- > 0)
            cmHshLstDelete(lists[i], asMember(inst));
        if (st != ROKDNA)
            SLogError(ERRCLS_DEBUG, kAddRteInst, st, "snAddRteInst failed");
        snFree(inst, sizeof *inst);
        return RFAILED;
    }
    cmInitTimers(inst->timer, SN_INST_TIMERS);
    TmrCfg t = snCp.spCfg.tmr.tRteInst;
    snStartTmr(SN_TQ_INST, inst->timer, SN_INST_TIMERS, reinterpret_cast<PTR>(inst),
               SN_TMR_RTEINST, &t);
    return ROK;
}

S16 snDelLnk(SnLnkCp *cp, SnLnkCb *lnk) { return cmHshLstDelete(&cp->lnk, asMember(lnk)); }

S16 snDelLnkSet(SnLnkSetCp *cp, SnLnkSetCb *set)
{
    S16 a = cmHshLstDelete(&cp->cmb, asMember(set));
    // The second deletion is done even if the first failed, so the block is not left behind in the
    // other list.
    S16 b = cmHshLstDelete(&cp->set, asMember(set));
    return a == ROK && b == ROK ? ROK : RFAILED;
}

S16 snDelRte(SnRteCp *cp, SnRteCb *rte)
{
    // The timers carry a pointer to the route, so they are stopped before it goes. The memory
    // stays with the caller.
    snStopTmr(SN_TQ_RTE, rte->timer, SN_RTE_TIMERS, -1);
    S16 a = cmHshLstDelete(&cp->dpc, asMember(rte));
    S16 b = cmHshLstDelete(&cp->cmb, asMember(rte));
    return a == ROK && b == ROK ? ROK : RFAILED;
}

S16 snDelRteInst(SnRteInstCp *cp, SnRteInstCb *inst)
{
    cmHshLstDelete(&cp->dpc, asMember(inst));
    cmHshLstDelete(&cp->cur, asMember(inst));
    cmHshLstDelete(&cp->orig, asMember(inst));
    snStopTmr(SN_TQ_INST, inst->timer, SN_INST_TIMERS, -1);
    // The key is copied because it is needed for the route lookup after the instance has been
    // freed.
    Dpc dpc = inst->key.dpc, opc = inst->key.opc;
    snFree(inst, sizeof *inst);
    SnRteCb *rte = nullptr;
    snFindMaskedRte(&snRteCp, &rte, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (rte != nullptr && rte->congPrior > 0)
        snUsersStaInd(dpc, opc, SN_STA_CONG_CEASED, 0);
    return ROK;
}

// Recounts the usable links over all 256 priorities, gaps included. The result is the figure that
// the congestion counts in sn_cong.cpp are compared with.
void SetNmbActLnks(SnLnkSetCb *set)
{
    U16 n = 0;
    SnLnkCb *l = nullptr;
    for (U16 p = 0; p <= 0xFF; p++) {
        for (U16 i = 0;; i++) {
            snFindLnk(&snLnkCp, &l, set->key.lnkSetId, static_cast<U8>(p), i);
            if (l == nullptr)
                break;
            if (l->state == LNK_ACTIVE && !l->blkd && !l->inhbt && !l->dis)
                n++;
        }
    }
    SnLnkSetCb *s = nullptr;
    // The same set can have a block in several combined link sets, and all of them must show the
    // same count.
    for (U16 i = 0;; i++) {
        snFindLnkSet(&snLnkSetCp, &s, 0, 0, set->key.lnkSetId, i, SN_KS_SET);
        if (s == nullptr)
            break;
        s->nmbActLnks = n;
    }
}

void snSetRteUnavailDuration(SnRteCb *rte)
{
    // Zero means that no outage is being timed. The start is reset below, so a second call adds
    // nothing.
    if (rte->ticksRteUnav == 0)
        return;
    Ticks now = 0;
    // If the clock can't be read, a fixed 65535 is added in place of the measured time.
    if (SGetSysTime(&now) != ROK)
        rte->sts.durRteUnav += 65535;
    else
        rte->sts.durRteUnav += now - rte->ticksRteUnav;
    rte->ticksRteUnav = 0;
}
