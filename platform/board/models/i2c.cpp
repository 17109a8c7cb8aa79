// The MPC8568E's two I2C controllers at byte level, with the board's devices on their buses.
// A byte written to the data register in transmit mode goes out at once: the first after a
// START addresses a device, the rest go to it; the acknowledge shows in RXAK, and MCF and MIF
// are set. In receive mode a read of the data register hands over the byte received and, while
// the controller is still master, receives the next one (the driver's dummy read starts the
// first). Clearing MSTA is the STOP. The interrupt line (internal source 27) is high while a
// controller with MIEN has MIF pending.
#include <string.h>

#include "i2c_int.h"
#include "mdio_int.h"
#include "models_int.h"
#include "plat/board_devices.h"
#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/file.h"
#include "plat/regmap/i2c.h"

namespace {

// Turns register accesses into bus messages and calls on device models. write_cr opens and closes
// messages as MSTA and RSTA change, transmit and receive move the bytes between them, and
// byte_done posts the status and updates the shared interrupt line. A finished message goes to the
// list in g and to the pcap trace. All state hangs off the single global g, which
// plat_board_devices_create builds and plat_board_devices_destroy empties; the remaining plat_
// functions set device values, inject faults or read results, and do nothing or return an empty
// result while g holds no devices.
const unsigned kIrqLine = PLAT_IRQ_INT(M8568_II_I2C);

struct Ctl {
    unsigned bus;
    uint8_t adr = 0, fdr = 0, cr = 0, sr = 0, dr = 0, dfsrr = 0x10;
    bool in_msg = false;         // a START has been given and no STOP yet
    bool first_byte = false;     // the next transmitted byte is an address
    I2cDevice *dev = nullptr;    // the device addressed in this message
    // Bit 0 of the address byte; it decides whether the device may be written or read in this
    // message.
    bool reading = false;
    // Owned here: plat_board_devices_destroy deletes them through this list.
    std::vector<I2cDevice *> devices;
    // faults
    unsigned nak_count[128] = {};
    // How many further transmitted bytes lose arbitration; each loss uses up one.
    unsigned arb_loss = 0;
    // Only makes the status register report a busy bus; transfers still run.
    bool stuck = false;
    // the message in progress
    PLAT_I2C_MSG msg;
};

struct I2cState {
    PLAT_DEV dev;
    Ctl ctl[2];
    // The level last given to the platform, so that raise and lower are called on changes only.
    bool irq = false;
};

// The typed device pointers are aliases of the entries in the controllers' lists, kept for the
// setters below, and must not be deleted through here.
struct Devices {
    I2cState *i2c = nullptr;
    MdioState *mdio = nullptr;
    Ds75 *temp_cpu = nullptr, *temp_board = nullptr;
    Ina209 *ina = nullptr;
    Powr1014a *powr = nullptr;
    M24c64 *boot_ee = nullptr, *board_ee = nullptr;
    std::vector<PLAT_I2C_MSG> messages;
    I2cTrace trace;
};

Devices g;

// Must follow every change of cr or sr. The line is the OR of both controllers, so clearing MIF on
// one leaves it high while the other still has an enabled MIF pending.
void update_irq(I2cState *s)
{
    bool on = false;
    for (const Ctl &c : s->ctl)
        on = on || ((c.cr & I2C_CR_MEN) && (c.cr & I2C_CR_MIEN) && (c.sr & I2C_SR_MIF));
    if (on == s->irq)
        return;
    s->irq = on;
    if (on)
        plat_irq_raise(kIrqLine);
    else
        plat_irq_lower(kIrqLine);
}

// Records the message in progress, whether or not it was acknowledged. It relies on in_msg, so
// callers run it before they clear that flag or begin the next message.
void end_message(Ctl &c)
{
    if (!c.in_msg || c.first_byte)
        return;   // nothing sent since the START
    g.messages.push_back(c.msg);
    std::vector<uint8_t> bytes;
    bytes.push_back(c.msg.addr_byte);
    bytes.insert(bytes.end(), c.msg.data.begin(), c.msg.data.end());
    // The trace wants microseconds, the clock gives nanoseconds.
    g.trace.message(c.bus, bytes, plat_clock_ns() / 1000);
}

void begin_message(Ctl &c)
{
    c.in_msg = true;
    c.first_byte = true;
    c.dev = nullptr;
    c.msg = PLAT_I2C_MSG{c.bus, 0, false, {}};
}

void stop(Ctl &c)
{
    end_message(c);
    if (c.dev != nullptr)
        c.dev->stop();
    c.dev = nullptr;
    c.in_msg = false;
}

void byte_done(I2cState *s, Ctl &c, bool acked)
{
    // RXAK is cleared first, so it reflects this byte alone. MIF stays set until the status
    // register is written or the controller is disabled.
    c.sr = (uint8_t)((c.sr & ~I2C_SR_RXAK) | I2C_SR_MCF | I2C_SR_MIF | (acked ? 0 : I2C_SR_RXAK));
    update_irq(s);
}

I2cDevice *find(Ctl &c, uint8_t addr)
{
    for (I2cDevice *d : c.devices)
        if (d->addr == addr)
            return d;
    return nullptr;
}

void transmit(I2cState *s, Ctl &c, uint8_t v)
{
    // Checked before the address phase, so the loss can hit an address or a data byte. With in_msg
    // cleared here, the broken message is never recorded.
    if (c.arb_loss > 0) {
        // Another master won the bus: the controller drops out of master mode.
        c.arb_loss--;
        // With MSTA dropped from cr, the driver's next write that sets it counts as a fresh START.
        c.cr &= (uint8_t)~I2C_CR_MSTA;
        c.in_msg = false;
        c.dev = nullptr;
        c.sr = (uint8_t)(c.sr | I2C_SR_MAL | I2C_SR_MIF);
        update_irq(s);
        return;
    }
    if (c.first_byte) {
        if (c.dev != nullptr)
            c.dev->stop();   // a repeated START ends the device's previous message
        c.first_byte = false;
        c.msg.addr_byte = v;
        // The upper seven bits are the address: 0x91 is a read from 0x48.
        uint8_t addr = v >> 1;
        c.reading = (v & 1) != 0;
        I2cDevice *d = find(c, addr);
        bool ack = d != nullptr;
        // The count is used up only when a device exists at the address, and the device isn't told
        // of the refused START. A count of 2 refuses two address bytes and lets the third through.
        if (ack && c.nak_count[addr] > 0) {
            c.nak_count[addr]--;
            ack = false;
        }
        ack = ack && d->start(c.reading);
        c.dev = ack ? d : nullptr;
        // Covers the address byte only; a data byte refused later shows in RXAK but not here.
        c.msg.acked = ack;
        byte_done(s, c, ack);
        return;
    }
    // Data is recorded even when no device takes it.
    c.msg.data.push_back(v);
    bool ack = c.dev != nullptr && !c.reading && c.dev->write(v);
    byte_done(s, c, ack);
}

void receive(I2cState *s, Ctl &c)
{
    // With no device addressed for reading, the byte is all ones, like an idle bus.
    uint8_t b = c.dev != nullptr && c.reading ? c.dev->read() : 0xFF;
    c.dr = b;
    c.msg.data.push_back(b);
    byte_done(s, c, true);
}

uint32_t i2c_read(void *opaque, uint32_t off, unsigned size)
{
    I2cState *s = (I2cState *)opaque;
    // Accesses wider than a byte read as all ones of their width, for example 0xFFFF for two
    // bytes.
    if (size != 1)
        return 0xFFFFFFFFu >> (32 - 8 * size);
    Ctl &c = s->ctl[off / I2C_BLOCK_SIZE];
    switch (off % I2C_BLOCK_SIZE) {
    case I2C_ADR: return c.adr;
    case I2C_FDR: return c.fdr;
    case I2C_CR: return c.cr;
    // MBB is never stored in sr but worked out on each read.
    case I2C_SR: return (uint8_t)((c.sr & ~I2C_SR_MBB) | (c.in_msg || c.stuck ? I2C_SR_MBB : 0));
    case I2C_DR: {
        // The old byte must be saved before receive overwrites dr. For a two-byte read, the dummy
        // read fetches byte 0, the next returns byte 0 and fetches byte 1, and a last read after
        // MSTA is cleared returns byte 1 without fetching more.
        uint8_t v = c.dr;
        if ((c.cr & I2C_CR_MSTA) && !(c.cr & I2C_CR_MTX) && c.in_msg && !c.first_byte)
            receive(s, c);
        return v;
    }
    case I2C_DFSRR: return c.dfsrr;
    default: return 0;
    }
}

void write_cr(I2cState *s, Ctl &c, uint8_t v)
{
    uint8_t old = c.cr;
    // RSTA is a command, not a state, so it never reads back as set.
    c.cr = (uint8_t)(v & ~I2C_CR_RSTA);
    // Disabling ends an open message, then wipes status and control; the other bits written along
    // with it are lost.
    if (!(v & I2C_CR_MEN)) {
        stop(c);
        c.sr = 0;
        c.cr = 0;
        update_irq(s);
        return;
    }
    bool was_master = (old & I2C_CR_MSTA) != 0, master = (v & I2C_CR_MSTA) != 0;
    if (!was_master && master) {
        // Only the change of MSTA from 0 to 1 is a START; rewriting cr with MSTA still set, say to
        // switch MTX, leaves the message running.
        begin_message(c);
    } else if (was_master && master && (v & I2C_CR_RSTA)) {
        end_message(c);
        begin_message(c);
    } else if (was_master && !master) {
        stop(c);
    }
    update_irq(s);
}

void i2c_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    I2cState *s = (I2cState *)opaque;
    if (size != 1)
        return;
    Ctl &c = s->ctl[off / I2C_BLOCK_SIZE];
    uint8_t v = (uint8_t)value;
    switch (off % I2C_BLOCK_SIZE) {
    case I2C_ADR: c.adr = v; break;
    case I2C_FDR: c.fdr = v; break;
    case I2C_CR: write_cr(s, c, v); break;
    case I2C_SR:
        // MIF and MAL are cleared by writing them 0; the other bits are the controller's
        c.sr = (uint8_t)((c.sr & ~(I2C_SR_MIF | I2C_SR_MAL)) | (v & (I2C_SR_MIF | I2C_SR_MAL)));
        update_irq(s);
        break;
    case I2C_DR:
        c.dr = v;
        // Outside master transmit mode the byte is only stored in dr.
        if ((c.cr & I2C_CR_MEN) && (c.cr & I2C_CR_MSTA) && (c.cr & I2C_CR_MTX))
            transmit(s, c, v);
        break;
    case I2C_DFSRR: c.dfsrr = v; break;
    default: break;
    }
}

