// Load sharing over a route's links: the link array, the best link, the route instances of a
// new destination and the SLS rotation.

#include "mtp3/sn_rt.h"

#include "mtp3/sn_codec.h"

#include <cstring>

namespace {

// Link sets of the route collected by priority, each with its links by priority.
struct Collected {
    // Row r holds one link set, with nLnks[r] valid entries in lnks[r]. Rows follow set priority,
    // which snInitLnkArray relies on when it takes links in turn.
    U16 nSets;
    U16 nLnks[SN_LNKARRAY];
    SnLnkPri lnks[SN_LNKARRAY][SN_LNKARRAY];
};
Collected lsArray; // one task: a static work area instead of a large stack frame

// In this mode the link array ignores link sets and priorities, and snLnkUsable and snFndBstLnk
// skip their link set lookups.
bool transparent()
{
    return snCp.spCfg.transparentMode && !(snTaskOpts & SN_OPT_TRANSP_ARRAYS);
}

void collectLinks(SnLnkSetCb *set, U16 setPri, U16 row)
{
    lsArray.nLnks[row] = 0;
    for (U16 p = 0; p <= 0xFF; p++) {
        U16 found = 0;
        for (U16 idx = 0;; idx++) {
            SnLnkCb *l = nullptr;
            snFindLnk(&snLnkCp, &l, set->key.lnkSetId, static_cast<U8>(p), idx);
            if (l == nullptr)
                break;
            // Links that are not stored count too, so that a priority whose links did not fit is
            // not taken for an empty one, which ends the walk.
            found++;
            S16 n = snLnkNmb(l);
            if (n < 0 || lsArray.nLnks[row] >= SN_LNKARRAY)
                continue;
            SnLnkPri &e = lsArray.lnks[row][lsArray.nLnks[row]++];
            e.lnkNmb = static_cast<U8>(n);
            // The set priority outweighs the link priority, and lower is better: link priority 2
            // in set priority 1 gives 258, which loses to 255, the last link priority of set
            // priority 0.
            e.cmbPri = static_cast<U16>(p + 256 * setPri);
        }
        if (found == 0)
            return;
    }
}

bool restartToward(const SnLnkSetCb *)
{
    return false; // the restart timers toward an adjacent point come with MTP restart
}

} // namespace

// A link's number is its index in snLnkLstPtr, or -1 when it is not found there. The caller must
// pass a real link, since null would match an empty slot.
S16 snLnkNmb(const SnLnkCb *lnk)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap && i < SN_MAX_LNKS; i++)
        if (snLnkLstPtr[i] == lnk)
            return static_cast<S16>(i);
    return -1;
}

// Rebuilds the array from nothing and resets both rotation positions, so link choice starts over.
// An empty result still returns ROK; snNewRteInsts checks the count itself.
S16 snInitLnkArray(SnRteCb *rte)
{
    memset(&lsArray, 0, sizeof lsArray);
    rte->lnkArrayCnt = 0;
    rte->currLnkIdx = 0;
    rte->lastUsedOrigIdx = 0;
    if (transparent()) {
        for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap && i < SN_LNKARRAY;
             i++) {
            if (snLnkLstPtr[i] == nullptr)
                continue;
            rte->lnkArray[rte->lnkArrayCnt].lnkNmb = static_cast<U8>(i);
            rte->lnkArray[rte->lnkArrayCnt].cmbPri = 0;
            rte->lnkArrayCnt++;
        }
        return ROK;
    }
    for (U16 p = 0; p <= 0xFF && lsArray.nSets < SN_LNKARRAY; p++) {
        U16 found = 0;
        for (U16 idx = 0; lsArray.nSets < SN_LNKARRAY; idx++) {
            SnLnkSetCb *s = nullptr;
            snFindLnkSet(&snLnkSetCp, &s, rte->key.cmbLnkSetId, static_cast<U8>(p), 0, idx,
                         SN_KS_CMB);
            if (s == nullptr)
                break;
            found++;
            collectLinks(s, p, lsArray.nSets++);
        }
        if (found == 0)
            break;
    }
    // one link of each set in turn, until every set has run out
    U16 taken[SN_LNKARRAY] = {};
    bool more = true;
    while (more && rte->lnkArrayCnt < SN_LNKARRAY) {
        more = false;
        for (U16 s = 0; s < lsArray.nSets && rte->lnkArrayCnt < SN_LNKARRAY; s++) {
            if (taken[s] >= lsArray.nLnks[s])
                continue;
            // With sets A (a1, a2, a3) and B (b1) the array becomes a1, b1, a2, a3. Sets of lower
            // priority are mixed in as well, but cmbPri travels with the entry and still decides
            // the choice.
            rte->lnkArray[rte->lnkArrayCnt++] = lsArray.lnks[s][taken[s]++];
            more = true;
        }
    }
    return ROK;
}

