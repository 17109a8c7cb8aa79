/*
 * MTP3's side of SDT: the bind request of a link and MTP2's confirms and indications (their
 * declarations are MTP2's, mtp2/sdt.h, one for both sides), by link number.
 */
#ifndef MTP3_SN_LI_H
#define MTP3_SN_LI_H

#include "mtp2/sdt.h"
#include "mtp3/sn_lm.h"

#define SN_ALRM_INVLNK 58
#define SN_TMR_T41 41

/* The shortest message a link of this variant and point-code form accepts; 0 for none. */
U8 snMinMsgLen(U8 lnkType, U8 dpcLen);
/* Binds a link to its MTP2 (stand-alone or primary only): state 5 and T40 before the request,
 * so that a confirm arriving inside the request finds them. */
void SnLiSdtBndReq(SnLnkCb *lnk);
/* Unbinds a link from its MTP2: state 6 and T44 (its expiry sends the request again) before the
 * request, whose confirm may free a link being removed before this returns. */
void SnLiSdtUBndReq(SnLnkCb *lnk, Reason reason);
#define SN_ALRM_RMTBLKD 50
#define SN_ALRM_RMTUNBLKD 51

#endif /* MTP3_SN_LI_H */
