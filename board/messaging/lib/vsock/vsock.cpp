// The user side of virtual sockets: create, properties, receive pools, attach, enable, disable,
// detach, transmit and destroy, each either a direct call (the socket's task owns the resource
// type) or a request message to the type's owner task; and the steps the owner runs for them.
#include <stddef.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/svcq.h"
#include "vsock_int.h"

namespace {

// ins_tail and del_elem are told where the link field lies inside the element, so one socket can
// sit on its resource's queue and its type's queue at the same time. Insert and remove must name
// the same field, or the links of the other list get rewritten.
const UINT32 kVsockList = offsetof(VSOCKCTX, vsockList);
const UINT32 kTaskVsockList = offsetof(VSOCKCTX, taskVsockList);
const UINT32 kTxPending = offsetof(RXTXD, vsockTxPending);

// A NULL result has already been logged under the caller's name, so callers just return
// VSOCK_ERR_HANDLE.
VSOCKCTX *checked(UINT32 hVSock, const char *fn)
{
    VSOCKCTX *s = vsk::live_vsock(hVSock);
    if (s == nullptr)
        vsockSystemError(hVSock, VSOCK_ERR_HANDLE, fn, "Invalid VSock Handle");
    return s;
}

bool logging(const VSOCKCTX *s)
{
    return (s->flags & VSOCK_FLAG_LOG) != 0;
}

// Enable, disable and detach share one pattern: allowed by the state, on an attached socket,
// then the step here (direct) or the request to the type's owner.
struct OpDesc {
    const char *fn;
    UINT32 direct;   // event of the call on a synchronous socket
    UINT32 request;  // and on an asynchronous one
    UINT32 command;
    // Runs in the calling task and is used on the synchronous path alone; the asynchronous path
    // sends the command number instead.
    UINT32 (*step)(VSOCKCTX *);
};

// Disable and detach requests carry their key in vsockEnableReq too, so a reader of those messages
// has to take it from that member.
void fill_op(VSOCKMSG *m, const vsk::EventArgs &a)
{
    m->hdr.command = a.command;
    m->u.vsockEnableReq.attachKey = a.key;
}

// Tests run from handle to state to attachment, and nothing on the socket is changed here before
// vsk::event is called.
UINT32 run_op(UINT32 hVSock, const OpDesc &op)
{
    VSOCKCTX *s = checked(hVSock, op.fn);
    if (s == nullptr)
        return VSOCK_ERR_HANDLE;
    // The state is judged by the request event even on a synchronous socket; the direct event is
    // picked further down.
    if (vsk::refused(s, op.request, op.fn))
        return VSOCK_ERR_STATE;
    // Besides refusing a detached socket, this test is what allows resType to be read through
    // pResource below.
    if (s->pResource == nullptr)
        return vsk::bad_state(s, op.fn);
    vsk::EventArgs a{};
    a.fn = op.fn;
    if (s->flags & VSOCK_FLAG_SYNCHRONOUS) {
        a.opStep = op.step;
        // The event's step takes the arguments as well, while the operations take just the socket.
        // The lambda captures nothing and finds its operation in e.opStep.
        a.step = [](VSOCKCTX *v, const vsk::EventArgs &e) { return e.opStep(v); };
        return vsk::event(s, op.direct, a);
    }
    a.fill = fill_op;
    a.resType = s->pResource->resType;
    a.command = op.command;
    a.key = s->attachKey;
    return vsk::event(s, op.request, a);
}

// The step that finds the enable-complete wish of a synchronous socket's resource: the same
// completion an asynchronous socket's enable sends, as a direct call.
UINT32 enable_and_complete(VSOCKCTX *s)
{
    UINT32 st = vsk::enable_step(s);
    RESCTX *r = s->pResource;
    // The completion goes out after a successful enable, and then just to a resource that set
    // RES_MASK_ENABLE_CMPLT and supplied a callback. The returned status is that of the enable in
    // either case.
    if (st == 0 && r != nullptr && (r->maskCmpltVSock & RES_MASK_ENABLE_CMPLT) &&
        r->resCmpltVSock != nullptr)
        r->resCmpltVSock(res_handle(r), vsock_handle(s), RES_CMPLT_ENABLE, 0, 0);
    return st;
}

UINT32 attach_direct(VSOCKCTX *s, const vsk::EventArgs &a)
{
    return vsk::attach_step(s, a.resName, a.resType, a.addr);
}

// The name and the demux address are copied into the message by value, because the owner task may
// read it after the caller's buffers are gone.
void fill_attach(VSOCKMSG *m, const vsk::EventArgs &a)
{
    m->hdr.command = VSOCK_CMD_ATTACH;
    ATTACHVSOCKREQ *req = &m->u.vsockAttachReq;
    strncpy(req->resName, a.resName, RES_NAME_LEN - 1);
    req->attachKey = a.key;
    if (a.addr != nullptr)
        req->demuxAddr = *a.addr;
    req->userNotif = a.notif;
}

}  // namespace

