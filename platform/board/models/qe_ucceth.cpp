// UCC 1 of the QUICC Engine as a UCC Ethernet controller (port 2): its registers, the INITENET
// command that tells it where its parameters, rings and firmware counters lie in multi-user RAM,
// the rings in board RAM moved as the engine's DMA would, and its event register on QE vector 32.
// It accepts frames for its station address, broadcasts and multicasts (it has no filter of its
// own). Runs under the QE model's lock: register accesses and commands from the QE model, frames
// and the poll through the QE's lock functions.
#include <mutex>
#include <new>
#include <string.h>

#include "eth_int.h"
#include "qe_line_int.h"
#include "plat/be.h"
#include "plat/regmap/etsec.h"
#include "plat/regmap/ucceth.h"
#include "qe_ucceth_int.h"

// Registers are kept as big-endian bytes in regs, and the code reads its enables, event mask and
// station address from there each time it needs them. ucceth_command must run before frames move:
// it follows pointers through multi-user RAM to find the rings, and until then running() holds
// both directions off. After that, poll drains the transmit ring and rx_entry fills the receive
// ring, both taking the QE lock themselves. Events gather in UCCE, and update_irq turns them into
// a level on the vector.
struct UccEth {
    // Borrowed from the creator: ucceth_free does not release it.
    uint8_t *muram;
    void (*level)(void *opaque, unsigned vector, int on);
    void *opaque;
    uint8_t regs[QE_UCC_BLOCK_SIZE];
    bool initialised;
    uint32_t mrblr, mflr;
    uint32_t rx_rmon, tx_rmon;   // MURAM offsets of the firmware counters; 0: none
    EthRing tx, rx;
    // Ring starts kept apart from the moving positions in tx and rx, so that a later enable can
    // rewind without a new command.
    uint32_t rx_base, tx_base;
    EthCtl ctl;
};

namespace {

const unsigned kPort = 2;
const unsigned kVector = 32;
// Frames are handled here without their check sequence, so 4 bytes are added wherever a length on
// the wire is needed.
const uint32_t kFcs = 4;

// Most significant byte first: stored bytes 12 34 read with size 2 give 0x1234. Callers check the
// range.
uint32_t get(const UccEth *u, uint32_t off, unsigned size)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < size; i++)
        v = v << 8 | u->regs[off + i];
    return v;
}

void put(UccEth *u, uint32_t off, uint32_t v, unsigned size)
{
    for (unsigned i = 0; i < size; i++)
        u->regs[off + i] = (uint8_t)(v >> (8 * (size - 1 - i)));
}

uint32_t reg(const UccEth *u, uint32_t off)
{
    return get(u, off, 4);
}

// The sum wraps at the register's width, because put keeps only the low size bytes.
void add(UccEth *u, uint32_t off, uint32_t n, unsigned size = 4)
{
    put(u, off, get(u, off, size) + n, size);
}

// An offset past the end of the RAM reads as 0, so a bad pointer from the driver never reaches
// outside it.
uint32_t mu32(const UccEth *u, uint32_t off)
{
    return off + 4 <= QE_MURAM_SIZE ? be_get32(u->muram + off) : 0;
}

uint16_t mu16(const UccEth *u, uint32_t off)
{
    return off + 2 <= QE_MURAM_SIZE ? be_get16(u->muram + off) : 0;
}

// Adds one to a 32-bit firmware counter in multi-user RAM. A block offset of 0 means the driver
// gave no counters.
void fw(UccEth *u, uint32_t block, unsigned word)
{
    uint32_t off = block + word * 4;
    if (block != 0 && off + 4 <= QE_MURAM_SIZE)
        be_put32(u->muram + off, be_get32(u->muram + off) + 1);
}

// Works out the level afresh from UCCE and UCCM, so it must follow any change to either. UCCE 0x6
// with UCCM 0x2 raises the line; clearing bit 0x2 in either drops it.
void update_irq(UccEth *u)
{
    u->level(u->opaque, kVector, (reg(u, UCC_UCCE) & reg(u, UCC_UCCM)) != 0);
}

