// The first eTSEC's MII management block and the board's three PHYs on it: two BCM5461S
// (addresses 1 and 4) and a DP83848K (address 3). A cycle completes at once; the busy bit reads
// clear afterwards. A PHY reset (control bit 15) clears itself and returns the control register
// to auto-negotiation; the status registers follow the link partner a test sets.
#include <stdlib.h>

#include "mdio_int.h"
#include "plat/regmap/mdio.h"

namespace {

enum PhyKind { PHY_NONE, PHY_BCM5461S, PHY_DP83848K };

// An entry left at PHY_NONE is an address with no PHY: reads give 0xFFFF and writes vanish.
struct Phy {
    PhyKind kind = PHY_NONE;
    uint16_t reg[32] = {};
    bool up = false;
    unsigned speed = 100;
    bool full = true;
    std::vector<uint32_t> writes;
    unsigned resets = 0;
};

}  // namespace

struct MdioState {
    PLAT_DEV dev;
    uint32_t cfg = 0, com = 0, add = 0, con = 0, stat = 0;
    bool busy = false;   // a test holds the block busy: no cycle finishes
    Phy phy[32];
};

namespace {

// Rebuilds the status registers from up, speed and full, so it has to run after each change to
// those three.
void phy_refresh(Phy &p)
{
    p.reg[PHY_REG_STATUS] = (uint16_t)(0x7949 | (p.up ? PHY_STATUS_LINK : 0));
    if (p.kind == PHY_BCM5461S) {
        unsigned mode = 0;
        if (p.speed == 10)
            mode = p.full ? 2 : 1;
        else if (p.speed == 100)
            mode = p.full ? 5 : 3;
        else
            mode = p.full ? 7 : 6;
        // The mode field is filled only with the link up: 100 full gives mode 5, 100 half 3. Any
        // speed other than 10 or 100 counts as gigabit. With the link down the whole register is
        // zero.
        p.reg[BCM5461S_REG_AUXSTAT] =
            (uint16_t)((p.up ? mode << BCM5461S_AUX_MODE_SHIFT : 0) | (p.up ? BCM5461S_AUX_LINK : 0));
    } else if (p.kind == PHY_DP83848K) {
        // Unlike the BCM5461S, the speed and duplex bits stay set while the link is down.
        p.reg[DP83848K_REG_PHYSTS] = (uint16_t)((p.up ? DP83848K_STS_LINK : 0) |
                                                (p.speed == 10 ? DP83848K_STS_10MB : 0) |
                                                (p.full ? DP83848K_STS_FULL : 0));
    }
}

void phy_write(Phy &p, unsigned reg, uint16_t v)
{
    if (p.kind == PHY_NONE)
        return;
    // Logged before decoding, so resets and writes to read-only registers appear too. Register 4
    // written with 0x01E1 is logged as 0x000401E1.
    p.writes.push_back((uint32_t)reg << 16 | v);
    if (reg == PHY_REG_CONTROL && (v & PHY_CONTROL_RESET)) {
        p.resets++;
        // Only the control register returns to its default; the others keep what was written.
        p.reg[PHY_REG_CONTROL] = 0x1140;
    } else if (reg != PHY_REG_STATUS && reg != BCM5461S_REG_AUXSTAT &&
               !(p.kind == PHY_DP83848K && reg == DP83848K_REG_PHYSTS)) {
        p.reg[reg & 31] = v;
    }
    phy_refresh(p);
}

uint32_t mdio_read(void *opaque, uint32_t off, unsigned size)
{
    MdioState *s = (MdioState *)opaque;
    if (size != 4)
        return 0;
    switch (off) {
    case MIIM_CFG: return s->cfg;
    case MIIM_COM: return s->com;
    case MIIM_ADD: return s->add;
    case MIIM_CON: return s->con;
    case MIIM_STAT: return s->stat;
    case MIIM_IND: return s->busy ? MIIMIND_BUSY : 0;   // cycles finish at once
    default: return 0;
    }
}

void mdio_write(void *opaque, uint32_t off, uint32_t v, unsigned size)
{
    MdioState *s = (MdioState *)opaque;
    if (size != 4)
        return;
    // The target comes from the last MIIM_ADD write, so software must set the address first:
    // 0x0102 selects PHY 1, register 2.
    Phy &p = s->phy[(s->add >> 8) & 31];
    unsigned reg = s->add & 31;
    switch (off) {
    case MIIM_CFG: s->cfg = v & ~MIIMCFG_RESET; break;
    case MIIM_COM:
        // A read cycle runs only when the read bit goes from 0 to 1; software must clear it before
        // the next read. While busy, stat keeps its old value and the cycle is dropped, not
        // deferred.
        if ((v & MIIMCOM_READ) && !(s->com & MIIMCOM_READ) && !s->busy)
            s->stat = p.kind == PHY_NONE ? 0xFFFF : p.reg[reg];
        s->com = v;
        break;
    case MIIM_ADD: s->add = v & 0x1F1F; break;
    case MIIM_CON:
        s->con = v & 0xFFFF;
        phy_write(p, reg, (uint16_t)v);
        break;
    default: break;
    }
}

}  // namespace

MdioState *mdio_create(void)
{
    MdioState *s = new MdioState;
    s->dev.name = "mdio";
    s->dev.base = M8568_CCSR_BASE + MIIM_BASE_OFF;
    s->dev.size = MIIM_SIZE;
    s->dev.read = mdio_read;
    s->dev.write = mdio_write;
    s->dev.opaque = s;
    const struct {
        uint8_t addr;
        PhyKind kind;
        uint16_t id1, id2;
    } phys[] = {{1, PHY_BCM5461S, 0x0020, 0x60C1}, {4, PHY_BCM5461S, 0x0020, 0x60C1},
                {3, PHY_DP83848K, 0x2000, 0x5C90}};
    for (const auto &d : phys) {
        // The link starts down, until mdio_set_link raises it.
        Phy &p = s->phy[d.addr];
        p.kind = d.kind;
        p.reg[PHY_REG_CONTROL] = 0x1140;
        p.reg[2] = d.id1;
        p.reg[3] = d.id2;
        phy_refresh(p);
    }
    return s;
}

void mdio_free(MdioState *s)
{
    delete s;
}

const PLAT_DEV *mdio_dev(MdioState *s)
{
    return &s->dev;
}

void mdio_set_link(MdioState *s, uint8_t addr, bool up, unsigned speed, bool full)
{
    Phy &p = s->phy[addr & 31];
    p.up = up;
    p.speed = speed;
    p.full = full;
    phy_refresh(p);
}

// Returns a copy, which later writes or a clear do not change.
std::vector<uint32_t> mdio_phy_writes(MdioState *s, uint8_t addr)
{
    return s->phy[addr & 31].writes;
}

void mdio_phy_clear_writes(MdioState *s, uint8_t addr)
{
    s->phy[addr & 31].writes.clear();
}

unsigned mdio_phy_resets(MdioState *s, uint8_t addr)
{
    return s->phy[addr & 31].resets;
}

// Bypasses phy_write, so nothing is logged and no reset runs. A value poked into a register that
// phy_refresh computes lasts only until the next PHY write or link change.
void mdio_phy_poke(MdioState *s, uint8_t addr, unsigned reg, uint16_t value)
{
    s->phy[addr & 31].reg[reg & 31] = value;
}

void mdio_set_busy(MdioState *s, bool busy)
{
    s->busy = busy;
}
