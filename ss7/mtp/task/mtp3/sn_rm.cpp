// Signalling route management: the transfer messages of the peers mark link-set blocks
// prohibited or restricted (the route-set test repeats under T10 until they are allowed), the
// traffic moves off and back by link-set priority, and a transfer point tells its neighbours
// what it can reach. A transfer point answers traffic for an unreachable destination with one
// TFP per T8 for that destination, not one per message.

#include "mtp3/sn_rm.h"
#include "mtp3/sn_rmwalk.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmp.h"
#include "mtp3/sn_tmrev.h"
#include "ss7/ss_rt.h"

using namespace snrm;

namespace {

constexpr S16 kT15 = 15, kT16 = 16;

using Fn = SnRoutFn;

// The link toward the message's originator (the receiving link unless the label says else).
SnLnkCb *toOriginator(SnLnkCb *l, const SnRxMsg *m)
{
    const PduHdr *h = m != nullptr ? m->hdr : nullptr;
    if (h == nullptr || h->opc == l->adjDpc)
        return l;
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *x = snLnkLstPtr[i];
        if (x != nullptr && x->adjDpc == h->opc && x->opc == h->dpc)
            return x;
    }
    return l;
}

// The route of a destination, made from its cluster route when `make` allows it.
SnRteCb *routeOrTemp(SnLnkCb *l, Dpc dpc, bool (*make)(const SnLnkSetCb *clBlock))
{
    SnRteCb *r = routeTo(dpc, l->opc);
    if (r != nullptr || make == nullptr)
        return r;
    SnRteCb *cl = nullptr;
    snFindPartialRoute(&snRteCp, &cl, dpc, l->opc, SN_DIR_REMOTE);
    if (cl == nullptr || !make(blockIn(cl->key.cmbLnkSetId, l->key.lnkSetId)))
        return nullptr;
    snCreateTempDest(&snRteCp, &snLnkSetCp, cl, &r, dpc);
    return r;
}

void dropTempIfAllowed(SnRteCb *r)
{
    if (r != nullptr && snIsTmpCls(r->key.cmbLnkSetId) &&
        snAllLnkSetsAllowed(&snLnkSetCp, r->key.cmbLnkSetId))
        snDelTempDest(&snRteCp, &snLnkSetCp, r);
}

// The destination after its block was prohibited (TFP step 5).
void reevaluate(SnRteCb *r, U16 set, Dpc dpc, Dpc opc)
{
    if (!ansiRte(r) && snRestarting()) { // marked only: the users hear at the restart's end
        if (!snChkSPAccess(r, set))
            setRteState(r, 0);
        return;
    }
    snChkSglDst(set, dpc, opc);
}

// --- the table ---

// A message for an unreachable destination at a transfer point: one TFP per T8.
void inacc(SnLnkCb *l, Dpc dpc, const SnRxMsg *m)
{
    SnRteCb *adj = snAdjRte(l);
    if (adj == nullptr)
        return;
    SnRteCb *dst = routeTo(dpc, l->opc);
    SnRteCb *held = dst != nullptr ? dst : adj;
    if (held->T8Flg)
        return;
    snGenTFP(l->adjDpc, l->opc, dpc);
    held->T8Flg = 1;
    snStartRteTmr(SN_TMR_T8, held);
    snPrintf("Route Inaccessible opc %s dpc %s", snPcStr(l->adjDpc), snPcStr(dpc));
}

void dstInacc(SnLnkCb *, Dpc dpc, const SnRxMsg *m)
{
    snPrintf("Destination Inaccessible %s", snPcStr(dpc));
    U16 sent = 0;
    for (U16 i = 0; i < SN_MAX_ADJSP && sent < snCp.nmbAdjSp; i++) {
        if (snCp.adjSpCode[i] == 0 || snCp.adjSpCode[i] == dpc)
            continue;
        snGenTFP(snCp.adjSpCode[i], snCp.adjSpOpc[i], dpc);
        sent++;
    }
}

