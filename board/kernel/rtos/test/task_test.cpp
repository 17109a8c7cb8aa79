// Tasks and the scheduler on the simulated board: creation, priority order, hold/stop/start,
// coupled tasks and the busy wait.
#include <gtest/gtest.h>

#include <algorithm>

#include <string.h>

#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/clock.h"
#include "rko/cpu.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/task.h"

namespace {

// Runs small tasks on the simulated board and checks the order in which they ran. A test spawns
// its tasks, lets kfx::run() work until the board has nothing left to do, and then looks at the
// trace, the task states, the scheduler's rings and the kernel log. Tasks report by adding strings
// to this shared trace, which the fixture empties before each test. Task bodies are lambdas
// without captures, so values they share with the test are kept in static variables. A lower
// priority number is more urgent, and many expected traces rest on that.
std::vector<std::string> g_trace;

void note(const std::string &s)
{
    g_trace.push_back(s);
}

// Traces the name stored in the control block, not the one asked for, so a name that was cut shows
// up cut.
void note_self()
{
    note(rko_task_getcurr()->taskname);
}

// Handler for user messages. The payload is only a pointer to text, so senders pass string
// literals, which are still there when the message is delivered later.
void user_note(TCB *, void *payload)
{
    note(static_cast<const char *>(payload));
}

class TaskTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        // The trace is global and outlives a test, so entries of the previous test would otherwise
        // stand before this one's.
        g_trace.clear();
        kfx::KernelTest::SetUp();
    }
};

// A raw create request, so that the status is seen as the kernel wrote it.
UINT32 create_status(const char *name, UINT32 prio, UINT32 stack, TCB **out = nullptr,
                     const char *cmd_line = nullptr)
{
    TASK_CREATE_PKT p;
    // Clears the packet as well, so the name is terminated and the fields not set below are zero.
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_CREATE);
    // at most TCB_NAME_MAX characters, as the wrapper copies; the packet was cleared
    memcpy(p.taskname, name, std::min(strlen(name), (size_t)TCB_NAME_MAX));
    // The new task only serves its queue, so it stays on the board after its first run and can be
    // inspected.
    p.start_func = [] { kfx::serve(); };
    p.priority = prio;
    p.stacksize = stack;
    p.cmd_line = cmd_line;
    // The kernel writes its answer into the same packet: the status in the header and, on success,
    // the new control block. It is called from a running task, as the tests do.
    rko_trap(&p);
    if (out)
        *out = p.tcb;
    return p.hdr.ccode;
}

// "urgent" registers its handler and waits before "first" gets its turn. The message makes it run
// in the middle of "first", which must then resume ahead of "second" and "third": being displaced
// does not send a task to the back of its ring.
TEST_F(TaskTest, EqualPriorityRunsInReadyOrderAndADisplacedTaskKeepsItsPlace)
{
    kfx::spawn_fn("urgent", 5, [] { rko_reguser_msg(user_note); });
    kfx::spawn_fn("first", 10, [] {
        note("first");
        // Priority 5 beats 10, so the handler's note is in the trace before this call returns.
        rko_send_msg(TCB_OF(kfx::task("urgent")), SQE_PRIO_STANDARD, SVCQ_USER,
                     (void *)"urgent");
        note("first again");
    });
    kfx::spawn_fn("second", 10, note_self);
    kfx::spawn_fn("third", 10, note_self);
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"first", "urgent", "first again", "second",
                                                 "third"}));
}

// Creating a task is itself a scheduling point. "child" at 3 runs inside the create call of the
// parent at 20, while "later" at 25 has to wait until the parent is finished.
TEST_F(TaskTest, MoreUrgentTaskCreatedByATaskRunsAtOnce)
{
    kfx::spawn_fn("parent", 20, [] {
        note("parent");
        rko_task_create("child", note_self, 3, 0, 0, nullptr);
        note("parent after create");
        rko_task_create("later", note_self, 25, 0, 0, nullptr);
        note("parent done");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"parent", "child", "parent after create",
                                                 "parent done", "later"}));
}

