// Link availability control: the table of handlers by event row and link state, and the
// handlers of a link entering service, failing, and of processor outage and recovery at either
// end. Changeover, changeback, restart and inhibiting are reached through snTrafOps.

#include "mtp3/sn_lac.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_li.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_rr.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_sdt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmrev.h"

namespace {

constexpr S16 kT1 = 1, kT43 = 43;
constexpr U32 kLpo = 0, kLpr = 1, kFlush = 4, kContinue = 5;
constexpr U8 kPState = 1, kPLocBlk = 2, kPRemBlk = 3, kPInh = 4, kPLocInh = 5, kPRmtInh = 6;
constexpr U16 kAlrmDown = 4;

void chk(SnLnkCb *l, U8 prop, U32 v)
{
    snSendCheckpoint(CHKPT_LNK, prop, static_cast<U32>(snLnkNmb(l)), v, 0, 0);
}
void setState(SnLnkCb *l, U8 st)
{
    l->state = st;
    chk(l, kPState, st);
}
void staReq(SnLnkCb *l, U32 st) { (void)snSdtStaReq(&l->ctrlPst, l->spId, 0, st); }
void call(SnLnkFn f, SnLnkCb *l)
{
    if (f != nullptr)
        f(l);
}
bool t1Runs(const SnLnkCb *l) { return snCbTmrRunning(kT1, l); }
void stopT1(SnLnkCb *l) { snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, kT1); }

// the link set's blocks that were inactive and have active links again
void reactivateBlocks(SnLnkCb *l)
{
    for (U16 i = 0;; i++) {
        SnLnkSetCb *b = nullptr;
        snFindLnkSet(&snLnkSetCp, &b, 0, 0, l->key.lnkSetId, i, SN_KS_SET);
        if (b == nullptr)
            return;
        SetNmbActLnks(b);
        if (b->state == 1 && b->nmbActLnks > 0) {
            b->state = 0;
            snSendCheckpoint(CHKPT_LNKSET, CHKPT_P_STATE, b->key.lnkSetId, 0, 0, 0);
        }
    }
}

void err(SnLnkCb *l, U8 row) { snPrintf("LnkActCntrl state/event error (%d/%d)", l->state, row); }

using Cell = void (*)(SnLnkCb *, U8);
void ign(SnLnkCb *, U8) {}
void E(SnLnkCb *l, U8 row) { err(l, row); }
template <SnLacCell F> void H(SnLnkCb *l, U8) { F(l); }
// the cells of the other procedures' rows
void X(SnLnkCb *l, U8 row)
{
    if (snTrafOps.lac[row] != nullptr)
        snTrafOps.lac[row](l);
}

const Cell kLac[SN_LAC_EVENTS][8] = {
    /* 0 in service */ {E, H<snTrafLACLnkInSrv>, E, E, E, E, ign, E},
    /* 1 failed */ {E, ign, H<snTrafLACLnkFail>, E, E, E, ign, E},
    /* 2 remote outage */
    {E, H<snTrafLACRmtPrcOut>, H<snTrafLACRmtPrcOutSt2>, H<snTrafLACRmtPrcOut>, E, E, ign, E},
    /* 3 remote recovered */
    {E, H<snTrafLACRmtPrcRec>, H<snTrafLACRmtPrcRecSt2>, H<snTrafLACRmtPrcRecSt2>, E, E, ign, E},
    /* 4 local outage */
    {H<snTrafLACLocPrcOut>, H<snTrafLACLocPrcOut>, H<snTrafLACLocPrcOutSt2>,
     H<snTrafLACLocPrcOut>, H<snTrafLACLocPrcOut>, H<snTrafLACLocPrcOut>, H<snTrafLACLocPrcOut>,
     H<snTrafLACLocPrcOut>},
    /* 5 local recovered */
    {H<snTrafLACLocPrcRec>, H<snTrafLACLocPrcRec>, H<snTrafLACLocPrcRecSt2>,
     H<snTrafLACLocPrcRecSt2>, H<snTrafLACLocPrcRec>, H<snTrafLACLocPrcRec>,
     H<snTrafLACLocPrcRec>, H<snTrafLACLocPrcRec>},
    /* 6 changeover order */ {E, ign, X, ign, E, E, ign, E},
    /* 7 emergency changeover order */ {E, ign, X, ign, E, E, ign, E},
    /* 8 local inhibit */ {X, X, X, X, X, X, X, X},
    /* 9 remote inhibit */ {E, ign, X, ign, E, E, ign, E},
    /* 10 inhibit ack */ {E, ign, X, X, E, E, ign, E},
    /* 11 inhibit denied */ {E, ign, X, ign, E, E, ign, E},
    /* 12 uninhibit request */ {X, X, X, X, X, X, X, X},
    /* 13 route uninhibit */ {ign, ign, X, X, ign, E, ign, E},
    /* 14 uninhibit */ {E, ign, X, X, E, E, ign, E},
    /* 15 uninhibit ack */ {E, ign, X, ign, E, E, ign, E},
    /* 16 force uninhibit */ {E, ign, X, ign, E, E, ign, E},
    /* 17 local inhibit test */ {E, ign, X, ign, E, E, ign, E},
    /* 18 remote inhibit test */ {E, ign, X, ign, E, E, ign, E},
};

