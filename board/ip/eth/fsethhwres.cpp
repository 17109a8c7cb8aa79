// Resource type 20, the Ethernet hardware resource "Ethernet-n" of each port: frames of the
// IP-over-Ethernet resource and of any socket enabled on an EtherType go onto the port's level 1,
// with a software queue of up to 2049 frames behind a full ring; received frames go to the socket
// of their EtherType. Runs in "$ipeth", the type's owner.
#include <stddef.h>
#include <string.h>

#include "rko/ethhw.h"
#include "rko/gpmem.h"
#include "rko/netinfo.h"
#include "rko/qzlog.h"
#include "rko/vsock.h"

namespace {

// The queues here and the failed queue of level 1 link frames through these same two RXTXD
// members, so a frame can be in only one of them at a time. It must be taken off one queue before
// it is put on the other.
const UINT32 kResLinks = offsetof(RXTXD, resLinks);
const UINT32 kResLinksOwner = offsetof(RXTXD, resLinksOwner);
const UINT32 kEventPriority = 4;
// Six bytes of destination, six of source and two of EtherType. That is why the source address is
// written at offset 6 and the type is read from bytes 12 and 13.
const UINT32 kEthHeader = 14;

HWPRIV_ETH *priv(RESCTX *res)
{
    return static_cast<HWPRIV_ETH *>(res->pResPrivate);
}

// lowerKey is 0 while the resource is detached, so callers that can run in that state check the
// result with fsethCtxValid before using it.
ETHCTX *lev1(RESCTX *res)
{
    return eth_ctx_from_key(res->lowerKey);
}

void trace(const RXTXD *r, const char *text)
{
    if (r->flags & 8u)
        rko_printf("[RXTXD = 0x%08X] fsethHwTx - %s\n", rxtxd_handle(r), text);
}

// Also used alone by fsethHwTx for frames it refuses. Those senders learn of the failure from the
// returned status and get no completion notice.
void count_tx_fail(RESCTX *res, RXTXD *r, UINT32 status)
{
    res->txFail++;
    res->txFailLastReason = status;
    res->txFailLastParam = rxtxd_handle(r);
}

// The frame goes back to its sender with its status.
void fsethHwTxComplete(RESCTX *res, RXTXD *r, UINT32 status)
{
    if (status == 0) {
        res->txFrames++;
        res->txBytes += r->length;
    } else {
        count_tx_fail(res, r, status);
    }
    // The packet is logged before the notification because the frame belongs to its sender again
    // afterwards and must not be touched here any more.
    ethernet_log_packet(0, VSOCK_NOTIF_TXCOMPLETE, r, status);
    vsockNotif(r->hVSock, VSOCK_NOTIF_TXCOMPLETE, r, status);
}

// Frames the level 1 took back from its ring, and (at detach) the queue's, fail to their senders.
void complete_aborted(RESCTX *res, ETHCTX *ctx, bool with_queue)
{
    while (RXTXD *r = fsethLev1TxAborted(ctx))
        fsethHwTxComplete(res, r, ETH_ERR_TX_ABORTED);
    // At enable and disable the software queue is left alone, and its frames wait for the next
    // drain. At detach no drain will follow, so they have to fail now.
    if (!with_queue)
        return;
    while (RXTXD *r = static_cast<RXTXD *>(del_head_own(&priv(res)->rxtxdQue, 0)))
        fsethHwTxComplete(res, r, ETH_ERR_TX_ABORTED);
}

// The software queue onto the ring, in order, until the ring is full again. A frame that fails
// for another reason goes back to its sender and the drain goes on.
void drain_queue(RESCTX *res, ETHCTX *ctx)
{
    GPLQOWN *q = &priv(res)->rxtxdQue;
    while (RXTXD *r = static_cast<RXTXD *>(del_head_own(q, 0))) {
        UINT32 st = fsethLev1Tx(ctx, r);
        if (st == 0) {
            rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_HW_IFACE);
            continue;
        }
        // The frame goes back to the head, not the tail, so that it stays in front of those queued
        // after it. The next completion event starts again with it.
        if (st == ETH_ERR_TX_FULL) {
            ins_head_own(r, q, 0);
            return;
        }
        rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_RES_FAILED);
        vsockSystemError(res_handle(res), st, "fsethHwServiceTx", "Sending Queue'd RXTXD");
        fsethHwTxComplete(res, r, st);
    }
}

