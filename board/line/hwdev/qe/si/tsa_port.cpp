// The port registry: definition checks, the rows, enable and disable through the assigner, and
// the boot step. Definitions come from the switch task and enables from the MTP1 owner; a
// kernel mutex keeps one operation at a time, since either task can be preempted in the middle
// of its register accesses.
#include <string.h>

#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mutex.h"
#include "rko/qe.h"
#include "rko/qe_tsa.h"
#include "rko/rkoctx.h"
#include "rko/tsa.h"

namespace {

// Ports live in one table of rows, indexed by port number from 1, and move from available to
// defined to enabled and back. Defining a port checks the request against the bus or trunk and the
// other rows, then gets channels, entries and QE slots from the assigner. Enabling and disabling
// pass to the assigner and record the outcome in the row's flags. Definition, enable, disable and
// delete hold the mutex while they change a row, and tsa_init has to run first to create the
// table.
RKOTSA *g_tsa;
RKO_MUTEX *g_mutex;

// The destructor releases the mutex on each early return. Without a mutex, as before tsa_init has
// run, the lock does nothing.
struct Lock {
    Lock() { if (g_mutex) rko_lock_mutex(g_mutex); }
    ~Lock() { if (g_mutex) rko_unlock_mutex(g_mutex); }
};

bool in_range(UINT32 port) { return port >= 1 && port <= TSA_PORTS; }

// H.100 streams come in pairs (2n, 2n+1) that share a port position: the odd one names it.
UINT32 normalise(UINT32 bus, UINT32 stream)
{
    // On the H.100 bus streams 4 and 5 both give 5, so they compete for the same slots. Trunk
    // streams pass unchanged.
    return bus == TSA_BUS_H100 && (stream & 1u) == 0 ? stream + 1 : stream;
}

// Both limits are inclusive, so 3..6 counts as four slots.
UINT32 slot_count(const TSAPORT *p)
{
    return p->comm_tdm.max_slot - p->comm_tdm.min_slot + 1;
}

// The caller must hold the mutex and have checked that the registry exists. It is separate from
// tsaDisablePort so that tsaDeletePort can disable under the lock it already holds.
UINT32 disable_locked(UINT32 port_num)
{
    if (!in_range(port_num))
        return TSA_ERR_BAD_PORT;
    TSAPORT *p = &g_tsa->port[port_num];
    if (p->ts_type == TSA_AVAILABLE)
        return TSA_ERR_NOT_DEFINED;
    if (!(p->tsa_flags & TSA_FLAG_ENABLED))
        return 0;
    UINT32 st = hwTsaDisablePort(port_num);
    if (st != 0)
        return st;
    // The flag is cleared only after the assigner reports success, so a failed disable can be
    // tried again.
    p->tsa_flags &= ~TSA_FLAG_ENABLED;
    return 0;
}

}  // namespace

extern "C" RKOTSA *tsa_registry(void) { return g_tsa; }

extern "C" UINT32 tsa_init(void)
{
    // a board that cannot hold the registry runs without signalling ports
    g_tsa = static_cast<RKOTSA *>(mem_alloc_z(sizeof(RKOTSA), MEM_TYPE_GENERAL));
    rkoctx.rkotsa = g_tsa;
    if (g_tsa == nullptr)
        rko_log("tsa_init", "unable to allocate the port registry");
    g_mutex = rko_create_mutex("tsa");
    tsa_cmds();
    si_cmd_init();
    return hwTsaInit();
}

extern "C" UINT32 tsaTrunkType(UINT32 trunk, UINT32 *mode)
{
    UINT8 types[20];
    memset(types, 0, sizeof types);
    if (hwstream_carrier_types(types, sizeof types) != 0)
        return TSA_ERR_NO_TRUNK;
    // Byte 0 holds the number of trunks and the type of trunk n is at 3 + n. The limit of 16 keeps
    // that index at 19 or below, inside the 20 bytes.
    if (trunk < 1 || trunk > types[0] || trunk > sizeof types - 4)
        return TSA_ERR_NO_TRUNK;
    *mode = types[3 + trunk];
    return 0;
}

