// The processor layer: the kernel's entries from the simulated core (exception and dispatch),
// task contexts and register frames, fault handling, machine state, atomics and caches.
//
// Each task slot has a platform context. On the board's own processor a task with a stack of
// kBoardStackMin or more in board RAM runs on that stack, so its frames are board memory (the
// debugger's call stacks, a snapshot). Any other task runs on a host stack of the platform's,
// and the stack recorded in its TCB is bookkeeping, brought up to the host stack's depth when
// asked (cpu_stack_sync). A task's register area holds the frame
// of its last switch-out as far as the platform reports registers.
#include "rko/cpu.h"

#include <string.h>

#include "plat/cpu.h"
#include "plat/ctx.h"
#include "plat/dev.h"
#include "plat/ram.h"
#include "plat/regmap/qz9_cpld.h"
#include "rko/boardsvc.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/led.h"
#include "rko/nmi.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/trap.h"

extern "C" {
DBG_FUNC1 dbgFunc1;
DBG_FUNC2 dbgFunc2;
UINT32 first_unexpected;
UINT32 more_unexpected;
PPC_SAVE_REGS saved_regs;
PPC_SAVE_REGS *gRegSet;
SYSTEM_TICK_FUNC systemTick;
}

namespace {

// At most this many due ticks are taken in one decrementer entry, so that a long stall of the
// host does not keep the other exceptions waiting.
constexpr UINT32 kMaxTicksPerEntry = 64;

// Tasks on their stacks in board RAM: the board's processor only (the host's code of another
// one needs more room than the board's stack sizes give), and stacks from this size up.
#if defined(__powerpc__) && !defined(__powerpc64__)
constexpr bool kBoardStacks = true;
#else
constexpr bool kBoardStacks = false;
#endif
constexpr size_t kBoardStackMin = 16 * 1024 - 64;

PLAT_CTX g_ctx[RKO_MAX_TASKS];
bool g_ctx_live[RKO_MAX_TASKS];
PLAT_EXC *g_exc;            // the innermost kernel entry
RKOCPU g_cpu;
EXCEPTION_FRAME g_excframe;
PPC_SAVE_REGS g_smi_regs;   // frame of the last diagnostic stop
UINT32 g_smi_entries;


void fill_frame(PPC_SAVE_REGS *f, const PLAT_EXC *e)
{
    f->super.srr0 = e->srr0;
    f->super.srr1 = e->from_user ? (e->srr1 | CPU_MSR_PR) : (e->srr1 & ~CPU_MSR_PR);
    f->user.cr = e->cr;
    f->user.xer = e->xer;
    f->user.lr = e->lr;
    f->user.ctr = e->ctr;
    memcpy(f->user.gpr, e->gpr, sizeof f->user.gpr);
}

void resume_frame(PLAT_CTX *ctx, const PPC_SAVE_REGS *f)
{
    PLAT_EXC e;
    memset(&e, 0, sizeof e);
    e.srr0 = f->super.srr0;
    e.cr = f->user.cr;
    e.xer = f->user.xer;
    e.lr = f->user.lr;
    e.ctr = f->user.ctr;
    memcpy(e.gpr, f->user.gpr, sizeof e.gpr);
    plat_fault_resume_regs(ctx, &e);
}

bool from_task(const PPC_SAVE_REGS *regs)
{
    return (regs->super.srr1 & CPU_MSR_PR) != 0 && task_current() != nullptr;
}

// A stop for the debugger: the task that met the exception is stopped (the debugger kept its
// state), then the debugger's event, when one is set, tells the debugger task. A task left
// running would only meet the same word again.
void debugger_stop(TCB *t)
{
    task_stop(RKO_TCB_OF(t));
    if (g_excframe.event != nullptr)
        task_triggerevt(g_excframe.event);
}

void cpu_task_entry(void *arg)
{
    RKO_TCB *t = static_cast<RKO_TCB *>(arg);
    t->tcbuser.tcb_codebase();
    // Returning from a start function branches to address 0: an instruction fetch fault, which
    // holds the task.
    plat_fault(PLAT_VEC_ISI, 0);
    for (;;)
        plat_idle_wait();
}

void fault(PLAT_EXC *e)
{
    PPC_SAVE_REGS f;
    memset(&f, 0, sizeof f);
    fill_frame(&f, e);
    switch (e->vector) {
    case PLAT_VEC_DSI:
        ExceptionDataAccess(&f);
        break;
    case PLAT_VEC_ISI:
        ExceptionInstructionAccess(&f);
        break;
    case PLAT_VEC_ALIGN:
        ExceptionAlignment(&f);
        break;
    case PLAT_VEC_PROGRAM:
        ExceptionProgram(&f);
        break;
    case PLAT_VEC_DEC:
        ExceptionDecrementer(&f);
        break;
    case PLAT_VEC_FIT:
        ExceptionTimer(&f);
        break;
    case PLAT_VEC_WATCHDOG:
        ExceptionWatchdog(&f);
        break;
    case PLAT_VEC_DTLB:
        ExceptionTLBMiss2(&f);
        break;
    case PLAT_VEC_ITLB:
        ExceptionTLBMiss1(&f);
        break;
    case PLAT_VEC_DEBUG:
        ExceptionTrace(&f);
        break;
    case PLAT_VEC_CRITICAL:
        ExceptionCritical(&f);
        break;
    case PLAT_VEC_MCHECK:
        ExceptionMachineCheck(&f);
        break;
    default:
        cpu_unexpected(0, "Unknown", 255, &f);
        break;
    }
}

void k_exception(PLAT_EXC *e)
{
    PLAT_EXC *outer = g_exc;
    g_exc = e;
    switch (e->vector) {
    case PLAT_VEC_SYSCALL:
        trap_exc_handler(static_cast<TRAP_PKT *>(e->arg));
        break;
    case PLAT_VEC_EXTERNAL:
        hwisr_vectorint();
        break;
    default:
        fault(e);
        break;
    }
    g_exc = outer;
}

// The exit to a task: the scheduling decision, and the switch when it chose another task.
PLAT_CTX *k_dispatch(PLAT_EXC *e)
{
    if (rkoctx.rkotask == nullptr)
        return plat_cpu_current();
    RKO_TCB *prev = task_current();
    RKO_TCB *next = task_check_switch();
    if (next != prev && prev != nullptr)
        fill_frame(cpu_getregs(TCB_OF(prev)), e);
    if (next != nullptr)
        task_read_resume(next);
    int i = task_slot_index(next);
    if (i < 0 || !g_ctx_live[i])
        return plat_cpu_current();
    // A task stopped in a fault (a breakpoint) resumes with its saved frame as it is now.
    if (next != prev && g_ctx[i].fault_uc != nullptr)
        resume_frame(&g_ctx[i], cpu_getregs(TCB_OF(next)));
    return &g_ctx[i];
}

const PLAT_KERNEL_OPS kOps = {k_exception, k_dispatch};

}  // namespace

