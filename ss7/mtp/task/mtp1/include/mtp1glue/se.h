/*
 * The level-1 glue: level 1 as MTP2 sees it, over the kernel's MTP1 channel API. One glue SAP
 * per link (at most 128), each with the link's MTP1 channel and receive pool; MTP2's message
 * buffers become kernel frames and back; repeated LSSUs are filtered; the kernel's notifications
 * become MTP2 primitives.
 *
 * The kernel's side (the MTP1 API and the frame services) is reached through SeKernelOps, which
 * the module binds to the kernel's exports and tests to a stand-in.
 */
#ifndef MTP1GLUE_SE_H
#define MTP1GLUE_SE_H

#include "mtp1comm.h"
#include "mtp2/sd_mngmt.h"
#include "ss7/cm_gen.h"
#include "ss7/ss_rt.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SE_MAX_SAPS 128
#define SE_HANDLE_ID 0x21ABCDEFu
#define SE_HANDLE_FREED 0x00ABCDEFu
#define SE_POOL_BUFS 256
#define SE_POOL_BUFSIZE 400
#define SE_RX_HEADROOM 64 /* added in front of a received frame: the Buffer's header and start */
#define SE_RX_START 40
#define SE_NMB_BAUD 26

/* Results of MSECfgReq (and of a link configuration's level-1 part). */
#define SE_OK 0
#define SE_BADTYPE 20
#define SE_DUPGEN 21
#define SE_BADPARM 23
#define SE_NOMEM 24
#define SE_NOSAP 30
#define SE_RANGE 33

/* Glue SAP states. */
enum { SE_ST_NEW = 0, SE_ST_CFG = 1, SE_ST_BND = 2, SE_ST_CON = 4 };

/* Port types. */
#define SE_PORT_SERIAL 0
#define SE_PORT_MATE 1
#define SE_PORT_TDM 4

/* What the glue asks of the kernel. */
typedef struct SeKernelOps {
    UINT32 (*attach)(MTP1_ATTACH_CTL *ctl);
    void *(*createChan)(void *ownerKey, UINT32 port);
    UINT32 (*configChan)(void *chan, MTP1CFG *cfg);
    UINT32 (*enableChan)(void *chan);
    UINT32 (*disableChan)(void *chan);
    UINT32 (*destroyChan)(void *chan);
    UINT32 (*tx)(void *chan, RXTXD *fr);
    UINT32 (*txAbort)(void *chan);
    UINT32 (*rxClr)(void *chan);
    UINT32 (*startAerm)(void *chan, UINT32 threshold);
    UINT32 (*stopAerm)(void *chan);
    UINT32 (*startSuerm)(void *chan);
    UINT32 (*stopSuerm)(void *chan);
    UINT32 (*checkSuerm)(void *chan);
    /* a pool of `count` frames of `size` octets (the link's receive pool) whose depletion
     * states reach ss7pool_notif with `userkey` */
    UINT32 (*poolCreate)(void **key, UINT32 size, UINT32 count, void *userkey, const char *name);
    UINT32 (*poolDestroy)(void *key);
    UINT32 (*addHeader)(RXTXD *fr, UINT32 n);
    UINT32 (*removeHeader)(RXTXD *fr, UINT32 n);
    UINT32 (*dealloc)(RXTXD *fr);
    void (*alarm)(const char *text, UINT32 severity, UINT32 number);
} SeKernelOps;

void seSetKernelOps(const SeKernelOps *ops);
const SeKernelOps *seKernel(void);
const SeKernelOps *seKernelExports(void); /* the module's binding to the kernel (board only);
                                           * the start hook installs it */

/* The message buffer's indexes while its data travel as a frame (in the frame's user area). */
typedef struct qzSs7KbdUsr {
    U16 mbufStart;
    U16 mbufEnd;
    U16 mbufLen;
} QZSS7KBDUSR;

typedef struct seBitSyncCfg {
    U16 maxFrmLen;
    S16 clock;
    U8 datEnc;
    U8 reTx;
    U8 crcSel;
    U8 numFlg, flgShare, flgIdle;
} SeBitSyncCfg;

typedef struct seLnkCfg {
    U32 gplib;
    U8 portTyp;
    U8 portNum;
    U32 idleFreq;
    U32 rtFreq;
    U8 hsBits;
    U8 mtp3LabelSize;
} SeLnkCfg;

typedef struct seSAPCfg {
    S16 protType;  /* 0, or 5 for SS7 (which also clears the duplicate filter) */
    U16 suerm_d_rate;
    U8 suerm_thresh, aerm_thresh_n, aerm_thresh_e;
    S16 baud;
    S16 physIntType;  /* 0..3 */
    S16 pathConnType; /* 0..4 */
    SeBitSyncCfg bitSync;
    Region region;
    Pool pool;
    Selector selector;
    Prior prior;
    Route route;
    SeLnkCfg lnk;
} SeSAPCfg;

