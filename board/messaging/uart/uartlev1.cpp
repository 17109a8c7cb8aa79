// Level 1 of the serial port: the UART's registers, the receive ring in which the interrupt
// handler echoes and assembles lines, and the transmit ring it drains 16 bytes per interrupt.
// The handler touches only the registers, the slot being filled, the frame on the line and
// UARTFlags; everything else waits for the service pass of the owner task, during which the
// handler's interrupt stays masked.
#include <string.h>

#include "plat/dev.h"
#include "plat/ram.h"
#include "plat/regmap/duart.h"
#include "rko/cpu.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/qzspec.h"
#include "rko/vsock.h"
#include "uart.h"

// Read by uartLev1Define, which stores the resulting register address in the context; a later
// change does not move a port already defined.
UINT32 pDuart = M8568_CCSR_BASE + M8568_DUART_OFF;

namespace {

// Bytes written per transmit interrupt without checking for room in between, which relies on the
// FIFO being empty when the interrupt comes.
constexpr UINT32 kFifoBurst = 16;

UINT8 rd(const UARTCTX *u, UINT32 reg)
{
    return plat_reg_read8(u->pUart + reg);
}

void wr(const UARTCTX *u, UINT32 reg, UINT8 v)
{
    plat_reg_write8(u->pUart + reg, v);
}

/* The interrupt handler's key is the context's board address. */
UINT32 key_of(const UARTCTX *u)
{
    return plat_ram_addr(u);
}

UARTCTX *ctx_of(UINT32 key)
{
    // Only the address range is checked here; uartIsr still has to check the id before it uses the
    // context.
    return plat_ram_contains(key, sizeof(UARTCTX)) ? (UARTCTX *)plat_ram_ptr(key) : nullptr;
}

bool config_ok(const UARTCONFIG *c)
{
    // The bounds on parity and recTriggerLevel also protect the table lookups in uartLev1Define. A
    // ring needs two slots so that closing one leads to a different one.
    return c->uartNum <= 1 && c->numOfDatabits <= 3 && c->numOfSTOPbits <= 1 && c->parity <= 4 &&
           c->enableFIFO <= 1 && c->recTriggerLevel <= 3 && c->loopbackMode <= 1 &&
           c->dmaMode <= 1 && c->enableTimer <= 1 && c->maxRxTx >= 2;
}

void free_rx_ring(UARTCTX *u)
{
    if (!u->rxRing)
        return;
    // The ring is allocated zeroed, so this also works on one that uartLev1Define filled only in
    // part.
    for (UINT32 i = 0; i < u->maxRxTx; i++) {
        if (u->rxRing[i].pRxtxd)
            rxtxd_deallocate(u->rxRing[i].pRxtxd);
    }
    free_mem(u->rxRing);
    u->rxRing = nullptr;
}

void free_ctx(UARTCTX *u)
{
    // Usable at any stage of uartLev1Define because the context starts zeroed. Frames on the
    // transmit ring or in the failed queue are not released here; they must have been handed back
    // before.
    free_rx_ring(u);
    if (u->txRing)
        free_mem(u->txRing);
    // The id changes before the memory goes, so that a stale pointer fails the id checks as long
    // as the block is not reused.
    u->id = UARTCTX_FREE_ID;
    free_mem(u);
}

/* Kernel context: the task does the rest with this interrupt masked. */
void request_service(UARTCTX *u)
{
    u->UARTFlags |= UART_FLAG_SERVICE;
    // The interrupt stays masked until uartLev1OutService. This is what lets the service pass walk
    // the rings without a lock against the handler.
    hwisr_disableint(HWISR_SERIAL);
    if (u->serviceEvent)
        task_triggerevt(u->serviceEvent);
}

void reset_rx_slot(UART_RXBDX *slot)
{
    if (slot->pRxtxd) {
        RXTXD *f = slot->pRxtxd;
        // The slot keeps its frame; only the data position and length go back to an empty line.
        f->pData = f->pDataTop + RXTXD_HEADROOM;
        f->length = 0;
    }
    slot->rxFlags = 0;
}

void close_rx_slot(UARTCTX *u)
{
    u->rxFree->rxFlags |= 1;
    // The next slot may still hold a line not yet taken, so whoever uses rxFree after this must
    // test its complete flag first.
    u->rxFree = u->rxFree->ringLink;
    request_service(u);
}

/* One received character, already echoed. */
void assemble(UARTCTX *u, UINT8 c, bool error)
{
    UART_RXBDX *slot = u->rxFree;
    if (slot->rxFlags & 1)
        return;  // every slot holds a line the task has not taken yet: the key is lost
    RXTXD *f = slot->pRxtxd;
    // A full frame is closed only when one more character arrives. After 1024 keys a carriage
    // return therefore closes that frame and becomes a second line of length 1.
    if (f->length > UART_MAX_FRAME - 1) {
        close_rx_slot(u);
        slot = u->rxFree;
        if (slot->rxFlags & 1)
            return;
        f = slot->pRxtxd;
    }
    // The mark applies to the whole line: uartLev1Rx drops it, even if the bad character is erased
    // by a backspace later.
    if (error)
        slot->rxFlags |= 2;
    if (c == 8) {
        if (f->length > 0)
            f->length--;
        return;
    }
    f->pData[f->length++] = c;
    // The carriage return is stored before the slot closes, so an empty line is still delivered,
    // with length 1.
    if (c == 13)
        close_rx_slot(u);
}

void isr_receive(UARTCTX *u)
{
    for (;;) {
        // The status is read before the character and kept, because reading this register clears
        // its error bits and the wait for the transmitter below reads it again.
        UINT8 lsr = rd(u, UART_LSR);
        if (!(lsr & UART_LSR_DR))
            break;
        UINT8 c = rd(u, UART_RBR);
        wr(u, UART_MCR, (UINT8)(rd(u, UART_MCR) | UART_MCR_RTS));
        // Spins in the handler until the transmitter is empty, so the echo cannot overrun bytes
        // already there. An echo may land between two bursts of a frame being sent.
        while (!(rd(u, UART_LSR) & UART_LSR_THRE)) {
        }
        wr(u, UART_THR, c);
        assemble(u, c, (lsr & UART_LSR_ERRORS) != 0);
    }
}

void isr_transmit(UARTCTX *u)
{
    if (u->pTxBufPos) {
        // Without the FIFO the transmitter takes a single byte per interrupt.
        UINT32 room = u->enableFIFO ? kFifoBurst : 1;
        while (room && u->txBufCount) {
            UINT8 c = *u->pTxBufPos;
            if (c == 0) {
                // Text frames end in a NUL for their readers; a terminal has no use for it.
                u->pTxBufPos++;
                u->txBufCount--;
                continue;
            }
            // The position does not move when the CR is sent, so the same LF is met again on the
            // next turn, even in a later interrupt. If 15 bytes precede the LF, the CR fills the
            // burst and newlineSent makes the LF open the next one without a second CR.
            if (c == 10 && !u->newlineSent) {
                wr(u, UART_THR, 13);
                u->newlineSent = 1;
            } else {
                wr(u, UART_THR, c);
                u->newlineSent = 0;
                u->pTxBufPos++;
                u->txBufCount--;
            }
            room--;
        }
        // The empty interrupt is still on and brings the handler back for the rest.
        if (u->txBufCount)
            return;
        u->txFrames++;
        // A null position means the line is free: uartLev1TxComplete may now release the frame and
        // uartLev1Tx may accept another. The last bytes may still be in the FIFO at this point.
        u->pTxBufPos = nullptr;
    }
    // With nothing left to send, an enabled empty interrupt would only keep firing; uartLev1Tx
    // turns it on again.
    wr(u, UART_IER, (UINT8)(rd(u, UART_IER) & ~UART_IER_ETHREI));
    request_service(u);
}

void to_failed(UARTCTX *u, UART_TXBDX *slot)
{
    if (slot->pRxtxd)
        ins_tail_own(slot->pRxtxd, &u->failedRxtxdQue, 0);
    slot->pRxtxd = nullptr;
}

}  // namespace

