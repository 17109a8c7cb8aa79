// libFuzzer entry: random frames from host channels on MTP3's host port (HBUS_21), before and
// after a general configuration, on the layer as the task module registers it but with its
// control blocks from counted heap memory; nothing may crash, and no buffer or frame may stay
// behind once the layer is reset.
#include "layer_host_fuzz.h"

#include "mtp3/sn.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_mgmt.h"
#include "sn_fuzz_heap.h"

#include <string.h>

namespace {

void configure();

void reset()
{
    snfuzz::resetLayer();
    snSetMemOps(nullptr);
}

const layerfuzz::Layer kMtp3 = {"HBUS_21", ENTSN, configure, reset};

// the layer manager's general configuration: eight link SAPs, four network SAPs
void configure()
{
    SnMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgType = TCFG;
    m.hdr.entId.ent = ENTSN;
    m.hdr.entId.inst = layerfuzz::kBoard;
    m.hdr.elmId.elmnt = STGEN;
    SnGenCfg &c = m.t.cfg.sp;
    c.spCode1 = 0x1001;
    c.spCode2 = 0x020304;
    c.nmbDLSap = 8;
    c.nmbNSap = 4;
    c.nmbRouts = 16;
    c.nmbLnkSets = 8;
    c.nmbRteInst = 64;
    c.cbTimeRes = c.icbTimeRes = c.spTimeRes = c.rteTimeRes = 1;
    c.tmr.t15 = {1, 0, 30};
    c.tmr.tRteInst = {1, 0, 600};
    U8 f[SN_MGMT_MSG + 1];
    snMngmtFrame(EVTSNMILSNCFGREQ, &m, f);
    layerfuzz::request(kMtp3, layerfuzz::kLm, std::vector<U8>(f, f + sizeof f));
}

} // namespace

// The module's start-up as far as MTP3 goes: the layer registered and ready.
extern "C" S16 rkowrap_init(U32 board, U32)
{
    snSetMemOps(&snfuzz::kCountedMem);
    snRegister(static_cast<Inst>(board));
    snReady();
    return ROK;
}
extern "C" const char *rkowrap_emsg(U32 errcode, Reason) { return snEmsg(errcode); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return layerfuzz::run(kMtp3, data, size);
}
