/*
 * SdMngmt, MTP2's layer-management record, and its one codec: the board's LSD handlers and the
 * host tool qzmtp both go through it.
 *
 * On the wire the record is a 140-octet big-endian image (header 20 octets, a 120-octet union).
 * Which union member an image carries follows from its header: message type and element. The
 * statistics request and confirmation have a framing of their own: the first 36 octets of the
 * image (header, date, duration), an S16 action with two octets of padding, then the 92 octets of
 * the statistics.
 *
 * Every member of the record has a row in a field table (image offset, width, signedness, the
 * field's name), which the packers walk; the host tool takes the same rows to read and print
 * fields by name.
 */
#ifndef MTP2_SD_MNGMT_H
#define MTP2_SD_MNGMT_H

#include "ss7/gen.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SD_MNGMT_LEN 140     /* the image */
#define SD_STS_HEAD_LEN 36   /* header, date, duration */
#define SD_STS_BODY_LEN 92   /* SdSAPSts */
#define SD_STS_FRAME_LEN 132 /* 36 + action slot 4 + 92 */

/* Message types. */
#define SD_TCFG 1
#define SD_TCNTRL 2
#define SD_TSTS 3
#define SD_TSSTA 4
#define SD_TUSTA 5
#define SD_TTRC 6

/* Elements. */
#define SD_STGEN 1
#define SD_STDLSAP 5
#define SD_STDLSAPSHRT 6
#define SD_STSID 8

typedef struct sdHdr {
    U16 msgLen;
    U8 msgType;
    U8 version;
    U16 seqNmb;
    U16 spare1;
    Ent ent;
    Inst inst;
    U16 spare2;
    S16 elmnt;
    S16 elmntInst1;
    S16 elmntInst2; /* the result in confirmations */
    S16 elmntInst3; /* configuration: 0 set, 1 read back */
} SdHdr;

typedef struct sdTmrCfg {
    U8 enb;
    U8 spare;
    U16 val;
} SdTmrCfg;

typedef struct sdMem {
    Region region;
    Pool pool;
    U16 spare;
} SdMem;

typedef struct sdGenCfg {
    S16 nmbLnks;
    S16 poolTrLower;
    S16 poolTrUpper;
    Pst sm;
} SdGenCfg;

typedef struct sdSAPCfg {
    SdMem mem;
    SdMem memMac;
    S16 swtch;
    U8 priorDl, routeDl, selectorDl;
    U8 entMac, instMac, priorMac, routeMac, selectorMac;
    U8 maxOutsFrms;
    Bool errType;
    SdTmrCfg t1, t2, t3, t5, t6, t7, t10, t11, t12, t13, congTmr;
    U16 provEmrgcy, provNormal;
    U8 lssuLen;
    U8 hsBits;
    U16 maxFrmLen;
    U8 cfmType;
    Bool congDisc;
    U16 sdD;
    U8 sdT, sdTie, sdTin;
    U8 sdN1;
    U16 sdN2;
    U8 sdCp;
    U8 spare;
    S16 spIdSE;
    U16 dstProcId;
    U16 isoThresh;
    U16 txqThresh1, txqThresh1Abate, txqThresh2, txqThresh2Abate;
    U16 sapThresh, sapThreshAbate;
    S16 baud;
    U8 portNum, portType;
    S16 physIntType;
    U8 dataEncoding, flgShare, flgIdle, numFlg;
    U32 idleFreq, rtFreq;
} SdSAPCfg;

typedef struct sdSAPSts {
    U32 inService, lclBusy;
    U32 slFailAll, slFailAb, slFailAck, slFailErr, slFailCong, slFailAlign, slNSUErr, slNegAck;
    U32 nSifSioTx, nRetrans, mTx, lTx, fTx, nSifSioRx, mRx, lRx, fRx;
    S16 txCnt, hiTxCnt, rtbCnt, hiRtbCnt, ltxCnt, hiLtxCnt, sapCnt, hiSapCnt;
} SdSAPSts;

typedef struct sdSAPSta {
    U8 hlSt;
    U8 psOutsFrm;
    S16 cntMaDrop;
    U8 llSt;
    U8 lclBsy;
    Bool remBsy;
    U8 fsn;
    U8 bsn;
    U8 flcSt;
    U16 spare;
} SdSAPSta;

