// The routing of one message: the route instance (or a new set of them) picks the link, the
// label is built or kept, and the message goes to MTP2, waits on the link's queue, or, when it
// is for this point, goes to its user. The congestion, controlled-rerouting and restart
// procedures that routing consults come with their own code; their states are read here.

#include "mtp3/sn_codec.h"
#include "mtp3/sn_cong.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_ui.h"

#include <cstring>

namespace {

// Chooses a link for one message by destination, origin and SLS, and sends, queues or delivers it.
// snRouteMsg looks for a route instance first; without one it finds the route, hands local traffic
// to deliver, or creates instances, and then transmit encodes and sends. What cannot go at once
// waits on the link's tq, which snStartTx drains later. The caller gives up its buffer whatever
// the result, while a management message arrives as a structure and becomes a buffer only in
// transmit. The resume functions tell the users which destinations can be reached.
const ErrCode kBadInst = 12611, kEnc = 12613;

// The results are powers of two, which lets snRouteMsg mask an SLS with the count minus one.
U16 slsCount(U8 slsLen, U8 lnkType)
{
    if (slsLen == 8)
        return 256;
    return SN_ISANSI(lnkType) ? 32 : 16;
}

// Returns RFAILED in every case so that callers can return its result directly; null is accepted
// because a management message has no buffer before it is encoded.
S16 discard(Buffer *m)
{
    if (m != nullptr)
        SPutMsg(m);
    return RFAILED;
}

// A destination that cannot be reached now: a transfer point tells the sender's side.
S16 unreachable(SnLnkCb *in, Dpc dpc, Buffer *m)
{
    if (in != nullptr && snCp.spCfg.typeSP == 1 && snTrafOps.rout[SN_ROUT_INACC] != nullptr)
        snTrafOps.rout[SN_ROUT_INACC](in, dpc, nullptr);
    return discard(m);
}

// The label's octets, counting the SIO and the Japanese priority octet.
U8 labelOctets(const SnLnkCb *l)
{
    SnCodecLnk c = snCodecOf(l);
    U8 n = 0;
    // Zero stands for failure, and deliver discards the message on it instead of passing on one
    // with its label still in place.
    if (snLabelLen(&c, &n) != ROK)
        return 0;
    return SN_ISJAPAN(l->lnkType) ? static_cast<U8>(n - 1) : n;
}

void sendUpu(SnLnkCb *in, Dpc dpc, Dpc opc, U8 si, U8 ssf, U8 cause)
{
    if (snCp.spCfg.disableUPU)
        return;
    AllPdus u{};
    u.usrPartUnavl.dest = dpc;
    // The cause goes in the upper four bits and the service in the lower: cause 2 for service 5
    // gives 0x25.
    u.usrPartUnavl.si = static_cast<U8>((si & 0xF) | cause << 4);
    // The addresses are exchanged, so the notice goes from the point code that was addressed to
    // the sender. For SN_RT_MGMT the first argument is not read.
    snRouteMsg(in, dpc, opc, SN_SI_SNM, ssf, 3, 0, SN_UPU, &u, SN_RT_MGMT);
}

// A message for this signalling point.
S16 deliver(SnLnkCb *in, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, Buffer *m)
{
    // These handlers get the message with its label still on, so this comes before any stripping.
    if (si == SN_SI_SNM || si == SN_SI_TST || si == SN_SI_TSTA) {
        void (*to)(SnLnkCb *, Buffer *) = si == SN_SI_SNM ? snHooks.snmInd : snHooks.tstInd;
        if (to == nullptr)
            return discard(m);
        to(in, m);
        return ROK;
    }
    U8 lab = labelOctets(in);
    if (si == SN_SI_LOOP) { // back to where it came from, addresses exchanged
        // one from a point code of our own would come straight back: it stops here
        SnRteCb *own = nullptr;
        snFindRte(&snRteCp, &own, opc, opc, SN_DIR_LOCAL, 0, SN_KS_DPC);
        if (own != nullptr)
            return discard(m);
        U8 skip[SN_HDR_MAX];
        if (lab == 0 || SRemPreMsgMult(skip, lab, m) != ROK ||
            snEncPduHdr(dpc, opc, si, ssf, pri, sls, in, m) != ROK)
            return discard(m);
        // The label has just been rebuilt, so the message goes in as a received one, whose header
        // transmit does not encode a second time.
        return snRouteMsg(in, dpc, opc, si, ssf, pri, sls, 0, m, SN_RT_RCVD);
    }
    SnSapCb *sap = nullptr;
    for (U16 i = 0; snSapLstPtr != nullptr && i < snCp.spCfg.nmbNSap; i++) {
        SnSapCb *s = snSapLstPtr[i];
        if (s == nullptr)
            break;
        // The service alone is not enough: the link type must match too, so one service can have a
        // separate user for each link type.
        if ((s->srvInfo & 0xF) == si && s->lnkType == in->lnkType) {
            sap = s;
            break;
        }
    }
    // Stands before the check for a bound user, so the traffic counts for the restart even when
    // nobody here takes it.
    snRstUserTraffic(in); // during the own restart, a neighbour's traffic stands for its TRA
    if (sap == nullptr || sap->state != SAP_BND) {
        discard(m);
        snCp.sts.usrUnavailTx++;
        // Cause 0 means that no SAP serves this service, 2 that one exists but is not bound. The
        // addresses were passed by value, so the buffer can already be gone.
        sendUpu(in, dpc, opc, si, ssf, sap == nullptr ? 0 : 2);
        return RFAILED;
    }
    if (pri < sap->congPrior) { // the originator hears of the user's congestion
        snSndXferCtrld(in, opc, dpc, sls, sap->congPrior);
        // Elsewhere the message is still delivered after the notice; only these networks drop by
        // priority.
        if (ssf == 2 || SN_ISJAPAN(in->lnkType)) {
            sap->congDiscard++;
            return discard(m);
        }
    }
    U8 skip[SN_HDR_MAX];
    if (lab == 0 || SRemPreMsgMult(skip, lab, m) != ROK)
        return discard(m);
    // The service octet is packed again for the user: ssf 2, pri 1 and si 5 give 0x80 + 0x10 +
    // 0x05 = 0x95.
    SnUiSntUDatInd(&sap->pst, sap->suId, opc, dpc, static_cast<U8>(ssf << 6 | pri << 4 | si),
                   sls, m);
    return ROK;
}

// The length is read before the hand-off, since the message belongs to MTP2 afterwards. One octet
// is taken as the SIO, so 20 octets count as 19 of SIF and 1 of SIO; an empty message counts 0
// instead of wrapping.
S16 toMtp2(SnLnkCb *l, Buffer *m, SnRteCb *rte = nullptr)
{
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    U32 sif = static_cast<U32>(len > 0 ? len - 1 : 0);
    l->sts.sifOctTx += sif;
    l->sts.sioOctTx++;
    l->sts.msuTx++;
    if (rte != nullptr) { // the destination's counters
        rte->sts.sifOctTx += sif;
        rte->sts.sioOctTx++;
        rte->sts.msuTx++;
    }
    if (snHooks.sdtDatReq == nullptr)
        return discard(m);
    return snHooks.sdtDatReq(&l->dataPst, l->spId, m);
}

// Traffic is held back only when the restart is running and the configuration asks for the
// procedure.
bool restarting() { return snCp.spRst && snCp.spCfg.rstReq; }

S16 transmit(SnRteCb *rte, SnRteInstCb *inst, SnLnkCb *l, Dpc opc, Dpc dpc, U8 si, U8 ssf,
             U8 pri, U8 sls, U8 msgType, void *ptr, U8 type, SnLnkCb *in)
{
    Buffer *m = type == SN_RT_MGMT ? nullptr : static_cast<Buffer *>(ptr);
    U8 out = snRotateSls(l->lnkType, l->slsLen, sls);
    // Every message restarts the instance's timer, even one dropped further down, so the timer
    // runs out only on an idle flow.
    snStopTmr(SN_TQ_INST, inst->timer, SN_INST_TIMERS, -1);
    TmrCfg t = snCp.spCfg.tmr.tRteInst;
    snStartTmr(SN_TQ_INST, inst->timer, SN_INST_TIMERS, reinterpret_cast<PTR>(inst),
               SN_TMR_RTEINST, &t);
    // A failed link is accepted so that its messages reach the queue that changeover later drains;
    // the last two flags let traffic through while the link is being tested or enabled.
    if (!(l->state == LNK_ACTIVE || l->state == LNK_FAILED || l->sltStart || l->lnkToBeEnb)) {
        snPrintf("snRouteMsg failed with invalid link state (%d).  Link=%d, type=%d, msgType=%x",
                 l->state, snLnkNmb(l), type, msgType);
        return discard(m);
    }
    if (type == SN_RT_USER) {
        if (snEncPduHdr(opc, dpc, si, ssf, pri, out, l, m) != ROK) {
            SLogError(ERRCLS_DEBUG, kEnc, 0, "snEncPduHdr failed");
            return discard(m);
        }
    } else if (type == SN_RT_RCVD) {
        // A received message keeps its label except for the rotated SLS. With 24-bit point codes
        // the SIO is octet 0, the DPC 1 to 3 and the OPC 4 to 6, which puts the SLS at 7.
        if (SN_ISANSI(l->lnkType) && l->dpcLen == SN_DPC24)
            SRepMsg(out, m, 7);
    } else {
        if (snCp.flcFlg)
            return RFAILED;
        // A link test must name the link it runs on, so it carries the link's own code instead of
        // the rotated SLS. The service is checked as well because message types are read within
        // their service.
        U8 s = (msgType == SN_SRT || msgType == SN_SRA) && si != SN_SI_SNM ? l->lnkTstSLC : out;
        m = snEncPdu(opc, dpc, si, ssf, l->msgPrior, s, msgType, l,
                     static_cast<const AllPdus *>(ptr));
        if (m == nullptr) {
            SLogError(ERRCLS_DEBUG, kEnc, 0, "snEncPdu failed");
            return RFAILED;
        }
    }
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    // The extra octet is the SIO: with msgSize 272, a message of 273 octets passes and one of 274
    // is dropped.
    if (len > l->msgSize + 1) {
        l->sts.txDrop++;
        snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, SN_ALRM_INVDATA);
        return discard(m);
    }
    U8 v = rte->swtchType;
    // With a route priority of 2, a message of priority 1 is dropped here and one of priority 2
    // goes on.
    if (rte->congPrior > pri && (SN_ISANSI(v) || v == SN_LT_JTTC)) {
        l->sts.txDrop++;
        l->sts.txCongDrop++;
        return discard(m);
    }
    // Held until controlled rerouting ends, so that new messages do not overtake older ones still
    // on the former link. Management messages are not held.
    if (inst->bCntrlRerouting && type != SN_RT_MGMT) {
        SQueueLast(m, &l->cntrlReroute);
        return ROK;
    }
    QLen q = 0;
    SFndLenQueue(&l->tq, &q);
    l->curQLen = static_cast<S16>(q);
    if (static_cast<U32>(q) > l->sts.hiTqCnt)
        l->sts.hiTqCnt = static_cast<U32>(q);
    // The flow control limit is the same as in snStartTx. During a restart only management
    // messages pass.
    if (l->flcLevel < 2 && !l->blkd && !l->inhbt && l->state == LNK_ACTIVE &&
        (!restarting() || type == SN_RT_MGMT))
        return toMtp2(l, m, rte);
    // Management messages do not wait on the queue, and nothing is queued during a restart.
    if (restarting() || type == SN_RT_MGMT) {
        l->sts.txDrop++;
        return discard(m);
    }
    bool national = ssf == 2 || SN_ISJAPAN(l->lnkType);
    if (type == SN_RT_USER && national && rte->congPrior > pri)
        return discard(m);
    if (l->congPrior > pri && in != nullptr && snCp.spCfg.typeSP == 1) {
        // transit traffic: its originator is told, unless it is one of our own point codes
        SnRteCb *own = nullptr;
        snFindRte(&snRteCp, &own, opc, opc, SN_DIR_LOCAL, 0, SN_KS_DPC);
        if (own == nullptr)
            snSndXferCtrld(in, opc, dpc, sls, l->congPrior);
    }
    // Between the two thresholds a message is still queued: with congPrior 2 and discPrior 1,
    // priority 1 waits and priority 0 is dropped.
    if (l->congPrior > pri && national && l->discPrior > pri)
        return discard(m);
    snChkLnkCong(l, inst);
    SQueueLast(m, &l->tq);
    snStartTx(l);
    return ROK;
}

} // namespace

