// The time-slot interchange FPGA (see plat/tsi_model.h): the configuration port the CPLD's
// tsiConfig, tsiCtl and tsiScratchReg registers reach, the registers, and the two memories.
#include <atomic>
#include <mutex>
#include <new>
#include <string.h>
#include <vector>

#include "models_int.h"
#include "plat/cpu.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qz9_tsi.h"
#include "plat/tsi_model.h"
#include "tdm_int.h"

namespace {

const uint32_t kConnWords = (0x10000u - TSI_CONNECT_BASE) / 2;
const uint32_t kDataWords = (QZ9_TSI_SIZE - TSI_DATA_DSP) / 2;
const uint8_t kHeader[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x99, 0xAA, 0x66};

}  // namespace

struct TsiState {
    PLAT_DEV dev;
    std::mutex mu;
    // configuration port
    bool program;     // PROGRAM asserted
    bool prog_high;   // program status
    bool init_high;
    bool done_high;
    bool header_ok;
    uint32_t bytes;
    int stuck[3];
    // device
    uint16_t reg[TSI_NUM_REGS];
    uint16_t conn[kConnWords];
    uint16_t data[kDataWords];
    bool received[kDataWords];  // the input has received a byte
    unsigned corrupt_reads;
    // clocks
    bool bus_driven[3];   // by another board of the chassis
    bool failed[4];
    bool trunk_sync[4];
    bool irq;
    uint32_t generation;        // moves on with every change of the connection memory
    int pending_out;            // an output whose pattern is to go out once the lock is released
    uint8_t pending_byte;
};

