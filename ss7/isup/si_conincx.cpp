/* The incoming leg beyond the basic call: progress, information, continuity, call modification,
 * suspend and resume, facility and user-to-user messages, circuit reservation (ANSI), the user's
 * data, suspend, resume, facility and status requests, and the circuit reset events. */
#include "si_conleg.h"

namespace {

#define READY(name, noM, noT, noCir)                                                           \
    if (!siConReady(con, con->incC.cir, name, noM, noT, noCir))                                \
    return RFAILED

S16 netSw(const SiCon *con) { return con->mCallCb->cbCfg.swtch; }
S16 userSw(const SiCon *con) { return con->tCallCb->sapCfg.swtch; }
bool ansiRes(S16 sw) { return sw == SI_SW_ANSI92 || sw == SI_SW_ANSI95; }

U8 contInd(SiCon *con)
{
    const SiAllPdus *p = siConBody(con);
    return p != nullptr && p->m.continuity.contInd.eh.pres && p->m.continuity.contInd.contInd.pres
               ? p->m.continuity.contInd.contInd.val
               : 0;
}

} // namespace

/* ---- call modification (CMC, CMR, CMRJ in the answered state) */

S16 siIncE02S04(SiCon *con)
{
    READY("siIncE02S04", 73, 74, 0);
    if (netSw(con) == SI_SW_ANSI92 || !siConModRx(con, con->incC, SI_MT_CMC, 2))
        return siIncUNXMSG(con);
    return ROK;
}

S16 siIncE03S04(SiCon *con)
{
    READY("siIncE03S04", 77, 78, 79);
    if (netSw(con) == SI_SW_ANSI92)
        return siIncUNXMSG(con);
    siConCmrRx(con, con->incC);
    return ROK;
}

S16 siIncE04S04(SiCon *con)
{
    READY("siIncE04S04", 82, 83, 0);
    if (netSw(con) == SI_SW_ANSI92 || !siConModRx(con, con->incC, SI_MT_CMRJ, 3))
        return siIncUNXMSG(con);
    return ROK;
}

/* ---- progress and information */

S16 siIncE05S03(SiCon *con)
{
    READY("siIncE05S03", 285, 286, 0);
    siConLearnRef(con, con->incC, SI_MT_CPG);
    siConCnSt(con, con->incC, 4);
    return ROK;
}

S16 siIncE06SND(SiCon *con)
{
    READY("siIncE06SND", 86, 87, 0);
    siConSta(con, con->incC, 7, true, con->suInstId);
    return ROK;
}

S16 siIncE13S03(SiCon *con)
{
    READY("siIncE13S03", 107, 108, 0);
    siConCnSt(con, con->incC, 5);
    return ROK;
}

S16 siIncE14SND(SiCon *con)
{
    READY("siIncE14SND", 114, 115, 0);
    siStopConTmr(con, 21);
    siConLearnRef(con, con->incC, SI_MT_INF);
    siConCnSt(con, con->incC, 6);
    return ROK;
}

S16 siIncE15SND(SiCon *con)
{
    READY("siIncE15SND", 118, 119, 0);
    siConLearnRef(con, con->incC, SI_MT_INR);
    siConCnSt(con, con->incC, 7);
    return ROK;
}

S16 siIncE20S01(SiCon *con)
{
    READY("siIncE20S01", 158, 159, 0);
    siConCnSt(con, con->incC, 8);
    return ROK;
}

/* ---- continuity */

/* COT of the IAM's continuity check: passed, the call goes on; failed, it waits for a re-check
 * (T27 while a loop-back was on) or ends with TCCR. */
S16 siIncE08S01(SiCon *con)
{
    READY("siIncE08S01", 89, 90, 0);
    siStopConTmr(con, SI_TMR_T8);
    if (contInd(con) == 1) {
        siStopConTmr(con, SI_TMR_T34);
        con->incC.conState = 2;
        siConSta(con, con->incC, 4, true, con->suInstId);
        return ROK;
    }
    bool t34 = false;
    for (U8 i = 0; i < SI_MAX_TMRS && !t34; i++) {
        S16 ev = con->timers[i].tmrEvnt;
        if (ev == SI_TMR_T34) {
            siStartConTmr(SI_TMR_T27, con, con->tCallCb);
            siStopConTmr(con, SI_TMR_T34);
            t34 = true;
        } else if (ev != CMFAM_TMR_FREE && (ev & 1)) {
            siStopConTmr(con, ev);
        }
    }
    siConSta(con, con->incC, 4, true, con->suInstId);
    if (!t34) {
        siStartConTmr(SI_TMR_TCCR, con, con->tCallCb);
        con->incC.relResp = 0;
        con->incC.conState = 0;
    }
    return ROK;
}

