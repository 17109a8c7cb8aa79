// External HDLC port: a listening socket, one peer, reads paced at the line rate.
#include "plat/hdlc_port.h"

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

#include "plat/fcs16.h"
#include "plat/linemsg.h"
#include "plat/usock.h"

// Carries units between one socket peer and the owner's callbacks. The port's thread accepts the
// peer, reads its packets, strips the last two octets and hands the unit on with a computed
// checksum, while plat_port_send writes to the same socket from its callers' threads. Pacing works
// by leaving the peer out of the poll until the last unit's line time has passed, so a fast writer
// fills its socket buffer and has to wait.
#define PLAT_PORT_ID 0x706F7274u /* "port" */

struct PLAT_PORT {
    uint32_t id;
    std::string path;
    uint32_t slots;
    const PLAT_PORT_OPS *ops;
    void *opaque;
    int lfd = -1;
    std::atomic<int> conn{-1};  // read by the thread without a lock, closed under send_lock
    int wake[2] = {-1, -1};
    std::mutex send_lock;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> received{0}, sent{0}, rejected{0}, connections{0};
};

namespace {

uint64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

unsigned bits(uint32_t v)
{
    unsigned n = 0;
    for (; v != 0; v &= v - 1)
        n++;
    return n;
}

// conn is cleared first so that later sends find no peer. The shutdown then wakes a sender that is
// waiting in poll with send_lock held, and taking that lock before close keeps the descriptor
// number from being reused under it. link runs after the lock is released, so the owner may call
// plat_port_send from it.
void drop_peer(PLAT_PORT *p)
{
    int fd = p->conn.exchange(-1);
    if (fd < 0)
        return;
    shutdown(fd, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> g(p->send_lock);
        close(fd);
    }
    if (p->ops->link)
        p->ops->link(p->opaque, 0);
}

void loop(PLAT_PORT *p)
{
    uint8_t buf[PLAT_LINE_UNIT_MAX + 3];
    uint64_t next_read = 0;  // the line is busy with the last unit until then
    while (!p->stop) {
        int conn = p->conn;
        uint64_t t = now_ns();
        bool may_read = conn >= 0 && t >= next_read;
        pollfd f[3];
        int n = 0;
        f[n++] = pollfd{p->wake[0], POLLIN, 0};
        f[n++] = pollfd{p->lfd, POLLIN, 0};
        int ci = -1;
        if (may_read) {
            ci = n;
            f[n++] = pollfd{conn, POLLIN, 0};
        }
        uint64_t wait = 200000000u;
        // The subtraction cannot wrap: with a peer there, may_read is false only when t is below
        // next_read.
        if (conn >= 0 && !may_read && next_read - t < wait)
            wait = next_read - t;
        timespec ts{(time_t)(wait / 1000000000u), (long)(wait % 1000000000u)};
        if (ppoll(f, (nfds_t)n, &ts, nullptr) < 0 && errno != EINTR)
            break;
        if (f[0].revents) {
            char b[64];
            while (read(p->wake[0], b, sizeof b) > 0) {
            }
        }
        if (f[1].revents & POLLIN) {
            int fd = accept4(p->lfd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                if (conn >= 0) {
                    p->rejected++;  // one stack per channel
                    close(fd);
                } else {
                    p->conn = fd;
                    p->connections++;
                    // A new peer does not inherit the wait left by the previous one's last unit.
                    next_read = 0;
                    if (p->ops->link)
                        p->ops->link(p->opaque, 1);
                    continue;
                }
            }
        }
        if (ci < 0 || f[ci].revents == 0)
            continue;
        // buf is one byte larger than the longest legal packet, 282 octets, and MSG_TRUNC reports
        // the full length of anything longer.
        ssize_t got = recv(conn, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0) {
            drop_peer(p);
            continue;
        }
        if ((size_t)got < PLAT_PORT_MIN_PACKET || (size_t)got > PLAT_LINE_UNIT_MAX + 2) {
            p->rejected++;
            drop_peer(p);
            continue;
        }
        t = now_ns();
        // Counting from the later of the two times means an idle line saves up no credit for a
        // burst: with next_read at 1 ms, t at 3 ms and a 0.75 ms packet, the next read is at 3.75
        // ms.
        next_read = (next_read > t ? next_read : t) + plat_port_packet_ns(p->slots, (size_t)got);
        size_t len = (size_t)got - 2;
        p->received++;
        p->ops->receive(p->opaque, buf, len, plat_fcs16(buf, len));
    }
}

}  // namespace

