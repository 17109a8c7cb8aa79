/*
 * The mtp module's own variants of the list, timer-queue and header-packing services: hash-list
 * search and insert over the ISUP-family list base, timer queues whose bins are singly linked
 * (one pointer each), and the short packers of the entity id and of the 16-octet management
 * header used by MTP3's packed status and trace indications. TUP shares them.
 *
 * They sit in the inline namespace `cmmtp`: the names are those of the other libraries' services,
 * the symbols are not, so a module may link this with the general common library. A source file
 * that includes ss7/cm_lib.h as well calls these qualified (cmmtp::cmPrcTmr).
 */
#ifndef MTPCM_CM_MTP_H
#define MTPCM_CM_MTP_H

#include "cmfam/cm_hl_base.h"
#include "ss7/cm_gen.h"
#include "ss7/ssi.h"

inline namespace cmmtp {

/* Error numbers raised through SError. */
#define ECMMTP_INSERT 17001 /* insert: key length 0 or no buckets */
#define ECMMTP_SRCH 17004   /* search: key length 0 */

/* Timer queue: current tick and number of bins; each bin a singly linked list. */
struct CmTqCp {
    U16 nxtEnt;
    U16 tmrLen;
};
struct CmTqType {
    CmTimer *first;
};

/* What a timer start or stop needs. */
struct CmTmrArg {
    CmTqCp *tqCp;
    CmTqType *tq;
    CmTimer *timers; /* the owner's timer array */
    PTR cb;          /* the owner's key, handed back on expiry */
    S16 evnt;
    U16 wait;        /* ticks */
    U8 tNum;         /* entry to remove */
    U8 max;          /* entries in the owner's array */
};

/* Expiry handler: the owner's key and the timer's event. */
typedef void (*CmTqFunc)(PTR cb, S16 evnt);

/* The owning block of the idx-th entry (0-based, bucket order) with this key, or null. A key
 * length of 0 is reported (17004) and finds nothing. */
U8 *cmHshLstSrch(HshLstCp *hLstCp, U16 len, const U8 *id, U16 idx);

/* Inserts `member` under its own entry's key: ROK; ROKDNA when the key is listed already and
 * duplicates are not allowed; RFAILED (17001) for a key length of 0 or a list without buckets. */
S16 cmHshLstInsert(HshLstCp *hLstCp, U8 *member);

/* The bucket a key falls in: the sum of its octets, modulo 65536, modulo the bucket count. */
U16 cmHshLstBucket(const HshLstCp *hLstCp, const U8 *id, U16 len);

/* Timer start (first free entry among `max`; none free: nothing), stop (entry tNum; a free
 * entry is left alone) and one tick (expiries of the current tick, then the tick advances). */
void cmPlcCbTq(CmTmrArg *arg);
void cmRmvCbTq(CmTmrArg *arg);
void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTqFunc func);

/* ent, inst: 2 octets. */
S16 cmPkEntityId(EntityId *entityId, Buffer *mBuf);
/* msgLen, msgType, version, seqNmb, ent, inst and the four element words: 16 octets (spare1 and
 * the spare octets of the entity id are not carried). */
S16 cmPkHeader(Header *header, Buffer *mBuf);

} // namespace cmmtp

#endif /* MTPCM_CM_MTP_H */
