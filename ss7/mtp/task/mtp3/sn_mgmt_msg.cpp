// The board's framing of LSN requests and confirmations around the SnMngmt image.

#include "mtp3/sn_mgmt.h"

#include <string.h>

// Carries an SnMngmt across message buffers as a flat image. Unpacking takes a fixed number of
// bytes off the front of the buffer, and packing builds a new buffer and posts it.
extern "C" S16 snUnpkMngmt(Buffer *mBuf, SnMngmt *m)
{
    MsgLen len = 0;
    // The length is checked before anything is removed, so a short message fails with the buffer
    // whole and m unwritten.
    if (mBuf == nullptr || SFndLenMsg(mBuf, &len) != ROK || len < SN_MGMT_MSG)
        return RFAILED;
    U8 img[SN_MGMT_PFX + SN_MGMT_LEN];
    if (SRemPreMsgMult(img, sizeof img, mBuf) != ROK)
        return RFAILED;
    snMngmtFromImg(img + SN_MGMT_PFX, m);
    return ROK;
}

extern "C" S16 snUnpkMngmtSts(Buffer *mBuf, SnMngmt *m, Action *action)
{
    MsgLen len = 0;
    if (mBuf == nullptr || SFndLenMsg(mBuf, &len) != ROK || len < SN_STS_MSG)
        return RFAILED;
    U8 f[SN_STS_MSG];
    if (SRemPreMsgMult(f, sizeof f, mBuf) != ROK)
        return RFAILED;
    snStsUnframe(f, m, action);
    return ROK;
}

extern "C" S16 snPkMngmt(Pst *pst, Event evnt, const SnMngmt *m)
{
    U8 img[SN_MGMT_PFX + SN_MGMT_LEN] = {};
    snMngmtToImg(m, img + SN_MGMT_PFX);
    Buffer *mBuf = nullptr;
    S16 st = SGetMsg(pst->region, pst->pool, &mBuf);
    if (st != ROK)
        return st;
    // Until SPstTsk takes the buffer it belongs to this function, so a failed append has to
    // release it here.
    if (SAddPstMsgMult(img, sizeof img, mBuf) != ROK) {
        SPutMsg(mBuf);
        return RFAILED;
    }
    pst->event = evnt;
    return SPstTsk(pst, mBuf);
}
