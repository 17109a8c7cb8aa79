// MTP3's SDT requests by selector (packed and posted, or a direct call into this module's
// MTP2) and the reading of MTP2's packed confirms and indications.

#include "mtp3/sn_sdt.h"

#include "mtp3/sn_lm.h"

namespace {

const SnSdtDirect *direct = nullptr;

// error numbers of a packed request that cannot go (by request) and of the logging stubs
struct Numbers {
    ErrCode pack, stub;
    const char *name;
};
const Numbers kBnd{12482, 12565, "PtLiSdtBndReq"}, kUbnd{12483, 12566, "PtLiSdtUBndReq"},
    kCon{12484, 12567, "PtLiSdtConReq"}, kDisc{12485, 12568, "PtLiSdtDiscReq"},
    kDiscRsp{12485, 12568, "PtLiSdtDiscRsp"}, kDat{12486, 12569, "PtLiSdtDatReq"},
    kFlc{12487, 0, nullptr}, kSta{12488, 12571, "PtLiSdtStaReq"},
    kStaRsp{12488, 12571, "PtLiSdtStaRsp"};
const ErrCode kUnpack = 12489, kNoProc = 12442;

SdtPrim prim(Event e, S16 id)
{
    SdtPrim p = {};
    p.event = e;
    p.id = id;
    return p;
}

// selector 0: packed in front of m (a new message when null) and posted
S16 packed(const Pst *pst, const SdtPrim &p, Buffer *m, const Numbers &n)
{
    if (pst->selector != 0) {
        SError(n.pack, pst->selector);
        if (m != nullptr)
            SPutMsg(m);
        return RFAILED;
    }
    if (m == nullptr && SGetMsg(pst->region, pst->pool, &m) != ROK) {
        SError(n.pack, 0);
        return RFAILED;
    }
    if (sdtPack(&p, m) != ROK) {
        SError(n.pack, 0);
        SPutMsg(m);
        return RFAILED;
    }
    Pst to = *pst;
    to.event = p.event;
    return SPstTsk(&to, m);
}

// the selectors other than 2 (0 and 1 the packer, 3 the stub); true when the request is taken
bool other(const Pst *pst, const SdtPrim &p, Buffer *m, const Numbers &n, S16 *r)
{
    switch (pst->selector) {
    case 0:
    case 1:
        *r = packed(pst, p, m, n);
        return true;
    case 2:
        if (direct != nullptr)
            return false;
        break;
    case 3:
        if (n.name != nullptr) {
            SLogError(4, n.stub, 0, n.name);
            if (m != nullptr)
                SPutMsg(m);
            *r = ROK;
            return true;
        }
        break;
    default:
        break;
    }
    if (m != nullptr)
        SPutMsg(m);
    *r = 1;
    return true;
}

S16 refused(Pst *pst, Buffer *mBuf, ErrCode code, const char *why)
{
    SLogError(ERRCLS_DEBUG, code, pst->event, why);
    if (mBuf != nullptr)
        SPutMsg(mBuf);
    return RFAILED;
}

} // namespace

S16 snSdtBndReq(Pst *pst, SuId suId, SpId spId)
{
    SdtPrim p = prim(EVTSDTBNDREQ, spId);
    p.id2 = suId;
    S16 r;
    return other(pst, p, nullptr, kBnd, &r) ? r : direct->bndReq(pst, suId, spId);
}

S16 snSdtUBndReq(Pst *pst, SpId spId, Reason reason)
{
    SdtPrim p = prim(EVTSDTUBNDREQ, spId);
    p.reason = reason;
    S16 r;
    return other(pst, p, nullptr, kUbnd, &r) ? r : direct->ubndReq(pst, spId, reason);
}

S16 snSdtConReq(Pst *pst, SpId spId, U8 status)
{
    SdtPrim p = prim(EVTSDTCONREQ, spId);
    p.status = status;
    S16 r;
    return other(pst, p, nullptr, kCon, &r) ? r : direct->conReq(pst, spId, status);
}

S16 snSdtDiscReq(Pst *pst, SpId spId, Reason reason)
{
    SdtPrim p = prim(EVTSDTDISCREQ, spId);
    p.reason = reason;
    S16 r;
    return other(pst, p, nullptr, kDisc, &r) ? r : direct->discReq(pst, spId, reason);
}

S16 snSdtDiscRsp(Pst *pst, SpId spId)
{
    S16 r;
    return other(pst, prim(EVTSDTDISCRSP, spId), nullptr, kDiscRsp, &r)
               ? r
               : direct->discRsp(pst, spId);
}

