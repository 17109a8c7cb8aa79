// The UCC Ethernet driver of port 2 (QUICC Engine UCC 1): the UCC's FIFOs and clocks, the RX and
// TX global parameters and the INITENET command in multi-user RAM at level-1 define, the MAC
// started at enable, the interrupt handler on QE vector 32, descriptor checks, link status and
// the MAC and firmware counters. The UCC has no address filter of its own.
#include <string.h>

#include "plat/dev.h"
#include "plat/ram.h"
#include "plat/regmap/etsec.h"
#include "plat/regmap/ucceth.h"
#include "rko/ethhw.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/netinfo.h"
#include "rko/qe.h"
#include "rko/qzspec.h"
#include "rko/vsock.h"

namespace {

const UINT32 kUcc = 1;
const UINT32 kMuramBase = 0x6000;

// A full fence: writes to the rings and parameter areas are ordered before the command or enable
// that follows.
void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// Register offsets are relative to the UCC's block inside the QUICC Engine, whose base is asked
// for on each access.
UINT32 ucc(UINT32 off)
{
    return mpcGetQE() + QE_UCC_OFF(kUcc) + off;
}

UINT32 rd(UINT32 off)
{
    return plat_reg_read32(ucc(off));
}

void wr(UINT32 off, UINT32 v)
{
    plat_reg_write32(ucc(off), v);
}

void mu32(UINT32 muoff, UINT32 v)
{
    plat_reg_write32(qe_muram_addr(muoff), v);
}

void mu16(UINT32 muoff, UINT32 v)
{
    plat_reg_write16(qe_muram_addr(muoff), (UINT16)v);
}

void mu8(UINT32 muoff, UINT32 v)
{
    plat_reg_write8(qe_muram_addr(muoff), (UINT8)v);
}

// Takes a full address, unlike the mu helpers, which take an offset into multi-user RAM. The
// statistics bases kept in FS_ETHCTX are already full addresses.
UINT32 mr32(UINT32 addr)
{
    return plat_reg_read32(addr);
}

// A zeroed area of multi-user RAM ("uccEthL1Def(n)"); QE_MURAM_NONE when it does not fit.
UINT32 area(unsigned n, UINT32 size, UINT32 align)
{
    static const char *const names[] = {"uccEthL1Def(1)", "uccEthL1Def(2)", "uccEthL1Def(3)",
                                        "uccEthL1Def(4)", "uccEthL1Def(5)", "uccEthL1Def(6)",
                                        "uccEthL1Def(7)", "uccEthL1Def(8)", "uccEthL1Def(9)",
                                        "uccEthL1Def(10)", "uccEthL1Def(11)"};
    // n counts from 1 to 11; the name table has no entry beyond that.
    UINT32 off = qe_muram_alloc(names[n - 1], size, align);
    if (off == QE_MURAM_NONE)
        return off;
    // Clearing goes a word at a time, so size must be a multiple of four or the last write would
    // run past the area: 40 bytes take ten writes.
    for (UINT32 i = 0; i < size; i += 4)
        mu32(off + i, 0);
    return off;
}

// The station address goes into the registers last octet first. Octets 1, 2, 3, 4, 5, 6 give
// 0x06050403 here and 0x02010000 from addr_part2.
UINT32 addr_part1(const UINT8 *a)
{
    return (UINT32)a[5] << 24 | (UINT32)a[4] << 16 | (UINT32)a[3] << 8 | a[2];
}

UINT32 addr_part2(const UINT8 *a)
{
    return (UINT32)a[1] << 24 | (UINT32)a[0] << 16;
}

// Programs the MAC for the speed and duplex in the link's record, both at define and as the
// callback of fsethUpdateStatus. A null record counts as speed 0: it is logged, no interface mode
// is set, and the MAC goes to half duplex.
void uccethSetEthInfo(ETHCTX *ctx, const SYSIP_ETH *rec)
{
    ETHINFO *info = ctx->pEthInfo;
    UINT32 speed = rec != nullptr ? rec->status.speed : 0;
    UINT32 mode = 0;
    if (speed == ETH_SPEED_10 || speed == ETH_SPEED_100)
        mode = ETSEC_MACCFG2_IF_MII;
    else if (speed == ETH_SPEED_1000)
        mode = ETSEC_MACCFG2_IF_GMII;
    else
        rko_log("uccethSetEthInfo", "unknown speed [0x%X] read from PHY", speed);
    // The old interface mode is masked out first; otherwise a link dropping from 1000 to 100 would
    // keep the GMII bits beside the MII ones.
    UINT32 cfg2 = (rd(UCC_MACCFG2) & ~ETSEC_MACCFG2_IF_MASK) | 0x16u | mode;
    // The duplex bit in ethStatus is changed together with the MAC's, so the two agree.
    if (rec != nullptr && (rec->status.mode & 2)) {
        cfg2 |= ETSEC_MACCFG2_FULL;
        info->ethStatus |= ETH_STATUS_FULL;
    } else {
        cfg2 &= ~ETSEC_MACCFG2_FULL;
        info->ethStatus &= ~ETH_STATUS_FULL;
    }
    wr(UCC_MACCFG2, cfg2);
    info->ethSpeed = speed;
}

// For failures after init_enet has succeeded, when both rings exist. Clearing pEthCtx withdraws
// the context that uccethLev1Define has already published.
void undo_define(ETHCTX *ctx)
{
    fsethDestroyTxList(ctx);
    fsethDestroyRxList(ctx);
    ctx->pEthInfo->pEthCtx = nullptr;
}

// The parameter areas and the INITENET command; 0, or 1 when multi-user RAM ran out.
UINT32 init_enet(ETHCTX *ctx)
{
    static const char fn[] = "uccethLev1Define";
    FS_ETHCTX *fs = ctx->hwDevSpec;
    UINT32 rxg = area(1, UCC_RXG_BYTES, 64);
    UINT32 rq = area(2, 40, 256);
    UINT32 rmon = area(3, UCC_RXC_BYTES, 4);
    UINT32 rbdq = area(4, UCC_RBDQ_BYTES, 8);
    // The transmit list does not exist yet, so there is nothing to undo here; the caller destroys
    // the receive list.
    if (rxg == QE_MURAM_NONE || rq == QE_MURAM_NONE || rmon == QE_MURAM_NONE ||
        rbdq == QE_MURAM_NONE)
        return 1;
    mu32(rxg + UCC_RXG_RQPTR, rq);
    mu16(rxg + UCC_RXG_TYPEORLEN, 0x0C00);
    mu32(rxg + UCC_RXG_RMONBASE, rmon);
    // Kept as a full address for uccethLev1GetStats, which reads the firmware counters from it.
    fs->rxStats = qe_muram_addr(rmon);
    mu32(rxg + UCC_RXG_INTCOAL, 0);
    mu32(rxg + UCC_RXG_BUSYVEC, 0);
    mu8(rxg + UCC_RXG_RSTATE, 0x30);
    mu32(rxg + UCC_RXG_OVSKIP, 0);
    mu16(rxg + UCC_RXG_MRBLR, ETH_RX_BUFFER);
    // The receive ring must already exist, which is why uccethLev1Define calls fsethCreateRxList
    // before this function.
    mu32(rbdq + UCC_RBDQ_BASE, plat_ram_addr(fs->pHeadRxFsBD));
    mu32(rxg + UCC_RXG_RBDQPTR, rbdq);
    mu16(rxg + UCC_RXG_MFLR, 1518);
    mu16(rxg + UCC_RXG_MINFLR, 64);
    mu16(rxg + UCC_RXG_MAXD1, 1520);
    mu16(rxg + UCC_RXG_MAXD2, 1520);
    mu32(rxg + UCC_RXG_REMODER, 0x1000);
    // From here on a failure has to destroy the transmit list before returning, because the caller
    // undoes only the receive side.
    UINT32 st = fsethCreateTxList(ctx);
    if (st != 0)
        return st;
    UINT32 txg = area(5, UCC_TXG_BYTES, 64);
    UINT32 sq = area(6, UCC_SQ_BYTES, 32);
    UINT32 tmon = area(7, UCC_TXC_BYTES, 4);
    UINT32 tq = area(8, 136, 256);
    UINT32 rxth = area(9, 128, 128);
    UINT32 txth = area(10, 64, 64);
    UINT32 init = area(11, UCC_INIT_BYTES, 64);
    if (txg == QE_MURAM_NONE || sq == QE_MURAM_NONE || tmon == QE_MURAM_NONE ||
        tq == QE_MURAM_NONE || rxth == QE_MURAM_NONE || txth == QE_MURAM_NONE ||
        init == QE_MURAM_NONE) {
        fsethDestroyTxList(ctx);
        return 1;
    }
    UINT32 ring = plat_ram_addr(fs->pHeadTxFsBD);
    mu16(txg + UCC_TXG_TEMODER, 0xC100);
    mu32(sq + UCC_SQ_BDRINGBASE, ring);
    // This is the address of the last descriptor itself, not the end of the ring, hence
    // ETH_RING_SIZE - 1.
    mu32(sq + UCC_SQ_LASTBD, ring + (ETH_RING_SIZE - 1) * FSBD_SIZE);
    mu32(txg + UCC_TXG_SQPTR, sq);
    mu32(txg + UCC_TXG_SCHEDBASE, 0);
    mu32(txg + UCC_TXG_RMONBASE, tmon);
    fs->txStats = qe_muram_addr(tmon);
    mu32(txg + UCC_TXG_TSTATE, 0x30000000u);
    mu32(txg + UCC_TXG_TQPTR, tq);
    mu8(init + UCC_INIT_RES1, 6);
    mu8(init + UCC_INIT_RES2, 0x30);
    mu8(init + UCC_INIT_RES3, 0xFF);
    mu8(init + UCC_INIT_RES4, 0);
    mu16(init + UCC_INIT_RES5, 0x0400);
    // The areas are aligned to 64 or 128 bytes, so the low bits of their offsets are zero and can
    // carry the 3 without changing the address.
    mu32(init + UCC_INIT_RGF_RXGLOBAL, 0x11000000u | rxg | 3);
    // The number from qe_get_snum goes in the top byte: 4 would give 0x04000003. The calls are
    // made in the order receive global, receive thread, transmit thread.
    mu32(init + UCC_INIT_RXGLOBAL_SNUM, qe_get_snum() << 24 | 3);
    mu32(init + UCC_INIT_RXTHREAD(0), qe_get_snum() << 24 | rxth | 3);
    mu32(init + UCC_INIT_TXGLOBAL, txg | 3);
    mu32(init + UCC_INIT_TXTHREAD(0), qe_get_snum() << 24 | txth | 3);
    // The parameters must be in multi-user RAM before the command makes the engine read them.
    barrier();
    if (qeIssueCmd(QE_CMD_INIT_TX_RX, QE_SBC_UCC1, QE_UCC_INITENET_PROTO, init) != 0) {
        rko_log(fn, "INITENET command failed");
        fsethDestroyTxList(ctx);
        return 1;
    }
    return 0;
}

// One firmware counter and the statistics field it fills. word is an index of 32-bit words, so it
// is multiplied by 4 to get a byte offset; rx picks the receive or the transmit block. A row added
// to the table is both read and reported as supported by uccethLev1GetStats.
struct FwCopy {
    bool rx;
    UINT32 word;
    UINT32 QZIP_ETH_STATS::*field;
};
#define T(w, f) {false, UCC_TXC_##w, &QZIP_ETH_STATS::f}
#define R(w, f) {true, UCC_RXC_##w, &QZIP_ETH_STATS::f}
const FwCopy kFw[] = {
    T(FRLOSTINMACTXER, txUnderruns),   T(TXPKTSJUMBO, txOversized),
    T(CARRIERSENSEERTX, txCarrierLost), T(TXFREXCESSIVEDEFER, txExcessDeferral),
    T(SICOLTX, txCollisions),          T(MULCOLTX, txMultiCollisions),
    T(LATECOLTXFR, txLateCollisions),  T(FRABORTDUECOL, txExcessCollisions),
    R(PAUSEFR, rxPause),               R(DROPBSY, rxOverruns),
    R(RUNT, rxUndersized),             R(OUTRANGELENRXER, rxOversized),
    R(FRRXFCSER, rxFscErrors),         R(FRALIGNER, rxAlignErrors),
    R(INRANGELENRXER, rxFrameLength),  R(SYMBOLERROR, rxCodeErrors),
};
#undef T
#undef R

// Like FwCopy, but for counters in MAC registers. The mask drops bits that are not part of the
// count: a TXCF reading of 0x00010005 is stored as 5.
struct RegCopy {
    UINT32 reg;
    UINT32 mask;
    UINT32 QZIP_ETH_STATS::*field;
};
const RegCopy kRegs[] = {
    {UCC_TMCA, 0xFFFFFFFFu, &QZIP_ETH_STATS::txMulticast},
    {UCC_TBCA, 0xFFFFFFFFu, &QZIP_ETH_STATS::txBroadcast},
    {UCC_TXCF, 0xFFFFu, &QZIP_ETH_STATS::txPause},
    {UCC_RMCA, 0xFFFFFFFFu, &QZIP_ETH_STATS::rxMulticast},
    {UCC_RBCA, 0xFFFFFFFFu, &QZIP_ETH_STATS::rxBroadcast},
};

}  // namespace