extern "C" uint64_t plat_port_packet_ns(uint32_t slots, size_t n)
{
    uint64_t bps = 64000u * (uint64_t)bits(slots);
    if (bps == 0)
        return 0;
    // The added octet is the flag. Five octets on one slot take 6 * 8 bits at 64000 bit/s, which
    // is 750000 ns; on two slots, 375000 ns.
    return ((uint64_t)n + 1) * 8u * 1000000000u / bps;
}

extern "C" PLAT_PORT *plat_port_open(const char *path, uint32_t slots, const PLAT_PORT_OPS *ops,
                                     void *opaque)
{
    if (slots == 0 || !plat_usock_fits(path)) {
        fprintf(stderr, "platform: HDLC port %s: no time slots or the path is too long\n", path);
        return nullptr;
    }
    PLAT_PORT *p = new PLAT_PORT;
    p->id = PLAT_PORT_ID;
    p->path = path;
    p->slots = slots;
    p->ops = ops;
    p->opaque = opaque;
    p->lfd = plat_usock_listen(path);
    if (p->lfd < 0 || pipe2(p->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "platform: cannot listen on HDLC port %s (%s)\n", path, strerror(errno));
        if (p->lfd >= 0)
            close(p->lfd);
        delete p;
        return nullptr;
    }
    // Started last, when all fields are set; callbacks may run before the caller has the returned
    // pointer.
    p->thread = std::thread(loop, p);
    return p;
}

extern "C" int plat_port_send(PLAT_PORT *p, const uint8_t *unit, size_t len)
{
    if (len < PLAT_PORT_MIN_PACKET - 2 || len > PLAT_LINE_UNIT_MAX)
        return -1;
    uint8_t buf[PLAT_LINE_UNIT_MAX + 2];
    memcpy(buf, unit, len);
    uint16_t fcs = plat_fcs16(unit, len);
    buf[len] = (uint8_t)fcs;
    buf[len + 1] = (uint8_t)(fcs >> 8);
    std::lock_guard<std::mutex> g(p->send_lock);
    int fd = p->conn;
    if (fd < 0)
        return -1;
    // Waits up to a second for room with send_lock held, so other senders queue behind it. A
    // failure leaves the peer connected; dropping it is the thread's work.
    pollfd f{fd, POLLOUT, 0};
    if (poll(&f, 1, 1000) != 1 || (f.revents & (POLLERR | POLLHUP)) ||
        send(fd, buf, len + 2, MSG_NOSIGNAL | MSG_DONTWAIT) != (ssize_t)(len + 2))
        return -1;
    p->sent++;
    return 0;
}

extern "C" void plat_port_stats(PLAT_PORT *p, PLAT_PORT_STATS *s)
{
    s->received = p->received;
    s->sent = p->sent;
    s->rejected = p->rejected;
    s->connections = p->connections;
}

extern "C" void plat_port_close(PLAT_PORT *p)
{
    if (p == nullptr)
        return;
    // Set before the byte is written, so the woken thread finds it true. No send may be running or
    // follow, since p is deleted here.
    p->stop = true;
    char b = 1;
    (void)!write(p->wake[1], &b, 1);
    p->thread.join();
    // After the join nothing else changes conn. A peer still connected now is closed without a
    // link(0) call.
    int fd = p->conn.exchange(-1);
    if (fd >= 0)
        close(fd);
    close(p->lfd);
    unlink(p->path.c_str());
    close(p->wake[0]);
    close(p->wake[1]);
    p->id = 0;
    delete p;
}
