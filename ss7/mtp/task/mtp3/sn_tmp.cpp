// Temporary destinations for the members of cluster routes: the number pool, the search by
// masks, and the copies that make one destination's route and link sets.

#include "mtp3/sn_rt.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmp.h"
#include "ss7/ss_rt.h"

#include <string.h>

namespace {

// Gives one destination of a cluster route a route of its own, with private copies of the
// cluster's link sets. A number from the pool here, one flag per number, becomes the combined link
// set id that ties the copies to their route. Creation takes the number, copies the link sets,
// then files the route, and a failure at a later step undoes the earlier ones. Deletion releases
// the same things and gives the number back last.
U8 inUse[SN_TMP_IDS];

// Every block of the combined link set, priority by priority until one has none.
template <typename F> void eachBlock(SnLnkSetCp *scp, U16 cmb, F f)
{
    // The counter is wider than the priority so that the loop can pass 0xFF and end; a U8 would
    // wrap to 0.
    for (U16 p = 0; p <= 0xFF; p++) {
        U16 i = 0;
        for (;; i++) {
            SnLnkSetCb *s = nullptr;
            snFindLnkSet(scp, &s, cmb, static_cast<U8>(p), 0, i, SN_KS_CMB);
            if (s == nullptr)
                break;
            if (!f(s))
                return;
        }
        // An empty priority ends the walk, so blocks filed after a gap are not visited: with
        // priorities 0, 1 and 3 in use, 3 is missed.
        if (i == 0)
            return;
    }
}

void removeCopies(SnLnkSetCp *scp, U16 cmb)
{
    for (U16 p = 0; p < 128; p++)
        for (;;) {
            SnLnkSetCb *s = nullptr;
            // Index 0 each time, because deleting the first block moves the next one into its
            // place.
            snFindLnkSet(scp, &s, cmb, static_cast<U8>(p), 0, 0, SN_KS_CMB);
            if (s == nullptr)
                break;
            snDelLnkSet(scp, s);
            snFree(s, sizeof *s);
        }
}

} // namespace

void snInitTmpClsIDs(void) { memset(inUse, 0, sizeof inUse); }

// Hands out the lowest free number, or SN_TMP_NONE when the pool is used up. The caller owns it
// until snFreeTmpClsID.
U16 snGetTmpClsID(void)
{
    for (U16 i = 0; i < SN_TMP_IDS; i++)
        if (!inUse[i]) {
            inUse[i] = 1;
            return static_cast<U16>(SN_TMP_FIRST + i);
        }
    return SN_TMP_NONE;
}

void snFreeTmpClsID(U16 id)
{
    if (id >= SN_TMP_FIRST && id < SN_TMP_FIRST + SN_TMP_IDS)
        inUse[id - SN_TMP_FIRST] = 0;
}

// Tests the range only, not whether the number is in use now.
Bool snIsTmpCls(U16 cmb) { return cmb >= SN_TMP_FIRST && cmb <= 0xFFFE; }

void snFindPartialRoute(SnRteCp *cp, SnRteCb **pp, Dpc dpc, Dpc opc, U8 dir)
{
    *pp = nullptr;
    U8 n = snCp.spCfg.nmbMasks < SN_MAX_MASKS ? snCp.spCfg.nmbMasks : SN_MAX_MASKS;
    // The first mask that finds a route wins, so the order of the masks decides between
    // overlapping clusters. Mask 0xFFFF00 turns 0x010203 into 0x010200 for the lookup.
    for (U8 i = 0; i < n && *pp == nullptr; i++)
        snFindRte(cp, pp, dpc & snCp.spCfg.masks[i], opc, dir, 0, SN_KS_DPC);
    // Last resort is the route filed under destination 0.
    if (*pp == nullptr)
        snFindRte(cp, pp, 0, opc, dir, 0, SN_KS_DPC);
}

