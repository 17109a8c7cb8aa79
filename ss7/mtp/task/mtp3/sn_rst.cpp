// MTP restart: this point's own restart after isolation (T18, T20; ANSI T22, T23, T26 with
// TRW) ends on the neighbours' TRAs or at its timers, and only then do the users get their
// resumes; a neighbour's restart is followed under T21 (ANSI T25, T28) and ends on its TRA.

#include "mtp3/sn_act.h"
#include "mtp3/sn_co.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_rm.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmrev.h"

namespace {

// Bits in a link set's flags: the TRA or TRW of its neighbour has been seen. They stay set until
// snClearLinksetStatus clears them, which lets the next TRA count again.
constexpr U8 kTraRx = 0x01, kTrwRx = 0x02;
const ErrCode kTraEnc = 12388, kTraTx = 12387, kTrwEnc = 12390, kTrwTx = 12389;

bool isStp() { return snCp.spCfg.typeSP == 1; }

// The control block handed to the timer queue is the address of the single snCp, so spTmr can
// ignore its first argument.
void startSp(S16 e, const TmrCfg *t)
{
    snStartTmr(SN_TQ_SP, snCp.timer, SN_SP_TMRS, reinterpret_cast<PTR>(&snCp), e, t);
}
void stopSp(S16 e) { snStopTmr(SN_TQ_SP, snCp.timer, SN_SP_TMRS, e); }

// Finds the set as a member of combined link set cmb, whereas firstBlock takes the first block
// with that set id. Both return null when nothing matches.
SnLnkSetCb *blockIn(U16 cmb, U16 setId)
{
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, cmb, 0, setId, 0, SN_KS_SETIN);
    return s;
}

SnLnkSetCb *firstBlock(U16 setId)
{
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, 0, 0, setId, 0, SN_KS_SET);
    return s;
}

template <typename F> void eachLnk(F f)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++)
        if (SnLnkCb *l = snLnkLstPtr[i])
            f(l);
}

// A set id can have several blocks. s starts null on each turn, so a lookup that finds nothing
// more ends the walk.
template <typename F> void eachBlockOfSet(U16 setId, F f)
{
    for (U16 i = 0;; i++) {
        SnLnkSetCb *s = nullptr;
        snFindLnkSet(&snLnkSetCp, &s, 0, 0, setId, i, SN_KS_SET);
        if (s == nullptr)
            return;
        f(s);
    }
}

SnRteCb *routeTo(Dpc dpc, Dpc opc)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    return r;
}

void startTxAll()
{
    eachLnk([](SnLnkCb *l) { snStartTx(l); });
}

bool ansiNow(const SnLnkCb *l) { return l != nullptr && SN_ISANSI(l->lnkType); }

// TFPs for every unreachable destination to the adjacent point of each link set.
void tfpsToAllSets()
{
    for (U16 s = 1; s <= snCp.spCfg.nmbLnkSets; s++) {
        SnLnkSetCb *b = firstBlock(s);
        if (b == nullptr)
            return;
        snGenTxProhib(b->adjDpc, b->opc);
    }
}

// Sends a network management message over the given link itself. It fails before building anything
// when flow control is above level 1 or flagged, the link is not active, or the restart procedure
// is not configured; the callers then count nothing, and snGenTRA starts no timer.
S16 direct(SnLnkCb *l, U8 type, U8 sls, ErrCode enc, ErrCode tx)
{
    if (l->flcLevel > 1 || snCp.flcFlg || l->state != LNK_ACTIVE || !snCp.spCfg.rstReq)
        return RFAILED;
    AllPdus p{};
    Buffer *m = snEncPdu(l->opc, l->adjDpc, SN_SI_SNM, l->ssf, l->msgPrior, sls, type, l, &p);
    if (m == nullptr) {
        SLogError(ERRCLS_DEBUG, enc, 0, "snEncPdu failed");
        return RFAILED;
    }
    if (snTxDirect(l, m) != ROK) {
        SError(tx, l->spId);
        return RFAILED;
    }
    return ROK;
}

