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

/* ---- general packers of this build: wire order as listed with each record, big-endian; any
 * failure of the runtime (a short buffer too) is RFAILED */

struct SmCfg {
    Ent ent;
    Inst inst;
    Region region;
    Pool pool;
    Prior prior;
    Route route;
    Selector selector;
};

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
typedef TknStrN<256> TknStrE;
typedef TknStrN<24> TknStrS;
typedef TknStrN<36> TknStrM;

struct ElmtHdr {
    U8 pres;
};

struct Addrs {
    U8 length;
    U8 spare[3];
    U8 strg[20];
};

struct TmrCfg {
    Bool enb;
    U16 val;
};

S16 cmPkSmCfg(const SmCfg *v, Buffer *m);       /* 7 octets in field order */
S16 cmUnpkSmCfg(SmCfg *v, Buffer *m);
S16 cmPkTknU8(const TknU8 *v, Buffer *m);       /* pres, then the value when present */
S16 cmUnpkTknU8(TknU8 *v, Buffer *m);
S16 cmPkTknU16(const TknU16 *v, Buffer *m);
S16 cmUnpkTknU16(TknU16 *v, Buffer *m);
S16 cmPkTknU32(const TknU32 *v, Buffer *m);
S16 cmUnpkTknU32(TknU32 *v, Buffer *m);
/* pres; when present len and the value octets from the last to the first */
S16 cmPkTknStr(const TknStr *v, Buffer *m);
S16 cmUnpkTknStr(TknStr *v, Buffer *m);
S16 cmPkTknStrE(const TknStrE *v, Buffer *m);
S16 cmUnpkTknStrE(TknStrE *v, Buffer *m);
S16 cmPkTknStrS(const TknStrS *v, Buffer *m);
S16 cmUnpkTknStrS(TknStrS *v, Buffer *m);
S16 cmPkTknStrM(const TknStrM *v, Buffer *m);
S16 cmUnpkTknStrM(TknStrM *v, Buffer *m);
S16 cmPkElmtHdr(const ElmtHdr *v, Buffer *m);
S16 cmUnpkElmtHdr(ElmtHdr *v, Buffer *m);
S16 cmPkAddrMask(const U8 *mask, Buffer *m);    /* 20 octets in order */
S16 cmUnpkAddrMask(U8 *mask, Buffer *m);
S16 cmPkShrtAddrs(const ShrtAddrs *v, Buffer *m); /* length (at most 32), the octets */
S16 cmUnpkShrtAddrs(ShrtAddrs *v, Buffer *m);
S16 cmPkAddrs(const Addrs *v, Buffer *m);       /* length (at most 20), the octets */
S16 cmUnpkAddrs(Addrs *v, Buffer *m);
S16 cmPkMemoryId(const MemoryId *v, Buffer *m); /* region, pool */
S16 cmUnpkMemoryId(MemoryId *v, Buffer *m);
S16 cmPkEntityId(const EntityId *v, Buffer *m); /* ent, inst: 2 octets */
S16 cmUnpkEntityId(EntityId *v, Buffer *m);
S16 cmPkDuration(const Duration *v, Buffer *m); /* days, hours, mins, secs, tenths */
S16 cmUnpkDuration(Duration *v, Buffer *m);
S16 cmPkDateTime(const DateTime *v, Buffer *m); /* month, day, year, hour, min, sec, tenths */
S16 cmUnpkDateTime(DateTime *v, Buffer *m);
S16 cmPkTmrCfg(const TmrCfg *v, Buffer *m);     /* enb, U16 val */
S16 cmUnpkTmrCfg(TmrCfg *v, Buffer *m);
/* selector, region, pool, prior, route, U16 dstProcId, dstEnt, dstInst, U16 srcProcId, srcEnt,
 * srcInst, event: 14 octets */
S16 cmPkPst(const Pst *v, Buffer *m);
S16 cmUnpkPst(Pst *v, Buffer *m);
S16 cmPkElmntId(const ElmntId *v, Buffer *m);   /* four S16 */
S16 cmUnpkElmntId(ElmntId *v, Buffer *m);
/* U16 msgLen, msgType, version, U16 seqNmb, the entity (2), the element (8): 16 octets */
S16 cmPkHeader(const Header *v, Buffer *m);
S16 cmUnpkHeader(Header *v, Buffer *m);

} // namespace spcm

#endif /* SP_CM_H */
