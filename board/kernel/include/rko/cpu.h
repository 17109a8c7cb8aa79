// The processor layer: saved register frames, the exception record, fault handling, the
// interrupt table, machine-state and special-register access, atomics and caches.
#pragma once
#include "rko/task.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RKOCPU_ID RKO_ID('!', 'c', 'p', 'u')
#define CPU_MSR_EE 0x8000u
#define CPU_MSR_PR 0x4000u

typedef struct PPC_SUPER_REGS {
    UINT32 srr0;   /* resume address */
    UINT32 srr1;   /* machine state to resume with */
} PPC_SUPER_REGS;

typedef struct PPC_USER_REGS {
    UINT32 cr, xer, lr, ctr;
    UINT32 gpr[32];
} PPC_USER_REGS;

/* Saved register frame of an exception or of a switched-out task. */
typedef struct PPC_SAVE_REGS {
    PPC_SUPER_REGS super;
    PPC_USER_REGS user;
    UINT8 devSpec[256];
} PPC_SAVE_REGS;

/* The exception record (rkoctx.rkoexcframe). */
typedef struct EXCEPTION_FRAME {
    UINT32 MSR;
    UINT32 SRR0;
    UINT32 SRR1;
    UINT32 exc_type;
    struct TASK_SQE *event;   /* triggered when a task stops on a debugger exception */
} EXCEPTION_FRAME;

/* Exception codes (exc_type). */
enum {
    EXC_DATA_ACCESS = 2,
    EXC_INSTR_ACCESS = 3,
    EXC_BREAKPOINT = 4,
    EXC_ALIGNMENT = 5,
    EXC_PROGRAM = 6,
    EXC_TRACE = 10,
    EXC_ITLB = 14,
    EXC_DTLB = 15,
    EXC_SMI = 18,
    EXC_WATCHDOG = 20,
    EXC_FIT = 21,
};
#define CPU_UNEXPECTED_LIMIT 32   /* later ones after the first, before the diagnostic stop */

/* Processor context (rkoctx.rkocpu). */
typedef struct RKOCPU {
    UINT32 cpuid;             /* "!cpu" */
    UINT32 cpucurrtemp;
    UINT32 cpuprevthrottle;
} RKOCPU;

/* Interrupt table. */
#define ISR_NUM_ENTRIES 32
typedef void (*ISR_FUNC)(UINT32 isr_key);
typedef struct ISR_ENTRY {
    ISR_FUNC isr_func;
    UINT32 isr_key;
} ISR_ENTRY;
typedef struct ISR_TABLE {
    ISR_ENTRY entry[ISR_NUM_ENTRIES];
} ISR_TABLE;

#define ISR_ERR_NO_MEMORY RKO_STATUS(0x10, 1)
#define ISR_ERR_RANGE RKO_STATUS(0x10, 2)
#define ISR_ERR_IN_USE RKO_STATUS(0x10, 3)
#define ISR_ERR_EMPTY RKO_STATUS(0x10, 4)
#define ISR_ERR_KEY RKO_STATUS(0x10, 5)

/* Debugger hooks, installed by the board debugger. */
typedef void (*DBG_FUNC1)(TCB *task, UINT32 resume_addr);
typedef UINT32 (*DBG_FUNC2)(TCB *task, UINT32 resume_addr);
extern DBG_FUNC1 dbgFunc1;
extern DBG_FUNC2 dbgFunc2;

/* Unexpected-exception state. */
extern UINT32 first_unexpected;
extern UINT32 more_unexpected;
extern PPC_SAVE_REGS saved_regs;
extern PPC_SAVE_REGS *gRegSet;

/* Tick function of the timer service: called from the decrementer with the resume address. */
typedef void (*SYSTEM_TICK_FUNC)(UINT32 resume_addr);
extern SYSTEM_TICK_FUNC systemTick;

/* ---- frames ------------------------------------------------------------------------------- */

PPC_SAVE_REGS *cpu_getregs(TCB *tcb);
UINT32 cpu_getPC(TCB *tcb);
UINT32 cpu_getSP(TCB *tcb);
/* Writes a task's initial register frame and prepares the context it runs in: 0, or
 * TASK_ERR_NO_MEMORY when the platform has no stack for it. */
UINT32 cpu_init_tcbregs(RKO_TCB *rkotcb, TASK_ENTRY start, UINT32 stack_pointer, UINT32 flags);
/* Resumes a task from its register area: the first dispatch (returns when the board stops). */
void cpu_switch_in(RKO_TCB *rkotcb);
/* Releases every task context (a new task table is being built). */
void cpu_ctx_release_all(void);
/* Brings each task's stack in its TCB up to the depth the task has really used, so that the
 * stack's 0xFF fill measures it: tasks run on platform stacks (see cpu.cpp). */
