// The messages between user and owner tasks: the "vsock message" pool, delivery by resources
// (vsockNotif), the service-2 handler with the owner's request side and the user's result and
// notification side, the receive-taken answer, and the zero-copy mailbox hand-over.
#include <stddef.h>
#include <string.h>

#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "vsock_int.h"

namespace {

// Carries frames and operation results between the task that owns a resource and the task that
// owns a socket. A resource reports through vsockNotif, which calls the user directly for frames
// of a synchronous socket and otherwise queues a message to the socket's owner task. There
// vsock_msghandler checks the message, sorts it into request, response or notification, and frees
// it after the handler returns. Results go on to the state machine as events, while frames go to
// the user's callback. The pool from vsockTaskInit must exist before a message can be sent, and a
// frame that cannot be delivered goes through drop_frame.
const char kMsgPoolName[] = "vsock message";

bool logging(const VSOCKCTX *s)
{
    return (s->flags & VSOCK_FLAG_LOG) != 0;
}

TCB *current()
{
    return rko_task_getcurr();
}

// Undoes a temporary change of the frame's data window before the user gets the frame back. A
// non-null pOrigData marks a saved window; it is cleared here, so a second call changes nothing.
void restore_window(RXTXD *r)
{
    if (r->pOrigData != nullptr) {
        r->pData = r->pOrigData;
        r->length = r->origLen;
        r->pOrigData = nullptr;
        r->origLen = 0;
    }
}

// A frame no socket can take: answer its receive-taken request, clear its marks, free it.
void drop_frame(RXTXD *r, UINT32 status, UINT32 hVSock)
{
    // Null and frames with a wrong id are ignored, so callers may pass on whatever pointer they
    // hold, as drop_message_frame does with null for a message that carries no frame.
    if (r == nullptr || r->txdId != RXTXD_TXD_ID)
        return;
    // Must come before the free: the answer's task and keys are stored in the frame itself.
    vsk::rx_acknowledge(r, status, hVSock);
    rxtxd_txpending(r, 0, RXTXD_TXP_NONE);
    rxtxd_deallocate(r);
}

// Turns the notification type into the command that handle_result looks up in its table. The
// default stands for DETACHED; vsockNotif lets only the four operation results come this far.
UINT32 notif_command(UINT32 notifType)
{
    switch (notifType) {
    case VSOCK_NOTIF_ENABLED:
        return VSOCK_CMD_ENABLE;
    case VSOCK_NOTIF_DISABLED:
        return VSOCK_CMD_DISABLE;
    case VSOCK_NOTIF_ATTACHED:
        return VSOCK_CMD_ATTACH;
    default:
        return VSOCK_CMD_DETACH;
    }
}

// ---- delivery by a resource ---------------------------------------------------------------

void sync_rx(VSOCKCTX *s, RXTXD *r, UINT32 status)
{
    static const char fn[] = "vsockNotif";
    UINT32 h = vsock_handle(s);
    // A frame for a socket that is not active is answered with the state error and freed, so a
    // sender waiting for the receive-taken answer still gets one.
    if (s->state != VSOCK_ACTIVE) {
        vsk::bad_state(s, fn);
        s->rxFails++;
        drop_frame(r, VSOCK_ERR_STATE, h);
        return;
    }
    // On this path the answer is a direct call to the resource's completion function, with no
    // message in between.
    if (r->rxack_tcb != nullptr) {
        RESCTX *res = s->pResource;
        if (res != nullptr && res->resCmpltVSock != nullptr)
            res->resCmpltVSock(res_handle(res), h, RES_CMPLT_RXTAKEN, r->rxack_key1, 0);
        else
            rko_log(fn, "rxack_tcb when no resCmplt function [VSOCK 0x%08X]", h);
        // The request is now answered. Clearing it keeps a later rx_acknowledge or drop_frame on
        // the same frame from answering it a second time.
        r->rxack_key1 = 0;
        r->rxack_key2 = 0;
        r->rxack_tcb = nullptr;
    }
    // Counted before the callback, because the frame belongs to the user from then on and may
    // already be freed when the callback returns.
    s->rxFrames++;
    s->rxBytes += r->length;
    r->hVSock = h;
    s->userNotif(s->attachKey, VSOCK_NOTIF_RX, r, status);
}

void sync_txcomplete(VSOCKCTX *s, RXTXD *r, UINT32 status)
{
    // The frame leaves the pending list first, since each path below either frees it or gives it
    // to the user, and a list entry must not outlive that.
    vsk::unpend(s, r);
    rxtxd_issue_txnotif(r, status);
    if (status != 0) {
        s->lastError = status;
        s->txFail++;
    }
    r->hVSock = 0;
    // A frame with this flag is freed here and the user gets no TXCOMPLETE for it; a failure still
    // shows in lastError and txFail.
    if (r->flags & RXTXD_FLAG_FREE_ON_TX) {
        rxtxd_deallocate(r);
        return;
    }
    restore_window(r);
    if (s->userNotif != nullptr)
        s->userNotif(s->attachKey, VSOCK_NOTIF_TXCOMPLETE, r, status);
    else
        rxtxd_deallocate(r);
}

void async_rx(VSOCKCTX *s, RXTXD *r, UINT32 status)
{
    static const char fn[] = "vsockNotif";
    UINT32 h = vsock_handle(s);
    // With a receive pool of its own, the socket passes the user a duplicate from that pool and
    // releases the incoming frame at once. Without one, the incoming frame itself travels on to
    // the user.
    if (s->rxPool != nullptr) {
        RXTXD *n = rxtxd_allocate(s->rxPool);
        if (n == nullptr) {
            s->rxFails++;
            drop_frame(r, VSOCK_ERR_NO_MEMORY, h);
            return;
        }
        // When duplicating fails, both frames are given up: the original with an answer to its
        // sender, the new one simply freed, as it does not carry the answer request yet.
        UINT32 st = rxtxd_duplicate(r, n);
        if (st != 0) {
            s->rxFails++;
            vsockSystemError(h, st, fn, "Duplicating RXTXD");
            drop_frame(r, st, h);
            rxtxd_deallocate(n);
            return;
        }
        // The receive-taken request moves to the duplicate, so the answer goes out when the user's
        // task takes that frame. It is cleared in the original, leaving one frame that can answer.
        n->rxack_key1 = r->rxack_key1;
        n->rxack_key2 = r->rxack_key2;
        n->rxack_tcb = r->rxack_tcb;
        r->rxack_key1 = 0;
        r->rxack_key2 = 0;
        r->rxack_tcb = nullptr;
        rxtxd_deallocate(r);
        r = n;
    }
    VSOCKMSG *m = vsk::msg_alloc();
    if (m == nullptr) {
        vsockSystemError(h, VSOCK_ERR_NO_MEMORY, fn, "Allocating VSOCK Notification");
        s->rxFails++;
        drop_frame(r, VSOCK_ERR_NO_MEMORY, h);
        return;
    }
    r->hVSock = 0;
    m->hdr.command = VSOCK_CMD_RX;
    m->hdr.messageType = VSOCK_MSG_NOTIFICATION;
    m->hdr.hVSock = h;
    m->hdr.status = status;
    m->u.vsockRxNotif.pRxtxd = r;
    // The message goes out at the frame's own priority, so frames of different classes of service
    // may be queued at different priorities. Once it is sent, the receiving task owns both message
    // and frame, and neither may be touched here.
    UINT32 st = vsk::msg_send(s->ownerTCB, vsk::frame_prio(r), m);
    // A failed send leaves both with this function: the message returns to the pool and the frame
    // is dropped, with the send's status as the answer to its sender.
    if (st != 0) {
        s->rxFails++;
        vsk::msg_free(m);
        drop_frame(r, st, h);
    }
}

void async_txcomplete(VSOCKCTX *s, RXTXD *r, UINT32 status)
{
    static const char fn[] = "vsockNotif";
    rxtxd_issue_txnotif(r, status);
    if (status != 0) {
        s->lastError = status;
        s->txFail++;
    }
    // No message is sent for such a frame, so it never reaches handle_result, where the other
    // completions are counted; its frame and byte counts are therefore added here.
    if (r->flags & RXTXD_FLAG_FREE_ON_TX) {
        s->txFrames++;
        s->txBytes += r->length;
        r->hVSock = 0;
        rxtxd_txpending(r, 0, RXTXD_TXP_NONE);
        rxtxd_deallocate(r);
        return;
    }
    // Without a message the frame is not freed; it is only marked RXTXD_TXP_ERROR.
    VSOCKMSG *m = vsk::msg_alloc();
    if (m == nullptr) {
        vsockSystemError(vsock_handle(s), VSOCK_ERR_NO_MEMORY, fn, "Allocating VSOCK Notification");
        rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_ERROR);
        return;
    }
    // Window and pending mark are set before the send, because the owner task may take the message
    // at once and hand the frame to the user. The write after a failed send is possible because
    // the message was not delivered.
    restore_window(r);
    rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_NOTIF);
    m->hdr.command = VSOCK_CMD_TX;
    m->hdr.messageType = VSOCK_MSG_RESPONSE;
    m->hdr.hVSock = vsock_handle(s);
    m->hdr.status = status;
    m->u.vsockTxReq.pRxtxd = r;
    UINT32 st = vsk::msg_send(s->ownerTCB, SQE_PRIO_STANDARD, m);
    if (st != 0) {
        vsockSystemError(vsock_handle(s), st, fn, "vsockSendMsgToUser failed");
        vsk::msg_free(m);
        rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_ERROR);
    }
}

