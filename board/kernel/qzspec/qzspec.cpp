// Board glue of the qzk9: address map, board set-up, DIP switches, CPLD enables, host interrupt
// mode, NMI hooks, memory types, the host save area, QUICC Engine settings and resets.
#include <string.h>

#include "plat/dev.h"
#include "plat/hostwin.h"
#include "plat/ram.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qe.h"
#include "plat/regmap/qz9_cpld.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/bootopt.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"

// Where the next block saved by hwmemory_save_host goes, counted from the start of the inbound PCI
// Express window. It moves up by the length of each block stored and is not moved back in this
// code.
UINT32 hwMemSaveHostOffset = HW_SAVE_HOST_START;

namespace {

// A full address, for the plat_reg calls. ccsr_read32 and ccsr_write32 add the base themselves and
// must be given M8568_QE_OFF instead.
const UINT32 kQe = M8568_CCSR_BASE + M8568_QE_OFF;
const UINT32 kNumMcc = 2;

// A full fence: the register accesses made before it are ordered ahead of those that follow.
void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

UINT32 cpld(UINT32 off)
{
    return QZ_ADDR_CPLD + off;
}

// Clears first and then sets, so a bit named in both masks ends up set: 0x35 with clear 0x05 and
// set 0x02 becomes 0x32. The read and the write are two accesses, so two changes to the same
// register must not overlap.
void cpld_modify(UINT32 off, UINT8 clear, UINT8 set)
{
    UINT8 v = plat_reg_read8(cpld(off));
    plat_reg_write8(cpld(off), (UINT8)((v & ~clear) | set));
    barrier();
}

void ccsr_write32(UINT32 off, UINT32 v)
{
    plat_reg_write32(M8568_CCSR_BASE + off, v);
}

UINT32 ccsr_read32(UINT32 off)
{
    return plat_reg_read32(M8568_CCSR_BASE + off);
}

// DIP switch bits into boot options. A switch reads 0 when on and then sets its option; the
// one marked `when_set` sets its option when it reads 1.
struct DipBit {
    // Offset within the CPLD. hws_read_dip compares it to choose between the two switch bytes, so
    // a row naming another register would be tested against dipSw2.
    UINT32 reg;
    UINT8 bit;
    UINT32 option;
    bool when_set;
};
const DipBit kDip[] = {
    {QZ9_CPLD_OFF(dipSw1), 0x01, RKO_BOOT_OPT_NO_OPTIONAL_TASKS, false},
    {QZ9_CPLD_OFF(dipSw1), 0x02, RKO_BOOT_OPT_ETH_LED_HEARTBEAT, false},
    {QZ9_CPLD_OFF(dipSw1), 0x04, RKO_BOOT_OPT_ETH_LED_ERRORS, false},
    {QZ9_CPLD_OFF(dipSw1), 0x08, RKO_BOOT_OPT_TRUNK_LED_ERRORS, false},
    {QZ9_CPLD_OFF(dipSw1), 0x10, RKO_BOOT_OPT_BOOT_FROM_EEPROM, false},
    {QZ9_CPLD_OFF(dipSw1), 0x80, RKO_BOOT_OPT_READ_ONLY_FLASH, false},
    {QZ9_CPLD_OFF(dipSw1), 0x40, RKO_BOOT_OPT_BLOWER_OVERRIDE, false},
    {QZ9_CPLD_OFF(dipSw2), 0x01, RKO_BOOT_OPT_MANUFACTURING, false},
    {QZ9_CPLD_OFF(dipSw2), 0x10, RKO_BOOT_OPT_NO_AUTOSTART, false},
    {QZ9_CPLD_OFF(dipSw2), 0x02, RKO_BOOT_OPT_NO_SW_RESET, false},
    {QZ9_CPLD_OFF(dipSw2), 0x08, RKO_BOOT_OPT_NO_TEMP, false},
    {QZ9_CPLD_OFF(dipSw2), 0x04, RKO_BOOT_OPT_WATCHDOG, true},
};

}  // namespace

// ---- address map ----------------------------------------------------------------------------

extern "C" UINT32 qzspec_getM8568Base(void) { return QZ_ADDR_CCSR; }
extern "C" UINT32 qzGetCPLD(void) { return QZ_ADDR_CPLD; }
extern "C" UINT32 qzGetTSI(void) { return QZ_ADDR_TSI; }
extern "C" UINT32 qzGetPEX(void) { return QZ_ADDR_PEX_IN; }
extern "C" UINT32 qzGetPEXOut(void) { return QZ_ADDR_PEX_OUT; }
extern "C" UINT32 qzGetPEXSize(void) { return QZ_PEX_IN_BYTES; }
extern "C" UINT32 qzspec_getValidClockBits(void) { return QZ_VALID_CLOCK_BITS; }
extern "C" UINT32 qzspec_framer_version(void) { return QZ_FRAMER_VERSION; }

