/*
 * The outgoing call machine "!cno": the IAM or IAI and the later forward messages encoded from
 * the user's requests, the backward messages decoded into indications, the continuity-check
 * requests, dual seizure, and the release (CLF, RLG). It works on its circuit's areas.
 */
#include "tup_call.h"
#include "tup_unit.h"

#include <array>
#include <string.h>
#include <utility>

namespace tup {

namespace {

// Runs one outgoing call as a state machine: init turns the user's first request into an IAM or a
// continuity check, later requests arrive in p->msg and are encoded, and backward messages arrive
// in p->rec and become indications. The rcvdPdu flag in the circuit's private area records that
// the far end has reacted and keeps later stray messages from resetting the circuit. Release goes
// through clf, which repeats CLF on T6 until RLG arrives or T7 forces a reset. The machine is
// destroyed in end, so each action that leads there does its other work first.
FSMCNTXT *M(FsmPair *p) { return p->machine; }
CIRPRIV *V(FsmPair *p) { return cirPriv(p->machine); }
int cid(FsmPair *p) { return static_cast<int>(cirCfgOf(p->machine).circuitId); }
const TupPdu *pduOf(FsmPair *p) { return static_cast<const TupPdu *>(p->rec); }

U32 refuse(U32, FsmPair *p)
{
    // The code set here is also read back by gsmThenWait to learn whether gsm refused the request.
    setSduCcode(p->msg, TUP_ERR_STATE);
    return 0;
}
bool sdu(FsmPair *p, U8 *w, TupSduFields *f)
{
    // On false neither w nor f has been filled, so callers must return at once.
    if (p->msg == nullptr)
        return false;
    unitRead(p->msg, 0, w);
    tupSduDecode(w, f);
    return true;
}

// --- forward requests ------------------------------------------------------------------------

U32 clf(U32, FsmPair *p)
{
    // A release can come while a continuity result is still awaited, and T1 would then no longer
    // mean anything. T2 may go on running, since its event does nothing in CNO_CLF_SENT.
    stopCirTimer(M(p), T1);
    startCirTimer(M(p), T6);
    // T7 bounds the wait for RLG. The repeats in clfAgain restart only T6, so they cannot push T7
    // further out.
    startCirTimer(M(p), T7);
    countUp(M(p), clfTx);
    sendHeading(M(p), TUP_H_CLF);
    return 0;
}
U32 clfAgain(U32, FsmPair *p)
{
    // Restarting T6 brings the next repeat; the chain is broken by rlgIn or stopClf, which both
    // stop it.
    startCirTimer(M(p), T6);
    countUp(M(p), clfTx);
    sendHeading(M(p), TUP_H_CLF);
    return 0;
}
U32 gsm(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    TupSduFields f;
    if (!sdu(p, w, &f))
        return 0;
    TupCnStFields c;
    tupCnStDecode(w, &c);
    U8 msg[kMaxPdu];
    int n = tupGsmEncode(&c, msg, sizeof msg);
    if (n < 0) /* more digits than the message carries: nothing sent */
        return refuse(0, p);
    countUp(M(p), infoTx);
    sendMessage(M(p), msg, static_cast<U32>(n));
    return 0;
}
// A GSM request that also moves the call on: refused ones leave it where it is.
U32 gsmThenWait(U32, FsmPair *p)
{
    // The move is made here and not in the cell, because a next state in the cell would not depend
    // on the outcome. The test relies on the SDU's code being 0 unless gsm has refused it.
    gsm(0, p);
    if (sduCcode(p->msg) == 0)
        fsmMove(M(p), CNO_IAM_SENT, CNO_EV_GSMREQ);
    return 0;
}
U32 sam(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    TupSduFields f;
    if (!sdu(p, w, &f))
        return 0;
    TupCnStFields c;
    tupCnStDecode(w, &c);
    U8 msg[kMaxPdu];
    int n = tupSamEncode(&c.addrSigs, msg, sizeof msg);
    // A negative length means the digits could not be encoded; the user gets the refusal and the
    // counter stays as it was.
    if (n < 0)
        return refuse(0, p);
    countUp(M(p), subsAdrTx);
    sendMessage(M(p), msg, static_cast<U32>(n));
    return 0;
}
U32 csm(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    TupSduFields f;
    if (!sdu(p, w, &f))
        return 0;
    // Heading 0 stands for a subType that may not be sent forward. Subtype 12 gives TUP_H_OPR and
    // counts oprTx, while 5 and 10, which the incoming machine accepts from its user, are refused
    // here.
    U8 h = f.subType == 11 ? TUP_H_RAN : f.subType == 12 ? TUP_H_OPR : f.subType == 13 ? TUP_H_CCL : 0;
    if (h == 0)
        return refuse(0, p);
    countUp(M(p), h == TUP_H_RAN ? ranTx : h == TUP_H_OPR ? oprTx : cclTx);
    sendHeading(M(p), h);
    return 0;
}
U32 cot(U32, FsmPair *p)
{
    // T1 guards the wait for the user's result, which has now come. The call goes on to
    // CNO_IAM_SENT and waits there for the address complete.
    stopCirTimer(M(p), T1);
    countUp(M(p), contiTx);
    sendHeading(M(p), TUP_H_COT);
    return 0;
}
U32 ccf(U32, FsmPair *p)
{
    stopCirTimer(M(p), T1);
    countUp(M(p), ccfTx);
    sendHeading(M(p), TUP_H_CCF);
    // init sets firstFailure to 1, so the first failed check after an IAM starts T9.
    if (V(p)->firstFailure != 0) {
        startCirTimer(M(p), T9);
    } else {
        tupAlarm(kTrcProgress, 3888, "Second Continuity Check Failure [%d]", cid(p));
        startCirTimer(M(p), T10);
    }
    return 0;
}
U32 secondCcf(U32, FsmPair *p)
{
    stopCirTimer(M(p), T1);
    countUp(M(p), ccfTx);
    sendHeading(M(p), TUP_H_CCF);
    startCirTimer(M(p), T10);
    // For a check that init started itself, the first failure finds firstFailure at 1 and clears
    // it without an alarm; the next one finds 0 and raises it.
    if (V(p)->firstFailure == 0)
        tupAlarm(kTrcError, 3888, "Second Continuity Check Failure [%d]", cid(p));
    V(p)->firstFailure = 0;
    return 0;
}
U32 ccr(U32, FsmPair *p)
{
    // Either timer may be running, depending on which failure came before, so both are stopped.
    // init calls this too, for a call that begins with a check.
    stopCirTimer(M(p), T9);
    stopCirTimer(M(p), T10);
    startCirTimer(M(p), T1);
    countUp(M(p), conChkReqTx);
    sendHeading(M(p), TUP_H_CCR);
    return 0;
}

// --- received backward messages --------------------------------------------------------------

// A message too short for its fields is dropped with the unknown-message alarm.
bool received(FsmPair *p, U32 octets)
{
    // The count excludes the heading: ACM asks for 1 and reads octet 1, MPM asks for 2 and reads
    // octets 1 and 2.
    if (!hasOctets(pduOf(p), octets)) {
        unknownMessage(M(p));
        return false;
    }
    // Set only for a message that passed the length test, so one that is too short does not disarm
    // the reset in trash.
    V(p)->rcvdPdu = 1;
    return true;
}
void cnst90(FsmPair *p, U8 subType, const TupCnStFields &c) { indicate(M(p), 90, subType, fillCnSt, &c); }

U32 acmIn(U32, FsmPair *p)
{
    if (!received(p, 1))
        return 0;
    // Comes after the length test, so an ACM that is too short leaves T2 running.
    stopCirTimer(M(p), T2);
    countUp(M(p), adrCmpltRx);
    TupCnStFields c{};
    c.msgInd = {1, octetOf(pduOf(p), 1)};
    cnst90(p, 0, c);
    return 0;
}
void fillAnswer(U8 *w, const void *a) { tupOctetEncode(static_cast<const TupOctet *>(a), w, TUP_SDU_ANSWERTYPE); }
U32 answerIn(U32, FsmPair *p)
{
    if (!received(p, 0))
        return 0;
    U8 h = octetOf(pduOf(p), 0);
    // Uses the same numbers as the incoming machine's answer request: ANN is 0, ANC is 1 and the
    // remaining answer message is 2.
    TupOctet a{1, static_cast<U8>(h == TUP_H_ANC ? 1 : h == TUP_H_ANN ? 0 : 2)};
    countUp(M(p), answerRx);
    indicate(M(p), 13, 0, fillAnswer, &a);
    return 0;
}
U32 cbkIn(U32, FsmPair *p)
{
    if (!received(p, 0))
        return 0;
    countUp(M(p), cbkRx);
    statusIndication(M(p), 142);
    return 0;
}
// Joins two field groups because indicate hands its fill function a single pointer.
struct Eum {
    TupStaFields s;
    TupStaCallFields c;
};
void fillEum(U8 *w, const void *a)
{
    const Eum *e = static_cast<const Eum *>(a);
    tupStaEncode(&e->s, w);
    tupStaCallEncode(&e->c, w);
}
U32 ubmIn(U32, FsmPair *p)
{
    const TupPdu *d = pduOf(p);
    U8 h = octetOf(d, 0);
    // Only an EUM carries octets that are read here: one indicator and two of point code. The
    // other unsuccessful messages need just their heading.
    if (!received(p, h == TUP_H_EUM ? 3 : 0))
        return 0;
    // The call has failed, so neither a continuity result nor an address complete is awaited any
    // more.
    stopCirTimer(M(p), T1);
    stopCirTimer(M(p), T2);
    countUp(M(p), ubmRx);
    // The subType depends on the circuit's switch type as well as on the heading, so the same
    // message can be reported differently on different circuits.
    U8 subType = tupUbmSubType(h, cirCfgOf(M(p)).switchType);
    if (h == TUP_H_EUM) {
        Eum e{};
        e.c.msgInd = {1, octetOf(d, 1)};
        e.s.pcPres = 1;
        // The point code arrives low octet first: 0x34 in octet 2 and 0x12 in octet 3 give 0x1234.
        e.s.pointCode = static_cast<U32>(octetOf(d, 3)) << 8 | octetOf(d, 2);
        indicate(M(p), TUP_PRIM_STAIND, subType, fillEum, &e);
    } else {
        statusIndication(M(p), subType);
    }
    return 0;
}
U32 accIn(U32, FsmPair *p)
{
    if (!received(p, 1))
        return 0;
    countUp(M(p), accRx);
    TupCnStFields c{};
    c.congLvl = {1, octetOf(pduOf(p), 1)};
    cnst90(p, 15, c);
    return 0;
}
U32 grqIn(U32, FsmPair *p)
{
    if (!received(p, 1))
        return 0;
    countUp(M(p), infoReqRx);
    TupCnStFields c{};
    c.respInd = {1, octetOf(pduOf(p), 1)};
    cnst90(p, 7, c);
    return 0;
}
U32 mpmIn(U32, FsmPair *p)
{
    if (!received(p, 2))
        return 0;
    countUp(M(p), mpmRx);
    TupCnStFields c{};
    // Reverses the order used by the incoming machine: octets 0x34, 0x12 become 0x1234.
    c.chargeInfo = {1, static_cast<U16>(octetOf(pduOf(p), 2) << 8 | octetOf(pduOf(p), 1))};
    cnst90(p, 14, c);
    return 0;
}
U32 plain90(FsmPair *p, Ctr c, U8 subType)
{
    if (!received(p, 0))
        return 0;
    countUp(M(p), c);
    indicate(M(p), 90, subType);
    return 0;
}
U32 oprIn(U32, FsmPair *p) { return plain90(p, oprRx, 12); }
U32 malIn(U32, FsmPair *p) { return plain90(p, malRx, 10); }
U32 csmIn(U32, FsmPair *p)
{
    U8 h = octetOf(pduOf(p), 0);
    // One event covers several headings, so the heading is examined again; whatever is neither FOT
    // nor CCL is reported as RAN.
    return h == TUP_H_FOT ? plain90(p, fotRx, 5) : h == TUP_H_CCL ? plain90(p, cclRx, 13) : plain90(p, ranRx, 11);
}
U32 rlgIn(U32, FsmPair *p)
{
    // Both release timers stop before the end, so neither another CLF nor a reset can follow a
    // completed release.
    stopCirTimer(M(p), T6);
    stopCirTimer(M(p), T7);
    V(p)->rcvdPdu = 1;
    countUp(M(p), rlgRx);
    indicate(M(p), 93, 0);
    // The cell for RLG keeps the state; this event makes the move to CNO_DEAD and destroys the
    // machine, so the user's indication has to go out first.
    return fsmDeliver(CNO_EV_END, p);
}

// --- failures and alerts ---------------------------------------------------------------------

U32 callFailure(U32, FsmPair *p)
{
    // The user now knows of the failure and is expected to release, so a stray message must not
    // reset the circuit in the meantime. The state does not change here.
    V(p)->rcvdPdu = 1;
    statusIndication(M(p), 133);
    return 0;
}
U32 stopClf(U32, FsmPair *p)
{
    // Stops the CLF repeats before the circuit is reset; T7 has already run out when this is
    // reached.
    stopCirTimer(M(p), T6);
    tupAlarm(kTrcError, 3877, "Release Guard Not Received [%d]", cid(p));
    countUp(M(p), cirResRx);
    statusIndication(M(p), 12);
    localReset(M(p));
    return 0;
}
U32 trash(U32, FsmPair *p)
{
    // This action is used only in CNO_IAM_SENT. A call that came back there after a GRQ has
    // rcvdPdu set, so an unexpected message is then ignored instead of resetting the circuit.
    if (V(p)->rcvdPdu)
        return 0;
    tupAlarm(kTrcProgress, 3876, "Connection Machine Out reset circuit [%d]", cid(p));
    countUp(M(p), cirResRx);
    statusIndication(M(p), 12);
    localReset(M(p));
    return 0;
}
U32 checkAlert(U32, FsmPair *p)
{
    // T1 only raises an alarm: the state stays, the timer is not restarted, and the call goes on
    // waiting for the user's result.
    tupAlarm(kTrcCot, 3874, "Waiting for Continuity Check Result[%d]", cid(p));
    return 0;
}
U32 recheckAlert(U32, FsmPair *p)
{
    tupAlarm(kTrcCot, 3875, "Waiting for Continuity Re-Check Request[%d]", cid(p));
    return 0;
}

// IAMs crossed: the end whose point code is higher keeps the even CICs, the other the odd ones.
// Giving way, the call ends and the circuit, idle again, takes the IAM as a new incoming call.
U32 dualSeizure(U32, FsmPair *p)
{
    TupPdu *d = static_cast<TupPdu *>(p->rec);
    if (d == nullptr)
        return 0;
    // The message came from the far end, so its opc is the remote point code. With opc 9 and dpc 5
    // the remote end is higher: on CIC 4 this side gives way, on CIC 5 it keeps the circuit.
    bool remoteHigher = d->data.opc > d->data.dpc;
    bool odd = d->data.cic & 1;
    if (remoteHigher == odd) /* keeping: the IAM is ignored */
        return 0;
    // Read before the END event, because end destroys this machine and V(p) can no longer be used
    // after it.
    FSMCNTXT *cir = V(p)->cir;
    statusIndication(M(p), 147);
    fsmEventRec(CNO_EV_END, nullptr, M(p));
    // The event goes to the circuit's machine, not to this one, and only after the old call has
    // ended, so that the IAM finds the circuit idle.
    return fsmEventRec(CIR_EV_PDU, d, cir);
}

// --- start and end ---------------------------------------------------------------------------

U32 end(U32, FsmPair *p)
{
    FSMCNTXT *m = M(p);
    callEnd(m);
    // The circuit id is read through the machine, which is why this stands before fsmdestroy.
    tupAlarm(kTrcProgress, 3873, "Connection Machine Out ended [%d]", cid(p));
    fsmdestroy(m);
    return 0;
}

U32 init(U32, FsmPair *p)
{
    FSMCNTXT *m = M(p);
    const cnxDataReq *r = static_cast<const cnxDataReq *>(p->rec);
    if (r == nullptr || r->id != kCnxTag) /* an end before any start */
        return fsmEventRec(CNO_EV_FAIL, nullptr, m);
    takeAreas(m, r);
    bool backup = stHaMcState.haState == HA_BACKUP;
    U8 w[TUP_MDU_WIRE_LEN] = {};
    // Cleared so that the tag test reads a defined value when no SDU came with the start.
    TupSduFields f{};
    if (r->sdu != nullptr) {
        unitRead(r->sdu, 0, w);
        tupSduDecode(w, &f);
    }
    // A backup is exempt, since it may be started without a request.
    if (!backup && f.id != TUP_SDU_TAG) { /* no valid request: the call ends at once */
        tupAlarm(0, 3887, "Improper data unit type received");
        return fsmEventRec(CNO_EV_FAIL, nullptr, m);
    }
    CIRPRIV *v = V(p);
    v->spInstId = getInstId(m);
    if (v->spInstId == 0) {
        tupAlarm(kTrcError, 3879, "Connection Machine Out could not get spInstId [%d]", cid(p));
        // The user is told before FAIL ends the call; nothing has been sent to the far end yet.
        callFailure(0, p);
        return fsmEventRec(CNO_EV_FAIL, nullptr, m);
    }
    // Lists the six timers this machine starts. A timer added to an action needs its pair here,
    // and the loop must run before the first start, which can be in ccr a few lines below.
    static const struct {
        int t;
        U16 ev;
    } kTimers[] = {{T1, CNO_EV_T1}, {T2, CNO_EV_T2}, {T6, CNO_EV_T6}, {T7, CNO_EV_T7}, {T9, CNO_EV_T9}, {T10, CNO_EV_T10}};
    for (const auto &t : kTimers) {
        v->tmr[t.t].event = static_cast<S16>(t.ev);
        v->tmr[t.t].cntxt = m;
    }
    if (backup) /* a restore or its end follows */
        return 0;
    // These values start afresh for a new call; 1 means that no repeated check has failed yet.
    v->firstFailure = 1;
    v->circId = f.circId;
    v->rcvdPdu = 0;
    // Such a request asks for a continuity check alone: CCR goes out instead of an IAM, T2 is not
    // started, and the call begins in CNO_RECHECK.
    if (f.evntType == TUP_PRIM_CNTRLREQ && f.subType == 3) {
        tupAlarm(kTrcError, 3878, "Connection Machine Out started continuity check [%d]", cid(p));
        ccr(0, p);
        return fsmEventRec(CNO_EV_CCR, nullptr, m);
    }
    TupConFields c;
    tupConDecode(w, &c);
    U8 msg[kMaxPdu];
    int n = tupIamEncode(&c, msg, sizeof msg);
    if (n < 0) { /* more digits than the message carries: refused, nothing sent */
        setSduCcode(r->sdu, TUP_ERR_STATE);
        return fsmEventRec(CNO_EV_FAIL, nullptr, m);
    }
    sendMessage(m, msg, static_cast<U32>(n));
    countUp(m, initAdrTx);
    // T2 bounds the wait for the address complete; acmIn and ubmIn stop it, and its expiry leads
    // to callFailure.
    startCirTimer(m, T2);
    tupAlarm(kTrcProgress, 3872, "Connection Machine Out started [%d]", cid(p));
    // An indicator of 0x24 masked with 0x30 gives 0x20, so the call waits in CNO_WAIT_COT; 0x00
    // and 0x30 go straight to CNO_IAM_SENT.
    U16 cc = c.msgInd.val & 0x30;
    if (cc == 0x10 || cc == 0x20) {
        startCirTimer(m, T1); /* the user's continuity result is awaited */
        return fsmEventRec(CNO_EV_COT, nullptr, m);
    }
    return fsmEventRec(CNO_EV_PLAIN, nullptr, m);
}

// --- the matrix ------------------------------------------------------------------------------

constexpr U16 kEvents[] = {0x200, 0x201, 0x203, 0x204, 0x205, 0x207, 0x208, 0x209, 0x20A, 0x20B,
                           0x20C, 0x20D, 0x20E, 0x20F, 0x210, 0x211, 0x212, 0x213, 0x214, 0x216,
                           0x217, 0x218, 0x219, 0x21A, 0x21B, 0x21C, 0x21D, 0x21F, 0x400, 0x500};
// Sizes the cell array of each working state, so a new event needs an entry in kEvents as well as
// a case in cellOf.
constexpr size_t kEventCount = sizeof kEvents / sizeof kEvents[0];

constexpr Cell C(U16 ev, FsmAction a = nullptr, U32 next = kStay) { return Cell{ev, a != nullptr ? a : fsmNoop, nullptr, nullptr, next}; }

// A working state's cell, as the transition table has it: a row per event, a column per state.
constexpr Cell cellOf(U16 s, U16 ev)
{
    // This is the state in which several unexpected backward messages lead to trash; elsewhere
    // they are ignored or have an action of their own.
    const bool waitAcm = s == CNO_IAM_SENT;
    switch (ev) {
    case CNO_EV_RELREQ: return s == CNO_CLF_SENT ? C(ev, clf) : C(ev, clf, CNO_CLF_SENT);
    case CNO_EV_CBK:
        // A CBK during release takes the call back to CNO_ACM_RCVD while T6 may still be running;
        // the T6 case below then repeats CLF and returns to CNO_CLF_SENT.
        return s == CNO_CLF_SENT ? C(ev, cbkIn, CNO_ACM_RCVD) : s == CNO_ANSWERED ? C(ev, cbkIn) : waitAcm ? C(ev, trash) : C(ev);
    case CNO_EV_GSMREQ:
        // gsmThenWait has no next state in its cell because it moves the call itself, and only
        // when the request was accepted.
        return s == CNO_GRQ_RCVD ? C(ev, gsmThenWait) : s == CNO_ACM_RCVD ? C(ev, gsm) : C(ev, refuse);
    case CNO_EV_SAMREQ:
        return s == CNO_GRQ_RCVD || waitAcm || s == CNO_WAIT_COT ? C(ev, sam) : C(ev, refuse);
    case CNO_EV_ACM: return s == CNO_GRQ_RCVD || waitAcm ? C(ev, acmIn, CNO_ACM_RCVD) : C(ev);
    case CNO_EV_ANSWER: return s == CNO_ACM_RCVD ? C(ev, answerIn, CNO_ANSWERED) : waitAcm ? C(ev, trash) : C(ev);
    case CNO_EV_GRQ: return waitAcm ? C(ev, grqIn, CNO_GRQ_RCVD) : C(ev);
    case CNO_EV_RLG: return s == CNO_CLF_SENT ? C(ev, rlgIn) : waitAcm ? C(ev, trash) : C(ev);
    case CNO_EV_UBM:
        // The move to CNO_CLF_SENT sends no CLF by itself; that follows with the user's release
        // request, which this state answers with clf.
        return s == CNO_CLF_SENT ? C(ev, ubmIn) : s >= CNO_GRQ_RCVD && s <= CNO_WAIT_COT ? C(ev, ubmIn, CNO_CLF_SENT) : C(ev);
    case CNO_EV_MPM: return s >= CNO_ANSWERED && s <= CNO_IAM_SENT ? C(ev, mpmIn) : C(ev);
    case CNO_EV_OPR: return s >= CNO_ANSWERED && s <= CNO_IAM_SENT ? C(ev, oprIn) : C(ev);
    case CNO_EV_MAL: return s >= CNO_GRQ_RCVD && s <= CNO_IAM_SENT ? C(ev, malIn) : C(ev);
    case CNO_EV_CSM: return s == CNO_ANSWERED ? C(ev, csmIn) : waitAcm ? C(ev, trash) : C(ev);
    case CNO_EV_COTCCF: case CNO_EV_OTHER: return waitAcm ? C(ev, trash) : C(ev);
    case CNO_EV_ACC: return s == CNO_CLF_SENT ? C(ev, accIn) : waitAcm ? C(ev, trash) : C(ev);
    case CNO_EV_CSMREQ: return s <= CNO_IAM_SENT ? C(ev, csm) : C(ev, refuse);
    case CNO_EV_T2: return s == CNO_GRQ_RCVD || waitAcm ? C(ev, callFailure) : C(ev);
    case CNO_EV_T6: return s == CNO_CLF_SENT ? C(ev, clfAgain) : s == CNO_ACM_RCVD ? C(ev, clfAgain, CNO_CLF_SENT) : C(ev);
    case CNO_EV_T7: return s == CNO_CLF_SENT ? C(ev, stopClf) : C(ev);
    case CNO_EV_IAM: return waitAcm ? C(ev, dualSeizure) : C(ev);
    case CNO_EV_COTREQ: return s == CNO_WAIT_COT ? C(ev, cot, CNO_IAM_SENT) : C(ev, refuse);
    case CNO_EV_CCFREQ:
        // The two actions differ in how they treat firstFailure: ccf reads it to choose the timer,
        // secondCcf clears it for the alarm.
        return s == CNO_WAIT_COT ? C(ev, ccf, CNO_CCF_SENT) : s == CNO_RECHECK ? C(ev, secondCcf, CNO_CCF_SENT) : C(ev, refuse);
    // CNO_CCF_SENT and CNO_RECHECK alternate here: each failure leads to the first, each new check
    // request to the second.
    case CNO_EV_CCRREQ: return s == CNO_CCF_SENT ? C(ev, ccr, CNO_RECHECK) : C(ev, refuse);
    case CNO_EV_T1: return s == CNO_WAIT_COT || s == CNO_RECHECK ? C(ev, checkAlert) : C(ev);
    case CNO_EV_T9: case CNO_EV_T10: return s == CNO_CCF_SENT ? C(ev, recheckAlert) : C(ev);
    case CNO_EV_END: case CNO_EV_DROP: return C(ev, end, CNO_DEAD);
    default: return C(ev); /* 0x500: answered stays */
    }
}

// Evaluates cellOf for every listed event at compile time, so each working state has its finished
// table before the program runs.
template <U16 S> struct Working {
    static constexpr std::array<Cell, kEventCount> cells = [] {
        std::array<Cell, kEventCount> c{};
        for (size_t i = 0; i < kEventCount; i++)
            c[i] = cellOf(S, kEvents[i]);
        return c;
    }();
    static constexpr auto rows = tupEncode<tupRows(cells)>(cells);
};

// END has a row here besides FAIL, so a call can also be ended before it has reached a working
// state.
TUP_STATE_TABLE(kCreated,
                {CNO_EV_END, end, nullptr, nullptr, CNO_DEAD},
                {CNO_EV_INIT, init, nullptr, nullptr, kStay},
                {CNO_EV_PLAIN, nullptr, nullptr, nullptr, CNO_IAM_SENT},
                {CNO_EV_COT, nullptr, nullptr, nullptr, CNO_WAIT_COT},
                {CNO_EV_CCR, nullptr, nullptr, nullptr, CNO_RECHECK},
                {CNO_EV_FAIL, end, nullptr, nullptr, CNO_DEAD},
                {CNO_EV_RESTORE, nullptr, nullptr, nullptr, CNO_ANSWERED});
TUP_EMPTY_STATE(kDead);

// Depends on the states from CNO_CLF_SENT up to CNO_DEAD being numbered without gaps.
constexpr U16 kWorking = CNO_DEAD - CNO_CLF_SENT; /* 8 */

template <size_t... I> constexpr std::array<const EVN_ENTITY *, kWorking + 2> tables(std::index_sequence<I...>)
{
    return {kCreated.data(), Working<static_cast<U16>(CNO_CLF_SENT + I)>::rows.data()..., kDead.data()};
}
constexpr auto kTables = tables(std::make_index_sequence<kWorking>{});

template <size_t... I> constexpr std::array<StateCells, kWorking + 1> cellTable(std::index_sequence<I...>)
{
    // Each entry carries its state number and cell count, because the created state has fewer
    // cells than the 30 of a working state.
    return {StateCells{CNO_CREATED, kCreatedCells.data(), kCreatedCells.size()},
            StateCells{static_cast<U16>(CNO_CLF_SENT + I), Working<static_cast<U16>(CNO_CLF_SENT + I)>::cells.data(),
                       kEventCount}...};
}
constexpr auto kCellTable = cellTable(std::make_index_sequence<kWorking>{});

} // namespace

// Names the first and last state along with the tables, so the order in kTables and the state
// numbers must be changed together.
const FSM_STATE_TBL cnoStates = {CNO_CREATED, CNO_DEAD, kTables.data(), nullptr};
const StateCells *const cnoCells = kCellTable.data();
const size_t cnoCellCount = kCellTable.size();

} // namespace tup
