// The simulated processor: kernel entries, interrupt delivery at exception boundaries, the
// decrementer, the idle wait, and faults of task code turned into processor exceptions.
#include "plat/cpu.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <thread>
#include <ucontext.h>
#include <vector>

#include "plat/clock.h"
#include "plat/code.h"
#include "plat/ram.h"
#include "plat/spin.h"

namespace {

// The board's time base: the 528 MHz platform clock divided by 8, as the board's PLL settings give it
const uint32_t kTimebaseHz = 66000000;
const uint64_t kNoDeadline = UINT64_MAX;
// The ticker wakes the processor at most once per this much host time.
constexpr std::chrono::microseconds kTickerQuantum{500};
const int kMaxDeliveries = 64;          // interrupts taken in one exit before tasks run again
const size_t kAltStackSize = 64 * 1024;

const int kMaxPolls = 8;

struct CpuPoll {
    void (*fn)(void *);
    void *arg;
    uint64_t period_ns;
    uint64_t due_ns;  // host clock
};

struct Cpu {
    const PLAT_KERNEL_OPS *ops = nullptr;
    PLAT_CTX *current = nullptr;
    PLAT_CTX boot{};          // the start-up context: the board process's thread
    PLAT_CTX *stopped = nullptr;
    PLAT_CTX kctx{};          // where faults taken from host signals are handled
    bool kctx_ready = false;
    int kdepth = 0;           // > 0 while kernel code runs
    uint32_t msr = 0;
    uint32_t spr[1024] = {};
    int stop_idle = 0;
    int (*pic)(uint64_t) = nullptr;
    int (*critical)(uint64_t) = nullptr;  // the controller's critical output (the host's NMI)
    std::atomic<void (*)(void)> quiet{nullptr};
    uint64_t idle_ns = 0;
    // The idle wait looks for the next interrupt a little while before it sleeps, but only soon
    // after one from a device (the host's doorbell): ticks alone wear the spin down.
    PLAT_SPIN idle_spin = PLAT_SPIN_INIT;
    bool idle_waited = false;
    pthread_t thread{};

    std::atomic<uint64_t> lines{0};
    std::atomic<int> attention{0};
    std::atomic<int> stop_req{0};

    // decrementer, in time-base ticks; the deadline in nanoseconds is shared with the ticker
    bool dec_armed = false;
    uint64_t dec_deadline_tb = 0;
    std::atomic<uint64_t> dec_deadline_ns{kNoDeadline};
    std::atomic<uint64_t> ticker_wake_ns{0};  // when the ticker looks next (0: it is looking)

    std::mutex mu;
    std::condition_variable idle_cv;
    std::condition_variable tick_cv;

    // the models' periodic polls, run by the ticker (poll_mu held while one runs)
    std::mutex poll_mu;
    CpuPoll polls[kMaxPolls] = {};
    std::atomic<uint64_t> next_poll_ns{kNoDeadline};  // host clock: the earliest one due

    PLAT_EXC fault{};
    std::vector<void *> free_altstacks;

