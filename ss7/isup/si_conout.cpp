/* The outgoing leg's basic call: the user's connect request sends the IAM (T7 runs); address
 * complete (T9 runs), connect and answer from the network are confirmed to the user; release in
 * both directions; dual seizure on the circuit. */
#include "si_acnt.h"
#include "si_conleg.h"

#include <string.h>

namespace {

constexpr U8 kCauseProto = 111, kCauseNoCir = 44, kCauseRes = 47;

#define READY(name, noM, noT, noCir)                                                           \
    if (!siConReady(con, con->outC.cir, name, noM, noT, noCir))                                \
    return RFAILED


/* the accounting record of a billed call released after its answer */
void billed(SiCon *con)
{
    if (con->charge && con->outC.conState > 3)
        siGenBill(con);
}

void detach(SiCon *con)
{
    con->outC.relResp = 0;
    siClearOutCon(con);
}

/* ANM or CON: the call is answered and the user confirmed */
void answered(SiCon *con, U8 type)
{
    siStopConTmr(con, 114);
    siStopConTmr(con, SI_TMR_T9);
    siConLearnRef(con, con->outC, type);
    con->outC.conState = 4;
    con->outC.cir->calProcStat = 8;
    if (con->charge || siInit.acnt)
        SGetSysTime(&con->calDura);
    SiCb *t = con->tCallCb;
    SiUiSitConCfm(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->outC.cirId,
                  siConBody(con));
}

/* steps of the IAM both connect requests share: billing addresses, end-to-end choice and the
 * user-to-user length */
void iamCommon(SiCon *con, SiInitAddress &iam)
{
    siKeepBillAddrs(con, iam, con->tCallCb);
    U8 e2e = iam.fwdCallInd.end2EndMethInd.pres ? iam.fwdCallInd.end2EndMethInd.val : 0;
    if (e2e > 1 && siCp.genCfg.sccpSup) {
        con->sCallCb = siGetSCbPtr(siConNetSw(con));
        if (con->sCallCb != nullptr && con->sCallCb->state == 1)
            con->exchCalRef = 1;
    }
    con->end2end = e2e != 0;
    con->useSCCP = e2e > 1;
    U8 maxU2U = con->tCallCb->sapCfg.maxLenU2U;
    if (iam.usr2UsrInfo.eh.pres && iam.usr2UsrInfo.info.len > maxU2U)
        iam.usr2UsrInfo.info.len = maxU2U;
}

/* The IAM goes; an IAM too large with user-to-user information goes again without it. */
bool sendIam(SiCon *con, SiInitAddress &iam, Priority prior, U8 failCause)
{
    SiCb *n = con->mCallCb;
    SiCirCb *cir = con->outC.cir;
    SiAllPdus *p = siConBody(con);
    SiCallRef *r = siCallRefOf(p, SI_MT_IAM);
    if (con->exchCalRef == 1) {
        r->eh.pres = r->callId.pres = r->pntCde.pres = 1;
        r->callId.val = con->key.spInstId;
        r->pntCde.val = siCp.genCfg.opc;
    }
    for (int attempt = 0; attempt < 2; attempt++) {
        Buffer *m = nullptr;
        S16 res = siBldPdu(n, SI_MT_IAM, cir->key.k2.cic, p, &m);
        MsgLen len = 0;
        if (res == ROK)
            SFndLenMsg(m, &len);
        if (res == ROK && len < 273) {
            n->overRide = cir->cfg.ssf;
            siSndMsg(n, m, cir->key.k2.opc, cir->key.k2.dpc, con->lnkSel, TRUE, prior);
            n->overRide = 0xFF;
            return true;
        }
        if (m != nullptr)
            SPutMsg(m);
        if (attempt == 0 && iam.usr2UsrInfo.eh.pres) {
            iam.usr2UsrInfo.eh.pres = 0;
            U8 cat = iam.cgPtyCat.cgPtyCat.pres ? iam.cgPtyCat.cgPtyCat.val : 0;
            prior = cat == 11 ? 1 : 0;
            continue;
        }
        siConErrInd(con, con->outC, failCause != 0 ? failCause : static_cast<U8>(res));
        detach(con);
        return false;
    }
    return false;
}

} // namespace