TEST_F(TaskTest, The257thTaskIsRefusedAndThePidWrapsOnce)
{
    static UINT32 last_status;
    static int created;
    // At priority 1 the creator is ahead of the tasks it makes at 30, so none of them runs until
    // the loop has ended.
    kfx::spawn_fn("creator", 1, [] {
        char name[12];
        for (int i = 0;; i++) {
            snprintf(name, sizeof name, "t%d", i);
            // Uses the raw request because the status itself is needed to end the loop.
            UINT32 st = create_status(name, 30, 0);
            if (st != 0) {
                last_status = st;
                break;
            }
            created++;
        }
    });
    kfx::run();
    // "$spin", "$kernel" and the creator hold three of the 256 slots.
    EXPECT_EQ(created, 253);
    // t0 to t252 are the 253 that fit, so t253 is the first one refused, and its name is the one
    // in the log.
    EXPECT_EQ(last_status, 0x06000005u);
    EXPECT_EQ(kfx::log_count("unable to create task (t253) [maximum task count exceeded]",
                             "task_create"),
              1)
        << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("unique task process ID has wrapped"), 1);
    EXPECT_EQ(kfx::task("t252")->pid, 0u);  // the 256th creation since boot
    // The low byte of the check value is the process ID, here 0. Three tasks came before t0, so
    // t252 is number 253 + 3 = 256, which wraps to 0.
    EXPECT_EQ(kfx::task("t252")->regCheckId, 0xEEDD1700u);
    EXPECT_EQ(kfx::state_of("t252"), (UINT32)TASK_READY);  // every one ran to its loop
}

// One create request with its expected outcome. A status of 0 means success; for other values the
// last three fields are not looked at.
struct CreateCase {
    const char *what;
    const char *name;
    UINT32 prio;
    UINT32 stack;
    UINT32 status;
    const char *made_name;  // name of the created task
    UINT32 made_prio;
    UINT32 stack_used;      // stack bytes recorded
};

class CreateArgs : public TaskTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateArgs, CreateRequest)
{
    // Static because the creator's lambda captures nothing. They keep their values from one
    // parameter to the next, so they are set again below before each run.
    static CreateCase c;
    static UINT32 status;
    static TCB *made;
    c = GetParam();
    // Neither success nor one of the expected refusals, so a creator that never ran cannot pass as
    // a status of 0.
    status = 0xDEADu;
    made = nullptr;
    static UINT32 avail_before, avail_after;
    kfx::spawn_fn("creator", 1, [] {
        // Both readings are taken inside the creator, right around the request, so memory used for
        // the creator itself does not count.
        avail_before = rkoctx.rkomrg->rgdspec[MEM_TYPE_GENERAL].bytes_avail;
        status = create_status(c.name, c.prio, c.stack, &made);
        avail_after = rkoctx.rkomrg->rgdspec[MEM_TYPE_GENERAL].bytes_avail;
    });
    kfx::run();
    EXPECT_EQ(status, c.status);
    // A refused request must leave nothing behind: no control block and no memory taken from the
    // general region.
    if (c.status != 0) {
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(avail_after, avail_before) << "the stack region is given back";
        return;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->taskname, c.made_name);
    EXPECT_EQ(RKO_TCB_OF(made)->tcbpriority, c.made_prio);
    // The recorded depth starts 32 bytes below the end of the region: 2048 - 32 = 2016, and 4096 -
    // 32 = 4064 for the default size.
    EXPECT_EQ((UINT32)(made->tcbstackdepth - made->tcbstackbase), c.stack_used);
    UINT32 id;
    // The mark is the last word of the region, at offset 2044 for a stack of 2048. A request of 0
    // has to be looked up at the default size of 4096. memcpy reads the word without any demand on
    // alignment.
    memcpy(&id, made->tcbstackbase + (c.stack ? c.stack : 4096) - 4, 4);
    EXPECT_EQ(id, TASK_STACK_ID);
    // The lowest byte still has the fill, so the task has not used its stack down to the end.
    EXPECT_EQ(made->tcbstackbase[0], 0xFF);
    EXPECT_EQ(((uintptr_t)made->tcbstacktop) % 32, 0u);
}

