/*
 * The signalling link test (SLTM, SLTA) of every non-Japanese link, and the Japanese route
 * test (SRT answered by SRA or USN), with their timers T32, T34 and TSRT.
 */
#ifndef MTP3_SN_LT_H
#define MTP3_SN_LT_H

#include "mtp3/sn_codec.h"

#define SN_TMR_T32 32
#define SN_TMR_T34 34
#define SN_TMR_TSRT 46
#define SN_SRT_SEND_FAIL 30
#define SN_SRT_NO_LINK 31
#define SN_SRT_ENC_FAIL 25

/* A route test awaits its answer. */
extern Bool srtActive;

/* Sends one SLTM on the link (or, at maxSLTtry without an answer, deactivates it). */
void snSendSltm(SnLnkCb *lnk);
/* A received test message (service indicator 1, or 2 on ANSI links) for this point; frees it. */
void snRtrTstDatInd(SnLnkCb *lnk, Buffer *mBuf);
/* The link machine's cells of a received SLTM (states 1 and 2) and SLTA (state 1, state 2):
 * they read the message being handled by snRtrTstDatInd. */
void snSltmRx(SnLnkCb *lnk);
void snSltaRxSt1(SnLnkCb *lnk);
void snSltaRxSt2(SnLnkCb *lnk);
/* The layer manager's route test: ROK when sent (TSRT started), 30 when it could not be sent
 * or routed, 31 when no link of the link set is in service, 25 when it could not be encoded. */
S16 snSendSRT(SnRteCb *rte, U32 dpc);
/* The answer to an SRT for a destination without a route, on the Japanese link it came in. */
void snSendUSN(SnLnkCb *lnk, Dpc opc, Dpc dpc, U8 sls);
/* The USN code for an unknown destination, seen from the link's own point code. */
U8 snUsnCode(Dpc ownPc, Dpc dpc);

/* Installs the test-message entry and the expiries of T32, T34 and TSRT. */
void snLtInstall(void);

#endif /* MTP3_SN_LT_H */