void dstAcc(SnLnkCb *, Dpc dpc, const SnRxMsg *m)
{
    for (U16 i = 0; i < SN_MAX_ADJSP; i++) {
        Dpc a = snCp.adjSpCode[i];
        if (a == 0 || a == dpc || !snDirectLinksetAvail(a, snCp.adjSpOpc[i]))
            continue;
        snGenTFA(a, snCp.adjSpOpc[i], dpc);
    }
}

bool makeForTfp(const SnLnkSetCb *b) { return b == nullptr || b->tfpFlg != SN_XFR_CLUSTER; }
bool makeForTfr(const SnLnkSetCb *b) { return b != nullptr && b->tfpFlg != SN_XFR_CLUSTER && b->tfrFlg != SN_XFR_CLUSTER; }
bool makeAny(const SnLnkSetCb *) { return true; }

// --- transfer messages: a table of event by the state of the route over the link set ---

// What a transfer message's cell acts on: the link toward its originator, the destination
// (the cluster's address for the cluster forms), its route (the cluster route) and that
// route's block of the originator's link set.
struct Xfr {
    SnLnkCb *l;
    Dpc dpc;
    SnRteCb *r;
    SnLnkSetCb *b;
};
using XCell = void (*)(const Xfr &);

void keep(const Xfr &) {}

// TFP: the link set prohibited for the destination (a restriction it had is replaced).
void prohibit(const Xfr &x)
{
    SnRteCb *r = x.r;
    SnLnkSetCb *b = x.b;
    flag(b, kChkTfp, SN_XFR_DEST, r);
    if (b->tfrFlg) {
        flag(b, kChkTfr, SN_XFR_NONE, r);
        snCancelT10(r);
    }
    snMakeLinksetInactive(b, r);
    snForceRerout(b, r);
    r->prohibOrRestrict = 1;
    reevaluate(r, b->key.lnkSetId, x.dpc, x.l->opc);
    snStartT10(r);
}

// TFR: the link set restricted for the destination; out of use while another as good serves,
// else kept (or, after a prohibition, taken back) in use with the restricted ones of its level.
void restrict(const Xfr &x)
{
    SnLnkCb *l = x.l;
    SnRteCb *r = x.r;
    SnLnkSetCb *b = x.b;
    Dpc dpc = x.dpc;
    U16 set = b->key.lnkSetId;
    flag(b, kChkTfr, SN_XFR_DEST, r);
    r->prohibOrRestrict = 2;
    bool wasProhib = b->tfpFlg != 0;
    if (wasProhib) {
        flag(b, kChkTfp, SN_XFR_NONE, r);
        snCancelT10(r);
    }
    if (b->state == 0) {
        if (snFndAltLnkSet(r, set, b->key.lnkSetPrior, 1) != nullptr) {
            snMakeLinksetInactive(b, r);
            snForceRerout(b, r);
        } else {
            eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *o) {
                if (o != b && o->state == 1 && o->tfrFlg && !o->tfpFlg && o->nmbActLnks > 0 &&
                    o->key.lnkSetPrior == b->key.lnkSetPrior) {
                    o->state = 0;
                    r->nmbActvLnkSets++;
                    snMoveOrigAndProhib(o->key.lnkSetId, dpc);
                }
                return true;
            });
            snMoveOrigAndProhib(set, dpc);
        }
    } else if (wasProhib && b->nmbActLnks > 0) {
        SnLnkSetCb *alt = snFndAltLnkSet(r, set, b->key.lnkSetPrior, 1);
        if (alt == nullptr || (alt->tfrFlg && alt->key.lnkSetPrior == b->key.lnkSetPrior)) {
            b->state = 0;
            r->nmbActvLnkSets++;
            if (alt == nullptr) {
                if (r->state != 1 && !restartTimers(snAdjRte(l)))
                    setRteState(r, 1);
                snTrafSRCRoutAv(l, dpc, 0);
            }
            snMoveOrigAndProhib(set, dpc);
            if (alt == nullptr)
                snDeactRestrLinksets(b, r, static_cast<U8>(b->key.lnkSetPrior + 1));
        }
    }
    if (b->state == 1)
        reevaluate(r, set, dpc, l->opc);
    snStartT10(r);
}