void cpu_stack_sync(void);
/* 1 while the innermost kernel entry came from a task, 0 for kernel code (boot, nested calls). */
int cpu_caller_is_task(void);
/* A 32-bit value for a pointer in logs and 32-bit fields: its board address inside board RAM,
 * otherwise the low half (for display only). */
UINT32 cpu_addr32(const void *p);
/* Copies a frame into the running task's register area. */
void taskSaveState(PPC_SAVE_REGS *savedRegSet);
void SaveExceptionFrame(PPC_SAVE_REGS *regs, UINT32 type);

/* ---- faults ------------------------------------------------------------------------------- */

/* Common fault handling; the interrupted task, or NULL when kernel code was interrupted. */
TCB *cpu_unexpected(UINT32 exc_code, const char *exc_desc, UINT32 hold_task,
                    PPC_SAVE_REGS *reg_set);
/* The diagnostic stop (the NMI command loop joins it later). */
void ExceptionSysManagement(PPC_SAVE_REGS *savedRegSet);
/* The host's NMI: the NMI command loop, then a restart through the boot ROM. */
void ExceptionCritical(PPC_SAVE_REGS *savedRegSet);
/* Machine check: the board quiesced, then a restart through the boot ROM. */
void ExceptionMachineCheck(PPC_SAVE_REGS *savedRegSet);
/* Restarts the processor at `address` with r31 (the boot ROM's flag word): caches off, machine
 * state 0, then the platform's restart hook; without one the board stops. */
typedef void (*CPU_RESTART_HOOK)(UINT32 address, UINT32 r31);
void cpu_set_restart_hook(CPU_RESTART_HOOK hook);
void cpu_restart(UINT32 address, UINT32 r31);
/* Times the diagnostic stop was entered since cpu_init. */
UINT32 cpu_sysmgmt_entries(void);

/* The exception handlers, by vector. */
void ExceptionDataAccess(PPC_SAVE_REGS *regs);
void ExceptionInstructionAccess(PPC_SAVE_REGS *regs);
void ExceptionAlignment(PPC_SAVE_REGS *regs);
void ExceptionProgram(PPC_SAVE_REGS *regs);
void ExceptionDecrementer(PPC_SAVE_REGS *regs);
void ExceptionTimer(PPC_SAVE_REGS *regs);
void ExceptionWatchdog(PPC_SAVE_REGS *regs);
void ExceptionTLBMiss1(PPC_SAVE_REGS *regs);
void ExceptionTLBMiss2(PPC_SAVE_REGS *regs);
void ExceptionTrace(PPC_SAVE_REGS *regs);

/* The console's displays of the processor layer: a register frame, and the last unexpected
 * exception with the registers of the first ("cpu exc"). */
void cpu_display_ppc_regs(PPC_SAVE_REGS *regs);
void cpu_cmd_exc(void);

/* ---- boot steps and set-up ---------------------------------------------------------------- */

UINT32 cpu_init(void);
struct SYSINFO;
/* Fills the processor's part of the system information block (idle loop pacing); 0. */
UINT32 cpu_sysinfo_init(struct SYSINFO *sysinfo);
/* Installs the kernel's exception and dispatch entries in the processor. */
void cpu_install_vectors(void);

/* ---- machine state and special registers -------------------------------------------------- */

UINT32 cpu_int_disable(void);
UINT32 cpu_int_enable(void);
UINT32 getMSR(void);
void setMSR(UINT32 msr);
void setDEC(UINT32 value);
void setDECAR(UINT32 value);
void setTCR(UINT32 value);
void setTSR(UINT32 value);
void setDABR(UINT32 value);
UINT32 getDABR(void);
UINT32 getPVR(void);
UINT32 getHID0(void);
UINT32 getHID1(void);

/* ---- atomics (user mode, no system call) -------------------------------------------------- */

UINT32 test_and_set(volatile UINT32 *addr, UINT32 value);
UINT32 compare_and_swap(volatile UINT32 *addr, UINT32 expected, UINT32 newval);
/* Pointer-sized forms for lists of kernel objects. */
void *compare_and_swap_ptr(void *volatile *addr, void *expected, void *newval);
/* Pushes element onto the list at *head through the link word at link_offset; the old head. */
void *list_insert(void *volatile *head, void *element, UINT32 link_offset);

/* ---- caches ------------------------------------------------------------------------------- */

void icache_disable(void);
void dcache_disable(void);
void dcache_enable(void);
void unlock_ram_in_cache(void);

/* ---- interrupt table ---------------------------------------------------------------------- */

UINT32 isr_init(void);
UINT32 register_isr(ISR_FUNC isr, UINT32 isr_key, UINT32 isr_num);
UINT32 unregister_isr(UINT32 isr_key, UINT32 isr_num);
ISR_TABLE *isr_table(void);
/* The board's interrupt vectoring, called from the external-input vector. */
void hwisr_vectorint(void);
/* Decrementer acknowledge. */
void hw_handle_dec(void);

#ifdef __cplusplus
}
#endif
