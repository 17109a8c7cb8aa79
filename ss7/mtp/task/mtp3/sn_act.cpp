// Link activation and link-set control as tables of state by event, and the link timers they
// run (T7 connection order, T17 restart delay, T33 connect supervision).

#include "mtp3/sn_act.h"

#include "mtp3/sn_codec.h"
#include "mtp3/sn_cong.h"
#include "mtp3/sn_li.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_lt.h"
#include "mtp3/sn_rr.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_sdt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmrev.h"

// Two table-driven state machines, one for a link and one for a link set, drive each other. An
// event enters through snLnkActEv or snLnkSetCntrl, the event and the current state pick a cell,
// and the cell sends MTP2 requests, moves timers and often raises a further event before it
// returns. Link cells ask the link set for replacements or report failures; link-set cells walk
// the set's links and activate or deactivate them. T7, T17 and T33 come back as events or repeated
// connects. Procedures outside are reached through snActOps and snTrafOps, whose entries may be
// null. snActInstall must run before timers or hooked events arrive.
SnActOps snActOps;

namespace {

// T7, T17 and T33 expire into snActLnkTmr; T32, T41 and T43 are started or stopped here, but
// snActInstall enters no expiry handler for them.
constexpr S16 kT7 = 7, kT17 = 17, kT32 = 32, kT33 = 33, kT41 = 41, kT43 = 43;
constexpr U16 kAlrmUp = 3, kAlrmDown = 4;
constexpr Reason kDiscImpossible = 10, kDiscDeact = 13;
// Message codes passed to the sendConMsg hook: the answers CSS, CNS and CNP to a connection order,
// and the order DLC itself.
constexpr U8 kCss = 40, kCns = 56, kCnp = 72, kDlc = 24;
// Repeats after the first connect request, so up to four requests go out for one activation.
constexpr S32 kConRetries = 3;

using Cell = void (*)(SnLnkCb *, U8);

void stop(SnLnkCb *l, S16 evnt) { snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, evnt); }
void start(SnLnkCb *l, S16 evnt, const TmrCfg *t) { snStartLnkTmr(l, evnt, t); }

// The link state changes in these procedures go through here, so the checkpoint follows each one;
// a direct assignment would leave the checkpointed state behind.
void setState(SnLnkCb *l, U8 state)
{
    l->state = state;
    snSendCheckpoint(CHKPT_LNK, CHKPT_P_STATE, static_cast<U32>(snLnkNmb(l)), l->state, 0, 0);
}
void alarm(SnLnkCb *l, U16 a) { snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, a); }

// Returns block 0 of the set, which stands for the whole set when a column of kSet is chosen; null
// when the set is unknown.
SnLnkSetCb *setOf(U16 id)
{
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, 0, 0, id, 0, SN_KS_SET);
    return s;
}
void setEvt(SnLnkCb *l, U8 e) { (void)snLnkSetCntrl(l->key.lnkSetId, e); }

// Japanese links use the emergency connect modes whatever their emerg flag says.
bool emergMode(const SnLnkCb *l) { return l->emerg || SN_ISJAPAN(l->lnkType); }

void conReq(SnLnkCb *l, U8 mode)
{
    if (snSdtConReq(&l->ctrlPst, l->spId, mode) != ROK)
        snPrintf("Connect request for link %d failed", snLnkNmb(l));
}
// T41 and discType are set before the request goes out, because selector 2 calls MTP2 directly and
// whatever it does runs inside this call.
void discReq(SnLnkCb *l, Reason r)
{
    start(l, kT41, &l->tmr.t41);
    l->discType = r;
    if (snSdtDiscReq(&l->ctrlPst, l->spId, r) != ROK)
        snPrintf("Disconnect request for link %d failed", snLnkNmb(l));
}
// Status values as the cells use them: 0 local processor outage, 1 recovered, 2 emergency on, 3
// emergency off.
void staReq(SnLnkCb *l, U32 status) { (void)snSdtStaReq(&l->ctrlPst, l->spId, 0, status); }

// The alarm is raised only when the flag was set, so cells may call this on every way down without
// reporting an unblocking twice.
void clearRemBlk(SnLnkCb *l)
{
    if (!l->remBlkd)
        return;
    l->remBlkd = 0;
    alarm(l, SN_ALRM_RMTUNBLKD);
}

