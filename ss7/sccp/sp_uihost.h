/*
 * The host side of the SCCP user interface: every request a host program packs into a buffer
 * (event code first, as the runtime puts it in front) and every indication it reads from one
 * (event code first). Both reuse the structure packers of sp_ui.h, so host and board share one
 * codec; user data stays behind the fields. The one host codec of the interface: qzsccp,
 * connctl and the test programs all go through it.
 */
#ifndef SP_UIHOST_H
#define SP_UIHOST_H

#include "sp_ui.h"

namespace spui {

/* Requests: the fields in front of what m holds (its user data), then the event code. */
S16 spHostPkBndReq(Buffer *m, SuId suId, SpId spId, U8 ssn, U8 type);
S16 spHostPkUbndReq(Buffer *m, SpId spId, S16 reason);
S16 spHostPkUDatReq(Buffer *m, SpId spId, const SpUDatEvnt *ev);
S16 spHostPkCordReq(Buffer *m, SpId spId, U8 aSsn);                /* 0xA4 */
S16 spHostPkCordRsp(Buffer *m, SpId spId, U8 aSsn);                /* 0xA5 */
S16 spHostPkSteReq(Buffer *m, SpId spId, U8 aSsn, U8 uStat);       /* 0xA6 */
S16 spHostPkConReq(Buffer *m, const SpConEvnt *ev);                /* 0xA7 */
S16 spHostPkConRsp(Buffer *m, const SpConEvnt *ev);                /* 0xA8 */
S16 spHostPkDatReq(Buffer *m, const SpConId *id, U8 cfmReq);
S16 spHostPkEDatReq(Buffer *m, const SpConId *id);                 /* 0xAA */
S16 spHostPkRstReq(Buffer *m, const SpRstEvnt *ev);                /* 0xAB */
S16 spHostPkRstRsp(Buffer *m, const SpRstEvnt *ev);                /* 0xAC */
S16 spHostPkDAckReq(Buffer *m, const SpConId *id);                 /* 0xAD */
S16 spHostPkDisReq(Buffer *m, const SpConId *id, const SpAddr *rspAddr, U8 rsn, U8 orig);
S16 spHostPkInfReq(Buffer *m, const SpConId *id, const SpQosSet *qos, U8 rsn); /* 0xAF, audit */
S16 spHostPkInactRsp(Buffer *m, const SpConId *id);                /* 0xC0 */

/* Indications: the event code and the fields taken off the front of m; what remains is the
 * user data. RFAILED for another event or a short message. */
S16 spHostUnpkBndCfm(Buffer *m, SuId *suId, SpId *spId, S16 *status);
S16 spHostUnpkUDatInd(Buffer *m, SuId *suId, U32 *opc, SpUDatEvnt *ev);
S16 spHostUnpkStaInd(Buffer *m, SuId *suId, U32 *opc, SpUDatEvnt *ev, U8 *cause); /* notice */
S16 spHostUnpkCordInd(Buffer *m, SuId *suId, U8 *aSsn, U8 *smi);
S16 spHostUnpkCordCfm(Buffer *m, SuId *suId, U8 *aSsn, U8 *smi);
S16 spHostUnpkSteInd(Buffer *m, SuId *suId, U8 *aSsn, U8 *uStat, U8 *smi, U32 *apc, U32 *opc);
S16 spHostUnpkPcSteInd(Buffer *m, SuId *suId, U32 *aDpc, U8 *sps, U32 *opc);
S16 spHostUnpkConInd(Buffer *m, U32 *cgPc, SpConEvnt *ev);
S16 spHostUnpkConCfm(Buffer *m, SpConEvnt *ev);
S16 spHostUnpkDatInd(Buffer *m, SpDatEvnt *ev);
S16 spHostUnpkEDatInd(Buffer *m, SpConId *id);
S16 spHostUnpkRstInd(Buffer *m, SpRstEvnt *ev);
S16 spHostUnpkRstCfm(Buffer *m, SpRstEvnt *ev);
S16 spHostUnpkDatAckInd(Buffer *m, SpConId *id);
S16 spHostUnpkDisInd(Buffer *m, SpDisEvnt *ev);
S16 spHostUnpkInfInd(Buffer *m, SpInfEvnt *ev);
S16 spHostUnpkInactInd(Buffer *m, SpConId *id);
S16 spHostUnpkCongInd(Buffer *m, SuId *suId, U8 *type, U8 *uStat);
S16 spHostUnpkRunSteInd(Buffer *m, SuId *suId, U8 *uStat);

} // namespace spui

#endif /* SP_UIHOST_H */