void fsethHwRxNotif(RESCTX *res, RXTXD *r, UINT32 status)
{
    // For an IPv4 frame bytes 12 and 13 are 0x08 and 0x00, which gives 0x0800. A frame shorter
    // than the header is given type 0 and is not looked up at all, because those bytes may be left
    // over from an earlier frame.
    UINT32 type = r->length >= kEthHeader ? (UINT32)(r->pData[12] << 8 | r->pData[13]) : 0;
    VSOCKCTX *s = r->length >= kEthHeader ? findHashEnt(res, type, 0, 0, 0) : nullptr;
    // The buffer has already been replaced in the ring, so a frame without a socket must be
    // released here or the pool would slowly run dry. The type is kept as the drop parameter to
    // show which protocol nobody listened for.
    if (s == nullptr) {
        res->rxDrop++;
        res->rxDropLastReason = ETH_ERR_NO_SOCKET;
        res->rxDropLastParam = type;
        rxtxd_deallocate(r);
        return;
    }
    res->rxFrames++;
    res->rxBytes += r->length;
    ethernet_log_packet(0, VSOCK_NOTIF_RX, r, status);
    vsockNotif(vsock_handle(s), VSOCK_NOTIF_RX, r, status);
}

}  // namespace

// Runs when the interrupt handler triggers the transmit event, with the resource as its key. It
// first hands finished frames back, which frees ring slots, and then fills those slots from the
// software queue; the other way round the drain would meet a ring that is still full.
extern "C" void fsethHwServiceTx(void *userkey)
{
    RESCTX *res = static_cast<RESCTX *>(userkey);
    ETHCTX *ctx = lev1(res);
    if (res == nullptr || res->resId != RES_ID || !fsethCtxValid(ctx))
        return;
    while (RXTXD *r = fsethLev1TxComplete(ctx)) {
        if (pIPnetInfo != nullptr)
            pIPnetInfo->taskPktPerf.txCounter++;
        // a failed frame goes back with the controller's reason
        UINT32 st = 0;
        // A failed frame must not be reported with status 0, since fsethHwTxComplete takes 0 as
        // success. If no reason was recorded, the aborted code stands in for it.
        if (r->stateTxPending == RXTXD_TXP_ERROR)
            st = ctx->lastError != 0 ? ctx->lastError : ETH_ERR_TX_ABORTED;
        fsethHwTxComplete(res, r, st);
    }
    drain_queue(res, ctx);
}

extern "C" void fsethHwServiceRx(void *userkey)
{
    RESCTX *res = static_cast<RESCTX *>(userkey);
    ETHCTX *ctx = lev1(res);
    if (res == nullptr || res->resId != RES_ID || !fsethCtxValid(ctx))
        return;
    while (RXTXD *r = fsethLev1Rx(ctx)) {
        if (pIPnetInfo != nullptr)
            pIPnetInfo->taskPktPerf.rxCounter++;
        // The status is 0 for each of them because fsethLev1Rx puts bad frames back on the ring
        // and returns only those fit for delivery.
        fsethHwRxNotif(res, r, 0);
    }
}

