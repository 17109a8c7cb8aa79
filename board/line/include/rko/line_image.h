// What the line interfaces add to a kernel image: their component start-up functions and their
// tasks in the fixed set, installed by the image's composition.
#pragma once
#include "rko/boot.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "$framer" 14 (optional: left out with boot option 0x80). */
extern const RKO_FIXED_TASK rko_line_task_set[];
/* Gives the component rows their start-up ("TSI": tsi_init, "PEB 22554 #1": t1e1_init) and installs the tasks. */
void rko_line_compose(void);

#ifdef __cplusplus
}
#endif
