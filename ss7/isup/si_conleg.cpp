/* What both call machines do the same way on their own leg: the call reference of sent and
 * received messages, indications to the user, suspend and resume, call modification, facility
 * and user-to-user messages, and the circuit reset events. The handlers of si_coninc*.cpp and
 * si_conout*.cpp call these with their leg and their own error numbers. */
#include "si_conleg.h"

#include <string.h>

// Switch type of the network side, taken from the MTP3 block. -1 stands for no block, so callers
// can compare the result without testing the pointer first.
S16 siConNetSw(const SiCon *con)
{
    return con->mCallCb != nullptr ? con->mCallCb->cbCfg.swtch : -1;
}
// The same for the user's side, from the upper SAP. The two sides are configured separately, so a
// handler has to pick the one its rule is about.
S16 siConUserSw(const SiCon *con)
{
    return con->tCallCb != nullptr ? con->tCallCb->sapCfg.swtch : -1;
}
// True for the switch types on which circuit reservation (CRM, CRA) is served.
bool siAnsiRes(S16 sw) { return sw == SI_SW_ANSI92 || sw == SI_SW_ANSI95 || sw == SI_SW_ANSIBICC; }

// Checks the pointers a handler needs and logs under the error numbers of the leg's own machine.
// Each set lists the numbers for the MTP3 block, the upper SAP and the circuit, in that order.
bool siLegReady(SiCon *con, const SiConLeg &leg, const char *name, SiLegErrs inc, SiLegErrs out)
{
    // The leg is recognised by its address. It must be the one inside con, by reference; a copy of
    // incC would pass for the outgoing leg.
    const SiLegErrs &e = &leg == &con->incC ? inc : out;
    return siConReady(con, leg.cir, name, e.noM, e.noT, e.noCir);
}

// Hands an unexpected message to the machine that owns the leg, told apart by address as in
// siLegReady.
S16 siLegUnxMsg(SiCon *con, SiConLeg &leg)
{
    return &leg == &con->incC ? siIncUNXMSG(con, leg) : siOutUNXMSG(con, leg);
}

// The counterpart for a request from the user that does not fit the call's state.
S16 siLegUnxReq(SiCon *con, SiConLeg &leg)
{
    return &leg == &con->incC ? siIncUNXEVT(con, leg) : siOutUNXEVT(con, leg);
}

// pduSp carries no type, so the caller must know which message it holds and read the matching
// member of m.
SiAllPdus *siConBody(SiCon *con) { return static_cast<SiAllPdus *>(con->pduSp); }

// Finds the call reference inside a body, for reading in siConLearnRef and for writing in
// siConSendRef. The result points into p and lives no longer than p does.
SiCallRef *siCallRefOf(SiAllPdus *p, U8 type)
{
    if (p == nullptr)
        return nullptr;
    switch (type) {
    case SI_MT_IAM: return &p->m.initAddress.callRef;
    case SI_MT_ACM: return &p->m.addrComplete.callRef;
    // Types that share one body layout share a case: CON with ANM, the three modification
    // messages, and SUS with RES.
    case SI_MT_CON: case SI_MT_ANM: return &p->m.answer.callRef;
    case SI_MT_CPG: return &p->m.callProgress.callRef;
    case SI_MT_INF: return &p->m.information.callRef;
    case SI_MT_INR: return &p->m.informReq.callRef;
    case SI_MT_FOT: return &p->m.fwdTransfer.callRef;
    case SI_MT_CMR: case SI_MT_CMC: case SI_MT_CMRJ: return &p->m.calModReq.callRef;
    case SI_MT_SUS: case SI_MT_RES: return &p->m.suspend.callRef;
    case SI_MT_USR: return &p->m.usr2Usr.callRef;
    // Types without a case, such as the facility messages, give null, and the callers then skip
    // the reference.
    default: return nullptr;
    }
}

