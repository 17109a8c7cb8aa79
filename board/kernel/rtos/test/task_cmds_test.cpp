// The "task" set against a booted board, and its commands against a snapshot.
#include <stdlib.h>

#include "kcmdtest.h"
#include "rko/cmd.h"
#include "rko/svcq.h"
#include "rko/task.h"

// Runs the console commands of the "task" set and compares their text, line by line, with what the
// live control blocks hold. The fixture registers the set and spawns the tasks to be shown; a test
// then passes a command line to cmd() and gets the printed lines back. Addresses, states and stack
// depths are read from the board at run time, while headings, names and empty queues are fixed
// text. The last tests run the same commands on a snapshot, where changes made to the live board
// must stay hidden and every copy taken must be returned.
extern "C" UINT32 task_cmds(void);

namespace {

using kcmdtest::baddr;
using kcmdtest::fmt;
using kcmdtest::Lines;

// Only serves its queue, so its stack use stays small. Its address is what the "Code Base" and
// "tcb_codebase" rows must show.
void worker(void) { kfx::serve(); }

/* A task that goes 16 KB deep once, then serves its queue. */
__attribute__((noinline)) void touch_deep()
{
    // volatile keeps the compiler from dropping writes that nothing reads. One byte in every 64 is
    // set to 1, 256 writes in all, which breaks the 0xFF fill along the whole 16 KB.
    volatile UINT8 buf[16 * 1024];
    for (UINT32 i = 0; i < sizeof buf; i += 64)
        buf[i] = 1;
}
// touch_deep() must stay a real call: its frame is gone again before serve() starts, so the depth
// shown later is a high mark and not the stack in use at that moment.
void deep(void)
{
    // Done before serve(), so the deep stretch has been used by the time the task waits for work.
    touch_deep();
    kfx::serve();
}

/* The "Stk Depth" column of a task's row of `tasks`. */
UINT32 stack_depth_of(const Lines &rows, const std::string &name)
{
    // The space added to the name stops a longer name with the same beginning from matching. The
    // depth is the ten characters from column 58, as in 0x00000120; strtoul in base 16 accepts the
    // 0x prefix.
    for (const std::string &r : rows)
        if (r.compare(0, name.size() + 1, name + " ") == 0 && r.size() > 66)
            return (UINT32)strtoul(r.substr(58, 10).c_str(), nullptr, 16);
    // A missing row marks the test as failed but does not stop it, so the caller goes on with a
    // depth of 0.
    ADD_FAILURE() << "no row of " << name;
    return 0;
}

// Fixture with one extra task whose priority, options and command line are known, so that its rows
// can be written out in full. The tests rely on these values: priority 12, options 0x42 and "-v
// fast".
class TaskSet : public kcmdtest::ConsoleTest {
protected:
    void sets() override { task_cmds(); }
    void board() override { kfx::spawn("worker", worker, 12, 0, "-v fast", 0x42); }
};

// One command line and the complete output it must give; a missing or an extra line fails the case
// too.
struct Case {
    std::string line;
    Lines want;
};

/* `a` followed by `b`. */
Lines operator+(Lines a, const Lines &b)
{
    // `a` came in by value, so this extends a private copy and the caller's list is unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The expected rows are built before the table is run, so the worker must stay as it was read
// here: same state, empty queues, same ring links. It has no messages to serve, so the counts are
// written as fixed zeros.
TEST_F(TaskSet, Commands)
{
    RKO_TCB *spin = kfx::task("$spin");
    RKO_TCB *w = kfx::task("worker");
    // These stop the test at once, since both pointers are used below to build the expected text.
    ASSERT_NE(spin, nullptr);
    ASSERT_NE(w, nullptr);
    const TCB &u = w->tcbuser;
    const std::string wa = fmt("0x%08X", baddr(w));
    // Read once and expected in both the `task` and the `tcb` display, whatever state the worker
    // waits in.
    const std::string state = task_state_name(w->tcbstate);
    // Only the first of the memory lists has values taken from the board; the SNOOP, I2O and
    // FILLER rows are expected to be all zero.
    const TCB_LIB_MEM &gen = w->tcblib.rgd[0];
    // Taken from the list command, so the "Stack Used" row of `task` is checked against another
    // command and not against itself.
    const UINT32 used = stack_depth_of(cmd("tasks"), "worker");
    // The memory block, shown by both `task` and `tcb`.
    const Lines tcblib = {
        "  RGDs alloced : HEAD       TAIL       COUNT  PEAK   TOTAL",
        fmt("  GENERAL      : 0x%08X 0x%08X %6u %6u %10u", baddr(gen.alloc_list.head),
            baddr(gen.alloc_list.tail), gen.alloc_list.lcount, gen.alloc_list.lpeak,
            gen.alloc_list.ltotal),
        fmt("  GENERAL bytes: %u [0x%08X]", gen.alloc_bytes, gen.alloc_bytes),
        "  SNOOP        : 0x00000000 0x00000000      0      0          0",
        "  SNOOP   bytes: 0 [0x00000000]",
        "  I2O          : 0x00000000 0x00000000      0      0          0",
        "  I2O     bytes: 0 [0x00000000]",
        "  FILLER       : 0x00000000 0x00000000      0      0          0",
        "  FILLER  bytes: 0 [0x00000000]",
        "  POOLs allocd : HEAD       TAIL       COUNT  PEAK   TOTAL",
        "                 0x00000000 0x00000000      0      0          0"};
    // The first cases are refusals: no argument, one that is not an address, and addresses that
    // cannot be read. "WORKER" and "work" show that a name must match in case and in full length.
    // The help texts follow, then the two full displays, which both end with the shared memory
    // block. Padding counts as well, such as the blank after "Prio Boost   : 12 ".
    const Case cases[] = {
        {"[task] tcb", {"ERROR: Expecting: tcb <TCB address>"}},
        {"[task] tcb x", {"Expecting address of TCB."}},
        {"[task] sqe task", {"Expecting address of SQE."}},
        {"[task] tcb 5", {"Unable to load memory from address 0x00000005"}},
        {"[task] sqe 0x7FFFFFF0", {"Unable to load memory from address 0x7FFFFFF0"}},
        {"task", {"ERROR: Expecting: task <task name>"}},
        {"task WORKER", {"Task (WORKER) does not exist."}},
        {"task work", {"Task (work) does not exist."}},
        {"task worker",
         Lines{"----- Task (worker) -----", "  TCB          : " + wa + " [=tcb]",
               "  Cmd Options  : 0x00000042", "  Cmd Line     : -v fast",
               fmt("  Code Base    : 0x%08X", baddr((void *)worker)),
               fmt("  Stack Base   : 0x%08X", baddr(u.tcbstackbase)),
               fmt("  Stack Size   : 0x%08X", (UINT32)(u.tcbstacktop - u.tcbstackbase)),
               fmt("  Stack Used   : 0x%08X", used), "  Priority     : 12", "  Prio Boost   : 12 ",
               "  Curr State   : " + state,
               "  Svc Q Msgs   : COUNT:    0 | PEAK:    0 | TOTAL:         0",
               "  Wait Count   :     0 ",
               fmt("  Process ID   : %u (0x%02X) | REGCHECKID:0x%08X", w->pid, w->pid,
                   w->regCheckId),
               "  PRIORITY     : COUNT  PEAK   TOTAL",
               "  MIN          :      0      0          0",
               "  BKGROUND     :      0      0          0",
               "  LOW          :      0      0          0",
               "  STANDARD     :      0      0          0",
               "  RAISED       :      0      0          0",
               "  HIGH         :      0      0          0",
               "  URGENT       :      0      0          0",
               "  MAX          :      0      0          0"} +
             tcblib},
        // The set's rows and help lines.
        {"[task] ?",
         {"[task] (Task Control Commands)", "",
          "        info - Show top-level task control information.",
          "       tasks - Show list of currently defined tasks.",
          "        task - Show detailed information about the named task.",
          "       rings - List tasks (head and tail) on each task priority ring.",
          "         tcb - Display a memory area as a task control block (TCB).",
          "         sqe - Display a memory area as a task service queue element (SQE)."}},
        {"tasks ?",
         {"Show list of currently defined tasks.", "", "Name       - name of task",
          "Prio       - priority of the task (0 = best; 31 = worst)",
          "State      - current state of the task",
          "Msgs       - number of messages currently queued to task",
          "Peak       - peak number of messages ever queued to task",
          "Total      - total number of messages ever written to task",
          "TCB Addr   - address of Task Control Block",
          "Stk Depth  - maximum amount of stack space used by task",
          "Cmd Opts   - command-line options provided to task"}},
        {"[task] rings ?",
         {"List tasks (head and tail) on each task priority ring.", "",
          "Ring ID    - ASCII identifier of start of ring area",
          "Priority   - priority of tasks in given ring",
          "Mask       - mask with bet set representing given ring",
          "Head       - head task on the ring (next task to execute)",
          "Tail       - last task on the ring"}},
        {"[task] tcb ?",
         {"Display a memory area as a task control block (TCB).", "",
          "SYNTAX: tcb <TCB address>"}},
        // The queue rows line up under the "PRIOQUE" heading.
        {"[task] tcb " + wa,
         Lines{"----- Task Control Block: " + wa + " [=tcb] -----",
               "  tcb_id       : 0x3D746362 [=tcb]", "  taskname     : worker",
               "  cmd_options  : 0x00000042",
               fmt("  usermsg_func : 0x%08X", baddr((void *)u.usermsg_func)),
               "  tcb_cpubkt   : 0x00000000",
               fmt("  tcb_codebase : 0x%08X", baddr((void *)worker)),
               fmt("  tcbstackbase : 0x%08X", baddr(u.tcbstackbase)),
               fmt("  tcbstacktop  : 0x%08X", baddr(u.tcbstacktop)),
               fmt("  tcbstackdepth: 0x%08X", baddr(u.tcbstackdepth)),
               "  tskSymList   : 0x00000000", "  tsk_codestart: 0x00000000",
               "  tsk_codeend  : 0x00000000", "  cmd_line     : -v fast",
               "  tsk_ctx      : 0x00000000", "  tcbrtosid    : 0x2A746362 [*tcb]",
               fmt("  tcbflink     : 0x%08X", baddr(w->tcbflink)),
               fmt("  tcbblink     : 0x%08X", baddr(w->tcbblink)), "  tcbpriority  : 12",
               "  prioboost    : 12", fmt("  tcbrring     : 0x%08X", baddr(w->tcbrring)),
               fmt("  tcbrflink    : 0x%08X", baddr(w->tcbrflink)),
               "  tcbstate     : " + state,
               "  tcbmsgs      : COUNT:    0 | PEAK:    0 | TOTAL:         0",
               fmt("  tcbflags     : 0x%08X", w->tcbflags), "  tcbmsgmask   : 0x00000000",
               "  PRIOQUE      : HEAD       TAIL       COUNT  PEAK   TOTAL",
               "  MIN          : 0x00000000 0x00000000      0      0          0",
               "  BKGROUND     : 0x00000000 0x00000000      0      0          0",
               "  LOW          : 0x00000000 0x00000000      0      0          0",
               "  STANDARD     : 0x00000000 0x00000000      0      0          0",
               "  RAISED       : 0x00000000 0x00000000      0      0          0",
               "  HIGH         : 0x00000000 0x00000000      0      0          0",
               "  URGENT       : 0x00000000 0x00000000      0      0          0",
               "  MAX          : 0x00000000 0x00000000      0      0          0"} +
             tcblib},
    };
    // EXPECT lets the remaining cases run after a failure, and the command line in the message
    // tells which one failed.
    for (const Case &c : cases)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;
}

// Checks the layout of the three list commands at fixed line positions, so a row added to or taken
// from the output moves every index used here.
TEST_F(TaskSet, TaskListAndRings)
{
    Lines out = cmd("tasks");
    // Two heading lines, five tasks and the closing line make 8. The size is asserted first
    // because the indexes below would otherwise read past the end.
    ASSERT_EQ(out.size(), 8u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[0], "Name     Prio State   Msgs   Peak   Total      TCB Addr   Stk Depth  Wait Count");
    EXPECT_EQ(out[1], "====     ==== =====   ====   ====   =====      === ====   === =====  ==== =====");
    UINT32 spin = stack_depth_of(out, "$spin");
    EXPECT_EQ(out[2], fmt("$spin      31 BLOCKED      0      0          0 0x%08X 0x%08X          0",
                          baddr(kfx::task("$spin")), spin));
    RKO_TCB *w = kfx::task("worker");
    UINT32 work = stack_depth_of(out, "worker");
    // The worker is the last of the five task rows. The state is padded to seven characters, which
    // keeps the later columns, and so column 58 in stack_depth_of(), in place.
    EXPECT_EQ(out[6], fmt("worker     12 %-7s      0      0          0 0x%08X 0x%08X          0",
                          task_state_name(w->tcbstate), baddr(w), work));
    EXPECT_EQ(out[7], "$console is currently running.");

    out = cmd("[task] rings");
    // Two heading lines and one row for each of the 32 priorities, so priority n is at index n +
    // 2: PR00 at 2 and PR31 at 33.
    ASSERT_EQ(out.size(), 34u);
    EXPECT_EQ(out[0], "Ring ID   Priority   Mask         Head         Tail");
    EXPECT_EQ(out[2], "PR00             0   0x00000001   0x00000000   0x00000000");
    // The mask is 1 shifted left by the priority, so 31 gives 0x80000000. $spin is alone on this
    // ring and is therefore both its head and its tail.
    EXPECT_EQ(out[33], fmt("PR31            31   0x80000000   0x%08X   0x%08X",
                           baddr(kfx::task("$spin")), baddr(kfx::task("$spin"))));

    out = cmd("[task] info");
    ASSERT_GE(out.size(), 15u);
    EXPECT_EQ(out[0], fmt("----- Task Control: 0x%08X [!tsk] -----", baddr(rkoctx.rkotask)));
    EXPECT_EQ(out[1], "    Current Task: $console");
    // The three counters are all 5, the same five tasks that `tasks` listed above.
    EXPECT_EQ(out[10], fmt("             0x%08X 0x%08X         5         5         5",
                           baddr(rkoctx.rkotask->tcb_queue.head),
                           baddr(rkoctx.rkotask->tcb_queue.tail)));
    // 256 slots less the 5 tasks in use leaves 251.
    EXPECT_EQ(out[11], "  (251 free TCBs)");
}

// Tasks run on stacks of the platform: the depth shown is what the task really used, measured
// by the 0xFF fill of its stack once the live board's stacks are brought up to date.
class TaskStacks : public TaskSet {
protected:
    void board() override
    {
        // Keeps the worker on the board, as the shallow task that the deep one is compared with.
        TaskSet::board();
        // The 32 KB stack leaves room for the 16 KB buffer and the frames around it.
        kfx::spawn("deep", deep, 13, 0x8000);
    }
};

// The exact depth depends on the compiler's frames, so the test sets bounds: at least the 16 KB
// buffer, but less than the whole 0x8000 stack.
TEST_F(TaskStacks, DepthIsWhatTheTaskUsed)
{
    Lines out = cmd("tasks");
    UINT32 deepest = stack_depth_of(out, "deep");
    UINT32 work = stack_depth_of(out, "worker");
    EXPECT_GE(deepest, 16u * 1024);
    EXPECT_LT(deepest, 0x8000u);
    EXPECT_GT(work, 0u);
    // The worker runs the same serve loop without the deep call, so a depth equal to the other
    // task's would mean that the figure is not measured per task.
    EXPECT_LT(work, deepest);
    EXPECT_GT(stack_depth_of(out, "$console"), 0u);
    // the task's own display agrees, and a depth once reached stays
    RKO_TCB *d = kfx::task("deep");
    EXPECT_EQ(cmd("task deep")[7], fmt("  Stack Used   : 0x%08X", deepest));
    EXPECT_EQ(stack_depth_of(cmd("tasks"), "deep"), deepest);
    // The first byte below the deepest one used: for a depth of 0x4100 this is
    // tcbstacktop[-0x4101]. The cast matters, because negating the unsigned value would give a
    // huge positive index.
    EXPECT_EQ(d->tcbuser.tcbstacktop[-(int)deepest - 1], 0xFF); // the fill below stays
}

// Uses the console's own completion event, an element that surely exists while a command runs, to
// check the `sqe` display.
TEST_F(TaskSet, ServiceQueueElementAndTcb)
{
    TASK_SQE *ev = cmd_console()->cmd_io.cmd_event;
    ASSERT_NE(ev, nullptr);
    cmd("[task] rings");  // the console's completion event has been queued once since
    // The destination must be known before the display is compared, since the "sqedest" row names
    // the console.
    ASSERT_NE(ev->sqedest, nullptr);
    UINT32 con = baddr(kfx::task("$console"));
    // The element is in use by the very console that prints it, so its links and state are read
    // from the element and not written as constants. A state of 2 prints as AVAIL, anything else
    // is expected as QUEUED.
    EXPECT_EQ(cmd(fmt("[task] sqe 0x%08X", baddr(ev))),
              (Lines{fmt("----- Service Queue Element: 0x%08X [!sqe] -----", baddr(ev)),
                     fmt("sqelinks   : FLINK:0x%08X BLINK:0x%08X", baddr(ev->sqelinks.flink),
                         baddr(ev->sqelinks.blink)),
                     fmt("priolinks  : FLINK:0x%08X BLINK:0x%08X", baddr(ev->priolinks.flink),
                         baddr(ev->priolinks.blink)),
                     fmt("sqestate   : %s", ev->sqestate == 2 ? "AVAIL" : "QUEUED"),
                     "sqeflags   : NO_DALO",
                     fmt("sqedest    : $console [0x%08X]", con),
                     "priority   : LOW     ", "sqetype    : EVENT", "-- EVENT --",
                     fmt("event_func : 0x%08X", baddr((void *)cmd_done_event)),
                     fmt("userkey    : 0x%08X", baddr(cmd_console())),
                     fmt("owner      : $console [0x%08X]", con)}));
    RKO_TCB *spin = kfx::task("$spin");
    Lines out = cmd(fmt("[task] tcb 0x%08X", baddr(spin)));
    // The deepest index used below is 13; asking for 30 lines also catches a display that breaks
    // off early.
    ASSERT_GE(out.size(), 30u);
    EXPECT_EQ(out[0], fmt("----- Task Control Block: 0x%08X [=tcb] -----", baddr(spin)));
    EXPECT_EQ(out[1], "  tcb_id       : 0x3D746362 [=tcb]");
    EXPECT_EQ(out[2], "  taskname     : $spin");
    EXPECT_EQ(out[13], "  NO COMMAND LINE");
}

// The read-only commands give the same output from a snapshot, and every copy goes back.
TEST_F(TaskSet, SnapshotReadsTheSame)
{
    RKO_TCB *spin = kfx::task("$spin");
    // The unknown name is there for the refusal path, which must also return whatever it copied
    // while searching.
    const std::string lines[] = {"[task] rings", "task $spin", "task worker",
                                 fmt("[task] tcb 0x%08X", baddr(spin)), "task nosuch"};
    for (const std::string &l : lines) {
        Lines live = cmd(l);
        // Snapshot reading is on for one command only. It must be off again before the next round,
        // or that round's "live" output would come from a snapshot too.
        snapshot(true);
        Lines snap = cmd(l);
        snapshot(false);
        EXPECT_EQ(snap, live) << l;
    }
    // Checked once after the loop, so a copy kept by any of the five commands shows up here.
    expect_all_returned();
}

// A snapshot keeps the board as it was: changes made to the live board afterwards do not show,
// so every read of the set went through the accessors.
TEST_F(TaskSet, SnapshotShowsTheSavedBoard)
{
    RKO_TCB *w = kfx::task("worker");
    const std::string line = fmt("[task] tcb 0x%08X", baddr(w));
    // Must be read before the fields are changed, as it is the text the snapshot has to reproduce.
    Lines before = cmd(line);
    // Taken before the two writes below; a later one would already hold 0x99 and 13.
    snapshot(true, true);
    // Written straight into the live control block. The worker is not moved to another ring to
    // match priority 13, so the old values have to be put back before the test ends.
    w->tcbuser.cmd_options = 0x99;
    w->tcbpriority = 13;
    EXPECT_EQ(cmd(line), before);
    EXPECT_EQ(cmd("task worker")[2], "  Cmd Options  : 0x00000042");
    snapshot(false);
    // Shows that the write did reach the live board. Without this, the equal output above could
    // simply mean that nothing had changed.
    EXPECT_EQ(cmd("task worker")[2], "  Cmd Options  : 0x00000099");
    // Puts back the values from before the writes, so the block agrees with the ring the worker is
    // on again.
    w->tcbuser.cmd_options = 0x42;
    w->tcbpriority = 12;
    expect_all_returned();
}

}  // namespace
