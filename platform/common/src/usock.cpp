// Unix-domain SOCK_SEQPACKET sockets, owner only.
#include "plat/usock.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool address(const char *path, sockaddr_un *a)
{
    memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    size_t n = strlen(path);
    if (n == 0 || n >= sizeof a->sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(a->sun_path, path, n + 1);
    return true;
}

}  // namespace

int plat_usock_fits(const char *path)
{
    sockaddr_un a;
    return address(path, &a) ? 1 : 0;
}

int plat_usock_listen(const char *path, int flags)
{
    sockaddr_un a;
    if (!address(path, &a))
        return -1;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | flags, 0);
    if (fd < 0)
        return -1;
    // Owner only from before the first peer can connect (the run directories are owner only as
    // well); the process-wide umask is not touched, other threads make files too.
    unlink(path);
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || chmod(path, 0600) != 0 || listen(fd, 4) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int plat_usock_connect(const char *path, int flags)
{
    sockaddr_un a;
    if (!address(path, &a))
        return -1;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | flags, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, (sockaddr *)&a, sizeof a) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}
