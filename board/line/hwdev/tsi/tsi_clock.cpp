// The TSI's two clock paths: a main-clock change is written into the standby path and the FPGA
// is told to switch, so the active timing is never half-written; the NETREF 1 output; arming the
// clock monitor for the automatic fallback; the clock report of the active path.
#include "plat/regmap/qz9_tsi.h"
#include "rko/hwstream.h"
#include "rko/klog.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"
#include "rko/tsi.h"

namespace {

// Turns clock settings into 16-bit path words and works the FPGA's two clock paths through
// register reads and writes. tsi_cfgClock has tsi_setClock build the word with encode and write it
// to the standby path, then requests the switch and reads the path bit back to see whether it
// happened. The shared context tsictx records main, NETREF and fallback settings; tsi_cfgNetref
// and tsi_cfgFallback read the main source from it, so the main clock has to be configured first.
// tsi_getClockCfg goes the other way and decodes the active register.
UINT16 reg(UINT32 off)
{
    UINT16 v = 0;
    tsi_read(off, &v, 1);
    return v;
}

UINT32 put(UINT32 off, UINT16 v)
{
    return tsi_write(off, &v, 1);
}

UINT32 active_path()
{
    return (reg(TSI_REG_CONTROL_STATUS) & TSI_CS_PATH1) ? 1 : 0;
}

UINT32 path_reg(UINT32 path)
{
    return path ? TSI_REG_CLOCK_PATH1 : TSI_REG_CLOCK_PATH0;
}

// The clock-path word of a setting; 0x0E00000B (logged) when there is none.
UINT32 encode(UINT32 source, UINT32 outsigs, UINT32 speed, UINT16 *word)
{
    // Indexed by speed code: 0 is 8 KHz, 1 is 1.544 MHz, 2 is 2.048 MHz. The register bits are not
    // in that order, and the speed check below must come before the lookup.
    static const UINT16 kNetrefSync[3] = {0x0100, 0x0300, 0x0200};
    if (source == SWI_CLK_NETREF_2) {
        rko_log("tsi_setClock", " Netref2 not supported");
        return TSI_ERR_DATA;
    }
    if (source == SWI_CLK_NETREF_1 && speed > 2) {
        rko_log("tsi_setClock", " Unknown netref speed %d", (int)speed);
        return TSI_ERR_DATA;
    }
    // One word per outsigs value: 0 drives no bus clock, 1 masters A (0x8000), 2 masters B
    // (0x4000). NETREF 1 at speed 1 with outsigs 2 gives 0x0300 | 0x4000 = 0x4300.
    UINT16 row[3];
    switch (source) {
    case SWI_CLK_NOT_DRIVEN:
    case SWI_CLK_OSC: row[0] = 0x0000, row[1] = 0x9000, row[2] = 0x5000; break;
    case SWI_CLK_NETWORK: row[0] = 0x1000, row[1] = 0x8000, row[2] = 0x4000; break;
    case SWI_CLK_H100_A: row[0] = 0x2004, row[1] = 0xA004, row[2] = 0x4004; break;
    case SWI_CLK_H100_B: row[0] = 0x2008, row[1] = 0x8008, row[2] = 0x6008; break;
    case SWI_CLK_NETREF_1: {
        UINT16 n = kNetrefSync[speed];
        row[0] = (UINT16)(n | 0x1000), row[1] = (UINT16)(n | 0x8000), row[2] = (UINT16)(n | 0x4000);
        break;
    }
    default:
        rko_log("tsi_setClock", " source [0x%X] not supported", source);
        return TSI_ERR_DATA;
    }
    if (outsigs > 2) {
        rko_log("tsi_setClock", " outsigs [0x%X] not supported", outsigs);
        return TSI_ERR_DATA;
    }
    *word = row[outsigs];
    return 0;
}

}  // namespace

// pathType 0 rewrites the path in use; any other value picks the standby one through active ^ 1. A
// setting that encode refuses returns before any register is written.
extern "C" UINT32 tsi_setClock(UINT32 source, UINT32 outsigs, UINT32 netrefclkspeed, UINT32 pathType)
{
    UINT32 active = active_path();
    UINT16 w = 0;
    UINT32 st = encode(source, outsigs, netrefclkspeed, &w);
    if (st != 0)
        return st;
    return put(path_reg(pathType == 0 ? active : active ^ 1), w);
}

