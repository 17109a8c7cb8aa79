// The chassis bus's clocks between boards: each board tells the others over the bus socket
// which of CT A, CT B and NETREF 1 it drives, and again every 50 ms; a board that falls silent
// for 250 ms (stopped, or its bus cable pulled) drives nothing any more, as a clock that stops.
// The TSI model asks here whether another board drives a bus clock.
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "models_int.h"
#include "plat/lines.h"
#include "plat/tsi_model.h"

namespace {

constexpr uint64_t kPeriodMs = 50;
constexpr uint64_t kSilentMs = 250;

struct Sender {
    uint32_t id;
    uint8_t clocks;
    uint64_t seen_ms;
};

struct BusClocks {
    std::mutex mu;
    std::vector<Sender> senders;
    // the OR of the senders' clocks: read without the lock, so that the TSI (under its own
    // lock) never waits for this one
    std::atomic<uint8_t> driven{0};
    std::thread thread;
    std::mutex wait_mu;
    std::condition_variable wake;
    bool stop = false;
};

// never destroyed: its thread may outlive main (a thread still joinable at exit would abort)
BusClocks &bus()
{
    static BusClocks *b = new BusClocks;
    return *b;
}

uint64_t now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

// Recomputes the OR; true when it changed (caller holds the lock).
bool recompute()
{
    uint8_t d = 0;
    for (const Sender &s : bus().senders)
        d |= s.clocks;
    bool changed = d != bus().driven.load();
    bus().driven.store(d);
    return changed;
}

void receive(void *, PLAT_CABLE *, const PLAT_LINE_MSG *m)
{
    plat_tsi_bus_message(m, now_ms());
}

void link(void *, PLAT_CABLE *, int up)
{
    if (up)
        return;
    bool changed;
    {
        std::lock_guard<std::mutex> l(bus().mu);
        bus().senders.clear();   // no bus: no other board's clock reaches this one
        changed = recompute();
    }
    if (changed)
        tsi_bus_clocks_changed();
}

const PLAT_CABLE_OPS kOps = {receive, link};

void loop()
{
    std::unique_lock<std::mutex> l(bus().wait_mu);
    while (!bus().stop) {
        l.unlock();
        plat_tsi_bus_poll(now_ms());
        l.lock();
        bus().wake.wait_for(l, std::chrono::milliseconds(kPeriodMs), [] { return bus().stop; });
    }
}

}  // namespace

bool tsi_bus_clock_driven(unsigned clk)
{
    return clk <= PLAT_TSI_CLK_NETREF1 && (bus().driven.load() & (1u << clk)) != 0;
}

void plat_tsi_bus_message(const PLAT_LINE_MSG *m, uint64_t at_ms)
{
    if (m == nullptr || m->type != PLAT_LINE_MSG_UNIT || m->slots != PLAT_TSI_BUS_CLOCKS || m->len != 5)
        return;   // not a clock message: the bus's data path takes it
    uint32_t id = (uint32_t)m->data[0] << 24 | (uint32_t)m->data[1] << 16 | (uint32_t)m->data[2] << 8 |
                  m->data[3];
    uint8_t clocks = m->data[4] & 7u;
    bool changed;
    {
        std::lock_guard<std::mutex> l(bus().mu);
        Sender *found = nullptr;
        for (Sender &s : bus().senders)
            if (s.id == id)
                found = &s;
        if (found == nullptr) {
            bus().senders.push_back(Sender{id, clocks, at_ms});
        } else {
            found->clocks = clocks;
            found->seen_ms = at_ms;
        }
        changed = recompute();
    }
    if (changed)
        tsi_bus_clocks_changed();
}

void plat_tsi_bus_poll(uint64_t at_ms)
{
    bool changed;
    {
        std::lock_guard<std::mutex> l(bus().mu);
        std::vector<Sender> live;
        for (const Sender &s : bus().senders)
            if (at_ms - s.seen_ms <= kSilentMs)
                live.push_back(s);
        bus().senders.swap(live);
        changed = recompute();
    }
    if (changed)
        tsi_bus_clocks_changed();
    PLAT_LINE_MSG m;
    memset(&m, 0, sizeof m);
    m.type = PLAT_LINE_MSG_UNIT;
    m.slots = PLAT_TSI_BUS_CLOCKS;
    m.len = 5;
    uint32_t id = (uint32_t)getpid();
    m.data[0] = (uint8_t)(id >> 24), m.data[1] = (uint8_t)(id >> 16);
    m.data[2] = (uint8_t)(id >> 8), m.data[3] = (uint8_t)id;
    m.data[4] = tsi_own_bus_clocks();
    plat_bus_send(&m);
}

void plat_tsi_bus_clocks_start(void)
{
    if (bus().thread.joinable())
        return;
    plat_bus_listen(&kOps, nullptr);
    bus().stop = false;
    bus().thread = std::thread(loop);
}

void plat_tsi_bus_clocks_stop(void)
{
    plat_bus_listen(nullptr, nullptr);
    if (!bus().thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> l(bus().wait_mu);
        bus().stop = true;
    }
    bus().wake.notify_all();
    bus().thread.join();
    std::lock_guard<std::mutex> l(bus().mu);
    bus().senders.clear();
    bus().driven.store(0);
}
