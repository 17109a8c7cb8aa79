// RX/TX descriptors: the frame of all board I/O. A descriptor carries a data window inside a
// payload buffer with 128 bytes of headroom for lower layers' headers, the addressing words that
// resources and users exchange, the receive-taken request, transmit-complete callbacks and a
// protocol block. Descriptors and buffers come from descriptor pools built on the kernel pools.
#pragma once
#include "gplq.h"
#include "rko/gpmem.h"
#include "rko/task.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RXTXD_TXD_ID RKO_ID('!', 't', 'x', 'd')
#define RXTXD_TXD_FREE_ID RKO_ID('@', 't', 'x', 'd')
#define RXTXD_POOL_ID RKO_ID('!', 't', 'x', 'p')
#define RXTXD_POOL_FREE_ID RKO_ID('@', 't', 'x', 'p')

#define RXTXD_HEADROOM 128u          /* bytes in front of the data of a fresh descriptor */
#define RXTXD_NUM_TXNOTIF 8          /* transmit-complete callback slots */
#define RXTXD_PROT_SIZE 512          /* bytes of the protocol-block union */
#define RXTXD_USER_WORDS 8

/* RXTXD.flags */
#define RXTXD_FLAG_ALLOCATED 0x1u    /* set by rxtxd_allocate */
#define RXTXD_FLAG_FREE_ON_TX 0x4u   /* freed once transmitted; no transmit complete to the user */

/* RXTXD.stateTxPending */
enum {
    RXTXD_TXP_NONE = 0,        /* not being transmitted; required for freeing */
    RXTXD_TXP_SOON = 1,        /* taken by vsockTx */
    RXTXD_TXP_RES_TX = 2,      /* handed to the resource's resTx */
    RXTXD_TXP_RES_BEGIN = 3,   /* the resource started the transmission */
    RXTXD_TXP_RES_FAILED = 4,  /* the resource's transmission failed */
    RXTXD_TXP_HW_IFACE = 5,    /* given to the hardware */
    RXTXD_TXP_QUEUED = 6,      /* queued by the resource */
    RXTXD_TXP_NOTIF = 7,       /* the completion travels to the user */
    RXTXD_TXP_SQ_READ = 8,     /* mailbox frame waiting for its receiver to take it */
    RXTXD_TXP_ERROR = 9,       /* the completion could not be delivered */
};
#define RXTXD_TXP_KEEP 0xFFFFFFFFu   /* rxtxd_txpending: leave that field unchanged */

/* RXTXD_PROT.protType */
enum {
    RXTXD_PROT_NONE = 0,
    RXTXD_PROT_TYPE_IP = 1,
    RXTXD_PROT_TYPE_HDLC = 2,
    RXTXD_PROT_TYPE_SS7 = 3,
    RXTXD_PROT_TYPE_MBOX = 5,
};

/* Status codes (module 0x0C, shared with the socket layer). */
#define RXTXD_ERR_NO_MEMORY RKO_STATUS(0x0C, 0x01)   /* pool block or kernel pool not created */
#define RXTXD_ERR_INVALID RKO_STATUS(0x0C, 0x02)     /* not a live descriptor / pool; move refused */
#define RXTXD_ERR_NO_ROOM RKO_STATUS(0x0C, 0x03)     /* no buffer or not enough headroom */
#define RXTXD_ERR_TOO_LONG RKO_STATUS(0x0C, 0x04)    /* header removal longer than the data */
#define RXTXD_ERR_PENDING RKO_STATUS(0x0C, 0x05)     /* free refused: receive-taken or tx pending */
#define RXTXD_ERR_TXN_FULL RKO_STATUS(0x0C, 0x0E)    /* all transmit-complete slots taken */

typedef struct RXTXD RXTXD;

/* Transmit-complete callback: runs when the frame's transmission completes, before the user's
 * TX COMPLETE. */
typedef void (*RXTXD_TX_NOTIF)(void *txnKey, UINT32 txnParam, RXTXD *rxtxd, UINT32 status);

typedef struct RXTXD_TXN {
    RXTXD_TX_NOTIF txComplete;   /* NULL: empty slot */
    void *txnKey;
    UINT32 txnParam;
} RXTXD_TXN;

