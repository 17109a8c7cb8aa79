// The resource "Serial" (type 15): its operations, the queue of frames waiting for the line and
// the service pass that delivers received lines to the one upper socket and completes sent
// frames. Every frame given to uartTx comes back with TX COMPLETE, also when the port is reset
// under it (with 0x19000009), so none is lost.
#include <string.h>

#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/vsock.h"
#include "uart.h"

SERIALINFO *pSerialInfo;

namespace {

// Receive frames are exactly as large as the longest line, which is why deliver adds the NUL only
// to shorter ones.
constexpr UINT32 kRxPayload = UART_MAX_FRAME;

// In the order of UARTCONFIG: UART 0, 8 data bits, one stop bit, no parity, FIFO on, highest
// trigger level, no loopback, DMA or timer, 32 slots per ring.
UARTCONFIG g_uart0 = {0, 3, 0, 0, 1, 3, 0, 0, 0, UART_RING_SIZE};

RESCTX *resource_of(UINT32 h, const char *fn, UINT32 *status)
{
    // The status is written only on failure; on success each operation sets it itself. A resource
    // whose private area is gone is refused here as well.
    RESCTX *r = res_from_handle(h);
    if (!r || r->resId != RES_ID || r->resType != SERIAL_RES_TYPE || !r->pResPrivate) {
        vsockSystemError(0, UART_ERR_HANDLE, fn, "Invalid Resource Handle");
        if (status)
            *status = UART_ERR_HANDLE;
        return nullptr;
    }
    return r;
}

SERIALPRIV *priv_of(RESCTX *r)
{
    return (SERIALPRIV *)r->pResPrivate;
}

UARTCTX *lower_of(RESCTX *r)
{
    // Null means not attached or not a live context. Callers turn that into UART_ERR_LOWERKEY or
    // leave level 1 alone.
    if (!r->lowerKey || !plat_ram_contains(r->lowerKey, sizeof(UARTCTX)))
        return nullptr;
    UARTCTX *u = (UARTCTX *)plat_ram_ptr(r->lowerKey);
    return u->id == UARTCTX_ID ? u : nullptr;
}

void hand_back(RESCTX *r, RXTXD *f, UINT32 status)
{
    // The counters take what they need from the frame before the notification passes it to the
    // socket.
    if (status == 0) {
        r->txFrames++;
        r->txBytes += f->length;
    } else {
        r->txFail++;
        r->txFailLastReason = status;
        r->txFailLastParam = rxtxd_handle(f);
    }
    if (pSerialInfo)
        pSerialInfo->taskPktPerf.txCounter++;
    vsockNotif(f->hVSock, VSOCK_NOTIF_TXCOMPLETE, f, status);
}

/* Starts the head of the queue on a free line; frames the line refuses for good go back. */
void start_queued(RESCTX *r, UARTCTX *u)
{
    SERIALPRIV *p = priv_of(r);
    while (p->rxtxdQue.queue.lcount) {
        RXTXD *f = (RXTXD *)del_head_own(&p->rxtxdQue, 0);
        UINT32 st = u ? uartLev1Tx(u, f) : UART_ERR_LOWERKEY;
        // One started frame occupies the line, so the rest of the queue waits for the next
        // completion.
        if (st == 0)
            return;
        if (st == UART_ERR_BUSY) {
            // Back to the head, not the tail, so that the frames keep their order.
            ins_head_own(f, &p->rxtxdQue, 0);
            return;
        }
        // The length is not checked when a frame joins the queue behind others, so an overlong one
        // is found here and handed back with UART_ERR_TOO_LONG; the loop then tries the next.
        vsockSystemError(0, st, "uartTxComplete", "Sending Queue'd RXTXD");
        hand_back(r, f, st);
    }
}

/* A port reset: everything level 1 took off its ring and everything still queued. */
void flush_all(RESCTX *r, UARTCTX *u)
{
    SERIALPRIV *p = priv_of(r);
    // Level 1's frames were accepted before the queued ones, so they are returned first. Without a
    // context only the queue is emptied.
    while (RXTXD *f = u ? uartLev1TxFailed(u) : nullptr)
        hand_back(r, f, UART_ERR_FLUSHED);
    while (RXTXD *f = (RXTXD *)del_head_own(&p->rxtxdQue, 0))
        hand_back(r, f, UART_ERR_FLUSHED);
}

void deliver(RESCTX *r, RXTXD *f)
{
    SERIALPRIV *p = priv_of(r);
    if (pSerialInfo)
        pSerialInfo->taskPktPerf.rxCounter++;
    // With no socket to take the line, the frame is counted as dropped and returned to its pool
    // here.
    if (!p->upperVsock) {
        r->rxDrop++;
        r->rxDropLastReason = UART_ERR_NO_UPPER;
        r->rxDropLastParam = rxtxd_handle(f);
        rxtxd_deallocate(f);
        return;
    }
    f->srcDemux = 0;
    f->dstDemux = 0;
    r->rxFrames++;
    r->rxBytes += f->length;
    // A line of 3 bytes goes up with length 4, while a full one of 1024 goes up without a NUL, so
    // a reader has to rely on the length. The NUL is not part of rxBytes.
    if (f->length <= UART_MAX_FRAME - 1)
        f->pData[f->length++] = 0;
    vsockNotif(p->upperVsock, VSOCK_NOTIF_RX, f, 0);
}

void op_tx(UINT32 h, RXTXD *f, UINT32 *status)
{
    RESCTX *r = resource_of(h, "uartTx", status);
    if (!r)
        return;
    if (r->state != RES_STATE_ACTIVE) {
        vsockSystemError(0, UART_ERR_STATE, "uartTx", "Invalid State");
        r->txFail++;
        r->txFailLastReason = UART_ERR_STATE;
        r->txFailLastParam = r->state;
        *status = UART_ERR_STATE;
        return;
    }
    SERIALPRIV *p = priv_of(r);
    UINT32 st = 0;
    // The line is tried only when nothing is queued; otherwise a new frame could overtake waiting
    // ones in the gap between two transmissions.
    if (p->rxtxdQue.queue.lcount == 0) {
        UARTCTX *u = lower_of(r);
        st = u ? uartLev1Tx(u, f) : UART_ERR_LOWERKEY;
    } else {
        st = UART_ERR_BUSY;
    }
    if (st == UART_ERR_BUSY) {
        // The count is taken before the insertion, so 32 waiting frames still admit a 33rd. A
        // queued frame counts as accepted and reports 0.
        if (p->rxtxdQue.queue.lcount <= UART_TXQ_MAX) {
            ins_tail_own(f, &p->rxtxdQue, 0);
            st = 0;
        }
    }
    // No completion is sent from here for a refused frame; the returned status is the answer.
    if (st != 0) {
        r->txFail++;
        r->txFailLastReason = st;
        r->txFailLastParam = rxtxd_handle(f);
    }
    *status = st;
}

void op_attach(UINT32 h, char *resName, RESADDR *addr, UINT32 *hAttach, UINT32 *status)
{
    (void)resName;
    (void)addr;
    RESCTX *r = resource_of(h, "uartAttach", status);
    if (!r)
        return;
    if (hAttach)
        *hAttach = 0;
    if (r->state != RES_STATE_CREATED) {
        vsockSystemError(0, UART_ERR_STATE, "uartAttach", "Invalid State");
        *status = UART_ERR_STATE;
        return;
    }
    SERIALPRIV *p = priv_of(r);
    // Created before level 1, which keeps the event and triggers it from the handler. The resource
    // travels with it as the key uartService receives.
    p->serviceEvent = rko_create_event(4, r, uartService);
    if (!p->serviceEvent) {
        vsockSystemError(0, UART_ERR_DEFINE, "uartAttach", "Error: Creating service Event");
        *status = UART_ERR_DEFINE;
        return;
    }
    UARTCTX *u = uartLev1Define(&g_uart0, p->serviceEvent, p->rxPool);
    if (!u) {
        vsockSystemError(0, UART_ERR_DEFINE, "uartAttach", "Level 1 Define Error");
        // Undone so that the resource stays in the created state and a later attach can start
        // afresh.
        rko_destroy_event(p->serviceEvent);
        p->serviceEvent = nullptr;
        *status = UART_ERR_DEFINE;
        return;
    }
    // Kept as a board address, which lower_of checks and converts back on each use.
    r->lowerKey = plat_ram_addr(u);
    if (pSerialInfo)
        pSerialInfo->pSerialL1 = u;
    // Attached but silent: level 1 leaves all the port's interrupt sources off until uartEnable.
    r->state = RES_STATE_DISABLE;
    *status = 0;
}

void op_detach(UINT32 h, UINT32 hAttach, UINT32 *status)
{
    (void)hAttach;
    RESCTX *r = resource_of(h, "uartDetach", status);
    if (!r)
        return;
    UARTCTX *u = lower_of(r);
    if (r->state != RES_STATE_DISABLE) {
        vsockSystemError(0, UART_ERR_STATE, "uartDetach", "Invalid State");
        *status = UART_ERR_STATE;
        return;
    }
    if (!u) {
        vsockSystemError(0, UART_ERR_LOWERKEY, "uartDetach", "Invalid Lower Key");
        *status = UART_ERR_LOWERKEY;
        return;
    }
    // Has to precede the destroy, which releases the context without returning the frames in its
    // failed queue.
    flush_all(r, u);
    UINT32 st = uartLev1Destroy(u);
    if (st != 0) {
        vsockSystemError(0, st, "uartDetach", "Level 1 Destroy Error");
        r->state = RES_STATE_STALLED;
        *status = st;
        return;
    }
    r->lowerKey = 0;
    if (pSerialInfo)
        pSerialInfo->pSerialL1 = nullptr;
    SERIALPRIV *p = priv_of(r);
    // The event outlives the handler that triggers it, so it is destroyed only after level 1 is
    // gone.
    if (p->serviceEvent)
        rko_destroy_event(p->serviceEvent);
    p->serviceEvent = nullptr;
    r->state = RES_STATE_CREATED;
    *status = 0;
}

void op_enable(UINT32 h, UINT32 *status)
{
    RESCTX *r = resource_of(h, "uartEnable", status);
    if (!r)
        return;
    UARTCTX *u = lower_of(r);
    if (!u) {
        vsockSystemError(0, UART_ERR_LOWERKEY, "uartEnable", "Invalid Lower Key");
        *status = UART_ERR_LOWERKEY;
        return;
    }
    // Further enables are only counted, because running level 1's enable again would flush frames
    // in progress.
    if (r->state == RES_STATE_ACTIVE) {
        r->enaCount++;
        *status = 0;
        return;
    }
    if (r->state != RES_STATE_DISABLE) {
        vsockSystemError(0, UART_ERR_STATE, "uartEnable", "Invalid State");
        *status = UART_ERR_STATE;
        return;
    }
    UINT32 st = uartLev1Enable(u);
    if (st != 0) {
        vsockSystemError(0, st, "uartEnable", "Level 1 Enable Error");
        *status = st;
        return;
    }
    r->state = RES_STATE_ACTIVE;
    r->enaCount++;
    // Level 1's enable moved leftover frames to its failed queue; they and any queued here are
    // returned with UART_ERR_FLUSHED.
    flush_all(r, u);
    *status = 0;
}

void op_disable(UINT32 h, UINT32 *status)
{
    RESCTX *r = resource_of(h, "uartDisable", status);
    if (!r)
        return;
    if (r->state != RES_STATE_ACTIVE) {
        vsockSystemError(0, UART_ERR_STATE, "uartDisable", "Invalid State");
        *status = UART_ERR_STATE;
        return;
    }
    UARTCTX *u = lower_of(r);
    if (!u) {
        vsockSystemError(0, UART_ERR_LOWERKEY, "uartDisable", "Invalid Lower Key");
        *status = UART_ERR_LOWERKEY;
        return;
    }
    if (r->enaCount)
        r->enaCount--;
    *status = 0;
    // The port stops with the last user: after two enables the first disable takes the count from
    // 2 to 1 and leaves the line running.
    if (r->enaCount)
        return;
    UINT32 st = uartLev1Disable(u);
    if (st != 0) {
        vsockSystemError(0, st, "uartDisable", "Level 1 Disable Failure");
        r->state = RES_STATE_STALLED;
        *status = st;
        return;
    }
    // The state changes before the flush, so a send made meanwhile is refused instead of joining
    // the queue being emptied.
    r->state = RES_STATE_DISABLE;
    flush_all(r, u);
}

void op_destroy(UINT32 h, UINT32 *status)
{
    RESCTX *r = resource_of(h, "uartDestroy", status);
    if (!r)
        return;
    if (r->state != RES_STATE_CREATED) {
        vsockSystemError(0, UART_ERR_STATE, "uartDestroy", "Invalid State");
        *status = UART_ERR_STATE;
        return;
    }
    // The receive ring takes its frames from the pool destroyed below, so level 1 must be detached
    // first.
    if (r->lowerKey) {
        vsockSystemError(0, UART_ERR_LOWERKEY, "uartDestroy", "Invalid Lower Key");
        *status = UART_ERR_LOWERKEY;
        return;
    }
    SERIALPRIV *p = priv_of(r);
    if (p->rxPool)
        rxtxd_pool_destroy(p->rxPool);
    free_mem(p);
    // From here on resource_of refuses the handle.
    r->pResPrivate = nullptr;
    destroyResource(SERIAL_RES_TYPE, h);
    *status = 0;
}

void op_enable_vsock(UINT32 h, UINT32 hVSock, UINT32 *status)
{
    RESCTX *r = resource_of(h, "uartEnableVSock", status);
    if (!r)
        return;
    // There is one receiver at a time, and the socket enabled last gets the lines.
    priv_of(r)->upperVsock = hVSock;
    *status = 0;
}

void op_disable_vsock(UINT32 h, UINT32 hVSock, UINT32 *status)
{
    RESCTX *r = resource_of(h, "uartDisableVSock", status);
    if (!r)
        return;
    SERIALPRIV *p = priv_of(r);
    // Only the current receiver can switch delivery off; another handle leaves it untouched.
    if (p->upperVsock != hVSock) {
        vsockSystemError(hVSock, UART_ERR_HANDLE, "uartDisableVSock", "Invalid VSock Handle");
        *status = UART_ERR_HANDLE;
        return;
    }
    p->upperVsock = 0;
    *status = 0;
}

}  // namespace

