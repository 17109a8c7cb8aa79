// Trunk cable endpoint: one thread per endpoint accepts or connects, reads the peer's messages
// and notices the peer going; senders write from their own threads under the endpoint's lock.
#include "plat/cable.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "plat/usock.h"

#define PLAT_CABLE_ID 0x6361626Cu /* "cabl" */

struct PLAT_CABLE {
    uint32_t id;
    std::string path;
    bool listen;
    const PLAT_CABLE_OPS *ops;
    void *opaque;
    int lfd = -1;             // listening socket
    // The peer. The thread reads it without a lock (a sender blocked on a full socket must not
    // hold up the reading, or two ends sending at once would wait on each other); senders hold
    // send_lock, and the descriptor is closed only under it.
    std::atomic<int> conn{-1};
    int wake[2] = {-1, -1};
    std::mutex send_lock;
    std::thread thread;
    std::atomic<bool> stop{false}, unplugged{false};
    std::atomic<bool> up{false};  // the owner was told the peer came (set by the thread)
    std::atomic<uint64_t> plug_at{0};  // monotonic ns at which a cut ends; 0: none
    std::atomic<uint32_t> received{0}, sent{0}, rejected{0}, connections{0}, dropped{0};
};

namespace {

uint64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

void poke(PLAT_CABLE *c)
{
    char b = 1;
    (void)!write(c->wake[1], &b, 1);
}

void drop_peer(PLAT_CABLE *c)
{
    int fd = c->conn.exchange(-1);
    if (fd < 0)
        return;
    shutdown(fd, SHUT_RDWR);  // a sender waiting on it returns at once
    {
        std::lock_guard<std::mutex> g(c->send_lock);
        close(fd);
    }
    if (c->up && c->ops->link)
        c->ops->link(c->opaque, c, 0);
    c->up = false;
}

void link_up(PLAT_CABLE *c)
{
    c->up = true;
    c->connections++;
    if (c->ops->link)
        c->ops->link(c->opaque, c, 1);
}

// The listening end greets a new peer and counts the cable up at once. The connecting end
// counts it up when the greeting arrives: a connection that only reached the queue of a
// listener that is going away carries nothing and is no line.
void set_peer(PLAT_CABLE *c, int fd)
{
    c->conn = fd;
    if (!c->listen)
        return;
    PLAT_LINE_MSG hello;
    memset(&hello, 0, sizeof hello);
    hello.type = PLAT_LINE_MSG_HELLO;
    uint8_t buf[PLAT_LINE_HDR];
    size_t n = plat_line_encode(&hello, buf);
    if (send(fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT) != (ssize_t)n) {
        drop_peer(c);
        return;
    }
    link_up(c);
}

void read_peer(PLAT_CABLE *c, int fd)
{
    uint8_t buf[PLAT_LINE_MSG_MAX + 1];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            drop_peer(c);  // the peer went: loss of signal
            return;
        }
        PLAT_LINE_MSG m;
        bool greeting = false;
        if ((size_t)n <= PLAT_LINE_MSG_MAX && plat_line_decode(buf, (size_t)n, &m) == 0)
            greeting = m.type == PLAT_LINE_MSG_HELLO;
        else
            m.type = 0;
        // a greeting only from a listening end and only first; nothing before it
        if (m.type == 0 || (greeting && (c->listen || c->up)) || (!greeting && !c->listen && !c->up)) {
            c->rejected++;
            drop_peer(c);
            return;
        }
        if (greeting) {
            link_up(c);
            continue;
        }
        c->received++;
        c->ops->receive(c->opaque, c, &m);
    }
}