/* The user's connect request on an idle leg: the IAM goes, the leg waits for the far end. */
S16 siOutConReqIdle(SiCon *con, SiConLeg &leg)
{
    if (con->outC.cir != nullptr)
        con->outC.cir->noRspFlgToLw = 0;
    READY("siOutConReqIdle", 368, 369, 370);
    SiCirCb *cir = con->outC.cir;
    SiInitAddress &iam = siConBody(con)->m.initAddress;
    iamCommon(con, iam);
    S16 usw = con->tCallCb->sapCfg.swtch;
    bool bicc = siIsBicc(usw);
    if (cir->cfg.contReq && !bicc) {
        iam.natConInd.eh.pres = 1;
        iam.natConInd.contChkInd.pres = 1;
        iam.natConInd.contChkInd.val = 1;
        for (TknU8 *f : {&iam.natConInd.satInd, &iam.natConInd.echoCntrlDevInd,
                         &iam.natConInd.spare})
            f->pres = 1;
    }
    U8 cot = iam.natConInd.contChkInd.pres ? iam.natConInd.contChkInd.val : 0;
    if (cot == 1) {
        if (!bicc)
            siConSta(con, con->outC, 3, false, con->suInstId);
        con->outC.conState = 1;
    } else if (cot == 2) {
        con->outC.conState = 1;
    } else {
        con->outC.conState = 2;
    }
    cir->calProcStat = 8;
    con->outC.conPrcs = 1;
    siStartConTmr(114, con, con->tCallCb);
    if (con->lnkSel == 0)
        siGetLnkSel(con->mCallCb, &con->lnkSel, cir->key.k2.cic);
    if (cir->cfg.nonSS7Con)
        siStartConTmr(SI_TMR_TEX, con, con->tCallCb);
    Priority prior = 0;
    const SiMlppPrec &ml = iam.mlppPrec;
    if ((siCp.options & 0x40) && ml.eh.pres && ml.precdLvl.pres) {
        U8 lvl = ml.precdLvl.val;
        prior = static_cast<Priority>(0x80 + (lvl <= 1 ? 3 : lvl == 2 ? 2 : lvl == 3 ? 1 : 0));
    }
    sendIam(con, iam, prior, 0);
    return ROK;
}

/* The connect request after a circuit reservation (ANSI). */
S16 siOutConReqCraCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutConReqCraCot", 374, 375, 376);
    S16 usw = con->tCallCb->sapCfg.swtch;
    if (usw != SI_SW_ANSI92 && usw != SI_SW_ANSI95 && usw != SI_SW_ANSIBICC)
        return siOutUNXEVT(con, con->outC);
    SiInitAddress &iam = siConBody(con)->m.initAddress;
    iamCommon(con, iam);
    con->outC.cir->calProcStat = 8;
    con->outC.conPrcs = 1;
    con->outC.conState = 2;
    siStartConTmr(114, con, con->tCallCb);
    sendIam(con, iam, 0, kCauseProto);
    return ROK;
}

/* ACM: the far end has the whole address; the user hears of it as connection status 0. */
S16 siOutAcmWaitAcm(SiCon *con, SiConLeg &leg)
{
    READY("siOutAcmWaitAcm", 261, 262, 0);
    siStopConTmr(con, 114);
    siConLearnRef(con, con->outC, SI_MT_ACM);
    con->outC.conState = 3;
    if (!con->incC.conPrcs)
        siStartConTmr(SI_TMR_T9, con, con->tCallCb);
    if (con->outC.cir != nullptr)
        con->outC.cir->calProcStat = 8;
    siConCnSt(con, con->outC, 0);
    return ROK;
}

/* ANM before ACM: an answer in the ANSI-style variants, unexpected in the ITU ones. */
S16 siOutAnmWaitAcm(SiCon *con, SiConLeg &leg)
{
    if (con->mCallCb != nullptr &&
        siUsrIn(siConNetSw(con), {SI_SW_ITUWHITE, SI_SW_ITUBLUE, SI_SW_ITUQ767, SI_SW_JNTT,
                             SI_SW_ITU97, SI_SW_ETSIV2, SI_SW_ETSIV3}))
        return siOutUNXMSG(con, con->outC);
    READY("siOutAnmWaitAcm", 265, 266, 370);
    answered(con, SI_MT_ANM);
    return ROK;
}

S16 siOutAnmWaitAnm(SiCon *con, SiConLeg &leg)
{
    READY("siOutAnmWaitAnm", 268, 269, 370);
    answered(con, SI_MT_ANM);
    return ROK;
}