// Without a hook the result is RFAILED, so callers take the same path as for a message that could
// not be routed.
S16 conMsg(SnLnkCb *l, U8 code)
{
    return snActOps.sendConMsg != nullptr ? snActOps.sendConMsg(l, code) : RFAILED;
}

// cells of the link machine

void ignore(SnLnkCb *, U8) {}
void error(SnLnkCb *l, U8 e) { snPrintf("LnkActCntrl state/event error (%d/%d)", l->state, e); }

// With a data-link identity the link first connects in DLC mode with conOrd set. The sequence is
// then: connected sends DLC and waits under T7, CSS leads to connOk and a second connect, and the
// next confirm finds conOrd clear and starts the link test. Without an identity a single normal or
// emergency connect is enough.
void activate(SnLnkCb *l, U8)
{
    U8 mode;
    if (l->lnkId != 0) {
        l->conOrd = 1;
        mode = SN_CON_DLC;
    } else {
        // without a data-link identity no connection order can be pending (a new link starts
        // with the acknowledgement marked)
        l->conOrdAck = 0;
        mode = emergMode(l) ? SN_CON_EMERG : SN_CON_NORM;
    }
    l->retryCounter = 0;
    setState(l, LNK_ACTIVATING);
    start(l, kT33, &l->tmr.t33);
    conReq(l, mode);
}

// Sends nothing to MTP2. On a disabled link it sets lnkToBeEnb, which stopActivation later answers
// by rerouting the traffic and snSetLnkActive by sending the retrieval queue.
void reactivateFailed(SnLnkCb *l, U8)
{
    l->flags = 0;
    if (l->dis)
        l->lnkToBeEnb = 1;
}

// the routes over the link set's blocks, up to the first available one, lose their access when
// no other link set reaches them
void routesUnreachable(SnLnkCb *l)
{
    // Index i walks the set's blocks, one per combined link set, and k the routes over that
    // combined link set; either walk ends when the lookup leaves its pointer null.
    for (U16 i = 0;; i++) {
        SnLnkSetCb *b = nullptr;
        snFindLnkSet(&snLnkSetCp, &b, 0, 0, l->key.lnkSetId, i, SN_KS_SET);
        if (b == nullptr || b->state == 0)
            return;
        for (U16 k = 0;; k++) {
            SnRteCb *r = nullptr;
            snFindRte(&snRteCp, &r, b->key.cmbLnkSetId, 0, 0, k, SN_KS_RTECMB);
            if (r == nullptr)
                break;
            // Only routes now marked accessible (state 1) are changed, so a route already down
            // sends no second checkpoint.
            if (r->state == 1 && !snChkSPAccess(r, l->key.lnkSetId)) {
                r->state = 0;
                snSendRteStateCheckpoint(r);
            }
        }
    }
}

void stopActivation(SnLnkCb *l, U8)
{
    stop(l, kT7);
    stop(l, kT32);
    stop(l, kT33);
    l->sltStart = 0;
    l->T32Flg = 0;
    discReq(l, kDiscDeact);
    clearRemBlk(l);
    S16 other = ROK;
    // Asked while this link is not yet INACTIVE, so activateOne cannot pick the link being
    // stopped. During a whole-set deactivation deActLSet suppresses the search, which would
    // otherwise bring up links that are about to be taken down.
    if (!l->deActLSet)
        other = snLnkSetCntrl(l->key.lnkSetId, SN_LS_ACTOTHER);
    if (l->lnkToBeEnb) {
        l->lnkToBeEnb = 0;
        if (snTrafOps.rerouteTraffic != nullptr)
            snTrafOps.rerouteTraffic(l);
    }
    setState(l, LNK_INACTIVE);
    alarm(l, kAlrmDown);
    if (other == 30) // no other link could be taken: this one is available again
        (void)snLnkSetCntrl(l->key.lnkSetId, SN_LS_ACTOTHER);
    routesUnreachable(l);
}

void deactivateActive(SnLnkCb *l, U8)
{
    if (l->lnkToBeEnb) {
        snPrintf("snDeactLnkSt2 failed");
        return;
    }
    discReq(l, kDiscDeact);
    // A blocked or inhibited link goes straight to INACTIVE. Otherwise the state is left alone
    // here: flag bit 0 is set, the link set looks for replacements, and the lnkFailed hook takes
    // over.
    if (l->blkd || l->inhbt || l->remBlkd || l->locBlkd) {
        clearRemBlk(l);
        setState(l, LNK_INACTIVE);
        alarm(l, kAlrmDown);
        return;
    }
    l->flags |= 1;
    if (!l->deActLSet)
        setEvt(l, SN_LS_LNKFAIL);
    if (snActOps.lnkFailed != nullptr)
        snActOps.lnkFailed(l);
}

