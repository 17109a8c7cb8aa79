/*
 * The ISUP message codec: a message structure (si_pdus.h) to the octets of an ISUP message in a
 * Buffer and back, driven only by the network SAP's protocol-variant database (si_db.h).
 *
 * The database is read through big-endian accessors at board addresses, never as native
 * structures: every database pointer below is a board address word. The codec keeps a few module
 * globals (the pending octet, the extension state, the first-error latch), so one message is
 * encoded or decoded at a time.
 */
#ifndef ISUP_MF_H
#define ISUP_MF_H

#include "isup/si_pdus.h"
#include "ss7/ssi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codec results (the last five are also Q.850 cause values). */
#define MFROK 0
#define MFDBFAULT 4     /* database fault: token kind, bit-field width, initialisation mode */
#define MFRESFAIL 5     /* the buffer refused an octet */
#define MFINVMSG 95     /* invalid message: pointer, length, fixed part, mandatory count */
#define MFMISSMAND 96   /* mandatory element missing (encode) */
#define MFUNKMSG 97     /* message type not in the variant's list */
#define MFUNKPARM 99    /* optional parameter not known and not kept (recorded only) */
#define MFINVPARM 100   /* invalid parameter contents */

/* Token kinds of TknElmtDef.type. */
#define MF_TET_BITS 1
#define MF_TET_U8 3
#define MF_TET_U8_ENUM 4
#define MF_TET_U16 5
#define MF_TET_U32 8
#define MF_TET_STR 10
#define MF_TET_STRE 14
#define MF_TET_MSGTYPE 17
#define MF_TET_U8_BRA 18
#define MF_TET_U16_SPL 20

/* Token flags. */
#define MF_TF_EXT 0x0001      /* closes its octet; bit 8 set: last octet of the group */
#define MF_TF_EXTKEEP 0x0002  /* closes its octet; decode keeps bit 8 in the extension state */
#define MF_TF_EXTOCT 0x0008   /* lies in an extension octet */
#define MF_TF_REST 0x0020     /* U16/U32: all remaining octets of the element */
#define MF_TF_MAND 0x0400     /* mandatory token */
#define MF_TF_OCT 0x4000      /* closes its octet, bit 8 untouched */
#define MF_TF_SKIPEXT 0x8000  /* decode: skip to the end of the extension group */

/* Descriptor kinds of MsgElmtDesc.type. */
#define MF_MEDT_END 0
#define MF_MEDT_VAR 3
#define MF_MEDT_FIX 4
#define MF_MEDT_OPT 7

/* Initialisation modes. */
#define MF_CLEAR 0
#define MF_COPY 1
#define MF_DEFAULT 2

/* Trace bits of the module's trace word. */
#define MF_TRC_ERR 0x0200
#define MF_TRC_WARN 0x0400
#define MF_TRC_ELMT 0x0800
#define MF_TRC_TKN 0x1000

typedef U8 Swtch;

/* Codec profile of a network SAP: the variant database's two tables. */
typedef struct {
    U32 pduDefs;  /* board address of the MsgDef rows, indexed by message type; row 0 the header */
    U32 elmtDefs; /* board address of the MsgElmtDef address table (carried, not read) */
    U32 flags;
} MfCfgProf;

/* The codec's error record (36 octets). */
typedef struct {
    ElmtHdr eh;
    TknU8 causeVal;
    TknStrS dgnVal;
} MfCauseDgn;

#define MF_NMB_ERR 16

typedef struct {
    U16 elmtId;
    U8 elmtIdx;
    U8 tknIdx;
    MfCauseDgn mfCauseDgn;
} MfErrEnt;

/* Message control record, one per network SAP. */
typedef struct {
    U16 octIdx;    /* encode: octets appended; decode: next octet (0 = message type) */
    S16 baseIdx;   /* encode: buffer length before; decode: buffer length */
    U8 elen;       /* octets of the current parameter */
    S8 errCnt;
    U16 line;      /* place that recorded the first error */
    U8 msgType;
    U8 msgIdx;
    U8 msgPri;
    U8 protDisc;
    U8 exMandCnt;
    U8 acMandCnt;
    U8 smsgIdx;    /* mfInitPdu source row */
    U8 dmsgIdx;    /* mfInitPdu destination row */
    Bool decode;
    Bool encode;
    Bool dir;      /* 1 encoding */
    Bool validate;
    U8 mode;       /* initialisation mode */
    U8 firstPass;
    Swtch swtch;
    U32 flags;
    MfCfgProf *cfgp;
    U8 *usrErrStP;
    void *srcPdu;
    void *dstPdu;
    U32 msgDef;        /* board addresses of database rows from here on */
    U32 srcElmtDesc;
    U32 dstElmtDesc;
    U32 srcElmtDef;
    U32 dstElmtDef;
    U32 srcTknDef;
    U32 dstTknDef;
    Buffer *mp;
    MfErrEnt ee[MF_NMB_ERR];
    U32 curMsgElmt;
    U16 extElmtIdx;
} MfMsgCtl;

/* Built-in element definition of MfCauseDgn (a board-address handle of the codec's own data). */
extern const U32 mfMeCauseDgn;

/* Settings the codec takes from the ISUP general configuration and the module's trace word. */
void mfSetGenCfg(U32 traceFlags, Bool extElmts, Bool rawMsgs);

S16 mfInit(void);
S16 mfInitProf(MfCfgProf *prof);
S16 mfInitMsgCtl(MfMsgCtl *msgCtl);
S16 mfReinitMsgCtl(MfMsgCtl *msgCtl);
S16 mfEncPduHdr(MfMsgCtl *msgCtl);
S16 mfEncPdu(MfMsgCtl *msgCtl);
S16 mfDecPduHdr(MfMsgCtl *msgCtl);
S16 mfDecPdu(MfMsgCtl *msgCtl);
S16 mfInitElmt(MfMsgCtl *msgCtl);
S16 mfInitPdu(MfMsgCtl *msgCtl);
S16 mfMsgRet(MfMsgCtl *msgCtl, S16 err, U16 line);
S16 mfSetExt(Buffer *mp, Bool val);

#ifdef __cplusplus
}
#endif

#endif /* ISUP_MF_H */