bool load_eeprom(M24c64 *d, const std::string &path)
{
    // No file configured is not an error; the EEPROM keeps its erased 0xFF contents.
    if (path.empty())
        return true;
    std::vector<uint8_t> img;
    if (!plat_read_file(path, &img)) {
        fprintf(stderr, "platform: EEPROM file %s cannot be read\n", path.c_str());
        return false;
    }
    // A longer image is cut at the EEPROM's size; a shorter one leaves the rest as it was.
    m24c64_load(d, 0, img.data(), (uint32_t)std::min<size_t>(img.size(), M24C64_SIZE));
    return true;
}

// Buses are numbered from 1, the array from 0. Null for any other bus or before creation, which
// makes the fault setters do nothing.
Ctl *ctl_of(unsigned bus)
{
    return g.i2c != nullptr && (bus == 1 || bus == 2) ? &g.i2c->ctl[bus - 1] : nullptr;
}

}  // namespace

// ---- the trace --------------------------------------------------------------------------------

bool I2cTrace::open(const std::string &path)
{
    // If this fails f stays null, and the other trace methods then do nothing.
    f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // pcap header, little-endian as written by this host; link type 209: Linux I2C
    const uint32_t hdr[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, 209};
    uint8_t b[24];
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 4; k++)
            b[4 * i + k] = (uint8_t)(hdr[i] >> (8 * k));
    // version 2.4 as two 16-bit halves: major first
    b[4] = 2; b[5] = 0; b[6] = 4; b[7] = 0;
    fwrite(b, 1, sizeof b, f);
    return true;
}

