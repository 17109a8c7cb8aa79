/* The incoming leg beyond the basic call: information, continuity, suspend, circuit reservation
 * (ANSI), the user's status requests, and the circuit reset events. What the outgoing leg does
 * the same way (call modification, progress, facility, user-to-user, the user's data, suspend,
 * resume and facility requests) is in si_conleg.cpp. */
#include "si_conleg.h"

namespace {

// Guard for the top of a handler: it checks con with siConReady, passing the handler's name and
// its three error numbers, and returns RFAILED from the handler when the check fails. It expects a
// variable called con in scope. The bare if inside it would capture a following else, so use it as
// a statement of its own.
#define READY(name, noM, noT, noCir)                                                           \
    if (!siConReady(con, con->incC.cir, name, noM, noT, noCir))                                \
    return RFAILED


// Gives the continuity indicator of the message in con->pduSp. No body, no parameter and no value
// each give 0, and since the callers compare with 1, a COT without the indicator counts as failed.
U8 contInd(SiCon *con)
{
    const SiAllPdus *p = siConBody(con);
    // The order of the tests matters: the body pointer first, then the parameter's presence flag,
    // then the value's own flag.
    return p != nullptr && p->m.continuity.contInd.eh.pres && p->m.continuity.contInd.contInd.pres
               ? p->m.continuity.contInd.contInd.val
               : 0;
}

} // namespace

/* ---- progress and information */

S16 siIncFotWaitAnm(SiCon *con, SiConLeg &leg)
{
    READY("siIncFotWaitAnm", 107, 108, 0);
    // The message body goes up unchanged as event 5 and conState stays as it is, so the wait goes
    // on.
    siConCnSt(con, con->incC, 5);
    return ROK;
}

// Handles INF: the user gets it as event 6, and the leg's state does not change.
S16 siIncInf(SiCon *con, SiConLeg &leg)
{
    READY("siIncInf", 114, 115, 0);
    // Timer 21 is stopped first, so it no longer runs once the user hears of the INF.
    siStopConTmr(con, 21);
    siConLearnRef(con, con->incC, SI_MT_INF);
    siConCnSt(con, con->incC, 6);
    return ROK;
}

// Handles INR: the request goes up as event 7. No INF is sent from here, so the answer is left to
// the user.
S16 siIncInr(SiCon *con, SiConLeg &leg)
{
    READY("siIncInr", 118, 119, 0);
    // The reference is taken before the user is told, so that whatever the user sends in reply can
    // already carry it.
    siConLearnRef(con, con->incC, SI_MT_INR);
    siConCnSt(con, con->incC, 7);
    return ROK;
}

// More digits while the COT is still owed. They go up as event 8 and the state is kept.
// siCallRefOf has no entry for this message, so there is no reference to learn.
S16 siIncSamWaitCot(SiCon *con, SiConLeg &leg)
{
    READY("siIncSamWaitCot", 158, 159, 0);
    siConCnSt(con, con->incC, 8);
    return ROK;
}

/* ---- continuity */

/* COT of the IAM's continuity check: passed, the call goes on; failed, it waits for a re-check
 * (T27 while a loop-back was on) or ends with TCCR. */
S16 siIncCotWaitCot(SiCon *con, SiConLeg &leg)
{
    READY("siIncCotWaitCot", 89, 90, 0);
    // T8 ends with the arrival of the COT, whatever its result.
    siStopConTmr(con, SI_TMR_T8);
    if (contInd(con) == 1) {
        // With the check passed, the loop-back timer has no further use, and conState 2 takes the
        // call out of the wait.
        siStopConTmr(con, SI_TMR_T34);
        con->incC.conState = 2;
        siConSta(con, con->incC, 4, true, con->suInstId);
        return ROK;
    }
    bool t34 = false;
    // After a failure the scan looks for a running T34, the sign that siIncStaReqIdle acknowledged
    // a loop-back. If it is found, T27 takes its place and the search ends. Timers with odd event
    // numbers met before it are stopped.
    for (U8 i = 0; i < SI_MAX_TMRS && !t34; i++) {
        // The event is copied before a timer is stopped, so the tests below see what the slot held
        // when the scan reached it.
        S16 ev = con->timers[i].tmrEvnt;
        if (ev == SI_TMR_T34) {
            siStartConTmr(SI_TMR_T27, con, con->tCallCb);
            siStopConTmr(con, SI_TMR_T34);
            t34 = true;
        } else if (ev != CMFAM_TMR_FREE && (ev & 1)) {
            siStopConTmr(con, ev);
        }
    }
    // Same event 4 as in the passed case; the user tells the two apart by the indicator in the
    // body.
    siConSta(con, con->incC, 4, true, con->suInstId);
    // Without a loop-back the leg goes to state 0 with no release response owed, and TCCR runs.
    // siIncCcrWaitCot stops both TCCR and T27 when the re-check comes.
    if (!t34) {
        siStartConTmr(SI_TMR_TCCR, con, con->tCallCb);
        con->incC.relResp = 0;
        con->incC.conState = 0;
    }
    return ROK;
}

