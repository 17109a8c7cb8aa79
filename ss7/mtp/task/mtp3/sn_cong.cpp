// Congestion: the link level follows its queue with onset and abatement thresholds, a link
// set is congested when all its active links are at level 3, and a route when all its active
// link sets are (the destination is then inaccessible to the users). A level learnt from the
// network is tested down with RCT under T15 and T16.

#include "mtp3/sn_act.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_cong.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_tmp.h"
#include "mtp3/sn_ui.h"
#include "ss7/ss_rt.h"

// Follows congestion from a link's transmit queue up to the destinations it serves and back down
// again. A rising queue raises the link's level, and at level 3 the change is counted into the
// link set blocks and from there into the routes, where the last active member to congest turns
// the destination inaccessible. Abatement undoes the same counts in the same order, so every
// increment needs its matching decrement. Route levels are kept apart from link levels: they are
// reported to bound users with a repeat counter, and lowered step by step by the T15 and T16
// expiries.
void (*snSfcEvt)(U8 evnt, Dpc dpc, Dpc opc, U8 pri, U8 swtch);

namespace {

const TmrCfg kFalseCong = {1, 0, 300};
const ErrCode kSetNoSet = 12278, kSetNoRte = 12279, kClrNoSet = 12282, kClrNoRte = 12283;
constexpr S16 kT41 = 41;

void sfc(U8 e, Dpc dpc, Dpc opc, U8 pri, U8 swtch)
{
    if (snSfcEvt != nullptr)
        snSfcEvt(e, dpc, opc, pri, swtch);
}

void stopLnk(SnLnkCb *l, S16 e) { snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, e); }

// Stopping first leaves one run of the timer per link, so each level change gives the queue a
// fresh full period before falseCong resets the link.
void restartFalseCong(SnLnkCb *l)
{
    stopLnk(l, SN_TMR_FALSECONG);
    snStartLnkTmr(l, SN_TMR_FALSECONG, &kFalseCong);
}

QLen queued(SnLnkCb *l)
{
    QLen q = 0;
    SFndLenQueue(&l->tq, &q);
    l->curQLen = static_cast<S16>(q);
    return q;
}

// Every block of the link's link set; false from f stops.
template <typename F> bool eachBlock(U16 setId, F f)
{
    bool any = false;
    // A link set has one block per combined link set it belongs to, all under the same set number,
    // so the index runs until the lookup gives null.
    for (U16 i = 0;; i++) {
        SnLnkSetCb *s = nullptr;
        snFindLnkSet(&snLnkSetCp, &s, 0, 0, setId, i, SN_KS_SET);
        if (s == nullptr)
            return any;
        any = true;
        f(s);
    }
}

template <typename F> bool eachRoute(U16 cmb, F f)
{
    bool any = false;
    for (U16 i = 0;; i++) {
        SnRteCb *r = nullptr;
        // With SN_KS_RTECMB the combined link set number travels in the dpc argument.
        snFindRte(&snRteCp, &r, cmb, 0, 0, i, SN_KS_RTECMB);
        if (r == nullptr)
            return any;
        any = true;
        f(r);
    }
}

// Congestion status to every bound user, through the user interface, which posts it one
// priority above the user's post.
void tellUsers(Dpc dpc, Dpc opc, Status st, U8 level)
{
    for (U16 i = 0; snSapLstPtr != nullptr && i < snCp.spCfg.nmbNSap; i++) {
        SnSapCb *s = snSapLstPtr[i];
        // The first empty slot ends the loop, so the table has to be filled from the front.
        if (s == nullptr)
            return;
        if (s->state == SAP_BND)
            SnUiSntStaInd(&s->pst, s->suId, dpc, opc, st, level);
    }
}

void usersCong(SnRteCb *r, U8 level)
{
    if (level == 0)
        tellUsers(r->key.dpc, r->key.opc, SN_STA_CONG_CEASED, 0);
    else
        tellUsers(r->key.dpc, r->key.opc, SN_STA_CONG, level);
}