// The UCC enable and the MAC enable must both be set; either one alone stops that direction.
bool running(const UccEth *u, uint32_t gumr_bit, uint32_t mac_bit)
{
    return u->initialised && (reg(u, UCC_GUMR) & gumr_bit) && (reg(u, UCC_MACCFG1) & mac_bit);
}

bool addressed(const UccEth *u, const uint8_t *dst)
{
    if (dst[0] & 1)
        return true;   // broadcast and multicast
    // The address registers hold the station address byte-reversed: 02:11:22:33:44:55 gives p1
    // 0x55443322 and p2 0x11020000. The low half of the second register takes no part.
    uint32_t p1 = (uint32_t)dst[5] << 24 | (uint32_t)dst[4] << 16 | (uint32_t)dst[3] << 8 | dst[2];
    uint32_t p2 = (uint32_t)dst[1] << 24 | (uint32_t)dst[0] << 16;
    return reg(u, UCC_MACSTNADDR1) == p1 && (reg(u, UCC_MACSTNADDR2) & 0xFFFF0000u) == p2;
}

void receive_locked(UccEth *u, const uint8_t *frame, uint32_t len, bool crc_bad)
{
    // Taken before the early returns, so a frame that is then dropped still uses up its call.
    uint16_t injected = eth_port_take_rx_status(kPort);
    if (!running(u, UCC_GUMR_ENR, ETSEC_MACCFG1_RX_EN)) {
        eth_port_count(kPort, ETH_CNT_NOT_RUNNING);
        return;
    }
    uint32_t wire = len + kFcs;
    if (len >= 6 && eth_is_broadcast(frame))
        add(u, UCC_RBCA, 1);
    else if (len >= 6 && eth_is_multicast(frame))
        add(u, UCC_RMCA, 1);
    // Past this check len is at least 60, which lets addressed() read the six address bytes.
    if (wire < 64) {
        fw(u, u->rx_rmon, UCC_RXC_RUNT);
        return;
    }
    // With mflr 1518, a frame of 1514 bytes passes and one of 1515 is dropped. Like the other
    // early returns, this leaves UCCE alone, so the interrupt line needs no update.
    if (wire > u->mflr) {
        fw(u, u->rx_rmon, UCC_RXC_OUTRANGELENRXER);
        return;
    }
    uint16_t status = injected;
    // A bad checksum does not drop the frame: it goes to the ring with the CRC flag in its status.
    if (crc_bad) {
        fw(u, u->rx_rmon, UCC_RXC_FRRXFCSER);
        status |= FSBD_RX_CRC;
    }
    if (!addressed(u, frame)) {
        eth_port_count(kPort, ETH_CNT_FILTERED);
        return;
    }
    unsigned buffers;
    bool intr;
    switch (eth_ring_receive(u->rx, u->mrblr, frame, len, status, &buffers, &intr)) {
    case ETH_RX_DONE:
        // The good-frame counters skip a frame with a bad checksum, while RBYT below counts its
        // bytes too.
        if (!crc_bad) {
            add(u, UCC_RXFOK, 1);
            add(u, UCC_RXBOK, wire);
        }
        add(u, UCC_RBYT, wire);
        if (intr)
            put(u, UCC_UCCE, reg(u, UCC_UCCE) | UCC_EV_RXF | (buffers > 1 ? UCC_EV_RXB : 0), 4);
        eth_port_count(kPort, ETH_CNT_RECEIVED);
        break;
    case ETH_RX_NO_BUFFER:
    case ETH_RX_BUS_ERROR:
        put(u, UCC_UCCE, reg(u, UCC_UCCE) | UCC_EV_BSY, 4);
        fw(u, u->rx_rmon, UCC_RXC_DROPBSY);
        eth_port_count(kPort, ETH_CNT_NO_BUFFER);
        break;
    }
    update_irq(u);
}