void I2cTrace::message(unsigned bus, const std::vector<uint8_t> &bytes, uint64_t usec)
{
    if (f == nullptr)
        return;
    // record: the pseudo-header (bus byte, 32-bit big-endian flags) and the message
    uint32_t len = 5 + (uint32_t)bytes.size();
    uint32_t rec[4] = {(uint32_t)(usec / 1000000), (uint32_t)(usec % 1000000), len, len};
    uint8_t h[16];
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++)
            h[4 * i + k] = (uint8_t)(rec[i] >> (8 * k));
    fwrite(h, 1, sizeof h, f);
    // flags as the Linux message's: 1 for a read
    uint8_t ph[5] = {(uint8_t)bus, 0, 0, 0, (uint8_t)(!bytes.empty() && (bytes[0] & 1) ? 1 : 0)};
    fwrite(ph, 1, sizeof ph, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
}

void I2cTrace::flush()
{
    if (f != nullptr)
        fflush(f);
}

void I2cTrace::close()
{
    if (f != nullptr)
        fclose(f);
    f = nullptr;
}

// ---- the set ----------------------------------------------------------------------------------

void plat_board_devices_destroy(void)
{
    // Also runs after a failed create, when only part of the set may be registered.
    if (g.i2c != nullptr) {
        plat_dev_remove(&g.i2c->dev);
        // A line left high would outlive the controllers, with nobody to lower it.
        if (g.i2c->irq)
            plat_irq_lower(kIrqLine);
        for (Ctl &c : g.i2c->ctl)
            for (I2cDevice *d : c.devices)
                delete d;
        delete g.i2c;
    }
    if (g.mdio != nullptr) {
        plat_dev_remove(mdio_dev(g.mdio));
        mdio_free(g.mdio);
    }
    // I2cTrace has no destructor, so the file must be closed before g is overwritten.
    g.trace.close();
    // Null pointers make a second call harmless.
    g = Devices{};
}

