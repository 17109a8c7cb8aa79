// The task side of the "timer" set's test, in a unit of its own: the kernel's timer_create
// shares its name with the C library's, whose declaration every GoogleTest unit sees.
#include "rko/timer.h"

GPTIMER *g_tick_timer;
GPTIMER *g_idle_timer;

namespace {
void fired(GPTIMER *, void *) {}
}  // namespace

/* A periodic 100 ms timer that runs and a one-shot one that was never started. */
void timer_cmds_make_timers(void)
{
    g_tick_timer = timer_create(reinterpret_cast<void *>(uintptr_t{0x1234}), fired);
    g_idle_timer = timer_create(nullptr, fired);
    if (g_tick_timer)
        timer_start(g_tick_timer, 100, GPT_PERIODIC);
}
