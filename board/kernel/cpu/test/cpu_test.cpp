// The processor layer on the simulated board: faults held with their record while the board
// runs on, debugger hooks, interrupts preempting a busy task, the interrupt table, atomics.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kfixture.h"
#include "plat/cpu.h"
#include "rko/cpu.h"
#include "rko/qzspec.h"
#include "rko/led.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/task.h"

namespace {

// Drives the processor layer by spawning small tasks, running the kernel until kfx::run returns,
// and then checking task states, the log and the exception record. Tasks, events and handlers
// leave notes in g_trace, whose order shows who ran and when. In these tests a smaller priority
// number is the more urgent one, and several tests depend on that for their setup: a task at 5
// creates an event before a task at 10 or 20 needs it. State shared with handlers and hooks sits
// in globals or function statics, since those callbacks are written without captures.
std::vector<std::string> g_trace;

void note(const std::string &s)
{
    g_trace.push_back(s);
}

class CpuTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        // Cleared before the kernel fixture starts, so notes from an earlier test cannot count in
        // this one.
        g_trace.clear();
        kfx::KernelTest::SetUp();
    }
};

// ---- faults ---------------------------------------------------------------------------------

struct FaultCase {
    // Also becomes the test's name, after the suite's name generator has replaced each character
    // that is not a letter or digit.
    const char *what;
    void (*fault)();
    UINT32 code;       // exception record / first_unexpected; 0: none recorded
    const char *desc;  // "EXCEPTION: %s" text, or NULL when none is logged
    const char *then;  // the entry that says why the task is held
    bool returns;      // the fault is the start function returning
};

// Each row pairs a way of faulting with the record and log it must leave. The trap row has code 0
// and no description because a program exception without a debugger hook holds the task but
// records nothing. The last row has an empty fault: returning from the start function is itself
// the fault, and is recorded as code 3.
const FaultCase kFaults[] = {
    {"data access (a real bad store)",
     [] {
         // The volatile makes the compiler load the address at run time instead of reasoning about
         // a store to a known constant.
         volatile uintptr_t bad = 16;  // unmapped in every build
         *reinterpret_cast<volatile UINT32 *>(bad) = 1;
     },
     2, "Data Access", "ExceptionDataAccess:dbgFunc null"},
    {"instruction access", [] { plat_fault(PLAT_VEC_ISI, 0x1234); }, 3, "Instruction Access",
     "holding task: victim"},
    {"alignment", [] { plat_fault(PLAT_VEC_ALIGN, 0x1235); }, 5, "Alignment", "holding task: victim"},
    {"data TLB", [] { plat_fault(PLAT_VEC_DTLB, 0x40000000); }, 15, "Invalid Address for Data Read",
     "holding task: victim"},
    {"instruction TLB", [] { plat_fault(PLAT_VEC_ITLB, 0); }, 14, "Invalid Instruction Address",
     "holding task: victim"},
    {"watchdog", [] { plat_fault(PLAT_VEC_WATCHDOG, 0); }, 20, "Watchdog Timer",
     "holding task: victim"},
    {"fixed interval timer", [] { plat_fault(PLAT_VEC_FIT, 0); }, 21, "Fixed Interval Timer",
     "holding task: victim"},
    {"trace", [] { plat_fault(PLAT_VEC_DEBUG, 0); }, 10, "Trace", "holding task: victim"},
    {"program (a real trap) without debugger", [] { raise(SIGTRAP); }, 0, nullptr,
     "ExceptionProgram:dbgFunc null (task=victim, PC=0x"},
    {"start function returns", [] {}, 3, "Instruction Access", "holding task: victim", true},
};

