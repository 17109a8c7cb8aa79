/*
 * Route-instance reassignment beside changeover's (mtp3/sn_co.h): the flows of unavailable
 * link sets spread again when a link set becomes usable, and the walk over a link's flows.
 */
#ifndef MTP3_SN_RR_H
#define MTP3_SN_RR_H

#include "mtp3/sn.h"

#include "mtp3/sn_co.h"

void snLoadShare2(SnLnkCb *lnk);
/* The link a flow uses now. */
SnLnkCb *snInstLnk(const SnRteInstCb *inst);
/* Every instance of the given hash list (SN_KS_CUR or SN_KS_ORIG) of link `lnkNmb`. */
typedef void (*SnInstFn)(SnRteInstCb *inst, void *arg);
void snEachInstOf(U8 keySel, S16 lnkNmb, SnInstFn fn, void *arg);

#endif /* MTP3_SN_RR_H */
