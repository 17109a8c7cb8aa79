/* The outgoing leg beyond the basic call: information, suspend, circuit reservation (ANSI), the
 * user's connection status and status requests, continuity, and the circuit events. What the
 * incoming leg does the same way is in si_conleg.cpp. */
#include "si_acnt.h"
#include "si_conleg.h"

namespace {

// Leaves the calling handler with RFAILED when siConReady refuses the outgoing leg. It reads con
// before that test, so con must already be valid, and the bare if would capture an else written
// after it.
#define READY(name, noM, noT, noCir)                                                           \
    if (!siConReady(con, con->outC.cir, name, noM, noT, noCir))                                \
    return RFAILED

// Gates the IRS and NRM requests. SI_SW_ITUBLUE is not in this set, though the call modification
// cases of siOutCnStReq do accept it.
bool ituNrm(S16 sw)
{
    return siUsrIn(sw, {SI_SW_ITUWHITE, SI_SW_ITU97, SI_SW_ETSIV2, SI_SW_ETSIV3});
}

// An absent indicator and a value of 0 look the same to the callers. In siOutStaReqWaitCot and
// siOutStaReqCrmCot a missing indicator therefore counts as a failed check.
U8 contInd(SiCon *con)
{
    const SiAllPdus *p = siConBody(con);
    return p != nullptr && p->m.continuity.contInd.eh.pres && p->m.continuity.contInd.contInd.pres
               ? p->m.continuity.contInd.contInd.val
               : 0;
}

U8 cotOf(SiCon *con)
{
    const SiAllPdus *p = siConBody(con);
    return p != nullptr && p->m.cirReserve.natConInd.contChkInd.pres
               ? p->m.cirReserve.natConInd.contChkInd.val
               : 0;
}

} // namespace

/* ---- received messages */

S16 siOutInf(SiCon *con, SiConLeg &leg)
{
    READY("siOutInf", 303, 304, 0);
    siConLearnRef(con, con->outC, SI_MT_INF);
    // Event 22 is T33 of the outgoing leg. Left running after the INF has come, it would raise
    // alarm 27 and release the call.
    siStopConTmr(con, 22);
    siConCnSt(con, con->outC, 6);
    return ROK;
}

S16 siOutInr(SiCon *con, SiConLeg &leg)
{
    READY("siOutInr", 307, 308, 0);
    siConLearnRef(con, con->outC, SI_MT_INR);
    siConCnSt(con, con->outC, 7);
    // Timer 114 is T7. With restartT7 set, the wait starts afresh on each INR; otherwise the
    // running T7 keeps its old deadline and its expiry releases the call.
    if (siCp.genCfg.restartT7) {
        siStopConTmr(con, 114);
        siStartConTmr(114, con, con->tCallCb);
    }
    return ROK;
}

S16 siOutSusAnswered(SiCon *con, SiConLeg &leg)
{
    READY("siOutSusAnswered", 355, 356, 0);
    S16 u = siConUserSw(con);
    siConSusRx(con, con->outC, true,
               u == SI_SW_ANSI92 || u == SI_SW_ANSI95 || u == SI_SW_ANSIBICC);
    return ROK;
}

/* CRA: the far end reserved the circuit (ANSI). */
S16 siOutCraCrmCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutCraCrmCot", 364, 365, 366);
    if (!siAnsiRes(siConNetSw(con))) {
        SLogError(4, 367, 0, "siOutCraCrmCot() Failed,  invalid configuration switch");
        return RFAILED;
    }
    // TCRM was started when siOutStaReqIdle sent the CRM. Its expiry would tell the user to
    // reattempt and then release the call.
    siStopConTmr(con, SI_TMR_TCRM);
    // The reservation answer and the continuity result may come in either order, and both orders
    // end in 12. With the answer first the state goes 9, 10, then 12 in siOutStaReqCrmCot; with
    // the result first it goes 9, 11, then 12 here. Without a check the state starts at 11 and
    // goes straight to 12.
    con->outC.conState = con->outC.conState == 9 ? 10 : 12;
    con->outC.cir->calProcStat = 8;
    siConSta(con, con->outC, 10, true, con->suInstId);
    return ROK;
}

