// The terminal as a board's console: bytes both ways between the terminal and the serial line's
// pseudo-terminal. The terminal is raw but for its signal keys, so Ctrl-C stops the launcher.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "launcher.h"

namespace qzlaunch {

int ConsoleSession(Launcher &l, const std::string &board, const std::atomic<bool> &stop)
{
    const BoardRun *b = l.Board(board);
    if (b == nullptr)
        return 1;
    int fd = -1;
    for (int i = 0; i < 300 && fd < 0 && !stop; i++) {
        fd = open(b->console.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (fd < 0) {
        fprintf(stderr, "qzlaunch: %s: the console %s cannot be opened\n", board.c_str(),
                b->console.c_str());
        return 1;
    }
    termios line;
    if (tcgetattr(fd, &line) == 0) {
        cfmakeraw(&line);
        tcsetattr(fd, TCSANOW, &line);
    }
    termios saved;
    bool tty = isatty(0) && tcgetattr(0, &saved) == 0;
    if (tty) {
        termios raw = saved;
        cfmakeraw(&raw);
        raw.c_lflag |= ISIG;       // Ctrl-C and Ctrl-\ stay the launcher's
        raw.c_oflag |= OPOST | ONLCR;
        tcsetattr(0, TCSANOW, &raw);
    }
    char buf[1024];
    bool inputOpen = true;
    while (!stop) {
        pollfd p[2] = {{fd, POLLIN, 0}, {0, (short)(inputOpen ? POLLIN : 0), 0}};
        int r = poll(p, 2, 200);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        if (p[0].revents & POLLIN) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0)
                (void)!write(1, buf, (size_t)n);
        } else if (p[0].revents & (POLLHUP | POLLERR)) {
            // the board process is restarting: its line comes back under the same name
            close(fd);
            fd = -1;
            while (fd < 0 && !stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                fd = open(b->console.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            }
            if (fd >= 0 && tcgetattr(fd, &line) == 0) {
                cfmakeraw(&line);
                tcsetattr(fd, TCSANOW, &line);
            }
            continue;
        }
        if (p[1].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                if (tty)
                    break;  // the terminal hung up
                inputOpen = false;  // input from a file or pipe: the board runs on until stopped
                continue;
            }
            (void)!write(fd, buf, (size_t)n);
        }
    }
    if (tty)
        tcsetattr(0, TCSANOW, &saved);
    if (fd >= 0)
        close(fd);
    return 0;
}

}  // namespace qzlaunch
