/*
 * qzdriver's interface to host programs: the host packet header of every channel file, the
 * control codes, the device states, the statistics request and answer, and the device interface
 * class. Everything here is in host byte order (little-endian); the board never sees it.
 */
#ifndef QZDRVIF_H
#define QZDRVIF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The 8-byte header in front of every packet written to or read from a channel file. */
typedef struct QZPKT_HDR {
    uint16_t srcch;    /* read: board-side source channel | board number << 8; write: ignored */
    uint16_t dstch;    /* low byte: board-side destination channel */
    uint16_t len;      /* read: header + payload; write: ignored */
    uint16_t reserved; /* 0 */
} QZPKT_HDR;

#define QZPKT_HDR_SIZE 8u
#define QZPKT_MAX_PAYLOAD 2032u /* one payload slot of the link */

/* Control codes: device type 0x22, any access; buffered except GENQZRESET (no buffers). */
#define QZ_CTL_CODE(function, method) (0x00220000u | ((uint32_t)(function) << 2) | (method))
#define IOCTL_QZ32KD_GETSTATE   QZ_CTL_CODE(0xC01, 0) /* 0x223004 */
#define IOCTL_QZ32KD_SCRREAD    QZ_CTL_CODE(0xC20, 0) /* 0x223080 */
#define IOCTL_QZ32KD_SCRWRITE   QZ_CTL_CODE(0xC21, 0) /* 0x223084 */
#define IOCTL_QZ32KD_RAWREAD    QZ_CTL_CODE(0xC30, 0) /* 0x2230C0 */
#define IOCTL_QZ32KD_RAWWRITE   QZ_CTL_CODE(0xC31, 0) /* 0x2230C4 */
#define IOCTL_QZ32KD_SETCPID    QZ_CTL_CODE(0xC40, 0) /* 0x223100 */
#define IOCTL_QZ32KD_STATS      QZ_CTL_CODE(0xC41, 0) /* 0x223104 */
#define IOCTL_QZ32KD_GENQZNMI   QZ_CTL_CODE(0xCC1, 0) /* 0x223304 */
#define IOCTL_QZ32KD_GENQZRESET QZ_CTL_CODE(0xCC2, 3) /* 0x22330B */
#define IOCTL_QZ32KD_GETDEVINFO QZ_CTL_CODE(0xCDD, 0) /* 0x223374 */

/* Device states (GETSTATE). */
#define QZ_STATE_NONE  0u    /* not in D0: before the first start, or the board has gone */
#define QZ_STATE_BOARD 0x42u /* 'B' board initialised (reset) */
#define QZ_STATE_READY 0x52u /* 'R' BOARD READY received and acknowledged */
#define QZ_STATE_NMI   0x4Eu /* 'N' NMI sent */

/* A control word of a payload: GETSTATE's answer (the state, then a reserved word), the window
 * offset in front of RAWREAD's and RAWWRITE's requests (RAWWRITE's bytes follow it), SETCPID's
 * board number, the statistics request word and each counter of its answer. */
#define QZ_WORD_SIZE  4u
#define QZ_STATE_SIZE 8u
static inline void qzWordPut(uint8_t *out, uint32_t v)
{
    out[0] = (uint8_t)v;
    out[1] = (uint8_t)(v >> 8);
    out[2] = (uint8_t)(v >> 16);
    out[3] = (uint8_t)(v >> 24);
}

