// The I2C devices of the board: DS75 temperature sensors, the INA209 current monitor, the
// POWR1014A power monitor with its polled ADC, and the M24C64 EEPROMs with their 32-byte write
// pages. Register devices take the first written byte as their register pointer.
#include <string.h>

#include "i2c_int.h"
#include "plat/regmap/i2c.h"

namespace {

// A device of byte registers addressed by a pointer; multi-byte registers read most
// significant byte first.
struct RegDevice : I2cDevice {
    uint8_t ptr = 0;
    bool have_ptr = false;
    unsigned pos = 0;           // byte position inside the register
    std::vector<uint8_t> wbuf;  // bytes written after the pointer

    bool start(bool read) override
    {
        if (!read) {
            have_ptr = false;
            wbuf.clear();
        }
        pos = 0;
        return true;
    }
    bool write(uint8_t v) override
    {
        if (!have_ptr) {
            ptr = v;
            have_ptr = true;
            return true;
        }
        wbuf.push_back(v);
        if (wbuf.size() == width(ptr)) {
            uint32_t value = 0;
            for (uint8_t b : wbuf)
                value = value << 8 | b;
            store(ptr, value);
            wbuf.clear();
        }
        return true;
    }
    uint8_t read() override
    {
        unsigned w = width(ptr);
        uint32_t value = load(ptr);
        uint8_t b = (uint8_t)(value >> (8 * (w - 1 - pos % w)));
        pos++;
        return b;
    }
    virtual unsigned width(uint8_t reg) = 0;
    virtual uint32_t load(uint8_t reg) = 0;
    virtual void store(uint8_t reg, uint32_t value) = 0;
};

}  // namespace

struct Ds75 : RegDevice {
    uint16_t temp = 0x1900;   // 25 C
    uint8_t config = 0;
    uint16_t thyst = 0x4B00, tos = 0x5000;
    unsigned width(uint8_t reg) override { return (reg & 3) == DS75_REG_CONFIG ? 1 : 2; }
    uint32_t load(uint8_t reg) override
    {
        switch (reg & 3) {
        case 0: return temp;
        case 1: return config;
        case 2: return thyst;
        default: return tos;
        }
    }
    void store(uint8_t reg, uint32_t v) override
    {
        switch (reg & 3) {
        case 1: config = (uint8_t)v; break;
        case 2: thyst = (uint16_t)v; break;
        case 3: tos = (uint16_t)v; break;
        default: break;   // the temperature is read only
        }
    }
};

struct Ina209 : RegDevice {
    uint16_t reg[0x20] = {};
    unsigned width(uint8_t) override { return 2; }
    uint32_t load(uint8_t r) override { return r < 0x20 ? reg[r] : 0; }
    void store(uint8_t r, uint32_t v) override
    {
        if (r == INA209_REG_CONFIG && (v & 0x8000)) {   // reset: power-on configuration
            reg[INA209_REG_CONFIG] = 0x399F;
            return;
        }
        if (r < 0x20 && r != INA209_REG_SHUNT && r != INA209_REG_BUS)
            reg[r] = (uint16_t)v;
    }
};

struct Powr1014a : RegDevice {
    uint16_t code[32] = {};
    uint8_t mux = 0;
    unsigned reads_per_conversion = 1;
    unsigned reads_left = 0;      // ADC_VALUE_LOW reads until the conversion is done
    uint8_t reset_writes = 0;
    unsigned width(uint8_t) override { return 1; }
    uint32_t load(uint8_t r) override
    {
        uint16_t c = code[mux & 31];
        if (r == POWR_REG_ADC_LOW) {
            if (reads_left > 0) {
                reads_left--;
                return 0;
            }
            return (uint8_t)((c & 0xF) << 4 | POWR_ADC_DONE);
        }
        if (r == POWR_REG_ADC_HIGH)
            return (uint8_t)(c >> 4);
        if (r == POWR_REG_ADC_MUX)
            return mux;
        return 0;
    }
    void store(uint8_t r, uint32_t v) override
    {
        if (r == POWR_REG_ADC_MUX) {
            mux = (uint8_t)v;
            reads_left = reads_per_conversion;
        } else if (r == POWR_REG_RESET) {
            reset_writes++;
        }
    }
};

