/*
 * Link availability control: one table of handlers by event row and link state, each cell
 * named by its action. Rows 0 to 5 (in service, failed, remote and local processor outage and
 * recovery) are here; the cells of rows 6 to 18 (changeover orders, inhibiting) call the
 * handlers the changeover and inhibiting procedures enter into snTrafOps.lac, with the message
 * that raised the row.
 */
#ifndef MTP3_SN_LAC_H
#define MTP3_SN_LAC_H

#include "mtp3/sn.h"

enum {
    SN_LAC_INSRV = 0, SN_LAC_FAIL, SN_LAC_RPO, SN_LAC_RPR, SN_LAC_LPO, SN_LAC_LPR,
    SN_LAC_COO, SN_LAC_ECO, SN_LAC_LOCINH, SN_LAC_RMTINH, SN_LAC_INHACK, SN_LAC_INHDEN,
    SN_LAC_UNINHREQ, SN_LAC_RTEUNINH, SN_LAC_UNINH, SN_LAC_UNINHACK, SN_LAC_FORCEUNINH,
    SN_LAC_LOCINHTST, SN_LAC_RMTINHTST, SN_LAC_EVENTS
};

/* flags bit: the link returns from a remote processor outage (read by route control). */
#define SN_LFLG_DEACT 0x1
#define SN_LFLG_RPR 0x4

struct SnRxMsg;
/* A row's handler: the link, and the message that raised the row (null for none). */
typedef void (*SnLacCell)(SnLnkCb *lnk, const SnRxMsg *m);

/* Runs the cell of the row and the link's state ("LnkActCntrl state/event error (%d/%d)" in
 * the error cells). */
void snLnkAvEv(SnLnkCb *lnk, U8 row, const SnRxMsg *m = nullptr);

/* Rows 0 to 5. */
void snTrafLACLnkInSrv(SnLnkCb *lnk);
void snTrafLACLnkFail(SnLnkCb *lnk);
void snTrafLACRmtPrcOut(SnLnkCb *lnk);
void snTrafLACRmtPrcOutSt2(SnLnkCb *lnk);
void snTrafLACRmtPrcRec(SnLnkCb *lnk);
void snTrafLACRmtPrcRecSt2(SnLnkCb *lnk);
void snTrafLACLocPrcOut(SnLnkCb *lnk);
void snTrafLACLocPrcOutSt2(SnLnkCb *lnk);
void snTrafLACLocPrcRec(SnLnkCb *lnk);
void snTrafLACLocPrcRecSt2(SnLnkCb *lnk);

/* Installs the table as the link availability hook and as the link activation's in-service
 * and failed steps. */
void snLacInstall(void);

#endif /* MTP3_SN_LAC_H */
