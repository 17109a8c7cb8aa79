// What the board readers hand the run: a queue of arrivals, put by the readers' threads and taken
// by the run, which waits for one until a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace qzcalls {

template <typename Arrival>
class Inbox {
public:
    void Put(Arrival a)
    {
        std::lock_guard<std::mutex> g(lock_);
        q_.push_back(std::move(a));
        cv_.notify_one();
    }
    // The oldest arrival into *a; false when none came by until.
    bool Take(Arrival *a, std::chrono::steady_clock::time_point until)
    {
        std::unique_lock<std::mutex> g(lock_);
        if (!cv_.wait_until(g, until, [&] { return !q_.empty(); }))
            return false;
        *a = std::move(q_.front());
        q_.pop_front();
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<Arrival> q_;
};

} // namespace qzcalls
