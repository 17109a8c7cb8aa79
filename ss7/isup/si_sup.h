/* Circuit and circuit-group supervision: the procedure tables, the messages they send, their
 * counters and the status events they give the user. */
#ifndef SI_SUP_H
#define SI_SUP_H

#include "si_acnt.h"
#include "si_exit.h"

/* message types of circuit and group supervision */
enum : U8 {
    SI_MT_RLC = 0x10, SI_MT_RSC = 0x12, SI_MT_BLO = 0x13, SI_MT_UBL = 0x14, SI_MT_BLA = 0x15,
    SI_MT_UBA = 0x16, SI_MT_GRS = 0x17, SI_MT_CGB = 0x18, SI_MT_CGU = 0x19, SI_MT_CGBA = 0x1A,
    SI_MT_CGUA = 0x1B, SI_MT_GRA = 0x29, SI_MT_CQM = 0x2A, SI_MT_CQR = 0x2B, SI_MT_UCIC = 0x2E,
    SI_MT_CFN = 0x2F, SI_MT_CVR = 0xEB, SI_MT_CVT = 0xEC
};

/* Circuit supervision as two machines (si_cirsup.cpp): local blocking by lBlkState, remote
 * blocking by rBlkState, a row per event, one cell each. */
enum SiLocEv : U8 { SI_LOC_BLKREQ, SI_LOC_UBLREQ, SI_LOC_BLA, SI_LOC_UBA, SI_LOC_EVENTS };
enum SiRmtEv : U8 { SI_RMT_BLO, SI_RMT_UBL, SI_RMT_BLKRSP, SI_RMT_UBLRSP, SI_RMT_EVENTS };
enum : U8 { SI_LOC_STATES = 4, SI_RMT_STATES = 4 };
typedef void (*SiCirCell)(SiCirCb *cir);
extern const SiCirCell siLocBlkTbl[SI_LOC_EVENTS][SI_LOC_STATES];
extern const SiCirCell siRmtBlkTbl[SI_RMT_EVENTS][SI_RMT_STATES];

/* the bits of cirBlkState */
enum : U8 { SI_LOC_MAINT = 0x01, SI_RMT_MAINT = 0x02, SI_LOC_HW = 0x10, SI_RMT_HW = 0x20 };

/* SiCirSts: seventeen transmitted counters, then the same received, then the group messages
 * discarded on the range's first circuit (for a range or variant limit, a missing SAP, a state
 * that does not take them); the reply carries all 35, readers of the first 34 see the same */
enum {
    SI_CS_BLO, SI_CS_BLA, SI_CS_UBL, SI_CS_UBA, SI_CS_RSC, SI_CS_CGB, SI_CS_CGBA, SI_CS_CGU,
    SI_CS_CGUA, SI_CS_CQM, SI_CS_CQR, SI_CS_GRS, SI_CS_GRA, SI_CS_UPT, SI_CS_UPA, SI_CS_CVT,
    SI_CS_CVR, SI_CS_RX = 17, SI_CS_GRPDISC = 34, SI_CS_COUNT = 35
};
/* SiNSAPSts: 37 transmitted counters (adrCmpltTx .. appTransTx), then 38 received */
enum {
    SI_NS_REL_TX = 14, SI_NS_RLC_TX = 16, SI_NS_UCIC_TX = 26, SI_NS_EXIT_TX = 29, SI_NS_RX = 37
};

inline void siCirCount(SiCirCb *cir, int idx)
{
    if (cir != nullptr && cir->sts != nullptr)
        cir->sts->cnt[idx]++;
}

/* A circuit procedure, called with the circuit and the received message or request body (may be
 * null for the circuit procedures, which do not read it). */
typedef S16 (*SiCirPrcFn)(SiCirCb *cir, SiAllPdus *pdu);
extern const SiCirPrcFn siCirProc[10];   /* codes 20-29 */
extern const SiCirPrcFn siCirGrProc[14]; /* codes 28-41 */

S16 siCirBlkReq(SiCirCb *cir, SiAllPdus *pdu);
S16 siCirUnBlkReq(SiCirCb *cir, SiAllPdus *pdu);
S16 siCirGrBlkReq(SiCirCb *cir, SiAllPdus *pdu);

/* A status indication of `eventType` about the circuit to the user of its variant; none while
 * the destination is flow controlled or its user part unavailable. */
void siGenCirEvnt(SiCirCb *cir, U8 eventType);
/* A call on `cir` given up without signalling: its timers stop, the active leg (the incoming
 * one first) is cleared, the user hears status event 38 and the circuit is left idle
 * (calProcStat 12). Nothing without a call. */
void siDropCirCall(SiCirCb *cir);

/* Messages of the circuit's own variant toward its far end (no network SAP: RFAILED). */
S16 siGenCirMsg(SiCirCb *cir, U8 msgType);
S16 siGenRelCMsg(SiCirCb *cir);
S16 siGenUneqCirMsg(U32 cic, Dpc opc, Dpc dpc, S16 swtch);

/* The status code of the circuit for the layer manager (1 unequipped, else by its two blocking
 * states). */
U8 siCirTransState(const SiCirCb *cir);

/* Circuit validation (ANSI): the test started here (management action 13), a test received
 * (answered with a response) and a response received (alarm 23 success, 22 failure); the tVal
 * expiry sends the test once more, then gives up with alarm 22. */
S16 siCirValReq(SiCirCb *cir);
S16 siCirValTst(SiCirCb *cir, SiAllPdus *pdu);
S16 siCirValRsp(SiCirCb *cir, SiAllPdus *pdu);
void siTmrTValExp(SiCirCb *cir);
/* A CVT for a CIC that is not configured: answered with a failed validation response. */
void siValUnknown(SiCb *n, U32 cic, Dpc opc, Dpc dpc, LnkSel sls);

/* A message traced to the layer manager under trace bit 0x100 (evnt 11 sent, 12 received, the
 * CIC in front), and counted by its type on its way out (the CIC in front) or in (taken off). */
void siMsgTrace(const SiCb *n, Buffer *mBuf, Dpc opc, Dpc dpc, U8 evnt);
void siMsgCount(SiCb *n, Buffer *mBuf, bool rx);
void siTrcBuf(Dpc opc, Dpc dpc, U8 evnt, U8 sapType, Buffer *mBuf);

/* A received message whose type the variant does not know, while raw messages are on: what the
 * codec did not consume goes to the user of the circuit's variant. */
void siRawMsgInd(SiCb *n, SiCirCb *cir, const MfMsgCtl *c, Buffer *mBuf);

/* A UCIC received for a configured circuit, in the variant `swtch` of its network SAP. */
void siPrcUneqMsg(SiCirCb *cir, S16 swtch);

/* A received pass-along message (from its type on) relayed to the call's other leg; takes the
 * buffer. */
S16 siGenPslg(SiCirCb *cir, SiCon *con, Buffer *mBuf);

/* A received message about the call on the circuit that no call machine takes (indices 30, 32,
 * 43-45, 56, 64-66 and 255): TRUE when it was one of them (handled, or dropped without a call). */
bool siRxCallMsg(SiCirCb *cir, U8 idx, SiAllPdus *pdu);

/* The next batch of a group reset (tGRES expiry). */
void siGrResTmrExp(SiCirGrp *grp);

/* The circuit of range position `i` after `first` (same OPC and DPC); null when none. */
SiCirCb *siGrpCir(const SiCirCb *first, U32 i);

#endif /* SI_SUP_H */
