// The trunk notifications of "$framer" as "$swi" dispatches them: a status in sync or with its
// sync lost feeds the clock-fallback machine (event 4 or 5 for that trunk), and each message
// goes to host channel 11 under the carrier's registration. The carrier is checked first: a
// message for a carrier outside 1..16 feeds nothing and goes nowhere.
#include "rko/klog.h"
#include "rko/tsi.h"
#include "swi_task.h"
#include "swiwire.h"

namespace {

UINT32 g_dropped;   // notifications that found no descriptor

} // namespace

extern "C" UINT32 swi_framer_dispatch(UINT8 *msg, UINT32 length, SWI_NOTIF_TX tx)
{
    swiwire::NotifHdr h;
    if (!swiwire::Decode(msg, length, &h))
        return 0;
    if (swiwire::NotifSize(h.statusCode) == 0) {
        rko_log("swi_framer_notify", "unknown message code [0x%08X]", h.statusCode);
        return 0;
    }
    if (h.carrier < 1 || h.carrier > SWI_CARRIERS) {
        rko_log("swi_framer_notify", "carrier number (%u) out of range", h.carrier);
        return 0;
    }
    if (h.statusCode == swiwire::kNotifStatus && length >= swiwire::NotifStat::kSize) {
        UINT8 sync = msg[7];
        if (sync == 1)
            swi_clock_fallback_sem(4, h.carrier);
        else if (sync == 3)
            swi_clock_fallback_sem(5, h.carrier);
    }
    UINT32 state = 0;
    UINT32 n = swi_t1e1_forward(msg, length, &state);
    if (n == 0)
        return 0;
    if (tx == nullptr || tx(msg, n, SWI_CHANNEL_NOTIF) != 0) {
        g_dropped++;   // lastStatus and lastAlarm stay: the next one goes out
        return 0;
    }
    swi_t1e1_sent(msg);
    return n;
}

extern "C" UINT32 swi_t1e1_dropped(void) { return g_dropped; }
