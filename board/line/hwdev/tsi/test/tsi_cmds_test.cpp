// The console set "tsi" on the FPGA model: the register list, a register set and shown, a
// pattern sent on a range of streams and sampled back from the bus, and the refusals on a
// snapshot.
#include <gtest/gtest.h>

#include <string>

#include "plat/ram.h"

#include "kcmdtest.h"
#include "linefx.h"
#include "plat/regmap/qz9_tsi.h"
#include "plat/tsi_model.h"
#include "rko/tsi.h"

namespace {

using kcmdtest::Lines;

class TsiSet : public kcmdtest::ConsoleTest {
protected:
    // Prepares the console set on its own: no driver context and no tsi_up. The tests therefore
    // work on plain registers, and one that needs the context creates it itself.
    void sets() override
    {
        tsictx = nullptr;   // no context left from another board
        tsi_spec_init();
    }
};

TEST_F(TsiSet, RegistersAreListedAndSet)
{
    // Given a value, a register command writes it and then prints the register; without one it
    // just prints, as the clock command does below.
    EXPECT_EQ(cmd("[tsi] path1 0x2004"), (Lines{"TSI clockPath[1]     : 0x2004"}));
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_PATH1), 0x2004);
    EXPECT_EQ(cmd("[tsi] clock"), (Lines{"TSI clock            : 0x0000"}));
    Lines regs = cmd("[tsi] tsiregs");
    // A title, a rule and sixteen registers.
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
    // With the path bit clear, path 0 is the active one, and its 0x4004 means mastering B while
    // following A. Path 1 was left at 0 and is shown as the oscillator.
    cmd("[tsi] path0 0x4004");
    cmd("[tsi] clock 0x8100");
    cmd("[tsi] h1clock 0x0601");
    // The view shows this register as 0x0101: the extra low bit is the status behind the CPS0
    // line, since path 0 follows CT A and nothing drives CT A here.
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
        // The data memory line has to match in full, while any line starting with IDM counts
        // against the second check.
        dmo += l == "  DMO : data memory space is open (unlocked)";
        idm += l.rfind("  IDM", 0) == 0;
    }
    EXPECT_EQ(dmo, 1);
    EXPECT_EQ(idm, 0);
}

TEST_F(TsiSet, PatternsOnARangeOfStreamsAreSampledBack)
{
    // The arguments are bus, first stream, last stream and slot. The pattern goes up by one per
    // stream from 0x10, and bit 15 marks a pattern word: stream 3 holds 0x8013 at offset 3 << 8 |
    // 5 << 1, which is 0x30A.
    EXPECT_TRUE(cmd("[tsi] patterninc h100 0 3 5").empty());
    for (uint32_t s = 0; s < 4; s++)
        EXPECT_EQ(plat_tsi_conn(TSI_CONNECT_H1X0 | s << 8 | 5 << 1), 0x8010 + s);
    // The bus name may be shortened to h. Streams 1 and 2 give back the 0x11 and 0x12 sent above.
    EXPECT_EQ(cmd("[tsi] sampleall h 1 2 5"),
              (Lines{"  sample(H100   - 1:5) >> [0x11]", "  sample(H100   - 2:5) >> [0x12]"}));
    // Local streams end at 3, so stream 4 stops the command with the stream code. The sample of
    // stream 3 is 0x00 because on the local bus it reads the incoming byte, not a pattern sent
    // out.
    EXPECT_EQ(cmd("[tsi] patterninc l 3 4 0"), (Lines{"Error from tsi_sendPattern 0x0E000002"}));
    EXPECT_EQ(cmd("[tsi] sampleall local 3 4 0"),
              (Lines{"  sample(LOCAL  - 3:0) >> [0x00]", "Error from tsi_receivePattern 0x0E000002"}));
    EXPECT_EQ(cmd("[tsi] sampleall x 3 4 0"), (Lines{"ERROR: Expecting inbus of h|h100|l|local"}));
}

