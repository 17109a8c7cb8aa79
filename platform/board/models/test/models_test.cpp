// The board's device models driven through the register accessors, as drivers drive them.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/models.h"
#include "plat/ram.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qz9_cpld.h"

namespace {

// Each test builds the board's models on a virtual clock, drives them through the 8-, 16- and
// 32-bit register accessors, and checks what reads back, which lamps are lit and which interrupt
// outputs are high. The fixtures build on one another: the base creates the models, the interrupt
// fixture opens the controller, and the DMA fixture maps RAM; each undoes its own part before its
// parent's. Hooks and exception handlers are plain functions, so they report through file-scope
// variables that the tests clear before relying on them. The last test runs a task on the
// simulated core to check delivery end to end.
const uint32_t kCcsr = M8568_CCSR_BASE;

uint32_t pic_rd(uint32_t off) { return plat_reg_read32(kCcsr + off); }
void pic_wr(uint32_t off, uint32_t v) { plat_reg_write32(kCcsr + off, v); }
uint8_t cpld_rd(uint32_t off) { return plat_reg_read8(QZ9_CPLD_BASE + off); }
void cpld_wr(uint32_t off, uint8_t v) { plat_reg_write8(QZ9_CPLD_BASE + off, v); }

class ModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The virtual clock goes on before the models exist, so timer counts move only when a test
        // calls plat_clock_advance. A failed ASSERT in SetUp keeps the test body from running.
        plat_clock_use_virtual(1);
        plat_cpu_reset();
        PLAT_BOARD_CFG cfg;
        cfg.dip = 0x01;
        ASSERT_EQ(plat_models_create(cfg), 0);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the models go first, then whatever else a test left in the
        // device registry, and the clock is switched back last.
        plat_models_destroy();
        plat_dev_clear();
        plat_clock_use_virtual(0);
    }
};

// ---- CPLD ----------------------------------------------------------------------------------

TEST_F(ModelsTest, CpldDipSwitchesReadZeroWhenOn)
{
    // The register is the complement of the switch setting: cfg.dip 0x01 gives 0xFE here and
    // leaves the second bank at 0xFF.
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(dipSw1)), 0xFE);  // switch 1 on
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(dipSw2)), 0xFF);
    cpld_wr(QZ9_CPLD_OFF(dipSw1), 0x00);  // read only
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(dipSw1)), 0xFE);
    // This call takes the register values themselves, not switch positions, so 0x12 reads back as
    // 0x12 with no inversion.
    plat_cpld_set_dip(0x12, 0x34);
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(dipSw1)), 0x12);
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(dipSw2)), 0x34);
}

TEST_F(ModelsTest, CpldRegistersKeepWhatIsWrittenAndReservedOnesReadZero)
{
    struct Row {
        uint32_t off;
        bool writable;
    };
    const Row rows[] = {
        {QZ9_CPLD_OFF(tsiCtl), true},    {QZ9_CPLD_OFF(devEnable), true},
        {QZ9_CPLD_OFF(ethLed), true},    {QZ9_CPLD_OFF(trunkLed), true},
        {QZ9_CPLD_OFF(mpcReset), true},
        {QZ9_CPLD_OFF(swTest), true},    {QZ9_CPLD_OFF(nmiCtl), true},
        {QZ9_CPLD_OFF(hostIntMode), true}, {QZ9_CPLD_OFF(revision), false},
        {1, false},                      {13, false},
        {0x80, false},
    };
    for (const Row &r : rows) {
        // The value before the write is the expectation for rows that are not writable, so those
        // rows check that a write changes nothing, whatever the register holds.
        uint8_t before = cpld_rd(r.off);
        cpld_wr(r.off, 0x5A);
        EXPECT_EQ(cpld_rd(r.off), r.writable ? 0x5A : before) << "offset " << r.off;
    }
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(revision)), QZ9_CPLD_REVISION);
    // tsiConfig keeps what is written but shows the TSI FPGA's lines in bits 0x04, 0x08 and
    // 0x80: an unconfigured FPGA has program status and INIT high and DONE low
    cpld_wr(QZ9_CPLD_OFF(tsiConfig), 0x5A);
    // 0x5A without the three line bits is 0x52, and the two high lines add 0x04 and 0x08 to make
    // 0x5E. The value written must not contain the PROGRAM bit, because asserting it drops all
    // three lines.
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(tsiConfig)), 0x5E);
}

TEST_F(ModelsTest, CpldPowerOnStateAndWideAccesses)
{
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(hostIntMode)), 'I');
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(ethLed)), QZ9_ETHLED_HANDOVER_0_3 | QZ9_ETHLED_HANDOVER_4_5);
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(trunkLed)), QZ9_TRUNKLED_ALL);
    EXPECT_EQ(plat_reg_read32(QZ9_CPLD_BASE + 4), 0xFFFFFFFFu);  // an 8-bit device
    // A 16-bit write is dropped whole, not split into bytes, so swTest keeps its power-on 0.
    plat_reg_write16(QZ9_CPLD_BASE + QZ9_CPLD_OFF(swTest), 0x1234);
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(swTest)), 0);
    plat_cpld_set_host_int_mode('M');
    EXPECT_EQ(cpld_rd(QZ9_CPLD_OFF(hostIntMode)), 'M');
}

