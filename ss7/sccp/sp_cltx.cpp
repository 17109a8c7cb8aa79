/*
 * The connectionless service's way out: the encoder of UDT, UDTS, XUDT and XUDTS, the hand-over
 * to MTP3 with the network SAP's transmit queue while MTP3 holds traffic, the drain of that
 * queue, returns to an originator, notices to a local user and the network SAP timer.
 */
#include "sp_cl.h"

#include "sp_addr.h"
#include "sp_rout.h"

#include "rko/fmt.h"

#include <cstdarg>
#include <cstring>

namespace {

using namespace spmf;
using spui::SpUDatEvnt;

// Stored as the third octet of a queued record. Only a local origin adds the calling address to
// the record, so the drain must read this octet before it knows whether an address follows.
constexpr U8 kOriginLocal = 1, kOriginRelay = 2;

void setTkn(TknU8 &t, U8 v)
{
    t.pres = 1;
    t.val = v;
}

/* The counter a return or notice of this cause counts in (none: -1). */
int causeCounter(U8 cause)
{
    // Indexed directly by causes 0 to 7, so the order matters and is not that of the counter enum:
    // 2 is subsystem congestion and 3 subsystem failure.
    static const int k[] = {SP_STS_RFNTASN,   SP_STS_RFNTSA,     SP_STS_RFSSNCONG, SP_STS_RFSSNFAIL,
                            SP_STS_RFUNEQUIP, SP_STS_RFNETFAIL,  SP_STS_RFNETCONG, SP_STS_RFUNKNOWN};
    if (cause < 8)
        return k[cause];
    return cause == 12 ? SP_STS_RFHOPVIOLATE : -1;
}

/* The service information octet toward a destination: the route's, unless it says "the network
 * SAP's" (4) or there is none. */
U8 sInfoFor(const SpNSapCb *nSap, U32 dpc)
{
    // The result depends on the destination, so a message being drained gets the route data of
    // that moment, not of the time it was queued.
    const SpRteCb *r = spFindRte(dpc, 0);
    return r != nullptr && r->sInfo != 4 ? r->sInfo : nSap->sInfo;
}

// Flags become strict 0 or 1 values, and the local reference is cut to its 24 bits: 0x1234567 goes
// out as 0x234567.
void fillSeg(SpSeg &s, const SpUDatEvnt *ud)
{
    s.eh.pres = 1;
    setTkn(s.remainSeg, ud->segRemain);
    setTkn(s.inSeq, ud->seq ? 1 : 0);
    setTkn(s.firstSeg, ud->firstSeg ? 1 : 0);
    s.lclRef.pres = 1;
    s.lclRef.val = ud->ref & 0xFFFFFF;
}

// Error codes for one message type: no buffer, header not encoded, body or addresses not encoded.
// The switch in spEncCLMsg sets them, so the code after it can be shared by the four types.
struct EncErr {
    U16 noBuf, hdr, pdu;
};

/* Queued record: U8 prior, U8 sls, U8 origin, U8 retOpt, U32 OPC, U32 DPC, [calling address]. */
S16 pkRecord(const SpUdCb *ucb, U8 from, U8 sls, Buffer *m)
{
    // Each pack call puts its value in front of what m already holds, so the fields go in
    // backwards: the address first and the priority last. spDrainTxQueue unpacks from the front in
    // exactly the opposite order, so a change here needs the same change there. A non-zero result
    // is the error code to log; m may then hold part of a record and is fit only for freeing.
    U8 l = 0;
    if (from == kOriginLocal && spcm::cmPkSpAddr(&ucb->ud->cgAddr, m, &l) != ROK)
        return 19170;
    if (SPkU32(ucb->dpc, m) != ROK || SPkU32(ucb->opc, m) != ROK)
        return 19171;
    if (SPkU8(ucb->ud->qos.retOpt, m) != ROK || SPkU8(from, m) != ROK)
        return 19172;
    if (SPkU8(sls, m) != ROK)
        return 19173;
    if (SPkU8(ucb->ud->prior, m) != ROK)
        return 19174;
    return 0;
}

} // namespace

U8 spNextSls(SpNSapCb *nSap)
{
    // The counter runs on past the mask and only the result is cut: with a mask of 0x0F, counter
    // values 15, 16 and 17 give 15, 0 and 1.
    U8 s = nSap->sls & nSap->slsMask;
    nSap->sls++;
    return s;
}

