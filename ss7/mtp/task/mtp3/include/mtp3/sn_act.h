/*
 * Link activation and link-set control: two tables of state by event. The link machine brings a
 * link up through MTP2's connect request and takes it down again; the link-set machine keeps
 * the configured minimum of links active. Their link timers (T7, T17, T33) expire here.
 */
#ifndef MTP3_SN_ACT_H
#define MTP3_SN_ACT_H

#include "mtp3/sn.h"

/* Link events (rows of the link machine). */
enum {
    SN_LA_ACT = 0, SN_LA_DEACT, SN_LA_CSS, SN_LA_CNS, SN_LA_CNP, SN_LA_RSTEND, SN_LA_EMERG,
    SN_LA_EMERGEND, SN_LA_LPO, SN_LA_LPR, SN_LA_DLC, SN_LA_CONN, SN_LA_DISC, SN_LA_SLTM,
    SN_LA_SLTA, SN_LA_EVENTS
};
/* Link-set events (rows of the link-set machine). */
enum {
    SN_LS_ACT = 0, SN_LS_DEACT, SN_LS_RSTBEG, SN_LS_RSTEND, SN_LS_LNKACT, SN_LS_LNKFAIL,
    SN_LS_LNKINACT, SN_LS_ACTOTHER, SN_LS_EMERG, SN_LS_EMERGEND, SN_LS_EVENTS
};

/* Connect-request modes toward MTP2. */
#define SN_CON_DLC 0
#define SN_CON_EMERG_DLC 1
#define SN_CON_NORM_DLC 2
#define SN_CON_EMERG 3
#define SN_CON_NORM 4

/* What the link machine needs from the procedures around it; null entries skip the step. A
 * seam: the link machine's tests run it alone (sn_proc.cpp and sn_lac.cpp fill it). */
struct SnActOps {
    /* the activation link test (first SLTM), and a management message with the link's SLC
     * (CSS 40, CNS 56, CNP 72, DLC 24): ROK when routed */
    void (*startLnkTst)(SnLnkCb *lnk);
    S16 (*sendConMsg)(SnLnkCb *lnk, U8 code);
    /* link availability control: link in service, link failed */
    void (*lnkInServ)(SnLnkCb *lnk);
    void (*lnkFailed)(SnLnkCb *lnk);
};
extern SnActOps snActOps;

/* Installs the link machine as the link activation hook and the expiry of link timers. */
void snActInstall(void);

/* Runs the cell of the event and the link's state. */
void snLnkActCntrl(S16 lnkNmb, U8 evnt);
void snLnkActEv(SnLnkCb *lnk, U8 evnt);
/* Runs the cell of the event and the state of the link set's first block: ROK, or 31 when the
 * link set is unknown; 30 when "activate one link" found none. */
S16 snLnkSetCntrl(U16 lnkSetId, U8 evnt);

/* A tested (or Japanese) link enters service: state 2, alarm 3, link set told. `from` names
 * the cause in the log line. */
void snSetLnkActive(SnLnkCb *lnk, const char *from);

/* Expiry of the link timers of this machine (T7, T17, T33; others are logged). */
void snActLnkTmr(PTR cb, S16 evnt);

#endif /* MTP3_SN_ACT_H */
