// The console's own set "cmd", its commands run on live board memory through the accessors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cmdint.h"
#include "cmdtest.h"
#include "plat/ram.h"
#include "rko/klog.h"
#include "rko/rkoctx.h"

namespace {

using Lines = std::vector<std::string>;

// Each test gets a freshly installed console and the same 0x1000 bytes of board RAM, seen both as
// a board address (base_) and as a host pointer (mem_).
class Builtin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(cmdtest::map_ram()); }
    void SetUp() override
    {
        con_.install();
        cmd_builtin_register();
        base_ = plat_ram_low_for_image() + 0x100000u;
        mem_ = (UINT8 *)plat_ram_ptr(base_);
        // The RAM is shared by the whole suite, so text left by an earlier test would otherwise
        // turn up in dumps and searches.
        memset(mem_, 0, 0x1000);
    }

    // Runs a line's command straight from its row, as the console does for a set of its own.
    Lines run(const std::string &text)
    {
        // The tokenizer takes a writable, NUL-terminated buffer, so the constant text is copied
        // first.
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        CMDLINE cl;
        cmd_tokenize(buf.data(), &cl);
        CMD_SET_INFO *set = cmd_find_set("cmd");
        EXPECT_NE(set, nullptr);
        CMD_FUNC fn = nullptr;
        // The search starts at the second row of the set's table and stops at the KW_END row.
        for (CMD_KEYWORD *row = set->cmd_set_def + 1; row->type != KW_END; row++)
            if (strcmp(row->name, cl.token[0].name) == 0)
                fn = row->cmdfunc;
        EXPECT_NE(fn, nullptr) << text;
        // EXPECT_NE does not stop the function, so an unknown command must not be called through a
        // null pointer.
        if (fn)
            fn(&cl);
        return cmdtest::take_lines(&con_.ctl);
    }

    std::string hex(UINT32 v)
    {
        char b[16];
        snprintf(b, sizeof b, "%X", v);
        return b;
    }

    cmdtest::StaticConsole con_;
    UINT32 base_ = 0;
    UINT8 *mem_ = nullptr;
};

TEST_F(Builtin, DumpContinuesWhereTheLastOneEnded)
{
    // No dump has run yet, so there is no address to continue from and the usage line appears.
    EXPECT_EQ(run("dump"), Lines{"Expecting: DUMP <HEX address>"});
    memcpy(mem_, "ABCDEFGHIJKLMNOP", 16);
    // 32 bytes at 16 per row give two rows, which with the heading makes three lines.
    Lines first = run("dump " + hex(base_) + " 32");
    ASSERT_EQ(first.size(), 3u);
    char head[64];
    snprintf(head, sizeof head, "Dumping memory address [0x%08X]...", base_);
    EXPECT_EQ(first[0], head);
    EXPECT_EQ(first[1], "0x00: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 | ABCDEFGHIJKLMNOP");
    // Without arguments the address moves on by the last length, from base_ to base_ + 32, and the
    // length of 32 is kept.
    Lines next = run("dump");
    snprintf(head, sizeof head, "Dumping memory address [0x%08X]...", base_ + 32);
    ASSERT_EQ(next.size(), 3u);
    EXPECT_EQ(next[0], head);
    // last_dump holds the start of the latest dump, not its end.
    EXPECT_EQ(con_.ctl.last_dump, base_ + 32);
    EXPECT_EQ(con_.ctl.last_size, 32u);
}

TEST_F(Builtin, DumpDefaultsTo256BytesAndChecksItsTokens)
{
    // One heading plus 256 / 16 = 16 rows; both 0x and $ are accepted as hex prefixes.
    EXPECT_EQ(run("dump 0x" + hex(base_)).size(), 1u + 16u);
    EXPECT_EQ(run("dump $" + hex(base_)).size(), 1u + 16u);
    EXPECT_EQ(run("dump zz"), Lines{"Expecting: DUMP <HEX address>"});
    EXPECT_EQ(run("dump " + hex(base_) + " many"),
              Lines{"Expecting: DUMP <HEX address> [<byte length>]"});
}

