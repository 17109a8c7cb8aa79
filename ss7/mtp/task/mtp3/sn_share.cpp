// Flows spread again when a link set becomes usable: the flows of the unavailable link sets of
// the same destinations move to the route's best link.

#include "mtp3/sn_rr.h"

#include "mtp3/sn_co.h"

#include "mtp3/sn_lm.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmrev.h"

namespace {

constexpr S16 kT21 = SN_TMR_T21, kT25 = SN_TMR_T25A, kT28 = SN_TMR_T28A;

SnRteCb *routeOf(const SnRteInstCb *i)
{
    SnRteCb *r = nullptr;
    snFindMaskedRte(&snRteCp, &r, i->key.dpc, i->key.opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    return r;
}

bool dpcMatches(Dpc instDpc, Dpc dpc, bool cluster)
{
    return dpc == 0 || instDpc == dpc || (cluster && (instDpc & ~0xFFu) == dpc);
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

namespace {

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

} // namespace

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
