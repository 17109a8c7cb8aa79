// Virtual LEDs: modes and states, the blinking pace, progress codes, and the "led" console set.
#include <string.h>

#include "rko/klog.h"
#include "rko/led.h"
#include "rko/rkoctx.h"
#include "rko/trap.h"

// Both sides share this table: set_state records modes and states in it, and rko_led_tick reads
// those states back to drive the blinking.
RKOLED rkoled;

namespace {

const UINT32 kBlinkFlags = LED_STATE_SLOW_BLINK | LED_STATE_FAST_BLINK;

// The mode rules shared by the task and exception sides; `write` reaches the hardware.
void set_state(const char *who, UINT32 vled, UINT32 state, void (*write)(UINT32, UINT32))
{
    // Group ids skip the table, so the recorded states of single LEDs do not change.
    if (vled == LED_ALL_SYSTEM || vled == LED_ALL_FACEPLATE) {
        write(vled, state & LED_STATE_MASK);
        return;
    }
    if (vled > LED_NUM_VLEDS)
        return;
    LEDINFO *l = &rkoled.led[vled];
    switch (l->mode) {
    case LED_MODE_NOT:
        return;
    case LED_MODE_EXT:
        l->state = state;
        return;
    // Without LED_STATE_SHOW the LED goes off, but the requested state is still recorded; with it,
    // DARK behaves as STD.
    case LED_MODE_DARK:
        if (!(state & LED_STATE_SHOW)) {
            write(vled, LED_OFF);
            l->state = state;
            return;
        }
        [[fallthrough]];
    case LED_MODE_STD: {
        UINT32 s = state & LED_STATE_MASK;
        // Blinking writes nothing here: setting one pace flag and clearing the other leaves the
        // toggling to rko_led_tick.
        if (s == LED_SLOW) {
            l->state = (state & ~kBlinkFlags) | LED_STATE_SLOW_BLINK;
        } else if (s == LED_FAST) {
            l->state = (state & ~kBlinkFlags) | LED_STATE_FAST_BLINK;
        } else {
            // A steady value is written at once, and dropping both blink flags stops the tick from
            // overwriting it.
            write(vled, s);
            l->state = state & ~kBlinkFlags;
        }
        return;
    }
    default:
        rko_log_exc(who, "VLED #%u: unknown mode [0x%08X]", vled, l->mode);
        l->state = state;
        return;
    }
}

void write_trap(UINT32 vled, UINT32 state)
{
    LED_SET_PKT p;
    memset(&p, 0, sizeof p);
    p.hdr.service = TRAP_SVC_LED;
    p.hdr.function = LED_FN_SET;
    p.vled = vled;
    p.state = state;
    rko_trap(&p);
}

}  // namespace

extern "C" UINT32 led_init(void)
{
    // Modes must be in place before the first rko_led_set_exc, which acts on them: LEDs 32 to 47
    // get their off state recorded without a hardware write.
    memset(&rkoled, 0, sizeof rkoled);
    rkoctx.rkoled = &rkoled;
    for (UINT32 n = 1; n < LED_NUM_VLEDS; n++)
        rkoled.led[n].mode = (n >= 32 && n <= 47) ? LED_MODE_EXT : LED_MODE_STD;
    for (UINT32 n = 0; n < LED_NUM_VLEDS; n++)
        rko_led_set_exc(n, LED_OFF);
    rkoled.heartbeat = LED_HEARTBEAT_TICKS;
    rkoled.slow_toggle = 0;
    rkoled.slow_state = 0;
    rkoled.fast_state = 0;
    return 0;
}

extern "C" void rko_led_set(UINT32 vled, UINT32 state)
{
    set_state("rko_led_set", vled, state, write_trap);
}

extern "C" void rko_led_set_exc(UINT32 vled, UINT32 state)
{
    set_state("rko_led_set_exc", vled, state, hw_led_set);
}

extern "C" void led_set_trap(TRAP_PKT *pkt)
{
    // Mode rules and the table update already ran in set_state on the caller's side, so this end
    // just writes the value.
    LED_SET_PKT *p = (LED_SET_PKT *)pkt;
    hw_led_set(p->vled, p->state);
    p->hdr.ccode = 0;
}

extern "C" void rko_led_mode(UINT32 vled, UINT32 mode)
{
    if (vled > LED_NUM_VLEDS || mode > LED_MODE_EXT)
        return;
    rkoled.led[vled].mode = mode;
    hw_led_mode(vled, mode);
}

extern "C" UINT32 rko_led_map(UINT32 ledStatus, UINT32 target)
{
    return hw_led_map(ledStatus, target);
}

extern "C" void rko_led_log(UINT32 code, UINT32 loc)
{
    rkoled.last_code = code;
    rkoled.last_loc = loc;
    hw_led_log(code, loc);
}

extern "C" void rko_led_tick(UINT32 boot_msecs)
{
    rkoled.last_msecs = boot_msecs;
    // The test for zero keeps the unsigned countdown from wrapping.
    if (rkoled.heartbeat > 0)
        rkoled.heartbeat--;
    if (rkoled.heartbeat == 0) {
        UINT32 tick = rkoled.led[LED_TIMERTICK].state == LED_ON ? LED_OFF : LED_ON;
        rko_led_set_exc(LED_TIMERTICK, tick);
        rkoled.heartbeat = LED_HEARTBEAT_TICKS;
    }
    // fast_state flips on each tick and slow_state on every second one, so a full cycle takes 2
    // ticks or 4.
    rkoled.fast_state ^= 1;
    if (rkoled.slow_toggle == 0) {
        rkoled.slow_toggle = 1;
    } else {
        rkoled.slow_toggle = 0;
        rkoled.slow_state ^= 1;
    }
    for (UINT32 n = 1; n <= LED_NUM_VLEDS; n++) {
        UINT32 st = rkoled.led[n].state;
        // Fast wins if both flags are set; slow LEDs are written just on ticks where slow_state
        // has changed.
        if (st & LED_STATE_FAST_BLINK)
            hw_led_set(n, rkoled.fast_state);
        else if ((st & LED_STATE_SLOW_BLINK) && rkoled.slow_toggle == 0)
            hw_led_set(n, rkoled.slow_state);
    }
}

extern "C" UINT32 led_last_code(void) { return rkoled.last_code; }
extern "C" UINT32 led_last_loc(void) { return rkoled.last_loc; }
extern "C" UINT32 led_state(UINT32 vled) { return vled <= LED_NUM_VLEDS ? rkoled.led[vled].state : 0; }
