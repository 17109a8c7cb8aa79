// The MPC8568E DUART: two 16550-style UARTs with 16-byte receive FIFOs. UART 0 is wired to the
// board's serial line; UART 1 has no line (what it sends is lost, it receives only in loopback).
// Transmission takes no time: a byte written to the holding register is on the line at once, so
// the holding register always reads empty and an enabled "holding register empty" interrupt is
// raised after every write, as the driver's interrupt-driven transmit expects. A full receive
// FIFO holds the line back instead of overrunning, so no typed character is lost.
#include <condition_variable>
#include <mutex>
#include <new>

#include "duart_int.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/regmap/duart.h"

namespace {

struct Uart {
    uint8_t ier, lcr, mcr, scr, dlb, dmb, fcr, afr, dsr;
    uint8_t lsr_errors;   // sticky error bits, cleared by reading the line status
    bool thre_pending;    // "holding register empty" not yet reported
    uint8_t rx[DUART_FIFO_DEPTH];
    unsigned rx_head, rx_count;
};

}  // namespace

struct DuartState {
    PLAT_DEV dev;
    std::mutex mu;
    std::condition_variable room;
    Uart u[DUART_NUM_UARTS];
    DuartLine *line;
    bool irq;
};

namespace {

constexpr unsigned kIrqLine = PLAT_IRQ_INT(M8568_II_DUART);

unsigned trigger_level(const Uart &u)
{
    if (!(u.fcr & UART_FCR_FEN))
        return 1;
    static const unsigned levels[4] = {1, 4, 8, 14};
    return levels[(u.fcr & UART_FCR_RTL_MASK) >> 6];
}

/* The interrupt the UART reports, most urgent first. */
uint8_t pending_id(const Uart &u)
{
    if ((u.ier & UART_IER_ELSI) && u.lsr_errors)
        return UART_IIR_RLS;
    if ((u.ier & UART_IER_ERDAI) && u.rx_count)
        return u.rx_count >= trigger_level(u) ? UART_IIR_RDA : UART_IIR_CTO;
    if ((u.ier & UART_IER_ETHREI) && u.thre_pending)
        return UART_IIR_THRE;
    return UART_IIR_NONE;
}

/* Recomputes the interrupt line from both UARTs; called after every change, lock held. */
void update_irq(DuartState *s)
{
    bool on = false;
    for (const Uart &u : s->u)
        on = on || pending_id(u) != UART_IIR_NONE;
    if (on == s->irq)
        return;
    s->irq = on;
    if (on)
        plat_irq_raise(kIrqLine);
    else
        plat_irq_lower(kIrqLine);
}

bool rx_put(Uart &u, uint8_t b)
{
    if (u.rx_count >= DUART_FIFO_DEPTH)
        return false;
    u.rx[(u.rx_head + u.rx_count) % DUART_FIFO_DEPTH] = b;
    u.rx_count++;
    return true;
}

uint8_t rx_get(Uart &u)
{
    if (!u.rx_count)
        return 0;
    uint8_t b = u.rx[u.rx_head];
    u.rx_head = (u.rx_head + 1) % DUART_FIFO_DEPTH;
    u.rx_count--;
    return b;
}

void reset_uart(Uart &u)
{
    u = Uart{};
    u.thre_pending = true;
}

uint32_t duart_read(void *opaque, uint32_t off, unsigned size)
{
    DuartState *s = (DuartState *)opaque;
    if (size != 1 || off < DUART_UART_BLOCK)
        return 0;
    unsigned n = (off - DUART_UART_BLOCK) / DUART_UART_STRIDE;
    uint32_t reg = (off - DUART_UART_BLOCK) % DUART_UART_STRIDE;
    if (n >= DUART_NUM_UARTS)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    Uart &u = s->u[n];
    bool dlab = u.lcr & UART_LCR_DLAB;
    uint32_t v = 0;
    switch (reg) {
    case UART_RBR:
        if (dlab) {
            v = u.dlb;
        } else {
            v = rx_get(u);
            if (n == 0)
                s->room.notify_all();
        }
        break;
    case UART_IER:
        v = dlab ? u.dmb : u.ier;
        break;
    case UART_IIR:
        if (dlab) {
            v = u.afr;
        } else {
            uint8_t id = pending_id(u);
            if (id == UART_IIR_THRE)
                u.thre_pending = false;  // reading the identification acknowledges it
            v = id | ((u.fcr & UART_FCR_FEN) ? UART_IIR_FIFOS : 0);
        }
        break;
    case UART_LCR: v = u.lcr; break;
    case UART_MCR: v = u.mcr; break;
    case UART_LSR:
        v = UART_LSR_THRE | UART_LSR_TEMT | u.lsr_errors | (u.rx_count ? UART_LSR_DR : 0);
        u.lsr_errors = 0;
        break;
    case UART_MSR:
        // Clear to send and data set ready follow our own lines: a null-modem terminal.
        v = (u.mcr & UART_MCR_RTS ? 0x10 : 0) | (u.mcr & UART_MCR_DTR ? 0x20 : 0) | 0x80;
        break;
    case UART_SCR: v = u.scr; break;
    case UART_DSR: v = u.dsr; break;
    default: break;
    }
    update_irq(s);
    return v;
}

void duart_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    DuartState *s = (DuartState *)opaque;
    if (size != 1 || off < DUART_UART_BLOCK)
        return;
    unsigned n = (off - DUART_UART_BLOCK) / DUART_UART_STRIDE;
    uint32_t reg = (off - DUART_UART_BLOCK) % DUART_UART_STRIDE;
    if (n >= DUART_NUM_UARTS)
        return;
    uint8_t b = (uint8_t)value;
    DuartLine *out_line = nullptr;
    {
        std::lock_guard<std::mutex> l(s->mu);
        Uart &u = s->u[n];
        bool dlab = u.lcr & UART_LCR_DLAB;
        switch (reg) {
        case UART_THR:
            if (dlab) {
                u.dlb = b;
            } else if (u.mcr & UART_MCR_LOOP) {
                if (!rx_put(u, b))
                    u.lsr_errors |= UART_LSR_OE;
                u.thre_pending = true;
            } else {
                if (n == 0)
                    out_line = s->line;
                u.thre_pending = true;
            }
            break;
        case UART_IER:
            if (dlab) {
                u.dmb = b;
            } else {
                // Enabling the empty interrupt with the holding register empty raises it.
                if ((b & UART_IER_ETHREI) && !(u.ier & UART_IER_ETHREI))
                    u.thre_pending = true;
                u.ier = b & 0x0F;
            }
            break;
        case UART_FCR:
            if (dlab) {
                u.afr = b;
                break;
            }
            if (b & UART_FCR_RFR) {
                u.rx_head = u.rx_count = 0;
                if (n == 0)
                    s->room.notify_all();
            }
            u.fcr = b & (UART_FCR_FEN | UART_FCR_DMS | UART_FCR_RTL_MASK);
            break;
        case UART_LCR: u.lcr = b; break;
        case UART_MCR: u.mcr = b & 0x1F; break;
        case UART_SCR: u.scr = b; break;
        case UART_DSR: u.dsr = b; break;
        default: break;
        }
        update_irq(s);
    }
    // Outside the lock: a slow line holds back the board, never the receive thread.
    if (out_line)
        duart_line_write(out_line, b);
}

}  // namespace

