/*
 * MTP3's network database: the signalling-point block, the user SAP, link, link-set, route and
 * route-instance blocks, the arrays and hash lists that reach them, their lookups and their
 * creation and removal. Every procedure of MTP3 names these fields.
 *
 * Links and SAPs are reached by number through two arrays that the general configuration
 * allocates; link sets, routes and route instances through eight hash lists of 256 buckets.
 * A hash key is the raw memory of the key structure, zero-filled before use.
 */
#ifndef MTP3_SN_H
#define MTP3_SN_H

#include "mtp3/sn_mgmt.h"
#include "mtpcm/cm_mtp.h"
#include "ss7/cm_gen.h"
#include "ss7/ssi.h"

/* Entities (MTP2's header names some of them too, with the same values). */
#ifndef ENTSN
#define ENTSN 21 /* MTP3 */
#endif
#ifndef ENTSD
#define ENTSD 22 /* MTP2, data requests */
#endif
#define ENTSDC 13 /* MTP2, control requests */
#define SN_ENT_LM 47 /* MTP3's layer manager */

#define SN_BUCKETS 256
#define SN_MAX_LNKS 128
#define SN_MAX_ADJSP 32
#define SN_LNKARRAY 128
#define SN_CHNGBACK 128

#define SN_SP_TMRS 5
#define SN_LNK_TIMERS 10
#define SN_RTE_TIMERS 6
#define SN_INST_TIMERS 1

/* Identity words. */
#define SN_ID(a, b, c, d) ((U32)(a) << 24 | (U32)(b) << 16 | (U32)(c) << 8 | (U32)(d))
#define SN_ID_SPT SN_ID('3', 'S', 'P', 'T')
#define SN_ID_SAP SN_ID('3', 'S', 'A', 'P')
#define SN_ID_LNK SN_ID('3', 'L', 'N', 'K')
#define SN_ID_TQ SN_ID('3', 'T', 'Q', ' ')
#define SN_ID_RTQ SN_ID('3', 'R', 'T', 'Q')
#define SN_ID_SCB SN_ID('3', 'S', 'C', 'B')
#define SN_ID_RTE SN_ID('3', 'R', 'T', 'E')
#define SN_ID_ICB SN_ID('3', 'I', 'C', 'B')
#define SN_ID_LCP SN_ID('3', 'L', 'C', 'P')
#define SN_ID_SCP SN_ID('3', 'S', 'C', 'P')
#define SN_ID_RCP SN_ID('3', 'R', 'C', 'P')
#define SN_ID_ICP SN_ID('3', 'I', 'C', 'P')

/* Run state (haState). */
#define SN_HA_STANDALONE 0
#define SN_HA_STARTED 1
#define SN_HA_PRIMARY 2
#define SN_HA_BACKUP 3

/* Link states. */
enum {
    LNK_INACTIVE = 0,
    LNK_ACTIVATING = 1,
    LNK_ACTIVE = 2,
    LNK_FAILED = 3,
    LNK_CONORD = 4,
    LNK_WAITBND = 5,
    LNK_WAITUBND = 6,
    LNK_UNBND = 7
};

/* Task option bits read by MTP3. */
#define SN_OPT_TFC_INTL 0x01
#define SN_OPT_KEEP_LPO 0x02
#define SN_OPT_NO_FALSECONG 0x04
#define SN_OPT_SSF_DROP 0x08
#define SN_OPT_TRANSP_ARRAYS 0x10
#define SN_OPT_SLS8 0x20
#define SN_OPT_COO_NOW 0x40
#define SN_OPT_JT_XFER1 0x80
#define SN_OPT_JT_CBUNSHIFT 0x100

struct SnLnkCb;

struct SnGlbSts {
    U32 usrUnavailRx, usrUnavailTx, traTx, traRx, trwTx, trwRx, msuDropRteErr;
};

