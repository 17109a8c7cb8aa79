// The signalling link test: an SLTM with the configured pattern when a link has aligned and
// every T34 while it is in service, its SLTA checked against the pattern, and the SLTA that
// answers the other end's SLTM. The Japanese variants test routes instead (SRT, answered by SRA
// or by a USN naming the unknown destination).

#include "mtp3/sn_lt.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_lac.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmrev.h"

#include <cstring>

// One flag for the whole layer, so one route test runs at a time. snSendSRT sets it once the SRT
// has been handed over, and the first SRA or USN to arrive, or TSRT expiring, clears it. While it
// is set the layer manager's route test request is refused with SN_SRT_RUNNING.
Bool srtActive;

namespace {

constexpr U16 kAlrmUp = 3;
constexpr U8 kSrtPat0 = 0x11, kSrtPat1 = 0x77;

// the message being handled by snRtrTstDatInd, for the link machine's cells
const PduHdr *rxHdr;
// Both pointers refer to locals of snRtrTstDatInd and are null outside its dispatch, so snSltmRx,
// snSltaRxSt1 and snSltaRxSt2 do nothing when no message is being handled.
const AllPdus *rxPdu;

void stop(SnLnkCb *l, S16 t) { snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, t); }
void start(SnLnkCb *l, S16 t, const TmrCfg *c) { snStartLnkTmr(l, t, c); }

U8 testSi(const SnLnkCb *l) { return SN_ISANSI(l->lnkType) ? SN_SI_TSTA : SN_SI_TST; }

// Encodes and hands a test message straight to the link's MTP2: ROK when handed over.
S16 sendDirect(SnLnkCb *l, Dpc opc, Dpc dpc, U8 si, U8 pri, U8 sls, U8 code, const AllPdus &p,
               U8 ssf)
{
    Buffer *m = snEncPdu(opc, dpc, si, ssf, pri, sls, code, l, &p);
    if (m == nullptr) {
        snPrintf("snEncPdu of test message 0x%x failed", code);
        return SN_SRT_ENC_FAIL;
    }
    return snTxDirect(l, m) == ROK ? ROK : SN_SRT_SEND_FAIL;
}

// The length is compared first, so with tstLen 4 an answer of 5 bytes fails before any byte is
// looked at.
bool patternMatches(const SnLnkCb *l, const SigLnkTst &t)
{
    return t.len == l->tstLen && memcmp(t.tst, l->tst, l->tstLen) == 0;
}

// A wrong answer brings a new SLTM only while T32 runs, that is while a test is outstanding. The
// repeat goes through snSendSltm and so uses up the same t34Cnt allowance as a timeout.
void wrongSlta(SnLnkCb *l)
{
    if (snCbTmrRunning(SN_TMR_T32, l))
        snSendSltm(l);
}

// No acceptable SLTA came in time. In service the repeat limit is left to snSendSltm; during
// activation T32Flg counts here as well.
void t32(PTR cb, S16)
{
    SnLnkCb *l = reinterpret_cast<SnLnkCb *>(cb);
    if (SN_ISJAPAN(l->lnkType))
        return;
    if (l->state == LNK_ACTIVE && !l->blkd) {
        snSendSltm(l);
        return;
    }
    if (l->state != LNK_ACTIVATING)
        return;
    // With maxSLTtry at 2, expiries that find T32Flg at 0 or 1 go to snSendSltm and one that finds
    // 2 gives up; 0 means no limit. The limit on t34Cnt in snSendSltm also applies and may end the
    // attempt sooner. While flcFlg is set an expiry gives up at once.
    if ((l->T32Flg != l->maxSLTtry || l->maxSLTtry == 0) && !snCp.flcFlg) {
        l->T32Flg++;
        snSendSltm(l);
        return;
    }
    l->T32Flg = 0;
    // With sltStart cleared, snSltaRxSt1 ignores an SLTA that arrives after the attempt was given
    // up.
    l->sltStart = 0;
    snPrintf("Deactivating link %d due to MaxSLTRetries!", snLnkNmb(l));
    snLnkActEv(l, SN_LA_DEACT);
}

void t34(PTR cb, S16)
{
    SnLnkCb *l = reinterpret_cast<SnLnkCb *>(cb);
    if (SN_ISJAPAN(l->lnkType) || l->state != LNK_ACTIVE || l->blkd)
        return;
    // Each periodic round starts with a fresh allowance of maxSLTtry sends.
    l->t34Cnt = 0;
    snSendSltm(l);
}

