/*
 * MTP3's layer-manager image SnMngmt and its codec, used by the board's MTP3 and by the host's
 * qzmtp: one plain structure, and the 1060-octet big-endian image it travels as.
 *
 * The image: a 20-octet header, then the element's area at offset 20. Configuration (message
 * type 1) carries one of five element layouts chosen by `elmnt`; the codec writes and reads the
 * layout of the element named in the header and leaves the rest of the image zero. Control,
 * status and statistics carry their areas at offset 20 too, status and statistics by element.
 * The other message types' areas are added with the procedures that fill them.
 *
 * Framing of an LSN request and confirmation behind the event octet: one octet and a 16-bit
 * word of no meaning, then the image (1063 octets).
 */
#ifndef MTP3_SN_MGMT_H
#define MTP3_SN_MGMT_H

#include "ss7/cm_gen.h"
#include "ss7/ssi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef U32 Dpc;

#define SN_MGMT_LEN 1060  /* the image */
#define SN_MGMT_PFX 3     /* octets between the event and the image */
#define SN_MGMT_MSG 1063  /* a request or confirmation after its event octet */
#define SN_MGMT_AREA 20   /* offset of the element's area */
#define SN_STS_HEAD 36    /* statistics request: header, date and duration */
#define SN_STS_AREA 216   /* statistics request: the statistics area */
#define SN_STS_MSG (SN_MGMT_PFX + SN_STS_HEAD + 4 + SN_STS_AREA) /* after its event octet */

/* Control subactions and actions of a control request, as the host names them. */
#define SN_SA_ELMNT 1
#define SN_SA_USTA 3
#define SN_SA_TRC 4

enum {
    SN_AC_ENA = 1, SN_AC_DIS = 2, SN_AC_SRT = 5, SN_AC_RMV = 7, SN_AC_INH = 8, SN_AC_UNINH = 9,
    SN_AC_RST = 10, SN_AC_LSACT = 11, SN_AC_LSDEACT = 12, SN_AC_FLCON = 14, SN_AC_FLCOFF = 15,
    SN_AC_BIND = 21, SN_AC_EMERG = 25, SN_AC_EMERGEND = 26, SN_AC_LPO = 27, SN_AC_LPR = 28
};


/* LSN events. */
#define EVTSNMILSNCFGREQ 60
#define EVTSNMILSNCFGCFM 61
#define EVTSNMILSNSTAREQ 64
#define EVTSNMILSNSTACFM 65
#define EVTSNMILSNSTSREQ 68
#define EVTSNMILSNSTSCFM 69
#define EVTSNMILSNSTAIND 72
#define EVTSNMILSNCNTRLREQ 76
#define EVTSNMILSNCNTRLCFM 77

/* Message types. */
#define TCFG 1
#define TCNTRL 2
#define TSTS 3
#define TSSTA 4
#define TUSTA 5
#define TTRC 6

/* Elements. */
#define STGEN 1
#define STNSAP 3
#define STDLSAP 5
#define STROUT 10
#define STLNKSET 33
#define STDLSAP_ACT 47 /* a link configured active */
#define STDLSAP_ALT 48

/* Results in elmntInst2 of a confirmation. */
#define SN_OK 0
#define SN_REFUSED 1
#define SN_BAD_TYPE 20
#define SN_BAD_SAPNUM 22
#define SN_NO_QUEUE 25
#define SN_NO_SAP 26
#define SN_BAD_ENT 27
#define SN_BAD_INST 28
#define SN_NO_GEN 29
#define SN_NO_LNK 30
#define SN_NO_LNKSET 31
#define SN_NO_ROUT 32

#define SN_MAX_MASKS 8
#define SN_MAX_CMBLNKSET 256
#define SN_TST_LEN 16

typedef struct snGenTmrCfg {
    TmrCfg t15, t16, t18, t20, t22, t23, t24, t26, t27, tRteInst, tResync;
} SnGenTmrCfg;
#define SN_GEN_TMRS 11

typedef struct snDLSapTmrCfg {
    TmrCfg t1, t2, t3, t4, t5, t6, t7, t11, t12, t13, t14, t17, t22, t23, t24, t31, t32, t33, t34,
        t40, t41, t42, t43, t44;
} SnDLSapTmrCfg;
#define SN_LNK_TMRS 24

typedef struct snRteTmrCfg {
    TmrCfg t8, t10, t19, t21, t25, t28, t29, t30;
} SnRteTmrCfg;
#define SN_RTE_TMRS 8

