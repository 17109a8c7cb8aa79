// The timer wheel: 512 slots of one 100 ms tick each, a 16-bit tick counter, and the expiries
// delivered to their machines as events. Expiry and slot come from the same 16-bit tick, so
// the counter's wrap keeps timers right; a timer longer than a turn stays in its slot for
// later turns.

#include "tup.h"

namespace tup {

TupTimerQcp tupTimerQcp = {0, kWheelSlots};
TupTimer *tupTimerQ[kWheelSlots];

namespace {

TupTimer **slotOf(U16 tick) { return &tupTimerQ[tick % kWheelSlots]; }

} // namespace

void tupStartTimer(TupTimer *t, U32 ms)
{
    if (t->id == kTmrRunning)
        tupStopTimer(t);
    t->tqExpire = static_cast<U16>(ms / 100 + tupTimerQcp.nxtEnt);
    t->next = nullptr;
    t->id = kTmrRunning;
    TupTimer **pp = slotOf(t->tqExpire);
    while (*pp != nullptr)
        pp = &(*pp)->next;
    *pp = t;
}

void tupStopTimer(TupTimer *t)
{
    if (t->id != kTmrRunning)
        return;
    for (TupTimer **pp = slotOf(t->tqExpire); *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == t) {
            *pp = t->next;
            break;
        }
    }
    t->next = nullptr;
    t->id = kTmrStopped;
    t->tqExpire = 0;
}

// One tick. After each expiry the walk starts again at the slot's head: the expiry's actions
// may have started or stopped any timer of the slot, the one the walk stood on included.
// Whatever they started is due at a later tick, the counter having advanced already.
S16 tupTimerNotify(void)
{
    U16 cur = tupTimerQcp.nxtEnt;
    tupTimerQcp.nxtEnt = static_cast<U16>(cur + 1);
    TupTimer **pp = slotOf(cur);
    while (*pp != nullptr) {
        TupTimer *t = *pp;
        if (t->tqExpire != cur) { /* a later turn's */
            pp = &t->next;
            continue;
        }
        *pp = t->next;
        t->tqExpire = 0;
        t->next = nullptr;
        t->id = kTmrStopped;
        fsmEventRec(static_cast<U16>(t->event), t, t->cntxt); /* the owner learns which timer */
        pp = slotOf(cur);
    }
    return ROK;
}

} // namespace tup