void tsrt(PTR cb, S16)
{
    SnRteCb *r = reinterpret_cast<SnRteCb *>(cb);
    srtActive = 0;
    if (!SN_ISJAPAN(r->swtchType))
        snPrintf("TIMER_TSRT expired, non Japan");
}

SnRteCb *routeTo(Dpc dpc, Dpc opc)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    return r;
}

// Without a test under way the answer is logged and changes nothing.
void routeTestAnswer(SnLnkCb *l, const PduHdr &h, bool usn)
{
    const char *from = snPcStr(h.opc, l->dpcLen);
    if (!srtActive) {
        if (usn)
            snPrintf("MTP3: Link %d Unexpected USN msg (0x%x) from %s\n", l->spId, h.msgType, from);
        else
            snPrintf("MTP3: Link %d Unexpected SRA message from %s\n", l->spId, from);
        return;
    }
    SnRteCb *r = routeTo(h.opc, l->opc);
    if (r != nullptr)
        snStopRteTmr(SN_TMR_TSRT, r);
    if (usn)
        snPrintf("MTP3: Link %d USN msg (0x%x) from %s\n", l->spId, h.msgType, from);
    else
        snPrintf("MTP3: Link %d Successful SRA message from %s\n", l->spId, from);
    srtActive = 0;
}

// Echoes the decoded body of the SRT to its sender as an SRA, on the link and SLS it came in on.
void srtRx(SnLnkCb *l, const PduHdr &h, const AllPdus &p)
{
    if (h.sls != l->lnkTstSLC) {
        snPrintf("MTP3: Link %d SNT msg dropped, unexpected SLS [%d]\n", l->spId, h.sls);
        return;
    }
    AllPdus a = p;
    (void)sendDirect(l, l->opc, h.opc, SN_SI_TST, 0, h.sls, SN_SRA, a, l->ssf);
}

// the link a route test leaves on when the destination word names one
S16 srtLink(U32 dpc, SnLnkCb **out)
{
    *out = nullptr;
    // Bit 29 names a single link by bits 24 to 28: 0x23000000 plus a point code gives link 3. That
    // link must be active; no other is tried in its place.
    if (dpc & (1u << 29)) {
        U32 n = dpc >> 24 & 0x1F;
        SnLnkCb *l = snLnkLstPtr != nullptr && n < snCp.spCfg.nmbDLSap ? snLnkLstPtr[n] : nullptr;
        if (l == nullptr || l->state != LNK_ACTIVE)
            return SN_SRT_SEND_FAIL;
        *out = l;
        return ROK;
    }
    // Bit 31 names a link set, with bit 30 choosing which: 0x80000000 gives set 1 and 0xC0000000
    // gives set 2. Bit 29 has been tested before, so a named link wins over a set.
    if (dpc & (1u << 31)) {
        U16 set = static_cast<U16>((dpc >> 30 & 1) + 1);
        for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++) {
            SnLnkCb *l = snLnkLstPtr[i];
            if (l == nullptr)
                break;
            if (l->state == LNK_ACTIVE && l->key.lnkSetId == set) {
                *out = l;
                return ROK;
            }
        }
        return SN_SRT_NO_LINK;
    }
    // ROK with *out still null tells snSendSRT to use normal routing.
    return ROK;
}

} // namespace

void snSendSltm(SnLnkCb *l)
{
    // t34Cnt counts sends since the last good SLTA or T34 expiry. With maxSLTtry at 2 the first
    // two calls send and the third takes the link down; 0 switches the limit off.
    if (l->maxSLTtry != 0 && l->t34Cnt >= l->maxSLTtry) {
        snPrintf("Deactivating link %d due to MaxSLTRetries!", snLnkNmb(l));
        l->t34Cnt = 0;
        l->discInd = 1;
        snLnkActEv(l, SN_LA_DEACT);
        l->flags = 0;
        return;
    }
    l->t34Cnt++;
    // T32 is started before the send, so a message that could not be encoded or handed over is
    // still retried when the timer expires.
    start(l, SN_TMR_T32, &l->tmr.t32);
    if (l->flcLevel >= 2 || snCp.flcFlg) { // postponed until the link can take it
        stop(l, SN_TMR_T32);
        start(l, SN_TMR_T34, &l->tmr.t34);
        return;
    }
    AllPdus p{};
    p.sigLnkTst.slc = l->lnkTstSLC;
    p.sigLnkTst.len = l->tstLen;
    memcpy(p.sigLnkTst.tst, l->tst, sizeof p.sigLnkTst.tst);
    if (sendDirect(l, l->opc, l->adjDpc, testSi(l), l->msgPrior, l->lnkTstSLC, SN_SLTM, p,
                   l->ssf) == ROK)
        l->sts.sltmTx++;
}

