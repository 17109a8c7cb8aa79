// The board's services to the kernel and the image's extra tasks: installed, never linked in by
// chance.
#include "rko/boardsvc.h"
#include "rko/boot.h"

namespace {

// Keeps the pointers through which optional parts of the image reach the kernel, so that boot code
// can call or query them without linking to them. An install function stores only the pointer, so
// what it points to must stay valid, and a later install replaces an earlier one. Installing has
// to come before the boot step that reads the pointer. Getters for tasks and the IP part return
// null until something is installed, while the console getters always return a usable table.
const RKO_BOARD_SERVICES *g_svc;
RKO_IMAGE_TASKS g_image_tasks;
void (*g_serial_task)(void);
void (*g_debug_task)(void);
const RKO_FIXED_TASK *g_line_tasks;
// All members are null, so the boot's console step skips them one by one.
const RKO_CONSOLE_SETS kNoSets = {};
const RKO_CONSOLE_SETS *g_sets = &kNoSets;
const RKO_CONSOLE_TRANSPORTS kNoTransports = {};
const RKO_CONSOLE_TRANSPORTS *g_transports = &kNoTransports;
RKO_SET_FUNC g_tsa_step;
const RKO_IP_PART *g_ip_part;

}  // namespace

extern "C" void rko_board_services_install(const RKO_BOARD_SERVICES *svc)
{
    g_svc = svc;
}

extern "C" int rko_board_hostlink_present(void)
{
    return g_svc != nullptr && g_svc->hostlinkPresent != nullptr && g_svc->hostlinkPresent();
}

extern "C" int rko_board_serial_present(void)
{
    return g_svc != nullptr && g_svc->serialPresent != nullptr && g_svc->serialPresent();
}

extern "C" int rko_board_hostlink_restart(void)
{
    // Returns 1 only if the restart was really called; a missing service or an absent host link
    // gives 0.
    if (g_svc == nullptr || g_svc->hostlinkRestart == nullptr || !rko_board_hostlink_present())
        return 0;
    g_svc->hostlinkRestart();
    return 1;
}

extern "C" void rko_console_sets_install(const RKO_CONSOLE_SETS *sets)
{
    // Null selects the empty table, since boot code reads the members without checking the
    // pointer.
    g_sets = sets != nullptr ? sets : &kNoSets;
}

extern "C" const RKO_CONSOLE_SETS *rko_console_sets(void)
{
    return g_sets;
}

extern "C" void rko_console_transports_install(const RKO_CONSOLE_TRANSPORTS *transports)
{
    g_transports = transports != nullptr ? transports : &kNoTransports;
}

extern "C" const RKO_CONSOLE_TRANSPORTS *rko_console_transports(void)
{
    return g_transports;
}

extern "C" void rko_image_tasks_install(RKO_IMAGE_TASKS create)
{
    g_image_tasks = create;
}

extern "C" RKO_IMAGE_TASKS rko_image_tasks(void)
{
    return g_image_tasks;
}

extern "C" void rko_line_tasks_install(const RKO_FIXED_TASK *tasks)
{
    g_line_tasks = tasks;
}

extern "C" const RKO_FIXED_TASK *rko_line_tasks(void)
{
    return g_line_tasks;
}

extern "C" void rko_serial_task_install(void (*entry)(void))
{
    g_serial_task = entry;
}

extern "C" void (*rko_serial_task(void))(void)
{
    return g_serial_task;
}

extern "C" void rko_debug_task_install(void (*entry)(void))
{
    g_debug_task = entry;
}

extern "C" void (*rko_debug_task(void))(void)
{
    return g_debug_task;
}

extern "C" void rko_tsa_step_install(RKO_SET_FUNC init)
{
    g_tsa_step = init;
}

extern "C" UINT32 rko_tsa_step(void)
{
    // 0 is success to the boot sequence, so an image without this step boots on.
    return g_tsa_step != nullptr ? g_tsa_step() : 0;
}

extern "C" void rko_ip_part_install(const RKO_IP_PART *part)
{
    g_ip_part = part;
}

extern "C" const RKO_IP_PART *rko_ip_part(void)
{
    return g_ip_part;
}

extern "C" UINT32 rko_ip_step(void)
{
    // The IP and Ethernet steps are checked separately; a part may supply just one.
    return g_ip_part != nullptr && g_ip_part->ipInit != nullptr ? g_ip_part->ipInit() : 0;
}

extern "C" UINT32 rko_eth_step(void)
{
    return g_ip_part != nullptr && g_ip_part->ethInit != nullptr ? g_ip_part->ethInit() : 0;
}
