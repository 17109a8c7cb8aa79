// Link state control, initial alignment control and processor outage control of each link as
// tables: a row per entry point, a column per state, one action per cell (an empty cell does
// nothing). The variant switches (Japanese 7 and 8, ITU 2) and task option 0x02 are read inside
// the cells. IAC states that wait for level 1 to reset its LSSU filter take effect in
// sdIacFilterCfm.

#include "mtp2/sd.h"
#include "sd_util.h"

#include <string.h>

namespace {

using Cell = void (*)(SdSap *s);

// With this bit set, lscLpo3 and lscLpo6 record the outage in locPrcOutFlg, and lscRxSios5 leaves
// both that flag and pocSt as they are, so a local outage outlives a link that drops on SIOS.
constexpr U32 kOptKeepLpo = 0x02;

const SdDpOps *dp() { return sdDp(); }
bool itu(const SdSap *s) { return s->cfg.swtch == 2; }
bool keepLpo() { return (sdTaskOpts & kOptKeepLpo) != 0; }

Ticks now()
{
    Ticks t = 0;
    SGetSysTime(&t);
    return t;
}

void startT(SdSap *s, U8 e) { dp()->startTmr(s, e, 0); }
void stopT(SdSap *s, U8 e) { dp()->stopTmr(s, e); }
void startT4(SdSap *s) { dp()->startTmr(s, SD_TMR_T4, s->t4Val); }
void sios(SdSap *s, const char *why) { dp()->sendLssu(s, SD_SIOS, why); }
void l1(SdSap *s, U8 status) { dp()->macStaReq(s, status); }
void l1AermStop(SdSap *s) { l1(s, SD_L1_AERM_STOP); }
// The threshold follows emrgcyFlg at the moment of the call, so the flag has to be settled first.
// iacRxSie9 bypasses this helper because a received SIE demands the emergency threshold even when
// the flag is 0.
void l1AermStart(SdSap *s) { l1(s, s->emrgcyFlg ? SD_L1_AERM_E : SD_L1_AERM_N); }

// MTP2's own AERM: running with sdTi, or idle with sdTi back at the normal threshold.
void aermStart(SdSap *s)
{
    // The threshold sdTi is not set here: a caller that wants sdTie must write it before this call
    // and after any aermStop, which puts sdTin back.
    s->aermSt = SD_AERM_MON;
    s->sdCa = 0;
    dp()->startAerm(s);
}
void aermStop(SdSap *s)
{
    dp()->stopAerm(s);
    s->aermSt = SD_ST_IDLE;
    s->sdTi = s->cfg.sdTin;
}

// Level 1 resets its LSSU filter; IAC enters `hold` when it confirms.
void filterReset(SdSap *s, U8 hold)
{
    // The target is stored before the request so that sdIacFilterCfm finds it whenever the
    // confirmation comes. Until then iacSt keeps its present value, and events are still
    // dispatched by that column.
    s->iacHold = hold;
    l1(s, SD_L1_FILTER_RST);
}

void discInd(SdSap *s, Reason r)
{
    startT(s, SD_TMR_T13);
    s->discRsn = r;
    dp()->discInd(s, r);
}

void linkDown(SdSap *s, bool clearLpo)
{
    // Only states and flags change here; timers, monitors and POC are for the caller to stop. With
    // clearLpo false, an outage mark stays for the next lscAlgnCmplt to act on.
    s->llSt = SD_LS_OOS;
    s->hlSt = SD_HL_BND;
    s->emrgcyFlg = 0;
    if (clearLpo)
        s->locPrcOutFlg = 0;
}

void enterService(SdSap *s)
{
    dp()->resumeMsu(s);
    s->locPrcOutFlg = 0;
    dp()->acceptMsu(s, 1);
    s->hlSt = SD_HL_CON;
    s->llSt = SD_LS_INSERV;
    // These two go together: the statistics request reports the time since inSrvStart when
    // inSrvTimed is 1, and 0 otherwise.
    s->inSrvStart = now();
    s->inSrvTimed = 1;
}

void pocTo(SdSap *s, U8 entry) { sdPoc(s, entry); }
// A local recovery on the way down: POC returns to idle without putting the link in service.
void pocRecoverQuiet(SdSap *s)
{
    // Sets pocSt directly, since SD_POC_LOCREC from LPO would run pocRecovered, and its NOPRCOUT
    // could put the link in service while it is being taken down. From BOTH (13) this gives RPO
    // (12), and the pocIdle that follows gives idle (7).
    if (s->pocSt == SD_POC_LPO)
        s->pocSt = SD_ST_IDLE;
    else if (s->pocSt == SD_POC_BOTH)
        s->pocSt = SD_POC_RPO;
}
void pocIdle(SdSap *s) { sdPoc(s, SD_POC_STOP); }

// The Japanese variants stop a link on local processor outage and restart it on recovery.
void japanStop(SdSap *s)
{
    sdPrint("Link %d disabled due to LPO in Japan variant", s->sapId);
    // STOP is dispatched on the present llSt, so callers run this before they write a new state.
    // Afterwards the link is in OOS, which they must not overwrite.
    sdLsc(s, SD_LSC_STOP);
}
void japanStart(SdSap *s)
{
    sdPrint("Link %d enabled due to LPR in Japan variant", s->sapId);
    // START has a cell for OOS but none for PROCOUT, so without this line the recovery in lscLpr5
    // would start nothing.
    s->llSt = SD_LS_OOS;
    sdLsc(s, SD_LSC_START);
}

void connectedToMtp3(SdSap *s, bool setHl)
{
    if (s->hlSt == SD_HL_CON)
        return;
    if (setHl)
        s->hlSt = SD_HL_CON;
    dp()->conCfm(s);
    dp()->lmSta(s, SD_EV_INSERV);
}

/* ---- LSC cells ---- */

void lscStartOos(SdSap *s)
{
    dp()->flushBuffers(s);
    dp()->startRc(s);
    dp()->startTxc(s);
    // The emergency mark is passed on before iacSt is forced to idle, the one state with a START
    // cell. In idle the EMRGCY cell just sets the flag, which answerAligned later turns into SIE.
    if (s->emrgcyFlg)
        sdIac(s, SD_IAC_EMRGCY);
    s->iacSt = s->iacHold = SD_ST_IDLE;
    s->llHold = SD_LS_INITALGN;
    // INITALGN has to be set before IAC starts, because IAC's two outcomes, ALGNCMPLT and
    // ALGNNPOS, have cells in that state alone.
    s->llSt = SD_LS_INITALGN;
    sdIac(s, SD_IAC_START);
}

void lscStartPowerOff(SdSap *s)
{
    // This start only brings the link to OOS with SIOS sent; aligning takes another START, which
    // then finds lscStartOos.
    dp()->flushBuffers(s);
    dp()->startTxc(s);
    sios(s, "Start in PowerOff");
    if (s->aermSt == SD_ST_IDLE)
        s->sdTi = s->cfg.sdTin;
    s->llSt = SD_LS_OOS;
    s->emrgcyFlg = 0;
    s->locPrcOutFlg = 0;
}

void lscStop2(SdSap *s)
{
    // IAC goes first: its stop cell, picked by iacSt, ends the timer and monitor of the present
    // alignment phase.
    sdIac(s, SD_IAC_STOP);
    dp()->stopRc(s);
    sios(s, "Stop in Initial");
    linkDown(s, true);
}
void lscStop3(SdSap *s)
{
    // T1, started in lscAlgnCmplt, can be running in ALGNRDY and ALGNNRDY. The cells that leave
    // these states for PROCOUT or INSERV stop it, which is why the stop and fail cells of those
    // later states do not.
    stopT(s, SD_TMR_T1);
    dp()->stopRc(s);
    dp()->stopSuerm(s);
    sios(s, "Stop in Ready");
    linkDown(s, false);
}
void lscStop4(SdSap *s)
{
    stopT(s, SD_TMR_T1);
    dp()->stopRc(s);
    dp()->stopSuerm(s);
    sios(s, "Stop in AlignedNR");
    pocIdle(s);
    linkDown(s, true);
}
void lscStop5(SdSap *s)
{
    dp()->stopSuerm(s);
    pocRecoverQuiet(s);
    dp()->stopRc(s);
    pocIdle(s);
    sios(s, "Stop in ProcOut");
    linkDown(s, true);
}
void lscStop6(SdSap *s)
{
    dp()->stopSuerm(s);
    dp()->stopRc(s);
    sios(s, "Stop in InService");
    linkDown(s, false);
}

void failed(SdSap *s)
{
    // Used by the LINKFAIL cells alone; drops caused by a received SIN or SIOS, or by a failed
    // alignment, report the same event without adding to slFailAll.
    dp()->lmSta(s, SD_EV_LNKFAIL);
    s->sts.slFailAll++;
}
void lscFail2(SdSap *s)
{
    failed(s);
    sdIac(s, SD_IAC_STOP);
    dp()->stopRc(s);
    sios(s, "Fail in InitialAlign");
    linkDown(s, true);
    discInd(s, s->discRsn);
}
void lscFail3(SdSap *s)
{
    failed(s);
    stopT(s, SD_TMR_T1);
    dp()->stopRc(s);
    dp()->stopSuerm(s);
    sios(s, "Fail in AlignedReady");
    linkDown(s, false);
    discInd(s, s->discRsn);
}
void lscFail4(SdSap *s)
{
    failed(s);
    sdPrint("LinkFailure #3 (Lnk %d)\n", s->sapId);
    stopT(s, SD_TMR_T1);
    dp()->stopRc(s);
    dp()->stopSuerm(s);
    sios(s, "Fail in AlignedNR");
    pocIdle(s);
    linkDown(s, true);
    discInd(s, s->discRsn);
}
void lscFail5(SdSap *s)
{
    failed(s);
    dp()->stopSuerm(s);
    pocRecoverQuiet(s);
    dp()->stopRc(s);
    pocIdle(s);
    sios(s, "Fail in ProcOut");
    linkDown(s, true);
    discInd(s, s->discRsn);
}
void lscFail6(SdSap *s)
{
    failed(s);
    sdPrint("LinkFailure : was in service (Lnk %d)\n", s->sapId);
    dp()->stopSuerm(s);
    dp()->stopRc(s);
    sios(s, "Fail in InService");
    linkDown(s, false);
    discInd(s, s->discRsn);
}
void lscFail16(SdSap *s) { discInd(s, s->discRsn); }

void lscAlgnCmplt(SdSap *s)
{
    l1AermStop(s);
    dp()->startSuerm(s);
    startT(s, SD_TMR_T1);
    if (!s->locPrcOutFlg) {
        dp()->sendFisu(s);
        dp()->acceptMsu(s, 1);
        s->llSt = SD_LS_ALGNRDY;
    } else {
        // So far only locPrcOutFlg recorded the outage (see lscLpoMark). POC has to learn of it
        // now, or a later LOCREC would find POC idle and do nothing.
        pocTo(s, SD_POC_LOCAL);
        if (sdJapan(s)) {
            japanStop(s);
            // By now the stop has run lscStop2 and llSt is OOS. Returning here skips the
            // SD_L1_RXCLR request and keeps the ALGNNRDY below from being written over OOS.
            s->llHold = s->llSt;
            return;
        }
        dp()->sendLssu(s, SD_SIPO, "AlignCmplt with LPO");
        dp()->runTxc(s);
        s->llSt = SD_LS_ALGNNRDY;
    }
    s->llHold = s->llSt;
    l1(s, SD_L1_RXCLR);
}

void lscAlgnNPos(SdSap *s)
{
    // IAC is the caller here and clears up its own timers and states around this call, so no
    // SD_IAC_STOP is sent back to it.
    sdPrint("LinkFailure (Lnk %d): Alignment Not Possible\n", s->sapId);
    dp()->lmSta(s, SD_EV_LNKFAIL);
    dp()->stopRc(s);
    sios(s, "AlignNP in InitialAlign");
    s->llHold = SD_LS_OOS;
    linkDown(s, true);
    discInd(s, 2);
}

void lscRxSin5(SdSap *s)
{
    sdPrint("LinkFailure : SIN received (processor out) (Lnk %d)\n", s->sapId);
    dp()->stopSuerm(s);
    pocRecoverQuiet(s);
    dp()->stopRc(s);
    pocIdle(s);
    sios(s, "RxSin in ProcOut");
    dp()->lmSta(s, SD_EV_LNKFAIL);
    linkDown(s, true);
    discInd(s, 7);
}
void lscRxSin6(SdSap *s)
{
    dp()->stopSuerm(s);
    dp()->stopRc(s);
    sios(s, "RxSin in InService");
    dp()->lmSta(s, SD_EV_LNKFAIL);
    linkDown(s, false);
    discInd(s, 7);
}

void rxSiosDown(SdSap *s, const char *why, bool clearLpo)
{
    dp()->lmSta(s, SD_EV_LNKFAIL);
    dp()->stopRc(s);
    dp()->stopSuerm(s);
    sios(s, why);
    linkDown(s, clearLpo);
    discInd(s, 7);
}
void lscRxSios2(SdSap *s)
{
    // SIOS during initial alignment does not drop the link from this cell: the drop comes from
    // IAC, whose own RXSIOS cells raise ALGNNPOS in states 9 and 10.
    l1AermStop(s);
    if (s->llHold == SD_LS_ALGNRDY)
        s->llHold = SD_LS_OOS;
}
void lscRxSios3(SdSap *s)
{
    stopT(s, SD_TMR_T1);
    sdPrint("LinkFailure : SIOS Received (Aligned & Ready) (Lnk %d)\n", s->sapId);
    rxSiosDown(s, "RxSIOS in AlignedReady", false);
}
void lscRxSios4(SdSap *s)
{
    stopT(s, SD_TMR_T1);
    sdPrint("LinkFailure : SIOS Received (Aligned & Not Ready) (Lnk %d)\n", s->sapId);
    pocIdle(s);
    rxSiosDown(s, "RxSIOS in AlignedNR", true);
}
void lscRxSios5(SdSap *s)
{
    sdPrint("LinkFailure : SIOS Received (Processor Out) (Lnk %d)\n", s->sapId);
    // With option 0x02 and a local outage marked by lscLpo6, pocSt stays 11 and locPrcOutFlg stays
    // 1. When the link next completes alignment, lscAlgnCmplt sees the flag and takes the outage
    // branch in place of sending FISUs.
    if (!keepLpo()) {
        pocRecoverQuiet(s);
        pocIdle(s);
    }
    rxSiosDown(s, "RxSIOS in ProcOut", !keepLpo());
}
void lscRxSios6(SdSap *s) { rxSiosDown(s, "RxSIOS in InService", false); }

void remoteOut(SdSap *s)
{
    pocTo(s, SD_POC_REMOTE);
    startT(s, SD_TMR_T12);
    dp()->staInd(s, 0, 0);
}
void lscRxSipo3(SdSap *s)
{
    stopT(s, SD_TMR_T1);
    pocTo(s, SD_POC_REMOTE);
    s->llSt = SD_LS_PROCOUT;
    startT(s, SD_TMR_T12);
    dp()->staInd(s, 0, 0);
    connectedToMtp3(s, true);
}
void lscRxSipo4(SdSap *s)
{
    stopT(s, SD_TMR_T1);
    // With a local outage already on, POC goes from LPO (11) to BOTH (13), and both recoveries are
    // then needed before it reports NOPRCOUT.
    pocTo(s, SD_POC_REMOTE);
    s->llSt = SD_LS_PROCOUT;
    startT(s, SD_TMR_T12);
    dp()->staInd(s, 0, 0);
}
void lscRxSipo5(SdSap *s) { remoteOut(s); }
void lscRxSipo6(SdSap *s)
{
    dp()->sendFisu(s);
    s->fisuOnlyFlg = 1;
    s->llSt = s->llHold = SD_LS_PROCOUT;
    pocTo(s, SD_POC_REMOTE);
    if (itu(s))
        s->procOutFlg = 1;
    startT(s, SD_TMR_T12);
    dp()->staInd(s, 0, 0);
}

void lscRxFisuMsu3(SdSap *s)
{
    connectedToMtp3(s, true);
    dp()->acceptMsu(s, 1);
    stopT(s, SD_TMR_T1);
    dp()->resumeMsu(s);
    s->llSt = SD_LS_INSERV;
    s->inSrvStart = now();
    s->inSrvTimed = 1;
}
void lscRxFisuMsu4(SdSap *s)
{
    connectedToMtp3(s, false);
    stopT(s, SD_TMR_T1);
    s->llSt = SD_LS_PROCOUT;
}
void lscRxFisuMsu5(SdSap *s)
{
    // FISUs can keep coming during a purely local outage; without this test each would restart T12
    // and send MTP3 another status indication.
    if (s->pocSt != SD_POC_RPO && s->pocSt != SD_POC_BOTH)
        return;
    // From RPO this may enter service on the spot, before T12 starts and MTP3 is told; from BOTH
    // (13) it leaves LPO (11) and the link stays in PROCOUT.
    pocTo(s, SD_POC_REMREC);
    startT(s, SD_TMR_T12);
    dp()->staInd(s, 1, 0);
}

void lpoPrint(SdSap *s) { sdPrint("Local Processor Outage (Lnk %d)", s->sapId); }
void lscLpoMark(SdSap *s)
{
    lpoPrint(s);
    s->locPrcOutFlg = 1;
}
// SIPO (or the Japanese disable) and transmission control; false when the link was stopped.
bool lpoSend(SdSap *s)
{
    pocTo(s, SD_POC_LOCAL);
    if (sdJapan(s)) {
        japanStop(s);
        return false;
    }
    dp()->sendLssu(s, SD_SIPO, "Local Processor Outage");
    dp()->runTxc(s);
    return true;
}
void lscLpo3(SdSap *s)
{
    lpoPrint(s);
    if (keepLpo())
        s->locPrcOutFlg = 1;
    // After a Japanese stop llSt is already OOS, and writing ALGNNRDY would undo that. Otherwise
    // T1 is left running into the new state.
    if (lpoSend(s))
        s->llSt = SD_LS_ALGNNRDY;
}
void lscLpo5(SdSap *s)
{
    lpoPrint(s);
    lpoSend(s);
}
void lscLpo6(SdSap *s)
{
    lpoPrint(s);
    if (keepLpo())
        s->locPrcOutFlg = 1;
    if (!lpoSend(s))
        return;
    dp()->acceptMsu(s, 0);
    if (itu(s))
        s->procOutFlg = 1;
    s->llSt = SD_LS_PROCOUT;
}

void lprPrint(SdSap *s) { sdPrint("Local Processor Recovery (Lnk %d)", s->sapId); }
void lscLpr1(SdSap *s)
{
    lprPrint(s);
    s->locPrcOutFlg = 0;
    if (sdJapan(s))
        japanStart(s);
}
void lscLpr2(SdSap *s)
{
    lprPrint(s);
    s->locPrcOutFlg = 0;
}
void lscLpr4(SdSap *s)
{
    lprPrint(s);
    dp()->sendFisu(s);
    s->fisuOnlyFlg = 1;
    // POC's recovery raises NOPRCOUT, whose cell in ALGNNRDY is empty. So the link does not enter
    // service here but returns to ALGNRDY and waits for a FISU or MSU.
    pocTo(s, SD_POC_LOCREC);
    s->llSt = s->llHold = SD_LS_ALGNRDY;
    s->locPrcOutFlg = 0;
}
void lscLpr5(SdSap *s)
{
    lprPrint(s);
    dp()->sendFisu(s);
    pocTo(s, SD_POC_LOCREC);
    // The state is read after POC has run. If the outage was local only, lscNoPrcOut has already
    // put the link in service; PROCOUT here means the remote side is still out, and the link is
    // aligned afresh.
    if (sdJapan(s) && s->llSt == SD_LS_PROCOUT)
        japanStart(s);
}

void lscNoPrcOut(SdSap *s)
{
    // ITU enters service after both the end of the outage and MTP3's flush or continue, in either
    // order. If MTP3 came first, l3IndFlg is 1 and this cell goes on. If the outage ends first,
    // procOutFlg drops to 0, this cell returns, and flushOrContinue enters service later.
    if (itu(s)) {
        s->procOutFlg = 0;
        if (!s->l3IndFlg)
            return;
        s->l3IndFlg = 0;
    }
    enterService(s);
    s->llHold = SD_LS_INSERV;
}

void flushOrContinue(SdSap *s)
{
    if (!itu(s))
        return;
    s->l3IndFlg = 1;
    if (s->procOutFlg)
        return;
    s->l3IndFlg = 0;
    enterService(s);
}
void lscFlushBuf(SdSap *s)
{
    if (!itu(s))
        return;
    dp()->flushTxc(s);
    flushOrContinue(s);
}

void lscEmrgcy1(SdSap *s) { s->emrgcyFlg = 1; }
void lscEmrgcy2(SdSap *s)
{
    s->emrgcyFlg = 1;
    sdIac(s, SD_IAC_EMRGCY);
}
void lscEmrgcyCs1(SdSap *s) { s->emrgcyFlg = 0; }
void lscL1AermStop(SdSap *s) { l1AermStop(s); }

// Columns: llSt 1..6, 7 (not yet bound), 16 (level 1 disconnected).
constexpr int kLscCols = 8;
// State 5 gives column 4 and POWEROFF gives 7; an unknown state gives -1, which sdLsc treats like
// an empty cell.
int lscCol(U8 st)
{
    if (st >= SD_LS_OOS && st <= SD_ST_IDLE)
        return st - 1;
    return st == SD_LS_POWEROFF ? 7 : -1;
}

// clang-format off
const Cell lscTable[SD_LSC_NMB][kLscCols] = {
    //              OOS            INITALGN       ALGNRDY        ALGNNRDY       PROCOUT        INSERV         IDLE           POWEROFF
    /* START */    {lscStartOos,   nullptr,       nullptr,       nullptr,       nullptr,       nullptr,       nullptr,       lscStartPowerOff},
    /* STOP */     {nullptr,       lscStop2,      lscStop3,      lscStop4,      lscStop5,      lscStop6,      nullptr,       nullptr},
    /* LINKFAIL */ {nullptr,       lscFail2,      lscFail3,      lscFail4,      lscFail5,      lscFail6,      nullptr,       lscFail16},
    /* ALGNCMPLT */{nullptr,       lscAlgnCmplt,  nullptr,       nullptr,       nullptr,       nullptr,       nullptr,       nullptr},
    /* ALGNNPOS */ {nullptr,       lscAlgnNPos,   nullptr,       nullptr,       nullptr,       nullptr,       nullptr,       nullptr},
    /* RXSIN */    {nullptr,       nullptr,       nullptr,       nullptr,       lscRxSin5,     lscRxSin6,     nullptr,       nullptr},
    /* RXSIOS */   {lscL1AermStop, lscRxSios2,    lscRxSios3,    lscRxSios4,    lscRxSios5,    lscRxSios6,    lscL1AermStop, lscL1AermStop},
    /* RXSIPO */   {nullptr,       nullptr,       lscRxSipo3,    lscRxSipo4,    lscRxSipo5,    lscRxSipo6,    nullptr,       nullptr},
    /* RXFISUMSU */{nullptr,       nullptr,       lscRxFisuMsu3, lscRxFisuMsu4, lscRxFisuMsu5, nullptr,       nullptr,       nullptr},
    /* LOCPRCOUT */{lscLpoMark,    lscLpoMark,    lscLpo3,       nullptr,       lscLpo5,       lscLpo6,       nullptr,       nullptr},
    /* LOCPRCREC */{lscLpr1,       lscLpr2,       nullptr,       lscLpr4,       lscLpr5,       nullptr,       nullptr,       nullptr},
    /* NOPRCOUT */ {nullptr,       nullptr,       nullptr,       nullptr,       lscNoPrcOut,   nullptr,       nullptr,       nullptr},
    /* FLUSHBUF */ {nullptr,       nullptr,       nullptr,       nullptr,       lscFlushBuf,   nullptr,       nullptr,       nullptr},
    /* CONTINUE */ {nullptr,       nullptr,       nullptr,       nullptr,       flushOrContinue, nullptr,     nullptr,       nullptr},
    /* EMRGCY */   {lscEmrgcy1,    lscEmrgcy2,    nullptr,       nullptr,       nullptr,       nullptr,       nullptr,       nullptr},
    /* EMRGCYCS */ {lscEmrgcyCs1,  nullptr,       nullptr,       nullptr,       nullptr,       nullptr,       nullptr,       nullptr},
};
// clang-format on

/* ---- IAC cells ---- */

void iacIdle(SdSap *s)
{
    // Emergency lasts for one alignment. iacSt goes to idle at once and the hold is idle too, so
    // the coming confirmation cannot bring an earlier state back.
    s->emrgcyFlg = 0;
    s->iacSt = SD_ST_IDLE;
    filterReset(s, SD_ST_IDLE);
}

void iacStart(SdSap *s)
{
    dp()->sendLssu(s, SD_SIO, "Start Alignment");
    dp()->runTxc(s);
    // iacSt stays idle until the filter confirmation moves it to NALGN. T2 already runs in that
    // gap, which is why its table row has an idle cell as well.
    startT(s, SD_TMR_T2);
    filterReset(s, SD_IAC_NALGN);
}

void iacEmrgcyMark(SdSap *s) { s->emrgcyFlg = 1; }
void iacEmrgcy9(SdSap *s)
{
    s->emrgcyFlg = 1;
    dp()->sendLssu(s, SD_SIE, "Emergency");
    dp()->runTxc(s);
    s->t4Val = s->cfg.provEmrgcy;
    filterReset(s, SD_IAC_ALGN);
}
void emergencyProving(SdSap *s)
{
    stopT(s, SD_TMR_T4);
    s->t4Val = s->cfg.provEmrgcy;
    aermStop(s);
    // Must follow aermStop, which has just restored sdTin, and precede aermStart, or emergency
    // proving would run with the normal threshold.
    s->sdTi = s->cfg.sdTie;
    aermStart(s);
    s->provFlg = 0;
    startT4(s);
}
void iacEmrgcy10(SdSap *s)
{
    s->emrgcyFlg = 1;
    dp()->sendLssu(s, SD_SIE, "Emergency");
    dp()->runTxc(s);
    emergencyProving(s);
    filterReset(s, SD_IAC_PROV);
}

// The answer to SIO or SIN while not aligned: SIN, or SIE with emergency or in the stricter
// Japanese variant.
void answerAligned(SdSap *s)
{
    // The signal and the proving length are chosen together. Without emergency, variant 7 answers
    // SIN with provNormal, while variant 8 answers SIE with provEmrgcy.
    if (!s->emrgcyFlg && s->cfg.swtch != 8) {
        s->t4Val = s->cfg.provNormal;
        dp()->sendLssu(s, SD_SIN, "Aligned");
    } else {
        s->t4Val = s->cfg.provEmrgcy;
        dp()->sendLssu(s, SD_SIE, "Aligned");
    }
}
void iacRxSio8(SdSap *s)
{
    stopT(s, SD_TMR_T2);
    answerAligned(s);
    startT(s, SD_TMR_T3);
    filterReset(s, SD_IAC_ALGN);
}
void iacRxSio10(SdSap *s)
{
    stopT(s, SD_TMR_T4);
    aermStop(s);
    startT(s, SD_TMR_T3);
    filterReset(s, SD_IAC_ALGN);
}

void proving(SdSap *s)
{
    s->sdCp = 0;
    s->provFlg = 0;
    l1AermStop(s);
    l1AermStart(s);
    // iacHold is set along with iacSt because a filter confirmation may still be due from the step
    // to ALGN; with the old hold it would pull the state from 10 back to 9.
    s->iacSt = s->iacHold = SD_IAC_PROV;
}
void iacRxSin9(SdSap *s)
{
    stopT(s, SD_TMR_T3);
    if (s->emrgcyFlg && s->aermSt == SD_ST_IDLE)
        s->sdTi = s->cfg.sdTie;
    aermStart(s);
    stopT(s, SD_TMR_T4);
    startT4(s);
    proving(s);
}
void iacRxSie9(SdSap *s)
{
    // A SIE from the far end brings emergency proving even when this end did not ask for it, so
    // the period and both thresholds are set without looking at emrgcyFlg.
    s->t4Val = s->cfg.provEmrgcy;
    stopT(s, SD_TMR_T3);
    s->sdTi = s->cfg.sdTie;
    aermStart(s);
    startT4(s);
    s->sdCp = 0;
    s->provFlg = 0;
    l1AermStop(s);
    l1(s, SD_L1_AERM_E);
    s->iacSt = s->iacHold = SD_IAC_PROV;
}
// A SIN while not aligned is taken as an SIO: answered, T3 runs, and proving starts on the next
// SIN, which level 1 reports again once its LSSU filter has been reset.
void iacRxSin8(SdSap *s) { iacRxSio8(s); }
void iacRxSie8(SdSap *s)
{
    stopT(s, SD_TMR_T2);
    if (!s->emrgcyFlg && s->cfg.swtch != 8)
        dp()->sendLssu(s, SD_SIN, "Aligned");
    else
        dp()->sendLssu(s, SD_SIE, "Aligned");
    iacRxSie9(s);
}
void iacRxSie10(SdSap *s)
{
    // Without this test each repeated SIE would restart T4, and proving might never finish.
    if (s->t4Val == s->cfg.provEmrgcy)
        return;
    emergencyProving(s); // (the level-1 AERM keeps its threshold)
}

void iacRxSios9(SdSap *s)
{
    sdLsc(s, SD_LSC_ALGNNPOS);
    stopT(s, SD_TMR_T3);
    s->iacHold = SD_ST_IDLE;
    iacIdle(s);
}
void iacRxSios10(SdSap *s)
{
    stopT(s, SD_TMR_T4);
    sdLsc(s, SD_LSC_ALGNNPOS);
    aermStop(s);
    s->iacHold = SD_ST_IDLE;
    iacIdle(s);
}

void iacT2(SdSap *s)
{
    sdLsc(s, SD_LSC_ALGNNPOS);
    iacIdle(s);
    s->sts.slFailAlign++;
}
void iacT3(SdSap *s)
{
    sdLsc(s, SD_LSC_ALGNNPOS);
    iacIdle(s);
}
void iacT4(SdSap *s)
{
    // An abort spoiled this period and iacSuOk10 has not restarted it since, so the expiry does
    // not complete alignment; another full T4 period runs.
    if (s->provFlg) {
        stopT(s, SD_TMR_T4);
        if (s->aermSt == SD_ST_IDLE)
            aermStart(s);
        s->provFlg = 0;
        startT4(s);
        return;
    }
    sdPrint("Timer 4 Expired (LINK %d ALIGNED at layer 2)\n", s->sapId);
    // iacSt is still PROV during this call: should the Japanese outage path stop the link inside
    // it, SD_IAC_STOP finds iacStop10. Only afterwards does IAC go idle.
    sdLsc(s, SD_LSC_ALGNCMPLT);
    aermStop(s);
    s->iacSt = s->iacHold = SD_ST_IDLE;
    s->emrgcyFlg = 0;
}

void iacAbort10(SdSap *s)
{
    s->sdCp++;
    // With cfg.sdCp at 5, aborts 1 to 4 only set provFlg and proving goes on; the fifth reports
    // alignment not possible.
    if (s->sdCp < s->cfg.sdCp) {
        s->provFlg = 1;
        return;
    }
    stopT(s, SD_TMR_T4);
    aermStop(s);
    l1AermStop(s);
    sdLsc(s, SD_LSC_ALGNNPOS);
    s->emrgcyFlg = 0;
    s->iacSt = s->iacHold = SD_ST_IDLE;
    s->provFlg = 0;
}

void iacSuOk10(SdSap *s)
{
    // The first good report after an abort restarts T4 right away, without waiting for the spoiled
    // period to run out.
    if (!s->provFlg)
        return;
    stopT(s, SD_TMR_T4);
    l1AermStart(s);
    if (s->aermSt == SD_ST_IDLE)
        aermStart(s);
    s->provFlg = 0;
    startT4(s);
}

void iacStopTail(SdSap *s)
{
    s->iacHold = SD_ST_IDLE;
    iacIdle(s);
}
void iacStop8(SdSap *s)
{
    l1AermStop(s);
    stopT(s, SD_TMR_T2);
    iacStopTail(s);
}
void iacStop9(SdSap *s)
{
    l1AermStop(s);
    stopT(s, SD_TMR_T3);
    iacStopTail(s);
}
void iacStop10(SdSap *s)
{
    l1AermStop(s);
    stopT(s, SD_TMR_T4);
    aermStop(s);
    iacStopTail(s);
}

// Columns: iacSt 7 (idle), 8, 9, 10.
constexpr int kIacCols = 4;
int iacCol(U8 st) { return st == SD_ST_IDLE ? 0 : (st >= 8 && st <= 10) ? st - 7 : -1; }

// clang-format off
const Cell iacTable[SD_IAC_NMB][kIacCols] = {
    //              IDLE           NALGN          ALGN           PROV
    /* START */    {iacStart,      nullptr,       nullptr,       nullptr},
    /* EMRGCY */   {iacEmrgcyMark, iacEmrgcyMark, iacEmrgcy9,    iacEmrgcy10},
    /* RXSIO */    {nullptr,       iacRxSio8,     nullptr,       iacRxSio10},
    /* RXSIN */    {nullptr,       iacRxSin8,     iacRxSin9,     nullptr},
    /* RXSIE */    {nullptr,       iacRxSie8,     iacRxSie9,     iacRxSie10},
    /* RXSIOS */   {nullptr,       nullptr,       iacRxSios9,    iacRxSios10},
    /* T2 */       {iacT2,         iacT2,         nullptr,       nullptr},
    /* T3 */       {nullptr,       nullptr,       iacT3,         nullptr},
    /* T4 */       {nullptr,       nullptr,       nullptr,       iacT4},
    /* ABRTPROV */ {nullptr,       nullptr,       nullptr,       iacAbort10},
    /* SUOK */     {nullptr,       nullptr,       nullptr,       iacSuOk10},
    /* STOP */     {nullptr,       iacStop8,      iacStop9,      iacStop10},
};
// clang-format on

/* ---- POC cells ---- */

void pocNoOutage(SdSap *s) { sdLsc(s, SD_LSC_NOPRCOUT); }
void pocTo11(SdSap *s) { s->pocSt = SD_POC_LPO; }
void pocTo12(SdSap *s) { s->pocSt = SD_POC_RPO; }
void pocTo13(SdSap *s) { s->pocSt = SD_POC_BOTH; }
void pocToIdle(SdSap *s) { s->pocSt = SD_ST_IDLE; }
void pocRecovered(SdSap *s)
{
    s->pocSt = SD_ST_IDLE;
    pocNoOutage(s);
}
void pocLocRec13(SdSap *s)
{
    // The far end is still out, so no NOPRCOUT is raised yet; a later REMREC from RPO does that.
    s->pocSt = SD_POC_RPO;
    s->fisuOnlyFlg = 1;
}

// Columns: pocSt 7 (idle), 11, 12, 13.
constexpr int kPocCols = 4;
int pocCol(U8 st) { return st == SD_ST_IDLE ? 0 : (st >= 11 && st <= 13) ? st - 10 : -1; }

// clang-format off
const Cell pocTable[SD_POC_NMB][kPocCols] = {
    //              IDLE           LPO            RPO            BOTH
    /* LOCAL */    {pocTo11,       nullptr,       pocTo13,       nullptr},
    /* REMOTE */   {pocTo12,       pocTo13,       nullptr,       nullptr},
    /* STOP */     {nullptr,       pocToIdle,     pocToIdle,     pocToIdle},
    /* REMREC */   {nullptr,       nullptr,       pocRecovered,  pocTo11},
    /* LOCREC */   {nullptr,       pocRecovered,  nullptr,       pocLocRec13},
};
// clang-format on

} // namespace

