/*
 * Route-instance reassignment: moving one flow (a destination's SLS value) to another link,
 * back to its original link, spreading flows again when links come and go, and releasing the
 * traffic held during controlled rerouting.
 */
#ifndef MTP3_SN_RR_H
#define MTP3_SN_RR_H

#include "mtp3/sn.h"

#define SN_TMR_T6 6

/* 0 when moved, 1 when refused (restart toward the new link's neighbour, already there). */
S16 snMoveRteInst(SnRteInstCb *inst, SnLnkCb *lnk, Bool cntrlReroute);
S16 snAssignNewLink(SnRteInstCb *inst, Bool cntrlRerout);
void snAssignOrigLink(SnLnkCb *lnk, Bool cntrlRerout, Dpc dpc);
void snLoadShare(Dpc dpc);
void snLoadShare2(SnLnkCb *lnk);
void snStartRerouteTx(SnLnkCb *lnk);
/* T6 expiry: controlled rerouting of the link's flows ends unless changebacks are awaited. */
void snT6Expiry(SnLnkCb *lnk);
/* The link a flow uses now. */
SnLnkCb *snInstLnk(const SnRteInstCb *inst);
/* Every instance of the given hash list (SN_KS_CUR or SN_KS_ORIG) of link `lnkNmb`. */
typedef void (*SnInstFn)(SnRteInstCb *inst, void *arg);
void snEachInstOf(U8 keySel, S16 lnkNmb, SnInstFn fn, void *arg);

#endif /* MTP3_SN_RR_H */