    // The data-address breakpoint (DAC1 with its write bit): the watched doubleword's board
    // address, 0 when none; its page is read-only in the processor's view of RAM. A store to
    // the page elsewhere is let through by one step: the page writable, a trap word in place of
    // the store's next instruction (step_at, its own word in step_word) until that trap is met.
    uint32_t watch = 0;
    std::atomic<uint32_t> step_at{0};
    uint32_t step_word = 0;
};

Cpu &cpu()
{
    static Cpu *c = new Cpu;  // never destroyed: threads and signal handlers may outlive main
    return *c;
}

uint64_t tb_now()
{
    return plat_clock_ns() * (kTimebaseHz / 1000000) / 1000;
}

// the first nanosecond at which the time base has reached tb
uint64_t tb_to_ns(uint64_t tb)
{
    const uint64_t per_us = kTimebaseHz / 1000000;
    return (tb * 1000 + per_us - 1) / per_us;
}

// A deadline before the ticker's next look is news to it; a later one (each tick taken moves it
// on by a period, where the ticker's next look already is) it finds when it looks, so that
// taking a tick costs the processor no wake-up of the ticker.
void publish_deadline(Cpu &c)
{
    uint64_t ns = c.dec_armed ? tb_to_ns(c.dec_deadline_tb) : kNoDeadline;
    c.dec_deadline_ns.store(ns);
    if (ns < c.ticker_wake_ns.load()) {
        std::lock_guard<std::mutex> l(c.mu);
        c.tick_cv.notify_all();
    }
}

// Decrementer: counts down at the time-base rate; reaching zero sets the status bit. With
// auto-reload the next period starts from the previous deadline, so ticks missed while the host
// was busy are all delivered.
void dec_update(Cpu &c)
{
    // While the status bit is still set the next period waits, so that each tick is taken once.
    if (!c.dec_armed || (c.spr[PLAT_SPR_TSR] & PLAT_TSR_DIS) || tb_now() < c.dec_deadline_tb)
        return;
    c.spr[PLAT_SPR_TSR] |= PLAT_TSR_DIS;
    if ((c.spr[PLAT_SPR_TCR] & PLAT_TCR_ARE) && c.spr[PLAT_SPR_DECAR] != 0)
        c.dec_deadline_tb += c.spr[PLAT_SPR_DECAR];
    else
        c.dec_armed = false;
    publish_deadline(c);
}

bool dec_pending(Cpu &c)
{
    dec_update(c);
    return (c.spr[PLAT_SPR_TSR] & PLAT_TSR_DIS) && (c.spr[PLAT_SPR_TCR] & PLAT_TCR_DIE);
}

bool ext_pending(Cpu &c)
{
    uint64_t lines = c.lines.load(std::memory_order_acquire);
    if (c.pic)
        return c.pic(lines) != 0;
    return lines != 0;
}

bool crit_pending(Cpu &c)
{
    return c.critical && c.critical(c.lines.load(std::memory_order_acquire)) != 0;
}

bool interrupts_enabled(Cpu &c)
{
    return c.kdepth == 0 && (c.msr & PLAT_MSR_EE);
}

void run_quiet(Cpu &c)
{
    void (*hook)(void) = c.quiet.load(std::memory_order_acquire);
    if (hook != nullptr)
        hook();
}

// Takes the pending decrementer and external interrupts, most urgent first, in kernel mode.
void deliver_pending(Cpu &c, PLAT_EXC *exc)
{
    for (int n = 0; n < kMaxDeliveries; n++) {
        if (crit_pending(c))
            exc->vector = PLAT_VEC_CRITICAL;
        else if (dec_pending(c))
            exc->vector = PLAT_VEC_DEC;  // the tick: what was held back goes now
        else if (ext_pending(c))
            exc->vector = PLAT_VEC_EXTERNAL;
        else
            return;
        if (exc->vector == PLAT_VEC_DEC)
            run_quiet(c);
        c.ops->exception(exc);
    }
    c.attention.store(1);  // a source the handlers did not clear: look again at the next boundary
}

void switch_to(Cpu &c, PLAT_CTX *next)
{
    PLAT_CTX *prev = c.current;
    if (next == nullptr || next == prev)
        return;
    c.current = next;
    plat_ctx_switch(prev, next);
}

// Stops the board: the start-up context runs again; resume continues with `resume`.
void stop_to_boot(Cpu &c, PLAT_CTX *resume)
{
    c.stop_req.store(0);
    PLAT_CTX *prev = c.current;
    c.stopped = resume ? resume : prev;
    c.current = &c.boot;
    plat_ctx_switch(prev, &c.boot);
}

void do_stop(Cpu &c)
{
    stop_to_boot(c, nullptr);
}

// Leaving an exception for user mode: the scheduling decision, then the chosen task resumes.
void exit_to_user(Cpu &c, PLAT_EXC *exc)
{
    PLAT_CTX *next = c.ops->dispatch(exc);
    c.kdepth = 0;
    if (c.stop_req.load()) {
        stop_to_boot(c, next);
        return;
    }
    switch_to(c, next);
}

void fill_call_frame(PLAT_EXC *e, uint32_t vector, void *ret, void *sp)
{
    Cpu &c = cpu();
    e->vector = vector;
    e->srr0 = (uint32_t)(uintptr_t)ret;
    e->srr1 = c.msr;
    e->gpr[1] = (uint32_t)(uintptr_t)sp;
}

bool on_cpu_thread(Cpu &c)
{
    return pthread_equal(pthread_self(), c.thread);
}

// A kernel entry from task code that is not a system call: interrupts or a fault.
void enter_from_user(Cpu &c, PLAT_EXC *e)
{
    c.kdepth = 1;
    if (e->vector != PLAT_VEC_EXTERNAL)
        c.ops->exception(e);
    deliver_pending(c, e);
    exit_to_user(c, e);
}

// ---- faults of task code: host signals become processor exceptions -------------------------

void *altstack_take(Cpu &c)
{
    if (!c.free_altstacks.empty()) {
        void *s = c.free_altstacks.back();
        c.free_altstacks.pop_back();
        return s;
    }
    void *s = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    return s == MAP_FAILED ? nullptr : s;
}

void *altstack_install(Cpu &c)
{
    void *s = altstack_take(c);
    if (!s) {
        fprintf(stderr, "platform: no memory for a signal stack\n");
        abort();
    }
    stack_t st{};
    st.ss_sp = s;
    st.ss_size = kAltStackSize;
    sigaltstack(&st, nullptr);
    return s;
}

void *current_altstack()
{
    stack_t st{};
    sigaltstack(nullptr, &st);
    return st.ss_sp;
}

void fill_from_ucontext(PLAT_EXC *e, void *ucv)
{
    ucontext_t *uc = (ucontext_t *)ucv;
#if defined(__x86_64__)
    const greg_t *g = uc->uc_mcontext.gregs;
    e->srr0 = (uint32_t)g[REG_RIP];
    e->gpr[1] = (uint32_t)g[REG_RSP];
    e->gpr[3] = (uint32_t)g[REG_RDI];
    e->gpr[4] = (uint32_t)g[REG_RSI];
    e->gpr[5] = (uint32_t)g[REG_RDX];
    e->gpr[31] = (uint32_t)g[REG_RBP];
    e->cr = (uint32_t)g[REG_EFL];
#elif defined(__powerpc__)
    const unsigned long *g = uc->uc_mcontext.uc_regs->gregs;
    for (int i = 0; i < 32; i++)
        e->gpr[i] = (uint32_t)g[i];
    e->srr0 = (uint32_t)g[32];
    e->ctr = (uint32_t)g[35];
    e->lr = (uint32_t)g[36];
    e->xer = (uint32_t)g[37];
    e->cr = (uint32_t)g[38];
#endif
}

uint32_t ucontext_pc(void *ucv)
{
    ucontext_t *uc = (ucontext_t *)ucv;
#if defined(__x86_64__)
    return (uint32_t)uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__powerpc__)
    return (uint32_t)uc->uc_mcontext.uc_regs->gregs[32];
#endif
}

