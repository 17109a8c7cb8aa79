// The host tools' command line: options anywhere and as --opt=value, strict numbers with their
// range in the error, --help on standard output, the board's socket.
#include "qzcli/qzcli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Owns the words and presents them as main() would get them. The pointers in p lead into the
// strings in s, so s must stay unchanged after construction, and a copy's pointers would still
// lead into the source object.
struct Argv {
    std::vector<std::string> s;
    std::vector<char *> p;
    explicit Argv(std::vector<std::string> words) : s(std::move(words))
    {
        // The insertion comes before any pointer is taken, because it shifts the strings and may
        // reallocate them, which would leave earlier pointers dangling.
        s.insert(s.begin(), "tool");
        for (std::string &w : s)
            p.push_back(w.data());
    }
    int argc() { return static_cast<int>(p.size()); }
    char **argv() { return p.data(); }
};

// Adds three options to the shared board ones; --dir and --socket, used by tests below, come from
// BoardOptions().
qzcli::Args Tool()
{
    std::vector<qzcli::Option> o = qzcli::BoardOptions();
    o.push_back({"board", "N", "the board number"});
    o.push_back({"count", "N", "how many"});
    // A null value name makes this a flag: it takes no following word, and --reset=1 is refused.
    o.push_back({"reset", nullptr, "zero them"});
    return qzcli::Args("tool", "COMMAND ...", o);
}

TEST(QzCli, OptionsStandAnywhereAndTakeEitherForm)
{
    qzcli::Args a = Tool();
    Argv v({"stats", "--count=7", "3", "--reset", "--dir", "/run/b", "4"});
    // Parse() returns -1 when the tool should carry on; the other results seen in these tests are
    // kUsage and kDone.
    ASSERT_EQ(a.Parse(v.argc(), v.argv()), -1);
    // "7" and "/run/b" went to their options, so only the other words remain, in order. The tool's
    // name is not counted, so "3" is word 1.
    EXPECT_EQ(a.Words(), (std::vector<std::string>{"stats", "3", "4"}));
    EXPECT_TRUE(a.Has("reset"));
    EXPECT_EQ(a.Str("dir"), "/run/b");
    int n = 0;
    ASSERT_TRUE(a.Num("count", 1, 10, &n));
    EXPECT_EQ(n, 7);
    long link = 0;
    ASSERT_TRUE(a.Word(1, "LINK", 0, 15, &link));
    EXPECT_EQ(link, 3);
    EXPECT_FALSE(a.UsageFailed());
}

// A tool whose command line the product fixed takes its options' one-letter forms too.
TEST(QzCli, OneLetterForms)
{
    // The optional fourth field is the one-letter form; values are still looked up by the long
    // name.
    qzcli::Args a("tool", "[-b N] [-f FILE]",
                  {{"board", "N", "the board number", 'b'}, {"file", "FILE", "the file", 'f'},
                   {"debug", nullptr, "trace", 'd'}});
    Argv v({"-b", "2", "-d", "-f", "x.cfg", "-q", "word"});
    ASSERT_EQ(a.Parse(v.argc(), v.argv()), -1);
    EXPECT_EQ(a.Str("board"), "2");
    EXPECT_EQ(a.Str("file"), "x.cfg");
    EXPECT_TRUE(a.Has("debug"));
    EXPECT_EQ(a.Words(), (std::vector<std::string>{"-q", "word"})); // no such letter: a word
    qzcli::Args b("tool", "", {{"board", "N", "the board number", 'b'}});
    // The option is last and has no value. The error names it as --board although -b was typed.
    Argv w({"-b"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(b.Parse(w.argc(), w.argv()), qzcli::kUsage);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'--board' needs N"), std::string::npos);
    testing::internal::CaptureStdout();
    b.PrintUsage(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("-b, --board N"), std::string::npos);
}

TEST(QzCli, DoubleDashEndsTheOptions)
{
    qzcli::Args a = Tool();
    Argv v({"send", "--", "--reset"});
    ASSERT_EQ(a.Parse(v.argc(), v.argv()), -1);
    // The "--" itself is dropped, and what follows is a word even where it spells a known option.
    EXPECT_EQ(a.Words(), (std::vector<std::string>{"send", "--reset"}));
    EXPECT_FALSE(a.Has("reset"));
}

TEST(QzCli, BadCommandLinesAreUsageErrors)
{
    // In turn: an unknown name, a value missing at the end of the line, and a value given to a
    // flag.
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"--nosuch"}, {"--count"}, {"--reset=1"}}) {
        qzcli::Args a = Tool();
        Argv v(bad);
        testing::internal::CaptureStderr();
        EXPECT_EQ(a.Parse(v.argc(), v.argv()), qzcli::kUsage) << bad[0];
        std::string err = testing::internal::GetCapturedStderr();
        // rfind() from position 0 can match only at the start, so this checks a prefix.
        EXPECT_EQ(err.rfind("tool: ", 0), 0u) << err;
        EXPECT_NE(err.find("--help"), std::string::npos) << err;
    }
}

