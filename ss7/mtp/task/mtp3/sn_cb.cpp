// Changeback: a restored link takes its flows back under controlled rerouting, and every
// alternative link that carried them sends a changeback declaration (code = its spId); the
// restored link's held traffic goes only when the last acknowledgement is in, or when T4 and
// then T5 give up waiting. The alternative links' queues are routed again behind the
// declarations, so nothing overtakes what is still on its way.

#include "mtp3/sn_co.h"
#include "mtp3/sn_cong.h"
#include "mtp3/sn_rt.h"

namespace {

// A link's own code is at most 15 (sn_cfg.cpp refuses more), so 0xFF cannot be mistaken for the
// code of a waiting declaration.
constexpr U8 kFreeSlc = 0xFF;
const ErrCode kNoAdj = 12077, kNoSet = 12373, kDeq = 12395, kCbaTx = 12377, kCbdTx = 12375;

using Cell = void (*)(SnLnkCb *, const SnRxMsg *);

void stop(SnLnkCb *l, S16 e) { snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, e); }

// The bound shared by the scans of a link's changeback slots: with 4 configured links and a larger
// SN_CHNGBACK, slots 0 to 3 are used. Filling and searching must keep the same bound, or an entry
// would be stored where the search does not look.
U16 slots() { return snCp.spCfg.nmbDLSap < SN_CHNGBACK ? snCp.spCfg.nmbDLSap : SN_CHNGBACK; }


// A link set has a separate block for each combined link set it belongs to. Null means that it is
// not part of `cmb`, and the callers treat that as "no path there".
SnLnkSetCb *blockIn(U16 cmb, U16 setId)
{
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, cmb, 0, setId, 0, SN_KS_SETIN);
    return s;
}

void sendOn(SnLnkCb *a, Buffer *m, ErrCode e)
{
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    // The first octet is counted as SIO and the rest as SIF: a 20-octet message adds 19 and 1.
    // Counting comes before the send, so a message the lower layer refuses is still in the
    // counters.
    a->sts.sifOctTx += static_cast<U32>(len > 0 ? len - 1 : 0);
    a->sts.sioOctTx++;
    a->sts.msuTx++;
    if (snHooks.sdtDatReq == nullptr || snHooks.sdtDatReq(&a->dataPst, a->spId, m) != ROK)
        SError(e, a->spId);
}

// The restored link an entry of an alternative link stands for.
SnLnkCb *restoredOf(U8 slc, Dpc dpc, Dpc opc)
{
    // An entry keeps three values and no pointer, so a link that is gone or has changed its codes
    // gives null here instead of a stale address.
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *l = snLnkLstPtr[i];
        if (l != nullptr && l->lnkTstSLC == slc && l->adjDpc == dpc && l->opc == opc)
            return l;
    }
    return nullptr;
}

// A CBD on alternative link `a` for the restored link with this SLC, adjacent DPC and OPC.
void sendCbd(SnLnkCb *a, U8 slc, Dpc dpc, Dpc opc, U8 msgPrior)
{
    // Under congestion the declaration is skipped but its entry stays, with T4 already started by
    // declare(). T4's expiry then tries again, or T5 ends the wait.
    if (a->flcLevel >= 2 || snCp.flcFlg)
        return;
    SnLnkCb *restored = restoredOf(slc, dpc, opc);
    (restored != nullptr ? restored : a)->sts.cbdTx++; // counted on the link it names
    AllPdus p{};
    p.chngBck.slc = slc;
    // The far end returns this code in its acknowledgement, and chngBackAck compares it with spId
    // to find the alternative link again.
    p.chngBck.cbc = static_cast<U8>(a->spId);
    U8 pri = SN_ISJAPAN(a->lnkType) ? 1 : msgPrior;
    U8 sls = SN_ISANSI(a->lnkType) ? a->lnkTstSLC : slc;
    Buffer *m = snEncPdu(opc, dpc, SN_SI_SNM, a->ssf, pri, sls, SN_CBD, a, &p);
    if (m == nullptr) {
        SLogError(ERRCLS_DEBUG, kCbdTx, 0, "snEncPdu failed");
        return;
    }
    sendOn(a, m, kCbdTx);
}

