// Signalling link inhibiting. The link availability table reaches these handlers through
// snTrafOps.lac by row; the message rows find the link the message names. A send that fails
// still changes the state as if it went: the supervision timers recover.

#include "mtp3/sn_inh.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_co.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_lac.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmrev.h"

namespace {

constexpr U8 kPState = 1, kPInh = 4, kPLocInh = 5, kPRmtInh = 6;
constexpr U16 kAlrmDown = 4;
constexpr U8 kLinPrior = 3;

void chk(SnLnkCb *l, U8 prop, U32 v)
{
    snSendCheckpoint(CHKPT_LNK, prop, static_cast<U32>(snLnkNmb(l)), v, 0, 0);
}
void event(SnLnkCb *l, U16 e) { snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, e); }
void start(SnLnkCb *l, S16 t, const TmrCfg *c) { snStartLnkTmr(l, t, c); }
void stop(SnLnkCb *l, S16 t) { snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, t); }
bool runs(const SnLnkCb *l, S16 t) { return snCbTmrRunning(t, l); }
void call(SnLnkFn f, SnLnkCb *l)
{
    if (f != nullptr)
        f(l);
}

// in state 2 and not blocked (inhibited or not)
bool up(const SnLnkCb *l) { return l->state == LNK_ACTIVE && !l->blkd; }
// MTP2 and this point accept a message handed straight to the link
bool flowOk(const SnLnkCb *l) { return l->flcLevel < 2 && !snCp.flcFlg; }
bool directOk(const SnLnkCb *l) { return up(l) && flowOk(l); }

AllPdus body(const SnLnkCb *l)
{
    AllPdus p{};
    p.inhibit.slc = l->lnkTstSLC;
    return p;
}

// Handed to the routing function toward the adjacent point: ROK when it took it.
S16 routed(SnLnkCb *l, U8 code, U8 pri)
{
    AllPdus p = body(l);
    return snRouteMsg(nullptr, l->opc, l->adjDpc, SN_SI_SNM, l->ssf, pri, l->lnkTstSLC, code, &p,
                      SN_RT_MGMT);
}

// Encoded for the link itself and handed to its MTP2.
S16 direct(SnLnkCb *l, U8 code, U8 pri)
{
    AllPdus p = body(l);
    Buffer *m = snEncPdu(l->opc, l->adjDpc, SN_SI_SNM, l->ssf, pri, l->lnkTstSLC, code, l, &p);
    if (m == nullptr) {
        SLogError(ERRCLS_DEBUG, 12338, code, "snEncPdu of an inhibit message failed");
        return RFAILED;
    }
    return snTxDirect(l, m);
}

// direct when the link allows it, else routed
S16 answer(SnLnkCb *l, U8 code, U8 pri) { return directOk(l) ? direct(l, code, pri) : routed(l, code, pri); }

SnLnkSetCb *setOf(const SnLnkCb *l)
{
    SnLnkSetCb *b = nullptr;
    snFindLnkSet(&snLnkSetCp, &b, 0, 0, l->key.lnkSetId, 0, SN_KS_SET);
    return b;
}

// another link of the same link set carries traffic
bool otherCarries(const SnLnkCb *l)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *o = snLnkLstPtr[i];
        if (o != nullptr && o != l && o->key.lnkSetId == l->key.lnkSetId && snLnkCarries(o))
            return true;
    }
    return false;
}

bool adjAccessible(const SnLnkCb *l)
{
    SnRteCb *r = snAdjRte(l);
    return r != nullptr && r->state == 1;
}

// The link leaves user traffic: T1 delays the diversion.
void leaveTraffic(SnLnkCb *l)
{
    start(l, SN_TMR_T1, &l->tmr.t1);
    snTrafSRCLnkUnAv(l);
    (void)snLnkSetCntrl(l->key.lnkSetId, SN_LS_LNKINACT);
}

// T1 stopped; a link whose diversion was still pending goes back to state 2 (or down when it
// is to be disconnected).
void stopT1Restore(SnLnkCb *l)
{
    bool t1 = runs(l, SN_TMR_T1);
    stop(l, SN_TMR_T1);
    if (!t1)
        return;
    if (l->dis) {
        l->state = LNK_INACTIVE;
        event(l, kAlrmDown);
    } else {
        l->state = LNK_ACTIVE;
    }
    chk(l, kPState, l->state);
}

