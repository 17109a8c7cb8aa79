/*
 * Indications and confirms of the service interface as they travel after their event octet:
 * the fixed fields (suId first, in the spId place of SiReqHdr), then for most of them the body
 * and eight extension elements. The layer packs them; the host's test programs read them.
 */
#ifndef ISUP_SI_IND_H
#define ISUP_SI_IND_H

#include "isup/si_req.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SI_IND_BNDCFM 8
#define SI_IND_RAWIND 45
#define SI_IND_CONGIND 144

typedef struct {
    U8 event;
    U8 nmbFlds;
    U8 flds[6];       /* SI_RF_* (SI_RF_SPID standing for suId) */
    const char *name; /* "ConInd": the packer siPkUiSit<name>, the stub PtUiSit<name> */
    U16 errFld0;      /* the first fixed field's number, the next ones following on */
    U16 errEvnt;      /* the event type's own number (0: the running one) */
    U16 errExt;       /* the extension elements (0: none travel) */
    U16 errBody;      /* the first body place (the raw message: its data octets) */
    U16 errSel;       /* the refused selector */
    U16 errStub;      /* the stub's log (0: it logs nothing) */
} SiIndDef;

/* The layout of an indication or confirm event; null for any other event. */
const SiIndDef *siIndDef(U8 event);

/* Error number of the raw message indication's length. */
#define SI_ERR_RAWIND_LEN 3435

/* The extension elements and the body of an indication in front of the content (pdu may be
 * null: everything absent); *err the failing step's number. */
S16 siPkIndBodyAll(U8 event, U8 evntType, const SiAllPdus *pdu, Bool bicc, Buffer *mBuf,
                   U16 *err);
/* The fixed fields in front of the content; the bind confirm's and congestion indication's
 * zero words included (hdr->spInstId carries the congestion indication's spId and evntType
 * its level). */
S16 siPkIndFixed(U8 event, const SiReqHdr *hdr, Buffer *mBuf, U16 *err);
/* A whole indication after its event octet off the front (host side). */
S16 siUnpkInd(U8 event, Buffer *mBuf, SiReqHdr *hdr, SiAllPdus *pdu);

#ifdef __cplusplus
}
#endif

#endif /* ISUP_SI_IND_H */
