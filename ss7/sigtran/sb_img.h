/*
 * The SCTP layer's management image (SbMgmt, 568 octets, big-endian) as records: one layout
 * description per record, walked both ways, shared by the layer and the host's layer manager
 * (qzsctp). Offsets are from the start of the image; every record sits at SB_OFF_T.
 */
#ifndef SIGTRAN_SB_IMG_H
#define SIGTRAN_SB_IMG_H

#include "ss7/cm_imgwalk.h"
#include "ss7/cm_tpt.h"
#include "ss7/lsb.h"

/* These offsets count from the image's first octet. The response block needs the eight octets
   between 24 and the status at 32. */
#define SB_OFF_TRANSID 20
#define SB_OFF_RESPONSE 24
#define SB_OFF_STATUS 32
#define SB_OFF_REASON 34
#define SB_OFF_T 40

/* elements */
#define STSBGEN 1
/* The values 2 and 3 share one status member in ssta() but have separate statistics members in
   sts(). */
#define STSBSCTSAP 2
#define STSBTSAP 3
#define STSBSID 4
#define STSBASSOC 5
#define STSBDTA 6

/* confirm status */
#define LCM_PRIM_OK 0
#define LCM_PRIM_NOK 1
#define LCM_PRIM_OK_NDONE 2

/* confirm reasons */
#define LCM_REASON_NOT_APPL 0
#define LCM_REASON_MEM_NOAVAIL 4
#define LCM_REASON_INVALID_ELMNT 5
#define LCM_REASON_REGTMR_FAIL 7
#define LCM_REASON_GENCFG_NOT_DONE 8
#define LCM_REASON_INVALID_ACTION 9
#define LCM_REASON_INVALID_SUBACTION 10
/* sbLiBindSap() gives this for a SAP whose sapState is not 0. sbLiUnbindSap() gives it for a SAP
   that is not bound and also for one that does not exist. */
#define LCM_REASON_INVALID_STATE 11
#define LCM_REASON_INVALID_SAP 12
#define LCM_REASON_INVALID_PAR_VAL 13
#define LCM_REASON_NEG_CFM 16
/* Not tied to versions in use: sbLiBndTO() confirms with it when a repeated bind request fails,
   and sbLiUnbindSap() returns it when an address block cannot be taken out of the hash list. */
#define LCM_REASON_SWVER_NAVAIL 18
/* This reason and the two after it exceed 255, so they need the full 16 bits that the confirm's
   reason has in the image. */
#define LSB_REASON_MAX_BND_TRY 259
#define LSB_REASON_LMI_BUSY 260
#define LSB_REASON_HOSTNAME_RSLV_FAIL 261

/* control actions and sub-actions */
#define AENA 1
#define ADISIMM 2
#define ADEL 7
#define ABND_ENA 21
#define AUBND_DIS 31
#define ASHUTDOWN 36
#define SAUSTA 3
#define SATRC 4
#define SADBG 5

/* Part of the image layout, not just a limit: a list takes 4 + 20 * 8 = 164 octets, and the
   offsets that follow a list in tSapCfg() and ssta() are written out as numbers. Changing it means
   reworking those offsets. */
#define SB_MAX_NET_ADDRS 8
/* Also fixed by the layout: genCfg() has the name at T + 68 and the next field at T + 132. */
#define SB_HOSTNAME_LEN 64

/* nmb counts the used entries, which lie at the front of nAddr; the remaining slots still travel
   in the image. */
typedef struct SbNetAddrLst { /* SctNetAddrLst: 164 octets */
    U32 nmb;
    CmNetAddr nAddr[SB_MAX_NET_ADDRS];
} SbNetAddrLst;

typedef struct SbGenReCfg {
    U8 maxInitReTx, maxAssocReTx, maxPathReTx, altAcceptFlg;
    U16 keyTm, alpha, beta, spare1;
} SbGenReCfg;

/* The transport code steers by this record: serviceType selects UDP, maxNmbSrcAddr bounds the
   loops over the local address blocks, and performMtu and mtuInitial decide about the
   don't-fragment bit. */
typedef struct SbGenCfg { /* 144 octets */
    U8 spare1, serviceType;
    U16 spare2;
    U16 maxNmbSctSaps, maxNmbTSaps, maxNmbEndp, maxNmbAssoc, maxNmbDstAddr, maxNmbSrcAddr;
    U32 maxNmbTxChunks, maxNmbRxChunks;
    U16 maxNmbInStrms, maxNmbOutStrms;
    U32 initARwnd;
    U16 mtuInitial, mtuMinInitial, mtuMaxInitial;
    U8 performMtu, useHstName;
    U16 timeRes, spare3;
    U32 debugMask, traceMask;
    Pst smPst;
    U8 hostname[SB_HOSTNAME_LEN];
    SbGenReCfg reConfig;
} SbGenCfg;

