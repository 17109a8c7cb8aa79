// The generic Ethernet level 1: two rings of 2048 descriptors per port shared with the
// controller's DMA, transmit onto the ring, transmit completion and receive with buffer swap (no
// copies either way). What differs between controllers goes through the port's ETHINFO table.
// Runs in "$ipeth"; the interrupt handlers only trigger the service events.
#include <stddef.h>
#include <string.h>

#include "plat/ram.h"
#include "plat/regmap/etsec.h"
#include "rko/ethhw.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/qzlog.h"
#include "rko/qzspec.h"

namespace {

const UINT32 kResLinks = offsetof(RXTXD, resLinks);
const UINT32 kResLinksOwner = offsetof(RXTXD, resLinksOwner);
// An idle transmit descriptor lacks FSBD_READY and so belongs to the processor; an idle receive
// descriptor has it and belongs to the controller. These flags go into each record's bdFlags and
// come back whenever the descriptor is reset.
const UINT16 kTxFlags = FSBD_INTR | FSBD_LAST;
const UINT16 kRxFlags = FSBD_READY | FSBD_INTR;

void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

void trace(const RXTXD *r, const char *where, const char *text)
{
    if (r->flags & 8u)
        rko_printf("[RXTXD = 0x%08X] %s - %s\n", rxtxd_handle(r), where, text);
}

UINT32 ram_addr(const void *p)
{
    return plat_ram_addr(p);
}

// One ring: 2048 records linked in a circle, each over its descriptor.
UINT32 create_ring(ETHCTX *ctx, FSETH_BD **records, UINT8 **descriptors, UINT32 id, UINT16 flags)
{
    if (ctx->hwDevSpec == nullptr)
        return ETH_ERR_CONTEXT;
    FSETH_BD *r = static_cast<FSETH_BD *>(mem_alloc_z(ETH_RING_SIZE * sizeof(FSETH_BD),
                                                      MEM_TYPE_GENERAL));
    // The records above are for the processor alone, while the descriptors are read and written by
    // the controller's DMA and therefore come from snooped memory.
    UINT8 *d = static_cast<UINT8 *>(mem_alloc_z(ETH_RING_SIZE * FSBD_SIZE, MEM_TYPE_SNOOP));
    if (r == nullptr || d == nullptr) {
        if (r != nullptr)
            free_mem(r);
        if (d != nullptr)
            free_mem(d);
        return ETH_ERR_NO_MEMORY;
    }
    for (UINT32 i = 0; i < ETH_RING_SIZE; i++) {
        // Record 2047 links back to record 0 and its descriptor carries FSBD_WRAP. Both are
        // needed: the link turns the software around, the flag turns the controller around at the
        // same place.
        bool last = i + 1 == ETH_RING_SIZE;
        r[i].id = id;
        r[i].pNext = last ? &r[0] : &r[i + 1];
        r[i].pBdAddr = d + i * FSBD_SIZE;
        r[i].bdFlags = (UINT16)(flags | (last ? FSBD_WRAP : 0));
    }
    *records = r;
    *descriptors = d;
    return 0;
}

// Works on a missing or half-filled ring as well, which fsethCreateRxList relies on when the pool
// runs out midway.
void free_rx_buffers(ETHCTX *ctx)
{
    FSETH_BD *r = ctx->rxRing;
    for (UINT32 i = 0; r != nullptr && i < ETH_RING_SIZE; i++) {
        if (r[i].pRxtxd != nullptr) {
            rxtxd_deallocate(r[i].pRxtxd);
            r[i].pRxtxd = nullptr;
        }
    }
}

RXTXD *rx_buffer(ETHCTX *ctx)
{
    RXTXD *r = rxtxd_allocate(ctx->rxPool);
    if (r != nullptr)
        rxtxd_set_protocol(r, RXTXD_PROT_TYPE_IP);
    return r;
}

// Gives the descriptor back to the controller with the buffer now in the record. The flags and
// length of the last frame are overwritten, so they must have been read before, and pRxtxd must
// not be null.
void rearm(FSETH_BD *rec)
{
    fsbd_set(rec->pBdAddr, rec->bdFlags, 0, ram_addr(rec->pRxtxd->pData));
}

}  // namespace

extern "C" UINT32 fsethCreateTxList(ETHCTX *ctx)
{
    UINT32 st = create_ring(ctx, &ctx->txRing, &ctx->hwDevSpec->pHeadTxFsBD, ETH_TXBD_ID, kTxFlags);
    if (st != 0)
        return st;
    for (UINT32 i = 0; i < ETH_RING_SIZE; i++)
        fsbd_set(ctx->txRing[i].pBdAddr, ctx->txRing[i].bdFlags, 0, 0);
    // txFree is the next record to fill and txComp the oldest one to finish. They are equal both
    // when the ring is empty and when it is full, so a record's pRxtxd decides: null means the
    // slot is free.
    ctx->txFree = ctx->txComp = ctx->txRing;
    barrier();
    return 0;
}

