// The board's line connections, made from its board file: a cable per trunk that has one, the
// chassis bus, the external HDLC ports, the signal-unit capture and the fault socket (with the
// cable's faults: "cable TRUNK unplug", "cable TRUNK plug", "cable TRUNK cut MS", and the MCC
// paths': "mcc CHAN fcs N|abort N|loss on|off|ber PPM|clear|status"). The line
// models (framer, TSI, MCC) attach to a trunk and send through it; until one is attached a
// trunk answers a peer with its line state (signal present) and counts what arrives.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "plat/board_config.h"
#include "plat/cable.h"
#include "plat/hdlc_port.h"
#include "plat/pcap_mtp2.h"

#define PLAT_TRUNKS 4

#ifdef __cplusplus
extern "C" {
#endif

/* Before the kernel starts; 0, or -1 with a message on stderr. */
int plat_lines_start(const PLAT_BOARD_CFG *cfg);
void plat_lines_stop(void);

/* A model on a trunk: its messages from the cable and the cable's coming and going. */
void plat_trunk_attach(unsigned trunk, const PLAT_CABLE_OPS *ops, void *opaque);
/* Sends on the trunk's cable; 0, or -1 when it has no cable or no peer. */
int plat_trunk_send(unsigned trunk, const PLAT_LINE_MSG *m);
/* The line state this board's trunk sends (PLAT_LINE_*); sent again whenever the peer comes. */
void plat_trunk_set_state(unsigned trunk, uint32_t state);
/* The line state the peer last sent, 0 (loss of signal) while no peer is there. A trunk without
 * a cable whose external HDLC port has its stack connected hears its own framing (without
 * alarms and loop codes): the stack stands for a far end that frames as this trunk does. */
uint32_t plat_trunk_peer_state(unsigned trunk);
PLAT_CABLE *plat_trunk_cable(unsigned trunk);
PLAT_CABLE *plat_lines_bus(void);
/* The model on the chassis bus (the TSI's H.100 side): what the other boards put on it. */
void plat_bus_attach(const PLAT_CABLE_OPS *ops, void *opaque);
/* A second listener on the bus (the TSI's clocks): every message and link change as well. */
void plat_bus_listen(const PLAT_CABLE_OPS *ops, void *opaque);
/* Puts a message on the bus for the chassis's other boards; -1 without a bus or relay. */
int plat_bus_send(const PLAT_LINE_MSG *m);
/* The fault command "mcc CHAN ..." of the MCC's paths (registered with the fault socket). */
int plat_mcc_fault_cmd(void *opaque, int argc, char **argv, char *reply, size_t size);
/* The board's capture, or NULL without `pcap`. */
PLAT_PCAP *plat_lines_pcap(void);

#ifdef __cplusplus
}
#endif
