/*
 * Load sharing: a route's link array, the best usable link of a route, the route instances
 * that pin each SLS value of a destination to a link, and the SLS rotation on the way out.
 */
#ifndef MTP3_SN_RT_H
#define MTP3_SN_RT_H

#include "mtp3/sn_lm.h"

#define SN_ALRM_NORTEINST 60

/* Fills the route's link array (entries alternate between its link sets); ROK. */
S16 snInitLnkArray(SnRteCb *rte);
/* The best usable link of a route, from the entry after currLnkIdx; dpcLen 255 and lnkType 0
 * take any. ROK with both outputs, RFAILED with both null. */
S16 snFndBstLnk(SnRteCb *rte, SnLnkSetCb **set, SnLnkCb **lnk, U8 lnkType, U8 dpcLen, U8 type,
                Bool chkT25);
/* The link's number in the link table, -1 when it has none. */
S16 snLnkNmb(const SnLnkCb *lnk);
/* A link that can carry traffic of the route now (its block in the route's combined set
 * available too, outside transparent mode). */
Bool snLnkUsable(const SnRteCb *rte, const SnLnkCb *lnk);

/* One instance for each of the `nSls` values of a destination: ROK, or RFAILED when no link
 * can take them or no block is left (alarm 60); instances made before a failure stay. */
S16 snNewRteInsts(SnRteCb *rte, Dpc dpc, Dpc opc, U16 nSls, SuId suId);

/* Routing of one message (type 1 management with `ptr` its AllPdus body, 2 user data from the
 * SAP `sp`, 3 received over the link `sp`): ROK when sent, queued or delivered, RFAILED when
 * discarded (the message freed). */
#define SN_RT_MGMT 1
#define SN_RT_USER 2
#define SN_RT_RCVD 3
#define SN_ALRM_INVDATA 59
S16 snRouteMsg(void *sp, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8 msgType, void *ptr,
               U8 type);
/* Resume indications (status 2) to a user for every accessible remote destination, with
 * alarm 53 each when asked; and to every SAP with an address (the end of a restart). */
#define SN_ALRM_RESUME 53
void snGenerateResumes(SnSapCb *sap, Bool bAlarm);
void snGenerateAllResumes(void);
/* Sends what waits in the link's transmission queue. */
void snStartTx(SnLnkCb *lnk);

/* The SLS as it leaves on a link, and back. */
U8 snRotateSls(U8 lnkType, U8 slsLen, U8 sls);
void snReverseRotateSls(U8 lnkType, U8 slsLen, U8 *sls, U8 *maskedSls);

#endif /* MTP3_SN_RT_H */