extern "C" UINT32 fsethCreateRxList(ETHCTX *ctx)
{
    UINT32 st = create_ring(ctx, &ctx->rxRing, &ctx->hwDevSpec->pHeadRxFsBD, ETH_RXBD_ID, kRxFlags);
    if (st != 0)
        return st;
    for (UINT32 i = 0; i < ETH_RING_SIZE; i++) {
        FSETH_BD *rec = &ctx->rxRing[i];
        rec->pRxtxd = rx_buffer(ctx);
        // The records filled so far are released together with the ring, so the caller has nothing
        // to clean up after a failure.
        if (rec->pRxtxd == nullptr) {
            fsethDestroyRxList(ctx);
            return ETH_ERR_NO_MEMORY;
        }
        rearm(rec);
    }
    ctx->rxComp = ctx->rxRing;
    ctx->rxInFrame = 0;
    barrier();
    return 0;
}

// Releases the ring but not frames still on it; fsethInitTxList must have moved those away first.
// The pointers are nulled, so a second call finds nothing to free.
extern "C" void fsethDestroyTxList(ETHCTX *ctx)
{
    if (ctx->txRing != nullptr)
        free_mem(ctx->txRing);
    if (ctx->hwDevSpec != nullptr && ctx->hwDevSpec->pHeadTxFsBD != nullptr)
        free_mem(ctx->hwDevSpec->pHeadTxFsBD);
    ctx->txRing = ctx->txFree = ctx->txComp = nullptr;
    if (ctx->hwDevSpec != nullptr)
        ctx->hwDevSpec->pHeadTxFsBD = nullptr;
}

extern "C" void fsethDestroyRxList(ETHCTX *ctx)
{
    // The buffers are reachable only through the ring's records, so they have to go before the
    // ring does.
    free_rx_buffers(ctx);
    if (ctx->rxRing != nullptr)
        free_mem(ctx->rxRing);
    if (ctx->hwDevSpec != nullptr && ctx->hwDevSpec->pHeadRxFsBD != nullptr)
        free_mem(ctx->hwDevSpec->pHeadRxFsBD);
    ctx->rxRing = ctx->rxComp = nullptr;
    if (ctx->hwDevSpec != nullptr)
        ctx->hwDevSpec->pHeadRxFsBD = nullptr;
}

// Frames still on the ring are taken back (their senders hear of it through the resource), not
// forgotten.
extern "C" void fsethInitTxList(ETHCTX *ctx)
{
    // The walk starts at the oldest unfinished record instead of record 0, so the frames reach the
    // failed queue in the order they were sent.
    FSETH_BD *rec = ctx->txComp;
    for (UINT32 i = 0; rec != nullptr && i < ETH_RING_SIZE; i++, rec = rec->pNext) {
        if (rec->pRxtxd != nullptr) {
            ins_tail_own(rec->pRxtxd, &ctx->failedRxtxdQue, 0);
            rec->pRxtxd = nullptr;
        }
    }
    for (UINT32 i = 0; ctx->txRing != nullptr && i < ETH_RING_SIZE; i++)
        fsbd_set(ctx->txRing[i].pBdAddr, ctx->txRing[i].bdFlags, 0, 0);
    ctx->txFree = ctx->txComp = ctx->txRing;
    ctx->txPending = 0;
    barrier();
}

// Each record keeps its buffer and is handed to the controller afresh, so frames received but not
// yet read are discarded. Clearing rxInFrame also forgets a frame that was only partly skipped.
extern "C" void fsethInitRxList(ETHCTX *ctx)
{
    for (UINT32 i = 0; ctx->rxRing != nullptr && i < ETH_RING_SIZE; i++)
        rearm(&ctx->rxRing[i]);
    ctx->rxComp = ctx->rxRing;
    ctx->rxInFrame = 0;
    barrier();
}

// Hands out one taken-back frame per call and null when none is left. The caller owns the frame
// from then on.
extern "C" RXTXD *fsethLev1TxAborted(ETHCTX *ctx)
{
    if (!fsethCtxValid(ctx))
        return nullptr;
    return static_cast<RXTXD *>(del_head_own(&ctx->failedRxtxdQue, 0));
}

