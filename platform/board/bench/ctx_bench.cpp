// Context-switch round trip of the simulated processor against a bare swapcontext loop measured
// in the same run. What counts is the ratio: below 1 the board's switch is cheaper.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <ucontext.h>

#include "plat/ctx.h"

namespace {

uint64_t now_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widening before the multiply matters where time_t is 32 bits: 5 s and 20 ns give 5000000020,
    // already past 32 bits.
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

PLAT_CTX g_main, g_peer;
ucontext_t g_uc_main, g_uc_peer;

void peer(void *)
{
    for (;;)
        plat_ctx_switch(&g_peer, &g_main);
}

void uc_peer()
{
    // Each resume continues just after the swap, so the loop must swap again; returning would end
    // the thread, because uc_link is null.
    for (;;)
        swapcontext(&g_uc_peer, &g_uc_main);
}

double plat_round_trip_ns(long rounds)
{
    uint64_t t0 = now_ns();
    // One pass is two switches, out to the peer and back, so the result is the cost of the pair.
    for (long i = 0; i < rounds; i++)
        plat_ctx_switch(&g_main, &g_peer);
    return (double)(now_ns() - t0) / (double)rounds;
}

double uc_round_trip_ns(long rounds)
{
    uint64_t t0 = now_ns();
    for (long i = 0; i < rounds; i++)
        swapcontext(&g_uc_main, &g_uc_peer);
    return (double)(now_ns() - t0) / (double)rounds;
}

}  // namespace

int main(int argc, char **argv)
{
    long rounds = argc > 1 ? atol(argv[1]) : 200000;
    plat_ctx_init_thread(&g_main);
    if (plat_ctx_init(&g_peer, peer, nullptr, 0) != 0)
        return 1;
    static char stack[256 * 1024];
    // makecontext only modifies a context that getcontext has already filled in, and the stack and
    // link must be set before it runs.
    getcontext(&g_uc_peer);
    g_uc_peer.uc_stack.ss_sp = stack;
    g_uc_peer.uc_stack.ss_size = sizeof stack;
    g_uc_peer.uc_link = nullptr;
    makecontext(&g_uc_peer, uc_peer, 0);

    // Results are dropped; with the default 200000 this is 20000 rounds, which also absorb each
    // peer's first entry, so the timed runs only resume loops already going.
    plat_round_trip_ns(rounds / 10);  // warm up both
    uc_round_trip_ns(rounds / 10);
    double plat = plat_round_trip_ns(rounds);
    double uc = uc_round_trip_ns(rounds);
#if defined(__powerpc__)
    const char *arch = "ppc32";
#else
    const char *arch = "host";
#endif
    printf("context switch round trip (%s, %ld rounds): board %.1f ns, swapcontext %.1f ns, "
           "ratio %.3f\n",
           arch, rounds, plat, uc, plat / uc);
    return 0;
}
