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

S16 siUnpkSvcReq(Pst *pst, Buffer *mBuf)
{
    notYet(1011, pst->event, "service request not handled yet");
    SPutMsg(mBuf);
    return ROK;
}

S16 siUnpkConReq(Pst *pst, Buffer *mBuf)
{
    notYet(1012, pst->event, "SiUiSitConReq() not handled yet");
    SPutMsg(mBuf);
    return ROK;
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