// Neither side keeps the link inhibited any more: it returns to user traffic.
void backToTraffic(SnLnkCb *l)
{
    event(l, SN_ALRM_UNINHBT);
    l->inhbt = 0;
    chk(l, kPInh, 0);
    l->wasInhbt = 1;
    if (up(l) && !l->dis) {
        snTrafSRCLnkAv(l);
        if (l->cooInd) {
            call(snTrafOps.cbcLnkAv, l);
            call(snTrafOps.reassignQ, l);
        }
    }
    l->wasInhbt = 0;
    snReassignAllRteInst();
}

// Row 8, also from T14's first expiry. False when denied.
bool locInh(SnLnkCb *l)
{
    if (l->uninhbt || l->T14Flg == 2) {
        event(l, SN_ALRM_INHDEN);
        return false;
    }
    if (snLnkCarries(l)) {
        SnLnkSetCb *b = setOf(l);
        if (b == nullptr) {
            SLogError(ERRCLS_DEBUG, 12336, l->key.lnkSetId,
                      "snTrafLACLocInh failed. Can't find the linkset the link belongs to.");
            event(l, SN_ALRM_INHDEN);
            return false;
        }
        if (!otherCarries(l) && snChkLnkSetDst(l->key.lnkSetId)) {
            event(l, SN_ALRM_INHDEN);
            return false;
        }
    } else if (!adjAccessible(l)) {
        l->locInhbt = 0;
        event(l, SN_ALRM_INHDEN);
        return false;
    }
    l->locInhbt = 1;
    chk(l, kPLocInh, 1);
    l->T14Flg = 1;
    start(l, SN_TMR_T14, &l->tmr.t14);
    l->sts.linTx++;
    (void)routed(l, SN_LIN, kLinPrior);
    return true;
}

// The link a received message names (the receiving link carries the message).
SnLnkCb *named(const SnRxMsg *m)
{
    return m == nullptr || m->hdr == nullptr || m->pdu == nullptr
               ? nullptr
               : snNamedLnk(m->hdr, m->pdu->inhibit.slc);
}

// LIA (row 10).
void inhAck(SnLnkCb *, const SnRxMsg *m)
{
    SnLnkCb *l = named(m);
    if (l == nullptr || !l->locInhbt)
        return;
    event(l, SN_ALRM_INHBT);
    l->T14Flg = 0;
    stop(l, SN_TMR_T14);
    start(l, SN_TMR_T22, &l->tmr.t22);
    if (l->rmtInhbt)
        start(l, SN_TMR_T23, &l->tmr.t23);
    if (snLnkCarries(l)) {
        l->inhbt = 1;
        leaveTraffic(l);
    }
    l->inhbt = 1;
    chk(l, kPInh, 1);
    l->sts.liaRx++;
}

// LID (row 11).
void inhDen(SnLnkCb *, const SnRxMsg *m)
{
    SnLnkCb *l = named(m);
    if (l == nullptr)
        return;
    l->sts.lidRx++;
    if (!l->locInhbt || l->inhbt)
        return;
    event(l, SN_ALRM_INHDEN);
    l->locInhbt = 0;
    chk(l, kPLocInh, 0);
    l->T14Flg = 0;
    stop(l, SN_TMR_T14);
}