void snRtrTstDatInd(SnLnkCb *l, Buffer *m)
{
    PduHdr h{};
    AllPdus p{};
    // The buffer is released on either path from here, and the later steps work on the decoded
    // copies in h and p alone.
    if (snDecPduHdr(m, l->lnkType, l->dpcLen, &h) != ROK || snDecPdu(m, l, &h, &p) != ROK) {
        snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, SN_ALRM_INVDATA);
        SPutMsg(m);
        return;
    }
    SPutMsg(m);
    if (snCp.spCfg.ssfValid && h.ssf != l->ssf) {
        snPrintf("MTP3: Link %d SNT msg dropped, unexpected SSF [%d]\n", l->spId, h.ssf);
        return;
    }
    if (!SN_ISJAPAN(l->lnkType)) {
        // ANSI links take the SLC from the message body, the others from the SLS of the routing
        // label.
        U8 slc = SN_ISANSI(l->lnkType) ? p.sigLnkTst.slc : h.sls;
        bool bad = false;
        if (slc != l->lnkTstSLC) {
            snPrintf("MTP3:  Link %d SNT msg dropped, bad SLC value (%d)", l->spId, slc);
            bad = true;
        } else if (h.opc != l->adjDpc) {
            snPrintf("MTP3:  Link %d SNT msg dropped, bad point code (%s)", l->spId,
                     snPcStr(h.opc, l->dpcLen));
            bad = true;
        }
        if (bad) {
            // A mislabelled SLTA counts as a wrong answer and may trigger a repeat; a mislabelled
            // SLTM is dropped without a reply.
            if (h.msgType == SN_SLTA)
                wrongSlta(l);
            return;
        }
    }
    rxHdr = &h;
    rxPdu = &p;
    // the test codes of the Japanese route test overlap none of the link test's
    if (h.msgType == SN_SLTM && !SN_ISJAPAN(l->lnkType)) {
        snLnkActEv(l, SN_LA_SLTM);
    } else if (h.msgType == SN_SLTA && !SN_ISJAPAN(l->lnkType)) {
        snLnkActEv(l, SN_LA_SLTA);
    } else if (h.msgType == SN_SRT && SN_ISJAPAN(l->lnkType)) {
        srtRx(l, h, p);
    } else if (h.msgType == SN_SRA && SN_ISJAPAN(l->lnkType)) {
        routeTestAnswer(l, h, false);
    } else if ((h.msgType == SN_USN1 || h.msgType == SN_USN2 || h.msgType == SN_USN3) &&
               SN_ISJAPAN(l->lnkType)) {
        routeTestAnswer(l, h, true);
    } else {
        snPrintf("MTP3: Link %d Unrecognized SNT msg (0x%x) from %s discarded\n", l->spId,
                 h.msgType, snPcStr(h.opc, l->dpcLen));
    }
    // Cleared before h and p go out of scope, so that no later event follows a pointer into this
    // frame.
    rxHdr = nullptr;
    rxPdu = nullptr;
}

void snSltmRx(SnLnkCb *l)
{
    if (rxHdr == nullptr)
        return;
    l->sts.sltmRx++;
    // The SLTM is counted as received but gets no SLTA while a changeover flag is set on an
    // activating link.
    if (l->state == LNK_ACTIVATING && (l->conOrd || l->conOrdAck)) {
        snPrintf("snSltSt1 failed");
        return;
    }
    if (snCp.flcFlg)
        return;
    // The pattern goes back as received, with this end's own SLC in place of the one sent.
    AllPdus a = *rxPdu;
    a.sigLnkTst.slc = l->lnkTstSLC;
    if (sendDirect(l, l->opc, l->adjDpc, rxHdr->si, l->msgPrior, rxHdr->sls, SN_SLTA, a,
                   l->ssf) == ROK)
        l->sts.sltaTx++;
}