void async_result(VSOCKCTX *s, UINT32 notifType, UINT32 status)
{
    static const char fn[] = "vsockNotif";
    // Indexed by notifType, so the order must follow the values of the VSOCK_NOTIF constants. The
    // same holds for the texts table in vsockNotif.
    static const char *const names[] = {"", "", "ENABLED_NOTIF", "DISABLED_NOTIF", "ATTACH_NOTIF",
                                        "DETACH_NOTIF"};
    VSOCKMSG *m = vsk::msg_alloc();
    if (m == nullptr) {
        vsockSystemError(vsock_handle(s), VSOCK_ERR_NO_MEMORY, fn,
                         "cannot allocate memory for vsockMsg");
        return;
    }
    // The result travels as a RESPONSE with the same command as the request it answers, and the
    // socket's state is left alone here. It changes later, in the owner task, when handle_result
    // raises the event.
    m->hdr.command = notif_command(notifType);
    m->hdr.messageType = VSOCK_MSG_RESPONSE;
    m->hdr.hVSock = vsock_handle(s);
    m->hdr.status = status;
    m->u.vsockEnableReq.attachKey = s->attachKey;
    UINT32 st = vsk::msg_send(s->ownerTCB, SQE_PRIO_STANDARD, m);
    if (st != 0) {
        vsockSystemError(vsock_handle(s), st, fn, "vsockSendMsgToUser failed");
        vsk::msg_free(m);
        return;
    }
    if (logging(s))
        rko_log(fn, "VSOCK 0x%08X %s", vsock_handle(s), names[notifType]);
}

