/*
 * MTP2 inside the mtp module: module-wide data, the per-link control block SdSap, and the entry
 * points the layer's parts call one another by.
 *
 * The layer is entity 22 (registered a second time as entity 13 without health-monitor events).
 * Every entry point runs in the module's one task.
 */
#ifndef MTP2_SD_H
#define MTP2_SD_H

#include "mtp2/sd_mngmt.h"
#include "ss7/ss_rt.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ENTSD 22      /* MTP2 */
#define ENTSD_CTL 13  /* MTP2's second entity: MTP3's control-type SDT requests */
#define ENTSM 14      /* the layer manager */
#define SD_ENT_LM 46  /* where MTP2's indications and traces go: a host channel of its own */
#define ENTSE 28      /* the level-1 glue */

#define SD_MAX_LNKS 1024
#define SD_NMB_TMRS 15
#define SD_SAP_ID 0x32534150u  /* "2SAP" */
#define SD_RED_ID 0x32524544u  /* "2RED" */

/* Events of the activation function. */
#define EVTSDBNDREQ 4
#define EVTSDUBNDREQ 8
#define EVTSDCONREQ 12
#define EVTSDDISCREQ 16
#define EVTSDDISCRSP 19
#define EVTSDDATREQ 20
#define EVTSDFLCREQ 40
#define EVTSDFLCRSP 43
#define EVTSDSTAREQ 120
#define EVTSDSTARSP 123
#define EVTLSDCFGREQ 60
#define EVTLSDCFGCFM 61
#define EVTLSDSTAREQ 64
#define EVTLSDSTACFM 65
#define EVTLSDSTAIND 66
#define EVTLSDSTSREQ 68
#define EVTLSDSTSCFM 69
#define EVTLSDTRCIND 72
#define EVTLSDCNTRLREQ 76
#define EVTLSDCNTRLCFM 77
#define EVTSDQCONG 144
#define EVTSDPOOL 145
#define EVTSDRUNSTART 209
#define EVTSDRUNBACKUP 210
#define EVTSDRUNPRIMARY 211
#define EVTSDRUNSTANDALONE 212
#define EVTSDRUNSHUTDOWN 213
#define EVTSDCONNECTED 217
#define EVTSDISOLATED 218

/* LSC states (llSt) and the other functional blocks' states. */
enum {
    SD_LS_OOS = 1,       /* out of service */
    SD_LS_INITALGN = 2,  /* initial alignment */
    SD_LS_ALGNRDY = 3,   /* aligned ready */
    SD_LS_ALGNNRDY = 4,  /* aligned not ready */
    SD_LS_PROCOUT = 5,   /* processor outage */
    SD_LS_INSERV = 6,    /* in service */
    SD_ST_IDLE = 7,      /* not yet bound; idle of every other block */
    SD_IAC_NALGN = 8,
    SD_IAC_ALGN = 9,
    SD_IAC_PROV = 10,
    SD_POC_LPO = 11,
    SD_POC_RPO = 12,
    SD_POC_BOTH = 13,
    SD_AERM_MON = 14,
    SD_CC_BUSY = 15,
    SD_LS_POWEROFF = 16  /* level 1 disconnected */
};
#define SD_ST_INSERV SD_LS_INSERV

/* Upper states (hlSt). */
enum { SD_HL_CFG = 1, SD_HL_BND = 2, SD_HL_CON = 3 };

/* Timer events (index into SdSap.timers). */
enum {
    SD_TMR_T1 = 1,
    SD_TMR_T2 = 2,
    SD_TMR_T3 = 3,
    SD_TMR_T4 = 4,
    SD_TMR_T5 = 5,
    SD_TMR_T6 = 6,
    SD_TMR_T7 = 7,
    SD_TMR_T10 = 9,
    SD_TMR_T11 = 10,
    SD_TMR_T12 = 11,
    SD_TMR_SUERM = 12,
    SD_TMR_T13 = 13
};

/* LSSU status codes. */
enum { SD_SIO = 0, SD_SIN = 1, SD_SIE = 2, SD_SIOS = 3, SD_SIPO = 4, SD_SIB = 5 };

