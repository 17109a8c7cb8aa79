// The simulated board processor. One host thread runs it. Task code runs in contexts (plat/ctx.h);
// kernel code runs only on exception entries: the system call, interrupts and faults. Interrupts
// raised by device models and I/O threads are taken at the next exception boundary (a kernel
// entry, a register access, or the idle wait), never while kernel code runs, and every exception
// ends with the kernel's scheduling decision before a task resumes.
#pragma once
#include <stdint.h>

#include "plat/ctx.h"

/* Exception vector offsets of the e500 core. */
enum {
    PLAT_VEC_CRITICAL = 0x100,
    PLAT_VEC_MCHECK = 0x200,
    PLAT_VEC_DSI = 0x300,
    PLAT_VEC_ISI = 0x400,
    PLAT_VEC_EXTERNAL = 0x500,
    PLAT_VEC_ALIGN = 0x600,
    PLAT_VEC_PROGRAM = 0x700,
    PLAT_VEC_SYSCALL = 0x800,
    PLAT_VEC_DEC = 0x900,
    PLAT_VEC_FIT = 0xA00,
    PLAT_VEC_WATCHDOG = 0xB00,
    PLAT_VEC_DTLB = 0xC00,
    PLAT_VEC_ITLB = 0xD00,
    PLAT_VEC_DEBUG = 0xE00,
};

/* Machine state bits. */
#define PLAT_MSR_CE 0x00020000u
#define PLAT_MSR_EE 0x00008000u
#define PLAT_MSR_PR 0x00004000u
#define PLAT_MSR_ME 0x00001000u

/* Special-purpose register numbers used by the kernel. */
enum {
    PLAT_SPR_XER = 1, PLAT_SPR_LR = 8, PLAT_SPR_CTR = 9,
    PLAT_SPR_DEC = 22, PLAT_SPR_SRR0 = 26, PLAT_SPR_SRR1 = 27,
    PLAT_SPR_DEAR = 61, PLAT_SPR_ESR = 62, PLAT_SPR_IVPR = 63,
    PLAT_SPR_TBL_R = 268, PLAT_SPR_TBU_R = 269,
    PLAT_SPR_SPRG0 = 272, PLAT_SPR_SPRG1 = 273, PLAT_SPR_SPRG2 = 274, PLAT_SPR_SPRG3 = 275,
    PLAT_SPR_TBL_W = 284, PLAT_SPR_TBU_W = 285, PLAT_SPR_PVR = 287,
    PLAT_SPR_DBCR0 = 308, PLAT_SPR_TSR = 336, PLAT_SPR_TCR = 340,
    PLAT_SPR_IVOR0 = 400,
    PLAT_SPR_DECAR = 54, PLAT_SPR_DAC1 = 316,
    PLAT_SPR_HID0 = 1008, PLAT_SPR_HID1 = 1009, PLAT_SPR_L1CSR0 = 1010, PLAT_SPR_L1CSR1 = 1011,
};
#define PLAT_TCR_DIE 0x04000000u  /* decrementer interrupt enable */
#define PLAT_TCR_ARE 0x00400000u  /* decrementer auto-reload */
#define PLAT_TSR_DIS 0x08000000u  /* decrementer interrupt status */

/* What an exception hands to the kernel: the vector, where it came from, and the processor
 * registers as far as the simulation knows them (all of them for a fault, the essentials for a
 * system call). Register values are 32-bit as on the board; on a 64-bit host, addresses outside
 * board memory keep only their low half and are for display. */
typedef struct PLAT_EXC {
    uint32_t vector;
    uint32_t from_user;   /* 1: interrupted a task; 0: interrupted kernel code */
    void *arg;            /* system call: the request packet */
    uint32_t srr0, srr1;  /* resume address and machine state */
    uint32_t dear, esr;   /* faulting data address and syndrome */
    uint32_t cr, xer, lr, ctr;
    uint32_t gpr[32];
    int host_signal;      /* the host signal a fault came from, or 0 */
} PLAT_EXC;

