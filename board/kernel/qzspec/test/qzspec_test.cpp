// The board glue on the board's device models: set-up, DIP switches, enables, interrupt
// vectoring, clocks, the host save area, QUICC Engine settings, resets and the component table.
#include <string.h>

#include <chrono>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "glue_fixture.h"
#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/ram.h"
#include "plat/regmap/qe.h"
#include "rko/cpu.h"
#include "rko/qzspec.h"

namespace {

using glue::ccsr;
using glue::cpld;
using glue::set_ccsr;
using glue::set_cpld;

// Adds nothing to the fixture: the alias gives these tests a suite name of their own, and
// VectorTest derives from it to add interrupt controller set-up.
class QzspecTest : public glue::GlueTest {};

// ---- DIP switches and board set-up ---------------------------------------------------------

TEST_F(QzspecTest, DipSwitchesGiveBootOptions)
{
    struct Row {
        uint8_t sw1, sw2;
        UINT32 options;
    };
    // A switch that is on reads as 0. Option 0x00000800 works the other way round: it is set while
    // bit 2 of the second register reads 1. The rows that single out one switch therefore hold
    // that bit low with 0xFB. For example 0xEB has bits 4 and 2 low and gives just 0x00001000,
    // while 0xFF,0xFF gives 0x00000800. The last row is the OR of the single-switch results,
    // without 0x00000800.
    const Row rows[] = {
        {0xFE, 0xFB, 0x00000080},  // switch 1 on, register 15 bit 2 reads 0
        {0xFF, 0xFF, 0x00000800},  // all off
        {0xFD, 0xFB, 0x00008000}, {0xFB, 0xFB, 0x00010000}, {0xF7, 0xFB, 0x00020000},
        {0xEF, 0xFB, 0x00040000}, {0x7F, 0xFB, 0x00080000}, {0xBF, 0xFB, 0x00100000},
        {0xDF, 0xFB, 0x00000000},  // register 14 bit 5 is not used
        {0xFF, 0xFA, 0x00000200}, {0xFF, 0xEB, 0x00001000}, {0xFF, 0xF9, 0x00002000},
        {0xFF, 0xF3, 0x00004000},
        {0x00, 0x00, 0x001F8080 | 0x7200},  // everything on
    };
    for (const Row &r : rows) {
        plat_cpld_set_dip(r.sw1, r.sw2);
        // The junk start value shows that hws_read_dip stores a whole word. If it merged bits into
        // the caller's variable, parts of 0xDEADBEEF would survive in the result.
        UINT32 got = 0xDEADBEEF;
        EXPECT_EQ(hws_read_dip(&got), 0u);
        EXPECT_EQ(got, r.options) << std::hex << "switches " << unsigned(r.sw1) << " " << unsigned(r.sw2);
    }
    // A null result pointer is accepted and still reports success.
    EXPECT_EQ(hws_read_dip(nullptr), 0u);
}

TEST_F(QzspecTest, BoardSetUpEnablesDevicesReadsTheSwitchesAndShowsProgress)
{
    // These switches give option 0x80. With 0x1 already in boot_options the result must be 0x81,
    // so the set-up has to OR the switches in and not overwrite what an earlier stage stored.
    plat_cpld_set_dip(0xFE, 0xFB);
    rkoctx.boot.boot_options = 0x1;  // bits already set stay
    plat_led_panel_clear_history();
    EXPECT_EQ(qzspec_init(), 0u);
    // 0x17 is the sum of the enable bits that the hws_enable calls set one at a time: 0x01, 0x02
    // and 0x04 for the three Ethernet ports and 0x10 for the framers.
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(devEnable)), 0x17);
    EXPECT_EQ(rkoctx.boot.boot_options, 0x81u);
    EXPECT_EQ(ccsr(M8568_L2CTL), 0xC0000000u);
    const uint32_t port = GUTS_PORT(PORT_F);
    // The system LEDs hang on port F and light when their line is low: with the data bits all 1
    // the panel reads 0. The data has to be high once the lines drive as outputs, or the LEDs
    // would come on during set-up.
    EXPECT_EQ(ccsr(port + PORT_ODR) & QZ9_SYSLED_ALL, QZ9_SYSLED_ALL);
    EXPECT_EQ(ccsr(port + PORT_DIR1) & 0xFF, 0x55u);
    EXPECT_EQ(ccsr(port + PORT_DIR2), 0x40001550u);
    EXPECT_EQ(ccsr(port + PORT_DAT) & QZ9_SYSLED_ALL, QZ9_SYSLED_ALL);
    EXPECT_EQ(plat_led_panel().sys, 0u);  // outputs now, all dark
    EXPECT_TRUE(glue::in_order(glue::progress_codes(),
                               {{14, 1}, {14, 2}, {14, 3}, {14, 6}, {14, 15}}));
    // The last code and location must agree with the final progress pair, 14 and 15, since other
    // code reads them back through these two calls.
    EXPECT_EQ(led_last_code(), 14u);
    EXPECT_EQ(led_last_loc(), 15u);
    EXPECT_EQ(qzspec_cmds(), 0u);
}

TEST_F(QzspecTest, HostInterruptModeIsReadOnceAndCleared)
{
    struct Row {
        uint8_t mode;
        UINT32 word;
    };
    // The register holds one letter and the caller gets four ASCII characters in a word: 'I' gives
    // 0x49 0x4E 0x54 0x78, "INTx", and 'M' gives "MSI" with a trailing space. An unknown letter
    // and an empty register both give 0.
    const Row rows[] = {{'I', 0x494E5478}, {'M', 0x4D534920}, {'X', 0}, {0, 0}};
    for (const Row &r : rows) {
        plat_cpld_set_host_int_mode(r.mode);
        EXPECT_EQ(hws_host_int_mode(), r.word) << r.mode;
        // Reading consumes the mode: the register is zeroed by the first call, so the second call
        // returns 0. A caller that needs the mode later has to keep the word.
        EXPECT_EQ(cpld(QZ9_CPLD_OFF(hostIntMode)), 0);
        EXPECT_EQ(hws_host_int_mode(), 0u);
    }
}

