// What the kernel benchmark programs share: booting the kernel on 32 MiB of RAM, and the
// USER-message ping-pong between two tasks of equal priority, the message baseline that other
// measurements of the same run are set against. A round is two messages.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "plat/cpu.h"
#include "plat/ram.h"
#if __has_include("plat/models.h")
#include "plat/models.h"
#define BENCH_MODELS 1
#endif
#include "rko/cpu.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/task.h"

namespace bench {

inline uint64_t now_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

// The kernel up to its tasks: RAM, the device models where the build has them, the vectors,
// the context ids and the given init steps in order.
inline bool boot_kernel(UINT32 (*const *steps)(void), size_t count)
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
    for (size_t i = 0; i < count; i++)
        if (steps[i]() != 0)
            return false;
    return rko_tasks_start() == 0;
}

struct PingPong {
    long rounds = 0;  // set before the tasks run
    long replies = 0;
    uint64_t start = 0, ns = 0;
    TCB *ping = nullptr, *pong = nullptr;
    void (*before)(void) = nullptr;  // in the ping task, before the first message
    void (*done)(void) = nullptr;    // in the ping task, after the last reply
};
inline PingPong pingpong;

inline void pingpong_pong_msg(TCB *source, void *payload)
{
    rko_send_msg(source, SQE_PRIO_STANDARD, SVCQ_USER, payload);
}

inline void pingpong_ping_msg(TCB *, void *payload)
{
    if (++pingpong.replies < pingpong.rounds) {
        rko_send_msg(pingpong.pong, SQE_PRIO_STANDARD, SVCQ_USER, payload);
        return;
    }
    pingpong.ns = now_ns() - pingpong.start;
    if (pingpong.done != nullptr)
        pingpong.done();
}

inline void pingpong_pong_main(void)
{
    rko_reguser_msg(pingpong_pong_msg);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

inline void pingpong_ping_main(void)
{
    if (pingpong.before != nullptr)
        pingpong.before();
    rko_reguser_msg(pingpong_ping_msg);
    pingpong.start = now_ns();
    rko_send_msg(pingpong.pong, SQE_PRIO_STANDARD, SVCQ_USER, nullptr);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

// The two tasks, at equal priorities: every message is a real switch through the ready ring.
inline bool pingpong_create()
{
    pingpong.pong = rko_task_create("pong", pingpong_pong_main, 10, 0, 0, nullptr);
    pingpong.ping = rko_task_create("ping", pingpong_ping_main, 10, 0, 0, nullptr);
    return pingpong.ping != nullptr && pingpong.pong != nullptr;
}

// Time of one message, in ns.
inline double pingpong_msg_ns() { return (double)pingpong.ns / (double)(2 * pingpong.rounds); }

}  // namespace bench
