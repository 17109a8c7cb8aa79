// MPC8568E configuration space (CCSR): where its register blocks sit, and the registers inside
// them that the board's drivers and the platform's device models both use. Offsets are from the
// CCSR base unless a name says otherwise; every register is big-endian.
#pragma once
#include <stdint.h>

#include "plat/regmap/addrmap.h"

#define M8568_CCSR_BASE QZ_ADDR_CCSR
#define M8568_CCSR_SIZE 0x00100000u   /* 1 MiB */

/* ---- block offsets ------------------------------------------------------------------------ */

#define M8568_LAW_OFF 0x00000u
#define M8568_LAWWIN_OFF(n) (0x00C08u + (uint32_t)(n) * 0x20u)
#define M8568_ECM_OFF 0x01000u
#define M8568_DRAM_OFF 0x02000u
#define M8568_DRAM_CSBNDS_OFF(n) (0x02000u + (uint32_t)(n) * 8u)
#define M8568_DRAM_CSCFG_OFF(n) (0x02080u + (uint32_t)(n) * 4u)
#define M8568_I2C_OFF(n) (0x02F00u + (uint32_t)(n) * 0x100u)   /* controllers 1 and 2 */
#define M8568_DUART_OFF 0x04000u
#define M8568_UART_OFF(n) (0x04500u + (uint32_t)(n) * 0x100u)  /* UARTs 0 and 1 */
#define M8568_LBUS_OFF 0x05000u
#define M8568_LBUS_BASE_OFF(n) (0x05000u + (uint32_t)(n) * 8u)
#define M8568_LBUS_MXMR_OFF(n) (0x05070u + (uint32_t)(n) * 4u)
#define M8568_OCEAN_OFF 0x06000u
#define M8568_PCI_OFF 0x08000u
#define M8568_PCI_OUT_OFF(n) (0x08C00u + (uint32_t)(n) * 0x20u)
#define M8568_PCI_IN_OFF(n) (0x08DA0u + (uint32_t)(n) * 0x20u)
#define M8568_PEX_OFF 0x0A000u
#define M8568_PEX_OUT_OFF(n) (0x0AC00u + (uint32_t)(n) * 0x20u)
#define M8568_PEX_IN_OFF(n) (0x0ADA0u + (uint32_t)(n) * 0x20u)
#define M8568_L2_OFF 0x20000u
#define M8568_L2_EXTWR_OFF(n) (0x20010u + (uint32_t)(n) * 0x10u)
#define M8568_L2_SRBAR_OFF(n) (0x20100u + (uint32_t)(n) * 8u)
#define M8568_DMA_OFF 0x21000u
#define M8568_DMA_CHAN_OFF(n) (0x21100u + (uint32_t)(n) * 0x80u)
#define M8568_DMA_CHANNELS 4u
#define M8568_DMA_SIZE 0x01000u
/* DMA channel registers, within a channel's block */
#define DMA_MR 0x00u     /* mode */
#define DMA_SR 0x04u     /* status */
#define DMA_SATR 0x10u   /* source attributes */
#define DMA_SAR 0x14u    /* source address */
#define DMA_DATR 0x18u   /* destination attributes */
#define DMA_DAR 0x1Cu    /* destination address */
#define DMA_BCR 0x20u    /* byte count */
#define DMA_MR_CS 0x00000001u   /* channel start: a transfer begins when it goes from 0 to 1 */
#define DMA_SR_TE 0x00000080u   /* transfer error (an address no memory or device answers) */
#define DMA_SR_CB 0x00000004u   /* channel busy */
#define DMA_SR_EOSI 0x00000002u /* end of segment: the byte count was moved */
#define M8568_ETSEC_OFF(n) (0x24000u + ((uint32_t)(n) - 1u) * 0x1000u)  /* controllers 1 and 2 */
#define M8568_TLU_OFF 0x2F000u
#define M8568_TLU_MBANK_OFF(n) (0x2F040u + (uint32_t)(n) * 4u)
#define M8568_TLU_PTBL_OFF(n) (0x2F100u + (uint32_t)(n) * 4u)
#define M8568_TLU_KDB_OFF(n) (0x2F800u + (uint32_t)(n) * 4u)
#define M8568_SEC_OFF 0x30000u
#define M8568_PIC_OFF 0x40000u
#define M8568_QE_OFF 0x80000u
#define M8568_SRIO_OFF 0xC0000u
#define M8568_GUTS_OFF 0xE0000u

/* Block sizes of the blocks the platform models. */
#define M8568_L2_SIZE 0x01000u
#define M8568_PIC_SIZE 0x40000u
#define M8568_GUTS_SIZE 0x02000u

/* ---- L2 cache controller ------------------------------------------------------------------ */

#define M8568_L2CTL 0x20000u
#define M8568_L2CTL_L2E 0x80000000u   /* enable */
#define M8568_L2CTL_L2I 0x40000000u   /* invalidate */