TEST_F(QzspecTest, CpldEnablesChangeOnlyTheirBits)
{
    // Each row loads the three CPLD registers, makes one call and compares all three afterwards,
    // so a call that disturbs a register it has no business with fails the row too.
    struct Row {
        UINT32 (*fn)(void);
        uint8_t en_before, led_before, tsi_before;
        uint8_t en_after, led_after, tsi_after;
    };
    // Enabling sets the port's bit in devEnable and its pair of LED bits: 0x06, 0x18 or 0xC0.
    // Disabling clears the enable bit, but clears the LED pair just when a hand-over bit is set in
    // ethLed: 0x01 for ports 1 and 2, 0x20 for port 3. So 0x19 becomes 0x01 for port 2, while 0xC1
    // stays as it is for port 3 because 0x20 is clear there.
    const Row rows[] = {
        {hws_enable_eth1, 0x10, 0x00, 0, 0x11, 0x06, 0},
        {hws_enable_eth2, 0x01, 0x06, 0, 0x03, 0x18, 0},
        {hws_enable_eth3, 0x00, 0x00, 0, 0x04, 0xC0, 0},
        {hws_disable_eth1, 0x17, 0x07, 0, 0x16, 0x01, 0},   // hand-over set: LEDs cleared
        {hws_disable_eth1, 0x17, 0x06, 0, 0x16, 0x06, 0},   // the driver's own: kept
        {hws_disable_eth2, 0x17, 0x19, 0, 0x15, 0x01, 0},
        {hws_disable_eth3, 0x17, 0xE0, 0, 0x13, 0x20, 0},
        {hws_disable_eth3, 0x17, 0xC1, 0, 0x13, 0xC1, 0},   // bit 0x20 decides for port 3
        {hws_enable_framers, 0x00, 0x00, 0, 0x10, 0x00, 0},
        {hws_disable_tsi, 0x17, 0x00, 0x1F, 0x17, 0x00, 0x0F},
        {hws_disable_8568e, 0x17, 0x00, 0x1F, 0x17, 0x00, 0x1F},
    };
    int i = 0;
    for (const Row &r : rows) {
        set_cpld(QZ9_CPLD_OFF(devEnable), r.en_before);
        set_cpld(QZ9_CPLD_OFF(ethLed), r.led_before);
        set_cpld(QZ9_CPLD_OFF(tsiConfig), r.tsi_before);
        EXPECT_EQ(r.fn(), 0u);
        EXPECT_EQ(cpld(QZ9_CPLD_OFF(devEnable)), r.en_after) << "row " << i;
        EXPECT_EQ(cpld(QZ9_CPLD_OFF(ethLed)), r.led_after) << "row " << i;
        // tsiConfig's bits 0x04, 0x08 and 0x80 are the TSI FPGA's lines, not written ones
        EXPECT_EQ(cpld(QZ9_CPLD_OFF(tsiConfig)) & 0x73, r.tsi_after & 0x73) << "row " << i;
        i++;
    }
}

TEST_F(QzspecTest, DisablingTheFramersDarkensTheTrunkLedsUnlessErrorsAreShownThere)
{
    set_cpld(QZ9_CPLD_OFF(trunkLed), 0x00);
    set_cpld(QZ9_CPLD_OFF(devEnable), 0x17);
    // The LEDs start lit (0x00) so that a write would be visible. With switch 4 on, disabling
    // clears just 0x10 in devEnable, 0x17 to 0x07, and leaves trunkLed alone.
    plat_cpld_set_dip(0xF7, 0xFF);  // switch 4 on: errors on the trunk LEDs
    EXPECT_EQ(hws_disable_framers(), 0u);
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(devEnable)), 0x07);
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(trunkLed)), 0x00);
    plat_cpld_set_dip(0xFF, 0xFF);
    // The framers are already disabled here. The call must still darken the LEDs, so the switches
    // are read afresh on each call and the LED write does not depend on the enable bit changing.
    EXPECT_EQ(hws_disable_framers(), 0u);
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(trunkLed)), 0x0F);
}

TEST_F(QzspecTest, AddressMapAndPortMap)
{
    EXPECT_EQ(qzspec_getM8568Base(), 0xE0000000u);
    EXPECT_EQ(qzGetCPLD(), 0xF4000000u);
    EXPECT_EQ(qzGetTSI(), 0xF6000000u);
    EXPECT_EQ(qzGetPEX(), 0x1E000000u);
    EXPECT_EQ(qzGetPEXOut(), 0xA0000000u);
    EXPECT_EQ(qzGetPEXSize(), 0x02000000u);
    UINT32 size = 0, addr = 0;
    EXPECT_EQ(qzGetFlash(&size), 0xFE000000u);
    EXPECT_EQ(size, 0x02000000u);
    qzGetTSIConnectMemory(&addr, &size);
    EXPECT_EQ(addr, 0x8000u);
    EXPECT_EQ(size, 0x7FFFu);
    EXPECT_EQ(qzspec_getValidClockBits(), 0x1717u);
    EXPECT_EQ(qzspec_framer_version(), 2u);
    // The last two entries are the out-of-range answers: index 3 is the first port that does not
    // exist, and the loop turns 4 into 0xFFFFFFFF to try the largest index. Both give 0x0D000023,
    // which callers have to tell apart from a real interrupt or PHY number.
    const UINT32 irq[] = {1, 2, 32, 0x0D000023, 0x0D000023};
    const UINT32 phy[] = {1, 4, 3, 0x0D000023, 0x0D000023};
    for (UINT32 n = 0; n < 5; n++) {
        EXPECT_EQ(qzspec_eth_getInterrupt(n == 4 ? 0xFFFFFFFF : n), irq[n]);
        EXPECT_EQ(qzspec_eth_getPhyAddr(n == 4 ? 0xFFFFFFFF : n), phy[n]);
    }
    EXPECT_EQ(hwmemory_gettype(), 2u);
    // Both address translations are the identity on this board, so a pointer can be handed between
    // the processor and the QUICC Engine unchanged.
    EXPECT_EQ(hwMemDramPpcToQe(0x12345678), 0x12345678u);
    EXPECT_EQ(hwMemQeCommQeToPpc(0x0000ABCD), 0x0000ABCDu);
    EXPECT_EQ(hwMemTstateQeComm(), 0x30800000u);
    EXPECT_EQ(hwMemRstateDram(), 0x30800000u);
    RKONMI_INFO nmi;
    hws_nmi_info(&nmi);
    // The raw buffer starts 4 bytes after the signature word and ends 12 bytes short of the 16 MB
    // mark of the window: 0x1E840058 + 0x007BFF9C = 0x1EFFFFF4. The last check keeps address and
    // size tied together, so changing one alone fails.
    EXPECT_EQ(nmi.rawsize, 0x007BFF9Cu);
    EXPECT_EQ(nmi.rawbuf, 0x1E840058u);
    EXPECT_EQ(nmi.sign, 0x1E840054u);
    EXPECT_EQ(nmi.rawbuf + nmi.rawsize, 0x1E000000u + 0x01000000u - 12);
}

