// The board debugger end to end: a board under qemu-ppc with its driver daemon, the target module
// dbgtarget loaded with qzload (as the task "dbgtgt": a task's name has eight characters at the
// most), and sessions through qzcon on the console's host channel: the target's function read as
// instructions (against objdump on the same words at the same address), a breakpoint on it, a
// changed register, a step through every form of its code and the value the target prints
// afterwards; its call stack, symbols and data; a snapshot of the board with the target stopped;
// input the debugger refuses. Time-outs only guard against hangs; every wait is for an answer or
// a line.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "asm_text.h"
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

// The first line of an answer ("" when it has none).
std::string FirstOf(const Answer &a)
{
    return a.empty() ? "" : a[0];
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
        WaitForConsole();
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

    // The board is ready and its console answers.
    void WaitForConsole()
    {
        ASSERT_TRUE(e2e::Eventually(
            [&] { return e2e::BoardState(Socket(), 2000) == QZ_STATE_READY; }, kGuardMs))
            << ReadFile(dir.at("daemon.log"));
        ASSERT_TRUE(e2e::Eventually(
            [&] {
                ToolResult r = RunTool({QZ_DBG_QZCON, "--dir", dir.path, "--timeout", "3000",
                                        "-c", "[sys] time"});
                return r.exit == 0 && r.out.find("[con] >") != std::string::npos;
            },
            kGuardMs, 200))
            << ReadFile(dir.at("daemon.log"));
    }

    // The target's function, at a breakpoint on it; its address.
    uint32_t StopAtLoop()
    {
        std::vector<Answer> a = Console({"dbgtask dbgtgt", "sym dbg_loop"});
        std::smatch m;
        std::string sym = Joined(a[1]);
        if (!std::regex_search(sym, m, std::regex("Symbol: dbg_loop   Value: 0x([0-9A-F]{8})"))) {
            ADD_FAILURE() << sym;
            return 0;
        }
        const uint32_t A = (uint32_t)std::stoul(m[1].str(), nullptr, 16);
        a = Console({"break dbg_loop"});
        EXPECT_EQ(a[0], (Answer{"Breakpoint set at " + Hex(A)}));
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                std::vector<Answer> i = Console({"info"});
                return LineWith(i[0], "dbgtgt").find(Hex(A)) != std::string::npos;
            },
            kGuardMs, 50));
        return A;
    }

    bool Printed(const std::string &text)
    {
        return e2e::Eventually(
            [&] { return ReadFile(dir.at("printf.txt")).find(text) != std::string::npos; },
            kGuardMs, 20);
    }

    // One answer per line, in order; a line without a set's name goes to the "debug" set (raw: qzcon's whole output, when wanted).
    // (a snapshot's stack walk reads the image piece by piece through qzsnap: on a loaded
    // machine one command can take over a minute, so the console's guard is the suite's)
    std::vector<Answer> Console(const std::vector<std::string> &lines, std::string *raw = nullptr)
    {
        std::vector<std::string> a{QZ_DBG_QZCON, "--dir", dir.path, "--timeout",
                                   std::to_string(e2e::kGuardMs)};
        for (const std::string &l : lines) {
            a.push_back("-c");
            a.push_back(l[0] == '[' ? l : "[debug] " + l);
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
                out.push_back(asm_squeeze(m[1].str()));
        }
        return out;
    }
};

const int kLoopWords = 29;  // dbg_loop and dbg_double

