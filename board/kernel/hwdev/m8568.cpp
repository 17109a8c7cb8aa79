// MPC8568E base: the component's start-up, the interrupt controller's defaults and task
// priority, and the register-block accessors.
#include "plat/dev.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qe.h"
#include "rko/boardsvc.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "hcommlev1.h"
#include "rko/qe.h"

namespace {

// Brings up the chip's base units and turns block names and indexes into register addresses. The
// accessors add fixed offsets to the CCSR base, and the indexed ones pass through element or
// etsec_field, which log a bad index and use the first element instead; mpcGetUCC returns 0 in
// that case. m8568_init runs its steps in table order until one reports a nonzero status, and
// registers the console commands either way. The interrupt controller and DMA steps end with the
// full fence of sync, which orders their register writes before what follows.
void sync()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// Offsets count from the start of the CCSR space. The PIC_ and GUTS_ register constants already
// include their block's offset, so they are passed here directly and not added to mpcGetPic or
// mpcGetDevUtils.
UINT32 ccsr(UINT32 off)
{
    return mpcGetCcsr() + off;
}

// An element `n` of an indexed block; an index out of range is logged and element `first`
// taken instead.
UINT32 element(const char *fn, const char *msg, UINT32 n, UINT32 first, UINT32 last, UINT32 base,
               UINT32 stride)
{
    // The lower bound matters only for blocks numbered from one; with first 0 an unsigned index
    // cannot be below it.
    if (n < first || n > last) {
        rko_log_exc(fn, msg, n);
        n = first;
    }
    // The base must be the address of element first, not of element 0. For mpcGetEtsec, first is 1
    // and the stride 0x1000, so controller 2 lies 0x1000 above the base, and a request for 3 is
    // logged and gets controller 1.
    return base + (n - first) * stride;
}

// The controller number and the array index are checked separately, each with its own log entry
// and fallback. Ring 9 of controller 2 becomes ring 0 of controller 2; ring 3 of controller 5
// becomes ring 3 of controller 1.
UINT32 etsec_field(const char *fn, const char *msg, UINT32 etsec, UINT32 i, UINT32 last,
                   UINT32 off, UINT32 stride)
{
    UINT32 base = mpcGetEtsec(etsec);
    if (i > last) {
        rko_log_exc(fn, msg, i);
        i = 0;
    }
    return base + off + i * stride;
}

// A start-up step returns 0 for success; other values stop the sequence.
typedef UINT32 (*STEP)(void);

}  // namespace

// ---- start-up -------------------------------------------------------------------------------

// No transfer survives a restart: the channels stop with their counts and status cleared
// (status bits clear when written as one).
extern "C" UINT32 m8568_dma_init(void)
{
    for (UINT32 n = 0; n < M8568_DMA_CHANNELS; n++) {
        UINT32 ch = ccsr(M8568_DMA_CHAN_OFF(n));
        // The mode register goes first, so the channel is stopped before its count and status are
        // cleared.
        plat_reg_write32(ch + DMA_MR, 0);
        plat_reg_write32(ch + DMA_BCR, 0);
        // Writing back the value just read clears exactly the bits that were set; writing 0 would
        // clear none.
        plat_reg_write32(ch + DMA_SR, plat_reg_read32(ch + DMA_SR));
    }
    sync();
    return 0;
}

extern "C" UINT32 m8568_pic_init(void)
{
    // Read, modify and write, so the other configuration bits keep their values.
    plat_reg_write32(ccsr(PIC_GCR), plat_reg_read32(ccsr(PIC_GCR)) | PIC_GCR_MIXED);
    // Task priority 0 is the most permissive level: sources with a priority above 0 can interrupt.
    plat_reg_write32(ccsr(PIC_CTPR), 0);
    // shared message source 2: the critical interrupt of the host's NMI
    plat_reg_write32(ccsr(PIC_MSI(2) + PIC_VPR), 0x008F1500);
    plat_reg_write32(ccsr(PIC_MSI(2) + PIC_DR), PIC_DR_CI0 | PIC_DR_P0);
    struct Default {
        UINT32 source;
        UINT32 vpr;
    };
    // The transmit, receive and error sources of one Ethernet controller share one vector/priority
    // word, so the vector tells which controller interrupted but not which of the three causes.
    // Sources that are not listed keep what their registers held.
    static const Default defaults[] = {
        {M8568_II_ETSEC1_TX, 0x008A0600}, {M8568_II_ETSEC1_RX, 0x008A0600},
        {M8568_II_ETSEC1_ERR, 0x008A0600}, {M8568_II_ETSEC2_TX, 0x008A0700},
        {M8568_II_ETSEC2_RX, 0x008A0700}, {M8568_II_ETSEC2_ERR, 0x008A0700},
        {M8568_II_DUART, 0x008E0500},     {M8568_II_I2C, 0x00810400},
    };
    for (const Default &d : defaults)
        plat_reg_write32(ccsr(PIC_II(d.source) + PIC_VPR), d.vpr);
    sync();
    return 0;
}

