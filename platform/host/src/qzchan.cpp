// Client side of the channel-file protocol (hdf/chanproto.h).

#include "qzchan/qzchan.h"
#include "plat/be.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "hdf/chanproto.h"

namespace qzchan {

namespace chan = hdf::chan;

namespace {

// Talks to the daemon over a Unix socket, sending numbered requests and matching the answers by
// id. Submit enters an id in pending_, whichever thread reads the socket moves it to done_, and
// Wait takes it from there. One thread reads at a time, marked by reading_: a waiter reads for
// itself if it can, and the reader thread steps in after 2 ms without one. lock_ guards this
// state, while sendLock_ keeps outgoing frames whole. When the connection ends, requests still
// wanted complete as disconnected. ReadFrame touches no File state and serves the handshake in
// Open.
bool ReadFrame(int fd, chan::Frame *f, int timeoutMs)
{
    uint8_t h[chan::kHeaderSize];
    uint32_t length;
    if (!chan::ReadAll(fd, h, sizeof h, timeoutMs) || !chan::DecodeHeader(h, f, &length))
        return false;
    f->data.resize(length);
    return length == 0 || chan::ReadAll(fd, f->data.data(), length, timeoutMs);
}

} // namespace

// Writes eight bytes, little-endian. SendPacket passes a len that includes the header itself.
void EncodeHeader(uint8_t *header, uint16_t srcch, uint16_t dstch, uint16_t len)
{
    le_put16(header, srcch);
    le_put16(header + 2, dstch);
    le_put16(header + 4, len);
    le_put16(header + 6, 0);
}

bool DecodePacket(const uint8_t *bytes, size_t length, Packet *packet)
{
    if (bytes == nullptr || length < kHeaderSize)
        return false;
    // The high byte of the source is the board and the low byte the channel: 0x0305 is channel 5
    // on board 3.
    uint16_t src = le_get16(bytes);
    uint16_t dst = le_get16(bytes + 2);
    packet->srcChannel = (uint8_t)src;
    packet->boardNumber = (uint8_t)(src >> 8);
    packet->dstChannel = (uint8_t)dst;
    packet->length = le_get16(bytes + 4);
    // The payload is whatever bytes follow the header, while packet->length repeats the header's
    // own figure, so the two can differ.
    packet->payload.assign(bytes + kHeaderSize, bytes + length);
    return true;
}

Status File::Open(const std::string &socketPath, const std::string &name,
                  std::unique_ptr<File> *file, int timeoutMs)
{
    if (file == nullptr || name.size() > chan::kMaxName)
        return kInvalidParameter;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof(addr.sun_path))
        return kInvalidParameter;
    // The terminator is not copied: addr is zeroed and the size check above leaves at least one
    // byte for it.
    memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSuchDevice;
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return kNoSuchDevice;
    }
    std::unique_ptr<File> f(new File);
    f->fd_ = fd;
    f->connected_ = true;
    if (!f->SendFrame(chan::kOpen, 0, 0, 0, name.data(), name.size())) {
        // Clearing connected_ keeps the destructor's Close from sending kClose and waiting up to
        // 10 seconds for an answer; the descriptor is still closed there. The failures below do
        // the same.
        f->connected_ = false;
        return kConnectionDisconnected;
    }
    chan::Frame answer;
    if (!ReadFrame(fd, &answer, timeoutMs) || answer.op != chan::kOpen) {
        f->connected_ = false;
        return kConnectionDisconnected;
    }
    // Statuses with the top bit set are errors; other values open the file and are returned as
    // they came.
    if (answer.arg0 >= 0x80000000u) {
        f->connected_ = false;
        return answer.arg0;
    }
    // Non-blocking at both ends: a full pipe must not stall a waiter, and the reader drains it
    // until nothing is left.
    if (pipe2(f->wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        f->connected_ = false;
        return kConnectionDisconnected;
    }
    // Started only after the handshake, which reads the socket directly. Moving the unique_ptr
    // leaves the File at the same address, so the thread's pointer stays valid.
    f->reader_ = std::thread(&File::ReaderLoop, f.get());
    *file = std::move(f);
    return answer.arg0;
}

Status File::OpenChannel(const std::string &socketPath, unsigned channel,
                         std::unique_ptr<File> *file, int timeoutMs)
{
    // Channel 12 is opened under the name "\12"; OpenControl uses the empty name.
    return Open(socketPath, "\\" + std::to_string(channel), file, timeoutMs);
}

Status File::OpenControl(const std::string &socketPath, std::unique_ptr<File> *file, int timeoutMs)
{
    return Open(socketPath, "", file, timeoutMs);
}

File::~File()
{
    Close();
}

