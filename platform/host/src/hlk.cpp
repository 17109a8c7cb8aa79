// hlk over the driver daemon's channel files: one table of open channels, each with a reader that
// keeps one read posted and queues what comes, and (asynchronous form) a sender that waits for
// each queued write's completion.
#include "hlk/hlk.h"

#include <cstdlib>
#include <cstring>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "qzchan/boards.h"
#include "qzchan/qzchan.h"

namespace {

constexpr int kSendTimeoutMs = 5000; // the board acknowledges a write at once

// Kept per thread, so a thread sees only the failures of its own calls. The reader and sender
// threads don't set these; what they find reaches callers through Channel's broken flag and the
// sent queue.
thread_local uint32_t tLastError = HLK_E_NONE;
thread_local std::string tDetail;

// Returns HLK_ERROR so that a caller can fail in one statement; functions that return a handle or
// an int call it and return -1 themselves. A call without detail clears the earlier one.
uint16_t Fail(uint32_t reason, const std::string &detail = "")
{
    tLastError = reason;
    tDetail = detail;
    return HLK_ERROR;
}

// A finished asynchronous write on its way to the tx callback: error is 0 or -1, and reason is
// what hlk_get_last_error gives during that callback.
struct TxDone {
    void *packet;
    int error;
    uint32_t reason;
};

// A write the driver has been given but hasn't completed. The packet belongs to the channel until
// hlka_intr hands it to the callback or it is freed, so it must come from malloc.
struct TxPending {
    uint32_t id;
    void *packet;
};

// One open channel. The reader fills received; hlka_send fills sending, from which the sender
// moves each entry to sent; the caller's thread empties received and sent. m guards the queues and
// both flags, and is not held while waiting for the driver. The threads use a plain pointer to the
// channel, so they must be joined before it goes.
struct Channel {
    uint16_t board = 0;
    uint16_t channel = 0;
    std::unique_ptr<qzchan::File> file;
    HLK_RX_CB rx = nullptr;
    HLK_TX_CB tx = nullptr;

    std::mutex m;
    std::condition_variable cv;
    std::deque<std::vector<uint8_t>> received;
    std::deque<TxPending> sending;
    std::deque<TxDone> sent;
    bool broken = false;  // the daemon or the file has gone
    bool closing = false;
    int event = -1;       // readable while received or sent is not empty
    std::thread reader, sender;

    ~Channel() { Shut(); }

    // Under m, a packet waiting: the oldest into the buffer, or dropped when longer than it.
    uint16_t TakeLocked(void *buffer, uint16_t capacity, uint16_t *length)
    {
        // The packet leaves the queue before its size is checked, so one that is too long can't
        // block those behind it. In that case *length stays at the 0 its callers have set.
        std::vector<uint8_t> p = std::move(received.front());
        received.pop_front();
        ClearIfIdle();
        if (p.size() > capacity)
            return Fail(HLK_E_TOOLONG, "a packet of " + std::to_string(p.size()) + " bytes for " +
                                           std::to_string(capacity));
        memcpy(buffer, p.data(), p.size());
        *length = (uint16_t)p.size();
        return 0;
    }
    // Closes the file and ends the threads; what was never completed is released.
    void Shut()
    {
        {
            // Set before the file is closed: the reader, woken by the close, must find it and
            // leave instead of posting another read.
            std::lock_guard<std::mutex> g(m);
            closing = true;
            cv.notify_all();
        }
        // Must come before the joins, because both threads may be waiting for the driver's answer.
        if (file != nullptr)
            file->Close(); // answers the posted read and the writes in flight
        if (reader.joinable())
            reader.join();
        if (sender.joinable())
            sender.join();
        // Both threads have ended, so the queues are used without m. Packets that no callback has
        // received are freed here.
        for (TxPending &p : sending)
            free(p.packet);
        for (TxDone &d : sent)
            free(d.packet);
        sending.clear();
        sent.clear();
        if (event >= 0)
            close(event);
        // The destructor runs Shut again after hlk_close; without this it could close a descriptor
        // number that by then belongs to something else.
        event = -1;
    }

