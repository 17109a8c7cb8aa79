// The channel-file server: one Unix-domain stream connection per open file (hdf/chanproto.h).
// Each connection has a reader thread, which opens the file, turns frames into requests and
// cleans the file up when the client goes, and a writer thread, which sends the responses in
// completion order so that no completing thread ever waits for a slow client (a completion with
// nothing queued before it is sent at once by the completing thread, never waiting either; the
// responses a thread completes in one burst, hdf.h, go in one send at the burst's end).

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "hdf/chanproto.h"
#include "hdf_internal.h"
#include "plat/spin.h"

namespace hdf {

namespace {

constexpr size_t kMaxLive = 4096; // requests one connection may have outstanding
constexpr size_t kPacketHeader = 8; // of the channels' packets: the timeline tags what follows

} // namespace

struct Connection {
    int fd = -1;
    uid_t uid = 0;
    bool owner = false;
    FileObject *file = nullptr;
    std::mutex lock;
    std::condition_variable cv;
    std::deque<std::vector<uint8_t>> out;
    bool closing = false;
    bool sending = false;               // a frame is being sent (writer or completing thread)
    bool heldByBurst = false;           // some thread's burst sends what is queued at its end
    int drainWaiters = 0;               // the reader waits for the sends to end
    std::map<uint32_t, Request *> live; // referenced
    std::thread writer;
};

namespace {

// The connections whose responses this thread's burst holds back (hdf.h, BurstBegin).
thread_local std::vector<std::shared_ptr<Connection>> tHeld;

} // namespace

void SendInline(Connection *conn, std::vector<uint8_t> bytes);

void PostResponse(Connection *conn, Request *r)
{
    chan::Frame f;
    switch (r->type) {
    case RequestType::Write:
        f.op = chan::kWrite;
        break;
    case RequestType::Read:
        f.op = chan::kRead;
        break;
    case RequestType::DeviceControl:
        f.op = chan::kIoctl;
        break;
    default:
        return;
    }
    f.id = r->clientId;
    f.arg0 = r->status;
    f.arg1 = (uint32_t)std::min<size_t>(r->information, 0xFFFFFFFFu);
    if (r->type == RequestType::Read || (r->type == RequestType::DeviceControl && !r->neither)) {
        size_t n = std::min(r->information, std::min(r->outLength, r->out.size()));
        f.data.assign(r->out.begin(), r->out.begin() + (long)n);
    }
    if (r->type == RequestType::Read && f.data.size() >= kPacketHeader)
        TraceHop(HOSTWIN_HOP_DAEMON_REPLY,
                 TraceTag(f.data.data() + kPacketHeader, f.data.size() - kPacketHeader));
    else if (r->type == RequestType::Write)
        TraceHop(HOSTWIN_HOP_DAEMON_REPLY, 0);
    std::vector<uint8_t> bytes = chan::Encode(f);
    Request *forget = nullptr;
    bool inline_ = false;
    bool held = InBurst() && r->conn.get() == conn;
    {
        std::lock_guard<std::mutex> g(conn->lock);
        auto it = conn->live.find(r->clientId);
        if (it != conn->live.end() && it->second == r) {
            forget = r;
            conn->live.erase(it);
        }
        if (!conn->closing && held) {
            // In a burst: queued in order, and sent with the burst's others at its end.
            conn->out.push_back(std::move(bytes));
            if (!conn->heldByBurst) {
                conn->heldByBurst = true;
                tHeld.push_back(r->conn);
            }
        } else if (!conn->closing) {
            // Nothing before it and nobody sending: the completing thread sends it itself, as far
            // as the socket takes it without waiting; the writer thread takes over the rest.
            inline_ = conn->out.empty() && !conn->sending;
            if (inline_)
                conn->sending = true;
            else {
                conn->out.push_back(std::move(bytes));
                conn->cv.notify_all();
            }
        }
    }
    if (inline_)
        SendInline(conn, std::move(bytes));
    if (forget != nullptr)
        ObjectDereference(forget);
}

void SendInline(Connection *conn, std::vector<uint8_t> bytes)
{
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = send(conn->fd, bytes.data() + sent, bytes.size() - sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // full, or the client is gone: the writer finds out
            sent += (size_t)n;
        }
        std::lock_guard<std::mutex> g(conn->lock);
        conn->sending = false;
        if (sent < bytes.size() && !conn->closing) {
            bytes.erase(bytes.begin(), bytes.begin() + (long)sent);
            conn->out.push_front(std::move(bytes)); // before anything queued meanwhile
        }
        // Only the writer's work and the reader's drain are waited for: a wake-up of the writer
        // for nothing would cost each response a thread switch.
        if (!conn->out.empty() || conn->closing || conn->drainWaiters > 0)
            conn->cv.notify_all();
    }
}

