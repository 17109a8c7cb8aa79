/* The outgoing leg's basic call: the user's connect request sends the IAM; address complete,
 * connect and answer from the network are confirmed to the user; release in both directions. */
#include "si_con.h"

namespace {

enum : U8 { kTypIam = 0x01, kTypRel = 0x0C, kTypRlc = 0x10 };
constexpr U8 kCauseProto = 111;

SiAllPdus *body(SiCon *con) { return static_cast<SiAllPdus *>(con->pduSp); }

/* ANM or CON: the call is answered and the user confirmed */
void answered(SiCon *con)
{
    siConStopLegTmrs(con, 2);
    con->outC.conState = 4;
    if (con->outC.cir != nullptr)
        con->outC.cir->calProcStat = 8;
    if (con->charge || siInit.acnt)
        SGetSysTime(&con->calDura);
    SiCb *t = con->tCallCb;
    SiUiSitConCfm(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->outC.cirId, body(con));
}

} // namespace

/* The user's connect request on an idle leg: the IAM goes, the leg waits for the far end. */
S16 siOutE25S00(SiCon *con)
{
    if (con->outC.cir != nullptr)
        con->outC.cir->noRspFlgToLw = 0;
    if (!siConReady(con, con->outC.cir, "siOutE25S00", 368, 369, 370))
        return RFAILED;
    SiCirCb *cir = con->outC.cir;
    SiInitAddress &iam = body(con)->m.initAddress;
    U8 e2e = iam.fwdCallInd.end2EndMethInd.pres ? iam.fwdCallInd.end2EndMethInd.val : 0;
    con->end2end = e2e != 0;
    con->useSCCP = e2e > 1;
    S16 usw = con->tCallCb->sapCfg.swtch;
    bool bicc = usw == SI_SW_ITUBICC || usw == SI_SW_ANSIBICC;
    if (cir->cfg.contReq && !bicc) {
        iam.natConInd.eh.pres = 1;
        iam.natConInd.contChkInd.pres = 1;
        iam.natConInd.contChkInd.val = 1;
    }
    U8 cot = iam.natConInd.contChkInd.pres ? iam.natConInd.contChkInd.val : 0;
    if (cot == 1) {
        if (!bicc) {
            SiCb *t = con->tCallCb;
            SiUiSitStaInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->outC.cirId,
                          FALSE, 3, nullptr);
        }
        con->outC.conState = 1;
    } else if (cot == 2) {
        con->outC.conState = 1;
    } else {
        con->outC.conState = 2;
    }
    cir->calProcStat = 8;
    con->outC.conPrcs = 1;
    if (con->lnkSel == 0)
        siGetLnkSel(con->mCallCb, &con->lnkSel, cir->key.k2.cic);
    siConSend(con, con->outC.cir, kTypIam, body(con));
    return ROK;
}

/* ACM: the far end has the whole address; the user hears of it as connection status 0. */
S16 siOutE00S02(SiCon *con)
{
    if (!siConReady(con, con->outC.cir, "siOutE00S02", 261, 262, 0))
        return RFAILED;
    siConStopLegTmrs(con, 2);
    con->outC.conState = 3;
    if (con->outC.cir != nullptr)
        con->outC.cir->calProcStat = 8;
    SiCb *t = con->tCallCb;
    SiUiSitCnStInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->outC.cirId,
                   body(con), 0);
    return ROK;
}

/* ANM before ACM: an answer in the ANSI-style variants, unexpected in the ITU ones. */
S16 siOutE01S02(SiCon *con)
{
    if (con->mCallCb != nullptr) {
        switch (con->mCallCb->cbCfg.swtch) {
        case SI_SW_ITUWHITE: case SI_SW_ITUBLUE: case SI_SW_ITUQ767: case SI_SW_JNTT:
        case SI_SW_ITU97: case SI_SW_ETSIV2: case SI_SW_ETSIV3:
            return siOutUNXMSG(con);
        default:
            break;
        }
    }
    if (!siConReady(con, con->outC.cir, "siOutE01S02", 265, 266, 0))
        return RFAILED;
    answered(con);
    return ROK;
}

