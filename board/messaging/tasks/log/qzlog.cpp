// The log calls of every board task: rko_alarm, rko_printf and rko_trace build their message in
// the caller's task from the ring's pool and post it to "$log". Nothing waits for the host; a
// ring without buffers loses the message and counts it.
#include <stdarg.h>
#include <string.h>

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
    TCB *me = rko_task_getcurr();
    const char *name = me != nullptr ? me->taskname : "";
    qzlogPadName(out, n, name, (UINT32)strnlen(name, TCB_NAME_LEN));
}

// A message of the ring, every byte zeroed, and its header in *hdr; NULL when the pool is empty.
RXTXD *qzlogMessage(UINT32 type, UINT32 length, QZLOG_HDR *hdr)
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
    memset(r->pData, 0, length);
    r->length = length;
    memset(hdr, 0, sizeof *hdr);
    hdr->secs_epoch = secsEpoch();
    paddedName(hdr->task_name, sizeof hdr->task_name);
    hdr->log_type = (UINT8)type;
    if (ring->msgsLost)
        hdr->logs_lost = ring->stats.dropped + ring->stats.overRun;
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
    QZLOG_ALARM_MSG a;
    RXTXD *r = qzlogMessage(QZLOG_TYPE_ALARM, QZLOG_ALARM_MSG_LEN, &a.hdr);
    if (r == nullptr)
        return;
    a.number = (UINT16)number;
    a.severity = (UINT16)severity;
    a.secs_epoch = a.hdr.secs_epoch;
    char *msg = a.message;
    memset(msg, 0, sizeof a.message);
    paddedName(msg, QZLOG_ALARM_NAME_LEN);
    // name, NUL, text, NUL within 129 bytes: a longer text keeps its first 118 characters
    const UINT32 textAt = QZLOG_ALARM_NAME_LEN, maxText = 118;
    UINT32 n = text != nullptr ? (UINT32)strnlen(text, QZLOG_TEXT_LEN) : 0;
    if (textAt + n + 1 > 129)
        n = maxText;
    memcpy(msg + textAt, text != nullptr ? text : "", n);
    while (n > 0 && (unsigned char)msg[textAt + n - 1] < 0x20)
        n--;
    msg[textAt + n] = 0;
    qzlogPutAlarm(r->pData, &a);
    post(r);
}

extern "C" void rko_printf(const char *format, ...)
{
    QZLOG_PRINTF_MSG p;
    RXTXD *r = qzlogMessage(QZLOG_TYPE_PRINTF, QZLOG_PRINTF_MSG_LEN, &p.hdr);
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
    memset(p.text, 0, sizeof p.text);
    memcpy(p.text, line, strnlen(line, QZLOG_PRINTF_CHARS));  // the rest of the field is zero
    qzlogPutPrintf(r->pData, &p);
    post(r);
}

extern "C" void rko_trace(const void *buffer, UINT32 length, UINT32 id, UINT32 type)
{
    if (buffer == nullptr)
        length = 0;
    if (length > QZLOG_TRACE_MAX)
        length = QZLOG_TRACE_MAX;
    QZLOG_TRACE_MSG t;
    RXTXD *r = qzlogMessage(QZLOG_TYPE_TRACE, QZLOG_TRACE_HDR_LEN + length, &t.hdr);
    if (r == nullptr)
        return;
    t.trace_id = id;
    t.trace_type = type;
    t.trace_length = length;
    qzlogPutTrace(r->pData, &t);
    if (length != 0)
        memcpy(r->pData + QZLOG_TRACE_OFF_DATA, buffer, length);
    post(r);
}
