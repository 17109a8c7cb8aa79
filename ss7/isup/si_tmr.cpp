/* The layer's three timer wheels (circuits, calls, circuit groups) and the circuit timers'
 * start and stop. */
#include "si.h"

#include <string.h>

// Arms, stops and drives the timers of circuits, calls and circuit groups, one wheel for each
// kind. A start looks the event up in a table to find its configured value, then places it in the
// wheel through the timer array of the control block; a stop clears slots of that same array. The
// periodic functions advance a wheel and pass what expires to that kind's event handler.
// siInitWheels must come before any start, because it wipes the wheels without looking at running
// timers.
CmTqCp siCirTqCp, siConTqCp, siCirGrpTqCp;
CmTqType siCirTq[SI_TQ_LEN], siConTq[SI_TQ_LEN], siCirGrpTq[SI_TQ_LEN];

namespace {

/* circuit timer events and the entry of cfg.cirTmr that gives the value */
struct CirTmr {
    S16 evnt;
    U8 idx; /* t4 t12 t13 t14 t15 t37 tPause tVal */
};
// Events 41 and 42 share entry 6, tPause, so one configured value serves both; event 35 takes
// entry 7, tVal. An event must also have a row in the expiry table, or its expiry is only logged.
const CirTmr kCirTmrs[] = {{4, 0}, {12, 1}, {13, 2}, {14, 3}, {15, 4},
                           {32, 5}, {35, 7}, {41, 6}, {42, 6}};

constexpr U32 kTrcTimers = 0x2000;

} // namespace

void siInitWheels(void)
{
    siCirTqCp = CmTqCp{0, SI_TQ_LEN};
    siConTqCp = CmTqCp{0, SI_TQ_LEN};
    siCirGrpTqCp = CmTqCp{0, SI_TQ_LEN};
    memset(siCirTq, 0, sizeof siCirTq);
    memset(siConTq, 0, sizeof siConTq);
    memset(siCirGrpTq, 0, sizeof siCirGrpTq);
}

S16 siPrcCirTq(void)
{
    cmPrcTmr(&siCirTqCp, siCirTq, siCirTmrEv);
    return ROK;
}

S16 siPrcConTq(void)
{
    cmPrcTmr(&siConTqCp, siConTq, siConTmrEv);
    return ROK;
}

S16 siPrcCirGrpTq(void)
{
    cmPrcTmr(&siCirGrpTqCp, siCirGrpTq, siCirGrTmrEv);
    return ROK;
}

// Returns ROK on every path: a null circuit, an unknown event or a full timer array shows only in
// the log.
S16 siStartCirTmr(S16 evnt, SiCirCb *cir)
{
    if (cir == nullptr) {
        SLogError(4, 503, evnt, "siStartCirTmr() Failed, control block is NULLP");
        return ROK;
    }
    const CirTmr *t = nullptr;
    for (const CirTmr &c : kCirTmrs)
        if (c.evnt == evnt)
            t = &c;
    if (t == nullptr) {
        SLogError(4, 504, evnt, "siStartCirTmr() Failed, invalid timer event");
        return ROK;
    }
    const SiTmrCfg &v = cir->cfg.cirTmr[t->idx];
    bool trace = (siCp.genCfg.traceFlags & kTrcTimers) != 0;
    // A timer that is disabled or has value 0 counts as not configured and is not started; the
    // trace then shows 0 in place of the value.
    if (!v.enb || v.val == 0) {
        if (trace)
            SLogError(4, 0, evnt, "siStartCirTmr() ");
        return ROK;
    }
    if (trace)
        SLogError(4, v.val, evnt, "siStartCirTmr() ");
    // The circuit's address travels with the timer and siCirTmrEv casts it back, so the circuit
    // must stay in place while the timer runs.
    CmTmrArg a{&siCirTqCp, siCirTq, cir->timers, reinterpret_cast<PTR>(cir), evnt, v.val, 0,
               SI_MAX_TMRS};
    if (cmPlcCbTq(&a) != ROK)
        SLogError(1, 507, evnt, "siStartCirTmr() Failed, no free timer slot");
    return ROK;
}

