/*
 * The SCCP redundancy machine: the layer's role (initial, backup, primary, stand-alone) and the
 * mate link, driven by MTP3's role reports, the runtime's mate events, checkpoints from the mate
 * and three periodic timers, as a table of actions by state and event.
 */
#ifndef SP_HA_H
#define SP_HA_H

#include "sp_chkpt.h"

enum SpRsmState {
    RSTT_INIISOL = 0, RSTT_INICONN, RSTT_STNDALN, RSTT_PRIISOL, RSTT_PRICONN, RSTT_BAKISOL,
    RSTT_BAKRSYN, RSTT_BAKRDY, RSTT_COUNT
};
enum SpRsmTimer { RSM_TMR_BAKRDY = 0, RSM_TMR_CONRTRV, RSM_TMR_GAP, RSM_TMR_COUNT };
#define SP_EV_RSMTMR 0xE7

U8 spRsmState();
bool spRsmTimerStarted(U8 type);
U32 spRsmRetrieveCount(); /* resync requests since the last pause */
/* A timer's expiry as its periodic handler gives it (only while started). */
S16 spRsmTimerTick(U8 type);
/* Checkpoints go out only while primary with the mate connected. */
inline bool spCkpActive() { return spCb.runState == 2 && spCb.mateState == 1; }

/* The state changes the other parts report to the backup (sent only while spCkpActive()). */
void spCkpSglru();                      /* the segmentation reference advanced */
void spCkpLocSsn(const SpSapCb *sap);   /* a local subsystem's state changed */
void spCkpRoute(const SpRteCb *rte);    /* a route's state changed */
void spCkpRemSsn(const SpRteCb *rte, const SpSsnCb *ssn, U32 sstOpc); /* a remote subsystem's */

#endif /* SP_HA_H */