typedef struct RXTXD_IP_OPT {
    UINT8 copiedFlag;
    UINT8 optionClass;
    UINT8 optionNumber;
    UINT8 optDataStart;
    UINT8 optDataLen;
    UINT8 avail[3];
} RXTXD_IP_OPT;

/* Filled and read by the IP stack. */
typedef struct RXTXD_PROT_IP {
    UINT32 flags;
    UINT8 tos;
    UINT8 ttl;
    UINT8 protocol;
    UINT8 fragCount;
    UINT16 fragId;
    UINT16 fragOffset;
    UINT32 optCount;
    RXTXD_IP_OPT opt[40];
    UINT8 optData[40];
    UINT32 srcIPv6Addr[4];
    UINT32 dstIPv6Addr[4];
    void *ipv6DestEntry;
    UINT32 flowLabel;
    void *ipv6Hdr;
} RXTXD_PROT_IP;

typedef struct RXTXD_PROT_HDLC {
    UINT8 control;
} RXTXD_PROT_HDLC;

/* Used by the SS7 level 1. */
typedef struct RXTXD_PROT_SS7 {
    UINT32 flags;
    UINT32 rt_freq;
} RXTXD_PROT_SS7;

/* API header of frames between board tasks on mailbox sockets; the mailbox never reads it. */
typedef struct RXTXD_PROT_MBOX {
    UINT32 apiId;
    UINT32 apiMsgType;
    UINT32 apiStatus;
    void *apiOwnerKey;
    void *apiTxKey;
} RXTXD_PROT_MBOX;

typedef struct RXTXD_PROT {
    UINT32 protType;             /* RXTXD_PROT_* */
    union {
        UINT8 raw[RXTXD_PROT_SIZE];
        RXTXD_PROT_IP ip;
        RXTXD_PROT_HDLC hdlc;
        RXTXD_PROT_SS7 ss7;
        RXTXD_PROT_MBOX mbox;
    } prot;
} RXTXD_PROT;

/* The frame descriptor. Invariant while a buffer is attached:
 * pDataTop <= pData and pData + length <= pDataTop + bufSize. */
struct RXTXD {
    UINT32 txdId;                /* "!txd" allocated, "@txd" freed */
    UINT32 hVSock;               /* socket the frame is bound to (vsockTx binds it when 0) */
    UINT32 flags;                /* RXTXD_FLAG_* */
    UINT32 ifNum;                /* interface or port number for drivers */
    UINT8 *pData;                /* first byte of the data */
    UINT32 length;               /* data bytes */
    UINT8 *pDataTop;             /* start of the payload buffer; NULL without buffer */
    UINT32 bufSize;              /* payload buffer size including the headroom */
    UINT8 *pOrigData;            /* pData when vsockTx first took the frame */
    UINT32 origLen;              /* length at that moment */
    UINT32 available;
    UINT32 available2;
    UINT32 srcDemux;             /* demultiplexing values: host channel, port, entity... */
    UINT32 dstDemux;
    UINT32 srcDevice;            /* mailbox: the sending socket's handle */
    UINT32 dstDevice;            /* mailbox: the destination socket's handle */
    UINT32 classofservice;       /* 0-7, priority of the messages carrying it (0 is taken as 3) */
    UINT32 rxack_key1;           /* keys returned to the resource when the user takes it */
    UINT32 rxack_key2;
    TCB *rxack_tcb;              /* task that wants the receive-taken message, or NULL */
    GPLQLINKS resLinks;          /* for a queue kept by the resource */
    GPLQLINKS userLinks;         /* for a queue kept by the user */
    UINT32 userArea[RXTXD_USER_WORDS];   /* words of the frame's current owner */
    UINT32 timestampStart;       /* latency measurement, ms since boot */
    UINT32 timestampEnd;
    GPLQLINKS vsockTxPending;    /* links in the socket's txPending */
    UINT32 resLinksOwner;        /* owner words of owned queues holding the frame */
    UINT32 userLinksOwner;
    UINT32 resTxPending;         /* resource type of the pending transmission, 0 when none */
    UINT32 stateTxPending;       /* RXTXD_TXP_* */
    RXTXD_TXN txNotif[RXTXD_NUM_TXNOTIF];
    RXTXD_PROT protSpec;
};

