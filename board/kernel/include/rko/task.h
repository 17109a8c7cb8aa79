// Tasks and the scheduler: the task table, ready rings, creation, hold/stop/start, the
// scheduling decision taken on every exception exit, and the task-side calls of service 2.
#pragma once
#include "gplq.h"
#include "rko/trap.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RKO_MAX_TASKS 256
#define RKO_NUM_PRIO 32
#define RKO_LOWEST_PRIO 31
#define TCB_NAME_MAX 8        /* characters of a task name */
#define TCB_NAME_LEN 12       /* bytes of the name field */
#define TCB_CMDLINE_LEN 256   /* bytes of cmd_line: 255 characters and the terminator */
#define TCB_REGAREA_LEN 512

#define TCB_HDR_ID RKO_ID('!', 't', 'c', 'b')
#define TCB_END_ID RKO_ID('<', 't', 'c', 'b')
#define TCB_USER_ID RKO_ID('=', 't', 'c', 'b')
#define TCB_RTOS_ID RKO_ID('*', 't', 'c', 'b')
#define RKOTASK_ID RKO_ID('!', 't', 's', 'k')
#define RKOTASK_ENDID RKO_ID('<', 't', 's', 'k')
#define TASK_STACK_ID RKO_ID('!', 'S', 'T', 'K')

/* Task states (tcbstate). */
enum {
    TASK_CREATED = 1,
    TASK_STALLED = 2,
    TASK_READY = 3,
    TASK_BLOCKED = 4,
    TASK_RUNNING = 5,
    TASK_HOLDING = 6,
    TASK_DESTROY = 7,
    TASK_COUPLED = 8,
    TASK_WAITING = 9,
};

/* tcbflags */
#define TCB_FLAG_NOHOLD 2u   /* never held ("$spin") */
#define TCB_FLAG_REREADY 4u  /* readied again when restarted from READY */

/* Status codes (module 0x06, shared with the service queues). */
#define TASK_ERR_NO_FIRST RKO_STATUS(0x06, 0x01)
#define TASK_ERR_DISPATCH_RET RKO_STATUS(0x06, 0x02)
#define TASK_ERR_INVALID_ARG RKO_STATUS(0x06, 0x03)
#define TASK_ERR_EXISTS RKO_STATUS(0x06, 0x04)
#define TASK_ERR_NO_SLOT RKO_STATUS(0x06, 0x05)
#define TASK_ERR_INVALID_TCB RKO_STATUS(0x06, 0x06)
#define TASK_ERR_INVALID_SQE RKO_STATUS(0x06, 0x07)
#define TASK_ERR_NOT_FOUND RKO_STATUS(0x06, 0x08)
#define TASK_ERR_SQE_BUSY RKO_STATUS(0x06, 0x09)
#define TASK_ERR_SQE_OTHER RKO_STATUS(0x06, 0x0A)
#define TASK_ERR_NO_MEMORY RKO_STATUS(0x06, 0x0B)
#define TASK_ERR_TIMEOUT RKO_STATUS(0x06, 0x0C)

/* Task-side service-2 functions of this part (the others are the service queues'). */
enum {
    TASK_FN_CREATE = 1,
    TASK_FN_DESTROY = 2,
    TASK_FN_HOLD = 3,
    TASK_FN_WRITE = 4,
    TASK_FN_READ = 5,
    TASK_FN_GETTCB = 6,
    TASK_FN_SQECREATE = 7,
    TASK_FN_SQEDESTROY = 8,
    TASK_FN_SQEDONE = 9,
    TASK_FN_SENDMSG = 10,
    TASK_FN_TRIGGEREVT = 11,
    TASK_FN_STOP = 12,
    TASK_FN_START = 13,
    TASK_FN_SERVE = 15,
};

typedef void (*TASK_ENTRY)(void);
struct TCB;
typedef void (*USERMSG_FUNC)(struct TCB *source_task, void *payload);

/* User part of a task control block: the API's task handle. */
typedef struct TCB {
    UINT32 tcb_id;                   /* "=tcb" */
    char taskname[TCB_NAME_LEN];     /* up to 8 characters, terminated */
    UINT32 cmd_options;              /* option word given at creation */
    USERMSG_FUNC usermsg_func;       /* handler of USER messages */
    UINT32 tcb_cpubkt;
    TASK_ENTRY tcb_codebase;         /* start function */
    UINT8 *tcbstackbase;
    UINT8 *tcbstacktop;
    UINT8 *tcbstackdepth;
    void *tskSymList;                /* loaded module: symbols and code range */
    void *tsk_codestart;
    void *tsk_codeend;
    char cmd_line[TCB_CMDLINE_LEN];
    void *task_ctx;                  /* the task runtime's own context */
    UINT32 tcbreserve;
} TCB;

