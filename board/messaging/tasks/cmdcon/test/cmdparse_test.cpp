// Turning a line into tokens, and the text helpers of the command-set interface.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cmdtest.h"
#include "rko/cmd.h"

namespace {

// Holds a token's name as an owned string, so results outlive the CMDLINE they were read from and
// compare by content.
struct Tok {
    std::string name;
    UINT32 type;
    UINT32 value;
};

std::vector<Tok> tokens_of(std::string line)
{
    CMDLINE cl;
    // The tokenizer takes a modifiable line, so it gets a private copy with its own terminator.
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    UINT32 n = cmd_tokenize(buf.data(), &cl);
    EXPECT_EQ(n, cl.tok_cnt);
    // Holds for a line without tokens too: curr then points at the first, unfilled slot.
    EXPECT_EQ(cl.curr, &cl.token[0]);
    std::vector<Tok> out;
    for (UINT32 i = 0; i < n; i++)
        out.push_back({cl.token[i].name, cl.token[i].type, cl.token[i].value});
    return out;
}

constexpr UINT32 W = CMD_TOK_WORD, N = CMD_TOK_NUMBER, V = CMD_TOK_NAMEVAL;

struct LineCase {
    const char *what;
    std::string line;
    std::vector<Tok> want;
};

class Tokenize : public ::testing::TestWithParam<LineCase> {};

TEST_P(Tokenize, Classifies)
{
    const LineCase &c = GetParam();
    std::vector<Tok> got = tokens_of(c.line);
    // A fatal check, because the loop below indexes both vectors with the size of one.
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].name, c.want[i].name) << c.what << " token " << i;
        EXPECT_EQ(got[i].type, c.want[i].type) << c.what << " token " << i;
        EXPECT_EQ(got[i].value, c.want[i].value) << c.what << " token " << i;
    }
}

// A token is a number when its digits all fit the base its prefix names: "$1F" is 1 * 16 + 15 =
// 31, "%102" falls back to a word. Around "=", the name stays and the right side becomes the
// value; if that is no number, the token is a word with the bare name and value 0. Values beyond
// 32 bits stop at 0xFFFFFFFF. Control characters end the line, while bytes above 0x7F belong to
// words.
INSTANTIATE_TEST_SUITE_P(
    Lines, Tokenize,
    ::testing::Values(
        LineCase{"dollar hex", "$1F", {{"$1F", N, 31}}},
        LineCase{"0x hex either case", "0x1f 0X1F", {{"0x1f", N, 31}, {"0X1F", N, 31}}},
        LineCase{"binary", "%101", {{"%101", N, 5}}},
        LineCase{"prefix alone is 0", "0x $ %", {{"0x", N, 0}, {"$", N, 0}, {"%", N, 0}}},
        LineCase{"leading zero is decimal", "07 0 000", {{"07", N, 7}, {"0", N, 0}, {"000", N, 0}}},
        LineCase{"words", "abc DUMP 1a -5", {{"abc", W, 0}, {"DUMP", W, 0}, {"1a", W, 0},
                                               {"-5", W, 0}}},
        LineCase{"bad digits of the base", "$1G %102 0x1g", {{"$1G", W, 0}, {"%102", W, 0},
                                                             {"0x1g", W, 0}}},
        LineCase{"name=value", "port=4 mask=$FF", {{"port", V, 4}, {"mask", V, 255}}},
        LineCase{"name=word is a word", "port=x", {{"port", W, 0}}},
        LineCase{"empty value is 0", "port= =5", {{"port", V, 0}, {"", V, 5}}},
        LineCase{"saturates", "4294967295 4294967296 $123456789",
                 {{"4294967295", N, 0xFFFFFFFFu}, {"4294967296", N, 0xFFFFFFFFu},
                  {"$123456789", N, 0xFFFFFFFFu}}},
        LineCase{"blanks around", "   a    b   ", {{"a", W, 0}, {"b", W, 0}}},
        LineCase{"control character ends the line", "ab\tcd ef", {{"ab", W, 0}}},
        LineCase{"CR LF ends the line", "tasks\r\n", {{"tasks", W, 0}}},
        LineCase{"comment #", "# tasks", {}},
        LineCase{"comment !", "  !tasks", {}},
        LineCase{"blanks only", "     ", {}},
        LineCase{"high bytes are text", "\xC3\xA9t\xC3\xA9", {{"\xC3\xA9t\xC3\xA9", W, 0}}}));

TEST(TokenizeLimits, ThirtyTwoTokensOfThirtyTwoCharacters)
{
    std::string line;
    std::vector<std::string> words;
    for (int i = 0; i < 34; i++) {
        std::string w(32, (char)('a' + i % 26));
        // A capital marks where a word starts, so a name that was shifted or joined to its
        // neighbour would not match.
        w[0] = 'A' + (char)(i % 26);
        words.push_back(w);
        line += w + " ";
    }
    std::vector<Tok> got = tokens_of(line);
    // Of the 34 words sent, the last two are dropped without an error.
    ASSERT_EQ(got.size(), 32u);
    for (size_t i = 0; i < 32; i++) {
        EXPECT_EQ(got[i].name, words[i]);
    }
}

TEST(TokenizeLimits, OverlongWordIsCutAndItsRestIgnored)
{
    // The eight characters beyond 32 must not turn into a token of their own, so "next" has to be
    // the second one.
    std::string longword(40, 'x');
    std::vector<Tok> got = tokens_of(longword + " next");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, std::string(32, 'x'));
    EXPECT_EQ(got[1].name, "next");
}

TEST(TokenizeLimits, NullAndEmpty)
{
    CMDLINE cl;
    EXPECT_EQ(cmd_tokenize(nullptr, &cl), 0u);
    char empty[] = "";
    EXPECT_EQ(cmd_tokenize(empty, &cl), 0u);
    // A null record is refused as well, with 0 tokens as the answer.
    EXPECT_EQ(cmd_tokenize(empty, nullptr), 0u);
}

