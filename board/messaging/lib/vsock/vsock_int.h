// Internals shared by the files of the socket layer.
#pragma once
#include "rko/vsock.h"

// ---- the state machine (vsock_sem.cpp) ----

#define VSOCK_NUM_STATES 8
#define VSK_KEEP 0xFFFFFFFFu  // a cell's new state that keeps the present one

/* Events: the user's calls (direct: the socket's task owns the resource type; request: the
 * owner task is asked) and the owner's results. */
enum VSOCK_EVENT {
    VSE_ATTACH_DIRECT,
    VSE_ATTACH_REQUEST,
    VSE_ENABLE_DIRECT,
    VSE_ENABLE_REQUEST,
    VSE_DISABLE_DIRECT,
    VSE_DISABLE_REQUEST,
    VSE_DETACH_DIRECT,
    VSE_DETACH_REQUEST,
    VSE_ATTACHED,
    VSE_ATTACH_FAILED,
    VSE_ENABLED,
    VSE_ENABLE_FAILED,
    VSE_DISABLED,
    VSE_DISABLED_TXPENDING,  // disabled while transmissions are still pending
    VSE_DISABLE_FAILED,
    VSE_DETACHED,
    VSE_DETACH_FAILED,
    VSE_LAST_TXCOMPLETE,     // the last pending transmission came back
    VSE_NUM_EVENTS
};

enum VSOCK_ACTION {
    VSA_NONE,
    VSA_REFUSE,      // not in this state: "invalid state", 0x0C000005
    VSA_STEP,        // run the operation's step here; the new state when it succeeds
    VSA_REQUEST,     // the new (pending) state, and the request to the owner task
    VSA_NOTIFY,      // tell the user the operation's result
    VSA_ENABLED,     // enable complete to the resource, then tell the user
    VSA_DETACHED,    // forget the resource, then tell the user
    VSA_TXDISABLED,  // tell the user DISABLED
    VSA_WRONG,       // a result the state does not expect: not applied, the user gets an error
};

struct VSOCK_SEM {
    UINT32 newstate;  // VSK_KEEP keeps the state
    VSOCK_ACTION action;
};

/* Rows by state, cells by event. */
extern const VSOCK_SEM vsock_sem[VSOCK_NUM_STATES][VSE_NUM_EVENTS];

namespace vsk {

// What an event's action needs: the caller's name; for a step its function; for a request
// the type it goes to and what fills it; for a result whom to tell of what.
struct EventArgs {
    const char *fn;
    UINT32 (*step)(VSOCKCTX *s, const EventArgs &a);
    UINT32 (*opStep)(VSOCKCTX *s);  // enable, disable or detach's own step
    void (*fill)(VSOCKMSG *m, const EventArgs &a);
    UINT32 resType;
    const char *resName;
    const RESADDR *addr;
    UINT32 command;
    VSOCK_NOTIF notif;
    UINT32 key;
    UINT32 notifType;
    UINT32 status;
};

// Runs the action of the socket's cell for `event`: a step's or request's status, else 0.
UINT32 event(VSOCKCTX *s, UINT32 event, const EventArgs &a);
// True (and "invalid state" logged) when the socket's state refuses the event.
bool refused(VSOCKCTX *s, UINT32 event, const char *fn);
// The enable-complete message to the resource type's owner, when the resource wants one.
void enable_complete_to_owner(VSOCKCTX *s);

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