// Has to run before the other multi-user RAM allocations of a define, since it sets the base they
// start from. GUMR is written last, and only once both FIFOs have memory.
extern "C" UINT32 uccEthSetup(UINT32 n)
{
    static const char fn[] = "uccEthSetup";
    UINT32 base = mpcGetQE() + QE_UCC_OFF(n);
    plat_reg_write8(base + UCC_GUEMR, plat_reg_read8(base + UCC_GUEMR) | UCC_GUEMR_FAST);
    plat_reg_write16(base + UCC_URFS, 512);
    plat_reg_write16(base + UCC_URFET, 256);
    plat_reg_write16(base + UCC_URFSET, 384);
    qe_muram_alloc_base = kMuramBase;
    qeAssignPage(0, kMuramBase);
    qeAssignPage(1, kMuramBase);
    UINT32 rxf = qe_muram_alloc(fn, 512, 8);
    if (rxf == QE_MURAM_NONE) {
        rko_log(fn, "cannot allocate memory for Rx VFIFO");
        return 1;
    }
    plat_reg_write32(base + UCC_URFB, rxf);
    plat_reg_write16(base + UCC_UTFS, 512);
    plat_reg_write16(base + UCC_UTFET, 128);
    UINT32 txf = qe_muram_alloc(fn, 512, 8);
    if (txf == QE_MURAM_NONE) {
        rko_log(fn, "cannot allocate memory for Tx VFIFO");
        return 1;
    }
    plat_reg_write32(base + UCC_UTFB, txf);
    plat_reg_write32(base + UCC_GUMR, UCC_GUMR_ETHERNET);
    return 0;
}