// Priority 0 computes 16 and is capped to 15, 1 gives 15, 10 gives 6 and 15 gives 1. From 16
// upwards the result is 0; without that test the unsigned subtraction would wrap to a huge number
// and be capped to 15, masking nearly everything for the least urgent tasks.
extern "C" void set_pic_task_prio(UINT32 prio)
{
    // Priority p lets through the sources above 16 - p. The controller's 4-bit register holds
    // at most 15, which the most urgent priorities 0 and 1 both get.
    UINT32 ctpr = prio < 16 ? 16 - prio : 0;
    if (ctpr > 15)
        ctpr = 15;
    plat_reg_write32(ccsr(PIC_CTPR), ctpr);
}

// The first nonzero status ends the loop and is returned, so later steps do not run on top of a
// failed one.
extern "C" UINT32 m8568_init(RKOCOMP *)
{
    // The start-up steps in order, each doing its part on the board. The chip's other units
    // (system, e500 core, coherency, MMU, L2 cache, JTAG, OCeaN, PCI, ports, security, ATM,
    // RapidIO, XOR, performance monitor, the QE's SI, SPI, TSA and SS7) enter this table with
    // the subsystems that use them. The Ethernet controllers' start-up is the IP part's.
    static const STEP steps[] = {
        m8568_pic_init,
        m8568_dma_init,
        m8568_pciexpress_init,
        m8568_qe_init,
        rko_eth_step,
    };
    UINT32 status = 0;
    for (STEP s : steps) {
        status = s();
        if (status != 0)
            break;
    }
    // Outside the loop on purpose of order: the register displays are added even when a step
    // failed, and their own status does not change the result.
    mpc_cmds();
    return status;
}

// ---- register blocks ------------------------------------------------------------------------

extern "C" UINT32 mpcGetCcsr(void) { return qzspec_getM8568Base(); }
extern "C" UINT32 mpcGetLaw(void) { return ccsr(M8568_LAW_OFF); }
// The same address as mpcGetLaw; a caller that wants the window registers has to add their offset
// itself.
extern "C" UINT32 mpcGetGeneral(void) { return ccsr(M8568_LAW_OFF); }
extern "C" UINT32 mpcGetEcm(void) { return ccsr(M8568_ECM_OFF); }
extern "C" UINT32 mpcGetDram(void) { return ccsr(M8568_DRAM_OFF); }
// The number goes straight into the offset without a range check, so the caller must keep it
// valid. Units count from one here: the console command passes 1 or 2.
extern "C" UINT32 mpcGetI2C(UINT32 n) { return ccsr(M8568_I2C_OFF(n)); }
extern "C" UINT32 mpcGetDuart(void) { return ccsr(M8568_DUART_OFF); }
extern "C" UINT32 mpcGetLbus(void) { return ccsr(M8568_LBUS_OFF); }
extern "C" UINT32 mpcGetOcean(void) { return ccsr(M8568_OCEAN_OFF); }
extern "C" UINT32 mpcGetPci(void) { return ccsr(M8568_PCI_OFF); }
extern "C" UINT32 mpcGetPex(void) { return ccsr(M8568_PEX_OFF); }
extern "C" UINT32 mpcGetL2Cache(void) { return ccsr(M8568_L2_OFF); }
extern "C" UINT32 mpcGetDma(void) { return ccsr(M8568_DMA_OFF); }
extern "C" UINT32 mpcGetTlu(void) { return ccsr(M8568_TLU_OFF); }
extern "C" UINT32 mpcGetSec(void) { return ccsr(M8568_SEC_OFF); }
extern "C" UINT32 mpcGetPic(void) { return ccsr(M8568_PIC_OFF); }
extern "C" UINT32 mpcGetSrio(void) { return ccsr(M8568_SRIO_OFF); }
extern "C" UINT32 mpcGetDevUtils(void) { return ccsr(M8568_GUTS_OFF); }
extern "C" UINT32 mpcGetQE(void) { return ccsr(M8568_QE_OFF); }

// Generates one checked accessor. The function's own name becomes the log label through #fn, and
// base must be the offset of the element numbered first.
#define INDEXED(fn, msg, first, last, base, stride)                               \
    extern "C" UINT32 fn(UINT32 n)                                                \
    {                                                                             \
        return element(#fn, msg, n, first, last, ccsr(base), stride);            \
    }
// As INDEXED, for accessors whose log label is spelled differently from the function name.
#define INDEXED_AS(fn, label, msg, first, last, base, stride)                     \
    extern "C" UINT32 fn(UINT32 n)                                                \
    {                                                                             \
        return element(label, msg, n, first, last, ccsr(base), stride);           \
    }

// Window 3 lies 3 * 0x20 = 0x60 above window 0; index 10 is logged and gives window 0. The upper
// limits also appear as counts (last + 1) in the console's array table, so both have to change
// together.
INDEXED(mpcGetLawWin, "invalid window index [%u]", 0, 9, M8568_LAWWIN_OFF(0), 0x20)
INDEXED(mpcGetDramCsBounds, "invalid chip select [%u]", 0, 3, M8568_DRAM_CSBNDS_OFF(0), 8)
INDEXED(mpcGetDramCsConfig, "invalid chip select [%u]", 0, 3, M8568_DRAM_CSCFG_OFF(0), 4)
INDEXED(mpcGetDuartUart, "invalid UART index [%u]", 0, 1, M8568_UART_OFF(0), 0x100)
INDEXED(mpcGetLbusBase, "invalid BOR index [%u]", 0, 7, M8568_LBUS_BASE_OFF(0), 8)
INDEXED(mpcGetLbusMxmr, "invalid UPM index [%u]", 0, 2, M8568_LBUS_MXMR_OFF(0), 4)
INDEXED(mpcGetPciOut, "invalid OUT index [%u]", 0, 4, M8568_PCI_OUT_OFF(0), 0x20)
INDEXED(mpcGetPciIn, "invalid IN index [%u]", 0, 2, M8568_PCI_IN_OFF(0), 0x20)
INDEXED(mpcGetPexOut, "invalid OUT index [%u]", 0, 4, M8568_PEX_OUT_OFF(0), 0x20)
INDEXED(mpcGetPexIn, "invalid IN index [%u]", 0, 2, M8568_PEX_IN_OFF(0), 0x20)
INDEXED_AS(mpcGetL2CacheExtWrite, "mpcGetL2CacheExWrite", "invalid EXT index [%u]", 0, 3,
           M8568_L2_EXTWR_OFF(0), 0x10)
INDEXED(mpcGetL2CacheSrBar, "invalid BAR index [%u]", 0, 1, M8568_L2_SRBAR_OFF(0), 8)
INDEXED(mpcGetDmaChan, "invalid DMA channel [%u]", 0, 3, M8568_DMA_CHAN_OFF(0), 0x80)
INDEXED(mpcGetEtsec, "invalid eTSEC number [%u]", 1, 2, M8568_ETSEC_OFF(1), 0x1000)
INDEXED(mpcGetTluMbank, "invalid bank_index [%u]", 0, 3, M8568_TLU_MBANK_OFF(0), 4)
INDEXED(mpcGetTluPtbl, "invalid ptbl_index [%u]", 0, 31, M8568_TLU_PTBL_OFF(0), 4)
INDEXED(mpcGetTluKDB, "invalid kdb_index [%u]", 0, 7, M8568_TLU_KDB_OFF(0), 4)
INDEXED(mpcGetPicIIDR, "invalid ipi_index [%u]", 0, 3, PIC_IIDR(0), 0x10)
INDEXED(mpcGetPicIIVPR, "invalid ipi_index [%u]", 0, 3, PIC_IIVPR(0), 0x10)
INDEXED_AS(mpcGetPicGtimer, "mpcGetPicGTimer", "invalid gtimer_index [%u]", 0, 3, PIC_GTCCR(0),
           0x40)
INDEXED(mpcGetPicPerfMon, "invalid perfmon_index [%u]", 0, 3, PIC_PERFMON(0), 0x20)
INDEXED(mpcGetPicMreg, "invalid msg_index [%u]", 0, 3, PIC_MSGR(0), 0x10)
INDEXED_AS(mpcGetPicShMsgSig, "mpcGetPicSmMsgSig", "invalid smsig_index [%u]", 0, 7, PIC_MSIR(0),
           0x10)
INDEXED(mpcGetPicEI, "invalid ei_index [%u]", 0, 11, PIC_EI(0), 0x20)
INDEXED(mpcGetPicII, "invalid ii_index [%u]", 0, 47, PIC_II(0), 0x20)
INDEXED(mpcGetPicMI, "invalid mi_index [%u]", 0, 3, PIC_MI(0), 0x20)
INDEXED(mpcGetPicMSI, "invalid msi_index [%u]", 0, 7, PIC_MSI(0), 0x20)
INDEXED(mpcGetPicIPIDR, "invalid ipi_index [%u]", 0, 3, PIC_IPIDR(0), 0x10)
INDEXED(mpcGetDevUtilsQePmux, "invalid pmux_index [%u]", 0, 5, GUTS_PORT(0), 0x20)
INDEXED(mpcGetDevUtilsPmc, "invalid counter [%u]", 0, 8, GUTS_PMC(0), 0x10)
INDEXED(mpcGetSPI, "invalid counter [%u]", 0, 1, M8568_QE_OFF + QE_SPI_OFF(0), 0x40)
INDEXED(mpcGetBRG, "invalid counter [%u]", 0, 15, M8568_QE_OFF + QE_BRG_OFF(0), 4)
INDEXED(mpcGetRISCSP, "invalid counter [%u]", 0, 1, M8568_QE_OFF + QE_RISCSP_OFF(0), 0x100)

#undef INDEXED
#undef INDEXED_AS

extern "C" UINT32 mpcGetIRAM(void) { return mpcGetQE() + QE_IRAM_OFF; }
// The QE offsets count from the QE block, so these accessors start from mpcGetQE and not from the
// CCSR base.
extern "C" UINT32 mpcGetINTC(void) { return mpcGetQE() + QE_INTC_OFF; }
extern "C" UINT32 mpcGetCP(void) { return mpcGetQE() + QE_CP_OFF; }
extern "C" UINT32 mpcGetCMX(void) { return mpcGetQE() + QE_CMX_OFF; }
extern "C" UINT32 mpcGetTimers(void) { return mpcGetQE() + QE_TIMERS_OFF; }
extern "C" UINT32 mpcGetMCC(void) { return mpcGetQE() + QE_MCC_OFF; }
extern "C" UINT32 mpcGetSI(void) { return mpcGetQE() + QE_SI_OFF; }
extern "C" UINT32 mpcGetSirt(void) { return mpcGetQE() + QE_SIRT_OFF; }
extern "C" UINT32 mpcGetUPC1(void) { return mpcGetQE() + QE_UPC1_OFF; }
extern "C" UINT32 mpcGetUPC2(void) { return mpcGetQE() + QE_UPC2_OFF; }
extern "C" UINT32 mpcGetSDMA(void) { return mpcGetQE() + QE_SDMA_OFF; }
extern "C" UINT32 mpcGetDebug(void) { return mpcGetQE() + QE_DEBUG_OFF; }
extern "C" UINT32 mpcGetMURAM(void) { return mpcGetQE() + QE_MURAM_OFF; }

extern "C" UINT32 mpcGetUCC(UINT32 ucc)
{
    // UCCs are numbered from one and alternate between two groups: the odd ones start at 0x2000
    // and the even ones at 0x3000, 0x200 apart within a group. UCC 5 is at 0x2400 and UCC 6 at
    // 0x3400.
    static const UINT32 off[8] = {0x2000, 0x3000, 0x2200, 0x3200, 0x2400, 0x3400, 0x2600, 0x3600};
    if (ucc < 1 || ucc > 8) {
        rko_log_exc("mpcGetUCC", "invalid UCC number [%u]", ucc);
        // No fallback to the first unit here: 0 marks the bad number, so callers must test for it
        // before using the address.
        return 0;
    }
    return mpcGetQE() + off[ucc - 1];
}

// The last argument pair is the offset of element 0 within one controller and the distance between
// elements; last is the highest valid index, not the count.
#define ETSEC_ARRAY(fn, msg, last, off, stride)                                   \
    extern "C" UINT32 fn(UINT32 etsec, UINT32 i)                                  \
    {                                                                             \
        return etsec_field(#fn, msg, etsec, i, last, off, stride);                \
    }

ETSEC_ARRAY(mpcGetEtsecTbptr, "invalid ring_index [%u]", 7, ETSEC_TBPTR(0), 8)
ETSEC_ARRAY(mpcGetEtsecTbase, "invalid ring_index [%u]", 7, ETSEC_TBASE(0), 8)
ETSEC_ARRAY(mpcGetEtsecRbptr, "invalid ring_index [%u]", 7, ETSEC_RBPTR(0), 8)
ETSEC_ARRAY(mpcGetEtsecRbase, "invalid ring_index [%u]", 7, ETSEC_RBASE(0), 8)
ETSEC_ARRAY(mpcGetEtsecMacAddr, "invalid mac_index [%u]", 14, ETSEC_MACADDR(0), 8)
ETSEC_ARRAY(mpcGetEtsecIGAddr, "invalid gaddr_index [%u]", 7, ETSEC_IGADDR(0), 4)
ETSEC_ARRAY(mpcGetEtsecGAddr, "invalid gaddr_index [%u]", 7, ETSEC_GADDR(0), 4)

#undef ETSEC_ARRAY
