// Tasks and the scheduler: the task table, the 32 ready rings, creation, the scheduling decision
// taken on every exit to a task, hold/stop/start, and the task-side calls of service 2.
//
// Kernel code here runs in exception context with interrupts off and is never preempted, so
// nothing is locked.
#include "rko/task.h"

#include <string.h>

#include "plat/cpu.h"
#include "rko/boardsvc.h"
#include "rko/cpu.h"
#include "rko/gptim.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/m8568.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"

namespace {

const UINT32 kDefaultStack = 4096;
// Size in bytes of each of the two static stacks below.
const UINT32 kKernelTaskStack = 1024;

// The one task table: rings, lists and the current task. Others reach it through rkoctx.rkotask,
// which task_init sets once the table is ready.
RKOTASK g_task;
FULL_TCB *g_slots;           // the "TCBS" region
TASK_ENTRY g_kernel_entry;   // the boot sequence's "$kernel" (tsk_kernel), else a bare loop

// The two kernel tasks' static stacks (bookkeeping; the platform runs them on real stacks).
alignas(32) UINT8 g_spin_stack[kKernelTaskStack];
alignas(32) UINT8 g_kernel_stack[kKernelTaskStack];

// Links of tcb_free and tcb_queue. The rings use tcbrflink instead, so a task can be on tcb_queue
// and on a ring at the same time.
const UINT32 kQueueLinks = offsetof(RKO_TCB, tcbflink);

inline RKOTASK *rt()
{
    return rkoctx.rkotask;
}


UINT32 a32(const void *p)
{
    return cpu_addr32(p);
}

// Copies at most `max` characters of a name into a terminated buffer of TCB_NAME_LEN bytes;
// the length of the source name (up to TCB_NAME_LEN) tells callers whether it was too long.
size_t copy_name(char out[TCB_NAME_LEN], const char *name, size_t max)
{
    // Zeroing first supplies the terminator, provided max is below TCB_NAME_LEN. A NULL name gives
    // an empty string and 0.
    memset(out, 0, TCB_NAME_LEN);
    if (name == nullptr)
        return 0;
    size_t n = strnlen(name, TCB_NAME_LEN);
    // The copy is cut at max but the full length is returned: a result above max tells the caller
    // that characters were dropped.
    memcpy(out, name, n < max ? n : max);
    return n;
}

void slot_reset(FULL_TCB *f)
{
    // Leaves tcbstate at 0, which task_valid refuses, so a reset slot counts as free until
    // task_create gives it a state. Links are wiped too; the slot must be off its lists.
    memset(f, 0, sizeof *f);
    f->tcbhdr_id = TCB_HDR_ID;
    f->tcbend_id = TCB_END_ID;
    f->tcbrko.tcbuser.tcb_id = TCB_USER_ID;
    f->tcbrko.tcbrtosid = TCB_RTOS_ID;
}

// Unlinks a task from ring `prio`; true when it was there. Clears the ring's bit when the ring
// empties.
bool ring_unlink(RKO_TCB *t, UINT32 prio)
{
    if (prio >= RKO_NUM_PRIO)
        return false;
    PRIO_RING *r = &rt()->ready_ring[prio];
    RKO_TCB *prev = nullptr;
    // The rings are linked one way only, so the walk carries the predecessor along to be able to
    // close the gap.
    for (RKO_TCB *c = r->head; c != nullptr; prev = c, c = c->tcbrflink) {
        if (c != t)
            continue;
        if (prev)
            prev->tcbrflink = c->tcbrflink;
        else
            r->head = c->tcbrflink;
        // When the last task leaves, the tail moves back to its predecessor, which is NULL if it
        // was alone.
        if (r->tail == c)
            r->tail = prev;
        c->tcbrflink = nullptr;
        if (r->head == nullptr) {
            r->tail = nullptr;
            rt()->ready_mask &= ~r->priomask;
        }
        return true;
    }
    return false;
}

bool on_ring(const RKO_TCB *t, UINT32 prio)
{
    if (prio >= RKO_NUM_PRIO)
        return false;
    for (RKO_TCB *c = rt()->ready_ring[prio].head; c != nullptr; c = c->tcbrflink)
        if (c == t)
            return true;
    return false;
}

int lowest_set(UINT32 mask)
{
    // Bit 0 is the most urgent ring: 0x82 gives 1. The builtin is undefined for 0, hence the test.
    return mask ? __builtin_ctz(mask) : -1;
}

// After a ring emptied: new_prio must not name an empty ring while a more urgent one waits.
void refresh_new_prio(UINT32 emptied)
{
    RKOTASK *k = rt();
    // Nothing to do while the ring still has tasks or new_prio names another one. If ring 2
    // empties with new_prio at 2 and only bits 5 and 31 are left, new_prio becomes 5.
    if (emptied != k->new_prio || (k->ready_mask & (1u << emptied)))
        return;
    int p = lowest_set(k->ready_mask);
    k->new_prio = p >= 0 ? (UINT32)p : RKO_LOWEST_PRIO;
}

// Takes the head of a ring and makes it the running task (the common tail of the decision).
RKO_TCB *take_head(PRIO_RING *r)
{
    RKOTASK *k = rt();
    // The ring must not be empty, as the head is used unchecked. A running task is on no ring; it
    // returns to one when it is preempted.
    RKO_TCB *t = r->head;
    r->head = t->tcbrflink;
    t->tcbrflink = nullptr;
    if (r->tail == t) {
        r->tail = nullptr;
        k->ready_mask &= ~r->priomask;
    }
    t->tcbstate = TASK_RUNNING;
    k->curr_task = t;
    // Making both equal settles the decision: from here on only a task readied at a lower number
    // brings new_prio below curr_prio and causes a preemption.
    k->curr_prio = k->new_prio = r->priority;
    // The interrupt controller's task priority follows the running task and decides which
    // interrupt sources may come through.
    set_pic_task_prio(r->priority);
    return t;
}

bool runnable(const RKO_TCB *t)
{
    // States in which a ring head may be dispatched. task_check_switch drops a head in any other
    // state.
    switch (t->tcbstate) {
    case TASK_CREATED:
    case TASK_READY:
    case TASK_BLOCKED:
    case TASK_RUNNING:
        return true;
    default:
        return false;
    }
}

void kernel_task_loop(void)
{
    // Fallback body of "$kernel" when no entry was set: it handles one element after another,
    // without end.
    for (;;)
        rko_svcq_serve();
}

}  // namespace

