// The SCT test user's receivers: each counts, keeps the codes and releases what it is given.
#include "sctu.h"

#include <string.h>

namespace sigtran {

// Records the SCT primitives a user receives in one global, sctuCounts. The ItLiSct receivers all
// end in told, which bumps the primitive's count and releases any message; those that keep a
// result, status, cause or reason store it first, directly or through result. The last* fields are
// shared between primitives, so a later one overwrites them, and sctuActvInit zeroes everything.
SctuCounts sctuCounts;

namespace {

// Takes over m: it goes back through SPutMsg here, so a receiver must not touch it after this
// call. Primitives without a message leave m null.
S16 told(SctuPrim p, Buffer *m = nullptr)
{
    sctuCounts.count[p]++;
    if (m != nullptr)
        SPutMsg(m);
    return ROK;
}

S16 result(SctuPrim p, U8 r, U8 cause)
{
    sctuCounts.lastResult = r;
    sctuCounts.lastCause = cause;
    return told(p);
}

} // namespace

S16 ItLiSctBndCfm(Pst *, SuId, U8 r)
{
    // A bind confirm carries no cause, so lastCause keeps the value of an earlier primitive.
    sctuCounts.lastResult = r;
    return told(SCTU_BND_CFM);
}
S16 ItLiSctEndpOpenCfm(Pst *, SuId, U32, U32, U8 r, U8 cause) { return result(SCTU_ENDP_OPEN_CFM, r, cause); }
S16 ItLiSctEndpCloseCfm(Pst *, SuId, U32, U8 r, U8 cause) { return result(SCTU_ENDP_CLOSE_CFM, r, cause); }
S16 ItLiSctAssocInd(Pst *, SuId, U32, SctAssocIndParams *, Buffer *m) { return told(SCTU_ASSOC_IND, m); }
S16 ItLiSctAssocCfm(Pst *, SuId, U32, U32, SbNetAddrLst *, U16, U16, Buffer *m) { return told(SCTU_ASSOC_CFM, m); }
S16 ItLiSctTermInd(Pst *, SuId, U32, U8, U8 status, U8 cause, SctRtrvInfo *)
{
    // A termination indication has a status but no result, so lastResult stays as it was.
    sctuCounts.lastStatus = status;
    sctuCounts.lastCause = cause;
    return told(SCTU_TERM_IND);
}
S16 ItLiSctTermCfm(Pst *, SuId, U32, U8 r, U8 cause) { return result(SCTU_TERM_CFM, r, cause); }
S16 ItLiSctSetPriCfm(Pst *, SuId, U32, U8 r, U8 cause) { return result(SCTU_SET_PRI_CFM, r, cause); }
S16 ItLiSctHBeatCfm(Pst *, SuId, U32, CmNetAddr *, U8, U8 r, U8 cause) { return result(SCTU_HBEAT_CFM, r, cause); }
S16 ItLiSctDatInd(Pst *, SuId, U32, U16, SctDatIndType *, U32, Buffer *m) { return told(SCTU_DAT_IND, m); }
S16 ItLiSctStaCfm(Pst *, SuId, U32, CmNetAddr *, U8 r, U8 cause, SctStaInfo *) { return result(SCTU_STA_CFM, r, cause); }
S16 ItLiSctStaInd(Pst *, SuId, U32, U32, CmNetAddr *, U8 status, U8 cause, Buffer *m)
{
    sctuCounts.lastStatus = status;
    sctuCounts.lastCause = cause;
    return told(SCTU_STA_IND, m);
}
S16 ItLiSctFlcInd(Pst *, SuId, U8 reason)
{
    sctuCounts.lastFlc = reason;
    return told(SCTU_FLC_IND);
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