// Brings the port up to the point where uccethLev1Enable can start it. Each failure undoes just
// what has been built so far: nothing before the receive list exists, that list alone if init_enet
// fails, and everything through undo_define after that.
extern "C" UINT32 uccethLev1Define(ETHCTX *ctx, ETH_HW_CFG *cfg, TASK_SQE *, TASK_SQE *, void *)
{
    static const char fn[] = "uccethLev1Define";
    if (uccEthSetup(kUcc) != 0)
        return 1;
    UINT32 qe = mpcGetQE();
    plat_reg_write32(qe + QE_CMXGCR, plat_reg_read32(qe + QE_CMXGCR) & ~0x7000u);
    plat_reg_write32(qe + QE_CMXUCR(1), plat_reg_read32(qe + QE_CMXUCR(1)) | 0x00590000u);
    wr(UCC_UPSMR, rd(UCC_UPSMR) | UCC_UPSMR_RMM);
    wr(UCC_MACSTNADDR1, addr_part1(cfg->ethAddr));
    wr(UCC_MACSTNADDR2, addr_part2(cfg->ethAddr));
    UINT32 phy = qzspec_eth_getPhyAddr(ctx->ethNum);
    if (phy == QZSPEC_ERR_ETH_PORT) {
        rko_log(fn, "Error: 0x%08X Getting Phy address", phy);
        return 1;
    }
    ctx->hwDevSpec->ethPhyAddr = phy;
    uccethSetEthInfo(ctx, ethernet_sysip(ctx->pEthInfo->ifNum));
    // Pending events are cleared before the mask opens, so that leftovers from an earlier run do
    // not raise the first interrupt.
    wr(UCC_UCCE, 0xFFFFFFFFu);
    wr(UCC_UCCM, 0);
    wr(UCC_UCCM, 0x09010101u);
    barrier();
    UINT32 st = fsethCreateRxList(ctx);
    if (st != 0)
        return st;
    st = init_enet(ctx);
    // init_enet has already removed its transmit list on failure, so only the receive list
    // remains.
    if (st != 0) {
        fsethDestroyRxList(ctx);
        return st;
    }
    ctx->pEthInfo->pEthCtx = ctx;
    UINT32 irq = qzspec_eth_getInterrupt(ctx->ethNum);
    // Here the error code itself is returned, whereas a failed PHY lookup above returns 1.
    if (irq == QZSPEC_ERR_ETH_PORT) {
        rko_log(fn, "Error: 0x%08X Getting ISR", irq);
        undo_define(ctx);
        return irq;
    }
    // The handler receives a 32-bit key rather than the context pointer; eth_isr_ctx turns it back
    // into the context.
    st = qe_register_isr(uccethIsr, eth_ctx_key(ctx), irq);
    if (st != 0) {
        rko_log(fn, "Error: 0x%08X Registering ISR", st);
        undo_define(ctx);
        return st;
    }
    return 0;
}

