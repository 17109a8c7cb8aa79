// Route management's moves and announcements: the transfer messages a transfer point sends
// (routed or straight on a link), the route-set test, and the link-set priorities by which a
// prohibited, restricted or allowed link set is taken out of use or into use, with the flows
// that follow.

#include "mtp3/sn_rm.h"
#include "mtp3/sn_rmwalk.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmp.h"
#include "ss7/ss_rt.h"

using namespace snrm;

namespace {

// Sends transfer messages and route-set tests, and switches a route's link-set blocks in and out
// of use. A block's state is 0 in use and 1 out of use, a lower lnkSetPrior is preferred, and each
// switch made here also steps the route's nmbActvLnkSets. The choices read tfpFlg and tfrFlg, so
// callers set or clear those flags before they call. Flows are then moved by snForceRerout, off a
// retired set, or by snAssignOrigLink, onto one taken into use.
const ErrCode kTfpEnc = 12388, kTfpTx = 12387, kNoSet = 12364;

void transfer(Dpc dst, Dpc opc, Dpc conc, bool allow)
{
    if (!isStp() || dst == conc)
        return;
    SnRteCb *rd = routeTo(dst, opc);
    if (rd == nullptr)
        return;
    (allow ? rd->sts.txAllowTx : rd->sts.txProhibTx)++;
    SnLnkCb *lk = nullptr;
    // The block whose adjacent point is dst itself supplies the link, and the walk ends there. A
    // dst that is not adjacent leaves lk null and nothing is sent, though the route's counter has
    // already stepped.
    eachBlockOfCmb(rd->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        if (b->adjDpc != dst)
            return true;
        snFindLnk(&snLnkCp, &lk, b->key.lnkSetId, 0, 0);
        return false;
    });
    if (lk == nullptr)
        return;
    SnRteCb *rc = routeTo(conc, opc);
    bool cl = rc != nullptr && clusterRte(rc);
    AllPdus p{};
    p.xfer.count = 1;
    p.xfer.dest[0] = conc;
    // A concerned point whose route is a cluster route is announced in the cluster form, TCA for
    // TFA and TCP for TFP.
    U8 type = allow ? (cl ? SN_TCA : SN_TFA) : (cl ? SN_TCP : SN_TFP);
    snRouteMsg(nullptr, lk->opc, dst, SN_SI_SNM, rd->ssf, 3, 0, type, &p, SN_RT_MGMT);
}

} // namespace

void snGenTFP(Dpc dst, Dpc opc, Dpc conc) { transfer(dst, opc, conc, false); }
void snGenTFA(Dpc dst, Dpc opc, Dpc conc) { transfer(dst, opc, conc, true); }

// Sends the TFP on link l itself instead of routing it, so the link's state and flow control have
// to be checked here first.
void snGenTFPDirect(SnLnkCb *l, Dpc dst, Dpc opc, Dpc conc)
{
    if (!isStp() || dst == conc || l->flcLevel >= 2 || snCp.flcFlg || l->state != LNK_ACTIVE)
        return;
    AllPdus p{};
    p.xfer.count = 1;
    p.xfer.dest[0] = conc;
    Buffer *m = snEncPdu(opc, dst, SN_SI_SNM, l->ssf, l->msgPrior, l->lnkTstSLC, SN_TFP, l, &p);
    if (m == nullptr) {
        SLogError(ERRCLS_DEBUG, kTfpEnc, 0, "snEncPdu (TFP) failed");
        return;
    }
    if (SnRteCb *adj = snAdjRte(l))
        adj->sts.txProhibTx++;
    if (snTxDirect(l, m) != ROK)
        SError(kTfpTx, l->spId);
}

void snGenTxProhibDirect(SnLnkCb *l)
{
    eachRoute([l](SnRteCb *r) {
        if (r->key.dir == SN_DIR_REMOTE && r->state != 1)
            snGenTFPDirect(l, l->adjDpc, l->opc, r->key.dpc);
    });
}

void snGenTxProhib(Dpc dpc, Dpc opc)
{
    eachRoute([dpc, opc](SnRteCb *r) {
        if (r->key.dir == SN_DIR_REMOTE && r->state != 1)
            snGenTFP(dpc, opc, r->key.dpc);
    });
}