/* COT of a reservation's continuity check (ANSI). */
S16 siIncCotCrmCot(SiCon *con, SiConLeg &leg)
{
    READY("siIncCotCrmCot", 92, 93, 0);
    // The network side's switch decides here. On a non-ANSI one the event is logged and the leg is
    // left untouched.
    if (!siAnsiRes(siConNetSw(con))) {
        SLogError(4, 95, 0, "siIncCotCrmCot() Failed,  invalid configuration switch");
        return RFAILED;
    }
    // This T8 was started by siIncCrmIdle when the CRM announced a check.
    siStopConTmr(con, SI_TMR_T8);
    // The user is told before the leg may be cleared below. The user's instance is given as 0, as
    // in siIncCrmIdle.
    siConSta(con, con->incC, 4, true, 0);
    // An indicator other than 1 drops the reservation. On 1 the leg reaches state 10, the same
    // state siIncCrmIdle gives a reservation that needs no check.
    if (contInd(con) != 1)
        siClearIncCon(con);
    else
        con->incC.conState = 10;
    return ROK;
}

/* CCR: the far end checks the circuit; the user hears of it. */
S16 siIncCcrWaitCot(SiCon *con, SiConLeg &leg)
{
    if (con->mCallCb == nullptr) {
        SLogError(4, 96, 0, "siIncCcrWaitCot() Failed,  pointer to MTP3 cb  missing");
        return RFAILED;
    }
    if (con->incC.cir == nullptr) {
        SLogError(4, 97, 0, "siIncCcrWaitCot() Failed,  pointer to circuit missing");
        return RFAILED;
    }
    // A missing upper SAP is no error yet: it is looked up from the network side's switch, and the
    // handler gives up when that finds none.
    if (con->tCallCb == nullptr) {
        con->tCallCb = siGetCbPtr(siConNetSw(con));
        if (con->tCallCb == nullptr) {
            SLogError(4, 100, 0, "siIncCcrWaitCot() Failed,  pointer to upper SAP missing");
            return RFAILED;
        }
        // An instance number is fetched just when the call has none. It has to be in con->key
        // before siAddInst, which receives nothing but the list and con.
        U32 id = 0;
        if (con->key.spInstId == 0 && siGetInstId(&id) == ROK) {
            con->key.spInstId = id;
            siAddInst(&siInstCp, con);
        }
    }
    siStopConTmr(con, SI_TMR_TCCR);
    siStopConTmr(con, SI_TMR_T27);
    // Event 3 goes up without a body, and state 1 then waits for the result of the new check.
    siConSta(con, con->incC, 3, false, con->suInstId);
    con->incC.conState = 1;
    return ROK;
}

/* ---- suspend and resume */

S16 siIncSusAnswered(SiCon *con, SiConLeg &leg)
{
    READY("siIncSusAnswered", 161, 162, 0);
    // The user side's switch is used, not the network's. On ANSI92 and ANSI95 a suspend that is
    // not network initiated starts no T2; a network initiated one still starts T6.
    S16 u = siConUserSw(con);
    siConSusRx(con, con->incC, true, u == SI_SW_ANSI92 || u == SI_SW_ANSI95);
    return ROK;
}

/* ---- the user's status requests */