// The restored link's flows back to it.
void flowsBack(SnLnkCb *p)
{
    struct Ctx {
        SnLnkCb *p;
        S16 n;
        // Link numbers whose lookup has failed once. Their remaining flows are skipped, so the
        // message is printed once per link and not once per flow.
        bool done[SN_MAX_LNKS];
    } c{p, snLnkNmb(p), {}};
    snEachRteInst(
        [](SnRteInstCb *i, void *arg) {
            Ctx &c = *static_cast<Ctx *>(arg);
            S16 ln = i->key.lnkNmb;
            // The range tests must stay ahead of c.done[ln], which they keep inside the array.
            if (ln < 0 || ln >= SN_MAX_LNKS || c.done[ln] || ln == c.n || snLnkLstPtr == nullptr)
                return;
            SnLnkCb *l = ln < static_cast<S32>(snCp.spCfg.nmbDLSap) ? snLnkLstPtr[ln] : nullptr;
            if (l == nullptr || l->key.lnkSetId == c.p->key.lnkSetId)
                return;
            SnRteCb *rte = nullptr;
            snFindMaskedRte(&snRteCp, &rte, i->key.dpc, i->key.opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
            if (rte == nullptr) {
                snPrintf("Cannot find route from route instance dpc %x", i->key.dpc);
                c.done[ln] = true;
                return;
            }
            // A flow can come back only if the restored link's set serves the combined link set of
            // that flow's route. The link is not marked as done here, because its other flows may
            // use other routes.
            SnLnkSetCb *s = blockIn(rte->key.cmbLnkSetId, c.p->key.lnkSetId);
            if (s == nullptr)
                return;
            SnLnkSetCb *cs = blockIn(rte->key.cmbLnkSetId, l->key.lnkSetId);
            if (cs == nullptr) {
                snPrintf("Unable to find linkset CB for route instance.  Id=%d, cmb=%d",
                         l->key.lnkSetId, rte->key.cmbLnkSetId);
                c.done[ln] = true;
                return;
            }
            bool orig = i->key.origLnkNmb == c.n, move = false;
            // With no flag on the restored side, its own flows return, and so do others whose
            // present set has either flag. With tfpFlg alone, its own flows return only if the
            // present set has tfpFlg too. With tfrFlg, a present set with tfpFlg gives up its
            // flows, while one with only tfrFlg gives up the link's own flows unless its priority
            // number is lower: present 0 against restored 1 stays, present 1 or 2 moves.
            if (!s->tfpFlg && !s->tfrFlg)
                move = orig || cs->tfpFlg || cs->tfrFlg;
            else if (s->tfpFlg && !s->tfrFlg)
                move = orig && cs->tfpFlg;
            else if (s->tfrFlg)
                move = (orig && cs->tfrFlg &&
                        !(cs->key.lnkSetPrior < s->key.lnkSetPrior && !cs->tfpFlg)) ||
                       cs->tfpFlg;
            if (move)
                snMoveRteInst(i, c.p, !cs->tfpFlg);
        },
        &c);
}

// Calls f for every link of the combined link set's active link sets from the level of `s`
// down, from link priority `fromPri` on that level and (only when fromPri is 0) all links
// below.
template <typename F> void eachAlternative(const SnLnkSetCb *s, U8 fromPri, F f)
{
    // lvl and lp are 16 bits wide so that the loops can pass 0xFF and end; an 8-bit counter would
    // wrap to 0.
    for (U16 lvl = s->key.lnkSetPrior; lvl <= 0xFF; lvl++) {
        bool own = lvl == s->key.lnkSetPrior;
        U16 i = 0;
        for (;; i++) {
            SnLnkSetCb *x = nullptr;
            snFindLnkSet(&snLnkSetCp, &x, s->key.cmbLnkSetId, static_cast<U8>(lvl), 0, i,
                         SN_KS_CMB);
            if (x == nullptr)
                break;
            // A skipped link set still counts in i, so a level that holds nothing but inactive
            // sets does not end the walk.
            if (x->state != 0 || (!own && fromPri != 0))
                continue;
            for (U16 lp = own ? fromPri : 0; lp <= 0xFF; lp++) {
                U16 k = 0;
                for (;; k++) {
                    SnLnkCb *a = nullptr;
                    snFindLnk(&snLnkCp, &a, x->key.lnkSetId, static_cast<U8>(lp), k);
                    if (a == nullptr)
                        break;
                    f(a);
                }
                // Link priorities must follow one another without a gap, as the first one without
                // links ends the scan of this set. The levels below obey the same rule: with sets
                // on levels 0, 1 and 3, level 3 is not reached.
                if (k == 0)
                    break;
            }
        }
        if (i == 0)
            return;
    }
}

// Takes the combined link set from the route to the adjacent point itself, then records and sends
// one declaration on each usable alternative link that has a free slot.
void declare(SnLnkCb *p)
{
    SnRteCb *adj = nullptr;
    snFindRte(&snRteCp, &adj, p->adjDpc, p->opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (adj == nullptr) {
        SError(kNoAdj, p->adjDpc);
        snPrintf("ESN077.1 dpc=%x, linkSet=%d, opc=%x", p->adjDpc, p->key.lnkSetId, p->opc);
        return;
    }
    SnLnkSetCb *s = blockIn(adj->key.cmbLnkSetId, p->key.lnkSetId);
    if (s == nullptr) {
        SLogError(ERRCLS_DEBUG, kNoSet, p->key.lnkSetId, "snTrafCBCLnkAv failed");
        return;
    }
    eachAlternative(s, p->key.lnkPrior, [p](SnLnkCb *a) {
        if (a == p || !snLnkCarries(a))
            return;
        U16 k = 0;
        while (k < slots() && a->chngBackSLC[k] != kFreeSlc)
            k++;
        // A full table means no declaration and no count, so the restored link does not wait for
        // an answer that cannot come.
        if (k == slots())
            return;
        // The entry and both counts change together: chngBack counts the entries held by the
        // alternative link, chngBackWait the declarations still open for the restored one. Three
        // alternatives give a wait of 3.
        a->chngBackSLC[k] = p->lnkTstSLC;
        a->chngBackDpc[k] = p->adjDpc;
        a->chngBackOpc[k] = p->opc;
        a->chngBack++;
        p->chngBackWait++;
        // One T4 serves all entries of the alternative link, so a new declaration restarts it for
        // the older ones as well.
        stop(a, SN_TMR_T4);
        snStartLnkTmr(a, SN_TMR_T4, &a->tmr.t4);
        a->firstChngBack = 1;
        sendCbd(a, p->lnkTstSLC, p->adjDpc, p->opc, p->msgPrior);
    });
}

void release(SnLnkCb *l)
{
    snEndCntrlReroute(l);
    snStartRerouteTx(l);
}

// --- the changeback table ---

void lnkAv(SnLnkCb *p, const SnRxMsg *)
{
    // The flows move first. A message sent on the old link after its declaration could otherwise
    // arrive behind traffic already released on the restored link.
    flowsBack(p);
    declare(p);
    // nothing to wait for: the held traffic would stay held without a T6 to end it
    if (p->chngBackWait == 0) {
        bool t6 = false;
        for (U8 i = 0; i < SN_LNK_TIMERS; i++)
            t6 = t6 || p->timer[i].tmrEvnt == SN_TMR_T6;
        if (!t6)
            release(p);
    }
}

void chngBack(SnLnkCb *r, const SnRxMsg *m)
{
    if (r->state != LNK_ACTIVE)
        return;
    // counted on the link the declaration names, as the changeover messages are
    SnLnkCb *named = snNamedLnk(m->hdr, m->pdu->chngBck.slc);
    SnLnkCb *counted = named != nullptr ? named : r;
    // Counted before the congestion test, so a declaration that goes unanswered still shows in the
    // statistics.
    counted->sts.cbdRx++;
    if (r->flcLevel >= 2 || snCp.flcFlg)
        return;
    const PduHdr &h = *m->hdr;
    U8 pri = SN_ISJAPAN(r->lnkType) ? 1 : h.pri;
    U8 sls = SN_ISANSI(r->lnkType) ? m->pdu->chngBck.slc : h.sls;
    // The received contents go back unchanged, code included, because the far end recognises its
    // own declaration by them.
    Buffer *b = snEncPdu(r->opc, h.opc, h.si, h.ssf, pri, sls, SN_CBA, r, m->pdu);
    if (b == nullptr) {
        SLogError(ERRCLS_DEBUG, kCbaTx, 0, "snEncPdu failed");
        return;
    }
    counted->sts.cbaTx++;
    sendOn(r, b, kCbaTx);
}

// Finds the restored link by the header and signalling link code, then the alternative link that
// holds its entry, and closes that one declaration. A repeated acknowledgement finds no entry and
// changes nothing, so the counts cannot drop twice.
void chngBackAck(SnLnkCb *r, const SnRxMsg *m)
{
    if (r->state != LNK_ACTIVE)
        return;
    const ChngBck &cb = m->pdu->chngBck;
    SnLnkCb *l = snNamedLnk(m->hdr, cb.slc);
    if (l == nullptr || l->chngBackWait == 0)
        return;
    // ANSI links are matched without the originating point code.
    bool opcToo = !SN_ISANSI(l->lnkType);
    auto entryOf = [&](const SnLnkCb *x) -> S16 {
        for (U16 k = 0; x->chngBack != 0 && k < slots(); k++)
            if (x->chngBackSLC[k] == l->lnkTstSLC && x->chngBackDpc[k] == l->adjDpc &&
                (!opcToo || x->chngBackOpc[k] == l->opc))
                return static_cast<S16>(k);
        return -1;
    };
    SnLnkCb *a = nullptr;
    S16 slot = -1;
    for (U16 i = 0; a == nullptr && snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *x = snLnkLstPtr[i];
        // Setting `a` ends the loop, which leaves `slot` at the entry belonging to that link.
        if (x != nullptr && x->spId == cb.cbc && (slot = entryOf(x)) >= 0)
            a = x;
    }
    // a Japanese CBD's code octet is its SLS, not the spId: the declaration went out on the
    // link its acknowledgement comes back on
    if (a == nullptr && SN_ISJAPAN(r->lnkType) && (slot = entryOf(r)) >= 0)
        a = r;
    if (a == nullptr)
        return;
    l->sts.cbaRx++;
    a->chngBackSLC[slot] = kFreeSlc;
    a->chngBackDpc[slot] = 0;
    if (opcToo)
        a->chngBackOpc[slot] = 0;
    l->cooInd = 0;
    l->chngBackWait--;
    a->chngBack--;
    // The timer stops only with the link's last entry, as the others still need it. The two flags
    // tell which one is running: firstChngBack for T4, secChngBack for T5.
    if (a->chngBack == 0) {
        if (a->firstChngBack) {
            a->firstChngBack = 0;
            stop(a, SN_TMR_T4);
        } else if (a->secChngBack) {
            a->secChngBack = 0;
            stop(a, SN_TMR_T5);
        }
    }
    if (l->chngBackWait == 0)
        release(l);
}

// Indexed directly by event number, so the cells must stay in the order of the SN_CBC_ values.
const Cell kCbc[SN_CBC_EVENTS] = {lnkAv, chngBack, chngBackAck};

// First expiry: Japanese links give up at once, the others repeat each open declaration and wait
// for T5.
void t4(SnLnkCb *a)
{
    if (SN_ISJAPAN(a->lnkType)) {
        snChangebackExpiration(a);
        return;
    }
    // T5 starts before the test for a usable link, so the wait ends even when no repeat can be
    // sent.
    snStartLnkTmr(a, SN_TMR_T5, &a->tmr.t5);
    a->firstChngBack = 0;
    a->secChngBack = 1;
    if (!snLnkCarries(a) || a->flcLevel > 1 || snCp.flcFlg)
        return;
    for (U16 k = 0; k < slots(); k++) {
        if (a->chngBackSLC[k] == kFreeSlc)
            continue;
        SnLnkCb *p = restoredOf(a->chngBackSLC[k], a->chngBackDpc[k], a->chngBackOpc[k]);
        sendCbd(a, a->chngBackSLC[k], a->chngBackDpc[k], a->chngBackOpc[k],
                p != nullptr ? p->msgPrior : a->msgPrior);
    }
}

bool changingOver()
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        const SnLnkCb *x = snLnkLstPtr[i];
        if (x != nullptr && snChangingOver(x))
            return true;
    }
    return false;
}

