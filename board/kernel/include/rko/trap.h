// The system call: one packet per request, a 16 x 16 table of handlers in the kernel.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Header of every request packet; the arguments and results follow it. */
typedef struct TRAP_PKT {
    UINT32 service;   /* 0-15, row of the dispatch table */
    UINT32 function;  /* 0-15, slot within the row */
    UINT32 ccode;     /* status written by the kernel */
    UINT32 avail[1];
} TRAP_PKT;

/* Services (rows of trap_sub_services). */
enum {
    TRAP_SVC_MEMORY = 1,
    TRAP_SVC_TASK = 2,
    TRAP_SVC_CRITICAL = 3,
    TRAP_SVC_TIMER = 4,
    TRAP_SVC_NOBJ = 5,
    TRAP_SVC_LED = 6,
    TRAP_SVC_PLD = 7,
    TRAP_SVC_VSOCK = 8,
};
#define TRAP_NUM_SERVICES 16
#define TRAP_NUM_FUNCTIONS 16

#define TRAP_ERR_INVALID_REQ RKO_STATUS(0x02, 1)   /* service or function above 15 */
#define TRAP_ERR_NOT_SUPPORTED RKO_STATUS(0x02, 2) /* empty slot or placeholder */

typedef void (*TRAP_FUNC)(TRAP_PKT *pkt);
typedef struct SUBSVC {
    TRAP_FUNC svc_func;
} SUBSVC;

extern const SUBSVC *trap_sub_services[TRAP_NUM_SERVICES];
/* The functions of a service, installed by the part that serves it when it starts (the kernel's
 * own services are there from the start); a service without any answers "not supported". */
void trap_set_service(UINT32 service, const SUBSVC *functions);

/* Task side: orders earlier memory accesses and enters the kernel with the packet. The caller
 * reads ccode and the out fields afterwards. */
void rko_trap(void *pkt);
/* Clears a packet of `size` bytes and names its service and function. */
void trap_pkt_init(void *pkt, UINT32 size, UINT32 service, UINT32 function);

/* Boot step. */
UINT32 trap_init(void);
/* The kernel's entry from the system-call vector. */
void trap_exc_handler(TRAP_PKT *pkt);

/* Handlers of the table, by service. Parts that are not linked leave their slots empty. */
void memory_info_trap(TRAP_PKT *pkt);
void memory_create_trap(TRAP_PKT *pkt);
void memory_destroy_trap(TRAP_PKT *pkt);
void memory_chgowner_trap(TRAP_PKT *pkt);
void task_create_trap(TRAP_PKT *pkt);
void task_destroy_trap(TRAP_PKT *pkt);
void task_hold_trap(TRAP_PKT *pkt);
void task_write_trap(TRAP_PKT *pkt);
void task_read_trap(TRAP_PKT *pkt);
void task_serve_trap(TRAP_PKT *pkt);
void task_gettcb_trap(TRAP_PKT *pkt);
void task_sqecreate_trap(TRAP_PKT *pkt);
void task_sqedestroy_trap(TRAP_PKT *pkt);
void task_sqedone_trap(TRAP_PKT *pkt);
void task_sendmsg_trap(TRAP_PKT *pkt);
void task_triggerevt_trap(TRAP_PKT *pkt);
void task_stop_trap(TRAP_PKT *pkt);
void task_start_trap(TRAP_PKT *pkt);
void critical_function_trap(TRAP_PKT *pkt);
void timer_start_trap(TRAP_PKT *pkt);
void timer_stop_trap(TRAP_PKT *pkt);
void timer_restart_trap(TRAP_PKT *pkt);
void nobj_create_trap(TRAP_PKT *pkt);
void nobj_find_trap(TRAP_PKT *pkt);
void nobj_delete_trap(TRAP_PKT *pkt);
void nobj_pdelete_trap(TRAP_PKT *pkt);
void led_set_trap(TRAP_PKT *pkt);
void pld_read_trap(TRAP_PKT *pkt);
void pld_write_trap(TRAP_PKT *pkt);
void vsock_addres_trap(TRAP_PKT *pkt);
void vsock_delres_trap(TRAP_PKT *pkt);
void vsock_addvs_trap(TRAP_PKT *pkt);
void vsock_delvs_trap(TRAP_PKT *pkt);

#ifdef __cplusplus
}
#endif
