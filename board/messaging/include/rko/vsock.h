// Virtual sockets: a task's end point on one named resource of a registered type. Every frame a
// task sends or receives passes through a socket as an RXTXD. Requests of a task that is not the
// type's owner travel to the owner task as kernel messages (service 2) and results come back the
// same way; a socket used from the owner task itself is synchronous and its requests are direct
// calls. The layer runs in the calling task and takes no locks.
#pragma once
#include "gplq.h"
#include "rko/restype.h"
#include "rko/rxtxd.h"
#include "rko/task.h"
#include "rko/trap.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VSOCK_ID RKO_ID('!', 'V', 'S', 'K')
#define VSOCKMSG_ID RKO_ID('!', 'I', 'P', 'C')
#define VSOCKMSG_FREE_ID RKO_ID('@', 'I', 'P', 'C')
#define RCS_ID RKO_ID('!', 'R', 'C', 'S')

#define VSOCK_NAME_LEN 64
#define VSOCK_DEFAULT_NAME "VSOCK"
#define VSOCK_DEFAULT_MAXTXOUT 16

/* vsockCreate flags */
#define VSOCK_CREATE_NOTX_COMPLETE 0x2u   /* the layer frees transmitted frames, no TX COMPLETE */
#define VSOCK_CREATE_LOG 0x4u             /* log every operation and state change */

/* VSOCKCTX.flags */
#define VSOCK_FLAG_SYNCHRONOUS 0x1u       /* owner task is the resource type's owner */
#define VSOCK_FLAG_NOTX_COMPLETE 0x2u
#define VSOCK_FLAG_MAILBOX_TYPE 0x4u      /* attached to a mailbox; name is a named object */
#define VSOCK_FLAG_LOG 0x8u

/* Socket states. */
enum {
    VSOCK_CREATED = 0,
    VSOCK_PEND_ATTACH = 1,
    VSOCK_DISABLED = 2,
    VSOCK_PEND_ENABLE = 3,
    VSOCK_ACTIVE = 4,
    VSOCK_PEND_DISABLE = 5,
    VSOCK_PEND_DETACH = 6,
    VSOCK_PEND_TXDISABLE = 7,         /* disabled, waiting for pending transmissions */
};

/* Notification types (VSOCK_NOTIF notifType). 2 to 5 reach asynchronous sockets only. */
enum {
    VSOCK_NOTIF_RX = 0,               /* pRxtxd: the received frame, the user's from now on */
    VSOCK_NOTIF_TXCOMPLETE = 1,       /* pRxtxd: the frame back, its data window restored */
    VSOCK_NOTIF_ENABLED = 2,
    VSOCK_NOTIF_DISABLED = 3,
    VSOCK_NOTIF_ATTACHED = 4,
    VSOCK_NOTIF_DETACHED = 5,
};

/* VSOCKMSG.command */
enum {
    VSOCK_CMD_ATTACH = 0x110E,
    VSOCK_CMD_DETACH = 0x110F,
    VSOCK_CMD_ENABLE = 0x1110,
    VSOCK_CMD_DISABLE = 0x1111,
    VSOCK_CMD_TX = 0x1112,
    VSOCK_CMD_RX = 0x1113,
    VSOCK_CMD_ENABLE_CMPLT = 0x2001,
    VSOCK_CMD_RX_TAKEN = 0x2002,
};

/* VSOCKMSG.messageType */
enum {
    VSOCK_MSG_REQUEST = 1,
    VSOCK_MSG_RESPONSE = 2,
    VSOCK_MSG_NOTIFICATION = 3,
};

/* Status codes (module 0x0C). */
#define VSOCK_ERR_NO_MEMORY RKO_STATUS(0x0C, 0x01)
#define VSOCK_ERR_RXACK_PENDING RKO_STATUS(0x0C, 0x02)  /* mailbox frame still awaits its taker */
#define VSOCK_ERR_STATE RKO_STATUS(0x0C, 0x05)
#define VSOCK_ERR_HANDLE RKO_STATUS(0x0C, 0x06)         /* bad socket or mailbox destination */
#define VSOCK_ERR_NO_RESOURCE RKO_STATUS(0x0C, 0x07)    /* no resource of that name in the type */
#define VSOCK_ERR_TYPE_CODE RKO_STATUS(0x0C, 0x08)      /* unknown request/notification/message */
#define VSOCK_ERR_TX_FULL RKO_STATUS(0x0C, 0x09)        /* maxTxout pending: frame not taken */
#define VSOCK_ERR_RESTYPE RKO_STATUS(0x0C, 0x0B)        /* type out of range or without owner */
#define VSOCK_ERR_DEMUX_TAKEN RKO_STATUS(0x0C, 0x0C)
#define VSOCK_ERR_ARG RKO_STATUS(0x0C, 0x0D)            /* NULL notification; unknown property */

/* The user's notification function, run in the socket's owner task. */
typedef void (*VSOCK_NOTIF)(UINT32 attachKey, UINT32 notifType, RXTXD *pRxtxd, UINT32 status);

typedef enum VSOCKPROPID {
    VSOCK_PROP_MAX_TX_OUT = 1,        /* UINT32 maxTxout */
} VSOCKPROPID;

