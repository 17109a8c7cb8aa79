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

/* ---- connection copies (sp_haconn.cpp) */

struct SpConCb;
/* A position over every connection block, network SAP by network SAP, slot by slot: each loop
 * over all connections keeps its own. */
struct SpConWalk {
    U8 nSap;
    U16 slot;
};
/* The next live block (not frozen) from the position; null and the position back at the start
 * when none is left. */
SpConCb *spNextConCb(SpConWalk *w);
/* The record the mate is sent of a block. */
void spConRecOf(const SpConCb *cb, SpCkpConnEst *rec);
/* A backup's copy of the record in its reference slot, in data transfer with no timer running:
 * 0, 3 when a SAP or the reference is not this node's (nothing changed), 1 without memory. */
S16 spRsmAllocConCb(const SpCkpConnEst *rec);
/* The copy of the released connection goes: 0, or 3 when there is none. */
S16 spRsmRelConCb(const SpCkpConnRel *rec);
void spRsmFreeConCb(SpConCb *cb);
void spRsmFreeAllCons();
/* On take-over: inactivity (and AIC) timers of a copy, the first tests staggered. */
void spRsmRestartInact(SpConCb *cb);
/* Primary to backup: blocks in data transfer or reset are kept as copies without timers or
 * reassemblies, the others go. */
void spRsmConsToBackup();

#endif /* SP_HA_H */