void set_ucontext_pc(void *ucv, uint32_t pc)
{
    ucontext_t *uc = (ucontext_t *)ucv;
#if defined(__x86_64__)
    uc->uc_mcontext.gregs[REG_RIP] = (greg_t)pc;
#elif defined(__powerpc__)
    uc->uc_mcontext.uc_regs->gregs[32] = pc;
#endif
}

// ---- the data-address breakpoint (the board's processor: its stores are the task's) ----------

const uint32_t kStepTrap = 0x7FE00008u;  // tw 31,0,0: an unconditional trap
const uint32_t kPage = 4096;

void watch_set(Cpu &c, uint32_t dac)
{
#if defined(__powerpc__) && !defined(__powerpc64__)
    uint32_t a = dac & ~7u;
    bool on = (dac & 2) && plat_ram_contains(a, 8);
    if (c.watch != 0 && c.step_at.load() == 0)
        plat_ram_protect(c.watch, 8, 0);
    c.watch = 0;
    if (on && (c.step_at.load() != 0 || plat_ram_protect(a, 8, 1) == 0))
        c.watch = a;  // (during a step the page is made read-only when it ends)
#else
    (void)c;
    (void)dac;
#endif
}

// A fault the watch explains and handles itself: the trap of a step (the store done, the page
// read-only again), or a store to the watched page outside the watched doubleword, or one the
// kernel itself makes there (stepped). A task's store to the doubleword is the processor's
// data-access exception: false, as for any other fault.
bool watch_fault(Cpu &c, int sig, siginfo_t *si, void *uc)
{
    uint32_t pc = ucontext_pc(uc);
    uint32_t at = c.step_at.load();
    if ((sig == SIGTRAP || sig == SIGILL) && at != 0 && pc == at) {
        if (!on_cpu_thread(c)) {  // another thread in the same code: its word comes back
            while (c.step_at.load() == at)
                sched_yield();
            return true;
        }
        plat_code_write(reinterpret_cast<void *>(static_cast<uintptr_t>(at)), &c.step_word, 4);
        c.step_at.store(0);
        if (c.watch != 0)
            plat_ram_protect(c.watch, 8, 1);
        return true;
    }
    if (sig != SIGSEGV || c.watch == 0 || !on_cpu_thread(c) || at != 0)
        return false;
    uint32_t a = plat_ram_addr(si->si_addr);
    if (a == 0 || (a & ~(kPage - 1)) != (c.watch & ~(kPage - 1)))
        return false;
    if (a >= c.watch && a < c.watch + 8 && c.kdepth == 0 && c.current != &c.kctx)
        return false;
    plat_ram_protect(c.watch, 8, 0);
    void *next = reinterpret_cast<void *>(static_cast<uintptr_t>(pc + 4));
    memcpy(&c.step_word, next, 4);
    if (plat_code_write(next, &kStepTrap, 4) == 0)
        c.step_at.store(pc + 4);
    // (else the page stays writable: the watch catches nothing until it is set again)
    return true;
}

