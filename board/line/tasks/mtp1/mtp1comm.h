// The MTP1 channel API: how a task module drives SS7 level-1 channels by TSA port number. The
// first task that attaches becomes the single MTP1 owner; MTP1 start-up, the SS7 hardware
// resources and their service events live in that task, and every callback below runs in its
// service loop (never in interrupt context). The kernel exports these functions by name; a
// module imports them like any other kernel function.
#pragma once
#include "rko/rxtxd.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of SS7 level 1 (module 0x17); 0 is success. */
#define MTP1_ERR_NO_MEMORY RKO_STATUS(0x17, 0x01)
/* invalid level-1 context, channel not in use at level 1, null channel handle, invalid option
 * combination, TSA port missing or in use, no relative channel left */
#define MTP1_ERR_INVALID RKO_STATUS(0x17, 0x02)
#define MTP1_ERR_STATE RKO_STATUS(0x17, 0x03)        /* channel or resource in the wrong state */
#define MTP1_ERR_REFUSED RKO_STATUS(0x17, 0x05)      /* level-1 definition or config refused */
#define MTP1_ERR_TX_FULL RKO_STATUS(0x17, 0x06)      /* transmit ring and transmit queue full */
#define MTP1_ERR_OWNED RKO_STATUS(0x17, 0x07)        /* MTP1 already has an owner */
#define MTP1_ERR_NO_VECTOR RKO_STATUS(0x17, 0x09)    /* no interrupt vector for the MCC */
#define MTP1_ERR_VSOCK RKO_STATUS(0x17, 0x0C)        /* sockets refused: tightly coupled */
#define MTP1_ERR_TOO_LONG RKO_STATUS(0x17, 0x0E)     /* signal unit longer than 288 octets */
#define MTP1_ERR_NO_TSAPORT RKO_STATUS(0x17, 0x15)   /* no TSA port with this number */
#define MTP1_ERR_TX_ABORTED RKO_STATUS(0x17, 0x16)   /* handed back unsent: abort or disable */
#define MTP1_ERR_NO_OWNER RKO_STATUS(0x17, 0x17)     /* no MTP1 owner attached */

#define MTP1_MAX_SU_LEN 288u      /* longest signal unit, first octet to last before the CRC */
#define MTP1_NUM_CHAN_SLOTS 256u  /* channel records by port number 0..255 */
#define MTP1_MAX_PORT 128u        /* TSA ports run 1..128 */

/* RXTXD_PROT_SS7.flags: repeat this unit until the next one is queued (FISU/LSSU repetition) */
#define RXTXD_SS7_REPEAT 0x1u

/* MTP1CFG.flags */
#define MTP1CFG_FISUFIL 0x1000u   /* shown by the console only */
#define MTP1CFG_GB 0x0100u        /* errored-interval monitor of a 2.048 Mbit/s E1 high-speed link */
#define MTP1CFG_EXTSN 0x0080u     /* 12-bit sequence numbers; high-speed ports only */
#define MTP1CFG_JTT 0x0040u       /* Japanese variant: emulated AERM timed by txdelay */
#define MTP1CFG_FLAGS 0x0020u     /* idle pattern: clears the channel's idle-mode bit */
#define MTP1CFG_FLGSHARE 0x0010u  /* shared flags: numflags is not programmed */
#define MTP1CFG_FISU 0x0008u      /* microcode FISU handling ("F") */
#define MTP1CFG_SUFILTER 0x0004u  /* microcode signal-unit filtering ("f") */
#define MTP1CFG_ERRMON 0x0002u    /* shown by the console only */
#define MTP1CFG_EM_ALIGN 0x0001u  /* shown by the console only */

/* The configuration of one channel, board byte order, filled by the caller and copied by
 * mtp1CommConfigChan; fields marked "carried" are kept for the owner and the console. */
typedef struct MTP1CFG {
    UINT32 spId;          /* carried */
    UINT32 portNumber;    /* TSA port 1..128; must equal the port given to mtp1CommCreateChan */
    UINT32 speed;         /* carried (the TSA port's own speed decides high-speed operation) */
    UINT32 flags;         /* MTP1CFG_* */
    UINT32 buflen;        /* carried */
    UINT32 rxlen;         /* carried */
    UINT32 rxthresh;      /* octet-counting N; 0 means 16 */
    UINT32 sigthresh;     /* SUERM D of an ordinary link (low 16 bits) */
    UINT32 ermthresh;     /* SUERM T of an ordinary link (low 16 bits) */
    UINT8 sufmask[5];     /* filter masks: 0-3 mask 1, 4 mask 2 (and mask 3 with EXTSN) */
    UINT8 txdelay;        /* JTT transmit delay in milliseconds */
    UINT8 mtp3LabelSize;  /* routing label length 4, 5 or 7; the log display decodes with it */
    UINT32 numflags;      /* flags between signal units; 0 or FLGSHARE: hardware default */
    void *rxpool;         /* RXTXD pool level 1 takes receive buffers from */
} MTP1CFG;

