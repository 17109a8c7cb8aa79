/*
 * Where the expiries of MTP3's timers go: one table of handlers per queue, indexed by timer
 * number. Each procedure enters the timers it owns when it is installed; a number nobody owns
 * is logged by the queue's dispatcher and changes nothing.
 */
#ifndef MTP3_SN_TMREV_H
#define MTP3_SN_TMREV_H

#include "mtp3/sn.h"

#define SN_TMR_NUM 132 /* timer numbers 0 .. 131 */

typedef void (*SnTmrFn)(PTR cb, S16 evnt);
extern SnTmrFn snLnkTmrFns[SN_TMR_NUM];
extern SnTmrFn snRteTmrFns[SN_TMR_NUM];
extern SnTmrFn snSpTmrFns[SN_TMR_NUM];

/* The dispatchers of the link, route and signalling-point queues. */
void snCbTmrEvnt(PTR cb, S16 evnt);
void snRteTmrEvnt(PTR cb, S16 evnt);
void snSpTmrEvnt(PTR cb, S16 evnt);

/* The dispatchers as the queues' expiry functions, the route-instance expiry, the timers that
 * do nothing on expiry (T3, T11, T24; T19, T29, T30; T24 and T27 ANSI) and the supervision of
 * the requests toward MTP2 (T40 to T44). */
void snTmrEvInstall(void);

/* Running timer of a block: 1 when a timer of that number runs in one of its slots. */
Bool snCbTmrRunning(S16 tmr, const SnLnkCb *lnk);
Bool snRteTmrRunning(S16 tmr, const SnRteCb *rte);
Bool snSpTmrRunning(S16 tmr);
/* Route timers by number, with the route's configured values (TSRT 46 runs 100 ticks and only
 * on a Japanese route). */
void snStartRteTmr(S16 tmr, SnRteCb *rte);
S16 snStopRteTmr(S16 tmr, SnRteCb *rte);

#endif /* MTP3_SN_TMREV_H */
