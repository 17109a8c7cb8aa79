// "$log": one ring per kind of log message, each with its pool, its socket on "HBUS" and a state
// machine that keeps at most 16 messages with the host, retries a refused one every second and,
// when the pool runs low, drops the oldest waiting messages.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "qzlog_int.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/nobj.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/vsock.h"

namespace {

// Moves log messages from the task's service queue to the host, over one socket per ring. tsk_log
// builds the rings, publishes the context, connects the sockets and then loops; qzlogMessageServer
// hands incoming messages to newMessage, and qzlogVsockNotif leads completions to txSuccess or
// txFailure. Both sides act on ring->state and on the queues waiting, inProg and draining. These
// queues use the same link fields in RXTXD, so a message must leave one before it joins another.
// The retry timer and the pool callback work on the same rings.
const UINT32 kUserLinks = offsetof(RXTXD, userLinks);
const UINT32 kUserLinksOwner = offsetof(RXTXD, userLinksOwner);
// Owner given when a message is put on or taken off a queue. The same value in ctx->log lets the
// console recognise the context.
const UINT32 kOwner = LOGCTX_ID;

// tsk_log relies on this not coming back: after a failed allocation, its next statement writes
// through the context pointer.
void hold_task(void)
{
    rko_task_hold(rko_task_getcurr(), nullptr);
}

UINT32 count(const GPLQOWN &q)
{
    return q.queue.lcount;
}

void stateChg(QZ_LOG_RING *ring, UINT32 event, UINT32 state)
{
    QZ_LOG_STATELOG &l = ring->stateLog;
    UINT32 n = l.next % QZLOG_HISTORY;
    l.history[n] = QZ_LOG_STATECHG{event, state};
    // The slot after the newest entry is cleared, so a reader can find where the log ends even
    // after it has wrapped. With 16 slots, writing slot 15 moves next to 0 and clears the event
    // there.
    n = (n + 1) % QZLOG_HISTORY;
    l.next = n;
    l.history[n].event = 0;  // end mark
    ring->state = state;
    // The counters are indexed by the state number itself, so this test keeps an unexpected number
    // from writing outside the array.
    if (state < 9)
        ring->stats.stateChg[state]++;
}

void stateError(QZ_LOG_RING *ring)
{
    // The top bit of next marks the copy as taken. It is free for this because stateChg keeps next
    // below QZLOG_HISTORY.
    if (ring->stateError.next & 0x80000000u)
        return;  // the first one is kept
    // Taken as it stands, the copy ends with the last transition before the error, and later
    // transitions do not touch it.
    ring->stateError = ring->stateLog;
    ring->stateError.next |= 0x80000000u;
}

void startRetry(QZ_LOG_RING *ring)
{
    if (ring->timer != nullptr)
        timer_start(ring->timer, QZLOG_RETRY_MS, 0);
}

// Queue changes are flagged for the console, which reads without locks.
void put(QZ_LOG_RING *ring, GPLQOWN *q, UINT32 *flag, RXTXD *r, bool head)
{
    *flag = 255;
    if (head)
        ins_head_own(r, q, kOwner);
    else
        ins_tail_own(r, q, kOwner);
    *flag = 0;
}

// Gives null when the queue is empty, which ends the loops that empty draining. The caller then
// holds the message and must send, queue or free it.
RXTXD *take(GPLQOWN *q, UINT32 *flag)
{
    *flag = 255;
    RXTXD *r = static_cast<RXTXD *>(del_head_own(q, kOwner));
    *flag = 0;
    return r;
}

void toWaiting(QZ_LOG_RING *ring, RXTXD *r, bool head)
{
    put(ring, &ring->waiting, &ring->waitingChg, r, head);
}

void toInProg(QZ_LOG_RING *ring, RXTXD *r)
{
    put(ring, &ring->inProg, &ring->inProgChg, r, false);
}

// On false the message is on no queue, and the caller has to put it back. On true it is on inProg
// until its completion arrives.
bool send(QZ_LOG_RING *ring, RXTXD *r)
{
    UINT32 st = vsockTx(ring->vsock.handle, r, 0);
    if (st != 0) {
        ring->stats.lastError = st;
        return false;
    }
    toInProg(ring, r);
    return true;
}

// From waiting while fewer than 16 are out; the state it leaves the ring in (TXING or TXFULL).
UINT32 fillFromWaiting(QZ_LOG_RING *ring)
{
    // With 14 in progress and 5 waiting, two are sent and the ring is TXFULL at 16; with 3 in
    // progress, all five go and it is TXING with 8.
    while (count(ring->waiting) > 0 && count(ring->inProg) < QZLOG_MAX_INPROG) {
        RXTXD *r = take(&ring->waiting, &ring->waitingChg);
        if (!send(ring, r)) {
            // A refused message goes back to the head, so it is still sent before those that came
            // after it.
            toWaiting(ring, r, true);
            return QZLOG_ST_TXFULL;
        }
    }
    return count(ring->inProg) >= QZLOG_MAX_INPROG ? QZLOG_ST_TXFULL : QZLOG_ST_TXING;
}

// Transmits the head of waiting: PROBING on success, WAITING (retry timer) when refused.
void probe(QZ_LOG_RING *ring, UINT32 okEvent, UINT32 failEvent)
{
    RXTXD *r = take(&ring->waiting, &ring->waitingChg);
    if (r != nullptr && send(ring, r)) {
        stateChg(ring, okEvent, QZLOG_ST_PROBING);
        return;
    }
    if (r != nullptr)
        toWaiting(ring, r, true);
    // The message is back on waiting before the timer starts, because retryFired takes its message
    // from there.
    startRetry(ring);
    stateChg(ring, failEvent, QZLOG_ST_WAITING);
}

// Takes over the message: it is either sent at once or put on waiting. READY, IDLE and TXING are
// entered only when waiting is empty, so sending directly in those states does not overtake an
// older message.
void newMessage(QZ_LOG_RING *ring, RXTXD *r)
{
    switch (ring->state) {
    case QZLOG_ST_INIT:
    case QZLOG_ST_PROBING:
    case QZLOG_ST_WAITING:
    case QZLOG_ST_TXFULL:
    case QZLOG_ST_DRAINING:
        // The link is not proven, or the limit is reached, so the message lines up behind the
        // earlier ones and a later completion, retry or link-up picks it up.
        toWaiting(ring, r, false);
        return;
    case QZLOG_ST_READY:
    case QZLOG_ST_IDLE:
        if (send(ring, r)) {
            // From READY nothing has yet gone through, so this message serves as the probe and
            // later ones wait for its result. From IDLE the link has already worked, and more may
            // follow at once.
            stateChg(ring, QZLOG_EV_TXINPROG,
                     ring->state == QZLOG_ST_READY ? QZLOG_ST_PROBING : QZLOG_ST_TXING);
        } else {
            toWaiting(ring, r, false);
            startRetry(ring);
            stateChg(ring, QZLOG_EV_TXFAIL, QZLOG_ST_WAITING);
        }
        return;
    case QZLOG_ST_TXING:
        if (send(ring, r)) {
            // This catches the sixteenth message in progress; from then on new ones are queued.
            if (count(ring->inProg) >= QZLOG_MAX_INPROG)
                stateChg(ring, QZLOG_EV_TXINPROG, QZLOG_ST_TXFULL);
        } else {
            toWaiting(ring, r, false);
            // No timer is started here: in TXING other messages are still out, and their
            // completions drive the ring on.
            stateChg(ring, QZLOG_EV_TXFAIL, QZLOG_ST_TXFULL);
        }
        return;
    default:
        rko_log("qzlogMessageServer", "unknown ring state [0x%08X]", ring->state);
        stateError(ring);
        toWaiting(ring, r, false);
        return;
    }
}

// Called with the message already off inProg, so the counts tested here are what remains after it.
// The handled states fall through to the release at the end.
void txSuccess(QZ_LOG_RING *ring, RXTXD *r)
{
    switch (ring->state) {
    case QZLOG_ST_PROBING:
        if (count(ring->waiting) == 0) {
            stateChg(ring, QZLOG_EV_TXOK_NOMORE,
                     count(ring->inProg) == 0 ? QZLOG_ST_IDLE : QZLOG_ST_TXING);
        } else {
            // The first success proves the link, so the messages held back during the probe go out
            // together, up to the limit.
            stateChg(ring, QZLOG_EV_TXOK_MORE, fillFromWaiting(ring));
        }
        break;
    case QZLOG_ST_TXING:
        if (count(ring->inProg) == 0)
            stateChg(ring, QZLOG_EV_TXOK_EMPTY, QZLOG_ST_IDLE);
        break;
    case QZLOG_ST_TXFULL:
        if (count(ring->waiting) > 0) {
            // One completion makes room for one waiting message, so the ring stays TXFULL and no
            // transition is logged until waiting runs empty.
            RXTXD *w = take(&ring->waiting, &ring->waitingChg);
            if (!send(ring, w))
                toWaiting(ring, w, true);
        } else if (count(ring->inProg) > 0) {
            stateChg(ring, QZLOG_EV_TXOK_INPROG, QZLOG_ST_TXING);
        } else {
            rko_log("qzlogTxComplete", "state TXFULL when none in-progress");
            stateError(ring);
            stateChg(ring, QZLOG_EV_TXOK_EMPTY, QZLOG_ST_IDLE);
        }
        break;
    case QZLOG_ST_DRAINING:
        // What was put aside to drain goes back behind the waiting messages once the link works
        // again, so that nothing stays stranded there.
        while (RXTXD *d = take(&ring->draining, &ring->drainingChg))
            toWaiting(ring, d, false);
        // Draining has just been emptied into waiting, so two zero counts mean that the ring holds
        // nothing more.
        if (count(ring->inProg) == 0 && count(ring->waiting) == 0)
            stateChg(ring, QZLOG_EV_TXOK_NOMORE, QZLOG_ST_IDLE);
        else
            stateChg(ring, QZLOG_EV_TXOK_MORE, fillFromWaiting(ring));
        break;
    default:
        rko_log("qzlogTxComplete", "invalid state [0x%08X] (RXTXD=0x%08X)", ring->state,
                rxtxd_handle(r));
        stateError(ring);
        return;  // kept
    }
    rxtxd_deallocate(r);
}

// A failed message is not freed: it goes to waiting or draining for another attempt. As in
// txSuccess, it has already left inProg when the counts are read.
void txFailure(QZ_LOG_RING *ring, RXTXD *r, UINT32 code)
{
    ring->stats.lastError = code;
    switch (ring->state) {
    case QZLOG_ST_PROBING:
        // The probe was sent ahead of everything now waiting, so it returns to the head and is the
        // next one tried.
        toWaiting(ring, r, true);
        startRetry(ring);
        stateChg(ring, QZLOG_EV_TXERR_NOTIF, QZLOG_ST_WAITING);
        break;
    case QZLOG_ST_TXFULL:
    case QZLOG_ST_TXING:
        if (ring->state == QZLOG_ST_TXFULL && count(ring->inProg) == 0) {
            rko_log("qzlogTxComplete", "state TXFULL when no transmits in progress");
            stateError(ring);
        }
        if (count(ring->inProg) == 0) {
            toWaiting(ring, r, false);
            startRetry(ring);
            stateChg(ring, QZLOG_EV_TXERR_EMPTY, QZLOG_ST_WAITING);
        } else {
            // Other messages are still out and their results will show whether the link works, so
            // this one is set aside until then. New messages go to waiting meanwhile.
            put(ring, &ring->draining, &ring->drainingChg, r, false);
            stateChg(ring, QZLOG_EV_TXERR_INPROG, QZLOG_ST_DRAINING);
        }
        break;
    case QZLOG_ST_DRAINING:
        put(ring, &ring->draining, &ring->drainingChg, r, false);
        // The last outstanding message has failed too, so no completion is left to move the ring
        // on. Everything set aside joins waiting, and the timer takes over.
        if (count(ring->inProg) == 0) {
            while (RXTXD *d = take(&ring->draining, &ring->drainingChg))
                toWaiting(ring, d, false);
            startRetry(ring);
            stateChg(ring, QZLOG_EV_TXERR_EMPTY, QZLOG_ST_WAITING);
        }
        break;
    default:
        rko_log("qzlogTxComplete", "invalid state [0x%08X] (RXTXD=0x%08X) (ccode=0x%08X)",
                ring->state, rxtxd_handle(r), code);
        stateError(ring);
        toWaiting(ring, r, false);
        break;
    }
}

void txComplete(QZ_LOG_RING *ring, RXTXD *r, UINT32 status)
{
    // A completion out of order is only reported; the removal below takes the given message rather
    // than the head.
    if (ring->inProg.queue.head != r)
        rko_log("qzlogTxComplete", "out-of-order transmit completion for RXTXD [0x%08X]",
                rxtxd_handle(r));
    ring->inProgChg = 255;
    // This must come before txSuccess and txFailure, whose choice of the next state rests on the
    // number still in progress.
    del_elem_own(r, &ring->inProg, kOwner);
    ring->inProgChg = 0;
    if (status == 0) {
        ring->stats.txSucc++;
        txSuccess(ring, r);
    } else {
        ring->stats.txFail++;
        txFailure(ring, r, status);
    }
}

void retryFired(GPTIMER *, void *userkey)
{
    QZ_LOG_RING *ring = static_cast<QZ_LOG_RING *>(userkey);
    if (ring->state != QZLOG_ST_WAITING) {
        rko_log("qzlogRetry", "timeout when in state [0x%08X]", ring->state);
        stateError(ring);
        return;
    }
    // A single message is tried, not the whole queue; the rest follow when its completion reaches
    // txSuccess in PROBING.
    RXTXD *r = take(&ring->waiting, &ring->waitingChg);
    if (r == nullptr) {
        rko_log("qzlogRetry", "no RXTXD on waiting queue");
        stateError(ring);
        return;
    }
    if (send(ring, r)) {
        stateChg(ring, QZLOG_EV_RETRY, QZLOG_ST_PROBING);
    } else {
        // The state stays WAITING and no transition is logged, so a long outage does not push
        // older entries out of the state log.
        toWaiting(ring, r, true);
        startRetry(ring);
    }
}

// Low water: the oldest waiting (then draining) messages go until the target is met.
void depleted(void *, void *userkey, UINT32 state)
{
    QZ_LOG_RING *ring = static_cast<QZ_LOG_RING *>(userkey);
    if (state != 1)
        return;
    ring->stats.depleted++;
    // Messages in progress are neither counted nor dropped, since their completions are still to
    // come. With a target of 49, 60 waiting and 3 draining, 14 go from waiting and 49 remain in
    // the two queues.
    while (count(ring->waiting) + count(ring->draining) > ring->targetCount) {
        RXTXD *r = count(ring->waiting) > 0 ? take(&ring->waiting, &ring->waitingChg)
                                            : take(&ring->draining, &ring->drainingChg);
        if (r == nullptr)
            break;
        ring->stats.dropped++;
        // Stays set until the console zeroes the ring's statistics, so a loss remains visible
        // after the pool has recovered.
        ring->msgsLost = 255;
        rxtxd_deallocate(r);
    }
}

// The key is the ring's index, which connect gives to vsockAttach. Null stands for a key out of
// range or a context not yet published.
QZ_LOG_RING *ringOfKey(UINT32 attachKey)
{
    LOGCTX *ctx = qzLogCtx;
    if (ctx == nullptr || attachKey >= QZLOG_RINGS)
        return nullptr;
    return &ctx->qzLogRing[attachKey];
}

void ringUp(QZ_LOG_RING *ring)
{
    ring->vsock.state = QZLOG_VS_UP;
    // INIT is the one state from which a ring may come up; in another state the event is logged
    // and the state is left alone.
    if (ring->state != QZLOG_ST_INIT) {
        rko_log("qzlogVsockNotif", "ENABLED notif when ring state [0x%08X]", ring->state);
        stateError(ring);
        return;
    }
    // Messages may have gathered while the socket was connecting. If so, the oldest goes out now
    // as the probe; otherwise the first new message will do that job.
    if (count(ring->waiting) == 0) {
        stateChg(ring, QZLOG_EV_UP_EMPTY, QZLOG_ST_READY);
        return;
    }
    probe(ring, QZLOG_EV_UP_TXINPROG, QZLOG_EV_UP_TXFAIL);
}

// Starts the connection; the ATTACHED and ENABLED notifications carry it on. When a step fails the
// ring stays in INIT, where newMessage goes on collecting messages in waiting.
void connect(QZ_LOG_RING *ring, const char *taskName)
{
    const QZ_LOG_POOL &p = qzLogPools[ring->type];
    QZ_LOG_VSOCK &v = ring->vsock;
    // For a task named $log and channel 3 the name is "$log_HBUS_3".
    snprintf(v.name, sizeof v.name, "%s_%s_%u", taskName, "HBUS", p.channel);
    v.type = RESTYPE_HBUS;
    v.ring = ring;
    v.addr.flags = RESA_SINGLEADDR;
    v.addr.demuxAddr[0].demuxValue = p.channel;
    v.addr.demuxAddr[0].flags = DEMUX_VALUE_USED;
    UINT32 st = vsockCreate(v.name, &v.handle, 0);
    if (st != 0) {
        rko_log("qzlogVsockConnect", "error [0x%08X] from vsockCreate", st);
        v.state = QZLOG_VS_DOWN;
        return;
    }
    // Set before the attach call, because the ATTACHED notification is accepted only in this state
    // and may arrive before the call returns.
    v.state = QZLOG_VS_ATTACHING;
    st = vsockAttach(v.handle, RESTYPE_HBUS, const_cast<char *>("HBUS"), ring->type, &v.addr,
                     qzlogVsockNotif, 0);
    if (st != 0) {
        rko_log("qzlogVsockConnect", "error [0x%08X] from vsockAttach", st);
        vsockDestroy(v.handle);
        v.state = QZLOG_VS_DOWN;
    }
}

}  // namespace