namespace {
/* call timer events and the entry of the user SAP's sapCfg.tmr that gives the value */
const CirTmr kConTmrs[] = {
    {17, 0}, {18, 0},   /* T1 */
    {33, 1}, {34, 1},   /* T2 */
    {81, 2}, {82, 2},   /* T5 */
    {97, 3}, {98, 3},   /* T6 */
    {113, 4}, {114, 4}, /* T7 */
    {67, 5},            /* T8 */
    {115, 6},           /* T9 */
    {257, 7}, {258, 7}, /* T16 */
    {273, 8}, {274, 8}, /* T17 */
    {29, 9},            /* T31 */
    {21, 10}, {22, 10}, /* T33 */
    {40, 11},           /* TCCR */
    {27, 12},           /* T27 */
    {32, 13},           /* T34 */
    {119, 14},          /* TEx */
    {37, 15},           /* TCRM */
    {38, 16},           /* TCRA */
};
} // namespace

S16 siStartConTmr(S16 evnt, SiCon *con, SiCb *cb)
{
    if (con == nullptr) {
        SLogError(4, 501, evnt, "siStartConTmr() Failed, control block is NULLP");
        return ROK;
    }
    const CirTmr *t = nullptr;
    for (const CirTmr &c : kConTmrs)
        if (c.evnt == evnt)
            t = &c;
    if (t == nullptr) {
        SLogError(4, 502, evnt, "siStartConTmr() Failed, invalid timer event");
        return ROK;
    }
    // Without a SAP from the caller, the variant comes from the outgoing leg's circuit, then the
    // incoming one's, then 0.
    if (cb == nullptr)
        cb = siGetCbPtr(con->outC.cir != nullptr ? con->outC.cir->swtch
                                                 : con->incC.cir != nullptr ? con->incC.cir->swtch : 0);
    // When no SAP is found the zeroed entry reads as disabled, so nothing starts.
    const SiTmrCfg v = cb != nullptr ? cb->sapCfg.tmr[t->idx] : SiTmrCfg{0, 0, 0};
    bool trace = (siCp.genCfg.traceFlags & kTrcTimers) != 0;
    if (!v.enb || v.val == 0) {
        if (trace)
            SLogError(4, 0, evnt, "siStartConTmr() ");
        return ROK;
    }
    if (trace)
        SLogError(4, v.val, evnt, "siStartConTmr() ");
    CmTmrArg a{&siConTqCp, siConTq, con->timers, reinterpret_cast<PTR>(con), evnt, v.val, 0,
               SI_MAX_TMRS};
    if (cmPlcCbTq(&a) != ROK)
        SLogError(1, 508, evnt, "siStartConTmr() Failed, no free timer slot");
    return ROK;
}

// Goes through the array by slot index and ignores the events, so it clears timers of every kind
// the block holds.
void siStopTmrs(CmTqCp *cp, CmTqType *tq, CmTimer *timers)
{
    for (U8 i = 0; i < SI_MAX_TMRS; i++) {
        CmTmrArg a{cp, tq, timers, 0, 0, 0, i, SI_MAX_TMRS};
        cmRmvCbTq(&a);
    }
}

void siStopCirTmrs(SiCirCb *cir) { siStopTmrs(&siCirTqCp, siCirTq, cir->timers); }

// Does not stop at the first match, so an event that occupies several slots is removed from all of
// them.
void siStopConTmr(SiCon *con, S16 evnt)
{
    for (U8 i = 0; i < SI_MAX_TMRS; i++)
        if (con->timers[i].tmrEvnt == evnt) {
            CmTmrArg a{&siConTqCp, siConTq, con->timers, 0, 0, 0, i, SI_MAX_TMRS};
            cmRmvCbTq(&a);
        }
}

bool siConTmrRuns(const SiCon *con, S16 evnt)
{
    for (const CmTimer &t : con->timers)
        if (t.tmrEvnt == evnt)
            return true;
    return false;
}

// Takes the event first and the circuit second, the reverse of siStopConTmr.
void siStopCirTmr(S16 evnt, SiCirCb *cir)
{
    for (U8 i = 0; i < SI_MAX_TMRS; i++)
        if (cir->timers[i].tmrEvnt == evnt) {
            CmTmrArg a{&siCirTqCp, siCirTq, cir->timers, 0, 0, 0, i, SI_MAX_TMRS};
            cmRmvCbTq(&a);
        }
}