/* Level-1 status requests (SeUiMacStaReq). */
enum {
    SD_L1_RXCLR = 2,
    SD_L1_FILTER_RST = 3,
    SD_L1_AERM_N = 4,
    SD_L1_AERM_E = 5,
    SD_L1_AERM_STOP = 6,
    SD_L1_SUERM_START = 20,
    SD_L1_SUERM_STOP = 21,
    SD_L1_SUERM_CHECK = 22
};

/* Status events to the layer manager. */
enum {
    SD_EV_LNKSTART = 3,
    SD_EV_L1DISC = 4,
    SD_EV_INSERV = 7,
    SD_EV_LNKFAIL = 8,
    SD_EV_CFGFAIL = 28,
    SD_EV_CFGOK = 29,
    SD_EV_BADEVT = 55
};

typedef struct tskInit {
    Ent ent;
    Inst inst;
    Region region;
    Pool pool;
    Reason reason;
    Bool cfgDone;
    Bool acnt;
    Bool usta;
    Bool trc;
    Bool lmBnd;
    ProcId procId;
    Pst lmPst;
} TskInit;

typedef struct sdRedun {
    U32 sdRedunId;
    U8 mtp3Loc;     /* 0 not known, 1 on the mate board, 2 in this module */
    U8 hLinkState;  /* 0 not known, 1 connected to the mate, 2 isolated */
} SdRedun;

typedef struct sdSap {
    U32 sdSapId;
    SuId sapId;
    SuId suIdSN;
    SpId spIdSE;
    U8 statReg;
    U8 mgmtSt;
    U8 hlSt;
    U8 llSt;
    U8 haSt;
    U8 iacSt;
    U8 rcSt, txcSt, daedtSt, daedrSt, suermSt;
    U8 pocSt;
    U8 aermSt;
    U8 ccSt;
    U8 psOutsFrm;
    U8 iacHold;
    U8 llHold;
    U8 frtIdx;
    S16 cntMaDrop;
    Bool macRst;
    U8 conType;
    U16 fsnx, fsnf, fsnl, fsnt, fsnc, fsna;
    Bool fibx, fibr, bibr, bib, fib, rtr;
    U16 fsnr, bsnt, bsnr;
    Buffer *crntRxMsg, *crntTxMsg, *frtMsg;
    U8 downFlcLevel, upFlcLevel;
    Bool emrgcyFlg, locPrcOutFlg, provFlg, octCntFlg, congDiscFlg, congAcceptFlg, msuFlg;
    Bool abnBsnFlg, abnFibFlg, lssuQFlg, suWaitFlg, t6Flg, fisuOnlyFlg, sendFisuFlg;
    Bool frtDueFlg, frtFlg, procOutFlg, l3IndFlg;
    Reason discRsn;
    U16 sdCp, sdCa, sdCs, sdNsu, octCnt;
    Bool sdUnf, sdUnb;
    U16 sdTi;
    U8 statList[10];
    U8 sdZ;
    U8 statBeg, statEnd;
    Bool t10Exp;
    Queue txQueue, rtbQueue, lTxQueue, sapQueue;
    S16 timers[SD_NMB_TMRS];
    Ticks sdLclBusy;
    SdSAPCfg cfg;
    SdSAPSts sts;
    Pst sdBndDl;
    Pst sdBndMac;
    Bool trc;
    Bool mtp3Acc;  /* 1 reachable, 2 suspended */
    U16 t4Val;
    S16 outPktCnt;
    U16 maxSeqNumberMod;
    Bool inSrvTimed;  /* inSrvStart holds the time the link entered service */
    Ticks inSrvStart;
    Bool lclBusyRun;  /* a local busy period runs since sdLclBusy */
    Bool fisuSent;    /* level 1 repeats the FISU of fisuBsn and fisuBib while idle */
    Bool fisuBib, fisuFib;
    U16 fisuBsn;
    Bool inL1Req;     /* a frame is being handed to level 1: frames it gives back wait */
    Bool l1Full;      /* level 1 refused that frame, its ring full */
    U8 l1Room;        /* frames level 1 held when it refused one */
    Bool l1Capped;    /* it refused one since it was last empty: it gets no more than l1Room */
    Bool ackHeld;     /* receiver busy: acknowledgements stay at heldBsn */
    U16 heldBsn;
    U16 l1Out;        /* frames at level 1 (psOutsFrm forgets them at an SIOS) */
    U16 l1Octs;       /* octets of the frames at level 1 */
    U16 siosAhead;    /* frames level 1 had before the last SIOS handed to it, not yet back */
    Bool siosAtL1;    /* that SIOS is the last frame handed to level 1 */
    U8 l1Off;         /* level 1 to shut off once the SIOS has left (SD_L1OFF_*) */
    U8 l1OffWait;     /* ticks since l1Off was set */
    U8 l1OffClear;    /* ticks with the SIOS on the line */
} SdSap;

