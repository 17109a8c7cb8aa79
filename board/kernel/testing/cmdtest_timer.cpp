// A periodic task timer for the tests, in a unit of its own: the kernel's timer_create shares its
// name with the C library's, whose declaration every GoogleTest unit sees.
#include "cmdtest.h"
#include "rko/timer.h"

namespace {

void (*g_tick)(void);

void fired(GPTIMER *, void *)
{
    if (g_tick)
        g_tick();
}

}  // namespace

void cmdtest_periodic(void (*tick)(void))
{
    g_tick = tick;
    GPTIMER *t = timer_create(nullptr, fired);
    if (t)
        timer_start(t, 1, GPT_PERIODIC);
}
