// libFuzzer entry: arbitrary octets decoded as an SCCP message (from its message type) on an ITU
// or ANSI network SAP, the party addresses of a decoded message read into address records, and
// the message encoded again. The first octet chooses the variant, validation and point-code
// length; nothing may crash, read outside its buffer or lose a message buffer.
#include <stdlib.h>
#include <string.h>

#include "sp_addr.h"
#include "sp_pdus.h"

using namespace spmf;

namespace {

void addrs(const SpAllPdus &u, U8 type, S16 sw, U8 dpcLen)
{
    const SpPtyAddr *a[2] = {};
    switch (type) {
    case 1: a[0] = &u.conReq.cdAddr; a[1] = &u.conReq.cgAddr; break;
    case 9: a[0] = &u.uData.cdAddr; a[1] = &u.uData.cgAddr; break;
    case 10: a[0] = &u.uDataSrv.cdAddr; a[1] = &u.uDataSrv.cgAddr; break;
    case 17: a[0] = &u.xuData.cdAddr; a[1] = &u.xuData.cgAddr; break;
    case 18: a[0] = &u.xuDataSrv.cdAddr; a[1] = &u.xuDataSrv.cgAddr; break;
    default: return;
    }
    for (const SpPtyAddr *p : a) {
        spcm::SpAddr sa;
        memset(&sa, 0, sizeof sa);
        if (spTknStrToSpAddr(&p->spAddr, &sa, sw, dpcLen) != ROK || !sa.pres)
            continue;
        spcm::TknStr s{};
        if (spSpAddrToTknStr(&sa, &s, dpcLen) == ROK && s.len != spGetAddrLen(&sa, sw, dpcLen))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    U8 sel = data[0];
    S16 sw = (sel & 1) ? 2 : 1;
    U8 dpcLen = (sel >> 2) & 1;
    U32 before = ssDefPoolFree();
    static MfCfgProf prof;
    static MfMsgCtl m;
    static SpAllPdus pdu;
    mfFillProf(&prof);
    mfInitMsgCtl(&m, &prof, U8(sw));
    m.validate = (sel & 2) == 0;
    Buffer *mb = nullptr;
    if (SGetMsg(0, 0, &mb) != ROK)
        abort();
    size_t n = size - 1 > 1200 ? 1200 : size - 1;
    if (n > 0)
        SAddPstMsgMult(data + 1, (MsgLen)n, mb);
    m.mp = mb;
    SpPduHdr h{};
    S16 r = mfDecPduHdr(&m, &h);
    if (r == MFROK) {
        memset(&pdu, 0xA5, sizeof pdu);
        r = mfDecPdu(&m, &pdu);
    }
    SPutMsg(mb);
    if (r == MFROK) {
        addrs(pdu, m.msgType, sw, dpcLen);
        Buffer *data = m.sccpInfo.data;
        if (SGetMsg(0, 0, &mb) != ROK)
            abort();
        m.mp = mb;
        m.validate = 1;
        if (mfEncPduHdr(&m, &h) == MFROK)
            mfEncPdu(&m, &pdu);
        SPutMsg(mb);
        if (data)
            SPutMsg(data);
    } else if (m.sccpInfo.data) {
        abort(); // a refused message keeps no data buffer
    }
    if (ssDefPoolFree() != before)
        abort();
    return 0;
}
