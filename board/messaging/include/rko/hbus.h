// The host bus: how a board task talks to the host over the host link.
//
// "$hbus" owns resource type 11 and its single resource "HBUS", the board end of the
// work-descriptor link to the host driver. A task reaches host channel N (0..255) with a virtual
// socket on "HBUS" attached with N as its demultiplexing address:
//
//     RESADDR addr = {RESA_SINGLEADDR, {{N, DEMUX_VALUE_USED}}};
//     vsockCreate(...); vsockAttach(socket, HBUS_RES_TYPE, HBUS_RES_NAME, &addr, ...);
//     vsockEnable(socket, ...);
//
// Receiving. A host program's write on its channel file arrives as one RXTXD per packet, the
// 8-byte host header already removed:
//     pData, length   the payload, 1..HBUS_MAX_PAYLOAD bytes (copied out of the window)
//     dstDemux        the channel the socket is attached with
//     srcDemux        the host side's channel (the channel file the host wrote on)
//     srcDevice 0, dstDevice the board number the host assigned (SYSINFO general.cpnum)
// When the user has taken the frame, "$hbus" acknowledges the host's packet with 0 and the host's
// write completes. A frame the socket refuses is acknowledged with the refusal's code instead, so
// the host's write fails. A packet for a channel without an enabled socket is held up to
// HBUS_HOLD_MS (a server that is still starting gets it at its enable), then answered
// HBUS_ERR_NO_SOCKET (the host's write fails with 0xC00000C0).
//
// Transmitting. vsockTx an RXTXD with dstDemux = the host channel to reach and srcDemux = the
// socket's own channel, at most HBUS_MAX_PAYLOAD bytes (longer: refused with HBUS_ERR_TOO_LONG).
// The transmit completes when the host has taken the frame: status 0 once a host program read it,
// HBUS_ERR_NO_SOCKET (0x0F00000E) when no channel file of that number is open on the host, or
// another code of the host driver. Until the host driver has answered BOARD READY, transmits wait
// on the board, in order (at most HBUS_TXQ_MAX).
//
// Channels of the board's servers are below (HBUS_CHAN_*); task modules use their entity numbers.
#pragma once
#include "qzchannels.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HBUS_RES_TYPE 11u            /* RESTYPE_HBUS */
#define HBUS_RES_NAME "HBUS"
#define HBUS_TASK_NAME "$hbus"
#define HBUS_TASK_PRIORITY 5u

#define HBUS_NUM_CHANNELS 256u       /* host channels 0..255 */
#define HBUS_MAX_PAYLOAD 2032u       /* bytes of one frame either way */
#define HBUS_HOLD_MS 2000u           /* a frame for a channel without socket waits this long */
#define HBUS_TXQ_MAX 2048u           /* transmits waiting for the host */

/* Host channels of the board's servers: qzchannels.h; the others, no server here yet. */
#define HBUS_CHAN_SWITCH 3u          /* switch API */
#define HBUS_CHAN_MVIP 9u            /* MVIP-style API */
#define HBUS_CHAN_T1E1 10u           /* T1/E1 API */
#define HBUS_CHAN_TRUNK_NOTIF 11u    /* trunk notifications, sent to the host */
#define HBUS_CHAN_IPAPI 242u         /* IP API */
#define HBUS_CHAN_COMTEST_A 249u     /* communication test */
#define HBUS_CHAN_COMTEST_B 250u

/* Codes of the host-bus resource (module 0x0F); the host sees them as completion codes. */
#define HBUS_ERR_HANDLE RKO_STATUS(0x0F, 0x01)       /* invalid resource in an event */
#define HBUS_ERR_HIGH_CHAN RKO_STATUS(0x0F, 0x02)    /* channel 256 or more, no socket */
#define HBUS_ERR_STATE RKO_STATUS(0x0F, 0x03)        /* enable in an invalid resource state */
#define HBUS_ERR_ACK_KEY RKO_STATUS(0x0F, 0x04)      /* acknowledgement key is not our RXTXD */
#define HBUS_ERR_DRV_TYPE RKO_STATUS(0x0F, 0x05)     /* unknown driver message type */
#define HBUS_ERR_NO_SOCKET RKO_STATUS(0x0F, 0x0E)    /* no socket on the channel within the hold */
#define HBUS_ERR_TOO_LONG RKO_STATUS(0x0F, 0x0F)     /* frame longer than 2032 bytes */
#define HBUS_ERR_LENGTH RKO_STATUS(0x0F, 0x10)       /* empty frame; short driver acknowledgement */
#define HBUS_ERR_NO_MEMORY RKO_STATUS(0x0F, 0x15)    /* no private block / no RX descriptor */
#define HBUS_ERR_EVENT RKO_STATUS(0x0F, 0x16)        /* service or error event not created */
#define HBUS_ERR_UNSUPPORTED RKO_STATUS(0x0F, 0x18)  /* detach, destroy, level-1 queries, ... */

