/*
 * SCTP user interface (SCT) between M3UA (the SCTP user) and SCTP, in packed form: the form a
 * primitive takes when the two layers run in different tasks. Every field is big-endian; a
 * packer prepends the fields last-first and an unpacker reads them first-first, so the packed
 * primitive reads front to back in the order of its arguments.
 *
 * Packers take the message in every case: a primitive with user data (vsInfo or data) packs its
 * fields in front of that message, or in a new one from the region and pool of `pst` when none
 * is handed in; the others get a new one. Unpackers also take the message: they free it, except
 * that the rest of a primitive with user data goes to the handler (null when the rest is empty).
 * Records (address lists, association parameters, status information) reach the handler as
 * pointers to the unpacker's copy, valid for the call.
 *
 * A field that cannot be packed or unpacked frees the message, is logged with SLogError (class
 * ERRCLS_ADD_RES "Packing failure" or ERRCLS_DEBUG "Unpacking failure", number ESCT(event,
 * step)) and its status is returned; an address count above SCT_MAX_NET_ADDRS is refused with
 * RFAILED, never stored.
 */
#ifndef SS7_SCT_H
#define SS7_SCT_H

#include "ss7/cm_tpt.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef U32 UConnId;
typedef U16 SctResult;
typedef U16 SctCause;
typedef U16 SctStatus;
typedef U16 SctPort;
typedef U16 SctStrmId;
typedef U8 SctTos;

#define EVTSCTBNDREQ 0x51
#define EVTSCTBNDCFM 0x52
#define EVTSCTASSOCREQ 0x54
#define EVTSCTASSOCIND 0x55
#define EVTSCTASSOCRSP 0x56
#define EVTSCTASSOCCFM 0x57
#define EVTSCTTERMREQ 0x58
#define EVTSCTTERMIND 0x59
#define EVTSCTTERMCFM 0x5A
#define EVTSCTSETPRIREQ 0x5B
#define EVTSCTSETPRICFM 0x5C
#define EVTSCTHBEATREQ 0x5D
#define EVTSCTHBEATCFM 0x5E
#define EVTSCTDATREQ 0x5F
#define EVTSCTDATIND 0x60
#define EVTSCTSTAREQ 0x61
#define EVTSCTSTACFM 0x62
#define EVTSCTSTAIND 0x63
#define EVTSCTFLCIND 0x64
#define EVTSCTENDPOPENREQ 0x65
#define EVTSCTENDPOPENCFM 0x66
#define EVTSCTENDPCLOSEREQ 0x67
#define EVTSCTENDPCLOSECFM 0x68

/* SLogError number of a failure: the event and the failing step (0 no message, 1.. packing
 * steps in packing order, 0x81.. unpacking steps in reading order). */
#define ESCT(evnt, step) (((ErrCode)(evnt) << 8) | (ErrCode)(step))

#define SCT_MAX_NET_ADDRS 8
#define SCT_MAX_HSTNAME 255

#define SCT_ASSOC_IND_INIT 1   /* association parameters from an INIT */
#define SCT_ASSOC_IND_COOKIE 2 /* association parameters from a COOKIE ECHO */

#define SCT_GET_ASSOC_INFO 4
#define SCT_GET_ADDR_INFO 5
#define SCT_GET_RTRV_INFO 6

typedef struct sctNetAddrLst {
    U32 nmb;
    CmNetAddr nAddr[SCT_MAX_NET_ADDRS];
} SctNetAddrLst;

typedef struct sctRtrvInfo {
    U32 nmbUnsentDgms;
    U32 nmbUnackDgms;
    U32 nmbUndelDgms;
    U32 lastAckTsn;
    U32 lastSentTsn;
} SctRtrvInfo;

typedef struct sctDatIndType {
    U8 type;
    U8 last;
    U16 seqNum;
    U32 tsn;
} SctDatIndType;

