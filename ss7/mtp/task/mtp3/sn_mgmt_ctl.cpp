// The layer manager's control, status and statistics requests: checked in order, each refusal
// with its own number, then the action or the copy of the element's state or counters.

#include "mtp3/sn_mgmt_ctl.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_lac.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_lt.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_sdt.h"

#include <string.h>

namespace {

constexpr S16 kT40 = 40, kT43 = 43;
constexpr U8 kPLocBlk = 2;
constexpr U16 kAlrmLocBlkd = 61, kAlrmLocUnblkd = 62;

void chk(SnLnkCb *l, U8 prop, U32 v)
{
    snSendCheckpoint(CHKPT_LNK, prop, static_cast<U32>(snLnkNmb(l)), v, 0, 0);
}

// the header checks every request makes: message type, then entity and instance
S16 hdrCheck(const SnMngmt *m, U8 type, ErrCode eType, ErrCode eEnt, bool inst)
{
    if (m->hdr.msgType != type) {
        SError(eType, m->hdr.msgType);
        return SN_BAD_TYPE;
    }
    if (m->hdr.entId.ent != ENTSN) {
        SError(eEnt, m->hdr.entId.ent);
        return SN_BAD_ENT;
    }
    // The instance is compared for control requests; status and statistics requests pass inst as
    // false.
    if (inst && m->hdr.entId.inst != snInit.inst) {
        SError(eEnt, m->hdr.entId.inst);
        return SN_BAD_INST;
    }
    return SN_OK;
}

// the link numbered elmntInst1: SN_OK with *l set, or the refusal
S16 lnkOf(const SnMngmt *m, SnLnkCb **l)
{
    S16 n = m->hdr.elmId.elmntInst1;
    *l = nullptr;
    // The number is signed, so a negative one is refused before it can index the list. A number
    // out of range and an empty slot below get different refusals.
    if (n < 0 || n >= static_cast<S16>(snCp.spCfg.nmbDLSap) || snLnkLstPtr == nullptr)
        return SN_BAD_LNKNUM;
    *l = snLnkLstPtr[n];
    return *l == nullptr ? SN_NO_LNK : SN_OK;
}

// Looks the set up by its identifier alone. Status and statistics of a link set are taken from
// this one block.
SnLnkSetCb *firstBlock(U16 lnkSetId)
{
    SnLnkSetCb *b = nullptr;
    snFindLnkSet(&snLnkSetCp, &b, 0, 0, lnkSetId, 0, SN_KS_SET);
    return b;
}

// An originating code of 0 stands for the node's own first point code, so a request may leave it
// out.
SnRteCb *rteOf(Dpc dpc, Dpc opc)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc == 0 ? snCp.spCfg.spCode1 : opc, SN_DIR_REMOTE, 0,
              SN_KS_DPC);
    return r;
}

void staReq(SnLnkCb *l, U32 st) { (void)snSdtStaReq(&l->ctrlPst, l->spId, 0, st); }