/* The socket control block. */
typedef struct VSOCKCTX {
    UINT32 vsockId;              /* "!VSK"; 0 once destroyed */
    UINT32 flags;                /* VSOCK_FLAG_* */
    TCB *ownerTCB;               /* creator: the only task that may transmit, gets all results */
    RESCTX *pResource;           /* NULL while not attached */
    void *extraPtr;              /* never used by the layer */
    UINT32 attachKey;            /* first argument of every notification */
    UINT32 state;                /* VSOCK_* state */
    UINT32 txFrames;
    UINT32 txBytes;
    UINT32 txFail;
    UINT32 rxFrames;
    UINT32 rxBytes;
    UINT32 rxFails;
    VSOCK_NOTIF userNotif;
    RESADDR demuxAddr;
    GPLQLINKS allVSockLinks;     /* RCSCTX.allVSocks */
    GPLQLINKS vsockList;         /* RESCTX.vsockQue */
    GPLQLINKS taskVsockList;     /* RESTYPE.vsockQue */
    GPLQ txPending;              /* frames not yet completed, through RXTXD.vsockTxPending */
    UINT32 maxTxout;             /* most frames in txPending; 16 at creation */
    void *rxPool;                /* descriptor pool received frames are copied into, or NULL */
    char vsockName[VSOCK_NAME_LEN];
    UINT32 maxTxTime;
    UINT32 maxRxTime;
    UINT32 lastError;            /* status of the last failed transmission */
    void *siView;
    UINT32 maxheld;              /* given to vsockCreateRXPool; shown only */
} VSOCKCTX;

typedef struct VSOCKHEADER {
    UINT32 msgID;                /* "!IPC" live, "@IPC" freed */
    UINT32 command;              /* VSOCK_CMD_* */
    UINT32 messageType;          /* VSOCK_MSG_* */
    UINT32 hVSock;
    UINT32 reqResType;           /* resource type of a request, 0 otherwise */
    UINT32 status;
} VSOCKHEADER;

typedef struct ATTACHVSOCKREQ {
    char resName[RES_NAME_LEN];
    UINT32 attachKey;
    RESADDR demuxAddr;
    VSOCK_NOTIF userNotif;
} ATTACHVSOCKREQ;

typedef struct VSOCKKEYREQ {
    UINT32 attachKey;
} VSOCKKEYREQ;

typedef struct VSOCKFRAME {
    RXTXD *pRxtxd;
} VSOCKFRAME;

typedef struct RXACKNOWLEDGE {
    UINT32 key1;
    UINT32 key2;
} RXACKNOWLEDGE;

/* The message between a user task and an owner task (service 2 payload). */
typedef struct VSOCKMSG {
    VSOCKHEADER hdr;
    union {
        ATTACHVSOCKREQ vsockAttachReq;
        VSOCKKEYREQ vsockDetachReq;
        VSOCKKEYREQ vsockEnableReq;
        VSOCKKEYREQ vsockDisableReq;
        VSOCKFRAME vsockTxReq;
        VSOCKFRAME vsockRxNotif;
        RXACKNOWLEDGE vsockRxAck;
    } u;
} VSOCKMSG;

/* The root of the layer (rkoctx.rkovsock, pResourceCtx). */
typedef struct RCSCTX {
    UINT32 rcsId;                /* "!RCS" */
    void *vsockMsgPool;          /* "vsock message" pool of VSOCKMSG */
    void *mailboxRxtxdPool;      /* bare descriptors of the mailbox */
    GPLQ allResources;           /* through RESCTX.allResLinks; changed only in the kernel */
    GPLQ allVSocks;              /* through VSOCKCTX.allVSockLinks; changed only in the kernel */
    RESTYPE resources[RES_MAX_TYPES];
} RCSCTX;

extern RCSCTX *pResourceCtx;

/* System-call service 8. */
enum {
    VSOCK_FN_ADDRES = 1,
    VSOCK_FN_DELRES = 2,
    VSOCK_FN_ADDVS = 3,
    VSOCK_FN_DELVS = 4,
};

typedef struct VSOCK_ADDRES_PKT {
    TRAP_PKT hdr;
    RESCTX *pResource;
} VSOCK_ADDRES_PKT;
typedef VSOCK_ADDRES_PKT VSOCK_DELRES_PKT;

typedef struct VSOCK_ADDVS_PKT {
    TRAP_PKT hdr;
    VSOCKCTX *pVSock;
} VSOCK_ADDVS_PKT;
typedef VSOCK_ADDVS_PKT VSOCK_DELVS_PKT;

/* ---- users ------------------------------------------------------------------------------- */

/* Creates a socket owned by the calling task (empty name: "VSOCK"); flags VSOCK_CREATE_*. */
UINT32 vsockCreate(char *vsockName, UINT32 *hVSock, UINT32 flags);
/* VSOCK_PROP_MAX_TX_OUT: set only in CREATED, read in any state. */
UINT32 vsockSetProperty(UINT32 hVSock, VSOCKPROPID propId, void *data);
UINT32 vsockGetProperty(UINT32 hVSock, VSOCKPROPID propId, void *data);
/* Gives the socket its own receive pool (CREATED or DISABLED); received frames are copied. */
UINT32 vsockCreateRXPool(UINT32 hVSock, UINT32 payload_size, POOLPARM *limit_parm,
                         char *pool_name, UINT32 maxheld);