// Held traffic waits for the changebacks, and for any changeover still retrieving what must go
// ahead of it.
void t6(SnLnkCb *l)
{
    // Restarting T6 makes this a periodic check: the traffic stays held for another T6 period
    // while either condition lasts.
    if (l->chngBackWait != 0 || changingOver()) {
        snStartLnkTmr(l, SN_TMR_T6, &l->tmr.t6);
        return;
    }
    release(l);
}

} // namespace

void snCbEvt(U8 evnt, SnLnkCb *lnk, const SnRxMsg *m)
{
    // Only SN_CBC_LNKAV may come without a message, since lnkAv does not read it; the other two
    // use its header and contents unchecked.
    if (lnk == nullptr || evnt >= SN_CBC_EVENTS ||
        (evnt != SN_CBC_LNKAV && (m == nullptr || m->hdr == nullptr || m->pdu == nullptr)))
        return;
    kCbc[evnt](lnk, m);
}

// Gives up on the acknowledgements due on one alternative link. Each affected restored link loses
// one from its wait and is released if that was the last: with two alternatives, the first expiry
// takes 2 to 1 and the traffic stays held.
void snChangebackExpiration(SnLnkCb *a)
{
    a->chngBack = 0;
    a->firstChngBack = 0;
    a->secChngBack = 0;
    for (U16 k = 0; k < slots(); k++) {
        if (a->chngBackSLC[k] == kFreeSlc)
            continue;
        // Looked up before the entry is cleared, because the entry's values are the search key.
        SnLnkCb *l = restoredOf(a->chngBackSLC[k], a->chngBackDpc[k], a->chngBackOpc[k]);
        a->chngBackSLC[k] = kFreeSlc;
        a->chngBackDpc[k] = 0;
        a->chngBackOpc[k] = 0;
        if (l == nullptr || l->chngBackWait == 0)
            continue;
        if (--l->chngBackWait == 0) {
            l->cooInd = 0;
            release(l);
        }
    }
}

