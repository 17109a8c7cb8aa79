// The qzk9 board's time-slot interchange FPGA: sixteen 16-bit registers at the base, the
// connection memory of the output ports and the data memory of the input ports, one 16-bit word
// per (stream, time slot) of each bank.
#pragma once
#include <stdint.h>

#include "plat/regmap/addrmap.h"

#define QZ9_TSI_BASE QZ_ADDR_TSI
#define QZ9_TSI_SIZE 0x20000u

/* registers (byte offsets) */
#define TSI_REG_IDREV 0x00u
#define TSI_REG_CONTROL_STATUS 0x02u
#define TSI_REG_CLOCK 0x04u
#define TSI_REG_H100_CLOCK 0x06u
#define TSI_REG_H100_STREAM 0x08u
#define TSI_REG_CLOCK_PATH0 0x0Au
#define TSI_REG_CLOCK_PATH1 0x0Cu
#define TSI_REG_CLOCK_MONITOR 0x0Eu
#define TSI_REG_INT_CONTROL 0x10u
#define TSI_REG_BERT_ERRORS 0x12u
#define TSI_REG_WRITE_CONTROL 0x14u
#define TSI_REG_GT_CLOCK_ERRORS 0x16u
#define TSI_REG_DFS_STATUS 0x18u
#define TSI_REG_STATUS 0x1Au
#define TSI_REG_BERT_TX 0x1Cu
#define TSI_REG_BERT_RX 0x1Eu
#define TSI_NUM_REGS 16u

#define TSI_IDREV_VALUE 0x7A21u

/* controlStatus */
#define TSI_CS_CPS0 0x0001u
#define TSI_CS_CPS1 0x0002u
#define TSI_CS_PATH1 0x0004u
#define TSI_CS_CLOS 0x0008u
#define TSI_CS_OOS 0x0010u
#define TSI_CS_BERR 0x0020u
#define TSI_CS_IDM 0x0040u
#define TSI_CS_DMO 0x0080u
#define TSI_CS_FALLBACK 0x0100u
#define TSI_CS_SWITCH 0x0200u
#define TSI_CS_CDSI 0x0400u
#define TSI_CS_SNAP 0x0800u
#define TSI_CS_MON_INT 0x1000u

/* clock */
#define TSI_CLK_DT0EN 0x0100u
#define TSI_CLK_DT1EN 0x0200u
#define TSI_CLK_MT0EN 0x0400u
#define TSI_CLK_MT1EN 0x0800u
#define TSI_CLK_GTEN 0x8000u
#define TSI_CLK_ALL 0x8F00u

/* clockMonitor: the bits that exist */
#define TSI_CLKMON_VALID 0x1717u

/* banks: connection memory (outputs) and data memory (inputs) blocks */
#define TSI_BANK_DSP 0u
#define TSI_BANK_FRAMER 1u
#define TSI_BANK_H1X0 2u
#define TSI_BANK_QE 3u
#define TSI_CONNECT_BASE 0x8000u
#define TSI_CONNECT_FRAMER 0xA000u
#define TSI_CONNECT_H1X0 0xC000u
#define TSI_CONNECT_QE 0xE000u
#define TSI_DATA_DSP 0x18000u
#define TSI_DATA_FRAMER 0x1A000u
#define TSI_DATA_H1X0 0x1C000u
#define TSI_DATA_QE 0x1E000u
#define TSI_BLOCK_BYTES 0x2000u
#define TSI_SLOTS 128u
#define TSI_H100_STREAMS 32u
#define TSI_LOCAL_STREAMS 2u   /* framer and QE banks: streams 0 and 1 */

/* The word of (stream, slot) within a bank's block. */
static inline uint32_t tsi_word_offset(uint32_t stream, uint32_t slot)
{
    return stream << 8 | slot << 1;
}

/* connection word */
#define TSI_CONN_MODE_MASK 0xC000u
#define TSI_CONN_IDLE 0x0000u
#define TSI_CONN_BERT 0x4000u
#define TSI_CONN_PATTERN 0x8000u
#define TSI_CONN_CONNECTED 0xC000u
static inline uint16_t tsi_conn_word(uint32_t bank, uint32_t stream, uint32_t slot)
{
    return (uint16_t)(TSI_CONN_CONNECTED | (bank & 3u) << 12 | (stream & 0x1Fu) << 7 | (slot & 0x7Fu));
}

/* The board CPLD's configuration port of the FPGA (registers of plat/regmap/qz9_cpld.h). */
#define TSI_CPLD_CTL_DATAPATH 0x03u    /* tsiCtl: the data port reaches the FPGA */
#define TSI_CPLD_CFG_PROGRAM 0x20u     /* tsiConfig written: PROGRAM asserted */
#define TSI_CPLD_CFG_RUN 0x10u         /* tsiConfig written: out of reset; read: it is */
#define TSI_CPLD_CFG_PROG_STATUS 0x04u /* read: program status */
#define TSI_CPLD_CFG_INIT 0x08u        /* read: INIT */
#define TSI_CPLD_CFG_DONE 0x80u        /* read: DONE */

/* The configuration image: its size and its two header words. */
#define TSI_IMAGE_BYTES 212392u
#define TSI_IMAGE_WORD0 0xFFFFFFFFu
#define TSI_IMAGE_WORD1 0x5599AA66u