// ---- shared helpers ----------------------------------------------------------------------------

namespace vsk {

// Two tests make a handle usable: it must map to board RAM, and the memory there must carry
// VSOCK_ID. vsockDestroy clears that id before freeing, which is how an old handle comes to be
// refused.
VSOCKCTX *live_vsock(UINT32 hVSock)
{
    VSOCKCTX *s = vsock_from_handle(hVSock);
    return s != nullptr && s->vsockId == VSOCK_ID ? s : nullptr;
}

// The log line needs both states, so it is written before the assignment. No check of the
// transition is made here; the caller must have settled that it is allowed.
void set_state(VSOCKCTX *s, const char *op, UINT32 state)
{
    if (logging(s))
        rko_log(op, "VSOCK 0x%08X (%s) %s => %s", vsock_handle(s), op, vsock_state_name(s->state),
                vsock_state_name(state));
    s->state = state;
}

// Leaves the socket as it is and returns the error, so a caller can log and leave in one return
// statement.
UINT32 bad_state(VSOCKCTX *s, const char *fn)
{
    rko_log(fn, "VSOCK 0x%08X in invalid state [%s]", vsock_handle(s), vsock_state_name(s->state));
    return VSOCK_ERR_STATE;
}

// The lookup and the mailbox name, which can fail, come before the resource is touched. After them
// the use count and both queues change together, and detach_step takes the same three back.
UINT32 attach_step(VSOCKCTX *s, const char *resName, UINT32 resType, const RESADDR *addr)
{
    static const char fn[] = "vsockAttach";
    RESTYPE *row = type_row(resType);
    // An unknown type and an unknown name end in the same error. Past this test row is known to be
    // non-null, which the second ins_tail depends on.
    RESCTX *r = row != nullptr ? findResourceByName(resType, resName) : nullptr;
    if (r == nullptr) {
        vsockSystemError(vsock_handle(s), VSOCK_ERR_NO_RESOURCE, fn,
                         "Invalid Lower Resource [%.63s] (resType=0x%X)", resName ? resName : "",
                         resType);
        return VSOCK_ERR_NO_RESOURCE;
    }
    // A mailbox socket is registered under its own name, which is what vsockFindMailbox looks up.
    // If that fails, the return leaves the socket unlinked; if it succeeds, the flag tells
    // detach_step to delete the name again.
    if (resType == RESTYPE_MAILBOX) {
        UINT32 st = nobj_create(NOBJ_VSOCK, s, s->vsockName);
        if (st != 0) {
            vsockSystemError(vsock_handle(s), st, fn, "Creating Mailbox Name");
            return st;
        }
        s->flags |= VSOCK_FLAG_MAILBOX_TYPE;
    }
    // Without an address the old one is wiped, so a socket attached a second time does not keep
    // the demux values of its earlier attachment.
    if (addr != nullptr)
        s->demuxAddr = *addr;
    else
        memset(&s->demuxAddr, 0, sizeof s->demuxAddr);
    s->pResource = r;
    r->useCount++;
    ins_tail(s, &r->vsockQue, kVsockList);
    ins_tail(s, row->vsockQue, kTaskVsockList);
    return 0;
}

// The resource is enabled first, then this socket on it. A callback that is absent counts as
// success, since st keeps its zero.
UINT32 enable_step(VSOCKCTX *s)
{
    static const char fn[] = "vsockEnable";
    RESCTX *r = s->pResource;
    if (r == nullptr)
        return bad_state(s, fn);
    UINT32 hr = res_handle(r), st = 0;
    if (r->resEnable != nullptr)
        r->resEnable(hr, &st);
    if (st != 0) {
        vsockSystemError(vsock_handle(s), st, fn, "Res Enable Failure");
        return st;
    }
    if (r->resEnableVSock != nullptr)
        r->resEnableVSock(hr, vsock_handle(s), &st);
    // resEnable has already run, so it is balanced with resDisable. The undo status is kept apart:
    // if resEnableVSock sets st to 5, the caller gets 5 whatever resDisable reports.
    if (st != 0) {
        UINT32 undo = 0;
        if (r->resDisable != nullptr)
            r->resDisable(hr, &undo);
        vsockSystemError(vsock_handle(s), st, fn, "Res Enable Vsock Failure");
        return st;
    }
    return 0;
}

// Mirrors enable_step in reverse: the socket first, then the resource. If the socket's part fails,
// the resource is left enabled and that status is returned.
UINT32 disable_step(VSOCKCTX *s)
{
    static const char fn[] = "vsockDisable";
    RESCTX *r = s->pResource;
    if (r == nullptr)
        return bad_state(s, fn);
    UINT32 hr = res_handle(r), st = 0;
    if (r->resDisableVSock != nullptr)
        r->resDisableVSock(hr, vsock_handle(s), &st);
    if (st != 0) {
        vsockSystemError(vsock_handle(s), st, fn, "Res Disable Vsock Failure");
        return st;
    }
    if (r->resDisable != nullptr)
        r->resDisable(hr, &st);
    if (st != 0) {
        vsockSystemError(vsock_handle(s), st, fn, "Res Disable Failure");
        return st;
    }
    return 0;
}

UINT32 detach_step(VSOCKCTX *s)
{
    static const char fn[] = "vsockDetach";
    RESCTX *r = s->pResource;
    if (r == nullptr)
        return bad_state(s, fn);
    RESTYPE *row = type_row(r->resType);
    // The guard keeps a count of zero from wrapping to a huge value.
    if (r->useCount != 0)
        r->useCount--;
    del_elem(s, &r->vsockQue, kVsockList);
    if (row != nullptr && row->vsockQue != nullptr)
        del_elem(s, row->vsockQue, kTaskVsockList);
    if (s->flags & VSOCK_FLAG_MAILBOX_TYPE) {
        s->flags &= ~VSOCK_FLAG_MAILBOX_TYPE;
        // A failure here is logged but not returned: the socket is already off both queues, so the
        // detach counts as done.
        UINT32 st = nobj_pdelete(NOBJ_VSOCK, s);
        if (st != 0)
            vsockSystemError(vsock_handle(s), st, fn, "Deleting Mailbox Name");
    }
    // On an asynchronous socket these three fields keep their values when this step returns; code
    // that runs afterwards for such a socket still finds the resource, key and callback.
    if (s->flags & VSOCK_FLAG_SYNCHRONOUS) {
        s->userNotif = nullptr;
        s->pResource = nullptr;
        s->attachKey = 0;
    }
    return 0;
}

// The list is searched first because a frame need not be on it: vsockTx leaves frames marked
// RXTXD_FLAG_FREE_ON_TX unqueued, and unlinking one of those would damage the list. The links and
// the pending state are reset even when s is NULL or the frame was not found.
void unpend(VSOCKCTX *s, RXTXD *r)
{
    if (s != nullptr) {
        for (RXTXD *p = static_cast<RXTXD *>(s->txPending.head); p != nullptr;
             p = static_cast<RXTXD *>(p->vsockTxPending.flink)) {
            if (p == r) {
                del_elem(r, &s->txPending, kTxPending);
                break;
            }
        }
    }
    r->vsockTxPending.flink = nullptr;
    r->vsockTxPending.blink = nullptr;
    rxtxd_txpending(r, 0, RXTXD_TXP_NONE);
}

// The notice goes to the socket the frame is bound to, which can differ from the one it was last
// sent on.
void tx_back(RXTXD *r, UINT32 status)
{
    vsockNotif(r->hVSock, VSOCK_NOTIF_TXCOMPLETE, r, status);
}

// Nothing is returned: a failure travels back with the frame through tx_back.
void tx_step(VSOCKCTX *s, RXTXD *r)
{
    RESCTX *res = s->pResource;
    if (res == nullptr || res->resTx == nullptr) {
        tx_back(r, VSOCK_ERR_STATE);
        return;
    }
    rxtxd_txpending(r, res->resType, RXTXD_TXP_RES_TX);
    // The length is taken before resTx because the resource may have released or changed the frame
    // by the time the call returns.
    UINT32 len = r->length, st = 0;
    res->resTx(res_handle(res), r, &st);
    if (st != 0) {
        tx_back(r, st);
    } else if (s->flags & VSOCK_FLAG_SYNCHRONOUS) {
        s->txFrames++;
        s->txBytes += len;
    }
}

}  // namespace vsk

