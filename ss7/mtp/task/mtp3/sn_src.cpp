// Signalling route control and user flow control: what follows when a link enters service or
// leaves it (the route to its neighbour and the routes over its link set become accessible or
// not, flows move), the destination checks that decide it, and the status indications that
// tell the bound users.

#include "mtp3/sn_src.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_co.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_lac.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_rr.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_tmrev.h"
#include "mtp3/sn_ui.h"
#include "ss7/ss_rt.h"

#include <stddef.h>

namespace {

constexpr S16 kT4 = 4, kT5 = 5, kT15 = 15, kT16 = 16, kT34 = 34;
constexpr S16 kT25 = SN_TMR_T25A, kT28 = SN_TMR_T28A;
constexpr U16 kEvInacc = 52, kEvAcc = 53, kEvCong = 54, kEvUsrUnav = 55, kEvCongEnd = 56;
constexpr ErrCode kTimeUnav = 12360, kTimeUnav2 = 12362, kTimeSet = 12363, kTimeRte = 12382;

Ticks now(ErrCode e)
{
    Ticks t = 0;
    if (SGetSysTime(&t) != ROK)
        SLogError(ERRCLS_DEBUG, e, 0, "SGetSysTime failed");
    return t;
}

void setLnkState(SnLnkCb *l, U8 st)
{
    l->state = st;
    snSendCheckpoint(CHKPT_LNK, CHKPT_P_STATE, static_cast<U32>(snLnkNmb(l)), st, 0, 0);
}
void setRteState(SnRteCb *r, U8 st)
{
    r->state = st;
    snSendRteStateCheckpoint(r);
}

template <typename F> void eachLnkOf(U16 setId, F f)
{
    for (U16 p = 0; p <= 0xFF; p++) {
        U16 i = 0;
        for (;; i++) {
            SnLnkCb *l = nullptr;
            snFindLnk(&snLnkCp, &l, setId, static_cast<U8>(p), i);
            if (l == nullptr)
                break;
            if (!f(l))
                return;
        }
        if (i == 0)
            return;
    }
}
template <typename F> void eachBlockOf(U16 setId, F f)
{
    for (U16 i = 0;; i++) {
        SnLnkSetCb *b = nullptr;
        snFindLnkSet(&snLnkSetCp, &b, 0, 0, setId, i, SN_KS_SET);
        if (b == nullptr || !f(b))
            return;
    }
}
// the blocks of a combined link set by priority
template <typename F> void eachSetOfCmb(U16 cmb, F f)
{
    for (U16 p = 0; p <= 0xFF; p++) {
        U16 i = 0;
        for (;; i++) {
            SnLnkSetCb *b = nullptr;
            snFindLnkSet(&snLnkSetCp, &b, cmb, static_cast<U8>(p), 0, i, SN_KS_CMB);
            if (b == nullptr)
                break;
            if (!f(b))
                return;
        }
        if (i == 0)
            return;
    }
}
template <typename F> void eachRteOfCmb(U16 cmb, F f)
{
    for (U16 i = 0;; i++) {
        SnRteCb *r = nullptr;
        snFindRte(&snRteCp, &r, cmb, 0, 0, i, SN_KS_RTECMB);
        if (r == nullptr || !f(r))
            return;
    }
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
template <typename F> void eachLnk(F f)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++)
        if (snLnkLstPtr[i] != nullptr)
            f(snLnkLstPtr[i]);
}

SnRteCb *adjRteOf(const SnLnkSetCb *b)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, b->adjDpc, b->opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    return r;
}
bool restartTimers(const SnRteCb *r)
{
    return snRteTmrRunning(kT25, r) || snRteTmrRunning(kT28, r);
}

void setEvt(U16 set, U8 e) { (void)snLnkSetCntrl(set, e); }

void assignAndSpread(SnLnkCb *p)
{
    snAssignOrigLink(p, 1, 0);
    snLoadShare(0);
    snLoadShare2(p);
}

// user SAPs in state 2, of the variant when `swtch` is not 0
template <typename F> void eachUser(U8 swtch, F f)
{
    for (U16 i = 0; snSapLstPtr != nullptr && i < snCp.spCfg.nmbNSap; i++) {
        SnSapCb *s = snSapLstPtr[i];
        if (s == nullptr)
            return;
        if (s->state != SAP_BND || (swtch != 0 && s->lnkType != swtch))
            continue;
        f(s);
    }
}