/* What is shut off at level 1 once a link's SIOS has left (SdSap.l1Off). */
enum {
    SD_L1OFF_DISC = 1,    /* the user's disconnect: level 1 disconnected (reason 1) */
    SD_L1OFF_DISABLE = 2, /* the manager's disable: disconnected and unbound (reason 0) */
    SD_L1OFF_REMOVE = 3   /* the user's removal: disconnected, unbound (10), block freed */
};

/* Module-wide data. */
extern TskInit sdInit;
extern SdGenCfg sdCP;
extern SdSap **sdSapLstPtr;
extern S16 sdNmbSaps;   /* entries actually allocated in sdSapLstPtr */
extern SdRedun sdRedInfo;
extern U32 mtp2RunState;

/*
 * What the state machines ask of the data path (transmission and reception control, the
 * monitors in MTP2, the timers) and of the layer's neighbours (MTP3 over SDT, level 1 over the
 * MAC interface). One table, so that the state tables can be run and observed on their own; the
 * layer installs its own implementations, tests their recorders.
 */
typedef struct SdDpOps {
    void (*sendLssu)(SdSap *sap, U8 status, const char *why); /* queue an LSSU (why: text) */
    void (*sendFisu)(SdSap *sap);
    void (*runTxc)(SdSap *sap);               /* transmission control: hand over what waits */
    void (*startTxc)(SdSap *sap);
    void (*startRc)(SdSap *sap);
    void (*stopRc)(SdSap *sap);
    void (*flushBuffers)(SdSap *sap);         /* all queues of the link */
    void (*flushTxc)(SdSap *sap);             /* transmission control's buffers only */
    void (*resumeMsu)(SdSap *sap);            /* MSU transmission resumes */
    void (*acceptMsu)(SdSap *sap, Bool on);   /* reception accepts MSUs and FISUs */
    void (*startSuerm)(SdSap *sap);
    void (*stopSuerm)(SdSap *sap);
    void (*startAerm)(SdSap *sap);            /* MTP2's AERM with sdTi, count 0 */
    void (*stopAerm)(SdSap *sap);
    void (*startTmr)(SdSap *sap, U8 evnt, U16 val); /* val 0: the configured value */
    void (*stopTmr)(SdSap *sap, U8 evnt);
    void (*macStaReq)(SdSap *sap, U8 status); /* level-1 status request */
    void (*discInd)(SdSap *sap, Reason reason);
    void (*conCfm)(SdSap *sap);
    void (*staInd)(SdSap *sap, U8 status, U8 value);
    void (*staCfm)(SdSap *sap, S16 action, U32 status);
    void (*lmSta)(SdSap *sap, U16 evnt);      /* status event to the layer manager */
    void (*rxSu)(SdSap *sap, Buffer *su);     /* a received signal unit for reception */
    void (*txDone)(SdSap *sap, Buffer *su, U32 status); /* level 1 gave a frame back */
} SdDpOps;

void sdSetDpOps(const SdDpOps *ops); /* null: the layer's own */
const SdDpOps *sdDp(void);

/* Frame (sd_frame.cpp). */
S16 sdActvInit(Ent ent, Inst inst, Region region, Reason reason);
S16 sdActvTskNew(Pst *pst, Buffer *mBuf);
S16 sdChkSap(SuId sapId, const char *func, U16 evnt);
SdSap *sdSapOf(SuId sapId); /* the control block, or null outside the table or empty */
void sdRxIsolated(void);
void sdInitSap(SdSap *sap, SuId sapId);
void sdResetLayer(void); /* tests: forget the layer's data (frees the table and its links) */