// the actions on one link (element 5, subaction 1)
S16 lnkAction(U8 action, SnLnkCb *l)
{
    S16 id = l->spId;
    switch (action) {
    case SN_AC_ENA:
        if (!l->dis) {
            snPrintf("Link already enabled!");
            return SN_OK;
        }
        snPrintf("Link %d manually enabled", id);
        snLnkActEv(l, SN_LA_ACT);
        l->dis = 0;
        chk(l, SN_CHK_DIS, 0);
        // Enabling also lifts a block, and both changes are checkpointed.
        l->locBlkd = l->blkd = 0;
        chk(l, kPLocBlk, 0);
        return SN_OK;
    case SN_AC_DIS:
        if (l->dis) {
            snPrintf("Link already disabled!");
            return SN_OK;
        }
        // Set before the deactivation event, so whatever that event runs already finds the link
        // disabled.
        l->dis = 1;
        chk(l, SN_CHK_DIS, 1);
        snPrintf("Link %d manually disabled", id);
        snLnkActEv(l, SN_LA_DEACT);
        return SN_OK;
    case SN_AC_RMV:
        snPrintf("Link %d manually removed", id);
        // The one action whose outcome can turn into SN_REFUSED.
        return snRmvLnk(l) == ROK ? SN_OK : SN_REFUSED;
    case SN_AC_INH:
        snLnkAvEv(l, SN_LAC_LOCINH);
        return SN_OK;
    case SN_AC_UNINH:
        snLnkAvEv(l, SN_LAC_UNINHREQ);
        return SN_OK;
    case SN_AC_BIND: {
        l->dis = 0;
        chk(l, SN_CHK_DIS, 0);
        // The timer is started before the bind is requested. A failed request is logged and still
        // answered with SN_OK, and the timer keeps running.
        snStartLnkTmr(l, kT40, &l->tmr.t40);
        S16 st = snSdtBndReq(&l->ctrlPst, l->suId, l->spId);
        if (st != ROK)
            SError(12441, st);
        return SN_OK;
    }
    case SN_AC_EMERG:
        snLnkActEv(l, SN_LA_EMERG);
        staReq(l, 2);
        return SN_OK;
    case SN_AC_EMERGEND:
        snLnkActEv(l, SN_LA_EMERGEND);
        staReq(l, 3);
        return SN_OK;
    case SN_AC_LPO:
        // On this link type the request is answered with SN_OK but nothing is done.
        if (l->lnkType == SN_LT_JTTC) {
            snPrintf("Processor outage not allowed in JTTC");
            return SN_OK;
        }
        snPrintf("Manual Processor Outage (Lnk %d)", id);
        snLnkAvEv(l, SN_LAC_LPO);
        snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, kAlrmLocBlkd);
        snStartLnkTmr(l, kT43, &l->tmr.t43);
        staReq(l, 0);
        return SN_OK;
    case SN_AC_LPR:
        snLnkAvEv(l, SN_LAC_LPR);
        snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, kAlrmLocUnblkd);
        snStartLnkTmr(l, kT43, &l->tmr.t43);
        staReq(l, 1);
        return SN_OK;
    default:
        return -1;
    }
}

// These are the actions of lnkAction other than enable and disable, which control handles in a
// case of their own. A new link action has to be added in both places, or control refuses it as
// unknown.
bool isLnkAction(U8 a)
{
    switch (a) {
    case SN_AC_RMV: case SN_AC_INH: case SN_AC_UNINH: case SN_AC_BIND: case SN_AC_EMERG:
    case SN_AC_EMERGEND: case SN_AC_LPO: case SN_AC_LPR:
        return true;
    default:
        return false;
    }
}

S16 wrongAction(SnMngmt *m)
{
    SLogError(ERRCLS_DEBUG, 12064, m->t.cntrl.action, "SnMiLsnCntrlReq wrong action");
    snMngmtAlrm(&m->hdr, SN_ALRM_CNTRL);
    return SN_REFUSED;
}