TEST_F(QzspecTest, NmiLoopHooksMarkTheCpldAndLightTheSnapshotLed)
{
    // The board set-up has to come first because it turns the LED lines into outputs. The panel
    // then shows the snapshot LED alone while the loop runs, and leaving the loop must clear both
    // the CPLD mark and the LED.
    qzspec_init();
    led_init();
    EXPECT_EQ(hws_nmi_init(), 0u);
    hws_nmi_loop_enter();
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(nmiCtl)) & QZ9_NMI_LOOP, QZ9_NMI_LOOP);
    EXPECT_EQ(plat_led_panel().sys, QZ9_SYSLED_SNAPSHOT);
    hws_nmi_loop_exit();
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(nmiCtl)), 0);
    EXPECT_EQ(plat_led_panel().sys, 0u);
}

// ---- interrupt vectoring -------------------------------------------------------------------

struct Source {
    // Offset of the source's register group in the controller; PIC_VPR and PIC_DR are added to it.
    // The other two fields are the exact register contents expected after hwisr_enableint.
    uint32_t group;
    uint32_t vpr, dr;
};

// Keyed by board interrupt number. In a vector/priority word the low 16 bits are the vector and
// bits 16 to 19 the priority, so 0x008A0600 is vector 0x600 at priority 10. The three sources of
// an Ethernet controller share one vector and reach one handler. The two message sources have
// vectors of their own, 0xA00 and 0xA01, yet belong to the same interrupt 0.
std::map<UINT32, std::vector<Source>> kIsrSources = {
    {0, {{PIC_MSI(0), 0x000E0A00, 0x80000001}, {PIC_MSI(1), 0x000E0A01, 1}}},
    {1, {{PIC_II(13), 0x008A0600, 1}, {PIC_II(14), 0x008A0600, 1}, {PIC_II(18), 0x008A0600, 1}}},
    {2, {{PIC_II(19), 0x008A0700, 1}, {PIC_II(20), 0x008A0700, 1}, {PIC_II(24), 0x008A0700, 1}}},
    {5, {{PIC_II(26), 0x008E0500, 1}}},
    {6, {{PIC_EI(2), 0x00430200, 1}}},
    {7, {{PIC_EI(3), 0x00020300, 1}}},
    {17, {{PIC_II(30), 0x008B0800, 1}}},
    {18, {{PIC_II(27), 0x00810400, 1}}},
};

// Every source register of the controller, to see that nothing else changed.
std::vector<uint32_t> all_sources()
{
    // The order is fixed, so two results can be compared as whole vectors. The task priority is
    // included because enabling some interrupts lowers it.
    std::vector<uint32_t> v;
    for (uint32_t n = 0; n < PIC_NUM_EI; n++)
        for (uint32_t r : {PIC_VPR, PIC_DR})
            v.push_back(ccsr(PIC_EI(n) + r));
    for (uint32_t n = 0; n < PIC_NUM_II; n++)
        for (uint32_t r : {PIC_VPR, PIC_DR})
            v.push_back(ccsr(PIC_II(n) + r));
    for (uint32_t n = 0; n < PIC_NUM_MSI; n++)
        for (uint32_t r : {PIC_VPR, PIC_DR})
            v.push_back(ccsr(PIC_MSI(n) + r));
    v.push_back(ccsr(PIC_CTPR));
    return v;
}

TEST_F(QzspecTest, EnablingAnInterruptProgramsItsSources)
{
    for (const auto &[isr, sources] : kIsrSources) {
        // Seven is loaded again before each enable to see who lowers it. A source at or below the
        // task priority is held back. Interrupt 18 has priority 1 and could not get in at 7, so
        // enabling it drops the level to 0, as does interrupt 5; the others leave it.
        set_ccsr(PIC_CTPR, 7);
        hwisr_enableint(isr);
        for (const Source &s : sources) {
            EXPECT_EQ(ccsr(s.group + PIC_VPR), s.vpr) << "ISR " << isr;
            EXPECT_EQ(ccsr(s.group + PIC_DR), s.dr) << "ISR " << isr;
        }
        EXPECT_EQ(ccsr(PIC_CTPR), (isr == 5 || isr == 18) ? 0u : 7u) << "ISR " << isr;
        hwisr_disableint(isr);
        for (const Source &s : sources) {
            // Disabling replaces the whole word: vector and priority are gone, not just hidden
            // behind the mask bit. An interrupt has to be enabled again through hwisr_enableint,
            // which writes the full value.
            EXPECT_EQ(ccsr(s.group + PIC_VPR), 0x80000000u) << "ISR " << isr;
        }
    }
}

TEST_F(QzspecTest, UnsupportedInterruptNumbersAreLoggedAndChangeNothing)
{
    // The gaps between the supported numbers, the first number past them and the extremes. The
    // number is logged unsigned, so 0xFFFFFFFF appears as 4294967295, and the closing bracket in
    // the searched text keeps 3 from matching 32.
    for (UINT32 isr : {3u, 4u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 19u, 32u, 0xFFFFFFFFu}) {
        std::vector<uint32_t> before = all_sources();
        hwisr_enableint(isr);
        hwisr_disableint(isr);
        EXPECT_EQ(all_sources(), before) << "ISR " << isr;
        std::string text = "Unsupported ISR number [" + std::to_string(isr) + "]";
        EXPECT_EQ(kfx::log_count(text, "hwisr_enableint"), 1) << kfx::log_dump();
        EXPECT_EQ(kfx::log_count(text, "hwisr_disableint"), 1) << kfx::log_dump();
    }
}

std::vector<std::pair<UINT32, UINT32>> g_calls;  // (handler, key)
// Decides whether handler_a quiets its device. Set to false it leaves the level-driven line up, as
// a handler would that did not serve its device.
bool g_lower = true;

void handler_a(UINT32 key)
{
    // The leading 1 or 2 tells the two handlers apart in the record; the second number is the key
    // given at registration.
    g_calls.push_back({1, key});
    if (g_lower)
        plat_irq_lower(PLAT_IRQ_INT(M8568_II_DUART));
}

void handler_b(UINT32 key)
{
    g_calls.push_back({2, key});
}

