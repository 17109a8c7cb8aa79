// Virtual LEDs 1-64 and the boot progress display.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void rko_led_set(UINT32 vled, UINT32 state);
void rko_led_set_exc(UINT32 vled, UINT32 state);
void rko_led_log(UINT32 code, UINT32 loc);

/* Last progress code shown, and a virtual LED's stored state. */
UINT32 led_last_code(void);
UINT32 led_last_loc(void);
UINT32 led_state(UINT32 vled);

#ifdef __cplusplus
}
#endif