// A raw request with priority 32 is accepted and lowered to 31. 4098 is refused because it leaves
// 2 when divided by 4. "$spin" counts as a duplicate because it is already on the board when the
// creator runs.
INSTANTIATE_TEST_SUITE_P(
    Tasks, CreateArgs,
    ::testing::Values(
        CreateCase{"plain", "worker", 12, 2048, 0, "worker", 12, 2016},
        CreateCase{"stack 0 is 4096", "worker", 12, 0, 0, "worker", 12, 4064},
        CreateCase{"priority above 31 is 31", "worker", 32, 1024, 0, "worker", 31, 992},
        CreateCase{"stack not a multiple of 4", "worker", 12, 4098, 0x06000003u, nullptr, 0, 0},
        CreateCase{"empty name", "", 12, 1024, 0x06000003u, nullptr, 0, 0},
        CreateCase{"duplicate name", "$spin", 12, 1024, 0x06000004u, nullptr, 0, 0}),
    [](const ::testing::TestParamInfo<CreateCase> &i) {
        // Test names may hold only letters, digits and underscores, so "stack 0 is 4096" becomes
        // "stack_0_is_4096". The cast is needed because isalnum() is undefined for negative
        // values.
        std::string s = i.param.what;
        for (char &ch : s)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return s;
    });

// The wrapper cuts a name to eight characters, but a bad priority does not come back as an error:
// it puts the caller on hold, so "never" must not be traced.
TEST_F(TaskTest, TaskSideCreateCutsTheNameAndRefusesPriority33)
{
    kfx::spawn_fn("creator", 5, [] {
        TCB *t = rko_task_create("ninechars", note_self, 10, 0, 0, nullptr);
        note(t ? t->taskname : "NULL");
        rko_task_create("bad", note_self, 33, 0, 0, nullptr);
        note("never");
    });
    kfx::run();
    // The name appears twice: once from the creator, and once from the new task at priority 10,
    // which runs after the creator at 5 has been held.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"ninechar", "ninechar"}));
    EXPECT_EQ(kfx::state_of("creator"), (UINT32)TASK_HOLDING);
    EXPECT_EQ(kfx::log_count("invalid parameters (name=", "rko_task_create"), 1);
    EXPECT_EQ(kfx::log_count("prio=33)"), 1);
}

// Covers both sides of the limit: 300 characters are cut to 255, and exactly 255 are kept whole.
// The line is stored at creation, so the board need not run.
TEST_F(TaskTest, CommandLineKeeps255CharactersAndItsTerminator)
{
    static std::string line(300, 'a');
    static std::string exact(255, 'b');
    kfx::spawn("long", [] { kfx::serve(); }, 10, 0, line.c_str());
    kfx::spawn("exact", [] { kfx::serve(); }, 10, 0, exact.c_str());
    TCB *t = TCB_OF(kfx::task("long"));
    // strnlen stops at the end of the array, so a lost terminator gives a wrong length and not a
    // read past the field.
    EXPECT_EQ(strnlen(t->cmd_line, sizeof t->cmd_line), 255u);
    EXPECT_EQ(t->cmd_line[255], '\0');
    EXPECT_EQ(std::string(TCB_OF(kfx::task("exact"))->cmd_line), exact);
}

