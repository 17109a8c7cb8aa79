// A stand-in for the board health monitor, for role changes in tests: a module whose one layer
// is the monitor's entity 25. A host request on its channel (event 0x30 with a run state: 2
// backup, 3 primary, 4 stand-alone; event 0x31 with a link state: 1 connected, 2 isolated)
// becomes the monitor's state message to the mtp module's MTP3 on this board, which the runtime
// there turns into the run-state and mate-link events. Heartbeats to it are dropped. Loaded
// before the mtp module, it is the monitor that module's runtime finds.

#include "ss7/ss_rt.h"

#include <string.h>

namespace {

constexpr Ent kMonitor = ENTHM;
constexpr Ent kMtp3 = 21;
constexpr Event kRunReq = 0x30, kLinkReq = 0x31;
Inst board;
U8 seq;

S16 post(Event ev, const U8 *body, MsgLen len)
{
    Buffer *m = nullptr;
    if (SGetMsg(0, 0, &m) != ROK)
        return RFAILED;
    if (SAddPstMsgMult(body, len, m) != ROK) {
        SPutMsg(m);
        return RFAILED;
    }
    Pst p;
    memset(&p, 0, sizeof p);
    p.srcEnt = kMonitor;
    p.srcInst = board;
    p.dstEnt = kMtp3;
    p.dstInst = board != 0 ? board : 1; // instance 0 would be the host
    p.event = ev;
    return SPstTsk(&p, m);
}

S16 act(Pst *pst, Buffer *m)
{
    if (m == nullptr)
        return ROK;
    Data state = 0;
    S16 have = SExamMsg(&state, m, 0);
    Event ev = pst->event;
    SPutMsg(m);
    if (have != ROK || (ev != kRunReq && ev != kLinkReq))
        return ROK; // heartbeats and anything else
    U8 body[28];
    memset(body, 0, sizeof body);
    body[1] = 1;
    body[2] = ++seq;
    body[8] = state;
    if (ev == kRunReq) {
        body[0] = EVTHMSTCHNG;
        return post(EVTHMSTCHNG, body, 12);
    }
    body[0] = EVTHMLNKST;
    body[14] = 10; // the mate's address, 10.0.0.2
    body[17] = 2;
    return post(EVTHMLNKST, body, 28);
}

} // namespace

extern "C" S16 rkowrap_init(U32 b, U32)
{
    board = static_cast<Inst>(b);
    SRegTsk(kMonitor, board, 0, 0, act);
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32, Reason) { return nullptr; }