void snCreateTempDest(SnRteCp *cp, SnLnkSetCp *scp, SnRteCb *cl, SnRteCb **out, Dpc dpc)
{
    *out = nullptr;
    Status level = 0;
    // Refuses only when the check succeeds and reports a level below 2; if SChkRes itself fails,
    // creation goes on.
    if (SChkRes(snInit.region, snInit.pool, &level) == ROK && level < 2) {
        snPrintf("MTP3: TFP/TFR for %s ignored: low memory\n", snPcStr(dpc));
        return;
    }
    U16 id = snGetTmpClsID();
    if (id == SN_TMP_NONE) {
        snPrintf("MTP3: TFP/TFR for %s ignored: routing table full\n", snPcStr(dpc));
        return;
    }
    bool full = false;
    U16 copies = 0;
    // The copies are filed under id, not under the number being walked. Returning false ends the
    // walk at the first failure, and the full flag then has the partial set removed.
    eachBlock(scp, cl->key.cmbLnkSetId, [&](SnLnkSetCb *s) {
        SnLnkSetCb *c = static_cast<SnLnkSetCb *>(snAlloc(sizeof *c));
        if (c == nullptr) {
            full = true;
            return false;
        }
        memset(c, 0, sizeof *c);
        c->snLnkSetCbId = SN_ID_SCB;
        c->key.cmbLnkSetId = id;
        c->key.lnkSetPrior = s->key.lnkSetPrior;
        c->key.lnkSetId = s->key.lnkSetId;
        c->adjDpc = s->adjDpc;
        c->nmbActLnks = s->nmbActLnks;
        c->minNmbActLnk = s->minNmbActLnk;
        c->nmbCongLnks = s->nmbCongLnks;
        c->cong = s->cong;
        c->state = s->state;
        c->tfpFlg = s->tfpFlg;
        c->tfrFlg = s->tfrFlg;
        c->sts.strtLnkSetFail = s->sts.strtLnkSetFail;
        c->sts.stopLnkSetFail = s->sts.stopLnkSetFail;
        c->sts.durLnkSetUnav = s->sts.durLnkSetUnav;
        // (cfgFlg stays clear: configuring the link set there later adopts the copy)
        if (snAddLnkSet(scp, c) != ROK) {
            snFree(c, sizeof *c);
            full = true;
            return false;
        }
        copies++;
        return true;
    });
    if (full) {
        snPrintf("MTP3: TFP/TFR for %s ignored: linkset table full\n", snPcStr(dpc));
        removeCopies(scp, id);
        snFreeTmpClsID(id);
        return;
    }
    // A cluster without link sets gives nothing to route over, so the number goes back and out
    // stays null.
    if (copies == 0) {
        snFreeTmpClsID(id);
        return;
    }
    SnRteCb *r = static_cast<SnRteCb *>(snAlloc(sizeof *r));
    if (r == nullptr) {
        snPrintf("MTP3: TFP/TFR for %s ignored: routing table full\n", snPcStr(dpc));
        removeCopies(scp, id);
        snFreeTmpClsID(id);
        return;
    }
    memset(r, 0, sizeof *r);
    r->snRteCbId = SN_ID_RTE;
    r->key.dpc = dpc;
    // (the cluster route's own point: the one its lookups and the next message's use; spCode1
    // would leave the route unfound where that point is another, and each message make one more)
    r->key.opc = cl->key.opc;
    r->key.dir = cl->key.dir;
    r->key.cmbLnkSetId = id;
    r->spType = cl->spType;
    r->swtchType = cl->swtchType;
    r->nmbActvLnkSets = cl->nmbActvLnkSets;
    r->nmbCongLnkSets = cl->nmbCongLnkSets;
    r->state = cl->state;
    r->cong = cl->cong;
    r->rteAvFlg = cl->rteAvFlg;
    r->rstFlg = cl->rstFlg;
    r->ssf = cl->ssf;
    r->tmr = cl->tmr;
    // Only the timer settings are taken from the cluster route; its running timers are not, so the
    // new route starts with idle slots.
    cmInitTimers(r->timer, SN_RTE_TIMERS);
    if (snAddRte1(cp, r) != ROK) {
        snFree(r, sizeof *r);
        removeCopies(scp, id);
        snFreeTmpClsID(id);
        return;
    }
    if (snAddRte2(cp, r) != ROK) {
        // snAddRte1 has already succeeded, so the route must leave that table before it is freed,
        // or the table would point to released memory.
        cmHshLstDelete(&cp->dpc, reinterpret_cast<U8 *>(r));
        snFree(r, sizeof *r);
        removeCopies(scp, id);
        snFreeTmpClsID(id);
        return;
    }
    snInitLnkArray(r);
    *out = r;
}

void snDelTempDest(SnRteCp *cp, SnLnkSetCp *scp, SnRteCb *r)
{
    if (r == nullptr)
        return;
    // Read now, because r is gone by the time the number is released.
    U16 id = r->key.cmbLnkSetId;
    removeCopies(scp, id);
    snDelRte(cp, r);
    snFree(r, sizeof *r);
    snFreeTmpClsID(id);
}

Bool snAllLnkSetsAllowed(SnLnkSetCp *scp, U16 cmb)
{
    // An empty link set counts as allowed; the first block with tfpFlg or tfrFlg set ends the walk
    // with false.
    bool allowed = true;
    eachBlock(scp, cmb, [&allowed](SnLnkSetCb *s) {
        allowed = !s->tfpFlg && !s->tfrFlg;
        return allowed;
    });
    return allowed;
}
