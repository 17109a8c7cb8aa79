// The MTP1 channel API: how a task module drives SS7 level-1 channels by TSA port number. The
// first task that attaches becomes the single MTP1 owner; MTP1 start-up, the SS7 hardware
// resources and their service events live in that task, and every callback below runs in its
// service loop (never in interrupt context). The kernel exports these functions by name; a
// module imports them like any other kernel function.
#pragma once
#include "rko/mtp1cfg.h"
#include "rko/rxtxd.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The status codes, MTP1CFG with its option bits and the repeat flag are level 1's own
 * (rko/mtp1cfg.h). The names below are the API's spellings of some of them. */
#define MTP1_ERR_NO_TSAPORT MTP1_ERR_NO_PORT     /* no TSA port with this number */
#define MTP1_ERR_TX_ABORTED MTP1_ERR_ABORTED     /* handed back unsent: abort or disable */
#define MTP1_MAX_SU_LEN MTP1_MAX_SU              /* longest signal unit, without its FCS */
#define RXTXD_SS7_REPEAT MTP1_SS7_REPEAT         /* RXTXD_PROT_SS7.flags: repeat until the next */
#define MTP1CFG_FISUFIL MTP1_FISUFIL
#define MTP1CFG_GB MTP1_GB
#define MTP1CFG_EXTSN MTP1_EXTSN
#define MTP1CFG_JTT MTP1_JTT
#define MTP1CFG_FLAGS MTP1_FLAGS
#define MTP1CFG_FLGSHARE MTP1_FLGSHARE
#define MTP1CFG_FISU MTP1_FISU
#define MTP1CFG_SUFILTER MTP1_SUFILTER
#define MTP1CFG_ERRMON MTP1_ERRMON
#define MTP1CFG_EM_ALIGN MTP1_EM_ALIGN

#define MTP1_NUM_CHAN_SLOTS 256u  /* channel records by port number 0..255 */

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

#ifdef __cplusplus
}
#endif
