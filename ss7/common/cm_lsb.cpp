// LSB packers: the host's SCTP management requests in, SCTP's confirms and indications out.

#include "ss7/lsb.h"

#include "cm_imgpk.h"

#include <string.h>

namespace {

// Carries SCTP management data between the host and the stack as SbMgmt images, with the event
// code telling requests, confirms and indications apart. Requests send the whole image, while
// confirms and indications send the shorter LSB_CFM_IMG_LEN, so each unpacker must name the length
// its packer used. An incoming image is built on the stack, passed to the handler and gone when
// the handler returns. A null handler has its message released and RFAILED returned; a failed
// unpack is returned without calling the handler.
inline S16 refuse(Buffer *m)
{
    if (m != nullptr)
        SPutMsg(m);
    return RFAILED;
}

// Takes the configuration, control and status handlers through one parameter type, so these three
// handler types must stay interchangeable. Statistics requests need an extra action argument and
// are unpacked separately.
S16 unpkReq(LsbCfgReq func, Pst *pst, Buffer *m, Event evnt)
{
    if (func == nullptr)
        return refuse(m);
    SbMgmt mgmt;
    U16 word;
    S16 r = cmImgUnpk(m, mgmt.img, LSB_MGMT_LEN, LSB_MGMT_LEN, &word, ELSBUNPK + evnt);
    if (r != ROK)
        return r;
    // The word that came with the image is not used on this interface; the packers here send 0 for
    // it.
    return func(pst, &mgmt);
}

// Confirms carry all of the image but its last two octets (see lsb.h).
S16 pkCfm(Pst *pst, const SbMgmt *mgmt, Event evnt, ErrCode num)
{
    if (mgmt == nullptr)
        return RFAILED;
    return cmImgPkPost(pst, evnt, mgmt->img, LSB_CFM_IMG_LEN, 0, num);
}

S16 pkReq(Pst *pst, const SbMgmt *mgmt, Event evnt)
{
    if (mgmt == nullptr)
        return RFAILED;
    // The error code is derived from the event, so a new request event needs no constant of its
    // own here.
    return cmImgPkPost(pst, evnt, mgmt->img, LSB_MGMT_LEN, 0, ELSBREQ + evnt);
}

S16 unpkCfm(LsbMgmtCfm func, Pst *pst, Buffer *m, Event evnt)
{
    if (func == nullptr)
        return refuse(m);
    SbMgmt mgmt;
    U16 word;
    // The room is the full structure but the expected length is the confirm's. A handler must not
    // take the last two octets of mgmt for data from the sender.
    S16 r = cmImgUnpk(m, mgmt.img, LSB_MGMT_LEN, LSB_CFM_IMG_LEN, &word, ELSBUNPK + evnt);
    if (r != ROK)
        return r;
    return func(pst, &mgmt);
}

} // namespace

extern "C" {

S16 cmUnpkLsbCfgReq(LsbCfgReq func, Pst *pst, Buffer *mBuf)
{
    return unpkReq(func, pst, mBuf, EVTLSBCFGREQ);
}
S16 cmUnpkLsbCntrlReq(LsbCntrlReq func, Pst *pst, Buffer *mBuf)
{
    return unpkReq(func, pst, mBuf, EVTLSBCNTRLREQ);
}
S16 cmUnpkLsbStaReq(LsbStaReq func, Pst *pst, Buffer *mBuf)
{
    return unpkReq(func, pst, mBuf, EVTLSBSTAREQ);
}

S16 cmUnpkLsbStsReq(LsbStsReq func, Pst *pst, Buffer *mBuf)
{
    if (func == nullptr)
        return refuse(mBuf);
    SbMgmt sts;
    U16 word;
    S16 r = cmImgUnpk(mBuf, sts.img, LSB_MGMT_LEN, LSB_MGMT_LEN, &word, ELSBUNPK + EVTLSBSTSREQ);
    if (r != ROK)
        return r;
    // The action has no place of its own in the message; it comes out of the image, where
    // cmPkLsbStsReq put it.
    return func(pst, static_cast<Action>(cmImgGetU16(sts.img, LSB_OFF_STSACTION)), &sts);
}

S16 cmPkLsbCfgCfm(Pst *pst, SbMgmt *cfm) { return pkCfm(pst, cfm, EVTLSBCFGCFM, ELSBCFGCFM); }
S16 cmPkLsbCntrlCfm(Pst *pst, SbMgmt *cfm) { return pkCfm(pst, cfm, EVTLSBCNTRLCFM, ELSBCNTRLCFM); }
S16 cmPkLsbStaCfm(Pst *pst, SbMgmt *cfm) { return pkCfm(pst, cfm, EVTLSBSTACFM, ELSBSTACFM); }
S16 cmPkLsbStsCfm(Pst *pst, SbMgmt *cfm) { return pkCfm(pst, cfm, EVTLSBSTSCFM, ELSBSTSCFM); }
S16 cmPkLsbStaInd(Pst *pst, SbMgmt *usta) { return pkCfm(pst, usta, EVTLSBSTAIND, ELSBSTAIND); }

S16 cmPkLsbTrcInd(Pst *pst, SbMgmt *trc)
{
    if (trc == nullptr)
        return RFAILED;
    // 512 octets of trace data; a longer length goes out as 511, in the sent copy only.
    SbMgmt out;
    memcpy(out.img, trc->img, LSB_MGMT_LEN);
    // A length of 512 is sent as it is, 513 goes out as 511.
    if (cmImgGetU16(out.img, LSB_OFF_TRCLEN) > LSB_TRC_DATA)
        cmImgSetU16(out.img, LSB_OFF_TRCLEN, LSB_TRC_SENT);
    return pkCfm(pst, &out, EVTLSBTRCIND, ELSBTRCIND);
}

S16 cmPkLsbCfgReq(Pst *pst, SbMgmt *cfg) { return pkReq(pst, cfg, EVTLSBCFGREQ); }
S16 cmPkLsbCntrlReq(Pst *pst, SbMgmt *cntrl) { return pkReq(pst, cntrl, EVTLSBCNTRLREQ); }
S16 cmPkLsbStaReq(Pst *pst, SbMgmt *sta) { return pkReq(pst, sta, EVTLSBSTAREQ); }

S16 cmPkLsbStsReq(Pst *pst, Action action, SbMgmt *sts)
{
    if (sts == nullptr)
        return RFAILED;
    SbMgmt out;
    memcpy(out.img, sts->img, LSB_MGMT_LEN);
    // Whatever the caller's image held in this field is replaced in the copy, so the action
    // argument is what the receiver gets.
    cmImgSetU16(out.img, LSB_OFF_STSACTION, static_cast<U16>(action));
    return pkReq(pst, &out, EVTLSBSTSREQ);
}

S16 cmUnpkLsbCfgCfm(LsbMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLSBCFGCFM);
}
S16 cmUnpkLsbCntrlCfm(LsbMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLSBCNTRLCFM);
}
S16 cmUnpkLsbStaCfm(LsbMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLSBSTACFM);
}
S16 cmUnpkLsbStsCfm(LsbMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLSBSTSCFM);
}
S16 cmUnpkLsbStaInd(LsbMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLSBSTAIND);
}
S16 cmUnpkLsbTrcInd(LsbMgmtCfm func, Pst *pst, Buffer *mBuf)
{
    return unpkCfm(func, pst, mBuf, EVTLSBTRCIND);
}

} // extern "C"
