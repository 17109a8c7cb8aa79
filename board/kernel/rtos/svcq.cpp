// Service queues: elements, the per-task queues of eight priorities, messages, coalescing events,
// the read/run loop of every task, and the critical-function system call.
#include "rko/svcq.h"

#include <string.h>

#include "rko/cpu.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"

namespace {

// Handlers of the kernel message services, as their parts installed them.
SVCQ_SERVICE_FUNC g_handlers[SVCQ_MAX_SERVICE + 1];

// An element has two independent link pairs: sqelinks keep it on the sqe_free or sqe_queue list,
// priolinks on a task's priority queue. It can therefore sit on sqe_queue and a priority queue at
// once.
const UINT32 kElemLinks = offsetof(TASK_SQE, sqelinks);
const UINT32 kPrioLinks = offsetof(TASK_SQE, priolinks);
const UINT32 kMaxRegions = 64;

// Base of every "SQ_ELEMS" region, so that an element handed in from outside is checked to be
// one of ours before the kernel reads it.
TASK_SQE *g_regions[kMaxRegions];
// Entries of g_regions below this count are in use. sqe_grow appends one, svcq_reset sets it back
// to 0.
UINT32 g_nregions;

inline RKOTASK *rt()
{
    return rkoctx.rkotask;
}

UINT32 a32(const void *p)
{
    return cpu_addr32(p);
}


// Index of the highest set bit of a byte: the most urgent non-empty queue.
struct MaskMap {
    // Filled at compile time. Mask 0x24 (bits 5 and 2) gives 5. Entry 0 stays 0, the same answer
    // as for mask 1, so callers must test for an empty mask before they look here.
    UINT8 v[256];
    constexpr MaskMap() : v()
    {
        for (int m = 1; m < 256; m++) {
            int p = 7;
            while (!(m & (1 << p)))
                p--;
            v[m] = (UINT8)p;
        }
    }
};
constexpr MaskMap task_msgmask_map;

bool sqe_in_table(const void *p)
{
    uintptr_t a = (uintptr_t)p;
    for (UINT32 i = 0; i < g_nregions; i++) {
        // Addresses are compared as integers because p may point anywhere; nothing is read through
        // it.
        uintptr_t b = (uintptr_t)g_regions[i];
        // Inside a region the address must also fall on an element boundary, so a pointer into the
        // middle of an element is refused.
        if (a >= b && a < b + SQ_ELEMS_PER_REGION * sizeof(TASK_SQE))
            return (a - b) % sizeof(TASK_SQE) == 0;
    }
    return false;
}

// The element when p is a live element ("!sqe"), else NULL.
TASK_SQE *sqe_live(const void *p)
{
    // The table check comes before the first read through p; sqe_id is looked at only once p is
    // known to lie on an element.
    if (p == nullptr || !sqe_in_table(p))
        return nullptr;
    TASK_SQE *e = const_cast<TASK_SQE *>(static_cast<const TASK_SQE *>(p));
    return e->sqe_id == SQE_ID ? e : nullptr;
}

// Adds one region and puts its elements on the free list. The caller must have checked that rt()
// is set. Nothing here hands a region back, so the pool only grows, up to kMaxRegions regions.
bool sqe_grow()
{
    // Tested before the allocation, so that no region is created that g_regions could not record
    // and sqe_in_table would then refuse.
    if (g_nregions >= kMaxRegions)
        return false;
    UINT32 st = 0;
    void *mem = mrg_create(SQ_ELEMS_PER_REGION * sizeof(TASK_SQE), MEM_TYPE_GENERAL, 0, "SQ_ELEMS", &st);
    if (mem == nullptr)
        return false;
    TASK_SQE *e = static_cast<TASK_SQE *>(mem);
    g_regions[g_nregions++] = e;
    memset(e, 0, SQ_ELEMS_PER_REGION * sizeof(TASK_SQE));
    for (UINT32 i = 0; i < SQ_ELEMS_PER_REGION; i++) {
        e[i].sqe_id = SQE_FREE_ID;
        e[i].sqestate = SQE_FREE;
        ins_tail(&e[i], &rt()->sqe_free, kElemLinks);
    }
    return true;
}

// Moves an element from the free list to sqe_queue in state AVAIL, growing the pool when the free
// list is empty. NULL means that there is no task table yet or that the pool could not grow.
TASK_SQE *sqe_take(UINT32 priority, UINT32 type, UINT32 flags)
{
    RKOTASK *k = rt();
    if (k == nullptr)
        return nullptr;
    if (k->sqe_free.head == nullptr && !sqe_grow())
        return nullptr;
    TASK_SQE *e = static_cast<TASK_SQE *>(del_head(&k->sqe_free, kElemLinks));
    // Clears the links and the message or event part left from the previous use; this has to
    // follow del_head, which still works with the links.
    memset(e, 0, sizeof *e);
    e->sqe_id = SQE_ID;
    e->sqestate = SQE_AVAIL;
    e->sqeflags = flags;
    e->priority = priority;
    e->sqetype = type;
    ins_tail(e, &k->sqe_queue, kElemLinks);
    return e;
}

// The element must already be off its priority queue: only sqelinks are unlinked here, and the
// memset would wipe priolinks under a queue that still held it. Callers pass AVAIL elements or
// ones already taken by a read.
void sqe_free(TASK_SQE *e)
{
    RKOTASK *k = rt();
    del_elem(e, &k->sqe_queue, kElemLinks);
    memset(e, 0, sizeof *e);
    e->sqe_id = SQE_FREE_ID;
    e->sqestate = SQE_FREE;
    ins_tail(e, &k->sqe_free, kElemLinks);
}

// Appends an element to a task's queue of its priority and keeps the counters and the mask.
// When the task's queue was empty, a task waiting for elements becomes runnable again.
void enqueue(RKO_TCB *t, TASK_SQE *e)
{
    // The mask before the insertion tells whether the task already had work. Only the step from
    // empty to non-empty may ready it; a second task_ready would link it into its ring twice.
    UINT32 before = t->tcbprio.tcbmsgmask;
    e->sqedest = TCB_OF(t);
    ins_tail(e, &t->tcbprio.prioque[e->priority], kPrioLinks);
    t->tcbprio.tcbmsgmask |= 1u << e->priority;
    GPLQ &c = t->tcbmsgs;
    c.lcount++;
    // lcount is the present depth, lpeak the highest depth reached and ltotal the number of
    // insertions, which goes down nowhere here.
    if (c.lcount > c.lpeak)
        c.lpeak = c.lcount;
    c.ltotal++;
    e->sqestate = SQE_QUEUED;
    if (before != 0)
        return;
    // READY with an empty mask means the task went to sleep in its read and is on no ring. A
    // stopped task must stay off the ring, so the flag leaves it to task_start to put it back. In
    // other states the mask bit alone is enough.
    if (t->tcbstate == TASK_READY)
        task_ready(t, t->prioboost);
    else if (t->tcbstate == TASK_STALLED)
        t->tcbflags |= TCB_FLAG_REREADY;
}

}  // namespace

