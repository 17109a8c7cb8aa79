// The quad framer model: two chips of four framers (256-byte windows from QZ_ADDR_FRAMER). The
// command register keeps the chip busy briefly (a test can keep it busy), the interrupt-status
// registers clear when read and drive the board's framer interrupt while unmasked bits pend,
// the receive status follows the line, the error counters latch on DEC. An enabled framer sends
// its framing, coding and alarms on its trunk's cable; the far framer takes alignment when its
// own configuration matches. Line faults come from the fault socket ("framer TRUNK ...": crc,
// code and slip errors, LFA bursts, received LOS, AIS and remote alarm, AIS and remote alarm
// sent whatever the registers say, an interrupt flood, a failed recovered clock) or the
// functions here.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#define PLAT_FRAMERS 8u

/* Where a framer's receiver listens. */
enum {
    PLAT_FRAMER_RX_CABLE = -1,  /* the trunk's cable (framers 0-3), default */
    PLAT_FRAMER_RX_FIXED = -2,  /* a fixed line state (plat_framer_set_rx_state) */
};

typedef struct PLAT_FRAMER_WRITE {
    uint8_t framer;   /* 0-7 */
    uint8_t offset;
    uint8_t value;
} PLAT_FRAMER_WRITE;

/* Called on every read of a framer's SIS register, before it is read (a test on the virtual
 * clock moves the clock there, so that the driver's waits see time pass); NULL: none. */
void plat_framer_set_sis_hook(void (*hook)(void));
/* Commands never complete (non-zero) or complete at once again (0). */
void plat_framer_set_cmd_stuck(int stuck);
/* The receiver of `framer` hears another framer of the board (0-7), the cable, or a fixed state. */
void plat_framer_set_rx(unsigned framer, int source);
void plat_framer_set_rx_state(unsigned framer, uint32_t line_state);
/* What the framer sends now (PLAT_LINE_* bits), 0 when it sends nothing. */
uint32_t plat_framer_tx_state(unsigned framer);
/* A register's stored value (what was last written, or the computed status). */
uint8_t plat_framer_reg(unsigned framer, uint8_t offset);
/* Every register write since the last clear, in order. */
std::vector<PLAT_FRAMER_WRITE> plat_framer_writes(void);
void plat_framer_clear_writes(void);
/* Makes a line fault as the fault socket does: argv {"crc", "5"}, {"los", "on"}, ...; 0, or -1
 * with the reason in reply. */
int plat_framer_fault(unsigned framer, int argc, const char *const *argv, char *reply,
                      unsigned size);
/* ---- the system side (2.048 Mbit/s, slots 0-31): what the TSI model will feed ------------ */

/* What the line delivers to the system side of a framer, mapped back to its system slots (on
 * a T1 framer channel c sits on slot r with c = r - r/4 + 1; slots r mod 4 = 3 carry none).
 * Called on the thread the line message came on. */
typedef struct PLAT_FRAMER_SYS_OPS {
    void (*unit)(void *opaque, unsigned framer, uint32_t slots, const uint8_t *unit, size_t len,
                 uint16_t flags);
    /* bytes[i]: the byte of the i-th slot set in slots, lowest first */
    void (*bytes)(void *opaque, unsigned framer, uint32_t slots, const uint8_t *bytes, size_t n);
} PLAT_FRAMER_SYS_OPS;
void plat_framer_set_system(const PLAT_FRAMER_SYS_OPS *ops, void *opaque);
/* Sends from the system side onto the line: a signal unit on a run of system slots (the slots
 * that idle or carry no channel are left out), or the current byte of each slot. 0, or -1 when
 * the line carries nothing of it (the framer sends nothing or AIS, or no slot is left). */
int plat_framer_send_unit(unsigned framer, uint32_t slots, const uint8_t *unit, size_t len,
                          uint16_t flags);
int plat_framer_send_bytes(unsigned framer, uint32_t slots, const uint8_t *bytes, size_t n);
/* Line messages a framer's receiver dropped for want of frame alignment. */
uint32_t plat_framer_rx_dropped(unsigned framer);

/* Interrupts the model has raised (the line went up), for tests. */
uint32_t plat_framer_irqs(void);