extern "C" UINT32 uartCreate(void *res, void *param)
{
    RESCTX *r = (RESCTX *)res;
    if (!r)
        return UART_ERR_HANDLE;
    r->resTx = op_tx;
    r->resAttach = op_attach;
    r->resDetach = op_detach;
    r->resEnable = op_enable;
    r->resDisable = op_disable;
    r->resDestroy = op_destroy;
    r->resEnableVSock = op_enable_vsock;
    r->resDisableVSock = op_disable_vsock;
    r->resCmpltVSock = nullptr;
    r->maskCmpltVSock = 0;
    r->resInfo = infoResourceUnsupported;
    SERIALPRIV *p = (SERIALPRIV *)mem_alloc_z(sizeof(SERIALPRIV), MEM_TYPE_GENERAL);
    if (!p) {
        vsockSystemError(0, UART_ERR_NO_MEMORY, "uartCreate", "Private Area Memory Alloc Failure");
        return UART_ERR_NO_MEMORY;
    }
    // Without a parameter the configuration stays zeroed.
    if (param)
        memcpy(&p->serialCfg, param, sizeof p->serialCfg);
    // The queue links frames through the same fields as level 1's failed queue, so a frame can be
    // in only one of them at a time.
    gplq_init_own(&p->rxtxdQue, "UART TXs bound for serial", RXTXD_TXD_ID,
                  (UINT32)offsetof(RXTXD, resLinks), (UINT32)offsetof(RXTXD, resLinksOwner));
    char name[] = "$uart RX";
    if (rxtxd_pool_create(&p->rxPool, kRxPayload, nullptr, name) != 0 || !p->rxPool) {
        vsockSystemError(0, UART_ERR_NO_MEMORY, "uartCreate", "RX Pool Create Failure");
        free_mem(p);
        return UART_ERR_NO_MEMORY;
    }
    // Set only once everything has succeeded; after a failure the resource has no private area to
    // free.
    r->pResPrivate = p;
    return 0;
}

