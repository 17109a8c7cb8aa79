// The link to the board health monitor: heartbeats every 200 ms, the network-state report, and
// the run and link states it sets, each change told to the layers that asked for it.

#include "ss_rtint.h"

#include <string.h>

namespace {

// Indexed by run state, so the order has to follow the SS_RS_ values.
const char *const stateNames[] = {"NULL", "STARTED", "BACKUP", "PRIMARY", "STANDALONE", "SHUTDOWN"};

// Calls the layers directly with a null Buffer, skipping those that did not ask for these events
// or have no function. The setters store the new state before this call, so a layer that reads it
// sees the new value.
void tellLayers(U8 event)
{
    for (LCB *l = static_cast<LCB *>(ssRt.lcbs.head); l != nullptr;
         l = static_cast<LCB *>(l->links.flink)) {
        if (!(l->flags & SS_TT_QZMON) || l->actFunc == nullptr)
            continue;
        Pst pst;
        memset(&pst, 0, sizeof pst);
        pst.srcEnt = ENTHM;
        pst.srcInst = ssBoardInst();
        pst.dstEnt = l->entId;
        pst.dstInst = ssBoardInst();
        pst.event = event;
        l->actFunc(&pst, nullptr);
    }
}

// Sends from a local copy of the stored header, so the send cannot alter the header kept for later
// messages. ssMboxSend's result is reduced to 0 for success and 1 for failure.
S16 sendToMonitor(Buffer *m, U8 event)
{
    ssRt.pstQzmon.event = event;
    Pst pst = ssRt.pstQzmon;
    return ssMboxSend(&pst, m, ssFindLcb(ssRt.pstQzmon.srcEnt)) == ROK ? 0 : 1;
}

void heartbeatTick(void *) { send_heartbeat(0); }

} // namespace

// Setting the current state again succeeds without telling the layers. The range check also keeps
// the index into stateNames within the array.
S16 wrp_set_runstate(U8 state)
{
    if (state == ssRt.runState)
        return ROK;
    if (state < SS_RS_BACKUP || state > SS_RS_SHUTDOWN) {
        ssInternal(2416, "Unknown run state requested", "", state);
        return RFAILED;
    }
    ssRt.runState = state;
    if (ssRt.traceFlags & 1)
        ssTrace("%s now %s", ssRt.brd.taskName, stateNames[state]);
    tellLayers(static_cast<U8>(EVTHMRUNBASE + state));
    return ROK;
}

// Layers hear only of real changes: a repeated state returns ROK at once, and a value other than
// connected or isolated is reported and refused.
S16 wrp_set_lnkstate(U8 state, U32)
{
    if (state == ssRt.lnkState)
        return ROK;
    if (state != SS_LS_CONNECTED && state != SS_LS_ISOLATED) {
        ssInternal(2501, "Unknown link state requested", "", state);
        return RFAILED;
    }
    ssRt.lnkState = state;
    if (ssRt.traceFlags & 1) {
        U32 a = ssRt.brd.mateIpAddr;
        if (state == SS_LS_CONNECTED)
            ssTrace("Mate board now CONNECTED %u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF,
                    (a >> 8) & 0xFF, a & 0xFF);
        else
            ssTrace("Mate board now ISOLATED\n");
    }
    tellLayers(state == SS_LS_CONNECTED ? EVTHMCONNECTED : EVTHMISOLATED);
    return ROK;
}

// Returns 0 also when there is no monitor mailbox, since nothing needs sending then; 4 means no
// Buffer and 1 a failed append or send. The octets are laid out by hand, so their offsets must not
// shift.
S16 send_heartbeat(U16 timeout)
{
    if (ssRt.taskTbl[ENTHM] == 0)
        return 0;
    Buffer *m;
    if (SGetMsgIdx(0, 0, &m, 0) != ROK)
        return 4;
    // built at the end of an empty Buffer, fields in order
    U8 hb[20] = {EVTHMHB, 1, ssRt.qzmonLastSeq, 0, 0, 0, 0, 0};
    hb[8] = ssRt.hbEnt;
    // The eight name octets fill positions 9 to 16 without a terminator; the run state follows at
    // 17.
    memcpy(&hb[9], ssRt.brd.taskName, 8);
    hb[17] = static_cast<U8>(ssRt.runState);
    // Timeouts up to 1000 are sent as 0. A value of 1500 is 0x05DC and goes out as 0x05, 0xDC.
    U16 t = timeout > 1000 ? timeout : 0;
    hb[18] = static_cast<U8>(t >> 8);
    hb[19] = static_cast<U8>(t);
    if (SAddPstMsgMult(hb, sizeof hb, m) != ROK) {
        SPutMsg(m);
        return 1;
    }
    return sendToMonitor(m, EVTHMHB) == 0 ? 0 : 1;
}

