// The board's IPv4 layer as the rest of the stack uses it: descriptor allocation from the
// size-graded pools, class-of-service mapping, the counting operations on the system-information
// counters, the route table of "IP_Router", the interface records and route-record lookups, and
// the IPv4 header without options. Everything runs in "$ipeth".
#pragma once
#include "rko/rxtxd.h"
#include "rko/sysip.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the IP layers (module 0x1C) and the resource pattern (module 0x0D). */
#define IP_ERR_LINK RKO_STATUS(0x1C, 0x04)          /* interface number out of range */
#define IP_ERR_NO_ROOM RKO_STATUS(0x1C, 0x05)       /* header does not fit; loop-back above MTU */
#define IP_ERR_NO_RXTXD RKO_STATUS(0x1C, 0x08)      /* a pool large enough is exhausted */
#define IP_ERR_IFNUM RKO_STATUS(0x1C, 0x0C)         /* interface number 0 or not reserved */
#define IP_ERR_CONFIGURED RKO_STATUS(0x1C, 0x0E)    /* an interface is configured once */
#define IP_ERR_DHCP RKO_STATUS(0x1C, 0x10)          /* the address cannot come from DHCP here */
#define IP_ERR_PROTOCOL RKO_STATUS(0x1C, 0x1B)      /* no user of the received protocol */
#define IP_ERR_NO_ROUTE RKO_STATUS(0x1C, 0x1D)
#define IP_ERR_NOT_OURS RKO_STATUS(0x1C, 0x1F)      /* destination not one of the board's */
#define IP_ERR_NO_IFACE RKO_STATUS(0x1C, 0x20)
#define IP_ERR_TOO_LONG RKO_STATUS(0x1C, 0x22)      /* no pool that large; above MTU with DF */
#define IP_ERR_HEADER RKO_STATUS(0x1C, 0x23)        /* version, IHL or total length wrong */
#define IP_ERR_CHECKSUM RKO_STATUS(0x0D, 0x24)
#define IP_ERR_ROUTE_ADD RKO_STATUS(0x0D, 0x15)     /* table full or duplicate */

#define IP_BROADCAST 0xFFFFFFFFu
#define IP_HEADER_LEN 20u
#define IP_DEFAULT_TTL 60u
#define IP_NUM_IFACE 16u
#define IP_RXTXD_SIZES 6u
#define IP_RES_POOL_PAYLOAD 1520u

/* RXTXD.flags: send on the interface ifNum. RXTXD_PROT_IP.flags: don't fragment, more. */
#define IP_RXTXD_FLAG_IFNUM 0x10u
#define IP_PROT_FLAG_DF 0x10u
#define IP_PROT_FLAG_MF 0x20u

/* ---- pools, class of service, counters ------------------------------------------------------ */

/* Creates "$ipeth res" and the six size-graded pools into NETINFO; 0 or the pool's status
 * (*failed names the pool that failed). */
UINT32 ipeth_create_pools(const char **failed);
/* A descriptor of protocol type IP from the smallest pool that is large enough and not
 * exhausted, or NULL with *status 0x1C000008 (exhausted) or 0x1C000022 (above 8192). */
RXTXD *ipAllocateRxtxd(UINT32 size, UINT32 *status);
UINT32 ipClassOfServiceFromTos(UINT32 tos);
UINT32 ipTosFromClassOfService(UINT32 classOfService);
void ipapi_comm_stat_rx(QZIP_COMM_STATS *a, QZIP_COMM_STATS *b, UINT32 bytes);
void ipapi_comm_stat_rx_err(QZIP_COMM_STATS *a, QZIP_COMM_STATS *b, UINT32 status, UINT32 info);
void ipapi_comm_stat_tx(QZIP_COMM_STATS *a, QZIP_COMM_STATS *b, UINT32 bytes);
void ipapi_comm_stat_tx_err(QZIP_COMM_STATS *a, QZIP_COMM_STATS *b, UINT32 status, UINT32 info);

/* ---- the route table ------------------------------------------------------------------------ */

#define IP_NUM_ROUTES 32u
#define IPROUTE_GATEWAY 0x1u
#define IPROUTE_INTERFACE 0x2u
#define IPROUTE_USABLE 0x4u

/* An interface entry or a gateway route; flags 0 is a free entry. */
typedef struct IPROUTEENTRY {
    UINT32 flags;
    UINT32 intNum;               /* interface: link number */
    UINT32 fragId;               /* interface: identification counter */
    UINT32 broadcastAddr;        /* interface: ipAddr | ~ipMask */
    UINT32 srcRteGw;             /* interface: source-route gateway, 0 none */
    UINT32 ipAddr;               /* gateway route: the network, stored masked */
    UINT32 ipMask;
    UINT32 hVSockOrGw;           /* interface: the router's vsock; gateway route: the gateway */
} IPROUTEENTRY;