// Stores the far end's call reference on the leg, from the received message in con->pduSp. A
// stored reference is not replaced by a later one.
void siConLearnRef(SiCon *con, SiConLeg &leg, U8 type)
{
    const SiCallRef *r = siCallRefOf(siConBody(con), type);
    // A dCallRef of 0 means none learned yet.
    if (r == nullptr || !r->eh.pres || leg.dCallRef != 0 || con->mCallCb == nullptr)
        return;
    // References are exchanged just when an SCCP block exists for the network's switch and is in
    // state 1. The pointer stays in con for siConEndToEnd, which tests the state again.
    con->sCallCb = siGetSCbPtr(con->mCallCb->cbCfg.swtch);
    if (con->sCallCb == nullptr || con->sCallCb->state != 1)
        return;
    // From here on siConSendRef puts references into sent messages. If the message had no call id,
    // dCallRef stays 0 and a later message can still supply it.
    con->exchCalRef = 1;
    leg.dCallRef = r->callId.pres ? r->callId.val : 0;
    leg.dpc = r->pntCde.pres ? r->pntCde.val : 0;
}

namespace {
SiAllPdus emptyBody; /* large: kept off the task's stack */
} // namespace

// Sends a message on the leg's circuit and fills in the call reference that mode asks for. Without
// a circuit or MTP3 block it returns silently, so callers that must report this check beforehand.
void siConSendRef(SiCon *con, SiConLeg &leg, U8 type, SiAllPdus *p, SiRefMode mode)
{
    if (leg.cir == nullptr || con->mCallCb == nullptr)
        return;
    // The one empty body is shared by all calls, and an earlier send may have written a reference
    // into it, so it is cleared each time.
    if (p == nullptr) {
        memset(&emptyBody, 0, sizeof emptyBody);
        p = &emptyBody;
    }
    SiCallRef *r = siCallRefOf(p, type);
    // When no reference is exchanged, or the type has none, the body goes out as it came.
    if (con->exchCalRef == 1 && r != nullptr && mode != SI_REF_NONE) {
        // This writes into the caller's body, which may be con->pduSp itself.
        r->eh.pres = r->callId.pres = r->pntCde.pres = 1;
        // Our own instance number and point code are used for SI_REF_LOCAL, and for SI_REF_LEG as
        // long as nothing was learned. With dCallRef 0 the id is spInstId; with dCallRef 77 it is
        // 77, at leg.dpc.
        if (mode == SI_REF_LOCAL || (mode == SI_REF_LEG && leg.dCallRef == 0)) {
            r->callId.val = con->key.spInstId;
            r->pntCde.val = siCp.genCfg.opc;
        } else if (mode == SI_REF_LEG) {
            r->callId.val = leg.dCallRef;
            r->pntCde.val = leg.dpc;
        } else { /* the far end's reference at the circuit's own DPC */
            r->callId.val = leg.dCallRef;
            r->pntCde.val = leg.cir->key.k2.dpc;
        }
    }
    siConSend(con, leg.cir, type, p);
}

/* ---- indications */

void siConCnSt(SiCon *con, const SiConLeg &leg, U8 evntType)
{
    // The upper SAP is not tested here, nor in siConSta and siConRelInd, so the caller must have
    // checked it first, as siLegReady and READY do.
    SiCb *t = con->tCallCb;
    SiUiSitCnStInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId, siConBody(con),
                   evntType);
}

// The user's instance is a parameter because a reservation is reported with 0, before the user has
// a call of its own. withBody false sends a null body.
void siConSta(SiCon *con, const SiConLeg &leg, U8 evntType, bool withBody, U32 suInstId)
{
    SiCb *t = con->tCallCb;
    SiUiSitStaInd(&t->pst, t->suId, suInstId, con->key.spInstId, leg.cirId, FALSE, evntType,
                  withBody ? siConBody(con) : nullptr);
}