void connOk(SnLnkCb *l, U8)
{
    stop(l, kT7);
    setState(l, LNK_ACTIVATING);
    start(l, kT33, &l->tmr.t33);
    conReq(l, emergMode(l) ? SN_CON_EMERG_DLC : SN_CON_NORM_DLC);
}

// Leaves through the deactivate event, so stopActivation stops T7 and asks the link set for
// another link.
void connNotOk(SnLnkCb *l, U8)
{
    l->firstFail = 0;
    snPrintf("Deactivating link %d due to ConnectionNotSuccessful!", snLnkNmb(l));
    snLnkActEv(l, SN_LA_DEACT);
}

// Unlike connNotOk, this ends in INACTIVE directly and does not ask the link set for another link.
void connImpossible(SnLnkCb *l, U8)
{
    stop(l, kT7);
    setState(l, LNK_INACTIVE);
    alarm(l, kAlrmDown);
    l->conOrd = l->conOrdAck = l->firstFail = 0;
    snPrintf("Link %d disconnected due to ConnectionImpossible!", snLnkNmb(l));
    discReq(l, kDiscImpossible);
}

void restartEnds(SnLnkCb *l, U8)
{
    if (snActOps.lnkFailed != nullptr)
        snActOps.lnkFailed(l);
}

void emergOn(SnLnkCb *l, U8) { l->emerg = 1; }
void emergOff(SnLnkCb *l, U8) { l->emerg = 0; }
// While activating, the connect request with its mode has already gone out, so MTP2 is told
// separately. In the other states the flag alone is kept and emergMode reads it at the next
// connect.
void emergOnAct(SnLnkCb *l, U8) { l->emerg = 1; staReq(l, 2); }
void emergOffAct(SnLnkCb *l, U8) { l->emerg = 0; staReq(l, 3); }

void locBlk(SnLnkCb *l, U8)
{
    l->locBlkd = 1;
    start(l, kT43, &l->tmr.t43);
    staReq(l, 0);
}
void locUnblk(SnLnkCb *l, U8)
{
    l->locBlkd = 0;
    start(l, kT43, &l->tmr.t43);
    staReq(l, 1);
}

// The order is accepted by connecting first; conOrdAck makes connected send the CSS once MTP2
// confirms.
void answerOrder(SnLnkCb *l, U8)
{
    setState(l, LNK_ACTIVATING);
    start(l, kT33, &l->tmr.t33);
    l->conOrdAck = 1;
    conReq(l, SN_CON_DLC);
}
// Both ends have ordered: this end drops its own order and becomes the answering side, so the next
// confirm sends CSS instead of DLC.
void orderWhileActivating(SnLnkCb *l, U8)
{
    l->conOrdAck = 1;
    l->conOrd = 0;
}

// another link to the same adjacent point and OPC that is inactive
bool otherInactive(const SnLnkCb *l)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
        const SnLnkCb *o = snLnkLstPtr[i];
        if (o != nullptr && o != l && o->adjDpc == l->adjDpc && o->opc == l->opc &&
            o->state == LNK_INACTIVE)
            return true;
    }
    return false;
}
// The answer depends on the neighbour's other links: CNS when another link to the same point and
// OPC is inactive, CNP when there is none.
void refuseOrder(SnLnkCb *l, U8)
{
    if (conMsg(l, otherInactive(l) ? kCns : kCnp) == ROK)
        l->sts.cnsTx++; // the answers to an order share one count here
}
// Both ends sent DLC and wait for an answer. With opc 100 and adjDpc 200 this end yields, answers
// CSS and connects; the end with opc 200 returns and keeps its T7 running.
void orderCollision(SnLnkCb *l, U8)
{
    if (l->opc >= l->adjDpc)
        return; // the higher point code waits for the other end's answer
    stop(l, kT7);
    if (conMsg(l, kCss) != ROK) {
        snPrintf("Deactivating link %d due to M_CSS routing failure!", snLnkNmb(l));
        snLnkActEv(l, SN_LA_DEACT);
        return;
    }
    l->sts.cssTx++;
    setState(l, LNK_ACTIVATING);
    start(l, kT33, &l->tmr.t33);
    l->conOrd = 0;
    conReq(l, emergMode(l) ? SN_CON_EMERG_DLC : SN_CON_NORM_DLC);
}

