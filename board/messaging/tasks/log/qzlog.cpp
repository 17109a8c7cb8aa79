// The log calls of every board task: rko_alarm, rko_printf and rko_trace build their message in
// the caller's task from the ring's pool and post it to "$log". Nothing waits for the host; a
// ring without buffers loses the message and counts it.
#include <stdarg.h>
#include <string.h>

#include "plat/be.h"
#include "qzlog_int.h"
#include "rko/gpmem.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"

const QZ_LOG_POOL qzLogPools[QZLOG_RINGS] = {
    {"ALARM", RKO_ID('!', 'A', 'L', 'M'), QZCHAN_ALARM, 1024, QZLOG_ALARM_MSG_LEN},
    {"PRINTF", RKO_ID('!', 'P', 'R', 'N'), QZCHAN_PRINTF, 512, QZLOG_PRINTF_MSG_LEN},
    {"TRACE", RKO_ID('!', 'T', 'R', 'C'), QZCHAN_TRACE, 512,
     QZLOG_TRACE_HDR_LEN + QZLOG_TRACE_MAX},
};

LOGCTX *qzLogCtx;

namespace {

const UINT32 kNameField = 10;
const UINT32 kPaddedName = 8;

UINT32 secsEpoch(void)
{
    SYSINFO *si = sysinfoGet();
    if (si == nullptr)
        return 0;
    const SYSTIME &t = si->time;
    if (t.boot_msecs >= t.bmsec_epoch)
        return t.epoch_secs + (t.boot_msecs - t.bmsec_epoch) / 1000;
    return t.epoch_secs;
}

// The caller's name padded with blanks to 8 characters; n bytes at out are written.
void paddedName(char *out, UINT32 n)
{
    memset(out, 0, n);
    TCB *me = rko_task_getcurr();
    const char *name = me != nullptr ? me->taskname : "";
    UINT32 len = (UINT32)strnlen(name, TCB_NAME_LEN);
    if (len > kPaddedName)
        len = kPaddedName;
    memcpy(out, name, len);
    for (UINT32 i = len; i < kPaddedName; i++)
        out[i] = ' ';
}

// A message of the ring, header filled and every other byte zeroed; NULL when the pool is empty.
RXTXD *qzlogMessage(UINT32 type, UINT32 length)
{
    LOGCTX *ctx = qzLogCtx;
    if (ctx == nullptr || ctx->log != LOGCTX_ID || type >= QZLOG_RINGS)
        return nullptr;
    QZ_LOG_RING *ring = &ctx->qzLogRing[type];
    RXTXD *r = ring->rxtxdPool != nullptr ? rxtxd_allocate(ring->rxtxdPool) : nullptr;
    if (r == nullptr || r->pData == nullptr) {
        if (r != nullptr)
            rxtxd_deallocate(r);
        ring->stats.overRun++;
        ring->msgsLost = 255;
        return nullptr;
    }
    r->srcDemux = r->dstDemux = qzLogPools[type].channel;
    r->dstDevice = 0;
    r->userArea[0] = type;
    UINT8 *m = r->pData;
    memset(m, 0, length);
    r->length = length;
    be_put32(m + QZLOG_OFF_SECS, secsEpoch());
    paddedName(reinterpret_cast<char *>(m + QZLOG_OFF_TASK), kNameField);
    m[QZLOG_OFF_TYPE] = (UINT8)type;
    if (ring->msgsLost)
        be_put32(m + QZLOG_OFF_LOST, ring->stats.dropped + ring->stats.overRun);
    return r;
}

void post(RXTXD *r)
{
    LOGCTX *ctx = qzLogCtx;
    rko_send_msg(ctx->logTCB, SQE_PRIO_STANDARD, SVCQ_USER, r);
}

}  // namespace

extern "C" void rko_alarm(const char *text, UINT32 severity, UINT32 number)
{
    RXTXD *r = qzlogMessage(QZLOG_TYPE_ALARM, QZLOG_ALARM_MSG_LEN);
    if (r == nullptr)
        return;
    UINT8 *m = r->pData;
    be_put16(m + QZLOG_ALARM_OFF_NUMBER, (UINT16)number);
    be_put16(m + QZLOG_ALARM_OFF_SEVERITY, (UINT16)severity);
    be_put32(m + QZLOG_ALARM_OFF_SECS, be_get32(m + QZLOG_OFF_SECS));
    char *msg = reinterpret_cast<char *>(m + QZLOG_ALARM_OFF_MESSAGE);
    paddedName(msg, kPaddedName + 1);
    // name, NUL, text, NUL within 129 bytes: a longer text keeps its first 118 characters
    const UINT32 textAt = kPaddedName + 1, maxText = 118;
    UINT32 n = text != nullptr ? (UINT32)strnlen(text, QZLOG_TEXT_LEN) : 0;
    if (textAt + n + 1 > 129)
        n = maxText;
    memcpy(msg + textAt, text != nullptr ? text : "", n);
    while (n > 0 && (unsigned char)msg[textAt + n - 1] < 0x20)
        n--;
    msg[textAt + n] = 0;
    post(r);
}

extern "C" void rko_printf(const char *format, ...)
{
    RXTXD *r = qzlogMessage(QZLOG_TYPE_PRINTF, QZLOG_PRINTF_MSG_LEN);
    if (r == nullptr)
        return;
    char line[256];
    va_list ap;
    va_start(ap, format);
    if (format != nullptr && strchr(format, '%') == nullptr) {
        strncpy(line, format, sizeof line - 1);
        line[sizeof line - 1] = 0;
    } else {
        qzlogFormat(line, sizeof line, format, ap);
    }
    va_end(ap);
    char *text = reinterpret_cast<char *>(r->pData + QZLOG_PRINTF_OFF_TEXT);
    UINT32 n = (UINT32)strnlen(line, QZLOG_PRINTF_CHARS);
    memcpy(text, line, n);  // the rest of the field is zero
    post(r);
}

extern "C" void rko_trace(const void *buffer, UINT32 length, UINT32 id, UINT32 type)
{
    if (buffer == nullptr)
        length = 0;
    if (length > QZLOG_TRACE_MAX)
        length = QZLOG_TRACE_MAX;
    RXTXD *r = qzlogMessage(QZLOG_TYPE_TRACE, QZLOG_TRACE_HDR_LEN + length);
    if (r == nullptr)
        return;
    UINT8 *m = r->pData;
    be_put32(m + QZLOG_TRACE_OFF_ID, id);
    be_put32(m + QZLOG_TRACE_OFF_TYPE, type);
    be_put32(m + QZLOG_TRACE_OFF_LENGTH, length);
    if (length != 0)
        memcpy(m + QZLOG_TRACE_OFF_DATA, buffer, length);
    post(r);
}
