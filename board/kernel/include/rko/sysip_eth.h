// An Ethernet link's record in the system information block (SYSINFO.ip.eth[link]): its
// configuration, the link status the PHY task keeps, and the counters the Ethernet layer fills.
// Laid out as the host's IP API reads it: 32-bit words, big-endian on the board.
#pragma once
#include "rko/sysinfo.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QZIP_ETH_CONFIG {
    UINT32 configMask;
    UINT8 macAddr[6];
    UINT8 avail1[2];
    UINT32 monChan;          /* host channel of the link's monitor copy, 0 = off */
    UINT32 phyCfg;           /* requested PHY setting: speed | duplex | MDIX control */
    UINT32 avail2[3];
} QZIP_ETH_CONFIG;

typedef struct QZIP_ETH_STATUS {
    UINT32 state;            /* 1 created, 2 attaching, 3 disabled, 6 down, 8 up */
    UINT32 speed;            /* 1 10 Mb/s, 2 100 Mb/s, 3 1 Gb/s */
    UINT32 mode;             /* 1 half, 2 full duplex */
    UINT32 avail[4];
} QZIP_ETH_STATUS;

typedef struct QZIP_ETH_STATS {
    QZIP_COMM_STATS comm;
    UINT32 txFragments;
    UINT32 txMulticast;
    UINT32 txBroadcast;
    UINT32 txPause;
    UINT32 txControl;
    UINT32 txJabber;
    UINT32 availTxSuccess[2];
    UINT32 txQueueOverruns;
    UINT32 txUnderruns;
    UINT32 txUndersized;
    UINT32 txOversized;
    UINT32 txCarrierLost;
    UINT32 txFscErrors;
    UINT32 txUnknown;
    UINT32 txDeferred;
    UINT32 txExcessDeferral;
    UINT32 txCollisions;
    UINT32 txMultiCollisions;
    UINT32 txLateCollisions;
    UINT32 txExcessCollisions;
    UINT32 txTotalCollisions;
    UINT32 txHostEthMonFails;
    UINT32 availTxError[2];
    UINT32 rxFragments;
    UINT32 rxMulticast;
    UINT32 rxBroadcast;
    UINT32 rxPause;
    UINT32 rxControl;
    UINT32 rxJabber;
    UINT32 availRxSuccess[2];
    UINT32 rxNoMemory;
    UINT32 rxOverruns;
    UINT32 rxUndersized;
    UINT32 rxOversized;
    UINT32 rxCarrierLost;
    UINT32 rxFscErrors;
    UINT32 rxUnknown;
    UINT32 rxCollisions;
    UINT32 rxCRCErrors;
    UINT32 rxAlignErrors;
    UINT32 rxNoResources;
    UINT32 rxFrameLength;
    UINT32 rxCodeErrors;
    UINT32 rxOtherErrors;
    UINT32 availRxError[2];
    UINT32 avail[4];
} QZIP_ETH_STATS;

typedef struct SYSIP_ETH {
    UINT32 linkNum;
    QZIP_ETH_CONFIG config;
    QZIP_ETH_STATUS status;
    QZIP_ETH_STATS stats;
} SYSIP_ETH;

/* SYSIP_ETH.status: link states, speeds and modes. */
enum {
    ETH_STATE_CREATED = 1,
    ETH_STATE_ATTACHING = 2,
    ETH_STATE_DISABLED = 3,
    ETH_LINK_DOWN = 6,
    ETH_LINK_UP = 8,
};
enum { ETH_SPEED_10 = 1, ETH_SPEED_100 = 2, ETH_SPEED_1000 = 3 };
enum { ETH_MODE_HALF = 1, ETH_MODE_FULL = 2 };

#ifdef __cplusplus
static_assert(sizeof(QZIP_ETH_CONFIG) == 32, "QZIP_ETH_CONFIG");
static_assert(sizeof(QZIP_ETH_STATUS) == 28, "QZIP_ETH_STATUS");
static_assert(sizeof(QZIP_ETH_STATS) == 300, "QZIP_ETH_STATS");
static_assert(sizeof(SYSIP_ETH) == SYSIP_ETH_BYTES, "SYSIP_ETH");
}
#endif
