// The header and body decoders of every variant over arbitrary octets; what decodes is encoded
// again, which must not fail on the header or read outside the body.
// Octet 0 chooses the variant and the Japanese options, the rest is the message.

#include "mtp3/sn_codec.h"

#include <cstddef>
#include <cstdint>

U32 snTaskOpts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 400)
        return 0;
    static const SnCodecLnk forms[] = {
        {SN_LT_ITU, SN_DPC14, 0, 0},   {SN_LT_ITU, SN_DPC24, 1, 0},
        {SN_LT_ANSI, SN_DPC24, 1, 0},  {SN_LT_ANSI96, SN_DPC14, 0, 0},
        {SN_LT_JAPAN, SN_DPC16, 1, 0}, {SN_LT_JAPAN, SN_DPC16, 0, SN_OPT_JT_XFER1},
        {SN_LT_JTTC, SN_DPC16, 1, SN_OPT_JT_CBUNSHIFT}, {9, SN_DPC14, 0, 0},
    };
    const SnCodecLnk &l = forms[data[0] & 7];
    const U8 *p = data + 1;
    U16 n = static_cast<U16>(size - 1);
    PduHdr h{};
    if (snParseHdr(p, n, l.lnkType, l.dpcLen, &h) != ROK)
        return 0;
    AllPdus u{};
    if (snParsePdu(p, n, &l, &h, &u) != ROK)
        return 0;
    U8 out[SN_PDU_MAX];
    U16 len = 0;
    snCodePdu(&l, h.opc, h.dpc, h.si, h.ssf, h.pri, h.sls, h.msgType, &u, out, &len);
    return 0;
}