struct SnSpCb {
    U32 snCpCbId;
    Bool spRst;
    Bool sndgStat;
    U8 TRAsRcvd;
    U8 haState;
    Dpc adjSpCode[SN_MAX_ADJSP];
    Dpc adjSpOpc[SN_MAX_ADJSP];
    SnGenCfg spCfg;
    SnGenTmrCfg tmr;
    CmTimer timer[SN_SP_TMRS];
    U16 nmbAdjSp;
    Bool flcFlg;
    Bool wsTimeFlg;
    SnGlbSts sts;
    Pst mateMTP3;
    Bool isolated;
    Bool svqExceeded;
    Bool memExceeded;
};

/* Task-init record of the layer. */
struct SnTskInit {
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
};

struct SnSapCb {
    U32 snSapCbId;
    SuId suId;
    SpId spId;
    Pst pst;
    U8 srvInfo;
    Bool xStaInd;
    S16 p3QLen, p2QLen, p1QLen, p0QLen;
    S16 curQLen;
    U8 congPrior;
    Bool flc;
    U8 lnkType;
    U8 state; /* 1 configured, 2 bound */
    U8 dpcLen;
    U8 slsLen;
    Dpc opc;
    U32 congDiscard;
    Route cfgRoute; /* the configured route and priority (a bind changes them in pst) */
    Prior cfgPrior;
};
#define SAP_CFG 1
#define SAP_BND 2

struct SnLnkKey {
    U16 lnkSetId;
    U8 lnkPrior;
    U8 pad;
};
#define SN_LNKKEY_LEN 3

struct SnDLSAPSts {
    U32 cooTx, cooRx, coaTx, coaRx, cbdTx, cbdRx, cbaTx, cbaRx, ecoTx, ecoRx, ecaTx, ecaRx;
    U32 linTx, linRx, lunTx, lunRx, liaTx, liaRx, luaTx, luaRx, lidTx, lidRx, lfuTx, lfuRx;
    U32 llitTx, llitRx, lritTx, lritRx, dlcTx, dlcRx, cssTx, cssRx, cnsTx, cnsRx, cnpTx, cnpRx;
    U32 tfcTx, tfcRx, sltmTx, sltmRx, sltaTx, sltaRx;
    U32 txDrop, txCongDrop, sifOctTx, sifOctRx, sioOctTx, sioOctRx, msuTx, msuRx;
    U32 cong0, cong1, cong2, cong3, tqCnt, rtqCnt, hiTqCnt, hiRtqCnt, durLnkUnav, durLnkCong;
};