struct M24c64 : I2cDevice {
    uint8_t mem[M24C64_SIZE] = {};
    uint16_t ptr = 0;
    unsigned addr_bytes = 0;        // address bytes taken in this write
    std::vector<uint8_t> page;      // bytes of the write in progress
    uint16_t page_start = 0;

    bool start(bool read) override
    {
        if (!read) {
            addr_bytes = 0;
            page.clear();
        }
        return true;
    }
    bool write(uint8_t v) override
    {
        if (addr_bytes < 2) {
            ptr = (uint16_t)((addr_bytes == 0 ? (v << 8) : (ptr | v)) & (M24C64_SIZE - 1));
            addr_bytes++;
            page_start = ptr;
            return true;
        }
        page.push_back(v);
        return true;
    }
    uint8_t read() override
    {
        uint8_t b = mem[ptr];
        ptr = (uint16_t)((ptr + 1) & (M24C64_SIZE - 1));
        return b;
    }
    void stop() override
    {
        // The write cycle: bytes beyond the page wrap to its start, as on the chip.
        uint16_t base = (uint16_t)(page_start & ~(M24C64_PAGE - 1));
        uint16_t off = (uint16_t)(page_start & (M24C64_PAGE - 1));
        for (uint8_t b : page) {
            mem[base + off] = b;
            off = (uint16_t)((off + 1) & (M24C64_PAGE - 1));
        }
        if (!page.empty())
            ptr = (uint16_t)(base + off);
        page.clear();
    }
};

Ds75 *ds75_new(uint8_t addr)
{
    Ds75 *d = new Ds75;
    d->addr = addr;
    return d;
}

void ds75_set(Ds75 *d, int tenths)
{
    // 1/256 degree steps, kept to the 12-bit resolution the sensor converts with
    int raw = tenths * 256 / 10;
    d->temp = (uint16_t)(raw & 0xFFF0);
}

Ina209 *ina209_new(uint8_t addr)
{
    Ina209 *d = new Ina209;
    d->addr = addr;
    d->reg[INA209_REG_CONFIG] = 0x399F;
    ina209_set(d, 12000, 0x0100);
    return d;
}

void ina209_set(Ina209 *d, uint32_t bus_mv, uint16_t shunt_raw)
{
    d->reg[INA209_REG_BUS] = (uint16_t)(((bus_mv / 4) << 3) & 0xFFF8);
    d->reg[INA209_REG_SHUNT] = shunt_raw;
}

Powr1014a *powr1014a_new(uint8_t addr)
{
    Powr1014a *d = new Powr1014a;
    d->addr = addr;
    return d;
}

void powr1014a_set(Powr1014a *d, uint8_t mux, uint16_t code)
{
    d->code[mux & 31] = code & 0xFFF;
}

void powr1014a_set_reads(Powr1014a *d, unsigned reads)
{
    d->reads_per_conversion = reads;
}

M24c64 *m24c64_new(uint8_t addr)
{
    M24c64 *d = new M24c64;
    d->addr = addr;
    memset(d->mem, 0xFF, sizeof d->mem);   // an erased part
    return d;
}

void m24c64_load(M24c64 *d, uint32_t off, const void *data, uint32_t len)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; i < len; i++)
        d->mem[(off + i) & (M24C64_SIZE - 1)] = p[i];
}

void m24c64_peek(M24c64 *d, uint32_t off, void *data, uint32_t len)
{
    uint8_t *p = static_cast<uint8_t *>(data);
    for (uint32_t i = 0; i < len; i++)
        p[i] = d->mem[(off + i) & (M24C64_SIZE - 1)];
}

I2cDevice *as_device(Ds75 *d) { return d; }
I2cDevice *as_device(Ina209 *d) { return d; }
I2cDevice *as_device(Powr1014a *d) { return d; }
I2cDevice *as_device(M24c64 *d) { return d; }
