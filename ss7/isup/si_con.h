/* Call control: the dispatcher of the two call machines and the handlers both tables share. */
#ifndef SI_CON_H
#define SI_CON_H

#include "si.h"
#include "si_conhnd.h"

typedef S16 (*SiConFn)(SiCon *con);

enum { SI_CON_NMB_EVNTS = 39, SI_INC_NMB_STATES = 11, SI_OUT_NMB_STATES = 13 };

/* row after row: entry = event x states + state */
extern const SiConFn siConInc[SI_CON_NMB_EVNTS * SI_INC_NMB_STATES];
extern const SiConFn siConOut[SI_CON_NMB_EVNTS * SI_OUT_NMB_STATES];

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

S16 siIgnore(SiCon *con);
S16 siIncUNXMSG(SiCon *con);
S16 siIncUNXEVT(SiCon *con);
S16 siOutUNXMSG(SiCon *con);
S16 siOutUNXEVT(SiCon *con);
S16 siOutError(SiCon *con);

#endif /* SI_CON_H */