// Tells the user of a release, with the received message as its body.
void siConRelInd(SiCon *con, const SiConLeg &leg)
{
    SiCb *t = con->tCallCb;
    SiUiSitRelInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId, siConBody(con));
}

// Confirms a release to the user. It tests the upper SAP itself, so it may be called for a call
// without one.
void siConRelCfm(SiCon *con, const SiConLeg &leg)
{
    SiCb *t = con->tCallCb;
    if (t != nullptr)
        SiUiSitRelCfm(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId,
                      siConBody(con));
}

/* ---- received messages of an established call */

bool siConNetInit(SiCon *con, U8 type)
{
    // SUS and RES share the suspend layout, so the type is not needed to find the indicator.
    const SiAllPdus *p = siConBody(con);
    (void)type;
    if (p == nullptr)
        return false;
    // 1 marks a network initiated suspend or resume. A missing parameter or value gives false,
    // which the callers treat as initiated by the user.
    const SiSusResInd &r = p->m.suspend.suspResInd;
    return r.eh.pres && r.susResInd.pres && r.susResInd.val == 1;
}

// A received SUS. suspDir keeps bit 0x1 for a network suspend from the far end and 0x2 for one
// sent from here; state 4 is answered and 5 suspended. inState4 says that the call was not yet
// suspended.
void siConSusRx(SiCon *con, SiConLeg &leg, bool inState4, bool noUserTimer)
{
    // The leg's bit is added to a timer base, so the two legs of a call run separate timers.
    S16 bit = siConLegBit(con, leg);
    bool net = siConNetInit(con, SI_MT_SUS);
    if (net) {
        leg.suspDir |= 0x1;
        if (inState4)
            leg.conState = 5;
    }
    SiCb *t = con->tCallCb;
    SiUiSitSuspInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId, siConBody(con));
    // In an already suspended call the user is told, but no timer is started again.
    if (!inState4)
        return;
    // A network suspend runs T6. Another one runs T2, unless the caller rules that out as
    // siIncSusAnswered does for ANSI.
    if (net)
        siStartConTmr(static_cast<S16>(SI_T6_BASE + bit), con, t);
    else if (!noUserTimer)
        siStartConTmr(static_cast<S16>(SI_T2_BASE + bit), con, t);
}

// A received RES undoes what siConSusRx did: it ends the matching timer and, for a network resume,
// the far end's bit.
void siConResRx(SiCon *con, SiConLeg &leg)
{
    S16 bit = siConLegBit(con, leg);
    if (siConNetInit(con, SI_MT_RES)) {
        siStopConTmr(con, static_cast<S16>(SI_T6_BASE + bit));
        leg.suspDir &= static_cast<U16>(~0x1);
        // The call is answered again when neither side holds it. suspDir 0x3 becomes 0x2 and stays
        // in state 5; 0x1 becomes 0 and returns to 4.
        if (leg.suspDir == 0)
            leg.conState = 4;
    } else {
        // A suspend that is not network initiated changed no state, so stopping T2 is enough.
        siStopConTmr(con, static_cast<S16>(SI_T2_BASE + bit));
    }
    SiCb *t = con->tCallCb;
    SiUiSitResmInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId, siConBody(con));
}

// The user's own suspend: SUS is sent first, then bit 0x2 is noted if it is network initiated. No
// timer starts on this side.
void siConSusReq(SiCon *con, SiConLeg &leg, bool inState4)
{
    siConSendRef(con, leg, SI_MT_SUS, siConBody(con), SI_REF_CIRDPC);
    if (siConNetInit(con, SI_MT_SUS)) {
        if (inState4)
            leg.conState = 5;
        leg.suspDir |= 0x2;
    }
}

// Mirror of siConSusReq. Clearing bit 0x2 leaves a suspend from the far end (0x1) in force, and
// with it state 5.
void siConResReq(SiCon *con, SiConLeg &leg)
{
    siConSendRef(con, leg, SI_MT_RES, siConBody(con), SI_REF_CIRDPC);
    if (siConNetInit(con, SI_MT_RES)) {
        leg.suspDir &= static_cast<U16>(~0x2);
        if (leg.suspDir == 0)
            leg.conState = 4;
    }
}

