// What travels on a trunk cable and a chassis bus: one SOCK_SEQPACKET message per item, an
// 8-byte big-endian header and a body.
//   0  magic 'L'            1  type
//   2  flags (u16)          4  time slots (u32): bit n is time slot n
// LINE_STATE  body: u32 line state bits (PLAT_LINE_*); slots 0
// UNIT        body: one signal unit without its FCS, 1..PLAT_LINE_UNIT_MAX bytes, of the channel
//             on the slots; flags: PLAT_UNIT_* (a unit the sender's FCS or framing spoilt)
// SLOT_BYTES  body: the current byte of each slot set, lowest slot first
// HELLO       no body; the listening end's greeting on a new connection (the cable's own)
// A peer's message that does not decode closes the connection and is counted.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define PLAT_LINE_MAGIC 0x4Cu
#define PLAT_LINE_HDR 8u
#define PLAT_LINE_UNIT_MAX 280u  /* the longest signal unit: 272 octets of SIF and the header */
#define PLAT_LINE_MSG_MAX (PLAT_LINE_HDR + 4u + PLAT_LINE_UNIT_MAX)

enum {
    PLAT_LINE_MSG_STATE = 1,
    PLAT_LINE_MSG_UNIT = 2,
    PLAT_LINE_MSG_SLOTS = 3,
    PLAT_LINE_MSG_HELLO = 4,
};

/* Line state bits (LINE_STATE). Without PLAT_LINE_SIGNAL the far end sees loss of signal. */
#define PLAT_LINE_SIGNAL 0x0001u
#define PLAT_LINE_AIS 0x0002u   /* all ones */
#define PLAT_LINE_RAI 0x0004u   /* remote alarm */
#define PLAT_LINE_LOF 0x0008u   /* no frame alignment */
/* What a framer sends on a line with signal: its rate, framing, coding and multiframes. */
#define PLAT_LINE_T1 0x0010u           /* 1.544 Mbit/s T1/J1 (clear: 2.048 Mbit/s E1) */
#define PLAT_LINE_FRAMING_MASK 0x0F00u
#define PLAT_LINE_FRAMING(n) ((uint32_t)(n) << 8)
#define PLAT_LINE_FRAMING_OF(s) (((s) & PLAT_LINE_FRAMING_MASK) >> 8)
enum {
    PLAT_FRAMING_NONE = 0,    /* unframed */
    PLAT_FRAMING_E1_FAS = 1,  /* E1 frame alignment only */
    PLAT_FRAMING_E1_CRC4 = 2, /* E1 with the CRC4 multiframe */
    PLAT_FRAMING_T1_D4 = 3,   /* T1 F12 superframe */
    PLAT_FRAMING_T1_F4 = 4,
    PLAT_FRAMING_T1_ESF = 5,
    PLAT_FRAMING_T1_F72 = 6,
};
#define PLAT_LINE_CAS 0x1000u          /* E1 CAS multiframe in time slot 16 */
#define PLAT_LINE_ZCS 0x2000u          /* zero-code suppression (HDB3 or B8ZS; clear: AMI) */
#define PLAT_LINE_LLB_UP 0x4000u       /* the line loopback activation code */
#define PLAT_LINE_LLB_DOWN 0x8000u     /* the line loopback deactivation code */
#define PLAT_LINE_PRBS 0x10000u        /* a pseudo-random bit sequence in place of the payload */

/* Unit flags (UNIT). */
#define PLAT_UNIT_BAD_FCS 0x0001u
#define PLAT_UNIT_ABORT 0x0002u
#define PLAT_UNIT_REPEAT 0x0004u  /* sent again and again until the channel's next unit */
/* On a trunk line, UNIT and SLOT_BYTES name line time slots: E1 slots 0-31, T1 channels 1-24 as
 * bits 1-24. A LINE_STATE message's flags carry single errors the far framer inserted (IERR). */
/* On the chassis bus, UNIT names a run of H.100 time slots of one stream instead (count 1-128
 * from `first`); with PLAT_UNIT_BYTES its body is the current byte of each slot of the run. */
#define PLAT_UNIT_BYTES 0x0100u
#define PLAT_BUS_ASK 0x0200u  /* a board new on the bus asks the others for their slots' bytes */
#define PLAT_BUS_RUN_FLAG 0x80000000u
#define PLAT_BUS_RUN(stream, first, count) \
    (PLAT_BUS_RUN_FLAG | ((uint32_t)(stream) & 0x1Fu) << 16 | ((uint32_t)(first) & 0x7Fu) << 8 | \
     ((uint32_t)(count) & 0xFFu))
#define PLAT_BUS_RUN_STREAM(s) (((s) >> 16) & 0x1Fu)
#define PLAT_BUS_RUN_FIRST(s) (((s) >> 8) & 0x7Fu)
#define PLAT_BUS_RUN_COUNT(s) ((s) & 0xFFu)

typedef struct PLAT_LINE_MSG {
    uint8_t type;
    uint16_t flags;
    uint32_t slots;
    uint32_t state;            /* LINE_STATE */
    uint16_t len;              /* UNIT, SLOT_BYTES: bytes in data */
    uint8_t data[PLAT_LINE_UNIT_MAX];
} PLAT_LINE_MSG;

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes m into out (room for PLAT_LINE_MSG_MAX); the byte count, or 0 when m is not valid. */
size_t plat_line_encode(const PLAT_LINE_MSG *m, uint8_t *out);
/* Decodes a received message; 0, or -1 when it is malformed (nothing of it is to be used). */
int plat_line_decode(const uint8_t *in, size_t n, PLAT_LINE_MSG *m);

#ifdef __cplusplus
}
#endif
