// qzswi's commands as the requests they send, their usage errors, and answers as lines.
#include <gtest/gtest.h>

#include "qzswi_cmds.h"

namespace {

using qzswiapi::Bytes;

// Lets the tests write messages as spaced hex. All digits are joined before they are paired, so
// the spaces are free to mark fields of any width: "0030 01" gives the bytes 00, 30, 01.
Bytes Hex(const std::string &s)
{
    Bytes b;
    std::string d;
    for (char c : s)
        if (isxdigit(static_cast<unsigned char>(c))) d += c;
    // Writing the bound as i + 1 < size avoids subtracting from an unsigned size, which would wrap
    // for an empty string. An odd last digit is ignored.
    for (size_t i = 0; i + 1 < d.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoul(d.substr(i, 2), nullptr, 16)));
    return b;
}

// Compares whole messages byte for byte. The key is 9 throughout: it shows up as the third word of
// a switch request and as the third byte of a trunk request.
TEST(QzSwi, CommandsBuildTheirRequests)
{
    struct Case {
        std::vector<std::string> words;
        uint8_t channel;
        std::string hex;
    } cases[] = {
        {{"caps"}, 3, "00000007 00000001 00000009 00000000 00000000"},
        {{"port", "1", "64", "local:0:1"}, 3,
         "00000015 00000001 00000009 00000014 00000000 00000000 00000000 000000a1 000000c6"
         "00000001 00000001 00000001 00000000 00000001"},
        {{"port", "2", "range", "h100:6:3-5"}, 3,
         "00000015 00000001 00000009 00000014 00000000 00000000 00000000 000000a1 000000c6"
         "00000002 00000005 00000000 00000006 80030005"},
        {{"port", "3", "hsl", "local:4:0"}, 3,
         "00000015 00000001 00000009 00000014 00000000 00000000 00000000 000000a1 000000c6"
         "00000003 00000004 00000001 00000004 7fffffff"},
        {{"connect", "h100:4:10", "local:raw2:7"}, 3,
         "00000005 00000001 00000009 00000001 00000000"
         "00000000 00000004 0000000a 00000001 00000082 00000007"},
        {{"trunk", "1", "config", "5", "1"}, 10, "0030 01 09 05 01 00 00 00 00 0000"},
        {{"trunk", "2", "perf", "clear"}, 10, "0046 02 09 01 00 00 00"},
        {{"trunk", "3", "supervise", "15"}, 10, "0037 03 09 0f 00 00 00"},
        {{"trunk", "1", "channels"}, 10, "0044 01 09"},
    };
    for (const Case &c : cases) {
        qzswi::Request r;
        std::string error;
        // An assertion, because the comparisons below mean nothing if no request was built.
        ASSERT_TRUE(qzswi::Build(c.words, 9, &r, &error)) << c.words[0] << ": " << error;
        EXPECT_EQ(r.channel, c.channel) << c.words[0];
        EXPECT_EQ(r.bytes, Hex(c.hex)) << c.words[0] << " " << c.words.back();
    }
}

// Each entry fails at a different point: no words, unknown command, unknown speed, unknown bus,
// too few words, a byte above 255, an unknown trunk word and carrier 0. An error text is required
// each time.
TEST(QzSwi, UsageErrors)
{
    std::vector<std::vector<std::string>> bad = {
        {}, {"frobnicate"}, {"port", "1", "32", "local:0:1"}, {"port", "1", "64", "bus:0:1"},
        {"connect", "h100:1"}, {"pattern", "h100:1:1", "300"}, {"trunk", "1", "dance"},
        {"trunk", "0", "status"},
    };
    for (const auto &w : bad) {
        qzswi::Request r;
        std::string error;
        // The empty entry has no first word to print.
        EXPECT_FALSE(qzswi::Build(w, 1, &r, &error)) << (w.empty() ? "" : w[0]);
        EXPECT_FALSE(error.empty());
    }
}

// Covers the refusals that go through Bad, where the message must name the value instead of giving
// the usage line.
TEST(QzSwi, TrunkValuesOutOfRangeAreNamed)
{
    const struct {
        std::vector<std::string> words;
        const char *error;
    } cases[] = {
        {{"trunk", "2", "config", "72", "4", "1"}, "framing 72 is not 1 to 8"},
        {{"trunk", "2", "config", "0", "4"}, "framing 0 is not 1 to 8"},
        {{"trunk", "2", "config", "5", "9", "1"}, "coding 9 is not 1 to 4"},
        {{"trunk", "2", "config", "5", "4", "3"}, "loop master 3 is not 0 to 2"},
    };
    for (const auto &c : cases) {
        qzswi::Request r;
        std::string error;
        EXPECT_FALSE(qzswi::Build(c.words, 1, &r, &error)) << c.error;
        // rfind with position 0 can match only at the start, so this tests the prefix and leaves
        // the explanation in parentheses free to change.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // The same words with values in range must pass, which shows that the refusals above come from
    // the values and not from the form of the command.
    qzswi::Request r;
    std::string error;
    EXPECT_TRUE(qzswi::Build({"trunk", "2", "config", "5", "4", "1"}, 1, &r, &error)) << error;
}

// A request is built before each Format call because its channel selects how the answer is read.
TEST(QzSwi, AnswersAsLines)
{
    qzswi::Request r;
    std::string error;
    ASSERT_TRUE(qzswi::Build({"lasterror"}, 1, &r, &error));
    std::vector<std::string> lines;
    // The fifth word is the rspcode, here 0, and the body starts after it.
    EXPECT_TRUE(qzswi::Format(r, Hex("00000019 00000002 00000001 00000000 00000000 0e000010"), &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"rspcode 0", "lasterror 0x0E000010"}));
    // Format appends, so lines of the previous answer would spoil the comparison.
    lines.clear();
    // Here the fifth word is 0xd4, or 212: refused, and no lasterror line may follow.
    EXPECT_FALSE(qzswi::Format(r, Hex("00000019 00000002 00000001 00000000 000000d4"), &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"rspcode 212"}));
    ASSERT_TRUE(qzswi::Build({"trunk", "1", "status"}, 1, &r, &error));
    lines.clear();
    // The status 0x00e1 is 225, so no carrier lines are expected.
    EXPECT_FALSE(qzswi::Format(r, Hex("0033 11 01 00e1 0000"), &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"status 225"}));
    // The carrier is the third byte, and 0xff has to print as 255, not as a negative number.
    EXPECT_EQ(qzswi::FormatNotif(Hex("0081 02 00 04 ff 00 00")),
              "carrier 2 alarm alarmState 4 lastAlmState 255 syncState 0");
    // the interval just ended, as the 15-minute report carries it
    EXPECT_EQ(qzswi::FormatNotif(Hex("0083 01 00 0003 0000 0001 0001 0001 02 00 0000 0000 0000 0007")),
              "carrier 1 15min errSecs 3 burstyErrSecs 1 severlyErrSecs 1 unaSecs 1 slipSecs 2 ebits 7");
    // Six bytes hold the header but not the counters.
    EXPECT_EQ(qzswi::FormatNotif(Hex("0083 01 00 0003")), "carrier 1 15min short 6 bytes");
}

} // namespace
