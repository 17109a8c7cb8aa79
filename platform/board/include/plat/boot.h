// The boot loader's hand-over to the kernel: the parameter block whose address it leaves in
// SPRG0 when it enters the kernel at qz7start.
#pragma once
#include <stdint.h>

#include "plat/board_config.h"

#define RKO_EEPROM_BYTES 116
#define MGR_TEST_RESULTS_BYTES 92

typedef struct RKO_PARMS {
    const void *kernelElf;                  /* the kernel's own ELF image in memory */
    uint8_t eeprom[RKO_EEPROM_BYTES];       /* board information EEPROM image */
    const void *results;                    /* power-on test record, or NULL */
    uint32_t kernelElfSize;                 /* bytes of the ELF image */
} RKO_PARMS;

/* Lays out board RAM, loads this program's own ELF, builds the parameter block and enters the
 * kernel at `entry` (the board process passes qz7start). Returns only when the kernel entry
 * returns, or at once when `entry` is NULL (an image without a kernel). */
int plat_boot(const PLAT_BOARD_CFG &cfg, void (*entry)(void));
