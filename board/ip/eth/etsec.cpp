// The eTSEC driver of ports 0 and 1: controller reset and programming at level-1 define, the MAC
// started at enable, the interrupt handler that only triggers the port's service events, the
// descriptor checks, the exact-match address filter, link status and the MIB counters.
#include <string.h>

#include "plat/dev.h"
#include "plat/ram.h"
#include "plat/regmap/etsec.h"
#include "plat/regmap/mdio.h"
#include "rko/cpu.h"
#include "rko/ethhw.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/netinfo.h"
#include "rko/qzspec.h"
#include "rko/vsock.h"

namespace {

// This is a number of IEVENT reads, not a time. graceful_stop gives up after that many, so how
// long it waits depends on how fast a register read is.
const UINT32 kGracefulPolls = 100000;

void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// Ports count from 0 in this driver while mpcGetEtsec is given a number from 1, so port 0 asks for
// controller 1 and port 1 for controller 2. Register access by port number goes through here.
UINT32 base(UINT32 port)
{
    return mpcGetEtsec(port + 1);
}

UINT32 rd(UINT32 port, UINT32 off)
{
    return plat_reg_read32(base(port) + off);
}

void wr(UINT32 port, UINT32 off, UINT32 v)
{
    plat_reg_write32(base(port) + off, v);
}

// A read followed by a write, so the other bits of the register keep their value. The two steps
// are not atomic: a change made to the same register between them would be lost.
void set(UINT32 port, UINT32 off, UINT32 bits)
{
    wr(port, off, rd(port, off) | bits);
}

// Graceful stop of both directions; true when both completed in time.
bool graceful_stop(UINT32 port, UINT32 polls)
{
    set(port, ETSEC_DMACTRL, ETSEC_DMACTRL_GRS | ETSEC_DMACTRL_GTS);
    barrier();
    // The compare is against the whole mask, because receive and transmit stop separately and one
    // of them alone must not count as stopped. With polls at 0 the loop does not run and the
    // result is false.
    for (UINT32 i = 0; i < polls; i++)
        if ((rd(port, ETSEC_IEVENT) & ETSEC_EV_GRACEFUL) == ETSEC_EV_GRACEFUL)
            return true;
    return false;
}

// Sets the reset bit and clears it again, with a fence after each write so that the two reach the
// controller in that order. The other MACCFG1 bits are carried over by the reads.
void soft_reset(UINT32 port)
{
    set(port, ETSEC_MACCFG1, ETSEC_MACCFG1_SOFT_RESET);
    barrier();
    wr(port, ETSEC_MACCFG1, rd(port, ETSEC_MACCFG1) & ~ETSEC_MACCFG1_SOFT_RESET);
    barrier();
}

// An address as the station and match registers hold it: part 1 a5..a2, part 2 a1 a0.
UINT32 addr_part1(const UINT8 *a)
{
    // For the address 00:11:22:33:44:55 this gives 0x55443322, and addr_part2 gives 0x11000000.
    // The casts matter: a UINT8 is promoted to a signed int, and a byte of 0x80 or more shifted by
    // 24 would run into its sign bit.
    return (UINT32)a[5] << 24 | (UINT32)a[4] << 16 | (UINT32)a[3] << 8 | a[2];
}

UINT32 addr_part2(const UINT8 *a)
{
    return (UINT32)a[1] << 24 | (UINT32)a[0] << 16;
}

// Speed, duplex and interface mode from the link's record.
void etsecSetEthInfo(ETHCTX *ctx, const SYSIP_ETH *rec)
{
    ETHINFO *info = ctx->pEthInfo;
    UINT32 port = ctx->ethNum;
    // A missing record is read as speed 0, and further down it also selects half duplex.
    UINT32 speed = rec != nullptr ? rec->status.speed : 0;
    UINT32 mode = 0;
    // The codes kept in ethSpeed do not rise with the speed: 10 is stored as 2, 100 as 1 and 1000
    // as 3. An unknown speed is only logged; ethSpeed keeps its former value and the interface
    // mode bits end up 0.
    switch (speed) {
    case ETH_SPEED_10:
        mode = ETSEC_MACCFG2_IF_MII;
        info->ethSpeed = 2;
        break;
    case ETH_SPEED_100:
        mode = ETSEC_MACCFG2_IF_MII;
        info->ethSpeed = 1;
        break;
    case ETH_SPEED_1000:
        mode = ETSEC_MACCFG2_IF_GMII;
        info->ethSpeed = 3;
        break;
    default:
        rko_log("etsecSetEthInfo", "unknown speed [0x%X] read from PHY", speed);
        break;
    }
    // The old interface mode has to be masked out first, or a change from MII to GMII would leave
    // both sets of bits in the register. The remaining MACCFG2 bits are kept.
    UINT32 cfg2 = (rd(port, ETSEC_MACCFG2) & ~ETSEC_MACCFG2_IF_MASK) | 0x16u | mode;
    if (rec != nullptr && rec->status.mode == ETH_MODE_FULL) {
        cfg2 |= ETSEC_MACCFG2_FULL;
        info->ethStatus |= ETH_STATUS_FULL;
    } else {
        cfg2 &= ~ETSEC_MACCFG2_FULL;
        info->ethStatus &= ~ETH_STATUS_FULL;
    }
    wr(port, ETSEC_MACCFG2, cfg2);
}

// Takes back what etsecLev1Define has built once both rings exist: the rings with their buffers
// and the port's pointer to ctx. The context itself stays allocated, since it belongs to the
// caller, which frees it when define fails.
void undo_define(ETHCTX *ctx)
{
    fsethDestroyTxList(ctx);
    fsethDestroyRxList(ctx);
    ctx->pEthInfo->pEthCtx = nullptr;
}

// Where the copied counters go: register, its width, the record's field.
struct StatCopy {
    UINT32 reg;
    UINT32 bits;
    // A pointer to member, so that one loop in etsecLev1GetStats can fill fields anywhere in the
    // record from this table.
    UINT32 QZIP_ETH_STATS::*field;
};
#define S(reg, bits, field) {reg, bits, &QZIP_ETH_STATS::field}
// Two registers appear twice: ETSEC_RCSE feeds both carrier-lost fields and ETSEC_RFCS feeds
// rxFscErrors and rxCRCErrors, so each pair reports one hardware count. A new row is picked up by
// both the query and the read path of etsecLev1GetStats.
const StatCopy kStats[] = {
    S(ETSEC_TFRG, 12, txFragments),    S(ETSEC_TMCA, 22, txMulticast),
    S(ETSEC_TBCA, 22, txBroadcast),    S(ETSEC_TXPF, 16, txPause),
    S(ETSEC_TXCF, 12, txControl),      S(ETSEC_TJBR, 12, txJabber),
    S(ETSEC_TUND, 12, txUndersized),   S(ETSEC_TOVR, 12, txOversized),
    S(ETSEC_TFCS, 12, txFscErrors),    S(ETSEC_TDRP, 16, txUnderruns),
    S(ETSEC_RCSE, 16, txCarrierLost),  S(ETSEC_TDFR, 12, txDeferred),
    S(ETSEC_TEDF, 12, txExcessDeferral), S(ETSEC_TSCL, 12, txCollisions),
    S(ETSEC_TMCL, 12, txMultiCollisions), S(ETSEC_TLCL, 12, txLateCollisions),
    S(ETSEC_TXCL, 12, txExcessCollisions), S(ETSEC_TNCL, 12, txTotalCollisions),
    S(ETSEC_RFRG, 16, rxFragments),    S(ETSEC_RMCA, 22, rxMulticast),
    S(ETSEC_RBCA, 22, rxBroadcast),    S(ETSEC_RXPF, 16, rxPause),
    S(ETSEC_RXCF, 16, rxControl),      S(ETSEC_RJBR, 16, rxJabber),
    S(ETSEC_RDRP, 16, rxOverruns),     S(ETSEC_RUND, 16, rxUndersized),
    S(ETSEC_ROVR, 16, rxOversized),    S(ETSEC_RXUO, 16, rxUnknown),
    S(ETSEC_RCSE, 16, rxCarrierLost),  S(ETSEC_RFCS, 16, rxFscErrors),
    S(ETSEC_RFCS, 16, rxCRCErrors),    S(ETSEC_RFLR, 16, rxFrameLength),
    S(ETSEC_RCDE, 16, rxCodeErrors),   S(ETSEC_RALN, 16, rxAlignErrors),
};
#undef S

// Keeps the low bits of a counter: 0x12345 with 12 bits becomes 0x345. Widths of 32 and more are
// returned whole, because shifting a 32-bit value by 32 is undefined in C++.
UINT32 masked(UINT32 v, UINT32 bits)
{
    return bits >= 32 ? v : v & ((1u << bits) - 1);
}

}  // namespace

