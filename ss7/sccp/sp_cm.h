/*
 * The SCCP module's own build of the common library, where it differs from the ISUP family's
 * (cmfam) and from the general library (ss7/cm_ss7.h): hash-list insertion without the listed
 * check and the first-entry lookup, timer wheels of single-ended slots that report their faults,
 * the SS7 copy and conversion routines, the string record and the packed SCCP party address.
 *
 * The records here have this build's layouts (its SpAddr has no header options or sub-service
 * field), so everything sits in namespace spcm; the rest of the hash-list operations and timer
 * entries are cmfam's.
 */
#ifndef SP_CM_H
#define SP_CM_H

#include "cmfam/cm_fam.h"
#include "ss7/ssi.h"

namespace spcm {

/* ---- hash lists (256 buckets each in this layer) */

/* As the family's insertion, but the entry's links are cleared first: the caller never inserts
 * a record that is listed. */
S16 cmHshLstInsert(HshLstCp *hLstCp, U8 *member);
/* The owning record of the first listed entry, scanning the buckets from 0 upwards; null when
 * len is 0, the list has no buckets, or it is empty. id and idx are not used. */
U8 *cmHshLstFirst(HshLstCp *hLstCp, U16 len, const U8 *id, U16 idx);

/* ---- timer wheels of single-ended slots (64 slots each in this layer) */

struct CmTqType {
    CmTimer *first;
};

struct CmTmrArg {
    CmTqCp *tqCp;
    CmTqType *tq;
    CmTimer *timers;
    PTR cb;
    S16 evnt;
    U16 wait;
    U8 tNum;
    U8 max;
};

void cmPlcCbTq(CmTmrArg *arg);
void cmRmvCbTq(CmTmrArg *arg);
void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFn func);

/* ---- records */

#define SPCM_SHRTADRLEN 32
#define SPCM_LNGADRLEN 64
#define SPCM_STSTRLEN 96

struct ShrtAddrs {
    U8 length;
    U8 spare[3];
    U8 strg[SPCM_SHRTADRLEN];
};

struct LngAddrs {
    U8 length;
    U8 spare[3];
    U8 strg[SPCM_LNGADRLEN];
};

struct StStr {
    U16 len;
    U8 string[SPCM_STSTRLEN];
};

/* Global title: `format` is the global title indicator (0 none); `gt` holds the shape of the
 * format, by octet: f1 {oddEven, natAddr}, f2 {tType}, f3 {tType, numPlan, encSch},
 * f4 {tType, numPlan, encSch, natAddr}. */
struct GlbTi {
    U8 format;
    U8 spare[3];
    U8 gt[4];
    ShrtAddrs addr;
};

struct SpAddr {
    Bool pres;
    U8 spare1;
    S16 sw; /* 1 ITU, 2 ANSI */
    Bool niInd, rtgInd, ssnInd, pcInd;
    U8 ssn;
    U8 spare2;
    U16 spare3;
    U32 pc;
    GlbTi gt;
};
static_assert(sizeof(SpAddr) == 60, "SpAddr has its configuration image's size");

/* The octets of `gt` that a format carries for a switch. */
U8 cmGtOctets(U8 format, S16 sw);

/* ---- copy and conversion */

void cmCopy(const U8 *src, U8 *dst, U32 count);
void cmZero(U8 *pVal, U32 count);
void cmCopyGt(S16 sw, const GlbTi *src, GlbTi *dst);
void cmCopySpAddr(const SpAddr *src, SpAddr *dst);
S16 cmAscHexAdrToBcd(const LngAddrs *inpBuf, ShrtAddrs *bcdBuf);
S16 cmAscDecAdrToBcd(const LngAddrs *inpBuf, ShrtAddrs *bcdBuf);
void cmBldStStr(StStr *stStr, const char *string);
void cmCopyStStr(const StStr *src, StStr *dst);

/* ---- packers: the string record and the party address return the runtime's result */

S16 cmPkStStr(const StStr *stStr, Buffer *mBuf);
S16 cmUnpkStStr(StStr *stStr, Buffer *mBuf);
S16 cmPkSpAddr(const SpAddr *addr, Buffer *mBuf, U8 *l);
S16 cmUnpkSpAddr(SpAddr *addr, Buffer *mBuf);

} // namespace spcm

#endif /* SP_CM_H */