void loop(PLAT_CABLE *c)
{
    uint64_t next_try = 0;
    while (!c->stop) {
        uint64_t t = now_ns();
        uint64_t plug = c->plug_at;
        if (plug != 0 && t >= plug) {
            c->plug_at = 0;
            c->unplugged = false;
        }
        int conn = c->conn;
        if (c->unplugged && conn >= 0) {
            drop_peer(c);
            conn = -1;
        }
        // A pulled listening end refuses connections (its socket file stays); plugged back it
        // listens again.
        if (c->listen && c->unplugged && c->lfd >= 0) {
            close(c->lfd);
            c->lfd = -1;
        }
        if (c->listen && !c->unplugged && c->lfd < 0 && t >= next_try) {
            c->lfd = plat_usock_listen(c->path.c_str());
            next_try = t + 50000000u;
        }
        if (!c->listen && conn < 0 && !c->unplugged && t >= next_try) {
            // tried at most every 50 ms, whether the other end is not there yet or refused us
            next_try = t + 50000000u;
            int fd = plat_usock_connect(c->path.c_str());
            if (fd >= 0) {
                set_peer(c, fd);
                conn = fd;
            }
        }
        pollfd p[3];
        int n = 0;
        p[n++] = pollfd{c->wake[0], POLLIN, 0};
        int li = -1, ci = -1;
        if (c->lfd >= 0) {
            li = n;
            p[n++] = pollfd{c->lfd, POLLIN, 0};
        }
        if (conn >= 0) {
            ci = n;
            p[n++] = pollfd{conn, POLLIN, 0};
        }
        int timeout = conn < 0 || c->lfd < 0 ? 50 : 200;
        if (c->plug_at != 0)
            timeout = 10;
        if (poll(p, (nfds_t)n, timeout) <= 0)
            continue;
        if (p[0].revents) {
            char b[64];
            while (read(c->wake[0], b, sizeof b) > 0) {
            }
        }
        if (li >= 0 && (p[li].revents & POLLIN)) {
            int fd = accept4(c->lfd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                if (conn >= 0) {
                    c->rejected++;  // a cable has two ends
                    close(fd);
                } else {
                    set_peer(c, fd);
                    conn = fd;
                    continue;
                }
            }
        }
        if (ci >= 0 && p[ci].revents)
            read_peer(c, conn);
    }
}

}  // namespace

extern "C" PLAT_CABLE *plat_cable_open(const char *path, int listen, const PLAT_CABLE_OPS *ops,
                                       void *opaque)
{
    if (!plat_usock_fits(path)) {
        fprintf(stderr, "platform: cable socket path %s is too long\n", path);
        return nullptr;
    }
    PLAT_CABLE *c = new PLAT_CABLE;
    c->id = PLAT_CABLE_ID;
    c->path = path;
    c->listen = listen != 0;
    c->ops = ops;
    c->opaque = opaque;
    if (pipe2(c->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        delete c;
        return nullptr;
    }
    if (c->listen) {
        c->lfd = plat_usock_listen(path);
        if (c->lfd < 0) {
            fprintf(stderr, "platform: cannot listen on cable socket %s (%s)\n", path, strerror(errno));
            close(c->wake[0]);
            close(c->wake[1]);
            delete c;
            return nullptr;
        }
    }
    c->thread = std::thread(loop, c);
    return c;
}

extern "C" int plat_cable_send(PLAT_CABLE *c, const PLAT_LINE_MSG *m)
{
    uint8_t buf[PLAT_LINE_MSG_MAX];
    size_t n = plat_line_encode(m, buf);
    if (n == 0)
        return -1;
    std::unique_lock<std::mutex> g(c->send_lock);
    int fd = c->conn;
    if (fd < 0) {
        c->dropped++;
        return -1;
    }
    // A slow peer holds the sender back (nothing is lost); one that takes nothing for a second
    // is gone.
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 1000) != 1 || (p.revents & (POLLERR | POLLHUP)) ||
        send(fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT) != (ssize_t)n) {
        g.unlock();
        c->dropped++;
        poke(c);
        return -1;
    }
    c->sent++;
    return 0;
}

extern "C" int plat_cable_up(PLAT_CABLE *c)
{
    return c->up ? 1 : 0;
}

extern "C" void plat_cable_unplug(PLAT_CABLE *c, int unplugged)
{
    c->plug_at = 0;
    c->unplugged = unplugged != 0;
    poke(c);
}

extern "C" void plat_cable_cut(PLAT_CABLE *c, uint32_t ms)
{
    c->unplugged = true;
    c->plug_at = now_ns() + (uint64_t)ms * 1000000u;
    poke(c);
}

extern "C" void plat_cable_stats(PLAT_CABLE *c, PLAT_CABLE_STATS *s)
{
    s->received = c->received;
    s->sent = c->sent;
    s->rejected = c->rejected;
    s->connections = c->connections;
    s->dropped = c->dropped;
}

extern "C" void plat_cable_close(PLAT_CABLE *c)
{
    if (c == nullptr)
        return;
    c->stop = true;
    poke(c);
    c->thread.join();
    int fd = c->conn.exchange(-1);
    if (fd >= 0)
        close(fd);
    if (c->lfd >= 0) {
        close(c->lfd);
        unlink(c->path.c_str());
    }
    close(c->wake[0]);
    close(c->wake[1]);
    c->id = 0;
    delete c;
}