// ---- set-up ---------------------------------------------------------------------------------

extern "C" void cpu_install_vectors(void)
{
    plat_cpu_install(&kOps);
}

extern "C" UINT32 cpu_init(void)
{
    memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.cpuid = RKOCPU_ID;
    rkoctx.rkocpu = &g_cpu;
    memset(&g_excframe, 0, sizeof g_excframe);
    rkoctx.rkoexcframe = &g_excframe;
    rkoctx.rkosaveregs = nullptr;
    memset(&saved_regs, 0, sizeof saved_regs);
    first_unexpected = more_unexpected = 0;
    gRegSet = nullptr;
    g_smi_entries = 0;
    dbgFunc1 = nullptr;
    dbgFunc2 = nullptr;
    cpu_install_vectors();
    return 0;  // the e500 needs nothing more here
}

extern "C" UINT32 cpu_sysinfo_init(struct SYSINFO *sysinfo)
{
    if (sysinfo != nullptr)
        sysinfo->cpu.idle_delay = SYSCPU_IDLE_DELAY;
    return 0;
}

extern "C" int cpu_caller_is_task(void)
{
    return g_exc != nullptr && g_exc->from_user && g_exc->vector == PLAT_VEC_SYSCALL;
}

extern "C" UINT32 cpu_addr32(const void *p)
{
    UINT32 a = plat_ram_addr(p);
    return a != 0 ? a : (UINT32)(uintptr_t)p;
}

