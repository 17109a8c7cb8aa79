// The switch layer's driver entry points on the TSI: end points arrive checked and converted to
// the TSI's numbering; each entry point calls the driver and answers with a switch code. The
// clock entry points check every argument before any register or context field is written.
#include <string.h>

#include "plat/regmap/qz9_tsi.h"
#include "rko/hwstream.h"
#include "rko/klog.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"
#include "rko/t1e1.h"
#include "rko/tsi.h"

namespace {

// Accepts the six sources listed here and refuses the rest. swi_config_board_clock runs it only
// after mapping SWI_CLK_SEC8K and SWI_CLK_NOT_DRIVEN, so it judges the mapped value, for the main
// source and, when auto-fallback is on, for the fallback too.
bool clock_source_ok(UINT32 s)
{
    return s == SWI_CLK_OSC || s == SWI_CLK_NETWORK || s == SWI_CLK_H100_A || s == SWI_CLK_H100_B ||
           s == SWI_CLK_NETREF_1 || s == SWI_CLK_NETREF_2;
}

// Stores the NETREF frequency that swi_save_clock_info and swi_save_netref_info copy into their
// NETREF rows, so it has to run before those rows are filled. A speed code of 3 or more leaves the
// previous frequency in place.
void set_netref_freq(UINT32 speed)
{
    // The entries are in hertz, indexed by speed code: code 1 stores 1544000.
    static const UINT32 kHz[3] = {8000, 1544000, 2048000};
    SYSINFO *si = sysinfoGet();
    if (si != nullptr && speed < 3)
        si->clock.netref_freq = kHz[speed];
}

// Yields 0 when there is no system information block, which makes every trunk number fail the
// range checks in swi_find_localnet and swi_config_netref_clock.
UINT32 trunk_count()
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? si->layout.networks : 0;
}

}  // namespace

extern "C" UINT32 swi_make_connection(SWI_TERMINUS in, SWI_TERMINUS out)
{
    return tsi_makeConnection(in.bus, in.stream, in.timeslot, out.bus, out.stream, out.timeslot, 0);
}

extern "C" UINT32 swi_make_framed_connection(SWI_TERMINUS, SWI_TERMINUS)
{
    return SWI_ERR_NOT_SUPPORTED;
}

extern "C" UINT32 swi_disable_output(SWI_TERMINUS out)
{
    return tsi_breakConnection(out.bus, out.stream, out.timeslot);
}

extern "C" UINT32 swi_disable_all(void)
{
    tsi_breakAll();
    return 0;
}

extern "C" UINT32 swi_send_pattern(UINT8 pattern, SWI_TERMINUS out)
{
    return tsi_sendPattern(out.bus, out.stream, out.timeslot, pattern);
}

extern "C" UINT32 swi_sample_input(SWI_TERMINUS in, UINT8 *byte)
{
    return tsi_receivePattern(in.bus, in.stream, in.timeslot, byte);
}

// Translates the driver's answer into mode plus one detail: pattern is written only in pattern
// mode, and in is written in the other modes. A caller must therefore look at mode before reading
// either. On a driver error none of the three is written.
extern "C" UINT32 swi_get_output_state(SWI_TERMINUS out, UINT32 *mode, UINT8 *pattern, SWI_TERMINUS *in)
{
    UINT32 b = 0, s = 0, t = 0, m = 0, p = 0;
    UINT32 st = tsi_queryConnect(out.bus, out.stream, out.timeslot, &b, &s, &t, &m, &p);
    // An output with no connection is a normal answer here, so it becomes idle with a zeroed input
    // and success instead of an error.
    if (st == TSI_ERR_NOT_CONNECTED) {
        *mode = TSI_MODE_IDLE;
        *in = SWI_TERMINUS{0, 0, 0};
        return 0;
    }
    if (st != 0)
        return st;
    *mode = m;
    if (m == TSI_MODE_PATTERN)
        *pattern = (UINT8)p;
    else
        *in = m == TSI_MODE_CONNECTED ? SWI_TERMINUS{b, s, t} : SWI_TERMINUS{0, 0, 0};
    return 0;
}

extern "C" UINT32 swi_enable_switch(void)
{
    tsi_enableTSI();
    if (tsictx != nullptr)
        tsictx->status.state = 1;
    return 0;
}

extern "C" UINT32 swi_disable_switch(void)
{
    tsi_disableTSI();
    if (tsictx != nullptr)
        tsictx->status.state = 0;
    return 0;
}