typedef struct IPROUTETABLE {
    IPROUTEENTRY ipRoute[IP_NUM_ROUTES];
} IPROUTETABLE;

/* Adds an interface entry (0 or 0x0D000015); the broadcast one of link n sits in entry 32 - n. */
UINT32 iprouteAddInterface(IPROUTETABLE *t, UINT32 ipAddr, UINT32 ipMask, UINT32 ifNum,
                           UINT32 hVSock, IPROUTEENTRY **entry);
/* Adds a gateway route (0 or 0x0D000015). */
UINT32 iprouteAddGateway(IPROUTETABLE *t, UINT32 ipAddr, UINT32 ipMask, UINT32 gwAddr);
/* Clears the first gateway route with exactly this stored network and mask; 1 when one was. */
UINT32 iprouteDelGateway(IPROUTETABLE *t, UINT32 ipAddr, UINT32 ipMask);
/* The interface entry to send on, or NULL; *useRoutedIP the next-hop gateway, 0 direct. */
IPROUTEENTRY *ipRouteFind(IPROUTETABLE *t, UINT32 dstIPAddr, UINT32 srcIPAddr, UINT32 ifNum,
                          UINT32 *useRoutedIP);
/* Recomputes the usable bits: the link's interfaces (ifNum non-zero), then every gateway. */
void ipRouteStateChange(IPROUTETABLE *t, UINT32 ifNum);

/* ---- interface records and route-record lookups --------------------------------------------- */

UINT32 ipInterfaceReserve(void);
UINT32 ipInterfaceConfig(UINT32 ifNum, const QZIP_IFACE_CONFIG *config);
UINT32 ipInterfaceNum(const QZIP_ADDR *addr);
QZIP_ROUTE *ipRouteInterface(QZIP_ROUTE *route, UINT32 link);
QZIP_ROUTE *ipRoutePrimary(UINT32 routeType, UINT32 link);
/* The address as text into buf (at least 48 bytes); returns buf. */
char *ipAddressName(const QZIP_ADDR *addr, char *buf);
/* Console name of a UDP, protocol or interface state. */
const char *qzip_state_name(UINT32 state);
/* The interface record of a number (1..16), NULL out of range. */
SYSIP_IFACE *ip_iface(UINT32 ifNum);

/* ---- route operations ----------------------------------------------------------------------- */

/* Makes the route table (NETINFO.routeTable) once; 0 or 0x0D000001. */
UINT32 iprou_table_init(void);
/* An interface route with its interface record; 0 or 0x0D000015. */
UINT32 ipRouteAddInterface(UINT32 ipAddr, UINT32 ipMask, UINT32 ifNum, UINT32 srcRteGw);
/* 0, or 0x1C000020 when no interface entry has exactly that address, mask and link. */
UINT32 ipRouteDelInterface(UINT32 ipAddr, UINT32 ipMask, UINT32 intNum);
/* A gateway route; 0 or 0x0D000015. */
UINT32 ipRouteAddRouter(UINT32 ipAddr, UINT32 ipMask, UINT32 gwAddr);
/* Removes the first gateway route whose stored network and mask are the arguments (the network
 * must be given masked); always 0. */
UINT32 ipRouteDelRouter(UINT32 ipAddr, UINT32 ipMask, UINT32 gwAddr);
/* Rewrites SYSIP.route from the table and the interface records' primaries from them. */
void ipapi_update_route_table(void);

/* Registers the console set "ip" with its interface option template at the defaults. */
UINT32 ip_cmds(void);

/* ---- IPv4 header without options ------------------------------------------------------------ */

/* The ones'-complement sum of len bytes, folded to 16 bits (0xFFFF over a correct header). */
UINT32 ip_checksum_sum(const UINT8 *p, UINT32 len);

typedef struct IP_HDR_FIELDS {
    UINT32 tos;
    UINT32 totalLength;
    UINT32 id;
    UINT32 fragWord;             /* flags and fragment offset */
    UINT32 ttl;
    UINT32 protocol;
    UINT32 src;
    UINT32 dst;
} IP_HDR_FIELDS;

/* Writes a 20-byte header with its checksum at p. */
void ip_header_write(UINT8 *p, const IP_HDR_FIELDS *f);
/* Checks a received header against the bytes received: 0 with the fields and *hdrLen, or
 * 0x1C000023 (version, IHL, total length above the bytes) or 0x0D000024 (*info: the sum). */
UINT32 ip_header_check(const UINT8 *p, UINT32 received, IP_HDR_FIELDS *f, UINT32 *hdrLen,
                       UINT32 *info);

#ifdef __cplusplus
}
#endif
