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
    ASSERT_EQ(plat_ram_map(low, 0x01000000), 0);
    EXPECT_EQ(plat_ram_low(), low);
    EXPECT_EQ(plat_ram_start(), low - PLAT_RAM_RESERVED);
    uint8_t *p = (uint8_t *)plat_ram_ptr(0x00800000);
    p[0] = 0xA5;
    EXPECT_EQ(plat_ram_addr(p), 0x00800000u);
    EXPECT_EQ(*(uint8_t *)plat_ram_ptr(0x00800000), 0xA5);
    EXPECT_TRUE(plat_ram_contains(0x00FFFFFC, 4));
    EXPECT_FALSE(plat_ram_contains(0x00FFFFFD, 4));
    EXPECT_FALSE(plat_ram_contains(low - PLAT_RAM_RESERVED - 4, 4));
    int local = 0;
    EXPECT_EQ(plat_ram_addr(&local), 0u);
    ASSERT_EQ(plat_ram_map(low, 0x01000000), 0);  // mapping again clears it
    EXPECT_EQ(*(uint8_t *)plat_ram_ptr(0x00800000), 0);
    plat_ram_unmap();
    EXPECT_FALSE(plat_ram_contains(0x00800000, 1));
}

TEST(BoardRam, BadLayoutIsRefused)
{
    const uint32_t low = plat_ram_low_for_image();
    EXPECT_EQ(plat_ram_map(low, low - 0x10000), -1);
    EXPECT_EQ(plat_ram_map(low + 0x1000, 0x01000000), -1);
}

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
    std::ofstream(path) << GetParam().text;
    PLAT_BOARD_CFG cfg;
    std::string err;
    bool ok = plat_board_cfg_load(&cfg, path, &err);
    EXPECT_EQ(ok, GetParam().ok) << err;
    if (!ok) {
        EXPECT_NE(err.find(GetParam().error), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardFile, ::testing::Values(
    CfgCase{"# a board\nname b1\nmemory = 0x04000000\ndip 0x80\nclock virtual\n", true, ""},
    CfgCase{"\n\n   \n", true, ""},
    CfgCase{"name b1\ncolour blue\n", false, ":2: unknown setting 'colour'"},
    CfgCase{"dip 65536\n", false, "dip: '65536'"},
    CfgCase{"memory 0x40000000\n", false, "memory:"},
    CfgCase{"memory 12abc\n", false, "memory:"},
    CfgCase{"clock fast\n", false, "clock: 'fast'"},
    CfgCase{"dip -1\n", false, "dip:"}));

TEST(BoardFileValues, SettingsLand)
{
    PLAT_BOARD_CFG cfg;
    std::string err;
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "memory", "0x04000000", &err));
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "dip", "128", &err));
    ASSERT_TRUE(plat_board_cfg_set(&cfg, "clock", "virtual", &err));
    EXPECT_EQ(cfg.ram_top, 0x04000000u);
    EXPECT_EQ(cfg.dip, 0x80u);
    EXPECT_TRUE(cfg.virtual_clock);
    EXPECT_FALSE(plat_board_cfg_load(&cfg, "/nonexistent/board.cfg", &err));
    EXPECT_NE(err.find("cannot be read"), std::string::npos);
}

}  // namespace