extern "C" UINT32 tsi_cfgClock(UINT32 source, UINT32 network, UINT32 outsigs, UINT32 netrefclkspeed,
                               UINT32)
{
    // Sampled before anything is written, because the test after the switch request compares
    // against it.
    UINT32 before = active_path();
    UINT32 st = tsi_setClock(source, outsigs, netrefclkspeed, 1);
    if (st != 0) {
        if (tsictx != nullptr)
            swiLogResult(&tsictx->error, "tsi_cfgClock", st, source, outsigs, netrefclkspeed,
                         before ^ 1, 0);
        return st;
    }
    if (source == SWI_CLK_NETWORK)
        hwstream_setmainfsc(network);
    // Read, then OR, so the other control bits survive the switch request. Success is judged by
    // the path bit, not by the write status: if the path has not moved, the caller gets
    // TSI_ERR_NO_SWITCH whatever the write returned.
    UINT16 cs = reg(TSI_REG_CONTROL_STATUS);
    st = put(TSI_REG_CONTROL_STATUS, (UINT16)(cs | TSI_CS_SWITCH));
    if (active_path() == before) {
        // the standby path's source is not there: the old timing runs on, say so
        rko_log("tsi_cfgClock",
                " problem with the new config. new clockPath value = 0x%x   active clockpath = %d "
                "clockMonitor reg = 0x%x",
                reg(path_reg(before ^ 1)), (int)before, reg(TSI_REG_CLOCK_MONITOR));
        if (tsictx != nullptr)
            swiLogResult(&tsictx->error, "tsi_cfgClock", TSI_ERR_NO_SWITCH, source, outsigs,
                         netrefclkspeed, before ^ 1, 0);
        return TSI_ERR_NO_SWITCH;
    }
    // Recorded only once the path has really changed, so a refused switch leaves the previous main
    // clock in the context.
    if (tsictx != nullptr)
        tsictx->clock.main = SWI_CLOCKCFG{source, network, outsigs, 0};
    swi_save_clock_info(source, network, outsigs, nullptr);
    return st;
}

extern "C" UINT32 tsi_cfgNetref(UINT32 source, UINT32 network, UINT32 outsigs, UINT32 outspeed)
{
    if (source == SWI_CLK_NETREF_2 || outsigs == 2 || outsigs == 3)
        return TSI_ERR_UNSUPPORTED;
    if (outsigs > 1)
        return TSI_ERR_DATA;
    // Bits 8-10 select the NETREF source and 0 turns it off, so they are cleared first. With
    // outsigs 1, 0x0203 becomes 0x0003 and then 0x0403.
    UINT16 h = (UINT16)(reg(TSI_REG_H100_CLOCK) & ~0x0700u);
    if (outsigs == 1)
        h |= 4u << 8;  // NETREF 1 from the framer that gives the NETREF frame sync
    UINT32 st = put(TSI_REG_H100_CLOCK, h);
    if (source == SWI_CLK_NETWORK)
        hwstream_setnetreffsc(network);
    if (tsictx != nullptr) {
        tsictx->clock.netref = SWI_CLOCKCFG{source, network, outsigs, outspeed};
        // A NETREF signal's direction is reset unless the main clock is taken from that same
        // signal.
        SYSINFO *si = sysinfoGet();
        if (si != nullptr && tsictx->clock.main.source != SWI_CLK_NETREF_1)
            si->clock.signal[2].sig_dir = 0;
        if (si != nullptr && tsictx->clock.main.source != SWI_CLK_NETREF_2)
            si->clock.signal[3].sig_dir = 0;
        if (st != 0)
            swiLogResult(&tsictx->error, "tsi_cfgNetref", st, source, network, outsigs, outspeed, 0);
    }
    swi_save_netref_info(source, network, outsigs, outspeed);
    return st;
}

// Selects the monitor interrupts that belong to the given source, then sets the monitor interrupt
// bit. Sources without a row, such as the oscillator, write a selection of 0.
extern "C" void tsi_enableInterrupts(UINT32 source)
{
    UINT16 sel = 0;
    switch (source) {
    case SWI_CLK_NETWORK: sel = 0x1010; break;
    case SWI_CLK_H100_A: sel = 0x0101; break;
    case SWI_CLK_H100_B: sel = 0x0202; break;
    case SWI_CLK_NETREF_1:
    case SWI_CLK_NETREF_2: sel = 0x0404; break;
    default: break;
    }
    put(TSI_REG_INT_CONTROL, sel);
    put(TSI_REG_CONTROL_STATUS, (UINT16)(reg(TSI_REG_CONTROL_STATUS) | TSI_CS_MON_INT));
}

