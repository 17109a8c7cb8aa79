// Address resolution on the Ethernet links: the table of neighbour entries, one per neighbour
// and link, each driven by a state machine with retransmission, reachability and idle timers
// counted in 500 ms ticks, and the frames waiting for an address. Runs in "$ipeth".
#pragma once
#include "gplq.h"
#include "rko/rxtxd.h"
#include "rko/sysip.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ARP_HASH 64u
#define ARP_PEND_MAX 64u
#define ARP_LINK_ENTRIES 1024u     /* neighbours kept per link */
#define ARP_FSM_LOG 32u
#define ARP_TICK_MS 500u
#define ARP_FRAME_LEN 42u
#define ARP_ETHTYPE 0x0806u
#define ARP_OP_REQUEST 1u
#define ARP_OP_REPLY 2u

/* IPV4_ARP_ENTRY.flags */
#define ARP_FLAG_USED 0x1u
#define ARP_FLAG_MAC 0x2u

/* Status codes. */
#define ARP_ERR_GIVEN_UP RKO_STATUS(0x1C, 0x14)   /* a waiting frame's entry died */
#define ARP_ERR_QUEUE_FULL RKO_STATUS(0x1C, 0x15)
#define ARP_ERR_NO_TIMER RKO_STATUS(0x0D, 0x90)
#define ARP_ERR_SHORT RKO_STATUS(0x0D, 0x0E)
#define ARP_ERR_PROTOCOL RKO_STATUS(0x0D, 0x14)
#define ARP_ERR_NO_SOCKET RKO_STATUS(0x0D, 0x04)

enum {
    ARP_INITIAL = 0,
    ARP_INCOMPLETE = 1,
    ARP_REACHABLE = 2,
    ARP_PROBE = 3,
    ARP_MISMATCH = 4,
    ARP_DEAD = 255,
};

enum {
    ARP_EV_RESOLVE = 1,
    ARP_EV_RX_REPLY_MATCH = 2,
    ARP_EV_RX_REPLY_MISMATCH = 3,
    ARP_EV_RX_REQ_MATCH = 4,
    ARP_EV_RX_REQ_MISMATCH = 5,
    ARP_EV_RX_IP = 6,
    ARP_EV_RETRANSMIT_TMR = 7,
    ARP_EV_MAX_RETRIES = 8,
    ARP_EV_REACHABLE_TMR = 9,
    ARP_EV_UNUSED_TMR = 10,
    ARP_NUM_EVENTS = 11,
};

typedef struct IPV4_ARP_STATS {
    UINT32 txPosted;
    UINT32 txReq;
    UINT32 txReply;
    UINT32 txFromPending;
    UINT32 txUsage;
    UINT32 txInvalid;
    UINT32 txNoMemory;
    UINT32 availTx[3];
    UINT32 rxReqMatch;
    UINT32 rxReqMismatch;
    UINT32 rxReqDrop;
    UINT32 rxReplyNoEntry;
    UINT32 rxReplyMatch;
    UINT32 rxReplyMismatch;
    UINT32 rxInvalid;
    UINT32 availRx[4];
} IPV4_ARP_STATS;

typedef struct IPV4_ARP_FSMTRC {
    UINT32 oldState;
    UINT32 event;
    UINT32 newState;
} IPV4_ARP_FSMTRC;

typedef struct IPV4_ARP_ENTRY {
    GPLQLINKS listElem;
    UINT32 flags;
    UINT32 state;
    UINT32 remoteAddr;
    UINT32 ifAddr;
    UINT8 macAddr[6];
    UINT8 available[2];
    UINT32 retranCount;
    INT32 retranTimer;
    INT32 reachableTimer;
    INT32 unusedTimer;
    UINT32 interfaceID;
    GPLQOWN pendTxList;
    QZIP_COMM_STATS comm;
    IPV4_ARP_STATS stats;
    IPV4_ARP_FSMTRC fsmError;
    UINT32 fsmNext;
    IPV4_ARP_FSMTRC fsmLog[ARP_FSM_LOG];
} IPV4_ARP_ENTRY;

struct GPTIMER;

typedef struct IPV4ARPTABLE {
    UINT32 hARPVSock[16];
    struct GPTIMER *arpTimerID;
    IPV4_ARP_STATS stats;
    GPLQ ipv4ARPList[ARP_HASH];
} IPV4ARPTABLE;

/* The received ARP message (Ethernet header included), as the machine reads it. */
typedef struct ARP_MSG {
    UINT8 ethDst[6];
    UINT8 ethSrc[6];
    UINT32 operation;
    UINT8 senderEaddr[6];
    UINT32 senderIpaddr;
    UINT8 targetEaddr[6];
    UINT32 targetIpaddr;
} ARP_MSG;

/* What the machine does to the world: frames out and frames completed. Replaced by tests. */
typedef struct ARP_IO {
    /* A request for the entry's address: broadcast (unicast 0) or to its macAddr. */
    void (*sendRequest)(IPV4_ARP_ENTRY *e, UINT32 unicast);
    /* The reply to a request, built in the received frame (which it takes). */
    void (*sendReply)(IPV4_ARP_ENTRY *e, RXTXD *request, const ARP_MSG *msg);
    /* A waiting frame, now with its Ethernet destination, to the link. */
    UINT32 (*sendFrame)(IPV4_ARP_ENTRY *e, RXTXD *frame);
    /* A frame given back to its sender with a status. */
    void (*complete)(RXTXD *frame, UINT32 status);
    /* A frame the machine does not keep. */
    void (*release)(RXTXD *frame);
} ARP_IO;

extern const ARP_IO arp_io_board;
extern const ARP_IO *arp_io;

/* Runs one event with an optional frame and, for received messages, the message. */
void arpStateMachine(UINT32 event, IPV4_ARP_ENTRY *e, RXTXD *frame, const ARP_MSG *msg);
/* Moves the entry to a state, written into its transition ring while no error is recorded. */
void arpSetState(IPV4_ARP_ENTRY *e, UINT32 event, UINT32 next);
/* Ticks of the entry's retransmission interval, at least 1. */
INT32 arp_retry_ticks(const IPV4_ARP_ENTRY *e);
const char *arp_state_name(UINT32 state, char *buf);
const char *arp_event_name(UINT32 event, char *buf);

/* The table (NETINFO.ipv4ARPTable) and its 500 ms timer. */
UINT32 ipv4CreateARPTable(void);
IPV4ARPTABLE *arp_table(void);
IPV4_ARP_ENTRY *ipv4FindARPEntry(UINT32 link, UINT32 addr);
IPV4_ARP_ENTRY *ipv4AddARPEntry(UINT32 link, UINT32 addr);
void ipv4ARPDeleteEntry(IPV4_ARP_ENTRY *e);
/* One 500 ms tick over every entry. */
void ipv4ARPTimerPop(void);
/* 0: ethDst filled; 1: frame held until the address is known; 2: no entry. */
UINT32 ipv4ARPResolve(UINT32 nextHop, UINT8 *ethDst, RXTXD *frame);
void ipv4ARPReceivedIP(UINT32 link, UINT32 src, UINT32 dst);
/* The link of the first usable interface entry with that address, or 0xFFFFFFFF. */
UINT32 FindEthInterface(UINT32 addr);
/* Creates, attaches and enables "ARP-n" on every link; 0 or the first failure. */
UINT32 ipv4ARPConnect(void);
/* A received ARP frame on a link (data from the Ethernet header on); takes the frame. */
void ipv4ARPReceive(UINT32 link, RXTXD *frame);

#ifdef __cplusplus
}
#endif