class VectorTest : public QzspecTest {
protected:
    void SetUp() override
    {
        QzspecTest::SetUp();
        // In mixed mode the controller itself prioritises and delivers the sources, and task
        // priority 0 lets through any source with a priority above 0. Without both steps a raised
        // line might never show at the controller's output.
        set_ccsr(PIC_GCR, PIC_GCR_MIXED);
        set_ccsr(PIC_CTPR, 0);
        g_calls.clear();
        g_lower = true;
    }
    void TearDown() override
    {
        // Lines are levels and stay up until lowered. Some tests end with one asserted, so all of
        // them are dropped before the fixture is taken down, or the next test would start with an
        // interrupt waiting.
        for (unsigned l = 0; l < 64; l++)
            plat_irq_lower(l);
        QzspecTest::TearDown();
    }
};

TEST_F(VectorTest, AHandlerIsCalledWithItsKeyAndTheInterruptEnds)
{
    // The handler is registered before the source is enabled. In the other order an interrupt
    // could arrive with an empty table entry, which masks the source.
    ASSERT_EQ(register_isr(handler_a, 0x55, HWISR_SERIAL), 0u);
    hwisr_enableint(HWISR_SERIAL);
    plat_irq_raise(PLAT_IRQ_INT(M8568_II_DUART));
    ASSERT_EQ(plat_pic_output(), 1);
    // One call takes the vector from the controller, looks up the handler, passes it the key 0x55
    // and writes the end of interrupt. The handler has lowered the line, so nothing is left to
    // deliver.
    hwisr_vectorint();
    EXPECT_EQ(g_calls, (std::vector<std::pair<UINT32, UINT32>>{{1, 0x55}}));
    EXPECT_EQ(plat_pic_output(), 0);
    // a handler that leaves its device asserted: the end of interrupt lets it in again
    g_lower = false;
    plat_irq_raise(PLAT_IRQ_INT(M8568_II_DUART));
    hwisr_vectorint();
    EXPECT_EQ(plat_pic_output(), 1);
    EXPECT_EQ(kfx::log_count("Unsupported"), 0) << kfx::log_dump();
}

TEST_F(VectorTest, VectorsMapOntoBoardInterrupts)
{
    struct Row {
        UINT32 vector;
        UINT32 isr;
    };
    const Row rows[] = {{0x200, 6}, {0x300, 7}, {0x400, 18}, {0x500, 5}, {0x600, 1},
                        {0x700, 2}, {0x800, 17}, {0xA00, 0}, {0xA01, 0}};
    for (const Row &r : rows) {
        g_calls.clear();
        // The entry is written straight into the table with the vector as its key, so the record
        // proves both that the right slot was used and that its key was passed on.
        isr_table()->entry[r.isr] = {handler_b, r.vector};
        // external source 5 carries the vector under test
        set_ccsr(PIC_EI(5) + PIC_VPR, 0x00050000 | r.vector);
        plat_irq_raise(PLAT_IRQ_EXT(5));
        hwisr_vectorint();
        plat_irq_lower(PLAT_IRQ_EXT(5));
        EXPECT_EQ(g_calls, (std::vector<std::pair<UINT32, UINT32>>{{2, r.vector}}))
            << std::hex << r.vector;
        // The slot is emptied again, so a later vector sent here by mistake finds no handler and
        // leaves g_calls empty.
        isr_table()->entry[r.isr] = {nullptr, 0};
        EXPECT_EQ(plat_pic_output(), 0) << std::hex << r.vector;
    }
    EXPECT_EQ(kfx::log_count("Unsupported"), 0) << kfx::log_dump();
}

TEST_F(VectorTest, WithoutAHandlerTheEthernetSourcesAreMaskedAndTheInterruptEnds)
{
    hwisr_enableint(HWISR_ETSEC1);
    plat_irq_raise(PLAT_IRQ_INT(M8568_II_ETSEC1_RX));
    hwisr_vectorint();
    // One source was raised, yet all three of the controller are masked. The device still asserts
    // its line and nobody will serve it, so unmasked it would interrupt again right after the end
    // of interrupt.
    for (uint32_t s : {13u, 14u, 18u}) {
        EXPECT_EQ(ccsr(PIC_II(s) + PIC_VPR) & PIC_VPR_MSK, PIC_VPR_MSK) << s;
    }
    EXPECT_EQ(plat_pic_output(), 0);
    // the end of interrupt was written: another source gets in at once
    hwisr_enableint(HWISR_SERIAL);
    plat_irq_raise(PLAT_IRQ_INT(M8568_II_DUART));
    EXPECT_EQ(plat_pic_output(), 1);
}