uint32_t vector_of_signal(int sig, const siginfo_t *si, uint32_t pc, uint32_t *esr)
{
    switch (sig) {
    case SIGSEGV:
        return (uint32_t)(uintptr_t)si->si_addr == pc ? PLAT_VEC_ISI : PLAT_VEC_DSI;
    case SIGBUS:
        return si->si_code == BUS_ADRALN ? PLAT_VEC_ALIGN : PLAT_VEC_DSI;
    case SIGILL:
        *esr = 0x08000000;  // illegal instruction
        return PLAT_VEC_PROGRAM;
    case SIGTRAP:
        *esr = 0x02000000;  // trap instruction
        return PLAT_VEC_PROGRAM;
    default:
        return PLAT_VEC_PROGRAM;
    }
}

[[noreturn]] void kernel_fault_stop(const PLAT_EXC &e)
{
    fprintf(stderr, "platform: fault in kernel code (vector 0x%03X, PC 0x%08X, address 0x%08X)\n",
            e.vector, e.srr0, e.dear);
    abort();
}

// The kernel context: handles each fault on a stack of its own, then resumes the task that the
// kernel chooses. The faulted task stays suspended inside its signal handler, on a signal stack
// of its own, so that it can be resumed later (a breakpoint) or never (a held task).
void kernel_context_main(void *)
{
    Cpu &c = cpu();
    for (;;) {
        altstack_install(c);
        PLAT_EXC e = c.fault;
        if (!e.from_user) {
            c.kdepth++;
            c.ops->exception(&e);
            kernel_fault_stop(e);
        }
        c.kdepth = 1;
        c.ops->exception(&e);
        deliver_pending(c, &e);
        PLAT_CTX *next = c.ops->dispatch(&e);
        c.kdepth = 0;
        if (next == nullptr) {
            fprintf(stderr, "platform: no context to resume after a fault\n");
            abort();
        }
        c.current = next;
        plat_ctx_switch(&c.kctx, next);
    }
}

void reraise_default(int sig)
{
    signal(sig, SIG_DFL);
    raise(sig);
}

