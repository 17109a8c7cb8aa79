// The layer's own data-path table and its 100 ms tick: the timers of every link counted down in
// table order, their expiries dispatched. The cells are transmission and reception control,
// MTP2's monitors and the SDT senders; tests observe the state machines' calls through a table
// of their own (sdSetDpOps).

#include "mtp2/sd.h"
#include "mtp2/sd_li.h"
#include "sd_dpint.h"
#include "sd_util.h"

#include <string.h>

namespace {

// Counts down the timers of the links in sdSapLstPtr and turns expiries into calls on the state
// machines, the monitors and the SDT senders. startTmr and stopTmr only write a tick count into
// the link's timers array; sdPrcTq decrements it and calls expired when it reaches 0, so 0 also
// means stopped. The actions that tests observe go through the table sdDp returns, which is own
// unless sdSetDpOps installed another.
const SdDpOps *installed;

// The value comes back even for a disabled timer, so the caller must look at enb too. A timer
// without configuration gives 0 and false.
U16 cfgVal(const SdSap *s, U8 e, bool *enb)
{
    const SdSAPCfg &c = s->cfg;
    const SdTmrCfg *t = nullptr;
    switch (e) {
    case SD_TMR_T1: t = &c.t1; break;
    case SD_TMR_T2: t = &c.t2; break;
    case SD_TMR_T3: t = &c.t3; break;
    case SD_TMR_T5: t = &c.t5; break;
    case SD_TMR_T6: t = &c.t6; break;
    case SD_TMR_T7: t = &c.t7; break;
    case SD_TMR_T10: t = &c.t10; break;
    case SD_TMR_T11: t = &c.t11; break;
    case SD_TMR_T12: t = &c.t12; break;
    case SD_TMR_T13: t = &c.t13; break;
    default: break;
    }
    *enb = t != nullptr && t->enb == 1;
    return t != nullptr ? t->val : 0;
}

void startTmr(SdSap *s, U8 e, U16 val)
{
    if (e == 0 || e == 8 || e > SD_TMR_T13) {
        SLogError(ERRCLS_DEBUG, 13188, e, "Invalid timer event");
        return;
    }
    // A val of 0 asks for the configured value, and only then does the configured enable count:
    // with T13 disabled, 0 starts nothing, while 30 would run it for 30 ticks, 3 s. T4 has no
    // fallback and needs its val; SUERM takes 20 ticks, 2 s, whatever was passed.
    bool enb = true;
    if (e == SD_TMR_T4)
        enb = val != 0;
    else if (e == SD_TMR_SUERM)
        val = 20;
    else if (val == 0)
        val = cfgVal(s, e, &enb);
    // A start refused here leaves a count already running as it was.
    if (!enb || val == 0)
        return;
    s->timers[e] = static_cast<S16>(val);
}

void stopTmr(SdSap *s, U8 e)
{
    if (e < SD_NMB_TMRS)
        s->timers[e] = 0;
}

void macStaReq(SdSap *s, U8 status) { sdLiMacStaReq(s, status); }
void lmSta(SdSap *s, U16 evnt) { sdMStaInd(s->sapId, evnt); }
void flushTxc(SdSap *s)
{
    sdTxcFlushBuf(s);
}

const SdDpOps own = {
    .sendLssu = sdTxcSendLssu,
    .sendFisu = sdTxcSendFisu,
    .runTxc = sdTxcRun,
    .startTxc = sdTxcStart,
    .startRc = sdRcStart,
    .stopRc = sdRcStop,
    .flushBuffers = sdTxcFlushAll,
    .flushTxc = flushTxc,
    .resumeMsu = sdTxcResume,
    .acceptMsu = sdRcAccept,
    .startSuerm = sdSuermStart,
    .stopSuerm = sdSuermStop,
    .startAerm = sdAermStart,
    .stopAerm = sdAermStop,
    .startTmr = startTmr,
    .stopTmr = stopTmr,
    .macStaReq = macStaReq,
    .discInd = sdUiDiscInd,
    .conCfm = sdUiConCfm,
    .staInd = sdUiStaInd,
    .staCfm = sdUiStaCfm,
    .lmSta = lmSta,
    .rxSu = sdRcSu,
    .txDone = sdTxcDone,
};

void t1Expired(SdSap *s)
{
    bool ready = s->llSt == SD_LS_ALGNRDY;
    if (!ready && s->llSt != SD_LS_ALGNNRDY)
        return;
    sdPrint(ready ? "LinkFailure : Timer 1 expired (Aligned, Ready) (Lnk %d)\n"
                  : "LinkFailure : Timer 1 expired (Aligned, Not Ready) (Lnk %d)\n",
            s->sapId);
    const SdDpOps *d = sdDp();
    d->lmSta(s, SD_EV_LNKFAIL);
    d->stopRc(s);
    d->stopSuerm(s);
    d->sendLssu(s, SD_SIOS, ready ? "Timer1 in AlignedReady" : "Timer1 in AlignedNR");
    if (!ready) {
        sdPoc(s, SD_POC_STOP);
        s->locPrcOutFlg = 0;
    }
    // The states are set before discInd, which may enter MTP3 directly; discRsn keeps the reason
    // for T13 to repeat.
    s->emrgcyFlg = 0;
    s->llSt = SD_LS_OOS;
    s->hlSt = SD_HL_BND;
    d->startTmr(s, SD_TMR_T13, 0);
    s->discRsn = 2;
    d->discInd(s, 2);
}

void expired(SdSap *s, U8 e)
{
    const SdDpOps *d = sdDp();
    switch (e) {
    case SD_TMR_T1:
        t1Expired(s);
        break;
    case SD_TMR_T2:
        sdIac(s, SD_IAC_T2);
        break;
    case SD_TMR_T3:
        sdIac(s, SD_IAC_T3);
        break;
    case SD_TMR_T4:
        sdIac(s, SD_IAC_T4);
        break;
    case SD_TMR_T10: {
        sdPrint("MTP2 Timer 10 Expired (Lnk %d)\n", s->sapId);
        sdLsc(s, SD_LSC_LOCPRCOUT);
        SFlushQueue(&s->sapQueue);
        s->t10Exp = 1;
        break;
    }
    case SD_TMR_SUERM:
        d->macStaReq(s, SD_L1_SUERM_CHECK);
        d->startTmr(s, SD_TMR_SUERM, 0);
        break;
    case SD_TMR_T13:
        sdPrint("MTP2 Timer 13 Expired (Lnk %d)\n", s->sapId);
        // T13 rearms itself, so the DiscInd is repeated until the timer is stopped.
        d->startTmr(s, SD_TMR_T13, 0);
        d->discInd(s, s->discRsn);
        break;
    default:
        sdMonExpired(s, e);
        break;
    }
}

} // namespace

extern "C" {

void sdSetDpOps(const SdDpOps *ops) { installed = ops; }
const SdDpOps *sdDp(void) { return installed != nullptr ? installed : &own; }

S16 sdPrcTq(void)
{
    SDisInt();
    for (S16 i = 0; i < sdNmbSaps; i++) {
        for (U8 e = 1; e <= SD_TMR_T13; e++) {
            SdSap *s = sdSapLstPtr[i]; // (an expiry may free nothing, but look again)
            if (s == nullptr)
                break;
            // The count is already 0 when expired runs, so a handler can restart its own timer for
            // a full period. A timer later in the order loses a tick at once: T13 started with 10
            // by T1's expiry stands at 9 when this tick ends.
            if (s->timers[e] > 0 && --s->timers[e] == 0)
                expired(s, e);
        }
        if (SdSap *s = sdSapLstPtr[i]) {
            sdTxcKick(s); // a failure's SIOS
            sdTxcPoll(s);
        }
    }
    sdL1OffTick();
    SEnbInt();
    return ROK;
}

} // extern "C"