// Tells whether the link can carry this route's traffic now; null is accepted and answers 0.
// Congestion rules a link out from congPrior 3 up, so one congested at 2 is still used.
Bool snLnkUsable(const SnRteCb *rte, const SnLnkCb *l)
{
    if (l == nullptr || (l->cong && l->congPrior >= 3) || l->blkd || l->inhbt ||
        l->state != LNK_ACTIVE)
        return 0;
    if (transparent())
        return 1;
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, rte->key.cmbLnkSetId, 0, l->key.lnkSetId, 0, SN_KS_SETIN);
    return s != nullptr && s->state == 0;
}

// Picks the usable link with the lowest cmbPri and moves currLnkIdx to it. lnkType 0 and dpcLen
// 255 match whatever the link has. An empty array skips the loop, so there is no modulo by zero,
// and returns RFAILED.
S16 snFndBstLnk(SnRteCb *rte, SnLnkSetCb **set, SnLnkCb **lnk, U8 lnkType, U8 dpcLen, U8,
                Bool chkT25)
{
    *set = nullptr;
    *lnk = nullptr;
    U16 cnt = rte->lnkArrayCnt;
    U16 best = 0xFFFF;
    S16 win = -1;
    for (U16 k = 1; k <= cnt; k++) {
        // The search begins behind the last choice: with 4 entries and currLnkIdx 1 it visits 2,
        // 3, 0, 1. An equal priority does not replace an earlier find, so equal links take turns,
        // here 2 and then 3.
        U16 i = static_cast<U16>((rte->currLnkIdx + k) % cnt);
        const SnLnkPri &e = rte->lnkArray[i];
        if (e.cmbPri >= best || e.lnkNmb >= SN_MAX_LNKS || snLnkLstPtr == nullptr)
            continue;
        SnLnkCb *l = snLnkLstPtr[e.lnkNmb];
        if (l == nullptr || (lnkType != 0 && l->lnkType != lnkType) ||
            (dpcLen != 255 && l->dpcLen != dpcLen) || !snLnkUsable(rte, l))
            continue;
        SnLnkSetCb *s = nullptr;
        // In transparent mode there is no lookup, so *set stays null even on success.
        if (!transparent()) {
            snFindLnkSet(&snLnkSetCp, &s, rte->key.cmbLnkSetId, 0, l->key.lnkSetId, 0,
                         SN_KS_SETIN);
            if (chkT25 && restartToward(s))
                continue;
        }
        best = e.cmbPri;
        win = static_cast<S16>(i);
        *set = s;
        *lnk = l;
    }
    if (win < 0)
        return RFAILED;
    rte->currLnkIdx = static_cast<U8>(win);
    return ROK;
}

