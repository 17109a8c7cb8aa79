// Coroutine contexts: stacks with a guard page, initial frames, and the switch with the
// sanitizer's fiber annotations so that stack bookkeeping follows each switch.
#include "plat/ctx.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define PLAT_ASAN 1
#else
#define PLAT_ASAN 0
#endif

namespace {
const size_t kGuard = 4096;
}

extern "C" size_t plat_ctx_min_stack(void)
{
    return PLAT_ASAN ? 1024 * 1024 : 256 * 1024;
}

extern "C" void *plat_ctx_arch_frame(void *stack_top, PLAT_CTX *ctx)
{
    uintptr_t top = (uintptr_t)stack_top & ~(uintptr_t)15;
#if defined(__x86_64__)
    // popped by plat_ctx_swap: r15 r14 r13 r12 rbx rbp, then the return address; the
    // trampoline then runs with the stack 16-byte aligned, as a call site needs
    uint64_t *sp = (uint64_t *)(top - 7 * 8);
    sp[0] = 0;                                  // r15
    sp[1] = 0;                                  // r14
    sp[2] = 0;                                  // r13
    sp[3] = (uint64_t)(uintptr_t)ctx;           // r12
    sp[4] = 0;                                  // rbx
    sp[5] = 0;                                  // rbp
    sp[6] = (uint64_t)(uintptr_t)&plat_ctx_trampoline;
    return sp;
#elif defined(__powerpc__) && !defined(__powerpc64__)
    // a 240-byte switch frame above a 16-byte terminal frame for the trampoline's callee
    uint8_t *sp = (uint8_t *)(top - 16 - 240);
    memset(sp, 0, 240 + 16);
    *(uint32_t *)(sp + 12) = (uint32_t)(uintptr_t)&plat_ctx_trampoline;  // lr
    *(uint32_t *)(sp + 16) = (uint32_t)(uintptr_t)ctx;                   // r14
    return sp;
#else
#error "no context switch for this architecture"
#endif
}

extern "C" int plat_ctx_init(PLAT_CTX *ctx, void (*entry)(void *), void *arg, size_t stack_size)
{
    memset(ctx, 0, sizeof *ctx);
    size_t size = stack_size < plat_ctx_min_stack() ? plat_ctx_min_stack() : stack_size;
    size = (size + kGuard - 1) & ~(kGuard - 1);
    void *mem = mmap(nullptr, size + kGuard, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mem == MAP_FAILED)
        return -1;
    mprotect(mem, kGuard, PROT_NONE);  // an overflow faults instead of corrupting a neighbour
    ctx->id = PLAT_CTX_ID;
    ctx->stack = mem;
    ctx->stack_size = size + kGuard;
    ctx->live_lo = (uint8_t *)mem + kGuard;
    ctx->live_size = size;
    ctx->entry = entry;
    ctx->arg = arg;
    ctx->sp = plat_ctx_arch_frame((uint8_t *)mem + kGuard + size, ctx);
    ctx->first_sp = ctx->sp;
    return 0;
}

extern "C" int plat_ctx_init_on(PLAT_CTX *ctx, void (*entry)(void *), void *arg, void *lo,
                                size_t size)
{
    memset(ctx, 0, sizeof *ctx);
    if (lo == nullptr || size < 512)
        return -1;
    ctx->id = PLAT_CTX_ID;
    ctx->live_lo = lo;
    ctx->live_size = size;
    ctx->entry = entry;
    ctx->arg = arg;
    ctx->sp = plat_ctx_arch_frame((uint8_t *)lo + size, ctx);
    ctx->first_sp = ctx->sp;
    return 0;
}

// Reads another context's stack, whose frames the sanitizer may still have poisoned.
#if PLAT_ASAN
#define PLAT_NO_ASAN __attribute__((no_sanitize("address")))
#else
#define PLAT_NO_ASAN
#endif

extern "C" PLAT_NO_ASAN size_t plat_ctx_stack_used(const PLAT_CTX *ctx)
{
    if (ctx->stack == nullptr || ctx->first_sp == nullptr)
        return 0;
    const uint8_t *p = (const uint8_t *)ctx->stack + kGuard;  // page-aligned
    const uint8_t *top = (const uint8_t *)ctx->stack + ctx->stack_size;
    const uint8_t *first = (const uint8_t *)ctx->first_sp;
    while (p + 8 <= first && *(const uint64_t *)p == 0)
        p += 8;
    while (p < first && *p == 0)
        p++;
    // The initial frame is popped when the context first runs, and its callees reuse that room:
    // the depth counts from the top, once anything below the initial frame was touched.
    return p < first ? (size_t)(top - p) : 0;
}

extern "C" void plat_ctx_init_thread(PLAT_CTX *ctx)
{
    memset(ctx, 0, sizeof *ctx);
    ctx->id = PLAT_CTX_ID;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *lo = nullptr;
        size_t size = 0;
        pthread_attr_getstack(&attr, &lo, &size);
        ctx->live_lo = lo;
        ctx->live_size = size;
        pthread_attr_destroy(&attr);
    }
}

extern "C" void plat_ctx_free(PLAT_CTX *ctx)
{
    if (ctx->stack) {
#if PLAT_ASAN
        // a stack left mid-call keeps its redzones marked; a later mapping at the same
        // address would inherit them
        __asan_unpoison_memory_region(ctx->stack, ctx->stack_size);
#endif
        munmap(ctx->stack, ctx->stack_size);
    }
    memset(ctx, 0, sizeof *ctx);
}

extern "C" void plat_ctx_switch(PLAT_CTX *from, PLAT_CTX *to)
{
#if PLAT_ASAN
    __sanitizer_start_switch_fiber(&from->san_fake, to->live_lo, to->live_size);
#endif
    plat_ctx_swap(&from->sp, to->sp);
#if PLAT_ASAN
    __sanitizer_finish_switch_fiber(from->san_fake, nullptr, nullptr);
#endif
}

extern "C" void plat_ctx_start(PLAT_CTX *ctx)
{
#if PLAT_ASAN
    __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
    ctx->entry(ctx->arg);
    fprintf(stderr, "platform: a context's entry returned\n");
    abort();
}
