/* The incoming leg's basic call: the IAM offered to the user, address complete and answer from
 * the user, and release in both directions. Each handler checks the call's pointers first and
 * logs its own error number when one is missing. */
#include "si_con.h"

#include <stdio.h>
#include <string.h>

namespace {

enum : U8 { kTypAcm = 0x06, kTypCon = 0x07, kTypAnm = 0x09, kTypRel = 0x0C, kTypRlc = 0x10,
            kTypCpg = 0x2C };
constexpr U8 kCauseProto = 111;

SiAllPdus *body(SiCon *con) { return static_cast<SiAllPdus *>(con->pduSp); }

void errInd(SiCon *con)
{
    SiCb *t = con->tCallCb;
    SiUiSitErrInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->incC.cirId, FALSE,
                  kCauseProto);
}

void relInd(SiCon *con)
{
    SiCb *t = con->tCallCb;
    SiUiSitRelInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->incC.cirId, body(con));
}

/* the leg's own timers: those whose event carries the incoming bit */
/* a received REL, in the states where it is simply reported */
void relReceived(SiCon *con, U8 state)
{
    if (con->incC.cir != nullptr)
        con->incC.cir->noRspFlgToLw = 0;
    siConStopLegTmrs(con, 1);
    con->incC.conState = state;
    con->incC.relResp = 1;
    SiAllPdus *p = body(con);
    if (p != nullptr && p->m.release.auCongLvl.eh.pres && p->m.release.auCongLvl.auCongLvl.pres)
        siGenAlarm(con->incC.cirId, p->m.release.auCongLvl.auCongLvl.val == 1 ? 17 : 18);
    relInd(con);
}

} // namespace

/* The incoming call: an idle, fit circuit takes the call and offers it to the user. */
S16 siIncE16S00(SiCon *con)
{
    con->incC.conPrcs = 0;
    SiCirCb *cir = con->incC.cir;
    if (cir != nullptr)
        cir->noRspFlgToLw = 0;
    if (con->mCallCb == nullptr) {
        SLogError(4, 121, 0, "siIncE16S00() Failed,  pointer to MTP3 cb  missing");
        siClearIncCon(con);
        return RFAILED;
    }
    if (con->tCallCb == nullptr)
        con->tCallCb = siGetCbPtr(con->mCallCb->cbCfg.swtch);
    if (con->tCallCb == nullptr) {
        SLogError(4, 123, 0, "siIncE16S00() Failed,  pointer to upper SAP  missing");
        siClearIncCon(con);
        return RFAILED;
    }
    const SiInitAddress &iam = body(con)->m.initAddress;
    if (cir == nullptr || cir->congest || cir->flwCntrl || cir->cfg.cirType == 1 ||
        cir->calProcStat != 12 ||
        (cir->unequipped && !(iam.cgPtyCat.cgPtyCat.pres && iam.cgPtyCat.cgPtyCat.val == 13))) {
        con->incC.relResp = 0;
        siClearIncCon(con);
        return ROK;
    }
    con->incC.conPrcs = 1;
    cir->calProcStat = 4;
    if (con->key.spInstId == 0) {
        U32 id = 0;
        if (siGetInstId(&id) != ROK) {
            con->incC.relResp = 0;
            siClearIncCon(con);
            return RFAILED;
        }
        con->key.spInstId = id;
        siAddInst(&siInstCp, con);
    }
    U8 e2e = iam.fwdCallInd.end2EndMethInd.pres ? iam.fwdCallInd.end2EndMethInd.val : 0;
    con->end2end = e2e != 0;
    con->useSCCP = e2e > 1;
    U8 cot = iam.natConInd.contChkInd.pres ? iam.natConInd.contChkInd.val : 0;
    if (cot == 1 || cot == 2) {
        con->incC.conState = 1;
    } else {
        con->incC.conState = 2;
    }
    SiCb *t = con->tCallCb;
    SiUiSitConInd(&t->pst, t->suId, 0, con->key.spInstId, con->incC.cirId, body(con));
    return ROK;
}

/* The user's connect response before address complete: CON in the ITU variants, ANM in ANSI. */
S16 siIncE26S02(SiCon *con)
{
    if (!siConReady(con, con->incC.cir, "siIncE26S02", 174, 175, 176))
        return RFAILED;
    switch (con->tCallCb->sapCfg.swtch) {
    case SI_SW_ITUWHITE: case SI_SW_ITUBLUE: case SI_SW_ITUQ767: case SI_SW_ITU97:
    case SI_SW_ETSIV2: case SI_SW_ETSIV3:
        siConSend(con, con->incC.cir, kTypCon, body(con));
        break;
    case SI_SW_ANSI88: case SI_SW_ANSI92: case SI_SW_ANSI95:
        siConSend(con, con->incC.cir, kTypAnm, body(con));
        break;
    default:
        errInd(con);
        return RFAILED;
    }
    con->incC.conState = 4;
    con->incC.cir->calProcStat = 4;
    return ROK;
}

/* The user's answer after address complete. */
S16 siIncE26S03(SiCon *con)
{
    if (!siConReady(con, con->incC.cir, "siIncE26S03", 178, 179, 180))
        return RFAILED;
    siConSend(con, con->incC.cir, kTypAnm, body(con));
    con->incC.conState = 4;
    con->incC.cir->calProcStat = 4;
    return ROK;
}

