// The MPC8568E base: register-block accessors, the interrupt controller's defaults and task
// priority, the component start-up and the "mpc" console set.
#include <string>
#include <vector>

#include "../../qzspec/test/glue_fixture.h"
#include "rko/m8568.h"

namespace {

using glue::ccsr;
using glue::set_ccsr;
using Lines = std::vector<std::string>;

class M8568Test : public glue::GlueTest {};

// The expected addresses are written out from these two literals and not taken from the register
// headers, so a wrong header constant cannot hide itself.
const UINT32 C = 0xE0000000;
const UINT32 QE = C + 0x80000;

TEST_F(M8568Test, BlockAccessors)
{
    struct Row {
        const char *what;
        UINT32 got, want;
    };
    // Many indexed rows use the highest valid index, where a wrong stride shows most: window 9 is
    // 9 * 0x20 past the first. The UCCs are split in two banks, odd numbers from 0x2000 and even
    // ones from 0x3000 in steps of 0x200, so UCC 7 is at 0x2600 and UCC 8 at 0x3600.
    const Row rows[] = {
        {"ccsr", mpcGetCcsr(), C}, {"law", mpcGetLaw(), C}, {"general", mpcGetGeneral(), C},
        {"lawwin 9", mpcGetLawWin(9), C + 0xC08 + 9 * 0x20},
        {"ecm", mpcGetEcm(), C + 0x1000}, {"dram", mpcGetDram(), C + 0x2000},
        {"csbounds 3", mpcGetDramCsBounds(3), C + 0x2018},
        {"csconfig 2", mpcGetDramCsConfig(2), C + 0x2088},
        {"i2c 1", mpcGetI2C(1), C + 0x3000}, {"i2c 2", mpcGetI2C(2), C + 0x3100},
        {"duart", mpcGetDuart(), C + 0x4000}, {"uart 1", mpcGetDuartUart(1), C + 0x4600},
        {"lbus", mpcGetLbus(), C + 0x5000}, {"bor 7", mpcGetLbusBase(7), C + 0x5038},
        {"mxmr 2", mpcGetLbusMxmr(2), C + 0x5078}, {"ocean", mpcGetOcean(), C + 0x6000},
        {"pci", mpcGetPci(), C + 0x8000}, {"pciout 4", mpcGetPciOut(4), C + 0x8C80},
        {"pciin 2", mpcGetPciIn(2), C + 0x8DE0}, {"pex", mpcGetPex(), C + 0xA000},
        {"pexout 1", mpcGetPexOut(1), C + 0xAC20}, {"pexin 0", mpcGetPexIn(0), C + 0xADA0},
        {"l2", mpcGetL2Cache(), C + 0x20000}, {"ext 3", mpcGetL2CacheExtWrite(3), C + 0x20040},
        {"srbar 1", mpcGetL2CacheSrBar(1), C + 0x20108}, {"dma", mpcGetDma(), C + 0x21000},
        {"dma 3", mpcGetDmaChan(3), C + 0x21280}, {"etsec 1", mpcGetEtsec(1), C + 0x24000},
        {"etsec 2", mpcGetEtsec(2), C + 0x25000}, {"tlu", mpcGetTlu(), C + 0x2F000},
        {"mbank 3", mpcGetTluMbank(3), C + 0x2F04C}, {"ptbl 31", mpcGetTluPtbl(31), C + 0x2F17C},
        {"kdb 7", mpcGetTluKDB(7), C + 0x2F81C}, {"sec", mpcGetSec(), C + 0x30000},
        {"pic", mpcGetPic(), C + 0x40000}, {"iidr 3", mpcGetPicIIDR(3), C + 0x40070},
        {"iivpr 1", mpcGetPicIIVPR(1), C + 0x410B0}, {"gt 3", mpcGetPicGtimer(3), C + 0x411C0},
        {"perf 2", mpcGetPicPerfMon(2), C + 0x41390}, {"mreg 3", mpcGetPicMreg(3), C + 0x41430},
        {"msig 7", mpcGetPicShMsgSig(7), C + 0x41670}, {"ei 11", mpcGetPicEI(11), C + 0x50160},
        {"ii 47", mpcGetPicII(47), C + 0x507E0}, {"mi 3", mpcGetPicMI(3), C + 0x51660},
        {"msi 7", mpcGetPicMSI(7), C + 0x51CE0}, {"ipidr 3", mpcGetPicIPIDR(3), C + 0x60070},
        {"srio", mpcGetSrio(), C + 0xC0000}, {"guts", mpcGetDevUtils(), C + 0xE0000},
        {"pmux 5", mpcGetDevUtilsQePmux(5), C + 0xE01A0}, {"pmc 8", mpcGetDevUtilsPmc(8), C + 0xE10A0},
        {"qe", mpcGetQE(), QE}, {"iram", mpcGetIRAM(), QE}, {"intc", mpcGetINTC(), QE + 0x80},
        {"cp", mpcGetCP(), QE + 0x100}, {"cmx", mpcGetCMX(), QE + 0x400},
        {"timers", mpcGetTimers(), QE + 0x440}, {"spi 1", mpcGetSPI(1), QE + 0x500},
        {"mcc", mpcGetMCC(), QE + 0x540}, {"brg 15", mpcGetBRG(15), QE + 0x67C},
        {"si", mpcGetSI(), QE + 0x700}, {"sirt", mpcGetSirt(), QE + 0x1000},
        {"ucc 1", mpcGetUCC(1), QE + 0x2000}, {"ucc 2", mpcGetUCC(2), QE + 0x3000},
        {"ucc 7", mpcGetUCC(7), QE + 0x2600}, {"ucc 8", mpcGetUCC(8), QE + 0x3600},
        {"upc1", mpcGetUPC1(), QE + 0x2E00}, {"upc2", mpcGetUPC2(), QE + 0x3E00},
        {"sdma", mpcGetSDMA(), QE + 0x4000}, {"debug", mpcGetDebug(), QE + 0x4080},
        {"risc 1", mpcGetRISCSP(1), QE + 0x4200}, {"muram", mpcGetMURAM(), QE + 0x10000},
        {"tbptr 1 7", mpcGetEtsecTbptr(1, 7), C + 0x24184 + 56},
        {"tbase 2 0", mpcGetEtsecTbase(2, 0), C + 0x25204},
        {"rbptr 1 1", mpcGetEtsecRbptr(1, 1), C + 0x2438C},
        {"rbase 2 7", mpcGetEtsecRbase(2, 7), C + 0x25404 + 56},
        {"mac 1 14", mpcGetEtsecMacAddr(1, 14), C + 0x24548 + 112},
        {"igaddr 2 7", mpcGetEtsecIGAddr(2, 7), C + 0x2581C},
        {"gaddr 1 0", mpcGetEtsecGAddr(1, 0), C + 0x24880},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.got, r.want) << r.what;
    }
    EXPECT_EQ(kfx::log_count(""), 0) << kfx::log_dump();
}

