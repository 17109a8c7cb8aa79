/*
 * The receiving half of SCCP management: management messages from the network (SSA, SSP, SST,
 * SOR, SOG and the ANSI routing test), MTP3's pause, resume, remote SCCP unavailability and
 * congestion of remote signalling points, and the tests that follow an unavailable subsystem
 * until it returns. The state of a remote subsystem changes only through the table below, one
 * action per cell; what it does outward goes through the sending half.
 */
#include "sp_cl.h"
#include "sp_ha.h"
#include "sp_img.h"
#include "sp_mng.h"

#include "sp_rout.h"

namespace {

// spDecMngtData tests these values as two ranges, 1 to 5 and 0xFD upward, so a new format outside
// them is refused before rxLocal can dispatch it.
enum : U8 { kSsa = 1, kSsp = 2, kSst = 3, kSor = 4, kSog = 5 };
enum : U8 { kSbr = 0xFD, kSnr = 0xFE, kSrt = 0xFF }; /* ANSI networks only */
// Bits of ssFlgs. The two run bits mirror the subsystem's two timers and must be cleared when a
// test ends. kLostAgain is set on a route's sccpMngt entry when MTP3 reports the SCCP unavailable,
// and cleared at the next expiry.
enum : U8 { kSstRun = 0x01, kSrtRun = 0x02, kLostAgain = 0x04 };
// Bits of sapStatus. The grant wait and the ignore period share the SAP's single timer, and
// spSapCbTmrEvnt tells them apart by these bits.
enum : S16 { kSapProhib = 0x40, kSapGrant = 0x10, kSapIgnore = 0x20, kSapBackup = 0x08 };
/* network SAP counters of the messages received */
enum { kRxSsa = 5, kRxSog = 6, kRxSor = 7, kRxSsp = 8, kRxSst = 9 };

unsigned long ul(U32 v) { return static_cast<unsigned long>(v); }
bool ansi(const SpNSapCb *n) { return n->swtch == 2; }
// A route without configured rows still uses row 0, and the count is capped at 8: 0 gives 1, 3
// gives 3, 12 gives 8.
U16 rowsOf(const SpRteCb *r) { return r->nmbRteOpc ? (r->nmbRteOpc > 8 ? 8 : r->nmbRteOpc) : 1; }
U8 smiOf(const SpSsnCb *s) { return s->bpcInd ? 2 : 1; }
// The value is read two bytes past the offset given, so callers pass the start of the timer's
// entry and not the place of the value.
U16 tmrVal(U32 off) { return spGenU16(off + 2); }

bool anyAccessible(const SpRteCb *r)
{
    for (U16 i = 0; i < rowsOf(r); i++)
        if (r->opc[i].status & 0x01)
            return true;
    return false;
}

SpSsnCb *ssnOf(SpRteCb *r, U8 ssn)
{
    // The bound of 8 holds whatever nmbSsns says. A subsystem that is not configured gives null,
    // which callers must check.
    for (U8 i = 0; i < r->nmbSsns && i < 8; i++)
        if (r->ssn[i].ssn == ssn)
            return &r->ssn[i];
    return nullptr;
}

/* The route of a subsystem's backup point code when it is adjacent (row 0 flag 0x08). */
const SpRteCb *adjacentBackup(const SpSsnCb *s)
{
    if (!s->bpcInd)
        return nullptr;
    const SpRteCb *b = spFindRte(s->bpc, 0);
    return b != nullptr && (b->opc[0].status & 0x08) ? b : nullptr;
}

// Mind the order of the three point codes: destination, the point the message is about, then the
// origin. They are all U32, so a swap compiles without complaint.
void send(SpNSapCb *n, U32 dpc, U32 apc, U32 opc, U8 ssn, U8 smi, U8 frmt)
{
    SpMngtCb m{n, dpc, apc, opc, ssn, smi, frmt};
    spSendMngtMsg(&m);
}

/* ---- the tests' timers: a subsystem's two on the subsystem wheel, a SAP's one */

void ssnTmrStop(SpSsnCb *s, S16 evnt)
{
    // Event 1 (SST) uses timers[0] and event 2 (SRT) timers[1]. An entry that is free is not on
    // the wheel and is left alone, so stopping twice does no harm.
    CmTimer *t = &s->timers[evnt - 1];
    if (t->tmrEvnt == CMFAM_TMR_FREE)
        return;
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_SSN], spCb.tq[SP_TQ_SSN], t, reinterpret_cast<PTR>(s), 0, 0,
                     0, 1};
    spcm::cmRmvCbTq(&a);
}

