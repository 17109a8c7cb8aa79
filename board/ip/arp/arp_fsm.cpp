// The neighbour state machine as a table: a row per state, a column per event, one action per
// cell; an empty cell is an error of the machine, recorded once and logged. The timers count
// 500 ms ticks from the interface record of the entry's link.
#include <stdio.h>
#include <string.h>

#include "rko/arp.h"
#include "rko/ipapi.h"
#include "rko/klog.h"

namespace {

// Decides what happens to a neighbour entry when a message, a datagram or a timer produces an
// event. arpStateMachine picks the cell for the entry's state and the event, stores the next
// state, then runs the action on an Ev holding the entry, the frame and the parsed message. An
// action that passes the frame on clears it in the Ev, and a frame still there afterwards is
// released, so the caller has given its frame away in every case. Timers are counters in the entry
// that ipv4ARPTimerPop runs down; 0 means stopped.
struct Ev {
    IPV4_ARP_ENTRY *e;
    RXTXD *frame;        // set to NULL by an action that keeps it
    const ARP_MSG *msg;
};

using Action = void (*)(Ev &ev);

struct Cell {
    Action act;          // NULL: not expected in this state
    UINT32 next;
};

// Without an interface record the answer is a zeroed configuration, so callers need no NULL check:
// the reachable and unused times become 0 ticks and the retry count 0.
const QZIP_IFACE_CONFIG *cfg(const IPV4_ARP_ENTRY *e)
{
    static const QZIP_IFACE_CONFIG kNone = {};
    SYSIP_IFACE *r = ip_iface(e->interfaceID);
    return r != nullptr ? &r->config : &kNone;
}

// Rounds down: with a 500 ms tick, 1200 ms gives 2 ticks and 499 ms gives 0, which leaves a timer
// stopped.
INT32 ticks(UINT32 ms)
{
    return (INT32)(ms / ARP_TICK_MS);
}

}  // namespace

// A retransmission interval below one tick still runs one tick, so an unanswered entry dies
// and gives its frames back.
extern "C" INT32 arp_retry_ticks(const IPV4_ARP_ENTRY *e)
{
    INT32 t = ticks(cfg(e)->arpRetryInterval);
    return t > 0 ? t : 1;
}

