// The MTP1 channel API end to end: one board under qemu-ppc with its driver daemon, started by
// the launcher with its capture on and the two test ports looped. qzload loads the test module,
// which becomes the MTP1 owner and runs its scenarios; a second module's attach is refused while
// the first runs on. Then the console set "mtp1" through qzcon, live and on a snapshot (qzdump
// image served by qzsnap); tshark on the capture; and a bad FCS injected through the fault
// socket, which is the one unit tshark flags. Every wait is a bounded loop.
#include <algorithm>
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e_console.h"
#include "e2e_harness.h"
#include "e2e_pcap.h"
#include "built_options.h"
#include "launcher.h"
#include "qzdrvif.h"

namespace {

using e2e::kGuardMs;
using e2e::ReadFile;
using e2e::Answer;
using e2e::Joined;

bool Has(const Answer &a, const std::string &text)
{
    for (const std::string &l : a)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}


int Lines(const std::string &s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

class Mtp1E2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"qzmtp1-e2e"};
    qzlaunch::Launcher l;
    const qzlaunch::BoardRun *b = nullptr;

    void SetUp() override
    {
        if (access(MTP1MOD_FILE, R_OK) != 0)
            GTEST_SKIP() << "board build not present";
        qzlaunch::Topology t;
        std::string err;
        ASSERT_TRUE(qzlaunch::LoadTopology(MTP1_TOPOLOGY, &t, &err)) << err;
        ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
        b = l.Board("b");
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override { l.Stop(); }

    std::string Log() const { return ReadFile(b->logOut); }
    bool LogHas(const std::string &text) const { return Log().find(text) != std::string::npos; }

    qzlaunch::StepResult Load(const std::string &name, const std::string &cmdline)
    {
        return l.RunTool({"qzload", "--dir", "@b", "--name", name, "--cmdline", cmdline,
                          MTP1MOD_FILE});
    }
    // One answer per line sent, without the prompts.
    std::vector<Answer> Console(const std::vector<std::string> &lines)
    {
        std::vector<std::string> a{"qzcon", "--dir", "@b", "--timeout", "60000"};
        for (const std::string &x : lines) {
            a.push_back("-c");
            a.push_back(x);
        }
        qzlaunch::StepResult r = l.RunTool(a);
        EXPECT_EQ(r.exit, 0) << r.out;
        std::vector<Answer> ans = e2e::ConsoleAnswers(r.out);
        EXPECT_GE(ans.size(), lines.size()) << r.out;
        ans.resize(lines.size());
        return ans;
    }
    std::string Capture() const { return b->pcap + "/" + b->name + ".pcap"; }
};

TEST_F(Mtp1E2e, OwnerTrafficConsoleCaptureAndFaults)
{
    // the owner and its scenarios
    qzlaunch::StepResult r = Load("mtp1a", "traffic repeat abort queue keepalive");
    ASSERT_EQ(r.exit, 0) << r.out;
    ASSERT_TRUE(e2e::Eventually([&] { return LogHas("mtp1mod: keepalive "); }, kGuardMs)) << Log();
    std::string log = Log();
    EXPECT_NE(log.find("mtp1mod: attach 0x00000000"), std::string::npos) << log;
    for (const char *s : {"traffic", "repeat", "abort", "queue"})
        EXPECT_NE(log.find(std::string("mtp1mod: ") + s + " ok"), std::string::npos) << s << "\n" << log;
    EXPECT_EQ(log.find(" FAIL "), std::string::npos) << log;

    // a second owner is refused, the first runs on
    r = Load("mtp1b", "attach");
    ASSERT_EQ(r.exit, 0) << r.out;
    ASSERT_TRUE(e2e::Eventually([&] { return LogHas("mtp1mod: attach 0x17000007"); }, kGuardMs)) << Log();
    // (port 2's received frames, the last column of its "chan" line, keep rising)
    auto rx2 = [&] {
        std::vector<Answer> c = Console({"[mtp1] chan"});
        for (const std::string &line : c[0])
            if (line.rfind("   2  ", 0) == 0)
                return std::stoul(line.substr(line.find_last_of(' ') + 1));
        return 0ul;
    };
    std::vector<Answer> a = Console({"[mtp1] chan"});
    EXPECT_TRUE(Has(a[0], "Chan  SS7_OPT   ECHAMR     EFSUC      SUEC       SUERM  txFrames   rxFrames"))
        << Joined(a[0]);
    unsigned long rxBefore = rx2();
    EXPECT_TRUE(e2e::Eventually([&] { return rx2() > rxBefore; }, e2e::kGuardMs, 200)) << rxBefore;

    // the log stops 32 entries after a received SIOS
    a = Console({"[mtp1] trigger run", "[mtp1] trigger rxsios"});
    EXPECT_TRUE(Has(a[1], "TRIGGER [RXSIOS]: Receive SIOS")) << Joined(a[1]);
    EXPECT_TRUE(Has(a[1], "Will capture 32 events after trigger occurs")) << Joined(a[1]);
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Has(Console({"[mtp1] trigger"})[0], "Log stopped [TRIGGER_RXSIOS] [RX SIOS]"); },
        e2e::kGuardMs));
    a = Console({"[mtp1] mtp1log"});
    ASSERT_FALSE(a.empty());
    const Answer &ml = a[0];
    size_t trig = 0, newest = 0;
    for (size_t i = 0; i < ml.size(); i++) {
        if (ml[i].size() > 1 && ml[i][1] == '!')
            trig = i;
        if (!ml[i].empty() && ml[i][0] == '>')
            newest = i;
    }
    ASSERT_NE(trig, 0u) << Joined(ml);
    EXPECT_NE(ml[trig].find("RXNOTIF"), std::string::npos) << ml[trig];
    EXPECT_NE(ml[trig].find("M2-SIOS"), std::string::npos) << ml[trig];
    EXPECT_EQ(newest, trig + 32) << Joined(ml);

    // "run" discards what the stopped log kept
    a = Console({"[mtp1] trigger clear", "[mtp1] trigger run", "[mtp1] mtp1log"});
    EXPECT_LT(a[2].size(), ml.size()) << Joined(a[2]);
    EXPECT_FALSE(Has(a[2], "M2-SIOS") && a[2].size() > 32) << Joined(a[2]);

    // an interval trigger with post count 0 stops at the triggering entry itself
    a = Console({"[mtp1] trigger clear", "[mtp1] trigger run", "[mtp1] trigger mcode 100 0"});
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Has(Console({"[mtp1] trigger"})[0], "Log stopped [TRIGGER_MCODE]"); }, e2e::kGuardMs));
    a = Console({"[mtp1] mtp1log", "[mtp1] trigger clear"});
    ASSERT_FALSE(a[0].empty());
    EXPECT_EQ(a[0].back().substr(0, 2), ">!") << Joined(a[0]);

    // the pages live, then on a snapshot of the same board
    const std::vector<std::string> pages = {
        "[mtp1] info", "[mtp1] lvl1", "[mtp1] mcc", "[mtp1] chan", "[mtp1] chan 1", "[mtp1] cfg",
        "[mtp1] cfg 1", "[mtp1] rxring 1", "[mtp1] txring 1", "[mtp1] pstats", "[mtp1] mtp1log",
        "[mtp1] mtp1log param", "[mtp1] mtp1log 2"};
    const std::vector<std::string> heads = {
        "MTP1 INFO [0x", "SS7 Level-1 Context [0x", "Chan  XtraPRAM", "Chan  SS7_OPT",
        "SS7 Channel 1 Control", "Chan  Flags      Buf Len    Rx Len     Num Flags  Rx Pool",
        "SS7 Channel 1 Config", "C E-WILFC-D-GNARSl  Len   Data Ptr    RXTXD    Name   RXBDX",
        "C RTWILcC-------Ul  Len   Data Ptr    RXTXD    Name   TXBDX", "SS7 Level-1 Statistics",
        "LT Timestmp|Ch Event   |LyrType Len BSN    FSN   |Data|BDX  RXTXD     Param",
        "LT Timestmp|Ch Event   |LyrType Len BSN    FSN   |Data|BDX  RXTXD     Param    P",
        "LT Timestmp|Ch Event   |LyrType Len BSN    FSN   |Data|BDX  RXTXD     Param"};
    std::vector<Answer> live = Console(pages);
    ASSERT_EQ(live.size(), pages.size());
    for (size_t i = 0; i < pages.size(); i++) {
        ASSERT_FALSE(live[i].empty()) << pages[i];
        EXPECT_EQ(live[i][0].substr(0, heads[i].size()), heads[i]) << pages[i] << "\n" << Joined(live[i]);
    }
    EXPECT_TRUE(Has(live[6], "  flags         0x000C FISU SUFILTER")) << Joined(live[6]);
    EXPECT_TRUE(Has(live[9], "SS7 HW Resource Statistics")) << Joined(live[9]);

    // the capture: every unit decodes as MTP2, nothing malformed, the scenario's units as sent
    std::string cap = Capture();
    std::string units = e2e::PcapText(E2E_TSHARK, cap, {"mtp2.bsn", "mtp2.fsn", "mtp2.li", "mtp2.sf"});
    EXPECT_GT(Lines(units), 50) << units.substr(0, 2000);
    EXPECT_NE(units.find("5\t6\t1\t3\n"), std::string::npos);   // the SIOS {0x85, 0x86, 1, 3}
    EXPECT_NE(units.find("5\t6\t1\t0\n"), std::string::npos);   // the SIO
    EXPECT_NE(units.find("127\t127\t0\t\n"), std::string::npos);   // the FISU {0xFF, 0xFF, 0}
    bool read = false;
    EXPECT_EQ(e2e::PcapMatching(E2E_TSHARK, cap, "_ws.malformed || mtp2.li.bad", nullptr, {}, &read).size(), 0u);
    EXPECT_TRUE(read);
    std::string si = e2e::PcapText(E2E_TSHARK, cap, {"mtp3.service_indicator"}, {"-Y", "mtp3"});
    EXPECT_NE(si.find("1\n"), std::string::npos) << si.substr(0, 500);

    // a bad FCS on the next unit port 2 (MCC channel 4) receives: the one unit the capture flags
    std::string f = l.Fault("b", "mcc 4 fcs 1");
    ASSERT_EQ(f.rfind("ok", 0), 0u) << f;
    ASSERT_TRUE(e2e::Eventually(
        [&] { return !e2e::PcapMatching(E2E_TSHARK, Capture(), "mtp2.li.bad").empty(); },
        e2e::kGuardMs));
    std::string bad = e2e::PcapText(E2E_TSHARK, Capture(), {"frame.p2p_dir"}, {"-Y", "mtp2.li.bad"});
    EXPECT_EQ(bad, "1\n");   // received
    std::string st = l.Fault("b", "mcc 4 status");
    EXPECT_TRUE(std::regex_search(st, std::regex("in error [1-9]"))) << st;

    // ... the snapshot: the same pages from the saved image; what changes the board refuses
    // (the kernel image and its data, the used part of general memory, snoop memory)
    a = Console({"[mrg] info"});
    std::smatch m;
    std::string mi = Joined(a[0]);
    size_t g = mi.find("GENERAL MEMORY:\n"), sn = mi.find("SNOOP   MEMORY:\n");
    ASSERT_NE(g, std::string::npos) << mi;
    ASSERT_NE(sn, std::string::npos) << mi;
    std::string gs = mi.substr(g), ss = mi.substr(sn);
    ASSERT_TRUE(std::regex_search(gs, m, std::regex("0x[0-9A-F]{8}"))) << mi;
    uint32_t genLow = (uint32_t)std::stoul(m.str(), nullptr, 16);
    // the used part of general memory and some more: 16 MB, or what is in use now and 4 MB
    ASSERT_TRUE(std::regex_search(gs, m, std::regex("Current Usage: ([0-9]+)"))) << mi;
    uint32_t genUsed = (uint32_t)std::stoul(m[1].str());
    uint32_t genEnd = genLow + std::max<uint32_t>(0x01000000u, genUsed + 0x00400000u);
    ASSERT_TRUE(std::regex_search(ss, m, std::regex("0x[0-9A-F]{8}"))) << mi;
    std::string snoop = m.str();
    // snoop memory as far as it is used (the Ethernet rings and buffers live there too), at least
    // 16 MB
    ASSERT_TRUE(std::regex_search(ss, m, std::regex("Current Usage: ([0-9]+)"))) << mi;
    uint32_t snoopLen = std::max<uint32_t>(0x01000000u, ((uint32_t)std::stoul(m.str(1)) + 0x001FFFFFu) & ~0x000FFFFFu);
    qzlaunch::StepResult d = l.RunTool({"qzdump", "--dir", "@b", "--timeout", std::to_string(kGuardMs), "--image",
                                        dir.at("board.img"), "--out", dir.at("dump.txt"), "--mem",
                                        "0x00100000", std::to_string(genEnd - 0x00100000u),
                                        "--mem", snoop, std::to_string(snoopLen)});
    ASSERT_EQ(d.exit, 0) << d.out << ReadFile(dir.at("dump.txt"));
    ASSERT_TRUE(l.WaitUp("b", kGuardMs));
    // the restarted board gets its MTP1 owner again, which registers the set the snapshot uses
    auto attached = [&] {
        std::string t = Log();
        size_t n = 0;
        for (size_t at = t.find("mtp1mod: attach 0x00000000"); at != std::string::npos;
             at = t.find("mtp1mod: attach 0x00000000", at + 1))
            n++;
        return n;
    };
    r = Load("mtp1c", "attach");
    ASSERT_EQ(r.exit, 0) << r.out;
    ASSERT_TRUE(e2e::Eventually([&] { return attached() == 2; }, kGuardMs)) << Log();
    e2e::ProcessGroup snap;
    ASSERT_TRUE(snap.Start({QZSNAP_TOOL, "--dir", b->dir, "--image", dir.at("board.img")},
                           dir.at("qzsnap.log")));
    ASSERT_TRUE(e2e::Eventually(
        [&] { return ReadFile(dir.at("qzsnap.log")).find("serving") != std::string::npos; }, kGuardMs));
    std::vector<std::string> session = {"[cmd] snap"};
    session.insert(session.end(), pages.begin(), pages.end());
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"[mtp1] mcode", "Invalid command when analyzing snapshot."},
        {"[mtp1] ticker", "Invalid command when analyzing snapshot."},
        {"[mtp1] pstats 1 zero", "Cannot zero statistics when analyzing snapshot."},
        {"[mtp1] trigger run", "Cannot modify triggers when analyzing snapshot."},
        {"[mtp1] chan 1 zero", "SS7 Channel 1 Control"}};
    for (const auto &r : refused)
        session.push_back(r.first);
    session.push_back("[cmd] snap");
    std::vector<Answer> s = Console(session);
    ASSERT_EQ(s.size(), session.size());
    EXPECT_TRUE(Has(s[0], "Now analyzing snapshot")) << Joined(s[0]);
    for (size_t i = 0; i < pages.size(); i++) {
        ASSERT_FALSE(s[1 + i].empty()) << pages[i];
        EXPECT_EQ(s[1 + i][0].substr(0, heads[i].size()), heads[i]) << pages[i] << "\n" << Joined(s[1 + i]);
    }
    // the stopped log and the configuration read the same from the image as they did live
    EXPECT_EQ(s[1 + 5], live[5]);
    EXPECT_EQ(s[1 + 6], live[6]);
    EXPECT_EQ(s[1 + 10], live[10]);
    for (size_t i = 0; i < refused.size(); i++)
        EXPECT_TRUE(Has(s[1 + pages.size() + i], refused[i].second))
            << refused[i].first << "\n" << Joined(s[1 + pages.size() + i]);

}

}  // namespace