typedef struct sctInitParams {
    U32 iTag;
    U32 a_rwnd;
    U16 outStrms;
    U16 inStrms;
    U32 iTsn;
    U32 cookieLife;
    SctPort peerPort;
    SctPort localPort;
    SctNetAddrLst peerAddrLst;
    SctNetAddrLst localAddrLst;
    U16 supAddress;
    U8 hstNameLen;
    U8 hstName[SCT_MAX_HSTNAME]; /* on the wire from the last octet to the first */
} SctInitParams;

typedef struct sctCookieParams {
    UConnId spAssocId;
    UConnId suAssocId;
    SctPort peerPort;
    SctNetAddrLst peerAddrLst;
} SctCookieParams;

typedef struct sctAssocIndParams {
    U8 type; /* SCT_ASSOC_IND_INIT, SCT_ASSOC_IND_COOKIE; any other carries no parameters */
    union {
        SctInitParams initParams;
        SctCookieParams cookieParams;
    } t;
    SctTos tos;
} SctAssocIndParams;

typedef struct sctAssocInfo {
    S32 rwnd;
    U8 connSta;
    CmNetAddr priDstAddr;
    SctPort dstPort;
    SctNetAddrLst dstAddrLst;
} SctAssocInfo;

typedef struct sctAddrInfo {
    U16 rtt;
    U32 cwnd;
    U32 rto;
    Bool active;
} SctAddrInfo;

typedef struct sctStaInfo {
    U8 staType; /* SCT_GET_*; any other carries no information */
    union {
        SctAssocInfo assocInfo;
        SctAddrInfo addrInfo;
        SctRtrvInfo rtrvInfo;
    } u;
} SctStaInfo;

/* Handlers, one per primitive, with the arguments in wire order. */
typedef S16 (*SctBndReq)(Pst *pst, SuId suId, SpId spId);
typedef S16 (*SctBndCfm)(Pst *pst, SuId suId, SctResult result);
typedef S16 (*SctAssocReq)(Pst *pst, SpId spId, UConnId spEndpId, UConnId suAssocId,
                           CmNetAddr *priDstNAddr, SctPort dstPort, SctStrmId outStrms,
                           SctNetAddrLst *dstNAddrLst, SctNetAddrLst *srcNAddrLst, SctTos tos,
                           Buffer *vsInfo);
typedef S16 (*SctAssocInd)(Pst *pst, SuId suId, UConnId suEndpId, SctAssocIndParams *assocParams,
                           Buffer *vsInfo);
typedef S16 (*SctAssocRsp)(Pst *pst, SpId spId, UConnId spEndpId, SctAssocIndParams *assocParams,
                           SctTos tos, SctResult result, Buffer *vsInfo);
typedef S16 (*SctAssocCfm)(Pst *pst, SuId suId, UConnId suAssocId, UConnId spAssocId,
                           SctNetAddrLst *dstNAddrLst, SctPort dstPort, SctStrmId outStrms,
                           Buffer *vsInfo);
typedef S16 (*SctTermReq)(Pst *pst, SpId spId, UConnId assocId, U8 assocIdType, Bool abrtFlg);
typedef S16 (*SctTermInd)(Pst *pst, SuId suId, UConnId assocId, U8 assocIdType, SctStatus status,
                          SctCause cause, SctRtrvInfo *rtrvInfo);
typedef S16 (*SctTermCfm)(Pst *pst, SuId suId, UConnId suAssocId, SctResult result,
                          SctCause cause);
typedef S16 (*SctSetPriReq)(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr);
typedef S16 (*SctSetPriCfm)(Pst *pst, SuId suId, UConnId suAssocId, SctResult result,
                            SctCause cause);
typedef S16 (*SctHBeatReq)(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr,
                           U16 intervalTime, SctStatus status);
typedef S16 (*SctHBeatCfm)(Pst *pst, SuId suId, UConnId suAssocId, CmNetAddr *dstNAddr,
                           SctStatus status, SctResult result, SctCause cause);
