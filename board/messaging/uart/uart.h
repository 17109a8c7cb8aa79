// The serial port: UART 0 of the DUART as resource type 15 "Serial", owned by "$serial". Three
// layers: level 1 (interrupt handler, receive and transmit rings, echo and line assembly), the
// resource (operations, transmit queue, delivery to its one upper socket) and the task with its
// console set "uart". A received line reaches the upper socket as one frame, its carriage
// return kept and a NUL appended; output frames go out with every LF preceded by a CR.
#pragma once
#include "gplq.h"
#include "rko/pktperf.h"
#include "rko/restype.h"
#include "rko/rxtxd.h"
#include "rko/svcq.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SERIAL_RES_TYPE 15u
#define SERIAL_RES_NAME "Serial"
#define SERIAL_TASK_NAME "$serial"

#define UARTCTX_ID RKO_ID('!', 'U', 'A', 'R')
#define UARTCTX_FREE_ID RKO_ID('@', 'U', 'A', 'R')
#define UART_RXBD_ID RKO_ID('!', 'R', 'B', 'D')
#define UART_TXBD_ID RKO_ID('!', 'T', 'B', 'D')
#define SERIALINFO_ID "!SerInfo"

#define UART_MAX_FRAME 1024u       /* longest frame either way */
#define UART_TXQ_MAX 32u           /* frames waiting for the line */
#define UART_RING_SIZE 32u
#define UART_DIVISOR 2604u

/* Status codes of the serial port (module 0x19) and its task (0x1A). */
#define UART_ERR_NO_MEMORY RKO_STATUS(0x19, 0x01)
#define UART_ERR_HANDLE RKO_STATUS(0x19, 0x02)      /* handle, context; receive error */
#define UART_ERR_STATE RKO_STATUS(0x19, 0x03)
#define UART_ERR_LOWERKEY RKO_STATUS(0x19, 0x04)
#define UART_ERR_DEFINE RKO_STATUS(0x19, 0x05)      /* service event or level 1 */
#define UART_ERR_BUSY RKO_STATUS(0x19, 0x06)        /* transmitter busy, queue full */
#define UART_ERR_FLUSHED RKO_STATUS(0x19, 0x09)     /* frame flushed by a port reset */
#define UART_ERR_TOO_LONG RKO_STATUS(0x19, 0x0A)
#define UART_ERR_NO_UPPER RKO_STATUS(0x19, 0x0B)    /* line received without upper socket */
#define SERIAL_ERR_NO_MEMORY RKO_STATUS(0x1A, 0x01)

/* UARTFlags */
#define UART_FLAG_SERVICE 0x4u     /* a service pass is requested */

typedef struct UARTCONFIG {
    UINT32 uartNum;            /* 0, 1 */
    UINT32 numOfDatabits;      /* 0-3: 5 to 8 bits */
    UINT32 numOfSTOPbits;      /* 0 one, 1 two */
    UINT32 parity;             /* 0 none, 1-4 */
    UINT32 enableFIFO;
    UINT32 recTriggerLevel;    /* 0-3 */
    UINT32 loopbackMode;
    UINT32 dmaMode;
    UINT32 enableTimer;        /* timer-polled operation: not supported, refused */
    UINT32 maxRxTx;            /* ring size */
} UARTCONFIG;

typedef struct UART_RXBDX {
    UINT32 id;                 /* "!RBD" */
    RXTXD *pRxtxd;
    struct UART_RXBDX *ringLink;
    UINT32 rxFlags;            /* 1: line complete */
} UART_RXBDX;

typedef struct UART_TXBDX {
    UINT32 id;                 /* "!TBD" */
    RXTXD *pRxtxd;             /* NULL when free */
    struct UART_TXBDX *ringLink;
    UINT32 txFlags;
} UART_TXBDX;

typedef struct UARTCTX {
    UINT32 id;                 /* "!UAR" */
    UINT32 pUart;              /* board address of the UART's register block */
    UINT32 uartNum;
    UART_TXBDX *txRing, *txFree, *txComp;
    UART_RXBDX *rxRing, *rxFree, *rxComp;
    UINT32 maxRxTx;
    UINT32 enableFIFO, enableTimer;
    TASK_SQE *serviceEvent;
    void *rxPool;
    UINT32 UARTFlags;
    UINT32 rxErrorPending;     /* a line-status error seen by the handler for the slot */
    UINT8 *pTxBufPos;          /* next byte of the frame on the line, NULL when none */
    UINT32 txBufCount;
    UINT32 newlineSent;        /* the CR for the LF now due has gone */
    UINT32 txFrames, rxFrames;
    UINT32 isrCount;
    GPLQOWN failedRxtxdQue;    /* "UART failed TXs" */
} UARTCTX;

typedef struct SERIALCFG {
    UINT32 filler;
} SERIALCFG;

typedef struct SERIALPRIV {
    SERIALCFG serialCfg;
    UINT32 upperVsock;         /* the one socket receiving lines, 0 when none */
    TASK_SQE *serviceEvent;
    void *rxPool;              /* "$uart RX" */
    GPLQOWN rxtxdQue;          /* "UART TXs bound for serial" */
} SERIALPRIV;

typedef struct SERIALINFO {
    char serialInfoID[8];      /* "!SerInfo", no terminator */
    UARTCTX *pSerialL1;
    GPLQ serialResList;
    GPLQ serialVsockList;
    PKTPERF isrPktPerf;
    PKTPERF taskPktPerf;
    TCB *serialTask;
} SERIALINFO;

extern SERIALINFO *pSerialInfo;
extern UINT32 pDuart;          /* board address of the DUART block */

/* ---- level 1 ------------------------------------------------------------------------------ */

UARTCTX *uartLev1Define(UARTCONFIG *uartConfig, void *serviceEvent, void *rxPool);
UINT32 uartLev1Enable(UARTCTX *hUART);
UINT32 uartLev1Disable(UARTCTX *hUART);
UINT32 uartLev1Destroy(UARTCTX *hUART);
UINT32 uartLev1Tx(UARTCTX *hUART, RXTXD *pRxtxd);
RXTXD *uartLev1Rx(UARTCTX *hUART);
RXTXD *uartLev1TxComplete(UARTCTX *hUART);
/* A frame moved off the transmit ring by enable or disable, to be handed back; NULL when none. */
RXTXD *uartLev1TxFailed(UARTCTX *hUART);
void uartLev1InService(UARTCTX *hUART);
void uartLev1OutService(UARTCTX *hUART);
void uartIsr(UINT32 ISRKey);

/* ---- the resource ------------------------------------------------------------------------- */

UINT32 uartCreate(void *res, void *param);
UINT32 registerSerialResources(TCB *owner);
void uartService(void *userKey);

/* ---- the task ----------------------------------------------------------------------------- */

void tsk_serial(void);
UINT32 serial_cmds(void);

#ifdef __cplusplus
}
#endif
