// The board's Ethernet ports below the IP stack: the hardware resource type 20 ("Ethernet-n"),
// the generic level 1 with its two rings of 2048 descriptors and the software transmit queue, the
// per-port records whose operation tables the eTSEC and UCC drivers fill, the PHY library over
// MII management, and the link API the rest of the stack uses by 1-based link number.
#pragma once
#include "gplq.h"
#include "rko/restype.h"
#include "rko/rxtxd.h"
#include "rko/svcq.h"
#include "rko/sysip_eth.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ETHCTX_ID RKO_ID('!', 'E', 'T', 'H')
#define ETH_TXBD_ID RKO_ID('e', 'T', 'B', 'D')
#define ETH_RXBD_ID RKO_ID('e', 'R', 'B', 'D')

#define ETH_RES_TYPE RESTYPE_ETHERNET
#define ETH_NUM_PORTS 16u            /* NETINFO.ethInfo */
#define ETH_RING_SIZE 2048u          /* descriptors per ring */
#define ETH_TXQ_MAX 2048u            /* frames the software queue takes beyond a full ring */
#define ETH_TX_MAX 1514u             /* longest frame sent, without FCS */
#define ETH_RX_BUFFER 1536u          /* receive buffer and the controllers' mrblr */
#define ETH_MCAST_MAX 16u
#define ETH_ETSEC_MATCH_ENTRIES 15u

/* Level-1 and resource status codes. */
#define ETH_ERR_NO_MEMORY RKO_STATUS(0x0D, 0x01)
#define ETH_ERR_CONTEXT RKO_STATUS(0x0D, 0x02)
#define ETH_ERR_STATE RKO_STATUS(0x0D, 0x03)
#define ETH_ERR_ATTACH RKO_STATUS(0x0D, 0x05)
#define ETH_ERR_TX_FULL RKO_STATUS(0x0D, 0x06)
#define ETH_ERR_INVALID_LINK RKO_STATUS(0x0D, 0x08)
#define ETH_ERR_NO_SOCKET RKO_STATUS(0x0D, 0x09)
#define ETH_ERR_TOO_LONG RKO_STATUS(0x0D, 0x0E)
#define ETH_ERR_PORT RKO_STATUS(0x0D, 0x23)
#define ETH_ERR_TX_ABORTED RKO_STATUS(0x0D, 0x24)   /* frame on the ring when it was reset */
#define ETH_ERR_TOO_SHORT RKO_STATUS(0x0D, 0x25)    /* frame shorter than its Ethernet header */
/* Descriptor checks (lastError). */
#define ETH_RX_ERR_MISS RKO_STATUS(0x1D, 0x01)
#define ETH_RX_ERR_LONG RKO_STATUS(0x1D, 0x02)
#define ETH_RX_ERR_SHORT RKO_STATUS(0x1D, 0x03)
#define ETH_RX_ERR_NONOCTET RKO_STATUS(0x1D, 0x04)
#define ETH_RX_ERR_CRC RKO_STATUS(0x1D, 0x05)
#define ETH_RX_ERR_OVERRUN RKO_STATUS(0x1D, 0x06)
#define ETH_RX_ERR_TRUNC RKO_STATUS(0x1D, 0x07)
#define ETH_RX_ERR_MULTIBUF RKO_STATUS(0x1D, 0x08)
#define ETH_TX_ERR_DEFER RKO_STATUS(0x1D, 0x1001)
#define ETH_TX_ERR_LATECOL RKO_STATUS(0x1D, 0x1002)
#define ETH_TX_ERR_RETRYLIM RKO_STATUS(0x1D, 0x1003)
#define ETH_TX_ERR_UNDERRUN RKO_STATUS(0x1D, 0x1004)
#define ETH_TX_ERR_TRUNC RKO_STATUS(0x1D, 0x1005)
#define ETH_TX_ERR_CSL RKO_STATUS(0x1D, 0x1007)
#define ETH_TX_ERR_RETRYCNT RKO_STATUS(0x1D, 0x1006)
#define ETH_ERR_NO_FILTER RKO_STATUS(0x1D, 0x2000)
/* Link API. */
#define ETH_API_ERR_LINK RKO_STATUS(0x1C, 0x04)
#define ETH_API_ERR_MCAST_FULL RKO_STATUS(0x1C, 0x0B)
#define ETH_API_ERR_MCAST_NONE RKO_STATUS(0x1C, 0x0C)