int plat_board_devices_create(const PLAT_BOARD_CFG &cfg)
{
    // Creating again replaces the old set, including its recorded messages and faults.
    plat_board_devices_destroy();
    I2cState *s = new I2cState;
    g.i2c = s;
    s->dev.name = "i2c";
    s->dev.base = M8568_CCSR_BASE + M8568_I2C_OFF(1);
    // One range covers both controllers, and the handlers divide the offset by I2C_BLOCK_SIZE to
    // choose one.
    s->dev.size = 2 * I2C_BLOCK_SIZE;
    s->dev.read = i2c_read;
    s->dev.write = i2c_write;
    s->dev.opaque = s;
    s->ctl[0].bus = 1;
    s->ctl[1].bus = 2;
    g.temp_cpu = ds75_new(I2C_ADDR_TEMP_CPU);
    g.temp_board = ds75_new(I2C_ADDR_TEMP_BOARD);
    g.powr = powr1014a_new(I2C_ADDR_POWER_MON);
    g.boot_ee = m24c64_new(I2C_ADDR_BOOT_EEPROM);
    g.ina = ina209_new(I2C_ADDR_CURRENT_MON);
    g.board_ee = m24c64_new(I2C_ADDR_BOARD_EEPROM);
    // From here on the lists own the devices, so the failure path below frees them too.
    s->ctl[0].devices = {as_device(g.temp_cpu), as_device(g.temp_board), as_device(g.powr),
                         as_device(g.boot_ee)};
    s->ctl[1].devices = {as_device(g.ina), as_device(g.board_ee)};
    // The supplies at their nominal values: 12 V on the x8 channels, the rest near their rails.
    const struct {
        uint8_t mux;
        uint16_t code;
    } supplies[] = {{0x10, 1500}, {0x11, 1650}, {0x12, 550},  {0x13, 600},
                    {0x14, 1250}, {0x15, 900},  {0x16, 1500}, {0x17, 1650},
                    {0x18, 500},  {0x19, 400},  {0x1C, 1650}, {0x1D, 1650}};
    for (const auto &p : supplies)
        powr1014a_set(g.powr, p.mux, p.code);
    g.mdio = mdio_create();
    // From here a failed step skips those after it, and everything is torn down together at the
    // end.
    bool ok = load_eeprom(g.board_ee, cfg.eeprom) && load_eeprom(g.boot_ee, cfg.boot_eeprom);
    if (ok && !cfg.i2c_trace.empty() && !g.trace.open(cfg.i2c_trace)) {
        fprintf(stderr, "platform: I2C trace file %s cannot be written\n", cfg.i2c_trace.c_str());
        ok = false;
    }
    // Registered only once the devices, their contents and the trace are ready.
    if (ok && plat_dev_add(&s->dev) != 0) {
        fprintf(stderr, "platform: the I2C controllers' range is taken\n");
        ok = false;
    }
    if (ok && plat_dev_add(mdio_dev(g.mdio)) != 0) {
        fprintf(stderr, "platform: the MII management range is taken\n");
        ok = false;
    }
    if (!ok) {
        plat_board_devices_destroy();
        return -1;
    }
    return 0;
}

// Other addresses are ignored. 255 tenths, or 25.5 C, becomes 0x1980 in the sensor's register.
void plat_i2c_set_temperature(uint8_t addr, int tenths)
{
    if (g.temp_cpu != nullptr && addr == I2C_ADDR_TEMP_CPU)
        ds75_set(g.temp_cpu, tenths);
    if (g.temp_board != nullptr && addr == I2C_ADDR_TEMP_BOARD)
        ds75_set(g.temp_board, tenths);
}