// ---- the table ------------------------------------------------------------------------------

extern "C" UINT32 task_init(void)
{
    rko_led_log(3, 1);
    cpu_ctx_release_all();
    svcq_reset();
    memset(&g_task, 0, sizeof g_task);
    g_task.taskid = RKOTASK_ID;
    g_task.taskendid = RKOTASK_ENDID;
    rko_led_log(3, 2);
    UINT32 st = 0;
    void *region =
        mrg_create(sizeof(FULL_TCB) * RKO_MAX_TASKS, MEM_TYPE_GENERAL, RGD_FLAG_STATIC, "TCBS", &st);
    if (region == nullptr)
        return TASK_ERR_NO_MEMORY;
    g_slots = static_cast<FULL_TCB *>(region);
    rko_led_log(3, 3);
    for (UINT32 i = 0; i < RKO_MAX_TASKS; i++) {
        slot_reset(&g_slots[i]);
        // Appended in order, so a fresh table hands out slot 0 first. g_task is named directly
        // because rt() does not return it yet.
        ins_tail(&g_slots[i].tcbrko, &g_task.tcb_free, kQueueLinks);
    }
    rko_led_log(3, 4);
    for (UINT32 p = 0; p < RKO_NUM_PRIO; p++) {
        PRIO_RING *r = &g_task.ready_ring[p];
        // The two digits are the ring number: ring 17 gets 'P', 'R', '1', '7'.
        r->prio_id = RKO_ID('P', 'R', '0' + p / 10, '0' + p % 10);
        r->priority = p;
        r->priomask = 1u << p;
    }
    // Starting at the least urgent level lets the first task readied above it pull new_prio down.
    g_task.curr_prio = g_task.new_prio = RKO_LOWEST_PRIO;
    rko_led_log(3, 5);
    // Published only after slots and rings are complete, since from here on rt() gives the table
    // to everyone.
    rkoctx.rkotask = &g_task;
    rko_led_log(3, 6);
    if (RKO_SET_FUNC set = rko_console_sets()->task)
        set();
    rko_led_log(3, 15);
    return 0;
}

extern "C" FULL_TCB *task_full_tcb(const RKO_TCB *rkotcb)
{
    if (g_slots == nullptr || rkotcb == nullptr)
        return nullptr;
    // Measured from the tcbrko inside slot 0 and not from the slot, so a proper pointer lies a
    // whole number of FULL_TCB sizes away.
    uintptr_t first = (uintptr_t)&g_slots[0].tcbrko;
    uintptr_t p = (uintptr_t)rkotcb;
    // The test for p below first must come first, as the unsigned difference would wrap to a huge
    // value.
    if (p < first || (p - first) % sizeof(FULL_TCB) != 0 ||
        (p - first) / sizeof(FULL_TCB) >= RKO_MAX_TASKS)
        return nullptr;
    return &g_slots[(p - first) / sizeof(FULL_TCB)];
}

extern "C" int task_slot_index(const RKO_TCB *rkotcb)
{
    FULL_TCB *f = task_full_tcb(rkotcb);
    return f ? (int)(f - g_slots) : -1;
}

extern "C" RKO_TCB *task_valid(const void *tcb)
{
    // Also takes the address of a TCB as tasks hold it, which relies on tcbuser lying at the start
    // of RKO_TCB. A slot with state 0 is free and is refused.
    FULL_TCB *f = task_full_tcb(static_cast<const RKO_TCB *>(tcb));
    if (f == nullptr || f->tcbrko.tcbuser.tcb_id != TCB_USER_ID || f->tcbrko.tcbstate == 0)
        return nullptr;
    return &f->tcbrko;
}

extern "C" RKO_TCB *task_current(void)
{
    return rt() ? rt()->curr_task : nullptr;
}

extern "C" TCB *rko_task_getcurr(void)
{
    return TCB_OF(task_current());
}

extern "C" TCB_LIB *task_tcb_lib(TCB *tcb)
{
    RKO_TCB *t = tcb ? RKO_TCB_OF(tcb) : task_current();
    return t ? &t->tcblib : nullptr;
}