typedef struct seSAPSts {
    U32 cnt[17];
} SeSAPSts;

typedef struct seBndCfg {
    Selector selector;
    Region region;
    Pool pool;
    U8 bufOwnshp;
    Ent ent;
    Inst inst;
    Prior prior;
    Route route;
} SeBndCfg;

struct seSap;

typedef struct mtp1Handles {
    U32 mtp1ID; /* SE_HANDLE_ID while valid, SE_HANDLE_FREED once released */
    void *pool;
    void *chan;
    struct seSap *sap;
    MTP1CFG cfg;
} MTP1HANDLES;

typedef struct seSap {
    SuId suId;
    SpId spId;
    S16 hlSt;
    SeSAPCfg cfg;
    SeSAPSts sts;
    SeBndCfg macBnd;
    MTP1HANDLES *hdl;
    U16 lssuSN[6]; /* last status, last sequence word, second sequence word (12-bit format) */
    Bool lssuValid;
} SeSap;

/* The link's level-1 parameters as MTP2's configuration hands them over. */
typedef struct lnkMtp1Cfg {
    S16 linkNum;
    S16 baud;
    S16 physIntType;
    U8 portNum, portType, dataEnc, flgShare, flgIdle, numFlg;
    U16 suerm_d_rate;
    U8 suerm_thresh, aerm_thresh_n, aerm_thresh_e, hsBits;
    U32 idleFreq, rtFreq;
    U8 mtp3LabelSize;
} LnkMtp1Cfg;

/* The glue's configuration request (its own management record, never on a wire). */
typedef struct seMngmt {
    U8 msgType;
    Ent ent;
    Inst inst;
    S16 elmnt;       /* 1 general, 6 link */
    S16 elmntInst1;  /* link */
    S16 elmntInst3;  /* 0 set, 1 read back */
    S16 poolTr;
    SmCfg sm;
    SeSAPCfg sap;
} SeMngmt;

extern const U32 seBaudMap[SE_NMB_BAUD];
extern SeSap *seSapLst[SE_MAX_SAPS];
extern U32 ss7rxCount, ss7rxData, ss7txReq, ss7txCount;

/* Configuration. */
S16 MSECfgReq(SeMngmt *mngmt);
S16 mtp1cfg(U32 board, U32 gplib);
S16 mtp1LinkCfg(U32 board, LnkMtp1Cfg *lnkCfg, const SdHdr *hdr);
void mtpGetPortCfg(U32 *numSer, U32 *numTdm, U32 *numTotal);
void seBuildMtp1Cfg(const SeSap *sap, MTP1CFG *cfg);
void seResetGlue(void); /* tests: forget every SAP (frees what the glue holds) */

/* The MAC interface, MTP2 to the glue. spId is the link number. */
S16 SeUiMacBndReq(Pst *pst, SuId suId, SpId spId);
S16 SeUiMacUbndReq(Pst *pst, SpId spId, Reason reason);
S16 SeUiMacConReq(Pst *pst, SpId spId);
S16 SeUiMacDiscReq(Pst *pst, SpId spId, Reason reason);
S16 SeUiMacDatReq(Pst *pst, SpId spId, Buffer *mBuf);
S16 SeUiMacStaReq(Pst *pst, SpId spId, U8 status);
S16 SeUiMacFlcReq(Pst *pst, SpId spId, S16 action);

/*
 * The glue's answers to MTP2 (entry 6 of its upper matrices). They are MTP2's handlers; until
 * the layer installs its own, a table of them is what the glue calls.
 */
typedef struct SeUpperOps {
    S16 (*conCfm)(Pst *pst, SuId suId);
    S16 (*datInd)(Pst *pst, SuId suId, Buffer *mBuf);
    S16 (*datCfm)(Pst *pst, SuId suId, Buffer *mBuf, U32 status);
    S16 (*staInd)(Pst *pst, SuId suId, U8 status, U32 cntr);
    S16 (*staCfm)(Pst *pst, SuId suId, U8 status);
} SeUpperOps;
void seSetUpperOps(const SeUpperOps *ops);

/* The kernel's notifications (the attach callback set, in this order). */
void mtpCommSuermNotif(void *chan, void *ownerKey);
void mtpCommAermNotif(void *chan, void *ownerKey);
void mtpCommRxNotif(void *chan, void *ownerKey, RXTXD *fr, UINT32 status);
void mtpCommTxNotif(void *chan, void *ownerKey, RXTXD *fr, UINT32 status);
void ss7pool_notif(void *pool, void *owner, U32 state);

/* The duplicate filter: true when the frame repeats the last LSSU kept (it is then dropped). */
Bool seSS7LssuIsDup(SeSap *sap, const U8 *su, U32 len);
/* Whether a signal unit is sent with level 1's repeat flag (an LSSU other than SIB). */
Bool seRepeatSu(const U8 *su, U32 len, Bool ext);

#ifdef __cplusplus
}
#endif

#endif /* MTP1GLUE_SE_H */