/* Per memory type: the regions a task owns. */
typedef struct TCB_LIB_MEM {
    GPLQ alloc_list;
    UINT32 alloc_bytes;
    UINT32 alloc_static;
} TCB_LIB_MEM;

/* Per-task state of the memory, pool and timer libraries. */
typedef struct TCB_LIB {
    TCB_LIB_MEM rgd[4];   /* by memory type */
    GPLQ libpmgmt;        /* pools the task owns */
    void *gptuser;        /* the task's timer block (GPTUSER) */
} TCB_LIB;

/* The task's service queues: bit p of tcbmsgmask set while prioque[p] is not empty. */
typedef struct TCBQPRIO {
    UINT32 tcbmsgmask;
    GPLQ prioque[8];
} TCBQPRIO;

struct PRIO_RING;

/* Kernel task control block; its address is the task handle (TCB *). */
typedef struct RKO_TCB {
    TCB tcbuser;
    TCB_LIB tcblib;
    UINT32 tcbrtosid;                /* "*tcb" */
    struct RKO_TCB *tcbflink;        /* tcb_queue / tcb_free links (a GPLQLINKS pair) */
    struct RKO_TCB *tcbblink;
    UINT32 tcbpriority;              /* base priority */
    struct PRIO_RING *tcbrring;      /* ring of the base priority */
    struct RKO_TCB *tcbrflink;       /* next on the ready ring */
    UINT32 tcbstate;
    GPLQ tcbmsgs;                    /* counters of queued elements */
    UINT32 tcbflags;
    TCBQPRIO tcbprio;
    struct RKO_TCB *coupledMaster;
    TASK_ENTRY coupledStart;         /* start function of a coupled task, not yet run */
    UINT8 pid;
    UINT8 avail1[3];
    UINT32 regCheckId;               /* 0xEEDD1700 | pid */
    UINT32 numWait;                  /* times the task waited for a mutex */
    struct RKO_TCB *tcbnext;         /* mutex chain link */
    UINT32 prioboost;                /* priority of the ring the task was last put on */
} RKO_TCB;

/* A task slot of the "TCBS" region: the register area holds the switched-out frame at its end. */
typedef struct FULL_TCB {
    UINT32 tcbhdr_id;                /* "!tcb" */
    UINT8 tcbregarea[TCB_REGAREA_LEN];
    RKO_TCB tcbrko;
    UINT32 tcbend_id;                /* "<tcb" */
} FULL_TCB;

typedef struct PRIO_RING {
    UINT32 prio_id;                  /* 'P' 'R' and two decimal digits */
    UINT32 priority;
    UINT32 priomask;
    RKO_TCB *head;
    RKO_TCB *tail;
} PRIO_RING;

/* The scheduler context (rkoctx.rkotask). */
typedef struct RKOTASK {
    UINT32 taskid;                   /* "!tsk" */
    RKO_TCB *curr_task;
    UINT32 ready_mask;
    UINT32 waiting_mask;
    UINT32 curr_prio;
    UINT32 new_prio;
    UINT32 curr_sleep;
    UINT32 new_slips;
    UINT32 none_ready;
    UINT32 corrupt_ring;
    GPLQ tcb_queue;
    GPLQ tcb_free;
    GPLQ sqe_queue;
    GPLQ sqe_free;
    PRIO_RING ready_ring[RKO_NUM_PRIO];
    UINT8 last_pid;
    UINT8 avail1[3];
    UINT32 taskendid;                /* "<tsk" */
} RKOTASK;

#define RKO_TCB_OF(tcb) ((RKO_TCB *)(tcb))
#define TCB_OF(rkotcb) ((TCB *)(rkotcb))

/* ---- packets of service 2 (this part's functions) ---------------------------------------- */

typedef struct TASK_CREATE_PKT {
    TRAP_PKT hdr;
    char taskname[TCB_NAME_LEN];
    TASK_ENTRY start_func;
    UINT32 priority;
    UINT32 cmd_options;
    const char *cmd_line;
    UINT32 stacksize;
    TCB *tcb;                        /* out */
} TASK_CREATE_PKT;

typedef struct TASK_DESTROY_PKT {
    TRAP_PKT hdr;
    TCB *tcb;
    char taskname[TCB_NAME_LEN];
} TASK_DESTROY_PKT;

typedef struct TASK_HOLD_PKT {
    TRAP_PKT hdr;
    TCB *tcb;
    char taskname[TCB_NAME_LEN];
} TASK_HOLD_PKT;

typedef struct TASK_GETTCB_PKT {
    TRAP_PKT hdr;
    char taskname[TCB_NAME_LEN];
    TCB *tcb;                        /* out */
} TASK_GETTCB_PKT;