// Turns a received message's index into the user's facility event. The results are the positions
// in kFacType in siConFacReq, so the two must be changed together. An index not listed counts as
// FAC.
U8 siFacEvnt(U8 msgIdx)
{
    switch (msgIdx) {
    case 10: return 1; /* FAA */
    case 11: return 2; /* FRJ */
    case 12: return 5; /* FAR */
    case 53: return 3; /* FAI */
    case 54: return 4; /* FAD */
    default: return 0; /* FAC */
    }
}

void siConFacRx(SiCon *con, const SiConLeg &leg)
{
    // evntType holds the received message's index here, while in siConFacReq it is the user's
    // event type.
    SiCb *t = con->tCallCb;
    SiUiSitFacInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId,
                  siFacEvnt(con->evntType), siConBody(con));
}

/* the end-to-end messages: through SCCP when the call chose the SCCP method and its SCCP-type
 * SAP is bound (the call then outlives its release under T31), a pass-along message when the
 * call asks for end-to-end signalling and pass-along is not ignored, else the plain message */
void siConEndToEnd(SiCon *con, SiConLeg &leg, U8 type, SiAllPdus *p)
{
    SiCb *s = con->sCallCb;
    // sccpUsed is set as soon as one message has gone this way. Messages sent by this path get no
    // call reference from here.
    if (s != nullptr && s->state == 1 && con->useSCCP && leg.cir != nullptr) {
        siGenScPdu(s, type, p, leg.cir->cfg.altOpc, leg.cir->cfg.dpc, FALSE);
        con->sccpUsed = 1;
        return;
    }
    SiCb *n = con->mCallCb;
    if (con->end2end && !siCp.genCfg.igPassAlng && n != nullptr && leg.cir != nullptr) {
        Buffer *m = nullptr;
        // If the message cannot be built, nothing is sent and the caller is not told.
        if (siBldPdu(n, type, leg.cir->key.k2.cic, p, &m) != ROK)
            return;
        /* the message goes behind the pass-along type, after the CIC */
        U8 cicLen = siIsBicc(n->cbCfg.swtch) ? 4 : 2;
        Data cic[4] = {};
        // The CIC is taken off the front so that 0x28 can go before the message type. Octets are
        // then put back last first, because each one lands at the front: for two, cic[1] and then
        // cic[0].
        SRemPreMsgMult(cic, cicLen, m);
        SAddPreMsg(0x28, m);
        for (int i = cicLen - 1; i >= 0; i--)
            SAddPreMsg(cic[i], m);
        // overRide belongs to the MTP3 block, which other calls use too, so it carries the
        // circuit's ssf for this one send and goes back to 0xFF.
        n->overRide = leg.cir->cfg.ssf;
        siSndMsg(n, m, leg.cir->key.k2.opc, leg.cir->key.k2.dpc, con->lnkSel, FALSE, 0);
        n->overRide = 0xFF;
        return;
    }
    siConSendRef(con, leg, type, p, SI_REF_LEG);
}

bool siConFacReq(SiCon *con, SiConLeg &leg)
{
    // Indexed by the user's event type, 0 for FAC to 5 for FAR. Entries are one byte each, so
    // sizeof gives their number.
    static const U8 kFacType[] = {SI_MT_FAC, SI_MT_FAA, SI_MT_FRJ, SI_MT_FAI, SI_MT_FAD,
                                  SI_MT_FAR};
    // From 6 on there is no message for the type; the user gets an error indication with 111 and
    // siLegFacReq returns RFAILED.
    if (con->evntType >= sizeof kFacType) {
        siConErrInd(con, leg, 111);
        return false;
    }
    siConEndToEnd(con, leg, kFacType[con->evntType], siConBody(con));
    return true;
}