// ---- kernel side ----------------------------------------------------------------------------

extern "C" TASK_SQE *task_createmsg(UINT32 priority, UINT32 service, UINT32 sqeflags)
{
    TASK_SQE *e = sqe_take(priority, SQE_TYPE_MSG, sqeflags);
    if (e != nullptr) {
        e->sqelem.msg.service = service;
        // The service handler receives this task as its first argument.
        e->sqelem.msg.source_task = TCB_OF(task_current());
    }
    return e;
}

extern "C" TASK_SQE *task_createevt(UINT32 priority, SVCQ_EVENT_FUNC event_func, void *userkey)
{
    // Events carry SQE_FLAG_NO_DALO, so finishing one returns it to AVAIL instead of freeing it,
    // and the same element can be triggered again. The current task becomes the owner, the one
    // whose queue task_triggerevt uses.
    TASK_SQE *e = sqe_take(priority, SQE_TYPE_EVENT, SQE_FLAG_NO_DALO);
    if (e != nullptr) {
        e->sqelem.event.event_func = event_func;
        e->sqelem.event.userkey = userkey;
        e->sqelem.event.owner = TCB_OF(task_current());
    }
    return e;
}

// Acts on the element's state: AVAIL is queued, a repeated event for the same task is merged,
// anything else is an error that holds the calling task. The element is not validated here, and
// its priority must already be within range, because enqueue uses it as index and shift count.
extern "C" UINT32 task_write(RKO_TCB *rkotcb, TASK_SQE *sqe)
{
    const char *fn = "task_write";
    RKO_TCB *t = task_valid(rkotcb);
    if (t == nullptr) {
        rko_log_exc(fn, "Invalid TCB address [0x%08X]", a32(rkotcb));
        return TASK_ERR_INVALID_TCB;
    }
    bool event = sqe->sqetype == SQE_TYPE_EVENT;
    // sqedest is set by enqueue, so this comparison matters only for an element that has been
    // queued; the AVAIL case ignores it.
    bool same = sqe->sqedest == TCB_OF(t);
    const char *dest = rko_task_name(sqe->sqedest);
    switch (sqe->sqestate) {
    case SQE_AVAIL:
        enqueue(t, sqe);
        return 0;
    case SQE_QUEUED:
        if (!event) {
            rko_log_exc(fn, "SQ element [0x%08X] in QUEUED state", a32(sqe));
            break;
        }
        if (same)
            return 0;  // triggers coalesce
        rko_log_exc(fn, "Event [0x%08X] for (%s) already QUEUED to (%s)", a32(sqe), rko_task_name(TCB_OF(t)),
                    dest);
        task_hold_caller();
        return TASK_ERR_SQE_OTHER;
    case SQE_INUSE:
        if (!event) {
            rko_log_exc(fn, "SQ element [0x%08X] in INUSE state", a32(sqe));
            break;
        }
        if (same) {
            // The event is being handled right now. Marking it REQUEUE makes task_sqedone_trap
            // queue it again instead of releasing it, so the trigger is not lost.
            sqe->sqestate = SQE_REQUEUE;
            return 0;
        }
        rko_log_exc(fn, "Event [0x%08X] for (%s) already INUSE to (%s)", a32(sqe), rko_task_name(TCB_OF(t)),
                    dest);
        task_hold_caller();
        return TASK_ERR_SQE_OTHER;
    case SQE_REQUEUE:
        // One more run is already due. Three writes during a single run therefore still lead to
        // just one further run.
        if (event && same)
            return 0;
        rko_log_exc(fn, "Event [0x%08X] for (%s) already REQUEUED to (%s)", a32(sqe),
                    rko_task_name(TCB_OF(t)), dest);
        task_hold_caller();
        return TASK_ERR_SQE_OTHER;
    default:
        rko_log_exc(fn, "Invalid SQ element state [0x%08X] for SQE [0x%08X]", sqe->sqestate,
                    a32(sqe));
        task_hold_caller();
        return TASK_ERR_INVALID_SQE;
    }
    task_hold_caller();  // a message written twice
    return TASK_ERR_SQE_BUSY;
}

extern "C" UINT32 task_triggerevt(TASK_SQE *event)
{
    const char *fn = "task_triggerevt_trap";
    if (event == nullptr) {
        rko_log_exc(fn, "NULL service queue element provided");
        return TASK_ERR_INVALID_ARG;
    }
    // sqe_live must come first: the type may only be read once the pointer is known to be an
    // element of the pool.
    TASK_SQE *e = sqe_live(event);
    if (e == nullptr || e->sqetype != SQE_TYPE_EVENT) {
        rko_log_exc(fn, "Invalid service queue element [0x%08X] provided", a32(event));
        return TASK_ERR_INVALID_ARG;
    }
    switch (e->sqestate) {
    case SQE_AVAIL: {
        // The destination is the owner recorded at creation, so whoever triggers needs only the
        // element. The owner is validated again, since it was stored earlier.
        RKO_TCB *owner = task_valid(e->sqelem.event.owner);
        if (owner == nullptr) {
            rko_log_exc(fn, "Invalid service queue element [0x%08X] provided", a32(event));
            return TASK_ERR_INVALID_ARG;
        }
        enqueue(owner, e);
        return 0;
    }
    case SQE_QUEUED:
    case SQE_REQUEUE:
        return 0;  // the pending run covers this trigger
    case SQE_INUSE:
        e->sqestate = SQE_REQUEUE;  // runs once more after the current run
        return 0;
    default:
        rko_log_exc(fn, "Service queue element [0x%08X] in invalid state [0x%08X]", a32(e),
                    e->sqestate);
        return TASK_ERR_INVALID_ARG;
    }
}

// ---- system-call handlers -------------------------------------------------------------------

extern "C" void task_write_trap(TRAP_PKT *pkt)
{
    const char *fn = "task_write_trap";
    TASK_WRITE_PKT *p = reinterpret_cast<TASK_WRITE_PKT *>(pkt);
    RKO_TCB *t = task_valid(p->tcb);
    if (t == nullptr) {
        rko_log_exc(fn, "Invalid TCB address [0x%08X]", a32(p->tcb));
        pkt->ccode = TASK_ERR_INVALID_TCB;
        task_hold_caller();
        return;
    }
    // The range of the pointer is settled before the priority is read through it.
    bool ours = p->sqe != nullptr && sqe_in_table(p->sqe);
    // enqueue indexes prioque and shifts the mask by this value, and task_write does not test it,
    // so a value above SQE_PRIO_MAX has to stop here.
    if (ours && p->sqe->priority > SQE_PRIO_MAX) {
        rko_log_exc(fn, "Invalid SQ element priority [0x%08X]", p->sqe->priority);
        pkt->ccode = TASK_ERR_INVALID_SQE;
        task_hold_caller();
        return;
    }
    TASK_SQE *e = ours ? sqe_live(p->sqe) : nullptr;
    if (e == nullptr) {
        rko_log_exc(fn, "Invalid SQ element address [0x%08X]", a32(p->sqe));
        pkt->ccode = TASK_ERR_INVALID_SQE;
        task_hold_caller();
        return;
    }
    // With both pointers checked, the remaining failures of task_write hold the caller themselves;
    // only the code is passed on.
    pkt->ccode = task_write(t, e);
}

