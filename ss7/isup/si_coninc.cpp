/* The incoming leg's basic call: the IAM offered to the user, continuity, address complete and
 * answer from the user, and release in both directions. Each handler checks the call's pointers
 * first and logs its own error number when one is missing. */
#include "si_conleg.h"

#include <string.h>

namespace {

constexpr U8 kCauseProto = 111, kCauseCong = 42, kCauseNoRes = 47;

#define READY(name, noM, noT, noCir)                                                           \
    if (!siConReady(con, con->incC.cir, name, noM, noT, noCir))                                \
    return RFAILED

bool ituOlm(S16 sw)
{
    return siUsrIn(sw, {SI_SW_ITUWHITE, SI_SW_ITUBLUE, SI_SW_ITUQ767, SI_SW_ITU97, SI_SW_ETSIV2,
                        SI_SW_ETSIV3});
}


void detach(SiCon *con)
{
    con->incC.relResp = 0;
    siClearIncCon(con);
}

/* a received REL, in the states where it is simply reported */
void relReceived(SiCon *con, U8 state, bool stopAll)
{
    SiConLeg &leg = con->incC;
    if (leg.cir != nullptr)
        leg.cir->noRspFlgToLw = 0;
    if (stopAll) {
        siConStopLegTmrs(con, 1);
    } else { /* T1 and T5 keep running for the REL already sent */
        for (U8 i = 0; i < SI_MAX_TMRS; i++) {
            S16 ev = con->timers[i].tmrEvnt;
            if (ev != CMFAM_TMR_FREE && (ev & 1) && ev != 17 && ev != 81)
                siStopConTmr(con, ev);
        }
    }
    leg.conState = state;
    leg.relResp = 1;
    siConAclAlarm(con, leg);
    siConRelInd(con, leg);
}

} // namespace

