/*
 * Connection-oriented messages from MTP3, decoded: a connection request gets a new block, every
 * other message finds its block by the destination local reference and must come from the
 * side's point code with the side's peer reference; then the matrix decides.
 */
#include "sp_cl.h"
#include "sp_co.h"

using namespace spmf;

void spLiHndlCoMsg(SpNSapCb *nSap, U8 type, const SpAllPdus *u, const SccpInfo &si, U32 opc,
                   U32 dpc, Buffer *data)
{
    bool guard = nSap->status & SP_NS_GUARD;
    if (type == SP_MSG_CR) {
        if (guard)
            return spDropMsg(&data);
        bool cong = spCb.memCongLevel == 2 || (spCb.memCongLevel == 1 && (spCb.memCtr & 1));
        SpConCb *cb = cong ? nullptr : spNewConCb(nSap);
        if (cb == nullptr)
            return spSendBackConRefused(nSap, opc, dpc, &u->conReq.cdAddr, si.srcLclRef,
                                        cong ? 11 : 7, data);
        cb->cs[0].pc = opc;
        cb->key.cgPc = opc;
        cb->cs[1].pc = dpc;
        cb->ownPc = dpc;
        cb->cType = SP_CT_REQ0 | SP_CT_IN;
        cb->savedCtype = SP_CT_IN;
        spAddCon(cb, 1);
        cb->pdu = u;
        cb->side = 0;
        spLiConEvent(cb, type, data);
        spCb.sts.c[SP_STS_MSGHAND]++;
        return;
    }
    if (guard) {
        if (type == SP_MSG_RLSD)
            return spHandleBadDLR(nSap, type, opc, dpc, si, data);
        return spDropMsg(&data);
    }
    SpConCb *cb = si.dlrPres ? spLookUpConCb(nSap, si.dstLclRef) : nullptr;
    if (cb == nullptr)
        return spHandleBadDLR(nSap, type, opc, dpc, si, data);
    SpSide &s = cb->cs[cb->side];
    if (type == SP_MSG_CC && cb->side == 1 && cb->state == SP_CS_PEND) {
        /* the confirm names the node that took the connection (only while it is awaited: a
         * stray one must not move a live connection's far end) */
        if (s.pc != opc || !(cb->key.flags & 0x02)) {
            spDelCon(cb, 2);
            s.pc = opc;
            cb->key.cdPc = opc;
            spAddCon(cb, 2);
        }
    } else if (opc != s.pc) {
        return spHandleBadOPC(cb, type, opc, dpc, si, data);
    } else if (si.slrPres && s.conId.suInstId != 0xFFFFFFFF && si.srcLclRef != s.conId.suInstId) {
        return spHandleBadSLR(cb, type, opc, dpc, si, data);
    }
    cb->pdu = u;
    spLiConEvent(cb, type, data);
    spCb.sts.c[SP_STS_MSGHAND]++;
}
