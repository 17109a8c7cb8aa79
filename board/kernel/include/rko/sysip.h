// The IP stack's records in the system information block (SYSINFO.ip): addresses, counters, UDP
// and protocol users, routes, interfaces, Ethernet links and ping sessions. The same records
// travel in the IP API's messages and the route-change notifications, so their layout is fixed:
// 32-bit words, big-endian on the board, at the offsets the host reads.
#pragma once
#include "rko/sysinfo.h"
#include "rko/sysip_eth.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* QZIP_ADDR.addrType */
#define QZIP_ADDR_NONE 0u
// These values share bits: 0x44444444 & 0x66666666 is 0x44444444, and 0xEEEEEEEE contains both
// patterns. Compare addrType as a whole word; a bit test for IPv4 would also accept IPv6 and
// reserved records.
#define QZIP_ADDR_IPV4 0x44444444u
#define QZIP_ADDR_IPV6 0x66666666u
#define QZIP_ADDR_RESERVED 0xEEEEEEEEu   /* an interface record reserved, not configured */

/* QZIP_ROUTE.routeType / routeStatus */
#define QZIP_ROUTE_INTERFACE 0x11111111u
#define QZIP_ROUTE_GATEWAY 0x22222222u
// Unlike the address types, the status values are separate bits, so each can be tested with a
// mask.
#define QZIP_ROUTE_USABLE 0x1u
#define QZIP_ROUTE_REMOVED 0x2u

/* State words of UDP, protocol and interface records. */
enum {
    // The values run from 0 to 10 and then jump to 255, so a name table indexed by state needs a
    // range check or a special case for DEAD. The Ethernet link states use the same numbers: 6 is
    // down and 8 is up in both.
    QZIP_STATE_AVAIL = 0,
    QZIP_STATE_CREATED = 1,
    QZIP_STATE_ATTACHING = 2,
    QZIP_STATE_DISABLED = 3,
    QZIP_STATE_ENABLING = 4,
    QZIP_STATE_ENABLED = 5,
    QZIP_STATE_DOWN = 6,
    QZIP_STATE_BINDING = 7,
    QZIP_STATE_UP = 8,
    QZIP_STATE_DISABLING = 9,
    QZIP_STATE_DETACHING = 10,
    QZIP_STATE_DEAD = 255,
};

/* ---- counters ------------------------------------------------------------------------------ */

typedef struct QZIP_FRAG_D_STATS {
    // Six words in use and four spare make 40 bytes. A new counter should take a spare word,
    // because growing the struct would move tx and everything after it in the enclosing records.
    UINT32 moreFrags;
    UINT32 endFrags;
    UINT32 pending;
    UINT32 errors;
    UINT32 lastReason;
    UINT32 lastInfo;
    UINT32 avail[4];
} QZIP_FRAG_D_STATS;

typedef struct QZIP_FRAG_STATS {
    QZIP_FRAG_D_STATS rx;
    QZIP_FRAG_D_STATS tx;
    UINT32 avail[4];
} QZIP_FRAG_STATS;

typedef struct QZIP_ICMP_D_STATS {
    // Seventeen counters and four spare words give 84 bytes per direction, so in QZIP_ICMP_STATS
    // tx starts at offset 84.
    UINT32 echoRequest;
    UINT32 echoReply;
    UINT32 timestampRequest;
    UINT32 timestampReply;
    UINT32 infoRequest;
    UINT32 infoReply;
    UINT32 destUnreachable;
    UINT32 sourceQuench;
    UINT32 redirect;
    UINT32 timeExceeded;
    UINT32 paramProblem;
    UINT32 checksumMismatch;
    UINT32 replyUnexpected;
    UINT32 unknown;
    UINT32 errors;
    UINT32 lastReason;
    UINT32 lastInfo;
    UINT32 avail[4];
} QZIP_ICMP_D_STATS;

typedef struct QZIP_ICMP_STATS {
    QZIP_ICMP_D_STATS rx;
    QZIP_ICMP_D_STATS tx;
    UINT32 avail[4];
} QZIP_ICMP_STATS;

