// The SS7 level-1 driver: per MCC one context with the buffer-descriptor rings of up to 128
// channels, the MCC global parameters and interrupt handler, and per TSA port the channel's
// state (enable, disable, bounce, the error monitors). Everything but the interrupt handler runs
// in the MTP1 owner task.
#pragma once
#include "gplq.h"
#include "rko/hwstream.h"
#include "rko/mtp1cfg.h"
#include "rko/rxtxd.h"
#include "rko/tsa.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SS7CTX_ID RKO_ID('!', 'S', 'S', '7')
#define SS7_RXBDX_ID RKO_ID('!', 'R', 'B', 'D')
#define SS7_TXBDX_ID RKO_ID('!', 'T', 'B', 'D')

#define SS7_PORTS 128u           /* ports 1..128 */
#define SS7_RX_BDS 32u           /* receive BDs per channel */
#define SS7_TX_BDS 16u           /* transmit BDs per channel */
#define SS7_WORK_SLOTS 8192u
#define SS7_MAX_RX_FRAME 1026u   /* longer frames are counted and dropped */

/* BD status bits (upper half of flags_length). */
#define SS7_BD_R 0x80000000u     /* tx: ready (QE owns it) */
#define SS7_BD_E 0x80000000u     /* rx: empty (QE owns it) */
#define SS7_BD_REPEAT 0x40000000u
#define SS7_BD_W 0x20000000u
#define SS7_BD_I 0x10000000u
#define SS7_BD_L 0x08000000u
#define SS7_BD_TC 0x04000000u
#define SS7_BD_JTT 0x00100000u
#define SS7_BD_RX_DPLL 0x00800000u
#define SS7_BD_RX_LG 0x00200000u
#define SS7_BD_RX_NO 0x00100000u
#define SS7_BD_RX_AB 0x00080000u
#define SS7_BD_RX_CR 0x00040000u
#define SS7_BD_RX_SF 0x00020000u
#define SS7_BD_RX_CD 0x00010000u
#define SS7_BD_RX_ERRORS 0x00BF0000u
#define SS7_BD_LEN 0x0000FFFFu

/* Interrupt-table entries. */
#define SS7_INT_V 0x80000000u
#define SS7_INT_W 0x40000000u
#define SS7_INT_SUERM 0x10000000u
#define SS7_INT_AERM 0x00400000u
#define SS7_INT_RXF 0x00040000u
#define SS7_INT_UN 0x02000000u
#define SS7_INT_TXB 0x01000000u

/* MCC event register bits. */
#define SS7_MCCE_RQOV0 0x80000000u
#define SS7_MCCE_RINT0 0x40000000u
#define SS7_MCCE_TQOV 0x00080000u
#define SS7_MCCE_TINT 0x00040000u
#define SS7_MCCE_GUN 0x00020000u
#define SS7_MCCE_GOV 0x00010000u
#define SS7_MCCE_ALL 0xC00F0000u

/* MCC pseudo-commands (through qeSetMccCommand). */
#define SS7_CMD_INIT_FIFOS 1u
#define SS7_CMD_STOP_TX 4u
#define SS7_CMD_STOP_RX 5u
#define SS7_CMD_CLEAR_FISU 6u

/* SS7CPORT.flags */
#define SS7_CPORT_INUSE 0x01u
#define SS7_CPORT_SUERM 0x02u
#define SS7_CPORT_AERM 0x04u
#define SS7_CPORT_AERM_EMUL 0x08u
#define SS7_CPORT_ANNEX_A 0x10u
#define SS7_CPORT_E1_HSL 0x20u
#define SS7_CPORT_ENABLED 0x40u

/* The resource's work rings between the interrupt handler and the owner task: a slot holds a
 * copy of an interrupt-table entry, full while bit 31 is set. */
typedef struct SS7_WORK_RING {
    UINT32 rxNextIn, rxNextOut, rxAvail[2];
    UINT32 rxRing[SS7_WORK_SLOTS];
    UINT32 txNextIn, txNextOut, txAvail[2];
    UINT32 txRing[SS7_WORK_SLOTS];
} SS7_WORK_RING;

typedef struct SS7_RXBDX {
    UINT32 id;
    char name[8];
    RXTXD *pRxtxd;
    struct SS7_RXBDX *ringLink;
    FSBD_U32 *pRXBD;
} SS7_RXBDX;

typedef struct SS7_TXBDX {
    UINT32 id;
    char name[8];
    RXTXD *pRxtxd;
    struct SS7_TXBDX *ringLink;
    FSBD_U32 *pTXBD;
    SS7_RT_AREA *sramPayload;
} SS7_TXBDX;

typedef struct SS7_REL_CPORT {
    UINT32 rxbd_offset;
    UINT32 txbd_offset;
    SS7_TXBDX *txRing, *txComp, *txFree, *rtBDX;
    SS7_RXBDX *rxRing, *rxComp;
} SS7_REL_CPORT;

typedef struct SS7STATS {
    UINT32 txFrames, rxFrames;
    UINT32 GOV, GUN, TINT, TQOV, RINT0, RQOV0;
    UINT32 un_int, txb_int;
    UINT32 unknownTXInt, unknownRXInt;
    UINT32 dpll_err, lg_err, noa_err, abt_err, crc_err, sf_err, cdlost_err;
    UINT32 tevt, revt;
    UINT32 totTriggers;
    UINT32 mrf_int, nid_int, idl_int, rxf_int, bsy_int, rxb_int, oct_int, suerm_int, aerm_int;
    UINT32 workOverflow;     /* entries the work rings could not take */
} SS7STATS;