TEST_F(Builtin, AddressesOutsideBoardMemoryAreRefused)
{
    const UINT32 top = plat_ram_top();
    struct Row {
        std::string line;
        std::string out;
    };
    char a[80], b[80], c[80];
    snprintf(a, sizeof a, "Unable to get memory at address 0x%08X", 0x10u);
    snprintf(b, sizeof b, "Unable to get memory at address 0x%08X", top - 16);
    // With the default 256 bytes this range ends at 0xFFFFFF00 + 0x100, which wraps to 0 in 32
    // bits; a plain comparison of the end with the top of memory would let it pass.
    snprintf(c, sizeof c, "Unable to get memory at address 0x%08X", 0xFFFFFF00u);
    // dump reads its address as hex and change as decimal, so "dump 10" and "change 16 1" both
    // mean 0x10 and share one message.
    const Row rows[] = {
        {"dump 10", a},
        {"dump " + hex(top - 16) + " 32", b},  // runs past the end of memory
        {"dump FFFFFF00", c},
        {"change 16 1", a},
        {"change " + std::to_string(0xFFFFFF00u) + " 1", c},
    };
    for (const Row &r : rows)
        EXPECT_EQ(run(r.line), Lines{r.out}) << r.line;
}

TEST_F(Builtin, FindasciiReportsEachMatchOnceWithItsBlock)
{
    strcpy((char *)mem_ + 0x40, "hello");
    // Offset 300 lies beyond the first 256-byte block. The second block starts at 248, so the
    // match is reported there at 300 - 248 = 52.
    strcpy((char *)mem_ + 300, "hello");
    strcpy((char *)mem_ + 0x80, "hellox");  // no NUL right after: not a match
    Lines out = run("findascii hello " + hex(base_) + " 600");
    char l1[80], l2[80], l3[80];
    snprintf(l1, sizeof l1, "Finding ASCII [hello] from address 0x%08X for length 600...", base_);
    snprintf(l2, sizeof l2, "MATCH AT ADDR: 0x%08X (offset 64)", base_);
    // Blocks advance by (256 - 5) rounded down to 4 bytes: 248.
    snprintf(l3, sizeof l3, "MATCH AT ADDR: 0x%08X (offset 52)", base_ + 248);
    EXPECT_EQ(out, (Lines{l1, l2, l3, "...DONE Finding ASCII"}));
}

TEST_F(Builtin, FindasciiLengthIsHexWithAPrefixAndDecimalWithout)
{
    Lines h = run("findascii x " + hex(base_) + " $100");
    Lines d = run("findascii x " + hex(base_) + " 100");
    ASSERT_FALSE(h.empty());
    ASSERT_FALSE(d.empty());
    EXPECT_NE(h[0].find("for length 256..."), std::string::npos);
    EXPECT_NE(d[0].find("for length 100..."), std::string::npos);
    EXPECT_EQ(run("findascii x nothex 10"),
              Lines{"Expecting: FINDASCII <ASCII string> <HEX address> <length>"});
    // The start line and the closing line are printed even when the memory cannot be read, which
    // gives three lines.
    Lines off = run("findascii x 10 10");
    ASSERT_EQ(off.size(), 3u);
    EXPECT_EQ(off[1], "Unable to get memory at address 0x00000010");
}