// ---- the LED panel -------------------------------------------------------------------------

TEST_F(ModelsTest, PanelTrunkLampsAreLitWhenTheirBitsAreClear)
{
    EXPECT_EQ(plat_led_panel().trunk, 0);
    // Trunk lamp n appears in panel bit n-1, which is not the order of the register bits: lamp 3
    // is register bit 0x04 and panel 0x4, while lamp 4 is register bit 0x01 and panel 0x8.
    cpld_wr(QZ9_CPLD_OFF(trunkLed), (uint8_t)(QZ9_TRUNKLED_ALL & ~qz9_trunkled_bit(1)));
    EXPECT_EQ(plat_led_panel().trunk, 0x1);
    cpld_wr(QZ9_CPLD_OFF(trunkLed), 0x00);
    EXPECT_EQ(plat_led_panel().trunk, 0xF);
    cpld_wr(QZ9_CPLD_OFF(trunkLed), 0x0B);  // only 0x04 clear: trunk LED 3
    EXPECT_EQ(plat_led_panel().trunk, 0x4);
}

TEST_F(ModelsTest, PanelEthernetLampsFollowTheHandOverBits)
{
    // The port signals are kept by the panel and stay in force across the register writes below,
    // until they are set again.
    plat_led_panel_set_eth_signals(0x3F);
    EXPECT_EQ(plat_led_panel().eth, 0x3F);  // both groups handed to the ports
    // LEDs 0-3 driven by the register: 0x08 lights LED 0, 0x04 LED 3
    cpld_wr(QZ9_CPLD_OFF(ethLed), 0x08 | 0x04 | QZ9_ETHLED_HANDOVER_4_5);
    // Only LEDs 0-3 were taken back from the ports, so 0x30, LEDs 4 and 5, still comes from the
    // signals set above.
    EXPECT_EQ(plat_led_panel().eth, 0x01 | 0x08 | 0x30);
    // With the port signals at 0, a lamp that lights from here on can only come from a register
    // bit.
    plat_led_panel_set_eth_signals(0);
    cpld_wr(QZ9_CPLD_OFF(ethLed), 0x80 | 0x10);  // LED 5 and LED 1, no hand-over
    EXPECT_EQ(plat_led_panel().eth, 0x20 | 0x02);
    for (unsigned n = 0; n < QZ9_NUM_ETHLED; n++) {
        cpld_wr(QZ9_CPLD_OFF(ethLed), qz9_ethled_bit(n));
        EXPECT_EQ(plat_led_panel().eth, 1u << n) << "LED " << n;
    }
}

TEST_F(ModelsTest, PanelSystemLampsAreLowGeneralPurposeOutputsOfPortF)
{
    const uint32_t port = kCcsr + GUTS_PORT(PORT_F);
    EXPECT_EQ(plat_led_panel().sys, 0u);  // inputs at power-on
    // pins 12-15 and 16, 25-29 as general-purpose outputs, data low
    plat_reg_write32(port + PORT_DIR1, 0x00000055);
    // Each pin has two direction bits, counted from the top of the word, and 01 makes it an
    // output. Pin 16 is therefore 0x40000000, and pins 25 to 29 sit at shifts 12, 10, 8, 6 and 4,
    // which add up to 0x1550.
    plat_reg_write32(port + PORT_DIR2, 0x40001550);
    EXPECT_EQ(plat_led_panel().sys, QZ9_SYSLED_ALL);
    // A high data bit turns a lamp off, so driving every system lamp pin high except the heartbeat
    // leaves that one lit.
    plat_reg_write32(port + PORT_DAT, QZ9_SYSLED_ALL & ~QZ9_SYSLED_HEARTBEAT);
    EXPECT_EQ(plat_led_panel().sys, QZ9_SYSLED_HEARTBEAT);
    // Pin 28 is at shift 6, hence 0x40. Its direction and data are unchanged, so this shows that a
    // lamp also needs its pin to be general purpose.
    plat_reg_write32(port + PORT_PAR2, 0x00000040);  // pin 28 given to a dedicated function
    EXPECT_EQ(plat_led_panel().sys, 0u);
}

TEST_F(ModelsTest, PanelHistoryRecordsEachChangeOnce)
{
    plat_led_panel_clear_history();
    cpld_wr(QZ9_CPLD_OFF(trunkLed), 0x0E);
    cpld_wr(QZ9_CPLD_OFF(trunkLed), 0x0E);  // no change
    cpld_wr(QZ9_CPLD_OFF(trunkLed), 0x0F);
    std::vector<PLAT_LED_PANEL> h = plat_led_panel_history();
    // The history begins with the panel's state at the clear, so two real changes make three
    // entries. ASSERT stops the test before the indexing below if the size is wrong.
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].trunk, 0);
    EXPECT_EQ(h[1].trunk, 0x8);  // bit 0x01 is trunk LED 4
    EXPECT_EQ(h[2].trunk, 0);
}

// ---- global utilities and L2 ---------------------------------------------------------------