// ---- owner side of a request ----------------------------------------------------------------

void handle_request(VSOCKCTX *s, VSOCKMSG *m)
{
    static const char fn[] = "vsock_msghandler";
    UINT32 h = m->hdr.hVSock;
    // The resource type may take over a request: when its function returns nonzero, the steps
    // below are skipped, a transmit included. The message is still freed by vsock_msghandler
    // afterwards, so the function must not keep a pointer to it.
    RESTYPE *row = vsk::type_row(m->hdr.reqResType);
    if (row != nullptr && row->resRequestFunc != nullptr && row->resRequestFunc(m) != 0)
        return;
    // The four operations run their step here and report its status through vsockNotif whether it
    // succeeded or not. The user's socket waits in a pending state, and this result is what moves
    // it on.
    UINT32 st;
    switch (m->hdr.command) {
    case VSOCK_CMD_ATTACH:
        if (logging(s))
            rko_log(fn, "VSOCK 0x%08X {IPC_ATTACH}", h);
        st = vsk::attach_step(s, m->u.vsockAttachReq.resName, m->hdr.reqResType,
                              &m->u.vsockAttachReq.demuxAddr);
        if (st != 0)
            rko_log(fn, "VSock Attach Error: 0x%08X", st);
        vsockNotif(h, VSOCK_NOTIF_ATTACHED, nullptr, st);
        break;
    case VSOCK_CMD_DETACH:
        if (logging(s))
            rko_log(fn, "VSOCK 0x%08X {IPC_DETACH}", h);
        st = vsk::detach_step(s);
        if (st != 0)
            rko_log(fn, "VSock Detach Error: 0x%08X", st);
        vsockNotif(h, VSOCK_NOTIF_DETACHED, nullptr, st);
        break;
    case VSOCK_CMD_ENABLE:
        if (logging(s))
            rko_log(fn, "VSOCK 0x%08X {IPC_ENABLE}", h);
        st = vsk::enable_step(s);
        if (st != 0)
            rko_log(fn, "VSock Enable Error: 0x%08X", st);
        vsockNotif(h, VSOCK_NOTIF_ENABLED, nullptr, st);
        break;
    case VSOCK_CMD_DISABLE:
        if (logging(s))
            rko_log(fn, "VSOCK 0x%08X {IPC_DISABLE}", h);
        st = vsk::disable_step(s);
        if (st != 0)
            rko_log(fn, "VSock Disable Error: 0x%08X", st);
        vsockNotif(h, VSOCK_NOTIF_DISABLED, nullptr, st);
        break;
    // A transmit sends no result at this point; its completion is reported separately as
    // TXCOMPLETE. A null or invalid frame is ignored.
    case VSOCK_CMD_TX: {
        RXTXD *r = m->u.vsockTxReq.pRxtxd;
        if (r != nullptr && r->txdId == RXTXD_TXD_ID)
            vsk::tx_step(s, r);
        break;
    }
    default:
        vsockSystemError(h, VSOCK_ERR_TYPE_CODE, fn, "Invalid REQUEST Type [command=0x%08X]",
                         m->hdr.command);
        break;
    }
}

