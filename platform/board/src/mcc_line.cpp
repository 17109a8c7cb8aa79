// The MCC model joined to the board's line connections: every unit a channel sends or receives
// goes to the board's capture (link number = MCC channel, annex A for 12-bit channels, a unit
// received in error with a bad FCS), and the fault socket takes the MCC's path faults:
//   mcc CHAN fcs N | abort N    the next N units into the channel arrive with a bad FCS / aborted
//   mcc CHAN loss on|off        nothing arrives (the receiver counts octets)
//   mcc CHAN ber PPM            bit errors per million bits, spread over the units
//   mcc CHAN clear | status     no faults / the channel's counters
//   mcc pacing on|off           units at the line rate, or as fast as they go (benchmarks)
//   mcc capture on|off          the capture of the MCC's units
#include "plat/mcc_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "plat/fault.h"
#include "plat/fcs16.h"
#include "plat/lines.h"
#include "plat/pcap_mtp2.h"
#include "plat/qe_line.h"

namespace {

const unsigned kChans = 256;
PLAT_MCC_FAULT g_faults[kChans];   // what the commands set (the model counts its own copy down)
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

bool number(const char *s, unsigned long max, unsigned long *v)
{
    char *end = nullptr;
    *v = strtoul(s, &end, 10);
    return *s != '\0' && *end == '\0' && *v <= max;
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

const char kUsage[] = "usage: mcc CHAN fcs N|abort N|loss on|off|ber PPM|clear|status, "
                      "mcc pacing on|off, mcc capture on|off";

int mcc_fault(void *, int argc, char **argv, char *reply, size_t size)
{
    bool on;
    if (argc == 3 && (strcmp(argv[1], "pacing") == 0 || strcmp(argv[1], "capture") == 0)) {
        if (on_off(argv[2], &on) != 0) {
            snprintf(reply, size, "%s", kUsage);
            return -1;
        }
        if (argv[1][0] == 'p')
            plat_mcc_pacing(on);
        else
            g_capture = on;
        return 0;
    }
    unsigned long chan, v = 0;
    if (argc < 3 || !number(argv[1], kChans - 1, &chan)) {
        snprintf(reply, size, "%s", kUsage);
        return -1;
    }
    PLAT_MCC_FAULT f = g_faults[chan];
    f.fcs_errors = f.aborts = 0;
    const char *what = argv[2];
    if (argc == 4 && strcmp(what, "fcs") == 0 && number(argv[3], 1000000, &v)) {
        f.fcs_errors = (uint32_t)v;
    } else if (argc == 4 && strcmp(what, "abort") == 0 && number(argv[3], 1000000, &v)) {
        f.aborts = (uint32_t)v;
    } else if (argc == 4 && strcmp(what, "loss") == 0 && on_off(argv[3], &on) == 0) {
        f.loss = on;
    } else if (argc == 4 && strcmp(what, "ber") == 0 && number(argv[3], 1000000, &v)) {
        f.ber_ppm = (uint32_t)v;
    } else if (argc == 3 && strcmp(what, "clear") == 0) {
        memset(&f, 0, sizeof f);
    } else if (argc == 3 && strcmp(what, "status") == 0) {
        PLAT_MCC_STATS s;
        plat_mcc_stats((unsigned)chan, &s);
        snprintf(reply, size,
                 "tx %u repeats %llu, rx %u repeats %llu filtered %u busy %u errors %u, loss %s ber %u",
                 s.tx_units, (unsigned long long)s.tx_repeats, s.rx_units,
                 (unsigned long long)s.rx_repeats, s.rx_filtered, s.rx_busy, s.rx_errors,
                 g_faults[chan].loss ? "on" : "off", g_faults[chan].ber_ppm);
        return 0;
    } else {
        snprintf(reply, size, "%s", kUsage);
        return -1;
    }
    g_faults[chan] = f;
    plat_mcc_fault((unsigned)chan, &f);
    return 0;
}

}  // namespace

extern "C" void plat_mcc_line_start(void)
{
    memset(g_faults, 0, sizeof g_faults);
    g_capture = true;
    plat_mcc_pacing(1);
    plat_mcc_tap(tap, nullptr);
    plat_fault_register("mcc", kUsage, mcc_fault, nullptr);
}

extern "C" void plat_mcc_line_stop(void)
{
    plat_fault_unregister("mcc");
    plat_mcc_tap(nullptr, nullptr);
}
