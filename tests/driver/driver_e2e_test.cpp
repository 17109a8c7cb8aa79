// The driver daemon end to end: qzdriverd and the board stand-in (fakeboard) run as processes
// of their own; the tests use them as a person would, through the qzchan and qzlog tools and
// the client library. Time-outs only guard against hangs; every wait is a bounded loop.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "e2e_harness.h"
#include "qzchan/qzchan.h"
#include "qzdrvif.h"

namespace {

// Starts the daemon as a child process in a temporary directory for each test and checks it from
// outside. The board is started by the daemon, by its reset command or by the test itself. The
// fixture's helpers run the command-line tool and read the board state, while the board's own view
// comes from the lines it writes to a report file. Since those processes run on their own, tests
// poll for a condition before relying on it. TearDown stops the daemon and searches its log.
constexpr int kGuardMs = e2e::kAnswerMs; // a stand-in board answers at once

using e2e::Process;
using e2e::ReadFile;
using e2e::RunTool;
using e2e::Split;
using e2e::ToolResult;

// Gives the shared helper this file's default time limit.
bool Eventually(const std::function<bool()> &pred, int ms = kGuardMs)
{
    return e2e::Eventually(pred, ms);
}

// Lines of the board's report that match the pattern, with their groups.
std::vector<std::vector<std::string>> Matches(const std::string &text, const std::regex &re)
{
    std::vector<std::vector<std::string>> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        std::vector<std::string> groups;
        // Group 0 is the whole match, so the first captured value is at index 1.
        for (size_t i = 0; i < it->size(); i++)
            groups.push_back((*it)[i].str());
        out.push_back(groups);
    }
    return out;
}

// One entry per boot line, in the order of the boots, so the size counts boots and comparing
// entries shows whether the process changed.
std::vector<int> BoardPids(const std::string &report)
{
    std::vector<int> pids;
    for (auto &m : Matches(ReadFile(report), std::regex("boot pid=(\\d+)")))
        pids.push_back(std::stoi(m[1]));
    return pids;
}

// The order of the members matters: report is built from dir, and daemon is destroyed before the
// directory it works in.
class E2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"qzdrv-e2e"};
    Process daemon;
    std::string report = dir.at("report");

    // Board command line shared by the tests: channel 5 echoes, 9 swallows, 99 is the control
    // channel. Holding for 60 seconds keeps a message for an unattached channel pending for much
    // longer than a test needs.
    std::string Fakeboard(const std::string &extra = "") const
    {
        return std::string(FAKEBOARD) + " --echo 5 --sink 9 --control 99 --hold-ms 60000 --report " +
               report + " " + extra;
    }

    // Returns void because the ASSERT macros need it. A failed one leaves only this helper, and
    // the test body carries on.
    void StartDaemon(const std::vector<std::string> &extra, bool waitReady = true)
    {
        std::vector<std::string> args{QZDRIVERD, "--dir", dir.path, "--trace", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(daemon.Start(args, dir.at("daemon.log")));
        // A started process may not be listening yet; opening the control file proves that the
        // socket answers.
        ASSERT_TRUE(Eventually([&] {
            std::unique_ptr<qzchan::File> f;
            return qzchan::File::OpenControl(Socket(), &f) == qzchan::kSuccess;
        })) << ReadFile(dir.at("daemon.log"));
        // Tests that start without a working board pass false, as READY would not come.
        if (waitReady) {
            ASSERT_TRUE(WaitState(QZ_STATE_READY)) << ReadFile(dir.at("daemon.log"));
        }
    }

    void StartWithBoard(const std::string &extra = "")
    {
        StartDaemon({"--board-cmd", Fakeboard(extra)});
    }

    std::string Socket() const { return dir.at("qzdriver.sock"); }

    // Runs the channel tool on this daemon. The arguments are split into words, and asOther runs
    // it under the given uid.
    ToolResult Tool(const std::string &args, uid_t uid = 0, bool asOther = false)
    {
        std::vector<std::string> a{QZCHAN_TOOL, "--dir", dir.path, "--timeout", "15000"};
        for (const std::string &w : Split(args))
            a.push_back(w);
        return RunTool(a, uid, asOther);
    }

    uint32_t State() { return e2e::BoardState(Socket()); }

    bool WaitState(uint32_t state)
    {
        return Eventually([&] { return State() == state; });
    }

    // The daemon stops cleanly, and said nothing a sanitizer would say.
    void StopDaemon()
    {
        // TearDown comes here for each test, including those whose daemon is not running.
        if (daemon.pid <= 0)
            return;
        EXPECT_EQ(daemon.Kill(SIGTERM), 0);
        // Read after the process has ended, because LeakSanitizer writes its findings at exit.
        std::string log = ReadFile(dir.at("daemon.log"));
        for (const char *bad : {"AddressSanitizer", "LeakSanitizer", "runtime error",
                                "completed twice", "too often", "still open", "freed with tag"})
            EXPECT_EQ(log.find(bad), std::string::npos) << log;
    }

    void TearDown() override { StopDaemon(); }
};

