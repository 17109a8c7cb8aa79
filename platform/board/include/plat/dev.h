// Device registers. Drivers reach registers only through these accessors, which dispatch by
// board address to the device models registered for that range. An access that no model claims
// is a bus error: the running code takes a data-storage exception, the host process runs on.
#pragma once
#include <stdint.h>

typedef struct PLAT_DEV {
    const char *name;
    uint32_t base;   /* board address of the register block */
    uint32_t size;   /* bytes */
    /* offset within the block, access size 1, 2 or 4; values are the register's own */
    uint32_t (*read)(void *opaque, uint32_t offset, unsigned size);
    void (*write)(void *opaque, uint32_t offset, uint32_t value, unsigned size);
    void *opaque;
} PLAT_DEV;

#ifdef __cplusplus
extern "C" {
#endif

/* Registers a model for its range; 0, or -1 when the range overlaps another model's. */
int plat_dev_add(const PLAT_DEV *dev);
void plat_dev_remove(const PLAT_DEV *dev);
void plat_dev_clear(void);
const PLAT_DEV *plat_dev_find(uint32_t addr);

uint8_t plat_reg_read8(uint32_t addr);
uint16_t plat_reg_read16(uint32_t addr);
uint32_t plat_reg_read32(uint32_t addr);
void plat_reg_write8(uint32_t addr, uint8_t value);
void plat_reg_write16(uint32_t addr, uint16_t value);
void plat_reg_write32(uint32_t addr, uint32_t value);

/* Number of bus errors since start-up. */
uint32_t plat_bus_errors(void);

#ifdef __cplusplus
}
#endif