// TFA: the link set allowed for the destination again (unless its cluster is still held
// there), and the destination's flows back onto the best link sets.
void allow(const Xfr &x)
{
    SnLnkCb *l = x.l;
    SnRteCb *r = x.r;
    SnLnkSetCb *b = x.b;
    Dpc dpc = x.dpc;
    U16 set = b->key.lnkSetId;
    SnRteCb *cl = nullptr;
    snFindPartialRoute(&snRteCp, &cl, dpc, l->opc, SN_DIR_REMOTE);
    if (cl != nullptr && cl != r) { // the cluster's state governs its members
        SnLnkSetCb *cb = blockIn(cl->key.cmbLnkSetId, set);
        if (cb != nullptr && (cb->tfpFlg == SN_XFR_CLUSTER || cb->tfrFlg == SN_XFR_CLUSTER)) {
            flag(b, kChkTfp, SN_XFR_NONE, r);
            flag(b, kChkTfr, SN_XFR_NONE, r);
            return;
        }
    }
    bool wasAcc = r->state == 1;
    bool newly = false;
    if (!wasAcc) {
        SnRteCb *adj = snAdjRte(l);
        if (adj == nullptr) {
            snPrintf("Route to adjacent SP (%x) not found in snRoutTxAllow", l->adjDpc);
            return;
        }
        if (!restartTimers(adj)) {
            setRteState(r, 1);
            newly = true;
        }
    }
    if (b->state == 1 && b->nmbActLnks > 0) {
        b->state = 0;
        Ticks t = 0;
        if (SGetSysTime(&t) == ROK)
            b->sts.durLnkSetUnav += t - b->ticksLnkSetUnav;
        else
            b->sts.durLnkSetUnav += 65535;
        b->sts.stopLnkSetFail++;
        if (r->nmbActvLnkSets == 0)
            snPrintf("DPC %s is now ACCESSABLE (LinkSet %d)", snPcStr(dpc), set);
        r->nmbActvLnkSets++;
        snTrafSRCRoutAv(l, dpc, wasAcc);
    }
    flag(b, kChkTfp, SN_XFR_NONE, r);
    flag(b, kChkTfr, SN_XFR_NONE, r);
    snCancelT10(r);
    if (b->key.lnkSetPrior > 0 &&
        snFndAltLnkSet(r, set, static_cast<U8>(b->key.lnkSetPrior - 1), 1) != nullptr) {
        snDeactRestrLinksets(nullptr, r, b->key.lnkSetPrior);
        dropTempIfAllowed(r);
        return;
    }
    Bool cr = !newly;
    eachLnkOfSet(set, [&](SnLnkCb *x) {
        if (usable(x))
            snAssignOrigLink(x, cr, dpc);
    });
    snDeactRestrLinksets(b, r, b->key.lnkSetPrior);
    // flows still on prohibited or restricted link sets of the route come over
    struct C {
        SnRteCb *r;
        Bool cr;
    } c{r, cr};
    snEachRteInst(
        [](SnRteInstCb *i, void *a) {
            C &c = *static_cast<C *>(a);
            if (i->key.dpc != c.r->key.dpc || snLnkLstPtr == nullptr || i->key.lnkNmb < 0 ||
                i->key.lnkNmb >= static_cast<S32>(snCp.spCfg.nmbDLSap))
                return;
            SnLnkCb *cur = snLnkLstPtr[i->key.lnkNmb];
            SnLnkSetCb *cb =
                cur != nullptr ? blockIn(c.r->key.cmbLnkSetId, cur->key.lnkSetId) : nullptr;
            if (cb != nullptr && (cb->tfpFlg || cb->tfrFlg))
                snAssignNewLink(i, c.cr);
        },
        &c);
    snLoadShare(dpc);
    dropTempIfAllowed(r);
}

