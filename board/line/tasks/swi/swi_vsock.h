// "$swi"'s record of one of its sockets and the transport the three host APIs share: set-up,
// the socket's notifications (attach, enable, receive, transmit complete) and in-order
// transmission through an outbound queue that holds what the host link refuses for now.
#pragma once
#include "gplq.h"
#include "rko/restype.h"
#include "rko/rxtxd.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SWIVSOCK_CREATED = 0,
    SWIVSOCK_ATTACHING = 1,
    SWIVSOCK_ENABLING = 2,
    SWIVSOCK_ENABLED = 3,
    SWIVSOCK_FAILED = 4,
};

struct TASK_VSOCK;
/* The channel's request handler; it owns the descriptor. */
typedef void (*SWIVSOCK_RX)(struct TASK_VSOCK *vsock, RXTXD *d);

typedef struct TASK_VSOCK {
    char name[128];       /* task_resource_channel */
    UINT32 type;          /* resource type: 11 HBUS, 3 UDP */
    UINT32 state;         /* SWIVSOCK_* */
    UINT32 handle;
    UINT32 channel;
    RESADDR addr;
    GPLQOWN outbound_q;   /* waiting for the socket, through userLinks */
    SWIVSOCK_RX rxnotif;
    UINT32 reconnects;    /* times in a row it went down (disabled, detached) and came back */
} TASK_VSOCK;
#define SWIVSOCK_MAX_RECONNECTS 8u

/* The socket layer as the task uses it (the kernel's by default; tests put their own). */
typedef struct SWIVSOCK_OPS {
    UINT32 (*create)(char *name, UINT32 *handle, UINT32 flags);
    UINT32 (*attach)(UINT32 handle, UINT32 type, char *resName, UINT32 attachKey, RESADDR *addr,
                     void (*notif)(UINT32, UINT32, RXTXD *, UINT32), UINT32 flags);
    UINT32 (*enable)(UINT32 handle, UINT32 flags);
    UINT32 (*tx)(UINT32 handle, RXTXD *d, UINT32 flags);
    void (*free)(RXTXD *d);
    void (*hold)(const char *why);   /* a fault that stops the task (an unknown resource type) */
} SWIVSOCK_OPS;
void swivsock_ops_install(const SWIVSOCK_OPS *ops);   /* NULL: the kernel's */

/* Sets up, creates and attaches one socket; 0 or the refusing call's status (state 4). */
UINT32 swivsock_connect(TASK_VSOCK *vsock, const char *taskname, UINT32 channel, UINT32 type,
                        SWIVSOCK_RX rxnotif);
/* The socket's notification function (attach key = the record). */
void swivsock_notif(UINT32 attachKey, UINT32 type, RXTXD *d, UINT32 status);
/* Queues the descriptor and sends what the socket takes, in order; the socket owns it now. */
void swivsock_tx(TASK_VSOCK *vsock, RXTXD *d);
/* Frees a descriptor the task is done with. */
void swivsock_free(RXTXD *d);

#ifdef __cplusplus
}
#endif