struct SS7CTX;

typedef struct SS7CPORT {
    UINT32 flags;
    MTP1CFG mtp1Cfg;
    TSAPORT *tsaport;
    SS7_REL_CPORT *relcport;
    struct SS7CTX *ss7ctx;
    UINT32 rxFrames, txFrames;
    UINT32 txFull;           /* units refused to the owner: ring and queue full */
    UINT32 bounceSuccess, bounceFail, bounceLastError;
    UINT32 internalResets, consecRxError, consecRxOk;
    UINT32 aermThreshold;
    UINT16 echamr_mode0, echamr_mode1;
    INT16 prevTxBIB, prevRxBIB;
    UINT32 prev_efsuc;
} SS7CPORT;

typedef struct SS7CPORT_TBL {
    SS7CPORT port[SS7_PORTS + 1];
} SS7CPORT_TBL;

typedef struct SS7CTX {
    UINT32 id;
    SS7_QE_COMM_CTL *qeCommCtl;
    UINT32 isrRint0Next, isrTintNext;
    UINT32 nextRelCport;
    SS7CPORT *mcc2cport[256];
    SS7_REL_CPORT relcport[SS7_PORTS];
    void *rxBDXMem, *txBDXMem;
    UINT32 SS7Flags;
    UINT32 maxRxTx;
    UINT32 mccNum, numChannels;
    UINT32 isrHandle, userKey;
    void *svcEvent, *svcStuckTxEvent, *svcRstEvent;
    GPLQOWN failedRxtxdQue;
    SS7_WORK_RING *workRing;
    UINT32 needService;      /* set by the interrupt handler, cleared when triggered */
    UINT32 workLost;         /* a work-ring entry was lost: the next service walks every ring */
    UINT32 errorsSeen;       /* global-error kinds already logged (SS7_MCCE_* bits) */
    SS7STATS stats;
} SS7CTX;

typedef struct SS7CONFIG {
    UINT32 maxRxTx;
    UINT32 numChannels;
    UINT32 mccNum;
    void *cpBase;
    SS7_WORK_RING *workRing;
} SS7CONFIG;

/* ---- context, rings, interrupts, transmit and receive ---------------------------------- */

SS7CTX *ss7Lev1Define(SS7CONFIG *cfg, void *svcEvent, void *svcStuckTxEvent, void *svcRstEvent);
UINT32 ss7Lev1Enable(SS7CTX *ctx);
UINT32 ss7Lev1Disable(SS7CTX *ctx);
UINT32 ss7Lev1Destroy(SS7CTX *ctx);
void ss7Isr(UINT32 key);
UINT32 ss7Lev1Tx(SS7CTX *ctx, RXTXD *rxtxd);
RXTXD *ss7Lev1TxComplete(SS7CTX *ctx, UINT32 txEntry);
RXTXD *ss7Lev1CleanupTx(SS7CTX *ctx);
RXTXD *ss7Lev1Rx(SS7CTX *ctx, UINT32 rxEntry);
UINT32 ss7Lev1TxAbort(SS7CTX *ctx, UINT32 port);
UINT32 ss7Lev1Reset(SS7CTX *ctx);
SS7CPORT *ss7Lev1CPort(UINT32 port);
UINT32 ss7Lev1PortNum(const char *caller, SS7CTX *ctx, UINT32 mccChan);
/* The channel's SS7 parameter RAM and extra parameters (board register addresses), 0 when the
 * port cannot reach them (logged). */
UINT32 ss7Lev1Pram(SS7CPORT *cport);
UINT32 ss7Lev1XtraPRam(SS7CPORT *cport);
/* The channel-port table (NULL before the first define). */
SS7CPORT_TBL *ss7Lev1CPortTable(void);
/* A new boot: no contexts, no port table. */
void ss7Lev1Forget(void);
/* After a lost work-ring entry: every channel's completed transmit BDs and received frames as
 * work entries, one per channel that has something, into the work rings' consumer side. The
 * resource's service run calls it when the context's workLost is set. */
UINT32 ss7Lev1Rescan(SS7CTX *ctx, UINT32 *txEntries, UINT32 *rxEntries, UINT32 room);

/* ---- channel configuration and monitors ------------------------------------------------- */

UINT32 ss7Lev1EnableChannel(SS7CTX *ctx, MTP1CFG *cfg);
UINT32 ss7Lev1DisableChannel(SS7CTX *ctx, UINT32 port);
UINT32 ss7Lev1BounceChannel(SS7CTX *ctx, UINT32 port);
UINT32 ss7Lev1StartAerm(SS7CTX *ctx, UINT32 port, UINT32 threshold);
UINT32 ss7Lev1StopAerm(SS7CTX *ctx, UINT32 port);
UINT32 ss7Lev1StartSuerm(SS7CTX *ctx, UINT32 port);
UINT32 ss7Lev1StopSuerm(SS7CTX *ctx, UINT32 port);
UINT32 ss7Lev1CheckSuerm(SS7CTX *ctx, UINT32 port);
UINT32 ss7Lev1RxClr(SS7CTX *ctx, UINT32 port);
void ss7Lev1SetTicker(void);
/* The monitor parameters of the port's configuration into its parameter RAM. */
void ss7Lev1SetErrMonParams(SS7CPORT *cport, UINT32 pram);
/* The channel defaults into the parameter RAM of MCC channel `chan`. */
void ss7Lev1ChanDefaults(UINT32 mccNum, UINT32 chan);

#ifdef __cplusplus
}
#endif
