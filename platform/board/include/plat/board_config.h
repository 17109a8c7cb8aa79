// A board's connections and settings, from a small board file ("key value" lines, '#' comments)
// and command-line options of the same names.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

/* A trunk's cable: the Unix-domain socket joining it to a trunk of another board. One end
 * listens, the other connects; either may start first. */
struct PLAT_CABLE_CFG {
    uint32_t trunk = 0;   // 0-3
    bool listen = false;  // this end makes the socket
    std::string path;
};

/* An external HDLC port: one channel of a trunk (its time slots) on a socket that an SS7 stack
 * outside the board connects to. */
struct PLAT_PORT_CFG {
    uint32_t trunk = 0;
    uint32_t slots = 0;   // bit n: time slot n
    std::string path;
};

/* An Ethernet port's backend: a segment hub's socket, or a Linux TAP device (opened inside a
 * network namespace when one is named). */
struct PLAT_ETH_CFG {
    uint32_t port = 0;    // 0-2
    bool tap = false;
    std::string path;     // segment: the hub's socket; tap: the device name
    std::string netns;    // tap only; empty: the board's own namespace
};

struct PLAT_BOARD_CFG {
    std::string name = "board";
    uint32_t ram_top = 0x20000000;  // end of board memory
    uint32_t dip = 0;               // DIP switches that are on: bit 0 switch 1 ... bit 15 switch 16
    std::string eeprom;             // file holding the board information EEPROM image
    bool virtual_clock = false;     // time moves only when a test moves it
    uint32_t clock_rate = 1;        // the real clock runs this many times faster than the host's
    std::string flash;              // file holding the flash contents; empty: kept in memory
    uint32_t flash_cmdset = 1;      // flash command set: 1 Intel style, 2 AMD style
    uint32_t flash_width = 4;       // bytes per flash bus access: 1, 2 or 4
    std::string serial = "none";    // serial line: none, stdio, pty or pty:LINK
    bool board_devices = true;      // I2C and MDIO buses with their devices
    std::string boot_eeprom;        // file holding the boot EEPROM's contents
    std::string i2c_trace;          // pcap file the I2C traffic is written to; empty: none
    std::string hostwin;            // host window file shared with the driver; empty: no host
    std::string hostbell;           // the driver's bell socket (given with hostwin)
    std::vector<PLAT_CABLE_CFG> cables;  // at most one per trunk
    std::string bus;                // the chassis's H.100 bus socket; empty: none
    std::vector<PLAT_PORT_CFG> ports;
    std::vector<PLAT_ETH_CFG> eth;  // at most one per Ethernet port
    uint8_t eth_mac[6] = {0};       // the EEPROM copy's first Ethernet address (the next two
    bool eth_mac_set = false;       // follow it); unset: the EEPROM file's
    std::string pcap;               // directory of the signal-unit capture; empty: none
    std::string fault;              // fault-injection socket this board listens on; empty: none
    uint32_t qe_loop = 0;           // the QE's TDM stream joined to itself: 0 no, 1 each slot to
                                    // itself, 2 slots 2k and 2k+1 crossed (PLAT_QE_LOOP_*)
};

/* Time slots "1-3,5" (0-31) as a bit mask; false for a bad list. */
bool plat_board_cfg_slots(const std::string &text, uint32_t *mask);

/* Applies one setting; false with *err set for an unknown key or a bad value. */
bool plat_board_cfg_set(PLAT_BOARD_CFG *cfg, const std::string &key, const std::string &value,
                        std::string *err);
/* Reads a board file; false with *err naming the file and line. */
bool plat_board_cfg_load(PLAT_BOARD_CFG *cfg, const std::string &path, std::string *err);