// LIN (row 9).
void rmtInh(SnLnkCb *rcv, const SnRxMsg *m)
{
    SnLnkCb *l = named(m);
    if (l == nullptr)
        return;
    l->sts.linRx++;
    if (l->inhbt) {
        l->sts.liaTx++;
        U8 pri = directOk(l) && SN_ISANSI(l->lnkType) ? l->msgPrior : rcv->msgPrior;
        (void)answer(l, SN_LIA, pri);
        if (!l->rmtInhbt) {
            l->rmtInhbt = 1;
            chk(l, kPRmtInh, 1);
            start(l, SN_TMR_T23, &l->tmr.t23);
        }
        return;
    }
    bool accept;
    if (up(l)) {
        if (setOf(l) == nullptr) {
            SLogError(ERRCLS_DEBUG, 12337, l->key.lnkSetId,
                      "snTrafLACRmtInh failed. Can't find the linkset the link belongs to.");
            return;
        }
        accept = otherCarries(l) || !snChkLnkSetDst(l->key.lnkSetId);
    } else {
        accept = adjAccessible(l);
    }
    if (!accept) {
        l->sts.lidTx++;
        (void)routed(l, SN_LID, rcv->msgPrior);
        return;
    }
    l->sts.liaTx++;
    (void)answer(l, SN_LIA, l->msgPrior);
    l->rmtInhbt = 1;
    l->inhbt = 1;
    chk(l, kPRmtInh, 1);
    event(l, SN_ALRM_INHBT);
    start(l, SN_TMR_T23, &l->tmr.t23);
    if (up(l))
        leaveTraffic(l);
}

// LUN (row 14).
void uninh(SnLnkCb *rcv, const SnRxMsg *m)
{
    SnLnkCb *l = named(m);
    if (l == nullptr)
        return;
    l->sts.lunRx++;
    l->sts.luaTx++;
    if (l->inhbt && !l->locInhbt)
        stopT1Restore(l);
    if (l->flcLevel < 2 && !l->dis && up(l) && !snCp.flcFlg) {
        (void)direct(l, SN_LUA, rcv->msgPrior);
    } else if (routed(l, SN_LUA, rcv->msgPrior) != ROK) {
        snPrintf("No available route to send LUA");
        return;
    }
    stop(l, SN_TMR_T13);
    l->T13Flg = 0;
    if (!l->inhbt)
        return;
    l->rmtInhbt = 0;
    chk(l, kPRmtInh, 0);
    if (l->locInhbt)
        return;
    backToTraffic(l);
}

// LUA (row 15).
void uninhAck(SnLnkCb *, const SnRxMsg *m)
{
    SnLnkCb *l = named(m);
    if (l == nullptr || !l->uninhbt)
        return;
    l->uninhbt = 0;
    l->T12Flg = 0;
    l->sts.luaRx++;
    stop(l, SN_TMR_T12);
    if (!l->inhbt)
        return;
    l->locInhbt = 0;
    chk(l, kPLocInh, 0);
    if (l->rmtInhbt)
        return;
    backToTraffic(l);
    stopT1Restore(l);
    l->T13Flg = 0;
    snReassignAllRteInst();
}

// the answer's priority for LFU and LLT: the receiving link's, the named link's on ANSI
U8 testPrior(const SnLnkCb *rcv, const SnLnkCb *l) { return SN_ISANSI(l->lnkType) ? l->msgPrior : rcv->msgPrior; }

// LFU (row 16).
void forceUninh(SnLnkCb *rcv, const SnRxMsg *m)
{
    SnLnkCb *l = named(m);
    if (l == nullptr)
        return;
    l->sts.lunTx++;
    l->sts.lfuRx++;
    (void)routed(l, SN_LUN, testPrior(rcv, l));
    if (l->inhbt) {
        l->T12Flg = 1;
        start(l, SN_TMR_T12, &l->tmr.t12);
        l->uninhbt = 1;
    }
}

// LLT (row 17): the far end holds the link locally inhibited; without our remote mark it
// is forced free.
void locInhTst(SnLnkCb *rcv, const SnRxMsg *m)
{
    SnLnkCb *l = named(m);
    if (l == nullptr)
        return;
    l->sts.llitRx++;
    if (l->rmtInhbt)
        return;
    l->T13Flg = 1;
    start(l, SN_TMR_T13, &l->tmr.t13);
    l->sts.lfuTx++;
    (void)routed(l, SN_LFU, testPrior(rcv, l));
}

// LRT (row 18): the far end marks the link remotely inhibited; without our local inhibit it
// is uninhibited.
void rmtInhTst(SnLnkCb *, const SnRxMsg *m)
{
    SnLnkCb *l = named(m);
    if (l == nullptr)
        return;
    l->sts.lritRx++;
    if (l->locInhbt)
        return;
    l->T12Flg = 1;
    start(l, SN_TMR_T12, &l->tmr.t12);
    l->uninhbt = 1;
    l->sts.lunTx++;
    (void)routed(l, SN_LUN, l->msgPrior);
}