/* ---- network ------------------------------------------------------------------------------- */

#define QZIP_NETCFG_MATE 0x1u

typedef struct QZIP_NETWORK_CONFIG {
    UINT32 configMask;
    QZIP_ADDR mateIpAddr;
    UINT32 avail[8];
} QZIP_NETWORK_CONFIG;

typedef struct QZIP_NETWORK_INFO {
    QZIP_NETWORK_CONFIG config;
    QZIP_NETWORK_STATUS status;
    UINT32 avail[8];
} QZIP_NETWORK_INFO;

/* ---- UDP ports and IP protocol users (one layout) ------------------------------------------ */

#define QZIP_USER_NAME_VALID 0x1u
#define QZIP_USER_OWNER_VALID 0x2u
#define QZIP_USER_NAME_LEN 16
#define QZIP_USER_OWNER_LEN 8

typedef struct QZIP_PROTO_CONFIG {
    UINT32 configMask;
    // Fixed-size fields: a name that fills all 16 bytes, or an owner that fills all 8, leaves no
    // room for a terminator. Bound reads by the field length, not by a search for a zero byte.
    char name[QZIP_USER_NAME_LEN];
    char owner[QZIP_USER_OWNER_LEN];
    UINT32 avail[4];
} QZIP_PROTO_CONFIG;

typedef struct QZIP_PROTO_STATUS {
    UINT32 state;
    UINT32 avail[4];
} QZIP_PROTO_STATUS;

typedef struct QZIP_PROTO_STATS {
    QZIP_COMM_STATS comm;
    UINT32 avail[4];
} QZIP_PROTO_STATS;

typedef struct QZIP_PROTO_INFO {
    QZIP_PROTO_CONFIG config;
    QZIP_PROTO_STATUS status;
    UINT32 avail[4];
} QZIP_PROTO_INFO;

typedef struct QZIP_PROTO_SUMM {
    UINT32 protocol;
    QZIP_PROTO_STATUS status;
    QZIP_PROTO_STATS stats;
    UINT32 avail[4];
} QZIP_PROTO_SUMM;

typedef struct QZIP_PROTO_SUMMARY {
    // The header takes 24 bytes and each entry 144, so the full record is 24 + 8 * 144 = 1176
    // bytes. The array has eight slots, so an index taken from a count must be checked against 8.
    UINT32 protoCount;
    UINT32 baseIndex;
    UINT32 avail[4];
    QZIP_PROTO_SUMM proto[8];
} QZIP_PROTO_SUMMARY;

// These are aliases, not separate types: a change to a protocol record changes its UDP counterpart
// too, and C++ overloads cannot tell the two apart.
typedef QZIP_PROTO_CONFIG QZIP_UDP_CONFIG;
typedef QZIP_PROTO_STATUS QZIP_UDP_STATUS;
typedef QZIP_PROTO_STATS QZIP_UDP_STATS;
typedef QZIP_PROTO_INFO QZIP_UDP_INFO;

typedef struct QZIP_UDP_SUMM {
    UINT32 udpPort;
    QZIP_UDP_STATUS status;
    QZIP_UDP_STATS stats;
    UINT32 avail[4];
} QZIP_UDP_SUMM;

typedef struct QZIP_UDP_SUMMARY {
    UINT32 udpCount;
    UINT32 baseIndex;
    UINT32 avail[4];
    QZIP_UDP_SUMM udp[8];
} QZIP_UDP_SUMMARY;

/* ---- routes -------------------------------------------------------------------------------- */

typedef struct QZIP_ROUTE_IFACE {
    UINT32 ifNum;
    UINT32 avail[4];
} QZIP_ROUTE_IFACE;

typedef struct QZIP_ROUTE_GW {
    QZIP_ADDR addr;
    UINT32 avail[4];
} QZIP_ROUTE_GW;

