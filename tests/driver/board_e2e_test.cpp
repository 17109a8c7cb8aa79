// The real board end to end: the kernel image (rkok9 with the test task "$e2e") as the board
// process of qzdriverd, both as real processes, used through qzchan, qzlog and the client library
// as a person would. "$e2e" echoes host channel 200 and turns commands on 201 into log calls.
// Time-outs only guard against hangs; every wait is a bounded loop.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_harness.h"
#include "qzchan/qzchan.h"
#include "qzdrvif.h"

namespace {

using e2e::kGuardMs;

using e2e::Process;
using e2e::ReadFile;
using e2e::RunTool;
using e2e::Split;
using e2e::ToolResult;

bool Eventually(const std::function<bool()> &pred, int ms = kGuardMs)
{
    return e2e::Eventually(pred, ms);
}

// Pids of the board processes whose command line holds `word` (the board's unique name).
std::vector<int> PidsWith(const std::string &word)
{
    std::vector<int> pids;
    DIR *d = opendir("/proc");
    if (d == nullptr)
        return pids;
    while (dirent *e = readdir(d)) {
        int pid = atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::string cmd = ReadFile("/proc/" + std::string(e->d_name) + "/cmdline");
        for (char &c : cmd)
            if (c == 0)
                c = ' ';
        // the board process itself, not the shell or the daemon that start it
        if (cmd.find(word) != std::string::npos && cmd.find("/bin/sh") == std::string::npos &&
            cmd.find("qzdriverd") == std::string::npos)
            pids.push_back(pid);
    }
    closedir(d);
    return pids;
}

class BoardE2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"qzboard-e2e"};
    e2e::LaunchedBoard board;
    std::string name;

    void SetUp() override
    {
        name = "e2e-" + dir.path.substr(dir.path.rfind('-') + 1);
        board.number = 3;
    }

    std::string BoardCmd() const { return std::string(QZ_E2E_BOARD) + " --name " + name; }

    void Start()
    {
        board.dir = dir.path;
        board.name = name;
        board.cmd = BoardCmd();
        board.daemon = QZDRIVERD;
        board.daemonArgs = {"--trace", "2"};
        board.settings = {{"serial", "none"}};
        std::string err;
        ASSERT_TRUE(board.Start(&err)) << err;
        ASSERT_TRUE(WaitState(QZ_STATE_READY)) << ReadFile(dir.at("daemon.log"));
    }

    std::string Socket() const { return dir.at("qzdriver.sock"); }

    ToolResult Tool(const std::string &args)
    {
        std::vector<std::string> a{QZCHAN_TOOL, "--dir", dir.path, "--timeout", "20000"};
        for (const std::string &w : Split(args))
            a.push_back(w);
        return RunTool(a);
    }

    uint32_t State() { return e2e::BoardState(Socket()); }

    bool WaitState(uint32_t state)
    {
        return Eventually([&] { return State() == state; });
    }

    uint32_t DeviceWord(unsigned word)
    {
        std::unique_ptr<qzchan::File> f;
        uint32_t v;
        if (qzchan::File::OpenControl(Socket(), &f) != qzchan::kSuccess ||
            !e2e::StatsWord(*f, QZSTATS_SCOPE_DEVICE, 0, word, &v))
            return e2e::kNoAnswer;
        return v;
    }

    void TearDown() override
    {
        if (board.Running()) {
            EXPECT_EQ(board.Stop(), 0);
        }
        std::string log = ReadFile(dir.at("daemon.log"));
        for (const char *bad : {"AddressSanitizer", "runtime error", "Boot error"})
            EXPECT_EQ(log.find(bad), std::string::npos) << log;
    }
};

TEST_F(BoardE2e, BoardReadyCarriesTheBoardNumberAndChannelsWorkBothWays)
{
    Start();
    EXPECT_NE(Tool("state").out.find("state 0x52 'R'"), std::string::npos);
    ToolResult t = Tool("talk 40 200 hello board");
    EXPECT_EQ(t.exit, 0) << t.out;
    // the board number from HlkCp comes back in the header of every packet read
    EXPECT_NE(t.out.find("packet from board channel 200 (board 3) to 40, 19 bytes"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("hello board"), std::string::npos) << t.out;
    ToolResult t2 = Tool("talk 41 200 second");
    EXPECT_NE(t2.out.find("second"), std::string::npos) << t2.out;
    EXPECT_EQ(DeviceWord(QZST_WR_SUCCESS), 2u);
    EXPECT_EQ(DeviceWord(QZST_RD_COMPLETED), 2u);
    EXPECT_EQ(DeviceWord(28), 2u);   // ready
    EXPECT_EQ(DeviceWord(51), 1u);   // one BOARD READY
    EXPECT_EQ(DeviceWord(44), 1u);   // answered
}

TEST_F(BoardE2e, WriteToAChannelWithoutSocketIsHeldThenRefused)
{
    Start();
    auto t0 = std::chrono::steady_clock::now();
    ToolResult t = Tool("send 40 20 nobody");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - t0).count();
    EXPECT_NE(t.out.find("0xC00000C0"), std::string::npos) << t.out;
    EXPECT_GE(ms, 1900);   // held on the board for its 2 seconds first
    EXPECT_EQ(DeviceWord(QZST_WR_NXST), 1u);
    EXPECT_EQ(DeviceWord(QZST_WR_LASTERR), 0x0F00000Eu);
}

