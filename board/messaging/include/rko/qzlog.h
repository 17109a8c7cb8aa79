// The log path to the host: alarms, printf lines and traces from any board task, forwarded by
// "$log" over the host link on host channels 12, 251 and 252. A call never waits for the host:
// when a ring is short of buffers the message is dropped and counted, and later messages of that
// ring carry the count in logs_lost. (rko_log, the kernel log, is another thing: rko/klog.h.)
//
// The messages themselves: qzlogmsg.h.
#pragma once
#include "qzchannels.h"
#include "qzlogmsg.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void rko_alarm(const char *text, UINT32 severity, UINT32 number);
void rko_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void rko_trace(const void *buffer, UINT32 length, UINT32 id, UINT32 type);

/* "$log" (priority 20). */
void tsk_log(void);

#ifdef __cplusplus
}
#endif