extern "C" void etsec_reset(UINT32 port)
{
    wr(port, ETSEC_RSTAT, ETSEC_RSTAT_ALL);
    wr(port, ETSEC_HAFDUP, 0x00A1F037);
    wr(port, ETSEC_MAXFRM, 0x600);
    // Interrupts are masked before the pending events are cleared, with a fence between, so that
    // an old or new event cannot interrupt while the port is being programmed.
    wr(port, ETSEC_IMASK, 0);
    barrier();
    wr(port, ETSEC_IEVENT, 0xFFFFFFFFu);
    barrier();
    wr(port, ETSEC_FIFO_RX_ALARM, 0x40);
    wr(port, ETSEC_FIFO_RX_ALARM_SHUTOFF, 0x80);
    wr(port, ETSEC_FIFO_TX_THR, 0x80);
    wr(port, ETSEC_FIFO_TX_STARVE, 0x40);
    wr(port, ETSEC_FIFO_TX_STARVE_SHUTOFF, 0x80);
    wr(port, ETSEC_TSTAT, ETSEC_TSTAT_ALL);
    wr(port, ETSEC_DFVLAN, 0x81000000u);
    wr(port, ETSEC_TQUEUE, 0x8000);
    wr(port, ETSEC_RQUEUE, 0x00800080u);
    wr(port, ETSEC_MACCFG1, 0);
    wr(port, ETSEC_MACCFG2, 0x7000);
    wr(port, ETSEC_IPGIFG, 0x40605060u);
    wr(port, ETSEC_HAFDUP, 0x00A1F037);
    wr(port, ETSEC_MAXFRM, 0x600);
    // The MII management registers are reached through a map that takes no port number, so they
    // are written during port 0's reset only and port 1's reset leaves them alone.
    if (port == 0)
        plat_reg_write32(eth_mii_map() + MIIM_CFG, 7);
    wr(port, ETSEC_CAM1, 0xFE03FFFFu);
    wr(port, ETSEC_CAM2, 0x000FFFFDu);
    wr(port, ETSEC_FIFOCFG, 0xC0);
    // With the ring bases and pointers at 0 the controller holds no address of an earlier ring;
    // etsecLev1Define writes the new bases once the rings exist. DMACTRL is cleared here too,
    // before graceful_stop sets its stop bits.
    static const UINT32 cleared[] = {ETSEC_RCTRL, ETSEC_DMACTRL, ETSEC_TCTRL, ETSEC_TBASE(0),
                                     ETSEC_RBASE(0), ETSEC_TBPTR(0), ETSEC_RBPTR(0), ETSEC_IFSTAT};
    for (UINT32 off : cleared)
        wr(port, off, 0);
    graceful_stop(port, kGracefulPolls + 1);
    soft_reset(port);
}

