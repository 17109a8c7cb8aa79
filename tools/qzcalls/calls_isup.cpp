// qzcalls' ISUP primitives: bodies from si_callbody, requests packed by the service interface's
// own packers (siPkBndReq, siPkReq), indications read by its unpacker (siUnpkInd).
#include <cstring>

#include "calls_msg.h"
#include "ss7/ss_hframe_host.h"
#include "isup/si_ind.h"
#include "isup/si_req.h"
#include "si_callbody.h"

namespace qzcalls {

namespace {

// A request: its event, then the fixed fields, the body and the extension elements.
bool Request(U8 event, const CallIds &ids, const SiAllPdus &pdu, Bytes *out, U8 evntType = 0)
{
    SiReqHdr h{};
    h.evntType = evntType;
    h.spId = ids.sap;
    h.suInstId = ids.suInstId;
    h.spInstId = ids.spInstId;
    h.cirSelFlg = 0; // the circuit is the one given
    h.circuit = ids.circuit;
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, SS_BUF_DATA) != ROK)
        return false;
    if (siPkReq(event, &h, &pdu, 0, m) != ROK) {
        SPutMsg(m);
        return false;
    }
    *out = ss7hf::Take(m);
    out->insert(out->begin(), event);
    return true;
}

// SiAllPdus is large: one zeroed instance per call of a builder, off the stack.
SiAllPdus &Fresh()
{
    static SiAllPdus pdu;
    memset(&pdu, 0, sizeof pdu);
    return pdu;
}

} // namespace

Bytes IsupBindReq(int16_t suId, int16_t spId)
{
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, SS_BUF_DATA) != ROK)
        return {};
    if (siPkBndReq(suId, spId, m) != ROK) {
        SPutMsg(m);
        return {};
    }
    Bytes out = ss7hf::Take(m);
    out.insert(out.begin(), SI_UI_BNDREQ);
    return out;
}

bool IsupConReq(const CallIds &ids, const std::string &digits, Bytes *out)
{
    // a national number of up to 20 digits (si_callbody takes no more), nothing else
    if (digits.empty() || digits.size() > 20 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    SiAllPdus &pdu = Fresh();
    siIamBody(&pdu, digits.c_str(), 10 /* ordinary subscriber */);
    return Request(SI_UI_CONREQ, ids, pdu, out);
}

bool IsupAcmReq(const CallIds &ids, Bytes *out)
{
    SiAllPdus &pdu = Fresh();
    siAcmBody(&pdu);
    return Request(SI_UI_CNSTREQ, ids, pdu, out, 0 /* address complete */);
}

bool IsupConRsp(const CallIds &ids, Bytes *out) { return Request(SI_UI_CONRSP, ids, Fresh(), out); }

bool IsupRelReq(const CallIds &ids, uint8_t cause, Bytes *out)
{
    SiAllPdus &pdu = Fresh();
    siCauseBody(&pdu, cause);
    return Request(SI_UI_RELREQ, ids, pdu, out);
}

bool IsupRelRsp(const CallIds &ids, Bytes *out) { return Request(SI_UI_RELRSP, ids, Fresh(), out); }

bool IsupReadInd(const Bytes &data, IsupInd *out)
{
    if (data.empty() || siIndDef(data[0]) == nullptr)
        return false;
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, 0) != ROK)
        return false;
    if (data.size() > 1 &&
        SAddPstMsgMult(data.data() + 1, static_cast<MsgLen>(data.size() - 1), m) != ROK) {
        SPutMsg(m);
        return false;
    }
    SiReqHdr h{};
    SiAllPdus &pdu = Fresh();
    S16 r = siUnpkInd(data[0], m, &h, &pdu);
    SPutMsg(m);
    if (r != ROK)
        return false;
    out->event = data[0];
    out->ids.sap = h.spId;
    out->ids.suInstId = h.suInstId;
    out->ids.spInstId = h.spInstId;
    out->ids.circuit = h.circuit;
    out->cause = -1;
    if (data[0] == SI_IND_RELIND && pdu.m.release.causeDgn.eh.pres &&
        pdu.m.release.causeDgn.causeVal.pres)
        out->cause = pdu.m.release.causeDgn.causeVal.val;
    return true;
}

} // namespace qzcalls