extern "C" void qzlogVsockNotif(UINT32 attachKey, UINT32 notifType, RXTXD *r, UINT32 status)
{
    QZ_LOG_RING *ring = ringOfKey(attachKey);
    if (ring == nullptr)
        return;
    const char *name = ring->vsock.name;
    switch (notifType) {
    case VSOCK_NOTIF_TXCOMPLETE:
        if (r != nullptr)
            txComplete(ring, r, status);
        // Returns instead of breaking: txComplete has already dealt with the message, and the
        // release at the end would free one that may be on a queue again.
        return;
    case VSOCK_NOTIF_ATTACHED:
        if (ring->vsock.state != QZLOG_VS_ATTACHING) {
            rko_log("qzlogVsockNotif", "[%s] invalid state (0x%08X) for ATTACH notif", name,
                    ring->vsock.state);
            ring->stats.lastError = QZLOG_ERR_STATE;
        } else if (status != 0) {
            ring->vsock.state = QZLOG_VS_DOWN;
            rko_log("qzlogVsockNotif", "[%s] failed to attach [0x%08X]", name, status);
        } else {
            UINT32 st = vsockEnable(ring->vsock.handle, 0);
            if (st == 0) {
                ring->vsock.state = QZLOG_VS_ENABLING;
            } else {
                ring->vsock.state = QZLOG_VS_DOWN;
                rko_log("qzlogVsockNotif", "[%s] error [0x%08X] from vsockEnable", name, st);
            }
        }
        break;
    case VSOCK_NOTIF_ENABLED:
        if (ring->vsock.state != QZLOG_VS_ENABLING) {
            rko_log("qzlogVsockNotif", "[%s] invalid state (0x%08X) for ENABLED notif", name,
                    ring->vsock.state);
            ring->stats.lastError = QZLOG_ERR_STATE;
        } else if (status != 0) {
            ring->vsock.state = QZLOG_VS_DOWN;
            rko_log("qzlogVsockNotif", "[%s] failed to enable [0x%08X]", name, status);
        } else {
            ringUp(ring);
        }
        break;
    case VSOCK_NOTIF_RX:
        rko_log("qzlogVsockNotif", "RX not supported on [%s]", name);
        ring->stats.rxNotif++;
        ring->stats.lastError = QZLOG_ERR_RX;
        break;
    case VSOCK_NOTIF_DISABLED:
        rko_log("qzlogVsockNotif", "[%s] DISABLE notification", name);
        // Nothing here reconnects or changes the ring's state; the loss of the socket holds the
        // calling task, and the same goes for DETACHED.
        hold_task();
        break;
    case VSOCK_NOTIF_DETACHED:
        rko_log("qzlogVsockNotif", "[%s] DETACH notification", name);
        hold_task();
        break;
    default:
        rko_log("qzlogVsockNotif", "[%s] unknown notification type [0x%08X]", name, notifType);
        ring->stats.lastError = QZLOG_ERR_NOTIF;
        break;
    }
    // A message that came with a notification other than TXCOMPLETE has no further use, so it is
    // given back here.
    if (r != nullptr)
        rxtxd_deallocate(r);
}