struct SnLnkCb {
    HshLstEnt shl;
    U32 snLnkCbId;
    SnLnkKey key;
    SuId suId;
    SpId spId;
    Pst dataPst;
    Pst ctrlPst;
    Dpc opc;
    Dpc adjDpc;
    S16 msgSize;
    U16 flags;
    U8 msgPrior;
    U8 state;
    U8 lnkType;
    U8 hsBits;
    SnDLSapTmrCfg tmr;
    U32 snTqId;
    Queue tq;
    U32 snRtqId;
    Queue rtq;
    Queue cntrlReroute;
    Bool blkd, locBlkd, remBlkd;
    Bool inhbt, wasInhbt, locInhbt, rmtInhbt, uninhbt;
    Bool cong;
    Bool dis;
    Bool emerg;
    /* Changeover (mtp3/sn_co.h): the phase, one of SnCoSt; every step of the procedure is
     * one of its cells. */
    U8 coSt;
    /* What is owed to the far end's order (SnCoOwed). Not a phase: it is recorded when the
     * order arrives and outlives this end's own order when the link fails again before the
     * answer is out; it says which answer follows the BSNT. Cleared when the phase goes idle. */
    U8 coOwed;
    /* MTP2 could not give the BSNT. Not a phase: a fact about the last BSNT request that stays
     * true while the phases move on (an ECO is then answered with ECA); cleared when a new
     * BSNT is asked. */
    Bool retrgBsnFail;
    /* The link's traffic was diverted. Not a phase: it outlives the changeover (set while idle)
     * and is what makes the link's return to service run changeback, which clears it. */
    Bool cooInd;
    Bool conOrd, conOrdAck;
    Bool sltStart;
    Bool firstFail;
    Bool firstChngBack, secChngBack;
    U8 chngBack, chngBackWait;
    U8 congPrior;
    U8 discPrior;
    U8 chngBackSLC[SN_CHNGBACK];
    Dpc chngBackDpc[SN_CHNGBACK];
    Dpc chngBackOpc[SN_CHNGBACK];
    U32 fsn, bsn;
    U8 T12Flg, T13Flg, T14Flg, T32Flg;
    U8 t34Cnt;
    U8 maxSLTtry;
    U8 lnkTstSLC;
    U8 tstLen;
    U8 tst[SN_TST_LEN];
    S16 p3QLen, p2QLen, p1QLen, p0QLen;
    S16 curQLen;
    U16 lnkId;
    CmTimer timer[SN_LNK_TIMERS];
    SnDLSAPSts sts;
    U8 ssf;
    Bool deActLSet;
    U8 dpcLen;
    U8 slsLen;
    Bool discInd;
    Bool lnkToBeEnb;
    U16 congCtr;
    Ticks ticksLnkUnav, ticksLnkCong;
    Bool trc;
    U8 portType;
    U8 usePrior;
    U8 flcLevel, UpFlcLevel;
    Bool lnkToBeRem;
    S16 discType;
    S32 retryCounter;
    U8 queueId; /* destination queue toward a mate board's MTP2 (portType 1) */
};

struct SnLnkSetKey {
    U16 cmbLnkSetId;
    U8 lnkSetPrior;
    U8 pad;
    U16 lnkSetId;
};
#define SN_CMBKEY_LEN 3
#define SN_SETKEY_LEN 2

struct SnLnkSetCb {
    HshLstEnt chl; /* combined list: cmbLnkSetId, lnkSetPrior */
    HshLstEnt shl; /* link-set list: lnkSetId */
    U32 snLnkSetCbId;
    SnLnkSetKey key;
    Dpc adjDpc;
    Dpc opc;
    U16 nmbActLnks;
    U16 minNmbActLnk;
    U16 nmbCongLnks;
    Bool cfgFlg;
    Bool cong;
    U8 flags;
    U8 state; /* 0 available, 1 unavailable */
    U8 tfpFlg, tfrFlg;
    struct {
        U32 strtLnkSetFail, stopLnkSetFail, durLnkSetUnav;
    } sts;
    Ticks ticksLnkSetUnav;
};

struct SnRteKey {
    Dpc dpc;
    Dpc opc;
    U8 dir;
    U8 pad[3];
    U16 cmbLnkSetId;
    U8 pad2[2];
};
#define SN_RTEKEY_LEN 12
#define SN_RTECMB_LEN 2

struct SnLnkPri {
    U8 lnkNmb;
    U16 cmbPri;
};

struct SnRoutSts {
    U32 rteUnavail, durRteUnav, rteCong, msuDrop;
    /* octets and messages sent toward the destination, and the management it sent us */
    U32 sifOctTx, sioOctTx, msuTx;
    U32 routeTstRx, congTstRx, txProhibTx, txProhibRx, txRestrictRx, txAllowTx, txAllowRx;
    U32 rteUnavCnt;
};

