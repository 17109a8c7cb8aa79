// The launcher: start, watch and stop a topology.
#include "launcher.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "plat/board_config.h"
#include "plat/fault.h"
#include "proc.h"
#include "qzchan/qzchan.h"
#include "qzdrvctl.h"
#include "qzdrvif.h"
#include "relay.h"

namespace qzlaunch {

namespace {

// Brings a topology up as a set of processes and takes it down again. Start prepares directories,
// Ethernet items and board files, starts relays and one daemon for each board, waits until the
// boards are ready, then loads modules and runs the topology's tools. From then on a watcher
// thread follows the processes beside a server thread; Stop sets stop_ and joins both. The threads
// share boards_ and the report list, which the watcher and Report change under lock_. One object
// holds one run at a time, so a second Start needs a Stop before it.
constexpr uint32_t kNoAnswer = 0xFFFFFFFFu;
// sun_path also has to hold the closing zero byte, so one character less is usable: 107 on Linux.
constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// Needed because the board command is handed on as one string. A single quote inside closes the
// quoting, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string ShellWord(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The predicate runs before the clock is looked at, so it is tried at least once even with ms at
// 0. A slow predicate can overrun ms, as time is checked only between tries.
bool Eventually(const std::function<bool()> &pred, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Steps back one newline at a time, and the closing newline of the file uses up one step:
// 'a\nb\nc\n' with 2 gives '\nc\n'. The text kept starts with a newline, which puts it on a line
// of its own after the caller's colon. A file with fewer newlines comes back whole.
std::string Tail(const std::string &path, size_t lines)
{
    std::string s = ReadAll(path);
    size_t at = s.size();
    while (lines-- > 0 && at > 0) {
        at = s.rfind('\n', at - 1);
        if (at == std::string::npos) {
            at = 0;
            break;
        }
    }
    return s.substr(at);
}

}  // namespace

Launcher::Launcher() = default;

// A std::thread still joinable when destroyed ends the program, so the threads have to be joined
// here at the latest.
Launcher::~Launcher()
{
    Stop();
}

// The lock covers only the list, so the callback may call Reports. Callers must not hold lock_,
// which is not recursive. The callback can run on the watcher thread.
void Launcher::Report(const std::string &line)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        reports_.push_back(line);
    }
    if (opt_.report)
        opt_.report(line);
    else
        fprintf(stderr, "qzlaunch: %s\n", line.c_str());
}

// A copy, so that the caller can go through it while the watcher adds more.
std::vector<std::string> Launcher::Reports() const
{
    std::lock_guard<std::mutex> g(lock_);
    return reports_;
}

// The pointer leads into boards_. It holds from the time Start has filled the vector until the
// next Start clears it; Stop leaves the entries in place.
const BoardRun *Launcher::Board(const std::string &name) const
{
    for (const BoardRun &b : boards_) {
        if (b.name == name)
            return &b;
    }
    return nullptr;
}

// '@a/log.txt' becomes the run directory of board a plus '/log.txt', and '@a' the directory alone.
// A word that names no board comes back unchanged.
std::string Launcher::Expand(const std::string &word) const
{
    if (word.size() > 1 && word[0] == '@') {
        size_t slash = word.find('/');
        // The length leaves out the '@': in '@ab/x' the slash is at 3 and the name is 2 long.
        // Without a slash npos is passed on, which takes the rest of the word.
        const BoardRun *b = Board(word.substr(1, slash == std::string::npos ? slash : slash - 1));
        if (b != nullptr)
            return b->dir + (slash == std::string::npos ? "" : word.substr(slash));
    }
    return word;
}

