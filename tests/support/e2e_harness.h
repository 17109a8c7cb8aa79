// What the end-to-end tests share: a scratch directory, bounded waits, child processes stopped at
// the end of the test, tools run to their end, and the driver's control codes for board state and
// statistics. Time-outs only guard against hangs; every wait is a bounded loop.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher.h"
#include "qzchan/qzchan.h"

namespace e2e {

// What State-like helpers answer when the daemon cannot be asked.
constexpr uint32_t kNoAnswer = 0xFFFFFFFFu;

// The guard time-outs of every end-to-end wait. A wait ends as soon as what it waits for has
// happened; these only stop a test whose event never comes, so they are long enough for a
// loaded two-core machine and never decide a result.
// A program on the host answering (the driver daemon, a tool, a stand-in board):
constexpr int kAnswerMs = 20000;
// A board under qemu-ppc: up, a module loaded, a link in service, a timer run out, traffic done:
constexpr int kGuardMs = 120000;
// A run of many calls or messages across a network of boards:
constexpr int kRunMs = 240000;

// A fresh directory /tmp/<prefix>-XXXXXX, removed with everything in it at the end.
struct TempDir {
    std::string path;
    explicit TempDir(const std::string &prefix);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string at(const std::string &name) const { return path + "/" + name; }
};

// True as soon as pred holds, checked every stepMs for about ms.
bool Eventually(const std::function<bool()> &pred, int ms, int stepMs = 10);

std::string ReadFile(const std::string &path);

// True when a file (a built board module, a tool) is there.
bool Exists(const std::string &path);
// True when part stands somewhere in text.
bool Has(const std::string &text, const std::string &part);

// What a shell command line prints on its standard output (a tshark filter, a pipeline).
std::string Output(const std::string &cmd);

// The words of s, split at white space.
std::vector<std::string> Split(const std::string &s);

// An MTP configuration text with `settings` (" name value ...") on each "mtp2 link" line, each
// in place of the line's own value of that name if it has one: a test's own copy with other
// MTP2 timers.
std::string WithMtp2LinkSettings(const std::string &cfg, const std::string &settings);

// Protocol timers on virtual time. The cases whose time goes to protocol timers (proving, link
// tests, T1-class and route-set-test waits) run their boards' clocks TimerRate() times faster
// than the host's: 3, or QZ_E2E_CLOCK_RATE=N (1 is real time: a failure seen at 3 and not at 1 is
// one of the rate). The libss7 cases stay at 1 (libss7's timers run on the host's clock).
uint32_t TimerRate();

// MTP2's T7 at any rate (5 s in 100 ms ticks, the longest a link takes): a board's own work
// costs the same host time at any rate, so at rate N a timer waiting on a far board busy with
// its own work gets 1/N of its host time; the longest T7 keeps a slow acknowledgement from
// failing a link.
constexpr const char *kRateMtp2Settings = " t7 50";

// Runs a topology at TimerRate(): its clock_rate set, and the files of its "qzmtp ... apply FILE"
// steps replaced by AtRateFile's copies.
void AtTimerRate(qzlaunch::Topology *t, const TempDir &dir);

// A copy in dir of the MTP configuration file `cfg` whose MTP2 links carry kRateMtp2Settings, for
// a test that applies the file itself on a topology at the timer rate; its path.
std::string AtRateFile(const std::string &cfg, const TempDir &dir);

// Spawn flags: a process group of its own (what it starts stops with it), stdin from /dev/null.
constexpr unsigned kOwnGroup = 1u;
constexpr unsigned kNullStdin = 2u;

// Starts args[0] with its output appended to `out`; the pid, or -1.
pid_t Spawn(const std::vector<std::string> &args, const std::string &out, unsigned flags = 0);

// Exit status of a process (128 + signal when killed), waiting at most ms; -1 while it runs.
int WaitExit(pid_t pid, int ms);

// A child process; stopped by its pid at the end of the test.
struct Process {
    pid_t pid = -1;
    Process() = default;
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;
    ~Process() { Kill(SIGKILL); }
    bool Start(const std::vector<std::string> &args, const std::string &out = "/dev/null");
    // Waits (bounded) for the process to end; its exit status, or -1.
    int Wait(int ms = 60000);
    // The exit status, or -1 when it had to be killed.
    int Kill(int sig);
};

// A child process in a group of its own: it and whatever it starts (the daemon's board) are
// stopped together at the end of the test.
struct ProcessGroup {
    pid_t pid = -1;
    ProcessGroup() = default;
    ProcessGroup(const ProcessGroup &) = delete;
    ProcessGroup &operator=(const ProcessGroup &) = delete;
    ~ProcessGroup() { Stop(); }
    bool Start(const std::vector<std::string> &args, const std::string &out, unsigned flags = 0);
    // SIGTERM to the group, SIGKILL after five seconds.
    void Stop();
};

// One board started as qzlaunch starts it (its driver daemon owning the board process, a board
// file naming every connection), in the test's own directory.
struct LaunchedBoard {
    std::string dir;             // the run directory: window, bell, qzdriver.sock, daemon.log
    std::string name = "board";  // the board's name
    std::string cmd;             // the board command, without its board file
    std::string boardFile;       // a board file to start from, or empty
    std::vector<std::pair<std::string, std::string>> settings;  // board file settings
    std::vector<std::string> daemonArgs;
    std::string daemon;          // the driver daemon's program
    // The board's number: 0 the launcher's (1, the first of its topology), else this number
    // from a key file of the board's own (board.key) in place of the launcher's hlk.key.
    unsigned number = 0;

    qzlaunch::Launcher launcher;
    LaunchedBoard() = default;
    LaunchedBoard(const LaunchedBoard &) = delete;
    LaunchedBoard &operator=(const LaunchedBoard &) = delete;
    ~LaunchedBoard() { launcher.Stop(); }
    // Starts and waits until the board is up; false with *err saying why.
    bool Start(std::string *err);
    bool Running() const;
    pid_t DaemonPid() const;
    // Stops everything; the daemon's exit status.
    int Stop();
};

struct ToolResult {
    int exit = -1;
    std::string out;
};

// Runs a tool to its end, optionally as another user, and collects what it prints.
ToolResult RunTool(const std::vector<std::string> &args, uid_t uid = 0, bool asOther = false);

// qzcon's output split at its prompts: the lines of one answer per line sent (without the line
// end that follows the prompt before it).
std::vector<std::vector<std::string>> ConsoleAnswers(const std::string &out);

// The board state the daemon at `socket` reports (QZ_STATE_*), or kNoAnswer.
uint32_t BoardState(const std::string &socket, int openMs = 10000);

// One counter word of the driver statistics of `scope` (QZSTATS_SCOPE_*) through file `f`.
bool StatsWord(qzchan::File &f, uint32_t scope, uint32_t channel, unsigned word, uint32_t *value);

}  // namespace e2e