/* ---- the user's connection status requests */

S16 siOutCnStReqWaitCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutCnStReqWaitCot", 377, 378, 379);
    if (con->sCallCb == nullptr)
        con->exchCalRef = 0;
    S16 sw = siConUserSw(con);
    switch (con->evntType) {
    case 4:
        siConSendRef(con, leg, SI_MT_CPG, siConBody(con), SI_REF_LEG);
        return ROK;
    case 6:
        if (sw == SI_SW_JNTT)
            break;
        siConSendRef(con, leg, SI_MT_INF, siConBody(con), SI_REF_LEG);
        return ROK;
    case 7:
        if (sw == SI_SW_JNTT)
            break;
        siConInrReq(con, leg);
        return ROK;
    case 8:
        if (siUsrIn(sw, {SI_SW_ANSI88, SI_SW_ANSI92, SI_SW_ANSI95, SI_SW_JNTT, SI_SW_ANSIBICC}))
            break;
        // More digits give the far end more work, so T7 begins again with each SAM.
        siStopConTmr(con, 114);
        siStartConTmr(114, con, con->tCallCb);
        siConSend(con, leg.cir, SI_MT_SAM, siConBody(con));
        return ROK;
    case 12:
        if (!ituNrm(sw))
            return siOutUNXEVT(con, con->outC);
        siConSend(con, leg.cir, SI_MT_IRS, siConBody(con));
        return ROK;
    case 18:
        siConSend(con, leg.cir, SI_MT_SGM, siConBody(con));
        return ROK;
    default:
        break;
    }
    siConErrInd(con, leg, 111);
    return RFAILED;
}

S16 siOutCnStReq(SiCon *con, SiConLeg &leg)
{
    READY("siOutCnStReq", 381, 382, 383);
    if (con->sCallCb == nullptr)
        con->exchCalRef = 0;
    S16 sw = siConUserSw(con);
    U8 ev = con->evntType;
    switch (ev) {
    case 1:
        if (!siUsrIn(sw, {SI_SW_ITUWHITE, SI_SW_ANSI88, SI_SW_ITUBLUE, SI_SW_ITU97, SI_SW_ETSIV2,
                          SI_SW_ETSIV3}))
            return siOutUNXEVT(con, con->outC);
        // The flag is 1 from the user's CMR on and returns to 0 when the user sends CMC or CMRJ
        // below. SI_SW_ANSI88 may send the CMR but neither of the other two.
        leg.cllModProc = 1;
        siConSendRef(con, leg, SI_MT_CMR, siConBody(con), SI_REF_LEG);
        return ROK;
    case 2: case 3:
        if (!siUsrIn(sw, {SI_SW_ITUWHITE, SI_SW_ITUBLUE, SI_SW_ITU97, SI_SW_ETSIV2,
                          SI_SW_ETSIV3}))
            return siOutUNXEVT(con, con->outC);
        leg.cllModProc = 0;
        siConSendRef(con, leg, ev == 2 ? SI_MT_CMC : SI_MT_CMRJ, siConBody(con), SI_REF_LEG);
        return ROK;
    case 4:
        siConSendRef(con, leg, SI_MT_CPG, siConBody(con), SI_REF_LEG);
        return ROK;
    case 5: case 6:
        if (sw == SI_SW_JNTT)
            return siOutUNXEVT(con, con->outC);
        siConSendRef(con, leg, ev == 5 ? SI_MT_FOT : SI_MT_INF, siConBody(con), SI_REF_LEG);
        return ROK;
    case 7:
        if (sw == SI_SW_JNTT)
            break;
        siConInrReq(con, leg);
        return ROK;
    case 10: case 12:
        if (!ituNrm(sw))
            return siOutUNXEVT(con, con->outC);
        siConSend(con, leg.cir, ev == 10 ? SI_MT_NRM : SI_MT_IRS, siConBody(con));
        return ROK;
    // Events 8 (SAM) and 18 (SGM), which siOutCnStReqWaitCot accepts, end here as errors.
    default:
        break;
    }
    siConErrInd(con, leg, 111);
    return RFAILED;
}