S16 control(SnMngmt *m)
{
    const SnCntrl &c = m->t.cntrl;
    S16 elmnt = m->hdr.elmId.elmnt;
    SnLnkCb *l = nullptr;
    // The result can be ignored because SnMiLsnCntrlReq has refused a bad link already for these
    // subactions. For other elements l stays null, and an action that needs a link is refused
    // further down.
    if (elmnt == STDLSAP && (c.subAction == SN_SA_ELMNT || c.subAction == SN_SA_TRC))
        (void)lnkOf(m, &l);
    switch (c.action) {
    case SN_AC_ENA:
    case SN_AC_DIS: {
        Bool on = c.action == SN_AC_ENA;
        // This subaction switches the layer's own flag and looks at no element. An enable or
        // disable with the plain element subaction leaves the switch and goes on to lnkAction.
        if (c.subAction == SN_SA_USTA) {
            snInit.usta = on;
            return SN_OK;
        }
        if (c.subAction == SN_SA_TRC) {
            // Tracing applies to the whole layer or to one link; for a route or a link set the
            // request is accepted without effect.
            if (elmnt == STGEN)
                snInit.trc = on;
            else if (l != nullptr) {
                l->trc = on;
                if (on)
                    snLnkTrcSeen = 1;
            }
            return SN_OK;
        }
        break;
    }
    case SN_AC_SRT: {
        // srtActive covers the whole layer, so a test to another destination is refused too until
        // the first is answered or times out.
        if (srtActive)
            return SN_SRT_RUNNING;
        SnRteCb *r = rteOf(c.dpc & 0xFFFFFF, 0);
        if (r == nullptr)
            return SN_NO_ROUT;
        return snSendSRT(r, c.dpc); // its upper bits name the link or link set to leave on
    }
    case SN_AC_RST:
        snTrafPRCSigPRst(nullptr);
        return SN_OK;
    case SN_AC_LSACT:
    case SN_AC_LSDEACT: {
        if (elmnt != STLNKSET)
            return SN_BAD_TYPE; // a link set is named only through its own element
        U16 ls = static_cast<U16>(m->hdr.elmId.elmntInst1);
        bool act = c.action == SN_AC_LSACT;
        snPrintf(act ? "Linkset %d manually activated" : "Linkset %d manually deactivated", ls);
        (void)snLnkSetCntrl(ls, act ? SN_LS_ACT : SN_LS_DEACT);
        return SN_OK;
    }
    case SN_AC_FLCON:
    case SN_AC_FLCOFF:
        // While this is on, the link test postpones its SLTMs, leaves the other end's SLTMs
        // unanswered, refuses route tests and sends no USN.
        snCp.flcFlg = c.action == SN_AC_FLCON;
        return SN_OK;
    default:
        if (!isLnkAction(c.action))
            return wrongAction(m);
        break;
    }
    // the actions on a link; one that names no link is refused
    if (l == nullptr) {
        snPrintf("Link Doesn't exist");
        return SN_BAD_TYPE;
    }
    S16 r = lnkAction(c.action, l);
    return r < 0 ? wrongAction(m) : r;
}

// ticks since `mark`, and the mark moved to now (no mark: nothing)
U32 since(Ticks &mark)
{
    // A zero mark means no interval is open.
    if (mark == 0)
        return 0;
    Ticks now = 0;
    // If the clock cannot be read the mark stays where it was, so the span is not lost but counted
    // next time.
    if (SGetSysTime(&now) != ROK)
        return 0;
    // With the mark at 500 and the time at 620 this adds 120; a second request at 650 then adds
    // only 30.
    U32 d = static_cast<U32>(now - mark);
    mark = now;
    return d;
}

void dlSts(SnLnkCb *l, SnDLSts &o)
{
    SnDLSAPSts &s = l->sts;
    // Adds the part of a still open outage or congestion since the last reading, so the totals are
    // current even before it ends.
    s.durLnkUnav += since(l->ticksLnkUnav);
    s.durLnkCong += since(l->ticksLnkCong);
    // The position in this list is the position in the image, so the order is part of the message
    // format: sltmRx has index 34 and lands at 36 + 4 * 34 = 172. The three congestion test
    // variants share one slot per direction.
    const U32 v[SN_DLSTS_CNT] = {
        s.cooTx, s.cooRx, s.coaTx, s.coaRx, s.cbdTx, s.cbdRx, s.cbaTx, s.cbaRx, s.ecoTx, s.ecoRx,
        s.ecaTx, s.ecaRx, s.linTx, s.linRx, s.lunTx, s.lunRx, s.liaTx, s.liaRx, s.luaTx, s.luaRx,
        s.lidTx, s.lidRx, s.lfuTx, s.lfuRx, s.llitTx, s.llitRx, s.lritTx, s.lritRx, s.dlcTx,
        s.dlcRx, s.cssTx + s.cnsTx + s.cnpTx, s.cssRx + s.cnsRx + s.cnpRx, s.tfcRx, s.tfcTx,
        s.sltmRx, s.sltmTx, s.sltaRx, s.sltaTx, s.txDrop, s.txCongDrop, s.sifOctTx, s.sifOctRx,
        s.sioOctTx, s.sioOctRx, s.msuTx, s.msuRx, s.cong0, s.cong1, s.cong2, s.cong3};
    memcpy(o.cnt, v, sizeof v);
    // The current lengths are read from the queues themselves, while the high-water marks come
    // from the counters and are cleared with them.
    QLen q = 0;
    SFndLenQueue(&l->tq, &q);
    o.tqCnt = static_cast<U16>(q);
    q = 0;
    SFndLenQueue(&l->rtq, &q);
    o.rtqCnt = static_cast<U16>(q);
    o.hiTqCnt = static_cast<U16>(s.hiTqCnt);
    o.hiRtqCnt = static_cast<U16>(s.hiRtqCnt);
    o.durLnkUnav = s.durLnkUnav;
    o.durLnkCong = s.durLnkCong;
}