namespace {

// A task that found its queues empty waits in its read: the packet it will look at when it runs
// again, per task slot. The element that woke it is taken into that packet as the task is
// dispatched, so that it does not enter the kernel a second time to fetch it.
TASK_READ_PKT *g_read_waiting[RKO_MAX_TASKS];
// Has a meaning only while g_read_waiting of the same slot is set; task_read_forget clears just
// the pointer.
bool g_read_serves[RKO_MAX_TASKS];  // that packet is a TASK_SERVE_PKT

// Takes the most urgent queued element of t into p (t has one).
void take_queued(RKO_TCB *t, TASK_READ_PKT *p)
{
    // With mask 0x09 the table gives priority 3. If that was the last element of queue 3, its bit
    // is cleared and 0x01 remains, so the next read turns to queue 0.
    UINT32 mask = t->tcbprio.tcbmsgmask & 0xFF;
    UINT32 prio = task_msgmask_map.v[mask];
    GPLQ *q = &t->tcbprio.prioque[prio];
    TASK_SQE *e = static_cast<TASK_SQE *>(del_head(q, kPrioLinks));
    if (q->head == nullptr)
        t->tcbprio.tcbmsgmask &= ~(1u << prio);
    // The count is unsigned; the test keeps it from wrapping below zero.
    if (t->tcbmsgs.lcount)
        t->tcbmsgs.lcount--;
    // The element has already left the queue here. p->sqe stays NULL, as read_into set it, and the
    // calling task is held.
    if (e == nullptr || e->sqestate != SQE_QUEUED) {
        rko_log_exc("task_read_trap", "Invalid SQ element state [0x%08X] for SQE [0x%08X]",
                    e ? e->sqestate : 0, a32(e));
        task_hold_caller();
        return;
    }
    e->sqestate = SQE_INUSE;
    p->sqe = e;
}

// A serving read: the element taken is described in the packet and released, as the task's
// loop would release it before its handler; any other element is left to the task as it is.
void serve_release(TASK_SERVE_PKT *p)
{
    TASK_SQE *e = p->sqe;
    // take_queued refused the element, so there is nothing to describe.
    if (e == nullptr)
        return;
    // Kept as a plain number for the log lines: by the time message_handler prints it, the element
    // may be free or in use again.
    p->elem = a32(e);
    if (e->sqetype == SQE_TYPE_EVENT) {
        p->event_func = e->sqelem.event.event_func;
        p->payload = e->sqelem.event.userkey;
    } else if (e->sqetype == SQE_TYPE_MSG && e->sqelem.msg.service <= SVCQ_MAX_SERVICE) {
        p->service = e->sqelem.msg.service;
        p->source = e->sqelem.msg.source_task;
        p->payload = e->sqelem.msg.payload;
    } else {
        // An unknown type or service stays in p->sqe with released at 0; rko_svcq_serve then hands
        // it to rko_svcq_rcvd, which logs it.
        return;
    }
    p->type = e->sqetype;
    // Everything the handler needs is in the packet by now, as sqe_free wipes the element. An
    // event is AVAIL before its handler starts, so a trigger from inside the handler queues it
    // afresh.
    if (e->sqeflags & SQE_FLAG_NO_DALO)
        e->sqestate = SQE_AVAIL;
    else
        sqe_free(e);
    // A NULL sqe alone would tell the task to look again; released set to 1 marks this as a
    // finished delivery.
    p->sqe = nullptr;
    p->released = 1;
}

void read_into(TRAP_PKT *pkt, bool serves)
{
    // A TASK_SERVE_PKT comes through here as well, so its beginning must match TASK_READ_PKT up to
    // and including sqe.
    TASK_READ_PKT *p = reinterpret_cast<TASK_READ_PKT *>(pkt);
    RKOTASK *k = rt();
    RKO_TCB *t = task_current();
    p->sqe = nullptr;
    pkt->ccode = 0;
    if (t == nullptr || !cpu_caller_is_task())
        return;  // kernel code has no queue to wait on
    UINT32 mask = t->tcbprio.tcbmsgmask & 0xFF;
    if (mask == 0) {
        // READY without a place on a ring is the mark of a task waiting for elements; enqueue
        // looks for exactly this state. curr_sleep makes task_check_switch choose another task on
        // the way out.
        t->tcbstate = TASK_READY;
        k->curr_sleep = 1;
        int i = task_slot_index(t);
        if (i >= 0) {
            // The packet is a local of rko_svcq_read or rko_svcq_serve. It stays valid while the
            // task sleeps, because the task has not yet returned from its trap.
            g_read_waiting[i] = p;
            g_read_serves[i] = serves;
        }
        return;
    }
    take_queued(t, p);
    if (serves)
        serve_release(reinterpret_cast<TASK_SERVE_PKT *>(pkt));
}

}  // namespace

