// The console set "eeprom" through the real "$console" and "$eeprom", reading the EEPROM models
// loaded from files as a board file names them.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "kcmdtest.h"
#include "plat/board_devices.h"
#include "plat/regmap/i2c.h"
#include "rko/i2c.h"
#include "rko/vsock.h"

namespace {

using kcmdtest::Lines;

std::string g_board_file;

class EepromCmds : public kcmdtest::ConsoleTest {
protected:
    void sets() override
    {
        ASSERT_EQ(vsock_init(), 0u);
        char path[64];
        snprintf(path, sizeof path, "/tmp/i2c_board_eeprom_%d.bin", (int)getpid());
        g_board_file = path;
        FILE *f = fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        // The first 256 bytes cycle through 0x30 to 0x7F, 80 values a round; the last two of each
        // round, 0x7E and 0x7F, are the ones a dump shows as dots. The upper half is 0xEE, so a
        // read past the first 256 bytes would stand out.
        for (int i = 0; i < 512; i++)
            fputc(i < 256 ? 0x30 + (i % 0x50) : 0xEE, f);   // printable, then two unprintables
        fclose(f);
        PLAT_BOARD_CFG cfg;
        cfg.eeprom = path;
        ASSERT_EQ(plat_board_devices_create(cfg), 0);
        const char boot[16] = {'B', 'o', 'o', 't', ' ', 'b', 'y', 't', 'e', 's', 0x7E, 0x7D,
                               0x1F, 0x20, 0x00, 'z'};
        // Sixteen bytes from 0x1F8 end at 0x207, so the block crosses 0x200, where the low address
        // byte wraps.
        plat_i2c_eeprom_load(I2C_ADDR_BOOT_EEPROM, 0x1F8, boot, sizeof boot);
    }
    void board() override
    {
        kfx::spawn_fn("vinit", 0, [] { vsockTaskInit(); });
        kfx::spawn("$i2c", tsk_i2c, 15);
        kfx::spawn("$eeprom", tsk_eeprom, 27);
    }
    void TearDown() override
    {
        kcmdtest::ConsoleTest::TearDown();
        unlink(g_board_file.c_str());
    }
    // The command's lines and the answer's, without prompts and blank lines.
    Lines run(const std::string &line)
    {
        Lines out;
        for (const std::string &l : cmd(line)) {
            bool prompt = l.size() > 2 && l[0] == '(' && l.find("] ") != std::string::npos;
            if (!l.empty() && !prompt)
                out.push_back(l);
        }
        // "$eeprom" answers from its own task, so the board needs time to run before the console
        // frames hold its lines.
        kfx::advance_ms(20);
        for (std::string l : kcmdtest::st().frames) {
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                l.pop_back();
            bool prompt = l.size() > 2 && l[0] == '(' && l.find("] ") != std::string::npos;
            // A line already collected is dropped, because the same text can come both from cmd
            // and from the frames. Two equal lines within one answer would merge as well; dump
            // lines stay apart by their labels.
            if (!l.empty() && !prompt &&
                std::find(out.begin(), out.end(), l) == out.end())
                out.push_back(l);
        }
        return out;
    }
};

// Builds the expected dump line from the file's pattern: label is what gets printed, first is the
// position in the pattern. Each absent byte takes three blanks and the characters are
// right-aligned in 16 columns. hexline(0x10, 16, 4) gives 40 41 42 43, twelve blank cells, then
// "@ABC" after twelve spaces.
std::string hexline(unsigned label, unsigned first, unsigned n)
{
    std::string hex = kcmdtest::fmt("0x%02X: ", label), chars;
    for (unsigned i = 0; i < 16; i++) {
        if (i < n) {
            unsigned b = 0x30 + ((first + i) % 0x50);
            hex += kcmdtest::fmt("%02X ", b);
            chars += b <= 0x7D ? (char)b : '.';
        } else {
            hex += "   ";
        }
    }
    return kcmdtest::fmt("%s| %16s", hex.c_str(), chars.c_str());
}

TEST_F(EepromCmds, ReadBoardDumpsTheWholeBlockSixteenBytesALine)
{
    Lines out = run("[eeprom] read board");
    // One heading and 256 / 16 = 16 dump lines; with no offset or count given, the command reads
    // the whole block from 0.
    ASSERT_EQ(out.size(), 17u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[0], "Dumping eeprom address [0x00000000]...");
    for (unsigned i = 0; i < 16; i++)
        EXPECT_EQ(out[1 + i], hexline(i * 16, i * 16, 16)) << i;
}

TEST_F(EepromCmds, AShortReadPadsItsLastLine)
{
    Lines out = run("[eeprom] read BOARD 0 20");
    // Twenty bytes make one full line and one of four, after the heading. The device name is in
    // capitals here and in small letters elsewhere, so both forms must be accepted.
    ASSERT_EQ(out.size(), 3u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[1], hexline(0x00, 0, 16));
    EXPECT_EQ(out[2], hexline(0x10, 16, 4));
}

TEST_F(EepromCmds, LabelsWrapAtTheLowByteAndUnprintablesShowAsDots)
{
    Lines out = run("[eeprom] read boot 0x1F8 16");
    ASSERT_EQ(out.size(), 2u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[0], "Dumping eeprom address [0x000001F8]...");
    // The label is 0x1F8 & 0xFF = 0xF8, while the heading keeps the full address. 0x7E, 0x1F and
    // 0x00 become dots; 0x7D and the space 0x20 are still shown as themselves.
    EXPECT_EQ(out[1], "0xF8: 42 6F 6F 74 20 62 79 74 65 73 7E 7D 1F 20 00 7A | Boot bytes.}. .z");
}

TEST_F(EepromCmds, BadParametersAreRefused)
{
    // The numeric limits are tried at the first value outside them: 257 for a 256-byte block,
    // 0x10000 for 16-bit addresses, 8 for an index of 0 to 7. The accepted index 3 must report 3
    // << 5 = 0x60. Each answer has to be the only line, so a refused read must not start a dump.
    const struct {
        const char *line;
        const char *answer;
    } cases[] = {
        {"[eeprom] read floppy", "ERROR: Expecting deviceType of BOOT|BOARD"},
        {"[eeprom] read board x", "ERROR: Expecting a numeric offset"},
        {"[eeprom] read board 0 y", "ERROR: Expecting a numeric byte count"},
        {"[eeprom] read board 0 257", "ERROR: Byte count 257 is beyond the 256-byte block"},
        {"[eeprom] read board 0x10000 1", "ERROR: Offset 0x10000 is beyond the device's 16-bit addresses"},
        {"[eeprom] msi 8", "MSI index must be 0 - 7."},
        {"[eeprom] msi two", "Expecting index of MSI."},
        {"[eeprom] msi 3", "MSI index is 3, msiir = 0x00000060."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.line), (Lines{c.answer})) << c.line;
}

TEST_F(EepromCmds, ReadIsRefusedInSnapshotMode)
{
    snapshot(true);
    Lines out = run("[eeprom] read board");
    // The refusal is a single line, and its wording is left open: it only must not be the heading
    // of a dump.
    ASSERT_EQ(out.size(), 1u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[0].find("Dumping"), std::string::npos);
    snapshot(false);
}

}  // namespace
