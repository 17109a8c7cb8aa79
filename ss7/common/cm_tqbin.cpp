/* The single-ended timer wheel of SCCP and MTP3 (see cm_tqbin.h). */
#include "cmfam/cm_tqbin.h"

#include "ss7/ssi.h"

inline namespace cmfam {
namespace tqbin {

namespace {

void report(const CmTqFaults *faults, Seq CmTqFaults::*which)
{
    if (faults != nullptr && faults->*which != 0)
        SError(faults->*which, 0);
}

void freeEntry(CmTimer *t)
{
    t->tmrEvnt = CMFAM_TMR_FREE;
    t->tqExpire = 0;
    t->cb = 0;
    t->next = nullptr;
}

/* Unlinks t from its slot; false when the slot does not hold it. */
bool unlink(CmTqType *slot, CmTimer *t)
{
    for (CmTimer **pp = &slot->first; *pp != nullptr; pp = &(*pp)->next)
        if (*pp == t) {
            *pp = t->next;
            t->next = nullptr;
            return true;
        }
    return false;
}

} // namespace

void cmPlcCbTq(CmTmrArg *arg, const CmTqFaults *faults)
{
    if (arg->tqCp == nullptr || arg->tq == nullptr || arg->timers == nullptr)
        return;
    if (arg->tqCp->tmrLen == 0) {
        report(faults, &CmTqFaults::startNoSlots);
        return;
    }
    for (U8 i = 0; i < arg->max; i++) {
        CmTimer *t = &arg->timers[i];
        if (t->tmrEvnt != CMFAM_TMR_FREE) {
            if (t->tmrEvnt == arg->evnt)
                report(faults, &CmTqFaults::startAgain);
            continue;
        }
        t->tmrEvnt = arg->evnt;
        t->tqExpire = static_cast<U16>(arg->tqCp->nxtEnt + arg->wait);
        t->cb = arg->cb;
        t->next = nullptr;
        CmTimer **pp = &arg->tq[t->tqExpire % arg->tqCp->tmrLen].first;
        while (*pp != nullptr)
            pp = &(*pp)->next;
        *pp = t;
        return;
    }
    report(faults, &CmTqFaults::startFull);
}

void cmRmvCbTq(CmTmrArg *arg, const CmTqFaults *faults)
{
    if (arg->timers == nullptr || arg->tNum >= arg->max)
        return;
    bool slots = arg->tq != nullptr && arg->tqCp != nullptr && arg->tqCp->tmrLen != 0;
    if (!slots)
        report(faults, &CmTqFaults::stopNoSlots);
    CmTimer *t = &arg->timers[arg->tNum];
    if (t->tmrEvnt == CMFAM_TMR_FREE)
        return;
    if (slots)
        unlink(&arg->tq[t->tqExpire % arg->tqCp->tmrLen], t);
    freeEntry(t);
}

void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFn func, const CmTqFaults *faults)
{
    if (tqCp->tmrLen == 0) {
        report(faults, &CmTqFaults::tickNoSlots);
        return;
    }
    U16 now = tqCp->nxtEnt;
    CmTqType *slot = &tq[now % tqCp->tmrLen];
    tqCp->nxtEnt = static_cast<U16>(now + 1);
    /* A handler may start or stop timers, of this slot too (and free the owner of the entry
     * the walk stands on): each expiry is looked for from the slot's start afresh. */
    U32 budget = 0;
    for (CmTimer *t = slot->first; t != nullptr; t = t->next)
        budget++;
    while (budget-- > 0) {
        CmTimer *t = slot->first;
        while (t != nullptr && t->tqExpire != now)
            t = t->next;
        if (t == nullptr)
            return;
        unlink(slot, t);
        PTR cb = t->cb;
        S16 evnt = t->tmrEvnt;
        freeEntry(t);
        if (func != nullptr)
            func(cb, evnt);
    }
}

} // namespace tqbin
} // namespace cmfam