/* The descriptor pool block; its address is the pool key users hold. */
typedef struct RXTXD_POOL {
    UINT32 rxtxdPoolID;          /* "!txp", "@txp" once destroyed */
    void *poolkey;               /* kernel pool of descriptors (memory type general) */
    void *poolkey2;              /* kernel pool of payload buffers (snoop), NULL without payload */
    UINT32 bufSize;              /* payload size given at creation (without the headroom) */
    UINT32 avail;
} RXTXD_POOL;

/* Creates a descriptor pool. payload_size 0 makes descriptors without buffers; limit_parm (may
 * be NULL) limits both kernel pools; pool_name NULL names it after the calling task. The kernel
 * pools are named "<name> [RXTXD]" and "<name> [PAYLOAD]", cut to 31 characters. */
UINT32 rxtxd_pool_create(void **poolkey, UINT32 payload_size, POOLPARM *limit_parm,
                         char *pool_name);
/* Destroys the descriptor pool, then the payload pool, then the block. */
UINT32 rxtxd_pool_destroy(void *poolkey);
/* A zeroed descriptor (flags 0x1, class of service 3) with a buffer when the pool has payload:
 * pData = pDataTop + 128, length 0. NULL when the pool is exhausted. A bad pool key is misuse
 * (logged, the caller is held). */
RXTXD *rxtxd_allocate(void *poolkey);
/* Frees the descriptor and its buffer; refused (nothing freed) for a descriptor not allocated
 * (0x0C000002), with a receive-taken request (rxack_tcb) or a transmit state (0x0C000005). */
UINT32 rxtxd_deallocate(RXTXD *rxtxd);
/* Moves the data start back into the headroom by header_len and adds it to the length;
 * 0x0C000003 without buffer or when it would pass the buffer's start. */
UINT32 rxtxd_add_header(RXTXD *rxtxd, UINT32 header_len);
/* Moves the data start forward by header_len; 0x0C000004 when longer than the data. */
UINT32 rxtxd_remove_header(RXTXD *rxtxd, UINT32 header_len);
/* Copies a frame (addressing words, protocol block, data) into a descriptor with a buffer,
 * using its headroom when the data would not fit after its data start. */
UINT32 rxtxd_duplicate(RXTXD *currRxtxd, RXTXD *newRxtxd);
/* Hands the payload buffer, data window, addressing words and protocol block of src to dst,
 * which must have no buffer. No copy of the data. */
UINT32 rxtxd_move_buffer(RXTXD *srcRxtxd, RXTXD *dstRxtxd);
/* Clears the protocol block and sets its type; always 0. */
UINT32 rxtxd_set_protocol(RXTXD *rxtxd, UINT32 protType);
/* Sets resTxPending and stateTxPending; RXTXD_TXP_KEEP leaves a field unchanged. */
void rxtxd_txpending(RXTXD *rxtxd, UINT32 restype, UINT32 state);
/* Registers a transmit-complete callback in the first free slot. With all eight slots taken
 * the registration is refused: logged, 0x0C00000E returned, and the callback is not kept. */
UINT32 rxtxd_reg_txnotif(RXTXD *rxtxd, RXTXD_TX_NOTIF txComplete, void *txnKey, UINT32 txnParam);
/* Runs the registered callbacks in registration order and empties their slots. */
void rxtxd_issue_txnotif(RXTXD *rxtxd, UINT32 status);

/* Handle of a descriptor for a 32-bit word (rxack_key1 and the like): its board address. */
UINT32 rxtxd_handle(const RXTXD *rxtxd);
/* The descriptor a handle names, or NULL when it is not a board address; the id word is not
 * checked. */
RXTXD *rxtxd_from_handle(UINT32 handle);
/* Name of a transmit state as the console prints it. */
const char *rxtxd_txpending_name(UINT32 state);

#ifdef __cplusplus
}
#endif