void File::Close()
{
    // The daemon's answer to kClose comes once the channel is cleaned up.
    if (fd_ >= 0 && Connected()) {
        uint32_t id = Submit(chan::kClose, 0, 0, nullptr, 0);
        if (id != 0)
            Wait(id, nullptr, 10000);
    }
    // Wakes a thread blocked in poll or recv on the socket, which closing the descriptor alone
    // would not reliably do.
    if (fd_ >= 0)
        shutdown(fd_, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> g(lock_);
        closing_ = true;
        cv_.notify_all();
    }
    if (wake_[1] >= 0)
        (void)!write(wake_[1], "c", 1);
    if (reader_.joinable())
        reader_.join();
    // Closed only after the reader thread has ended, because the descriptor number could be reused
    // while it still polls.
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    for (int &w : wake_) {
        if (w >= 0)
            close(w);
        w = -1;
    }
    std::lock_guard<std::mutex> g(lock_);
    DisconnectedLocked();
}

bool File::Connected() const
{
    std::lock_guard<std::mutex> g(lock_);
    return connected_;
}

bool File::SendFrame(uint32_t op, uint32_t id, uint32_t arg0, uint32_t arg1, const void *data,
                     size_t length)
{
    chan::Frame f;
    f.op = op;
    f.id = id;
    f.arg0 = arg0;
    f.arg1 = arg1;
    if (length > 0)
        f.data.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + length);
    std::vector<uint8_t> bytes = chan::Encode(f);
    // Held for the whole send, so that frames from two threads cannot mix on the stream.
    std::lock_guard<std::mutex> g(sendLock_);
    return chan::SendAll(fd_, bytes.data(), bytes.size());
}

void File::DisconnectedLocked()
{
    connected_ = false;
    for (auto &p : pending_) {
        // Entries marked false were given up on by Finish; nobody would collect their completions,
        // so they are just dropped.
        if (p.second) {
            Completion c;
            c.status = kConnectionDisconnected;
            done_[p.first] = c;
        }
    }
    pending_.clear();
    cv_.notify_all();
}

// A whole frame at the front of what was read: taken out into f. False: not yet, or a header
// that is not ours (bad set).
bool File::TakeBuffered(chan::Frame *f, bool *bad)
{
    // inAt_ marks how far in_ has been consumed, so taking a frame does not shift the rest of the
    // buffer.
    size_t have = in_.size() - inAt_;
    uint32_t length = 0;
    if (have < chan::kHeaderSize)
        return false;
    if (!chan::DecodeHeader(in_.data() + inAt_, f, &length)) {
        *bad = true;
        return false;
    }
    if (have < chan::kHeaderSize + length)
        return false;
    const uint8_t *data = in_.data() + inAt_ + chan::kHeaderSize;
    f->data.assign(data, data + length);
    inAt_ += chan::kHeaderSize + length;
    if (inAt_ == in_.size()) {
        in_.clear();
        inAt_ = 0;
    }
    return true;
}

// The caller must have set reading_ and must not hold lock_: in_ and inAt_ are protected by
// reading_ alone. True with gotOne false means a timeout or an interrupted poll; false means the
// connection is finished.
bool File::ReadOne(int timeoutMs, bool *gotOne)
{
    *gotOne = false;
    chan::Frame f;
    bool bad = false;
    if (!TakeBuffered(&f, &bad)) {
        if (bad)
            return false;
        // Polls only with an empty buffer. If part of a frame is left over, recv below waits for
        // the rest, whatever the timeout.
        if (in_.size() == inAt_) {
            // A completion due soon is looked for a little while before the thread sleeps.
            pollfd p{fd_, POLLIN, 0};
            int n = plat_spin_poll(&spin_, &p, 1, timeoutMs, 0);
            if (n < 0 && errno == EINTR)
                return true;
            if (n <= 0)
                return n == 0;
        }
        // As much as the socket has (several completions come together), then the rest of a
        // frame begun as it comes.
        do {
            // Consumed bytes are removed before the buffer grows, so it does not keep expanding
            // under steady traffic.
            if (inAt_ > 0) {
                in_.erase(in_.begin(), in_.begin() + (long)inAt_);
                inAt_ = 0;
            }
            size_t at = in_.size();
            in_.resize(at + 64 * 1024);
            ssize_t got = recv(fd_, in_.data() + at, in_.size() - at, 0);
            // Cuts the 64 KiB of room back to what arrived; on an error or end of stream nothing
            // is added.
            in_.resize(at + (got > 0 ? (size_t)got : 0));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
        } while (!TakeBuffered(&f, &bad) && !bad);
        if (bad)
            return false;
    }
    *gotOne = true;
    // Every whole frame read is filed now: none waits in the buffer while the socket is polled.
    std::lock_guard<std::mutex> g(lock_);
    do {
        auto it = pending_.find(f.id);
        // In this do-while, continue jumps to the TakeBuffered condition, so skipping an answer
        // still moves on to the next frame.
        if (it == pending_.end())
            continue; // not ours, or already answered
        bool wanted = it->second;
        pending_.erase(it);
        if (!wanted)
            continue; // given up on by a synchronous call
        Completion c;
        c.status = f.arg0;
        c.information = f.arg1;
        c.data = std::move(f.data);
        done_[f.id] = std::move(c);
    } while (TakeBuffered(&f, &bad));
    cv_.notify_all();
    // Frames ahead of a bad header have been filed by now; only then is the connection given up.
    return !bad;
}

