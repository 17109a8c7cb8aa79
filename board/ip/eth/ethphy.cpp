// The PHY library over the MII management registers: register access as complete busy-waited
// transactions, the PHY's identity, its resolved speed and duplex, reset and auto-negotiation.
// A read that times out gives 0xFFFF (logged), never the data register's stale contents.
#include "plat/dev.h"
#include "plat/regmap/mdio.h"
#include "rko/ethhw.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/sysinfo.h"
#include "rko/gptim.h"

namespace {

UINT32 rd(UINT32 map, UINT32 off)
{
    return plat_reg_read32(map + off);
}

void wr(UINT32 map, UINT32 off, UINT32 v)
{
    plat_reg_write32(map + off, v);
}

// Polls miimind until none of `bits` is set; false after ETH_MII_POLLS reads.
bool wait_clear(UINT32 map, UINT32 bits)
{
    // The bound keeps a dead management interface from hanging the caller. ETH_MII_POLLS counts
    // register reads, not time.
    for (UINT32 i = 0; i < ETH_MII_POLLS; i++)
        if (!(rd(map, MIIM_IND) & bits))
            return true;
    return false;
}

UINT32 now_ms()
{
    // Without a clock this is always 0, so wait_ms sees no time pass and ends on its poll budget.
    SYSTIME *t = gptim_time();
    return t != nullptr ? t->boot_msecs : 0;
}

// Waits `ms` on the millisecond clock. Each poll is a register read, at which the tick is
// taken; a clock that does not move (a stopped board) ends the wait after the poll budget.
void wait_ms(UINT32 map, UINT32 ms, UINT32 polls)
{
    UINT32 start = now_ms();
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    for (UINT32 i = 0; i < polls && now_ms() - start < ms; i++)
        (void)rd(map, MIIM_IND);
}

}  // namespace

extern "C" UINT32 eth_mii_map(void)
{
    return mpcGetCcsr() + MIIM_BASE_OFF;
}

extern "C" void ethPhyWrite(UINT32 map, UINT32 phyAddr, UINT32 reg, UINT32 value)
{
    // The PHY address goes in bits 8 to 12 and the register in bits 0 to 4, so PHY 2 register 17
    // gives 0x0211. It must be set before the data, because writing MIIM_CON starts the transfer.
    wr(map, MIIM_ADD, (phyAddr << 8 & 0x1F00) | (reg & 31));
    wr(map, MIIM_CON, value & 0xFFFF);
    // A timeout is only logged. The caller gets no result and has to read the register back if it
    // matters.
    if (!wait_clear(map, MIIMIND_BUSY))
        rko_log("ethPhyWrite", "MII write to PHY %u register %u timed out", phyAddr, reg);
}

extern "C" UINT32 ethPhyRead(UINT32 map, UINT32 phyAddr, UINT32 reg)
{
    static const char fn[] = "ethPhyRead";
    // The read command is dropped first, so that setting it below starts a new read, and any
    // transfer still running must end before the address changes.
    wr(map, MIIM_COM, 0);
    if (!wait_clear(map, MIIMIND_BUSY)) {
        rko_log(fn, "MII busy before reading PHY %u register %u", phyAddr, reg);
        return ETH_MII_TIMEOUT;
    }
    wr(map, MIIM_ADD, (phyAddr << 8 & 0x1F00) | (reg & 31));
    wr(map, MIIM_COM, MIIMCOM_READ);
    // Not busy is not enough: the data counts only once NOTVALID has cleared as well.
    if (!wait_clear(map, MIIMIND_BUSY | MIIMIND_NOTVALID)) {
        // The failure path also clears the command, leaving the interface ready for the next
        // access.
        wr(map, MIIM_COM, 0);
        rko_log(fn, "MII read of PHY %u register %u timed out", phyAddr, reg);
        return ETH_MII_TIMEOUT;
    }
    // Every successful read waits here for up to 10 ms, which dominates the run time of the loops
    // that poll a PHY register.
    wait_ms(map, 10, ETH_MII_POLLS);
    UINT32 v = rd(map, MIIM_STAT) & 0xFFFF;
    wr(map, MIIM_COM, 0);
    return v;
}

extern "C" UINT32 ethPhyGetId(UINT32 map, UINT32 phyAddr)
{
    // Joins the 16 bits of register 2 with the top 6 of register 3 and drops the low 10, which
    // hold model and revision. Registers 0x0141 and 0x0CC2 give 0x5040 | 3 = 0x5043.
    return (ethPhyRead(map, phyAddr, 2) << 6 | ethPhyRead(map, phyAddr, 3) >> 10) & 0xFFFFFFu;
}

