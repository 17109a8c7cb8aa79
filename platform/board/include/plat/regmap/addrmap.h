// The board's address map: where each device's registers, the flash and the host windows sit.
// The kernel, its drivers and the device models take every base from here.
#pragma once

#define QZ_ADDR_CCSR 0xE0000000u        // MPC8568E configuration, control and status registers
#define QZ_ADDR_CPLD 0xF4000000u        // board logic: byte registers
#define QZ_ADDR_FRAMER 0xF4010000u      // T1/E1 framers
#define QZ_ADDR_ENTROPY 0xF4020000u     // the board's random source (regmap/entropy.h)
#define QZ_ADDR_TSI 0xF6000000u         // time-slot interchange
#define QZ_ADDR_FLASH 0xFE000000u       // CFI flash
#define QZ_FLASH_BYTES 0x02000000u
#define QZ_ADDR_PEX_IN 0x1E000000u      // PCI Express inbound window: the host window in RAM
#define QZ_PEX_IN_BYTES 0x02000000u
#define QZ_ADDR_PEX_OUT 0xA0000000u     // PCI Express outbound window: host memory