void falseCong(SnLnkCb *l)
{
    snStartLnkTmr(l, kT41, &l->tmr.t41);
    snPrintf("False link congestion (lvl %d) detected! Resetting link %d", l->congPrior,
             snLnkNmb(l));
    snLnkActEv(l, SN_LA_DEACT);
    // Bit 0x01 is cleared between the two events, so the activation starts without it.
    l->flags = static_cast<U16>(l->flags & ~0x01);
    snLnkActEv(l, SN_LA_ACT);
}

bool accessible(const SnRteCb *r) { return r->state == 1; }

// Each expiry takes the route one level down. From level 2 the first expiry reports 1 and sends
// another test, which restarts T16; the second reports 0 and ends the cycle. An inaccessible route
// just drops to 0, without a report.
void t16(SnRteCb *r)
{
    if (!accessible(r)) {
        r->congPrior = 0;
        return;
    }
    if (r->congPrior == 0)
        return;
    r->congPrior--;
    sfc(SN_SFC_DSTCONG, r->key.dpc, r->key.opc, r->congPrior, r->swtchType);
    if (r->congPrior > 0)
        snSndRteSetCongTst(r);
    else if (snIsTmpCls(r->key.cmbLnkSetId) &&
             snAllLnkSetsAllowed(&snLnkSetCp, r->key.cmbLnkSetId))
        snDelTempDest(&snRteCp, &snLnkSetCp, r); // made for the TFC alone
}

} // namespace

void snChkLnkCong(SnLnkCb *l, SnRteInstCb *inst)
{
    QLen q = queued(l);
    // Thresholds are tried from the top, so a queue that jumps past p3QLen takes the link from 0
    // straight to 3. Each test also asks for a lower present level, so an onset is handled once.
    if (q > l->p3QLen && l->congPrior < 3) {
        snSetRteSetCong(inst, 3);
        snSetLnkCong(l, 3);
    } else if (q > l->p2QLen && l->congPrior < 2) {
        snSetLnkCong(l, 2);
        snSetRteSetCong(inst, 2);
    } else if (q > l->p1QLen && l->congPrior == 0) {
        snSetLnkCong(l, 1);
        snSetRteSetCong(inst, 1);
    } else if (l->congPrior > 0) {
        snSetRteSetCong(inst, l->congPrior); // counts toward the next report to the users
    }
}

void snChkLnkCongAbate(SnLnkCb *l)
{
    QLen q = queued(l);
    // Abatement waits until the queue is halfway down to the next lower threshold, which keeps a
    // level from flapping. With p0, p1 and p2 at 10, 20 and 40 the limits are 5 for level 0, 15
    // for level 1 and 30 for level 2. The lowest is tried first, so a drained queue clears in one
    // step.
    if (q <= l->p0QLen - l->p0QLen / 2 && l->congPrior > 0)
        snClrLnkCong(l, 0);
    else if (q <= l->p1QLen - (l->p1QLen - l->p0QLen) / 2 && l->congPrior > 1)
        snClrLnkCong(l, 1);
    else if (q <= l->p2QLen - (l->p2QLen - l->p1QLen) / 2 && l->congPrior == 3)
        snClrLnkCong(l, 2);
}

