// libFuzzer entry: random frames from host channels on SCCP's host port (HBUS_30), before and
// after a general configuration; nothing may crash, and no buffer or frame may stay behind
// once the layer is reset.
#include "layer_host_fuzz.h"

#include "sp.h"
#include "sp_img.h"

#include "ss7/cm_img.h"

namespace {

void configure();
void reset()
{
    spCfgRelease();
    spReset();
}

const layerfuzz::Layer kSccp = {"HBUS_30", ENTSP, configure, reset};

// the layer manager's general configuration: two SAPs each side, four routes
void configure()
{
    std::vector<U8> c(3 + SP_MNGMT_LEN, 0);
    c[0] = SP_EV_CFGREQ;
    U8 *i = c.data() + 3;
    i[SP_HDR_MSGTYPE] = SP_TCFG;
    i[SP_HDR_ENT] = ENTSP;
    i[SP_HDR_INST] = layerfuzz::kBoard;
    cmImgSetU16(i, SP_HDR_ELMNT, STGEN);
    i[SP_GEN_NMBSAPS] = 2;
    i[SP_GEN_NMBNSAPS] = 2;
    cmImgSetU16(i, SP_GEN_NMBADDRS, 4);
    cmImgSetU16(i, SP_GEN_NMBRTES, 4);
    cmImgSetU16(i, SP_GEN_NMBADJDPC, 2);
    cmImgSetU16(i, SP_GEN_NMBXUDCB, 2);
    for (U32 w = 0; w < 6; w++)
        cmImgSetU16(i, SP_GEN_SCLITIMERES + 2 * w, 1);
    cmImgSetU16(i, SP_GEN_CONTIMERES, 1);
    cmImgSetU16(i, SP_GEN_FRZTIMERES, 1);
    cmImgSetU16(i, SP_GEN_DEFNSAPTMR + 2, 30);
    i[SP_GEN_DEFNSAPTMR] = 1;
    i[SP_GEN_SM + SP_SM_DSTENT] = layerfuzz::kLm;
    cmImgSetU16(i, SP_GEN_NMBCON, 2);
    i[SP_GEN_ALARMLEVEL] = 1;
    cmImgSetU32(i, SP_GEN_MEMTHRESH1, 30);
    cmImgSetU32(i, SP_GEN_MEMTHRESH2, 20);
    cmImgSetU32(i, SP_GEN_MEMTHRESH3, 10);
    layerfuzz::request(kSccp, layerfuzz::kLm, c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return layerfuzz::run(kSccp, data, size);
}
