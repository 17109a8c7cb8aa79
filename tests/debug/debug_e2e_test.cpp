// The board debugger end to end: a board under qemu-ppc with its driver daemon, the target module
// dbgtarget loaded with qzload (as the task "dbgtgt": task names have eight characters), and a session through qzcon on the console's host channel: the
// target's function read as instructions (against objdump on the same words at the same
// address), a breakpoint on it, a changed register, a step through every form of its code, and
// the value the target prints afterwards. Time-outs only guard against hangs; every wait is for
// an answer or a line.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e_console.h"
#include "e2e_harness.h"
#include "qzdrvif.h"

namespace {

constexpr int kGuardMs = 90000;

using e2e::Answer;
using e2e::ConsoleAnswers;
using e2e::Joined;
using e2e::ReadFile;
using e2e::RunTool;
using e2e::ToolResult;

std::string Hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

std::string Squeeze(const std::string &s)
{
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The first line of an answer that starts with prefix ("" when none does).
std::string LineWith(const Answer &a, const std::string &prefix)
{
    for (const std::string &l : a)
        if (l.compare(0, prefix.size(), prefix) == 0)
            return l;
    return "";
}

class DebugE2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"qzdbg-e2e"};
    e2e::LaunchedBoard board;
    e2e::ProcessGroup log;

    std::string Socket() const { return dir.at("qzdriver.sock"); }

    void SetUp() override
    {
        std::ofstream(dir.at("hlk.key")) << "HlkCp = 2\n";
        board.dir = dir.path;
        board.cmd = QZ_DBG_BOARD;
        board.name = "board1";
        board.boardFile = QZ_DBG_BOARD_FILE;
        board.settings = {{"serial", "none"}};
        board.daemon = QZ_DBG_DRIVERD;
        std::string err;
        ASSERT_TRUE(board.Start(&err)) << err;
        ASSERT_TRUE(e2e::Eventually(
            [&] { return e2e::BoardState(Socket(), 2000) == QZ_STATE_READY; }, kGuardMs))
            << ReadFile(dir.at("daemon.log"));
        ASSERT_TRUE(log.Start({QZ_DBG_QZLOG, "--dir", dir.path, "--channels", "251"},
                              dir.at("printf.txt")));
        ToolResult r;
        ASSERT_TRUE(e2e::Eventually(
            [&] {
                r = RunTool({QZ_DBG_QZLOAD, "--dir", dir.path, "--name", "dbgtgt",
                             "--priority", "10", "--timeout", "5000", QZ_DBG_MODULE});
                return r.exit == 0 || r.exit == 1;
            },
            kGuardMs, 200))
            << r.out;
        ASSERT_EQ(r.exit, 0) << r.out;
        ASSERT_TRUE(Printed("dbgtarget: 2 -> 5")) << ReadFile(dir.at("printf.txt"));
    }

    bool Printed(const std::string &text)
    {
        return e2e::Eventually(
            [&] { return ReadFile(dir.at("printf.txt")).find(text) != std::string::npos; },
            kGuardMs, 20);
    }

    // One answer per line, in order (raw: qzcon's whole output, when wanted).
    std::vector<Answer> Console(const std::vector<std::string> &lines, std::string *raw = nullptr)
    {
        std::vector<std::string> a{QZ_DBG_QZCON, "--dir", dir.path, "--timeout", "60000"};
        for (const std::string &l : lines) {
            a.push_back("-c");
            a.push_back("[debug] " + l);
        }
        ToolResult r = RunTool(a);
        EXPECT_EQ(r.exit, 0) << r.out;
        if (raw != nullptr) {
            *raw = r.out;
            return {};
        }
        std::vector<Answer> ans = ConsoleAnswers(r.out);
        EXPECT_GE(ans.size(), lines.size()) << r.out;
        ans.resize(lines.size());
        return ans;
    }

    // objdump's text of words at address, one per word.
    std::vector<std::string> Objdump(const std::vector<uint32_t> &words, uint32_t address)
    {
        std::string bin;
        for (uint32_t w : words)
            for (int s = 24; s >= 0; s -= 8)
                bin += (char)(w >> s);
        std::ofstream(dir.at("words.bin"), std::ios::binary) << bin;
        ToolResult r = RunTool({QZ_DBG_OBJDUMP, "-D", "-z", "-b", "binary", "-m", "powerpc:common",
                                "-EB", "--adjust-vma=" + Hex(address), dir.at("words.bin")});
        std::vector<std::string> out;
        std::regex line(R"(^\s*[0-9a-f]+:\t(?:[0-9a-f]{2} ){4}\t(.*)$)");
        std::smatch m;
        size_t at = 0;
        while (at < r.out.size()) {
            size_t nl = r.out.find('\n', at);
            std::string l = r.out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            at = nl == std::string::npos ? r.out.size() : nl + 1;
            if (std::regex_match(l, m, line))
                out.push_back(Squeeze(m[1].str()));
        }
        return out;
    }
};