void snSetLnkCong(SnLnkCb *l, U8 level)
{
    // This path only raises the level; the upper bound also keeps the index into cnt within its
    // four entries.
    if (level <= l->congPrior || level > 3)
        return;
    l->congPrior = level;
    U32 *cnt[] = {&l->sts.cong0, &l->sts.cong1, &l->sts.cong2, &l->sts.cong3};
    (*cnt[level])++;
    if (!((snTaskOpts & SN_OPT_NO_FALSECONG) && level == 1))
        restartFalseCong(l);
    if (level != 3)
        return;
    l->cong = 1;
    SGetSysTime(&l->ticksLnkCong);
    bool any = eachBlock(l->key.lnkSetId, [l](SnLnkSetCb *s) {
        // Counted even when the set is already congested, because snClrLnkCong takes one off for
        // each link that leaves.
        s->nmbCongLnks++;
        // With two active links the first one gives 1 < 2 and stops here; the second gives 2 and
        // congests the set, which then counts toward its routes.
        if (s->cong || s->nmbCongLnks < s->nmbActLnks)
            return;
        s->cong = 1;
        if (!eachRoute(s->key.cmbLnkSetId, [l](SnRteCb *r) {
                r->nmbCongLnkSets++;
                if (r->cong || r->nmbCongLnkSets < r->nmbActvLnkSets)
                    return;
                r->cong = 1;
                sfc(SN_SFC_DSTINACC, r->key.dpc, l->opc, 0, r->swtchType);
            })) {
            snPrintf("snSetLnkCong failed");
            SLogError(ERRCLS_DEBUG, kSetNoRte, s->key.cmbLnkSetId, "snSetLnkCong failed");
        }
    });
    if (!any)
        SLogError(ERRCLS_DEBUG, kSetNoSet, l->key.lnkSetId, "snSetLnkCong failed");
}

void snClrLnkCong(SnLnkCb *l, U8 level)
{
    if (level > l->congPrior)
        return;
    // Restarts the TFC rhythm, so the next call of snSndXferCtrld after an abatement sends at
    // once.
    l->congCtr = 0;
    l->congPrior = level;
    if (level == 0)
        stopLnk(l, SN_TMR_FALSECONG);
    else if (!((snTaskOpts & SN_OPT_NO_FALSECONG) && level == 1))
        restartFalseCong(l);
    if (l->cong) {
        l->cong = 0;
        Ticks now = 0;
        SGetSysTime(&now);
        l->sts.durLnkCong += static_cast<U32>(now - l->ticksLnkCong);
        bool any = eachBlock(l->key.lnkSetId, [l](SnLnkSetCb *s) {
            // The guard keeps the count from passing below zero.
            if (s->nmbCongLnks > 0)
                s->nmbCongLnks--;
            if (!s->cong || s->nmbCongLnks >= s->nmbActLnks)
                return;
            s->cong = 0;
            if (!eachRoute(s->key.cmbLnkSetId, [l](SnRteCb *r) {
                    if (r->nmbCongLnkSets > 0)
                        r->nmbCongLnkSets--;
                    if (!r->cong || r->nmbCongLnkSets >= r->nmbActvLnkSets)
                        return;
                    r->cong = 0;
                    sfc(SN_SFC_DSTACC, r->key.dpc, l->opc, 0, r->swtchType);
                }))
                SLogError(ERRCLS_DEBUG, kClrNoRte, s->key.cmbLnkSetId, "snClrLnkCong failed");
        });
        if (!any)
            SLogError(ERRCLS_DEBUG, kClrNoSet, l->key.lnkSetId, "snClrLnkCong failed");
    }
    eachBlock(l->key.lnkSetId, [level](SnLnkSetCb *s) {
        SnRteCb *r = nullptr;
        snFindRte(&snRteCp, &r, s->key.cmbLnkSetId, 0, 0, 0, SN_KS_RTECMB);
        if (r != nullptr)
            snClrRteSetCong(r, level);
    });
}

