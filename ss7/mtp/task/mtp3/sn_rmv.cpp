// Removing a configured link: its timers and route instances go, its traffic is rerouted, the
// link set's count and availability follow, and MTP2 is told to disconnect it.

#include "mtp3/sn_lm.h"

#include "ss7/ss_rt.h"

#include <string.h>

namespace {

// Takes one link out of its link set while the control block itself stays in use to the end: after
// snDelLnk, lnk is still read to find the other links of its set, to start a timer and to send the
// disconnect. A missing link set is the only failure returned, and it is found before anything has
// changed. The hooks are optional, and a disconnect that fails is reported but still ends in ROK.
constexpr S16 kT41 = 41;
constexpr S16 kDiscRemove = 10;

bool standby(const SnLnkCb *l)
{
    return l->state == LNK_INACTIVE && !l->dis && !l->blkd && !l->inhbt && !l->lnkToBeRem;
}

} // namespace

S16 snRmvLnk(SnLnkCb *lnk)
{
    SnLnkSetCb *first = nullptr;
    snFindLnkSet(&snLnkSetCp, &first, 0, 0, lnk->key.lnkSetId, 0, SN_KS_SET);
    if (first == nullptr) {
        SPrint("snRmvLnk failed. Can't find the linkset the link belongs to.");
        return RFAILED;
    }
    // Taken before rerouting and deletion can alter the link; it decides below whether the routes
    // lose a link set.
    const bool wasActive = lnk->state == LNK_ACTIVE && !lnk->blkd && !lnk->inhbt && !lnk->dis;
    snStopTmr(SN_TQ_LNK, lnk->timer, SN_LNK_TIMERS, -1);
    // No index is stepped: each deletion brings the next instance to the front, and stepping would
    // skip some.
    for (;;) {
        SnRteInstCb *inst = nullptr;
        snFindRteInst(&snRteInstCp, &inst, static_cast<Dpc>(lnk->suId), 0, 0, 0, 0, SN_KS_CUR);
        if (inst == nullptr)
            break;
        snDelRteInst(&snRteInstCp, inst);
    }
    if (snHooks.rerouteLnk != nullptr)
        snHooks.rerouteLnk(lnk);
    // Must come before the standby search, which could otherwise pick this very link, as
    // lnkToBeRem is not yet set.
    snDelLnk(&snLnkCp, lnk);

    // the first standby link of the set, by priority and index
    SnLnkCb *next = nullptr;
    // The counter is wider than the U8 priority, which would wrap from 255 to 0 and never end the
    // loop.
    for (U16 p = 0; p <= 0xFF && next == nullptr; p++) {
        for (U16 i = 0;; i++) {
            SnLnkCb *l = nullptr;
            snFindLnk(&snLnkCp, &l, lnk->key.lnkSetId, static_cast<U8>(p), i);
            if (l == nullptr)
                break;
            if (standby(l)) {
                next = l;
                break;
            }
        }
    }
    if (next != nullptr && snHooks.activateLnk != nullptr)
        snHooks.activateLnk(next);

    SetNmbActLnks(first);
    bool anyActive = false;
    for (U16 i = 0;; i++) {
        SnLnkSetCb *s = nullptr;
        snFindLnkSet(&snLnkSetCp, &s, 0, 0, lnk->key.lnkSetId, i, SN_KS_SET);
        if (s == nullptr)
            break;
        if (s->nmbActLnks > 0) {
            anyActive = true;
            continue;
        }
        // Only the change from 0 to 1 is checkpointed and counted, so a set already down is not
        // counted as failing twice.
        if (s->state == 0) {
            s->state = 1;
            snSendCheckpoint(CHKPT_LNKSET, CHKPT_P_STATE, s->key.lnkSetId, 1, 0, 0);
            SGetSysTime(&s->ticksLnkSetUnav);
            s->sts.strtLnkSetFail++;
            if (wasActive) {
                for (U16 j = 0;; j++) {
                    SnRteCb *r = nullptr;
                    snFindRte(&snRteCp, &r, s->key.cmbLnkSetId, 0, 0, j, SN_KS_RTECMB);
                    if (r == nullptr)
                        break;
                    if (r->nmbActvLnkSets > 0)
                        r->nmbActvLnkSets--;
                }
            }
        }
    }
    if (!anyActive && snHooks.checkDestinations != nullptr)
        snHooks.checkDestinations(lnk->key.lnkSetId);

    snStartLnkTmr(lnk, kT41, &lnk->tmr.t41);
    lnk->discType = kDiscRemove;
    lnk->lnkToBeRem = 1;
    S16 st = snHooks.discReq != nullptr ? snHooks.discReq(&lnk->ctrlPst, lnk->spId, kDiscRemove)
                                        : RFAILED;
    if (st != ROK)
        SError(12040, st);
    return ROK;
}
