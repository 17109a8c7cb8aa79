// "$hbus" inside: the host-bus resource's private block, its statistics, the channel table with
// the hold queues, and the task's context. The console set reads them through the kernel
// context's host-bus pointer.
#pragma once
#include "gplq.h"
#include "hcommlev1.h"
#include "rko/hbus.h"
#include "rko/restype.h"
#include "rko/rxtxd.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HCOMM_CTL_ID RKO_ID('H', 'C', 'O', 'M')
#define HCOMM_STAT_ID RKO_ID('S', 'T', 'A', 'T')
#define HCOMM_TIMESYNC_MS 300000u
#define HCOMM_BOOT_WRAP_SOON 0xFFFFFC18u   /* the last second before boot_msecs wraps */

typedef struct HCOMMMSGSTATS {
    UINT32 msgs;
    UINT32 errors;
    UINT32 lasterror;
    UINT32 lastinfo;
} HCOMMMSGSTATS;

typedef struct HCOMMRXTXSTATS {
    struct { HCOMMMSGSTATS request, ack; } rx;
    struct { HCOMMMSGSTATS request, ack; } tx;
} HCOMMRXTXSTATS;

typedef struct HCOMMWDSTATS {
    HCOMMMSGSTATS tx;     /* "TX results" */
    HCOMMMSGSTATS rx;     /* "RX results" */
    HCOMMMSGSTATS txack;  /* acknowledgements the board sent */
    HCOMMMSGSTATS rxack;  /* acknowledgements of the driver's own messages */
} HCOMMWDSTATS;

typedef struct HCOMMSTATS {
    HCOMMRXTXSTATS ready;
    HCOMMRXTXSTATS send;
    HCOMMRXTXSTATS time;
    HCOMMRXTXSTATS unknown;
    HCOMMWDSTATS wd;
} HCOMMSTATS;

typedef struct HCOMMLVL1ERRORS {
    UINT32 statusErrors, statusLastError;
    UINT32 parity, txSystem, rxMasterAbort, rxTargetAbort, txTargetAbort, masterParity;
    UINT32 multiple, fatalTimeout, abort, noMap, status, nonCfg, illegalCfg, cfgInvAddr,
        outTimeout, msgSize, ioSize, cfgSize, cfgInvEp, ioInvEp, outAddr, ioInvAddr;
    UINT32 captureOrig, captureSource, captureCount;
    UINT32 capture[8];
} HCOMMLVL1ERRORS;

/* One host channel; entry HBUS_NUM_CHANNELS counts everything for channels of 256 and more. */
typedef struct HCOMMRXCHAN {
    UINT32 channel;
    struct { UINT32 received, orphan; } stats;
    GPLQOWN pendRXQue;     /* frames held for a socket, through RXTXD.userLinks */
    GPTIMER *pendTimer;    /* hold timer, created on first use */
    RESCTX *pResource;
    UINT32 totalHeld;
    char queName[40];
} HCOMMRXCHAN;

typedef struct HCOMMRXCHAREA {
    HCOMMRXCHAN chan[HBUS_NUM_CHANNELS + 1];
} HCOMMRXCHAREA;

typedef struct HCOMMPRIV {
    QZWDLE_CTL wdlectl;
    void *rxPool;                  /* "$hbus RX" */
    TASK_SQE *serviceEvent;
    TASK_SQE *errorEvent;
    UINT32 hostReady;
    GPLQOWN rxtxdQue;              /* "HCOMM TXs bound for host", through RXTXD.resLinks */
    UINT32 rxtxdQuePeak;
    UINT32 rxtxdQueTotal;
    UINT8 readyMsg[QZDRV_BOARD_READY_LEN];
    UINT8 getTimeMsg[QZDRV_GET_TIME_LEN];
    HCOMM_CONFIG lvl1Config;
    HCOMM_STATUS lvl1Status;
    HCOMMLVL1ERRORS lvl1Errors;
    UINT32 intDisable;
    UINT32 intMode;                /* HWS_HOST_INT_INTX, HWS_HOST_INT_MSI or 0 */
    UINT32 statId;                 /* "STAT" */
    HCOMMSTATS stats;
    HCOMMRXCHAREA rxch_area;
} HCOMMPRIV;

/* The task's context, published as rkoctx.rkohbus. */
typedef struct RKOHBUS {
    UINT32 hcommId;                /* "HCOM" */
    GPLQ hcommResList;
    GPLQ hcommVsockList;
    GPTIMER *getTimeTimer;
    GPTIMER *checkWrapTimer;
    TASK_SQE *wrapEvent;
    TCB *idleTCB;
    UINT32 timeSync;               /* get-time period, ms */
    RESCTX *pResource;             /* "HBUS" */
} HCOMM_CTL;

/* ---- the resource (hcommres.cpp) ---- */
UINT32 hcommCreate(void *res, void *param);
/* The board-ready message, at the end of start-up. */
void hcommReady(RESCTX *pRes);
/* The periodic time request (skipped until the host answered board ready). */
void hcommGetTime(RESCTX *pRes);
/* Status update of the one-second timer and of the error event. */
void hcommUpdateStatus(RESCTX *pRes);
HCOMMPRIV *hcommPriv(RESCTX *pRes);

/* ---- the task (hcommtask.cpp) and its console set (hcommcmds.cpp) ---- */
extern HCOMM_CTL *hcommCtl;
UINT32 hcomm_cmds(void);

#ifdef __cplusplus
}
#endif