void FlushHeldResponses()
{
    while (!tHeld.empty()) {
        std::shared_ptr<Connection> c = std::move(tHeld.back());
        tHeld.pop_back();
        std::vector<uint8_t> bytes;
        {
            std::lock_guard<std::mutex> g(c->lock);
            c->heldByBurst = false;
            if (c->closing || c->out.empty())
                continue;
            if (c->sending) {
                c->cv.notify_all(); // someone sends: the writer takes the rest in order
                continue;
            }
            // everything queued, in order, as one send
            for (std::vector<uint8_t> &b : c->out)
                bytes.insert(bytes.end(), b.begin(), b.end());
            c->out.clear();
            c->sending = true;
        }
        SendInline(c.get(), std::move(bytes));
    }
}

namespace {

void WriterLoop(Connection *c)
{
    std::unique_lock<std::mutex> lk(c->lock);
    for (;;) {
        c->cv.wait(lk, [c] { return c->closing || (!c->out.empty() && !c->sending); });
        if (c->closing)
            return;
        std::vector<uint8_t> bytes = std::move(c->out.front());
        c->out.pop_front();
        c->sending = true;
        lk.unlock();
        bool ok = chan::SendAll(c->fd, bytes.data(), bytes.size());
        lk.lock();
        c->sending = false;
        c->cv.notify_all();
        if (!ok) {
            // The client is gone; its reader sees the end and cleans up.
            shutdown(c->fd, SHUT_RDWR);
            c->closing = true;
            c->out.clear();
            return;
        }
    }
}

// A response the framework answers itself, without a request.
void Answer(Connection *c, uint32_t op, uint32_t id, Status status)
{
    chan::Frame f;
    f.op = op;
    f.id = id;
    f.arg0 = status;
    std::lock_guard<std::mutex> g(c->lock);
    if (!c->closing) {
        c->out.push_back(chan::Encode(f));
        c->cv.notify_all();
    }
}

Status OpenFile(Platform *p, Connection *c, const std::string &name)
{
    Device *device = p->device;
    if (device == nullptr)
        return kDeviceDoesNotExist;
    FileObject *file = new FileObject;
    if (!file->SetupContext(device->init.fileAttributes)) {
        delete file;
        return kInsufficientResources;
    }
    file->device = device;
    file->name = name;
    file->owner = c->owner;
    AttachToParent(file, device);

    Request *create = new Request;
    create->type = RequestType::Create;
    create->file = file;
    ObjectReference(file);
    create->owner = c->owner;
    ObjectReference(create); // ours, to read the status
    if (device->init.fileConfig.EvtDeviceFileCreate != nullptr)
        device->init.fileConfig.EvtDeviceFileCreate(device, create, file);
    else
        RequestComplete(create, kSuccess);
    Status status;
    {
        std::unique_lock<std::mutex> lk(create->doneLock);
        create->doneCv.wait(lk, [create] { return create->createDone; });
        status = create->status;
    }
    ObjectDereference(create);
    if (!Succeeded(status)) {
        ObjectDereference(file); // never opened: no cleanup, no close
        return status;
    }
    file->opened = true;
    p->openFiles++;
    c->file = file;
    return kSuccess;
}

void CloseFile(Connection *c)
{
    FileObject *file = c->file;
    c->file = nullptr;
    if (file == nullptr)
        return;
    Device *device = file->device;
    if (device != nullptr && device->init.fileConfig.EvtFileCleanup != nullptr)
        device->init.fileConfig.EvtFileCleanup(file);
    ObjectDereference(file); // the handle; close follows with the last request
}

void Submit(Platform *p, std::shared_ptr<Connection> conn, chan::Frame &f)
{
    Connection *c = conn.get();
    Request *r = new Request;
    r->file = c->file;
    ObjectReference(r->file);
    r->conn = conn;
    r->clientId = f.id;
    r->owner = c->owner;
    switch (f.op) {
    case chan::kWrite:
        r->type = RequestType::Write;
        r->in = std::move(f.data);
        if (r->in.size() >= kPacketHeader)
            TraceHop(HOSTWIN_HOP_DAEMON_REQUEST,
                     TraceTag(r->in.data() + kPacketHeader, r->in.size() - kPacketHeader));
        break;
    case chan::kRead:
        r->type = RequestType::Read;
        r->outLength = f.arg0;
        break;
    default:
        r->type = RequestType::DeviceControl;
        r->ioctlCode = f.arg0;
        r->outLength = f.arg1;
        r->inLength = f.data.size();
        r->neither = (f.arg0 & 3u) == 3u;
        if (!r->neither) {
            r->out = std::move(f.data);
            r->out.resize(std::max(r->inLength, r->outLength));
        }
        break;
    }
    {
        std::lock_guard<std::mutex> g(c->lock);
        if (c->live.count(f.id) != 0 || c->live.size() >= kMaxLive) {
            bool duplicate = c->live.count(f.id) != 0;
            r->conn.reset();
            ObjectDereference(r);
            chan::Frame a;
            a.op = f.op;
            a.id = f.id;
            a.arg0 = duplicate ? kInvalidParameter : kInsufficientResources;
            if (!c->closing) {
                c->out.push_back(chan::Encode(a));
                c->cv.notify_all();
            }
            return;
        }
        c->live[f.id] = r;
        ObjectReference(r);
    }
    DispatchNewRequest(p->device, r);
}

} // namespace

