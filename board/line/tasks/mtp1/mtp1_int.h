// MTP1's own parts that the API, start-up, the console set and the tests share.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Notifications that found no taker (their descriptors were freed). */
typedef struct MTP1_NOTIF_STATS {
    UINT32 lostRx;
    UINT32 lostTx;
    UINT32 lostMonitor;
} MTP1_NOTIF_STATS;
extern MTP1_NOTIF_STATS mtp1NotifStats;

/* Start-up in the attaching task: information block, resource type 18, one hardware resource
 * per MCC, the console set; 0 or the failing step's status. */
UINT32 mtp1Startup(void);
UINT32 registerMTP1Resources(void);
UINT32 startMTP1Resources(void);
/* A new boot: no owner, no channels, no hardware resources (tests boot many times in one
 * process). */
void mtp1CommForget(void);
/* Registers the console set "mtp1" in the calling task. */
void mtp1_cmds(void);

#ifdef __cplusplus
}
#endif
