/*
 * The SCTP layer (entity 22 of the sigtran module): its global block, the control blocks of its
 * SAPs, local addresses, endpoints, associations and paths, the timer events, and the functions
 * the layer's files share. The association machine and the chunk procedures build on these
 * blocks; what they need first is here (states, timers, paths, the local connection).
 */
#ifndef SIGTRAN_SB_H
#define SIGTRAN_SB_H

#include "sb_img.h"
#include "ss7/cm_lib.h"
#include "ss7/ss_rt.h"

namespace sigtran {

constexpr Ent kEntSctp = 22;
constexpr Ent kEntM3ua = 21;
constexpr Ent kEntLm = 14;    /* the host's layer manager */
constexpr Ent kEntLmAlt = 136;
constexpr Ent kEntHm = 25;    /* the health monitor's run and link state events */
constexpr Ent kEntTrace = 47; /* the host's trace channel */

/* association states */
enum : U8 {
    SB_ST_CLOSED = 0,
    SB_ST_COOKIE_WAIT = 2,
    SB_ST_ESTABLISHED = 3,
    SB_ST_COOKIE_SENT = 4,
    SB_ST_SDOWN_PEND = 5,
    SB_ST_SDOWN_SENT = 6,
    SB_ST_SDOWN_RCVD = 7,
    SB_ST_SDOWNACK_SENT = 8,
    SB_ST_AWTDNS_RSP_COKIE = 9,
    SB_ST_AWTDNS_RSP_COOKIEACK = 10,
};

/* timer events */
enum : S16 {
    SB_TMR_LIFETIME = 0,
    SB_TMR_T3RTX,
    SB_TMR_ACKDELAY,
    SB_TMR_SHUTDOWN,
    SB_TMR_INIT,
    SB_TMR_COOKIE,
    SB_TMR_HBEAT,
    SB_TMR_KEY,
    SB_TMR_TSAP_BND,
    SB_TMR_FREEZE,
    SB_TMR_MTU_INC,
    SB_TMR_MTU_INC_UP,
    SB_TMR_SHUTDOWNACK,
    SB_TMR_AWT_DNS_RSP,
    SB_TMR_BUNDLE,
    SB_TMR_SDOWNGUARD,
    SB_TMR_EVENTS
};
constexpr U16 kTqSize = 201;
constexpr U16 kMtuIncTicks = 361, kMtuIncUpTicks = 61;
constexpr U16 kUdpPort = 9899;
constexpr U8 SB_SERV_UDP = 0; /* serviceType: SCTP over UDP */

/* debug mask bits */
constexpr U32 DBG_INIT = 0x1, DBG_LM = 0x2, DBG_UI = 0x4, DBG_LI = 0x8, DBG_TMR = 0x40,
              DBG_DNS = 0x100, DBG_BUF = 0x1000, DBG_OUT = 0x8000;

/* error classes of SLogError */
constexpr ErrCls kErrInt = 2, kErrDebug = 4;

/* alarm categories, events, causes */
constexpr U16 LCM_CATEGORY_PROTOCOL = 1, LCM_CATEGORY_INTERFACE = 2, LCM_CATEGORY_RESOURCE = 4;
constexpr U16 LCM_EVENT_UI_INV_EVT = 1, LCM_EVENT_LI_INV_EVT = 2, LCM_EVENT_DMEM_ALLOC_FAIL = 12,
              LCM_EVENT_SMEM_ALLOC_FAIL = 13, LSB_EVENT_TRANSPORT_LOST = 269,
              LSB_EVENT_ADDR_LIMIT = 270, LSB_EVENT_PROTOCOL = 256;
constexpr U16 LCM_CAUSE_INV_SAP = 2, LCM_CAUSE_INV_SUID = 4, LCM_CAUSE_INV_PAR_VAL = 13,
              LCM_CAUSE_MEM_ALLOC_FAIL = 15, LSB_CAUSE_REOPEN_FAILED = 257,
              LSB_CAUSE_ADDR_DROPPED = 266;

struct SbLocalAddrCb {
    CmHashListEnt hlEnt;
    CmNetAddr ownAddr; /* the key: 20 octets */
    SuId suId;
    U32 suConId, spConId, suOtherConId, spOtherConId;
    Bool connected, otherConnected;
    U8 conRetryAttempt;
};

struct SbAddrCb { /* a path: one destination through one local address */
    CmLList lstEntry;
    SpId spId;
    U32 endpId, spAssocId;
    U16 rto;
    Bool active, confirmed, sndTo, rcvFrom;
    U16 mtuIdx;
    CmTimer t3rtx, hBeatTmr;
    CmNetAddr addr;
    U16 port;
    SbLocalAddrCb *localConn;
};

struct SctRtrvInfo {
    U32 nmbUnsentDgms, nmbUnackDgms, nmbUndelDgms, lastAckTsn, lastSentTsn;
};

/* ---- the SCT interface's argument types (in memory, never on a wire) ---- */
struct SctInitParams {
    U32 iTag, a_rwnd;
    U16 outStrms, inStrms;
    U32 iTsn, cookieLife;
    U16 peerPort, localPort;
    SbNetAddrLst peerAddrLst, localAddrLst;
    U16 supAddress;
    U8 hstNameLen;
    U8 hstName[255];
};
struct SctCookieParams {
    U32 spAssocId, suAssocId;
    U16 peerPort;
    SbNetAddrLst peerAddrLst;
};
struct SctAssocIndParams {
    U8 type; /* 1 INIT parameters, 2 COOKIE parameters */
    U8 tos;
    union {
        SctInitParams initParams;
        SctCookieParams cookieParams;
    } t;
};
struct SctAssocInfo {
    S32 rwnd;
    U8 connSta;
    U16 dstPort;
    CmNetAddr priDstAddr;
    SbNetAddrLst dstAddrLst;
};
struct SctAddrInfo {
    U8 active;
    U16 rtt;
    U32 cwnd, rto;
};
struct SctStaInfo {
    U8 staType;
    union {
        SctAssocInfo assocInfo;
        SctAddrInfo addrInfo;
        SctRtrvInfo rtrvInfo;
    } u;
};
struct SctDatIndType {
    U8 type, last;
    U16 seqNum;
    U32 tsn;
};

struct SbSctAssocCb {
    SpId spId;
    U32 endpId, suAssocId, spAssocId;
    U8 assocState;
    Bool flcFlg, lowerFlc;
    U32 peerInitTag, ownInitTag;
    U16 localPort, peerPort;
    SbLocalAddrCb *localConn;
    U8 tos;
    CmTimer timer;                /* the association timer (INIT, COOKIE, SHUTDOWN, FREEZE...) */
    CmLListCp addrLst;            /* the paths, SbAddrCb */
    SbAddrCb *pri;
    U32 nextLocalTsn, cumTsn;
    SctRtrvInfo rtrv;             /* what the user can retrieve once the association is gone */
};

struct SbSctEndpCb {
    SbNetAddrLst localAddrLst;
    U16 port;
    SpId spId;
    U32 suEndpId, spEndpId;
};

struct SbSctSapCb {
    SuId suId;
    U8 sapState;
    SbSctSapCfg sctSapCfg;
    SbSctSapSts sctSts;
    Pst sctPst;
};

struct SbTSapCb {
    SbTSapCfg tSapCfg;
    SbTSapSts tSts;
    U8 sapState;
    U8 nmbBndRetry;
    Bool ipv4_any, ipv6_any;
    CmTimer timer;
    Pst tPst;
};

struct SbDnsInfo {
    U8 dnsState;
    SuId suId;
    U32 suConId, spConId;
};

struct SbTskInit {
    Ent ent;
    Inst inst;
    Region region;
    Pool pool;
    Reason reason;
    Bool cfgDone, acnt, usta, trc;
    U32 dbgMask;
    ProcId procId;
    Pst lmPst;
};

struct SbGlobalCb {
    SbTskInit sbInit;
    U32 keyMD5[4], oldKeyMD5[4]; /* the cookie secrets (128 bits each) */
    SbGenCfg genCfg;
    SbSctSapCb **sctSaps;
    SbTSapCb **tSaps;
    SbSctAssocCb **assocCb;
    SbSctEndpCb **endpCb;
    void **addrPortCb;
    SbLocalAddrCb **localAddrCb;
    CmTqCp sbTqCp;
    CmTqType sbTq[kTqSize];
    CmTimer keyTmr;
    SbGenSts genSts;
    SbGenSta genSta;
    CmHashListCp addrPortHl, localAddrHl, assocMapHl;
    Bool hlInit[3];
    SbMgmt sbMgmt; /* the request whose confirm is still owed */
    Pst cfmPst;
    CmTimer mtuIncTmr, mtuIncTmrUp;
    U32 txChunks, rxChunks;
    SbDnsInfo dnsInfo;
    SbNetAddrLst ownHstAddrLst;
    Bool tmrReg;   /* the layer tick is registered */
    S16 tmrPeriod; /* with this period */
};

extern SbGlobalCb sbGlobalCb;

/* ---- the lower interface's argument types ---- */
struct CmIpHdrTkn {
    U8 pres, val;
    U16 spare;
};
struct CmIpHdrParm {
    U8 type; /* 4 IPv4, 6 IPv6, 0 none */
    struct {
        CmIpHdrTkn proto, dfBit, tos, ttl;
    } ipv4;
};
struct CmTptParam {
    U8 type;
    U8 numOpts;
    struct {
        U32 level, option, value;
    } opt[8];
};
struct CmIcmpFilter {
    U8 type, icmpMsgFlag, allMsg, protocol, num;
};

/* ---- layer start, tick, timers (sb_tmr.cpp) ---- */
S16 sbActvInit(Ent ent, Inst inst, Region region, Reason reason);
S16 sbActvTmr(void);
S16 sbTmrEvnt(PTR cb, S16 evnt);
const char *sbTimerName(S16 evnt); /* "SB_TMR_LIFETIME       0x0", null past the table */
void sbStartTmr(CmTimer *tmr, PTR cb, S16 evnt, U32 ticks);
void sbStopTmr(CmTimer *tmr);
U32 sbMsTicks(U16 ms); /* ms / 100 + 1 */
void SbVsockCongInd(U8 congType);
void sbSetTos(U32 spAssocId, U8 tos);
void sbInterfaceDown(U32 addr);
S16 sbInitExt(void);
/* the association procedures' timer expiries (association issue seams) */
S16 sbAsFreezeTO(SbSctAssocCb *assoc);
void sbAsFreeAssoc(SbSctAssocCb *assoc);

/* ---- layer management (sb_lm.cpp, sb_lmutil.cpp) ---- */
S16 SbMiLsbCfgReq(Pst *pst, SbMgmt *cfg);
S16 SbMiLsbCntrlReq(Pst *pst, SbMgmt *cntrl);
S16 SbMiLsbStaReq(Pst *pst, SbMgmt *sta);
S16 SbMiLsbStsReq(Pst *pst, Action action, SbMgmt *sts);
S16 sbActvTsk(Pst *pst, Buffer *mBuf);
S16 sbLmSendCfm(Pst *reqPst, U8 cfmType, const Header *reqHdr, U16 status, U16 reason,
                SbMgmt *cfm);
void sbLmGenAlarm(U16 category, U16 event, U16 cause, S16 sapId, U16 swtch);
void sbTrcBuf(SuId suId, U16 evnt, Buffer *mBuf);
void sbLmShutdown(void);
void sbLmUndo(U8 level);
void sbDetDuration(const DateTime *start, const DateTime *end, Duration *dura);
S16 sbGetSid(SbSysId *sysId);
bool sbPending(void);            /* a request waits for the lower layer */
void sbClearPending(void);
void sbLogError(ErrCls cls, ErrCode code, S32 value, const char *text);
void sbDebug(U32 bit, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
bool sbAlloc(void **p, U32 size);  /* from the layer's memory, counted in memAlloc */
void sbFree(void *p, U32 size);
bool sbTSapOk(SuId suId);          /* 0 <= suId < maxNmbTSaps */
SbTSapCb *sbTSap(SuId suId);       /* null when out of range or not configured */
SbSctSapCb *sbSctSap(SpId spId);
void sbUiUnbindSap(SpId spId);
enum : U8 { SB_CFM_CFG = 1, SB_CFM_CNTRL = 2, SB_CFM_STS = 3, SB_CFM_STA = 4 };
/* Confirms the pending control request to the layer manager (smPst of the configuration). */
void sbLmPendingCfm(U16 status, U16 reason);

/* ---- lower interface (sb_li.cpp, sb_lind.cpp) ---- */
S16 sbLiBindSap(SuId suId, SbMgmt *cntrl);
S16 sbLiBndTO(SbTSapCb *tSap);
S16 sbLiOpenServer(SbTSapCb *tSap, SbLocalAddrCb *la);
S16 sbOpenDnsServer(SbTSapCb *tSap);
S16 sbLiUnbindSap(SuId suId);
S16 sbLiDelSap(SuId suId, SbMgmt *cntrl);
S16 sbLiSend(SbLocalAddrCb *la, const CmNetAddr *addr, Buffer *mBuf, Bool df, U8 tos,
             SbAddrCb *addrCb);
/* Whether DF stays set for a packet of len octets to the address (with path-MTU discovery, only
 * when the datagram fits the path); false when the path MTU cannot be found. */
bool sbLiKeepDf(U32 len, const CmNetAddr *addr, SbAddrCb *addrCb, Bool *df);
/* The path-MTU service's answers sbLiSend needs (its own issue builds the service). */
U16 sbMtuOf(U16 mtuIdx);
bool sbMtuQueryDf(const CmNetAddr *addr, U32 size, Bool *df);
S16 SbLiHitBndCfm(Pst *pst, SuId suId, U8 status);
S16 SbLiHitConCfm(Pst *pst, SuId suId, U32 suConId, U32 spConId, CmTptAddr *localAddr);
S16 SbLiHitDiscInd(Pst *pst, SuId suId, U8 choice, U32 conId, Reason reason);
S16 SbLiHitDiscCfm(Pst *pst, SuId suId, U8 choice, U32 conId, Action action);
S16 SbLiHitUDatInd(Pst *pst, SuId suId, U32 suConId, CmTptAddr *srcAddr, CmTptAddr *dstAddr,
                   CmIpHdrParm *hdrParm, Buffer *mBuf);
/* The packet's next step once the lower interface took it (packet validation's seam). */
S16 sbVaDatInd(CmNetAddr *src, CmNetAddr *dst, U32 suConId, Buffer *mBuf, U8 tos);
struct SbRxCounts {
    U32 packets, octets, badChecksum, released;
};
extern SbRxCounts sbRxCounts;

/* ---- selector matrices (sb_mt.cpp) ---- */
S16 SbLiHitBndReq(Pst *pst, SuId suId, SpId spId);
S16 SbLiHitServOpenReq(Pst *pst, SpId spId, U32 servConId, CmTptAddr *servTAddr,
                       CmTptParam *tPar, CmIcmpFilter *icmpFilter, U8 srvcType);
S16 SbLiHitUDatReq(Pst *pst, SpId spId, U32 spConId, CmTptAddr *remAddr, CmTptAddr *srcAddr,
                   CmIpHdrParm *hdrParm, CmTptParam *tPar, Buffer *mBuf);
S16 SbLiHitDiscReq(Pst *pst, SpId spId, U8 choice, U32 conId, Action action, CmTptParam *tPar);
S16 SbMiLsbCfgCfm(Pst *pst, SbMgmt *cfm);
S16 SbMiLsbCntrlCfm(Pst *pst, SbMgmt *cfm);
S16 SbMiLsbStaCfm(Pst *pst, SbMgmt *cfm);
S16 SbMiLsbStsCfm(Pst *pst, SbMgmt *cfm);
S16 SbMiLsbStaInd(Pst *pst, SbMgmt *usta);
S16 SbMiLsbTrcInd(Pst *pst, SbMgmt *trc);
/* The SCT primitives to the user (each through its matrix, slot 1 the user's ItLiSct*). */
S16 SbUiSctBndCfm(Pst *pst, SuId suId, U8 result);
S16 SbUiSctEndpOpenCfm(Pst *pst, SuId suId, U32 suEndpId, U32 spEndpId, U8 result, U8 cause);
S16 SbUiSctEndpCloseCfm(Pst *pst, SuId suId, U32 suEndpId, U8 result, U8 cause);
S16 SbUiSctAssocInd(Pst *pst, SuId suId, U32 suEndpId, SctAssocIndParams *assocParams, Buffer *mBuf);
S16 SbUiSctAssocCfm(Pst *pst, SuId suId, U32 suAssocId, U32 spAssocId, SbNetAddrLst *dstNAddrLst, U16 dstPort,
                    U16 outStrms, Buffer *mBuf);
S16 SbUiSctTermInd(Pst *pst, SuId suId, U32 assocId, U8 assocIdType, U8 status, U8 cause,
                   SctRtrvInfo *rtrvInfo);
S16 SbUiSctTermCfm(Pst *pst, SuId suId, U32 suAssocId, U8 result, U8 cause);
S16 SbUiSctSetPriCfm(Pst *pst, SuId suId, U32 suAssocId, U8 result, U8 cause);
S16 SbUiSctHBeatCfm(Pst *pst, SuId suId, U32 suAssocId, CmNetAddr *dstNAddr, U8 status, U8 result, U8 cause);
S16 SbUiSctDatInd(Pst *pst, SuId suId, U32 suAssocId, U16 strmId, SctDatIndType *indType, U32 protId,
                  Buffer *mBuf);
S16 SbUiSctStaCfm(Pst *pst, SuId suId, U32 suAssocId, CmNetAddr *dstNAddr, U8 result, U8 cause,
                  SctStaInfo *staInfo);
S16 SbUiSctStaInd(Pst *pst, SuId suId, U32 suAssocId, U32 spAssocId, CmNetAddr *dstNAddr,
                  U8 status, U8 cause, Buffer *mBuf);
S16 SbUiSctFlcInd(Pst *pst, SuId suId, U8 reason);

/* ---- checksums, cookie MAC, random words (sb_ckm.cpp) ---- */
U32 sbChecksum32(U32 checksum, const U8 *buf, U32 len, U8 checksumType);
S16 sbGen128MAC(const U8 *input, U32 len, U8 signature[16]);
S16 sbRand32(U8 type, U32 *v);
void sbMd5(const U8 *input, U32 len, U8 digest[16]);
/* CRC32c of the packet with its checksum field taken as zero, octet-reversed as stored. */
U32 sbPacketCrc(const U8 *pkt, U32 len);

} // namespace sigtran

#endif /* SIGTRAN_SB_H */