void rtSts(SnRteCb *r, SnRteStsArea &o)
{
    SnRoutSts &s = r->sts;
    // Brings the unavailable time up to date as dlSts does, before it is copied.
    s.durRteUnav += since(r->ticksRteUnav);
    // route tests and congestion tests sent are not counted by this layer
    const U32 v[SN_RTSTS_CNT] = {0, s.routeTstRx, s.congTstRx, 0, s.txProhibTx, s.txProhibRx,
                                 s.txRestrictRx, s.txAllowTx, s.txAllowRx, s.rteUnavCnt,
                                 s.sifOctTx, s.sioOctTx, s.durRteUnav};
    memcpy(o.cnt, v, sizeof v);
}

S16 status(SnMngmt *m)
{
    SnSsta &o = m->t.ssta;
    S16 n = m->hdr.elmId.elmntInst1;
    switch (m->hdr.elmId.elmnt) {
    case STDLSAP: {
        SnLnkCb *l = nullptr;
        S16 r = lnkOf(m, &l);
        if (r != SN_OK)
            return r;
        // Filled by position, so this order must follow the declaration of SnDLSAPSta.
        o.s.dlSap = SnDLSAPSta{l->state,  l->flcLevel, l->blkd,    l->locBlkd,
                               l->remBlkd, l->inhbt,   l->locInhbt, l->rmtInhbt,
                               l->uninhbt, l->cong,    l->emerg};
        return SN_OK;
    }
    case STROUT: {
        // The request names the route in the same area that carries the reply; dpc and opc are
        // left in place and the rest is filled in around them.
        SnRteCb *r = rteOf(o.s.rout.dpc, o.s.rout.opc);
        if (r == nullptr)
            return SN_NO_ROUT;
        o.s.rout.nmbActvLnkSets = r->nmbActvLnkSets;
        o.s.rout.nmbCongLnkSets = r->nmbCongLnkSets;
        o.s.rout.state = r->state;
        o.s.rout.cong = r->cong;
        o.s.rout.rstFlg = r->rstFlg;
        return SN_OK;
    }
    case STLNKSET: {
        SnLnkSetCb *b = firstBlock(static_cast<U16>(n));
        if (b == nullptr)
            return SN_NO_LNKSET;
        o.s.lnkSet = SnLnkSetSta{b->cfgFlg, b->nmbActLnks, b->nmbCongLnks, b->cong, b->state};
        return SN_OK;
    }
    case STGEN:
        o.s.sp.spRst = snCp.spRst;
        o.s.sp.haState = snCp.haState;
        return SN_OK;
    case STNSAP: {
        // Checked as in lnkOf: range first, then the slot.
        if (n < 0 || n >= static_cast<S16>(snCp.spCfg.nmbNSap) || snSapLstPtr == nullptr)
            return SN_BAD_SAPNUM;
        SnSapCb *s = snSapLstPtr[n];
        if (s == nullptr)
            return SN_NO_SAP;
        o.s.sap = SnSAPSta{s->state, s->flc, s->congDiscard};
        return SN_OK;
    }
    default:
        SError(12047, m->hdr.elmId.elmnt);
        return SN_BAD_TYPE;
    }
}