bool spIsOwnPc(const SpNSapCb *nSap, U32 pc) { return pc == nSap->dpc || spFindOpcAllSap(pc) >= 0; }

// The pointer is cleared even when the buffer could not be freed, so a second call on it does
// nothing.
void spDropMsg(Buffer **m)
{
    if (*m == nullptr)
        return;
    if (SPutMsg(*m) != ROK)
        SError(19205, 0);
    *m = nullptr;
}

void spDebug(U8 above, U16 code, const char *fmt, ...)
{
    // Tested before formatting, so suppressed texts cost little. The text is built in 128 octets,
    // which bounds its length.
    if (spAlarmLevel() <= above)
        return;
    char t[128];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(t, sizeof t, fmt, ap);
    va_end(ap);
    spSendAlarm(t, code);
}

// The switch fills what differs between the types and leaves pointers to the called address,
// calling address and data, which the common part then completes. Header and body are encoded into
// a new buffer from the network SAP's pool. *data is freed on every path, success included, so a
// caller has only the result left to deal with.
Buffer *spEncCLMsg(U8 mType, SpUdCb *ucb, Buffer **data)
{
    static SpAllPdus u; /* the task's one encoding area (large; never on the stack) */
    // Needed for each message: an optional part such as the segmentation field counts as present
    // by its pres flag, and one left from the previous message would be encoded again.
    memset(&u, 0, sizeof u);
    const SpUDatEvnt *ud = ucb->ud;
    SpNSapCb *nSap = ucb->nSap;
    SpPtyAddr *cd = nullptr, *cg = nullptr;
    SpData *dp = nullptr;
    EncErr e{};
    switch (mType) {
    case SP_MSG_UDT:
        u.uData.pClass.eh.pres = 1;
        setTkn(u.uData.pClass.pClass, ud->qos.pClass);
        setTkn(u.uData.pClass.retOpt, ud->qos.retOpt);
        cd = &u.uData.cdAddr, cg = &u.uData.cgAddr, dp = &u.uData.data;
        e = {19132, 19133, 19134};
        break;
    case SP_MSG_UDTS:
        u.uDataSrv.retCause.eh.pres = 1;
        // In the service messages qos.retOpt holds the return cause, not the option; spReturnMsg
        // stores it there before calling.
        setTkn(u.uDataSrv.retCause.cause, ud->qos.retOpt);
        cd = &u.uDataSrv.cdAddr, cg = &u.uDataSrv.cgAddr, dp = &u.uDataSrv.data;
        e = {19135, 19136, 19137};
        break;
    case SP_MSG_XUDT:
        u.xuData.pClass.eh.pres = 1;
        setTkn(u.xuData.pClass.pClass, ud->qos.pClass);
        setTkn(u.xuData.pClass.retOpt, ud->qos.retOpt);
        u.xuData.hopCntr.eh.pres = 1;
        setTkn(u.xuData.hopCntr.cnt, ud->hopCntr);
        if (ud->seg)
            fillSeg(u.xuData.segment, ud);
        cd = &u.xuData.cdAddr, cg = &u.xuData.cgAddr, dp = &u.xuData.data;
        e = {19426, 19427, 19428};
        break;
    case SP_MSG_XUDTS:
        u.xuDataSrv.retCause.eh.pres = 1;
        setTkn(u.xuDataSrv.retCause.cause, ud->qos.retOpt);
        u.xuDataSrv.hopCntr.eh.pres = 1;
        setTkn(u.xuDataSrv.hopCntr.cnt, ud->hopCntr);
        if (ud->seg)
            fillSeg(u.xuDataSrv.segment, ud);
        cd = &u.xuDataSrv.cdAddr, cg = &u.xuDataSrv.cgAddr, dp = &u.xuDataSrv.data;
        e = {19429, 19430, 19431};
        break;
    default:
        SError(19432, mType);
        spDropMsg(data);
        return nullptr;
    }
    cd->eh.pres = 1;
    cg->eh.pres = 1;
    dp->eh.pres = 1;
    // Only marks the data part as present; the user's octets reach the encoder through
    // c.sccpInfo.data.
    setTkn(dp->data, 1);
    if (spSpAddrToTknStr(&ud->cdAddr, &cd->spAddr, nSap->dpcLen) != ROK ||
        spSpAddrToTknStr(&ud->cgAddr, &cg->spAddr, nSap->dpcLen) != ROK) {
        SError(e.pdu, 0);
        spDropMsg(data);
        return nullptr;
    }
    Buffer *m = nullptr;
    S16 r = SGetMsg(nSap->pst.region, nSap->pst.pool, &m);
    if (r != ROK) {
        SError(e.noBuf, r);
        spDropMsg(data);
        return nullptr;
    }
    MfMsgCtl c;
    mfInitMsgCtl(&c, &nSap->mfProf, U8(nSap->swtch == 2 ? 2 : 1));
    c.mp = m;
    SpPduHdr h{};
    h.eh.pres = 1;
    setTkn(h.msgType, mType);
    r = mfEncPduHdr(&c, &h);
    if (r != MFROK) {
        SError(e.hdr, r);
    } else {
        c.sccpInfo.data = *data;
        r = mfEncPdu(&c, &u);
        if (r != MFROK)
            SError(e.pdu, r);
    }
    spDropMsg(data);
    if (r != MFROK) {
        SPutMsg(m);
        return nullptr;
    }
    return m;
}

