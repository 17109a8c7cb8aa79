// The time-slot interchange FPGA model: its configuration port behind the board CPLD (PROGRAM,
// program status, INIT and DONE; the image's bytes through the data port), its registers, the
// connection memory of its output ports and the data memory of its input ports. An output in
// pattern mode carries its byte, a connected output the byte last received on its source; an
// H.100 output drives the bus, which every H.100 input of the board hears. Tests feed inputs,
// read outputs, keep a handshake line stuck and corrupt connection-memory read-backs here.
// Clocks: of the two clock paths the FPGA switches to the standby one only when the source its
// word names is present (the oscillator; CT A, CT B or NETREF 1 driven on the bus; a trunk in
// sync); the clock monitor flags a monitored source (intControl) that is missing, and raises
// the board's TSI interrupt while a flagged source's interrupt is enabled.
#pragma once
#include <stdint.h>

#include "plat/linemsg.h"

/* The configuration handshake lines. */
enum {
    PLAT_TSI_LINE_PROGRAM = 0,  /* program status */
    PLAT_TSI_LINE_INIT = 1,
    PLAT_TSI_LINE_DONE = 2,
};
/* Keeps a line low (0) or high (1), or lets it follow the FPGA again (-1). */
void plat_tsi_set_stuck(unsigned line, int level);
/* The FPGA took a whole, valid image (DONE came up) since power-on or its last PROGRAM. */
int plat_tsi_configured(void);
/* Bytes the data port has passed to the FPGA since its last PROGRAM. */
uint32_t plat_tsi_image_bytes(void);

/* A register's value (byte offset, plat/regmap/qz9_tsi.h). */
uint16_t plat_tsi_reg(uint32_t offset);
/* The word at a connection-memory offset (0x8000-0xFFFF). */
uint16_t plat_tsi_conn(uint32_t offset);

/* A byte arrives on an input port of a bank (TSI_BANK_*): it is kept in the data memory and
 * every output connected from that input carries it. */
void plat_tsi_input(unsigned bank, unsigned stream, unsigned slot, uint8_t byte);
/* What an output port carries now: its pattern, its source's last byte, or -1 (idle, or a
 * source that received nothing). */
int plat_tsi_output(unsigned bank, unsigned stream, unsigned slot);
/* Clock sources of the monitor. */
enum {
    PLAT_TSI_CLK_CTA = 0,
    PLAT_TSI_CLK_CTB = 1,
    PLAT_TSI_CLK_NETREF1 = 2,
    PLAT_TSI_CLK_TRUNK = 3,   /* the trunk clock the board syncs to */
};
/* Another board of the chassis drives (non-zero) or stops driving a bus clock. */
void plat_tsi_set_bus_clock(unsigned clk, int driven);
/* Fails (non-zero) or recovers a clock source, whoever drives it. */
void plat_tsi_fail_clock(unsigned clk, int failed);
/* Framer `n` (0-3) is in sync (non-zero) or not: its recovered clock can time the board. */
void plat_tsi_set_trunk_sync(unsigned n, int sync);
/* The device's own controlStatus indications (OOS, BERR, IDM, DMO: bits 0x0010-0x0080). */
void plat_tsi_set_status(uint16_t bits);
/* The board's TSI interrupt line is raised. */
int plat_tsi_irq(void);

/* Bus clocks between the boards of a chassis: every 50 ms a board sends, on the bus socket, a
 * UNIT with these slots (no bus run) whose five bytes are a sender id (u32) and the clocks it
 * drives (bit n: PLAT_TSI_CLK_n for CT A, CT B, NETREF 1); a sender silent for 250 ms drives
 * nothing. Started by the board process when it has a bus. */
#define PLAT_TSI_BUS_CLOCKS 0x00434C4Bu
void plat_tsi_bus_clocks_start(void);
void plat_tsi_bus_clocks_stop(void);
/* Tests: a bus message received at a time, and the 50 ms step at a time (expiry, then this
 * board's own clocks sent). */
void plat_tsi_bus_message(const PLAT_LINE_MSG *m, uint64_t at_ms);
void plat_tsi_bus_poll(uint64_t at_ms);

/* The next `count` connection-memory reads return the word with bit 0 flipped. */
void plat_tsi_corrupt_reads(unsigned count);
