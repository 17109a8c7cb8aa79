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

/* MCC n's registers: a 0x20-byte group; the event, mask, configuration and error-log registers
 * (32 bits each, plat/regmap/qe_mcc.h) come first, then `mcpbase` (16 bits), the MURAM offset of
 * channel 0's parameter RAM. */
#define QE_MCC_REGS(n) (QE_MCC_OFF + (uint32_t)(n) * 0x20u)
#define QE_MCC_MCPBASE 0x10u

/* Serial interface: mode registers A-D, 16 bits each. */
#define QE_SI_AMR 0x00u
#define QE_SI_BMR 0x02u
#define QE_SI_CMR 0x04u
#define QE_SI_DMR 0x06u

/* RISC special registers: eleven words from the start and one at 0xF0 are cleared at reset. */
#define QE_RISCSP_WORDS 11u
#define QE_RISCSP_F0 0xF0u

/* Instruction RAM: an address register (auto-increment bit and the RISC's address, whose
 * instruction RAM starts at QE_IRAM_BASE) and a data register that reads and writes the word
 * there. The model keeps QE_IRAM_BYTES. */
#define QE_IRAM_IADD 0x00u
#define QE_IRAM_IDATA 0x04u
#define QE_IRAM_IADD_AIE 0x80000000u
#define QE_IRAM_BASE 0x00080000u
#define QE_IRAM_BYTES 0x00010000u

/* Interrupt controller: the vector of the most urgent pending interrupt in the top six bits of
 * CIVEC (0, the error vector, when none); pending bits of vectors 0-31 and 32-63 (bit 31 - v
 * mod 32, write one to clear); the mask of vectors 32-63 (same bits; vectors 0-31 are not
 * masked). */
#define QE_INTC_CIVEC 0x04u
#define QE_INTC_CIPNR_L 0x08u
#define QE_INTC_CIPNR_H 0x0Cu
#define QE_INTC_CIMR 0x20u
#define QE_INTC_VECTORS 64u
#define QE_INTC_BIT(v) (0x80000000u >> ((uint32_t)(v) & 31u))

/* Communication processor: command register (flag bit set while a command runs; the reset
 * command 0x80000000 also sets it), command data, time-stamp control and value, the 16-bit
 * register the microcode load sets 0x0800 in, and the microcode revision. */
#define QE_CP_CECR 0x00u
#define QE_CP_CECDR 0x08u
#define QE_CP_TSTAMP_CTL 0x1Cu
#define QE_CP_TSTAMP 0x20u
#define QE_CP_CERCR 0x38u
#define QE_CP_MCODE_REV 0xB8u
#define QE_CECR_FLG 0x00010000u
#define QE_CECR_RESET 0x80000000u

/* SDMA registers the start-up writes. */
#define QE_SDMA_SDSR 0x00u
#define QE_SDMA_SDMR 0x04u
#define QE_SDMA_SDTR1 0x38u
#define QE_SDMA_SDTR2 0x3Cu
#define QE_SDMA_SDEBCR 0x44u

/* The whole QE block as one register range, multi-user RAM included. */
#define QE_BLOCK_SIZE 0x00020000u
#define QE_MURAM_SIZE 0x00010000u
