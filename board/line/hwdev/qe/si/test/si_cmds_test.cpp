// The console sets "tsa" and "si": the port table live and on a snapshot, the SI's tables and
// registers, changes to the idle routing area, and the refusals on a snapshot.
#include <gtest/gtest.h>

#include <string>

#include "kcmdtest.h"
#include "plat/dev.h"
#include "plat/regmap/qe_mcc.h"
#include "rko/hwstream.h"
#include "rko/qe.h"
#include "rko/qe_tsa.h"
#include "rko/tsa.h"

namespace {

using kcmdtest::Lines;

UINT32 carrier_types(UINT8 *types, UINT32 size)
{
    memset(types, 0, size);
    types[0] = 4;
    types[4] = 1;
    types[5] = 1;
    types[6] = 0;
    types[7] = 0;
    return 0;
}
const HWSTREAM_FRAMER_OPS kFramer = {carrier_types, nullptr, nullptr, nullptr};

// Fixture that brings up the QUICC Engine and the port registry for each test, so channels, slots
// and entries are counted from the start and the expected numbers are exact.
class LineSets : public kcmdtest::ConsoleTest {
protected:
    void sets() override
    {
        // Installed ahead of both init calls, so the carrier types are available from the moment
        // they run.
        hwstream_framer_ops_install(&kFramer);
        ASSERT_EQ(m8568_qe_init(), 0u);
        ASSERT_EQ(tsa_init(), 0u);
    }
    void TearDown() override
    {
        // The base class is torn down first, while the framer operations are still installed.
        kcmdtest::ConsoleTest::TearDown();
        hwstream_framer_ops_install(nullptr);
    }
    // Reads a routing word directly from SI RAM, past the console and the assigner, so a test sees
    // what was really written and in which area.
    UINT16 entry(UINT32 i, bool second, bool rx = false)
    {
        return plat_reg_read16(qeGetSiRam() + (rx ? QE_SIRT_RX : QE_SIRT_TX) +
                               (second ? QE_SIRT_TX_SHADOW : 0) + 2 * i);
    }
};

const std::string kRule(79, '-');
const std::string kBanner(79, '=');

TEST_F(LineSets, PortsLiveAndOnASnapshot)
{
    // Port 1 gets channel 2, the first even one above the held-back pair. Port 7 starts at 4, a
    // multiple of 4, and takes 31 + 3 channels, so port 9 starts at 38. Local slots follow on: 0,
    // then 1 to 31, then 32 to 35.
    act([] {
        tsaDefinePort(1, TSA_BUS_H100, 0, 5, TSA_SPEED_64K);
        tsaDefinePort(7, TSA_BUS_LOCAL, 4, 0x7FFFFFFF, TSA_SPEED_HSL);
        tsaDefinePort(9, TSA_BUS_LOCAL, 8, 3u << 16 | 6u, TSA_SPEED_HYPER);
    });
    const Lines want = {
        "Port Type      Speed MCC-Chan External       QE Stream      Request",
        "                                                           Bus/Stream:Slot",
        kRule,
        "   1 BACKPLANE 64 Kb   1-   2 1:5            72:0           MVIP /0:0x00000005 ",
        "   7 TRUNK     HSL     1-   4 2:1-31         72:1-31        LOCAL/4:0x7FFFFFFF ",
        "   9 TRUNK     HYPER   1-  38 3:3-6          72:32-35       LOCAL/8:0x00030006 ",
    };
    EXPECT_EQ(cmd("[tsa] ports"), want);
    // From here the console works on the snapshot, while act still changes the live registry.
    snapshot(true, true);
    act([] { tsaDeletePort(9); });
    EXPECT_EQ(cmd("[tsa] ports"), want);  // the snapshot still has it
    EXPECT_EQ(cmd("[tsa] tsaenab"), (Lines{"Invalid command when analyzing snapshot."}));
    // The refused command must not have reached the hardware.
    EXPECT_EQ(hwTsaEnabled(), 0u);
    expect_all_returned();
    snapshot(false);
    // Back on the live system the table is one line shorter, as port 9 was deleted there.
    EXPECT_EQ(cmd("[tsa] ports").size(), want.size() - 1);
    EXPECT_EQ(cmd("[tsa] tsaenab"), (Lines{"Time Slot Assigner enable: 0x00000000"}));
    EXPECT_EQ(hwTsaEnabled(), 1u);
}

TEST_F(LineSets, TheRoutingTablesLive)
{
    // Port 1 takes one entry and port 2 two. Port 2 is never enabled, so its 7 data bits have no
    // channel, while its spare bit already goes to the first select, UCC5. As the third and final
    // entry it carries LAST.
    act([] {
        tsaDefinePort(1, TSA_BUS_H100, 1, 0, TSA_SPEED_64K);
        tsaDefinePort(2, TSA_BUS_H100, 1, 1, TSA_SPEED_56K);
        tsaEnablePort(1);
    });
    // the port's enable flipped the SI to the second area
    EXPECT_EQ(cmd("[si] sitbl"), (Lines{
        "",
        "SI1 RAM:",
        kBanner,
        "  CURRENT: (using 2nd area)",
        "  Res  Chan Count Units Super Loop  Last",
        "  ---- ---- ----- ----- ----- ----- -----",
        "  MCC     2     8 bits                   ",
        "  xxxx    0     7 bits                   ",
        "  UCC5    0     1 bits              LAST ",
    }));
    // Element 3 is the heading that names the area, behind the blank line, the title and the
    // banner.
    EXPECT_EQ(cmd("[si] shadow").at(3), "  SHADOW: (1st area) [CURRENT using 2nd area]");
    EXPECT_EQ(cmd("[si] sitbl 2"), (Lines{"ERROR: SI 2 not in use"}));
    EXPECT_EQ(cmd("[si] sitbl 3"), (Lines{"ERROR: SI number 3 not in use"}));
    Lines regs = cmd("[si] siregs");
    ASSERT_EQ(regs.size(), 8u);
    EXPECT_EQ(regs[1], "SI1 Regsiters:");
    EXPECT_EQ(regs[5], "  SIAMR:   0x0008 | SIBMR:   0x7000 | SICMR:   0x7000 | SIDMR:   0x7000");
    // Status 0x80 confirms the second area, and command 0x00 shows that the flip has completed.
    EXPECT_EQ(regs[6], "  SIGLMRH: 0x01   | SICMDRH: 0x00   | SISTRH:  0x80   | SIRSRH:  0x8000");
    EXPECT_EQ(regs[7], "  MCCE:0x00000000 | MCCM:0xC00F0000 | MCCF:0x00000000 | MERL:0x00000000");
}

TEST_F(LineSets, ChangesGoToTheIdleArea)
{
    // Routing is not enabled yet, so the change lands in the first area, in both the transmit and
    // the receive table.
    EXPECT_EQ(cmd("[si] si1ram 3 MCC 5 8 bits LAST"),
              (Lines{"SI RAM entry 3 (1st area) = 0xA0BD"}));
    EXPECT_EQ(entry(3, false), 0xA0BDu);
    EXPECT_EQ(entry(3, false, true), 0xA0BDu);
    // Both areas are equal after this and the SI routes from the first, so the next change must go
    // to the second.
    act([] { hwTsaEnable(); });
    EXPECT_EQ(cmd("[si] si2ram 4 SCC 2 2 BYTES"), (Lines{"SI RAM entry 4 (2nd area) = 0x0046"}));
    EXPECT_EQ(entry(4, true), 0x0046u);
    // The area in use must stay untouched.
    EXPECT_NE(entry(4, false), 0x0046u);
    // Each line below breaks one argument and expects the message of that check: entry, count
    // below and above the range, type, units, option.
    EXPECT_EQ(cmd("[si] si1ram 300 MCC 5 8 bits"),
              (Lines{"ERROR: SI entry [300] out of range - must be less than 256."}));
    EXPECT_EQ(cmd("[si] si1ram 3 MCC 5 0 bits"), (Lines{"ERROR: Invalid count [0] - must be 1..8"}));
    EXPECT_EQ(cmd("[si] si1ram 3 MCC 5 9 bits"), (Lines{"ERROR: Invalid count [9] - must be 1..8"}));
    EXPECT_EQ(cmd("[si] si1ram 3 XYZ 5 8 bits"),
              (Lines{"ERROR: Unknown type [XYZ] - expecting MCC|SCC|TRI."}));
    EXPECT_EQ(cmd("[si] si1ram 3 tri 5 8 nibbles"),
              (Lines{"ERROR: Unknown count [nibbles] - expecting BITS|BYTES."}));
    EXPECT_EQ(cmd("[si] si1ram 3 tri 5 8 bit first"),
              (Lines{"ERROR: Unknown option [first] - exepecting LAST"}));
    // A successful register write is silent, so the effect is checked in the register itself.
    EXPECT_TRUE(cmd("[si] si1reg amr 0x1234").empty());
    EXPECT_EQ(plat_reg_read16(qeGetSiCommon()), 0x1234u);
    EXPECT_EQ(cmd("[si] si1reg xmr 1"),
              (Lines{"ERROR: Unknown register [xmr] - expecting AMR|BMR|CMR|DMR|GLMR|CMDR|STR|RSR"}));
}

TEST_F(LineSets, EverySiCommandRefusesOnASnapshot)
{
    snapshot(true);
    // The arguments are all valid, so the snapshot is the one reason left to refuse.
    for (const char *c : {"[si] siregs", "[si] sitbl", "[si] shadow", "[si] si1ram 3 MCC 5 8 bits",
                          "[si] si2ram 3 MCC 5 8 bits", "[si] si1reg amr 1", "[si] si2reg amr 1"})
        EXPECT_EQ(cmd(c), (Lines{"Invalid command when analyzing snapshot."})) << c;
    snapshot(false);
    // Entry 3 does not hold 0xA0BD in the first area, where the command would have put it without
    // LAST as 0xA0BC; the check compares against the word from the LAST variant.
    EXPECT_NE(entry(3, false), 0xA0BDu);
}

}  // namespace