void spTmr(PTR, S16 evnt)
{
    switch (evnt) {
    // T18 expiry does not end the restart: the TFPs go out while T20 keeps running toward
    // snEndLocalRestart.
    case SN_TMR_T18:
        tfpsToAllSets();
        break;
    case SN_TMR_T20:
    case SN_TMR_T23A:
        snEndLocalRestart();
        break;
    // T22 expiry compares the link sets that have at least one active link with the TRAs counted.
    // With 3 sets up and 2 TRAs, T23 starts to wait for the third; with 3 and 3 the restart ends
    // at once.
    case SN_TMR_T22A: {
        U8 up = 0;
        for (U16 s = 1; s <= snCp.spCfg.nmbLnkSets; s++) {
            bool any = false;
            eachLnk([&](SnLnkCb *l) { any |= l->key.lnkSetId == s && l->state == LNK_ACTIVE; });
            up = static_cast<U8>(up + any);
        }
        if (up != snCp.TRAsRcvd)
            startSp(SN_TMR_T23A, &snCp.spCfg.tmr.t23);
        else
            snEndLocalRestart();
        break;
    }
    // One TRW goes to an adjacent point over the first suitable ANSI link toward it, then T26 is
    // armed again. The cycle repeats until snEndLocalRestart or snCheckResetRestart stops T26.
    case SN_TMR_T26A:
        for (U16 i = 0; i < snCp.nmbAdjSp && i < SN_MAX_ADJSP; i++) {
            SnLnkCb *on = nullptr;
            eachLnk([&](SnLnkCb *l) {
                if (on == nullptr && l->adjDpc == snCp.adjSpCode[i] &&
                    l->opc == snCp.adjSpOpc[i] && snLnkCarries(l) && !l->dis &&
                    l->lnkType == SN_LT_ANSI)
                    on = l;
            });
            if (on != nullptr)
                snGenTRW(on);
        }
        startSp(SN_TMR_T26A, &snCp.spCfg.tmr.t26);
        break;
    default:
        break;
    }
}

// What follows the end of the neighbour's restart depends on the timer: T21 calls
// snTrafSRCRstAllow for the stored link, T28 restarts transmission, and T25 does both.
void rteTmr(PTR cb, S16 evnt)
{
    SnRteCb *r = reinterpret_cast<SnRteCb *>(cb);
    SnLnkCb *p = r->pcbToAdjRstSP;
    snEndRemoteRestart(r);
    if (evnt != SN_TMR_T28A && p != nullptr)
        snTrafSRCRstAllow(p);
    if (evnt != SN_TMR_T21)
        startTxAll();
}

} // namespace

void snGenTRA(SnLnkCb *l)
{
    if (direct(l, SN_TRA, l->lnkTstSLC, kTraEnc, kTraTx) != ROK)
        return;
    snCp.sts.traTx++;
    // T19 or T29 running marks a TRA as recently sent to this neighbour, which snTrafPRCRstAllow
    // and snTrafSRCRstWait test before answering with another. It starts after a successful send,
    // so a failed TRA does not block a new attempt.
    if (SnRteCb *adj = snAdjRte(l))
        snStartRteTmr(SN_ISANSI(l->lnkType) ? SN_TMR_T29A : SN_TMR_T19, adj);
}

// Follows the restart of the neighbour behind link p. rstFlg tells snTrafPRCRstAllow that a later
// TRA completes this restart, and the stored link is what rteTmr works with if a timer runs out
// instead.
void snTrafSRCAdjRst(SnLnkCb *p)
{
    SnRteCb *adj = snAdjRte(p);
    if (adj == nullptr)
        return;
    adj->rstFlg = 1;
    adj->pcbToAdjRstSP = p;
    if (!SN_ISANSI(adj->swtchType)) {
        snStartRteTmr(SN_TMR_T21, adj);
        // An STP names its unreachable destinations before the TRA, because the TRA invites the
        // neighbour to send traffic.
        if (isStp())
            snGenTxProhibDirect(p);
        snGenTRA(p);
        return;
    }
    SnLnkSetCb *b = blockIn(adj->key.cmbLnkSetId, p->key.lnkSetId);
    if (b == nullptr) {
        snPrintf("LS %d, cmb %d NOT found in adj restart", p->key.lnkSetId, adj->key.cmbLnkSetId);
        return;
    }
    // T28 covers the wait for a first sign from the neighbour, so it is left off when a TRW or TRA
    // has already come in.
    if (!(b->flags & kTrwRx))
        snStartRteTmr(SN_TMR_T28A, adj);
    if (isStp()) {
        snGenTRW(p);
        snGenTxProhibDirect(p);
    }
    snGenTRA(p);
    if (b->flags & kTraRx) { // its TRA came first: its restart is over
        snEndRemoteRestart(adj);
        startTxAll();
    }
}

void snGenTRW(SnLnkCb *l)
{
    if (direct(l, SN_TRW, 0, kTrwEnc, kTrwTx) == ROK)
        snCp.sts.trwTx++;
}