typedef S16 (*SctDatReq)(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr,
                         SctStrmId strmId, Bool unorderFlg, Bool nobundleFlg, U16 lifeTime,
                         U32 protId, Buffer *mBuf);
typedef S16 (*SctDatInd)(Pst *pst, SuId suId, UConnId suAssocId, SctStrmId strmId,
                         SctDatIndType *indType, U32 protId, Buffer *mBuf);
typedef S16 (*SctStaReq)(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr, U8 staType);
typedef S16 (*SctStaCfm)(Pst *pst, SuId suId, UConnId suAssocId, CmNetAddr *dstNAddr,
                         SctResult result, SctCause cause, SctStaInfo *staInfo);
typedef S16 (*SctStaInd)(Pst *pst, SuId suId, UConnId suAssocId, UConnId spAssocId,
                         CmNetAddr *dstNAddr, SctStatus status, SctCause cause, Buffer *mBuf);
typedef S16 (*SctFlcInd)(Pst *pst, SuId suId, UConnId suAssocId, Reason reason);
typedef S16 (*SctEndpOpenReq)(Pst *pst, SpId spId, UConnId suEndpId, SctPort port,
                              SctNetAddrLst *srcNAddrLst);
typedef S16 (*SctEndpOpenCfm)(Pst *pst, SuId suId, UConnId suEndpId, UConnId spEndpId,
                              SctResult result, SctCause cause);
typedef S16 (*SctEndpCloseReq)(Pst *pst, SpId spId, UConnId endpId, U8 endpIdType);
typedef S16 (*SctEndpCloseCfm)(Pst *pst, SuId suId, UConnId suEndpId, SctResult result,
                               SctCause cause);

/* Records. */
S16 cmPkSctNetAddrLst(SctNetAddrLst *lst, Buffer *mBuf);
S16 cmUnpkSctNetAddrLst(SctNetAddrLst *lst, Buffer *mBuf);
S16 cmPkSctRtrvInfo(SctRtrvInfo *info, Buffer *mBuf);
S16 cmUnpkSctRtrvInfo(SctRtrvInfo *info, Buffer *mBuf);
S16 cmPkSctDatIndType(SctDatIndType *indType, Buffer *mBuf);
S16 cmUnpkSctDatIndType(SctDatIndType *indType, Buffer *mBuf);
S16 cmPkSctAssocIndParams(SctAssocIndParams *params, Buffer *mBuf);
S16 cmUnpkSctAssocIndParams(SctAssocIndParams *params, Buffer *mBuf);
S16 cmPkSctStaInfo(SctStaInfo *info, Buffer *mBuf);
S16 cmUnpkSctStaInfo(SctStaInfo *info, Buffer *mBuf);

/* Primitives. */
S16 cmPkSctBndReq(Pst *pst, SuId suId, SpId spId);
S16 cmPkSctBndCfm(Pst *pst, SuId suId, SctResult result);
S16 cmPkSctAssocReq(Pst *pst, SpId spId, UConnId spEndpId, UConnId suAssocId,
                    CmNetAddr *priDstNAddr, SctPort dstPort, SctStrmId outStrms,
                    SctNetAddrLst *dstNAddrLst, SctNetAddrLst *srcNAddrLst, SctTos tos,
                    Buffer *vsInfo);
S16 cmPkSctAssocInd(Pst *pst, SuId suId, UConnId suEndpId, SctAssocIndParams *assocParams,
                    Buffer *vsInfo);
S16 cmPkSctAssocRsp(Pst *pst, SpId spId, UConnId spEndpId, SctAssocIndParams *assocParams,
                    SctTos tos, SctResult result, Buffer *vsInfo);
S16 cmPkSctAssocCfm(Pst *pst, SuId suId, UConnId suAssocId, UConnId spAssocId,
                    SctNetAddrLst *dstNAddrLst, SctPort dstPort, SctStrmId outStrms,
                    Buffer *vsInfo);
