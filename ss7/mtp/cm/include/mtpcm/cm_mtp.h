/*
 * The mtp module's list and timer-queue services: hash-list search and insert of the ISUP
 * family's lists that report a key length of 0, and the single-ended timer wheel of cm_tqbin.h
 * (SCCP's too), silent. TUP shares them.
 *
 * They sit in the inline namespace `cmmtp`: the names are those of the other libraries' services,
 * the symbols are not, so a module may link this with the general common library. A source file
 * that includes ss7/cm_lib.h as well calls these qualified (cmmtp::cmPrcTmr).
 */
#ifndef MTPCM_CM_MTP_H
#define MTPCM_CM_MTP_H

#include "cmfam/cm_hl_base.h"
#include "cmfam/cm_tqbin.h"
#include "ss7/cm_gen.h"
#include "ss7/ssi.h"

inline namespace cmmtp {

/* Error numbers raised through SError. */
#define ECMMTP_INSERT 17001 /* insert: key length 0 or no buckets */
#define ECMMTP_SRCH 17004   /* search: key length 0 */

using cmfam::tqbin::CmTmrArg;
using cmfam::tqbin::CmTqType;
typedef CmTmrFn CmTqFunc;

/* The owning block of the idx-th entry (0-based, bucket order) with this key, or null. A key
 * length of 0 is reported (17004) and finds nothing. */
U8 *cmHshLstSrch(HshLstCp *hLstCp, U16 len, const U8 *id, U16 idx);

/* Inserts `member` under its own entry's key: ROK; ROKDNA when the key is listed already and
 * duplicates are not allowed; RFAILED (17001) for a key length of 0 or a list without buckets. */
S16 cmHshLstInsert(HshLstCp *hLstCp, U8 *member);

/* Timer start (first free entry among `max`; none free: nothing), stop (entry tNum; a free
 * entry is left alone) and one tick (expiries of the current tick, then the tick advances). */
void cmPlcCbTq(CmTmrArg *arg);
void cmRmvCbTq(CmTmrArg *arg);
void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTqFunc func);

} // namespace cmmtp

#endif /* MTPCM_CM_MTP_H */
