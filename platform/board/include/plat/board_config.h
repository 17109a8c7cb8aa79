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
};

/* Applies one setting; false with *err set for an unknown key or a bad value. */
bool plat_board_cfg_set(PLAT_BOARD_CFG *cfg, const std::string &key, const std::string &value,
                        std::string *err);
/* Reads a board file; false with *err naming the file and line. */
bool plat_board_cfg_load(PLAT_BOARD_CFG *cfg, const std::string &path, std::string *err);
