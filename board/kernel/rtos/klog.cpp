// The kernel log and its host-visible copy.
#include "rko/klog.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "rko/led.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"

namespace {

RKOLOG g_log;

// The host copy goes to the board glue's save area in the host window, unless log_host_area
// has named a buffer instead.
bool g_host_explicit;
UINT8 *g_host_base;
UINT32 g_host_size;
UINT32 g_host_off;

void save_host(const void *buf, UINT32 len)
{
    if (!g_host_explicit) {
        hwmemory_save_host(buf, len);
        return;
    }
    // As in the window, the last byte of the area is never written.
    if (g_host_base == nullptr || g_host_size == 0 || g_host_off + len > g_host_size - 1)
        return;
    memcpy(g_host_base + g_host_off, buf, len);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    g_host_off += len;
}

void fill_entry(RKOLOGENT *ent, const char *func_name, const char *format, va_list ap)
{
    char text[RKOLOG_FORMAT_BUF];
    if (func_name == nullptr)
        func_name = "";
    size_t n = strnlen(func_name, RKOLOG_NAME_MAX);
    memset(ent->func_name, 0, sizeof ent->func_name);
    memcpy(ent->func_name, func_name, n);

    text[0] = '\0';
    if (format != nullptr)
        vsnprintf(text, sizeof text, format, ap);
    n = strnlen(text, RKOLOG_TEXT_MAX);
    memset(ent->log_text, 0, sizeof ent->log_text);
    memcpy(ent->log_text, text, n);

    memset(ent->padding, '#', sizeof ent->padding);
    save_host(ent, sizeof *ent);
}

}  // namespace

static_assert(sizeof(RKOLOGENT) == 124, "log entries are 124 bytes on the host link");
static_assert(offsetof(RKOLOGENT, log_text) == 36 && offsetof(RKOLOGENT, padding) == 116,
              "log entry layout");

extern "C" UINT32 log_init(void)
{
    memset(&g_log, 0, sizeof g_log);
    g_log.logid = RKOLOG_ID;
    g_log.logendid = RKOLOG_ENDID;
    g_host_explicit = false;  // at boot the copy goes to the window
    g_host_off = 0;
    hwMemSaveHostOffset = HW_SAVE_HOST_START;
    rkoctx.rkolog = &g_log;
    return 0;
}

extern "C" void log_get_entry(void *param)
{
    RKOLOGENT **out = static_cast<RKOLOGENT **>(param);
    RKOLOG *log = rkoctx.rkolog;
    RKOLOGENT *ent = nullptr;
    if (log != nullptr) {
        if (log->log_count >= RKOLOG_ENTRIES) {
            log->log_oflow++;
        } else {
            ent = &log->log_area[log->log_count];
            if (log->log_count == 0) {  // the board's error indication
                rko_led_set_exc(LED_ALLOK, 0x80000000u);
                rko_led_set_exc(LED_LOGERR, 0x80000001u);
                rko_led_set_exc(LED_PROBLEM, 0x80000001u);
            }
            log->log_count++;
        }
    }
    if (out != nullptr)
        *out = ent;
}

extern "C" void rko_log(const char *func_name, const char *format, ...)
{
    // No log, nothing to write: also keeps callers that run after a failed start-up (before
    // the processor's system call exists) from entering the kernel.
    if (rkoctx.rkolog == nullptr)
        return;
    RKOLOGENT *ent = nullptr;
    critical_function(log_get_entry, &ent);
    if (ent == nullptr)
        return;
    va_list ap;
    va_start(ap, format);
    fill_entry(ent, func_name, format, ap);
    va_end(ap);
}

extern "C" void rko_log_exc(const char *func_name, const char *format, ...)
{
    RKOLOGENT *ent = nullptr;
    log_get_entry(&ent);
    if (ent == nullptr)
        return;
    va_list ap;
    va_start(ap, format);
    fill_entry(ent, func_name, format, ap);
    va_end(ap);
}

extern "C" void log_host_area(void *base, UINT32 size)
{
    g_host_explicit = true;
    g_host_base = static_cast<UINT8 *>(base);
    g_host_size = base != nullptr ? size : 0;
    g_host_off = 0;
}

extern "C" void *log_host_area_base(void)
{
    return g_host_explicit ? g_host_base : nullptr;
}

extern "C" UINT32 log_host_area_used(void)
{
    return g_host_explicit ? g_host_off : hwMemSaveHostOffset - HW_SAVE_HOST_START;
}