// The type decides how the untyped pointers are read: sp is a link for SN_RT_RCVD and a SAP for
// SN_RT_USER, and ptr is an AllPdus for SN_RT_MGMT and a Buffer otherwise. A wrong type would read
// the wrong structure.
S16 snRouteMsg(void *sp, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8 msgType, void *ptr,
               U8 type)
{
    Buffer *m = type == SN_RT_MGMT ? nullptr : static_cast<Buffer *>(ptr);
    SnLnkCb *in = type == SN_RT_RCVD ? static_cast<SnLnkCb *>(sp) : nullptr;
    SnSapCb *sap = type == SN_RT_USER ? static_cast<SnSapCb *>(sp) : nullptr;
    U16 nSls = 16;
    U8 dir = SN_DIR_REMOTE;
    if (sap != nullptr)
        nSls = slsCount(sap->slsLen, sap->lnkType);
    if (in != nullptr) {
        nSls = slsCount(in->slsLen, in->lnkType);
        // A received message is first looked up as one for this point, and as transit only when
        // that finds nothing.
        dir = SN_DIR_LOCAL;
    }
    // SLS 37 becomes 5 with 32 or 16 values and stays 37 with 256.
    U8 msls = static_cast<U8>(sls & (nSls - 1));
    SnRteInstCb *inst = nullptr;
    SnRteCb *rte = nullptr;
    if (in != nullptr) {
        SnRteInstCb *old = nullptr;
        SnRteCb *local = nullptr;
        snFindRteInst(&snRteInstCp, &old, dpc, opc, msls, SN_DIR_REMOTE, 0, SN_KS_DPC);
        snFindRte(&snRteCp, &local, dpc, opc, SN_DIR_LOCAL, 0, SN_KS_DPC);
        // An instance toward a remote point no longer fits a destination that is now local, and
        // could keep sending its flow away.
        if (old != nullptr && local != nullptr)
            snDelRteInst(&snRteInstCp, old);
    }
    snFindRteInst(&snRteInstCp, &inst, dpc, opc, msls, dir, 0, SN_KS_DPC);
    if (inst != nullptr) {
        snFindMaskedRte(&snRteCp, &rte, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
        if (rte == nullptr) {
            snPrintf("Unable to find route for %x in snRouteMsg", dpc);
            return discard(m);
        }
        // An instance outlives changes in its route, so the route's state is checked again for
        // each message.
        if (rte->state != 1 || rte->cong)
            return unreachable(in, dpc, m);
    } else {
        Dpc kopc = opc;
        snFindMaskedRte(&snRteCp, &rte, dpc, kopc, dir, 0, SN_KS_DPC);
        // The second try looks in the other direction. For a received message it uses our own
        // point code as origin, since the sender's is foreign here. User messages get no second
        // try.
        if (rte == nullptr && (dir == SN_DIR_LOCAL || type != SN_RT_USER)) {
            U8 other = dir == SN_DIR_LOCAL ? SN_DIR_REMOTE : SN_DIR_LOCAL;
            if (in != nullptr)
                kopc = snCp.spCfg.spCode1;
            snFindMaskedRte(&snRteCp, &rte, dpc, kopc, other, 0, SN_KS_DPC);
        }
        if (rte == nullptr) {
            if (type == SN_RT_MGMT)
                return RFAILED;
            snCp.sts.msuDropRteErr++;
            return discard(m);
        }
        if (rte->key.dir != SN_DIR_REMOTE) {
            if (in == nullptr)
                return discard(m); // nothing of ours comes back to us
            return deliver(in, opc, dpc, si, ssf, pri, sls, m);
        }
        if (rte->state != 1 || rte->cong)
            return unreachable(in, dpc, m);
        if (in != nullptr && snCp.spCfg.typeSP != 1) {
            // a signalling end point passes on only what one of its own point codes sent
            SnRteCb *own = nullptr;
            snFindRte(&snRteCp, &own, opc, opc, SN_DIR_LOCAL, 0, SN_KS_DPC);
            if (own == nullptr) {
                snCp.sts.msuDropRteErr++;
                return discard(m);
            }
        }
        if (snNewRteInsts(rte, dpc, opc, nSls, sap != nullptr ? sap->suId : 0) != ROK)
            return discard(m);
        // The new instances cover the SLS range, so the one for this message still has to be
        // looked up.
        snFindRteInst(&snRteInstCp, &inst, dpc, opc, msls, rte->key.dir, 0, SN_KS_DPC);
        if (inst == nullptr) {
            snPrintf("Can't find RteInst we just created! dpc=%x, sls=%d", dpc, msls);
            return discard(m);
        }
    }
    SnLnkCb *l = inst->key.lnkNmb >= 0 && inst->key.lnkNmb < SN_MAX_LNKS && snLnkLstPtr
                     ? snLnkLstPtr[inst->key.lnkNmb]
                     : nullptr;
    if (l == nullptr) {
        SLogError(ERRCLS_DEBUG, kBadInst, 0, "snRouteMsg failed with invalid lnkNmb in RteInstCb");
        return discard(m);
    }
    // The masked SLS goes on because transmit rotates within that range; deliver was given the SLS
    // as it arrived.
    return transmit(rte, inst, l, opc, dpc, si, ssf, pri, msls, msgType, ptr, type, in);
}

void snStartTx(SnLnkCb *l)
{
    if (l->blkd || l->inhbt || l->dis || l->state != LNK_ACTIVE || restarting())
        return;
    Buffer *m = nullptr;
    // The flow control level is read again on each pass, since handing over a message may raise
    // it. The rest then stays queued in order.
    while (l->flcLevel < 2 && SDequeueFirst(&m, &l->tq) == ROK && m != nullptr) {
        PduHdr h{};
        // Decoded only to check the label; a bad message is freed and the loop goes on, so it does
        // not block those behind it.
        if (snDecPduHdr(m, l->lnkType, l->dpcLen, &h) != ROK) {
            snGenStaMngmt(SN_ELM_LNK, snLnkNmb(l), 0, 0, SN_ALRM_INVDATA);
            SPutMsg(m);
            continue;
        }
        toMtp2(l, m);
        m = nullptr;
    }
    // Checked after the drain, when the queue is at its shortest.
    snChkLnkCongAbate(l);
}

namespace {

// The next entry is read before f runs, so f may remove the route it is given. List entries lie
// inside the route block, and subtracting the offset gives its start; a bucket ends where the list
// returns to its head.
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

void resume(SnSapCb *sap, Dpc dpc, Dpc opc, Bool alarm)
{
    SnUiSntStaInd(&sap->pst, sap->suId, dpc, opc, SN_STA_RESUME, 0);
    if (alarm)
        snGenStaMngmt(SN_ELM_RTE, 0, dpc, opc, SN_ALRM_RESUME);
}

} // namespace

void snGenerateResumes(SnSapCb *sap, Bool bAlarm)
{
    eachRoute([sap, bAlarm](SnRteCb *r) {
        if (r->key.dir != SN_DIR_REMOTE || r->state != 1)
            return;
        // Here the route already names its origin, so one resume is enough; otherwise each own
        // point code gets its own.
        if (snCp.spCfg.opcRouting) {
            resume(sap, r->key.dpc, r->key.opc, bAlarm);
            return;
        }
        Dpc own = snCp.spCfg.spCode1;
        resume(sap, r->key.dpc, own, bAlarm);
        for (U16 p = 0; p <= 0xFF; p++) {
            SnLnkSetCb *s = nullptr;
            U16 i = 0;
            for (;; i++) {
                snFindLnkSet(&snLnkSetCp, &s, r->key.cmbLnkSetId, static_cast<U8>(p), 0, i,
                             SN_KS_CMB);
                if (s == nullptr)
                    break;
                // The main point code was reported above and is not repeated.
                if (s->opc != own)
                    resume(sap, r->key.dpc, s->opc, bAlarm);
            }
            // The first priority without a link set ends the search, so priorities are expected to
            // run from 0 without gaps.
            if (i == 0)
                break;
        }
    });
}

void snGenerateAllResumes(void)
{
    for (U16 i = 0; snSapLstPtr != nullptr && i < snCp.spCfg.nmbNSap; i++) {
        SnSapCb *s = snSapLstPtr[i];
        // The list is filled from the front, so a null entry ends it, whereas a SAP with both
        // destination fields at 0xFF is only passed over.
        if (s == nullptr)
            return;
        if (s->pst.dstEnt == 0xFF && s->pst.dstInst == 0xFF)
            continue;
        snGenerateResumes(s, 1);
    }
}