// A message handed to MTP2 is traced (event 1, transmitted) when its link's or the layer's
// trace is on. The link is the one whose data post this is; it is looked for only once some
// link's trace was switched on.
static void traceTx(const Pst *pst, Buffer *m)
{
    if (m == nullptr || snLnkLstPtr == nullptr || !(snInit.trc || snLnkTrcSeen))
        return;
    for (U16 i = 0; i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *l = snLnkLstPtr[i];
        if (l != nullptr && pst == &l->dataPst) {
            if (l->trc || snInit.trc)
                snTrcBuf(1, l, m);
            return;
        }
    }
}

S16 snSdtDatReq(Pst *pst, SpId spId, Buffer *mBuf)
{
    traceTx(pst, mBuf);
    S16 r;
    return other(pst, prim(EVTSDTDATREQ, spId), mBuf, kDat, &r) ? r
                                                                 : direct->datReq(pst, spId, mBuf);
}

S16 snSdtFlcReq(Pst *pst, SpId spId, S16 action, U8 level)
{
    SdtPrim p = prim(EVTSDTFLCREQ, spId);
    p.action = action;
    p.level = level;
    S16 r;
    return other(pst, p, nullptr, kFlc, &r) ? r : direct->flcReq(pst, spId, action, level);
}

S16 snSdtFlcRsp(Pst *pst, SpId spId, S16 action, U8 level)
{
    SdtPrim p = prim(EVTSDTFLCRSP, spId);
    p.action = action;
    p.level = level;
    S16 r;
    return other(pst, p, nullptr, kFlc, &r) ? r : direct->flcRsp(pst, spId, action, level);
}

S16 snSdtStaReq(Pst *pst, SpId spId, S16 action, U32 status)
{
    SdtPrim p = prim(EVTSDTSTAREQ, spId);
    p.action = action;
    p.sta = status;
    S16 r;
    return other(pst, p, nullptr, kSta, &r) ? r : direct->staReq(pst, spId, action, status);
}

S16 snSdtStaRsp(Pst *pst, SpId spId, U32 status)
{
    SdtPrim p = prim(EVTSDTSTARSP, spId);
    p.sta = status;
    S16 r;
    return other(pst, p, nullptr, kStaRsp, &r) ? r : direct->staRsp(pst, spId, status);
}

S16 snSdtEvent(Pst *pst, Buffer *mBuf)
{
    if (mBuf == nullptr)
        return refused(pst, mBuf, kUnpack, "MTP3: SDT event without a message");
    switch (pst->event) {
    case EVTSDTBNDCFM:
    case EVTSDTUBNDCFM:
    case EVTSDTCONCFM:
    case EVTSDTDISCCFM:
    case EVTSDTDISCIND:
    case EVTSDTDATCFM:
    case EVTSDTDATIND:
    case EVTSDTFLCCFM:
    case EVTSDTFLCIND:
    case EVTSDTSTACFM:
    case EVTSDTSTAIND:
        break;
    default:
        return refused(pst, mBuf, kNoProc, "MTP3: event has no procedure");
    }
    SdtPrim p;
    if (sdtUnpack(pst->event, mBuf, &p) != ROK)
        return refused(pst, mBuf, kUnpack, "MTP3: SDT unpacking failure");
    if (!sdtHasMsu(pst->event)) {
        SPutMsg(mBuf);
        mBuf = nullptr;
    }
    switch (pst->event) {
    case EVTSDTBNDCFM: return SnLiSdtBndCfm(pst, p.id, p.id2);
    case EVTSDTUBNDCFM: return SnLiSdtUBndCfm(pst, p.id);
    case EVTSDTCONCFM: return SnLiSdtConCfm(pst, p.id);
    case EVTSDTDISCCFM: return SnLiSdtDiscCfm(pst, p.id);
    case EVTSDTDISCIND: return SnLiSdtDiscInd(pst, p.id, p.reason);
    case EVTSDTDATCFM: return SnLiSdtDatCfm(pst, p.id, p.status, mBuf);
    case EVTSDTDATIND: return SnLiSdtDatInd(pst, p.id, mBuf);
    case EVTSDTFLCCFM: return SnLiSdtFlcCfm(pst, p.id, p.action, p.level);
    case EVTSDTFLCIND: return SnLiSdtFlcInd(pst, p.id, p.action, p.level);
    case EVTSDTSTACFM: return SnLiSdtStaCfm(pst, p.id, p.action, p.sta);
    default: return SnLiSdtStaInd(pst, p.id, p.status, p.value);
    }
}

void snSdtInstall(const SnSdtDirect *d)
{
    direct = d;
    snHooks.sdtBndReq = snSdtBndReq;
    snHooks.sdtUBndReq = snSdtUBndReq;
    snHooks.discReq = snSdtDiscReq;
    snHooks.sdtDiscRsp = snSdtDiscRsp;
    snHooks.sdtDatReq = snSdtDatReq;
    snHooks.sdtFlcRsp = snSdtFlcRsp;
    snHooks.sdtStaRsp = snSdtStaRsp;
    snHooks.event = snSdtEvent;
}