extern "C" void task_serve_trap(TRAP_PKT *pkt)
{
    TASK_SERVE_PKT *p = reinterpret_cast<TASK_SERVE_PKT *>(pkt);
    // read_into clears only sqe and the result code, so this mark must be cleared first; a stale 1
    // would end the task's loop without a delivery.
    p->released = 0;
    read_into(pkt, true);
}

extern "C" void task_read_trap(TRAP_PKT *pkt)
{
    read_into(pkt, false);
}

extern "C" void task_read_forget(RKO_TCB *t)
{
    // Forgets the packet of a pending read, so that a later dispatch of this slot does not write
    // into it.
    int i = task_slot_index(t);
    if (i >= 0)
        g_read_waiting[i] = nullptr;
}

extern "C" void task_read_resume(RKO_TCB *t)
{
    // Completes the read of a task about to run again. Whenever it returns without filling the
    // packet, sqe is still NULL and the task's own loop traps once more.
    int i = task_slot_index(t);
    if (i < 0 || g_read_waiting[i] == nullptr)
        return;
    TASK_READ_PKT *p = g_read_waiting[i];
    // Cleared before the checks, so that one wait is completed at most once.
    g_read_waiting[i] = nullptr;
    // Woken by something else (started again, released), or an element in a state the read
    // refuses: the read looks once more itself.
    UINT32 mask = t->tcbprio.tcbmsgmask & 0xFF;
    if (mask == 0 || t->tcbstate != TASK_RUNNING)
        return;
    // The head is only peeked at. A bad one stays queued for the task's next read, where
    // take_queued reports it and the hold falls on the task that is calling.
    const TASK_SQE *head = static_cast<const TASK_SQE *>(
        t->tcbprio.prioque[task_msgmask_map.v[mask]].head);
    if (head == nullptr || head->sqestate != SQE_QUEUED)
        return;
    take_queued(t, p);
    if (g_read_serves[i])
        serve_release(reinterpret_cast<TASK_SERVE_PKT *>(p));
}

extern "C" void task_sqecreate_trap(TRAP_PKT *pkt)
{
    const char *fn = "task_sqecreate_trap";
    TASK_SQECREATE_PKT *p = reinterpret_cast<TASK_SQECREATE_PKT *>(pkt);
    p->sqe = nullptr;
    bool bad = true;
    // Service and function are tested only for their own type; the type itself comes last and
    // catches what is neither message nor event.
    if (p->priority > SQE_PRIO_MAX)
        rko_log_exc(fn, "Invalid priority [0x%08X]", p->priority);
    else if (p->sqetype == SQE_TYPE_MSG && p->sqelem.msg.service > SVCQ_MAX_SERVICE)
        rko_log_exc(fn, "Invalid message service [0x%08X]", p->sqelem.msg.service);
    else if (p->sqetype == SQE_TYPE_EVENT && p->sqelem.event.event_func == nullptr)
        rko_log_exc(fn, "NULL event handler function");
    else if (p->sqetype != SQE_TYPE_MSG && p->sqetype != SQE_TYPE_EVENT)
        rko_log_exc(fn, "Invalid service queue element type [0x%08X]", p->sqetype);
    else
        bad = false;
    if (bad) {
        pkt->ccode = TASK_ERR_INVALID_ARG;
        task_hold_caller();
        return;
    }
    // A message made this way is kept after use (SQE_FLAG_NO_DALO) and can be written again,
    // unlike the one-shot element of task_sendmsg_trap.
    TASK_SQE *e = p->sqetype == SQE_TYPE_MSG
                      ? task_createmsg(p->priority, p->sqelem.msg.service, SQE_FLAG_NO_DALO)
                      : task_createevt(p->priority, p->sqelem.event.event_func,
                                       p->sqelem.event.userkey);
    // Lack of memory is no misuse by the caller, so it gets a code and is not held.
    pkt->ccode = e ? 0 : TASK_ERR_NO_MEMORY;
    p->sqe = e;
}

