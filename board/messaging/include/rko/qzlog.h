// The log path to the host: alarms, printf lines and traces from any board task, forwarded by
// "$log" over the host link on host channels 12, 251 and 252. A call never waits for the host:
// when a ring is short of buffers the message is dropped and counted, and later messages of that
// ring carry the count in logs_lost. (rko_log, the kernel log, is another thing: rko/klog.h.)
//
// Every message starts with QZLOG_HDR (28 bytes, words big-endian):
//   0 secs_epoch   time of day, seconds since 1970, when the message was built
//   4 avail1[8]    0
//  12 task_name    the calling task's name padded with blanks to 8 characters, NUL, NUL
//  22 log_type     0 alarm, 1 printf, 2 trace
//  23 avail2       0
//  24 logs_lost    0, or once the ring lost messages the number lost so far
// then the body:
//   alarm  (180 bytes): 28 number u16, 30 severity u16, 32 avail[12] 0, 44 secs_epoch,
//                       48 message[132]: task name padded to 8, NUL, the text, NUL
//   printf (172 bytes): 28 avail[12] 0, 40 text[132]: the first 128 characters of the line
//   trace  (52 + n):    28 trace_id, 32 trace_type, 36 trace_length n (at most 1536),
//                       40 avail[12] 0, 52 data
#pragma once
#include "qzchannels.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QZLOG_TYPE_ALARM 0u
#define QZLOG_TYPE_PRINTF 1u
#define QZLOG_TYPE_TRACE 2u

#define QZLOG_HDR_LEN 28u
#define QZLOG_ALARM_MSG_LEN 180u
#define QZLOG_PRINTF_MSG_LEN 172u
#define QZLOG_TRACE_HDR_LEN 52u
#define QZLOG_TRACE_MAX 1536u
#define QZLOG_TEXT_LEN 132u
#define QZLOG_PRINTF_CHARS 128u

/* Header field offsets. */
#define QZLOG_OFF_SECS 0u
#define QZLOG_OFF_TASK 12u
#define QZLOG_OFF_TYPE 22u
#define QZLOG_OFF_LOST 24u
/* Body field offsets. */
#define QZLOG_ALARM_OFF_NUMBER 28u
#define QZLOG_ALARM_OFF_SEVERITY 30u
#define QZLOG_ALARM_OFF_SECS 44u
#define QZLOG_ALARM_OFF_MESSAGE 48u
#define QZLOG_PRINTF_OFF_TEXT 40u
#define QZLOG_TRACE_OFF_ID 28u
#define QZLOG_TRACE_OFF_TYPE 32u
#define QZLOG_TRACE_OFF_LENGTH 36u
#define QZLOG_TRACE_OFF_DATA 52u

/* Alarm severities (the console's names: "BY ALARM", "INFORMATION", "WARNING", "ERROR",
 * "CRITICAL"). */
enum {
    QZLOG_SEV_BY_ALARM = 0,
    QZLOG_SEV_INFORMATION = 1,
    QZLOG_SEV_WARNING = 2,
    QZLOG_SEV_ERROR = 3,
    QZLOG_SEV_CRITICAL = 4,
};

void rko_alarm(const char *text, UINT32 severity, UINT32 number);
void rko_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void rko_trace(const void *buffer, UINT32 length, UINT32 id, UINT32 type);

/* "$log" (priority 20). */
void tsk_log(void);

#ifdef __cplusplus
}
#endif