namespace {

TsiState *g_tsi;
std::atomic<uint8_t> g_own_clocks{0};

uint32_t data_index(unsigned bank, unsigned stream, unsigned slot)
{
    static const uint32_t block[4] = {TSI_DATA_DSP, TSI_DATA_FRAMER, TSI_DATA_H1X0, TSI_DATA_QE};
    return (block[bank & 3] - TSI_DATA_DSP + tsi_word_offset(stream & 0x1F, slot & 0x7F)) / 2;
}

uint32_t conn_index(unsigned bank, unsigned stream, unsigned slot)
{
    static const uint32_t block[4] = {TSI_CONNECT_BASE, TSI_CONNECT_FRAMER, TSI_CONNECT_H1X0,
                                      TSI_CONNECT_QE};
    return (block[bank & 3] - TSI_CONNECT_BASE + tsi_word_offset(stream & 0x1F, slot & 0x7F)) / 2;
}

// What the output at connection-memory index i carries (caller holds the lock).
int output_of(const TsiState *s, uint32_t i)
{
    uint16_t w = s->conn[i];
    switch (w & TSI_CONN_MODE_MASK) {
    case TSI_CONN_PATTERN:
        return w & 0xFF;
    case TSI_CONN_CONNECTED: {
        uint32_t src = data_index((w >> 12) & 3, (w >> 7) & 0x1F, w & 0x7F);
        return s->received[src] ? (s->data[src] & 0xFF) : -1;
    }
    default:
        return -1;
    }
}

// An H.100 output drives the shared bus: the board's own H.100 input of that slot hears it.
void drive_bus(TsiState *s, uint32_t conn_i)
{
    uint32_t h100 = (TSI_CONNECT_H1X0 - TSI_CONNECT_BASE) / 2;
    if (conn_i < h100 || conn_i >= h100 + TSI_BLOCK_BYTES / 2)
        return;
    int b = output_of(s, conn_i);
    if (b < 0)
        return;
    uint32_t d = (TSI_DATA_H1X0 - TSI_DATA_DSP) / 2 + (conn_i - h100);
    s->data[d] = (uint16_t)b;
    s->received[d] = true;
}

// A new byte on input d: the outputs connected from it carry it. The H.100 ones drive the bus
// (one level: an H.100 slot fed from an H.100 input would loop on itself), and they and the
// framer bank's trunk outputs take it off the board (`out`, sent once the lock is released).
void propagate(TsiState *s, uint32_t d, std::vector<uint32_t> *out)
{
    uint32_t h100 = (TSI_CONNECT_H1X0 - TSI_CONNECT_BASE) / 2;
    uint32_t framer = (TSI_CONNECT_FRAMER - TSI_CONNECT_BASE) / 2;
    for (uint32_t i = h100; i < h100 + TSI_BLOCK_BYTES / 2; i++) {
        uint16_t w = s->conn[i];
        if ((w & TSI_CONN_MODE_MASK) == TSI_CONN_CONNECTED &&
            data_index((w >> 12) & 3, (w >> 7) & 0x1F, w & 0x7F) == d && (w >> 12 & 3) != TSI_BANK_H1X0) {
            drive_bus(s, i);
            out->push_back(i);
        }
    }
    for (uint32_t i = framer; i < framer + TSI_SLOTS; i++) {
        uint16_t w = s->conn[i];
        if ((w & TSI_CONN_MODE_MASK) == TSI_CONN_CONNECTED &&
            data_index((w >> 12) & 3, (w >> 7) & 0x1F, w & 0x7F) == d)
            out->push_back(i);
    }
}

// Sends the bytes of outputs that leave the board (caller holds no lock).
void send_outputs(const std::vector<uint32_t> &out, const std::vector<uint8_t> &bytes)
{
    for (size_t k = 0; k < out.size(); k++)
        tdm_byte_out(out[k] / (TSI_BLOCK_BYTES / 2), (out[k] >> 7) & 0x1Fu, out[k] & 0x7Fu, bytes[k]);
}

// ---- clocks --------------------------------------------------------------------------------

const uint16_t kMonBits[4] = {0x0101, 0x0202, 0x0404, 0x1010};

uint16_t active_word(const TsiState *s)
{
    return s->reg[(s->reg[TSI_REG_CONTROL_STATUS / 2] & TSI_CS_PATH1) ? TSI_REG_CLOCK_PATH1 / 2
                                                                      : TSI_REG_CLOCK_PATH0 / 2];
}

bool clock_present(const TsiState *s, unsigned clk)
{
    if (s->failed[clk])
        return false;
    uint16_t w = active_word(s);
    switch (clk) {
    case PLAT_TSI_CLK_CTA:
        return s->bus_driven[clk] || tsi_bus_clock_driven(clk) || (w & 0x8000);
    case PLAT_TSI_CLK_CTB:
        return s->bus_driven[clk] || tsi_bus_clock_driven(clk) || (w & 0x4000);
    case PLAT_TSI_CLK_NETREF1:
        return s->bus_driven[clk] || tsi_bus_clock_driven(clk) ||
               (s->reg[TSI_REG_H100_CLOCK / 2] & 0x0700);
    default:
        return true;
    }
}

// The source a clock-path word syncs to is there.
bool word_source_present(const TsiState *s, uint16_t w)
{
    uint16_t sync = w & 0x0FFF;
    if (sync == 0 && (w & 0xF000) == 0x1000)
        sync = 0x1000;  // standalone with external sync from framer 0
    switch (sync) {
    case 0x000:
        return true;  // the oscillator
    case 0x1000: case 0x001: case 0x002: case 0x003: {
        unsigned n = sync == 0x1000 ? 0 : sync;
        return s->trunk_sync[n] && !s->failed[PLAT_TSI_CLK_TRUNK];
    }
    case 0x004:
        return clock_present(s, PLAT_TSI_CLK_CTA);
    case 0x008:
        return clock_present(s, PLAT_TSI_CLK_CTB);
    case 0x100: case 0x200: case 0x300:
        return clock_present(s, PLAT_TSI_CLK_NETREF1);
    default:
        return false;  // SC-Bus, SCSA, MVIP and H-MVIP are not on this board's bus
    }
}

// The monitor flags every monitored source that is missing; the interrupt follows.
void clock_update(TsiState *s)
{
    // the bus clocks this board drives, for the other boards (read without the lock)
    uint16_t w = active_word(s);
    uint8_t own = 0;
    if (s->done_high) {   // an unloaded FPGA drives nothing
        own |= (w & 0x8000) ? 1u << PLAT_TSI_CLK_CTA : 0u;
        own |= (w & 0x4000) ? 1u << PLAT_TSI_CLK_CTB : 0u;
        own |= (s->reg[TSI_REG_H100_CLOCK / 2] & 0x0700) ? 1u << PLAT_TSI_CLK_NETREF1 : 0u;
    }
    g_own_clocks.store(own);
    uint16_t &mon = s->reg[TSI_REG_CLOCK_MONITOR / 2];
    uint16_t sel = s->reg[TSI_REG_INT_CONTROL / 2];
    for (unsigned c = 0; c < 4; c++) {
        // a failed trunk clock is flagged whichever trunk the board follows
        bool missing = c == PLAT_TSI_CLK_TRUNK
                           ? s->failed[c] || !word_source_present(s, active_word(s))
                           : !clock_present(s, c);
        if (missing)
            mon |= (uint16_t)(kMonBits[c] & sel);
    }
    bool irq = ((mon >> 8) & (sel >> 8)) != 0 && (s->reg[TSI_REG_CONTROL_STATUS / 2] & TSI_CS_MON_INT);
    if (irq != s->irq) {
        s->irq = irq;
        if (irq)
            plat_irq_raise(PLAT_IRQ_EXT(M8568_EI_TSI));
        else
            plat_irq_lower(PLAT_IRQ_EXT(M8568_EI_TSI));
    }
}

uint32_t tsi_read(void *opaque, uint32_t off, unsigned size)
{
    TsiState *s = (TsiState *)opaque;
    std::lock_guard<std::mutex> l(s->mu);
    if (size != 2 || (off & 1))
        return 0xFFFFFFFFu >> (32 - 8 * size);  // a 16-bit device
    if (off == TSI_REG_CONTROL_STATUS) {
        uint16_t v = (uint16_t)(s->reg[off / 2] & ~(TSI_CS_CPS0 | TSI_CS_CPS1));
        if (!word_source_present(s, s->reg[TSI_REG_CLOCK_PATH0 / 2]))
            v |= TSI_CS_CPS0;
        if (!word_source_present(s, s->reg[TSI_REG_CLOCK_PATH1 / 2]))
            v |= TSI_CS_CPS1;
        return v;
    }
    if (off < TSI_NUM_REGS * 2)
        return s->reg[off / 2];
    if (off >= TSI_CONNECT_BASE && off < 0x10000u) {
        uint16_t w = s->conn[(off - TSI_CONNECT_BASE) / 2];
        if (s->corrupt_reads != 0) {
            s->corrupt_reads--;
            w ^= 1;
        }
        return w;
    }
    if (off >= TSI_DATA_DSP)
        return s->data[(off - TSI_DATA_DSP) / 2];
    return 0xFFFF;
}

void write_locked(TsiState *s, uint32_t off, uint32_t value, unsigned size)
{
    if (size != 2 || (off & 1))
        return;
    uint16_t v = (uint16_t)value;
    if (off < TSI_NUM_REGS * 2) {
        switch (off) {
        case TSI_REG_IDREV:
            return;  // read only
        case TSI_REG_CLOCK_MONITOR:
            s->reg[off / 2] &= (uint16_t)~(v & TSI_CLKMON_VALID);  // written-back bits clear
            break;
        case TSI_REG_CONTROL_STATUS: {
            // the failure and status bits are the device's; a path switch is a pulse, taken
            // only when the standby path's source is there
            uint16_t &cs = s->reg[off / 2];
            cs = (uint16_t)((cs & 0x00FFu) | (v & 0xFD00u));
            uint16_t standby = s->reg[(cs & TSI_CS_PATH1) ? TSI_REG_CLOCK_PATH0 / 2 : TSI_REG_CLOCK_PATH1 / 2];
            if ((v & TSI_CS_SWITCH) && word_source_present(s, standby))
                cs ^= TSI_CS_PATH1;
            break;
        }
        default:
            s->reg[off / 2] = v;
            break;
        }
        clock_update(s);
        return;
    }
    if (off >= TSI_CONNECT_BASE && off < 0x10000u) {
        uint32_t i = (off - TSI_CONNECT_BASE) / 2;
        if (s->conn[i] != v)
            s->generation++;
        s->conn[i] = v;
        drive_bus(s, i);  // the output's path changed: it carries its new byte at once
        int b = output_of(s, i);
        if (b >= 0) {
            // the output's byte (a pattern, or its source's last) leaves the board on it: the
            // trunk or the chassis bus
            s->pending_out = (int)i;
            s->pending_byte = (uint8_t)b;
        }
    }
    // the data memory is the inputs': writes from the processor are ignored
}

void tsi_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    TsiState *s = (TsiState *)opaque;
    int out;
    uint8_t byte;
    {
        std::lock_guard<std::mutex> l(s->mu);
        s->pending_out = -1;
        write_locked(s, off, value, size);
        out = s->pending_out;
        byte = s->pending_byte;
    }
    if (out >= 0)
        tdm_byte_out((unsigned)out / (TSI_BLOCK_BYTES / 2), ((unsigned)out >> 7) & 0x1Fu,
                     (unsigned)out & 0x7Fu, byte);
}

}  // namespace

