/*
 * The SCCP layer (entity 30): its global control block, the control blocks that configuration
 * creates, and the functions its parts share.
 *
 * Everything runs in the module's one task, so nothing here is locked. The layer-management
 * images are big-endian octets and are read and written only through sp_img.h; the accepted
 * general configuration is kept as its image (the "first" and "both" fields copied by offset).
 */
#ifndef SP_H
#define SP_H

#include "cmfam/cm_fam.h"
#include "sp_cm.h"
#include "sp_img.h"
#include "sp_pdus.h"
#include "ss7/snt.h"
#include "ss7/ss_rt.h"

#define ENTSP 30 /* SCCP */
#define ENTSN 21 /* MTP3 or M3UA */
#define ENTSM 14 /* the layer manager of the numeric configuration hook */
#define ENTLM 47 /* the layer manager that takes trace indications */

#define SP_NMB_BINS 256     /* buckets of every hash list */
#define SP_TQ_LEN 64        /* slots of every timer wheel */
#define SP_NMB_WHEELS 7
#define SP_MAX_ERRS 458     /* error texts 19000..19457 */
#define SP_MAX_MFERRS 75    /* codec texts 9500..9574 */
#define SP_MEM_CHECK_EVERY 20 /* the check runs when the counter's previous value exceeds this */

/* Events of the layer's interfaces. */
enum {
    SP_EV_MTPBNDCFM = 0x05, SP_EV_MTPUBNDCFM = 0x09, SP_EV_UDATIND = 0x1A, SP_EV_FLCIND = 0x2A, SP_EV_CFGREQ = 0x3C,
    SP_EV_CFGCFM = 0x3D, SP_EV_STAREQ = 0x40, SP_EV_STACFM = 0x41, SP_EV_STSREQ = 0x44,
    SP_EV_STSCFM = 0x45, SP_EV_TRCIND = 0x48, SP_EV_CNTRLREQ = 0x4C, SP_EV_CNTRLCFM = 0x4D,
    SP_EV_STAIND = 0x7A, SP_EV_QCONG = 0x90, SP_EV_BNDREQ = 0xA1, SP_EV_CKP = 0xEE,
    SP_EV_MATECON = 0xD9, SP_EV_MATEISO = 0xDA
};

/* Result codes of the management requests. */
enum {
    SCCP_SUCCESS = 0, SCCP_RESOURCES = 4104, SCCP_PARAM = 4110, SCCP_NOGENCFG = 4111,
    SCCP_NOTFOUND = 4112, SCCP_EXCEEDMAXCFG = 4113
};

/* Alarm codes above 0x4800 of the texts that are not status indications. */
#define SP_ALARM_INFO 240
#define SP_ALARM_DEBUG 241

struct SpTskInit {
    Ent ent;
    Inst inst;
    Region region;
    Pool pool;
    Reason reason;
    Bool cfgDone, acnt, usta, trc;
    ProcId procId;
    Pst lmPst;
};

struct SpShrtAddrs {
    U8 length;
    U8 strg[32];
};

struct SpQPair {
    S16 onset, abatement;
};

struct SpSapOpc {
    U32 opc;
    S16 status;
    U16 nmbConPc;
    U32 conPc[8];
};

struct SpSAPSts {
    U32 c[7];
};
struct SpNSAPSts {
    U32 c[10];
};
struct SpGLBSts {
    U32 c[25];
    U32 inCongDisc;
};

struct SpSapCb {
    Pst pst;
    SpId spId;
    SuId suId;
    S16 swtch;
    U8 ssn, type;
    S16 sapStatus;
    U8 aSsn; /* the subsystem of the coordinated change awaiting its grant */
    U8 defHopCnt;
    U16 nmbSapOpc;
    SpSapOpc opc[8];
    Bool bpcInd;
    U32 bpc;
    U8 aicEnabled;
    U8 useMsk;
    SpShrtAddrs addrMsk[4];
    U32 qThresh[3];
    SpQPair inQTbl[8];
    U8 inCongLevel;
    CmTimer timers[1];
    SpSAPSts sts;
    struct SpNSapCb *nSap; /* chosen by the bind; kept over an unbind */
    QueueId inQid;         /* the destination queue toward the user, made at bind */
};