/* ---- programmable interrupt controller ---------------------------------------------------- */

/* Global registers. */
#define PIC_IIDR(n) (0x40040u + (uint32_t)(n) * 0x10u)    /* inter-processor interrupt routing */
#define PIC_GCR 0x41000u                                  /* global configuration */
#define PIC_TFRR 0x41010u                                 /* timer frequency reporting */
#define PIC_SVR 0x41020u                                  /* spurious vector */
#define PIC_IIVPR(n) (0x410A0u + (uint32_t)(n) * 0x10u)
#define PIC_GTCCR(n) (0x41100u + (uint32_t)(n) * 0x40u)           /* global timer current count */
#define PIC_GTBCR(n) (0x41100u + (uint32_t)(n) * 0x40u + 0x10u)   /* base count */
#define PIC_GTVPR(n) (0x41100u + (uint32_t)(n) * 0x40u + 0x20u)
#define PIC_GTDR(n) (0x41100u + (uint32_t)(n) * 0x40u + 0x30u)
#define PIC_PERFMON(n) (0x41350u + (uint32_t)(n) * 0x20u)
#define PIC_MSGR(n) (0x41400u + (uint32_t)(n) * 0x10u)    /* message registers 0-3 */
#define PIC_MSGSR 0x41500u                                /* message status: bit n, register n
                                                             written and not yet read */
#define PIC_MSIR(n) (0x41600u + (uint32_t)(n) * 0x10u)    /* shared message signal 0-7: bits
                                                             set by signallers, read clears */
#define PIC_MSISR 0x41720u                                /* shared message signalled status:
                                                             bit n, MSIR n not zero */
#define PIC_MSIIR 0x41740u                                /* write: sets bit (value >> 24 & 31)
                                                             of MSIR (value >> 29); the host's
                                                             doorbell and NMI come this way */

/* Per-source vector/priority and destination registers. */
#define PIC_EI(n) (0x50000u + (uint32_t)(n) * 0x20u)      /* external sources 0-11 */
#define PIC_II(n) (0x50200u + (uint32_t)(n) * 0x20u)      /* internal sources 0-47 */
#define PIC_MI(n) (0x51600u + (uint32_t)(n) * 0x20u)      /* message sources 0-3 */
#define PIC_MSI(n) (0x51C00u + (uint32_t)(n) * 0x20u)     /* shared message sources 0-7 */
#define PIC_VPR 0x00u                                     /* within a source's group */
#define PIC_DR 0x10u

/* Processor 0's registers. */
#define PIC_CTPR 0x60000u     /* current task priority, 0-15 */
#define PIC_IACK 0x60010u     /* read: vector of the source taken into service */
#define PIC_EOI 0x60020u      /* write: ends the most urgent interrupt in service */
#define PIC_WHOAMI 0x60030u
#define PIC_IPIDR(n) (0x60040u + (uint32_t)(n) * 0x10u)

#define PIC_NUM_EI 12u
#define PIC_NUM_II 48u
#define PIC_NUM_MI 4u
#define PIC_NUM_MSI 8u
#define PIC_NUM_GT 4u
#define PIC_NUM_IPI 4u

#define PIC_VPR_MSK 0x80000000u        /* masked */
#define PIC_VPR_A 0x40000000u          /* activity: pending or in service (read only) */
#define PIC_VPR_POLARITY 0x00800000u
#define PIC_VPR_SENSE 0x00400000u
#define PIC_VPR_PRI_MASK 0x000F0000u
#define PIC_VPR_PRI_SHIFT 16
#define PIC_VPR_VECTOR_MASK 0x0000FFFFu

#define PIC_DR_EP 0x80000000u          /* also drives the controller's interrupt-out pin */
#define PIC_DR_CI0 0x40000000u         /* to processor 0's critical input, not its external one */
#define PIC_DR_P0 0x00000001u          /* processor 0 */

#define PIC_GCR_RST 0x80000000u        /* reset the controller; reads back 0 */
#define PIC_GCR_MIXED 0x20000000u      /* mixed mode: the controller drives the core's input */

#define PIC_GTBCR_CI 0x80000000u       /* count inhibit */
#define PIC_GTCCR_TOG 0x80000000u      /* toggles each time the count reaches zero */
#define PIC_GT_COUNT_MASK 0x7FFFFFFFu

#define PIC_SPURIOUS_VECTOR 0xFFFFu    /* SVR after reset */
#define PIC_CTPR_RESET 0xFu            /* everything held off until software lowers it */

/* Internal and external source numbers of the board's devices. */
#define M8568_II_ETSEC1_TX 13u
#define M8568_II_ETSEC1_RX 14u
#define M8568_II_ETSEC1_ERR 18u
#define M8568_II_ETSEC2_TX 19u
#define M8568_II_ETSEC2_RX 20u
#define M8568_II_ETSEC2_ERR 24u
#define M8568_II_DUART 26u
#define M8568_II_I2C 27u
#define M8568_II_QE_HIGH 30u
#define M8568_EI_TSI 2u
#define M8568_EI_FRAMER 3u

