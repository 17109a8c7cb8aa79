/*
 * The circuit machine "!cir": Q.724's supervision (BLO/BLA, UBL/UBA, RSC/RLG and their timers),
 * the group blocking states, the creation of a call machine for each call, and the routing of
 * every message received for the circuit. A state is a pair (base, maintenance part); every
 * cell of the 24 working states is written once below, from the rules of its event.
 */
#include "tup_call.h"
#include "tup_grpmsg.h"
#include "tup_unit.h"

#include "rko/fmt.h"

#include <array>
#include <string.h>
#include <utility>

namespace tup {

namespace {

// A pair carries the machine, the SDU in msg and a record in rec. These helpers spare each action
// the casts.
FSMCNTXT *M(FsmPair *p) { return p->machine; }
TupCircCfg &cfg(FsmPair *p) { return cirCfgOf(p->machine); }
CIRPRIV *V(FsmPair *p) { return cirPriv(p->machine); }
int cid(FsmPair *p) { return static_cast<int>(cfg(p).circuitId); }
// Valid only for events raised with a received message. For other events rec holds something else:
// a CirInit in init, the ended call in callEnded, a U16 word in sourceBit.
TupPdu *pduOf(FsmPair *p) { return static_cast<TupPdu *>(p->rec); }

void startTimers(FSMCNTXT *m, std::initializer_list<int> ts)
{
    for (int t : ts)
        startCirTimer(m, t);
}
void stopTimers(FSMCNTXT *m, std::initializer_list<int> ts)
{
    for (int t : ts)
        stopCirTimer(m, t);
}

// The call is told to end; it is forgotten first, so its end leaves the circuit's state to the
// row that dropped it.
void dropCall(FSMCNTXT *m)
{
    CIRPRIV *v = cirPriv(m);
    FSMCNTXT *call = v->connection;
    if (call == nullptr)
        return;
    // callEnded compares the ended call with connection; with this already null it finds no match
    // and makes no move of its own.
    v->connection = nullptr;
    fsmEvent(0x400, nullptr, call);
}

// --- sending ---------------------------------------------------------------------------------

U32 txBlo(U32, FsmPair *p) { sendHeading(M(p), TUP_H_BLO); return 0; }
U32 txBla(U32, FsmPair *p) { sendHeading(M(p), TUP_H_BLA); return 0; }
U32 txUbl(U32, FsmPair *p) { sendHeading(M(p), TUP_H_UBL); return 0; }
U32 txUba(U32, FsmPair *p) { sendHeading(M(p), TUP_H_UBA); return 0; }
U32 txClf(U32, FsmPair *p) { sendHeading(M(p), TUP_H_CLF); return 0; }
U32 txRlg(U32, FsmPair *p)
{
    countUp(M(p), rlgTx);
    sendHeading(M(p), TUP_H_RLG);
    return 0;
}

// Starts the block procedure. T12 repeats BLO, T13 reports a missing BLA, T14 replaces the T12
// repetition by its own, and T11 reports a block that is still in effect.
U32 txBlock(U32, FsmPair *p)
{
    countUp(M(p), blockTx);
    sendHeading(M(p), TUP_H_BLO);
    startTimers(M(p), {T11, T12, T13, T14});
    return 0;
}
// Only T11 is stopped here. T12 to T14 may still run, but their cells do nothing once the local
// part is cleared, which the row calling this does.
U32 txUnblock(U32, FsmPair *p)
{
    stopCirTimer(M(p), T11);
    countUp(M(p), unblockTx);
    sendHeading(M(p), TUP_H_UBL);
    startTimers(M(p), {T15, T16, T17});
    return 0;
}
// RSC; the second transmission of a procedure no longer restarts t18.
U32 txReset(U32, FsmPair *p)
{
    countUp(M(p), cirResTx);
    sendHeading(M(p), TUP_H_RSC);
    CIRPRIV *v = V(p);
    // The first RSC makes the count 1 and starts T18 and T19. When T18 expires this runs again,
    // the count becomes 2 and T18 stops, leaving T19 to repeat RSC through txDelayRes. resetDone
    // sets the count back to 0.
    v->RelT18Timeout = static_cast<U8>(v->RelT18Timeout + 1);
    if (v->RelT18Timeout == 2)
        stopCirTimer(M(p), T18);
    else
        startTimers(M(p), {T18, T19});
    dropCall(M(p));
    return 0;
}
U32 tx2ndBlk(U32, FsmPair *p)
{
    countUp(M(p), blockTx);
    sendHeading(M(p), TUP_H_BLO);
    startCirTimer(M(p), T12);
    return 0;
}
// T14's alarm: from here on BLO is repeated at T14's pace, so T12 must stop or both would send.
U32 txDelayBlk(U32, FsmPair *p)
{
    countUp(M(p), blockTx);
    sendHeading(M(p), TUP_H_BLO);
    stopCirTimer(M(p), T12);
    startCirTimer(M(p), T14);
    return 0;
}
U32 tx2ndUnb(U32, FsmPair *p)
{
    countUp(M(p), unblockTx);
    sendHeading(M(p), TUP_H_UBL);
    startCirTimer(M(p), T15);
    return 0;
}
// The unblock counterpart of txDelayBlk: T17 takes over the repetition from T15.
U32 txDelayUnb(U32, FsmPair *p)
{
    countUp(M(p), unblockTx);
    sendHeading(M(p), TUP_H_UBL);
    stopCirTimer(M(p), T15);
    startCirTimer(M(p), T17);
    return 0;
}
// Restarts only T19 and leaves the transmission count alone, so the repetition goes on until
// resetDone stops it.
U32 txDelayRes(U32, FsmPair *p)
{
    countUp(M(p), cirResTx);
    sendHeading(M(p), TUP_H_RSC);
    startCirTimer(M(p), T19);
    return 0;
}

// --- received supervision --------------------------------------------------------------------

U32 fwdBlock(U32, FsmPair *p)
{
    countUp(M(p), blockRx);
    statusIndication(M(p), 10);
    return 0;
}
U32 fwdUnb(U32, FsmPair *p)
{
    countUp(M(p), unblockRx);
    statusIndication(M(p), 11);
    return 0;
}
U32 fwdReset(U32, FsmPair *p)
{
    countUp(M(p), cirResRx);
    statusIndication(M(p), 12);
    dropCall(M(p));
    return 0;
}
// T11 is left running: the acknowledgement ends the repetition of BLO, not the block, whose
// duration T11 still watches.
U32 fwdBlockAck(U32, FsmPair *p)
{
    stopTimers(M(p), {T12, T13, T14});
    countUp(M(p), blockAckRx);
    return 0;
}
U32 fwdUnbAck(U32, FsmPair *p)
{
    stopTimers(M(p), {T15, T16, T17});
    countUp(M(p), unblockAckRx);
    return 0;
}
// RLG ends the reset procedure: its timers stop and its count starts again.
U32 resetDone(U32, FsmPair *p)
{
    stopTimers(M(p), {T18, T19});
    V(p)->RelT18Timeout = 0;
    return 0;
}
U32 unknown(U32, FsmPair *p)
{
    unknownMessage(M(p));
    return 0;
}

// --- timer alarms ----------------------------------------------------------------------------

U32 restartT11(U32, FsmPair *p) { startCirTimer(M(p), T11); return 0; }
U32 blockRemains(U32, FsmPair *p)
{
    tupAlarm(kTrcError, 3861, "Circuit Block remains in effect [%d]", cid(p));
    return 0;
}
U32 blaMissing(U32, FsmPair *p)
{
    tupAlarm(kTrcError, 3862, "Circuit Block ack not received [%d]", cid(p));
    return 0;
}
U32 ubaMissing(U32, FsmPair *p)
{
    tupAlarm(kTrcError, 3863, "Circuit unblock ack not received [%d]", cid(p));
    return 0;
}
// This alarm and the next one print the CIC, where the block alarms above print the circuit
// number.
U32 localMgb(U32, FsmPair *p)
{
    tupAlarm(kTrcError, 3907, "Local MGB still in effect  [%d]", cfg(p).cic);
    return 0;
}
U32 remoteMgb(U32, FsmPair *p)
{
    tupAlarm(kTrcError, 3907, "Remote MGB still in effect  [%d]", cfg(p).cic);
    return 0;
}

// --- the call --------------------------------------------------------------------------------

// A received message to the call with its forward event.
U32 toCall(U32, FsmPair *p)
{
    TupPdu *d = pduOf(p);
    FSMCNTXT *call = V(p)->connection;
    if (call != nullptr && d != nullptr && d->fwdEvent != 0)
        fsmEventRec(d->fwdEvent, d, call);
    return 0;
}
// In BUSY_OUT an answer reaching the call checkpoints the answered call.
U32 toCallAnswer(U32, FsmPair *p)
{
    FSMCNTXT *call = V(p)->connection;
    U16 before = call != nullptr ? call->stastate : 0;
    toCall(0, p);
    // Read again because the message may have ended the call, and callEnded then clears
    // connection; the earlier pointer would be stale.
    call = V(p)->connection;
    // Only the step into the answered state counts, so a further message to a call already
    // answered makes no second checkpoint.
    if (call != nullptr && before != CNO_ANSWERED && call->stastate == CNO_ANSWERED)
        checkpoint(M(p), CNO_ANSWERED);
    return 0;
}

// A user request to the call; what it refused comes back in the SDU's ccode.
U32 requestToCall(FsmPair *p, U16 callEvent, U16 alarm)
{
    TupSduFields f;
    if (!sduFields(p, &f, alarm))
        return 0;
    FSMCNTXT *call = V(p)->connection;
    if (call == nullptr)
        return 0;
    // The call gets a pair of its own. What it leaves in q.msg goes back into the circuit's pair,
    // so that sduDone sees a refused SDU, or null when the call kept it.
    FsmPair q{call, p->msg, nullptr};
    fsmDeliver(callEvent, &q);
    p->msg = q.msg;
    return 0;
}
U32 conRsp(U32, FsmPair *p) { return requestToCall(p, CNI_EV_ANSREQ, 3873); }
// Same pattern as toCallAnswer, for an incoming call answered by the user's response.
U32 conRspAnswer(U32, FsmPair *p)
{
    FSMCNTXT *call = V(p)->connection;
    U16 before = call != nullptr ? call->stastate : 0;
    requestToCall(p, CNI_EV_ANSREQ, 3873);
    call = V(p)->connection;
    if (call != nullptr && before != CNI_ANSWERED && call->stastate == CNI_ANSWERED)
        checkpoint(M(p), CNI_ANSWERED);
    return 0;
}
U32 relReq(U32, FsmPair *p) { return requestToCall(p, CNO_EV_RELREQ, 3874); }
U32 relRsp(U32, FsmPair *p) { return requestToCall(p, CNI_EV_RELRSP, 3875); }
U32 cbkReq(U32, FsmPair *p) { return requestToCall(p, CNI_EV_CBKREQ, 3878); }
U32 ccrReq(U32, FsmPair *p) { return requestToCall(p, CNO_EV_CCRREQ, 3879); }
// controlRequest sends subTypes 4 and 5 here: 4 becomes COT, 5 becomes CCF.
U32 cotCcfReq(U32, FsmPair *p)
{
    TupSduFields f;
    if (!sduFields(p, &f, 3880))
        return 0;
    return requestToCall(p, f.subType == 4 ? CNO_EV_COTREQ : CNO_EV_CCFREQ, 3880);
}
// Among the subTypes that controlRequest maps to this request, 133 alone has its own call event;
// the others share CNI_EV_UBMREQ.
U32 ubmReq(U32, FsmPair *p)
{
    TupSduFields f;
    if (!sduFields(p, &f, 3869))
        return 0;
    return requestToCall(p, f.subType == 133 ? CNI_EV_CFLREQ : CNI_EV_UBMREQ, 3869);
}

// Connection status requests by subType: the call event, or refused (0).
U16 cnstInEvent(U8 subType, S16 sw)
{
    switch (subType) {
    case 0: return CNI_EV_ACMREQ;
    case 5: case 10: case 11: case 13: return CNI_EV_CSMREQ;
    case 7: return CNI_EV_GRQREQ;
    // Subtypes 12 and 14 depend on the switch type: with switchType 1 they give 0, which cnst
    // turns into a refusal.
    case 12: return sw == 2 ? CNI_EV_CSMREQ : 0;
    case 14: return sw == 2 ? CNI_EV_MPMREQ : 0;
    case 15: return CNI_EV_ACCREQ;
    default: return 0;
    }
}
U16 cnstOutEvent(U8 subType, S16 sw)
{
    switch (subType) {
    case 6: return CNO_EV_GSMREQ;
    case 8: return CNO_EV_SAMREQ;
    case 11: case 13: return CNO_EV_CSMREQ;
    case 12: return sw == 2 ? CNO_EV_CSMREQ : 0;
    default: return 0;
    }
}
U32 cnst(FsmPair *p, bool in, U16 alarm)
{
    TupSduFields f;
    if (!sduFields(p, &f, alarm))
        return 0;
    // The code must start at zero: refuse fills in only a zero code, and sduDone treats a non-zero
    // one as a refusal to send back.
    setSduCcode(p->msg, 0);
    U16 ev = in ? cnstInEvent(f.subType, cfg(p).switchType) : cnstOutEvent(f.subType, cfg(p).switchType);
    if (ev == 0)
        return fsmDeliver(CIR_EV_REFUSE, p);
    return requestToCall(p, ev, alarm);
}
U32 cnstIn(U32, FsmPair *p) { return cnst(p, true, 3877); }
U32 cnstOut(U32, FsmPair *p) { return cnst(p, false, 3876); }

// Refusals: the SDU's ccode, returned by sduDone.
U32 refuse(U32, FsmPair *p)
{
    // A code set earlier is kept. For example, controlRequest sets 15 for a subType the switch
    // type does not allow, and the user gets 15, not TUP_ERR_STATE.
    if (p->msg != nullptr && sduCcode(p->msg) == 0)
        setSduCcode(p->msg, TUP_ERR_STATE);
    return 0;
}
U32 refuse9(U32, FsmPair *p)
{
    TupSduFields f;
    if (sduFields(p, &f, 3881))
        setSduCcode(p->msg, TUP_ERR_STATE);
    return 0;
}
// Answers a connection request on a circuit that cannot take a new call; unlike refuse, it
// overwrites whatever code the SDU holds.
U32 refuse14(U32, FsmPair *p)
{
    TupSduFields f;
    if (sduFields(p, &f, 3883))
        setSduCcode(p->msg, 14);
    return 0;
}
// The request's SDU back to the user as an error indication when refused; else discarded.
U32 sduDone(U32, FsmPair *p)
{
    if (p->msg == nullptr)
        return 0;
    S16 cc = sduCcode(p->msg);
    if (cc != 0)
        sendError(static_cast<U32>(cc), fsmTake(p), userSap0(M(p)));
    return 0;
}

// A call machine for this circuit; the circuit is busy before the call's start runs, so a call
// that ends at once leaves it idle again. The start of a call is not checkpointed.
FSMCNTXT *createCall(FsmPair *p, U32 cls, Buffer *sdu, TupPdu *d)
{
    FSMCNTXT *m = M(p);
    U16 base = cls == tag("!cno") ? B_BUSY_OUT : B_BUSY_IN;
    // The state is written directly instead of through fsmMove, so the `moved` hook does not run.
    // The maintenance part is kept: a locally blocked idle circuit becomes busy and stays locally
    // blocked.
    m->stastate = cirState(base, cirPart(m->stastate));
    cnxDataReq r{kCnxTag, 0, sdu, d, m->stat, m->conf, V(p)};
    char name[16];
    rko_snformat(name, sizeof name, cls == tag("!cno") ? "cno%05d" : "cni%05d", cid(p));
    return fsmcreate(m, cls, name, nullptr, &r);
}
U32 createOut(U32, FsmPair *p)
{
    TupSduFields f;
    if (!sduFields(p, &f, 3868))
        return 0;
    // The user's identifiers are stored before the call is created, because the call's start
    // receives this private data.
    CIRPRIV *v = V(p);
    v->circId = f.circId;
    v->spInstId = f.spInstId;
    v->suInstId = f.suInstId;
    v->spId = f.spId;
    v->suId = f.suId;
    createCall(p, tag("!cno"), p->msg, nullptr);
    return 0;
}
U32 createIn(U32, FsmPair *p)
{
    TupPdu *d = pduOf(p);
    if (d == nullptr || d->id != kPduTag) {
        tupAlarm(0, 3867, "Improper data unit type received");
        return 0;
    }
    // No user request exists for an incoming call, so the identifiers are filled from the user
    // SAP, or with 0 when there is none.
    CIRPRIV *v = V(p);
    FSMCNTXT *uls = userSap0(M(p));
    v->spId = 0;
    v->suId = uls != nullptr ? static_cast<ULSPRIV *>(uls->priv)->suId : 0;
    v->suInstId = 0;
    createCall(p, tag("!cni"), nullptr, d);
    return 0;
}

// The call ended: forgotten, and a busy circuit idle with its part, when it was the circuit's.
U32 callEnded(U32, FsmPair *p)
{
    FSMCNTXT *m = M(p);
    CIRPRIV *v = V(p);
    // rec is only compared, not followed. A call that dropCall has already let go does not match,
    // so it cannot change the state of a circuit that may have moved on.
    if (p->rec == nullptr || p->rec != v->connection)
        return 0;
    v->connection = nullptr;
    U16 b = cirBase(m->stastate);
    // fsmMove makes this a real move, and the maintenance part survives it: busy with a local
    // block becomes idle with a local block.
    if (b == B_BUSY_IN || b == B_BUSY_OUT)
        fsmMove(m, cirState(B_IDLE, cirPart(m->stastate)), CIR_EV_CALLENDED);
    return 0;
}

U32 drop(U32, FsmPair *p)
{
    dropCall(M(p));
    return 0;
}

// --- routing ---------------------------------------------------------------------------------

struct Route {
    U16 event, fwdIn, fwdOut;
};
// A heading's circuit event and forward events (0: unknown to this switch type; group
// messages have their own range).
Route routeOf(U8 h, S16 sw)
{
    switch (h) {
    case 0x11: case 0x21: return {CIR_RX_IAM, 0x202, CNO_EV_IAM};
    case 0x31: case 0x41: return {CIR_RX_SAM, CNI_EV_SAM, CNO_EV_OTHER};
    case 0x12: return {CIR_RX_GSM, CNI_EV_GSM, CNO_EV_OTHER};
    case 0x32: return {CIR_RX_COT, CNI_EV_COTRX, CNO_EV_COTCCF};
    case 0x42: return {CIR_RX_COT, CNI_EV_CCFRX, CNO_EV_COTCCF};
    case 0x13: return {CIR_RX_GRQ, 0, CNO_EV_GRQ};
    case 0x14: return {CIR_RX_ACM, 0, CNO_EV_ACM};
    case 0x06: case 0x16: case 0x26: return {CIR_RX_CSM, CNI_EV_OTHER, CNO_EV_ANSWER};
    case 0x36: return {CIR_RX_CSM, CNI_EV_OTHER, CNO_EV_CBK};
    case 0x46: return {CIR_RX_CLF, CNI_EV_CLF, CNO_EV_OTHER};
    case 0x56: return {CIR_RX_CSM, CNI_EV_RAN, CNO_EV_CSM};
    case 0x66: return {CIR_RX_CSM, CNI_EV_FOT, CNO_EV_CSM};
    case 0x76: return {CIR_RX_CSM, CNI_EV_CCL, CNO_EV_CSM};
    case 0x17: return {CIR_RX_RLG, 0, CNO_EV_RLG};
    case 0x27: return {CIR_RX_BLO, 0, 0};
    case 0x37: return {CIR_RX_BLA, 0, 0};
    case 0x47: return {CIR_RX_UBL, 0, 0};
    case 0x57: return {CIR_RX_UBA, 0, 0};
    case 0x67: return {CIR_RX_CCR, CNI_EV_CCRRX, CNO_EV_CCRRX};
    case 0x77: return {CIR_RX_RSC, 0, 0};
    case 0x1A: return {CIR_RX_ACC, 0, CNO_EV_ACC};
    // With another switch type the break leads to the unknown route after the switch, as for a
    // heading not listed at all.
    case 0x2C: if (sw == 2) return {CIR_RX_MPM, 0x20B, CNO_EV_MPM}; break;
    case 0x1D: if (sw == 2) return {CIR_RX_OPR, CNI_EV_OPR, CNO_EV_OPR}; break;
    case 0x1F: return {CIR_RX_MAL, 0x20D, CNO_EV_MAL};
    default:
        if (tupUbmSubType(h, sw) != 0)
            return {CIR_RX_UBM, 0, CNO_EV_UBM};
        break;
    }
    return {CIR_RX_UNKNOWN, CNI_EV_OTHER, CNO_EV_OTHER};
}
// The answers and CBK are unknown to an incoming call.
bool unknownIn(U8 h) { return h == 0x06 || h == 0x16 || h == 0x26 || h == 0x36; }
bool groupHeading(U8 h) { return tupGrpHeading(h) != 0; }

// A received group message to its group: range 0, the circuit's predefined group; else the
// group of the key (made for it when there is none; none can be made: dropped). The group's
// flags then say what the circuit's T25 does and whether the group is done with.
void routeGroup(FsmPair *p, TupPdu *d)
{
    // Indexed by the heading's upper four bits less one, so an upper half of 3 picks entry 2,
    // GRP_EV_MGU. That half must be 1 to 14; route calls this only for headings that groupHeading
    // accepts.
    static const U16 kEvents[14] = {GRP_EV_MGB, GRP_EV_MBA, GRP_EV_MGU, GRP_EV_MUA, GRP_EV_HGB,
                                    GRP_EV_HBA, GRP_EV_HGU, GRP_EV_HUA, GRP_EV_GRS, GRP_EV_GRA,
                                    GRP_EV_SGB, GRP_EV_SBA, GRP_EV_SGU, GRP_EV_SUA};
    const TupCircCfg &c = cfg(p);
    U8 h = d->data.pdu[0], range = d->data.pdu[1];
    FSMCNTXT *g = nullptr;
    if (range == 0) {
        g = getGroup(c.groupId);
    } else {
        tupAlarm(0, AL_TRACE, "TUP:altOrgPointcode=0x%x  pdu->dpc=0x%x", c.altOrgPointCode, d->data.dpc);
        // The remote side is the sender's point code from the message, not the configured one that
        // groupRequest uses.
        g = findGroup(c.altOrgPointCode, d->data.opc, d->data.cic, range);
        // Range counts the circuits after the first, so a range of 5 makes a group of 6.
        if (g == nullptr)
            g = createGroup(0, c.circuitId, static_cast<U16>(range + 1), c.altOrgPointCode, d->data.opc, d->data.cic,
                            range);
    }
    if (g == nullptr)
        return;
    // The number is saved before the event because the event may destroy the group. The lookup
    // afterwards compares pointers and does not read through g.
    U16 id = grpCfg(g).groupId;
    U16 ev = kEvents[(h >> 4) - 1];
    fsmEventRec(ev, d, g);
    if (getGroup(id) != g) /* an acknowledgement ended it */
        return;
    GRPPRIV *v = grpPriv(g);
    // T25 watches blocking that came from the remote side; T25A, handled in groupRequest, watches
    // blocking this side asked for.
    if (ev == GRP_EV_MGB && v->grpStartT25)
        startCirTimer(M(p), T25);
    if (ev == GRP_EV_MGU && v->grpStopT25)
        stopCirTimer(M(p), T25);
    if (v->grpAcksent) {
        v->grpAcksent = 0; /* read once: a predefined group that refuses is not asked again */
        fsmEventRec(GRP_EV_DELETE, nullptr, g);
    }
}

// Second stage of every received message: checks it, works out its heading's events, stores the
// forward event in the PDU and raises the circuit event on the same machine. The cell for that
// event then decides whether the call hears of it.
U32 route(FsmPair *p, bool out)
{
    TupPdu *d = pduOf(p);
    if (d == nullptr || d->id != kPduTag) {
        tupAlarm(0, out ? 3871 : 3870, "Improper data unit type received");
        return 0;
    }
    U8 h = d->data.pduLen > 0 ? d->data.pdu[0] : 0;
    // Must precede any use of the fields: routeGroup reads the second byte without testing the
    // length itself.
    if (tupMsgCheck(d->data.pdu, d->data.pduLen) != 0) { /* too short for its fields */
        unknownMessage(M(p));
        return 0;
    }
    if (groupHeading(h)) {
        if (!out)
            routeGroup(p, d);
        return 0;
    }
    Route r = routeOf(h, cfg(p).switchType);
    // This replaces the events routeOf gave for the answers and CBK, so they are served as unknown
    // messages.
    if (!out && unknownIn(h))
        r = {CIR_RX_UNKNOWN, CNI_EV_OTHER, 0};
    d->fwdEvent = out ? r.fwdOut : r.fwdIn;
    if (out)
        tupAlarm(kTrcProgress, 3857, "* CIR msgOut cir [%d],evt 0x%x,fwdevt 0x%x,msg 0x%x\r", cid(p), r.event,
                 d->fwdEvent, h);
    else
        tupAlarm(kTrcProgress, 3858, "* CIR msgIn cir [%d],evt 0x%x,fwdevt 0x%x,msg 0x%x\r", cid(p), r.event,
                 d->fwdEvent, h);
    return fsmEventRec(r.event, d, M(p));
}
U32 routeIn(U32, FsmPair *p) { return route(p, false); }
U32 routeOut(U32, FsmPair *p) { return route(p, true); }

// --- control requests ------------------------------------------------------------------------

// A group request of the user (13-19) on the SDU's range element: the group of the range from
// this circuit's CIC (made when there is none), or the circuit's own group for range 0. The SDU
// goes to the group; false (nothing taken) when there is no range element or no group.
bool groupRequest(FsmPair *p, U8 subType)
{
    static const U16 kEvents[7] = {GRP_EV_RESREQ, GRP_EV_MBLKREQ, GRP_EV_MUBLREQ, GRP_EV_HBLKREQ,
                                   GRP_EV_HUBLREQ, GRP_EV_SBLKREQ, GRP_EV_SUBLREQ};
    // The range element is not part of TupSduFields, so the whole wire image is read and decoded
    // again.
    U8 w[TUP_MDU_WIRE_LEN];
    unitRead(p->msg, 0, w);
    TupStaCallFields s;
    tupStaCallDecode(w, &s);
    if (!s.range.pres)
        return false;
    const TupCircCfg &c = cfg(p);
    FSMCNTXT *g = nullptr;
    if (s.range.val == 0) {
        g = getGroup(c.groupId);
    } else {
        g = findGroup(c.altOrgPointCode, c.dstPointCode, c.cic, s.range.val);
        if (g == nullptr)
            g = createGroup(0, c.circuitId, static_cast<U16>(s.range.val + 1), c.altOrgPointCode, c.dstPointCode,
                            c.cic, s.range.val);
    }
    if (g == nullptr)
        return false;
    GRPPRIV *v = grpPriv(g);
    // Entry 0 serves subType 13, so 14 picks GRP_EV_MBLKREQ and 15 GRP_EV_MUBLREQ. The SDU now
    // belongs to the group, which is why controlRequest returns without sduDone.
    fsmEvent(kEvents[subType - 13], fsmTake(p), g);
    if (subType == 14 && v->grpStartT25)
        startCirTimer(M(p), T25A);
    if (subType == 15 && v->grpStopT25)
        stopCirTimer(M(p), T25A);
    return true;
}

U32 controlRequest(U32, FsmPair *p)
{
    TupSduFields f;
    if (!sduFields(p, &f, 3882))
        return 0;
    // Cleared for the same reason as in cnst: only refusals made from here on may count.
    setSduCcode(p->msg, 0);
    bool sw2 = cfg(p).switchType == 2;
    // The refusal is the default. It covers unlisted subTypes and a group request for which no
    // range element or group was found.
    U16 ev = CIR_EV_REFUSE;
    U8 s = f.subType;
    if (s == 3)
        ev = CIR_EV_RECHECK;
    else if (s == 4 || s == 5)
        ev = CIR_EV_COTCCF;
    else if (s >= 10 && s <= 12)
        ev = static_cast<U16>(CIR_EV_LBLOCK + (s - 10));
    else if (s >= 129 && s <= 140)
        ev = CIR_EV_UBMREQ;
    else if (s == 142)
        ev = CIR_EV_CBKREQ;
    else if (s == 143 || s == 145 || s == 146) {
        bool allowed = s == 143 ? !sw2 : sw2;
        if (allowed)
            ev = CIR_EV_UBMREQ;
        else
            setSduCcode(p->msg, 15);
    }
    else if (s >= 13 && s <= 19 && groupRequest(p, s))
        return 0;
    fsmDeliver(ev, p);
    // Called directly because the control request's row has no sduDone of its own, unlike the
    // other user requests.
    return sduDone(0, p);
}

// --- group events ----------------------------------------------------------------------------

// A group block's source: the message word non-zero is hardware (bit 1), else software (bit 0).
U16 sourceBit(FsmPair *p)
{
    const U16 *word = static_cast<const U16 *>(p->rec);
    return word != nullptr && *word != 0 ? 2 : 1;
}
U32 setRemBit(U32, FsmPair *p) { V(p)->remBlkFlags |= sourceBit(p); return 0; }
U32 setLclBit(U32, FsmPair *p) { V(p)->lclBlkFlags |= sourceBit(p); return 0; }
U32 clearRemBit(U32, FsmPair *p)
{
    V(p)->remBlkFlags = static_cast<U16>(V(p)->remBlkFlags & ~sourceBit(p));
    // The group block ends only with its last source. From flags 3, clearing the software bit
    // leaves 2 and the circuit stays out of service; clearing the hardware bit then gives 0 and
    // raises the end event.
    if (V(p)->remBlkFlags == 0)
        fsmEventRec(CIR_EV_GRP_REMENDED, nullptr, M(p));
    return 0;
}
U32 clearLclBit(U32, FsmPair *p)
{
    V(p)->lclBlkFlags = static_cast<U16>(V(p)->lclBlkFlags & ~sourceBit(p));
    if (V(p)->lclBlkFlags == 0)
        fsmEventRec(CIR_EV_GRP_LOCENDED, nullptr, M(p));
    return 0;
}

// The mate board's checkpoint indication is served with the checkpointing.
U32 checkpointIndication(U32, FsmPair *) { return 0; }

// --- creation, end, quiet reset --------------------------------------------------------------

U32 init(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    const CirInit *in = static_cast<const CirInit *>(p->rec);
    // A copy is taken because cirDefine goes on changing its record for the next circuit.
    cirCfgOf(m) = *in->cfg;
    CIRPRIV *v = cirPriv(m);
    v->cir = m;
    v->lls = getNsap(in->sapId);
    v->uls = usapTbl.count > 0 ? usapTbl.slot[0] : nullptr;
    v->circId = in->circId;
    v->remBlkFlags = v->lclBlkFlags = 0;
    v->RelT18Timeout = 0;
    // Indexed from T11. The last two are not in numeric order: T25 raises 0x218, the remote alarm,
    // and T25A raises 0x217, the local one.
    static const U16 events[] = {0x20B, 0x20C, 0x20D, 0x20E, 0x20F, 0x210, 0x211, 0x212, 0x213, 0x218, 0x217};
    for (int i = T11; i < kCirTimers; i++) { /* t11 ... t19, t25, t25a */
        v->tmr[i].event = static_cast<S16>(events[i - T11]);
        v->tmr[i].cntxt = m;
    }
    tupAlarm(kTrcProgress, 3856, "Circuit Machine started [%d]", cid(p));
    // READY is what moves the new machine from the created state to idle, so it comes after all
    // fields are set.
    return fsmDeliver(CIR_EV_READY, p);
}

U32 end(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    dropCall(m);
    // Each timer holds a pointer to this machine, so all are stopped before it is destroyed; an
    // alarm after that would reach freed memory.
    for (int i = T11; i < kCirTimers; i++)
        tupStopTimer(&cirPriv(m)->tmr[i]);
    tupAlarm(kTrcProgress, 3857, "Circuit Machine ended [%d]", cid(p));
    fsmdestroy(m);
    return 0;
}

// Ends the call and forgets both instance numbers; the move to idle is made by the row.
U32 quiet(U32, FsmPair *p)
{
    dropCall(M(p));
    V(p)->spInstId = V(p)->suInstId = 0;
    return 0;
}

// --- the matrix ------------------------------------------------------------------------------

constexpr U16 kEvents[] = {
    0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x207, 0x208, 0x209, 0x20A, 0x20B, 0x20C, 0x20D, 0x20E,
    0x20F, 0x210, 0x211, 0x212, 0x213, 0x214, 0x215, 0x216, 0x217, 0x218, 0x280, 0x281, 0x282, 0x283,
    0x284, 0x285, 0x286, 0x287, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308, 0x309, 0x30A,
    0x30B, 0x30C, 0x30D, 0x30E, 0x30F, 0x310, 0x311, 0x312, 0x313, 0x314, 0x315, 0x380, 0x400, 0x428,
    0x480, 0x500, 0x501, 0x502, 0x503, 0x504, 0x505, 0x506, 0x507, 0x508, 0x509, 0x50A, 0x50B};
constexpr size_t kEventCount = sizeof kEvents / sizeof kEvents[0];

// A missing first action becomes fsmNoop, so C(ev) alone means the event is accepted and does
// nothing. The state stays unless next is given.
constexpr Cell C(U16 ev, FsmAction a1 = nullptr, FsmAction a2 = nullptr, FsmAction a3 = nullptr, U32 next = kStay)
{
    return Cell{ev, a1 != nullptr ? a1 : fsmNoop, a2, a3, next};
}
// The same cell with the next state up front, for rows that move.
constexpr Cell N(U16 ev, U32 next, FsmAction a1 = nullptr, FsmAction a2 = nullptr, FsmAction a3 = nullptr)
{
    return C(ev, a1, a2, a3, next);
}

// One state's cell for one event, by the event's rule.
constexpr Cell cellOf(U16 s, U16 ev)
{
    // The state is split once and the targets are worked out for all cases. `oos` relies on the
    // three out-of-service bases being numbered after the idle and busy ones.
    const U16 b = cirBase(s), part = cirPart(s);
    const bool loc = part & P_LOC, rem = part & P_REM;
    const bool idle = b == B_IDLE, in = b == B_BUSY_IN, out = b == B_BUSY_OUT, busy = in || out, oos = b >= B_OOS_L;
    const U16 withLoc = cirState(b, part | P_LOC), noLoc = cirState(b, part & ~P_LOC);
    const U16 withRem = cirState(b, part | P_REM), noRem = cirState(b, part & ~P_REM);
    const U16 idleOf = cirState(B_IDLE, part);
    switch (ev) {
    // A block request on a circuit already blocked locally sends nothing, so the procedure and its
    // timers are not started twice.
    case 0x201: return loc ? C(ev) : N(ev, withLoc, txBlock);
    case 0x202: return loc ? N(ev, noLoc, txUnblock) : C(ev);
    // A reset from this side ends the call and the local block but keeps the remote one: busy with
    // both parts becomes idle with the remote part only.
    case 0x203: return N(ev, cirState(busy ? U16(B_IDLE) : b, part & ~P_LOC), txReset);
    case 0x204: return in ? C(ev, ubmReq) : C(ev, refuse);
    case 0x207: return C(ev, refuse);
    case 0x20B: return !loc ? C(ev) : busy ? C(ev, restartT11) : C(ev, blockRemains);
    case 0x20C: return loc ? C(ev, tx2ndBlk) : C(ev);
    case 0x20D: return loc ? C(ev, blaMissing) : C(ev);
    case 0x20E: return loc ? C(ev, txDelayBlk) : C(ev);
    case 0x20F: return !loc ? C(ev, tx2ndUnb) : C(ev);
    case 0x210: return !loc ? C(ev, ubaMissing) : C(ev);
    case 0x211: return !loc ? C(ev, txDelayUnb) : C(ev);
    case 0x212: return idle ? C(ev, txReset) : C(ev);
    case 0x213: return idle ? C(ev, txDelayRes) : C(ev);
    // Only the remote part bars an outgoing call; a local block alone does not.
    case 0x214: return idle && !rem ? C(ev, createOut) : out ? C(ev, ccrReq) : C(ev, refuse);
    case 0x215: return out ? C(ev, cotCcfReq) : C(ev, refuse);
    case 0x216: return in ? C(ev, cbkReq) : C(ev, refuse);
    case 0x217: return loc ? C(ev, localMgb) : C(ev);
    case 0x218: return rem ? C(ev, remoteMgb) : C(ev);
    case 0x280:
        return idle && !rem ? C(ev, createOut, sduDone) : idle || oos ? C(ev, refuse14, sduDone) : C(ev, refuse9, sduDone);
    case 0x281:
        return s == CIR_BUSY_IN ? C(ev, conRspAnswer, sduDone) : in ? C(ev, conRsp, sduDone) : C(ev, refuse9, sduDone);
    case 0x282: return in ? C(ev, cnstIn, sduDone) : out ? C(ev, cnstOut, sduDone) : C(ev, refuse9, sduDone);
    case 0x283: return out ? C(ev, relReq, sduDone) : C(ev, refuse9, sduDone);
    case 0x284: return in ? C(ev, relRsp, sduDone) : C(ev, refuse9, sduDone);
    case 0x285: return C(ev, controlRequest);
    case 0x286: return N(ev, CIR_DEAD, end);
    case 0x287: return N(ev, CIR_IDLE, quiet);
    // BLO on a circuit already blocked remotely is still acknowledged, but the user is not told
    // again and the state stays.
    case 0x301: return rem ? C(ev, txBla) : N(ev, withRem, fwdBlock, txBla);
    case 0x302: return rem ? N(ev, noRem, fwdUnb, txUba) : C(ev, txUba);
    // RSC lifts the remote block and ends a call. An idle circuit blocked locally answers BLO in
    // place of RLG. Otherwise CLF goes out for an outgoing call and RLG in the other cases,
    // followed by BLO when the local block is in force.
    case 0x303: {
        U32 next = cirState(busy ? U16(B_IDLE) : b, part & ~P_REM);
        if (idle)
            return N(ev, next, fwdReset, loc ? txBlo : txRlg);
        return N(ev, next, fwdReset, out ? txClf : txRlg, loc ? txBlo : nullptr);
    }
    case 0x304:
        return s == CIR_IDLE ? C(ev, txRlg, resetDone) : idle || oos ? C(ev, txRlg) : in ? C(ev, toCall) : C(ev, unknown, toCall);
    // The mirror of the outgoing case: a local block bars the incoming call and BLO is sent again,
    // while a remote block alone does not bar it.
    case 0x305:
        return idle && !loc ? C(ev, createIn) : idle ? C(ev, txBlo) : in ? C(ev, unknown) : out ? C(ev, toCall) : C(ev, txReset);
    case 0x306:
        if (s == CIR_IDLE_BOTH_BLK)
            return C(ev, unknown);
        [[fallthrough]];
    case 0x307: case 0x30A: case 0x30B: case 0x30D: case 0x314:
        return idle || oos ? C(ev, txReset) : in ? C(ev, unknown) : C(ev, toCall);
    case 0x308: case 0x309:
        return idle || oos ? C(ev, txReset) : in ? C(ev, toCall) : C(ev, unknown, toCall);
    case 0x30C: return busy ? C(ev, toCall) : C(ev, txReset);
    // An acknowledgement that contradicts the local state is answered with the true one: BLA when
    // not blocked gives UBL, and in the next case UBA while blocked gives BLO.
    case 0x30E: return loc ? C(ev, fwdBlockAck) : C(ev, txUbl);
    case 0x30F: return loc ? C(ev, txBlo) : C(ev, fwdUnbAck);
    case 0x310: return s == CIR_BUSY_OUT ? C(ev, toCallAnswer) : busy ? C(ev, toCall) : C(ev, txReset);
    case 0x311: return idle ? C(ev, resetDone) : oos ? C(ev) : in ? C(ev, unknown) : C(ev, toCall);
    case 0x312: return busy ? C(ev, toCall) : C(ev, unknown);
    case 0x313: return idle ? C(ev, createIn) : in ? C(ev, toCall) : C(ev, unknown);
    case 0x315: return busy ? C(ev, toCall) : C(ev);
    // Entry point for received messages; the route action raises the specific 0x3xx event, which
    // comes back to this matrix.
    case 0x380: return out ? C(ev, routeOut) : C(ev, routeIn);
    case 0x400: return C(ev, checkpointIndication);
    case 0x428: return busy ? N(ev, idleOf, drop) : C(ev);
    case 0x480: return C(ev, callEnded);
    // The next state is compared with s first, so setting a part that is already set is no move
    // and causes no checkpoint. These four rows change only the maintenance part and send nothing.
    case 0x500: return withRem != s ? N(ev, withRem) : C(ev);
    case 0x501: return noRem != s ? N(ev, noRem) : C(ev);
    case 0x502: return withLoc != s ? N(ev, withLoc) : C(ev);
    case 0x503: return noLoc != s ? N(ev, noLoc) : C(ev);
    case 0x504:
        return s == CIR_IDLE || s == CIR_IDLE_LOC_BLK ? C(ev)
               : oos                                  ? N(ev, CIR_IDLE)
                                                      : N(ev, loc ? U32(CIR_IDLE_LOC_BLK) : U32(CIR_IDLE), drop);
    case 0x505: return s == CIR_IDLE ? C(ev) : N(ev, CIR_IDLE, drop);
    case 0x506:
        // A group block takes the circuit out of service and drops its call. The base records the
        // side: OOS_L becomes OOS_B when the remote side blocks as well. The part is carried
        // along, so an individual block is still there afterwards.
        return idle ? N(ev, cirState(B_OOS_R, part), setRemBit)
               : busy ? N(ev, cirState(B_OOS_R, part), setRemBit, drop)
               : b == B_OOS_L ? N(ev, cirState(B_OOS_B, part), setRemBit) : C(ev, setRemBit);
    case 0x507: return oos ? C(ev, clearRemBit) : C(ev);
    case 0x508:
        return idle ? N(ev, cirState(B_OOS_L, part), setLclBit)
               : busy ? N(ev, cirState(B_OOS_L, part), setLclBit, drop)
               : b == B_OOS_R ? N(ev, cirState(B_OOS_B, part), setLclBit) : C(ev, setLclBit);
    case 0x509: return oos ? C(ev, clearLclBit) : C(ev);
    case 0x50A:
        // The end of one side's group block: alone it returns the circuit to idle with its part,
        // while from OOS_B the other side's block remains. The next case is the mirror.
        return b == B_OOS_L ? N(ev, idleOf) : b == B_OOS_B ? N(ev, cirState(B_OOS_R, part)) : C(ev);
    case 0x50B:
        return b == B_OOS_R ? N(ev, idleOf) : b == B_OOS_B ? N(ev, cirState(B_OOS_L, part)) : C(ev);
    default: return C(ev); /* served with no effect */
    }
}

// Builds one state's cells at compile time and encodes them into rows. The cells are kept beside
// the rows because cirCells exposes them.
template <U16 S> struct Working {
    static constexpr std::array<Cell, kEventCount> cells = [] {
        std::array<Cell, kEventCount> c{};
        for (size_t i = 0; i < kEventCount; i++)
            c[i] = cellOf(S, kEvents[i]);
        return c;
    }();
    static constexpr auto rows = tupEncode<tupRows(cells)>(cells);
};

// INIT runs init, which itself delivers READY, so a new machine passes through this state within
// its creation.
TUP_STATE_TABLE(kCreated,
                {CIR_EV_INIT, init, nullptr, nullptr, kStay},
                {CIR_EV_READY, nullptr, nullptr, nullptr, CIR_IDLE});
TUP_EMPTY_STATE(kDead);

// Relies on the working states being numbered without gaps from CIR_IDLE up to just before
// CIR_DEAD: six bases times four maintenance parts.
constexpr U16 kWorking = CIR_DEAD - CIR_IDLE; /* 24 */

// The order follows the state numbers: created, the 24 working states, dead. Inserting a state
// elsewhere would shift the tables after it.
template <size_t... I> constexpr std::array<const EVN_ENTITY *, kWorking + 2> tables(std::index_sequence<I...>)
{
    return {kCreated.data(), Working<static_cast<U16>(CIR_IDLE + I)>::rows.data()..., kDead.data()};
}
constexpr auto kCirTables = tables(std::make_index_sequence<kWorking>{});

// Has one entry fewer than the row tables, since the dead state has no cells.
template <size_t... I> constexpr std::array<StateCells, kWorking + 1> cellTable(std::index_sequence<I...>)
{
    return {StateCells{CIR_CREATED, kCreatedCells.data(), kCreatedCells.size()},
            StateCells{static_cast<U16>(CIR_IDLE + I), Working<static_cast<U16>(CIR_IDLE + I)>::cells.data(),
                       kEventCount}...};
}
constexpr auto kCirCellTable = cellTable(std::make_index_sequence<kWorking>{});

// Every move to another working state is checkpointed with the call's state (a call's start
// is not: the circuit enters a busy state without a move, the answer checkpoints it).
void moved(FSMCNTXT *m, U16, U32)
{
    // Leaves out the created and dead states, for which no checkpoint is made.
    if (m->stastate < CIR_IDLE || m->stastate >= CIR_DEAD)
        return;
    FSMCNTXT *call = cirPriv(m)->connection;
    checkpoint(m, call != nullptr ? call->stastate : 0);
}

} // namespace

const FSM_STATE_TBL cirStates = {CIR_CREATED, CIR_DEAD, kCirTables.data(), moved};
const StateCells *const cirCells = kCirCellTable.data();
const size_t cirCellCount = kCirCellTable.size();

} // namespace tup
