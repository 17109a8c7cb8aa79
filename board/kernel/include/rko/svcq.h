// Service queues: messages and events queued to a task in eight priorities and run in the
// task's own loop (rko_svcq_read / rko_svcq_rcvd), and the critical-function system call.
#pragma once
#include "gplq.h"
#include "rko/task.h"
#include "rko/trap.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SQE_ID RKO_ID('!', 's', 'q', 'e')
#define SQE_FREE_ID RKO_ID('@', 's', 'q', 'e')
#define SQ_ELEMS_PER_REGION 4096

/* sqestate */
enum {
    SQE_FREE = 1,
    SQE_AVAIL = 2,
    SQE_QUEUED = 3,
    SQE_INUSE = 4,
    SQE_REQUEUE = 5,
};

/* sqeflags */
#define SQE_FLAG_NONE 0u
#define SQE_FLAG_NO_DALO 1u   /* kept after use: AVAIL instead of FREE */

/* priority */
enum {
    SQE_PRIO_MIN = 0,
    SQE_PRIO_BKGROUND = 1,
    SQE_PRIO_LOW = 2,
    SQE_PRIO_STANDARD = 3,
    SQE_PRIO_RAISED = 4,
    SQE_PRIO_HIGH = 5,
    SQE_PRIO_URGENT = 6,
    SQE_PRIO_MAX = 7,
};

/* sqetype */
#define SQE_TYPE_MSG 1u
#define SQE_TYPE_EVENT 2u

/* Message services */
enum {
    SVCQ_USER = 0,
    SVCQ_GPTIM = 1,
    SVCQ_VSOCK = 2,
    SVCQ_MEMORY = 3,
    SVCQ_CONSOLE = 4,
};
#define SVCQ_MAX_SERVICE SVCQ_CONSOLE

typedef void (*SVCQ_EVENT_FUNC)(void *userkey);
typedef void (*SVCQ_SERVICE_FUNC)(TCB *source_task, void *payload);

/* The handler of a kernel message service (SVCQ_GPTIM .. SVCQ_CONSOLE), installed by the part
 * that serves it when it starts; a service without one is unknown to the task that gets it. */
void rko_svcq_set_handler(UINT32 service, SVCQ_SERVICE_FUNC handler);

typedef struct SVCQ_MSG {
    UINT32 service;
    TCB *source_task;   /* creator of the element, filled by the kernel */
    void *payload;
} SVCQ_MSG;

typedef struct SVCQ_EVENT {
    SVCQ_EVENT_FUNC event_func;
    void *userkey;
    TCB *owner;         /* triggering always queues to the owner */
    UINT32 avail1;
} SVCQ_EVENT;

typedef union SVCQ_ELEM {
    SVCQ_MSG msg;
    SVCQ_EVENT event;
} SVCQ_ELEM;

/* Service-queue element. */
typedef struct TASK_SQE {
    UINT32 sqe_id;          /* "!sqe" allocated, "@sqe" free */
    GPLQLINKS sqelinks;     /* sqe_queue / sqe_free */
    GPLQLINKS priolinks;    /* the destination's queue of this priority */
    UINT32 sqestate;
    UINT32 sqeflags;
    TCB *sqedest;           /* task it was last queued to */
    UINT32 priority;
    UINT32 sqetype;
    SVCQ_ELEM sqelem;
    UINT32 avail[3];
} TASK_SQE;

/* ---- packets ------------------------------------------------------------------------------ */

typedef struct TASK_READ_PKT {
    TRAP_PKT hdr;
    TASK_SQE *sqe;          /* out */
} TASK_READ_PKT;

/* A read that also releases the element it takes, when the task's loop would release it before
 * its handler anyway (events, and messages of a known service): the element's contents come back
 * in the packet, one entry into the kernel fewer per element. */
typedef struct TASK_SERVE_PKT {
    TRAP_PKT hdr;
    TASK_SQE *sqe;          /* out: as TASK_READ_PKT; NULL again once released */
    UINT32 released;        /* out: 1 when the element is released and described below */
    UINT32 type;            /* SQE_TYPE_MSG or SQE_TYPE_EVENT */
    UINT32 service;         /* a message's */
    TCB *source;            /* a message's */
    void *payload;          /* a message's payload, an event's userkey */
    SVCQ_EVENT_FUNC event_func;
    UINT32 elem;            /* the element's address, for the log */
} TASK_SERVE_PKT;

