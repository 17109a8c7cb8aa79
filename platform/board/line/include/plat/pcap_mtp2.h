// The board's signal-unit capture: one pcap file per board (DIR/BOARD.pcap), link type 139, MTP2
// with its pseudo-header (direction, annex A, link number), so that Wireshark and tshark decode
// MTP2 and what it carries. The MCC model writes every unit a channel sends or receives.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define PLAT_PCAP_LINKTYPE_MTP2_PHDR 139u

typedef struct PLAT_PCAP PLAT_PCAP;

#ifdef __cplusplus
extern "C" {
#endif

/* Makes DIR/BOARD.pcap with its file header; NULL with a message on stderr. */
PLAT_PCAP *plat_pcap_open(const char *dir, const char *board);
/* One unit (without FCS), sent (1) or received (0) on link number `link`; any thread. */
void plat_pcap_unit(PLAT_PCAP *p, int sent, uint16_t link, const uint8_t *unit, size_t len);
/* One unit with the annex A flag of a channel in 12-bit sequence-number mode; any thread.
 * Readers take no FCS on this link type: a unit goes in without it, except one that arrived
 * with a bad FCS, which goes in with its two octets so that the reader flags it. */
void plat_pcap_frame(PLAT_PCAP *p, int sent, int annex_a, uint16_t link, const uint8_t *frame,
                     size_t len);
const char *plat_pcap_path(const PLAT_PCAP *p);
void plat_pcap_close(PLAT_PCAP *p);

#ifdef __cplusplus
}
#endif