TEST_F(ModelsTest, PllStatusHasTheBoardStrapsAndIsReadOnly)
{
    uint32_t v = plat_reg_read32(kCcsr + GUTS_PORPLLSR);
    EXPECT_EQ(v, GUTS_PORPLLSR_DEFAULT);
    EXPECT_EQ((v >> GUTS_PORPLLSR_PLAT_SHIFT) & GUTS_PORPLLSR_PLAT_MASK, 8u);
    EXPECT_EQ((v >> GUTS_PORPLLSR_CORE_SHIFT) & GUTS_PORPLLSR_CORE_MASK, 5u);
    // 8 x 66 MHz / 8 is the processor's time base
    EXPECT_EQ(8u * M8568_SYSCLK_HZ / 8, plat_timebase_hz());
    // A write through the bus is discarded. Only plat_guts_set_porpllsr below replaces the value,
    // which lets a test pose as a board with other straps.
    plat_reg_write32(kCcsr + GUTS_PORPLLSR, 0);
    EXPECT_EQ(plat_reg_read32(kCcsr + GUTS_PORPLLSR), GUTS_PORPLLSR_DEFAULT);
    plat_guts_set_porpllsr(7u << GUTS_PORPLLSR_PLAT_SHIFT);
    EXPECT_EQ(plat_reg_read32(kCcsr + GUTS_PORPLLSR), 7u << GUTS_PORPLLSR_PLAT_SHIFT);
}

TEST_F(ModelsTest, GutsAndL2RegistersAreStored)
{
    for (unsigned p = 0; p < PORT_NUM_PORTS; p++) {
        for (uint32_t r = 0; r < 0x18; r += 4) {
            // The value differs for every port and register and is never 0, for example 0x2009 for
            // port 2, offset 8. All writes come before the first read, so two registers sharing
            // storage would show up as a wrong value.
            plat_reg_write32(kCcsr + GUTS_PORT(p) + r, 0x1000 * p + r + 1);
        }
    }
    for (unsigned p = 0; p < PORT_NUM_PORTS; p++) {
        for (uint32_t r = 0; r < 0x18; r += 4) {
            EXPECT_EQ(plat_reg_read32(kCcsr + GUTS_PORT(p) + r), 0x1000 * p + r + 1);
        }
    }
    plat_reg_write32(kCcsr + GUTS_PINCTL, 0xABCD);
    EXPECT_EQ(plat_reg_read32(kCcsr + GUTS_PINCTL), 0xABCDu);
    plat_reg_write32(kCcsr + GUTS_PMC(8) + 4, 77);
    EXPECT_EQ(plat_reg_read32(kCcsr + GUTS_PMC(8) + 4), 77u);
    EXPECT_EQ(plat_reg_read32(kCcsr + M8568_L2CTL), 0u);
    plat_reg_write32(kCcsr + M8568_L2CTL, M8568_L2CTL_L2E | M8568_L2CTL_L2I);
    EXPECT_EQ(plat_reg_read32(kCcsr + M8568_L2CTL), M8568_L2CTL_L2E | M8568_L2CTL_L2I);
}

TEST_F(ModelsTest, ATakenRangeLeavesNothingRegistered)
{
    // The fixture's models must go first, or their own interrupt controller would already hold the
    // range that the test wants to occupy.
    plat_models_destroy();
    // Four bytes at the start of the interrupt controller's range are enough to make its
    // registration collide.
    PLAT_DEV other{"other", kCcsr + M8568_PIC_OFF, 4, nullptr, nullptr, nullptr};
    ASSERT_EQ(plat_dev_add(&other), 0);
    PLAT_BOARD_CFG cfg;
    EXPECT_EQ(plat_models_create(cfg), -1);
    // The failed create must take back whatever it had already registered, so the CPLD's address
    // finds no device.
    EXPECT_EQ(plat_dev_find(QZ9_CPLD_BASE), nullptr);
    // The registry holds a pointer to this local object, so it has to come out before the function
    // returns, and before the create that is expected to succeed.
    plat_dev_remove(&other);
    EXPECT_EQ(plat_models_create(cfg), 0);
    EXPECT_NE(plat_dev_find(QZ9_CPLD_BASE), nullptr);
}

// ---- interrupt controller ------------------------------------------------------------------

// Internal source n: priority, vector, unmasked, to processor 0.
void route_ii(unsigned n, uint32_t pri, uint32_t vector)
{
    // Writing the whole word also clears the mask bit. Priority 14 with vector 0x500 becomes
    // 0x000E0500.
    pic_wr(PIC_II(n) + PIC_VPR, (pri << PIC_VPR_PRI_SHIFT) | vector);
    pic_wr(PIC_II(n) + PIC_DR, PIC_DR_P0);
}

class PicTest : public ModelsTest {
protected:
    void SetUp() override
    {
        ModelsTest::SetUp();
        // Out of reset the controller does not drive the core and the task priority has its reset
        // value. Mixed mode and a task priority of 0 let any unmasked source of priority 1 or more
        // through.
        pic_wr(PIC_GCR, PIC_GCR_MIXED);
        pic_wr(PIC_CTPR, 0);
    }
    void TearDown() override
    {
        // Some tests end with lines still high; the task priority test, for one, leaves internal
        // sources 26 and 27 raised. They are lowered while the controller model still exists.
        for (unsigned l = 0; l < 64; l++)
            plat_irq_lower(l);
        ModelsTest::TearDown();
    }
};

