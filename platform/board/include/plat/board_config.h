// A board's connections and settings, from a small board file ("key value" lines, '#' comments)
// and command-line options of the same names.
#pragma once
#include <stdint.h>

#include <string>

struct PLAT_BOARD_CFG {
    std::string name = "board";
    uint32_t ram_top = 0x20000000;  // end of board memory
    uint32_t dip = 0;               // DIP switches that are on: bit 0 switch 1 ... bit 15 switch 16
    std::string eeprom;             // file holding the board information EEPROM image
    bool virtual_clock = false;     // time moves only when a test moves it
    std::string flash;              // file holding the flash contents; empty: kept in memory
    uint32_t flash_cmdset = 1;      // flash command set: 1 Intel style, 2 AMD style
    uint32_t flash_width = 4;       // bytes per flash bus access: 1, 2 or 4
    std::string serial = "none";    // serial line: none, stdio, pty or pty:LINK
    bool board_devices = true;      // I2C and MDIO buses with their devices
    std::string boot_eeprom;        // file holding the boot EEPROM's contents
    std::string i2c_trace;          // pcap file the I2C traffic is written to; empty: none
};

/* Applies one setting; false with *err set for an unknown key or a bad value. */
bool plat_board_cfg_set(PLAT_BOARD_CFG *cfg, const std::string &key, const std::string &value,
                        std::string *err);
/* Reads a board file; false with *err naming the file and line. */
bool plat_board_cfg_load(PLAT_BOARD_CFG *cfg, const std::string &path, std::string *err);
