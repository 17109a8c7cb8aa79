// Communications ports and the layer's device parameters: a port definition becomes a registry
// port plus the transmit and receive connections of each of its slots (the port is deleted again
// when they fail, so the registry never keeps a port without its path), and the port query
// reports the registry's ports 32 at a time.
#include "swi.h"

#include <string.h>

#include "rko/klog.h"
#include "rko/tsa.h"
#include "rko/t1e1.h"
#include "rko/tsi.h"

namespace {

// The H.100 partner of a stream (the pair's other member): receive comes from it.
UINT32 partner(UINT32 stream) { return stream ^ 1u; }

} // namespace

// The registry port must exist before any connection is built, because tsaGetPort supplies the
// communications stream and slots that the line slots are paired with. A failure before the
// connections is returned at once; a failure in them also removes the port, and the caller gets
// the connection's status, not that of the deletion.
extern "C" UINT32 swi_define_port(const SWIX_LOCAL_TIMESLOT_CONFIG *config)
{
    const SWI_TERMINUS &o = config->outterm;
    UINT32 st = tsaDefinePort(config->port_num, o.bus, o.stream, o.timeslot, config->speed);
    if (st != 0) {
        rko_log("swi_define_port", "tsaDefinePort returned 0x%08X", st);
        return st;
    }
    const TSAPORT *p = tsaGetPort(config->port_num);
    if (p == nullptr) {
        rko_log("swi_define_port", "NULL returned from tsaGetPort");
        return SWI_ERR_REGISTRY;
    }
    UINT32 base = o.timeslot;
    // For HSL the time slot is only a marker, so the first line slot comes from the slot range of
    // the trunk that the stream names.
    if (o.timeslot == SWI_SLOT_HSL) {
        UINT32 trunk = 0, lo = 0, hi = 0;
        tsaTrunkSlotRange(o.stream, &trunk, &lo, &hi);
        base = lo;
    } else if (o.timeslot & SWI_SLOT_RANGE) {
        // The mask drops the range flag, which the shift moves to bit 15: 0x80050008 gives 0x8005,
        // then first slot 5. The last slot is not needed here, as the count comes from the
        // registry.
        base = (o.timeslot >> 16) & 0x7FFFu;
    }
    UINT32 c = p->comm_tdm.stream, c0 = p->comm_tdm.min_slot;
    // Both ends are inclusive, so slots 4..7 count as 4. The cap keeps the index within the two
    // arrays, which hold two entries per slot.
    UINT32 n = p->comm_tdm.max_slot - p->comm_tdm.min_slot + 1;
    if (n > SWI_MAX_PORT_SLOTS)
        n = SWI_MAX_PORT_SLOTS;
    // H.100 streams pair as even and odd, so transmitting on stream 6 receives from 7. On the
    // local bus both directions use the same stream number.
    UINT32 rx = o.bus == 0 ? partner(o.stream) : o.stream;
    SWI_TERMINUS in[2 * SWI_MAX_PORT_SLOTS], out[2 * SWI_MAX_PORT_SLOTS];
    // Slot i takes entries 2i and 2i + 1, so slot 2 fills 4 (transmit) and 5 (receive).
    for (UINT32 i = 0; i < n; i++) {
        in[2 * i] = {1, c, c0 + i};                 // transmit: communications slot to the line
        out[2 * i] = {o.bus, o.stream, base + i};
        in[2 * i + 1] = {o.bus, rx, base + i};      // receive: the line to the communications slot
        out[2 * i + 1] = {1, c, c0 + i};
    }
    st = swiMakeConnection(0, in, out, 2 * n);
    if (st != 0) {
        rko_log("swi_define_port", "swiMakeConnection returned 0x%08X", st);
        tsaDeletePort(config->port_num);
    }
    return st;
}