extern "C" UINT32 swi_reset_switch(void)
{
    tsi_init_layer();
    return 0;
}

// Reports the state kept in the context by swi_enable_switch and swi_disable_switch: a stored 1 is
// returned as 1, a stored 0 as 2. A buffer larger than the structure is accepted, a smaller one is
// refused before anything is written.
extern "C" UINT32 swi_XGet_status(SWIX_QUERY_SWITCH_ARGS *a, UINT32 size)
{
    if (a == nullptr || size < sizeof *a)
        return SWI_ERR_SIZE;
    if (tsictx == nullptr)
        return TSI_ERR_NOT_CONNECTED;
    a->state = tsictx->status.state ? 1 : 2;
    a->clocksource = tsictx->clock.main.source;
    a->network = tsictx->clock.main.network;
    a->sec8ksource = tsictx->clock.netref.source;
    return 0;
}

// Because swiLogResult ignores a zero code, a later success does not clear this value. Zero means
// that no error is recorded or that there is no context.
extern "C" UINT32 swi_get_last_error(void)
{
    return tsictx != nullptr ? tsictx->error.last.ccode : 0;
}

extern "C" UINT32 swi_get_port_cfg(SWIX_COMM_PORT_ALL *all, UINT32 size)
{
    return tsi_getPortConfig(all, size);
}

// Works on a local copy: defaults first, then the caller's fields, then source mapping, checks,
// and finally the driver calls. The caller's structure changes only in its size field, which is
// lowered when it exceeds the known structure.
extern "C" UINT32 swi_config_board_clock(SWI_CLOCK_ARGS *args)
{
    if (args == nullptr)
        return SWI_ERR_SIZE;
    if (args->size > sizeof(SWI_CLOCK_ARGS))
        args->size = sizeof(SWI_CLOCK_ARGS);
    // fields beyond the caller's size take their defaults
    SWI_CLOCK_ARGS a = {sizeof a, SWI_CLOCKTYPE_H100, SWI_CLK_MVIP, 1, 0, 0, 3, SWI_CLK_OSC, 1};
    // Copies only as many bytes as the caller declared, so a shorter structure keeps the defaults
    // in its missing tail. The clamp above keeps the copy inside the local structure.
    memcpy(&a, args, args->size);
    if (a.clocksource == SWI_CLK_SEC8K)
        a.clocksource = SWI_CLK_NETREF_1;
    else if (a.clocksource == SWI_CLK_NOT_DRIVEN)
        a.clocksource = SWI_CLK_OSC;
    if (a.clocksource >= 16 && a.clocksource <= 19) {
        rko_log("swi_config_board_clock", "Compatibility clock source [0x%08X] not supported", a.clocksource);
        return SWI_ERR_CLOCK;
    }
    if (a.fallbackclocksource == SWI_CLK_SEC8K)
        a.fallbackclocksource = SWI_CLK_NETREF_1;
    else if (a.fallbackclocksource == SWI_CLK_NOT_DRIVEN)
        a.fallbackclocksource = SWI_CLK_OSC;
    SWIX_LOCAL_USAGE *net = swi_find_localnet(a.network);
    SWIX_LOCAL_USAGE *fbnet = swi_find_localnet(a.fallbacknetwork);
    if (a.clocktype != SWI_CLOCKTYPE_H100 || !clock_source_ok(a.clocksource))
        return SWI_ERR_CLOCK;
    if (a.clocksource == SWI_CLK_NETWORK && net == nullptr)
        return SWI_ERR_NETWORK;
    // Only the low four bits of clockmode may be set: 0xF passes, 0x10 is refused. It goes to
    // tsi_cfgClock in the same argument where swi_cfb_cfgclk passes its output signals.
    if ((a.clockmode & ~0xFu) != 0 || a.autofallback > 1)
        return SWI_ERR_CLOCK;
    if (a.netrefclockspeed > 3)
        return SWI_ERR_SPEED;
    // Fallback fields are checked only when auto-fallback is on; with it off, their contents are
    // ignored and cannot fail the call.
    if (a.autofallback == 1) {
        if (!clock_source_ok(a.fallbackclocksource))
            return SWI_ERR_CLOCK;
        if (a.fallbackclocksource == SWI_CLK_NETWORK && fbnet == nullptr)
            return SWI_ERR_NETWORK;
    }
    set_netref_freq(a.netrefclockspeed);
    UINT32 st = tsi_cfgClock(a.clocksource, a.network, a.clockmode, a.netrefclockspeed, a.autofallback);
    // When the main clock is refused the fallback setting is not touched, but the NETREF frequency
    // stored above stays changed.
    if (st != 0)
        return st;
    // Without auto-fallback, source and network are both passed as 0, so the caller's fallback
    // values do not reach the driver.
    return a.autofallback == 1 ? tsi_cfgFallback(a.fallbackclocksource, a.fallbacknetwork)
                               : tsi_cfgFallback(0, 0);
}

