// The example task module: announces itself through rko_printf, ticks on a periodic timer and
// leaves its service loop when another task sends it a message. The loader starts it at main.
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/timer.h"

extern "C" int rko_printf(const char *format, ...);

namespace {

volatile int g_stop;
int g_ticks;
// by g_stop: a table of pointers, data the loader relocates too
const char *const g_formats[] = {"exmodule: tick %d\n", "exmodule: stopped after %d ticks\n"};

void tick(GPTIMER *, void *)
{
    g_ticks++;
    rko_printf(g_formats[g_stop], g_ticks);
}

void stop_message(TCB *, void *)
{
    g_stop = 1;
}

}  // namespace

extern "C" int main(void)
{
    TCB *self = rko_task_getcurr();
    rko_printf("exmodule: task %s running, command line \"%s\"\n", self->taskname, self->cmd_line);
    rko_reguser_msg(stop_message);
    GPTIMER *timer = timer_create(nullptr, tick);
    if (timer != nullptr)
        timer_start(timer, 1000, GPT_PERIODIC);
    while (!g_stop)
        rko_svcq_rcvd(rko_svcq_read());
    if (timer != nullptr)
        timer_destroy(timer);
    rko_printf(g_formats[g_stop], g_ticks);
    rko_task_hold(nullptr, nullptr);
    return 0;
}
