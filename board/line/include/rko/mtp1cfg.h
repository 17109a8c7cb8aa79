// What SS7 level 1 and its users share: a channel's configuration (MTP1CFG), its option bits,
// the level-1 status codes, and the notification entry points through which the level-1 driver
// reaches the MTP1 owner (supplied by the MTP1 channel API).
#pragma once
#include "rko/rxtxd.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of SS7 level 1 (module 0x17). */
#define MTP1_ERR_NO_MEMORY RKO_STATUS(0x17, 0x01)
#define MTP1_ERR_INVALID RKO_STATUS(0x17, 0x02)    /* bad context, port, handle or option set */
#define MTP1_ERR_STATE RKO_STATUS(0x17, 0x03)
#define MTP1_ERR_REFUSED RKO_STATUS(0x17, 0x05)    /* definition or configuration refused */
#define MTP1_ERR_TX_FULL RKO_STATUS(0x17, 0x06)
#define MTP1_ERR_OWNED RKO_STATUS(0x17, 0x07)
#define MTP1_ERR_NO_VECTOR RKO_STATUS(0x17, 0x09)
#define MTP1_ERR_VSOCK RKO_STATUS(0x17, 0x0C)
#define MTP1_ERR_TOO_LONG RKO_STATUS(0x17, 0x0E)
#define MTP1_ERR_NO_PORT RKO_STATUS(0x17, 0x15)
#define MTP1_ERR_ABORTED RKO_STATUS(0x17, 0x16)    /* handed back unsent */
#define MTP1_ERR_NO_OWNER RKO_STATUS(0x17, 0x17)

#define MTP1_MAX_SU 288u     /* longest signal unit, without its FCS */

/* MTP1CFG.flags */
#define MTP1_FISUFIL 0x1000u
#define MTP1_GB 0x0100u        /* errored-interval monitor of an E1 high-speed link */
#define MTP1_EXTSN 0x0080u     /* 12-bit sequence numbers (high-speed links) */
#define MTP1_JTT 0x0040u       /* Japanese variant: emulated AERM */
#define MTP1_FLAGS 0x0020u     /* idle flags rather than idle mode */
#define MTP1_FLGSHARE 0x0010u  /* shared flags: numflags not programmed */
#define MTP1_FISU 0x0008u
#define MTP1_SUFILTER 0x0004u
#define MTP1_ERRMON 0x0002u
#define MTP1_EM_ALIGN 0x0001u

/* A channel's configuration, in board byte order. */
typedef struct MTP1CFG {
    UINT32 spId;
    UINT32 portNumber;     /* TSA port 1..128 */
    UINT32 speed;          /* carried, not interpreted */
    UINT32 flags;          /* MTP1_* */
    UINT32 buflen;
    UINT32 rxlen;
    UINT32 rxthresh;       /* octet-counting N; 0 means 16 */
    UINT32 sigthresh;      /* SUERM D */
    UINT32 ermthresh;      /* SUERM T */
    UINT8 sufmask[5];
    UINT8 txdelay;         /* JTT transmit delay, ms */
    UINT8 mtp3LabelSize;
    UINT32 numflags;
    void *rxpool;          /* RXTXD pool of the receive buffers */
} MTP1CFG;

/* RXTXD_PROT_SS7.flags: repeat this unit until the next one is queued. */
#define MTP1_SS7_REPEAT 0x1u

/* The owner's notifications by TSA port (the MTP1 channel API). */
void mtp1CommSuermNotif(UINT32 port);
void mtp1CommAermNotif(UINT32 port);
void mtp1CommRxNotif(UINT32 port, RXTXD *rxtxd, UINT32 status);
void mtp1CommTxNotif(UINT32 port, RXTXD *rxtxd, UINT32 status);

#ifdef __cplusplus
}
#endif