S16 siOutCnStReqWaitRlc(SiCon *con, SiConLeg &leg)
{
    READY("siOutCnStReqWaitRlc", 390, 391, 392);
    // Once the leg waits for RLC, IRS is the one request still sent.
    if (con->evntType != 12) {
        siConErrInd(con, con->outC, 111);
        return RFAILED;
    }
    if (!ituNrm(siConUserSw(con)))
        return siOutUNXEVT(con, con->outC);
    siConSend(con, con->outC.cir, SI_MT_IRS, siConBody(con));
    return ROK;
}

/* ---- the user's status requests: continuity, reservation, continuity check request */

S16 siOutStaReqIdle(SiCon *con, SiConLeg &leg)
{
    READY("siOutStaReqIdle", 435, 436, 437);
    // Zero is read as not yet chosen. The link selection must be set before the first message goes
    // out, because messages with the same selection stay in sequence.
    if (con->lnkSel == 0)
        siGetLnkSel(con->mCallCb, &con->lnkSel, leg.cir->key.k2.cic);
    S16 sw = siConUserSw(con);
    switch (con->evntType) {
    case 4: {
        // The result is read before the body goes to siConSend, so the decision does not rest on
        // what the send leaves there. In this state a non-zero result clears the leg and zero
        // keeps it, the reverse of siOutStaReqWaitCot.
        U8 ok = contInd(con);
        siConSend(con, leg.cir, SI_MT_COT, siConBody(con));
        if (ok != 0)
            siClearOutCon(con);
        return ROK;
    }
    case 9:
        if (!siAnsiRes(sw)) {
            SLogError(4, 438, 0, "siOutStaReqIdle() Failed,  invalid configuration switch");
            return RFAILED;
        }
        siConSend(con, leg.cir, SI_MT_CRM, siConBody(con));
        // A check indicator of 1 or 2 means a continuity result is still to come, so the leg takes
        // state 9. With 0, 3 or no indicator it takes 11 and waits only for the reservation
        // answer.
        leg.conState = cotOf(con) == 1 || cotOf(con) == 2 ? 9 : 11;
        leg.cir->calProcStat = 0;
        leg.conPrcs = 1;
        siStartConTmr(SI_TMR_TCRM, con, con->tCallCb);
        return ROK;
    case 3:
        // BICC keeps the bearer apart from the call signalling, so a circuit continuity check
        // request is refused.
        if (siIsBicc(sw)) {
            SLogError(4, 456, 0, "Status Request (CCR) failed, Service Unavailable");
            return RFAILED;
        }
        siConSend(con, leg.cir, SI_MT_CCR, nullptr);
        return ROK;
    default:
        SLogError(4, 439, 0, "siOutStaReqIdle() Failed,  invalid event type");
        return RFAILED;
    }
}

/* The user's continuity result for the IAM's check: passed, the call waits for ACM. */
S16 siOutStaReqWaitCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutStaReqWaitCot", 440, 441, 442);
    if (con->evntType == 3) {
        siConSend(con, leg.cir, SI_MT_CCR, nullptr);
    } else if (con->evntType == 4) {
        U8 ok = contInd(con);
        siConSend(con, leg.cir, SI_MT_COT, siConBody(con));
        // On failure the user is told to reattempt with cause 44 before the leg is cleared, while
        // leg.cirId and the call are still in place. A repeated check request (event 3) leaves the
        // state alone, and other events are accepted without effect.
        if (ok == 0) {
            siGenReatInd(leg.cirId, con, 44);
            siClearOutCon(con);
        } else {
            leg.conState = 2;
        }
    }
    return ROK;
}

