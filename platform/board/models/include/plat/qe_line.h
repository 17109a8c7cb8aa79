// The QUICC Engine's line blocks as the tests and the board process drive them: the serial
// interface with its routing RAM and the MCC with its SS7 assist (what the level-1 driver's
// microcode does, written down in models/qe_mcc.cpp), joined to other models by the QE's TDM
// stream 72. Units move whole along a channel's path at its line rate; repeats and the idle FISU
// are state counted per elapsed time.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Moves the lines on to the board's current time (with the virtual clock the tests call it
 * after moving the clock; with the real clock the QE model's own thread calls it). */
void plat_qe_line_poll(void);

/* ---- serial interface ---------------------------------------------------------------------- */

/* While held, a requested area switch does not happen and the command register stays set. */
void plat_si_hold_flip(int hold);
/* 1 while the SI routes from the second area. */
int plat_si_routes_second(void);
/* Bits per frame of QE stream 72 that the routing in use gives MCC channel `chan` (transmit, or
 * receive with rx), 0 when routing is off or the channel has none. */
uint32_t plat_si_channel_bits(unsigned chan, int rx);

/* ---- the TDM stream -------------------------------------------------------------------------- */

/* What stream 72 is joined to: the TSI (its QE bank, stream 0: a channel's units go where the
 * connection memory takes its slots, to a trunk's system slots, the H.100 bus or QE slots again;
 * with no connection nowhere), each slot looped to itself, or slots 2k and 2k + 1 crossed. */
enum { PLAT_QE_LOOP_NONE = 0, PLAT_QE_LOOP_SELF = 1, PLAT_QE_LOOP_CROSS = 2 };
void plat_qe_tdm_loop(int mode);

/* ---- MCC --------------------------------------------------------------------------------- */

/* Faults on the path into MCC channel `chan`: the next fcs_errors units arrive with a bad FCS,
 * the next aborts units aborted; with loss nothing arrives (the receiver counts octets); ber:
 * bit errors per million bits, spread over the units as they arrive; with msu_loss units longer
 * than an LSSU vanish whole while FISUs and LSSUs arrive (acknowledgements stop, the link stays
 * aligned). */
typedef struct PLAT_MCC_FAULT {
    uint32_t fcs_errors;
    uint32_t aborts;
    uint32_t loss;
    uint32_t ber_ppm;
    uint32_t msu_loss;
} PLAT_MCC_FAULT;
void plat_mcc_fault(unsigned chan, const PLAT_MCC_FAULT *f);

typedef struct PLAT_MCC_STATS {
    uint32_t tx_units;      /* units taken from the transmit ring */
    uint64_t tx_repeats;    /* repeats of a repeated unit or the idle FISU/LSSU */
    uint32_t rx_units;      /* units written into receive BDs */
    uint64_t rx_repeats;    /* repeats that arrived (counted by the monitors, not stored) */
    uint32_t rx_filtered;   /* FISUs/LSSUs the filter kept out of the ring */
    uint32_t rx_busy;       /* units lost for want of an empty BD */
    uint32_t rx_errors;     /* units that arrived in error */
    uint32_t init_fifos;    /* initialise-FIFOs commands naming this channel (a group's first) */
} PLAT_MCC_STATS;
void plat_mcc_stats(unsigned chan, PLAT_MCC_STATS *s);
/* Sets MCC event bits as the MCC would (a global overrun, an interrupt queue overflow). */
void plat_mcc_event(uint32_t bits);
/* Every unit a channel sends or receives whole, for a capture; NULL removes it. Called with the
 * QE's lock held: the function must not touch the QE. `sent` carries PLAT_MCC_TAP_* bits. */
#define PLAT_MCC_TAP_SENT 0x1     /* sent (else received) */
#define PLAT_MCC_TAP_BAD 0x2      /* received in error: its FCS was bad or it was aborted */
#define PLAT_MCC_TAP_EXTSN 0x4    /* the channel runs 12-bit sequence numbers */
typedef void (*PLAT_MCC_TAP)(void *ctx, unsigned chan, int sent, const uint8_t *unit, size_t len);
/* With pacing off units leave at once instead of at the line rate (benchmarks); on by default. */
void plat_mcc_pacing(int on);
void plat_mcc_tap(PLAT_MCC_TAP fn, void *ctx);

#ifdef __cplusplus
}
#endif
