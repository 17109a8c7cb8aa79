/*
 * Log messages: the one codec of the alarms, printf lines and traces that "$log" forwards to the
 * host and the host's log receivers read. Built into the board image and into the host tools.
 * Words are big-endian on the wire; the structs are each end's decoded copy.
 *
 * Every message starts with QZLOG_HDR (28 bytes):
 *   0 secs_epoch   time of day, seconds since 1970, when the message was built
 *   4 avail1[8]    0
 *  12 task_name    the calling task's name padded with blanks to 8 characters, NUL, NUL
 *  22 log_type     0 alarm, 1 printf, 2 trace
 *  23 avail2       0
 *  24 logs_lost    0, or once the ring lost messages the number lost so far
 * then the body:
 *   alarm  (180 bytes): 28 number u16, 30 severity u16, 32 avail[12], 44 secs_epoch,
 *                       48 message[132]: task name padded to 8, NUL, the text, NUL
 *   printf (172 bytes): 28 avail[12] (first word 0), 40 text[132]: the first 128 characters
 *   trace  (52 + n):    28 trace_id, 32 trace_type, 36 trace_length n (at most 1536),
 *                       40 avail[12] 0, 52 data
 */
#ifndef QZ_LOGMSG_H
#define QZ_LOGMSG_H

#include <stdint.h>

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
#define QZLOG_TASK_LEN 10u
#define QZLOG_ALARM_NAME_LEN 9u /* the padded task name and its NUL before an alarm's text */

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
 * "CRITICAL", others "SEVER-%u"). */
enum {
    QZLOG_SEV_BY_ALARM = 0,
    QZLOG_SEV_INFORMATION = 1,
    QZLOG_SEV_WARNING = 2,
    QZLOG_SEV_ERROR = 3,
    QZLOG_SEV_CRITICAL = 4,
};
#define QZLOG_SEVERITIES 5u
extern const char *const qzlogSeverityNames[QZLOG_SEVERITIES];

typedef struct QZLOG_HDR {
    uint32_t secs_epoch;
    char task_name[QZLOG_TASK_LEN];
    uint8_t log_type;
    uint32_t logs_lost;
} QZLOG_HDR;

typedef struct QZLOG_ALARM_MSG {
    QZLOG_HDR hdr;
    uint16_t number;
    uint16_t severity;
    uint32_t secs_epoch;
    char message[QZLOG_TEXT_LEN];
} QZLOG_ALARM_MSG;

typedef struct QZLOG_PRINTF_MSG {
    QZLOG_HDR hdr;
    char text[QZLOG_TEXT_LEN];
} QZLOG_PRINTF_MSG;

/* The data stays in the message at QZLOG_TRACE_OFF_DATA. */
typedef struct QZLOG_TRACE_MSG {
    QZLOG_HDR hdr;
    uint32_t trace_id;
    uint32_t trace_type;
    uint32_t trace_length;
} QZLOG_TRACE_MSG;

/* Puts write every byte of the fixed part (reserved ones 0) and answer its length; gets answer 0
 * when len is below it. A trace's trace_length is as sent: qzlogTraceBytes says how much of it
 * a message of len bytes really holds. */
uint32_t qzlogPutHdr(uint8_t *m, const QZLOG_HDR *h);
uint32_t qzlogGetHdr(const uint8_t *m, uint32_t len, QZLOG_HDR *out);
uint32_t qzlogPutAlarm(uint8_t *m, const QZLOG_ALARM_MSG *a);
uint32_t qzlogGetAlarm(const uint8_t *m, uint32_t len, QZLOG_ALARM_MSG *out);
uint32_t qzlogPutPrintf(uint8_t *m, const QZLOG_PRINTF_MSG *p);
uint32_t qzlogGetPrintf(const uint8_t *m, uint32_t len, QZLOG_PRINTF_MSG *out);
uint32_t qzlogPutTrace(uint8_t *m, const QZLOG_TRACE_MSG *t);
uint32_t qzlogGetTrace(const uint8_t *m, uint32_t len, QZLOG_TRACE_MSG *out);
uint32_t qzlogTraceBytes(const QZLOG_TRACE_MSG *t, uint32_t len);

/* The task name field: name padded with blanks to 8 characters (at most 8 taken), then NULs. */
void qzlogPadName(char *out, uint32_t size, const char *name, uint32_t nameLen);

#ifdef __cplusplus
}
#endif

#endif /* QZ_LOGMSG_H */