TEST_F(VectorTest, TheDoorbellWithoutAHandlerMasksBothMessageSources)
{
    hwisr_enableint(HWISR_HOST_DOORBELL);
    plat_pic_msi_signal(1, 4);
    hwisr_vectorint();
    // Source 0 was idle and reads exactly as after a disable. The signalled source 1 is compared
    // on its mask bit alone, because its activity bit may still be set.
    EXPECT_EQ(ccsr(PIC_MSI(0) + PIC_VPR), 0x80000000u);
    EXPECT_EQ(ccsr(PIC_MSI(1) + PIC_VPR) & PIC_VPR_MSK, PIC_VPR_MSK);
    EXPECT_EQ(plat_pic_output(), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(VectorTest, TheSpuriousVectorEndsNothing)
{
    hwisr_enableint(HWISR_SERIAL);
    plat_irq_raise(PLAT_IRQ_INT(M8568_II_DUART));
    // Reading the acknowledge register by hand takes the interrupt, so the call that follows finds
    // nothing and gets the spurious vector. An end of interrupt written for that would close the
    // one in service, and the line, still asserted, would come straight back. The output staying
    // at 0 shows that none was written; the explicit write then brings it to 1.
    ASSERT_EQ(ccsr(PIC_IACK), 0x500u);  // now in service
    hwisr_vectorint();                   // nothing to take: spurious
    EXPECT_EQ(plat_pic_output(), 0);     // still in service: no end of interrupt was written
    set_ccsr(PIC_EOI, 0);
    EXPECT_EQ(plat_pic_output(), 1);
}

TEST_F(VectorTest, AnUnknownVectorIsLoggedAndItsSourceMasked)
{
    set_ccsr(PIC_EI(9) + PIC_VPR, 0x00051234);
    plat_irq_raise(PLAT_IRQ_EXT(9));
    hwisr_vectorint();
    EXPECT_EQ(kfx::log_count("Unsupported interrupt vector [0x1234]", "hwisr_vectorint"), 1)
        << kfx::log_dump();
    // Here just the mask bit is added: 0x00051234 becomes 0x80051234, with vector and priority
    // kept. This differs from hwisr_disableint, which wipes the word. The activity bit is left out
    // of the comparison because the line is still up.
    EXPECT_EQ(ccsr(PIC_EI(9) + PIC_VPR) & ~PIC_VPR_A, 0x80051234u);
    EXPECT_EQ(plat_pic_output(), 0);
}

TEST_F(VectorTest, VectorA02IsOnlyAcknowledged)
{
    // Unlike an unknown vector this one is neither logged nor masked, and no handler runs. The
    // signal stays pending, so the output is 1 again as soon as the call has ended the interrupt.
    set_ccsr(PIC_MSI(2) + PIC_VPR, 0x00050A02);
    set_ccsr(PIC_MSI(2) + PIC_DR, 1);
    plat_pic_msi_signal(2, 1);
    hwisr_vectorint();
    EXPECT_EQ(ccsr(PIC_MSI(2) + PIC_VPR), 0x00050A02u | PIC_VPR_A);  // not masked, still pending
    EXPECT_EQ(plat_pic_output(), 1);                                  // and not in service
    EXPECT_EQ(kfx::log_count("Unsupported"), 0);
    EXPECT_TRUE(g_calls.empty());
}

// ---- clocks --------------------------------------------------------------------------------

TEST_F(QzspecTest, FrequenciesFollowThePllStatus)
{
    // The start state has ratio 8: 8 x 66 MHz = 528 MHz for the bus. The core runs at 2.5 times
    // that and the time base at an eighth, 66 MHz.
    EXPECT_EQ(get_bus_freq(), 528000000u);
    EXPECT_EQ(get_core_freq(), 1320000000u);
    EXPECT_EQ(get_tbclk(), 66000000u);
    EXPECT_EQ(get_tbclk(), plat_timebase_hz());
    for (UINT32 ratio = 0; ratio < 32; ratio++) {
        // The bus ratio sits from bit 1 upwards and the core ratio from bit 16, counted in halves,
        // so 6 means three times the bus. A bus ratio outside the list yields 0 for all three
        // clocks, which callers must expect before they divide by one.
        plat_guts_set_porpllsr((6u << 16) | (ratio << 1));
        bool valid = ratio == 2 || ratio == 3 || ratio == 4 || ratio == 5 || ratio == 6 ||
                     ratio == 8 || ratio == 9 || ratio == 10 || ratio == 12 || ratio == 16;
        EXPECT_EQ(get_bus_freq(), valid ? ratio * 66000000u : 0u) << ratio;
        EXPECT_EQ(get_core_freq(), valid ? ratio * 66000000u * 3 : 0u) << ratio;
        EXPECT_EQ(get_tbclk(), valid ? (ratio * 66000000u + 7) / 8 : 0u) << ratio;
    }
    struct Row {
        UINT32 field;
        UINT32 core;
    };
    // With the bus at 528 MHz the core field 4 gives 2 x 528 = 1056 MHz and 7 gives 3.5 x 528 =
    // 1848 MHz. Fields 3 and 8 are the neighbours just outside the accepted range and give 0.
    const Row rows[] = {{3, 0}, {4, 1056000000}, {5, 1320000000}, {6, 1584000000},
                        {7, 1848000000}, {8, 0}, {0x3F, 0}};
    for (const Row &r : rows) {
        plat_guts_set_porpllsr((r.field << 16) | (8u << 1));
        EXPECT_EQ(get_core_freq(), r.core) << r.field;
    }
    // The result needs all 32 unsigned bits. Multiplying first would not fit: 7 x 1056000000 is
    // 7392000000, above 4294967295, so the halving has to be arranged, or the product widened,
    // without losing the top.
    plat_guts_set_porpllsr(16u << 1 | 7u << 16);  // the fastest: 3.5 x 1056 MHz
    EXPECT_EQ(get_core_freq(), 3696000000u);
}

int g_ticks;
void tick(UINT32) { g_ticks++; }

TEST_F(QzspecTest, TheTickIsOneMillisecondOfTheDecrementer)
{
    EXPECT_EQ(hw_clock_reg(tick), 1u);
    // 66000000 time-base ticks a second divided by 1000 gives 66000 for a millisecond. The same
    // value goes into DECAR, from which the decrementer reloads itself. TCR 0x04400000 turns on
    // the decrementer interrupt and that automatic reload.
    EXPECT_EQ(hw_decrementer_value(), 66000u);
    EXPECT_EQ(plat_spr_get(PLAT_SPR_DECAR), 66000u);
    EXPECT_EQ(plat_spr_get(PLAT_SPR_TCR), 0x04400000u);
    EXPECT_EQ(plat_spr_get(PLAT_SPR_TSR) & PLAT_TSR_DIS, 0u);
    // The timer frequency register tells the global timers' users how fast they count; 1000 a
    // second lets hw_clock_wait use milliseconds as its count directly.
    EXPECT_EQ(ccsr(PIC_TFRR), 1000u);
    EXPECT_EQ(systemTick, &tick);
    // One million nanoseconds is one tick, enough to raise the decrementer status. The status
    // stays set until hw_handle_dec clears it, and left set it would interrupt again at once.
    plat_clock_advance(1000000);
    EXPECT_EQ(plat_spr_get(PLAT_SPR_TSR) & PLAT_TSR_DIS, PLAT_TSR_DIS);
    hw_handle_dec();
    EXPECT_EQ(plat_spr_get(PLAT_SPR_TSR) & PLAT_TSR_DIS, 0u);
}

TEST_F(QzspecTest, APllRatioOfSevenGivesNoClockAndTheTickSetUpSaysSo)
{
    // Ratio 7 is not among the accepted ones, so the time base is 0. The set-up still returns 1 as
    // in the good case; the zero decrementer value and the log line are what give the failure
    // away.
    plat_guts_set_porpllsr(7u << 1);
    EXPECT_EQ(get_bus_freq(), 0u);
    EXPECT_EQ(get_tbclk(), 0u);
    EXPECT_EQ(hw_clock_reg(tick), 1u);
    EXPECT_EQ(hw_decrementer_value(), 0u);
    EXPECT_EQ(kfx::log_count("no time-base clock", "hw_clock_reg"), 1) << kfx::log_dump();
}

TEST_F(QzspecTest, ClockWaitRefusesATimerInUse)
{
    // A base count without the inhibit bit means that the timer is running for someone else. The
    // wait gives up with 1 and must leave the count of 100 as it found it.
    set_ccsr(PIC_GTBCR(0), 100);  // counting
    EXPECT_EQ(hw_clock_wait(5), 1u);
    EXPECT_EQ(kfx::log_count("timer 0 already in use", "hw_clock_wait "), 1) << kfx::log_dump();
    EXPECT_EQ(ccsr(PIC_GTBCR(0)), 100u);
}

TEST_F(QzspecTest, ClockWaitWaitsOnGlobalTimerZero)
{
    set_ccsr(PIC_TFRR, 1000);
    plat_clock_use_virtual(0);  // the busy wait needs time to move on its own
    // The longer wait comes first on purpose: 3 and then 1. If the new count were merged into the
    // old one, the second pass would leave 3 in the register instead of 1.
    for (UINT32 ms : {3u, 1u}) {
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(hw_clock_wait(ms), 0u);
        auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_GE(took, std::chrono::milliseconds(ms)) << ms;
        EXPECT_EQ(ccsr(PIC_GTBCR(0)), PIC_GTBCR_CI | ms);  // inhibited again, this count only
    }
    EXPECT_EQ(hw_clock_wait(0), 0u);
    plat_clock_use_virtual(1);
}

TEST_F(QzspecTest, CachesFollowTheEepromWithoutASystemInformationBlock)
{
    // Switching the cache off drops just the top bit, 0xC0000000 to 0x40000000. The three range
    // calls below have nothing to compare; they have to return for a length that is no multiple of
    // a cache line, for zero and for 31.
    cpu_cache_enable(3);
    EXPECT_EQ(ccsr(M8568_L2CTL), 0xC0000000u);
    cpu_cache_disable();
    EXPECT_EQ(ccsr(M8568_L2CTL), 0x40000000u);
    char buf[100];
    flushDataCacheAddress(buf, sizeof buf);
    invalidateDataCacheAddress(buf, 0);
    invalidateInstCacheAddress(buf, 31);
}

// ---- host save area -----------------------------------------------------------------------

class SaveHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 512 MB of memory is enough to contain the save area at 0x1F000000. The write offset is a
        // global that survives from test to test, so it is put back to its start here.
        ASSERT_EQ(plat_ram_map(plat_ram_low_for_image(), 0x20000000u), 0);
        hwMemSaveHostOffset = HW_SAVE_HOST_START;
    }
    void TearDown() override { plat_ram_unmap(); }
};

