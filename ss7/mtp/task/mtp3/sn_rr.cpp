// Rerouting under changeover, changeback and route management: a route instance moved to
// another link (held back under controlled rerouting while T6 runs), the instances given back
// to their original links, a link's queues drained into the new assignment in their order, and
// routing control, which releases a changed-over link's traffic and takes the link on.

#include "mtp3/sn_act.h"
#include "mtp3/sn_co.h"
#include "mtp3/sn_cong.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_sdt.h"

namespace {

constexpr S16 kT21 = SN_TMR_T21, kT25 = SN_TMR_T25A, kT28 = SN_TMR_T28A, kT33 = 33;
constexpr U16 kAlrmDown = 4, kAlrmRmtUnblkd = 51;
constexpr U8 kChkRemBlk = 3;
const ErrCode kQFirst = 12396;
const ErrCode kQExam = 12323, kQRem = 12324;

SnLnkCb *lnkAt(S16 n)
{
    if (snLnkLstPtr == nullptr || n < 0 || n >= static_cast<S32>(snCp.spCfg.nmbDLSap))
        return nullptr;
    return snLnkLstPtr[n];
}

bool rteTmrRuns(const SnRteCb *r, S16 e)
{
    for (U8 i = 0; i < SN_RTE_TIMERS; i++)
        if (r->timer[i].tmrEvnt == e)
            return true;
    return false;
}

void setState(SnLnkCb *l, U8 s)
{
    l->state = s;
    snSendCheckpoint(CHKPT_LNK, CHKPT_P_STATE, static_cast<U32>(snLnkNmb(l)), s, 0, 0);
}

void alarm(SnLnkCb *l, U16 a) { snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, a); }

// Every instance, with a stop when f says so; f may re-file an instance in the current-link
// list (the DPC list it walks stays as it is).
template <typename F> void eachInst(F f)
{
    HshLstCp &l = snRteInstCp.dpc;
    for (U16 b = 0; l.hl != nullptr && b < l.size; b++)
        for (LstEnt *e = l.hl[b].next; e != &l.hl[b];) {
            LstEnt *next = e->next;
            if (!f(reinterpret_cast<SnRteInstCb *>(reinterpret_cast<U8 *>(e) - l.offset)))
                return;
            e = next;
        }
}

SnRteCb *routeOf(const SnRteInstCb *i)
{
    SnRteCb *r = nullptr;
    snFindMaskedRte(&snRteCp, &r, i->key.dpc, i->key.opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (r != nullptr && r->lnkArrayCnt == 0)
        snInitLnkArray(r);
    return r;
}

SnLnkSetCb *blockIn(U16 cmb, U16 setId)
{
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, cmb, 0, setId, 0, SN_KS_SETIN);
    return s;
}

void refile(SnRteInstCb *i, S16 n)
{
    if (cmHshLstDelete(&snRteInstCp.cur, reinterpret_cast<U8 *>(i)) != ROK)
        snPrintf("cmHshLstDelete failed");
    i->key.lnkNmb = n;
    if (cmHshLstInsert(&snRteInstCp.cur, reinterpret_cast<U8 *>(i)) != ROK)
        snPrintf("cmHshLstInsert failed");
}

void startTxAll()
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++)
        if (snLnkLstPtr[i] != nullptr)
            snStartTx(snLnkLstPtr[i]);
}

// One queue of a link into the current assignment of each message's flow, front first; false
// when a message could not be queued (the drain ends).
bool drain(SnLnkCb *l, Queue *q)
{
    S16 n = snLnkNmb(l);
    Buffer *m = nullptr;
    while (SDequeueFirst(&m, q) == ROK && m != nullptr) {
        PduHdr h{};
        if (snDecPduHdr(m, l->lnkType, l->dpcLen, &h) != ROK) {
            alarm(l, SN_ALRM_INVDATA);
            SPutMsg(m);
            m = nullptr;
            continue;
        }
        U8 sls = h.sls, msls = 0;
        snReverseRotateSls(l->lnkType, l->slsLen, &sls, &msls);
        SnRteInstCb *i = nullptr;
        snFindRteInst(&snRteInstCp, &i, h.dpc, h.opc, msls, SN_DIR_REMOTE, 0, SN_KS_DPC);
        if (i == nullptr) {
            snRouteMsg(l, h.opc, h.dpc, h.si, h.ssf, h.pri, sls, h.msgType, m, SN_RT_RCVD);
        } else if (i->key.lnkNmb == n) { // nowhere else to go
            l->sts.txDrop++;
            SPutMsg(m);
        } else {
            SnLnkCb *to = lnkAt(i->key.lnkNmb);
            if (to == nullptr) {
                SPutMsg(m);
            } else if (SQueueLast(m, &to->tq) != ROK) {
                SPutMsg(m);
                return false;
            }
        }
        m = nullptr;
    }
    return true;
}

