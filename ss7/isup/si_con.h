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

S16 siIgnore(SiCon *con);
S16 siIncUNXMSG(SiCon *con);
S16 siIncUNXEVT(SiCon *con);
S16 siOutUNXMSG(SiCon *con);
S16 siOutUNXEVT(SiCon *con);
S16 siOutError(SiCon *con);

#endif /* SI_CON_H */
