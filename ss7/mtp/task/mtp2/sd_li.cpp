// MTP2's lower interface to the level-1 glue, and the glue's answers: connection confirmed,
// signal units in and back, status indications and confirmations.

#include "mtp2/sd_li.h"

#include "mtp1glue/se.h"
#include "sd_dpint.h"
#include "sd_util.h"

#include <string.h>

namespace {

// The lower matrices: four entries by selector, entry 2 the glue.
bool toGlue(const SdSap *s, ErrCode num)
{
    if (s->sdBndMac.selector == 2)
        return true;
    SLogError(ERRCLS_DEBUG, num, s->sdBndMac.selector, "Invalid selector towards level 1");
    return false;
}

SdSap *sapOf(SuId suId, const char *func, U16 evnt)
{
    if (sdChkSap(suId, func, evnt) != ROK)
        return nullptr;
    return sdSapLstPtr[suId];
}

} // namespace

S16 sdLiMacBndReq(SdSap *s)
{
    if (!toGlue(s, 13283))
        return RFAILED;
    sdL1OffNow(s);
    Pst p = s->sdBndMac;
    S16 r = SeUiMacBndReq(&p, s->sapId, s->spIdSE);
    if (r != ROK)
        SLogError(ERRCLS_DEBUG, 13192, r, "Level-1 bind failed");
    return r;
}

S16 sdLiMacUbndReq(SdSap *s, Reason reason)
{
    if (!toGlue(s, 13284))
        return RFAILED;
    Pst p = s->sdBndMac;
    return SeUiMacUbndReq(&p, s->spIdSE, reason);
}

S16 sdLiMacConReq(SdSap *s)
{
    if (!toGlue(s, 13285))
        return RFAILED;
    sdL1OffNow(s);
    Pst p = s->sdBndMac;
    return SeUiMacConReq(&p, s->spIdSE);
}

S16 sdLiMacDiscReq(SdSap *s, Reason reason)
{
    if (!toGlue(s, 13286))
        return RFAILED;
    Pst p = s->sdBndMac;
    return SeUiMacDiscReq(&p, s->spIdSE, reason);
}

S16 sdLiMacDatReq(SdSap *s, Buffer *mBuf)
{
    if (!toGlue(s, 13287)) {
        SPutMsg(mBuf);
        return RFAILED;
    }
    sdTrace(s, 2, mBuf);
    // an SIOS has left once the frames handed over before it are back (level 1 repeats it)
    SdHdr2 h{};
    Data st = 0;
    s->siosAtL1 = sdGetHdr(s, mBuf, &h) && (h.li == 1 || h.li == 2) &&
                  SExamMsg(&st, mBuf, static_cast<MsgLen>(sdHdrLen(s))) == ROK &&
                  (st & 0x07) == SD_SIOS;
    if (s->siosAtL1)
        s->siosAhead = s->l1Out;
    s->l1Out++;
    MsgLen len = 0;
    SFndLenMsg(mBuf, &len);
    s->l1Octs = static_cast<U16>(s->l1Octs + len);
    U8 held = s->psOutsFrm;
    s->psOutsFrm++;
    s->inL1Req = 1;
    s->l1Full = 0;
    Pst p = s->sdBndMac;
    S16 r = SeUiMacDatReq(&p, s->spIdSE, mBuf);
    s->inL1Req = 0;
    // a full ring: until level 1 has given everything back it is offered no more than it held,
    // and what it refused waits (new MSUs in txQueue) for its frames to come back
    if (s->l1Full) {
        s->l1Room = held;
        s->l1Capped = 1;
    }
    return r;
}

S16 sdLiMacStaReq(SdSap *s, U8 status)
{
    if (!toGlue(s, 13288))
        return RFAILED;
    Pst p = s->sdBndMac;
    return SeUiMacStaReq(&p, s->spIdSE, status);
}

