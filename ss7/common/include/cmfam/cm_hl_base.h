/*
 * The hash-list and timer-entry base shared by the ISUP-family common library (isup, sccp, tup)
 * and by the mtp module's own list variants: the list and timer-entry types, a wheel's control
 * point and expiry handler, list set-up, bucket choice and deletion, and freeing a block's timer
 * entries. Both wheels of these entries build on it: the family's double-ended one (cm_fam.h)
 * and the single-ended one of SCCP and MTP3 (cm_tqbin.h).
 *
 * These are not the general common library's containers (ss7/cm_lib.h): the names are the same,
 * the layouts and behaviour are not. Everything here sits in the inline namespace `cmfam`, so
 * the symbols differ from the general library's C ones and a module may link both; one source
 * file includes only one of the two headers.
 *
 * Nothing allocates: bucket arrays, list entries and timer entries live in the owner's memory.
 */
#ifndef CMFAM_CM_HL_BASE_H
#define CMFAM_CM_HL_BASE_H

#include "ss7/gen.h"

inline namespace cmfam {

/* Doubly linked list links; a bucket head is one of these, circular (empty: both to itself). */
struct LstEnt {
    LstEnt *next;
    LstEnt *prev;
};

/* Entry embedded at a fixed offset in each listed record; both links null while unlisted. */
struct HshLstEnt {
    LstEnt p;  /* links, first */
    U8 *id;    /* key octets, inside the owning record */
    U16 len;   /* key length in octets */
};

/* Control point of a hash list. The owner provides `hl` (size buckets), sets size, offset and
 * dupFlg, zeroes the counters, then calls cmHshLstInit. */
struct HshLstCp {
    LstEnt *hl;    /* bucket array */
    U16 size;      /* number of buckets */
    U16 curCnt;    /* entries listed */
    U16 curMax;    /* highest curCnt reached */
    U8 offset;     /* of the HshLstEnt inside the owning record */
    U8 dupFlg;     /* non-zero: equal keys allowed */
    U8 srtFlg;     /* carried, not used */
};

#define CMFAM_TMR_FREE (-1) /* tmrEvnt of a free timer entry */

/* One timer entry; each owner embeds a small array of them. `cb` is the owner's key handed back
 * on expiry: a word as wide as a pointer (32 bits on the board). */
struct CmTimer {
    S16 tmrEvnt;    /* the timer's event; CMFAM_TMR_FREE when free */
    U16 tqExpire;   /* tick counter value at which it expires */
    PTR cb;         /* owner's key */
    CmTimer *next;  /* next in its slot */
};

/* A timer wheel's control point: the tick the next processing handles and the wheel's slots. */
struct CmTqCp {
    U16 nxtEnt;
    U16 tmrLen;
};

/* Expiry handler: the owner's key and the timer's event. */
typedef void (*CmTmrFn)(PTR cb, S16 evnt);

/* Makes each of the `size` buckets empty. ROK. */
S16 cmHshLstInit(HshLstCp *hLstCp);

/* The bucket a key falls in: the sum of its octets, modulo 65536, modulo the bucket count. */
U16 cmHshLstBucket(const HshLstCp *hLstCp, const U8 *id, U16 len);

/* Unlinks the member's entry (at member + offset), nulls its links, decrements curCnt: ROK;
 * ROKDNA when the entry is not listed (next link null). */
S16 cmHshLstDelete(HshLstCp *hLstCp, U8 *member);

/* Marks `max` timer entries free: tmrEvnt CMFAM_TMR_FREE, tqExpire, cb and next 0. */
void cmInitTimers(CmTimer *timers, U8 max);

/* The entry embedded in `member`. */
inline HshLstEnt *cmHshLstEntOf(const HshLstCp *hLstCp, U8 *member)
{
    return reinterpret_cast<HshLstEnt *>(member + hLstCp->offset);
}

} // namespace cmfam

#endif /* CMFAM_CM_HL_BASE_H */