TEST_F(SaveHostTest, TheAreaHoldsOneLessThanFourKilobytes)
{
    // 4000 + 95 = 4095 bytes, which moves the offset from 0x01000000 to 0x01000FFF. One more byte
    // would make it 4096 and is refused whole: the offset stays and the last byte of the area
    // remains 0.
    std::vector<uint8_t> a(4000, 0xA5), b(95, 0x5A);
    hwmemory_save_host(a.data(), (UINT32)a.size());
    hwmemory_save_host(b.data(), (UINT32)b.size());
    EXPECT_EQ(hwMemSaveHostOffset, 0x01000FFFu);
    uint8_t one = 0x77;
    hwmemory_save_host(&one, 1);  // would pass the limit: dropped
    EXPECT_EQ(hwMemSaveHostOffset, 0x01000FFFu);
    const uint8_t *win = (const uint8_t *)plat_ram_ptr(0x1E000000u + 0x01000000u);
    EXPECT_EQ(win[0], 0xA5);
    EXPECT_EQ(win[3999], 0xA5);
    EXPECT_EQ(win[4000], 0x5A);
    EXPECT_EQ(win[4094], 0x5A);
    EXPECT_EQ(win[4095], 0x00);
    hwmemory_save_host(nullptr, 0);
    // Added in 32 bits, 0x01000FFF + 0xFFFFFFFF wraps to 0x01000FFE, which looks like a valid
    // offset. The limit therefore has to be checked in a way that does not depend on that sum.
    hwmemory_save_host(a.data(), 0xFFFFFFFFu);  // an absurd length is dropped, not wrapped
    EXPECT_EQ(hwMemSaveHostOffset, 0x01000FFFu);
}

TEST(SaveHostSmallBoard, ABoardWithoutTheWindowsMemoryKeepsNoCopy)
{
    // With 16 MB mapped, the window at 0x1E000000 has no memory behind it. The call has to notice
    // this and return without writing or moving the offset.
    ASSERT_EQ(plat_ram_map(plat_ram_low_for_image(), 0x01000000u), 0);
    hwMemSaveHostOffset = HW_SAVE_HOST_START;
    uint8_t b[16] = {1};
    hwmemory_save_host(b, sizeof b);
    EXPECT_EQ(hwMemSaveHostOffset, HW_SAVE_HOST_START);
    plat_ram_unmap();
}

// ---- QUICC Engine settings and resets, against recording stand-ins -------------------------

// A device that records every write and reads back what was written (or a fixed value).
struct Recorder {
    PLAT_DEV dev{};
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // (offset, value)
    std::map<uint32_t, uint32_t> mem;
    std::map<uint32_t, uint32_t> fixed;                 // offsets that always read this

    Recorder(const char *name, uint32_t base, uint32_t size)
    {
        // The device carries a pointer to this object for its callbacks, so a Recorder must not be
        // copied or moved once added, and the tests remove it before it goes out of scope.
        dev = {name, base, size, rd, wr, this};
    }
    static uint32_t rd(void *o, uint32_t off, unsigned)
    {
        Recorder *r = (Recorder *)o;
        // Fixed values win over written ones. A write to such an offset is still recorded but
        // never read back, which lets a test hold a status register in one state. Offsets never
        // written read as 0.
        auto f = r->fixed.find(off);
        if (f != r->fixed.end())
            return f->second;
        auto m = r->mem.find(off);
        return m == r->mem.end() ? 0 : m->second;
    }
    static void wr(void *o, uint32_t off, uint32_t v, unsigned)
    {
        Recorder *r = (Recorder *)o;
        r->writes.push_back({off, v});
        r->mem[off] = v;
    }
};