class Fault : public CpuTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Fault, TaskIsHeldWithItsRecordAndTheBoardRunsOn)
{
    // Static storage lets body use c without capturing it, so the lambda carries no state.
    static const FaultCase *c;
    c = &GetParam();
    auto body = [] {
        note("victim");
        c->fault();
    };
    // For the returning case the task runs body directly, so that its return is what faults. The
    // other cases get a wrapper whose extra note would appear in g_trace if the fault ever let the
    // task continue.
    if (c->returns) {
        kfx::spawn("victim", body, 10);
    } else {
        kfx::spawn_fn("victim", 10, [body] {
            body();
            note("victim ran on");
        });
    }
    kfx::spawn_fn("bystander", 20, [] { note("bystander"); });
    kfx::run();
    EXPECT_EQ(kfx::state_of("victim"), (UINT32)TASK_HOLDING) << kfx::log_dump();
    // The bystander is less urgent than the victim, so its note proves that the board went on
    // scheduling after the fault.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"victim", "bystander"}));
    EXPECT_EQ(first_unexpected, c->code);
    // Without a description there is no record to compare; the checks on first_unexpected, the
    // task state and the holding message still apply.
    if (c->desc != nullptr) {
        EXPECT_EQ(kfx::log_count(std::string("EXCEPTION: ") + c->desc + ", PC: 0x",
                                 "cpu_unexpected"),
                  1)
            << kfx::log_dump();
        EXPECT_EQ(rkoctx.rkoexcframe->exc_type, c->code);
        EXPECT_EQ(rkoctx.rkosaveregs, &saved_regs);
        EXPECT_EQ(rkoctx.rkoexcframe->SRR0, saved_regs.super.srr0);
        EXPECT_NE(saved_regs.super.srr1 & 0x4000u, 0u);  // taken from user mode
        EXPECT_EQ(led_state(10), 1u);
        EXPECT_EQ(led_last_code(), 0x101u);
        EXPECT_EQ(led_last_loc(), c->code);
    }
    EXPECT_EQ(kfx::log_count(c->then), 1) << kfx::log_dump();
    EXPECT_EQ(cpu_sysmgmt_entries(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cpu, Fault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase> &i) {
                             std::string s = i.param.what;
                             // Test names may hold only letters, digits and underscores, so "data
                             // TLB" becomes "data_TLB". The cast keeps isalnum defined for
                             // negative char values.
                             for (char &ch : s)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return s;
                         });

TEST_F(CpuTest, FirstUnexpectedFrameIsKeptAndTheRecordLimitEndsInTheDiagnosticStop)
{
    // 34 tasks fault in turn: the first sets first_unexpected, and the other 33 are counted in
    // more_unexpected. The last of them, f33, meets the limit and is stopped instead of held,
    // which leaves 33 tasks holding.
    static const int kTasks = 34;
    static PPC_SAVE_REGS first;
    static char names[kTasks][12];
    for (int i = 0; i < kTasks; i++) {
        snprintf(names[i], sizeof names[i], "f%02d", i);
        kfx::spawn_fn(names[i], 10, [] {
            // f01 copies the frame before raising its own fault, so the copy is f00's. The
            // comparison after the run then shows whether any later fault overwrote it.
            if (strcmp(rko_task_getcurr()->taskname, "f01") == 0)
                first = saved_regs;  // as the first fault (f00's) left it
            // The number in the task's name gives each fault its own address: f07 uses 0x107. An
            // overwritten frame would therefore differ from the first one.
            plat_fault(PLAT_VEC_ISI, 0x100 + (UINT32)atoi(rko_task_getcurr()->taskname + 1));
        });
    }
    kfx::spawn_fn("alive", 20, [] { note("alive"); });
    kfx::run();
    EXPECT_EQ(first_unexpected, 3u);
    EXPECT_EQ(more_unexpected, 33u);
    EXPECT_EQ(memcmp(&first, &saved_regs, sizeof first), 0) << "later faults leave the first frame";
    int held = 0;
    for (int i = 0; i < kTasks; i++)
        held += kfx::state_of(names[i]) == TASK_HOLDING;
    EXPECT_EQ(held, 33);
    EXPECT_EQ(kfx::state_of(names[33]), (UINT32)TASK_STALLED);  // stopped by the diagnostic stop
    EXPECT_EQ(cpu_sysmgmt_entries(), 1u);
    // The diagnostic stop leaves its own type in the record, replacing the 3 of the faults before
    // it, while saved_regs keeps the first frame.
    EXPECT_EQ(rkoctx.rkoexcframe->exc_type, (UINT32)EXC_SMI);
    ASSERT_NE(gRegSet, nullptr);
    EXPECT_EQ(g_trace, std::vector<std::string>{"alive"});
}

// ---- debugger hooks ---------------------------------------------------------------------------

TCB *g_hook_task;
// Written by the debugger hooks and read after the run; g_hook_answer goes the other way and sets
// what the hook replies.
UINT32 g_hook_pc;
UINT32 g_hook_answer;

TEST_F(CpuTest, DataAccessWithTheDebuggerHookStopsTheTask)
{
    // With this hook installed the task ends up STALLED instead of HOLDING. The exception is still
    // logged, but no holding message may appear.
    dbgFunc1 = [](TCB *t, UINT32 pc) {
        g_hook_task = t;
        g_hook_pc = pc;
    };
    g_hook_task = nullptr;
    kfx::spawn_fn("watched", 10, [] { plat_fault(PLAT_VEC_DSI, 0x2000); });
    kfx::run();
    EXPECT_EQ(g_hook_task, TCB_OF(kfx::task("watched")));
    EXPECT_EQ(g_hook_pc, saved_regs.super.srr0);
    EXPECT_EQ(kfx::state_of("watched"), (UINT32)TASK_STALLED);
    EXPECT_EQ(kfx::log_count("EXCEPTION: Data Access"), 1);
    EXPECT_EQ(kfx::log_count("holding task"), 0);
}

// The hook's answer decides the outcome: 1 stops the task and records a breakpoint, 0 holds it and
// records a program exception.
struct BreakCase {
    UINT32 answer;
    UINT32 state;
    UINT32 record;
};

class Breakpoint : public CpuTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(Breakpoint, ProgramExceptionAsksTheDebugger)
{
    g_hook_answer = GetParam().answer;
    dbgFunc2 = [](TCB *t, UINT32 pc) -> UINT32 {
        g_hook_task = t;
        g_hook_pc = pc;
        return g_hook_answer;
    };
    kfx::spawn_fn("dbg", 10, [] { plat_fault(PLAT_VEC_PROGRAM, 0); });
    kfx::run();
    EXPECT_EQ(g_hook_task, TCB_OF(kfx::task("dbg")));
    // The state and the record are checked together, since both must follow from the same answer.
    EXPECT_EQ(kfx::state_of("dbg"), GetParam().state);
    EXPECT_EQ(rkoctx.rkoexcframe->exc_type, GetParam().record);
}

// With the debugger's event set, the task that met the breakpoint is stopped all the same and
// the event runs in its own task.
TEST_F(CpuTest, BreakpointStopsTheTaskAndTriggersTheDebuggerEvent)
{
    dbgFunc2 = [](TCB *, UINT32) -> UINT32 { return 1; };
    kfx::spawn_fn("debugger", 5, [] {  // (first: the event exists before the fault)
        rkoctx.rkoexcframe->event = rko_create_event(3, nullptr, [](void *) {
            // The state is read when the event runs, not when it is created, so the note proves
            // that the faulting task was already stopped by then.
            note(std::string("event, hit task ") +
                 task_state_name(kfx::state_of("dbg")));
        });
    });
    kfx::spawn_fn("dbg", 10, [] {
        plat_fault(PLAT_VEC_PROGRAM, 0);
        note("dbg ran on");
    });
    kfx::run();
    EXPECT_EQ(kfx::state_of("dbg"), (UINT32)TASK_STALLED);
    EXPECT_EQ(g_trace, std::vector<std::string>{"event, hit task STALLED"});
    // The event was made for this test alone, so the context must not keep pointing at it.
    rkoctx.rkoexcframe->event = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cpu, Breakpoint,
                         ::testing::Values(BreakCase{1, TASK_STALLED, EXC_BREAKPOINT},
                                           BreakCase{0, TASK_HOLDING, EXC_PROGRAM}));

// ---- interrupts -----------------------------------------------------------------------------

TASK_SQE *g_wake;
// Atomic because one task spins on it while an event in another sets it.
std::atomic<int> g_flag;
const UINT32 kIsrLine3 = 7;  // board interrupt wired to external source 3

// The argument is the key given at registration, not the interrupt number: entry 7 is registered
// with key 3, so line is 3 here. The line is lowered first, as it would otherwise stay raised
// after the handler returns.
void wake_isr(UINT32 line)
{
    plat_irq_lower(line);
    task_triggerevt(g_wake);
}

TEST_F(CpuTest, InterruptReadyingAMoreUrgentTaskPreemptsABusyOneAtTheNextBoundary)
{
    ASSERT_EQ(register_isr(wake_isr, 3, kIsrLine3), 0u);  // the framers' interrupt: line 3
    hwisr_enableint(kIsrLine3);
    g_flag = 0;
    kfx::spawn_fn("urgent", 5, [] {
        g_wake = rko_create_event(3, nullptr, [](void *) {
            note("urgent");
            g_flag = 1;
        });
    });
    kfx::spawn_fn("busy", 20, [] {
        plat_irq_raise(3);  // as a device would; nothing happens before a boundary
        note("busy raised");
        // The loop ends only if the urgent task gets to run while this one is still busy, so a
        // missing preemption shows as a hang instead of a wrong trace.
        while (!g_flag)
            plat_boundary();
        note("busy saw it");
    });
    kfx::run();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"busy raised", "urgent", "busy saw it"}));
}