TEST_F(Builtin, ChangeWritesAndReadsBackRefusingInSnapshotMode)
{
    char ok[80];
    snprintf(ok, sizeof ok, "Byte at address 0x%08X changed to value 0x%02X", base_ + 5, 0x34);
    // The address is given in decimal and the value in hex; of 0x1234 only the low byte 0x34 is
    // written.
    EXPECT_EQ(run("change " + std::to_string(base_ + 5) + " $1234"), Lines{ok});
    EXPECT_EQ(mem_[5], 0x34);
    // The flag is set directly, without the snap command. Writing 1 would replace the 0x34 from
    // above, so the last check proves that memory stayed untouched.
    con_.ctl.cmd_flags |= CMD_FLAG_SNAPSHOT;
    EXPECT_EQ(run("change " + std::to_string(base_ + 5) + " 1"),
              Lines{"Cannot change memory when operating in snapshot mode!"});
    EXPECT_EQ(mem_[5], 0x34);
}

TEST_F(Builtin, SnapTogglesAndVerboseNeedsItsExactWord)
{
    EXPECT_EQ(run("snap"), Lines{"Now analyzing snapshot"});
    EXPECT_EQ(con_.ctl.cmd_flags & (CMD_FLAG_SNAPSHOT | CMD_FLAG_VERBOSE), CMD_FLAG_SNAPSHOT);
    EXPECT_EQ(run("snap"), Lines{"Back to live console session"});
    EXPECT_EQ(run("snap verbose"), (Lines{"Now analyzing snapshot", "  [verbose mode]"}));
    // When snapshot mode is on, the word after snap does not matter: the command switches back and
    // clears the verbose flag as well.
    EXPECT_EQ(run("snap v"), Lines{"Back to live console session"});
    EXPECT_EQ(con_.ctl.cmd_flags & (CMD_FLAG_SNAPSHOT | CMD_FLAG_VERBOSE), 0u);
    // "verb" is only part of the word, so the mode starts without the verbose line.
    EXPECT_EQ(run("snap verb"), Lines{"Now analyzing snapshot"});
}

TEST_F(Builtin, OutlinesPrintsNumberedLines)
{
    Lines out = run("outlines 2");
    ASSERT_EQ(out.size(), 2u);
    // Only the first 32 characters are compared; the numbers are padded to a fixed width.
    EXPECT_EQ(out[1].substr(0, 32), "Test line        2 of        2 .");
    EXPECT_EQ(run("outlines x"), Lines{"Expecting: outlines <number of lines>"});
    // A request above the limit is cut off at CMD_MAX_OUT_LINES lines.
    EXPECT_EQ(run("outlines 5000").size(), (size_t)CMD_MAX_OUT_LINES);
}

TEST_F(Builtin, LogShowsEntriesOrSaysWhatIsWrong)
{
    static RKOLOG log;
    RKOLOG *saved = rkoctx.rkolog;
    // The command reads the log through this global pointer, so the test puts its own log there
    // and restores the saved one at the end.
    rkoctx.rkolog = &log;
    memset(&log, 0, sizeof log);
    log.logid = RKOLOG_ID;
    log.logendid = RKOLOG_ENDID;
    EXPECT_EQ(run("log"), Lines{"No Log Entries."});
    strcpy(log.log_area[0].func_name, "tsk_x");
    strcpy(log.log_area[0].log_text, "went wrong");
    log.log_count = 1;
    log.log_oflow = 3;
    Lines out = run("log");
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], "Function Name: (followed by log line)");
    EXPECT_EQ(out[2], "tsk_x: ** went wrong");
    EXPECT_EQ(out[4], "!! Log overflows: 3");
    // Both ids are still valid here, so it is the count of 65 alone that makes the command report
    // the log's header instead of entries.
    log.log_count = 65;
    out = run("log");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], "  start [!log], end [<log], count [65]");
    rkoctx.rkolog = nullptr;
    EXPECT_EQ(run("log"), Lines{"No log information available"});
    rkoctx.rkolog = saved;
}

TEST_F(Builtin, SetinfoListsEverySet)
{
    Lines out = run("setinfo");
    // Three lines leave room for a single set below the headings, so this also shows that only
    // "cmd" is registered.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "Command Set  Owner    Description");
    EXPECT_EQ(out[2], "         cmd     NONE Console Task Commands");
}

}  // namespace