// Creates the missing instances for SLS 0 to nSls - 1 and leaves existing ones alone. On failure,
// those already added stay in place, and a repeated call passes over them.
S16 snNewRteInsts(SnRteCb *rte, Dpc dpc, Dpc opc, U16 nSls, SuId suId)
{
    if (rte->lnkArrayCnt == 0)
        snInitLnkArray(rte);
    U16 cnt = rte->lnkArrayCnt;
    if (cnt == 0)
        return RFAILED;
    // The counter is wider than the U8 key so that nSls 256 can end the loop.
    for (U16 sls = 0; sls < nSls; sls++) {
        SnRteInstCb *have = nullptr;
        snFindRteInst(&snRteInstCp, &have, dpc, opc, static_cast<U8>(sls), rte->key.dir, 0,
                      SN_KS_DPC);
        if (have != nullptr)
            continue;
        // the original link: the next entry of the best priority, in turn
        S16 orig = -1;
        // With 3 entries of which 0 and 1 have cmbPri 0, SLS 0 gets entry 0 and SLS 1 entry 1; SLS
        // 2 starts at entry 2, passes over it and gets entry 0 again.
        for (U16 k = 0; k < cnt; k++) {
            U16 i = static_cast<U16>((rte->lastUsedOrigIdx + k) % cnt);
            if (rte->lnkArray[i].cmbPri == 0) {
                orig = static_cast<S16>(rte->lnkArray[i].lnkNmb);
                rte->lastUsedOrigIdx = static_cast<U8>((i + 1) % cnt);
                break;
            }
        }
        if (orig < 0) // no entry of priority 0: the first entry stands in
            orig = rte->lnkArray[0].lnkNmb;
        S16 cur = orig;
        SnLnkCb *ol = orig < SN_MAX_LNKS && snLnkLstPtr != nullptr ? snLnkLstPtr[orig] : nullptr;
        // If the original link cannot carry traffic, the best other link becomes the current one.
        // orig is still stored in the key, so the intended distribution is not lost.
        if (!snLnkUsable(rte, ol)) {
            SnLnkSetCb *s = nullptr;
            SnLnkCb *b = nullptr;
            if (snFndBstLnk(rte, &s, &b, 0, 255, 0, 1) != ROK)
                return RFAILED;
            cur = snLnkNmb(b);
        }
        U16 limit = snCp.spCfg.nmbRteInst;
        // A limit of 0 means no limit. Reaching the limit is handled like a failed allocation,
        // with the same alarm.
        void *blk = (limit != 0 && snRteInstCp.dpc.curCnt >= limit)
                        ? nullptr
                        : snAlloc(sizeof(SnRteInstCb));
        if (blk == nullptr) {
            snGenStaMngmt(STGEN, 0, dpc, opc, SN_ALRM_NORTEINST);
            return RFAILED;
        }
        SnRteInstCb *inst = static_cast<SnRteInstCb *>(blk);
        memset(inst, 0, sizeof *inst);
        inst->snRteInstCbId = SN_ID_ICB;
        inst->key.dpc = dpc;
        inst->key.opc = snKeyOpc(opc);
        inst->key.lnkSel = static_cast<U8>(sls);
        inst->key.dir = rte->key.dir;
        inst->key.lnkNmb = cur;
        inst->key.origLnkNmb = orig;
        inst->suId = suId;
        if (snAddRteInst(&snRteInstCp, inst) != ROK)
            return RFAILED;
    }
    return ROK;
}

// Moves the lowest bit to the top, so that the next choice depends on another bit: 0x01 becomes
// 0x80 with 8 bits, and 0x03 becomes 0x11 with 5 bits in ANSI. Other lengths pass unchanged.
U8 snRotateSls(U8 lnkType, U8 slsLen, U8 sls)
{
    if (slsLen == 8)
        return static_cast<U8>(sls >> 1 | (sls & 1) << 7);
    if (SN_ISANSI(lnkType) && slsLen == 5)
        return static_cast<U8>((sls >> 1 & 15) | (sls & 1) << 4);
    return sls;
}

// Undoes snRotateSls in place: 0x80 becomes 0x01 with 8 bits, and 0x11 becomes 0x03 with 5 bits in
// ANSI. Otherwise *sls keeps its value and *masked gets the low four bits, so 0x1A gives 0x0A.
void snReverseRotateSls(U8 lnkType, U8 slsLen, U8 *sls, U8 *masked)
{
    if (slsLen == 8) {
        *sls = static_cast<U8>(*sls << 1 | *sls >> 7);
        *masked = *sls;
    } else if (SN_ISANSI(lnkType) && slsLen == 5) {
        *sls = static_cast<U8>((*sls << 1 & 0x1E) | (*sls >> 4 & 1));
        *masked = *sls;
    } else {
        *masked = *sls & 15;
    }
}