// Uses the base fixture on purpose: PicTest's SetUp writes GCR and CTPR, which would hide their
// reset values.
TEST_F(ModelsTest, PicResetState)
{
    EXPECT_EQ(pic_rd(PIC_CTPR), PIC_CTPR_RESET);
    EXPECT_EQ(pic_rd(PIC_SVR), PIC_SPURIOUS_VECTOR);
    EXPECT_EQ(pic_rd(PIC_GCR), 0u);
    for (unsigned n = 0; n < PIC_NUM_II; n++) {
        EXPECT_EQ(pic_rd(PIC_II(n) + PIC_VPR), PIC_VPR_MSK);
        EXPECT_EQ(pic_rd(PIC_II(n) + PIC_DR), PIC_DR_P0);
    }
    EXPECT_EQ(pic_rd(PIC_EI(11) + PIC_VPR), PIC_VPR_MSK);
    EXPECT_EQ(pic_rd(PIC_MSI(7) + PIC_VPR), PIC_VPR_MSK);
    EXPECT_EQ(pic_rd(PIC_GTBCR(0)), PIC_GTBCR_CI);
    EXPECT_EQ(pic_rd(PIC_IACK), PIC_SPURIOUS_VECTOR);
}

TEST_F(PicTest, AcknowledgeTakesTheSourceIntoServiceUntilEndOfInterrupt)
{
    route_ii(26, 14, 0x500);
    EXPECT_EQ(plat_pic_output(), 0);
    plat_irq_raise(PLAT_IRQ_INT(26));
    EXPECT_EQ(plat_pic_output(), 1);
    EXPECT_EQ(pic_rd(PIC_II(26) + PIC_VPR), 0x000E0500u | PIC_VPR_A);
    // Reading IACK has a side effect: it returns the vector and puts the source in service, which
    // is why the output drops on the next line although the device still holds its line high.
    EXPECT_EQ(pic_rd(PIC_IACK), 0x500u);
    EXPECT_EQ(plat_pic_output(), 0);                       // in service
    EXPECT_EQ(pic_rd(PIC_IACK), PIC_SPURIOUS_VECTOR);      // nothing else to take
    pic_wr(PIC_EOI, 0);
    // Sources are level sensitive, so ending the interrupt without quieting the device presents it
    // again at once.
    EXPECT_EQ(plat_pic_output(), 1);                       // the line is still high
    plat_irq_lower(PLAT_IRQ_INT(26));
    EXPECT_EQ(plat_pic_output(), 0);
    EXPECT_EQ(pic_rd(PIC_II(26) + PIC_VPR), 0x000E0500u);
}

TEST_F(PicTest, MaskDestinationModeAndPriorityZeroHoldASourceOff)
{
    // The line goes up before the source is unmasked. It is not lost, because the controller
    // evaluates the line's level again at each register write below.
    plat_irq_raise(PLAT_IRQ_EXT(3));
    pic_wr(PIC_EI(3) + PIC_VPR, 0x00020300 | PIC_VPR_MSK);
    EXPECT_EQ(plat_pic_output(), 0);
    // Priority 2, vector 0x300. The destination needs no write because it resets to processor 0.
    pic_wr(PIC_EI(3) + PIC_VPR, 0x00020300);
    EXPECT_EQ(plat_pic_output(), 1);
    pic_wr(PIC_EI(3) + PIC_DR, 0);  // no destination
    EXPECT_EQ(plat_pic_output(), 0);
    pic_wr(PIC_EI(3) + PIC_DR, PIC_DR_P0);
    pic_wr(PIC_GCR, 0);  // not in mixed mode: the controller does not drive the core
    EXPECT_EQ(plat_pic_output(), 0);
    EXPECT_EQ(pic_rd(PIC_IACK), PIC_SPURIOUS_VECTOR);
    pic_wr(PIC_GCR, PIC_GCR_MIXED);
    // A source must have a priority above the task priority, and 0 is not above even the lowest
    // setting, 0.
    pic_wr(PIC_EI(3) + PIC_VPR, 0x00000300);  // priority 0 never interrupts
    EXPECT_EQ(plat_pic_output(), 0);
}