void staInd(SnSapCb *s, Dpc dpc, Dpc opc, Status st, Priority pri, ErrCode e)
{
    if (SnUiSntStaInd(&s->pst, s->suId, dpc, opc, st, pri) != ROK)
        SError(e, s->suId);
}

} // namespace

SnRteCb *snAdjRte(const SnLnkCb *l)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, l->adjDpc, l->opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    return r;
}

Bool snRestarting(void) { return snCp.spCfg.rstReq && snCp.spRst; }

const char *snPcStr(Dpc pc, U8 pcLen)
{
    // the runtime's text, copied out of its one buffer: a line may name two point codes
    static char buf[4][32];
    static U8 next;
    char *b = buf[next++ & 3];
    const char *t = SFmtPc(pc, pcLen, snCp.spCfg.pcDispFmt);
    size_t i = 0;
    for (; t != nullptr && t[i] != 0 && i + 1 < sizeof buf[0]; i++)
        b[i] = t[i];
    b[i] = 0;
    return b;
}

S16 snTxDirect(SnLnkCb *l, Buffer *m)
{
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    U32 sif = static_cast<U32>(len > 0 ? len - 1 : 0);
    l->sts.sifOctTx += sif;
    l->sts.sioOctTx++;
    l->sts.msuTx++;
    SnRteCb *r = snAdjRte(l);
    if (r != nullptr) {
        r->sts.sifOctTx += sif;
        r->sts.sioOctTx++;
        r->sts.msuTx++;
    }
    if (snHooks.sdtDatReq == nullptr) {
        SPutMsg(m);
        return RFAILED;
    }
    return snHooks.sdtDatReq(&l->dataPst, l->spId, m);
}

void snTrafSRCLnkAv(SnLnkCb *p)
{
    if (p->ticksLnkUnav != 0) {
        Ticks t = 0;
        if (SGetSysTime(&t) != ROK) {
            SLogError(ERRCLS_DEBUG, kTimeUnav, 0, "SGetSysTime failed");
            p->sts.durLnkUnav += 65535;
        } else {
            p->sts.durLnkUnav += t - p->ticksLnkUnav;
        }
        p->ticksLnkUnav = 0;
    }
    SnRteCb *adj = snAdjRte(p);
    if (adj == nullptr) {
        // no route to the neighbour: no destination becomes accessible, but the link is in
        // service and its link set counts it
        setLnkState(p, LNK_ACTIVE);
        setEvt(p->key.lnkSetId, SN_LS_LNKACT);
        return;
    }
    bool other = false, otherInSet = false;
    eachLnk([&](SnLnkCb *o) {
        if (o != p && snLnkCarries(o)) {
            other = true;
            otherInSet |= o->key.lnkSetId == p->key.lnkSetId;
        }
    });
    U16 set = p->key.lnkSetId;
    setLnkState(p, LNK_ACTIVE);
    setEvt(set, SN_LS_LNKACT);
    if (p->emerg)
        setEvt(set, SN_LS_EMERGEND);
    if (!snRestarting())
        eachLnk([&](SnLnkCb *o) {
            if (!o->emerg)
                return;
            SnRteCb *r = snAdjRte(o);
            SnLnkSetCb *b = nullptr;
            if (r != nullptr)
                snFindLnkSet(&snLnkSetCp, &b, r->key.cmbLnkSetId, 0, set, 0, SN_KS_SETIN);
            if (b != nullptr)
                setEvt(o->key.lnkSetId, SN_LS_EMERGEND);
        });
    if (p->state != LNK_ACTIVE)
        return; // the link set took the link down again (more links active than wanted)
    snStartLnkTmr(p, kT34, &p->tmr.t34);
    bool ituLike = !SN_ISANSI(p->lnkType);
    if (ituLike && (p->flags & SN_LFLG_RPR)) {
        snMarkRteAv(set, 0, 1);
        return;
    }
    if (other) {
        if (otherInSet) {
            assignAndSpread(p);
            return;
        }
        if (!snCp.spCfg.rstReq)
            snReassignAllRteInst();
        if (snRestarting()) {
            assignAndSpread(p);
            return;
        }
        if (adj->state == 1) {
            snMarkRteAv(set, 0, 1);
            if (snCp.spCfg.typeSP == 1 && snTrafOps.chkCircularRouting != nullptr)
                snTrafOps.chkCircularRouting(set);
            assignAndSpread(p);
            return;
        }
        if (p->wasInhbt) {
            assignAndSpread(p);
        } else if (snCp.spCfg.rstReq) {
            // the neighbour is restarting: followed under T21 (ANSI T28) until its TRA
            adj->rstFlg = 1;
            adj->pcbToAdjRstSP = p;
            if (snTrafOps.srcAdjRst != nullptr)
                snTrafOps.srcAdjRst(p);
            return;
        }
        snMarkRteAv(set, 0, 1);
        snTrafSRCRstAllow(p);
        return;
    }
    // this point was isolated
    snClrAllRteSetCong();
    snReassignAllRteInst();
    if (!snCp.spCfg.rstReq || p->wasInhbt)
        snMarkRteAv(set, 0, 1);
    else if (snTrafOps.prcSigPRst != nullptr)
        snTrafOps.prcSigPRst(p);
}