// Accepts an SLTA without changing the link's state, where snSltaRxSt1 goes on to make the link
// active.
void snSltaRxSt2(SnLnkCb *l)
{
    if (rxPdu == nullptr)
        return;
    if (!patternMatches(l, rxPdu->sigLnkTst)) {
        wrongSlta(l);
        return;
    }
    stop(l, SN_TMR_T32);
    l->t34Cnt = 0;
    l->sts.sltaRx++;
    // T34 paces the next round: its expiry sends the SLTM whose good answer starts T34 again.
    start(l, SN_TMR_T34, &l->tmr.t34);
}

void snSltaRxSt1(SnLnkCb *l)
{
    if (rxPdu == nullptr)
        return;
    if (l->conOrd) {
        snPrintf("snSltAckSt1 failed");
        return;
    }
    if (!l->sltStart)
        return;
    if (!patternMatches(l, rxPdu->sigLnkTst)) {
        wrongSlta(l);
        return;
    }
    stop(l, SN_TMR_T32);
    l->sts.sltaRx++;
    // The counters are cleared before the link goes active, so its first in-service test has the
    // full allowance.
    l->t34Cnt = 0;
    l->T14Flg = 0;
    snSetLnkActive(l, "SLTA");
}

// The low 24 bits of dpc are the destination; the upper bits choose the link, as srtLink decodes
// them.
S16 snSendSRT(SnRteCb *rte, U32 dpc)
{
    if (snCp.flcFlg)
        return SN_SRT_SEND_FAIL;
    Dpc dest = dpc & 0xFFFFFF;
    SnLnkCb *l = nullptr;
    S16 r = srtLink(dpc, &l);
    if (r != ROK)
        return r;
    AllPdus p{};
    p.sigLnkTst.len = 2;
    p.sigLnkTst.tst[0] = kSrtPat0;
    p.sigLnkTst.tst[1] = kSrtPat1;
    if (l != nullptr) {
        p.sigLnkTst.slc = l->lnkTstSLC;
        r = sendDirect(l, snCp.spCfg.spCode1, dest, SN_SI_TST, 3, l->lnkTstSLC, SN_SRT, p,
                       rte->ssf);
        if (r == SN_SRT_ENC_FAIL)
            snPrintf("snEncPdu of SRT failed");
        if (r != ROK)
            return r;
    } else if (snRouteMsg(nullptr, snCp.spCfg.spCode1, dest, SN_SI_TST, rte->ssf, 3, 0, SN_SRT,
                          &p, SN_RT_MGMT) != ROK) {
        return SN_SRT_SEND_FAIL; // not routed: no test is under way
    }
    // Set only after the message has gone, together with the timer that clears it if no answer
    // comes.
    srtActive = 1;
    snStartRteTmr(SN_TMR_TSRT, rte);
    return ROK;
}

// Compares the low 5 bits, then the low 9. With own 0x021, dpc 0x022 gives USN1, 0x041 gives USN2
// and 0x221 gives USN3.
U8 snUsnCode(Dpc own, Dpc dpc)
{
    if ((own & 0x1F) != (dpc & 0x1F))
        return SN_USN1;
    if ((own & 0x1FF) != (dpc & 0x1FF))
        return SN_USN2;
    return SN_USN3;
}

// The unknown destination travels as the single entry of the body, and the code tells how far it
// agrees with this end's own point code.
void snSendUSN(SnLnkCb *l, Dpc opc, Dpc dpc, U8 sls)
{
    if (snCp.flcFlg)
        return;
    AllPdus p{};
    p.xfer.count = 1;
    p.xfer.dest[0] = dpc;
    (void)sendDirect(l, l->opc, opc, SN_SI_TST, 0, sls, snUsnCode(l->opc, dpc), p, l->ssf);
}

// The timer functions have internal linkage, so these table entries are the only way to reach
// them.
void snLtInstall(void)
{
    snHooks.tstInd = snRtrTstDatInd;
    snLnkTmrFns[SN_TMR_T32] = t32;
    snLnkTmrFns[SN_TMR_T34] = t34;
    snRteTmrFns[SN_TMR_TSRT] = tsrt;
}
