/*
 * SNT, MTP3's user interface: the bind, unbind, unit-data and flow-control requests of the
 * user parts and the confirms and indications MTP3 sends them. The request fields arrive
 * unpacked by the frame; the answers are packed here (the common SNT packers where their layout
 * is MTP3's own).
 */
#ifndef MTP3_SN_UI_H
#define MTP3_SN_UI_H

#include "mtp3/sn_lm.h"
#include "ss7/ss_rt.h"

#define EVTSNTUBNDCFM 9

/* Run-state status codes of the status indication. */
#define SN_STA_PAUSE 1
#define SN_STA_RESUME 2
#define SN_STA_CONG 3
#define SN_STA_RMTUSRUNAV 4
#define SN_STA_RSTBEG 5
#define SN_STA_RSTEND 6
#define SN_STA_CONGCEASED 7
#define SN_STA_PRIMARY 8
#define SN_STA_BACKUP 9
#define SN_STA_STANDALONE 10

#define SN_ALRM_INVSAP 57
#define SN_OWN_ADR 0xFFFF /* cgAdr: the SAP's own point code */

/* Requests. */
S16 SnUiSntBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo srvInfo);
S16 SnUiSntUBndReq(Pst *pst, SuId suId);
S16 SnUiSntUDatReq(Pst *pst, SpId spId, Dpc cgAdr, Dpc cdAdr, SrvInfo srvInfo, LnkSel lnkSel,
                   Priority prior, Buffer *mBuf);
S16 SnUiSntFlcReq(Pst *pst, SpId spId, Action action);

/* Toward the user, by the selector of its post. */
S16 SnUiSntBndCfm(Pst *pst, SuId suId, SpId spId);
S16 SnUiSntUBndCfm(Pst *pst, SuId suId, SpId spId);
S16 SnUiSntUDatInd(Pst *pst, SuId suId, Dpc cgAdr, Dpc cdAdr, SrvInfo srvInfo, LnkSel lnkSel,
                   Buffer *mBuf);
S16 SnUiSntStaInd(Pst *pst, SuId suId, Dpc adr, Dpc opc, Status status, Priority prior);

/* The SLS a user's unit data is routed with (its SAP's variant and SLS length). */
LnkSel snUserSls(const SnSapCb *sap, U8 si, LnkSel lnkSel);
/* The SAP's destination-queue thresholds from its p1..p3 queue lengths. */
void snSapQTable(const SnSapCb *sap, QTABLE *tbl);

/* Installs the procedures above into snHooks. */
void snUiInstall(void);

#endif /* MTP3_SN_UI_H */