typedef struct sdSystemId {
    S16 mVer, mRev, bVer, bRev;
    U32 ptNmb; /* a reference with no meaning to the receiver */
} SdSystemId;

typedef struct sdDuration {
    U8 days, hours, mins, secs, tenths;
    U8 fill[3];
} SdDuration;

typedef struct sdMngmt {
    SdHdr hdr;
    union {
        struct {
            union {
                SdGenCfg gen;
                SdSAPCfg sap;
            } s;
        } cfg;
        struct {
            DateTime dt;
            U8 action, subAction;
            U16 spare;
        } cntrl;
        struct {
            DateTime dt;
            SdDuration dura;
            SdSAPSts sap;
        } sts;
        struct {
            DateTime dt;
            union {
                SdSystemId sysId;
                SdSAPSta sap;
            } s;
        } ssta;
        struct {
            DateTime dt;
            U16 evnt;
            U16 spare;
            U8 evntParm[8];
        } usta;
        struct {
            DateTime dt;
            U16 evnt; /* 1 received, 2 transmitted */
            U8 len;
            U8 spare;
            U8 evntParm[16];
        } trc;
    } t;
} SdMngmt;

/* Which union member an image carries. */
typedef enum {
    SD_M_NONE = 0, /* header only */
    SD_M_GENCFG,
    SD_M_SAPCFG,
    SD_M_CNTRL,
    SD_M_STS,
    SD_M_SYSID,
    SD_M_SAPSTA,
    SD_M_USTA,
    SD_M_TRC
} SdMember;

/* One field of the record: where it sits in the image and in SdMngmt. */
typedef struct sdField {
    const char *name;
    U8 imgOff;
    U8 width;   /* 1, 2 or 4 octets; 0 ends a table */
    U8 isSigned;
    U8 bytes;   /* an octet string of this length (evntParm), else 0 */
    U16 memOff; /* offset in SdMngmt */
} SdField;

SdMember sdMngmtMember(const SdHdr *hdr);

/* The rows of the header and of a member, ending with a row of width 0. */
const SdField *sdMngmtFields(SdMember member);
const SdField *sdMngmtHdrFields(void);
const SdField *sdMngmtFind(SdMember member, const char *name); /* header or member; null */

/* A field's value as a number, and setting it (cut to the field's width). */
S32 sdFieldGet(const SdMngmt *m, const SdField *f);
void sdFieldSet(SdMngmt *m, const SdField *f, S32 value);

/*
 * The 140-octet image. Pack writes every octet (spares and what the member leaves out as 0);
 * unpack fills the record (zeroed first) from the header and the member the header names.
 */
void sdMngmtPack(const SdMngmt *m, U8 img[SD_MNGMT_LEN]);
void sdMngmtUnpack(const U8 img[SD_MNGMT_LEN], SdMngmt *m);

/* The statistics framing, 132 octets, with the action in its slot. */
void sdStsPack(const SdMngmt *m, S16 action, U8 out[SD_STS_FRAME_LEN]);
void sdStsUnpack(const U8 in[SD_STS_FRAME_LEN], SdMngmt *m, S16 *action);

/*
 * The packed status indication (event 66) and trace (event 72) towards the layer manager, in
 * wire order: the 16-octet header (msgLen, msgType, version, seqNmb, ent, inst, elmnt,
 * elmntInst1..3), the date in 7 octets, then for a status indication the eight evntParm octets
 * last first and U16 evnt, for a trace U16 evnt, U8 len and the 16 evntParm octets.
 */
#define SD_USTA_PK_LEN 33
#define SD_TRC_PK_LEN 42
void sdUstaPkPack(const SdMngmt *m, U8 out[SD_USTA_PK_LEN]);
void sdUstaPkUnpack(const U8 in[SD_USTA_PK_LEN], SdMngmt *m);
void sdTrcPkPack(const SdMngmt *m, U8 out[SD_TRC_PK_LEN]);
void sdTrcPkUnpack(const U8 in[SD_TRC_PK_LEN], SdMngmt *m);

#ifdef __cplusplus
}
#endif

#endif /* MTP2_SD_MNGMT_H */