/* ETHINFO.ethStatus / ethFlags */
#define ETH_STATUS_UP 0x1u
#define ETH_STATUS_FULL 0x2u
#define ETH_FLAG_INT_ENABLED 0x1u
#define ETH_FLAG_LEV1_ENABLED 0x2u

/* Receive check results. */
enum { ETH_RX_GOOD = 0, ETH_RX_NOTE = 1, ETH_RX_DROP = 2 };
/* stats zeroflag capability query */
#define ETH_STATS_QUERY 0xAAu

/* The creation parameter of a type-20 resource. */
typedef struct ETH_HW_CFG {
    UINT8 ethAddr[6];
    UINT8 pad[2];
    UINT32 ethNum;               /* 0-based port */
} ETH_HW_CFG;

/* The software shadow of one descriptor. */
typedef struct FSETH_BD {
    UINT32 id;                   /* "eTBD" / "eRBD" */
    struct FSETH_BD *pNext;
    UINT8 *pBdAddr;              /* its FSBD (8 bytes, big-endian) */
    UINT16 bdFlags;              /* flag word restored when the descriptor is re-armed */
    UINT16 align;
    RXTXD *pRxtxd;
} FSETH_BD;

typedef struct FSETH_STATS {
    UINT32 rxCRCErrors;
    UINT32 rxMiss;
    UINT32 rxFifoOverrun;
    UINT32 rxTrunc;
} FSETH_STATS;

typedef struct FS_ETHCTX {
    UINT32 ethPhyAddr;
    UINT8 *pHeadRxFsBD;
    UINT8 *pHeadTxFsBD;
    UINT32 txOverrun;
    UINT32 rxNoMemory;
    UINT32 rxOutOfResources;
    UINT32 rxStats;              /* UCC: board address of the RX firmware counters */
    UINT32 txStats;              /* UCC: board address of the TX firmware counters */
    FSETH_STATS stats;
} FS_ETHCTX;

typedef struct ETH_MCAST_TBL {
    UINT32 mcastCount;
    UINT8 mcastAddr[ETH_MCAST_MAX][6];
} ETH_MCAST_TBL;

struct ETHINFO;

typedef struct ETHCTX {
    UINT32 id;                   /* "!ETH" */
    FSETH_BD *txRing;
    FSETH_BD *txFree;
    FSETH_BD *txComp;
    FSETH_BD *rxRing;
    FSETH_BD *rxComp;
    void *rxPool;
    void *pCSRs;
    void *rxBDXMem;
    void *txBDXMem;
    UINT32 maxRxTx;
    UINT32 ethNum;
    struct ETHINFO *pEthInfo;
    UINT8 ethAddr[6];
    UINT16 longAlign;
    UINT32 userKey;
    TASK_SQE *txEvent;
    TASK_SQE *rxEvent;
    UINT32 txFrames;
    UINT32 rxFrames;
    UINT32 txPending;
    UINT32 txToChip;
    UINT32 txErrors;
    UINT32 rxErrors;
    UINT32 lastError;
    UINT32 chipResets;
    UINT32 rxInFrame;            /* inside a frame spread over several buffers: drop to its end */
    GPLQOWN failedRxtxdQue;
    ETH_MCAST_TBL mcastTbl;
    FS_ETHCTX *hwDevSpec;
} ETHCTX;

typedef struct ETH_HW_STATS {
    QZIP_ETH_STATS *ipEthStats;
    UINT32 txBySize[8];
    UINT32 txBySizeMax[8];
    UINT32 rxBySize[8];
    UINT32 rxBySizeMax[8];
    UINT32 avail[32];
} ETH_HW_STATS;