TEST_F(PicTest, CurrentTaskPriorityHoldsOffSourcesNotAboveIt)
{
    route_ii(27, 1, 0x400);
    route_ii(26, 14, 0x500);
    plat_irq_raise(PLAT_IRQ_INT(27));
    struct Row {
        uint32_t ctpr;
        uint32_t vector;
    };
    // Source 27 has priority 1 and the comparison is strict: it passes task priority 0 but not 1.
    // The line stays high throughout, so the task priority alone decides each row.
    const Row rows[] = {{0, 0x400}, {1, 0xFFFF}, {15, 0xFFFF}};
    for (const Row &r : rows) {
        pic_wr(PIC_CTPR, r.ctpr);
        EXPECT_EQ(pic_rd(PIC_IACK), r.vector) << "ctpr " << r.ctpr;
        // Only a real vector puts a source in service, so a spurious one gets no end of interrupt.
        if (r.vector != 0xFFFF)
            pic_wr(PIC_EOI, 0);
    }
    plat_irq_raise(PLAT_IRQ_INT(26));
    // Both lines are high now. Priority 14 passes 13, while source 27 with priority 1 is held off.
    pic_wr(PIC_CTPR, 13);
    EXPECT_EQ(pic_rd(PIC_IACK), 0x500u);
    pic_wr(PIC_EOI, 0);
    pic_wr(PIC_CTPR, 14);
    EXPECT_EQ(pic_rd(PIC_IACK), 0xFFFFu);
}

TEST_F(PicTest, MoreUrgentSourcesGoFirstAndNest)
{
    route_ii(27, 1, 0x400);
    route_ii(13, 10, 0x600);
    route_ii(26, 14, 0x500);
    plat_irq_raise(PLAT_IRQ_INT(27));
    plat_irq_raise(PLAT_IRQ_INT(13));
    // Priority 10 is taken before priority 1 although source 27 was raised first.
    EXPECT_EQ(pic_rd(PIC_IACK), 0x600u);
    EXPECT_EQ(pic_rd(PIC_IACK), 0xFFFFu);  // priority 1 waits below the one in service
    plat_irq_raise(PLAT_IRQ_INT(26));
    EXPECT_EQ(pic_rd(PIC_IACK), 0x500u);   // priority 14 nests
    pic_wr(PIC_EOI, 0);                    // ends the 0x500
    plat_irq_lower(PLAT_IRQ_INT(26));
    EXPECT_EQ(pic_rd(PIC_IACK), 0xFFFFu);  // the 0x600 is still in service
    pic_wr(PIC_EOI, 0);
    plat_irq_lower(PLAT_IRQ_INT(13));
    EXPECT_EQ(pic_rd(PIC_IACK), 0x400u);
    pic_wr(PIC_EOI, 0);
}

TEST_F(PicTest, CriticalDestinationBypassesTheExternalInput)
{
    pic_wr(PIC_MSI(2) + PIC_VPR, 0x008F1500);
    // Both destinations are set and the critical one wins: the normal output stays low and IACK
    // does not see the source.
    pic_wr(PIC_MSI(2) + PIC_DR, PIC_DR_CI0 | PIC_DR_P0);
    plat_pic_msi_signal(2, 1);
    EXPECT_EQ(plat_pic_output(), 0);
    EXPECT_EQ(plat_pic_critical_output(), 1);
    EXPECT_EQ(pic_rd(PIC_IACK), 0xFFFFu);
    // A critical interrupt is not acknowledged through IACK; reading the message register clears
    // its bits, and that drops the critical output.
    EXPECT_EQ(pic_rd(PIC_MSIR(2)), 1u);
    EXPECT_EQ(plat_pic_critical_output(), 0);
}

namespace {
// The pin number means something only after a call has been counted, since tests reset the count
// but not the number.
unsigned g_out_pin_calls, g_out_pin_reg;
void count_out_pin(void *, unsigned intx)
{
    g_out_pin_calls++;
    g_out_pin_reg = intx;
}
}  // namespace

// The board's interrupt towards its host: a shared message routed to the interrupt-out pin goes
// out instead of interrupting the core (the host's doorbell, register 1, still reaches the core),
// and so does the legacy interrupt word written into the outbound window.
TEST_F(PicTest, SharedMessageRoutedToThePinGoesOutNotToTheCore)
{
    g_out_pin_calls = 0;
    plat_host_interrupt_hook(count_out_pin, nullptr);
    pic_wr(PIC_MSI(0) + PIC_VPR, 0x000E0A00);
    // The pin destination takes precedence over processor 0, which is set as well.
    pic_wr(PIC_MSI(0) + PIC_DR, PIC_DR_EP | PIC_DR_P0);
    pic_wr(PIC_MSI(1) + PIC_VPR, 0x000E0A01);
    pic_wr(PIC_MSI(1) + PIC_DR, PIC_DR_P0);
    // The top three bits choose the register and the next five the bit, so writing 0 is still a
    // signal: register 0, bit 0. It goes out through the hook and leaves nothing pending in MSISR.
    pic_wr(PIC_MSIIR, 0);
    EXPECT_EQ(g_out_pin_calls, 1u);
    EXPECT_EQ(g_out_pin_reg, 0u);
    EXPECT_EQ(pic_rd(PIC_MSISR), 0u);
    EXPECT_EQ(plat_pic_output(), 0);
    pic_wr(PIC_MSIIR, 0x20000000u);  // the host's doorbell
    EXPECT_EQ(g_out_pin_calls, 1u);
    // 0x20000000 selects register 1, bit 0, so summary bit 1 is set, and the register itself reads
    // 1 below.
    EXPECT_EQ(pic_rd(PIC_MSISR), 0x2u);
    EXPECT_EQ(pic_rd(PIC_IACK), 0xA01u);
    EXPECT_EQ(pic_rd(PIC_MSIR(1)), 1u);
    pic_wr(PIC_EOI, 0);
    plat_reg_write32(0xA0000000u, 0x8020);  // the legacy interrupt word in the outbound window
    EXPECT_EQ(g_out_pin_calls, 2u);
    // The hook last reported 0, so the 1 must come from this write.
    EXPECT_EQ(g_out_pin_reg, 1u);
    plat_host_interrupt_hook(nullptr, nullptr);
}

