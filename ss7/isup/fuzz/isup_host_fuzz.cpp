// libFuzzer entry: random frames from host channels on ISUP's host port (HBUS_20), before and
// after a general configuration; nothing may crash, and no buffer or frame may stay behind
// once the layer is reset.
#include "layer_host_fuzz.h"

#include "si.h"
#include "si_img.h"

#include <string.h>

namespace {

void configure();
void reset() { siReset(); }

const layerfuzz::Layer kIsup = {"HBUS_20", ENTSI, configure, reset};

// the layer manager's general configuration: two SAPs each side, ten circuits, four routes
void configure()
{
    std::vector<U8> c(4 + SI_MNGMT_LEN, 0);
    c[0] = SI_EV_CFGREQ;
    U8 *i = c.data() + 4;
    i[SI_HDR_MSGTYPE] = SI_TCFG;
    i[SI_HDR_ENT] = ENTSI;
    i[SI_HDR_INST] = layerfuzz::kBoard;
    siImgSetU16(i, SI_HDR_ELMNT, STGEN);
    U8 *r = i + SI_REC_OFF;
    siImgSetU16(r, 0, 2);     // nmbSaps
    siImgSetU16(r, 2, 2);     // nmbNSaps
    siImgSetU16(r, 4, 4);
    siImgSetU16(r, 6, 4);     // nmbRouts
    siImgSetU32(r, 8, 10);    // nmbCir
    siImgSetU32(r, 12, 3);    // nmbCalRef
    siImgSetU32(r, 16, 0x10); // opc
    siImgSetU16(r, 26, 1);    // timeRes
    r[52] = 3;
    memcpy(r + 56, "LOC", 3);
    r[116] = layerfuzz::kLm; // sm.dstEnt: the layer manager's host channel
    siImgSetU32(r, 128, 0x100);
    layerfuzz::request(kIsup, layerfuzz::kLm, c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return layerfuzz::run(kIsup, data, size);
}