namespace {

// Here localstream is a page number starting at 1, not a stream: page 2 covers ports 33..64.
UINT32 port_query(const SWI_LOCALSTREAM_ARGS *args, void *buffer, UINT32 size)
{
    if (args->localstream < 1 || args->localstream > TSA_PORTS / SWI_PORT_ROWS ||
        size < SWI_PORT_QUERY_BYTES)
        return SWI_ERR_PARAMETER;
    // Clearing the whole buffer first makes the rows of skipped ports read as zero. Rows are not
    // packed together, so the row index still tells the port number.
    memset(buffer, 0, size);
    SWIX_COMM_PORT *rows = static_cast<SWIX_COMM_PORT *>(buffer);
    for (UINT32 i = 0; i < SWI_PORT_ROWS; i++) {
        const TSAPORT *p = tsaGetPort((args->localstream - 1) * SWI_PORT_ROWS + 1 + i);
        if (p == nullptr || p->ts_type == TSA_AVAILABLE)
            continue;
        // At these two speeds a port spans several slots, reported as first << 16 | last without
        // the range flag: slots 4..7 become 0x00040007. Other speeds report the single first slot.
        bool range = p->speed == TSA_SPEED_HSL || p->speed == TSA_SPEED_HYPER;
        SWIX_COMM_PORT &r = rows[i];
        r.interm = {1, p->comm_tdm.stream,
                    range ? p->comm_tdm.min_slot << 16 | p->comm_tdm.max_slot : p->comm_tdm.min_slot};
        r.outterm = {p->swi.bus, p->swi.stream,
                     range ? p->ext_tdm.min_slot << 16 | p->ext_tdm.max_slot : p->ext_tdm.min_slot};
        r.speed = p->speed;
    }
    return 0;
}

} // namespace

extern "C" UINT32 swiConfigLocalTimeslot(SWIHD, const SWI_LOCALTIMESLOT_ARGS *args, void *buffer,
                                         UINT32 size)
{
    if (args->deviceid == SWI_DEV_COMM &&
        (args->parameterid == SWI_PARM_DEFINE_PORT || args->parameterid == SWI_PARM_PORT_SPEED)) {
        if (size < sizeof(SWIX_LOCAL_TIMESLOT_CONFIG))
            return SWI_ERR_SIZE;
        // The untyped buffer is copied into a typed local, so its alignment does not matter. A
        // speed change reads only port_num and speed from it.
        SWIX_LOCAL_TIMESLOT_CONFIG cfg;
        memcpy(&cfg, buffer, sizeof cfg);
        return args->parameterid == SWI_PARM_DEFINE_PORT ? swi_define_port(&cfg)
                                                         : tsaSetSpeed(cfg.port_num, cfg.speed);
    }
    if (args->deviceid == SWI_DEV_TRUNK && args->parameterid == SWI_PARM_CH_COND)
        return swi_ch_cond(swi_trunk_from_ls(args->localstream), static_cast<const UINT8 *>(buffer),
                           size);
    if (args->deviceid == SWI_DEV_TRUNK && args->parameterid == SWI_PARM_CH_CFG)
        return t1e1_ch_cfg(swi_trunk_from_ls(args->localstream), SWI_DEV_TRUNK, buffer, size);
    return SWI_ERR_PARAMETER;
}

extern "C" UINT32 swiGetLocalStreamInfo(SWIHD, const SWI_LOCALSTREAM_ARGS *args, void *buffer,
                                        UINT32 size)
{
    // The mask strips the clear flag in bit 31 from the parameter number: 0x800000C1 yields
    // parameter 193 with clear set to 1.
    UINT32 p = args->parameterid & 0xFFFFFFu;
    UINT32 clear = args->parameterid & SWI_PARM_CLEAR ? 1 : 0;
    // Tested before the trunk check because the query belongs to the communications device, and
    // its localstream must not be turned into a trunk.
    if (args->deviceid == SWI_DEV_COMM && p == SWI_PARM_PORT_QUERY)
        return port_query(args, buffer, size);
    if (args->deviceid != SWI_DEV_TRUNK)
        return SWI_ERR_PARAMETER;
    UINT32 trunk = swi_trunk_from_ls(args->localstream);
    switch (p) {
    case SWI_PARM_STATUS: return t1e1_status(trunk, SWI_DEV_TRUNK, clear, buffer, size);
    case SWI_PARM_PERF: return t1e1_perf(trunk, SWI_DEV_TRUNK, clear, buffer, size);
    case SWI_PARM_CH_STATUS: return t1e1_ch_status(trunk, SWI_DEV_TRUNK, buffer, size);
    case SWI_PARM_TYPES: return t1e1_carrier_types(buffer, size);
    default: return SWI_ERR_PARAMETER;
    }
}
