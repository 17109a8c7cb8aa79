/*
 * The SiMngmt image of ISUP layer management: 336 big-endian octets, a 20-octet header and the
 * union at offset 20 whose configuration member holds one record. The records are a wire format
 * shared with the host's layer manager; here they are decoded into and encoded from structs of
 * the same layout (sizes and offsets checked below), field by field.
 */
#ifndef SI_IMG_H
#define SI_IMG_H

#include "ss7/gen.h"

#include <stddef.h>

#define SI_MNGMT_LEN 336
#define SI_HDR_LEN 20
#define SI_REC_OFF 20          /* every record starts here */
#define SI_IMG_DATA_OFF 4      /* image offset in a request or answer's data array */
#define SI_ANS_END (SI_IMG_DATA_OFF + SI_MNGMT_LEN) /* 340 */

/* header fields */
#define SI_HDR_MSGLEN 0
#define SI_HDR_MSGTYPE 2
#define SI_HDR_VERSION 3
#define SI_HDR_SEQNMB 4
#define SI_HDR_ENT 8
#define SI_HDR_INST 9
#define SI_HDR_ELMNT 12
#define SI_HDR_ELMNTINST1 14
#define SI_HDR_ELMNTINST2 16
#define SI_HDR_ELMNTINST3 18

/* message types and elements */
#define SI_TCFG 1
#define SI_TCNTRL 2
#define SI_TSTS 3
#define SI_TSSTA 4
#define STGEN 1
#define STNSAP 3
#define STROUT 10
#define STDELROUT 30
#define STISAP 34
#define STICIR 35

/* the status-indication member */
#define SI_USTA_DT 20
#define SI_USTA_EVNT 28
#define SI_USTA_CIRCUIT 32

/* the control request: action, subaction, and the circuit id or mask */
#define SI_CNTRL_ACTION 28
#define SI_CNTRL_SUBACTION 29
#define SI_CNTRL_WORD 32
/* the statistics answer: date and time, then the counters (u32 each) */
#define SI_STS_DT 20
#define SI_STS_CNT 36
/* the status answer: date and time, the circuit's transient and call states */
#define SI_SSTA_DT 20
#define SI_SSTA_TRANS 28
#define SI_SSTA_CALL 29

struct SiAddrs {
    U8 length;
    U8 spare[3];
    U8 strg[20];
};

struct SiTmrCfg {
    Bool enb;
    U8 spare1;
    U16 val;
};

struct SiMemId {
    Region region;
    Pool pool;
    U16 spare;
};

struct SiGenCfg {
    U16 nmbSaps, nmbNSaps, nmbCirGrp, nmbRouts;
    U32 nmbCir, nmbCalRef;
    U32 opc;
    Bool sccpSup;
    U8 ituUCICs;
    S16 poolTrUpper, poolTrLower, timeRes;
    U16 qCong[6]; /* onset 1, abatement 1, ... 3 */
    U16 mCong[6];
    SiAddrs clli;
    SiTmrCfg cirGrTmr[9]; /* t18 t19 t20 t21 t22 t23 t28 tFGR tGRES */
    Pst sm;
    U32 traceFlags;
    U32 qzmonTimeout;
    U8 igPassAlng, extElmts, rawMsgs, oneCGB, rmtUsrUnavl, grpResetEvent, slsFromCICs, spare1;
    U8 dsblRmtUsrUnavl, restartT7, disableACL, spare2;
};

struct SiSAPCfg {
    S16 swtch;
    U16 fill1;
    char database[36];
    char wcMask[24]; /* as sent: '0'/'1' characters; as stored: mask octets */
    Bool wcRout, sidIns, sidVer;
    U8 fill2;
    SiAddrs sid;
    U8 natAddrInd, sidNPlan, sidPresInd, maxLenU2U;
    Bool incSidPresRes, sidPresRes, reqOpt, allCallMod;
    SiTmrCfg tmr[17]; /* t1 t2 t5 t6 t7 t8 t9 t16 t17 t31 t33 tCCR t27 t34 tEx tCRM tCRA */
    U8 prior, route, selector, fill3;
    SiMemId mem;
};

