// Signalling route management: the transfer messages of the peers mark link-set blocks
// prohibited or restricted (the route-set test repeats under T10 until they are allowed), the
// traffic moves off and back by link-set priority, and a transfer point tells its neighbours
// what it can reach. A transfer point answers traffic for an unreachable destination with one
// TFP per T8 for that destination, not one per message.

#include "mtp3/sn_co.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_rm.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmp.h"
#include "mtp3/sn_tmrev.h"
#include "ss7/ss_rt.h"

namespace {

constexpr S16 kT15 = 15, kT16 = 16, kT25 = 125, kT28 = 128;
constexpr U8 kChkTfp = 8, kChkTfr = 9;
const ErrCode kTfpEnc = 12388, kTfpTx = 12387, kNoSet = 12364;

using Fn = void (*)(SnLnkCb *, Dpc);

bool isStp() { return snCp.spCfg.typeSP == 1; }
bool ansiRte(const SnRteCb *r) { return SN_ISANSI(r->swtchType); }
bool clusterRte(const SnRteCb *r) { return r->rteToCluster && ansiRte(r); }
bool inCluster(Dpc member, Dpc cluster) { return (member & ~0xFFu) == (cluster & ~0xFFu); }

SnRteCb *routeTo(Dpc dpc, Dpc opc)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    return r;
}

SnLnkSetCb *blockIn(U16 cmb, U16 setId)
{
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, cmb, 0, setId, 0, SN_KS_SETIN);
    return s;
}

bool restartTimers(const SnRteCb *r)
{
    return r != nullptr && (snRteTmrRunning(kT25, r) || snRteTmrRunning(kT28, r));
}

SnRteCb *adjOf(const SnLnkSetCb *b) { return routeTo(b->adjDpc, b->opc); }

void setRteState(SnRteCb *r, U8 st)
{
    if (st == 1 && r->state != 1)
        snSetRteUnavailDuration(r);
    r->state = st;
    snSendCheckpoint(CHKPT_RTE, CHKPT_P_STATE, 0, st, r->key.dpc, r->key.opc);
}

void flag(SnLnkSetCb *b, U8 prop, U8 v, const SnRteCb *r)
{
    (prop == kChkTfp ? b->tfpFlg : b->tfrFlg) = v;
    snSendCheckpoint(CHKPT_LNKSET, prop, b->key.lnkSetId, v, r->key.dpc, r->key.opc);
}

template <typename F> void eachBlockOfCmb(U16 cmb, F f)
{
    for (U16 p = 0; p <= 0xFF; p++) {
        U16 i = 0;
        for (;; i++) {
            SnLnkSetCb *s = nullptr;
            snFindLnkSet(&snLnkSetCp, &s, cmb, static_cast<U8>(p), 0, i, SN_KS_CMB);
            if (s == nullptr)
                break;
            if (!f(s))
                return;
        }
        if (i == 0)
            return;
    }
}

template <typename F> void eachBlockOfSet(U16 setId, F f)
{
    for (U16 i = 0;; i++) {
        SnLnkSetCb *s = nullptr;
        snFindLnkSet(&snLnkSetCp, &s, 0, 0, setId, i, SN_KS_SET);
        if (s == nullptr || !f(s))
            return;
    }
}

template <typename F> void eachLnkOfSet(U16 setId, F f)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++)
        if (SnLnkCb *l = snLnkLstPtr[i])
            if (l->key.lnkSetId == setId)
                f(l);
}

template <typename F> void eachRoute(F f)
{
    HshLstCp &l = snRteCp.dpc;
    for (U16 b = 0; l.hl != nullptr && b < l.size; b++)
        for (LstEnt *e = l.hl[b].next; e != &l.hl[b];) {
            LstEnt *next = e->next;
            f(reinterpret_cast<SnRteCb *>(reinterpret_cast<U8 *>(e) - l.offset));
            e = next;
        }
}

bool usable(const SnLnkCb *l) { return snLnkCarries(l) && !l->dis; }