// Copies the counters out first and clears them after, so the reply holds the totals up to the
// clearing.
S16 statistics(SnMngmt *m, bool clear)
{
    SnSts &o = m->t.sts;
    S16 n = m->hdr.elmId.elmntInst1;
    switch (m->hdr.elmId.elmnt) {
    case STDLSAP: {
        SnLnkCb *l = nullptr;
        S16 r = lnkOf(m, &l);
        if (r != SN_OK)
            return r;
        dlSts(l, o.s.dlSap);
        // The tick marks lie outside sts and survive the clearing. An outage still going on
        // therefore counts on from this reading.
        if (clear)
            memset(&l->sts, 0, sizeof l->sts);
        return SN_OK;
    }
    case STROUT: {
        SnRteCb *r = rteOf(o.s.rout.dpc, o.s.rout.opc);
        if (r == nullptr)
            return SN_NO_ROUT;
        rtSts(r, o.s.rout);
        if (clear)
            memset(&r->sts, 0, sizeof r->sts);
        return SN_OK;
    }
    case STLNKSET: {
        SnLnkSetCb *b = firstBlock(static_cast<U16>(n));
        if (b == nullptr)
            return SN_NO_LNKSET;
        // An interval still open is added before the copy, as for links and routes.
        b->sts.durLnkSetUnav += since(b->ticksLnkSetUnav);
        o.s.lnkSet = SnLnkSetSts{b->sts.strtLnkSetFail, b->sts.stopLnkSetFail,
                                 b->sts.durLnkSetUnav};
        if (clear)
            memset(&b->sts, 0, sizeof b->sts);
        return SN_OK;
    }
    case STGEN: {
        SnGlbSts &g = snCp.sts;
        o.s.gen = SnGenSts{g.usrUnavailRx, g.usrUnavailTx, g.traTx, g.traRx,
                           g.trwTx,        g.trwRx,        g.msuDropRteErr};
        if (clear)
            memset(&g, 0, sizeof g);
        return SN_OK;
    }
    default:
        SError(12058, m->hdr.elmId.elmnt);
        return SN_BAD_TYPE;
    }
}

// A clock failure is logged and the request goes on.
void stamp(DateTime *dt, ErrCode e)
{
    S16 st = SGetDateTime(dt);
    if (st != ROK)
        SError(e, st);
}

} // namespace

S16 SnMiLsnCntrlReq(Pst *, SnMngmt *m)
{
    S16 r = hdrCheck(m, TCNTRL, 12064, 12065, true);
    if (r != SN_OK)
        return r;
    U8 sa = m->t.cntrl.subAction;
    // The subaction is checked before the element, so a request wrong in both is refused for its
    // subaction.
    if (sa != SN_SA_ELMNT && sa != SN_SA_USTA && sa != SN_SA_TRC) {
        SError(12066, sa);
        return SN_BAD_SUBACTION;
    }
    S16 e = m->hdr.elmId.elmnt;
    if (e != STGEN && e != STDLSAP && e != STROUT && e != STLNKSET) {
        SError(12067, e);
        return SN_BAD_TYPE;
    }
    // The unsolicited status switch concerns the whole layer, so the element it happens to name
    // need not exist.
    if (sa != SN_SA_USTA) {
        SnLnkCb *l = nullptr;
        if (e == STDLSAP && (r = lnkOf(m, &l)) != SN_OK)
            return r;
        if (e == STLNKSET && firstBlock(static_cast<U16>(m->hdr.elmId.elmntInst1)) == nullptr)
            return SN_NO_LNKSET;
    }
    return control(m);
}

// The element is not checked here, because status refuses an unknown one itself.
S16 SnMiLsnStaReq(Pst *, SnMngmt *m)
{
    S16 r = hdrCheck(m, TSSTA, 12045, 12046, false);
    if (r != SN_OK)
        return r;
    stamp(&m->t.ssta.dt, 12048);
    return status(m);
}

S16 SnMiLsnStsReq(Pst *, Action action, SnMngmt *m)
{
    S16 r = hdrCheck(m, TSTS, 12056, 12057, false);
    if (r != SN_OK)
        return r;
    S16 e = m->hdr.elmId.elmnt;
    if (e != STGEN && e != STDLSAP && e != STROUT && e != STLNKSET) {
        SError(12058, e);
        return SN_BAD_TYPE;
    }
    // Action 0 reads and clears, 1 only reads. A larger value, say 7, is logged and treated as 1,
    // so a bad request cannot wipe the counters.
    if (action > 1) {
        SError(12059, action);
        action = 1;
    }
    stamp(&m->t.sts.dt, 12060);
    return statistics(m, action == 0);
}
