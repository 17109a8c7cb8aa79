// Models of the devices on the board's I2C buses and MDIO bus: the MPC8568E's two I2C
// controllers (byte level, one interrupt per byte) with the DS75 temperature sensors, the INA209
// current monitor, the POWR1014A power monitor and the two M24C64 EEPROMs behind them; the
// first eTSEC's MII management registers with the three PHYs. Tests set the physical values
// and inject bus faults through the functions here; drivers see only registers.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "plat/board_config.h"

/* Creates and registers the models (plat_models_create does when cfg.board_devices is set);
 * 0, or -1 when a range is taken or a file cannot be read. Replaces earlier ones. */
int plat_board_devices_create(const PLAT_BOARD_CFG &cfg);
void plat_board_devices_destroy(void);

/* ---- physical values --------------------------------------------------------------------- */

/* Temperature of a DS75 (bus 1 address 0x4A processor, 0x48 board), tenths of a degree C. */
void plat_i2c_set_temperature(uint8_t addr, int tenths);
/* The INA209's bus voltage (mV) and raw shunt-voltage register. */
void plat_i2c_set_ina209(uint32_t bus_mv, uint16_t shunt_raw);
/* The POWR1014A's 12-bit result for an ADC_MUX channel value, and how many ADC_VALUE_LOW reads
 * each conversion stays not-done. */
void plat_i2c_set_powr_code(uint8_t mux, uint16_t code);
void plat_i2c_set_powr_conversion_reads(unsigned reads);
/* EEPROM contents (bus 1 0x50 boot, bus 2 0x52 board); offsets wrap at 8 KiB. */
void plat_i2c_eeprom_load(uint8_t addr, uint32_t offset, const void *data, uint32_t length);
void plat_i2c_eeprom_peek(uint8_t addr, uint32_t offset, void *data, uint32_t length);

/* ---- faults ------------------------------------------------------------------------------ */

/* The next `count` address phases to `addr` on `bus` (1 or 2) are not acknowledged. */
void plat_i2c_inject_nak(unsigned bus, uint8_t addr, unsigned count);
/* The next `count` bytes the controller of `bus` sends lose arbitration. */
void plat_i2c_inject_arbitration_loss(unsigned bus, unsigned count);
/* Another device holds the bus: it stays busy (non-zero) or is released (0). */
void plat_i2c_set_stuck(unsigned bus, int stuck);

/* ---- observation ------------------------------------------------------------------------- */

/* One message on a bus: from a START (or repeated START) to the next one or the STOP. */
struct PLAT_I2C_MSG {
    unsigned bus;
    uint8_t addr_byte;              /* address << 1 | read */
    bool acked;                     /* the address was acknowledged */
    std::vector<uint8_t> data;      /* bytes written or read after the address */
};
std::vector<PLAT_I2C_MSG> plat_i2c_messages(void);
void plat_i2c_clear_messages(void);
/* Writes the trace file now (cfg.i2c_trace), so that a reader sees every message so far. */
void plat_i2c_trace_flush(void);

/* ---- PHYs -------------------------------------------------------------------------------- */

/* The link partner of the PHY at MDIO address `addr` (1, 4 BCM5461S; 3 DP83848K): link up or
 * down, speed 10, 100 or 1000, full duplex or half. */
void plat_phy_set_link(uint8_t addr, bool up, unsigned speed, bool full);
/* Register writes the PHY at `addr` has taken since the last clear: reg << 16 | value. */
std::vector<uint32_t> plat_phy_writes(uint8_t addr);
void plat_phy_clear_writes(uint8_t addr);
/* Times the PHY has been reset through its control register. */
unsigned plat_phy_resets(uint8_t addr);
/* Sets a PHY register as the PHY itself would (identity, status), for PHYs of other makes. */
void plat_phy_poke(uint8_t addr, unsigned reg, uint16_t value);
/* The management block stays busy (non-zero): cycles never finish. */
void plat_mii_set_busy(int busy);

/* ---- CPLD fan ---------------------------------------------------------------------------- */

/* The fan counter the CPLD shows (revolutions in its counting window). */
void plat_cpld_set_fan(uint8_t count);
/* The CPLD's device-enable and TSI-control registers as they are now. */
uint8_t plat_cpld_dev_enable(void);
uint8_t plat_cpld_tsi_ctl(void);
