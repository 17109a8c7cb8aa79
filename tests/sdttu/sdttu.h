/*
 * The MTP2 test SDT user: a user of MTP2's SDT interface (entity 44) that stands in for MTP3 on
 * its board. On requests from the host on its channel it binds links in packed form (MTP2's
 * indications come back packed), connects and disconnects them, sends numbered MSUs, asks for
 * BSNT, retrieval and flush, orders processor outage, emergency and flow control; it logs every
 * indication and confirmation as a line ("SDTTU: ...") and counts the MSUs it gets.
 *
 * Host requests (event, then the body; values big-endian):
 *   0x70 bind     link(2)                    BndReq (suId = link)
 *   0x71 connect  link(2) status(1)          ConReq with any status
 *   0x72 disc     link(2) reason(2)          DiscReq (10: level 1 too)
 *   0x73 send     link(2) count(2) len(1)    `count` numbered MSUs of `len` octets (at least 4:
 *                                            SIO 0x83, 0x52 and the 16-bit number, counted on
 *                                            from the link's last one)
 *   0x74 status   link(2) action(2) sta(4)   StaReq: action 0 orders (0 local processor outage,
 *                                            1 recovery, 2 emergency, 3 emergency ceases, 4 flush,
 *                                            5 continue), 1 BSNT, 2 retrieval from FSN sta,
 *                                            3 flush all buffers
 *   0x75 flow     link(2) level(1)           FlcReq action 0 (level above 0: MTP2 holds the MSUs
 *                                            it receives; 0 delivers them)
 *   0x76 report   link(2)                    logged and answered with event 0x76 and the link's
 *                                            counts (SdtTuCounts in order, each big-endian)
 *   0x77 clear                               every count back to 0
 *   0x78 unbind   link(2) reason(2)          UBndReq (1: the link is removed)
 *
 * DiscInd, FlcInd and StaInd are answered with DiscRsp, FlcRsp and StaRsp, which end MTP2's
 * repetitions of them.
 */
#ifndef SDTTU_H
#define SDTTU_H

#include "ss7/ss_rt.h"

#define SDTTU_ENT 44
#define SDTTU_BIND 0x70
#define SDTTU_CONNECT 0x71
#define SDTTU_DISC 0x72
#define SDTTU_SEND 0x73
#define SDTTU_STATUS 0x74
#define SDTTU_FLOW 0x75
#define SDTTU_REPORT 0x76
#define SDTTU_CLEAR 0x77
#define SDTTU_UNBIND 0x78
#define SDTTU_SIO 0x83
#define SDTTU_MAGIC 0x52
#define SDTTU_LINKS 16

typedef struct SdtTuCounts {
    U32 tx;       /* MSUs sent */
    U32 txFail;   /* refused by the post */
    U32 rx;       /* numbered MSUs received (DatInd) */
    U32 rxLate;   /* ... whose number was not above the last one: duplicates or out of order */
    U32 rxGap;    /* ... that came after a gap in the numbers */
    U32 rxNext;   /* the number the next MSU should carry */
    U32 rxBad;    /* MSUs without the test user's octets */
    U32 cfm;      /* retrieved MSUs (DatCfm) */
    U32 cfmFirst; /* the number of the first and of the last retrieved one */
    U32 cfmLast;
    U32 cfmLate;  /* retrieved ones not above the one before */
    U32 disc;     /* DiscInd */
    U16 lastDisc; /* its reason */
    U8 flcLevel;  /* the level of the last FlcInd */
    U8 bound;     /* BndCfm received */
    U32 conCfm;
    U32 bsnt;     /* status of the last StaCfm with action 1 */
} SdtTuCounts;
#define SDTTU_REPORT_LEN (4 * 11 + 2 + 1 + 1 + 4 + 4)

#ifdef __cplusplus
extern "C" {
#endif

extern SdtTuCounts sdtTuCounts[SDTTU_LINKS];
void sdtTuInit(Inst board);
S16 sdtTuActv(Pst *pst, Buffer *mBuf);

#ifdef __cplusplus
}
#endif

#endif /* SDTTU_H */