// ---- handles and names -------------------------------------------------------------------------

extern "C" UINT32 vsock_handle(const VSOCKCTX *pVSock)
{
    return pVSock != nullptr ? plat_ram_addr(pVSock) : 0;
}

extern "C" VSOCKCTX *vsock_from_handle(UINT32 hVSock)
{
    // The whole structure has to lie in RAM, not just its first byte, so later field reads stay
    // inside it. Whether it is a socket is left to live_vsock.
    if (hVSock == 0 || !plat_ram_contains(hVSock, sizeof(VSOCKCTX)))
        return nullptr;
    return static_cast<VSOCKCTX *>(plat_ram_ptr(hVSock));
}

extern "C" UINT32 vsockFindMailbox(const char *name)
{
    VSOCKCTX *s = static_cast<VSOCKCTX *>(nobj_find(NOBJ_VSOCK, name));
    return s != nullptr && s->vsockId == VSOCK_ID ? vsock_handle(s) : 0;
}

extern "C" const char *vsock_state_name(UINT32 state)
{
    // The position in the table is the state number, so the order must follow the state constants.
    // With eight names, state 4 gives ACTIVE and state 8 gives UNKNOWN.
    static const char *const names[] = {"CREATED",      "PEND_ATTACH", "DISABLED",
                                        "PEND_ENABLE",  "ACTIVE",      "PEND_DISABLE",
                                        "PEND_DETACH",  "PEND_TXDISABLE"};
    return state < sizeof names / sizeof names[0] ? names[state] : "UNKNOWN";
}