TEST(QzCli, HelpGoesToStandardOutput)
{
    qzcli::Args a = Tool();
    Argv v({"stats", "--help"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(a.Parse(v.argc(), v.argv()), qzcli::kDone);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("usage: tool COMMAND ...\n", 0), 0u) << out;
    EXPECT_NE(out.find("--count N"), std::string::npos);
    EXPECT_NE(out.find("--dir DIR"), std::string::npos);
}

TEST(QzCli, NumbersAreWholeAndInsideTheirRange)
{
    // The range is -10 to 255, so "256" and "-11" lie one step outside each end, and "0x1F" gives
    // 16 + 15 = 31. The twenty-digit number exceeds int64_t and must be refused, not wrapped.
    struct Row {
        const char *text;
        bool ok;
        int64_t v;
    } rows[] = {{"0", true, 0},     {"255", true, 255}, {"0x1F", true, 31}, {"-3", true, -3},
                {"256", false, 0},  {"-11", false, 0},  {"12a", false, 0},  {"", false, 0},
                {"0x", false, 0},   {" 1", false, 0},   {"1.5", false, 0},
                {"99999999999999999999", false, 0}};
    for (const Row &r : rows) {
        int64_t v = 0;
        EXPECT_EQ(qzcli::ParseNum(r.text, -10, 255, &v), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(v, r.v) << r.text;
        }
    }
    qzcli::Args a = Tool();
    Argv v({"--count", "70000", "x"});
    // Parsing accepts 70000 and "x"; the range is checked only when Num() or Word() asks for the
    // value.
    ASSERT_EQ(a.Parse(v.argc(), v.argv()), -1);
    testing::internal::CaptureStderr();
    int n = 0;
    EXPECT_FALSE(a.Num("count", 1, 65535, &n));
    long w = 0;
    EXPECT_FALSE(a.Word(0, "LINK", 0, 15, &w));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tool: --count: '70000' is not a number from 1 to 65535"), std::string::npos)
        << err;
    EXPECT_NE(err.find("tool: LINK: 'x' is not a number from 0 to 15"), std::string::npos) << err;
    EXPECT_TRUE(a.UsageFailed());
}

TEST(QzCli, TheBoardIsNamedByItsDirectoryOrSocket)
{
    // mkdtemp() overwrites the X's in place, so this is a writable array, and sock is built only
    // afterwards.
    char dir[] = "/tmp/qzcliXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string sock = std::string(dir) + "/qzdriver.sock";
    {
        qzcli::Args a = Tool();
        Argv v({"--dir", dir, "status"});
        ASSERT_EQ(a.Parse(v.argc(), v.argv()), -1);
        std::string p;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(qzcli::BoardSocket(a, &p));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  sock + ": No such file or directory\n");
        // A missing socket is a failure at run time, not a mistake in the command line, so the
        // usage flag stays clear.
        EXPECT_FALSE(a.UsageFailed());
        // An ordinary empty file is enough here, so BoardSocket() succeeds without anything
        // listening.
        FILE *f = fopen(sock.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
        ASSERT_TRUE(qzcli::BoardSocket(a, &p));
        EXPECT_EQ(p, sock);
    }
    {
        qzcli::Args a = Tool();
        // This relies on the file made in the block above, which is removed only at the end.
        Argv v({"status", "--socket=" + sock, "--board", "2"});
        ASSERT_EQ(a.Parse(v.argc(), v.argv()), -1);
        std::string p;
        ASSERT_TRUE(qzcli::BoardSocket(a, &p));
        EXPECT_EQ(p, sock);
        uint8_t b = 9;
        ASSERT_TRUE(a.Num("board", 0, 255, &b));
        EXPECT_EQ(b, 2);
        int ms = 0;
        // No time-out was given on the command line, so the default passed in comes back.
        ASSERT_TRUE(qzcli::Timeout(a, 10000, &ms));
        EXPECT_EQ(ms, 10000);
    }
    {
        qzcli::Args a = Tool();
        Argv v({"status"});
        ASSERT_EQ(a.Parse(v.argc(), v.argv()), -1);
        std::string p;
        testing::internal::CaptureStderr();
        // With neither a directory nor a socket named, the command line itself is at fault, unlike
        // the missing file above.
        EXPECT_FALSE(qzcli::BoardSocket(a, &p));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(a.UsageFailed());
    }
    // rmdir() removes only an empty directory, so the file goes first.
    unlink(sock.c_str());
    rmdir(dir);
}

} // namespace