void snTrafSRCLnkUnAv(SnLnkCb *p)
{
    eachLnk([&](SnLnkCb *l) {
        for (U16 i = 0; i < snCp.spCfg.nmbDLSap && i < SN_CHNGBACK; i++) {
            if (l->chngBackSLC[i] != p->lnkTstSLC || l->chngBackDpc[i] != p->adjDpc ||
                l->chngBackOpc[i] != p->opc)
                continue;
            l->chngBackSLC[i] = 255;
            l->chngBackDpc[i] = 0;
            l->chngBackOpc[i] = 0;
            if (p->chngBackWait != 0)
                p->chngBackWait--;
            snStopTmr(SN_TQ_LNK, p->timer, SN_LNK_TIMERS, kT4);
            snStopTmr(SN_TQ_LNK, p->timer, SN_LNK_TIMERS, kT5);
        }
    });
    if (snTrafOps.rerouteTraffic != nullptr)
        snTrafOps.rerouteTraffic(p);
    p->ticksLnkUnav = now(kTimeUnav2);
    U16 set = p->key.lnkSetId;
    bool carries = false;
    eachLnkOf(set, [&](SnLnkCb *l) {
        carries |= l != p && snLnkCarries(l);
        return !carries;
    });
    if (carries)
        return;
    eachBlockOf(set, [](SnLnkSetCb *b) {
        if (b->state == 0) { // an inactive block was never counted active
            b->state = 1;
            snSendCheckpoint(CHKPT_LNKSET, CHKPT_P_STATE, b->key.lnkSetId, 1, 0, 0);
            b->ticksLnkSetUnav = now(kTimeSet);
            b->sts.strtLnkSetFail++;
            eachRteOfCmb(b->key.cmbLnkSetId, [b](SnRteCb *r) {
                if (r->nmbActvLnkSets > 0 && !b->tfpFlg)
                    r->nmbActvLnkSets--;
                return true;
            });
        }
        return true;
    });
    snChkDst(set);
    if (snRestarting())
        setEvt(set, SN_LS_EMERG);
    else
        snChkEmerg();
}

void snTrafSRCSndStat(SnLnkCb *p)
{
    if (!snCp.sndgStat)
        return;
    eachRoute([p](SnRteCb *r) {
        if (r->state == 0) {
            if (snTrafOps.rout[SN_ROUT_DSTINACC] != nullptr)
                snTrafOps.rout[SN_ROUT_DSTINACC](p, r->key.dpc, nullptr);
            snTrafSFCDstInacc(r->key.dpc, r->key.opc, 0, r->swtchType);
        } else if (r->key.dir == SN_DIR_REMOTE) {
            snTrafSFCDstAcc(r->key.dpc, r->key.opc, 0, r->swtchType);
        }
    });
}

void snTrafSRCRstAllow(SnLnkCb *p)
{
    bool known = false;
    for (U16 i = 0; i < snCp.nmbAdjSp && i < SN_MAX_ADJSP; i++)
        known |= snCp.adjSpCode[i] == p->adjDpc && snCp.adjSpOpc[i] == p->opc;
    SnRteCb *adj = snAdjRte(p);
    if (!known || adj == nullptr)
        return;
    if (snCp.spCfg.typeSP == 1 && snTrafOps.rout[SN_ROUT_DSTACC] != nullptr)
        snTrafOps.rout[SN_ROUT_DSTACC](p, p->adjDpc, nullptr);
    eachBlockOf(p->key.lnkSetId, [p](SnLnkSetCb *b) {
        eachRteOfCmb(b->key.cmbLnkSetId, [p](SnRteCb *r) {
            if (r->state == 0) {
                if (snTrafOps.startRoutSetTst != nullptr)
                    snTrafOps.startRoutSetTst(r);
            } else if (r->rteAvFlg) {
                r->rteAvFlg = 0;
                if (r->key.dpc != p->adjDpc) {
                    snTrafSFCDstAcc(r->key.dpc, r->key.opc, 0, r->swtchType);
                    if (snTrafOps.rout[SN_ROUT_DSTACC] != nullptr)
                        snTrafOps.rout[SN_ROUT_DSTACC](p, r->key.dpc, nullptr);
                }
            }
            return true;
        });
        return true;
    });
    if (adj->state != 1)
        setRteState(adj, 1);
    snSetRteUnavailDuration(adj);
}