extern "C" UARTCTX *uartLev1Define(UARTCONFIG *cfg, void *serviceEvent, void *rxPool)
{
    if (!cfg)
        return nullptr;
    UARTCTX *u = (UARTCTX *)mem_alloc_z(sizeof(UARTCTX), MEM_TYPE_GENERAL);
    if (!u)
        return nullptr;
    u->id = UARTCTX_ID;
    // At this point both rings are null, so free_ctx has just the context to release.
    if (!config_ok(cfg)) {
        free_ctx(u);
        return nullptr;
    }
    if (cfg->enableTimer) {
        // Nothing in this system selects timer-polled operation; refuse rather than half-do it.
        rko_log("uartLev1Define", "Error: timer-polled operation not supported");
        free_ctx(u);
        return nullptr;
    }
    u->uartNum = cfg->uartNum;
    u->pUart = pDuart + DUART_UART_BLOCK + cfg->uartNum * DUART_UART_STRIDE;
    u->serviceEvent = (TASK_SQE *)serviceEvent;
    u->rxPool = rxPool;
    // Must be set before the rings exist, since free_rx_ring counts by it when a later step fails.
    u->maxRxTx = cfg->maxRxTx;
    u->enableFIFO = cfg->enableFIFO;
    gplq_init_own(&u->failedRxtxdQue, "UART failed TXs", RXTXD_TXD_ID,
                  (UINT32)offsetof(RXTXD, resLinks), (UINT32)offsetof(RXTXD, resLinksOwner));

    u->rxRing = (UART_RXBDX *)mem_alloc_z(u->maxRxTx * sizeof(UART_RXBDX), MEM_TYPE_GENERAL);
    if (!u->rxRing) {
        free_ctx(u);
        return nullptr;
    }
    for (UINT32 i = 0; i < u->maxRxTx; i++) {
        UART_RXBDX *s = &u->rxRing[i];
        s->id = UART_RXBD_ID;
        // The last slot links back to the first: with 32 slots, slot 31 leads to slot 0.
        s->ringLink = &u->rxRing[(i + 1) % u->maxRxTx];
        s->pRxtxd = rxtxd_allocate(rxPool);
        if (!s->pRxtxd) {
            free_ctx(u);
            return nullptr;
        }
    }
    u->txRing = (UART_TXBDX *)mem_alloc_z(u->maxRxTx * sizeof(UART_TXBDX), MEM_TYPE_GENERAL);
    if (!u->txRing) {
        free_ctx(u);
        return nullptr;
    }
    for (UINT32 i = 0; i < u->maxRxTx; i++) {
        u->txRing[i].id = UART_TXBD_ID;
        u->txRing[i].ringLink = &u->txRing[(i + 1) % u->maxRxTx];
    }
    u->rxFree = u->rxComp = u->rxRing;
    u->txFree = u->txComp = u->txRing;

    // Reading both registers discards an old error and an old character left in the port.
    rd(u, UART_LSR);
    rd(u, UART_RBR);
    // While this bit is set, the divisor bytes take the place of the data and interrupt enable
    // registers, so it has to be cleared again before those are used. 2604 is 0x0A2C: 0x2C goes in
    // the low byte and 0x0A in the high one.
    wr(u, UART_LCR, UART_LCR_DLAB);
    wr(u, UART_DLB, UART_DIVISOR & 0xFF);
    wr(u, UART_DMB, UART_DIVISOR >> 8);
    wr(u, UART_LCR, 0);
    static const UINT8 parity_bits[5] = {0x00, 0x08, 0x18, 0x38, 0x28};
    wr(u, UART_LCR,
       (UINT8)(cfg->numOfDatabits | (cfg->numOfSTOPbits ? UART_LCR_STB : 0) |
               parity_bits[cfg->parity]));
    static const UINT8 trigger_bits[4] = {0x00, 0x40, 0x80, 0xC0};
    UINT8 fcr = 0;
    // With the FIFO on, no DMA and trigger level 3 this gives 0x07 | 0xC0 = 0xC7.
    if (cfg->enableFIFO)
        fcr = (UINT8)((cfg->dmaMode ? 0x0F : 0x07) | trigger_bits[cfg->recTriggerLevel]);
    wr(u, UART_FCR, fcr);
    wr(u, UART_MCR, cfg->loopbackMode ? UART_MCR_LOOP : 0);
    wr(u, UART_SCR, 0);
    wr(u, UART_IER, 0);

    // Registered last, so the handler cannot be called with a context whose rings are not
    // complete.
    UINT32 st = register_isr(uartIsr, key_of(u), HWISR_SERIAL);
    if (st != 0) {
        rko_log("uartLev1Define", "Error: 0x%08X Registering ISR", st);
        free_ctx(u);
        return nullptr;
    }
    return u;
}