/* The controller's operations (filled by the drivers' start-up). */
typedef UINT32 (*ETH_LEV1_DEFINE)(ETHCTX *ctx, ETH_HW_CFG *cfg, TASK_SQE *txEvent,
                                  TASK_SQE *rxEvent, void *rxPool);
typedef UINT32 (*ETH_LEV1_CTX)(ETHCTX *ctx);
typedef UINT32 (*ETH_LEV1_CHECK)(ETHCTX *ctx, UINT8 *fsbd);
typedef void (*ETH_ENABLE_INT)(UINT32 isrNum);
typedef UINT32 (*ETH_MCAST_FUNC)(ETHCTX *ctx, const UINT8 *addr);
typedef UINT32 (*ETH_STATS_FUNC)(ETHCTX *ctx, ETH_HW_STATS *stats, UINT32 zeroflag);

/* One per port (NETINFO.ethInfo[ethNum]). */
typedef struct ETHINFO {
    UINT32 ethSpeed;
    UINT32 ethStatus;
    UINT32 ethFlags;
    UINT32 ethPaused;
    UINT32 ifNum;                /* 1-based link number */
    UINT32 ethResType;
    UINT32 baseAddr;
    ETHCTX *pEthCtx;
    ETH_LEV1_DEFINE ethspecLev1Define;
    ETH_LEV1_CTX ethspecLev1Enable;
    ETH_LEV1_CTX ethspecLev1UpdateStatus;
    ETH_LEV1_CHECK ethspecLev1CheckRxErrors;
    ETH_LEV1_CHECK ethspecLev1CheckTxErrors;
    ETH_LEV1_CTX ethspecLev1ClearInterrupts;
    ETH_ENABLE_INT ethspecEnableInterrupts;
    ETH_MCAST_FUNC hw_add_mcast;
    ETH_MCAST_FUNC hw_del_mcast;
    ETH_LEV1_CTX hw_update_status;
    ETH_STATS_FUNC hw_get_stats;
} ETHINFO;

/* The resource's private area. */
typedef struct HWPRIV_ETH {
    ETH_HW_CFG fsethHwCfg;
    TASK_SQE *txEvent;
    TASK_SQE *rxEvent;
    void *smallRxPool;
    void *largeRxPool;           /* "ethernet RX" */
    GPLQOWN rxtxdQue;            /* "ethHW TXs bound for Ethernet" */
} HWPRIV_ETH;

/* The port record of a 0-based port, NULL out of range or before ip_init. */
ETHINFO *eth_port_info(UINT32 ethNum);
/* An ETHCTX as the 32-bit key of an interrupt handler and back (NULL for a key that is not a
 * board address). */
UINT32 eth_ctx_key(const ETHCTX *ctx);
ETHCTX *eth_ctx_from_key(UINT32 key);
/* An interrupt's context, checked; NULL (the fault reported under fn) when it is not one. */
ETHCTX *eth_isr_ctx(UINT32 key, const char *fn);

/* ---- descriptors --------------------------------------------------------------------------- */

UINT16 fsbd_flag(const UINT8 *fsbd);
UINT16 fsbd_length(const UINT8 *fsbd);
UINT32 fsbd_buf(const UINT8 *fsbd);
void fsbd_set(UINT8 *fsbd, UINT16 flag, UINT16 length, UINT32 buf);
void fsbd_set_flag(UINT8 *fsbd, UINT16 flag);

/* ---- resource type 20 ----------------------------------------------------------------------- */

/* Enters the type in the link API's table (ethernet_define_resource); repeats are ignored. */
void fsethHwInit(void);
UINT32 fsethHwCreate(void *res, void *param);
void fsethHwTx(UINT32 hResource, RXTXD *pRxtxd, UINT32 *status);
void fsethHwAttach(UINT32 hResource, char *resName, RESADDR *pAddr, UINT32 *hAttach,
                   UINT32 *status);
void fsethHwDetach(UINT32 hResource, UINT32 hAttach, UINT32 *status);
void fsethHwEnable(UINT32 hResource, UINT32 *status);
void fsethHwDisable(UINT32 hResource, UINT32 *status);
void fsethHwDestroy(UINT32 hResource, UINT32 *status);
void fsethHwEnableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status);
void fsethHwDisableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status);
void fsethHwServiceTx(void *userkey);
void fsethHwServiceRx(void *userkey);