// The transmitter and receiver start again at their rings' first descriptors.
extern "C" UINT32 uccethLev1Enable(ETHCTX *ctx)
{
    if (ctx == nullptr || ctx->id != ETHCTX_ID)
        return ETH_ERR_CONTEXT;
    wr(UCC_MACCFG1, rd(UCC_MACCFG1) | ETSEC_MACCFG1_RX_EN | ETSEC_MACCFG1_TX_EN);
    // Both enables go low before they go high, because on a port already running a single write
    // would change nothing and cause no restart.
    wr(UCC_GUMR, rd(UCC_GUMR) & ~(UCC_GUMR_ENT | UCC_GUMR_ENR));
    wr(UCC_GUMR, rd(UCC_GUMR) | UCC_GUMR_ENT | UCC_GUMR_ENR);
    barrier();
    // The link may have changed since the define, so speed and duplex are brought up to date after
    // the start.
    uccethLev1UpdateStatus(ctx);
    return 0;
}

extern "C" UINT32 uccethLev1UpdateStatus(ETHCTX *ctx)
{
    return fsethUpdateStatus(ctx, uccethSetEthInfo);
}

// The eTSEC's receive checks without its truncation bit.
extern "C" UINT32 uccethLev1CheckRxErrors(ETHCTX *ctx, UINT8 *fsbd)
{
    // The bit is removed from a copy, so the descriptor in the ring keeps its flags as the
    // hardware wrote them.
    UINT8 copy[FSBD_SIZE];
    memcpy(copy, fsbd, FSBD_SIZE);
    fsbd_set_flag(copy, (UINT16)(fsbd_flag(fsbd) & ~FSBD_RX_TRUNC));
    return etsecLev1CheckRxErrors(ctx, copy);
}