/* The kernel's side of the processor: handlers run with external interrupts off. */
typedef struct PLAT_KERNEL_OPS {
    /* runs the handler of exc->vector */
    void (*exception)(PLAT_EXC *exc);
    /* the scheduling decision when an exception returns to a task: the context to resume
     * (the interrupted one, or another whose task the kernel switched to) */
    PLAT_CTX *(*dispatch)(PLAT_EXC *exc);
} PLAT_KERNEL_OPS;

#ifdef __cplusplus
extern "C" {
#endif

/* Resets the processor: no kernel, supervisor mode (as after reset), interrupts masked, the
 * calling thread's stack as the start-up context, fault signals routed to the kernel. */
void plat_cpu_reset(void);
void plat_cpu_install(const PLAT_KERNEL_OPS *ops);

/* First return to user mode: leaves the start-up context and resumes ctx. Returns only when the
 * board is stopped (plat_cpu_stop), with the processor back in the start-up context. */
void plat_cpu_run(PLAT_CTX *ctx);
/* Resumes a stopped board where it stopped; returns at the next stop. */
void plat_cpu_continue(void);
/* Asks the board to stop at its next exception boundary (any thread may call it). */
void plat_cpu_stop(void);
/* When set, an idle wait with nothing pending stops the board instead of sleeping. */
void plat_cpu_stop_when_idle(int on);

/* The running context and whether kernel code is running. */
PLAT_CTX *plat_cpu_current(void);
int plat_cpu_in_kernel(void);

/* The system-call instruction: enters the kernel with the packet. From kernel code the call
 * runs nested and returns without a scheduling decision. */
void plat_syscall(void *pkt);
/* An exception boundary in task code: takes pending interrupts. */
void plat_boundary(void);
/* The idle wait: sleeps until an interrupt is pending, then takes it; the time asleep counts
 * as idle time. */
void plat_idle_wait(void);
/* A synchronous fault of the running code (bus error of a register access, for example). */
void plat_fault(uint32_t vector, uint32_t dear);

/* A context suspended in a fault resumes with these registers: the kernel's saved frame of the
 * task, which the debugger may have changed (PC, LR, CTR, CR, XER, the general registers). Only
 * on the board's own processor; natively a fault resumes where it was. Nothing for a context
 * that is not in a fault. */
void plat_fault_resume_regs(PLAT_CTX *ctx, const PLAT_EXC *regs);

/* Machine state and special registers. */
uint32_t plat_msr_get(void);
void plat_msr_set(uint32_t msr);
uint32_t plat_spr_get(uint32_t spr);
void plat_spr_set(uint32_t spr, uint32_t value);
uint64_t plat_timebase(void);
uint32_t plat_timebase_hz(void);

/* Interrupt lines of the board's devices (0-63), raised and lowered by any thread. */
void plat_irq_raise(unsigned line);
void plat_irq_lower(unsigned line);
uint64_t plat_irq_lines(void);
/* The interrupt controller between the lines and the core's external input. Without one, any
 * raised line asserts the input. */
void plat_cpu_set_pic(int (*external_asserted)(uint64_t lines));
/* The controller's critical output: while it is asserted, the core takes the critical-input
 * exception (vector PLAT_VEC_CRITICAL) where it would take an external interrupt. */
void plat_cpu_set_critical(int (*critical_asserted)(uint64_t lines));
/* Wakes the idle wait and marks the next boundary for a look at the interrupt inputs. */
void plat_cpu_attention(void);

/* Work a model holds back while the processor is busy (the host interrupt's moderation): run as
 * the processor goes idle, and at each decrementer interrupt it takes, so that a busy processor
 * holds it back one tick at most. NULL: none. */
void plat_cpu_set_quiet_hook(void (*hook)(void));

/* A model's periodic work on the real clock (moving a line on): fn(arg) about every period_ns of
 * host time, called by the thread that delivers the decrementer's ticks, at its own wake-ups
 * where they come near enough, so that an idle board wakes once per tick for both. Returns 0, or
 * -1 when the table is full. */
int plat_cpu_poll_add(void (*fn)(void *), void *arg, uint64_t period_ns);
/* Removes it; on return fn is no longer running and is not called again. */
void plat_cpu_poll_remove(void (*fn)(void *), void *arg);

/* Nanoseconds the processor has spent in the idle wait. */
uint64_t plat_cpu_idle_ns(void);

#ifdef __cplusplus
}
#endif
