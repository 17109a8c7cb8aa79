// The simulated processor under a stand-in kernel: context switches, interrupt delivery at
// exception boundaries, faults turned into exceptions, the decrementer on the virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/dev.h"

namespace {

// A stand-in kernel: records what it sees and switches to the context a test names.
struct Rec {
    uint32_t vector;
    uint32_t from_user;
    uint32_t dear;
    std::string during;  // what the task had logged last when the exception came
};
std::vector<Rec> g_exc;
std::vector<std::string> g_log;
PLAT_CTX *g_next;             // context the next dispatch resumes, or keep the current one
PLAT_CTX *g_after_fault;      // context a fault switches to
int g_dec_ticks;

struct Pkt {
    int op;             // 1: yield to `to`, 2: raise line 3 from kernel code
    PLAT_CTX *to;
};

void k_exception(PLAT_EXC *e)
{
    g_exc.push_back({e->vector, e->from_user, e->dear, g_log.empty() ? "" : g_log.back()});
    switch (e->vector) {
    case PLAT_VEC_SYSCALL: {
        Pkt *p = (Pkt *)e->arg;
        if (p->op == 1)
            g_next = p->to;
        if (p->op == 2) {
            plat_irq_raise(3);
            g_log.push_back("kernel raised");
        }
        break;
    }
    case PLAT_VEC_EXTERNAL:
        g_log.push_back("external");
        plat_irq_lower(3);
        break;
    case PLAT_VEC_DEC:
        g_dec_ticks++;
        plat_spr_set(PLAT_SPR_TSR, PLAT_TSR_DIS);
        break;
    default:
        g_next = g_after_fault;  // a fault: the task is left held
        break;
    }
}

PLAT_CTX *k_dispatch(PLAT_EXC *)
{
    PLAT_CTX *n = g_next ? g_next : plat_cpu_current();
    g_next = nullptr;
    return n;
}

const PLAT_KERNEL_OPS kOps = {k_exception, k_dispatch};

struct LineModel {
    uint32_t last = 0;
};
LineModel g_model;  // reset by each test

void stop_board()
{
    plat_cpu_stop();
    plat_boundary();
}

class CpuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_exc.clear();
        g_log.clear();
        g_next = g_after_fault = nullptr;
        g_dec_ticks = 0;
        g_model = LineModel{};
        plat_clock_use_virtual(1);
        plat_cpu_reset();
        plat_cpu_install(&kOps);
    }
    void TearDown() override
    {
        for (PLAT_CTX *c : {&a, &b})
            if (c->stack)
                plat_ctx_free(c);
        plat_dev_clear();
        plat_clock_use_virtual(0);
    }
    PLAT_CTX a{}, b{};
};

// ---- contexts ------------------------------------------------------------------------------

PLAT_CTX *g_a, *g_b;

void ping(void *)
{
    for (int i = 0; i < 3; i++) {
        g_log.push_back("a" + std::to_string(i));
        Pkt p{1, g_b};
        plat_syscall(&p);
    }
    stop_board();
    for (;;)
        plat_idle_wait();
}

void pong(void *)
{
    for (int i = 0;; i++) {
        g_log.push_back("b" + std::to_string(i));
        Pkt p{1, g_a};
        plat_syscall(&p);
    }
}

TEST_F(CpuTest, TwoContextsSwitchThroughTheKernel)
{
    ASSERT_EQ(plat_ctx_init(&a, ping, nullptr, 0), 0);
    ASSERT_EQ(plat_ctx_init(&b, pong, nullptr, 0), 0);
    g_a = &a;
    g_b = &b;
    plat_cpu_run(&a);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2"}));
    EXPECT_FALSE(plat_cpu_in_kernel());
}

// ---- interrupts ----------------------------------------------------------------------------


uint32_t model_read(void *opaque, uint32_t off, unsigned)
{
    return ((LineModel *)opaque)->last + off;
}

void model_write(void *opaque, uint32_t off, uint32_t v, unsigned)
{
    ((LineModel *)opaque)->last = v;
    if (off == 0x10)
        plat_irq_raise(3);  // the device signals at once; the core takes it later
}

const PLAT_DEV kModel = {"line", 0xE0001000, 0x100, model_read, model_write, &g_model};

void device_task(void *)
{
    g_log.push_back("before write");
    plat_reg_write32(0xE0001010, 1);  // raises the line
    g_log.push_back("after write");
    plat_boundary();                  // the next boundary takes it
    g_log.push_back("after boundary");
    Pkt p{2, nullptr};                // kernel code raises a line: masked until the exit
    plat_syscall(&p);
    g_log.push_back("after syscall");
    stop_board();
    for (;;)
        plat_idle_wait();
}

