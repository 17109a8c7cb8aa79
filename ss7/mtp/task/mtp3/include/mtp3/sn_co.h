/*
 * Changeover, changeback and the rerouting under them: when a link fails its flows move to the
 * other links of their routes with the messages MTP2 had not yet got acknowledged, and when it
 * returns they move back behind changeback declarations, so that nothing is lost, repeated or
 * overtaken. The changeover table has a row per event and a column per changeover state, the
 * changeback table a row per event; one action per cell. The MTP2 answers (BSNT, retrieved
 * messages) and the link timers T1, T2, T4, T5, T6, T31 and the changeover send delay end here
 * too.
 */
#ifndef MTP3_SN_CO_H
#define MTP3_SN_CO_H

#include "mtp3/sn_codec.h"
#include "mtp3/sn_lm.h"

/* What the procedures around changeover provide; null entries skip the step. A seam: the
 * changeover tests leave it empty to see changeover without route control and restart;
 * sn_proc.cpp and sn_rst.cpp fill it. */
struct SnCoOps {
    void (*srcLnkAv)(SnLnkCb *lnk);   /* signalling route control: link available */
    void (*srcLnkUnAv)(SnLnkCb *lnk); /* signalling route control: link unavailable */
    void (*prcLnkAv)(SnLnkCb *lnk);   /* restart control: link available */
};
extern SnCoOps snCoOps;

/* Changeover events (the rows of the changeover table): the orders and acknowledgements of
 * the far end, the link becoming unavailable, MTP2's BSNT and the expiry of T31, which
 * supervises the BSNT and the retrieval. */
enum SnCoEv : U8 {
    SN_COC_COO = 0,
    SN_COC_COA,
    SN_COC_LNKUNAV,
    SN_COC_ECO,
    SN_COC_ECA,
    SN_COC_BSNT,
    SN_COC_T31,
    SN_COC_EVENTS
};
/* A link's changeover phase, `SnLnkCb.coSt` (the columns). */
enum SnCoSt : U8 {
    SN_CO_IDLE = 0,     /* no changeover under way */
    SN_CO_BSNT_ORDER,   /* BSNT asked of MTP2 (T31); this end's order follows it */
    SN_CO_BSNT_ANSWER,  /* BSNT asked of MTP2 (T31); the answer to the far end's order follows */
    SN_CO_SENDING,      /* BSNT in; the COO goes one tick later (timer 47) */
    SN_CO_WAIT_COA,     /* COO sent (T2) */
    SN_CO_TIME_CTRL,    /* no route for the order: time-controlled changeover (T1) */
    SN_CO_WAIT_ECA,     /* no BSNT: ECO sent (T2) */
    SN_CO_RETRIEVING,   /* MTP2 gives back what the far end did not take (T31) */
    SN_CO_STATES
};
/* What this end owes the far end's order, `SnLnkCb.coOwed`. */
enum SnCoOwed : U8 {
    SN_CO_OWE_NONE = 0,
    SN_CO_OWE_COO, /* a COA, then the far end's missing messages retrieved */
    SN_CO_OWE_ECO  /* a COA (ECA without a BSNT), then MTP2 flushed: nothing is retrieved */
};
const char *snCoStName(U8 st);
const char *snCoEvName(U8 ev);
const char *snCoOwedName(U8 owed);
/* Changeover under way on the link (not idle): held traffic waits for it. */
Bool snChangingOver(const SnLnkCb *lnk);
/* The changeover given up (the link is available again): the phase idle, T2 and T31 stopped,
 * nothing owed. */
void snCoAbandon(SnLnkCb *lnk);
/* Changeback events. */
enum { SN_CBC_LNKAV = 0, SN_CBC_CBD, SN_CBC_CBA, SN_CBC_EVENTS };

/* Link timers of this procedure. */
#define SN_TMR_T1 1
#define SN_TMR_T2 2
#define SN_TMR_T4 4
#define SN_TMR_T5 5
#define SN_TMR_T6 6
#define SN_TMR_T31 31
#define SN_TMR_COSEND 47 /* one tick between the BSNT and the COO */

/* The tables. `m` is the message for the message events, null for the others; the message
 * events take the receiving link and find the link the message names, except COO and ECO,
 * which rows 6 and 7 of link availability call with the named link. The BSNT and T31 rows
 * are MTP2's answer and the timer's expiry (the BSNT in `lnk->bsn` already). */
void snCoEvt(U8 evnt, SnLnkCb *lnk, const SnRxMsg *m);
void snCbEvt(U8 evnt, SnLnkCb *lnk, const SnRxMsg *m);