// ---- task contexts and frames ---------------------------------------------------------------

extern "C" PPC_SAVE_REGS *cpu_getregs(TCB *tcb)
{
    FULL_TCB *f = task_full_tcb(RKO_TCB_OF(tcb));
    if (f == nullptr)
        return nullptr;
    return reinterpret_cast<PPC_SAVE_REGS *>(f->tcbregarea + TCB_REGAREA_LEN -
                                             sizeof(PPC_SAVE_REGS));
}

extern "C" UINT32 cpu_getPC(TCB *tcb)
{
    PPC_SAVE_REGS *r = cpu_getregs(tcb);
    return r ? r->super.srr0 : 0;
}

extern "C" UINT32 cpu_getSP(TCB *tcb)
{
    PPC_SAVE_REGS *r = cpu_getregs(tcb);
    return r ? r->user.gpr[1] : 0;
}

extern "C" UINT32 cpu_init_tcbregs(RKO_TCB *rkotcb, TASK_ENTRY start, UINT32 stack_pointer,
                                   UINT32 flags)
{
    int i = task_slot_index(rkotcb);
    PPC_SAVE_REGS *r = cpu_getregs(TCB_OF(rkotcb));
    if (i < 0 || r == nullptr)
        return TASK_ERR_INVALID_TCB;
    task_read_forget(rkotcb);
    memset(r, 0, sizeof *r);
    r->super.srr0 = cpu_addr32(reinterpret_cast<const void *>(start));
    r->super.srr1 = (plat_msr_get() & ~CPU_MSR_PR) | CPU_MSR_EE |
                    ((flags & TASK_MODE_USER) ? CPU_MSR_PR : 0);
    r->user.gpr[1] = stack_pointer;
    for (UINT32 n = 2; n < 32; n++)
        r->user.gpr[n] = 0xEEDD0000u | (((n / 10) << 4 | (n % 10)) << 8) | rkotcb->pid;

    if (g_ctx_live[i])
        plat_ctx_free(&g_ctx[i]);
    g_ctx_live[i] = false;
    UINT8 *lo = rkotcb->tcbuser.tcbstackbase;
    size_t size = (size_t)(rkotcb->tcbuser.tcbstacktop - lo);
    int rc = lo != nullptr && kBoardStacks && size >= kBoardStackMin
                 ? plat_ctx_init_on(&g_ctx[i], cpu_task_entry, rkotcb, lo, size)
                 : plat_ctx_init(&g_ctx[i], cpu_task_entry, rkotcb, size + 32);
    if (rc != 0)
        return TASK_ERR_NO_MEMORY;
    g_ctx_live[i] = true;
    return 0;
}

extern "C" void cpu_stack_sync(void)
{
    for (int i = 0; i < RKO_MAX_TASKS; i++) {
        if (!g_ctx_live[i])
            continue;
        const TCB &u = static_cast<const RKO_TCB *>(g_ctx[i].arg)->tcbuser;
        if (u.tcbstackbase == nullptr || u.tcbstacktop <= u.tcbstackbase)
            continue;
        size_t size = (size_t)(u.tcbstacktop - u.tcbstackbase);
        size_t used = plat_ctx_stack_used(&g_ctx[i]);
        for (UINT8 *p = u.tcbstacktop - (used < size ? used : size); p < u.tcbstacktop; p++)
            if (*p == 0xFF)
                *p = 0;
    }
}

extern "C" void cpu_switch_in(RKO_TCB *rkotcb)
{
    int i = task_slot_index(rkotcb);
    if (i >= 0 && g_ctx_live[i])
        plat_cpu_run(&g_ctx[i]);
}

extern "C" void cpu_ctx_release_all(void)
{
    for (int i = 0; i < RKO_MAX_TASKS; i++) {
        if (g_ctx_live[i])
            plat_ctx_free(&g_ctx[i]);
        g_ctx_live[i] = false;
    }
}