extern "C" {

S16 SdLiMacConCfm(Pst *, SuId suId)
{
    SdSap *s = sapOf(suId, "SdLiMacConCfm", 19);
    if (s == nullptr)
        return RFAILED;
    const SdDpOps *dp = sdDp();
    if (s->llSt == SD_LS_POWEROFF) {
        switch (s->conType) {
        case 0:
            dp->conCfm(s);
            break;
        case 5:
            sdLsc(s, SD_LSC_START);
            dp->conCfm(s);
            break;
        case 3:
        case 4:
            sdLsc(s, SD_LSC_START);
            break;
        default:
            break;
        }
    }
    if (s->psOutsFrm != 0 && s->llSt != SD_LS_OOS && s->llSt != SD_LS_POWEROFF) {
        dp->startTmr(s, SD_TMR_T13, 0);
        sdPrint("LinkFailure #15 (Lnk %d)\n", s->sapId);
        s->discRsn = 9;
        dp->discInd(s, 9);
        return ROK;
    }
    if (s->llSt == SD_LS_OOS || s->llSt == SD_LS_POWEROFF) {
        switch (s->conType) {
        case 1:
        case 3:
            sdLsc(s, SD_LSC_EMRGCY);
            sdLsc(s, SD_LSC_START);
            break;
        case 2:
        case 4:
            sdLsc(s, SD_LSC_START);
            break;
        default:
            break;
        }
    }
    sdMStaInd(s->sapId, SD_EV_LNKSTART);
    return ROK;
}

S16 SdLiMacDatInd(Pst *, SuId suId, Buffer *mBuf)
{
    SdSap *s = sapOf(suId, "SdLiMacDatInd", 21);
    if (s == nullptr) {
        SPutMsg(mBuf);
        return RFAILED;
    }
    sdTrace(s, 1, mBuf);
    sdDp()->rxSu(s, mBuf);
    return ROK;
}

S16 SdLiMacDatCfm(Pst *, SuId suId, Buffer *mBuf, U32 status)
{
    if (sdSapOf(suId) == nullptr && sdL1OffCfm(suId, mBuf))
        return ROK; // a removed link whose level 1 is still on
    SdSap *s = sapOf(suId, "SdLiMacDatCfm", 23);
    if (s == nullptr) {
        if (mBuf != nullptr)
            SPutMsg(mBuf);
        return RFAILED;
    }
    if (s->psOutsFrm > 0)
        s->psOutsFrm--;
    if (s->l1Out > 0)
        s->l1Out--;
    MsgLen len = 0;
    if (mBuf != nullptr)
        SFndLenMsg(mBuf, &len);
    s->l1Octs = s->l1Out == 0 || s->l1Octs < len ? 0 : static_cast<U16>(s->l1Octs - len);
    if (s->siosAhead > 0)
        s->siosAhead--;
    if (status != 0)
        s->cntMaDrop++;
    if (s->inL1Req && status == kSdL1Full)
        s->l1Full = 1;
    else if (s->psOutsFrm == 0)
        s->l1Capped = 0; // level 1 empty: its room is found again
    sdDp()->txDone(s, mBuf, status);
    return ROK;
}

S16 SdLiMacStaInd(Pst *, SuId suId, U8 status, U32 cntr)
{
    SdSap *s = sapOf(suId, "SdLiMacStaInd", 24);
    if (s == nullptr)
        return RFAILED;
    const SdDpOps *dp = sdDp();
    switch (status) {
    case 6:
        s->discRsn = 1;
        sdLsc(s, SD_LSC_LINKFAIL);
        s->sts.slFailErr++;
        s->suermSt = SD_ST_IDLE;
        break;
    case 7:
        sdIac(s, SD_IAC_ABRTPROV);
        s->aermSt = SD_ST_IDLE;
        break;
    case 8:
        s->sts.slNSUErr += cntr;
        break;
    case 9:
        // level 1 short of buffers: in service the far end hears of it (SIB, acknowledgements
        // held) as when the user holds its MSUs; a busy state taken without them let it go on
        // sending, and held the SIB of the user's congestion back
        if (cntr == 1 && s->llSt == SD_LS_INSERV) {
            sdCcBusy(s);
        } else if (cntr != 1 && s->ccSt == SD_CC_BUSY && s->ackHeld) {
            sdCcNormal(s); // (stays busy while the user holds its MSUs)
        } else if (cntr == 1) {
            if (s->ccSt != SD_CC_BUSY) {
                SGetSysTime(&s->sdLclBusy);
                s->lclBusyRun = 1;
            }
            s->ccSt = SD_CC_BUSY;
        } else {
            if (s->lclBusyRun) {
                Ticks t = 0;
                SGetSysTime(&t);
                s->sts.lclBusy += t - s->sdLclBusy;
                s->lclBusyRun = 0;
            }
            s->ccSt = SD_ST_IDLE;
        }
        dp->staInd(s, 2, static_cast<U8>(cntr));
        break;
    default:
        sdMacStaInd(s, status, cntr);
        break;
    }
    sdTxcKick(s); // a failure's SIOS
    return ROK;
}

S16 SdLiMacStaCfm(Pst *, SuId suId, U8 status)
{
    SdSap *s = sapOf(suId, "SdLiMacStaCfm", 22);
    if (s == nullptr)
        return RFAILED;
    if (status == SD_L1_FILTER_RST)
        sdIacFilterCfm(s);
    return ROK;
}

} // extern "C"
