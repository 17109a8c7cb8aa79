// The fault-socket command of the MCC's paths: "mcc CHAN fcs N|abort N|loss on|off|msuloss
// on|off|ber PPM|clear" injects into the path that arrives at MCC channel CHAN (what its
// receiver sees).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plat/lines.h"
#include "plat/qe_line.h"

extern "C" int plat_mcc_fault_cmd(void *, int argc, char **argv, char *reply, size_t size)
{
    const char *usage = "usage: mcc CHAN fcs N|abort N|loss on|off|msuloss on|off|ber PPM|clear|status";
    char *end = nullptr;
    // A missing channel becomes 999, which is above the limit of 255. argc is tested before *end,
    // because end is null until strtoul has run.
    unsigned long chan = argc >= 3 ? strtoul(argv[1], &end, 10) : 999;
    if (argc < 3 || *end != 0 || chan > 255) {
        snprintf(reply, size, "%s", usage);
        return -1;
    }
    // The record starts at zero for every command, so it is always a complete setting: "loss on"
    // after "fcs 3" passes fcs_errors 0, not the earlier count.
    PLAT_MCC_FAULT f = {};
    PLAT_MCC_STATS st;
    plat_mcc_stats((unsigned)chan, &st);
    const char *what = argv[2];
    unsigned long n = 0;
    // The comma stores n and then checks that the whole argument was a number: "5x" leaves end at
    // the x, number is false, and the command falls through to the usage text.
    bool number = argc == 4 && (n = strtoul(argv[3], &end, 10), *end == 0) && n <= 1000000;
    if (strcmp(what, "fcs") == 0 && number) {
        f.fcs_errors = (uint32_t)n;
    } else if (strcmp(what, "abort") == 0 && number) {
        f.aborts = (uint32_t)n;
    } else if (strcmp(what, "ber") == 0 && number) {
        f.ber_ppm = (uint32_t)n;
    } else if ((strcmp(what, "loss") == 0 || strcmp(what, "msuloss") == 0) && argc == 4 &&
               (strcmp(argv[3], "on") == 0 || strcmp(argv[3], "off") == 0)) {
        (what[0] == 'l' ? f.loss : f.msu_loss) = strcmp(argv[3], "on") == 0;
    } else if (strcmp(what, "clear") == 0 && argc == 3) {
        // nothing: all faults off
    } else if (strcmp(what, "status") == 0 && argc == 3) {
        // Returns before plat_mcc_fault is reached, so asking for the status leaves the channel's
        // faults as they are.
        snprintf(reply, size, "sent %u, received %u, in error %u, lost %u, filtered %u",
                 st.tx_units, st.rx_units, st.rx_errors, st.rx_busy, st.rx_filtered);
        return 0;
    } else {
        snprintf(reply, size, "%s", usage);
        return -1;
    }
    plat_mcc_fault((unsigned)chan, &f);
    return 0;
}