/* Interrupt lines of the simulated processor (plat_irq_raise) as the controller sees them:
 * lines 0-11 are external sources 0-11, lines 16-63 internal sources 0-47. A device model
 * raises its line while its interrupt condition holds (level). */
#define PLAT_IRQ_EXT(n) ((unsigned)(n))
#define PLAT_IRQ_INT(n) (16u + (unsigned)(n))

/* ---- global utilities --------------------------------------------------------------------- */

#define GUTS_PORPLLSR 0xE0000u          /* power-on PLL status (read only) */
#define GUTS_PINCTL 0xE0060u            /* pin control, cleared by the device reset */
#define GUTS_PORT(n) (0xE0100u + (uint32_t)(n) * 0x20u)   /* parallel ports A-F (0-5) */
#define GUTS_PMC(n) (0xE1020u + (uint32_t)(n) * 0x10u)    /* performance counters 0-8 */

/* Within a parallel port's group: one bit per pin in the one-bit registers, pin 0 in the most
 * significant bit; two bits per pin in the direction and assignment registers (DIR1/PAR1 pins
 * 0-15, DIR2/PAR2 pins 16-31, the lower pin in the more significant field). */
#define PORT_ODR 0x00u     /* open drain */
#define PORT_DAT 0x04u     /* data */
#define PORT_DIR1 0x08u
#define PORT_DIR2 0x0Cu
#define PORT_PAR1 0x10u    /* assignment: 0 general-purpose pin */
#define PORT_PAR2 0x14u
#define PORT_NUM_PORTS 6u
#define PORT_F 5u
#define PORT_DIR_OUT 1u    /* direction field: 0 input, 1 output, 2 input, 3 input/output */
#define PORT_PIN_BIT(pin) (0x80000000u >> (pin))

#define GUTS_PORPLLSR_PLAT_SHIFT 1          /* platform : 66 MHz input ratio, bits 1-5 */
#define GUTS_PORPLLSR_PLAT_MASK 0x1Fu
#define GUTS_PORPLLSR_CORE_SHIFT 16         /* core : platform ratio x 2, bits 16-21 */
#define GUTS_PORPLLSR_CORE_MASK 0x3Fu
#define M8568_SYSCLK_HZ 66000000u
/* The board's straps: platform 8 x 66 MHz = 528 MHz, core 2.5 x platform = 1320 MHz. */
#define GUTS_PORPLLSR_DEFAULT ((5u << GUTS_PORPLLSR_CORE_SHIFT) | (8u << GUTS_PORPLLSR_PLAT_SHIFT))

/* ---- eTSEC (within a controller's block) --------------------------------------------------- */

#define ETSEC_IEVENT 0x010u
#define ETSEC_IEVENT_GRSC 0x00000100u   /* graceful receive stop complete */
#define ETSEC_IEVENT_GTSC 0x02000000u   /* graceful transmit stop complete */
#define ETSEC_DMACTRL 0x02Cu
#define ETSEC_DMACTRL_GRS 0x00000010u
#define ETSEC_DMACTRL_GTS 0x00000008u
#define ETSEC_TBPTR(i) (0x184u + (uint32_t)(i) * 8u)
#define ETSEC_TBASE(i) (0x204u + (uint32_t)(i) * 8u)
#define ETSEC_RBPTR(i) (0x384u + (uint32_t)(i) * 8u)
#define ETSEC_RBASE(i) (0x404u + (uint32_t)(i) * 8u)
#define ETSEC_MACCFG1 0x500u
#define ETSEC_MACCFG1_SOFT_RESET 0x80000000u
#define ETSEC_MACADDR(i) (0x548u + (uint32_t)(i) * 8u)
#define ETSEC_IGADDR(i) (0x800u + (uint32_t)(i) * 4u)
#define ETSEC_GADDR(i) (0x880u + (uint32_t)(i) * 4u)

/* ---- DUART (within a UART's block; 8-bit registers) --------------------------------------- */

#define UART_RBR 0u   /* receive / transmit holding; divisor low while LCR_DLAB */
#define UART_IER 1u   /* divisor high while LCR_DLAB */
#define UART_FCR 2u   /* write: FIFO control; read: interrupt identification */
#define UART_LCR 3u
#define UART_MCR 4u
#define UART_LSR 5u
#define UART_MSR 6u
#define UART_SCR 7u
#define UART_LCR_DLAB 0x80u

/* ---- I2C (within a controller's block; 8-bit registers in 32-bit slots) ------------------- */

#define I2C_ADR 0x00u
#define I2C_FDR 0x04u
#define I2C_CR 0x08u
#define I2C_SR 0x0Cu
#define I2C_DR 0x10u
#define I2C_DFSRR 0x14u
