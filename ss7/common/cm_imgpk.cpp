// Image-form framing of the layer-manager interfaces.

#include "cm_imgpk.h"

#include <string.h>

// Moves a management image between memory and a message, framed by one octet and a 16-bit flags
// word. Unpacking frees a non-null message on every path, while packing builds the frame and posts
// it.
S16 cmImgUnpk(Buffer *mBuf, U8 *img, U16 imgLen, U16 minLen, U16 *flags, ErrCode num)
{
    if (mBuf == nullptr)
        return RFAILED;
    U8 spare;
    S16 r = SUnpkU8(&spare, mBuf);
    if (r == ROK)
        r = SUnpkU16(flags, mBuf);
    if (r != ROK) {
        SPutMsg(mBuf);
        return r;
    }
    MsgLen len = 0;
    SFndLenMsg(mBuf, &len);
    if (len < static_cast<MsgLen>(minLen)) {
        SPutMsg(mBuf);
        SLogError(ERRCLS_DEBUG, num, len, "Unpacking failure");
        return RFAILED;
    }
    // For an imgLen of 100, a message with 120 octets gives n = 100, and one with 80 gives n = 80
    // with the last 20 zeroed below.
    MsgLen n = len < static_cast<MsgLen>(imgLen) ? len : static_cast<MsgLen>(imgLen);
    MsgLen got = 0;
    r = SCpyMsgFix(mBuf, 0, n, img, &got);
    SPutMsg(mBuf);
    if (r != ROK || got != n)
        return RFAILED;
    memset(img + n, 0, static_cast<size_t>(imgLen - n));
    return ROK;
}

S16 cmImgPkPost(Pst *pst, Event evnt, const U8 *img, U16 carried, U16 flags, ErrCode noBufNum)
{
    if (pst == nullptr || img == nullptr)
        return RFAILED;
    Buffer *m;
    S16 r = SGetMsgIdx(pst->region, pst->pool, &m, 1);
    if (r != ROK) {
        SLogError(ERRCLS_ADD_RES, noBufNum, 0, "SGetMsg failed");
        return r;
    }
    // The flags go out high octet first: 0x0102 makes the prefix 0, 1, 2.
    const Data prefix[3] = {0, static_cast<Data>(flags >> 8), static_cast<Data>(flags)};
    r = SAddPstMsgMult(prefix, 3, m);
    if (r == ROK)
        r = SAddPstMsgMult(img, static_cast<MsgLen>(carried), m);
    if (r != ROK) {
        // Nothing has been posted yet, so the message still has to be freed here.
        SPutMsg(m);
        SLogError(ERRCLS_ADD_RES, noBufNum, r, "Packing failure");
        return r;
    }
    pst->event = evnt;
    return SPstTsk(pst, m);
}
