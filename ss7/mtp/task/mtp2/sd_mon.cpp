// What runs beside the state machines of a link: MTP2's SUERM and AERM, congestion control
// towards the far end (SIB), the transmit-queue levels reported to MTP3, the expiries of T5, T6,
// T7, T11 and T12, and level 1's counting statuses.

#include "mtp2/sdt.h"
#include "sd_dpint.h"
#include "sd_util.h"

namespace {

constexpr U16 kSuermBlock = 256; // signal units per leak of the SUERM count

const SdDpOps *dp() { return sdDp(); }
bool linked(const SdSap *s) { return s->hlSt == SD_HL_BND || s->hlSt == SD_HL_CON; }

void suermFail(SdSap *s)
{
    sdPrint("SUERM threshold reached - Failing link (Lnk %d)\n", s->sapId);
    // The reason is stored before sdLsc runs, so it is already in place while the failure is
    // handled.
    s->discRsn = SDT_DISC_SUERM;
    sdLsc(s, SD_LSC_LINKFAIL);
    s->sts.slFailErr++;
    s->suermSt = SD_ST_IDLE;
}

} // namespace

void sdSuermStart(SdSap *s)
{
    s->sdCs = 0;
    s->sdNsu = 0;
    s->suermSt = SD_ST_INSERV;
    dp()->macStaReq(s, SD_L1_SUERM_START);
    dp()->startTmr(s, SD_TMR_SUERM, 0);
}

void sdSuermStop(SdSap *s)
{
    s->suermSt = SD_ST_IDLE;
    dp()->macStaReq(s, SD_L1_SUERM_STOP);
    dp()->stopTmr(s, SD_TMR_SUERM);
}

void sdAermStart(SdSap *s)
{
    s->sdCa = 0;
    s->aermSt = SD_AERM_MON;
}

void sdAermStop(SdSap *s)
{
    s->aermSt = SD_ST_IDLE;
    // Loads the threshold for the next proving period; sdAermStart clears the count but leaves
    // sdTi as it finds it.
    s->sdTi = s->cfg.sdTin;
}

void sdSuError(SdSap *s)
{
    if (s->suermSt == SD_ST_INSERV) {
        s->sdCs++;
        s->sts.slNSUErr++;
        // A threshold of 0 turns the monitor off, though errors are still counted. The check comes
        // after the increment, so with sdT = 64 the failure falls on the error that brings the
        // count to 64.
        if (s->sdCs >= s->cfg.sdT && s->cfg.sdT != 0) {
            suermFail(s);
            return;
        }
    }
    if (s->aermSt == SD_AERM_MON) {
        s->sdCa++;
        if (s->sdCa >= s->sdTi && s->sdTi != 0) {
            // Set to idle before the call, so that a restart of monitoring from within sdIac would
            // not be overwritten.
            s->aermSt = SD_ST_IDLE;
            sdIac(s, SD_IAC_ABRTPROV);
        }
    }
}

void sdSuGood(SdSap *s, U32 n)
{
    if (s->suermSt != SD_ST_INSERV)
        return;
    U32 total = s->sdNsu + n;
    // Each full block takes one error off the count, never below zero. With 200 units carried over
    // and n = 400, the total of 600 removes two errors and leaves 88 for next time.
    while (total >= kSuermBlock) {
        total -= kSuermBlock;
        if (s->sdCs > 0)
            s->sdCs--;
    }
    s->sdNsu = static_cast<U16>(total);
}

void sdCcBusy(SdSap *s)
{
    if (s->ccSt == SD_CC_BUSY)
        return;
    // The held number and its flag are set before sdTxcRun, so what that sends already sees the
    // acknowledgement withheld.
    s->heldBsn = sdSeq(s, s->fsnx - 1);
    s->ackHeld = 1;
    sdTxcSendLssu(s, SD_SIB, nullptr);
    sdTxcRun(s);
    dp()->startTmr(s, SD_TMR_T5, 0);
    s->ccSt = SD_CC_BUSY;
    SGetSysTime(&s->sdLclBusy);
    s->lclBusyRun = 1;
}

void sdCcNormal(SdSap *s)
{
    // Busy ends only once the upward flow-control level is back to 0; a call in any other state
    // changes nothing.
    if (s->upFlcLevel != 0 || s->ccSt != SD_CC_BUSY)
        return;
    dp()->stopTmr(s, SD_TMR_T5);
    s->ccSt = SD_ST_IDLE;
    s->ackHeld = 0;
    sdTxcRun(s); // the acknowledgement withheld goes out
    if (s->lclBusyRun) {
        Ticks t = 0;
        SGetSysTime(&t);
        s->sts.lclBusy += t - s->sdLclBusy;
        s->lclBusyRun = 0;
    }
    s->sdLclBusy = 0;
}