TsiState *tsi_create(void)
{
    TsiState *s = new (std::nothrow) TsiState();
    if (!s)
        return nullptr;
    s->dev.name = "tsi";
    s->dev.base = QZ9_TSI_BASE;
    s->dev.size = QZ9_TSI_SIZE;
    s->dev.read = tsi_read;
    s->dev.write = tsi_write;
    s->dev.opaque = s;
    // power-on: unconfigured, ready to be programmed
    s->prog_high = true;
    s->init_high = true;
    for (int &l : s->stuck)
        l = -1;
    s->reg[TSI_REG_IDREV / 2] = TSI_IDREV_VALUE;
    s->pending_out = -1;
    g_tsi = s;
    return s;
}

void tsi_free(TsiState *s)
{
    if (g_tsi == s)
        g_tsi = nullptr;
    delete s;
}

const PLAT_DEV *tsi_dev(TsiState *s)
{
    return &s->dev;
}

uint8_t tsi_config_lines(TsiState *s, uint8_t written)
{
    uint8_t v = (uint8_t)(written & ~(TSI_CPLD_CFG_PROG_STATUS | TSI_CPLD_CFG_INIT | TSI_CPLD_CFG_DONE));
    if (!s)
        return v;
    std::lock_guard<std::mutex> l(s->mu);
    bool level[3] = {s->prog_high, s->init_high, s->done_high};
    const uint8_t bit[3] = {TSI_CPLD_CFG_PROG_STATUS, TSI_CPLD_CFG_INIT, TSI_CPLD_CFG_DONE};
    for (int i = 0; i < 3; i++) {
        bool high = s->stuck[i] < 0 ? level[i] : s->stuck[i] != 0;
        if (high)
            v |= bit[i];
    }
    return v;
}