/* ---- generic level 1 ----------------------------------------------------------------------- */

ETHCTX *fsethLev1Define(ETH_HW_CFG *cfg, TASK_SQE *txEvent, TASK_SQE *rxEvent, void *rxPool);
UINT32 fsethLev1Enable(ETHCTX *ctx);
UINT32 fsethLev1Disable(ETHCTX *ctx);
UINT32 fsethLev1Destroy(ETHCTX *ctx);
UINT32 fsethLev1Tx(ETHCTX *ctx, RXTXD *pRxtxd);
RXTXD *fsethLev1TxComplete(ETHCTX *ctx);
RXTXD *fsethLev1Rx(ETHCTX *ctx);
/* The frames the last ring reset took back from the TX ring (completed with ETH_ERR_TX_ABORTED
 * by the resource), oldest first; NULL when none are left. */
RXTXD *fsethLev1TxAborted(ETHCTX *ctx);
UINT32 fsethCreateRxList(ETHCTX *ctx);
UINT32 fsethCreateTxList(ETHCTX *ctx);
void fsethDestroyRxList(ETHCTX *ctx);
void fsethDestroyTxList(ETHCTX *ctx);
void fsethInitRxList(ETHCTX *ctx);
void fsethInitTxList(ETHCTX *ctx);
UINT32 fsethDisableEthernet(ETHCTX *ctx);
/* Whether a context is a live level-1 context with its controller part. */
int fsethCtxValid(const ETHCTX *ctx);
/* A transmit descriptor's status bit, the lastError it gives and whether it fails the frame;
 * fsethCheckTxBits runs a controller's table over a descriptor's flags: 1 when one failed it. */
typedef struct ETH_TX_CHECK {
    UINT16 bit;
    UINT32 code;
    UINT32 fails;
} ETH_TX_CHECK;
UINT32 fsethCheckTxBits(ETHCTX *ctx, UINT16 flags, const ETH_TX_CHECK *table, UINT32 n);
/* The controllers' status update: the port up (and its speed and mode set by setInfo) while the
 * link record says so, else down. */
UINT32 fsethUpdateStatus(ETHCTX *ctx, void (*setInfo)(ETHCTX *ctx, const SYSIP_ETH *rec));

/* ---- controllers ---------------------------------------------------------------------------- */

UINT32 m8568_etsec_init(UINT32 port);
UINT32 m8568qe_eth_init(UINT32 port);
UINT32 m8568qe_ucc_init(void);
struct RKOCOMP;
UINT32 m8568_phy_init(struct RKOCOMP *comp);
/* m8568_init's Ethernet share: both eTSECs, the UCC port and the QE's clock defaults. */
UINT32 m8568_eth_init(void);

UINT32 etsecLev1Define(ETHCTX *ctx, ETH_HW_CFG *cfg, TASK_SQE *txEvent, TASK_SQE *rxEvent,
                       void *rxPool);
UINT32 etsecLev1Enable(ETHCTX *ctx);
UINT32 etsecLev1UpdateStatus(ETHCTX *ctx);
UINT32 etsecLev1CheckRxErrors(ETHCTX *ctx, UINT8 *fsbd);
UINT32 etsecLev1CheckTxErrors(ETHCTX *ctx, UINT8 *fsbd);
UINT32 etsecLev1ClearInterrupts(ETHCTX *ctx);
UINT32 etsecLev1AddMCastAddr(ETHCTX *ctx, const UINT8 *addr);
UINT32 etsecLev1DelMCastAddr(ETHCTX *ctx, const UINT8 *addr);
UINT32 etsecLev1GetStats(ETHCTX *ctx, ETH_HW_STATS *stats, UINT32 zeroflag);
void etsecIsr(UINT32 key);
void etsec_reset(UINT32 port);
UINT32 etsecSendMCastSetupCmd(ETHCTX *ctx);

UINT32 uccethLev1Define(ETHCTX *ctx, ETH_HW_CFG *cfg, TASK_SQE *txEvent, TASK_SQE *rxEvent,
                        void *rxPool);