const int kLoopWords = 29;  // dbg_loop and dbg_double

TEST_F(DebugE2e, BreakStepRegsetAndAsmOfTheTarget)
{
    std::vector<Answer> a = Console({"dbgtask dbgtgt", "sym dbg_loop",
                                     "asm dbg_loop " + std::to_string(kLoopWords)});
    EXPECT_EQ(a[0], (Answer{"Current task set to dbgtgt"}));
    std::smatch m;
    std::string sym = Joined(a[1]);
    ASSERT_TRUE(std::regex_search(sym, m, std::regex("Symbol: dbg_loop   Value: 0x([0-9A-F]{8})")))
        << sym;
    const uint32_t A = (uint32_t)std::stoul(m[1].str(), nullptr, 16);

    // the function as instructions, as objdump reads the same words
    std::vector<uint32_t> words;
    std::vector<std::string> texts;
    std::regex row(R"(^0x([0-9A-F]{8}): \[0x([0-9A-F]{8})\] (.*)$)");
    for (const std::string &l : a[2]) {
        if (std::regex_match(l, m, row)) {
            EXPECT_EQ((uint32_t)std::stoul(m[1].str(), nullptr, 16), A + 4 * words.size());
            words.push_back((uint32_t)std::stoul(m[2].str(), nullptr, 16));
            texts.push_back(Squeeze(m[3].str()));
        }
    }
    ASSERT_EQ(words.size(), (size_t)kLoopWords) << Joined(a[2]);
    EXPECT_EQ(texts, Objdump(words, A));
    EXPECT_EQ(texts[0], "stwu r1,-16(r1)");

    // break on it: the next tick stops the target there
    a = Console({"break dbg_loop"});
    EXPECT_EQ(a[0], (Answer{"Breakpoint set at " + Hex(A)}));
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            std::vector<Answer> i = Console({"info"});
            return LineWith(i[0], "dbgtgt").find(Hex(A)) != std::string::npos;
        },
        kGuardMs, 50));

    // the target runs at a higher priority than the debugger: each step has stopped it again
    // before its answer comes back
    std::vector<std::string> session = {"regs", "regset gpr3 0x10"};
    const std::vector<uint32_t> stops = {0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40, 48, 52, 56,
                                         60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104};
    for (size_t i = 0; i < stops.size(); i++)
        session.push_back("s");
    session.insert(session.end(), {"info", "clear dbg_loop", "run"});
    // qzcon sends each line once a prompt has come, and the event's line is a prompt too, as is
    // the one after it while the console is idle: lines that change nothing keep qzcon reading
    // until every step's answer has come
    session.insert(session.end(), 2 * stops.size() + 4, "breaks");
    // (the debugger's event, when a step's breakpoint is met, comes between the answers, at times
    // in the middle of a line: the steps are read as their "-> " lines)
    std::string raw;
    Console(session, &raw);
    EXPECT_NE(raw.find("Register set for task: dbgtgt"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("ERROR"), std::string::npos) << raw;
    std::vector<std::string> shown;
    std::regex next(R"((?:^|\n|>)-> (0x[0-9A-F]{8}): 0x[0-9A-F]{8}  ([^\n]*))");
    for (std::sregex_iterator it(raw.begin(), raw.end(), next), end; it != end; ++it)
        shown.push_back((*it)[1].str() + " " + Squeeze((*it)[2].str()));
    ASSERT_EQ(shown.size(), stops.size()) << raw;
    for (size_t i = 0; i < stops.size(); i++)
        EXPECT_EQ(shown[i].substr(0, 10), Hex(A + stops[i])) << "step " << i << "\n" << raw;
    EXPECT_EQ(shown[19].substr(11, 3), "bl ") << shown[19];
    // each step's stop was told
    EXPECT_NE(raw.find("**** Breakpoint Exception occured at instruction: " + Hex(A + 104)),
              std::string::npos)
        << raw;
    // the changed register made that round's answer 2 * 0x10 + 1, and the target runs on
    std::regex changed(R"(dbgtarget: (\d+) -> 33\b)");
    unsigned round = 0;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            std::string p = ReadFile(dir.at("printf.txt"));
            for (std::sregex_iterator it(p.begin(), p.end(), changed), end; it != end; ++it)
                if ((round = (unsigned)std::stoul((*it)[1].str())) != 16)
                    return true;
            return false;
        },
        kGuardMs, 20))
        << ReadFile(dir.at("printf.txt"));
    const std::string next_round = "dbgtarget: " + std::to_string(round + 1) + " -> " +
                                   std::to_string(2 * (round + 1) + 1);
    ASSERT_TRUE(Printed(next_round)) << ReadFile(dir.at("printf.txt"));
}

}  // namespace