extern "C" void task_sqedestroy_trap(TRAP_PKT *pkt)
{
    const char *fn = "task_sqedestroy_trap";
    TASK_SQEDESTROY_PKT *p = reinterpret_cast<TASK_SQEDESTROY_PKT *>(pkt);
    if (p->sqe == nullptr) {
        rko_log_exc(fn, "NULL SQE provided");
        pkt->ccode = TASK_ERR_INVALID_ARG;
        task_hold_caller();
        return;
    }
    TASK_SQE *e = sqe_live(p->sqe);
    // Only an AVAIL element may go: a QUEUED one is still linked into a priority queue, and an
    // INUSE one is being handled.
    if (e == nullptr || e->sqestate != SQE_AVAIL) {
        // The state is read for the log only if the pointer lies on an element; otherwise 0 is
        // printed.
        bool readable = sqe_in_table(p->sqe);
        rko_log_exc(fn, "Invalid SQE [0x%08X] (state [0x%08X]) provided", a32(p->sqe),
                    readable ? p->sqe->sqestate : 0);
        pkt->ccode = TASK_ERR_INVALID_ARG;
        task_hold_caller();
        return;
    }
    sqe_free(e);
    pkt->ccode = 0;
}

extern "C" void task_sqedone_trap(TRAP_PKT *pkt)
{
    const char *fn = "task_sqedone_trap";
    TASK_SQEDONE_PKT *p = reinterpret_cast<TASK_SQEDONE_PKT *>(pkt);
    TASK_SQE *e = sqe_live(p->sqe);
    if (e == nullptr) {
        rko_log_exc(fn, "Invalid SQ element address [0x%08X]", a32(p->sqe));
        pkt->ccode = TASK_ERR_INVALID_SQE;
        task_hold_caller();
        return;
    }
    RKO_TCB *me = task_current();
    switch (e->sqestate) {
    case SQE_INUSE:
        // A reusable element goes back to AVAIL for its next write or trigger; a one-shot message
        // returns to the pool.
        if (e->sqeflags & SQE_FLAG_NO_DALO)
            e->sqestate = SQE_AVAIL;
        else
            sqe_free(e);
        pkt->ccode = 0;
        return;
    case SQE_REQUEUE:
        // The event was triggered during its run. It goes back onto the queue of the calling task,
        // so that task must be the one it was sent to.
        if (me == nullptr || e->sqedest != TCB_OF(me)) {
            rko_log_exc(fn, "Task (%s) not dest task (%s) for SQE [0x%08X]", rko_task_name(TCB_OF(me)),
                        rko_task_name(e->sqedest), a32(e));
            pkt->ccode = TASK_ERR_INVALID_SQE;
            task_hold_caller();
            return;
        }
        enqueue(me, e);
        pkt->ccode = 0;
        return;
    default:
        rko_log_exc(fn, "Invalid SQ element state [0x%08X] for SQE [0x%08X]", e->sqestate, a32(e));
        pkt->ccode = TASK_ERR_INVALID_SQE;
        task_hold_caller();
        return;
    }
}

extern "C" void task_sendmsg_trap(TRAP_PKT *pkt)
{
    const char *fn = "task_sendmsg_trap";
    TASK_SENDMSG_PKT *p = reinterpret_cast<TASK_SENDMSG_PKT *>(pkt);
    RKO_TCB *dest = task_valid(p->dest_task);
    bool bad = true;
    if (dest == nullptr)
        rko_log_exc(fn, "Invalid destination task [0x%08X]", a32(p->dest_task));
    else if (p->priority > SQE_PRIO_MAX)
        rko_log_exc(fn, "Invalid priority [0x%08X]", p->priority);
    else if (p->service > SVCQ_MAX_SERVICE)
        rko_log_exc(fn, "Invalid service [0x%08X]", p->service);
    else
        bad = false;
    if (bad) {
        pkt->ccode = TASK_ERR_INVALID_ARG;
        task_hold_caller();
        return;
    }
    // Without SQE_FLAG_NO_DALO the element is freed once the receiver takes or finishes it; the
    // sender never sees it.
    TASK_SQE *e = task_createmsg(p->priority, p->service, SQE_FLAG_NONE);
    if (e == nullptr) {
        pkt->ccode = TASK_ERR_NO_MEMORY;
        return;
    }
    // Only the pointer travels. What it points to must stay valid until the receiver's handler has
    // used it.
    e->sqelem.msg.payload = p->payload;
    pkt->ccode = task_write(dest, e);
}

