// The board's line connections and the cable faults.
#include "plat/lines.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <vector>

#include "plat/eth_backend.h"
#include "plat/fault.h"

namespace {

// One trunk as the cable's callbacks and the public calls share it, through atomics and without a
// lock. No model is attached while ops is null. state is what this board sends, peer what the
// other side last sent, with 0 for no peer.
struct Trunk {
    PLAT_CABLE *cable = nullptr;
    std::atomic<const PLAT_CABLE_OPS *> ops{nullptr};
    std::atomic<void *> opaque{nullptr};
    std::atomic<uint32_t> state{PLAT_LINE_SIGNAL};
    std::atomic<uint32_t> peer{0};
    unsigned n = 0;
};

// An external HDLC port: the far end of its trunk's line on its time slots.
struct Port {
    PLAT_PORT *port = nullptr;
    unsigned trunk = 0;
    // Stamped on units coming from the port; a unit going out must carry exactly this mask to be
    // given to the port.
    uint32_t slots = 0;
    std::atomic<bool> up{false};
};

struct Lines {
    Trunk trunks[PLAT_TRUNKS];
    PLAT_CABLE *bus = nullptr;
    // Held by pointer because each Port's address is given to plat_port_open as the callback
    // argument and must stay the same when the vector grows.
    std::vector<Port *> ports;
    PLAT_PCAP *pcap = nullptr;
    // Set only once the fault socket has started, so that stopping does not unregister commands
    // that were never registered.
    bool fault = false;
};

Lines g_lines;

// The cable is a parameter because the link callback has it at hand, while the trunk's own pointer
// is assigned only after plat_cable_open returns. The result of the send is dropped: trunk_link
// sends the state again when a peer comes.
void send_state(Trunk *t, PLAT_CABLE *c)
{
    PLAT_LINE_MSG m;
    memset(&m, 0, sizeof m);
    m.type = PLAT_LINE_MSG_STATE;
    m.state = t->state;
    plat_cable_send(c, &m);
}

// The peer's state is stored before the model is called, so a model that asks
// plat_trunk_peer_state from its callback already gets the new value. State messages go on to the
// model like the others.
void trunk_receive(void *opaque, PLAT_CABLE *c, const PLAT_LINE_MSG *m)
{
    Trunk *t = (Trunk *)opaque;
    if (m->type == PLAT_LINE_MSG_STATE)
        t->peer = m->state;
    const PLAT_CABLE_OPS *ops = t->ops;
    if (ops != nullptr && ops->receive != nullptr)
        ops->receive(t->opaque, c, m);
}

// The trunk's own work comes first: by the time the model hears of a lost link, the peer state
// already reads 0, and on a new link this board's state has been handed to the cable before the
// model can send anything from its callback.
void trunk_link(void *opaque, PLAT_CABLE *c, int up)
{
    Trunk *t = (Trunk *)opaque;
    if (!up)
        t->peer = 0;  // no peer: loss of signal
    else
        send_state(t, c);
    const PLAT_CABLE_OPS *ops = t->ops;
    if (ops != nullptr && ops->link != nullptr)
        ops->link(t->opaque, c, up);
}

const PLAT_CABLE_OPS kTrunkOps = {trunk_receive, trunk_link};

std::atomic<const PLAT_CABLE_OPS *> g_bus_ops{nullptr};
std::atomic<void *> g_bus_opaque{nullptr};

std::atomic<const PLAT_CABLE_OPS *> g_bus_listener{nullptr};
std::atomic<void *> g_bus_listener_opaque{nullptr};

// The listener is called before the model, and either may be absent without keeping the message
// from the other.
void bus_receive(void *, PLAT_CABLE *c, const PLAT_LINE_MSG *m)
{
    const PLAT_CABLE_OPS *listener = g_bus_listener;
    if (listener != nullptr && listener->receive != nullptr)
        listener->receive(g_bus_listener_opaque, c, m);
    const PLAT_CABLE_OPS *ops = g_bus_ops;
    if (ops != nullptr && ops->receive != nullptr)
        ops->receive(g_bus_opaque, c, m);
}

void bus_link(void *, PLAT_CABLE *c, int up)
{
    const PLAT_CABLE_OPS *listener = g_bus_listener;
    if (listener != nullptr && listener->link != nullptr)
        listener->link(g_bus_listener_opaque, c, up);
    const PLAT_CABLE_OPS *ops = g_bus_ops;
    if (ops != nullptr && ops->link != nullptr)
        ops->link(g_bus_opaque, c, up);
}
const PLAT_CABLE_OPS kBusOps = {bus_receive, bus_link};

// A unit from an external stack arrives on the trunk's line as a unit from a cable would.
void port_receive(void *opaque, const uint8_t *unit, size_t len, uint16_t)
{
    Port *p = (Port *)opaque;
    Trunk &t = g_lines.trunks[p->trunk];
    const PLAT_CABLE_OPS *ops = t.ops;
    // Without a model the unit is dropped. The length check has to precede the copy, since the
    // port's length is otherwise unbounded here.
    if (ops == nullptr || ops->receive == nullptr || len == 0 || len > PLAT_LINE_UNIT_MAX)
        return;
    PLAT_LINE_MSG m;
    memset(&m, 0, sizeof m);
    m.type = PLAT_LINE_MSG_UNIT;
    m.slots = p->slots;
    m.len = (uint16_t)len;
    memcpy(m.data, unit, len);
    // The cable argument is null for a unit from a port, so a model's receive callback must not
    // count on having one.
    ops->receive(t.opaque, nullptr, &m);
}
// A trunk without a cable whose external port has its stack: the far end frames as this trunk
// does (the stack has no framer of its own), so the trunk's line comes up with it.
bool port_far_end(unsigned trunk)
{
    // One port with its stack up is enough when several share the trunk.
    for (Port *p : g_lines.ports)
        if (p->trunk == trunk && p->up)
            return true;
    return false;
}

void port_link(void *opaque, int up)
{
    Port *p = (Port *)opaque;
    // Stored before the callback below, so that a model asking for the peer state from there finds
    // the far end present.
    p->up = up != 0;
    Trunk &t = g_lines.trunks[p->trunk];
    const PLAT_CABLE_OPS *ops = t.ops;
    // With a cable fitted, the link news comes from the cable alone and the port's coming and
    // going is not passed to the model.
    if (t.cable == nullptr && ops != nullptr && ops->link != nullptr)
        ops->link(t.opaque, nullptr, up);
}
const PLAT_PORT_OPS kPortOps = {port_receive, port_link};

int cable_fault(void *, int argc, char **argv, char *reply, size_t size)
{
    char *end = nullptr;
    // The 99 stands in for a missing trunk number and lies outside the range. In the next test
    // argc has to be looked at first, because end is still null when strtoul has not run.
    unsigned long trunk = argc >= 3 ? strtoul(argv[1], &end, 10) : 99;
    if (argc < 3 || *end != 0 || trunk >= PLAT_TRUNKS) {
        snprintf(reply, size, "usage: cable TRUNK unplug|plug|cut MS");
        return -1;
    }
    PLAT_CABLE *c = g_lines.trunks[trunk].cable;
    if (c == nullptr) {
        snprintf(reply, size, "trunk %lu has no cable", trunk);
        return -1;
    }
    if (strcmp(argv[2], "unplug") == 0 && argc == 3) {
        plat_cable_unplug(c, 1);
    } else if (strcmp(argv[2], "plug") == 0 && argc == 3) {
        plat_cable_unplug(c, 0);
    } else if (strcmp(argv[2], "cut") == 0 && argc == 4) {
        unsigned long ms = strtoul(argv[3], &end, 10);
        // The upper limit is one hour, which also makes the cast to 32 bits below lossless.
        if (*end != 0 || ms == 0 || ms > 3600000) {
            snprintf(reply, size, "cut: '%s' is not a time from 1 to 3600000 ms", argv[3]);
            return -1;
        }
        plat_cable_cut(c, (uint32_t)ms);
    } else if (strcmp(argv[2], "status") == 0 && argc == 3) {
        PLAT_CABLE_STATS st;
        plat_cable_stats(c, &st);
        snprintf(reply, size, "%s, peer state 0x%X, received %u, sent %u, rejected %u",
                 plat_cable_up(c) ? "up" : "down",
                 (unsigned)g_lines.trunks[trunk].peer, st.received, st.sent, st.rejected);
    } else {
        snprintf(reply, size, "usage: cable TRUNK unplug|plug|cut MS|status");
        return -1;
    }
    return 0;
}

}  // namespace

