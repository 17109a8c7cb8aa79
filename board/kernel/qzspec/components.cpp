// The qzk9's component table: every device the board carries, in start-up order, with the
// function that starts it. Rows whose start-up belongs to a part not in this kernel yet carry no
// function (the walk skips them) until that part enters its own.
#include <string.h>

#include "rko/flash.h"
#include "rko/m8568.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"

// Values are filled by position, so the arguments must follow the field order of the component
// description. Its two trailing pointers start null, and init sits beside the description, not in
// it.
#define COMP(name, type, bus, busid, mode, index, addr, init) \
    {{name, type, bus, busid, mode, index, addr, {nullptr, nullptr}}, init}

// The loops below have no row count and stop at RKOCOMP_END_INDEX, so that row must stay last. A
// device that another one needs has to stand above it.
RKOCOMP_DEF qz7e_components[] = {
    COMP("MPC8568E", COMP_TYPE_CPU, COMP_BUS_LOCAL, 0, 3, 0, QZ_ADDR_CCSR, m8568_init),
    COMP("Flash", COMP_TYPE_FLASH, COMP_BUS_LOCAL, 0, 2, 0, QZ_ADDR_FLASH, flash_init),
    COMP("CPLD", COMP_TYPE_CPLD, COMP_BUS_LOCAL, 0, 1, 0, QZ_ADDR_CPLD, nullptr),
    COMP("Fan_CPU", COMP_TYPE_CPLD, COMP_BUS_I2C, 1, 1, 0x15, QZ_ADDR_CPLD, nullptr),
    COMP("Temp_CPU", COMP_TYPE_TEMP_CPU, COMP_BUS_I2C, 1, 1, 0x1A, 0x4A, nullptr),
    COMP("Temp_Board", COMP_TYPE_TEMP_BOARD, COMP_BUS_I2C, 1, 1, 0x1B, 0x48, nullptr),
    COMP("Current_Mon", COMP_TYPE_CURRENT_MON, COMP_BUS_I2C, 2, 1, 0x1D, 0x49, nullptr),
    COMP("Boot_EEPROM", COMP_TYPE_BOOT_EEPROM, COMP_BUS_I2C, 1, 2, 0x17, 0x50, nullptr),
    COMP("Power_Mon", COMP_TYPE_POWER_MON, COMP_BUS_I2C, 1, 1, 0x1E, 0x31, nullptr),
    COMP("Real_Time_Clk", COMP_TYPE_RTC, COMP_BUS_I2C, 2, 1, 0x1F, 0x6F, nullptr),
    COMP("Board_EEPROM", COMP_TYPE_BOARD_EEPROM, COMP_BUS_I2C, 2, 1, 0x19, 0x52, nullptr),
    COMP("DDR_EEPROM", COMP_TYPE_DDR_EEPROM, COMP_BUS_I2C, 1, 1, 0x18, 0x51, nullptr),
    COMP("eTSEC #1 PHY", COMP_TYPE_ETSEC_PHY, COMP_BUS_MDIO, 0, 1, 1, 1, nullptr),  // m8568_phy_init
    COMP("eTSEC #2 PHY", COMP_TYPE_ETSEC_PHY, COMP_BUS_MDIO, 0, 1, 2, 4, nullptr),  // m8568_phy_init
    COMP("QE Eth #1 PHY", COMP_TYPE_QE_PHY, COMP_BUS_MDIO, 0, 1, 3, 3, nullptr),    // m8568_phy_init
    COMP("TSI", COMP_TYPE_TSI, COMP_BUS_LOCAL, 0, 3, 0, QZ_ADDR_TSI, nullptr),        // tsi_init
    COMP("PEB 22554 #1", COMP_TYPE_FRAMER, COMP_BUS_LOCAL, 0, 3, 0, QZ_ADDR_FRAMER, nullptr), // t1e1_init
    COMP("END-OF-COMPONENTS", COMP_TYPE_NONE, COMP_BUS_LOCAL, 0, 3, RKOCOMP_END_INDEX, 0, nullptr),
};

#undef COMP

extern "C" UINT32 hwmap_init(void)
{
    // hwmap_walk falls back to this same table while the pointer is null, so a walk before this
    // call still works.
    rkoctx.rkocomp = qz7e_components;
    return 0;
}

// Enters or replaces the start function of the first row whose name matches exactly; an unknown
// name returns 0x0E000002 and changes nothing. It edits this table, whatever rkoctx points to, and
// affects only walks that have yet to reach the row.
extern "C" UINT32 hwmap_set_init(const char *name, RKOCOMP_INIT init)
{
    for (RKOCOMP_DEF *row = qz7e_components; row->comp.index != RKOCOMP_END_INDEX; row++) {
        if (strcmp(row->comp.name, name) == 0) {
            row->init = init;
            return 0;
        }
    }
    return 0x0E000002u;
}

extern "C" UINT32 hwmap_walk(void)
{
    RKOCOMP_DEF *row = rkoctx.rkocomp != nullptr ? rkoctx.rkocomp : qz7e_components;
    for (; row->comp.index != RKOCOMP_END_INDEX; row++) {
        if (row->init == nullptr)
            continue;
        // The first nonzero status ends the walk and goes back to the caller; rows further down
        // are then not started, while those above stay started.
        UINT32 status = row->init(&row->comp);
        if (status != 0)
            return status;
    }
    return 0;
}
