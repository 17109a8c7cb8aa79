/*
 * The ISUP layer (entity 20): its control blocks, global state and the functions its parts share.
 *
 * Everything runs in the module's one task (the runtime calls the activation function, the timer
 * ticks and the congestion path one at a time), so nothing here is locked. Control blocks are in
 * the board's memory in its own byte order; the layer-management images that the host sends are
 * big-endian octets and are read and written only through si_img.h.
 */
#ifndef SI_H
#define SI_H

/* the codec's records (the general library's) before the family's: names both declare are then
 * used unqualified only inside each header */
#include "isup/si_db.h"
#include "isup/si_ind.h"
#include "cmfam/cm_fam.h"
#include "si_img.h"
#include "ss7/snt.h"
#include "ss7/ss_rt.h"

#define ENTSI 20 /* ISUP */
#define ENTSN 21 /* MTP3 or M3UA */
#define ENTSM 14 /* the layer manager of the configuration shortcut */

#define SI_ID(a, b, c, d) ((U32)(a) << 24 | (U32)(b) << 16 | (U32)(c) << 8 | (U32)(d))
#define SI_CIR_ID SI_ID('!', 'C', 'I', 'R')
#define SI_INC_ID SI_ID('!', 'I', 'N', 'C')
#define SI_OUT_ID SI_ID('!', 'O', 'U', 'T')
#define SI_CON_ID SI_ID('!', 'C', 'O', 'N')

#define SI_NMB_BINS 256  /* buckets of every hash list */
#define SI_TQ_LEN 512    /* slots of every timer wheel */
#define SI_MAX_TMRS 4    /* timer entries of a circuit, group or call */
#define SI_MAX_EVNT_ERRS 458

/* Protocol variants: SI_SW_* and SI_NMB_SWTCH of isup/si_db.h. */
inline bool siIsBicc(S16 sw) { return sw == SI_SW_ITUBICC || sw == SI_SW_ANSIBICC; }
inline bool siIsAnsi(S16 sw)
{
    return sw == SI_SW_ANSI88 || sw == SI_SW_ANSI92 || sw == SI_SW_ANSI95 || sw == SI_SW_ANSIBICC;
}

/* Events of the layer's interfaces. */
enum {
    SI_EV_BNDREQ = 4, SI_EV_BNDCFM = 5, SI_EV_UBNDCFM = 9, SI_EV_CONREQ = 12, SI_EV_UDATIND = 26,
    SI_EV_STAIND = 122, SI_EV_CFGREQ = 60, SI_EV_CFGCFM = 61, SI_EV_STAREQ = 64,
    SI_EV_STACFM = 65, SI_EV_STSREQ = 68, SI_EV_STSCFM = 69, SI_EV_TRCIND = 72,
    SI_EV_CNTRLREQ = 76, SI_EV_CNTRLCFM = 77, SI_EV_CONG = 144, SI_EV_ERRIND = 255
};

/* ---- layer identity and global control point */

struct TskInit {
    Ent ent;
    Inst inst;
    Region region;
    Pool pool;
    Reason reason;
    Bool cfgDone, acnt, usta, trc;
    ProcId procId;
    Pst lmPst; /* toward the layer manager */
};

struct SiCp {
    SiGenCfg genCfg;
    U32 cirCnt;
    U32 options;
    Bool rstTmr;
    U8 memCongLevel;
};

struct SiNSAPSts { U32 cnt[75]; };
struct SiCirSts { U32 cnt[35]; };

/* SAP control block: a user SAP (sapCfg) or a network SAP (cbCfg), both kept. */
struct SiCb {
    U32 id;
    SuId suId;
    SpId spId;
    SpId mateId;
    S16 state; /* 1 bound; a network SAP: 2 binding again after entity 21 unbound it */
    Pst pst;
    SiSAPCfg sapCfg;
    SiNSAPCfg cbCfg;
    SrvInfo srvInfo;
    U8 overRide;
    Bool sidOddEven;
    Bool trc;
    LnkSel lnkSel;
    U8 queueLevel, memoryLevel, congLevel;
    MfCfgProf mfCfgProf; /* the variant database's two tables (board addresses) */
    MfMsgCtl mfMsgCtl;   /* the codec's message control for this SAP */
    SiNSAPSts *sts;
};