TEST_F(QzspecTest, QuiccEngineSettingsOfThisBoard)
{
    const uint32_t qe = M8568_CCSR_BASE + M8568_QE_OFF;
    Recorder r("qe", qe, 0x40000);
    plat_dev_remove(plat_dev_find(qe));   // the recorder stands in for the QE model
    ASSERT_EQ(plat_dev_add(&r.dev), 0);
    qeConfigSIMR(qe + QE_SI_OFF);
    // Four half-word writes in rising order, the first with a value of its own. The access width
    // is not recorded; the offsets, two apart, show it.
    EXPECT_EQ(r.writes, (std::vector<std::pair<uint32_t, uint32_t>>{
                            {QE_SI_OFF + 0, 0x0008}, {QE_SI_OFF + 2, 0x7000},
                            {QE_SI_OFF + 4, 0x7000}, {QE_SI_OFF + 6, 0x7000}}));
    r.writes.clear();
    // The register takes the low 16 bits of the address: 0x00012340 is written as 0x2340. MCC
    // number 2 is out of range and must be logged without touching the device.
    qeSetMcpBase(1, 0x00012340);
    EXPECT_EQ(r.writes, (std::vector<std::pair<uint32_t, uint32_t>>{
                            {QE_MCC_REGS(1) + QE_MCC_MCPBASE, 0x2340}}));
    r.writes.clear();
    qeSetMcpBase(2, 0x100);
    EXPECT_TRUE(r.writes.empty());
    EXPECT_EQ(kfx::log_count("invalid MCC number [2]", "qeSetMcpBase"), 1);
    // The clock routing is merged into the register: the 0x00000101 already there survives beside
    // the new 0x50006000.
    r.mem[QE_CMX_REG(1)] = 0x00000101;
    qeSetTDMClks();
    EXPECT_EQ(r.mem[QE_CMX_REG(1)], 0x50006101u);
    r.writes.clear();
    m8568_risc_reset();
    // Twelve writes for each of the two RISCs: eleven words at offsets 0 to 40, then one at 0xF0.
    // Index 10 is the last of the run, 11 the single one, and 23 closes the second RISC.
    ASSERT_EQ(r.writes.size(), 24u);
    EXPECT_EQ(r.writes[0], std::make_pair(QE_RISCSP_OFF(0), 0u));
    EXPECT_EQ(r.writes[10], std::make_pair(QE_RISCSP_OFF(0) + 40, 0u));
    EXPECT_EQ(r.writes[11], std::make_pair(QE_RISCSP_OFF(0) + 0xF0, 0u));
    EXPECT_EQ(r.writes[23], std::make_pair(QE_RISCSP_OFF(1) + 0xF0, 0u));
    plat_dev_remove(&r.dev);
}

TEST_F(QzspecTest, DeviceResetsClearTheirRegisters)
{
    Recorder duart("duart", M8568_CCSR_BASE + M8568_DUART_OFF, 0x1000);
    Recorder i2c("i2c", M8568_CCSR_BASE + M8568_I2C_OFF(1), 0x200);
    // the recorders stand in for the models of these controllers
    for (const Recorder *r : {&duart, &i2c}) {
        // A recorder's range may span several models, so it is probed in small steps and whatever
        // answers is removed before the recorder is added in its place.
        for (uint32_t off = 0; off < r->dev.size; off += 0x10) {
            if (const PLAT_DEV *model = plat_dev_find(r->dev.base + off))
                plat_dev_remove(model);
        }
    }
    ASSERT_EQ(plat_dev_add(&duart.dev), 0);
    ASSERT_EQ(plat_dev_add(&i2c.dev), 0);
    m8568_duart_reset();
    // The sequence of a 16550: line control, interrupt enable, modem control and FIFO control are
    // cleared, then 0x80 in line control opens the divisor latch. The next writes to 0x500 and
    // 0x501 therefore reach the divisor and not the data and interrupt registers, and the final 0
    // closes the latch. The second UART repeats this at 0x600.
    const std::vector<std::pair<uint32_t, uint32_t>> uart0 = {
        {0x503, 0}, {0x501, 0}, {0x504, 0}, {0x502, 0}, {0x503, 0x80}, {0x500, 0}, {0x501, 0},
        {0x503, 0}};
    ASSERT_EQ(duart.writes.size(), 16u);
    std::vector<std::pair<uint32_t, uint32_t>> first(duart.writes.begin(), duart.writes.begin() + 8);
    EXPECT_EQ(first, uart0);
    EXPECT_EQ(duart.writes[10], std::make_pair(0x604u, 0u));
    m8568_i2c_reset();
    ASSERT_EQ(i2c.writes.size(), 12u);
    // Six writes for each controller, the second 0x100 higher. The last one of each is the filter
    // register, which gets 0x10 and not 0.
    EXPECT_EQ(i2c.writes[5], std::make_pair(I2C_DFSRR, 0x10u));
    EXPECT_EQ(i2c.writes[6], std::make_pair(0x100 + I2C_ADR, 0u));
    EXPECT_EQ(i2c.writes[11], std::make_pair(0x100 + I2C_DFSRR, 0x10u));
    plat_dev_remove(&duart.dev);
    plat_dev_remove(&i2c.dev);

    // The registers are filled first, since a zero found afterwards would prove nothing if they
    // had been zero all along.
    for (uint32_t p = 0; p < PORT_NUM_PORTS; p++)
        set_ccsr(GUTS_PORT(p) + PORT_DAT, 0xFFFFFFFF);
    set_ccsr(GUTS_PINCTL, 0x1234);
    m8568_dev_reset();
    EXPECT_EQ(ccsr(GUTS_PINCTL), 0u);
    for (uint32_t p = 0; p < PORT_NUM_PORTS; p++) {
        EXPECT_EQ(ccsr(GUTS_PORT(p) + PORT_DAT), 0u) << p;
    }
    m8568_pex_reset();
}

TEST_F(QzspecTest, BoardResetQuiescesTheControllerEthernetAndRiscs)
{
    qzspec_init();
    led_init();
    Recorder e1("etsec", M8568_CCSR_BASE + M8568_ETSEC_OFF(1), 0x2000);
    // The two controllers cover both ways out of the wait for a graceful stop: the first reports
    // receive and transmit stopped at once, the second never does. The board reset has to give up
    // on the second and still go on to reset its MAC.
    e1.fixed[ETSEC_IEVENT] = ETSEC_IEVENT_GTSC | ETSEC_IEVENT_GRSC;  // stopped at once
    e1.fixed[0x1000 + ETSEC_IEVENT] = 0;                            // controller 2 never stops
    Recorder qe("qe", M8568_CCSR_BASE + M8568_QE_OFF, 0x40000);
    plat_dev_remove(plat_dev_find(M8568_CCSR_BASE + M8568_QE_OFF));   // stands in for the model
    // the recorder stands in for the eTSEC models and the MDIO model between them
    for (uint32_t off = 0; off < e1.dev.size; off += 4) {
        if (const PLAT_DEV *model = plat_dev_find(e1.dev.base + off))
            plat_dev_remove(model);
    }
    ASSERT_EQ(plat_dev_add(&e1.dev), 0);
    ASSERT_EQ(plat_dev_add(&qe.dev), 0);
    // A live source and lit LEDs give the reset something to undo. Afterwards the source is masked
    // with its vector gone, and of all LEDs just the booting one is lit.
    set_ccsr(PIC_II(26) + PIC_VPR, 0x008E0500);
    hw_led_set(LED_ALL_SYSTEM, LED_ON);
    m8568_hws_reset();
    EXPECT_EQ(ccsr(PIC_II(26) + PIC_VPR), PIC_VPR_MSK);  // the controller was reset
    EXPECT_EQ(plat_led_panel().sys, QZ9_SYSLED_BOOTING);
    EXPECT_EQ(plat_led_panel().eth, 0);
    EXPECT_EQ(plat_led_panel().trunk, 0);
    // For each controller a graceful stop of both directions is requested (0x18), then the MAC
    // soft reset is set and released. Stopping first keeps the DMA from being cut off in the
    // middle of a transfer.
    std::vector<std::pair<uint32_t, uint32_t>> want = {
        {ETSEC_DMACTRL, 0x18}, {ETSEC_MACCFG1, 0x80000000}, {ETSEC_MACCFG1, 0},
        {0x1000 + ETSEC_DMACTRL, 0x18}, {0x1000 + ETSEC_MACCFG1, 0x80000000},
        {0x1000 + ETSEC_MACCFG1, 0}};
    EXPECT_EQ(e1.writes, want);
    EXPECT_EQ(qe.writes.size(), 24u);
    plat_dev_remove(&e1.dev);
    plat_dev_remove(&qe.dev);
    EXPECT_EQ(readByte(QZ9_CPLD_BASE + QZ9_CPLD_OFF(revision)), QZ9_CPLD_REVISION);
    writeByte(QZ9_CPLD_BASE + QZ9_CPLD_OFF(swTest), 0x42);
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(swTest)), 0x42);
}

