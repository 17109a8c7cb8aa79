/* Entries of the layer whose procedures come with later parts of ISUP (service requests, status,
 * statistics and control, timer expiries, the resource check). Each is reached through its
 * entry already; until its procedure lands it logs and gives up what it was handed. */
#include "si.h"

namespace {
void notYet(ErrCode n, Reason r, const char *what) { SLogError(4, n, r, what); }
} // namespace

/* The raw message request: the stand-in logs it. */
namespace {
S16 served(Pst *pst, const char *what)
{
    notYet(1012, pst->event, what);
    return ROK;
}
} // namespace

S16 SiUiSitRawReq(Pst *pst, SpId, U32, U32, Bool, U32, U8, SiAllPdus *)
{
    return served(pst, "SiUiSitRawReq() not handled yet");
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

/* The SAP's reported level is the higher of the memory and the queue level. */
S16 siChkRes(SiCb *cb)
{
    cb->memoryLevel = siCp.memCongLevel;
    cb->congLevel = cb->queueLevel > siCp.memCongLevel ? cb->queueLevel : siCp.memCongLevel;
    return ROK;
}