TEST_F(CpuTest, InterruptTakenAtTheNextBoundaryNeverInsideTheKernel)
{
    ASSERT_EQ(plat_dev_add(&kModel), 0);
    ASSERT_EQ(plat_ctx_init(&a, device_task, nullptr, 0), 0);
    plat_cpu_run(&a);
    EXPECT_EQ(g_log, (std::vector<std::string>{"before write", "after write", "external",
                                               "after boundary", "kernel raised", "external",
                                               "after syscall"}));
    for (const Rec &r : g_exc) {
        if (r.vector == PLAT_VEC_EXTERNAL) {
            EXPECT_EQ(r.from_user, 1u);
        }
    }
}

void idle_task(void *)
{
    plat_idle_wait();  // sleeps until the I/O thread raises the line
    g_log.push_back("woken");
    stop_board();
    for (;;)
        plat_idle_wait();
}

TEST_F(CpuTest, IoThreadWakesTheIdleWait)
{
    ASSERT_EQ(plat_ctx_init(&a, idle_task, nullptr, 0), 0);
    std::thread io([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        plat_irq_raise(3);
    });
    plat_cpu_run(&a);
    io.join();
    EXPECT_EQ(g_log, (std::vector<std::string>{"external", "woken"}));
}

void quiet_task(void *)
{
    g_log.push_back("busy");
    plat_idle_wait();  // runs what was held back, then sleeps until the I/O thread raises the line
    g_log.push_back("woken");
    stop_board();
    for (;;)
        plat_idle_wait();
}

TEST_F(CpuTest, WorkHeldBackGoesAsTheCoreGoesIdle)
{
    plat_cpu_set_quiet_hook([] { g_log.push_back("quiet"); });
    ASSERT_EQ(plat_ctx_init(&a, quiet_task, nullptr, 0), 0);
    std::thread io([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        plat_irq_raise(3);
    });
    plat_cpu_run(&a);
    io.join();
    plat_cpu_set_quiet_hook(nullptr);
    // before the first sleep; again after a wait that ran out before the line came, if one did
    ASSERT_GE(g_log.size(), 4u);
    EXPECT_EQ(g_log[0], "busy");
    EXPECT_EQ(g_log[1], "quiet");
    EXPECT_EQ(g_log[g_log.size() - 2], "external");
    EXPECT_EQ(g_log.back(), "woken");
}

// ---- register dispatch and bus errors ------------------------------------------------------

TEST_F(CpuTest, RegistersDispatchByAddressRange)
{
    LineModel m2;
    PLAT_DEV second = {"second", 0xE0002000, 0x10, model_read, model_write, &m2};
    ASSERT_EQ(plat_dev_add(&kModel), 0);
    ASSERT_EQ(plat_dev_add(&second), 0);
    PLAT_DEV overlap = {"overlap", 0xE00010F0, 0x20, model_read, model_write, &m2};
    EXPECT_EQ(plat_dev_add(&overlap), -1);

    plat_reg_write16(0xE0002004, 0x1234);
    EXPECT_EQ(m2.last, 0x1234u);
    EXPECT_EQ(g_model.last, 0u);
    EXPECT_EQ(plat_reg_read32(0xE0002008), 0x1234u + 8);
    EXPECT_EQ(plat_reg_read8(0xE0001004), (uint8_t)4);
    EXPECT_STREQ(plat_dev_find(0xE00010FF)->name, "line");
    EXPECT_EQ(plat_dev_find(0xE0001100), nullptr);
    EXPECT_EQ(plat_dev_find(0xE0000FFF), nullptr);
}

void bus_error_task(void *)
{
    g_log.push_back("reading");
    uint32_t v = plat_reg_read32(0xD0000000);  // nothing there
    g_log.push_back(v == 0xFFFFFFFFu ? "ran on with all ones" : "wrong value");
    stop_board();
    for (;;)
        plat_idle_wait();
}

TEST_F(CpuTest, UnmappedRegisterAccessIsABusErrorNotACrash)
{
    ASSERT_EQ(plat_ctx_init(&a, bus_error_task, nullptr, 0), 0);
    uint32_t before = plat_bus_errors();
    plat_cpu_run(&a);
    ASSERT_EQ(g_exc.size(), 1u);
    EXPECT_EQ(g_exc[0].vector, (uint32_t)PLAT_VEC_DSI);
    EXPECT_EQ(g_exc[0].dear, 0xD0000000u);
    EXPECT_EQ(g_exc[0].from_user, 1u);
    EXPECT_EQ(plat_bus_errors(), before + 1);
    EXPECT_EQ(g_log.back(), "ran on with all ones");
}

