// The host window file and the bell connection between a board process and its driver daemon.

#include "plat/hostwin.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "plat/be.h"
#include "plat/usock.h"

namespace {

// Maps a fixed-size file shared between processes and carries small fixed-size messages over a
// SOCK_SEQPACKET connection. A send pushes out the bell's queue before its own message; what the
// socket has no room for waits there and leaves with a later send, a flush, or from inside a
// receive wait. The lock covers the queue and sending, while the queue's length is also read
// without it, so that field is stored atomically wherever entries are added or removed. A bell is
// set up by init, listen, accept or connect before other calls use it, and failures come back as
// negative errno values.
int neg_errno()
{
    return errno != 0 ? -errno : -EIO;
}

// A path too long for the field is cut to fit and still ends in a zero byte.
void keep_path(HOSTBELL *bell, const char *path)
{
    size_t n = strlen(path);
    if (n >= sizeof(bell->path))
        n = sizeof(bell->path) - 1;
    memcpy(bell->path, path, n);
    bell->path[n] = 0;
}

void sleep_ms(int ms)
{
    timespec ts{ms / 1000, (long)(ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so a signal does not lengthen the sleep.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int64_t now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void lock_bell(HOSTBELL *bell)
{
    // Not recursive: code that already holds the lock must use flush_locked, not hostbell_flush.
    // Holders send without blocking, so the wait here is short.
    while (__atomic_exchange_n(&bell->lock, 1, __ATOMIC_ACQUIRE) != 0)
        sched_yield();
}

void unlock_bell(HOSTBELL *bell)
{
    __atomic_store_n(&bell->lock, 0, __ATOMIC_RELEASE);
}

// 0 sent, -EAGAIN the socket is full, -EPIPE the peer has gone.
int send_now(int fd, const HOSTBELL_MSG &m)
{
    uint8_t buf[HOSTBELL_MSG_SIZE];
    be_put32(buf, HOSTBELL_MAGIC);
    be_put32(buf + 4, m.kind);
    be_put32(buf + 8, m.a);
    be_put32(buf + 12, m.b);
    for (;;) {
        // MSG_DONTWAIT is needed because hostbell_connect opens its socket in blocking mode, and
        // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE.
        ssize_t n = send(fd, buf, sizeof(buf), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == (ssize_t)sizeof(buf))
            return 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS))
            return -EAGAIN;
        return -EPIPE;
    }
}

// A signal sets a bit at the peer (an interrupt of one mode, one doorbell or NMI value): one
// waiting in the queue stands for any later one of the same.
bool same_signal(const HOSTBELL_MSG &q, const HOSTBELL_MSG &m)
{
    if (m.kind == HOSTBELL_INTR)
        return q.kind == HOSTBELL_INTR && q.a == m.a;
    return m.kind == HOSTBELL_REGW && m.a == HOSTBELL_REGW_ADDR(HOSTBELL_CCSR, HOSTBELL_MSIIR) &&
           q.kind == m.kind && q.a == m.a && q.b == m.b;
}

// Under the lock.
int flush_locked(HOSTBELL *bell)
{
    uint32_t sent = 0, n = bell->queued;
    int r = 0;
    while (sent < n) {
        r = send_now(bell->fd, bell->queue[sent]);
        // Stopping at the first refusal keeps the order; later entries must not overtake this one.
        if (r != 0)
            break;
        sent++;
    }
    if (sent > 0) {
        // With 5 queued and 2 sent, entries 2 to 4 move to the front and the count becomes 3.
        memmove(bell->queue, bell->queue + sent, (n - sent) * sizeof(HOSTBELL_MSG));
        __atomic_store_n(&bell->queued, n - sent, __ATOMIC_RELEASE);
    }
    return r;
}

} // namespace

extern "C" {

int hostwin_map(HOSTWIN_MAP *map, const char *path, int create)
{
    return hostwin_map_at(map, path, create, nullptr);
}

int hostwin_map_at(HOSTWIN_MAP *map, const char *path, int create, void *address)
{
    if (map == nullptr || path == nullptr)
        return -EINVAL;
    // Set before anything can fail to open or map, so hostwin_unmap on the result of a failed
    // attempt does nothing.
    map->base = nullptr;
    map->fd = -1;
    int fd = open(path, O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return neg_errno();
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = neg_errno();
        close(fd);
        return e;
    }
    // A longer file is accepted, but only its first HOSTWIN_SIZE bytes are mapped. Growing a short
    // one keeps its contents and adds zeros.
    if ((uint64_t)st.st_size < HOSTWIN_SIZE) {
        if (!create || ftruncate(fd, HOSTWIN_SIZE) != 0) {
            // Without create no system call has failed here, so errno means nothing and the short
            // file is reported as -EINVAL.
            int e = create ? neg_errno() : -EINVAL;
            close(fd);
            return e;
        }
    }
    int flags = MAP_SHARED;
    if (address != nullptr) {
#ifdef MAP_FIXED_NOREPLACE
        flags |= MAP_FIXED_NOREPLACE;
#endif
    }
    void *p = mmap(address, HOSTWIN_SIZE, PROT_READ | PROT_WRITE, flags, fd, 0);
    if (p == MAP_FAILED) {
        int e = neg_errno();
        close(fd);
        return e;
    }
    if (address != nullptr && p != address) {
        // a kernel without the no-replace flag took it as a hint only
        munmap(p, HOSTWIN_SIZE);
        close(fd);
        return -EEXIST;
    }
    map->base = static_cast<uint8_t *>(p);
    map->fd = fd;
    return 0;
}

void hostwin_unmap(HOSTWIN_MAP *map)
{
    if (map == nullptr)
        return;
    if (map->base != nullptr)
        munmap(map->base, HOSTWIN_SIZE);
    if (map->fd >= 0)
        close(map->fd);
    map->base = nullptr;
    map->fd = -1;
}

HOSTWIN_NMICOMM hostwin_nmi_get(const uint8_t *window)
{
    const uint8_t *c = window + HOSTWIN_NMI_COMM_OFF;
    HOSTWIN_NMICOMM comm;
    // The command is loaded first, with acquire, to pair with the release store in
    // hostwin_nmi_put: a reader that sees a new command also sees the ccode and sign stored before
    // it.
    comm.command = __atomic_load_n(c, __ATOMIC_ACQUIRE);
    comm.ccode = c[1];
    comm.sign = be_get16(c + 2);
    return comm;
}

void hostwin_nmi_put(uint8_t *window, HOSTWIN_NMICOMM comm)
{
    uint8_t *c = window + HOSTWIN_NMI_COMM_OFF;
    c[1] = comm.ccode;
    be_put16(c + 2, comm.sign);
    // Stored last, since this byte publishes the other three.
    __atomic_store_n(c, comm.command, __ATOMIC_RELEASE);
}

void hostbell_init(HOSTBELL *bell)
{
    memset(bell, 0, sizeof(*bell));
    // Zero is a valid descriptor, so the cleared struct needs -1 to mean closed. An open
    // descriptor already in the bell is overwritten, not closed.
    bell->fd = -1;
}

int hostbell_listen(HOSTBELL *listener, const char *path)
{
    hostbell_init(listener);
    if (path == nullptr)
        return -EINVAL;
    int fd = plat_usock_listen(path, SOCK_NONBLOCK);
    if (fd < 0)
        return neg_errno();
    listener->fd = fd;
    keep_path(listener, path);
    return 0;
}

int hostbell_accept(HOSTBELL *listener, HOSTBELL *conn)
{
    hostbell_init(conn);
    if (listener == nullptr || listener->fd < 0)
        return -EBADF;
    int fd = accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return errno == EWOULDBLOCK ? -EAGAIN : neg_errno();
#ifdef SO_PEERCRED
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        int e = neg_errno();
        close(fd);
        return e;
    }
    // Only a peer with this process's effective user or root is let in; another user's connection
    // is closed before conn receives it.
    if (cred.uid != geteuid() && cred.uid != 0) {
        close(fd);
        return -EPERM;
    }
    conn->peer_uid = cred.uid;
#endif
    conn->fd = fd;
    keep_path(conn, listener->path);
    return 0;
}

int hostbell_connect(HOSTBELL *bell, const char *path, uint32_t hello_flags)
{
    hostbell_init(bell);
    if (path == nullptr)
        return -EINVAL;
    int fd = plat_usock_connect(path);
    if (fd < 0)
        return neg_errno();
    bell->fd = fd;
    keep_path(bell, path);
    // HELLO is the first message on a new connection and carries the sender's process id in b.
    int r = hostbell_send(bell, HOSTBELL_HELLO, hello_flags, (uint32_t)getpid());
    if (r != 0)
        hostbell_close(bell);
    return r;
}

int hostbell_send(HOSTBELL *bell, uint32_t kind, uint32_t a, uint32_t b)
{
    if (bell == nullptr || bell->fd < 0)
        return -EPIPE;
    HOSTBELL_MSG m{kind, a, b};
    lock_bell(bell);
    // The new message is tried only once the queue is empty; otherwise it could overtake older
    // ones. A result of 0 therefore means sent, queued or merged.
    int r = bell->queued > 0 ? flush_locked(bell) : 0;
    if (r == 0)
        r = send_now(bell->fd, m);
    if (r == -EAGAIN) {
        // The socket is full: this one waits, behind the older ones.
        r = 0;
        bool merged = false;
        for (uint32_t i = 0; i < bell->queued && !merged; i++)
            merged = same_signal(bell->queue[i], m);
        if (!merged) {
            if (bell->queued < HOSTBELL_QUEUE_MAX) {
                bell->queue[bell->queued] = m;
                __atomic_store_n(&bell->queued, bell->queued + 1, __ATOMIC_RELEASE);
            } else {
                // The message was not taken and the caller still has it to deliver. A signal that
                // matches a waiting one returns 0 even when the queue is full.
                r = -ENOBUFS;
            }
        }
    }
    unlock_bell(bell);
    return r;
}

int hostbell_flush(HOSTBELL *bell)
{
    if (bell == nullptr || bell->fd < 0)
        return -EPIPE;
    if (hostbell_queued(bell) == 0)
        return 0;
    lock_bell(bell);
    int r = flush_locked(bell);
    unlock_bell(bell);
    return r;
}

uint32_t hostbell_queued(const HOSTBELL *bell)
{
    return bell == nullptr ? 0 : __atomic_load_n(&bell->queued, __ATOMIC_ACQUIRE);
}

short hostbell_events(const HOSTBELL *bell)
{
    // POLLOUT is asked for only while something waits, because an idle socket with room would make
    // poll return at once.
    return (short)(POLLIN | (hostbell_queued(bell) > 0 ? POLLOUT : 0));
}

int hostbell_recv(HOSTBELL *bell, HOSTBELL_MSG *msg, int timeout_ms)
{
    if (bell == nullptr || bell->fd < 0 || msg == nullptr)
        return -EPIPE;
    int64_t deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    bool stalled = false; // the socket said it had room and then took nothing
    for (;;) {
        int wait = -1;
        if (deadline >= 0) {
            // Recomputed on each pass, so interruptions and flushes do not extend the caller's
            // time limit.
            int64_t left = deadline - now_ms();
            wait = left > 0 ? (int)left : 0;
        }
        // After a flush that got nowhere, one pass leaves POLLOUT out and waits at most 1 ms; the
        // next pass asks for it again.
        short events = stalled ? (short)POLLIN : hostbell_events(bell);
        if (stalled && (wait < 0 || wait > 1))
            wait = 1; // looked at again shortly, without spinning on the room it does not have
        pollfd p{bell->fd, events, 0};
        int n = poll(&p, 1, wait);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -EPIPE;
        stalled = false;
        if (n > 0 && (p.revents & POLLOUT)) {
            int f = hostbell_flush(bell);
            if (f == -EPIPE)
                return -EPIPE;
            stalled = f == -EAGAIN;
        }
        // A hang-up goes on to recv, so messages the peer sent before closing are read before the
        // end is reported.
        if (n == 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            // no message: the time is up, or wait on
            if (deadline >= 0 && now_ms() >= deadline)
                return 0;
            continue;
        }
        // The extra byte exposes an oversized packet: it reads as HOSTBELL_MSG_SIZE + 1 and fails
        // the length check, instead of being cut to a valid size.
        uint8_t buf[HOSTBELL_MSG_SIZE + 1];
        ssize_t got = recv(bell->fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // End of stream, a broken connection, or a peer that does not speak this protocol.
        if (got != (ssize_t)HOSTBELL_MSG_SIZE || be_get32(buf) != HOSTBELL_MAGIC)
            return -EPIPE;
        msg->kind = be_get32(buf + 4);
        msg->a = be_get32(buf + 8);
        msg->b = be_get32(buf + 12);
        return 1;
    }
}

int hostbell_fd(const HOSTBELL *bell)
{
    return bell == nullptr ? -1 : bell->fd;
}

void hostbell_close(HOSTBELL *bell)
{
    if (bell == nullptr)
        return;
    if (bell->fd >= 0)
        close(bell->fd);
    bell->fd = -1;
    // Messages still waiting are dropped, so they cannot leak into a later connection.
    bell->queued = 0;
}

int hostbell_board_start(HOSTBELL *bell, const char *path, uint32_t hello_flags, int timeout_ms,
                         HOSTBELL_REGW_FN regw, void *ctx)
{
    // One deadline covers all the connection attempts and the wait for GO.
    int64_t deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    for (;;) {
        int r = hostbell_connect(bell, path, hello_flags);
        if (r == 0) {
            for (;;) {
                int wait = -1;
                if (deadline >= 0) {
                    int64_t left = deadline - now_ms();
                    if (left <= 0) {
                        hostbell_close(bell);
                        return -ETIMEDOUT;
                    }
                    wait = (int)left;
                }
                HOSTBELL_MSG m;
                int got = hostbell_recv(bell, &m, wait);
                if (got < 0)
                    break; // the daemon went away: connect again
                if (got == 0)
                    continue;
                if (m.kind == HOSTBELL_GO)
                    return 0;
                // Writes are passed on in arrival order before GO ends the wait; other kinds are
                // ignored.
                if (m.kind == HOSTBELL_REGW && regw != nullptr)
                    regw(ctx, HOSTBELL_REGW_SPACE(m.a), HOSTBELL_REGW_OFFSET(m.a), m.b);
            }
            hostbell_close(bell);
        } else if (r != -ENOENT && r != -ECONNREFUSED && r != -EPIPE && r != -EAGAIN) {
            // Errors that waiting will not cure, such as -ENAMETOOLONG, end the attempt at once; a
            // missing or refusing listener is tried again.
            return r;
        }
        if (deadline >= 0 && now_ms() >= deadline)
            return -ETIMEDOUT;
        // The pause is not cut to the deadline: with 120 ms and no daemon, tries come at about 0,
        // 50, 100 and 150 ms, and the last one reports the time-out.
        sleep_ms(50);
    }
}

} // extern "C"
