// The MPC8568E's eTSEC register block (offsets within a controller's 4 KiB block, all 32-bit),
// its event bits and the buffer descriptor both the Ethernet drivers and the eTSEC model use.
// The MII management registers inside eTSEC 1's block are plat/regmap/mdio.h's.
#pragma once
#include <stdint.h>

#include "plat/regmap/m8568.h"

#define ETSEC_BLOCK_SIZE 0x1000u

/* general control and status (IEVENT, DMACTRL: plat/regmap/m8568.h) */
#define ETSEC_IMASK 0x014u
#define ETSEC_EDIS 0x018u
#define ETSEC_ECNTRL 0x020u
#define ETSEC_PTV 0x028u
#define ETSEC_TBIPA 0x030u
#define ETSEC_FIFO_RX_ALARM 0x058u
#define ETSEC_FIFO_RX_ALARM_SHUTOFF 0x05Cu
#define ETSEC_FIFO_TX_THR 0x08Cu
#define ETSEC_FIFO_TX_STARVE 0x098u
#define ETSEC_FIFO_TX_STARVE_SHUTOFF 0x09Cu
#define ETSEC_FIFOCFG 0x0A0u
/* transmit */
#define ETSEC_TCTRL 0x100u
#define ETSEC_TSTAT 0x104u
#define ETSEC_DFVLAN 0x108u
#define ETSEC_TQUEUE 0x114u
/* receive */
#define ETSEC_RCTRL 0x300u
#define ETSEC_RSTAT 0x304u
#define ETSEC_RQUEUE 0x314u
#define ETSEC_MRBLR 0x340u
/* MAC */
#define ETSEC_MACCFG2 0x504u
#define ETSEC_IPGIFG 0x508u
#define ETSEC_HAFDUP 0x50Cu
#define ETSEC_MAXFRM 0x510u
#define ETSEC_IFSTAT 0x53Cu
#define ETSEC_MACSTNADDR1 0x540u
#define ETSEC_MACSTNADDR2 0x544u
/* exact-match entries 0-14: part 1 at ETSEC_MACADDR(i), part 2 four bytes on */
#define ETSEC_MATCH_ENTRIES 15u
#define ETSEC_MATCH1(i) ETSEC_MACADDR(i)
#define ETSEC_MATCH2(i) (ETSEC_MACADDR(i) + 4u)
/* MIB counters */
#define ETSEC_RBYT 0x69Cu
#define ETSEC_RPKT 0x6A0u
#define ETSEC_RFCS 0x6A4u
#define ETSEC_RMCA 0x6A8u
#define ETSEC_RBCA 0x6ACu
#define ETSEC_RXCF 0x6B0u
#define ETSEC_RXPF 0x6B4u
#define ETSEC_RXUO 0x6B8u
#define ETSEC_RALN 0x6BCu
#define ETSEC_RFLR 0x6C0u
#define ETSEC_RCDE 0x6C4u
#define ETSEC_RCSE 0x6C8u
#define ETSEC_RUND 0x6CCu
#define ETSEC_ROVR 0x6D0u
#define ETSEC_RFRG 0x6D4u
#define ETSEC_RJBR 0x6D8u
#define ETSEC_RDRP 0x6DCu
#define ETSEC_TBYT 0x6E0u
#define ETSEC_TPKT 0x6E4u
#define ETSEC_TMCA 0x6E8u
#define ETSEC_TBCA 0x6ECu
#define ETSEC_TXPF 0x6F0u
#define ETSEC_TDFR 0x6F4u
#define ETSEC_TEDF 0x6F8u
#define ETSEC_TSCL 0x6FCu
#define ETSEC_TMCL 0x700u
#define ETSEC_TLCL 0x704u
#define ETSEC_TXCL 0x708u
#define ETSEC_TNCL 0x70Cu
#define ETSEC_TDRP 0x714u
#define ETSEC_TJBR 0x718u
#define ETSEC_TFCS 0x71Cu
#define ETSEC_TXCF 0x720u
#define ETSEC_TOVR 0x724u
#define ETSEC_TUND 0x728u
#define ETSEC_TFRG 0x72Cu
#define ETSEC_CAR1 0x730u
#define ETSEC_CAR2 0x734u
#define ETSEC_CAM1 0x738u
#define ETSEC_CAM2 0x73Cu
#define ETSEC_MIB_FIRST ETSEC_RBYT
#define ETSEC_MIB_LAST ETSEC_TFRG
/* snooping attributes */
#define ETSEC_ATTR 0xBF8u
#define ETSEC_ATTRELI 0xBFCu