// ---- faults --------------------------------------------------------------------------------

void survivor(void *)
{
    g_log.push_back("survivor runs");
    stop_board();
    for (;;)
        plat_idle_wait();
}

void segv_task(void *)
{
    g_log.push_back("faulting");
    volatile uintptr_t bad = 0x10;  // unmapped in every build
    *(volatile uint32_t *)bad = 1;
    g_log.push_back("must not run");
    for (;;)
        plat_idle_wait();
}

void trap_task(void *)
{
    g_log.push_back("trapping");
    __builtin_trap();
}

struct FaultCase {
    const char *name;
    void (*entry)(void *);
    uint32_t vector;
};

class CpuFaultTest : public CpuTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CpuFaultTest, FaultOfATaskBecomesAnExceptionAndTheBoardRunsOn)
{
    const FaultCase &fc = GetParam();
    ASSERT_EQ(plat_ctx_init(&a, fc.entry, nullptr, 0), 0);
    ASSERT_EQ(plat_ctx_init(&b, survivor, nullptr, 0), 0);
    g_after_fault = &b;
    plat_cpu_run(&a);
    ASSERT_EQ(g_exc.size(), 1u);
    EXPECT_EQ(g_exc[0].vector, fc.vector);
    EXPECT_EQ(g_exc[0].from_user, 1u);
    EXPECT_EQ(g_log.back(), "survivor runs");
    if (fc.vector == PLAT_VEC_DSI) {
        EXPECT_EQ(g_exc[0].dear, 0x10u);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CpuFaultTest,
    ::testing::Values(FaultCase{"segv", segv_task, PLAT_VEC_DSI},
                      FaultCase{"trap", trap_task, PLAT_VEC_PROGRAM}),
    [](const ::testing::TestParamInfo<FaultCase> &i) { return std::string(i.param.name); });

// Faults keep coming: each suspended fault holds its own signal stack.
void fault_again(void *)
{
    volatile uintptr_t bad = 0x20;
    *(volatile uint32_t *)bad = 2;
}

TEST_F(CpuTest, SuccessiveFaultsEachBecomeAnException)
{
    PLAT_CTX ctx[4] = {};
    for (PLAT_CTX &c : ctx)
        ASSERT_EQ(plat_ctx_init(&c, fault_again, nullptr, 0), 0);
    ASSERT_EQ(plat_ctx_init(&b, survivor, nullptr, 0), 0);
    // each fault moves on to the next faulting context, the last one to the survivor
    static PLAT_CTX *order[4];
    for (int i = 0; i < 4; i++)
        order[i] = i < 3 ? &ctx[i + 1] : &b;
    static const PLAT_KERNEL_OPS chain_ops = {
        [](PLAT_EXC *e) {
            g_exc.push_back({e->vector, e->from_user, e->dear, ""});
            g_next = order[g_exc.size() - 1];
        },
        k_dispatch};
    plat_cpu_install(&chain_ops);
    plat_cpu_run(&ctx[0]);
    EXPECT_EQ(g_exc.size(), 4u);
    for (const Rec &r : g_exc)
        EXPECT_EQ(r.dear, 0x20u);
    EXPECT_EQ(g_log.back(), "survivor runs");
    for (PLAT_CTX &c : ctx)
        plat_ctx_free(&c);
}

// ---- decrementer and the virtual clock -----------------------------------------------------

void tick_task(void *)
{
    plat_spr_set(PLAT_SPR_DECAR, 66000);  // 1 ms at the 66 MHz time base
    plat_spr_set(PLAT_SPR_TCR, PLAT_TCR_DIE | PLAT_TCR_ARE);
    plat_spr_set(PLAT_SPR_DEC, 66000);
    g_log.push_back("armed");
    plat_cpu_stop_when_idle(1);
    for (;;)
        plat_idle_wait();
}

TEST_F(CpuTest, DecrementerTicksFollowTheVirtualClock)
{
    ASSERT_EQ(plat_ctx_init(&a, tick_task, nullptr, 0), 0);
    plat_cpu_run(&a);
    EXPECT_EQ(g_dec_ticks, 0);
    plat_clock_advance(3500000);  // 3.5 ms: three ticks fall due, none is lost
    plat_cpu_continue();
    EXPECT_EQ(g_dec_ticks, 3);
    plat_clock_advance(400000);
    plat_cpu_continue();
    EXPECT_EQ(g_dec_ticks, 3);
    plat_clock_advance(100000);
    plat_cpu_continue();
    EXPECT_EQ(g_dec_ticks, 4);
    EXPECT_EQ(plat_spr_get(PLAT_SPR_DEC), 66000u);
    plat_cpu_stop_when_idle(0);
}

// An idle processor on a board clock 50 times the host's: the ticks that fall due between two
// wake-ups are taken together, not each with a wake-up of its own.
int g_wakes;
void fast_tick_task(void *)
{
    plat_spr_set(PLAT_SPR_DECAR, 66000);
    plat_spr_set(PLAT_SPR_TCR, PLAT_TCR_DIE | PLAT_TCR_ARE);
    plat_spr_set(PLAT_SPR_DEC, 66000);
    // three board seconds (60 host ms unless the host is slow), guarded against a hang
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_dec_ticks < 3000 && std::chrono::steady_clock::now() < guard) {
        plat_idle_wait();
        g_wakes++;
    }
    stop_board();
    for (;;)
        plat_idle_wait();
}