extern "C" void qzlogMessageServer(TCB *, void *payload)
{
    RXTXD *r = static_cast<RXTXD *>(payload);
    LOGCTX *ctx = qzLogCtx;
    // Without the expected id the payload cannot be taken for an RXTXD, so it is left alone rather
    // than freed.
    if (ctx == nullptr || r == nullptr || r->txdId != RXTXD_TXD_ID)
        return;
    // The sender puts the ring index in the first word of userArea. It is checked before it
    // indexes the array, and a message with an unknown index is freed.
    if (r->userArea[0] >= QZLOG_RINGS) {
        rko_log("qzlogMessageServer", "unknown type (0x%08X) received in RXTXD [0x%08X]",
                r->userArea[0], rxtxd_handle(r));
        rxtxd_deallocate(r);
        return;
    }
    newMessage(&ctx->qzLogRing[r->userArea[0]], r);
}

extern "C" void tsk_log(void)
{
    LOGCTX *ctx = static_cast<LOGCTX *>(mem_alloc_z(sizeof(LOGCTX), 0));
    if (ctx == nullptr) {
        rko_log("tsk_log", "unable to allocate the LOG context");
        hold_task();
    }
    ctx->log = LOGCTX_ID;
    TCB *me = rko_task_getcurr();
    ctx->logTCB = me;
    for (UINT32 i = 0; i < QZLOG_RINGS; i++) {
        const QZ_LOG_POOL &p = qzLogPools[i];
        QZ_LOG_RING *ring = &ctx->qzLogRing[i];
        ring->type = i;
        ring->ringID = p.ringID;
        // Dropping stops one below half the pool: a maxCount of 100 gives 49.
        ring->targetCount = p.maxCount * 50 / 100 - 1;
        stateChg(ring, QZLOG_EV_INIT, QZLOG_ST_INIT);
        POOLPARM limit{};
        limit.bufcnt = p.maxCount;
        limit.userkey = ring;
        // For a maxCount of 100 the two limits are 25 and 50. Multiplying before dividing matters
        // in whole numbers, as 25 / 100 alone would be 0.
        limit.ptable.event[0] = POOLEVENT{65535, p.maxCount * 25 / 100};
        limit.ptable.event[1] = POOLEVENT{p.maxCount * 50 / 100, 65535};
        limit.callback = depleted;
        limit.hastable = 1;
        char poolName[32];
        snprintf(poolName, sizeof poolName, "$log (%.8s)", p.poolName);
        UINT32 st = rxtxd_pool_create(&ring->rxtxdPool, p.elemSize, &limit, poolName);
        if (st != 0) {
            rko_log("tsk_log", "unable to create buffer pool [0x%08X]", st);
            hold_task();
        }
        char objName[32];
        snprintf(objName, sizeof objName, "$log: %.8s ring", p.poolName);
        nobj_create(NOBJ_MEMORY, ring, objName);
        ring->timer = timer_create(ring, retryFired);
        snprintf(ring->queNames[0], sizeof ring->queNames[0], "%.8s LOG messages waiting to be TXd",
                 p.poolName);
        snprintf(ring->queNames[1], sizeof ring->queNames[1], "%.8s LOG messages being TXd",
                 p.poolName);
        snprintf(ring->queNames[2], sizeof ring->queNames[2], "%.8s LOG messages draining",
                 p.poolName);
        gplq_init_own(&ring->waiting, ring->queNames[0], RXTXD_TXD_ID, kUserLinks, kUserLinksOwner);
        gplq_init_own(&ring->inProg, ring->queNames[1], RXTXD_TXD_ID, kUserLinks, kUserLinksOwner);
        gplq_init_own(&ring->draining, ring->queNames[2], RXTXD_TXD_ID, kUserLinks,
                      kUserLinksOwner);
    }
    // Published only once the rings are complete, yet before connect, because qzlogVsockNotif
    // finds its ring through this pointer and ignores a notification while it is null.
    qzLogCtx = ctx;
    // The console commands reach the rings from here instead, so that they also work on a
    // snapshot.
    rkoctx.rkosyslog = ctx;
    for (UINT32 i = 0; i < QZLOG_RINGS; i++)
        connect(&ctx->qzLogRing[i], me->taskname);
    slog_cmds();
    rko_reguser_msg(qzlogMessageServer);
    // The task stays in this loop for good, reading its service queue and passing on what it
    // reads.
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