// Fills in the resource's methods and builds its private area with the software queue and the
// receive pool. The hardware is not touched before fsethHwAttach.
extern "C" UINT32 fsethHwCreate(void *resp, void *param)
{
    RESCTX *res = static_cast<RESCTX *>(resp);
    res->resTx = fsethHwTx;
    res->resAttach = fsethHwAttach;
    res->resDetach = fsethHwDetach;
    res->resEnable = fsethHwEnable;
    res->resDisable = fsethHwDisable;
    res->resDestroy = fsethHwDestroy;
    res->resEnableVSock = fsethHwEnableVSock;
    res->resDisableVSock = fsethHwDisableVSock;
    res->resCmpltVSock = nullptr;
    res->resInfo = infoResourceUnsupported;
    HWPRIV_ETH *p = static_cast<HWPRIV_ETH *>(mem_alloc_z(sizeof(HWPRIV_ETH), MEM_TYPE_GENERAL));
    if (p == nullptr) {
        vsockSystemError(res_handle(res), ETH_ERR_NO_MEMORY, "fsethHwCreate",
                         "Private Area Memory Alloc Failure");
        return ETH_ERR_NO_MEMORY;
    }
    if (param != nullptr)
        memcpy(&p->fsethHwCfg, param, sizeof(ETH_HW_CFG));
    gplq_init_own(&p->rxtxdQue, "ethHW TXs bound for Ethernet", RXTXD_TXD_ID, kResLinks,
                  kResLinksOwner);
    UINT32 st = rxtxd_pool_create(&p->largeRxPool, ETH_RX_BUFFER, nullptr,
                                  const_cast<char *>("ethernet RX"));
    if (st != 0) {
        vsockSystemError(res_handle(res), st, "fsethHwCreate", "RX Pool Create Failure");
        free_mem(p);
        return st;
    }
    // Stored only after everything has succeeded, so a failed create does not leave the resource
    // pointing at the area just freed.
    res->pResPrivate = p;
    return 0;
}

// Status 0 means the frame was accepted, on the ring or in the queue, and its sender hears of it
// later through VSOCK_NOTIF_TXCOMPLETE. Any other status leaves the frame with the caller, and no
// notice follows.
extern "C" void fsethHwTx(UINT32 hResource, RXTXD *r, UINT32 *status)
{
    RESCTX *res = checkResource("fsethHwTx", hResource, RES_STATE_ACTIVE, 1, status);
    if (res == nullptr)
        return;
    trace(r, "TOP");
    rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_RES_BEGIN);
    if (r->length < kEthHeader) {
        rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_RES_FAILED);
        count_tx_fail(res, r, ETH_ERR_TOO_SHORT);
        *status = ETH_ERR_TOO_SHORT;
        return;
    }
    ETHCTX *ctx = lev1(res);
    // The source address is replaced with the port's own, whatever the sender put there. It is
    // done ahead of the queue test, so drain_queue can send queued frames as they are.
    memcpy(r->pData + 6, priv(res)->fsethHwCfg.ethAddr, 6);
    GPLQOWN *q = &priv(res)->rxtxdQue;
    // While older frames wait, a new one must line up behind them even if the ring has room by
    // now; otherwise it would overtake them.
    if (q->queue.lcount != 0) {
        trace(r, "rxtxdQue not empty so adding to queue");
        // The test is greater-than, so a frame that finds exactly ETH_TXQ_MAX others waiting is
        // still taken. The queue can therefore hold one more than the constant says.
        if (q->queue.lcount > ETH_TXQ_MAX) {
            trace(r, "rxtxdQue full so failing TX");
            rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_RES_FAILED);
            count_tx_fail(res, r, ETH_ERR_TX_FULL);
            *status = ETH_ERR_TX_FULL;
            return;
        }
        rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_QUEUED);
        ins_tail_own(r, q, 0);
        *status = 0;
        return;
    }
    trace(r, "calling fsethLev1Tx...");
    UINT32 st = fsethLev1Tx(ctx, r);
    if (st == 0) {
        trace(r, "...SUCCESS from fsethLev1Tx");
        rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_HW_IFACE);
        *status = 0;
        return;
    }
    if (r->flags & 8u)
        rko_printf("[RXTXD = 0x%08X] fsethHwTx - ...ERROR(0x%08X) from fsethLev1Tx\n",
                   rxtxd_handle(r), st);
    // A full ring is not an error for the sender. This frame starts the queue, and
    // fsethHwServiceTx moves it to the ring once completed frames have made room.
    if (st == ETH_ERR_TX_FULL) {
        trace(r, "QUEUED");
        rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_QUEUED);
        ins_tail_own(r, q, 0);
        *status = 0;
        return;
    }
    rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_RES_FAILED);
    count_tx_fail(res, r, st);
    *status = st;
}