extern "C" UINT32 uartLev1Enable(UARTCTX *u)
{
    if (!u || u->id != UARTCTX_ID)
        return UART_ERR_HANDLE;
    // Frames left on the transmit ring move to the failed queue, and the caller must collect them
    // with uartLev1TxFailed. Receive slots keep their frames but lose any partial or untaken line.
    for (UINT32 i = 0; i < u->maxRxTx; i++) {
        to_failed(u, &u->txRing[i]);
        reset_rx_slot(&u->rxRing[i]);
    }
    u->rxFree = u->rxComp = u->rxRing;
    u->txFree = u->txComp = u->txRing;
    u->pTxBufPos = nullptr;
    u->txBufCount = 0;
    u->newlineSent = 0;
    // Only the loopback choice made at definition survives; the other modem control bits are
    // reset.
    wr(u, UART_MCR, (UINT8)((rd(u, UART_MCR) & UART_MCR_LOOP) | UART_MCR_RTS));
    wr(u, UART_IER, UART_IER_ERDAI | UART_IER_ELSI);
    // Unmasked last, when ring pointers and transmit state are consistent again.
    hwisr_enableint(HWISR_SERIAL);
    return 0;
}

extern "C" UINT32 uartLev1Disable(UARTCTX *u)
{
    if (!u || u->id != UARTCTX_ID)
        return UART_ERR_HANDLE;
    // Masked first, so the handler cannot advance the frame on the line while it is being taken
    // away.
    hwisr_disableint(HWISR_SERIAL);
    wr(u, UART_IER, 0);
    u->UARTFlags = 0;
    // Every occupied slot lies between txComp and txFree; in ring order they leave in order.
    for (UINT32 i = 0; i < u->maxRxTx; i++) {
        to_failed(u, u->txComp);
        u->txComp = u->txComp->ringLink;
    }
    // A full turn has brought txComp back to where it began; both pointers now meet at the next
    // slot to fill.
    u->txComp = u->txFree;
    u->pTxBufPos = nullptr;
    u->txBufCount = 0;
    return 0;
}