// Opens the capture first, then cables, bus, ports and Ethernet, and the fault socket last, when
// the cables its commands work on exist. A failure returns at once; what was opened until then
// stays in g_lines, where plat_lines_stop finds it.
extern "C" int plat_lines_start(const PLAT_BOARD_CFG *cfg)
{
    Lines &l = g_lines;
    for (unsigned i = 0; i < PLAT_TRUNKS; i++)
        l.trunks[i].n = i;
    if (!cfg->pcap.empty()) {
        l.pcap = plat_pcap_open(cfg->pcap.c_str(), cfg->name.c_str());
        if (l.pcap == nullptr)
            return -1;
    }
    for (const PLAT_CABLE_CFG &c : cfg->cables) {
        Trunk &t = l.trunks[c.trunk];
        t.cable = plat_cable_open(c.path.c_str(), c.listen, &kTrunkOps, &t);
        if (t.cable == nullptr)
            return -1;
    }
    if (!cfg->bus.empty()) {
        l.bus = plat_cable_open(cfg->bus.c_str(), 0, &kBusOps, nullptr);
        if (l.bus == nullptr)
            return -1;
    }
    for (const PLAT_PORT_CFG &p : cfg->ports) {
        Port *port = new Port;
        // A trunk number out of range becomes 0 (7 is taken as 0), which keeps the port callbacks'
        // indexing into trunks within the array.
        port->trunk = p.trunk < PLAT_TRUNKS ? p.trunk : 0;
        port->slots = p.slots;
        port->port = plat_port_open(p.path.c_str(), p.slots, &kPortOps, port);
        // The port is not in the list yet, so it has to be freed here; plat_lines_stop would not
        // find it.
        if (port->port == nullptr) {
            delete port;
            return -1;
        }
        l.ports.push_back(port);
    }
    if (plat_eth_start(cfg) != 0)
        return -1;
    if (!cfg->fault.empty()) {
        if (plat_fault_start(cfg->fault.c_str()) != 0)
            return -1;
        l.fault = true;
        plat_fault_register("cable", "cable TRUNK unplug|plug|cut MS|status", cable_fault, nullptr);
        plat_fault_register("mcc",
                            "mcc CHAN fcs N|abort N|loss on|off|msuloss on|off|ber PPM|clear|status",
                            plat_mcc_fault_cmd, nullptr);
        plat_fault_register("eth", plat_eth_fault_usage, plat_eth_fault_cmd, nullptr);
    }
    return 0;
}

