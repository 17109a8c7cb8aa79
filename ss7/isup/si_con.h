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

S16 siIgnore(SiCon *con);
S16 siIncUNXMSG(SiCon *con);
S16 siIncUNXEVT(SiCon *con);
S16 siOutUNXMSG(SiCon *con);
S16 siOutUNXEVT(SiCon *con);
S16 siOutError(SiCon *con);

#endif /* SI_CON_H */