struct SiCirKey {
    struct { U32 cirId; } k1;
    struct { U32 cic; Dpc opc; Dpc dpc; } k2;
    struct { Dpc opc; Dpc dpc; } k3;
};
static_assert(sizeof(SiCirKey) == 24, "circuit key of 24 octets");

struct SiCon;

struct SiCirCb {
    U32 id;
    HshLstEnt chl, dchl, dhl;
    SiCirKey key;
    SiCirCfg cfg;
    Bool cirCtl, transient;
    U8 calProcStat, cirBlkState, lBlkState, rBlkState;
    Bool immRel, unequipped, noRspFlgToUp, noRspFlgToLw;
    S16 swtch;
    Bool congest, flwCntrl, rmtUsrUnav, nonSS7Con, resFlag;
    U8 tmrCnt;
    SiCon *siCon;
    SiCirSts *sts;
    CmTimer timers[SI_MAX_TMRS];
};

struct SiGrpKey {
    U32 cic;
    Dpc dpc;
    Dpc opc;
    U8 range, grpType, direction, align1;
};
static_assert(sizeof(SiGrpKey) == 16, "group key of 16 octets");

/* A group record's procedure state (SiCirGrp.state). */
enum SiGrpSt : U8 {
    SI_GRP_IDLE = 0,
    SI_GRP_CGB_HELD = 1,     /* first CGB received and held (ANSI, tFGR runs) */
    SI_GRP_WAIT_CGBA = 2,    /* CGB sent (T18, T19) */
    SI_GRP_WAIT_BLK_RSP = 3, /* CGB received and indicated: awaiting the user's response */
    SI_GRP_WAIT_CGUA = 4,    /* CGU sent (T20, T21) */
    SI_GRP_WAIT_UBL_RSP = 5, /* CGU received and indicated: awaiting the user's response */
    SI_GRP_WAIT_GRA = 8,     /* GRS sent (T22, T23) */
    SI_GRP_GRS_HELD = 10     /* first GRS received and held (ANSI, tFGR runs) */
};

struct SiCirGrp {
    U32 id;
    HshLstEnt lstEnt;
    SiGrpKey key;
    SiRangStat rangStat;          /* range and status a group procedure keeps */
    SiCirGrpSupMTypInd cgsmti;    /* and its supervision type indicator */
    SiCirCb *cir;
    U8 state, numResInd, tmrCnt;
    CmTimer timers[SI_MAX_TMRS];
};

/* One leg of a call. */
struct SiConLeg {
    U32 id;
    SiCirCb *cir;
    U32 cirId;
    Buffer *iam, *rel;
    U32 dCallRef;
    Dpc dpc;
    U8 cllModProc, conState, relResp, suspDir, conPrcs;
};

/* A call instance; the call-control fields beyond what the lists need come with call control. */
struct SiCon {
    U32 id;
    HshLstEnt inst;
    struct { U32 spInstId; } key;
    SiCb *tCallCb, *mCallCb, *sCallCb;
    SiConLeg incC, outC;
    U32 exchCalRef;
    U8 resDir;
    LnkSel lnkSel;
    Bool charge;
    U32 suInstId;
    U32 calDura;
    SiAddrs dstAdr, srcAdr; /* called and calling address signals of a billed call */
    Bool end2end, useSCCP, sccpUsed;
    void *pduSp;
    U8 evntType; /* of the request or facility-family message being run */
    CmTimer timers[SI_MAX_TMRS];
};

struct SiCirCp { HshLstCp *chCp, *dchCp, *dhCp; U16 flags; };
struct SiInstCp { HshLstCp *instCp; U16 flags; };

struct RoutEntry {
    RoutEntry *prev, *next;
    SiAddrs addr; /* packed digits, first in the low half of each octet */
    S16 nmbDpc;
    Bool loadShar;
    struct { Dpc dpc; Bool isupAv; Priority priority; U8 fill[2]; } dst[10];
};
struct Root { RoutEntry *head, *tail; U16 entries; };