struct SpLclRef {
    U8 fflag;        /* 0x01 the side-0 reference frozen, 0x02 the side-1 reference */
    PTR cb;          /* the connection block, or 0 */
    struct SpNSapCb *nSap;
    CmTimer timers[1];
};

/* One reassembly of XUDT segments on a network SAP (made at configuration, reused). */
struct SpXUdCb {
    Bool used;
    U32 ref;                  /* segmentation local reference */
    spcm::TknStr cgAddrStr;   /* the calling address octets of the first segment: the key */
    U8 segRemain, initNumSeg; /* expected with the next segment; announced by the first */
    S16 firstSegLen;
    Buffer *segBuf;           /* the data collected so far */
    SpTmrCfg tmr;
    CmTimer timers[1];
};

struct SpNSapCb {
    Pst pst;
    SuId suId;
    SpId spId;
    S16 swtch;
    U8 sInfo;
    U8 status;
    U8 sls, slsMask;
    U8 defHopCnt, dpcLen, niInd;
    U32 dpc;
    U16 msgLen, txQThr, txQCnt;
    U8 nmbSaps;
    SpTmrCfg tmr;
    CmTimer timers[1];
    Queue txQ;
    U8 useMsk;
    SpShrtAddrs addrMsk[4];
    spmf::MfCfgProf mfProf; /* the codec's profile of this SAP: the message table it decodes with */
    U16 nmbLr;              /* reference slots made by the configuration */
    U16 lrUsed;             /* slots holding a connection or frozen */
    SpLclRef **lclRef;
    U16 nmbXUd;
    SpXUdCb **xUdCb;
    SpNSAPSts sts;
};

struct SpSsnCb {
    U8 ssn, status;
    Bool bpcInd;
    U8 upOnResume;
    U32 bpc;
    U16 nmbConPc;
    U32 conPc[8];
    void *rCb;
    CmTimer timers[2];   /* event 1 the status test, event 2 the routing test */
    U8 ssFlgs;           /* 0x01 status test, 0x02 routing test, 0x04 (SSN 1) lost again */
    U32 sstOpc;          /* the own point code that heard the SSP and sends the tests */
};

struct SpRteOpc {
    U32 opc;
    U8 status, cLvl;
};

struct SpRteCb {
    HshLstEnt hl;
    U32 key;
    U32 dpc;
    S16 swtch;
    U8 sInfo;
    U16 nmbRteOpc;
    SpRteOpc opc[8];
    Bool bpcInd;
    U32 bpc;
    U8 nmbSsns;
    SpSsnCb ssn[8];
    SpSsnCb sccpMngt;
};

struct SpAddrCb {
    HshLstEnt hl;
    U8 key[33]; /* digit count, then the digits */
    Bool replGt;
    U8 addr[SP_ADDR_LEN]; /* the translated address, in its configuration image */
};

struct SpCb {
    SpTskInit spInit;
    U8 spCfg[SP_GEN_LEN]; /* the accepted general configuration, image form */
    U16 nmbRtes;
    U8 DefRouting, ConnDrop;
    U16 nmbAddrs;
    U8 nmbSaps, nmbNSaps;
    U16 nmbAdjDpc, nmbScli;
    SpSapCb **sapList;
    SpNSapCb **nSapList;
    U32 *adjDpc;
    HshLstCp addrHlCp, rteHlCp;
    LstEnt *addrHl, *rteHl;
    LstEnt *scliHl[7]; /* class-1 sequence control's bucket arrays (when nmbSCLI is not 0) */
    HshLstCp scliHlCp[7]; /* their lists: up1, up2, lw1, lw2, f1, f2, f3 (set on first use) */
    U16 scliCnt;          /* sequence blocks in existence */
    LstEnt *conHl[3];  /* the connections' bucket arrays (when nmbCon is not 0) */
    HshLstCp conHlCp[3]; /* their lists: calling, called, user (set on first use) */
    /* the seven wheels: class-1 sequence, subsystem, user SAP, network SAP, connection,
     * local-reference freeze, reassembly */
    CmTqCp tqCp[SP_NMB_WHEELS];
    spcm::CmTqType tq[SP_NMB_WHEELS][SP_TQ_LEN];
    U32 nextXUdRef;
    SpGLBSts sts;
    Pst spMatePst;
    U32 memCongLevel;
    U32 memCtr;
    U8 mtpOpcRouting;
    U8 runState, mateState;
    bool timersReg; /* the wheels' periodic timers are registered */
    bool memHeld;   /* the first general configuration's memory is reserved */
};