// ---- user side of a result ------------------------------------------------------------------

}  // namespace

// Returns quietly when the socket has no resource, the resource has not asked for this completion
// in its mask, or its type has no registry row. Otherwise the message goes to the type's owner
// task, where handle_notification calls the resource's completion function. Failures are only
// logged, so the caller cannot tell whether it was sent.
void vsk::enable_complete_to_owner(VSOCKCTX *s)
{
    static const char fn[] = "vsock_msghandler";
    RESCTX *r = s->pResource;
    RESTYPE *row = r != nullptr ? vsk::type_row(r->resType) : nullptr;
    if (r == nullptr || !(r->maskCmpltVSock & RES_MASK_ENABLE_CMPLT) || row == nullptr)
        return;
    VSOCKMSG *m = vsk::msg_alloc();
    if (m == nullptr) {
        rko_log(fn, "unable to allocate ENABLE COMPLETE [VSOCK 0x%08X]", vsock_handle(s));
        return;
    }
    m->hdr.command = VSOCK_CMD_ENABLE_CMPLT;
    m->hdr.messageType = VSOCK_MSG_NOTIFICATION;
    m->hdr.hVSock = vsock_handle(s);
    UINT32 st = vsk::msg_send(row->ownerTCB, SQE_PRIO_STANDARD, m);
    if (st != 0) {
        rko_log(fn, "unable to send ENABLE COMPLETE [VSOCK 0x%08X] (error 0x%08X)",
                vsock_handle(s), st);
        vsk::msg_free(m);
    }
}

namespace {

void handle_result(VSOCKCTX *s, VSOCKMSG *m)
{
    static const char fn[] = "vsock_msghandler";
    UINT32 h = m->hdr.hVSock;
    UINT32 st = m->hdr.status;
    // Callback and key are copied up front, because the user's callback or the detach action may
    // change the socket before they are used. The event still has to reach the user this result
    // belongs to.
    VSOCK_NOTIF notif = s->userNotif;
    UINT32 key = s->attachKey;
    // Ties a command to its success event, its failure event, what the user is told and the log
    // tag. A new operation needs a row here as well as a case in notif_command.
    struct Row {
        UINT32 command;
        UINT32 ok;
        UINT32 fail;
        UINT32 notifType;
        const char *tag;
    };
    static const Row rows[] = {
        {VSOCK_CMD_ATTACH, VSE_ATTACHED, VSE_ATTACH_FAILED, VSOCK_NOTIF_ATTACHED, "{IPC_ATTACH}"},
        {VSOCK_CMD_ENABLE, VSE_ENABLED, VSE_ENABLE_FAILED, VSOCK_NOTIF_ENABLED, "{IPC_ENABLE}"},
        {VSOCK_CMD_DISABLE, VSE_DISABLED, VSE_DISABLE_FAILED, VSOCK_NOTIF_DISABLED,
         "{IPC_DISABLE}"},
        {VSOCK_CMD_DETACH, VSE_DETACHED, VSE_DETACH_FAILED, VSOCK_NOTIF_DETACHED, "{IPC_DETACH}"},
    };
    vsk::EventArgs a{};
    a.fn = fn;
    a.notif = notif;
    a.key = key;
    if (m->hdr.command == VSOCK_CMD_TX) {
        RXTXD *r = m->u.vsockTxReq.pRxtxd;
        if (r == nullptr || r->txdId != RXTXD_TXD_ID)
            return;
        // Counted before the frame is handed over, since its length may not be read after the
        // callback.
        s->txFrames++;
        s->txBytes += r->length;
        r->hVSock = 0;
        // In a task other than the socket's owner the user's callback is not run: the frame stays
        // pending, is marked RXTXD_TXP_ERROR, and the completion counts as a failure.
        if (current() != s->ownerTCB) {
            rko_log(fn, "VSOCK owner (0x%08X) NOT current task (0x%08X)",
                    plat_ram_addr(s->ownerTCB), plat_ram_addr(current()));
            rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_ERROR);
            s->lastError = VSOCK_ERR_STATE;
            s->txFail++;
            return;
        }
        // Taken off the pending list before the callback, in which the user may free the frame or
        // send it again.
        vsk::unpend(s, r);
        if (notif != nullptr)
            notif(key, VSOCK_NOTIF_TXCOMPLETE, r, st);
        else
            rxtxd_deallocate(r);
        // Checked after the callback, so a frame put on the list from inside it still counts. With
        // two frames pending, the first completion leaves a count of 1 and raises nothing; the
        // second leaves 0 and raises the event, which lets a disable that found transmissions
        // pending be finished.
        if (s->txPending.lcount == 0)
            vsk::event(s, VSE_LAST_TXCOMPLETE, a);
        return;
    }
    const Row *row = nullptr;
    for (const Row &r : rows)
        if (r.command == m->hdr.command)
            row = &r;
    if (row == nullptr) {
        vsockSystemError(h, VSOCK_ERR_TYPE_CODE, fn, "Invalid Notification Type [command=0x%08X]",
                         m->hdr.command);
        return;
    }
    if (logging(s))
        rko_log(fn, "VSOCK 0x%08X %s", h, row->tag);
    a.notifType = row->notifType;
    a.status = st;
    // A nonzero status selects the failure event. A successful disable is split further: with 3
    // frames still on txPending, VSE_DISABLED becomes VSE_DISABLED_TXPENDING, while a failed
    // disable stays VSE_DISABLE_FAILED whatever the count.
    UINT32 ev = st != 0 ? row->fail : row->ok;
    if (ev == VSE_DISABLED && s->txPending.lcount != 0)
        ev = VSE_DISABLED_TXPENDING;
    vsk::event(s, ev, a);
}

