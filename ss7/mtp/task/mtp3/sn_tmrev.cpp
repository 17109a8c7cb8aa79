// The expiries of MTP3's timers by queue and number, the timers whose expiry does nothing, the
// route-instance inactivity timer, and the supervision of MTP3's requests toward MTP2 (each
// expiry repeats its request).

#include "mtp3/sn_tmrev.h"

#include "mtp3/sn_codec.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_lt.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_sdt.h"

// Routes each timer expiry to a handler by queue and timer number. snTmrEvInstall hooks the queue
// entry points into snTmrEvnt and fills part of these tables; an expiry then passes through
// dispatch, which indexes the table by number. The handlers for 40 to 43 arm their timer again
// before repeating the request to MTP2, so the request recurs until something stops the timer or,
// for 40, the link leaves its waiting state. The route helpers choose the configured duration and
// pass it to snStartTmr.
SnTmrFn snLnkTmrFns[SN_TMR_NUM];
SnTmrFn snRteTmrFns[SN_TMR_NUM];
SnTmrFn snSpTmrFns[SN_TMR_NUM];

namespace {

constexpr S16 kT8 = 8, kT40 = 40, kT41 = 41, kT42 = 42, kT43 = 43, kT44 = 44;
constexpr S16 kTsrt = 46;
constexpr U16 kTsrtTicks = 100;

void dispatch(SnTmrFn *fns, PTR cb, S16 evnt, const char *what)
{
    // The range is checked before the table is read. A number without a handler is logged and
    // otherwise ignored.
    if (evnt < 0 || evnt >= SN_TMR_NUM || fns[evnt] == nullptr) {
        snPrintf("%s", what);
        return;
    }
    fns[evnt](cb, evnt);
}

// Registered for timers that need no action, so that their expiry is not reported as an invalid
// event.
void nothing(PTR, S16) {}

SnLnkCb *lnkOf(PTR cb) { return reinterpret_cast<SnLnkCb *>(cb); }
void restart(SnLnkCb *l, S16 evnt, const TmrCfg *t) { snStartLnkTmr(l, evnt, t); }

void t40(PTR cb, S16)
{
    SnLnkCb *l = lnkOf(cb);
    // A bind answered in the meantime has moved the link on; stopping here ends the repetition.
    if (l->state != LNK_WAITBND)
        return;
    restart(l, kT40, &l->tmr.t40);
    snPrintf("MTP3 resending bind request (TMR EXP)");
    if (snSdtBndReq(&l->ctrlPst, l->suId, l->spId) != ROK)
        snPrintf("Bind request for link %d failed", snLnkNmb(l));
}

void t41(PTR cb, S16)
{
    SnLnkCb *l = lnkOf(cb);
    // On an isolated node with portType 1, snStartLnkTmr declines this timer, so the request below
    // goes out once more and is not repeated.
    restart(l, kT41, &l->tmr.t41);
    snPrintf("MTP3 resending disconnect request (TMR EXP)");
    (void)snSdtDiscReq(&l->ctrlPst, l->spId, static_cast<Reason>(l->discType));
}

void t42(PTR cb, S16)
{
    SnLnkCb *l = lnkOf(cb);
    restart(l, kT42, &l->tmr.t42);
    // Sends the level held now, not the one that was current when the first request went out.
    snPrintf("MTP3 resending FlcReq (TMR EXP)");
    (void)snSdtFlcReq(&l->ctrlPst, l->spId, 0, l->UpFlcLevel);
}

void t43(PTR cb, S16)
{
    SnLnkCb *l = lnkOf(cb);
    restart(l, kT43, &l->tmr.t43);
    // Takes the blocking state at the time of expiry: 0 when locally blocked, 1 when not.
    snPrintf("MTP3 Resending StaReq (TMR EXP)");
    (void)snSdtStaReq(&l->ctrlPst, l->spId, 0, l->locBlkd ? 0 : 1);
}

void t44(PTR cb, S16)
{
    SnLnkCb *l = lnkOf(cb);
    // An expiry that comes after the link has left LNK_WAITUBND is dropped.
    if (l->state != LNK_WAITUBND)
        return;
    snPrintf("MTP3 resending unbind request (TMR EXP)");
    (void)snSdtUBndReq(&l->ctrlPst, l->spId, 2);
}

void t8(PTR cb, S16) { reinterpret_cast<SnRteCb *>(cb)->T8Flg = 0; }

void instExpiry(PTR cb, S16 evnt)
{
    if (evnt != SN_TMR_RTEINST) {
        snPrintf("snIcbTmrEvnt invalid event ");
        return;
    }
    // The instance is deleted here, so cb must not be used after this call.
    snDelRteInst(&snRteInstCp, reinterpret_cast<SnRteInstCb *>(cb));
}

bool runs(const CmTimer *t, U8 max, S16 evnt)
{
    for (U8 i = 0; i < max; i++)
        if (t[i].tmrEvnt == evnt)
            return true;
    return false;
}

// Timers 15 and 16 have one setting for the whole signalling point, the others one per route. Null
// means the number can't be started through snStartRteTmr.
const TmrCfg *rteCfg(SnRteCb *r, S16 tmr)
{
    switch (tmr) {
    case 8: return &r->tmr.t8;
    case 10: return &r->tmr.t10;
    case 15: return &snCp.spCfg.tmr.t15;
    case 16: return &snCp.spCfg.tmr.t16;
    case SN_TMR_T19: return &r->tmr.t19;
    case SN_TMR_T21: return &r->tmr.t21;
    case SN_TMR_T25A: return &r->tmr.t25;
    case SN_TMR_T28A: return &r->tmr.t28;
    case SN_TMR_T29A: return &r->tmr.t29;
    case SN_TMR_T30A: return &r->tmr.t30;
    default: return nullptr;
    }
}

} // namespace