/* ---- global state */

extern TskInit siInit;
extern SiCp siCp;
extern U8 siRunState;        /* 0 unknown, 1 primary, 2 backup, 3 stand-alone */
extern U8 siConnectionState; /* 4 isolated, 5 connected */
extern S16 globalspId;
extern U8 siBiccVariant;
extern SiCb **siSapLstPtr, **cbMLstPtr, **cbSLstPtr;
extern SiCirCp siCirCp;
extern SiInstCp siInstCp;
extern HshLstCp siGrpHlCp;
extern Root siRoutRoot;
extern CmTqCp siCirTqCp, siConTqCp, siCirGrpTqCp;
extern CmTqType siCirTq[SI_TQ_LEN], siConTq[SI_TQ_LEN], siCirGrpTq[SI_TQ_LEN];
extern const char *const SiErrMsgs[SI_MAX_EVNT_ERRS];

/* Forgets the whole layer: static memory back, every list empty (start-up and native tests). */
void siReset(void);

/* ---- frame (si_frame.cpp) */
S16 siActvInit(Ent ent, Inst inst, Region region, Reason reason);
S16 siActvTskNew(Pst *pst, Buffer *mBuf);
S16 siActvTsk(Prior prior, Route route, Ent ent, Inst inst, Buffer *mBuf);
S16 SiSsCongInd(SiCb *cb, U8 queueId, U8 level);
S16 SiHandleHmiEvnt(void);
S16 SiUiSitRebindReq(void);
S16 siInitExt(void);
struct SiSystemId { S16 mVer, mRev, bVer, bRev; const char *ptNmb; };
S16 siGetSId(SiSystemId *s);

/* ---- configuration (si_cfg.cpp) */
S16 SiMiLsiCfgReq(Pst *pst, U8 *img);
S16 rkowrap_nmg(S16 elemId, S16 element, Buffer *buffer, U16 length, S16 *result, U32 board);

/* ---- variant databases (si_db.cpp) */
/* Finds the database by the record's name, else the variant's default (name out: the one
 * looked for), and binds cb's codec profile and message control to it (siDbBind): ROK, or
 * RFAILED when no such database lies in board memory (cb untouched). */
S16 siBindDb(SiCb *cb, const char *recName, S16 swtch, const char **nameOut);

/* ---- circuits, groups, instances, SAPs (si_cir.cpp) */
S16 siInitLst(SiCirCp *cirCp);
S16 siInitInstLst(SiInstCp *instCp);
S16 siAddCir(SiCirCp *cirCp, SiCirCb *cir);
S16 siFindCir(SiCirCp *cirCp, SiCirCb **cirp, SiCirKey *key, U16 idx, U8 keySel);
S16 siDelCir(SiCirCp *cirCp, SiCirCb *cir);
SiCirCb *siFindCirById(U32 cirId);
SiCirGrp *siAddGrp(const SiGrpKey *grpKey);
SiCirGrp *siFindGrp(const SiGrpKey *grpKey);
S16 siDelGrp(SiCirGrp *grp);
S16 siDelGrpbyDpcOpc(Dpc dpc, Dpc opc);
S16 siDelGrpbyCic(SiCirCb *cir);
S16 siGetInstId(U32 *ref);
S16 siFindInst(SiInstCp *instCp, SiCon **conp, U32 key);
S16 siAddInst(SiInstCp *instCp, SiCon *con);
S16 siDelInst(SiInstCp *instCp, SiCon *con);
SiCon *siGetCon(SiCirCb *cir, SiCb *cb, U8 direction);
S16 siRelCon(SiCon *con);
S16 siClearIncCon(SiCon *con);
S16 siClearOutCon(SiCon *con);
Bool siChkPslgDst(SiCirCb *cir);
SiCirGrp *siGetCirGr(SiCirCb *cir, SiCb *cb);
/* End of the end-to-end connection's hold (T31): the instance goes and the block is released. */
void siConT31Exp(SiCon *con);
SiCb *siGetCbPtr(S16 swtch);
SiCb *siGetMCbPtr(S16 swtch);
SiCb *siGetSCbPtr(S16 swtch);
S16 siGetLnkSel(SiCb *cb, LnkSel *lnkSel, U32 cic);
void siResetInstIds(void);

