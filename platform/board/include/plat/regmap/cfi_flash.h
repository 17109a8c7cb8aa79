// The board's CFI NOR flash: where it sits, the commands of its two command-set families, the
// Intel-style status bits and the query-table offsets. Shared by the flash driver and its model.
#pragma once
#include <stdint.h>

#include "plat/regmap/addrmap.h"

#define CFI_FLASH_BASE QZ_ADDR_FLASH
#define CFI_FLASH_SIZE QZ_FLASH_BYTES

/* Primary command sets (query offset 0x13). */
#define CFI_CMDSET_INTEL_EXT 1u
#define CFI_CMDSET_AMD_STD 2u
#define CFI_CMDSET_INTEL_STD 3u
#define CFI_CMDSET_AMD_EXT 4u

/* Commands of both families. */
#define CFI_CMD_QUERY 0x98u          /* at device address 0x55 */
#define CFI_QUERY_ADDR 0x55u

/* Intel style. */
#define CFI_INTEL_READ_ARRAY 0xFFu
#define CFI_INTEL_READ_STATUS 0x70u
#define CFI_INTEL_CLEAR_STATUS 0x50u
#define CFI_INTEL_WORD_PROGRAM 0x40u
#define CFI_INTEL_WORD_PROGRAM_ALT 0x10u
#define CFI_INTEL_BUFFER_PROGRAM 0xE8u
#define CFI_INTEL_BLOCK_ERASE 0x20u
#define CFI_INTEL_CONFIRM 0xD0u

/* Intel-style status register. */
#define CFI_SR_READY 0x80u
#define CFI_SR_ERASE_ERROR 0x20u
#define CFI_SR_PROGRAM_ERROR 0x10u
#define CFI_SR_VPP_LOW 0x08u
#define CFI_SR_LOCKED 0x02u
#define CFI_SR_SEQUENCE_ERROR (CFI_SR_ERASE_ERROR | CFI_SR_PROGRAM_ERROR)

/* AMD style: two unlock cycles, then the command. The unlock addresses are device addresses;
 * an 8-bit bus uses 0xAAA and 0x555. */
#define CFI_AMD_UNLOCK1 0x555u
#define CFI_AMD_UNLOCK2 0x2AAu
#define CFI_AMD_UNLOCK1_X8 0xAAAu
#define CFI_AMD_UNLOCK2_X8 0x555u
#define CFI_AMD_UNLOCK_DATA1 0xAAu
#define CFI_AMD_UNLOCK_DATA2 0x55u
#define CFI_AMD_RESET 0xF0u
#define CFI_AMD_PROGRAM 0xA0u
#define CFI_AMD_ERASE_SETUP 0x80u
#define CFI_AMD_SECTOR_ERASE 0x30u
#define CFI_AMD_WRITE_BUFFER 0x25u
#define CFI_AMD_BUFFER_CONFIRM 0x29u

/* Query table offsets (device addresses). Multi-byte values are little-endian, one byte per
 * device address. */
#define CFI_Q_QRY 0x10u
#define CFI_Q_CMDSET 0x13u
#define CFI_Q_WORD_TOUT 0x1Fu        /* typical word program, 2^n us */
#define CFI_Q_BUFFER_TOUT 0x20u      /* typical buffer program, 2^n us */
#define CFI_Q_ERASE_TOUT 0x21u       /* typical block erase, 2^n ms */
#define CFI_Q_WORD_TOUT_MAX 0x23u    /* multipliers: maximum = typical * 2^n */
#define CFI_Q_BUFFER_TOUT_MAX 0x24u
#define CFI_Q_ERASE_TOUT_MAX 0x25u
#define CFI_Q_DEVICE_SIZE 0x27u      /* 2^n bytes */
#define CFI_Q_INTERFACE 0x28u
#define CFI_Q_WRITE_BUFFER 0x2Au     /* 2^n bytes */
#define CFI_Q_REGIONS 0x2Cu
#define CFI_Q_REGION_INFO 0x2Du      /* 4 bytes a region: blocks - 1, block size / 256 */
#define CFI_Q_TABLE_SIZE 0x80u
