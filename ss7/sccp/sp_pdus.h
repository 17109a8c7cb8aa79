/*
 * SCCP message structures and the codec's records: one structure per message type, each the
 * concatenation (in the database's element order) of element records, each an ElmtHdr followed by
 * its tokens. The codec walks a structure sequentially by the database, so member order here and
 * element and token order in sp_db.cpp must agree.
 */
#ifndef SP_PDUS_H
#define SP_PDUS_H

#include "sp_cm.h"

namespace spmf {

using spcm::ElmtHdr;
using spcm::TknStr;
using spcm::TknU32;
using spcm::TknU8;

struct SpPduHdr { ElmtHdr eh; TknU8 msgType; };
struct SpDstLclRef { ElmtHdr eh; TknU32 dLclRef; };
struct SpSrcLclRef { ElmtHdr eh; TknU32 sLclRef; };
struct SpProtClass1 { ElmtHdr eh; TknU8 pClass; };
struct SpProtClass { ElmtHdr eh; TknU8 pClass; TknU8 retOpt; };
struct SpPtyAddr { ElmtHdr eh; TknStr spAddr; };
typedef SpPtyAddr SpCdPtyAddr;
typedef SpPtyAddr SpCgPtyAddr;
struct SpCredit { ElmtHdr eh; TknU8 credit; };
struct SpData { ElmtHdr eh; TknU8 data; }; /* data: presence of the separate data buffer */
struct SpHopCntr { ElmtHdr eh; TknU8 cnt; };
struct SpEndOp { ElmtHdr eh; TknU8 endOp; };
struct SpCause { ElmtHdr eh; TknU8 cause; }; /* refusal, release, return, reset, error cause */
struct SpSegReas { ElmtHdr eh; TknU8 segReas; };
struct SpSeqSeg { ElmtHdr eh; TknU8 senSeqNum; TknU8 moreData; TknU8 recSeqNum; };
struct SpRecSeqNum { ElmtHdr eh; TknU8 recSeqNum; };
struct SpSeg { ElmtHdr eh; TknU8 remainSeg; TknU8 inSeq; TknU8 firstSeg; TknU32 lclRef; };

struct SpConReq { SpSrcLclRef srcLclRef; SpProtClass1 pClass; SpCdPtyAddr cdAddr; SpCredit credit;
    SpCgPtyAddr cgAddr; SpData data; SpHopCntr hopCntr; SpEndOp endOp; };
struct SpConCfm { SpDstLclRef dstLclRef; SpSrcLclRef srcLclRef; SpProtClass1 pClass;
    SpCredit credit; SpCdPtyAddr cdAddr; SpData data; SpEndOp endOp; };
struct SpConRef { SpDstLclRef dstLclRef; SpCause refCause; SpCdPtyAddr cdAddr; SpData data;
    SpEndOp endOp; };
struct SpRelsd { SpDstLclRef dstLclRef; SpSrcLclRef srcLclRef; SpCause relCause; SpData data;
    SpEndOp endOp; };
struct SpRelCmp { SpDstLclRef dstLclRef; SpSrcLclRef srcLclRef; };
struct SpData1 { SpDstLclRef dstLclRef; SpSegReas segReas; SpData data; };
struct SpData2 { SpDstLclRef dstLclRef; SpSeqSeg seqSeg; SpData data; };
struct SpDataAck { SpDstLclRef dstLclRef; SpRecSeqNum recSeqNum; SpCredit credit; };
struct SpUData { SpProtClass pClass; SpCdPtyAddr cdAddr; SpCgPtyAddr cgAddr; SpData data; };
struct SpUDataSrv { SpCause retCause; SpCdPtyAddr cdAddr; SpCgPtyAddr cgAddr; SpData data; };
struct SpExpDataAck { SpDstLclRef dstLclRef; };
struct SpExpData { SpDstLclRef dstLclRef; SpData data; };
struct SpResReq { SpDstLclRef dstLclRef; SpSrcLclRef srcLclRef; SpCause resCause; };
struct SpResCfm { SpDstLclRef dstLclRef; SpSrcLclRef srcLclRef; };
struct SpPduErr { SpDstLclRef dstLclRef; SpCause errCause; };
struct SpInactTst { SpDstLclRef dstLclRef; SpSrcLclRef srcLclRef; SpProtClass1 pClass;
    SpSeqSeg seqSeg; SpCredit credit; };
struct SpXUData { SpProtClass pClass; SpHopCntr hopCntr; SpCdPtyAddr cdAddr; SpCgPtyAddr cgAddr;
    SpData data; SpSeg segment; SpEndOp endOp; };
struct SpXUDataSrv { SpCause retCause; SpHopCntr hopCntr; SpCdPtyAddr cdAddr;
    SpCgPtyAddr cgAddr; SpData data; SpSeg segment; SpEndOp endOp; };

union SpAllPdus {
    SpConReq conReq;
    SpConCfm conCfm;
    SpConRef conRef;
    SpRelsd relsd;
    SpRelCmp relCmp;
    SpData1 data1;
    SpData2 data2;
    SpDataAck dataAck;
    SpUData uData;
    SpUDataSrv uDataSrv;
    SpExpDataAck expDataAck;
    SpExpData expData;
    SpResReq resReq;
    SpResCfm resCfm;
    SpPduErr pduErr;
    SpInactTst inactTst;
    SpXUData xuData;
    SpXUDataSrv xuDataSrv;
};

/* ---- the codec's database records (constant data, native pointers) */

struct MfMsgCtl;
typedef S16 (*MfTknFunc)(MfMsgCtl *m, U32 *val);

struct TknEnum { U16 cnt; U8 val[20]; };

struct TknElmtDef {
    U8 type;            /* token kind: 1 bit field of octets, 3 U8, 4 U8 enum, 10 string, 12 U24,
                         * 13 data */
    U8 minLen, maxLen;  /* bits for kinds 3 and 4, octets otherwise */
    U32 mask;           /* applied on decode when non-zero */
    U32 minVal, maxVal;
    U8 offset;          /* bit position of the field's lowest bit */
    const U32 *flagp;   /* token flags */
    MfTknFunc func;
    const TknEnum *const *elist; /* per variant */
};

struct MsgElmtDef {
    U16 type;           /* 4 fixed (id 0: end of optional part), 6 variable, 3 optional */
    U16 id;             /* parameter name code */
    U8 idx;
    U8 minLen, maxLen;
    const U32 *flagp;   /* per variant */
    const TknElmtDef *const *telp; /* null-terminated */
};

struct MsgDef {
    U8 id;              /* message type code */
    U8 idx;             /* message index */
    const U32 *flagp;   /* per variant */
    const MsgElmtDef *const *melp; /* null-terminated; null ends the table */
};

/* Element kinds. */
enum { MF_ME_OPT = 3, MF_ME_FIX = 4, MF_ME_VAR = 6, MF_ME_FIX7 = 7 };
/* Token kinds. */
enum { MF_TK_BITS = 1, MF_TK_U8 = 3, MF_TK_ENUM = 4, MF_TK_STR = 10, MF_TK_U24 = 12,
    MF_TK_DATA = 13 };
/* Element flags. */
enum : U32 { MF_EF_MAND = 0x08, MF_EF_UNUSED = 0x04 };
/* Token flags. */
enum : U32 { MF_TF_MAND = 0x0400, MF_TF_OCT = 0x4000 };

/* Codec results. */
enum { MFROK = 0, MFRESFAIL = 5, MFINVMSG = 95, MFMISSMAND = 96, MFUNKMSG = 97,
    MFOPTFAIL = 99, MFINVPARM = 100 };

struct MfCfgProf {
    U8 numPdus;
    U8 numSdus;
    const MsgDef *pduDefs;
    const MsgDef *sduDefs;
    U16 maxRepElmt;
    U32 flags;
};

struct SccpInfo {
    Bool dlrPres, slrPres;
    U32 dstLclRef, srcLclRef;
    Buffer *data;  /* data parameter: encode source, decode result owned by the caller */
};

struct MfMsgCtl {
    U16 octIdx;
    U8 errCnt;
    U16 line;      /* place of the first error */
    S16 err;       /* code of the first error */
    U16 elmtId;    /* the parameter being walked (its name code), kept for the error records */
    U16 errId;     /* the parameter of the first error */
    U8 msgType, msgIdx;
    U8 exMandCnt, acMandCnt;
    Bool dir;      /* 1 encoding */
    Bool validate;
    U8 swtch;      /* 1 ITU-T, 2 ANSI */
    const MsgDef *mdbp;
    const MsgElmtDef *const *smelp1;
    MfCfgProf *cfgp;
    Buffer *mp;
    SccpInfo sccpInfo;
};

/* The message table: 18 messages and an end row. */
extern const MsgDef cpAllPduDefs[19];
extern const MsgElmtDef *const pduHdrMsgDef[2];

S16 spChkMsgType(MfMsgCtl *m, U32 *val);
S16 spSetDstLclRef(MfMsgCtl *m, U32 *val);
S16 spSetSrcLclRef(MfMsgCtl *m, U32 *val);

/* The profile of every network SAP: 18 messages of cpAllPduDefs, flags 0x12. */
/* Where the codec's debug alarms go ("DEBUG: mfMsgRet", "DEBUG: DECODE WARNING"): the layer's
 * alarm above a level (spDebug); none while null, as in a codec on its own. */
extern void (*mfDebug)(U8 above, U16 code, const char *fmt, ...);
void mfFillProf(MfCfgProf *prof);
S16 mfInitMsgCtl(MfMsgCtl *m, MfCfgProf *prof, U8 swtch);
/* One outgoing message: the header (type in hdr->msgType) then the message structure; mp an empty
 * buffer, sccpInfo.data the data parameter when the message carries one (not consumed). A failed
 * encoding leaves mp with what it held (the caller frees it; nothing incomplete is sent). */
S16 mfEncPduHdr(MfMsgCtl *m, const SpPduHdr *hdr);
S16 mfEncPdu(MfMsgCtl *m, const void *pdu);
/* One incoming message in mp (from the message type octet; not consumed): the header selects the
 * message (msgType, msgIdx), then mfDecPdu fills the structure and sccpInfo. */
S16 mfDecPduHdr(MfMsgCtl *m, SpPduHdr *hdr);
S16 mfDecPdu(MfMsgCtl *m, void *pdu);

} // namespace spmf

#endif /* SP_PDUS_H */
