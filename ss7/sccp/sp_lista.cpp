/*
 * MTP3's status and flow-control indications: pause and resume of destinations, congestion,
 * remote SCCP unavailability, MTP3 restart (traffic held and queued, the restart guard) and the
 * board's role, which the redundancy machine takes.
 */
#include "sp_cl.h"
#include "sp_co.h"
#include "sp_mng.h"

#include "sp_rout.h"

namespace {

// Every indication is first tied to a bound network SAP through boundNSap, so an unknown or
// unbound suId goes no further. Route, restart and flow-control events are then acted on only
// while spActive() holds; congestion end and the role codes 8 to 10 pass in either state.
// SP_NS_HOLD is the state the two entry points share: a restart sets it, and the restart's end or
// flow-control action 12 clears it and drains the transmit queue.
SpNSapCb *boundNSap(SuId suId)
{
    if (suId < 0 || spCb.nSapList == nullptr || suId >= spCb.nmbNSaps)
        return nullptr;
    SpNSapCb *n = spCb.nSapList[suId];
    return n != nullptr && (n->status & SP_NS_BOUND) ? n : nullptr;
}

/* A destination that no row of its route reaches any more loses its class-1 flows. */
bool destLost(U32 apc)
{
    const SpRteCb *r = spFindRte(apc, 0);
    if (r == nullptr)
        return false;
    // A row count of 0 still stands for one row, row 0. The result tells that the route is known:
    // with one row still in service it is true as well, but the flows stay.
    U16 rows = r->nmbRteOpc ? r->nmbRteOpc : 1;
    for (U16 i = 0; i < rows; i++)
        if (r->opc[i].status & 0x01)
            return true;
    spDelSCLIDest(apc);
    return true;
}

void restartBegins(SpNSapCb *nSap)
{
    U16 gua = spGenU16(SP_GEN_DEFGUATMR + 2);
    for (U8 i = 0; spCb.sapList != nullptr && i < spCb.nmbSaps; i++) {
        SpSapCb *s = spCb.sapList[i];
        if (s == nullptr || !spMatchSwtch(nSap->swtch, s->swtch))
            continue;
        U16 rows = s->nmbSapOpc ? s->nmbSapOpc : 1;
        // No more than eight rows are touched, whatever the count says.
        for (U16 r = 0; r < rows && r < 8; r++)
            s->opc[r].status |= 0x04;
        spStartSapTmr(s, gua);
    }
    // The SAP's own guard runs for the same time as those of its users.
    nSap->status |= SP_NS_HOLD | SP_NS_GUARD | SP_NS_RESTART;
    nSap->tmr.enb = 1;
    nSap->tmr.val = gua;
    spStartNSapCbTmr(nSap, 2);
}

} // namespace

void SpLiSntStaInd(Pst *, SuId suId, Dpc apc, Dpc opc, S16 status, Priority prior)
{
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP Received MTP Level 3 Status Indication %d [%d]\n", status,
            prior);
    SpNSapCb *nSap = boundNSap(suId);
    if (nSap == nullptr) {
        SError(19107, 0);
        return;
    }
    if (status < 1 || status > 10) {
        SError(19108, 0);
        return;
    }
    bool act = spActive();
    switch (status) {
    case 1:
        // The order matters: destLost deletes flows, so an inactive board must not reach it.
        if (act && destLost(apc)) {
            spCb.mtpOpcRouting = prior;
            spMngtPause(nSap, apc, opc);
            spConsAfterLoss(apc);
        }
        break;
    case 4:
        if (act && destLost(apc)) {
            spMngtUnavail(nSap, apc);
            spConsAfterLoss(apc);
        }
        break;
    case 2:
        if (act) {
            spCb.mtpOpcRouting = prior;
            spMngtResume(nSap, apc, opc);
        }
        break;
    case 3:
        if (act)
            spMngtCong(nSap, apc, opc, prior);
        break;
    case 7:
        spMngtCong(nSap, apc, opc, 0);
        break;
    case 5:
        if (act)
            restartBegins(nSap);
        break;
    case 6:
        // An end without a begun restart is ignored. Flow control may have lifted the hold
        // already; then nothing is drained a second time.
        if (act && (nSap->status & SP_NS_RESTART)) {
            nSap->status &= U8(~SP_NS_RESTART);
            if (nSap->status & SP_NS_HOLD) {
                nSap->status &= U8(~SP_NS_HOLD);
                spDrainTxQueue(nSap);
            }
        }
        break;
    case 8:
    // These codes are handed on unchanged as the redundancy machine's event numbers.
    case 9:
    case 10:
        spRsmProcEvent(static_cast<Event>(status), nullptr);
        break;
    default:
        break;
    }
}

void SpLiSntFlcInd(Pst *, SuId suId, S16 action)
{
    SpNSapCb *nSap = boundNSap(suId);
    if (nSap == nullptr || !spActive())
        return;
    if (action == 11) {
        nSap->status &= U8(~SP_NS_HOLD);
    } else if (action == 12 && (nSap->status & SP_NS_HOLD)) {
        nSap->status &= U8(~SP_NS_HOLD);
        spDrainTxQueue(nSap);
    }
}
