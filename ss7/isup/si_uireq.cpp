/* The service requests from call control: each read by the shared layouts (isup/si_req.h) with
 * the pair member of the configured variant and the configured extension-element rule, the
 * buffer released once whatever happens, and only a whole request handed on. */
#include "si.h"

#include <string.h>

namespace {

/* Reads the request of pst->event; ROK with hdr and pdu filled, else logged and failed. */
S16 unpack(Pst *pst, Buffer *mBuf, SiReqHdr *hdr, SiAllPdus *pdu)
{
    U16 err = 0;
    Bool notCfg = 0;
    memset(pdu, 0, sizeof *pdu); /* what does not travel is absent, never the last request's */
    // The variant and the extension-element setting decide how the octets are read, so they have
    // to match what the sender packed with. err and notCfg are filled for the log calls below.
    S16 r = siUnpkReq(pst->event, mBuf, siBiccVariant != 0, siCp.genCfg.extElmts != 0, hdr, pdu,
                      &err, &notCfg);
    // Released before the result is looked at, so success and failure share this one release. From
    // here on only hdr and pdu may be used, and callers must not release mBuf again.
    SPutMsg(mBuf);
    if (r == ROK) {
        // The tap is optional and sees a request before its service function does, but only one
        // that was read whole.
        if (siUiReqTap != nullptr)
            siUiReqTap(pst, hdr, pdu);
        return ROK;
    }
    // An extension element refused by configuration is logged apart from a malformed request, with
    // reason 1 in place of the result. The caller gets r either way.
    if (notCfg)
        SLogError(4, err, 1, "Not configured for extended elements");
    else
        SLogError(4, err, r, "Unpacking failure");
    return r;
}

} // namespace

// Null at start-up, being a static object, so no tap runs until one is installed.
void (*siUiReqTap)(const Pst *pst, const SiReqHdr *hdr, const SiAllPdus *pdu);

// The connect request has no case in siUnpkSvcReq: sent there, it would end in the default branch
// and be dropped. It takes the same steps as the functions generated below.
S16 siUnpkConReq(Pst *pst, Buffer *mBuf)
{
    // unpack clears the pdu but not the header, so the header is zeroed here and fields the
    // request does not carry read as 0.
    SiReqHdr h{};
    SiAllPdus pdu;
    S16 r = unpack(pst, mBuf, &h, &pdu);
    if (r != ROK)
        return r;
    return SiUiSitConReq(pst, h.spId, h.suInstId, h.spInstId, h.cirSelFlg, h.circuit, &pdu);
}

// Generates one unpacker per request. The call argument is pasted into the body, so it is
// evaluated after unpacking and may name the locals pst, h and pdu. A request that fails to unpack
// never reaches the service function.
#define SI_UNPK_REQ(name, call)                                                                \
    S16 name(Pst *pst, Buffer *mBuf)                                                           \
    {                                                                                          \
        SiReqHdr h{};                                                                          \
        SiAllPdus pdu;                                                                         \
        S16 r = unpack(pst, mBuf, &h, &pdu);                                                   \
        if (r != ROK)                                                                          \
            return r;                                                                          \
        return call;                                                                           \
    }

// The argument order differs between the services: evntType comes after the pdu for data and CnSt
// requests, but before it for facility and status requests.
SI_UNPK_REQ(siUnpkUiSitConRsp,
            SiUiSitConRsp(pst, h.spId, h.suInstId, h.spInstId, h.circuit, &pdu))
SI_UNPK_REQ(siUnpkUiSitDatReq,
            SiUiSitDatReq(pst, h.spId, h.suInstId, h.spInstId, h.circuit, &pdu, h.evntType))
SI_UNPK_REQ(siUnpkUiSitRawReq, SiUiSitRawReq(pst, h.spId, h.suInstId, h.spInstId, h.cirSelFlg,
                                             h.circuit, h.newState, &pdu))
SI_UNPK_REQ(siUnpkUiSitResmReq,
            SiUiSitResmReq(pst, h.spId, h.suInstId, h.spInstId, h.circuit, &pdu))
SI_UNPK_REQ(siUnpkUiSitSuspReq,
            SiUiSitSuspReq(pst, h.spId, h.suInstId, h.spInstId, h.circuit, &pdu))
SI_UNPK_REQ(siUnpkUiSitCnStReq,
            SiUiSitCnStReq(pst, h.spId, h.suInstId, h.spInstId, h.circuit, &pdu, h.evntType))
SI_UNPK_REQ(siUnpkUiSitRelReq,
            SiUiSitRelReq(pst, h.spId, h.suInstId, h.spInstId, h.circuit, &pdu))
SI_UNPK_REQ(siUnpkUiSitRelRsp,
            SiUiSitRelRsp(pst, h.spId, h.suInstId, h.spInstId, h.circuit, &pdu))
SI_UNPK_REQ(siUnpkUiSitFacReq,
            SiUiSitFacReq(pst, h.spId, h.suInstId, h.spInstId, h.circuit, h.evntType, &pdu))
SI_UNPK_REQ(siUnpkUiSitStaReq, SiUiSitStaReq(pst, h.spId, h.suInstId, h.spInstId, h.globalFlg,
                                             h.circuit, h.evntType, &pdu))
#undef SI_UNPK_REQ

S16 siUnpkSvcReq(Pst *pst, Buffer *mBuf)
{
    // Every branch uses up mBuf: the unpackers release it through unpack, and the default releases
    // it itself.
    switch (pst->event) {
    case SI_UI_CONRSP:
        return siUnpkUiSitConRsp(pst, mBuf);
    case SI_UI_DATREQ:
        return siUnpkUiSitDatReq(pst, mBuf);
    case SI_UI_RAWREQ:
        return siUnpkUiSitRawReq(pst, mBuf);
    case SI_UI_RESMREQ:
        return siUnpkUiSitResmReq(pst, mBuf);
    case SI_UI_SUSPREQ:
        return siUnpkUiSitSuspReq(pst, mBuf);
    case SI_UI_CNSTREQ:
        return siUnpkUiSitCnStReq(pst, mBuf);
    case SI_UI_RELREQ:
        return siUnpkUiSitRelReq(pst, mBuf);
    case SI_UI_RELRSP:
        return siUnpkUiSitRelRsp(pst, mBuf);
    case SI_UI_FACREQ:
        return siUnpkUiSitFacReq(pst, mBuf);
    case SI_UI_STATREQ:
        return siUnpkUiSitStaReq(pst, mBuf);
    default:
        // No unpacker runs for an unknown event, so without this release the buffer would be lost.
        SPutMsg(mBuf);
        return RFAILED;
    }
}

// Reads a body alone, with no fixed fields before it. Unlike unpack, it neither clears pdu nor
// releases mBuf, so both remain the caller's task.
S16 siUnpkRelEvnt(SiAllPdus *pdu, Buffer *mBuf, Pst *pst)
{
    // Only the release request and release response have a layout here; any other event is read
    // with siBodyNone.
    const SiBodyDef *d = pst->event == SI_UI_RELREQ   ? &siBodyRelease
                         : pst->event == SI_UI_RELRSP ? &siBodyRelRsp
                                                      : &siBodyNone;
    return siUnpkBody(d, pdu, siBiccVariant != 0, mBuf, nullptr);
}