TEST_F(E2e, BoardReadyAnsweredAndChannelsEchoThroughTheTool)
{
    // Written before the daemon starts. The 3 is then expected in three places: the board's
    // ready-ack line, the packet line of talk and the devinfo output.
    std::ofstream(dir.at("hlk.key")) << "HlkCp = 3\n";
    StartWithBoard();
    ToolResult s = Tool("state");
    EXPECT_EQ(s.exit, 0);
    EXPECT_NE(s.out.find("state 0x52 'R'"), std::string::npos) << s.out;
    // The time answer follows the ready answer, and both are written by another process, so the
    // report is polled for the two lines.
    ASSERT_TRUE(Eventually([&] {
        return !Matches(ReadFile(report), std::regex("ready-ack cpnum=3 year=20\\d\\d")).empty() &&
               !Matches(ReadFile(report), std::regex("time-ack secs=\\d+")).empty();
    }));
    ToolResult t = Tool("talk 40 5 hello board");
    EXPECT_EQ(t.exit, 0) << t.out;
    // 19 bytes are the 8-byte packet header and the 11 characters of "hello board".
    EXPECT_NE(t.out.find("packet from board channel 5 (board 3) to 40, 19 bytes"), std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("hello board"), std::string::npos) << t.out;
    ToolResult st = Tool("stats 40");
    EXPECT_EQ(st.exit, 1) << st.out; // the channel file is closed again
    EXPECT_NE(st.out.find("0xC0000034"), std::string::npos) << st.out;
    // The device counters outlive the closed channel. The blank after each number in the patterns
    // keeps 1 from also matching 10 or 12.
    ToolResult dev = Tool("stats device");
    EXPECT_NE(dev.out.find("word   1 = 1 "), std::string::npos) << dev.out;  // write completed
    EXPECT_NE(dev.out.find("word  13 = 1 "), std::string::npos) << dev.out;  // read completed
    EXPECT_NE(dev.out.find("word  28 = 2 "), std::string::npos) << dev.out;  // ready
    EXPECT_NE(dev.out.find("word  51 = 1 "), std::string::npos) << dev.out;  // BOARD READY
    ToolResult info = Tool("devinfo");
    EXPECT_NE(info.out.find("board 0x0003"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("type 0x0950"), std::string::npos) << info.out;
}

TEST_F(E2e, ResetRestartsTheBoardProcessAndTheLinkComesBack)
{
    StartWithBoard();
    // Waiting for the first boot line makes the second one below proof of a restart.
    ASSERT_TRUE(Eventually([&] { return BoardPids(report).size() == 1; }));
    ToolResult r = Tool("reset");
    EXPECT_EQ(r.exit, 0) << r.out;
    ASSERT_TRUE(Eventually([&] { return BoardPids(report).size() == 2; }));
    std::vector<int> pids = BoardPids(report);
    // A different pid shows a new process, not the old one booting again.
    EXPECT_NE(pids[0], pids[1]);
    // Signal 0 only asks whether the pid exists. A dead child that nobody has waited for would
    // still count, so this also shows that it was reaped.
    EXPECT_NE(kill(pids[0], 0), 0); // the old board process is gone
    ASSERT_TRUE(WaitState(QZ_STATE_READY));
    ToolResult t = Tool("talk 41 5 after reset");
    EXPECT_EQ(t.exit, 0) << t.out;
    EXPECT_NE(t.out.find("after reset"), std::string::npos);
}

TEST_F(E2e, KilledBoardCompletesPendingWritesAndTheDaemonServesOn)
{
    StartWithBoard();
    std::unique_ptr<qzchan::File> f;
    ASSERT_EQ(qzchan::File::OpenChannel(Socket(), 42, &f), qzchan::kSuccess);
    // 8 bytes of header and 4 of payload, matching the length of 12 given to EncodeHeader.
    std::vector<uint8_t> p(8 + 4, 0);
    qzchan::EncodeHeader(p.data(), 0, 20, 12); // board channel 20: no socket, held
    memcpy(&p[8], "wait", 4);
    // Both writes are submitted without waiting, so two are pending when the board dies.
    uint32_t a = f->SubmitWrite(p.data(), p.size());
    uint32_t b = f->SubmitWrite(p.data(), p.size());
    std::vector<int> pids;
    ASSERT_TRUE(Eventually([&] { return (pids = BoardPids(report)).size() == 1; }));
    // both are with the board: transmitted and not yet acknowledged
    ASSERT_TRUE(Eventually([&] {
        // Without this wait the kill could come before the writes had reached the board, and the
        // test would cover a different case.
        uint32_t inProgress = 0;
        return e2e::StatsWord(*f, QZSTATS_SCOPE_CHANNEL, 42, QZST_TX_INPROG, &inProgress) &&
               inProgress == 2;
    }));
    EXPECT_FALSE(f->Done(a));
    // SIGKILL leaves the board no chance to acknowledge the writes or to close the link in order.
    kill(pids[0], SIGKILL);
    qzchan::Completion c;
    ASSERT_TRUE(f->Wait(a, &c, kGuardMs));
    EXPECT_EQ(c.status, 0xC00000A3u);
    ASSERT_TRUE(f->Wait(b, &c, kGuardMs));
    EXPECT_EQ(c.status, 0xC00000A3u);
    ASSERT_TRUE(WaitState(QZ_STATE_NONE));
    ToolResult s = Tool("state");
    EXPECT_EQ(s.exit, 0);
    EXPECT_NE(s.out.find("state 0x00"), std::string::npos) << s.out;
    // With no board, a new write fails with the same status as the pending ones.
    EXPECT_EQ(f->SendPacket(5, "x", 1, 0, 5000), 0xC00000A3u);
    // a reset starts the board again; the open channel file works as before
    EXPECT_EQ(Tool("reset").exit, 0);
    ASSERT_TRUE(WaitState(QZ_STATE_READY));
    // The read is submitted before the packet is sent, so it is already waiting when the echo
    // arrives.
    uint32_t id = f->SubmitRead(qzchan::kReadSize);
    EXPECT_EQ(f->SendPacket(5, "again", 5, 0, kGuardMs), qzchan::kSuccess);
    ASSERT_TRUE(f->Wait(id, &c, kGuardMs));
    EXPECT_EQ(c.status, qzchan::kSuccess);
    // The first 8 bytes are the packet header and are skipped.
    EXPECT_EQ(std::string(c.data.begin() + 8, c.data.end()), "again");
}

TEST_F(E2e, BoardStartedElsewhereComesBackWithoutAnyControlCode)
{
    // No board command is given, so the daemon has nothing to start and READY cannot be awaited.
    StartDaemon({}, false);
    EXPECT_EQ(State(), QZ_STATE_BOARD); // reset at start, no board yet
    std::vector<std::string> board = Split(Fakeboard());
    // Inserted right after the program path, ahead of its other options.
    board.insert(board.begin() + 1, {"--window", dir.at("window"), "--bell", dir.at("bell")});
    Process first;
    ASSERT_TRUE(first.Start(board));
    ASSERT_TRUE(WaitState(QZ_STATE_READY));
    std::unique_ptr<qzchan::File> f;
    ASSERT_EQ(qzchan::File::OpenChannel(Socket(), 43, &f), qzchan::kSuccess);
    EXPECT_EQ(f->SendPacket(9, "one", 3, 0, kGuardMs), qzchan::kSuccess);
    // The channel file f stays open from here on; sending "two" through it shows that it survives
    // the change of board.
    first.Kill(SIGKILL);
    ASSERT_TRUE(WaitState(QZ_STATE_NONE));
    Process second;
    ASSERT_TRUE(second.Start(board));
    ASSERT_TRUE(WaitState(QZ_STATE_READY));
    EXPECT_EQ(f->SendPacket(9, "two", 3, 0, kGuardMs), qzchan::kSuccess);
    // One boot per process: neither board had to start over.
    EXPECT_EQ(BoardPids(report).size(), 2u);
}

TEST_F(E2e, ResetCommandRestartsABoardItDoesNotOwnAndReportsFailure)
{
    // The shell command kills the board named in the pid file, starts a new one in the background
    // and stores its pid. On the first run there is no file, and the errors are thrown away. The
    // redirections keep the board from holding on to the command's own input and output.
    std::string pidFile = dir.at("board.pid");
    std::string cmd = "kill -9 $(cat " + pidFile + " 2>/dev/null) 2>/dev/null; " + Fakeboard() + " --window " +
                      dir.at("window") + " --bell " + dir.at("bell") + " </dev/null >/dev/null 2>&1 & echo $! > " + pidFile;
    StartDaemon({"--reset-cmd", cmd});
    // The first board appears without a reset, as the daemon also runs the command when it starts.
    ASSERT_TRUE(Eventually([&] { return BoardPids(report).size() == 1; }));
    EXPECT_EQ(Tool("reset").exit, 0);
    ASSERT_TRUE(Eventually([&] { return BoardPids(report).size() == 2; }));
    ASSERT_TRUE(WaitState(QZ_STATE_READY));
    EXPECT_EQ(Tool("talk 44 5 via reset command").exit, 0);
    // The daemon does not own this board, so stopping it is not enough: the test kills the board
    // itself by the pid from the file.
    StopDaemon();
    int pid = std::stoi(ReadFile(pidFile));
    kill(pid, SIGKILL);

    // a restart that fails is reported as such
    StartDaemon({"--reset-cmd", "exit 3"}, false);
    ToolResult r = Tool("reset");
    // The tool has to fail and show the status, although the daemon itself keeps running.
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find("0xC00000A3"), std::string::npos) << r.out;
}