/* The U16 fields are listed in the order of the pointer table in sctSapCfg(), which must be kept
   in step with them. The part takes 28 + 4 + 12 = 44 octets. */
typedef struct SbSctSapReCfg {
    U16 maxAckDelayTm, maxAckDelayDg, rtoInitial, rtoMin, rtoMax, freezeTm, bundleTm, spare0,
        cookieLife, intervalTm, maxBurst, maxHbBurst, t5SdownGrdTm, spare1;
    U8 handleInitFlg, negAbrtFlg, hBeatEnable, spare2;
    U32 flcUpThr, flcLowThr, spare3;
} SbSctSapReCfg;

typedef struct SbSctSapCfg { /* 56 octets */
    U16 swtch;
    S16 spId;
    MemoryId memId;
    U8 sel, prior, route, spare1;
    SbSctSapReCfg reConfig;
} SbSctSapCfg;

typedef struct SbDnsCfg {
    CmTptAddr dnsAddr;
    U8 useDnsLib, maxRtxCnt;
    U16 dnsTmOut;
} SbDnsCfg;

/* tIntTmr, in milliseconds, is the wait between bind attempts, and maxBndRetry is how many repeats
   sbLiBndTO() makes before it reports failure. */
typedef struct SbTSapReCfg {
    S16 spId;
    U8 maxBndRetry, spare1;
    U16 tIntTmr, spare2;
    SbDnsCfg sbDnsCfg;
} SbTSapReCfg;

typedef struct SbTSapCfg { /* 216 octets */
    U16 swtch;
    S16 suId;
    U8 sel, ent, inst, spare;
    U16 procId;
    U8 prior, route;
    MemoryId memId;
    /* The nmb of this list is what sbLiDelSap() takes off the layer's count of local addresses. */
    SbNetAddrLst srcNAddrLst;
    SbTSapReCfg reConfig;
} SbTSapCfg;

typedef struct SbCntrl { /* 20 octets */
    DateTime dt;
    U16 action, subAction;
    S16 sapId;
    U16 spare1;
    U32 dbgMask;
} SbCntrl;

typedef struct SbGenSta {
    U8 status, spare1;
    U16 spare2;
    U32 memSize, memAlloc;
    U16 nmbAssoc, nmbEndp, nmbLocalAddr, nmbPeerAddr;
} SbGenSta;

typedef struct SbSapSta {
    U16 swtch;
    U8 hlSt, spare1;
} SbSapSta;

typedef struct SbSysId {
    S16 mVer, mRev, bVer, bRev;
    U32 ptNmb; /* board address of the part-number text */
} SbSysId;

/* The biggest member of the status union, at 360 octets; it sets the size of SbSsta. */
typedef struct SbAssocSta {
    U32 assocId;
    U8 assocState, spare1;
    U16 spare2;
    SbNetAddrLst dstNAddrLst, srcNAddrLst;
    CmNetAddr priNAddr;
    U16 dstPort, srcPort;
} SbAssocSta;

typedef struct SbDtaSta {
    CmNetAddr dstNAddr;
    U16 dstPort, mtu;
    U32 assocId;
    U8 state, spare1;
    U16 rto;
} SbDtaSta;

/* Status record: which member of the union counts is the element's. */
typedef struct SbSsta { /* 372 octets */
    DateTime dt;
    S16 sapId;
    U16 spare1;
    /* Starts at octet 12 of the record for each element. Nothing in the record names the valid
       member, so the element has to be carried along with it. */
    union {
        SbGenSta genSta;
        SbSapSta sapSta;
        SbSysId sysId;
        SbAssocSta assocSta;
        SbDtaSta dtaSta;
    } s;
} SbSsta;

/* Must equal the number of fields in SbChunkSts, since chunkSts() uses it as an array length. A
   new counter also moves the offsets after the block in sts(). */
