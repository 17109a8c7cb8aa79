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
    // i counts the blocks found under this link set id, and the first index without one ends the
    // walk. The active links are recounted before the test: a block in state 1 with a count of 2
    // goes to state 0, one with a count of 0 stays as it is.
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

using Cell = void (*)(SnLnkCb *, U8, const SnRxMsg *);
void ign(SnLnkCb *, U8, const SnRxMsg *) {}
void E(SnLnkCb *l, U8 row, const SnRxMsg *) { err(l, row); }
template <void (*F)(SnLnkCb *)> void H(SnLnkCb *l, U8, const SnRxMsg *) { F(l); }
// A row of another procedure: changeover (sn_co) or inhibiting (sn_inh), through the entry
// that procedure made in snTrafOps.lac.
template <U8 Row> void X(SnLnkCb *l, U8, const SnRxMsg *m)
{
    // The entry is looked up when the event occurs and not when kLac is built, so a procedure may
    // register after this table exists. A null entry ignores the event.
    if (snTrafOps.lac[Row] != nullptr)
        snTrafOps.lac[Row](l, m);
}
constexpr Cell coo = X<SN_LAC_COO>, eco = X<SN_LAC_ECO>, locInh = X<SN_LAC_LOCINH>,
               rmtInh = X<SN_LAC_RMTINH>, inhAck = X<SN_LAC_INHACK>, inhDen = X<SN_LAC_INHDEN>,
               uninhReq = X<SN_LAC_UNINHREQ>, rteUninh = X<SN_LAC_RTEUNINH>,
               uninh = X<SN_LAC_UNINH>, uninhAck = X<SN_LAC_UNINHACK>,
               forceUninh = X<SN_LAC_FORCEUNINH>, locInhTst = X<SN_LAC_LOCINHTST>,
               rmtInhTst = X<SN_LAC_RMTINHTST>;
constexpr Cell inSrv = H<snTrafLACLnkInSrv>, fail = H<snTrafLACLnkFail>,
               rpo = H<snTrafLACRmtPrcOut>, rpo2 = H<snTrafLACRmtPrcOutSt2>,
               rpr = H<snTrafLACRmtPrcRec>, rpr2 = H<snTrafLACRmtPrcRecSt2>,
               lpo = H<snTrafLACLocPrcOut>, lpo2 = H<snTrafLACLocPrcOutSt2>,
               lpr = H<snTrafLACLocPrcRec>, lpr2 = H<snTrafLACLocPrcRecSt2>;

// A cell per row and link state. E: "LnkActCntrl state/event error"; ign: nothing; the rest
// name their handler (rows 0-5 here, 6-18 changeover's and inhibiting's).
// clang-format off
const Cell kLac[SN_LAC_EVENTS][8] = {
    //                    INACTIVE    ACTIVATING  ACTIVE      FAILED      CONORD  WAITBND WAITUBND UNBND
    /* INSRV */           {E,          inSrv,      E,          E,          E,      E,      ign,    E},
    /* FAIL */            {E,          ign,        fail,       E,          E,      E,      ign,    E},
    /* RPO */             {E,          rpo,        rpo2,       rpo,        E,      E,      ign,    E},
    /* RPR */             {E,          rpr,        rpr2,       rpr2,       E,      E,      ign,    E},
    /* LPO */             {lpo,        lpo,        lpo2,       lpo,        lpo,    lpo,    lpo,    lpo},
    /* LPR */             {lpr,        lpr,        lpr2,       lpr2,       lpr,    lpr,    lpr,    lpr},
    /* COO */             {E,          ign,        coo,        ign,        E,      E,      ign,    E},
    /* ECO */             {E,          ign,        eco,        ign,        E,      E,      ign,    E},
    /* LOCINH */          {locInh,     locInh,     locInh,     locInh,     locInh, locInh, locInh, locInh},
    /* RMTINH */          {E,          ign,        rmtInh,     ign,        E,      E,      ign,    E},
    /* INHACK */          {E,          ign,        inhAck,     inhAck,     E,      E,      ign,    E},
    /* INHDEN */          {E,          ign,        inhDen,     ign,        E,      E,      ign,    E},
    /* UNINHREQ */        {uninhReq,   uninhReq,   uninhReq,   uninhReq,   uninhReq, uninhReq, uninhReq, uninhReq},
    /* RTEUNINH */        {ign,        ign,        rteUninh,   rteUninh,   ign,    E,      ign,    E},
    /* UNINH */           {E,          ign,        uninh,      uninh,      E,      E,      ign,    E},
    /* UNINHACK */        {E,          ign,        uninhAck,   ign,        E,      E,      ign,    E},
    /* FORCEUNINH */      {E,          ign,        forceUninh, ign,        E,      E,      ign,    E},
    /* LOCINHTST */       {E,          ign,        locInhTst,  ign,        E,      E,      ign,    E},
    /* RMTINHTST */       {E,          ign,        rmtInhTst,  ign,        E,      E,      ign,    E},
};
// clang-format on

