/* The one path from the console set "t1e1" into the switch layer: trunk configurations and
 * commands go through the switch layer's local-stream configuration exactly as host requests do.
 * The switch layer installs its entry point at start; tests install their own. */
#pragma once
#include "rko/qzspec.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct T1E1_SWI_OPS {
    /* swiConfigLocalStream: the trunk's local stream 4 * (trunk - 1), the device type, the
     * parameter (192 configuration, 201 command) and its record; an MVIP-95 result (0 success). */
    UINT32 (*config_local_stream)(UINT32 stream, UINT32 device_type, UINT32 parameter,
                                  const void *value, UINT32 size);
} T1E1_SWI_OPS;

/* NULL: none (every change is refused with ERR_DEVICE_ERROR). */
void t1e1_swi_install(const T1E1_SWI_OPS *ops);
const T1E1_SWI_OPS *t1e1_swi_ops(void);

#define T1E1_SWI_PARAM_CONFIG 192u
#define T1E1_SWI_PARAM_COMMAND 201u
#define T1E1_SWI_DEVICE_COMMAND 176u

#ifdef __cplusplus
}
#endif