// The text is gathered in memory, written, then loaded back with the board's own parser, so that a
// bad setting is reported before any daemon starts. It also fills sockets_ for Stop.
bool Launcher::WriteBoardFile(const BoardRun &b, const BoardSpec &s, std::string *err)
{
    std::string text = "# Made by qzlaunch for board " + b.name + " of " + topo_.source +
                       ": every connection of the board is named here.\n";
    if (!s.file.empty())
        text += "# from " + s.file + "\n" + ReadAll(s.file) + "\n# the topology's settings\n";
    text += "name " + b.name + "\n";
    bool serial = false;
    for (const auto &kv : s.settings) {
        text += kv.first + " " + kv.second + "\n";
        serial = serial || kv.first == "serial";
    }
    if (!serial)
        text += "serial pty:" + b.console + "\n";
    if (topo_.clock_rate != 0)  // one rate for the whole topology
        text += "clock_rate " + std::to_string(topo_.clock_rate) + "\n";
    text += "hostwin " + b.dir + "/window\n";
    text += "hostbell " + b.dir + "/bell\n";
    text += "fault " + b.fault + "\n";
    text += "pcap " + b.pcap + "\n";
    // The board's index comes from pointer distance, so s must be an element of topo_.boards and
    // not a copy. It selects the board's MAC addresses.
    text += eth_->BoardLines(topo_, b.name, (size_t)(&s - topo_.boards.data()));
    std::string sock = opt_.runDir + "/sock";
    for (const CableSpec &c : topo_.cables) {
        // Both ends build the same path, with end a first: for a cable from x trunk 0 to y trunk
        // 1, x listens on cable-x.0-y.1 and y connects to it.
        std::string path = sock + "/cable-" + c.a.board + "." + std::to_string(c.a.trunk) + "-" +
                           c.b.board + "." + std::to_string(c.b.trunk);
        if (c.a.board == b.name)
            text += "cable " + std::to_string(c.a.trunk) + " listen " + path + "\n";
        if (c.b.board == b.name)
            text += "cable " + std::to_string(c.b.trunk) + " connect " + path + "\n";
    }
    for (const BusSpec &bus : topo_.buses) {
        for (const std::string &m : bus.boards) {
            if (m == b.name)
                text += "bus " + sock + "/bus-" + bus.name + "\n";
        }
    }
    for (const PortSpec &p : topo_.ports) {
        if (p.at.board == b.name) {
            std::string path = p.path[0] == '/' ? p.path : opt_.runDir + "/" + p.path;
            // These sockets may lie outside RUN/sock, so Stop cannot find them by directory and
            // needs this list.
            sockets_.push_back(path);
            if (path.size() > kMaxSocketPath) {
                *err = topo_.source + ":" + std::to_string(p.line) + ": hdlc-port socket " + path +
                       " is longer than " + std::to_string(kMaxSocketPath) + " characters";
                return false;
            }
            text += "hdlc_port " + std::to_string(p.at.trunk) + " " + p.slots + " " + path + "\n";
        }
    }
    // every socket path must fit an address
    for (const std::string &l : {b.dir + "/bell", b.fault, b.socket, sock + "/cable-x"}) {
        if (l.size() > kMaxSocketPath) {
            *err = b.name + ": socket path " + l + " is longer than " +
                   std::to_string(kMaxSocketPath) + " characters; choose a shorter run directory";
            return false;
        }
    }
    std::ofstream(b.boardFile) << text;
    PLAT_BOARD_CFG probe;
    if (!plat_board_cfg_load(&probe, b.boardFile, err))
        return false;
    return true;
}

// The key file's board number (HlkCp), its other settings kept.
static bool SetBoardNumber(const std::string &path, size_t number, std::string *err)
{
    // A missing file reads as empty, so the first start makes one that holds only the number.
    std::ifstream in(path);
    std::string text, line;
    while (std::getline(in, line))
        if (line.compare(0, 5, "HlkCp") != 0)
            text += line + "\n";
    in.close();
    std::ofstream out(path, std::ios::trunc);
    out << text << "HlkCp = " << number << "\n";
    if (!out) {
        *err = path + ": cannot write the board number";
        return false;
    }
    return true;
}

// The daemon is given the board command and runs the board itself. Success here means only that
// the daemon's socket exists and its process lives; Start waits for the board afterwards.
bool Launcher::StartBoard(BoardRun &b, const BoardSpec &s, std::string *err)
{
    std::string cmd = (s.cmd.empty() ? opt_.boardCmd : s.cmd) + " --board " + ShellWord(b.boardFile);
    // the device published by the board's name, so that host tools find it by its number
    std::vector<std::string> args{opt_.daemon, "--dir", b.dir, "--interface-dir", DevicesDir(),
                                  "--name", b.name};
    args.insert(args.end(), s.daemonArgs.begin(), s.daemonArgs.end());
    args.push_back("--board-cmd");
    args.push_back(cmd);
    b.daemon = Spawn(args, b.daemonLog);
    if (b.daemon < 0) {
        *err = b.name + ": cannot start " + opt_.daemon;
        return false;
    }
    // The wait also ends when the daemon dies, to save the full 10 s, so Alive is asked again to
    // tell the two outcomes apart.
    if (!Eventually([&] { return access(b.socket.c_str(), F_OK) == 0 || !Alive(b.daemon); }, 10000) ||
        !Alive(b.daemon)) {
        *err = b.name + ": the driver daemon did not start:" + Tail(b.daemonLog, 5);
        return false;
    }
    if (s.logReceiver) {
        std::string qzlog = opt_.toolDir + "/qzlog/qzlog";
        b.log = Spawn({qzlog, "--dir", b.dir}, s.logToTerminal ? "" : b.logOut);
        if (b.log < 0) {
            *err = b.name + ": cannot start " + qzlog;
            return false;
        }
    }
    return true;
}

bool Launcher::Start(const Topology &t, const Options &o, std::string *err)
{
    if (started_) {
        *err = "started already";
        return false;
    }
    topo_ = t;
    opt_ = o;
    boards_.clear();
    relays_.clear();
    sockets_.clear();
    // The paths of the run are built from this one and go into other processes' arguments and
    // files, so they must not depend on a current directory.
    opt_.runDir = Absolute(opt_.runDir);
    started_ = true;
    stop_ = false;
    // Writing to a socket whose other end has gone would otherwise kill the launcher; now the
    // write fails with EPIPE. This holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
    // Every failure from here on goes through this, so a half-made run is taken down and the
    // object can be started again. why is often *err itself, which string assignment allows.
    auto fail = [&](const std::string &why) {
        *err = why;
        Stop();
        return false;
    };
    if (!MakeDirs(opt_.runDir + "/sock", err) || !MakeDirs(DevicesDir(), err))
        return fail(*err);
    // Only the owner can enter the run directory, and so reach the sockets in it.
    chmod(opt_.runDir.c_str(), 0700);
    setenv("QZ_DEVICES", DevicesDir().c_str(), 1); // for the steps

    eth_ = std::make_unique<EthNet>(opt_.runDir);
    if (!eth_->Start(topo_, err))
        return fail(*err);
    for (const BoardSpec &s : topo_.boards) {
        BoardRun b;
        b.name = s.name;
        b.dir = s.dir.empty() ? opt_.runDir + "/" + s.name : Absolute(s.dir);
        b.boardFile = b.dir + "/board.cfg";
        b.socket = b.dir + "/qzdriver.sock";
        b.console = b.dir + "/ttyS0";
        b.fault = b.dir + "/fault.sock";
        b.pcap = b.dir + "/pcap";
        b.daemonLog = b.dir + "/daemon.log";
        b.logOut = s.logToTerminal ? "(terminal)" : b.dir + "/log.txt";
        if (!MakeDirs(b.pcap, err))
            return fail(*err);
        unlink((b.pcap + "/" + b.name + ".pcap").c_str());  // a run's capture starts new; a
                                                            // restarted board appends to it
        if (s.dir.empty())
            chmod(b.dir.c_str(), 0700);  // a directory the caller names keeps its mode
        // boards are numbered 1, 2, ... in the topology's order, at every start
        if (!SetBoardNumber(b.dir + "/hlk.key", boards_.size() + 1, err))
            return fail(*err);
        boards_.push_back(b);
    }
    // boards_ and topo_.boards match by index, here and where the daemons start, so neither may be
    // reordered alone.
    for (size_t i = 0; i < boards_.size(); i++) {
        if (!WriteBoardFile(boards_[i], topo_.boards[i], err))
            return fail(*err);
    }
    // The relays are up before any daemon starts, so the bus sockets named in the board files are
    // there for the boards.
    for (const BusSpec &bus : topo_.buses) {
        relays_.push_back(std::make_unique<Relay>(opt_.runDir + "/sock/bus-" + bus.name));
        if (!relays_.back()->Start(err))
            return fail(*err);
    }
    for (size_t i = 0; i < boards_.size(); i++) {
        if (!StartBoard(boards_[i], topo_.boards[i], err))
            return fail(*err);
    }
    // All daemons were started before the first wait, so the boards come up side by side. upMs
    // counts anew for each board, and a dead daemon ends its wait early.
    for (BoardRun &b : boards_) {
        bool up = Eventually([&] { return State(b.name, 1000) == QZ_STATE_READY || !Alive(b.daemon); },
                             opt_.upMs);
        if (!up || !Alive(b.daemon))
            return fail(b.name + ": the board did not come up:" + Tail(b.daemonLog, 8));
        // The daemon started the board, so its pid has to be found through the board file among
        // its arguments. Setting it now keeps the watcher's first round from reporting it as a
        // change.
        std::vector<pid_t> p = FindByArgument(b.boardFile);
        b.board = p.empty() ? -1 : p[0];
    }
    std::string loadErr = LoadModules();
    if (!loadErr.empty())
        return fail(loadErr);
    for (const RunSpec &run : topo_.runs) {
        StepResult r = RunTool(run.args);
        if (r.exit != 0)
            return fail(topo_.source + ":" + std::to_string(run.line) + ": " + run.args[0] +
                        " failed (exit " + std::to_string(r.exit) + "): " + r.out);
    }
    if (!eth_->RunItems(topo_, err))
        return fail(*err);
    if (!Listen(err))
        return fail(*err);
    // The watcher starts last, which lets the steps above change boards_ without taking lock_.
    watcher_ = std::thread(&Launcher::Watch, this);
    server_ = std::thread(&Launcher::Serve, this);
    return true;
}