// The board is never run here, so the registers are still those prepared at creation.
TEST_F(TaskTest, InitialRegisterFrameAndStackMarks)
{
    TCB *t = kfx::spawn("frame", [] { kfx::serve(); }, 10, 2048);
    RKO_TCB *k = RKO_TCB_OF(t);
    PPC_SAVE_REGS *r = cpu_getregs(t);
    ASSERT_NE(r, nullptr);
    // The saved registers occupy the very end of the register area, so the end of both must be the
    // same address.
    EXPECT_EQ(reinterpret_cast<UINT8 *>(r) + sizeof *r,
              task_full_tcb(k)->tcbregarea + TCB_REGAREA_LEN);
    // The check values hold the register number in their digits and the process ID in the low
    // byte: with ID 5, register 17 holds 0xEEDD1705. A register restored from the wrong slot or
    // task can then be recognised.
    EXPECT_EQ(r->user.gpr[3], 0xEEDD0300u | k->pid);
    EXPECT_EQ(r->user.gpr[17], 0xEEDD1700u | k->pid);
    EXPECT_EQ(r->user.gpr[29], 0xEEDD2900u | k->pid);
    EXPECT_EQ(r->user.gpr[0], 0u);
    // Register 1 is the stack pointer on PowerPC, so the task starts at the top of its stack.
    EXPECT_EQ(r->user.gpr[1], cpu_addr32(t->tcbstacktop));
    EXPECT_NE(r->super.srr1 & 0x4000u, 0u);  // user mode
    EXPECT_NE(r->super.srr1 & 0x8000u, 0u);  // interrupts enabled
    EXPECT_EQ(k->tcbstate, (UINT32)TASK_CREATED);
    // The marks at both ends of the control block and the one in its kernel part show that
    // creation filled the whole structure.
    EXPECT_EQ(task_full_tcb(k)->tcbhdr_id, TCB_HDR_ID);
    EXPECT_EQ(task_full_tcb(k)->tcbend_id, TCB_END_ID);
    EXPECT_EQ(k->tcbrtosid, TCB_RTOS_ID);
}

// The refusal is not visible in the status, which is 0 as for a hold that worked. Only the log
// entry and the unchanged state tell.
TEST_F(TaskTest, HoldingSpinIsRefused)
{
    static UINT32 st;
    kfx::spawn_fn("holder", 5, [] { st = rko_task_hold(nullptr, "$spin"); });
    kfx::run();
    EXPECT_EQ(st, 0u);
    EXPECT_NE(kfx::state_of("$spin"), (UINT32)TASK_HOLDING);
    EXPECT_EQ(kfx::log_count("attempt to hold task ($spin) which cannot be held", "task_hold"), 1);
}

// With neither a control block nor a name, the request means the caller. The call does not return,
// so "after" is missing, and the less urgent task gets to run.
TEST_F(TaskTest, HoldingTheCallerStopsIt)
{
    kfx::spawn_fn("self", 5, [] {
        note("before");
        rko_task_hold(nullptr, nullptr);
        note("after");
    });
    kfx::spawn_fn("other", 6, [] { note("other"); });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"before", "other"}));
    EXPECT_EQ(kfx::state_of("self"), (UINT32)TASK_HOLDING);
    EXPECT_EQ(kfx::log_count("that IS current task"), 1);
}

// A name to hold, the status expected for it, and whether the target must end up held.
struct HoldNameCase {
    const char *name;
    UINT32 status;
    bool target_held;
};

class HoldByName : public TaskTest, public ::testing::WithParamInterface<HoldNameCase> {};

TEST_P(HoldByName, Request)
{
    static HoldNameCase c;
    static UINT32 st;
    c = GetParam();
    kfx::spawn("target", [] { kfx::serve(); }, 20);
    kfx::spawn_fn("holder", 5, [] {
        // Builds the packet by hand so that the kernel's status can be read and the name reaches
        // the kernel as given.
        TASK_HOLD_PKT p;
        trap_pkt_init(&p, sizeof p, TRAP_SVC_TASK, TASK_FN_HOLD);
        // At most one byte less than the field is copied, which leaves the final zero of the
        // cleared packet in place.
        memcpy(p.taskname, c.name, strnlen(c.name, sizeof p.taskname - 1));
        rko_trap(&p);
        st = p.hdr.ccode;
        note("holder on");
    });
    kfx::run();
    EXPECT_EQ(st, c.status);
    // The target must be held only when its own name was given. An unknown name has a status of
    // its own, different from that for a name of nine characters, one more than a task name can
    // have.
    EXPECT_EQ(kfx::state_of("target") == TASK_HOLDING, c.target_held);
    EXPECT_EQ(g_trace, std::vector<std::string>{"holder on"});
}

INSTANTIATE_TEST_SUITE_P(Tasks, HoldByName,
                         ::testing::Values(HoldNameCase{"target", 0, true},
                                           HoldNameCase{"nobody", 0x06000008u, false},
                                           HoldNameCase{"targetXXX", 0x06000003u, false}));