TEST_F(DebugE2e, BreakStepRegsetAndAsmOfTheTarget)
{
    // break on it: the next tick stops the target there
    const uint32_t A = StopAtLoop();
    ASSERT_NE(A, 0u);

    // the function as instructions (the breakpoint's word aside), as objdump reads them
    std::vector<Answer> a = Console({"asm dbg_loop " + std::to_string(kLoopWords)});
    std::vector<uint32_t> words;
    std::vector<std::string> texts;
    std::regex row(R"(^0x([0-9A-F]{8}): \[0x([0-9A-F]{8})\] (.*)$)");
    std::smatch m;
    for (const std::string &l : a[0]) {
        if (std::regex_match(l, m, row)) {
            EXPECT_EQ((uint32_t)std::stoul(m[1].str(), nullptr, 16), A + 4 * words.size());
            words.push_back((uint32_t)std::stoul(m[2].str(), nullptr, 16));
            texts.push_back(asm_squeeze(m[3].str()));
        }
    }
    ASSERT_EQ(words.size(), (size_t)kLoopWords) << Joined(a[0]);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(texts[0], "Opcode not found");
    std::vector<std::string> od = Objdump(words, A);
    ASSERT_EQ(od.size(), texts.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()),
              std::vector<std::string>(od.begin() + 1, od.end()));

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
        shown.push_back((*it)[1].str() + " " + asm_squeeze((*it)[2].str()));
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

// A snapshot of the board with the target at its breakpoint: qzdump stops the board with an NMI
// and saves its memory as an image, the board restarts, and the "debug" set reads the image
// through qzsnap (the task's info, registers, code and call stack, the kernel's registers and
// stacks); what would change the board refuses.
TEST_F(DebugE2e, SnapshotOfTheStoppedTarget)
{
    const uint32_t A = StopAtLoop();
    ASSERT_NE(A, 0u);
    std::vector<Answer> live = Console({"[mrg] info", "regs", "stack"});
    EXPECT_TRUE(std::regex_search(Joined(live[2]), std::regex(R"(\] main \(\+ \d+ instructions\))")))
        << Joined(live[2]);
    std::smatch m;
    std::string mrg = Joined(live[0]);
    ASSERT_TRUE(std::regex_search(mrg, m, std::regex("GENERAL MEMORY:\n[^0]*(0x[0-9A-F]{8})")))
        << mrg;
    const uint32_t genEnd = (uint32_t)std::stoul(m[1].str(), nullptr, 16) + 0x01000000u;
    ASSERT_TRUE(std::regex_search(mrg, m, std::regex("SNOOP   MEMORY:\n[^0]*(0x[0-9A-F]{8})")))
        << mrg;
    const std::string snoop = m[1].str();
    ToolResult d = RunTool({QZ_DBG_QZDUMP, "--dir", dir.path, "--timeout", std::to_string(e2e::kGuardMs), "--image",
                            dir.at("board.img"), "--out", dir.at("dump.txt"), "--mem",
                            "0x00100000", std::to_string(genEnd - 0x00100000u), "--mem", snoop,
                            "0x01000000"});
    ASSERT_EQ(d.exit, 0) << d.out << ReadFile(dir.at("dump.txt"));
    WaitForConsole();

    e2e::ProcessGroup snap;
    ASSERT_TRUE(snap.Start({QZ_DBG_QZSNAP, "--dir", dir.path, "--image", dir.at("board.img")},
                           dir.at("qzsnap.log")));
    ASSERT_TRUE(e2e::Eventually(
        [&] { return ReadFile(dir.at("qzsnap.log")).find("serving") != std::string::npos; },
        kGuardMs))
        << ReadFile(dir.at("qzsnap.log"));
    std::vector<Answer> a =
        Console({"[cmd] snap", "dbgtask dbgtgt", "info", "regs", "asm dbg_loop 2", "kregs",
                 "stack", "breaks", "break dbg_double", "run", "s", "regset gpr3 1", "clearall",
                 "[cmd] snap", "info", "[cmd] snap", "kstack", "kdstack", "[cmd] snap"});
    EXPECT_NE(Joined(a[0]).find("Now analyzing snapshot"), std::string::npos) << Joined(a[0]);
    EXPECT_EQ(a[1], (Answer{"Current task set to dbgtgt"}));
    EXPECT_NE(LineWith(a[2], "dbgtgt").find(Hex(A)), std::string::npos) << Joined(a[2]);
    // the image's registers are the live board's at the time, its code has the breakpoint
    EXPECT_EQ(a[3], live[1]);
    ASSERT_EQ(a[4].size(), 2u) << Joined(a[4]);
    EXPECT_EQ(a[4][0].substr(0, 24), Hex(A) + ": [" + Hex(0) + "]") << Joined(a[4]);
    EXPECT_EQ(asm_squeeze(a[4][1]), Hex(A + 4) + ": [0x7C0802A6] mflr r0");
    EXPECT_NE(Joined(a[5]).find("kernel registers"), std::string::npos) << Joined(a[5]);
    EXPECT_EQ(a[6], live[2]);
    for (size_t i = 7; i < 13; i++)
        EXPECT_EQ(a[i], Answer{"Invalid command when analyzing snapshot."}) << i << "\n"
                                                                           << Joined(a[i]);
    EXPECT_NE(Joined(a[13]).find("Back to live console session"), std::string::npos)
        << Joined(a[13]);
    // the restarted board has no such task
    EXPECT_EQ(LineWith(a[14], "dbgtgt"), "") << Joined(a[14]);
    // the kernel's registers when the snapshot was taken, with the function they were in (the
    // kernel's own stack is a host stack, not in the image)
    EXPECT_EQ(FirstOf(a[16]), "LIVE kernel call stack (at time snapshot taken):") << Joined(a[16]);
    EXPECT_NE(LineWith(a[16], "kernel   [pc: "), "") << Joined(a[16]);
    EXPECT_EQ(FirstOf(a[17]), "LIVE kernel stack (at time snapshot taken):") << Joined(a[17]);
}

