/*
 * The mate MTP3's checkpoints on this board: items applied on a backup, the resynchronisation
 * exchange (request, link batch, link-set batch, route batches of ten buckets, end), each side
 * supervised by the resynchronisation timer, and the reactions to role and mate-link changes.
 */
#ifndef MTP3_SN_CHKPT_RX_H
#define MTP3_SN_CHKPT_RX_H

#include "mtp3/sn.h"

#define SN_TMR_RESYNC 45     /* signalling-point timer */
#define SN_CHKPT_BUCKETS 10  /* route buckets per batch */

/* Applies one item from the mate (the unpacked event 78). Link, link-set and route items are
 * taken only on a backup; anything refused is dropped, counted and printed. */
void snRcvCheckpoint(U8 itemType, U8 property, U32 itemNumber, U32 value, U32 affectedDpc,
                     U32 opc);
/* One resynchronisation batch (1 links, 2 link sets, 3 routes from bucket `index`), recorded
 * as the last one sent. */
void snCheckpointAll(U8 type, U16 index);
/* Run-state and mate-link events: 210 backup, 211 primary, 217 connected, 218 isolated. */
void snManageCheckpoint(U8 event);
/* Items dropped because they came to a board that may not take them or named nothing. */
extern U32 snChkPtDropped;

/* Installs the receiver, the role hook and the timer. */
void snChkPtInstall(void);

#endif /* MTP3_SN_CHKPT_RX_H */
