// Board time source.
#include "plat/clock.h"

#include <atomic>
#include <mutex>
#include <time.h>

#include "plat/cpu.h"

namespace {
std::atomic<int> g_virtual{0};
std::atomic<uint64_t> g_virtual_ns{0};
std::atomic<uint32_t> g_rate{1};

uint64_t monotonic_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

const uint64_t g_start_ns = monotonic_ns();

// Board time at a rate change and the host time it happened: board time stays continuous when
// the rate changes (it is set once at boot; tests change it more often).
std::mutex g_rate_mu;
uint64_t g_base_board = 0, g_base_host = 0;
std::atomic<bool> g_rate_set{false};  // a rate other than the start's 1 was ever set

uint64_t real_board_ns()
{
    std::lock_guard<std::mutex> l(g_rate_mu);
    return g_base_board + (monotonic_ns() - g_start_ns - g_base_host) * g_rate.load();
}
}  // namespace

extern "C" void plat_clock_use_virtual(int on)
{
    g_virtual_ns.store(0);
    g_virtual.store(on ? 1 : 0);
}

extern "C" int plat_clock_is_virtual(void)
{
    return g_virtual.load(std::memory_order_relaxed);
}

extern "C" uint64_t plat_clock_ns(void)
{
    if (g_virtual.load(std::memory_order_relaxed))
        return g_virtual_ns.load(std::memory_order_relaxed);
    if (!g_rate_set.load(std::memory_order_acquire))
        return monotonic_ns() - g_start_ns;  // the usual case: no lock
    return real_board_ns();
}

extern "C" void plat_clock_set_rate(uint32_t rate)
{
    uint64_t now = real_board_ns();
    std::lock_guard<std::mutex> l(g_rate_mu);
    g_base_board = now;
    g_base_host = monotonic_ns() - g_start_ns;
    g_rate.store(rate == 0 ? 1 : rate);
    g_rate_set.store(true, std::memory_order_release);
}

extern "C" uint32_t plat_clock_rate(void)
{
    return g_rate.load(std::memory_order_relaxed);
}

extern "C" uint64_t plat_clock_host_ns(uint64_t board_ns)
{
    return board_ns / g_rate.load(std::memory_order_relaxed);
}

extern "C" void plat_clock_advance(uint64_t ns)
{
    g_virtual_ns.fetch_add(ns);
    plat_cpu_attention();
}