struct SnRteCb {
    HshLstEnt dhl; /* DPC list */
    HshLstEnt chl; /* combined list */
    U32 snRteCbId;
    SnRteKey key;
    U16 nmbActvLnkSets, nmbCongLnkSets, congCnt;
    U8 spType;
    U8 swtchType;
    SnRteTmrCfg tmr;
    CmTimer timer[SN_RTE_TIMERS];
    SnRoutSts sts;
    SnLnkCb *pcbToAdjRstSP;
    Ticks ticksRteUnav;
    U8 state; /* 1 accessible, 0 inaccessible */
    Bool cong;
    U8 congPrior;
    Bool rteAvFlg, rstFlg, rteToAdjSp;
    U8 T8Flg;
    Bool rteToCluster;
    U8 prohibOrRestrict;
    U8 ssf;
    U8 currLnkIdx;
    U8 lastUsedOrigIdx;
    U8 lnkArrayCnt;
    SnLnkPri lnkArray[SN_LNKARRAY];
};

struct SnRteInstKey {
    Dpc dpc;
    Dpc opc;
    U8 lnkSel;
    U8 dir;
    U8 pad[2];
    S16 lnkNmb;
    S16 origLnkNmb;
};
#define SN_INSTKEY_LEN 12

struct SnRteInstCb {
    HshLstEnt dhl; /* dpc, opc, lnkSel, dir */
    HshLstEnt lhl; /* current link */
    HshLstEnt ohl; /* original link */
    U32 snRteInstCbId;
    SnRteInstKey key;
    SuId suId;
    Bool bCntrlRerouting;
    CmTimer timer[SN_INST_TIMERS];
};

/* Control points of the hash lists. */
struct SnLnkCp {
    U32 id;
    HshLstCp lnk;
};
struct SnLnkSetCp {
    U32 id;
    HshLstCp cmb;
    HshLstCp set;
};
struct SnRteCp {
    U32 id;
    HshLstCp dpc;
    HshLstCp cmb;
};
struct SnRteInstCp {
    U32 id;
    HshLstCp dpc;
    HshLstCp cur;
    HshLstCp orig;
};

/* Selectors of the lookups. */
#define SN_KS_CMB 2    /* snFindLnkSet: by combined link set and priority */
#define SN_KS_SET 3    /* snFindLnkSet: by link-set number */
#define SN_KS_SETIN 5  /* snFindLnkSet: a link set inside a combined link set */
#define SN_KS_DPC 1    /* snFindRte, snFindRteInst: by key */
#define SN_KS_RTECMB 2 /* snFindRte: by combined link set */
#define SN_KS_ORIG 6   /* snFindRteInst: by original link */
#define SN_KS_CUR 7    /* snFindRteInst: by current link */

/* Route directions. */
#define SN_DIR_REMOTE 1
#define SN_DIR_LOCAL 2

/* Error numbers. */
#define ESN_INTERNAL 12000

/* The layer's globals. */
extern SnSpCb snCp;
extern SnTskInit snInit;
extern SnLnkCb **snLnkLstPtr;
extern SnSapCb **snSapLstPtr;
extern SnLnkCp snLnkCp;
extern SnLnkSetCp snLnkSetCp;
extern SnRteCp snRteCp;
extern SnRteInstCp snRteInstCp;

/* Where the blocks come from: a source whose failure returns to the caller (configuration
 * reaches its own failure paths; the task is never held for it). Null entries: SGetSBuf. */
struct SnMemOps {
    void *(*alloc)(Size size); /* zeroed, null when none */
    void (*free)(void *p, Size size);
};
void snSetMemOps(const SnMemOps *ops);
const SnMemOps *snKernelMem(void); /* the kernel's general memory (the module's choice) */
void *snAlloc(Size size);
void snFree(void *p, Size size);

/* The task option word (the module's -o option). */
extern U32 snTaskOpts;

/* Lookups: the block through `out`, null when absent. */
void snFindLnk(SnLnkCp *cp, SnLnkCb **out, U16 lnkSetId, U8 prior, U16 idx);
void snFindLnkSet(SnLnkSetCp *cp, SnLnkSetCb **out, U16 cmbId, U8 prior, U16 setId, U16 idx,
                  U8 keySel);
