// Benchmark: pool allocate/free pairs and timer start/stop pairs (with 10,000 timers running)
// per second, each against a plain free list measured in the same run.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <functional>

#include "kfixture.h"
#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/gptim.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"

namespace {

// The task entry takes no arguments, so the code to run reaches it through this global, which must
// be set before kfx::run starts the task.
std::function<void()> g_body;
void body_task()
{
    g_body();
    // When the body returns, the task stays alive and keeps releasing whatever arrives on its
    // queue.
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

double seconds_of(const std::function<void()> &f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The baseline: a singly linked free list of fixed blocks.
struct Node {
    Node *next;
    char data[56];
};
Node g_nodes[64];
// The volatile is on the pointer itself, so each load and store of the head really happens and the
// compiler cannot cancel a pop against the push that follows.
Node *volatile g_head;

double free_list_pairs_per_sec(unsigned pairs)
{
    g_head = nullptr;
    for (Node &n : g_nodes) {
        n.next = g_head;
        g_head = &n;
    }
    double s = seconds_of([&] {
        for (unsigned i = 0; i < pairs; i++) {
            Node *n = g_head;
            g_head = n->next;
            n->data[0] = (char)i;
            n->next = g_head;
            g_head = n;
        }
    });
    return pairs / s;
}

UINT32 g_seed = 12345;
UINT32 next_random()
{
    // A linear congruential step that wraps modulo 2^32. The fixed seed makes the durations repeat
    // from run to run, and the shift drops the low bits, which have short periods.
    g_seed = g_seed * 1103515245u + 12345u;
    return g_seed >> 8;
}

void trap_timer(UINT32 fn, GPTSHARED *s)
{
    TIMER_START_PKT p;
    memset(&p, 0, sizeof p);
    p.hdr.service = TRAP_SVC_TIMER;
    p.hdr.function = fn;
    p.shared = s;
    rko_trap(&p);
}

void bench()
{
    const unsigned kPoolPairs = 2000000, kTimers = 10000, kTimerPairs = 5000;

    double base = free_list_pairs_per_sec(kPoolPairs);
    void *key = pool_create(64, MEM_TYPE_GENERAL, nullptr, "bench");
    // Held across the timed loop so that its frees do not bring the pool down to no buffers in
    // use.
    void *warm = pool_alloc(key);
    double pool_s = seconds_of([&] {
        for (unsigned i = 0; i < kPoolPairs; i++)
            free_mem(pool_alloc(key));
    });
    free_mem(warm);
    double pool = kPoolPairs / pool_s;
    printf("pool allocate/free:   %12.0f pairs/s   free list %12.0f pairs/s   ratio %.3f\n", pool,
           base, pool / base);

    // One element more than the running timers: the last is the probe that is started and stopped.
    GPTSHARED *t = static_cast<GPTSHARED *>(mem_alloc_z((kTimers + 1) * sizeof(GPTSHARED), 0));
    if (t == nullptr) {
        printf("no memory for %u timers\n", kTimers);
        return;
    }
    for (unsigned i = 0; i < kTimers; i++) {
        // Gives 1000 to 1000999.
        t[i].duration = 1000 + next_random() % 1000000;
        trap_timer(TIMER_FN_START, &t[i]);
    }
    GPTSHARED *probe = &t[kTimers];
    double timer_s = seconds_of([&] {
        for (unsigned i = 0; i < kTimerPairs; i++) {
            probe->duration = 1000 + next_random() % 1000000;
            trap_timer(TIMER_FN_START, probe);
            trap_timer(TIMER_FN_STOP, probe);
        }
    });
    double timers = kTimerPairs / timer_s;
    // The baseline is measured again next to the timer loop, so both figures of a ratio come from
    // similar machine conditions.
    double base2 = free_list_pairs_per_sec(kPoolPairs);
    printf("timer start/stop (%u running): %10.0f pairs/s   free list %12.0f pairs/s   ratio %.6f\n",
           kTimers, timers, base2, timers / base2);
    printf("running timers on the list: %u\n", rkoctx.rkogptim->systimers.lcount);
}

}  // namespace

int main()
{
    kfx::Options opt;
    opt.ram_top = 0x04000000;
    kfx::boot(opt);
    g_body = bench;
    kfx::spawn("bench", body_task, 10);
    kfx::run();
    kfx::shutdown();
    return 0;
}