/* The owner's callbacks. mtp1Chan is the channel record of the port, ownerKey the key given
 * when it was created. */
typedef void (*MTP1_SUERM_NOTIF)(void *mtp1Chan, void *ownerKey);
typedef void (*MTP1_AERM_NOTIF)(void *mtp1Chan, void *ownerKey);
/* One received signal unit, status always 0; the descriptor passes to the owner, who frees it. */
typedef void (*MTP1_RX_NOTIF)(void *mtp1Chan, void *ownerKey, RXTXD *rxtxd, UINT32 status);
/* A descriptor given to mtp1CommTx comes back: 0 sent, else the status that ended it. */
typedef void (*MTP1_TX_NOTIF)(void *mtp1Chan, void *ownerKey, RXTXD *rxtxd, UINT32 status);

/* The callback set given to mtp1CommAttach; copied, so the caller's copy may go. */
typedef struct MTP1_ATTACH_CTL {
    MTP1_SUERM_NOTIF suermNotif;   /* SUERM (or errored-interval) threshold, or a stalled poll */
    MTP1_AERM_NOTIF aermNotif;     /* AERM threshold */
    MTP1_RX_NOTIF rxNotif;
    MTP1_TX_NOTIF txNotif;
    UINT32 avail[8];               /* zeroed by the caller */
} MTP1_ATTACH_CTL;

#define MTP1_CHAN_ID RKO_ID('M', 'c', 'h', 'n')

/* MTP1_CHAN.mChanState */
enum {
    MTP1_CHAN_CREATED = 1,   /* created or disabled */
    MTP1_CHAN_ENABLED = 2,
};

/* The channel record; its address is the opaque channel handle of the API. */
typedef struct MTP1_CHAN {
    UINT32 mChanId;          /* "Mchn" */
    UINT32 mChanState;       /* MTP1_CHAN_* */
    MTP1CFG mtp1Cfg;         /* copy made by mtp1CommConfigChan; zero until then */
    void *ownerKey;          /* handed back in every callback */
} MTP1_CHAN;

/* The single control block; mtp1CommCtl is NULL while nobody is attached. */
typedef struct MTP1_COMM_CTL {
    MTP1_ATTACH_CTL attachCtl;
    MTP1_CHAN *chanTable[MTP1_NUM_CHAN_SLOTS];
} MTP1_COMM_CTL;

extern MTP1_COMM_CTL *mtp1CommCtl;

/* The fourteen operations. All but Attach and CreateChan take the handle from CreateChan and
 * check, in this order: an owner is attached (0x17000017), the handle is not NULL (0x17000002),
 * the channel is in the required state (0x17000003, not logged). */
/* Makes the calling task the owner and runs MTP1 start-up in it; 0x17000007 when owned. */
UINT32 mtp1CommAttach(MTP1_ATTACH_CTL *attachCtl);
/* The record for a port (state 1), or NULL (no owner, port >= 256, already created, no memory). */
void *mtp1CommCreateChan(void *ownerKey, UINT32 port);
UINT32 mtp1CommConfigChan(void *mtp1Chan, MTP1CFG *mtp1Cfg);   /* state 1: copies the config */
UINT32 mtp1CommEnableChan(void *mtp1Chan);    /* state 1 -> 2 when level 1 accepts */
UINT32 mtp1CommDisableChan(void *mtp1Chan);   /* state 2 -> 1 when level 1 accepts */
UINT32 mtp1CommDestroyChan(void *mtp1Chan);   /* state 1; the record stays for its port */
/* State 2: 0 = accepted, MTP1 owns the descriptor until txNotif; else the caller keeps it. */
UINT32 mtp1CommTx(void *mtp1Chan, RXTXD *rxtxd);
/* State 2: empties the transmit ring; each unit comes back later with 0x17000016. */
UINT32 mtp1CommTxAbort(void *mtp1Chan);
UINT32 mtp1CommRxClr(void *mtp1Chan);         /* state 2: clears the FISU filter */
UINT32 mtp1CommStartAerm(void *mtp1Chan, UINT32 threshold);
UINT32 mtp1CommStopAerm(void *mtp1Chan);
UINT32 mtp1CommStartSuerm(void *mtp1Chan);
UINT32 mtp1CommStopSuerm(void *mtp1Chan);
/* State 2: calls suermNotif inside this call when the error-free count has not moved since the
 * previous poll of a running SUERM. */
UINT32 mtp1CommCheckSuerm(void *mtp1Chan);

/* Notification entry points of level 1 and the hardware resource, in the owner task. A port
 * without record or an unowned MTP1 frees the descriptor (logged once) instead of losing it. */
void mtp1CommSuermNotif(UINT32 port);
void mtp1CommAermNotif(UINT32 port);
void mtp1CommRxNotif(UINT32 port, RXTXD *rxtxd, UINT32 status);
void mtp1CommTxNotif(UINT32 port, RXTXD *rxtxd, UINT32 status);

#ifdef __cplusplus
}
#endif