// Set 0 stands for the whole range from 1 to nmbLnkSets.
void snClearLinksetStatus(U16 set)
{
    U16 from = set, to = set;
    if (set == 0) {
        from = 1;
        to = snCp.spCfg.nmbLnkSets;
    }
    // The test s != 0 ends the loop when to is 65535: the U16 counter then wraps to 0, where s <=
    // to would still hold.
    for (U16 s = from; s <= to && s != 0; s++)
        eachBlockOfSet(s, [](SnLnkSetCb *b) {
            b->tfpFlg = b->tfrFlg = 0;
            b->flags &= static_cast<U8>(~(kTraRx | kTrwRx));
        });
}

// Works from the state before p goes out of service: p must still be marked active, otherwise
// nothing is reset.
void snCheckResetRestart(SnLnkCb *p)
{
    if (p->state != LNK_ACTIVE)
        return;
    bool other = false, toAdj = false;
    eachLnk([&](SnLnkCb *l) {
        // A link with sltStart set counts as present although it is not active yet, and so keeps
        // this point from being treated as isolated.
        if (l == p || !(l->state == LNK_ACTIVE || l->sltStart))
            return;
        other = true;
        toAdj |= l->adjDpc == p->adjDpc;
    });
    if (!other) { // this point is being isolated
        // spRst and emerg depend on the restart procedure being configured. The timers, the TRA
        // count and the flags are reset either way, so that old TRAs cannot complete a later
        // restart.
        if (snCp.spCfg.rstReq) {
            snCp.spRst = 1;
            eachLnk([](SnLnkCb *l) { l->emerg = 1; });
        }
        const S16 kStop[] = {SN_TMR_T22A, SN_TMR_T23A, SN_TMR_T26A, SN_TMR_T18, SN_TMR_T20};
        for (S16 t : kStop)
            stopSp(t);
        snCp.TRAsRcvd = 0;
        snClearLinksetStatus(0);
    }
    // Also entered on full isolation, since toAdj needs another link to become true. The
    // neighbour's next restart must not meet flags or timers left from the last one.
    if (!toAdj) {
        snClearLinksetStatus(p->key.lnkSetId);
        if (SnRteCb *adj = snAdjRte(p)) {
            const S16 kStop[] = {SN_TMR_T25A, SN_TMR_T28A, SN_TMR_T19, SN_TMR_T21};
            for (S16 t : kStop)
                snStopRteTmr(t, adj);
        }
    }
}

// User traffic from a neighbour that has sent neither TRA nor TRW is taken as its TRA.
// snTrafPRCRstAllow then sets both bits, so the next message over that link set stops at the flag
// test; traRx counts the implied TRA too.
void snRstUserTraffic(SnLnkCb *l)
{
    if (!snRestarting() || l == nullptr)
        return;
    SnRteCb *adj = snAdjRte(l);
    SnLnkSetCb *b = adj != nullptr ? blockIn(adj->key.cmbLnkSetId, l->key.lnkSetId) : nullptr;
    if (b != nullptr && !(b->flags & (kTraRx | kTrwRx)))
        snTrafPRCRstAllow(l);
}

void snTrafSRCRstBeg(SnLnkCb *)
{
    // The checkpoint must come before the reset, because it is sent for links whose inhibit flags
    // are still set.
    eachLnk([](SnLnkCb *l) {
        if (l->inhbt || l->locInhbt || l->rmtInhbt)
            snSendCheckpoint(CHKPT_LNK, 4, static_cast<U32>(snLnkNmb(l)), 0, 0, 0);
        l->T13Flg = l->locInhbt = l->rmtInhbt = l->inhbt = 0;
    });
}

// Begins this point's own restart: spRst goes up first and the timers start last. In ANSI, T22
// runs beside the repeated TRW; otherwise T20 bounds the restart, and an STP runs T18 as well.
void snTrafPRCSigPRst(SnLnkCb *p)
{
    snCp.spRst = 1;
    snTrafSRCRstBeg(p);
    for (U16 s = 1; s <= snCp.spCfg.nmbLnkSets; s++) {
        SnLnkSetCb *b = firstBlock(s);
        if (b != nullptr && b->state == 0)
            (void)snLnkSetCntrl(s, SN_LS_RSTBEG);
    }
    snTrafSFCRstBeg(0, 0, 0, 0);
    // With no link configured p stays null, ansiNow answers false, and the T20 branch is taken.
    if (p == nullptr) // a manager's request: the variant of the first configured link
        eachLnk([&p](SnLnkCb *l) { p = p == nullptr ? l : p; });
    if (ansiNow(p)) {
        snGenTRW(p);
        startSp(SN_TMR_T26A, &snCp.spCfg.tmr.t26);
        startSp(SN_TMR_T22A, &snCp.spCfg.tmr.t22);
        return;
    }
    if (isStp())
        startSp(SN_TMR_T18, &snCp.spCfg.tmr.t18);
    startSp(SN_TMR_T20, &snCp.spCfg.tmr.t20);
}

