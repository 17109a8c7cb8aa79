// The MTP1 information block (kernel context member rkomtp1info) and its event log: one
// board-wide ring of 512 entries and one ring of 1,024 per port, with the triggers that freeze
// the log a chosen number of events after a condition of interest. Entries are written only in
// the MTP1 owner task; the console reads and arms them.
#pragma once
#include "gplq.h"
#include "rko/restype.h"
#include "rko/rxtxd.h"
#include "rko/ss7lev1.h"
#include "rko/task.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MTP1INFO_ID "MTP1Info"
#define MTP1_LOG_ENTRIES 512u
#define MTP1_CHANLOG_ENTRIES 1024u
#define MTP1_LOG_NEWEST 0x80000000u   /* `last`: bit 31 set when there is a newest entry */

/* MTP1_LOGENTRY.flags */
#define MTP1_LOGF_TRIGGER 0x01u
#define MTP1_LOGF_NEWEST 0x02u
#define MTP1_LOGF_MERGED 0x04u

/* Event codes. */
enum {
    MTP1_EV_INIT = 1, MTP1_EV_TX = 2, MTP1_EV_RXERROR = 4, MTP1_EV_NOMEMORY = 6,
    MTP1_EV_RXNOTIF = 8, MTP1_EV_TXNOTIF = 10, MTP1_EV_TXABORT = 15, MTP1_EV_LV1RESET = 16,
    MTP1_EV_BOUNCE = 19, MTP1_EV_START_AE = 20, MTP1_EV_STOP_AE = 21, MTP1_EV_START_SU = 22,
    MTP1_EV_STOP_SU = 23, MTP1_EV_DIS_CHAN = 24, MTP1_EV_RX_CLR = 25, MTP1_EV_DIS_MCC = 26,
    MTP1_EV_TX_RT = 28, MTP1_EV_RKO_LOG = 29,
};

/* Stop reasons. */
enum {
    MTP1_STOP_TCB = 1, MTP1_STOP_INT_INVALID = 2, MTP1_STOP_NULL = 3, MTP1_STOP_OPERATOR = 4,
    MTP1_STOP_TXRESET = 5, MTP1_STOP_MCODE = 6, MTP1_STOP_RXSIZE = 7, MTP1_STOP_RXRECO = 8,
    MTP1_STOP_RXSIOS = 9, MTP1_STOP_MTP = 10, MTP1_STOP_RKOLOG = 11, MTP1_STOP_RXBIB = 12,
    MTP1_STOP_TXBIB = 13,
};

/* Trigger bits (trigger, occurred). */
#define MTP1_TRIG_MCODE 0x01u
#define MTP1_TRIG_RXSIZE 0x02u
#define MTP1_TRIG_RXRECO 0x04u
#define MTP1_TRIG_RXSIOS 0x08u
#define MTP1_TRIG_RKOLOG 0x10u
#define MTP1_TRIG_TXFLIBIB 0x20u
#define MTP1_TRIG_RXFLIBIB 0x40u

/* rxreco states */
enum { MTP1_RXRECO_CLEAN = 1, MTP1_RXRECO_ERRORS = 2, MTP1_RXRECO_SUCCESS = 3 };

typedef struct MTP1_LOGENTRY {
    UINT8 flags;
    UINT8 avail;
    UINT8 channel;
    UINT8 event;
    UINT32 timestamp;
    UINT32 param[4];
    void *bdx;
    UINT8 *rxtxd;          /* the frame's data address */
    UINT32 len;
    UINT16 bsn, fsn;
    UINT8 data[12];
} MTP1_LOGENTRY;

typedef struct MTP1_CHANLOG {
    UINT32 last;
    UINT32 next;
    MTP1_LOGENTRY entry[MTP1_CHANLOG_ENTRIES];
} MTP1_CHANLOG;

typedef struct MTP1_LOG {
    UINT32 stopped;
    char stopinfo[128];
    char trigger_reason[128];
    UINT32 trigger_zmsecs;
    UINT32 trigger_type;
    UINT32 trigger;
    UINT32 occurred;
    UINT32 mcode_interval, rxsize;
    UINT32 rxreco;
    UINT32 post_count;
    UINT32 post_remaining;
    UINT32 next;
    UINT32 last;
    MTP1_LOGENTRY entry[MTP1_LOG_ENTRIES];
    MTP1_CHANLOG chan[SS7_PORTS + 1];
} MTP1_LOG;

typedef struct PKTPERF {
    UINT32 rxCounter, txCounter, perfIdx;
    UINT32 rxPerfBuckets[16], txPerfBuckets[16];
} PKTPERF;

typedef struct MTP1INFO {
    char mtp1InfoID[8];
    GPLQ ss7hwResList, ss7hwVsockList;
    SS7CPORT_TBL *ss7cports;
    GPLQ mtp1ResList, mtp1VsockList;
    RESCTX *ss7hwres[2];
    SS7CTX *ss7ctx[2];
    PKTPERF isrPktPerf, taskPktPerf;
    MTP1_LOG log;
} MTP1INFO;

/* The MTP1 owner task (set by MTP1 start-up). */
extern TCB *mtp1TCB;

/* Start-up's step for the block: allocates it zeroed, enters it in the kernel context, names it
 * and leaves the log stopped (reason TXRESET): 0, or MTP1_ERR_NO_MEMORY (logged). */
UINT32 mtp1InfoCreate(void);
/* The block, NULL before start-up. */
MTP1INFO *mtp1InfoGet(void);
/* A new boot: no block, no owner (the block's memory went with the old boot). */
void mtp1InfoForget(void);

void mtp1LogEntry(UINT32 port, UINT8 event, UINT32 param, void *bdx, RXTXD *rxtxd, UINT32 param2,
                  UINT32 param3, UINT32 param4);
UINT32 mtp1LogStop(UINT32 reason, const char *text);
void mtp1LogRun(void);
void mtp1InitCport(void);
void mtp1RkoLog(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif
