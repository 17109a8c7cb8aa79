// The board link: the bell connection to the board process, the models of the two register
// resources the driver writes (processor registers and CPLD), the board's reset line and the
// board process itself.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hdf_internal.h"
#include "plat/spin.h"

extern char **environ;

namespace hdf {

namespace {

constexpr uint32_t kMsir0 = 0x41600u;    // shared message signal register 0: host interrupt
constexpr uint32_t kCpldMpcReset = 5u;   // processor reset control
constexpr uint8_t kResetPulse = 0x02u;   // held asserted until the driver clears it
constexpr uint8_t kRestartFailed = 0x80u; // read back: the board process did not restart

// A word for /bin/sh, quoted.
std::string ShellWord(const std::string &s)
{
    std::string q = "'";
    for (char ch : s)
        q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

// /bin/sh -c command; in a process group of its own when group is set.
pid_t SpawnShell(const std::string &command, bool group)
{
    std::string sh = "/bin/sh", dashc = "-c", cmd = command;
    char *argv[] = {sh.data(), dashc.data(), cmd.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (group) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
        posix_spawnattr_setpgroup(&attr, 0);
    } else {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    pid_t pid = -1;
    int r = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    return r == 0 ? pid : -1;
}

} // namespace

BoardLink::BoardLink(Platform *platform, const HostConfig &config)
    : platform_(platform), config_(config)
{
    hostbell_init(&listener_);
    hostbell_init(&conn_);
}

BoardLink::~BoardLink()
{
    Stop();
}

bool BoardLink::Start(std::string *err)
{
    if (pipe2(wakeFd_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *err = "cannot create the board link's wake-up pipe";
        return false;
    }
    int r = hostbell_listen(&listener_, config_.bellPath.c_str());
    if (r != 0) {
        *err = config_.bellPath + ": cannot listen (" + strerror(-r) + ")";
        return false;
    }
    stop_ = false;
    thread_ = std::thread(&BoardLink::Loop, this);
    return true;
}

void BoardLink::Stop()
{
    if (thread_.joinable()) {
        stop_ = true;
        char b = 'x';
        (void)!write(wakeFd_[1], &b, 1);
        thread_.join();
    }
    std::lock_guard<std::mutex> g(lock_);
    hostbell_close(&conn_);
    state_ = State::None;
    if (listener_.fd >= 0) {
        hostbell_close(&listener_);
        unlink(config_.bellPath.c_str());
    }
    KillChildLocked();
    for (int &fd : wakeFd_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void BoardLink::Loop()
{
    PLAT_SPIN spin = PLAT_SPIN_INIT;
    while (!stop_) {
        pollfd p[3];
        int n = 0;
        p[n++] = pollfd{wakeFd_[0], POLLIN, 0};
        p[n++] = pollfd{listener_.fd, POLLIN, 0};
        int connFd;
        short events;
        {
            std::lock_guard<std::mutex> g(lock_);
            connFd = conn_.fd;
            events = hostbell_events(&conn_);
        }
        if (connFd >= 0)
            p[n++] = pollfd{connFd, events, 0};
        // While the board is busy with the host its next bell is looked for a little while
        // before the thread sleeps; a doorbell that may wait is rung when it is due.
        uint64_t due;
        {
            std::lock_guard<std::mutex> g(lock_);
            due = soonDue_;
        }
        int got = plat_spin_poll(&spin, p, (nfds_t)n, 200, due);
        if (due != 0 && plat_spin_now_ns() >= due) {
            std::unique_lock<std::mutex> g(lock_);
            if (soonDue_ != 0 && plat_spin_now_ns() >= soonDue_) {
                g.unlock();
                CcsrWrite(HOSTBELL_MSIIR, HOSTBELL_MSIIR_DOORBELL);
            }
        }
        if (stop_)
            break;
        {
            std::lock_guard<std::mutex> g(lock_);
            ReapChildLocked();
        }
        if (got <= 0)
            continue;
        if (p[0].revents != 0) {
            char buf[16];
            while (read(wakeFd_[0], buf, sizeof buf) > 0) {
            }
        }
        if (p[1].revents & POLLIN)
            Accept();
        if (n == 3 && (p[2].revents & POLLOUT)) {
            // bells the socket could not take when they were rung
            std::lock_guard<std::mutex> g(lock_);
            if (conn_.fd == connFd)
                (void)hostbell_flush(&conn_);
        }
        if (n == 3 && (p[2].revents & ~POLLOUT) != 0) {
            // Everything the board has sent so far, then back to waiting.
            for (int i = 0; i < 256; i++) {
                HOSTBELL_MSG m;
                int r;
                {
                    std::lock_guard<std::mutex> g(lock_);
                    if (conn_.fd != connFd)
                        break;
                    r = hostbell_recv(&conn_, &m, 0);
                }
                if (r == 0)
                    break;
                if (r < 0) {
                    DropConnection(true);
                    break;
                }
                OnMessage(m);
            }
        }
    }
}

void BoardLink::Accept()
{
    HOSTBELL c;
    int r = hostbell_accept(&listener_, &c);
    if (r == -EPERM) {
        DbgPrint(1, "hdf: board connection of another user refused\n");
        return;
    }
    if (r != 0)
        return;
    std::lock_guard<std::mutex> g(lock_);
    if (conn_.fd >= 0) {
        hostbell_close(&c); // one board at a time; a restarted board tries again
        return;
    }
    conn_ = c;
    state_ = State::None;
    helloSeen_ = false;
    helloRunning_ = false;
}

void BoardLink::OnMessage(const HOSTBELL_MSG &m)
{
    std::unique_lock<std::mutex> lk(lock_);
    if (!helloSeen_) {
        if (m.kind != HOSTBELL_HELLO) {
            lk.unlock();
            DropConnection(false);
            return;
        }
        helloSeen_ = true;
        helloRunning_ = (m.a & HOSTBELL_HELLO_RUNNING) != 0;
        state_ = State::Held;
        DbgPrint(3, "hdf: board process %u connected%s\n", m.b, helloRunning_ ? " (running)" : "");
        if (resetAsserted_)
            return; // released when the driver ends the reset
        if (clean_ && inD0_ && !helloRunning_) {
            ReleaseLocked();
            return;
        }
        lk.unlock();
        Platform *p = platform_;
        p->PostPnp([p] { p->BoardArrived(); });
        return;
    }
    if (m.kind == HOSTBELL_INTR) {
        if (state_ != State::Running)
            return;
        TraceHop(HOSTWIN_HOP_DAEMON_INTR, 0);
        msir0_ |= 1u;
        lk.unlock();
        RaiseInterrupt(platform_->device);
    }
    // Anything else from the board has no meaning here and is ignored.
}

void BoardLink::DropConnection(bool lost)
{
    bool report;
    {
        std::lock_guard<std::mutex> g(lock_);
        report = lost && state_ == State::Running && !resetAsserted_;
        hostbell_close(&conn_);
        state_ = State::None;
        helloSeen_ = false;
        helloRunning_ = false;
    }
    if (report) {
        DbgPrint(2, "hdf: board process lost\n");
        Platform *p = platform_;
        p->PostPnp([p] { p->BoardLost(); });
    }
}

void BoardLink::SendLocked(uint32_t kind, uint32_t a, uint32_t b)
{
    if (conn_.fd < 0)
        return;
    int r = hostbell_send(&conn_, kind, a, b);
    if (r == 0 && hostbell_queued(&conn_) > 0) {
        // The board is behind: the loop sends the rest as its socket takes it.
        char w = 'w';
        (void)!write(wakeFd_[1], &w, 1);
    } else if (r == -ENOBUFS) {
        // A board that stopped reading for good: dropped; connecting again it gets its state.
        DbgPrint(2, "hdf: the board does not read its bell; connection dropped\n");
        shutdown(conn_.fd, SHUT_RDWR); // the loop sees the end and reports the board lost
    } else if (r != 0) {
        DbgPrint(2, "hdf: bell to the board failed (%d)\n", r);
    }
}

void BoardLink::ShutdownConnectionLocked()
{
    // The loop thread owns the descriptor: it sees the end and closes it.
    if (conn_.fd >= 0)
        shutdown(conn_.fd, SHUT_RDWR);
    state_ = State::None;
}

void BoardLink::ReleaseLocked()
{
    for (uint32_t r = 0; r < 256; r++) {
        if (cpldWritten_[r] && r != kCpldMpcReset)
            SendLocked(HOSTBELL_REGW, HOSTBELL_REGW_ADDR(HOSTBELL_CPLD, r), cpld_[r]);
    }
    SendLocked(HOSTBELL_GO, 0, 0);
    state_ = State::Running;
    helloRunning_ = false;
    clean_ = false;
    DbgPrint(3, "hdf: board released from reset\n");
}

bool BoardLink::SpawnChildLocked()
{
    // exec: the board process itself is the daemon's child, reaped when it is killed
    // the board file options naming the host window and bell follow the command's own
    pid_t pid = SpawnShell("exec " + config_.boardCmd + " --hostwin " + ShellWord(config_.windowPath) +
                               " --hostbell " + ShellWord(config_.bellPath),
                           true);
    if (pid < 0) {
        DbgPrint(1, "hdf: cannot start the board: %s\n", config_.boardCmd.c_str());
        return false;
    }
    child_ = pid;
    childGroup_ = pid;
    return true;
}

void BoardLink::KillChildLocked()
{
    if (childGroup_ > 0)
        kill(-childGroup_, SIGKILL);
    if (child_ > 0) {
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    child_ = -1;
    childGroup_ = -1;
}

void BoardLink::ReapChildLocked()
{
    if (child_ > 0 && waitpid(child_, nullptr, WNOHANG) == child_)
        child_ = -1; // the group may live on; it is killed at the next reset
}

bool BoardLink::RunResetCommand()
{
    pid_t pid = SpawnShell(config_.resetCmd, false);
    if (pid < 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BoardLink::AssertReset()
{
    std::unique_lock<std::mutex> lk(lock_);
    resetAsserted_ = true;
    restartFailed_ = false;
    bool running = state_ == State::Running || (state_ == State::Held && helloRunning_);
    bool ok = true;
    if (running || state_ == State::None) {
        if (!config_.boardCmd.empty()) {
            // Whatever process is there (running, hung, or still starting) makes way.
            ShutdownConnectionLocked();
            KillChildLocked();
            ok = SpawnChildLocked();
        } else if (!config_.resetCmd.empty()) {
            ShutdownConnectionLocked();
            lk.unlock();
            ok = RunResetCommand();
            lk.lock();
        } else if (running) {
            // The board process restarts itself on its processor's reset.
            SendLocked(HOSTBELL_REGW, HOSTBELL_REGW_ADDR(HOSTBELL_CPLD, kCpldMpcReset),
                       cpld_[kCpldMpcReset] | kResetPulse);
            ShutdownConnectionLocked();
        }
    }
    // A board that is held and has never run is in reset already.
    if (!ok) {
        restartFailed_ = true;
        DbgPrint(1, "hdf: the board did not restart\n");
    }
}

void BoardLink::DeassertReset()
{
    std::lock_guard<std::mutex> g(lock_);
    resetAsserted_ = false;
    clean_ = true;
    if (state_ == State::Held)
        ReleaseLocked();
}

void BoardLink::SetDeviceInD0(bool inD0)
{
    std::lock_guard<std::mutex> g(lock_);
    inD0_ = inD0;
    if (!inD0)
        clean_ = false;
}

bool BoardLink::Running() const
{
    std::lock_guard<std::mutex> g(lock_);
    return state_ == State::Running;
}

pid_t BoardLink::ChildPid() const
{
    std::lock_guard<std::mutex> g(lock_);
    return child_;
}

bool BoardLink::WaitsForDevice() const
{
    std::lock_guard<std::mutex> g(lock_);
    return state_ == State::Held && !resetAsserted_;
}

uint32_t BoardLink::CcsrRead(uint32_t offset)
{
    std::lock_guard<std::mutex> g(lock_);
    if (offset == kMsir0) {
        uint32_t v = msir0_;
        msir0_ = 0;
        return v;
    }
    auto it = ccsr_.find(offset);
    return it == ccsr_.end() ? 0 : it->second;
}

void BoardLink::DoorbellSoon()
{
    bool wake;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (state_ != State::Running || soonDue_ != 0)
            return; // the one waiting already covers this
        soonDue_ = plat_spin_now_ns() + kDoorbellSoonUs * 1000ull;
        wake = std::this_thread::get_id() != thread_.get_id();
    }
    if (wake) {
        // the link's thread may sleep in a longer wait: it looks at the due time again
        char w = 'w';
        (void)!write(wakeFd_[1], &w, 1);
    }
}

void BoardLink::CcsrWrite(uint32_t offset, uint32_t value)
{
    std::lock_guard<std::mutex> g(lock_);
    if (offset == HOSTBELL_MSIIR && value == HOSTBELL_MSIIR_DOORBELL)
        soonDue_ = 0; // this one rings for what waited as well
    if (offset == HOSTBELL_MSIIR) {
        // The doorbell and the NMI reach only a board that runs.
        if (state_ == State::Running && value == HOSTBELL_MSIIR_DOORBELL)
            TraceHop(HOSTWIN_HOP_DOORBELL, 0);
        if (state_ == State::Running)
            SendLocked(HOSTBELL_REGW, HOSTBELL_REGW_ADDR(HOSTBELL_CCSR, offset), value);
        return;
    }
    ccsr_[offset] = value;
}

uint8_t BoardLink::CpldRead(uint32_t offset)
{
    if (offset >= 256)
        return 0xFF;
    std::lock_guard<std::mutex> g(lock_);
    uint8_t v = cpld_[offset];
    if (offset == kCpldMpcReset && restartFailed_)
        v |= kRestartFailed;
    return v;
}

void BoardLink::CpldWrite(uint32_t offset, uint8_t value)
{
    if (offset >= 256)
        return;
    bool rise = false, fall = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (offset == kCpldMpcReset) {
            uint8_t old = cpld_[offset];
            cpld_[offset] = (uint8_t)(value & ~kRestartFailed);
            cpldWritten_[offset] = true;
            rise = (value & kResetPulse) && !(old & kResetPulse);
            fall = !(value & kResetPulse) && (old & kResetPulse);
        } else {
            cpld_[offset] = value;
            cpldWritten_[offset] = true;
            if (state_ == State::Running)
                SendLocked(HOSTBELL_REGW, HOSTBELL_REGW_ADDR(HOSTBELL_CPLD, offset), value);
        }
    }
    if (rise)
        AssertReset();
    if (fall)
        DeassertReset();
}

} // namespace hdf
