// Restarting one board in one step: its log receiver and driver daemon (with the board process)
// stopped, started again, the board up, its modules loaded and the configuration steps that name
// it run again; on request (a script step, the launcher's control socket) or on its own when a
// board process or daemon dies, as often as the topology's `restart` allows.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "launcher.h"
#include "proc.h"
#include "qzdrvif.h"

namespace qzlaunch {

namespace {

// A board process gone for this long (not a reset, which starts the next at once) is dead.
constexpr int kGoneMs = 3000;

// A step names a board by its run directory (@NAME) or by its number (-b N, --board N,
// --board=N: boards are numbered 1, 2, ... in the topology's order).
bool Names(const RunSpec &run, const std::string &board, size_t number)
{
    const std::string at = "@" + board, num = std::to_string(number);
    for (size_t i = 0; i < run.args.size(); i++) {
        const std::string &w = run.args[i];
        if (w == at || w.rfind(at + "/", 0) == 0 || w == "--board=" + num)
            return true;
        if ((w == "-b" || w == "--board") && i + 1 < run.args.size() && run.args[i + 1] == num)
            return true;
    }
    return false;
}

}  // namespace

bool Launcher::WaitReport(const std::string &text, int ms, size_t since) const
{
    if (since == SIZE_MAX)
        since = Reports().size();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        std::vector<std::string> r = Reports();
        for (size_t i = since; i < r.size(); i++)
            if (r[i].find(text) != std::string::npos)
                return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool Launcher::Restart(const std::string &name, std::string *err)
{
    size_t i = 0;
    while (i < boards_.size() && boards_[i].name != name)
        i++;
    if (i == boards_.size()) {
        *err = "no board " + name;
        return false;
    }
    BoardRun &b = boards_[i];
    {
        std::lock_guard<std::mutex> g(lock_);
        if (b.restarting) {
            *err = name + " is restarting already";
            return false;
        }
        b.restarting = true;
    }
    Report(name + ": restarting");
    StopChild(b.log, 2000);
    b.log = -1;
    if (b.daemon > 0)
        StopChild(b.daemon, 5000);
    b.daemon = -1;
    for (pid_t p : FindByArgument(b.boardFile)) {  // one that outlived its daemon
        kill(p, SIGKILL);
        for (int k = 0; k < 100 && Alive(p); k++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    RemoveSockets(b.dir);
    std::string why;
    bool ok = StartBoard(b, topo_.boards[i], &why);
    if (ok) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(opt_.upMs);
        while (!stop_ && State(name, 1000) != QZ_STATE_READY && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ok = !stop_ && State(name, 1000) == QZ_STATE_READY;
        if (!ok)
            why = "the board did not come up";
    }
    if (ok) {
        why = LoadModules(name);
        ok = why.empty();
    }
    for (const RunSpec &run : topo_.runs) {
        if (!ok || stop_)
            break;
        if (!Names(run, name, i + 1))
            continue;
        StepResult r = RunTool(run.args);
        if (r.exit != 0) {
            why = topo_.source + ":" + std::to_string(run.line) + ": " + run.args[0] +
                  " failed (exit " + std::to_string(r.exit) + "): " + r.out;
            ok = false;
        }
    }
    pid_t now = BoardPid(name);
    {
        std::lock_guard<std::mutex> g(lock_);
        b.board = now;
        b.lost = now < 0;
        b.goneMs = 0;
        b.restarting = false;
    }
    if (!ok) {
        *err = name + ": restart failed: " + why;
        Report(*err);
        return false;
    }
    Report(name + ": up again (board process " + std::to_string(now) + ")");
    return true;
}

// The watcher's part: a board whose daemon ended, or whose board process stayed gone, is
// restarted while the topology allows it. Called without the lock.
void Launcher::RestartTheDead()
{
    for (size_t i = 0; i < boards_.size() && !stop_; i++) {
        BoardRun &b = boards_[i];
        bool dead;
        {
            std::lock_guard<std::mutex> g(lock_);
            dead = !b.restarting && (b.daemon < 0 || (b.board < 0 && b.goneMs >= kGoneMs));
        }
        if (!dead)
            continue;
        if (b.restarts >= topo_.restart) {
            if (!b.givenUp)
                Report(b.name + ": not restarted again (" + std::to_string(b.restarts) + " of " +
                       std::to_string(topo_.restart) + " restarts made)");
            b.givenUp = true;
            continue;
        }
        b.restarts++;
        std::string err;
        Restart(b.name, &err);
    }
}

// The control socket: one command a connection ("restart BOARD"), answered with one line.
void Launcher::Serve()
{
    while (!stop_) {
        pollfd p{control_, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        // (close-on-exec: the daemons a restart starts must not hold the connection open)
        int c = accept4(control_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        std::string line;
        char ch;
        pollfd q{c, POLLIN, 0};
        while (line.size() < 256 && poll(&q, 1, 2000) > 0 && read(c, &ch, 1) == 1 && ch != '\n')
            line += ch;
        std::vector<std::string> w = Words(line);
        std::string answer;
        if (w.size() == 2 && w[0] == "restart") {
            std::string err;
            answer = Restart(w[1], &err) ? "ok " + w[1] + " up again\n" : "error: " + err + "\n";
        } else {
            answer = "error: not 'restart BOARD'\n";
        }
        (void)!write(c, answer.data(), answer.size());
        close(c);
    }
}

bool Launcher::Listen(std::string *err)
{
    std::string path = ControlPath(opt_.runDir);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        *err = "control socket " + path + " is too long";
        return false;
    }
    memcpy(a.sun_path, path.c_str(), path.size());
    unlink(path.c_str());
    control_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (control_ < 0 || bind(control_, (sockaddr *)&a, sizeof a) != 0 || listen(control_, 4) != 0) {
        *err = "control socket " + path + ": " + strerror(errno);
        if (control_ >= 0)
            close(control_);
        control_ = -1;
        return false;
    }
    return true;
}

std::string ControlPath(const std::string &runDir)
{
    return runDir + "/sock/qzlaunch.sock";
}

int AskLauncher(const std::string &runDir, const std::string &command, std::string *answer)
{
    std::string path = ControlPath(Absolute(runDir));
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        *answer = "error: " + path + " is too long";
        return 2;
    }
    memcpy(a.sun_path, path.c_str(), path.size());
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0 || connect(s, (sockaddr *)&a, sizeof a) != 0) {
        *answer = path + ": " + strerror(errno);
        if (s >= 0)
            close(s);
        return 1;
    }
    std::string line = command + "\n";
    (void)!write(s, line.data(), line.size());
    answer->clear();
    char buf[512];
    ssize_t n;
    while ((n = read(s, buf, sizeof buf)) > 0)
        answer->append(buf, (size_t)n);
    close(s);
    return answer->rfind("ok", 0) == 0 ? 0 : 1;
}

}  // namespace qzlaunch
