// The system call: entry from the system-call vector, the 16 x 16 dispatch table and the
// handling of malformed requests.
#include "rko/trap.h"

#include <string.h>

#include "plat/cpu.h"
#include "rko/klog.h"
#include "rko/task.h"

namespace {

// Routes a system call from the caller's packet to a handler. A caller fills a packet with
// trap_pkt_init and passes it to rko_trap; trap_exc_handler then uses the service number to pick a
// row of trap_sub_services and the function number to pick the entry in it. The result goes back
// in the packet's ccode. Services without functions share one empty row, so a lookup always finds
// a row and only the entry can be null.
const SUBSVC kNone[TRAP_NUM_FUNCTIONS] = {};

const SUBSVC kMemory[TRAP_NUM_FUNCTIONS] = {
    {nullptr}, {memory_info_trap}, {memory_create_trap}, {memory_destroy_trap},
    {memory_chgowner_trap},
};

// The position is the function number, so the null at 14 must stay to keep task_serve_trap at 15.
const SUBSVC kTask[TRAP_NUM_FUNCTIONS] = {
    {nullptr},
    {task_create_trap},
    {task_destroy_trap},
    {task_hold_trap},
    {task_write_trap},
    {task_read_trap},
    {task_gettcb_trap},
    {task_sqecreate_trap},
    {task_sqedestroy_trap},
    {task_sqedone_trap},
    {task_sendmsg_trap},
    {task_triggerevt_trap},
    {task_stop_trap},
    {task_start_trap},
    {nullptr},
    {task_serve_trap},
};

const SUBSVC kCritical[TRAP_NUM_FUNCTIONS] = {{nullptr}, {critical_function_trap}};

const SUBSVC kTimer[TRAP_NUM_FUNCTIONS] = {
    {nullptr}, {timer_start_trap}, {timer_stop_trap}, {timer_restart_trap},
};

const SUBSVC kNobj[TRAP_NUM_FUNCTIONS] = {
    {nullptr}, {nobj_create_trap}, {nobj_find_trap}, {nobj_delete_trap}, {nobj_pdelete_trap},
};

const SUBSVC kLed[TRAP_NUM_FUNCTIONS] = {{nullptr}, {led_set_trap}};

const SUBSVC kPld[TRAP_NUM_FUNCTIONS] = {{nullptr}, {pld_read_trap}, {pld_write_trap}};

UINT32 g_ready;

}  // namespace

// The virtual sockets' service (8) comes with them (vsock_init).
extern "C" {
const SUBSVC *trap_sub_services[TRAP_NUM_SERVICES] = {
    kNone, kMemory, kTask, kCritical, kTimer, kNobj, kLed, kPld,
    kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
};
}

// Keeps the pointer, not a copy: the row must outlive its use and hold TRAP_NUM_FUNCTIONS entries,
// since the handler indexes up to that bound. Null puts the empty row back; a service number out
// of range is ignored.
extern "C" void trap_set_service(UINT32 service, const SUBSVC *functions)
{
    if (service < TRAP_NUM_SERVICES)
        trap_sub_services[service] = functions != nullptr ? functions : kNone;
}

extern "C" void pld_read_trap(TRAP_PKT *pkt)
{
    // Same code as for an empty entry, but no log entry is written here.
    pkt->ccode = TRAP_ERR_NOT_SUPPORTED;
}

extern "C" void pld_write_trap(TRAP_PKT *pkt)
{
    pkt->ccode = TRAP_ERR_NOT_SUPPORTED;
}

extern "C" void trap_pkt_init(void *pkt, UINT32 size, UINT32 service, UINT32 function)
{
    // Clears ccode and the arguments too, so arguments must be filled in after this call.
    memset(pkt, 0, size);
    TRAP_PKT *h = static_cast<TRAP_PKT *>(pkt);
    h->service = service;
    h->function = function;
}

extern "C" void rko_trap(void *pkt)
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);  // the kernel reads the packet in place
    plat_syscall(pkt);
}

extern "C" UINT32 trap_init(void)
{
    g_ready = 1;
    return 0;
}

extern "C" void trap_exc_handler(TRAP_PKT *pkt)
{
    const char *fn = "trap_exc_handler";
    if (pkt == nullptr) {
        rko_log_exc(fn, "Invalid request type (service [0x%08X], function [0x%08X])", 0xFFFFFFFFu,
                    0xFFFFFFFFu);
        task_hold_caller();
        return;
    }
    UINT32 s = pkt->service, f = pkt->function;
    if (s >= TRAP_NUM_SERVICES || f >= TRAP_NUM_FUNCTIONS) {
        rko_log_exc(fn, "Invalid request type (service [0x%08X], function [0x%08X])", s, f);
        // Set before the hold, because a held caller does not run on to receive it later. Service
        // 2, function 16 ends here with the caller held, while service 2, function 14 passes the
        // range check, finds a null entry and returns to its caller.
        pkt->ccode = TRAP_ERR_INVALID_REQ;
        task_hold_caller();
        return;
    }
    TRAP_FUNC h = trap_sub_services[s][f].svc_func;
    if (h == nullptr) {
        rko_log_exc(fn, "Function not supported for service (service [0x%08X], function [0x%08X])",
                    s, f);
        pkt->ccode = TRAP_ERR_NOT_SUPPORTED;
        return;
    }
    h(pkt);
}