#define SB_NMB_CHUNK_STS 23
typedef struct SbChunkSts {
    U32 noInitTx, noInitReTx, noInitRx, noIAckTx, noIAckRx, noShDwnTx, noShDwnReTx, noShDwnRx,
        noShDwnAckTx, noShDwnAckReTx, noShDwnAckRx, noCookieTx, noCookieReTx, noCookieRx,
        noCkAckTx, noCkAckRx, noDataTx, noDataReTx, noDataRx, noDAckTx, noDAckRx, noShDwnCmpltTx,
        noShDwnCmpltRx;
} SbChunkSts;
typedef struct SbByteSts {
    U32 bytesTx, bytesRx;
} SbByteSts;
typedef struct SbDnsSts {
    U32 noQueryTx, noQueryReTx, noQueryRspRx;
} SbDnsSts;
typedef struct SbGenSts { /* 120 octets */
    DateTime dt;
    SbChunkSts sbChunkSts;
    SbByteSts sbByteSts;
    SbDnsSts sbDnsSts;
} SbGenSts;
typedef struct SbSctSapSts { /* 20 octets */
    U16 swtch, spare1;
    DateTime dt;
    SbByteSts sbByteSts;
} SbSctSapSts;
typedef struct SbTSapSts { /* 116 octets */
    U16 swtch, spare1;
    DateTime dt;
    SbChunkSts sbChunkSts;
    SbByteSts sbByteSts;
    /* Counts bind repeats across binds: sbLiBndTO() raises it together with the SAP's own retry
       count, but sbLiBindSap() resets only the latter. */
    U32 nmbBndRetry;
} SbTSapSts;

typedef struct SbSts { /* 140 octets */
    DateTime dt;
    Duration dura;
    S16 sapId;
    U16 action;
    union {
        SbGenSts genSts;
        SbSctSapSts sctSts;
        SbTSapSts tSts;
    } u;
} SbSts;

typedef struct SbUsta { /* 20 octets */
    CmAlarm alarm;
    S16 sapId;
    U16 swtch;
} SbUsta;

#define SB_TRC_HDR 16 /* t.trc up to evntParm */

/* The image's head: header, confirm status and reason. */
typedef struct SbHead {
    /* Lies ahead of SB_OFF_T, apart from the records, so the head and a record are set by separate
       calls on the same image. */
    Header hdr;
    CmStatus cfm;
} SbHead;

#ifdef __cplusplus
/* The walker of the SbMgmt records; `get` reads the image into the record. */
struct SbImgWalk : CmImgWalk {
    /* The methods that take an offset are building blocks for parts that occur in several places.
       Those without one walk a whole record at its fixed place. */
    void dt(U32 off, DateTime &d);
    void dura(U32 off, Duration &d);
    void netAddr(U32 off, CmNetAddr &a);
    void netAddrLst(U32 off, SbNetAddrLst &l);
    void tptAddr(U32 off, CmTptAddr &a);
    void head(SbHead &h);
    void genCfg(SbGenCfg &c);
    void sctSapCfg(SbSctSapCfg &c);
    void tSapCfg(SbTSapCfg &c);
    void cntrl(SbCntrl &c);
    void ssta(S16 elmnt, SbSsta &s); /* the element's member of the union */
    void sts(S16 elmnt, SbSts &s);
    void usta(SbUsta &u);
    void chunkSts(U32 off, SbChunkSts &c);
};

/* The same, one call each. */
void sbImgGetHead(const SbMgmt *m, SbHead *h);
/* The setters take a const record and change only the image. */
void sbImgSetHead(SbMgmt *m, const SbHead *h);
void sbImgGetGenCfg(const SbMgmt *m, SbGenCfg *c);
void sbImgSetGenCfg(SbMgmt *m, const SbGenCfg *c);
void sbImgGetSctSapCfg(const SbMgmt *m, SbSctSapCfg *c);
void sbImgSetSctSapCfg(SbMgmt *m, const SbSctSapCfg *c);
void sbImgGetTSapCfg(const SbMgmt *m, SbTSapCfg *c);
void sbImgSetTSapCfg(SbMgmt *m, const SbTSapCfg *c);
void sbImgGetCntrl(const SbMgmt *m, SbCntrl *c);
void sbImgSetCntrl(SbMgmt *m, const SbCntrl *c);
/* elmnt must be the one the image was written with; a different one reads the same octets under
   another layout. */
void sbImgGetSsta(const SbMgmt *m, S16 elmnt, SbSsta *s);
void sbImgSetSsta(SbMgmt *m, S16 elmnt, const SbSsta *s);
void sbImgGetSts(const SbMgmt *m, S16 elmnt, SbSts *s);
void sbImgSetSts(SbMgmt *m, S16 elmnt, const SbSts *s);
void sbImgGetUsta(const SbMgmt *m, SbUsta *u);
void sbImgSetUsta(SbMgmt *m, const SbUsta *u);
#endif

#endif /* SIGTRAN_SB_IMG_H */
