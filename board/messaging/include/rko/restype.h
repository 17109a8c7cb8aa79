// Resource types and resources: the registry of typed, named resources that virtual sockets
// attach to, each type owned by one task that runs its operations, and the demultiplexing hash
// through which a resource finds the socket a received frame belongs to.
#pragma once
#include "gplq.h"
#include "rko/rxtxd.h"
#include "rko/task.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RES_ID RKO_ID('!', 'R', 'E', 'S')
#define RES_NAME_LEN 64
#define RES_MAX_TYPES 127            /* registry rows; type numbers 1 to 126 */
#define RES_HASH_BUCKETS 128
#define RES_HASH_DEFAULT 128         /* entry holding the resource's default socket */
#define RES_NUM_DEMUX 5

/* Resource types of the system. */
enum {
    RESTYPE_IPETH = 1,
    RESTYPE_IPROUTER = 2,
    RESTYPE_UDP = 3,
    RESTYPE_HBUS = 11,
    RESTYPE_SERIAL = 15,
    RESTYPE_MAILBOX = 16,
    RESTYPE_ICMP = 17,
    RESTYPE_SS7HW = 18,
    RESTYPE_ETHERNET = 20,
};

/* RESCTX.state */
enum {
    RES_STATE_CREATED = 0,
    RES_STATE_DISABLE = 1,   /* attached to its lower layer, not enabled */
    RES_STATE_ACTIVE = 2,
    RES_STATE_STOPING = 3,
    RES_STATE_STALLED = 4,
};
#define RES_STATE_ANY 0xFFFFFFFFu    /* checkResource: any state */
#define RES_LOWER_ANY 0xFFFFFFFFu    /* checkResource: lowerKey set or not */

/* resCmpltVSock typeCmplt */
#define RES_CMPLT_ENABLE 1u          /* the user's enable completed (userkey 0) */
#define RES_CMPLT_RXTAKEN 2u         /* a received frame was taken (userkey = its rxack_key1) */
/* maskCmpltVSock */
#define RES_MASK_ENABLE_CMPLT 0x1u   /* send the enable complete after every socket enable */

/* Status codes (module 0x0C). */
#define RES_ERR_NO_MEMORY RKO_STATUS(0x0C, 0x01)
#define RES_ERR_STATE RKO_STATUS(0x0C, 0x05)       /* not the owner task; wrong resource state */
#define RES_ERR_HANDLE RKO_STATUS(0x0C, 0x06)
#define RES_ERR_NO_CREATE RKO_STATUS(0x0C, 0x08)   /* no create function */
#define RES_ERR_DUPLICATE RKO_STATUS(0x0C, 0x0A)   /* type registered twice; name taken */
#define RES_ERR_TYPE RKO_STATUS(0x0C, 0x0B)        /* type out of range or without owner */
#define RES_ERR_DEMUX_TAKEN RKO_STATUS(0x0C, 0x0C) /* demultiplexing address already taken */
#define RES_ERR_LOWERKEY RKO_STATUS(0x0C, 0x0D)    /* lower-layer condition not met */
#define RES_ERR_UNSUPPORTED RKO_STATUS(0x0D, 0x1A) /* the type has no information operation */

/* DEMUXADDR.flags / RESADDR.flags */
#define DEMUX_VALUE_USED 0x1u        /* this value takes part */
#define RESA_SINGLEADDR 0x1u         /* the address is a single value */

typedef struct DEMUXADDR {
    UINT32 demuxValue;
    UINT32 flags;
} DEMUXADDR;

/* A socket's demultiplexing address. Its meaning belongs to the type: the host channel for
 * "HBUS", the UDP port for "UDP". Servers on one value use {RESA_SINGLEADDR, {{value, 1}}}. */
typedef struct RESADDR {
    UINT32 flags;
    DEMUXADDR demuxAddr[RES_NUM_DEMUX];
} RESADDR;