// One confirm serves several steps, told apart by flags tested in order: conOrd (send the order),
// conOrdAck (send the answer and connect again), then a finished connection. Each flag is cleared
// before its message goes out, so the next confirm moves on to the next step.
void connected(SnLnkCb *l, U8)
{
    stop(l, kT33);
    if (l->conOrd) {
        l->conOrd = 0;
        // State and T7 are set before the order is sent, so if sending fails the deactivate event
        // runs from the connection-order state and stops T7 again.
        setState(l, LNK_CONORD);
        start(l, kT7, &l->tmr.t7);
        if (conMsg(l, kDlc) != ROK) {
            snPrintf("Deactivating link %d due to M_DLC routing failure!", snLnkNmb(l));
            snLnkActEv(l, SN_LA_DEACT);
            return;
        }
        l->sts.dlcTx++;
        return;
    }
    if (l->conOrdAck) {
        l->conOrdAck = 0;
        if (conMsg(l, kCss) == ROK) {
            l->sts.cssTx++;
            start(l, kT33, &l->tmr.t33);
            conReq(l, emergMode(l) ? SN_CON_EMERG_DLC : SN_CON_NORM_DLC);
            return;
        }
        if (l->lnkId != 0) {
            snPrintf("Deactivating link %d due to M_CSS 2 routing failure!", snLnkNmb(l));
            snLnkActEv(l, SN_LA_DEACT);
            return;
        }
        // an order answered on a link without a data-link identity whose CSS cannot be
        // routed (the neighbour not yet accessible): it is connected, and goes on as any
        // connected link
    }
    // A test already running must not be started twice by a repeated confirm.
    if (l->sltStart) {
        snPrintf("snConnSt1 failed");
        return;
    }
    // Japanese links go into service without the signalling link test.
    if (SN_ISJAPAN(l->lnkType)) {
        snSetLnkActive(l, "LINK_CONNECT");
        return;
    }
    if (l->remBlkd) {
        setState(l, LNK_ACTIVE);
        return;
    }
    l->T32Flg = 1;
    l->sltStart = 1;
    if (snActOps.startLnkTst != nullptr)
        snActOps.startLnkTst(l);
}

// The link stays ACTIVATING while T17 runs, so an activate event arriving meanwhile is ignored by
// the table.
void discActivating(SnLnkCb *l, U8)
{
    stop(l, kT32);
    stop(l, kT33);
    l->conOrdAck = l->sltStart = l->T32Flg = l->conOrd = 0;
    start(l, kT17, &l->tmr.t17); // firstFail tells its first expiry from its second
}

void discActive(SnLnkCb *l, U8)
{
    // A link that may carry traffic is handed to the lnkFailed hook first, and only then does the
    // link set look for a replacement.
    if (!l->blkd && !l->inhbt) {
        l->discInd = 1;
        if (snActOps.lnkFailed != nullptr)
            snActOps.lnkFailed(l);
        setEvt(l, SN_LS_LNKINACT);
        return;
    }
    clearRemBlk(l);
    // With option bit 0x02 set in snTaskOpts, the local blocking outlives the disconnection.
    if (l->locBlkd && !(snTaskOpts & 0x02)) {
        l->locBlkd = 0;
        alarm(l, 62);
    }
    setState(l, LNK_INACTIVE);
    alarm(l, kAlrmDown);
    // The link is retried at once; the exception is a link of port type 1 while this point is
    // isolated, which availForAct refuses too.
    if (l->portType != 1 || !snCp.isolated)
        snLnkActEv(l, SN_LA_ACT);
}

void discFailed(SnLnkCb *l, U8)
{
    l->flags = 0;
    l->discInd = 1;
    clearRemBlk(l);
}

void discConOrd(SnLnkCb *l, U8)
{
    stop(l, kT7);
    setState(l, LNK_INACTIVE);
    l->firstFail = l->conOrd = l->conOrdAck = 0;
    alarm(l, kAlrmDown);
    setEvt(l, SN_LS_LNKINACT);
}

