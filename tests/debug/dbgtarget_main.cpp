// The debugger's target module: every 100 ms it runs dbg_loop (dbgtarget.S) on a count and prints
// what it answered, then writes the neighbour of the watched word. The debugger's end-to-end test
// breaks, steps and changes it.
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/timer.h"

extern "C" int rko_printf(const char *format, ...);
extern "C" UINT32 dbg_loop(UINT32 n);
extern "C" volatile UINT32 dbg_near;

namespace {

UINT32 g_n;

void tick(GPTIMER *, void *)
{
    UINT32 n = ++g_n;
    UINT32 r = dbg_loop(n);
    rko_printf("dbgtarget: %u -> %u\n", n, r);
    dbg_near = n;
}

}  // namespace

extern "C" int main(void)
{
    GPTIMER *timer = timer_create(nullptr, tick);
    if (timer != nullptr)
        timer_start(timer, 100, GPT_PERIODIC);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
    return 0;
}