/* Forgets the receive pool (it is not destroyed: rxtxd_pool_destroy). */
UINT32 vsockDetachRXPool(UINT32 hVSock);
/* Attaches a CREATED socket to the resource resName of type resType. Synchronous sockets are
 * DISABLED on return; asynchronous ones get ATTACHED. flags unused. */
UINT32 vsockAttach(UINT32 hVSock, UINT32 resType, char *resName, UINT32 attachKey,
                   RESADDR *pDemuxAddr, VSOCK_NOTIF userNotif, UINT32 flags);
/* From DISABLED to ACTIVE (asynchronous: ENABLED follows). */
UINT32 vsockEnable(UINT32 hVSock, UINT32 flags);
/* From ACTIVE to DISABLED; with frames pending DISABLED waits for the last TX COMPLETE. */
UINT32 vsockDisable(UINT32 hVSock, UINT32 flags);
/* From DISABLED to CREATED (asynchronous: DETACHED follows). */
UINT32 vsockDetach(UINT32 hVSock, UINT32 flags);
/* Transmits one frame. The layer takes it in every case but 0x0C000009 (window full); errors
 * after taking it come back as TX COMPLETE with the status. A mailbox socket sends to the
 * socket whose handle is in the frame's dstDevice. */
UINT32 vsockTx(UINT32 hVSock, RXTXD *pRxtxd, UINT32 flags);
/* Frees a CREATED socket without receive pool. */
UINT32 vsockDestroy(UINT32 hVSock);
/* Creates a socket and attaches it to resName of type resType: the steps a task runs for each
 * device resource it serves. Failures are logged under `function` (a missing resource type
 * silently) and leave no socket. */
UINT32 vsockOpenResource(const char *function, char *vsockName, UINT32 resType,
                         const char *resName, UINT32 attachKey, RESADDR *pDemuxAddr,
                         VSOCK_NOTIF userNotif, UINT32 *hVSock);

/* ---- resource implementations (in the owner task) ---------------------------------------- */

/* Delivers a received frame (VSOCK_NOTIF_RX), a transmit completion (VSOCK_NOTIF_TXCOMPLETE) or,
 * for asynchronous sockets, results 2 to 5 to a socket. A resource that wants to know when the
 * user took a frame fills rxack_key1, rxack_key2 and rxack_tcb (its task) before; its
 * resCmpltVSock then gets RES_CMPLT_RXTAKEN. */
void vsockNotif(UINT32 hVSock, UINT32 notifType, RXTXD *pRxtxd, UINT32 status);
/* Writes "VSOCK (0x%08X) Error [0x%08X]: <text>" to the kernel log under `function`. */
void vsockSystemError(UINT32 hVSock, UINT32 errorNum, const char *function, const char *format,
                      ...) __attribute__((format(printf, 4, 5)));
/* Latency measurement of a frame on a socket (SYSINFO boot_msecs). */
void vsockRxTimeStart(const char *where, VSOCKCTX *pVSock, RXTXD *pRxtxd);
void vsockRxTimeEnd(const char *where, VSOCKCTX *pVSock, RXTXD *pRxtxd);
void vsockTxTimeStart(const char *where, VSOCKCTX *pVSock, RXTXD *pRxtxd);
void vsockTxTimeEnd(const char *where, VSOCKCTX *pVSock, RXTXD *pRxtxd);

/* ---- kernel ------------------------------------------------------------------------------ */

/* Boot step: the root context and the console set "vsock". */
UINT32 vsock_init(void);
/* Creates the "vsock message" pool; "$kernel" calls it before the fixed task set. */
void vsockTaskInit(void);
/* Handler of every service-2 message; frees the VSOCKMSG. */
void vsock_msghandler(TCB *source_task, void *payload);
/* Registers the console set "vsock". */
UINT32 vsock_cmds(void);
/* Console display routines for the sets of resource owners (read through the console's memory
 * accessors, so they also work on a snapshot). With NULL for the element: a table of the
 * owner's queue (through RESCTX.resList / VSOCKCTX.taskVsockList); with one: that element in
 * detail. */
void res_display(GPLQ *resList, RESCTX *pResource);
void vsock_display(GPLQ *vsockList, VSOCKCTX *pVSock);

/* Handle of a socket for 32-bit words (hVSock, dstDevice): its board address. */
UINT32 vsock_handle(const VSOCKCTX *pVSock);
/* The socket a handle names, or NULL when it is not a board address; the id is not checked. */
VSOCKCTX *vsock_from_handle(UINT32 hVSock);
/* The live mailbox socket of this name (named object of type VSOCK), or 0. */
UINT32 vsockFindMailbox(const char *name);
/* Name of a socket state for the kernel log ("CREATED" ...). */
const char *vsock_state_name(UINT32 state);

#ifdef __cplusplus
}
#endif
