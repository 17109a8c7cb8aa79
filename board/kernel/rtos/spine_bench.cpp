// Kernel spine benchmark (a program, not a test): a USER-message ping-pong between two tasks and
// a null system call, each against a bare platform context-switch round trip measured in the
// same run. What counts is the ratio, which stays comparable across hosts and under qemu-ppc.
#include <stdio.h>
#include <stdlib.h>

#include "bench_pingpong.h"
#include "plat/ctx.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/trap.h"

namespace {

using bench::now_ns;
using bench::pingpong;

// ---- the bare switch --------------------------------------------------------------------------

PLAT_CTX g_main, g_peer;

void peer(void *)
{
    for (;;)
        plat_ctx_switch(&g_peer, &g_main);
}

double switch_round_trip_ns(long rounds)
{
    uint64_t t0 = now_ns();
    for (long i = 0; i < rounds; i++)
        plat_ctx_switch(&g_main, &g_peer);
    return (double)(now_ns() - t0) / (double)rounds;
}

// ---- the kernel -------------------------------------------------------------------------------

long g_calls;
uint64_t g_null_ns;

// the null system call: a critical function without a function, through the whole entry,
// dispatch table and exit with its scheduling decision (in the ping task, before its messages)
void null_calls(void)
{
    CRITICAL_FUNCTION_PKT pkt;
    uint64_t t0 = now_ns();
    for (long i = 0; i < g_calls; i++) {
        trap_pkt_init(&pkt, sizeof pkt, TRAP_SVC_CRITICAL, 1);
        rko_trap(&pkt);
    }
    g_null_ns = now_ns() - t0;
}

bool boot_kernel()
{
    UINT32 (*const steps[])(void) = {log_init, mrg_init, cpu_init, gpmem_init,
                                      nobj_init, isr_init, task_init, trap_init};
    if (!bench::boot_kernel(steps, sizeof steps / sizeof steps[0]))
        return false;
    pingpong.before = null_calls;
    return bench::pingpong_create();
}

}  // namespace

int main(int argc, char **argv)
{
    long rounds = argc > 1 ? atol(argv[1]) : 200000;
    if (rounds < 10)
        rounds = 10;
#if defined(__powerpc__)
    const char *arch = "ppc32";
#else
    const char *arch = "host";
#endif

    plat_ctx_init_thread(&g_main);
    if (plat_ctx_init(&g_peer, peer, nullptr, 0) != 0)
        return 1;
    switch_round_trip_ns(rounds / 10);  // warm up
    double sw = switch_round_trip_ns(rounds);
    plat_ctx_free(&g_peer);

    pingpong.rounds = rounds / 2;  // a round is two messages
    g_calls = rounds;
    if (!boot_kernel()) {
        fprintf(stderr, "spine bench: the kernel did not boot\n");
        return 1;
    }
    task_dispatch_start();  // returns when both tasks wait
    if (pingpong.replies != pingpong.rounds || rkoctx.rkolog->log_count != 0) {
        fprintf(stderr, "spine bench: the run went wrong (%ld of %ld replies, %u log entries)\n",
                pingpong.replies, pingpong.rounds, rkoctx.rkolog->log_count);
        return 1;
    }
    double msg_ns = bench::pingpong_msg_ns();
    double call_ns = (double)g_null_ns / (double)g_calls;
    printf("kernel spine (%s, %ld rounds): bare context switch round trip %.1f ns\n", arch, rounds,
           sw);
    printf("  USER message ping-pong: %.0f messages/s (%.1f ns each), ratio %.2f\n",
           1e9 / msg_ns, msg_ns, msg_ns / sw);
    printf("  null system call:       %.0f calls/s (%.1f ns each), ratio %.2f\n", 1e9 / call_ns,
           call_ns, call_ns / sw);
    cpu_ctx_release_all();
    plat_ram_unmap();
    return 0;
}