TEST_F(E2e, NmiStopsTheBoardInItsLoopAndRawAccessStaysInTheWindow)
{
    StartWithBoard();
    ToolResult n = Tool("nmi");
    EXPECT_EQ(n.exit, 0) << n.out;
    EXPECT_NE(Tool("state").out.find("0x4E 'N'"), std::string::npos);
    // The line breaks in the pattern ask for a line of its own, after at least one earlier line.
    EXPECT_TRUE(Eventually([&] { return ReadFile(report).find("\nnmi\n") != std::string::npos; }));
    ToolResult sign = Tool("rawread 0x840054 4");
    EXPECT_EQ(sign.exit, 0);
    EXPECT_NE(sign.out.find("00840054  00 00 40 40"), std::string::npos) << sign.out;
    // 0x1FFFFFC plus 4 is 0x2000000, exactly the end of the window, so this read is the last that
    // fits. The next one asks for 8 bytes, ends at 0x2000004 and is refused.
    ToolResult end = Tool("rawread 0x1FFFFFC 4");
    EXPECT_EQ(end.exit, 0) << end.out;
    ToolResult past = Tool("rawread 0x1FFFFFC 8");
    EXPECT_EQ(past.exit, 1);
    EXPECT_NE(past.out.find("0xC0000141"), std::string::npos) << past.out;
    // Three bytes are written and read back, so lengths that are not a multiple of four are
    // covered too.
    EXPECT_EQ(Tool("rawwrite 0x1000000 C0FFEE").exit, 0);
    EXPECT_NE(Tool("rawread 0x1000000 3").out.find("C0 FF EE"), std::string::npos);
    // 0x2000000 is the first address past the end, so even one byte is refused.
    EXPECT_NE(Tool("rawwrite 0x2000000 00").out.find("0xC0000141"), std::string::npos);
    // leaving the loop needs a reset: the board starts again
    EXPECT_EQ(Tool("reset").exit, 0);
    EXPECT_TRUE(WaitState(QZ_STATE_READY));
}

