/*
 * Snapshot packets: the one codec of the console's snapshot requests and of the answers the
 * host's image server sends back. Built into the board image and into the host tools. Words are
 * big-endian on the wire; the structs are each end's decoded copy.
 *
 * SNAPPKT: 0 func, 1 type (reserved), 2 avail (reserved), 4 addr, 8 count, 12 data (answers to
 * functions 1 and 3). A request is the 12-byte header from the console channel to the snapshot
 * channel; function 2's answer carries the kernel context's address in addr.
 */
#ifndef QZ_SNAPMSG_H
#define QZ_SNAPMSG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SNAP_FN_READMEM 1u /* "N_ReadMem" */
#define SNAP_FN_GETADDR 2u /* "N_TGetAddr": the kernel context's address */
#define SNAP_FN_PPCREGS 3u /* the saved processor registers (PPCREGS) */
#define SNAP_HDR_LEN 12u
#define SNAP_DATA 12u
#define SNAP_MAX_PIECE 1008u /* the most bytes one request asks for */
#define SNAP_PPCREGS_LEN 152u

typedef struct SNAPPKT {
    uint8_t func;  /* SNAP_FN_* */
    uint8_t type;
    uint16_t avail;
    uint32_t addr;  /* request: the board address; answer to function 2: the kernel context */
    uint32_t count; /* request: bytes wanted; answer: bytes returned */
} SNAPPKT;

/* SRR0, SRR1, CR, XER, LR, CTR, gpr0..gpr31, in this order on the wire. */
typedef struct PPCREGS {
    uint32_t srr0, srr1, cr, xer, lr, ctr;
    uint32_t gpr[32];
} PPCREGS;

/* A cached answer, kept by the console in the user area of the frame that holds its data: the
 * block's words in the board's own order (never on the wire). */
typedef struct SNAPBLK {
    uint32_t info;     /* mode word "SNAP" */
    uint32_t type;     /* the function */
    uint32_t offset;   /* the board address asked for */
    uint32_t len;      /* the length asked for */
    uint32_t usecount;
    uint32_t memptr;   /* functions 1 and 3: offset of the data in the frame; 2: the address */
} SNAPBLK;

/* The put writes the 12-byte header (reserved bytes as given) and answers 12; the get answers 0
 * when len is below 12. */
uint32_t snapPutPkt(uint8_t *m, const SNAPPKT *p);
uint32_t snapGetPkt(const uint8_t *m, uint32_t len, SNAPPKT *out);
uint32_t snapPutRegs(uint8_t *m, const PPCREGS *r);
uint32_t snapGetRegs(const uint8_t *m, uint32_t len, PPCREGS *out);

#ifdef __cplusplus
}
#endif

#endif /* QZ_SNAPMSG_H */
