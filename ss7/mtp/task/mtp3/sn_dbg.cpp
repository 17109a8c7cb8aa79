// Debug displays of MTP3's tables through the console.

#include "mtp3/sn_dbg.h"

#include "mtp3/sn_co.h"

#include "rko/fmt.h"

#include <stdarg.h>
#include <string.h>

namespace {

// Prints MTP3's routes, link sets, links and route instances as text lines on the console, for
// someone looking at a running system. The displays read the live tables through the same lookups
// the protocol code uses, or walk the hash buckets directly, and leave the table blocks unchanged.
// All output goes through one bounded formatter, so a line that is too long is cut.
void line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void line(const char *fmt, ...)
{
    char b[200];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(b, sizeof b, fmt, ap);
    va_end(ap);
    SPrint(b);
}

void rule() { line("-----------------------------------"); }

// the links of the configured list, with their numbers
template <typename F> void eachLnk(F f)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++)
        if (snLnkLstPtr[i] != nullptr)
            f(static_cast<S16>(i), snLnkLstPtr[i]);
}

void lnkState(const SnLnkCb *l)
{
    line("    St=%d, blk=%d, inh=%d, cong=%d, dis=%d", l->state, l->blkd, l->inhbt, l->cong, l->dis);
}

} // namespace

void DisplayPstStructure(Pst *p)
{
    // The address is printed before the null test, so a null pointer still leaves a line on the
    // console.
    line("DisplayPstStructure.  Addr = %lx", static_cast<unsigned long>(reinterpret_cast<PTR>(p)));
    if (p == nullptr)
        return;
    line("dstProc = %d      srcProc = %d", p->dstProcId, p->srcProcId);
    line("dstEnt  = %d      srcEnt  = %d", p->dstEnt, p->srcEnt);
    line("dstInst = %d      srcInst = %d", p->dstInst, p->srcInst);
    line("prior   = %d      route   = %d", p->prior, p->route);
    line("event   = %d      region  = %d", p->event, p->region);
    line("pool    = %d      selector= %d", p->pool, p->selector);
}

void DisplayAllRoutes(void)
{
    HshLstCp &l = snRteCp.dpc;
    for (U16 b = 0; l.hl != nullptr && b < l.size; b++)
        for (LstEnt *e = l.hl[b].next; e != &l.hl[b]; e = e->next) {
            // The ring links the entries inside the blocks; stepping back by the list's offset
            // gives the route itself.
            const SnRteCb *r = reinterpret_cast<SnRteCb *>(reinterpret_cast<U8 *>(e) - l.offset);
            line("Route %lx, cmbId = %d", static_cast<unsigned long>(r->key.dpc), r->key.cmbLnkSetId);
        }
}

void DisplayLinkSetInfo(U16 cmbId)
{
    line("-----------CHECK LINKSETS----------");
    for (U16 pri = 0; pri < 256; pri++) {
        U16 i = 0;
        for (;; i++) {
            SnLnkSetCb *b = nullptr;
            snFindLnkSet(&snLnkSetCp, &b, cmbId, static_cast<U8>(pri), 0, i, SN_KS_CMB);
            if (b == nullptr)
                break;
            line("LS Id=%d, cmbId=%d, ActLnks=%d, state=%d, tfpFlg=%d, tfrFlg=%d", b->key.lnkSetId,
                 b->key.cmbLnkSetId, b->nmbActLnks, b->state, b->tfpFlg, b->tfrFlg);
        }
        // A priority without any link set ends the search, so priorities are expected to run from
        // 0 without gaps.
        if (i == 0)
            break;
    }
    // Lists every configured link, not just those of the chosen combined link set.
    eachLnk([](S16 n, const SnLnkCb *l) {
        line("    Lnk %d, St=%d, blk=%d, inh=%d, cong=%d, dis=%d", n, l->state, l->blkd, l->inhbt,
             l->cong, l->dis);
    });
    rule();
}

