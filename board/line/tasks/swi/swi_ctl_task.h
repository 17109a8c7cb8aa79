// The control block of the task "$swi" and its entry points.
#pragma once
#include "rko/types.h"
#include "swi_task.h"
#include "swi_vsock.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SWI_TASK_ID RKO_ID('!', 'S', 'W', 'I')

typedef struct SWI_TASK_CTL {
    UINT32 id;                 /* "!SWI" */
    char taskname[12];
    void *notif_pool;          /* descriptors of trunk notifications to the host */
    struct TASK_SQE *hmic_event;   /* triggered on a TSI clock error */
    UINT32 clock_interrupts;   /* TSI clock errors handled */
    TASK_VSOCK mvip_vsock;     /* host channel 9 */
    TASK_VSOCK t1e1_vsock;     /* host channel 10; notifications to 11 leave through it */
    TASK_VSOCK swi_vsock;      /* host channel 3 */
} SWI_TASK_CTL;

extern SWI_TASK_CTL *swi_ctl;

/* The task's start-up: control block, console set "tsi", pool, message handler, the framer
 * registration timer and the three sockets; 0, else the task is to be held. */
UINT32 swi_task_start(void);
void tsk_swi(void);
/* Registers the console set "swi". */
void swi_cmd_init(void);
/* The TSI clock-error event: counts it and feeds the fallback machine event 1. */
void swi_hmic_event(void *userkey);
/* A trunk notification of "$framer" (dispatched, not freed); the bytes sent to channel 11. */
UINT32 swi_framer_message(UINT8 *msg);

#ifdef __cplusplus
}
#endif