void sltm(SnLnkCb *l, U8) { snSltmRx(l); }
void sltaSt1(SnLnkCb *l, U8) { snSltaRxSt1(l); }
void sltaSt2(SnLnkCb *l, U8) { snSltaRxSt2(l); }

// Rows are events and columns the numeric link states, so a new event or state value must keep
// this order. The cell runs with the state still unchanged.
const Cell kLnk[SN_LA_EVENTS][8] = {
    /* 0 activate */ {activate, ignore, ignore, reactivateFailed, ignore, error, error, error},
    /* 1 deactivate */
    {ignore, stopActivation, deactivateActive, stopActivation, stopActivation, error, error, error},
    /* 2 CSS */ {ignore, ignore, ignore, ignore, connOk, ignore, ignore, ignore},
    /* 3 CNS */ {ignore, ignore, ignore, ignore, connNotOk, ignore, ignore, ignore},
    /* 4 CNP */ {ignore, ignore, ignore, ignore, connImpossible, ignore, ignore, ignore},
    /* 5 restart ends */ {ignore, restartEnds, ignore, ignore, ignore, ignore, ignore, ignore},
    /* 6 emergency */ {emergOn, emergOnAct, emergOn, emergOn, emergOn, emergOn, ignore, ignore},
    /* 7 emergency ends */
    {emergOff, emergOffAct, emergOff, emergOff, emergOff, emergOff, ignore, ignore},
    /* 8 processor outage */ {ignore, ignore, locBlk, ignore, ignore, ignore, ignore, ignore},
    /* 9 recovered */ {locUnblk, ignore, locUnblk, locUnblk, ignore, ignore, ignore, ignore},
    /* 10 DLC */
    {answerOrder, orderWhileActivating, ignore, refuseOrder, orderCollision, error, error, error},
    /* 11 connected */ {error, connected, ignore, error, error, error, error, error},
    /* 12 disconnected */
    {ignore, discActivating, discActive, discFailed, discConOrd, error, error, error},
    /* 13 SLTM */ {ignore, sltm, sltm, ignore, ignore, ignore, ignore, ignore},
    /* 14 SLTA */ {ignore, sltaSt1, sltaSt2, ignore, ignore, ignore, ignore, ignore},
};

// link-set cells; links visited by priority, then index, until a priority without links

template <typename F> void eachLnk(U16 setId, F f)
{
    // The walk ends at the first priority with no link: with links at priorities 0 and 2 only,
    // those at 2 are not reached. The callback returns false to stop early.
    for (U8 prior = 0;; prior++) {
        SnLnkCb *l = nullptr;
        snFindLnk(&snLnkCp, &l, setId, prior, 0);
        if (l == nullptr)
            return;
        // The pointer is nulled before each lookup, so a miss ends the loop instead of visiting
        // the previous link again.
        for (U16 i = 0; l != nullptr; l = nullptr, snFindLnk(&snLnkCp, &l, setId, prior, ++i))
            if (!f(l))
                return;
        // Without this the U8 priority would wrap from 255 to 0 and the walk would start over.
        if (prior == 0xFF)
            return;
    }
}

bool availForAct(const SnLnkCb *l)
{
    return l->state == LNK_INACTIVE && !l->dis && !l->blkd && !l->inhbt &&
           !(l->portType == 1 && snCp.isolated);
}

// Activates as many links as are missing: with a minimum of 3 and 1 active, two are started. A
// started link counts at once, although its connection is still pending. A minimum of 0 means
// nothing is activated.
S16 fill(SnLnkSetCb *s, U8 e)
{
    SetNmbActLnks(s);
    if (s->minNmbActLnk == 0 || s->nmbActLnks >= s->minNmbActLnk)
        return ROK;
    U16 missing = static_cast<U16>(s->minNmbActLnk - s->nmbActLnks);
    eachLnk(s->key.lnkSetId, [&](SnLnkCb *l) {
        if (e == SN_LS_ACT && l->dis) {
            l->dis = 0;
            snSendCheckpoint(CHKPT_LNK, 7, static_cast<U32>(snLnkNmb(l)), 0, 0, 0);
        }
        if (missing > 0 && availForAct(l)) {
            snLnkActEv(l, SN_LA_ACT);
            missing--;
        }
        // The activate event goes on after enough links are started, so the remaining disabled
        // links also lose their dis mark; the restart event stops there.
        return missing > 0 || e == SN_LS_ACT;
    });
    return ROK;
}