void ssnTmrStart(SpSsnCb *s, S16 evnt, U16 val)
{
    // Taking the entry off first makes a start on a running timer a restart; otherwise the same
    // entry would be placed on the wheel twice.
    ssnTmrStop(s, evnt);
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_SSN], spCb.tq[SP_TQ_SSN], &s->timers[evnt - 1],
                     reinterpret_cast<PTR>(s), evnt, val, 0, 1};
    spcm::cmPlcCbTq(&a);
}

void sstStart(SpSsnCb *s)
{
    s->ssFlgs |= kSstRun;
    ssnTmrStart(s, 1, tmrVal(SP_GEN_DEFSSTTMR));
}

void sstStop(SpSsnCb *s)
{
    // Just the SST bit goes: a routing test that runs on the same subsystem keeps its own bit and
    // timer.
    s->ssFlgs &= U8(~kSstRun);
    ssnTmrStop(s, 1);
}

void srtStart(SpSsnCb *s)
{
    s->ssFlgs |= kSrtRun;
    ssnTmrStart(s, 2, tmrVal(SP_GEN_DEFSRTTMR));
}

void sapTmrStop(SpSapCb *sap)
{
    if (sap->timers[0].tmrEvnt == CMFAM_TMR_FREE)
        return;
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_SAP], spCb.tq[SP_TQ_SAP], sap->timers,
                     reinterpret_cast<PTR>(sap), 0, 0, 0, 1};
    spcm::cmRmvCbTq(&a);
}

/* ---- the remote subsystem: states by events, one action per cell */

struct SsnEvt {
    SpNSapCb *nSap;
    SpRteCb *r;
    SpSsnCb *s;
    U32 opc; /* the sender of the news (SSA, SSP), or the own point code (MTP3) */
    // aProhibit stores this in sstOpc as the origin of later tests. spHndlSSA passes 0 here, which
    // the SSA actions do not read.
    U32 dpc; /* the own point code that heard it */
    U8 smi;
};

void aNone(const SsnEvt &) {}

// Serves two cells: an allowed subsystem whose test is answered by an SSA, and a prohibited one
// whose SCCP becomes unavailable, where the point's own test in sccpMngt takes over.
void aStopSst(const SsnEvt &e) { sstStop(e.s); }

// Reached by an SSP for an allowed subsystem. A repeated SSP finds the prohibited row and aNone,
// so the news is spread once and the running test is not restarted.
void aProhibit(const SsnEvt &e)
{
    SpSsnCb *s = e.s;
    U32 apc = e.r->dpc;
    s->status &= U8(~0x01);
    // Remembered so that spSsnCbTmrEvnt sends the SSTs from the own point code the SSP was
    // addressed to, and not from the network SAP's default.
    s->sstOpc = e.dpc;
    sstStart(s);
    spSendLmSta(8, e.nSap->dpcLen, 0, s->ssn, apc, 0);
    spCkpRemSsn(e.r, s, s->sstOpc);
    spDelSCLISsn(apc, s->ssn);
    if (ansi(e.nSap)) {
        // The adjacent backup is told to expect rerouted traffic before it gets the SSP. The
        // multiplicity can be a fixed 2 because adjacentBackup returns a route only for a
        // subsystem that has a backup.
        if (const SpRteCb *b = adjacentBackup(s)) {
            send(e.nSap, b->dpc, apc, e.dpc, s->ssn, 2, kSbr);
            send(e.nSap, b->dpc, apc, e.dpc, s->ssn, 2, kSsp);
        }
    }
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Management SSP Broadcast %#lx:%d\n", ul(apc), s->ssn);
    spBroadcast(e.nSap, e.opc, apc, s->ssn, e.smi, kSsp);
    spLocalBroadcast(3, e.nSap->swtch, apc, 0, s->ssn, e.smi, 2);
}

// Reached by an SSA, or by a resume without status bit 0x10, while the subsystem is prohibited.
// For an allowed one the table runs aStopSst or aNone instead, so nothing is announced again.
void aAllow(const SsnEvt &e)
{
    SpSsnCb *s = e.s;
    U32 apc = e.r->dpc;
    s->status |= 0x01;
    spSendLmSta(7, e.nSap->dpcLen, 0, s->ssn, apc, 0);
    sstStop(s);
    spCkpRemSsn(e.r, s, s->sstOpc);
    if (ansi(e.nSap)) {
        if (const SpRteCb *b = adjacentBackup(s)) {
            send(e.nSap, b->dpc, apc, e.opc, s->ssn, smiOf(s), kSsa);
            send(e.nSap, b->dpc, apc, e.opc, s->ssn, smiOf(s), kSnr);
        }
    }
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Management SSA Broadcast %#lx:%d\n", ul(apc), s->ssn);
    spBroadcast(e.nSap, e.opc, apc, s->ssn, smiOf(s), kSsa);
    spLocalBroadcast(4, e.nSap->swtch, apc, 0, s->ssn, smiOf(s), 2);
}

