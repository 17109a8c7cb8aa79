// Between the QE model and its line blocks (serial interface, MCC): the QE model hands them
// their register ranges, the MCC commands and MURAM writes, always with its lock held, and they
// raise QE interrupts through it.
#pragma once
#include <stdint.h>

struct QeLine;

struct QeLineHost {
    uint8_t *muram;                              /* QE_MURAM_SIZE bytes */
    /* a QE interrupt that follows a block's level (pending while on); QE lock held */
    void (*level)(void *opaque, unsigned vector, int on);
    void *opaque;
};

QeLine *qe_line_create(const QeLineHost &host);
void qe_line_free(QeLine *l);
/* Register accesses in the SI, routing-RAM and MCC ranges; false for other offsets. */
bool qe_line_read(QeLine *l, uint32_t off, unsigned size, uint32_t *value);
bool qe_line_write(QeLine *l, uint32_t off, uint32_t value, unsigned size);
/* A command written with the flag bit; false when it is not an MCC command. */
bool qe_line_command(QeLine *l, uint32_t cecr);
/* Moves traffic on to now_ns. */
void qe_line_poll(QeLine *l, uint64_t now_ns);
/* Units wait to leave the QE stream (qe_line_flush sends them once the QE's lock is released). */
bool qe_line_has_output(void);

/* The QE model's lock, for the test-facing functions of the line blocks. */
void qe_line_lock(void);
void qe_line_unlock(void);
QeLine *qe_line_current(void);

/* ---- inside the line blocks ------------------------------------------------------------- */

struct SiState;
SiState *si_create(void);
void si_free(SiState *s);
bool si_read(SiState *s, uint32_t off, unsigned size, uint32_t *value, uint64_t now_ns);
bool si_write(SiState *s, uint32_t off, uint32_t value, unsigned size, uint64_t now_ns);
/* Completes a requested switch that is due; true when the routing changed. */
bool si_poll(SiState *s, uint64_t now_ns);
/* Changes whenever the routing in use changes. */
uint32_t si_generation(const SiState *s);
bool si_routing_on(const SiState *s);
/* The routing entry `i` (0..255) of the area in use; rx selects the receive table. */
uint16_t si_entry(const SiState *s, unsigned i, bool rx);
void si_hold(SiState *s, bool hold);
bool si_second(const SiState *s);