S16 deactAll(SnLnkSetCb *s, U8)
{
    eachLnk(s->key.lnkSetId, [](SnLnkCb *l) {
        // Set before the deactivation so that no replacement search picks this link up again.
        // deActLSet is true only during the nested event, which keeps stopActivation and
        // deactivateActive from asking for substitutes.
        l->dis = 1;
        snSendCheckpoint(CHKPT_LNK, 7, static_cast<U32>(snLnkNmb(l)), 1, 0, 0);
        l->deActLSet = 1;
        snLnkActEv(l, SN_LA_DEACT);
        l->deActLSet = 0;
        return true;
    });
    return ROK;
}

S16 restartEndAll(SnLnkSetCb *s, U8)
{
    eachLnk(s->key.lnkSetId, [](SnLnkCb *l) {
        snLnkActEv(l, SN_LA_RSTEND);
        return true;
    });
    return ROK;
}

// Takes down at most one link per event, the last active one in the walk and so the one with the
// highest priority number. With a minimum of 2 and 3 active, one link goes.
S16 trim(SnLnkSetCb *s, U8)
{
    SetNmbActLnks(s);
    if (s->minNmbActLnk == 0 || s->nmbActLnks <= s->minNmbActLnk)
        return ROK;
    SnLnkCb *last = nullptr;
    eachLnk(s->key.lnkSetId, [&](SnLnkCb *l) {
        if (l->state == LNK_ACTIVE)
            last = l;
        return true;
    });
    if (last == nullptr) {
        snPrintf("snLnkActSt0 failed");
        return ROK;
    }
    snPrintf("Deactivating link %d due to too many links active!", snLnkNmb(last));
    snLnkActEv(last, SN_LA_DEACT);
    return ROK;
}

// the blocks of a link set (one per combined link set it belongs to)
template <typename F> void eachBlock(U16 setId, F f)
{
    for (U16 i = 0;; i++) {
        SnLnkSetCb *b = nullptr;
        snFindLnkSet(&snLnkSetCp, &b, 0, 0, setId, i, SN_KS_SET);
        if (b == nullptr || !f(b))
            return;
    }
}

S16 makeAvailThenTrim(SnLnkSetCb *s, U8 e)
{
    eachBlock(s->key.lnkSetId, [](SnLnkSetCb *b) {
        if (b->state == 0)
            return false;
        // Such a block stays unavailable although a link is up, and the walk continues with the
        // next one.
        if (b->tfpFlg || b->tfrFlg)
            return true; // route management decides for these
        b->state = 0;
        Ticks now = 0;
        SGetSysTime(&now);
        // Adds the time since the block became unavailable; snLnkSetCntrl took that start stamp
        // when the last active link went.
        b->sts.durLnkSetUnav += now - b->ticksLnkSetUnav;
        b->sts.stopLnkSetFail++;
        return true;
    });
    return trim(s, e);
}

// Acts only when no link is active: with a minimum of 2 and one link still active nothing is
// started. Otherwise it starts one link, or up to the configured minimum.
S16 replace(SnLnkSetCb *s, bool one)
{
    SetNmbActLnks(s);
    if (s->minNmbActLnk == 0 || s->nmbActLnks > 0)
        return ROK;
    U16 left = one ? 1 : s->minNmbActLnk;
    eachLnk(s->key.lnkSetId, [&](SnLnkCb *l) {
        if (availForAct(l)) {
            snLnkActEv(l, SN_LA_ACT);
            left--;
        }
        return left > 0;
    });
    return ROK;
}
S16 replaceFailed(SnLnkSetCb *s, U8) { return replace(s, false); }
S16 replaceOne(SnLnkSetCb *s, U8) { return replace(s, true); }

S16 activateOne(SnLnkSetCb *s, U8)
{
    SetNmbActLnks(s);
    if (s->minNmbActLnk == 0 || s->nmbActLnks >= s->minNmbActLnk)
        return ROK;
    bool found = false;
    eachLnk(s->key.lnkSetId, [&](SnLnkCb *l) {
        // Looser than availForAct: a blocked or inhibited link may be chosen here.
        if (l->state == LNK_INACTIVE && !l->dis && !(l->portType == 1 && snCp.isolated)) {
            snLnkActEv(l, SN_LA_ACT);
            found = true;
        }
        return !found;
    });
    // 30 tells stopActivation that no link could be taken, which makes it ask again once its own
    // link is INACTIVE.
    return found ? ROK : 30;
}