// The message is formatted first, cut to the buffer if too long, and then logged as a %s argument,
// so a percent sign in a name is not read as a format.
extern "C" void vsockSystemError(UINT32 hVSock, UINT32 errorNum, const char *function,
                                 const char *format, ...)
{
    char text[RKOLOG_FORMAT_BUF];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    rko_log(function != nullptr ? function : "vsock", "VSOCK (0x%08X) Error [0x%08X]: %s", hVSock,
            errorNum, text);
}

// ---- user calls ----------------------------------------------------------------------------------

extern "C" UINT32 vsockCreate(char *vsockName, UINT32 *hVSock, UINT32 flags)
{
    static const char fn[] = "vsockCreate";
    const char *name = vsockName != nullptr && vsockName[0] != '\0' ? vsockName : VSOCK_DEFAULT_NAME;
    if (hVSock == nullptr)
        return VSOCK_ERR_ARG;
    *hVSock = 0;
    // The zero fill matters: it supplies the null resource and pool, the empty pending list, the
    // cleared counters and the end of the name copied below.
    VSOCKCTX *s = static_cast<VSOCKCTX *>(mem_alloc_z(sizeof(VSOCKCTX), MEM_TYPE_GENERAL));
    if (s == nullptr) {
        vsockSystemError(0, VSOCK_ERR_NO_MEMORY, fn, "Memory Allocation Error");
        return VSOCK_ERR_NO_MEMORY;
    }
    s->vsockId = VSOCK_ID;
    strncpy(s->vsockName, name, VSOCK_NAME_LEN - 1);
    s->state = VSOCK_CREATED;
    // The creating task becomes the owner. vsockAttach compares it with the type's owner, and
    // vsockTx refuses asynchronous sends from another task.
    s->ownerTCB = rko_task_getcurr();
    s->maxTxout = VSOCK_DEFAULT_MAXTXOUT;
    if (flags & VSOCK_CREATE_NOTX_COMPLETE)
        s->flags |= VSOCK_FLAG_NOTX_COMPLETE;
    if (flags & VSOCK_CREATE_LOG)
        s->flags |= VSOCK_FLAG_LOG;
    // Done once the fields are filled in, since from here on others can reach the socket through
    // the list.
    vsk::list_add(s);
    *hVSock = vsock_handle(s);
    if (logging(s))
        rko_log(fn, "VSOCK 0x%08X [name=%s] [flags=0x%X] {SUCCESS}", *hVSock, s->vsockName, flags);
    return 0;
}

