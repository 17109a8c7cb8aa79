// Kernel spine benchmark (a program, not a test): a USER-message ping-pong between two tasks and
// a null system call, each against a bare platform context-switch round trip measured in the
// same run. What counts is the ratio, which stays comparable across hosts and under qemu-ppc.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "plat/cpu.h"
#include "plat/ctx.h"
#include "plat/ram.h"
#if __has_include("plat/models.h")
#include "plat/models.h"
#define BENCH_MODELS 1
#endif
#include "rko/cpu.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/trap.h"

namespace {

uint64_t now_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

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

long g_rounds;
long g_calls;
long g_replies;
uint64_t g_pp_start, g_pp_ns, g_null_ns;
TCB *g_ping, *g_pong;

void pong_msg(TCB *source, void *payload)
{
    rko_send_msg(source, SQE_PRIO_STANDARD, SVCQ_USER, payload);
}

void ping_msg(TCB *, void *payload)
{
    if (++g_replies < g_rounds) {
        rko_send_msg(g_pong, SQE_PRIO_STANDARD, SVCQ_USER, payload);
        return;
    }
    g_pp_ns = now_ns() - g_pp_start;
}

void pong_main(void)
{
    rko_reguser_msg(pong_msg);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

void ping_main(void)
{
    // the null system call: a critical function without a function, through the whole entry,
    // dispatch table and exit with its scheduling decision
    CRITICAL_FUNCTION_PKT pkt;
    uint64_t t0 = now_ns();
    for (long i = 0; i < g_calls; i++) {
        trap_pkt_init(&pkt, sizeof pkt, TRAP_SVC_CRITICAL, 1);
        rko_trap(&pkt);
    }
    g_null_ns = now_ns() - t0;

    rko_reguser_msg(ping_msg);
    g_pp_start = now_ns();
    rko_send_msg(g_pong, SQE_PRIO_STANDARD, SVCQ_USER, nullptr);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

bool boot_kernel()
{
    uint32_t low = plat_ram_low_for_image();
    if (plat_ram_map(low, 0x02000000) != 0)
        return false;
    plat_cpu_reset();
    plat_cpu_stop_when_idle(1);
#ifdef BENCH_MODELS
    PLAT_BOARD_CFG cfg;
    cfg.ram_top = 0x02000000;
    if (plat_models_create(cfg) != 0)
        return false;
#endif
    cpu_install_vectors();
    for (UINT32 &id : rkoctx.rkoid)
        id = RKOCTX_ID;
    rkoctx.rkoendid = RKOCTX_ENDID;
    rkoctx.boot.low_addr = low;
    rkoctx.boot.high_addr = 0x02000000;
    UINT32 (*const steps[])(void) = {log_init, mrg_init, cpu_init, gpmem_init,
                                      nobj_init, isr_init, task_init, trap_init};
    for (UINT32 (*step)(void) : steps)
        if (step() != 0)
            return false;
    if (rko_tasks_start() != 0)
        return false;
    // equal priorities: every message is a real switch through the ready ring
    g_pong = rko_task_create("pong", pong_main, 10, 0, 0, nullptr);
    g_ping = rko_task_create("ping", ping_main, 10, 0, 0, nullptr);
    return g_ping != nullptr && g_pong != nullptr;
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

    g_rounds = rounds / 2;  // a round is two messages
    g_calls = rounds;
    if (!boot_kernel()) {
        fprintf(stderr, "spine bench: the kernel did not boot\n");
        return 1;
    }
    task_dispatch_start();  // returns when both tasks wait
    if (g_replies != g_rounds || rkoctx.rkolog->log_count != 0) {
        fprintf(stderr, "spine bench: the run went wrong (%ld of %ld replies, %u log entries)\n",
                g_replies, g_rounds, rkoctx.rkolog->log_count);
        return 1;
    }
    double msg_ns = (double)g_pp_ns / (double)(2 * g_rounds);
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
