// "$log" inside: the three rings (alarm, printf, trace), each with its pool, queues, socket on
// "HBUS" and state machine, published in the kernel context for the console set "slog".
#pragma once
#include <stdarg.h>

#include "gplq.h"
#include "rko/qzlog.h"
#include "rko/restype.h"
#include "rko/rxtxd.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LOGCTX_ID RKO_ID('!', 'L', 'O', 'G')
#define QZLOG_RINGS 3u
#define QZLOG_MAX_INPROG 16u
#define QZLOG_RETRY_MS 1000u
#define QZLOG_HISTORY 64u

/* Ring states. */
enum {
    QZLOG_ST_INIT = 1,
    QZLOG_ST_READY = 2,
    QZLOG_ST_PROBING = 3,
    QZLOG_ST_WAITING = 4,
    QZLOG_ST_IDLE = 5,
    QZLOG_ST_TXING = 6,
    QZLOG_ST_TXFULL = 7,
    QZLOG_ST_DRAINING = 8,
};

/* Ring events. */
enum {
    QZLOG_EV_INIT = 1,
    QZLOG_EV_TXINPROG = 2,
    QZLOG_EV_TXFAIL = 3,
    QZLOG_EV_TXOK_NOMORE = 4,
    QZLOG_EV_TXOK_MORE = 5,
    QZLOG_EV_TXOK_EMPTY = 6,
    QZLOG_EV_TXOK_INPROG = 7,
    QZLOG_EV_TXERR_NOTIF = 8,
    QZLOG_EV_TXERR_EMPTY = 9,
    QZLOG_EV_TXERR_INPROG = 10,
    QZLOG_EV_UP_EMPTY = 11,
    QZLOG_EV_UP_TXINPROG = 12,
    QZLOG_EV_UP_TXFAIL = 13,
    QZLOG_EV_RETRY = 14,
};

/* Socket states. */
enum {
    QZLOG_VS_CREATED = 0,
    QZLOG_VS_ATTACHING = 1,
    QZLOG_VS_ENABLING = 2,
    QZLOG_VS_UP = 3,
    QZLOG_VS_DOWN = 4,
};

/* Codes of the log path (module 0x11). */
#define QZLOG_ERR_RX RKO_STATUS(0x11, 0x02)
#define QZLOG_ERR_STATE RKO_STATUS(0x11, 0x03)
#define QZLOG_ERR_NOTIF RKO_STATUS(0x11, 0x04)

typedef struct QZ_LOG_POOL {
    char poolName[16];
    UINT32 ringID;
    UINT32 channel;
    UINT32 maxCount;
    UINT32 elemSize;
} QZ_LOG_POOL;

typedef struct QZ_LOG_STATECHG {
    UINT32 event;
    UINT32 new_state;
} QZ_LOG_STATECHG;

typedef struct QZ_LOG_STATELOG {
    UINT32 next;          /* bit 31 set in a frozen copy */
    QZ_LOG_STATECHG history[QZLOG_HISTORY];
} QZ_LOG_STATELOG;

typedef struct QZ_LOG_STATS {
    UINT32 overRun;       /* no buffer when building a message */
    UINT32 txSucc;
    UINT32 txFail;
    UINT32 rxNotif;
    UINT32 depleted;
    UINT32 dropped;       /* cut at low water */
    UINT32 lastError;
    UINT32 stateChg[9];
} QZ_LOG_STATS;

struct QZ_LOG_RING;

typedef struct QZ_LOG_VSOCK {
    char name[128];
    UINT32 type;
    UINT32 state;
    UINT32 handle;
    RESADDR addr;
    struct QZ_LOG_RING *ring;
} QZ_LOG_VSOCK;

typedef struct QZ_LOG_RING {
    UINT32 ringID;
    UINT32 state;
    UINT32 msgsLost;      /* 255 once a message was lost */
    void *rxtxdPool;
    GPTIMER *timer;
    UINT32 targetCount;
    UINT32 waitingChg, inProgChg, drainingChg;
    GPLQOWN waiting, inProg, draining;
    QZ_LOG_VSOCK vsock;
    QZ_LOG_STATS stats;
    QZ_LOG_STATELOG stateLog;
    QZ_LOG_STATELOG stateError;
    UINT32 type;          /* index in the ring table */
    char queNames[3][40];
} QZ_LOG_RING;

typedef struct LOGCTX {
    UINT32 log;           /* "!LOG" */
    TCB *logTCB;
    QZ_LOG_RING qzLogRing[QZLOG_RINGS];
} LOGCTX;

extern const QZ_LOG_POOL qzLogPools[QZLOG_RINGS];
extern LOGCTX *qzLogCtx;

/* The log path's own formatter (rko_printf): at most size - 1 characters, always terminated. */
void qzlogFormat(char *out, UINT32 size, const char *format, va_list args);
/* Width reduction of a field longer than its width, in place. */
void qzlogReduceWidth(char *string, UINT32 width);

void qzlogMessageServer(TCB *source, void *payload);
void qzlogVsockNotif(UINT32 attachKey, UINT32 notifType, RXTXD *pRxtxd, UINT32 status);
UINT32 slog_cmds(void);

#ifdef __cplusplus
}
#endif
