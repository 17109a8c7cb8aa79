// vxa's send path: a context's requests are written with several in flight, yet the requests of
// one call (one order key: the ISUP circuit) are written one at a time in the order they were
// given. A write the driver refuses while the board's ring is full goes back to the head of its
// key's requests and is written again after a pause, so a refusal neither loses a request nor
// lets a later one of its call overtake it. Apart so that its tests need no board.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vxa {
namespace detail {

constexpr uint32_t kDriverBusy = 0x80000011u;      // the board's ring is full
constexpr uint32_t kDriverGone = 0xC000020Cu;      // the channel has gone
constexpr uint32_t kWaitTimedOut = 0x00000102u;    // no completion within the send time-out
// A request ordered after every earlier one and before every later one (nothing else in flight
// beside it): what has no call to go by.
constexpr uint32_t kAfterAll = 0xFFFFFFFFu;

// Where the requests are written: a channel file, or a test's double.
struct SendPort {
    void *self;
    // Starts a write; its id, 0 when the file is closed.
    uint32_t (*submit)(void *self, const std::vector<uint8_t> &packet);
    // Waits up to ms for the write's completion; false on time-out (the write is then given up).
    bool (*wait)(void *self, uint32_t id, uint32_t *status, int ms);
};

struct SendCounts {
    uint32_t written;  // writes the driver took
    uint32_t busy;     // refusals while the ring was full, written again
    uint32_t failed;   // requests given up (another refusal, the channel gone, the time-out)
};

// The order key of an ISUP request (its circuit), kAfterAll for a request that names none or
// names a range of them (status requests); content is the request from its event octet on.
uint32_t IsupOrderKey(const uint8_t *content, size_t length);

class SendQueue {
public:
    // window: writes in flight at most; timeoutMs: how long a request may wait for the ring and
    // for its completion, and how long Put waits for room in a full queue.
    SendQueue(const SendPort &port, unsigned window, int timeoutMs);
    // Writes what is queued (each within its time-out) and then stops.
    ~SendQueue();
    SendQueue(const SendQueue &) = delete;
    SendQueue &operator=(const SendQueue &) = delete;

    // 0: queued; VXA_E_CLOSED once the channel has gone; VXA_E_SEND when the queue stayed full
    // for the time-out.
    uint32_t Put(uint32_t key, std::vector<uint8_t> packet);
    // Waits up to ms until every request put has been written or given up; true when so.
    bool Flush(int ms);
    SendCounts Counts();

    static constexpr size_t kMaxQueued = 512;

private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        uint32_t key;
        std::vector<uint8_t> packet;
        Clock::time_point deadline;
    };
    struct Flight {
        Item item;
        uint32_t id;
    };
    void Loop();
    void Fill();
    void Finish(Flight f, bool done, uint32_t status);

    SendPort port_;
    unsigned window_;
    int timeoutMs_;
    std::mutex lock_;
    std::condition_variable work_;     // the loop: something queued, or the end
    std::condition_variable progress_; // Put and Flush: room, or the queue empty
    std::deque<Item> pending_;         // in the order given, a refused one back at the head
    std::deque<Flight> flight_;        // in the order written
    bool waiting_ = false;             // the loop waits for a completion (not counted in flight_)
    bool closed_ = false;
    bool stop_ = false;
    int pauseMs_ = 0;                  // after a refusal: 1 ms, doubled to 20 ms while refused
    Clock::time_point resume_{};
    SendCounts counts_{};
    std::thread loop_;
};

} // namespace detail
} // namespace vxa
