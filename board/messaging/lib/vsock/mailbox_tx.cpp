// Mailbox delivery from the sending task: the payload buffer of the sent frame moves into a bare
// descriptor of the mailbox pool that goes straight to the destination socket's task; the sent
// frame waits (SQ_READ) until the receiver has taken it.
#include "plat/ram.h"
#include "rko/klog.h"
#include "rko/svcq.h"
#include "vsock_int.h"

namespace {

struct MailboxCheck {
    UINT32 handle;
    TCB *owner;      // out: the destination's task when it is a live mailbox socket
};

// In the kernel: the destination must be one of the live sockets and a mailbox one. The handle
// comes from a frame and is never dereferenced before it is found in the list.
void find_mailbox(void *param)
{
    MailboxCheck *c = static_cast<MailboxCheck *>(param);
    RCSCTX *root = pResourceCtx;
    if (root == nullptr)
        return;
    for (VSOCKCTX *s = static_cast<VSOCKCTX *>(root->allVSocks.head); s != nullptr;
         s = static_cast<VSOCKCTX *>(s->allVSockLinks.flink)) {
        if (plat_ram_addr(s) != c->handle)
            continue;
        if (s->vsockId == VSOCK_ID && (s->flags & VSOCK_FLAG_MAILBOX_TYPE))
            c->owner = s->ownerTCB;
        return;
    }
}

}  // namespace

void vsk::mailbox_deliver(VSOCKCTX *s, RXTXD *r)
{
    static const char fn[] = "vsockTx";
    UINT32 h = vsock_handle(s);
    UINT32 dst = r->dstDevice;
    r->srcDevice = h;
    MailboxCheck check = {dst, nullptr};
    if (dst != 0)
        critical_function(find_mailbox, &check);
    if (check.owner == nullptr) {
        vsockSystemError(h, VSOCK_ERR_HANDLE, fn, "Invalid Destination MBOX VSOCK [0x%08X]", dst);
        tx_back(r, VSOCK_ERR_HANDLE);
        return;
    }
    // checked before the buffer moves, so that a refused frame keeps its payload
    if (r->rxack_tcb != nullptr) {
        vsockSystemError(h, VSOCK_ERR_RXACK_PENDING, fn,
                         "original MBOX RXTXD (0x%08X) with rxack_tcb", rxtxd_handle(r));
        tx_back(r, VSOCK_ERR_RXACK_PENDING);
        return;
    }
    RCSCTX *rc = root();
    RXTXD *n = rc != nullptr && rc->mailboxRxtxdPool != nullptr
                   ? rxtxd_allocate(rc->mailboxRxtxdPool)
                   : nullptr;
    if (n == nullptr) {
        vsockSystemError(h, VSOCK_ERR_NO_MEMORY, fn, "Unable to allocate new MBOX RXTXD");
        tx_back(r, VSOCK_ERR_NO_MEMORY);
        return;
    }
    UINT32 st = rxtxd_move_buffer(r, n);
    if (st != 0) {
        rxtxd_deallocate(n);
        tx_back(r, st);
        return;
    }
    n->classofservice = r->classofservice;
    VSOCKMSG *m = msg_alloc();
    if (m == nullptr) {
        vsockSystemError(h, VSOCK_ERR_NO_MEMORY, fn, "cannot allocate memory for vsockMsg");
        rxtxd_move_buffer(n, r);
        rxtxd_deallocate(n);
        tx_back(r, VSOCK_ERR_NO_MEMORY);
        return;
    }
    rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_SQ_READ);
    n->rxack_key1 = rxtxd_handle(r);
    n->rxack_tcb = s->ownerTCB;
    m->hdr.command = VSOCK_CMD_RX;
    m->hdr.messageType = VSOCK_MSG_NOTIFICATION;
    m->hdr.hVSock = dst;
    m->u.vsockRxNotif.pRxtxd = n;
    st = msg_send(check.owner, frame_prio(r), m);
    if (st != 0) {
        rko_log(fn, "Error 0x%08X while sending Msg to MBOX VSOCK", st);
        n->rxack_key1 = 0;
        n->rxack_tcb = nullptr;
        rxtxd_move_buffer(n, r);
        rxtxd_deallocate(n);
        msg_free(m);
        rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_SOON);
        tx_back(r, st);
    }
}