extern "C" UINT32 tsaTrunkSlotRange(UINT32 stream, UINT32 *trunk_num, UINT32 *min_slot,
                                    UINT32 *max_slot)
{
    // Four streams belong to each trunk: streams 0 to 3 give trunk 1 and stream 8 gives trunk 3.
    UINT32 trunk = (stream >> 2) + 1, mode = 0;
    *trunk_num = trunk;
    if (tsaTrunkType(trunk, &mode) != 0)
        return TSA_ERR_NO_TRUNK;
    // Mode 1 offers slots 1 to 31 and keeps slot 0 out of use; the 24-slot modes count from 0.
    switch (mode) {
    case 1: *min_slot = 1; *max_slot = 31; return 0;
    case 0:
    case 0xA0: *min_slot = 0; *max_slot = 23; return 0;
    default: return TSA_ERR_NO_TRUNK;
    }
}

extern "C" UINT32 tsaDefinePort(UINT32 port_num, UINT32 bus, UINT32 stream, UINT32 slot,
                                UINT32 speed)
{
    if (!in_range(port_num))
        return TSA_ERR_BAD_PORT;
    if (bus > TSA_BUS_LOCAL)
        return TSA_ERR_BAD_BUS;
    if (speed < TSA_SPEED_64K || speed > TSA_SPEED_HYPER)
        return TSA_ERR_BAD_SPEED;
    if (g_tsa == nullptr)
        return TSA_ERR_NOT_DEFINED;
    Lock lock;
    TSAPORT *row = &g_tsa->port[port_num];
    if (row->ts_type != TSA_AVAILABLE)
        return TSA_ERR_DEFINED;
    // These limits stand for the H.100 bus; a trunk replaces them with its own.
    UINT32 vmin = 0, vmax = 127, trunk = 0;
    if (bus == TSA_BUS_LOCAL) {
        UINT32 st = tsaTrunkSlotRange(stream, &trunk, &vmin, &vmax);
        if (st != 0)
            return st;
    }
    UINT32 first, last;
    // A high-speed link takes the whole trunk whatever slot was passed, so it has no meaning on
    // the H.100 bus.
    if (speed == TSA_SPEED_HSL) {
        if (bus == TSA_BUS_H100)
            return TSA_ERR_BAD_SPEED;
        first = vmin;
        last = vmax;
    } else if (speed == TSA_SPEED_HYPER) {
        first = (slot >> 16) & 0x7FFFu;
        last = slot & 0xFFFFu;
    } else {
        first = last = slot;
    }
    if (first < vmin || last > vmax || last < first) {
        rko_log("tsaDefinePort", "INVALID_TIMESLOT: min(slot=%u, valid=%u), max(slot=%u, valid=%u)",
                first, vmin, last, vmax);
        return TSA_ERR_BAD_SLOT;
    }
    UINT32 norm = normalise(bus, stream);
    for (UINT32 i = 1; i <= TSA_PORTS; i++) {
        const TSAPORT *o = &g_tsa->port[i];
        if (o->ts_type == TSA_AVAILABLE || o->swi.bus != bus || normalise(bus, o->swi.stream) != norm)
            continue;
        // Two inclusive ranges overlap when each starts no later than the other ends. This also
        // catches a range that encloses another: 5..20 against 8..9 passes as 8 <= 20 and 5 <= 9.
        if (o->ext_tdm.min_slot <= last && first <= o->ext_tdm.max_slot) {
            rko_log("tsaDefinePort", "INVALID_TIMESLOT [O]: min[%u] max[%u] (%u..%u)", first, last,
                    o->ext_tdm.min_slot, o->ext_tdm.max_slot);
            return TSA_ERR_BAD_SLOT;
        }
    }
    UINT32 count = last + 1 - first;
    UINT32 s = (speed == TSA_SPEED_HSL || speed == TSA_SPEED_HYPER) ? count : 1;
    // A deleted port defined again with the same speed and size takes back its own channels,
    // entries and QE slots; everything else is allocated forward.
    bool reuse = row->speed == speed && row->comm_tdm.stream != 0 && slot_count(row) == s;
    // Allocation goes into locals first, so a refused request leaves the row's old channels in
    // place for a later definition to reclaim.
    if (!reuse) {
        UINT32 mcc = 0, chan = 0, index = 0;
        TSATDM tdm = {};
        if (count > 31)
            return TSA_ERR_BAD_SLOT;
        UINT32 st = hwTsaDefineChan(speed, count, &mcc, &chan, &tdm, &index);
        // A flip timeout does not refuse the definition: the row still records what was allocated.
        if (st != 0 && st != TSA_ERR_FLIP_TIMEOUT)
            return st;
        row->mcc = mcc;
        row->mcc_chan = chan;
        row->mcc_rel_chan = qeGetMccRelChan(chan);
        row->tsa_index = index;
        row->comm_tdm = tdm;
    }
    row->ts_type = bus == TSA_BUS_H100 ? TSA_BACKPLANE : TSA_TRUNK;
    // An H.100 port records the odd stream of its pair, a trunk port its trunk number.
    row->ext_tdm.stream = bus == TSA_BUS_H100 ? norm : trunk;
    row->speed = speed;
    row->ext_tdm.min_slot = first;
    row->ext_tdm.max_slot = last;
    row->swi.bus = bus;
    // The stream is kept as requested, which is why the overlap check normalises it again.
    row->swi.stream = stream;
    row->swi.timeslot = slot;
    return 0;
}

