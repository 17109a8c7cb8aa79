// The configuration-file reader: tokens, sections, value types, point codes, long lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cfgread.h"

namespace {

// The reader on a text, its messages caught.
class CfgRead : public ::testing::Test {
protected:
    // open_memstream brings these buffer pointers and lengths up to date only on a flush or close,
    // so the tests read them through Out() and Err(), which flush first.
    char *outBuf = nullptr, *errBuf = nullptr;
    size_t outLen = 0, errLen = 0;
    FILE *out = nullptr, *err = nullptr;

    // The point code format and the trace flag are globals of the reader that outlive a test, so
    // both are set again here. A PC_FORMAT line or a trace test would otherwise carry over into
    // the next test.
    void SetUp() override
    {
        out = open_memstream(&outBuf, &outLen);
        err = open_memstream(&errBuf, &errLen);
        cfgSetStreams(out, err);
        cfgPcFormat = CFG_PC_888;
        cfgTrace = 0;
    }
    // The order matters: the reader is closed and let go of the streams before they are closed,
    // and the buffers are freed last because fclose still writes to them.
    void TearDown() override
    {
        cfgClose();
        cfgSetStreams(nullptr, nullptr);
        fclose(out);
        fclose(err);
        free(outBuf);
        free(errBuf);
    }
    // The ASSERT leaves only this helper when opening fails; the calling test carries on. A test
    // may open several texts in a row, and the caught messages then pile up in the same streams.
    void Open(const std::string &text) { ASSERT_EQ(cfgOpenText("t.cfg", text.data(), text.size()), 0); }
    std::string Out()
    {
        fflush(out);
        return std::string(outBuf, outLen);
    }
    std::string Err()
    {
        fflush(err);
        return std::string(errBuf, errLen);
    }
};

TEST_F(CfgRead, KeywordInAnyCaseWithAComment)
{
    Open("switch_type itu92 # the variant\n");
    char s[CFG_STRING_LEN];
    // The keyword matches whatever its case, and the string value comes back in capitals: itu92 is
    // read as ITU92, with the trailing comment dropped.
    EXPECT_GT(cfgFindKeyword("SWITCH_TYPE", CFG_STRING, s, 0), 0);
    EXPECT_STREQ(s, "ITU92");
}

TEST_F(CfgRead, Tokens)
{
    // A blank or a comma ends a token. In "1.2.3 ,5" the blank has already ended the first one, so
    // the comma closes an empty token. A # starts a comment only at the beginning of a token,
    // hence B#C stays whole. Of twelve values the first ten are kept, and a newline ends the line.
    struct Case {
        const char *line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a b\tc", {"A", "B", "C"}},
        {"dpc 1.2.3,5", {"DPC", "1.2.3", "5"}},
        {"dpc 1.2.3 ,5", {"DPC", "1.2.3", "", "5"}},
        {"a,,b", {"A", "", "B"}},
        {"a #b c", {"A"}},
        {"a b#c d", {"A", "B#C", "D"}},
        {"#all", {}},
        {"  ", {}},
        {"1 2 3 4 5 6 7 8 9 10 11 12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"a\nb", {"A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The tokenizer takes a writable line, so it works on a copy of the case's literal.
        std::string l = c.line;
        char *tok[CFG_MAX_TOKENS];
        int n = cfgTokenize(&l[0], tok);
        // A wrong count has to stop here, since the loop below indexes the expected tokens by it.
        ASSERT_EQ(n, (int)c.tokens.size());
        for (int i = 0; i < n; i++)
            EXPECT_EQ(tok[i], c.tokens[i]);
    }
}

// A search from a section's body stops at its END; from 0 it finds the keyword anywhere.
TEST_F(CfgRead, SectionsEndSearches)
{
    // A search returns the offset just after the line it matched. The lines take 11, 18 and 4
    // bytes, so the first body starts at 11 and the text after the first END at 33.
    Open("USER_SAP 1\nSWITCH_TYPE ITU97\nEND\nUSER_SAP 2\nMAX_HOPS 7\nEND\n");
    uint32_t n;
    long body = cfgFindKeyword("USER_SAP", CFG_INT, &n, 0);
    ASSERT_GT(body, 0);
    EXPECT_EQ(n, 1u);
    uint32_t hops = 0;
    EXPECT_EQ(cfgFindKeyword("MAX_HOPS", CFG_INT, &hops, body), 0);
    EXPECT_GT(cfgFindKeyword("MAX_HOPS", CFG_INT, &hops, 0), 0);
    EXPECT_EQ(hops, 7u);
    EXPECT_STREQ(cfgWhere(), "t.cfg:5: ");
    // END itself can be searched for from inside a section, and it needs no output variable since
    // it has no value.
    long end = cfgFindKeyword("END", CFG_INT, nullptr, body);
    EXPECT_EQ(end, 33);
    EXPECT_GT(cfgFindKeyword("USER_SAP", CFG_INT, &n, end), 0);
    EXPECT_EQ(n, 2u);
    const char *const heads[] = {"NSAP", "USER_SAP"};
    EXPECT_EQ(cfgFindAny(heads, 2, body), 0);      // none before the section's END
    EXPECT_EQ(cfgFindAny(heads, 2, end), end + 11); // the next section's head line
    // With a count of 1 only NSAP is looked for. USER_SAP, which merely ends in the same letters,
    // is no match.
    EXPECT_EQ(cfgFindAny(heads, 1, 0), 0);
    // An offset past the end just finds nothing and gives 0, while a negative one is a failed
    // seek: -1 and a message.
    EXPECT_EQ(cfgFindKeyword("USER_SAP", CFG_INT, &n, 100000), 0);
    EXPECT_EQ(cfgFindKeyword("USER_SAP", CFG_INT, &n, -1), -1);
    EXPECT_NE(Err().find("File Seek failed: "), std::string::npos);
}

TEST_F(CfgRead, PointCodeFormats)
{
    // A result of -1 means the text is no point code, -2 that it is one but out of range. ITU
    // packs fields of 3, 8 and 3 bits from the top: 2.5.3 is 2*2048 + 5*8 + 3 = 0x102B. JNTT puts
    // the first field lowest, in 5, 4 and 7 bits: 1.2.3 is 1 + 2*32 + 3*512 = 0x641, so a first
    // field of 32 is too large.
    struct Case {
        const char *file;
        const char *pc;
        int result;
        uint32_t value;
    } cases[] = {
        {"PC_FORMAT ITU\n", "2.5.3", 0, 0x102B},
        {"PC_FORMAT ITU\n", "8.0.0", -2, 0},
        {"PC_FORMAT INTL\n", "7.255.7", 0, 0x3FFF},
        {"PC_FORMAT JNTT\n", "1.2.3", 0, 0x641},
        {"PC_FORMAT JNTT\n", "32.0.0", -2, 0},
        {"PC_FORMAT DEFAULT\n", "1.2.3", 0, 0x010203},
        {"", "255.255.256", -2, 0},
        {"", "0x2002", 0, 0x2002},
        {"", "8194", 0, 8194},
        {"", "0x1000000", -2, 0},     // beyond 24 bits
        {"PC_FORMAT ITU\n", "16384", -2, 0}, // beyond 14 bits
        {"PC_FORMAT JNTT\n", "0xFFFF", 0, 0xFFFF},
        {"", "4294967296", -1, 0},     // beyond 32 bits
        {"", "1.2", -1, 0},
        {"", "1..3", -1, 0},
        {"", "a.b.c", -1, 0},
        {"", "12X", -1, 0},
        {"", "99999999999.0.0", -2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + c.pc);
        // Opening a text applies its PC_FORMAT line to the global, so the cases without such a
        // line need the default put back first.
        cfgPcFormat = CFG_PC_888;
        Open(std::string(c.file) + "OPC " + c.pc + "\n");
        uint32_t pc = 0;
        EXPECT_EQ(cfgTextToPc(c.pc, &pc, cfgPcFormat), c.result);
        if (c.result == 0) {
            EXPECT_EQ(pc, c.value);
        }
        // The same text is then read through the keyword search, which must accept just the codes
        // that the direct conversion accepts.
        long r = cfgFindKeyword("OPC", CFG_PC, &pc, 0);
        EXPECT_EQ(r > 0, c.result == 0);
    }
    Open("PC_FORMAT SOMETHING\n");
    // The whole output is compared, so this also proves that the formats in the table above were
    // accepted without a message.
    EXPECT_EQ(Out(), "t.cfg:1: PC_FORMAT [SOMETHING] unknown - using default\n");
}

TEST_F(CfgRead, PointCodesAsText)
{
    // The fields are unpacked by the format: 0x102b gives 2, 5 and 3 in 3-8-3 bits.
    EXPECT_STREQ(cfgPcToText(0x102B, 0, CFG_PC_383), "2.5.3 (0x102b)");
    EXPECT_STREQ(cfgPcToText(0x641, 2, CFG_PC_547), "1.2.3 (0x641)");
    EXPECT_STREQ(cfgPcToText(0x010203, 1, CFG_PC_383), "1.2.3 (0x10203)");
    EXPECT_STREQ(cfgPcToText(0x010203, 0xFF, CFG_PC_888), "1.2.3 (0x10203)");
    EXPECT_STREQ(cfgPcToText(0x2002, 0, CFG_PC_888), "0x2002");
}

// Each value type: what it converts to, or its message (with the line) and -1.
TEST_F(CfgRead, ValueTypes)
{
    // A port T<n> becomes 0x400 + n, so T5 is 0x405, and a plain number becomes 0xFF0000 + n, so
    // 17 is 0xFF0011. T129 gives 256 as a CFG_PORT but is refused as a CFG_PORT_OR_INT. A missing
    // second value of a pair reads as 0. The unknown type 99 fails without a message.
    struct Case {
        int type;
        const char *value;
        long ok;
        uint32_t a, b;
        const char *error;
    } cases[] = {
        {CFG_INT, "0X1F", 1, 31, 0, ""},
        {CFG_INT, "4294967295", 1, 0xFFFFFFFF, 0, ""},
        {CFG_INT, "4294967296", 0, 0, 0, "t.cfg:1: Error converting K - integer expected\n"},
        {CFG_INT, "-1", 0, 0, 0, "t.cfg:1: Error converting K - integer expected\n"},
        {CFG_INT, "12ab", 0, 0, 0, "t.cfg:1: Error converting K - integer expected\n"},
        {CFG_INT_PAIR, "3 4", 1, 3, 4, ""},
        {CFG_INT_PAIR, "3", 1, 3, 0, ""},
        {CFG_INT_PAIR, "3 x", 0, 0, 0,
         "t.cfg:1: Error converting K - integer [, integer] expected\n"},
        {CFG_BOOL, "yes", 1, 1, 0, ""},
        {CFG_BOOL, "False", 1, 0, 0, ""},
        {CFG_BOOL, "maybe", 0, 0, 0,
         "t.cfg:1: Error converting K - 0/1, YES/NO, or TRUE/FALSE expected\n"},
        {CFG_PORT, "T5", 1, 0x405, 0, ""},
        {CFG_PORT, "T129", 1, 256, 0, ""},
        {CFG_PORT, "S4", 1, 4, 0, ""},
        {CFG_PORT, "R", 1, 256, 0, ""},
        {CFG_PORT_OR_INT, "T129", 0, 0, 0,
         "t.cfg:1: Error converting K - T<n>, S<n>, R, or integer  expected\n"},
        {CFG_PORT_OR_INT, "R", 1, 256, 0, ""},
        {CFG_PORT_OR_INT, "RX", 1, 256, 0, ""},
        {CFG_PORT_OR_INT, "17", 1, 0xFF0011, 0, ""},
        {CFG_PORT_OR_INT, "S2", 1, 2, 0, ""},
        {CFG_PC, "0x2002", 1, 0x2002, 0, ""},
        {CFG_PC, "1.2.300", 0, 0, 0, "t.cfg:1: Error converting K - point code out of range\n"},
        {CFG_PC, "x", 0, 0, 0, "t.cfg:1: Error converting K - point code expected\n"},
        {CFG_PC_PRIORITY, "1.2.3 4", 1, 0x010203, 4, ""},
        {CFG_PC_PRIORITY, "1.2.3", 1, 0x010203, 0, ""},
        {CFG_PC_PRIORITY, "1.2.3 z", 0, 0, 0,
         "t.cfg:1: Error converting K:1.2.3 - point code,priority expected\n"},
        {CFG_PC_PRIORITY, "q", 0, 0, 0,
         "t.cfg:1: Error converting K - point code,priority expected\n"},
        {CFG_PC_PRIORITY, "1.2.999", 0, 0, 0,
         "t.cfg:1: Error converting K - point code out of range\n"},
        {99, "1", 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.value);
        Open(std::string("K ") + c.value + "\n");
        fflush(err);
        // The error stream collects the messages of all the cases, so its flushed length is noted
        // here and only what follows it is compared.
        size_t before = errLen;
        uint32_t v[2] = {0xDEAD, 0xBEEF};
        long r = cfgFindKeyword("K", c.type, v, 0);
        if (c.ok) {
            EXPECT_GT(r, 0);
            EXPECT_EQ(v[0], c.a);
            if (c.type == CFG_INT_PAIR || c.type == CFG_PC_PRIORITY) {
                EXPECT_EQ(v[1], c.b);
            }
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(v[0], 0xDEADu); // output written only on success
        }
        EXPECT_EQ(Err().substr(before), c.error);
    }
    Open("K\n");
    uint32_t v;
    EXPECT_EQ(cfgFindKeyword("K", CFG_INT, &v, 0), -1);
    EXPECT_NE(Err().find("t.cfg:1: Error: K missing value\n"), std::string::npos);
}

TEST_F(CfgRead, StringsAreCutTo79)
{
    std::string longValue(100, 'x');
    Open("NAME " + longValue + "\n");
    char s[CFG_STRING_LEN];
    // Filled with z so that a missing terminator would show as extra characters after the 79.
    memset(s, 'z', sizeof s);
    ASSERT_GT(cfgFindKeyword("NAME", CFG_STRING, s, 0), 0);
    EXPECT_EQ(std::string(s), std::string(79, 'X'));
}

// A line above 255 characters: its rest is ignored once, with a warning, never read as a line.
TEST_F(CfgRead, LongLineRestIgnored)
{
    // The keyword and the run of a's take 263 characters, which puts MAX_SAPS wholly beyond the
    // limit of 255.
    std::string line = "COMMENT_ONLY " + std::string(250, 'a') + " MAX_SAPS 3\n";
    Open(line + "MAX_NSAPS 4\n");
    uint32_t v = 0;
    EXPECT_EQ(cfgFindKeyword("MAX_SAPS", CFG_INT, &v, 0), 0);
    EXPECT_GT(cfgFindKeyword("MAX_NSAPS", CFG_INT, &v, 0), 0);
    EXPECT_EQ(v, 4u);
    // Both searches have passed over the long line by now, yet the warning stands there once.
    EXPECT_EQ(Out(), "t.cfg:1: Warning: line longer than 255 characters, the rest ignored\n");
    // a carriage return at a line's end is taken off
    Open("MAX_SAPS 5\r\n");
    EXPECT_GT(cfgFindKeyword("MAX_SAPS", CFG_INT, &v, 0), 0);
    EXPECT_EQ(v, 5u);
}

TEST_F(CfgRead, OpenFailure)
{
    EXPECT_EQ(cfgOpen("/nonexistent/ISUP.cfg"), -1);
    EXPECT_EQ(Err(), "Open failed on file </nonexistent/ISUP.cfg>: No such file or directory\n");
}

TEST_F(CfgRead, Trace)
{
    cfgTrace = 1;
    Open("OPC 1.2.3\n");
    uint32_t v;
    cfgFindKeyword("OPC", CFG_PC, &v, 0);
    std::string o = Out();
    EXPECT_NE(o.find("Seeking for OPC from offset 0\n"), std::string::npos);
    EXPECT_NE(o.find("found keywork OPC\n"), std::string::npos);
    // The number in brackets is the offset after the line: "OPC 1.2.3" and its newline are 10
    // bytes.
    EXPECT_NE(o.find("PC converted[10]: OPC = 1.2.3 (0x10203)\n"), std::string::npos);
}

} // namespace