// Mended: a READY task with pending elements sits on its ring; once held it must never be
// chosen again. The element and the hold arrive in one kernel entry, before any decision.
TEST_F(TaskTest, HeldReadyTaskWithPendingElementsNeverRuns)
{
    // More urgent than "boss", so it has registered its handler and is waiting with an empty queue
    // when "boss" starts.
    kfx::spawn_fn("idle", 10, [] { rko_reguser_msg(user_note); });
    kfx::spawn_fn("boss", 11, [] {
        // The whole function runs in one kernel entry. With separate calls, "idle" at 10 would
        // displace "boss" as soon as the element was written.
        critical_function(
            [](void *) {
                RKO_TCB *idle = kfx::task("idle");
                TASK_SQE *e = task_createmsg(SQE_PRIO_STANDARD, SVCQ_USER, SQE_FLAG_NONE);
                e->sqelem.msg.payload = (void *)"idle ran";
                task_write(idle, e);
                // First makes sure the situation under test exists: "idle" is the head of ring 10
                // and nobody follows it. The hold then has to take it off again.
                note(idle->tcbrflink == nullptr && rkoctx.rkotask->ready_ring[10].head == idle
                         ? "on its ring"
                         : "not on its ring");
                task_hold(idle);
            },
            nullptr);
        note("boss done");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"on its ring", "boss done"}));
    EXPECT_EQ(kfx::state_of("idle"), (UINT32)TASK_HOLDING);
    // The element is neither delivered nor dropped by the hold; it stays queued.
    EXPECT_EQ(kfx::task("idle")->tcbmsgs.lcount, 1u);
    // Bit 10 stands for ring 10. Left set, it would tell the scheduler that the now empty ring has
    // a task to run.
    EXPECT_EQ(rkoctx.rkotask->ready_mask & (1u << 10), 0u);
}

TEST_F(TaskTest, StopAndStartAReadyTask)
{
    kfx::spawn_fn("busy", 10, [] { rko_reguser_msg(user_note); });
    kfx::spawn_fn("quiet", 10, [] { rko_reguser_msg(user_note); });
    // At priority 30 it starts after both others have registered and are waiting.
    kfx::spawn_fn("boss", 30, [] {
        // Both wait READY with empty queues. Stopped, they take no element; "busy" gets one
        // while stopped and runs when started again, "quiet" has none and stays idle.
        rko_task_stop(TCB_OF(kfx::task("busy")));
        rko_task_stop(TCB_OF(kfx::task("quiet")));
        // "busy" is more urgent than the sender but stopped, so the message is only queued and
        // "sent" is traced first.
        rko_send_msg(TCB_OF(kfx::task("busy")), SQE_PRIO_STANDARD, SVCQ_USER, (void *)"busy");
        note("sent");
        // The queued element makes it run inside this call, at 10 against 30, which is why "busy"
        // comes before "started".
        rko_task_start(TCB_OF(kfx::task("busy")), TASK_READY);
        rko_task_start(TCB_OF(kfx::task("quiet")), TASK_READY);
        note("started");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"sent", "busy", "started"}));
    EXPECT_EQ(kfx::state_of("quiet"), (UINT32)TASK_READY);
    EXPECT_EQ(kfx::task("quiet")->tcbrflink, nullptr);
    EXPECT_EQ(rkoctx.rkotask->corrupt_ring, 0u);
}

TEST_F(TaskTest, HoldingOrStoppingTheLastTaskOfARingClearsItsBit)
{
    kfx::spawn("held", [] { kfx::serve(); }, 12);
    kfx::spawn("stopped", [] { kfx::serve(); }, 13);
    // Runs ahead of both tasks, which are therefore still waiting for their first turn, each alone
    // on its ring.
    kfx::spawn_fn("boss", 5, [] {
        rko_task_hold(TCB_OF(kfx::task("held")), nullptr);
        rko_task_stop(TCB_OF(kfx::task("stopped")));
        // Looked at right after the two calls, while "boss" is still running; the mask tested is
        // 0x3000, bits 12 and 13.
        note((rkoctx.rkotask->ready_mask & ((1u << 12) | (1u << 13))) ? "bits set" : "bits clear");
    });
    kfx::run();
    EXPECT_EQ(g_trace, std::vector<std::string>{"bits clear"});
    EXPECT_EQ(kfx::state_of("held"), (UINT32)TASK_HOLDING);
    EXPECT_EQ(kfx::state_of("stopped"), (UINT32)TASK_STALLED);
    EXPECT_EQ(rkoctx.rkotask->corrupt_ring, 0u);
    EXPECT_EQ(rkoctx.rkotask->new_slips, 0u);
}

