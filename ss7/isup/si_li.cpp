/* The lower interface toward entity 21 (MTP3 or M3UA): the bind request goes out through the
 * common library's SNT packer; what the layer does with the bind confirm, unit data and status
 * indications comes with the lower-interface procedures (each logs until then). */
#include "si.h"

S16 SiLiSntBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo srvInfo)
{
    return cmPkSntBndReq(pst, suId, spId, srvInfo);
}

S16 SiLiSntUDatReq(Pst *pst, SpId spId, Dpc opc, Dpc dpc, SrvInfo sio, LnkSel sls, Priority prior,
                   Buffer *mBuf)
{
    return cmPkSntUDatReq(pst, spId, opc, dpc, sio, sls, prior, mBuf);
}

S16 SiLiSntBndCfm(Pst *, SuId suId, SpId)
{
    SLogError(4, 1000, suId, "SiLiSntBndCfm() not handled yet");
    return ROK;
}

S16 SiLiSntUDatInd(Pst *, SuId suId, Dpc, Dpc, SrvInfo, LnkSel sls, Buffer *mBuf)
{
    SLogError(4, 1001, static_cast<Reason>(suId << 8 | sls), "SiLiSntUDatInd() not handled yet");
    SPutMsg(mBuf);
    return ROK;
}

S16 SiLiSntStaInd(Pst *, SuId suId, Dpc, Dpc, Status status, Priority)
{
    SLogError(4, 1002, static_cast<Reason>(suId << 8 | status), "SiLiSntStaInd() not handled yet");
    return ROK;
}

S16 siSndMsg(SiCb *cb, Buffer *mBuf, Dpc, Dpc, LnkSel, Bool, Priority)
{
    SLogError(4, 1003, cb != nullptr ? cb->suId : -1, "siSndMsg() not handled yet");
    if (mBuf != nullptr)
        SPutMsg(mBuf);
    return ROK;
}
