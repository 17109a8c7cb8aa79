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
/* The real clock runs `rate` times faster than the host's (1: as fast; 0 is taken as 1), so that
 * long board periods pass in short host time; ticks and timers keep their order. */
void plat_clock_set_rate(uint32_t rate);
uint32_t plat_clock_rate(void);
/* Board nanoseconds as host nanoseconds at the current rate (for waits on the host's clock). */
uint64_t plat_clock_host_ns(uint64_t board_ns);
/* Moves the virtual clock forward and lets the processor notice (timer interrupts fall due). */
void plat_clock_advance(uint64_t ns);

#ifdef __cplusplus
}
#endif
