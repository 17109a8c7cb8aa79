/*
 * MTP3's side of the data path from MTP2: the data indication (a received message) and the
 * flow-control indication of a link's transmit queue, by link number.
 */
#ifndef MTP3_SN_LI_H
#define MTP3_SN_LI_H

#include "mtp3/sn_lm.h"

#define SN_ALRM_INVLNK 58
#define SN_TMR_T41 41

/* The shortest message a link of this variant and point-code form accepts; 0 for none. */
U8 snMinMsgLen(U8 lnkType, U8 dpcLen);
S16 SnLiSdtDatInd(Pst *pst, SuId suId, Buffer *mBuf);
/* Binds a link to its MTP2 (stand-alone or primary only): state 5 and T40 before the request,
 * so that a confirm arriving inside the request finds them. */
void SnLiSdtBndReq(SnLnkCb *lnk);
S16 SnLiSdtBndCfm(Pst *pst, SuId suId, U8 status);
/* MTP2's link status: 0 remote processor outage, 1 its end, 2 nothing more. */
S16 SnLiSdtStaInd(Pst *pst, SuId suId, U8 status, U32 value);
#define SN_ALRM_RMTBLKD 50
#define SN_ALRM_RMTUNBLKD 51
S16 SnLiSdtFlcInd(Pst *pst, SuId suId, Action action, U8 level);

#endif /* MTP3_SN_LI_H */
