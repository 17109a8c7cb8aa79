// The serial interface's common registers and the MCC's registers, global parameters, channel
// extra parameters and SS7 channel parameter RAM, as the board's SS7 level-1 driver and
// time-slot assigner and the platform's SI and MCC models share them. Offsets inside the
// routing RAM and parameter areas are those of this platform's layout.
#pragma once
#include <stdint.h>

/* ---- serial interface (from the QE base + QE_SI_OFF) ------------------------------------- */
/* mode registers A-D at QE_SI_AMR.. (plat/regmap/qe.h), then three 8-bit registers each
 * followed by a reserved byte, then the 16-bit RAM shadow address register */
#define QE_SI_GLMR_H 0x08u   /* bit 0x01: the TDM routing runs */
#define QE_SI_CMDR_H 0x0Au   /* 0xC0: switch both routing areas at the next frame boundary */
#define QE_SI_STR_H 0x0Cu    /* bit 0x80: routing from the second area */
#define QE_SI_RSR_H 0x0Eu
#define QE_SI_REGS_BYTES 0x10u

/* Routing RAM (from the QE base + QE_SIRT_OFF): four tables of 256 16-bit entries. */
#define QE_SIRT_TX 0x000u
#define QE_SIRT_TX_SHADOW 0x200u
#define QE_SIRT_RX 0x400u
#define QE_SIRT_RX_SHADOW 0x600u
#define QE_SIRT_BYTES 0x800u
#define QE_SIRT_ENTRIES 256u

/* ---- MCC registers (from QE_MCC_REGS(n)) -------------------------------------------------- */
#define QE_MCC_MCCE 0x00u
#define QE_MCC_MCCM 0x04u
#define QE_MCC_MCCF 0x08u
#define QE_MCC_MERL 0x0Cu
#define QE_MCC_VECTOR 36u    /* the QE interrupt of MCC 0 */

/* Commands of the MCC through the QE command register: the MCC's sub-block code, the channel
 * in bits 6..13 and the opcode in bits 0..5 (the flag bit QE_CECR_FLG set while it runs). */
#define QE_CECR_MCC0 0x1F800000u
#define QE_CECR_MCC1 0x23A00000u
#define QE_CECR_BLOCK_MASK 0xFFFE0000u
#define QE_CECR_CHAN(v) (((v) >> 6) & 0xFFu)
#define QE_CECR_OPCODE(v) ((v) & 0x3Fu)
#define QE_MCC_OP_INIT 0x00u        /* initialise the FIFOs of the channel's group of 32 */
#define QE_MCC_OP_STOP_TX 0x04u
#define QE_MCC_OP_STOP_RX 0x09u
#define QE_MCC_OP_CLEAR_FISU 0x11u  /* forget the last FISU/LSSU the filter kept */

/* ---- MCC global parameters (MURAM, QE_MCC_GLOBAL_MURAM) ----------------------------------- */
#define QE_MCC_GLOBAL_MURAM 0x8700u
#define QE_MCC_GLOBAL_BYTES 100u
#define MCCG_BASE 0x00u        /* u32: QE address of the BD area */
#define MCCG_STATE 0x04u       /* u16 */
#define MCCG_MRBLR 0x06u       /* u16: longest receive buffer */
#define MCCG_GRFTHR 0x08u      /* u16 */
#define MCCG_GRFCNT 0x0Au      /* u16 */
#define MCCG_RINTTMP 0x0Cu     /* u32 */
#define MCCG_DATA0 0x10u       /* u32 */
#define MCCG_DATA1 0x14u       /* u32 */
#define MCCG_TINTBASE 0x18u    /* u32: QE address of the transmit interrupt table */
#define MCCG_TINTPTR 0x1Cu     /* u32: where the next transmit entry goes */
#define MCCG_TINTTMP 0x20u     /* u32 */
#define MCCG_SCTPBASE 0x24u    /* u16: MURAM offset of the super-channel table */
#define MCCG_C_MASK32 0x28u    /* u32: 0xDEBB20E3 */
#define MCCG_XTRABASE 0x2Cu    /* u16: MURAM offset of channel 0's extra parameters */
#define MCCG_C_MASK16 0x2Eu    /* u16: 0xF0B8 */
#define MCCG_RINTTMP_N(n) (0x30u + (uint32_t)(n) * 4u)   /* u32, n 0..3 */
#define MCCG_RINTBASE_N(n) (0x40u + (uint32_t)(n) * 8u)  /* u32: receive interrupt table n */
#define MCCG_RINTPTR_N(n) (0x44u + (uint32_t)(n) * 8u)   /* u32 */

/* Channel extra parameters (8 bytes a channel from MCCG_XTRABASE): the channel's transmit and
 * receive BD bases and current BDs, in units of 8 bytes from MCCG_BASE. */
#define MCCX_TBASE 0x0u
#define MCCX_TBPTR 0x2u
#define MCCX_RBASE 0x4u
#define MCCX_RBPTR 0x6u
#define MCCX_BYTES 8u