struct VSOCKCTX;

typedef struct RESHASHENT {
    void *pVSock;                /* the socket; NULL in an empty head */
    void *flink;                 /* next entry of the bucket (a mem_alloc block) */
    RESADDR *pSockAddr;          /* the socket's own demuxAddr */
} RESHASHENT;

/* Entries 0-127: bucket heads by first value & 127; entry 128: the default socket. */
typedef struct RESHASH {
    RESHASHENT hashEnt[RES_HASH_BUCKETS + 1];
} RESHASH;

/* Operations of a resource. Each reports through its last argument. */
typedef void (*RES_TX_FUNC)(UINT32 hResource, RXTXD *pRxtxd, UINT32 *status);
typedef void (*RES_ATTACH_FUNC)(UINT32 hResource, char *resName, RESADDR *pAddr, UINT32 *hAttach,
                                UINT32 *status);
typedef void (*RES_DETACH_FUNC)(UINT32 hResource, UINT32 hAttach, UINT32 *status);
typedef void (*RES_ENABLE_FUNC)(UINT32 hResource, UINT32 *status);
typedef void (*RES_DISABLE_FUNC)(UINT32 hResource, UINT32 *status);
typedef void (*RES_DESTROY_FUNC)(UINT32 hResource, UINT32 *status);
typedef void (*RES_ENABLEVSOCK_FUNC)(UINT32 hResource, UINT32 hVSock, UINT32 *status);
typedef void (*RES_DISABLEVSOCK_FUNC)(UINT32 hResource, UINT32 hVSock, UINT32 *status);
/* No status: a user's completion (RES_CMPLT_*) reported in the task that receives it. */
typedef void (*RES_CMPLTVSOCK_FUNC)(UINT32 hResource, UINT32 hVSock, UINT32 typeCmplt,
                                    UINT32 userkey, UINT32 status);
typedef void (*RES_INFO_FUNC)(UINT32 hResource, void **pInfo, UINT32 *status);

/* A resource: one named instance of a type, created and destroyed only by the owner task. */
typedef struct RESCTX {
    UINT32 resId;                /* "!RES"; 0 once destroyed */
    UINT32 state;                /* RES_STATE_* */
    UINT32 lowerKey;             /* attachment to the lower layer; 0 while not attached */
    void *pResPrivate;           /* the type's private area */
    void *pSharedAlloc;          /* a second area for the type's use */
    GPLQLINKS allResLinks;       /* RCSCTX.allResources */
    GPLQLINKS resList;           /* the type's resourceQue */
    GPLQ vsockQue;               /* sockets attached here, through VSOCKCTX.vsockList */
    UINT32 maxTxout;             /* the type's own transmit limit, if it keeps one */
    UINT32 resType;
    UINT32 useCount;             /* sockets attached */
    UINT32 enaCount;             /* enables counted by the type's code */
    UINT32 txFrames;
    UINT32 txBytes;
    UINT32 rxFrames;
    UINT32 rxBytes;
    UINT32 rxDrop;
    UINT32 rxDropLastReason;
    UINT32 rxDropLastParam;
    UINT32 txFail;
    UINT32 txFailLastReason;
    UINT32 txFailLastParam;
    UINT32 lastError;
    /* operation table, in slot order */
    RES_TX_FUNC resTx;                   /* 1: take a frame; later vsockNotif TX COMPLETE */
    RES_ATTACH_FUNC resAttach;           /* 2: attach to the lower layer (lowerKey) */
    RES_DETACH_FUNC resDetach;           /* 3 */
    RES_ENABLE_FUNC resEnable;           /* 4: before every socket enable */
    RES_DISABLE_FUNC resDisable;         /* 5: after every socket disable, or to undo an enable */
    RES_DESTROY_FUNC resDestroy;         /* 6: frees private parts, then destroyResource */
    RES_ENABLEVSOCK_FUNC resEnableVSock; /* 7: start delivering to a socket (addHashEnt) */
    RES_DISABLEVSOCK_FUNC resDisableVSock; /* 8: stop delivering (delHashEnt) */
    RES_CMPLTVSOCK_FUNC resCmpltVSock;   /* 9: may be NULL */
    UINT32 maskCmpltVSock;               /* RES_MASK_* */
    RES_INFO_FUNC resInfo;               /* 10: infoResourceUnsupported when none */
    char resName[RES_NAME_LEN];          /* unique within the type */
    UINT32 maxTxTime;
    UINT32 maxRxTime;
    void *siView;                /* kept for the console */
    UINT32 siViewFlags;
    RESHASH resHash;
} RESCTX;