bool drainAll(SnLnkCb *l)
{
    if (!drain(l, &l->rtq) || !drain(l, &l->tq))
        return false;
    QLen held = 0;
    SFndLenQueue(&l->cntrlReroute, &held);
    if (held > 0)
        l->cooInd = 1;
    return drain(l, &l->cntrlReroute);
}

void clearRemBlk(SnLnkCb *l)
{
    if (l->remBlkd) {
        alarm(l, kAlrmRmtUnblkd);
        l->remBlkd = 0;
        snSendCheckpoint(CHKPT_LNK, kChkRemBlk, static_cast<U32>(snLnkNmb(l)), 0, 0, 0);
    }
    if (!l->locBlkd)
        l->blkd = 0;
}

void activate(SnLnkCb *l, U8 mode)
{
    setState(l, LNK_ACTIVATING);
    snStartLnkTmr(l, kT33, &l->tmr.t33);
    (void)snSdtConReq(&l->ctrlPst, l->spId, mode);
}

U8 normalMode(const SnLnkCb *l)
{
    return l->emerg || SN_ISJAPAN(l->lnkType) ? SN_CON_EMERG : SN_CON_NORM;
}

void activateEnabled(SnLnkCb *l)
{
    if (l->lnkId != 0) {
        l->conOrd = 1;
        activate(l, SN_CON_DLC);
    } else {
        activate(l, normalMode(l));
    }
}

// The flows of a changed-over link that were moved under controlled rerouting go on now that
// its retrieved messages are queued ahead of them: held traffic behind what waits (a T6 that is
// not configured would hold it for good, one that expired first would let it overtake).
void releaseMovedFlows(SnLnkCb *p)
{
    S16 n = snLnkNmb(p);
    bool marked[SN_MAX_LNKS] = {};
    eachInst([n, &marked](SnRteInstCb *i) {
        if (i->key.origLnkNmb == n && i->key.lnkNmb != n && i->bCntrlRerouting &&
            i->key.lnkNmb >= 0 && i->key.lnkNmb < SN_MAX_LNKS) {
            SnLnkCb *to = lnkAt(i->key.lnkNmb);
            if (to != nullptr && to->chngBackWait == 0) {
                i->bCntrlRerouting = 0;
                marked[i->key.lnkNmb] = true;
            }
        }
        return true;
    });
    for (S16 k = 0; k < SN_MAX_LNKS; k++) {
        SnLnkCb *to = marked[k] ? lnkAt(k) : nullptr;
        if (to == nullptr)
            continue;
        Buffer *m = nullptr;
        while (SDequeueFirst(&m, &to->cntrlReroute) == ROK && m != nullptr) {
            if (SQueueLast(m, &to->tq) != ROK)
                SPutMsg(m);
            m = nullptr;
        }
        snStartTx(to);
    }
}

// Code 0: the diverted traffic follows its flows; then the link itself is taken on.
void releaseLnk(SnLnkCb *l)
{
    if (!l->lnkToBeEnb || l->blkd || l->inhbt) {
        l->cooInd = 1;
        S16 n = snLnkNmb(l);
        eachInst([n](SnRteInstCb *i) {
            if (i->key.lnkNmb == n)
                snAssignNewLink(i, 0);
            return true;
        });
        snRerouteLinkTraffic(l);
        releaseMovedFlows(l);
    }
    if (l->flags & 0x01) { // deactivation was asked for
        l->flags = static_cast<U16>(l->flags & ~0x01);
        clearRemBlk(l);
        setState(l, LNK_INACTIVE);
        alarm(l, kAlrmDown);
        return;
    }
    bool mateIso = snMateIsolated(l);
    if (!l->discInd && !mateIso) {
        if (l->lnkToBeEnb) {
            activateEnabled(l);
        } else if (snLnkCarries(l)) {
            if (snCoOps.srcLnkAv != nullptr)
                snCoOps.srcLnkAv(l);
            if (l->cooInd) {
                snCbEvt(SN_CBC_LNKAV, l, nullptr);
                snReassignQ(l);
            }
            if (snCp.spRst && snCoOps.prcLnkAv != nullptr)
                snCoOps.prcLnkAv(l);
        }
        return;
    }
    alarm(l, kAlrmDown);
    l->discInd = 0;
    if (!l->dis && !mateIso) {
        activateEnabled(l);
    } else if (l->portType != 1) {
        setState(l, LNK_INACTIVE);
        clearRemBlk(l);
    }
}

