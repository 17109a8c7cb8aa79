// The kernel's console sets end to end: a board under qemu-ppc with its driver daemon is used
// through qzcon; the program-counter monitor shows where the board spends its time by kernel
// symbol; then qzdump stops the board with an NMI and saves its memory as an image, the board
// restarts, and in snapshot mode every read-only command of the sets reads that image through
// qzsnap on channel 248 while the commands that change the board refuse. Time-outs only guard
// against hangs; every wait is a bounded loop.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "qzdrvif.h"

namespace {

using e2e::kGuardMs;

using e2e::ConsoleAnswers;
using e2e::ReadFile;
using e2e::RunTool;
using e2e::ToolResult;
using Answer = std::vector<std::string>;

class KernelSetsE2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"qzsets-e2e"};
    e2e::LaunchedBoard board;

    std::string Socket() const { return dir.at("qzdriver.sock"); }
    uint32_t State() { return e2e::BoardState(Socket(), 2000); }

    void SetUp() override
    {
        board.number = 2;
        board.dir = dir.path;
        board.cmd = QZ_CONSOLE_BOARD;
        board.name = "board1";  // as the board file names it
        board.boardFile = QZ_BOARD_FILE;
        board.settings = {{"serial", "none"}};
        board.daemon = QZDRIVERD;
        std::string err;
        ASSERT_TRUE(board.Start(&err)) << err;
        WaitForConsole();
    }

    // The board is ready and its console answers on channel 6.
    void WaitForConsole()
    {
        ASSERT_TRUE(e2e::Eventually([&] { return State() == QZ_STATE_READY; }, kGuardMs))
            << ReadFile(dir.at("daemon.log"));
        ASSERT_TRUE(e2e::Eventually(
            [&] {
                ToolResult r = Qzcon({"[sys] time"}, 3000);
                return r.exit == 0 && r.out.find("[con] >") != std::string::npos;
            },
            kGuardMs, 200))
            << ReadFile(dir.at("daemon.log"));
    }

    ToolResult Qzcon(const std::vector<std::string> &lines, int timeoutMs = 60000)
    {
        std::vector<std::string> a{QZCON_TOOL, "--dir", dir.path, "--timeout",
                                   std::to_string(timeoutMs)};
        for (const std::string &l : lines) {
            a.push_back("-c");
            a.push_back(l);
        }
        return RunTool(a);
    }

    // One answer per line, in order; fails the test when qzcon does not give them all. A long
    // session on a board among many others under emulation may take minutes.
    std::vector<Answer> Console(const std::vector<std::string> &lines)
    {
        ToolResult r = Qzcon(lines, 240000);
        EXPECT_EQ(r.exit, 0) << r.out;
        std::vector<Answer> a = ConsoleAnswers(r.out);
        EXPECT_GE(a.size(), lines.size()) << r.out;
        a.resize(lines.size());
        return a;
    }
};

std::string Joined(const Answer &a)
{
    std::string s;
    for (const std::string &l : a)
        s += l + "\n";
    return s;
}

// The first line that is not empty (some displays start with a blank line).
std::string FirstLine(const Answer &a)
{
    for (const std::string &l : a)
        if (!l.empty())
            return l;
    return "";
}

bool Has(const Answer &a, const std::string &text)
{
    return Joined(a).find(text) != std::string::npos;
}

// The first 0x%08X number after `label` in an answer.
std::string AddressAfter(const Answer &a, const std::string &label)
{
    std::smatch m;
    std::string s = Joined(a);
    size_t at = s.find(label);
    if (at == std::string::npos)
        return "";
    std::string rest = s.substr(at);
    return std::regex_search(rest, m, std::regex("0x[0-9A-F]{8}")) ? m.str() : "";
}