extern "C" void qzGetTSIConnectMemory(UINT32 *address, UINT32 *size)
{
    // Either pointer may be null when the caller wants just one of the values.
    if (address)
        *address = QZ_TSI_CONNECT_OFFSET;
    if (size)
        *size = QZ_TSI_CONNECT_SIZE;
}

extern "C" UINT32 qzGetFlash(UINT32 *size)
{
    if (size)
        *size = QZ_FLASH_BYTES;
    return QZ_ADDR_FLASH;
}

// ---- board set-up ---------------------------------------------------------------------------

extern "C" UINT32 hws_read_dip(UINT32 *dipSetting)
{
    // Both bytes are read once, before the loop, so the whole result comes from one reading of the
    // switches.
    UINT8 sw1 = plat_reg_read8(cpld(QZ9_CPLD_OFF(dipSw1)));
    UINT8 sw2 = plat_reg_read8(cpld(QZ9_CPLD_OFF(dipSw2)));
    UINT32 options = 0;
    for (const DipBit &d : kDip) {
        // With both bytes at 0xFF only the watchdog row matches, because it alone has when_set
        // true. With both at 0x00 the other eleven rows match and the watchdog row does not.
        bool set = ((d.reg == QZ9_CPLD_OFF(dipSw1) ? sw1 : sw2) & d.bit) != 0;
        if (set == d.when_set)
            options |= d.option;
    }
    if (dipSetting)
        *dipSetting = options;
    return 0;
}

extern "C" UINT32 qzspec_init(void)
{
    // The LED state is reset before the first progress mark. The marks between the steps rise (1,
    // 2, 3, 6, 15), so the last one made tells how far the set-up came.
    hw_led_reset_state();
    rko_led_log(14, 1);
    // Written whole, which gives the enable register a known start; the later enable and disable
    // calls change single bits of it.
    plat_reg_write8(cpld(QZ9_CPLD_OFF(devEnable)), QZ9_EN_DEFAULT);
    barrier();
    rko_led_log(14, 2);
    UINT32 dip = 0;
    hws_read_dip(&dip);
    // The switches are added to the options already in the boot context. They can turn an option
    // on but cannot take one away.
    rkoctx.boot.boot_options |= dip;
    rko_led_log(14, 3);
    // Enabling and invalidating go in one write, so the cache does not start with stale lines.
    ccsr_write32(M8568_L2CTL, M8568_L2CTL_L2E | M8568_L2CTL_L2I);
    barrier();
    rko_led_log(14, 6);
    hw_led_init();
    rko_led_log(14, 15);
    return 0;
}

extern "C" UINT32 qzspec_cmds(void)
{
    return 0;
}

extern "C" UINT32 hws_host_int_mode(void)
{
    UINT32 reg = cpld(QZ9_CPLD_OFF(hostIntMode));
    UINT8 mode = plat_reg_read8(reg);
    // The mode is taken once: the register is cleared after the read, so another call returns 0
    // unless the register has been written again in between. A value other than the two known ones
    // also gives 0.
    plat_reg_write8(reg, 0);
    barrier();
    if (mode == QZ9_HOSTINT_INTX)
        return HWS_HOST_INT_INTX;
    if (mode == QZ9_HOSTINT_MSI)
        return HWS_HOST_INT_MSI;
    return 0;
}

// ---- CPLD enables ---------------------------------------------------------------------------

namespace {

// The device enable is merged into its register, leaving the other devices as they are, while the
// LED register is written whole with this port's value.
UINT32 enable_eth(UINT8 enable, UINT8 leds)
{
    cpld_modify(QZ9_CPLD_OFF(devEnable), 0, enable);
    plat_reg_write8(cpld(QZ9_CPLD_OFF(ethLed)), leds);
    barrier();
    return 0;
}

UINT32 disable_eth(UINT8 enable, UINT8 leds, UINT8 handover)
{
    cpld_modify(QZ9_CPLD_OFF(devEnable), enable, 0);
    // The port's LED bits are cleared only while the handover bit for its group reads 1; otherwise
    // the LED register is left untouched. Ports 1 and 2 share one handover bit, port 3 uses the
    // other.
    if (plat_reg_read8(cpld(QZ9_CPLD_OFF(ethLed))) & handover)
        cpld_modify(QZ9_CPLD_OFF(ethLed), leds, 0);
    return 0;
}

}  // namespace