template <U8 E> S16 toEveryLnk(SnLnkSetCb *s, U8)
{
    eachLnk(s->key.lnkSetId, [](SnLnkCb *l) {
        snLnkActEv(l, E);
        return true;
    });
    return ROK;
}

S16 nothing(SnLnkSetCb *, U8) { return ROK; }

using SetCell = S16 (*)(SnLnkSetCb *, U8);
// Column 0 is an available link set, column 1 an unavailable one, judged by the set's first block.
const SetCell kSet[SN_LS_EVENTS][2] = {
    /* 0 activate */ {fill, fill},
    /* 1 deactivate */ {deactAll, nothing},
    /* 2 restart begins */ {fill, nothing},
    /* 3 restart ends */ {restartEndAll, nothing},
    /* 4 link active */ {trim, makeAvailThenTrim},
    /* 5 link failed */ {replaceFailed, replaceFailed},
    /* 6 link inactive */ {replaceOne, replaceOne},
    /* 7 activate another */ {activateOne, activateOne},
    /* 8 emergency */ {toEveryLnk<SN_LA_EMERG>, toEveryLnk<SN_LA_EMERG>},
    /* 9 emergency ends */ {toEveryLnk<SN_LA_EMERGEND>, toEveryLnk<SN_LA_EMERGEND>},
};

void t33(SnLnkCb *l)
{
    if (l->state == LNK_ACTIVE) {
        snPrintf("Ignoring T33 for link %d, already ACTIVE", snLnkNmb(l));
        return;
    }
    if (l->state != LNK_ACTIVATING) {
        snPrintf("Ignoring T33 for link %d, state %d", snLnkNmb(l), l->state);
        return;
    }
    // Activation sets the counter to 0 and connOk does not, so both connects of an ordered link
    // share the three repeats. On the next expiry the counter becomes 4, and neither request nor
    // timer follows.
    if (l->retryCounter >= kConRetries) {
        l->retryCounter = kConRetries + 1;
        snPrintf("MTP3 connection request limit reached");
        return;
    }
    l->retryCounter++;
    U8 mode;
    // Repeats the step that is pending: DLC mode while an order or its answer is outstanding, the
    // final connect once neither is.
    if (l->lnkId != 0)
        mode = (l->conOrd || l->conOrdAck) ? SN_CON_DLC
                                            : (emergMode(l) ? SN_CON_EMERG_DLC : SN_CON_NORM_DLC);
    else
        mode = emergMode(l) ? SN_CON_EMERG : SN_CON_NORM;
    start(l, kT33, &l->tmr.t33);
    conReq(l, mode);
}

void t17(SnLnkCb *l)
{
    if (!l->firstFail) { // first expiry: try the link again
        l->firstFail = 1;
        // The activate event is ignored in ACTIVATING, so without this step the retry would be
        // lost.
        if (l->state == LNK_ACTIVATING)
            setState(l, LNK_INACTIVE);
        snLnkActEv(l, SN_LA_ACT);
        return;
    }
    l->firstFail = 0;
    clearRemBlk(l);
    setState(l, LNK_INACTIVE);
    alarm(l, kAlrmDown);
    setEvt(l, SN_LS_ACTOTHER);
}

} // namespace

// Cells call back into this function and into snLnkSetCntrl, so the link's state may differ after
// any nested event; code following one must not rely on the earlier state. The range check guards
// the table index.
void snLnkActEv(SnLnkCb *l, U8 evnt)
{
    if (l == nullptr || evnt >= SN_LA_EVENTS || l->state > LNK_UNBND) {
        SLogError(ERRCLS_DEBUG, ESN_INTERNAL, evnt, "snLnkActCntrl invalid event");
        return;
    }
    kLnk[evnt][l->state](l, evnt);
}

void snLnkActCntrl(S16 lnkNmb, U8 evnt)
{
    if (snLnkLstPtr == nullptr || lnkNmb < 0 || lnkNmb >= static_cast<S32>(snCp.spCfg.nmbDLSap) ||
        snLnkLstPtr[lnkNmb] == nullptr) {
        snPrintf("snLnkActCntrl invalid lnkNmb");
        return;
    }
    snLnkActEv(snLnkLstPtr[lnkNmb], evnt);
}

