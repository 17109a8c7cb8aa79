// The register steps and status decoding that the E1 and the T1/J1 modes share (framer_mode.cpp).
#ifndef QZ_T1E1_FRAMER_MODE_H
#define QZ_T1E1_FRAMER_MODE_H

#include "rko/framer.h"

// The global port configuration of a second-family chip.
void framer_mode_gpc(T1E1_FRAMER *framer);
// CMR2, the line interface (LIM1, LIM0) and the transmit pulse mask `xp` (XPM0-2, with `xpm2`
// or-ed into XPM2), the transmit line left tristated off.
void framer_mode_line(T1E1_FRAMER *framer, const UINT8 *xp, UINT8 xpm2);
// True where the configuration leaves the transmit pulse mask to the board's default.
bool framer_mode_pulse_default(const UINT8 *xp);
// MODE, CCR1 (`ccr1`), CCR2, LOOP, the port configuration PC1-5 and the idle code.
void framer_mode_common(T1E1_FRAMER *framer, UINT8 ccr1);
// The receiver reset command, then the trunk disabled and enabled again; 0 or the first error.
UINT32 framer_mode_restart(T1E1_FRAMER *framer);

void framer_set_flag(UINT32 *status, UINT32 flag, bool on);
// Loss of signal, AIS, loss of frame alignment and remote alarm from FRS0.
void framer_poll_frs0(FRAMER_EVTSTA *evtsta, UINT8 frs0);
// ISR2 but for bit 0x10 (its meaning is the mode's); `multi`: multiframe alignment counts.
void framer_isr2(UINT8 v, bool multi, FRAMER_EVTSTA *evtsta, T1E1_STATS *stats);

#endif