S16 siOutStaReqCrmCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutStaReqCrmCot", 443, 444, 445);
    if (!siAnsiRes(siConNetSw(con))) {
        SLogError(4, 446, 0, "siOutStaReqCrmCot() Failed,  invalid configuration switch");
        return RFAILED;
    }
    if (con->evntType != 4)
        return ROK;
    U8 ok = contInd(con);
    siConSend(con, leg.cir, SI_MT_COT, siConBody(con));
    if (ok == 0) {
        siGenReatInd(leg.cirId, con, 44);
        siClearOutCon(con);
    } else {
        leg.conState = leg.conState == 9 ? 11 : 12;
    }
    return ROK;
}

/* ---- circuit events */

S16 siOutResetIdle(SiCon *con, SiConLeg &leg)
{
    if (!siConReady(con, con->outC.cir, "siOutResetIdle", 447, 448, 0))
        return RFAILED;
    siConResetLeg(con, con->outC, false, 0);
    return ROK;
}

S16 siOutReset(SiCon *con, SiConLeg &leg)
{
    READY("siOutReset", 450, 451, 0);
    // Billing comes before the reset because the test and the record need the leg as it stood
    // during the call.
    if (con->charge && con->outC.conState > 3)
        siGenBill(con); /* the accounting record of an answered billed call */
    siConResetLeg(con, con->outC, true, 0);
    return ROK;
}

S16 siOutResetWaitRlc(SiCon *con, SiConLeg &leg)
{
    // Other values of resDir, 2 among them, leave the leg waiting and resDir unchanged.
    if (con->resDir != 1 && con->resDir != 3)
        return ROK;
    con->resDir = 0;
    // 18 and 82 are T1 and T5 of the outgoing leg. T1 would send the kept REL again or reset the
    // circuit, and T5 would mark the circuit unequipped, although the release is already over.
    siStopConTmr(con, 18);
    siStopConTmr(con, 82);
    if (con->tCallCb != nullptr) {
        // The stored PDU is hidden while the release confirm is made, so siConRelCfm finds none,
        // and is put back afterwards.
        void *keep = con->pduSp;
        con->pduSp = nullptr;
        siConRelCfm(con, con->outC);
        con->pduSp = keep;
    } else {
        SLogError(4, 453, 0, "siOutResetWaitRlc() Failed,  pointer to upper SAP missing");
    }
    // A circuit whose calProcStat is 0 keeps the leg and its relResp; the null test must stay
    // first.
    if (con->outC.cir == nullptr || con->outC.cir->calProcStat != 0) {
        con->outC.relResp = 0;
        siClearOutCon(con);
    }
    return ROK;
}

S16 siOutResetWaitBoth(SiCon *con, SiConLeg &leg)
{
    // With 2 the leg goes on waiting in state 6 with relResp set. With 1 or 3 the outgoing timers
    // stop and relResp is dropped. Clearing resDir afterwards keeps one reset from being counted
    // twice.
    if (con->resDir == 2) {
        con->outC.relResp = 1;
        con->outC.conState = 6;
    } else if (con->resDir == 1 || con->resDir == 3) {
        siConStopLegTmrs(con, 2);
        con->outC.relResp = 0;
    }
    con->resDir = 0;
    return ROK;
}

/* The circuit is blocked before any backward message: the user retries elsewhere. */
S16 siOutBlocked(SiCon *con, SiConLeg &leg)
{
    READY("siOutBlocked", 457, 458, 459);
    // The user hears cause 44, circuit not available, before the network gets a release with cause
    // 16, normal clearing.
    siGenReatInd(con->outC.cirId, con, 44);
    siGenRelLw(con->outC.cirId, con, 16);
    return ROK;
}