// The answer is FRJ when the body carries a cause, else FAA; a call without a body therefore
// accepts.
void siConFacRsp(SiCon *con, SiConLeg &leg)
{
    SiAllPdus *p = siConBody(con);
    bool rej = p != nullptr && p->m.facilRejct.causeDgn.eh.pres;
    siConEndToEnd(con, leg, rej ? SI_MT_FRJ : SI_MT_FAA, p);
}

/* the user's data: a raw pass-along parameter (event type 0), else a USR */
void siConDatReq(SiCon *con, SiConLeg &leg)
{
    SiAllPdus *p = siConBody(con);
    if (con->evntType != 0) {
        siConEndToEnd(con, leg, SI_MT_USR, p);
        return;
    }
    SiCb *n = con->mCallCb;
    // A raw request needs the parameter and a circuit; without either, nothing is sent.
    if (p == nullptr || !p->m.passAlong.passAlng.eh.pres || leg.cir == nullptr)
        return;
    Buffer *m = nullptr;
    if (SGetMsg(n->pst.region, n->pst.pool, &m) != ROK)
        return;
    U32 cic = leg.cir->key.k2.cic;
    U8 cicLen = siIsBicc(n->cbCfg.swtch) ? 4 : 2;
    bool ok = true;
    // The CIC goes in low octet first: 0x0123 on two octets gives 0x23, then 0x01. BICC uses four
    // octets. The loop stops at the first failure.
    for (U8 i = 0; i < cicLen && ok; i++)
        ok = SAddPstMsg(static_cast<Data>(cic >> (8 * i)), m) == ROK;
    ok = ok && SAddPstMsg(0x28, m) == ROK;
    const SiPassAlng &pa = p->m.passAlong.passAlng;
    // The length is cut to the size of the array, so the copy cannot read past it. With length 0
    // the message goes out with the CIC and 0x28 alone.
    U8 len = pa.passAlng.len > sizeof pa.passAlng.val ? sizeof pa.passAlng.val : pa.passAlng.len;
    ok = ok && (len == 0 || SAddPstMsgMult(pa.passAlng.val, len, m) == ROK);
    // The buffer has not been handed to siSndMsg yet, so it must be given back here.
    if (!ok) {
        SPutMsg(m);
        SLogError(1, 1343, 0, "SAddPstMsg failed in siIncDatReq");
        return;
    }
    n->overRide = leg.cir->cfg.ssf;
    siSndMsg(n, m, leg.cir->key.k2.opc, leg.cir->key.k2.dpc, con->lnkSel, FALSE, 0);
    n->overRide = 0xFF;
}

void siConUsrRx(SiCon *con, const SiConLeg &leg)
{
    if (con->mCallCb->cbCfg.swtch == SI_SW_ANSI92)
        return; /* discarded */
    // The event type is fixed at 1, matching siConDatReq, where a type other than 0 stands for
    // USR.
    SiCb *t = con->tCallCb;
    SiUiSitDatInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, leg.cirId, 1,
                  siConBody(con));
}

/* ---- call modification */

bool siConModRx(SiCon *con, SiConLeg &leg, U8 type, U8 evntType)
{
    // The reference is learned even if the message then proves to be unexpected.
    siConLearnRef(con, leg, type);
    // CMC and CMRJ fit just while a modification is open. Closing it here makes a repeated one
    // return false, and the callers treat that as an unexpected message.
    if (leg.cllModProc != 1)
        return false;
    leg.cllModProc = 0;
    siConCnSt(con, leg, evntType);
    return true;
}

// A received CMR. If the user's SAP allows modification, it is marked open and goes up as event 1;
// otherwise CMRJ is returned at once, with our own reference, and the user hears nothing.
void siConCmrRx(SiCon *con, SiConLeg &leg)
{
    siConLearnRef(con, leg, SI_MT_CMR);
    if (con->tCallCb->sapCfg.allCallMod) {
        leg.cllModProc = 1;
        siConCnSt(con, leg, 1);
        return;
    }
    siConSendRef(con, leg, SI_MT_CMRJ, nullptr, SI_REF_LOCAL);
}

