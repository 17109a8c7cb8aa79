// The call benchmark's direct path, the baseline of callctl: ISUP requests packed by the
// service interface's own host-side packer (siPkReq), indications read by its unpacker
// (siUnpkInd), as host-frame content for the channel files.
#include "direct_isup.h"

#include <cstring>
#include <mutex>

#include "isup/si_ind.h"
#include "isup/si_req.h"

namespace direct {

namespace {

constexpr U8 kBndReq = 4; // bind request: suId, spId

void Set(TknU8 *t, U8 v)
{
    t->pres = 1;
    t->val = v;
}

// What a buffer holds, as octets; the buffer is given back.
Bytes Take(Buffer *m)
{
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    Bytes out(static_cast<size_t>(n));
    for (MsgLen i = 0; i < n; i++)
        SExamMsg(&out[static_cast<size_t>(i)], m, i);
    SPutMsg(m);
    return out;
}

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
    *out = Take(m);
    out->insert(out->begin(), event);
    return true;
}

// The host-side message buffers and the one SiAllPdus below are not for threads at once: the
// benchmark's readers read indications while its loop packs requests.
std::mutex gCodec;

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
    return {kBndReq, static_cast<uint8_t>(static_cast<uint16_t>(suId) >> 8),
            static_cast<uint8_t>(suId), static_cast<uint8_t>(static_cast<uint16_t>(spId) >> 8),
            static_cast<uint8_t>(spId)};
}

bool IsupConReq(const CallIds &ids, const std::string &digits, Bytes *out)
{
    std::lock_guard<std::mutex> g(gCodec);
    SiAllPdus &pdu = Fresh();
    SiInitAddress &iam = pdu.m.initAddress;
    iam.natConInd.eh.pres = 1;
    Set(&iam.natConInd.satInd, 0);
    Set(&iam.natConInd.contChkInd, 0);
    Set(&iam.natConInd.echoCntrlDevInd, 0);
    iam.fwdCallInd.eh.pres = 1;
    Set(&iam.fwdCallInd.natIntCallInd, 0);
    Set(&iam.fwdCallInd.end2EndMethInd, 0);
    Set(&iam.fwdCallInd.intInd, 0);
    Set(&iam.fwdCallInd.end2EndInfoInd, 0);
    Set(&iam.fwdCallInd.isdnUsrPrtInd, 1);
    Set(&iam.fwdCallInd.isdnUsrPrtPrfInd, 0);
    Set(&iam.fwdCallInd.isdnAccInd, 1);
    Set(&iam.fwdCallInd.sccpMethInd, 0);
    iam.cgPtyCat.eh.pres = 1;
    Set(&iam.cgPtyCat.cgPtyCat, 10); // ordinary subscriber
    iam.txMedReq.eh.pres = 1;
    Set(&iam.txMedReq.trMedReq, 0); // speech
    SiCdPtyNum &cd = iam.cdPtyNum;
    cd.eh.pres = 1;
    Set(&cd.natAddrInd, 3); // national number
    Set(&cd.oddEven, digits.size() % 2);
    Set(&cd.innInd, 0);
    Set(&cd.numPlan, 1); // ISDN
    // the address signals two to an octet, the first in the low half
    size_t n = (digits.size() + 1) / 2;
    if (n > sizeof cd.addrSig.val)
        return false;
    cd.addrSig.pres = 1;
    cd.addrSig.len = static_cast<U8>(n);
    for (size_t i = 0; i < digits.size(); i++) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        U8 d = static_cast<U8>(digits[i] - '0');
        cd.addrSig.val[i / 2] |= static_cast<U8>(i % 2 ? d << 4 : d);
    }
    return Request(SI_UI_CONREQ, ids, pdu, out);
}

bool IsupAcmReq(const CallIds &ids, Bytes *out)
{
    std::lock_guard<std::mutex> g(gCodec);
    SiAllPdus &pdu = Fresh();
    SiBckCalInd &b = pdu.m.addrComplete.bckCalInd;
    b.eh.pres = 1;
    Set(&b.chrgInd, 2);       // charge
    Set(&b.cadPtyStatInd, 1); // subscriber free
    Set(&b.cadPtyCatInd, 1);  // ordinary subscriber
    Set(&b.end2EndMethInd, 0);
    Set(&b.intInd, 0);
    Set(&b.end2EndInfoInd, 0);
    Set(&b.isdnUsrPrtInd, 1);
    Set(&b.holdInd, 0);
    Set(&b.isdnAccInd, 1);
    Set(&b.echoCtrlDevInd, 0);
    Set(&b.sccpMethInd, 0);
    return Request(SI_UI_CNSTREQ, ids, pdu, out, 0 /* address complete */);
}

bool IsupConRsp(const CallIds &ids, Bytes *out)
{
    std::lock_guard<std::mutex> g(gCodec);
    return Request(SI_UI_CONRSP, ids, Fresh(), out);
}

bool IsupRelReq(const CallIds &ids, uint8_t cause, Bytes *out)
{
    std::lock_guard<std::mutex> g(gCodec);
    SiAllPdus &pdu = Fresh();
    SiCauseDgn &c = pdu.m.release.causeDgn;
    c.eh.pres = 1;
    Set(&c.location, 0); // user
    Set(&c.cdeStand, 0); // ITU-T coding
    Set(&c.causeVal, cause);
    return Request(SI_UI_RELREQ, ids, pdu, out);
}

bool IsupRelRsp(const CallIds &ids, Bytes *out)
{
    std::lock_guard<std::mutex> g(gCodec);
    return Request(SI_UI_RELRSP, ids, Fresh(), out);
}

bool IsupReadInd(const Bytes &data, IsupInd *out)
{
    std::lock_guard<std::mutex> g(gCodec);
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

} // namespace direct