extern "C" UINT32 uartLev1Destroy(UARTCTX *u)
{
    if (!u || u->id != UARTCTX_ID)
        return UART_ERR_HANDLE;
    // The handler has to go before the context, because its key is the context's address.
    UINT32 st = unregister_isr(key_of(u), HWISR_SERIAL);
    if (st != 0)
        rko_log("uartLev1Destroy", "Error: 0x%08X Removing ISR", st);
    free_ctx(u);
    return st;
}

extern "C" UINT32 uartLev1Tx(UARTCTX *u, RXTXD *f)
{
    if (!u || u->id != UARTCTX_ID || !f)
        return UART_ERR_HANDLE;
    // Tested before the busy check, so an overlong frame gets its final answer even while the line
    // is occupied.
    if (f->length > UART_MAX_FRAME)
        return UART_ERR_TOO_LONG;
    // One frame at a time is on the line. The second test covers a ring whose next slot still
    // holds a frame not yet collected.
    if (u->pTxBufPos || u->txFree->pRxtxd)
        return UART_ERR_BUSY;
    u->txFree->pRxtxd = f;
    u->txFree = u->txFree->ringLink;
    // The count is set before the position, since a non-null position is what tells the handler
    // there is a frame.
    u->txBufCount = f->length;
    u->newlineSent = 0;
    static UINT8 empty;
    // The position must be non-null for the line to count as busy. A frame of length 0 without
    // data thus points at a dummy byte, and the handler completes it without sending anything.
    u->pTxBufPos = f->pData ? f->pData : &empty;
    // The handler takes over once the empty interrupt is on.
    wr(u, UART_IER, (UINT8)(rd(u, UART_IER) | UART_IER_ETHREI));
    return 0;
}

