// The clock-signal rows of the system information block: which bus clocks the board takes its
// timing from (direction 1) and which it drives (2). Row 0 CT A, 1 CT B, 2 NETREF 1, 3 NETREF 2,
// 4 the compatibility clock.
#include "rko/sysinfo.h"
#include "rko/tsi.h"

namespace {

const UINT32 kCtHz = 8192000;

void set_row(SYSINFO *si, UINT32 row, UINT32 dir, UINT32 hz)
{
    si->clock.signal[row].sig_dir = dir;
    si->clock.signal[row].speed = hz;
}

}  // namespace

extern "C" void swi_save_clock_info(UINT32 source, UINT32, UINT32 outsigs, const SWICLKOPTS *)
{
    SYSINFO *si = sysinfoGet();
    if (si == nullptr)
        return;
    si->clock.signal[0].sig_dir = 0;
    si->clock.signal[1].sig_dir = 0;
    si->clock.signal[4].sig_dir = 0;
    if (source == SWI_CLK_H100_A)
        set_row(si, 0, 1, kCtHz);
    if (source == SWI_CLK_H100_B)
        set_row(si, 1, 1, kCtHz);
    if (source == SWI_CLK_NETREF_1)
        set_row(si, 2, 1, si->clock.netref_freq);
    if (source == SWI_CLK_NETREF_2)
        set_row(si, 3, 1, si->clock.netref_freq);
    if (outsigs & 1)
        set_row(si, 0, 2, kCtHz);
    if (outsigs & 2)
        set_row(si, 1, 2, kCtHz);
    UINT32 compat = (outsigs >> 2) & 3;
    if (compat != 0)
        set_row(si, 4, 2, 2048000u << (compat - 1));
}

extern "C" void swi_save_netref_info(UINT32 source, UINT32, UINT32 outsigs, UINT32)
{
    SYSINFO *si = sysinfoGet();
    if (si == nullptr)
        return;
    if (source == SWI_CLK_NETREF_1)
        set_row(si, 2, 1, si->clock.netref_freq);
    if (source == SWI_CLK_NETREF_2)
        set_row(si, 3, 1, si->clock.netref_freq);
    if (outsigs & 1)
        set_row(si, 2, 2, si->clock.netref_freq);
    if (outsigs & 2)
        set_row(si, 3, 2, si->clock.netref_freq);
}