/* The incoming call: an idle, fit circuit takes the call and offers it to the user. */
S16 siIncIamIdle(SiCon *con, SiConLeg &leg)
{
    leg.conPrcs = 0;
    SiCirCb *cir = leg.cir;
    if (cir != nullptr)
        cir->noRspFlgToLw = 0;
    if (con->mCallCb == nullptr) {
        SLogError(4, 121, 0, "siIncIamIdle() Failed,  pointer to MTP3 cb  missing");
        siClearIncCon(con);
        return RFAILED;
    }
    if (con->tCallCb != nullptr) {
        /* a continuity re-check under way decides how the new IAM is taken */
        for (const CmTimer &t : con->timers) {
            if (t.tmrEvnt == SI_TMR_T27 || t.tmrEvnt == SI_TMR_TCCR) {
                siStopConTmr(con, t.tmrEvnt);
                if (cir != nullptr)
                    cir->calProcStat = 12;
                break;
            }
            if (t.tmrEvnt == SI_TMR_T34)
                return siIncUNXMSG(con, con->incC);
        }
    } else {
        con->tCallCb = siGetCbPtr(siConNetSw(con));
        if (con->tCallCb == nullptr) {
            SLogError(4, 123, 0, "siIncIamIdle() Failed,  pointer to upper SAP  missing");
            siClearIncCon(con);
            return RFAILED;
        }
    }
    if (cir == nullptr) {
        detach(con);
        return RFAILED;
    }
    SiInitAddress &iam = siConBody(con)->m.initAddress;
    U8 cat = iam.cgPtyCat.eh.pres && iam.cgPtyCat.cgPtyCat.pres ? iam.cgPtyCat.cgPtyCat.val : 0;
    siChkRes(con->tCallCb);
    if (con->tCallCb->congLevel > 2 && cat != 11) {
        S16 sw = siConNetSw(con);
        if (ituOlm(sw)) {
            siConSend(con, cir, SI_MT_OLM, nullptr);
            detach(con);
            return ROK;
        }
        if (sw == SI_SW_ANSI88 || sw == SI_SW_ANSI92 || sw == SI_SW_ANSI95 || siIsBicc(sw)) {
            siGenRelLw(leg.cirId, con, kCauseCong);
            return ROK;
        }
    }
    if (cir->congest || cir->flwCntrl || cir->cfg.cirType == 1 || cir->calProcStat != 12) {
        detach(con);
        return ROK;
    }
    if (cat != 13) {
        if (cir->unequipped) {
            detach(con);
            return ROK;
        }
        if (cir->cirBlkState & 0x02) {
            cir->cirBlkState &= static_cast<U8>(~0x02);
            cir->rBlkState = SI_RBLK_NONE;
            siGenCirEvnt(cir, 22);
        }
        if (cir->cirBlkState & 0x01) { /* this side's blocking is told again */
            if (!siIsBicc(siConUserSw(con))) {
                siStartCirTmr(SI_CT_T12, cir);
                siStartCirTmr(SI_CT_T13, cir);
                siConSend(con, cir, SI_MT_BLO, nullptr);
            } else {
                static SiAllPdus cgb;
                memset(&cgb, 0, sizeof cgb);
                SiRangStat &rs = cgb.m.cirGrpBlk.rangStat;
                rs.eh.pres = rs.range.pres = rs.status.pres = 1;
                rs.status.len = 1;
                rs.status.val[0] = 1;
                S16 r = siCirGrProcReq(cir, 28, &cgb);
                if (r != 0) {
                    SLogError(4, 124, r, "siIncIamIdle(): CGB send failed");
                    return RFAILED;
                }
            }
            detach(con);
            return ROK;
        }
    }
    leg.conPrcs = 1;
    cir->calProcStat = 4;
    if (con->key.spInstId == 0) {
        U32 id = 0;
        if (siGetInstId(&id) != ROK) {
            siGenRelLw(leg.cirId, con, kCauseNoRes);
            return ROK;
        }
        con->key.spInstId = id;
        siAddInst(&siInstCp, con);
    }
    siConLearnRef(con, leg, SI_MT_IAM);
    U8 e2e = iam.fwdCallInd.end2EndMethInd.pres ? iam.fwdCallInd.end2EndMethInd.val : 0;
    con->end2end = e2e != 0;
    con->useSCCP = e2e > 1;
    const SiSAPCfg &sc = con->tCallCb->sapCfg;
    if (sc.sidPresInd) {
        iam.cgPtyNum.eh.pres = 0;
    } else if (iam.cgPtyNum.eh.pres) {
        if (sc.incSidPresRes)
            iam.cgPtyNum.presRest = {1, 1, 0};
    } else if (sc.reqOpt) { /* ask the far end for the calling number; the call goes on */
        static SiAllPdus inr;
        memset(&inr, 0, sizeof inr);
        inr.m.informReq.infoReqInd.eh.pres = 1;
        inr.m.informReq.infoReqInd.cgPtyAdReqInd = {1, 1, 0};
        for (TknU8 *f : {&inr.m.informReq.infoReqInd.holdingInd,
                         &inr.m.informReq.infoReqInd.spare1,
                         &inr.m.informReq.infoReqInd.cgPtyCatReqInd,
                         &inr.m.informReq.infoReqInd.chrgInfoReqInd,
                         &inr.m.informReq.infoReqInd.malCaIdReqInd})
            f->pres = 1;
        siConSendRef(con, leg, SI_MT_INR, &inr, SI_REF_LEG);
        siStartConTmr(21, con, con->tCallCb);
    }
    U8 cot = iam.natConInd.contChkInd.pres ? iam.natConInd.contChkInd.val : 0;
    if (cot == 1 || cot == 2) {
        siStartConTmr(SI_TMR_T8, con, con->tCallCb);
        leg.conState = 1;
    } else {
        leg.conState = 2;
    }
    SiCb *t = con->tCallCb;
    SiUiSitConInd(&t->pst, t->suId, 0, con->key.spInstId, leg.cirId, siConBody(con));
    return ROK;
}

/* The IAM of a reserved circuit. */
S16 siIncIamCrmReady(SiCon *con, SiConLeg &leg)
{
    READY("siIncIamCrmReady", 125, 126, 127);
    siStopConTmr(con, SI_TMR_TCRA);
    siConLearnRef(con, leg, SI_MT_IAM);
    SiInitAddress &iam = siConBody(con)->m.initAddress;
    U8 e2e = iam.fwdCallInd.end2EndMethInd.pres ? iam.fwdCallInd.end2EndMethInd.val : 0;
    con->end2end = e2e != 0;
    con->useSCCP = e2e > 1;
    const SiSAPCfg &sc = con->tCallCb->sapCfg;
    if (sc.sidPresInd)
        iam.cgPtyNum.eh.pres = 0;
    else if (iam.cgPtyNum.eh.pres)
        iam.cgPtyNum.presRest = {1, static_cast<U8>(sc.incSidPresRes ? 1 : 0), 0};
    leg.conState = 2;
    leg.cir->calProcStat = 4;
    SiCb *t = con->tCallCb;
    SiUiSitConInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId, siConBody(con));
    return ROK;
}