void tsi_config_write(TsiState *s, uint8_t old, uint8_t value)
{
    if (!s)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    bool program = (value & TSI_CPLD_CFG_PROGRAM) != 0;
    if (program && !(old & TSI_CPLD_CFG_PROGRAM)) {
        // PROGRAM clears the configuration: every line drops
        s->program = true;
        s->prog_high = s->init_high = s->done_high = false;
        s->bytes = 0;
        s->header_ok = true;
    } else if (!program && s->program) {
        s->program = false;
        s->prog_high = true;
        s->init_high = true;  // ready for the image
    }
}

void tsi_config_byte(TsiState *s, uint8_t ctl, uint8_t byte)
{
    if (!s || (ctl & TSI_CPLD_CTL_DATAPATH) != TSI_CPLD_CTL_DATAPATH)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    if (s->program || !s->init_high || s->done_high)
        return;
    if (s->bytes < sizeof kHeader && byte != kHeader[s->bytes])
        s->header_ok = false;
    s->bytes++;
    if (s->bytes == TSI_IMAGE_BYTES && s->header_ok)
        s->done_high = true;
}

bool tsi_data_path_open(TsiState *s)
{
    if (!s)
        return false;
    std::lock_guard<std::mutex> l(s->mu);
    return s->done_high;
}

uint32_t tsi_generation(TsiState *s)
{
    if (!s)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->generation + (s->done_high ? 0x80000000u : 0);
}

void tsi_conn_copy(TsiState *s, uint16_t *words)
{
    if (!s) {
        memset(words, 0, kConnWords * sizeof *words);
        return;
    }
    std::lock_guard<std::mutex> l(s->mu);
    if (s->done_high)
        memcpy(words, s->conn, sizeof s->conn);
    else
        memset(words, 0, sizeof s->conn);  // not loaded: the data path is closed
}

bool tsi_h100_driven(TsiState *s, unsigned stream, unsigned slot)
{
    if (!s || stream >= TSI_H100_STREAMS || slot >= TSI_SLOTS)
        return false;
    std::lock_guard<std::mutex> l(s->mu);
    uint16_t w = s->conn[conn_index(TSI_BANK_H1X0, stream, slot)];
    return s->done_high && (w & TSI_CONN_MODE_MASK) != TSI_CONN_IDLE;
}