// The board image's symbols by address ("nm -n"): the function an address falls in.
class Symbols {
public:
    explicit Symbols(const std::string &image)
    {
        ToolResult r = RunTool({QZ_BOARD_NM, "-n", "--defined-only", image});
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string addr, type, name;
            if (f >> addr >> type >> name && (type == "T" || type == "t" || type == "W"))
                syms_.emplace_back((uint32_t)std::stoul(addr, nullptr, 16), name);
        }
    }
    size_t size() const { return syms_.size(); }
    // "name+0xOFF", or "" below the first function.
    std::string At(uint32_t a) const
    {
        std::string best;
        uint32_t base = 0;
        for (const auto &s : syms_)
            if (s.first <= a && s.first >= base) {
                base = s.first;
                best = s.second;
            }
        if (best.empty())
            return "";
        char off[16];
        snprintf(off, sizeof off, "+0x%X", a - base);
        return best + off;
    }

private:
    std::vector<std::pair<uint32_t, std::string>> syms_;
};

// The rows of a pcmon display: {low address, count}.
std::vector<std::pair<uint32_t, uint32_t>> Buckets(const Answer &a)
{
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    std::regex row(R"(^([0-9A-F]{8}):[0-9A-F]{8} +(\d+) +\d+ [=#]*!?$)");
    for (const std::string &l : a) {
        std::smatch m;
        if (std::regex_match(l, m, row))
            rows.emplace_back((uint32_t)std::stoul(m[1], nullptr, 16),
                              (uint32_t)std::stoul(m[2]));
    }
    return rows;
}

TEST_F(KernelSetsE2e, PcmonShowsWhereTheBoardSpendsItsTime)
{
    // 4 KB buckets over the whole image, then 8-byte buckets over the busiest one.
    std::vector<Answer> a = Console({"[pcmon] start"});
    EXPECT_TRUE(a[0].empty()) << Joined(a[0]);
    // the board samples until its display (read while it runs) holds enough samples
    auto samples = [&](const char *display) {
        uint32_t n = 0;
        for (const auto &b : Buckets(Console({display})[0]))
            n += b.second;
        return n;
    };
    EXPECT_TRUE(e2e::Eventually([&] { return samples("[pcmon] show") >= 500; }, kGuardMs, 200));
    a = Console({"[pcmon] stop", "[pcmon] show"});
    EXPECT_TRUE(std::regex_search(Joined(a[0]),
                                  std::regex(R"(PC Monitoring STOPPED after [1-9]\d* total samples)")))
        << Joined(a[0]);
    ASSERT_GE(a[1].size(), 3u) << Joined(a[1]);
    EXPECT_EQ(a[1][0], "Low     :High     Count  Percent of total CPU ");
    auto buckets = Buckets(a[1]);
    ASSERT_FALSE(buckets.empty()) << Joined(a[1]);
    auto busiest = *std::max_element(buckets.begin(), buckets.end(),
                                     [](auto &x, auto &y) { return x.second < y.second; });
    char base[16];
    snprintf(base, sizeof base, "0x%08X", busiest.first);

    a = Console({std::string("[pcmon] zoomaddr ") + base, "[pcmon] start"});
    EXPECT_TRUE(e2e::Eventually([&] { return samples("[pcmon] zoom") >= 100; }, kGuardMs, 200));
    a = Console({"[pcmon] stop", "[pcmon] zoom"});
    ASSERT_GE(a[1].size(), 4u) << Joined(a[1]);
    char area[64];
    snprintf(area, sizeof area, "ZOOM area (address space 0x%08X..0x%08X):", busiest.first,
             busiest.first + 4095);
    EXPECT_EQ(a[1][0], area);
    auto zoom = Buckets(a[1]);
    ASSERT_FALSE(zoom.empty()) << Joined(a[1]);

    // Where the time went, by the kernel's own symbols: the busiest 8 bytes lie in a function.
    Symbols syms(QZ_BOARD_IMAGE);
    ASSERT_GT(syms.size(), 100u) << "no symbols in " << QZ_BOARD_IMAGE;
    auto hot = *std::max_element(zoom.begin(), zoom.end(),
                                 [](auto &x, auto &y) { return x.second < y.second; });
    std::string where = syms.At(hot.first);
    EXPECT_FALSE(where.empty()) << std::hex << hot.first;
    RecordProperty("busiest", where);
    std::cout << "pcmon: busiest 4 KB at " << base << " (" << syms.At(busiest.first)
              << "), busiest 8 bytes at " << std::hex << hot.first << " in " << where << "\n";
}