void fault_handler(int sig, siginfo_t *si, void *uc)
{
    Cpu &c = cpu();
    if (watch_fault(c, sig, si, uc))
        return;
    if (!c.ops || !on_cpu_thread(c) || c.current == &c.kctx || !c.kctx_ready) {
        reraise_default(sig);
        return;
    }
    PLAT_EXC &e = c.fault;
    memset(&e, 0, sizeof e);
    fill_from_ucontext(&e, uc);
    e.vector = vector_of_signal(sig, si, e.srr0, &e.esr);
    e.dear = (uint32_t)(uintptr_t)si->si_addr;
    e.srr1 = c.msr | (c.kdepth == 0 ? PLAT_MSR_PR : 0);
    e.from_user = c.kdepth == 0;
    e.host_signal = sig;

    PLAT_CTX *self = c.current;
    self->fault_uc = uc;
    self->fault_altstack = current_altstack();
    self->fault_resume_pc = 0;
    const void *lo = self->live_lo;
    size_t size = self->live_size;
    self->live_lo = self->fault_altstack;  // the stack this context resumes on
    self->live_size = kAltStackSize;
    plat_ctx_switch(self, &c.kctx);

    // resumed by the kernel: back to the task where it faulted, or where the kernel says
    if (self->fault_resume_pc)
        set_ucontext_pc(uc, self->fault_resume_pc);
    c.free_altstacks.push_back(self->fault_altstack);
    self->fault_uc = nullptr;
    self->fault_altstack = nullptr;
    self->live_lo = lo;
    self->live_size = size;
}

void install_fault_handlers()
{
    struct sigaction sa{};
    sa.sa_sigaction = fault_handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGFPE})
        sigaction(sig, &sa, nullptr);
}

// ---- the ticker: wakes the processor when the decrementer falls due (real clock) -----------

// Runs the polls due by `now` (host clock), or within half their period of it: near enough to
// share this wake-up; next_poll_ns says when the next one is due.
void run_polls(Cpu &c, uint64_t now)
{
    std::lock_guard<std::mutex> g(c.poll_mu);
    uint64_t next = kNoDeadline;
    for (CpuPoll &p : c.polls) {
        if (p.fn == nullptr)
            continue;
        if (now + p.period_ns / 2 >= p.due_ns) {
            p.fn(p.arg);
            p.due_ns = now + p.period_ns;
        }
        next = p.due_ns < next ? p.due_ns : next;
    }
    c.next_poll_ns.store(next);
}

void ticker_main()
{
    Cpu &c = cpu();
    std::unique_lock<std::mutex> l(c.mu);
    uint64_t fired = 0;  // the deadline last found due
    uint64_t rest = 0;   // no tick is delivered before this
    for (;;) {
        uint64_t d = c.dec_deadline_ns.load();
        uint64_t now = plat_clock_ns();
        uint64_t wake;
        bool due = false;
        if (d == kNoDeadline || plat_clock_is_virtual()) {
            wake = kNoDeadline;
        } else if (now < d || now < rest) {
            wake = d > rest ? d : rest;
        } else {
            due = true;
            // The next delivery comes a quantum of host time later at the soonest: the ticks that
            // fall due meanwhile are taken together. A board clock faster than the host's would
            // otherwise wake the processor once per tick, tens of thousands of times a host
            // second, and the hand-over alone would starve its tasks. A periodic tick is looked
            // for where its next period ends: the processor moves the deadline there when it
            // takes this one, and tells no one.
            uint64_t period = fired != 0 && d > fired ? d - fired : 0;
            fired = d;
            rest = now + (uint64_t)std::chrono::nanoseconds(kTickerQuantum).count() *
                             plat_clock_rate();
            wake = d + period > rest ? d + period : rest;
        }
        c.ticker_wake_ns.store(wake);
        if (due) {
            c.attention.store(1);
            c.idle_cv.notify_all();
        }
        // A deadline published while this look was made was not told to the ticker: look again.
        if (c.dec_deadline_ns.load() != d)
            continue;
        uint64_t host_now = plat_spin_now_ns();
        if (c.next_poll_ns.load() != kNoDeadline) {
            l.unlock();
            run_polls(c, host_now);
            l.lock();
        }
        // read after the lock is back: one added meanwhile was told to a ticker not yet waiting
        uint64_t poll = c.next_poll_ns.load();
        uint64_t wait = wake == kNoDeadline ? 20000000u : plat_clock_host_ns(wake - now);
        if (poll != kNoDeadline)
            wait = poll <= host_now ? 0 : (poll - host_now < wait ? poll - host_now : wait);
        c.tick_cv.wait_for(l, std::chrono::nanoseconds(wait));
        c.ticker_wake_ns.store(0);
    }
}