extern "C" UINT32 vsockSetProperty(UINT32 hVSock, VSOCKPROPID propId, void *data)
{
    static const char fn[] = "vsockSetProperty";
    VSOCKCTX *s = checked(hVSock, fn);
    if (s == nullptr)
        return VSOCK_ERR_HANDLE;
    if (propId != VSOCK_PROP_MAX_TX_OUT || data == nullptr)
        return VSOCK_ERR_ARG;
    // The limit is fixed once the socket leaves CREATED, so it cannot move under frames that
    // vsockTx has counted against it. data must point to a UINT32.
    if (s->state != VSOCK_CREATED)
        return vsk::bad_state(s, fn);
    s->maxTxout = *static_cast<UINT32 *>(data);
    return 0;
}

extern "C" UINT32 vsockGetProperty(UINT32 hVSock, VSOCKPROPID propId, void *data)
{
    VSOCKCTX *s = checked(hVSock, "vsockGetProperty");
    if (s == nullptr)
        return VSOCK_ERR_HANDLE;
    if (propId != VSOCK_PROP_MAX_TX_OUT || data == nullptr)
        return VSOCK_ERR_ARG;
    *static_cast<UINT32 *>(data) = s->maxTxout;
    return 0;
}

extern "C" UINT32 vsockCreateRXPool(UINT32 hVSock, UINT32 payload_size, POOLPARM *limit_parm,
                                    char *pool_name, UINT32 maxheld)
{
    static const char fn[] = "vsockCreateRXPool";
    VSOCKCTX *s = checked(hVSock, fn);
    if (s == nullptr)
        return VSOCK_ERR_HANDLE;
    // A pool can be given before attaching or while disabled, and one socket holds one pool at a
    // time.
    if (s->state != VSOCK_CREATED && s->state != VSOCK_DISABLED)
        return vsk::bad_state(s, fn);
    if (s->rxPool != nullptr) {
        vsockSystemError(hVSock, VSOCK_ERR_STATE, fn, "RX Pool already attached to VSOCK");
        return VSOCK_ERR_STATE;
    }
    void *pool = nullptr;
    if (rxtxd_pool_create(&pool, payload_size, limit_parm, pool_name) != 0 || pool == nullptr) {
        vsockSystemError(hVSock, VSOCK_ERR_NO_MEMORY, fn, "Could not create RX Pool");
        return VSOCK_ERR_NO_MEMORY;
    }
    s->rxPool = pool;
    s->maxheld = maxheld;
    if (logging(s))
        rko_log(fn, "VSOCK 0x%08X {SUCCESS} pool=%p", hVSock, pool);
    return 0;
}