typedef struct QZIP_ROUTE {
    // routeType tells which member of the union holds the target: iface for an interface route, gw
    // for a gateway. Read it before touching u.
    UINT32 routeType;
    UINT32 routeIndex;
    UINT32 routeStatus;
    QZIP_ADDR ipAddr;
    QZIP_ADDR mask;
    // The union has the size of its larger member: gw takes 48 bytes, iface 20. usage therefore
    // stays at offset 124 for both route types. Filling in iface alone leaves the last 28 bytes of
    // the union as they were, so clear the record before building an interface route in it.
    union {
        QZIP_ROUTE_IFACE iface;
        QZIP_ROUTE_GW gw;
    } u;
    QZIP_DATA_STATS usage;       /* zero in every record the board writes */
    UINT32 srcRteGw;
    UINT32 avail[3];
} QZIP_ROUTE;

typedef struct QZIP_ROUTE_TABLE {
    // Here the spare words come last, unlike in the summary records, so the first route is at
    // offset 8 and not 24. Six routes of 176 bytes give 8 + 1056 + 16 = 1080.
    UINT32 routeCount;
    UINT32 baseIndex;
    QZIP_ROUTE route[6];
    UINT32 avail[4];
} QZIP_ROUTE_TABLE;

/* ---- interfaces ---------------------------------------------------------------------------- */

#define QZIP_IFCFG_PRIMARY 0x1u
#define QZIP_IFCFG_GATEWAY 0x2u
#define QZIP_MTU_MIN 60u
#define QZIP_MTU_MAX 1500u

typedef struct QZIP_IFACE_CONFIG {
    UINT32 configMask;
    // Both routes are embedded whole at 176 bytes each, so primary is at offset 4, gateway at 180
    // and dhcpUse at 356. Any change to QZIP_ROUTE shifts all the settings below.
    QZIP_ROUTE primary;
    QZIP_ROUTE gateway;
    UINT32 dhcpUse;
    UINT32 pingBlock;
    UINT32 linkMTU;
    UINT32 fragDropTimeout;
    UINT32 hopLimit;
    UINT32 icmpRateLimit;
    UINT32 qzapiAccess;
    UINT32 ipv6Support;
    UINT32 ipSecUse;
    UINT32 ndAttempts;
    UINT32 ndRetranTimeout;
    UINT32 ndReachTimeout;
    UINT32 arpRetryInterval;
    UINT32 arpMaxRetries;
    UINT32 arpReachableTime;
    UINT32 arpUnusedTime;
    UINT32 avail[4];
} QZIP_IFACE_CONFIG;

typedef struct QZIP_IFACE_STATUS {
    UINT32 state;
    UINT32 avail[4];
} QZIP_IFACE_STATUS;

typedef struct QZIP_IFACE_STATS {
    // Offsets follow from the nested sizes: comm at 0, frag at 88, icmp at 184, and the spare
    // words at 368, for 384 bytes in all.
    QZIP_COMM_STATS comm;
    QZIP_FRAG_STATS frag;
    QZIP_ICMP_STATS icmp;
    UINT32 avail[4];
} QZIP_IFACE_STATS;

typedef struct QZIP_IFACE_INFO {
    QZIP_IFACE_CONFIG config;
    QZIP_IFACE_STATUS status;
    UINT32 avail[4];
} QZIP_IFACE_INFO;

typedef struct QZIP_IFACE_SUMM {
    UINT32 ifNum;
    QZIP_IFACE_STATUS status;
    QZIP_IFACE_STATS stats;
    UINT32 avail[4];
} QZIP_IFACE_SUMM;

typedef struct QZIP_IFACE_SUMMARY {
    UINT32 ifaceCount;
    UINT32 baseIndex;
    UINT32 avail[4];
    // Four entries of 424 bytes after the 24-byte header make 1720 bytes, large for a local
    // variable on a small task stack.
    QZIP_IFACE_SUMM iface[4];
} QZIP_IFACE_SUMMARY;

/* ---- Ethernet links (config, status and counters in rko/sysip_eth.h) ----------------------- */

typedef struct QZIP_ETH_INFO {
    QZIP_ETH_CONFIG config;
    QZIP_ETH_STATUS status;
    UINT32 avail[4];
} QZIP_ETH_INFO;

