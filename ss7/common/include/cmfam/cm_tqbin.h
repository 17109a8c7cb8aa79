/*
 * Timer wheels of single-ended slots, over the family's timer entries (cm_hl_base.h): the wheel
 * of the SCCP layer and of MTP3. A slot holds only its first entry, a start appends at the
 * slot's end, and a start that finds no free entry places nothing and answers nothing.
 *
 * A wheel's owner may have its faults reported: a table of the error numbers raised through
 * SError (0: that fault is not reported); with none (null) the wheel is silent.
 *
 * This is not the family's double-ended wheel (cm_fam.h, ISUP's): the slots, the start's answer
 * and the walk differ, so the types and functions of this one live in `cmfam::tqbin`.
 */
#ifndef CMFAM_CM_TQBIN_H
#define CMFAM_CM_TQBIN_H

#include "cmfam/cm_hl_base.h"

inline namespace cmfam {
namespace tqbin {

struct CmTqType {
    CmTimer *first;
};

/* What a timer start or stop needs. */
struct CmTmrArg {
    CmTqCp *tqCp;
    CmTqType *tq;
    CmTimer *timers; /* the owner's timer entries */
    PTR cb;          /* the owner's key, handed back on expiry */
    S16 evnt;
    U16 wait;        /* ticks */
    U8 tNum;         /* entry to remove */
    U8 max;          /* entries of `timers` */
};

/* The error numbers a wheel's owner has its faults reported with. */
struct CmTqFaults {
    Seq tickNoSlots;  /* a tick of a wheel without slots */
    Seq startNoSlots; /* a start on a wheel without slots */
    Seq startFull;    /* a start that found every entry busy */
    Seq startAgain;   /* a start of an event already running: it runs in another entry too */
    Seq stopNoSlots;  /* a stop on a wheel without slots */
};

/* Starts a timer in the first free entry at the end of its slot; none free: nothing placed. */
void cmPlcCbTq(CmTmrArg *arg, const CmTqFaults *faults);
/* Stops entry tNum: it leaves its slot and is free afterwards, also when its slot did not hold
 * it; a free entry is left as it is. */
void cmRmvCbTq(CmTmrArg *arg, const CmTqFaults *faults);
/* One tick: each entry of the current slot that expires now is freed, then func runs for it;
 * the tick advances first. The walk ends after as many expiries as the slot held entries when
 * it began, so a handler that starts a timer for this same tick cannot keep it going. */
void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFn func, const CmTqFaults *faults);

} // namespace tqbin
} // namespace cmfam

#endif /* CMFAM_CM_TQBIN_H */
