// The kernel mutex of tasks: uncontended lock and unlock are one atomic operation in user mode;
// the kernel is entered only to wait or to hand over, and a waiter lends its priority. For
// tasks only: kernel code (interrupt handlers, critical functions) cannot wait for one.
#pragma once
#include "rko/task.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MTX_ID RKO_ID('!', 'm', 't', 'x')
#define MTX_NAME_LEN 32

#define MTX_ERR_BUSY RKO_STATUS(0x25, 0x00)
#define MTX_ERR_INVALID RKO_STATUS(0x25, 0x01)

typedef struct RKO_MUTEX {
    UINT32 mtx_id;           /* "!mtx" */
    RKO_TCB *tcblist;        /* newest requester; the chain runs through tcbnext to the holder */
    char mtx_name[MTX_NAME_LEN];
} RKO_MUTEX;

RKO_MUTEX *rko_create_mutex(const char *name);
UINT32 rko_destroy_mutex(RKO_MUTEX *mtxobj);
/* 0: `value` holds the mutex; 0x25000000: busy, `value` stays in the chain as a requester. */
UINT32 rko_try_lock_mutex(RKO_MUTEX *mtxobj, TCB *value);
UINT32 rko_lock_mutex(RKO_MUTEX *mtxobj);
UINT32 rko_unlock_mutex(RKO_MUTEX *mtxobj);
/* Dumps the chain to the kernel log. */
void rko_log_mutex(RKO_MUTEX *mutex);

#ifdef __cplusplus
}
#endif
