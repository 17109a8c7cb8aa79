/*
 * The host side of the SCCP user interface, for test programs: requests packed into a buffer
 * (event code first, as the runtime puts it in front) and indications read from one (event code
 * first). Both reuse the structure packers of sp_ui.h; user data stays behind the fields.
 */
#ifndef SP_UIHOST_H
#define SP_UIHOST_H

#include "sp_ui.h"

namespace spui {

/* Requests: the fields in front of what m holds (its user data), then the event code. */
S16 spHostPkBndReq(Buffer *m, SuId suId, SpId spId, U8 ssn, U8 type);
S16 spHostPkUDatReq(Buffer *m, SpId spId, const SpUDatEvnt *ev);
S16 spHostPkConReq(Buffer *m, const SpConEvnt *ev);                /* 0xA7 */
S16 spHostPkConRsp(Buffer *m, const SpConEvnt *ev);                /* 0xA8 */
S16 spHostPkDatReq(Buffer *m, const SpConId *id, U8 cfmReq);
S16 spHostPkDisReq(Buffer *m, const SpConId *id, const SpAddr *rspAddr, U8 rsn, U8 orig);
S16 spHostPkInfReq(Buffer *m, const SpConId *id, const SpQosSet *qos, U8 rsn);

/* Indications: the event code and the fields taken off the front of m; what remains is the
 * user data. RFAILED for another event or a short message. */
S16 spHostUnpkUDatInd(Buffer *m, SuId *suId, U32 *opc, SpUDatEvnt *ev);
S16 spHostUnpkConInd(Buffer *m, U32 *cgPc, SpConEvnt *ev);
S16 spHostUnpkDatInd(Buffer *m, SpDatEvnt *ev);
S16 spHostUnpkDisInd(Buffer *m, SpDisEvnt *ev);
S16 spHostUnpkInfInd(Buffer *m, SpInfEvnt *ev);

} // namespace spui

#endif /* SP_UIHOST_H */