extern "C" {

Bool sdJapan(const SdSap *s) { return s->cfg.swtch == 7 || s->cfg.swtch == 8; }

// A cell may call back into sdLsc, sdIac or sdPoc before it returns, so llSt can have changed when
// a nested call comes back. Unknown entries, states outside the table and empty cells are ignored
// silently.
void sdLsc(SdSap *s, U8 entry)
{
    int c = lscCol(s->llSt);
    if (entry >= SD_LSC_NMB || c < 0 || lscTable[entry][c] == nullptr)
        return;
    lscTable[entry][c](s);
}

void sdIac(SdSap *s, U8 entry)
{
    if (entry == SD_IAC_START)
        sdPrint("Starting Alignment (Lnk %d)\n", s->sapId);
    else if (entry == SD_IAC_T2)
        sdPrint("ALIGN TIMER 2 EXPIRED iacSt=%d (Lnk %d)\n", s->iacSt, s->sapId);
    else if (entry == SD_IAC_T3) {
        QLen n = 0;
        SFndLenQueue(&s->lTxQueue, &n);
        sdPrint("ALIGN TIMER 3 EXPIRED, TxQueue len=%d (Lnk %d, state=%d)\n", n, s->sapId,
                s->iacSt);
    } else if (entry == SD_IAC_ABRTPROV)
        sdPrint("Alignment Aborting (Lnk %d, state=%d)\n", s->sapId, s->iacSt);
    // The column is taken before the cell runs, but the filter reset after it reads iacSt again:
    // an abort that ended the alignment holds idle, one that did not holds the proving state.
    int c = iacCol(s->iacSt);
    if (entry < SD_IAC_NMB && c >= 0 && iacTable[entry][c] != nullptr)
        iacTable[entry][c](s);
    // an abort resets level 1's filter in every state
    if (entry == SD_IAC_ABRTPROV)
        filterReset(s, s->iacSt);
}

void sdPoc(SdSap *s, U8 entry)
{
    int c = pocCol(s->pocSt);
    if (entry >= SD_POC_NMB || c < 0 || pocTable[entry][c] == nullptr)
        return;
    pocTable[entry][c](s);
}

void sdIacFilterCfm(SdSap *s) { s->iacSt = s->iacHold; }

void sdLscRetBsnt(SdSap *s)
{
    // In the other states, such as INITALGN or ALGNRDY, the request is dropped without a
    // confirmation.
    U8 st = s->llSt;
    if (st == SD_LS_OOS || st == SD_LS_PROCOUT || st == SD_LS_INSERV || st == SD_LS_POWEROFF)
        dp()->staCfm(s, 1, s->bsnt);
}

} // extern "C"