TEST_F(CpuTest, InterruptFromAnotherThreadPreemptsABusyTask)
{
    ASSERT_EQ(register_isr(wake_isr, 3, kIsrLine3), 0u);  // the framers' interrupt: line 3
    hwisr_enableint(kIsrLine3);
    g_flag = 0;
    // Holds the other thread back until the busy task is running. By then the more urgent task has
    // had its turn and created g_wake, which the handler needs.
    static std::atomic<int> busy_started{0};
    kfx::spawn_fn("urgent", 5, [] {
        g_wake = rko_create_event(3, nullptr, [](void *) {
            note("urgent");
            g_flag = 1;
        });
    });
    kfx::spawn_fn("busy", 20, [] {
        busy_started = 1;
        while (!g_flag)
            plat_boundary();
        note("busy saw it");
    });
    std::thread io([] {
        while (!busy_started)
            std::this_thread::yield();
        plat_irq_raise(3);
    });
    kfx::run();
    // Joined before the checks, because a failed one must not leave a running thread behind.
    io.join();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"urgent", "busy saw it"}));
    EXPECT_EQ(kfx::state_of("busy"), (UINT32)TASK_READY);
}

TEST_F(CpuTest, IdleBoardTakesAnInterruptInSpin)
{
    ASSERT_EQ(register_isr(wake_isr, 3, kIsrLine3), 0u);  // the framers' interrupt: line 3
    hwisr_enableint(kIsrLine3);
    g_flag = 0;
    kfx::spawn_fn("urgent", 5, [] {
        g_wake = rko_create_event(3, nullptr, [](void *) { note("woken"); });
    });
    kfx::run();
    // The first run only creates the event; an empty trace shows that it does not fire until the
    // interrupt arrives.
    EXPECT_TRUE(g_trace.empty());
    kfx::raise_irq(3);
    kfx::run();
    EXPECT_EQ(g_trace, std::vector<std::string>{"woken"});
}

