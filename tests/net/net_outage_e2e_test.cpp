// The README's network after outages of the far point code: both links cut together for 4 s, the
// far board killed (the launcher restarts it: daemon, log receiver, modules, configuration) and
// the far board's driver daemon killed (the same). After each, board 1's SCCP has the far
// subsystem allowed again (its alarm) and 100 calls and 100 unit data complete. And 4,000
// run-state frames to SCCP from the host leave board 1's pools as they were. Every wait is for
// an event: a launcher report, a link state, an alarm, a pool's count.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "built_options.h"
#include "qzchan/qzchan.h"
#include "e2e_harness.h"
#include "launcher.h"
#include "net_e2e.h"

namespace {

constexpr int kInServiceMs = 90000;
constexpr int kRestartMs = 240000; // boot, four modules and the configuration, on a busy machine
constexpr int kCallsMs = 240000;
constexpr int kAnswerMs = 20000; // the driver taking a packet

using nete2e::Has;

// The MTP2 state of links 0 and 1 of both boards: every one in service (llSt 6).
bool AllInService(const qzlaunch::Launcher &l, std::string *seen)
{
    *seen = "";
    bool all = true;
    for (const char *b : {"board1", "board2"}) {
        qzlaunch::StepResult r = l.RunTool({"qzmtp", "--dir", std::string("@") + b, "--timeout", "3000",
                                            "status", "0", "1"});
        size_t n = 0;
        for (size_t at = 0; (at = r.out.find("llSt 6\n", at)) != std::string::npos; at++)
            n++;
        *seen += std::string(b) + ": " + std::to_string(n) + " of 2; ";
        all = all && n == 2;
    }
    return all;
}

// Board 1's SCCP alarms that the far subsystem is allowed again (layer-manager status 7).
int AllowedAgain(const qzlaunch::Launcher &l)
{
    std::string log = e2e::ReadFile(l.Board("board1")->dir + "/log.txt");
    int n = 0;
    for (size_t at = 0; (at = log.find("SCCP SSN 8 at SP 0x2002 Now Allowed", at)) != std::string::npos; at++)
        n++;
    return n;
}

class NetOutage : public ::testing::Test {
protected:
    e2e::TempDir dir{"qznet-outage"};
    qzlaunch::Launcher l;
    int allowed = 0; // board 1's alarms of the far subsystem allowed so far