// Garbage lines of every length: at most 32 tokens, each terminated within its 32 characters,
// of a known type, and a word never carries a value.
TEST(TokenizeLimits, GarbageLinesStayWithinTheRecord)
{
    std::mt19937 rng(0xBADC0DE);
    const char pieces[] = " =$%0x[]?#!\t\r09afAFgz\x80\xff";
    for (int iter = 0; iter < 5000; iter++) {
        std::vector<char> line(rng() % 1500 + 1);
        for (char &c : line)
            c = rng() % 3 ? pieces[rng() % (sizeof pieces - 1)] : (char)(rng() % 255 + 1);
        line.back() = '\0';
        CMDLINE cl;
        // The record starts with a nonzero pattern, so a field of a reported token that the
        // tokenizer forgot to set fails the checks below.
        memset(&cl, 0xA5, sizeof cl);
        UINT32 n = cmd_tokenize(line.data(), &cl);
        ASSERT_LE(n, (UINT32)CMD_MAX_TOKENS);
        for (UINT32 i = 0; i < n; i++) {
            const CMD_TOKEN &t = cl.token[i];
            // strnlen gives the full array size when it finds no terminator, so this bound proves
            // that there is one.
            ASSERT_LE(strnlen(t.name, sizeof t.name), (size_t)CMD_TOKEN_CHARS);
            ASSERT_LE(t.type, CMD_TOK_NAMEVAL);
            // Tokenizing sets the keyword to null; no command table takes part at this stage.
            ASSERT_EQ(t.keyword, nullptr);
            if (t.type == CMD_TOK_WORD) {
                ASSERT_EQ(t.value, 0u);
            }
        }
    }
}

TEST(TextHelpers, ReduceWidth)
{
    // A text that fits is left alone and not padded. Width 1 leaves just the "!", and width 0
    // empties the text.
    struct {
        const char *in;
        UINT32 width;
        const char *want;
    } cases[] = {
        {"abcdefgh", 4, "!fgh"}, {"ab", 1, "!"}, {"a", 1, "a"}, {"abc", 0, ""},
        {"abc", 3, "abc"},       {"abc", 9, "abc"}, {"", 0, ""},
    };
    for (auto &c : cases) {
        char buf[300];
        strcpy(buf, c.in);
        cmdReduceWidth(buf, c.width);
        EXPECT_STREQ(buf, c.want) << c.in << " width " << c.width;
    }
    char big[300];
    memset(big, 'q', 299);
    big[299] = '\0';
    // Index 253 is the last character kept by the 254 limit. Without that limit the result would
    // end in "q", the true last character.
    big[253] = 'E';
    cmdReduceWidth(big, 2);
    EXPECT_STREQ(big, "!E");  // the text is first limited to 254 characters
}

TEST(TextHelpers, IdToAscii)
{
    char id[8];
    // The four bytes are read from the highest down: 0x21, 0x43, 0x4D, 0x44 are "!", "C", "M",
    // "D". A small value such as 127 is shown in hex instead, and one with unprintable bytes as
    // "XXXX".
    cmdIdToAscii(0x21434D44, id);
    EXPECT_STREQ(id, "!CMD");
    cmdIdToAscii(768, id);
    EXPECT_STREQ(id, "XXXX");
    cmdIdToAscii(127, id);
    EXPECT_STREQ(id, "0x7F");
    cmdIdToAscii(0x2020207E, id);  // 0x7E is outside the printable set
    EXPECT_STREQ(id, "XXXX");
}

TEST(TextHelpers, ParseRange)
{
    struct {
        // Status 0 means a valid range and 1 a refused one. Both ends must be present and decimal,
        // and the low end may not exceed the high one, so "10-2" is refused.
        const char *text;
        UINT32 status, low, high;
    } cases[] = {
        {"0-0", 0, 0, 0},   {"3-17", 0, 3, 17}, {"10-2", 1, 0, 0}, {"5", 1, 0, 0},
        {"-5", 1, 0, 0},    {"5-", 1, 0, 0},    {"a-5", 1, 0, 0},  {"1-x", 1, 0, 0},
        {"00-007", 0, 0, 7}, {"", 1, 0, 0},
    };
    for (auto &c : cases) {
        // The start values differ from the expected results, so a success that leaves an output
        // unwritten is noticed.
        UINT32 lo = 99, hi = 99;
        EXPECT_EQ(cmdParseRange(c.text, &lo, &hi), c.status) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(lo, c.low) << c.text;
            EXPECT_EQ(hi, c.high) << c.text;
        }
    }
    UINT32 lo, hi;
    EXPECT_EQ(cmdParseRange(nullptr, &lo, &hi), 1u);
}

TEST(TextHelpers, ToLower)
{
    char out[16];
    cmdToLower("DuMP 1A", out);
    EXPECT_STREQ(out, "dump 1a");
}

TEST(TextHelpers, AppendLineEnd)
{
    // A "^" at the end marks a prompt: it becomes ">" and the answer is 0. Other text grows by a
    // line feed and the answer is 1, so the buffer needs one spare byte.
    char line[16] = "(0) [con] ^";
    EXPECT_EQ(cmd_append_crlf(line), 0u);
    EXPECT_STREQ(line, "(0) [con] >");
    char plain[16] = "text";
    EXPECT_EQ(cmd_append_crlf(plain), 1u);
    EXPECT_STREQ(plain, "text\n");
    char empty[4] = "";
    EXPECT_EQ(cmd_append_crlf(empty), 1u);
    EXPECT_STREQ(empty, "\n");
}

}  // namespace