/* ---- routes (si_rout.cpp) */
Bool siIsANumber(U8 *p, char c, U8 base);
S16 siAscAdrToBcd(const U8 *inpBuf, U8 *bcdBuf);
S16 siAscMaskToBcd(const U8 *mask, U8 *buf);
S16 siCmpAddr(const U8 *adr1, U8 len1, const U8 *adr2, U8 len2, const U8 *mask);
S16 siCmpAscStr(U8 len1, const U8 *adr1, U8 len2, const U8 *adr2);
S16 siInsRout(const SiRoutCfg *rout);
S16 siInsRtAddr(RoutEntry *entry, RoutEntry *rout);
RoutEntry *siGetRtEntry(U16 index);
RoutEntry *siRoutSearch(const U8 *adr, U8 len, const U8 *mask);
S16 siDelRout(const SiAddrs *adr);
void siFreeRoutes(void);

/* ---- timers (si_tmr.cpp) */
S16 siPrcCirTq(void);
S16 siPrcConTq(void);
S16 siPrcCirGrpTq(void);
/* Local maintenance blocking (lBlkState): blocked once BLA came, waiting for BLA (T12, T13) or
 * for UBA (T14, T15). */
enum SiLocBlk : U8 { SI_LBLK_NONE, SI_LBLK_BLOCKED, SI_LBLK_WAIT_BLA, SI_LBLK_WAIT_UBA };
/* Remote maintenance blocking (rBlkState): blocked once BLA went, BLO or UBL received and the
 * user's response awaited. */
enum SiRmtBlk : U8 { SI_RBLK_NONE, SI_RBLK_BLOCKED, SI_RBLK_WAIT_BLK_RSP, SI_RBLK_WAIT_UBL_RSP };

/* The circuit and group supervision timers by their events on the circuit and group queues. */
enum : S16 {
    SI_CT_T12 = 12, SI_CT_T13 = 13, SI_CT_T14 = 14, SI_CT_T15 = 15, /* BLO, UBL */
    SI_GT_T18 = 18, SI_GT_T19 = 19, SI_GT_T20 = 20, SI_GT_T21 = 21, /* CGB, CGU */
    SI_GT_T22 = 22, SI_GT_T23 = 23, SI_GT_T28 = 28,                 /* GRS, CQM */
    SI_GT_TFGR = 34, SI_GT_TGRES = 36,
    SI_GT_ALL = 255 /* every timer of the group */
};

S16 siStartCirTmr(S16 evnt, SiCirCb *cir);
S16 siStartConTmr(S16 evnt, SiCon *con, SiCb *cb);
void siStopCirTmrs(SiCirCb *cir);
void siStopCirTmr(S16 evnt, SiCirCb *cir); /* the entries of one event */
void siStopTmrs(CmTqCp *cp, CmTqType *tq, CmTimer *timers);
void siStopConTmr(SiCon *con, S16 evnt); /* the call timers of one event */
bool siConTmrRuns(const SiCon *con, S16 evnt);
void siInitWheels(void);
/* group timers (si_grtmr.cpp); event 255 stops every timer of the group */
S16 siStartCirGrTmr(S16 evnt, SiCirGrp *grp);
void siStopCirGrTmr(SiCirGrp *grp, S16 evnt);

/* ---- answers to the layer manager and alarms (si_lm.cpp) */
S16 SiMiLsiCfgCfm(Pst *pst, U8 *img);
S16 SiMiLsiStaCfm(Pst *pst, U8 *img);
S16 SiMiLsiStsCfm(Pst *pst, Action action, U8 *img);
S16 SiMiLsiCntrlCfm(Pst *pst, U8 *img);
S16 SiMiLsiErrInd(Pst *pst, U8 *img);
S16 SiMiLsiTrcInd(Pst *pst, U8 *img);
S16 SiMiLsiAcntInd(Pst *pst, U8 *img);
S16 SiMiLsiStaInd(Pst *pst, U8 *img);
void siGenAlarm(U32 cirId, U16 event);
/* The text of a status alarm as PtMiLsiStaInd raises it (buf of at least 96 octets). */
void siAlarmText(U16 status, U32 circuit, char *buf, U32 len);