/* ---- connection status requests */

bool siUsrIn(S16 sw, std::initializer_list<S16> set)
{
    // An empty set gives false.
    for (S16 s : set)
        if (s == sw)
            return true;
    return false;
}

/* INR once per T33 */
void siConInrReq(SiCon *con, SiConLeg &leg)
{
    S16 t33 = static_cast<S16>(SI_T33_BASE + siConLegBit(con, leg));
    // A further request while this leg's T33 runs is dropped without telling the user.
    if (siConTmrRuns(con, t33))
        return;
    siConSendRef(con, leg, SI_MT_INR, siConBody(con), SI_REF_LEG);
    siStartConTmr(t33, con, con->tCallCb);
}

/* ---- circuit reset events on a leg (event 36) */

void siConResetLeg(SiCon *con, SiConLeg &leg, bool stopTimers, U8 procStatOnClear)
{
    // Carries out the reset noted in con->resDir. Direction 2 starts a release on the leg, 1 and 3
    // clear it, and another value does no more than the optional timer stop.
    S16 bit = siConLegBit(con, leg);
    if (stopTimers)
        siConStopLegTmrs(con, bit);
    // The direction is taken and zeroed before acting on it, so one reset is carried out once.
    U8 dir = con->resDir;
    con->resDir = 0;
    if (dir == 2) {
        // State 6 with relResp 1 under T16 and T17. These start after the stop above, which would
        // otherwise end them again.
        leg.conState = 6;
        leg.relResp = 1;
        siStartConTmr(static_cast<S16>(SI_T16_BASE + bit), con, con->tCallCb);
        siStartConTmr(static_cast<S16>(SI_T17_BASE + bit), con, con->tCallCb);
    } else if (dir == 1 || dir == 3) {
        leg.conState = 0;
        leg.relResp = 0;
        // 0 means that the circuit's status is left alone. It is written before the clear, while
        // the leg still refers to its circuit.
        if (procStatOnClear != 0 && leg.cir != nullptr)
            leg.cir->calProcStat = procStatOnClear;
        if (&leg == &con->incC)
            siClearIncCon(con);
        else
            siClearOutCon(con);
    }
}

/* ---- the cells both machines share: the same work on either leg */

/* REL again while the user's response is owed: told again. */
S16 siLegRelWaitRelRsp(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegRelWaitRelRsp", {137, 138, 0}, {318, 319, 0}))
        return RFAILED;
    // The alarm check comes before the indication. The leg's state does not change, so the user's
    // response is still awaited.
    siConAclAlarm(con, leg);
    siConRelInd(con, leg);
    return ROK;
}

S16 siLegCmcAnswered(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegCmcAnswered", {73, 74, 0}, {272, 273, 0}))
        return RFAILED;
    // On ANSI92 the test ends at its first half, so neither the reference nor cllModProc is
    // touched. Elsewhere a CMC without an open modification is unexpected too.
    if (siConNetSw(con) == SI_SW_ANSI92 || !siConModRx(con, leg, SI_MT_CMC, 2))
        return siLegUnxMsg(con, leg);
    return ROK;
}

S16 siLegCmrAnswered(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegCmrAnswered", {77, 78, 79}, {276, 277, 278}))
        return RFAILED;
    // ANSI92 knows no call modification here, so the request is not even refused with CMRJ.
    if (siConNetSw(con) == SI_SW_ANSI92)
        return siLegUnxMsg(con, leg);
    siConCmrRx(con, leg);
    return ROK;
}