TEST_F(KernelSetsE2e, ReadOnlyCommandsReadASavedImageAndChangesRefuse)
{
    // Something to recognise the image by: the restarted board will not have it.
    std::vector<Answer> planted = Console({"[sys] msecs 123456789 7"});
    ASSERT_TRUE(Has(planted[0], "wraps set to 7")) << Joined(planted[0]);

    std::vector<Answer> ref = Console({"tasks", "[task] info", "[mrg] info", "[nobj] names"});
    const std::string tcb = AddressAfter(ref[0], "$console ");
    const std::string sqe = AddressAfter(ref[1], "IN USE:");
    const std::string rgd = AddressAfter(ref[2], "RGDs alloced");
    const std::string pool = AddressAfter(ref[3], "POOL ");
    ASSERT_FALSE(tcb.empty() || sqe.empty() || rgd.empty() || pool.empty())
        << Joined(ref[0]) << Joined(ref[1]) << Joined(ref[2]) << Joined(ref[3]);

    // What each command of the sets shows; `same` when it must show exactly what the live board
    // showed just before it stopped (values that do not move while a board runs).
    struct Row {
        std::string line;
        std::string first;   // its first line ("" : any)
        bool same;
    };
    const std::vector<Row> rows = {
        {"[task] info", "----- Task Control: ", false},
        {"tasks", "Name     Prio State   Msgs   Peak   Total      TCB Addr   Stk Depth  Wait Count",
         false},
        {"task $console", "----- Task ($console) -----", false},
        {"[task] rings", "Ring ID   Priority   Mask         Head         Tail", false},
        {"[task] tcb " + tcb, "----- Task Control Block: " + tcb + " [=tcb] -----", false},
        {"[task] sqe " + sqe, "----- Service Queue Element: " + sqe, false},
        {"[cpu] exc", "", false},
        {"[mrg] info", "----- Memory Region Control: ", false},
        {"avail", "GENERAL MEMORY: ", false},
        {"[mrg] allmem snoop", "SNOOP   MEMORY:", false},
        {"tmem $console", "GENERAL MEMORY (for $console):", false},
        {"pmem", "  Name   Size(hex)  Percent of total bytes allocated", false},
        {"[mrg] full", "No memory full condition has occurred.", true},
        {"[mrg] rgd " + rgd, "----- Memory Region Descriptor: " + rgd + " [!rgd] -----", true},
        {"[nobj] names", "Type     Object     Name", true},
        {"mem", "", false},
        {"pools", "", false},
        {"usage", "", false},
        {"[gpmem] cfg", "", false},
        {"[gpmem] pool " + pool, "", false},
        {"[gpmem] chkpools l", "", false},
        {"[timer] info", "", false},
        {"[timer] active", "", false},
        {"[timer] timers", "", false},
        {"info", "----- System Information Block: ", false},
        {"util", "             0...10...20...30...40...50...60...70...80...90...100", false},
        {"mon", "  Category           Entity           Minimum    Current    Maximum", false},
        {"[sys] eeprom", "EEPROM BOARD STANDARD", true},
        {"[sys] flash", "FLASH INFORMATION in SYSINFO", true},
        {"[sys] flash 2", "FLASH SECTION 2 [RKOOS_PROD] production kernel image", true},
        {"[sys] general", "GENERAL SYSTEM INFORMATION", true},
        {"[sys] clock", "CLOCK INFORMATION", true},
        {"[sys] dip", "Boot time Dip Switch Settings [Boot Options]: ", false},
        {"time", "", false},
        {"[sys] rkoctx", "----- RKO Control Context: ", true},
    };
    std::vector<std::string> lines;
    for (const Row &r : rows)
        lines.push_back(r.line);
    std::vector<Answer> live = Console(lines);

    // Stop the board, save what of its memory can be read (the kernel image and static data,
    // the used part of general and snoop memory), release it: it restarts.
    std::string gen = AddressAfter(ref[2], "GENERAL MEMORY:\n");
    ASSERT_EQ(gen.size(), 10u) << Joined(ref[2]);
    std::string snoop = AddressAfter(ref[2], "SNOOP   MEMORY:\n");
    ASSERT_EQ(snoop.size(), 10u) << Joined(ref[2]);
    uint32_t genEnd = (uint32_t)std::stoul(gen, nullptr, 16) + 0x01000000u;
    ToolResult d = RunTool({QZDUMP_TOOL, "--dir", dir.path, "--timeout", std::to_string(kGuardMs), "--image",
                            dir.at("board.img"), "--out", dir.at("dump.txt"), "--mem", "0x00100000",
                            std::to_string(genEnd - 0x00100000u), "--mem", snoop, "0x01000000"});
    std::string report = ReadFile(dir.at("dump.txt"));
    ASSERT_EQ(d.exit, 0) << d.out << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(Image .*board\.img: \d+ bytes in \d+ segments)")))
        << report;
    WaitForConsole();

    e2e::ProcessGroup snap;
    ASSERT_TRUE(snap.Start({QZSNAP_TOOL, "--dir", dir.path, "--image", dir.at("board.img")},
                           dir.at("qzsnap.log")));
    ASSERT_TRUE(e2e::Eventually(
        [&] { return ReadFile(dir.at("qzsnap.log")).find("serving") != std::string::npos; },
        kGuardMs))
        << ReadFile(dir.at("qzsnap.log"));

    std::vector<std::string> session = {"[cmd] snap"};
    session.insert(session.end(), lines.begin(), lines.end());
    const std::vector<std::string> changes = {"[sys] msecs 5", "[sys] mon zero", "[sys] liefan stop",
                                              "[sys] lietempc 1 40", "[pcmon] start", "[gpmem] total"};
    session.insert(session.end(), changes.begin(), changes.end());
    session.push_back("[cmd] snap");
    session.push_back("info");
    std::vector<Answer> a = Console(session);
    ASSERT_TRUE(Has(a[0], "Now analyzing snapshot")) << Joined(a[0]);
    for (size_t i = 0; i < rows.size(); i++) {
        const Row &r = rows[i];
        const Answer &got = a[1 + i];
        ASSERT_FALSE(got.empty()) << r.line;
        for (const std::string &l : got) {
            EXPECT_EQ(l.find("SNAPMEM"), std::string::npos) << r.line << ":\n" << Joined(got);
            EXPECT_EQ(l.find("Unable"), std::string::npos) << r.line << ":\n" << Joined(got);
            EXPECT_EQ(l.find("Invalid command"), std::string::npos) << r.line << ":\n" << Joined(got);
        }
        const std::string head = FirstLine(got);
        if (!r.first.empty()) {
            EXPECT_EQ(head.substr(0, r.first.size()), r.first) << r.line << ":\n" << Joined(got);
        }
        if (r.same) {
            EXPECT_EQ(got, live[i]) << r.line;
        } else if (r.line != "[cpu] exc") {
            // the same display as on the live board (the NMI adds an exception record)
            EXPECT_EQ(head.substr(0, 12), FirstLine(live[i]).substr(0, 12)) << r.line;
        }
    }
    // the image's own values, not the restarted board's
    const Answer &info = a[1 + 24];
    EXPECT_TRUE(Has(info, "msecs (7 wraps)")) << Joined(info);
    EXPECT_TRUE(Has(a[1 + 1], " is currently running.")) << Joined(a[1 + 1]);
    for (size_t i = 0; i < changes.size(); i++)
        EXPECT_EQ(a[1 + rows.size() + i], Answer{"Invalid command when analyzing snapshot."})
            << changes[i] << ":\n" << Joined(a[1 + rows.size() + i]);
    const size_t back = 1 + rows.size() + changes.size();
    EXPECT_TRUE(Has(a[back], "Back to live console session")) << Joined(a[back]);
    EXPECT_TRUE(Has(a[back + 1], "   Msecs Since Boot : ")) << Joined(a[back + 1]);
    EXPECT_FALSE(Has(a[back + 1], "wraps")) << "the live board restarted:\n" << Joined(a[back + 1]);
}

}  // namespace
