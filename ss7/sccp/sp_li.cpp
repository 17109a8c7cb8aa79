/*
 * Requests to MTP3 (entity 21): the bind request through the common library's packer, by the
 * network SAP's selector, sent again when MTP3 unbinds a changed SAP. Selectors 0 and 1 pack; 2 is the stub that reports itself; anything
 * above 2 is refused without indexing.
 */
#include "sp.h"
#include "sp_cl.h"

#include "ss7/snt.h"

namespace {

S16 spPkLiSntBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo sInfo)
{
    if (pst->selector > 1) {
        SError(19000, 0);
        return RFAILED;
    }
    return cmPkSntBndReq(pst, suId, spId, sInfo);
}

S16 PtLiSntBndReq(Pst *, SuId, SpId, SrvInfo)
{
    SError(19375, 0);
    return ROK;
}

S16 (*const SpLiSntBndReqMt[3])(Pst *, SuId, SpId, SrvInfo) = {spPkLiSntBndReq, spPkLiSntBndReq,
                                                                PtLiSntBndReq};

} // namespace

S16 SpLiSntBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo sInfo)
{
    if (pst->selector > 2) {
        SError(19375, pst->selector);
        return RFAILED;
    }
    return SpLiSntBndReqMt[pst->selector](pst, suId, spId, sInfo);
}

void SpLiSntUBndCfm(Pst *, SuId suId, SpId)
{
    if (suId < 0 || spCb.nSapList == nullptr || suId >= spCb.nmbNSaps ||
        spCb.nSapList[suId] == nullptr) {
        SError(19107, suId);
        return;
    }
    SpNSapCb *n = spCb.nSapList[suId];
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - MTP3 unbound network SAP %d, binding again\n", suId);
    Pst bp = n->pst;
    if (SpLiSntBndReq(&bp, suId, n->spId, n->sInfo) != ROK)
        SError(19046, RFAILED);
}

S16 SpLiSntUDatReq(Pst *pst, SpId spId, Dpc opc, Dpc dpc, SrvInfo sInfo, LnkSel sls, Priority prior,
                   Buffer *m)
{
    if (pst->selector > 1) {
        SError(19376, pst->selector);
        SPutMsg(m);
        return pst->selector == 2 ? ROK : RFAILED;
    }
    return cmPkSntUDatReq(pst, spId, opc, dpc, sInfo, sls, prior, m);
}