extern "C" UINT32 hws_enable_eth1(void) { return enable_eth(QZ9_EN_ETH1, QZ9_ETHLED_PORT1); }
extern "C" UINT32 hws_enable_eth2(void) { return enable_eth(QZ9_EN_ETH2, QZ9_ETHLED_PORT2); }
extern "C" UINT32 hws_enable_eth3(void) { return enable_eth(QZ9_EN_ETH3, QZ9_ETHLED_PORT3); }

extern "C" UINT32 hws_disable_eth1(void)
{
    return disable_eth(QZ9_EN_ETH1, QZ9_ETHLED_PORT1, QZ9_ETHLED_HANDOVER_0_3);
}

extern "C" UINT32 hws_disable_eth2(void)
{
    return disable_eth(QZ9_EN_ETH2, QZ9_ETHLED_PORT2, QZ9_ETHLED_HANDOVER_0_3);
}

extern "C" UINT32 hws_disable_eth3(void)
{
    return disable_eth(QZ9_EN_ETH3, QZ9_ETHLED_PORT3, QZ9_ETHLED_HANDOVER_4_5);
}

extern "C" UINT32 hws_enable_framers(void)
{
    cpld_modify(QZ9_CPLD_OFF(devEnable), 0, QZ9_EN_FRAMERS);
    return 0;
}

extern "C" UINT32 hws_disable_framers(void)
{
    // Bit 0x08 tested next is the switch kDip ties to RKO_BOOT_OPT_TRUNK_LED_ERRORS. It reads 1
    // when that switch is off. The trunk LEDs are darkened by setting their four bits, not by
    // clearing them.
    cpld_modify(QZ9_CPLD_OFF(devEnable), QZ9_EN_FRAMERS, 0);
    // with the errors not shown on them, the trunk LEDs go dark with their framers
    if (plat_reg_read8(cpld(QZ9_CPLD_OFF(dipSw1))) & 0x08)
        cpld_modify(QZ9_CPLD_OFF(trunkLed), 0, 0x0F);
    return 0;
}

extern "C" UINT32 hws_disable_tsi(void)
{
    cpld_modify(QZ9_CPLD_OFF(tsiConfig), QZ9_TSI_ENABLE, 0);
    return 0;
}

// Reports success without touching the hardware.
extern "C" UINT32 hws_disable_8568e(void)
{
    return 0;
}

// ---- NMI hooks ------------------------------------------------------------------------------

extern "C" UINT32 hws_nmi_init(void)
{
    return 0;
}

// Pairs with hws_nmi_loop_exit: the CPLD bit and the snapshot LED are both on for as long as the
// loop runs.
extern "C" void hws_nmi_loop_enter(void)
{
    cpld_modify(QZ9_CPLD_OFF(nmiCtl), 0, QZ9_NMI_LOOP);
    rko_led_set_exc(LED_SNAPSHOT, LED_ON);
}

extern "C" void hws_nmi_loop_exit(void)
{
    cpld_modify(QZ9_CPLD_OFF(nmiCtl), QZ9_NMI_LOOP, 0);
    rko_led_set_exc(LED_SNAPSHOT, LED_OFF);
}

extern "C" void hws_nmi_info(RKONMI_INFO *nmi_info)
{
    if (!nmi_info)
        return;
    // The buffer and the signature are given as addresses inside the inbound window, worked out
    // from its base; nothing is allocated or cleared here.
    nmi_info->rawsize = HOSTWIN_NMI_DATA_SIZE;
    nmi_info->rawbuf = qzGetPEX() + HOSTWIN_NMI_DATA_OFF;
    nmi_info->sign = qzGetPEX() + HOSTWIN_NMI_COMM_OFF;
}

// ---- memory types and the host save area ----------------------------------------------------

extern "C" UINT32 hwmemory_gettype(void) { return 2; }
extern "C" void hwmemory_sync(UINT32) {}
// The processor and the QUICC Engine use the same addresses for both kinds of memory here, so the
// four translations return their argument unchanged.
extern "C" UINT32 hwMemDramPpcToQe(UINT32 addr) { return addr; }
extern "C" UINT32 hwMemDramQeToPpc(UINT32 addr) { return addr; }
extern "C" UINT32 hwMemQeCommPpcToQe(UINT32 addr) { return addr; }
extern "C" UINT32 hwMemQeCommQeToPpc(UINT32 addr) { return addr; }
// The four bus states are the same value, whether the buffer is in DRAM or in communication memory
// and whether it is sent or received.
extern "C" UINT32 hwMemTstateQeComm(void) { return HW_MEM_BUS_STATE; }
extern "C" UINT32 hwMemTstateDram(void) { return HW_MEM_BUS_STATE; }
extern "C" UINT32 hwMemRstateQeComm(void) { return HW_MEM_BUS_STATE; }
extern "C" UINT32 hwMemRstateDram(void) { return HW_MEM_BUS_STATE; }

