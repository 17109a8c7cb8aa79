// The board process's connection to its host driver (plat/hostwin.h): when its board file names
// a host window and bell (hostwin, hostbell), the board waits on the bell until the driver releases it from
// reset, maps the window file over board memory at the PCI Express inbound window, and from then
// on carries the host's register writes (doorbell, NMI, CPLD reset) to the board's models and the
// board's interrupts to the host. Without them the board has no host.
#pragma once
#include <stdint.h>

#include "plat/regmap/addrmap.h"

#define PLAT_HOSTLINK_WINDOW_ADDR QZ_ADDR_PEX_IN  /* board address of the inbound window */

#ifdef __cplusplus
extern "C" {
#endif

/* Before the kernel starts, with the window file and bell socket (both NULL or empty: no host).
 * 0: connected and released, or no host configured; -1 with a message on stderr when the
 * configuration is wrong or the window cannot be mapped. */
int plat_hostlink_start(const char *win, const char *bell);
/* The board process's arguments, for the restart a processor reset from the host makes. */
void plat_hostlink_args(char **argv);
/* The processor restarts through its boot ROM (after the host's NMI): the board process starts
 * again from the beginning, as a processor reset from the host makes it. */
void plat_hostlink_restart(void) __attribute__((noreturn));
/* Whether this board has a host driver. */
int plat_hostlink_present(void);

#ifdef __cplusplus
}
#endif
