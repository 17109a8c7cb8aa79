// LIT packers: the host's M3UA management requests in, M3UA's confirms and indications out.

#include "ss7/lit.h"

#include "cm_imgpk.h"

#include <string.h>

namespace {

// Carries M3UA management data between the host and the stack as whole ItMgmt images, with no
// packing field by field. On the way out a packer hands the caller's image, or an adjusted copy,
// to cmImgPkPost with the event code; on the way in an unpacker fills an ItMgmt on its own stack
// and calls the handler. A null handler has its message released and RFAILED returned, and an
// unpack that does not give ROK is returned before the handler runs. Statistics requests carry
// their action inside the image.
inline S16 refuse(Buffer *m)
{
    if (m != nullptr)
        SPutMsg(m);
    return RFAILED;
}

// Requests and confirms alike travel as the full LIT_MGMT_LEN, hence the same length twice. Adding
// evnt to ELITUNPK makes the error code tell which event failed.
S16 unpkImg(Buffer *m, ItMgmt *mgmt, Event evnt, U16 *flags)
{
    return cmImgUnpk(m, mgmt->img, LIT_MGMT_LEN, LIT_MGMT_LEN, flags, ELITUNPK + evnt);
}

// Serves indications as well as confirms. The flag word is 0 here, and the caller supplies the
// error code because these events have a constant each.
S16 pkCfm(Pst *pst, ItMgmt *mgmt, Event evnt, ErrCode num)
{
    if (mgmt == nullptr)
        return RFAILED;
    return cmImgPkPost(pst, evnt, mgmt->img, LIT_MGMT_LEN, 0, num);
}

// LIT_FLG_PSPOPTS goes out with every request, but only cmUnpkLitCfgReq tests it.
S16 pkReq(Pst *pst, const ItMgmt *mgmt, Event evnt)
{
    if (mgmt == nullptr)
        return RFAILED;
    return cmImgPkPost(pst, evnt, mgmt->img, LIT_MGMT_LEN, LIT_FLG_PSPOPTS, ELITREQ + evnt);
}

S16 unpkCfm(LitMgmtCfm func, Pst *pst, Buffer *m, Event evnt)
{
    if (func == nullptr)
        return refuse(m);
    ItMgmt mgmt;
    U16 flags;
    S16 r = unpkImg(m, &mgmt, evnt, &flags);
    if (r != ROK)
        return r;
    // mgmt lives in this stack frame, so a handler that needs the image after it returns must copy
    // it.
    return func(pst, &mgmt);
}

} // namespace