/* its signalling point is lost through the last row */
void aPointLost(const SsnEvt &e)
{
    SpSsnCb *s = e.s;
    // A test is pointless while the point cannot be reached; spMngtResume starts it again or
    // allows the subsystem directly.
    sstStop(s);
    s->status &= U8(~0x01);
    // Status bit 0x10, which also chooses between resume and resume-up in spMngtResume, suppresses
    // this notice to the local users.
    if (!(s->status & 0x10))
        spLocalBroadcast(3, e.nSap->swtch, e.r->dpc, 0, s->ssn, smiOf(s), 2);
    // When the backup is an own point code there is no one to send the SBR to.
    if (ansi(e.nSap) && s->bpcInd && !spIsOwnPc(e.nSap, s->bpc))
        if (const SpRteCb *b = adjacentBackup(s))
            send(e.nSap, b->dpc, e.r->dpc, e.opc, s->ssn, smiOf(s), kSbr);
}

// Unlike aPointLost, this tells the local users whatever status bit 0x10 says, and sends no SBR.
void aSccpLost(const SsnEvt &e)
{
    sstStop(e.s);
    e.s->status &= U8(~0x01);
    spLocalBroadcast(3, e.nSap->swtch, e.r->dpc, 0, e.s->ssn, smiOf(e.s), 2);
}

void aTestUnlessRunning(const SsnEvt &e)
{
    // A running test keeps its interval. Restarting it here would let frequent resumes push the
    // next SST back again and again.
    if (!(e.s->ssFlgs & kSstRun)) {
        spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Starting SST on 0x%lx:%d\n", ul(e.r->dpc),
                e.s->ssn);
        sstStart(e.s);
    }
}

void aUpOnResume(const SsnEvt &e)
{
    // Going through spHndlSSA enters the table a second time as an SSA: a prohibited subsystem
    // runs aAllow, an allowed one aStopSst.
    if (e.s->upOnResume)
        spHndlSSA(e.nSap, e.opc, e.r->dpc, e.s->ssn);
    else
        aTestUnlessRunning(e);
}

/* resume: a subsystem with the "SSN_SNR" flag (tested or allowed by upOnResume); resume-up: one
 * without it, which comes back with its point (its loss was not announced either) */
enum SsnEvent { kEvSsp, kEvSsa, kEvPause, kEvUnavail, kEvResume, kEvResumeUp, kEvRetest, kNmbEv };
using SsnAct = void (*)(const SsnEvt &);

/* rows: allowed, prohibited */
const SsnAct kSsnMt[2][kNmbEv] = {
    /*          SSP        SSA       pause       unavailable  resume      resume-up retest */
    /* allow */ {aProhibit, aStopSst, aPointLost, aSccpLost, aUpOnResume, aNone, aTestUnlessRunning},
    /* proh. */ {aNone, aAllow, aPointLost, aStopSst, aUpOnResume, aAllow, aTestUnlessRunning},
};

// Status bit 0x01 picks row 0 and the event picks the column, so the order of SsnEvent must match
// the table's columns. An action may change the bit: a first SSP runs aProhibit, a second one
// aNone.
void ssnEvent(SsnEvent ev, const SsnEvt &e) { kSsnMt[(e.s->status & 0x01) ? 0 : 1][ev](e); }

/* ---- the local subsystem's side of the messages */

/* The user SAP of (variant, ssn) that owns point code pc. */
SpSapCb *ownerSap(const SpNSapCb *n, U8 ssn, U32 pc)
{
    SpSapCb *sap = spFindUpperSap(n->swtch, ssn);
    if (sap == nullptr)
        return nullptr;
    // A SAP without own point codes of its own answers for the network SAP's point code alone.
    if (sap->nmbSapOpc == 0)
        return pc == n->dpc ? sap : nullptr;
    return spFindOpcFromSap(sap, pc) >= 0 ? sap : nullptr;
}

void rxSst(SpNSapCb *n, const SpUdCb *ucb, const SpMngtData &d)
{
    n->sts.c[kRxSst]++;
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Management SST for %#lx:%d\n", ul(d.aPc), d.aSsn);
    // Outside ANSI a test of SSN 1 asks about the SCCP itself, which answers at once without
    // looking for a user SAP. The reply swaps the message's point codes and names our own as the
    // affected point.
    if (d.aSsn == 1 && !ansi(n)) {
        send(n, ucb->opc, ucb->dpc, ucb->dpc, 1, 1, kSsa);
        return;
    }
    SpSapCb *sap = ownerSap(n, d.aSsn, ucb->dpc);
    // Silence is the negative answer here as in the two cases below: the tester gets no SSA and
    // goes on regarding the subsystem as prohibited.
    if (sap == nullptr)
        return;
    if (sap->sapStatus & kSapIgnore) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - SST Dropped, Ignore Timer Running\n");
        return;
    }
    if (sap->sapStatus & kSapProhib) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - SST Dropped, SAP Prohibited\n");
        return;
    }
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Sending SSA for %#lx:%d\n", ul(ucb->dpc), sap->ssn);
    send(n, ucb->opc, ucb->dpc, ucb->dpc, sap->ssn, sap->bpcInd ? 2 : 1, kSsa);
}

