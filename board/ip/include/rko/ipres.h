// The resources of the IP stack above IP over Ethernet: "IP_Router" (type 2, users attach by IP
// protocol), "UDP" (type 3, users attach by local port) and "ICMP" (type 17, answers requests).
// All run in "$ipeth".
#pragma once
#include "rko/restype.h"
#include "rko/sysip.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define IP_PROTO_ICMP 1u
#define IP_PROTO_UDP 17u
#define UDP_HEADER_LEN 8u

#define UDP_ERR_NO_PORT RKO_STATUS(0x1C, 0x1C)      /* no user on the destination port */
#define UDP_ERR_NOT_TRUSTED RKO_STATUS(0x1C, 0x25)  /* a server port: neither qzapi nor mate */
/* The management servers' ports: console, manager, loader, IP API, information server. */
#define UDP_PORT_SERVERS_FIRST 50001u
#define UDP_PORT_SERVERS_LAST 50005u
#define ICMP_ERR_SHORT RKO_STATUS(0x1C, 0x01)       /* shorter than 8 bytes */
#define ICMP_ERR_TYPE RKO_STATUS(0x1C, 0x02)        /* unknown type */
#define ICMP_ERR_IFNUM RKO_STATUS(0x1C, 0x04)       /* interface number out of range */
#define ICMP_ERR_BROADCAST RKO_STATUS(0x1C, 0x12)   /* request to the limited broadcast */
#define IPRES_ERR_STATE RKO_STATUS(0x0D, 0x03)

/* Ping series: request types, states of QZIP_PING_STATUS.pingState, ipHdr.ipOpt bits. */
#define QZIP_PING_MAX 8u
#define QZIP_PING_ECHO 0u
#define QZIP_PING_TIMESTAMP 0x11111111u
#define QZIP_PING_INFO 0x22222222u
enum {
    QZIP_PING_AVAIL = 1,
    QZIP_PING_NO_RX = 2,
    QZIP_PING_UNREACH = 3,
    QZIP_PING_LIVE = 4,
    QZIP_PING_PARTIAL = 5,
    QZIP_PING_LOST = 6,
    QZIP_PING_STOPPED = 7,
};
#define QZIP_PING_OPT_DF 0x01u
#define QZIP_PING_OPT_RR 0x02u
#define QZIP_PING_OPT_TS 0x04u

/* Starts (or restarts, in its slot) the series to remote; options NULL: the defaults. NULL when
 * all eight slots are in use. Stop ends the sending, clear frees the slot; both 0 or 0x1C00001D
 * when no series has that remote. Run in "$ipeth" or as a console critical function. */
SYSIP_PING *icmpPingStart(UINT32 local, const QZIP_ADDR *remote,
                          const QZIP_PING_OPTIONS *options);
UINT32 icmpPingStop(const QZIP_ADDR *remote);
UINT32 icmpPingClear(const QZIP_ADDR *remote);
/* The ping series' clock: sends what is due and times out what is late; msecs per call. */
void icmpTicker(UINT32 msecs);
/* Within ICMP: the slots bound to SYSINFO's records; a reply matched to a series (false: none
 * waits for it). */
UINT32 icmp_ping_init(RESCTX *icmp);
/* Where the series' progress lines go: the console (tests replace it). */
extern void (*icmp_ping_print)(const char *line);
bool icmp_rx_ping_reply(const RXTXD *r);

/* Create functions, registered with their types by "$ipeth". */
UINT32 iprouCreate(void *res, void *param);
UINT32 udpCreate(void *res, void *param);
UINT32 icmpCreate(void *res, void *param);

/* Fills a user's new UDP or protocol record from its vsock: name, owner task, ENABLED. */
struct VSOCKCTX;
void ipres_user_record(QZIP_PROTO_CONFIG *config, QZIP_PROTO_STATUS *status,
                       const struct VSOCKCTX *s);

/* The router's interface vsocks follow the route table: run in "$ipeth" after any change of its
 * interface entries (a console or API change is caught by the link check). */
void iprou_sync_interfaces(void);

/* The folded 16-bit ones'-complement sum of data added to an initial sum (not complemented). */
UINT32 udpChkSum(UINT32 sum, const UINT8 *data, UINT32 len);

/* Creates the router, UDP and ICMP, attaches UDP and ICMP to the router and enables them; 0 or
 * the failing status (logged). */
UINT32 ipeth_start_protocols(void);
/* Registers the three resource types with "$ipeth" as owner; 0 or the status. */
UINT32 ipeth_register_protocols(void);

#ifdef __cplusplus
}
#endif