namespace {

void start_retransmit(IPV4_ARP_ENTRY *e)
{
    // One more than the retries, because the timer pop counts down before it tests. With
    // arpMaxRetries 3 the count starts at 4: three expiries (4 to 3, 2, 1) repeat the request and
    // the fourth reaches 0 and raises MAX_RETRIES.
    e->retranCount = cfg(e)->arpMaxRetries + 1;
    e->retranTimer = arp_retry_ticks(e);
}
void stop_retransmit(IPV4_ARP_ENTRY *e) { e->retranTimer = 0; }
void start_reachable(IPV4_ARP_ENTRY *e) { e->reachableTimer = ticks(cfg(e)->arpReachableTime); }
void stop_reachable(IPV4_ARP_ENTRY *e) { e->reachableTimer = 0; }
void start_unused(IPV4_ARP_ENTRY *e) { e->unusedTimer = ticks(cfg(e)->arpUnusedTime); }
void stop_unused(IPV4_ARP_ENTRY *e) { e->unusedTimer = 0; }

// Must run before send_queue, and before reply on a new entry, since both copy the entry's address
// into the outgoing frame.
void take_mac(Ev &ev)
{
    if (ev.msg != nullptr)
        memcpy(ev.e->macAddr, ev.msg->senderEaddr, 6);
    ev.e->flags |= ARP_FLAG_MAC;
}

// Address and flag go together: ipv4ARPReceive takes an all-zero address as unknown, while
// ipv4ARPResolve looks at the flag.
void clear_mac(IPV4_ARP_ENTRY *e)
{
    memset(e->macAddr, 0, 6);
    e->flags &= ~ARP_FLAG_MAC;
}

void broadcast_request(Ev &ev) { arp_io->sendRequest(ev.e, 0); }
void unicast_request(Ev &ev) { arp_io->sendRequest(ev.e, 1); }

void reply(Ev &ev)
{
    if (ev.frame == nullptr || ev.msg == nullptr)
        return;
    arp_io->sendReply(ev.e, ev.frame, ev.msg);
    // The received frame itself became the reply and now belongs to the sender; leaving it here
    // would release it a second time.
    ev.frame = nullptr;
}

// A RESOLVE caused by a received datagram brings no frame, so there is nothing to hold.
void queue(Ev &ev)
{
    RXTXD *f = ev.frame;
    if (f == nullptr)
        return;
    ev.frame = nullptr;
    // When the list is full the new frame goes back to its sender with an error; the frames
    // already waiting keep their places.
    if (ev.e->pendTxList.queue.lcount >= ARP_PEND_MAX) {
        arp_io->complete(f, ARP_ERR_QUEUE_FULL);
        return;
    }
    ins_tail_own(f, &ev.e->pendTxList, ev.e->pendTxList.matchid);
}

// Sends the waiting frames oldest first, filling in the destination address they lacked, which is
// the first six octets of the frame. A failed send is not counted and does not stop the loop;
// board_frame has then already completed the frame to its sender.
void send_queue(Ev &ev)
{
    IPV4_ARP_ENTRY *e = ev.e;
    while (RXTXD *f = static_cast<RXTXD *>(del_head_own(&e->pendTxList, e->pendTxList.matchid))) {
        memcpy(f->pData, e->macAddr, 6);
        if (arp_io->sendFrame(e, f) == 0) {
            e->stats.txFromPending++;
            arp_table()->stats.txFromPending++;
        }
    }
}

void count_invalid(Ev &ev)
{
    ev.e->stats.rxInvalid++;
    arp_table()->stats.rxInvalid++;
}

// Has to be the last step of an action, because the entry's memory is gone afterwards. Frames
// still waiting on it are completed with an error by ipv4ARPDeleteEntry.
void remove(Ev &ev)
{
    ipv4ARPDeleteEntry(ev.e);
    ev.e = nullptr;
}

// ---- the cells ----------------------------------------------------------------------------

void initResolve(Ev &ev)
{
    start_retransmit(ev.e);
    clear_mac(ev.e);
    broadcast_request(ev);
    queue(ev);
}
// A new entry has a zeroed address, so a match here means the request carried an all-zero sender
// address. The entry just made for it is removed and no reply is sent.
void initReqMatch(Ev &ev)
{
    stop_retransmit(ev.e);
    remove(ev);
}
// The usual first request from a new neighbour: its address differs from the zeroed one, so it is
// learned at once without a request of our own.
void initReqMismatch(Ev &ev)
{
    start_reachable(ev.e);
    start_unused(ev.e);
    take_mac(ev);
    reply(ev);
}
void replyMatchResolved(Ev &ev)
{
    stop_retransmit(ev.e);
    start_reachable(ev.e);
    start_unused(ev.e);
    take_mac(ev);
    send_queue(ev);
}
// The address from a request is used straight away for the waiting frames, but the entry goes to
// PROBE and a unicast request asks the neighbour to confirm it.
void reqMismatchProbe(Ev &ev)
{
    start_retransmit(ev.e);
    start_unused(ev.e);
    take_mac(ev);
    reply(ev);
    send_queue(ev);
    unicast_request(ev);
}
void giveUp(Ev &ev)
{
    stop_retransmit(ev.e);
    remove(ev);
}
// The unused timer is left running: a reply proves the neighbour is there, not that datagrams
// still come from it.
void restartReachable(Ev &ev) { start_reachable(ev.e); }
// The differing address is not adopted; the old one is dropped and the question is broadcast
// again. Both other timers must stop, since MISMATCH has no cell for their expiry and one would be
// recorded as a machine error.
void reachReplyMismatch(Ev &ev)
{
    start_retransmit(ev.e);
    stop_unused(ev.e);
    stop_reachable(ev.e);
    clear_mac(ev.e);
    broadcast_request(ev);
}
void reachReqMismatch(Ev &ev)
{
    start_retransmit(ev.e);
    stop_unused(ev.e);
    stop_reachable(ev.e);
    // Before clear_mac, because the reply's target hardware address is read from the entry and
    // would otherwise be zero.
    reply(ev);
    clear_mac(ev.e);
    broadcast_request(ev);
}
void reachRxIp(Ev &ev)
{
    start_reachable(ev.e);
    start_unused(ev.e);
}
// The address is kept, so frames still go out during the probe, and the unused timer runs on
// because PROBE has a cell for it.
void reachTimeout(Ev &ev)
{
    start_retransmit(ev.e);
    stop_reachable(ev.e);
    unicast_request(ev);
}
void reachUnused(Ev &ev)
{
    stop_reachable(ev.e);
    remove(ev);
}
void probeReplyMatch(Ev &ev)
{
    stop_retransmit(ev.e);
    start_reachable(ev.e);
}
// The reachable timer needs no stop here: it is not running on any way into PROBE.
void probeMismatch(Ev &ev)
{
    start_retransmit(ev.e);
    stop_unused(ev.e);
    clear_mac(ev.e);
    broadcast_request(ev);
}
void probeReqMatch(Ev &ev)
{
    stop_retransmit(ev.e);
    start_reachable(ev.e);
    reply(ev);
}
void probeReqMismatch(Ev &ev)
{
    start_retransmit(ev.e);
    stop_unused(ev.e);
    reply(ev);
    clear_mac(ev.e);
    broadcast_request(ev);
}
// A datagram from the neighbour ends the probe as well as a reply would, and also counts as use.
void probeRxIp(Ev &ev)
{
    stop_retransmit(ev.e);
    start_reachable(ev.e);
    start_unused(ev.e);
}
// The neighbour did not answer at its old address, so that address is forgotten and a full new
// round of broadcasts begins. If that round in INCOMPLETE also runs out, giveUp removes the entry.
void probeMaxRetries(Ev &ev)
{
    start_retransmit(ev.e);
    stop_unused(ev.e);
    clear_mac(ev.e);
    broadcast_request(ev);
}
void probeUnused(Ev &ev)
{
    stop_retransmit(ev.e);
    remove(ev);
}
void mismatchMaxRetries(Ev &ev)
{
    start_retransmit(ev.e);
    broadcast_request(ev);
}

// Must equal the number of rows in kTable and of names in arp_state_name; ARP_DEAD has no row.
constexpr UINT32 kStates = 5;
constexpr Cell X = {nullptr, 0};

// columns: -, RESOLVE, RX_REPLY_MATCH, RX_REPLY_MISMATCH, RX_REQ_MATCH, RX_REQ_MISMATCH, RX_IP,
// RETRANSMIT_TMR, MAX_RETRIES, REACHABLE_TMR, UNUSED_TMR
const Cell kTable[kStates][ARP_NUM_EVENTS] = {
    /* INITIAL */
    {X, {initResolve, ARP_INCOMPLETE}, X, X, {initReqMatch, ARP_DEAD},
     {initReqMismatch, ARP_REACHABLE}, X, X, X, X, X},
    /* INCOMPLETE */
    {X, {queue, ARP_INCOMPLETE}, {replyMatchResolved, ARP_REACHABLE},
     {count_invalid, ARP_INCOMPLETE}, {count_invalid, ARP_INCOMPLETE},
     {reqMismatchProbe, ARP_PROBE}, X, {broadcast_request, ARP_INCOMPLETE},
     {giveUp, ARP_DEAD}, X, X},
    /* REACHABLE */
    {X, X, {restartReachable, ARP_REACHABLE}, {reachReplyMismatch, ARP_MISMATCH},
     {reply, ARP_REACHABLE}, {reachReqMismatch, ARP_MISMATCH}, {reachRxIp, ARP_REACHABLE}, X, X,
     {reachTimeout, ARP_PROBE}, {reachUnused, ARP_DEAD}},
    /* PROBE */
    {X, X, {probeReplyMatch, ARP_REACHABLE}, {probeMismatch, ARP_MISMATCH},
     {probeReqMatch, ARP_REACHABLE}, {probeReqMismatch, ARP_MISMATCH}, {probeRxIp, ARP_REACHABLE},
     {unicast_request, ARP_PROBE}, {probeMaxRetries, ARP_INCOMPLETE}, X,
     {probeUnused, ARP_DEAD}},
    /* MISMATCH */
    {X, {queue, ARP_MISMATCH}, {count_invalid, ARP_MISMATCH},
     {replyMatchResolved, ARP_REACHABLE}, {count_invalid, ARP_MISMATCH},
     {reqMismatchProbe, ARP_PROBE}, X, {broadcast_request, ARP_MISMATCH},
     {mismatchMaxRetries, ARP_INCOMPLETE}, X, X},
};

}  // namespace

