/* The outgoing leg beyond the basic call: progress, information, call modification, suspend and
 * resume, facility and user-to-user messages, circuit reservation (ANSI), the user's connection
 * status, data, suspend, resume, facility and status requests, continuity, and the circuit
 * events. */
#include "si_acnt.h"
#include "si_conleg.h"

namespace {

#define READY(name, noM, noT, noCir)                                                           \
    if (!siConReady(con, con->outC.cir, name, noM, noT, noCir))                                \
    return RFAILED

S16 netSw(const SiCon *con) { return con->mCallCb->cbCfg.swtch; }
S16 userSw(const SiCon *con) { return con->tCallCb->sapCfg.swtch; }
bool ansiRes(S16 sw) { return sw == SI_SW_ANSI92 || sw == SI_SW_ANSI95 || sw == SI_SW_ANSIBICC; }
bool ituNrm(S16 sw)
{
    return siUsrIn(sw, {SI_SW_ITUWHITE, SI_SW_ITU97, SI_SW_ETSIV2, SI_SW_ETSIV3});
}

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

S16 siOutE02S04(SiCon *con)
{
    READY("siOutE02S04", 272, 273, 0);
    if (netSw(con) == SI_SW_ANSI92 || !siConModRx(con, con->outC, SI_MT_CMC, 2))
        return siOutUNXMSG(con);
    return ROK;
}

S16 siOutE03S04(SiCon *con)
{
    READY("siOutE03S04", 276, 277, 278);
    if (netSw(con) == SI_SW_ANSI92)
        return siOutUNXMSG(con);
    siConCmrRx(con, con->outC);
    return ROK;
}

S16 siOutE04S04(SiCon *con)
{
    READY("siOutE04S04", 281, 282, 0);
    if (netSw(con) == SI_SW_ANSI92 || !siConModRx(con, con->outC, SI_MT_CMRJ, 3))
        return siOutUNXMSG(con);
    return ROK;
}

S16 siOutE05S03(SiCon *con)
{
    READY("siOutE05S03", 285, 286, 0);
    siConLearnRef(con, con->outC, SI_MT_CPG);
    siConCnSt(con, con->outC, 4);
    return ROK;
}

S16 siOutE06SND(SiCon *con)
{
    READY("siOutE06SND", 288, 289, 0);
    siConSta(con, con->outC, 7, true, con->suInstId);
    return ROK;
}

S16 siOutE10SND(SiCon *con)
{
    READY("siOutE10SND", 294, 295, 0);
    return ROK;
}

S16 siOutE11SND(SiCon *con)
{
    READY("siOutE11SND", 297, 298, 0);
    return ROK;
}

S16 siOutE12SND(SiCon *con)
{
    READY("siOutE12SND", 300, 301, 0);
    siConFacRx(con, con->outC);
    return ROK;
}

S16 siOutE14SND(SiCon *con)
{
    READY("siOutE14SND", 303, 304, 0);
    siConLearnRef(con, con->outC, SI_MT_INF);
    siStopConTmr(con, 22);
    siConCnSt(con, con->outC, 6);
    return ROK;
}

S16 siOutE15SND(SiCon *con)
{
    READY("siOutE15SND", 307, 308, 0);
    siConLearnRef(con, con->outC, SI_MT_INR);
    siConCnSt(con, con->outC, 7);
    if (siCp.genCfg.restartT7) {
        siStopConTmr(con, 114);
        siStartConTmr(114, con, con->tCallCb);
    }
    return ROK;
}

S16 siOutE19S05(SiCon *con)
{
    READY("siOutE19S05", 352, 353, 0);
    siConResRx(con, con->outC);
    return ROK;
}

S16 siOutE21S04(SiCon *con)
{
    READY("siOutE21S04", 355, 356, 0);
    S16 u = userSw(con);
    siConSusRx(con, con->outC, true,
               u == SI_SW_ANSI92 || u == SI_SW_ANSI95 || u == SI_SW_ANSIBICC);
    return ROK;
}

S16 siOutE21S05(SiCon *con)
{
    READY("siOutE21S05", 358, 359, 0);
    siConSusRx(con, con->outC, false, true);
    return ROK;
}

S16 siOutE22SND(SiCon *con)
{
    READY("siOutE22SND", 361, 362, 0);
    siConUsrRx(con, con->outC);
    return ROK;
}

/* CRA: the far end reserved the circuit (ANSI). */
S16 siOutE24S09(SiCon *con)
{
    READY("siOutE24S09", 364, 365, 366);
    if (!ansiRes(netSw(con))) {
        SLogError(4, 367, 0, "siOutE24S09() Failed,  invalid configuration switch");
        return RFAILED;
    }
    siStopConTmr(con, SI_TMR_TCRM);
    con->outC.conState = con->outC.conState == 9 ? 10 : 12;
    con->outC.cir->calProcStat = 8;
    siConSta(con, con->outC, 10, true, con->suInstId);
    return ROK;
}

/* ---- the user's connection status requests */

S16 siOutE27S01(SiCon *con)
{
    READY("siOutE27S01", 377, 378, 379);
    if (con->sCallCb == nullptr)
        con->exchCalRef = 0;
    SiConLeg &leg = con->outC;
    S16 sw = userSw(con);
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
        siStopConTmr(con, 114);
        siStartConTmr(114, con, con->tCallCb);
        siConSend(con, leg.cir, SI_MT_SAM, siConBody(con));
        return ROK;
    case 12:
        if (!ituNrm(sw))
            return siOutUNXEVT(con);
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

S16 siOutE27SND(SiCon *con)
{
    READY("siOutE27SND", 381, 382, 383);
    if (con->sCallCb == nullptr)
        con->exchCalRef = 0;
    SiConLeg &leg = con->outC;
    S16 sw = userSw(con);
    U8 ev = con->evntType;
    switch (ev) {
    case 1:
        if (!siUsrIn(sw, {SI_SW_ITUWHITE, SI_SW_ANSI88, SI_SW_ITUBLUE, SI_SW_ITU97, SI_SW_ETSIV2,
                          SI_SW_ETSIV3}))
            return siOutUNXEVT(con);
        leg.cllModProc = 1;
        siConSendRef(con, leg, SI_MT_CMR, siConBody(con), SI_REF_LEG);
        return ROK;
    case 2: case 3:
        if (!siUsrIn(sw, {SI_SW_ITUWHITE, SI_SW_ITUBLUE, SI_SW_ITU97, SI_SW_ETSIV2,
                          SI_SW_ETSIV3}))
            return siOutUNXEVT(con);
        leg.cllModProc = 0;
        siConSendRef(con, leg, ev == 2 ? SI_MT_CMC : SI_MT_CMRJ, siConBody(con), SI_REF_LEG);
        return ROK;
    case 4:
        siConSendRef(con, leg, SI_MT_CPG, siConBody(con), SI_REF_LEG);
        return ROK;
    case 5: case 6:
        if (sw == SI_SW_JNTT)
            return siOutUNXEVT(con);
        siConSendRef(con, leg, ev == 5 ? SI_MT_FOT : SI_MT_INF, siConBody(con), SI_REF_LEG);
        return ROK;
    case 7:
        if (sw == SI_SW_JNTT)
            break;
        siConInrReq(con, leg);
        return ROK;
    case 10: case 12:
        if (!ituNrm(sw))
            return siOutUNXEVT(con);
        siConSend(con, leg.cir, ev == 10 ? SI_MT_NRM : SI_MT_IRS, siConBody(con));
        return ROK;
    default:
        break;
    }
    siConErrInd(con, leg, 111);
    return RFAILED;
}

S16 siOutE27S06(SiCon *con)
{
    READY("siOutE27S06", 390, 391, 392);
    if (con->evntType != 12) {
        siConErrInd(con, con->outC, 111);
        return RFAILED;
    }
    if (!ituNrm(userSw(con)))
        return siOutUNXEVT(con);
    siConSend(con, con->outC.cir, SI_MT_IRS, siConBody(con));
    return ROK;
}

/* ---- the user's data, suspend, resume and facility requests */

S16 siOutE30SND(SiCon *con)
{
    READY("siOutE30SND", 415, 416, 417);
    if (userSw(con) == SI_SW_JNTT)
        return siOutUNXEVT(con);
    siConDatReq(con, con->outC);
    return ROK;
}

S16 siOutE31S04(SiCon *con)
{
    READY("siOutE31S04", 418, 419, 420);
    siConSusReq(con, con->outC, true);
    return ROK;
}

S16 siOutE31S05(SiCon *con)
{
    READY("siOutE31S05", 422, 423, 424);
    siConSusReq(con, con->outC, false);
    return ROK;
}

S16 siOutE32S05(SiCon *con)
{
    READY("siOutE32S05", 426, 427, 428);
    siConResReq(con, con->outC);
    return ROK;
}

S16 siOutE33SND(SiCon *con)
{
    READY("siOutE33SND", 430, 431, 201);
    return siConFacReq(con, con->outC) ? ROK : RFAILED;
}

S16 siOutE34SND(SiCon *con)
{
    READY("siOutE34SND", 432, 433, 434);
    siConFacRsp(con, con->outC);
    return ROK;
}

/* ---- the user's status requests: continuity, reservation, continuity check request */

S16 siOutE35S00(SiCon *con)
{
    READY("siOutE35S00", 435, 436, 437);
    SiConLeg &leg = con->outC;
    if (con->lnkSel == 0)
        siGetLnkSel(con->mCallCb, &con->lnkSel, leg.cir->key.k2.cic);
    S16 sw = userSw(con);
    switch (con->evntType) {
    case 4: {
        U8 ok = contInd(con);
        siConSend(con, leg.cir, SI_MT_COT, siConBody(con));
        if (ok != 0)
            siClearOutCon(con);
        return ROK;
    }
    case 9:
        if (!ansiRes(sw)) {
            SLogError(4, 438, 0, "siOutE35S00() Failed,  invalid configuration switch");
            return RFAILED;
        }
        siConSend(con, leg.cir, SI_MT_CRM, siConBody(con));
        leg.conState = cotOf(con) == 1 || cotOf(con) == 2 ? 9 : 11;
        leg.cir->calProcStat = 0;
        leg.conPrcs = 1;
        siStartConTmr(SI_TMR_TCRM, con, con->tCallCb);
        return ROK;
    case 3:
        if (siIsBicc(sw)) {
            SLogError(4, 456, 0, "Status Request (CCR) failed, Service Unavailable");
            return RFAILED;
        }
        siConSend(con, leg.cir, SI_MT_CCR, nullptr);
        return ROK;
    default:
        SLogError(4, 439, 0, "siOutE35S00() Failed,  invalid event type");
        return RFAILED;
    }
}

/* The user's continuity result for the IAM's check: passed, the call waits for ACM. */
S16 siOutE35S01(SiCon *con)
{
    READY("siOutE35S01", 440, 441, 442);
    SiConLeg &leg = con->outC;
    if (con->evntType == 3) {
        siConSend(con, leg.cir, SI_MT_CCR, nullptr);
    } else if (con->evntType == 4) {
        U8 ok = contInd(con);
        siConSend(con, leg.cir, SI_MT_COT, siConBody(con));
        if (ok == 0) {
            siGenReatInd(leg.cirId, con, 44);
            siClearOutCon(con);
        } else {
            leg.conState = 2;
        }
    }
    return ROK;
}

S16 siOutE35S09(SiCon *con)
{
    READY("siOutE35S09", 443, 444, 445);
    if (!ansiRes(netSw(con))) {
        SLogError(4, 446, 0, "siOutE35S09() Failed,  invalid configuration switch");
        return RFAILED;
    }
    if (con->evntType != 4)
        return ROK;
    SiConLeg &leg = con->outC;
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

S16 siOutE36S00(SiCon *con)
{
    if (!siConReady(con, con->outC.cir, "siOutE36S00", 447, 448, 0))
        return RFAILED;
    siConResetLeg(con, con->outC, false, 0);
    return ROK;
}

S16 siOutE36SND(SiCon *con)
{
    READY("siOutE36SND", 450, 451, 0);
    if (con->charge && con->outC.conState > 3)
        siGenBill(con); /* the accounting record of an answered billed call */
    siConResetLeg(con, con->outC, true, 0);
    return ROK;
}

S16 siOutE36S06(SiCon *con)
{
    if (con->resDir != 1 && con->resDir != 3)
        return ROK;
    con->resDir = 0;
    siStopConTmr(con, 18);
    siStopConTmr(con, 82);
    if (con->tCallCb != nullptr) {
        void *keep = con->pduSp;
        con->pduSp = nullptr;
        siConRelCfm(con, con->outC);
        con->pduSp = keep;
    } else {
        SLogError(4, 453, 0, "siOutE36S06() Failed,  pointer to upper SAP missing");
    }
    if (con->outC.cir == nullptr || con->outC.cir->calProcStat != 0) {
        con->outC.relResp = 0;
        siClearOutCon(con);
    }
    return ROK;
}

S16 siOutE36S08(SiCon *con)
{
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
S16 siOutE37SND(SiCon *con)
{
    READY("siOutE37SND", 457, 458, 459);
    siGenReatInd(con->outC.cirId, con, 44);
    siGenRelLw(con->outC.cirId, con, 16);
    return ROK;
}