/* The user's connect response before address complete: CON in the ITU variants, ANM in ANSI. */
S16 siIncConRspWaitAcm(SiCon *con, SiConLeg &leg)
{
    READY("siIncConRspWaitAcm", 174, 175, 176);
    switch (siConUserSw(con)) {
    case SI_SW_ITUWHITE: case SI_SW_ITUBLUE: case SI_SW_ITUQ767: case SI_SW_ITU97:
    case SI_SW_ETSIV2: case SI_SW_ETSIV3:
        siConSendRef(con, con->incC, SI_MT_CON, siConBody(con), SI_REF_LOCAL);
        break;
    case SI_SW_ANSI88: case SI_SW_ANSI92: case SI_SW_ANSI95:
        siConSendRef(con, con->incC, SI_MT_ANM, siConBody(con), SI_REF_CIRDPC);
        break;
    default:
        siConErrInd(con, con->incC, kCauseProto);
        return RFAILED;
    }
    con->incC.conState = 4;
    con->incC.cir->calProcStat = 4;
    return ROK;
}

/* The user's answer after address complete. */
S16 siIncConRspWaitAnm(SiCon *con, SiConLeg &leg)
{
    READY("siIncConRspWaitAnm", 178, 179, 180);
    siConSendRef(con, con->incC, SI_MT_ANM, siConBody(con), SI_REF_CIRDPC);
    con->incC.conState = 4;
    con->incC.cir->calProcStat = 4;
    return ROK;
}

/* ---- connection status requests by state */

namespace {

/* INF, INR, IDR and the charge message: the requests several states share; false when the
 * event type is none of them */
bool infoRequests(SiCon *con, bool *done)
{
    SiConLeg &leg = con->incC;
    S16 sw = siConUserSw(con);
    *done = true;
    switch (con->evntType) {
    case 7:
        if (sw == SI_SW_ITUQ767 || sw == SI_SW_JNTT)
            siIncUNXEVT(con, con->incC);
        else
            siConInrReq(con, leg);
        return true;
    case 6:
        if (sw == SI_SW_JNTT)
            siIncUNXEVT(con, con->incC);
        else
            siConSendRef(con, leg, SI_MT_INF, siConBody(con), SI_REF_LEG);
        return true;
    case 11:
        if (siUsrIn(sw, {SI_SW_ITUWHITE, SI_SW_ITU97, SI_SW_ETSIV2, SI_SW_ETSIV3}))
            siConSend(con, leg.cir, SI_MT_IDR, siConBody(con));
        else
            siIncUNXEVT(con, con->incC);
        return true;
    case 14:
        if (sw == SI_SW_JNTT)
            siConSend(con, leg.cir, SI_MT_CHG, siConBody(con));
        else
            siIncUNXEVT(con, con->incC);
        return true;
    default:
        *done = false;
        return false;
    }
}

bool ituNrm(S16 sw)
{
    return siUsrIn(sw, {SI_SW_ITUWHITE, SI_SW_ITU97, SI_SW_ETSIV2, SI_SW_ETSIV3});
}

} // namespace

S16 siIncCnStReqWaitCot(SiCon *con, SiConLeg &leg)
{
    READY("siIncCnStReqWaitCot", 182, 183, 184);
    if (con->sCallCb == nullptr)
        con->exchCalRef = 0;
    bool done = false;
    infoRequests(con, &done);
    if (!done)
        siConErrInd(con, con->incC, kCauseProto);
    return ROK;
}

/* Connection status from the user while the call is offered: ACM moves it on, CPG only goes. */
S16 siIncCnStReqWaitAcm(SiCon *con, SiConLeg &leg)
{
    READY("siIncCnStReqWaitAcm", 186, 187, 188);
    if (con->sCallCb == nullptr)
        con->exchCalRef = 0;
    switch (con->evntType) {
    case 0:
        siConSendRef(con, con->incC, SI_MT_ACM, siConBody(con), SI_REF_LEG);
        con->incC.conState = 3;
        return ROK;
    case 4:
        siConSendRef(con, con->incC, SI_MT_CPG, siConBody(con), SI_REF_LEG);
        return ROK;
    default: {
        bool done = false;
        if (con->evntType <= 14)
            infoRequests(con, &done);
        if (!done) {
            siConErrInd(con, con->incC, kCauseProto);
            return RFAILED;
        }
        return ROK;
    }
    }
}