// Marks the link active and, in ANSI, closes the T22 phase early once enough links are up in the
// configured sets.
void snTrafPRCLnkAv(SnLnkCb *p)
{
    if (p->state != LNK_ACTIVE) {
        p->state = LNK_ACTIVE;
        snSendCheckpoint(CHKPT_LNK, CHKPT_P_STATE, static_cast<U32>(snLnkNmb(p)), 2, 0, 0);
    }
    if (!SN_ISANSI(p->lnkType))
        return;
    for (U16 s = 1; s <= snCp.spCfg.nmbLnkSets; s++) {
        if (firstBlock(s) == nullptr)
            continue; // not configured
        U16 n = 0, up = 0;
        eachLnk([&](SnLnkCb *l) {
            if (l->key.lnkSetId != s)
                return;
            n++;
            up = static_cast<U16>(up + (l->state == LNK_ACTIVE));
        });
        // n / 2 rounds down: of 3 links 1 is enough, of 4 links 2. For a single link n / 2 is 0,
        // so up == 0 is the test that demands it. A configured set with no links leaves T22
        // running.
        if (n == 0 || up == 0 || up < n / 2)
            return; // not yet half of every link set
    }
    // If T22 was not running there is no phase to close, and a link coming up has no further
    // effect here.
    bool ran = snSpTmrRunning(SN_TMR_T22A);
    stopSp(SN_TMR_T22A);
    if (!ran)
        return;
    if (snCp.TRAsRcvd != snCp.nmbAdjSp)
        startSp(SN_TMR_T23A, &snCp.spCfg.tmr.t23);
    else
        snEndLocalRestart();
}

// Handles a TRA, received or implied by user traffic. With spRst clear it concerns a neighbour's
// restart; with spRst set it counts toward the end of this point's own.
void snTrafPRCRstAllow(SnLnkCb *p)
{
    SnRteCb *adj = snAdjRte(p);
    if (adj == nullptr)
        return;
    snCp.sts.traRx++;
    SnLnkSetCb *b = blockIn(adj->key.cmbLnkSetId, p->key.lnkSetId);
    if (b == nullptr) {
        snPrintf("Linkset %d not found for received TRA", p->key.lnkSetId);
        return;
    }
    if (b->flags & kTraRx) // a second TRA over the link set counts only in traRx
        return;
    // The TRA sets the TRW bit as well, since after it there is no TRW left to wait for.
    b->flags |= kTraRx | kTrwRx;
    snCp.TRAsRcvd++;
    snStopRteTmr(SN_TMR_T25A, adj);
    bool ansi = SN_ISANSI(adj->swtchType);
    if (!snCp.spRst) { // a neighbour restarting
        // No restart of this neighbour is being followed. An ITU STP answers with TFPs. An ANSI
        // point with none of these timers running answers with its own TRA, preceded on an STP by
        // TRW and TFPs; otherwise the TRA closes what is pending.
        if (!adj->rstFlg) {
            if (!ansi) {
                if (isStp())
                    snGenTxProhib(p->adjDpc, p->opc);
            } else if (!snSpTmrRunning(SN_TMR_T22A) && !snSpTmrRunning(SN_TMR_T23A) &&
                       !snRteTmrRunning(SN_TMR_T25A, adj) && !snRteTmrRunning(SN_TMR_T28A, adj) &&
                       !snRteTmrRunning(SN_TMR_T29A, adj)) {
                if (isStp()) {
                    snGenTRW(p);
                    snGenTxProhibDirect(p);
                }
                snGenTRA(p);
            } else {
                snEndRemoteRestart(adj);
            }
            return;
        }
        // On a link not yet active the TRA is just kept in the flags; for ANSI, snTrafSRCAdjRst
        // finds it there later and ends the restart.
        if (p->state == LNK_ACTIVE) {
            const S16 kStop[] = {SN_TMR_T21, SN_TMR_T25A, SN_TMR_T28A};
            for (S16 t : kStop)
                snStopRteTmr(t, adj);
            snEndRemoteRestart(adj);
            snTrafSRCRstAllow(p);
        }
        return;
    }
    // While T22 runs, links may still be coming up; its expiry or snTrafPRCLnkAv compares the
    // counts again.
    if (snCp.TRAsRcvd != snCp.nmbAdjSp || snSpTmrRunning(SN_TMR_T22A))
        return;
    if (SN_ISANSI(p->lnkType)) {
        stopSp(SN_TMR_T23A);
        snStopRteTmr(SN_TMR_T25A, adj);
        snEndLocalRestart();
        return;
    }
    if (!isStp()) {
        snEndLocalRestart();
        return;
    }
    if (snSpTmrRunning(SN_TMR_T18)) {
        stopSp(SN_TMR_T18);
        snEndLocalRestart();
    }
    // The restart end above may already have sent this neighbour a TRA and so started T19; the
    // test keeps a second TRA from following.
    if (!snRteTmrRunning(SN_TMR_T19, adj)) {
        eachBlockOfSet(p->key.lnkSetId, [](SnLnkSetCb *x) { snGenTxProhib(x->adjDpc, x->opc); });
        snGenTRA(p);
    }
}