    void SetUp() override
    {
        ASSERT_EQ(chdir(NET_SOURCE_DIR), 0);
        std::string path = std::string(NET_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
        setenv("PATH", path.c_str(), 1);
        ASSERT_EQ(access(NET_TSHARK, X_OK), 0) << "tshark (" NET_TSHARK ") reads the captures";
        qzlaunch::Topology t;
        std::string err;
        ASSERT_TRUE(qzlaunch::LoadTopology(NET_SOURCE_DIR "/tools/topology/net.topo", &t, &err)) << err;
        ASSERT_GE(t.restart, 2u);
        // a normal proving period of 1 s: the links come back in seconds
        for (qzlaunch::RunSpec &run : t.runs)
            if (run.args.size() == 5 && run.args[0] == "qzmtp" && run.args[3] == "apply") {
                std::string cfg = dir.at(run.args[4].substr(run.args[4].rfind('/') + 1));
                std::ofstream(cfg) << e2e::WithMtp2LinkSettings(e2e::ReadFile(run.args[4]), " provNormal 10");
                run.args[4] = cfg;
            }
        e2e::AtTimerRate(&t, dir);
        ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
        std::string seen;
        ASSERT_TRUE(e2e::Eventually([&] { return AllInService(l, &seen); }, kInServiceMs, 500)) << seen;
        allowed = AllowedAgain(l);
    }

    // After an outage: the links back, board 1's SCCP has the far subsystem allowed again, and
    // the traffic completes.
    void TrafficFlowsAgain(const std::string &after)
    {
        SCOPED_TRACE(after);
        std::string seen;
        ASSERT_TRUE(e2e::Eventually([&] { return AllInService(l, &seen); }, kInServiceMs, 500)) << seen;
        ASSERT_TRUE(e2e::Eventually([&] { return AllowedAgain(l) > allowed; }, 60000, 200))
            << "board 1's SCCP did not allow the far subsystem again\n"
            << e2e::ReadFile(l.Board("board1")->dir + "/log.txt");
        allowed = AllowedAgain(l);
        CallsAndUnitDataComplete();
    }

    // 100 calls and 100 unit data from board 1 to board 2, every one completed.
    void CallsAndUnitDataComplete()
    {
        qzlaunch::StepResult calls =
            l.RunTool({"qzcalls", "--from", "@board1", "--to", "@board2", "--calls", "100", "--circuits",
                       "1-15,17-31,33-47,49-63", "--quiet"},
                      kCallsMs);
        EXPECT_EQ(calls.exit, 0) << calls.out;
        EXPECT_TRUE(Has(calls.out, "calls: 100 placed, 100 completed, 0 failed")) << calls.out;
        EXPECT_TRUE(Has(calls.out, "unit data: 100 sent, 100 delivered, 100 answered back, 0 lost, 0 duplicated"))
            << calls.out;
    }

    // Waits for the launcher's report that board 2 is up again, from report `mark` on.
    void RestartedByTheLauncher(size_t mark)
    {
        ASSERT_TRUE(l.WaitReport("board2: up again", kRestartMs, mark));
        for (const std::string &r : l.Reports())
            EXPECT_FALSE(Has(r, "restart failed")) << r;
    }
};

TEST_F(NetOutage, BothLinksCutTogether)
{
    EXPECT_EQ(l.Fault("board1", "cable 0 cut 4000"), "ok");
    EXPECT_EQ(l.Fault("board1", "cable 1 cut 4000"), "ok");
    std::string seen;
    ASSERT_TRUE(e2e::Eventually([&] { return !AllInService(l, &seen); }, 10000, 100)) << seen;
    TrafficFlowsAgain("both links cut for 4 s");
}

TEST_F(NetOutage, FarBoardAndThenItsDaemonKilled)
{
    size_t mark = l.Reports().size();
    pid_t board = l.BoardPid("board2");
    ASSERT_GT(board, 0);
    ASSERT_EQ(kill(board, SIGKILL), 0);
    RestartedByTheLauncher(mark);
    TrafficFlowsAgain("the far board killed and restarted");

    mark = l.Reports().size();
    pid_t daemon = l.Board("board2")->daemon;
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(kill(daemon, SIGKILL), 0);
    RestartedByTheLauncher(mark);
    TrafficFlowsAgain("the far daemon killed and restarted");
    // the restarted board appended to its capture: what it captured before is still there
    std::string out;
    EXPECT_GE(nete2e::Matching(NET_TSHARK, l.Board("board2")->pcap + "/board2.pcap", "isup.message_type == 1",
                               &out),
              200)
        << out;
}

// Run-state frames (events 0xD0 to 0xD5), 2,000 from the layer manager's host channel and 2,000
// from an application's, to board 1's SCCP: the console's pools and free memory read as before,
// and the layer managers and the applications' channels answer.
TEST_F(NetOutage, RunStateFramesLeaveThePoolsAsTheyWere)
{
    auto console = [&](const char *cmd) {
        return l.RunTool({"qzcon", "--dir", "@board1", "--timeout", "60000", "-c", cmd}).out;
    };
    // each pool's buffers in use and failed allocations ("NAME | free | state | curr | max |
    // total | failed"): what a leak would change, not the totals
    auto inUse = [&] {
        std::string out, line;
        std::istringstream in(console("pools"));
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::istringstream cells(line);
            for (std::string c; std::getline(cells, c, '|');)
                f.push_back(c.substr(0, c.find_last_not_of(' ') + 1));
            if (f.size() == 7)
                out += f[0] + " curr " + f[3] + " failed " + f[6] + "\n";
        }
        return out;
    };
    const std::string pools = inUse(), avail = console("avail");
    ASSERT_FALSE(pools.empty());
    for (unsigned host : {14u, 16u}) { // the layer manager's, an application's
        std::unique_ptr<qzchan::File> f;
        ASSERT_EQ(qzchan::File::OpenChannel(l.Board("board1")->socket, host, &f, kAnswerMs), qzchan::kSuccess)
            << "host channel " << host;
        for (int i = 0; i < 2000; i++) {
            const uint8_t frame[8] = {0, 0, 0, 4, static_cast<uint8_t>(0xD0 + i % 6), 0, 0, 0};
            ASSERT_EQ(f->SendPacket(30, frame, sizeof frame, 0, kAnswerMs), qzchan::kSuccess)
                << "frame " << i << " from host channel " << host;
        }
    }
    std::string now;
    EXPECT_TRUE(e2e::Eventually([&] { return (now = inUse()) == pools; }, 60000, 1000))
        << "before:\n" << pools << "after:\n" << now;
    EXPECT_TRUE(e2e::Eventually([&] { return (now = console("avail")) == avail; }, 60000, 1000))
        << "before:\n" << avail << "after:\n" << now;
    // the layer managers answer, and the applications' channels carry calls and unit data
    qzlaunch::StepResult r = l.RunTool({"qzsccp", "--dir", "@board1", "read", "gen"});
    EXPECT_EQ(r.exit, 0) << r.out;
    r = l.RunTool({"qzisup", "--dir", "@board1", "read", "cir", "1"});
    EXPECT_EQ(r.exit, 0) << r.out;
    std::string seen;
    EXPECT_TRUE(AllInService(l, &seen)) << seen;
    CallsAndUnitDataComplete();
}

} // namespace