/* a loop-back acknowledgement for the far end's continuity check */
S16 siIncStaReqIdle(SiCon *con, SiConLeg &leg)
{
    // With both pointers missing, number 243 is logged, because the MTP3 block is tested first.
    // Either failure also clears the leg.
    if (con->mCallCb == nullptr || con->incC.cir == nullptr) {
        SLogError(4, con->mCallCb == nullptr ? 243 : 244, 0,
                  con->mCallCb == nullptr
                      ? "siIncStaReqIdle() Failed,  pointer to MTP3 cb  missing"
                      : "siIncStaReqIdle() Failed,  pointer to circuit missing");
        siClearIncCon(con);
        return RFAILED;
    }
    // A link selector of 0 counts as not chosen yet and is derived from the CIC. This happens for
    // every event type, before the test below.
    if (con->lnkSel == 0)
        siGetLnkSel(con->mCallCb, &con->lnkSel, con->incC.cir->key.k2.cic);
    // Event 8 is the one request served here; the others end with ROK and send nothing.
    if (con->evntType != 8)
        return ROK;
    // The running T34 later tells siIncCotWaitCot that a loop-back was on: a failed COT then leads
    // to T27 instead of TCCR.
    siStartConTmr(SI_TMR_T34, con, con->tCallCb);
    siConSend(con, con->incC.cir, SI_MT_LPA, siConBody(con));
    con->incC.conState = 1;
    return ROK;
}

/* the user's acknowledgement of a reservation (ANSI): CRA, then the IAM is awaited */
S16 siIncStaReq(SiCon *con, SiConLeg &leg)
{
    READY("siIncStaReq", 245, 246, 247);
    // A user whose switch is not ANSI cannot acknowledge a reservation, so the request takes the
    // path of an unexpected event.
    if (!siAnsiRes(siConUserSw(con)))
        return siIncUNXEVT(con, con->incC);
    // CRA has no contents of its own, so no body is given. TCRA then limits the wait, and the
    // circuit is marked with 4.
    siConSend(con, con->incC.cir, SI_MT_CRA, nullptr);
    siStartConTmr(SI_TMR_TCRA, con, con->tCallCb);
    con->incC.cir->calProcStat = 4;
    return ROK;
}

/* ---- circuit reservation (ANSI) */

S16 siIncCrmIdle(SiCon *con, SiConLeg &leg)
{
    // The checks are written out here because the upper SAP is found in this handler, and because
    // a failure has to clear the new leg.
    if (con->mCallCb == nullptr) {
        SLogError(4, 170, 0, "siIncCrmIdle() Failed,  pointer to MTP3 cb  missing");
        siClearIncCon(con);
        return RFAILED;
    }
    S16 sw = siConNetSw(con);
    // Outside ANSI a CRM is an unexpected message, and siIncUNXMSG decides what follows.
    if (!siAnsiRes(sw))
        return siIncUNXMSG(con, con->incC);
    con->tCallCb = siGetCbPtr(sw);
    if (con->tCallCb == nullptr) {
        SLogError(4, 171, 0, "siIncCrmIdle() Failed,  pointer to upper SAP missing");
        siClearIncCon(con);
        return RFAILED;
    }
    SiCirCb *cir = leg.cir;
    if (cir == nullptr) {
        SLogError(4, 172, 0, "siIncCrmIdle() Failed,  pointer to circuit missing");
        siClearIncCon(con);
        return RFAILED;
    }
    siChkRes(con->tCallCb);
    // A congestion level of 2 or less lets the reservation in; from 3 on it is released with 42.
    // ROK is returned because the message has been dealt with.
    if (con->tCallCb->congLevel > 2) {
        siGenRelLw(leg.cirId, con, 42);
        return ROK;
    }
    // The reservation is dropped on such a circuit, and the user is not told.
    if (cir->congest || cir->flwCntrl) {
        siClearIncCon(con);
        return ROK;
    }
    // A CRM on a circuit with bit 0x02 set lifts that block, reports event 22 and goes on. With
    // cirBlkState 0x03 it becomes 0x01, so the next test still turns the reservation down.
    if (cir->cirBlkState & 0x02) {
        cir->cirBlkState &= static_cast<U8>(~0x02);
        cir->rBlkState = SI_RBLK_NONE;
        siGenCirEvnt(cir, 22);
    }
    // Bit 0x01 stands for a block held on this side: BLO is sent, T12 and T13 are started, and the
    // leg is cleared without telling the user.
    if (cir->cirBlkState & 0x01) {
        siStartCirTmr(SI_CT_T12, cir);
        siStartCirTmr(SI_CT_T13, cir);
        siConSend(con, cir, SI_MT_BLO, nullptr);
        siClearIncCon(con);
        return ROK;
    }
    leg.conPrcs = 1;
    cir->calProcStat = 0;
    // An instance number already held is kept. Without a number the call could not be registered,
    // so it is released with 47.
    if (con->key.spInstId == 0) {
        U32 id = 0;
        if (siGetInstId(&id) != ROK) {
            siGenRelLw(leg.cirId, con, 47);
            return ROK;
        }
        con->key.spInstId = id;
        siAddInst(&siInstCp, con);
    }
    const SiAllPdus *p = siConBody(con);
    // A missing indicator counts as 0, which takes the path without a check.
    U8 cot = p->m.cirReserve.natConInd.contChkInd.pres ? p->m.cirReserve.natConInd.contChkInd.val
                                                         : 0;
    // With 1 or 2 a COT is due: T8 runs and state 9 waits for it. With 0 or 3 the leg goes
    // straight to state 10. Another value leaves conState unchanged.
    if (cot == 1 || cot == 2) {
        siStartConTmr(SI_TMR_T8, con, con->tCallCb);
        leg.conState = 9;
    } else if (cot == 0 || cot == 3) {
        leg.conState = 10;
    }
    // The user hears of the reservation as event 9, with its own instance still 0. The CRA goes
    // out later, from siIncStaReq.
    siConSta(con, leg, 9, true, 0);
    return ROK;
}