// A TRW says that the neighbour's TRA is still to come. T25 bounds that wait, and a repeated TRW
// starts it afresh.
void snTrafSRCRstWait(SnLnkCb *p)
{
    if (!SN_ISANSI(p->lnkType)) {
        snPrintf("TRW received on an ITU link.  Ignoring.");
        return;
    }
    SnRteCb *adj = snAdjRte(p);
    if (adj == nullptr)
        return;
    snCp.sts.trwRx++;
    SnLnkSetCb *b = blockIn(adj->key.cmbLnkSetId, p->key.lnkSetId);
    if (b == nullptr) {
        snPrintf("Linkset %d not found for received TRW", p->key.lnkSetId);
        return;
    }
    b->flags |= kTrwRx;
    bool t25 = snRteTmrRunning(SN_TMR_T25A, adj);
    if (snCp.spRst) {
        // Within this point's own restart a TRW just renews T25 and gets no answer while one of
        // these timers runs.
        if (snSpTmrRunning(SN_TMR_T22A) || snSpTmrRunning(SN_TMR_T23A) || t25 ||
            snRteTmrRunning(SN_TMR_T29A, adj)) {
            snStopRteTmr(SN_TMR_T25A, adj);
            snStartRteTmr(SN_TMR_T25A, adj);
            return;
        }
    }
    if (adj->rstFlg) {
        if (t25) {
            snStopRteTmr(SN_TMR_T25A, adj);
            snStartRteTmr(SN_TMR_T25A, adj);
            return;
        }
        // A zero return from stopping T28 moves the wait to T25: the TRW has arrived and the TRA
        // is now awaited.
        if (snStopRteTmr(SN_TMR_T28A, adj) == 0) {
            snStartRteTmr(SN_TMR_T25A, adj);
            return;
        }
        // T29 running shows that a TRA went out recently, so the TRW needs no further answer.
        if (snRteTmrRunning(SN_TMR_T29A, adj))
            return;
    }
    if (!t25 && p->state == LNK_ACTIVE) {
        if (isStp()) {
            snGenTRW(p);
            snGenTxProhibDirect(p);
        }
        snGenTRA(p);
        return;
    }
    if (!t25)
        snStopRteTmr(SN_TMR_T28A, adj);
    snStopRteTmr(SN_TMR_T25A, adj);
    snStartRteTmr(SN_TMR_T25A, adj);
}

// Closes a neighbour's restart and puts the routes over its available link sets back into use. r
// must not be null.
void snEndRemoteRestart(SnRteCb *r)
{
    const S16 kStop[] = {SN_TMR_T25A, SN_TMR_T28A, SN_TMR_T19, SN_TMR_T21};
    for (S16 t : kStop)
        snStopRteTmr(t, r);
    r->rstFlg = 0;
    // While T22 or T23 runs the resumes are held back, because snEndLocalRestart issues them at
    // its end through snGenerateAllResumes.
    Bool resumes = !snSpTmrRunning(SN_TMR_T22A) && !snSpTmrRunning(SN_TMR_T23A);
    bool any = false;
    for (U16 s = 1; s <= snCp.spCfg.nmbLnkSets; s++) {
        SnLnkSetCb *b = firstBlock(s);
        if (b == nullptr || b->adjDpc != r->key.dpc)
            continue;
        any = true;
        if (b->state != 0)
            continue;
        snMarkRteAv(s, 0, resumes);
        eachLnk([s](SnLnkCb *l) {
            if (l->key.lnkSetId == s && snLnkCarries(l))
                snAssignOrigLink(l, 1, 0);
        });
        if (isStp())
            snChkCircularRouting(s);
    }
    // One load sharing pass after the loop serves the sets found there.
    if (any)
        snLoadShare(0);
}