// Picks the vendor's status register by PHY identity. The outputs are written only when speed and
// duplex were decoded. An unknown PHY is logged and also returns 0, with the outputs untouched.
extern "C" UINT32 ethPhyGetInfo(UINT32 map, UINT32 phyAddr, UINT32 *pSpeed, UINT32 *pEthStatus)
{
    UINT32 id = ethPhyGetId(map, phyAddr);
    UINT32 speed;
    bool full;
    if (id == ETH_PHY_ID_BCM5461S) {
        UINT32 aux = ethPhyRead(map, phyAddr, 25);
        if (!(aux & 0x8000))
            return 2;
        // Bits 8 to 10 hold speed and duplex as one code: 0x8500 gives 5, which is 100 full. Codes
        // 0 and 4 name no mode here and return 1.
        switch (aux >> 8 & 7) {
        case 1: speed = ETH_PHY_SPEED_10; full = false; break;
        case 2: speed = ETH_PHY_SPEED_10; full = true; break;
        case 3: speed = ETH_PHY_SPEED_100; full = false; break;
        case 5: speed = ETH_PHY_SPEED_100; full = true; break;
        case 6: speed = ETH_PHY_SPEED_1000; full = false; break;
        case 7: speed = ETH_PHY_SPEED_1000; full = true; break;
        default: return 1;
        }
    } else if (id == ETH_PHY_ID_MARVELL) {
        UINT32 st = ethPhyRead(map, phyAddr, 17);
        if (!(st & 0x0800))
            return 1;
        // Speed is in bits 14 and 15 and duplex in bit 13: 0xA800 gives speed 2, 1000, with full
        // duplex.
        switch (st >> 14 & 3) {
        case 0: speed = ETH_PHY_SPEED_10; break;
        case 1: speed = ETH_PHY_SPEED_100; break;
        case 2: speed = ETH_PHY_SPEED_1000; break;
        default:
            rko_log("ethPhyGetSpeed", "unknown speed [0x%X] read from PHY", st >> 14 & 3);
            return 1;
        }
        full = (st & 0x2000) != 0;
    } else {
        rko_log("ethPhyGetSpeed", "Unknown ID 0x%x", id);
        return 0;
    }
    if (pSpeed != nullptr)
        *pSpeed = speed;
    // Only the duplex bit changes and the rest of the word is kept, so the caller must pass in an
    // initialised status.
    if (pEthStatus != nullptr)
        *pEthStatus = full ? (*pEthStatus | ETH_STATUS_FULL) : (*pEthStatus & ~ETH_STATUS_FULL);
    return 0;
}

extern "C" UINT32 ethPhyReset(UINT32 map, UINT32 phyAddr)
{
    // Bit 15 of register 0 starts the reset, and the PHY clears it itself when done. The other
    // bits are written back as read.
    ethPhyWrite(map, phyAddr, 0, ethPhyRead(map, phyAddr, 0) | 0x8000);
    for (UINT32 i = 0; i < 100000; i++)
        if (!(ethPhyRead(map, phyAddr, 0) & 0x8000))
            return 0;
    return 1;
}

extern "C" UINT32 ethPhyInit(UINT32 map, UINT32 phyAddr)
{
    // Resets the management interface before the PHY, since every PHY access goes through it.
    wr(map, MIIM_CFG, rd(map, MIIM_CFG) | MIIMCFG_RESET);
    wr(map, MIIM_CFG, 0x10);
    if (!wait_clear(map, MIIMIND_BUSY))
        return 1;
    if (ethPhyReset(map, phyAddr) != 0)
        return 1;
    wait_ms(map, 700, 100 * ETH_MII_POLLS);
    // Bit 12 enables auto-negotiation and bit 9 restarts it.
    ethPhyWrite(map, phyAddr, 0, ethPhyRead(map, phyAddr, 0) | 0x1200);
    (void)ethPhyRead(map, phyAddr, 1);
    // Bit 5 of register 1 reports that negotiation is complete. Without a link partner the loop
    // runs out and returns 1.
    for (UINT32 i = 0; i < 100000; i++)
        if (ethPhyRead(map, phyAddr, 1) & 0x20)
            return 0;
    return 1;
}

extern "C" UINT32 ethPhyLoopbackInit(UINT32 map, UINT32 phyAddr)
{
    wr(map, MIIM_CFG, rd(map, MIIM_CFG) | MIIMCFG_RESET);
    wr(map, MIIM_CFG, 5);
    if (!wait_clear(map, MIIMIND_BUSY))
        return 1;
    // A reset follows each of these register changes before the next one is made. Their results
    // are ignored, and only the last reset, started by 0x8100, decides between success and
    // failure.
    ethPhyReset(map, phyAddr);
    ethPhyWrite(map, phyAddr, 16, ethPhyRead(map, phyAddr, 16) & ~0x300u);
    ethPhyReset(map, phyAddr);
    ethPhyWrite(map, phyAddr, 27, ethPhyRead(map, phyAddr, 27) | 0x8000);
    ethPhyReset(map, phyAddr);
    ethPhyWrite(map, phyAddr, 16, ethPhyRead(map, phyAddr, 16) & ~0x60u);
    ethPhyReset(map, phyAddr);
    // Clears bits 4 to 6 and puts 3 in that field, leaving the rest of the low 16 bits alone.
    ethPhyWrite(map, phyAddr, 20, (ethPhyRead(map, phyAddr, 20) & 0xFF8F) | 0x30);
    ethPhyWrite(map, phyAddr, 0, 0x8100);
    UINT32 i = 0;
    while (i < 100000 && (ethPhyRead(map, phyAddr, 0) & 0x8000))
        i++;
    if (i == 100000)
        return 1;
    wait_ms(map, 1000, 100 * ETH_MII_POLLS);
    // In register 0 this is loopback, full duplex and 1000 Mbit/s, with auto-negotiation off.
    ethPhyWrite(map, phyAddr, 0, 0x4140);
    return 0;
}

extern "C" void ethPhyAllReg(UINT32 map, UINT32 phyAddr)
{
    UINT32 id = ethPhyGetId(map, phyAddr);
    if (id != ETH_PHY_ID_BCM5461S && id != ETH_PHY_ID_MARVELL) {
        rko_log("ethPhyAllReg", "Unknown ID 0x%x", id);
        return;
    }
    // The values are thrown away, so the reads matter only as bus accesses. Of registers 0 to 30,
    // 27 are read on the Marvell PHY and 25 on the BCM5461S.
    for (UINT32 reg = 0; reg <= 30; reg++) {
        if ((reg >= 11 && reg <= 14) || (id == ETH_PHY_ID_BCM5461S && (reg == 21 || reg == 22)))
            continue;
        (void)ethPhyRead(map, phyAddr, reg);
    }
}