typedef struct snGenCfg {
    Dpc spCode1; /* own point code, variants 2, 7, 8 */
    Dpc spCode2; /* own point code, variants 1, 3 */
    U8 typeSP;
    Bool disableUPU;
    Bool ssfValid;
    Bool rstReq;
    U16 nmbDLSap;
    U16 nmbNSap;
    U16 nmbRouts;
    U16 nmbLnkSets;
    U16 nmbRteInst;
    U8 nmbMasks;
    U8 pcDispFmt;
    Dpc masks[SN_MAX_MASKS];
    S16 cbTimeRes, icbTimeRes, spTimeRes, rteTimeRes;
    SnGenTmrCfg tmr;
    Pst sm;
    U8 traceData;
    Bool opcRouting;
    Bool transparentMode;
    U8 spare2;
} SnGenCfg;

typedef struct snNSapCfg {
    S16 p0QLen, p1QLen, p2QLen, p3QLen;
    U8 lnkType;
    Selector selector;
    Mem mem;
    U8 dpcLen;
    Prior prior;
    Route route;
    Dpc opc;
} SnNSapCfg;

typedef struct snDLSapCfg {
    U16 lnkSetId;
    U16 lnkId;
    Dpc opc;
    Dpc adjDpc;
    U8 lnkPrior;
    U8 usePrior;
    S16 msgSize;
    U8 msgPrior;
    U8 lnkType;
    U8 maxSLTtry;
    U8 hsBits;
    S16 p0QLen, p1QLen, p2QLen, p3QLen;
    U8 discPrior;
    U8 ssf;
    U8 lnkTstSLC;
    U8 tstLen;
    U8 tst[SN_TST_LEN];
    SnDLSapTmrCfg tmr;
    ProcId dstProcId;
    Ent dstEnt;
    Inst dstInst;
    Prior prior;
    Route route;
    Selector selector;
    Mem mem;
    U8 dpcLen;
    U8 lnkIndex;
    SpId spId;
    U8 dis;
    U8 portType;
    U8 traceData;
} SnDLSapCfg;

typedef struct snCmbLnkSet {
    U16 cmbLnkSetId;
    U8 lnkSetPrior;
} SnCmbLnkSet;

typedef struct snLnkSetCfg {
    U16 lnkSetId;
    Dpc opc;
    Dpc adjDpc;
    U16 minNmbActLnk;
    U16 nmbCmbLnkSet;
    SnCmbLnkSet cmbLnkSet[SN_MAX_CMBLNKSET];
} SnLnkSetCfg;

typedef struct snRoutCfg {
    Dpc dpc;
    Dpc opc;
    U8 spType;
    U8 swtchType;
    U16 cmbLnkSetId;
    U8 dir;
    Bool rteToAdjSp;
    Bool rteToCluster;
    U8 ssf;
    SnRteTmrCfg tmr;
} SnRoutCfg;

/* Unsolicited status and trace records as MTP3's raisers build them. */
typedef struct snUsta {
    DateTime dt;
    U16 evnt;
    U8 evntParm[8];
} SnUsta;

#define SN_TRC_MAX 280
typedef struct snTrc {
    DateTime dt;
    U16 evnt;
    U16 len;
    U8 evntParm[SN_TRC_MAX];
} SnTrc;

/* Control (message type 2): the action on the element, and the destination of a route test. */
typedef struct snCntrl {
    DateTime dt;
    U8 action;
    U8 subAction; /* 1 the element, 3 unsolicited status, 4 tracing */
    Dpc dpc;
} SnCntrl;

/* Status (message type 4), by element. */
typedef struct snSAPSta {
    U8 sapState;
    U8 flcSt;
    U32 congDiscard;
} SnSAPSta;
typedef struct snDLSAPSta {
    U8 state, flcSt, blkd, locBlkd, remBlkd, inhbt, locInhbt, rmtInhbt, uninhbt, cong, emerg;
} SnDLSAPSta;
typedef struct snLnkSetSta {
    Bool cfgFlg;
    U16 nmbActLnks;
    U16 nmbCongLnks;
    Bool cong;
    U8 state;
} SnLnkSetSta;
typedef struct snRoutSta {
    Dpc dpc, opc; /* the route asked for */
    U16 nmbActvLnkSets, nmbCongLnkSets;
    U8 state;
    Bool cong, rstFlg;
} SnRoutSta;
typedef struct snSPSta {
    Bool spRst;
    U8 haState;
} SnSPSta;
typedef struct snSsta {
    DateTime dt;
    union {
        SnSAPSta sap;
        SnDLSAPSta dlSap;
        SnLnkSetSta lnkSet;
        SnRoutSta rout;
        SnSPSta sp;
    } s;
} SnSsta;