extern "C" RKO_TCB *task_find_byname(const char *name)
{
    if (rt() == nullptr || name == nullptr)
        return nullptr;
    char want[TCB_NAME_LEN];
    // The wanted name is cut as well, so a longer one matches a task by its leading characters;
    // callers that mind check the length first.
    copy_name(want, name, TCB_NAME_LEN - 1);
    // Only tcb_queue is searched. Free slots are not on it, nor are coupled tasks, so neither can
    // be found by name.
    for (RKO_TCB *t = static_cast<RKO_TCB *>(rt()->tcb_queue.head); t != nullptr;
         t = t->tcbflink)
        if (strcmp(t->tcbuser.taskname, want) == 0)
            return t;
    return nullptr;
}

extern "C" const char *task_state_name(UINT32 state)
{
    static const char *const kNames[] = {"UNKNOWN", "CREATED", "STALLED", "READY",   "BLOCKED",
                                         "RUNNING", "HOLDING", "DESTROY", "COUPLED", "WAITING"};
    return state < sizeof kNames / sizeof kNames[0] ? kNames[state] : "UNKNOWN";
}

// ---- creation -------------------------------------------------------------------------------

extern "C" RKO_TCB *task_create(const char *name, TASK_ENTRY start_func, UINT32 priority,
                                UINT8 *stack_base, UINT32 stack_size, UINT32 cmd_options,
                                const char *cmd_line, UINT32 flags, UINT32 *status)
{
    UINT32 dummy;
    UINT32 &st = status ? *status : dummy;
    RKOTASK *k = rt();
    if (k == nullptr) {
        st = TASK_ERR_INVALID_ARG;
        return nullptr;
    }
    // strnlen stops one past the limit, so an overlong or unterminated name is not read further.
    // The stack size must be a multiple of 4 for the marker word at its end.
    if (name == nullptr || name[0] == '\0' || strnlen(name, TCB_NAME_MAX + 1) > TCB_NAME_MAX ||
        start_func == nullptr || priority > RKO_LOWEST_PRIO || stack_base == nullptr ||
        stack_size == 0 || stack_size % 4 != 0) {
        rko_log_exc("task_create", "invalid parameter while creating task (%s)",
                    name ? name : "NULL");
        st = TASK_ERR_INVALID_ARG;
        return nullptr;
    }
    if (task_find_byname(name) != nullptr) {
        rko_log_exc("task_create", "unable to create task (%s) [already exists]", name);
        st = TASK_ERR_EXISTS;
        return nullptr;
    }
    // The whole stack is overwritten before the slot is taken, so a creation that fails after this
    // point has still changed the caller's memory.
    memset(stack_base, 0xFF, stack_size);
    RKO_TCB *t = static_cast<RKO_TCB *>(del_head(&k->tcb_free, kQueueLinks));
    if (t == nullptr) {
        rko_log_exc("task_create", "unable to create task (%s) [maximum task count exceeded]",
                    name);
        st = TASK_ERR_NO_SLOT;
        return nullptr;
    }
    FULL_TCB *slot = task_full_tcb(t);
    // Wipes what the slot held before, its free-list links included, which is why it follows
    // del_head.
    slot_reset(slot);
    t = &slot->tcbrko;

    TCB *u = &t->tcbuser;
    copy_name(u->taskname, name, TCB_NAME_MAX);
    if (cmd_line != nullptr) {
        size_t n = strnlen(cmd_line, TCB_CMDLINE_LEN - 1);  // always room for the terminator
        memcpy(u->cmd_line, cmd_line, n);
        u->cmd_line[n] = '\0';
    }
    u->cmd_options = cmd_options;
    u->tcb_codebase = start_func;
    u->tcbstackbase = stack_base;
    UINT8 *end = stack_base + stack_size;
    UINT32 stk = TASK_STACK_ID;
    memcpy(end - 4, &stk, 4);
    // The last word holds TASK_STACK_ID, and the start pointer lies below it on a 32-byte
    // boundary. A stack at 0x1000 of 4096 bytes ends at 0x2000: marker at 0x1FFC, end - 12 is
    // 0x1FF4, rounded down to 0x1FE0.
    UINT8 *sp = reinterpret_cast<UINT8 *>(((uintptr_t)(end - 12)) & ~(uintptr_t)31);
    u->tcbstacktop = u->tcbstackdepth = sp;
    t->tcbpriority = priority;
    t->tcbrring = &k->ready_ring[priority];
    // tcbpriority is the level asked for; prioboost is the ring the task was last put on, which
    // ring_put updates and the unlinking code searches.
    t->prioboost = priority;

    k->last_pid++;
    // Counting starts after 0, so the first task gets 1; only a wrap brings the value back to 0.
    if (k->last_pid == 0)
        rko_log_exc("task_create", "unique task process ID has wrapped");
    t->pid = k->last_pid;
    // Task 5 gets 0xEEDD1705.
    t->regCheckId = 0xEEDD1700u | t->pid;

    // A command line of "+NAME" asks for coupling to the task NAME. Such a task is never
    // scheduled: its start function runs inside the master's next queue read.
    if (u->cmd_line[0] == '+') {
        RKO_TCB *m = task_find_byname(u->cmd_line + 1);
        // A master has room for one pending start, so a second one is refused until start_coupled
        // has taken the first.
        const char *why = m == nullptr ? "DOES NOT EXIST"
                          : m->coupledStart != nullptr ? "ALREADY COUPLING" : nullptr;
        if (why != nullptr) {
            rko_log_exc("task_create", "unable to couple task %s to master task %s [%s]", name,
                        u->cmd_line + 1, why);
            slot_reset(slot);
            ins_tail(t, &k->tcb_free, kQueueLinks);
            st = TASK_ERR_NOT_FOUND;
            return nullptr;
        }
        // No register context, no tcb_queue and no ring: the slot merely records the coupling, and
        // its stack is not used to run on.
        t->tcbstate = TASK_COUPLED;
        t->coupledMaster = m;
        m->coupledStart = start_func;
        st = 0;
        return t;
    }

    // The context is made before the task is listed or readied, so a task without one can be
    // neither found nor chosen.
    if (cpu_init_tcbregs(t, start_func, cpu_addr32(sp), flags) != 0) {
        rko_log_exc("task_create", "unable to create task (%s) [no memory for its context]",
                    name);
        slot_reset(slot);
        ins_head(t, &k->tcb_free, kQueueLinks);
        st = TASK_ERR_NO_MEMORY;
        return nullptr;
    }
    // The state must be set before task_ready, which validates the TCB and refuses state 0.
    t->tcbstate = TASK_CREATED;
    ins_tail(t, &k->tcb_queue, kQueueLinks);
    task_ready(t, priority);
    st = 0;
    return t;
}

