// The MII management registers of the MPC8568E's first eTSEC, through which the board reaches
// its Ethernet PHYs (32-bit registers, offsets from the CCSR base), and the PHY registers the
// board's PHY task uses.
#pragma once
#include <stdint.h>

#include "plat/regmap/m8568.h"

#define MIIM_BASE_OFF (M8568_ETSEC_OFF(1) + 0x520u)
#define MIIM_SIZE 0x18u
#define MIIM_CFG 0x00u       /* miimcfg: 0x80000000 resets the management block */
#define MIIM_COM 0x04u       /* miimcom: 1 starts a read cycle */
#define MIIM_ADD 0x08u       /* miimadd: (PHY address << 8) | register */
#define MIIM_CON 0x0Cu       /* miimcon: writing starts a write cycle */
#define MIIM_STAT 0x10u      /* miimstat: data of the last read */
#define MIIM_IND 0x14u       /* miimind */

#define MIIMCFG_RESET 0x80000000u
#define MIIMCOM_READ 0x1u
#define MIIMIND_BUSY 0x1u
#define MIIMIND_NOTVALID 0x4u

/* PHY registers */
#define PHY_REG_CONTROL 0x00u
#define PHY_REG_STATUS 0x01u
#define PHY_CONTROL_RESET 0x8000u
#define PHY_STATUS_LINK 0x0004u
#define BCM5461S_REG_AUXSTAT 0x19u    /* auxiliary status summary */
#define BCM5461S_AUX_LINK 0x0004u
#define BCM5461S_AUX_MODE_SHIFT 8     /* bits 10-8: resolved speed and duplex */
#define DP83848K_REG_PHYSTS 0x10u
#define DP83848K_STS_LINK 0x0001u
#define DP83848K_STS_10MB 0x0002u
#define DP83848K_STS_FULL 0x0004u
