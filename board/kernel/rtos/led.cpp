// Virtual LED states and the progress display, kept in memory until the board LED driver and
// its modes join them.
#include "rko/led.h"

namespace {
UINT32 g_state[65];
UINT32 g_last_code, g_last_loc;
}  // namespace

extern "C" void rko_led_set(UINT32 vled, UINT32 state)
{
    if (vled <= 64)
        g_state[vled] = state;
}

extern "C" void rko_led_set_exc(UINT32 vled, UINT32 state)
{
    rko_led_set(vled, state);
}

extern "C" void rko_led_log(UINT32 code, UINT32 loc)
{
    g_last_code = code;
    g_last_loc = loc;
}

extern "C" UINT32 led_last_code(void) { return g_last_code; }
extern "C" UINT32 led_last_loc(void) { return g_last_loc; }
extern "C" UINT32 led_state(UINT32 vled) { return vled <= 64 ? g_state[vled] : 0; }
