// The SCT test user's receivers: each counts, keeps the codes and releases what it is given.
#include "sctu.h"

#include <string.h>

namespace sigtran {

SctuCounts sctuCounts;

S16 ItLiSctBndCfm(Pst *, SuId, U8)
{
    sctuCounts.bndCfm++;
    return ROK;
}

S16 ItLiSctTermInd(Pst *, SuId, U32, U8, U8 status, U8 cause, SctRtrvInfo *)
{
    sctuCounts.termInd++;
    sctuCounts.lastStatus = status;
    sctuCounts.lastCause = cause;
    return ROK;
}

S16 ItLiSctFlcInd(Pst *, SuId, U8 reason)
{
    sctuCounts.flcInd++;
    sctuCounts.lastFlc = reason;
    return ROK;
}

S16 ItLiSctStaInd(Pst *, SuId, U32, U32, CmNetAddr *, U8 status, U8 cause, Buffer *mBuf)
{
    sctuCounts.staInd++;
    sctuCounts.lastStatus = status;
    sctuCounts.lastCause = cause;
    if (mBuf != nullptr)
        SPutMsg(mBuf);
    return ROK;
}

S16 ItLiSctDatInd(Pst *, SuId, U32, U16, U8, U32, Buffer *mBuf)
{
    sctuCounts.datInd++;
    if (mBuf != nullptr)
        SPutMsg(mBuf);
    return ROK;
}

S16 sctuActvInit(Ent, Inst, Region, Reason)
{
    memset(&sctuCounts, 0, sizeof sctuCounts);
    return ROK;
}

// Nothing reaches the test user by message yet: what comes is released.
S16 sctuActvTsk(Pst *, Buffer *mBuf)
{
    if (mBuf != nullptr)
        SPutMsg(mBuf);
    SExitTsk();
    return ROK;
}

} // namespace sigtran