void rxSor(SpNSapCb *n, const SpUdCb *ucb, const SpMngtData &d)
{
    n->sts.c[kRxSor]++;
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - SOR received from %#lx for SSN %d\n", ul(ucb->opc),
            d.aSsn);
    Status level = 0;
    bool known = SChkRes(spCb.spInit.region, spCb.spInit.pool, &level) == ROK;
    if (!known)
        SError(19218, 0);
    SpSapCb *sap = spFindUpperSap(n->swtch, d.aSsn);
    if (sap == nullptr)
        return;
    /* free memory that cannot be read is taken as too little to give the subsystem up */
    if (known && S16(level) > S16(spGenU16(SP_GEN_SOGTHRESH))) {
        // The user is asked and nothing goes back to the network from here. A refusal for lack of
        // memory shows just in the counter below.
        if (spui::SpUiSptCordInd(&sap->pst, sap->suId, d.aSsn, d.smi) != ROK)
            SError(19219, 0);
    } else {
        sap->sts.c[SP_SSTS_OOSREQDN]++;
    }
}

void rxSog(SpNSapCb *n, const SpUdCb *ucb, const SpMngtData &d)
{
    n->sts.c[kRxSog]++;
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - SOG received from %#lx for SSN %d\n", ul(ucb->opc),
            d.aSsn);
    SpSapCb *sap = spFindUpperSap(n->swtch, d.aSsn);
    // A grant counts only while the SAP waits for one; a late or unasked SOG has been counted
    // above and is otherwise ignored.
    if (sap == nullptr || !(sap->sapStatus & kSapGrant))
        return;
    // The grant wait must end before the ignore period takes the same timer. Were kSapGrant left
    // set, spSapCbTmrEvnt would take the ignore period's expiry for an expired grant and leave
    // kSapIgnore set.
    sapTmrStop(sap);
    sap->sapStatus &= S16(~kSapGrant);
    spBroadcast(n, ucb->opc, d.aPc, d.aSsn, d.smi, kSsp);
    spStartSapTmr(sap, tmrVal(SP_GEN_DEFIGNTMR));
    sap->sapStatus |= kSapIgnore;
    if (spui::SpUiSptCordCfm(&sap->pst, sap->suId, d.aSsn, d.smi) != ROK)
        SError(19217, 0);
}

/* SBR and SNR: the local SAP and the sender's subsystem whose backup is an own point code. */
SpSsnCb *backupPair(SpNSapCb *n, const SpUdCb *ucb, U8 ssn, SpSapCb **sap)
{
    *sap = spFindUpperSap(n->swtch, ssn);
    SpRteCb *r = spFindRte(ucb->opc, 0);
    SpSsnCb *s = r != nullptr ? ssnOf(r, ssn) : nullptr;
    // The sap output is filled in even when the result is null, so callers must test the result
    // before relying on the pair.
    if (*sap == nullptr || s == nullptr || !s->bpcInd || !spIsOwnPc(n, s->bpc))
        return nullptr;
    return s;
}

void rxAnsi(SpNSapCb *n, const SpUdCb *ucb, const SpMngtData &d)
{
    if (!ansi(n))
        return;
    SpSapCb *sap = nullptr;
    if (d.format == kSrt) {
        spDebug(1, SP_ALARM_INFO, "INFO: SCCP - SRT received from %#lx for SSN %d\n", ul(ucb->opc),
                d.aSsn);
        sap = spFindUpperSap(n->swtch, d.aSsn);
        // SNR is the answer while this SAP is not marked as backup. Once an SBR has set kSapBackup
        // the test stays unanswered, and the sender keeps its rerouting.
        if (sap != nullptr && !(sap->sapStatus & kSapBackup))
            send(n, ucb->opc, d.aPc, d.aPc, sap->ssn, d.smi, kSnr);
        return;
    }
    bool sbr = d.format == kSbr;
    spDebug(1, SP_ALARM_INFO,
            sbr ? "INFO: SCCP - SBR received from %#lx for SSN %d\n"
                : "INFO: SCCP - SNR received from %#lx for SSN %d\n",
            ul(ucb->opc), d.aSsn);
    SpSsnCb *s = backupPair(n, ucb, d.aSsn, &sap);
    if (s == nullptr)
        return;
    // A repeated SBR changes nothing in the SAP and is not checkpointed again, but it does restart
    // the routing test's interval.
    S16 was = sap->sapStatus;
    if (sbr) {
        sap->sapStatus |= kSapBackup;
        if (was != sap->sapStatus)
            spCkpLocSsn(sap);
        srtStart(s);
    } else {
        // Normal routing is back: the backup mark goes, and the SRT must stop too, since it would
        // otherwise repeat for good.
        sap->sapStatus &= S16(~kSapBackup);
        spCkpLocSsn(sap);
        s->ssFlgs &= U8(~kSrtRun);
        ssnTmrStop(s, 2);
    }
}