extern "C" void taskSaveState(PPC_SAVE_REGS *savedRegSet)
{
    RKO_TCB *t = task_current();
    PPC_SAVE_REGS *r = t ? cpu_getregs(TCB_OF(t)) : nullptr;
    if (r != nullptr && savedRegSet != nullptr) {
        r->super = savedRegSet->super;
        r->user = savedRegSet->user;
    }
}

extern "C" void SaveExceptionFrame(PPC_SAVE_REGS *regs, UINT32 type)
{
    g_excframe.MSR = plat_msr_get();
    g_excframe.SRR0 = regs->super.srr0;
    g_excframe.SRR1 = regs->super.srr1;
    g_excframe.exc_type = type;
}

// ---- faults ---------------------------------------------------------------------------------

extern "C" TCB *cpu_unexpected(UINT32 exc_code, const char *exc_desc, UINT32 hold_task,
                               PPC_SAVE_REGS *reg_set)
{
    const char *fn = "cpu_unexpected";
    if (first_unexpected == 0) {
        first_unexpected = exc_code ? exc_code : 0xFFFFFFFFu;
        saved_regs = *reg_set;
        rkoctx.rkosaveregs = &saved_regs;
        rko_led_set_exc(10, 1);
        rko_led_log(0x101, exc_code);
        SaveExceptionFrame(reg_set, exc_code);
    } else if (++more_unexpected > CPU_UNEXPECTED_LIMIT) {
        rko_log_exc(fn, "too many unexpected - entering SMI...");
        ExceptionSysManagement(reg_set);
        return nullptr;
    }
    rko_log_exc(fn, "EXCEPTION: %s, PC: 0x%08X, SR: 0x%08X", exc_desc, reg_set->super.srr0,
                reg_set->super.srr1);
    if (from_task(reg_set)) {
        TCB *t = rko_task_getcurr();
        if (hold_task != 0) {
            rko_log_exc(fn, "holding task: %s (0x%08X)", rko_task_name(t), cpu_addr32(t));
            task_hold(RKO_TCB_OF(t));
        }
        return t;
    }
    rko_log_exc(fn, "supervisor level exception - entering SMI...");
    ExceptionSysManagement(reg_set);
    return nullptr;
}

extern "C" void ExceptionSysManagement(PPC_SAVE_REGS *savedRegSet)
{
    rko_led_set_exc(6, 1);
    rko_led_set_exc(12, 1);
    SaveExceptionFrame(savedRegSet, EXC_SMI);
    g_smi_regs = *savedRegSet;
    gRegSet = &g_smi_regs;
    g_smi_entries++;
    rko_log_exc("ExceptionSysManagement", "diagnostic stop, PC: 0x%08X", savedRegSet->super.srr0);
    nmi_loop();
    // A task that brought the board here is stopped, so that its fault does not repeat at once.
    if (from_task(savedRegSet))
        task_stop(nullptr);
    rko_led_set_exc(12, 0);
    rko_led_set_exc(6, 0);
}

// ---- critical input and machine check: both end in a restart through the boot ROM ----------

namespace {
CPU_RESTART_HOOK g_restart;
const UINT32 kBootRomReset = 0xFE000100u;
const UINT32 kBootRomR31 = 0xFFFF0000u;
}  // namespace

// The NMI request's own clearing, by the host link (tasks/hcomm).
extern "C" void nmi_clr_int(void);

extern "C" void cpu_set_restart_hook(CPU_RESTART_HOOK hook)
{
    g_restart = hook;
}

extern "C" void cpu_restart(UINT32 address, UINT32 r31)
{
    icache_disable();
    dcache_disable();
    setMSR(0);
    if (g_restart != nullptr) {
        g_restart(address, r31);
        return;
    }
    rko_board_hostlink_restart();  // the board process's restart, when it has a host link
    // Nothing on this platform can run the boot ROM: the board stops, and its process ends.
    rko_log_exc("cpu_restart", "restart at 0x%08X (r31 0x%08X): board stops", address, r31);
    plat_cpu_stop();
}