S16 cmPkSctTermReq(Pst *pst, SpId spId, UConnId assocId, U8 assocIdType, Bool abrtFlg);
S16 cmPkSctTermInd(Pst *pst, SuId suId, UConnId assocId, U8 assocIdType, SctStatus status,
                   SctCause cause, SctRtrvInfo *rtrvInfo);
S16 cmPkSctTermCfm(Pst *pst, SuId suId, UConnId suAssocId, SctResult result, SctCause cause);
S16 cmPkSctSetPriReq(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr);
S16 cmPkSctSetPriCfm(Pst *pst, SuId suId, UConnId suAssocId, SctResult result, SctCause cause);
S16 cmPkSctHBeatReq(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr,
                    U16 intervalTime, SctStatus status);
S16 cmPkSctHBeatCfm(Pst *pst, SuId suId, UConnId suAssocId, CmNetAddr *dstNAddr,
                    SctStatus status, SctResult result, SctCause cause);
S16 cmPkSctDatReq(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr, SctStrmId strmId,
                  Bool unorderFlg, Bool nobundleFlg, U16 lifeTime, U32 protId, Buffer *mBuf);
S16 cmPkSctDatInd(Pst *pst, SuId suId, UConnId suAssocId, SctStrmId strmId,
                  SctDatIndType *indType, U32 protId, Buffer *mBuf);
S16 cmPkSctStaReq(Pst *pst, SpId spId, UConnId spAssocId, CmNetAddr *dstNAddr, U8 staType);
S16 cmPkSctStaCfm(Pst *pst, SuId suId, UConnId suAssocId, CmNetAddr *dstNAddr,
                  SctResult result, SctCause cause, SctStaInfo *staInfo);
S16 cmPkSctStaInd(Pst *pst, SuId suId, UConnId suAssocId, UConnId spAssocId, CmNetAddr *dstNAddr,
                  SctStatus status, SctCause cause, Buffer *mBuf);
S16 cmPkSctFlcInd(Pst *pst, SuId suId, UConnId suAssocId, Reason reason);
S16 cmPkSctEndpOpenReq(Pst *pst, SpId spId, UConnId suEndpId, SctPort port,
                       SctNetAddrLst *srcNAddrLst);
S16 cmPkSctEndpOpenCfm(Pst *pst, SuId suId, UConnId suEndpId, UConnId spEndpId,
                       SctResult result, SctCause cause);
S16 cmPkSctEndpCloseReq(Pst *pst, SpId spId, UConnId endpId, U8 endpIdType);
S16 cmPkSctEndpCloseCfm(Pst *pst, SuId suId, UConnId suEndpId, SctResult result,
                        SctCause cause);

S16 cmUnpkSctBndReq(SctBndReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctBndCfm(SctBndCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctAssocReq(SctAssocReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctAssocInd(SctAssocInd func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctAssocRsp(SctAssocRsp func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctAssocCfm(SctAssocCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctTermReq(SctTermReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctTermInd(SctTermInd func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctTermCfm(SctTermCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctSetPriReq(SctSetPriReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctSetPriCfm(SctSetPriCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctHBeatReq(SctHBeatReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctHBeatCfm(SctHBeatCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctDatReq(SctDatReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctDatInd(SctDatInd func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctStaReq(SctStaReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctStaCfm(SctStaCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctStaInd(SctStaInd func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctFlcInd(SctFlcInd func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctEndpOpenReq(SctEndpOpenReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctEndpOpenCfm(SctEndpOpenCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctEndpCloseReq(SctEndpCloseReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkSctEndpCloseCfm(SctEndpCloseCfm func, Pst *pst, Buffer *mBuf);

#ifdef __cplusplus
}
#endif

#endif /* SS7_SCT_H */
