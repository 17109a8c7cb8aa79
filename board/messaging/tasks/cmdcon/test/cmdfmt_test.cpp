// The bounded formatter: C rules against the C library as oracle, the console's own rules, the
// table-argument form, and that no format or size ever writes past the buffer.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>
#include <stdio.h>

#include <random>
#include <string>

#include "rko/fmt.h"

namespace {

// The attribute sits on a declaration of its own because GCC does not take it between the
// declarator and the body of a definition. It makes the compiler check literal formats against
// their arguments, so tests with odd conversions switch those warnings off.
std::string fmt_std(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string fmt_std(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = rko_vsnformat(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The formatter answers with the whole length, not the stored one, so this also fails when a
    // result outgrows the 512 bytes.
    EXPECT_EQ((size_t)n, strlen(buf));
    return buf;
}

std::string libc(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string libc(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

std::string fmt_con(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string fmt_con(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // The answer is dropped here; the lengths of console results are checked through the
    // table-argument form instead.
    rko_vsnformat_mode(buf, sizeof buf, RKO_FMT_CONSOLE, fmt, ap);
    va_end(ap);
    return buf;
}

// Reading the pointer through a volatile object hides the constant null from the compiler, which
// could otherwise warn about a null "%s" argument.
const char *null_text()
{
    static const char *volatile none = nullptr;
    return none;
}

// Every integer conversion with every flag, width and precision form, as the C library does it.
struct IntCase {
    const char *fmt;
    long long value;
};

class StdInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(StdInt, MatchesTheCLibrary)
{
    const IntCase &c = GetParam();
    const char *conv = c.fmt + strlen(c.fmt) - 1;
    // The argument must have the size the format reads: 64 bits for ll, an int or unsigned for the
    // rest. The h and hh forms shorten the value inside the formatter, so 0x1ff under %hhx becomes
    // ff.
    bool ll = strstr(c.fmt, "ll") != nullptr;
    std::string got, want;
    if (ll) {
        got = fmt_std(c.fmt, c.value);
        want = libc(c.fmt, c.value);
    } else if (*conv == 'd' || *conv == 'i') {
        got = fmt_std(c.fmt, (int)c.value);
        want = libc(c.fmt, (int)c.value);
    } else {
        got = fmt_std(c.fmt, (unsigned)c.value);
        want = libc(c.fmt, (unsigned)c.value);
    }
    EXPECT_EQ(got, want) << c.fmt;
}

// Rows with rules that are easy to break: "%.0d" of 0 prints nothing, yet "%#.0o" of 0 still
// prints "0"; "%#X" of 0 gets no prefix; a precision switches the 0 flag off, so "%08.3d" of 7 is
// five blanks and "007"; the prefix counts in the width, so "%#010x" of 0xabc is "0x00000abc";
// "%hu" of 0x12345 keeps 0x2345, which is 9029.
INSTANTIATE_TEST_SUITE_P(
    Conversions, StdInt,
    ::testing::Values(IntCase{"%d", 0}, IntCase{"%d", -42}, IntCase{"%i", 123456},
                      IntCase{"%5d", -7}, IntCase{"%-5d|", -7}, IntCase{"%05d", -7},
                      IntCase{"%+d", 7}, IntCase{"% d", 7}, IntCase{"%+05d", 7},
                      IntCase{"%.3d", 7}, IntCase{"%8.3d", -7}, IntCase{"%-8.3d|", 7},
                      IntCase{"%08.3d", 7}, IntCase{"%.0d", 0}, IntCase{"%d", INT_MIN},
                      IntCase{"%u", 4294967295ll}, IntCase{"%x", 0xdeadbeef},
                      IntCase{"%X", 0xdeadbeef}, IntCase{"%#x", 0x1f}, IntCase{"%#X", 0},
                      IntCase{"%#o", 8}, IntCase{"%#o", 0}, IntCase{"%o", 511},
                      IntCase{"%#.0o", 0}, IntCase{"%08X", 0x1f}, IntCase{"%-8x|", 0x1f},
                      IntCase{"%#010x", 0xabc}, IntCase{"%lld", LLONG_MIN},
                      IntCase{"%llu", -1ll}, IntCase{"%llx", 0x123456789abcll},
                      IntCase{"%hhd", 0x1ff}, IntCase{"%hu", 0x12345}, IntCase{"%hhx", 0x1ff}));

TEST(StdFormat, OtherConversionsMatchTheCLibrary)
{
    EXPECT_EQ(fmt_std("%c|%3c|%-3c|", 'a', 'b', 'c'), libc("%c|%3c|%-3c|", 'a', 'b', 'c'));
    EXPECT_EQ(fmt_std("%s|%8s|%-8s|%.2s|%8.2s", "abc", "abc", "abc", "abc", "abc"),
              libc("%s|%8s|%-8s|%.2s|%8.2s", "abc", "abc", "abc", "abc", "abc"));
    // A negative star width means the "-" flag with the positive width, so -6 pads 42 on the right
    // to six characters.
    EXPECT_EQ(fmt_std("%*d|%-*d|%.*d|%*d", 6, 42, 6, 42, 4, 42, -6, 42),
              libc("%*d|%-*d|%.*d|%*d", 6, 42, 6, 42, 4, 42, -6, 42));
    // A negative star precision counts as no precision, so the text is not cut.
    EXPECT_EQ(fmt_std("%.*s", -1, "whole"), "whole");
    EXPECT_EQ(fmt_std("100%% sure"), "100% sure");
    EXPECT_EQ(fmt_std("%ld %lu %zu %zd %jd %td", -5L, 6UL, (size_t)7, (ssize_t)-8, (intmax_t)9,
                      (ptrdiff_t)-10),
              "-5 6 7 -8 9 -10");
    EXPECT_EQ(fmt_std("%.2f %f %.0f %8.3f", 3.14159, -2.5, 2.7, 1.0),
              libc("%.2f %f %.0f %8.3f", 3.14159, -2.5, 2.7, 1.0));
}

TEST(StdFormat, NullTextPrintsNull)
{
    EXPECT_EQ(fmt_std("[%s]", null_text()), "[(null)]");
    // The replacement text obeys the width like other text: six characters in eight leave two
    // blanks.
    EXPECT_EQ(fmt_std("[%8s]", null_text()), "[  (null)]");
}

TEST(StdFormat, PointersPrintTheirBoardAddress)
{
    EXPECT_EQ(fmt_std("%p", (void *)nullptr), "0x00000000");
    // Taking the address of p inside its own initializer is fine, since its contents are not read.
    // The address differs from run to run, so the checks are the prefix and a length of at least 2
    // + 8 digits.
    std::string p = fmt_std("%p", (void *)&p);
    EXPECT_EQ(p.substr(0, 2), "0x");
    EXPECT_GE(p.size(), 10u);
}

TEST(StdFormat, UnknownConversionIsShownAsWritten)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    EXPECT_EQ(fmt_std("a%yb", 1), "a%yb");
    // A percent sign as the last character must not make the parser step over the terminator.
    EXPECT_EQ(fmt_std("end%"), "end%");
#pragma GCC diagnostic pop
}

TEST(StdFormat, AbsurdWidthsStayBounded)
{
    char buf[16];
    int n = rko_snformat(buf, sizeof buf, "%999999999d", 1);
    // The width asks for almost a billion characters; the bound on the answer shows that the
    // formatter limits it and does not count that far.
    EXPECT_LE(n, 4097);
    EXPECT_EQ(strlen(buf), sizeof buf - 1);
}

// Each size from 0 to past the result: the answer is the whole length, the buffer holds the
// prefix that fits, terminated, and not a byte beyond `size` is touched.
TEST(StdFormat, NeverWritesPastTheBuffer)
{
    // The reference comes from a buffer with ample room. It is 31 characters long, so the loop
    // runs from size 0 to size 33 and covers the exact fit at 32.
    const std::string full = fmt_std("%-6s|%08X|%+d|%c|%s", "ab", 0xBEEFu, 12, 'z', "tail text");
    for (size_t size = 0; size <= full.size() + 2; size++) {
        char buf[64];
        // The fill character does not occur in the expected text, so a stray write shows.
        memset(buf, '#', sizeof buf);
        int n = rko_snformat(buf, size, "%-6s|%08X|%+d|%c|%s", "ab", 0xBEEFu, 12, 'z', "tail text");
        EXPECT_EQ((size_t)n, full.size());
        if (size > 0) {
            // One byte of `size` belongs to the terminator: size 10 keeps 9 characters, size 33
            // keeps all 31.
            size_t kept = size - 1 < full.size() ? size - 1 : full.size();
            EXPECT_EQ(std::string(buf, kept), full.substr(0, kept));
            EXPECT_EQ(buf[kept], '\0');
            for (size_t i = kept + 1; i < sizeof buf; i++) {
                EXPECT_EQ(buf[i], '#') << "size " << size << " byte " << i;
            }
        } else {
            // With size 0 there is no room even for the terminator, so the first byte must stay as
            // it was.
            EXPECT_EQ(buf[0], '#');
        }
    }
}

// The console's rules, with the results the console's users rely on.
struct ConCase {
    const char *what;
    std::string got;
    const char *want;
};

TEST(ConsoleFormat, Rules)
{
    // A field too narrow for its value shows "!" and the last width - 1 characters: 12345 in "%3u"
    // gives "!45". Hex is upper case and zero padded whatever the flags say. With both numbers
    // given, the larger is the width and no zeros come from the precision, so "%2.6u" of 5 is five
    // blanks and a 5.
    const ConCase cases[] = {
        {"text cut to !+tail", fmt_con("%4s", "abcdefgh"), "!fgh"},
        {"width 1 cut", fmt_con("%1s", "ab"), "!"},
        {"text fits", fmt_con("%4s", "ab"), "  ab"},
        {"text left", fmt_con("%-4s|", "ab"), "ab  |"},
        {"hex zero padded, upper", fmt_con("%8x", 0x1Fu), "0000001F"},
        {"X the same", fmt_con("%8X", 0x1Fu), "0000001F"},
        {"hex padded left even with -", fmt_con("%-4x|", 0xAu), "000A|"},
        {"hex cut", fmt_con("%2X", 0x12345u), "!5"},
        {"left decimal", fmt_con("%-5d|", 7), "7    |"},
        {"blank padded decimal", fmt_con("%5d", -7), "   -7"},
        {"zero flag", fmt_con("%05d", -7), "-0007"},
        {"unsigned cut", fmt_con("%3u", 12345u), "!45"},
        {"w.p: larger is the width", fmt_con("[%3.3d]", 5), "[  5]"},
        {"w.p other way", fmt_con("[%2.6u]", 5u), "[     5]"},
        {"char takes no width", fmt_con("%5c|", 'A'), "A|"},
        {"long", fmt_con("%lu %ld", 4000000000UL, -3L), "4000000000 -3"},
        {"null text", fmt_con("%s", null_text()), "(null)"},
        {"percent", fmt_con("50%%"), "50%"},
        {"no width no cut", fmt_con("%s", "a long text stays whole"), "a long text stays whole"},
        {"star width", fmt_con("%*u|", 4, 7u), "   7|"},
    };
    for (const ConCase &c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
}

TEST(ConsoleFormat, WidthHasAtMostFourDigits)
{
    char buf[8];
    const UINT32 one = 1;
    // The first four digits count and the others are swallowed, so "%123456d|" is 1234 columns
    // plus the bar, 1235. The buffer holds 8 bytes, but the answer is still the whole length.
    EXPECT_EQ(rko_snformat_u32(buf, sizeof buf, RKO_FMT_CONSOLE, "%123456d|", &one, 1), 1235);
    EXPECT_EQ(rko_snformat_u32(buf, sizeof buf, RKO_FMT_CONSOLE, "%9999.99999u", &one, 1), 9999);
}

TEST(ConsoleFormat, StrayPercentNeverTakesAnArgument)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    // These calls pass no arguments, so a conversion that fetched one would read a value that is
    // not there.
    EXPECT_EQ(fmt_con("x%yz"), "x%yz");
    EXPECT_EQ(fmt_con("trailing %"), "trailing %");
    EXPECT_EQ(fmt_con("%-"), "%-");
#pragma GCC diagnostic pop
}

TEST(TableFormat, TakesValuesFromTheArray)
{
    char buf[64];
    const UINT32 five = 5;
    rko_snformat_u32(buf, sizeof buf, RKO_FMT_STD, "[0x%02X]", &five, 1);
    EXPECT_STREQ(buf, "[0x05]");
    // One value serves two conversions here; the second finds the array used up and prints 0.
    rko_snformat_u32(buf, sizeof buf, RKO_FMT_STD, "%d %u", &five, 1);
    EXPECT_STREQ(buf, "5 0");
    // A table value must not be followed as a pointer, so %s prints the null text even though the
    // value is 5.
    rko_snformat_u32(buf, sizeof buf, RKO_FMT_STD, "%s|%p", &five, 1);
    EXPECT_STREQ(buf, "(null)|0x00000000");
    rko_snformat_u32(buf, sizeof buf, RKO_FMT_CONSOLE, "%4x", &five, 1);
    EXPECT_STREQ(buf, "0005");
}

// Random formats (table-argument form, so that any conversion is safe to try) in both rule sets
// and random sizes: the guard bytes around the buffer are never touched, the text is terminated
// and agrees with the answer.
TEST(TableFormat, RandomFormatsStayInsideTheBuffer)
{
    std::mt19937 rng(0xC0501E);
    // The repeated percent sign raises the share of conversions. The modulus below leaves out the
    // array's own terminator, so a format has its full chosen length.
    const char alphabet[] = "%%%%-+ #0123456789.*lhzjtLqdiuxXocspnfeg ab\x01\x7f";
    const UINT32 vals[4] = {0, 0xFFFFFFFFu, 0x80000000u, 1234};
    for (int iter = 0; iter < 4000; iter++) {
        char fmt[40];
        // The length is 0 to 38, which leaves room for the terminator in 40 bytes.
        size_t len = rng() % (sizeof fmt - 1);
        for (size_t i = 0; i < len; i++)
            fmt[i] = alphabet[rng() % (sizeof alphabet - 1)];
        fmt[len] = '\0';
        size_t size = rng() % 48;
        UINT32 mode = rng() % 2;
        char area[64 + 16];
        memset(area, 0x5A, sizeof area);
        // Eight guard bytes lie in front. Behind, the check runs from `size` to the end of the
        // area, 72 bytes from buf.
        char *buf = area + 8;
        int n = rko_snformat_u32(buf, size, mode, fmt, vals, 4);
        ASSERT_GE(n, 0);
        for (int i = 0; i < 8; i++) {
            ASSERT_EQ((unsigned char)area[i], 0x5A) << fmt;
        }
        for (size_t i = size; i < 64 + 8; i++) {
            ASSERT_EQ((unsigned char)buf[i], 0x5A) << fmt << " size " << size;
        }
        if (size > 0) {
            // The terminator follows the text if it fits, else it takes the last byte: answer 25
            // with size 10 puts it at buf[9].
            ASSERT_EQ(buf[(size_t)n < size - 1 ? (size_t)n : size - 1], '\0') << fmt;
        }
    }
}

}  // namespace