void start_ticker()
{
    static std::once_flag once;
    std::call_once(once, [] { std::thread(ticker_main).detach(); });
}

}  // namespace

// ---- public interface ---------------------------------------------------------------------

extern "C" void plat_cpu_reset(void)
{
    Cpu &c = cpu();
    if (c.kctx_ready)
        plat_ctx_free(&c.kctx);
    c.ops = nullptr;
    c.stopped = nullptr;
    c.kdepth = 1;  // the processor starts in supervisor mode with interrupts off
    c.msr = PLAT_MSR_ME;
    memset(c.spr, 0, sizeof c.spr);
    c.spr[PLAT_SPR_PVR] = 0x80210030;  // e500v2
    c.stop_idle = 0;
    c.pic = nullptr;
    c.critical = nullptr;
    c.quiet.store(nullptr);
    c.idle_ns = 0;
    c.lines.store(0);
    c.attention.store(0);
    c.stop_req.store(0);
    c.dec_armed = false;
    publish_deadline(c);
    c.thread = pthread_self();
    plat_ctx_init_thread(&c.boot);
    c.current = &c.boot;
    c.kctx_ready = plat_ctx_init(&c.kctx, kernel_context_main, nullptr, 256 * 1024) == 0;
    if (!current_altstack())
        altstack_install(c);
    install_fault_handlers();
    start_ticker();
}

extern "C" void plat_cpu_install(const PLAT_KERNEL_OPS *ops)
{
    cpu().ops = ops;
}

extern "C" void plat_cpu_run(PLAT_CTX *ctx)
{
    Cpu &c = cpu();
    c.kdepth = 0;
    c.msr |= PLAT_MSR_EE | PLAT_MSR_PR;
    c.current = ctx;
    plat_ctx_switch(&c.boot, ctx);
}

extern "C" void plat_cpu_continue(void)
{
    Cpu &c = cpu();
    PLAT_CTX *ctx = c.stopped;
    if (!ctx)
        return;
    c.stopped = nullptr;
    c.current = ctx;
    plat_ctx_switch(&c.boot, ctx);
}

extern "C" void plat_cpu_stop(void)
{
    Cpu &c = cpu();
    c.stop_req.store(1);
    plat_cpu_attention();
}

extern "C" void plat_cpu_stop_when_idle(int on)
{
    cpu().stop_idle = on;
}

extern "C" PLAT_CTX *plat_cpu_current(void)
{
    return cpu().current;
}

extern "C" int plat_cpu_in_kernel(void)
{
    return cpu().kdepth > 0;
}

extern "C" void plat_syscall(void *pkt)
{
    Cpu &c = cpu();
    PLAT_EXC e;
    memset(&e, 0, sizeof e);
    fill_call_frame(&e, PLAT_VEC_SYSCALL, __builtin_return_address(0), __builtin_frame_address(0));
    e.arg = pkt;
    e.gpr[3] = (uint32_t)(uintptr_t)pkt;
    if (c.kdepth > 0) {  // kernel code using a task-side call: nested, no scheduling decision
        c.kdepth++;
        c.ops->exception(&e);
        c.kdepth--;
        return;
    }
    e.from_user = 1;
    c.kdepth = 1;
    c.ops->exception(&e);
    if (c.attention.load(std::memory_order_relaxed)) {
        c.attention.store(0);
        deliver_pending(c, &e);
    }
    exit_to_user(c, &e);
}

