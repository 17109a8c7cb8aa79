/* The facility reject that answers a facility request this exchange could not read: it repeats
 * the request's facility indicator, numbers, user-to-user indicators and call reference, with the
 * cause the codec's first error maps to. */
#include "si_con.h"
#include "si_conleg.h"

#include <string.h>

namespace {

SiAllPdus frjPdu; /* large: kept off the task's stack */

void fill(const SiAllPdus *far, const SiCauseDgn &cause)
{
    memset(&frjPdu, 0, sizeof frjPdu);
    SiFacilRejct &r = frjPdu.m.facilRejct;
    const SiFacilReq &q = far->m.facilReq;
    r.facInd = q.facInd;
    if (!r.facInd.eh.pres || !r.facInd.facInd.pres) { /* the indicator itself did not decode */
        r.facInd.eh.pres = r.facInd.facInd.pres = PRSNT_NODEF;
        r.facInd.facInd.val = 0;
    }
    r.causeDgn = cause;
    r.cdPtyNum = q.cdPtyNum;
    r.cgPtyNum = q.cgPtyNum;
    r.usr2UsrInd = q.usr2UsrInd;
    r.callRef = q.callRef;
}

} // namespace

void siGenFacRej(SiCb *n, SiCirCb *cir, LnkSel sls, const SiCauseDgn &cause, const SiAllPdus *far)
{
    fill(far, cause);
    SiCon *con = cir->siCon;
    if (con != nullptr && con->mCallCb != nullptr) /* on the call's SAP and link selection */
        siConSend(con, cir, SI_MT_FRJ, &frjPdu);
    else
        siSndPdu(n, SI_MT_FRJ, cir->cfg.cic, cir->key.k2.opc, cir->cfg.dpc, sls, cir, &frjPdu);
}