typedef struct QZIP_ETH_SUMM {
    UINT32 linkNum;
    QZIP_ETH_STATUS status;
    QZIP_ETH_STATS stats;
    UINT32 avail[4];
} QZIP_ETH_SUMM;

typedef struct QZIP_ETH_SUMMARY {
    UINT32 ethCount;
    UINT32 baseIndex;
    UINT32 avail[4];
    QZIP_ETH_SUMM eth[4];
} QZIP_ETH_SUMMARY;

/* ---- ping sessions ------------------------------------------------------------------------- */

typedef struct QZIP_PING_PATTERN {
    // Single bytes have no byte order of their own, but they share one word: on the big-endian
    // board fillMethod is the most significant byte and fillStep the least. Code that handles this
    // as a 32-bit word must keep that order.
    UINT8 fillMethod;
    UINT8 fillMin;
    UINT8 fillMax;
    UINT8 fillStep;
} QZIP_PING_PATTERN;

typedef struct QZIP_PING_IPHDR {
    UINT8 ttl;
    UINT8 tos;
    UINT8 ipOpt;
    UINT8 avail;
} QZIP_PING_IPHDR;

typedef struct QZIP_PING_OPTIONS {
    UINT32 requestType;
    UINT32 stopCount;
    UINT32 requestTime;
    UINT32 replyTime;
    UINT32 echoSize;
    QZIP_PING_PATTERN echoPattern;
    QZIP_PING_IPHDR ipHdr;
    UINT32 avail[4];
} QZIP_PING_OPTIONS;

typedef struct QZIP_PING_ROUTE {
    UINT32 timestamp;
    QZIP_ADDR remote;
    UINT32 avail[4];
} QZIP_PING_ROUTE;

typedef struct QZIP_PING_STATUS {
    UINT32 pingState;
    UINT32 pingIndex;
    UINT32 pingRouteCount;
    // Ten entries of 52 bytes. A loop driven by pingRouteCount must also stop at 10, or it would
    // run into pingRouteOverflow and the words after it.
    QZIP_PING_ROUTE pingRoute[10];
    UINT32 pingRouteOverflow;
    UINT32 avail[5];
} QZIP_PING_STATUS;

typedef struct QZIP_PING_STATS {
    QZIP_COMM_STATS comm;
    UINT32 rttMin;
    UINT32 rttAverage;
    UINT32 rttMax;
    UINT32 replyLost;
    UINT32 replyOutOfOrder;
    UINT32 replyDuplicate;
    UINT32 replyDamaged;
    UINT32 replyExpected;
    UINT32 avail[4];
} QZIP_PING_STATS;

typedef struct QZIP_PING_INFO {
    QZIP_ADDR local;
    QZIP_ADDR remote;
    QZIP_PING_OPTIONS options;
    QZIP_PING_STATUS status;
    UINT32 avail[4];
} QZIP_PING_INFO;

typedef struct QZIP_PING_SUMM {
    // The options are left out here, so status is at offset 64, while in SYSIP_PING and
    // QZIP_PING_INFO it is at 108. Copy the members one by one rather than as a single block.
    QZIP_ADDR local;
    QZIP_ADDR remote;
    QZIP_PING_STATUS status;
    QZIP_PING_STATS stats;
    UINT32 avail[4];
} QZIP_PING_SUMM;

typedef struct QZIP_PING_SUMMARY {
    UINT32 pingCount;
    UINT32 baseIndex;
    UINT32 avail[4];
    QZIP_PING_SUMM ping[2];
} QZIP_PING_SUMMARY;

/* ---- the records SYSIP points to ----------------------------------------------------------- */

typedef struct SYSIP_UDP {
    // config and status lie side by side in the same order as in QZIP_UDP_INFO, but this record
    // has no spare words of its own at the end. Copying sizeof(QZIP_UDP_INFO) from config would
    // therefore run 16 bytes into stats.
    UINT32 udpPort;
    QZIP_UDP_CONFIG config;
    QZIP_UDP_STATUS status;
    QZIP_UDP_STATS stats;
} SYSIP_UDP;