/* Fills a new resource's operation table and private area; non-zero discards it. */
typedef UINT32 (*RESOURCE_CREATE)(void *res, void *param);
/* Sees every request message (VSOCKMSG) of the type first; non-zero: consumed. */
typedef UINT32 (*RESOURCE_REQUEST)(void *vsockMsg);

/* One row of the type registry. */
typedef struct RESTYPE {
    RESOURCE_CREATE resCreateFunc;
    RESOURCE_REQUEST resRequestFunc;
    GPLQ *resourceQue;           /* the owner's queue of resources, through RESCTX.resList */
    GPLQ *vsockQue;              /* the owner's queue of sockets, through VSOCKCTX.taskVsockList */
    TCB *ownerTCB;               /* NULL: type not registered */
} RESTYPE;

/* Registers a type once, normally by its owner task at start-up. The queues live in the
 * owner's own information block. */
UINT32 registerResource(UINT32 resType, RESOURCE_CREATE resCreateFunc,
                        RESOURCE_REQUEST resRequestFunc, TCB *ownerTCB, GPLQ *resQue,
                        GPLQ *vsockQue);
/* Creates a resource (state Created) from the type's owner task; param goes to the type's
 * create function. */
UINT32 createResource(char *resName, UINT32 resType, void *param, UINT32 *hResource);
/* Unlinks and frees a resource in state Created; only the owner task, from its resDestroy. */
void destroyResource(UINT32 resType, UINT32 hResource);
/* The check every operation runs first: the RESCTX, or NULL with *status (may be NULL) set.
 * state RES_STATE_ANY accepts any state; lowerKey 1 requires an attached lower layer, 0 none,
 * RES_LOWER_ANY both. Messages are logged under func_name. */
RESCTX *checkResource(const char *func_name, UINT32 hResource, UINT32 state, UINT32 lowerKey,
                      UINT32 *status);
/* The first resource created under the type, or NULL. */
RESCTX *findResourceByType(UINT32 resType);
/* The resource of the type with exactly this name, or NULL. */
RESCTX *findResourceByName(UINT32 resType, const char *resName);
/* The default resInfo: *pInfo NULL, status 0x0D00001A. */
void infoResourceUnsupported(UINT32 hResource, void **pInfo, UINT32 *status);

/* Demultiplexing hash, in the owner task (resEnableVSock, resDisableVSock, receive code). */
UINT32 addHashEnt(struct VSOCKCTX *pVSock);
void delHashEnt(struct VSOCKCTX *pVSock);
/* Only rxAddr is used: the socket with that single first value, else the default socket. */
struct VSOCKCTX *findHashEnt(RESCTX *pResource, UINT32 rxAddr, UINT32 rxAddr2, UINT32 rxAddr3,
                             UINT32 rxAddr4);

/* Handle of a resource: its board address. */
UINT32 res_handle(const RESCTX *pResource);
/* The resource a handle names, or NULL when it is not a board address; the id is not checked. */
RESCTX *res_from_handle(UINT32 hResource);
/* Console names of a resource state and type. */
const char *res_state_name(UINT32 state);
const char *res_type_name(UINT32 resType);

#ifdef __cplusplus
}
#endif