extern "C" void uartService(void *userKey)
{
    RESCTX *r = (RESCTX *)userKey;
    if (!r || r->resId != RES_ID || !r->pResPrivate)
        return;
    UARTCTX *u = lower_of(r);
    if (!u)
        return;
    // The request is cleared before the work starts. The interrupt is still masked, so the handler
    // cannot set it again during the pass.
    uartLev1InService(u);
    // Each turn takes at most one line and one sent frame, so a burst in one direction does not
    // hold up the other. The pass ends when a turn finds neither.
    for (;;) {
        bool any = false;
        if (RXTXD *f = uartLev1Rx(u)) {
            deliver(r, f);
            any = true;
        }
        if (RXTXD *f = uartLev1TxComplete(u)) {
            hand_back(r, f, 0);
            // The release of the frame just sent leaves the line free, so the head of the queue
            // can start now.
            start_queued(r, u);
            any = true;
        }
        if (!any)
            break;
    }
    // Unmasked last, after the ring pointers have settled; a frame started above begins to go out
    // once the handler can run.
    uartLev1OutService(u);
}

extern "C" UINT32 registerSerialResources(TCB *owner)
{
    // The two lists handed to the registration live in this structure, so it has to exist first.
    if (!pSerialInfo)
        return UART_ERR_NO_MEMORY;
    return registerResource(SERIAL_RES_TYPE, uartCreate, nullptr, owner,
                            &pSerialInfo->serialResList, &pSerialInfo->serialVsockList);
}
