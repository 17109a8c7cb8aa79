// Execution contexts of the simulated processor: each board task runs as a coroutine on a stack
// of its own, switched by a few instructions of architecture code (ctx_<arch>.S).
#pragma once
#include <stddef.h>
#include <stdint.h>

#define PLAT_CTX_ID 0x21637478u /* "!ctx" */

typedef struct PLAT_CTX {
    uint32_t id;
    void *sp;                  /* saved stack pointer while switched out */
    void *stack;               /* stack memory it owns, NULL for a thread's or a given stack */
    size_t stack_size;
    const void *live_lo;       /* stack in use when resumed (differs inside a fault handler) */
    size_t live_size;
    void (*entry)(void *);
    void *arg;
    void *san_fake;            /* sanitizer bookkeeping across switches */
    void *fault_uc;            /* ucontext of a fault this context is suspended in, or NULL */
    void *fault_altstack;      /* signal stack holding that fault's frame */
    uint32_t fault_resume_pc;  /* when not 0: where the faulted context resumes */
    const void *first_sp;      /* the initial frame's stack pointer */
} PLAT_CTX;

#ifdef __cplusplus
extern "C" {
#endif

/* Smallest real stack a context gets; the kernel's recorded stack sizes may be smaller. */
size_t plat_ctx_min_stack(void);

/* Prepares a context that starts entry(arg) on a fresh stack of at least stack_size bytes.
 * entry must never return. Returns 0 or -1 when no stack memory is left. */
int plat_ctx_init(PLAT_CTX *ctx, void (*entry)(void *), void *arg, size_t stack_size);

/* As plat_ctx_init, on stack memory the caller owns (lo, size bytes up from it; no guard page,
 * not unmapped by plat_ctx_free): a board task on its stack in board RAM, where its frames are
 * board memory. Returns 0 or -1 when the memory cannot hold the initial frame. */
int plat_ctx_init_on(PLAT_CTX *ctx, void (*entry)(void *), void *arg, void *lo, size_t size);

/* Describes the calling thread's own stack as a context (the board process's start-up). */
void plat_ctx_init_thread(PLAT_CTX *ctx);

void plat_ctx_free(PLAT_CTX *ctx);

/* Deepest use of a context's own stack so far, in bytes from its top: a fresh stack is all zero,
 * so the untouched part is the zero bytes from its far end. 0 for a context that never went
 * below its initial frame, and for a thread's. */
size_t plat_ctx_stack_used(const PLAT_CTX *ctx);

/* Saves the running context into from and resumes to. Returns when from is resumed. */
void plat_ctx_switch(PLAT_CTX *from, PLAT_CTX *to);

/* Architecture code: stores the stack pointer in *save_sp, loads load_sp, returns there. */
void plat_ctx_swap(void **save_sp, void *load_sp);
/* Architecture code: first instructions of a new context; calls plat_ctx_start(ctx). */
void plat_ctx_trampoline(void);
void plat_ctx_start(PLAT_CTX *ctx);
/* Architecture code: builds the initial frame so that plat_ctx_swap returns into the trampoline. */
void *plat_ctx_arch_frame(void *stack_top, PLAT_CTX *ctx);

#ifdef __cplusplus
}
#endif
