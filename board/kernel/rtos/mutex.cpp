// The kernel mutex. The chain runs from tcblist (newest requester) through each task's tcbnext
// down to the holder, whose tcbnext is NULL. Uncontended lock and unlock are single atomic
// operations in the task; the wait and the hand-over run in the kernel as critical functions.
#include "rko/mutex.h"

#include <string.h>

#include "plat/cpu.h"
#include "rko/cpu.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/nobj.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"

namespace {

const UINT32 kFreeId = RKO_ID('@', 'm', 't', 'x');
const UINT32 kNextLink = offsetof(RKO_TCB, tcbnext);
const int kChainLimit = RKO_MAX_TASKS + 1;  // a longer chain is corrupt: stop walking

UINT32 a32(const void *p)
{
    return cpu_addr32(p);
}


bool is_mutex(const RKO_MUTEX *m)
{
    return m != nullptr && m->mtx_id == MTX_ID;
}

// The most urgent base priority among the requesters in the chain (the holder excluded),
// starting from `prio`.
UINT32 chain_urgency(const RKO_MUTEX *m, UINT32 prio, const RKO_TCB *skip)
{
    int n = 0;
    for (RKO_TCB *r = m->tcblist; r != nullptr && r->tcbnext != nullptr && n < kChainLimit;
         r = r->tcbnext, n++)
        if (r != skip && r->tcbpriority < prio)
            prio = r->tcbpriority;
    return prio;
}

// Wait step, for the running task T that found the mutex busy.
void mutex_wait(void *param)
{
    RKO_MUTEX *m = static_cast<RKO_MUTEX *>(param);
    RKO_TCB *me = task_current();
    if (me == nullptr || !is_mutex(m))
        return;
    // Handed over between the push and this call: T already holds it.
    if (me->tcbnext == nullptr)
        return;
    me->tcbstate = TASK_WAITING;
    me->numWait++;
    rkoctx.rkotask->curr_sleep = 1;

    RKO_TCB *holder = nullptr;
    int n = 0;
    for (RKO_TCB *r = m->tcblist; r != nullptr && n < kChainLimit; r = r->tcbnext, n++) {
        if (r->tcbnext == nullptr) {
            holder = r;
            break;
        }
        if (r == me || r->tcbstate != TASK_BLOCKED)
            continue;
        // A requester preempted before it could wait: it never runs until it holds the mutex.
        r->tcbstate = TASK_WAITING;
        r->numWait++;
        if (!task_unring(r)) {
            rko_log_exc("mutex_wait", "Requestor %s (0x%08X) not on ring %d", rko_task_name(r), a32(r),
                        (int)r->prioboost);
            rko_log_mutex(m);
        }
    }
    if (holder == nullptr || holder == me)
        return;
    // Lend the holder the most urgent requester's priority; lending never lowers it.
    UINT32 lent = chain_urgency(m, holder->prioboost, nullptr);
    UINT32 was = holder->prioboost;
    if (!task_unring(holder)) {
        rko_log_exc("mutex_wait", "Owner %s (0x%08X) not on ring %d", rko_task_name(holder), a32(holder),
                    (int)was);
        rko_log_mutex(m);
        return;
    }
    task_ready(holder, lent);
}

// Hand-over step, for the running task H that unlocks while others are chained.
void mutex_handover(void *param)
{
    RKO_MUTEX *m = static_cast<RKO_MUTEX *>(param);
    RKO_TCB *me = task_current();
    if (me == nullptr || !is_mutex(m))
        return;
    if (me->tcbnext != nullptr) {
        rko_log_exc("mutex_handover", "task (%08X next=%08X) does not hold mtx (%08X)", a32(me),
                    a32(me->tcbnext), a32(m));
        rko_log_mutex(m);
        task_hold(me);
        return;
    }
    RKO_TCB *w = nullptr;
    int n = 0;
    for (RKO_TCB *r = m->tcblist; r != nullptr && n < kChainLimit; r = r->tcbnext, n++) {
        if (r->tcbnext == me) {
            w = r;
            break;
        }
    }
    if (w == nullptr) {
        rko_log_exc("mutex_handover", "task %s (%08X) is not on mtx (%08X) list", rko_task_name(me), a32(me),
                    a32(m));
        rko_log_mutex(m);
        task_hold(me);
        return;
    }
    w->tcbnext = nullptr;  // the oldest requester holds the mutex now
    // The lent priority ends: the old holder goes back to its own ring and the scheduler
    // chooses again, so that it is never on a ring while still counted as running.
    me->tcbstate = TASK_BLOCKED;
    task_unring(me);
    task_ready(me, me->tcbpriority);
    rkoctx.rkotask->curr_sleep = 1;
    if (w->tcbstate == TASK_WAITING) {
        w->tcbstate = TASK_BLOCKED;
        task_ready(w, chain_urgency(m, w->tcbpriority, w));
    } else {
        rko_log_exc("mutex_handover", "task %s (%08X) is not WAITING: mtx (%08X)", rko_task_name(w), a32(w),
                    a32(m));
        rko_log_mutex(m);
    }
}

}  // namespace