void inServ(SnLnkCb *l) { snLnkAvEv(l, SN_LAC_INSRV); }
void failed(SnLnkCb *l) { snLnkAvEv(l, SN_LAC_FAIL); }

} // namespace

void snLnkAvEv(SnLnkCb *l, U8 row)
{
    if (l == nullptr || row >= SN_LAC_EVENTS || l->state > LNK_UNBND) {
        SLogError(ERRCLS_DEBUG, ESN_INTERNAL, row, "link availability: invalid event");
        return;
    }
    kLac[row][l->state](l, row);
}

void snTrafLACLnkInSrv(SnLnkCb *l)
{
    if (!l->blkd && !l->inhbt)
        snTrafSRCLnkAv(l);
    if (l->cooInd) {
        call(snTrafOps.cbcLnkAv, l);
        call(snTrafOps.reassignQ, l);
    } else {
        snAssignOrigLink(l, 1, 0);
    }
    if (snCp.spRst)
        call(snTrafOps.prcLnkAv, l);
}

void snTrafLACLnkFail(SnLnkCb *l)
{
    setState(l, LNK_FAILED);
    if (!snCp.spRst && l->remBlkd) {
        snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, SN_ALRM_RMTUNBLKD);
        l->remBlkd = 0;
        chk(l, kPRemBlk, 0);
        if (!l->locBlkd)
            l->blkd = 0;
    }
    snTrafSRCLnkUnAv(l);
    call(snTrafOps.cocLnkUnav, l);
}

void snTrafLACRmtPrcOut(SnLnkCb *l)
{
    l->blkd = 1;
    l->remBlkd = 1;
    chk(l, kPRemBlk, 1);
}

void snTrafLACRmtPrcOutSt2(SnLnkCb *l)
{
    l->remBlkd = 1;
    chk(l, kPRemBlk, 1);
    if (l->blkd)
        return;
    l->blkd = 1;
    if (l->inhbt)
        return;
    snStartLnkTmr(l, kT1, &l->tmr.t1); // time-controlled diversion: no changeover order
    snTrafSRCLnkUnAv(l);
    (void)snLnkSetCntrl(l->key.lnkSetId, SN_LS_LNKINACT);
}

void snTrafLACRmtPrcRec(SnLnkCb *l)
{
    l->remBlkd = 0;
    chk(l, kPRemBlk, 0);
    if (!l->locBlkd)
        l->blkd = 0;
    bool t1 = t1Runs(l);
    stopT1(l);
    if (t1) {
        if (!l->locBlkd && !l->inhbt && !l->dis) {
            l->flags |= SN_LFLG_RPR;
            snTrafSRCLnkAv(l);
            l->flags &= static_cast<U16>(~SN_LFLG_RPR);
        } else {
            setState(l, LNK_INACTIVE);
            snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, kAlrmDown);
        }
    }
    staReq(l, t1 ? kContinue : kFlush);
}