extern "C" {

// The options are cleared only for a STITPSP element whose third instance word is 0 and whose
// message lacks LIT_FLG_PSPOPTS. It happens after the unpack and before the handler, which
// therefore never sees the unfilled value. Requests packed by pkReq carry the flag and keep their
// options.
S16 cmUnpkLitCfgReq(LitCfgReq func, Pst *pst, Buffer *mBuf)
{
    if (func == nullptr)
        return refuse(mBuf);
    ItMgmt cfg;
    U16 flags;
    S16 r = unpkImg(mBuf, &cfg, EVTLITCFGREQ, &flags);
    if (r != ROK)
        return r;
    // A host that did not fill the PSP options gets none, whatever stands in the image.
    if (cmImgGetU16(cfg.img, LIT_OFF_ELMNT) == STITPSP &&
        cmImgGetU16(cfg.img, LIT_OFF_ELMNTINST3) == 0 && (flags & LIT_FLG_PSPOPTS) == 0)
        cmImgSetU32(cfg.img, LIT_OFF_PSPOPTIONS, 0);
    return func(pst, &cfg);
}

S16 cmUnpkLitStaReq(LitStaReq func, Pst *pst, Buffer *mBuf)
{
    if (func == nullptr)
        return refuse(mBuf);
    ItMgmt sta;
    U16 flags;
    S16 r = unpkImg(mBuf, &sta, EVTLITSTAREQ, &flags);
    if (r != ROK)
        return r;
    return func(pst, &sta);
}

S16 cmUnpkLitStsReq(LitStsReq func, Pst *pst, Buffer *mBuf)
{
    if (func == nullptr)
        return refuse(mBuf);
    ItMgmt sts;
    U16 flags;
    S16 r = unpkImg(mBuf, &sts, EVTLITSTSREQ, &flags);
    if (r != ROK)
        return r;
    // The action is read back from the image offset where cmPkLitStsReq stored it, and the image
    // is handed over with it.
    return func(pst, static_cast<Action>(cmImgGetU16(sts.img, LIT_OFF_STSACTION)), &sts);
}

S16 cmUnpkLitCntrlReq(LitCntrlReq func, Pst *pst, Buffer *mBuf)
{
    if (func == nullptr)
        return refuse(mBuf);
    ItMgmt cntrl;
    U16 flags;
    S16 r = unpkImg(mBuf, &cntrl, EVTLITCNTRLREQ, &flags);
    if (r != ROK)
        return r;
    return func(pst, &cntrl);
}

S16 cmPkLitCfgCfm(Pst *pst, ItMgmt *cfm) { return pkCfm(pst, cfm, EVTLITCFGCFM, ELITCFGCFM); }
S16 cmPkLitStaCfm(Pst *pst, ItMgmt *cfm) { return pkCfm(pst, cfm, EVTLITSTACFM, ELITSTACFM); }
S16 cmPkLitStaInd(Pst *pst, ItMgmt *usta) { return pkCfm(pst, usta, EVTLITSTAIND, ELITSTAIND); }
S16 cmPkLitStsCfm(Pst *pst, ItMgmt *cfm) { return pkCfm(pst, cfm, EVTLITSTSCFM, ELITSTSCFM); }
S16 cmPkLitCntrlCfm(Pst *pst, ItMgmt *cfm) { return pkCfm(pst, cfm, EVTLITCNTRLCFM, ELITCNTRLCFM); }

S16 cmPkLitTrcInd(Pst *pst, ItMgmt *trc)
{
    if (trc == nullptr)
        return RFAILED;
    // The trace data holds 200 octets; a longer length is sent as 199. Only the sent copy
    // changes, the caller's image stays as it was.
    ItMgmt out;
    memcpy(out.img, trc->img, LIT_MGMT_LEN);
    // The test is "greater than": a length of 200 passes unchanged, 201 becomes 199.
    if (cmImgGetU16(out.img, LIT_OFF_TRCLEN) > LIT_TRC_DATA)
        cmImgSetU16(out.img, LIT_OFF_TRCLEN, LIT_TRC_SENT);
    return pkCfm(pst, &out, EVTLITTRCIND, ELITTRCIND);
}

S16 cmPkLitCfgReq(Pst *pst, ItMgmt *cfg) { return pkReq(pst, cfg, EVTLITCFGREQ); }
S16 cmPkLitStaReq(Pst *pst, ItMgmt *sta) { return pkReq(pst, sta, EVTLITSTAREQ); }
S16 cmPkLitCntrlReq(Pst *pst, ItMgmt *cntrl) { return pkReq(pst, cntrl, EVTLITCNTRLREQ); }

S16 cmPkLitStsReq(Pst *pst, Action action, ItMgmt *sts)
{
    if (sts == nullptr)
        return RFAILED;
    ItMgmt out;
    // The action overwrites a field of the image, so it is written to a copy and the caller's
    // structure stays untouched.
    memcpy(out.img, sts->img, LIT_MGMT_LEN);
    cmImgSetU16(out.img, LIT_OFF_STSACTION, static_cast<U16>(action));
    return pkReq(pst, &out, EVTLITSTSREQ);
}

S16 cmUnpkLitCfgCfm(LitMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLITCFGCFM);
}
S16 cmUnpkLitStaCfm(LitMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLITSTACFM);
}
S16 cmUnpkLitStaInd(LitMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLITSTAIND);
}
S16 cmUnpkLitStsCfm(LitMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLITSTSCFM);
}
S16 cmUnpkLitTrcInd(LitMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLITTRCIND);
}
S16 cmUnpkLitCntrlCfm(LitMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLITCNTRLCFM);
}

} // extern "C"
