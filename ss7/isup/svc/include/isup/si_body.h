/*
 * Bodies of the service primitives: the parameter records of one message structure in the
 * order they travel, and the eight extension elements that close a body.
 *
 * A body entry is a record of the structure, or a compatibility pair: of a pair only one member
 * travels, at the pair's place, the BICC one when the configured variant is a BICC one. Each
 * entry has the error number an unpacker reports when it fails there. Bodies pack in front of
 * the content (last entry first) and unpack off the front, records as si_rec.h codes them.
 */
#ifndef ISUP_SI_BODY_H
#define ISUP_SI_BODY_H

#include "isup/si_rec.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SI_BE_REC = 0, SI_BE_PPAIR, SI_BE_MPAIR }; /* a record, a parameter or message pair */

typedef struct {
    U8 kind;
    U8 rec;   /* the record type (SI_BE_REC) */
    U16 off;  /* offset in SiAllPdus: the record, or a pair's BICC member */
    U16 off2; /* a pair's other member */
} SiBodyEnt;

typedef struct {
    const char *name;
    const SiBodyEnt *ents;
    U8 nmbEnts;
    U16 endOp;     /* offset of the structure's endOp, marked absent on unpacking; 0 none */
    U16 err0;      /* error number of the first entry; the next ones follow on */
    U16 errBicc;   /* a pair's numbers when they are not the running ones (0: running) */
    U16 errOther;
} SiBodyDef;

/* Bodies of the requests and indications that carry one whatever their type. */
extern const SiBodyDef siBodyInitAddress, siBodyAnswer, siBodyPassAlong, siBodyUsr2Usr,
    siBodyResume, siBodySuspend, siBodyRelease, siBodyRelRsp, siBodyNone;

/* The body of a connection status (88), facility (104) or status (120) request by its type;
 * siBodyNone for a type without records. */
const SiBodyDef *siBodyCnSt(U8 evntType);
const SiBodyDef *siBodyFac(U8 evntType);
const SiBodyDef *siBodySta(U8 evntType);

/* Indication and confirm events that carry a body. */
#define SI_IND_CONCFM 13
#define SI_IND_CONIND 14
#define SI_IND_DATIND 22
#define SI_IND_RESMIND 54
#define SI_IND_SUSPIND 58
#define SI_IND_CNSTIND 90
#define SI_IND_RELCFM 93
#define SI_IND_RELIND 94
#define SI_IND_FACIND 106
#define SI_IND_STAIND 122

/* The body an indication carries by its event and type (siBodyNone for a type without
 * records); null for an event without a body. */
const SiBodyDef *siIndBody(U8 event, U8 evntType);

/* The error number of entry i (for a pair, of the member that travels). */
U16 siBodyErr(const SiBodyDef *d, U32 i, Bool bicc);

/* The body of pdu in front of the content. */
S16 siPkBody(const SiBodyDef *d, const SiAllPdus *pdu, Bool bicc, Buffer *mBuf);
/* The body off the front into pdu; on failure *err (when not null) is the entry's number. */
S16 siUnpkBody(const SiBodyDef *d, SiAllPdus *pdu, Bool bicc, Buffer *mBuf, U16 *err);

/* An indication's body in front of the content: both members of a pair at its place, the plain
 * one first, the configured variant's in full and the other as its presence octet 0; a null pdu
 * packs every record absent. On failure *err is errBase plus the entry's place (a pair's
 * members counting one each). */
S16 siPkIndBody(const SiBodyDef *d, const SiAllPdus *pdu, Bool bicc, Buffer *mBuf, U16 errBase,
                U16 *err);
/* An indication's body off the front (host side): both members of every pair read. */
S16 siUnpkIndBody(const SiBodyDef *d, SiAllPdus *pdu, Buffer *mBuf);

/* The eight extension elements of pdu in front of the content; a null pdu packs eight absent. */
S16 siPkExtElmts(const SiAllPdus *pdu, Buffer *mBuf);
/* Eight extension elements off the front into pdu->extElmt. RFAILED with *notCfg set when one
 * is present while `allowed` is 0 (the reading stops there). */
S16 siUnpkExtElmts(SiAllPdus *pdu, Buffer *mBuf, Bool allowed, Bool *notCfg);

#ifdef __cplusplus
}
#endif

#endif /* ISUP_SI_BODY_H */
