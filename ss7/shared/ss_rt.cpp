// The runtime services that the buffer services and the packers call (posting, error and text
// reports, traces), reached through the table the runtime installs at start-up. With none
// installed, as in native tests of the library alone, reports go nowhere and a post is refused.

#include "ss7/ssi.h"

namespace {

const SsRtOps *rtOps;

} // namespace

extern "C" {

void SSetRtOps(const SsRtOps *ops) { rtOps = ops; }

S16 SPstTsk(Pst *pst, Buffer *mBuf)
{
    // the message is the runtime's from here on, whatever the result
    if (rtOps != nullptr && rtOps->pstTsk != nullptr)
        return rtOps->pstTsk(pst, mBuf);
    if (mBuf != nullptr)
        SPutMsg(mBuf);
    return RFAILED;
}

S16 SError(Seq seq, Reason reason)
{
    if (rtOps != nullptr && rtOps->error != nullptr)
        rtOps->error(seq, reason);
    return ROK;
}

S16 SLogError(ErrCls cls, ErrCode errCode, Reason reason, const Txt *desc)
{
    if (rtOps != nullptr && rtOps->logError != nullptr)
        rtOps->logError(cls, errCode, reason, desc != nullptr ? desc : "");
    return ROK;
}

S16 SPrint(const Txt *buf)
{
    if (rtOps != nullptr && rtOps->print != nullptr && buf != nullptr)
        rtOps->print(buf);
    return ROK;
}

S16 SGetSBuf(Region region, Pool pool, Data **bufPtr, Size size)
{
    if (bufPtr == nullptr)
        return RFAILED;
    *bufPtr = nullptr;
    if (rtOps == nullptr || rtOps->getSBuf == nullptr)
        return RFAILED;
    return rtOps->getSBuf(region, pool, bufPtr, size);
}

S16 SPutSBuf(Region region, Pool pool, Data *buf, Size size)
{
    if (rtOps == nullptr || rtOps->putSBuf == nullptr || buf == nullptr)
        return RFAILED;
    return rtOps->putSBuf(region, pool, buf, size);
}

S16 SPrntMsg(Buffer *mBuf, S16, S16)
{
    MsgLen n;
    if (SFndLenMsg(mBuf, &n) != ROK)
        return RFAILED;
    if (rtOps != nullptr && rtOps->trace != nullptr)
        rtOps->trace(&mBuf->buffer[mBuf->start], n);
    return ROK;
}

} // extern "C"