// With any of these in the status the frame is not sent, though its descriptor is still completed.
const uint16_t kTxErrors = FSBD_TX_LATECOL | FSBD_TX_RETRYLIM | FSBD_TX_UNDERRUN | FSBD_UCC_TX_CSL;

// Takes frames until the ring has none ready or transmit is disabled. Good frames are only
// collected in out; the caller sends them after releasing the lock.
void transmit_locked(UccEth *u, std::vector<std::vector<uint8_t>> *out)
{
    while (running(u, UCC_GUMR_ENT, ETSEC_MACCFG1_TX_EN)) {
        EthTxFrame f;
        bool bus_error;
        if (!eth_ring_take(u->tx, &f, &bus_error))
            break;
        uint16_t status = eth_port_take_tx_status(kPort);
        // Short frames are padded with zeros, and the byte counter below sees the padded length.
        if (f.data.size() < ETH_FRAME_MIN)
            f.data.resize(ETH_FRAME_MIN, 0);
        if (!(status & kTxErrors)) {
            uint32_t wire = (uint32_t)f.data.size() + kFcs;
            add(u, UCC_TXOK, wire);
            fw(u, u->tx_rmon, UCC_TXC_FRTXOK);
            if (eth_is_broadcast(f.data.data()))
                add(u, UCC_TBCA, 1);
            else if (eth_is_multicast(f.data.data()))
                add(u, UCC_TMCA, 1);
            out->push_back(std::move(f.data));
        } else {
            if (status & FSBD_TX_LATECOL)
                fw(u, u->tx_rmon, UCC_TXC_LATECOLTXFR);
            if (status & FSBD_TX_RETRYLIM)
                fw(u, u->tx_rmon, UCC_TXC_FRABORTDUECOL);
            if (status & FSBD_TX_UNDERRUN)
                fw(u, u->tx_rmon, UCC_TXC_FRLOSTINMACTXER);
            if (status & FSBD_UCC_TX_CSL)
                fw(u, u->tx_rmon, UCC_TXC_CARRIERSENSEERTX);
        }
        // For a good frame f.data has already been moved into out; the rest of f is intact.
        eth_ring_done(u->tx, f, status);
        if (f.intr)
            put(u, UCC_UCCE, reg(u, UCC_UCCE) | UCC_EV_TXE, 4);
    }
    update_irq(u);
}

void poll(void *opaque)
{
    UccEth *u = static_cast<UccEth *>(opaque);
    std::vector<std::vector<uint8_t>> out;
    // Held until the frames are sent, so two polls at once cannot swap the order in which the ring
    // gave them. It is taken before the QE lock, which is released before sending so that register
    // accesses need not wait.
    std::lock_guard<std::mutex> order(eth_port_tx_order(kPort));
    qe_line_lock();
    transmit_locked(u, &out);
    qe_line_unlock();
    eth_port_send(kPort, out);
}

void rx_entry(void *opaque, const uint8_t *frame, uint32_t len, bool crc_bad)
{
    qe_line_lock();
    receive_locked(static_cast<UccEth *>(opaque), frame, len, crc_bad);
    qe_line_unlock();
}

// Clears the register counters, last one included; the firmware counters in multi-user RAM keep
// their values.
void clear_mib(UccEth *u)
{
    for (uint32_t off = UCC_MIB_FIRST; off <= UCC_MIB_LAST; off += 4)
        put(u, off, 0, 4);
}

}  // namespace

UccEth *ucceth_create(uint8_t *muram, void (*level)(void *, unsigned, int), void *opaque)
{
    UccEth *u = new (std::nothrow) UccEth{};
    if (u == nullptr)
        return nullptr;
    u->muram = muram;
    u->level = level;
    u->opaque = opaque;
    u->mrblr = ETH_RX_BUFFER;
    u->mflr = 1518;
    u->ctl = EthCtl{rx_entry, poll, u};
    // Bound last, since the callbacks may use the object from here on.
    eth_port_bind(kPort, &u->ctl);
    return u;
}