void txCntrl(SnLnkCb *l, Dpc dpc, const SnRxMsg *m)
{
    U8 st = m != nullptr && m->pdu != nullptr ? m->pdu->xfer.pri : 0;
    if (st > 3) // a status beyond the levels there are: the highest
        st = 3;
    snPrintf("TFC RCVD for %x on link %d.  Pri=%d", dpc, snLnkNmb(l), st);
    SnRteCb *r = routeOrTemp(l, dpc, makeAny);
    if (r == nullptr || r->state != 1 || r->cong)
        return;
    // an international ITU or Japanese route takes no TFC unless asked to
    if (!ansiRte(r) && r->ssf != 2 && r->ssf != 3 && !(snTaskOpts & SN_OPT_TFC_INTL))
        return;
    if (snRteTmrRunning(kT15, r) && r->congPrior > st)
        return;
    if (snStopRteTmr(kT15, r) != 0)
        snStopRteTmr(kT16, r);
    snStartRteTmr(kT15, r);
    r->congPrior = st;
    snTrafSFCDstCong(dpc, l->opc, st, r->swtchType);
}

void tst(SnLnkCb *l, Dpc dpc, const SnRxMsg *m)
{
    if (snRestarting() || !isStp())
        return;
    SnRteCb *r = routeTo(dpc, l->opc);
    if (r == nullptr)
        return;
    r->sts.routeTstRx++;
    U8 type = m != nullptr && m->hdr != nullptr ? m->hdr->msgType : SN_RST;
    if ((type != SN_RST && type != SN_RCP) || r->state != 1)
        return;
    bool other = false;
    eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        other = b->state == 0 && b->adjDpc != l->adjDpc;
        return !other;
    });
    if (other) {
        snGenTFA(l->adjDpc, l->opc, dpc);
    } else {
        snGenTFP(l->adjDpc, l->opc, dpc);
    }
}

// Cluster forms: the member routes over the receiving link set.
template <typename F> void eachMember(Dpc cluster, U16 set, F f)
{
    eachRoute([&](SnRteCb *r) {
        if (r->key.dir == SN_DIR_REMOTE && !r->rteToCluster && inCluster(r->key.dpc, cluster) &&
            blockIn(r->key.cmbLnkSetId, set) != nullptr)
            f(r);
    });
}

SnRteCb *clusterRoute(Dpc dpc, Dpc opc)
{
    SnRteCb *r = routeTo(dpc & ~0xFFu, opc);
    return r != nullptr && r->rteToCluster ? r : nullptr;
}

// TCP: the link set prohibited for the cluster and for its members.
void clProhibit(const Xfr &x)
{
    SnLnkCb *l = x.l;
    SnRteCb *cl = x.r;
    SnLnkSetCb *b = x.b;
    Dpc dpc = x.dpc;
    U16 set = b->key.lnkSetId;
    flag(b, kChkTfp, SN_XFR_CLUSTER, cl);
    cl->prohibOrRestrict = 1;
    if (b->tfrFlg) {
        flag(b, kChkTfr, SN_XFR_NONE, cl);
        snCancelT10(cl);
    }
    eachMember(dpc, set, [&](SnRteCb *m) {
        SnLnkSetCb *mb = blockIn(m->key.cmbLnkSetId, set);
        if (mb->tfrFlg) {
            flag(mb, kChkTfr, SN_XFR_NONE, m);
            snCancelT10(m);
        }
        flag(mb, kChkTfp, SN_XFR_CLUSTER, m);
        snMakeLinksetInactive(mb, m);
        reevaluate(m, set, m->key.dpc, l->opc);
    });
    snMakeLinksetInactive(b, cl);
    snForceRerout(b, cl);
    reevaluate(cl, set, cl->key.dpc, l->opc);
    snStartT10(cl);
}