// With "$spin" stopped nothing is ready: the kernel waits for an interrupt in the scan.
TEST_F(CpuTest, NoTaskReadyWaitsInTheKernelForAnInterrupt)
{
    // Remembers the state "$spin" had before it was stopped, so the waking event can start it
    // again with that state.
    static UINT32 spin_prev;
    ASSERT_EQ(register_isr(wake_isr, 3, kIsrLine3), 0u);  // the framers' interrupt: line 3
    hwisr_enableint(kIsrLine3);
    kfx::spawn_fn("boss", 5, [] {
        spin_prev = kfx::task("$spin")->tcbstate;
        rko_task_stop(TCB_OF(kfx::task("$spin")));
    });
    kfx::spawn_fn("waker", 10, [] {
        g_wake = rko_create_event(3, nullptr, [](void *) {
            note("woken");
            rko_task_start(TCB_OF(kfx::task("$spin")), spin_prev);
        });
    });
    std::thread io([] {
        // The delay gives the kernel time to run out of ready tasks. An interrupt raised at once
        // could arrive before that point, and the "No task ready" entry would then be missing.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        plat_irq_raise(3);
    });
    kfx::run();
    io.join();
    EXPECT_EQ(g_trace, std::vector<std::string>{"woken"});
    EXPECT_EQ(kfx::log_count("No task ready to run", "task_scan_switch"), 1);
    EXPECT_GE(rkoctx.rkotask->none_ready, 1u);
    EXPECT_NE(kfx::state_of("$spin"), (UINT32)TASK_STALLED);
}

TEST_F(CpuTest, LineWithoutAHandlerIsMaskedNotRepeated)
{
    hwisr_enableint(kIsrLine3);  // enabled, but no handler registered
    kfx::spawn_fn("t", 10, [] {
        // Nothing lowers the line, so it stays raised through both boundaries. The run can finish
        // only if the interrupt is masked after it is first taken.
        plat_irq_raise(3);
        plat_boundary();
        plat_boundary();
        note((plat_irq_lines() & (1u << 3)) ? "still raised, masked" : "lowered");
    });
    kfx::run();
    EXPECT_EQ(g_trace, std::vector<std::string>{"still raised, masked"});
    // The test lowers the line itself, as there is no handler to do it.
    plat_irq_lower(3);
}