// The bus voltage is kept in 4 mV steps above three low bits: 12000 mV gives 3000 << 3, or 0x5DC0.
void plat_i2c_set_ina209(uint32_t bus_mv, uint16_t shunt_raw)
{
    if (g.ina != nullptr)
        ina209_set(g.ina, bus_mv, shunt_raw);
}

void plat_i2c_set_powr_code(uint8_t mux, uint16_t code)
{
    if (g.powr != nullptr)
        powr1014a_set(g.powr, mux, code);
}

// Takes effect at the next write to the ADC mux register. With 3, the low register reads 0 three
// times and shows the result on the fourth.
void plat_i2c_set_powr_conversion_reads(unsigned reads)
{
    if (g.powr != nullptr)
        powr1014a_set_reads(g.powr, reads);
}

static M24c64 *eeprom_at(uint8_t addr)
{
    return addr == I2C_ADDR_BOOT_EEPROM ? g.boot_ee : addr == I2C_ADDR_BOARD_EEPROM ? g.board_ee
                                                                                    : nullptr;
}

// Goes straight to memory, without the page wrap of a bus write; offsets wrap at the end of the
// EEPROM.
void plat_i2c_eeprom_load(uint8_t addr, uint32_t offset, const void *data, uint32_t length)
{
    if (M24c64 *d = eeprom_at(addr))
        m24c64_load(d, offset, data, length);
}

// The buffer is left untouched if no EEPROM has this address.
void plat_i2c_eeprom_peek(uint8_t addr, uint32_t offset, void *data, uint32_t length)
{
    if (M24c64 *d = eeprom_at(addr))
        m24c64_peek(d, offset, data, length);
}

// Replaces the remaining count instead of adding to it, so 0 cancels the fault.
void plat_i2c_inject_nak(unsigned bus, uint8_t addr, unsigned count)
{
    if (Ctl *c = ctl_of(bus))
        c->nak_count[addr & 127] = count;
}

void plat_i2c_inject_arbitration_loss(unsigned bus, unsigned count)
{
    if (Ctl *c = ctl_of(bus))
        c->arb_loss = count;
}

void plat_i2c_set_stuck(unsigned bus, int stuck)
{
    if (Ctl *c = ctl_of(bus))
        c->stuck = stuck != 0;
}

// Returns a copy of the finished messages; one still open appears only after its STOP or repeated
// START.
std::vector<PLAT_I2C_MSG> plat_i2c_messages(void)
{
    return g.messages;
}

void plat_i2c_clear_messages(void)
{
    g.messages.clear();
}

void plat_i2c_trace_flush(void)
{
    g.trace.flush();
}

void plat_phy_set_link(uint8_t addr, bool up, unsigned speed, bool full)
{
    if (g.mdio != nullptr)
        mdio_set_link(g.mdio, addr, up, speed, full);
}

std::vector<uint32_t> plat_phy_writes(uint8_t addr)
{
    return g.mdio != nullptr ? mdio_phy_writes(g.mdio, addr) : std::vector<uint32_t>{};
}

void plat_phy_clear_writes(uint8_t addr)
{
    if (g.mdio != nullptr)
        mdio_phy_clear_writes(g.mdio, addr);
}

unsigned plat_phy_resets(uint8_t addr)
{
    return g.mdio != nullptr ? mdio_phy_resets(g.mdio, addr) : 0;
}

void plat_phy_poke(uint8_t addr, unsigned reg, uint16_t value)
{
    if (g.mdio != nullptr)
        mdio_phy_poke(g.mdio, addr, reg, value);
}

void plat_mii_set_busy(int busy)
{
    if (g.mdio != nullptr)
        mdio_set_busy(g.mdio, busy != 0);
}

void plat_cpld_set_fan(uint8_t count)
{
    if (CpldState *c = board_cpld())
        cpld_set_fan(c, count);
}

// 0 also stands for a board without a CPLD, so callers can't tell the two apart.
uint8_t plat_cpld_dev_enable(void)
{
    CpldState *c = board_cpld();
    return c != nullptr ? cpld_dev_enable(c) : 0;
}

uint8_t plat_cpld_tsi_ctl(void)
{
    CpldState *c = board_cpld();
    return c != nullptr ? cpld_tsi_ctl(c) : 0;
}