extern "C" UINT32 uccethLev1CheckTxErrors(ETHCTX *ctx, UINT8 *fsbd)
{
    UINT16 f = fsbd_flag(fsbd);
    static const ETH_TX_CHECK bits[] = {
        {FSBD_UCC_TX_DEFER, ETH_TX_ERR_DEFER, 0},   {FSBD_TX_LATECOL, ETH_TX_ERR_LATECOL, 1},
        {FSBD_TX_RETRYLIM, ETH_TX_ERR_RETRYLIM, 1}, {FSBD_TX_UNDERRUN, ETH_TX_ERR_UNDERRUN, 1},
        {FSBD_UCC_TX_CSL, ETH_TX_ERR_CSL, 1},
    };
    UINT32 result = fsethCheckTxBits(ctx, f, bits, sizeof bits / sizeof bits[0]);
    // A retry count leaves result as the table gave it. It is recorded after the table check and
    // so replaces any lastError set there.
    if (f & FSBD_UCC_TX_RETRYCNT)
        ctx->lastError = ETH_TX_ERR_RETRYCNT;
    return result;
}

// A null or foreign context is ignored, and the result is still 0.
extern "C" UINT32 uccethLev1ClearInterrupts(ETHCTX *ctx)
{
    if (ctx != nullptr && ctx->id == ETHCTX_ID)
        wr(UCC_UCCE, 0xFFFFFFFFu);
    return 0;
}

