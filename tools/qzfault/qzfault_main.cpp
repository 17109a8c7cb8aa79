// qzfault: sends one fault command to a board's fault-injection socket and prints the answer.
//   qzfault [--dir RUNDIR | --socket PATH] COMMAND...     e.g. qzfault --dir DIR cable 0 cut 500
// The exit status is 0 when the board answered "ok", 1 when it refused, 2 for usage or no board.
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

int main(int argc, char **argv)
{
    std::string path, cmd;
    int i = 1;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (strcmp(argv[i], "--dir") == 0)
            path = std::string(argv[i + 1]) + "/fault.sock";
        else if (strcmp(argv[i], "--socket") == 0)
            path = argv[i + 1];
        else
            break;
    }
    for (; i < argc; i++)
        cmd += (cmd.empty() ? "" : " ") + std::string(argv[i]);
    if (path.empty() || cmd.empty()) {
        fprintf(stderr, "usage: qzfault [--dir RUNDIR | --socket PATH] COMMAND...  (help lists them)\n");
        return 2;
    }
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        fprintf(stderr, "qzfault: %s: path too long\n", path.c_str());
        return 2;
    }
    memcpy(a.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (sockaddr *)&a, sizeof a) != 0) {
        fprintf(stderr, "qzfault: %s: no board listening (%s)\n", path.c_str(), strerror(errno));
        return 2;
    }
    char buf[1024];
    pollfd p{fd, POLLIN, 0};
    ssize_t n = -1;
    if (send(fd, cmd.data(), cmd.size(), MSG_NOSIGNAL) == (ssize_t)cmd.size() && poll(&p, 1, 5000) == 1)
        n = recv(fd, buf, sizeof buf - 1, 0);
    close(fd);
    if (n <= 0) {
        fprintf(stderr, "qzfault: %s: no answer\n", path.c_str());
        return 2;
    }
    buf[n] = 0;
    printf("%s\n", buf);
    return strncmp(buf, "ok", 2) == 0 ? 0 : 1;
}
