/*
 * Entries of the service and protocol parts that the frame dispatches to. Until each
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

void spLaterReq(Pst *pst, Buffer *m) { later("SCCP: service request not handled yet", pst->event, m); }
