// Internals shared by the files of the socket layer.
#pragma once
#include "rko/vsock.h"

namespace vsk {

// The root, or NULL before vsock_init.
RCSCTX *root();
// The registry row of a type, or NULL when out of range.
RESTYPE *type_row(UINT32 resType);
// The socket of a handle with a live id word, else NULL (never faults).
VSOCKCTX *live_vsock(UINT32 hVSock);
// True when the pointer is one of the sockets of the global list (walked in the kernel).
bool is_listed_vsock(UINT32 hVSock);

// The global socket list, through system-call service 8.
UINT32 list_add(VSOCKCTX *s);
UINT32 list_del(VSOCKCTX *s);

// Messages of the "vsock message" pool: zeroed, "!IPC", or NULL.
VSOCKMSG *msg_alloc();
void msg_free(VSOCKMSG *m);
// Service-queue priority of a frame's messages.
UINT32 frame_prio(const RXTXD *r);
// Sends to a task on service 2; on failure the caller still owns the message.
UINT32 msg_send(TCB *dest, UINT32 prio, VSOCKMSG *m);

// The one place a socket's state changes (logged with the socket's log bit).
void set_state(VSOCKCTX *s, const char *op, UINT32 state);
// Logs the invalid-state message under fn and returns 0x0C000005.
UINT32 bad_state(VSOCKCTX *s, const char *fn);

// Steps that run in the type's owner task, for requests or directly.
UINT32 attach_step(VSOCKCTX *s, const char *resName, UINT32 resType, const RESADDR *addr);
UINT32 enable_step(VSOCKCTX *s);
UINT32 disable_step(VSOCKCTX *s);
UINT32 detach_step(VSOCKCTX *s);
void tx_step(VSOCKCTX *s, RXTXD *r);
// Sends the receive-taken answer when the frame asks for one.
void rx_acknowledge(RXTXD *r, UINT32 status, UINT32 hVSock);
// Delivery of a mailbox frame from the sending socket.
void mailbox_deliver(VSOCKCTX *s, RXTXD *r);
// Gives a frame back to its socket as TX COMPLETE.
void tx_back(RXTXD *r, UINT32 status);
// Clears a frame's pending marks and takes it off the socket's txPending when it is there.
void unpend(VSOCKCTX *s, RXTXD *r);

}  // namespace vsk