// ---- user side of a notification -----------------------------------------------------------

void handle_notification(VSOCKCTX *s, VSOCKMSG *m)
{
    static const char fn[] = "vsock_msghandler";
    UINT32 h = m->hdr.hVSock;
    switch (m->hdr.command) {
    case VSOCK_CMD_RX: {
        RXTXD *r = m->u.vsockRxNotif.pRxtxd;
        if (r == nullptr || r->txdId != RXTXD_TXD_ID)
            return;
        // The state is tested now and not when the frame was queued, so a frame overtaken by a
        // disable is answered with the state error and freed instead of reaching the user.
        if (s->state != VSOCK_ACTIVE) {
            vsk::bad_state(s, fn);
            s->rxFails++;
            drop_frame(r, VSOCK_ERR_STATE, h);
            return;
        }
        // The answer goes out before the callback, because it is built from fields of the frame,
        // which the user may free. The callback itself needs no null check: vsock_msghandler turns
        // away sockets without one.
        vsk::rx_acknowledge(r, 0, h);
        s->rxFrames++;
        s->rxBytes += r->length;
        s->userNotif(s->attachKey, VSOCK_NOTIF_RX, r, m->hdr.status);
        break;
    }
    // Sent by enable_complete_to_owner, so that the resource's completion function runs in the
    // task that owns the resource type and not in the user's.
    case VSOCK_CMD_ENABLE_CMPLT: {
        RESCTX *r = s->pResource;
        if (logging(s))
            rko_log(fn, "VSOCK 0x%08X {RES_ENA_CMPLT}", h);
        if (r != nullptr && r->resCmpltVSock != nullptr)
            r->resCmpltVSock(res_handle(r), h, RES_CMPLT_ENABLE, 0, m->hdr.status);
        else
            rko_log(fn, "IPC_ENABLE_CMPLT when no resCmplt function [VSOCK 0x%08X]", h);
        break;
    }
    default:
        vsockSystemError(h, VSOCK_ERR_TYPE_CODE, fn, "Invalid Notification Type [command=0x%08X]",
                         m->hdr.command);
        break;
    }
}

// Receive taken, in the task that asked for it. The socket that took the frame may be gone by
// now (detached or destroyed): the completion then goes to the resource of the socket the
// acknowledged frame was sent from, so that a waiting sender is never left hanging.
void handle_rx_taken(VSOCKMSG *m)
{
    static const char fn[] = "vsock_msghandler";
    UINT32 h = m->hdr.hVSock;
    VSOCKCTX *s = vsk::live_vsock(h);
    RESCTX *r = s != nullptr ? s->pResource : nullptr;
    if (r == nullptr || r->resId != RES_ID) {
        // The key is read as the handle of the frame that was sent, and its id is checked before
        // its socket is looked up.
        RXTXD *sent = rxtxd_from_handle(m->u.vsockRxAck.key1);
        VSOCKCTX *from = sent != nullptr && sent->txdId == RXTXD_TXD_ID
                             ? vsk::live_vsock(sent->hVSock)
                             : nullptr;
        // The sending socket's resource is used only when that socket belongs to the current task,
        // so the completion does not run on another task's resource.
        r = from != nullptr && from->ownerTCB == current() ? from->pResource : nullptr;
        if (r == nullptr || r->resId != RES_ID) {
            rko_log(fn, "Invalid VSock Handle [command=0x%08X,type=0x%08X]", m->hdr.command,
                    m->hdr.messageType);
            return;
        }
    }
    if (s != nullptr && logging(s))
        rko_log(fn, "VSOCK 0x%08X {RES_SQREAD_CMPLT}", h);
    // The handle passed is that of the socket that took the frame, even when it no longer exists
    // and the resource was found through the sender. The completion function must match by key1
    // and not rely on the handle being live.
    if (r->resCmpltVSock != nullptr)
        r->resCmpltVSock(res_handle(r), h, RES_CMPLT_RXTAKEN, m->u.vsockRxAck.key1, m->hdr.status);
    else
        rko_log(fn, "IPC_SQREAD_CMPLT when no resCmplt function [VSOCK 0x%08X]", h);
}