/* Link availability rows 6 (COO, XCO) and 7 (ECO) for a receiving link in state 2. */
void snTrafLAChngOv(SnLnkCb *rcv, const SnRxMsg *m);
void snTrafLACEmergChngOv(SnLnkCb *rcv, const SnRxMsg *m);

/* The link a received message names: opc = label DPC, adjDpc = label OPC, and the SLC in the
 * label's SLS (ITU, Japanese) or in the body (ANSI, `bodySlc`); null for none. */
SnLnkCb *snNamedLnk(const PduHdr *hdr, U8 bodySlc);
/* A link that carries traffic: in state 2, neither blocked nor inhibited. */
Bool snLnkCarries(const SnLnkCb *lnk);
/* A link of the mate board while the boards are isolated: nothing can be retrieved there. */
Bool snMateIsolated(const SnLnkCb *lnk);

/* COA (0x21) or ECA (0x22) for a link through the changeover routing; nothing is owed any
 * more (the caller sets the phase). */
void snSendCOAckMsg(SnLnkCb *lnk, U8 msgType);
/* A changeover message for `lnk` over another link toward its adjacent point (XCO and XCA on
 * high-speed ITU and Japanese links): 0 when sent or when no link may carry it now, 1 when
 * there is no route or it cannot be built. */
S16 snRouteCoMsg(SnLnkCb *lnk, AllPdus *pdu, U8 code);
/* Changeover not successful (T2, failed ECO): idle, MTP2 flushed, traffic released. */
void snCOOPrcNotSucc(SnLnkCb *lnk);

/* Routing control. */
#define SN_RTR_RELEASE 0   /* end of changeover, or a link that went down */
#define SN_RTR_REROUTE 1   /* messages for one destination routed again */
#define SN_RTR_ACTIVATE 10 /* the link activated again */
struct SnRtrCtl {
    S16 lnkNmb;
    Dpc dpc;
    U8 code;
};
void snRtrCtlReq(const SnRtrCtl *req);

/* Route instances. */
S16 snMoveRteInst(SnRteInstCb *inst, SnLnkCb *lnk, Bool cntrlReroute);
S16 snAssignNewLink(SnRteInstCb *inst, Bool cntrlRerout);
void snAssignOrigLink(SnLnkCb *lnk, Bool cntrlRerout, Dpc dpc);
void snLoadShare(Dpc dpc);
/* Calls f for every route instance (f may move it, not delete it). */
void snEachRteInst(void (*f)(SnRteInstCb *inst, void *arg), void *arg);
/* Ends controlled rerouting for the instances currently on the link. */
void snEndCntrlReroute(SnLnkCb *lnk);
/* The route's flows on the link (a cluster route's: every member's) to new links. */
void snReassignLnkRteInst(SnLnkCb *lnk, const SnRteCb *rte, Bool cntrlRerout);
/* The link's queued messages for members of `cluster`, each behind its flow's link's queue
 * (dropped when the flow has no other link, routed again when it has no flow). */
void snRerouteClstrQ(SnLnkCb *lnk, Dpc cluster);
/* The flows now on the link, all of them or (dpc not 0) those whose DPC & rteMask is dpc,
 * deleted. */
void snDeleteAllRteInst(SnLnkCb *lnk, Dpc dpc, Dpc rteMask);

/* The link's queues. */
void snRerouteLinkTraffic(SnLnkCb *lnk); /* drains rtq, tq, cntrlReroute; congestion 0 */
void snRerouteTraffic(SnLnkCb *lnk);     /* instances moved (controlled), then drained */
void snStartRerouteTx(SnLnkCb *lnk);     /* held traffic in front of tq, and sent */
void snReassignQ(SnLnkCb *lnk);          /* the other links' queues routed again */
/* T4 (Japanese) or T5 expiry on an alternative link: its changebacks complete. */
void snChangebackExpiration(SnLnkCb *lnk);
/* A restored link that fails again: its entries removed from every changeback table. */
void snCbRemoveEntries(SnLnkCb *lnk);

/* Installs MTP2's status and data confirms, the changeover and changeback messages of the
 * management dispatch (mtp3/sn_snm.h: COO, XCO and ECO through link availability), enters the
 * timers of changeover, changeback and congestion into the timer tables by number, and
 * installs route management and restart (mtp3/sn_rm.h, mtp3/sn_rst.h). */
void snCoInstall(void);
/* Expiries: changeover (T1, T2, T31, the send delay), changeback and held traffic (T4, T5,
 * T6); `cb` is the link. */
void snCoLnkTmr(PTR cb, S16 evnt);
void snCbLnkTmr(PTR cb, S16 evnt);

#endif /* MTP3_SN_CO_H */
