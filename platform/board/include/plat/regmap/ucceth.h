// The QUICC Engine's UCC 1 as a UCC Ethernet controller: its fast-protocol registers and MAC
// registers (offsets from the UCC's base, QE base + 0x2000), the clock multiplexer registers it
// uses, and the multi-user RAM structures the INITENET command reads. Both the driver and the QE
// model take their layout from here. Register widths: 32 bits unless noted.
#pragma once
#include <stdint.h>

#include "plat/regmap/qe.h"

#define QE_UCC1_OFF 0x2000u
#define QE_UCC_BLOCK_SIZE 0x200u
#define QE_UCC_OFF(n) \
    ((((uint32_t)(n) & 1u) ? 0x2000u : 0x3000u) + (((uint32_t)(n) - 1u) / 2u) * 0x200u)

/* clock multiplexer */
#define QE_CMXGCR QE_CMX_REG(0)
#define QE_CMXUCR(n) QE_CMX_REG(3u + (uint32_t)(n))   /* 1-4 */

/* fast-protocol registers */
#define UCC_GUMR 0x00u
#define UCC_UPSMR 0x04u
#define UCC_UTODR 0x08u      /* 16 */
#define UCC_UDSR 0x0Cu       /* 16 */
#define UCC_UCCE 0x10u
#define UCC_UCCM 0x14u
#define UCC_URFB 0x20u
#define UCC_URFS 0x24u       /* 16 */
#define UCC_URFET 0x28u      /* 16 */
#define UCC_URFSET 0x2Au     /* 16 */
#define UCC_UTFB 0x2Cu
#define UCC_UTFS 0x30u       /* 16 */
#define UCC_UTFET 0x34u      /* 16 */
#define UCC_UTFTT 0x38u      /* 16 */
#define UCC_UTPT 0x3Cu       /* 16 */
#define UCC_GUEMR 0x90u      /* 8 */

#define UCC_GUMR_ENT 0x00000020u
#define UCC_GUMR_ENR 0x00000010u
#define UCC_GUMR_ETHERNET 0x0000000Cu
#define UCC_GUEMR_FAST 0x03u

/* UCCE / UCCM */
#define UCC_EV_TXE 0x00010000u     /* transmit done */
#define UCC_EV_RXB 0x00000100u
#define UCC_EV_RXF 0x00000001u
#define UCC_EV_RX (UCC_EV_RXB | UCC_EV_RXF)
#define UCC_EV_BSY 0x08000000u     /* a frame found no empty descriptor */

/* MAC registers */
#define UCC_MACCFG1 0x100u
#define UCC_MACCFG2 0x104u
#define UCC_IPGIFG 0x108u
#define UCC_HAFDUP 0x10Cu
#define UCC_MIIM_OFF 0x120u   /* a copy of the MII management block (plat/regmap/mdio.h) */
#define UCC_IFSTAT 0x13Cu
#define UCC_MACSTNADDR1 0x140u
#define UCC_MACSTNADDR2 0x144u
#define UCC_UESCR 0x158u      /* 16: statistics control */
#define UCC_UESCR_CLRCNT 0x4000u
#define UCC_TXOK 0x198u       /* octets sent */
#define UCC_TXCF 0x19Cu       /* 16 */
#define UCC_TMCA 0x1A0u
#define UCC_TBCA 0x1A4u
#define UCC_RXFOK 0x1A8u
#define UCC_RXBOK 0x1ACu
#define UCC_RBYT 0x1B0u
#define UCC_RMCA 0x1B4u
#define UCC_RBCA 0x1B8u
#define UCC_MIB_FIRST UCC_TXOK
#define UCC_MIB_LAST UCC_RBCA

#define UCC_UPSMR_RMM 0x02000000u

/* ---- multi-user RAM structures (offsets within each; 32-bit fields unless noted) ----------- */

/* INITENET command parameters (92 bytes) */
#define UCC_INIT_RES1 0x00u              /* 8: 6 */
#define UCC_INIT_RES2 0x01u              /* 8: 0x30 */
#define UCC_INIT_RES3 0x02u              /* 8: 0xFF */
#define UCC_INIT_RES4 0x03u              /* 8: 0 */
#define UCC_INIT_RES5 0x04u              /* 16: 0x0400 */
#define UCC_INIT_RGF_RXGLOBAL 0x08u      /* 0x11000000 | RX global offset | 3 */
#define UCC_INIT_RXGLOBAL_SNUM 0x0Cu     /* thread number << 24 | 3 */
#define UCC_INIT_RXTHREAD(i) (0x10u + (uint32_t)(i) * 4u)
#define UCC_INIT_TXGLOBAL 0x30u          /* TX global offset | 3 */
#define UCC_INIT_TXTHREAD(i) (0x34u + (uint32_t)(i) * 4u)
#define UCC_INIT_BYTES 92u
#define UCC_INIT_OFFSET_MASK 0x0000FFC0u /* the areas are 64-aligned */