// The fault commands go first because they use the cables closed further down. A port is closed
// before its Port is deleted, since the callbacks were given that pointer. The capture goes last,
// after the connections whose units it records.
extern "C" void plat_lines_stop(void)
{
    Lines &l = g_lines;
    if (l.fault) {
        plat_fault_unregister("cable");
        plat_fault_unregister("mcc");
        plat_fault_unregister("eth");
        plat_fault_stop();
        l.fault = false;
    }
    plat_eth_stop();
    for (Port *p : l.ports) {
        plat_port_close(p->port);
        delete p;
    }
    l.ports.clear();
    plat_cable_close(l.bus);
    l.bus = nullptr;
    for (Trunk &t : l.trunks) {
        plat_cable_close(t.cable);
        t.cable = nullptr;
        t.peer = 0;
    }
    plat_pcap_close(l.pcap);
    l.pcap = nullptr;
}

extern "C" void plat_trunk_attach(unsigned trunk, const PLAT_CABLE_OPS *ops, void *opaque)
{
    if (trunk >= PLAT_TRUNKS)
        return;
    // The argument is stored before the ops, so on the first attach a callback that sees the ops
    // also sees the argument that belongs to them.
    g_lines.trunks[trunk].opaque = opaque;
    g_lines.trunks[trunk].ops = ops;
}

