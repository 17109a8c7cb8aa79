/*
 * The ISUP-family common library (isup, sccp, tup): hash lists over the base of cm_hl_base.h,
 * timer wheels of slots with a tail pointer, and the management and token packers whose layouts
 * are this family's own. The rest of the packers the family uses are the general library's.
 *
 * Like the base, everything is in the inline namespace `cmfam`: a source file that needs a
 * general-library function of the same name calls it from a file that does not include this one.
 */
#ifndef CMFAM_CM_FAM_H
#define CMFAM_CM_FAM_H

#include "cmfam/cm_hl_base.h"
#include "ss7/ssi.h"

inline namespace cmfam {

/* ---- hash lists */

/* Lists `member` under the key of its entry: ROK; ROKDNA key length 0, no buckets, or an equal
 * key listed while duplicates are refused; RFAILED the entry is already linked. */
S16 cmHshLstInsert(HshLstCp *hLstCp, U8 *member);
/* The owning record of the idx-th match (0 the oldest), or null. */
U8 *cmHshLstSrch(HshLstCp *hLstCp, U16 len, const U8 *id, U16 idx);
/* One iteration over the matches of a key, module-wide: the first match, then the next ones. */
U8 *cmHshLstFrst(HshLstCp *hLstCp, U16 len, const U8 *id);
U8 *cmHshLstNxt(U16 len, const U8 *id);
/* Links `newMember` right after `where`; unlinks `member` (its own links stay as they were). */
S16 cmLstInsert(LstEnt *where, LstEnt *newMember);
S16 cmLstDelete(LstEnt *member);

/* ---- timer wheels */

struct CmTqCp {
    U16 nxtEnt; /* the tick the next processing handles */
    U16 tmrLen; /* slots of the wheel */
};

struct CmTqType {
    CmTimer *first;
    CmTimer *last;
};

struct CmTmrArg {
    CmTqCp *tqCp;
    CmTqType *tq;
    CmTimer *timers; /* the owner's timer entries */
    PTR cb;          /* owner's key */
    S16 evnt;
    U16 wait;        /* ticks */
    U8 tNum;         /* entry to remove */
    U8 max;          /* entries of `timers` */
};

typedef void (*CmTmrFn)(PTR cb, S16 evnt);

/* Starts a timer in the first free entry: ROK, or RFAILED when every entry is busy (nothing is
 * placed then; the caller decides whether that is worth a log). */
S16 cmPlcCbTq(CmTmrArg *arg);
/* Stops entry tNum; a free entry, or one not found in its slot, is left as it is. */
void cmRmvCbTq(CmTmrArg *arg);
/* One tick: every entry of the current slot that expires now is freed, then func runs for it. */
void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFn func);

/* ---- records and their packers of this family */

struct MemoryId {
    Region region;
    Pool pool;
    U16 spare;
};

struct EntityId {
    Ent ent;
    Inst inst;
    U8 spare1;
    U8 spare2;
};

struct ElmntId {
    S16 elmnt;
    S16 elmntInst1;
    S16 elmntInst2;
    S16 elmntInst3;
};

struct Duration {
    U8 days, hours, mins, secs, tenths, fill, fill2, fill3;
};

/* The family's management header: 20 octets in memory and packed, 16 read back. */
struct Header {
    U16 msgLen;
    U8 msgType;
    U8 version;
    U16 seqNmb;
    U16 spare1;
    EntityId entId;
    ElmntId elmId;
};

struct TknExt {
    U8 pres;
    U8 type;
    U8 len;
    U8 spare1;
    U8 val[256];
};

S16 cmPkMemoryId(const MemoryId *m, Buffer *mBuf);
S16 cmUnpkMemoryId(MemoryId *m, Buffer *mBuf);
S16 cmPkEntityId(const EntityId *e, Buffer *mBuf);
S16 cmUnpkEntityId(EntityId *e, Buffer *mBuf);
S16 cmPkDateTime(const DateTime *d, Buffer *mBuf);
S16 cmUnpkDateTime(DateTime *d, Buffer *mBuf);
S16 cmPkDuration(const Duration *d, Buffer *mBuf);
S16 cmPkHeader(const Header *h, Buffer *mBuf);
S16 cmUnpkHeader(Header *h, Buffer *mBuf);
S16 cmPkTknExt(const TknExt *t, Buffer *mBuf);
S16 cmUnpkTknExt(TknExt *t, Buffer *mBuf);

} // namespace cmfam

#endif /* CMFAM_CM_FAM_H */