void snStartRoutSetTst(SnRteCb *r)
{
    Dpc own = 0;
    if (ansiRte(r))
        own = snCp.spCfg.spCode2;
    else if (r->swtchType == SN_LT_ITU || SN_ISJAPAN(r->swtchType))
        own = snCp.spCfg.spCode1;
    else
        snPrintf("Invalid switch type in snStartRoutSetTst");
    bool cl = clusterRte(r);
    eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        U8 type = 0;
        // Prohibition is looked at first, so a block with both flags is tested as prohibited. The
        // cluster forms need a cluster route as well as a cluster flag: a member held by its
        // cluster gets SN_RST. An allowed block keeps type 0 and sends nothing.
        if (b->tfpFlg)
            type = cl && b->tfpFlg == SN_XFR_CLUSTER ? SN_RCP : SN_RST;
        else if (b->tfrFlg)
            type = cl && b->tfrFlg == SN_XFR_CLUSTER ? SN_RCR : SN_RSR;
        if (type != 0) {
            AllPdus p{};
            p.rteSetTst.count = 1;
            p.rteSetTst.dest[0] = r->key.dpc;
            snRouteMsg(nullptr, own, b->adjDpc, SN_SI_SNM, r->ssf, 3, 0, type, &p, SN_RT_MGMT);
        }
        return true;
    });
}

void snStartT10(SnRteCb *r) { snStartRteTmr(SN_TMR_T10, r); }

// Stops the test only once no link set of the route is held any more. A caller replacing a
// restriction by a prohibition sets the new flag first, so this leaves T10 and prohibOrRestrict
// alone.
void snCancelT10(SnRteCb *r)
{
    if (!snAllLnkSetsAllowed(&snLnkSetCp, r->key.cmbLnkSetId))
        return;
    snStopRteTmr(SN_TMR_T10, r);
    r->prohibOrRestrict = 0;
}

// Finds an in-use block other than set's, starting at prior itself and going toward 0 when better
// is set, else toward 0xFF. From 2 with better it looks at 2, 1, 0.
SnLnkSetCb *snFndAltLnkSet(SnRteCb *r, U16 set, U8 prior, Bool better)
{
    // p is signed and wider than the priority, so stepping past 0 or 0xFF ends the loop instead of
    // wrapping.
    for (S16 p = prior; p >= 0 && p <= 0xFF; p += better ? -1 : 1) {
        U16 i = 0;
        for (;; i++) {
            SnLnkSetCb *b = nullptr;
            snFindLnkSet(&snLnkSetCp, &b, r->key.cmbLnkSetId, static_cast<U8>(p), 0, i,
                         SN_KS_CMB);
            if (b == nullptr)
                break;
            if (b->key.lnkSetId == set || b->state != 0)
                continue;
            SnRteCb *adj = adjOf(b);
            // A missing adjacent route ends the whole search, not just this candidate.
            if (adj == nullptr) {
                snPrintf(better ? "Route to adjacent SP (%x) not found in snFndAltLnkSet"
                                : "Route to adjacent SP (%x) not found in snFndAltLnkSet 2",
                         b->adjDpc);
                return nullptr;
            }
            // A set whose adjacent point still has restart timers running is passed over, and the
            // search goes on.
            if (!restartTimers(adj))
                return b;
        }
        // A level without a single block ends the search, so a route's priorities must be numbered
        // without gaps.
        if (i == 0)
            return nullptr;
    }
    return nullptr;
}

void snMakeLinksetInactive(SnLnkSetCb *b, SnRteCb *r)
{
    // A repeated call must not count the failure twice or restart the unavailable time.
    if (b->state == 1)
        return;
    b->state = 1;
    SGetSysTime(&b->ticksLnkSetUnav);
    b->sts.strtLnkSetFail++;
    if (r->nmbActvLnkSets > 0)
        r->nmbActvLnkSets--;
    // With b out, restricted sets may now be the best left. The flows on b's own links are left to
    // snForceRerout.
    snActvRestrLinksets(r, !b->tfpFlg);
}

