// The board's Ethernet ports between their controller models and their backends: who takes the
// frames a port sends, the carrier its PHY follows, the status bits a test injects, and the
// periodic poll that moves the transmitters on the real clock.
#include <mutex>

#include "eth_int.h"
#include "plat/board_devices.h"
#include "plat/clock.h"
#include "plat/cpu.h"

namespace {

// Connects each controller model to the outside of its port: sent frames go from eth_port_send to
// the registered sink, and arriving ones through plat_eth_receive to the controller's rx callback.
// Both directions need the carrier and count their frames as not running without it. The shared
// Ports object keeps bindings, counters and injected status under one mutex, which is released
// before a sink or controller callback runs, since those may come back into this layer. Where
// `polling` is needed as well, it is taken first.
struct Injected {
    uint16_t bits = 0;
    unsigned count = 0;

    // Gives the same bits until the count is used up: {bits, 2} yields bits, bits, then 0. The
    // caller holds Ports::mu.
    uint16_t take()
    {
        if (count == 0)
            return 0;
        count--;
        return bits;
    }
};

// Sink, carrier and injected status outlast a controller: bind resets just ctl and counts.
struct Port {
    const EthCtl *ctl = nullptr;
    PLAT_ETH_SINK sink = nullptr;
    void *sink_ctx = nullptr;
    bool carrier = false;
    Injected tx, rx;
    PLAT_ETH_COUNTS counts{};
};

struct Ports {
    std::mutex mu;
    // held through a whole poll pass: an unbind waits for it, so that no pass still calls a
    // controller that is being freed
    std::mutex polling;
    Port port[PLAT_ETH_PORTS];
    // Set while poll_all is registered or about to be, so that several binds register it once.
    bool polled = false;
};

Ports &ports()
{
    static Ports *p = new Ports;  // never destroyed: backends may outlive the models
    return *p;
}

// The PHY behind each port: MDIO address, speed of its link.
const struct {
    uint8_t addr;
    unsigned speed;
} kPhy[PLAT_ETH_PORTS] = {{1, 1000}, {4, 1000}, {3, 100}};

const uint64_t kPollNs = 100000;

void poll_all(void *)
{
    plat_eth_poll();
}

}  // namespace

// The controller must be ready for callbacks before this call, as a frame or a poll can reach it
// before the call returns.
void eth_port_bind(unsigned port, const EthCtl *ctl)
{
    if (port >= PLAT_ETH_PORTS)
        return;
    Ports &p = ports();
    bool start_poll = false;
    bool carrier;
    {
        std::lock_guard<std::mutex> l(p.mu);
        p.port[port].ctl = ctl;
        carrier = p.port[port].carrier;
        p.port[port].counts = PLAT_ETH_COUNTS{};
        if (!p.polled && !plat_clock_is_virtual()) {
            p.polled = true;
            start_poll = true;
        }
    }
    // Registered outside the lock, because the poll takes it too. If this fails the flag goes
    // back, so the next bind tries again.
    if (start_poll && plat_cpu_poll_add(poll_all, nullptr, kPollNs) != 0) {
        std::lock_guard<std::mutex> l(p.mu);
        p.polled = false;
    }
    // a new board's PHY starts where the cable is
    plat_phy_set_link(kPhy[port].addr, carrier, kPhy[port].speed, true);
}

// Once this returns, no poll pass is using the controller. Calling it from a controller's poll
// callback would deadlock, as that runs with `polling` held.
void eth_port_unbind(unsigned port, const EthCtl *ctl)
{
    if (port >= PLAT_ETH_PORTS)
        return;
    Ports &p = ports();
    bool stop_poll = false;
    {
        std::lock_guard<std::mutex> pass(p.polling);
        std::lock_guard<std::mutex> l(p.mu);
        // A late unbind by an earlier controller leaves a newer binding in place.
        if (p.port[port].ctl == ctl)
            p.port[port].ctl = nullptr;
        bool any = false;
        for (const Port &q : p.port)
            any = any || q.ctl != nullptr;
        if (!any && p.polled) {
            p.polled = false;
            stop_poll = true;
        }
    }
    if (stop_poll)
        plat_cpu_poll_remove(poll_all, nullptr);
}

std::mutex &eth_port_tx_order(unsigned port)
{
    // One mutex per port, so a register write on one port need not wait for the sink of another. A
    // bad port number shares slot 0 instead of indexing past the array.
    static std::mutex order[PLAT_ETH_PORTS];
    return order[port < PLAT_ETH_PORTS ? port : 0];
}

void eth_port_send(unsigned port, const std::vector<std::vector<uint8_t>> &frames)
{
    if (port >= PLAT_ETH_PORTS || frames.empty())
        return;
    Ports &p = ports();
    PLAT_ETH_SINK sink;
    void *ctx;
    {
        // The sink is copied under the lock and called after it, so it may loop a frame back
        // through plat_eth_receive. A sink replaced in between can still get this batch.
        std::lock_guard<std::mutex> l(p.mu);
        Port &q = p.port[port];
        if (!q.carrier || q.sink == nullptr) {
            q.counts.not_running += (uint32_t)frames.size();
            return;
        }
        q.counts.sent += (uint32_t)frames.size();
        sink = q.sink;
        ctx = q.sink_ctx;
    }
    for (const auto &f : frames)
        sink(ctx, port, f.data(), (uint32_t)f.size());
}

