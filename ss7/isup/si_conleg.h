/* What the two call machines share on their own leg (si_conleg.cpp). */
#ifndef SI_CONLEG_H
#define SI_CONLEG_H

#include "si_con.h"

#include <initializer_list>

/* ISUP message types the call machines send */
enum : U8 {
    SI_MT_IAM = 0x01, SI_MT_SAM = 0x02, SI_MT_INR = 0x03, SI_MT_INF = 0x04, SI_MT_COT = 0x05,
    SI_MT_ACM = 0x06, SI_MT_CON = 0x07, SI_MT_FOT = 0x08, SI_MT_ANM = 0x09, SI_MT_REL = 0x0C,
    SI_MT_SUS = 0x0D, SI_MT_RES = 0x0E, SI_MT_RLC = 0x10, SI_MT_CCR = 0x11, SI_MT_BLO = 0x13,
    SI_MT_CMR = 0x1C, SI_MT_CMC = 0x1D, SI_MT_CMRJ = 0x1E, SI_MT_FAR = 0x1F, SI_MT_FAA = 0x20,
    SI_MT_FRJ = 0x21, SI_MT_FAD = 0x22, SI_MT_FAI = 0x23, SI_MT_LPA = 0x24, SI_MT_CPG = 0x2C,
    SI_MT_USR = 0x2D, SI_MT_OLM = 0x30, SI_MT_NRM = 0x32, SI_MT_FAC = 0x33, SI_MT_IDR = 0x36,
    SI_MT_IRS = 0x37, SI_MT_SGM = 0x38, SI_MT_CRA = 0xE9, SI_MT_CRM = 0xEA, SI_MT_CHG = 0xFE
};

/* How a sent message's call reference is filled while the call exchanges them: the leg's remote
 * one (else the local one), always the local one, the remote one at the circuit's DPC, or not. */
enum SiRefMode { SI_REF_LEG, SI_REF_LOCAL, SI_REF_CIRDPC, SI_REF_NONE };

/* The variants of the call's network SAP and user SAP; -1 without the SAP. */
S16 siConNetSw(const SiCon *con);
S16 siConUserSw(const SiCon *con);
/* The variants with circuit reservation (CRM, CRA): the ANSI ones, BICC's included. */
bool siAnsiRes(S16 sw);

/* The cells both machines share (siLeg..., si_conleg.cpp) run on either leg: the checks of
 * siConReady with the leg's own error numbers, and the leg's own unexpected-message and
 * unexpected-request handlers. */
struct SiLegErrs {
    ErrCode noM, noT, noCir;
};
bool siLegReady(SiCon *con, const SiConLeg &leg, const char *name, SiLegErrs inc, SiLegErrs out);
S16 siLegUnxMsg(SiCon *con, SiConLeg &leg);
S16 siLegUnxReq(SiCon *con, SiConLeg &leg);

SiAllPdus *siConBody(SiCon *con);
SiCallRef *siCallRefOf(SiAllPdus *p, U8 type);
void siConLearnRef(SiCon *con, SiConLeg &leg, U8 type);
/* `type` with body p (null: none) on the leg's circuit, the call reference by `mode` */
void siConSendRef(SiCon *con, SiConLeg &leg, U8 type, SiAllPdus *p, SiRefMode mode);

/* indications to the call's user with the call's body */
void siConCnSt(SiCon *con, const SiConLeg &leg, U8 evntType);
void siConSta(SiCon *con, const SiConLeg &leg, U8 evntType, bool withBody, U32 suInstId);
void siConRelInd(SiCon *con, const SiConLeg &leg);
void siConRelCfm(SiCon *con, const SiConLeg &leg); /* nothing without a user */

/* suspend and resume: received (state 4 or already 5), and the user's */
bool siConNetInit(SiCon *con, U8 type);
void siConSusRx(SiCon *con, SiConLeg &leg, bool inState4, bool noUserTimer);
void siConResRx(SiCon *con, SiConLeg &leg);
void siConSusReq(SiCon *con, SiConLeg &leg, bool inState4);
void siConResReq(SiCon *con, SiConLeg &leg);

/* facility, user-to-user and data */
U8 siFacEvnt(U8 msgIdx);
void siConFacRx(SiCon *con, const SiConLeg &leg);
void siConEndToEnd(SiCon *con, SiConLeg &leg, U8 type, SiAllPdus *p);
bool siConFacReq(SiCon *con, SiConLeg &leg); /* false: event type without a message, cause 111 */
void siConFacRsp(SiCon *con, SiConLeg &leg);
void siConDatReq(SiCon *con, SiConLeg &leg);
void siConUsrRx(SiCon *con, const SiConLeg &leg);

/* call modification: a CMC or CMRJ answers an outstanding request (false: none outstanding) */
bool siConModRx(SiCon *con, SiConLeg &leg, U8 type, U8 evntType);
void siConCmrRx(SiCon *con, SiConLeg &leg);

bool siUsrIn(S16 sw, std::initializer_list<S16> set);
void siConInrReq(SiCon *con, SiConLeg &leg);

/* event 36 by resDir: 2 waits for the reset's acknowledgement (T16, T17), 1 and 3 detach the leg
 * (the circuit's calProcStat then set to procStatOnClear unless 0) */
void siConResetLeg(SiCon *con, SiConLeg &leg, bool stopTimers, U8 procStatOnClear);

#endif /* SI_CONLEG_H */