void rxLocal(SpUdCb *ucb, Buffer *m)
{
    SpNSapCb *n = ucb->nSap;
    SpMngtData d{};
    S16 ok = spDecMngtData(n->dpcLen, &d, m);
    // The decoder does not free the message, even on failure, so it is released here once for both
    // outcomes; from here on the handlers work from d alone.
    SPutMsg(m);
    if (ok != 0) {
        SError(19216, 0);
        return;
    }
    switch (d.format) {
    case kSsa:
        n->sts.c[kRxSsa]++;
        spHndlSSA(n, ucb->opc, d.aPc, d.aSsn);
        break;
    case kSsp: {
        n->sts.c[kRxSsp]++;
        spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Management SSP for %#lx:%d\n", ul(d.aPc), d.aSsn);
        SpRteCb *r = spFindRte(d.aPc, 0);
        // The route must belong to the same variant as the network SAP. An SSP for an unknown
        // point or subsystem ends here with no effect beyond the counter.
        SpSsnCb *s = r != nullptr && r->swtch == n->swtch ? ssnOf(r, d.aSsn) : nullptr;
        if (s != nullptr)
            ssnEvent(kEvSsp, {n, r, s, ucb->opc, ucb->dpc, d.smi});
        break;
    }
    case kSst: rxSst(n, ucb, d); break;
    case kSor: rxSor(n, ucb, d); break;
    case kSog: rxSog(n, ucb, d); break;
    case kSbr:
    case kSnr:
    case kSrt: rxAnsi(n, ucb, d); break;
    default: SError(19216, d.format); break;
    }
}

/* The rows a pause, resume or congestion of apc concerns: all, or with OPC routing opc's. */
bool rowsFor(const SpRteCb *r, U32 opc, U16 *first, U16 *last)
{
    // The result is a half-open range: without OPC routing 0 to rowsOf, with it one row, so row 2
    // gives first 2 and last 3. When opc has no row the outputs stay untouched and the caller must
    // give up.
    if (!spCb.mtpOpcRouting) {
        *first = 0, *last = rowsOf(r);
        return true;
    }
    S8 row = spFindOpcRoute(r, opc);
    if (row < 0)
        return false;
    *first = U16(row), *last = U16(row + 1);
    return true;
}

U8 lostType() { return spCb.ConnDrop ? 6 : 1; }

} // namespace

S16 spDecMngtData(U8 dlen, SpMngtData *d, Buffer *m)
{
    U8 o = 0;
    if (SRemPreMsg(&o, m) != ROK)
        return 255;
    if (!((o >= kSsa && o <= kSog) || o >= kSbr))
        return 255;
    d->format = o;
    if (SRemPreMsg(&d->aSsn, m) != ROK)
        return 255;
    U8 pc[3] = {};
    // Point codes take three octets when dlen is not 0 and two otherwise, as the switch below
    // decodes them.
    U8 n = dlen != 0 ? 3 : 2;
    for (U8 i = 0; i < n; i++)
        if (SRemPreMsg(&pc[i], m) != ROK) {
            SError(dlen != 0 ? 19200 : 19199, 0);
            return 255; /* nothing left for the multiplicity either */
        }
    // Least significant octet first: 01 02 03 gives 0x030201. In the two-octet form the top two
    // bits are masked off to leave 14 bits, so 34 D2 gives 0x1234.
    d->aPc = dlen != 0 ? U32(pc[0]) | U32(pc[1]) << 8 | U32(pc[2]) << 16
                       : U32(pc[0]) | U32(pc[1] & 0x3F) << 8;
    if (SRemPreMsg(&d->smi, m) != ROK || d->smi > 2)
        return 255;
    return 0;
}

