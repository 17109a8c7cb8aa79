// Register dispatch: a sorted table of device ranges, searched by address.
#include "plat/dev.h"

#include <algorithm>
#include <vector>

#include "plat/cpu.h"

namespace {

// The table is allocated on first use and never freed, so it outlives the destructors of other
// static objects. It holds the callers' own pointers, sorted by base and without overlaps, and a
// PLAT_DEV must stay in place until it is removed.
std::vector<const PLAT_DEV *> &devices()
{
    static std::vector<const PLAT_DEV *> *d = new std::vector<const PLAT_DEV *>;
    return *d;
}

uint32_t g_bus_errors;

bool contains(const PLAT_DEV *d, uint32_t addr, unsigned size)
{
    // The sums are 64-bit so that a range ending at the top of the address space does not wrap:
    // base 0xFFFFF000 with size 0x1000 ends at 0x100000000. An access that starts inside but runs
    // past the end is refused.
    return addr >= d->base && (uint64_t)addr + size <= (uint64_t)d->base + d->size;
}

const PLAT_DEV *lookup(uint32_t addr, unsigned size)
{
    auto &v = devices();
    // This finds the first device based above addr, so the one before it is the only candidate.
    // With bases 0x1000 and 0x2000, address 0x1800 stops at 0x2000 and steps back to 0x1000.
    auto it = std::upper_bound(v.begin(), v.end(), addr,
                               [](uint32_t a, const PLAT_DEV *d) { return a < d->base; });
    if (it == v.begin())
        return nullptr;
    const PLAT_DEV *d = *(it - 1);
    return contains(d, addr, size) ? d : nullptr;
}

uint32_t read_reg(uint32_t addr, unsigned size)
{
    plat_boundary();  // a driver polling a status bit lets the device move
    const PLAT_DEV *d = lookup(addr, size);
    // A device without a read handler faults just like an address with no device.
    if (!d || !d->read) {
        g_bus_errors++;
        plat_fault(PLAT_VEC_DSI, addr);
        return 0xFFFFFFFFu;  // what a master abort reads, when the code runs on
    }
    return d->read(d->opaque, addr - d->base, size);
}

void write_reg(uint32_t addr, uint32_t value, unsigned size)
{
    plat_boundary();
    const PLAT_DEV *d = lookup(addr, size);
    if (!d || !d->write) {
        g_bus_errors++;
        plat_fault(PLAT_VEC_DSI, addr);
        return;
    }
    d->write(d->opaque, addr - d->base, value, size);
}

}  // namespace

extern "C" int plat_dev_add(const PLAT_DEV *dev)
{
    auto &v = devices();
    // Ranges are half-open, so neighbours may touch but not overlap; lookup relies on this.
    for (const PLAT_DEV *d : v) {
        uint64_t a0 = d->base, a1 = a0 + d->size, b0 = dev->base, b1 = b0 + dev->size;
        if (b0 < a1 && a0 < b1)
            return -1;
    }
    v.insert(std::upper_bound(v.begin(), v.end(), dev,
                              [](const PLAT_DEV *a, const PLAT_DEV *b) { return a->base < b->base; }),
             dev);
    return 0;
}

extern "C" void plat_dev_remove(const PLAT_DEV *dev)
{
    auto &v = devices();
    v.erase(std::remove(v.begin(), v.end(), dev), v.end());
}

extern "C" void plat_dev_clear(void)
{
    devices().clear();
}

extern "C" const PLAT_DEV *plat_dev_find(uint32_t addr)
{
    // A one-byte probe that neither faults nor counts as a bus error.
    return lookup(addr, 1);
}

extern "C" uint8_t plat_reg_read8(uint32_t addr) { return (uint8_t)read_reg(addr, 1); }
extern "C" uint16_t plat_reg_read16(uint32_t addr) { return (uint16_t)read_reg(addr, 2); }
extern "C" uint32_t plat_reg_read32(uint32_t addr) { return read_reg(addr, 4); }
extern "C" void plat_reg_write8(uint32_t addr, uint8_t value) { write_reg(addr, value, 1); }
extern "C" void plat_reg_write16(uint32_t addr, uint16_t value) { write_reg(addr, value, 2); }
extern "C" void plat_reg_write32(uint32_t addr, uint32_t value) { write_reg(addr, value, 4); }

extern "C" uint32_t plat_bus_errors(void)
{
    return g_bus_errors;
}