// The second argument of the start call is the state to return to. "late" had not run yet, so it
// goes back to TASK_CREATED and then begins at its entry function, after the more urgent "boss"
// has finished.
TEST_F(TaskTest, StartingAStoppedCreatedTaskRunsIt)
{
    kfx::spawn("late", note_self, 12);
    kfx::spawn_fn("boss", 5, [] {
        rko_task_stop(TCB_OF(kfx::task("late")));
        note("stopped");
        rko_task_start(TCB_OF(kfx::task("late")), TASK_CREATED);
        note("boss done");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"stopped", "boss done", "late"}));
}

TEST_F(TaskTest, StartingATaskThatIsNotStoppedChangesNothing)
{
    kfx::spawn("peer", note_self, 12);
    // "peer" is already waiting for its first run. Carrying out this request would change its
    // state to blocked or put it on its ring a second time, so the kernel must only log it.
    kfx::spawn_fn("boss", 5, [] { rko_task_start(TCB_OF(kfx::task("peer")), TASK_BLOCKED); });
    kfx::run();
    EXPECT_EQ(g_trace, std::vector<std::string>{"peer"});  // ran exactly once
    EXPECT_EQ(kfx::log_count("Invalid state"), 1);
    EXPECT_EQ(rkoctx.rkotask->corrupt_ring, 0u);
}

// A command line beginning with "+" names a master task. The new task gets no run of its own: its
// function is called once in the master's context, before the master goes on serving its queue.
TEST_F(TaskTest, CoupledTaskRunsOnceInItsMaster)
{
    static TCB *ran_in;
    kfx::spawn("master", [] { kfx::serve(); }, 10);
    // Its own priority of 3 does not bring it forward; it has to wait for the master at 10.
    TCB *slave = kfx::spawn("slave", [] { ran_in = rko_task_getcurr(); note("coupled"); }, 3, 0,
                            "+master");
    ASSERT_NE(slave, nullptr);
    EXPECT_EQ(RKO_TCB_OF(slave)->tcbstate, (UINT32)TASK_COUPLED);
    EXPECT_EQ(RKO_TCB_OF(slave)->coupledMaster, kfx::task("master"));
    EXPECT_EQ(kfx::task("slave"), nullptr);  // not on the task list
    EXPECT_EQ(kfx::task("master")->coupledStart != nullptr, true);
    // At priority 4 this runs before the master, while the first coupling is still pending.
    // "third" is refused because a master takes one at a time, "fourth" because there is no such
    // master.
    kfx::spawn_fn("again", 4, [] {
        note(rko_task_create("third", note_self, 3, 0, 0, "+master") ? "made" : "refused");
        note(rko_task_create("fourth", note_self, 3, 0, 0, "+nobody") ? "made" : "refused");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"refused", "refused", "coupled"}));
    // The function asked for the current task and got the master, so no task switch took place.
    EXPECT_EQ(ran_in, TCB_OF(kfx::task("master")));
    // Cleared after the call, so the function cannot run a second time.
    EXPECT_EQ(kfx::task("master")->coupledStart, nullptr);
    EXPECT_EQ(kfx::log_count("[ALREADY COUPLING]"), 1);
    EXPECT_EQ(kfx::log_count("unable to couple task fourth to master task nobody [DOES NOT EXIST]"),
              1);
    EXPECT_EQ(kfx::log_count("execution of master task after calling coupledStart",
                             "rko_scvq_read"),
              1);
    EXPECT_EQ(kfx::state_of("master"), (UINT32)TASK_READY);
}