void File::ReaderLoop()
{
    std::unique_lock<std::mutex> lk(lock_);
    for (;;) {
        // Nobody waits, for a little while: completions still reach Done() and later waits.
        auto idle = [this] { return closing_ || !connected_ || (!reading_ && wantRead_ == 0); };
        cv_.wait(lk, idle);
        if (closing_ || !connected_)
            return;
        // True means that someone began reading, wants to read or is closing the file within the 2
        // ms, so the thread goes back to waiting.
        if (cv_.wait_for(lk, std::chrono::milliseconds(2),
                         [this] { return closing_ || reading_ || wantRead_ > 0; }))
            continue;
        reading_ = true;
        lk.unlock();
        // Until a frame comes or a waiter asks for the socket.
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int n = poll(p, 2, -1);
        char buf[16];
        // Empties the wake pipe, since a leftover byte would end the next poll at once.
        while (read(wake_[0], buf, sizeof buf) > 0) {
        }
        bool ok = true, got = false;
        // After a mere wake-up nothing is read: reading_ is cleared below and the waiter takes
        // over the socket.
        if (n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            ok = ReadOne(0, &got);
        lk.lock();
        reading_ = false;
        cv_.notify_all();
        if (!ok) {
            DisconnectedLocked();
            return;
        }
    }
}

uint32_t File::Submit(uint32_t op, uint32_t arg0, uint32_t arg1, const void *data, size_t length)
{
    uint32_t id = nextId_.fetch_add(1);
    // Id 0 means failure to the callers, so it is skipped when the counter wraps past 4294967295.
    if (id == 0)
        id = nextId_.fetch_add(1);
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!connected_)
            return 0;
        // Entered before sending, because another thread may read the answer before SendFrame
        // returns; an unknown id would be thrown away.
        pending_[id] = true;
    }
    if (!SendFrame(op, id, arg0, arg1, data, length)) {
        std::lock_guard<std::mutex> g(lock_);
        // A disconnect may have completed the request already, in which case its entry is gone and
        // nothing is added. The id is returned even so, and Wait reports the failure.
        if (pending_.erase(id) != 0) {
            Completion c;
            c.status = kConnectionDisconnected;
            done_[id] = c;
        }
    }
    return id;
}

uint32_t File::SubmitWrite(const void *data, size_t length)
{
    // A request that is too large gives id 0 without being sent, as in the two methods below;
    // Finish reports that as kConnectionDisconnected.
    if (length > chan::kMaxData)
        return 0;
    return Submit(chan::kWrite, 0, 0, data, length);
}

uint32_t File::SubmitRead(size_t capacity)
{
    if (capacity > chan::kMaxData)
        return 0;
    return Submit(chan::kRead, (uint32_t)capacity, 0, nullptr, 0);
}

uint32_t File::SubmitIoctl(uint32_t code, const void *input, size_t inputLength,
                           size_t outputLength)
{
    if (inputLength > chan::kMaxData || outputLength > chan::kMaxData)
        return 0;
    return Submit(chan::kIoctl, code, (uint32_t)outputLength, input, inputLength);
}

// A negative timeout waits without limit. False means that time ran out and the request is still
// pending, so the same id can be waited for again. A completion can be taken only once.
bool File::Wait(uint32_t id, Completion *completion, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lk(lock_);
    auto ready = [&] { return done_.count(id) != 0 || pending_.count(id) == 0; };
    while (!ready()) {
        int left = -1;
        if (timeoutMs >= 0) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
            // Whole milliseconds are counted, so a remainder of 0.4 ms already counts as expired.
            if (ms <= 0)
                return false;
            left = (int)ms;
        }
        if (!reading_ && connected_ && !closing_) {
            // Read the socket here: the completion comes straight to the thread that wants it.
            reading_ = true;
            lk.unlock();
            bool got = false;
            bool ok = ReadOne(left, &got);
            lk.lock();
            reading_ = false;
            cv_.notify_all();
            if (!ok)
                DisconnectedLocked();
            // What was read may belong to other requests, so the loop checks its own id again.
            continue;
        }
        // Someone else reads: the reader thread is asked to step aside; another waiter files
        // this completion too.
        wantRead_++;
        if (wake_[1] >= 0)
            (void)!write(wake_[1], "w", 1);
        // (while the file closes, only the end of the connection is waited for)
        auto change = [&] { return ready() || !connected_ || (!reading_ && !closing_); };
        if (left < 0)
            cv_.wait(lk, change);
        else
            cv_.wait_for(lk, std::chrono::milliseconds(left), change);
        wantRead_--;
    }
    auto it = done_.find(id);
    if (it == done_.end()) {
        // never submitted, or already taken
        if (completion != nullptr) {
            *completion = Completion();
            completion->status = id == 0 ? kConnectionDisconnected : kInvalidParameter;
        }
        return true;
    }
    if (completion != nullptr)
        *completion = std::move(it->second);
    done_.erase(it);
    return true;
}