void spLiHndlMngt(SpUdCb *ucb, Buffer *m)
{
    spcm::SpAddr out{};
    SpNSapCb *n = ucb->nSap;
    // The called address decides between relay, local handling and dropping. The message m is
    // freed on each drop path here, or handed on to spEncCLMsg or rxLocal, and must not be used
    // after that.
    S16 rc = spResolveAddr(n, &ucb->ud->cdAddr, &out, n->useMsk, n->addrMsk);
    if (rc == SP_RTE_RELAY) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP Remote Mgmt Msg Rerouted");
        U8 flags = 0;
        // A relayed message goes on only if its new destination is a usable remote point; there is
        // no local delivery from this branch.
        if (spCheckRoute(n, ucb->dpc, &out, &flags) != SP_RTE_REMOTE) {
            SPutMsg(m);
            return;
        }
        ucb->ud->cdAddr = out;
        // The order matters: the own point code that received the message becomes the origin
        // before dpc is overwritten with the new destination.
        ucb->opc = ucb->dpc;
        ucb->dpc = out.pc;
        Buffer *msg = spEncCLMsg(SP_MSG_UDT, ucb, &m);
        if (msg == nullptr)
            return;
        spCb.sts.c[SP_STS_UDATATX]++;
        spDelvUDatDown(ucb, 2, msg);
        return;
    }
    if (rc != SP_RTE_LOCAL) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Mgmt Msg Dropped, Unknown Dest");
        SPutMsg(m);
        return;
    }
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP Local Mgmt Msg Received");
    ucb->ud->cdAddr = out;
    rxLocal(ucb, m);
}

void spHndlSSA(SpNSapCb *nSap, U32 opc, U32 apc, U8 ssn)
{
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Management SSA for %#lx:%d\n", ul(apc), ssn);
    // News about an own point code is dropped, since routes describe remote points.
    SpRteCb *r = spIsOwnPc(nSap, apc) ? nullptr : spFindRte(apc, 0);
    if (r == nullptr)
        return;
    if (ssn == 1) {
        // Cleared before spResumeSS because that returns early when row 0 is already accessible,
        // and the point's own test would then go on running.
        r->sccpMngt.ssFlgs &= U8(~(kSstRun | kLostAgain));
        ssnTmrStop(&r->sccpMngt, 1);
        spResumeSS(r);
        spLocalBroadcast(0, nSap->swtch, apc, 0, 0, 0, 2);
        spSendLmSta(16, nSap->dpcLen, 0, 0, apc, 0);
        return;
    }
    SpSsnCb *s = r->swtch == nSap->swtch ? ssnOf(r, ssn) : nullptr;
    if (s != nullptr)
        ssnEvent(kEvSsa, {nSap, r, s, opc, 0, smiOf(s)});
}

void spMngtPause(SpNSapCb *nSap, U32 apc, U32 opc)
{
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Mgmt Pause for 0x%lx\n", ul(apc));
    SpRteCb *r = spFindRte(apc, 0);
    U16 a = 0, b = 0;
    if (r == nullptr || !rowsFor(r, opc, &a, &b))
        return;
    for (U16 i = a; i < b; i++)
        r->opc[i].status &= U8(~0x01);
    spSendLmSta(3, nSap->dpcLen, 0, 0, apc, opc);
    // With OPC routing a point may stay reachable through another row. If rows 0 and 1 are
    // accessible, a pause on row 0 changes the route alone; the subsystems are lost when row 1
    // goes as well.
    if (!anyAccessible(r))
        for (U8 i = 0; i < r->nmbSsns && i < 8; i++)
            ssnEvent(kEvPause, {nSap, r, &r->ssn[i], opc, opc, smiOf(&r->ssn[i])});
    spCkpRoute(r);
    spLocalBroadcast(lostType(), nSap->swtch, apc, spCb.mtpOpcRouting ? opc : 0, 0, 0, 2);
}

void spMngtResume(SpNSapCb *nSap, U32 apc, U32 opc)
{
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Mgmt Resume for 0x%lx\n", ul(apc));
    SpRteCb *r = spFindRte(apc, 0);
    U16 a = 0, b = 0;
    if (r == nullptr || !rowsFor(r, opc, &a, &b))
        return;
    for (U16 i = a; i < b; i++) {
        if (r->opc[i].status & 0x01)
            return; /* already accessible: the rows before it stay changed */
        r->opc[i].status = U8((r->opc[i].status | 0x01) & ~0x02);
    }
    spSendLmSta(4, nSap->dpcLen, 0, 0, apc, opc);
    /* every subsystem the pause prohibited comes back, tested or at once, whatever flags its
     * route was configured with: none is left prohibited for good */
    for (U8 i = 0; i < r->nmbSsns && i < 8; i++)
        ssnEvent((r->ssn[i].status & 0x10) ? kEvResume : kEvResumeUp,
                 {nSap, r, &r->ssn[i], opc, opc, smiOf(&r->ssn[i])});
    spCkpRoute(r);
    // Needs both flags, 0x04 and 0x08, on row 0. The subsystem tested is the one at each SAP's
    // backup point code, which need not be apc.
    if (ansi(nSap) && (r->opc[0].status & 0x0C) == 0x0C)
        for (U8 i = 0; spCb.sapList != nullptr && i < spCb.nmbSaps; i++) {
            SpSapCb *sap = spCb.sapList[i];
            if (sap == nullptr || !sap->bpcInd || !spMatchSwtch(nSap->swtch, sap->swtch))
                continue;
            SpRteCb *br = spFindRte(sap->bpc, 0);
            SpSsnCb *s = br != nullptr ? ssnOf(br, sap->ssn) : nullptr;
            // A routing test already under way keeps its interval.
            if (s != nullptr && !(s->ssFlgs & kSrtRun)) {
                spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Starting SRT on 0x%lx:%d\n", ul(br->dpc),
                        s->ssn);
                srtStart(s);
            }
        }
    spLocalBroadcast(0, nSap->swtch, apc, spCb.mtpOpcRouting ? opc : 0, 0, 0, 0);
}

