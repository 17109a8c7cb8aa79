// A trunk cable endpoint: one end of a Unix-domain SOCK_SEQPACKET socket named in both boards'
// board files. The listening end makes the socket (owner only), the other connects; either may
// start first or restart, and the connecting end keeps trying. A peer that goes away is loss of
// signal for the line, never an error of the board. A peer's message that does not decode, or a
// second peer on a listening end, closes that connection and is counted. The chassis bus socket
// is the same endpoint connecting to the bus relay.
#pragma once
#include <stdint.h>

#include "plat/linemsg.h"

typedef struct PLAT_CABLE PLAT_CABLE;

/* Called on the cable's thread, possibly before plat_cable_open has returned: the cable is
 * passed in. */
typedef struct PLAT_CABLE_OPS {
    /* a decoded message from the peer */
    void (*receive)(void *opaque, PLAT_CABLE *c, const PLAT_LINE_MSG *m);
    /* the peer came (1) or went (0); on 1 the owner sends its current line state */
    void (*link)(void *opaque, PLAT_CABLE *c, int up);
} PLAT_CABLE_OPS;

typedef struct PLAT_CABLE_STATS {
    uint32_t received, sent;
    uint32_t rejected;     /* connections closed for a malformed message or a second peer */
    uint32_t connections;  /* peers that came */
    uint32_t dropped;      /* sends while no peer was there */
} PLAT_CABLE_STATS;

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the endpoint and starts its thread; NULL with a message on stderr when the socket
 * cannot be made (a listening end) or the path does not fit an address. */
PLAT_CABLE *plat_cable_open(const char *path, int listen, const PLAT_CABLE_OPS *ops, void *opaque);
/* Sends one message; 0, -1 when no peer is there (the line carries nothing) or m is not valid. */
int plat_cable_send(PLAT_CABLE *c, const PLAT_LINE_MSG *m);
/* Whether a peer is there (as last told to the owner). */
int plat_cable_up(PLAT_CABLE *c);
/* Pulls the cable (1) or plugs it back (0); while pulled nothing connects. */
void plat_cable_unplug(PLAT_CABLE *c, int unplugged);
/* Pulls the cable for ms milliseconds, then plugs it back. */
void plat_cable_cut(PLAT_CABLE *c, uint32_t ms);
void plat_cable_stats(PLAT_CABLE *c, PLAT_CABLE_STATS *s);
/* Stops the thread, closes the sockets, removes a listening end's socket file. */
void plat_cable_close(PLAT_CABLE *c);

#ifdef __cplusplus
}
#endif