extern SpCb spCb;
extern const char *const SpErrMsgs[SP_MAX_ERRS];
extern const char *const MfErrMsgs[SP_MAX_MFERRS];

struct SpSystemId {
    S16 mVer, mRev, bVer, bRev;
    const char *ptNmb;
};

/* frame */
S16 spActvInit(Ent ent, Inst inst, Region region, Reason reason);
S16 spActvTsk(Pst *pst, Buffer *mBuf);
void spCheckMem();
S16 spGetSId(SpSystemId *sid);
void spSendAlarm(const char *text, U16 code);
S16 spInitExt();
void spRsmInit(); /* the redundancy machine starts in its initial state (sp_ha.cpp) */
void spReset();   /* native tests: forget everything the layer holds (nothing freed) */

/* the accepted configuration's fields */
inline U8 spAlarmLevel() { return spCb.spCfg[SP_GEN_ALARMLEVEL - SP_REC_OFF]; }
inline U8 spPcDispFmt() { return spCb.spCfg[SP_GEN_PCDISPFMT - SP_REC_OFF]; }
inline U8 spTraceFlags() { return spCb.spCfg[SP_GEN_TRACEFLAGS - SP_REC_OFF]; }
U32 spGenU32(U32 off);
U16 spGenU16(U32 off);
void spSetRtTrace(bool on); /* bit 0 of the runtime's trace flags */

/* configuration */
S16 SpMiLspCfgReq(Pst *pst, U8 *cfg);
S16 spSapToNSapSw(S16 swtch);
extern "C" S16 rkowrap_nmg(U32 inst, U32 elmnt, Buffer *mBuf);
void spCfgRelease(); /* gives back what a first general configuration obtained */

/* control, status, statistics and the answers */
S16 SpMiLspCntrlReq(Pst *pst, U8 *img);
S16 SpMiLspStaReq(Pst *pst, U8 *img);
S16 SpMiLspStsReq(Pst *pst, Action action, U8 *img);
S16 SpMiLspCfgCfm(Pst *pst, U8 *img);
S16 SpMiLspCntrlCfm(Pst *pst, U8 *img);
S16 SpMiLspStaCfm(Pst *pst, U8 *img);
S16 SpMiLspStsCfm(Pst *pst, Action action, U8 *img);
S16 SpMiLspTrcInd(Pst *pst, U8 *img);
S16 SpMiLspStaInd(Pst *pst, U8 *img);
void spSendLmSta(U16 evnt, S16 elmnt, S16 suid, S16 ssn, U32 apc, U32 opc);
void spGenTrc(U16 evnt, Buffer *mBuf);
/* The alarm text of a status indication image. */
void spStaText(const U8 *usta, char *out, U32 size);

/* The expiry function of each wheel, installed by the part that starts its timers (null: an
 * expired timer is only logged). */
extern CmTmrFn spWheelExpiry[SP_NMB_WHEELS];

/* lower interface */
S16 SpLiSntBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo sInfo);
/* MTP3 unbound network SAP suId (its SAP was changed): the layer binds it again. */
void SpLiSntUBndCfm(Pst *pst, SuId suId, SpId spId);

/* the lower interface's indications, the bind request and the redundancy machine's entry; the
 * requests of the connection service are logged and freed until it lands */
void SpLiSntUDatInd(Pst *pst, SuId suId, Dpc opc, Dpc dpc, SrvInfo sio, LnkSel sls, Buffer *m);
void SpLiSntFlcInd(Pst *pst, SuId suId, S16 action);
void SpLiSntStaInd(Pst *pst, SuId suId, Dpc apc, Dpc opc, S16 status, Priority prior);
void SpUiSptBndReq(Pst *pst, SuId suId, SpId spId, U8 ssn, U8 type);
void spLaterReq(Pst *pst, Buffer *m); /* every other service request: logged and freed */
void spRsmProcEvent(Event ev, Buffer *m);

#endif /* SP_H */