void spMngtUnavail(SpNSapCb *nSap, U32 apc)
{
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Mgmt Unavailable received for %#lx\n", ul(apc));
    SpRteCb *r = spFindRte(apc, 0);
    if (r == nullptr)
        return;
    bool changed = false;
    // The SCCP is gone for every own point code, so all rows are closed even with OPC routing.
    for (U16 i = 0; i < rowsOf(r); i++)
        if (r->opc[i].status & 0x01) {
            r->opc[i].status &= U8(~0x01);
            changed = true;
        }
    // Repeated news finds no accessible row and skips the alarms and broadcasts, but still reaches
    // the test below.
    if (changed) {
        spSendLmSta(14, nSap->dpcLen, 0, 0, apc, 0);
        for (U8 i = 0; i < r->nmbSsns && i < 8; i++)
            ssnEvent(kEvUnavail, {nSap, r, &r->ssn[i], 0, 0, smiOf(&r->ssn[i])});
        spCkpRoute(r);
        spLocalBroadcast(lostType(), nSap->swtch, apc, 0, 0, 0, 2);
    }
    SpSsnCb *t = &r->sccpMngt;
    // The first news starts the test; later news just sets kLostAgain and leaves the timer
    // running. The point is taken as back once a whole interval passes without such news, see
    // spSsnCbTmrEvnt.
    if (!(t->ssFlgs & kSstRun)) {
        t->ssFlgs |= kSstRun | kLostAgain;
        ssnTmrStart(t, 1, tmrVal(SP_GEN_DEFSSTTMR));
    } else {
        t->ssFlgs |= kLostAgain;
    }
}

void spMngtCong(SpNSapCb *nSap, U32 apc, U32 opc, U8 prior)
{
    SpRteCb *r = spFindRte(apc, 0);
    U16 a = 0, b = 0;
    if (r == nullptr || !rowsFor(r, opc, &a, &b) || prior > 3)
        return;
    bool changed = false;
    for (U16 i = a; i < b; i++) {
        SpRteOpc &o = r->opc[i];
        // A level that is already in force, or an end of congestion on a row not marked congested,
        // changes nothing and is not reported again.
        if (prior != 0 && o.cLvl != prior) {
            o.cLvl = prior, o.status |= 0x02, changed = true;
        } else if (prior == 0 && (o.status & 0x02)) {
            o.cLvl = 0, o.status &= U8(~0x02), changed = true;
        }
    }
    if (!changed)
        return;
    U32 f = spCb.mtpOpcRouting ? opc : 0;
    // Levels 1 to 3 become broadcast types 16 to 18, so level 2 sends 17; the end of congestion
    // sends 7. The check for prior above 3 keeps the sum within that range.
    spLocalBroadcast(prior != 0 ? U8(15 + prior) : 7, nSap->swtch, apc, f, 0, 0, 0);
    if (prior != 0)
        spSendLmSta(5, nSap->dpcLen, prior, 0, apc, 0);
    else
        spSendLmSta(6, nSap->dpcLen, 0, 0, apc, 0);
    spCkpRoute(r);
}

void spResumeSS(SpRteCb *r)
{
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: Resuming Subsystems for %#lx\n", ul(r->dpc));
    // Row 0 stands for the whole route: if it is accessible, nothing is changed or tested.
    if (r->opc[0].status & 0x01)
        return;
    for (U16 i = 0; i < rowsOf(r); i++)
        r->opc[i].status |= 0x01;
    // The subsystems' status is left as it is. A prohibited one becomes allowed when its SST is
    // answered by an SSA, which runs aAllow.
    for (U8 i = 0; i < r->nmbSsns && i < 8; i++)
        if (!(r->ssn[i].ssFlgs & kSstRun)) {
            spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Resume Starting SST on 0x%lx:%d\n",
                    ul(r->dpc), r->ssn[i].ssn);
            sstStart(&r->ssn[i]);
        }
    r->sccpMngt.ssFlgs = 0;
    ssnTmrStop(&r->sccpMngt, 1);
    spCkpRoute(r);
}