struct SiNSAPCfg {
    S16 swtch;
    S16 spId;
    char database[36];
    U8 ssf, dstEnt, dstInst, prior;
    U16 dstProcId;
    S16 sapType;
    U8 route, numResInd, selector, fill1;
    SiMemId mem;
};

struct SiCirCfg {
    U32 cirId;
    U32 cic;
    S16 swtch;
    U16 fill;
    U32 altOpc;
    U32 dpc;
    U8 typeCntrl, cirType, bearProf, groupChars;
    Bool contReq, nonSS7Con;
    U8 ssf, fill2;
    SiAddrs outTrkGrpN;
    SiAddrs clli;
    SiTmrCfg cirTmr[8]; /* t4 t12 t13 t14 t15 t37 tPause tVal */
};

struct SiRoutDst {
    U32 dpc;
    Bool isupAv;
    U8 priority;
    U16 fill;
};

struct SiRoutCfg {
    SiAddrs addr;
    Bool loadShar;
    U8 fill1;
    S16 nmbDpc;
    SiRoutDst dst[10];
};

/* The layouts are the wire's: these hold on the board and natively. */
static_assert(sizeof(SiAddrs) == 24 && sizeof(SiTmrCfg) == 4 && sizeof(Pst) == 16, "");
static_assert(sizeof(SiGenCfg) == 148, "SiGenCfg is 148 octets");
static_assert(offsetof(SiGenCfg, clli) == 52 && offsetof(SiGenCfg, cirGrTmr) == 76 &&
                  offsetof(SiGenCfg, sm) == 112 && offsetof(SiGenCfg, traceFlags) == 128 &&
                  offsetof(SiGenCfg, igPassAlng) == 136,
              "SiGenCfg offsets");
static_assert(sizeof(SiSAPCfg) == 176, "SiSAPCfg is 176 octets");
static_assert(offsetof(SiSAPCfg, sid) == 68 && offsetof(SiSAPCfg, tmr) == 100 &&
                  offsetof(SiSAPCfg, prior) == 168 && offsetof(SiSAPCfg, mem) == 172,
              "SiSAPCfg offsets");
static_assert(sizeof(SiNSAPCfg) == 56, "SiNSAPCfg is 56 octets");
static_assert(offsetof(SiNSAPCfg, dstProcId) == 44 && offsetof(SiNSAPCfg, mem) == 52, "");
static_assert(sizeof(SiCirCfg) == 108, "SiCirCfg is 108 octets");
static_assert(offsetof(SiCirCfg, outTrkGrpN) == 28 && offsetof(SiCirCfg, cirTmr) == 76, "");
static_assert(sizeof(SiRoutCfg) == 108, "SiRoutCfg is 108 octets");
static_assert(offsetof(SiRoutCfg, dst) == 28, "");

/* Header fields of an image. */
U16 siImgU16(const U8 *img, U32 off);
U32 siImgU32(const U8 *img, U32 off);
void siImgSetU16(U8 *img, U32 off, U16 v);
void siImgSetU32(U8 *img, U32 off, U32 v);

/* A record from the image's octets (rec = image + 20) and back. */
void siGetGenCfg(const U8 *rec, SiGenCfg *c);
void siPutGenCfg(const SiGenCfg *c, U8 *rec);
void siGetSAPCfg(const U8 *rec, SiSAPCfg *c);
void siPutSAPCfg(const SiSAPCfg *c, U8 *rec);
void siGetNSAPCfg(const U8 *rec, SiNSAPCfg *c);
void siPutNSAPCfg(const SiNSAPCfg *c, U8 *rec);
void siGetCirCfg(const U8 *rec, SiCirCfg *c);
void siPutCirCfg(const SiCirCfg *c, U8 *rec);
void siGetRoutCfg(const U8 *rec, SiRoutCfg *c);
void siPutRoutCfg(const SiRoutCfg *c, U8 *rec);

#endif /* SI_IMG_H */
