/*
 * MTP3's frame, layer management and reporting: initialisation and activation, the run state,
 * configuration, the status, alarm and trace builders, the status senders toward users and the
 * checkpoint sender. The procedures still to come plug in through SnHooks.
 */
#ifndef MTP3_SN_LM_H
#define MTP3_SN_LM_H

#include "mtp3/sn.h"
#include "ss7/snt.h"

/* Events at MTP3 beside the LSN ones. */
#define EVTSNCHKPT 78
#define EVTSNTXSTAIND 58
#define EVTSSPOOLDEP 145

/* SNT status codes toward users. */
#define SN_STA_PAUSE 1
#define SN_STA_RESUME 2
#define SN_STA_CONG_CEASED 7
#define SN_STA_PRIMARY 8
#define SN_STA_BACKUP 9
#define SN_STA_STANDALONE 10

/* Layer-manager alarm events of failed requests. */
#define SN_ALRM_CFG 64
#define SN_ALRM_STA 65
#define SN_ALRM_STS 66
#define SN_ALRM_CNTRL 67
#define SN_EVT_BADEVT 68 /* unknown event at the activation function */

/* Element types of the raisers. */
#define SN_ELM_SAP 3
#define SN_ELM_LNK 5
#define SN_ELM_RTE 10

/* Checkpoint items. */
#define CHKPT_LNK 1
#define CHKPT_LNKSET 2
#define CHKPT_RTE 3
#define CHKPT_RESYNC_REQ 4
#define CHKPT_CONTINUE 5
#define CHKPT_BATCH_END 6
#define CHKPT_RESYNC_END 7
#define CHKPT_LEN 20
#define CHKPT_VERSION 1
#define CHKPT_P_STATE 1

/*
 * What the procedures still to come provide; each entry may be null until its procedure is there.
 * A null entry means the step is not taken (activation events are then reported and freed). A
 * seam: the tests put their doubles of MTP2, the layer manager and the user here. The
 * installers (snProcInstall and those it calls, sn_frame.cpp) say who fills each entry.
 */
struct SnHooks {
    /* SDT toward MTP2: the bind request ends the link configuration */
    S16 (*sdtBndReq)(Pst *pst, SuId suId, SpId spId);
    /* link deactivation of a mate board's link when its mate is lost (link-set control) */
    void (*deactivateLnk)(SnLnkCb *lnk);
    /* the checkpoint manager told of a role or mate-link change */
    void (*manageCheckpoint)(U8 event);
    /* supervision timers restarted on becoming primary */
    void (*checkOnPrimary)(void);
    /* status and trace indications to the layer manager */
    void (*staInd)(Pst *pst, SnMngmt *usta);
    void (*trcInd)(Pst *pst, SnMngmt *trc);
    /* the user requests, their fields read off the message (the user interface's procedures) */
    S16 (*bndReq)(Pst *pst, SuId suId, SpId spId, SrvInfo srvInfo);
    S16 (*ubndReq)(Pst *pst, SuId suId);
    S16 (*udatReq)(Pst *pst, SpId spId, Dpc cgAdr, Dpc cdAdr, SrvInfo srvInfo, LnkSel lnkSel,
                   Priority prior, Buffer *mBuf);
    S16 (*flcReq)(Pst *pst, SpId spId, Action action);
    /* a checkpoint item from the mate MTP3 */
    void (*rcvCheckpoint)(U8 itemType, U8 property, U32 itemNumber, U32 value, U32 affectedDpc,
                          U32 opc);
    /* the events from MTP2 (the SDT confirms and indications) */
    S16 (*event)(Pst *pst, Buffer *mBuf);
    /* link removal: the queued traffic rerouted, a standby link activated, the destinations
     * checked once no link is active, and the disconnect request to MTP2 */
    void (*rerouteLnk)(SnLnkCb *lnk);
    void (*activateLnk)(SnLnkCb *lnk);
    void (*checkDestinations)(U16 lnkSet);
    S16 (*discReq)(Pst *pst, SpId spId, Reason reason);
    /* routing (a user's unit data is type 2, `sp` its SAP) and the resumes a bound user gets */
    S16 (*routeMsg)(void *sp, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8 msgType,
                    void *ptr, U8 type);
    void (*genResumes)(SnSapCb *sap, Bool bAlarm);
    /* SDT data request toward the link's MTP2 (takes the message) */
    S16 (*sdtDatReq)(Pst *pst, SpId spId, Buffer *mBuf);
    /* the answer to MTP2's flow-control indication */
    S16 (*sdtFlcRsp)(Pst *pst, SpId spId, Action action, U8 level);
    /* the link activation and link availability state machines, by event */
    void (*lnkActEvt)(SnLnkCb *lnk, U8 evnt);
    void (*lnkAvailEvt)(SnLnkCb *lnk, U8 evnt);
    /* a received management (service indicator 0) or test (1, 2) message for this point; the
     * procedure frees it */
    void (*snmInd)(SnLnkCb *lnk, Buffer *mBuf);
    void (*tstInd)(SnLnkCb *lnk, Buffer *mBuf);
    /* the answers to MTP2's disconnect and status indications, and the unbind of a link being
     * removed */
    S16 (*sdtDiscRsp)(Pst *pst, SpId spId);
    S16 (*sdtStaRsp)(Pst *pst, SpId spId, U32 status);
    S16 (*sdtUBndReq)(Pst *pst, SpId spId, Reason reason);
    /* changeover's share of MTP2's status and data confirms (BSNT, retrieval); a null entry
     * logs the confirm and frees its message */
    S16 (*sdtStaCfm)(SnLnkCb *lnk, S16 action, U32 status);
    S16 (*sdtDatCfm)(SnLnkCb *lnk, U8 status, Buffer *mBuf);
};