// The DMA channels move what they are programmed to move, when started.
class DmaTest : public PicTest {
protected:
    void SetUp() override
    {
        PicTest::SetUp();
        // above this program's own image, where the board build has it
        uint32_t low = plat_ram_low_for_image();
        // Maps 1 MiB, which covers the offsets up to 0x3000 that the tests use.
        ASSERT_EQ(plat_ram_map(low, low + 0x100000), 0);
        ram = plat_ram_low();
    }
    void TearDown() override
    {
        plat_ram_unmap();
        PicTest::TearDown();
    }
    // Bus address of the mapped RAM, valid once SetUp has finished. Tests pass it to the channels
    // and turn it into a host pointer with plat_ram_ptr.
    uint32_t ram = 0;
    static uint32_t ch(unsigned n, uint32_t reg) { return kCcsr + M8568_DMA_CHAN_OFF(n) + reg; }
    // Writes the mode last with bit 0, the start bit, clear. That also arms the channel again,
    // because a transfer begins only when the bit goes from 0 to 1.
    static void program(unsigned n, uint32_t src, uint32_t dst, uint32_t count)
    {
        plat_reg_write32(ch(n, DMA_SAR), src);
        plat_reg_write32(ch(n, DMA_DAR), dst);
        plat_reg_write32(ch(n, DMA_BCR), count);
        plat_reg_write32(ch(n, DMA_MR), 0x2B204);
    }
    // The same mode as program() writes, plus the start bit, so program() has to come before every
    // start.
    static void start(unsigned n) { plat_reg_write32(ch(n, DMA_MR), 0x2B205); }
};

TEST_F(DmaTest, ChannelCopiesMemoryWhenStarted)
{
    // The source address is odd, so the copy has to cope with unaligned data.
    const uint32_t src = ram + 0x1001, dst = ram + 0x2000;
    const char text[] = "moved by the channel";
    uint32_t errors = plat_bus_errors();  // the count is the process's: earlier tests add to it
    memcpy(plat_ram_ptr(src), text, sizeof text);
    program(2, src, dst, sizeof text);
    EXPECT_NE(memcmp(plat_ram_ptr(dst), text, sizeof text), 0);  // nothing before the start
    start(2);
    EXPECT_EQ(memcmp(plat_ram_ptr(dst), text, sizeof text), 0);
    EXPECT_EQ(plat_reg_read32(ch(2, DMA_BCR)), 0u);
    EXPECT_EQ(plat_reg_read32(ch(2, DMA_SR)), DMA_SR_EOSI);
    plat_reg_write32(ch(2, DMA_SR), DMA_SR_EOSI);  // cleared by writing one
    EXPECT_EQ(plat_reg_read32(ch(2, DMA_SR)), 0u);
    // started again with a new count: the same addresses, once per start
    memset(plat_ram_ptr(dst), 0, sizeof text);
    plat_reg_write32(ch(2, DMA_BCR), 5);
    // The start bit is still set from the first run, so writing it again is no 0 to 1 change and
    // the count stays at 5.
    start(2);  // already started: nothing moves
    EXPECT_EQ(plat_reg_read32(ch(2, DMA_BCR)), 5u);
    program(2, src, dst, 5);
    start(2);
    // The destination was zeroed and only five bytes move, so the sixth must still be 0; a longer
    // copy would have put the space there.
    EXPECT_EQ(memcmp(plat_ram_ptr(dst), "moved\0", 6), 0);
    // The address register still holds the programmed start after the transfer; only the count
    // runs down.
    EXPECT_EQ(plat_reg_read32(ch(2, DMA_SAR)), src);
    EXPECT_EQ(plat_bus_errors(), errors);  // the channel's accesses made no bus error
}

TEST_F(DmaTest, RegisterToOutboundWindowInterruptsTheHost)
{
    g_out_pin_calls = 0;
    plat_host_interrupt_hook(count_out_pin, nullptr);
    pic_wr(PIC_MSGR(3), 0x8024);
    // The source is a device register, not RAM, and the destination is the window whose writes
    // reach the host's interrupt hook.
    program(0, kCcsr + PIC_MSGR(3), 0xA0000000u, 4);
    EXPECT_EQ(g_out_pin_calls, 0u);
    start(0);
    EXPECT_EQ(g_out_pin_calls, 1u);
    EXPECT_EQ(g_out_pin_reg, 1u);
    EXPECT_EQ(plat_reg_read32(0xA0000000u), 0x8024u);
    EXPECT_EQ(plat_reg_read32(ch(0, DMA_SR)), DMA_SR_EOSI);
    plat_host_interrupt_hook(nullptr, nullptr);
}

