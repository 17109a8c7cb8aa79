// "$phy": keeps the board's three Ethernet PHYs configured as the IP configuration asks and
// their link state, speed and duplex current in the IP stack's link records (SYSINFO.ip.eth).
// The PHYs share one MDIO bus, run by a ring of 32 queued commands paced by a 50 ms timer.
#pragma once
#include <stddef.h>

#include "rko/sysip_eth.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct GPTIMER;
struct PHY_CTX;

/* MGT_CMD.type */
enum { MGT_FREE = 0, MGT_READ = 1, MGT_WRITE = 2, MGT_SET = 3, MGT_CLEAR = 4 };
/* MGT_CTX.state */
enum { MGT_ST_INIT = 0, MGT_ST_IDLE = 1, MGT_ST_READ = 2, MGT_ST_WRITE = 3,
       MGT_ST_MODIFY_READ = 4, MGT_ST_MODIFY_WRITE = 5 };
/* PHY_CTX.state */
enum { PHY_ST_INIT = 0, PHY_ST_RESET = 1, PHY_ST_AUTONEG = 2, PHY_ST_NEGDONE = 3, PHY_ST_UP = 4,
       PHY_ST_DOWN = 5, PHY_NUM_STATES = 6 };

#define MGT_RING_SIZE 32u
#define MGT_TICK_MS 50u
#define MGT_ERR_RING_FULL RKO_STATUS(0x0D, 0x30)   /* the command ring has no free slot */

typedef void (*PHYSTATEFUNC)(struct PHY_CTX *ctx, UINT32 value);

typedef struct MGT_CMD {
    UINT32 type;
    UINT32 notify;
    struct PHY_CTX *phyCtx;
    UINT32 phyAddr;
    UINT32 phyReg;
    UINT32 data;
} MGT_CMD;

typedef struct MGT_CTX {
    UINT32 state;
    UINT32 ethMII;                   /* board address of the management registers */
    MGT_CMD commands[MGT_RING_SIZE];
    UINT32 currentCmd;
    UINT32 nextAvail;
    struct GPTIMER *timer;
    UINT32 refused;                  /* commands refused because the ring was full */
    struct PHY_CTX *phys[4];         /* the PHYs polled through this engine */
    UINT32 numPhys;
} MGT_CTX;

typedef struct PHY_CTX {
    UINT32 state;
    const PHYSTATEFUNC *stateTbl;
    MGT_CTX *mgtKey;
    UINT32 phyId;
    UINT32 phyAddr;
    UINT32 ifNum;
    UINT32 cfgVal;
    UINT32 retryReg;                 /* a notifying read the full ring refused, retried on the
                                        next tick; PHY_NO_RETRY when none */
} PHY_CTX;
#define PHY_NO_RETRY 0xFFFFFFFFu

/* The fields of an interface's link record (SYSIP_ETH) the PHY task reads and writes, one
 * 32-bit word each, at their offsets in the record. */
#define SYSIP_ETH_OFF_PHYCFG offsetof(SYSIP_ETH, config.phyCfg)
#define SYSIP_ETH_OFF_STATE offsetof(SYSIP_ETH, status.state)
#define SYSIP_ETH_OFF_SPEED offsetof(SYSIP_ETH, status.speed)
#define SYSIP_ETH_OFF_MODE offsetof(SYSIP_ETH, status.mode)
/* ETH_LINK_*, ETH_SPEED_*, ETH_MODE_*: rko/sysip_eth.h */

extern const PHYSTATEFUNC bcm5461sState[PHY_NUM_STATES];
extern const PHYSTATEFUNC dp83848kState[PHY_NUM_STATES];

void tsk_phy(void);
MGT_CTX *mgtCreate(void);
PHY_CTX *phyCreate(MGT_CTX *mgtCtx, UINT32 phyAddr, UINT32 ifNum, const PHYSTATEFUNC *stateTbl);
/* 0, or MGT_ERR_RING_FULL when the slot at nextAvail is still in use (nothing is queued). */
UINT32 mgtAddCmd(PHY_CTX *phyCtx, UINT32 command, UINT32 phyAddr, UINT32 phyReg, UINT32 data,
                 UINT32 ntfyFlag);
UINT32 mgtRead(PHY_CTX *phyCtx, UINT32 phyReg, UINT32 ntfyFlag);
UINT32 mgtWrite(PHY_CTX *phyCtx, UINT32 phyReg, UINT32 data, UINT32 ntfyFlag);
UINT32 mgtSet(PHY_CTX *phyCtx, UINT32 phyReg, UINT32 data, UINT32 ntfyFlag);
UINT32 mgtClear(PHY_CTX *phyCtx, UINT32 phyReg, UINT32 data, UINT32 ntfyFlag);
void mgtTimerNotify(struct GPTIMER *timer, void *userKey);
/* The word of a link-record field of interface ifNum, or NULL without a record. */
volatile UINT32 *phyLinkField(UINT32 ifNum, UINT32 offset);

#ifdef __cplusplus
}
#endif
