// Moving flows between links: one route instance to a new link, the flows of a link back to it,
// the flows of unusable links spread again, and the traffic held back during controlled
// rerouting released at T6.

#include "mtp3/sn_rr.h"

#include "mtp3/sn_lm.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmrev.h"

namespace {

constexpr S16 kT21 = 21, kT25 = 125, kT28 = 128;

SnRteCb *routeOf(const SnRteInstCb *i)
{
    SnRteCb *r = nullptr;
    snFindMaskedRte(&snRteCp, &r, i->key.dpc, i->key.opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    return r;
}

bool usable(const SnLnkCb *l)
{
    return l->state == LNK_ACTIVE && !l->cong && !l->blkd && !l->inhbt;
}

bool dpcMatches(Dpc instDpc, Dpc dpc, bool cluster)
{
    return dpc == 0 || instDpc == dpc || (cluster && (instDpc & ~0xFFu) == dpc);
}

SnLnkSetCb *blockIn(const SnRteCb *r, U16 setId)
{
    SnLnkSetCb *b = nullptr;
    snFindLnkSet(&snLnkSetCp, &b, r->key.cmbLnkSetId, 0, setId, 0, SN_KS_SETIN);
    return b;
}

} // namespace

SnLnkCb *snInstLnk(const SnRteInstCb *i)
{
    S16 n = i->key.lnkNmb;
    if (snLnkLstPtr == nullptr || n < 0 || n >= static_cast<S32>(snCp.spCfg.nmbDLSap) ||
        n >= SN_MAX_LNKS)
        return nullptr;
    return snLnkLstPtr[n];
}

void snEachInstOf(U8 keySel, S16 lnkNmb, SnInstFn fn, void *arg)
{
    // collected first: the function may move an instance to another link's list
    HshLstCp &l = keySel == SN_KS_ORIG ? snRteInstCp.orig : snRteInstCp.cur;
    U16 n = l.curCnt;
    if (n == 0)
        return;
    Size sz = static_cast<Size>(n * sizeof(SnRteInstCb *));
    SnRteInstCb **all = static_cast<SnRteInstCb **>(snAlloc(sz));
    if (all == nullptr)
        return;
    U16 got = 0;
    for (U16 idx = 0; got < n; idx++) {
        SnRteInstCb *i = nullptr;
        snFindRteInst(&snRteInstCp, &i, static_cast<Dpc>(lnkNmb), 0, 0, 0, idx, keySel);
        if (i == nullptr)
            break;
        all[got++] = i;
    }
    for (U16 k = 0; k < got; k++)
        fn(all[k], arg);
    snFree(all, sz);
}

S16 snMoveRteInst(SnRteInstCb *inst, SnLnkCb *lnk, Bool cntrlReroute)
{
    SnRteCb *adj = snAdjRte(lnk);
    if (adj == nullptr) {
        snPrintf("Route to adjacent SP (%x) not found in snMoveRteInst", lnk->adjDpc);
        return 1;
    }
    if ((snRteTmrRunning(kT25, adj) && !snRestarting()) || snRteTmrRunning(kT28, adj) ||
        snRteTmrRunning(kT21, adj))
        return 1;
    S16 n = snLnkNmb(lnk);
    if (n < 0 || inst->key.lnkNmb == n)
        return 1;
    if (cmHshLstDelete(&snRteInstCp.cur, reinterpret_cast<U8 *>(inst)) != ROK)
        snPrintf("cmHshLstDelete failed");
    inst->key.lnkNmb = n;
    if (cmHshLstInsert(&snRteInstCp.cur, reinterpret_cast<U8 *>(inst)) != ROK)
        snPrintf("cmHshLstInsert failed");
    inst->bCntrlRerouting = cntrlReroute;
    if (cntrlReroute && lnk->tmr.t6.enb)
        snStartLnkTmr(lnk, SN_TMR_T6, &lnk->tmr.t6);
    return 0;
}

S16 snAssignNewLink(SnRteInstCb *inst, Bool cntrlRerout)
{
    SnLnkCb *cur = snInstLnk(inst);
    if (cur == nullptr) {
        snPrintf("Invalid link number");
        return 1;
    }
    SnRteCb *r = routeOf(inst);
    if (r == nullptr) {
        snPrintf("Unable to find route");
        return 1;
    }
    SnLnkSetCb *s = nullptr;
    SnLnkCb *l = nullptr;
    if (snFndBstLnk(r, &s, &l, cur->lnkType, cur->dpcLen, 0, 0) != ROK)
        return 1;
    if (l == cur && (snFndBstLnk(r, &s, &l, cur->lnkType, cur->dpcLen, 0, 0) != ROK || l == cur))
        return 1;
    return snMoveRteInst(inst, l, cntrlRerout);
}

namespace {

struct OrigArg {
    SnLnkCb *lnk;
    Bool cntrl;
    Dpc dpc;
    bool end;
};

void toOrig(SnRteInstCb *i, void *p)
{
    OrigArg &a = *static_cast<OrigArg *>(p);
    if (a.end)
        return;
    SnRteCb *r = routeOf(i);
    if (r == nullptr || !dpcMatches(i->key.dpc, a.dpc, a.dpc != 0 && (a.dpc & 0xFF) == 0))
        return;
    SnLnkCb *cur = snInstLnk(i);
    if (cur == nullptr) {
        snPrintf("Current link %d not found in snAssignOrigLink", i->key.lnkNmb);
        a.end = true;
        return;
    }
    if (cur == a.lnk)
        return;
    SnLnkSetCb *b = blockIn(r, a.lnk->key.lnkSetId);
    if (b == nullptr || b->state != 0)
        return;
    SnLnkSetCb *cb = blockIn(r, cur->key.lnkSetId);
    Bool cntrl = cb != nullptr && cb->tfpFlg ? 0 : a.cntrl;
    if (snMoveRteInst(i, a.lnk, cntrl) != 0)
        snPrintf("Failed moving rteInst. sls=%d, dpc=%x", i->key.lnkSel, i->key.dpc);
}

struct ShareArg {
    SnLnkCb *from;
    Dpc dpc;
    Bool cluster;
};

void reshare(SnRteInstCb *i, void *p)
{
    ShareArg &a = *static_cast<ShareArg *>(p);
    if (!dpcMatches(i->key.dpc, a.dpc, a.cluster))
        return;
    SnRteCb *r = routeOf(i);
    if (r == nullptr) {
        snPrintf("Route (%x) not found for rteInst in snLoadShare", i->key.dpc);
        return;
    }
    SnLnkSetCb *s = nullptr;
    SnLnkCb *best = nullptr;
    if (snFndBstLnk(r, &s, &best, a.from->lnkType, a.from->dpcLen, 0, 1) != ROK)
        return;
    if (best != snInstLnk(i))
        (void)snMoveRteInst(i, best, 1);
}

void endCntrl(SnRteInstCb *i, void *) { i->bCntrlRerouting = 0; }

} // namespace

void snAssignOrigLink(SnLnkCb *lnk, Bool cntrlRerout, Dpc dpc)
{
    if (!usable(lnk))
        return;
    OrigArg a{lnk, cntrlRerout, dpc, false};
    snEachInstOf(SN_KS_ORIG, snLnkNmb(lnk), toOrig, &a);
}

void snLoadShare(Dpc dpc)
{
    for (U16 n = 0; snLnkLstPtr != nullptr && n < snCp.spCfg.nmbDLSap; n++) {
        SnLnkCb *l = snLnkLstPtr[n];
        if (l == nullptr || usable(l))
            continue;
        ShareArg a{l, dpc, 0};
        snEachInstOf(SN_KS_ORIG, static_cast<S16>(n), reshare, &a);
    }
}

void snLoadShare2(SnLnkCb *lnk)
{
    for (U16 bi = 0;; bi++) {
        SnLnkSetCb *b = nullptr;
        snFindLnkSet(&snLnkSetCp, &b, 0, 0, lnk->key.lnkSetId, bi, SN_KS_SET);
        if (b == nullptr)
            return;
        SnRteCb *r = nullptr;
        snFindRte(&snRteCp, &r, b->key.cmbLnkSetId, 0, 0, 0, SN_KS_RTECMB);
        if (r == nullptr)
            continue;
        for (U16 p = 0; p <= 0xFF; p++) {
            U16 i = 0;
            for (;; i++) {
                SnLnkSetCb *o = nullptr;
                snFindLnkSet(&snLnkSetCp, &o, r->key.cmbLnkSetId, static_cast<U8>(p), 0, i,
                             SN_KS_CMB);
                if (o == nullptr)
                    break;
                if (o->key.lnkSetId == lnk->key.lnkSetId || o->state == 0)
                    continue;
                for (U16 n = 0; snLnkLstPtr != nullptr && n < snCp.spCfg.nmbDLSap; n++) {
                    SnLnkCb *l = snLnkLstPtr[n];
                    if (l == nullptr || l->key.lnkSetId != o->key.lnkSetId)
                        continue;
                    ShareArg a{l, r->key.dpc, r->rteToCluster};
                    snEachInstOf(SN_KS_ORIG, static_cast<S16>(n), reshare, &a);
                }
            }
            if (i == 0)
                break;
        }
    }
}

void snStartRerouteTx(SnLnkCb *l)
{
    QLen held = 0;
    SFndLenQueue(&l->cntrlReroute, &held);
    if (held == 0)
        return;
    // held traffic first, then what was queued meanwhile, each in its order
    Buffer *m = nullptr;
    while (SDequeueFirst(&m, &l->tq) == ROK && m != nullptr) {
        if (SQueueLast(m, &l->cntrlReroute) != ROK) {
            snPrintf("SQueueFirst failed");
            SPutMsg(m);
            return;
        }
    }
    while (SDequeueFirst(&m, &l->cntrlReroute) == ROK && m != nullptr)
        if (SQueueLast(m, &l->tq) != ROK) {
            snPrintf("SQueueFirst failed");
            SPutMsg(m);
            return;
        }
    snStartTx(l);
}

void snT6Expiry(SnLnkCb *l)
{
    if (l->chngBackWait != 0) {
        snStartLnkTmr(l, SN_TMR_T6, &l->tmr.t6);
        return;
    }
    snEachInstOf(SN_KS_CUR, snLnkNmb(l), endCntrl, nullptr);
    snStartRerouteTx(l);
}