/* ---- the dialogue with the host driver, on the driver's own channel ---------------------- */

/* In both channel fields of a work descriptor: a board <-> driver control message. */
#ifndef QZDRV_CHAN
#define QZDRV_CHAN 0xD2D00000u
#endif

/* QZDRV_HDR.msgType */
#define QZDRV_MSG_BOARD_READY 1u        /* board -> host, at the end of start-up */
#define QZDRV_MSG_GET_TIME 2u           /* board -> host, periodic */
#define QZDRV_MSG_BOARD_READY_ACK 0x81u /* host -> board */
#define QZDRV_MSG_GET_TIME_ACK 0x82u    /* host -> board */

/* The records: 32-bit big-endian words without gaps, read and written through plat/be.h at
 * these byte offsets. */
typedef struct QZDRV_TIME {
    UINT32 year, month, day, hour, min, sec, reserved, secsEpoch;
} QZDRV_TIME;                           /* 32 bytes */

typedef struct QZDRV_HDR {
    UINT32 msgType;
} QZDRV_HDR;

typedef struct QZDRV_BOARD_READY {
    QZDRV_HDR hdr;                      /* 1 */
    UINT32 version;                     /* 1 */
    UINT32 revision;                    /* 1 */
    UINT32 boardType;                   /* SYSINFO general.sys_id */
    UINT32 serialNum;                   /* SYSINFO general.serial_num */
} QZDRV_BOARD_READY;                    /* 20 bytes */

typedef struct QZDRV_BOARD_READY_ACK {
    QZDRV_HDR hdr;                      /* 0x81 */
    UINT32 version;
    UINT32 revision;
    UINT32 cpNum;                       /* the board number the host assigns */
    QZDRV_TIME time;                    /* at offset 16 */
} QZDRV_BOARD_READY_ACK;                /* 48 bytes */

typedef struct QZDRV_GET_TIME {
    QZDRV_HDR hdr;                      /* 2 */
} QZDRV_GET_TIME;                       /* 4 bytes */

typedef struct QZDRV_GET_TIME_ACK {
    QZDRV_HDR hdr;                      /* 0x82 */
    QZDRV_TIME time;                    /* at offset 4 */
} QZDRV_GET_TIME_ACK;                   /* 36 bytes */

typedef union QZDRV_MSG {
    QZDRV_HDR hdr;
    QZDRV_BOARD_READY ready;
    QZDRV_BOARD_READY_ACK readyAck;
    QZDRV_GET_TIME getTime;
    QZDRV_GET_TIME_ACK getTimeAck;
} QZDRV_MSG;                            /* 48 bytes */

#define QZDRV_BOARD_READY_LEN 20u
#define QZDRV_BOARD_READY_ACK_LEN 48u
#define QZDRV_GET_TIME_LEN 4u
#define QZDRV_GET_TIME_ACK_LEN 36u
#define QZDRV_READY_ACK_TIME_OFF 16u
#define QZDRV_GET_TIME_ACK_TIME_OFF 4u

/* ---- the task ---------------------------------------------------------------------------- */

/* "$hbus": registers type 11, creates and attaches "HBUS", serves the link for ever. */
void tsk_hbus(void);
/* Called by the kernel tick when the boot-millisecond counter wraps: asks the host for the time. */
void hbusMsecsBootWrap(void);
/* Notes a hop of a message (HOSTWIN_HOP_*, plat/hostwin.h) in the link's latency timeline while
 * the host takes one; tag: the message's first payload word, or 0. */
void hbusTrace(UINT32 hop, UINT32 tag);
/* The first payload word of a frame, as the timeline tags it. */
UINT32 hbusTraceTag(const void *payload, UINT32 length);

#ifdef __cplusplus
}
#endif
