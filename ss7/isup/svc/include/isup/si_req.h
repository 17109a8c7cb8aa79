/*
 * Requests of the service interface as they travel after their event octet: the fixed fields of
 * each request in their order, then (all but the raw message) the body and eight extension
 * elements. Shared by the layer's unpackers and by the host's packer for test programs.
 */
#ifndef ISUP_SI_REQ_H
#define ISUP_SI_REQ_H

#include "isup/si_body.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Request events. */
#define SI_UI_CONREQ 12
#define SI_UI_CONRSP 15
#define SI_UI_DATREQ 20
#define SI_UI_RAWREQ 44
#define SI_UI_RESMREQ 52
#define SI_UI_SUSPREQ 56
#define SI_UI_CNSTREQ 88
#define SI_UI_RELREQ 92
#define SI_UI_RELRSP 95
#define SI_UI_FACREQ 104
#define SI_UI_STATREQ 120

/* The fixed fields of every request. */
typedef struct {
    SpId spId;
    U32 suInstId;
    U32 spInstId;
    U8 cirSelFlg;
    U8 evntType;
    U8 globalFlg;
    U8 newState;
    U32 circuit;
} SiReqHdr;

/* Field kinds of a request layout. */
enum { SI_RF_SPID = 1, SI_RF_SUINST, SI_RF_SPINST, SI_RF_CIRSEL, SI_RF_CIRCUIT, SI_RF_EVNT,
       SI_RF_GLOBAL };

typedef struct {
    U8 event;
    U8 nmbFlds;
    U8 flds[6];
    U16 errFld0;   /* the first field's error number, the next ones following on */
    U16 errEvnt;   /* evntType's own number (0: the running one) */
    U16 errExt;    /* an extension element that fails */
    U16 errNotCfg; /* an extension element present while not configured (0: always taken) */
} SiReqDef;

/* The layout of a request event; null for an event that is none of the requests above. */
const SiReqDef *siReqDef(U8 event);
/* The body a request carries by its event and type; null for the raw message. */
const SiBodyDef *siReqBody(U8 event, U8 evntType);

/* Error numbers of the raw message's length, each data octet and newState. */
#define SI_ERR_RAW_LEN 1866
#define SI_ERR_RAW_DATA 1870
#define SI_ERR_RAW_STATE 1873

/* The bind request of a user SAP (event SI_UI_BNDREQ) after its event octet, as the host sends
 * it: suId, spId. */
#define SI_UI_BNDREQ 4
S16 siPkBndReq(SuId suId, SpId spId, Buffer *mBuf);

/* Everything of a request after its event octet in front of the content (host side). */
S16 siPkReq(U8 event, const SiReqHdr *hdr, const SiAllPdus *pdu, Bool bicc, Buffer *mBuf);
/* A request after its event octet off the front. On failure *err is the failing step's number
 * and *notCfg is set when it was an extension element present while `extAllowed` is 0. */
S16 siUnpkReq(U8 event, Buffer *mBuf, Bool bicc, Bool extAllowed, SiReqHdr *hdr, SiAllPdus *pdu,
              U16 *err, Bool *notCfg);

#ifdef __cplusplus
}
#endif

#endif /* ISUP_SI_REQ_H */
