// libFuzzer entry: arbitrary host events and units handed to the TUP layer's activation
// function, before and after a general configuration. Each record of the input is
// {event, flags, length, octets}: flag 0x80 first configures the layer with a valid general
// configuration, 0x40 delivers the event without a message. Nothing may crash, read outside its
// buffer or keep a message buffer or board memory once the layer is reset. Flag 0x10 adds 256
// to the length; flag 0x20 runs (flags & 0x0F) ticks of the wheel first.
#include <stdlib.h>
#include <string.h>

#include "tup.h"

namespace {

int liveSBufs;

S16 post(Pst *, Buffer *m)
{
    SPutMsg(m);
    return ROK;
}

S16 getSBuf(Region, Pool, Data **p, Size size)
{
    *p = static_cast<Data *>(malloc(size));
    if (*p == nullptr)
        return RFAILED;
    liveSBufs++;
    return ROK;
}

S16 putSBuf(Region, Pool, Data *p, Size)
{
    free(p);
    liveSBufs--;
    return ROK;
}

void deliver(U8 event, const U8 *d, size_t n, bool withMsg)
{
    Pst pst{};
    pst.event = event;
    pst.srcEnt = 15;
    pst.dstEnt = tup::kEntTup;
    Buffer *m = nullptr;
    if (withMsg) {
        if (SGetMsg(0, 0, &m) != ROK)
            abort();
        if (n > 0 && SAddPstMsgMult(d, static_cast<MsgLen>(n), m) != ROK)
            abort();
    }
    tup::siActvTskNew(&pst, m);
}

// A whole general configuration, as the host's layer manager sends it (the event octet is the
// runtime's).
void configure()
{
    U8 w[TUP_MDU_WIRE_LEN] = {};
    TupMduFields f{TUP_EV_MDU, TUP_MDU_TAG, 0, 0, 0, 0, 0, 0, TUP_OP_DEFINE, TUP_EL_GEN};
    tupMduEncode(&f, w);
    TupGenParms g{};
    g.maxSaps = 2;
    g.maxNetSaps = 2;
    g.maxCircuits = 64;
    g.maxCircGrp = 8;
    g.maxDpcs = 300;
    g.traceFlags = 0x94;
    g.mtpPauseTmr = {1, 2};
    tupGenEncode(&g, w + TUP_MDU_WIRE(TUP_MDU_DATA));
    deliver(TUP_EV_MDU, w + 1, sizeof w - 1, true);
}

} // namespace

// The runtime's services the layer calls that the fuzz runtime leaves out.
extern "C" S16 sendAlarm(const char *, U16) { return ROK; }
extern "C" S16 SExitTsk(void) { return ROK; }
extern "C" S16 SRegInit(Ent, Inst, ActvInit) { return ROK; }
extern "C" S16 SRegTsk(Ent, Inst, U32, U16, ActvTsk) { return ROK; }
extern "C" S16 SRegTmr(Ent, Inst, S16, PFS16) { return ROK; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SsRtOps ops;
    ops.pstTsk = post;
    ops.getSBuf = getSBuf;
    ops.putSBuf = putSBuf;
    SSetRtOps(&ops);
    U32 before = ssDefPoolFree();
    tup::tupReset();
    tup::siActvInit(tup::kEntTup, 3, 0, 0);
    tup::tupMain();
    for (size_t at = 0; at + 3 <= size;) {
        U8 ev = data[at], flags = data[at + 1];
        size_t n = data[at + 2] | ((flags & 0x10) ? 0x100u : 0u);
        at += 3;
        if (n > size - at)
            n = size - at;
        if (flags & 0x80)
            configure();
        if (flags & 0x20) /* a few ticks of the wheel between the events */
            for (int i = 0; i < (flags & 0x0F); i++)
                tup::tupTimerNotify();
        deliver(ev, data + at, n, (flags & 0x40) == 0);
        at += n;
    }
    tup::tupReset();
    if (ssDefPoolFree() != before || liveSBufs != 0)
        abort();
    return 0;
}