extern "C" void hwmemory_save_host(const void *buffer, UINT32 length)
{
    // Added in 64 bits so that a huge length cannot wrap past the limit: 0x1000 + 0xFFFFFFFF gives
    // 0x100000FFF here, but would be 0xFFF in 32 bits. A block that ends exactly at the limit
    // still fits.
    uint64_t end = (uint64_t)hwMemSaveHostOffset + length;
    if (buffer == nullptr || end > HW_SAVE_HOST_LIMIT)
        return;  // does not fit: dropped
    UINT32 addr = qzGetPEX() + hwMemSaveHostOffset;
    if (!plat_ram_contains(addr, length))
        return;  // a board without the window's memory keeps no host copy
    memcpy(plat_ram_ptr(addr), buffer, length);
    barrier();
    // Moved only after the copy, so a dropped block uses no room and a shorter one may still fit
    // later. Blocks lie back to back, with no header or padding between them.
    hwMemSaveHostOffset += length;
}

// ---- QUICC Engine settings ------------------------------------------------------------------

extern "C" void qeConfigSIMR(UINT32 siregs)
{
    // siregs must be the full address of the register block, as no base is added here. The first
    // of the four mode registers gets a value of its own; the other three share one.
    plat_reg_write16(siregs + QE_SI_AMR, 0x0008);
    plat_reg_write16(siregs + QE_SI_BMR, 0x7000);
    plat_reg_write16(siregs + QE_SI_CMR, 0x7000);
    plat_reg_write16(siregs + QE_SI_DMR, 0x7000);
    barrier();
}

extern "C" void qeSetMcpBase(UINT32 mccNum, UINT32 mcpBase)
{
    // Valid numbers are 0 and 1. Anything else is logged and dropped, because the register address
    // is computed from the number.
    if (mccNum >= kNumMcc) {
        rko_log_exc("qeSetMcpBase", "invalid MCC number [%u]", mccNum);
        return;
    }
    // The register takes 16 bits, so just the low half of the base is kept: 0x12348000 is written
    // as 0x8000.
    plat_reg_write16(kQe + QE_MCC_REGS(mccNum) + QE_MCC_MCPBASE, (UINT16)(mcpBase & 0xFFFF));
    barrier();
}

extern "C" void qeSetTDMClks(void)
{
    UINT32 reg = kQe + QE_CMX_REG(1);
    // The bits are merged in, so clock routes already set in this register stay, and a repeated
    // call changes nothing.
    plat_reg_write32(reg, plat_reg_read32(reg) | 0x50006000u);
    barrier();
}

// ---- resets ---------------------------------------------------------------------------------

extern "C" UINT8 readByte(UINT32 addr)
{
    UINT8 v = plat_reg_read8(addr);
    // Fenced after the read, so accesses the caller makes next are not moved ahead of it.
    barrier();
    return v;
}

extern "C" void writeByte(UINT32 addr, UINT8 val)
{
    plat_reg_write8(addr, val);
    barrier();
}

// The reset puts the controller's sources back to their defaults, so an interrupt number needs
// hwisr_enableint again before it can fire.
extern "C" void m8568_pic_reset(void)
{
    ccsr_write32(PIC_GCR, ccsr_read32(PIC_GCR) | PIC_GCR_RST);
    barrier();
}

// For each of the two controllers, asks receive and transmit to stop gracefully, waits for both,
// and then pulses the MAC's soft reset. Resetting first could cut off a transfer that is still
// under way.
extern "C" void m8568_etsec_reset(void)
{
    for (UINT32 n = 1; n <= 2; n++) {
        UINT32 base = M8568_ETSEC_OFF(n);
        ccsr_write32(base + ETSEC_DMACTRL,
                     ccsr_read32(base + ETSEC_DMACTRL) | ETSEC_DMACTRL_GRS | ETSEC_DMACTRL_GTS);
        const UINT32 stopped = ETSEC_IEVENT_GTSC | ETSEC_IEVENT_GRSC;
        // The wait is bounded to 100001 reads of the event register. If a stop is not reported by
        // then, the reset goes ahead anyway, so a stuck controller cannot hang the caller.
        for (UINT32 i = 0; i <= 100000; i++)
            if ((ccsr_read32(base + ETSEC_IEVENT) & stopped) == stopped)
                break;
        // The configuration is read before the pulse and written back with the reset bit clear, so
        // the MAC's other settings survive.
        UINT32 cfg = ccsr_read32(base + ETSEC_MACCFG1);
        ccsr_write32(base + ETSEC_MACCFG1, cfg | ETSEC_MACCFG1_SOFT_RESET);
        ccsr_write32(base + ETSEC_MACCFG1, cfg & ~ETSEC_MACCFG1_SOFT_RESET);
    }
    barrier();
}