// The frame a refused message carries must not be lost with it.
void drop_message_frame(VSOCKMSG *m)
{
    // The message body is shared between kinds of message, so type and command together decide
    // which member holds a frame. A transmit frame appears in the request and again in its
    // response; a received one only in a notification.
    RXTXD *r = nullptr;
    if ((m->hdr.messageType == VSOCK_MSG_REQUEST || m->hdr.messageType == VSOCK_MSG_RESPONSE) &&
        m->hdr.command == VSOCK_CMD_TX)
        r = m->u.vsockTxReq.pRxtxd;
    else if (m->hdr.messageType == VSOCK_MSG_NOTIFICATION && m->hdr.command == VSOCK_CMD_RX)
        r = m->u.vsockRxNotif.pRxtxd;
    drop_frame(r, VSOCK_ERR_HANDLE, m->hdr.hVSock);
}

}  // namespace

// ---- shared helpers -----------------------------------------------------------------------------

namespace vsk {

// Gives NULL until vsockTaskInit has made the pool, and when the pool has nothing left. The id set
// here is what vsock_msghandler and msg_free later accept the message by.
VSOCKMSG *msg_alloc()
{
    RCSCTX *rc = root();
    if (rc == nullptr || rc->vsockMsgPool == nullptr)
        return nullptr;
    VSOCKMSG *m = static_cast<VSOCKMSG *>(pool_alloc_z(rc->vsockMsgPool));
    if (m != nullptr)
        m->hdr.msgID = VSOCKMSG_ID;
    return m;
}

// Null is allowed. A message without the live id is logged and left alone.
void msg_free(VSOCKMSG *m)
{
    if (m == nullptr)
        return;
    if (m->hdr.msgID != VSOCKMSG_ID) {
        rko_log("vsock_msghandler", "vsock message (0x%08X) with invalid id [0x%08X]",
                plat_ram_addr(m), m->hdr.msgID);
        return;
    }
    m->hdr.hVSock = 0;
    // Overwritten before the memory goes back, so a second free of the same message, or a late
    // delivery of it, is recognised as long as the memory has not been reused.
    m->hdr.msgID = VSOCKMSG_FREE_ID;
    free_mem(m);
}

// Uses the low three bits of the class of service, with 0 standing for the standard priority: 5
// gives 5, 13 gives 13 & 7 = 5, and 8 gives 0 and so SQE_PRIO_STANDARD.
UINT32 frame_prio(const RXTXD *r)
{
    UINT32 cos = r->classofservice & 7u;
    return cos != 0 ? cos : (UINT32)SQE_PRIO_STANDARD;
}

UINT32 msg_send(TCB *dest, UINT32 prio, VSOCKMSG *m)
{
    // A missing task counts as a failed send, so callers clean up the same way in both cases.
    if (dest == nullptr)
        return VSOCK_ERR_HANDLE;
    return rko_send_msg(dest, prio, SVCQ_VSOCK, m);
}

void rx_acknowledge(RXTXD *r, UINT32 status, UINT32 hVSock)
{
    if (r == nullptr || r->rxack_tcb == nullptr)
        return;
    // The request is copied out and cleared before the allocation is checked, so a frame is
    // answered at most once. If no message can be had or the send fails, that is logged and not
    // tried again.
    TCB *dest = r->rxack_tcb;
    VSOCKMSG *m = msg_alloc();
    UINT32 key1 = r->rxack_key1, key2 = r->rxack_key2;
    r->rxack_key1 = 0;
    r->rxack_key2 = 0;
    r->rxack_tcb = nullptr;
    if (m == nullptr) {
        rko_log("vsockRxAcknowledge", "cannot allocate memory for vsockMsg");
        return;
    }
    m->hdr.command = VSOCK_CMD_RX_TAKEN;
    m->hdr.messageType = VSOCK_MSG_NOTIFICATION;
    m->hdr.hVSock = hVSock;
    m->hdr.status = status;
    // key1 comes back to the asking task unchanged; handle_rx_taken passes it to the completion
    // function and can find the sent frame by it.
    m->u.vsockRxAck.key1 = key1;
    m->u.vsockRxAck.key2 = key2;
    if (msg_send(dest, SQE_PRIO_STANDARD, m) != 0) {
        rko_log("vsockRxAcknowledge", "rko_send_msg failed");
        msg_free(m);
    }
}

}  // namespace vsk

// ---- entry points ---------------------------------------------------------------------------------

