/*
 * Connection-oriented messages toward MTP3: their encoding in the codec, the point codes, link
 * selection and priority of a block's messages, and the answers to messages that fit no
 * connection (unknown destination reference, point code or source reference that does not
 * match the side).
 */
#include "sp_cl.h"
#include "sp_co.h"
#include "sp_rout.h"

#include <cstring>

using namespace spmf;

namespace {

// A route's own sInfo wins unless it is 4; without a route, or with 4, the network SAP's value is
// used.
U8 sInfoFor(const SpNSapCb *nSap, U32 dpc)
{
    const SpRteCb *r = spFindRte(dpc, 0);
    return r != nullptr && r->sInfo != 4 ? r->sInfo : nSap->sInfo;
}

void toMtp(SpNSapCb *nSap, U32 opc, U32 dpc, U8 sls, Priority pri, Buffer *m)
{
    // The trace has to come before the hand-over, since the buffer is given away by the send. A
    // failed send is only logged; the callers learn nothing of it.
    spGenTrc(2, m);
    if (SpLiSntUDatReq(&nSap->pst, nSap->spId, opc, dpc, sInfoFor(nSap, dpc), sls, pri, m) != ROK)
        SError(19169, 0);
}

// Each call clears and returns the same area, so one message must be encoded before the next is
// begun, and what an earlier call filled in is lost.
SpAllPdus &area()
{
    static SpAllPdus u; /* large: never on the stack */
    memset(&u, 0, sizeof u);
    return u;
}

/* Types whose answer to an unknown or mismatched reference is an error message. */
bool answeredByErr(U8 type) { return type == SP_MSG_RLSD || type == SP_MSG_RSR || type == SP_MSG_RSC; }

} // namespace

// Encodes the header, then the body, into a new buffer and returns null on any failure. The user
// data are only lent: the caller still owns them, and spSendBackConRefused frees them afterwards.
Buffer *spEncCoMsg(SpNSapCb *nSap, U8 type, const SpAllPdus *u, Buffer *data)
{
    Buffer *m = nullptr;
    if (SGetMsg(nSap->pst.region, nSap->pst.pool, &m) != ROK)
        return nullptr;
    MfMsgCtl c;
    mfInitMsgCtl(&c, &nSap->mfProf, U8(nSap->swtch == 2 ? 2 : 1));
    c.validate = 1; /* nothing leaves that the peer's decoder would refuse (a user's cause) */
    c.mp = m;
    c.sccpInfo.data = data;
    SpPduHdr h{};
    h.eh.pres = 1;
    h.msgType = {1, type};
    S16 e = mfEncPduHdr(&c, &h);
    if (e == MFROK)
        e = mfEncPdu(&c, u);
    if (e != MFROK) {
        SLogError(4, 19000, U32(e), "SCCP: connection message not encodable");
        SPutMsg(m);
        return nullptr;
    }
    return m;
}

void spSendCoMsg(SpConCb *cb, U8 side, Priority pri, Buffer *m)
{
    U32 opc;
    // savedCtype is tested because cType is overwritten on freezing. An outgoing connection sends
    // from side 0's point code; an incoming one to a local user sends from side 1's until it is
    // frozen.
    if (cb->savedCtype & SP_CT_OUT)
        opc = cb->cs[0].pc;
    else if ((cb->savedCtype & SP_CT_IN) && !(spCType(cb) & SP_CT_RELAY) && cb->cType != SP_CT_FROZEN)
        opc = cb->cs[1].pc;
    else /* relayed: from the own point code the request reached */
        opc = cb->ownPc != 0 ? cb->ownPc : cb->nSap->dpc;
    // The side's stored sls serves all its messages, so they share one link selection;
    // spSendOutside has no side to ask and takes the next one.
    toMtp(cb->nSap, opc, cb->cs[side].pc, cb->cs[side].sls, pri, m);
}

void spSendOutside(SpNSapCb *nSap, U32 opc, U32 dpc, Priority pri, Buffer *m)
{
    toMtp(nSap, opc, dpc, spNextSls(nSap), pri, m);
}