TEST_F(E2e, OnlyTheDaemonsOwnerChangesTheBoard)
{
    // Only root can start the tool under another uid.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const uid_t nobody = 65534;
    // Opens the directory to others, so that the refusal below comes from the mode of the socket
    // and not from the path to it.
    chmod(dir.path.c_str(), 0755);
    StartWithBoard();
    // 0660: another user does not get in at all
    ToolResult denied = Tool("state", nobody, true);
    EXPECT_EQ(denied.exit, 1);
    EXPECT_NE(denied.out.find("0xC000000E"), std::string::npos) << denied.out;
    StopDaemon();

    // With mode 0666 the other user can connect, which moves the test from the socket's
    // permissions to the daemon's own check of each command.
    StartDaemon({"--socket-mode", "0666", "--board-cmd", Fakeboard()});
    EXPECT_EQ(Tool("state", nobody, true).exit, 0);
    EXPECT_EQ(Tool("rawread 0 16", nobody, true).exit, 0);
    // Each of these would change the board or its settings, while the two reads above are allowed.
    for (const char *cmd : {"rawwrite 0x1000000 00", "scrwrite 7 1 0 0 0 0 0 0 0 1", "setcpid 9",
                            "reset", "nmi"}) {
        ToolResult r = Tool(cmd, nobody, true);
        EXPECT_EQ(r.exit, 1) << cmd;
        EXPECT_NE(r.out.find("0xC0000022"), std::string::npos) << cmd << ": " << r.out;
    }
    EXPECT_EQ(State(), QZ_STATE_READY); // nothing happened to the board
    // A reset that got through would have added a third boot line.
    EXPECT_EQ(BoardPids(report).size(), 2u); // one per daemon
    EXPECT_EQ(Tool("rawwrite 0x1000000 00").exit, 0); // the owner may
}

