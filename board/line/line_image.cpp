// The line interfaces' share of a kernel image.
#include "rko/boardsvc.h"
#include "rko/line_image.h"
#include "rko/qzspec.h"
#include "rko/t1e1.h"
#include "rko/tsi.h"
#include "swi_ctl_task.h"

// Lists the "$framer" and "$swi" fixed tasks, closed by a null row; rko_line_compose() installs
// the list after hooking the TSI and framer initialisers to their hardware-map rows.
const RKO_FIXED_TASK rko_line_task_set[] = {
    {"$framer", tsk_framer, 14, 8096, 1},
    {"$swi", tsk_swi, 13, 8096, 1},
    {nullptr, nullptr, 0, 0, 0},
};

extern "C" void rko_line_compose(void)
{
    hwmap_set_init("TSI", tsi_init);
    hwmap_set_init("PEB 22554 #1", t1e1_init);
    rko_line_tasks_install(rko_line_task_set);
}
