/*
 * Link and route-set congestion: a link's level 0 to 3 from the length of its transmission
 * queue (onset above p1, p2, p3; abatement halfway back down), link sets and routes congested
 * when all their members are, the users told on the 1st, 9th, 17th ... message, transfer-
 * controlled messages to the originators of transit traffic, and the route-set congestion test
 * under T15 and T16 that brings a level learnt from the network back down.
 */
#ifndef MTP3_SN_CONG_H
#define MTP3_SN_CONG_H

#include "mtp3/sn.h"

#define SN_STA_CONG 3
#define SN_TMR_T15 15
#define SN_TMR_T16 16
#define SN_TMR_FALSECONG 131 /* a link congested for 300 ticks is reset */

/* User flow control (destination congested, inaccessible, accessible: DPC, OPC, level or 0,
 * variant); null skips. */
enum { SN_SFC_DSTCONG = 0, SN_SFC_DSTINACC, SN_SFC_DSTACC };
extern void (*snSfcEvt)(U8 evnt, Dpc dpc, Dpc opc, U8 pri, U8 swtch);

/* Onset, when a message is queued on the link for the instance's flow (null: no route-set
 * level); abatement after a transmission run. */
void snChkLnkCong(SnLnkCb *lnk, SnRteInstCb *inst);
void snChkLnkCongAbate(SnLnkCb *lnk);
/* The link's level, only upward or only downward. */
void snSetLnkCong(SnLnkCb *lnk, U8 level);
void snClrLnkCong(SnLnkCb *lnk, U8 level);
/* The route-set level of the instance's destination (the users told on every eighth call), and
 * its fall (told at once). */
void snSetRteSetCong(SnRteInstCb *inst, U8 level);
void snClrRteSetCong(SnRteCb *rte, U8 level);
/* A TFC for `dpc` at `level` to the originator `opc` over `lnk`, for every eighth message. */
void snSndXferCtrld(SnLnkCb *lnk, Dpc opc, Dpc dpc, U8 sls, U8 level);
/* An RCT toward the route's destination at the level below its own, under T16. */
void snSndRteSetCongTst(SnRteCb *rte);

/* Expiries of the false-congestion link timer (`cb` the link) and of T15, T16 (the route). */
void snCongLnkTmr(PTR cb, S16 evnt);
void snCongRteTmr(PTR cb, S16 evnt);

#endif /* MTP3_SN_CONG_H */