static inline uint32_t qzWordGet(const uint8_t *in)
{
    return (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

/* Scratch request (SCRREAD, SCRWRITE): 36 bytes. */
typedef struct QZ_SCRATCH_REQ {
    uint8_t first;
    uint8_t count;
    uint8_t reserved[2];
    uint32_t values[8];
} QZ_SCRATCH_REQ;

/* Device information (GETDEVINFO): ten u16. */
typedef struct QZ_DEVINFO {
    uint16_t vendorId, deviceId, subVendorId, subsystemId, reserved, revisionId;
    uint16_t boardNumber, boardType, busNumber, deviceNumber;
} QZ_DEVINFO;

#define QZ_DEVINFO_SIZE 20u

/* GETDEVINFO's answer: the ten u16 in the order above, little-endian. */
static inline void qzDevInfoPut(const QZ_DEVINFO *d, uint8_t out[QZ_DEVINFO_SIZE])
{
    const uint16_t w[10] = {d->vendorId,    d->deviceId,   d->subVendorId, d->subsystemId,
                            d->reserved,    d->revisionId, d->boardNumber, d->boardType,
                            d->busNumber,   d->deviceNumber};
    for (int i = 0; i < 10; i++) {
        out[2 * i] = (uint8_t)w[i];
        out[2 * i + 1] = (uint8_t)(w[i] >> 8);
    }
}

/* The answer read back; 0 when it is shorter than QZ_DEVINFO_SIZE. */
static inline int qzDevInfoGet(const uint8_t *in, uint32_t len, QZ_DEVINFO *d)
{
    if (len < QZ_DEVINFO_SIZE)
        return 0;
    uint16_t w[10];
    for (int i = 0; i < 10; i++)
        w[i] = (uint16_t)(in[2 * i] | in[2 * i + 1] << 8);
    d->vendorId = w[0], d->deviceId = w[1], d->subVendorId = w[2], d->subsystemId = w[3];
    d->reserved = w[4], d->revisionId = w[5], d->boardNumber = w[6], d->boardType = w[7];
    d->busNumber = w[8], d->deviceNumber = w[9];
    return 1;
}

/* Statistics request word. */
#define QZSTATS_KIND_READ       0u
#define QZSTATS_KIND_READ_CLEAR 1u
#define QZSTATS_KIND_NAMES      3u
#define QZSTATS_KIND_DESCR      5u
#define QZSTATS_VERSION         1u
#define QZSTATS_SCOPE_CHANNEL   1u
#define QZSTATS_SCOPE_DEVICE    2u
#define QZSTATS_REQUEST(kind, scope, channel) \
    ((uint32_t)(kind) | QZSTATS_VERSION << 4 | (uint32_t)(scope) << 8 | 1u << 16 | (uint32_t)(channel) << 24)

#define QZSTATS_ANSWER_SIZE 2632u
#define QZSTATS_COUNTERS_OFF 32u  /* 128 u32 */
#define QZSTATS_TABLE_OFF    32u  /* 65 entries of 40 bytes */
#define QZSTATS_WORDS        128u
#define QZSTATS_TABLE_ENTRIES 65u
#define QZSTATS_TABLE_ENTRY  40u

/* Words of QZDRV_STATS, the 128-word block kept for the device and for every channel. */
enum {
    QZST_WR_RECEIVED = 0,   /* write requests received */
    QZST_WR_SUCCESS = 1,    /* writes completed with success */
    QZST_TX_INPROG = 2,     /* transmits written to the board, not yet acknowledged */
    QZST_WR_BUSY = 4,       /* refused: link busy */
    QZST_WR_DISABLED = 5,   /* failed: link disabled */
    QZST_WR_CANCELLED = 6,  /* cancelled */
    QZST_WR_NXST = 7,       /* acknowledged with "no receiver on the board" */
    QZST_WR_ERRORS = 8,     /* write errors */
    QZST_WR_LASTERR = 9,    /* last write error code */
    QZST_RD_COMPLETED = 13, /* reads completed */
    QZST_RX_WAITING = 15,   /* received messages waiting for a read */
    QZST_RX_NOFILE = 19,    /* device: messages for a channel without an open file */
    QZST_RX_DROPPED = 20,   /* messages not passed to the channel */
    QZST_RX_LASTERR = 21,   /* last receive error code */
    QZST_STATE = 28,        /* state code, in the STATS answer */
    QZST_ISR = 31,          /* device: interrupt service routine entries */
    QZST_DPC = 32,          /* device: deferred procedures queued */
    QZST_K7_NOFRAME = 36,   /* device: older family, no free inbound frame */
    QZST_K7_BADFRAME = 37,  /* device: older family, frame outside the window */
    QZST_K7_LASTFRAME = 38, /* device: older family, last frame error */
    QZST_TX_ATTEMPTS = 41,  /* transmit attempts */
    QZST_ACKS_SENT = 43,    /* acknowledgements sent to the board */
    QZST_BRDY_ACKS = 44,    /* device: BOARD READY acknowledgements sent */
    QZST_TIME_ACKS = 45,    /* device: GET TIME acknowledgements sent */
    QZST_RX_MSGS = 48,      /* messages received for host channels */
    QZST_RX_ACKS = 50,      /* device: acknowledgements received from the board */
    QZST_BRDY_RX = 51,      /* device: BOARD READY messages received */
    QZST_TIME_RX = 52,      /* device: GET TIME messages received */
    QZST_UNKNOWN_DRV = 55,  /* device: driver messages of unknown type or too short */
    QZST_LINK_REFUSED = 56, /* device: board entries the link refused (bad index, length, ...) */
    QZST_RX_STALE = 57      /* messages discarded because the link was reset under them */
};

/* Device interface class of the board's device. */
#define QZ_INTERFACE_GUID_TEXT "{F3602CA6-D800-4620-B61F-4633536B3990}"

#ifdef __cplusplus
}
#endif

#endif /* QZDRVIF_H */
