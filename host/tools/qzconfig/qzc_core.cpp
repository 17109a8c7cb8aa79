// qzconfig's start, channel table, wait table, event loop, host-link callbacks, command file and
// keyboard.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "hlk/hlk.h"
#include "qzc.h"
#include "qzcli/qzcli.h"

namespace qzc {

namespace {

// Must be set before a channel is opened, because OnReceive and OnTransmit go through it to reach
// the console.
Console *gConsole = nullptr;

// The terminal's modes as they were, for the signal that ends the console.
termios gSavedTerm;
// Is -1 while there is nothing to restore, which tells OnSignal to leave the terminal alone.
int gSavedFd = -1;

void Pause(Console &c)
{
    if (c.io.pause != nullptr) {
        c.io.pause();
        return;
    }
    // nanosleep writes the time left back into t, so a signal resumes the wait instead of starting
    // the 100 ms again.
    timespec t{0, 100 * 1000 * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Cuts the text at 511 characters, not counting the file and line prefix. Each line is flushed at
// once, so output sent to a pipe or file keeps pace with the run.
void VSay(Console &c, FILE *to, bool failed, const char *fmt, va_list ap)
{
    char b[512];
    vsnprintf(b, sizeof b, fmt, ap);
    if (failed && c.line != 0) {
        c.fileFailed = true;
        fprintf(to, "%s:%u: ", c.fileName.c_str(), c.line);
    }
    fprintf(to, "%s\n", b);
    fflush(to);
}

void RestoreTerminal(Console &c)
{
    if (c.termSaved) {
        tcsetattr(c.io.in, TCSANOW, &c.saved);
        c.termSaved = false;
        gSavedFd = -1;
    }
}

// Puts the terminal back, then restores the default action and raises the signal again, so the
// process ends by that signal and its parent sees the true cause. The calls used here are ones
// POSIX allows in a signal handler.
void OnSignal(int sig)
{
    if (gSavedFd >= 0)
        tcsetattr(gSavedFd, TCSANOW, &gSavedTerm);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Console mode 0: nothing typed is shown or gathered into lines until the first key.
void KeyboardSetUp(Console &c)
{
    // Input from a pipe or file has no modes to change; termSaved then stays false, and LineMode
    // and RestoreTerminal leave the descriptor alone.
    if (!isatty(c.io.in) || tcgetattr(c.io.in, &c.saved) != 0)
        return;
    c.termSaved = true;
    gSavedTerm = c.saved;
    gSavedFd = c.io.in;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        signal(sig, OnSignal);
    tcflush(c.io.in, TCIFLUSH);
    termios t = c.saved;
    // Without ICANON, and with VMIN 1 and VTIME 0, a single key makes the descriptor readable, so
    // poll wakes at the first key and not at the end of a line.
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(c.io.in, TCSANOW, &t);
}

// Console mode 7 at the first key: the keys that came before it shown, lines edited and echoed.
void LineMode(Console &c, std::string *typed)
{
    c.lineMode = true;
    if (!c.termSaved)
        return;
    // Echo was off while these keys were typed, so they are read and printed by hand before the
    // modes change. They become the start of the line, already out of reach of the terminal's own
    // editing.
    int waiting = 0;
    if (ioctl(c.io.in, FIONREAD, &waiting) == 0 && waiting > 0) {
        typed->resize(static_cast<size_t>(waiting));
        ssize_t n = read(c.io.in, &(*typed)[0], typed->size());
        typed->resize(n > 0 ? static_cast<size_t>(n) : 0);
        fprintf(c.io.out, "%s", typed->c_str());
        fflush(c.io.out);
    }
    termios t = c.saved;
    t.c_lflag |= ICANON | ECHO;
    tcsetattr(c.io.in, TCSANOW, &t);
}

// A keyboard line of up to kKeyLine characters (the rest of a longer one dropped); false at the
// end of the input.
bool ReadKeyLine(Console &c, std::string *line)
{
    std::string typed;
    if (!c.lineMode)
        LineMode(c, &typed);
    size_t nl = typed.find('\n');
    bool whole = nl != std::string::npos;
    *line = typed.substr(0, whole ? nl : typed.size());
    // Reading one byte at a time stops exactly at the newline, so the following lines of piped
    // input stay in the descriptor for the next poll.
    while (!whole) {
        char ch;
        ssize_t n = read(c.io.in, &ch, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return !line->empty();
        if (ch == '\n')
            break;
        if (line->size() < kKeyLine)
            *line += ch;
    }
    if (line->size() > kKeyLine)
        line->resize(kKeyLine);
    return true;
}

int OnKeyboard(Console &c, uint16_t)
{
    std::string line;
    if (!ReadKeyLine(c, &line)) {
        // the end of the input: quit once the request in flight is answered
        c.inputEnded = true;
        // poll skips negative descriptors, so the entry keeps its place without waking the loop.
        // Left in, an input at its end would be ready on every pass.
        for (unsigned i = 0; i < c.nWaits; i++)
            if (c.waits[i].fd == c.io.in)
                c.waits[i].fd = -1;
        // With a request still in flight the loop runs on, and OnChannel quits once it is
        // answered.
        if (c.pending.func == 0)
            c.run = kQuit;
        return c.run;
    }
    while (!line.empty() && static_cast<unsigned char>(line.back()) < 32)
        line.pop_back();
    if (!line.empty())
        Dispatch(c, line.c_str());
    // When the command sent a request, the prompt waits: OnReceive calls NextCommand after the
    // last answer.
    if (c.run != kQuit && c.pending.func == 0)
        NextCommand(c);
    return c.run;
}

int OnChannel(Console &c, uint16_t handle)
{
    hlka_intr(handle);
    // Tested after hlka_intr, so an answer taken during that call can end the loop in the same
    // pass.
    return c.inputEnded && c.pending.func == 0 ? kQuit : kRunning;
}

// Marking each board as not open makes a second call harmless; QzconfigMain calls this twice after
// a normal run.
void CloseAll(Console &c)
{
    for (unsigned b = 1; b <= kMaxBoards; b++)
        if (c.chan[b] != kNotOpen) {
            hlk_close(c.chan[b]);
            c.chan[b] = kNotOpen;
        }
}

void Usage(FILE *to, const char *prog)
{
    fprintf(to, "QZ Configuration Utility V%d.%d\n", 2, 0);
    fprintf(to, "Usage:\n");
    fprintf(to, "  %s [-b board] [-c chan] [-f inputfile] [-v]\n", prog);
    fprintf(to, "where                                               [DEFAULT]\n");
    fprintf(to, "  -b : sets QZ board number to connect to           [board %d]\n", 1);
    fprintf(to, "  -c : sets host HLK channel number to attach to    [chan %d]\n", 3);
    fprintf(to, "  -f : sets an input filename of commands to issue  [NONE]\n");
    fprintf(to, "  -v : activates verbose mode                       [OFF]\n");
    fprintf(to, "  -k : register for keyboard input                  [OFF]\n");
}

} // namespace

Console::Console()
{
    // Zero cannot stand for closed, since OpenBoard accepts 0 as a handle. Boards count from 1, so
    // element 0 is spare.
    for (uint16_t &h : chan)
        h = kNotOpen;
}

Console *Current()
{
    return gConsole;
}

void Say(Console &c, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VSay(c, c.io.out, false, fmt, ap);
    va_end(ap);
}

void Fail(Console &c, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VSay(c, c.io.out, true, fmt, ap);
    va_end(ap);
}

// Only records the wish to stop: the caller runs on, and RunLoop and NextCommand notice at their
// next test. A later call replaces the exit code.
void End(Console &c, int code)
{
    c.ended = true;
    c.exitCode = code;
}

bool AddWait(Console &c, int fd, WaitCallback callback, uint16_t value)
{
    if (fd < 0 || c.nWaits == kMaxWaits)
        return false;
    // A descriptor may appear once only, as RunLoop serves the first ready entry and a second one
    // for it could be starved.
    for (unsigned i = 0; i < c.nWaits; i++)
        if (c.waits[i].fd == fd)
            return false;
    c.waits[c.nWaits++] = Wait{fd, callback, value};
    return true;
}

bool OpenBoard(Console &c, uint16_t board)
{
    if (board < 1 || board > kMaxBoards) {
        Fail(c, "Error: board number must be 1..32");
        return false;
    }
    if (c.chan[board] == kNotOpen) {
        int h = hlka_open(0, board, c.channel, OnReceive, OnTransmit);
        if (h < 0) {
            uint32_t e = hlk_get_last_error();
            const char *detail = hlk_get_error_detail();
            // These messages go to io.err and bypass Fail, so the failed mark and the line prefix
            // are done here by hand.
            if (c.line != 0) {
                c.fileFailed = true;
                fprintf(c.io.err, "%s:%u: ", c.fileName.c_str(), c.line);
            }
            fprintf(c.io.err, "ERROR: could not open driver.\n");
            fprintf(c.io.err, "       HLK error: %s\n", hlk_get_error_str(e));
            if (detail != nullptr && detail[0] != 0)
                fprintf(c.io.err, "       %s\n", detail);
            fflush(c.io.err);
            return false;
        }
        if (!AddWait(c, hlk_wait_obj(h), OnChannel, static_cast<uint16_t>(h))) {
            // Not yet recorded in chan, so CloseAll would not find this handle; it has to be
            // closed here.
            hlk_close(h);
            Fail(c, "ERROR: could not wait on board %u's channel", board);
            return false;
        }
        c.chan[board] = static_cast<uint16_t>(h);
    }
    c.board = board;
    return true;
}

void OnReceive(int handle, uint32_t key)
{
    Console &c = *gConsole;
    uint8_t buffer[1996];
    // Goes in as the room in the buffer and comes back as the number of bytes received.
    uint16_t length = sizeof buffer;
    if (hlka_get_data(handle, buffer, &length) == HLK_ERROR) {
        Say(c, "Receive error (%s)", hlk_get_error_str(hlk_get_last_error()));
        End(c, 1);
        return;
    }
    if (c.verbose)
        Say(c, "qzconfig-rxnotif: chkey=$%p, rxlen=%d", reinterpret_cast<void *>(uintptr_t(key)),
            length);
    // Only an answer that finishes a request moves on to the next command. A stray message with
    // nothing pending must not print another prompt or advance the file.
    bool was = c.pending.func != 0;
    RouteAnswer(c, buffer, length);
    if (was && c.pending.func == 0 && !c.ended)
        NextCommand(c);
}

void OnTransmit(int, uint32_t key, void *packet, uint32_t, int error)
{
    Console &c = *gConsole;
    if (c.verbose) {
        uint32_t e = error == -1 ? hlk_get_last_error() : static_cast<uint32_t>(error);
        Say(c, "qzconfig-txnotif: chkey=$%p, buffer=$%p, error=[%s]",
            reinterpret_cast<void *>(uintptr_t(key)), packet, hlk_get_error_str(e));
    }
    // The packet belongs to this callback once sent, so senders must allocate it with malloc and
    // not free it themselves.
    free(packet);
}

// Without a command file this prints the prompt. With one it runs lines until a command leaves a
// request pending, then returns; OnReceive calls it again after the last answer, and reading goes
// on where it stopped.
void NextCommand(Console &c)
{
    if (c.fileName.empty()) {
        if (!c.inputEnded) {
            fprintf(c.io.out, "(%d) qzconfig> ", c.board);
            fflush(c.io.out);
        }
        return;
    }
    if (c.file == nullptr) {
        c.file = fopen(c.fileName.c_str(), "r");
        if (c.file == nullptr) {
            Say(c, "Cannot open file %s", c.fileName.c_str());
            End(c, 1);
            return;
        }
        if (c.verbose)
            Say(c, "qzconfig-NextUserCommand: file (%s) opened successfully", c.fileName.c_str());
    }
    while (c.pending.func == 0 && !c.ended) {
        // Room for 256 characters, the newline and the terminating zero. A 256-character line thus
        // fits whole, while 257 bytes read without a newline at the end mean the line is too long.
        char b[kFileLine + 2];
        if (fgets(b, sizeof b, c.file) == nullptr) {
            if (ferror(c.file)) {
                Say(c, "ERROR: %d ($%X) while reading input file.", errno, errno);
                End(c, 1);
                return;
            }
            // the end of the file ends the program (the channels closed, then the 100 ms wait)
            c.line = 0;
            End(c, c.fileFailed ? 1 : 0);
            return;
        }
        c.line++;
        size_t n = strlen(b);
        if (n > kFileLine && b[n - 1] != '\n') {
            // longer than a line may be: refused whole, its rest skipped
            int ch;
            while ((ch = fgetc(c.file)) != EOF && ch != '\n') {
            }
            Fail(c, "ERROR: Line too long (more than %u characters)", kFileLine);
            continue;
        }
        // Strips trailing bytes below 32 or above 125, so line ends go but also a final '~' (126);
        // trailing spaces stay.
        while (n > 0 && (static_cast<unsigned char>(b[n - 1]) < 32 ||
                         static_cast<unsigned char>(b[n - 1]) > 125))
            b[--n] = 0;
        if (n == 0)
            continue;
        if (c.verbose)
            Say(c, "qzconfig-NextUserCommand: >>> %s", b);
        Dispatch(c, b);
    }
}

int RunLoop(Console &c)
{
    pollfd p[kMaxWaits];
    while (!c.ended) {
        // Rebuilt on each pass because callbacks can change the table, as OnKeyboard does at the
        // end of its input.
        for (unsigned i = 0; i < c.nWaits; i++)
            p[i] = pollfd{c.waits[i].fd, POLLIN, 0};
        int n = poll(p, c.nWaits, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // One entry is served per pass, the lowest ready one. Others are still ready at the next
        // poll, so nothing is lost.
        unsigned i = 0;
        while (n > 0 && i < c.nWaits && p[i].revents == 0)
            i++;
        if (n < 0 || (p[i].revents & POLLNVAL) != 0) {
            int e = n < 0 ? errno : EBADF;
            fprintf(c.io.err, "QZ_CORE - WaitForMultipleObjects failed %d\n", e);
            End(c, e);
            break;
        }
        int r = c.waits[i].callback(c, c.waits[i].value);
        // At a terminal, keys typed while the command ran are thrown away; piped input is left
        // alone, or the commands queued in it would vanish.
        if (c.waits[i].fd == c.io.in && isatty(c.io.in))
            tcflush(c.io.in, TCIFLUSH);
        if (r == 0) {
            fprintf(c.io.err, "QZ_CORE - Handler returned failure: retcode = %d, handle = %d\n", r,
                    c.waits[i].value);
            break;
        }
        if (r == kQuit)
            break;
    }
    return c.exitCode;
}

int QzconfigMain(int argc, char **argv, const Io &io)
{
    const char *prog = argc > 0 ? argv[0] : "qzconfig";
    qzcli::Args a("qzconfig", "[-b board] [-c chan] [-f inputfile] [-v] [-k]",
                  {{"board", "N", "the board to configure, 1 to 32 (1)", 'b'},
                   {"chan", "N", "the host channel to attach to (3)", 'c'},
                   {"file", "FILE", "a file of commands to run", 'f'},
                   {"verbose", nullptr, "tell every send, answer and file line", 'v'},
                   {"keyboard", nullptr, "read commands from the keyboard", 'k'}});
    int parsed = a.Parse(argc, argv);
    if (parsed == qzcli::kDone)
        return 0;
    int64_t board = 1, chan = 3;
    // The board is parsed here as 0 to 65535 and checked against 1 to 32 further down, so 40 gets
    // the board message and 70000 the usage text.
    if (parsed > 0 || !a.Words().empty() ||
        (a.Has("board") && !qzcli::ParseNum(a.Str("board"), 0, 0xFFFF, &board)) ||
        (a.Has("chan") && !qzcli::ParseNum(a.Str("chan"), 0, 255, &chan)) ||
        (a.Has("file") && a.Str("file").empty())) {
        Usage(io.err, prog);
        return 1;
    }
    Console *c = new Console;
    gConsole = c;
    c->io = io;
    c->channel = static_cast<uint16_t>(chan);
    c->fileName = a.Str("file");
    c->verbose = a.Has("verbose");
    c->keyboard = a.Has("keyboard");
    if (board < 1 || board > kMaxBoards) {
        fprintf(io.err, "Error: board number must be 1..32\n");
        delete c;
        gConsole = nullptr;
        return 1;
    }
    if (c->keyboard)
        KeyboardSetUp(*c);
    hlk_init(0, nullptr);
    int code = 1;
    // The board comes first, so its channel has the first wait entry and is served ahead of the
    // keyboard. If either step fails, code stays 1.
    if (OpenBoard(*c, static_cast<uint16_t>(board)) &&
        (!c->keyboard || AddWait(*c, c->io.in, OnKeyboard, 0))) {
        // Has to come before NextCommand, which may run commands from the file straight away.
        ResetOptions(*c);
        NextCommand(*c);
        RunLoop(*c);
        code = c->exitCode;
        CloseAll(*c);
        Pause(*c);
    }
    CloseAll(*c); // (a failed start: what was opened)
    // Must precede the delete, since the saved modes live in the console.
    RestoreTerminal(*c);
    if (c->file != nullptr)
        fclose(c->file);
    delete c;
    gConsole = nullptr;
    return code;
}

} // namespace qzc
