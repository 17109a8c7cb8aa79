/*
 * What the SCCP module keeps of its own beside the common library, where it differs from the
 * ISUP family's (cmfam) and from the general library (ss7/cm_ss7.h): the first-entry lookup,
 * the single-ended wheel with this layer's fault numbers, the global-title copy, the packed SCCP
 * party address and the token records of the layer's messages.
 *
 * The records here have this build's layouts (its SpAddr has no header options or sub-service
 * field), so everything sits in namespace spcm; the rest of the hash-list operations and timer
 * entries are cmfam's.
 */
#ifndef SP_CM_H
#define SP_CM_H

#include "cmfam/cm_fam.h"
#include "cmfam/cm_tqbin.h"
#include "ss7/ssi.h"

namespace spcm {

/* ---- hash lists (256 buckets each in this layer): the family's, records listed with
 * cmHshLstInsertFresh */

/* The owning record of the first listed entry, scanning the buckets from 0 upwards; null when
 * len is 0, the list has no buckets, or it is empty. id and idx are not used. */
U8 *cmHshLstFirst(HshLstCp *hLstCp, U16 len, const U8 *id, U16 idx);

/* ---- timer wheels of single-ended slots (64 slots each in this layer): the shared wheel of
 * cm_tqbin.h, with this layer's faults reported (17007-17010, 17016) */

using tqbin::CmTmrArg;
using tqbin::CmTqType;

void cmPlcCbTq(CmTmrArg *arg);
void cmRmvCbTq(CmTmrArg *arg);
void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFn func);

/* ---- records */

#define SPCM_SHRTADRLEN 32

struct ShrtAddrs {
    U8 length;
    U8 spare[3];
    U8 strg[SPCM_SHRTADRLEN];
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

/* ---- copy */

void cmCopyGt(S16 sw, const GlbTi *src, GlbTi *dst);

/* ---- the packed party address: the runtime's result */

S16 cmPkSpAddr(const SpAddr *addr, Buffer *mBuf, U8 *l);
S16 cmUnpkSpAddr(SpAddr *addr, Buffer *mBuf);

/* ---- token and element records of the layer's messages */

template <typename T> struct Tkn {
    U8 pres;
    T val;
};
typedef Tkn<U8> TknU8;
typedef Tkn<U16> TknU16;
typedef Tkn<U32> TknU32;

template <U32 N> struct TknStrN {
    U8 pres;
    U8 len;
    U8 val[N];
};
typedef TknStrN<136> TknStr;

struct ElmtHdr {
    U8 pres;
};

} // namespace spcm

#endif /* SP_CM_H */