/* ---- lower interface (si_li.cpp) */
S16 SiLiSntBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo srvInfo);
S16 SiLiSntUDatReq(Pst *pst, SpId spId, Dpc opc, Dpc dpc, SrvInfo sio, LnkSel sls, Priority prior,
                   Buffer *mBuf);
S16 SiLiSntBndCfm(Pst *pst, SuId suId, SpId spId);
S16 SiLiSntUBndCfm(Pst *pst, SuId suId, SpId spId);
S16 SiLiSntUDatInd(Pst *pst, SuId suId, Dpc opc, Dpc dpc, SrvInfo sio, LnkSel sls, Buffer *mBuf);
S16 SiLiSntStaInd(Pst *pst, SuId suId, Dpc opc, Dpc adr, Status status, Priority prior);
S16 siSndMsg(SiCb *cb, Buffer *mBuf, Dpc opc, Dpc dpc, LnkSel lnkSel, Bool endSeg, Priority prior);
/* Bind, bind confirm and statuses (si_libnd.cpp). The circuits of one OPC and DPC are walked in
 * the order they were configured; the range indication sends one status indication of
 * `evntType` per run of consecutive circuit ids (at most 256 a run) to the variant's user. */
S16 SiGetDpcCirCount(Dpc opc, Dpc adr);
/* A message of `type` with the parameters of `pdu` (null: none) after its CIC, encoded with the
 * network SAP's codec context and sent with the circuit's network indicator (none: the SAP's
 * own SIO) (si_lirx.cpp). */
void siSndPdu(SiCb *n, U8 type, U32 cic, Dpc opc, Dpc dpc, LnkSel sls, const SiCirCb *cir,
              SiAllPdus *pdu);
/* The same message built only: the CIC and the encoded message in *mBuf (null on failure). */
S16 siBldPdu(SiCb *n, U8 type, U32 cic, SiAllPdus *pdu, Buffer **mBuf);
/* A message carried without a circuit (CIC 0, no length limit) on network SAP `cb`: sent with
 * siSndMsg, link selection 0 and priority 0; an SCCP-type SAP sends nothing. */
S16 siGenScPdu(SiCb *cb, U8 type, SiAllPdus *pdu, Dpc opc, Dpc dpc, Bool endSeg);
/* The codec's first recorded error as cause indicators (recommendation absent). */
void siErrMapFunc(const MfMsgCtl *c, SiCauseDgn *cd);
void siDpcRangeInd(Dpc opc, Dpc adr, U8 evntType);

/* ---- service requests (si_uireq.cpp): each unpacker takes the buffer, releases it once, and
 * on success calls its request function; failures are logged "Unpacking failure" with the
 * failing step's number, or "Not configured for extended elements" */
S16 siUnpkConReq(Pst *pst, Buffer *mBuf);
S16 siUnpkSvcReq(Pst *pst, Buffer *mBuf); /* the other requests, by Pst.event */
S16 siUnpkUiSitConRsp(Pst *pst, Buffer *mBuf);
S16 siUnpkUiSitDatReq(Pst *pst, Buffer *mBuf);
S16 siUnpkUiSitRawReq(Pst *pst, Buffer *mBuf);
S16 siUnpkUiSitResmReq(Pst *pst, Buffer *mBuf);
S16 siUnpkUiSitSuspReq(Pst *pst, Buffer *mBuf);
S16 siUnpkUiSitCnStReq(Pst *pst, Buffer *mBuf);
S16 siUnpkUiSitRelReq(Pst *pst, Buffer *mBuf);
S16 siUnpkUiSitRelRsp(Pst *pst, Buffer *mBuf);
S16 siUnpkUiSitFacReq(Pst *pst, Buffer *mBuf);
S16 siUnpkUiSitStaReq(Pst *pst, Buffer *mBuf);
/* The release and release response bodies by Pst.event (92, 95; any other: nothing). */
S16 siUnpkRelEvnt(SiAllPdus *pdu, Buffer *mBuf, Pst *pst);

