/*
 * The SS7 task runtime: layer registration and ports, posting, destination queues, timers,
 * static memory, errors and alarms, and the link to the board health monitor.
 *
 * A module's task starts at the runtime's main (ss_main.cpp), which calls ssRtStart and then
 * ssRtServe for ever. Everything the runtime asks of the board (descriptors, sockets, alarms,
 * memory, the task) goes through SsIo, so that the runtime's logic runs natively against fakes;
 * ss_kio.cpp binds it to the kernel.
 */
#ifndef SS7_SS_RT_H
#define SS7_SS_RT_H

#include "rko/rxtxd.h"
#include "ss7/ssi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef U8 QueueId;
typedef S16 (*ActvTsk)(Pst *pst, Buffer *mBuf);
typedef S16 (*ActvInit)(Ent ent, Inst inst, Region region, Reason reason);
typedef U32 (*TEMPPIPROUTE)(RXTXD *pRxtxd);

/* Entities and events the runtime knows. */
#define ENTHM 25 /* board health monitor */
#define SS_MAX_ENT 128
#define SS_MAX_QID 95 /* queue ids run 1..95 */
#define SS_NUM_QIDS 96
#define SS_MAX_VPC_QUEUES 64
#define SS_NUM_POOLS 32
#define SS_MBOX_MATCH 16
#define SS_IBC_PORT_BASE 2000

#define EVTSSCONG 0x90    /* destination-queue congestion */
#define EVTSSPOOL 0x91    /* layer-pool state; flow control on the mate-board port */
#define EVTSSMGT 0x92     /* runtime management */
#define EVTHMRUNBASE 0xD0 /* + run state 2..5 */
#define EVTHMCONNECTED 0xD9
#define EVTHMISOLATED 0xDA
#define EVTHMSTCHNG 0xE0
#define EVTHMLNKST 0xE1
#define EVTHMHB 0xE5
#define EVTHMNETST 0xEA

/* Registration flags (high octet of the task type). */
#define SS_TT_QZMON 0x100

/* Task option bit: the host port may have 256 frames in transmit. */
#define SS_OPT_HOST256 0x200

/* Run and link states. */
enum {
    SS_RS_NULL = 0,
    SS_RS_STARTED,
    SS_RS_BACKUP,
    SS_RS_PRIMARY,
    SS_RS_STANDALONE,
    SS_RS_SHUTDOWN
};
enum { SS_LS_CONNECTED = 1, SS_LS_ISOLATED = 2 };

/* Port types and the management message's port ids. */
enum { SS_VP_MBOX = 1, SS_VP_HOST = 2, SS_VP_IBC = 3 };
#define SS_ID_HOST 252
#define SS_ID_MBOX 253
#define SS_ID_IBC 254
#define SS_ID_ALL 255

/* Port trace bits. */
#define SS_TRC_MSG 1
#define SS_TRC_QUEUE 2
#define SS_TRC_DEBUG 4

/* Socket notifications and the resource types of the ports. */
enum {
    SS_NT_RX = 0,
    SS_NT_TXDONE = 1,
    SS_NT_ENABLED = 2,
    SS_NT_DISABLED = 3,
    SS_NT_ATTACHED = 4,
    SS_NT_DETACHED = 5
};
#define SS_RES_HBUS 11
#define SS_RES_MAILBOX 16
#define SS_RES_UDP 3
#define SS_TX_FULL 0x0C000009u
#define SS_TX_BUSY 0x0C000005u
#define SS_ROUTE_API_ID 0x10001000u

/* Alarm numbers. */
#define SS_AL_FATAL 0x4000
#define SS_AL_SERROR 0x4001
#define SS_AL_LOGERR 0x4002
#define SS_AL_PRINT 0x4003
#define SS_AL_INTERNAL 0x4004
#define SS_AL_HBUS 0x4005
#define SS_AL_MBOX 0x4006
#define SS_AL_IBC 0x4007

typedef struct threshtbl {
    struct {
        S16 onset;
        S16 abatement;
    } threshold[8];
} QTABLE;

typedef QTABLE PTABLE;

/* What the runtime reads of the task and the board at start-up. */
typedef struct SsBoard {
    char taskName[9];
    U32 taskOpts;
    U32 board; /* cpnum */
    U32 numSs7Links;
    U32 ethCount;
    U32 mateIpAddr; /* big-endian value of the mate's IPv4 address */
    U16 kernelVer, kernelRev;
    U32 bootMsecs;
    DateTime now;
    U32 memAvail, memTotal; /* 0 total: the query fails */
} SsBoard;