void snActvRestrLinksets(SnRteCb *r, Bool cntrlRerout)
{
    // Both start above any priority, so if neither kind is found they are equal and the function
    // returns.
    S16 bestAct = 0x7FFF, bestRestr = 0x7FFF;
    eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        if (b->state == 0 && b->key.lnkSetPrior < bestAct)
            bestAct = b->key.lnkSetPrior;
        if (b->state == 1 && b->tfrFlg && !b->tfpFlg && b->nmbActLnks > 0 &&
            b->key.lnkSetPrior < bestRestr)
            bestRestr = b->key.lnkSetPrior;
        return true;
    });
    // Idle restricted sets come in only when strictly better than what is in use: 1 against 2
    // does, 2 against 2 does not.
    if (bestRestr >= bestAct)
        return;
    eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        if (b->state == 1 && b->tfrFlg && !b->tfpFlg && b->nmbActLnks > 0 &&
            b->key.lnkSetPrior == bestRestr) {
            b->state = 0;
            r->nmbActvLnkSets++;
            eachLnkOfSet(b->key.lnkSetId,
                         [&](SnLnkCb *x) { snAssignOrigLink(x, cntrlRerout, r->key.dpc); });
        }
        return true;
    });
}

// Retires the restricted sets in use from startPrior on, sparing act; a null act spares none.
void snDeactRestrLinksets(SnLnkSetCb *act, SnRteCb *r, U8 startPrior)
{
    eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        if (b == act || b->state != 0 || !b->tfrFlg || b->key.lnkSetPrior < startPrior)
            return true;
        // Set directly, because snMakeLinksetInactive would count a failure and could bring
        // restricted sets back into use.
        b->state = 1;
        if (r->nmbActvLnkSets > 0)
            r->nmbActvLnkSets--;
        snForceRerout(b, r);
        return true;
    });
}

void snChkCircularRouting(U16 set)
{
    eachBlockOfSet(set, [set](SnLnkSetCb *b) {
        SnRteCb *r = nullptr;
        for (U16 i = 0;; i++) {
            snFindRte(&snRteCp, &r, b->key.cmbLnkSetId, 0, 0, i, SN_KS_RTECMB);
            if (r == nullptr)
                break;
            if (r->state != 1 || b->tfpFlg)
                continue;
            // Only a set with nothing better in use carries the traffic, and its adjacent point
            // must then not send that traffic back here. Testing for 0 first keeps the subtraction
            // from wrapping to 255.
            if (b->key.lnkSetPrior > 0 &&
                snFndAltLnkSet(r, set, static_cast<U8>(b->key.lnkSetPrior - 1), 1) != nullptr)
                continue;
            snGenTFP(b->adjDpc, b->opc, r->key.dpc);
        }
        return true;
    });
}

void snChkSTPNotUse(SnRteCb *r, SnLnkSetCb *orig)
{
    eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        // These sets rank behind orig, so their adjacent points are told they may send traffic for
        // the destination here.
        if (b->state == 0 && b->key.lnkSetPrior > orig->key.lnkSetPrior)
            snGenTFA(b->adjDpc, b->opc, r->key.dpc);
        return true;
    });
}

// Tells the neighbours that l's link set now leads to dpc. A zero flg means dpc was not reachable
// before; otherwise traffic only shifts from one set to another.
void snTrafSRCRoutAv(SnLnkCb *l, Dpc dpc, Bool flg)
{
    bool carries = false;
    eachLnkOfSet(l->key.lnkSetId, [&](SnLnkCb *x) { carries |= usable(x); });
    if (!carries)
        return;
    if (!flg) {
        if (!snRestarting())
            snRoutEvt(SN_ROUT_DSTACC, l, dpc);
        snTrafSFCDstAcc(dpc, l->opc, 0, l->lnkType);
        // Follows the DSTACC event, which can send a TFA to this same adjacent point; the TFP has
        // to be the later word there.
        snGenTFP(l->adjDpc, l->opc, dpc);
        if (routeTo(dpc, l->opc) != nullptr && routeTo(dpc, l->opc)->rteToAdjSp)
            snGenTxProhib(dpc, l->opc);
        return;
    }
    SnRteCb *r = routeTo(dpc, l->opc);
    SnLnkSetCb *b = r != nullptr ? blockIn(r->key.cmbLnkSetId, l->key.lnkSetId) : nullptr;
    if (b == nullptr) {
        SLogError(ERRCLS_DEBUG, kNoSet, l->key.lnkSetId,
                  "snTrafSRCRoutAv failed. Can't find the linkset.");
        return;
    }
    // The search starts one level behind this set, from 1 for a set at 0, to find the set that
    // traffic shifts from. Its adjacent point gets the TFA and the new one the TFP.
    SnLnkSetCb *alt = snFndAltLnkSet(r, l->key.lnkSetId, static_cast<U8>(b->key.lnkSetPrior + 1), 0);
    if (alt != nullptr) {
        snGenTFA(alt->adjDpc, alt->opc, dpc);
        snGenTFP(l->adjDpc, l->opc, dpc);
    }
}

