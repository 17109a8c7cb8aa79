/*
 * Signalling link inhibiting: rows 8 to 18 of link availability (the management inhibit and
 * uninhibit requests, the received LIN, LIA, LID, LUN, LUA, LFU, LLT and LRT, the route
 * uninhibit that frees an inhibited link when a destination would be cut off) and the expiries
 * of T12 (LUA awaited), T13 (after an LFU), T14 (LIA awaited), T22 and T23 (inhibit tests).
 * A link that is inhibited stays aligned and keeps carrying management and test messages.
 */
#ifndef MTP3_SN_INH_H
#define MTP3_SN_INH_H

#include "mtp3/sn.h"

/* Link timers of this procedure. */
#define SN_TMR_T12 12
#define SN_TMR_T13 13
#define SN_TMR_T14 14
#define SN_TMR_T22 22
#define SN_TMR_T23 23

/* T13Flg once a force uninhibit was given up on the link: never tried again by the search. */
#define SN_T13_ABANDONED 42

/* Status events of the link (element type 5). */
#define SN_ALRM_INHDEN 13
#define SN_ALRM_INHBT 14
#define SN_ALRM_UNINHBT 15
#define SN_ALRM_UNINHDEN 16

/* Management requests (rows 8 and 12) for a link. */
void snTrafLACLocInh(SnLnkCb *lnk);
void snTrafLACReqUninhib(SnLnkCb *lnk);
/* Row 13 (route uninhibit) in states 2 and 3. */
void snTrafLACRouteUninhib(SnLnkCb *lnk);
void snTrafLACRteUninhibSt3(SnLnkCb *lnk);

/* Expiries of T12, T13, T14, T22 and T23; `cb` is the link. */
void snInhLnkTmr(PTR cb, S16 evnt);

/* Enters rows 8 to 18 into snTrafOps.lac and the timers into the link timer table. The
 * message rows take the receiving link and the message, and work on the link the message
 * names; a message naming no link is ignored. */
void snInhInstall(void);

#endif /* MTP3_SN_INH_H */