void snMarkRteAv(U16 lnkSet, Bool flg, Bool bSendResumes)
{
    bool stopAll = false;
    eachBlockOf(lnkSet, [&](SnLnkSetCb *b) {
        eachRteOfCmb(b->key.cmbLnkSetId, [&](SnRteCb *r) {
            bool allowed = false;
            eachSetOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *s) {
                allowed |= !s->tfpFlg;
                return !allowed;
            });
            if (!allowed)
                return false;
            SnRteCb *adj = adjRteOf(b);
            if (adj == nullptr) {
                snPrintf("Route to adjacent SP (%x) not found in snMarkRteAv", b->adjDpc);
                stopAll = true;
                return false;
            }
            if (restartTimers(adj))
                return false;
            if (r->state != 1) {
                setRteState(r, 1);
                if (flg)
                    r->rteAvFlg = 1;
                if (bSendResumes)
                    snTrafSFCDstAcc(r->key.dpc, r->key.opc, 0, r->swtchType);
                if (snCp.spCfg.typeSP == 1 && snTrafOps.genTFA != nullptr)
                    for (U16 i = 0; i < snCp.nmbAdjSp && i < SN_MAX_ADJSP; i++) {
                        Dpc a = snCp.adjSpCode[i];
                        if (a != 0 && a != r->key.dpc && a != b->adjDpc &&
                            snDirectLinksetAvail(a, snCp.adjSpOpc[i]))
                            snTrafOps.genTFA(a, snCp.adjSpOpc[i], r->key.dpc);
                    }
            } else if (snCp.spCfg.typeSP == 1 && snTrafOps.fndAltLnkSet != nullptr &&
                       snTrafOps.genTFA != nullptr) {
                SnLnkSetCb *alt =
                    snTrafOps.fndAltLnkSet(r, lnkSet, static_cast<U8>(b->key.lnkSetPrior + 1), 0);
                if (alt != nullptr)
                    snTrafOps.genTFA(alt->adjDpc, alt->opc, r->key.dpc);
            }
            snSetRteUnavailDuration(r);
            return true;
        });
        return !stopAll;
    });
}

Bool snChkSPAccess(SnRteCb *r, U16 lnkSet)
{
    bool access = false;
    eachSetOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        if (b->key.lnkSetId == lnkSet)
            return true;
        if (b->state == 0) {
            SnRteCb *adj = adjRteOf(b);
            if (adj == nullptr) {
                snPrintf("Route to adjacent SP (%x) not found in snChkSPAccess", b->adjDpc);
                access = true;
            } else if (!restartTimers(adj)) {
                access = true;
            }
        } else if (b->tfrFlg) {
            access = true;
        }
        return !access;
    });
    if (access)
        return 1;
    r->sts.rteUnavCnt++;
    r->ticksRteUnav = now(kTimeRte);
    return 0;
}

Bool snChkLnkSetDst(U16 lnkSet)
{
    bool lost = false;
    eachBlockOf(lnkSet, [&](SnLnkSetCb *b) {
        eachRteOfCmb(b->key.cmbLnkSetId, [&](SnRteCb *r) {
            lost |= !snChkSPAccess(r, lnkSet);
            return !lost;
        });
        return !lost;
    });
    return lost ? 1 : 0;
}

SnLnkCb *snChkInhLnk(SnRteCb *r)
{
    SnLnkCb *found = nullptr;
    eachSetOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        eachLnkOf(b->key.lnkSetId, [&](SnLnkCb *l) {
            if (l->inhbt)
                found = l;
            return found == nullptr;
        });
        return found == nullptr;
    });
    return found;
}

Bool snDirectLinksetAvail(Dpc dpc, Dpc opc)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (r == nullptr)
        return 0;
    Bool res = 0;
    bool seen = false;
    eachSetOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        if (b->adjDpc != dpc)
            return true;
        seen = true;
        res = b->state == 0;
        return false;
    });
    return seen ? res : 0;
}

