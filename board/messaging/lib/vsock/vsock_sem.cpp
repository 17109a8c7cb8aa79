// A socket's state machine: one table of states by events, one action per cell. The user's
// calls and the owner task's results are its events; every state change of attach, enable,
// disable and detach goes through it.
#include "rko/klog.h"
#include "rko/svcq.h"
#include "vsock_int.h"

#define S(state, action) {VSOCK_##state, VSA_##action}
#define STAY(action) {VSK_KEEP, VSA_##action}

// clang-format off
const VSOCK_SEM vsock_sem[VSOCK_NUM_STATES][VSE_NUM_EVENTS] = {
    //                 attach direct / request           enable direct / request               disable direct / request               detach direct / request               attached / failed                          enabled / failed                          disabled / with tx / failed                                          detached / failed                          last tx complete
    /* CREATED */     {S(DISABLED, STEP), S(PEND_ATTACH, REQUEST), STAY(REFUSE), STAY(REFUSE),    STAY(REFUSE), STAY(REFUSE),             STAY(REFUSE), STAY(REFUSE),            STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG), STAY(WRONG),                                STAY(WRONG), STAY(WRONG),                  STAY(NONE)},
    /* PEND_ATTACH */ {STAY(REFUSE), STAY(REFUSE),         STAY(REFUSE), STAY(REFUSE),            STAY(REFUSE), STAY(REFUSE),             STAY(REFUSE), STAY(REFUSE),            S(DISABLED, NOTIFY), S(CREATED, NOTIFY),   STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG), STAY(WRONG),                                STAY(WRONG), STAY(WRONG),                  STAY(NONE)},
    /* DISABLED */    {STAY(REFUSE), STAY(REFUSE),         S(ACTIVE, STEP), S(PEND_ENABLE, REQUEST), STAY(REFUSE), STAY(REFUSE),          S(CREATED, STEP), S(PEND_DETACH, REQUEST), STAY(WRONG), STAY(WRONG),                STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG), STAY(WRONG),                                STAY(WRONG), STAY(WRONG),                  STAY(NONE)},
    /* PEND_ENABLE */ {STAY(REFUSE), STAY(REFUSE),         STAY(REFUSE), STAY(REFUSE),            STAY(REFUSE), STAY(REFUSE),             STAY(REFUSE), STAY(REFUSE),            STAY(WRONG), STAY(WRONG),                  S(ACTIVE, ENABLED), S(DISABLED, NOTIFY),   STAY(WRONG), STAY(WRONG), STAY(WRONG),                                STAY(WRONG), STAY(WRONG),                  STAY(NONE)},
    /* ACTIVE */      {STAY(REFUSE), STAY(REFUSE),         STAY(REFUSE), STAY(REFUSE),            S(DISABLED, STEP), S(PEND_DISABLE, REQUEST), STAY(REFUSE), STAY(REFUSE),         STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG), STAY(WRONG),                                STAY(WRONG), STAY(WRONG),                  STAY(NONE)},
    /* PEND_DISABLE */{STAY(REFUSE), STAY(REFUSE),         STAY(REFUSE), STAY(REFUSE),            STAY(REFUSE), STAY(REFUSE),             STAY(REFUSE), STAY(REFUSE),            STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG),                  S(DISABLED, NOTIFY), S(PEND_TXDISABLE, NONE), S(ACTIVE, NOTIFY),     STAY(WRONG), STAY(WRONG),                  STAY(NONE)},
    /* PEND_DETACH */ {STAY(REFUSE), STAY(REFUSE),         STAY(REFUSE), STAY(REFUSE),            STAY(REFUSE), STAY(REFUSE),             STAY(REFUSE), STAY(REFUSE),            STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG), STAY(WRONG),                                S(CREATED, DETACHED), S(DISABLED, NOTIFY), STAY(NONE)},
    /* PEND_TXDISABLE */{STAY(REFUSE), STAY(REFUSE),       STAY(REFUSE), STAY(REFUSE),            STAY(REFUSE), STAY(REFUSE),             STAY(REFUSE), STAY(REFUSE),            STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG),                  STAY(WRONG), STAY(WRONG), STAY(WRONG),                                STAY(WRONG), STAY(WRONG),                  S(DISABLED, TXDISABLED)},
};
// clang-format on