extern "C" UINT32 swi_get_board_clock(UINT32 clocktype, SWI_QUERY_CLOCK_ARGS *args, UINT32 size)
{
    if (args == nullptr || size < sizeof *args)
        return SWI_ERR_SIZE;
    if (clocktype != SWI_CLOCKTYPE_H100)
        return TSI_ERR_DATA;
    tsi_getClockCfg(args);
    return 0;
}

// Uses the same defaults-then-copy scheme as swi_config_board_clock, including the lowered size
// field.
extern "C" UINT32 swi_config_netref_clock(SWI_NETREF_CLOCK_ARGS *args)
{
    if (args == nullptr)
        return SWI_ERR_SIZE;
    if (args->size > sizeof(SWI_NETREF_CLOCK_ARGS))
        args->size = sizeof(SWI_NETREF_CLOCK_ARGS);
    SWI_NETREF_CLOCK_ARGS a = {sizeof a, 1, 1, 0};
    memcpy(&a, args, args->size);
    if (a.netrefclockmode == 2 || a.netrefclockmode == 3)
        return TSI_ERR_UNSUPPORTED;
    // the NETREF output always follows a trunk's frame sync: it must name one
    if (a.network == 0 || a.network > trunk_count())
        return SWI_ERR_NETWORK;
    set_netref_freq(a.netrefclockspeed);
    return tsi_cfgNetref(SWI_CLK_NETWORK, a.network, a.netrefclockmode, a.netrefclockspeed);
}

// The device and parameter pair picks the trunk routine: 160 with 192 goes to t1e1_config, 176
// with 199 to t1e1_supervise. A pair outside the tests below gives TSI_ERR_DATA.
extern "C" UINT32 swi_config_local_stream(SWI_LOCALSTREAM_ARGS *args, void *buffer, UINT32 size)
{
    if (args == nullptr)
        return TSI_ERR_DATA;
    UINT32 trunk = swi_trunk_from_ls(args->localstream);
    UINT32 dev = args->deviceid, par = args->parameterid;
    if ((dev == 0 || dev == 1 || dev == 160) && par == 192)
        return t1e1_config(trunk, dev, buffer, size);
    if (dev == 176 && par == 195)
        return t1e1_ctrl(trunk, dev, buffer, size);
    if (dev == 176 && par == 199)
        return t1e1_supervise(trunk, dev, buffer, size);
    if (dev == 176 && par == 201)
        return t1e1_cmd(trunk, dev, buffer, size);
    return TSI_ERR_DATA;
}

extern "C" UINT32 swi_get_timing_reference(UINT32, UINT32, void *, UINT32) { return SWI_ERR_NOT_SUPPORTED; }
extern "C" UINT32 swi_config_stream_speed(UINT32, UINT32) { return SWI_ERR_NOT_SUPPORTED; }
extern "C" UINT32 swi_get_stream_by_speed(UINT32, UINT32 *, UINT32, UINT32 *) { return SWI_ERR_NOT_SUPPORTED; }
extern "C" UINT32 swi_get_local_timeslot_info(void *, void *, UINT32) { return SWI_ERR_NOT_SUPPORTED; }
extern "C" UINT32 swi_get_driver_info(void *, UINT32) { return SWI_ERR_NOT_SUPPORTED; }
extern "C" UINT32 swi_call_driver(UINT32, void *, UINT32, UINT32 *) { return SWI_ERR_NOT_SUPPORTED; }
extern "C" UINT32 swi_set_verify(UINT32) { return SWI_ERR_NOT_SUPPORTED; }