bool eth_port_carrier(unsigned port)
{
    if (port >= PLAT_ETH_PORTS)
        return false;
    Ports &p = ports();
    std::lock_guard<std::mutex> l(p.mu);
    return p.port[port].carrier;
}

uint16_t eth_port_take_tx_status(unsigned port)
{
    Ports &p = ports();
    std::lock_guard<std::mutex> l(p.mu);
    return port < PLAT_ETH_PORTS ? p.port[port].tx.take() : 0;
}

uint16_t eth_port_take_rx_status(unsigned port)
{
    Ports &p = ports();
    std::lock_guard<std::mutex> l(p.mu);
    return port < PLAT_ETH_PORTS ? p.port[port].rx.take() : 0;
}

void eth_port_count(unsigned port, EthCount what)
{
    if (port >= PLAT_ETH_PORTS)
        return;
    Ports &p = ports();
    std::lock_guard<std::mutex> l(p.mu);
    PLAT_ETH_COUNTS &c = p.port[port].counts;
    switch (what) {
    case ETH_CNT_RECEIVED: c.received++; break;
    case ETH_CNT_FILTERED: c.filtered++; break;
    case ETH_CNT_NO_BUFFER: c.no_buffer++; break;
    case ETH_CNT_NOT_RUNNING: c.not_running++; break;
    }
}

// A null `fn` disconnects the port: later frames count as not running.
extern "C" void plat_eth_set_sink(unsigned port, PLAT_ETH_SINK fn, void *ctx)
{
    if (port >= PLAT_ETH_PORTS)
        return;
    Ports &p = ports();
    std::lock_guard<std::mutex> l(p.mu);
    p.port[port].sink = fn;
    p.port[port].sink_ctx = ctx;
}

extern "C" void plat_eth_receive(unsigned port, const uint8_t *frame, uint32_t len, int crc_bad)
{
    if (port >= PLAT_ETH_PORTS)
        return;
    Ports &p = ports();
    const EthCtl *ctl;
    {
        std::lock_guard<std::mutex> l(p.mu);
        Port &q = p.port[port];
        ctl = q.ctl;
        if (ctl == nullptr || !q.carrier) {
            q.counts.not_running++;
            return;
        }
    }
    // Called without the lock, because the controller comes back here for its counters and
    // injected status.
    ctl->rx(ctl->opaque, frame, len, crc_bad != 0);
}

extern "C" void plat_eth_set_carrier(unsigned port, int up)
{
    if (port >= PLAT_ETH_PORTS)
        return;
    {
        Ports &p = ports();
        std::lock_guard<std::mutex> l(p.mu);
        p.port[port].carrier = up != 0;
    }
    plat_phy_set_link(kPhy[port].addr, up != 0, kPhy[port].speed, true);
}

extern "C" int plat_eth_carrier(unsigned port)
{
    return eth_port_carrier(port) ? 1 : 0;
}

// Holding `polling` for the whole pass keeps the copied pointers valid, as unbind waits for it. A
// sink reached from here must not call plat_eth_poll again.
extern "C" void plat_eth_poll(void)
{
    const EthCtl *ctl[PLAT_ETH_PORTS];
    Ports &p = ports();
    std::lock_guard<std::mutex> pass(p.polling);
    {
        // Copied first, since the callbacks send frames and so take `mu` themselves.
        std::lock_guard<std::mutex> l(p.mu);
        for (unsigned i = 0; i < PLAT_ETH_PORTS; i++)
            ctl[i] = p.port[i].ctl;
    }
    for (const EthCtl *c : ctl)
        if (c != nullptr)
            c->poll(c->opaque);
}

extern "C" void plat_eth_inject_tx_status(unsigned port, uint16_t bits, unsigned count)
{
    if (port >= PLAT_ETH_PORTS)
        return;
    Ports &p = ports();
    std::lock_guard<std::mutex> l(p.mu);
    // Replaces what was left of an earlier injection; a count of 0 cancels it.
    p.port[port].tx = Injected{bits, count};
}

extern "C" void plat_eth_inject_rx_status(unsigned port, uint16_t bits, unsigned count)
{
    if (port >= PLAT_ETH_PORTS)
        return;
    Ports &p = ports();
    std::lock_guard<std::mutex> l(p.mu);
    p.port[port].rx = Injected{bits, count};
}

extern "C" PLAT_ETH_COUNTS plat_eth_counts(unsigned port)
{
    if (port >= PLAT_ETH_PORTS)
        return PLAT_ETH_COUNTS{};
    Ports &p = ports();
    std::lock_guard<std::mutex> l(p.mu);
    return p.port[port].counts;
}