/* COT of a reservation's continuity check (ANSI). */
S16 siIncE08S09(SiCon *con)
{
    READY("siIncE08S09", 92, 93, 0);
    if (!ansiRes(netSw(con))) {
        SLogError(4, 95, 0, "siIncE08S09() Failed,  invalid configuration switch");
        return RFAILED;
    }
    siStopConTmr(con, SI_TMR_T8);
    siConSta(con, con->incC, 4, true, 0);
    if (contInd(con) != 1)
        siClearIncCon(con);
    else
        con->incC.conState = 10;
    return ROK;
}

/* CCR: the far end checks the circuit; the user hears of it. */
S16 siIncE09S01(SiCon *con)
{
    if (con->mCallCb == nullptr) {
        SLogError(4, 96, 0, "siIncE09S01() Failed,  pointer to MTP3 cb  missing");
        return RFAILED;
    }
    if (con->incC.cir == nullptr) {
        SLogError(4, 97, 0, "siIncE09S01() Failed,  pointer to circuit missing");
        return RFAILED;
    }
    if (con->tCallCb == nullptr) {
        con->tCallCb = siGetCbPtr(netSw(con));
        if (con->tCallCb == nullptr) {
            SLogError(4, 100, 0, "siIncE09S01() Failed,  pointer to upper SAP missing");
            return RFAILED;
        }
        U32 id = 0;
        if (con->key.spInstId == 0 && siGetInstId(&id) == ROK) {
            con->key.spInstId = id;
            siAddInst(&siInstCp, con);
        }
    }
    siStopConTmr(con, SI_TMR_TCCR);
    siStopConTmr(con, SI_TMR_T27);
    siConSta(con, con->incC, 3, false, con->suInstId);
    con->incC.conState = 1;
    return ROK;
}

/* ---- facility, user-to-user */

S16 siIncE10SND(SiCon *con)
{
    READY("siIncE10SND", 98, 99, 0);
    return ROK;
}

S16 siIncE11SND(SiCon *con)
{
    READY("siIncE11SND", 101, 102, 0);
    return ROK;
}

S16 siIncE12SND(SiCon *con)
{
    READY("siIncE12SND", 104, 105, 0);
    siConFacRx(con, con->incC);
    return ROK;
}

S16 siIncE22SND(SiCon *con)
{
    READY("siIncE22SND", 167, 168, 0);
    siConUsrRx(con, con->incC);
    return ROK;
}

/* ---- suspend and resume */

S16 siIncE19S05(SiCon *con)
{
    READY("siIncE19S05", 155, 156, 0);
    siConResRx(con, con->incC);
    return ROK;
}

S16 siIncE21S04(SiCon *con)
{
    READY("siIncE21S04", 161, 162, 0);
    S16 u = userSw(con);
    siConSusRx(con, con->incC, true, u == SI_SW_ANSI92 || u == SI_SW_ANSI95);
    return ROK;
}

S16 siIncE21S05(SiCon *con)
{
    READY("siIncE21S05", 164, 165, 0);
    siConSusRx(con, con->incC, false, true);
    return ROK;
}

S16 siIncE31S04(SiCon *con)
{
    READY("siIncE31S04", 225, 226, 227);
    siConSusReq(con, con->incC, true);
    return ROK;
}

S16 siIncE31S05(SiCon *con)
{
    READY("siIncE31S05", 229, 230, 231);
    siConSusReq(con, con->incC, false);
    return ROK;
}

S16 siIncE32S05(SiCon *con)
{
    READY("siIncE32S05", 233, 234, 235);
    siConResReq(con, con->incC);
    return ROK;
}

/* ---- the user's data and facility requests */

S16 siIncE30SND(SiCon *con)
{
    READY("siIncE30SND", 222, 223, 224);
    if (userSw(con) == SI_SW_JNTT)
        return siIncUNXEVT(con);
    siConDatReq(con, con->incC);
    return ROK;
}

S16 siIncE33SND(SiCon *con)
{
    READY("siIncE33SND", 237, 238, 239);
    return siConFacReq(con, con->incC) ? ROK : RFAILED;
}

S16 siIncE34SND(SiCon *con)
{
    READY("siIncE34SND", 240, 241, 242);
    siConFacRsp(con, con->incC);
    return ROK;
}

/* ---- the user's status requests */

