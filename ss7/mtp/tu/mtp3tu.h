/*
 * The MTP3 test user: a user part (entity 43) that binds to MTP3 on its board, counts the
 * status indications and unit data it gets, and sends numbered unit data spread over the SLS
 * values, all on requests from the host on its channel. Boards are checked end to end with it,
 * and it generates and counts traffic on the board itself for the benchmarks.
 *
 * Host requests (event, then the body; values big-endian):
 *   0x60 bind    spId(1) sio(1)            bind request to MTP3 (suId 0)
 *   0x61 send    dpc(4) count(2) len(1) sio(1)   `count` unit data of `len` octets (at least 3:
 *                                          0x51 and the 16-bit sequence number), SLS i mod 16
 *   0x62 report                            answered on the same channel with event 0x62 and
 *                                          the counts below (the report layout, up to rxLate);
 *                                          logged, with the time from the first unit data
 *                                          received to the last (the benchmarks' figure)
 *   0x63 clear                             every count back to 0
 *   0x64 raw     dpc(4) sio(1) sls(1) octets...   one unit data of these octets (a user part's
 *                                          message, such as an ISUP reset)
 *   0x65 stream  dpc(4) count(2) len(1) sio(1) per(2) [opc(4) sets(1)]   as send, but `per`
 *                                          unit data every 100 ms until `count` are sent (the
 *                                          benchmarks' load, paced so that the board's queues
 *                                          hold it); with opc and sets, unit data i goes from
 *                                          opc + i mod sets to dpc + i mod sets with SLS
 *                                          (i / sets) mod 16 (a link set of its own for each
 *                                          pair when MTP3 routes by OPC)
 *   0x66 flow    action(1)                 0 pauses MTP3's indications to this user (its
 *                                          queue fills and MTP3 takes the user as congested),
 *                                          1 resumes them
 */
#ifndef MTP3TU_H
#define MTP3TU_H

#include "ss7/snt.h"

#define TU_ENT 43
#define TU_BIND 0x60
#define TU_SEND 0x61
#define TU_REPORT 0x62
#define TU_CLEAR 0x63
#define TU_RAW 0x64
#define TU_STREAM 0x65
#define TU_FLOW 0x66
#define TU_MAGIC 0x51
#define TU_OWN_ADR 0xFFFF

struct TuCounts {
    U8 bound;        /* bind confirm status + 1 (0: none yet) */
    U16 resumes, pauses, others;
    Status lastStatus;
    Dpc lastAdr;
    U32 rx;          /* unit data received */
    U16 rxSls[16];   /* by SLS (mod 16) */
    Dpc lastOpc, lastDpc;
    U8 lastSio, lastSls;
    U32 tx, txFail;  /* unit data sent, refused by the post */
    U32 rxBad;       /* unit data without the test user's first octet */
    U32 rxLate;      /* numbered unit data that came after a higher number on their SLS */
    U32 rxSeen[16];  /* by SLS: the highest number received + 1 (0: none yet) */
    Ticks rxFirst, rxLast; /* system time (100 ms) of the first and the last unit data */
};
/* The report: the fields in this order, each big-endian. */
#define TU_REPORT_LEN (1 + 2 * 3 + 1 + 4 + 4 + 32 + 4 + 4 + 1 + 1 + 4 + 4 + 4 + 4)

extern TuCounts tuCounts;

void tuInit(Inst board);
S16 tuActv(Pst *pst, Buffer *mBuf);
/* The 100 ms tick of a stream (registered with the first stream request). */
S16 tuTick(void);

#endif /* MTP3TU_H */