extern "C" void task_set_kernel_entry(TASK_ENTRY entry)
{
    // Has an effect only before rko_tasks_start, which reads the entry once.
    g_kernel_entry = entry;
}

extern "C" void tsk_spin(void)
{
    // Never reads a queue and so never goes to sleep: there is a task to run whenever the others
    // wait.
    for (;;)
        plat_idle_wait();
}

extern "C" UINT32 rko_tasks_start(void)
{
    UINT32 st = 0;
    rko_led_log(15, 1);
    rko_led_log(15, 3);
    RKO_TCB *spin = task_create("$spin", tsk_spin, RKO_LOWEST_PRIO, g_spin_stack,
                                sizeof g_spin_stack, 0, nullptr, TASK_MODE_USER, &st);
    if (spin == nullptr) {
        rko_log_exc("task_create_ktasks", "Error : 0x%08X, Unable to create task $spin", st);
        return st;
    }
    rko_led_log(15, 4);
    // task_hold refuses this task; with it held, the scheduler could be left with nothing to run.
    spin->tcbflags |= TCB_FLAG_NOHOLD;
    TASK_ENTRY kentry = g_kernel_entry ? g_kernel_entry : kernel_task_loop;
    if (task_create("$kernel", kentry, 1, g_kernel_stack, sizeof g_kernel_stack, 0, nullptr,
                    TASK_MODE_USER, &st) == nullptr) {
        rko_log_exc("task_create_ktasks", "Error : 0x%08X, Unable to create task $kernel", st);
        return st;
    }
    rko_led_log(15, 15);
    return 0;
}

// ---- ready rings ----------------------------------------------------------------------------

namespace {

// Shared guard of task_ready and task_reready. A refusal is only logged; their callers get no
// result.
bool ring_args_ok(const char *fn, RKO_TCB *t, UINT32 priority)
{
    if (priority > RKO_LOWEST_PRIO) {
        rko_log_exc(fn, "priority %d is out of range", (int)priority);
        return false;
    }
    if (task_valid(t) == nullptr) {
        rko_log_exc(fn, "TCB 0x%08X is invalid", a32(t));
        return false;
    }
    return true;
}

void ring_put(RKO_TCB *t, UINT32 priority, bool at_head)
{
    // The task must not be on a ring already: this is not checked, and linking it again would
    // break the chain.
    RKOTASK *k = rt();
    PRIO_RING *r = &k->ready_ring[priority];
    if (r->head == nullptr) {
        t->tcbrflink = nullptr;
        r->head = r->tail = t;
        k->ready_mask |= r->priomask;
    } else if (at_head) {
        // At the head, a preempted task runs again before others of its priority; newly readied
        // ones queue up at the tail.
        t->tcbrflink = r->head;
        r->head = t;
    } else {
        t->tcbrflink = nullptr;
        r->tail->tcbrflink = t;
        r->tail = t;
    }
    // Only notes that a more urgent task waits. The switch itself happens in task_check_switch.
    if (priority < k->new_prio)
        k->new_prio = priority;
    // Records which ring the task is on, so that task_unring, task_hold and task_stop can find it.
    t->prioboost = priority;
}

}  // namespace

extern "C" void task_ready(RKO_TCB *rkotcb, UINT32 priority)
{
    if (ring_args_ok("task_ready", rkotcb, priority))
        ring_put(rkotcb, priority, false);
}

extern "C" void task_reready(RKO_TCB *rkotcb, UINT32 priority)
{
    if (ring_args_ok("task_reready", rkotcb, priority))
        ring_put(rkotcb, priority, true);
}

extern "C" RKO_TCB *task_remove_from_ring(RKO_TCB *rkotcb, UINT32 priority)
{
    if (priority > RKO_LOWEST_PRIO || rt() == nullptr)
        return nullptr;
    if (rt()->ready_ring[priority].head == nullptr) {
        rko_log_exc("task_remove_from_ring", "Ring %d is empty (tcb = 0x%08X)", (int)priority,
                    a32(rkotcb));
        return nullptr;
    }
    // new_prio is left as it is, even when the ring empties; task_check_switch scans all rings if
    // it finds the named one empty.
    return ring_unlink(rkotcb, priority) ? rkotcb : nullptr;
}