// Uses the same leading octets and return values as send_heartbeat, but the state and entity come
// before the name, giving 18 octets. Octet 2 again carries the last sequence number received from
// the monitor.
extern "C" S16 SSetNetState(U8 netState)
{
    if (ssRt.taskTbl[ENTHM] == 0)
        return 0;
    Buffer *m;
    if (SGetMsgIdx(0, 0, &m, 0) != ROK)
        return 4;
    U8 ns[18] = {EVTHMNETST, 1, ssRt.qzmonLastSeq, 0, 0, 0, 0, 0};
    ns[8] = netState;
    ns[9] = ssRt.pstQzmon.srcEnt;
    memcpy(&ns[10], ssRt.brd.taskName, 8);
    if (SAddPstMsgMult(ns, sizeof ns, m) != ROK) {
        SPutMsg(m);
        return 1;
    }
    return sendToMonitor(m, EVTHMNETST) == 0 ? 0 : 1;
}

// Without a mailbox, a timer or a successful first heartbeat, the board goes to standalone. An
// empty layer list is fatal instead, because the first layer's entity is the source of the
// messages to the monitor.
void ssHmStart()
{
    SsRt &r = ssRt;
    bool up = false;
    if (r.taskTbl[ENTHM] == 0)
        r.taskTbl[ENTHM] = r.io->mailboxFind("MAILBOX_25");
    if (r.taskTbl[ENTHM] == 0) {
        if (r.traceFlags & 4)
            ssPrintf("Unable to find QZMON [%d] mailbox\n", ENTHM);
    } else if (r.io->timerStart(200, heartbeatTick, nullptr, nullptr) != 0) {
        ssInternal(2311, "unable to start heartbeat timer", "", 1);
    } else {
        LCB *l = static_cast<LCB *>(r.lcbs.head);
        if (l == nullptr) {
            ssAlarm(SS_AL_FATAL, 3, "rkowrap:find_qzmon:lcb list null");
            ssHold();
            return;
        }
        // The header and sequence number must be in place before the first heartbeat, which sends
        // from them.
        r.qzmonLastSeq = 0;
        r.hbEnt = l->entId;
        memset(&r.pstQzmon, 0, sizeof r.pstQzmon);
        r.pstQzmon.srcEnt = l->entId;
        r.pstQzmon.dstEnt = ENTHM;
        r.pstQzmon.dstInst = r.pstQzmon.srcInst = ssBoardInst();
        r.pstQzmon.event = EVTHMHB;
        up = send_heartbeat(0) == 0;
    }
    if (!up)
        wrp_set_runstate(SS_RS_STANDALONE);
}

// Frees the Buffer on each path, so the caller must not use it afterwards. A state change needs 12
// octets and other events 28; longer messages are accepted and the rest ignored. If the length
// cannot be read, n stays 0 and the message is discarded as short.
void ssHmMessage(Pst *pst, Buffer *m)
{
    U8 hdr[28];
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    U32 want = pst->event == EVTHMSTCHNG ? 12 : 28;
    if (n < static_cast<MsgLen>(want)) {
        ssInternal(2693, "Invalid event from QZMON discarded", "- bad length", pst->event);
        SPutMsg(m);
        return;
    }
    SRemPreMsgMult(hdr, static_cast<MsgLen>(want), m);
    SPutMsg(m);
    if (pst->event == EVTHMSTCHNG) {
        wrp_set_runstate(hdr[8]);
    } else {
        // Octets 14 to 17 hold the mate's address, most significant first.
        U32 mate = static_cast<U32>(hdr[14]) << 24 | static_cast<U32>(hdr[15]) << 16 |
                   static_cast<U32>(hdr[16]) << 8 | hdr[17];
        wrp_set_lnkstate(hdr[8], mate);
    }
    // Kept for octet 2 of the next message to the monitor. A message discarded for its length does
    // not change it.
    ssRt.qzmonLastSeq = hdr[2];
}
