/*
 * NMI command loop messages: the one codec of the command word, the requests and the responses
 * that the host and the board's NMI diagnostic loop exchange in the host window. Built into the
 * board image and into the host tools. Words are big-endian in the window; the structs are each
 * end's decoded copy.
 *
 * QZNMI_MSG (at window offset HOSTWIN_NMI_COMM_OFF): 0 the command word NMICOMM, 4 the request
 * (16 bytes), 20 the response (152 bytes). Commands 1 to 8 answer at the start of the data area
 * (offset 4, over the request); only the diagnostic test answers at offset 20. The records are
 * fixed-size and the data area always holds them, so the codec takes no lengths.
 */
#ifndef QZ_NMIMSG_H
#define QZ_NMIMSG_H

#include <stdint.h>

#include "plat/hostwin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where the loop lies in the host window: HOSTWIN_NMI_COMM_OFF, HOSTWIN_NMI_DATA_OFF,
 * HOSTWIN_NMI_DATA_SIZE; its sign HOSTWIN_NMI_SIGN. */

#define QZNMI_MSG_SIZE 172u
#define QZNMI_REQUEST_OFFSET 4u   /* in QZNMI_MSG */
#define QZNMI_RESPONSE_OFFSET 20u /* in QZNMI_MSG */
#define QZNMI_DIAG_RSP_OFFSET 16u /* of the diagnostic answer, in the data area */

/* Commands (the command word's first byte) and completion codes (its second). */
enum {
    NMI_CMD_DUMPREGS = 1,
    NMI_CMD_DUMPMEM = 2,
    NMI_CMD_NONE3 = 3,
    NMI_CMD_DUMPCONF = 4,
    NMI_CMD_REGCOUNT = 5,
    NMI_CMD_SAVEDWORD = 6,
    NMI_CMD_NEXTREGION = 7,
    NMI_CMD_DUMPREGION = 8,
    NMI_CMD_DIAG = 9,
    NMI_CMD_LEAVE = 255,
};
enum {
    NMI_CC_DONE = 0,
    NMI_CC_OUTSIDE = 1,  /* the range is not board memory */
    NMI_CC_TOO_LONG = 3, /* more bytes than the data area holds */
    NMI_CC_UNKNOWN = 4,
    NMI_CC_BAD_WIDTH = 5,
    NMI_CC_BAD_TEST = 7,
    NMI_CC_MISMATCH = 8,
};
#define NMI_DIAG_MEMSWEEP 1u

#define NMICOMM_SIZE 4u
#define NMI_DUMPMEM_REQ_SIZE 8u
#define NMI_NEXTREGION_REQ_SIZE 4u
#define NMI_DUMPREGION_REQ_SIZE 8u
#define NMI_DIAG_REQ_SIZE 16u
#define NMI_DUMPREGS_RSP_SIZE 152u
#define NMI_DUMPCONF_RSP_SIZE 8u
#define NMI_2NDCONF_RSP_SIZE 4u
#define NMI_NEXTREGION_RSP_SIZE 8u
#define NMI_DIAG_RSP_SIZE 16u

/* command: written by the host, 0 again when the board is done; sign: HOSTWIN_NMI_SIGN while the
 * board is in its loop. */
typedef HOSTWIN_NMICOMM NMICOMM;

typedef struct NMI_DUMPMEM_REQ {
    uint32_t address;
    uint16_t count;
} NMI_DUMPMEM_REQ;

typedef struct NMI_NEXTREGION_REQ {
    uint32_t number;
} NMI_NEXTREGION_REQ;

typedef struct NMI_DUMPREGION_REQ {
    uint32_t address;
    uint32_t length;
} NMI_DUMPREGION_REQ;

typedef struct NMI_DIAG_REQ {
    uint32_t test;    /* NMI_DIAG_MEMSWEEP */
    uint32_t pattern;
    uint32_t width;   /* 1, 2 or 4 bytes; 0 counts as 4 */
    uint32_t delay;   /* not read */
} NMI_DIAG_REQ;

typedef struct NMI_DUMPREGS_RSP {
    uint32_t srr0, srr1, cr, xer, lr, ctr;
    uint32_t gpr[32];
} NMI_DUMPREGS_RSP;

typedef struct NMI_DUMPCONF_RSP {
    uint32_t num_meg; /* board memory in MiB */
    uint32_t rkoctx;  /* board address of the kernel context */
} NMI_DUMPCONF_RSP;

typedef struct NMI_2NDCONF_RSP {
    uint32_t reg_count;
} NMI_2NDCONF_RSP;

typedef struct NMI_NEXTREGION_RSP {
    uint32_t address;
    uint32_t length;
} NMI_NEXTREGION_RSP;

typedef struct NMI_DIAG_RSP {
    uint32_t failAddr;
    uint32_t expected;
    uint32_t actual;
    uint32_t info; /* the width in use */
} NMI_DIAG_RSP;

/* Each put writes its record at p and answers its size; each get reads one from p. The command
 * word's pair works on the word itself (hostwin_nmi_get and _put on the window's base). */
uint32_t nmiPutComm(uint8_t *p, const NMICOMM *c);
void nmiGetComm(const uint8_t *p, NMICOMM *out);
uint32_t nmiPutDumpMemReq(uint8_t *p, const NMI_DUMPMEM_REQ *r);
void nmiGetDumpMemReq(const uint8_t *p, NMI_DUMPMEM_REQ *out);
uint32_t nmiPutNextRegionReq(uint8_t *p, const NMI_NEXTREGION_REQ *r);
void nmiGetNextRegionReq(const uint8_t *p, NMI_NEXTREGION_REQ *out);
uint32_t nmiPutDumpRegionReq(uint8_t *p, const NMI_DUMPREGION_REQ *r);
void nmiGetDumpRegionReq(const uint8_t *p, NMI_DUMPREGION_REQ *out);
uint32_t nmiPutDiagReq(uint8_t *p, const NMI_DIAG_REQ *r);
void nmiGetDiagReq(const uint8_t *p, NMI_DIAG_REQ *out);
uint32_t nmiPutDumpRegsRsp(uint8_t *p, const NMI_DUMPREGS_RSP *r);
void nmiGetDumpRegsRsp(const uint8_t *p, NMI_DUMPREGS_RSP *out);
uint32_t nmiPutDumpConfRsp(uint8_t *p, const NMI_DUMPCONF_RSP *r);
void nmiGetDumpConfRsp(const uint8_t *p, NMI_DUMPCONF_RSP *out);
uint32_t nmiPut2ndConfRsp(uint8_t *p, const NMI_2NDCONF_RSP *r);
void nmiGet2ndConfRsp(const uint8_t *p, NMI_2NDCONF_RSP *out);
uint32_t nmiPutNextRegionRsp(uint8_t *p, const NMI_NEXTREGION_RSP *r);
void nmiGetNextRegionRsp(const uint8_t *p, NMI_NEXTREGION_RSP *out);
uint32_t nmiPutDiagRsp(uint8_t *p, const NMI_DIAG_RSP *r);
void nmiGetDiagRsp(const uint8_t *p, NMI_DIAG_RSP *out);

#ifdef __cplusplus
}
#endif

#endif /* QZ_NMIMSG_H */