extern "C" int task_unring(RKO_TCB *rkotcb)
{
    // Finds the ring through prioboost. Unlike task_remove_from_ring it is silent when the task is
    // on no ring, and it keeps new_prio right.
    if (rt() == nullptr || rkotcb == nullptr || !ring_unlink(rkotcb, rkotcb->prioboost))
        return 0;
    refresh_new_prio(rkotcb->prioboost);
    return 1;
}

// ---- the decision ---------------------------------------------------------------------------

extern "C" PRIO_RING *task_scan_switch(void)
{
    RKOTASK *k = rt();
    for (;;) {
        // The lowest number wins, so ring 0 is looked at first.
        for (UINT32 p = 0; p < RKO_NUM_PRIO; p++) {
            if (!(k->ready_mask & (1u << p)))
                continue;
            PRIO_RING *r = &k->ready_ring[p];
            if (r->head == nullptr) {
                // Logged for the first occurrence only; later ones are just counted, as this runs
                // on the way out to a task.
                if (k->corrupt_ring++ == 0)
                    rko_log_exc("task_scan_switch", "Corrupted priority ring [0x%08X] detected",
                                a32(r));
                k->ready_mask &= ~r->priomask;
                // The loop's increment turns this value into 0. The false bit has been cleared, so
                // the scan does not meet it again.
                p = (UINT32)-1;  // scan again from ring 0
                continue;
            }
            return r;
        }
        if (k->none_ready++ == 0)
            rko_log_exc("task_scan_switch", "No task ready to run");
        // Let an interrupt ready a task; the platform delivers it to the handlers here. No task
        // runs, so the priority of the one that stopped must not keep interrupt sources out.
        set_pic_task_prio(31);
        // When the wait ends, the outer loop scans again from the start, since a handler may have
        // readied a task meanwhile.
        plat_idle_wait();
    }
}

extern "C" RKO_TCB *task_check_switch(void)
{
    RKOTASK *k = rt();
    RKO_TCB *cur = k->curr_task;
    for (;;) {
        PRIO_RING *r;
        // Strictly less: a task of equal priority does not preempt. With curr_prio 5, a task
        // readied at 2 takes over, while one readied at 5 waits until the running task sleeps.
        if (k->new_prio < k->curr_prio) {
            // A sleeping task has given up the processor itself and must not go back on a ring;
            // one that is preempted goes to the head of its own.
            if (k->curr_sleep)
                k->curr_sleep = 0;
            else if (cur != nullptr) {
                cur->tcbstate = TASK_BLOCKED;
                task_reready(cur, cur->prioboost);
            }
            r = &k->ready_ring[k->new_prio];
            // new_prio is a hint and may name a ring emptied since; the full scan then finds the
            // right one.
            if (r->head == nullptr) {
                if (k->new_slips++ == 0)
                    rko_log_exc("task_check_switch", "New priority of [0x%08X] has no tasks ready",
                                k->new_prio);
                r = task_scan_switch();
            }
        } else if (k->curr_sleep) {
            k->curr_sleep = 0;
            r = task_scan_switch();
        } else {
            // Nothing more urgent and no sleep: the current task continues.
            return cur;
        }
        // A task that may not run (held, stopped, waiting) never stays on a ring; drop any such
        // stray head and decide again.
        if (!runnable(r->head)) {
            ring_unlink(r->head, r->priority);
            refresh_new_prio(r->priority);
            // The current task is either asleep or already back on its ring by now. Setting this
            // makes the next pass choose again without putting it on the ring a second time.
            k->curr_sleep = 1;
            continue;
        }
        return take_head(r);
    }
}

extern "C" UINT32 task_dispatch_start(void)
{
    RKOTASK *k = rt();
    if (k == nullptr)
        return TASK_ERR_NO_FIRST;
    // The first dispatch trusts new_prio, which task_ready lowered as the tasks were created; an
    // empty ring there means nothing can start.
    PRIO_RING *r = &k->ready_ring[k->new_prio];
    if (r->head == nullptr)
        return TASK_ERR_NO_FIRST;
    RKO_TCB *t = take_head(r);
    k->curr_prio = k->new_prio = t->tcbpriority;
    cpu_switch_in(t);
    // Reached only if cpu_switch_in comes back, so returning at all is an error.
    return TASK_ERR_DISPATCH_RET;
}

// ---- hold, stop, start ----------------------------------------------------------------------