typedef struct TASK_STOP_PKT {
    TRAP_PKT hdr;
    TCB *tcb;
} TASK_STOP_PKT;

typedef struct TASK_START_PKT {
    TRAP_PKT hdr;
    TCB *tcb;
    UINT32 state;
} TASK_START_PKT;

/* ---- task side ---------------------------------------------------------------------------- */

TCB *rko_task_create(const char *taskname, TASK_ENTRY start_func, UINT32 priority,
                     UINT32 stacksize, UINT32 cmd_options, const char *cmd_line);
UINT32 rko_task_destroy(TCB *tcb, const char *taskname);
/* NULL task and name: holds the caller. */
UINT32 rko_task_hold(TCB *tcb, const char *taskname);
TCB *rko_task_gettcb(const char *taskname);
UINT32 rko_task_stop(TCB *tcb);
UINT32 rko_task_start(TCB *tcb, UINT32 prev_state);
/* The running task, read without entering the kernel. */
TCB *rko_task_getcurr(void);
/* A task's name for messages: "NULL" for no task. */
const char *rko_task_name(const TCB *tcb);

/* Busy wait of up to waitTime microseconds (0: forever) while checkFunc answers 1. */
typedef UINT32 (*TASK_WAIT_FUNC)(void *checkKey, UINT32 checkValue);
UINT32 rko_task_wait(UINT32 waitTime, UINT32 checkInterval, TASK_WAIT_FUNC checkFunc,
                     void *checkKey, UINT32 checkValue);

/* ---- kernel side -------------------------------------------------------------------------- */

UINT32 task_init(void);
/* Mode flags of task_create and cpu_init_tcbregs. */
#define TASK_MODE_USER 0x1u   /* runs in user mode (every task of this board) */

/* flags: TASK_MODE_*; status may be NULL. */
RKO_TCB *task_create(const char *name, TASK_ENTRY start_func, UINT32 priority, UINT8 *stack_base,
                     UINT32 stack_size, UINT32 cmd_options, const char *cmd_line, UINT32 flags,
                     UINT32 *status);
void task_ready(RKO_TCB *rkotcb, UINT32 priority);
void task_reready(RKO_TCB *rkotcb, UINT32 priority);
RKO_TCB *task_remove_from_ring(RKO_TCB *rkotcb, UINT32 priority);
/* Takes a task off the ring it was last put on (prioboost), without logging: 1 when it was
 * there, 0 when it was on no ring. */
int task_unring(RKO_TCB *rkotcb);
RKO_TCB *task_check_switch(void);
/* The task about to run: a read it waits in takes the element that woke it (svcq). */
void task_read_resume(RKO_TCB *t);
/* The task's context starts afresh: no read of it is waiting any more. */
void task_read_forget(RKO_TCB *t);
PRIO_RING *task_scan_switch(void);
UINT32 task_dispatch_start(void);
/* NULL: the running task. */
void task_hold(RKO_TCB *rkotcb);
void task_stop(RKO_TCB *rkotcb);
void task_start(RKO_TCB *rkotcb, UINT32 prev_state);
RKO_TCB *task_find_byname(const char *name);
/* NULL: the running task's. */
TCB_LIB *task_tcb_lib(TCB *tcb);
/* The running task (NULL before the first dispatch). */
RKO_TCB *task_current(void);
/* Holds the task whose system call is running; nothing when kernel code made the call. */
void task_hold_caller(void);
/* The handle when tcb is a live task of the table ("=tcb"), else NULL. Never faults. */
RKO_TCB *task_valid(const void *tcb);
/* A task's slot, or NULL for a handle that is not one of the table's. */
FULL_TCB *task_full_tcb(const RKO_TCB *rkotcb);
/* The task's table index, 0-255, or -1. */
int task_slot_index(const RKO_TCB *rkotcb);
/* Name of a state for the logs and the console ("CREATED" ...). */
const char *task_state_name(UINT32 state);

/* The kernel's own tasks "$spin" and "$kernel". */
UINT32 rko_tasks_start(void);
void tsk_spin(void);
/* Entry of "$kernel"; the boot sequence installs it with task_set_kernel_entry. */
void tsk_kernel(void);
/* The entry rko_tasks_start gives "$kernel": tsk_kernel from the boot sequence, a test's own,
 * or NULL for a bare service loop (the kernel test fixture). */
void task_set_kernel_entry(TASK_ENTRY entry);

#ifdef __cplusplus
}

/* The same for a kernel control block. */
inline const char *rko_task_name(const RKO_TCB *t)
{
    return rko_task_name(t != nullptr ? &t->tcbuser : nullptr);
}
#endif