// Returns the cell's result (ROK, or 30 when no other link could be taken), or 31 for an unknown
// set or event.
S16 snLnkSetCntrl(U16 lnkSetId, U8 evnt)
{
    SnLnkSetCb *s = setOf(lnkSetId);
    if (s == nullptr || evnt >= SN_LS_EVENTS) {
        SLogError(ERRCLS_DEBUG, 12332, lnkSetId, "snLnkSetCntrl: link set not found");
        return 31;
    }
    S16 r = kSet[evnt][s->state != 0 ? 1 : 0](s, evnt);
    SetNmbActLnks(s);
    if (s->nmbActLnks == 0) // no active link left: every block of the set unavailable
        eachBlock(lnkSetId, [](SnLnkSetCb *b) {
            // Only the change to unavailable takes the time stamp and counts a failure; later
            // events on a set already down leave both alone.
            if (b->state == 0) {
                b->state = 1;
                SGetSysTime(&b->ticksLnkSetUnav);
                b->sts.strtLnkSetFail++;
            }
            return true;
        });
    return r;
}

// Final step into service, from the link test or directly for a Japanese link. A blocked or
// inhibited link also becomes ACTIVE, but the lnkInServ hook is not called for it.
void snSetLnkActive(SnLnkCb *l, const char *from)
{
    l->sltStart = 0;
    l->T32Flg = 0;
    stop(l, kT32);
    // through the congestion bookkeeping: a level zeroed here alone would leave the link set's
    // count and the route's level raised, and the users would never hear that it ended
    snClrLnkCong(l, 0);
    bool usable = !l->blkd && !l->inhbt;
    // The hook may run further events on this link; the saved state shows whether it was moved
    // elsewhere meanwhile.
    U8 was = l->state;
    if (usable && snActOps.lnkInServ != nullptr)
        snActOps.lnkInServ(l);
    // link availability may have found the link set full and taken this link down again
    if (l->state != was && l->state != LNK_ACTIVE)
        return;
    snPrintf("Setting link %d ACTIVE from %s", snLnkNmb(l), from);
    setState(l, LNK_ACTIVE);
    alarm(l, kAlrmUp);
    // The state is already ACTIVE here, so the link set's recount can include this link.
    if (snActOps.lnkInServ == nullptr) // no route control: the link set is told here
        setEvt(l, SN_LS_LNKACT);
    if (!usable || !l->lnkToBeEnb) {
        snStartTx(l);
        return;
    }
    l->lnkToBeEnb = 0;
    Buffer *m = nullptr;
    // The flow-control level is tested before a message is taken off, so when it reaches 2 the
    // rest stay queued. The header is decoded only as a check: an undecodable message raises an
    // alarm and is freed, the others pass to snTxDirect, which takes the buffer.
    while (l->flcLevel < 2 && SDequeueFirst(&m, &l->rtq) == ROK && m != nullptr) {
        PduHdr h{};
        if (snDecPduHdr(m, l->lnkType, l->dpcLen, &h) != ROK) {
            snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, SN_ALRM_INVDATA);
            SPutMsg(m);
        } else {
            (void)snTxDirect(l, m);
        }
        m = nullptr;
    }
    snStartTx(l);
}

void snActLnkTmr(PTR cb, S16 evnt)
{
    SnLnkCb *l = reinterpret_cast<SnLnkCb *>(cb);
    switch (evnt) {
    case kT33:
        t33(l);
        break;
    case kT17:
        t17(l);
        break;
    // An order left unanswered is treated as a deactivation, so the link set is asked for another
    // link.
    case kT7: // the connection order was not answered
        snPrintf("Deactivating link %d due to T7 expiration!", snLnkNmb(l));
        snLnkActEv(l, SN_LA_DEACT);
        break;
    default:
        SLogError(ERRCLS_DEBUG, 12950, evnt, "MTP3: link timer expired with no procedure");
        break;
    }
}

// Routes the link queue's expiries to snCbTmrEvnt, which finds the handler by timer number in
// snLnkTmrFns; a timer added to snActLnkTmr must be listed in kT1 too.
void snActInstall(void)
{
    snHooks.lnkActEvt = snLnkActEv;
    snTmrEvnt[SN_TQ_LNK] = snCbTmrEvnt;
    const S16 kT1[] = {kT7, kT17, kT33};
    for (S16 t : kT1)
        snLnkTmrFns[t] = snActLnkTmr;
}