    // under m
    void Signal()
    {
        uint64_t one = 1;
        // Each write adds 1 to the event's counter, and it stays readable until it is read.
        if (event >= 0)
            (void)!write(event, &one, sizeof one);
        cv.notify_all();
    }
    void ClearIfIdle()
    {
        // One read takes the whole counter: after three signals it returns 3 and leaves 0. The
        // event is non-blocking, so reading it at 0 returns at once and doesn't stall the holder
        // of m.
        if (received.empty() && sent.empty() && event >= 0) {
            uint64_t v;
            (void)!read(event, &v, sizeof v);
        }
    }
};

// Held only to look up or change a slot. The shared pointer that Get returns keeps a channel alive
// for a call in progress when another thread closes the handle.
std::mutex gTableLock;
std::shared_ptr<Channel> gTable[HLK_MAX_HANDLES];

std::shared_ptr<Channel> Get(int handle)
{
    if (handle < 0 || handle >= (int)HLK_MAX_HANDLES)
        return nullptr;
    std::lock_guard<std::mutex> g(gTableLock);
    return gTable[handle];
}

// Posts the next read only after the last has been dealt with, which keeps packets in order. An id
// of 0 or a failed wait means no more can come, so the channel is marked broken and waiters are
// woken.
void ReaderLoop(Channel *c)
{
    for (;;) {
        uint32_t id = c->file->SubmitRead(qzchan::kReadSize);
        qzchan::Completion done;
        if (id == 0 || !c->file->Wait(id, &done)) {
            std::lock_guard<std::mutex> g(c->m);
            c->broken = true;
            c->Signal();
            return;
        }
        std::lock_guard<std::mutex> g(c->m);
        if (c->closing)
            return;
        // A cancelled read on a live connection doesn't end the channel.
        if (done.status == qzchan::kCancelled && c->file->Connected())
            continue; // post the next
        if (done.status != qzchan::kSuccess) {
            c->broken = true;
            c->Signal();
            return;
        }
        // Cuts the data to the number of bytes the read reports.
        done.data.resize(done.information);
        c->received.push_back(std::move(done.data));
        c->Signal();
    }
}

// Waits for the writes in the order they were submitted, so the tx callbacks come in that order
// too.
void SenderLoop(Channel *c)
{
    for (;;) {
        TxPending p;
        {
            std::unique_lock<std::mutex> g(c->m);
            // Closing alone doesn't end the loop: writes still queued are waited for first, and
            // the thread leaves when none is left.
            c->cv.wait(g, [&] { return c->closing || !c->sending.empty(); });
            if (c->sending.empty())
                return;
            p = c->sending.front();
        }
        qzchan::Completion done;
        // Runs without m, so that packets can be received and further writes queued meanwhile.
        // Only this thread removes entries, so the front is still p when the lock is taken again.
        bool ok = c->file->Wait(p.id, &done) && done.status == qzchan::kSuccess;
        std::lock_guard<std::mutex> g(c->m);
        c->sending.pop_front();
        // A failed write is reported as well, so that its packet gets back to its owner.
        c->sent.push_back({p.packet, ok ? 0 : -1, ok ? HLK_E_NONE : HLK_E_SEND});
        c->Signal();
    }
}

// The open, shared by both forms: a free handle for the board's host channel.
int Open(uint16_t board, uint16_t channel, HLK_RX_CB rx, HLK_TX_CB tx, bool async)
{
    if (channel > 255) {
        Fail(HLK_E_ARGUMENT, "host channel " + std::to_string(channel) + " above 255");
        return -1;
    }
    std::string socket, error;
    if (!qzchan::FindBoard(board, &socket, &error)) {
        Fail(HLK_E_NOBOARD, error);
        return -1;
    }
    auto c = std::make_shared<Channel>();
    c->board = board;
    c->channel = channel;
    c->rx = rx;
    c->tx = tx;
    qzchan::Status s = qzchan::File::OpenChannel(socket, channel, &c->file, kSendTimeoutMs);
    if (s != qzchan::kSuccess || c->file == nullptr) {
        char t[96];
        snprintf(t, sizeof t, "channel %u of board %u not opened (0x%08X)", channel, board, s);
        Fail(HLK_E_OPEN, t);
        return -1;
    }
    // If this fails, event is -1, which Signal, ClearIfIdle and Shut each test for.
    c->event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int handle = -1;
    {
        std::lock_guard<std::mutex> g(gTableLock);
        // Takes the lowest free slot, so the number of a closed handle is soon used again.
        for (unsigned i = 0; i < HLK_MAX_HANDLES && handle < 0; i++)
            if (gTable[i] == nullptr) {
                gTable[i] = c;
                handle = (int)i;
            }
    }
    // The threads start only once a slot is won, so there are none to stop here, just the file to
    // close.
    if (handle < 0) {
        c->Shut();
        Fail(HLK_E_TABLE, "every handle is in use");
        return -1;
    }
    c->reader = std::thread(ReaderLoop, c.get());
    if (async)
        c->sender = std::thread(SenderLoop, c.get());
    return handle;
}

// Checks a packet's header against the handle: its length, then its board.
bool CheckPacket(const Channel &c, const void *packet, uint16_t *len)
{
    if (packet == nullptr) {
        Fail(HLK_E_ARGUMENT, "no packet");
        return false;
    }
    uint16_t dstch, l;
    // Copied out bytewise, since a caller's packet need not be aligned.
    memcpy(&dstch, static_cast<const uint8_t *>(packet) + 2, 2);
    memcpy(&l, static_cast<const uint8_t *>(packet) + 4, 2);
    // The length in the header includes the header itself, so anything below its size is
    // malformed.
    if (l < qzchan::kHeaderSize || l > HLK_MAX_PACKET) {
        Fail(HLK_E_LENGTH, "packet length " + std::to_string(l) + " outside 8.." +
                               std::to_string(HLK_MAX_PACKET));
        return false;
    }
    // The high byte of this field is the board: 0x0305 passes on a handle of board 3. The low byte
    // is not checked.
    if ((dstch >> 8) != c.board) {
        Fail(HLK_E_BOARD, "packet for board " + std::to_string(dstch >> 8) + " on a handle of board " +
                              std::to_string(c.board));
        return false;
    }
    *len = l;
    return true;
}

} // namespace