void snTrafLACRmtPrcRecSt2(SnLnkCb *l)
{
    bool t1 = t1Runs(l);
    SnRteCb *adj = snAdjRte(l);
    if (adj != nullptr && adj->state != 1) {
        if (!SN_ISANSI(l->lnkType))
            stopT1(l);
        if (SN_ISANSI(l->lnkType) || !t1)
            for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
                SnLnkCb *o = snLnkLstPtr[i];
                if (o == nullptr || o->key.lnkSetId != l->key.lnkSetId || !o->inhbt)
                    continue;
                o->inhbt = o->rmtInhbt = o->locInhbt = 0;
                chk(o, kPInh, 0);
                chk(o, kPRmtInh, 0);
                chk(o, kPLocInh, 0);
            }
    }
    if (!(l->blkd && l->remBlkd))
        return;
    if (l->locBlkd || l->inhbt) {
        l->remBlkd = 0;
        if (!l->locBlkd)
            l->blkd = 0;
    } else {
        if (snCbTmrRunning(kT1, l)) {
            stopT1(l);
            staReq(l, kContinue);
        } else {
            staReq(l, kFlush);
        }
        l->blkd = l->remBlkd = 0;
        chk(l, kPRemBlk, 0);
        snTrafSRCLnkAv(l);
        bool changeback = l->cooInd;
        if (changeback)
            call(snTrafOps.cbcLnkAv, l);
        reactivateBlocks(l);
        snReassignAllRteInst();
        if (changeback && snTrafOps.reassignQ != nullptr)
            snTrafOps.reassignQ(l);
        else
            snStartTx(l);
        if (snCp.spRst)
            call(snTrafOps.prcLnkAv, l);
    }
    snReassignAllRteInst();
    chk(l, kPRemBlk, 0);
}

void snTrafLACLocPrcOutSt2(SnLnkCb *l)
{
    l->locBlkd = 1;
    chk(l, kPLocBlk, 1);
    if (!l->blkd) {
        l->blkd = 1;
        if (!l->inhbt) {
            snTrafSRCLnkUnAv(l);
            call(snTrafOps.cocLnkUnav, l);
            (void)snLnkSetCntrl(l->key.lnkSetId, SN_LS_LNKINACT);
        }
    }
    snStartLnkTmr(l, kT43, &l->tmr.t43);
    staReq(l, kLpo);
}

void snTrafLACLocPrcOut(SnLnkCb *l)
{
    l->blkd = 1;
    l->locBlkd = 1;
    chk(l, kPLocBlk, 1);
    snStartLnkTmr(l, kT43, &l->tmr.t43);
    staReq(l, kLpo);
}

void snTrafLACLocPrcRecSt2(SnLnkCb *l)
{
    if (!(l->blkd && l->locBlkd))
        return;
    if (!l->remBlkd)
        l->blkd = 0;
    l->locBlkd = 0;
    chk(l, kPLocBlk, 0);
    if (!l->remBlkd && !l->inhbt) {
        snTrafSRCLnkAv(l);
        if (l->cooInd) {
            call(snTrafOps.cbcLnkAv, l);
            call(snTrafOps.reassignQ, l);
        }
        if (snCp.spRst)
            call(snTrafOps.prcLnkAv, l);
    }
    reactivateBlocks(l);
    snReassignAllRteInst();
    snStartLnkTmr(l, kT43, &l->tmr.t43);
    staReq(l, kLpr);
}

void snTrafLACLocPrcRec(SnLnkCb *l)
{
    if (l->locBlkd) {
        snStartLnkTmr(l, kT43, &l->tmr.t43);
        staReq(l, kLpr);
        l->locBlkd = 0;
        chk(l, kPLocBlk, 0);
    }
    if (!l->remBlkd)
        l->blkd = 0;
}

void snLacInstall(void)
{
    snHooks.lnkAvailEvt = snLnkAvEv;
    snActOps.lnkInServ = inServ;
    snActOps.lnkFailed = failed;
}