void tsi_h100_announce(TsiState *s)
{
    if (!s)
        return;
    std::vector<uint32_t> out;
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> l(s->mu);
        uint32_t h100 = conn_index(TSI_BANK_H1X0, 0, 0);
        for (uint32_t i = h100; s->done_high && i < h100 + TSI_BLOCK_BYTES / 2; i++) {
            int b = output_of(s, i);
            if (b >= 0) {
                out.push_back(i);
                bytes.push_back((uint8_t)b);
            }
        }
    }
    send_outputs(out, bytes);
}

void plat_tsi_set_stuck(unsigned line, int level)
{
    TsiState *s = board_tsi();
    if (!s || line > PLAT_TSI_LINE_DONE)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    s->stuck[line] = level < 0 ? -1 : level != 0;
}

int plat_tsi_configured(void)
{
    TsiState *s = board_tsi();
    if (!s)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->done_high;
}

uint32_t plat_tsi_image_bytes(void)
{
    TsiState *s = board_tsi();
    if (!s)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->bytes;
}

uint16_t plat_tsi_reg(uint32_t offset)
{
    TsiState *s = board_tsi();
    if (!s || offset >= TSI_NUM_REGS * 2)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->reg[offset / 2];
}

uint16_t plat_tsi_conn(uint32_t offset)
{
    TsiState *s = board_tsi();
    if (!s || offset < TSI_CONNECT_BASE || offset >= 0x10000u)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->conn[(offset - TSI_CONNECT_BASE) / 2];
}

void plat_tsi_input(unsigned bank, unsigned stream, unsigned slot, uint8_t byte)
{
    TsiState *s = board_tsi();
    if (!s || bank > TSI_BANK_QE || slot >= TSI_SLOTS || stream >= TSI_H100_STREAMS)
        return;
    std::vector<uint32_t> out;
    {
        std::lock_guard<std::mutex> l(s->mu);
        uint32_t d = data_index(bank, stream, slot);
        bool changed = !s->received[d] || s->data[d] != byte;
        s->data[d] = byte;
        s->received[d] = true;
        if (changed)  // a byte is state: only a change travels on (no loop goes on for ever)
            propagate(s, d, &out);
    }
    send_outputs(out, std::vector<uint8_t>(out.size(), byte));
}

int plat_tsi_output(unsigned bank, unsigned stream, unsigned slot)
{
    TsiState *s = board_tsi();
    if (!s || bank > TSI_BANK_QE || bank == TSI_BANK_DSP || slot >= TSI_SLOTS ||
        stream >= TSI_H100_STREAMS)
        return -1;
    std::lock_guard<std::mutex> l(s->mu);
    return output_of(s, conn_index(bank, stream, slot));
}

void tsi_bus_clocks_changed(void)
{
    TsiState *s = board_tsi();
    if (!s)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    clock_update(s);
}

uint8_t tsi_own_bus_clocks(void)
{
    return g_own_clocks.load();
}

void plat_tsi_set_bus_clock(unsigned clk, int driven)
{
    TsiState *s = board_tsi();
    if (!s || clk > PLAT_TSI_CLK_NETREF1)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    s->bus_driven[clk] = driven != 0;
    clock_update(s);
}

void plat_tsi_fail_clock(unsigned clk, int failed)
{
    TsiState *s = board_tsi();
    if (!s || clk > PLAT_TSI_CLK_TRUNK)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    s->failed[clk] = failed != 0;
    clock_update(s);
}

void plat_tsi_set_trunk_sync(unsigned n, int sync)
{
    TsiState *s = board_tsi();
    if (!s || n > 3)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    s->trunk_sync[n] = sync != 0;
    clock_update(s);
}

void plat_tsi_set_status(uint16_t bits)
{
    TsiState *s = board_tsi();
    if (!s)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    uint16_t &cs = s->reg[TSI_REG_CONTROL_STATUS / 2];
    cs = (uint16_t)((cs & ~0x00F0u) | (bits & 0x00F0u));
}

int plat_tsi_irq(void)
{
    TsiState *s = board_tsi();
    if (!s)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->irq;
}

void plat_tsi_corrupt_reads(unsigned count)
{
    TsiState *s = board_tsi();
    if (!s)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    s->corrupt_reads = count;
}