// TCR: the link set restricted for the cluster and the members it governs.
void clRestrict(const Xfr &x)
{
    SnLnkCb *l = x.l;
    SnRteCb *cl = x.r;
    SnLnkSetCb *b = x.b;
    Dpc dpc = x.dpc;
    U16 set = b->key.lnkSetId;
    cl->prohibOrRestrict = 2;
    flag(b, kChkTfr, SN_XFR_CLUSTER, cl);
    // members not restricted by the cluster already nor prohibited on their own follow it;
    // the cluster's route-set test stands for theirs
    eachMember(dpc, set, [&](SnRteCb *m) {
        SnLnkSetCb *mb = blockIn(m->key.cmbLnkSetId, set);
        if (mb->tfrFlg == SN_XFR_CLUSTER || mb->tfpFlg == SN_XFR_DEST)
            return;
        if (mb->tfrFlg)
            snCancelT10(m);
        m->prohibOrRestrict = 0;
        flag(mb, kChkTfr, SN_XFR_CLUSTER, m);
        if (mb->tfpFlg)
            flag(mb, kChkTfp, SN_XFR_NONE, m);
        snChkRestrLinkset(mb, m, l);
    });
    bool wasProhib = b->tfpFlg == SN_XFR_CLUSTER;
    if (wasProhib)
        flag(b, kChkTfp, SN_XFR_NONE, cl);
    snChkRestrLinkset(b, cl, l);
    if (wasProhib)
        snCancelT10(cl);
    snStartT10(cl);
}

// TCA: the link set allowed for the cluster again, and the cluster's flows back onto the
// best link sets (the members it held were released before the cell).
void clAllow(const Xfr &x)
{
    SnLnkCb *l = x.l;
    SnRteCb *cl = x.r;
    SnLnkSetCb *b = x.b;
    U16 set = b->key.lnkSetId;
    bool newly = false;
    if (cl->state != 1) {
        SnRteCb *adj = snAdjRte(l);
        if (adj == nullptr) {
            snPrintf("Route to adjacent SP (%x) not found in snRoutTxClstrAllow", l->adjDpc);
            return;
        }
        if (!restartTimers(adj)) {
            setRteState(cl, 1);
            newly = true;
        }
    }
    if (b->state == 1 && b->nmbActLnks > 0) {
        b->state = 0;
        b->sts.stopLnkSetFail++;
        if (cl->nmbActvLnkSets == 0)
            snPrintf("Cluster 0x%lx is now ACCESSABLE (LinkSet %d)",
                     static_cast<unsigned long>(cl->key.dpc), set);
        cl->nmbActvLnkSets++;
        snTrafSRCRoutAv(l, cl->key.dpc, !newly);
    }
    flag(b, kChkTfp, SN_XFR_NONE, cl);
    flag(b, kChkTfr, SN_XFR_NONE, cl);
    snCancelT10(cl);
    snDeactRestrLinksets(b, cl, b->key.lnkSetPrior);
    if (snRestarting())
        return;
    U8 prior = b->key.lnkSetPrior;
    if (prior > 0 && snFndAltLnkSet(cl, set, static_cast<U8>(prior - 1), 1) != nullptr)
        return;
    // the cluster's flows: off the links of the unused blocks of this and lower priority,
    // back to the links of every block in use
    Bool cr = !newly;
    eachBlockOfCmb(cl->key.cmbLnkSetId, [&](SnLnkSetCb *o) {
        if (o->state != 0 && o->key.lnkSetPrior >= prior)
            eachLnkOfSet(o->key.lnkSetId, [&](SnLnkCb *k) { snReassignLnkRteInst(k, cl, cr); });
        return true;
    });
    eachBlockOfCmb(cl->key.cmbLnkSetId, [&](SnLnkSetCb *o) {
        if (o->state == 0)
            eachLnkOfSet(o->key.lnkSetId, [&](SnLnkCb *k) {
                if (usable(k))
                    snAssignOrigLink(k, cr, cl->key.dpc);
            });
        return true;
    });
}

