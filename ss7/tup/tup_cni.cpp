/*
 * The incoming call machine "!cni": the forward messages of a call decoded into indications,
 * the user's backward requests encoded into TUP messages, the call-failure procedure after an
 * unsuccessful backward message (CFL at t3, every t4, reset at t5) and the release guard. It
 * works on its circuit's areas.
 */
#include "tup_call.h"
#include "tup_unit.h"

#include <array>
#include <string.h>
#include <utility>

namespace tup {

namespace {

// Runs one incoming call as a state machine whose actions take an FsmPair and are picked from
// tables built at compile time. The init action ties the machine to its circuit, passes the first
// message to the user and posts the event that leaves the created state. After that, p->rec
// carries received messages and p->msg the user's requests. The sentPdu flag in the circuit's
// private area is shared by both directions and decides whether an unknown message may still reset
// the circuit. A call finishes in end, which destroys the machine, so nothing may use it
// afterwards.
FSMCNTXT *M(FsmPair *p) { return p->machine; }
CIRPRIV *V(FsmPair *p) { return cirPriv(p->machine); }
int cid(FsmPair *p) { return static_cast<int>(cirCfgOf(p->machine).circuitId); }
const TupPdu *pduOf(FsmPair *p) { return static_cast<const TupPdu *>(p->rec); }

// The user's SDU of a backward request: the first one gives the call its user instance.
bool request(FsmPair *p, U8 *w)
{
    // Without an SDU nothing is read and the caller returns without sending. The buffer w must
    // hold TUP_MDU_WIRE_LEN octets, as the callers declare it.
    if (p->msg == nullptr)
        return false;
    unitRead(p->msg, 0, w);
    TupSduFields f;
    tupSduDecode(w, &f);
    // Later requests leave suInstId alone. Setting sentPdu also disarms the reset in trash, so a
    // request that may yet be refused has to be checked before it comes through here.
    if (!V(p)->sentPdu) {
        V(p)->suInstId = f.suInstId;
        V(p)->sentPdu = 1;
    }
    return true;
}
void send2(FsmPair *p, U8 h, U8 v)
{
    U8 msg[2] = {h, v};
    sendMessage(M(p), msg, 2);
}

U32 refuse(U32, FsmPair *p)
{
    // The refusal travels in the request's own SDU; nothing is sent, and the cells that name this
    // action keep the state.
    setSduCcode(p->msg, TUP_ERR_STATE);
    return 0;
}

// --- backward requests -----------------------------------------------------------------------

U32 acm(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    if (!request(p, w))
        return 0;
    TupCnStFields c;
    tupCnStDecode(w, &c);
    countUp(M(p), adrCmpltTx);
    send2(p, TUP_H_ACM, c.msgInd.val);
    return 0;
}
U32 grq(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    if (!request(p, w))
        return 0;
    TupCnStFields c;
    tupCnStDecode(w, &c);
    countUp(M(p), infoReqTx);
    send2(p, TUP_H_GRQ, c.respInd.val);
    return 0;
}
U32 answer(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    if (!request(p, w))
        return 0;
    TupOctet a;
    tupOctetDecode(w, TUP_SDU_ANSWERTYPE, &a);
    countUp(M(p), answerTx);
    // Answer type 0 gives ANN, 1 gives ANC and any other value ANU, so a type of 7 still answers
    // the call.
    sendHeading(M(p), a.val == 0 ? TUP_H_ANN : a.val == 1 ? TUP_H_ANC : TUP_H_ANU);
    return 0;
}
U32 cbk(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    if (!request(p, w))
        return 0;
    countUp(M(p), cbkTx);
    sendHeading(M(p), TUP_H_CBK);
    return 0;
}
U32 acc(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    if (!request(p, w))
        return 0;
    TupCnStFields c;
    tupCnStDecode(w, &c);
    countUp(M(p), accTx);
    send2(p, TUP_H_ACC, c.congLvl.val);
    return 0;
}
U32 mpm(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    if (!request(p, w))
        return 0;
    TupCnStFields c;
    tupCnStDecode(w, &c);
    countUp(M(p), mpmTx);
    // The charge information goes low octet first: 0x1234 is sent as 0x34, 0x12.
    U8 msg[3] = {TUP_H_MPM, static_cast<U8>(c.chargeInfo.val), static_cast<U8>(c.chargeInfo.val >> 8)};
    sendMessage(M(p), msg, 3);
    return 0;
}
// A call supervision message by the request's subType; others refused.
U32 csm(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    if (p->msg == nullptr)
        return 0;
    unitRead(p->msg, 0, w);
    TupSduFields f;
    tupSduDecode(w, &f);
    // The subType is looked up before request runs, so a refused one neither binds the user
    // instance nor sets sentPdu. Subtype 12, for example, counts oprTx and sends TUP_H_OPR;
    // subtype 6 has no entry and falls through to refuse.
    struct {
        U8 subType, heading;
        Ctr ctr;
    } const kCsm[] = {{5, TUP_H_FOT, fotTx}, {10, TUP_H_MAL, malTx}, {11, TUP_H_RAN, ranTx},
                      {12, TUP_H_OPR, oprTx}, {13, TUP_H_CCL, cclTx}};
    for (const auto &c : kCsm) {
        if (c.subType != f.subType)
            continue;
        // Cannot return false here, since p->msg was tested above; it is called for the binding of
        // the user instance.
        request(p, w);
        countUp(M(p), c.ctr);
        sendHeading(M(p), c.heading);
        return 0;
    }
    return refuse(0, p);
}
U32 ubm(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    if (p->msg == nullptr)
        return 0;
    unitRead(p->msg, 0, w);
    TupSduFields f;
    tupSduDecode(w, &f);
    TupStaFields s;
    TupStaCallFields sc;
    tupStaDecode(w, &s);
    tupStaCallDecode(w, &sc);
    U8 msg[4];
    // Encoding comes before request, so a subType the encoder rejects leaves the instance, sentPdu
    // and the timers untouched.
    int n = tupUbmEncode(f.subType, sc.msgInd.val, s.pointCode, msg, sizeof msg);
    if (n <= 0)
        return refuse(0, p);
    request(p, w);
    countUp(M(p), ubmTx);
    sendMessage(M(p), msg, static_cast<U32>(n));
    // T3 leads to the first CFL. T5 starts together with it and is not restarted by cfl, so it
    // bounds the whole procedure however often T4 runs.
    startCirTimer(M(p), T3);
    startCirTimer(M(p), T5);
    return 0;
}

// CFL: after an unsuccessful message no CLF came (t3, t4), or the call could not start.
U32 cfl(U32, FsmPair *p)
{
    V(p)->sentPdu = 1;
    countUp(M(p), ubmTx);
    sendHeading(M(p), TUP_H_CFL);
    // T4 leads back to this action while the call is in CNI_ANSWERED, so CFL repeats until a CLF
    // stops the timers or T5 runs stopCfl.
    startCirTimer(M(p), T4);
    return 0;
}
// The release guard: RLG, after ACC while the user's inbound queue is congested.
U32 release(U32, FsmPair *p)
{
    FSMCNTXT *m = M(p);
    // The user has released, so no failure timer may fire between here and the end of the machine.
    for (int t : {T3, T4, T5})
        stopCirTimer(m, t);
    FSMCNTXT *uls = userSap0(m);
    // Without a user SAP the level counts as 0 and no ACC is sent.
    U8 lvl = uls != nullptr ? static_cast<TupUSapCfg *>(uls->conf)->currInbCongLvl : 0;
    if (lvl >= 1) {
        countUp(m, accTx);
        // Only levels 1 and 2 go on the line: a stored level of 3 is sent as 2.
        send2(p, TUP_H_ACC, lvl == 1 ? 1 : 2);
    }
    V(p)->sentPdu = 1;
    countUp(m, rlgTx);
    sendHeading(m, TUP_H_RLG);
    // The RELRSP cell itself keeps the state; the END event delivered here moves the call to
    // CNI_DEAD and destroys the machine, so it has to come last.
    return fsmDeliver(CNI_EV_END, p);
}

// --- received forward messages ---------------------------------------------------------------

U32 clfIn(U32, FsmPair *p)
{
    // A CLF ends the failure procedure, whichever of its timers is running. A repeated CLF in
    // CNI_CLF_RCVD comes here again and is indicated again.
    for (int t : {T3, T4, T5})
        stopCirTimer(M(p), t);
    countUp(M(p), clfRx);
    indicate(M(p), 94, 0);
    return 0;
}
U32 gsmIn(U32, FsmPair *p)
{
    const TupPdu *d = pduOf(p);
    TupCnStFields c;
    if (d == nullptr || tupGsmDecode(d->data.pdu, d->data.pduLen, &c) < 0) {
        unknownMessage(M(p));
        return 0;
    }
    countUp(M(p), infoRx);
    indicate(M(p), 90, 6, fillCnSt, &c);
    return 0;
}
U32 samIn(U32, FsmPair *p)
{
    const TupPdu *d = pduOf(p);
    // Cleared because the decoder is given only addrSigs, while fillCnSt gets the whole structure.
    TupCnStFields c{};
    if (d == nullptr || tupSamDecode(d->data.pdu, d->data.pduLen, &c.addrSigs) < 0) {
        unknownMessage(M(p));
        return 0;
    }
    countUp(M(p), subsAdrRx);
    indicate(M(p), 90, 8, fillCnSt, &c);
    return 0;
}
U32 cotIn(U32, FsmPair *p)
{
    countUp(M(p), contiRx);
    statusIndication(M(p), 4);
    return 0;
}
U32 ccfIn(U32, FsmPair *p)
{
    countUp(M(p), ccfRx);
    statusIndication(M(p), 5);
    // Counts failures up to 2 so that the alarm is raised once: the first CCF moves 0 to 1
    // silently, the second moves 1 to 2 with the alarm, and further ones change nothing.
    U8 &ff = V(p)->firstFailure;
    if (ff == 0) {
        ff = 1;
    } else if (ff == 1) {
        tupAlarm(kTrcProgress, 3874, "Continuity Checks Failing [%d]", cid(p));
        ff = 2;
    }
    return 0;
}
U32 ccrIn(U32, FsmPair *p)
{
    countUp(M(p), conChkReqRx);
    indicate(M(p), TUP_PRIM_STAIND, 3, nullptr, nullptr, false);
    return 0;
}
U32 indication90(FsmPair *p, Ctr c, U8 subType)
{
    countUp(M(p), c);
    indicate(M(p), 90, subType);
    return 0;
}
U32 ranIn(U32, FsmPair *p) { return indication90(p, ranRx, 11); }
U32 fotIn(U32, FsmPair *p) { return indication90(p, fotRx, 5); }
U32 cclIn(U32, FsmPair *p) { return indication90(p, cclRx, 13); }
U32 oprIn(U32, FsmPair *p) { return indication90(p, oprRx, 12); }

// t5: the failure procedure gives up and resets the circuit, which ends this call.
U32 stopCfl(U32, FsmPair *p)
{
    // T4 would otherwise send another CFL after the procedure has given up.
    stopCirTimer(M(p), T4);
    tupAlarm(kTrcProgress, 3879, "Ceasing transmition of call failures [%d]", cid(p));
    countUp(M(p), cirResRx);
    statusIndication(M(p), 12);
    // The reset ends this call, so the alarm, the counter and the user's indication, which need
    // the machine, all come before it.
    localReset(M(p));
    return 0;
}
// An unknown message while the address is collected resets the circuit if nothing was sent.
U32 trash(U32, FsmPair *p)
{
    // Once something went backward the call is under way and a stray message is ignored. Only a
    // call still without any backward message is given up.
    if (V(p)->sentPdu)
        return 0;
    tupAlarm(kTrcProgress, 3875, "Connection Machine In reset circuit [%d]", cid(p));
    countUp(M(p), cirResRx);
    statusIndication(M(p), 12);
    localReset(M(p));
    return 0;
}

// --- start and end ---------------------------------------------------------------------------

U32 end(U32, FsmPair *p)
{
    FSMCNTXT *m = M(p);
    // The alarm reads the circuit id through the machine, so fsmdestroy must remain the last step.
    callEnd(m);
    tupAlarm(kTrcProgress, 3873, "Connection Machine In ended [%d]", cid(p));
    fsmdestroy(m);
    return 0;
}

U32 init(U32, FsmPair *p)
{
    FSMCNTXT *m = M(p);
    const cnxDataReq *r = static_cast<const cnxDataReq *>(p->rec);
    if (r == nullptr || r->id != kCnxTag) /* an end before any start: nothing to do */
        return 0;
    // The private area is reached through the machine, so the areas are taken before V(p) is first
    // used.
    takeAreas(m, r);
    CIRPRIV *v = V(p);
    v->spInstId = getInstId(m);
    // An instance id of 0 means none was available. The far end is told with CFL, and FAIL then
    // runs end from the created state.
    if (v->spInstId == 0) {
        tupAlarm(kTrcError, 3876, "Connection Machine In could not get spInstId [%d]", cid(p));
        cfl(0, p);
        return fsmEventRec(CNI_EV_FAIL, nullptr, m);
    }
    // Each timer posts its own event to this machine. The loop relies on T3 to T5 and their events
    // being numbered in step: T5 gets CNI_EV_T3 + 2. It runs before the backup return, so a
    // restored call has its timers prepared too.
    for (int t = T3; t <= T5; t++) {
        v->tmr[t].event = static_cast<S16>(CNI_EV_T3 + (t - T3));
        v->tmr[t].cntxt = m;
    }
    if (stHaMcState.haState == HA_BACKUP) /* a restore or its end follows */
        return 0;
    // The areas belong to the circuit and may hold values of an earlier call, so both are cleared
    // for a new one.
    v->sentPdu = 0;
    v->firstFailure = 0;
    const TupPdu *d = r->pdu;
    // An absent or empty message gives heading 0 and goes on to the IAM branch, which rejects a
    // null message before decoding.
    U8 h = d != nullptr && d->data.pduLen > 0 ? d->data.pdu[0] : 0;
    if (h == TUP_H_CCR) {
        // A continuity check request is a start without an address: the user gets a status
        // indication and the call waits in CNI_RECHECK.
        if (!indicate(m, TUP_PRIM_STAIND, 3, nullptr, nullptr, false)) {
            tupAlarm(kTrcError, 3878, "Connection Machine In could not get Sdu [%d]", cid(p));
            cfl(0, p);
            return fsmEventRec(CNI_EV_FAIL, nullptr, m);
        }
        tupAlarm(kTrcProgress, 3877, "Connection Machine started Continuity Check In[%d]", cid(p));
        return fsmEventRec(CNI_EV_CCR, nullptr, m);
    }
    TupConFields c;
    if (d == nullptr || tupIamDecode(d->data.pdu, d->data.pduLen, &c) < 0) {
        unknownMessage(m); /* too short for its fields: no call */
        return fsmEventRec(CNI_EV_FAIL, nullptr, m);
    }
    if (!indicate(m, 14, 0, fillCon, &c)) {
        tupAlarm(kTrcError, 3878, "Connection Machine In could not get Sdu [%d]", cid(p));
        cfl(0, p);
        return fsmEventRec(CNI_EV_FAIL, nullptr, m);
    }
    countUp(m, initAdrRx);
    tupAlarm(kTrcProgress, 3872, "Connection Machine In started [%d]", cid(p));
    // Two bits of the message indicator tell whether a continuity result will follow. With 0x14
    // the mask gives 0x10 and the call waits for COT; 0x00 and 0x30 both count as plain.
    U16 cc = c.msgInd.val & 0x30;
    // The init cell keeps the state, so the move out of CNI_CREATED is made by this event's own
    // row.
    return fsmEventRec(cc == 0x10 || cc == 0x20 ? CNI_EV_COT : CNI_EV_PLAIN, nullptr, m);
}

// --- the matrix ------------------------------------------------------------------------------

constexpr U16 kEvents[] = {0x200, 0x201, 0x203, 0x204, 0x206, 0x207, 0x208, 0x209, 0x20A, 0x20C,
                           0x20E, 0x20F, 0x210, 0x211, 0x212, 0x213, 0x214, 0x215, 0x216, 0x217,
                           0x218, 0x219, 0x21A, 0x21B, 0x21C, 0x400, 0x500};
// An event left out of kEvents gets no cell in a working state, even if cellOf has a case for it.
constexpr size_t kEventCount = sizeof kEvents / sizeof kEvents[0];

// A missing action becomes fsmNoop, so an event that a state ignores still has a cell of its own.
constexpr Cell C(U16 ev, FsmAction a = nullptr, U32 next = kStay) { return Cell{ev, a != nullptr ? a : fsmNoop, nullptr, nullptr, next}; }

// A working state's cell, as the transition table has it: a row per event, a column per state.
constexpr Cell cellOf(U16 s, U16 ev)
{
    // This and the other range tests depend on the numeric order of the states; inserting or
    // moving a state changes which cells they cover.
    const bool s1to4 = s >= CNI_ANSWERED && s <= CNI_ADDR_RCVD;
    switch (ev) {
    case CNI_EV_CLF: return s == CNI_CLF_RCVD ? C(ev, clfIn) : C(ev, clfIn, CNI_CLF_RCVD);
    case CNI_EV_CBKREQ:
        return s == CNI_ANSWERED ? C(ev, cbk) : s1to4 ? C(ev, cbk, CNI_ANSWERED) : C(ev, refuse);
    case CNI_EV_GSM:
        return s == CNI_GRQ_SENT ? C(ev, gsmIn, CNI_ADDR_RCVD) : s == CNI_ACM_SENT ? C(ev, gsmIn) : C(ev);
    case CNI_EV_SAM:
        return s == CNI_GRQ_SENT || s == CNI_ADDR_RCVD || s == CNI_WAIT_COT ? C(ev, samIn) : C(ev);
    case CNI_EV_ACMREQ:
        return s == CNI_GRQ_SENT || s == CNI_ADDR_RCVD ? C(ev, acm, CNI_ACM_SENT) : C(ev, refuse);
    case CNI_EV_ANSREQ: return s == CNI_ACM_SENT ? C(ev, answer, CNI_ANSWERED) : C(ev, refuse);
    case CNI_EV_GRQREQ: return s == CNI_ADDR_RCVD ? C(ev, grq, CNI_GRQ_SENT) : C(ev, refuse);
    case CNI_EV_RELRSP: return s == CNI_CLF_RCVD ? C(ev, release) : C(ev, refuse);
    case CNI_EV_UBMREQ:
        // An unsuccessful message moves the call to CNI_ANSWERED because the actions for T3, T4
        // and T5 are found there.
        return s == CNI_GRQ_SENT || s == CNI_ADDR_RCVD ? C(ev, ubm, CNI_ANSWERED) : C(ev, refuse);
    case CNI_EV_CFLREQ:
        return s >= CNI_GRQ_SENT && s <= CNI_ADDR_RCVD ? C(ev, ubm, CNI_ANSWERED) : C(ev, refuse);
    case CNI_EV_OPR: return s1to4 ? C(ev, oprIn) : C(ev);
    case CNI_EV_CCRRX:
        return s >= CNI_GRQ_SENT && s <= CNI_ADDR_RCVD ? C(ev, ccrIn)
               : s == CNI_COT_FAILED                   ? C(ev, ccrIn, CNI_RECHECK)
                                                       : C(ev);
    case CNI_EV_RAN: return s1to4 ? C(ev, ranIn) : C(ev);
    case CNI_EV_FOT: return s1to4 ? C(ev, fotIn) : C(ev);
    case CNI_EV_CCL: return s1to4 ? C(ev, cclIn) : C(ev);
    case CNI_EV_ACCREQ: return s >= CNI_GRQ_SENT && s <= CNI_CLF_RCVD ? C(ev, acc) : C(ev, refuse);
    case CNI_EV_MPMREQ: return s1to4 ? C(ev, mpm) : C(ev, refuse);
    case CNI_EV_CSMREQ: return s1to4 ? C(ev, csm) : C(ev, refuse);
    // A timer event that arrives in another state, such as after a CLF, does nothing.
    case CNI_EV_T3: case CNI_EV_T4: return s == CNI_ANSWERED ? C(ev, cfl) : C(ev);
    case CNI_EV_T5: return s == CNI_ANSWERED ? C(ev, stopCfl) : C(ev);
    case CNI_EV_COTRX: return s == CNI_WAIT_COT ? C(ev, cotIn, CNI_ADDR_RCVD) : C(ev);
    // A failed recheck returns to CNI_COT_FAILED, where the next CCR leads to CNI_RECHECK again,
    // so the two states alternate while checks keep failing.
    case CNI_EV_CCFRX: return s == CNI_WAIT_COT || s == CNI_RECHECK ? C(ev, ccfIn, CNI_COT_FAILED) : C(ev);
    case CNI_EV_OTHER: return s == CNI_ADDR_RCVD ? C(ev, trash) : C(ev);
    case CNI_EV_END: case CNI_EV_DROP: return C(ev, end, CNI_DEAD);
    default: return C(ev); /* 0x500 restores only a call not yet started; answered stays */
    }
}

template <U16 S> struct Working {
    static constexpr std::array<Cell, kEventCount> cells = [] {
        std::array<Cell, kEventCount> c{};
        for (size_t i = 0; i < kEventCount; i++)
            c[i] = cellOf(S, kEvents[i]);
        return c;
    }();
    // The row count is a template argument, so it has to be computed from the finished cells at
    // compile time before they are encoded.
    static constexpr auto rows = tupEncode<tupRows(cells)>(cells);
};

// Only init does work for a new call; PLAIN, COT and CCR are the events it posts to choose the
// first working state. RESTORE is the way out for a backup, and it leads to CNI_ANSWERED.
TUP_STATE_TABLE(kCreated,
                {CNI_EV_INIT, init, nullptr, nullptr, kStay},
                {CNI_EV_PLAIN, nullptr, nullptr, nullptr, CNI_ADDR_RCVD},
                {CNI_EV_COT, nullptr, nullptr, nullptr, CNI_WAIT_COT},
                {CNI_EV_CCR, nullptr, nullptr, nullptr, CNI_RECHECK},
                {CNI_EV_FAIL, end, nullptr, nullptr, CNI_DEAD},
                {CNI_EV_DROP, end, nullptr, nullptr, CNI_DEAD},
                {CNI_EV_RESTORE, nullptr, nullptr, nullptr, CNI_ANSWERED});
TUP_EMPTY_STATE(kDead);

// The working states must be numbered without gaps from CNI_ANSWERED up to CNI_DEAD, since the
// templates below count through them.
constexpr U16 kWorking = CNI_DEAD - CNI_ANSWERED; /* 8 */

template <size_t... I> constexpr std::array<const EVN_ENTITY *, kWorking + 2> tables(std::index_sequence<I...>)
{
    // The tables stand in the order of the state numbers: created, the eight working states, dead.
    // That makes ten entries.
    return {kCreated.data(), Working<static_cast<U16>(CNI_ANSWERED + I)>::rows.data()..., kDead.data()};
}
constexpr auto kTables = tables(std::make_index_sequence<kWorking>{});

// Holds the same transitions as plain cells, each set labelled with its state. The dead state has
// none, which leaves nine entries.
template <size_t... I> constexpr std::array<StateCells, kWorking + 1> cellTable(std::index_sequence<I...>)
{
    return {StateCells{CNI_CREATED, kCreatedCells.data(), kCreatedCells.size()},
            StateCells{static_cast<U16>(CNI_ANSWERED + I), Working<static_cast<U16>(CNI_ANSWERED + I)>::cells.data(),
                       kEventCount}...};
}
constexpr auto kCellTable = cellTable(std::make_index_sequence<kWorking>{});

} // namespace

const FSM_STATE_TBL cniStates = {CNI_CREATED, CNI_DEAD, kTables.data(), nullptr};
// Points at the cells from which the encoded rows are made, so for the working states both views
// come from cellOf.
const StateCells *const cniCells = kCellTable.data();
const size_t cniCellCount = kCellTable.size();

} // namespace tup