S16 siOutE01S03(SiCon *con)
{
    if (!siConReady(con, con->outC.cir, "siOutE01S03", 268, 269, 0))
        return RFAILED;
    answered(con);
    return ROK;
}

S16 siOutE07S02(SiCon *con)
{
    if (!siConReady(con, con->outC.cir, "siOutE07S02", 291, 292, 0))
        return RFAILED;
    answered(con);
    return ROK;
}

/* REL from the network: reported, the user's release response is owed. */
S16 siOutE17SND(SiCon *con)
{
    if (!siConReady(con, con->outC.cir, "siOutE17SND", 318, 319, 0))
        return RFAILED;
    siConStopLegTmrs(con, 2);
    con->outC.conState = 7;
    con->outC.relResp = 1;
    SiAllPdus *p = body(con);
    if (p != nullptr && p->m.release.auCongLvl.eh.pres && p->m.release.auCongLvl.auCongLvl.pres)
        siGenAlarm(con->outC.cirId, p->m.release.auCongLvl.auCongLvl.val == 1 ? 17 : 18);
    SiCb *t = con->tCallCb;
    SiUiSitRelInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->outC.cirId, p);
    return ROK;
}

/* The user releases: REL with the automatic congestion level; a second one is refused. */
S16 siOutE28SND(SiCon *con)
{
    if (!siConReady(con, con->outC.cir, "siOutE28SND", 393, 394, 395))
        return RFAILED;
    siConStopLegTmrs(con, 2);
    con->outC.conState = 6;
    con->outC.relResp = 1;
    SiAllPdus *p = body(con);
    if (p != nullptr && !siCp.genCfg.disableACL) {
        siChkRes(con->mCallCb);
        U8 lvl = con->mCallCb->congLevel;
        if (lvl != 0) {
            p->m.release.auCongLvl.eh.pres = 1;
            p->m.release.auCongLvl.auCongLvl.pres = 1;
            p->m.release.auCongLvl.auCongLvl.val = lvl == 1 ? 1 : 2;
        }
    }
    if (con->outC.rel != nullptr) {
        SiCb *t = con->tCallCb;
        SiUiSitErrInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->outC.cirId, FALSE,
                      kCauseProto);
        return RFAILED;
    }
    siConSend(con, con->outC.cir, kTypRel, p);
    return ROK;
}

/* RLC for our REL: the circuit is idle and the user confirmed. */
S16 siOutE18S06(SiCon *con)
{
    siConStopLegTmrs(con, 2);
    con->outC.conState = 0;
    SiCirCb *cir = con->outC.cir;
    if (cir != nullptr)
        cir->calProcStat = 12;
    SiCb *t = con->tCallCb;
    if (t == nullptr) {
        SLogError(4, 340, 0, "siOutE18S06() Failed,  pointer to upper SAP missing");
    } else {
        SiUiSitRelCfm(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->outC.cirId,
                      body(con));
    }
    if (!con->outC.relResp)
        siGenAlarm(con->outC.cirId, 26);
    if (cir != nullptr && cir->unequipped) {
        cir->unequipped = FALSE;
        cir->transient = FALSE;
        siGenAlarm(con->outC.cirId, 52);
    }
    con->outC.relResp = 0;
    siClearOutCon(con);
    return ROK;
}

/* The user's release response: RLC unless the network completed the release itself. */
S16 siOutE29S07(SiCon *con)
{
    if (!siConReady(con, con->outC.cir, "siOutE29S07", 408, 409, 410))
        return RFAILED;
    if (con->outC.cir->noRspFlgToLw != 1)
        siConSend(con, con->outC.cir, kTypRlc, body(con));
    con->outC.conState = 0;
    con->outC.relResp = 0;
    con->outC.cir->noRspFlgToLw = 0;
    siClearOutCon(con);
    return ROK;
}