// Report takes lock_ itself, so the lock is let go around each call to it. The loop's references
// live on through that gap, so boards_ must not change size while this thread runs.
void Launcher::Watch()
{
    constexpr int kPollMs = 200;
    while (!stop_) {
        // Ten sleeps of 20 ms instead of one of 200, so that Stop does not wait long for the join.
        for (int i = 0; i < 10 && !stop_; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs / 10));
        if (stop_)
            break;
        std::unique_lock<std::mutex> g(lock_);
        for (BoardRun &b : boards_) {
            if (b.restarting)
                continue;
            if (b.daemon > 0) {
                // A time of 0 only looks; a result of 0 or more means the daemon ended. Its pid is
                // then dropped, as the system may give the number to another process.
                int s = WaitChild(b.daemon, 0);
                if (s >= 0) {
                    b.daemon = -1;
                    g.unlock();
                    Report(b.name + ": the driver daemon ended (status " + std::to_string(s) + ")");
                    g.lock();
                }
            }
            std::vector<pid_t> p = FindByArgument(b.boardFile);
            pid_t now = p.empty() ? -1 : p[0];
            // Counted before the test for a change, because a board that stays away is no change.
            // Three rounds without a process make 600; it adds up rounds, not clock time.
            b.goneMs = now < 0 ? b.goneMs + kPollMs : 0;
            if (now == b.board)
                continue;
            // A new pid means the old process ended even if no round saw it gone: from 100 to 200
            // both an end and a start are reported, from -1 to 200 only a start.
            pid_t was = b.board;
            b.board = now;
            b.lost = now < 0;
            g.unlock();
            if (was > 0)
                Report(b.name + ": board process " + std::to_string(was) + " ended");
            if (now > 0)
                Report(b.name + ": board process " + std::to_string(now) + " running");
            g.lock();
        }
        for (BoardRun &b : boards_) {
            if (!b.restarting && b.log > 0 && WaitChild(b.log, 0) >= 0)
                b.log = -1;
        }
        g.unlock();
        if (topo_.restart > 0)
            RestartTheDead();
    }
}