extern "C" ETHCTX *fsethLev1Define(ETH_HW_CFG *cfg, TASK_SQE *txEvent, TASK_SQE *rxEvent,
                                   void *rxPool)
{
    ETHINFO *info = cfg != nullptr ? eth_port_info(cfg->ethNum) : nullptr;
    // A port number without an entry, or an entry without a define method, is turned down before
    // any memory is taken.
    if (info == nullptr || info->ethspecLev1Define == nullptr)
        return nullptr;
    ETHCTX *ctx = static_cast<ETHCTX *>(mem_alloc_z(sizeof(ETHCTX), MEM_TYPE_GENERAL));
    FS_ETHCTX *fs = static_cast<FS_ETHCTX *>(mem_alloc_z(sizeof(FS_ETHCTX), MEM_TYPE_GENERAL));
    if (ctx == nullptr || fs == nullptr) {
        if (ctx != nullptr)
            free_mem(ctx);
        if (fs != nullptr)
            free_mem(fs);
        return nullptr;
    }
    ctx->id = ETHCTX_ID;
    ctx->ethNum = cfg->ethNum;
    ctx->hwDevSpec = fs;
    ctx->txEvent = txEvent;
    ctx->rxEvent = rxEvent;
    ctx->maxRxTx = ETH_RING_SIZE;
    ctx->rxPool = rxPool;
    ctx->pEthInfo = info;
    memcpy(ctx->ethAddr, cfg->ethAddr, 6);
    gplq_init_own(&ctx->failedRxtxdQue, "ILEV1ETH failed TXs", RXTXD_TXD_ID, kResLinks,
                  kResLinksOwner);
    // The controller's define releases its own rings when it fails, so only the two contexts are
    // freed here. It runs last because it uses the fields set above.
    if (info->ethspecLev1Define(ctx, cfg, txEvent, rxEvent, rxPool) != 0) {
        free_mem(fs);
        free_mem(ctx);
        return nullptr;
    }
    return ctx;
}

// The rings are reset before the controller's own enable, which loads their start addresses again.
// Frames that were still on the transmit ring end up in the failed queue, and the caller has to
// collect them with fsethLev1TxAborted.
extern "C" UINT32 fsethLev1Enable(ETHCTX *ctx)
{
    if (!fsethCtxValid(ctx))
        return ETH_ERR_CONTEXT;
    fsethInitTxList(ctx);
    fsethInitRxList(ctx);
    ETHINFO *info = ctx->pEthInfo;
    // The flag lives in the port's table, not in the context, so the interrupt is switched on once
    // per port and later enables skip this step.
    if (!(info->ethFlags & ETH_FLAG_INT_ENABLED)) {
        info->ethFlags |= ETH_FLAG_INT_ENABLED;
        UINT32 irq = qzspec_eth_getInterrupt(ctx->ethNum);
        if (irq == QZSPEC_ERR_ETH_PORT) {
            rko_log_exc("fsethLev1Enable", "Invalid ethernet number %d", (int)ctx->ethNum);
            return ETH_ERR_PORT;
        }
        if (info->ethspecEnableInterrupts != nullptr)
            info->ethspecEnableInterrupts(irq);
    }
    info->ethFlags |= ETH_FLAG_LEV1_ENABLED;
    return info->ethspecLev1Enable(ctx);
}

extern "C" UINT32 fsethDisableEthernet(ETHCTX *ctx)
{
    return fsethLev1Disable(ctx);
}

extern "C" UINT32 fsethLev1Disable(ETHCTX *ctx)
{
    if (ctx == nullptr || ctx->id != ETHCTX_ID)
        return ETH_ERR_CONTEXT;
    fsethInitTxList(ctx);
    fsethInitRxList(ctx);
    if (ctx->pEthInfo->ethspecLev1ClearInterrupts != nullptr)
        ctx->pEthInfo->ethspecLev1ClearInterrupts(ctx);
    return 0;
}

extern "C" UINT32 fsethLev1Destroy(ETHCTX *ctx)
{
    if (!fsethCtxValid(ctx))
        return ETH_ERR_CONTEXT;
    if (ctx->pEthInfo->ethFlags & ETH_FLAG_LEV1_ENABLED) {
        UINT32 st = fsethLev1Disable(ctx);
        if (st != 0)
            return st;
    }
    // nobody is left to hand taken-back frames to
    while (RXTXD *r = fsethLev1TxAborted(ctx)) {
        rxtxd_txpending(r, RXTXD_TXP_KEEP, RXTXD_TXP_NONE);
        rxtxd_deallocate(r);
    }
    // The aborted frames were drained above, because fsethInitTxList had moved them off this ring
    // and the queue's head sits in the context freed below.
    fsethDestroyTxList(ctx);
    fsethDestroyRxList(ctx);
    ctx->pEthInfo->pEthCtx = nullptr;
    ctx->id = 0;
    free_mem(ctx->hwDevSpec);
    free_mem(ctx);
    return 0;
}