/* ---- SS7 channel parameter RAM (128 bytes from mcpbase + 64 x channel; 256 on a
 * high-speed link) -------------------------------------------------------------------------- */
#define SS7P_TSTATE 0x00u
#define SS7P_ZISTATE 0x04u
#define SS7P_ZIDATA0 0x08u
#define SS7P_ZIDATA1 0x0Cu
#define SS7P_TBDFLAGS 0x10u
#define SS7P_TBDCNT 0x12u
#define SS7P_TBDPTR 0x14u
#define SS7P_MODE0 0x18u       /* u16 echamr_mode0 */
#define SS7P_MODE1 0x1Au       /* u16 echamr_mode1 */
#define SS7P_TCRC 0x1Cu
#define SS7P_RSTATE 0x20u
#define SS7P_ZDSTATE 0x24u
#define SS7P_ZDDATA0 0x28u
#define SS7P_ZDDATA1 0x2Cu
#define SS7P_RBDFLAGS 0x30u
#define SS7P_RBDCNT 0x32u
#define SS7P_RBDPTR 0x34u
#define SS7P_MFLR 0x38u
#define SS7P_MAX_CNT 0x3Au
#define SS7P_RCRC 0x3Cu
#define SS7P_OCM_N 0x40u       /* u16 N; with JTT the u32 jtsttmp */
#define SS7P_N_CNT 0x42u
#define SS7P_SUSUER 0x44u      /* u16 D */
#define SS7P_SUSUER2_JTTD 0x46u
#define SS7P_MASK1 0x48u       /* u32 */
#define SS7P_MASK2 0x4Cu       /* u16 */
#define SS7P_SS7_OPT 0x4Eu     /* u16 */
#define SS7P_LRB1TMP 0x50u
#define SS7P_LRB2TMP 0x54u
#define SS7P_SUERM 0x56u       /* u16 SUERM counter */
#define SS7P_LRB1 0x58u
#define SS7P_LRB2 0x5Cu
#define SS7P_SUERM_THRESH 0x5Eu  /* u16 T */
#define SS7P_LHDR 0x60u
#define SS7P_LHDR_TMP 0x64u
#define SS7P_EFSUC 0x68u       /* u32 error-free signal units */
#define SS7P_SUEC 0x6Cu        /* u32 signal units in error */
#define SS7P_SS7STATE 0x70u
#define SS7P_JTSRTMP 0x74u
#define SS7P_JTRDELAY 0x78u
#define SS7P_AERM_THRESH 0x7Au   /* u16 M */
#define SS7P_AERM_COUNT 0x7Cu    /* u16 */
#define SS7P_MASK3 0x7Eu
#define SS7P_LRB3_TMP 0x80u
#define SS7P_LRB3 0x82u
#define SS7P_EIM_COUNT 0x84u     /* u16 U */
#define SS7P_BYTES 128u
#define SS7P_HSL_BYTES 256u

/* echamr_mode0 / mode1 */
#define SS7_MODE0_SS7 0x8000u
#define SS7_MODE0_E 0x1000u      /* SUERM or errored-interval monitor */
#define SS7_MODE0_T 0x0100u
#define SS7_MODE0_A 0x0040u      /* AERM */
#define SS7_MODE0_R 0x0004u
#define SS7_MODE1_SS7 0x8000u
#define SS7_MODE1_P 0x4000u      /* poll the transmit ring */
#define SS7_MODE1_2000 0x2000u
#define SS7_MODE1_IDLE 0x1000u
#define SS7_MODE1_NOF 0x0007u    /* flags between units, minus one */

/* ss7_opt */
#define SS7_OPT_G 0x4000u        /* errored-interval monitor */
#define SS7_OPT_M 0x2000u
#define SS7_OPT_X 0x1000u        /* extended sequence numbers */
#define SS7_OPT_A 0x0800u        /* AERM */
#define SS7_OPT_D 0x0400u        /* monitors held */
#define SS7_OPT_J 0x0200u
#define SS7_OPT_f 0x0080u        /* signal-unit filter */
#define SS7_OPT_F 0x0040u        /* FISU handling */
#define SS7_OPT_O 0x0020u
#define SS7_OPT_I 0x0010u

/* ---- the transparent UCCs 5..8 that take the spare bits of 56 and 48 kbit/s slots -------- */
/* UCC n's general mode register (32 bits) from the QE base: odd UCCs from 0x2000, even ones
 * from 0x3000, 0x200 apart. */
#define QE_UCC_GUMR(n) \
    ((((uint32_t)(n) & 1u) ? 0x2000u : 0x3000u) + (((uint32_t)(n) - 1u) / 2u) * 0x200u)
#define QE_UCC_GUMR_ENT 0x00000020u
#define QE_UCC_GUMR_ENR 0x00000010u
#define QE_UCC_GUMR_TRANSPARENT 0x00000000u   /* mode field 0 */