// ---- component table -----------------------------------------------------------------------

TEST_F(QzspecTest, TheComponentTableListsTheBoard)
{
    struct Row {
        const char *name;
        UINT32 type, bus, busid, mode, index, address;
        bool init;
    };
    // Order matters as well as content, because the rows are compared by position. The last one is
    // found by its index 0xFFFF, which is what ends a walk. Just the processor and the flash have
    // an init function.
    const Row rows[] = {
        {"MPC8568E", 10, 1, 0, 3, 0, 0xE0000000, true},
        {"Flash", 1, 1, 0, 2, 0, 0xFE000000, true},
        {"CPLD", 21, 1, 0, 1, 0, 0xF4000000, false},
        {"Fan_CPU", 21, 4, 1, 1, 0x15, 0xF4000000, false},
        {"Temp_CPU", 14, 4, 1, 1, 0x1A, 0x4A, false},
        {"Temp_Board", 15, 4, 1, 1, 0x1B, 0x48, false},
        {"Current_Mon", 17, 4, 2, 1, 0x1D, 0x49, false},
        {"Boot_EEPROM", 11, 4, 1, 2, 0x17, 0x50, false},
        {"Power_Mon", 16, 4, 1, 1, 0x1E, 0x31, false},
        {"Real_Time_Clk", 18, 4, 2, 1, 0x1F, 0x6F, false},
        {"Board_EEPROM", 13, 4, 2, 1, 0x19, 0x52, false},
        {"DDR_EEPROM", 12, 4, 1, 1, 0x18, 0x51, false},
        {"eTSEC #1 PHY", 20, 3, 0, 1, 1, 1, false},
        {"eTSEC #2 PHY", 20, 3, 0, 1, 2, 4, false},
        {"QE Eth #1 PHY", 19, 3, 0, 1, 3, 3, false},
        {"TSI", 22, 1, 0, 3, 0, 0xF6000000, false},
        {"PEB 22554 #1", 5, 1, 0, 3, 0, 0xF4010000, false},
        {"END-OF-COMPONENTS", 0, 1, 0, 3, 0xFFFF, 0, false},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const RKOCOMP &c = qz7e_components[i].comp;
        EXPECT_STREQ(c.name, rows[i].name);
        EXPECT_EQ(c.compType, rows[i].type) << rows[i].name;
        EXPECT_EQ(c.busType, rows[i].bus) << rows[i].name;
        EXPECT_EQ(c.busId, rows[i].busid) << rows[i].name;
        EXPECT_EQ(c.addrMode, rows[i].mode) << rows[i].name;
        EXPECT_EQ(c.index, rows[i].index) << rows[i].name;
        EXPECT_EQ(c.address, rows[i].address) << rows[i].name;
        EXPECT_EQ(qz7e_components[i].init != nullptr, rows[i].init) << rows[i].name;
    }
    // Cleared first, so that the pointer found afterwards must have been stored by hwmap_init.
    rkoctx.rkocomp = nullptr;
    EXPECT_EQ(hwmap_init(), 0u);
    EXPECT_EQ(rkoctx.rkocomp, qz7e_components);
}

std::vector<std::string> g_walked;
UINT32 walk_ok(RKOCOMP *c) { g_walked.push_back(c->name); return 0; }
// The error value has no meaning here; it has to come back from the walk unchanged.
UINT32 walk_fail(RKOCOMP *c) { g_walked.push_back(c->name); return 0x0E000042; }

TEST_F(QzspecTest, TheWalkStopsAtTheEndIndexOrTheFirstFailure)
{
    // The rows cover the rules of the walk in turn. A row without a function is skipped, the end
    // name with index 7 is treated as an ordinary row, and the failing row stops the walk before
    // "after". Once that row succeeds, the walk reaches "after" and ends at 0xFFFF, whose function
    // is not called even though it is set.
    RKOCOMP_DEF rows[] = {
        {{"one", 0, 1, 0, 0, 0, 0, {}}, walk_ok},
        {{"none", 0, 1, 0, 0, 0, 0, {}}, nullptr},
        {{"END-OF-COMPONENTS", 0, 1, 0, 0, 7, 0, {}}, walk_ok},  // not the end: its index is 7
        {{"fails", 0, 1, 0, 0, 0, 0, {}}, walk_fail},
        {{"after", 0, 1, 0, 0, 0, 0, {}}, walk_ok},
        {{"end", 0, 1, 0, 0, 0xFFFF, 0, {}}, walk_ok},
    };
    rkoctx.rkocomp = rows;
    g_walked.clear();
    EXPECT_EQ(hwmap_walk(), 0x0E000042u);
    EXPECT_EQ(g_walked, (std::vector<std::string>{"one", "END-OF-COMPONENTS", "fails"}));
    rows[3].init = walk_ok;
    g_walked.clear();
    EXPECT_EQ(hwmap_walk(), 0u);
    EXPECT_EQ(g_walked.back(), "after");
    // The table is a local array, so the global pointer must not outlive this test.
    rkoctx.rkocomp = nullptr;
}

}  // namespace