S16 siLegCmrjAnswered(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegCmrjAnswered", {82, 83, 0}, {281, 282, 0}))
        return RFAILED;
    // Same path as a CMC, but the user sees event 3 instead of 2.
    if (siConNetSw(con) == SI_SW_ANSI92 || !siConModRx(con, leg, SI_MT_CMRJ, 3))
        return siLegUnxMsg(con, leg);
    return ROK;
}

S16 siLegCpgWaitAnm(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegCpgWaitAnm", {285, 286, 0}, {285, 286, 0}))
        return RFAILED;
    // The reference is taken before the progress goes up as event 4; the leg goes on waiting for
    // its answer.
    siConLearnRef(con, leg, SI_MT_CPG);
    siConCnSt(con, leg, 4);
    return ROK;
}

S16 siLegCfn(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegCfn", {86, 87, 0}, {288, 289, 0}))
        return RFAILED;
    // A confusion message is passed on with its body as event 7 and has no effect on the call.
    siConSta(con, leg, 7, true, con->suInstId);
    return ROK;
}

// The acceptance of a facility ends here: the pointers are checked, but the user is not told and
// the call does not change.
S16 siLegFaa(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegFaa", {98, 99, 0}, {294, 295, 0}))
        return RFAILED;
    return ROK;
}

// A rejected facility is treated in the same way as an accepted one.
S16 siLegFrj(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegFrj", {101, 102, 0}, {297, 298, 0}))
        return RFAILED;
    return ROK;
}

S16 siLegFac(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegFac", {104, 105, 0}, {300, 301, 0}))
        return RFAILED;
    siConFacRx(con, leg);
    return ROK;
}

S16 siLegUsr(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegUsr", {167, 168, 0}, {361, 362, 0}))
        return RFAILED;
    // On ANSI92 the message is discarded inside, and the result is still ROK.
    siConUsrRx(con, leg);
    return ROK;
}

S16 siLegResSusp(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegResSusp", {155, 156, 0}, {352, 353, 0}))
        return RFAILED;
    siConResRx(con, leg);
    return ROK;
}

S16 siLegSusSusp(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegSusSusp", {164, 165, 0}, {358, 359, 0}))
        return RFAILED;
    // inState4 false keeps the state and starts no timer, so the last argument has no effect on
    // this path.
    siConSusRx(con, leg, false, true);
    return ROK;
}

S16 siLegSuspReqAnswered(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegSuspReqAnswered", {225, 226, 227}, {418, 419, 420}))
        return RFAILED;
    // From the answered state a network initiated request also moves the leg to state 5;
    // siLegSuspReqSusp passes false because the leg is there already.
    siConSusReq(con, leg, true);
    return ROK;
}

S16 siLegSuspReqSusp(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegSuspReqSusp", {229, 230, 231}, {422, 423, 424}))
        return RFAILED;
    siConSusReq(con, leg, false);
    return ROK;
}

S16 siLegResmReqSusp(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegResmReqSusp", {233, 234, 235}, {426, 427, 428}))
        return RFAILED;
    // The leg returns to state 4 just when no suspend from the far end remains.
    siConResReq(con, leg);
    return ROK;
}

S16 siLegDatReq(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegDatReq", {222, 223, 224}, {415, 416, 417}))
        return RFAILED;
    // A user on the JNTT switch may not send this data, so the request is handled as an unexpected
    // one.
    if (siConUserSw(con) == SI_SW_JNTT)
        return siLegUnxReq(con, leg);
    siConDatReq(con, leg);
    return ROK;
}

S16 siLegFacReq(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegFacReq", {237, 238, 239}, {430, 431, 201}))
        return RFAILED;
    // False comes from an event type without a message, for which the user has already had its
    // error indication.
    return siConFacReq(con, leg) ? ROK : RFAILED;
}

S16 siLegFacRsp(SiCon *con, SiConLeg &leg)
{
    if (!siLegReady(con, leg, "siLegFacRsp", {240, 241, 242}, {432, 433, 434}))
        return RFAILED;
    siConFacRsp(con, leg);
    return ROK;
}
