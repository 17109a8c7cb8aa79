/* The exit message (ANSI): the far end's word that the call has left its network. A call on the
 * circuit hears of it (T7 runs again, the incoming leg passes it on or the user is told); without
 * a call the circuit is reset. TEx sends this exchange's own exit message backward. */
#include "si_sup.h"

#include <string.h>

namespace {

constexpr U8 kTypExit = 0xED, kCnStExit = 9, kStLayerReset = 38;
constexpr S16 kT7Out = 114;

SiAllPdus exitPdu; /* large: kept off the task's stack */

void sendExit(SiCon *con, SiCirCb *cir, SiAllPdus *pdu)
{
    if (con->mCallCb == nullptr || cir == nullptr)
        return;
    siSndPdu(con->mCallCb, kTypExit, cir->key.k2.cic, cir->key.k2.opc, cir->key.k2.dpc,
             con->lnkSel, cir, pdu);
}

} // namespace

void siPrcExitMsg(SiCirCb *cir, SiAllPdus *pdu)
{
    SiCon *con = cir->siCon;
    if (con == nullptr) {
        siGenCirEvnt(cir, kStLayerReset);
        siCirResReq(cir);
        return;
    }
    if (con->outC.conState == 0) {
        con->outC.relResp = 0;
        siClearOutCon(con);
        return;
    }
    siStartConTmr(kT7Out, con, con->tCallCb);
    if (con->incC.conPrcs) {
        sendExit(con, con->incC.cir, pdu);
    } else if (con->tCallCb != nullptr) {
        SiCb *t = con->tCallCb;
        SiUiSitCnStInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, con->outC.cirId, pdu,
                       kCnStExit);
    }
}

void siTmrTExExp(SiCon *con)
{
    memset(&exitPdu, 0, sizeof exitPdu);
    const SiCirCb *out = con->outC.cir;
    if (out != nullptr && out->cfg.outTrkGrpN.length != 0) {
        SiOutgTrkGrpNum &g = exitPdu.m.exit.grpNum;
        U8 n = out->cfg.outTrkGrpN.length;
        if (n > sizeof out->cfg.outTrkGrpN.strg)
            n = sizeof out->cfg.outTrkGrpN.strg;
        g.eh.pres = 1;
        g.digits.pres = 1;
        g.digits.len = n;
        memcpy(g.digits.val, out->cfg.outTrkGrpN.strg, n);
    }
    sendExit(con, con->incC.cir, &exitPdu);
}
