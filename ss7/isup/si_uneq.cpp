/* An unequipped circuit identification code received for a configured circuit: the far end does
 * not have it. The circuit's timers stop, a call on it is given up (a seizure not yet answered is
 * reattempted elsewhere) and the circuit is marked unequipped until a reset brings it back. */
#include "si_con.h"
#include "si_sup.h"

namespace {

constexpr U8 kCauseNoCir = 44, kStUneq = 36;
constexpr U16 kAlUneq = 49;

bool ituNeedsOption(S16 sw)
{
    return sw == SI_SW_ITUWHITE || sw == SI_SW_ITUQ767 || sw == SI_SW_JNTT || sw == SI_SW_ITU97 ||
           sw == SI_SW_ETSIV2 || sw == SI_SW_ETSIV3 || sw == SI_SW_ITUBICC;
}

void reattempt(SiCon *con)
{
    siGenReatInd(con->outC.cirId, con, kCauseNoCir);
    con->outC.relResp = 0;
    siClearOutCon(con);
}

/* the call on the circuit, in the variants that follow the ITU-T and later ANSI rules */
void callOnCircuit(SiCirCb *cir)
{
    SiCon *con = cir->siCon;
    if (con == nullptr)
        return;
    U8 st = con->outC.conState;
    if (con->outC.cir == cir && (st <= 2 || st == 9 || st == 11)) {
        reattempt(con);
        return;
    }
    con->resDir = 1;
    siActDat(cir->cfg.cirId, con, SI_CE_RESET);
}

/* ANSI88: only a call moves; FALSE when nothing was done */
bool ansi88Call(SiCirCb *cir)
{
    SiCon *con = cir->siCon;
    if (con == nullptr)
        return false;
    if (con->outC.cir == cir) {
        if (con->outC.conState <= 2) {
            reattempt(con);
            return true;
        }
        return false;
    }
    if (con->incC.cir == cir && con->incC.conState >= 6) {
        siConStopLegTmrs(con, 1);
        con->incC.relResp = 0;
        siClearIncCon(con);
        return true;
    }
    return false;
}

} // namespace

void siPrcUneqMsg(SiCirCb *cir, S16 swtch)
{
    siStopCirTmrs(cir);
    cir->swtch = swtch;
    if (swtch > SI_SW_ANSIBICC || swtch == SI_SW_TEST || swtch == SI_SW_ITUBLUE ||
        swtch == SI_SW_JTTC)
        return;
    if (ituNeedsOption(swtch) && !siCp.genCfg.ituUCICs) {
        SPrint("UCIC's not enabled for this ITU configuration\n");
        return;
    }
    if (swtch == SI_SW_ANSI88) {
        if (!ansi88Call(cir))
            return;
    } else {
        callOnCircuit(cir);
    }
    siGenCirEvnt(cir, kStUneq);
    cir->unequipped = TRUE;
    siGenAlarm(cir->cfg.cirId, kAlUneq);
}
