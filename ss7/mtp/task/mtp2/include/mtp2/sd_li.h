// MTP2's lower interface: its requests to the level-1 glue through the lower matrices (indexed
// by the selector of the link's sdBndMac; entry 2 is the glue), and the glue's answers.
#pragma once

#include "mtp2/sd.h"

S16 sdLiMacBndReq(SdSap *s);
S16 sdLiMacUbndReq(SdSap *s, Reason reason);
S16 sdLiMacConReq(SdSap *s);
S16 sdLiMacDiscReq(SdSap *s, Reason reason);
S16 sdLiMacDatReq(SdSap *s, Buffer *mBuf);
S16 sdLiMacStaReq(SdSap *s, U8 status);

extern "C" {
S16 SdLiMacConCfm(Pst *pst, SuId suId);
S16 SdLiMacDatInd(Pst *pst, SuId suId, Buffer *mBuf);
S16 SdLiMacDatCfm(Pst *pst, SuId suId, Buffer *mBuf, U32 status);
S16 SdLiMacStaInd(Pst *pst, SuId suId, U8 status, U32 cntr);
S16 SdLiMacStaCfm(Pst *pst, SuId suId, U8 status);
}