namespace {

void destinationLost(SnRteCb *r, bool primaryOnly, bool t13)
{
    SnLnkCb *inh = snChkInhLnk(r);
    bool may = !primaryOnly || snCp.haState == SN_HA_PRIMARY || snCp.haState == SN_HA_STANDALONE;
    if (inh != nullptr && may && (!t13 || inh->T13Flg != 1))
        snLnkAvEv(inh, SN_LAC_RTEUNINH);
    setRteState(r, 0);
    if (!snRestarting() && snTrafOps.rout[SN_ROUT_DSTINACC] != nullptr)
        snTrafOps.rout[SN_ROUT_DSTINACC](inh, r->key.dpc, nullptr);
    snTrafSFCDstInacc(r->key.dpc, r->key.opc, 0, r->swtchType);
}

void lowerAlternative(SnRteCb *r, U16 lnkSet, U8 prior)
{
    if (snTrafOps.fndAltLnkSet == nullptr || snTrafOps.genTFP == nullptr)
        return;
    if (snTrafOps.fndAltLnkSet(r, lnkSet, prior, 1) != nullptr)
        return;
    SnLnkSetCb *alt = snTrafOps.fndAltLnkSet(r, lnkSet, static_cast<U8>(prior + 1), 0);
    if (alt != nullptr)
        snTrafOps.genTFP(alt->adjDpc, alt->opc, r->key.dpc);
}

} // namespace

void snChkDst(U16 lnkSet)
{
    // every route over each combined link set of the link set (a combined link set may carry
    // more than one destination)
    eachBlockOf(lnkSet, [lnkSet](SnLnkSetCb *b) {
        eachRteOfCmb(b->key.cmbLnkSetId, [lnkSet, b](SnRteCb *r) {
            if (r->key.dir != SN_DIR_REMOTE)
                return true;
            if (snTrafOps.actvRestrLinksets != nullptr)
                snTrafOps.actvRestrLinksets(r, 1);
            if (!snChkSPAccess(r, lnkSet)) {
                if (r->state != 0)
                    destinationLost(r, false, true);
            } else {
                lowerAlternative(r, lnkSet, b->key.lnkSetPrior);
            }
            return true;
        });
        return true;
    });
}

void snChkSglDst(U16 lnkSet, Dpc dpc, Dpc opc)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (r == nullptr)
        return;
    SnLnkSetCb *b = nullptr;
    snFindLnkSet(&snLnkSetCp, &b, r->key.cmbLnkSetId, 0, lnkSet, 0, SN_KS_SETIN);
    if (b == nullptr) {
        SLogError(ERRCLS_DEBUG, 12383, lnkSet, "snChkSglDst failed. Can't find the linkset.");
        return;
    }
    if (!snChkSPAccess(r, lnkSet)) {
        if (snChkInhLnk(r) == nullptr && r->rteToAdjSp) {
            if (snCp.spCfg.rstReq)
                r->rstFlg = 1;
            eachLnk([&](SnLnkCb *l) {
                if (l->adjDpc != dpc || l->opc != r->key.opc)
                    return;
                SnLnkSetCb *lb = nullptr;
                snFindLnkSet(&snLnkSetCp, &lb, r->key.cmbLnkSetId, 0, l->key.lnkSetId, 0,
                             SN_KS_SETIN);
                if (lb != nullptr)
                    lb->flags &= static_cast<U8>(~3u);
            });
            const S16 kT1[] = {SN_TMR_T25A, SN_TMR_T28A, SN_TMR_T19, SN_TMR_T21};
            for (S16 t : kT1)
                snStopRteTmr(t, r);
        }
        destinationLost(r, true, false);
    } else if (snCp.spCfg.typeSP == 1) {
        lowerAlternative(r, lnkSet, b->key.lnkSetPrior);
    }
}

void snChkEmerg(void)
{
    eachLnk([](SnLnkCb *l) {
        if (l->state == LNK_ACTIVE || l->emerg)
            return;
        SnRteCb *r = snAdjRte(l);
        if (r != nullptr && r->state != 1)
            setEvt(l->key.lnkSetId, SN_LS_EMERG);
    });
}

void snClrAllRteSetCong(void)
{
    eachRoute([](SnRteCb *r) {
        if (r->congPrior != 0) {
            r->congPrior = 0;
            snTrafSFCDstCong(r->key.dpc, r->key.opc, 0, r->swtchType);
        }
        snStopRteTmr(kT15, r);
        snStopRteTmr(kT16, r);
    });
}

