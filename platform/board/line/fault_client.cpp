// The asking end of a board's fault-injection socket, for the tools that send fault commands.
#include "plat/fault.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "plat/usock.h"

// Makes one connection per command and closes it before returning. A result of 0 means only that a
// reply arrived, and its text may still begin with "error: "; on -1 answer holds the local reason.
int plat_fault_ask(const char *path, const char *command, int timeout_ms, char *answer, size_t size)
{
    int fd = plat_usock_connect(path);
    if (fd < 0) {
        snprintf(answer, size, "%s: no board listening (%s)", path, strerror(errno));
        return -1;
    }
    size_t len = strlen(command);
    ssize_t n = -1;
    if (send(fd, command, len, MSG_NOSIGNAL) != (ssize_t)len) {
        snprintf(answer, size, "%s: cannot send", path);
    } else {
        pollfd p{fd, POLLIN, 0};
        // One byte is held back for the terminating zero, so size must be at least 1.
        n = poll(&p, 1, timeout_ms) == 1 ? recv(fd, answer, size - 1, 0) : -1;
        if (n > 0)
            answer[n] = 0;
        else
            snprintf(answer, size, "%s: no answer", path);
    }
    close(fd);
    return n > 0 ? 0 : -1;
}
