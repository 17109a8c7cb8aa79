// The quad T1/E1/J1 framers: two chips of four framers, each framer a 256-byte window of byte
// registers from QZ_ADDR_FRAMER; the chip-global registers sit in the window of the chip's first
// framer. Shared by the trunk driver and the framer model. Where E1 and T1 give one offset two
// names, both are defined.
#pragma once

#define PEB_FRAMER_WINDOW 0x100u
#define PEB_FRAMERS_PER_CHIP 4u
#define PEB_CHIPS 2u
#define PEB_CHIP_BYTES (PEB_FRAMER_WINDOW * PEB_FRAMERS_PER_CHIP)

/* Framer registers. */
#define PEB_CMDR 0x02u   /* command */
#define PEB_MODE 0x03u
#define PEB_IPC 0x08u    /* interrupt port configuration (global) */
#define PEB_CCR1 0x09u
#define PEB_CCR2 0x0Au
#define PEB_IMR0 0x14u   /* interrupt masks 0..4 */
#define PEB_IMR(n) (PEB_IMR0 + (n))
#define PEB_IERR 0x1Bu   /* single error insertion */
#define PEB_FMR0 0x1Cu
#define PEB_FMR1 0x1Du
#define PEB_FMR2 0x1Eu
#define PEB_LOOP 0x1Fu   /* channel loop */
#define PEB_XSW 0x20u    /* E1 transmit service word */
#define PEB_FMR4 0x20u   /* T1 */
#define PEB_XSP 0x21u    /* E1 transmit spare bits */
#define PEB_FMR5 0x21u   /* T1 */
#define PEB_XC0 0x22u
#define PEB_XC1 0x23u
#define PEB_RC0 0x24u
#define PEB_RC1 0x25u
#define PEB_XPM0 0x26u   /* transmit pulse mask 0..2 */
#define PEB_XPM1 0x27u
#define PEB_XPM2 0x28u
#define PEB_TSWM 0x29u
#define PEB_IDLE 0x2Bu   /* idle channel code */
#define PEB_XDL1 0x2Cu
#define PEB_XDL2 0x2Du
#define PEB_XDL3 0x2Eu
#define PEB_CCB1 0x2Fu   /* T1 clear channel 1..3 */
#define PEB_CCB2 0x30u
#define PEB_CCB3 0x31u
#define PEB_FMR3 0x31u   /* E1 */
#define PEB_ICB1 0x32u   /* idle channel 1..4 */
#define PEB_ICB(n) (PEB_ICB1 + (n))
#define PEB_LIM0 0x36u
#define PEB_LIM1 0x37u
#define PEB_PCD 0x38u
#define PEB_PCR 0x39u
#define PEB_LIM2 0x3Au
#define PEB_LCR1 0x3Bu   /* loop code 1..3 */
#define PEB_LCR2 0x3Cu
#define PEB_LCR3 0x3Du
#define PEB_SIC1 0x3Eu
#define PEB_SIC2 0x3Fu
#define PEB_SIC3 0x40u
#define PEB_CMR1 0x44u
#define PEB_CMR2 0x45u
#define PEB_GCR 0x46u
#define PEB_VSTR 0x4Au   /* version status (global): 0 on the first framer family */
#define PEB_FRS0 0x4Cu   /* framer receive status 0, 1 */
#define PEB_FRS1 0x4Du
#define PEB_RSP 0x4Fu
#define PEB_FEC 0x50u    /* 16-bit error counters, low byte first */
#define PEB_CVC 0x52u
#define PEB_CEC1 0x54u   /* E1; T1 CEC */
#define PEB_EBC 0x56u
#define PEB_CEC2 0x58u   /* E1; T1 BEC */
#define PEB_CEC3 0x5Au   /* E1; T1 COEC */
#define PEB_DEC 0x60u    /* latches the error counters */
#define PEB_SIS 0x64u
#define PEB_ISR0 0x68u   /* interrupt status 0..4, cleared by reading */
#define PEB_ISR(n) (PEB_ISR0 + (n))
#define PEB_GIS 0x6Eu
#define PEB_CIS 0x6Fu    /* channel interrupt status (global) */
#define PEB_XS1 0x70u    /* E1 CAS transmit 1..16 */
#define PEB_PC1 0x80u    /* port configuration 1..5 */
#define PEB_GPC1 0x85u   /* global port configuration (global) */
#define PEB_PC6 0x86u
#define PEB_GCM1 0x92u   /* global clock mode 1..8 (global) */
#define PEB_TPC0 0xA8u
#define PEB_RLII_ADDR 0xBBu  /* receive line interface: indirect address and data */
#define PEB_RLII_DATA 0xBCu
#define PEB_GPC3 0xD3u   /* global port configuration 3..6 (global, family 2) */
#define PEB_PRBS 0xDAu   /* PRBS status (family 2) */

/* Bits the driver and the model agree on. */
#define PEB_CMDR_RRES 0x40u
#define PEB_CMDR_XRES 0x10u
#define PEB_CMDR_SRES 0x01u
#define PEB_SIS_CEC 0x04u       /* a command is executing */
#define PEB_GCR_DISABLE 0x01u   /* framer powered down: nothing is sent */
#define PEB_FMR0_CODE 0xF0u     /* 0xA0 AMI both ways, 0xF0 HDB3 (E1) or B8ZS (T1) */
#define PEB_FMR1_XAIS 0x01u     /* transmit AIS towards the line */
#define PEB_FMR1_XFS 0x08u      /* E1: transmit CRC4 multiframe */
#define PEB_FMR1_PMOD 0x10u     /* T1/J1 line (clear: E1) */
#define PEB_FMR2_RFS 0xC0u      /* E1 receive framing: 0x80 CRC4 multiframe */
#define PEB_FMR4_FM 0x03u       /* T1 framing: 0 F12 (d4), 1 F4, 2 ESF, 3 F72 */
#define PEB_XRA 0x20u           /* in XSW (E1) and FMR4 (T1): transmit remote alarm */
#define PEB_XSP_CASEN 0x40u     /* E1: CAS multiframe in time slot 16 */
#define PEB_LIM0_LL 0x02u       /* local loop */
#define PEB_LIM1_RL 0x02u       /* remote loop */
#define PEB_XPM2_XLT 0x40u      /* transmit line tristate */
#define PEB_FRS0_LOS 0x80u
#define PEB_FRS0_AIS 0x40u
#define PEB_FRS0_LFA 0x20u
#define PEB_FRS0_RRA 0x10u
#define PEB_FRS0_LMFA 0x02u
#define PEB_IERR_FAS 0x20u      /* single errors: FAS, multiframe, CRC, CAS, PRBS, bipolar */
#define PEB_IERR_MFAS 0x10u
#define PEB_IERR_CRC 0x08u
#define PEB_IERR_CAS 0x04u
#define PEB_IERR_PRBS 0x02u
#define PEB_IERR_BPV 0x01u
/* ISR2 bits (both line types) */
#define PEB_ISR2_FAR 0x80u
#define PEB_ISR2_LFA 0x40u
#define PEB_ISR2_MFAR 0x20u
#define PEB_ISR2_AIS 0x08u
#define PEB_ISR2_LOS 0x04u
#define PEB_ISR2_RAR 0x02u
#define PEB_ISR2_RA 0x01u
/* ISR3 slips (both line types) */
#define PEB_ISR3_RSN 0x02u
#define PEB_ISR3_RSP 0x01u