TEST_F(CpuTest, AFastBoardClockWakesTheIdleProcessorOncePerQuantumNotPerTick)
{
    plat_clock_use_virtual(0);
    plat_clock_set_rate(50);
    g_wakes = 0;
    ASSERT_EQ(plat_ctx_init(&a, fast_tick_task, nullptr, 0), 0);
    auto t0 = std::chrono::steady_clock::now();
    plat_cpu_run(&a);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    plat_clock_set_rate(1);
    EXPECT_GE(g_dec_ticks, 3000) << ms << " ms";
    // at most one wake-up per half millisecond of host time (and a few for the start and the end)
    EXPECT_LE(g_wakes, (int)(2 * ms) + 4) << g_dec_ticks << " ticks in " << ms << " ms";
    EXPECT_GE(g_dec_ticks, 8 * g_wakes) << "ticks taken together";
}

TEST_F(CpuTest, MaskedInterruptsWaitForTheEnable)
{
    // external input disabled in the machine state: the line stays pending
    struct T {
        static void entry(void *)
        {
            plat_msr_set(plat_msr_get() & ~PLAT_MSR_EE);
            plat_irq_raise(3);
            plat_boundary();
            g_log.push_back("masked");
            plat_msr_set(plat_msr_get() | PLAT_MSR_EE);
            plat_boundary();
            g_log.push_back("enabled");
            stop_board();
            for (;;)
                plat_idle_wait();
        }
    };
    ASSERT_EQ(plat_ctx_init(&a, T::entry, nullptr, 0), 0);
    plat_cpu_run(&a);
    EXPECT_EQ(g_log, (std::vector<std::string>{"masked", "external", "enabled"}));
}

}  // namespace

namespace {

// The accelerated real clock: board time runs `rate` times the host's; waits on the host's clock
// are shortened by the same factor.
TEST(ClockRate, BoardTimeRunsFasterByTheFactor)
{
    plat_clock_use_virtual(0);
    plat_clock_set_rate(0);
    EXPECT_EQ(plat_clock_rate(), 1u) << "0 is taken as 1";
    plat_clock_set_rate(500);
    EXPECT_EQ(plat_clock_rate(), 500u);
    EXPECT_EQ(plat_clock_host_ns(1000000000ull), 2000000ull);
    uint64_t t0 = plat_clock_ns();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    EXPECT_GE(plat_clock_ns() - t0, 4ull * 1000000ull * 500ull) << "at least 4 ms x 500";
    plat_clock_set_rate(1);
    EXPECT_EQ(plat_clock_host_ns(1000), 1000ull);
}

// A model's periodic poll runs on the ticker until it is removed; the table has room for a few.
void count_poll(void *arg)
{
    static_cast<std::atomic<int> *>(arg)->fetch_add(1);
}

TEST(CpuPoll, RunsUntilRemovedAndAFullTableRefuses)
{
    std::atomic<int> calls{0};
    ASSERT_EQ(plat_cpu_poll_add(count_poll, &calls, 1000000), 0);
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (calls.load() < 5 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plat_cpu_poll_remove(count_poll, &calls);
    int seen = calls.load();
    EXPECT_GE(seen, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), seen) << "called after its removal";

    std::vector<std::atomic<int>> more(64);
    size_t added = 0;
    while (added < more.size() && plat_cpu_poll_add(count_poll, &more[added], 1000000) == 0)
        added++;
    EXPECT_LT(added, more.size()) << "the table never fills";
    for (size_t k = 0; k < added; k++)
        plat_cpu_poll_remove(count_poll, &more[k]);
    EXPECT_EQ(plat_cpu_poll_add(count_poll, &calls, 1000000), 0) << "room again after removals";
    plat_cpu_poll_remove(count_poll, &calls);
}

}  // namespace