extern "C" UINT32 vsockDetachRXPool(UINT32 hVSock)
{
    static const char fn[] = "vsockDetachRXPool";
    VSOCKCTX *s = checked(hVSock, fn);
    if (s == nullptr)
        return VSOCK_ERR_HANDLE;
    if (s->rxPool == nullptr)
        vsockSystemError(hVSock, VSOCK_ERR_STATE, fn, "NO RX Pool attached to VSOCK");
    // This drops the socket's reference and does not free the pool. vsockDestroy refuses a socket
    // that still has one, so this call has to come first.
    s->rxPool = nullptr;
    return 0;
}

extern "C" UINT32 vsockAttach(UINT32 hVSock, UINT32 resType, char *resName, UINT32 attachKey,
                              RESADDR *pDemuxAddr, VSOCK_NOTIF userNotif, UINT32 flags)
{
    static const char fn[] = "vsockAttach";
    VSOCKCTX *s = checked(hVSock, fn);
    if (s == nullptr)
        return VSOCK_ERR_HANDLE;
    if (userNotif == nullptr) {
        vsockSystemError(hVSock, VSOCK_ERR_ARG, fn, "NULL User Notif");
        return VSOCK_ERR_ARG;
    }
    if (vsk::refused(s, VSE_ATTACH_REQUEST, fn))
        return VSOCK_ERR_STATE;
    RESTYPE *row = vsk::type_row(resType);
    if (row == nullptr) {
        vsockSystemError(hVSock, VSOCK_ERR_RESTYPE, fn, "Resource type 0x%X invalid", resType);
        return VSOCK_ERR_RESTYPE;
    }
    // The type is in range but no task owns it. The error equals that of an invalid type, yet it
    // is logged just for sockets created with logging.
    if (row->ownerTCB == nullptr) {
        if (logging(s))
            rko_log(fn, "VSOCK 0x%08X [resType=0x%X] {NOSUCHRESTYPE}", hVSock, resType);
        return VSOCK_ERR_RESTYPE;
    }
    // Worked out again on every attach, because the next resource type may belong to another task.
    // The flag then steers enable, disable, detach and transmit.
    s->flags &= ~VSOCK_FLAG_SYNCHRONOUS;
    if (row->ownerTCB == s->ownerTCB)
        s->flags |= VSOCK_FLAG_SYNCHRONOUS;
    // Stored before the event is raised, so the key and callback are in place if the attach
    // completes before vsk::event returns.
    s->attachKey = attachKey;
    s->userNotif = userNotif;
    vsk::EventArgs a{};
    a.fn = fn;
    a.resType = resType;
    a.resName = resName != nullptr ? resName : "";
    a.addr = pDemuxAddr;
    a.key = attachKey;
    a.notif = userNotif;
    a.step = attach_direct;
    a.fill = fill_attach;
    return vsk::event(s,
                      (s->flags & VSOCK_FLAG_SYNCHRONOUS) ? VSE_ATTACH_DIRECT : VSE_ATTACH_REQUEST,
                      a);
}

extern "C" UINT32 vsockEnable(UINT32 hVSock, UINT32 flags)
{
    static const OpDesc op = {"vsockEnable", VSE_ENABLE_DIRECT, VSE_ENABLE_REQUEST,
                              VSOCK_CMD_ENABLE, enable_and_complete};
    return run_op(hVSock, op);
}

extern "C" UINT32 vsockDisable(UINT32 hVSock, UINT32 flags)
{
    static const OpDesc op = {"vsockDisable", VSE_DISABLE_DIRECT, VSE_DISABLE_REQUEST,
                              VSOCK_CMD_DISABLE, vsk::disable_step};
    return run_op(hVSock, op);
}