/* ---- circuit events */

S16 siIncResetIdle(SiCon *con, SiConLeg &leg)
{
    if (con->mCallCb == nullptr || con->tCallCb == nullptr) {
        SLogError(4, con->mCallCb == nullptr ? 248 : 249, 0,
                  con->mCallCb == nullptr
                      ? "siIncResetIdle() Failed,  pointer to MTP3 cb  missing"
                      : "siIncResetIdle() Failed,  pointer to upper SAP missing");
        siClearIncCon(con);
        return RFAILED;
    }
    // An idle leg has something to do for direction 2 alone: siConResetLeg puts it in state 6
    // under T16 and T17. For other values resDir is left as it is.
    if (con->resDir == 2)
        siConResetLeg(con, con->incC, false, 0);
    return ROK;
}

// Reset of a leg in use. The leg's timers are stopped first; if the direction is 1 or 3, the leg
// is cleared and its circuit marked with 4.
S16 siIncReset(SiCon *con, SiConLeg &leg)
{
    READY("siIncReset", 251, 252, 0);
    siConResetLeg(con, con->incC, true, 4);
    return ROK;
}

S16 siIncResetWaitRlc(SiCon *con, SiConLeg &leg)
{
    // Directions 1 and 3 end the wait. With another value nothing changes, resDir included.
    if (con->resDir != 1 && con->resDir != 3)
        return ROK;
    con->resDir = 0;
    // 1 selects the incoming leg's timers.
    siConStopLegTmrs(con, 1);
    if (con->tCallCb != nullptr) {
        // siConRelCfm passes on whatever pduSp points to. The pointer is set aside for the call so
        // that the confirm carries no body, then put back for its owner.
        void *keep = con->pduSp;
        con->pduSp = nullptr;
        siConRelCfm(con, con->incC);
        con->pduSp = keep;
    }
    // State, release response and circuit status are reset while the leg still has its circuit,
    // before siClearIncCon runs.
    con->incC.conState = 0;
    con->incC.relResp = 0;
    if (con->incC.cir != nullptr)
        con->incC.cir->calProcStat = 0;
    siClearIncCon(con);
    return ROK;
}

// Like siIncResetWaitRlc, but no release confirm goes to the user, conPrcs is reset too, and the
// circuit is left with status 12 instead of 0.
S16 siIncResetWaitBoth(SiCon *con, SiConLeg &leg)
{
    if (con->resDir != 1 && con->resDir != 3)
        return ROK;
    con->resDir = 0;
    siConStopLegTmrs(con, 1);
    con->incC.conState = 0;
    if (con->incC.cir != nullptr)
        con->incC.cir->calProcStat = 12;
    con->incC.conPrcs = 0;
    con->incC.relResp = 0;
    siClearIncCon(con);
    return ROK;
}
