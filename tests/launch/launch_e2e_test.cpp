// Topologies end to end: real boards (the kernel image under qemu-ppc) with their driver daemons,
// started, watched and stopped by the launcher's library and by the qzlaunch command.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "built_options.h"
#include "e2e_harness.h"
#include "launcher.h"
#include "proc.h"
#include "qzdrvif.h"

namespace {

using qzlaunch::Launcher;
using qzlaunch::Topology;

// Declared ahead of the Launcher in the tests that have one, so C++ destroys it after the Launcher
// and the boards' directories outlast the object that runs them. A test that needs two run
// directories makes two of these.
struct Scratch : e2e::TempDir {
    Scratch() : e2e::TempDir("qzlaunch") {}
};

// Sockets left anywhere under dir.
std::vector<std::string> SocketsUnder(const std::string &dir)
{
    // A directory that can't be opened gives an empty list, the same answer as one without
    // sockets, so a caller that wants to know the directory is there must check that separately.
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return out;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // Without this skip, "." would make the function descend into the same directory again and
        // ".." would take it out of dir.
        if (n == "." || n == "..")
            continue;
        struct stat st;
        std::string p = dir + "/" + n;
        // lstat looks at a symbolic link itself: a link to a directory is not followed, so a link
        // can't lead the walk in a circle, and a link to a socket is not counted as one.
        if (lstat(p.c_str(), &st) != 0)
            continue;
        if (S_ISSOCK(st.st_mode))
            out.push_back(p);
        else if (S_ISDIR(st.st_mode))
            for (const std::string &s : SocketsUnder(p))
                out.push_back(s);
    }
    closedir(d);
    return out;
}

// (polled every 50 ms: each look reads a log or asks a process)
bool Eventually(const std::function<bool()> &pred, int ms) { return e2e::Eventually(pred, ms, 50); }

// The check is EXPECT, as gtest's ASSERT macros need a function that returns void. After a failed
// load the test is marked failed but still goes on with whatever t holds.
Topology Three()
{
    Topology t;
    std::string err;
    EXPECT_TRUE(qzlaunch::LoadTopology(QZ_LAUNCH_TOPOLOGY_DIR "/three.topo", &t, &err)) << err;
    return t;
}