/* IEVENT / IMASK */
#define ETSEC_EV_BSY 0x20000000u      /* a frame found no empty RX descriptor */
#define ETSEC_EV_EBERR 0x10000000u    /* bus error */
#define ETSEC_EV_TXB 0x00200000u      /* TX buffer done */
#define ETSEC_EV_TXF 0x00100000u      /* TX frame done */
#define ETSEC_EV_RXB 0x00008000u      /* RX buffer done */
#define ETSEC_EV_RXF 0x00000080u      /* RX frame done */
#define ETSEC_EV_TX (ETSEC_EV_TXB | ETSEC_EV_TXF)
#define ETSEC_EV_RX (ETSEC_EV_RXB | ETSEC_EV_RXF)
#define ETSEC_EV_GRACEFUL (ETSEC_IEVENT_GTSC | ETSEC_IEVENT_GRSC)

/* ECNTRL */
#define ETSEC_ECNTRL_CLRCNT 0x00004000u
#define ETSEC_ECNTRL_STEN 0x00001000u
/* MACCFG1 */
#define ETSEC_MACCFG1_RX_EN 0x00000004u
#define ETSEC_MACCFG1_TX_EN 0x00000001u
/* MACCFG2 */
#define ETSEC_MACCFG2_IF_MASK 0x00000300u
#define ETSEC_MACCFG2_IF_MII 0x00000100u
#define ETSEC_MACCFG2_IF_GMII 0x00000200u
#define ETSEC_MACCFG2_PAD_CRC 0x00000004u
#define ETSEC_MACCFG2_LEN_CHECK 0x00000010u
#define ETSEC_MACCFG2_CRC_EN 0x00000002u
#define ETSEC_MACCFG2_FULL 0x00000001u
/* RCTRL */
#define ETSEC_RCTRL_EMEN 0x00000002u   /* exact-match filtering with the MAC match table */
#define ETSEC_RCTRL_PROM 0x00000008u
/* TSTAT / RSTAT: queue 0's halt bits */
#define ETSEC_TSTAT_THLT0 0x80000000u
#define ETSEC_TSTAT_ALL 0xFF000000u
#define ETSEC_RSTAT_QHLT0 0x00800000u
#define ETSEC_RSTAT_ALL 0x00FF0000u

/* A buffer descriptor (8 bytes, big-endian): flags, length, buffer address. */
#define FSBD_FLAG 0u
#define FSBD_LENGTH 2u
#define FSBD_BUFPTR 4u
#define FSBD_SIZE 8u
#define FSBD_READY 0x8000u   /* TX: the controller owns it; RX: empty */
#define FSBD_WRAP 0x2000u
#define FSBD_INTR 0x1000u
#define FSBD_LAST 0x0800u
/* RX status bits */
#define FSBD_RX_MISS 0x0100u
#define FSBD_RX_LONG 0x0020u
#define FSBD_RX_NONOCTET 0x0010u
#define FSBD_RX_SHORT 0x0008u
#define FSBD_RX_CRC 0x0004u
#define FSBD_RX_OVERRUN 0x0002u
#define FSBD_RX_TRUNC 0x0001u
/* TX status bits (eTSEC) */
#define FSBD_TX_DEFER 0x0200u
#define FSBD_TX_LATECOL 0x0080u
#define FSBD_TX_RETRYLIM 0x0040u
#define FSBD_TX_UNDERRUN 0x0002u
#define FSBD_TX_TRUNC 0x0001u
/* TX status bits (UCC Ethernet) */
#define FSBD_UCC_TX_DEFER 0x0100u
#define FSBD_UCC_TX_RETRYCNT 0x003Cu
#define FSBD_UCC_TX_CSL 0x0001u

/* Frame lengths: the longest frame a port carries without its FCS, and its RX buffers. */
#define ETH_FRAME_MAX 1514u
#define ETH_FRAME_MIN 60u
#define ETH_RX_BUFFER 1536u
