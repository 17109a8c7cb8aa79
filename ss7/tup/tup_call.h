/*
 * Call control inside the layer: what the circuit machine and its call machines share. A call
 * machine ("!cni" incoming, "!cno" outgoing) has no areas of its own: it works on its circuit's
 * configuration, statistics and private area, handed to it in its creation record.
 */
#ifndef TUP_CALL_H
#define TUP_CALL_H

#include "tup.h"
#include "tup_msg.h"

namespace tup {

/* The circuit's states: (base, maintenance part) pairs after CREATED. */
enum CirBase : U16 { B_IDLE = 0, B_BUSY_IN = 1, B_BUSY_OUT = 2, B_OOS_L = 3, B_OOS_R = 4, B_OOS_B = 5 };
enum CirPart : U16 { P_NONE = 0, P_LOC = 1, P_REM = 2, P_BOTH = 3 }; /* LOC and REM are bits */
constexpr U16 cirState(U16 base, U16 part) { return static_cast<U16>(CIR_IDLE + 4 * base + part); }
constexpr U16 cirBase(U16 state) { return static_cast<U16>((state - CIR_IDLE) / 4); }
constexpr U16 cirPart(U16 state) { return static_cast<U16>((state - CIR_IDLE) % 4); }
enum : U16 {
    CIR_IDLE_LOC_BLK = 0x202, CIR_IDLE_REM_BLK = 0x203, CIR_IDLE_BOTH_BLK = 0x204,
    CIR_BUSY_IN = 0x205, CIR_BUSY_OUT = 0x209, CIR_OOS_L = 0x20D, CIR_OOS_R = 0x211, CIR_OOS_B = 0x215
};

/* Circuit events beyond those of tup.h. */
enum : U16 {
    CIR_EV_LBLOCK = 0x201, CIR_EV_LUNBLOCK = 0x202, CIR_EV_LRESET = 0x203, CIR_EV_UBMREQ = 0x204,
    CIR_EV_REFUSE = 0x207, CIR_EV_RECHECK = 0x214, CIR_EV_COTCCF = 0x215, CIR_EV_CBKREQ = 0x216,
    CIR_EV_CONREQ = 0x280, CIR_EV_CONRSP = 0x281, CIR_EV_CNSTREQ = 0x282, CIR_EV_RELREQ = 0x283,
    CIR_EV_RELRSP = 0x284, CIR_EV_CHKPTIND = 0x400, CIR_EV_CALLENDED = 0x480,
    CIR_EV_GRP_REMBLK = 0x500, CIR_EV_GRP_REMUBL = 0x501, CIR_EV_GRP_LOCBLK = 0x502,
    CIR_EV_GRP_LOCUBL = 0x503, CIR_EV_GRP_RESET = 0x504, CIR_EV_GRP_RESETACK = 0x505,
    CIR_EV_GRP_REMOOS = 0x506, CIR_EV_GRP_REMOOSEND = 0x507, CIR_EV_GRP_LOCOOS = 0x508,
    CIR_EV_GRP_LOCOOSEND = 0x509, CIR_EV_GRP_LOCENDED = 0x50A, CIR_EV_GRP_REMENDED = 0x50B
};
/* Received messages as circuit events (the routing's second column). */
enum : U16 {
    CIR_RX_BLO = 0x301, CIR_RX_UBL = 0x302, CIR_RX_RSC = 0x303, CIR_RX_CLF = 0x304, CIR_RX_IAM = 0x305,
    CIR_RX_UBM = 0x306, CIR_RX_GRQ = 0x307, CIR_RX_GSM = 0x308, CIR_RX_SAM = 0x309, CIR_RX_ACC = 0x30A,
    CIR_RX_MPM = 0x30B, CIR_RX_OPR = 0x30C, CIR_RX_MAL = 0x30D, CIR_RX_BLA = 0x30E, CIR_RX_UBA = 0x30F,
    CIR_RX_CSM = 0x310, CIR_RX_RLG = 0x311, CIR_RX_COT = 0x312, CIR_RX_CCR = 0x313, CIR_RX_ACM = 0x314,
    CIR_RX_UNKNOWN = 0x315
};

/* Incoming call: states and events. */
enum : U16 {
    CNI_CREATED = 0x300, CNI_ANSWERED = 0x301, CNI_GRQ_SENT = 0x302, CNI_ACM_SENT = 0x303,
    CNI_ADDR_RCVD = 0x304, CNI_CLF_RCVD = 0x305, CNI_WAIT_COT = 0x306, CNI_COT_FAILED = 0x307,
    CNI_RECHECK = 0x308, CNI_DEAD = 0x309
};
enum : U16 {
    CNI_EV_INIT = 0x300, CNI_EV_PLAIN = 0x301, CNI_EV_COT = 0x302, CNI_EV_CCR = 0x303, CNI_EV_FAIL = 0x304,
    CNI_EV_CLF = 0x200, CNI_EV_CBKREQ = 0x201, CNI_EV_GSM = 0x203, CNI_EV_SAM = 0x204, CNI_EV_ACMREQ = 0x206,
    CNI_EV_ANSREQ = 0x207, CNI_EV_GRQREQ = 0x208, CNI_EV_RELRSP = 0x209, CNI_EV_UBMREQ = 0x20A,
    CNI_EV_OPR = 0x20C, CNI_EV_CCRRX = 0x20E, CNI_EV_RAN = 0x20F, CNI_EV_FOT = 0x210, CNI_EV_CCL = 0x211,
    CNI_EV_ACCREQ = 0x212, CNI_EV_MPMREQ = 0x213, CNI_EV_CSMREQ = 0x214, CNI_EV_T3 = 0x215, CNI_EV_T4 = 0x216,
    CNI_EV_T5 = 0x217, CNI_EV_END = 0x218, CNI_EV_COTRX = 0x219, CNI_EV_CCFRX = 0x21A, CNI_EV_OTHER = 0x21B,
    CNI_EV_CFLREQ = 0x21C, CNI_EV_DROP = 0x400, CNI_EV_RESTORE = 0x500
};

/* Outgoing call: states and events. */
enum : U16 {
    CNO_CREATED = 0x400, CNO_CLF_SENT = 0x401, CNO_ANSWERED = 0x402, CNO_GRQ_RCVD = 0x403,
    CNO_ACM_RCVD = 0x404, CNO_IAM_SENT = 0x405, CNO_WAIT_COT = 0x406, CNO_RECHECK = 0x407,
    CNO_CCF_SENT = 0x408, CNO_DEAD = 0x409
};
enum : U16 {
    CNO_EV_INIT = 0x400, CNO_EV_PLAIN = 0x401, CNO_EV_COT = 0x402, CNO_EV_CCR = 0x403, CNO_EV_FAIL = 0x404,
    CNO_EV_RELREQ = 0x200, CNO_EV_CBK = 0x201, CNO_EV_GSMREQ = 0x203, CNO_EV_SAMREQ = 0x204, CNO_EV_ACM = 0x205,
    CNO_EV_ANSWER = 0x207, CNO_EV_GRQ = 0x208, CNO_EV_RLG = 0x209, CNO_EV_UBM = 0x20A, CNO_EV_MPM = 0x20B,
    CNO_EV_OPR = 0x20C, CNO_EV_MAL = 0x20D, CNO_EV_CSM = 0x20E, CNO_EV_COTCCF = 0x20F, CNO_EV_ACC = 0x210,
    CNO_EV_CSMREQ = 0x211, CNO_EV_T2 = 0x212, CNO_EV_T6 = 0x213, CNO_EV_T7 = 0x214, CNO_EV_IAM = 0x216,
    CNO_EV_END = 0x217, CNO_EV_COTREQ = 0x218, CNO_EV_CCFREQ = 0x219, CNO_EV_CCRREQ = 0x21A, CNO_EV_T1 = 0x21B,
    CNO_EV_T9 = 0x21C, CNO_EV_T10 = 0x21D, CNO_EV_CCRRX = 0x21E, CNO_EV_OTHER = 0x21F, CNO_EV_DROP = 0x400,
    CNO_EV_RESTORE = 0x500
};

/* A call machine's creation record. */
struct cnxDataReq {
    U32 id; /* "!cnx" */
    S16 ccode;
    Buffer *sdu;   /* outgoing: the user's request */
    TupPdu *pdu;   /* incoming: the received message */
    void *stats, *cfg;
    CIRPRIV *priv;
};
constexpr U32 kCnxTag = tag("!cnx");

/* Timers of CIRPRIV by their number (t25a last). */
enum : int { T1 = 0, T2, T3, T4, T5, T6, T7, T8, T9, T10, T11, T12, T13, T14, T15, T16, T17, T18, T19, T25, T25A };

/* TUPCircStats counters, in record order after the date and duration. */
enum Ctr : U32 {
    blockTx, blockAckTx, unblockTx, unblockAckTx, cirResTx, adrCmpltTx, answerTx, contiTx, conChkReqTx, ccfTx,
    fotTx, clfTx, cclTx, rlgTx, cbkTx, ranTx, oprTx, mpmTx, accTx, ubmTx, initAdrTx, infoTx, infoReqTx,
    subsAdrTx, malTx, chargeTx, blockRx, blockAckRx, unblockRx, unblockAckRx, cirResRx, adrCmpltRx, answerRx,
    contiRx, conChkReqRx, ccfRx, fotRx, clfRx, cclRx, rlgRx, cbkRx, ranRx, oprRx, mpmRx, accRx, ubmRx,
    initAdrRx, infoRx, infoReqRx, subsAdrRx, malRx, chargeRx
};
constexpr U32 kStatsCounters = 16; /* record offset of the first counter */

inline TupCircCfg &cirCfgOf(FSMCNTXT *m) { return *static_cast<TupCircCfg *>(m->conf); }
inline CIRPRIV *cirPriv(FSMCNTXT *m) { return static_cast<CIRPRIV *>(m->priv); }
void countUp(FSMCNTXT *m, Ctr c);
U32 counter(FSMCNTXT *m, Ctr c);

/* A timer of the circuit's configuration started (never early; a zero value starts none). */
void startCirTimer(FSMCNTXT *m, int t);
void stopCirTimer(FSMCNTXT *m, int t);

/* A TUP message on the circuit's point codes and CIC to its network SAP. */
void sendMessage(FSMCNTXT *m, const U8 *msg, U32 len);
void sendHeading(FSMCNTXT *m, U8 heading);

/* An SDU to user SAP 0 with the call's numbers; `fill` writes its elements (false: no
 * buffer, or no user SAP 0). */
typedef void (*SduFill)(U8 *wire, const void *arg);
bool indicate(FSMCNTXT *m, U8 evntType, U8 subType, SduFill fill = nullptr, const void *arg = nullptr,
              bool withSuInst = true);
void statusIndication(FSMCNTXT *m, U8 subType);
void fillCon(U8 *wire, const void *con);   /* TupConFields */
void fillCnSt(U8 *wire, const void *cnst); /* TupCnStFields */
/* Call machines: the circuit's areas taken from the record, the circuit told of the end. */
void takeAreas(FSMCNTXT *call, const cnxDataReq *r);
void callEnd(FSMCNTXT *call);
/* The circuit resets itself (local reset), which ends its call. */
void localReset(FSMCNTXT *call);
/* A received message's fields after the heading: octet k (from 1) or 0 past its end. */
inline U8 octetOf(const TupPdu *d, U32 k) { return d != nullptr && k < d->data.pduLen ? d->data.pdu[k] : 0; }
inline bool hasOctets(const TupPdu *d, U32 n) { return d != nullptr && d->data.pduLen >= n + 1; }
/* The user SAP that takes every indication. */
FSMCNTXT *userSap0(FSMCNTXT *m);

/* The request's SDU: its fields (false, and the step's alarm, when its id is not "!SDU"). */
bool sduFields(FsmPair *p, TupSduFields *f, U16 alarm);
void setSduCcode(Buffer *sdu, S16 cc);
S16 sduCcode(Buffer *sdu);

/* The unknown-message alarm. */
void unknownMessage(FSMCNTXT *m);

/* The checkpoint seam: every checkpoint the circuit and its calls send goes here. The mate
 * board's sender plugs in here; until it does, nothing is sent. */
struct TupCheckpoint {
    U32 circuitId;
    U16 cirState, callState;
};
typedef void (*TupCheckpointSink)(const TupCheckpoint &c);
extern TupCheckpointSink tupCheckpointSink;
void checkpoint(FSMCNTXT *cir, U16 callState);

extern const FSM_STATE_TBL cniStates, cnoStates;
extern const StateCells *const cniCells, *const cnoCells;
extern const size_t cniCellCount, cnoCellCount;

} // namespace tup

#endif /* TUP_CALL_H */