extern "C" void task_hold(RKO_TCB *rkotcb)
{
    RKOTASK *k = rt();
    // NULL means the current task.
    RKO_TCB *t = rkotcb ? rkotcb : task_current();
    if (k == nullptr || t == nullptr)
        return;
    if (t->tcbflags & TCB_FLAG_NOHOLD) {
        rko_log_exc("task_hold", "attempt to hold task (%s) which cannot be held", rko_task_name(t));
        return;
    }
    switch (t->tcbstate) {
    case TASK_CREATED:
    case TASK_BLOCKED:
        rko_log_exc("task_hold", "holding BLOCKED or CREATED task [0x%08X(%s)] ", a32(t),
                    rko_task_name(t));
        // A CREATED or BLOCKED task belongs on the ring named by prioboost; its absence is logged,
        // and the hold goes on.
        if (!ring_unlink(t, t->prioboost))
            rko_log_exc("task_hold", "holding BLOCKED task [0x%08X(%s)] that is not on ready list",
                        a32(t), rko_task_name(t));
        refresh_new_prio(t->prioboost);
        break;
    case TASK_RUNNING:
        if (t == k->curr_task) {
            // The running task is on no ring. This makes task_check_switch leave it at the next
            // exit from the kernel.
            k->curr_sleep = 1;
            rko_log_exc("task_hold", "holding RUNNING task [0x%08X(%s)] that IS current task",
                        a32(t), rko_task_name(t));
        } else {
            rko_log_exc("task_hold", "holding RUNNING task [0x%08X(%s)] that is not current task",
                        a32(t), rko_task_name(t));
        }
        break;
    case TASK_READY:
        // A READY task with pending elements sits on its ring; a held task must never be
        // chosen again, so it leaves the ring too.
        if (ring_unlink(t, t->prioboost))
            refresh_new_prio(t->prioboost);
        // A task that has just gone to sleep in its read is READY while still being curr_task.
        if (t == k->curr_task)
            k->curr_sleep = 1;
        [[fallthrough]];
    case TASK_STALLED:
    case TASK_HOLDING:
    case TASK_WAITING:
        rko_log_exc("task_hold", "holding STALLED, READY, HOLDING, or WAITING task [0x%08X(%s)] ",
                    a32(t), rko_task_name(t));
        break;
    case TASK_DESTROY:
        // A task in DESTROY keeps that state instead of becoming HOLDING.
        return;
    default:
        rko_log_exc("task_hold", "holding task [0x%08X(%s)] with unknown state [0x%08X]", a32(t),
                    rko_task_name(t), t->tcbstate);
        break;
    }
    t->tcbstate = TASK_HOLDING;
}

extern "C" void task_hold_caller(void)
{
    // Used after a system call was misused: the task that made the call is held. If kernel code
    // was the caller, no task is at fault and none is held.
    if (cpu_caller_is_task())
        task_hold(nullptr);
}

extern "C" void task_stop(RKO_TCB *rkotcb)
{
    RKOTASK *k = rt();
    RKO_TCB *t = rkotcb ? rkotcb : task_current();
    if (k == nullptr || t == nullptr)
        return;
    switch (t->tcbstate) {
    case TASK_CREATED:
    case TASK_READY:
    case TASK_BLOCKED:
        if (ring_unlink(t, t->prioboost)) {
            // Remembers that the task was waiting to run, so that task_start can tell it from one
            // that was asleep with an empty queue.
            t->tcbflags |= TCB_FLAG_REREADY;
            refresh_new_prio(t->prioboost);
        }
        if (t == k->curr_task)
            k->curr_sleep = 1;
        break;
    case TASK_RUNNING:
        if (t == k->curr_task)
            k->curr_sleep = 1;
        else
            rko_log_exc("task_stop", "cannot stop RUNNING task [0x%08X(%s)] that is not current task",
                        a32(t), rko_task_name(t));
        break;
    case TASK_STALLED:
    case TASK_HOLDING:
    case TASK_WAITING:
        // Already off the rings, so only the state changes, to STALLED.
        break;
    case TASK_DESTROY:
        return;
    default:
        rko_log_exc("task_stop", "stopping task [0x%08X(%s)] with unknown state [0x%08X]", a32(t),
                    rko_task_name(t), t->tcbstate);
        break;
    }
    t->tcbstate = TASK_STALLED;
}

// prev_state is the state the task had before it was stopped, as the caller kept it. It decides
// whether the task goes back on a ring or merely gets its state back.
extern "C" void task_start(RKO_TCB *rkotcb, UINT32 prev_state)
{
    RKO_TCB *t = rkotcb ? rkotcb : task_current();
    if (rt() == nullptr || t == nullptr)
        return;
    rko_log_exc("task_start", "STOPPING task [0x%08X(%s)]", a32(t), rko_task_name(t));
    // Only a stopped or held task is restarted: any other would end up on a ring twice.
    if (t->tcbstate != TASK_STALLED && t->tcbstate != TASK_HOLDING) {
        rko_log_exc("task_start", "Invalid state [0x%08X(%s)]", a32(t), rko_task_name(t));
        return;
    }
    bool reready = (t->tcbflags & TCB_FLAG_REREADY) != 0;
    switch (prev_state) {
    case TASK_CREATED:
    case TASK_BLOCKED:
        t->tcbstate = prev_state;
        break;
    case TASK_STALLED:
    case TASK_HOLDING:
    case TASK_WAITING:
        // These states do not run, so the task gets its state back and stays off the rings.
        t->tcbstate = prev_state;
        return;
    case TASK_READY:
        t->tcbstate = TASK_READY;
        // Without the flag the task was waiting on an empty queue and nothing came in since; the
        // next enqueue will ready it. With the flag it was on a ring, or an element arrived while
        // it was stopped.
        if (!reready)
            return;
        break;
    case TASK_RUNNING:
        // It was stopped in the middle of its run and is not the running task any more, so it
        // comes back as BLOCKED and waits to be chosen.
        t->tcbstate = TASK_BLOCKED;
        break;
    case TASK_DESTROY:
        rko_log_exc("task_start", "Invalid state [0x%08X(%s)]", a32(t), rko_task_name(t));
        return;
    default:
        rko_log_exc("task_start", "cannot start task [0x%08X(%s)] with unknown previous state [0x%08X]",
                    a32(t), rko_task_name(t), prev_state);
        return;
    }
    t->tcbflags &= ~TCB_FLAG_REREADY;
    // Back at its own priority, not at the ring it last used. The check keeps a task that is still
    // linked from being linked twice.
    if (!on_ring(t, t->prioboost))
        task_ready(t, t->tcbpriority);
}