#undef S
#undef STAY

namespace {

// The request goes to the type's owner with the socket in its pending state; a failed send
// frees the message and restores the state it left.
UINT32 request(VSOCKCTX *s, UINT32 pending, const vsk::EventArgs &a)
{
    VSOCKMSG *m = vsk::msg_alloc();
    if (m == nullptr) {
        vsockSystemError(vsock_handle(s), VSOCK_ERR_NO_MEMORY, a.fn,
                         "cannot allocate memory for vsockMsg");
        return VSOCK_ERR_NO_MEMORY;
    }
    UINT32 back = s->state;
    vsk::set_state(s, a.fn, pending);
    m->hdr.messageType = VSOCK_MSG_REQUEST;
    m->hdr.hVSock = vsock_handle(s);
    m->hdr.reqResType = a.resType;
    a.fill(m, a);
    RESTYPE *row = vsk::type_row(a.resType);
    UINT32 st = row != nullptr && row->ownerTCB != nullptr
                    ? vsk::msg_send(row->ownerTCB, SQE_PRIO_STANDARD, m)
                    : VSOCK_ERR_RESTYPE;
    if (st != 0) {
        vsockSystemError(vsock_handle(s), st, a.fn, "vsockSendMsgToResource failed");
        vsk::msg_free(m);
        vsk::set_state(s, a.fn, back);
    }
    return st;
}

void tell(const vsk::EventArgs &a, UINT32 status)
{
    if (a.notif != nullptr)
        a.notif(a.key, a.notifType, nullptr, status);
}

}  // namespace

namespace vsk {

bool refused(VSOCKCTX *s, UINT32 event, const char *fn)
{
    if (s->state < VSOCK_NUM_STATES && event < VSE_NUM_EVENTS &&
        vsock_sem[s->state][event].action != VSA_REFUSE)
        return false;
    bad_state(s, fn);
    return true;
}

UINT32 event(VSOCKCTX *s, UINT32 event, const EventArgs &a)
{
    if (s->state >= VSOCK_NUM_STATES || event >= VSE_NUM_EVENTS)
        return bad_state(s, a.fn);
    const VSOCK_SEM &cell = vsock_sem[s->state][event];
    switch (cell.action) {
    case VSA_REFUSE:
        return bad_state(s, a.fn);
    case VSA_STEP: {
        // the operation's step in this task; the new state once it succeeded
        UINT32 st = a.step(s, a);
        if (st == 0)
            set_state(s, a.fn, cell.newstate);
        return st;
    }
    case VSA_REQUEST:
        return request(s, cell.newstate, a);
    default:
        break;
    }
    // A result: the new state first, then what follows from it.
    if (cell.newstate != VSK_KEEP)
        set_state(s, a.fn, cell.newstate);
    switch (cell.action) {
    case VSA_NOTIFY:
        tell(a, a.status);
        break;
    case VSA_ENABLED:
        enable_complete_to_owner(s);
        tell(a, 0);
        break;
    case VSA_DETACHED:
        s->userNotif = nullptr;
        s->pResource = nullptr;
        s->attachKey = 0;
        tell(a, 0);  // through the function held before
        break;
    case VSA_TXDISABLED:
        if (s->userNotif != nullptr)
            s->userNotif(s->attachKey, VSOCK_NOTIF_DISABLED, nullptr, 0);
        break;
    case VSA_WRONG:
        // not applied: the user hears of the operation with an error
        bad_state(s, a.fn);
        tell(a, a.status != 0 ? a.status : VSOCK_ERR_STATE);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace vsk