// What a TCA does whatever the cluster's own state: the members the cluster held on the link
// set are allowed there.
void releaseMembers(Dpc dpc, U16 set)
{
    eachMember(dpc, set, [&](SnRteCb *m) {
        SnLnkSetCb *mb = blockIn(m->key.cmbLnkSetId, set);
        if (mb->tfpFlg != SN_XFR_CLUSTER && mb->tfrFlg != SN_XFR_CLUSTER)
            return;
        flag(mb, kChkTfp, SN_XFR_NONE, m);
        flag(mb, kChkTfr, SN_XFR_NONE, m);
        if (mb->state == 1 && mb->nmbActLnks > 0) {
            mb->state = 0;
            m->nmbActvLnkSets++;
        }
        m->prohibOrRestrict = 0;
        dropTempIfAllowed(m);
    });
}

// One action per cell. A repeated message keeps what it finds; a destination held by its
// cluster (the cluster columns) is prohibited by a TFP of its own but not restricted by a TFR.
// clang-format off
const XCell kXfr[SN_XFR_EVENTS][SN_XFR_STATES] = {
    //           ALLOWED     RESTRICTED  PROHIBITED  CL_RESTRICTED CL_PROHIBITED
    /* TFP */  {prohibit,   prohibit,   keep,       prohibit,     keep},
    /* TFR */  {restrict,   keep,       restrict,   keep,         keep},
    /* TFA */  {keep,       allow,      allow,      allow,        allow},
    /* TCP */  {clProhibit, clProhibit, clProhibit, clProhibit,   keep},
    /* TCR */  {clRestrict, clRestrict, clRestrict, keep,         clRestrict},
    /* TCA */  {keep,       clAllow,    clAllow,    clAllow,      clAllow},
};
// clang-format on

void xfrCell(U8 ev, const Xfr &x)
{
    U8 st = snXfrState(x.b);
    kXfr[ev][st](x);
    if (snInit.trc)
        snPrintf("Route %s link set %d: %s in %s, now %s", snPcStr(x.r->key.dpc),
                 x.b->key.lnkSetId, snXfrEvName(ev), snXfrStName(st),
                 snXfrStName(snXfrState(x.b)));
}

// The route's counter of the message: prohibited, restricted or allowed, the cluster form too.
void count(U8 ev, SnRteCb *r)
{
    switch (ev % SN_XE_TCP) {
    case SN_XE_TFP: r->sts.txProhibRx++; break;
    case SN_XE_TFR: r->sts.txRestrictRx++; break;
    default: r->sts.txAllowRx++; break;
    }
}

// A TFP, TFR or TFA: the destination's route (one made from its cluster route where the
// cluster's state allows), counted, and the cell of its block.
void destXfr(U8 ev, SnLnkCb *rcv, Dpc dpc, const SnRxMsg *m)
{
    SnLnkCb *l = toOriginator(rcv, m);
    snPrintf("RCVD %s for %x on link %d", snXfrEvName(ev), dpc, snLnkNmb(l));
    SnRteCb *r = ev == SN_XE_TFP   ? routeOrTemp(l, dpc, makeForTfp)
                 : ev == SN_XE_TFR ? routeOrTemp(l, dpc, makeForTfr)
                                   : routeTo(dpc, l->opc);
    if (r == nullptr)
        return;
    count(ev, r);
    SnLnkSetCb *b = blockIn(r->key.cmbLnkSetId, l->key.lnkSetId);
    if (b != nullptr)
        xfrCell(ev, Xfr{l, dpc, r, b});
}

// A TCP, TCR or TCA (ANSI only): without a cluster route each member over the link set takes
// it as a TFP, TFR or TFA of its own; else the cluster route is counted and its block's cell
// taken.
void clusterXfr(U8 ev, SnLnkCb *rcv, Dpc dpc, const SnRxMsg *m)
{
    if (!SN_ISANSI(rcv->lnkType))
        return;
    SnLnkCb *l = toOriginator(rcv, m);
    snPrintf("RCVD %s for %x on link %d", snXfrEvName(ev), dpc, snLnkNmb(l));
    U16 set = l->key.lnkSetId;
    U8 destEv = static_cast<U8>(ev - SN_XE_TCP);
    SnRteCb *cl = clusterRoute(dpc, l->opc);
    if (cl == nullptr) {
        eachMember(dpc, set, [&](SnRteCb *mem) { destXfr(destEv, l, mem->key.dpc, m); });
        return;
    }
    if (ev == SN_XE_TCA)
        releaseMembers(dpc, set);
    count(ev, cl);
    SnLnkSetCb *b = blockIn(cl->key.cmbLnkSetId, set);
    if (b != nullptr)
        xfrCell(ev, Xfr{l, dpc, cl, b});
}