extern "C" void ExceptionCritical(PPC_SAVE_REGS *savedRegSet)
{
    taskSaveState(savedRegSet);
    SaveExceptionFrame(savedRegSet, EXC_SMI);
    g_smi_regs = *savedRegSet;
    gRegSet = &g_smi_regs;  // the host reads the interrupted context's registers
    g_smi_entries++;
    nmi_loop();
    nmi_clr_int();
    cpu_restart(kBootRomReset, kBootRomR31);
}

extern "C" void ExceptionMachineCheck(PPC_SAVE_REGS *savedRegSet)
{
    rko_log_exc("cpu_exc", "machine check, PC: 0x%08X", savedRegSet->super.srr0);
    m8568_hws_reset();
    UINT32 r31 = (plat_reg_read8(QZ9_CPLD_REG(swTest)) & QZ9_SWTEST_BOOT_FLAG) ? 1 : kBootRomR31;
    cpu_restart(kBootRomReset, r31);
}

extern "C" UINT32 cpu_sysmgmt_entries(void)
{
    return g_smi_entries;
}

extern "C" void ExceptionDataAccess(PPC_SAVE_REGS *regs)
{
    TCB *t = cpu_unexpected(EXC_DATA_ACCESS, "Data Access", 0, regs);
    if (t == nullptr)
        return;
    if (dbgFunc1 != nullptr) {
        dbgFunc1(t, regs->super.srr0);
        debugger_stop(t);
        return;
    }
    rko_log_exc("cpu_exc", "ExceptionDataAccess:dbgFunc null");
    task_hold(RKO_TCB_OF(t));
}

extern "C" void ExceptionProgram(PPC_SAVE_REGS *regs)
{
    if (!from_task(regs)) {
        cpu_unexpected(EXC_PROGRAM, "Program", 255, regs);
        return;
    }
    TCB *t = rko_task_getcurr();
    if (dbgFunc2 == nullptr) {
        rko_log_exc("cpu_exc", "ExceptionProgram:dbgFunc null (task=%s, PC=0x%08X)", rko_task_name(t),
                    regs->super.srr0);
        task_hold(RKO_TCB_OF(t));
        return;
    }
    if (dbgFunc2(t, regs->super.srr0) != 0) {
        SaveExceptionFrame(regs, EXC_BREAKPOINT);
        debugger_stop(t);
        return;
    }
    cpu_unexpected(EXC_PROGRAM, "Program", 255, regs);
}

extern "C" void ExceptionInstructionAccess(PPC_SAVE_REGS *regs)
{
    cpu_unexpected(EXC_INSTR_ACCESS, "Instruction Access", 255, regs);
}

extern "C" void ExceptionAlignment(PPC_SAVE_REGS *regs)
{
    cpu_unexpected(EXC_ALIGNMENT, "Alignment", 255, regs);
}

extern "C" void ExceptionTimer(PPC_SAVE_REGS *regs)
{
    cpu_unexpected(EXC_FIT, "Fixed Interval Timer", 255, regs);
}

extern "C" void ExceptionWatchdog(PPC_SAVE_REGS *regs)
{
    cpu_unexpected(EXC_WATCHDOG, "Watchdog Timer", 255, regs);
}

extern "C" void ExceptionTLBMiss1(PPC_SAVE_REGS *regs)
{
    cpu_unexpected(EXC_ITLB, "Invalid Instruction Address", 255, regs);
}

extern "C" void ExceptionTLBMiss2(PPC_SAVE_REGS *regs)
{
    cpu_unexpected(EXC_DTLB, "Invalid Address for Data Read", 255, regs);
}

extern "C" void ExceptionTrace(PPC_SAVE_REGS *regs)
{
    cpu_unexpected(EXC_TRACE, "Trace", 255, regs);
}

extern "C" void ExceptionDecrementer(PPC_SAVE_REGS *regs)
{
    // Ticks that fell due while the processor was busy are all taken in this one entry, in
    // order: a board clock running faster than the host's (or a busy host) would otherwise
    // spend its time entering and leaving the exception once per millisecond tick.
    for (UINT32 n = 0; n < kMaxTicksPerEntry; n++) {
        if (systemTick != nullptr)
            systemTick(regs->super.srr0);
        hw_handle_dec();
        if (!(plat_spr_get(PLAT_SPR_TSR) & PLAT_TSR_DIS))
            break;
    }
}

