// The line of the DUART model's UART 0: what the board's serial port is connected to. The
// board file's "serial" setting picks it: "none" (nothing: output is kept for tests), "stdio"
// (the board process's own terminal, in raw mode while the board runs) or "pty" / "pty:LINK"
// (a new pseudo-terminal, its name printed and, with LINK, also reachable as that symlink).
#pragma once
#include <stddef.h>

#include <string>

/* Bytes arriving on the line as if typed (any thread; waits while the receive FIFO is full
 * and the board runs). */
void plat_duart_line_inject(const char *bytes, size_t n);
/* Bytes the UART sent since the last call, with the "none" line (the last 64 KiB). */
std::string plat_duart_line_take(void);
/* The pseudo-terminal's name with a "pty" line, else empty. */
std::string plat_duart_line_pty(void);
/* 1 when the serial line goes somewhere (stdio or pty): a person may be at the console. */
extern "C" int plat_serial_present(void);