void snReassignAllRteInst(void)
{
    HshLstCp &l = snRteInstCp.dpc;
    for (U16 b = 0; l.hl != nullptr && b < l.size; b++)
        for (LstEnt *e = l.hl[b].next; e != &l.hl[b];) {
            LstEnt *next = e->next;
            SnRteInstCb *i = reinterpret_cast<SnRteInstCb *>(reinterpret_cast<U8 *>(e) - l.offset);
            SnLnkCb *cur = snInstLnk(i);
            if (cur == nullptr || cur->state != LNK_ACTIVE)
                (void)snAssignNewLink(i, 0);
            e = next;
        }
}

void snTrafSFCDstInacc(Dpc dpc, Dpc opc, U8 prior, U8 swtch)
{
    eachUser(swtch, [&](SnSapCb *s) { staInd(s, dpc, opc, SN_STA_PAUSE, prior, 12379); });
    snGenStaMngmt(SN_ELM_RTE, 0, dpc, opc, kEvInacc);
    snChkEmerg();
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (r == nullptr) {
        snPrintf("Route (dpc=0x%x, opc=0x%x) not found in DstInacc", dpc, opc);
        return;
    }
    if (r->nmbActvLnkSets != r->nmbCongLnkSets && r->congPrior != 0) {
        r->congPrior = 0;
        r->cong = 0;
        eachUser(swtch, [&](SnSapCb *s) { staInd(s, dpc, opc, SN_STA_CONGCEASED, 0, 12480); });
        snStopRteTmr(kT15, r);
        snStopRteTmr(kT16, r);
    }
    if (r->rteToAdjSp)
        r->rstFlg = 1;
}

void snTrafSFCDstAcc(Dpc dpc, Dpc opc, U8 prior, U8 swtch)
{
    eachUser(swtch, [&](SnSapCb *s) { staInd(s, dpc, opc, SN_STA_RESUME, prior, 12380); });
    snGenStaMngmt(SN_ELM_RTE, 0, dpc, opc, kEvAcc);
    if (snCp.spCfg.opcRouting)
        return;
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (r == nullptr) {
        snPrintf("Route DPC %x, OPC %x not found in snTrafSFCDstAcc", dpc, opc);
        return;
    }
    eachSetOfCmb(r->key.cmbLnkSetId, [&](SnLnkSetCb *b) {
        if (b->opc != opc && b->opc != 0) {
            eachUser(swtch,
                     [&](SnSapCb *s) { staInd(s, dpc, b->opc, SN_STA_RESUME, prior, 12380); });
            snGenStaMngmt(SN_ELM_RTE, 0, dpc, b->opc, kEvAcc);
        }
        return true;
    });
}

void snTrafSFCDstCong(Dpc dpc, Dpc opc, U8 prior, U8 swtch)
{
    // (the indication of congestion itself goes one post priority above the SAP's)
    eachUser(swtch, [&](SnSapCb *s) {
        if (prior != 0)
            staInd(s, dpc, opc, SN_STA_CONG, prior, 12314);
        else
            staInd(s, dpc, opc, SN_STA_CONGCEASED, 0, 12480);
    });
    if (prior != 0)
        snGenStaMngmt(SN_ELM_RTE, prior, dpc, opc, kEvCong);
    else
        snGenStaMngmt(SN_ELM_RTE, 0, dpc, opc, kEvCongEnd);
}

void snTrafSFCRstBeg(Dpc dpc, Dpc opc, U8 prior, U8)
{
    eachUser(0, [&](SnSapCb *s) { staInd(s, dpc, opc, SN_STA_RSTBEG, prior, 12381); });
}

void snTrafSFCRstEnd(Dpc dpc, Dpc opc, U8 prior, U8)
{
    eachUser(0, [&](SnSapCb *s) { staInd(s, dpc, opc, SN_STA_RSTEND, prior, 12382); });
}

void snTrafSFCUsrUnav(Dpc dpc, Dpc opc, U8 prior, U8 swtch)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (r == nullptr)
        return;
    eachUser(swtch, [&](SnSapCb *s) {
        if ((s->srvInfo & 0xF) == (prior & 0xF))
            staInd(s, dpc, opc, SN_STA_RMTUSRUNAV, prior, 12383);
    });
    snGenStaMngmt(SN_ELM_RTE, 0, dpc, opc, kEvUsrUnav);
}