// Steps 1 and 2 of the route uninhibit; `roleTest` limits the LFU to a primary or
// stand-alone board.
void rteUninh(SnLnkCb *l, bool roleTest)
{
    if (l->locInhbt) {
        l->T12Flg = 1;
        start(l, SN_TMR_T12, &l->tmr.t12);
        l->uninhbt = 1;
        if (flowOk(l)) {
            l->sts.lunTx++;
            (void)direct(l, SN_LUN, l->msgPrior);
        }
        if (!l->rmtInhbt)
            return;
    }
    if (roleTest && snCp.haState != SN_HA_STANDALONE && snCp.haState != SN_HA_PRIMARY)
        return;
    if (snMateIsolated(l))
        return;
    l->T13Flg = 1;
    start(l, SN_TMR_T13, &l->tmr.t13);
    if (flowOk(l)) {
        l->sts.lfuTx++;
        (void)direct(l, SN_LFU, l->msgPrior);
    }
}

// row 13 by the link's state (the table only calls it in states 2 and 3)
void rteUninhRow(SnLnkCb *l)
{
    if (l->state == LNK_FAILED)
        snTrafLACRteUninhibSt3(l);
    else
        snTrafLACRouteUninhib(l);
}

void t12(SnLnkCb *l)
{
    if (l->T12Flg == 2) {
        event(l, SN_ALRM_UNINHDEN);
    } else if (!l->inhbt) {
        event(l, SN_ALRM_UNINHBT);
    } else if (adjAccessible(l)) {
        l->T12Flg = 2;
        start(l, SN_TMR_T12, &l->tmr.t12);
        l->uninhbt = 1;
        l->sts.lunTx++;
        (void)routed(l, SN_LUN, l->msgPrior);
        return;
    } else if (l->state == LNK_FAILED || l->blkd || snCp.flcFlg) {
        event(l, SN_ALRM_UNINHDEN);
    } else {
        l->T12Flg = 2;
        start(l, SN_TMR_T12, &l->tmr.t12);
        l->uninhbt = 1;
        if (l->flcLevel < 2) {
            l->sts.lunTx++;
            (void)direct(l, SN_LUN, l->msgPrior);
        }
        return;
    }
    l->T12Flg = 0;
    l->uninhbt = 0;
}

void t13(SnLnkCb *l)
{
    if (l->T13Flg != 2 && !l->blkd) {
        l->T13Flg = 2;
        start(l, SN_TMR_T13, &l->tmr.t13);
        if (flowOk(l)) {
            l->sts.lfuTx++;
            (void)direct(l, SN_LFU, l->msgPrior);
        }
        return;
    }
    l->T13Flg = SN_T13_ABANDONED;
    event(l, SN_ALRM_UNINHDEN);
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *o = snLnkLstPtr[i];
        if (o == nullptr)
            return;
        if (o->key.lnkSetId == l->key.lnkSetId && o->inhbt && !o->uninhbt &&
            o->T13Flg != SN_T13_ABANDONED) {
            snLnkAvEv(o, SN_LAC_RTEUNINH);
            return;
        }
    }
}

void t14(SnLnkCb *l)
{
    if (l->T14Flg != 2) {
        if (locInh(l)) {
            l->T14Flg = 2;
            return;
        }
        // denied on the repeat: nothing supervises the inhibit any more, so it ends here
        // rather than leaving the link marked and every later request refused
        l->T14Flg = 0;
        l->locInhbt = 0;
        chk(l, kPLocInh, 0);
        return;
    }
    l->T14Flg = 0;
    event(l, SN_ALRM_INHDEN);
    l->locInhbt = 0;
    chk(l, kPLocInh, 0);
}

void t22(SnLnkCb *l)
{
    if (!l->locInhbt)
        return;
    l->sts.llitTx++;
    start(l, SN_TMR_T22, &l->tmr.t22);
    (void)routed(l, SN_LLT, l->msgPrior);
}

