/*
 * MTP restart: a signalling point that was isolated brings its links up and hears from its
 * neighbours (TRA; in ANSI also TRW) before user traffic flows again, under T18 and T20 (ITU,
 * Japanese) or T22, T23 and T26 (ANSI); and a neighbour's restart is followed from here under
 * T21 (ITU) or T25 and T28 (ANSI). Used only with rstReq configured.
 */
#ifndef MTP3_SN_RST_H
#define MTP3_SN_RST_H

#include "mtp3/sn.h"

/* The restart timers by their numbers on the queues: the signalling point's T18, T20 (ITU) and
 * T22-T27 (ANSI, numbered 100 up); the route's T19, T21 (ITU) and T25, T28-T30 (ANSI). */
#define SN_TMR_T18 18
#define SN_TMR_T19 19
#define SN_TMR_T20 20
#define SN_TMR_T21 21
#define SN_TMR_T22A 122
#define SN_TMR_T23A 123
#define SN_TMR_T24A 124
#define SN_TMR_T25A 125
#define SN_TMR_T26A 126
#define SN_TMR_T27A 127
#define SN_TMR_T28A 128
#define SN_TMR_T29A 129
#define SN_TMR_T30A 130

/* Restart control (its table of four) and the restart entries of route control. */
void snTrafPRCSigPRst(SnLnkCb *lnk);  /* restart begins (lnk may be null: a manager's request) */
void snTrafPRCRstAllow(SnLnkCb *lnk); /* TRA received, or user traffic from a neighbour */
void snTrafPRCLnkAv(SnLnkCb *lnk);    /* a link available during the own restart */
void snTrafPRCStaSent(SnLnkCb *lnk);
void snTrafSRCRstBeg(SnLnkCb *lnk);
void snTrafSRCRstEnd(SnLnkCb *lnk);
void snTrafSRCRstWait(SnLnkCb *lnk); /* TRW received */
/* The first link toward an inaccessible neighbour available (rstReq): its restart is followed
 * from here under T21 (ANSI T28), with the TFPs of a transfer point and TRA on the link. */
void snTrafSRCAdjRst(SnLnkCb *lnk);

/* TRA and TRW straight on a link (available, may send, rstReq set). */
void snGenTRA(SnLnkCb *lnk);
void snGenTRW(SnLnkCb *lnk);
void snEndLocalRestart(void);
void snEndRemoteRestart(SnRteCb *rte);
/* A link in state 2 going down: isolation of this point or of a neighbour. */
void snCheckResetRestart(SnLnkCb *lnk);
void snClearLinksetStatus(U16 lnkSet);
/* User traffic for this point over `lnk`: during the own restart (rstReq) from a neighbour
 * whose link set has sent neither TRA nor TRW, it counts as that neighbour's TRA. */
void snRstUserTraffic(SnLnkCb *lnk);

/* Enters restart control into snTrafOps and the restart timers into the timer tables. */
void snRstInstall(void);

#endif /* MTP3_SN_RST_H */
