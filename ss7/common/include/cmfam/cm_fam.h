/*
 * The ISUP-family common library (isup, sccp, tup): hash lists over the base of cm_hl_base.h
 * and timer wheels of slots with a tail pointer. The packers the family uses are the general
 * library's (ss7/cm_gen.h, with its named variants of the family's layouts).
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
/* The same for a record whose entry is taken as unlisted whatever its links hold (a record
 * fresh from memory that was not zeroed): the links are cleared first. */
S16 cmHshLstInsertFresh(HshLstCp *hLstCp, U8 *member);
/* The owning record of the idx-th match (0 the oldest), or null. */
U8 *cmHshLstSrch(HshLstCp *hLstCp, U16 len, const U8 *id, U16 idx);
/* One iteration over the matches of a key, module-wide: the first match, then the next ones. */
U8 *cmHshLstFrst(HshLstCp *hLstCp, U16 len, const U8 *id);
U8 *cmHshLstNxt(U16 len, const U8 *id);
/* Links `newMember` right after `where`; unlinks `member` (its own links stay as they were). */
S16 cmLstInsert(LstEnt *where, LstEnt *newMember);
S16 cmLstDelete(LstEnt *member);

/* ---- timer wheels of double-ended slots
 *
 * A slot holds its first and last entry, so a start appends without a walk, and a start finds
 * no free entry fails (RFAILED) for the caller to judge. This is the family's own wheel and not
 * the single-ended one of cm_tqbin.h (SCCP, MTP3): its slot layout, its start's answer and its
 * walk differ, so the two are two wheels by design, each in its own namespace (this one in
 * `cmfam`, the other in `cmfam::tqbin`) so that no file mistakes one for the other. */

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

/* Starts a timer in the first free entry: ROK, or RFAILED when every entry is busy (nothing is
 * placed then; the caller decides whether that is worth a log). */
S16 cmPlcCbTq(CmTmrArg *arg);
/* Stops entry tNum; a free entry, or one not found in its slot, is left as it is. */
void cmRmvCbTq(CmTmrArg *arg);
/* One tick: every entry of the current slot that expires now is freed, then func runs for it. */
void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFn func);

} // namespace cmfam

#endif /* CMFAM_CM_FAM_H */
