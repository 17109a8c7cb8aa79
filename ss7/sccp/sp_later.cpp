/*
 * Entries of the service, protocol and redundancy parts that the frame dispatches to. Until each
 * part is built its entry logs what arrived and frees the buffer it was given (an event without a
 * buffer frees nothing).
 */
#include "sp.h"

namespace {
void later(const char *what, Event ev, Buffer *m)
{
    SLogError(4, 19000, ev, what);
    if (m != nullptr)
        SPutMsg(m);
}
} // namespace

void SpLiSntFlcInd(Pst *pst, SuId, S16) { later("SCCP: MTP3 flow control not handled yet", pst->event, nullptr); }
void SpLiSntStaInd(Pst *pst, SuId, Dpc, Dpc, S16, Priority)
{
    later("SCCP: MTP3 status not handled yet", pst->event, nullptr);
}
void spLaterReq(Pst *pst, Buffer *m) { later("SCCP: service request not handled yet", pst->event, m); }
void spRsmProcEvent(Event ev, Buffer *m) { later("SCCP: redundancy event not handled yet", ev, m); }

/* The redundancy machine starts in the initial state with the mate isolated. */
void spRsmInit()
{
    spCb.runState = 0;
    spCb.mateState = 0;
}