void ucceth_free(UccEth *u)
{
    if (u == nullptr)
        return;
    // Unbound before the delete, so the port no longer holds a pointer into freed memory.
    eth_port_unbind(kPort, &u->ctl);
    delete u;
}

bool ucceth_read(UccEth *u, uint32_t off, unsigned size, uint32_t *value)
{
    uint32_t base = QE_UCC_OFF(1);
    if (off < base || off + size > base + QE_UCC_BLOCK_SIZE)
        return false;
    *value = get(u, off - base, size);
    return true;
}

bool ucceth_write(UccEth *u, uint32_t off, uint32_t value, unsigned size)
{
    uint32_t base = QE_UCC_OFF(1);
    if (off < base || off + size > base + QE_UCC_BLOCK_SIZE)
        return false;
    off -= base;
    switch (off) {
    case UCC_UCCE:
        // Writing a 1 clears that event: 0x5 written with 0x1 leaves 0x4.
        put(u, off, reg(u, off) & ~value, 4);
        break;
    case UCC_GUMR: {
        // The old value is needed to see a 0 to 1 change; rewriting an enable that is already set
        // keeps the ring position.
        uint32_t old = reg(u, off);
        put(u, off, value, 4);
        // a transmitter or receiver enabled again starts at its ring's first descriptor
        if ((value & UCC_GUMR_ENT) && !(old & UCC_GUMR_ENT))
            u->tx = EthRing{u->tx_base, 0};
        if ((value & UCC_GUMR_ENR) && !(old & UCC_GUMR_ENR))
            u->rx = EthRing{u->rx_base, 0};
        break;
    }
    case UCC_UESCR:
        if (value & UCC_UESCR_CLRCNT)
            clear_mib(u);
        // The clear bit is never stored, so it reads back as 0.
        put(u, off, value & ~UCC_UESCR_CLRCNT, size);
        break;
    default:
        put(u, off, value, size);
        break;
    }
    update_irq(u);
    return true;
}

// Other commands are ignored, as is a parameter block that would run past the multi-user RAM. The
// low half of cecdr locates that block, which leads to the global parameters, then to the queue
// descriptors, then to the ring bases. Repeating the command restarts both rings.
void ucceth_command(UccEth *u, uint32_t cecr, uint32_t cecdr)
{
    // initialise transmit and receive (command 0) for UCC 1 as Ethernet
    if ((cecr & QE_CECR_SBC_MASK) != QE_SBC_UCC1 ||
        (cecr & 0xFFFFu & ~QE_CECR_FLG) != (QE_CMD_INIT_TX_RX | QE_UCC_INITENET_PROTO))
        return;
    uint32_t init = cecdr & 0xFFFFu;
    if (init + UCC_INIT_BYTES > QE_MURAM_SIZE)
        return;
    uint32_t rxg = mu32(u, init + UCC_INIT_RGF_RXGLOBAL) & UCC_INIT_OFFSET_MASK;
    uint32_t txg = mu32(u, init + UCC_INIT_TXGLOBAL) & UCC_INIT_OFFSET_MASK;
    uint32_t rbdq = mu32(u, rxg + UCC_RXG_RBDQPTR) & 0xFFFFu;
    uint32_t sq = mu32(u, txg + UCC_TXG_SQPTR) & 0xFFFFu;
    u->rx_base = mu32(u, rbdq + UCC_RBDQ_BASE);
    u->tx_base = mu32(u, sq + UCC_SQ_BDRINGBASE);
    u->rx = EthRing{u->rx_base, 0};
    u->tx = EthRing{u->tx_base, 0};
    u->mrblr = mu16(u, rxg + UCC_RXG_MRBLR);
    u->mflr = mu16(u, rxg + UCC_RXG_MFLR);
    u->rx_rmon = mu32(u, rxg + UCC_RXG_RMONBASE) & 0xFFFFu;
    u->tx_rmon = mu32(u, txg + UCC_TXG_RMONBASE) & 0xFFFFu;
    u->initialised = true;
}
