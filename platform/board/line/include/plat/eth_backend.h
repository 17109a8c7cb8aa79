// The Ethernet ports' backends named in the board file: a segment (a hub's SOCK_SEQPACKET
// socket, one packet per frame) or a Linux TAP device, optionally in a network namespace the
// board enters only to open it. Each port's frames are captured (DIR/BOARD-ethP.pcap, link type
// 1, no FCS) and pass a frame filter that tests drive through the fault socket.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "plat/board_config.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the board's Ethernet backends and captures; 0, or -1 with a message on stderr. */
int plat_eth_start(const PLAT_BOARD_CFG *cfg);
void plat_eth_stop(void);
/* The fault command "eth PORT ..." (see plat_eth_fault_usage). */
int plat_eth_fault_cmd(void *opaque, int argc, char **argv, char *reply, size_t size);
extern const char plat_eth_fault_usage[];

/* ---- the segment hub -------------------------------------------------------------------- */

typedef struct PLAT_ETH_HUB PLAT_ETH_HUB;
/* A learning hub on a new socket at `path` (any old one removed): every frame goes to the member
 * that last sent from its destination address, else (broadcast, multicast, unknown) to every
 * other member. NULL with a message on stderr. Runs in its own thread. */
PLAT_ETH_HUB *plat_eth_hub_open(const char *path);
void plat_eth_hub_close(PLAT_ETH_HUB *hub);
/* Frames the hub has forwarded (one per copy sent). */
uint64_t plat_eth_hub_forwarded(const PLAT_ETH_HUB *hub);

#ifdef __cplusplus
}
#endif