// The link toward the message's originator (the receiving link unless the label says else).
SnLnkCb *toOriginator(SnLnkCb *l)
{
    if (snRxHdr == nullptr || snRxHdr->opc == l->adjDpc)
        return l;
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        SnLnkCb *x = snLnkLstPtr[i];
        if (x != nullptr && x->adjDpc == snRxHdr->opc && x->opc == snRxHdr->dpc)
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

void transfer(Dpc dst, Dpc opc, Dpc conc, bool allow)
{
    if (!isStp() || dst == conc)
        return;
    SnRteCb *rd = routeTo(dst, opc);
    if (rd == nullptr)
        return;
    (allow ? rd->sts.txAllowTx : rd->sts.txProhibTx)++;
    SnLnkCb *lk = nullptr;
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
    U8 type = allow ? (cl ? SN_TCA : SN_TFA) : (cl ? SN_TCP : SN_TFP);
    snRouteMsg(nullptr, lk->opc, dst, SN_SI_SNM, rd->ssf, 3, 0, type, &p, SN_RT_MGMT);
}

// --- the table ---

// A message for an unreachable destination at a transfer point: one TFP per T8.
void inacc(SnLnkCb *l, Dpc dpc)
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
    snPrintf("Route Inaccessable opc %s dpc %s", snPcStr(l->adjDpc), snPcStr(dpc));
}

void dstInacc(SnLnkCb *, Dpc dpc)
{
    snPrintf("Destination Inaccessable %s", snPcStr(dpc));
    U16 sent = 0;
    for (U16 i = 0; i < SN_MAX_ADJSP && sent < snCp.nmbAdjSp; i++) {
        if (snCp.adjSpCode[i] == 0 || snCp.adjSpCode[i] == dpc)
            continue;
        snGenTFP(snCp.adjSpCode[i], snCp.adjSpOpc[i], dpc);
        sent++;
    }
}

void dstAcc(SnLnkCb *, Dpc dpc)
{
    for (U16 i = 0; i < SN_MAX_ADJSP; i++) {
        Dpc a = snCp.adjSpCode[i];
        if (a == 0 || a == dpc || !snDirectLinksetAvail(a, snCp.adjSpOpc[i]))
            continue;
        snGenTFA(a, snCp.adjSpOpc[i], dpc);
    }
}

bool makeForTfp(const SnLnkSetCb *b) { return b == nullptr || b->tfpFlg != 2; }
bool makeForTfr(const SnLnkSetCb *b) { return b != nullptr && b->tfpFlg != 2 && b->tfrFlg != 2; }
bool makeAny(const SnLnkSetCb *) { return true; }

void txProhib(SnLnkCb *rcv, Dpc dpc)
{
    SnLnkCb *l = toOriginator(rcv);
    snPrintf("RCVD TFP for %x on link %d", dpc, snLnkNmb(l));
    SnRteCb *r = routeOrTemp(l, dpc, makeForTfp);
    if (r == nullptr)
        return;
    r->sts.txProhibRx++;
    U16 set = l->key.lnkSetId;
    SnLnkSetCb *b = blockIn(r->key.cmbLnkSetId, set);
    if (b == nullptr || b->tfpFlg) // a second TFP changes nothing
        return;
    flag(b, kChkTfp, 1, r);
    if (b->tfrFlg) {
        flag(b, kChkTfr, 0, r);
        snCancelT10(r);
    }
    snMakeLinksetInactive(b, r);
    snForceRerout(b, r);
    r->prohibOrRestrict = 1;
    reevaluate(r, set, dpc, l->opc);
    snStartT10(r);
}