// Brings the port from reset to ready but not yet running: the MAC is started by etsecLev1Enable.
// Returns 0 on success; on any other value the rings made here have been freed again, and the
// context is left to the caller.
extern "C" UINT32 etsecLev1Define(ETHCTX *ctx, ETH_HW_CFG *cfg, TASK_SQE *, TASK_SQE *, void *)
{
    static const char fn[] = "etsecLev1Define";
    UINT32 port = ctx->ethNum;
    etsec_reset(port);
    // This second stop is the one whose outcome counts; the result of the stop inside etsec_reset
    // is not looked at. A timeout ends the define before any memory has been taken.
    if (!graceful_stop(port, kGracefulPolls))
        return 1;
    soft_reset(port);
    wr(port, ETSEC_ECNTRL, 0x5000);
    wr(port, ETSEC_MACSTNADDR1, addr_part1(cfg->ethAddr));
    wr(port, ETSEC_MACSTNADDR2, addr_part2(cfg->ethAddr));
    UINT32 phy = qzspec_eth_getPhyAddr(port);
    if (phy == QZSPEC_ERR_ETH_PORT) {
        rko_log(fn, "Error: 0x%08X Getting Phy address", phy);
        return 1;
    }
    ctx->hwDevSpec->ethPhyAddr = phy;
    etsecSetEthInfo(ctx, ethernet_sysip(ctx->pEthInfo->ifNum));
    // The controller may fill this many bytes per receive buffer, so the value must not exceed the
    // buffer size of the receive pool. fsethHwCreate makes that pool with the same constant.
    wr(port, ETSEC_MRBLR, ETH_RX_BUFFER);
    wr(port, ETSEC_RCTRL, ETSEC_RCTRL_EMEN);
    wr(port, ETSEC_IEVENT, 0xFFFFFFFFu);
    wr(port, ETSEC_IMASK, 0);
    wr(port, ETSEC_DMACTRL, 0xC2);
    wr(port, ETSEC_ATTR, 0xC0);
    barrier();
    UINT32 st = fsethCreateRxList(ctx);
    if (st != 0)
        return st;
    // The controller needs the address as its DMA sees it, hence the conversion of the descriptor
    // pointer. This can only follow fsethCreateRxList, which sets pHeadRxFsBD.
    wr(port, ETSEC_RBASE(0), plat_ram_addr(ctx->hwDevSpec->pHeadRxFsBD));
    wr(port, ETSEC_RQUEUE, 0x80);
    st = fsethCreateTxList(ctx);
    // Only the receive ring has to be undone here, because a failed fsethCreateTxList leaves no
    // ring memory behind.
    if (st != 0) {
        fsethDestroyRxList(ctx);
        return st;
    }
    wr(port, ETSEC_TBASE(0), plat_ram_addr(ctx->hwDevSpec->pHeadTxFsBD));
    barrier();
    ctx->pEthInfo->pEthCtx = ctx;
    UINT32 irq = qzspec_eth_getInterrupt(port);
    if (irq == QZSPEC_ERR_ETH_PORT) {
        rko_log(fn, "Error: 0x%08X Getting ISR", irq);
        undo_define(ctx);
        return irq;
    }
    // The handler is registered with a key instead of a pointer. etsecIsr gets that key as its
    // argument and turns it back into the context through eth_isr_ctx.
    st = register_isr(etsecIsr, eth_ctx_key(ctx), irq);
    if (st != 0) {
        rko_log(fn, "Error: 0x%08X Registering ISR", st);
        undo_define(ctx);
        return st;
    }
    // Unmasking comes last, when the rings, the port's context pointer and the handler are all in
    // place. Any earlier, an interrupt could arrive with nobody to take it.
    wr(port, ETSEC_IMASK, 0x30308080u);
    barrier();
    return 0;
}