// Withdraws the declarations made for `p` from all links. The wait is reduced without a release,
// so the held traffic is left to the caller.
void snCbRemoveEntries(SnLnkCb *p)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *a = snLnkLstPtr[i];
        if (a == nullptr)
            continue;
        for (U16 k = 0; k < slots(); k++) {
            if (a->chngBackSLC[k] != p->lnkTstSLC || a->chngBackDpc[k] != p->adjDpc ||
                a->chngBackOpc[k] != p->opc)
                continue;
            a->chngBackSLC[k] = kFreeSlc;
            a->chngBackDpc[k] = 0;
            a->chngBackOpc[k] = 0;
            if (p->chngBackWait > 0)
                p->chngBackWait--;
            if (a->chngBack > 0 && --a->chngBack == 0) { // nothing left for its timers
                a->firstChngBack = a->secChngBack = 0;
                stop(a, SN_TMR_T4);
                stop(a, SN_TMR_T5);
            }
        }
    }
    stop(p, SN_TMR_T4);
    stop(p, SN_TMR_T5);
}

void snReassignQ(SnLnkCb *p)
{
    for (U16 b = 0;; b++) {
        SnLnkSetCb *s = nullptr;
        snFindLnkSet(&snLnkSetCp, &s, 0, 0, p->key.lnkSetId, b, SN_KS_SET);
        if (s == nullptr)
            return;
        SnRteCb *r = nullptr;
        snFindRte(&snRteCp, &r, s->key.cmbLnkSetId, 0, 0, 0, SN_KS_RTECMB);
        if (r == nullptr || r->state != 1)
            continue;
        bool failed = false;
        eachAlternative(s, p->key.lnkPrior, [p, &failed](SnLnkCb *a) {
            if (failed || a == p || !snLnkCarries(a))
                return;
            // The length is taken once, before the loop. Routing may put a message back on this
            // same queue, and a loop that ran until it was empty might then not end.
            QLen n = 0;
            SFndLenQueue(&a->tq, &n);
            for (QLen k = 0; k < n; k++) {
                Buffer *m = nullptr;
                if (SDequeueFirst(&m, &a->tq) != ROK || m == nullptr) {
                    SLogError(ERRCLS_DEBUG, kDeq, 0, "SDequeueFirst failed");
                    // The lambda cannot leave eachAlternative early, so the flag turns its
                    // remaining calls into no-ops and then stops the outer loop.
                    failed = true;
                    return;
                }
                PduHdr h{};
                if (snDecPduHdr(m, a->lnkType, a->dpcLen, &h) != ROK) {
                    snGenStaMngmt(SN_ELM_LNK, snLnkNmb(a), 0, 0, SN_ALRM_INVDATA);
                    SPutMsg(m);
                    continue;
                }
                U8 sls = h.sls, msls = 0;
                // The selection value is turned back to its form before rotation, since the
                // message goes through routing a second time.
                snReverseRotateSls(a->lnkType, a->slsLen, &sls, &msls);
                snRouteMsg(a, h.opc, h.dpc, h.si, h.ssf, h.pri, sls, h.msgType, m, SN_RT_RCVD);
            }
        });
        if (failed)
            return;
    }
}

void snCbLnkTmr(PTR cb, S16 evnt)
{
    SnLnkCb *l = reinterpret_cast<SnLnkCb *>(cb);
    switch (evnt) {
    case SN_TMR_T4:
        t4(l);
        break;
    case SN_TMR_T5:
        snChangebackExpiration(l);
        break;
    case SN_TMR_T6:
        t6(l);
        break;
    default:
        break;
    }
}