// ---- system-call handlers -------------------------------------------------------------------

extern "C" void task_create_trap(TRAP_PKT *pkt)
{
    TASK_CREATE_PKT *p = reinterpret_cast<TASK_CREATE_PKT *>(pkt);
    char name[TCB_NAME_LEN];
    copy_name(name, p->taskname, TCB_NAME_LEN - 1);
    // A size of 0 asks for the default of 4096 bytes.
    UINT32 size = p->stacksize ? p->stacksize : kDefaultStack;
    // Too large a number is lowered to the least urgent level here, as task_create would refuse
    // it.
    UINT32 prio = p->priority > RKO_LOWEST_PRIO ? RKO_LOWEST_PRIO : p->priority;
    p->tcb = nullptr;
    UINT32 mst = 0;
    UINT8 *stack = static_cast<UINT8 *>(mrg_create(size, MEM_TYPE_GENERAL, 0, "STACK", &mst));
    if (stack == nullptr) {
        rko_log_exc("task_create_trap", "error while allocating stack of %u bytes for task (%s)",
                    size, name);
        p->hdr.ccode = TASK_ERR_NO_MEMORY;
        return;
    }
    UINT32 st = 0;
    RKO_TCB *t = task_create(name, p->start_func, prio, stack, size, p->cmd_options, p->cmd_line,
                             TASK_MODE_USER, &st);
    if (t == nullptr) {
        // task_create does not take over the stack when it fails, so it is given back here.
        mrg_destroy(stack);
    } else {
        // The stack is handed to the new task once that task exists. A failure is logged, but the
        // task keeps running on the stack.
        UINT32 own = rko_memory_chgowner(stack, TCB_OF(t));
        if (own != 0)
            rko_log_exc("task_create_trap", "Error [0x%08X] while changing ownership of STACK [0x%08X]",
                        own, a32(stack));
    }
    p->hdr.ccode = st;
    p->tcb = TCB_OF(t);
}

extern "C" void task_destroy_trap(TRAP_PKT *pkt)
{
    rko_log_exc("task_destroy_trap", "FUNCTION NOT SUPPORTED");
    // Reports success although no task is removed.
    pkt->ccode = 0;
}

extern "C" void task_hold_trap(TRAP_PKT *pkt)
{
    TASK_HOLD_PKT *p = reinterpret_cast<TASK_HOLD_PKT *>(pkt);
    // The target is the TCB if given, else the task of that name, else the caller itself. An
    // unknown name only returns a code, while an invalid TCB also holds the caller.
    RKO_TCB *t = RKO_TCB_OF(p->tcb);
    if (t == nullptr && p->taskname[0] != '\0') {
        if (strnlen(p->taskname, TCB_NAME_LEN) > TCB_NAME_MAX) {
            rko_log_exc("task_hold_trap", "invalid taskname provided");
            pkt->ccode = TASK_ERR_INVALID_ARG;
            return;
        }
        t = task_find_byname(p->taskname);
        if (t == nullptr) {
            pkt->ccode = TASK_ERR_NOT_FOUND;
            return;
        }
    }
    pkt->ccode = 0;
    if (t == nullptr) {
        task_hold_caller();
        return;
    }
    if (task_valid(t) == nullptr) {
        rko_log_exc("task_hold_trap", "TCB 0x%08X is invalid", a32(t));
        pkt->ccode = TASK_ERR_INVALID_TCB;
        task_hold_caller();
        return;
    }
    task_hold(t);
}

extern "C" void task_gettcb_trap(TRAP_PKT *pkt)
{
    TASK_GETTCB_PKT *p = reinterpret_cast<TASK_GETTCB_PKT *>(pkt);
    p->tcb = nullptr;
    if (p->taskname[0] == '\0') {
        rko_log_exc("task_gettcb_trap", "no taskname provided");
        pkt->ccode = TASK_ERR_INVALID_ARG;
        return;
    }
    RKO_TCB *t = task_find_byname(p->taskname);
    pkt->ccode = t ? 0 : TASK_ERR_NOT_FOUND;
    p->tcb = TCB_OF(t);
}

namespace {

// On an invalid TCB this sets the result code and holds the caller, so the handlers below have
// nothing left to do when they get NULL.
RKO_TCB *packet_task(const char *fn, TRAP_PKT *pkt, TCB *tcb)
{
    RKO_TCB *t = task_valid(tcb);
    if (t == nullptr) {
        rko_log_exc(fn, "TCB 0x%08X is invalid", a32(tcb));
        pkt->ccode = TASK_ERR_INVALID_TCB;
        task_hold_caller();
    }
    return t;
}

}  // namespace

extern "C" void task_stop_trap(TRAP_PKT *pkt)
{
    TASK_STOP_PKT *p = reinterpret_cast<TASK_STOP_PKT *>(pkt);
    if (RKO_TCB *t = packet_task("task_stop_trap", pkt, p->tcb)) {
        task_stop(t);
        pkt->ccode = 0;
    }
}

extern "C" void task_start_trap(TRAP_PKT *pkt)
{
    TASK_START_PKT *p = reinterpret_cast<TASK_START_PKT *>(pkt);
    if (RKO_TCB *t = packet_task("task_start_trap", pkt, p->tcb)) {
        task_start(t, p->state);
        // Says only that the TCB was valid; a start refused by task_start shows in the log alone.
        pkt->ccode = 0;
    }
}