void snCbTmrEvnt(PTR cb, S16 evnt) { dispatch(snLnkTmrFns, cb, evnt, "snCbTmrEvnt invalid event"); }
void snRteTmrEvnt(PTR cb, S16 evnt)
{
    dispatch(snRteTmrFns, cb, evnt, "snRteTmrEvnt invalid event ");
}
void snSpTmrEvnt(PTR cb, S16 evnt) { dispatch(snSpTmrFns, cb, evnt, "snSpTmrEvnt invalid event "); }

Bool snCbTmrRunning(S16 tmr, const SnLnkCb *l) { return runs(l->timer, SN_LNK_TIMERS, tmr); }
Bool snRteTmrRunning(S16 tmr, const SnRteCb *r) { return runs(r->timer, SN_RTE_TIMERS, tmr); }
Bool snSpTmrRunning(S16 tmr) { return runs(snCp.timer, SN_SP_TMRS, tmr); }

void snStartRteTmr(S16 tmr, SnRteCb *r)
{
    if (tmr == kTsrt) {
        if (!SN_ISJAPAN(r->swtchType)) {
            // The timer won't run for this route, so the flag is cleared here; no expiry will come
            // to do it.
            srtActive = 0;
            snPrintf("TIMER_TSRT started, but non Japan");
            return;
        }
        // A local is enough, since snStartTmr reads the duration before returning and keeps no
        // pointer to it.
        TmrCfg t{1, 0, kTsrtTicks};
        snStartTmr(SN_TQ_RTE, r->timer, SN_RTE_TIMERS, reinterpret_cast<PTR>(r), tmr, &t);
        return;
    }
    const TmrCfg *t = rteCfg(r, tmr);
    if (t == nullptr) {
        snPrintf("snStartRteTmr invalid timer");
        return;
    }
    snStartTmr(SN_TQ_RTE, r->timer, SN_RTE_TIMERS, reinterpret_cast<PTR>(r), tmr, t);
}

// Returns 0 if the timer was running and is now stopped, 1 if there was nothing to stop.
S16 snStopRteTmr(S16 tmr, SnRteCb *r)
{
    if (!runs(r->timer, SN_RTE_TIMERS, tmr))
        return 1;
    snStopTmr(SN_TQ_RTE, r->timer, SN_RTE_TIMERS, tmr);
    return 0;
}

// Call this before expiries are expected: until then the queues log them as having no procedure.
// It writes only its own table entries, so handlers set elsewhere for other numbers stay.
void snTmrEvInstall(void)
{
    snTmrEvnt[SN_TQ_LNK] = snCbTmrEvnt;
    snTmrEvnt[SN_TQ_RTE] = snRteTmrEvnt;
    snTmrEvnt[SN_TQ_SP] = snSpTmrEvnt;
    snTmrEvnt[SN_TQ_INST] = instExpiry;
    const S16 kN1[] = {3, 11, 24};
    for (S16 n : kN1)
        snLnkTmrFns[n] = nothing;
    const S16 kN2[] = {SN_TMR_T19, SN_TMR_T29A, SN_TMR_T30A};
    for (S16 n : kN2)
        snRteTmrFns[n] = nothing;
    const S16 kN3[] = {SN_TMR_T24A, SN_TMR_T27A};
    for (S16 n : kN3)
        snSpTmrFns[n] = nothing;
    snLnkTmrFns[kT40] = t40;
    snLnkTmrFns[kT41] = t41;
    snLnkTmrFns[kT42] = t42;
    snLnkTmrFns[kT43] = t43;
    snLnkTmrFns[kT44] = t44;
    snRteTmrFns[kT8] = t8;
}