// Sends m, queues it or drops it, and nothing is returned to tell which. While SP_NS_HOLD is set,
// a queue threshold of 0 means no queueing at all; otherwise the message is stored with what is
// needed to send it later.
void spDelvUDatDown(SpUdCb *ucb, U8 from, Buffer *m)
{
    SpNSapCb *nSap = ucb->nSap;
    // Class 0 has no order to keep, so its messages are spread over the links. Other classes keep
    // the selection made for their flow, since changing it could let messages overtake each other.
    // The choice is made before the hold test, so a queued message keeps its value.
    U8 sls = ucb->ud->qos.pClass == 0 ? spNextSls(nSap) : ucb->sls;
    if (nSap->status & SP_NS_HOLD) {
        if (nSap->txQThr == 0) {
            SpSapCb *sap = nullptr;
            if (from == kOriginLocal && ucb->ud->cgAddr.ssnInd)
                sap = spFindUpperSap(nSap->swtch, ucb->ud->cgAddr.ssn);
            // Freed before the notice, which therefore goes out with a null buffer. spHndlStatInd
            // still informs the user only if a return was requested.
            spDropMsg(&m);
            if (sap != nullptr) { /* the user learns that the network holds its traffic */
                ucb->sap = sap;
                spHndlStatInd(ucb, 6, nullptr);
            }
            return;
        }
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - queuing message with sls %d\n", sls);
        if (nSap->txQCnt > nSap->txQThr) { /* a threshold lowered while records wait */
            spDropMsg(&m);
            return;
        }
        S16 e = pkRecord(ucb, from, sls, m);
        if (e != 0) {
            SError(e, 0);
            spDropMsg(&m);
            return;
        }
        // The count stays as it is because one record leaves and one enters: with a threshold of 3
        // and 3 waiting, the oldest is freed, the new one goes last and 3 remain. Only if the new
        // one cannot be queued does the count fall.
        if (nSap->txQCnt == nSap->txQThr) { /* full: the oldest gives way */
            Buffer *old = nullptr;
            if (SDequeueFirst(&old, &nSap->txQ) != ROK) {
                SError(19176, 0);
            } else if (SPutMsg(old) != ROK) {
                SError(19177, 0);
            }
            spDebug(1, SP_ALARM_INFO, "INFO: SCCP - NSAP TxQ is full, dropping first, adding last\n");
            if (SQueueLast(m, &nSap->txQ) != ROK) {
                SError(19178, 0);
                nSap->txQCnt--;
                SPutMsg(m);
            }
            return;
        }
        if (SQueueLast(m, &nSap->txQ) != ROK) {
            SError(19175, 0);
            SPutMsg(m);
            return;
        }
        // Counted only once the record is really in the queue, as the drain relies on txQCnt to
        // know when to stop.
        nSap->txQCnt++;
        return;
    }
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - delivering message on sls %d pc = %#lx\n", sls,
            static_cast<unsigned long>(ucb->dpc));
    spGenTrc(2, m);
    // The buffer is handed over here, so a failure is logged but m is not touched again.
    if (SpLiSntUDatReq(&nSap->pst, nSap->spId, ucb->opc, ucb->dpc, sInfoFor(nSap, ucb->dpc), sls,
                       ucb->ud->prior, m) != ROK)
        SError(19169, 0);
}