// With the target at its breakpoint: its call stack, symbols of both kinds, a word of its data
// shown and set; then input the debugger refuses, after which it still answers and the target
// runs on.
TEST_F(DebugE2e, StackSymbolsAndBadInput)
{
    const uint32_t A = StopAtLoop();
    ASSERT_NE(A, 0u);
    std::vector<Answer> a = Console({"stack", "sym rko_task_getcurr"});
    EXPECT_NE(LineWith(a[0], "Call stack trace for stack area at address 0x"), "") << Joined(a[0]);
    EXPECT_NE(Joined(a[0]).find("[pc: " + Hex(A).substr(2) + "] dbg_loop (+ 0 instructions)"),
              std::string::npos)
        << Joined(a[0]);
    EXPECT_TRUE(std::regex_search(Joined(a[0]), std::regex(R"(\] main \(\+ \d+ instructions\))")))
        << Joined(a[0]);
    std::smatch m;
    std::string sym = Joined(a[1]);
    ASSERT_TRUE(std::regex_search(sym, m, std::regex("Value: (0x[0-9A-F]{8})"))) << sym;
    const uint32_t k = (uint32_t)std::stoul(m[1].str(), nullptr, 16);

    a = Console({"ksym " + Hex(k + 12), "symshow dbg_word L", "symset dbg_word L 0x1234",
                 "symshow dbg_word L", "regset r99 1", "symshow dbg_word X", "break nosuch",
                 "asm 0xF0000000 2", "info", "clear dbg_loop", "run"});
    EXPECT_EQ(a[0], (Answer{"Symbol: rko_task_getcurr (+ 3 instructions)"}));
    EXPECT_TRUE(std::regex_match(FirstOf(a[1]),
                                 std::regex(R"(Value of symbol dbg_word\.L \[address 0x[0-9A-F]{8}\] = 0x[0-9A-F]{8})")))
        << Joined(a[1]);
    EXPECT_TRUE(std::regex_match(FirstOf(a[2]),
                                 std::regex(R"(Value of symbol dbg_word\.L \[address 0x[0-9A-F]{8}\] set to 0x00001234)")))
        << Joined(a[2]);
    EXPECT_EQ(FirstOf(a[3]).substr(FirstOf(a[3]).size() - 12), "= 0x00001234") << Joined(a[3]);
    EXPECT_EQ(a[4], (Answer{"Error: unknown register name (r99)"}));
    EXPECT_EQ(a[5], (Answer{"ERROR: Invalid size specified (X); expecting B|W|L|<count>"}));
    EXPECT_EQ(a[6], (Answer{"Symbol could not be resolved", "ERROR: Unable to set breakpoint at nosuch"}));
    EXPECT_EQ(a[7], (Answer{"ERROR: Unable to load memory at address 0xF0000000 (for 2 code lines)"}));
    EXPECT_NE(LineWith(a[8], "dbgtgt").find(Hex(A)), std::string::npos) << Joined(a[8]);
    std::string seen = ReadFile(dir.at("printf.txt"));
    std::regex round(R"(dbgtarget: (\d+) -> )");
    unsigned last = 0;
    for (std::sregex_iterator it(seen.begin(), seen.end(), round), end; it != end; ++it)
        last = (unsigned)std::stoul((*it)[1].str());
    ASSERT_TRUE(Printed("dbgtarget: " + std::to_string(last + 2) + " -> "))
        << ReadFile(dir.at("printf.txt"));
}

