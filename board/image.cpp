// The composition of the kernel image rkok9: every console set of the kernel, the console's
// socket transports, the board's own tasks with "$serial", the time-slot assigner's boot step,
// the line interfaces' components and tasks, the debugger's "$debug", the IP part, and nothing
// added.
#include "rko/boardsvc.h"
#include "rko/debug.h"
#include "rko/ip_image.h"
#include "rko/line_image.h"
#include "rko/tsa.h"
#include "uart.h"

extern "C" void rko_image_compose(void)
{
    rko_console_sets_install(&rko_kernel_console_sets);
    rko_console_transports_install(&rko_vsock_console_transports);
    rko_serial_task_install(tsk_serial);
    rko_debug_task_install(tsk_debug);
    rko_tsa_step_install(tsa_init);
    rko_line_compose();
    rko_ip_compose();
}
