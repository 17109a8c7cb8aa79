/*
 * SS7 address records and their packers: SCCP party addresses with global titles, network
 * identities, status octets and strings, long digit strings, SCCP state-management events, and
 * conversion of ASCII digit strings into packed digits.
 *
 * Packers prepend last-first, unpackers read first-first (see cm_gen.h); every length read from a
 * message is checked against its receiving array, and a bad one answers RFAILED.
 */
#ifndef SS7_CM_SS7_H
#define SS7_CM_SS7_H

#include "ss7/cm_gen.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CM_LNGADRLEN 64
#define CM_STSTR_LEN 100
#define CM_INS_NIDS 2
#define CM_ISNI_NIDS 7

typedef struct lngAddrs {
    U8 length;
    U8 align[3];
    U8 strg[CM_LNGADRLEN];
} LngAddrs;

typedef struct stOctet {
    Bool pres;
    U8 octet;
} StOctet;

typedef struct stStr {
    U16 len;
    U8 string[CM_STSTR_LEN];
} StStr;

typedef struct spIns {
    U8 insPres;
    U8 insInfTypInd;
    U8 insRteInd;
    U8 insCounter;
    U8 align[3];
    U8 noOfNids;
    U16 nid[CM_INS_NIDS];
} SpIns;

typedef struct spIsni {
    U8 isniPres;
    U8 isniMiInd;
    U8 isniRteInd;
    U8 isniTypInd;
    U8 isniCounter;
    U8 isniRtCtrlExt;
    U8 align;
    U8 noOfNids;
    U16 nid[CM_ISNI_NIDS];
} SpIsni;

/* Global-title formats. */
#define GTFRMT_0 0
#define GTFRMT_1 1
#define GTFRMT_2 2
#define GTFRMT_3 3
#define GTFRMT_4 4
#define GTFRMT_5 5

typedef struct glbTi {
    U8 format;
    U8 align[3];
    union {
        struct {
            Bool oddEven;
            U8 natAddr;
        } f1;
        struct {
            U8 tType;
        } f2;
        struct {
            U8 tType;
            U8 numPlan;
            U8 encSch;
        } f3;
        struct {
            U8 tType;
            U8 numPlan;
            U8 encSch;
            U8 natAddr;
        } f4;
        struct {
            U32 ipAddr;
        } f5;
    } gt;
    ShrtAddrs addr; /* the digits */
} GlbTi;

typedef struct spAddr {
    U8 spHdrOpt;
    Bool pres;
    S16 sw;        /* protocol variant */
    Bool ssfPres;
    U8 ssf;
    Bool niInd;
    U8 rtgInd;
    Bool ssnInd;
    Bool pcInd;
    U8 ssn;
    U8 align;
    U32 pc;
    GlbTi gt;
} SpAddr;

/* SCCP state-management events; what each means belongs to SCCP. */
typedef struct cmSS7SteMgmt {
    U8 evntType; /* 1 to 10 */
    U8 align[3];
    union {
        struct {
            U32 pc;
            U8 octet;
        } pcEvnt; /* 1 */
        struct {
            U8 ssn;
            U8 octet;
        } ssnEvnt; /* 2, 5, 7 */
        struct {
            U32 aDpc;
            U8 aSsn;
            U8 uStat;
            U8 smi;
        } ssnSta; /* 3 */
        struct {
            U8 octet;
        } one; /* 4, 6, 9 */
        struct {
            U32 dpc;
            U8 status;
            U8 ssn;
        } pcSsn; /* 8 */
        struct {
            U32 dpc;
            U8 status;
            U8 ssn;
            U8 ustat;
            U8 smi;
        } pcSsnSta; /* 10 */
    } mgmt;
} CmSS7SteMgmt;

S16 cmPkStOctet(StOctet *st, Buffer *mBuf);
S16 cmUnpkStOctet(StOctet *st, Buffer *mBuf);
S16 cmPkStStr(StStr *st, Buffer *mBuf);
S16 cmUnpkStStr(StStr *st, Buffer *mBuf);
S16 cmPkLngAddr(LngAddrs *addr, Buffer *mBuf, U8 *l);
S16 cmUnpkLngAddr(LngAddrs *addr, Buffer *mBuf);
S16 cmPkSpIns(SpIns *ins, Buffer *mBuf);
S16 cmUnpkSpIns(SpIns *ins, Buffer *mBuf);
S16 cmPkSpIsni(SpIsni *isni, Buffer *mBuf);
S16 cmUnpkSpIsni(SpIsni *isni, Buffer *mBuf);
S16 cmPkGlbTi(GlbTi *gt, Buffer *mBuf);
S16 cmUnpkGlbTi(GlbTi *gt, Buffer *mBuf);
S16 cmPkSpAddr(SpAddr *addr, Buffer *mBuf, U8 *l);
S16 cmUnpkSpAddr(SpAddr *addr, Buffer *mBuf);
S16 cmPkSteMgmt(CmSS7SteMgmt *ste, Buffer *mBuf);
S16 cmUnpkSteMgmt(CmSS7SteMgmt *ste, Buffer *mBuf);

Bool cmIsANumber(S16 *value, Data c, S16 base);
S16 cmAscHexAdrToBcd(LngAddrs *inpBuf, ShrtAddrs *bcdBuf);
S16 cmAscDecAdrToBcd(LngAddrs *inpBuf, ShrtAddrs *bcdBuf);
S16 cmBldStStr(StStr *stStr, const char *string);
S16 cmCopyStStr(StStr *src, StStr *dst);
S16 cmCopyLngAddrs(LngAddrs *src, LngAddrs *dest);
S16 cmCopyGt(S16 sw, GlbTi *src, GlbTi *dst);
S16 cmCopySpAddr(SpAddr *src, SpAddr *dst);
void cmZero(U8 *pVal, PTR count);
void cmCopy(const U8 *src, U8 *dst, PTR count);
void cmPrntShrtAddrs(ShrtAddrs *addr);

#ifdef __cplusplus
}
#endif

#endif /* SS7_CM_SS7_H */
