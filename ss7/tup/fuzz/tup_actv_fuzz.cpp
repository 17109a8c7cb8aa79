// libFuzzer entry: arbitrary host events and units handed to the TUP layer's activation
// function, before and after a general configuration. Each record of the input is
// {event, flags, length, octets}: flag 0x80 first configures the layer with a valid general
// configuration, 0x40 delivers the event without a message. Nothing may crash, read outside its
// buffer or keep a message buffer or board memory once the layer is reset. Flag 0x10 adds 256
// to the length; flag 0x20 runs (flags & 0x0F) ticks of the wheel first; flag 0x08 without 0x20
// first puts circuit (octet 0 mod 8) in working state 0x201 + (octet 1 mod 24) and user SAP 0
// bound, so that the messages and SDUs after it meet circuits in every state (a busy state so
// put has no call: the machines must bear that too).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tup.h"
#include "tup_sdu.h"

#include "ss_rtint.h"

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

// One management request as the host's layer manager sends it (the event octet is the
// runtime's): its element, SAP, circuit range and data record.
void manage(U8 elmnt, U16 sapId, U32 circId, U16 circCnt, const U8 *data, size_t n)
{
    U8 w[TUP_MDU_WIRE_LEN] = {};
    TupMduFields f{TUP_EV_MDU, TUP_MDU_TAG, 0, 0, sapId, 0, circId, circCnt, TUP_OP_DEFINE, elmnt};
    tupMduEncode(&f, w);
    memcpy(w + TUP_MDU_WIRE(TUP_MDU_DATA), data, n);
    deliver(TUP_EV_MDU, w + 1, sizeof w - 1, true);
}

// A whole general configuration, then network SAP 0, user SAP 0 and circuits 0 to 7 (CICs 1
// to 8, between point codes 0x1001 and 0x2002), so network and user events reach the machines.
void configure()
{
    U8 d[TUP_MDU_WIRE_LEN] = {};
    TupGenParms g{};
    g.maxSaps = 2;
    g.maxNetSaps = 2;
    g.maxCircuits = 64;
    g.maxCircGrp = 8;
    g.maxDpcs = 300;
    g.traceFlags = 0x94;
    g.mtpPauseTmr = {1, 2};
    tupGenEncode(&g, d);
    manage(TUP_EL_GEN, 0, 0, 0, d, sizeof d - TUP_MDU_WIRE(TUP_MDU_DATA));
    TupNSapCfg ns{0, 2, 1, 2, 1, 0x1001, 1};
    memset(d, 0, sizeof d);
    tupNSapEncode(&ns, d);
    manage(TUP_EL_NSAP, 0, 0, 0, d, TUP_NSAPCFG_LEN);
    TupUSapCfg us{};
    us.switchType = 1;
    us.qCongOnset[0] = 32;
    us.qCongAbate[0] = 16;
    memset(d, 0, sizeof d);
    tupUSapEncode(&us, d);
    manage(TUP_EL_USAP, 0, 0, 0, d, TUP_USAPCFG_LEN);
    TupCircCfg c{};
    c.circuitId = 0;
    c.cic = 1;
    c.altOrgPointCode = 0x1001;
    c.dstPointCode = 0x2002;
    c.numCircs = 8;
    c.switchType = 1;
    for (TupTimerCfg &t : c.tmr)
        t = {1, 2};
    memset(d, 0, sizeof d);
    tupCircEncode(&c, d);
    manage(TUP_EL_CIRCUIT, 0, 0, 8, d, TUP_CIRCCFG_LEN);
}

// Circuit n in a working state; user SAP 0 bound first, so indications reach a user.
void inState(U32 n, U32 k)
{
    tup::FSMCNTXT *uls = tup::getUsap(0);
    if (uls != nullptr && uls->stastate == tup::ULS_DEFINED)
        uls->stastate = tup::ULS_BOUND;
    tup::FSMCNTXT *cir = tup::getCircuit(n);
    if (cir != nullptr && cir->stastate >= tup::CIR_IDLE && cir->stastate < tup::CIR_DEAD)
        cir->stastate = static_cast<U16>(tup::CIR_IDLE + k);
}

} // namespace

// The runtime's services the layer calls that the fuzz runtime leaves out.
extern "C" S16 sendAlarm(const char *, U16) { return ROK; }
extern "C" S16 SExitTsk(void) { return ROK; }
extern "C" S16 SRegInit(Ent, Inst, ActvInit) { return ROK; }
extern "C" S16 SRegTsk(Ent, Inst, U32, U16, ActvTsk) { return ROK; }
extern "C" S16 SRegTmr(Ent, Inst, S16, PFS16) { return ROK; }
extern "C" S16 SCreatePDQueue(Pst *, U32, const QTABLE *, const U8 *) { return ROK; }
extern "C" U32 SGetTaskOpts(void) { return 0x01; } /* a GRA is indicated to the user */
extern "C" S16 SGetDateTime(DateTime *dt)
{
    memset(dt, 0, sizeof *dt);
    return ROK;
}
extern "C" S16 SChkResExt(Region, Pool, U32 *units, U32 *bytes, U16 *pct, QLen *qlen)
{
    *units = 1000;
    *bytes = 256;
    *pct = 90;
    *qlen = 0;
    return ROK;
}
S16 send_heartbeat(U16) { return ROK; }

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
        else if ((flags & 0x08) && n >= 2)
            inState(data[at] % 8, data[at + 1] % 24);
        deliver(ev, data + at, n, (flags & 0x40) == 0);
        at += n;
    }
    tup::tupReset();
    if (ssDefPoolFree() != before || liveSBufs != 0) {
        fprintf(stderr, "pool %u of %u, sbufs %d\n", ssDefPoolFree(), before, liveSBufs);
        abort();
    }
    return 0;
}