void inServ(SnLnkCb *l) { snLnkAvEv(l, SN_LAC_INSRV); }
void noMsg(SnLnkCb *l, U8 row) { snLnkAvEv(l, row); }
void failed(SnLnkCb *l) { snLnkAvEv(l, SN_LAC_FAIL); }

} // namespace

// The row and the state index kLac directly, so both are bounded first, and the null test has to
// precede the read of the state. With a remote processor outage, an activating link gets
// snTrafLACRmtPrcOut, an active one snTrafLACRmtPrcOutSt2, and an inactive one just the error
// text.
void snLnkAvEv(SnLnkCb *l, U8 row, const SnRxMsg *m)
{
    if (l == nullptr || row >= SN_LAC_EVENTS || l->state > LNK_UNBND) {
        SLogError(ERRCLS_DEBUG, ESN_INTERNAL, row, "link availability: invalid event");
        return;
    }
    kLac[row][l->state](l, row, m);
}

// With cooInd set, cbcLnkAv runs before reassignQ; without it snAssignOrigLink takes their place.
// Blocking and inhibition hold back only the snTrafSRCLnkAv call, and the restart procedure hears
// of the link just while spRst is set.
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
    // Outside a restart the remote block ends with the link, since a blkd left set would make
    // snTrafLACLnkInSrv skip snTrafSRCLnkAv later. A local block survives: with remBlkd and
    // locBlkd both 1, remBlkd becomes 0 and blkd stays 1.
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
    // The remote cause is recorded before the early returns, because the recovery handler needs it
    // even when the link was already blocked or inhibited. In those two cases the link is already
    // out of use, and neither T1 nor a route change is started.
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
    // Whether T1 still runs has to be read before it is stopped; it decides both the state below
    // and the request to MTP2. While it runs the held messages may continue, otherwise they are
    // flushed.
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
    // When the adjacent point's route is not in state 1, inhibition is dropped for the whole link
    // set, on ANSI links with or without T1 and on others when T1 was not running. This comes
    // before the tests further down, so the link itself can pass the inhibition check. Stopping T1
    // here also means that a link of another variant asks for a flush below.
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
    // A recovery without a recorded remote block ends here, so a repeated event does not bring the
    // link into use twice.
    if (!(l->blkd && l->remBlkd))
        return;
    // Another cause still holds the link, so only the remote one is removed. blkd follows locBlkd:
    // an inhibited link with no local block ends with blkd 0, yet is not offered as available.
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

// A local outage goes straight to changeover through cocLnkUnav, where the remote one waits on T1.
// A link already blocked or inhibited skips that part, but T43 and the request to MTP2 follow
// every time.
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

// The link returns only when the remote block and inhibition are both absent. With remBlkd 1,
// locBlkd becomes 0 and blkd stays 1, but MTP2 is still told of the local recovery under a fresh
// T43.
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

// As long as lnkAvailEvt is null, SnLiSdtStaInd raises no event for a remote outage, so this has
// to run before links are brought up.
void snLacInstall(void)
{
    snHooks.lnkAvailEvt = noMsg;
    snActOps.lnkInServ = inServ;
    snActOps.lnkFailed = failed;
}
