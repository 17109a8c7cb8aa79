// The Ethernet segment: a learning hub over a SOCK_SEQPACKET socket, one packet per frame.
// Members come and go (a board may restart); a frame goes to the member that last sent from its
// destination address, otherwise to every member but its sender.
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "plat/eth_backend.h"

// Passes frames between the members of a Unix socket from one thread. That thread alone holds the
// member list and the table of learned addresses, so neither has a lock; the count of forwarded
// frames is atomic because callers may read it while the thread runs. Opening sets up the socket
// and the stop pipe before starting the thread. Closing writes to the pipe, joins the thread and
// only then closes what it was polling.
struct PLAT_ETH_HUB {
    int listen_fd = -1;
    int stop_pipe[2] = {-1, -1};
    std::thread thread;
    std::atomic<uint64_t> forwarded{0};
};

namespace {

// Packs the six address bytes into the low 48 bits, first byte highest, as a map key:
// 02:00:00:00:00:05 becomes 0x020000000005.
uint64_t mac_key(const uint8_t *a)
{
    uint64_t k = 0;
    for (int i = 0; i < 6; i++)
        k = k << 8 | a[i];
    return k;
}

void run(PLAT_ETH_HUB *h)
{
    std::vector<int> members;
    std::map<uint64_t, int> learned;
    std::vector<uint8_t> buf(65536);
    for (;;) {
        std::vector<pollfd> p;
        p.push_back({h->stop_pipe[0], POLLIN, 0});
        p.push_back({h->listen_fd, POLLIN, 0});
        for (int fd : members)
            p.push_back({fd, POLLIN, 0});
        if (poll(p.data(), p.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[0].revents)
            break;
        if (p[1].revents & POLLIN) {
            int fd = accept(h->listen_fd, nullptr, nullptr);
            if (fd >= 0)
                members.push_back(fd);
        }
        std::vector<int> gone;
        // Members start at index 2, after the stop pipe and the listening socket. One accepted in
        // this pass is not in p, so it is first read in the next.
        for (size_t i = 2; i < p.size(); i++) {
            int fd = p[i].fd;
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    gone.push_back(fd);
                continue;
            }
            if (n < 14)
                continue;   // not a frame
            learned[mac_key(buf.data() + 6)] = fd;
            // The low bit of the first byte marks a group address (ff for broadcast), which is not
            // looked up; end() here means no single receiver.
            auto it = (buf[0] & 1) ? learned.end() : learned.find(mac_key(buf.data()));
            for (int to : members) {
                // With members 7, 8 and 9, a frame from 7 to an address learned on 8 goes to 8
                // alone, one to an unknown address goes to 8 and 9, and one to an address learned
                // on 7 itself goes nowhere.
                if (to == fd || (it != learned.end() && it->second != to))
                    continue;
                if (send(to, buf.data(), (size_t)n, MSG_NOSIGNAL) == n)
                    h->forwarded++;
            }
        }
        for (int fd : gone) {
            close(fd);
            for (size_t i = 0; i < members.size(); i++)
                if (members[i] == fd)
                    members.erase(members.begin() + (long)i);
            // The kernel may give the same descriptor number to the next member, which would then
            // get frames meant for this one.
            for (auto it = learned.begin(); it != learned.end();)
                it = it->second == fd ? learned.erase(it) : std::next(it);
        }
    }
    for (int fd : members)
        close(fd);
}

}  // namespace

extern "C" PLAT_ETH_HUB *plat_eth_hub_open(const char *path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof a.sun_path) {
        fprintf(stderr, "qzethhub: %s: path too long\n", path);
        return nullptr;
    }
    strcpy(a.sun_path, path);
    // A socket file left from an earlier run would make bind fail.
    unlink(path);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 16) != 0) {
        fprintf(stderr, "qzethhub: %s: %s\n", path, strerror(errno));
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    PLAT_ETH_HUB *h = new PLAT_ETH_HUB;
    h->listen_fd = fd;
    if (pipe(h->stop_pipe) != 0) {
        close(fd);
        delete h;
        return nullptr;
    }
    h->thread = std::thread(run, h);
    return h;
}

extern "C" void plat_eth_hub_close(PLAT_ETH_HUB *h)
{
    if (h == nullptr)
        return;
    if (write(h->stop_pipe[1], "x", 1) != 1)
        perror("qzethhub");
    h->thread.join();
    close(h->listen_fd);
    close(h->stop_pipe[0]);
    close(h->stop_pipe[1]);
    delete h;
}

extern "C" uint64_t plat_eth_hub_forwarded(const PLAT_ETH_HUB *h)
{
    return h != nullptr ? h->forwarded.load() : 0;
}
