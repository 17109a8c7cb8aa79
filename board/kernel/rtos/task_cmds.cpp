// The "task" console set: the scheduler context, the task list, single task control blocks and
// service-queue elements. Read-only; everything goes through the console's accessors, so the set
// reads a memory snapshot the same way as the live board.
#include <string.h>

#include "rko/cpu.h"
#include "rko/kcmd.h"
#include "rko/mrg.h"
#include "rko/svcq.h"
#include "rko/task.h"

using kcmd::addr;
using kcmd::Mem;

namespace {

// Builds the console's view of the tasking kernel: handlers print the scheduler context, the task
// list, the priority rings, and single control blocks or queue elements. Each handler opens target
// memory through Mem, checks that the open succeeded, and only then formats fields with cmdPrintf.
// The value maps turn state, priority and service codes into text by way of Name, while
// stack_used, task_name_at and show_tcblib serve several handlers. Commands that report stack
// depth call cpu_stack_sync before opening anything. Nothing can be run from the console until
// task_cmds has added the command table to the registry.
const CMD_VALUEMAP tcb_statemap[] = {
    {0xFFFFFFFFu, "[0x%03X]"}, {1, "CREATED"}, {2, "STALLED"}, {3, "READY"}, {4, "BLOCKED"},
    {5, "RUNNING"}, {6, "HOLDING"}, {7, "DESTROY"}, {8, "COUPLED"}, {9, "WAITING"},
    {0, nullptr},
};
const CMD_VALUEMAP sqe_statemap[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {1, "FREE"}, {2, "AVAIL"}, {3, "QUEUED"}, {4, "INUSE"},
    {5, "REQUEUE"}, {0, nullptr},
};
// Zero is a real value here, named NONE, and also the value in the closing row. The null name, not
// the zero, is therefore what marks the end of a map. The row keyed 0xFFFFFFFF holds a printf
// format with one hex field instead of a fixed name.
const CMD_VALUEMAP sqe_flagsmap[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {0, "NONE"}, {1, "NO_DALO"}, {0, nullptr},
};
// Names are padded to eight characters so that the per-priority rows in show_task and task_tcb
// line up. The keys 0 to 7 are also the indexes of the prioque array those two functions walk, so
// the map and the array must change together.
const CMD_VALUEMAP sqe_prioritymap[] = {
    {0xFFFFFFFFu, "[0x%04X]"}, {0, "MIN     "}, {1, "BKGROUND"}, {2, "LOW     "},
    {3, "STANDARD"}, {4, "RAISED  "}, {5, "HIGH    "}, {6, "URGENT  "}, {7, "MAX     "},
    {0, nullptr},
};
const CMD_VALUEMAP sqe_servicemap[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {0, "USER"}, {1, "GPTIM"}, {2, "VSOCK"}, {3, "MEMORY"},
    {4, "CONSOLE"}, {0, nullptr},
};
// Indexed by memory type in show_tcblib and padded to seven characters to keep its columns
// straight. A type added to MEM_NUM_TYPES needs a row here to be shown by name.
const CMD_VALUEMAP task_rgd_name[] = {
    {0xFFFFFFFFu, "[0x%03X]"}, {0, "GENERAL"}, {1, "SNOOP  "}, {2, "I2O    "}, {3, "FILLER "},
    {0, nullptr},
};

const char kNoCtx[] = "Unable to access task control context!";

/* Copies a name out of a map's shared buffer. */
struct Name {
    // A private copy for each object, so several names can be alive at once, as in task_sqe where
    // state, flags and priority are all looked up in one scope.
    char s[64];
    Name(UINT32 v, const CMD_VALUEMAP *map)
    {
        // strncpy writes no terminator when the source fills the limit, so at most 63 characters
        // are copied and the last byte is set to zero separately.
        strncpy(s, cmdValueName(v, map), sizeof s - 1);
        s[sizeof s - 1] = '\0';
    }
};

// Gives the address of the scheduler context inside RKOCTX. Callers use it only to open a Mem or
// to print it; they do not read through it directly.
RKOTASK *task_ctx_addr(void) { return kcmd::part(&RKOCTX::rkotask); }

/* Bytes of the task's stack ever used: the stack is filled with 0xFF at creation. The live
 * board's stacks are brought up to date first (cpu_stack_sync); a snapshot is read as saved. */
UINT32 stack_used(const RKO_TCB *t)
{
    // The base is the lowest address and the top the highest. The scan runs upward from the base,
    // the end that a downward-growing stack reaches last.
    const UINT8 *base = t->tcbuser.tcbstackbase;
    const UINT8 *top = t->tcbuser.tcbstacktop;
    // Missing or inverted bounds give 0. This also keeps the subtraction below from producing a
    // huge unsigned size.
    if (!base || !top || top <= base)
        return 0;
    UINT32 size = (UINT32)(top - base);
    Mem<UINT8> stack(base, size);
    UINT32 untouched = 0;
    if (!stack)
        cmdPrintf("Unable to access stack memory");
    else
        while (untouched < size && stack.get()[untouched] == 0xFF)
            untouched++;
    return size - untouched;
}

/* A task's name as shown for a TCB address, or NULL when it cannot be read. */
bool task_name_at(const void *tcb, char out[TCB_NAME_LEN])
{
    // Opens only the TCB part. task_info and task_tasks pass the address of an RKO_TCB, so this
    // relies on tcbuser lying at the very start of that structure.
    Mem<TCB> t(tcb);
    // On failure the function returns false and leaves out unwritten, so callers must test the
    // result before printing the buffer.
    if (!t)
        return false;
    // Copies the whole fixed-size field and then forces a terminator, because the name in memory
    // may fill the field or be damaged. The same pattern is used wherever a task name or command
    // line is printed.
    memcpy(out, t->taskname, TCB_NAME_LEN);
    out[TCB_NAME_LEN - 1] = '\0';
    return true;
}

// Prints a task's memory bookkeeping for both show_task and task_tcb. It reads only counters and
// list ends from the structure already opened by the caller, and follows none of the lists.
void show_tcblib(const TCB_LIB &lib)
{
    cmdPrintf("  RGDs alloced : HEAD       TAIL       COUNT  PEAK   TOTAL");
    for (UINT32 i = 0; i < MEM_NUM_TYPES; i++) {
        Name n(i, task_rgd_name);
        const TCB_LIB_MEM &m = lib.rgd[i];
        cmdPrintf("  %s      : 0x%08X 0x%08X %6u %6u %10u", n.s, addr(m.alloc_list.head),
                  addr(m.alloc_list.tail), m.alloc_list.lcount, m.alloc_list.lpeak,
                  m.alloc_list.ltotal);
        // The static share is added only when it is not zero. With 4096 bytes allocated, 1024 of
        // them static, the line reads 4096 [0x00001000] (1024 [0x00000400] STATIC bytes).
        if (m.alloc_static)
            cmdPrintf("  %s bytes: %u [0x%08X] (%u [0x%08X] STATIC bytes)", n.s, m.alloc_bytes,
                      m.alloc_bytes, m.alloc_static, m.alloc_static);
        else
            cmdPrintf("  %s bytes: %u [0x%08X]", n.s, m.alloc_bytes, m.alloc_bytes);
    }
    cmdPrintf("  POOLs allocd : HEAD       TAIL       COUNT  PEAK   TOTAL");
    cmdPrintf("                 0x%08X 0x%08X %6u %6u %10u", addr(lib.libpmgmt.head),
              addr(lib.libpmgmt.tail), lib.libpmgmt.lcount, lib.libpmgmt.lpeak,
              lib.libpmgmt.ltotal);
}

// Prints the context's own fields and queue counters without walking any list. It measures no
// stacks, so it needs no cpu_stack_sync.
void task_info(void *)
{
    RKOTASK *where = task_ctx_addr();
    Mem<RKOTASK> t(where);
    if (!t) {
        cmdPrintf("%s", kNoCtx);
        return;
    }
    kcmd::Id id(t->taskid);
    cmdPrintf("----- Task Control: 0x%08X [%s] -----", addr(where), id.s);
    char name[TCB_NAME_LEN];
    // The null test comes first so that address zero is never looked up. A current task whose name
    // cannot be read takes the same branch as no current task.
    if (t->curr_task && task_name_at(t->curr_task, name))
        cmdPrintf("    Current Task: %s", name);
    else
        cmdPrintf("No current task!");
    cmdPrintf("   Priority Mask: 0x%08X", t->ready_mask);
    cmdPrintf("Current Priority: %u", t->curr_prio);
    cmdPrintf("    New Priority: %u", t->new_prio);
    cmdPrintf(" Curr Sleep Flag: %u", t->curr_sleep);
    cmdPrintf("       New Slips: %u", t->new_slips);
    cmdPrintf("      None Ready: %u", t->none_ready);
    cmdPrintf("    Corrupt Ring: %u", t->corrupt_ring);
    const GPLQ &tq = t->tcb_queue;
    cmdPrintf("  Task List: Head       Tail       Count     Peak      Total");
    cmdPrintf("             0x%08X 0x%08X %9u %9u %9u", addr(tq.head), addr(tq.tail), tq.lcount,
              tq.lpeak, tq.ltotal);
    cmdPrintf("  (%u free TCBs)", t->tcb_free.lcount);
    const GPLQ &sq = t->sqe_queue;
    const GPLQ &sf = t->sqe_free;
    cmdPrintf("Svc Q Elems: Head       Tail       Count     Peak      Total");
    cmdPrintf("     IN USE: 0x%08X 0x%08X %9u %9u %9u", addr(sq.head), addr(sq.tail), sq.lcount,
              sq.lpeak, sq.ltotal);
    cmdPrintf("       FREE: 0x%08X 0x%08X %9u %9u %9u", addr(sf.head), addr(sf.tail), sf.lcount,
              sf.lpeak, sf.ltotal);
}

const char kTasksHeading[] =
    "Name     Prio State   Msgs   Peak   Total      TCB Addr   Stk Depth  Wait Count";

// Walks the tcb_queue through tcbflink and prints one row per task, then names the running one.
// The context is needed only for its two starting pointers.
void task_tasks(void *)
{
    // Must come before the rows are built, since stack_used reads stack memory and would otherwise
    // measure contents that are not up to date on a live board.
    cpu_stack_sync();
    Mem<RKOTASK> t(task_ctx_addr());
    if (!t) {
        cmdPrintf("%s", kNoCtx);
        return;
    }
    // The list head and current task are copied into locals before t is released, because t must
    // not be used afterwards.
    RKO_TCB *next = static_cast<RKO_TCB *>(t->tcb_queue.head);
    RKO_TCB *curr = t->curr_task;
    t.release();
    if (!next) {
        cmdPrintf("No tasks currently defined.");
        return;
    }
    cmdPrintf("%s", kTasksHeading);
    kcmd::rule(kTasksHeading);
    // The limit of RKO_MAX_TASKS ends the walk even if a damaged tcbflink makes the list loop back
    // on itself.
    for (UINT32 n = 0; next && n < RKO_MAX_TASKS; n++) {
        Mem<RKO_TCB> tcb(next);
        if (!tcb)
            break;
        Name state(tcb->tcbstate, tcb_statemap);
        char name[TCB_NAME_LEN];
        memcpy(name, tcb->tcbuser.taskname, sizeof name);
        name[TCB_NAME_LEN - 1] = '\0';
        UINT32 used = stack_used(tcb.get());
        cmdPrintf("%-8s %4u %-7s %6u %6u %10u 0x%08X 0x%08X %10u", name, tcb->tcbpriority,
                  state.s, tcb->tcbmsgs.lcount, tcb->tcbmsgs.lpeak, tcb->tcbmsgs.ltotal,
                  addr(next), used, tcb->numWait);
        // next holds the task's address on the target, which is what the row prints and what the
        // next Mem opens. It is taken from tcb while that object is still in scope.
        next = tcb->tcbflink;
    }
    char name[TCB_NAME_LEN];
    // The pointer was saved before the walk, so this names the task that was current when the
    // context was opened.
    if (curr && task_name_at(curr, name))
        cmdPrintf("%s is currently running.", name);
}

// Prints the readable summary of one task. The address comes in separately as where, because tcb
// points at what the accessor supplied, which for a snapshot need not be the task's own address.
// The caller must keep its Mem alive during the call and must have synchronised the stacks, as
// stack_used is called from here.
void show_task(const RKO_TCB *tcb, const void *where)
{
    const TCB &u = tcb->tcbuser;
    char name[TCB_NAME_LEN];
    memcpy(name, u.taskname, sizeof name);
    name[TCB_NAME_LEN - 1] = '\0';
    kcmd::Id id(u.tcb_id);
    cmdPrintf("----- Task (%s) -----", name);
    cmdPrintf("  TCB          : 0x%08X [%s]", addr(where), id.s);
    cmdPrintf("  Cmd Options  : 0x%08X", u.cmd_options);
    if (u.cmd_line[0]) {
        char line[TCB_CMDLINE_LEN];
        memcpy(line, u.cmd_line, sizeof line);
        line[TCB_CMDLINE_LEN - 1] = '\0';
        cmdPrintf("  Cmd Line     : %s", line);
    } else {
        cmdPrintf("  Cmd Line     : NO COMMAND LINE");
    }
    // Uses the same ordering test as stack_used, so inverted bounds show a size of 0 instead of a
    // wrapped number.
    UINT32 size = u.tcbstacktop > u.tcbstackbase ? (UINT32)(u.tcbstacktop - u.tcbstackbase) : 0;
    cmdPrintf("  Code Base    : 0x%08X", addr((const void *)u.tcb_codebase));
    cmdPrintf("  Stack Base   : 0x%08X", addr(u.tcbstackbase));
    cmdPrintf("  Stack Size   : 0x%08X", size);
    cmdPrintf("  Stack Used   : 0x%08X", stack_used(tcb));
    cmdPrintf("  Priority     : %u", tcb->tcbpriority);
    cmdPrintf("  Prio Boost   : %u ", tcb->prioboost);
    Name state(tcb->tcbstate, tcb_statemap);
    cmdPrintf("  Curr State   : %s", state.s);
    cmdPrintf("  Svc Q Msgs   : COUNT:%5u | PEAK:%5u | TOTAL:%10u", tcb->tcbmsgs.lcount,
              tcb->tcbmsgs.lpeak, tcb->tcbmsgs.ltotal);
    cmdPrintf("  Wait Count   : %5u ", tcb->numWait);
    cmdPrintf("  Process ID   : %u (0x%02X) | REGCHECKID:0x%08X", tcb->pid, tcb->pid,
              tcb->regCheckId);
    cmdPrintf("  PRIORITY     : COUNT  PEAK   TOTAL");
    // Each index is both a prioque slot and a key in sqe_prioritymap, so slot 3 is printed as
    // STANDARD.
    for (UINT32 p = 0; p < 8; p++) {
        Name pn(p, sqe_prioritymap);
        const GPLQ &q = tcb->tcbprio.prioque[p];
        cmdPrintf("  %s     : %6u %6u %10u", pn.s, q.lcount, q.lpeak, q.ltotal);
    }
    show_tcblib(tcb->tcblib);
}

// Finds a task by name with the same bounded walk as task_tasks, and hands the first match to
// show_task. Duplicate names further down the list are therefore not shown.
void task_task(void *cmd)
{
    CMD_TOKEN *want = kcmd::param(cmd, 1);
    cpu_stack_sync();
    Mem<RKOTASK> t(task_ctx_addr());
    if (!t) {
        cmdPrintf("%s", kNoCtx);
        return;
    }
    RKO_TCB *next = static_cast<RKO_TCB *>(t->tcb_queue.head);
    t.release();
    if (!next) {
        cmdPrintf("No tasks currently defined.");
        return;
    }
    for (UINT32 n = 0; next && n < RKO_MAX_TASKS; n++) {
        Mem<RKO_TCB> tcb(next);
        if (!tcb)
            break;
        // The comparison is case-sensitive and covers the terminator, so a prefix does not match:
        // idl against idle differs at the fourth character. The limit keeps it inside the name
        // field when that field has no terminator.
        if (want && strncmp(tcb->tcbuser.taskname, want->name, TCB_NAME_LEN) == 0) {
            show_task(tcb.get(), next);
            return;
        }
        next = tcb->tcbflink;
    }
    cmdPrintf("Task (%s) does not exist.", want ? want->name : "");
}

// Shows one row per priority ring with its head and tail addresses. The rings are part of the
// context itself, so t stays open for the whole loop instead of being released early.
void task_rings(void *)
{
    Mem<RKOTASK> t(task_ctx_addr());
    if (!t) {
        cmdPrintf("%s", kNoCtx);
        return;
    }
    static const char heading[] = "Ring ID   Priority   Mask         Head         Tail";
    cmdPrintf("%s", heading);
    kcmd::rule(heading);
    for (UINT32 i = 0; i < RKO_NUM_PRIO; i++) {
        const PRIO_RING &r = t->ready_ring[i];
        kcmd::Id id(r.prio_id);
        cmdPrintf("%s      %8u   0x%08X   0x%08X   0x%08X", id.s, r.priority, r.priomask,
                  addr(r.head), addr(r.tail));
    }
}

// Formats the memory at a given address as an RKO_TCB, whether or not it is on the task list. It
// shows raw pointers and links that show_task leaves out, and does not measure the stack, so no
// synchronisation is needed.
void task_tcb(void *cmd)
{
    CMD_TOKEN *a = kcmd::param(cmd, 1);
    // Checked before a->value is used, so a missing or non-numeric argument ends here with a hint.
    if (!kcmd::is_number(a)) {
        cmdPrintf("Expecting address of TCB.");
        return;
    }
    void *where = kcmd::ptr(a->value);
    Mem<RKO_TCB> tcb(where);
    if (!tcb) {
        cmdPrintf("Unable to load memory from address 0x%08X", a->value);
        return;
    }
    // u refers into the memory held by tcb, so tcb has to outlive every use of it.
    const TCB &u = tcb->tcbuser;
    kcmd::Id id(u.tcb_id), rid(tcb->tcbrtosid);
    char name[TCB_NAME_LEN];
    memcpy(name, u.taskname, sizeof name);
    name[TCB_NAME_LEN - 1] = '\0';
    cmdPrintf("----- Task Control Block: 0x%08X [%s] -----", a->value, id.s);
    cmdPrintf("  tcb_id       : 0x%08X [%s]", u.tcb_id, id.s);
    cmdPrintf("  taskname     : %s", name);
    cmdPrintf("  cmd_options  : 0x%08X", u.cmd_options);
    cmdPrintf("  usermsg_func : 0x%08X", addr((const void *)u.usermsg_func));
    cmdPrintf("  tcb_cpubkt   : 0x%08X", u.tcb_cpubkt);
    cmdPrintf("  tcb_codebase : 0x%08X", addr((const void *)u.tcb_codebase));
    cmdPrintf("  tcbstackbase : 0x%08X", addr(u.tcbstackbase));
    cmdPrintf("  tcbstacktop  : 0x%08X", addr(u.tcbstacktop));
    cmdPrintf("  tcbstackdepth: 0x%08X", addr(u.tcbstackdepth));
    cmdPrintf("  tskSymList   : 0x%08X", addr(u.tskSymList));
    cmdPrintf("  tsk_codestart: 0x%08X", addr(u.tsk_codestart));
    cmdPrintf("  tsk_codeend  : 0x%08X", addr(u.tsk_codeend));
    if (u.cmd_line[0]) {
        char line[TCB_CMDLINE_LEN];
        memcpy(line, u.cmd_line, sizeof line);
        line[TCB_CMDLINE_LEN - 1] = '\0';
        cmdPrintf("  cmd_line     : %s", line);
    } else {
        cmdPrintf("  NO COMMAND LINE");
    }
    cmdPrintf("  tsk_ctx      : 0x%08X", addr(u.task_ctx));
    cmdPrintf("  tcbrtosid    : 0x%08X [%s]", tcb->tcbrtosid, rid.s);
    cmdPrintf("  tcbflink     : 0x%08X", addr(tcb->tcbflink));
    cmdPrintf("  tcbblink     : 0x%08X", addr(tcb->tcbblink));
    cmdPrintf("  tcbpriority  : %u", tcb->tcbpriority);
    cmdPrintf("  prioboost    : %u", tcb->prioboost);
    cmdPrintf("  tcbrring     : 0x%08X", addr(tcb->tcbrring));
    cmdPrintf("  tcbrflink    : 0x%08X", addr(tcb->tcbrflink));
    Name state(tcb->tcbstate, tcb_statemap);
    cmdPrintf("  tcbstate     : %s", state.s);
    cmdPrintf("  tcbmsgs      : COUNT:%5u | PEAK:%5u | TOTAL:%10u", tcb->tcbmsgs.lcount,
              tcb->tcbmsgs.lpeak, tcb->tcbmsgs.ltotal);
    cmdPrintf("  tcbflags     : 0x%08X", tcb->tcbflags);
    cmdPrintf("  tcbmsgmask   : 0x%08X", tcb->tcbprio.tcbmsgmask);
    cmdPrintf("  PRIOQUE      : HEAD       TAIL       COUNT  PEAK   TOTAL");
    // The same eight slots as in show_task, here with head and tail addresses so that an element
    // can be passed on to the sqe command.
    for (UINT32 p = 0; p < 8; p++) {
        Name pn(p, sqe_prioritymap);
        const GPLQ &q = tcb->tcbprio.prioque[p];
        cmdPrintf("  %s     : 0x%08X 0x%08X %6u %6u %10u", pn.s, addr(q.head), addr(q.tail),
                  q.lcount, q.lpeak, q.ltotal);
    }
    show_tcblib(tcb->tcblib);
}

/* "label: name [0x...]" for a task pointer of an element, or the bare address. */
void show_task_ref(const char *label, const TCB *tcb)
{
    char name[TCB_NAME_LEN];
    if (tcb && task_name_at(tcb, name))
        cmdPrintf("%s: %s [0x%08X]", label, name, addr(tcb));
    else
        cmdPrintf("%s: [0x%08X]", label, addr(tcb));
}

// Formats the memory at a given address as a queue element. The common fields come first; sqetype
// then decides which part of sqelem is read.
void task_sqe(void *cmd)
{
    CMD_TOKEN *a = kcmd::param(cmd, 1);
    if (!kcmd::is_number(a)) {
        cmdPrintf("Expecting address of SQE.");
        return;
    }
    Mem<TASK_SQE> sqe(kcmd::ptr(a->value));
    if (!sqe) {
        cmdPrintf("Unable to load memory from address 0x%08X", a->value);
        return;
    }
    kcmd::Id id(sqe->sqe_id);
    cmdPrintf("----- Service Queue Element: 0x%08X [%s] -----", a->value, id.s);
    cmdPrintf("sqelinks   : FLINK:0x%08X BLINK:0x%08X", addr(sqe->sqelinks.flink),
              addr(sqe->sqelinks.blink));
    cmdPrintf("priolinks  : FLINK:0x%08X BLINK:0x%08X", addr(sqe->priolinks.flink),
              addr(sqe->priolinks.blink));
    Name st(sqe->sqestate, sqe_statemap);
    cmdPrintf("sqestate   : %s", st.s);
    Name fl(sqe->sqeflags, sqe_flagsmap);
    cmdPrintf("sqeflags   : %s", fl.s);
    show_task_ref("sqedest    ", sqe->sqedest);
    Name pr(sqe->priority, sqe_prioritymap);
    cmdPrintf("priority   : %s", pr.s);
    // Only the member that matches sqetype is read, so message fields are not interpreted for an
    // event or the reverse. Any other type prints its raw value and leaves sqelem alone.
    if (sqe->sqetype == SQE_TYPE_MSG) {
        cmdPrintf("sqetype    : MESSAGE");
        Name sv(sqe->sqelem.msg.service, sqe_servicemap);
        cmdPrintf("service    : %s", sv.s);
        show_task_ref("source_task", sqe->sqelem.msg.source_task);
        cmdPrintf("payload    : 0x%08X", addr(sqe->sqelem.msg.payload));
    } else if (sqe->sqetype == SQE_TYPE_EVENT) {
        cmdPrintf("sqetype    : EVENT");
        cmdPrintf("-- EVENT --");
        cmdPrintf("event_func : 0x%08X", addr((const void *)sqe->sqelem.event.event_func));
        cmdPrintf("userkey    : 0x%08X", addr(sqe->sqelem.event.userkey));
        show_task_ref("owner      ", sqe->sqelem.event.owner);
    } else {
        cmdPrintf("sqetype    : UNKNOWN [0x%08X]", sqe->sqetype);
    }
}

const CMD_DETAILS task_help_tasks = {{
    "Name       - name of task",
    "Prio       - priority of the task (0 = best; 31 = worst)",
    "State      - current state of the task",
    "Msgs       - number of messages currently queued to task",
    "Peak       - peak number of messages ever queued to task",
    "Total      - total number of messages ever written to task",
    "TCB Addr   - address of Task Control Block",
    "Stk Depth  - maximum amount of stack space used by task",
    "Cmd Opts   - command-line options provided to task",
    nullptr,
}};
const CMD_DETAILS task_help_rings = {{
    "Ring ID    - ASCII identifier of start of ring area",
    "Priority   - priority of tasks in given ring",
    "Mask       - mask with bet set representing given ring",
    "Head       - head task on the ring (next task to execute)",
    "Tail       - last task on the ring",
    nullptr,
}};

// The KW_SET row names the set and the KW_END row closes it, so new commands go between them. The
// rows with 1 in the fourth column are those whose handlers read parameter 1: task, tcb and sqe.
// The array has static storage and so remains valid after task_cmds returns.
CMD_KEYWORD task_cmd_set[] = {
    {"task", nullptr, KW_SET, 0, 0, nullptr, "Task Control Commands", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, task_info, "Show top-level task control information.",
     nullptr},
    {"tasks", nullptr, KW_CON, 0, 0, task_tasks, "Show list of currently defined tasks.",
     &task_help_tasks},
    {"task", "<task name>", KW_CON, 1, 0, task_task,
     "Show detailed information about the named task.", nullptr},
    {"rings", nullptr, KW_CMD, 0, 0, task_rings,
     "List tasks (head and tail) on each task priority ring.", &task_help_rings},
    {"tcb", "<TCB address>", KW_CMD, 1, 0, task_tcb,
     "Display a memory area as a task control block (TCB).", nullptr},
    {"sqe", "<SQE address>", KW_CMD, 1, 0, task_sqe,
     "Display a memory area as a task service queue element (SQE).", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// The one function here visible outside the file, since all the rest sits in an unnamed namespace.
// It returns 0 whether or not the set was added, so the result does not tell the caller which
// happened. The console registry must exist before the call for the commands to appear.
extern "C" UINT32 task_cmds(void)
{
    // Nothing to join without the console's registry (a kernel started without the console).
    if (cmd_registry() == nullptr)
        return 0;
    cmdAddSet(task_cmd_set);
    return 0;
}
