// The MPC8568E's eTSECs 1 and 2 (ports 0 and 1): registers by offset, the transmit and receive
// rings in board RAM moved as the chip's DMA would, address filtering on the station address and
// the 15 exact-match entries, the MIB counters, graceful stops, queue halts and the three
// interrupt lines (transmit, receive, error) recomputed from IEVENT and IMASK after every change.
// Frames travel without FCS: the model adds its four octets to the counted lengths only.
// eTSEC 1's MII management registers are the MDIO model's; its range skips them.
#include <mutex>
#include <new>
#include <string.h>

#include "eth_int.h"
#include "models_int.h"
#include "plat/cpu.h"
#include "plat/regmap/etsec.h"
#include "plat/regmap/mdio.h"

// Models an Ethernet controller that moves frames between rings in board RAM and its port.
// Register writes and the port's poll both lead to transmit, which gathers frames under the
// state's mutex; they go to eth_port_send after it is released, so a sink may deliver one back
// into receive. The port's order mutex is taken before the state's and held until the frames are
// sent. Registers sit in one array indexed by offset / 4, while tx and rx hold the working ring
// positions. Code that changes IEVENT or IMASK has to call update_irq before it unlocks.
struct EtsecState {
    unsigned port;               // 0 or 1
    PLAT_DEV dev[2];             // eTSEC 1: the block around the MII registers
    unsigned ndev;
    EthCtl ctl;
    std::mutex mu;
    uint32_t regs[ETSEC_BLOCK_SIZE / 4];
    EthRing tx, rx;
    unsigned irq_tx, irq_rx, irq_err;
};