extern "C" UINT32 vsockDetach(UINT32 hVSock, UINT32 flags)
{
    static const OpDesc op = {"vsockDetach", VSE_DETACH_DIRECT, VSE_DETACH_REQUEST,
                              VSOCK_CMD_DETACH, vsk::detach_step};
    return run_op(hVSock, op);
}

// The return value tells who owns the frame. With 0 it has been taken, and even a failed send ends
// in TX COMPLETE or in the frame being freed. With RXTXD_ERR_INVALID or VSOCK_ERR_TX_FULL it stays
// with the caller.
extern "C" UINT32 vsockTx(UINT32 hVSock, RXTXD *pRxtxd, UINT32 flags)
{
    static const char fn[] = "vsockTx";
    VSOCKCTX *s = vsk::live_vsock(hVSock);
    if (s == nullptr) {
        rko_log(fn, "Invalid VSOCK Handle [0x%08X]", hVSock);
        // There is no socket to notify, so the frame is released here and the call still returns
        // 0.
        if (pRxtxd != nullptr)
            rxtxd_deallocate(pRxtxd);
        return 0;
    }
    if (pRxtxd == nullptr || pRxtxd->txdId != RXTXD_TXD_ID) {
        // not a frame: nothing to take or give back
        vsockSystemError(hVSock, RXTXD_ERR_INVALID, fn, "Invalid RXTXD Pointer");
        return RXTXD_ERR_INVALID;
    }
    bool bound_here = false;
    // The first send binds the frame to this socket and records its data pointer and length before
    // lower layers change them. A frame that arrives already bound keeps its socket, which then
    // receives the completion.
    if (pRxtxd->hVSock == 0) {
        pRxtxd->pOrigData = pRxtxd->pData;
        pRxtxd->origLen = pRxtxd->length;
        pRxtxd->hVSock = hVSock;
        bound_here = true;
    }
    // The bound socket, not the sending one, decides whether the frame is freed on completion,
    // because it is the one that would be notified.
    VSOCKCTX *bound = vsk::live_vsock(pRxtxd->hVSock);
    if (bound != nullptr && (bound->flags & VSOCK_FLAG_NOTX_COMPLETE))
        pRxtxd->flags |= RXTXD_FLAG_FREE_ON_TX;
    // This path skips the state test, the owner test and the transmit window, and the frame does
    // not join txPending.
    if (s->flags & VSOCK_FLAG_SYNCHRONOUS) {
        vsk::tx_step(s, pRxtxd);
        return 0;
    }
    TCB *me = rko_task_getcurr();
    if (s->state != VSOCK_ACTIVE || me != s->ownerTCB) {
        if (s->state != VSOCK_ACTIVE)
            rko_log(fn, "VSOCK 0x%08X in invalid state [0x%X]", hVSock, s->state);
        else
            rko_log(fn, "VSOCK 0x%08X owner (0x%08X) NOT current task (0x%08X)", hVSock,
                    plat_ram_addr(s->ownerTCB), plat_ram_addr(me));
        if (me == s->ownerTCB && s->userNotif != nullptr && bound == s &&
            !(pRxtxd->flags & RXTXD_FLAG_FREE_ON_TX)) {
            // the owner learns of the refusal through TX COMPLETE instead of losing the frame
            vsk::tx_back(pRxtxd, VSOCK_ERR_STATE);
        } else {
            rxtxd_txpending(pRxtxd, 0, RXTXD_TXP_NONE);
            rxtxd_deallocate(pRxtxd);
        }
        return 0;
    }
    UINT32 type = s->pResource != nullptr ? s->pResource->resType : 0;
    if (pRxtxd->flags & RXTXD_FLAG_FREE_ON_TX) {
        rxtxd_txpending(pRxtxd, type, RXTXD_TXP_SOON);
    } else {
        // With maxTxout at 2, a frame is accepted while one is pending and refused while two are.
        // A refused frame loses the binding made in this call, so a retry starts afresh; an
        // earlier binding is kept.
        if (s->txPending.lcount >= s->maxTxout) {
            if (bound_here) {
                pRxtxd->hVSock = 0;
                pRxtxd->pOrigData = nullptr;
                pRxtxd->origLen = 0;
            }
            return VSOCK_ERR_TX_FULL;
        }
        rxtxd_txpending(pRxtxd, type, RXTXD_TXP_SOON);
        // Queued before the message is sent, since the owner task may finish the frame before
        // msg_send returns.
        ins_tail(pRxtxd, &s->txPending, kTxPending);
    }
    // Mailbox frames are delivered from here, without a request message to the type's owner.
    if (s->flags & VSOCK_FLAG_MAILBOX_TYPE) {
        vsk::mailbox_deliver(s, pRxtxd);
        return 0;
    }
    VSOCKMSG *m = vsk::msg_alloc();
    if (m == nullptr) {
        vsockSystemError(hVSock, VSOCK_ERR_NO_MEMORY, fn, "cannot allocate memory for vsockMsg");
        vsk::tx_back(pRxtxd, VSOCK_ERR_NO_MEMORY);
        return 0;
    }
    m->hdr.command = VSOCK_CMD_TX;
    m->hdr.messageType = VSOCK_MSG_REQUEST;
    m->hdr.hVSock = hVSock;
    m->hdr.reqResType = type;
    m->u.vsockTxReq.pRxtxd = pRxtxd;
    RESTYPE *row = vsk::type_row(type);
    // A type without an owner takes the same path as a failed send: the message is still ours to
    // free, and the frame goes back with the status.
    UINT32 st = row != nullptr && row->ownerTCB != nullptr
                    ? vsk::msg_send(row->ownerTCB, vsk::frame_prio(pRxtxd), m)
                    : VSOCK_ERR_RESTYPE;
    if (st != 0) {
        vsockSystemError(hVSock, st, fn, "vsockSendMsgToResource failed [0x%08X]", st);
        vsk::msg_free(m);
        vsk::tx_back(pRxtxd, st);
    }
    return 0;
}