// The pointer leads into the registry itself, so it sees later changes to the row, including a
// delete and a new definition.
extern "C" TSAPORT *tsaGetPort(UINT32 port_num)
{
    if (!in_range(port_num)) {
        rko_log("tsaGetPort", "ERROR: port number [%u] out of valid range (%u-%u)", port_num, 1u,
                TSA_PORTS);
        return nullptr;
    }
    if (g_tsa == nullptr || g_tsa->port[port_num].ts_type == TSA_AVAILABLE)
        return nullptr;
    return &g_tsa->port[port_num];
}

extern "C" UINT32 tsaGetSpeed(UINT32 port_num, UINT32 *speed)
{
    if (!in_range(port_num))
        return TSA_ERR_BAD_PORT;
    // The row keeps its speed after a delete, for the reuse check, so the type has to be tested
    // before the speed is reported.
    if (g_tsa == nullptr || g_tsa->port[port_num].ts_type == TSA_AVAILABLE) {
        *speed = 0;  // never defined, or deleted
        return TSA_ERR_NOT_DEFINED;
    }
    *speed = g_tsa->port[port_num].speed;
    return *speed != 0 ? 0 : TSA_ERR_NOT_DEFINED;
}

extern "C" UINT32 tsaSetSpeed(UINT32, UINT32)
{
    return TSA_ERR_UNSUPPORTED;  // a port's speed is fixed by its definition
}

extern "C" UINT32 tsaEnablePort(UINT32 port_num)
{
    if (!in_range(port_num))
        return TSA_ERR_BAD_PORT;
    if (g_tsa == nullptr || g_tsa->port[port_num].ts_type == TSA_AVAILABLE)
        return TSA_ERR_NOT_DEFINED;
    Lock lock;
    TSAPORT *p = &g_tsa->port[port_num];
    UINT32 result = 0;
    // The assigner as a whole is switched on with the first port. If that fails the flag stays 0
    // and the next enable tries again; the port's own entries are still attempted and the error is
    // returned at the end.
    if (!g_tsa->enabled) {
        result = hwTsaEnable();
        if (result == 0)
            g_tsa->enabled = 1;
    }
    if (!(p->tsa_flags & TSA_FLAG_ENABLED)) {
        UINT32 st = hwTsaEnablePort(port_num);
        if (st != 0)
            return st;  // the SI did not take the new entries: the port stays disabled
        p->tsa_flags |= TSA_FLAG_ENABLED;
    }
    return result;
}

extern "C" UINT32 tsaDisablePort(UINT32 port_num)
{
    if (g_tsa == nullptr)
        return TSA_ERR_NOT_DEFINED;
    Lock lock;
    return disable_locked(port_num);
}

// Only the type is reset. Speed, channel, entries and QE slots stay in the row so that the same
// kind of definition can take them back. If the disable fails, the port stays defined.
extern "C" UINT32 tsaDeletePort(UINT32 port_num)
{
    if (!in_range(port_num))
        return TSA_ERR_BAD_PORT;
    if (g_tsa == nullptr)
        return TSA_ERR_NOT_DEFINED;
    Lock lock;
    if (g_tsa->port[port_num].ts_type == TSA_AVAILABLE)
        return TSA_ERR_NOT_DEFINED;
    UINT32 st = disable_locked(port_num);
    if (st != 0)
        return st;
    g_tsa->port[port_num].ts_type = TSA_AVAILABLE;
    return 0;
}