extern "C" UINT32 uccethSendMCastSetupCmd(ETHCTX *)
{
    return ETH_ERR_NO_FILTER;
}

extern "C" UINT32 uccethLev1AddMCastAddr(ETHCTX *, const UINT8 *)
{
    // With no filter there is nothing to program, so adding and deleting report success; only the
    // setup command returns ETH_ERR_NO_FILTER.
    return 0;
}

extern "C" UINT32 uccethLev1DelMCastAddr(ETHCTX *, const UINT8 *)
{
    return 0;
}

extern "C" UINT32 uccethLev1GetStats(ETHCTX *ctx, ETH_HW_STATS *stats, UINT32 zeroflag)
{
    if (!fsethCtxValid(ctx) || stats == nullptr || stats->ipEthStats == nullptr)
        return ETH_ERR_CONTEXT;
    QZIP_ETH_STATS *s = stats->ipEthStats;
    // Cleared on every path past the argument check, so counters in this range that the port does
    // not keep read as 0.
    memset(s, 0, 260);
    FS_ETHCTX *fs = ctx->hwDevSpec;
    if (zeroflag == ETH_STATS_QUERY) {
        // A query returns no counts: all ones mark the fields this driver can fill, and the others
        // stay 0.
        s->comm.tx.frames = s->comm.tx.bytes = s->comm.rx.frames = s->comm.rx.bytes = 0xFFFFFFFFu;
        for (const FwCopy &c : kFw)
            s->*c.field = 0xFFFFFFFFu;
        for (const RegCopy &c : kRegs)
            s->*c.field = 0xFFFFFFFFu;
        return 0;
    }
    // Other nonzero values request a clear. The caller gets the zeroed record, not the counts from
    // before the clear.
    if (zeroflag != 0) {
        plat_reg_write16(ucc(UCC_UESCR), (UINT16)(plat_reg_read16(ucc(UCC_UESCR)) | UCC_UESCR_CLRCNT));
        return 0;
    }
    s->comm.tx.frames = fs->txStats != 0 ? mr32(fs->txStats + UCC_TXC_FRTXOK * 4) : 0;
    s->comm.tx.bytes = rd(UCC_TXOK);
    s->comm.rx.frames = rd(UCC_RXFOK);
    s->comm.rx.bytes = rd(UCC_RXBOK);
    for (const FwCopy &c : kFw) {
        // The block address is 0 until init_enet has stored it, and the counter then reads as 0.
        UINT32 block = c.rx ? fs->rxStats : fs->txStats;
        s->*c.field = block != 0 ? mr32(block + c.word * 4) : 0;
    }
    for (const RegCopy &c : kRegs)
        s->*c.field = rd(c.reg) & c.mask;
    return 0;
}

// Transmit and receive events pending together trigger both service events.
extern "C" void uccethIsr(UINT32 key)
{
    static const char fn[] = "uccethIsr";
    ETHCTX *ctx = eth_isr_ctx(key, fn);
    if (ctx == nullptr)
        return;
    // The events are read once, and exactly this value is written back at the end. An event that
    // arrives in between is not in ev, so its bit stays set and is not lost.
    UINT32 ev = rd(UCC_UCCE);
    if (ev & UCC_EV_TXE) {
        if (pIPnetInfo != nullptr)
            pIPnetInfo->isrPktPerf.txCounter++;
        task_triggerevt(ctx->txEvent);
    }
    if (ev & UCC_EV_RX) {
        if (pIPnetInfo != nullptr)
            pIPnetInfo->isrPktPerf.rxCounter++;
        task_triggerevt(ctx->rxEvent);
    }
    // Busy means a frame found no free receive buffer; it is only counted, and no task is woken
    // for it.
    if (ev & UCC_EV_BSY)
        ctx->hwDevSpec->rxOutOfResources++;
    wr(UCC_UCCE, ev);
    barrier();
}
