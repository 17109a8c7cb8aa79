// qzconfig end to end: one board (board1 topology) under qemu-ppc configured from a command file,
// each line's answer awaited before the next and printed, a request the board refuses failing
// its line; then the console on a pseudo-terminal: its prompt, a command answered, q.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "built_options.h"
#include "e2e_harness.h"
#include "launcher.h"
#include "topology.h"

namespace {

constexpr int kGuardMs = 60000; // the emulated board answers within ms; a guard, not a wait

// The console's commands, one answer each, in order.
const char kCommands[] =
    "# one board's switch, a trunk and a port\n"
    "caps\n"
    "status\n"
    "getclock\n"
    "enable\n"
    "e1cfg 1 ccscrc hdb3 true\n"
    "port 1 e1 1 16\n"
    "ports\n"
    "pattern h 5 10 $5a\n"
    "query h 5 10\n"
    "connect h 5 10 h 6 11\n"
    "query h 6 11\n"
    "sample h 5 10\n"
    "break h 6 11\n"
    "port 2 e1 9 16\n";

// qzconfig -k on a pseudo-terminal: its output read until text comes (or the guard passes).
struct Terminal {
    int master = -1;
    pid_t pid = -1;
    std::string seen;

    bool Start(const std::vector<std::string> &args, const std::string &devices)
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return false;
        std::string slave = ptsname(master);
        pid = fork();
        if (pid == 0) {
            setsid();
            int s = open(slave.c_str(), O_RDWR);
            dup2(s, 0), dup2(s, 1), dup2(s, 2);
            setenv("QZ_DEVICES", devices.c_str(), 1);
            std::vector<char *> argv;
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid > 0;
    }
    bool WaitFor(const std::string &text, size_t from = 0)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
        while (seen.find(text, from) == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            until - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0)
                return false;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, left) <= 0)
                continue;
            char b[512];
            ssize_t n = read(master, b, sizeof b);
            if (n <= 0)
                return false;
            seen.append(b, static_cast<size_t>(n));
        }
        return true;
    }
    void Type(const std::string &line) { ASSERT_EQ(write(master, line.data(), line.size()), (ssize_t)line.size()); }
    ~Terminal()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
    }
};

TEST(QzconfigE2e, CommandFileAndKeyboardOnABoard)
{
    e2e::TempDir tmp("qzconfige2e");
    std::string cmds = tmp.at("board.qzconfig");
    std::ofstream(cmds) << kCommands;
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(QZCONFIG_BOARD1_TOPOLOGY, &t, &err)) << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(tmp.at("run")), &err)) << err;

    qzlaunch::StepResult r = l.RunTool({QZCONFIG_TOOL, "-b", "1", "-f", cmds}, kGuardMs);
    // the refused port fails the run
    EXPECT_EQ(r.exit, 1) << r.out;
    const std::string inOrder[] = {
        "H.100/H.110 Switching Capabilities:\n",
        "numlocalstreams = $",
        "Local Stream Capabilities:\n",
        "    0      T1/E1 TRUNK     32\n",
        "H.100/H.110 Switch State: DISABLED\n", // before enable
        "       Clock Type: H100\n",
        "  Status Netref 2: ",
        "Port Speed  Bus  Stream:Timeslot   Bus  Stream:Timeslot\n",
        "   1 64 Kb  LOCAL ",
        " ports not currently in use.\n",
        "                       PATTERN  H100     5  :  10      $5A\n",
        "CONNECT  H100     6  :  11      $FF\n",
        "  sample(H100  - 5:10) >> [$5A]\n",
        cmds + ":15:   Error code: CARRIER_RANGE\n",
    };
    size_t at = 0;
    for (const std::string &p : inOrder) {
        size_t found = r.out.find(p, at);
        EXPECT_NE(found, std::string::npos) << "'" << p << "' after offset " << at << "\n" << r.out;
        if (found != std::string::npos)
            at = found + p.size();
    }
    // only the refused line failed
    EXPECT_EQ(r.out.find(cmds + ":"), r.out.find(cmds + ":15:")) << r.out;

    // the keyboard: the prompt, a command and its answer, q
    Terminal k;
    ASSERT_TRUE(k.Start({QZCONFIG_TOOL, "-k", "-b", "1"}, l.DevicesDir()));
    ASSERT_TRUE(k.WaitFor("(1) qzconfig> ")) << k.seen;
    size_t prompt = k.seen.size();
    k.Type("status\n");
    ASSERT_TRUE(k.WaitFor("H.100/H.110 Switch State: ENABLED", prompt)) << k.seen;
    ASSERT_TRUE(k.WaitFor("(1) qzconfig> ", prompt)) << k.seen;
    k.Type("q\n");
    int status = -1;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (waitpid(k.pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until)
        k.WaitFor("\x01", k.seen.size()); // drains the output until the program ends
    ASSERT_TRUE(WIFEXITED(status)) << k.seen;
    EXPECT_EQ(WEXITSTATUS(status), 0) << k.seen;
    k.pid = -1;
}

} // namespace
