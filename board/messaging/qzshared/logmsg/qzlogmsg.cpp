// Log messages: field by field through the platform's big-endian accessors.
#include "qzlogmsg.h"

#include <string.h>

#include "plat/be.h"

namespace {

// Characters a task name fills before its NULs; qzlogPadName both cuts longer names and pads
// shorter ones to this.
const uint32_t kPaddedName = 8;

}  // namespace

extern "C" {

// Indexed by QZLOG_SEV_*, so the order must follow that enum. A decoded severity is any 16-bit
// number, so compare it with QZLOG_SEVERITIES before using it as an index.
const char *const qzlogSeverityNames[QZLOG_SEVERITIES] = {"BY ALARM", "INFORMATION", "WARNING",
                                                          "ERROR", "CRITICAL"};

uint32_t qzlogPutHdr(uint8_t *m, const QZLOG_HDR *h)
{
    // Clearing first is what zeroes avail1 and avail2, since no later line writes them.
    memset(m, 0, QZLOG_HDR_LEN);
    be_put32(m + QZLOG_OFF_SECS, h->secs_epoch);
    // All ten bytes go out as they stand; the blanks and NULs must already be there, as
    // qzlogPadName leaves them.
    memcpy(m + QZLOG_OFF_TASK, h->task_name, QZLOG_TASK_LEN);
    m[QZLOG_OFF_TYPE] = h->log_type;
    be_put32(m + QZLOG_OFF_LOST, h->logs_lost);
    return QZLOG_HDR_LEN;
}

// The body getters call this after their own, stricter length check, so its 0 answer matters only
// to direct callers. A refused message leaves *out untouched.
uint32_t qzlogGetHdr(const uint8_t *m, uint32_t len, QZLOG_HDR *out)
{
    if (len < QZLOG_HDR_LEN)
        return 0;
    out->secs_epoch = be_get32(m + QZLOG_OFF_SECS);
    memcpy(out->task_name, m + QZLOG_OFF_TASK, QZLOG_TASK_LEN);
    out->log_type = m[QZLOG_OFF_TYPE];
    out->logs_lost = be_get32(m + QZLOG_OFF_LOST);
    return QZLOG_HDR_LEN;
}

// The buffer must hold all 180 bytes. log_type is taken from a->hdr and not forced to the alarm
// type, so the caller sets it.
uint32_t qzlogPutAlarm(uint8_t *m, const QZLOG_ALARM_MSG *a)
{
    qzlogPutHdr(m, &a->hdr);
    // Clears bytes 28 to 47, which leaves avail at 32 to 43 zero once the three numbers are in;
    // the header call covered only 0 to 27.
    memset(m + QZLOG_HDR_LEN, 0, QZLOG_ALARM_OFF_MESSAGE - QZLOG_HDR_LEN);
    be_put16(m + QZLOG_ALARM_OFF_NUMBER, a->number);
    be_put16(m + QZLOG_ALARM_OFF_SEVERITY, a->severity);
    be_put32(m + QZLOG_ALARM_OFF_SECS, a->secs_epoch);
    memcpy(m + QZLOG_ALARM_OFF_MESSAGE, a->message, QZLOG_TEXT_LEN);
    return QZLOG_ALARM_MSG_LEN;
}

// Checks the length but not log_type: the caller reads the header first and picks the getter that
// fits.
uint32_t qzlogGetAlarm(const uint8_t *m, uint32_t len, QZLOG_ALARM_MSG *out)
{
    if (len < QZLOG_ALARM_MSG_LEN)
        return 0;
    qzlogGetHdr(m, len, &out->hdr);
    out->number = be_get16(m + QZLOG_ALARM_OFF_NUMBER);
    out->severity = be_get16(m + QZLOG_ALARM_OFF_SEVERITY);
    out->secs_epoch = be_get32(m + QZLOG_ALARM_OFF_SECS);
    memcpy(out->message, m + QZLOG_ALARM_OFF_MESSAGE, QZLOG_TEXT_LEN);
    return QZLOG_ALARM_MSG_LEN;
}

uint32_t qzlogPutPrintf(uint8_t *m, const QZLOG_PRINTF_MSG *p)
{
    qzlogPutHdr(m, &p->hdr);
    // The twelve bytes between header and text have no field in the struct, so this is the only
    // place that sets them.
    memset(m + QZLOG_HDR_LEN, 0, QZLOG_PRINTF_OFF_TEXT - QZLOG_HDR_LEN);
    // Copies the full 132 bytes, 40 to 171, including whatever follows the text's NUL, so the
    // caller should clear the struct before filling it.
    memcpy(m + QZLOG_PRINTF_OFF_TEXT, p->text, QZLOG_TEXT_LEN);
    return QZLOG_PRINTF_MSG_LEN;
}

uint32_t qzlogGetPrintf(const uint8_t *m, uint32_t len, QZLOG_PRINTF_MSG *out)
{
    if (len < QZLOG_PRINTF_MSG_LEN)
        return 0;
    qzlogGetHdr(m, len, &out->hdr);
    memcpy(out->text, m + QZLOG_PRINTF_OFF_TEXT, QZLOG_TEXT_LEN);
    return QZLOG_PRINTF_MSG_LEN;
}

// Writes only the 52 fixed bytes. The caller places the data at QZLOG_TRACE_OFF_DATA, and
// trace_length is neither checked against it nor held to QZLOG_TRACE_MAX here.
uint32_t qzlogPutTrace(uint8_t *m, const QZLOG_TRACE_MSG *t)
{
    qzlogPutHdr(m, &t->hdr);
    memset(m + QZLOG_HDR_LEN, 0, QZLOG_TRACE_HDR_LEN - QZLOG_HDR_LEN);
    be_put32(m + QZLOG_TRACE_OFF_ID, t->trace_id);
    be_put32(m + QZLOG_TRACE_OFF_TYPE, t->trace_type);
    be_put32(m + QZLOG_TRACE_OFF_LENGTH, t->trace_length);
    return QZLOG_TRACE_HDR_LEN;
}

// Succeeds even when the data behind the fixed part is cut short; use qzlogTraceBytes before
// reading that data.
uint32_t qzlogGetTrace(const uint8_t *m, uint32_t len, QZLOG_TRACE_MSG *out)
{
    if (len < QZLOG_TRACE_HDR_LEN)
        return 0;
    qzlogGetHdr(m, len, &out->hdr);
    out->trace_id = be_get32(m + QZLOG_TRACE_OFF_ID);
    out->trace_type = be_get32(m + QZLOG_TRACE_OFF_TYPE);
    out->trace_length = be_get32(m + QZLOG_TRACE_OFF_LENGTH);
    return QZLOG_TRACE_HDR_LEN;
}

uint32_t qzlogTraceBytes(const QZLOG_TRACE_MSG *t, uint32_t len)
{
    if (len < QZLOG_TRACE_HDR_LEN)
        return 0;
    // The smaller of announced and received: with 6 announced, a message of 55 bytes gives 3 and
    // one of 60 gives 6. The check above keeps the subtraction from wrapping.
    return t->trace_length < len - QZLOG_TRACE_HDR_LEN ? t->trace_length : len - QZLOG_TRACE_HDR_LEN;
}

// Reads at most nameLen characters and needs no NUL in name. With size 10, "$x" becomes "$x", six
// blanks and two NULs; a size of 8 or less leaves no room for a NUL.
void qzlogPadName(char *out, uint32_t size, const char *name, uint32_t nameLen)
{
    memset(out, 0, size);
    uint32_t len = nameLen < kPaddedName ? nameLen : kPaddedName;
    // A field smaller than eight characters cuts the name further, so the copy stays inside out.
    if (len > size)
        len = size;
    memcpy(out, name, len);
    for (uint32_t i = len; i < kPaddedName && i < size; i++)
        out[i] = ' ';
}

}  // extern "C"
