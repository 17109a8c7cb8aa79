/*
 * Signalling route control (a link became available or unavailable, the destinations that
 * follow) and user flow control (pause, resume, congestion, restart and user-unavailable
 * indications to the bound users), with the access checks that route management uses too.
 */
#ifndef MTP3_SN_SRC_H
#define MTP3_SN_SRC_H

#include "mtp3/sn.h"

/* Entries 2, 3 and 4 of signalling route control, and restart allowed (entry 1, in the form
 * it takes while this point is not restarting). */
void snTrafSRCLnkAv(SnLnkCb *lnk);
void snTrafSRCLnkUnAv(SnLnkCb *lnk);
void snTrafSRCSndStat(SnLnkCb *lnk);
void snTrafSRCRstAllow(SnLnkCb *lnk);

/* User flow control: (DPC, OPC, priority octet, variant). */
void snTrafSFCDstCong(Dpc dpc, Dpc opc, U8 prior, U8 swtch);
void snTrafSFCDstInacc(Dpc dpc, Dpc opc, U8 prior, U8 swtch);
void snTrafSFCDstAcc(Dpc dpc, Dpc opc, U8 prior, U8 swtch);
void snTrafSFCRstBeg(Dpc dpc, Dpc opc, U8 prior, U8 swtch);
void snTrafSFCRstEnd(Dpc dpc, Dpc opc, U8 prior, U8 swtch);
void snTrafSFCUsrUnav(Dpc dpc, Dpc opc, U8 prior, U8 swtch);

/* Access checks. */
Bool snChkSPAccess(SnRteCb *rte, U16 lnkSet);
Bool snChkLnkSetDst(U16 lnkSet);
SnLnkCb *snChkInhLnk(SnRteCb *rte);
Bool snDirectLinksetAvail(Dpc dpc, Dpc opc);
void snChkDst(U16 lnkSet);
void snChkSglDst(U16 lnkSet, Dpc dpc, Dpc opc);
void snChkEmerg(void);
void snClrAllRteSetCong(void);
void snReassignAllRteInst(void);

/* The routes over a link set become accessible (route management's entry for it). */
void snMarkRteAv(U16 lnkSet, Bool flg, Bool bSendResumes);

/* Helpers shared by the procedures: the route to the link's adjacent point, whether this point
 * is restarting, the point code as the log shows it. */
SnRteCb *snAdjRte(const SnLnkCb *lnk);
Bool snRestarting(void);
const char *snPcStr(Dpc pc, U8 pcLen = 0); /* pcLen: the link's dpcLen (0 ITU 14-bit) */
/* A management or test message handed straight to the link's MTP2 (not routed), counted on the
 * link and on the route to its adjacent point; takes mBuf. */
S16 snTxDirect(SnLnkCb *lnk, Buffer *mBuf);

#endif /* MTP3_SN_SRC_H */