// Code 1: what waits for one destination is routed again; the rest keeps its place. Only the
// messages queued at the start are looked at: one routed back onto this link comes again at
// the end of the queue and is left there.
void rerouteDpc(SnLnkCb *l, Dpc dpc)
{
    QLen idx = 0, seen = 0, start = 0;
    SFndLenQueue(&l->tq, &start);
    for (; seen < start; seen++) {
        QLen len = 0;
        SFndLenQueue(&l->tq, &len);
        if (idx >= len)
            return;
        Buffer *m = nullptr;
        if (SExamQueue(&m, &l->tq, idx) != ROK || m == nullptr) {
            snPrintf("SExamQueue failed");
            return;
        }
        PduHdr h{};
        bool bad = snDecPduHdr(m, l->lnkType, l->dpcLen, &h) != ROK;
        if (!bad && h.dpc != dpc) {
            idx++;
            continue;
        }
        if (SRemQueue(&m, &l->tq, idx) != ROK) {
            snPrintf("SRemQueue failed");
            return;
        }
        if (bad) {
            alarm(l, SN_ALRM_INVDATA);
            SPutMsg(m);
            continue;
        }
        U8 sls = h.sls, msls = 0;
        snReverseRotateSls(l->lnkType, l->slsLen, &sls, &msls);
        snRouteMsg(l, h.opc, h.dpc, h.si, h.ssf, h.pri, sls, h.msgType, m, SN_RT_RCVD);
    }
}

// The flow of a queued message: its label decoded, the SLS turned back as it was given.
SnRteInstCb *flowOf(const SnLnkCb *l, const PduHdr *h, U8 *sls)
{
    *sls = h->sls;
    U8 msls = 0;
    snReverseRotateSls(l->lnkType, l->slsLen, sls, &msls);
    SnRteInstCb *i = nullptr;
    snFindRteInst(&snRteInstCp, &i, h->dpc, h->opc, msls, SN_DIR_REMOTE, 0, SN_KS_DPC);
    return i;
}

} // namespace

void snReassignLnkRteInst(SnLnkCb *l, const SnRteCb *r, Bool cntrlRerout)
{
    S16 n = snLnkNmb(l);
    eachInst([n, r, cntrlRerout](SnRteInstCb *i) {
        bool mine = i->key.dpc == r->key.dpc ||
                    (r->rteToCluster && (i->key.dpc & ~0xFFu) == (r->key.dpc & ~0xFFu));
        if (i->key.lnkNmb == n && mine)
            snAssignNewLink(i, cntrlRerout);
        return true;
    });
}

void snRerouteClstrQ(SnLnkCb *l, Dpc cluster)
{
    S16 n = snLnkNmb(l);
    bool to[SN_MAX_LNKS] = {};
    QLen idx = 0, start = 0;
    SFndLenQueue(&l->tq, &start);
    for (QLen seen = 0; seen < start; seen++) { // what routing puts back stays behind them
        QLen len = 0;
        SFndLenQueue(&l->tq, &len);
        if (idx >= len)
            break;
        Buffer *m = nullptr;
        if (SExamQueue(&m, &l->tq, idx) != ROK || m == nullptr) {
            SError(kQExam, l->spId);
            break;
        }
        PduHdr h{};
        bool bad = snDecPduHdr(m, l->lnkType, l->dpcLen, &h) != ROK;
        if (!bad && (h.dpc & ~0xFFu) != (cluster & ~0xFFu)) {
            idx++;
            continue;
        }
        if (SRemQueue(&m, &l->tq, idx) != ROK) {
            SError(kQRem, l->spId);
            break;
        }
        if (bad) {
            alarm(l, SN_ALRM_INVDATA);
            SPutMsg(m);
            continue;
        }
        U8 sls = 0;
        SnRteInstCb *i = flowOf(l, &h, &sls);
        if (i == nullptr) {
            snRouteMsg(l, h.opc, h.dpc, h.si, h.ssf, h.pri, sls, h.msgType, m, SN_RT_RCVD);
            continue;
        }
        SnLnkCb *x = i->key.lnkNmb == n ? nullptr : lnkAt(i->key.lnkNmb);
        if (x == nullptr) { // the flow has nowhere else to go
            l->sts.txDrop++;
            SPutMsg(m);
        } else if (SQueueLast(m, &x->tq) != ROK) {
            SPutMsg(m);
        } else if (i->key.lnkNmb < SN_MAX_LNKS) {
            to[i->key.lnkNmb] = true;
        }
    }
    for (S16 k = 0; k < SN_MAX_LNKS; k++)
        if (to[k] && lnkAt(k) != nullptr)
            snStartTx(lnkAt(k));
}

