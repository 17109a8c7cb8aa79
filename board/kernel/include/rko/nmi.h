// The NMI diagnostic command loop: with the board stopped (a host NMI, a fault in kernel code,
// or the board manager's stop), the host examines it through a command word and a data area in
// the host window. The loop uses no kernel service and runs until the host sends "leave", or
// until the host is gone.
#pragma once
#include "qznmimsg.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Commands, completion codes and records: qznmimsg.h. */
#define NMI_MAX_REGIONS 32u
typedef struct NMI_REGION {
    UINT32 length;
    UINT32 address;
} NMI_REGION;

/* Boot step: board memory size from the system information, then the board hook. */
UINT32 nmi_init(void);
/* Registers a region the host can list and dump; logged and ignored when full or empty. */
void nmi_add_region(UINT32 addr, UINT32 len);
UINT32 nmi_region_count(void);

/* The loop on the host window the board glue names. */
void nmi_loop(void);
/* The loop on a given command word and data area (rawsize bytes). */
void nmi_loop_window(UINT8 *comm, UINT8 *data, UINT32 rawsize);

/* Asked between polls of the command word: 0 when the host has gone (the loop then ends as if
 * told to leave). The host link installs it; it may also pace the polling. NULL: never asked. */
typedef int (*NMI_HOST_CHECK)(void);
void nmi_set_host_check(NMI_HOST_CHECK check);

#ifdef __cplusplus
}
#endif