// Only looks: the completion stays until Wait takes it.
bool File::Done(uint32_t id)
{
    std::lock_guard<std::mutex> g(lock_);
    return done_.count(id) != 0;
}

void File::Cancel(uint32_t id)
{
    if (Connected())
        SendFrame(chan::kCancel, 0, id, 0, nullptr, 0);
}

// Turns a submitted request into a blocking call. On a timeout it cancels and allows 5 seconds
// more, so a 1000 ms timeout can take about 6 seconds to return.
Status File::Finish(uint32_t id, Completion *c, int timeoutMs)
{
    if (id == 0) {
        c->status = kConnectionDisconnected;
        return c->status;
    }
    if (Wait(id, c, timeoutMs))
        return c->status;
    Cancel(id);
    // A request the daemon has already handed to the driver still completes; wait for it a
    // little so that a packet read at the last moment is not dropped.
    if (Wait(id, c, 5000))
        return c->status == kCancelled ? kTimeout : c->status;
    std::lock_guard<std::mutex> g(lock_);
    auto it = pending_.find(id);
    if (it != pending_.end())
        it->second = false;
    c->status = kTimeout;
    return kTimeout;
}

Status File::Write(const void *data, size_t length, uint32_t *written, int timeoutMs)
{
    Completion c;
    Status s = Finish(SubmitWrite(data, length), &c, timeoutMs);
    if (written != nullptr)
        *written = c.information;
    return s;
}

Status File::Read(void *buffer, size_t capacity, uint32_t *got, int timeoutMs)
{
    Completion c;
    Status s = Finish(SubmitRead(capacity), &c, timeoutMs);
    // Reports the bytes that fit the buffer, whereas Ioctl passes on the daemon's own count, which
    // may differ from what was copied.
    size_t n = std::min(c.data.size(), capacity);
    if (n > 0 && buffer != nullptr)
        memcpy(buffer, c.data.data(), n);
    if (got != nullptr)
        *got = (uint32_t)n;
    return s;
}

Status File::Ioctl(uint32_t code, const void *input, size_t inputLength, void *output,
                   size_t outputLength, uint32_t *got, int timeoutMs)
{
    Completion c;
    Status s = Finish(SubmitIoctl(code, input, inputLength, outputLength), &c, timeoutMs);
    size_t n = std::min(c.data.size(), outputLength);
    if (n > 0 && output != nullptr)
        memcpy(output, c.data.data(), n);
    if (got != nullptr)
        *got = c.information;
    return s;
}

Status File::SendPacket(uint8_t dstChannel, const void *payload, size_t length,
                        uint8_t boardNumber, int timeoutMs)
{
    // Header and payload together must fit the 16-bit length field.
    if (length > 0xFFFF - kHeaderSize)
        return kInvalidParameter;
    std::vector<uint8_t> bytes(kHeaderSize + length);
    // Board 2 and channel 5 give the destination 0x0205; the source is left at 0.
    EncodeHeader(bytes.data(), 0, (uint16_t)(boardNumber << 8 | dstChannel),
                 (uint16_t)(kHeaderSize + length));
    if (length > 0)
        memcpy(bytes.data() + kHeaderSize, payload, length);
    return Write(bytes.data(), bytes.size(), nullptr, timeoutMs);
}

Status File::ReceivePacket(Packet *packet, int timeoutMs)
{
    std::vector<uint8_t> buf(kReadSize);
    uint32_t got = 0;
    Status s = Read(buf.data(), buf.size(), &got, timeoutMs);
    if (s != kSuccess)
        return s;
    if (!DecodePacket(buf.data(), got, packet))
        return kInvalidParameter;
    return kSuccess;
}

std::vector<std::string> FindDevices(const std::string &interfaceDir, const std::string &guidText)
{
    std::vector<std::string> found;
    DIR *d = opendir(interfaceDir.c_str());
    if (d == nullptr)
        return found;
    std::string suffix = "#" + guidText;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // A name must have something before the suffix: "dev0#{G}" matches, "#{G}" alone does not.
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(interfaceDir + "/" + n);
    }
    closedir(d);
    // readdir gives no fixed order, so sorting keeps the result the same from call to call.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace qzchan
