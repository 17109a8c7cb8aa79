// The echo test module: one layer, entity 40, that answers every host request on the channel it
// came from with the same event and content. Event 0x10 asks for the layer's run-state event
// (0 before any), event 0x11 passes the request on through the mailboxes to entity 41 of the
// same module, which sends it back to the host. Both layers take part in the monitor link.

#include "ss7/ss_rt.h"

#include <string.h>

namespace {

constexpr Ent kEcho = 40;
constexpr Ent kPeer = 41;
U8 lastRunEvent;

S16 answer(Ent from, Ent to, Event ev, Buffer *m)
{
    Pst r;
    memset(&r, 0, sizeof r);
    r.srcEnt = from;
    r.dstEnt = to;
    r.event = ev;
    return SPstTsk(&r, m);
}

S16 echoAct(Pst *pst, Buffer *m)
{
    if (m == nullptr) {
        if (pst->event >= 0xD2 && pst->event <= 0xD5)
            lastRunEvent = pst->event;
        return ROK;
    }
    if (pst->event == 0x10) {
        SInitMsg(m);
        SAddPstMsg(lastRunEvent, m);
    } else if (pst->event == 0x11) {
        // through the mailbox to the peer, which answers host channel pst->srcEnt
        Pst r;
        memset(&r, 0, sizeof r);
        r.srcEnt = kEcho;
        r.dstEnt = kPeer;
        r.dstInst = pst->dstInst != 0 ? pst->dstInst : 1;
        r.event = pst->srcEnt;
        return SPstTsk(&r, m);
    }
    return answer(kEcho, pst->srcEnt, pst->event, m);
}

S16 peerAct(Pst *pst, Buffer *m)
{
    if (m == nullptr)
        return ROK;
    // the event octet carries the host channel to answer
    return answer(kPeer, pst->event, 0x11, m);
}

} // namespace

extern "C" S16 rkowrap_init(U32, U32)
{
    SRegTsk(kPeer, 0, 0, 0, peerAct);
    SRegTsk(kEcho, 0, 0x100, 0, echoAct);
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32, Reason) { return nullptr; }
extern "C" S16 rkowrap_nmg(void) { return ROK; }