/* Board services the runtime uses. Statuses are the kernel's (0 success). */
typedef void (*SsNotif)(U32 attachKey, U32 notifType, RXTXD *pRxtxd, U32 status);
typedef struct SsIo {
    /* descriptors */
    U32 (*poolCreate)(void **key, U32 payload, const char *name);
    RXTXD *(*alloc)(void *key);
    U32 (*dealloc)(RXTXD *fr);
    U32 (*addHeader)(RXTXD *fr, U32 n);
    U32 (*removeHeader)(RXTXD *fr, U32 n);
    /* sockets; a handle of 0 is never a socket */
    U32 (*sockCreate)(U32 *hVsock, const char *name);
    U32 (*sockSetTxLimit)(U32 hVsock, U32 limit);
    U32 (*sockAttach)
    (U32 hVsock, U32 resType, const char *resName, U32 demux, U32 attachKey, SsNotif notif);
    U32 (*sockEnable)(U32 hVsock);
    U32 (*sockDestroy)(U32 hVsock);
    U32 (*sockTx)(U32 hVsock, RXTXD *fr);
    U32 (*sockRxPool)(U32 hVsock, U32 payload, const char *name, U32 maxHeld, POOLPARM *parm);
    U32 (*mailboxFind)(const char *name); /* handle of a mailbox socket by name, 0 when none */
    U32 (*ipRouteReg)(U32 hVsock, U32 ownerKey);
    /* system */
    void (*alarm)(const char *text, U32 severity, U32 number);
    void (*print)(const char *text);
    void (*trace)(const char *text);
    void (*hold)(void);
    void *(*memAlloc)(U32 size); /* zeroed general memory, null when none */
    U32 (*memFree)(void *p);     /* 0 freed */
    /* periodic timers: fn(arg) every `ms` milliseconds in the module's task; *timer (when not
     * null) is the handle timerStop takes, which stops it for good (0 stopped) */
    U32 (*timerStart)(U32 ms, void (*fn)(void *arg), void *arg, void **timer);
    U32 (*timerStop)(void *timer);
    /* a pool of `bufcnt` buffers of `size` octets whose state changes call cb(userkey, state) */
    void *(*poolNew)(U32 size, U32 bufcnt, const POOLTABLE *tbl, void (*cb)(void *, U32),
                     void *userkey, const char *name);
    void *(*poolGet)(void *pool); /* zeroed buffer or null */
    /* runs queued work of the task once (waits when there is none); null in tests */
    void (*serveOnce)(void);
    /* brings the time and memory figures of the board view up to date; may be null */
    void (*refresh)(SsBoard *board);
    /* the board's named object of a kind (2 memory) by name, null when none; may be null */
    void *(*namedFind)(U32 kind, const char *name);
} SsIo;

/* Module hooks. */
S16 rkowrap_init(U32 board, U32 gplib);
const char *rkowrap_emsg(U32 errcode, Reason reason);

/* Start-up (everything of main before the loop), one pass of the loop, and main's loop. */
void ssRtStart(const SsIo *io, const SsBoard *board);
void ssRtServePass(void);
[[noreturn]] void ssRtServe(void);

/* The board binding (ss_kio.cpp): the kernel's services, and the task's and board's view. */
const SsIo *ssKernelIo(void);
void ssKernelBoard(SsBoard *board);
void ssRtReset(void); /* native tests: forget the module (nothing is freed) */

/* Registration. */
S16 SRegInit(Ent ent, Inst inst, ActvInit initFnct);
S16 SRegTsk(Ent ent, Inst inst, U32 ttype, U16 procId, ActvTsk actvFnct);
S16 SRegIpRoute(TEMPPIPROUTE ipRouteFnct);

/* Posting and queues. */
S16 SPostTsk(Prior prior, Route route, Ent dstEnt, Inst dstInst, Buffer *mBuf);
S16 SCreatePDQueue(Pst *pst, U32 userkey, const QTABLE *qtable, const U8 *name);
S16 SDestroyPDQueue(QueueId queueId);
S16 SPausePDQueue(QueueId queueId);
S16 SResumePDQueue(QueueId queueId);
S16 SDeQueue(QueueId queueId, Buffer **mBuf);

/* Timers, memory, system. */
S16 SRegTmr(Ent ent, Inst inst, S16 period, PFS16 tmrFnct);
S16 SDeregTmr(Ent ent, Inst inst, S16 period, PFS16 tmrFnct);
S16 SGetDBuf(Region region, Pool pool, Buffer **bufPtr);
S16 SPutDBuf(Region region, Pool pool, Buffer *buf);
S16 SGetSMem(Region region, Size size, Pool *pool);
S16 SPutSMem(Region region, Pool pool);
S16 SCreatePool(Ent entId, U16 size, S16 maxbuf, const PTABLE *ptable, void *userkey, Pool *poolid,
                Region region, const U8 *name);
S16 SChkRes(Region region, Pool pool, Status *status);
S16 SChkResExt(Region region, Pool pool, U32 *memUnitsAvail, U32 *bytesPerUnit, U16 *memPctAvail,
               QLen *msgQLen);
S16 SGetDateTime(DateTime *dt);
S16 SGetSysTime(Ticks *sysTime);
typedef struct sSysInfo {
    U8 osType;
    U8 spare[3];
    U16 osVersionMajor;
    U16 osVersionMinor;
    U32 options;
} SSysInfo;
S16 SGetSysInfo(SSysInfo *pInfo);
/* Address of the board's named memory object `name`, or null. */
void *SGetNamedRegion(const char *name);
ProcId SFndProcId(void);
U32 SGetTaskOpts(void);    /* the module's task-option word (its command line's -o) */
U32 SGetNumSs7Links(void); /* the board's SS7 link count (system information block) */
/* The port (SS_VP_HOST, SS_VP_MBOX, SS_VP_IBC) that delivered the message the layer is being
 * handed, 0 outside a delivery: a layer that trusts addresses carried in a message's content
 * only from the board's own tasks asks this. */
U8 SFndRxPort(void);
S16 SExitTsk(void);
S16 SEnbInt(void);
S16 SDisInt(void);
S16 SAbort(void);
S16 sendAlarm(const char *text, U16 number);
char *SFmtPc(U32 pc, U8 pcLen, U8 pcDispFmt);
S16 SSetNetState(U8 netState);

#ifdef __cplusplus
}
#endif

#endif /* SS7_SS_RT_H */