extern "C" int plat_trunk_send(unsigned trunk, const PLAT_LINE_MSG *m)
{
    if (trunk >= PLAT_TRUNKS)
        return -1;
    // an external port on the unit's slots is the far end of that channel
    int sent = -1;
    // Only units go to ports, and the masks must be equal: a unit on slots 0x6 does not reach a
    // port on 0x2. Each matching port gets the unit, and one that takes it is enough for success.
    if (m->type == PLAT_LINE_MSG_UNIT)
        for (Port *p : g_lines.ports)
            if (p->trunk == trunk && p->slots == m->slots && plat_port_send(p->port, m->data, m->len) == 0)
                sent = 0;
    if (g_lines.trunks[trunk].cable == nullptr)
        return sent;
    // A unit that a port took counts as sent even when the cable has no peer; the result is -1
    // only if neither took it.
    return plat_cable_send(g_lines.trunks[trunk].cable, m) == 0 ? 0 : sent;
}

// With a cable the state is sent on every call, changed or not. Without one, a port's far end
// follows this trunk's framing, so a change is told to the model as a link-up, which lets it read
// the peer state again.
extern "C" void plat_trunk_set_state(unsigned trunk, uint32_t state)
{
    if (trunk >= PLAT_TRUNKS)
        return;
    Trunk &t = g_lines.trunks[trunk];
    // The old value is needed below: the model's callback runs inside this call, and if it sets
    // the same state again, the comparison ends the recursion.
    uint32_t was = t.state.exchange(state);
    if (t.cable != nullptr) {
        send_state(&t, t.cable);
    } else if (was != state && port_far_end(trunk)) {
        // the far end behind the external port frames as this trunk now does
        const PLAT_CABLE_OPS *ops = t.ops;
        if (ops != nullptr && ops->link != nullptr)
            ops->link(t.opaque, nullptr, 1);
    }
}

extern "C" uint32_t plat_trunk_peer_state(unsigned trunk)
{
    if (trunk >= PLAT_TRUNKS)
        return 0;
    Trunk &t = g_lines.trunks[trunk];
    // This board's own state is handed back as the peer's, less alarms and loop codes: with signal
    // and AIS set here, the far end shows signal without AIS, so the trunk does not react to its
    // own alarm.
    if (t.cable == nullptr && port_far_end(trunk))
        return t.state & ~(PLAT_LINE_AIS | PLAT_LINE_RAI | PLAT_LINE_LLB_UP | PLAT_LINE_LLB_DOWN);
    return t.peer.load();
}

extern "C" PLAT_CABLE *plat_trunk_cable(unsigned trunk)
{
    return trunk < PLAT_TRUNKS ? g_lines.trunks[trunk].cable : nullptr;
}

extern "C" PLAT_CABLE *plat_lines_bus(void)
{
    return g_lines.bus;
}

extern "C" PLAT_PCAP *plat_lines_pcap(void)
{
    return g_lines.pcap;
}

extern "C" void plat_bus_attach(const PLAT_CABLE_OPS *ops, void *opaque)
{
    // The argument goes in before the ops, for the same reason as in plat_trunk_attach.
    g_bus_opaque = opaque;
    g_bus_ops = ops;
}

extern "C" void plat_bus_listen(const PLAT_CABLE_OPS *ops, void *opaque)
{
    g_bus_listener_opaque = opaque;
    g_bus_listener = ops;
}

extern "C" int plat_bus_send(const PLAT_LINE_MSG *m)
{
    return g_lines.bus != nullptr ? plat_cable_send(g_lines.bus, m) : -1;
}