extern "C" void plat_boundary(void)
{
    Cpu &c = cpu();
    if (!c.attention.load(std::memory_order_relaxed) || !interrupts_enabled(c))
        return;
    c.attention.store(0);
    if (c.stop_req.load())
        do_stop(c);
    if (crit_pending(c) || dec_pending(c) || ext_pending(c)) {
        PLAT_EXC e;
        memset(&e, 0, sizeof e);
        fill_call_frame(&e, PLAT_VEC_EXTERNAL, __builtin_return_address(0),
                        __builtin_frame_address(0));
        e.from_user = 1;
        enter_from_user(c, &e);
    }
}

extern "C" void plat_idle_wait(void)
{
    Cpu &c = cpu();
    for (;;) {
        c.attention.store(0);
        if (c.stop_req.load() && c.kdepth == 0) {
            do_stop(c);
            return;
        }
        bool device = crit_pending(c) || ext_pending(c);
        if (device || dec_pending(c)) {
            if (c.idle_waited) {
                c.idle_waited = false;
                if (device)
                    plat_spin_end(&c.idle_spin);
                else
                    c.idle_spin.budget_ns /= 2;
            }
            PLAT_EXC e;
            memset(&e, 0, sizeof e);
            fill_call_frame(&e, PLAT_VEC_EXTERNAL, __builtin_return_address(0),
                            __builtin_frame_address(0));
            if (c.kdepth > 0) {  // the kernel waiting for an interrupt: handlers run nested
                c.kdepth++;
                deliver_pending(c, &e);
                c.kdepth--;
            } else {
                e.from_user = 1;
                enter_from_user(c, &e);
            }
            return;
        }
        if (c.stop_idle && c.kdepth == 0) {
            do_stop(c);
            return;
        }
        // Going idle: what the models held back goes first (an answer it brings wakes the wait).
        run_quiet(c);
        uint64_t t0 = plat_clock_ns();
        if (!c.idle_waited) {
            c.idle_waited = true;
            uint64_t until = plat_spin_begin(&c.idle_spin);
            while (c.attention.load() == 0 && plat_spin_more(&c.idle_spin, until)) {
            }
        }
        if (c.attention.load() == 0) {
            std::unique_lock<std::mutex> l(c.mu);
            c.idle_cv.wait_for(l, std::chrono::milliseconds(50),
                               [&] { return c.attention.load() != 0; });
        }
        c.idle_ns += plat_clock_ns() - t0;
    }
}

extern "C" void plat_fault(uint32_t vector, uint32_t dear)
{
    Cpu &c = cpu();
    PLAT_EXC e;
    memset(&e, 0, sizeof e);
    fill_call_frame(&e, vector, __builtin_return_address(0), __builtin_frame_address(0));
    e.dear = dear;
    if (!c.ops) {
        fprintf(stderr, "platform: fault (vector 0x%03X, address 0x%08X) before the kernel runs\n",
                vector, dear);
        abort();
    }
    if (c.kdepth > 0) {
        c.kdepth++;
        c.ops->exception(&e);
        c.kdepth--;
        return;
    }
    e.from_user = 1;
    enter_from_user(c, &e);
}

extern "C" void plat_fault_resume_regs(PLAT_CTX *ctx, const PLAT_EXC *regs)
{
    if (ctx == nullptr || ctx->fault_uc == nullptr || regs == nullptr)
        return;
#if defined(__powerpc__)
    ucontext_t *uc = (ucontext_t *)ctx->fault_uc;
    unsigned long *g = uc->uc_mcontext.uc_regs->gregs;
    for (int i = 0; i < 32; i++)
        g[i] = regs->gpr[i];
    g[32] = regs->srr0;
    g[35] = regs->ctr;
    g[36] = regs->lr;
    g[37] = regs->xer;
    g[38] = regs->cr;
#endif
}

extern "C" uint32_t plat_msr_get(void)
{
    Cpu &c = cpu();
    return c.kdepth > 0 ? (c.msr & ~(PLAT_MSR_EE | PLAT_MSR_PR)) : c.msr;
}

extern "C" void plat_msr_set(uint32_t msr)
{
    Cpu &c = cpu();
    c.msr = (c.msr & PLAT_MSR_PR) | (msr & ~PLAT_MSR_PR);
    if (msr & PLAT_MSR_EE)
        plat_cpu_attention();
}