extern "C" void m8568_risc_reset(void)
{
    for (UINT32 n = 0; n < 2; n++) {
        // An offset, not kQe, since ccsr_write32 adds the CCSR base; with kQe the base would be
        // added twice.
        UINT32 base = M8568_QE_OFF + QE_RISCSP_OFF(n);
        for (UINT32 w = 0; w < QE_RISCSP_WORDS; w++)
            ccsr_write32(base + 4 * w, 0);
        ccsr_write32(base + QE_RISCSP_F0, 0);
    }
    barrier();
}

extern "C" void m8568_dev_reset(void)
{
    ccsr_write32(GUTS_PINCTL, 0);
    for (UINT32 p = 0; p < PORT_NUM_PORTS; p++)
        for (UINT32 w = 0; w < 6; w++)
            ccsr_write32(GUTS_PORT(p) + 4 * w, 0);
    barrier();
}

extern "C" void m8568_duart_reset(void)
{
    for (UINT32 n = 0; n < 2; n++) {
        UINT32 u = M8568_CCSR_BASE + M8568_UART_OFF(n);
        // The divisor latch bit is cleared first, so that the next writes reach the interrupt
        // enable register rather than the divisor.
        plat_reg_write8(u + UART_LCR, 0);
        plat_reg_write8(u + UART_IER, 0);
        plat_reg_write8(u + UART_MCR, 0);
        plat_reg_write8(u + UART_FCR, 0);
        // With the latch bit set, the data and interrupt enable offsets address the divisor. The
        // final write clears the bit again, so later accesses reach the normal registers.
        plat_reg_write8(u + UART_LCR, UART_LCR_DLAB);
        plat_reg_write8(u + UART_RBR, 0);  // divisor low
        plat_reg_write8(u + UART_IER, 0);  // divisor high
        plat_reg_write8(u + UART_LCR, 0);
    }
    barrier();
}

extern "C" void m8568_i2c_reset(void)
{
    for (UINT32 n = 1; n <= 2; n++) {
        UINT32 c = M8568_CCSR_BASE + M8568_I2C_OFF(n);
        plat_reg_write8(c + I2C_ADR, 0);
        plat_reg_write8(c + I2C_FDR, 0);
        plat_reg_write8(c + I2C_CR, 0);
        plat_reg_write8(c + I2C_SR, 0);
        plat_reg_write8(c + I2C_DR, 0);
        // The one register of the six that gets a value other than 0.
        plat_reg_write8(c + I2C_DFSRR, 0x10);
    }
    barrier();
}

extern "C" void m8568_pex_reset(void)
{
}

extern "C" void m8568_hws_reset(void)
{
    rko_led_set_exc(LED_ALL_SYSTEM, LED_OFF);
    rko_led_set_exc(LED_ALL_FACEPLATE, LED_OFF);
    // Comes after the two group calls, so that neither can turn it off again.
    rko_led_set_exc(LED_BOOTING, LED_ON);
    m8568_pic_reset();
    m8568_etsec_reset();
    m8568_risc_reset();
}

// ---- Ethernet port map ----------------------------------------------------------------------

extern "C" UINT32 qzspec_eth_getInterrupt(UINT32 ethNum)
{
    static const UINT32 irq[3] = {HWISR_ETSEC1, HWISR_ETSEC2, 32};
    // Ports count from 0 here, while the enable functions count from 1: ethNum 0 is the port of
    // HWISR_ETSEC1. A number above 2 returns the error code in place of an interrupt number, so
    // callers must compare before using it.
    return ethNum < 3 ? irq[ethNum] : QZSPEC_ERR_ETH_PORT;
}

extern "C" UINT32 qzspec_eth_getPhyAddr(UINT32 ethNum)
{
    // The PHY addresses do not follow the port order: ethNum 1 is at address 4 and ethNum 2 at 3.
    static const UINT32 phy[3] = {1, 4, 3};
    return ethNum < 3 ? phy[ethNum] : QZSPEC_ERR_ETH_PORT;
}