TEST_F(M8568Test, IndexesOutOfRangeAreLoggedAndTheFirstElementTaken)
{
    struct Row {
        UINT32 got, want;
        const char *fn, *text;
    };
    // The accessors run while this table is being built, so the messages are already logged when
    // the loop starts. A bad index falls back to the first element, but a bad UCC number gives 0.
    // Only the bad index is replaced: ring 9 of eTSEC 2 gives the first ring of eTSEC 2. The names
    // are those found in the log, which differ in places from the accessor's own name.
    const Row rows[] = {
        {mpcGetUCC(9), 0, "mpcGetUCC", "invalid UCC number [9]"},
        {mpcGetUCC(0), 0, "mpcGetUCC", "invalid UCC number [0]"},
        {mpcGetEtsec(3), C + 0x24000, "mpcGetEtsec", "invalid eTSEC number [3]"},
        {mpcGetEtsecTbptr(2, 9), C + 0x25184, "mpcGetEtsecTbptr", "invalid ring_index [9]"},
        {mpcGetEtsecMacAddr(2, 15), C + 0x25548, "mpcGetEtsecMacAddr", "invalid mac_index [15]"},
        {mpcGetLawWin(10), C + 0xC08, "mpcGetLawWin", "invalid window index [10]"},
        {mpcGetDuartUart(2), C + 0x4500, "mpcGetDuartUart", "invalid UART index [2]"},
        {mpcGetL2CacheExtWrite(4), C + 0x20010, "mpcGetL2CacheExWrite", "invalid EXT index [4]"},
        {mpcGetPicGtimer(4), C + 0x41100, "mpcGetPicGTimer", "invalid gtimer_index [4]"},
        {mpcGetPicShMsgSig(8), C + 0x41600, "mpcGetPicSmMsgSig", "invalid smsig_index [8]"},
        {mpcGetPicII(48), C + 0x50200, "mpcGetPicII", "invalid ii_index [48]"},
        {mpcGetBRG(16), QE + 0x640, "mpcGetBRG", "invalid counter [16]"},
        {mpcGetDevUtilsQePmux(6), C + 0xE0100, "mpcGetDevUtilsQePmux", "invalid pmux_index [6]"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.got, r.want) << r.fn;
        // Matching on text and function together keeps the two UCC rows apart.
        EXPECT_EQ(kfx::log_count(r.text, r.fn), 1) << r.fn << "\n" << kfx::log_dump();
    }
}