void t23(SnLnkCb *l)
{
    if (!l->rmtInhbt)
        return;
    l->sts.lritTx++;
    start(l, SN_TMR_T23, &l->tmr.t23);
    (void)routed(l, SN_LRT, l->msgPrior);
}

} // namespace

void snTrafLACLocInh(SnLnkCb *l) { (void)locInh(l); }

void snTrafLACReqUninhib(SnLnkCb *l)
{
    if (!l->inhbt) {
        event(l, SN_ALRM_UNINHBT);
        return;
    }
    if (adjAccessible(l)) {
        if (!l->locInhbt) {
            event(l, SN_ALRM_UNINHDEN); // only this point's own inhibit is removed this way
            return;
        }
        l->T12Flg = 1;
        start(l, SN_TMR_T12, &l->tmr.t12);
        l->sts.lunTx++;
        l->uninhbt = 1;
        (void)routed(l, SN_LUN, l->msgPrior);
        return;
    }
    if (up(l) && l->locInhbt) {
        l->T12Flg = 1;
        start(l, SN_TMR_T12, &l->tmr.t12);
        l->uninhbt = 1;
        if (flowOk(l)) {
            l->sts.lunTx++;
            (void)direct(l, SN_LUN, l->msgPrior);
        }
        return;
    }
    event(l, SN_ALRM_UNINHDEN);
}

void snTrafLACRouteUninhib(SnLnkCb *l)
{
    if (!up(l) || l->uninhbt || l->T13Flg == 2)
        return;
    rteUninh(l, true);
}

void snTrafLACRteUninhibSt3(SnLnkCb *l)
{
    if (l->blkd || l->uninhbt || l->T13Flg == 2)
        return;
    // the changeover in progress is abandoned: the link is available at once
    snCoAbandon(l);
    l->cooInd = 1;
    snAssignOrigLink(l, 1, 0);
    l->state = LNK_ACTIVE;
    chk(l, kPState, LNK_ACTIVE);
    rteUninh(l, false);
}

void snInhLnkTmr(PTR cb, S16 evnt)
{
    SnLnkCb *l = reinterpret_cast<SnLnkCb *>(cb);
    switch (evnt) {
    case SN_TMR_T12: t12(l); break;
    case SN_TMR_T13: t13(l); break;
    case SN_TMR_T14: t14(l); break;
    case SN_TMR_T22: t22(l); break;
    case SN_TMR_T23: t23(l); break;
    default: snPrintf("snInhLnkTmr invalid event"); break;
    }
}

namespace {

// the rows that no message raises
void locInhRow(SnLnkCb *l, const SnRxMsg *) { snTrafLACLocInh(l); }
void uninhReqRow(SnLnkCb *l, const SnRxMsg *) { snTrafLACReqUninhib(l); }
void rteUninhCell(SnLnkCb *l, const SnRxMsg *) { rteUninhRow(l); }

} // namespace

void snInhInstall(void)
{
    snTrafOps.lac[SN_LAC_LOCINH] = locInhRow;
    snTrafOps.lac[SN_LAC_RMTINH] = rmtInh;
    snTrafOps.lac[SN_LAC_INHACK] = inhAck;
    snTrafOps.lac[SN_LAC_INHDEN] = inhDen;
    snTrafOps.lac[SN_LAC_UNINHREQ] = uninhReqRow;
    snTrafOps.lac[SN_LAC_RTEUNINH] = rteUninhCell;
    snTrafOps.lac[SN_LAC_UNINH] = uninh;
    snTrafOps.lac[SN_LAC_UNINHACK] = uninhAck;
    snTrafOps.lac[SN_LAC_FORCEUNINH] = forceUninh;
    snTrafOps.lac[SN_LAC_LOCINHTST] = locInhTst;
    snTrafOps.lac[SN_LAC_RMTINHTST] = rmtInhTst;
    const S16 kTmrs[] = {SN_TMR_T12, SN_TMR_T13, SN_TMR_T14, SN_TMR_T22, SN_TMR_T23};
    for (S16 t : kTmrs)
        snLnkTmrFns[t] = snInhLnkTmr;
}