void snDeleteAllRteInst(SnLnkCb *l, Dpc dpc, Dpc rteMask)
{
    S16 n = snLnkNmb(l);
    if (n < 0)
        return;
    for (U16 idx = 0;;) {
        SnRteInstCb *i = nullptr;
        snFindRteInst(&snRteInstCp, &i, static_cast<Dpc>(n), 0, 0, 0, idx, SN_KS_CUR);
        if (i == nullptr)
            return;
        if (dpc != 0 && (i->key.dpc & rteMask) != dpc) {
            idx++;
            continue;
        }
        snDelRteInst(&snRteInstCp, i);
    }
}

void snEachRteInst(void (*f)(SnRteInstCb *inst, void *arg), void *arg)
{
    eachInst([f, arg](SnRteInstCb *i) {
        f(i, arg);
        return true;
    });
}

void snEndCntrlReroute(SnLnkCb *l)
{
    S16 n = snLnkNmb(l);
    eachInst([n](SnRteInstCb *i) {
        if (i->key.lnkNmb == n)
            i->bCntrlRerouting = 0;
        return true;
    });
}

S16 snMoveRteInst(SnRteInstCb *inst, SnLnkCb *l, Bool cntrlReroute)
{
    SnRteCb *adj = nullptr;
    snFindRte(&snRteCp, &adj, l->adjDpc, l->opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (adj == nullptr) {
        snPrintf("Route to adjacent SP (%x) not found in snMoveRteInst", l->adjDpc);
        return 1;
    }
    // nothing goes toward a neighbour that is restarting
    if ((rteTmrRuns(adj, kT25) && !snCp.spRst) || rteTmrRuns(adj, kT28) || rteTmrRuns(adj, kT21))
        return 1;
    S16 n = snLnkNmb(l);
    if (inst->key.lnkNmb == n)
        return 1;
    // Held traffic needs something to release it: T6, the changeback of a restored link, or
    // the end of the changeover of the flow's original link. Without any, nothing is held.
    if (cntrlReroute && (l->tmr.t6.enb != 1 || l->tmr.t6.val == 0)) {
        SnLnkCb *orig = lnkAt(inst->key.origLnkNmb);
        cntrlReroute = l->cooInd || (orig != nullptr && orig != l && orig->state != LNK_ACTIVE);
    }
    refile(inst, n);
    inst->bCntrlRerouting = cntrlReroute;
    if (cntrlReroute)
        snStartLnkTmr(l, SN_TMR_T6, &l->tmr.t6);
    return 0;
}

S16 snAssignNewLink(SnRteInstCb *inst, Bool cntrlRerout)
{
    SnLnkCb *cur = lnkAt(inst->key.lnkNmb);
    if (cur == nullptr) {
        snPrintf("Invalid link number");
        return 1;
    }
    SnRteCb *rte = routeOf(inst);
    if (rte == nullptr) {
        snPrintf("Unable to find route");
        return 1;
    }
    SnLnkSetCb *s = nullptr;
    SnLnkCb *b = nullptr;
    if (snFndBstLnk(rte, &s, &b, cur->lnkType, cur->dpcLen, 0, 0) != ROK)
        return 1;
    if (b == cur && (snFndBstLnk(rte, &s, &b, cur->lnkType, cur->dpcLen, 0, 0) != ROK || b == cur))
        return 1;
    return snMoveRteInst(inst, b, cntrlRerout);
}

void snAssignOrigLink(SnLnkCb *l, Bool cntrlRerout, Dpc dpc)
{
    if (l->state != LNK_ACTIVE || l->cong || l->blkd || l->inhbt)
        return;
    S16 n = snLnkNmb(l);
    eachInst([l, n, cntrlRerout, dpc](SnRteInstCb *i) {
        if (i->key.origLnkNmb != n || i->key.lnkNmb == n)
            return true;
        if (dpc != 0 && i->key.dpc != dpc && (i->key.dpc & ~0xFFu) != dpc)
            return true;
        SnLnkCb *cur = lnkAt(i->key.lnkNmb);
        if (cur == nullptr) {
            snPrintf("Current link %d not found in snAssignOrigLink", i->key.lnkNmb);
            return false;
        }
        SnRteCb *rte = routeOf(i);
        if (rte == nullptr)
            return true;
        SnLnkSetCb *mine = blockIn(rte->key.cmbLnkSetId, l->key.lnkSetId);
        if (mine == nullptr || mine->state != 0)
            return true;
        SnLnkSetCb *curSet = blockIn(rte->key.cmbLnkSetId, cur->key.lnkSetId);
        Bool cr = cntrlRerout && !(curSet != nullptr && curSet->tfpFlg);
        if (snMoveRteInst(i, l, cr) != 0)
            snPrintf("Failed moving rteInst. sls=%d, dpc=%x", i->key.lnkSel, i->key.dpc);
        return true;
    });
}

void snLoadShare(Dpc dpc)
{
    for (U16 k = 0; snLnkLstPtr != nullptr && k < snCp.spCfg.nmbDLSap; k++) {
        SnLnkCb *u = snLnkLstPtr[k];
        if (u == nullptr || (snLnkCarries(u) && !u->cong))
            continue;
        S16 n = static_cast<S16>(k);
        eachInst([u, n, dpc](SnRteInstCb *i) {
            if (i->key.origLnkNmb != n || (dpc != 0 && i->key.dpc != dpc))
                return true;
            SnRteCb *rte = routeOf(i);
            if (rte == nullptr) {
                snPrintf("Route (%x) not found for rteInst in snLoadShare", i->key.dpc);
                return true;
            }
            SnLnkSetCb *s = nullptr;
            SnLnkCb *b = nullptr;
            if (snFndBstLnk(rte, &s, &b, u->lnkType, u->dpcLen, 0, 1) == ROK &&
                snLnkNmb(b) != i->key.lnkNmb)
                snMoveRteInst(i, b, 1);
            return true;
        });
    }
}

void snRerouteLinkTraffic(SnLnkCb *l)
{
    drainAll(l);
    snClrLnkCong(l, 0);
    startTxAll();
}

void snRerouteTraffic(SnLnkCb *l)
{
    S16 n = snLnkNmb(l);
    eachInst([l, n](SnRteInstCb *i) {
        if (i->key.lnkNmb == n) {
            snAssignNewLink(i, 1);
            l->cooInd = 1;
        }
        return true;
    });
    // A failed link's queue waits for its changeover: what MTP2 gives back is older and goes
    // first when routing control drains both.
    if (l->state == LNK_FAILED && !snMateIsolated(l))
        return;
    drainAll(l);
}

void snStartRerouteTx(SnLnkCb *l)
{
    Buffer *m = nullptr;
    while (SDequeueLast(&m, &l->cntrlReroute) == ROK && m != nullptr) {
        if (SQueueFirst(m, &l->tq) != ROK) {
            SLogError(ERRCLS_DEBUG, kQFirst, 0, "SQueueFirst failed");
            SPutMsg(m);
            break;
        }
        m = nullptr;
    }
    snStartTx(l);
}

void snRtrCtlReq(const SnRtrCtl *req)
{
    SnLnkCb *l = lnkAt(req->lnkNmb);
    if (l == nullptr) {
        snPrintf("snRtrCtlReq failed with invalid lnkNmb");
        return;
    }
    switch (req->code) {
    case SN_RTR_RELEASE:
        releaseLnk(l);
        return;
    case SN_RTR_REROUTE:
        rerouteDpc(l, req->dpc);
        return;
    case SN_RTR_ACTIVATE:
        if (!l->blkd && !l->inhbt && !l->dis)
            activate(l, normalMode(l));
        return;
    default:
        return;
    }
}
