/*
 * sctu, the SCT test user on entity 21 until M3UA takes that place: the SCT receivers in the
 * upper matrices' slot 1 (named as M3UA's), counting what SCTP tells its user.
 */
#ifndef SIGTRAN_SCTU_H
#define SIGTRAN_SCTU_H

#include "sb.h"

namespace sigtran {

struct SctuCounts {
    U32 bndCfm, termInd, flcInd, staInd, datInd;
    U8 lastStatus, lastCause, lastFlc;
};
extern SctuCounts sctuCounts;

S16 ItLiSctBndCfm(Pst *pst, SuId suId, U8 result);
S16 ItLiSctTermInd(Pst *pst, SuId suId, U32 assocId, U8 assocIdType, U8 status, U8 cause, SctRtrvInfo *rtrvInfo);
S16 ItLiSctFlcInd(Pst *pst, SuId suId, U8 reason);
S16 ItLiSctStaInd(Pst *pst, SuId suId, U32 suAssocId, U32 spAssocId, CmNetAddr *dstNAddr, U8 status, U8 cause,
                  Buffer *mBuf);
S16 ItLiSctDatInd(Pst *pst, SuId suId, U32 suAssocId, U16 strmId, U8 indType, U32 protId, Buffer *mBuf);

S16 sctuActvInit(Ent ent, Inst inst, Region region, Reason reason);
S16 sctuActvTsk(Pst *pst, Buffer *mBuf);

} // namespace sigtran

#endif