extern "C" void task_triggerevt_trap(TRAP_PKT *pkt)
{
    TASK_TRIGGEREVT_PKT *p = reinterpret_cast<TASK_TRIGGEREVT_PKT *>(pkt);
    pkt->ccode = task_triggerevt(p->event);
    // Kernel code calls task_triggerevt directly and just gets the code; a task that passes a bad
    // event is held as well.
    if (pkt->ccode != 0)
        task_hold_caller();
}

extern "C" void critical_function_trap(TRAP_PKT *pkt)
{
    CRITICAL_FUNCTION_PKT *p = reinterpret_cast<CRITICAL_FUNCTION_PKT *>(pkt);
    // The function runs inside the trap handler, in kernel context, and the calling task continues
    // after it returns. A NULL function does nothing and still reports 0.
    if (p->func_addr != nullptr)
        p->func_addr(p->param);
    pkt->ccode = 0;
}

// ---- task side ------------------------------------------------------------------------------

namespace {

// A coupled task's start runs first, in its master's first read.
void start_coupled()
{
    RKO_TCB *me = task_current();
    if (me != nullptr && me->coupledStart != nullptr) {
        TASK_ENTRY start = me->coupledStart;
        // Cleared before the call: if the start function reads the queue itself, it comes through
        // here again and must not start a second time. It also lets another task couple to this
        // one.
        me->coupledStart = nullptr;
        start();
        rko_log("rko_scvq_read", "execution of master task after calling coupledStart");
    }
}

// The handler of a message's service; logs what nobody handles. false: not to be run at all.
bool message_handler(TCB *me, UINT32 elem, UINT32 service, SVCQ_SERVICE_FUNC *h)
{
    const char *fn = "rko_svcq_rcvd";
    *h = nullptr;
    // There are three outcomes: true with a handler; true with NULL for a known service that
    // nobody handles, so the element is still finished; false for a service number out of range.
    switch (service) {
    case SVCQ_USER:
        *h = me ? me->usermsg_func : nullptr;
        if (*h == nullptr)
            rko_log(fn, "USER element [0x%08X] received by (%s) when no user function", elem,
                    rko_task_name(me));
        break;
    default:
        *h = service <= SVCQ_MAX_SERVICE ? g_handlers[service] : nullptr;
        break;
    }
    // A missing user function has been logged above, so SVCQ_USER is left out here.
    if (service > SVCQ_MAX_SERVICE || (service != SVCQ_USER && *h == nullptr)) {
        rko_log(fn, "[0x%08X] unknown SQE service received [0x%08X] by (%s)", elem, service,
                rko_task_name(me));
        if (service > SVCQ_MAX_SERVICE)
            return false;
    }
    return true;
}

}  // namespace

extern "C" TASK_SQE *rko_svcq_read(void)
{
    start_coupled();
    // A task can be woken without an element, for instance when it is started again; it then comes
    // back with a NULL sqe and has to ask once more.
    for (;;) {
        TASK_READ_PKT p;
        trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_READ);
        rko_trap(&p);
        if (p.sqe != nullptr)
            return p.sqe;
    }
}

extern "C" void rko_svcq_rcvd(TASK_SQE *sqelem)
{
    const char *fn = "rko_svcq_rcvd";
    TCB *me = rko_task_getcurr();
    if (sqelem == nullptr)
        return;
    if (sqelem->sqetype == SQE_TYPE_EVENT) {
        // Function and key are copied before rko_svcq_done, after which the element may be changed
        // by others. Finishing first also means that a trigger during the handler counts as a new
        // one.
        SVCQ_EVENT_FUNC f = sqelem->sqelem.event.event_func;
        void *key = sqelem->sqelem.event.userkey;
        rko_svcq_done(sqelem);
        if (f != nullptr)
            f(key);
        return;
    }
    if (sqelem->sqetype != SQE_TYPE_MSG) {
        rko_log(fn, "[0x%08X] unknown SQE type received [0x%08X] by (%s)", a32(sqelem),
                sqelem->sqetype, rko_task_name(me));
        return;
    }
    UINT32 service = sqelem->sqelem.msg.service;
    TCB *source = sqelem->sqelem.msg.source_task;
    void *payload = sqelem->sqelem.msg.payload;
    SVCQ_SERVICE_FUNC h;
    if (!message_handler(me, a32(sqelem), service, &h))
        return;
    // Done before the handler runs, since a one-shot message is freed by it; source, service and
    // payload were saved above.
    rko_svcq_done(sqelem);
    if (h != nullptr)
        h(source, payload);
}

