// A server's socket on a resource whose owner task starts after the server (the IP stack's
// "UDP"): opened once the resource exists.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Calls open() in the calling task once a resource of resType exists: at once when it does,
 * else from a timer that looks again after 500 ms, then less and less often (at most every 8 s),
 * for as long as the task runs. */
void res_open_when_there(UINT32 resType, void (*open)(void));

#ifdef __cplusplus
}
#endif
