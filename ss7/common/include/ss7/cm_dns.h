/*
 * DNS stub resolver: builds A and SRV queries for one configured server, hands them to the
 * user's send function and decodes the server's responses (RFC 1035 message format, RFC 2782
 * service records) into a fixed response record for the user's receive function. It keeps no
 * timers and sends nothing on its own: the user retransmits and aborts.
 *
 * The send and receive functions are the resolver's only way out, so a test or another transport
 * can stand in for the runtime's UDP port. The send function takes the query message whatever
 * it answers; anything but ROK fails the request, which then holds no id.
 *
 * Request ids. The id a request is known by to the user (`requestId`, also reported in the
 * response header) is a slot of the request-id list, given out most recently freed first. The id
 * on the wire is a different, unpredictable 16-bit value chosen per request: a counter hashed with
 * a per-resolver key (lookup2), mixed with a random source when one is installed with
 * cmDnsSetRandFunc; no two outstanding requests share one. A response is matched by its wire id.
 *
 * cmDnsPrcDnsRsp copies the datagram and leaves it to the caller.
 */
#ifndef SS7_CM_DNS_H
#define SS7_CM_DNS_H

#include "ss7/cm_gen.h"
#include "ss7/cm_tpt.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CM_DNS_STATE_UNINIT 0
#define CM_DNS_STATE_INIT 1

#define CM_DNS_NAME_LEN 64   /* name fields of the question and the records */
#define CM_DNS_MAX_ANS 10    /* answer records handed over */
#define CM_DNS_QUERY_MAX 512 /* room a query is built in */
#define CM_DNS_HDR_LEN 12

#define CM_DNS_TYPE_A 1
#define CM_DNS_TYPE_CNAME 5
#define CM_DNS_TYPE_SRV 33
#define CM_DNS_CLASS_IN 1

#define CM_DNS_NMB_SRVCS 9
#define CM_DNS_NMB_PROTOS 6

#define CM_DNS_REQID_NONE 0xFFFF   /* nxtRequestId: no id free */
#define CM_DNS_REQID_BUSY 0xFFFE   /* indx of an outstanding id */
#define CM_DNS_MAX_REQIDS 0xFFFD   /* largest request-id list */

typedef struct cmDnsDbgInfo {
    U32 dbgMask;
    Txt *prntBuf;
    const Txt *layerName;
} CmDnsDbgInfo;

struct cmDnsResponse;

/* Sends `mBuf` to the server; the message is the function's whatever it answers. */
typedef S16 (*CmDnsTxFunc)(PTR usrTxFuncParam, CmTptAddr *dnsTptAddr, Buffer *mBuf);
/* A decoded response for the request whose user pointer is `usrEntry`; its result is ignored. */
typedef S16 (*CmDnsRxFunc)(PTR usrEntry, struct cmDnsResponse *dnsRsp);
/* Random words for the wire ids. */
typedef U32 (*CmDnsRandFunc)(PTR ctx);

typedef struct cmDnsReqIdLst {
    U16 indx;   /* next free id while free, CM_DNS_REQID_BUSY while outstanding */
    U16 txId;   /* the id on the wire while outstanding */
    PTR usrPtr; /* the user's pointer while outstanding */
} CmDnsReqIdLst;

typedef struct cmDnsCb {
    U8 state;
    CmTptAddr dnsTptAddr;
    CmDnsTxFunc txFunc;
    CmDnsRxFunc rxFunc;
    Mem sMem;
    EntityId tapaEnt;
    U16 entId;
    U16 requestIdLstSz;
    U16 nxtRequestId;
    CmDnsDbgInfo dbgInfo;
    CmDnsReqIdLst **dnsReqLst;
    U32 idKey;              /* key of the wire-id hash */
    U32 idCtr;              /* counter it hashes */
    CmDnsRandFunc randFunc; /* optional random source */
    PTR randCtx;
} CmDnsCb;

typedef struct cmDnsQueryInfo {
    U8 qNameLen;
    U8 service;  /* SRV: index in the service table */
    U8 protocol; /* SRV: index in the protocol table */
    U8 qName[CM_DNS_NAME_LEN]; /* dotted, not terminated */
    U16 qType;
    U16 qclass;
} CmDnsQueryInfo;

typedef struct cmDnsCtrlMsgHdr {
    U16 requestId; /* the user's request id */
    U8 msgType;    /* QR: 1 response */
    U8 opCode;
    U8 isAuth;
    U8 isTrunc;
    U8 qryRecursive;
    U8 recurAvl;
    U8 responseCode;
    U16 qdCount;
    U16 anCount;
    U16 nsCount;
    U16 arCount;
} CmDnsCtrlMsgHdr;

typedef struct cmDns1035RR {
    U8 nameLen;
    U8 name[CM_DNS_NAME_LEN];
    U16 type;
    U16 qclass;
    U32 ttl;
    U32 rdata; /* A: the IPv4 address */
} CmDns1035RR;

typedef struct cmDns2782RR {
    U8 service;  /* those of the question */
    U8 protocol;
    U8 nameLen;
    U8 name[CM_DNS_NAME_LEN];
    U32 ttl;
    U16 qclass;
    U16 priority;
    U16 weight;
    U16 port;
    U8 targetLen;
    U8 target[CM_DNS_NAME_LEN];
} CmDns2782RR;

/* An answer: an RFC 1035 record for an A question, an SRV record for an SRV question. */
typedef union cmDnsRecord {
    CmDns1035RR rsrcRcrd;
    CmDns2782RR srvRcrd;
} CmDnsRecord;

typedef struct cmDnsResponse {
    CmDnsCtrlMsgHdr header;
    CmDnsQueryInfo queryInfo;
    CmDnsRecord ans[CM_DNS_MAX_ANS];
    CmDns1035RR auth; /* not decoded */
    CmDns1035RR add;  /* not decoded */
} CmDnsResponse;

S16 cmDnsInitDnsCb(CmDnsCb *dnsCb, CmDnsDbgInfo *dbgInfo, CmTptAddr *dnsTptAddr,
                   CmDnsTxFunc txFunc, CmDnsRxFunc rxFunc, Mem *sMem, U16 entId,
                   EntityId *tapaEnt, U16 reqIdLstSz);
void cmDnsDeInitDnsCb(CmDnsCb *dnsCb);
/* Installs a random source (null: the hashed counter alone) for an initialised resolver. */
S16 cmDnsSetRandFunc(CmDnsCb *dnsCb, CmDnsRandFunc randFunc, PTR ctx);
S16 cmDnsGenRslvReq(CmDnsCb *dnsCb, PTR usrTxFuncParam, CmDnsQueryInfo *queryInfo, PTR usrPtr,
                    U16 *requestId, Mem *dMem);
S16 cmDnsPrcDnsRsp(CmDnsCb *dnsCb, CmTptAddr *srcTptAddr, Buffer *mBuf);
void cmDnsAbortRslvReq(CmDnsCb *dnsCb, U16 requestId);

#ifdef __cplusplus
}
#endif

#endif /* SS7_CM_DNS_H */
