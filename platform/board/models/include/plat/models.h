// Device models of the qzk9 board's own logic and of the MPC8568E blocks that the kernel's board
// support drives: the board CPLD, the programmable interrupt controller with its global timers
// and message registers, the global utilities (PLL status, parallel ports), the L2 cache
// controller, and the LED panel that the CPLD and parallel port F light. Drivers reach them
// only through plat_reg_*; the functions here are for the board process and for tests.
#pragma once
#include <stdint.h>

#include <vector>

#include "plat/board_config.h"

/* Creates the board's models from its configuration, registers them with the register
 * dispatch and puts the interrupt controller between the interrupt lines and the core. Call
 * after plat_cpu_reset (which removes the controller). 0, or -1 when a model's range is taken
 * (nothing is left registered then). */
int plat_models_create(const PLAT_BOARD_CFG &cfg);
/* Unregisters and frees them; the core's input goes back to "any line asserts it". */
void plat_models_destroy(void);

/* ---- the LED panel ------------------------------------------------------------------------ */

typedef struct PLAT_LED_PANEL {
    uint32_t sys;    /* lit system LEDs, as their port F bits (QZ9_SYSLED_*) */
    uint8_t eth;     /* bit n: Ethernet LED n lit, 0-5 */
    uint8_t trunk;   /* bit n - 1: trunk LED n lit, 1-4 */
} PLAT_LED_PANEL;

PLAT_LED_PANEL plat_led_panel(void);
/* Every panel state since creation (or since the last clear), oldest first, the current one
 * last; a state is recorded when a register write changes what the panel shows. */
std::vector<PLAT_LED_PANEL> plat_led_panel_history(void);
void plat_led_panel_clear_history(void);
/* What the Ethernet ports' own signals light on the Ethernet LEDs they have been handed (bit n:
 * LED n); nothing until an Ethernet model drives them. */
void plat_led_panel_set_eth_signals(uint8_t lit);

/* ---- inputs a board file cannot express, for tests --------------------------------------- */

/* The DIP-switch registers as they read (a switch that is on reads 0). */
void plat_cpld_set_dip(uint8_t sw1, uint8_t sw2);
/* The byte the boot loader leaves in the host-interrupt-mode register. */
void plat_cpld_set_host_int_mode(uint8_t mode);
/* The power-on PLL status straps. */
void plat_guts_set_porpllsr(uint32_t value);

/* ---- the interrupt controller, for the platform's own devices ---------------------------- */

/* Sets bits of shared message signal register `reg` (0-7), as a doorbell from the host does;
 * any thread. */
void plat_pic_msi_signal(unsigned reg, uint32_t bits);
/* The board's interrupt towards its host: fn(ctx, 0) when the board signals a shared message
 * routed to the controller's interrupt-out pin (destination bit EP; such a message is not
 * latched for the core), fn(ctx, 1) when it writes the legacy interrupt word at the start of the
 * PCI Express outbound window. Any thread; NULL: nobody listens. */
void plat_host_interrupt_hook(void (*fn)(void *ctx, unsigned intx), void *ctx);
/* Whether the controller drives the core's external input, and its critical input (which the
 * simulated core does not take: the host's NMI path is modelled elsewhere). */
int plat_pic_output(void);
int plat_pic_critical_output(void);

/* ---- the flash, for tests ----------------------------------------------------------------- */

typedef struct PLAT_FLASH_COUNTS {
    uint32_t programs;       /* words or write buffers programmed */
    uint32_t erases;         /* sectors erased */
    uint32_t failed;         /* operations an injected error made fail */
    uint32_t bad_sequences;  /* command sequences the device refused */
} PLAT_FLASH_COUNTS;

/* The next program (on_erase 0) or erase (non-zero) fails: an Intel-style device shows
 * `status_bits` in its status register, an AMD-style one leaves its array unchanged. */
void plat_flash_inject_error(uint8_t status_bits, int on_erase);
/* An Intel-style device that never becomes ready again (non-zero), or recovers (0). */
void plat_flash_set_stuck_busy(int stuck);
/* Loads or reads the array directly, as a programmer on the bench would. */
void plat_flash_load(uint32_t offset, const void *data, uint32_t length);
void plat_flash_peek(uint32_t offset, void *data, uint32_t length);
PLAT_FLASH_COUNTS plat_flash_counts(void);
/* Replaces the flash model by one of the configuration's flash settings; 0 or -1. */
int plat_flash_configure(const PLAT_BOARD_CFG &cfg);