extern "C" UINT32 fsethLev1Tx(ETHCTX *ctx, RXTXD *pRxtxd)
{
    if (!fsethCtxValid(ctx))
        return ETH_ERR_CONTEXT;
    if (pRxtxd->length > ETH_TX_MAX)
        return ETH_ERR_TOO_LONG;
    FSETH_BD *rec = ctx->txFree;
    // The slot still holds a frame, so the ring has gone full circle with 2048 frames outstanding.
    // Nothing has been changed but the overrun count, and the caller may offer the same frame
    // again.
    if (rec->pRxtxd != nullptr) {
        ctx->hwDevSpec->txOverrun++;
        return ETH_ERR_TX_FULL;
    }
    // From here until fsethLev1TxComplete or fsethInitTxList takes it off, the frame belongs to
    // the ring. The controller reads straight from its buffer, so it must not be changed or freed.
    rec->pRxtxd = pRxtxd;
    fsbd_set(rec->pBdAddr, (UINT16)(rec->bdFlags | FSBD_READY), (UINT16)pRxtxd->length,
             ram_addr(pRxtxd->pData));
    barrier();
    ctx->txFree = rec->pNext;
    ctx->txFrames++;
    ctx->txPending++;
    return 0;
}

extern "C" RXTXD *fsethLev1TxComplete(ETHCTX *ctx)
{
    if (!fsethCtxValid(ctx))
        return nullptr;
    FSETH_BD *rec = ctx->txComp;
    // Frames finish in ring order, so looking at the oldest record is enough: no frame means the
    // ring is empty, and FSBD_READY means the controller has not finished with it.
    if (rec->pRxtxd == nullptr || (fsbd_flag(rec->pBdAddr) & FSBD_READY))
        return nullptr;
    RXTXD *r = rec->pRxtxd;
    // The check reads the result bits the controller left in the descriptor, so it must come
    // before fsbd_set overwrites them.
    UINT32 failed = ctx->pEthInfo->ethspecLev1CheckTxErrors(ctx, rec->pBdAddr);
    r->stateTxPending = failed != 0 ? RXTXD_TXP_ERROR : RXTXD_TXP_NONE;
    rec->pRxtxd = nullptr;
    ctx->txComp = rec->pNext;
    fsbd_set(rec->pBdAddr, rec->bdFlags, 0, 0);
    barrier();
    ctx->txPending--;
    trace(r, "fsethLev1TxComplete", "TX COMPLETED!");
    return r;
}

extern "C" RXTXD *fsethLev1Rx(ETHCTX *ctx)
{
    if (!fsethCtxValid(ctx))
        return nullptr;
    // At most one turn of the ring per call. Without this bound a steady stream of bad frames
    // could keep the loop going, since dropped descriptors are rearmed and may be filled again.
    for (UINT32 n = 0; n < ETH_RING_SIZE; n++) {
        FSETH_BD *rec = ctx->rxComp;
        UINT16 flag = fsbd_flag(rec->pBdAddr);
        if (flag & FSBD_READY)
            return nullptr;
        bool last = (flag & FSBD_LAST) != 0;
        bool drop = false;
        if (ctx->rxInFrame) {
            // the rest of a frame whose first buffer was dropped
            drop = true;
            if (last)
                ctx->rxInFrame = 0;
        } else if (!last) {
            // A buffer without FSBD_LAST starts a frame too long for one buffer. A frame spread
            // over three is counted as one error here, its second buffer is skipped through
            // rxInFrame, and its third carries the last flag and ends the skipping.
            ctx->rxErrors++;
            ctx->lastError = ETH_RX_ERR_MULTIBUF;
            ctx->rxInFrame = 1;
            drop = true;
        } else if (ctx->pEthInfo->ethspecLev1CheckRxErrors(ctx, rec->pBdAddr) == ETH_RX_DROP) {
            drop = true;
        }
        // The replacement is fetched before the filled buffer is given up. If the pool is empty
        // the frame is dropped and its buffer stays in place, so no ring slot is ever left without
        // one.
        RXTXD *fresh = drop ? nullptr : rx_buffer(ctx);
        if (!drop && fresh == nullptr) {
            ctx->rxErrors++;
            ctx->lastError = ETH_ERR_NO_MEMORY;
            ctx->hwDevSpec->rxNoMemory++;
            drop = true;
        }
        if (drop) {
            ctx->rxComp = rec->pNext;
            rearm(rec);
            continue;
        }
        RXTXD *filled = rec->pRxtxd;
        // The length must be taken before rearm sets it to 0 in the descriptor.
        filled->length = fsbd_length(rec->pBdAddr);
        // Interfaces are numbered from 1, so frames of port 0 carry 1.
        filled->ifNum = ctx->ethNum + 1;
        rec->pRxtxd = fresh;
        ctx->rxComp = rec->pNext;
        rearm(rec);
        ctx->rxFrames++;
        barrier();
        return filled;
    }
    return nullptr;
}
