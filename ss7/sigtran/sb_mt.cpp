// The selector matrices: SCTP reaches its user, its transport provider and its layer manager
// through the function of a primitive's slot `pst.selector`. A selector past a matrix is taken
// as the stub slot (one logged error, the message released).
#include "hi.h"
#include "sctu.h"

#include "ss7/lsb.h"

namespace sigtran {

namespace {

template <typename F, size_t N> F slot(F const (&mt)[N], Selector sel, F stub)
{
    return sel < N ? mt[sel] : stub;
}

void release(Buffer *m)
{
    if (m != nullptr)
        SPutMsg(m);
}

// ---- upper stubs
S16 PtUiSctBndCfm(Pst *, SuId, U8)
{
    sbLogError(kErrDebug, 373, 0, "PtUiSctBndCfm: Failed");
    return ROK;
}
S16 PtUiSctTermInd(Pst *, SuId, U32, U8, U8, U8, SctRtrvInfo *)
{
    sbLogError(kErrDebug, 378, 0, "PtUiSctTermInd: Failed");
    return ROK;
}
S16 PtUiSctFlcInd(Pst *, SuId, U8)
{
    sbLogError(kErrDebug, 385, 0, "PtUiSctFlcInd: Failed");
    return ROK;
}
S16 PtUiSctStaInd(Pst *, SuId, U32, U32, CmNetAddr *, U8, U8, Buffer *m)
{
    sbLogError(kErrDebug, 384, 0, "PtUiSctStaInd: Failed");
    release(m);
    return ROK;
}
S16 PtUiSctDatInd(Pst *, SuId, U32, U16, U8, U32, Buffer *m)
{
    sbLogError(kErrDebug, 382, 0, "PtUiSctDatInd: Failed");
    release(m);
    return ROK;
}

using BndCfmFn = S16 (*)(Pst *, SuId, U8);
using TermIndFn = S16 (*)(Pst *, SuId, U32, U8, U8, U8, SctRtrvInfo *);
using FlcIndFn = S16 (*)(Pst *, SuId, U8);
using StaIndFn = S16 (*)(Pst *, SuId, U32, U32, CmNetAddr *, U8, U8, Buffer *);
using DatIndFn = S16 (*)(Pst *, SuId, U32, U16, U8, U32, Buffer *);

#define SB_UI_MT(Fn, Pt, It) {Pt, It, Pt, Pt, Pt, Pt, Pt, Pt, Pt, Pt, Pt}
const BndCfmFn SbUiSctBndCfmMt[11] = SB_UI_MT(BndCfmFn, PtUiSctBndCfm, ItLiSctBndCfm);
const TermIndFn SbUiSctTermIndMt[11] = SB_UI_MT(TermIndFn, PtUiSctTermInd, ItLiSctTermInd);
const FlcIndFn SbUiSctFlcIndMt[11] = SB_UI_MT(FlcIndFn, PtUiSctFlcInd, ItLiSctFlcInd);
const StaIndFn SbUiSctStaIndMt[11] = SB_UI_MT(StaIndFn, PtUiSctStaInd, ItLiSctStaInd);
const DatIndFn SbUiSctDatIndMt[11] = SB_UI_MT(DatIndFn, PtUiSctDatInd, ItLiSctDatInd);

// ---- lower stubs
S16 PtLiHitBndReq(Pst *, SuId, SpId)
{
    sbLogError(kErrDebug, 362, 0, "PtLiHitBndReq");
    return ROK;
}
S16 PtLiHitServOpenReq(Pst *, SpId, U32, CmTptAddr *, CmTptParam *, CmIcmpFilter *, U8)
{
    sbLogError(kErrDebug, 363, 0, "PtLiHitServOpenReq");
    return ROK;
}
S16 PtLiHitUDatReq(Pst *, SpId, U32, CmTptAddr *, CmTptAddr *, CmIpHdrParm *, CmTptParam *, Buffer *m)
{
    sbLogError(kErrDebug, 364, 0, "PtLiHitUDatReq");
    release(m);
    return ROK;
}
S16 PtLiHitDiscReq(Pst *, SpId, U8, U32, Action, CmTptParam *)
{
    sbLogError(kErrDebug, 365, 0, "PtLiHitDiscReq");
    return ROK;
}

using BndReqFn = S16 (*)(Pst *, SuId, SpId);
using ServOpenReqFn = S16 (*)(Pst *, SpId, U32, CmTptAddr *, CmTptParam *, CmIcmpFilter *, U8);
using UDatReqFn = S16 (*)(Pst *, SpId, U32, CmTptAddr *, CmTptAddr *, CmIpHdrParm *, CmTptParam *, Buffer *);
using DiscReqFn = S16 (*)(Pst *, SpId, U8, U32, Action, CmTptParam *);
const BndReqFn SbLiHitBndReqMt[2] = {PtLiHitBndReq, HiUiHitBndReq};
const ServOpenReqFn SbLiHitServOpenReqMt[2] = {PtLiHitServOpenReq, HiUiHitServOpenReq};
const UDatReqFn SbLiHitUDatReqMt[2] = {PtLiHitUDatReq, HiUiHitUDatReq};
const DiscReqFn SbLiHitDiscReqMt[2] = {PtLiHitDiscReq, HiUiHitDiscReq};

// ---- management stubs
#define SB_MI_STUB(Name, Num)                                                                     \
    S16 Name(Pst *, SbMgmt *)                                                                     \
    {                                                                                             \
        sbLogError(kErrDebug, Num, 0, #Name ": Failed");                                          \
        return ROK;                                                                               \
    }
SB_MI_STUB(PtMiLsbCfgCfm, 366)
SB_MI_STUB(PtMiLsbCntrlCfm, 367)
SB_MI_STUB(PtMiLsbStaCfm, 368)
SB_MI_STUB(PtMiLsbStaInd, 369)
SB_MI_STUB(PtMiLsbStsCfm, 370)
SB_MI_STUB(PtMiLsbTrcInd, 371)

using MiFn = S16 (*)(Pst *, SbMgmt *);
const MiFn SbMiLsbCfgCfmMt[2] = {cmPkLsbCfgCfm, PtMiLsbCfgCfm};
const MiFn SbMiLsbCntrlCfmMt[2] = {cmPkLsbCntrlCfm, PtMiLsbCntrlCfm};
const MiFn SbMiLsbStaCfmMt[2] = {cmPkLsbStaCfm, PtMiLsbStaCfm};
const MiFn SbMiLsbStaIndMt[2] = {cmPkLsbStaInd, PtMiLsbStaInd};
const MiFn SbMiLsbStsCfmMt[2] = {cmPkLsbStsCfm, PtMiLsbStsCfm};
const MiFn SbMiLsbTrcIndMt[2] = {cmPkLsbTrcInd, PtMiLsbTrcInd};

} // namespace

S16 SbUiSctBndCfm(Pst *pst, SuId suId, U8 result)
{
    sbDebug(DBG_UI, "SbUiSctBndCfm(pst, suId(%d), result(%d))\n", suId, result);
    slot(SbUiSctBndCfmMt, pst->selector, PtUiSctBndCfm)(pst, suId, result);
    return ROK;
}

S16 SbUiSctTermInd(Pst *pst, SuId suId, U32 assocId, U8 assocIdType, U8 status, U8 cause, SctRtrvInfo *rtrvInfo)
{
    sbDebug(DBG_UI, "SbUiSctTermInd(pst, suId(%d), assocId(%lu), status(%d), cause(%d))\n", suId,
            static_cast<unsigned long>(assocId), status, cause);
    slot(SbUiSctTermIndMt, pst->selector, PtUiSctTermInd)(pst, suId, assocId, assocIdType, status, cause, rtrvInfo);
    return ROK;
}

S16 SbUiSctFlcInd(Pst *pst, SuId suId, U8 reason)
{
    sbDebug(DBG_UI, "SbUiSctFlcInd(pst, suId(%d), reason(%d))\n", suId, reason);
    slot(SbUiSctFlcIndMt, pst->selector, PtUiSctFlcInd)(pst, suId, reason);
    return ROK;
}

S16 SbUiSctStaInd(Pst *pst, SuId suId, U32 suAssocId, U32 spAssocId, CmNetAddr *dstNAddr, U8 status, U8 cause,
                  Buffer *mBuf)
{
    sbDebug(DBG_UI, "SbUiSctStaInd(pst, suId(%d), status(%d), cause(%d))\n", suId, status, cause);
    slot(SbUiSctStaIndMt, pst->selector, PtUiSctStaInd)(pst, suId, suAssocId, spAssocId, dstNAddr, status, cause,
                                                         mBuf);
    return ROK;
}

S16 SbUiSctDatInd(Pst *pst, SuId suId, U32 suAssocId, U16 strmId, U8 indType, U32 protId, Buffer *mBuf)
{
    sbDebug(DBG_UI, "SbUiSctDatInd(pst, suId(%d), strmId(%d))\n", suId, strmId);
    slot(SbUiSctDatIndMt, pst->selector, PtUiSctDatInd)(pst, suId, suAssocId, strmId, indType, protId, mBuf);
    return ROK;
}

S16 SbLiHitBndReq(Pst *pst, SuId suId, SpId spId)
{
    sbDebug(DBG_LI, "SbLiHitBndReq(pst, suId(%d), spId(%d))\n", suId, spId);
    return slot(SbLiHitBndReqMt, pst->selector, PtLiHitBndReq)(pst, suId, spId);
}

S16 SbLiHitServOpenReq(Pst *pst, SpId spId, U32 servConId, CmTptAddr *servTAddr, CmTptParam *tPar,
                       CmIcmpFilter *icmpFilter, U8 srvcType)
{
    sbDebug(DBG_LI, "SbLiHitServOpenReq(pst, spId(%d), servConId(%lu))\n", spId, static_cast<unsigned long>(servConId));
    return slot(SbLiHitServOpenReqMt, pst->selector, PtLiHitServOpenReq)(pst, spId, servConId, servTAddr, tPar,
                                                                         icmpFilter, srvcType);
}

S16 SbLiHitUDatReq(Pst *pst, SpId spId, U32 spConId, CmTptAddr *remAddr, CmTptAddr *srcAddr, CmIpHdrParm *hdrParm,
                   CmTptParam *tPar, Buffer *mBuf)
{
    sbDebug(DBG_LI, "SbLiHitUDatReq(pst, spId(%d), spConId(%lu))\n", spId, static_cast<unsigned long>(spConId));
    return slot(SbLiHitUDatReqMt, pst->selector, PtLiHitUDatReq)(pst, spId, spConId, remAddr, srcAddr, hdrParm,
                                                                 tPar, mBuf);
}

S16 SbLiHitDiscReq(Pst *pst, SpId spId, U8 choice, U32 conId, Action action, CmTptParam *tPar)
{
    sbDebug(DBG_LI, "SbLiHitDiscReq(pst, spId(%d), choice(%d), conId(%lu))\n", spId, choice,
            static_cast<unsigned long>(conId));
    return slot(SbLiHitDiscReqMt, pst->selector, PtLiHitDiscReq)(pst, spId, choice, conId, action, tPar);
}

#define SB_MI_ENTRY(Name, Stub)                                                                   \
    S16 Name(Pst *pst, SbMgmt *m)                                                                 \
    {                                                                                             \
        sbDebug(DBG_LM, #Name "(pst, elmnt(%d))\n", static_cast<S16>(cmImgGetU16(m->img, LSB_OFF_ELMNT))); \
        return slot(Name##Mt, pst->selector, Stub)(pst, m);                                       \
    }
SB_MI_ENTRY(SbMiLsbCfgCfm, PtMiLsbCfgCfm)
SB_MI_ENTRY(SbMiLsbCntrlCfm, PtMiLsbCntrlCfm)
SB_MI_ENTRY(SbMiLsbStaCfm, PtMiLsbStaCfm)
SB_MI_ENTRY(SbMiLsbStsCfm, PtMiLsbStsCfm)
SB_MI_ENTRY(SbMiLsbStaInd, PtMiLsbStaInd)
SB_MI_ENTRY(SbMiLsbTrcInd, PtMiLsbTrcInd)

} // namespace sigtran