void snSetRteSetCong(SnRteInstCb *inst, U8 level)
{
    if (inst == nullptr)
        return;
    SnRteCb *r = nullptr;
    snFindMaskedRte(&snRteCp, &r, inst->key.dpc, inst->key.opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    if (r == nullptr)
        return;
    // A new level restarts the count, so it is reported at once; an unchanged level is repeated on
    // the 9th, 17th and so on call.
    if (level != r->congPrior)
        r->congCnt = 0;
    r->congPrior = level;
    if (r->congCnt % 8 == 0)
        tellUsers(inst->key.dpc, inst->key.opc, SN_STA_CONG, level);
    r->congCnt++;
}

void snClrRteSetCong(SnRteCb *r, U8 level)
{
    if (level >= r->congPrior)
        return;
    r->congPrior = level;
    if (level < 3)
        r->cong = 0;
    usersCong(r, level);
}

void snSndXferCtrld(SnLnkCb *l, Dpc opc, Dpc dpc, U8 sls, U8 level)
{
    if (l->state != LNK_ACTIVE || l->blkd)
        return;
    // One TFC goes out for eight calls: the first, the ninth, the seventeenth. The call is counted
    // before the flow control check, so a turn that falls into flow control is skipped and not
    // made up.
    U16 was = l->congCtr++;
    if (was % 8 != 0 || snCp.flcFlg)
        return;
    AllPdus p{};
    p.xfer.pri = level;
    p.xfer.count = 1;
    p.xfer.dest[0] = dpc;
    Buffer *m = snEncPdu(l->opc, opc, SN_SI_SNM, l->ssf, l->msgPrior, sls, SN_TFC, l, &p);
    if (m == nullptr)
        return;
    l->sts.tfcTx++;
    if (l->flcLevel > 1) { // first in line once MTP2 takes messages again
        // The queue owns the message on success; on failure it has to be released here. The octet
        // and MSU counters are left alone, as nothing has been transmitted yet.
        if (SQueueFirst(m, &l->tq) != ROK)
            SPutMsg(m);
        return;
    }
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    // One octet is booked as SIO and the rest as SIF, so a length of 10 adds 9 and 1. The test
    // keeps an empty message from adding a huge unsigned number.
    l->sts.sifOctTx += static_cast<U32>(len > 0 ? len - 1 : 0);
    l->sts.sioOctTx++;
    l->sts.msuTx++;
    if (snHooks.sdtDatReq != nullptr)
        snHooks.sdtDatReq(&l->dataPst, l->spId, m);
    else
        SPutMsg(m);
}

void snSndRteSetCongTst(SnRteCb *r)
{
    // T16 starts before a link is looked for, so the level still steps down when no test can be
    // sent.
    snStartTmr(SN_TQ_RTE, r->timer, SN_RTE_TIMERS, reinterpret_cast<PTR>(r), SN_TMR_T16,
               &snCp.spCfg.tmr.t16);
    if (r->lnkArrayCnt == 0)
        snInitLnkArray(r);
    SnLnkSetCb *s = nullptr;
    SnLnkCb *l = nullptr;
    if (snFndBstLnk(r, &s, &l, 0, 255, 0, 0) != ROK || !(l->state == LNK_ACTIVE) || l->blkd ||
        l->inhbt || l->dis || snCp.flcFlg)
        return;
    AllPdus p{};
    // The test goes one priority below the level being tested: level 2 sends with priority 1.
    U8 pri = r->congPrior > 0 ? static_cast<U8>(r->congPrior - 1) : 0;
    Buffer *m = snEncPdu(l->opc, r->key.dpc, SN_SI_SNM, r->ssf, pri, 0, SN_RCT, l, &p);
    if (m == nullptr)
        return;
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    l->sts.sifOctTx += static_cast<U32>(len > 0 ? len - 1 : 0);
    l->sts.sioOctTx++;
    l->sts.msuTx++;
    if (snHooks.sdtDatReq != nullptr)
        snHooks.sdtDatReq(&l->dataPst, l->spId, m);
    else
        SPutMsg(m);
}

void snCongLnkTmr(PTR cb, S16 evnt)
{
    if (evnt == SN_TMR_FALSECONG)
        falseCong(reinterpret_cast<SnLnkCb *>(cb));
}

void snCongRteTmr(PTR cb, S16 evnt)
{
    SnRteCb *r = reinterpret_cast<SnRteCb *>(cb);
    if (evnt == SN_TMR_T16) {
        t16(r);
        return;
    }
    if (evnt != SN_TMR_T15 || r->congPrior == 0)
        return;
    // T15 sends the first test, and T16 carries the cycle on from there.
    if (accessible(r))
        snSndRteSetCongTst(r);
    else
        r->congPrior = 0;
}