/*
 * The SDT requests from MTP3 (packed through the activation function); the handlers are the
 * SDT part's. Each takes the message and its Pst and consumes the message.
 */
typedef S16 (*SdSdtHandler)(Pst *pst, Buffer *mBuf);
void sdSetSdtHandler(Event evnt, SdSdtHandler fn);

/* Layer management (sd_lsd.cpp). */
S16 sdUnpkMiLsdCfgReq(Pst *pst, Buffer *mBuf);
S16 sdUnpkMiLsdStaReq(Pst *pst, Buffer *mBuf);
S16 sdUnpkMiLsdStsReq(Pst *pst, Buffer *mBuf);
S16 sdUnpkMiLsdCntrlReq(Pst *pst, Buffer *mBuf);
S16 SdMiLsdCfgReq(Pst *pst, SdMngmt *cfg);
S16 SdMiLsdCntrlReq(Pst *pst, SdMngmt *cntrl);
S16 SdMiLsdStsReq(Pst *pst, S16 action, SdMngmt *sts);
S16 SdMiLsdStaReq(Pst *pst, SdMngmt *sta);
S16 SdMiLsdStaInd(Pst *pst, SdMngmt *sta);
S16 SdMiLsdTrcInd(Pst *pst, SdMngmt *trc);
void sdMStaInd(SuId link, U16 evnt);
void sdSendAlarm(Pst *pst, const SdHdr *hdr, U16 evnt);
void sdTrace(SdSap *sap, U16 evnt, Buffer *su);
S16 mtp2cfg(U32 board, U32 gplib);
S16 sdPrcTq(void);

/* Link state control, initial alignment, processor outage (sd_lsc.cpp). */
enum {
    SD_LSC_START,
    SD_LSC_STOP,
    SD_LSC_LINKFAIL,
    SD_LSC_ALGNCMPLT,
    SD_LSC_ALGNNPOS,
    SD_LSC_RXSIN,     /* SIN or SIE */
    SD_LSC_RXSIOS,    /* SIO or SIOS */
    SD_LSC_RXSIPO,
    SD_LSC_RXFISUMSU,
    SD_LSC_LOCPRCOUT,
    SD_LSC_LOCPRCREC,
    SD_LSC_NOPRCOUT,
    SD_LSC_FLUSHBUF,
    SD_LSC_CONTINUE,
    SD_LSC_EMRGCY,
    SD_LSC_EMRGCYCS,
    SD_LSC_NMB
};
enum {
    SD_IAC_START,
    SD_IAC_EMRGCY,
    SD_IAC_RXSIO,
    SD_IAC_RXSIN,
    SD_IAC_RXSIE,
    SD_IAC_RXSIOS,
    SD_IAC_T2,
    SD_IAC_T3,
    SD_IAC_T4,
    SD_IAC_ABRTPROV,
    SD_IAC_SUOK,
    SD_IAC_STOP,
    SD_IAC_NMB
};
enum { SD_POC_LOCAL, SD_POC_REMOTE, SD_POC_STOP, SD_POC_REMREC, SD_POC_LOCREC, SD_POC_NMB };

void sdLsc(SdSap *sap, U8 entry);
void sdIac(SdSap *sap, U8 entry);
void sdPoc(SdSap *sap, U8 entry);
void sdIacFilterCfm(SdSap *sap); /* level 1 confirmed status request 3 */
void sdLscRetBsnt(SdSap *sap);

/*
 * Level 1 shut off after the link's SIOS (sd_l1off.cpp): disconnecting or unbinding level 1
 * drops what its ring still holds, so the far end would never hear that the link stopped.
 */
void sdL1OffAfterSios(SdSap *sap, U8 what); /* hands the SIOS over; shuts off now or later */
void sdL1OffTick(void);                     /* every link's pending shut-off, on the tick */
void sdL1OffNow(SdSap *sap);                /* before level 1 of the link is bound or connected */
Bool sdL1OffCfm(SuId suId, Buffer *mBuf);   /* a frame back from a removed link: consumed */
void sdL1OffReset(void);                    /* tests: forget the links being removed */
Bool sdJapan(const SdSap *sap);
extern U32 sdTaskOpts; /* the module's task options the layer reads (0x02) */

#ifdef __cplusplus
}
#endif

#endif /* MTP2_SD_H */