S16 siIncCnStReqWaitAnm(SiCon *con, SiConLeg &leg)
{
    READY("siIncCnStReqWaitAnm", 191, 192, 193);
    U8 ev = con->evntType;
    bool done = false;
    if (ev == 4) {
        siConSendRef(con, con->incC, SI_MT_CPG, siConBody(con), SI_REF_LEG);
        done = true;
    } else if (ev == 10) {
        if (ituNrm(siConUserSw(con)))
            siConSend(con, con->incC.cir, SI_MT_NRM, siConBody(con));
        else
            siIncUNXEVT(con, con->incC);
        done = true;
    } else if (ev == 7 || ev == 11 || ev == 14) {
        infoRequests(con, &done);
    }
    if (!done)
        siConErrInd(con, con->incC, kCauseProto);
    return ROK;
}

S16 siIncCnStReqAnswered(SiCon *con, SiConLeg &leg)
{
    READY("siIncCnStReqAnswered", 195, 196, 197);
    con->sCallCb = siGetSCbPtr(siConNetSw(con));
    if (con->sCallCb != nullptr && con->sCallCb->state == 1)
        con->exchCalRef = 1;
    U8 ev = con->evntType;
    bool mod = siUsrIn(siConUserSw(con), {SI_SW_ITUWHITE, SI_SW_ANSI88, SI_SW_ITUBLUE, SI_SW_ITU97,
                                     SI_SW_ETSIV2, SI_SW_ETSIV3});
    switch (ev) {
    case 1: case 2: case 3:
        if (!mod)
            return siIncUNXEVT(con, con->incC);
        leg.cllModProc = ev == 1 ? 1 : 0;
        siConSendRef(con, leg, ev == 1 ? SI_MT_CMR : ev == 2 ? SI_MT_CMC : SI_MT_CMRJ,
                     siConBody(con), SI_REF_LEG);
        return ROK;
    case 4:
        siConSendRef(con, leg, SI_MT_CPG, siConBody(con), SI_REF_LEG);
        return ROK;
    case 10:
        if (!ituNrm(siConUserSw(con)))
            return siIncUNXEVT(con, con->incC);
        siConSend(con, leg.cir, SI_MT_NRM, siConBody(con));
        return ROK;
    case 7: case 11: case 14: {
        bool done = false;
        infoRequests(con, &done);
        return ROK;
    }
    default:
        siConErrInd(con, leg, kCauseProto);
        return RFAILED;
    }
}

S16 siIncCnStReqWaitRelRsp(SiCon *con, SiConLeg &leg)
{
    READY("siIncCnStReqWaitRelRsp", 203, 204, 205);
    con->sCallCb = siGetSCbPtr(siConNetSw(con));
    if (con->sCallCb != nullptr && con->sCallCb->state == 1)
        con->exchCalRef = 1;
    if (con->evntType == 11 && ituNrm(siConUserSw(con))) {
        siConSend(con, con->incC.cir, SI_MT_IDR, siConBody(con));
        return ROK;
    }
    return siIncUNXEVT(con, con->incC);
}

/* ---- release */

/* REL while nothing stands: reported to the user of the network SAP's pair. */
S16 siIncRelIdle(SiCon *con, SiConLeg &leg)
{
    if (con->incC.cir != nullptr)
        con->incC.cir->noRspFlgToLw = 0;
    SiCb *n = con->mCallCb;
    if (n == nullptr) {
        SLogError(4, 129, 0, "siIncRelIdle() Failed,  pointer to MTP3 cb  missing");
        siClearIncCon(con);
        return RFAILED;
    }
    SiCb *t = siSapLstPtr != nullptr && n->mateId >= 0 &&
                      n->mateId < static_cast<SpId>(siCp.genCfg.nmbSaps)
                  ? siSapLstPtr[n->mateId]
                  : nullptr;
    if (t == nullptr) {
        SLogError(4, 129, 0, "siIncRelIdle() Failed,  pointer to tCb missing");
        siClearIncCon(con);
        return RFAILED;
    }
    if (con->tCallCb == nullptr)
        con->tCallCb = t;
    siConAclAlarm(con, con->incC);
    siConStopLegTmrs(con, 1);
    con->incC.conState = 7;
    con->incC.relResp = 1;
    siConRelInd(con, con->incC);
    return ROK;
}

/* REL while the call is set up or answered: reported, the user's release response is owed. */
S16 siIncRel(SiCon *con, SiConLeg &leg)
{
    READY("siIncRel", 132, 133, 0);
    relReceived(con, 7, true);
    return ROK;
}

/* REL after this side sent one (release collision): the timers of our REL keep running. */
S16 siIncRelWaitRlc(SiCon *con, SiConLeg &leg)
{
    READY("siIncRelWaitRlc", 132, 133, 0);
    relReceived(con, 8, false);
    return ROK;
}

/* REL on a reservation awaiting continuity (ANSI). */
S16 siIncRelCrmCot(SiCon *con, SiConLeg &leg)
{
    READY("siIncRelCrmCot", 139, 140, 0);
    S16 sw = siConNetSw(con);
    if (sw != SI_SW_ANSI92 && sw != SI_SW_ANSI95 && sw != SI_SW_ANSIBICC) {
        SLogError(4, 141, 0, "siIncRelCrmCot() Failed,  invalid configuration switch");
        return RFAILED;
    }
    siConStopLegTmrs(con, 1);
    con->incC.conState = 7;
    con->incC.relResp = 1;
    siConAclAlarm(con, con->incC);
    SiCb *t = con->tCallCb;
    SiUiSitRelInd(&t->pst, t->suId, 0, 0, con->incC.cirId, siConBody(con));
    return ROK;
}

/* The user releases: REL with the automatic congestion level; T1 and T5 run for it. */
S16 siIncRelReq(SiCon *con, SiConLeg &leg)
{
    READY("siIncRelReq", 206, 207, 208);
    siConStopLegTmrs(con, 1);
    con->incC.conState = 6;
    con->incC.relResp = 1;
    siConAcl(con, siConBody(con));
    return siConSendRel(con, con->incC, siConBody(con));
}

/* The user releases after the network's REL: both RLCs are owed. */
S16 siIncRelReqWaitRelRsp(SiCon *con, SiConLeg &leg)
{
    READY("siIncRelReqWaitRelRsp", 206, 207, 208);
    siConStopLegTmrs(con, 1);
    con->incC.conState = 8;
    con->incC.relResp = 1;
    siConAcl(con, siConBody(con));
    return siConSendRel(con, con->incC, siConBody(con));
}

/* RLC with nothing standing: the leg ends. */
S16 siIncRlcIdle(SiCon *con, SiConLeg &leg)
{
    if (con->mCallCb == nullptr)
        SLogError(4, 142, 0, "siIncRlcIdle() Failed,  pointer to MTP3 cb  missing");
    siConStopLegTmrs(con, 1);
    if (con->incC.cir != nullptr && con->incC.cir->calProcStat == 0)
        con->incC.cir->calProcStat = 12;
    detach(con);
    return ROK;
}

namespace {

/* An RLC while the call stands: our own REL goes, the user hears of the release, and the user's
 * release response will send no RLC since the network has completed already. */
S16 unexpectedRlc(SiCon *con, const char *name, bool setRelResp)
{
    READY(name, 145, 146, 145);
    SiAllPdus *rlc = siConBody(con);
    siGenRelLw(con->incC.cirId, con, kCauseProto);
    con->pduSp = rlc;
    siConRelInd(con, con->incC);
    con->incC.conState = 8;
    con->incC.cir->noRspFlgToLw = 1;
    if (setRelResp)
        con->incC.relResp = 1;
    return ROK;
}

} // namespace

S16 siIncRlc(SiCon *con, SiConLeg &leg) { return unexpectedRlc(con, "siIncRlc", true); }
S16 siIncRlcAnswered(SiCon *con, SiConLeg &leg) { return unexpectedRlc(con, "siIncRlc", false); }

/* RLC while a continuity check was pending: the user hears of it, then as an unexpected RLC. */
S16 siIncRlcWaitCot(SiCon *con, SiConLeg &leg)
{
    READY("siIncRlcWaitCot", 143, 144, 0);
    siConStopLegTmrs(con, 1);
    siConSta(con, con->incC, 5, false, con->suInstId);
    return unexpectedRlc(con, "siIncRlc", true);
}