void txRestrict(SnLnkCb *rcv, Dpc dpc)
{
    SnLnkCb *l = toOriginator(rcv);
    snPrintf("RCVD TFR for %x on link %d", dpc, snLnkNmb(l));
    SnRteCb *r = routeOrTemp(l, dpc, makeForTfr);
    if (r == nullptr)
        return;
    r->sts.txRestrictRx++;
    U16 set = l->key.lnkSetId;
    SnLnkSetCb *b = blockIn(r->key.cmbLnkSetId, set);
    if (b == nullptr || b->tfrFlg || b->tfpFlg == 2)
        return;
    flag(b, kChkTfr, 1, r);
    r->prohibOrRestrict = 2;
    bool wasProhib = b->tfpFlg != 0;
    if (wasProhib) {
        flag(b, kChkTfp, 0, r);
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

void txAllow(SnLnkCb *rcv, Dpc dpc)
{
    SnLnkCb *l = toOriginator(rcv);
    snPrintf("RCVD TFA for %x on link %d", dpc, snLnkNmb(l));
    SnRteCb *r = routeTo(dpc, l->opc);
    if (r == nullptr)
        return;
    r->sts.txAllowRx++;
    U16 set = l->key.lnkSetId;
    SnLnkSetCb *b = blockIn(r->key.cmbLnkSetId, set);
    if (b == nullptr || (!b->tfpFlg && !b->tfrFlg))
        return;
    SnRteCb *cl = nullptr;
    snFindPartialRoute(&snRteCp, &cl, dpc, l->opc, SN_DIR_REMOTE);
    if (cl != nullptr && cl != r) { // the cluster's state governs its members
        SnLnkSetCb *cb = blockIn(cl->key.cmbLnkSetId, set);
        if (cb != nullptr && (cb->tfpFlg == 2 || cb->tfrFlg == 2)) {
            flag(b, kChkTfp, 0, r);
            flag(b, kChkTfr, 0, r);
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
    flag(b, kChkTfp, 0, r);
    flag(b, kChkTfr, 0, r);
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
            if (i->key.dpc != c.r->key.dpc || snLnkLstPtr == nullptr || i->key.lnkNmb < 0)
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

void txCntrl(SnLnkCb *l, Dpc dpc)
{
    U8 st = snRxPdu != nullptr ? snRxPdu->xfer.pri : 0;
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

void tst(SnLnkCb *l, Dpc dpc)
{
    if (snRestarting() || !isStp())
        return;
    SnRteCb *r = routeTo(dpc, l->opc);
    if (r == nullptr)
        return;
    r->sts.routeTstRx++;
    U8 type = snRxHdr != nullptr ? snRxHdr->msgType : SN_RST;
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

void clstrProhib(SnLnkCb *rcv, Dpc dpc)
{
    if (!SN_ISANSI(rcv->lnkType))
        return;
    SnLnkCb *l = toOriginator(rcv);
    snPrintf("RCVD TCP for %x on link %d", dpc, snLnkNmb(l));
    U16 set = l->key.lnkSetId;
    SnRteCb *cl = clusterRoute(dpc, l->opc);
    if (cl == nullptr) {
        eachMember(dpc, set, [&](SnRteCb *m) { txProhib(l, m->key.dpc); });
        return;
    }
    cl->sts.txProhibRx++;
    SnLnkSetCb *b = blockIn(cl->key.cmbLnkSetId, set);
    if (b == nullptr || b->tfpFlg == 2)
        return;
    flag(b, kChkTfp, 2, cl);
    cl->prohibOrRestrict = 1;
    if (b->tfrFlg) {
        flag(b, kChkTfr, 0, cl);
        snCancelT10(cl);
    }
    eachMember(dpc, set, [&](SnRteCb *m) {
        SnLnkSetCb *mb = blockIn(m->key.cmbLnkSetId, set);
        if (mb->tfrFlg) {
            flag(mb, kChkTfr, 0, m);
            snCancelT10(m);
        }
        flag(mb, kChkTfp, 2, m);
        snMakeLinksetInactive(mb, m);
        reevaluate(m, set, m->key.dpc, l->opc);
    });
    snMakeLinksetInactive(b, cl);
    snForceRerout(b, cl);
    reevaluate(cl, set, cl->key.dpc, l->opc);
    snStartT10(cl);
}

void clstrRestrict(SnLnkCb *rcv, Dpc dpc)
{
    if (!SN_ISANSI(rcv->lnkType))
        return;
    SnLnkCb *l = toOriginator(rcv);
    snPrintf("RCVD TCR for %x on link %d", dpc, snLnkNmb(l));
    U16 set = l->key.lnkSetId;
    SnRteCb *cl = clusterRoute(dpc, l->opc);
    if (cl == nullptr) {
        eachMember(dpc, set, [&](SnRteCb *m) { txRestrict(l, m->key.dpc); });
        return;
    }
    cl->sts.txRestrictRx++;
    SnLnkSetCb *b = blockIn(cl->key.cmbLnkSetId, set);
    if (b == nullptr || b->tfrFlg == 2)
        return;
    cl->prohibOrRestrict = 2;
    flag(b, kChkTfr, 2, cl);
    if (b->tfpFlg == 2) {
        flag(b, kChkTfp, 0, cl);
        snCancelT10(cl);
    }
    snStartT10(cl);
}

void clstrAllow(SnLnkCb *rcv, Dpc dpc)
{
    if (!SN_ISANSI(rcv->lnkType))
        return;
    SnLnkCb *l = toOriginator(rcv);
    snPrintf("RCVD TCA for %x on link %d", dpc, snLnkNmb(l));
    U16 set = l->key.lnkSetId;
    SnRteCb *cl = clusterRoute(dpc, l->opc);
    if (cl == nullptr) {
        eachMember(dpc, set, [&](SnRteCb *m) { txAllow(l, m->key.dpc); });
        return;
    }
    eachMember(dpc, set, [&](SnRteCb *m) {
        SnLnkSetCb *mb = blockIn(m->key.cmbLnkSetId, set);
        if (mb->tfpFlg != 2 && mb->tfrFlg != 2)
            return;
        flag(mb, kChkTfp, 0, m);
        flag(mb, kChkTfr, 0, m);
        if (mb->state == 1 && mb->nmbActLnks > 0) {
            mb->state = 0;
            m->nmbActvLnkSets++;
        }
        m->prohibOrRestrict = 0;
        dropTempIfAllowed(m);
    });
    cl->sts.txAllowRx++;
    SnLnkSetCb *b = blockIn(cl->key.cmbLnkSetId, set);
    if (b == nullptr || (!b->tfpFlg && !b->tfrFlg))
        return;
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
    flag(b, kChkTfp, 0, cl);
    flag(b, kChkTfr, 0, cl);
    snCancelT10(cl);
    snDeactRestrLinksets(b, cl, b->key.lnkSetPrior);
    if (snRestarting())
        return;
    eachLnkOfSet(set, [&](SnLnkCb *x) {
        if (usable(x))
            snAssignOrigLink(x, !newly, cl->key.dpc);
    });
}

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

SnLnkSetCb *altSet(SnRteCb *r, U16 set, U8 prior, Bool better)
{
    return snFndAltLnkSet(r, set, prior, better);
}

} // namespace

void snRoutEvt(U8 evnt, SnLnkCb *lnk, Dpc dpc)
{
    if (lnk == nullptr || evnt >= SN_ROUT_EVENTS)
        return;
    kRout[evnt](lnk, dpc);
}

void snGenTFP(Dpc dst, Dpc opc, Dpc conc) { transfer(dst, opc, conc, false); }
void snGenTFA(Dpc dst, Dpc opc, Dpc conc) { transfer(dst, opc, conc, true); }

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
        if (b->tfpFlg)
            type = cl && b->tfpFlg == 2 ? SN_RCP : SN_RST;
        else if (b->tfrFlg)
            type = cl && b->tfrFlg == 2 ? SN_RCR : SN_RSR;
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

void snCancelT10(SnRteCb *r)
{
    if (!snAllLnkSetsAllowed(&snLnkSetCp, r->key.cmbLnkSetId))
        return;
    snStopRteTmr(SN_TMR_T10, r);
    r->prohibOrRestrict = 0;
}

SnLnkSetCb *snFndAltLnkSet(SnRteCb *r, U16 set, U8 prior, Bool better)
{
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
            if (adj == nullptr) {
                snPrintf(better ? "Route to adjacent SP (%x) not found in snFndAltLnkSet"
                                : "Route to adjacent SP (%x) not found in snFndAltLnkSet 2",
                         b->adjDpc);
                return nullptr;
            }
            if (!restartTimers(adj))
                return b;
        }
        if (i == 0)
            return nullptr;
    }
    return nullptr;
}

void snMakeLinksetInactive(SnLnkSetCb *b, SnRteCb *r)
{
    if (b->state == 1)
        return;
    b->state = 1;
    SGetSysTime(&b->ticksLnkSetUnav);
    b->sts.strtLnkSetFail++;
    if (r->nmbActvLnkSets > 0)
        r->nmbActvLnkSets--;
    snActvRestrLinksets(r, !b->tfpFlg);
}

void snActvRestrLinksets(SnRteCb *r, Bool cntrlRerout)
{
    S16 bestAct = 0x7FFF, bestRestr = 0x7FFF;
    eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        if (b->state == 0 && b->key.lnkSetPrior < bestAct)
            bestAct = b->key.lnkSetPrior;
        if (b->state == 1 && b->tfrFlg && !b->tfpFlg && b->nmbActLnks > 0 &&
            b->key.lnkSetPrior < bestRestr)
            bestRestr = b->key.lnkSetPrior;
        return true;
    });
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

void snDeactRestrLinksets(SnLnkSetCb *act, SnRteCb *r, U8 startPrior)
{
    eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        if (b == act || b->state != 0 || !b->tfrFlg || b->key.lnkSetPrior < startPrior)
            return true;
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
            if (b->key.lnkSetPrior > 0 &&
                altSet(r, set, static_cast<U8>(b->key.lnkSetPrior - 1), 1) != nullptr)
                continue;
            snGenTFP(b->adjDpc, b->opc, r->key.dpc);
        }
        return true;
    });
}