// Sends at most SP_GEN_NMBMSGDRN records per run and leaves the rest to the timer: with a limit of
// 10 and 25 waiting, three runs send 10, 10 and 5. Records whose route is no longer usable are
// returned to the local user or freed, and they count toward the limit too.
void spDrainTxQueue(SpNSapCb *nSap)
{
    U16 max = spGenU16(SP_GEN_NMBMSGDRN);
    for (U16 n = 0; n < max && nSap->txQCnt > 0; n++) {
        Buffer *m = nullptr;
        if (SDequeueFirst(&m, &nSap->txQ) != ROK) {
            SError(19179, 0);
            // The count no longer matches the queue, so it is reset; this also keeps the timer
            // from being started again below.
            nSap->txQCnt = 0;
            break;
        }
        nSap->txQCnt--;
        U8 prior = 0, sls = 0, origin = 0, retOpt = 0;
        U32 opc = 0, dpc = 0;
        SpUDatEvnt ud;
        // A relayed record carries no address, so the zeroed ssnInd and pcInd make the later
        // checks skip the user lookup and the search by calling point code.
        memset(&ud, 0, sizeof ud);
        if (SUnpkU8(&prior, m) != ROK || SUnpkU8(&sls, m) != ROK || SUnpkU8(&origin, m) != ROK ||
            SUnpkU8(&retOpt, m) != ROK || SUnpkU32(&opc, m) != ROK || SUnpkU32(&dpc, m) != ROK ||
            (origin == kOriginLocal && spcm::cmUnpkSpAddr(&ud.cgAddr, m) != ROK)) {
            SError(19180, 0);
            SPutMsg(m);
            continue;
        }
        bool ok = true;
        // The route is looked up again because its state may have changed while the message
        // waited. Default routing skips this check.
        if (!spCb.DefRouting) {
            const SpRteCb *r = spFindRte(dpc, 0);
            S8 row = 0;
            if (r != nullptr && spCb.mtpOpcRouting && ud.cgAddr.pcInd) {
                // With routing by originating point code, the status is taken from the row of the
                // calling point code; otherwise row 0 is used. A code without a row ends the
                // message without a notice.
                row = spFindOpcRoute(r, ud.cgAddr.pc);
                if (row < 0) {
                    spDebug(2, SP_ALARM_DEBUG, "SCCP : Cannot find opc 0x%x in the route\n",
                            static_cast<unsigned>(ud.cgAddr.pc));
                    SPutMsg(m);
                    continue;
                }
            }
            ok = r != nullptr && (r->opc[row].status & 0x01) && r->swtch == nSap->swtch;
        }
        if (!ok) {
            SpSapCb *sap = origin == kOriginLocal && ud.cgAddr.ssnInd
                               ? spFindUpperSap(nSap->swtch, ud.cgAddr.ssn)
                               : nullptr;
            if (sap == nullptr) {
                SPutMsg(m);
                continue;
            }
            // The event is rebuilt from the record, and without this value spHndlStatInd would see
            // no request for a return and discard the message.
            ud.qos.retOpt = retOpt;
            SpUdCb ucb{sap, nSap, &ud, 0, sls, 0, dpc, opc};
            spHndlStatInd(&ucb, 6, m);
            continue;
        }
        spGenTrc(2, m);
        if (SpLiSntUDatReq(&nSap->pst, nSap->spId, opc, dpc, sInfoFor(nSap, dpc), sls, prior, m) !=
            ROK)
            SError(19185, 0);
    }
    if (nSap->txQCnt > 0) { /* the rest on the next expiry */
        if (nSap->timers[0].tmrEvnt == 2)
            return; /* the one timer runs the restart guard, whose expiry drains the rest */
        // spStartNSapCbTmr does nothing unless the timer is enabled with a non-zero value, so both
        // are set first.
        nSap->tmr.enb = 1;
        nSap->tmr.val = spGenU16(SP_GEN_DEFNSAPTMR + 2);
        spStartNSapCbTmr(nSap, 1);
    }
}