extern "C" void rko_log_mutex(RKO_MUTEX *mutex)
{
    void (*log)(const char *, const char *, ...) = plat_cpu_in_kernel() ? rko_log_exc : rko_log;
    log("MUTEX:", "mutex = %08x  task = %08x", a32(mutex), a32(task_current()));
    if (!is_mutex(mutex))
        return;
    int n = 0;
    for (RKO_TCB *r = mutex->tcblist; r != nullptr && n < kChainLimit; r = r->tcbnext, n++)
        log("MUTEX:", "task: %08x   state: %d   boost: %d", a32(r), (int)r->tcbstate,
            (int)r->prioboost);
}

extern "C" RKO_MUTEX *rko_create_mutex(const char *name)
{
    RKO_MUTEX *m = static_cast<RKO_MUTEX *>(mem_alloc_z(sizeof *m, MEM_TYPE_GENERAL));
    if (m == nullptr)
        return nullptr;
    if (name != nullptr) {
        nobj_create(NOBJ_MUTEX, m, name);  // a refused name still leaves a working mutex
        size_t n = strnlen(name, MTX_NAME_LEN - 1);
        memcpy(m->mtx_name, name, n);
    }
    m->mtx_id = MTX_ID;
    return m;
}

extern "C" UINT32 rko_destroy_mutex(RKO_MUTEX *mtxobj)
{
    if (!is_mutex(mtxobj))
        return MTX_ERR_INVALID;
    // A freed mutex must not stay findable by name: drop its own directory entry.
    nobj_pdelete(NOBJ_MUTEX, mtxobj);
    mtxobj->mtx_id = kFreeId;
    free_mem(mtxobj);
    return 0;
}

extern "C" UINT32 rko_try_lock_mutex(RKO_MUTEX *mtxobj, TCB *value)
{
    if (!is_mutex(mtxobj))
        return MTX_ERR_INVALID;
    RKO_TCB *t = RKO_TCB_OF(value);
    if (t == nullptr)
        return MTX_ERR_INVALID;
    t->tcbnext = nullptr;
    void *old = list_insert(reinterpret_cast<void *volatile *>(&mtxobj->tcblist), t, kNextLink);
    return old == nullptr ? 0 : MTX_ERR_BUSY;
}

extern "C" UINT32 rko_lock_mutex(RKO_MUTEX *mtxobj)
{
    if (!is_mutex(mtxobj))
        return MTX_ERR_INVALID;
    UINT32 st = rko_try_lock_mutex(mtxobj, rko_task_getcurr());
    if (st == MTX_ERR_BUSY)
        critical_function(mutex_wait, mtxobj);
    return st == MTX_ERR_BUSY ? 0 : st;
}

extern "C" UINT32 rko_unlock_mutex(RKO_MUTEX *mtxobj)
{
    if (!is_mutex(mtxobj))
        return MTX_ERR_INVALID;
    RKO_TCB *me = task_current();
    // Only the holder that is also the newest entry is alone in the chain; a requester (its
    // tcbnext set) must never clear the chain.
    if (me != nullptr && me->tcbnext == nullptr &&
        compare_and_swap_ptr(reinterpret_cast<void *volatile *>(&mtxobj->tcblist), me, nullptr) ==
            me)
        return 0;
    critical_function(mutex_handover, mtxobj);
    return 0;
}
