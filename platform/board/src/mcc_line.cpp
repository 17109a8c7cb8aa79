// The MCC model joined to the board's line connections: every unit a channel sends or receives
// goes to the board's capture (link number = MCC channel, annex A for 12-bit channels, a unit
// received in error with a bad FCS). The path faults are the "mcc" command of the lines; here the
// fault socket takes the model's two settings:
//   pacing on|off    units at the line rate, or as fast as they go (benchmarks)
//   capture on|off   the capture of the MCC's units
#include "plat/mcc_line.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "plat/fault.h"
#include "plat/fcs16.h"
#include "plat/lines.h"
#include "plat/pcap_mtp2.h"
#include "plat/qe_line.h"

namespace {

std::atomic<bool> g_capture{true};

void tap(void *, unsigned chan, int flags, const uint8_t *unit, size_t len)
{
    PLAT_PCAP *p = plat_lines_pcap();
    if (p == nullptr || !g_capture || len > 288)
        return;
    uint8_t frame[288 + 2];
    memcpy(frame, unit, len);
    size_t n = len;
    if (flags & PLAT_MCC_TAP_BAD) {
        // as the line delivered it: with an FCS that does not match
        uint16_t fcs = (uint16_t)~plat_fcs16(unit, len);
        frame[n++] = (uint8_t)fcs;
        frame[n++] = (uint8_t)(fcs >> 8);
    }
    plat_pcap_frame(p, (flags & PLAT_MCC_TAP_SENT) != 0, (flags & PLAT_MCC_TAP_EXTSN) != 0,
                    (uint16_t)chan, frame, n);
}

int on_off(const char *s, bool *on)
{
    if (strcmp(s, "on") == 0)
        *on = true;
    else if (strcmp(s, "off") == 0)
        *on = false;
    else
        return -1;
    return 0;
}

int setting(void *, int argc, char **argv, char *reply, size_t size)
{
    bool on;
    if (argc != 2 || on_off(argv[1], &on) != 0) {
        snprintf(reply, size, "usage: %s on|off", argv[0]);
        return -1;
    }
    if (strcmp(argv[0], "pacing") == 0)
        plat_mcc_pacing(on);
    else
        g_capture = on;
    return 0;
}

}  // namespace

extern "C" void plat_mcc_line_start(void)
{
    g_capture = true;
    plat_mcc_pacing(1);
    plat_mcc_tap(tap, nullptr);
    plat_fault_register("pacing", "pacing on|off", setting, nullptr);
    plat_fault_register("capture", "capture on|off", setting, nullptr);
}

extern "C" void plat_mcc_line_stop(void)
{
    plat_fault_unregister("pacing");
    plat_fault_unregister("capture");
    plat_mcc_tap(nullptr, nullptr);
}
