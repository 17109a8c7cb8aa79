/*
 * Runs processes and tools for the end-to-end tests, waits on them, and prepares the boards'
 * configurations. Spawn starts a child with its output appended to a file; Process and
 * ProcessGroup keep its pid and set it to -1 once the child is reaped, so that no later call
 * signals a pid the system may have reused. RunTool instead reads the output through a pipe until
 * the tool ends. AtTimerRate sets a topology's clock rate and points its qzmtp steps to copies of
 * their files with adjusted link settings. LaunchedBoard hands one board's settings to the
 * launcher and reads its state back from there.
 */
#include "e2e_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "qzdrvctl.h"
#include "qzdrvif.h"

namespace e2e {
namespace {

// The pause of the harness's polling loops (Eventually, the waits for a process's end).
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// In the child: replaces it with args[0]; never returns.
[[noreturn]] void Exec(const std::vector<std::string> &args)
{
    // The pointers borrow the strings in args, which live until execv replaces the process. There
    // is no PATH search, so args[0] must be a path.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent; 127 is the shell's status for a command not found.
    _exit(127);
}

}  // namespace

TempDir::TempDir(const std::string &prefix)
{
    std::string t = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp writes the final name into its argument, so it needs a writable copy ending in a
    // zero.
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    const char *made = mkdtemp(buf.data());
    path = made ? made : "";
}

TempDir::~TempDir()
{
    // The path is empty if the directory could not be made; then there is nothing to remove.
    if (!path.empty())
        (void)!system(("rm -rf " + path).c_str());
}

// Tries ms / stepMs times with a pause after each, then once more: 1000 ms in steps of 50 make up
// to 21 calls. With ms below stepMs the condition is checked once, without waiting. Time spent in
// pred comes on top, and stepMs must not be 0.
bool Eventually(const std::function<bool()> &pred, int ms, int stepMs)
{
    for (int i = 0; i < ms / stepMs; i++) {
        if (pred())
            return true;
        Sleep(stepMs);
    }
    return pred();
}

// A file that cannot be read gives an empty string, the same as an empty file.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Collects standard output only and drops the exit status; a command that could not be started
// gives an empty string.
std::string Output(const std::string &cmd)
{
    std::string out;
    FILE *f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

std::vector<std::string> Split(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    std::string w;
    while (in >> w)
        v.push_back(w);
    return v;
}

// Settings are name value pairs, put into every line that starts with "mtp2 link ": a name already
// there gets the new value, another is added at the end. With "t1 9 n 2", the line "mtp2 link 0 t1
// 5 # x" becomes "mtp2 link 0 t1 9 n 2 # x". Other lines stay as they are.
std::string WithMtp2LinkSettings(const std::string &cfg, const std::string &settings)
{
    const std::vector<std::string> set = Split(settings);
    auto withSettings = [&](const std::string &line) {
        if (line.rfind("mtp2 link ", 0) != 0)
            return line;
        // the line's comment stays after its fields
        size_t hash = line.find('#');
        std::vector<std::string> w = Split(line.substr(0, hash));
        for (size_t s = 0; s + 1 < set.size(); s += 2) {
            size_t at = 3; // after "mtp2 link N": name value pairs
            // Steps by two to compare names only; a value that happens to equal a name is not
            // matched.
            while (at + 1 < w.size() && w[at] != set[s])
                at += 2;
            if (at + 1 < w.size())
                w[at + 1] = set[s + 1];
            else
                w.insert(w.end(), {set[s], set[s + 1]});
        }
        std::string out;
        for (const std::string &word : w)
            out += (out.empty() ? "" : " ") + word;
        return hash == std::string::npos ? out : out + " " + line.substr(hash);
    };
    std::string out, line;
    for (char c : cfg) {
        if (c != '\n') {
            line += c;
            continue;
        }
        out += withSettings(line) + "\n";
        line.clear();
    }
    // A last line without a newline is handled here and stays without one.
    return out + (line.empty() ? "" : withSettings(line));
}

// The rate comes from the environment; unset or empty means 3.
uint32_t TimerRate()
{
    const char *env = getenv("QZ_E2E_CLOCK_RATE");
    if (env == nullptr || *env == '\0')
        return 3;
    char *end = nullptr;
    unsigned long rate = strtoul(env, &end, 10);
    // *end catches text after the digits or no digits at all, such as "5x" or "fast". The message
    // is printed once per process, however often the rate is asked for.
    if (*end != '\0' || rate < 1 || rate > 10000) { // the boards' own bounds
        static bool said = false;
        if (!said)
            fprintf(stderr, "QZ_E2E_CLOCK_RATE=%s: not a rate from 1 to 10000, 3 taken\n", env);
        said = true;
        return 3;
    }
    return static_cast<uint32_t>(rate);
}

std::string AtRateFile(const std::string &cfg, const TempDir &dir)
{
    // (one copy a file: a file applied again, or by two boards, is the same copy)
    std::string copy = dir.at("rate-" + cfg.substr(cfg.rfind('/') + 1));
    // The unnamed stream is closed at the end of this statement, so the copy is complete before
    // its path is returned.
    std::ofstream(copy) << WithMtp2LinkSettings(ReadFile(cfg), kRateMtp2Settings);
    return copy;
}

// Changes the file of the first "apply" in each qzmtp run; runs of other tools stay as they are.
void AtTimerRate(qzlaunch::Topology *t, const TempDir &dir)
{
    t->clock_rate = TimerRate();
    for (qzlaunch::RunSpec &run : t->runs) {
        std::vector<std::string> &a = run.args;
        if (a.empty() || a[0] != "qzmtp")
            continue;
        for (size_t i = 1; i + 1 < a.size(); i++)
            if (a[i] == "apply") {
                // (a relative name as the step's tool finds it: from here, else beside the
                // topology; a file found nowhere stays, for the step to refuse)
                std::string path = a[i + 1];
                if (!path.empty() && path[0] != '/' && access(path.c_str(), R_OK) != 0)
                    path = t->dir + "/" + path;
                if (access(path.c_str(), R_OK) == 0)
                    a[i + 1] = AtRateFile(path, dir);
                break;
            }
    }
}

// Returns the child's pid, or -1 if the fork failed. The output is opened for appending, so
// processes started one after another can share a file; if it cannot be opened, the child keeps
// the parent's output.
pid_t Spawn(const std::vector<std::string> &args, const std::string &out, unsigned flags)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (flags & kOwnGroup)
            setpgid(0, 0);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (flags & kNullStdin) {
            int null = open("/dev/null", O_RDONLY);
            if (null >= 0)
                dup2(null, 0);
        }
        Exec(args);
    }
    return pid;
}

