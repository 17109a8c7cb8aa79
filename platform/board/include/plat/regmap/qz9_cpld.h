// The qzk9 board's CPLD: byte registers at QZ9_CPLD_BASE + offset.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "plat/regmap/addrmap.h"

#define QZ9_CPLD_BASE QZ_ADDR_CPLD
#define QZ9_CPLD_SIZE 0x100u

/* The register map, one byte per register. */
typedef struct QZ9_CPLD {
    uint8_t revision;     /* 0: CPLD revision (read only) */
    uint8_t tsiScratchReg; /* 1: the TSI FPGA's configuration data port (write only) */
    uint8_t rsvd2[3];
    uint8_t mpcReset;     /* 5: processor reset control (the host driver pulses its reset bit) */
    uint8_t tsiCtl;       /* 6: TSI control: 0x03 opens the configuration data path */
    uint8_t devEnable;    /* 7: device enables */
    uint8_t ethLed;       /* 8: Ethernet LEDs and their hand-over bits */
    uint8_t trunkLed;     /* 9: trunk LEDs (a lit LED has its bit clear) */
    uint8_t rsvd10;
    uint8_t tsiConfig;    /* 11: TSI configuration: PROGRAM and out of reset written, the
                             FPGA's program status, INIT and DONE read (plat/regmap/qz9_tsi.h) */
    uint8_t rsvd12[2];
    uint8_t dipSw1;       /* 14: DIP switches 1-8 (a switch reads 0 when on; read only) */
    uint8_t dipSw2;       /* 15: DIP switches 9-16 */
    uint8_t nmiCtl;       /* 16: NMI loop indication */
    uint8_t hostIntMode;  /* 17 (0x11): host interrupt mode left by the boot loader; the host
                             driver's swHostComm, written 'M' four times around a reset */
    uint8_t swTest;       /* 18 (0x12): software test register, kept across processor resets */
    uint8_t fan;          /* 19 (0x13): processor fan counter (read only) */
} QZ9_CPLD;

#define QZ9_CPLD_OFF(field) ((uint32_t)offsetof(QZ9_CPLD, field))
#define QZ9_CPLD_REG(field) (QZ9_CPLD_BASE + QZ9_CPLD_OFF(field))

static_assert(offsetof(QZ9_CPLD, mpcReset) == 5 && offsetof(QZ9_CPLD, swTest) == 0x12 &&
                  offsetof(QZ9_CPLD, devEnable) == 7 && offsetof(QZ9_CPLD, ethLed) == 8 &&
                  offsetof(QZ9_CPLD, trunkLed) == 9 && offsetof(QZ9_CPLD, tsiConfig) == 11 &&
                  offsetof(QZ9_CPLD, tsiCtl) == 6 && offsetof(QZ9_CPLD, tsiScratchReg) == 1 &&
                  offsetof(QZ9_CPLD, dipSw1) == 14 && offsetof(QZ9_CPLD, dipSw2) == 15 &&
                  offsetof(QZ9_CPLD, nmiCtl) == 16 && offsetof(QZ9_CPLD, hostIntMode) == 17,
              "CPLD register map");

#define QZ9_CPLD_REVISION 0x01u

/* devEnable */
#define QZ9_EN_ETH1 0x01u
#define QZ9_EN_ETH2 0x02u
#define QZ9_EN_ETH3 0x04u
#define QZ9_EN_FRAMERS 0x10u
#define QZ9_EN_DEFAULT 0x17u

/* ethLed: Ethernet LEDs 0-5 (a set bit lights the LED) and two hand-over bits that leave a
 * group of LEDs to the Ethernet ports' own signals. */
static inline uint8_t qz9_ethled_bit(unsigned n)
{
    static const uint8_t bit[6] = {0x08, 0x10, 0x02, 0x04, 0x40, 0x80};
    return n < 6 ? bit[n] : 0;
}
#define QZ9_ETHLED_HANDOVER_0_3 0x01u
#define QZ9_ETHLED_HANDOVER_4_5 0x20u
#define QZ9_ETHLED_PORT1 0x06u   /* LEDs 2-3 */
#define QZ9_ETHLED_PORT2 0x18u   /* LEDs 0-1 */
#define QZ9_ETHLED_PORT3 0xC0u   /* LEDs 4-5 */
#define QZ9_NUM_ETHLED 6u

/* trunkLed: trunk LEDs 1-4 */
static inline uint8_t qz9_trunkled_bit(unsigned n)
{
    static const uint8_t bit[5] = {0x00, 0x08, 0x02, 0x04, 0x01};
    return n < 5 ? bit[n] : 0;
}
#define QZ9_TRUNKLED_ALL 0x0Fu
#define QZ9_NUM_TRUNKLED 4u

/* mpcReset */
#define QZ9_MPCRESET_HOST_EN 0x08u   /* the host may reset the processor */
#define QZ9_MPCRESET_RESET 0x02u     /* set by the host: the processor is reset */

/* tsiConfig: the TSI is enabled (out of reset) */
#define QZ9_TSI_ENABLE 0x10u

/* nmiCtl */
#define QZ9_NMI_LOOP 0x02u

/* swTest */
#define QZ9_SWTEST_BOOT_FLAG 0x01u   /* tells the boot ROM after a machine check */

/* hostIntMode */
#define QZ9_HOSTINT_INTX 'I'
#define QZ9_HOSTINT_MSI 'M'

/* ---- system LEDs: open-drain pins of the QUICC Engine's parallel port F, lit when driven low;
 * the port's data-register bit of each LED (see plat/regmap/m8568.h, PORT_*) */
#define QZ9_SYSLED_HEARTBEAT 0x00000008u  /* pin 28 */
#define QZ9_SYSLED_TIMERTICK 0x00040000u  /* pin 13 */
#define QZ9_SYSLED_SNAPSHOT 0x00000004u   /* pin 29 */
#define QZ9_SYSLED_MEMFULL 0x00008000u    /* pin 16 */
#define QZ9_SYSLED_PCIERR 0x00080000u     /* pin 12 */
#define QZ9_SYSLED_LOGERR 0x00000020u     /* pin 26 */
#define QZ9_SYSLED_EXCEPTION 0x00020000u  /* pin 14 */
#define QZ9_SYSLED_BOOTING 0x00000040u    /* pin 25 */
#define QZ9_SYSLED_MONTHRESH 0x00010000u  /* pin 15 */
#define QZ9_SYSLED_FLASHING 0x00000010u   /* pin 27 */
#define QZ9_SYSLED_ALL 0x000F807Cu
