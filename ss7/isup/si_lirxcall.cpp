/* Received messages about a call that reach neither call machine: overload, loop-back
 * acknowledgement, the connection-status family (identification, network resource management,
 * charge, segmentation) and the pre-release, loop prevention and application transport
 * messages. Each needs a call on the circuit; without one it is dropped. */
#include "si_con.h"
#include "si_sup.h"

#include <stdio.h>

namespace {

constexpr U8 kCauseCong = 42;

/* the connection status event type of a message index (0: none) */
U8 cnStType(U8 idx, S16 userSw)
{
    bool itu = userSw == SI_SW_ITUWHITE || userSw == SI_SW_ITU97 || userSw == SI_SW_ETSIV2 ||
               userSw == SI_SW_ETSIV3;
    switch (idx) {
    case 45: return itu ? 10 : 0; /* NRM */
    case 43: return itu ? 11 : 0; /* IDR */
    case 44: return itu ? 12 : 0; /* IRS */
    case 56: return 14;           /* CRG */
    case 255: return 18;          /* SGM */
    default: return 0;
    }
}

bool legActive(const SiCon *con) { return con->incC.conState != 0 || con->outC.conState != 0; }

} // namespace

bool siRxCallMsg(SiCirCb *cir, U8 idx, SiAllPdus *pdu)
{
    SiCon *con = cir->siCon;
    bool mine = idx == 30 || idx == 32 || idx == 43 || idx == 44 || idx == 45 || idx == 56 ||
                idx == 255 || idx == 64 || idx == 65 || idx == 66;
    if (!mine)
        return false;
    if (con == nullptr)
        return true; /* dropped */
    SiCb *t = con->tCallCb;
    switch (idx) {
    case 30: /* overload: the call goes elsewhere */
        if (con->outC.cir == cir) {
            siGenReatInd(con->outC.cirId, con, kCauseCong);
            con->outC.relResp = 0;
            siClearOutCon(con);
        }
        return true;
    case 32:
        if (con->incC.cirId == cir->cfg.cirId && con->incC.conState == 2) {
            char line[80];
            sprintf(line, "Unexpected LPA received for starting CIC %u, Resetting the circuit\n",
                    static_cast<unsigned>(cir->cfg.cic));
            SPrint(line);
            siGenCirEvnt(cir, 38);
            siCirResReq(cir);
        } else if (t != nullptr) {
            SiUiSitStaInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, cir->cfg.cirId,
                          FALSE, 8, nullptr);
        }
        return true;
    case 64: case 65: case 66:
        if (t != nullptr)
            SiUiSitStaInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, cir->cfg.cirId,
                          FALSE, idx == 64 ? 26 : idx == 65 ? 27 : 25, pdu);
        return true;
    default: {
        U8 ev = t != nullptr ? cnStType(idx, t->sapCfg.swtch) : 0;
        if (ev != 0 && legActive(con))
            SiUiSitCnStInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, cir->cfg.cirId,
                           pdu, ev);
        return true;
    }
    }
}