// An unknown name simply gives a null pointer, but one of nine characters is an invalid call and
// puts the caller on hold. The empty trace shows that the last line of the task was not reached.
TEST_F(TaskTest, LookupsAndUnsupportedDestroy)
{
    static TCB *found, *missing, *spin;
    static UINT32 destroyed;
    kfx::spawn_fn("asker", 5, [] {
        found = rko_task_gettcb("asker");
        missing = rko_task_gettcb("nobody");
        spin = rko_task_gettcb("$spin");
        destroyed = rko_task_destroy(found, nullptr);
        rko_task_gettcb("ninechars");
        note("never");
    });
    kfx::run();
    EXPECT_EQ(found, TCB_OF(kfx::task("asker")));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(spin, TCB_OF(kfx::task("$spin")));
    // Destroying is not supported, yet the status is 0; the log entry is the only sign, and the
    // task goes on to its next call.
    EXPECT_EQ(destroyed, 0u);
    EXPECT_EQ(kfx::log_count("FUNCTION NOT SUPPORTED"), 1);
    EXPECT_EQ(kfx::log_count("invalid taskname provided [0x", "rko_task_gettcb"), 1);
    EXPECT_EQ(kfx::state_of("asker"), (UINT32)TASK_HOLDING);
    EXPECT_TRUE(g_trace.empty());
}

// Here the caller is not held: the second call can only store its status if the first one
// returned. Both give the code that a create request with bad arguments gets.
TEST_F(TaskTest, StopAndStartRefuseANullTask)
{
    static UINT32 a, b;
    kfx::spawn_fn("asker", 5, [] {
        a = rko_task_stop(nullptr);
        b = rko_task_start(nullptr, TASK_READY);
    });
    kfx::run();
    EXPECT_EQ(a, 0x06000003u);
    EXPECT_EQ(b, 0x06000003u);
    EXPECT_EQ(kfx::log_count("TCB is invalid"), 2);
}

// The busy wait: the check moves the virtual clock on, as time passing would.
UINT32 g_checks;
// The key points to the number of checks after which to stop, with 0 for never. Until then it
// returns 1, which keeps the wait going; after that it returns the caller's value. The tests
// therefore pass 7 and 9, which cannot be mistaken for 1.
UINT32 tick_check(void *key, UINT32 value)
{
    g_checks++;
    plat_clock_advance(100000);  // 0.1 ms
    UINT32 stop_after = *static_cast<UINT32 *>(key);
    return stop_after != 0 && g_checks >= stop_after ? value : 1;
}

TEST_F(TaskTest, BusyWaitTimesOutInWholeMilliseconds)
{
    static UINT32 r_timeout, r_check, r_forever;
    static UINT32 checks_timeout;
    kfx::spawn_fn("waiter", 5, [] {
        static UINT32 never = 0, five = 5, fifty = 50;
        // The count is compared with the key's total, so it has to start from 0 for each wait.
        g_checks = 0;
        r_timeout = rko_task_wait(1500, 0, tick_check, &never, 0);
        // Saved because the next wait resets the counter.
        checks_timeout = g_checks;
        g_checks = 0;
        // The limit of 10000 us would allow about 100 checks; the fifth ends the wait after 0.5
        // ms, so the result is the check's value and not the timeout status.
        r_check = rko_task_wait(10000, 0, tick_check, &five, 7);
        g_checks = 0;
        r_forever = rko_task_wait(0, 0, tick_check, &fifty, 9);  // no limit: only the check ends it
    });
    kfx::run();
    EXPECT_EQ(r_timeout, 0x0600000Cu);
    // 2 ms at 0.1 ms for each check is 20 checks. Stopping at 1500 us exactly would give only 15,
    // and the upper bound leaves about one more millisecond for where the wait starts within a
    // tick.
    EXPECT_GE(checks_timeout, 20u);  // 1500 us rounds up to 2 ms
    EXPECT_LE(checks_timeout, 31u);
    EXPECT_EQ(r_check, 7u);
    EXPECT_EQ(r_forever, 9u);
    // The counter still belongs to the last wait: with no limit set, it ended at the fiftieth
    // check and not before.
    EXPECT_EQ(g_checks, 50u);
}

}  // namespace