TEST_F(DmaTest, TransferToNowhereStopsWithTheErrorBit)
{
    uint32_t errors = plat_bus_errors();
    const uint32_t src = ram + 0x3000;
    program(1, src, 0x70000000u, 8);
    start(1);
    EXPECT_EQ(plat_reg_read32(ch(1, DMA_SR)), DMA_SR_TE);
    // A failed transfer leaves count and source address as programmed, and sets the error bit
    // without the end bit.
    EXPECT_EQ(plat_reg_read32(ch(1, DMA_BCR)), 8u);
    EXPECT_EQ(plat_reg_read32(ch(1, DMA_SAR)), src);
    EXPECT_EQ(plat_bus_errors(), errors);  // the running code saw no bus error
}

TEST_F(PicTest, SharedMessageSignalsStayPendingUntilTheirRegisterIsRead)
{
    pic_wr(PIC_MSI(0) + PIC_VPR, 0x000E0A00);
    pic_wr(PIC_MSI(0) + PIC_DR, PIC_DR_P0);
    pic_wr(PIC_MSI(1) + PIC_VPR, 0x000E0A01);
    pic_wr(PIC_MSI(1) + PIC_DR, PIC_DR_P0);
    // Signals register 1 directly with a bit mask, while the next write goes through MSIIR and
    // names a bit number: bit 3 reads back as 0x8.
    plat_pic_msi_signal(1, 0x10);
    pic_wr(PIC_MSIIR, (0u << 29) | (3u << 24));  // register 0, bit 3
    // Both have priority 14, and the tie goes to register 0 although register 1 was signalled
    // first.
    EXPECT_EQ(pic_rd(PIC_IACK), 0xA00u);
    EXPECT_EQ(pic_rd(PIC_MSIR(0)), 0x8u);
    EXPECT_EQ(pic_rd(PIC_MSIR(0)), 0u);  // reading cleared it
    pic_wr(PIC_EOI, 0);
    EXPECT_EQ(pic_rd(PIC_IACK), 0xA01u);
    EXPECT_EQ(pic_rd(PIC_MSIR(1)), 0x10u);
    pic_wr(PIC_EOI, 0);
    EXPECT_EQ(plat_pic_output(), 0);
    // The registers are 0 to 7, so 8 is the first number out of range.
    plat_pic_msi_signal(8, 1);  // no such register: ignored
    EXPECT_EQ(plat_pic_output(), 0);
}

TEST_F(PicTest, MessageRegistersInterruptUntilRead)
{
    pic_wr(PIC_MI(1) + PIC_VPR, 0x00050777);
    pic_wr(PIC_MSGR(1), 0xCAFE);
    EXPECT_EQ(pic_rd(PIC_MSGSR), 0x2u);
    EXPECT_EQ(pic_rd(PIC_IACK), 0x777u);
    // End of interrupt alone would not quiet the source: the message stays pending until its
    // register is read, which the next line does.
    pic_wr(PIC_EOI, 0);
    EXPECT_EQ(pic_rd(PIC_MSGR(1)), 0xCAFEu);
    EXPECT_EQ(pic_rd(PIC_MSGSR), 0u);
    EXPECT_EQ(plat_pic_output(), 0);
}

TEST_F(PicTest, GlobalResetMasksEverythingAndReadsBackZero)
{
    route_ii(26, 14, 0x500);
    pic_wr(PIC_TFRR, 1000);
    // Mixed mode is requested in the same write but does not survive the reset, so a driver must
    // set it again afterwards.
    pic_wr(PIC_GCR, PIC_GCR_RST | PIC_GCR_MIXED);
    EXPECT_EQ(pic_rd(PIC_GCR), 0u);
    EXPECT_EQ(pic_rd(PIC_II(26) + PIC_VPR), PIC_VPR_MSK);
    EXPECT_EQ(pic_rd(PIC_TFRR), 0u);
    EXPECT_EQ(pic_rd(PIC_CTPR), PIC_CTPR_RESET);
}

TEST_F(PicTest, OtherRegistersAreStoredOrReserved)
{
    pic_wr(PIC_GTVPR(1), 0x80001234);
    pic_wr(PIC_IPIDR(3), 5);
    pic_wr(PIC_PERFMON(2) + 4, 9);
    pic_wr(0x41030, 0x55);  // reserved
    EXPECT_EQ(pic_rd(PIC_GTVPR(1)), 0x80001234u);
    EXPECT_EQ(pic_rd(PIC_IPIDR(3)), 5u);
    EXPECT_EQ(pic_rd(PIC_PERFMON(2) + 4), 9u);
    EXPECT_EQ(pic_rd(0x41030), 0u);
    EXPECT_EQ(plat_reg_read16(kCcsr + PIC_CTPR), 0u);  // 32-bit accesses only
}