void spSendPduErr(SpNSapCb *nSap, U32 opc, U32 dpc, U32 dlr, U8 ec)
{
    SpAllPdus &u = area();
    u.pduErr.dstLclRef.eh.pres = 1;
    u.pduErr.dstLclRef.dLclRef = {1, dlr};
    u.pduErr.errCause.eh.pres = 1;
    u.pduErr.errCause.cause = {1, ec};
    Buffer *m = spEncCoMsg(nSap, SP_MSG_ERR, &u, nullptr);
    if (m == nullptr) {
        SError(19271, ec);
        return;
    }
    spSendOutside(nSap, opc, dpc, 1, m);
}

// The references are turned round for the receiver: a release with source 7 and destination 12 is
// answered with destination 7 and source 12.
void spSendRelCmp(SpNSapCb *nSap, U32 opc, U32 dpc, U32 sRef, U32 dRef)
{
    SpAllPdus &u = area();
    u.relCmp.dstLclRef.eh.pres = 1;
    u.relCmp.dstLclRef.dLclRef = {1, sRef};
    u.relCmp.srcLclRef.eh.pres = 1;
    u.relCmp.srcLclRef.sLclRef = {1, dRef};
    Buffer *m = spEncCoMsg(nSap, SP_MSG_RLC, &u, nullptr);
    if (m == nullptr) {
        SError(19255, 0);
        return;
    }
    spSendOutside(nSap, opc, dpc, 2, m);
}

void spSendBackConRefused(SpNSapCb *nSap, U32 opc, U32 dpc, const SpPtyAddr *cdAddr, U32 dlr,
                          U8 cause, Buffer *data)
{
    SpAllPdus &u = area();
    u.conRef.dstLclRef.eh.pres = 1;
    u.conRef.dstLclRef.dLclRef = {1, dlr};
    u.conRef.refCause.eh.pres = 1;
    u.conRef.refCause.cause = {1, cause};
    if (cdAddr != nullptr)
        u.conRef.cdAddr = *cdAddr;
    MsgLen l = 0;
    // An empty buffer counts as no data, and the data part is then left out of the refusal.
    if (data != nullptr && SFndLenMsg(data, &l) == ROK && l > 0) {
        u.conRef.data.eh.pres = 1;
        u.conRef.data.data = {1, 1};
    } else {
        spDropMsg(&data);
    }
    Buffer *m = spEncCoMsg(nSap, SP_MSG_CREF, &u, data);
    spDropMsg(&data);
    if (m == nullptr) {
        SError(19259, 0);
        return;
    }
    /* back to the request's originator, from the point code it addressed */
    spSendOutside(nSap, dpc, opc, 1, m);
}

void spHandleBadDLR(SpNSapCb *nSap, U8 type, U32 opc, U32 dpc, const SccpInfo &si, Buffer *data)
{
    spDropMsg(&data);
    switch (type) {
    // A release is answered although no connection was found, so that the far end can finish its
    // own side instead of waiting.
    case SP_MSG_RLSD:
        spSendRelCmp(nSap, dpc, opc, si.srcLclRef, si.dstLclRef);
        return;
    case SP_MSG_CC: case SP_MSG_RSR: case SP_MSG_RSC:
        spSendPduErr(nSap, dpc, opc, si.dstLclRef, 0);
        return;
    case SP_MSG_CREF: case SP_MSG_RLC: case SP_MSG_DT1: case SP_MSG_DT2: case SP_MSG_AK:
    case SP_MSG_ED: case SP_MSG_EA: case SP_MSG_ERR: case SP_MSG_IT:
        return;
    default:
        SError(19267, type);
        return;
    }
}

void spHandleBadOPC(SpConCb *cb, U8 type, U32 opc, U32 dpc, const SccpInfo &si, Buffer *data)
{
    spDropMsg(&data);
    if (answeredByErr(type))
        spSendPduErr(cb->nSap, dpc, opc, si.dstLclRef, 2);
    else
        SError(19268, type);
}

void spHandleBadSLR(SpConCb *cb, U8 type, U32 opc, U32 dpc, const SccpInfo &si, Buffer *data)
{
    spDropMsg(&data);
    if (answeredByErr(type)) {
        spSendPduErr(cb->nSap, dpc, opc, si.dstLclRef, 1);
    } else if (type == SP_MSG_IT && cb->state >= SP_CS_DATA && cb->state <= SP_CS_RSTB) {
        // An inactivity test with the wrong source reference shows that the two ends no longer
        // mean the same connection, so in the data and reset states it is released on both sides.
        spReleaseBoth(cb, 0, 5);
    } else {
        SError(19269, type);
    }
}