extern "C" void vsockTaskInit(void)
{
    RCSCTX *rc = vsk::root();
    // Needs the root from vsock_init and does nothing once the pool exists, so repeated calls are
    // harmless. After a failed creation the pointer is still null and a later call tries again.
    if (rc == nullptr || rc->vsockMsgPool != nullptr)
        return;
    rc->vsockMsgPool = pool_create(sizeof(VSOCKMSG), MEM_TYPE_GENERAL, nullptr, kMsgPoolName);
    if (rc->vsockMsgPool == nullptr)
        rko_log("vsockTaskInit", "Creating vsock message pool failed");
}

extern "C" void vsockNotif(UINT32 hVSock, UINT32 notifType, RXTXD *pRxtxd, UINT32 status)
{
    static const char fn[] = "vsockNotif";
    VSOCKCTX *s = vsk::live_vsock(hVSock);
    // The caller has given the frame away, so it is released even when the handle is dead.
    // drop_frame accepts the null pointer that operation results bring.
    if (s == nullptr) {
        vsockSystemError(hVSock, VSOCK_ERR_HANDLE, fn, "Invalid VSock Handle");
        drop_frame(pRxtxd, VSOCK_ERR_HANDLE, hVSock);
        return;
    }
    bool frame = notifType == VSOCK_NOTIF_RX || notifType == VSOCK_NOTIF_TXCOMPLETE;
    if (frame && (pRxtxd == nullptr || pRxtxd->txdId != RXTXD_TXD_ID)) {
        vsockSystemError(hVSock, RXTXD_ERR_INVALID, fn, "Invalid RXTXD Pointer");
        return;
    }
    if (frame && s->userNotif == nullptr) {
        // not attached (any more): nobody to hand the frame to
        if (notifType == VSOCK_NOTIF_RX)
            s->rxFails++;
        // The frame may still be on txPending, and freeing it there would leave the list pointing
        // at released memory.
        vsk::unpend(s, pRxtxd);
        drop_frame(pRxtxd, VSOCK_ERR_STATE, hVSock);
        return;
    }
    bool sync = (s->flags & VSOCK_FLAG_SYNCHRONOUS) != 0;
    switch (notifType) {
    case VSOCK_NOTIF_RX:
        if (sync)
            sync_rx(s, pRxtxd, status);
        else
            async_rx(s, pRxtxd, status);
        return;
    case VSOCK_NOTIF_TXCOMPLETE:
        if (sync)
            sync_txcomplete(s, pRxtxd, status);
        else
            async_txcomplete(s, pRxtxd, status);
        return;
    case VSOCK_NOTIF_ENABLED:
    case VSOCK_NOTIF_DISABLED:
    case VSOCK_NOTIF_ATTACHED:
    case VSOCK_NOTIF_DETACHED:
        // A synchronous socket takes no operation results through this path: the call is logged as
        // an error and the state stays as it is.
        if (sync) {
            static const char *const texts[] = {"", "", "Sync Vsock Enable Notification",
                                                "Sync Vsock Disable Notification",
                                                "Sync Vsock Attach Notification",
                                                "Sync Vsock Detach Notification"};
            vsockSystemError(hVSock, VSOCK_ERR_TYPE_CODE, fn, "%s", texts[notifType]);
            return;
        }
        async_result(s, notifType, status);
        return;
    default:
        drop_frame(pRxtxd, VSOCK_ERR_TYPE_CODE, hVSock);
        vsockSystemError(hVSock, VSOCK_ERR_TYPE_CODE, fn, "Invalid Notification Type");
        return;
    }
}

extern "C" void vsock_msghandler(TCB *source_task, void *payload)
{
    static const char fn[] = "vsock_msghandler";
    VSOCKMSG *m = static_cast<VSOCKMSG *>(payload);
    // The order of the tests matters: the address must lie in RAM before the id is read through
    // it. A message that fails is logged and not freed, as nothing shows that it came from the
    // pool.
    if (m == nullptr || !plat_ram_contains(plat_ram_addr(m), sizeof(VSOCKMSG)) ||
        m->hdr.msgID != VSOCKMSG_ID) {
        rko_log(fn, "vsock message (0x%08X) with invalid id [0x%08X]", plat_ram_addr(m),
                m != nullptr && plat_ram_addr(m) != 0 ? m->hdr.msgID : 0);
        return;
    }
    // Handled before the socket check below, which would throw the answer away when the socket
    // that took the frame is gone.
    if (m->hdr.messageType == VSOCK_MSG_NOTIFICATION && m->hdr.command == VSOCK_CMD_RX_TAKEN) {
        handle_rx_taken(m);
        vsk::msg_free(m);
        return;
    }
    VSOCKCTX *s = vsk::live_vsock(m->hdr.hVSock);
    // A socket without a callback counts as not attached. This covers requests too, so an attach
    // request is only accepted if the callback was set before it was sent.
    if (s == nullptr || s->userNotif == nullptr) {
        rko_log(fn, "Invalid VSock Handle [command=0x%08X,type=0x%08X]", m->hdr.command,
                m->hdr.messageType);
        drop_message_frame(m);
        vsk::msg_free(m);
        return;
    }
    switch (m->hdr.messageType) {
    case VSOCK_MSG_REQUEST:
        handle_request(s, m);
        break;
    case VSOCK_MSG_RESPONSE:
        handle_result(s, m);
        break;
    case VSOCK_MSG_NOTIFICATION:
        handle_notification(s, m);
        break;
    default:
        vsockSystemError(m->hdr.hVSock, VSOCK_ERR_TYPE_CODE, fn, "invalid message type [0x%08X]",
                         m->hdr.messageType);
        drop_message_frame(m);
        break;
    }
    // The handlers return here without freeing the message, and must neither free nor keep it. A
    // frame it carried has by then been passed on or dropped by its handler.
    vsk::msg_free(m);
}

