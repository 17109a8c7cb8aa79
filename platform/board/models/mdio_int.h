// Inside the MDIO model: the management registers with the PHYs behind them.
#pragma once
#include <stdint.h>

#include <vector>

#include "plat/dev.h"

struct MdioState;
MdioState *mdio_create(void);
void mdio_free(MdioState *s);
const PLAT_DEV *mdio_dev(MdioState *s);
void mdio_set_link(MdioState *s, uint8_t addr, bool up, unsigned speed, bool full);
std::vector<uint32_t> mdio_phy_writes(MdioState *s, uint8_t addr);
void mdio_phy_clear_writes(MdioState *s, uint8_t addr);
unsigned mdio_phy_resets(MdioState *s, uint8_t addr);
void mdio_phy_poke(MdioState *s, uint8_t addr, unsigned reg, uint16_t value);
void mdio_set_busy(MdioState *s, bool busy);
