/* Call control: the dispatcher of the two call machines and the handlers both tables share. */
#ifndef SI_CON_H
#define SI_CON_H

#include "si.h"
#include "si_conhnd.h"

/* A cell of a call machine: the call and the leg the event happened on. */
typedef S16 (*SiConFn)(SiCon *con, SiConLeg &leg);

/* The events of both machines: 0-24 are the received messages by their message index (FAA, FRJ
 * and the rest of the facility family all arrive as SI_CE_FAC, the index in evntType), then the
 * user's requests, the circuit reset under the call and its blocking. */
enum SiConEv : U8 {
    SI_CE_ACM, SI_CE_ANM, SI_CE_CMC, SI_CE_CMR, SI_CE_CMRJ, SI_CE_CPG, SI_CE_CFN, SI_CE_CON,
    SI_CE_COT, SI_CE_CCR, SI_CE_FAA, SI_CE_FRJ, SI_CE_FAC, SI_CE_FOT, SI_CE_INF, SI_CE_INR,
    SI_CE_IAM, SI_CE_REL, SI_CE_RLC, SI_CE_RES, SI_CE_SAM, SI_CE_SUS, SI_CE_USR, SI_CE_CRM,
    SI_CE_CRA,
    SI_CE_CONREQ, SI_CE_CONRSP, SI_CE_CNSTREQ, SI_CE_RELREQ, SI_CE_RELRSP, SI_CE_DATREQ,
    SI_CE_SUSPREQ, SI_CE_RESMREQ, SI_CE_FACREQ, SI_CE_FACRSP, SI_CE_STAREQ,
    SI_CE_RESET,   /* a circuit reset under the call, resDir set first */
    SI_CE_BLOCKED, /* the call's circuit became blocked */
    SI_CE_UNUSED,  /* never raised: no cell */
    SI_CON_NMB_EVNTS
};

/* The incoming leg's states (incC.conState). */
enum SiIncSt : U8 {
    SI_INC_IDLE,
    SI_INC_WAIT_COT,     /* IAM with a continuity check, or CCR answered: awaiting COT */
    SI_INC_WAIT_ACM,     /* IAM offered to the user: awaiting its address complete */
    SI_INC_WAIT_ANM,     /* ACM sent: awaiting the user's answer */
    SI_INC_ANSWERED,
    SI_INC_SUSPENDED,
    SI_INC_WAIT_RLC,     /* REL sent, or a local circuit reset: awaiting RLC */
    SI_INC_WAIT_RELRSP,  /* REL received and indicated: awaiting the user's response */
    SI_INC_WAIT_BOTH,    /* REL received and REL sent: awaiting RLC and the user's response */
    SI_INC_CRM_COT,      /* CRM received with a continuity check */
    SI_INC_CRM_READY,    /* CRM received and ready: awaiting the IAM */
    SI_INC_NMB_STATES
};

/* The outgoing leg's states (outC.conState). */
enum SiOutSt : U8 {
    SI_OUT_IDLE,
    SI_OUT_WAIT_COT,     /* IAM sent with a continuity check: awaiting the user's result */
    SI_OUT_WAIT_ACM,     /* IAM sent: awaiting ACM, CON or ANM */
    SI_OUT_WAIT_ANM,     /* ACM received: awaiting answer */
    SI_OUT_ANSWERED,
    SI_OUT_SUSPENDED,
    SI_OUT_WAIT_RLC,     /* REL sent, or a local circuit reset: awaiting RLC */
    SI_OUT_WAIT_RELRSP,  /* REL received and indicated: awaiting the user's response */
    SI_OUT_WAIT_BOTH,    /* REL received and REL sent */
    SI_OUT_CRM_COT,      /* CRM sent with a continuity check pending, no CRA yet */
    SI_OUT_CRA_COT,      /* CRA received, continuity check pending */
    SI_OUT_WAIT_CRA,     /* CRM sent, continuity done or not required: awaiting CRA */
    SI_OUT_CRA_READY,    /* CRA received and continuity done: the user may send the IAM */
    SI_OUT_NMB_STATES
};

/* the names the traces and logs print; "?" out of range */
const char *siConEvName(U8 ev);
const char *siIncStName(U8 st);
const char *siOutStName(U8 st);