S16 siOutConWaitAcm(SiCon *con, SiConLeg &leg)
{
    READY("siOutConWaitAcm", 291, 292, 370);
    answered(con, SI_MT_CON);
    return ROK;
}

/* ---- dual seizure */

namespace {

/* The outgoing call yields the circuit to the IAM from the far end. */
S16 yieldToIam(SiCon *con, bool reserved)
{
    SiCirCb *cir = con->outC.cir;
    if (reserved)
        siStopConTmr(con, SI_TMR_TCRM);
    siGenReatInd(con->outC.cirId, con, kCauseRes);
    con->incC.conPrcs = 1;
    con->incC.cir = cir;
    if (reserved) {
        con->suInstId = 0;
        cir->calProcStat = 12;
    }
    con->incC.cirId = cir->cfg.cirId;
    con->incC.id = SI_CON_ID;
    con->id = SI_INC_ID;
    con->outC.relResp = 0;
    siClearOutCon(con); /* the block stays: its incoming leg is in use */
    cir->siCon = con;
    return siIncIamIdle(con, con->incC);
}

} // namespace

S16 siOutIam(SiCon *con, SiConLeg &leg)
{
    READY("siOutIam", 311, 312, 313);
    if (con->outC.cir->calProcStat != 8)
        return ROK;
    if (con->outC.cir->cirCtl) { /* this side controls the circuit: the far end's IAM loses */
        if (con->incC.iam != nullptr)
            SPutMsg(con->incC.iam);
        con->incC.iam = nullptr;
        return ROK;
    }
    return yieldToIam(con, false);
}

S16 siOutIamCrmCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutIamCrmCot", 314, 315, 316);
    S16 sw = siConNetSw(con);
    if (sw != SI_SW_ANSI92 && sw != SI_SW_ANSI95) {
        SLogError(4, 317, 0, "siOutIamCrmCot() Failed,  invalid configuration switch");
        return RFAILED;
    }
    if (con->outC.cir->cirCtl) {
        if (con->incC.iam != nullptr)
            SPutMsg(con->incC.iam);
        con->incC.iam = nullptr;
        return ROK;
    }
    return yieldToIam(con, true);
}

/* ---- release */

/* REL from the network: reported, the user's release response is owed. */
S16 siOutRel(SiCon *con, SiConLeg &leg)
{
    READY("siOutRel", 318, 319, 0);
    siConStopLegTmrs(con, 2);
    billed(con);
    con->outC.conState = 7;
    con->outC.relResp = 1;
    siConAclAlarm(con, con->outC);
    siConRelInd(con, con->outC);
    return ROK;
}

/* REL after our own: both completions owed; T1 and T5 keep running. */
S16 siOutRelWaitRlc(SiCon *con, SiConLeg &leg)
{
    READY("siOutRelWaitRlc", 324, 325, 0);
    con->outC.conState = 8;
    siConAclAlarm(con, con->outC);
    siConRelInd(con, con->outC);
    return ROK;
}

namespace {

/* REL on a reservation (ANSI): the user retries elsewhere; RLC unless our REL is out */
S16 relOnReservation(SiCon *con, const char *name, ErrCode noSw, const char *swText,
                     bool stopCrm)
{
    S16 sw = siConNetSw(con);
    if (sw != SI_SW_ANSI92 && sw != SI_SW_ANSI95) {
        SLogError(4, noSw, 0, swText);
        return RFAILED;
    }
    (void)name;
    if (stopCrm)
        siStopConTmr(con, SI_TMR_TCRM);
    siGenReatInd(con->outC.cirId, con, kCauseNoCir);
    con->outC.conState = 0;
    con->outC.cir->calProcStat = 12;
    con->outC.relResp = 0;
    if (con->outC.rel != nullptr) {
        siConErrInd(con, con->outC, kCauseProto);
        return ROK;
    }
    siConSend(con, con->outC.cir, SI_MT_RLC, siConBody(con));
    siClearOutCon(con);
    return ROK;
}

} // namespace

S16 siOutRelCrmCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutRelCrmCot", 326, 327, 328);
    return relOnReservation(con, "siOutRelCrmCot", 329,
                            "siOutRelCrmCot() Failed,  invalid configuration switch", true);
}

S16 siOutRelCraCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutRelCraCot", 330, 331, 332);
    return relOnReservation(con, "siOutRelCraCot", 333,
                            "siOutRelCraCot() Failed,  invalid configuration switch", false);
}

