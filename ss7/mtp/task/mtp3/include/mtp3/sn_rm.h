/*
 * Signalling route management: what the peers say about destinations (TFP, TFR, TFA, TFC and
 * the ANSI cluster forms TCP, TCR, TCA), the route-set test under T10 (RST, RSR, RCP, RCR),
 * a transfer point's broadcasts and answers, and the priority handling of link sets that
 * become prohibited, restricted or allowed. One table of eleven entries, each taking a link
 * and a destination; the received ones act for the link toward the message's originator. The
 * six transfer messages go on to a second table: a row per message and a column per state of
 * the route over the originator's link set, one action per cell.
 */
#ifndef MTP3_SN_RM_H
#define MTP3_SN_RM_H

#include "mtp3/sn.h"

#define SN_TMR_T8 8
#define SN_TMR_T10 10

/* The table, by the route-management entries of mtp3/sn_snm.h; `m` is the message that raised
 * the entry (null for none). */
struct SnRxMsg;
void snRoutEvt(U8 evnt, SnLnkCb *lnk, Dpc dpc, const SnRxMsg *m = nullptr);

/* The transfer table's rows and columns. A route's state over a link set is what its block's
 * tfpFlg and tfrFlg say (mtp3/sn_rmwalk.h): prohibited or restricted for the destination
 * itself, or held so by its cluster (ANSI); a prohibition outranks a restriction. The cluster
 * forms take the cluster route's block; without a cluster route each member takes the
 * destination form of the message. */
/* (each cluster form is its destination form plus SN_XE_TCP) */
enum SnXfrEv : U8 {
    SN_XE_TFP = 0,
    SN_XE_TFR,
    SN_XE_TFA,
    SN_XE_TCP,
    SN_XE_TCR,
    SN_XE_TCA,
    SN_XFR_EVENTS
};
enum SnXfrSt : U8 {
    SN_XS_ALLOWED = 0,
    SN_XS_RESTRICTED,
    SN_XS_PROHIBITED,
    SN_XS_CL_RESTRICTED,
    SN_XS_CL_PROHIBITED,
    SN_XFR_STATES
};
SnXfrSt snXfrState(const SnLnkSetCb *set);
const char *snXfrStName(U8 st);
const char *snXfrEvName(U8 ev);

/* TFP and TFA (TCP, TCA toward a cluster) concerning `concDpc` to adjacent point `dst`,
 * routed; and TFP straight on a link. Only at a transfer point. */
void snGenTFP(Dpc dst, Dpc opc, Dpc concDpc);
void snGenTFA(Dpc dst, Dpc opc, Dpc concDpc);
void snGenTFPDirect(SnLnkCb *lnk, Dpc dst, Dpc opc, Dpc concDpc);
/* TFP for every inaccessible destination: straight on the link, or routed to `dpc`. */
void snGenTxProhibDirect(SnLnkCb *lnk);
void snGenTxProhib(Dpc dpc, Dpc opc);

/* The route-set test of a route (RST, RSR, RCP, RCR by its link sets' flags); T10. */
void snStartRoutSetTst(SnRteCb *rte);
void snStartT10(SnRteCb *rte);
void snCancelT10(SnRteCb *rte); /* only once every link set of the route is allowed */

/* Link-set priorities. */
SnLnkSetCb *snFndAltLnkSet(SnRteCb *rte, U16 lnkSet, U8 prior, Bool better);
void snMakeLinksetInactive(SnLnkSetCb *set, SnRteCb *rte);
void snActvRestrLinksets(SnRteCb *rte, Bool cntrlRerout);
void snDeactRestrLinksets(SnLnkSetCb *act, SnRteCb *rte, U8 startPrior);
void snChkCircularRouting(U16 lnkSet);
void snChkSTPNotUse(SnRteCb *rte, SnLnkSetCb *origSet);
void snTrafSRCRoutAv(SnLnkCb *lnk, Dpc dpc, Bool flg);
/* The route's flows off the link set's available links (controlled), their queued messages
 * for the destination (for a cluster route: for any member) routed again. */
void snForceRerout(SnLnkSetCb *set, SnRteCb *rte);
/* A block just marked restricted (TCR): out of use when a block as good serves, else the
 * restricted blocks of its priority into use; a prohibited one taken into use when none
 * better serves. `lnk` is the link toward the message's originator. */
void snChkRestrLinkset(SnLnkSetCb *set, SnRteCb *rte, SnLnkCb *lnk);
/* Flows back to the link set's links for `dpc`, then off links of prohibited link sets. */
void snMoveOrigAndProhib(U16 lnkSet, Dpc dpc);

/* Enters the table and the route-management shares of route control into snTrafOps, and
 * T10's expiry. */
void snRmInstall(void);

#endif /* MTP3_SN_RM_H */
