// libFuzzer entry: arbitrary layer-manager requests handed to the SCTP layer's activation
// function (the request unpackers and the four request functions behind them), before and after
// a valid configuration. Each record of the input is {event, flags, length high, length low,
// octets}: flag 0x80 first configures the layer (general, SCT SAP 0, transport SAP 0, bound
// through the IP adapter), 0x40 delivers the event without a message, 0x20 runs (flags & 0x0F)
// ticks of the layer's timer first. Nothing may crash, read outside its buffer or keep a
// message buffer or layer memory once the layer is shut down.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sb.h"
#include "ss_rtint.h"

SsRt ssRt;

namespace {

int liveSBufs;
constexpr size_t kMostCarried = SS_BUF_DATA - SS_DEF_PREFIX;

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

void alarm(const char *, U32, U32) {}
void *memAllocZ(U32 n) { return calloc(1, n); }
U32 memFree(void *p)
{
    free(p);
    return 0;
}

void deliver(U8 event, const U8 *d, size_t n, bool withMsg)
{
    Pst pst{};
    pst.event = event;
    pst.srcEnt = sigtran::kEntLm;
    pst.dstEnt = sigtran::kEntSctp;
    Buffer *m = nullptr;
    if (withMsg) {
        if (SGetMsg(0, 0, &m) != ROK)
            abort();
        if (n > 0 && SAddPstMsgMult(d, static_cast<MsgLen>(n), m) != ROK)
            abort();
    }
    sigtran::sbActvTsk(&pst, m);
}

void request(U8 event, const SbMgmt &m)
{
    U8 w[LSB_REQ_LEN - 1] = {};
    memcpy(w + LSB_PREFIX_LEN, m.img, LSB_MGMT_LEN);
    deliver(event, w, sizeof w, true);
}

SbMgmt image(S16 elmnt)
{
    SbMgmt m{};
    SbHead h{};
    h.hdr.elmId.elmnt = elmnt;
    sbImgSetHead(&m, &h);
    return m;
}

void configure()
{
    SbMgmt g = image(STSBGEN);
    SbGenCfg gen{};
    gen.serviceType = 9;
    gen.maxNmbSctSaps = gen.maxNmbTSaps = 2;
    gen.maxNmbEndp = 4;
    gen.maxNmbAssoc = 8;
    gen.maxNmbDstAddr = 8;
    gen.maxNmbSrcAddr = 4;
    gen.maxNmbTxChunks = gen.maxNmbRxChunks = 100;
    gen.mtuInitial = 1500;
    gen.timeRes = 1;
    gen.reConfig.keyTm = 1000;
    sbImgSetGenCfg(&g, &gen);
    request(EVTLSBCFGREQ, g);
    SbMgmt s = image(STSBSCTSAP);
    SbSctSapCfg sap{};
    sap.swtch = 1;
    sap.sel = 1;
    sap.reConfig = {200, 2, 3000, 1000, 60000, 500, 0, 0, 60000, 30000, 4, 1, 15000, 0, 0, 0, 1, 0, 50, 10, 0};
    sbImgSetSctSapCfg(&s, &sap);
    request(EVTLSBCFGREQ, s);
    SbMgmt t = image(STSBTSAP);
    SbTSapCfg tsap{};
    tsap.swtch = 1;
    tsap.sel = 1;
    tsap.reConfig.maxBndRetry = 2;
    tsap.reConfig.tIntTmr = 300;
    sbImgSetTSapCfg(&t, &tsap);
    request(EVTLSBCFGREQ, t);
}

} // namespace

// The runtime's services the layer calls that the fuzz runtime leaves out.
extern "C" S16 SExitTsk(void) { return ROK; }
extern "C" S16 SRegTmr(Ent, Inst, S16, PFS16) { return ROK; }
extern "C" S16 SDeregTmr(Ent, Inst, S16, PFS16) { return ROK; }
extern "C" S16 SGetSMem(Region, Size, Pool *) { return ROK; }
extern "C" S16 SPutSMem(Region, Pool) { return ROK; }
extern "C" ProcId SFndProcId(void) { return 0; }
extern "C" U32 SGetTaskOpts(void) { return 0; }
extern "C" S16 SGetDateTime(DateTime *dt)
{
    memset(dt, 0, sizeof *dt);
    return ROK;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SsRtOps ops;
    ops.pstTsk = post;
    ops.getSBuf = getSBuf;
    ops.putSBuf = putSBuf;
    SSetRtOps(&ops);
    static SsIo io;
    io.alarm = alarm;
    io.memAlloc = memAllocZ;
    io.memFree = memFree;
    ssRt.io = &io;
    U32 before = ssDefPoolFree();
    sigtran::sbActvInit(sigtran::kEntSctp, 3, 0, 0);
    for (size_t at = 0; at + 4 <= size;) {
        U8 ev = data[at], flags = data[at + 1];
        size_t n = static_cast<size_t>(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        if (n > size - at)
            n = size - at;
        size_t carried = n < kMostCarried ? n : kMostCarried; // what one Buffer holds behind its room
        if (flags & 0x80)
            configure();
        if (flags & 0x20)
            for (int i = 0; i < (flags & 0x0F); i++)
                sigtran::sbActvTmr();
        deliver(ev, data + at, carried, (flags & 0x40) == 0);
        at += n;
    }
    if (sigtran::sbGlobalCb.sbInit.cfgDone)
        sigtran::sbLmShutdown();
    if (ssDefPoolFree() != before || liveSBufs != 0 || sigtran::sbGlobalCb.genSta.memAlloc != 0) {
        fprintf(stderr, "pool %u of %u, sbufs %d, layer memory %u\n", ssDefPoolFree(), before, liveSBufs,
                static_cast<unsigned>(sigtran::sbGlobalCb.genSta.memAlloc));
        abort();
    }
    return 0;
}