TEST_F(TsiSet, InfoShowsTheClocksTheFallbackAndTheErrors)
{
    UINT32 st = 1;
    // The info command prints the driver context, so this test brings the driver up itself.
    act([&] {
        st = linefx::tsi_up();
    });
    ASSERT_EQ(st, 0u) << kfx::log_dump();
    // Built after tsi_up, because the title contains the address of the context created there.
    const std::string head = kcmdtest::fmt("----- TSI Control: 0x%08X [!TSI] -----", plat_ram_addr(tsictx));
    const Lines heading = {head, "Clock Configuration:",
                           "              Source       Net  Outputs              Speed / Options",
                           "              ============ ===  ==================== ==============="};
    // The heading is kept apart and copied, since both reports open with the same lines.
    Lines want = heading;
    for (const char *l : {"  Main Clock: INTERNAL OSC  0  -- NO OUTPUTS --     [M|V:0x00000000|0x00000000]",
                          "      NETREF: NOT DRIVEN    0      -- NO OUTPUTS --     8 KHz",
                          "    Fallback: NOT DRIVEN    0      FALLBACK             -----", "",
                          "Clock Fallback Information:", "      Fallback state: NOT CONFIGURED",
                          "       Fallback role: Uninitialized", "", "No errors have occurred"})
        want.push_back(l);
    EXPECT_EQ(cmd("[tsi] info"), want);
    act([&] {
        // The last argument is 1 here. With 0, as in the clock tests, a trunk out of sync is
        // refused; no trunk is put in sync here, yet network 2 is taken and no error is recorded.
        tsi_cfgClock(SWI_CLK_NETWORK, 2, 1, 0, 1);
        tsi_cfgNetref(SWI_CLK_NETWORK, 3, 1, 2);
        tsi_cfgFallback(SWI_CLK_NETWORK, 3);
        // Two deliberate errors to fill the first and the last record. Stream 40 shows up as 0x28
        // in Info[4]; in the next call slot 200 shows up as 0xC8 and the pattern as its finished
        // word, 0x8055.
        tsi_makeConnection(0, 40, 0, 0, 0, 0, 0);
        tsi_sendPattern(1, 0, 200, 0x55);
    });
    want = heading;
    for (const char *l :
         {"  Main Clock: NETWORK       2  H100_A               [M|V:0x00000000|0x00000000]",
          "      NETREF: NETWORK       3      NETREF_1             2.048 MHz",
          "    Fallback: NETWORK       3      FALLBACK             -----", "",
          "Clock Fallback Information:", "      Fallback state: PRIMARY_CT_CLOCK",
          "       Fallback role: Primary Clock Master", "", "----- First Switching Error:",
          "      Function: tsi_makeConnection", "       Info[0]: 0x00000000",
          "       Info[1]: 0x00000000", "       Info[2]: 0x00000000", "       Info[3]: 0x00000000",
          "       Info[4]: 0x00000028", "ERROR [0x0E000002]", "", "----- Last Switching Error:",
          "      Function: tsi_sendPattern", "       Info[0]: 0x00000001",
          "       Info[1]: 0x00000000", "       Info[2]: 0x000000C8", "       Info[3]: 0x00000000",
          "       Info[4]: 0x00008055", "ERROR [0x0E000010]", ""})
        want.push_back(l);
    EXPECT_EQ(cmd("[tsi] info"), want);
}

TEST_F(TsiSet, TheConnectionMemoryListsWhatIsNotIdle)
{
    act([] {
        // Bus-1 stream 2 is QE stream 0. The forward word 0xE187 sits at 0xE00A, slot 5 times two,
        // and the reverse word 0xF005 at 0xC30E, stream 3 and slot 7.
        tsi_makeConnection(0, 3, 7, 1, 2, 5, 1);   // H.100 (3, 7) <-> QE (0, 5), both ways
        // The last slot of the last H.100 stream, at 0xDFFE, shows that the listing goes up to the
        // end of the bank.
        tsi_sendPattern(0, 31, 127, 0x7E);
        tsi_sendPattern(1, 3, 1, 0x10);
        tsi_sendPattern(1, 0, 4, 0xFF);
        UINT16 bert = 0x4000;
        // Written straight to memory: framer stream 0, slot 9, so address 0xA012. The word has bit
        // 14 without bit 15, which the listing shows as BERT.
        tsi_write(TSI_CONNECT_FRAMER | 9u << 1, &bert, 1);
    });
    // The lines are compared character by character. Number widths and spacing differ between the
    // kinds of row, so a change to one format string affects just its own rows here.
    EXPECT_EQ(cmd("[tsi] tsimem"),
              (Lines{"Connection Memory",
                     "  ______OUTPUT______   _________TSI_MEM_________        _______INPUT_______",
                     "  Memory Stream:Slot < Connect TSIAddress:  Data < Bank Bus     Stream:Slot",
                     std::string(79, '-'),
                     "  H.100      03:007  < NORMAL  0x0000C30E:0xF005 < 0003 QE          00:005",
                     "  H.100      31:127  < PATTERN 0x0000DFFE:0x807E",
                     "  QE         00:005  < NORMAL  0x0000E00A:0xE187 < 0002 H.100       03:007",
                     "  QE         000001:00000001 < PATTERN  0x0000E102:0x8010",
                     "  FRAMER0    000000:00000004 < PATTERN    0x0000A008   0x80FF",
                     "  FRAMER0    00:009 < BERT     0x0000A012:0x4000"}));
}

TEST_F(TsiSet, EveryCommandRefusesOnASnapshot)
{
    // The list includes commands with a value, such as clock 1 and path1 5, so that writes are
    // tried as well as reads.
    snapshot(true);
    for (const char *c : {"[tsi] info", "[tsi] tsimem", "[tsi] tsiclock", "[tsi] tsiregs", "[tsi] control", "[tsi] clock 1", "[tsi] h1clock",
                          "[tsi] h1stream", "[tsi] path0", "[tsi] path1 5", "[tsi] patterninc h 0 1 2",
                          "[tsi] sampleall h 0 1 2"})
        EXPECT_EQ(cmd(c), (Lines{"Invalid command when analyzing snapshot."})) << c;
    snapshot(false);
    // Still 0, so the refused clock 1 did not reach the register.
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK), 0);
}

}  // namespace