extern "C" uint32_t plat_spr_get(uint32_t spr)
{
    Cpu &c = cpu();
    switch (spr) {
    case PLAT_SPR_TBL_R:
        return (uint32_t)tb_now();
    case PLAT_SPR_TBU_R:
        return (uint32_t)(tb_now() >> 32);
    case PLAT_SPR_DEC: {
        dec_update(c);
        uint64_t now = tb_now();
        return c.dec_armed && c.dec_deadline_tb > now ? (uint32_t)(c.dec_deadline_tb - now) : 0;
    }
    case PLAT_SPR_TSR:
        dec_update(c);
        return c.spr[spr];
    default:
        return spr < 1024 ? c.spr[spr] : 0;
    }
}

extern "C" void plat_spr_set(uint32_t spr, uint32_t value)
{
    Cpu &c = cpu();
    if (spr >= 1024)
        return;
    switch (spr) {
    case PLAT_SPR_DEC:
        c.dec_armed = value != 0;
        c.dec_deadline_tb = tb_now() + value;
        publish_deadline(c);
        break;
    case PLAT_SPR_TSR:  // write one to clear
        c.spr[spr] &= ~value;
        plat_cpu_attention();
        break;
    case PLAT_SPR_TCR:
        c.spr[spr] = value;
        plat_cpu_attention();
        break;
    case PLAT_SPR_DAC1:
        c.spr[spr] = value;
        watch_set(c, value);
        break;
    default:
        c.spr[spr] = value;
        break;
    }
}

extern "C" uint64_t plat_timebase(void)
{
    return tb_now();
}

extern "C" uint32_t plat_timebase_hz(void)
{
    return kTimebaseHz;
}

extern "C" void plat_irq_raise(unsigned line)
{
    if (line >= 64)
        return;
    cpu().lines.fetch_or(1ull << line, std::memory_order_release);
    plat_cpu_attention();
}

extern "C" void plat_irq_lower(unsigned line)
{
    if (line >= 64)
        return;
    cpu().lines.fetch_and(~(1ull << line), std::memory_order_release);
}

extern "C" uint64_t plat_irq_lines(void)
{
    return cpu().lines.load(std::memory_order_acquire);
}

extern "C" void plat_cpu_set_critical(int (*critical_asserted)(uint64_t lines))
{
    cpu().critical = critical_asserted;
}

extern "C" void plat_cpu_set_pic(int (*external_asserted)(uint64_t lines))
{
    cpu().pic = external_asserted;
}

extern "C" int plat_cpu_poll_add(void (*fn)(void *), void *arg, uint64_t period_ns)
{
    Cpu &c = cpu();
    {
        std::lock_guard<std::mutex> g(c.poll_mu);
        CpuPoll *free_slot = nullptr;
        for (CpuPoll &p : c.polls)
            if (p.fn == nullptr && free_slot == nullptr)
                free_slot = &p;
        if (free_slot == nullptr)
            return -1;
        uint64_t now = plat_spin_now_ns();
        *free_slot = CpuPoll{fn, arg, period_ns ? period_ns : 1, now + period_ns};
        if (free_slot->due_ns < c.next_poll_ns.load())
            c.next_poll_ns.store(free_slot->due_ns);
    }
    start_ticker();
    std::lock_guard<std::mutex> l(c.mu);
    c.tick_cv.notify_all();
    return 0;
}

extern "C" void plat_cpu_poll_remove(void (*fn)(void *), void *arg)
{
    Cpu &c = cpu();
    std::lock_guard<std::mutex> g(c.poll_mu);  // waits for a call that is running
    for (CpuPoll &p : c.polls)
        if (p.fn == fn && p.arg == arg)
            p = CpuPoll{};
}

extern "C" void plat_cpu_set_quiet_hook(void (*hook)(void))
{
    cpu().quiet.store(hook, std::memory_order_release);
}

extern "C" void plat_cpu_attention(void)
{
    Cpu &c = cpu();
    c.attention.store(1);
    std::lock_guard<std::mutex> l(c.mu);
    c.idle_cv.notify_all();
}

extern "C" uint64_t plat_cpu_idle_ns(void)
{
    return cpu().idle_ns;
}
