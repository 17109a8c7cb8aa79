// The host messaging framework over the board driver daemon's channel files: one channel file,
// one reader thread and one queue of indications per context. A request is queued and written by
// the context's send path (vxa_send.h): several in flight, one call's requests in their order, a
// write the driver refuses while the board's ring is full written again after a pause.
#include "vxa/vxa.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "qzchan/boards.h"
#include "qzchan/qzchan.h"
#include "ss7/ss_hframe.h"
#include "vxa_sccp.h"
#include "vxa_send.h"

namespace {

constexpr unsigned kMaxContexts = 64;
constexpr int kOpenTimeoutMs = 10000;
constexpr int kSendTimeoutMs = 10000;
constexpr unsigned kSendWindow = 16; // writes in flight a context
constexpr uint8_t kIsupBoardChannel = 20;
constexpr uint8_t kIsupBindReq = 4;
constexpr uint8_t kSccpBoardChannel = 30;
constexpr uint8_t kSccpBindReq = 0xA1;
// the ISUP command buffer: packet header, two indices, 1600 data octets
constexpr size_t kCmdHeader = qzchan::kHeaderSize;
constexpr size_t kCmdBufSize = kCmdHeader + SS_HF_IDX + SS_HF_MAX;
// the SCCP command buffer: two indices, 1410 data octets (the packet header is vxa's own)
using vxa::detail::kSccpBufSize;
using vxa::detail::kSccpData;
// room left in front of a request's content when it is sent (the board builds there)
constexpr size_t kRoom = 128;

struct Context {
    uint16_t service = 0;
    uint8_t boardChannel = 0;
    std::unique_ptr<qzchan::File> file;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::atomic<bool> closed{false};
    int event = -1; // eventfd: readable while the queue holds something
    std::mutex lock;     // the queue and the counters
    std::deque<std::vector<uint8_t>> queue; // header and frame as received
    VxaIsupStats stats{};
    // the requests after the bind; declared after the file, so that it ends before the file does
    std::unique_ptr<vxa::detail::SendQueue> send;
};

uint32_t SubmitToFile(void *self, const std::vector<uint8_t> &packet)
{
    return static_cast<qzchan::File *>(self)->SubmitWrite(packet.data(), packet.size());
}

bool WaitOnFile(void *self, uint32_t id, uint32_t *status, int ms)
{
    auto *f = static_cast<qzchan::File *>(self);
    qzchan::Completion done;
    if (!f->Wait(id, &done, ms)) {
        f->Cancel(id);
        if (!f->Wait(id, &done, 1000))
            return false;
    }
    *status = done.status;
    return true;
}

std::mutex gTable;
std::shared_ptr<Context> gCtx[kMaxContexts + 1]; // handles 1..kMaxContexts

std::shared_ptr<Context> Find(uint32_t handle)
{
    std::lock_guard<std::mutex> g(gTable);
    if (handle == 0 || handle > kMaxContexts)
        return nullptr;
    return gCtx[handle];
}

void Signal(Context &c)
{
    uint64_t one = 1;
    if (write(c.event, &one, sizeof one) < 0) {
        // the counter cannot overflow in practice; nothing to do
    }
}

void Drain(Context &c)
{
    uint64_t n;
    if (read(c.event, &n, sizeof n) < 0) {
        // not readable: nothing was signalled
    }
}

void Reader(Context *c)
{
    uint32_t id = c->file->SubmitRead(qzchan::kReadSize);
    while (!c->stop && id != 0) {
        qzchan::Completion done;
        if (!c->file->Wait(id, &done, 200))
            continue;
        if (done.status != qzchan::kSuccess)
            break;
        std::vector<uint8_t> p(done.data.begin(),
                               done.data.begin() + std::min<size_t>(done.information, done.data.size()));
        id = c->file->SubmitRead(qzchan::kReadSize);
        std::lock_guard<std::mutex> g(c->lock);
        c->stats.received++;
        c->queue.push_back(std::move(p));
        if (c->queue.size() == 1)
            Signal(*c);
    }
    if (id != 0 && c->stop)
        c->file->Cancel(id);
    c->closed = true;
    std::lock_guard<std::mutex> g(c->lock);
    Signal(*c); // a waiter sees the end
}

using vxa::detail::kDriverBusy;

// A packet to the service's board channel: header, then the content's frame.
std::vector<uint8_t> Packet(const Context &c, const uint8_t *frame, size_t len)
{
    std::vector<uint8_t> bytes(kCmdHeader + len);
    qzchan::EncodeHeader(bytes.data(), 0, c.boardChannel, static_cast<uint16_t>(bytes.size()));
    memcpy(bytes.data() + kCmdHeader, frame, len);
    return bytes;
}

// The bind request, written and its completion waited for before the context is handed out.
uint32_t Write(Context &c, const uint8_t *frame, size_t len)
{
    std::vector<uint8_t> bytes = Packet(c, frame, len);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    for (int pause = 1;; pause = std::min(pause * 2, 20)) {
        qzchan::Status st = c.file->Write(bytes.data(), bytes.size(), nullptr, kSendTimeoutMs);
        if (st == qzchan::kSuccess)
            return 0;
        if (st != kDriverBusy || std::chrono::steady_clock::now() >= until)
            return st == qzchan::kConnectionDisconnected ? VXA_E_CLOSED : VXA_E_SEND;
        {
            std::lock_guard<std::mutex> q(c.lock);
            c.stats.busy++;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
}

// A command buffer's data[start..end) as a frame, with some room in front (at most kRoom), its
// indices big-endian as on the link.
std::vector<uint8_t> RoomyFrame(const uint8_t *data, int16_t start, int16_t end)
{
    size_t room = std::min<size_t>(static_cast<size_t>(start), kRoom);
    size_t n = static_cast<size_t>(end - start);
    std::vector<uint8_t> f(SS_HF_IDX + room + n, 0);
    ssHfPut(f.data(), static_cast<U16>(room), static_cast<U16>(room + n));
    memcpy(f.data() + SS_HF_IDX + room, data + start, n);
    return f;
}

// A congestion acknowledgement: the board has no request for it, so it is counted only.
uint32_t CongAck(Context &c)
{
    std::lock_guard<std::mutex> g(c.lock);
    c.stats.congAcks++;
    return 0;
}

uint32_t SendIsup(Context &c, DispCmdBlock *b)
{
    if (b->buffer1 == nullptr || (b->size1 & ~VXA_OUTPUT) < kCmdBufSize)
        return VXA_E_BUFFER;
    const uint8_t *buf = static_cast<const uint8_t *>(b->buffer1);
    int16_t start, end;
    memcpy(&start, buf + kCmdHeader, 2);
    memcpy(&end, buf + kCmdHeader + 2, 2);
    if (start < 0 || start >= end || end > static_cast<int16_t>(SS_HF_MAX))
        return VXA_E_BUFFER;
    std::vector<uint8_t> f = RoomyFrame(buf + kCmdHeader + SS_HF_IDX, start, end);
    uint32_t key = vxa::detail::IsupOrderKey(buf + kCmdHeader + SS_HF_IDX + start,
                                             static_cast<size_t>(end - start));
    return c.send->Put(key, Packet(c, f.data(), f.size()));
}

// Places a queued indication into a command buffer and says where its first octet stands;
// false: it does not fit, and it is dropped.
using PlaceFn = bool (*)(const std::vector<uint8_t> &p, uint8_t *buf, size_t *first);

// The next indication into a command buffer of bufSize octets, placed by place; its first octet
// (the event) in word 5. Dropped ones are counted.
uint32_t Retrieve(Context &c, DispCmdBlock *b, size_t bufSize, PlaceFn place)
{
    if (b->buffer1 == nullptr || (b->size1 & ~VXA_OUTPUT) < bufSize)
        return VXA_E_BUFFER;
    uint8_t *buf = static_cast<uint8_t *>(b->buffer1);
    std::unique_lock<std::mutex> g(c.lock);
    b->size1 = 0;
    b->word5 = 0;
    while (!c.queue.empty()) {
        std::vector<uint8_t> p = std::move(c.queue.front());
        c.queue.pop_front();
        if (c.queue.empty())
            Drain(c);
        size_t first = 0;
        if (!place(p, buf, &first)) {
            c.stats.dropped++;
            continue;
        }
        b->size1 = static_cast<uint32_t>(bufSize);
        b->word5 = buf[first];
        c.stats.retrieved++;
        return 0;
    }
    if (c.closed)
        return VXA_E_CLOSED;
    return 0;
}

// An ISUP indication: the packet's header, then its frame's indices in host order.
bool PlaceIsupBuffer(const std::vector<uint8_t> &p, uint8_t *buf, size_t *first)
{
    U16 s = 0, e = 0;
    if (p.size() < kCmdHeader ||
        !ssHfGet(p.data() + kCmdHeader, static_cast<U32>(p.size() - kCmdHeader), &s, &e) ||
        s == e)
        return false;
    memset(buf, 0, kCmdBufSize);
    memcpy(buf, p.data(), kCmdHeader);
    int16_t hs = static_cast<int16_t>(s), he = static_cast<int16_t>(e);
    memcpy(buf + kCmdHeader, &hs, 2);
    memcpy(buf + kCmdHeader + 2, &he, 2);
    memcpy(buf + kCmdHeader + SS_HF_IDX + s, p.data() + kCmdHeader + SS_HF_IDX + s, e - s);
    *first = kCmdHeader + SS_HF_IDX + s;
    return true;
}

uint32_t RetrieveIsup(Context &c, DispCmdBlock *b)
{
    return Retrieve(c, b, kCmdBufSize, PlaceIsupBuffer);
}

uint32_t Isup(Context &c, DispCmdBlock *b)
{
    switch (b->command) {
    case VXA_ISUP_SEND:
        return SendIsup(c, b);
    case VXA_ISUP_RETRIEVE:
        return RetrieveIsup(c, b);
    case VXA_ISUP_CONG_ACK:
        return CongAck(c);
    case VXA_ISUP_STATS: {
        if (b->buffer1 == nullptr || (b->size1 & ~VXA_OUTPUT) < sizeof(VxaIsupStats))
            return VXA_E_BUFFER;
        std::lock_guard<std::mutex> g(c.lock);
        VxaIsupStats s = c.stats;
        s.queued = static_cast<uint32_t>(c.queue.size());
        vxa::detail::SendCounts sent = c.send->Counts();
        s.commands += sent.written;
        s.busy += sent.busy;
        s.errors += sent.failed;
        memcpy(b->buffer1, &s, sizeof s);
        return 0;
    }
    default:
        return VXA_E_COMMAND;
    }
}

// data[start..end) of an SCCP command buffer (indices in host order) to board channel 30.
uint32_t SendSccp(Context &c, DispCmdBlock *b)
{
    if (b->buffer1 == nullptr || (b->size1 & ~VXA_OUTPUT) < kSccpBufSize)
        return VXA_E_BUFFER;
    const uint8_t *buf = static_cast<const uint8_t *>(b->buffer1);
    int16_t start, end;
    memcpy(&start, buf, 2);
    memcpy(&end, buf + 2, 2);
    if (start < 0 || start >= end || end > static_cast<int16_t>(kSccpData))
        return VXA_E_BUFFER;
    std::vector<uint8_t> f = RoomyFrame(buf + SS_HF_IDX, start, end);
    // (SCCP's requests keep one order: each alone in flight, the caller not held up)
    return c.send->Put(vxa::detail::kAfterAll, Packet(c, f.data(), f.size()));
}

// The next indication into an SCCP command buffer: at its own indices when they fit the data,
// else from 0; one longer than the data is dropped and counted.
bool PlaceSccpBuffer(const std::vector<uint8_t> &p, uint8_t *buf, size_t *first)
{
    if (!vxa::detail::PlaceSccp(p.data(), p.size(), buf))
        return false;
    int16_t s;
    memcpy(&s, buf, 2);
    *first = SS_HF_IDX + static_cast<size_t>(s);
    return true;
}

uint32_t RetrieveSccp(Context &c, DispCmdBlock *b)
{
    return Retrieve(c, b, kSccpBufSize, PlaceSccpBuffer);
}

uint32_t Sccp(Context &c, DispCmdBlock *b)
{
    switch (b->command) {
    case VXA_SCCP_SEND:
        return SendSccp(c, b);
    case VXA_SCCP_RETRIEVE:
        return RetrieveSccp(c, b);
    case VXA_SCCP_CONG_ACK:
        return CongAck(c);
    default:
        return VXA_E_COMMAND;
    }
}

// The service's bind request: ISUP (suId, spId) or SCCP (suId, spId, subsystem, type 0).
std::vector<uint8_t> BindFrame(const vxa::OpenArgs &a)
{
    std::vector<uint8_t> c;
    c.push_back(a.service == VXA_SVC_SCCP ? kSccpBindReq : kIsupBindReq);
    for (int16_t v : {a.suId, a.spId}) {
        c.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        c.push_back(static_cast<uint8_t>(v));
    }
    if (a.service == VXA_SVC_SCCP) {
        c.push_back(a.ssn);
        c.push_back(0);
    }
    std::vector<uint8_t> f(SS_HF_IDX, 0);
    ssHfPut(f.data(), 0, static_cast<U16>(c.size()));
    f.insert(f.end(), c.begin(), c.end());
    return f;
}

uint32_t Open(const std::string &socket, const vxa::OpenArgs &a, uint32_t *handle,
              std::string *error)
{
    if (a.service != VXA_SVC_ISUP && a.service != VXA_SVC_SCCP) {
        char t[48];
        snprintf(t, sizeof t, "service 0x%X is not served here", a.service);
        *error = t;
        return VXA_E_OPEN;
    }
    auto c = std::make_shared<Context>();
    c->service = a.service;
    c->boardChannel = a.service == VXA_SVC_SCCP ? kSccpBoardChannel : kIsupBoardChannel;
    qzchan::Status st = qzchan::File::OpenChannel(socket, a.hostChannel, &c->file, kOpenTimeoutMs);
    if (st != qzchan::kSuccess) {
        char t[160];
        snprintf(t, sizeof t, "cannot open host channel %u through %s: status 0x%08X",
                 a.hostChannel, socket.c_str(), st);
        *error = t;
        return VXA_E_OPEN;
    }
    c->event = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (c->event < 0) {
        *error = "no event descriptor";
        return VXA_E_OPEN;
    }
    c->send = std::make_unique<vxa::detail::SendQueue>(
        vxa::detail::SendPort{c->file.get(), SubmitToFile, WaitOnFile}, kSendWindow, kSendTimeoutMs);
    uint32_t h = 0;
    {
        std::lock_guard<std::mutex> g(gTable);
        for (uint32_t i = 1; i <= kMaxContexts && h == 0; i++)
            if (gCtx[i] == nullptr)
                h = i;
        if (h == 0) {
            close(c->event);
            *error = "every context is in use";
            return VXA_E_TABLE;
        }
        gCtx[h] = c;
    }
    c->reader = std::thread(Reader, c.get());
    std::vector<uint8_t> frame = BindFrame(a);
    if (Write(*c, frame.data(), frame.size()) != 0) {
        vxa::Close(h);
        *error = "the bind request was not sent";
        return VXA_E_SEND;
    }
    *handle = h;
    return 0;
}

} // namespace

extern "C" uint32_t dispSendCommand(DispCmdBlock *b)
{
    if (b == nullptr)
        return VXA_E_BUFFER;
    std::shared_ptr<Context> c = Find(b->context);
    if (c == nullptr || b->service != c->service)
        return VXA_E_CONTEXT;
    uint32_t r = c->service == VXA_SVC_SCCP ? Sccp(*c, b) : Isup(*c, b);
    if (r != 0) {
        std::lock_guard<std::mutex> g(c->lock);
        c->stats.errors++;
    }
    return r;
}

extern "C" int dispApiError(uint32_t context, uint32_t code, const char *name, int)
{
    fprintf(stderr, "%s: error 0x%06X (context %u)\n", name != nullptr ? name : "?", code, context);
    return 0;
}

namespace vxa {

namespace detail {

bool PlaceSccp(const uint8_t *p, size_t length, uint8_t *buf)
{
    U16 s = 0, e = 0;
    if (length < kCmdHeader || !ssHfGet(p + kCmdHeader, static_cast<U32>(length - kCmdHeader), &s, &e) ||
        s == e || static_cast<size_t>(e - s) > kSccpData)
        return false;
    const uint8_t *content = p + kCmdHeader + SS_HF_IDX + s;
    size_t n = e - s;
    if (e > kSccpData)
        s = 0, e = static_cast<U16>(n);
    memset(buf, 0, kSccpBufSize);
    int16_t hs = static_cast<int16_t>(s), he = static_cast<int16_t>(e);
    memcpy(buf, &hs, 2);
    memcpy(buf + 2, &he, 2);
    memcpy(buf + SS_HF_IDX + s, content, n);
    return true;
}

} // namespace detail

uint32_t OpenSocket(const std::string &socket, const OpenArgs &a, uint32_t *context,
                    std::string *error)
{
    return Open(socket, a, context, error);
}

uint32_t OpenBoard(unsigned board, const OpenArgs &a, uint32_t *context, std::string *error)
{
    std::string socket;
    if (!qzchan::FindBoard(board, &socket, error))
        return VXA_E_OPEN;
    return Open(socket, a, context, error);
}

void Close(uint32_t handle)
{
    std::shared_ptr<Context> c;
    {
        std::lock_guard<std::mutex> g(gTable);
        if (handle == 0 || handle > kMaxContexts)
            return;
        c = std::move(gCtx[handle]);
    }
    if (c == nullptr)
        return;
    c->send->Flush(kSendTimeoutMs); // what was sent before the close is written first
    c->stop = true;
    if (c->reader.joinable())
        c->reader.join();
    c->file->Close();
    close(c->event);
}

int Descriptor(uint32_t handle)
{
    std::shared_ptr<Context> c = Find(handle);
    return c == nullptr ? -1 : c->event;
}

} // namespace vxa
