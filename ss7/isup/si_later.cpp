/* Entries of the layer whose procedures come with later parts of ISUP (service requests, status,
 * statistics and control, timer expiries, the resource check). Each is reached through its
 * entry already; until its procedure lands it logs and gives up what it was handed. */
#include "si.h"

namespace {
void notYet(ErrCode n, Reason r, const char *what) { SLogError(4, n, r, what); }
} // namespace

/* (the log names the requester: its entity and instance) */
S16 SiUiSitBndReq(Pst *pst, SuId, SpId)
{
    notYet(1010, static_cast<Reason>(pst->srcEnt << 8 | pst->srcInst),
           "SiUiSitBndReq() not handled yet");
    return ROK;
}

/* The requests of call control: each stand-in shows the request to the tap and logs it. */
void (*siUiReqTap)(const Pst *pst, const SiReqHdr *hdr, const SiAllPdus *pdu);

namespace {
S16 served(Pst *pst, const SiReqHdr &h, const SiAllPdus *pdu, const char *what)
{
    if (siUiReqTap != nullptr)
        siUiReqTap(pst, &h, pdu);
    notYet(1012, pst->event, what);
    return ROK;
}
SiReqHdr hdr(SpId spId, U32 suInstId, U32 spInstId, U32 circuit)
{
    SiReqHdr h{};
    h.spId = spId;
    h.suInstId = suInstId;
    h.spInstId = spInstId;
    h.circuit = circuit;
    return h;
}
} // namespace

S16 SiUiSitConReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, Bool cirSelFlg, U32 circuit,
                  SiAllPdus *pdu)
{
    SiReqHdr h = hdr(spId, suInstId, spInstId, circuit);
    h.cirSelFlg = cirSelFlg;
    return served(pst, h, pdu, "SiUiSitConReq() not handled yet");
}
S16 SiUiSitConRsp(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return served(pst, hdr(spId, suInstId, spInstId, circuit), pdu,
                  "SiUiSitConRsp() not handled yet");
}
S16 SiUiSitDatReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu,
                  U8 evntType)
{
    SiReqHdr h = hdr(spId, suInstId, spInstId, circuit);
    h.evntType = evntType;
    return served(pst, h, pdu, "SiUiSitDatReq() not handled yet");
}
S16 SiUiSitRawReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, Bool cirSelFlg, U32 circuit,
                  U8 newState, SiAllPdus *pdu)
{
    SiReqHdr h = hdr(spId, suInstId, spInstId, circuit);
    h.cirSelFlg = cirSelFlg;
    h.newState = newState;
    return served(pst, h, pdu, "SiUiSitRawReq() not handled yet");
}
S16 SiUiSitResmReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return served(pst, hdr(spId, suInstId, spInstId, circuit), pdu,
                  "SiUiSitResmReq() not handled yet");
}
S16 SiUiSitSuspReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return served(pst, hdr(spId, suInstId, spInstId, circuit), pdu,
                  "SiUiSitSuspReq() not handled yet");
}
S16 SiUiSitCnStReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu,
                   U8 evntType)
{
    SiReqHdr h = hdr(spId, suInstId, spInstId, circuit);
    h.evntType = evntType;
    return served(pst, h, pdu, "SiUiSitCnStReq() not handled yet");
}
S16 SiUiSitRelReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return served(pst, hdr(spId, suInstId, spInstId, circuit), pdu,
                  "SiUiSitRelReq() not handled yet");
}
S16 SiUiSitRelRsp(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, SiAllPdus *pdu)
{
    return served(pst, hdr(spId, suInstId, spInstId, circuit), pdu,
                  "SiUiSitRelRsp() not handled yet");
}
S16 SiUiSitFacReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, U32 circuit, U8 evntType,
                  SiAllPdus *pdu)
{
    SiReqHdr h = hdr(spId, suInstId, spInstId, circuit);
    h.evntType = evntType;
    return served(pst, h, pdu, "SiUiSitFacReq() not handled yet");
}
S16 SiUiSitStaReq(Pst *pst, SpId spId, U32 suInstId, U32 spInstId, Bool globalFlg, U32 circuit,
                  U8 evntType, SiAllPdus *pdu)
{
    SiReqHdr h = hdr(spId, suInstId, spInstId, circuit);
    h.globalFlg = globalFlg;
    h.evntType = evntType;
    return served(pst, h, pdu, "SiUiSitStaReq() not handled yet");
}

/* A request that is not served is answered as failed: the layer manager gets its image back. */
S16 SiMiLsiStaReq(Pst *, U8 *)
{
    notYet(1013, 0, "SiMiLsiStaReq() not handled yet");
    return RFAILED;
}

S16 SiMiLsiStsReq(Pst *, S16 action, U8 *)
{
    notYet(1014, action, "SiMiLsiStsReq() not handled yet");
    return RFAILED;
}

S16 SiMiLsiCntrlReq(Pst *, U8 *)
{
    notYet(1015, 0, "SiMiLsiCntrlReq() not handled yet");
    return RFAILED;
}

void siCirTmrEv(PTR, S16 evnt) { notYet(1016, evnt, "siCirTmrEv() not handled yet"); }
void siConTmrEv(PTR cb, S16 evnt)
{
    if (evnt == 29) {
        siConT31Exp(reinterpret_cast<SiCon *>(cb));
        return;
    }
    notYet(1017, evnt, "siConTmrEv() not handled yet");
}
void siCirGrTmrEv(PTR, S16 evnt) { notYet(1018, evnt, "siCirGrTmrEv() not handled yet"); }

/* The SAP's reported level is the higher of the memory and the queue level. */
S16 siChkRes(SiCb *cb)
{
    cb->memoryLevel = siCp.memCongLevel;
    cb->congLevel = cb->queueLevel > siCp.memCongLevel ? cb->queueLevel : siCp.memCongLevel;
    return ROK;
}