namespace {

const uint32_t kFcs = 4;
const uint32_t kLongFrame = 1518;   // with FCS: longer frames are marked

uint32_t &reg(EtsecState *s, uint32_t off)
{
    return s->regs[off / 4];
}

// The MIB counters' widths in bits.
unsigned mib_bits(uint32_t off)
{
    switch (off) {
    case ETSEC_RBYT: case ETSEC_TBYT: return 32;
    case ETSEC_RPKT: case ETSEC_RMCA: case ETSEC_RBCA: case ETSEC_TPKT: case ETSEC_TMCA:
    case ETSEC_TBCA: return 22;
    case ETSEC_TFRG: case ETSEC_TXCF: case ETSEC_TJBR: case ETSEC_TUND: case ETSEC_TOVR:
    case ETSEC_TFCS: case ETSEC_TDFR: case ETSEC_TEDF: case ETSEC_TSCL: case ETSEC_TMCL:
    case ETSEC_TLCL: case ETSEC_TXCL: case ETSEC_TNCL: return 12;
    default: return 16;
    }
}

// Counts only while STEN is set, and wraps at the counter's own width: a 12-bit counter at 0xFFF
// goes to 0.
void count(EtsecState *s, uint32_t off, uint32_t n = 1)
{
    if (!(reg(s, ETSEC_ECNTRL) & ETSEC_ECNTRL_STEN))
        return;
    unsigned bits = mib_bits(off);
    // Shifting a 32-bit value by 32 is undefined, so the full width is a case of its own.
    uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    reg(s, off) = (reg(s, off) + n) & mask;
}

void clear_mib(EtsecState *s)
{
    for (uint32_t off = ETSEC_MIB_FIRST; off <= ETSEC_MIB_LAST; off += 4)
        reg(s, off) = 0;
}

// Derives the lines from the current register values, not from the event just seen, so that
// clearing or masking an event lowers its line. Needs s->mu held.
void update_irq(EtsecState *s)
{
    uint32_t ev = reg(s, ETSEC_IEVENT) & reg(s, ETSEC_IMASK);
    auto line = [](unsigned irq, bool on) {
        if (on)
            plat_irq_raise(irq);
        else
            plat_irq_lower(irq);
    };
    line(s->irq_tx, (ev & ETSEC_EV_TX) != 0);
    line(s->irq_rx, (ev & ETSEC_EV_RX) != 0);
    // An enabled event that belongs to neither group goes to the error line.
    line(s->irq_err, (ev & ~(ETSEC_EV_TX | ETSEC_EV_RX)) != 0);
}

// Soft reset overrides the enable bits.
bool mac_running(EtsecState *s, uint32_t enable)
{
    uint32_t c = reg(s, ETSEC_MACCFG1);
    return !(c & ETSEC_MACCFG1_SOFT_RESET) && (c & enable);
}

// The station address and the match entries hold an address a5..a2 | a1 a0 (octet 0 lowest).
bool entry_matches(uint32_t part1, uint32_t part2, const uint8_t *dst)
{
    // 02:11:22:33:44:55 becomes 0x55443322 and 0x11020000; the low half of part2 takes no part in
    // the comparison.
    uint32_t p1 = (uint32_t)dst[5] << 24 | (uint32_t)dst[4] << 16 | (uint32_t)dst[3] << 8 | dst[2];
    uint32_t p2 = (uint32_t)dst[1] << 24 | (uint32_t)dst[0] << 16;
    return part1 == p1 && (part2 & 0xFFFF0000u) == p2;
}

bool addressed(EtsecState *s, const uint8_t *dst)
{
    if (entry_matches(reg(s, ETSEC_MACSTNADDR1), reg(s, ETSEC_MACSTNADDR2), dst))
        return true;
    // The match entries apply only with EMEN set; the station address is tried regardless.
    if (reg(s, ETSEC_RCTRL) & ETSEC_RCTRL_EMEN)
        for (uint32_t i = 0; i < ETSEC_MATCH_ENTRIES; i++)
            if (entry_matches(reg(s, ETSEC_MATCH1(i)), reg(s, ETSEC_MATCH2(i)), dst))
                return true;
    return false;
}

// Takes a frame through its checks in order: MAC enabled, length, address, queue state, ring. A
// frame dropped at one of them has updated just the counters reached so far. No event is set
// before the ring is tried, so the early returns need no update_irq.
void receive(EtsecState *s, const uint8_t *frame, uint32_t len, bool crc_bad)
{
    uint16_t injected = eth_port_take_rx_status(s->port);
    std::lock_guard<std::mutex> l(s->mu);
    if (!mac_running(s, ETSEC_MACCFG1_RX_EN)) {
        eth_port_count(s->port, ETH_CNT_NOT_RUNNING);
        return;
    }
    uint32_t wire = len + kFcs;
    count(s, ETSEC_RPKT);
    count(s, ETSEC_RBYT, wire);
    // The length test comes first because the address checks read six octets.
    if (len >= 6 && eth_is_broadcast(frame))
        count(s, ETSEC_RBCA);
    else if (len >= 6 && eth_is_multicast(frame))
        count(s, ETSEC_RMCA);
    // 59 octets make 63 on the wire and are dropped; 60 is the shortest frame that passes. This
    // also ensures that addressed() has six octets to read.
    if (wire < 64) {
        count(s, crc_bad ? ETSEC_RFRG : ETSEC_RUND);
        return;
    }
    // With the initial MAXFRM of 0x600 the longest accepted frame has 1532 octets plus 4 of FCS.
    if (wire > reg(s, ETSEC_MAXFRM)) {
        count(s, crc_bad ? ETSEC_RJBR : ETSEC_ROVR);
        return;
    }
    uint16_t status = injected;
    // A bad CRC does not drop a frame of valid length: the error is marked in its last descriptor.
    if (crc_bad) {
        count(s, ETSEC_RFCS);
        status |= FSBD_RX_CRC;
    }
    if (wire > kLongFrame)
        status |= FSBD_RX_LONG;
    if (!addressed(s, frame)) {
        // In promiscuous mode a frame for another address is kept and marked as a miss.
        if (!(reg(s, ETSEC_RCTRL) & ETSEC_RCTRL_PROM)) {
            eth_port_count(s->port, ETH_CNT_FILTERED);
            return;
        }
        status |= FSBD_RX_MISS;
    }
    // While stopped or halted, frames are lost without touching the ring, even if the driver has
    // already supplied new buffers.
    if ((reg(s, ETSEC_DMACTRL) & ETSEC_DMACTRL_GRS) || (reg(s, ETSEC_RSTAT) & ETSEC_RSTAT_QHLT0)) {
        count(s, ETSEC_RDRP);
        eth_port_count(s->port, ETH_CNT_NO_BUFFER);
        return;
    }
    unsigned buffers;
    bool intr;
    switch (eth_ring_receive(s->rx, reg(s, ETSEC_MRBLR), frame, len, status, &buffers, &intr)) {
    case ETH_RX_DONE:
        // Shows the driver where the ring stands; the position itself is kept in s->rx.
        reg(s, ETSEC_RBPTR(0)) = s->rx.base + s->rx.index * FSBD_SIZE;
        // If none of the used descriptors asked for an interrupt, the frame is delivered without
        // an event. RXB is added when it took more than one buffer.
        if (intr)
            reg(s, ETSEC_IEVENT) |= ETSEC_EV_RXF | (buffers > 1 ? ETSEC_EV_RXB : 0);
        eth_port_count(s->port, ETH_CNT_RECEIVED);
        break;
    case ETH_RX_NO_BUFFER:
        // the queue halts until the driver clears its halt bit
        reg(s, ETSEC_IEVENT) |= ETSEC_EV_BSY;
        reg(s, ETSEC_RSTAT) |= ETSEC_RSTAT_QHLT0;
        count(s, ETSEC_RDRP);
        eth_port_count(s->port, ETH_CNT_NO_BUFFER);
        break;
    case ETH_RX_BUS_ERROR:
        reg(s, ETSEC_IEVENT) |= ETSEC_EV_EBERR;
        // Halting keeps the next frame from running into the same bad address.
        reg(s, ETSEC_RSTAT) |= ETSEC_RSTAT_QHLT0;
        eth_port_count(s->port, ETH_CNT_NO_BUFFER);
        break;
    }
    update_irq(s);
}

const uint16_t kTxErrors = FSBD_TX_LATECOL | FSBD_TX_RETRYLIM | FSBD_TX_UNDERRUN | FSBD_TX_TRUNC;

// Sends every ready frame (collected into `out`, given to the port once the lock is released).
void transmit(EtsecState *s, std::vector<std::vector<uint8_t>> *out)
{
    for (;;) {
        // Checked again for each frame, since an error status below sets THLT0 and has to end the
        // loop. Otherwise the loop runs until the ring holds no complete ready frame.
        if (!mac_running(s, ETSEC_MACCFG1_TX_EN) || (reg(s, ETSEC_DMACTRL) & ETSEC_DMACTRL_GTS) ||
            (reg(s, ETSEC_TSTAT) & ETSEC_TSTAT_THLT0))
            return;
        EthTxFrame f;
        bool bus_error;
        if (!eth_ring_take(s->tx, &f, &bus_error)) {
            // Without a bus error the ring is empty or holds only part of a frame; nothing
            // changes, and a later register write or poll tries again.
            if (bus_error) {
                reg(s, ETSEC_IEVENT) |= ETSEC_EV_EBERR;
                reg(s, ETSEC_TSTAT) |= ETSEC_TSTAT_THLT0;
            }
            return;
        }
        uint16_t status = eth_port_take_tx_status(s->port);
        // Measured before padding: at the initial limit 1532 octets pass and 1533 are marked
        // truncated.
        if (f.data.size() + kFcs > reg(s, ETSEC_MAXFRM))
            status |= FSBD_TX_TRUNC;
        // Padding lengthens only the copy that is sent, with zeros; the descriptors are not
        // changed.
        if ((reg(s, ETSEC_MACCFG2) & ETSEC_MACCFG2_PAD_CRC) && f.data.size() < ETH_FRAME_MIN)
            f.data.resize(ETH_FRAME_MIN, 0);
        // A frame with an error status is not sent, but its descriptors still go back to the
        // driver with that status.
        if (!(status & kTxErrors)) {
            uint32_t wire = (uint32_t)f.data.size() + kFcs;
            count(s, ETSEC_TPKT);
            count(s, ETSEC_TBYT, wire);
            if (f.data.size() >= 6 && eth_is_broadcast(f.data.data()))
                count(s, ETSEC_TBCA);
            else if (f.data.size() >= 6 && eth_is_multicast(f.data.data()))
                count(s, ETSEC_TMCA);
            if (status & FSBD_TX_DEFER)
                count(s, ETSEC_TDFR);
            // Moves out the data alone: f.bds and f.intr are still needed below.
            out->push_back(std::move(f.data));
        } else {
            if (status & FSBD_TX_LATECOL)
                count(s, ETSEC_TLCL);
            if (status & FSBD_TX_RETRYLIM)
                count(s, ETSEC_TXCL);
            if (status & FSBD_TX_UNDERRUN)
                count(s, ETSEC_TUND);
        }
        eth_ring_done(s->tx, f, status);
        reg(s, ETSEC_TBPTR(0)) = s->tx.base + s->tx.index * FSBD_SIZE;
        if (f.intr)
            reg(s, ETSEC_IEVENT) |= ETSEC_EV_TXF | (f.bds.size() > 1 ? ETSEC_EV_TXB : 0);
        if (status & kTxErrors)
            reg(s, ETSEC_TSTAT) |= ETSEC_TSTAT_THLT0;   // an error halts the transmitter
    }
}

// Lets frames leave that the driver queued in RAM without writing a register afterwards.
void poll(void *opaque)
{
    EtsecState *s = static_cast<EtsecState *>(opaque);
    std::vector<std::vector<uint8_t>> out;
    // Held across eth_port_send: otherwise a register write on another thread could take later
    // frames and send them before these. For the same reason a sink must not write this
    // controller's registers.
    std::lock_guard<std::mutex> order(eth_port_tx_order(s->port));
    {
        std::lock_guard<std::mutex> l(s->mu);
        transmit(s, &out);
        update_irq(s);
    }
    eth_port_send(s->port, out);
}

void rx_entry(void *opaque, const uint8_t *frame, uint32_t len, bool crc_bad)
{
    receive(static_cast<EtsecState *>(opaque), frame, len, crc_bad);
}

uint32_t etsec_read(void *opaque, uint32_t off, unsigned size)
{
    EtsecState *s = static_cast<EtsecState *>(opaque);
    // Registers answer only aligned 32-bit accesses; others read as 0.
    if (size != 4 || (off & 3))
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return reg(s, off);
}

// A write; true when the transmitter may have work now.
bool write_locked(EtsecState *s, uint32_t off, uint32_t v)
{
    switch (off) {
    case ETSEC_IEVENT:
        // Write one to clear: a 1 bit removes its event, a 0 bit leaves it pending.
        reg(s, off) &= ~v;
        return false;
    case ETSEC_TSTAT:
        // With its halt bit cleared the queue goes on from the ring's current position, so the
        // transmitter is run at once.
        reg(s, off) &= ~(v & ETSEC_TSTAT_ALL);
        return true;
    case ETSEC_RSTAT:
        // Receive needs no kick: it resumes with the next frame that arrives.
        reg(s, off) &= ~(v & ETSEC_RSTAT_ALL);
        return false;
    case ETSEC_DMACTRL: {
        reg(s, off) = v;
        // nothing is in flight between frames: the stops complete at once
        if (v & ETSEC_DMACTRL_GRS)
            reg(s, ETSEC_IEVENT) |= ETSEC_IEVENT_GRSC;
        if (v & ETSEC_DMACTRL_GTS)
            reg(s, ETSEC_IEVENT) |= ETSEC_IEVENT_GTSC;
        return !(v & ETSEC_DMACTRL_GTS);
    }
    case ETSEC_ECNTRL:
        // CLRCNT acts once and is not stored, so it reads back as 0.
        if (v & ETSEC_ECNTRL_CLRCNT)
            clear_mib(s);
        reg(s, off) = v & ~ETSEC_ECNTRL_CLRCNT;
        return false;
    case ETSEC_TBASE(0):
        // Descriptors are 8 bytes and aligned, so the low three bits are dropped: 0x12345 becomes
        // 0x12340. The new ring starts at its first descriptor, whatever the old position was.
        reg(s, off) = v & ~7u;
        s->tx = EthRing{v & ~7u, 0};
        reg(s, ETSEC_TBPTR(0)) = s->tx.base;
        return true;
    case ETSEC_RBASE(0):
        reg(s, off) = v & ~7u;
        s->rx = EthRing{v & ~7u, 0};
        reg(s, ETSEC_RBPTR(0)) = s->rx.base;
        return false;
    case ETSEC_MACCFG1:
        reg(s, off) = v;
        // TX_EN may just have been set with frames already waiting.
        return true;
    default:
        reg(s, off) = v;
        return false;
    }
}

// The writing thread itself sends whatever its write released, before the access returns.
void etsec_write(void *opaque, uint32_t off, uint32_t v, unsigned size)
{
    EtsecState *s = static_cast<EtsecState *>(opaque);
    if (size != 4 || (off & 3))
        return;
    std::vector<std::vector<uint8_t>> out;
    std::lock_guard<std::mutex> order(eth_port_tx_order(s->port));
    {
        std::lock_guard<std::mutex> l(s->mu);
        if (write_locked(s, off, v))
            transmit(s, &out);
        // Runs after each accepted write, as IMASK and IEVENT change the lines without involving
        // the transmitter.
        update_irq(s);
    }
    eth_port_send(s->port, out);
}

// eTSEC 1's second range starts behind the MII registers: its offsets are the block's.
uint32_t etsec_read_hi(void *opaque, uint32_t off, unsigned size)
{
    return etsec_read(opaque, off + MIIM_BASE_OFF - M8568_ETSEC_OFF(1) + MIIM_SIZE, size);
}

void etsec_write_hi(void *opaque, uint32_t off, uint32_t v, unsigned size)
{
    etsec_write(opaque, off + MIIM_BASE_OFF - M8568_ETSEC_OFF(1) + MIIM_SIZE, v, size);
}

}  // namespace