void snChkSTPNotUse(SnRteCb *r, SnLnkSetCb *orig)
{
    eachBlockOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        if (b->state == 0 && b->key.lnkSetPrior > orig->key.lnkSetPrior)
            snGenTFA(b->adjDpc, b->opc, r->key.dpc);
        return true;
    });
}

void snTrafSRCRoutAv(SnLnkCb *l, Dpc dpc, Bool flg)
{
    bool carries = false;
    eachLnkOfSet(l->key.lnkSetId, [&](SnLnkCb *x) { carries |= usable(x); });
    if (!carries)
        return;
    if (!flg) {
        if (!snRestarting())
            dstAcc(l, dpc);
        snTrafSFCDstAcc(dpc, l->opc, 0, l->lnkType);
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
    SnLnkSetCb *alt = snFndAltLnkSet(r, l->key.lnkSetId, static_cast<U8>(b->key.lnkSetPrior + 1), 0);
    if (alt != nullptr) {
        snGenTFA(alt->adjDpc, alt->opc, dpc);
        snGenTFP(l->adjDpc, l->opc, dpc);
    }
}

void snForceRerout(SnLnkSetCb *b, SnRteCb *r)
{
    bool queued = ansiRte(r) || ((r->swtchType == SN_LT_ITU || SN_ISJAPAN(r->swtchType)) &&
                                 !snRestarting());
    eachLnkOfSet(b->key.lnkSetId, [&](SnLnkCb *x) {
        if (!usable(x))
            return;
        S16 n = snLnkNmb(x);
        struct C {
            S16 n;
            SnRteCb *r;
        } c{n, r};
        snEachRteInst(
            [](SnRteInstCb *i, void *a) {
                C &c = *static_cast<C *>(a);
                bool mine = i->key.dpc == c.r->key.dpc ||
                            (c.r->rteToCluster && inCluster(i->key.dpc, c.r->key.dpc));
                if (i->key.lnkNmb == c.n && mine)
                    snAssignNewLink(i, 1);
            },
            &c);
        if (queued) {
            SnRtrCtl q{n, r->key.dpc, SN_RTR_REROUTE};
            snRtrCtlReq(&q);
        }
    });
}

void snMoveOrigAndProhib(U16 set, Dpc dpc)
{
    eachLnkOfSet(set, [dpc](SnLnkCb *x) { snAssignOrigLink(x, 1, dpc); });
    snEachRteInst(
        [](SnRteInstCb *i, void *a) {
            Dpc d = *static_cast<Dpc *>(a);
            if (i->key.dpc != d || snLnkLstPtr == nullptr || i->key.lnkNmb < 0)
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
