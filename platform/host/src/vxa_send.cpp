// vxa's send path: one thread per context keeps up to a window of writes in flight, one per order
// key, and takes their completions in the order they were written.
#include "vxa_send.h"

#include <algorithm>
#include <set>

#include "vxa/vxa.h"

namespace vxa {
namespace detail {

namespace {

// ISUP request events by where their circuit is: after spId, suInstId and spInstId, and for the
// connect and raw requests after the circuit selection flag too.
enum : uint8_t {
    kConReq = 12, kConRsp = 15, kDatReq = 20, kRawReq = 44, kResmReq = 52, kSuspReq = 56,
    kCnStReq = 88, kRelReq = 92, kRelRsp = 95, kFacReq = 104,
};
constexpr size_t kCircuitAt = 1 + 2 + 4 + 4;

} // namespace

uint32_t IsupOrderKey(const uint8_t *content, size_t length)
{
    if (length == 0)
        return kAfterAll;
    size_t at;
    switch (content[0]) {
    case kConReq:
    case kRawReq:
        at = kCircuitAt + 1;
        break;
    case kConRsp:
    case kDatReq:
    case kResmReq:
    case kSuspReq:
    case kCnStReq:
    case kRelReq:
    case kRelRsp:
    case kFacReq:
        at = kCircuitAt;
        break;
    default: // status requests name circuit ranges; the rest name no call
        return kAfterAll;
    }
    if (length < at + 4)
        return kAfterAll;
    return static_cast<uint32_t>(content[at]) << 24 | static_cast<uint32_t>(content[at + 1]) << 16 |
           static_cast<uint32_t>(content[at + 2]) << 8 | content[at + 3];
}

SendQueue::SendQueue(const SendPort &port, unsigned window, int timeoutMs)
    : port_(port), window_(std::max(1u, window)), timeoutMs_(timeoutMs)
{
    loop_ = std::thread([this] { Loop(); });
}

SendQueue::~SendQueue()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    work_.notify_all();
    loop_.join();
}

uint32_t SendQueue::Put(uint32_t key, std::vector<uint8_t> packet)
{
    std::unique_lock<std::mutex> g(lock_);
    bool room = progress_.wait_for(g, std::chrono::milliseconds(timeoutMs_), [&] {
        return closed_ || pending_.size() + flight_.size() + (waiting_ ? 1 : 0) < kMaxQueued;
    });
    if (closed_)
        return VXA_E_CLOSED;
    if (!room)
        return VXA_E_SEND;
    pending_.push_back({key, std::move(packet), Clock::now() + std::chrono::milliseconds(timeoutMs_)});
    work_.notify_one();
    return 0;
}

bool SendQueue::Flush(int ms)
{
    std::unique_lock<std::mutex> g(lock_);
    return progress_.wait_for(g, std::chrono::milliseconds(ms),
                              [&] { return pending_.empty() && flight_.empty() && !waiting_; });
}

SendCounts SendQueue::Counts()
{
    std::lock_guard<std::mutex> g(lock_);
    return counts_;
}

// Writes what may go now, in the order given: a request whose key has one in flight (or one
// passed over ahead of it) waits; a kAfterAll request goes alone and nothing passes it.
void SendQueue::Fill()
{
    std::set<uint32_t> held;
    for (const Flight &f : flight_) {
        if (f.item.key == kAfterAll)
            return;
        held.insert(f.item.key);
    }
    for (auto it = pending_.begin(); it != pending_.end() && flight_.size() < window_;) {
        bool alone = it->key == kAfterAll;
        if (alone && (it != pending_.begin() || !flight_.empty()))
            return;
        if (!alone && !held.insert(it->key).second) {
            ++it;
            continue;
        }
        uint32_t id = port_.submit(port_.self, it->packet);
        if (id == 0) {
            closed_ = true;
            return;
        }
        flight_.push_back({std::move(*it), id});
        it = pending_.erase(it);
        if (alone)
            return;
    }
}

void SendQueue::Finish(Flight f, bool done, uint32_t status)
{
    Clock::time_point now = Clock::now();
    if (done && status == 0) {
        counts_.written++;
        pauseMs_ = 0;
        return;
    }
    if (done && status == kDriverBusy && now < f.item.deadline) {
        // back to the head: nothing of its key was written after it (one in flight a key)
        counts_.busy++;
        pending_.push_front(std::move(f.item));
        if (now >= resume_) { // the writes in flight with it do not lengthen the pause
            pauseMs_ = pauseMs_ == 0 ? 1 : std::min(pauseMs_ * 2, 20);
            resume_ = now + std::chrono::milliseconds(pauseMs_);
        }
        return;
    }
    counts_.failed++;
    if (done && status == kDriverGone)
        closed_ = true;
}

void SendQueue::Loop()
{
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        if (!closed_ && Clock::now() >= resume_)
            Fill();
        if (closed_ && !pending_.empty()) {
            counts_.failed += static_cast<uint32_t>(pending_.size());
            pending_.clear();
        }
        if (flight_.empty()) {
            if (pending_.empty()) {
                progress_.notify_all();
                if (stop_)
                    return;
                work_.wait(g);
            } else { // refused: pausing
                work_.wait_until(g, resume_);
            }
            continue;
        }
        Flight f = std::move(flight_.front());
        flight_.pop_front();
        waiting_ = true;
        g.unlock();
        uint32_t status = 0;
        bool done = port_.wait(port_.self, f.id, &status, timeoutMs_);
        g.lock();
        waiting_ = false;
        Finish(std::move(f), done, status);
        progress_.notify_all();
    }
}

} // namespace detail
} // namespace vxa
