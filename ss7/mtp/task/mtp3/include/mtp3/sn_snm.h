/*
 * Received signalling network management (service indicator 0) for this point: the checks in
 * their order, the dispatch by message type, the rule by which a message names a link, and the
 * table of the procedures it dispatches to. The procedures of changeover, changeback, route
 * management, restart and inhibiting enter their handlers into snTrafOps when installed; a null
 * entry means that step is not taken (a message for it is freed without a report). The message
 * reaches the handlers as a parameter (SnRxMsg).
 */
#ifndef MTP3_SN_SNM_H
#define MTP3_SN_SNM_H

#include "mtp3/sn_codec.h"
#include "mtp3/sn_lac.h"

/* Entries of route management (each takes a link and a destination). */
enum {
    SN_ROUT_INACC = 0, SN_ROUT_DSTINACC, SN_ROUT_TXPROHIB, SN_ROUT_TXALLOW, SN_ROUT_DSTACC,
    SN_ROUT_TXCNTRL, SN_ROUT_TST, SN_ROUT_TXRESTRICT, SN_ROUT_CLPROHIB, SN_ROUT_CLRESTRICT,
    SN_ROUT_CLALLOW, SN_ROUT_EVENTS
};

/* Route management's entries: the link, the destination, and the message that raised the
 * entry (null when none did). */
typedef void (*SnRoutFn)(SnLnkCb *lnk, Dpc dpc, const SnRxMsg *m);
typedef void (*SnLnkFn)(SnLnkCb *lnk);
/* A procedure's handler of a received message. */
typedef void (*SnMsgFn)(SnLnkCb *lnk, const SnRxMsg *m);

/* The procedures the management dispatch and route control reach. A seam: the dispatch's tests
 * put recorders in `rout` and `lac`; snCoInstall, snRmInstall, snRstInstall, snInhInstall and
 * snProcInstall fill it. */
struct SnTrafOps {
    /* link availability rows 6 to 18 (the others are this layer's own; entries 0..5 unused) */
    SnLacCell lac[SN_LAC_EVENTS];
    /* route management (snSRoutEv) */
    SnRoutFn rout[SN_ROUT_EVENTS];
    /* changeover and changeback */
    SnLnkFn cocLnkUnav;
    SnMsgFn chngOvAck, emergChngOvAck, chngBack, chngBackAck;
    SnLnkFn cbcLnkAv, reassignQ;
    /* the failed link's flows and queues moved (changeover's drain) */
    SnLnkFn rerouteTraffic;
    /* MTP restart: TRA, TRW, a link available during the own restart, the own restart begins,
     * a neighbour's restart followed */
    SnLnkFn prcRstAllow, srcRstWait, prcLnkAv, prcSigPRst, srcAdjRst;
    /* route management's shares of route control */
    SnLnkSetCb *(*fndAltLnkSet)(SnRteCb *rte, U16 lnkSet, U8 prior, Bool better);
    void (*actvRestrLinksets)(SnRteCb *rte, Bool cntrlRerout);
    void (*chkCircularRouting)(U16 lnkSet);
    void (*genTFP)(Dpc dst, Dpc opc, Dpc concDpc);
    void (*genTFA)(Dpc dst, Dpc opc, Dpc concDpc);
    void (*startRoutSetTst)(SnRteCb *rte);
};
extern SnTrafOps snTrafOps;

/* Checks and dispatches one message; frees it on every path. */
void snRtrDatInd(SnLnkCb *lnk, Buffer *mBuf);
/* (The link a message names: snNamedLnk, mtp3/sn_co.h.) */

/* Installs snRtrDatInd as the management entry. */
void snSnmInstall(void);

#endif /* MTP3_SN_SNM_H */