// Transmission restarts last, so that held traffic follows the TRA.
void snTrafSRCRstEnd(SnLnkCb *p)
{
    snCp.spRst = 0;
    snGenTRA(p);
    snLoadShare(0);
    startTxAll();
}

// Works in two passes: the first brings the routes back for the link sets, the second sends TFPs
// and TRAs. The resumes come last, when the routes are settled.
void snEndLocalRestart(void)
{
    const S16 kStop[] = {SN_TMR_T20, SN_TMR_T18, SN_TMR_T26A, SN_TMR_T23A, SN_TMR_T24A};
    for (S16 t : kStop)
        stopSp(t);
    for (U16 s = 1; s <= snCp.spCfg.nmbLnkSets; s++) {
        SnLnkSetCb *b = firstBlock(s);
        if (b == nullptr)
            continue;
        (void)snLnkSetCntrl(s, SN_LS_RSTEND);
        SnRteCb *adj = routeTo(b->adjDpc, b->opc);
        // A neighbour still under T25 or T28 has not finished its own restart; its routes wait for
        // snEndRemoteRestart.
        if (b->state == 0 && !(adj != nullptr && (snRteTmrRunning(SN_TMR_T25A, adj) ||
                                                  snRteTmrRunning(SN_TMR_T28A, adj))))
            snMarkRteAv(s, 0, 0);
    }
    bool ended = false;
    for (U16 s = 1; s <= snCp.spCfg.nmbLnkSets; s++) {
        SnLnkSetCb *b = firstBlock(s);
        if (b == nullptr || b->state != 0)
            continue;
        if (isStp())
            snGenTxProhib(b->adjDpc, b->opc);
        SnLnkCb *up = nullptr;
        // Takes the first active link in priority order. A priority without links ends the search,
        // so priorities must run from 0 without gaps: with 0 and 2 in use, 2 is not looked at.
        for (U8 pri = 0; up == nullptr && pri < 0xFF; pri++) {
            U16 i = 0;
            for (;; i++) {
                SnLnkCb *l = nullptr;
                snFindLnk(&snLnkCp, &l, s, pri, i);
                if (l == nullptr)
                    break;
                if (l->state == LNK_ACTIVE) {
                    up = l;
                    break;
                }
            }
            if (i == 0)
                break;
        }
        if (up != nullptr) {
            snTrafSRCRstEnd(up);
            ended = true;
        }
    }
    snCp.spRst = 0;
    // snTrafSRCRstEnd restarts transmission itself; if no set had an active link it did not run,
    // and the step is made up here.
    if (!ended)
        startTxAll();
    snTrafSFCRstEnd(0, 0, 0, 0);
    snGenerateAllResumes();
}

void snTrafPRCStaSent(SnLnkCb *p)
{
    snCp.spRst = 0;
    startTxAll();
    snTrafSRCRstEnd(p);
    snTrafSFCRstEnd(0, 0, 0, 0);
}

// Must run before these timers or traffic events are dispatched through the tables. T19 and T29
// get no handler here, as this code just asks whether they are running.
void snRstInstall(void)
{
    snTrafOps.prcRstAllow = snTrafPRCRstAllow;
    snTrafOps.srcAdjRst = snTrafSRCAdjRst;
    snTrafOps.srcRstWait = snTrafSRCRstWait;
    snTrafOps.prcLnkAv = snTrafPRCLnkAv;
    snTrafOps.prcSigPRst = snTrafPRCSigPRst;
    snCoOps.prcLnkAv = snTrafPRCLnkAv;
    const S16 kSp[] = {SN_TMR_T18, SN_TMR_T20, SN_TMR_T22A, SN_TMR_T23A, SN_TMR_T26A};
    for (S16 n : kSp)
        snSpTmrFns[n] = spTmr;
    const S16 kRte[] = {SN_TMR_T21, SN_TMR_T25A, SN_TMR_T28A};
    for (S16 n : kRte)
        snRteTmrFns[n] = rteTmr;
}
