// MTP3's four timer queues: starting and stopping a block's timers, and the ticks that the
// general configuration registers with the runtime.

#include "mtp3/sn.h"

#include <string.h>

// Wraps the common timer library in four queues shared by the rest of MTP3. A start files a
// block's timer in a queue, the runtime's ticks advance that queue, and an expiry goes to the
// handler in snTmrEvnt for it. A timer has to be stopped on the queue it was started on.
SnTq snTq[SN_NUM_TQ];


namespace {

void unhandled(PTR, S16 evnt)
{
    SLogError(ERRCLS_DEBUG, 12950, evnt, "MTP3: timer expired with no procedure");
}

// A queue number out of range falls back to the link queue instead of indexing past the array.
SnTq &queueOf(U8 q) { return snTq[q < SN_NUM_TQ ? q : static_cast<U8>(SN_TQ_LNK)]; }

S16 tick(U8 q)
{
    // While wsTimeFlg is set the queues do not advance, so running timers are held rather than
    // lost.
    if (!snCp.wsTimeFlg)
        cmPrcTmr(&snTq[q].cp, snTq[q].bins, snTmrEvnt[q] != nullptr ? snTmrEvnt[q] : unhandled);
    return ROK;
}

} // namespace

CmTqFunc snTmrEvnt[SN_NUM_TQ] = {unhandled, unhandled, unhandled, unhandled};

void snTqReset()
{
    memset(snTq, 0, sizeof snTq);
    for (SnTq &q : snTq)
        q.cp.tmrLen = SN_TQ_BINS;
}

void snStartTmr(U8 queue, CmTimer *timers, U8 max, PTR cb, S16 evnt, const TmrCfg *tmr)
{
    // the backup follows the primary's timers through checkpoints; only its resynchronisation
    // timer runs
    if (snCp.haState == SN_HA_BACKUP && !(queue == SN_TQ_SP && evnt == 45))
        return;
    U16 wait = 0;
    if (tmr != nullptr) {
        if (tmr->enb != 1 || tmr->val == 0)
            return;
        wait = tmr->val;
    }
    // A timer already running keeps its first expiry time; to begin it again, stop it first.
    for (U8 i = 0; i < max; i++)
        if (timers[i].tmrEvnt == evnt)
            return;
    SnTq &q = queueOf(queue);
    CmTmrArg a{&q.cp, q.bins, timers, cb, evnt, wait, 0, max};
    cmPlcCbTq(&a);
}

void snStartLnkTmr(SnLnkCb *lnk, S16 evnt, const TmrCfg *tmr)
{
    if (lnk->portType == 1 && snCp.isolated && (evnt == 33 || evnt == 40 || evnt == 41))
        return;
    snStartTmr(SN_TQ_LNK, lnk->timer, SN_LNK_TIMERS, reinterpret_cast<PTR>(lnk), evnt, tmr);
}

// An evnt of -1 stops whatever the block has running; free slots are skipped.
void snStopTmr(U8 queue, CmTimer *timers, U8 max, S16 evnt)
{
    SnTq &q = queueOf(queue);
    for (U8 i = 0; i < max; i++) {
        if (timers[i].tmrEvnt == CMFAM_TMR_FREE || (evnt != -1 && timers[i].tmrEvnt != evnt))
            continue;
        CmTmrArg a{&q.cp, q.bins, timers, 0, 0, 0, i, max};
        cmRmvCbTq(&a);
    }
}

S16 snTqTickLnk() { return tick(SN_TQ_LNK); }
S16 snTqTickInst() { return tick(SN_TQ_INST); }
S16 snTqTickSp() { return tick(SN_TQ_SP); }
S16 snTqTickRte() { return tick(SN_TQ_RTE); }