// Every enable starts the MAC, restarts the rings at their first descriptors and programs the
// match table (the broadcast address first when it is empty).
extern "C" UINT32 etsecLev1Enable(ETHCTX *ctx)
{
    if (ctx == nullptr || ctx->id != ETHCTX_ID)
        return ETH_ERR_CONTEXT;
    UINT32 port = ctx->ethNum;
    // fsethLev1Enable has just put txFree, txComp and rxComp back to the first record. The
    // controller must start at the same descriptors, or the two sides would wait on different
    // ones.
    wr(port, ETSEC_TBASE(0), plat_ram_addr(ctx->hwDevSpec->pHeadTxFsBD));
    wr(port, ETSEC_RBASE(0), plat_ram_addr(ctx->hwDevSpec->pHeadRxFsBD));
    wr(port, ETSEC_MACCFG1, ETSEC_MACCFG1_RX_EN | ETSEC_MACCFG1_TX_EN);
    barrier();
    etsecLev1UpdateStatus(ctx);
    if (ctx->mcastTbl.mcastCount == 0) {
        memset(ctx->mcastTbl.mcastAddr[0], 0xFF, 6);
        ctx->mcastTbl.mcastCount = 1;
    }
    return etsecSendMCastSetupCmd(ctx);
}

extern "C" UINT32 etsecLev1UpdateStatus(ETHCTX *ctx)
{
    return fsethUpdateStatus(ctx, etsecSetEthInfo);
}

