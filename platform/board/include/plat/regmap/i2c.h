// The MPC8568E I2C controller's register bits (the block's offsets are in plat/regmap/m8568.h)
// and the registers of the I2C devices the board carries.
#pragma once
#include <stdint.h>

#include "plat/regmap/m8568.h"

#define I2C_BLOCK_SIZE 0x100u

/* control register */
#define I2C_CR_MEN 0x80u     /* module enable */
#define I2C_CR_MIEN 0x40u    /* interrupt enable */
#define I2C_CR_MSTA 0x20u    /* master: set gives START, clear gives STOP */
#define I2C_CR_MTX 0x10u     /* transmit */
#define I2C_CR_TXAK 0x08u    /* do not acknowledge the next received byte */
#define I2C_CR_RSTA 0x04u    /* repeated START (write only) */

/* status register */
#define I2C_SR_MCF 0x80u     /* byte transfer complete */
#define I2C_SR_MAAS 0x40u
#define I2C_SR_MBB 0x20u     /* bus busy */
#define I2C_SR_MAL 0x10u     /* arbitration lost */
#define I2C_SR_SRW 0x04u
#define I2C_SR_MIF 0x02u     /* interrupt pending */
#define I2C_SR_RXAK 0x01u    /* no acknowledge received */

/* DS75 temperature sensor */
#define DS75_REG_TEMP 0x00u
#define DS75_REG_CONFIG 0x01u
/* INA209 current and power monitor (16-bit registers) */
#define INA209_REG_CONFIG 0x00u
#define INA209_REG_SHUNT 0x03u
#define INA209_REG_BUS 0x04u
#define INA209_REG_CAL 0x16u
/* POWR1014A power-supply monitor */
#define POWR_REG_ADC_LOW 0x07u     /* bits 7-4 result bits 3-0, bit 0 conversion done */
#define POWR_REG_ADC_HIGH 0x08u    /* result bits 11-4 */
#define POWR_REG_ADC_MUX 0x09u     /* writing a channel starts its conversion */
#define POWR_REG_RESET 0x12u
#define POWR_ADC_DONE 0x01u
/* M24C64 EEPROM */
#define M24C64_SIZE 8192u
#define M24C64_PAGE 32u

/* Device addresses on the board's buses. */
#define I2C_ADDR_TEMP_CPU 0x4Au     /* bus 1 */
#define I2C_ADDR_TEMP_BOARD 0x48u   /* bus 1 */
#define I2C_ADDR_BOOT_EEPROM 0x50u  /* bus 1 */
#define I2C_ADDR_POWER_MON 0x31u    /* bus 1 */
#define I2C_ADDR_CURRENT_MON 0x49u  /* bus 2 */
#define I2C_ADDR_BOARD_EEPROM 0x52u /* bus 2 */