// ---- latency measurement --------------------------------------------------------------------------

namespace {

// Milliseconds since boot, or 0 without system information. The stamps use 0 for "not set", so a
// measurement begun at 0 counts as never started.
UINT32 now_ms()
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? si->time.boot_msecs : 0;
}

// The two stamps of a frame form a small state: both 0 is unused, only a start is running, both
// set is finished and may be started anew, and only an end is corrupt. The running and corrupt
// cases are logged and leave the stamps unchanged.
void time_start(const char *where, VSOCKCTX *s, RXTXD *r)
{
    if (r == nullptr)
        return;
    const char *w = where != nullptr ? where : "";
    if (r->timestampStart == 0 && r->timestampEnd != 0) {
        rko_log("vsockTimeStart", "VSOCK [0x%08X] RXTXD [0x%08X] corrupted (%s)!", vsock_handle(s),
                rxtxd_handle(r), w);
        return;
    }
    if (r->timestampStart != 0 && r->timestampEnd == 0) {
        rko_log("vsockTimeStart", "VSOCK [0x%08X] RXTXD [0x%08X] already started (%s)!",
                vsock_handle(s), rxtxd_handle(r), w);
        return;
    }
    r->timestampStart = now_ms();
    r->timestampEnd = 0;
}

void time_end(const char *where, VSOCKCTX *s, RXTXD *r, bool rx)
{
    if (r == nullptr)
        return;
    const char *w = where != nullptr ? where : "";
    if (r->timestampStart == 0) {
        rko_log("vsockTimeEnd", "VSOCK [0x%08X] RXTXD [0x%08X] never started (%s)!",
                vsock_handle(s), rxtxd_handle(r), w);
        return;
    }
    if (r->timestampEnd != 0) {
        rko_log("vsockTimeEnd", "VSOCK [0x%08X] RXTXD [0x%08X] already ended (%s)!",
                vsock_handle(s), rxtxd_handle(r), w);
        return;
    }
    r->timestampEnd = now_ms();
    // Unsigned subtraction stays right when the counter wraps between the stamps: from 0xFFFFFFF0
    // to 0x00000010 gives 0x20, or 32 ms.
    UINT32 d = r->timestampEnd - r->timestampStart;
    // Without a socket the frame is only stamped. Otherwise the time may raise two maxima, the
    // socket's own and that of the resource it is attached to, each kept apart for receive and
    // transmit.
    if (s != nullptr) {
        UINT32 &mine = rx ? s->maxRxTime : s->maxTxTime;
        if (d > mine)
            mine = d;
        if (s->pResource != nullptr) {
            UINT32 &res = rx ? s->pResource->maxRxTime : s->pResource->maxTxTime;
            if (d > res)
                res = d;
        }
    }
}

}  // namespace

// Receive and transmit share the frame's one pair of stamps, so a frame can be in only one
// measurement at a time; the direction matters only at the end, where it picks the maximum to
// update.
extern "C" void vsockRxTimeStart(const char *where, VSOCKCTX *pVSock, RXTXD *pRxtxd)
{
    time_start(where, pVSock, pRxtxd);
}

extern "C" void vsockRxTimeEnd(const char *where, VSOCKCTX *pVSock, RXTXD *pRxtxd)
{
    time_end(where, pVSock, pRxtxd, true);
}

extern "C" void vsockTxTimeStart(const char *where, VSOCKCTX *pVSock, RXTXD *pRxtxd)
{
    time_start(where, pVSock, pRxtxd);
}

extern "C" void vsockTxTimeEnd(const char *where, VSOCKCTX *pVSock, RXTXD *pRxtxd)
{
    time_end(where, pVSock, pRxtxd, false);
}
