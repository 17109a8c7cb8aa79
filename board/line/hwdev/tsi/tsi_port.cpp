// The report of the ports switched through the communications stream: port p on communications
// slot p - 1, joined both ways to a pair of H.100 streams (s, s ^ 1) at one time slot.
#include <string.h>

#include "rko/tsa.h"
#include "rko/tsi.h"

namespace {

// Rebuilds the port table from the connection memory itself instead of from a stored list.
// tsi_getPortConfig finds the local stream marked SWIX_CONN_QE, then follows each of its 128 slots
// to its source and checks that the paired stream leads back. Ports without such a closed loop
// keep kNoPort as their bus.
const UINT32 kNoPort = 0xFF;

bool connected_from(UINT32 bus, UINT32 stream, UINT32 slot, SWI_TERMINUS *src)
{
    UINT32 mode = 0, pattern = 0;
    // A pattern also returns 0 from tsi_queryConnect, so the mode has to be tested as well.
    return tsi_queryConnect(bus, stream, slot, &src->bus, &src->stream, &src->timeslot, &mode,
                            &pattern) == 0 &&
           mode == TSI_MODE_CONNECTED;
}

}  // namespace

extern "C" UINT32 tsi_getPortConfig(SWIX_COMM_PORT_ALL *comm_all, UINT32 size)
{
    if (comm_all == nullptr || size < sizeof(SWIX_COMM_PORT_ALL))
        return TSI_ERR_NO_MEMORY;
    memset(comm_all, 0, sizeof *comm_all);
    // Zero is a valid bus number, so after the memset unused ports need a marker of their own.
    for (UINT32 p = 1; p < SWIX_COMM_PORTS; p++)
        comm_all->port[p].interm.bus = comm_all->port[p].outterm.bus = kNoPort;
    if (tsictx == nullptr)
        return TSI_ERR_NOT_CONNECTED;
    UINT32 c = 0;
    // Caps the count at the array size, so the search cannot run past local.stream.
    UINT32 n = tsictx->local_cnt < SWIX_LOCAL_STREAMS ? tsictx->local_cnt : SWIX_LOCAL_STREAMS;
    while (c < n && tsictx->local.stream[c].connection != SWIX_CONN_QE)
        c++;
    if (c == n)
        return TSI_ERR_NOT_CONNECTED;
    for (UINT32 t = 0; t < 128; t++) {
        SWI_TERMINUS in, back;
        if (!connected_from(1, c, t, &in) || in.bus != 0)
            continue;
        // Pairs are an even stream and the odd one above it: 6 gives 7, and 7 gives 6.
        UINT32 pair = (in.stream & 1) ? in.stream - 1 : in.stream + 1;
        if (!connected_from(0, pair, in.timeslot, &back))
            continue;
        // The return path must come from the very stream and slot we started at; a one-way or
        // crossed connection is not reported.
        if (back.bus == 1 && back.stream == c && back.timeslot == t) {
            comm_all->port[t + 1].interm = SWI_TERMINUS{0, in.stream, in.timeslot};
            comm_all->port[t + 1].outterm = SWI_TERMINUS{0, pair, in.timeslot};
        }
    }
    for (UINT32 p = 1; p < SWIX_COMM_PORTS; p++) {
        UINT32 speed = 0;
        if (comm_all->port[p].interm.bus != kNoPort && tsaGetSpeed(p, &speed) == 0)
            comm_all->port[p].speed = speed;
    }
    return 0;
}