// ---- task side ------------------------------------------------------------------------------

extern "C" TCB *rko_task_create(const char *taskname, TASK_ENTRY start_func, UINT32 priority,
                                UINT32 stacksize, UINT32 cmd_options, const char *cmd_line)
{
    if (taskname == nullptr || start_func == nullptr || priority > RKO_NUM_PRIO) {
        rko_log("rko_task_create", "invalid parameters (name=[0x%08X],start=[0x%08X],prio=%u)",
                a32(taskname), a32(reinterpret_cast<const void *>(start_func)), priority);
        // Bad arguments hold the calling task; NULL is returned only if somebody starts it again.
        rko_task_hold(nullptr, nullptr);
        return nullptr;
    }
    TASK_CREATE_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_CREATE);
    // A longer name is cut to TCB_NAME_MAX without notice, so two names that differ only beyond
    // that count as the same task.
    copy_name(p.taskname, taskname, TCB_NAME_MAX);
    p.start_func = start_func;
    p.priority = priority;
    p.cmd_options = cmd_options;
    p.cmd_line = cmd_line;
    p.stacksize = stacksize;
    rko_trap(&p);
    return p.hdr.ccode == 0 ? p.tcb : nullptr;
}

extern "C" UINT32 rko_task_destroy(TCB *tcb, const char *taskname)
{
    TASK_DESTROY_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_DESTROY);
    // The name is looked at only when no TCB is given.
    if (tcb == nullptr && copy_name(p.taskname, taskname, TCB_NAME_MAX) > TCB_NAME_MAX) {
        rko_log("rko_task_destroy", "task name too long (%s) - holding current task", taskname);
        rko_task_hold(nullptr, nullptr);
        return TASK_ERR_INVALID_ARG;
    }
    p.tcb = tcb;
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" UINT32 rko_task_hold(TCB *tcb, const char *taskname)
{
    TASK_HOLD_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_HOLD);
    p.tcb = tcb;
    if (copy_name(p.taskname, taskname, TCB_NAME_MAX) > TCB_NAME_MAX) {
        rko_log("rko_task_hold", "task name too long (%s) - holding current task", taskname);
        // With the name cleared and no TCB, the kernel finds no target and holds the caller. If a
        // TCB was given, that task is held and the name plays no part.
        memset(p.taskname, 0, sizeof p.taskname);
    }
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" TCB *rko_task_gettcb(const char *taskname)
{
    if (taskname == nullptr || strnlen(taskname, TCB_NAME_MAX + 1) > TCB_NAME_MAX) {
        rko_log("rko_task_gettcb", "invalid taskname provided [0x%08X]", a32(taskname));
        rko_task_hold(nullptr, nullptr);
        return nullptr;
    }
    TASK_GETTCB_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_GETTCB);
    copy_name(p.taskname, taskname, TCB_NAME_MAX);
    rko_trap(&p);
    return p.hdr.ccode == 0 ? p.tcb : nullptr;
}

extern "C" UINT32 rko_task_stop(TCB *tcb)
{
    // A NULL TCB is caught before the trap and only returns a code; any other invalid one holds
    // the caller in the kernel.
    if (tcb == nullptr) {
        rko_log("rko_task_stop", "TCB is invalid");
        return TASK_ERR_INVALID_ARG;
    }
    TASK_STOP_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_STOP);
    p.tcb = tcb;
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" UINT32 rko_task_start(TCB *tcb, UINT32 prev_state)
{
    if (tcb == nullptr) {
        rko_log("rko_task_start", "TCB is invalid");
        return TASK_ERR_INVALID_ARG;
    }
    TASK_START_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_START);
    p.tcb = tcb;
    p.state = prev_state;
    rko_trap(&p);
    return p.hdr.ccode;
}

namespace {

// Milliseconds since boot, as the timer tick counts them.
UINT32 msecs_now()
{
    // Volatile forces a fresh read at each call, since the counter changes outside the loop that
    // polls it.
    return static_cast<volatile SYSTIME *>(gptim_time())->boot_msecs;
}

}  // namespace

extern "C" UINT32 rko_task_wait(UINT32 waitTime, UINT32 checkInterval, TASK_WAIT_FUNC checkFunc,
                                void *checkKey, UINT32 checkValue)
{
    (void)checkInterval;
    // Rounds waitTime up to whole milliseconds: 2500 gives 3, 1000 gives 1. A value of 0 means no
    // time limit, and then only checkFunc can end the wait.
    UINT32 limit = waitTime / 1000 + (waitTime % 1000 ? 1 : 0);
    UINT32 start = msecs_now();
    for (;;) {
        UINT32 now = msecs_now();
        // If the counter has gone back below the start, measuring begins again from the present
        // value; the unsigned difference would otherwise look like a huge elapsed time.
        if (now < start)
            start = now;
        if (limit != 0 && now - start >= limit)
            return TASK_ERR_TIMEOUT;
        if (checkFunc != nullptr) {
            UINT32 r = checkFunc(checkKey, checkValue);
            // A result of 1 means keep waiting; any other value ends the wait and is handed to the
            // caller as it is.
            if (r != 1)
                return r;
        }
        plat_boundary();  // the busy loop still lets interrupts in
    }
}

extern "C" const char *rko_task_name(const TCB *tcb)
{
    // Gives a printable text for NULL too, so log calls can pass the result straight to %s.
    return tcb != nullptr ? tcb->taskname : "NULL";
}