/* Statistics (message type 3), by element; counters in the order of the image. */
typedef struct snGenSts {
    U32 usrUnavailRx, usrUnavailTx, traTx, traRx, trwTx, trwRx, msuDropRteErr;
} SnGenSts;
#define SN_DLSTS_CNT 50 /* the 32-bit counters ahead of the queue counts */
typedef struct snDLSts {
    U32 cnt[SN_DLSTS_CNT]; /* changeOverTx .. cong3 */
    U16 tqCnt, rtqCnt, hiTqCnt, hiRtqCnt;
    U32 durLnkUnav, durLnkCong;
} SnDLSts;
#define SN_RTSTS_CNT 13
typedef struct snRteStsArea {
    Dpc dpc, opc; /* the route asked for (OPC 0: this point's own code) */
    U32 cnt[SN_RTSTS_CNT]; /* routeTstTx .. durRteUnav */
} SnRteStsArea;
typedef struct snLnkSetSts {
    U32 strtLnkSetFail, stopLnkSetFail, durLnkSetUnav;
} SnLnkSetSts;
typedef struct snSts {
    DateTime dt;
    Duration dura;
    union {
        SnGenSts gen;
        SnDLSts dlSap;
        SnRteStsArea rout;
        SnLnkSetSts lnkSet;
    } s;
} SnSts;

typedef struct snMngmt {
    Header hdr; /* carried: msgLen .. elmId (transId and response are not part of the image) */
    union {
        union {
            SnGenCfg sp;
            SnNSapCfg nSap;
            SnDLSapCfg dlSap;
            SnLnkSetCfg lnkSet;
            SnRoutCfg rout;
        } cfg;
        SnCntrl cntrl;
        SnSsta ssta;
        SnSts sts;
        SnUsta usta;
        SnTrc trc;
    } t;
} SnMngmt;

/* The image of `m`: header, and for a configuration the area of its element. */
void snMngmtToImg(const SnMngmt *m, U8 img[SN_MGMT_LEN]);
/* `m` from an image (zeroed first): the inverse of snMngmtToImg. */
void snMngmtFromImg(const U8 img[SN_MGMT_LEN], SnMngmt *m);

/* The packed unsolicited status (event 66) and trace (event 72) toward the host: the 16-octet
 * header (msgLen, msgType, version, seqNmb, ent, inst, elmnt and its three instances), the
 * date in 7 octets, then the eight event parameters last first and the event (status), or the
 * kept message octets last first and the event (trace). */
#define SN_EVT_USTA_PK 66
#define SN_EVT_TRC_PK 72
#define SN_USTA_PK_LEN 33
#define SN_TRC_PK_HEAD 25 /* a trace's octets beside the kept message */
void snUstaPkPack(const SnMngmt *m, U8 out[SN_USTA_PK_LEN]);
void snUstaPkUnpack(const U8 in[SN_USTA_PK_LEN], SnMngmt *m);
/* out holds SN_TRC_PK_HEAD + SN_TRC_MAX octets; returns the octets written. */
U16 snTrcPkPack(const SnMngmt *m, U8 *out);
/* RFAILED when `len` is short of the head or longer than a whole trace. */
S16 snTrcPkUnpack(const U8 *in, U16 len, SnMngmt *m);

/* Host form: the event, the 3 framing octets and the image (SN_MGMT_MSG + 1 octets). */
void snMngmtFrame(Event evnt, const SnMngmt *m, U8 out[SN_MGMT_MSG + 1]);
/* The inverse; RFAILED when `len` is short of a whole frame. */
S16 snMngmtUnframe(const U8 *in, U32 len, Event *evnt, SnMngmt *m);

/* The statistics request after its event octet (SN_STS_MSG octets): the framing, the head of the
 * image, the action and the statistics area (whose request fields name a route); both ends. */
void snStsFrame(const SnMngmt *m, Action action, U8 out[SN_STS_MSG]);
void snStsUnframe(const U8 in[SN_STS_MSG], SnMngmt *m, Action *action);

/* Board form: takes the framing and the image off `mBuf` (which stays the caller's): RFAILED,
 * with nothing read, when the message is shorter than SN_MGMT_MSG. */
S16 snUnpkMngmt(Buffer *mBuf, SnMngmt *m);
/* The statistics request's framing: the head of the image and the action; RFAILED, with
 * nothing read, when the message is shorter than SN_STS_MSG. */
S16 snUnpkMngmtSts(Buffer *mBuf, SnMngmt *m, Action *action);
/* Packs the framing and the image into a new message and posts it with `evnt`. */
S16 snPkMngmt(Pst *pst, Event evnt, const SnMngmt *m);

#ifdef __cplusplus
}
#endif

#endif /* MTP3_SN_MGMT_H */
