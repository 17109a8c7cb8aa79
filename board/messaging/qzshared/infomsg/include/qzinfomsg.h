/*
 * Information server messages: the one codec of the system-information request a host sends to
 * "$info" and of its answer. Built into the board image and into the host side. Words are
 * big-endian on the wire; the structs are each end's decoded copy.
 *
 * The request is QZINFO_HDR alone (36 bytes). The answer QZINFO_SYSTEM_INFO_RSP (552 bytes):
 *   0 hdr (the request's, msgtype 2, errorcode and errorparam set), 36 req (the request's 36
 *   bytes), 72 id, 124 util, 220 time, 284 status; every reserved word 0.
 */
#ifndef QZ_INFOMSG_H
#define QZ_INFOMSG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZINFO_HDR_SIZE 36u
#define QZINFO_RSP_SIZE 552u
#define QZINFO_FUNC_SYSINFO 1u
#define QZINFO_MSG_REQUEST 1u
#define QZINFO_MSG_RESPONSE 2u

/* Error codes of the answer and of the server's records (module 0x1C). */
#define QZINFO_ERR_SHORT 0x1C000001u   /* request shorter than its header; errorparam: length */
#define QZINFO_ERR_MSGTYPE 0x1C000002u
#define QZINFO_ERR_MSGFUNC 0x1C000003u
#define QZINFO_ERR_NO_FRAME 0x1C000008u

typedef struct QZINFO_HDR {
    uint32_t msgfunc;    /* QZINFO_FUNC_SYSINFO */
    uint32_t msgtype;    /* QZINFO_MSG_* */
    uint32_t msgkey;     /* the requester's, returned unchanged */
    uint32_t errorcode;
    uint32_t errorparam;
    uint32_t avail[4];
} QZINFO_HDR;

typedef QZINFO_HDR QZINFO_SYSTEM_INFO_REQ;

typedef struct QZINFO_SYSTIME {
    uint32_t year, month, day, hour, min, sec, zone, msec;
} QZINFO_SYSTIME;

typedef struct QZINFO_SYSTEM_INFO_RSP {
    QZINFO_HDR hdr;
    QZINFO_HDR req;
    struct {
        uint32_t cpNum;
        uint32_t boardType;  /* the board's system id word */
        uint32_t serialNum;
        uint32_t kernelVersion;
        uint32_t kernelRevision;
    } id;
    struct {
        uint32_t idleCount;
        uint32_t idlePeak;
        uint32_t lastBucket;
        uint32_t cpuBucket[16];
    } util;
    struct {
        uint32_t bootMsecs;
        uint32_t epochSecs;
        uint32_t bmsecEpoch;
        QZINFO_SYSTIME sysTime;
        uint32_t bmsecWraps;
    } time;
    struct {
        uint32_t cpuTemp;    /* tenths of a degree Celsius */
        uint32_t boardTemp;
        uint32_t fanState;
    } status;
} QZINFO_SYSTEM_INFO_RSP;

/* Puts write every byte of the record (reserved words 0) and answer its size; gets answer 0 when
 * len is below it and leave *out alone then. */
uint32_t qzinfoPutHdr(uint8_t *m, const QZINFO_HDR *h);
uint32_t qzinfoGetHdr(const uint8_t *m, uint32_t len, QZINFO_HDR *out);
uint32_t qzinfoPutSystemInfoRsp(uint8_t *m, const QZINFO_SYSTEM_INFO_RSP *r);
uint32_t qzinfoGetSystemInfoRsp(const uint8_t *m, uint32_t len, QZINFO_SYSTEM_INFO_RSP *out);

#ifdef __cplusplus
}
#endif

#endif /* QZ_INFOMSG_H */
