/* The lower interface toward entity 21 (MTP3 or M3UA): the bind and unit-data requests through
 * their selector tables (only selector 0 delivers; 1 reaches the packer, which refuses it; 2 is
 * the stub that only logs; anything above 2 is refused before any table is indexed), and the
 * one sender of ISUP messages. */
#include "si_sup.h"

namespace {

S16 pkBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo srvInfo)
{
    if (pst->selector != 0) {
        SLogError(4, 889, pst->selector, "siPkLiSntBndReq() Failed, invalid selector");
        return ROK;
    }
    return cmPkSntBndReq(pst, suId, spId, srvInfo);
}

S16 ptBndReq(Pst *, SuId, SpId, SrvInfo)
{
    SLogError(4, 884, 0, "PtLiSntBndReq() called");
    return ROK;
}

S16 pkUDatReq(Pst *pst, SpId spId, Dpc opc, Dpc dpc, SrvInfo sio, LnkSel sls, Priority prior,
              Buffer *mBuf)
{
    if (pst->selector != 0) {
        SPutMsg(mBuf);
        return ROK;
    }
    return cmPkSntUDatReq(pst, spId, opc, dpc, sio, sls, prior, mBuf);
}

S16 ptUDatReq(Pst *, SpId, Dpc, Dpc, SrvInfo, LnkSel, Priority, Buffer *mBuf)
{
    SLogError(4, 885, 0, "PtLiSntUDatReq() called");
    SPutMsg(mBuf);
    return ROK;
}

typedef S16 (*BndReqFn)(Pst *, SuId, SpId, SrvInfo);
typedef S16 (*UDatReqFn)(Pst *, SpId, Dpc, Dpc, SrvInfo, LnkSel, Priority, Buffer *);
const BndReqFn siLiSntBndReqMt[3] = {pkBndReq, pkBndReq, ptBndReq};
const UDatReqFn siLiSntUDatReqMt[3] = {pkUDatReq, pkUDatReq, ptUDatReq};

constexpr U32 kOptPrior = 0x40; /* the caller's priority in the low seven bits of 0x80 | p */

} // namespace

S16 SiLiSntBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo srvInfo)
{
    if (pst->selector > 2) {
        SLogError(4, 889, pst->selector, "siPkLiSntBndReq() Failed, invalid selector");
        return ROK;
    }
    return siLiSntBndReqMt[pst->selector](pst, suId, spId, srvInfo);
}

S16 SiLiSntUDatReq(Pst *pst, SpId spId, Dpc opc, Dpc dpc, SrvInfo sio, LnkSel sls, Priority prior,
                   Buffer *mBuf)
{
    if (mBuf == nullptr)
        return RFAILED;
    if (pst->selector > 2) {
        SPutMsg(mBuf);
        return ROK;
    }
    return siLiSntUDatReqMt[pst->selector](pst, spId, opc, dpc, sio, sls, prior, mBuf);
}

S16 siSndMsg(SiCb *cb, Buffer *mBuf, Dpc opc, Dpc dpc, LnkSel lnkSel, Bool, Priority prior)
{
    if (mBuf == nullptr)
        return RFAILED;
    if (cb == nullptr) {
        SPutMsg(mBuf);
        return RFAILED;
    }
    siMsgTrace(cb, mBuf, opc, dpc, 11);
    if (cb->cbCfg.sapType != 0) {
        SPutMsg(mBuf);
        return ROK;
    }
    Priority p;
    if ((siCp.options & kOptPrior) && (prior & 0x80))
        p = static_cast<Priority>(prior & 0x7F);
    else
        p = static_cast<Priority>(cb->mfMsgCtl.msgPri + (prior == 1 ? 1 : 0));
    SrvInfo sio = cb->srvInfo;
    if (cb->overRide != 0xFF)
        sio = static_cast<SrvInfo>(cb->overRide * 64 + (siIsBicc(cb->cbCfg.swtch) ? 13 : 5));
    if (opc == 0)
        opc = siCp.genCfg.opc;
    siMsgCount(cb, mBuf, false);
    return SiLiSntUDatReq(&cb->pst, cb->spId, opc, dpc, sio, lnkSel, p, mBuf);
}