UINT32 uccethLev1Enable(ETHCTX *ctx);
UINT32 uccethLev1UpdateStatus(ETHCTX *ctx);
UINT32 uccethLev1CheckRxErrors(ETHCTX *ctx, UINT8 *fsbd);
UINT32 uccethLev1CheckTxErrors(ETHCTX *ctx, UINT8 *fsbd);
UINT32 uccethLev1ClearInterrupts(ETHCTX *ctx);
UINT32 uccethLev1AddMCastAddr(ETHCTX *ctx, const UINT8 *addr);
UINT32 uccethLev1DelMCastAddr(ETHCTX *ctx, const UINT8 *addr);
UINT32 uccethLev1GetStats(ETHCTX *ctx, ETH_HW_STATS *stats, UINT32 zeroflag);
void uccethIsr(UINT32 key);
UINT32 uccEthSetup(UINT32 ucc);
UINT32 uccethSendMCastSetupCmd(ETHCTX *ctx);

/* ---- PHY library (map: board address of the MII management registers) ----------------------- */

#define ETH_PHY_ID_BCM5461S 0x818u
#define ETH_PHY_ID_MARVELL 0x5043u
#define ETH_PHY_SPEED_100 1u
#define ETH_PHY_SPEED_10 2u
#define ETH_PHY_SPEED_1000 3u
#define ETH_MII_POLLS 100001u
#define ETH_MII_TIMEOUT 0xFFFFu      /* a read that timed out */
void ethPhyWrite(UINT32 map, UINT32 phyAddr, UINT32 reg, UINT32 value);
UINT32 ethPhyRead(UINT32 map, UINT32 phyAddr, UINT32 reg);
UINT32 ethPhyGetId(UINT32 map, UINT32 phyAddr);
UINT32 ethPhyGetInfo(UINT32 map, UINT32 phyAddr, UINT32 *pSpeed, UINT32 *pEthStatus);
UINT32 ethPhyReset(UINT32 map, UINT32 phyAddr);
UINT32 ethPhyInit(UINT32 map, UINT32 phyAddr);
UINT32 ethPhyLoopbackInit(UINT32 map, UINT32 phyAddr);
void ethPhyAllReg(UINT32 map, UINT32 phyAddr);
/* The board's MII management block (eTSEC 1's). */
UINT32 eth_mii_map(void);

/* ---- link API (links 1 .. SYSINFO.ip.netStatus.ethCount) ------------------------------------ */

#define ETH_HW_RES_MAX 4u
UINT32 ethernet_define_resource(UINT32 resType, RESOURCE_CREATE resCreateFunc, void *cmds);
UINT32 ethernet_register_resources(TCB *ownerTCB, GPLQ *resQue, GPLQ *vsockQue);
ETHINFO *ethernet_get_info(UINT32 link);
UINT32 ethernet_set_state(UINT32 link, UINT32 newState);
UINT32 ethernet_is_up(UINT32 link);
UINT32 ethernet_pause(UINT32 link);
UINT32 ethernet_resume(UINT32 link);
UINT32 ethernet_update_status(UINT32 link);
UINT32 ethernet_get_stats(UINT32 link, ETH_HW_STATS *stats, UINT32 zeroflag);
UINT32 ethernet_add_multicast(UINT32 link, const UINT8 *addr);
UINT32 ethernet_del_multicast(UINT32 link, const UINT8 *addr);
/* The packet log's entry point; the log itself is not kept yet. */
void ethernet_log_packet(UINT32 ownerKey, UINT32 notifType, RXTXD *pRxtxd, UINT32 status);
/* The link's record (SYSINFO.ip.eth[link]) or NULL. */
SYSIP_ETH *ethernet_sysip(UINT32 link);
/* Called on every link-state change: the interface of that number follows its link; 0, or
 * 0x1C000004 for a number out of range. */
UINT32 ipInterfaceStateChange(UINT32 link);
/* Forgets the resource table (a new boot starts again). */
void ethernet_reset_resources(void);

#ifdef __cplusplus
}
#endif