/* Connection status from the user while the call is offered: ACM moves it on, CPG only goes. */
S16 siIncE27S02(SiCon *con)
{
    if (!siConReady(con, con->incC.cir, "siIncE27S02", 186, 187, 188))
        return RFAILED;
    if (con->sCallCb == nullptr)
        con->exchCalRef = 0;
    switch (con->evntType) {
    case 0:
        siConSend(con, con->incC.cir, kTypAcm, body(con));
        con->incC.conState = 3;
        return ROK;
    case 4:
        siConSend(con, con->incC.cir, kTypCpg, body(con));
        return ROK;
    default:
        errInd(con);
        return RFAILED;
    }
}

/* REL while the call is set up or answered: reported, the user's release response is owed. */
S16 siIncE17SND(SiCon *con)
{
    if (!siConReady(con, con->incC.cir, "siIncE17SND", 132, 133, 0))
        return RFAILED;
    relReceived(con, 7);
    return ROK;
}

/* REL after this side sent one (release collision): the timers of our REL keep running. */
S16 siIncE17S06(SiCon *con)
{
    if (!siConReady(con, con->incC.cir, "siIncE17S06", 132, 133, 0))
        return RFAILED;
    if (con->incC.cir != nullptr)
        con->incC.cir->noRspFlgToLw = 0;
    con->incC.conState = 8;
    con->incC.relResp = 1;
    relInd(con);
    return ROK;
}

/* The user releases: REL with the automatic congestion level; T1 and T5 run for it. */
S16 siIncE28SND(SiCon *con)
{
    if (!siConReady(con, con->incC.cir, "siIncE28SND", 206, 207, 208))
        return RFAILED;
    siConStopLegTmrs(con, 1);
    con->incC.conState = 6;
    con->incC.relResp = 1;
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
    if (con->incC.rel != nullptr) {
        errInd(con);
        return RFAILED;
    }
    siConSend(con, con->incC.cir, kTypRel, p);
    return ROK;
}

/* RLC for our REL: the circuit is idle again and the user gets the release confirmation. */
S16 siIncE18S06(SiCon *con)
{
    siConStopLegTmrs(con, 1);
    con->incC.conState = 0;
    SiCirCb *cir = con->incC.cir;
    if (cir != nullptr)
        cir->calProcStat = 12;
    SiCb *t = con->tCallCb;
    if (t != nullptr)
        SiUiSitRelCfm(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->incC.cirId,
                      body(con));
    else
        siGenAlarm(con->incC.cirId, 26);
    if (cir != nullptr && cir->unequipped) {
        cir->unequipped = FALSE;
        cir->transient = FALSE;
        siGenAlarm(con->incC.cirId, 52);
    }
    con->incC.relResp = 0;
    siClearIncCon(con);
    return ROK;
}

/* The user's release response: RLC, unless the network already completed the release. */
S16 siIncE29S07(SiCon *con)
{
    if (!siConReady(con, con->incC.cir, "siIncE29S07", 215, 216, 217))
        return RFAILED;
    if (con->incC.cir->noRspFlgToLw != 1)
        siConSend(con, con->incC.cir, kTypRlc, body(con));
    con->incC.relResp = 0;
    con->incC.conState = 0;
    siClearIncCon(con);
    return ROK;
}

namespace {

SiAllPdus ownRel; /* large: kept off the task's stack */

/* A REL of this side's own with `cause`: the leg then waits for the RLC with its release in
 * progress. */
void relToNetwork(SiCon *con, U8 cause)
{
    memset(&ownRel, 0, sizeof ownRel);
    SiCauseDgn &c = ownRel.m.release.causeDgn;
    c.eh.pres = c.location.pres = c.cdeStand.pres = c.causeVal.pres = 1;
    c.causeVal.val = cause;
    siConSend(con, con->incC.cir, kTypRel, &ownRel);
    con->incC.conState = 6;
    con->incC.relResp = 1;
}

/* An RLC while the call stands: our own REL goes, the user hears of the release, and the user's
 * release response will send no RLC since the network has completed already. */
S16 unexpectedRlc(SiCon *con, const char *name, bool setRelResp)
{
    // modules get sprintf from the kernel, not snprintf: the precision keeps the text inside t
    char t[96];
    if (con->mCallCb == nullptr || con->incC.cir == nullptr) {
        sprintf(t, "%.40s() Failed,  pointer to MTP3 cb  missing", name);
        SLogError(4, 145, 0, t);
        return RFAILED;
    }
    if (con->tCallCb == nullptr) {
        sprintf(t, "%.40s() Failed,  pointer to upper SAP missing", name);
        SLogError(4, 146, 0, t);
        return RFAILED;
    }
    SiAllPdus *rlc = body(con);
    relToNetwork(con, kCauseProto);
    con->pduSp = rlc;
    relInd(con);
    con->incC.conState = 8;
    con->incC.cir->noRspFlgToLw = 1;
    if (setRelResp)
        con->incC.relResp = 1;
    return ROK;
}

} // namespace

S16 siIncE18SND(SiCon *con) { return unexpectedRlc(con, "siIncE18SND", true); }
S16 siIncE18S04(SiCon *con) { return unexpectedRlc(con, "siIncE18SND", false); }

/* RLC for our REL after the network's own: confirmed; the user's release response is owed. */
S16 siIncE18S08(SiCon *con)
{
    if (con->mCallCb == nullptr) {
        SLogError(4, 150, 0, "siIncE18S08() Failed,  pointer to MTP3 cb  missing");
        return RFAILED;
    }
    siConStopLegTmrs(con, 1);
    SiCb *t = con->tCallCb;
    if (t != nullptr)
        SiUiSitRelCfm(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->incC.cirId,
                      body(con));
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
