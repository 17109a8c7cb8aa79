/*
 * sctu, the SCT test user on entity 21 until M3UA takes that place: the SCT receivers in the
 * upper matrices' slot 1 (named as M3UA's), counting what SCTP tells its user.
 */
#ifndef SIGTRAN_SCTU_H
#define SIGTRAN_SCTU_H

#include "sb.h"

namespace sigtran {

/* what the test user was told, by primitive */
enum SctuPrim : U8 {
    SCTU_BND_CFM, SCTU_ENDP_OPEN_CFM, SCTU_ENDP_CLOSE_CFM, SCTU_ASSOC_IND, SCTU_ASSOC_CFM, SCTU_TERM_IND,
    SCTU_TERM_CFM, SCTU_SET_PRI_CFM, SCTU_HBEAT_CFM, SCTU_DAT_IND, SCTU_STA_CFM, SCTU_STA_IND, SCTU_FLC_IND,
    SCTU_PRIMS
};
struct SctuCounts {
    U32 count[SCTU_PRIMS];
    U8 lastStatus, lastCause, lastResult, lastFlc;
};
extern SctuCounts sctuCounts;

S16 ItLiSctBndCfm(Pst *pst, SuId suId, U8 result);
S16 ItLiSctEndpOpenCfm(Pst *pst, SuId suId, U32 suEndpId, U32 spEndpId, U8 result, U8 cause);
S16 ItLiSctEndpCloseCfm(Pst *pst, SuId suId, U32 suEndpId, U8 result, U8 cause);
S16 ItLiSctAssocInd(Pst *pst, SuId suId, U32 suEndpId, SctAssocIndParams *assocParams, Buffer *mBuf);
S16 ItLiSctAssocCfm(Pst *pst, SuId suId, U32 suAssocId, U32 spAssocId, SbNetAddrLst *dstNAddrLst, U16 dstPort,
                    U16 outStrms, Buffer *mBuf);
S16 ItLiSctTermInd(Pst *pst, SuId suId, U32 assocId, U8 assocIdType, U8 status, U8 cause, SctRtrvInfo *rtrvInfo);
S16 ItLiSctTermCfm(Pst *pst, SuId suId, U32 suAssocId, U8 result, U8 cause);
S16 ItLiSctSetPriCfm(Pst *pst, SuId suId, U32 suAssocId, U8 result, U8 cause);
S16 ItLiSctHBeatCfm(Pst *pst, SuId suId, U32 suAssocId, CmNetAddr *dstNAddr, U8 status, U8 result, U8 cause);
S16 ItLiSctDatInd(Pst *pst, SuId suId, U32 suAssocId, U16 strmId, SctDatIndType *indType, U32 protId, Buffer *mBuf);
S16 ItLiSctStaCfm(Pst *pst, SuId suId, U32 suAssocId, CmNetAddr *dstNAddr, U8 result, U8 cause, SctStaInfo *staInfo);
S16 ItLiSctStaInd(Pst *pst, SuId suId, U32 suAssocId, U32 spAssocId, CmNetAddr *dstNAddr, U8 status, U8 cause,
                  Buffer *mBuf);
S16 ItLiSctFlcInd(Pst *pst, SuId suId, U8 reason);

S16 sctuActvInit(Ent ent, Inst inst, Region region, Reason reason);
S16 sctuActvTsk(Pst *pst, Buffer *mBuf);

} // namespace sigtran

#endif
