/*
 * The steps the group procedure machines share: their group's areas, the group timers, the
 * circuits of a group by position, the messages they send and the indications they raise.
 */
#ifndef TUP_GXX_H
#define TUP_GXX_H

#include "tup.h"
#include "tup_grpmsg.h"

namespace tup {

/* The group timers' places: in GRPPRIV's tmr (t20 ... t24, t25, t25a, t26 ... t41) and in
 * the configuration's tmr (t20 ... t24, t26 ... t41). */
constexpr int grpTimerAt(int t) { return t <= 24 ? t - 20 : t - 19; }
constexpr int grpTimerCfgAt(int t) { return t <= 24 ? t - 20 : t - 21; }

inline GRPPRIV *gxxPriv(FSMCNTXT *m) { return static_cast<GRPPRIV *>(m->priv); }
inline TupGrpCfg &gxxCfg(FSMCNTXT *m) { return *static_cast<TupGrpCfg *>(m->conf); }

/* The machine's areas from its creation record; false (and the alarm, trace flag 0x10) when
 * the record is not one. */
bool gxxInit(FsmPair *p, U16 alarm, const char *text);
/* Group timer tN of the machine, expiring with `event`. */
void gxxStart(FSMCNTXT *m, int t, U16 event);
void gxxStop(FSMCNTXT *m, int t);
/* The positions of the group (0 .. count - 1 for range 0, 0 .. range otherwise). */
U32 gxxPositions(FSMCNTXT *m);
/* The circuit at position p, or none. */
FSMCNTXT *gxxCircuit(FSMCNTXT *m, U32 p);
/* A group message to the group's network SAP (length octets of `octets`). */
void gxxSend(FSMCNTXT *m, U16 cic, const U8 *octets, U32 len);
/* A status indication of the group's with its range element (entries all 0), or none when
 * there is no buffer: taken before anything is done, so that a step without one changes nothing. */
Buffer *gxxIndication(FSMCNTXT *m, U8 subType, U8 range);
/* The indication with its status entries to the group's user SAP. */
void gxxIndicate(FSMCNTXT *m, Buffer *ind, const U8 *statusMap);
/* The machine ended: destroyed, its pointer cleared, the group told (0x510). */
void gxxEnd(FSMCNTXT *m, GrpKid kid);

} // namespace tup

#endif /* TUP_GXX_H */