extern "C" UINT32 tsi_cfgFallback(UINT32 source, UINT32 network)
{
    if (tsictx == nullptr)
        return TSI_ERR_NOT_CONNECTED;
    if (source == 0) {
        // auto fallback off (or a switch reset): the machine finds no fallback source and stops
        tsictx->clock.fallback = SWI_CLOCKCFG{0, 0, 0, 0};
        tsictx->cfb = SWI_CLKCFB{CFB_STATE_NOT_CONFIGURED, CFB_ROLE_UNINIT};
        return 0;
    }
    // The monitor is armed for the main clock in use, not for the fallback source. Only
    // bus-derived clocks also enable interrupt 6; a main source outside these five is refused
    // before the context changes.
    UINT32 main = tsictx->clock.main.source;
    bool bus = main == SWI_CLK_H100_A || main == SWI_CLK_H100_B || main == SWI_CLK_NETREF_1;
    if (!bus && main != SWI_CLK_OSC && main != SWI_CLK_NETWORK)
        return TSI_ERR_UNSUPPORTED;
    tsictx->clock.fallback = SWI_CLOCKCFG{source, network, 0, 0};
    swi_clock_fallback_sem(0, 0);
    if (bus)
        hwisr_enableint(6);
    tsi_enableInterrupts(main);
    put(TSI_REG_CONTROL_STATUS, (UINT16)(reg(TSI_REG_CONTROL_STATUS) & ~TSI_CS_FALLBACK));
    return 0;
}

// The main clock goes first because tsi_cfgNetref looks at its source when it resets signal
// directions.
extern "C" void tsi_clockDefaults(void)
{
    tsi_cfgClock(SWI_CLK_OSC, 0, 0, 0, 0);
    tsi_cfgNetref(0, 0, 0, 0);
    tsi_cfgFallback(0, 0);
}

extern "C" UINT32 tsi_getClockCfg(SWI_QUERY_CLOCK_ARGS *a)
{
    a->clocktype = SWI_CLOCKTYPE_H100;
    a->network = 0;
    UINT16 w = reg(path_reg(active_path()));
    a->clockmode = (w & 0x8000) ? 1 : (w & 0x4000) ? 2 : 0;
    // Exact low-bit patterns are tried before the masked ones. With all twelve bits clear the top
    // nibble decides: 0x9000 is the oscillator mastering A, 0x1000 the network.
    UINT32 l = w & 0x0FFFu, src = 0;
    if (l == 0x010 || l == 0x020)
        src = SWI_CLK_SEC8K;
    else if (l == 0)
        src = (w == 0 || ((w & 0x1000) && (w & 0xC000))) ? SWI_CLK_OSC : SWI_CLK_NETWORK;
    else if (l <= 3)
        src = SWI_CLK_NETWORK;
    else if (l == 0x100 || l == 0x200 || l == 0x300)
        src = SWI_CLK_NETREF_1;
    else if (l == 0x040 || l == 0x080)
        src = SWI_CLK_MVIP;
    else if ((w & 0xF00C) == 0x4004)
        src = SWI_CLK_H100_A;
    else if ((w & 0xF00C) == 0x8008)
        src = SWI_CLK_H100_B;
    else {
        UINT32 p = w & 0xF0FCu;
        if (p == 0x2010 || p == 0x2020)
            src = SWI_CLK_SEC8K;
        else if (p == 0x2004)
            src = SWI_CLK_H100_A;
        else if (p == 0x2008)
            src = SWI_CLK_H100_B;
        else if (p == 0x2040 || p == 0x2080)
            src = SWI_CLK_MVIP;
    }
    a->clocksource = src;
    // The path word carries no network number, so it comes from the context and stays 0 without
    // one.
    if (src == SWI_CLK_NETWORK && tsictx != nullptr)
        a->network = tsictx->clock.main.network;
    a->autofallback = tsictx != nullptr && tsictx->clock.fallback.source != 0 ? 1 : 0;
    // The context is read only when autofallback is 1, which already implies that tsictx is not
    // null. State 1 is the primary clock, so any other state counts as a fallback.
    a->fallbackoccurred = a->autofallback && tsictx->cfb.fallbackState != 1 ? 1 : 0;
    a->clockstatus_a = a->clockstatus_b = a->clockstatus_netref1 = a->clockstatus_netref2 = 2;
    return 0;
}