// Takes the resource from created to disabled: both service events are made first, because the
// level 1 stores them at its define. Each failure removes what was made before it and leaves the
// state unchanged, so attach can be tried again.
extern "C" void fsethHwAttach(UINT32 hResource, char *, RESADDR *, UINT32 *hAttach, UINT32 *status)
{
    static const char fn[] = "fsethHwAttach";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_CREATED, 0, status);
    if (res == nullptr)
        return;
    if (hAttach != nullptr)
        *hAttach = 0;
    HWPRIV_ETH *p = priv(res);
    p->txEvent = rko_create_event(kEventPriority, res, fsethHwServiceTx);
    if (p->txEvent == nullptr) {
        vsockSystemError(hResource, ETH_ERR_ATTACH, fn, "Error: Creating TX service Event");
        *status = ETH_ERR_ATTACH;
        return;
    }
    p->rxEvent = rko_create_event(kEventPriority, res, fsethHwServiceRx);
    if (p->rxEvent == nullptr) {
        rko_destroy_event(p->txEvent);
        p->txEvent = nullptr;
        vsockSystemError(hResource, ETH_ERR_ATTACH, fn, "Error: Creating RX service Event");
        *status = ETH_ERR_ATTACH;
        return;
    }
    ETH_HW_CFG cfg = p->fsethHwCfg;
    ETHCTX *ctx = fsethLev1Define(&cfg, p->txEvent, p->rxEvent, p->largeRxPool);
    if (ctx == nullptr) {
        rko_destroy_event(p->txEvent);
        rko_destroy_event(p->rxEvent);
        p->txEvent = p->rxEvent = nullptr;
        vsockSystemError(hResource, ETH_ERR_ATTACH, fn, "Level 1 Define Error");
        *status = ETH_ERR_ATTACH;
        return;
    }
    // The key is kept instead of the pointer, and lev1 turns it back into the context on each use.
    res->lowerKey = eth_ctx_key(ctx);
    res->state = RES_STATE_DISABLE;
    *status = 0;
}

extern "C" void fsethHwEnable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "fsethHwEnable";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ANY, 1, status);
    if (res == nullptr)
        return;
    switch (res->state) {
    case RES_STATE_ACTIVE:
        // Enables are counted. After two of them the first disable only lowers the count from 2 to
        // 1, and the port goes on running until the second.
        res->enaCount++;
        *status = 0;
        return;
    case RES_STATE_DISABLE: {
        ETHCTX *ctx = lev1(res);
        UINT32 st = fsethLev1Enable(ctx);
        // This comes before the status check on purpose: enabling resets the transmit ring and
        // moves frames left on it to the failed queue. Their senders must be told whether or not
        // the enable succeeded.
        complete_aborted(res, ctx, false);
        if (st != 0) {
            vsockSystemError(hResource, st, fn, "Level 1 Enable Error");
            *status = st;
            return;
        }
        res->state = RES_STATE_ACTIVE;
        res->enaCount++;
        *status = 0;
        return;
    }
    default:
        vsockSystemError(hResource, ETH_ERR_STATE, fn, "Invalid State");
        *status = ETH_ERR_STATE;
        return;
    }
}