TEST_F(M8568Test, TaskPriorityGivesTheCurrentTaskPriority)
{
    // The scale is turned round, since a low task number means an urgent task: priority n gives 16
    // - n, so 3 gives 13 and 15 gives 1. The result is held to 15 at the top, which is why 0 and 1
    // agree, and to 0 from 16 upwards.
    const UINT32 rows[][2] = {{0, 15}, {1, 15}, {2, 14}, {3, 13}, {14, 2}, {15, 1},
                              {16, 0}, {30, 0}, {31, 0}, {0xFFFFFFFF, 0}};
    for (const auto &r : rows) {
        set_pic_task_prio(r[0]);
        EXPECT_EQ(ccsr(PIC_CTPR), r[1]) << r[0];
    }
}

TEST_F(M8568Test, ControllerDefaults)
{
    EXPECT_EQ(m8568_pic_init(), 0u);
    EXPECT_EQ(ccsr(PIC_GCR) & PIC_GCR_MIXED, PIC_GCR_MIXED);
    EXPECT_EQ(ccsr(PIC_CTPR), 0u);
    EXPECT_EQ(ccsr(PIC_MSI(2) + PIC_VPR), 0x008F1500u);
    EXPECT_EQ(ccsr(PIC_MSI(2) + PIC_DR), 0x40000001u);
    // Pairs of internal source number and expected vector register. Sources in a group share one
    // value, so 13, 14 and 18 all deliver vector 0x0600. Source 30 has only the top bit set, which
    // is the mask bit.
    const UINT32 rows[][2] = {{13, 0x008A0600}, {14, 0x008A0600}, {18, 0x008A0600},
                              {19, 0x008A0700}, {20, 0x008A0700}, {24, 0x008A0700},
                              {26, 0x008E0500}, {27, 0x00810400}, {30, 0x80000000}};
    for (const auto &r : rows) {
        EXPECT_EQ(ccsr(PIC_II(r[0]) + PIC_VPR), r[1]) << r[0];
    }
    // the host's NMI source goes to the critical input, never through acknowledge
    plat_pic_msi_signal(2, 1);
    // Both outputs are checked: the message must show on the critical one and must not also appear
    // on the ordinary one.
    EXPECT_EQ(plat_pic_critical_output(), 1);
    EXPECT_EQ(plat_pic_output(), 0);
}

TEST_F(M8568Test, StartUpProgramsTheControllerAndRegistersTheConsoleSet)
{
    glue::Console console;
    // Installed before the start-up, which registers the "mpc" command set.
    console.install();
    EXPECT_EQ(m8568_init(&qz7e_components[0].comp), 0u);
    EXPECT_EQ(ccsr(PIC_MSI(2) + PIC_VPR), 0x008F1500u);
    ASSERT_NE(cmd_find_set("mpc"), nullptr);
    EXPECT_EQ(kfx::log_count(""), 0) << kfx::log_dump();
}

// A transfer programmed before a restart does not survive the start-up.
TEST_F(M8568Test, StartUpStopsTheDmaChannels)
{
    // Gives the mode and byte count registers non-zero values first; otherwise zeros read after
    // the start-up could simply be the reset state.
    for (UINT32 n = 0; n < M8568_DMA_CHANNELS; n++) {
        plat_reg_write32(mpcGetDmaChan(n) + DMA_MR, 0x2B205);
        plat_reg_write32(mpcGetDmaChan(n) + DMA_BCR, 64);
    }
    EXPECT_EQ(m8568_init(&qz7e_components[0].comp), 0u);
    for (UINT32 n = 0; n < M8568_DMA_CHANNELS; n++) {
        EXPECT_EQ(plat_reg_read32(mpcGetDmaChan(n) + DMA_MR), 0u) << n;
        EXPECT_EQ(plat_reg_read32(mpcGetDmaChan(n) + DMA_BCR), 0u) << n;
        EXPECT_EQ(plat_reg_read32(mpcGetDmaChan(n) + DMA_SR), 0u) << n;
    }
}