template <U8 Ev> void dest(SnLnkCb *l, Dpc dpc, const SnRxMsg *m) { destXfr(Ev, l, dpc, m); }
template <U8 Ev> void cluster(SnLnkCb *l, Dpc dpc, const SnRxMsg *m) { clusterXfr(Ev, l, dpc, m); }
constexpr Fn txProhib = dest<SN_XE_TFP>, txRestrict = dest<SN_XE_TFR>, txAllow = dest<SN_XE_TFA>,
             clstrProhib = cluster<SN_XE_TCP>, clstrRestrict = cluster<SN_XE_TCR>,
             clstrAllow = cluster<SN_XE_TCA>;

const Fn kRout[SN_ROUT_EVENTS] = {inacc,      dstInacc,    txProhib,      txAllow,
                                  dstAcc,     txCntrl,     tst,           txRestrict,
                                  clstrProhib, clstrRestrict, clstrAllow};

void t10(PTR cb, S16)
{
    SnRteCb *r = reinterpret_cast<SnRteCb *>(cb);
    if (!r->prohibOrRestrict)
        return;
    snStartRoutSetTst(r);
    snStartRteTmr(SN_TMR_T10, r);
}

} // namespace

SnXfrSt snXfrState(const SnLnkSetCb *b)
{
    if (b->tfpFlg == SN_XFR_CLUSTER)
        return SN_XS_CL_PROHIBITED;
    if (b->tfpFlg != SN_XFR_NONE)
        return SN_XS_PROHIBITED;
    if (b->tfrFlg == SN_XFR_CLUSTER)
        return SN_XS_CL_RESTRICTED;
    if (b->tfrFlg != SN_XFR_NONE)
        return SN_XS_RESTRICTED;
    return SN_XS_ALLOWED;
}

const char *snXfrStName(U8 st)
{
    static const char *const kNames[SN_XFR_STATES] = {"ALLOWED", "RESTRICTED", "PROHIBITED",
                                                      "CL_RESTRICTED", "CL_PROHIBITED"};
    return st < SN_XFR_STATES ? kNames[st] : "?";
}

const char *snXfrEvName(U8 ev)
{
    static const char *const kNames[SN_XFR_EVENTS] = {"TFP", "TFR", "TFA", "TCP", "TCR", "TCA"};
    return ev < SN_XFR_EVENTS ? kNames[ev] : "?";
}

void snRoutEvt(U8 evnt, SnLnkCb *lnk, Dpc dpc, const SnRxMsg *m)
{
    if (lnk == nullptr || evnt >= SN_ROUT_EVENTS) {
        SLogError(ERRCLS_DEBUG, ESN_INTERNAL, evnt, "route management: invalid event");
        return;
    }
    kRout[evnt](lnk, dpc, m);
}

void snRmInstall(void)
{
    for (U8 e = 0; e < SN_ROUT_EVENTS; e++)
        snTrafOps.rout[e] = kRout[e];
    snTrafOps.fndAltLnkSet = snFndAltLnkSet;
    snTrafOps.actvRestrLinksets = snActvRestrLinksets;
    snTrafOps.chkCircularRouting = snChkCircularRouting;
    snTrafOps.genTFP = snGenTFP;
    snTrafOps.genTFA = snGenTFA;
    snTrafOps.startRoutSetTst = snStartRoutSetTst;
    snRteTmrFns[SN_TMR_T10] = t10;
}
