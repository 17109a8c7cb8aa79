// The IP stack's network information block and its task "$ipeth", which owns the Ethernet
// hardware resources and builds the stack on every link at start-up.
#pragma once
#include "gplq.h"
#include "rko/ethhw.h"
#include "rko/pktperf.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NETINFO_ID RKO_ID('!', 'n', 'e', 't')
#define IPETH_TASK_NAME "$ipeth"
#define IPETH_TASK_PRIORITY 6u
#define IPETH_TASK_STACK 8096u
#define IPETH_LINK_CHECK_MS 250u
#define NETINFO_NUM_POOLS 6u

typedef struct NETINFO_PKT_POOL {
    UINT32 bufferSize;
    void *poolKey;
} NETINFO_PKT_POOL;

typedef struct NETINFO {
    UINT32 netInfoID;            /* "!net" */
    ETHINFO ethInfo[ETH_NUM_PORTS];
    void *ipv4dhcp[17];
    void *ipv4icmp;
    GPLQ ipethResList;
    GPLQ ipethVsockList;
    void *ipv6IFTable;
    void *ipv6RouterTable;
    void *ipv6DestTable;
    void *ipv6NDTable;
    PKTPERF isrPktPerf;
    PKTPERF taskPktPerf;
    void *ipv4ARPTable;
    void *routeTable;
    void *ipResRxtxdPool;
    UINT32 netControl;
    void *ethLog;
    void *fragControl;
    NETINFO_PKT_POOL rxtxdPool[NETINFO_NUM_POOLS];
    UINT32 futureUse[20];
} NETINFO;

/* Last seen state of a link (index = link number, entry 0 unused). */
typedef struct IPETH_ETH_LAST {
    UINT32 ethValid;
    UINT32 ethStatus;
    UINT32 ethSpeed;
} IPETH_ETH_LAST;

extern NETINFO *pIPnetInfo;
extern TCB *ipethTCB;
extern IPETH_ETH_LAST ipethEthLast[17];

/* Boot step (0, 5): allocates and anchors NETINFO; 0, or 0x0D000001 without memory. */
UINT32 ip_init(void);
/* "$ipeth". */
void tsk_ipeth(void);
/* The 250 ms link check (its timer's notification). */
struct GPTIMER;
void linkStateCheck(struct GPTIMER *timer, void *userKey);
/* The start-up's link loop: creates and attaches Ethernet-n for every link; the links counted. */
UINT32 ipeth_start_links(UINT32 *status);
/* IP_Over_Eth-n on every link, attached to Ethernet-n; 0 or the failing status (logged). */
UINT32 ipeth_start_ipoe(void);
/* The start-up's route step: the route table, the links' interface records and broadcast
 * interfaces; 0 or the failing status (logged). */
UINT32 ipeth_start_routes(void);
/* Registers the console set "ipeth". */
UINT32 ipeth_cmds(void);

#ifdef __cplusplus
}
#endif
