// SHT control request and confirm packers.

#include "ss7/sht.h"

#include "cm_pk.h"

#include <string.h>

namespace {

// Fields go in as dstEnt, dstProcId, grpType and unpkGrpBndInfo takes them out in the opposite
// order, because the value packed last is the first one read. A field added to one function needs
// its mirror place in the other.
S16 pkGrpBndInfo(ShtGrpBndInfo *g, Buffer *m)
{
    CM_CHK(cmPkEntityId(&g->dstEnt, m));
    CM_CHK(SPkU16(g->dstProcId, m));
    return SPkU8(g->grpType, m);
}

S16 unpkGrpBndInfo(ShtGrpBndInfo *g, Buffer *m)
{
    CM_CHK(SUnpkU8(&g->grpType, m));
    CM_CHK(SUnpkU16(&g->dstProcId, m));
    return cmUnpkEntityId(&g->dstEnt, m);
}

template <typename T>
S16 pkAndPost(Pst *pst, T *rec, S16 (*pk)(T *, Buffer *), Event evnt)
{
    // Checked before SGetMsg, so this return has no buffer to release.
    if (pst == nullptr || rec == nullptr)
        return RFAILED;
    Buffer *m;
    S16 r = SGetMsg(pst->region, pst->pool, &m);
    if (r != ROK) {
        SLogError(ERRCLS_ADD_RES, ESHT_NOBUF, r, "SGetMsg failed");
        return r;
    }
    r = pk(rec, m);
    if (r != ROK) {
        // Nothing else holds the message yet, so a failed pack has to give it back here.
        SPutMsg(m);
        SLogError(ERRCLS_ADD_RES, ESHT_PACK, r, "Packing failure");
        return r;
    }
    // Set only once packing has succeeded, so a failed request leaves the caller's pst as it was.
    pst->event = evnt;
    return SPstTsk(pst, m);
}

// Consumes m on every path. The result tells only whether the record was decoded; what func
// returns is not passed on.
template <typename T, typename F>
S16 unpkAndCall(F func, Pst *pst, Buffer *m, S16 (*unpk)(T *, Buffer *))
{
    if (func == nullptr || m == nullptr) {
        if (m != nullptr)
            SPutMsg(m);
        return RFAILED;
    }
    T rec;
    // A request type without group information leaves s unread, so the handler sees zeros there
    // and not stack contents.
    memset(&rec, 0, sizeof rec);
    S16 r = unpk(&rec, m);
    // Freed before r is looked at, which covers success and failure alike; rec already holds the
    // decoded values.
    SPutMsg(m);
    if (r != ROK) {
        SLogError(ERRCLS_DEBUG, ESHT_UNPACK, r, "Unpacking failure");
        return r;
    }
    // rec lives on this stack frame, so a handler that needs it later must copy it.
    func(pst, &rec);
    return ROK;
}

} // namespace

extern "C" {

S16 cmPkShtHeader(ShtHeader *h, Buffer *m)
{
    if (h == nullptr)
        return RFAILED;
    CM_CHK(cmPkMemoryId(&h->mem, m));
    CM_CHK(SPkU8(h->route, m));
    CM_CHK(SPkU8(h->prior, m));
    CM_CHK(SPkU8(h->selector, m));
    return SPkU32(h->transId, m);
}

S16 cmUnpkShtHeader(ShtHeader *h, Buffer *m)
{
    if (h == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU32(&h->transId, m));
    CM_CHK(SUnpkU8(&h->selector, m));
    CM_CHK(SUnpkU8(&h->prior, m));
    CM_CHK(SUnpkU8(&h->route, m));
    return cmUnpkMemoryId(&h->mem, m);
}

// The body goes in first, then reqType, then the header, so that the reader meets the type before
// the body it selects.
S16 cmPkShtCntrlReqEvnt(ShtCntrlReqEvnt *req, Buffer *m)
{
    if (req == nullptr)
        return RFAILED;
    if (req->reqType == SHT_REQTYPE_BND_ENA)
        CM_CHK(pkGrpBndInfo(&req->s.bndEna, m));
    else if (req->reqType == SHT_REQTYPE_UBND_DIS)
        CM_CHK(pkGrpBndInfo(&req->s.ubndDis, m));
    CM_CHK(SPkU8(req->reqType, m));
    return cmPkShtHeader(&req->hdr, m);
}

S16 cmUnpkShtCntrlReqEvnt(ShtCntrlReqEvnt *req, Buffer *m)
{
    if (req == nullptr)
        return RFAILED;
    CM_CHK(cmUnpkShtHeader(&req->hdr, m));
    CM_CHK(SUnpkU8(&req->reqType, m));
    if (req->reqType == SHT_REQTYPE_BND_ENA)
        return unpkGrpBndInfo(&req->s.bndEna, m);
    if (req->reqType == SHT_REQTYPE_UBND_DIS)
        return unpkGrpBndInfo(&req->s.ubndDis, m);
    // A type with no body is accepted, and s stays as the caller set it.
    return ROK;
}

S16 cmPkShtCntrlCfmEvnt(ShtCntrlCfmEvnt *cfm, Buffer *m)
{
    if (cfm == nullptr)
        return RFAILED;
    CM_CHK(cmPkCmStatus(&cfm->status, m));
    return SPkU32(cfm->transId, m);
}

S16 cmUnpkShtCntrlCfmEvnt(ShtCntrlCfmEvnt *cfm, Buffer *m)
{
    if (cfm == nullptr)
        return RFAILED;
    CM_CHK(SUnpkU32(&cfm->transId, m));
    return cmUnpkCmStatus(&cfm->status, m);
}

S16 cmPkMiShtCntrlReq(Pst *pst, ShtCntrlReqEvnt *req)
{
    return pkAndPost(pst, req, cmPkShtCntrlReqEvnt, EVTSHTCNTRLREQ);
}

S16 cmPkMiShtCntrlCfm(Pst *pst, ShtCntrlCfmEvnt *cfm)
{
    return pkAndPost(pst, cfm, cmPkShtCntrlCfmEvnt, EVTSHTCNTRLCFM);
}

S16 cmUnpkMiShtCntrlReq(ShtCntrlReq func, Pst *pst, Buffer *m)
{
    return unpkAndCall<ShtCntrlReqEvnt>(func, pst, m, cmUnpkShtCntrlReqEvnt);
}

S16 cmUnpkMiShtCntrlCfm(ShtCntrlCfm func, Pst *pst, Buffer *m)
{
    return unpkAndCall<ShtCntrlCfmEvnt>(func, pst, m, cmUnpkShtCntrlCfmEvnt);
}

} // extern "C"