extern "C" void arpSetState(IPV4_ARP_ENTRY *e, UINT32 event, UINT32 next)
{
    // The transition log is a ring that overwrites its oldest record, and it freezes at the first
    // machine error so that the steps leading up to it stay readable. The state itself still
    // changes.
    if (e->fsmError.event == 0) {
        e->fsmLog[e->fsmNext] = {e->state, event, next};
        e->fsmNext = (e->fsmNext + 1) % ARP_FSM_LOG;
    }
    e->state = next;
}

namespace {

// The state stays as it was. Later errors are logged too, but the stored record keeps the first
// one.
void fsm_error(IPV4_ARP_ENTRY *e, UINT32 event)
{
    if (e->fsmError.event == 0)
        e->fsmError = {e->state, event, 0};
    char s[16], v[16];
    rko_log("arpStateMachine", "[%u] 0x%08X: FSM ERROR state=%s, event=%s", e->interfaceID,
            (UINT32)(uintptr_t)e, arp_state_name(e->state, s), arp_event_name(event, v));
}

// The result is either a constant name or buf, so buf must outlive its use and hold 13 octets: 12
// characters such as [0x00000000] and the terminator. Event 0 has no name and takes this form.
const char *name_of(const char *const *names, UINT32 count, UINT32 v, char *buf)
{
    if (v < count && names[v] != nullptr)
        return names[v];
    sprintf(buf, "[0x%08X]", v);
    return buf;
}

}  // namespace

