// Board RAM and the board file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "plat/board_config.h"
#include "plat/ram.h"

namespace {

TEST(BoardRam, BoardAddressesTranslateBothWays)
{
    const uint32_t low = plat_ram_low_for_image();  // above this program's image on the board
    // The top is exclusive: the last byte of board memory is 0x00FFFFFF.
    ASSERT_EQ(plat_ram_map(low, 0x01000000), 0);
    EXPECT_EQ(plat_ram_low(), low);
    EXPECT_EQ(plat_ram_start(), low - PLAT_RAM_RESERVED);
    uint8_t *p = (uint8_t *)plat_ram_ptr(0x00800000);
    p[0] = 0xA5;
    EXPECT_EQ(plat_ram_addr(p), 0x00800000u);
    EXPECT_EQ(*(uint8_t *)plat_ram_ptr(0x00800000), 0xA5);
    // Four bytes from 0x00FFFFFC end exactly at the top and fit; one byte further on they would
    // end at 0x01000001.
    EXPECT_TRUE(plat_ram_contains(0x00FFFFFC, 4));
    EXPECT_FALSE(plat_ram_contains(0x00FFFFFD, 4));
    EXPECT_FALSE(plat_ram_contains(low - PLAT_RAM_RESERVED - 4, 4));
    // A host address outside the mapping has no board address and translates to 0.
    int local = 0;
    EXPECT_EQ(plat_ram_addr(&local), 0u);
    ASSERT_EQ(plat_ram_map(low, 0x01000000), 0);  // mapping again clears it
    // plat_ram_map drops the old mapping first and makes a new one, whose pages read as zero, so
    // the 0xA5 is gone.
    EXPECT_EQ(*(uint8_t *)plat_ram_ptr(0x00800000), 0);
    plat_ram_unmap();
    EXPECT_FALSE(plat_ram_contains(0x00800000, 1));
}

// A page made read-only for the processor: the devices' pointer into it is another view of the
// same memory, writable; a run elsewhere gets the processor's own pointer.
TEST(BoardRam, DevicesWriteThroughASecondViewWhereThePageIsReadOnly)
{
    const uint32_t low = plat_ram_low_for_image();
    ASSERT_EQ(plat_ram_map(low, 0x01000000), 0);
    const uint32_t word = 0x00800010;
    // Nothing is protected yet, the read-only range is empty, and the devices get the processor's
    // pointer.
    EXPECT_EQ(plat_ram_dev_ptr(word, 4), plat_ram_ptr(word));
    // Protection works on whole pages: 8 bytes at 0x00800010 cover 0x00800000 up to 0x00801000. It
    // is refused where the host gave no second view, so this test needs one.
    ASSERT_EQ(plat_ram_protect(word, 8, 1), 0);
    uint8_t *dev = (uint8_t *)plat_ram_dev_ptr(word, 4);
    EXPECT_NE(dev, plat_ram_ptr(word));
    dev[0] = 0x5A;
    // The processor's view can still be read, and volatile forces a real load through the other
    // address.
    EXPECT_EQ(*(volatile uint8_t *)plat_ram_ptr(word), 0x5A);
    // a run that reaches into the page from the one below, and one that does not
    EXPECT_NE(plat_ram_dev_ptr(0x007FFFFC, 8), plat_ram_ptr(0x007FFFFC));
    // This run ends at 0x007FFFF8, short of the page, while the one before it ends at 0x00800004
    // and so needs the second view.
    EXPECT_EQ(plat_ram_dev_ptr(0x007FFFF0, 8), plat_ram_ptr(0x007FFFF0));
    // The end of the protected range is exclusive, so the next page is not part of it.
    EXPECT_EQ(plat_ram_dev_ptr(0x00801000, 4), plat_ram_ptr(0x00801000));
    ASSERT_EQ(plat_ram_protect(word, 8, 0), 0);
    *(uint8_t *)plat_ram_ptr(word + 1) = 0xA5;  // writable again
    // Lifting the protection leaves the second view mapped, so the earlier device pointer still
    // shows what the processor writes.
    EXPECT_EQ(dev[1], 0xA5);
    EXPECT_EQ(plat_ram_dev_ptr(word, 4), plat_ram_ptr(word));
    EXPECT_EQ(plat_ram_protect(0x01000000, 4, 1), -1);  // outside RAM
    plat_ram_unmap();
}

// The first layout has its top below its low end, the second a low end off the 64 KB boundary.
// Both are refused before anything is mapped, but after any earlier mapping has been dropped.
TEST(BoardRam, BadLayoutIsRefused)
{
    const uint32_t low = plat_ram_low_for_image();
    EXPECT_EQ(plat_ram_map(low, low - 0x10000), -1);
    EXPECT_EQ(plat_ram_map(low + 0x1000, 0x01000000), -1);
}

// One board file and its expected outcome; error is looked at only when ok is false.
struct CfgCase {
    const char *text;
    bool ok;
    const char *error;  // part of the message
};

class BoardFile : public ::testing::TestWithParam<CfgCase> {};

TEST_P(BoardFile, ReadsSettingsOrNamesTheBadLine)
{
    // one file per case: CTest runs the cases in parallel processes
    std::string path = ::testing::TempDir() + "board" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                       std::to_string(getpid()) + ".cfg";
    // The temporary stream is flushed and closed at the end of this statement, so the loader sees
    // the whole text.
    std::ofstream(path) << GetParam().text;
    PLAT_BOARD_CFG cfg;
    std::string err;
    bool ok = plat_board_cfg_load(&cfg, path, &err);
    EXPECT_EQ(ok, GetParam().ok) << err;
    if (!ok) {
        // Only a fragment has to match, so a case can pin the line number, as ":2:" does, or just
        // the name of the setting.
        EXPECT_NE(err.find(GetParam().error), std::string::npos) << err;
    }
}

// Several cases sit just outside a limit: clock_rate 0 and 10001 around 1 to 10000, dip 65536, and
// cable 4 where 3 is accepted. The first case also shows that comments and an optional equals sign
// are read, and a second cable on trunk 0 is refused at its own line.
INSTANTIATE_TEST_SUITE_P(Cases, BoardFile, ::testing::Values(
    CfgCase{"# a board\nname b1\nmemory = 0x04000000\ndip 0x80\nclock virtual\n", true, ""},
    CfgCase{"\n\n   \n", true, ""},
    CfgCase{"name b1\ncolour blue\n", false, ":2: unknown setting 'colour'"},
    CfgCase{"dip 65536\n", false, "dip: '65536'"},
    CfgCase{"memory 0x40000000\n", false, "memory:"},
    CfgCase{"memory 12abc\n", false, "memory:"},
    CfgCase{"clock fast\n", false, "clock: 'fast'"},
    CfgCase{"clock real\nclock_rate 60\n", true, ""},
    CfgCase{"clock_rate 0\n", false, "clock_rate: '0' is not a factor from 1 to 10000"},
    CfgCase{"clock_rate 10001\n", false, "clock_rate:"},
    CfgCase{"clock_rate fast\n", false, "clock_rate:"},
    CfgCase{"dip -1\n", false, "dip:"},
    CfgCase{"hostwin /r/window\nhostbell /r/bell\ncable 0 listen /r/c0\ncable 3 connect /r/c3\n"
            "bus /r/bus\nhdlc_port 1 1-2,5 /r/p1\npcap /r/pcap\nfault /r/fault\n", true, ""},
    CfgCase{"qe_loop cross\nqe_loop self\nqe_loop none\n", true, ""},
    CfgCase{"qe_loop twisted\n", false, "qe_loop: 'twisted'"},
    CfgCase{"cable 4 listen /r/c\n", false, "cable: '4 listen /r/c'"},
    CfgCase{"cable 0 serve /r/c\n", false, "cable:"},
    CfgCase{"cable 0 listen /a\ncable 0 connect /b\n", false, ":2: cable: trunk 0 has a cable"},
    CfgCase{"hdlc_port 0 32 /r/p\n", false, "hdlc_port:"},
    CfgCase{"hdlc_port 0 3-1 /r/p\n", false, "hdlc_port:"},
    CfgCase{"hostwin\n", false, "hostwin: ''"},
    CfgCase{"pcap a b\n", false, "pcap: 'a b'"}));

// Sets values one at a time without a file, to check where each part of a setting ends up.
TEST(BoardFileValues, ConnectionsLand)
{
    PLAT_BOARD_CFG cfg;
    std::string err;
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "hostwin", "/r/w", &err));
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "hostbell", "/r/b", &err));
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "cable", "2 connect /r/c2", &err));
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "hdlc_port", "1 1,3-4 /r/p", &err));
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "fault", "/r/f", &err));
    EXPECT_EQ(cfg.hostwin, "/r/w");
    EXPECT_EQ(cfg.hostbell, "/r/b");
    ASSERT_EQ(cfg.cables.size(), 1u);
    EXPECT_EQ(cfg.cables[0].trunk, 2u);
    EXPECT_FALSE(cfg.cables[0].listen);
    EXPECT_EQ(cfg.cables[0].path, "/r/c2");
    ASSERT_EQ(cfg.ports.size(), 1u);
    // Each slot is the bit of its number: 1,3-4 gives 0x02 + 0x08 + 0x10 = 0x1A.
    EXPECT_EQ(cfg.ports[0].slots, 0x1Au);
    EXPECT_EQ(cfg.fault, "/r/f");
}

TEST(BoardFileValues, SettingsLand)
{
    PLAT_BOARD_CFG cfg;
    std::string err;
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "memory", "0x04000000", &err));
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "dip", "128", &err));
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "clock", "virtual", &err));
    // Checked before clock_rate is set: choosing the virtual clock leaves the rate at 1.
    EXPECT_EQ(cfg.clock_rate, 1u);
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "clock_rate", "900", &err));
    EXPECT_EQ(cfg.clock_rate, 900u);
    EXPECT_EQ(cfg.ram_top, 0x04000000u);
    // Numbers may be decimal or hexadecimal: 128 here, 0x04000000 for the memory above.
    EXPECT_EQ(cfg.dip, 0x80u);
    EXPECT_TRUE(cfg.virtual_clock);
    // A file that cannot be opened is reported through err as well, with no line to name.
    EXPECT_FALSE(plat_board_cfg_load(&cfg, "/nonexistent/board.cfg", &err));
    EXPECT_NE(err.find("cannot be read"), std::string::npos);
}

}  // namespace
