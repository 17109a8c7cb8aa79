// The kernel log: the first 64 entries after boot are kept, later ones only counted, so the
// first problem (usually the cause of the rest) is never overwritten. Each kept entry is also
// copied, while room lasts, into the host save area so a host can read the log of a stopped board.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RKOLOG_ID RKO_ID('!', 'l', 'o', 'g')
#define RKOLOG_ENDID RKO_ID('<', 'l', 'o', 'g')

#define RKOLOG_ENTRIES 64
#define RKOLOG_NAME_MAX 32      /* characters kept of the writer's function name */
#define RKOLOG_TEXT_MAX 76      /* characters kept of the formatted message */
#define RKOLOG_FORMAT_BUF 256   /* the message is formatted into this much, then cut */

/* One entry, 124 bytes; the same bytes go to the host. */
typedef struct RKOLOGENT {
    char func_name[36];  /* offset 0, NUL-terminated */
    char log_text[80];   /* offset 36, NUL-terminated */
    char padding[8];     /* offset 116, "########" */
} RKOLOGENT;

typedef struct RKOLOG {
    UINT32 logid;        /* "!log" */
    UINT32 log_count;    /* entries stored, 0-64 */
    UINT32 log_oflow;    /* entries refused because the log was full */
    RKOLOGENT log_area[RKOLOG_ENTRIES];
    UINT32 logendid;     /* "<log" */
} RKOLOG;

/* Boot step: clears the log, publishes rkoctx.rkolog, points the host copy at the window. */
UINT32 log_init(void);

/* Task side: takes its entry through the critical-function system call. */
void rko_log(const char *func_name, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* Kernel side (system-call, interrupt and fault handlers, boot code). */
void rko_log_exc(const char *func_name, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

/* Run in kernel context: stores the next free entry, or NULL when the log is full, in
 * *(RKOLOGENT **)param. */
void log_get_entry(void *param);

/* The entries are copied for the host into the board glue's save area in the host window
 * (hwmemory_save_host). log_host_area re-points the copy to a buffer instead (NULL: no copy),
 * starting at its first byte; an entry that would pass base + size - 1 is not copied. */
void log_host_area(void *base, UINT32 size);
/* The buffer copied to; NULL while the copies go to the window. */
void *log_host_area_base(void);
/* Bytes copied so far. */
UINT32 log_host_area_used(void);

#ifdef __cplusplus
}
#endif