struct IsrCase {
    const char *what;
    UINT32 (*op)();
    UINT32 status;
    bool entry_kept;  // line 7 still has the first handler afterwards
};

// The bodies do not matter; the two handlers exist so that the table check can tell the original
// entry from a replacement.
void isr_a(UINT32) {}
void isr_b(UINT32) {}

// Every row starts with isr_a in entry 7 under key 7. 32 is the first number out of range. Entry 8
// is free, so unregistering it reports an empty entry whatever the key. Only the last row offers
// the right key and removes the handler.
const IsrCase kIsr[] = {
    {"number 32", [] { return register_isr(isr_b, 1, 32); }, 0x10000002u, true},
    {"twice", [] { return register_isr(isr_b, 1, 7); }, 0x10000003u, true},
    {"unregister with another key", [] { return unregister_isr(99, 7); }, 0x10000005u, true},
    {"unregister an empty entry", [] { return unregister_isr(1, 8); }, 0x10000004u, true},
    {"unregister number 32", [] { return unregister_isr(1, 32); }, 0x10000002u, true},
    {"unregister", [] { return unregister_isr(7, 7); }, 0u, false},
};

class IsrTable : public CpuTest, public ::testing::WithParamInterface<IsrCase> {};

TEST_P(IsrTable, Request)
{
    ASSERT_EQ(register_isr(isr_a, 7, 7), 0u);
    EXPECT_EQ(GetParam().op(), GetParam().status);
    EXPECT_EQ(isr_table()->entry[7].isr_func == isr_a, GetParam().entry_kept);
}

INSTANTIATE_TEST_SUITE_P(Cpu, IsrTable, ::testing::ValuesIn(kIsr),
                         [](const ::testing::TestParamInfo<IsrCase> &i) {
                             std::string s = i.param.what;
                             for (char &ch : s)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return s;
                         });

// ---- atomics and registers -------------------------------------------------------------------

TEST(CpuAtomics, TestAndSetCompareAndSwapListInsert)
{
    // test_and_set stores only over 0 and returns the old value either way, so a result of 0 means
    // the caller won.
    volatile UINT32 w = 5;
    EXPECT_EQ(test_and_set(&w, 9), 5u);
    EXPECT_EQ(w, 5u);
    w = 0;
    EXPECT_EQ(test_and_set(&w, 9), 0u);
    EXPECT_EQ(w, 9u);
    // The word holds 9, not the expected 3, so it stays unchanged. The next call expects 9 and
    // stores 4; both return the old 9, so callers must compare the result with what they expected.
    EXPECT_EQ(compare_and_swap(&w, 3, 4), 9u);
    EXPECT_EQ(w, 9u);
    EXPECT_EQ(compare_and_swap(&w, 9, 4), 9u);
    EXPECT_EQ(w, 4u);

    // The pad keeps next away from offset 0, so an insert that ignored the offset argument would
    // be caught.
    struct Node {
        UINT32 pad;
        Node *next;
    } a{}, b{};
    void *volatile head = nullptr;
    // The return value is the previous head, null for an empty list. After the second insert b is
    // in front and links to a.
    EXPECT_EQ(list_insert(&head, &a, offsetof(Node, next)), nullptr);
    EXPECT_EQ(list_insert(&head, &b, offsetof(Node, next)), &a);
    EXPECT_EQ(head, &b);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.next, nullptr);
}

TEST_F(CpuTest, ProcessorContextAndRegisters)
{
    EXPECT_EQ(rkoctx.rkocpu->cpuid, RKOCPU_ID);
    EXPECT_EQ(getPVR(), 0x80210030u);
    setDABR(0x1234);
    EXPECT_EQ(getDABR(), 0x1234u);
    dcache_enable();
    UINT32 l1 = plat_spr_get(PLAT_SPR_L1CSR0);
    // The mask checks three bits at once: after enabling, bits 16 and 0 must be set and bit 1
    // clear. After disabling, only bit 0 is checked.
    EXPECT_EQ(l1 & 0x10003u, 0x10001u);
    dcache_disable();
    EXPECT_EQ(plat_spr_get(PLAT_SPR_L1CSR0) & 1u, 0u);
}

}  // namespace