/* The user releases: REL with the automatic congestion level; a second one is refused. */
S16 siOutRelReq(SiCon *con, SiConLeg &leg)
{
    READY("siOutRelReq", 393, 394, 395);
    siConStopLegTmrs(con, 2);
    billed(con);
    con->outC.conState = 6;
    con->outC.relResp = 1;
    siConAcl(con, siConBody(con));
    return siConSendRel(con, con->outC, siConBody(con));
}

/* The user releases after the network's REL. */
S16 siOutRelReqWaitRelRsp(SiCon *con, SiConLeg &leg)
{
    READY("siOutRelReq", 393, 394, 395);
    siConStopLegTmrs(con, 2);
    siConAcl(con, siConBody(con));
    if (siConSendRel(con, con->outC, siConBody(con)) != ROK)
        return RFAILED;
    con->outC.conState = 8;
    con->outC.relResp = 1;
    return ROK;
}

namespace {

S16 relReqReserved(SiCon *con, ErrCode noSw, const char *swText)
{
    if (!siConReady(con, con->outC.cir, "siOutRelReqWaitRelRsp", noSw - 2, noSw - 1, 395))
        return RFAILED;
    S16 sw = siConNetSw(con);
    if (sw != SI_SW_ANSI92 && sw != SI_SW_ANSI95 && sw != SI_SW_ANSIBICC) {
        SLogError(4, noSw, 0, swText);
        return RFAILED;
    }
    siConStopLegTmrs(con, 2);
    siStopConTmr(con, SI_TMR_TCRM);
    con->outC.conState = 6;
    con->outC.relResp = 1;
    con->outC.cir->calProcStat = 0;
    siConAcl(con, siConBody(con));
    return siConSendRel(con, con->outC, siConBody(con));
}

} // namespace

S16 siOutRelReqCrmCot(SiCon *con, SiConLeg &leg)
{
    return relReqReserved(con, 398, "siOutRelReqCrmCot() Failed,  invalid configuration switch");
}

S16 siOutRelReqCraCot(SiCon *con, SiConLeg &leg)
{
    return relReqReserved(con, 401, "siOutRelReqCraCot() Failed,  invalid configuration switch");
}

/* RLC while a continuity check was pending: the user hears of it, then as an unexpected RLC. */
S16 siOutRlcWaitCot(SiCon *con, SiConLeg &leg);

namespace {

S16 unexpectedRlc(SiCon *con, bool stopAndSet)
{
    if (stopAndSet)
        siConStopLegTmrs(con, 2);
    billed(con);
    SiAllPdus *rlc = siConBody(con);
    siGenRelLw(con->outC.cirId, con, kCauseProto);
    con->pduSp = rlc;
    con->outC.conState = 8;
    if (stopAndSet)
        con->outC.relResp = 1;
    else
        con->outC.cir->noRspFlgToLw = 1;
    siConRelInd(con, con->outC);
    return ROK;
}

} // namespace

S16 siOutRlcWaitCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutRlcWaitCot", 334, 335, 370);
    siConStopLegTmrs(con, 2);
    siConSta(con, con->outC, 5, false, con->suInstId);
    return unexpectedRlc(con, true);
}

S16 siOutRlc(SiCon *con, SiConLeg &leg)
{
    READY("siOutRlc", 336, 337, 370);
    return unexpectedRlc(con, true);
}

S16 siOutRlcAnswered(SiCon *con, SiConLeg &leg)
{
    READY("siOutRlc", 336, 337, 370);
    return unexpectedRlc(con, false);
}

/* RLC for our REL: the circuit is idle and the user confirmed. */
S16 siOutRlcWaitRlc(SiCon *con, SiConLeg &leg)
{
    siConStopLegTmrs(con, 2);
    con->outC.conState = 0;
    SiCirCb *cir = con->outC.cir;
    if (cir != nullptr)
        cir->calProcStat = 12;
    if (con->tCallCb == nullptr)
        SLogError(4, 340, 0, "siOutRlcWaitRlc() Failed,  pointer to upper SAP missing");
    else
        siConRelCfm(con, con->outC);
    if (!con->outC.relResp)
        siGenAlarm(con->outC.cirId, 26);
    if (cir != nullptr && cir->unequipped) {
        cir->unequipped = FALSE;
        cir->transient = FALSE;
        siGenAlarm(con->outC.cirId, 52);
    }
    detach(con);
    return ROK;
}

