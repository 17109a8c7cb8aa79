// Board time source.
#include "plat/clock.h"

#include <atomic>
#include <time.h>

#include "plat/cpu.h"

namespace {
std::atomic<int> g_virtual{0};
std::atomic<uint64_t> g_virtual_ns{0};

uint64_t monotonic_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

const uint64_t g_start_ns = monotonic_ns();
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
    return monotonic_ns() - g_start_ns;
}

extern "C" void plat_clock_advance(uint64_t ns)
{
    g_virtual_ns.fetch_add(ns);
    plat_cpu_attention();
}
