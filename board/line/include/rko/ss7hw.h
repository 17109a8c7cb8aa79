// The SS7 hardware resource (type 18, "SS7HW-1" for MCC 0): one resource per MCC owning its
// level-1 context, the work rings the MCC interrupt handler fills, three service events in the
// MTP1 owner task and a software transmit queue in front of the hardware rings. It is tightly
// coupled: no socket attaches; MTP1 reaches it by port number through the operations below.
#pragma once
#include "gplq.h"
#include "mtp1comm.h"
#include "rko/restype.h"
#include "rko/rxtxd.h"
#include "rko/ss7lev1.h"
#include "rko/svcq.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SS7HW_NAME_PREFIX "SS7HW-"
#define SS7HW_MAX_RES 2u           /* hardware resources the information block holds */
#define SS7HW_TXQ_MAX 65u          /* units the software transmit queue holds */
#define SS7HW_MAX_RXTX 64u         /* given to the level-1 definition; displayed only */

/* Service-event priorities. */
#define SS7HW_SVC_PRIO 3u
#define SS7HW_CLEANTX_PRIO 4u
#define SS7HW_RST_PRIO 4u

/* The create parameter. */
typedef struct SS7HWCFG {
    void *cpBase;                  /* QE base, from the kernel context */
    UINT32 ss7Num;                 /* MCC number from 0 */
    UINT32 numChannels;            /* MCC channel count / 2 */
} SS7HWCFG;

typedef struct SS7HWSTATS {
    UINT32 svcRx;                  /* frames delivered by the service event */
    UINT32 svcTx;                  /* descriptors it completed */
    UINT32 stuckTx;                /* runs of the transmit clean-up event */
    UINT32 svcRst;                 /* runs of the reset event */
    UINT32 maxRxCount;             /* displayed only */
    UINT32 maxNonRxCount;
    UINT32 maxTxCount;
} SS7HWSTATS;

/* The private area of a hardware resource. */
typedef struct SS7HWPRIV {
    SS7HWCFG ss7HwCfg;
    TASK_SQE *svcEvent;            /* ss7ServiceEvent, priority 3 */
    TASK_SQE *svcCleanTxEvent;     /* ss7hwCleanTxService, priority 4 */
    TASK_SQE *svcRstEvent;         /* ss7hwRstService, priority 4 */
    void *ctlPool;                 /* displayed only */
    GPLQOWN rxtxdQue;              /* "SS7HW TXs bound for SS7", through RXTXD.resLinks */
    UINT32 thisMccNum;             /* set by start-up */
    UINT32 enablePending;          /* enables asked for before the attach */
    UINT32 txEntry;                /* transmit work entry in hand of the service event, 0 none */
    UINT32 rxEntry;                /* receive work entry in hand, 0 none */
    SS7HWSTATS stats;
    SS7_WORK_RING workRing;        /* between the MCC interrupt handler and the service event */
} SS7HWPRIV;

/* The attached resource of each MCC. */
extern RESCTX *ss7HwResTable[SS7HW_MAX_RES];

/* The type's create function (registered by MTP1 start-up). */
UINT32 ss7hwCreate(void *res, void *param);

/* Resource operations (the slots of RESCTX). */
void ss7hwTx(UINT32 hResource, RXTXD *rxtxd, UINT32 *status);
void ss7hwAttach(UINT32 hResource, char *resName, RESADDR *pAddr, UINT32 *hAttach, UINT32 *status);
void ss7hwDetach(UINT32 hResource, UINT32 hAttach, UINT32 *status);
void ss7hwEnable(UINT32 hResource, UINT32 *status);
void ss7hwDisable(UINT32 hResource, UINT32 *status);
void ss7hwDestroy(UINT32 hResource, UINT32 *status);
void ss7hwEnableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status);
void ss7hwDisableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status);

/* Completions and service events, in the owner task. */
void ss7hwTxComplete(RESCTX *res, RXTXD *rxtxd, UINT32 status);
void ss7hwRxNotif(RESCTX *res, RXTXD *rxtxd);
void ss7ServiceEvent(void *userkey);
void ss7hwCleanTxService(void *userkey);
void ss7hwRstService(void *userkey);

/* Port-addressed level-1 operations behind the MTP1 API. */
RESCTX *ss7Comm_GetResource(UINT32 port, UINT32 *status);
UINT32 ss7CommEnableChannel(UINT32 port, MTP1CFG *mtp1Cfg);
UINT32 ss7CommDisableChannel(UINT32 port);
UINT32 ss7CommStartAerm(UINT32 port, UINT32 threshold);
UINT32 ss7CommStopAerm(UINT32 port);
UINT32 ss7CommStartSuerm(UINT32 port);
UINT32 ss7CommStopSuerm(UINT32 port);
UINT32 ss7CommCheckSuerm(UINT32 port);
UINT32 ss7CommRxClr(UINT32 port);
UINT32 ss7CommTxAbort(UINT32 port);
UINT32 ss7CommTx(UINT32 port, RXTXD *rxtxd);
/* Non-zero when the port is in range but no longer in use at level 1 (a failed bounce). */
int ss7CommPortFreed(UINT32 port);

#ifdef __cplusplus
}
#endif