/* RLC for our REL after the network's: confirmed, the user's response still owed. */
S16 siOutRlcWaitBoth(SiCon *con, SiConLeg &leg)
{
    READY("siOutRlcWaitBoth", 342, 343, 0);
    siConStopLegTmrs(con, 2);
    siConRelCfm(con, con->outC);
    if (!con->outC.relResp)
        siGenAlarm(con->outC.cirId, 26);
    SiCirCb *cir = con->outC.cir;
    if (cir != nullptr && cir->unequipped) {
        cir->unequipped = FALSE;
        cir->transient = FALSE;
        siGenAlarm(con->outC.cirId, 52);
    }
    con->outC.relResp = 1;
    con->outC.conState = 7;
    return ROK;
}

/* RLC on a reservation (ANSI): the user retries elsewhere. */
S16 siOutRlcCrmCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutRlcCrmCot", 344, 345, 346);
    S16 sw = siConNetSw(con);
    if (sw != SI_SW_ANSI92 && sw != SI_SW_ANSI95) {
        SLogError(4, 347, 0, "siOutRlcCrmCot() Failed,  invalid configuration switch");
        return RFAILED;
    }
    siStopConTmr(con, SI_TMR_TCRM);
    siGenReatInd(con->outC.cirId, con, kCauseNoCir);
    siGenRelLw(con->outC.cirId, con, kCauseProto);
    con->outC.cir->calProcStat = 0;
    return ROK;
}

S16 siOutRlcCraCot(SiCon *con, SiConLeg &leg)
{
    READY("siOutRlcCraCot", 348, 349, 350);
    S16 sw = siConNetSw(con);
    if (sw != SI_SW_ANSI92 && sw != SI_SW_ANSI95) {
        SLogError(4, 351, 0, "siOutRlcCraCot() Failed,  invalid configuration switch");
        return RFAILED;
    }
    siGenReatInd(con->outC.cirId, con, kCauseNoCir);
    con->outC.conState = 6;
    con->outC.relResp = 1;
    con->outC.cir->calProcStat = 0;
    /* the REL carries what the RLC brought; an RLC without cause indicators (ANSI has none)
     * would make a REL that cannot be encoded, so that one gets the protocol error */
    static SiAllPdus rel;
    SiAllPdus *p = siConBody(con);
    if (p == nullptr || !p->m.release.causeDgn.eh.pres) {
        memset(&rel, 0, sizeof rel);
        SiCauseDgn &c = rel.m.release.causeDgn;
        c.eh.pres = c.location.pres = c.cdeStand.pres = c.causeVal.pres = 1;
        c.causeVal.val = kCauseProto;
        p = &rel;
    }
    siConSendRel(con, con->outC, p);
    return ROK;
}

/* ---- release responses */

S16 siOutRelRspIdle(SiCon *con, SiConLeg &leg)
{
    if (!siConReady(con, con->outC.cir, "siOutRelRspIdle", 402, 403, 0))
        return RFAILED;
    detach(con);
    return ROK;
}

S16 siOutRelRspWaitRlc(SiCon *con, SiConLeg &leg)
{
    READY("siOutRelRspWaitRlc", 405, 406, 0);
    con->outC.relResp = 0;
    return ROK;
}

/* The user's release response: RLC unless the network completed the release itself. */
S16 siOutRelRspWaitRelRsp(SiCon *con, SiConLeg &leg)
{
    READY("siOutRelRspWaitRelRsp", 408, 409, 410);
    if (con->outC.cir->noRspFlgToLw != 1)
        siConSend(con, con->outC.cir, SI_MT_RLC, siConBody(con));
    con->outC.conState = 0;
    con->outC.cir->noRspFlgToLw = 0;
    detach(con);
    return ROK;
}

S16 siOutRelRspWaitBoth(SiCon *con, SiConLeg &leg)
{
    READY("siOutRelRspWaitBoth", 408, 409, 410);
    SiCirCb *cir = con->outC.cir;
    if (cir->noRspFlgToLw != 1)
        siConSend(con, cir, SI_MT_RLC, siConBody(con));
    con->outC.conState = 6;
    con->outC.relResp = 1;
    cir->noRspFlgToLw = 0;
    if (siCp.options & 0x20) {
        con->outC.conState = 0;
        cir->calProcStat = 12;
        cir->unequipped = FALSE;
        detach(con);
    }
    return ROK;
}