// Polls every 10 ms. Gives the exit status, or 128 plus the signal, so 143 after SIGTERM (15); -1
// means the child was not seen to end in time and is still to be reaped.
int WaitExit(pid_t pid, int ms)
{
    for (int i = 0; i < ms / 10; i++) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        Sleep(10);
    }
    return -1;
}

// True means the fork worked. A program that cannot be executed shows later, as exit status 127.
bool Process::Start(const std::vector<std::string> &args, const std::string &out)
{
    pid = Spawn(args, out);
    return pid > 0;
}

int Process::Wait(int ms)
{
    if (pid <= 0)
        return -1;
    int status = WaitExit(pid, ms);
    // After a timeout the pid is kept, so that the caller can wait again or call Kill.
    if (status >= 0)
        pid = -1;
    return status;
}

// Gives the process 10 seconds to end after sig, then forces it. The result is its status, or -1
// if it had to be forced or none was running.
int Process::Kill(int sig)
{
    if (pid <= 0)
        return -1;
    kill(pid, sig);
    int status = Wait(10000);
    if (status < 0) {
        kill(pid, SIGKILL);
        // May block without a limit, since SIGKILL cannot be caught or ignored.
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    return status;
}

bool ProcessGroup::Start(const std::vector<std::string> &args, const std::string &out,
                         unsigned flags)
{
    // The own group is added whatever the caller passes, because Stop signals the group by the
    // negative pid.
    pid = Spawn(args, out, flags | kOwnGroup);
    return pid > 0;
}

// SIGTERM goes to the whole group, but only its leader is waited for, up to 5 seconds (500 times
// 10 ms). If the leader ends in time, the group gets no SIGKILL.
void ProcessGroup::Stop()
{
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    for (int i = 0; i < 500; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        Sleep(10);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::vector<std::vector<std::string>> ConsoleAnswers(const std::string &out)
{
    std::vector<std::vector<std::string>> answers;
    std::regex prompt(R"(\(\d+\) \[con\] >)");
    // The -1 selects the text between the prompts, such as "(3) [con] >". What comes before the
    // first prompt is the first entry, so the text after that prompt is the second.
    for (std::sregex_token_iterator it(out.begin(), out.end(), prompt, -1), end; it != end; ++it) {
        std::istringstream in(it->str());
        std::vector<std::string> lines;
        std::string l;
        while (std::getline(in, l))
            lines.push_back(l);
        // The rest of the prompt's own line is empty if nothing followed it; just that one line is
        // dropped, and blank lines further on stay.
        if (!lines.empty() && lines.front().empty())
            lines.erase(lines.begin());
        answers.push_back(lines);
    }
    return answers;
}

// Waits without a time limit and returns standard output and error mixed, in the order written.
// With asOther the tool runs under uid, which also serves as its group id.
ToolResult RunTool(const std::vector<std::string> &args, uid_t uid, bool asOther)
{
    int p[2];
    ToolResult r;
    // close-on-exec: a child another thread starts meanwhile (a launcher's tool run) must not
    // hold the write end, or the read below waits for that child's end instead of this one's
    if (pipe2(p, O_CLOEXEC) != 0)
        return r;
    pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 do not inherit close-on-exec, so the tool keeps its output while
        // the pipe's own descriptors close.
        dup2(p[1], 1);
        dup2(p[1], 2);
        close(p[0]);
        // Groups and gid go first: after setuid the process may no longer have the right to change
        // them. A failure ends the child with 126 rather than run the tool as the wrong user.
        if (asOther && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
            _exit(126);
        Exec(args);
    }
    // With the parent's write end still open, the read below would never see the end of the
    // output.
    close(p[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0)
        r.out.append(buf, (size_t)n);
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// kNoAnswer covers both a control socket that could not be opened and a board that did not give
// its state.
uint32_t BoardState(const std::string &socket, int openMs)
{
    std::unique_ptr<qzchan::File> f;
    if (qzchan::File::OpenControl(socket, &f, openMs) != qzchan::kSuccess)
        return kNoAnswer;
    uint32_t state = 0;
    if (qzdrvctl::GetState(*f, &state) != qzchan::kSuccess)
        return kNoAnswer;
    return state;
}

// On failure *value is left untouched, so the result must be checked first.
bool StatsWord(qzchan::File &f, uint32_t scope, uint32_t channel, unsigned word, uint32_t *value)
{
    std::vector<uint8_t> out;
    if (qzdrvctl::Stats(f, QZSTATS_REQUEST(QZSTATS_KIND_READ, scope, channel), &out) !=
        qzchan::kSuccess)
        return false;
    *value = qzdrvctl::Counter(out, word);
    return true;
}

// The directory in dir must exist already, as the key file is written into it. A number of 0 means
// no key file, and the daemon then gets daemonArgs alone.
bool LaunchedBoard::Start(std::string *err)
{
    qzlaunch::Topology t = qzlaunch::OneBoard(name, boardFile);
    qzlaunch::BoardSpec &b = t.boards[0];
    b.dir = dir;
    b.cmd = cmd;
    b.settings = settings;
    b.daemonArgs = daemonArgs;
    if (number != 0) {
        std::ofstream(dir + "/board.key") << "HlkCp = " << number << "\n";
        b.daemonArgs.insert(b.daemonArgs.end(), {"--key", dir + "/board.key"});
    }
    b.logReceiver = false;  // the tests run their own
    qzlaunch::Options o;
    o.runDir = dir + "/launch";
    o.daemon = daemon;
    o.boardCmd = cmd;
    return launcher.Start(t, o, err);
}

bool LaunchedBoard::Running() const
{
    return DaemonPid() > 0;
}

// -1 if the launcher does not know the board, which Running takes as not running.
pid_t LaunchedBoard::DaemonPid() const
{
    const qzlaunch::BoardRun *b = launcher.Board(name);
    return b == nullptr ? -1 : b->daemon;
}

int LaunchedBoard::Stop()
{
    // Must come before the lookup, since the daemon's exit status is known only once it has ended.
    launcher.Stop();
    const qzlaunch::BoardRun *b = launcher.Board(name);
    return b == nullptr ? -1 : b->daemonExit;
}

}  // namespace e2e