uint16_t hlk_open(uint16_t board, uint16_t channel, uint16_t *handle)
{
    if (handle == nullptr)
        return Fail(HLK_E_ARGUMENT, "no handle");
    int h = Open(board, channel, nullptr, nullptr, false);
    if (h < 0)
        return HLK_ERROR;
    *handle = (uint16_t)h;
    return 0;
}

// Blocks until the driver has completed the write or the time-out passes. The caller keeps the
// packet.
uint16_t hlk_send(uint16_t handle, const void *packet)
{
    std::shared_ptr<Channel> c = Get(handle);
    if (c == nullptr)
        return Fail(HLK_E_HANDLE);
    uint16_t len;
    if (!CheckPacket(*c, packet, &len))
        return HLK_ERROR;
    {
        std::lock_guard<std::mutex> g(c->m);
        if (c->broken)
            return Fail(HLK_E_CLOSED);
    }
    uint32_t written = 0;
    qzchan::Status s = c->file->Write(packet, len, &written, kSendTimeoutMs);
    if (s != qzchan::kSuccess) {
        char t[48];
        snprintf(t, sizeof t, "driver status 0x%08X", s);
        // The connection's state tells a refused packet, after which the channel is still there,
        // from a driver that has gone.
        return Fail(c->file->Connected() ? HLK_E_SEND : HLK_E_CLOSED, t);
    }
    return 0;
}

// On entry *length is the buffer's size, on return the packet's, or 0 when none was delivered.
uint16_t hlk_wait_msg(uint16_t handle, void *buffer, uint16_t *length, uint32_t timeoutMs)
{
    if (buffer == nullptr || length == nullptr)
        return Fail(HLK_E_ARGUMENT);
    uint16_t capacity = *length;
    *length = 0;
    std::shared_ptr<Channel> c = Get(handle);
    if (c == nullptr)
        return Fail(HLK_E_HANDLE);
    std::unique_lock<std::mutex> g(c->m);
    bool any = c->cv.wait_for(g, std::chrono::milliseconds(timeoutMs),
                              [&] { return !c->received.empty() || c->broken; });
    // Tested before broken, so packets that came before the channel broke are still delivered. A
    // plain time-out leaves the last error as it was.
    if (c->received.empty()) {
        if (!any)
            return HLK_TIMEOUT;
        return Fail(HLK_E_CLOSED);
    }
    return c->TakeLocked(buffer, capacity, length);
}

uint32_t hlk_get_last_error(void)
{
    return tLastError;
}

void hlk_init(int, HLK_PARAMS *)
{
}

// Both callbacks run in the thread that calls hlka_intr, not in the channel's own threads. The
// first argument is ignored.
int hlka_open(int, uint16_t board, uint16_t channel, HLK_RX_CB rx, HLK_TX_CB tx)
{
    return Open(board, channel, rx, tx, true);
}

// The descriptor is for polling: when it is readable, call hlka_intr. It stays the channel's and
// is closed with the handle.
int hlk_wait_obj(int handle)
{
    std::shared_ptr<Channel> c = Get(handle);
    if (c == nullptr) {
        Fail(HLK_E_HANDLE);
        return -1;
    }
    return c->event;
}

