// The board's three Ethernet ports as the device models see them: port 0 and 1 are the eTSECs,
// port 2 the QUICC Engine's UCC 1. A port joins its controller model to a backend (a segment, a
// TAP device, or a test) that takes every frame the port sends and brings the frames it
// receives; the port's PHY has carrier while a backend says so. Frames travel without their FCS.
#pragma once
#include <stdint.h>

#define PLAT_ETH_PORTS 3u

#ifdef __cplusplus
extern "C" {
#endif

/* Takes a frame the port sends (called outside every model lock, from the thread that moved the
 * transmitter: the board's own or the poll's). */
typedef void (*PLAT_ETH_SINK)(void *ctx, unsigned port, const uint8_t *frame, uint32_t len);

/* The port's far side; NULL drops what it sends. */
void plat_eth_set_sink(unsigned port, PLAT_ETH_SINK fn, void *ctx);
/* A frame arriving at the port (any thread); crc_bad: its FCS was wrong on the wire. */
void plat_eth_receive(unsigned port, const uint8_t *frame, uint32_t len, int crc_bad);
/* Carrier on the port's cable: the PHY's link follows (1 Gb/s full duplex on the BCM5461S
 * ports, 100 Mb/s full duplex on the DP83848K). */
void plat_eth_set_carrier(unsigned port, int up);
int plat_eth_carrier(unsigned port);
/* Moves every port's transmitter on; the models' poll does so every 100 us on the real clock. */
void plat_eth_poll(void);

/* Status bits the model sets in the next `count` descriptors it completes, besides its own: a
 * transmit error bit fails the frame (not sent) and halts the transmitter, a receive bit marks
 * the frame. */
void plat_eth_inject_tx_status(unsigned port, uint16_t bits, unsigned count);
void plat_eth_inject_rx_status(unsigned port, uint16_t bits, unsigned count);

/* What the port's controller did with frames, beyond its own counters. */
typedef struct PLAT_ETH_COUNTS {
    uint32_t sent;          /* frames given to the sink */
    uint32_t received;      /* frames written into the receive ring */
    uint32_t filtered;      /* frames not addressed to the port */
    uint32_t no_buffer;     /* frames lost: no empty descriptor or receiver halted */
    uint32_t not_running;   /* frames lost: receiver off, or transmitted without carrier */
} PLAT_ETH_COUNTS;
PLAT_ETH_COUNTS plat_eth_counts(unsigned port);

#ifdef __cplusplus
}
#endif