Server::Server(Platform *platform, const HostConfig &config) : platform_(platform), config_(config)
{
}

Server::~Server()
{
    Stop();
}

bool Server::Start(std::string *err)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (config_.socketPath.empty() || config_.socketPath.size() >= sizeof(addr.sun_path)) {
        *err = "bad channel-file socket path \"" + config_.socketPath + "\"";
        return false;
    }
    memcpy(addr.sun_path, config_.socketPath.c_str(), config_.socketPath.size());
    if (pipe2(wakeFd_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *err = "cannot create the server's wake-up pipe";
        return false;
    }
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        *err = std::string("socket: ") + strerror(errno);
        return false;
    }
    unlink(config_.socketPath.c_str());
    mode_t old = umask(0177); // nobody gets in before the mode is set
    int r = bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    umask(old);
    if (r != 0 || chmod(config_.socketPath.c_str(), config_.socketMode & 0777) != 0 ||
        listen(listenFd_, 16) != 0) {
        *err = config_.socketPath + ": " + strerror(errno);
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    stop_ = false;
    acceptThread_ = std::thread(&Server::AcceptLoop, this);
    return true;
}

void Server::Stop()
{
    if (acceptThread_.joinable()) {
        stop_ = true;
        char b = 'x';
        (void)!write(wakeFd_[1], &b, 1);
        acceptThread_.join();
    }
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
        unlink(config_.socketPath.c_str());
    }
    {
        std::unique_lock<std::mutex> lk(lock_);
        for (auto &c : conns_)
            shutdown(c->fd, SHUT_RDWR);
        connsCv_.wait(lk, [this] { return conns_.empty(); });
    }
    for (int &fd : wakeFd_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

size_t Server::Connections() const
{
    std::lock_guard<std::mutex> g(lock_);
    return conns_.size();
}

void Server::AcceptLoop()
{
    while (!stop_) {
        pollfd p[2] = {{wakeFd_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        int n = poll(p, 2, -1);
        if (stop_)
            break;
        if (n <= 0 || !(p[1].revents & POLLIN))
            continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ucred cred{};
        socklen_t len = sizeof(cred);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
            close(fd);
            continue;
        }
        auto conn = std::make_shared<Connection>();
        conn->fd = fd;
        conn->uid = cred.uid;
        conn->owner = cred.uid == geteuid() || cred.uid == 0;
        {
            std::lock_guard<std::mutex> g(lock_);
            conns_.push_back(conn);
        }
        try {
            std::thread(&Server::Serve, this, conn).detach();
        } catch (...) {
            std::lock_guard<std::mutex> g(lock_);
            conns_.pop_back();
            close(fd);
        }
    }
}

namespace {

// What a client sent, read as far as the socket has it: the frames of one read are one burst.
struct InBuffer {
    int fd;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64 * 1024);
    size_t at = 0, end = 0;
    PLAT_SPIN spin = PLAT_SPIN_INIT;

    bool Empty() const { return at == end; }

    bool Take(uint8_t *p, size_t n)
    {
        while (n > 0) {
            if (at == end) {
                at = end = 0;
                BurstFlush(); // the read may wait: nothing held back meanwhile
                if (n >= bytes.size())
                    return chan::ReadAll(fd, p, n); // a large data part: straight in
                // The client's next request, when it comes soon, is looked for a little while
                // before the thread sleeps.
                pollfd ready{fd, POLLIN, 0};
                ssize_t got = plat_spin_poll(&spin, &ready, 1, -1, 0);
                if (got >= 0)
                    got = recv(fd, bytes.data(), bytes.size(), 0);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false;
                end = (size_t)got;
            }
            size_t k = std::min(n, end - at);
            memcpy(p, bytes.data() + at, k);
            at += k;
            p += k;
            n -= k;
        }
        return true;
    }
};

} // namespace

void Server::Serve(std::shared_ptr<Connection> conn)
{
    Connection *c = conn.get();
    bool writerStarted = true;
    try {
        c->writer = std::thread(WriterLoop, c);
    } catch (...) {
        writerStarted = false;
    }
    InBuffer in{c->fd};
    bool burst = false; // reads and writes taken from what one read brought: one doorbell
    auto endBurst = [&burst] {
        if (burst)
            BurstEnd();
        burst = false;
    };
    while (writerStarted) {
        if (in.Empty())
            endBurst(); // nothing more in hand: what was written is rung before the wait
        uint8_t header[chan::kHeaderSize];
        if (!in.Take(header, sizeof header))
            break;
        chan::Frame f;
        uint32_t length;
        if (!chan::DecodeHeader(header, &f, &length))
            break; // not our protocol, or a data part we will not hold
        f.data.resize(length);
        if (length > 0 && !in.Take(f.data.data(), length))
            break;
        if (f.op == chan::kWrite || f.op == chan::kRead) {
            if (!burst)
                BurstBegin();
            burst = true;
        } else {
            endBurst(); // opens, closes, cancels and controls may wait: nothing held back
        }
        if (c->file == nullptr) {
            if (f.op != chan::kOpen || length > chan::kMaxName)
                break;
            std::string name(f.data.begin(), f.data.end());
            if (name.find('\0') != std::string::npos) {
                Answer(c, chan::kOpen, f.id, kObjectNameInvalid);
                continue;
            }
            Answer(c, chan::kOpen, f.id, OpenFile(platform_, c, name));
            continue;
        }
        if (f.op == chan::kClose) {
            CloseFile(c);
            Answer(c, chan::kClose, f.id, kSuccess);
            std::unique_lock<std::mutex> lk(c->lock);
            c->drainWaiters++;
            c->cv.wait_for(lk, std::chrono::seconds(10),
                           [c] { return c->closing || (c->out.empty() && !c->sending); });
            c->drainWaiters--;
            break;
        }
        if (f.op == chan::kCancel) {
            Request *r = nullptr;
            {
                std::lock_guard<std::mutex> g(c->lock);
                auto it = c->live.find(f.arg0);
                if (it != c->live.end()) {
                    r = it->second;
                    ObjectReference(r);
                }
            }
            if (r != nullptr) {
                CancelRequest(r);
                ObjectDereference(r);
            }
            continue;
        }
        if (f.op == chan::kRead && f.arg0 > chan::kMaxData) {
            Answer(c, f.op, f.id, kInvalidParameter);
            continue;
        }
        if (f.op == chan::kIoctl && f.arg1 > chan::kMaxData) {
            Answer(c, f.op, f.id, kInvalidParameter);
            continue;
        }
        if (f.op != chan::kWrite && f.op != chan::kRead && f.op != chan::kIoctl)
            break;
        Submit(platform_, conn, f);
    }
    endBurst();
    {
        std::lock_guard<std::mutex> g(c->lock);
        c->closing = true;
        c->out.clear();
        c->cv.notify_all();
    }
    if (c->writer.joinable())
        c->writer.join();
    CloseFile(c);
    {
        // a completing thread that is sending finishes before the socket goes
        std::unique_lock<std::mutex> lk(c->lock);
        c->drainWaiters++;
        c->cv.wait(lk, [c] { return !c->sending; });
        c->drainWaiters--;
    }
    shutdown(c->fd, SHUT_RDWR);
    close(c->fd);
    c->fd = -1;
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = conns_.begin(); it != conns_.end(); ++it) {
        if (it->get() == c) {
            conns_.erase(it);
            break;
        }
    }
    connsCv_.notify_all();
}

} // namespace hdf
