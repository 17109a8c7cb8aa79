/* The user's status requests for circuit and group supervision: the circuit path (types 11 and
 * 20-24) and the group path (28-35), reached after the request's common checks. */
#include "si_sup.h"

#include <stdio.h>

namespace {

/* call timers of a circuit reset: T16 and T17 of both legs */
const S16 kResetTmrs[] = {257, 258, 273, 274};

void errInd(SiCb *u, U32 circuit, U8 cause)
{
    SiUiSitErrInd(&u->pst, u->suId, 0, 0, circuit, FALSE, cause);
}

void stopResetTimers(SiCon *con)
{
    // The whole array is scanned, since a timer can sit in any entry and several of the four may
    // be running together.
    for (U8 i = 0; i < SI_MAX_TMRS; i++)
        for (S16 e : kResetTmrs)
            if (con->timers[i].tmrEvnt == e) {
                CmTmrArg a{&siConTqCp, siConTq, con->timers, 0, 0, 0, i, SI_MAX_TMRS};
                cmRmvCbTq(&a);
            }
}

/* locally blocked and acknowledged, with nothing repeating */
void blockedQuietly(SiCirCb *cir)
{
    cir->lBlkState = 1;
    cir->cirBlkState |= SI_LOC_MAINT;
    siStopCirTmrs(cir);
}

} // namespace

// evntType must be 11 or 20 to 24, because it indexes siCirProc after the checks. Each refusal
// reports its own cause to the user: 63 for BICC, 44 for an unknown circuit, 27 for an unreachable
// destination.
S16 siStaReqCirPath(SiCb *u, U32 circuit, U8 evntType)
{
    if (siIsBicc(u->sapCfg.swtch) && (evntType == 11 || evntType == 20 || evntType == 22)) {
        SLogError(4, 452, static_cast<Reason>(circuit), "Block/Unblock Failed, Not supported in BICC");
        errInd(u, circuit, 63);
        return RFAILED;
    }
    SiCirCb *cir = siFindCirById(circuit);
    if (cir == nullptr) {
        errInd(u, circuit, 44);
        return RFAILED;
    }
    char line[80];
    if (evntType == 11) {
        sprintf(line, "Ceasing RSC and other timers [%u]\n", static_cast<unsigned>(circuit));
        SPrint(line);
        if (cir->siCon != nullptr)
            stopResetTimers(cir->siCon);
    }
    if (cir->flwCntrl || cir->rmtUsrUnav) {
        if (evntType == 11) {
            sprintf(line, "Network not reachable, still stopping timers [%u]\n",
                    static_cast<unsigned>(circuit));
            SPrint(line);
            blockedQuietly(cir);
        }
        errInd(u, circuit, 27);
        return RFAILED;
    }
    // Set before the procedure runs, which uses it to find the SAPs for its message and events.
    cir->swtch = u->sapCfg.swtch;
    if (evntType == 11) {
        // This order matters: the block request may start T12 and T13 and wait for a BLA, and
        // blockedQuietly then stops the timers and marks the circuit blocked. Swapped, the BLO
        // would be repeated.
        siCirProc[0](cir, nullptr); /* one BLO, not repeated */
        blockedQuietly(cir);
        return ROK;
    }
    siCirProc[evntType - 20](cir, nullptr);
    return ROK;
}

S16 siStaReqGrpPath(SiCb *u, U32 circuit, U8 evntType, SiAllPdus *pdu)
{
    SiCirCb *cir = siFindCirById(circuit);
    if (cir == nullptr || pdu == nullptr) {
        errInd(u, circuit, 44);
        return RFAILED;
    }
    cir->swtch = u->sapCfg.swtch;
    S16 r;
    // Types 34 and 35 have their own functions; 28 to 33 become indices 0 to 5 of the table.
    if (evntType == 34)
        r = siCirGrSet(cir, pdu);
    else if (evntType == 35)
        r = siCirGrGet(cir, pdu);
    else
        r = siCirGrProc[evntType - 28](cir, pdu);
    // A nonzero result is itself the cause sent to the user.
    if (r != 0) {
        errInd(u, circuit, static_cast<U8>(r));
        return RFAILED;
    }
    return ROK;
}