/* ---- indications and confirms to the users (si_uiind.cpp): each entry function calls the
 * implementation of its post structure's selector: 0 packs and posts, 1 reaches the packer,
 * which refuses it, 2 the stub, which only logs; a selector above 2 is refused the same way */
S16 SiUiSitBndCfm(Pst *pst, SuId suId);
S16 SiUiSitConCfm(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitConInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitDatInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, U8 evntType,
                  SiAllPdus *pdu);
S16 SiUiSitRawInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitResmInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitSuspInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitCnStInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu,
                   U8 evntType);
S16 SiUiSitRelCfm(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitRelInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitFacInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, U8 eventType,
                  SiAllPdus *pdu);
/* pdu may be null for an event type without a body: everything then travels absent */
S16 SiUiSitStaInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, Bool globalFlag,
                  U8 eventType, SiAllPdus *pdu);
S16 SiUiSitCongInd(Pst *pst, SuId suId, SpId spId, U8 level);
/* Status indications of type 1 (reattempt) and 2 (error) carrying only the cause value. */
S16 SiUiSitReattInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, Bool globalFlag,
                    U8 causeVal);
S16 SiUiSitErrInd(Pst *pst, SuId suId, U32 suInstId, U32 spInstId, U32 circuit, Bool globalFlag,
                  U8 causeVal);
/* The implementations of an indication, by selector. */
typedef S16 (*SiUiIndFn)(Pst *pst, U8 event, const SiReqHdr *hdr, const SiAllPdus *pdu);
extern const SiUiIndFn siUiIndMt[3];

/* ---- service requests: bind (si_libnd.cpp), the call requests (si_uicc.cpp) */
S16 SiUiSitBndReq(Pst *pst, SuId suId, SpId spId);
S16 SiUiSitConReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, Bool cirSelFlg, U32 circuit,
                  SiAllPdus *pdu);
S16 SiUiSitConRsp(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitDatReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu,
                  U8 evntType);
S16 SiUiSitRawReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, Bool cirSelFlg, U32 circuit,
                  U8 newState, SiAllPdus *pdu);
S16 SiUiSitResmReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitSuspReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitCnStReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu,
                   U8 evntType);
S16 SiUiSitRelReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitRelRsp(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu);
S16 SiUiSitFacReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, U8 evntType,
                  SiAllPdus *pdu);
S16 SiUiSitStaReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, Bool globalFlg, U32 circuit,
                  U8 evntType, SiAllPdus *pdu);
/* Sees every request the unpackers hand on, just before its function runs (native tests);
 * null: none. */
extern void (*siUiReqTap)(const Pst *pst, const SiReqHdr *hdr, const SiAllPdus *pdu);
S16 SiMiLsiStaReq(Pst *pst, U8 *img);
S16 SiMiLsiStsReq(Pst *pst, S16 action, U8 *img);
S16 SiMiLsiCntrlReq(Pst *pst, U8 *img);
void siCirTmrEv(PTR cb, S16 evnt);
void siConTmrEv(PTR cb, S16 evnt);
void siCirGrTmrEv(PTR cb, S16 evnt);
S16 siChkRes(SiCb *cb);
/* ---- circuit and group supervision as call control and the user's status requests reach
 * them (stand-ins in si_later.cpp until they land): a reset started by this side; the user's
 * circuit procedure of status-request code 20-24; its group procedure of code 28-33, group
 * states set (34) and read (35), each 0 or the cause of an error indication */
S16 siCirResReq(SiCirCb *cir);
S16 siCirProcReq(SiCirCb *cir, U8 code, SiAllPdus *pdu);
S16 siCirGrProcReq(SiCirCb *cir, U8 code, SiAllPdus *pdu);
S16 siCirGrSet(SiCirCb *cir, SiAllPdus *pdu);
S16 siCirGrGet(SiCirCb *cir, SiAllPdus *pdu);

#endif /* SI_H */