// Sorts a received descriptor into good, note or drop. The checks run in sequence and a later one
// overwrites lastError: a frame with both the miss and the CRC bit raises both counts, but reports
// ETH_RX_ERR_CRC and is dropped.
extern "C" UINT32 etsecLev1CheckRxErrors(ETHCTX *ctx, UINT8 *fsbd)
{
    UINT16 f = fsbd_flag(fsbd);
    FS_ETHCTX *fs = ctx->hwDevSpec;
    // A truncated frame returns at once, so its other error bits are neither counted nor reported.
    if (f & FSBD_RX_TRUNC) {
        fs->stats.rxTrunc++;
        ctx->lastError = ETH_RX_ERR_TRUNC;
        return ETH_RX_DROP;
    }
    UINT32 result = ETH_RX_GOOD;
    // The one condition that is recorded without losing the frame: fsethLev1Rx discards only on
    // ETH_RX_DROP, so a frame marked ETH_RX_NOTE is still delivered.
    if (f & FSBD_RX_MISS) {
        fs->stats.rxMiss++;
        ctx->lastError = ETH_RX_ERR_MISS;
        result = ETH_RX_NOTE;
    }
    if (f & FSBD_RX_LONG) {
        ctx->lastError = ETH_RX_ERR_LONG;
        result = ETH_RX_DROP;
    }
    if (f & FSBD_RX_SHORT) {
        ctx->lastError = ETH_RX_ERR_SHORT;
        result = ETH_RX_DROP;
    }
    if (f & FSBD_RX_OVERRUN) {
        fs->stats.rxFifoOverrun++;
        ctx->lastError = ETH_RX_ERR_OVERRUN;
        result = ETH_RX_DROP;
    }
    if (f & FSBD_RX_CRC) {
        fs->stats.rxCRCErrors++;
        ctx->lastError = ETH_RX_ERR_CRC;
        result = ETH_RX_DROP;
    }
    if (f & FSBD_RX_NONOCTET) {
        ctx->lastError = ETH_RX_ERR_NONOCTET;
        result = ETH_RX_DROP;
    }
    return result;
}

extern "C" UINT32 etsecLev1CheckTxErrors(ETHCTX *ctx, UINT8 *fsbd)
{
    UINT16 f = fsbd_flag(fsbd);
    static const ETH_TX_CHECK bits[] = {
        {FSBD_TX_DEFER, ETH_TX_ERR_DEFER, 0},       {FSBD_TX_LATECOL, ETH_TX_ERR_LATECOL, 1},
        {FSBD_TX_RETRYLIM, ETH_TX_ERR_RETRYLIM, 1}, {FSBD_TX_UNDERRUN, ETH_TX_ERR_UNDERRUN, 1},
        {FSBD_TX_TRUNC, ETH_TX_ERR_TRUNC, 1},
    };
    UINT32 result = fsethCheckTxBits(ctx, f, bits, sizeof bits / sizeof bits[0]);
    // Written after each descriptor that is checked, whether or not it failed, because a transmit
    // error can halt the queue and writing ones to the halt bits lets it go on.
    wr(ctx->ethNum, ETSEC_TSTAT, ETSEC_TSTAT_ALL);
    return result;
}

extern "C" UINT32 etsecLev1ClearInterrupts(ETHCTX *ctx)
{
    if (ctx != nullptr && ctx->id == ETHCTX_ID)
        wr(ctx->ethNum, ETSEC_IEVENT, 0xFFFFFFFFu);
    return 0;
}

// Entry i of the table into match entry i; entries behind the table are cleared.
extern "C" UINT32 etsecSendMCastSetupCmd(ETHCTX *ctx)
{
    UINT32 port = ctx->ethNum;
    // All match entries are written every time, so adding and deleting need no separate code. With
    // three addresses in the table, entries 0 to 2 are loaded and the rest are set to 0, which
    // removes leftovers of a longer table.
    for (UINT32 i = 0; i < ETH_ETSEC_MATCH_ENTRIES; i++) {
        const UINT8 *m = ctx->mcastTbl.mcastAddr[i];
        bool used = i < ctx->mcastTbl.mcastCount;
        wr(port, ETSEC_MATCH1(i), used ? addr_part1(m) : 0);
        wr(port, ETSEC_MATCH2(i), used ? addr_part2(m) : 0);
    }
    barrier();
    return 0;
}