extern "C" RXTXD *uartLev1Rx(UARTCTX *u)
{
    if (!u || u->id != UARTCTX_ID)
        return nullptr;
    // Lines that cannot be delivered are skipped and their slots reused, so a null result means
    // that no complete line is left.
    while (u->rxComp->rxFlags & 1) {
        UART_RXBDX *slot = u->rxComp;
        RXTXD *f = slot->pRxtxd;
        u->rxComp = slot->ringLink;
        if (slot->rxFlags & 2) {
            vsockSystemError(0, UART_ERR_HANDLE, "uartLev1Rx", "Rcv Error");
            reset_rx_slot(slot);
            continue;
        }
        if (!f || f->length == 0 || f->length > UART_MAX_FRAME) {
            reset_rx_slot(slot);
            continue;
        }
        // The replacement is obtained before the line is given away, because the handler uses the
        // slot's frame without a null check.
        RXTXD *fresh = rxtxd_allocate(u->rxPool);
        if (!fresh) {
            reset_rx_slot(slot);  // the line is lost; the slot takes the next one
            continue;
        }
        slot->pRxtxd = fresh;
        slot->rxFlags = 0;
        u->rxFrames++;
        return f;
    }
    return nullptr;
}

extern "C" RXTXD *uartLev1TxComplete(UARTCTX *u)
{
    // While a frame is on the line nothing is released, not even earlier frames that have
    // finished.
    if (!u || u->id != UARTCTX_ID || u->pTxBufPos || !u->txComp->pRxtxd)
        return nullptr;
    RXTXD *f = u->txComp->pRxtxd;
    u->txComp->pRxtxd = nullptr;
    u->txComp = u->txComp->ringLink;
    return f;
}

extern "C" RXTXD *uartLev1TxFailed(UARTCTX *u)
{
    if (!u || u->id != UARTCTX_ID)
        return nullptr;
    return (RXTXD *)del_head_own(&u->failedRxtxdQue, 0);
}

extern "C" void uartLev1InService(UARTCTX *u)
{
    if (u && u->id == UARTCTX_ID)
        u->UARTFlags &= ~UART_FLAG_SERVICE;
}

extern "C" void uartLev1OutService(UARTCTX *u)
{
    (void)u;
    // The mask belongs to the interrupt, not to a context. A cause that arose during the service
    // pass raises the interrupt now.
    hwisr_enableint(HWISR_SERIAL);
}

extern "C" void uartIsr(UINT32 key)
{
    UARTCTX *u = ctx_of(key);
    if (!u) {
        rko_log_exc("uartIsr", "VSOCK (0x00000000) Error [0x%08X]: NULL Context Passed",
                    UART_ERR_HANDLE);
        // Without a context nothing can quiet the port, so the interrupt is masked to keep it from
        // coming back endlessly.
        hwisr_disableint(HWISR_SERIAL);
        return;
    }
    if (u->id != UARTCTX_ID) {
        rko_log_exc("uartIsr", "VSOCK (0x00000000) Error [0x%08X]: INVALID Context Passed",
                    UART_ERR_HANDLE);
        hwisr_disableint(HWISR_SERIAL);
        return;
    }
    u->isrCount++;
    UINT8 id = rd(u, UART_IIR) & UART_IIR_ID_MASK;
    if (id == 0) {
        rko_log_exc("uartIsr", "Unexepected Interrupt");
        rd(u, UART_MSR);  // reading the modem status ends it
    } else if (id & 0x0C) {
        // Received data (4), line status (6) and character timeout (12) all share a bit with 0x0C.
        // This test comes before the transmit one because 6 also contains the transmitter's bit,
        // 2.
        isr_receive(u);
    } else if (id & UART_IIR_THRE) {
        isr_transmit(u);
    } else {
        request_service(u);
    }
}
