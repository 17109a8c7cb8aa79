// The serial line's backends: nothing (output kept for tests), the board process's terminal,
// or a pseudo-terminal. One reader thread per line moves typed bytes into the UART's receive
// FIFO, waiting while it is full.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <thread>

#include "duart_int.h"
#include "plat/duart_line.h"

namespace {

// Carries bytes between UART 0 and the backend chosen by the serial setting. duart_line_open picks
// the backend, duart_line_start launches the reader thread if there is an input descriptor, and
// duart_line_close stops it before releasing anything. Input goes from the descriptor through
// reader_loop into duart_rx_push; output comes through duart_line_write to a descriptor, or to a
// kept buffer when there is no line. The plat_ calls work on the shared Taken record, which
// outlives the line.
enum class Kind { None, Stdio, Pty };

constexpr size_t kKeepBytes = 64 * 1024;
// Also bounds how long closing waits, since an idle reader looks at the stop flag once per period.
constexpr int kPollMs = 50;

// mu guards the other fields. uart is set only between duart_line_start and duart_line_close.
struct Taken {
    std::mutex mu;
    std::string out;
    std::string pty;
    DuartState *uart = nullptr;
    int present = 0;
};

Taken &taken()
{
    static Taken *t = new Taken;  // never destroyed: tests read it after the models are gone
    return *t;
}

/* The terminal's settings before the board took it over, restored however the process ends. */
struct termios g_saved_tty;
bool g_tty_saved;

// Can run more than once, from closing the line, at exit or in a signal handler; it does nothing
// until settings were saved.
void restore_tty(void)
{
    if (g_tty_saved)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_tty);
}

// Restoring the default action and raising again lets the process still die from the signal, so
// its parent sees the usual status.
void restore_and_reraise(int sig)
{
    restore_tty();
    signal(sig, SIG_DFL);
    raise(sig);
}

/* Typed keys go to the board as they are (Enter as carriage return, no local echo: the board
 * echoes); ^C still ends the board process, which gives the terminal back. */
void take_terminal(void)
{
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved_tty) != 0)
        return;
    // Set before the handlers are installed, so a signal arriving right after can already restore
    // the terminal.
    g_tty_saved = true;
    atexit(restore_tty);
    signal(SIGINT, restore_and_reraise);
    signal(SIGTERM, restore_and_reraise);
    signal(SIGHUP, restore_and_reraise);
    struct termios raw = g_saved_tty;
    // ISIG is left on, which is what keeps ^C working. Clearing IXON below lets ^S and ^Q reach
    // the board.
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void write_all(int fd, const uint8_t *b, size_t n)
{
    while (n) {
        ssize_t w = write(fd, b, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;  // a line nobody listens to loses what is sent, like a real one
        b += w;
        n -= (size_t)w;
    }
}

}  // namespace

struct DuartLine {
    Kind kind = Kind::None;
    int in_fd = -1, out_fd = -1;
    int slave_fd = -1;   // held open so the pty stays usable with nobody attached
    std::string link;
    // Atomic because the closing thread sets it while the reader polls it.
    std::atomic<bool> stop{false};
    std::thread reader;
    DuartState *uart = nullptr;
};

