// An external HDLC port: one channel of a trunk on a Unix-domain SOCK_SEQPACKET socket for an SS7
// stack outside the board, framed as a Linux HDLC D-channel device frames it: one packet per
// signal unit followed by two FCS octets. From the peer the two octets are placeholders and the
// port computes the FCS; towards the peer the port appends the real one (low octet first). The
// peer is read no faster than the channel's line rate (its slots x 64 kbit/s, a flag between
// units), however fast it writes. A packet shorter than a unit with its FCS, or longer than the
// longest, closes the connection and is counted.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef struct PLAT_PORT PLAT_PORT;

typedef struct PLAT_PORT_OPS {
    /* a unit from the peer (without the two octets) and the FCS the port computed for it */
    void (*receive)(void *opaque, const uint8_t *unit, size_t len, uint16_t fcs);
    /* the peer came (1) or went (0) */
    void (*link)(void *opaque, int up);
} PLAT_PORT_OPS;

typedef struct PLAT_PORT_STATS {
    uint32_t received, sent, rejected, connections;
} PLAT_PORT_STATS;

#define PLAT_PORT_MIN_PACKET 5u  /* a unit's 3 header octets and the FCS */

#ifdef __cplusplus
extern "C" {
#endif

/* The port listening at path for the channel on `slots` (bit n: time slot n); NULL with a
 * message on stderr when the socket cannot be made. */
PLAT_PORT *plat_port_open(const char *path, uint32_t slots, const PLAT_PORT_OPS *ops, void *opaque);
/* Sends a unit with its FCS to the peer; 0, or -1 when no peer is there or len is out of range. */
int plat_port_send(PLAT_PORT *p, const uint8_t *unit, size_t len);
/* Nanoseconds a packet of n octets (unit and FCS) takes on the line, with its flag. */
uint64_t plat_port_packet_ns(uint32_t slots, size_t n);
void plat_port_stats(PLAT_PORT *p, PLAT_PORT_STATS *s);
void plat_port_close(PLAT_PORT *p);

#ifdef __cplusplus
}
#endif
