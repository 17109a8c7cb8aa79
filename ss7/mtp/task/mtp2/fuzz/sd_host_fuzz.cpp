// libFuzzer entry: random frames from host channels on MTP2's host port (HBUS_22), before and
// after a link configuration, on the mtp module as it starts on a board (MTP2 and MTP3 over the
// level-1 glue) with a stand-in level 1 that takes every request; nothing may crash, and no
// buffer or frame may stay behind once the layers are reset.
#include "layer_host_fuzz.h"

#include "mtp/mtp_start.h"
#include "mtp1glue/se.h"
#include "mtp2/sd.h"
#include "mtp2/sd_mngmt.h"
#include "mtp3/sn.h"
#include "mtp3/sn_lm.h"
#include "mtp_linkcfg.h"
#include "sn_fuzz_heap.h"

#include "ss_fakeio.h"

#include <string.h>

#include <vector>

namespace {

// ---- level 1: channels that accept everything; frames in transmit held until the reset
int chans[MTP1_NUM_CHAN_SLOTS];
std::vector<RXTXD *> inTx;
int poolToken;

UINT32 attach(MTP1_ATTACH_CTL *) { return 0; }
void *createChan(void *, UINT32 port)
{
    return port < MTP1_NUM_CHAN_SLOTS ? &chans[port] : nullptr;
}
UINT32 config(void *, MTP1CFG *) { return 0; }
UINT32 ok(void *) { return 0; }
UINT32 tx(void *, RXTXD *fr)
{
    inTx.push_back(fr);
    return 0;
}
UINT32 aerm(void *, UINT32) { return 0; }
UINT32 poolCreate(void **key, UINT32, UINT32, void *, const char *)
{
    *key = &poolToken;
    return 0;
}
UINT32 poolDestroy(void *) { return 0; }
UINT32 addHeader(RXTXD *f, UINT32 n) { return ssfake::io()->addHeader(f, n); }
UINT32 removeHeader(RXTXD *f, UINT32 n) { return ssfake::io()->removeHeader(f, n); }
UINT32 dealloc(RXTXD *f) { return ssfake::io()->dealloc(f); }
void alarm(const char *, UINT32, UINT32) {}

const SeKernelOps kLevel1 = {attach, createChan, config,     ok,           ok,      ok,  tx,
                             ok,     ok,         aerm,       ok,           ok,      ok,  ok,
                             poolCreate, poolDestroy, addHeader, removeHeader, dealloc, alarm};

void configure();

void reset()
{
    for (RXTXD *f : inTx)
        ssfake::freeFrame(f);
    inTx.clear();
    sdResetLayer();
    seResetGlue();
    snfuzz::resetLayer();
}

const layerfuzz::Layer kMtp2 = {"HBUS_22", ENTSD, configure, reset};

// the layer manager's configuration of link 0 on port 1
void configure()
{
    SdMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgLen = SD_MNGMT_LEN;
    m.hdr.msgType = SD_TCFG;
    m.hdr.ent = ENTSD;
    m.hdr.inst = layerfuzz::kBoard;
    m.hdr.elmnt = SD_STDLSAP;
    mtptest::stdLinkCfg(m.t.cfg.s.sap, 0, 1);
    std::vector<U8> f = {EVTLSDCFGREQ, 0, 0, 0}; // the event, three octets, the image
    U8 img[SD_MNGMT_LEN];
    sdMngmtPack(&m, img);
    f.insert(f.end(), img, img + sizeof img);
    layerfuzz::request(kMtp2, 22, f);
}

} // namespace

// MTP3 as the module takes it, but counted (the kernel's memory is the board's)
const SnMemOps *snKernelMem() { return &snfuzz::kCountedMem; }

extern "C" S16 rkowrap_init(U32 board, U32 gplib)
{
    seSetKernelOps(&kLevel1);
    return mtpStart(board, gplib);
}
extern "C" const char *rkowrap_emsg(U32 errcode, Reason) { return snEmsg(errcode); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return layerfuzz::run(kMtp2, data, size);
}