TEST_F(PicTest, GlobalTimerCountsDownAtTheReportedRateAndToggles)
{
    pic_wr(PIC_TFRR, 1000);  // counts are milliseconds
    pic_wr(PIC_GTBCR(0), PIC_GTBCR_CI | 5);
    EXPECT_EQ(pic_rd(PIC_GTCCR(0)), 0u);
    // The base count is loaded when the inhibit bit goes from 1 to 0, which is why the count read
    // 0 before this write.
    pic_wr(PIC_GTBCR(0), 5);
    EXPECT_EQ(pic_rd(PIC_GTCCR(0)), 5u);
    // The clock advances in nanoseconds: 4 ms at 1000 Hz is four counts, taking 5 down to 1.
    plat_clock_advance(4000000);
    EXPECT_EQ(pic_rd(PIC_GTCCR(0)), 1u);
    plat_clock_advance(1000000);
    EXPECT_EQ(pic_rd(PIC_GTCCR(0)), PIC_GTCCR_TOG | 5);
    // Five counts use up the 5 and reload it, clearing the toggle bit, and two more leave 3.
    plat_clock_advance(7000000);
    EXPECT_EQ(pic_rd(PIC_GTCCR(0)), 3u);  // toggled back after the second reload
    pic_wr(PIC_GTBCR(0), PIC_GTBCR_CI | 5);  // inhibit: the count holds
    plat_clock_advance(2000000);
    EXPECT_EQ(pic_rd(PIC_GTCCR(0)), 3u);
    EXPECT_EQ(pic_rd(PIC_GTBCR(0)), PIC_GTBCR_CI | 5);
}

TEST_F(PicTest, GlobalTimersRunAtAnEighthOfTheTimeBaseUntilARateIsReported)
{
    pic_wr(PIC_GTBCR(3), 8250);  // 1 ms at 8.25 MHz
    // 999 microseconds is about 8242 of the 8250 counts, just short of the reload; one more
    // microsecond completes it and sets the toggle bit.
    plat_clock_advance(999000);
    EXPECT_EQ(pic_rd(PIC_GTCCR(3)) & PIC_GTCCR_TOG, 0u);
    plat_clock_advance(1000);
    EXPECT_EQ(pic_rd(PIC_GTCCR(3)) & PIC_GTCCR_TOG, PIC_GTCCR_TOG);
}

// ---- the controller in front of the simulated core -----------------------------------------

std::vector<uint32_t> g_taken;
// The task notes how many vectors the handler has taken by the end of each phase, so the strings
// fix when each interrupt arrived, not just that it did.
std::vector<std::string> g_trace;

void k_exception(PLAT_EXC *e)
{
    if (e->vector != PLAT_VEC_EXTERNAL)
        return;
    uint32_t vector = pic_rd(PIC_IACK);
    // Recorded before the spurious check, so an unexpected spurious interrupt would also show up
    // in the final comparison.
    g_taken.push_back(vector);
    if (vector == PIC_SPURIOUS_VECTOR)
        return;
    // The device has to be quiet before the end of interrupt below, or the level would present the
    // same source again.
    if (vector == 0x500)
        plat_irq_lower(PLAT_IRQ_INT(26));  // the handler clears its device
    pic_wr(PIC_EOI, 0);
}

PLAT_CTX *k_dispatch(PLAT_EXC *)
{
    // Never switches: the interrupted task carries on after each exception.
    return plat_cpu_current();
}

const PLAT_KERNEL_OPS kOps = {k_exception, k_dispatch};

void task(void *)
{
    plat_irq_raise(PLAT_IRQ_INT(26));  // masked: nothing reaches the core
    plat_boundary();
    g_trace.push_back("masked " + std::to_string(g_taken.size()));
    // Priority 14, vector 0x500, mask clear. The line has been high since the start, so unmasking
    // alone delivers the interrupt.
    pic_wr(PIC_II(26) + PIC_VPR, 0x008E0500);
    plat_boundary();
    g_trace.push_back("unmasked " + std::to_string(g_taken.size()));
    pic_wr(PIC_CTPR, 14);  // a task priority that holds off priority 14
    plat_irq_raise(PLAT_IRQ_INT(26));
    plat_boundary();
    g_trace.push_back("ctpr14 " + std::to_string(g_taken.size()));
    pic_wr(PIC_CTPR, 13);
    plat_boundary();
    g_trace.push_back("ctpr13 " + std::to_string(g_taken.size()));
    // The stop takes effect at the boundary that follows, returning control to plat_cpu_run; the
    // loop keeps the task function from ever returning.
    plat_cpu_stop();
    plat_boundary();
    for (;;)
        plat_idle_wait();
}

TEST_F(PicTest, DrivesTheCoresExternalInputThroughTheHook)
{
    g_taken.clear();
    g_trace.clear();
    plat_cpu_install(&kOps);
    pic_wr(PIC_II(26) + PIC_VPR, 0x008E0500 | PIC_VPR_MSK);
    pic_wr(PIC_II(26) + PIC_DR, PIC_DR_P0);
    PLAT_CTX ctx{};
    ASSERT_EQ(plat_ctx_init(&ctx, task, nullptr, 0), 0);
    plat_cpu_run(&ctx);
    plat_ctx_free(&ctx);
    // One interrupt comes with the unmasking and one when the task priority falls to 13; the
    // second raise waits while it is 14.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"masked 0", "unmasked 1", "ctpr14 1", "ctpr13 2"}));
    EXPECT_EQ(g_taken, (std::vector<uint32_t>{0x500, 0x500}));
}

}  // namespace