extern "C" UINT32 vsockDestroy(UINT32 hVSock)
{
    static const char fn[] = "vsockDestroy";
    VSOCKCTX *s = checked(hVSock, fn);
    if (s == nullptr)
        return VSOCK_ERR_HANDLE;
    // The socket must be back in CREATED, so an attached one has to be detached first.
    if (s->state != VSOCK_CREATED)
        return vsk::bad_state(s, fn);
    if (s->rxPool != nullptr) {
        vsockSystemError(hVSock, VSOCK_ERR_STATE, fn, "RX Pool still Attached to VSOCK");
        return VSOCK_ERR_STATE;
    }
    vsk::list_del(s);
    // Cleared before the memory is released, so that live_vsock turns the old handle away.
    s->vsockId = 0;
    free_mem(s);
    return 0;
}

UINT32 vsockOpenResource(const char *function, char *vsockName, UINT32 resType,
                         const char *resName, UINT32 attachKey, RESADDR *pDemuxAddr,
                         VSOCK_NOTIF userNotif, UINT32 *hVSock)
{
    UINT32 st = vsockCreate(vsockName, hVSock, 0);
    if (st != 0) {
        rko_log(function, "error 0x%08X creating VSOCK %s", st, vsockName);
        return st;
    }
    // vsockAttach takes a non-const name, so it gets a local copy, cut to RES_NAME_LEN - 1
    // characters.
    char name[RES_NAME_LEN];
    snprintf(name, sizeof name, "%s", resName);
    st = vsockAttach(*hVSock, resType, name, attachKey, pDemuxAddr, userNotif, 0);
    if (st != 0) {
        // VSOCK_ERR_RESTYPE is passed up without a log line here; other attach errors are
        // reported. Either way the new socket is destroyed, so after an error the caller must go
        // by the status and not use *hVSock.
        if (st != VSOCK_ERR_RESTYPE)
            rko_log(function, "error 0x%08X attaching to %s resource", st, resName);
        vsockDestroy(*hVSock);
    }
    return st;
}