extern "C" void rko_svcq_serve(void)
{
    start_coupled();
    TASK_SERVE_PKT p;
    do {
        // One trap both takes and releases the element, where rko_svcq_read followed by
        // rko_svcq_rcvd needs two.
        trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_SERVE);
        rko_trap(&p);
    } while (p.sqe == nullptr && !p.released);
    if (!p.released) {
        rko_svcq_rcvd(p.sqe);  // left to the task as it is: what rko_svcq_rcvd says of it
        return;
    }
    if (p.type == SQE_TYPE_EVENT) {
        if (p.event_func != nullptr)
            p.event_func(p.payload);
        return;
    }
    SVCQ_SERVICE_FUNC h;
    if (message_handler(rko_task_getcurr(), p.elem, p.service, &h) && h != nullptr)
        h(p.source, p.payload);
}

extern "C" void rko_svcq_set_handler(UINT32 service, SVCQ_SERVICE_FUNC handler)
{
    // SVCQ_USER is kept out because its handler belongs to each task (usermsg_func in the TCB).
    // Other refused numbers are ignored silently. NULL removes a handler, and its messages are
    // then logged as unknown.
    if (service != SVCQ_USER && service <= SVCQ_MAX_SERVICE)
        g_handlers[service] = handler;
}

extern "C" UINT32 rko_svcq_done(TASK_SQE *sqe)
{
    TASK_SQEDONE_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_SQEDONE);
    p.sqe = sqe;
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" UINT32 rko_svcq_write(TCB *tcb, TASK_SQE *sqe)
{
    TASK_WRITE_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_WRITE);
    p.tcb = tcb;
    p.sqe = sqe;
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" UINT32 rko_send_msg(TCB *dest_task, UINT32 priority, UINT32 service, void *payload)
{
    TASK_SENDMSG_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_SENDMSG);
    p.dest_task = dest_task;
    p.priority = priority;
    p.service = service;
    p.payload = payload;
    rko_trap(&p);
    return p.hdr.ccode;
}

// Key and function come in the opposite order to task_createevt. The event belongs to the calling
// task, and its function will run there, whoever triggers it.
extern "C" TASK_SQE *rko_create_event(UINT32 priority, void *userkey, SVCQ_EVENT_FUNC event_func)
{
    TASK_SQECREATE_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_SQECREATE);
    p.priority = priority;
    p.sqetype = SQE_TYPE_EVENT;
    p.sqelem.event.event_func = event_func;
    p.sqelem.event.userkey = userkey;
    rko_trap(&p);
    return p.hdr.ccode == 0 ? p.sqe : nullptr;
}

extern "C" TASK_SQE *rko_create_sqemsg(UINT32 priority, UINT32 service)
{
    TASK_SQECREATE_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_SQECREATE);
    p.priority = priority;
    p.sqetype = SQE_TYPE_MSG;
    // No payload is passed to the kernel; the new element starts with a NULL one, to be set before
    // rko_svcq_write.
    p.sqelem.msg.service = service;
    rko_trap(&p);
    return p.hdr.ccode == 0 ? p.sqe : nullptr;
}

// Returns nothing: if the event is refused, the kernel holds the calling task.
extern "C" void rko_trigger_event(TASK_SQE *event)
{
    TASK_TRIGGEREVT_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_TRIGGEREVT);
    p.event = event;
    rko_trap(&p);
}

extern "C" UINT32 rko_destroy_sqemsg(TASK_SQE *sqemsg)
{
    TASK_SQEDESTROY_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_SQEDESTROY);
    p.sqe = sqemsg;
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" void rko_destroy_event(TASK_SQE *event)
{
    // The destroy call does not look at the type, so messages and events share it.
    rko_destroy_sqemsg(event);
}

extern "C" void rko_reguser_msg(USERMSG_FUNC usermsg_func)
{
    // Written straight into the caller's own TCB without a trap, so each task can set only its own
    // function.
    if (TCB *me = rko_task_getcurr())
        me->usermsg_func = usermsg_func;
}

extern "C" void rko_dereguser_msg(void)
{
    rko_reguser_msg(nullptr);
}

extern "C" void critical_function(CRITICAL_FUNC func_addr, void *param)
{
    CRITICAL_FUNCTION_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_CRITICAL, 1);
    p.func_addr = func_addr;
    p.param = param;
    rko_trap(&p);
}

// Element regions are bound to one task table: a new table starts with none.
extern "C" void svcq_reset(void)
{
    // task_init clears the table that holds the element lists as well; both must go together, or
    // old elements would pass sqe_in_table while being on no list.
    memset(g_regions, 0, sizeof g_regions);
    g_nregions = 0;
}
