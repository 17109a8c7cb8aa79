// The chassis bus relay.
#include "relay.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace qzlaunch {

// Passes each message from one member of a bus to all the others over a local packet socket. Start
// checks that the path fits sun_path with its NUL, removes a leftover socket file that would make
// bind fail, and sets the mode before listen, so no member can connect earlier. It then hands the
// sockets to the Loop thread, which alone owns the member connections. Stop wakes that thread
// through the pipe and joins it before closing what it polls.
bool Relay::Start(std::string *err)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path_.size() >= sizeof a.sun_path) {
        *err = path_ + ": socket path too long";
        return false;
    }
    memcpy(a.sun_path, path_.c_str(), path_.size() + 1);
    listen_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *err = "bus relay: no socket (" + std::string(strerror(errno)) + ")";
        return false;
    }
    unlink(path_.c_str());
    if (bind(listen_, (sockaddr *)&a, sizeof a) != 0 || chmod(path_.c_str(), 0600) != 0 ||
        listen(listen_, 16) != 0) {
        *err = path_ + ": cannot listen (" + strerror(errno) + ")";
        return false;
    }
    thread_ = std::thread(&Relay::Loop, this);
    return true;
}

// A second call finds no thread and descriptors of -1, so it does nothing. After a Start that
// failed part way there is no thread either, and what was opened is still closed.
void Relay::Stop()
{
    if (thread_.joinable()) {
        char b = 'x';
        (void)!write(wake_[1], &b, 1);
        thread_.join();
    }
    if (listen_ >= 0) {
        close(listen_);
        unlink(path_.c_str());
        listen_ = -1;
    }
    for (int &fd : wake_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void Relay::Loop()
{
    std::vector<int> peers;
    char buf[kMaxMessage + 1];
    for (;;) {
        // Rebuilt each round: entry 0 is the wake pipe, 1 the listener, and members start at 2.
        std::vector<pollfd> p{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
        for (int fd : peers)
            p.push_back(pollfd{fd, POLLIN, 0});
        if (poll(p.data(), p.size(), -1) < 0 && errno != EINTR)
            break;
        if (p[0].revents != 0)
            break;
        if (p[1].revents & POLLIN) {
            int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            // the relay is the listening end of each member's bus socket: it greets the member
            // (a line message of type HELLO, no body), which then counts its bus up
            static const char kHello[8] = {'L', 4, 0, 0, 0, 0, 0, 0};
            if (fd >= 0 && send(fd, kHello, sizeof kHello, MSG_NOSIGNAL | MSG_DONTWAIT) == sizeof kHello)
                peers.push_back(fd);
            else if (fd >= 0)
                close(fd);
        }
        std::vector<int> gone;
        for (size_t i = 2; i < p.size(); i++) {
            if (p[i].revents == 0)
                continue;
            int fd = p[i].fd;
            // MSG_TRUNC makes recv return the full length of a message even when it did not fit,
            // so an oversized one shows as n > kMaxMessage.
            ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0 || (size_t)n > kMaxMessage) {
                if (n > 0)
                    rejected_++;
                gone.push_back(fd);
                continue;
            }
            for (int other : peers) {
                if (other == fd)
                    continue;
                // a member that cannot take a message within a second is too slow for the bus
                pollfd w{other, POLLOUT, 0};
                if (poll(&w, 1, 1000) != 1 || send(other, buf, (size_t)n, MSG_NOSIGNAL) != n)
                    gone.push_back(other);
            }
        }
        // Closing waits until the round is over, so no descriptor number is reused while p still
        // lists it. A member may be in gone twice; the second time it is no longer in peers and
        // nothing is closed.
        for (int fd : gone) {
            for (size_t i = 0; i < peers.size(); i++) {
                if (peers[i] == fd) {
                    close(fd);
                    peers.erase(peers.begin() + (long)i);
                    break;
                }
            }
        }
        members_ = (unsigned)peers.size();
    }
    for (int fd : peers)
        close(fd);
}

}  // namespace qzlaunch