DuartState *duart_create(void)
{
    DuartState *s = new (std::nothrow) DuartState{};
    if (!s)
        return nullptr;
    for (Uart &u : s->u)
        reset_uart(u);
    s->dev.name = "duart";
    // Offsets given to read/write are from the DUART block, as the driver's map has them.
    s->dev.base = M8568_CCSR_BASE + M8568_DUART_OFF;
    s->dev.size = DUART_UART_BLOCK + DUART_NUM_UARTS * DUART_UART_STRIDE;
    s->dev.read = duart_read;
    s->dev.write = duart_write;
    s->dev.opaque = s;
    return s;
}

void duart_free(DuartState *s)
{
    if (!s)
        return;
    {
        std::lock_guard<std::mutex> l(s->mu);
        if (s->irq)
            plat_irq_lower(kIrqLine);
    }
    delete s;
}

const PLAT_DEV *duart_dev(DuartState *s)
{
    return &s->dev;
}

void duart_connect(DuartState *s, DuartLine *line)
{
    std::lock_guard<std::mutex> l(s->mu);
    s->line = line;
}

size_t duart_rx_push(DuartState *s, const uint8_t *bytes, size_t n)
{
    std::lock_guard<std::mutex> l(s->mu);
    size_t done = 0;
    Uart &u = s->u[0];
    // In loopback the receiver listens to the transmitter, not to the line.
    while (done < n && !(u.mcr & UART_MCR_LOOP) && rx_put(u, bytes[done]))
        done++;
    update_irq(s);
    if (done)
        plat_cpu_attention();
    return done;
}

void duart_rx_wait_room(DuartState *s, int timeout_ms)
{
    std::unique_lock<std::mutex> l(s->mu);
    s->room.wait_for(l, std::chrono::milliseconds(timeout_ms),
                     [s] { return s->u[0].rx_count < DUART_FIFO_DEPTH; });
}