typedef struct TASK_SQEDONE_PKT {
    TRAP_PKT hdr;
    TASK_SQE *sqe;
} TASK_SQEDONE_PKT;

typedef struct TASK_WRITE_PKT {
    TRAP_PKT hdr;
    TCB *tcb;
    TASK_SQE *sqe;
} TASK_WRITE_PKT;

typedef struct TASK_SENDMSG_PKT {
    TRAP_PKT hdr;
    TCB *dest_task;
    UINT32 priority;
    UINT32 service;
    void *payload;
} TASK_SENDMSG_PKT;

typedef struct TASK_SQECREATE_PKT {
    TRAP_PKT hdr;
    UINT32 priority;
    UINT32 sqetype;
    SVCQ_ELEM sqelem;       /* event: event_func, userkey; message: service */
    TASK_SQE *sqe;          /* out */
} TASK_SQECREATE_PKT;

typedef struct TASK_TRIGGEREVT_PKT {
    TRAP_PKT hdr;
    TASK_SQE *event;
} TASK_TRIGGEREVT_PKT;

typedef struct TASK_SQEDESTROY_PKT {
    TRAP_PKT hdr;
    TASK_SQE *sqe;
} TASK_SQEDESTROY_PKT;

typedef void (*CRITICAL_FUNC)(void *param);
typedef struct CRITICAL_FUNCTION_PKT {
    TRAP_PKT hdr;
    CRITICAL_FUNC func_addr;
    void *param;
} CRITICAL_FUNCTION_PKT;

/* ---- task side ---------------------------------------------------------------------------- */

/* Waits for the most urgent element of the caller's queue (never NULL). */
TASK_SQE *rko_svcq_read(void);
/* Runs an element in the calling task; the element is released before its handler runs. */
void rko_svcq_rcvd(TASK_SQE *sqelem);
/* rko_svcq_rcvd(rko_svcq_read()) in fewer entries into the kernel: the task loop's one step. */
void rko_svcq_serve(void);
UINT32 rko_svcq_done(TASK_SQE *sqe);
UINT32 rko_svcq_write(TCB *tcb, TASK_SQE *sqe);
UINT32 rko_send_msg(TCB *dest_task, UINT32 priority, UINT32 service, void *payload);
TASK_SQE *rko_create_event(UINT32 priority, void *userkey, SVCQ_EVENT_FUNC event_func);
TASK_SQE *rko_create_sqemsg(UINT32 priority, UINT32 service);
void rko_trigger_event(TASK_SQE *event);
void rko_destroy_event(TASK_SQE *event);
UINT32 rko_destroy_sqemsg(TASK_SQE *sqemsg);
void rko_reguser_msg(USERMSG_FUNC usermsg_func);
void rko_dereguser_msg(void);

/* Runs func_addr(param) in kernel context: interrupts off, no preemption. */
void critical_function(CRITICAL_FUNC func_addr, void *param);

/* ---- kernel side -------------------------------------------------------------------------- */

UINT32 task_write(RKO_TCB *rkotcb, TASK_SQE *sqe);
/* From kernel context (interrupt handlers, timers): returns a status, never holds anyone. */
UINT32 task_triggerevt(TASK_SQE *event);
TASK_SQE *task_createmsg(UINT32 priority, UINT32 service, UINT32 sqeflags);
TASK_SQE *task_createevt(UINT32 priority, SVCQ_EVENT_FUNC event_func, void *userkey);
/* Forgets the element regions of a previous task table (task_init). */
void svcq_reset(void);

/* Handlers of the kernel services (USER goes to the task's usermsg_func). */
void gptim_rxnotify(TCB *source_task, void *payload);
void vsock_msghandler(TCB *source_task, void *payload);
void mem_intr(TCB *source_task, void *payload);
void console_msghandler(TCB *source_task, void *payload);

#ifdef __cplusplus
}
#endif
