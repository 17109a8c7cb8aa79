// The selector matrices: SCTP reaches its user, its transport provider and its layer manager
// through the function of a primitive's slot `pst.selector`. A selector past a matrix is taken
// as the stub slot (one logged error, the message released).
#include "hi.h"
#include "sctu.h"

#include "ss7/lsb.h"

namespace sigtran {

namespace {

// Each entry function prints a debug line, picks a function from its primitive's matrix through
// this template and calls it with the caller's arguments. The matrix size N is deduced from the
// array, so the bound follows when a matrix grows: with two slots, selector 1 takes the second
// function and selector 5 the stub. Lower and management entries hand back the chosen function's
// result, while upper entries return ROK whatever the receiver said. Stubs that are given a
// message must release it, as nothing behind them will.
template <typename F, size_t N> F slot(F const (&mt)[N], Selector sel, F stub)
{
    return sel < N ? mt[sel] : stub;
}

// Accepts null, so the upper stubs can call it for primitives that carry no message or an optional
// one.
void release(Buffer *m)
{
    if (m != nullptr)
        SPutMsg(m);
}

// ---- lower stubs
S16 PtLiHitBndReq(Pst *, SuId, SpId)
{
    // The logged error is the only sign of a wrong selector, since the caller gets ROK as if the
    // bind had been passed on.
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
    // The stub stands in for the provider as the message's last holder; without this the buffer
    // would leak on each send.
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
// For the four lower matrices, slot 0 is the stub and slot 1 calls the provider directly. The slot
// order is the meaning of the selector, so entries must not be swapped.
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
// Management stubs have no message buffer to release: the SbMgmt image stays with the caller,
// which in this layer often keeps it on its stack. The macro turns the name into the logged text,
// so each error tells which primitive was misrouted.
SB_MI_STUB(PtMiLsbCfgCfm, 366)
SB_MI_STUB(PtMiLsbCntrlCfm, 367)
SB_MI_STUB(PtMiLsbStaCfm, 368)
SB_MI_STUB(PtMiLsbStaInd, 369)
SB_MI_STUB(PtMiLsbStsCfm, 370)
SB_MI_STUB(PtMiLsbTrcInd, 371)

using MiFn = S16 (*)(Pst *, SbMgmt *);
// The order is the reverse of the lower matrices: here slot 0 does the work through the cmPk
// function and slot 1 is the stub. A post left with selector 0 therefore reaches the manager's
// path here, but only a stub in the lower and upper matrices.
const MiFn SbMiLsbCfgCfmMt[2] = {cmPkLsbCfgCfm, PtMiLsbCfgCfm};
const MiFn SbMiLsbCntrlCfmMt[2] = {cmPkLsbCntrlCfm, PtMiLsbCntrlCfm};
const MiFn SbMiLsbStaCfmMt[2] = {cmPkLsbStaCfm, PtMiLsbStaCfm};
const MiFn SbMiLsbStaIndMt[2] = {cmPkLsbStaInd, PtMiLsbStaInd};
const MiFn SbMiLsbStsCfmMt[2] = {cmPkLsbStsCfm, PtMiLsbStsCfm};
const MiFn SbMiLsbTrcIndMt[2] = {cmPkLsbTrcInd, PtMiLsbTrcInd};

} // namespace

// One upper primitive: its stub in slots 0 and 2 to 10 (one logged error, a message released),
// the user's receiver in slot 1, and the entry that dispatches on the post's selector.
#define SB_UI_PRIM(Name, Err, Params, Args, Msg)                                                  \
    namespace {                                                                                   \
    S16 PtUiSct##Name Params                                                                      \
    {                                                                                             \
        sbLogError(kErrDebug, Err, 0, "PtUiSct" #Name ": Failed");                                \
        release(Msg);                                                                             \
        return ROK;                                                                               \
    }                                                                                             \
    using Name##Fn = decltype(&PtUiSct##Name);                                                    \
    const Name##Fn SbUiSct##Name##Mt[11] = {PtUiSct##Name, ItLiSct##Name, PtUiSct##Name, PtUiSct##Name, \
                                           PtUiSct##Name, PtUiSct##Name, PtUiSct##Name, PtUiSct##Name, \
                                           PtUiSct##Name, PtUiSct##Name, PtUiSct##Name};         \
    }                                                                                             \
    S16 SbUiSct##Name Params                                                                      \
    {                                                                                             \
        sbDebug(DBG_UI, "SbUiSct" #Name "(pst, suId(%d))\n", suId);                              \
        slot(SbUiSct##Name##Mt, pst->selector, PtUiSct##Name) Args;                               \
        return ROK;                                                                               \
    }

// Each use yields a stub, its function type, an 11-slot matrix and the public entry. The parameter
// list must name pst and suId, because the entry's body uses both. Params and Args are wrapped in
// parentheses so that their commas do not split the macro's arguments, and they must list the same
// parameters in the same order. The last argument is what the stub releases: mBuf where the
// primitive carries a message, otherwise nullptr. A new primitive that carries a buffer must name
// it there, or the stub would leak it.
SB_UI_PRIM(BndCfm, 373, (Pst *pst, SuId suId, U8 result), (pst, suId, result), nullptr)
SB_UI_PRIM(EndpOpenCfm, 374, (Pst *pst, SuId suId, U32 suEndpId, U32 spEndpId, U8 result, U8 cause),
           (pst, suId, suEndpId, spEndpId, result, cause), nullptr)
SB_UI_PRIM(EndpCloseCfm, 375, (Pst *pst, SuId suId, U32 suEndpId, U8 result, U8 cause),
           (pst, suId, suEndpId, result, cause), nullptr)
SB_UI_PRIM(AssocInd, 376, (Pst *pst, SuId suId, U32 suEndpId, SctAssocIndParams *assocParams, Buffer *mBuf),
           (pst, suId, suEndpId, assocParams, mBuf), mBuf)
SB_UI_PRIM(AssocCfm, 377,
           (Pst *pst, SuId suId, U32 suAssocId, U32 spAssocId, SbNetAddrLst *dstNAddrLst, U16 dstPort, U16 outStrms,
            Buffer *mBuf),
           (pst, suId, suAssocId, spAssocId, dstNAddrLst, dstPort, outStrms, mBuf), mBuf)
SB_UI_PRIM(TermInd, 378,
           (Pst *pst, SuId suId, U32 assocId, U8 assocIdType, U8 status, U8 cause, SctRtrvInfo *rtrvInfo),
           (pst, suId, assocId, assocIdType, status, cause, rtrvInfo), nullptr)
SB_UI_PRIM(TermCfm, 379, (Pst *pst, SuId suId, U32 suAssocId, U8 result, U8 cause),
           (pst, suId, suAssocId, result, cause), nullptr)
SB_UI_PRIM(SetPriCfm, 380, (Pst *pst, SuId suId, U32 suAssocId, U8 result, U8 cause),
           (pst, suId, suAssocId, result, cause), nullptr)
SB_UI_PRIM(HBeatCfm, 381,
           (Pst *pst, SuId suId, U32 suAssocId, CmNetAddr *dstNAddr, U8 status, U8 result, U8 cause),
           (pst, suId, suAssocId, dstNAddr, status, result, cause), nullptr)
SB_UI_PRIM(DatInd, 382,
           (Pst *pst, SuId suId, U32 suAssocId, U16 strmId, SctDatIndType *indType, U32 protId, Buffer *mBuf),
           (pst, suId, suAssocId, strmId, indType, protId, mBuf), mBuf)
SB_UI_PRIM(StaCfm, 383,
           (Pst *pst, SuId suId, U32 suAssocId, CmNetAddr *dstNAddr, U8 result, U8 cause, SctStaInfo *staInfo),
           (pst, suId, suAssocId, dstNAddr, result, cause, staInfo), nullptr)
SB_UI_PRIM(StaInd, 384,
           (Pst *pst, SuId suId, U32 suAssocId, U32 spAssocId, CmNetAddr *dstNAddr, U8 status, U8 cause,
            Buffer *mBuf),
           (pst, suId, suAssocId, spAssocId, dstNAddr, status, cause, mBuf), mBuf)
SB_UI_PRIM(FlcInd, 385, (Pst *pst, SuId suId, U8 reason), (pst, suId, reason), nullptr)

S16 SbLiHitBndReq(Pst *pst, SuId suId, SpId spId)
{
    sbDebug(DBG_LI, "SbLiHitBndReq(pst, suId(%d), spId(%d))\n", suId, spId);
    // The result is passed on, so a caller sees the provider's refusal, which the upper entries
    // would hide.
    return slot(SbLiHitBndReqMt, pst->selector, PtLiHitBndReq)(pst, suId, spId);
}

S16 SbLiHitServOpenReq(Pst *pst, SpId spId, U32 servConId, CmTptAddr *servTAddr, CmTptParam *tPar,
                       CmIcmpFilter *icmpFilter, U8 srvcType)
{
    // The cast makes the argument match %lu whatever type U32 is; a mismatch in a variadic call is
    // undefined.
    sbDebug(DBG_LI, "SbLiHitServOpenReq(pst, spId(%d), servConId(%lu))\n", spId, static_cast<unsigned long>(servConId));
    return slot(SbLiHitServOpenReqMt, pst->selector, PtLiHitServOpenReq)(pst, spId, servConId, servTAddr, tPar,
                                                                         icmpFilter, srvcType);
}

// The caller must not touch mBuf after this call: on the stub path it has already been released,
// even though the result is ROK.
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
    // choice and conId go through unchecked, so telling which connection is meant is left to the
    // receiver.
    return slot(SbLiHitDiscReqMt, pst->selector, PtLiHitDiscReq)(pst, spId, choice, conId, action, tPar);
}

// The element for the debug line is read from the packed image, so the header must have been
// written before the call, as sbLmSendCfm and sbLmGenAlarm do. The matrix name is built from the
// entry's name by adding Mt.
#define SB_MI_ENTRY(Name, Stub)                                                                   \
    S16 Name(Pst *pst, SbMgmt *m)                                                                 \
    {                                                                                             \
        sbDebug(DBG_LM, #Name "(pst, elmnt(%d))\n", static_cast<S16>(cmImgGetU16(m->img, LSB_OFF_ELMNT))); \
        return slot(Name##Mt, pst->selector, Stub)(pst, m);                                       \
    }
// The stub is named in full because pasting can only add to a name, and SbMi cannot be turned into
// PtMi that way. Entry and stub must belong to the same primitive, or an out-of-range selector
// would log the wrong name.
SB_MI_ENTRY(SbMiLsbCfgCfm, PtMiLsbCfgCfm)
SB_MI_ENTRY(SbMiLsbCntrlCfm, PtMiLsbCntrlCfm)
SB_MI_ENTRY(SbMiLsbStaCfm, PtMiLsbStaCfm)
SB_MI_ENTRY(SbMiLsbStsCfm, PtMiLsbStsCfm)
SB_MI_ENTRY(SbMiLsbStaInd, PtMiLsbStaInd)
SB_MI_ENTRY(SbMiLsbTrcInd, PtMiLsbTrcInd)

} // namespace sigtran