/* Removes a configured link (a control request): ROK, or RFAILED when its link set is not
 * found. */
S16 snRmvLnk(SnLnkCb *lnk);
extern SnHooks snHooks;

/* Module start: after MTP2 is registered (entity 21 with heartbeats and run-state events). */
S16 snRegister(Inst board);
/* After the lower layers are configured: "MTP3: Ready...", the run state starts. */
void snReady(void);
/* The error-text hook's answer for MTP3's numbers (null for others). */
const char *snEmsg(U32 errcode);

S16 snActvInit(Ent ent, Inst inst, Region region, Reason reason);
S16 snActvTskNew(Pst *pst, Buffer *mBuf);

/* Layer management. */
S16 SnMiLsnCfgReq(Pst *pst, SnMngmt *cfg);
void snCfgInit(void); /* a new task: no queue tick registered yet */
void snLsnConfirm(Pst *req, Event evnt, SnMngmt *m);

/* Reporting (builders). */
void snGenStaMngmt(U8 sapType, S16 id, Dpc dpc, Dpc opc, U16 event);
void snMngmtAlrm(Header *hdr, U16 event);
void snTrcBuf(U8 evnt, SnLnkCb *lnk, Buffer *mBuf);
/* Set once any link's trace is switched on: transmitted messages then look for their link. */
extern Bool snLnkTrcSeen;

/* The extended-status switch of a user SAP. */
S16 SnUiSntXStaReq(Pst *pst, SpId spId, U8 on);

/* Users. */
void snUsersStaInd(Dpc dpc, Dpc opc, Status status, Priority prior);
S16 snPkUiSntXStaInd(Pst *pst, SuId suId, U16 status, U16 link);

/* Checkpoints toward the mate board's MTP3; the sender keeps a copy of the last item it sent. */
struct SnChkPtItem {
    U8 itemType, property;
    U32 itemNumber, value, affectedDpc, opc;
};
extern SnChkPtItem snLastChkPt;
void snSendCheckpoint(U8 itemType, U8 property, U32 itemNumber, U32 value, U32 affectedDpc,
                      U32 opc);
/* A route's state as the mate reads it: the DPC as the item number, the OPC beside it. */
void snSendRteStateCheckpoint(const SnRteCb *r);

/* Binds a link (T40 and the bind request). */
void snBindLnk(SnLnkCb *lnk);

/* printf-style SPrint. */
void snPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#endif /* MTP3_SN_LM_H */
