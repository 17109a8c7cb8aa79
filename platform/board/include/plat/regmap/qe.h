// QUICC Engine register blocks, as offsets from the QE base (CCSR base + M8568_QE_OFF), and the
// registers inside them that both the board's drivers and the platform's models use.
#pragma once
#include <stdint.h>

#define QE_IRAM_OFF 0x0000u
#define QE_INTC_OFF 0x0080u
#define QE_CP_OFF 0x0100u
#define QE_CMX_OFF 0x0400u
#define QE_TIMERS_OFF 0x0440u
#define QE_SPI_OFF(n) (0x04C0u + (uint32_t)(n) * 0x40u)
#define QE_MCC_OFF 0x0540u
#define QE_BRG_OFF(n) (0x0640u + (uint32_t)(n) * 4u)
#define QE_SI_OFF 0x0700u
#define QE_SIRT_OFF 0x1000u
#define QE_UPC1_OFF 0x2E00u
#define QE_UPC2_OFF 0x3E00u
#define QE_SDMA_OFF 0x4000u
#define QE_DEBUG_OFF 0x4080u
#define QE_RISCSP_OFF(n) (0x4100u + (uint32_t)(n) * 0x100u)
#define QE_MURAM_OFF 0x10000u

/* Clock multiplexer: 32-bit registers; the second routes the serial interfaces' TDM clocks. */
#define QE_CMX_REG(n) (QE_CMX_OFF + (uint32_t)(n) * 4u)

/* MCC n's registers: a 0x20-byte group; `mcpbase` (16 bits) holds the MURAM offset of
 * channel 0's parameter RAM. */
#define QE_MCC_REGS(n) (QE_MCC_OFF + (uint32_t)(n) * 0x20u)
#define QE_MCC_MCPBASE 0x00u

/* Serial interface: mode registers A-D, 16 bits each. */
#define QE_SI_AMR 0x00u
#define QE_SI_BMR 0x02u
#define QE_SI_CMR 0x04u
#define QE_SI_DMR 0x06u

/* RISC special registers: eleven words from the start and one at 0xF0 are cleared at reset. */
#define QE_RISCSP_WORDS 11u
#define QE_RISCSP_F0 0xF0u