extern "C" void fsethHwDisable(UINT32 hResource, UINT32 *status)
{
    static const char fn[] = "fsethHwDisable";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_ACTIVE, 1, status);
    if (res == nullptr)
        return;
    *status = 0;
    if (res->enaCount > 0)
        res->enaCount--;
    // Another user still has the port enabled, so the hardware is left running and the call
    // succeeds.
    if (res->enaCount != 0)
        return;
    ETHCTX *ctx = lev1(res);
    UINT32 st = fsethLev1Disable(ctx);
    complete_aborted(res, ctx, false);
    if (st != 0) {
        // A stalled resource is neither active nor disabled, so a later fsethHwEnable turns it
        // away with ETH_ERR_STATE.
        res->state = RES_STATE_STALLED;
        vsockSystemError(hResource, st, fn, "Level 1 Disable Failure");
        *status = st;
        return;
    }
    res->state = RES_STATE_DISABLE;
}

extern "C" void fsethHwDetach(UINT32 hResource, UINT32, UINT32 *status)
{
    static const char fn[] = "fsethHwDetach";
    RESCTX *res = checkResource(fn, hResource, RES_STATE_DISABLE, 1, status);
    if (res == nullptr)
        return;
    ETHCTX *ctx = lev1(res);
    if (fsethCtxValid(ctx) && (ctx->pEthInfo->ethFlags & ETH_FLAG_LEV1_ENABLED))
        fsethLev1Disable(ctx);
    // The frames have to be collected before the destroy below, which releases any it still finds
    // without telling their senders.
    if (fsethCtxValid(ctx))
        complete_aborted(res, ctx, true);
    UINT32 st = fsethLev1Destroy(ctx);
    if (st != 0) {
        res->state = RES_STATE_STALLED;
        vsockSystemError(hResource, st, fn, "Level 1 Destroy Error");
        *status = st;
        return;
    }
    // The context is freed at this point and its key must not be used again. The events go after
    // it, because the context held pointers to them.
    res->lowerKey = 0;
    HWPRIV_ETH *p = priv(res);
    rko_destroy_event(p->txEvent);
    rko_destroy_event(p->rxEvent);
    p->txEvent = p->rxEvent = nullptr;
    res->state = RES_STATE_CREATED;
    *status = 0;
}

extern "C" void fsethHwDestroy(UINT32 hResource, UINT32 *status)
{
    RESCTX *res = checkResource("fsethHwDestroy", hResource, RES_STATE_CREATED, 0, status);
    if (res == nullptr)
        return;
    HWPRIV_ETH *p = priv(res);
    if (p != nullptr) {
        // The pool goes first, since its handle is stored in the private area. The created state
        // required above means the receive ring is gone and has returned its buffers.
        rxtxd_pool_destroy(p->largeRxPool);
        free_mem(p);
        res->pResPrivate = nullptr;
    }
    destroyResource(ETH_RES_TYPE, hResource);
    *status = 0;
}

// Puts the socket into the hash that fsethHwRxNotif searches, which is what makes its EtherType
// receive frames. Any resource state will do, so sockets can be enabled before the port is
// attached.
extern "C" void fsethHwEnableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    RESCTX *res = checkResource("fsethHwEnableVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY,
                                status);
    if (res == nullptr)
        return;
    VSOCKCTX *s = vsock_from_handle(hVSock);
    *status = s != nullptr ? addHashEnt(s) : VSOCK_ERR_HANDLE;
}

extern "C" void fsethHwDisableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status)
{
    RESCTX *res = checkResource("fsethHwDisableVSock", hResource, RES_STATE_ANY, RES_LOWER_ANY,
                                status);
    if (res == nullptr)
        return;
    // A handle that no longer leads to a socket counts as already disabled, and the call still
    // reports success.
    if (VSOCKCTX *s = vsock_from_handle(hVSock))
        delHashEnt(s);
    *status = 0;
}

extern "C" void fsethHwInit(void)
{
    ethernet_define_resource(ETH_RES_TYPE, fsethHwCreate, nullptr);
}