// Runs "mpc" command lines on a captured console. The component start-up is not run here, so a
// test that wants the controller programmed must call m8568_pic_init itself.
class MpcCmdTest : public M8568Test {
protected:
    void SetUp() override
    {
        M8568Test::SetUp();
        console.install();
        // Registers the command set directly, after the console is in place; without it the run
        // calls would find no "mpc" commands.
        ASSERT_EQ(mpc_cmds(), 0u);
    }
    Lines run(const std::string &line) { return console.run("mpc", line); }
    glue::Console console;
};

// True if one of the lines contains the text. Used where the full output is long, while short
// replies are compared line for line.
bool has(const Lines &l, const std::string &part)
{
    for (const std::string &s : l)
        if (s.find(part) != std::string::npos)
            return true;
    return false;
}

TEST_F(MpcCmdTest, InfoShowsTheConfigurationSpace)
{
    // The whole output is compared; 1048576 is the decimal form of 0x00100000, one megabyte.
    EXPECT_EQ(run("info"), (Lines{"----- MPC8568E Information -----",
                                  "  CCSR Space at 0xE0000000 (size 1048576 [0x00100000] bytes)"}));
}

TEST_F(MpcCmdTest, PicShowsItsRegistersAndSelectedSources)
{
    // The commands print the live registers, so the defaults must be programmed first for the
    // values below to appear.
    m8568_pic_init();
    Lines l = run("pic");
    // Stops the test here if nothing was printed, since l[0] would then be out of bounds.
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], "Programmable Interrupt Controller:");
    EXPECT_TRUE(has(l, "GCR")) << l.size();
    EXPECT_TRUE(has(l, "0x20000000"));
    l = run("pic II 26");
    EXPECT_TRUE(has(l, "Internal Source [26]:"));
    EXPECT_TRUE(has(l, "0x008E0500"));
    // The star walks through the shared message sources up to number 7; 0x008F1500 is the value
    // programmed into source 2.
    l = run("pic MSI *");
    EXPECT_TRUE(has(l, "Shared Message Source [7]:"));
    EXPECT_TRUE(has(l, "0x008F1500"));
    // The command checks its own range: 48, one past the last source, is answered with an error
    // and not with the first source, as mpcGetPicII would do.
    l = run("pic II 48");
    EXPECT_TRUE(has(l, "ERROR: expecting II ii (0..47 | *)"));
}

TEST_F(MpcCmdTest, DevicesWithoutAModelCannotBeShown)
{
    // A refused block gives a single line of text and no register dump.
    EXPECT_EQ(run("ecm"), (Lines{"Unable to access MPC CCSR Registers!"}));
    // (the eTSECs have models: their registers are shown)
    EXPECT_TRUE(has(run("etsec 1"), "enhanced Three-Speed Ethernet Controller:"));
    // These two commands print nothing at all, not even the refusal above.
    EXPECT_TRUE(run("ocean").empty());
    EXPECT_TRUE(run("ccsr").empty());
}

TEST_F(MpcCmdTest, NumbersOutOfRangeAreRefused)
{
    // Each number is the first one past its range. I2C buses and UARTs count from 0, so 2 is too
    // high, while the eTSECs count from 1 and 3 is the first refused.
    EXPECT_EQ(run("i2c 2"),
              (Lines{"ERROR: invalid I2C bus number (2) - expecting bus number of 0..1"}));
    EXPECT_EQ(run("uart 2"),
              (Lines{"ERROR: invalid UART number (2) - expecting UART number of 0..1"}));
    EXPECT_EQ(run("etsec 3"),
              (Lines{"ERROR: invalid eTSEC number (3) - expecting eTSEC number of 1..2"}));
    EXPECT_TRUE(has(run("dma 4"), "ERROR"));
}

TEST_F(MpcCmdTest, L2AndDeviceUtilities)
{
    // Written beforehand so that the dump has a recognisable value to show.
    set_ccsr(M8568_L2CTL, 0xC0000000);
    EXPECT_TRUE(has(run("l2cache"), "0xC0000000"));
    // Port 5 is the highest index; mpcGetDevUtilsQePmux treats 6 as invalid.
    Lines l = run("devutils QEPMUX 5");
    EXPECT_TRUE(has(l, "Parallel Port [5]:"));
    l = run("devutils");
    // The test never writes this value; it comes from the board model's straps.
    EXPECT_TRUE(has(l, "0x00050010"));  // the PLL straps
}

}  // namespace