// ---- machine state and special registers ----------------------------------------------------

extern "C" UINT32 getMSR(void)
{
    return plat_msr_get();
}

extern "C" void setMSR(UINT32 msr)
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    plat_msr_set(msr);
}

extern "C" UINT32 cpu_int_disable(void)
{
    setMSR(getMSR() & ~CPU_MSR_EE);
    return 0;
}

extern "C" UINT32 cpu_int_enable(void)
{
    setMSR(getMSR() | CPU_MSR_EE);
    return 0;
}

extern "C" void setDEC(UINT32 value) { plat_spr_set(PLAT_SPR_DEC, value); }
extern "C" void setDECAR(UINT32 value) { plat_spr_set(PLAT_SPR_DECAR, value); }
extern "C" void setTCR(UINT32 value) { plat_spr_set(PLAT_SPR_TCR, value); }
extern "C" void setTSR(UINT32 value) { plat_spr_set(PLAT_SPR_TSR, value); }
extern "C" void setDABR(UINT32 value) { plat_spr_set(PLAT_SPR_DAC1, value); }
extern "C" UINT32 getDABR(void) { return plat_spr_get(PLAT_SPR_DAC1); }
extern "C" UINT32 getPVR(void) { return plat_spr_get(PLAT_SPR_PVR); }
extern "C" UINT32 getHID0(void) { return plat_spr_get(PLAT_SPR_HID0); }
extern "C" UINT32 getHID1(void) { return plat_spr_get(PLAT_SPR_HID1); }

// ---- atomics --------------------------------------------------------------------------------
// The compiler's atomics are the reserve-and-store-conditional loops on the board's core.

extern "C" UINT32 test_and_set(volatile UINT32 *addr, UINT32 value)
{
    UINT32 old = 0;
    __atomic_compare_exchange_n(addr, &old, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return old;
}

extern "C" UINT32 compare_and_swap(volatile UINT32 *addr, UINT32 expected, UINT32 newval)
{
    UINT32 old = expected;
    __atomic_compare_exchange_n(addr, &old, newval, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return old;
}

extern "C" void *compare_and_swap_ptr(void *volatile *addr, void *expected, void *newval)
{
    void *old = expected;
    __atomic_compare_exchange_n(addr, &old, newval, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return old;
}

extern "C" void *list_insert(void *volatile *head, void *element, UINT32 link_offset)
{
    void **link = reinterpret_cast<void **>(static_cast<UINT8 *>(element) + link_offset);
    void *old = __atomic_load_n(head, __ATOMIC_ACQUIRE);
    do {
        *link = old;
    } while (!__atomic_compare_exchange_n(head, &old, element, true, __ATOMIC_SEQ_CST,
                                          __ATOMIC_ACQUIRE));
    return old;
}

// ---- caches ---------------------------------------------------------------------------------

namespace {
const UINT32 kL1Enable = 0x1, kL1Invalidate = 0x2, kL1Parity = 0x10000;

void l1_write(UINT32 spr, UINT32 value)
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    plat_spr_set(spr, value);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
}  // namespace

extern "C" void icache_disable(void)
{
    l1_write(PLAT_SPR_L1CSR1, plat_spr_get(PLAT_SPR_L1CSR1) & ~kL1Enable);
}

extern "C" void dcache_disable(void)
{
    l1_write(PLAT_SPR_L1CSR0, plat_spr_get(PLAT_SPR_L1CSR0) & ~kL1Enable);
}

extern "C" void dcache_enable(void)
{
    l1_write(PLAT_SPR_L1CSR0, plat_spr_get(PLAT_SPR_L1CSR0) | kL1Invalidate);
    l1_write(PLAT_SPR_L1CSR0, (plat_spr_get(PLAT_SPR_L1CSR0) & ~kL1Invalidate) | kL1Enable |
                                  kL1Parity);
}

extern "C" void unlock_ram_in_cache(void)
{
    // the simulated core has no cache-locked boot RAM to give back
}