// Turns the message round by swapping its addresses and sends it as a service message. The cause
// is counted first, so messages dropped because no return was requested are included.
void spReturnMsg(SpUdCb *ucb, U8 reason, Buffer *m)
{
    int c = causeCounter(reason);
    if (c >= 0)
        spCb.sts.c[c]++;
    SpUDatEvnt *ud = ucb->ud;
    if (ud->qos.retOpt == 0) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Dropping Message (return cause = %d)\n", reason);
        spDropMsg(&m);
        return;
    }
    SpNSapCb *nSap = ucb->nSap;
    // From here the field carries the cause for the encoder, so the test of the requested option
    // has to come before.
    ud->qos.retOpt = reason;
    spcm::SpAddr t = ud->cdAddr;
    ud->cdAddr = ud->cgAddr;
    ud->cgAddr = t;
    // The former calling address may lack a point code; the sender's is then filled in, as the
    // message is sent to cdAddr.pc below.
    if (!ud->cdAddr.pcInd) {
        ud->cdAddr.pcInd = 1;
        ud->cdAddr.pc = ucb->opc;
    }
    U8 type = SP_MSG_UDTS;
    if (ud->isXudata) {
        type = SP_MSG_XUDTS;
        ud->hopCntr = nSap->defHopCnt;
    }
    Buffer *msg = spEncCLMsg(type, ucb, &m);
    if (msg == nullptr)
        return;
    spCb.sts.c[type == SP_MSG_UDTS ? SP_STS_UDATASRVTX : SP_STS_XUDATASRVTX]++;
    spDebug(2, SP_ALARM_DEBUG, type == SP_MSG_UDTS
                                   ? "DEBUG: SCCP Returning bad message to %#lx [UNITDATASRV]\n"
                                   : "DEBUG: SCCP Returning bad message to %#lx [XUNITDATASRV]\n",
            static_cast<unsigned long>(ucb->opc));
    spGenTrc(2, msg);
    U32 to = ud->cdAddr.pc;
    // The point code originally addressed becomes the origin of the return.
    if (SpLiSntUDatReq(&nSap->pst, nSap->spId, ucb->dpc, to, sInfoFor(nSap, to), spNextSls(nSap), 0,
                       msg) != ROK)
        SError(19187, 0);
}

void spHndlStatInd(SpUdCb *ucb, U8 rc, Buffer *m)
{
    int c = causeCounter(rc);
    // Unlike in spReturnMsg, cause 12 is not counted here, although causeCounter has a counter for
    // it.
    if (c >= 0 && rc < 8)
        spCb.sts.c[c]++;
    SpSapCb *sap = ucb->sap;
    // Only a return option of 8 asks for the notice. The buffer, which may be null, then goes to
    // the user with it; in every other case it is freed here.
    if (sap != nullptr && ucb->ud->qos.retOpt == 8) {
        if (spui::SpUiSptStaInd(&sap->pst, sap->suId, ucb->opc, ucb->ud, rc, m) != ROK)
            SError(19168, 0);
        return;
    }
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Dropping Message (return cause = %d)\n", rc);
    spDropMsg(&m);
}

/* ---- the network SAP timer (one entry, events 1 drain and 2 end of the restart guard) */

void spStartNSapCbTmr(SpNSapCb *nSap, S16 evnt)
{
    if (nSap == nullptr) {
        SError(19203, 0);
        return;
    }
    // Leaves before the removal below, so a disabled or zero timer does not stop one that is
    // already running.
    if (nSap->tmr.enb != 1 || nSap->tmr.val == 0)
        return;
    // The SAP has a single timer entry, so starting one event cancels the other. spDrainTxQueue
    // checks for a running guard for this reason.
    spRmvNSapTq(nSap);
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_NSAP], spCb.tq[SP_TQ_NSAP], nSap->timers,
                     reinterpret_cast<PTR>(nSap), evnt, nSap->tmr.val, 0, 1};
    spcm::cmPlcCbTq(&a);
}

void spRmvNSapTq(SpNSapCb *nSap)
{
    // tmrEvnt doubles as the running mark, so removing a timer that is not running is harmless.
    if (nSap->timers[0].tmrEvnt == CMFAM_TMR_FREE)
        return;
    spcm::CmTmrArg a{&spCb.tqCp[SP_TQ_NSAP], spCb.tq[SP_TQ_NSAP], nSap->timers,
                     reinterpret_cast<PTR>(nSap), 0, 0, 0, 1};
    spcm::cmRmvCbTq(&a);
}

void spNSapCbTmrEvnt(PTR cb, S16 evnt)
{
    SpNSapCb *nSap = reinterpret_cast<SpNSapCb *>(cb);
    if (evnt == 1)
        spDrainTxQueue(nSap);
    else if (evnt == 2) {
        // Cleared whether or not anything is queued; the drain below depends also on traffic not
        // being held.
        nSap->status &= U8(~SP_NS_GUARD);
        /* the guard may have taken the timer from a drain in progress */
        if (nSap->txQCnt > 0 && !(nSap->status & SP_NS_HOLD))
            spDrainTxQueue(nSap);
    }
    else
        SError(19204, evnt);
}