void DisplayLinkInfo(S16 link)
{
    // Both bounds are tested before indexing, as the number is signed and comes from the caller.
    // An empty slot is answered like a bad number.
    SnLnkCb *l = link >= 0 && link < static_cast<S16>(snCp.spCfg.nmbDLSap) && snLnkLstPtr != nullptr
                     ? snLnkLstPtr[link]
                     : nullptr;
    if (l == nullptr) {
        line("NO INFO.  INVALID LINK NUMBER");
        return;
    }
    QLen q = 0;
    // The length shown as curQLen is taken from the queue now, since the field in the block is
    // only as fresh as the last congestion check.
    SFndLenQueue(&l->tq, &q); // measured first
    line("-----------LINK %d INFO----------", link);
    line("spId=%d, suId=%d, opc=%lx, dpc=%lx, msgSize=%d, msgPrior=%d", l->spId, l->suId,
         static_cast<unsigned long>(l->opc), static_cast<unsigned long>(l->adjDpc), l->msgSize,
         l->msgPrior);
    lnkState(l);
    // the display's changeover fields as the flags they were, then the phase by name
    U8 co = l->coSt;
    // The flags are worked out from the one changeover state. SN_CO_BSNT_ORDER shows both rtrvBsn
    // and cooSnt as 1, while SN_CO_BSNT_ANSWER shows only rtrvBsn.
    int bsnt = co == SN_CO_BSNT_ORDER || co == SN_CO_BSNT_ANSWER;
    int coo = co == SN_CO_BSNT_ORDER || co == SN_CO_SENDING || co == SN_CO_WAIT_COA ||
              co == SN_CO_TIME_CTRL;
    line("    flgs=%d, lnkType=%d, emrg=%d, rtrvBsn=%d, rtrvBsnFail=%d, rtrv=%d", l->flags,
         l->lnkType, l->emerg, bsnt, l->retrgBsnFail, co == SN_CO_RETRIEVING);
    line("    cooSnt=%d, ecoSnt=%d, coaSnt=%d, cooInd=%d, conOrd=%d, conOrdAck=%d", coo,
         co == SN_CO_WAIT_ECA, l->coOwed != SN_CO_OWE_NONE, l->cooInd, l->conOrd, l->conOrdAck);
    line("    coSt=%s, coOwed=%s", snCoStName(co), snCoOwedName(l->coOwed));
    line("    CB=%d, CBWait=%d, fsn=%ld, bsn=%ld, congPri=%d, discPri=%d", l->chngBack,
         l->chngBackWait, static_cast<long>(l->fsn), static_cast<long>(l->bsn), l->congPrior,
         l->discPrior);
    line("    Q3len=%d, Q2len=%d, Q11en=%d, Q0len=%d, curQLen=%d", l->p3QLen, l->p2QLen, l->p1QLen,
         l->p0QLen, static_cast<int>(q));
    // Two hex digits for each byte and one terminator at the end.
    char pat[2 * SN_TST_LEN + 1] = {};
    for (U8 i = 0; i < l->tstLen && i < SN_TST_LEN; i++)
        rko_snformat(pat + 2 * i, 3, "%02x", l->tst[i]);
    line("    tstSLC=%d, TstLen=%d, Pattern=%s, ssf=%d, dpcLen=%d, discInd=%d", l->lnkTstSLC,
         l->tstLen, pat, l->ssf, l->dpcLen, l->discInd);
    line("    toBeEna=%d, portType=%d, usePrior=%d, flcLvl=%d, slsLen=%d", l->lnkToBeEnb,
         l->portType, l->usePrior, l->flcLevel, l->slsLen);
    rule();
}

void DisplayAllRteInst(Dpc dpc)
{
    eachLnk([dpc](S16 n, const SnLnkCb *) {
        for (U16 i = 0;; i++) {
            SnRteInstCb *r = nullptr;
            // Instances are reached through their current link, whose number goes in the dpc
            // argument. The destination is therefore filtered afterwards.
            snFindRteInst(&snRteInstCp, &r, static_cast<Dpc>(n), 0, 0, 0, i, SN_KS_CUR);
            if (r == nullptr)
                return;
            if (r->key.dpc == dpc)
                line("  rteInst for DPC %lx, curr=%d, SLS %d, orig=%d, cntrl=%d",
                     static_cast<unsigned long>(dpc), r->key.lnkNmb, r->key.lnkSel,
                     r->key.origLnkNmb, r->bCntrlRerouting);
        }
    });
}

void DisplaySLSAssignments(SnRteCb *rte)
{
    if (rte == nullptr)
        return;
    // The 32 SLS values are shown as two tables of 16, so s = 3 in the second half stands for SLS
    // 19.
    for (U8 half = 0; half < 2; half++) {
        line(half == 0 ? "SLS =  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15"
                       : "SLS =  16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31");
        line("------------------------------------------------------");
        char cur[80] = "Curr=", orig[80] = "Orig=";
        for (U8 s = 0; s < 16; s++) {
            SnRteInstCb *r = nullptr;
            snFindRteInst(&snRteInstCp, &r, rte->key.dpc, rte->key.opc,
                          static_cast<U8>(half * 16 + s), rte->key.dir, 0, SN_KS_DPC);
            if (r == nullptr)
                continue;
            // Each number is appended at the present end of its text. Sixteen entries of three
            // characters after the five of the label make 53, which fits in the 80.
            size_t c = strlen(cur), o = strlen(orig);
            rko_snformat(cur + c, sizeof cur - c, " %2d", r->key.lnkNmb);
            rko_snformat(orig + o, sizeof orig - o, " %2d", r->key.origLnkNmb);
        }
        line("%s", cur);
        line("%s", orig);
    }
}