/* RX global parameters (256 bytes) */
#define UCC_RXG_REMODER 0x00u
#define UCC_RXG_RQPTR 0x04u
#define UCC_RXG_TYPEORLEN 0x0Au          /* 16 */
#define UCC_RXG_RSTATE 0x0Cu             /* 8 */
#define UCC_RXG_MRBLR 0x0Eu              /* 16 */
#define UCC_RXG_RMONBASE 0x10u
#define UCC_RXG_INTCOAL 0x14u
#define UCC_RXG_RBDQPTR 0x18u            /* MURAM offset of the RX descriptor queue table */
#define UCC_RXG_MFLR 0x1Cu               /* 16 */
#define UCC_RXG_MINFLR 0x1Eu             /* 16 */
#define UCC_RXG_MAXD1 0x20u              /* 16 */
#define UCC_RXG_MAXD2 0x22u              /* 16 */
#define UCC_RXG_BUSYVEC 0x24u
#define UCC_RXG_OVSKIP 0x28u
#define UCC_RXG_BYTES 256u
/* RX descriptor queue table: queue 0's ring (board address) first */
#define UCC_RBDQ_BASE 0x00u
#define UCC_RBDQ_BYTES 48u

/* TX global parameters (120 bytes) */
#define UCC_TXG_TEMODER 0x00u            /* 16 */
#define UCC_TXG_SQPTR 0x04u              /* MURAM offset of the send-queue region */
#define UCC_TXG_SCHEDBASE 0x08u
#define UCC_TXG_RMONBASE 0x0Cu
#define UCC_TXG_TSTATE 0x10u
#define UCC_TXG_TQPTR 0x14u
#define UCC_TXG_BYTES 120u
/* send queue 0: ring base and last descriptor (board addresses) */
#define UCC_SQ_BDRINGBASE 0x00u
#define UCC_SQ_LASTBD 0x04u
#define UCC_SQ_BYTES 64u

/* TX firmware counters (48 bytes), in order */
enum {
    UCC_TXC_SICOLTX, UCC_TXC_MULCOLTX, UCC_TXC_LATECOLTXFR, UCC_TXC_FRABORTDUECOL,
    UCC_TXC_FRLOSTINMACTXER, UCC_TXC_CARRIERSENSEERTX, UCC_TXC_FRTXOK, UCC_TXC_TXFREXCESSIVEDEFER,
    UCC_TXC_TXPKTS256, UCC_TXC_TXPKTS512, UCC_TXC_TXPKTS1024, UCC_TXC_TXPKTSJUMBO,
    UCC_TXC_WORDS
};
/* RX firmware counters (96 bytes), in order */
enum {
    UCC_RXC_FRRXFCSER, UCC_RXC_FRALIGNER, UCC_RXC_INRANGELENRXER, UCC_RXC_OUTRANGELENRXER,
    UCC_RXC_FRTOOLONG, UCC_RXC_RUNT, UCC_RXC_VERYLONGEVENT, UCC_RXC_SYMBOLERROR, UCC_RXC_DROPBSY,
    UCC_RXC_RES1, UCC_RXC_RES2, UCC_RXC_MISMATCHDROP, UCC_RXC_UNDERPKTS, UCC_RXC_PKTS256,
    UCC_RXC_PKTS512, UCC_RXC_PKTS1024, UCC_RXC_PKTSJUMBO, UCC_RXC_FRLOSSINMACER, UCC_RXC_PAUSEFR,
    UCC_RXC_RES3, UCC_RXC_RES4, UCC_RXC_RES5, UCC_RXC_RES6, UCC_RXC_RXFOK_FW,
    UCC_RXC_WORDS
};
#define UCC_TXC_BYTES 48u
#define UCC_RXC_BYTES 96u

/* The QUICC Engine command that initialises a UCC's transmitter and receiver, and UCC 1's
 * sub-block code. */
#define QE_CMD_INIT_TX_RX 0x00000000u
#define QE_CECR_SBC_MASK 0x03E00000u
#define QE_SBC_UCC1 0x02000000u
#define QE_UCC_INITENET_PROTO 0x300u