void snFindRte(SnRteCp *cp, SnRteCb **out, Dpc dpc, Dpc opc, U8 dir, U16 idx, U8 keySel);
void snFindMaskedRte(SnRteCp *cp, SnRteCb **out, Dpc dpc, Dpc opc, U8 dir, U16 idx, U8 keySel);
void snFindRteInst(SnRteInstCp *cp, SnRteInstCb **out, Dpc dpc, Dpc opc, U8 lnkSel, U8 dir,
                   U16 idx, U8 keySel);
/* The OPC that keys routes and instances: the message's own with opcRouting, else spCode1. */
Dpc snKeyOpc(Dpc opc);

/* Control points: identity and empty lists over buckets the caller provides (SN_BUCKETS each,
 * in the order of the lists in the control point). */
void snInitLnk(SnLnkCp *cp, LstEnt *buckets);
void snInitLnkSet(SnLnkSetCp *cp, LstEnt *cmb, LstEnt *set);
void snInitRte(SnRteCp *cp, LstEnt *dpc, LstEnt *cmb);
void snInitRteInst(SnRteInstCp *cp, LstEnt *dpc, LstEnt *cur, LstEnt *orig);

/* Entry of a block into its lists (keys set by the caller): ROK or RFAILED (logged). */
S16 snAddLnk(SnLnkCp *cp, SnLnkCb *lnk);
S16 snAddLnkSet(SnLnkSetCp *cp, SnLnkSetCb *set);
S16 snAddRte1(SnRteCp *cp, SnRteCb *rte);
S16 snAddRte2(SnRteCp *cp, SnRteCb *rte);
/* Takes the block: on failure it is freed (a duplicate silently). */
S16 snAddRteInst(SnRteInstCp *cp, SnRteInstCb *inst);

S16 snDelLnk(SnLnkCp *cp, SnLnkCb *lnk);
S16 snDelLnkSet(SnLnkSetCp *cp, SnLnkSetCb *set);
S16 snDelRte(SnRteCp *cp, SnRteCb *rte);
S16 snDelRteInst(SnRteInstCp *cp, SnRteInstCb *inst);

/* Recounts the link set's active links into every block of it. */
void SetNmbActLnks(SnLnkSetCb *set);
void snSetRteUnavailDuration(SnRteCb *rte);

/* The four timer queues of 64 bins: links, route instances, the signalling point, routes. */
#define SN_TQ_BINS 64
enum { SN_TQ_LNK = 0, SN_TQ_INST, SN_TQ_SP, SN_TQ_RTE, SN_NUM_TQ };
struct SnTq {
    CmTqCp cp;
    CmTqType bins[SN_TQ_BINS];
};
extern SnTq snTq[SN_NUM_TQ];
void snTqReset(void); /* every queue empty, at tick 0 */
/* Starts timer `evnt` of a block for `tmr` (runs only when enabled with a value); the owner's
 * array of `max` entries. */
void snStartTmr(U8 queue, CmTimer *timers, U8 max, PTR cb, S16 evnt, const TmrCfg *tmr);
/* A link timer: as snStartTmr, and none of T33, T40 and T41 on a link of the mate board while
 * the mate is unreachable. */
void snStartLnkTmr(SnLnkCb *lnk, S16 evnt, const TmrCfg *tmr);
/* Stops every running timer of a block's array, or the ones with event `evnt` (-1 all). */
void snStopTmr(U8 queue, CmTimer *timers, U8 max, S16 evnt);
/* One tick of a queue, for the runtime's periodic timers. */
S16 snTqTickLnk(void);
S16 snTqTickInst(void);
S16 snTqTickSp(void);
S16 snTqTickRte(void);
/* Where each queue's expiries go (block, timer number); the timer procedures install theirs.
 * Until then an expiry is reported and nothing else happens. */
extern CmTqFunc snTmrEvnt[SN_NUM_TQ];

/* Timer events started here. */
#define SN_TMR_BND 40    /* bind confirm supervision of a link */
#define SN_TMR_RTEINST 30 /* route-instance inactivity */

#endif /* MTP3_SN_H */
