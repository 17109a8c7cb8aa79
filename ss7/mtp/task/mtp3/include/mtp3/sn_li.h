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
S16 SnLiSdtFlcInd(Pst *pst, SuId suId, Action action, U8 level);

#endif /* MTP3_SN_LI_H */