TEST(Launch, ThreeBoardsTwoCablesAndABusStartAndStopLeavingNothing)
{
    Scratch s;
    Launcher l;
    std::string err;
    ASSERT_TRUE(l.Start(Three(), qzlaunch::QuietOptions(s.path), &err)) << err;
    // The process ids are noted while the boards run, because the checks after Stop need them to
    // ask whether those same processes are gone.
    std::vector<pid_t> boards, daemons;
    for (const char *name : {"a", "b", "c"}) {
        EXPECT_EQ(l.State(name), QZ_STATE_READY) << name;
        pid_t p = l.BoardPid(name);
        EXPECT_GT(p, 0) << name;
        boards.push_back(p);
        daemons.push_back(l.Board(name)->daemon);
        // every connection is in the board file, in the run directory, owner only
        std::string cfg = qzlaunch::ReadAll(l.Board(name)->boardFile);
        EXPECT_NE(cfg.find("hostwin " + s.path + "/" + name + "/window"), std::string::npos) << cfg;
        EXPECT_NE(cfg.find("bus " + s.path + "/sock/bus-chassis"), std::string::npos) << cfg;
        struct stat st;
        ASSERT_EQ(stat(l.Board(name)->dir.c_str(), &st), 0);
        // The mask drops the file type bits of st_mode, leaving the permissions to compare.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // b is the board looked at because it sits on both cables, once in each part: it connects on
    // a.0-b.0, where it is named second, and listens on b.1-c.0, where it is named first.
    EXPECT_NE(qzlaunch::ReadAll(l.Board("b")->boardFile).find("cable 0 connect " + s.path + "/sock/cable-a.0-b.0"),
              std::string::npos);
    EXPECT_NE(qzlaunch::ReadAll(l.Board("b")->boardFile).find("cable 1 listen " + s.path + "/sock/cable-b.1-c.0"),
              std::string::npos);
    std::vector<std::string> sum = l.Summary();
    ASSERT_EQ(sum.size(), 3u);
    EXPECT_NE(sum[1].find("b: run directory " + s.path + "/b, channel files " + s.path +
                          "/b/qzdriver.sock, console " + s.path + "/b/ttyS0, pcap "),
              std::string::npos)
        << sum[1];
    // Shows that the search does find sockets while the boards run; without this the empty list
    // expected after Stop would prove little.
    EXPECT_FALSE(SocketsUnder(s.path).empty());
    struct stat st;
    ASSERT_EQ(stat((s.path + "/sock/cable-a.0-b.0").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // the cables carry the line state between the board processes (each framer, brought up
    // and not yet configured, sends E1 frame alignment: signal and framing 1); a cut takes b's
    // line down and brings it back
    auto upWithSignal = [&](const char *board, int trunk) {
        // rfind with position 0 tests for a prefix, so the rest of the status line may vary. The
        // comma belongs to the prefix: it keeps a longer value such as 0x1011 from passing as
        // 0x101.
        return l.Fault(board, "cable " + std::to_string(trunk) + " status").rfind("ok up, peer state 0x101,", 0) == 0;
    };
    EXPECT_TRUE(Eventually([&] { return upWithSignal("a", 0) && upWithSignal("b", 0); }, e2e::kGuardMs))
        << l.Fault("a", "cable 0 status") << " / " << l.Fault("b", "cable 0 status");
    EXPECT_TRUE(Eventually([&] { return upWithSignal("b", 1) && upWithSignal("c", 0); }, e2e::kGuardMs))
        << l.Fault("c", "cable 0 status");
    // The order of the two waits matters: the line must be seen down first, or the wait for it to
    // be up could pass on the state from before the cut. The cut ends by itself, so the wait for
    // down is short, 1000 ms at a look every 50 ms.
    EXPECT_EQ(l.Fault("a", "cable 0 cut 1500"), "ok");
    EXPECT_TRUE(Eventually([&] { return l.Fault("b", "cable 0 status").rfind("ok down, peer state 0x0", 0) == 0; }, 1000))
        << l.Fault("b", "cable 0 status");
    EXPECT_TRUE(Eventually([&] { return upWithSignal("b", 0); }, e2e::kGuardMs));
    EXPECT_EQ(l.Fault("a", "cable 3 unplug"), "error: trunk 3 has no cable");
    // every board is on the bus; the external port listens for its stack
    EXPECT_TRUE(Eventually([&] { return l.BusMembers("chassis") == 3; }, e2e::kGuardMs)) << l.BusMembers("chassis");
    ASSERT_EQ(stat((s.path + "/c-ss7.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Nothing is polled after this call: Stop must not return before the boards and their daemons
    // have ended and their sockets are removed.
    l.Stop();
    for (pid_t p : boards)
        EXPECT_FALSE(qzlaunch::Alive(p)) << p;
    for (pid_t p : daemons)
        EXPECT_FALSE(qzlaunch::Alive(p)) << p;
    // Comparing with an empty vector, not calling empty(), makes gtest print the paths left behind
    // when this fails.
    EXPECT_EQ(SocketsUnder(s.path), std::vector<std::string>{});
}

TEST(Launch, AKilledBoardIsReportedAndTheOthersRunOn)
{
    Scratch s;
    Launcher l;
    std::string err;
    ASSERT_TRUE(l.Start(Three(), qzlaunch::QuietOptions(s.path), &err)) << err;
    pid_t b = l.BoardPid("b");
    // This must stop the test before the kill below: kill with 0 signals the test's own process
    // group, and with -1 every process it may signal.
    ASSERT_GT(b, 0);
    ASSERT_EQ(kill(b, SIGKILL), 0);
    std::string want = "b: board process " + std::to_string(b) + " ended";
    // The report is compared whole, pid included, so b's killed process must be the one named: for
    // pid 4242, "b: board process 4242 ended". It is polled because the launcher learns of the
    // death only after the kill.
    ASSERT_TRUE(Eventually(
        [&] {
            for (const std::string &r : l.Reports())
                if (r == want)
                    return true;
            return false;
        },
        e2e::kGuardMs));
    EXPECT_TRUE(l.Board("b")->lost);
    EXPECT_EQ(l.State("a"), QZ_STATE_READY);
    EXPECT_EQ(l.State("c"), QZ_STATE_READY);
    EXPECT_GT(l.BoardPid("a"), 0);
    EXPECT_GT(l.BoardPid("c"), 0);
    l.Stop();
    EXPECT_EQ(SocketsUnder(s.path), std::vector<std::string>{});
}

TEST(Launch, ABoardThatDoesNotComeUpStopsTheStartWithAReasonAndLeavesNothing)
{
    Scratch s;
    // In the command set below, sh takes the "--" after its script as $0 and words after that as
    // parameters the script ignores, so the command prints its line and exits 3 whatever is
    // appended.
    Topology t = Three();
    // the first board waited for (the others start meanwhile and are stopped with it)
    t.boards[0].cmd = "/bin/sh -c 'echo no board here; exit 3' --";
    qzlaunch::Options o = qzlaunch::QuietOptions(s.path);
    o.upMs = 10000;
    Launcher l;
    std::string err;
    ASSERT_FALSE(l.Start(t, o, &err));
    EXPECT_EQ(err.rfind("a: the board did not come up:", 0), 0u) << err;
    // A failed Start leaves no pids to ask for, so the processes are sought by the board file's
    // path in their arguments. The path lies in this test's own directory, so boards of other runs
    // don't match.
    for (const char *name : {"a", "b", "c"})
        EXPECT_TRUE(qzlaunch::FindByArgument(s.path + "/" + name + "/board.cfg").empty()) << name;
    EXPECT_EQ(SocketsUnder(s.path), std::vector<std::string>{});

    // a run directory too deep for socket addresses is refused before anything starts
    std::string deep = s.path + "/" + std::string(100, 'd');
    // The 100 letters, a slash and "/sock/cable-a.0-b.0" come to 120 characters even before the
    // scratch path, over the 108 bytes Linux has for a socket address. The same Launcher is used
    // again after its failed start.
    EXPECT_FALSE(l.Start(Three(), qzlaunch::QuietOptions(deep), &err));
    EXPECT_NE(err.find("choose a shorter run directory"), std::string::npos) << err;
}

TEST(Launch, AFailedLoadStopsTheStartWithTheFirstFailedLine)
{
    Scratch s;
    Topology t = Three();
    t.source = "three.topo";
    // the boards load side by side: the failure reported is the topology's first, whichever
    // board's loader got there first
    t.loads = {{"b", "/no/such/module-b", {}, 7}, {"a", "/no/such/module-a", {}, 8},
               {"b", "/no/such/module-b2", {}, 9}};
    Launcher l;
    std::string err;
    ASSERT_FALSE(l.Start(t, qzlaunch::QuietOptions(s.path), &err));
    EXPECT_EQ(err.rfind("three.topo:7: loading /no/such/module-b on b failed (exit 2)", 0), 0u) << err;
    for (const char *name : {"a", "b", "c"})
        EXPECT_TRUE(qzlaunch::FindByArgument(s.path + "/" + name + "/board.cfg").empty()) << name;
}

TEST(Launch, TwoLaunchersWithTheirOwnRunDirectoriesDoNotCollide)
{
    Scratch s1, s2;
    // Both launchers get the same topology and the same board name, so the run directory is all
    // that sets them apart.
    Topology t = qzlaunch::OneBoard("board1", QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg");
    Launcher l1, l2;
    std::string err;
    ASSERT_TRUE(l1.Start(t, qzlaunch::QuietOptions(s1.path), &err)) << err;
    ASSERT_TRUE(l2.Start(t, qzlaunch::QuietOptions(s2.path), &err)) << err;
    EXPECT_EQ(l1.State("board1"), QZ_STATE_READY);
    EXPECT_EQ(l2.State("board1"), QZ_STATE_READY);
    EXPECT_NE(l1.BoardPid("board1"), l2.BoardPid("board1"));
    l1.Stop();
    // Read after the first launcher has stopped: its cleanup must leave the other's board running.
    EXPECT_EQ(l2.State("board1"), QZ_STATE_READY);
    l2.Stop();
}

qzlaunch::StepResult Command(const std::vector<std::string> &args)
{
    // This Launcher is never started and only lends its RunTool. The boards belong to the qzlaunch
    // process it runs, so the tests judge by output, exit code, processes and files.
    Launcher none;
    return none.RunTool(args, 240000);
}

TEST(LaunchCommand, RunsAScriptOnTheThreeBoardsAndExitsWithItsResult)
{
    Scratch s;
    // A status line gives the exit code wanted of the run before it, so the tools' 2 and 1 here
    // still let the script pass. The unplug is made on b's trunk 1 and seen on c's trunk 0, the
    // other end of that cable, after a pause for the change to get there.
    std::ofstream(s.path + "/ok.steps") << "# each board answers\n"
                                           "run qzchan --dir @a state\nexpect state 0x52 'R'\n"
                                           "run qzchan --dir @c state\nexpect state 0x52 'R'\n"
                                           "run qzchan --dir @b nosuchcommand\nstatus 2\n"
                                           "fault b cable 1 unplug\nsleep 300\n"
                                           "run qzfault --dir @c cable 0 status\nexpect ok down\n"
                                           "fault b cable 1 plug\n"
                                           "run qzfault --dir @c nonsense\nstatus 1\n"
                                           "expect error: no fault 'nonsense'\n";
    qzlaunch::StepResult r = Command({QZLAUNCH_TOOL, "three", "--run-dir", s.path + "/run",
                                      "--script", s.path + "/ok.steps"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("a: run directory " + s.path + "/run/a"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("qzlaunch: script passed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("qzlaunch: stopped"), std::string::npos) << r.out;
    EXPECT_TRUE(qzlaunch::FindByArgument(s.path + "/run/a/board.cfg").empty());
    EXPECT_EQ(SocketsUnder(s.path), std::vector<std::string>{});

    std::ofstream(s.path + "/bad.steps") << "run qzchan --dir @board1 state\nexpect state 0x42\n";
    r = Command({QZLAUNCH_TOOL, QZ_LAUNCH_TOPOLOGY_DIR "/board1.topo", "--run-dir", s.path + "/run1",
                 "--script", s.path + "/bad.steps"});
    EXPECT_EQ(r.exit, 1) << r.out;
    EXPECT_NE(r.out.find(s.path + "/bad.steps:2: 'state 0x42' not in:"), std::string::npos) << r.out;
    EXPECT_EQ(SocketsUnder(s.path), std::vector<std::string>{});
}

// A board restarted in one step: by a script's step, by `qzlaunch --run-dir DIR restart BOARD`
// from outside, and on its own when its daemon dies, as often as the topology's `restart` allows.
TEST(LaunchCommand, RestartsABoardByStepByCommandAndWhenItsDaemonDies)
{
    Scratch s;
    // The script needs this path too: its inner qzlaunch commands reach the running launcher
    // through the run directory, so that launcher must serve them while it waits for its own step
    // to end.
    const std::string run = s.path + "/run";
    std::ofstream(s.path + "/one.topo") << "board board1 " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg\nrestart 1\n";
    // Restarts asked for don't use up the allowance of 1. The step and the command restart the
    // board twice, the first kill-daemon brings the third restart, and only the second one is
    // turned down, with 1 of 1 counted.
    std::ofstream(s.path + "/restart.steps")
        << "restart board1\n"
           "wait-report board1: up again\n"
           "run qzchan --dir @board1 state\nexpect state 0x52 'R'\n"
           "run " QZLAUNCH_TOOL " --run-dir " << run << " restart board1\nexpect ok board1 up again\n"
           "run qzchan --dir @board1 state\nexpect state 0x52 'R'\n"
           "kill-daemon board1\n"
           "wait-report board1: up again\n"
           "run qzchan --dir @board1 state\nexpect state 0x52 'R'\n"
           "kill-daemon board1\n"
           "wait-report board1: not restarted again (1 of 1 restarts made)\n"
           "run " QZLAUNCH_TOOL " --run-dir " << run << " restart nosuchboard\nstatus 1\n";
    qzlaunch::StepResult r = Command({QZLAUNCH_TOOL, s.path + "/one.topo", "--run-dir", run, "--script",
                                      s.path + "/restart.steps"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("qzlaunch: board1: restarting"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("qzlaunch: script passed"), std::string::npos) << r.out;
    EXPECT_EQ(SocketsUnder(s.path), std::vector<std::string>{});
}

TEST(LaunchCommand, ABadTopologyGivesOneLineAndStartsNothing)
{
    Scratch s;
    std::ofstream(s.path + "/bad.topo") << "board a\nboard b\ncable a:0 b:9\n";
    qzlaunch::StepResult r = Command({QZLAUNCH_TOOL, s.path + "/bad.topo", "--run-dir", s.path + "/run"});
    EXPECT_EQ(r.exit, 2);
    // The output is compared whole, so a second line would fail the test. The 3 is the cable's
    // line in the file, and a bad topology exits with 2 where a failed script exits with 1.
    EXPECT_EQ(r.out, "qzlaunch: " + s.path + "/bad.topo:3: cable: 'b:9' is not BOARD:TRUNK with a "
                     "trunk from 0 to 3\n");
    // The run directory must not even exist: the topology is checked before anything is created.
    EXPECT_NE(access((s.path + "/run").c_str(), F_OK), 0);
}

}  // namespace
