// Board time: the host's monotonic clock, or a virtual clock that only tests move.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void plat_clock_use_virtual(int on);
int plat_clock_is_virtual(void);
/* Nanoseconds since the board process started (or since the virtual clock was set up). */
uint64_t plat_clock_ns(void);
/* Moves the virtual clock forward and lets the processor notice (timer interrupts fall due). */
void plat_clock_advance(uint64_t ns);

#ifdef __cplusplus
}
#endif