// The order matters: the threads end first, or the watcher would report and restart the boards
// being stopped, and relays and Ethernet go only after the boards that use them. Start calls this
// on failure too, so pids and threads may not be set yet.
void Launcher::Stop()
{
    if (!started_)
        return;
    stop_ = true;
    // Neither thread may call Stop, and so neither may a report callback made by Watch: a thread
    // cannot join itself.
    if (watcher_.joinable())
        watcher_.join();
    if (server_.joinable())
        server_.join();
    if (control_ >= 0)
        close(control_);
    control_ = -1;
    for (BoardRun &b : boards_) {
        StopChild(b.log, 2000);
        b.log = -1;
    }
    // All daemons get the signal before any is waited for, so they shut down together and the
    // waits do not add up.
    for (BoardRun &b : boards_) {
        if (b.daemon > 0)
            kill(b.daemon, SIGTERM);
    }
    for (BoardRun &b : boards_) {
        if (b.daemon > 0)
            b.daemonExit = StopChild(b.daemon, 5000);
        b.daemon = -1;
        // the daemon stops its board; one that outlived it is stopped here by its pid
        for (pid_t p : FindByArgument(b.boardFile)) {
            kill(p, SIGKILL);
            // This process was started by the daemon and not by the launcher, so its end is polled
            // for and not collected as a child's.
            Eventually([&] { return !Alive(p); }, 2000);
        }
        b.board = -1;
    }
    relays_.clear();
    eth_.reset();
    for (BoardRun &b : boards_)
        RemoveSockets(b.dir);
    RemoveSockets(opt_.runDir + "/sock");
    // a board killed by its daemon leaves its listening sockets behind
    for (const std::string &p : sockets_) {
        struct stat st;
        // The path comes from the topology and might name an ordinary file, so only a socket is
        // removed. lstat does not follow a link, so a link is left alone as well.
        if (lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            unlink(p.c_str());
    }
    sockets_.clear();
    started_ = false;
}

std::string Launcher::DevicesDir() const
{
    return opt_.runDir + "/devices";
}

std::vector<std::string> Launcher::Summary() const
{
    std::vector<std::string> out;
    for (const BoardRun &b : boards_) {
        out.push_back(b.name + ": run directory " + b.dir + ", channel files " + b.socket +
                      ", console " + b.console + ", pcap " + b.pcap + "/" + b.name +
                      ".pcap, log " + b.logOut);
    }
    return out;
}

// Searches afresh, since b->board can be a watcher round old.
pid_t Launcher::BoardPid(const std::string &name) const
{
    const BoardRun *b = Board(name);
    if (b == nullptr)
        return -1;
    std::vector<pid_t> p = FindByArgument(b->boardFile);
    return p.empty() ? -1 : p[0];
}

// -1 means no such bus, which differs from a bus with 0 members.
int Launcher::BusMembers(const std::string &bus) const
{
    for (const auto &r : relays_) {
        if (r->Path() == opt_.runDir + "/sock/bus-" + bus)
            return (int)r->Members();
    }
    return -1;
}

// Opens a new control channel for each question. An unknown board, a channel that does not open
// and a failed request all give kNoAnswer, so callers compare with the state they want.
uint32_t Launcher::State(const std::string &name, int openMs) const
{
    const BoardRun *b = Board(name);
    if (b == nullptr)
        return kNoAnswer;
    std::unique_ptr<qzchan::File> f;
    if (qzchan::File::OpenControl(b->socket, &f, openMs) != qzchan::kSuccess)
        return kNoAnswer;
    uint32_t state = 0;
    if (qzdrvctl::GetState(*f, &state) != qzchan::kSuccess)
        return kNoAnswer;
    return state;
}

// Each try may spend up to a second opening the channel, so the answer can come somewhat later
// than ms.
bool Launcher::WaitUp(const std::string &name, int ms) const
{
    return Eventually([&] { return State(name, 1000) == QZ_STATE_READY; }, ms);
}

// Each board's modules load in the topology's order, the boards side by side: a module goes to
// its board in hundreds of blocks, one exchange each. The error of the first failed load line,
// or "".
std::string Launcher::LoadModules(const std::string &only) const
{
    // perBoard[k] belongs to names[k]. The pointers lead into topo_.loads, which must stay as it
    // is until the threads are joined.
    std::vector<std::vector<const LoadSpec *>> perBoard;
    std::vector<std::string> names;
    for (const LoadSpec &l : topo_.loads) {
        if (!only.empty() && l.board != only)
            continue;
        size_t k = 0;
        while (k < names.size() && names[k] != l.board)
            k++;
        if (k == names.size()) {
            names.push_back(l.board);
            perBoard.emplace_back();
        }
        perBoard[k].push_back(&l);
    }
    // Sized before the threads start: each one writes only its own slot, so no lock is needed and
    // nothing moves.
    std::vector<std::pair<int, std::string>> failed(perBoard.size());
    std::vector<std::thread> loaders;
    for (size_t k = 0; k < perBoard.size(); k++) {
        loaders.emplace_back([this, &perBoard, &failed, k] {
            for (const LoadSpec *l : perBoard[k]) {
                std::string module = l->module;
                // An absolute path is used as it stands. A relative one is tried in topo_.dir
                // first and otherwise taken to be in moduleDir.
                if (module[0] != '/')
                    module = IsFile(topo_.dir + "/" + module) ? topo_.dir + "/" + module
                                                              : opt_.moduleDir + "/" + module;
                std::vector<std::string> args{opt_.toolDir + "/qzload/qzload", "--dir",
                                              Board(l->board)->dir};
                args.insert(args.end(), l->options.begin(), l->options.end());
                args.push_back(module);
                StepResult r = RunTool(args);
                if (r.exit != 0) {
                    failed[k] = {l->line, topo_.source + ":" + std::to_string(l->line) + ": loading " +
                                              module + " on " + l->board + " failed (exit " +
                                              std::to_string(r.exit) + "): " + r.out};
                    // Ends this board's list, as a later module may need the one that failed; the
                    // other boards carry on.
                    return;
                }
            }
        });
    }
    for (std::thread &t : loaders)
        t.join();
    const std::pair<int, std::string> *first = nullptr;
    for (const auto &f : failed)
        if (!f.second.empty() && (first == nullptr || f.first < first->first))
            first = &f;
    return first != nullptr ? first->second : "";
}

// Collects output until it ends or the time is up, then takes the exit status. An empty list gives
// a default StepResult and starts nothing.
StepResult Launcher::RunTool(const std::vector<std::string> &in, int timeoutMs) const
{
    StepResult r;
    std::vector<std::string> args;
    for (const std::string &w : in)
        args.push_back(Expand(w));
    if (args.empty())
        return r;
    // A bare name is tried as toolDir/NAME/NAME first, so 'qzload' finds the built tool; with no
    // such file it goes to Spawn unchanged.
    if (args[0].find('/') == std::string::npos) {
        std::string built = opt_.toolDir + "/" + args[0] + "/" + args[0];
        if (IsFile(built))
            args[0] = built;
    }
    int fd = -1;
    pid_t pid = Spawn(args, "", &fd);
    if (pid < 0) {
        r.out = "cannot start " + args[0];
        return r;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        // Worked out each turn against a fixed end, so a tool that keeps writing cannot stretch
        // its limit.
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                       until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            continue;
        ssize_t n = read(fd, buf, sizeof buf);
        // The output ends only when every process holding its other end has closed it, so a child
        // the tool leaves behind can keep this loop going until the limit.
        if (n <= 0)
            break;
        r.out.append(buf, (size_t)n);
    }
    close(fd);
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                   until - std::chrono::steady_clock::now()).count();
    // A tool can close its output before it exits, so it gets the rest of its time here.
    r.exit = WaitChild(pid, left > 0 ? left : 0);
    if (r.exit < 0) {
        r.exit = StopChild(pid, 1000);
        r.out += "\n(timed out after " + std::to_string(timeoutMs) + " ms)";
    }
    return r;
}

// Failures come back as text that starts with 'error: ', so a caller tells them apart by that
// prefix. The answer buffer is used on both paths.
std::string Launcher::Fault(const std::string &board, const std::string &command) const
{
    const BoardRun *b = Board(board);
    if (b == nullptr)
        return "error: no board " + board;
    char answer[512];
    if (plat_fault_ask(b->fault.c_str(), command.c_str(), 5000, answer, sizeof answer) != 0)
        return std::string("error: ") + answer;
    return answer;
}

}  // namespace qzlaunch