extern const SiConFn siConInc[SI_CON_NMB_EVNTS][SI_INC_NMB_STATES];
extern const SiConFn siConOut[SI_CON_NMB_EVNTS][SI_OUT_NMB_STATES];

/* Runs `event` on the leg of `con` whose circuit id is `cirId` (the incoming leg first); a
 * circuit of neither leg is logged (513). Returns ROK. */
S16 siActDat(U32 cirId, SiCon *con, U8 event);

/* Helpers of the leg handlers; `cir` is the leg's circuit, `legBit` its timer-event bit (1
 * incoming, 2 outgoing). siConReady: false when the MTP3 or user block, or (with noCir non-zero)
 * the circuit is missing, each logged with its own error number under the handler's name. */
bool siConReady(SiCon *con, const SiCirCb *cir, const char *name, ErrCode noM, ErrCode noT,
                ErrCode noCir);
void siConSend(SiCon *con, SiCirCb *cir, U8 type, SiAllPdus *pdu);
void siConStopLegTmrs(SiCon *con, S16 legBit);

/* Call-timer events: a leg's event is its base plus the leg bit (1 incoming, 2 outgoing). */
enum : S16 { SI_T1_BASE = 16, SI_T33_BASE = 20, SI_T2_BASE = 32, SI_T5_BASE = 80,
             SI_T6_BASE = 96, SI_T7_BASE = 112, SI_T16_BASE = 256, SI_T17_BASE = 272 };
enum : S16 { SI_TMR_T27 = 27, SI_TMR_T31 = 29, SI_TMR_T34 = 32, SI_TMR_TCRM = 37,
             SI_TMR_TCRA = 38, SI_TMR_TCCR = 40, SI_TMR_T8 = 67, SI_TMR_T9 = 115,
             SI_TMR_TEX = 119 };

/* Releases and indications of one leg (si_rel.cpp); the leg is the incoming one when cirId is
 * its circuit id, else the outgoing one. */
SiConLeg &siConLeg(SiCon *con, U32 cirId);
S16 siConLegBit(const SiCon *con, const SiConLeg &leg);
void siConErrInd(SiCon *con, const SiConLeg &leg, U8 cause);
/* The automatic congestion level into the REL body p (unless disabled), and the alarm of a
 * received one (the call's pduSp). */
void siConAcl(SiCon *con, SiAllPdus *p);
void siConAclAlarm(SiCon *con, const SiConLeg &leg);
/* REL with body p on the leg: a copy kept for T1, T1 and T5 started. One already outstanding:
 * error indication 111 and nothing sent (RFAILED). */
S16 siConSendRel(SiCon *con, SiConLeg &leg, SiAllPdus *p);
/* REL with `cause` toward the network: state 6; with the user told: state 8 (a user) and a
 * release indication. */
S16 siGenRelLw(U32 cirId, SiCon *con, U8 cause);
S16 siGenRelUpLw(U32 cirId, SiCon *con, U8 cause);
/* Reattempt indication with `cause`; the leg's timers stop. */
S16 siGenReatInd(U32 cirId, SiCon *con, U8 cause);
/* Status event `evntType` for the leg's circuit, as circuit supervision gives it (siGenCirEvnt of
 * si_sup.h: to the user of the circuit's variant, none while its destination is unreachable). */
void siGenCirEvnt(SiCirCb *cir, U8 eventType);

/* A facility reject answering the facility request `far` received on `cir`, with `cause`: on
 * the circuit's call when it has one, else on the network SAP `n` with `sls` (si_facrej.cpp). */
void siGenFacRej(SiCb *n, SiCirCb *cir, LnkSel sls, const SiCauseDgn &cause, const SiAllPdus *far);

void siConCirEvnt(SiCon *con, const SiConLeg &leg, U8 evntType);

S16 siIgnore(SiCon *con, SiConLeg &leg);
S16 siIncUNXMSG(SiCon *con, SiConLeg &leg);
S16 siIncUNXEVT(SiCon *con, SiConLeg &leg);
S16 siOutUNXMSG(SiCon *con, SiConLeg &leg);
S16 siOutUNXEVT(SiCon *con, SiConLeg &leg);
S16 siOutError(SiCon *con, SiConLeg &leg);

#endif /* SI_CON_H */