TEST_F(E2e, LogReceiverPrintsAlarmsPrintfLinesAndTraces)
{
    StartWithBoard("--log-demo");
    // The count makes the tool exit after three entries, one of each kind checked below.
    ToolResult log = RunTool({QZLOG_TOOL, "--dir", dir.path, "--count", "3"});
    EXPECT_EQ(log.exit, 0) << log.out;
    // The time stamp varies, so this line is matched by pattern; the dollar sign is escaped
    // because it would otherwise mean the end of the text.
    EXPECT_TRUE(std::regex_search(log.out, std::regex(
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ALARM \\$sysmon WARNING 0x4001 fan slow on tray 2")))
        << log.out;
    EXPECT_NE(log.out.find("PRINTF $kernel board 1 up, 512 MB"), std::string::npos) << log.out;
    EXPECT_NE(log.out.find("TRACE $hbus id=7 type=1 6 bytes: DEADBEEF0102"), std::string::npos)
        << log.out;
}

// Whatever a local client sends, the daemon answers on.
TEST_F(E2e, GarbageFromClientsNeverStopsTheDaemon)
{
    StartWithBoard();
    // Sends the bytes on a connection of their own, waits briefly for any reply and closes. The
    // outcome is ignored, since what counts is that the daemon still answers afterwards.
    auto raw = [&](const std::vector<uint8_t> &bytes) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // One byte less than the field: the address was zeroed, so the path stays terminated.
        strncpy(a.sun_path, Socket().c_str(), sizeof a.sun_path - 1);
        if (connect(fd, (sockaddr *)&a, sizeof a) == 0) {
            (void)!write(fd, bytes.data(), bytes.size());
            char buf[256];
            // 200000 microseconds, so a daemon that sends no reply costs 0.2 seconds and does not
            // hang the test.
            timeval tv{0, 200000};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            (void)!read(fd, buf, sizeof buf);
        }
        close(fd);
    };
    // Builds a request: six 32-bit words in the machine's byte order, 24 bytes, then the data. The
    // length is a separate argument so that it can disagree with the data, as with 0xFFFFFFF0 and
    // no data at all.
    auto frame = [](uint32_t magic, uint32_t op, uint32_t id, uint32_t a0, uint32_t a1,
                    uint32_t len, const std::string &data) {
        std::vector<uint8_t> f(24 + data.size());
        uint32_t w[6] = {magic, op, id, a0, a1, len};
        memcpy(f.data(), w, 24);
        if (!data.empty())
            memcpy(f.data() + 24, data.data(), data.size());
        return f;
    };
    const uint32_t M = 0x46435A51u;
    raw(std::vector<uint8_t>(100, 0xFF));                           // not the protocol
    raw(frame(M, 1, 0, 0, 0, 0xFFFFFFF0u, ""));                      // a huge data part
    raw(frame(M, 2, 1, 0, 0, 3, "abc"));                             // write before open
    // The explicit length of 4 keeps the NUL and the x after it in the string; with the y the name
    // has the 5 bytes announced.
    raw(frame(M, 1, 0, 0, 0, 5, std::string("\\1\0x", 4) + "y"));   // NUL in the name
    raw(frame(M, 1, 0, 0, 0, 300, std::string(300, '1')));           // name too long
    std::vector<uint8_t> open = frame(M, 1, 0, 0, 0, 3, "\\60");
    // The frames below follow a valid open in the same stream, so they reach the daemon with a
    // channel open. Among them are two writes with the same id 4 and the operation number 77.
    std::vector<uint8_t> seq = open;
    for (auto &f : {frame(M, 3, 1, 0xFFFFFFFFu, 0, 0, ""), frame(M, 4, 2, 0x2230C0, 0xFFFFFFFFu, 0, ""),
                    frame(M, 4, 3, 0x2230C0, 16, 0, ""), frame(M, 2, 4, 0, 0, 2, "ab"),
                    frame(M, 2, 4, 0, 0, 2, "ab"), frame(M, 5, 0, 99, 0, 0, ""),
                    frame(M, 77, 5, 0, 0, 0, "")})
        seq.insert(seq.end(), f.begin(), f.end());
    raw(seq);
    for (int i = 0; i < 20; i++)
        raw(open); // open and vanish
    EXPECT_EQ(State(), QZ_STATE_READY);
    // the daemon cleans up after the clients that vanished in its own time: until then channel 60
    // is still open (0xC0000108), and then it serves the next one
    ToolResult t;
    // The result of the wait is not checked here: if channel 60 never becomes free, the exit code
    // below fails and prints the last output.
    Eventually([&] {
        t = Tool("talk 60 5 still here");
        return t.out.find("0xC0000108") == std::string::npos;
    });
    EXPECT_EQ(t.exit, 0) << t.out;
    // a bell client that does not speak the bell protocol is dropped, the board stays
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    strncpy(a.sun_path, dir.at("bell").c_str(), sizeof a.sun_path - 1);
    if (connect(fd, (sockaddr *)&a, sizeof a) == 0)
        (void)!write(fd, "hello?", 6);
    // Closed without waiting for an answer; the talk that follows needs the board to echo, so it
    // shows that the real board's link is still up.
    close(fd);
    EXPECT_EQ(Tool("talk 60 5 and here").exit, 0);
}

} // namespace