/* RLC for our REL: the circuit is idle again and the user gets the release confirmation. */
S16 siIncRlcWaitRlc(SiCon *con, SiConLeg &leg)
{
    siConStopLegTmrs(con, 1);
    con->incC.conState = 0;
    SiCirCb *cir = con->incC.cir;
    if (cir != nullptr)
        cir->calProcStat = 12;
    if (con->tCallCb != nullptr)
        siConRelCfm(con, con->incC);
    else
        siGenAlarm(con->incC.cirId, 26);
    if (cir != nullptr && cir->unequipped) {
        cir->unequipped = FALSE;
        cir->transient = FALSE;
        siGenAlarm(con->incC.cirId, 52);
    }
    detach(con);
    return ROK;
}

/* RLC for our REL after the network's own: confirmed; the user's release response is owed. */
S16 siIncRlcWaitBoth(SiCon *con, SiConLeg &leg)
{
    if (con->mCallCb == nullptr) {
        SLogError(4, 150, 0, "siIncRlcWaitBoth() Failed,  pointer to MTP3 cb  missing");
        return RFAILED;
    }
    siConStopLegTmrs(con, 1);
    siConRelCfm(con, con->incC);
    SiCirCb *cir = con->incC.cir;
    if (cir != nullptr && cir->unequipped) {
        cir->unequipped = FALSE;
        cir->transient = FALSE;
        siGenAlarm(con->incC.cirId, 52);
    }
    con->incC.relResp = 1;
    con->incC.conState = 7;
    return ROK;
}

/* RLC on a reservation awaiting continuity (ANSI). */
S16 siIncRlcCrmCot(SiCon *con, SiConLeg &leg)
{
    READY("siIncRlcCrmCot", 152, 153, 0);
    S16 sw = siConNetSw(con);
    if (sw != SI_SW_ANSI92 && sw != SI_SW_ANSI95 && sw != SI_SW_ANSIBICC) {
        SLogError(4, 154, 0, "siIncRlcCrmCot() Failed,  invalid configuration switch");
        return RFAILED;
    }
    SiAllPdus *rlc = siConBody(con);
    siGenRelLw(con->incC.cirId, con, kCauseProto);
    SiCb *t = con->tCallCb;
    SiUiSitRelInd(&t->pst, t->suId, 0, 0, con->incC.cirId, rlc);
    con->incC.relResp = 1;
    con->incC.conState = 8;
    return ROK;
}

/* The user's release response with nothing standing. */
S16 siIncRelRspIdle(SiCon *con, SiConLeg &leg)
{
    if (con->mCallCb == nullptr || con->tCallCb == nullptr) {
        SLogError(4, con->mCallCb == nullptr ? 209 : 210, 0,
                  con->mCallCb == nullptr
                      ? "siIncRelRspIdle() Failed,  pointer to MTP3 cb  missing"
                      : "siIncRelRspIdle() Failed,  pointer to upper SAP missing");
        detach(con);
        return RFAILED;
    }
    if (siConTmrRuns(con, SI_TMR_TCCR))
        return ROK;
    con->incC.relResp = 0;
    if (con->incC.conState == 0)
        siClearIncCon(con);
    return ROK;
}

/* The user's release response: RLC, unless the network already completed the release. */
S16 siIncRelRspWaitRelRsp(SiCon *con, SiConLeg &leg)
{
    READY("siIncRelRspWaitRelRsp", 215, 216, 217);
    if (con->incC.cir->noRspFlgToLw != 1)
        siConSend(con, con->incC.cir, SI_MT_RLC, siConBody(con));
    con->incC.conState = 0;
    detach(con);
    return ROK;
}

/* The user's release response while our REL waits for its RLC. */
S16 siIncRelRspWaitBoth(SiCon *con, SiConLeg &leg)
{
    READY("siIncRelRspWaitBoth", 215, 216, 217);
    SiCirCb *cir = con->incC.cir;
    if (cir->noRspFlgToLw != 1)
        siConSend(con, cir, SI_MT_RLC, siConBody(con));
    con->incC.conState = 6;
    con->incC.relResp = 1;
    if (siCp.options & 0x20) {
        con->incC.conState = 0;
        cir->calProcStat = 12;
        cir->unequipped = FALSE;
        detach(con);
    }
    return ROK;
}