void sdCheckTxQ(SdSap *s)
{
    U16 l = sdQLen(&s->txQueue);
    U8 c = s->downFlcLevel, n = c;
    const SdSAPCfg &k = s->cfg;
    // The level may jump from 0 straight to 2, but falls one step per call: from 2 even an empty
    // queue gives 1 first. Between an onset and its abatement threshold the level holds, which
    // prevents flapping.
    if (l >= k.txqThresh2 && c < 2)
        n = 2;
    else if (l >= k.txqThresh1 && c == 0)
        n = 1;
    else if (l <= k.txqThresh2Abate && c == 2)
        n = 1;
    else if (l <= k.txqThresh1Abate)
        n = 0;
    // A first threshold of 0 disables the reports altogether.
    if (n == c || k.txqThresh1 == 0)
        return;
    s->downFlcLevel = n;
    dp()->startTmr(s, SD_TMR_T11, 0);
    sdUiFlcInd(s, n);
}

void sdMonExpired(SdSap *s, U8 e)
{
    switch (e) {
    case SD_TMR_T5:
        if (s->ccSt != SD_CC_BUSY)
            return;
        // T5 restarts itself, so SIB is repeated until sdCcNormal ends the busy state.
        sdTxcSendLssu(s, SD_SIB, nullptr);
        sdTxcRun(s);
        s->sts.slFailCong++;
        dp()->startTmr(s, SD_TMR_T5, 0);
        return;
    case SD_TMR_T6:
        if (s->llSt != SD_LS_INSERV)
            return;
        sdPrint("MTP2 Timer 6 Expired! (Lnk %d)\n", s->sapId);
        s->discRsn = SDT_DISC_T6;
        sdLsc(s, SD_LSC_LINKFAIL);
        s->t6Flg = 0;
        dp()->stopTmr(s, SD_TMR_T7);
        return;
    case SD_TMR_T7:
        if (s->llSt != SD_LS_INSERV)
            return;
        sdPrint("MTP2 Timer 7 Expired (Lnk %d)\n", s->sapId);
        s->discRsn = SDT_DISC_T7;
        sdLsc(s, SD_LSC_LINKFAIL);
        dp()->stopTmr(s, SD_TMR_T6);
        s->t6Flg = 0;
        s->sts.slFailAck++;
        return;
    case SD_TMR_T11:
        sdPrint("MTP2 Timer 11 Expired (Lnk %d)\n", s->sapId);
        // T11 also rearms itself, repeating the current level to the upper layer while it is bound
        // or connected.
        dp()->startTmr(s, SD_TMR_T11, 0);
        if (linked(s))
            sdUiFlcInd(s, s->downFlcLevel);
        return;
    case SD_TMR_T12:
        // Once mtp3Acc is 2 the timer is not restarted, which ends the repetition.
        if (s->mtp3Acc == 2)
            return;
        sdPrint("MTP2 Timer 12 Expired (Lnk %d)\n", s->sapId);
        dp()->startTmr(s, SD_TMR_T12, 0);
        if (linked(s))
            sdUiStaInd(s, (s->pocSt == SD_POC_RPO || s->pocSt == SD_POC_BOTH) ? 0 : 1, 0);
        return;
    default:
        return;
    }
}

void sdMacStaInd(SdSap *s, U8 status, U32 cntr)
{
    switch (status) {
    case 1:
    case 2:
    case 3:
    case 5:
        if (status == 2) {
            sdPrint("MTP2: Link %d Abort Received\n", s->sapId);
            s->octCntFlg = 1;
        }
        if (status == 3)
            sdPrint("MTP2: Link %d CRC Error\n", s->sapId);
        // Good units are credited before the error is counted. With sdT = 64, a count of 63 and
        // 256 good units, the count drops to 62 and returns to 63; the other order would fail the
        // link.
        if (cntr > 0)
            sdSuGood(s, cntr);
        // After an abort has set octCntFlg, status 1 counts as an error and status 3 no longer
        // does; before that it is the reverse.
        if ((status == 1 && s->octCntFlg) || (status == 3 && !s->octCntFlg))
            sdSuError(s);
        if (status == 5) {
            s->discRsn = SDT_DISC_L1FAIL;
            sdPrint("Link %d disabled due to loss of CTS", s->sapId);
            sdLsc(s, SD_LSC_LINKFAIL);
        }
        return;
    case 4:
        if (cntr > 0)
            sdSuGood(s, cntr);
        return;
    default:
        return;
    }
}