// The monitor on the target's word: its store is caught (the target stopped at it, info's monitor
// lines), the store to the word's neighbour in the same page goes through without a stop, and
// the next round's store is caught again; clrmon lets it run on.
TEST_F(DebugE2e, MonitorCatchesTheWatchedStoreOnly)
{
    const uint32_t A = StopAtLoop();
    ASSERT_NE(A, 0u);
    const uint32_t store = A + 72;  // stw r3,dbg_word@l(r4)
    std::string raw;
    Console({"mon dbg_word", "clear dbg_loop", "run", "breaks", "breaks", "breaks", "breaks"},
            &raw);
    EXPECT_EQ(raw.find("ERROR"), std::string::npos) << raw;
    auto stopped_at_store = [&] {
        std::vector<Answer> i = Console({"info"});
        return LineWith(i[0], "dbgtgt").find(Hex(store)) != std::string::npos;
    };
    ASSERT_TRUE(e2e::Eventually(stopped_at_store, kGuardMs, 50));
    std::vector<Answer> a = Console({"info", "symshow dbg_near L"});
    std::string mon = LineWith(a[0], "dbg_word");
    EXPECT_EQ(asm_squeeze(mon).substr(0, 19), "dbg_word " + Hex(store)) << Joined(a[0]);
    std::smatch m;
    std::string near = FirstOf(a[1]);
    ASSERT_TRUE(std::regex_search(near, m, std::regex("= (0x[0-9A-F]{8})$"))) << near;
    const uint32_t before = (uint32_t)std::stoul(m[1].str(), nullptr, 16);

    // past the store (the first step, from a stop that met no breakpoint, stops where the task
    // is; the step after the store arms the monitor again), then on: the neighbour's store goes
    // through, the next round's store to the word is caught
    for (int i = 0; i < 3; i++)
        Console({"s", "breaks", "breaks", "breaks"}, &raw);
    std::string last_info;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            std::vector<Answer> i = Console({"info"});
            last_info = Joined(i[0]);
            return LineWith(i[0], "dbgtgt").find(Hex(store + 8)) != std::string::npos;
        },
        20000, 50))
        << raw << last_info;
    Console({"run", "breaks", "breaks", "breaks"}, &raw);
    ASSERT_TRUE(e2e::Eventually(stopped_at_store, 20000, 50))
        << raw << Joined(Console({"info"})[0]) << ReadFile(dir.at("printf.txt")).substr(0, 3000);
    a = Console({"symshow dbg_near L"});
    near = FirstOf(a[0]);
    ASSERT_TRUE(std::regex_search(near, m, std::regex("= (0x[0-9A-F]{8})$"))) << near;
    EXPECT_EQ((uint32_t)std::stoul(m[1].str(), nullptr, 16), before + 1) << near;

    Console({"clrmon", "run", "breaks", "breaks", "breaks"}, &raw);
    std::string seen = ReadFile(dir.at("printf.txt"));
    std::regex round(R"(dbgtarget: (\d+) -> )");
    unsigned last = 0;
    for (std::sregex_iterator it(seen.begin(), seen.end(), round), end; it != end; ++it)
        last = (unsigned)std::stoul((*it)[1].str());
    ASSERT_TRUE(Printed("dbgtarget: " + std::to_string(last + 3) + " -> "))
        << ReadFile(dir.at("printf.txt"));
}

}  // namespace
