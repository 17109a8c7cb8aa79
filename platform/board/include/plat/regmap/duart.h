// The MPC8568E DUART: two 16550-style UARTs of 256 bytes each at offset 0x500 of the DUART
// block. Shared by the serial driver and the platform's model; every register is one byte.
#pragma once
#include <stdint.h>

#include "plat/regmap/m8568.h"

#define DUART_UART_BLOCK 0x500u                 /* first UART inside the DUART block */
#define DUART_UART_STRIDE 0x100u
#define DUART_NUM_UARTS 2u
#define DUART_FIFO_DEPTH 16u

/* Register offsets inside one UART block, beside UART_RBR ... UART_SCR of m8568.h. */
#define UART_THR 0x00u   /* write, divisor latch clear: transmit holding */
#define UART_DLB 0x00u   /* divisor latch set: divisor low byte */
#define UART_DMB 0x01u   /* divisor latch set: divisor high byte */
#define UART_IIR 0x02u   /* read: interrupt identification */
#define UART_AFR 0x02u   /* divisor latch set: alternate function */
#define UART_DSR 0x10u

#define UART_IER_ERDAI 0x01u   /* received data available (and character time-out) */
#define UART_IER_ETHREI 0x02u  /* transmit holding register empty */
#define UART_IER_ELSI 0x04u    /* line status */
#define UART_IER_EMSI 0x08u    /* modem status */

/* Low four bits of the identification register; 0xC0 shows the FIFOs are on. */
#define UART_IIR_NONE 0x01u
#define UART_IIR_THRE 0x02u
#define UART_IIR_RDA 0x04u
#define UART_IIR_RLS 0x06u
#define UART_IIR_CTO 0x0Cu
#define UART_IIR_ID_MASK 0x0Fu
#define UART_IIR_FIFOS 0xC0u

#define UART_FCR_FEN 0x01u
#define UART_FCR_RFR 0x02u     /* clear the receive FIFO */
#define UART_FCR_TFR 0x04u     /* clear the transmit FIFO */
#define UART_FCR_DMS 0x08u
#define UART_FCR_RTL_MASK 0xC0u

#define UART_LCR_WLS_MASK 0x03u
#define UART_LCR_STB 0x04u
#define UART_LCR_PEN 0x08u
#define UART_LCR_EPS 0x10u
#define UART_LCR_SP 0x20u

#define UART_MCR_DTR 0x01u
#define UART_MCR_RTS 0x02u
#define UART_MCR_LOOP 0x10u

#define UART_LSR_DR 0x01u      /* data ready */
#define UART_LSR_OE 0x02u
#define UART_LSR_PE 0x04u
#define UART_LSR_FE 0x08u
#define UART_LSR_BI 0x10u
#define UART_LSR_THRE 0x20u
#define UART_LSR_TEMT 0x40u
#define UART_LSR_RFE 0x80u
#define UART_LSR_ERRORS 0x9Eu  /* the bits the driver treats as a receive error */

/* Board address of UART n's block. */
#define DUART_UART_ADDR(n) (M8568_CCSR_BASE + M8568_UART_OFF(n))