void snForceRerout(SnLnkSetCb *b, SnRteCb *r)
{
    // a cluster route's queued traffic is every member's, not the cluster code's alone
    bool cl = clusterRte(r);
    bool queued = ansiRte(r) || ((r->swtchType == SN_LT_ITU || SN_ISJAPAN(r->swtchType)) &&
                                 !snRestarting());
    eachLnkOfSet(b->key.lnkSetId, [&](SnLnkCb *x) {
        if (!usable(x))
            return;
        // Flows are reassigned before the queue is rerouted, so that queued messages follow the
        // new assignment.
        snReassignLnkRteInst(x, r, 1);
        if (cl) {
            snRerouteClstrQ(x, r->key.dpc);
        } else if (queued) {
            SnRtrCtl q{snLnkNmb(x), r->key.dpc, SN_RTR_REROUTE};
            snRtrCtlReq(&q);
        }
    });
}

// Settles a restricted block: in use, it gives way to a set at least as good or is joined by the
// idle restricted sets of its level; out of use, it may return.
void snChkRestrLinkset(SnLnkSetCb *b, SnRteCb *r, SnLnkCb *l)
{
    U16 set = b->key.lnkSetId;
    Dpc dpc = r->key.dpc;
    U8 prior = b->key.lnkSetPrior;
    if (b->state == 0) {
        if (snFndAltLnkSet(r, set, prior, 1) != nullptr) {
            snMakeLinksetInactive(b, r);
            snForceRerout(b, r);
            snChkSglDst(set, dpc, l->opc);
            return;
        }
        eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *o) {
            if (o != b && o->state == 1 && o->tfrFlg && !o->tfpFlg && o->nmbActLnks > 0 &&
                o->key.lnkSetPrior == prior) {
                o->state = 0;
                r->nmbActvLnkSets++;
                eachLnkOfSet(o->key.lnkSetId, [&](SnLnkCb *x) { snAssignOrigLink(x, 1, dpc); });
            }
            return true;
        });
        return;
    }
    if (b->nmbActLnks == 0)
        return;
    SnLnkSetCb *alt = snFndAltLnkSet(r, set, prior, 1);
    // A block at 1 stays out if the alternative is at 0 or is unrestricted at 1; beside a
    // restricted one at 1 it joins in.
    if (alt != nullptr && !(alt->tfrFlg && alt->key.lnkSetPrior == prior))
        return;
    if (alt == nullptr) {
        SnRteCb *adj = snAdjRte(l);
        // Checked before state and count change, so this return leaves the route as it was.
        if (adj == nullptr) {
            snPrintf("Route to adjacent SP (%x) not found in snChkRestrLinkset", l->adjDpc);
            return;
        }
        b->state = 0;
        r->nmbActvLnkSets++;
        if (r->state != 1 && !restartTimers(adj))
            setRteState(r, 1);
        snTrafSRCRoutAv(l, dpc, 0);
    } else {
        b->state = 0;
        r->nmbActvLnkSets++;
    }
    eachLnkOfSet(set, [&](SnLnkCb *x) {
        if (usable(x))
            snAssignOrigLink(x, 1, dpc);
    });
}

// Puts dpc's original flows back on set's links, then sweeps the flow instances for those still on
// a prohibited set.
void snMoveOrigAndProhib(U16 set, Dpc dpc)
{
    eachLnkOfSet(set, [dpc](SnLnkCb *x) { snAssignOrigLink(x, 1, dpc); });
    snEachRteInst(
        [](SnRteInstCb *i, void *a) {
            Dpc d = *static_cast<Dpc *>(a);
            // lnkNmb indexes the link table, so a negative or too large number has to be skipped
            // before the lookup.
            if (i->key.dpc != d || snLnkLstPtr == nullptr || i->key.lnkNmb < 0 ||
                i->key.lnkNmb >= static_cast<S32>(snCp.spCfg.nmbDLSap))
                return;
            SnRteCb *r = routeTo(d, i->key.opc);
            SnLnkCb *cur = snLnkLstPtr[i->key.lnkNmb];
            if (r == nullptr || cur == nullptr)
                return;
            SnLnkSetCb *cb = blockIn(r->key.cmbLnkSetId, cur->key.lnkSetId);
            if (cb != nullptr && cb->tfpFlg)
                snAssignNewLink(i, 1);
        },
        &dpc);
}