typedef struct SYSIP_PROTO {
    UINT32 protoNum;
    QZIP_PROTO_CONFIG config;
    QZIP_PROTO_STATUS status;
    QZIP_PROTO_STATS stats;
} SYSIP_PROTO;

typedef struct SYSIP_IFACE {
    QZIP_ADDR ipAddr;
    QZIP_IFACE_CONFIG config;
    QZIP_IFACE_STATUS status;
    QZIP_IFACE_STATS stats;
} SYSIP_IFACE;

typedef struct SYSIP_PING {
    // The first 664 bytes, from local to the end of status, match the front of QZIP_PING_INFO;
    // after them come the counters here and the spare words there.
    QZIP_ADDR local;
    QZIP_ADDR remote;
    QZIP_PING_OPTIONS options;
    QZIP_PING_STATUS status;
    QZIP_PING_STATS stats;
} SYSIP_PING;

#ifdef __cplusplus
// The checks are compiled in C++ only, so a C file alone will not notice a changed layout. They
// compare total sizes: swapping two words inside a record still passes, although it moves fields
// the host reads.
static_assert(sizeof(QZIP_ADDR) == 32, "QZIP_ADDR");
static_assert(sizeof(QZIP_DATA_STATS) == 36, "QZIP_DATA_STATS");
static_assert(sizeof(QZIP_COMM_STATS) == 88, "QZIP_COMM_STATS");
static_assert(sizeof(QZIP_FRAG_STATS) == 96, "QZIP_FRAG_STATS");
static_assert(sizeof(QZIP_ICMP_STATS) == 184, "QZIP_ICMP_STATS");
static_assert(sizeof(QZIP_NETWORK_INFO) == 156, "QZIP_NETWORK_INFO");
static_assert(sizeof(QZIP_PROTO_SUMMARY) == 1176, "QZIP_PROTO_SUMMARY");
static_assert(sizeof(QZIP_UDP_SUMMARY) == 1176, "QZIP_UDP_SUMMARY");
static_assert(sizeof(QZIP_PROTO_INFO) == 80, "QZIP_PROTO_INFO");
// The total is 12 + 64 + 48 + 36 + 16 = 176 bytes; the named constant and the struct have to
// change together.
static_assert(sizeof(QZIP_ROUTE) == QZIP_ROUTE_BYTES, "QZIP_ROUTE");
static_assert(sizeof(QZIP_ROUTE_TABLE) == 1080, "QZIP_ROUTE_TABLE");
static_assert(sizeof(QZIP_IFACE_CONFIG) == 436, "QZIP_IFACE_CONFIG");
static_assert(sizeof(QZIP_IFACE_STATS) == 384, "QZIP_IFACE_STATS");
static_assert(sizeof(QZIP_IFACE_INFO) == 472, "QZIP_IFACE_INFO");
static_assert(sizeof(QZIP_IFACE_SUMMARY) == 1720, "QZIP_IFACE_SUMMARY");
static_assert(sizeof(QZIP_ETH_INFO) == 76, "QZIP_ETH_INFO");
static_assert(sizeof(QZIP_ETH_SUMMARY) == 1416, "QZIP_ETH_SUMMARY");
static_assert(sizeof(QZIP_PING_INFO) == 680, "QZIP_PING_INFO");
static_assert(sizeof(QZIP_PING_SUMMARY) == 1568, "QZIP_PING_SUMMARY");
// The last four checks tie each record to a named byte count: 172 for UDP and for protocol users,
// 872 for an interface and 800 for a ping session. Adding a field here without updating its
// constant stops the build.
static_assert(sizeof(SYSIP_UDP) == SYSIP_UDP_BYTES, "SYSIP_UDP");
static_assert(sizeof(SYSIP_PROTO) == SYSIP_PROTO_BYTES, "SYSIP_PROTO");
static_assert(sizeof(SYSIP_IFACE) == SYSIP_IFACE_BYTES, "SYSIP_IFACE");
static_assert(sizeof(SYSIP_PING) == SYSIP_PING_BYTES, "SYSIP_PING");
}
#endif