// Returns a pointer into the local map itself, not a copy, or null when no used row carries the
// trunk.
extern "C" SWIX_LOCAL_USAGE *swi_find_localnet(UINT32 network)
{
    // trunks are numbered from 1: the framer stream's rows below 1 never pass as trunks
    if (network == 0 || network > trunk_count())
        return nullptr;
    SWIX_LOCAL_MAP *map = swi_get_local_map();
    UINT32 n = swi_get_local_count();
    if (map == nullptr)
        return nullptr;
    // Both loops are bounded by the table dimensions as well as by the reported counts, so a count
    // that is too large cannot run past the rows or the four devices.
    for (UINT32 i = 0; i < n && i < SWIX_LOCAL_STREAMS; i++) {
        SWIX_LOCAL_INFO &row = map->stream[i];
        if (row.connection == SWIX_CONN_UNUSED)
            continue;
        for (UINT32 d = 0; d < row.device_cnt && d < 4; d++)
            if (row.device[d].netnum == network)
                return &row.device[d];
    }
    return nullptr;
}

// An unmapped stream gives 0, which cannot be mistaken for a trunk because trunks are numbered
// from 1.
extern "C" UINT32 swi_trunk_from_ls(UINT32 localstream)
{
    const SWIX_LS_MAP *row = hwstream_get_lsmap(localstream);
    return row != nullptr ? row->trunk_number : 0;
}

// ---- clock-fallback services --------------------------------------------------------------

extern "C" void swi_cfb_stateChg(UINT32 s)
{
    if (tsictx != nullptr)
        tsictx->cfb.fallbackState = s;
}

extern "C" void swi_cfb_roleChg(UINT32 r)
{
    if (tsictx != nullptr)
        tsictx->cfb.fallbackrole = r;
}

extern "C" UINT32 swi_cfb_getstate(void)
{
    return tsictx != nullptr ? tsictx->cfb.fallbackState : 0;
}

extern "C" UINT32 swi_cfb_getrole(void)
{
    return tsictx != nullptr ? tsictx->cfb.fallbackrole : 0;
}

extern "C" UINT32 swi_cfb_getsource(void)
{
    return tsictx != nullptr ? tsictx->clock.fallback.source : 0;
}

// Copies the whole clock record out of the context. Without a context the destination is left as
// it was, so the caller should initialise it.
extern "C" void swi_cfb_getclock(SWI_CLOCK *c)
{
    if (c != nullptr && tsictx != nullptr)
        *c = tsictx->clock;
}

// Passes speed and auto-fallback as 0 and performs none of the argument checks of
// swi_config_board_clock. It does not call tsi_cfgFallback or update the stored NETREF frequency
// either.
extern "C" UINT32 swi_cfb_cfgclk(UINT32 source, UINT32 network, UINT32 outsigs, const SWICLKOPTS *)
{
    return tsi_cfgClock(source, network, outsigs, 0, 0);
}

extern "C" void swi_cfb_cfgclkmon(UINT32 source, UINT32 intFlag)
{
    tsi_enableInterrupts(source);
    if (intFlag)
        hwisr_enableint(6);
}

// Returns 1 if a valid clock bit was set and the register was written back, 0 if nothing was
// written.
extern "C" UINT32 swi_cfb_clr_clkmon(void)
{
    UINT16 v = 0;
    tsi_read(TSI_REG_CLOCK_MONITOR, &v, 1);
    if ((v & qzspec_getValidClockBits()) == 0)
        return 0;
    // Writes back the full value just read, including bits outside the valid-clock mask.
    tsi_write(TSI_REG_CLOCK_MONITOR, &v, 1);
    return 1;
}

extern "C" void swi_cfb_event(UINT32, UINT8 *, UINT8 *)
{
    UINT16 v = 0;
    tsi_read(TSI_REG_CLOCK_MONITOR, &v, 1);
    tsi_read(TSI_REG_INT_CONTROL, &v, 1);
}

// Compares the high bytes of the two registers and posts event 2 when they share a set bit,
// otherwise 3. With mon 0x0100 and sel 0x0300 the shared bit is 1, giving 2; with mon 0x00FF the
// high byte is 0, giving 3.
extern "C" void swi_cfb_timer(GPTIMER *, void *)
{
    UINT16 mon = 0, sel = 0;
    tsi_read(TSI_REG_CLOCK_MONITOR, &mon, 1);
    tsi_read(TSI_REG_INT_CONTROL, &sel, 1);
    swi_clock_fallback_sem(((mon >> 8) & (sel >> 8)) != 0 ? 2 : 3, 0);
}