EtsecState *etsec_create(unsigned port)
{
    if (port > 1)
        return nullptr;
    // The braces zero the registers, so the model starts with the MAC disabled and no rings.
    EtsecState *s = new (std::nothrow) EtsecState{};
    if (s == nullptr)
        return nullptr;
    s->port = port;
    uint32_t base = M8568_CCSR_BASE + M8568_ETSEC_OFF(port + 1);
    if (port == 0) {
        uint32_t miim = MIIM_BASE_OFF - M8568_ETSEC_OFF(1);
        s->dev[0] = PLAT_DEV{"etsec1", base, miim, etsec_read, etsec_write, s};
        // Begins right after the MII registers and ends with the block: miim, MIIM_SIZE and this
        // size add up to ETSEC_BLOCK_SIZE.
        s->dev[1] = PLAT_DEV{"etsec1", base + miim + MIIM_SIZE, ETSEC_BLOCK_SIZE - miim - MIIM_SIZE,
                             etsec_read_hi, etsec_write_hi, s};
        s->ndev = 2;
        s->irq_tx = PLAT_IRQ_INT(M8568_II_ETSEC1_TX);
        s->irq_rx = PLAT_IRQ_INT(M8568_II_ETSEC1_RX);
        s->irq_err = PLAT_IRQ_INT(M8568_II_ETSEC1_ERR);
    } else {
        s->dev[0] = PLAT_DEV{"etsec2", base, ETSEC_BLOCK_SIZE, etsec_read, etsec_write, s};
        s->ndev = 1;
        s->irq_tx = PLAT_IRQ_INT(M8568_II_ETSEC2_TX);
        s->irq_rx = PLAT_IRQ_INT(M8568_II_ETSEC2_RX);
        s->irq_err = PLAT_IRQ_INT(M8568_II_ETSEC2_ERR);
    }
    reg(s, ETSEC_MAXFRM) = 0x600;
    reg(s, ETSEC_MRBLR) = ETH_RX_BUFFER;
    s->ctl = EthCtl{rx_entry, poll, s};
    // Comes last, since the port may poll or deliver a frame as soon as the controller is bound.
    eth_port_bind(port, &s->ctl);
    return s;
}

void etsec_free(EtsecState *s)
{
    if (s == nullptr)
        return;
    // Comes first: it waits out a running poll, which could otherwise raise a line again or use
    // the state after it is deleted.
    eth_port_unbind(s->port, &s->ctl);
    plat_irq_lower(s->irq_tx);
    plat_irq_lower(s->irq_rx);
    plat_irq_lower(s->irq_err);
    delete s;
}

// `devs` needs room for two entries with port 0. The pointers lead into `s` and are valid until
// etsec_free.
unsigned etsec_devs(EtsecState *s, const PLAT_DEV **devs)
{
    for (unsigned i = 0; i < s->ndev; i++)
        devs[i] = &s->dev[i];
    return s->ndev;
}
