// The console set "tsi" on the FPGA model: the register list, a register set and shown, a
// pattern sent on a range of streams and sampled back from the bus, and the refusals on a
// snapshot.
#include <gtest/gtest.h>

#include <string>

#include "kcmdtest.h"
#include "plat/regmap/qz9_tsi.h"
#include "plat/tsi_model.h"
#include "rko/tsi.h"

namespace {

using kcmdtest::Lines;

class TsiSet : public kcmdtest::ConsoleTest {
protected:
    void sets() override { tsi_spec_init(); }
};

TEST_F(TsiSet, RegistersAreListedAndSet)
{
    EXPECT_EQ(cmd("[tsi] path1 0x2004"), (Lines{"TSI clockPath[1]     : 0x2004"}));
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_PATH1), 0x2004);
    EXPECT_EQ(cmd("[tsi] clock"), (Lines{"TSI clock            : 0x0000"}));
    Lines regs = cmd("[tsi] tsiregs");
    ASSERT_EQ(regs.size(), 18u);
    EXPECT_EQ(regs[0], "TSI Registers:");
    EXPECT_EQ(regs[1], std::string(79, '-'));
    EXPECT_EQ(regs[2], "  idRevReg         : 0x7A21");
    EXPECT_EQ(regs[8], "  clockPath[1]     : 0x2004");
    EXPECT_EQ(regs[13], "  GTClockErrCounter: 0x0000");
    EXPECT_EQ(regs[17], "  BERTreceive      : 0x0000");
}

TEST_F(TsiSet, TheClockViewDecodesThePathsAndStatusBits)
{
    cmd("[tsi] path0 0x4004");
    cmd("[tsi] clock 0x8100");
    cmd("[tsi] h1clock 0x0601");
    cmd("[tsi] control 0x0100");
    EXPECT_EQ(cmd("[tsi] tsiclock"),
              (Lines{"TSI Clocking Control:", std::string(79, '='), "Currently Active Clock Path:",
                     "  Mastering B Clocks (generating frame references)",
                     "  B Secondary Master, sync to A Clock and Frame", "",
                     "Fallback Clock Path:", "  Standalone sync'd to internal oscillator (OSC)",
                     "  Sync Source: Internal Oscillator", "System Status Indication(s):",
                     "  CPS0: clock path select 0 has failed", "Slide Mode",
                     "Clocking Signals ENABLED:", "  DT0EN: DB_TDM_CK0 and DB_TDM_FR0",
                     "  GTEN : 1 KHz GT_FRAME signal", "H.1x0 Clock Enables:",
                     "  ACLK : Additional enable for CT_C8_A and CT_FR_A_N",
                     "  CT_NETREF: Generated from Framer 2", "  controlStatus    : 0x0101",
                     "  clock            : 0x8100", "  h100Clock        : 0x0601",
                     "  h100Stream       : 0x0000", "  clockPath[0]     : 0x4004",
                     "  clockPath[1]     : 0x0000", "  clockMonitor     : 0x0000"}));
}

TEST_F(TsiSet, AnOpenDataMemoryIsListedAlone)
{
    plat_tsi_set_status(0x0080);
    Lines out = cmd("[tsi] tsiclock");
    int dmo = 0, idm = 0;
    for (const std::string &l : out) {
        dmo += l == "  DMO : data memory space is open (unlocked)";
        idm += l.rfind("  IDM", 0) == 0;
    }
    EXPECT_EQ(dmo, 1);
    EXPECT_EQ(idm, 0);
}

TEST_F(TsiSet, PatternsOnARangeOfStreamsAreSampledBack)
{
    EXPECT_TRUE(cmd("[tsi] patterninc h100 0 3 5").empty());
    for (uint32_t s = 0; s < 4; s++)
        EXPECT_EQ(plat_tsi_conn(TSI_CONNECT_H1X0 | s << 8 | 5 << 1), 0x8010 + s);
    EXPECT_EQ(cmd("[tsi] sampleall h 1 2 5"),
              (Lines{"  sample(H100   - 1:5) >> [0x11]", "  sample(H100   - 2:5) >> [0x12]"}));
    EXPECT_EQ(cmd("[tsi] patterninc l 3 4 0"), (Lines{"Error from tsi_sendPattern 0x0E000002"}));
    EXPECT_EQ(cmd("[tsi] sampleall local 3 4 0"),
              (Lines{"  sample(LOCAL  - 3:0) >> [0x00]", "Error from tsi_receivePattern 0x0E000002"}));
    EXPECT_EQ(cmd("[tsi] sampleall x 3 4 0"), (Lines{"ERROR: Expecting inbus of h|h100|l|local"}));
}

TEST_F(TsiSet, EveryCommandRefusesOnASnapshot)
{
    snapshot(true);
    for (const char *c : {"[tsi] tsiregs", "[tsi] control", "[tsi] clock 1", "[tsi] h1clock",
                          "[tsi] h1stream", "[tsi] path0", "[tsi] path1 5", "[tsi] patterninc h 0 1 2",
                          "[tsi] sampleall h 0 1 2"})
        EXPECT_EQ(cmd(c), (Lines{"Invalid command when analyzing snapshot."})) << c;
    snapshot(false);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK), 0);
}

}  // namespace