/* a loop-back acknowledgement for the far end's continuity check */
S16 siIncE35S00(SiCon *con)
{
    if (con->mCallCb == nullptr || con->incC.cir == nullptr) {
        SLogError(4, con->mCallCb == nullptr ? 243 : 244, 0,
                  con->mCallCb == nullptr ? "siIncE35S00() Failed,  pointer to MTP3 cb  missing"
                                          : "siIncE35S00() Failed,  pointer to circuit missing");
        siClearIncCon(con);
        return RFAILED;
    }
    if (con->lnkSel == 0)
        siGetLnkSel(con->mCallCb, &con->lnkSel, con->incC.cir->key.k2.cic);
    if (con->evntType != 8)
        return ROK;
    siStartConTmr(SI_TMR_T34, con, con->tCallCb);
    siConSend(con, con->incC.cir, SI_MT_LPA, siConBody(con));
    con->incC.conState = 1;
    return ROK;
}

/* the user's acknowledgement of a reservation (ANSI): CRA, then the IAM is awaited */
S16 siIncE35SND(SiCon *con)
{
    READY("siIncE35SND", 245, 246, 247);
    if (!ansiRes(userSw(con)))
        return siIncUNXEVT(con);
    siConSend(con, con->incC.cir, SI_MT_CRA, nullptr);
    siStartConTmr(SI_TMR_TCRA, con, con->tCallCb);
    con->incC.cir->calProcStat = 4;
    return ROK;
}

/* ---- circuit reservation (ANSI) */

S16 siIncE23S00(SiCon *con)
{
    SiConLeg &leg = con->incC;
    if (con->mCallCb == nullptr) {
        SLogError(4, 170, 0, "siIncE23S00() Failed,  pointer to MTP3 cb  missing");
        siClearIncCon(con);
        return RFAILED;
    }
    S16 sw = netSw(con);
    if (!ansiRes(sw) && sw != SI_SW_ANSIBICC)
        return siIncUNXMSG(con);
    con->tCallCb = siGetCbPtr(sw);
    if (con->tCallCb == nullptr) {
        SLogError(4, 171, 0, "siIncEE23S00() Failed,  pointer to upper SAP missing");
        siClearIncCon(con);
        return RFAILED;
    }
    SiCirCb *cir = leg.cir;
    if (cir == nullptr) {
        SLogError(4, 172, 0, "siIncEE23S00() Failed,  pointer to circuit missing");
        siClearIncCon(con);
        return RFAILED;
    }
    siChkRes(con->tCallCb);
    if (con->tCallCb->congLevel > 2) {
        siGenRelLw(leg.cirId, con, 42);
        return ROK;
    }
    if (cir->congest || cir->flwCntrl) {
        siClearIncCon(con);
        return ROK;
    }
    if (cir->cirBlkState & 0x02) {
        cir->cirBlkState &= static_cast<U8>(~0x02);
        cir->rBlkState = 0;
        siGenCirEvnt(cir, 22);
    }
    if (cir->cirBlkState & 0x01) {
        siStartCirTmr(12, cir);
        siStartCirTmr(13, cir);
        siConSend(con, cir, SI_MT_BLO, nullptr);
        siClearIncCon(con);
        return ROK;
    }
    leg.conPrcs = 1;
    cir->calProcStat = 0;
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
    U8 cot = p->m.cirReserve.natConInd.contChkInd.pres ? p->m.cirReserve.natConInd.contChkInd.val
                                                         : 0;
    if (cot == 1 || cot == 2) {
        siStartConTmr(SI_TMR_T8, con, con->tCallCb);
        leg.conState = 9;
    } else if (cot == 0 || cot == 3) {
        leg.conState = 10;
    }
    siConSta(con, leg, 9, true, 0);
    return ROK;
}

/* ---- circuit events */

S16 siIncE36S00(SiCon *con)
{
    if (con->mCallCb == nullptr || con->tCallCb == nullptr) {
        SLogError(4, con->mCallCb == nullptr ? 248 : 249, 0,
                  con->mCallCb == nullptr ? "siIncE36S00() Failed,  pointer to MTP3 cb  missing"
                                          : "siIncE36S00() Failed,  pointer to upper SAP missing");
        siClearIncCon(con);
        return RFAILED;
    }
    if (con->resDir == 2)
        siConResetLeg(con, con->incC, false, 0);
    return ROK;
}

S16 siIncE36SND(SiCon *con)
{
    READY("siIncE36SND", 251, 252, 0);
    siConResetLeg(con, con->incC, true, 4);
    return ROK;
}

S16 siIncE36S06(SiCon *con)
{
    if (con->resDir != 1 && con->resDir != 3)
        return ROK;
    con->resDir = 0;
    siConStopLegTmrs(con, 1);
    if (con->tCallCb != nullptr) {
        void *keep = con->pduSp;
        con->pduSp = nullptr;
        siConRelCfm(con, con->incC);
        con->pduSp = keep;
    }
    con->incC.conState = 0;
    con->incC.relResp = 0;
    if (con->incC.cir != nullptr)
        con->incC.cir->calProcStat = 0;
    siClearIncCon(con);
    return ROK;
}

S16 siIncE36S08(SiCon *con)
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