extern "C" const char *arp_state_name(UINT32 state, char *buf)
{
    static const char *const kNames[] = {"INITIAL", "INCOMPLETE", "REACHABLE", "PROBE",
                                         "MISMATCH"};
    if (state == ARP_DEAD)
        return "DEAD";
    return name_of(kNames, kStates, state, buf);
}

extern "C" const char *arp_event_name(UINT32 event, char *buf)
{
    static const char *const kNames[] = {nullptr,         "RESOLVE",        "RX_REPLY_MATCH",
                                         "RX_REPLY_MISMATCH", "RX_REQ_MATCH", "RX_REQ_MISMATCH",
                                         "RX_IP",         "RETRANSMIT_TMR", "MAX_RETRIES",
                                         "REACHABLE_TMR", "UNUSED_TMR"};
    return name_of(kNames, ARP_NUM_EVENTS, event, buf);
}

// The new state is recorded before the action runs, while the entry still exists: an action may
// delete it.
extern "C" void arpStateMachine(UINT32 event, IPV4_ARP_ENTRY *e, RXTXD *frame, const ARP_MSG *msg)
{
    if (e == nullptr) {
        rko_log("arpStateMachine", "NULL ARP entry");
        if (frame != nullptr)
            arp_io->release(frame);
        return;
    }
    Ev ev = {e, frame, msg};
    // Checked before the state is used as a table index.
    if (e->state >= kStates) {
        rko_log("arpStateMachine", "Invalid ARP entry state [0x%X]", e->state);
    } else if (event >= ARP_NUM_EVENTS || kTable[e->state][event].act == nullptr) {
        fsm_error(e, event);
    } else {
        const Cell &c = kTable[e->state][event];
        arpSetState(e, event, c.next);
        c.act(ev);
    }
    // After the action only ev.frame may be looked at, as e may already be freed.
    if (ev.frame != nullptr)
        arp_io->release(ev.frame);
}