TEST_F(BoardE2e, AlarmsPrintfLinesAndTracesArriveOnTheLogChannelsWithTheTime)
{
    Start();
    Process log;
    ASSERT_TRUE(log.Start({QZLOG_TOOL, "--dir", dir.path, "--count", "3"}, dir.at("qzlog.out")));
    ASSERT_TRUE(Eventually([&] { return ReadFile(dir.at("qzlog.out")).find("listening") != std::string::npos; }));
    EXPECT_EQ(Tool("send 40 201 alarm 3 0x104 link down").exit, 0);
    EXPECT_EQ(Tool("send 40 201 printf value 42").exit, 0);
    EXPECT_EQ(Tool("send 40 201 trace 9 2000").exit, 0);
    EXPECT_EQ(log.Wait(), 0);
    std::string out = ReadFile(dir.at("qzlog.out"));
    EXPECT_NE(out.find("ALARM $e2e ERROR 0x0104 link down"), std::string::npos) << out;
    EXPECT_NE(out.find("PRINTF $e2e value 42"), std::string::npos) << out;
    // a trace of 2000 bytes is cut to 1536
    EXPECT_NE(out.find("TRACE $e2e id=9 type=7 1536 bytes: 000102030405"), std::string::npos) << out;
    // the board's time of day is the host's, from the BOARD READY answer
    time_t now = time(nullptr);
    tm u{};
    gmtime_r(&now, &u);
    char year[8];
    strftime(year, sizeof year, "%Y-", &u);
    EXPECT_NE(out.find(year), std::string::npos) << out;
}

TEST_F(BoardE2e, UnreadLogMessagesAreDroppedAtLowWaterAndCounted)
{
    Start();
    // nobody reads channel 251: the host refuses every line, the ring waits and retries
    EXPECT_EQ(Tool("send 40 201 flood 600").exit, 0);
    // the test task takes its messages in order: its echo of the next one says the flood is done
    ToolResult echo = Tool("talk 40 200 flooded");
    EXPECT_NE(echo.out.find("flooded"), std::string::npos) << echo.out;
    Process log;
    ASSERT_TRUE(log.Start({QZLOG_TOOL, "--dir", dir.path, "--channels", "251"},
                          dir.at("qzlog.out")));
    ASSERT_TRUE(Eventually([&] {
        return ReadFile(dir.at("qzlog.out")).find("(lost ") != std::string::npos;
    })) << ReadFile(dir.at("qzlog.out"));
    log.Kill(SIGTERM);
}

TEST_F(BoardE2e, ResetRestartsTheBoardProcessAndTheLinkComesBack)
{
    Start();
    std::vector<int> before = PidsWith(name);
    ASSERT_EQ(before.size(), 1u);
    ToolResult r = Tool("reset");
    EXPECT_EQ(r.exit, 0) << r.out;
    ASSERT_TRUE(WaitState(QZ_STATE_READY));
    std::vector<int> after = PidsWith(name);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], before[0]);
    ToolResult t = Tool("talk 41 200 after reset");
    EXPECT_NE(t.out.find("after reset"), std::string::npos) << t.out;
    EXPECT_EQ(DeviceWord(51), 2u);   // one BOARD READY per boot
}

TEST_F(BoardE2e, KilledBoardCompletesPendingWritesAndComesBackWithoutRestartingTheDaemon)
{
    Start();
    std::unique_ptr<qzchan::File> f;
    ASSERT_EQ(qzchan::File::OpenChannel(Socket(), 42, &f), qzchan::kSuccess);
    std::vector<uint8_t> p(8 + 4, 0);
    qzchan::EncodeHeader(p.data(), 0, 20, 12);   // board channel 20: no socket, held 2 s
    memcpy(&p[8], "wait", 4);
    uint32_t a = f->SubmitWrite(p.data(), p.size());
    uint32_t b = f->SubmitWrite(p.data(), p.size());
    ASSERT_TRUE(Eventually([&] { return DeviceWord(QZST_TX_INPROG) == 2; }));
    std::vector<int> pids = PidsWith(name);
    ASSERT_EQ(pids.size(), 1u);
    kill(pids[0], SIGKILL);
    qzchan::Completion c;
    ASSERT_TRUE(f->Wait(a, &c, kGuardMs));
    EXPECT_EQ(c.status, 0xC00000A3u);
    ASSERT_TRUE(f->Wait(b, &c, kGuardMs));
    EXPECT_EQ(c.status, 0xC00000A3u);
    EXPECT_EQ(State(), 0u);   // the daemon serves on, without a board
    EXPECT_EQ(Tool("reset").exit, 0);
    ASSERT_TRUE(WaitState(QZ_STATE_READY));
    ToolResult t = Tool("talk 43 200 back again");
    EXPECT_NE(t.out.find("back again"), std::string::npos) << t.out;
}

TEST_F(BoardE2e, RawAccessStaysInTheWindowAndTheNmiReachesTheBoard)
{
    Start();
    ToolResult banner = Tool("rawread 0 8");
    EXPECT_EQ(banner.exit, 0) << banner.out;
    EXPECT_NE(banner.out.find("5B 57 44 5D 48 32 54 3E"), std::string::npos) << banner.out;
    EXPECT_EQ(Tool("rawread 0x1FFFFFC 4").exit, 0);
    ToolResult past = Tool("rawread 0x1FFFFFC 8");
    EXPECT_NE(past.out.find("0xC0000141"), std::string::npos) << past.out;
    ToolResult far = Tool("rawwrite 0x2000000 00");
    EXPECT_NE(far.out.find("0xC0000141"), std::string::npos) << far.out;
    ToolResult nmi = Tool("nmi");
    EXPECT_EQ(nmi.exit, 0) << nmi.out;
    EXPECT_TRUE(WaitState(QZ_STATE_NMI));
    EXPECT_TRUE(Eventually([&] {
        return ReadFile(dir.at("daemon.log")).find("NMI request from the host") != std::string::npos;
    })) << ReadFile(dir.at("daemon.log"));
}

}  // namespace
