/* Entries of the layer whose procedures come with later parts of ISUP (service requests, status,
 * statistics and control, timer expiries, the resource check). Each is reached through its
 * entry already; until its procedure lands it logs and gives up what it was handed. */
#include "si_sup.h"

namespace {
void notYet(ErrCode n, Reason r, const char *what) { SLogError(4, n, r, what); }
} // namespace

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
    /* circuit and group supervision are served; the call-related types come with call control */
    bool cirPath = evntType == 11 || (evntType >= 20 && evntType <= 24);
    bool grpPath = evntType >= 28 && evntType <= 35;
    if (cirPath || grpPath) {
        SiCb *u = (siSapLstPtr != nullptr && spId >= 0 && spId < siCp.genCfg.nmbSaps)
                      ? siSapLstPtr[spId]
                      : nullptr;
        if (u == nullptr || u->state != 1) {
            SLogError(2, 13, spId, "SiUiSitStaReq() Failed, invalid spId");
            siGenAlarm(static_cast<U32>(spId), 60);
            return RFAILED;
        }
        if (evntType < 34 && siRunState != 1 && siRunState != 3) {
            SiUiSitStaInd(&u->pst, u->suId, suInstId, spInstId, circuit, TRUE, 51, nullptr);
            return ROK;
        }
        return cirPath ? siStaReqCirPath(u, circuit, evntType)
                       : siStaReqGrpPath(u, circuit, evntType, pdu);
    }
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

void siConTmrEv(PTR cb, S16 evnt)
{
    if (evnt == 29) {
        siConT31Exp(reinterpret_cast<SiCon *>(cb));
        return;
    }
    notYet(1017, evnt, "siConTmrEv() not handled yet");
}

/* The SAP's reported level is the higher of the memory and the queue level. */
S16 siChkRes(SiCb *cb)
{
    cb->memoryLevel = siCp.memCongLevel;
    cb->congLevel = cb->queueLevel > siCp.memCongLevel ? cb->queueLevel : siCp.memCongLevel;
    return ROK;
}