// The table holds 16 addresses, the controller 15: a sixteenth is refused (and taken out of the
// table again by the caller).
extern "C" UINT32 etsecLev1AddMCastAddr(ETHCTX *ctx, const UINT8 *)
{
    // The new address is already counted here. A count of 15 still fits, 16 is refused, and the
    // match registers then keep their former contents.
    if (ctx->mcastTbl.mcastCount > ETH_ETSEC_MATCH_ENTRIES)
        return ETH_API_ERR_MCAST_FULL;
    return etsecSendMCastSetupCmd(ctx);
}

// The address argument is not used: the table is written out as it stands, so the entry must have
// been removed from it before this call.
extern "C" UINT32 etsecLev1DelMCastAddr(ETHCTX *ctx, const UINT8 *)
{
    return etsecSendMCastSetupCmd(ctx);
}

// One call with three uses, chosen by zeroflag: ETH_STATS_QUERY marks the fields this controller
// fills with all ones, any other nonzero value clears the counters, and 0 reads them. The record
// is zeroed first in each case, so fields without a counter stay 0.
extern "C" UINT32 etsecLev1GetStats(ETHCTX *ctx, ETH_HW_STATS *stats, UINT32 zeroflag)
{
    if (!fsethCtxValid(ctx) || stats == nullptr || stats->ipEthStats == nullptr)
        return ETH_ERR_CONTEXT;
    QZIP_ETH_STATS *s = stats->ipEthStats;
    memset(s, 0, 260);
    UINT32 port = ctx->ethNum;
    if (zeroflag == ETH_STATS_QUERY) {
        s->comm.tx.frames = s->comm.tx.bytes = s->comm.rx.frames = s->comm.rx.bytes = 0xFFFFFFFFu;
        for (const StatCopy &c : kStats)
            s->*c.field = 0xFFFFFFFFu;
        return 0;
    }
    if (zeroflag != 0) {
        set(port, ETSEC_ECNTRL, ETSEC_ECNTRL_CLRCNT);
        ctx->hwDevSpec->stats.rxCRCErrors = 0;
        return 0;
    }
    // The packet counters are 22 bits wide and wrap at 4194304, while the byte counters use the
    // full 32 bits. A caller that wants totals has to allow for both.
    s->comm.tx.frames = masked(rd(port, ETSEC_TPKT), 22);
    s->comm.tx.bytes = rd(port, ETSEC_TBYT);
    s->comm.rx.frames = masked(rd(port, ETSEC_RPKT), 22);
    s->comm.rx.bytes = rd(port, ETSEC_RBYT);
    for (const StatCopy &c : kStats)
        s->*c.field = masked(rd(port, c.reg), c.bits);
    return 0;
}

// Does no frame work itself: it wakes the transmit and receive service events and acknowledges
// what it saw. One interrupt may stand for many frames, so isrPktPerf counts interrupts here, not
// frames.
extern "C" void etsecIsr(UINT32 key)
{
    static const char fn[] = "etsecIsr";
    ETHCTX *ctx = eth_isr_ctx(key, fn);
    if (ctx == nullptr)
        return;
    UINT32 port = ctx->ethNum;
    UINT32 ev = rd(port, ETSEC_IEVENT);
    if (ev & ETSEC_EV_TX) {
        if (pIPnetInfo != nullptr)
            pIPnetInfo->isrPktPerf.txCounter++;
        task_triggerevt(ctx->txEvent);
    }
    if (ev & ETSEC_EV_RX) {
        if (pIPnetInfo != nullptr)
            pIPnetInfo->isrPktPerf.rxCounter++;
        task_triggerevt(ctx->rxEvent);
    }
    if (ev & ETSEC_EV_EBERR)
        wr(port, ETSEC_RSTAT, rd(port, ETSEC_RSTAT) & ETSEC_RSTAT_ALL);
    // The controller had a frame to store but no free receive descriptor. The event is counted,
    // and writing the set halt bits back to RSTAT clears them so that reception resumes.
    if (ev & ETSEC_EV_BSY) {
        ctx->hwDevSpec->rxOutOfResources++;
        wr(port, ETSEC_RSTAT, rd(port, ETSEC_RSTAT) & ETSEC_RSTAT_ALL);
    }
    // Only the bits read at the top are acknowledged. An event of another kind that came up in the
    // meantime stays pending and raises its own interrupt.
    wr(port, ETSEC_IEVENT, ev);
    barrier();
}