namespace {

void reader_loop(DuartLine *line)
{
    uint8_t buf[256];
    while (!line->stop.load()) {
        struct pollfd p = {line->in_fd, POLLIN, 0};
        int r = poll(&p, 1, kPollMs);
        if (r <= 0)
            continue;
        ssize_t n = read(line->in_fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // On a pseudo-terminal this is treated as temporary; the sleep keeps the loop from
        // spinning.
        if (n <= 0) {
            if (line->kind == Kind::Stdio)
                return;  // end of input: the line goes quiet
            usleep(kPollMs * 1000);
            continue;
        }
        // Most terminals send DEL for the backspace key; the board's line editing knows BS.
        for (ssize_t i = 0; i < n; i++)
            if (buf[i] == 0x7F)
                buf[i] = 0x08;
        // A push may take only part: 20 bytes into an empty 16-byte FIFO leave 4 to retry once
        // there is room. Checking stop here lets a close finish even if the board never reads.
        size_t done = 0;
        while (done < (size_t)n && !line->stop.load()) {
            done += duart_rx_push(line->uart, buf + done, (size_t)n - done);
            if (done < (size_t)n)
                duart_rx_wait_room(line->uart, kPollMs);
        }
    }
}

bool open_pty(DuartLine *line, std::string *err)
{
    int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
        *err = std::string("serial: no pseudo-terminal: ") + strerror(errno);
        if (m >= 0)
            close(m);
        return false;
    }
    const char *name = ptsname(m);
    int s = name ? open(name, O_RDWR | O_NOCTTY) : -1;
    if (s < 0) {
        *err = std::string("serial: cannot open the pseudo-terminal's slave: ") + strerror(errno);
        close(m);
        return false;
    }
    struct termios t;
    // Raw mode on the slave prevents echo and newline translation of the board's bytes.
    if (tcgetattr(s, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(s, TCSANOW, &t);
    }
    // With the buffer full, a write now fails at once and write_all drops the byte instead of
    // blocking the board.
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    line->in_fd = line->out_fd = m;
    line->slave_fd = s;
    std::string pty = name;
    if (!line->link.empty()) {
        // symlink fails if the name exists, so a link left from an earlier run is removed first.
        unlink(line->link.c_str());
        if (symlink(pty.c_str(), line->link.c_str()) != 0) {
            *err = "serial: cannot link " + line->link + ": " + strerror(errno);
            // The caller only deletes the line after a failure, so both descriptors must be closed
            // here.
            close(m);
            close(s);
            return false;
        }
    }
    fprintf(stderr, "serial: UART 0 on %s%s%s\n", pty.c_str(), line->link.empty() ? "" : " as ",
            line->link.c_str());
    std::lock_guard<std::mutex> l(taken().mu);
    taken().pty = pty;
    return true;
}

}  // namespace

DuartLine *duart_line_open(const std::string &where, std::string *err)
{
    DuartLine *line = new (std::nothrow) DuartLine;
    if (!line) {
        *err = "serial: no memory";
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> l(taken().mu);
        taken().out.clear();
        taken().pty.clear();
    }
    if (where.empty() || where == "none") {
        line->kind = Kind::None;
    } else if (where == "stdio") {
        line->kind = Kind::Stdio;
        line->in_fd = STDIN_FILENO;
        line->out_fd = STDOUT_FILENO;
        take_terminal();
    } else if (where == "pty" || where.rfind("pty:", 0) == 0) {
        line->kind = Kind::Pty;
        // "pty:LINK" gives "LINK"; plain "pty" and "pty:" give no link.
        line->link = where.size() > 4 ? where.substr(4) : "";
        if (!open_pty(line, err)) {
            delete line;
            return nullptr;
        }
    } else {
        *err = "serial: '" + where + "' is none of none, stdio, pty, pty:LINK";
        delete line;
        return nullptr;
    }
    return line;
}

void duart_line_start(DuartLine *line, DuartState *s)
{
    // Must be set before the thread starts, as reader_loop uses it without a lock.
    line->uart = s;
    {
        std::lock_guard<std::mutex> l(taken().mu);
        taken().uart = s;
        taken().present = line->kind != Kind::None;
    }
    if (line->in_fd >= 0)
        line->reader = std::thread(reader_loop, line);
}

void duart_line_close(DuartLine *line)
{
    if (!line)
        return;
    line->stop.store(true);
    // The reader uses the line and its descriptors, so it must have ended before they are closed
    // and deleted.
    if (line->reader.joinable())
        line->reader.join();
    {
        std::lock_guard<std::mutex> l(taken().mu);
        taken().uart = nullptr;
        taken().present = 0;
    }
    if (line->kind == Kind::Pty) {
        // in_fd and out_fd are the same master descriptor here, so it is closed once.
        close(line->in_fd);
        close(line->slave_fd);
        if (!line->link.empty())
            unlink(line->link.c_str());
    }
    if (line->kind == Kind::Stdio)
        restore_tty();
    delete line;
}

void duart_line_write(DuartLine *line, uint8_t byte)
{
    if (line->kind == Kind::None) {
        std::lock_guard<std::mutex> l(taken().mu);
        std::string &out = taken().out;
        // Drops the oldest bytes to make room for one: at 65536 kept bytes it erases 1, and the
        // push brings the size back to 65536.
        if (out.size() >= kKeepBytes)
            out.erase(0, out.size() - kKeepBytes + 1);
        out.push_back((char)byte);
        return;
    }
    write_all(line->out_fd, &byte, 1);
}

void plat_duart_line_inject(const char *bytes, size_t n)
{
    const uint8_t *b = (const uint8_t *)bytes;
    size_t done = 0;
    // Gives up after 2000 rounds of at most 5 ms waiting, about 10 seconds, and drops what is
    // left. The UART is looked up anew in each round, so closing the line ends the loop.
    for (int spins = 0; done < n && spins < 2000; spins++) {
        DuartState *s;
        {
            std::lock_guard<std::mutex> l(taken().mu);
            s = taken().uart;
        }
        if (!s)
            return;
        done += duart_rx_push(s, b + done, n - done);
        if (done < n)
            duart_rx_wait_room(s, 5);
    }
}

// Swapping empties the buffer, so each byte is returned once. Only the backend without a line
// fills it.
std::string plat_duart_line_take(void)
{
    std::lock_guard<std::mutex> l(taken().mu);
    std::string out;
    out.swap(taken().out);
    return out;
}

extern "C" int plat_serial_present(void)
{
    std::lock_guard<std::mutex> l(taken().mu);
    return taken().present;
}

// Empty unless a pseudo-terminal was opened; the name stays after closing, until the next open
// clears it.
std::string plat_duart_line_pty(void)
{
    std::lock_guard<std::mutex> l(taken().mu);
    return taken().pty;
}