void hlka_intr(int handle)
{
    std::shared_ptr<Channel> c = Get(handle);
    if (c == nullptr)
        return;
    std::deque<TxDone> sent;
    size_t received;
    {
        std::lock_guard<std::mutex> g(c->m);
        // Taken out under the lock and reported after it is released: callbacks call functions
        // such as hlka_get_data that lock m, which would deadlock if it were still held.
        sent.swap(c->sent);
        received = c->received.size();
        c->ClearIfIdle();
    }
    for (TxDone &d : sent) {
        // Lets the tx callback ask hlk_get_last_error why this packet failed.
        tLastError = d.reason;
        if (c->tx != nullptr)
            c->tx(handle, c->channel, d.packet, 0, d.error);
        else
            free(d.packet);
    }
    // one call per packet that waited; a callback that leaves its packet keeps the object signalled
    for (size_t i = 0; i < received && c->rx != nullptr; i++)
        c->rx(handle, c->channel);
    // The callbacks may have changed the queues. If 3 packets waited and the callback took 2, one
    // is left and the event is signalled again. Packets that arrived meanwhile are announced the
    // same way.
    std::lock_guard<std::mutex> g(c->m);
    if (c->received.empty() && c->sent.empty())
        c->ClearIfIdle();
    else
        c->Signal();
}

// When this returns 0 the packet belongs to the channel until the tx callback gets it; on -1 it
// stays with the caller.
int hlka_send(int handle, void *packet, int)
{
    std::shared_ptr<Channel> c = Get(handle);
    if (c == nullptr) {
        Fail(HLK_E_HANDLE);
        return -1;
    }
    uint16_t len;
    if (!CheckPacket(*c, packet, &len))
        return -1;
    // Held over both the submit and the queueing, so that sending has the order in which the
    // driver got the writes.
    std::lock_guard<std::mutex> g(c->m);
    // Only the asynchronous form has a sender, so a handle from hlk_open is refused here.
    if (c->broken || !c->sender.joinable()) {
        Fail(c->broken ? HLK_E_CLOSED : HLK_E_HANDLE);
        return -1;
    }
    uint32_t id = c->file->SubmitWrite(packet, len);
    if (id == 0) {
        Fail(HLK_E_CLOSED);
        return -1;
    }
    c->sending.push_back({id, packet});
    c->cv.notify_all();
    return 0;
}

// The non-blocking counterpart of hlk_wait_msg, meant to be called from the rx callback. *length
// is used in the same way.
uint16_t hlka_get_data(int handle, void *buffer, uint16_t *length)
{
    if (buffer == nullptr || length == nullptr)
        return Fail(HLK_E_ARGUMENT);
    uint16_t capacity = *length;
    *length = 0;
    std::shared_ptr<Channel> c = Get(handle);
    if (c == nullptr)
        return Fail(HLK_E_HANDLE);
    std::lock_guard<std::mutex> g(c->m);
    if (c->received.empty())
        return Fail(c->broken ? HLK_E_CLOSED : HLK_E_EMPTY);
    return c->TakeLocked(buffer, capacity, length);
}

void hlk_close(int handle)
{
    std::shared_ptr<Channel> c;
    {
        std::lock_guard<std::mutex> g(gTableLock);
        if (handle < 0 || handle >= (int)HLK_MAX_HANDLES)
            return;
        // The slot is emptied under the lock, but Shut runs outside it: it waits for the threads,
        // and would otherwise hold up calls on every other handle.
        c.swap(gTable[handle]);
    }
    if (c != nullptr)
        c->Shut();
}

const char *hlk_get_error_str(uint32_t code)
{
    switch (code) {
    case HLK_E_NONE: return "no error";
    case HLK_TIMEOUT: return "no packet within the time-out";
    case HLK_E_NOBOARD: return "no board of that number among the devices";
    case HLK_E_OPEN: return "the board's driver did not open the channel";
    case HLK_E_HANDLE: return "not an open channel handle";
    case HLK_E_LENGTH: return "packet length outside the header and one link slot";
    case HLK_E_BOARD: return "packet addressed to another board";
    case HLK_E_TOOLONG: return "received packet longer than the buffer (discarded)";
    case HLK_E_CLOSED: return "the channel is closed or its driver has gone";
    case HLK_E_SEND: return "the driver did not take the packet";
    case HLK_E_TABLE: return "every channel handle is in use";
    case HLK_E_ARGUMENT: return "missing buffer or argument";
    case HLK_E_EMPTY: return "no received packet waits";
    default: return "unknown error";
    }
}

// The text lasts until this thread's next failing call replaces it.
const char *hlk_get_error_detail(void)
{
    return tDetail.c_str();
}

// Either output may be null. A bad handle gives false and leaves the last error alone.
bool hlk_handle_info(uint16_t handle, uint16_t *board, uint16_t *channel)
{
    std::shared_ptr<Channel> c = Get(handle);
    if (c == nullptr)
        return false;
    if (board != nullptr)
        *board = c->board;
    if (channel != nullptr)
        *channel = c->channel;
    return true;
}
