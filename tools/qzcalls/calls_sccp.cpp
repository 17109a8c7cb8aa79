// qzcalls' SCCP primitives: requests and indications through the layer's host-side packers
// (sp_uihost.h), which put the event octet in front themselves.
#include <cstring>

#include "calls_msg.h"
#include "ss7/ss_hframe_host.h"
#include "sp_uihost.h"
#include "ss7/cm_bcd.h"

namespace qzcalls {

namespace {

bool Gt(const std::string &digits, uint8_t ssn, spcm::SpAddr *a)
{
    memset(a, 0, sizeof *a);
    if (digits.empty() || digits.size() > 2 * sizeof a->gt.addr.strg)
        return false;
    a->pres = 1;
    a->sw = 1;     // ITU
    a->rtgInd = 0; // routed on the global title
    a->ssnInd = 1;
    a->ssn = ssn;
    a->gt.format = 4; // translation type, numbering plan, encoding, nature of address
    a->gt.gt[0] = 0;
    a->gt.gt[1] = 1;  // ISDN
    a->gt.gt[2] = static_cast<U8>(digits.size() % 2 ? 1 : 2); // BCD, odd or even
    a->gt.gt[3] = 4;  // international number
    int n = cmBcdPack(digits.data(), digits.size(), a->gt.addr.strg, sizeof a->gt.addr.strg);
    if (n < 0)
        return false;
    a->gt.addr.length = static_cast<U8>(n);
    return true;
}

} // namespace

Bytes SccpBindReq(int16_t suId, int16_t spId, uint8_t ssn)
{
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, SS_BUF_DATA) != ROK)
        return {};
    if (spui::spHostPkBndReq(m, suId, spId, ssn, 1) != ROK) {
        SPutMsg(m);
        return {};
    }
    return ss7hf::Take(m);
}

bool SccpUDatReq(int16_t spId, const std::string &calledGt, const std::string &callingGt,
                 uint8_t ssn, const Bytes &userData, Bytes *out)
{
    spui::SpUDatEvnt ev;
    memset(&ev, 0, sizeof ev);
    ev.qos.pClass = 0;
    ev.qos.retOpt = 8; // return on error
    if (!Gt(calledGt, ssn, &ev.cdAddr) || !Gt(callingGt, ssn, &ev.cgAddr))
        return false;
    Buffer *m = nullptr; // the user data in the middle: the fields go in front of it
    if (SGetMsgIdx(0, 0, &m, SS_BUF_DATA / 2) != ROK)
        return false;
    if ((!userData.empty() &&
         SAddPstMsgMult(userData.data(), static_cast<MsgLen>(userData.size()), m) != ROK) ||
        spui::spHostPkUDatReq(m, spId, &ev) != ROK) {
        SPutMsg(m);
        return false;
    }
    *out = ss7hf::Take(m);
    return true;
}

bool SccpReadInd(const Bytes &data, SccpInd *out)
{
    if (data.empty())
        return false;
    out->event = data[0];
    out->userData.clear();
    if (data[0] == kSccpBndCfm) {
        if (data.size() >= 3)
            out->suId = static_cast<int16_t>(data[1] << 8 | data[2]);
        return true;
    }
    if (data[0] != kSccpUDatInd && data[0] != kSccpStaInd)
        return false;
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, 0) != ROK)
        return false;
    if (SAddPstMsgMult(data.data(), static_cast<MsgLen>(data.size()), m) != ROK) {
        SPutMsg(m);
        return false;
    }
    SuId suId = 0;
    U32 opc = 0;
    spui::SpUDatEvnt ev;
    memset(&ev, 0, sizeof ev);
    U8 ev0 = 0, cause = 0;
    bool read = data[0] == kSccpUDatInd
                    ? spui::spHostUnpkUDatInd(m, &suId, &opc, &ev) == ROK
                    : SUnpkU8(&ev0, m) == ROK && SUnpkS16(&suId, m) == ROK &&
                          SUnpkU32(&opc, m) == ROK && spui::cmUnpkSpUDatEvnt(&ev, m) == ROK &&
                          SUnpkU8(&cause, m) == ROK;
    if (!read) {
        SPutMsg(m);
        return false;
    }
    out->cause = data[0] == kSccpStaInd ? cause : -1;
    out->suId = suId;
    out->opc = opc;
    out->userData = ss7hf::Take(m);
    return true;
}

} // namespace qzcalls