void spSsnCbTmrEvnt(PTR cb, S16 evnt)
{
    SpSsnCb *s = reinterpret_cast<SpSsnCb *>(cb);
    SpRteCb *r = static_cast<SpRteCb *>(s->rCb);
    spDebug(1, SP_ALARM_INFO,
            evnt == 2 ? "INFO: SCCP - SRT FIRED: pc = %#lx, ssn = %d\n"
                      : "INFO: SCCP - SST FIRED: pc = %#lx, ssn = %d\n",
            ul(r->dpc), s->ssn);
    SpNSapCb *n = spFindLowerSapSw(r->swtch);
    if (n == nullptr || (evnt != 1 && evnt != 2)) {
        SError(n == nullptr ? 19189 : 19190, evnt);
        // The test cannot go on, so its bits are cleared; left set, they would keep
        // aTestUnlessRunning from starting it again.
        s->ssFlgs &= U8(evnt == 2 ? ~kSrtRun : ~(kSstRun | kLostAgain));
        return;
    }
    if (evnt == 1 && s == &r->sccpMngt) {
        // A full interval without new unavailability: the point is resumed and no further SST is
        // sent for it. For one report, the first expiry clears kLostAgain and sends an SST, and
        // the second ends up here.
        if (!(s->ssFlgs & kLostAgain)) {
            s->ssFlgs = 0;
            spResumeSS(r);
            return;
        }
        s->ssFlgs &= U8(~kLostAgain);
    }
    // An SST prefers the own point code stored by aProhibit; an SRT goes out from the network
    // SAP's own.
    U32 opc = evnt == 1 && s->sstOpc != 0 ? s->sstOpc : n->dpc;
    send(n, r->dpc, r->dpc, opc, s->ssn, smiOf(s), evnt == 1 ? U8(kSst) : U8(kSrt));
    // The timer is started anew after each message, so the test repeats until an answer or an
    // event stops it. The run bit stays set meanwhile.
    ssnTmrStart(s, evnt, tmrVal(evnt == 1 ? SP_GEN_DEFSSTTMR : SP_GEN_DEFSRTTMR));
}

void spStartSapTmr(SpSapCb *sap, U16 val)
{
    // One timer per SAP: starting it ends whatever wait was running, so the caller must also bring
    // the bits of sapStatus into line.
    sapTmrStop(sap);
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_SAP], spCb.tq[SP_TQ_SAP], sap->timers,
                     reinterpret_cast<PTR>(sap), 1, val, 0, 1};
    spcm::cmPlcCbTq(&a);
}

void spSapCbTmrEvnt(PTR cb, S16)
{
    SpSapCb *sap = reinterpret_cast<SpSapCb *>(cb);
    // The event number says nothing about which wait ended, so the bits are tried in order: grant,
    // then ignore, and with neither set the guard marks on the SAP's rows.
    if (sap->sapStatus & kSapGrant) {
        spDebug(1, SP_ALARM_INFO, "INFO: SCCP - SAP %d Grant Expired\n", sap->spId);
        sap->sapStatus &= S16(~kSapGrant);
        if (sap->swtch == 6 || sap->swtch == 8) /* ANSI92, ANSI96: told there is no grant */
            if (spui::SpUiSptCordCfm(&sap->pst, sap->suId, sap->aSsn, 16) != ROK)
                SError(19217, 0);
        return;
    }
    if (sap->sapStatus & kSapIgnore) {
        spDebug(1, SP_ALARM_INFO, "INFO: SCCP - SAP %d Ignore Timer Expired\n", sap->spId);
        sap->sapStatus &= S16(~kSapIgnore);
        return;
    }
    U16 rows = sap->nmbSapOpc ? (sap->nmbSapOpc > 8 ? 8 : sap->nmbSapOpc) : 1;
    // One expiry ends the guard on every row that carries the mark, as the rows share the timer.
    for (U16 i = 0; i < rows; i++)
        if (sap->opc[i].status & 0x04) {
            spDebug(1, SP_ALARM_INFO, "INFO: SCCP - SAP %d Guard Timer Expired\n", sap->spId);
            sap->opc[i].status &= S16(~0x04);
        }
}

void spStartSst(SpSsnCb *s) { sstStart(s); }
void spStopSst(SpSsnCb *s) { sstStop(s); }

void spStopRteTmrs(SpRteCb *r)
{
    // The wheel holds pointers to these entries inside the route, so a timer left running would
    // hand spSsnCbTmrEvnt an entry of a route that no longer exists.
    for (U8 i = 0; i < r->nmbSsns && i < 8; i++) {
        ssnTmrStop(&r->ssn[i], 1);
        ssnTmrStop(&r->ssn[i], 2);
        r->ssn[i].ssFlgs = 0;
    }
    ssnTmrStop(&r->sccpMngt, 1);
    ssnTmrStop(&r->sccpMngt, 2);
    r->sccpMngt.ssFlgs = 0;
}
