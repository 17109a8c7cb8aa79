/*
 * Unit data from MTP3 (entity 21): the message is decoded with the network SAP's codec profile
 * and dispatched by type. UDT and XUDT are translated and delivered to a local user (through
 * reassembly for segments), relayed, diverted to a backup, or returned to their originator;
 * UDTS and XUDTS become notices to the user they return to, or are relayed. Connection-oriented
 * messages go to the connections (sp_colidat.cpp); on a network SAP configured without
 * references a connection request is refused, a release answered with a release complete and
 * the rest freed. Nothing from the network is kept or can stop the task.
 */
#include "sp_cl.h"
#include "sp_mng.h"
#include "sp_co.h"

#include "sp_addr.h"
#include "sp_pdus.h"
#include "sp_rout.h"

#include <cstring>

namespace {

using namespace spmf;
using spui::SpUDatEvnt;

// These codes are used where no connection block takes part: the first and third pick a case in
// SpLiSntUDatInd, the second and fourth are written into the answers built here.
constexpr U8 kMsgCr = 1, kMsgCref = 3, kMsgRlsd = 4, kMsgRlc = 5;
constexpr U8 kSapProhib = 0x40;

// The pointer comes by value, so the caller's copy still holds the old address and must not be
// used afterwards. A null buffer is accepted, as for unit data that came without data.
void drop(const char *why, U32 what, Buffer *m)
{
    SLogError(4, 19001, what, why);
    spDropMsg(&m);
}

/* The SAP of a local destination: the called SSN's on the network SAP's variant. */
SpSapCb *localSap(const SpUdCb *ucb)
{
    const SpUDatEvnt *ud = ucb->ud;
    // A SAP already stored in the control block wins over a lookup. Without one the called address
    // must carry an SSN, otherwise the result is null and the caller has to handle it.
    if (ucb->sap != nullptr)
        return ucb->sap;
    return ud->cdAddr.ssnInd ? spFindUpperSap(ucb->nSap->swtch, ud->cdAddr.ssn) : nullptr;
}

/* The message again, as XUDT when it came as one, toward MTP3 as a relay. */
void relay(SpUdCb *ucb, Buffer *m, int classCounter)
{
    // The caller must have set ucb->opc and ucb->dpc for the outgoing leg before calling, because
    // nothing here changes them.
    SpUDatEvnt *ud = ucb->ud;
    U8 type = ud->isXudata ? SP_MSG_XUDT : SP_MSG_UDT;
    Buffer *msg = spEncCLMsg(type, ucb, &m);
    // The encoder was given the address of the buffer pointer, so on failure nothing is freed
    // here, and the transmit counters stay as they were.
    if (msg == nullptr)
        return;
    spCb.sts.c[classCounter]++;
    spCb.sts.c[ud->isXudata ? SP_STS_XUDATATX : SP_STS_UDATATX]++;
    spDelvUDatDown(ucb, 2, msg);
}

/* An RLSD for a reference no connection holds: answered with an RLC. */
void answerRelease(SpNSapCb *nSap, U32 opc, U32 dpc, const SccpInfo &si)
{
    // This area is separate from the one SpLiSntUDatInd decodes into, so building the answer
    // leaves the received message intact. Being static, it has to be zeroed on each call or old
    // presence flags would be encoded again.
    static SpAllPdus u;
    memset(&u, 0, sizeof u);
    u.relCmp.dstLclRef.eh.pres = 1;
    // The references change places, since each side names its own as the source. An RLSD with
    // source 7 and destination 12 is answered by an RLC with destination 7 and source 12.
    u.relCmp.dstLclRef.dLclRef = {1, si.srcLclRef};
    u.relCmp.srcLclRef.eh.pres = 1;
    u.relCmp.srcLclRef.sLclRef = {1, si.dstLclRef};
    Buffer *m = nullptr;
    if (SGetMsg(nSap->pst.region, nSap->pst.pool, &m) != ROK)
        return;
    MfMsgCtl c;
    // The last argument is chosen from the variant exactly as for decoding in SpLiSntUDatInd; the
    // two choices must stay the same so that the answer follows the rules the request was read by.
    mfInitMsgCtl(&c, &nSap->mfProf, U8(nSap->swtch == 2 ? 2 : 1));
    c.mp = m;
    SpPduHdr h{};
    h.eh.pres = 1;
    h.msgType = {1, kMsgRlc};
    // The header has to be encoded before the body. Until the message is passed to MTP3 the buffer
    // belongs to this function, so a failed encoding frees it here.
    if (mfEncPduHdr(&c, &h) != MFROK || mfEncPdu(&c, &u) != MFROK) {
        SPutMsg(m);
        return;
    }
    spGenTrc(2, m);
    // The point codes are passed in reverse, so the answer leaves from the code the RLSD reached
    // and goes to its sender. The buffer goes with the request, which is why a failure is logged
    // without freeing it.
    if (SpLiSntUDatReq(&nSap->pst, nSap->spId, dpc, opc, nSap->sInfo, spNextSls(nSap), 0, m) != ROK)
        SError(19169, 0);
}

/* A CR refused outside a connection block: a CREF back to its originator with the cause, the
 * request's called address and its data. */
void refuseConnection(SpNSapCb *nSap, U32 opc, U32 dpc, const SpPtyAddr &cd, U32 srcLclRef,
                      U8 cause, Buffer *data)
{
    // Static and zeroed for each refusal, for the same reason as in answerRelease. The function
    // owns the request's data from entry and releases it on every path.
    static SpConRef r;
    memset(&r, 0, sizeof r);
    r.dstLclRef.eh.pres = 1;
    r.dstLclRef.dLclRef = {1, srcLclRef};
    r.refCause.eh.pres = 1;
    r.refCause.cause = {1, cause};
    r.cdAddr = cd;
    if (data != nullptr) {
        r.data.eh.pres = 1;
        r.data.data = {1, 1};
    }
    Buffer *m = nullptr;
    if (SGetMsg(nSap->pst.region, nSap->pst.pool, &m) != ROK) {
        SError(19258, 0);
        spDropMsg(&data);
        return;
    }
    MfMsgCtl c;
    mfInitMsgCtl(&c, &nSap->mfProf, U8(nSap->swtch == 2 ? 2 : 1));
    c.mp = m;
    // The data travels beside the PDU structure: the tokens set above announce it, and the codec
    // finds the buffer itself through the control block.
    c.sccpInfo.data = data;
    SpPduHdr h{};
    h.eh.pres = 1;
    h.msgType = {1, kMsgCref};
    S16 e = mfEncPduHdr(&c, &h);
    if (e == MFROK)
        e = mfEncPdu(&c, &r);
    // The data is released whether or not encoding succeeded, so this must stay after the last
    // encoder call and before the error test.
    spDropMsg(&data);
    if (e != MFROK) {
        SError(19259, e);
        SPutMsg(m);
        return;
    }
    spGenTrc(2, m);
    if (SpLiSntUDatReq(&nSap->pst, nSap->spId, dpc, opc, nSap->sInfo, spNextSls(nSap), 1, m) != ROK)
        SError(19261, 0);
}

bool segComplete(const SpSeg &s)
{
    // SpLiSntUDatInd copies these four values without looking at their presence flags again, so
    // one missing field has to reject the whole segment.
    return s.remainSeg.pres && s.inSeq.pres && s.firstSeg.pres && s.lclRef.pres;
}

} // namespace

namespace {

/* Step 3 of a class-0 message: relayed toward the translated address (a prohibited local
 * subsystem's backup included), delivered when the route check finds it local, or returned. */
void relayClss0(SpUdCb *ucb, const spcm::SpAddr &t, Buffer *m)
{
    SpNSapCb *nSap = ucb->nSap;
    SpUDatEvnt *ud = ucb->ud;
    ud->cdAddr = t;
    U8 flags = 0;
    // The route check gets the translated address by pointer, so the code below reads ud->cdAddr,
    // not t, for the point code and subsystem in use after the check.
    S16 cr = spCheckRoute(nSap, nSap->dpc, &ud->cdAddr, &flags);
    if (cr == SP_RTE_REMOTE) {
        // The order matters: opc takes the old dpc before dpc is overwritten. A message from 100
        // to 200 that translates to 300 leaves with opc 200 and dpc 300.
        ucb->opc = ucb->dpc; /* a relayed class-0 message leaves from the point code it reached */
        ucb->dpc = ud->cdAddr.pc;
        SpSapCb *bsap = nullptr; /* the local SAP the relay diverts for */
        if ((flags & SP_RTE_FLG_BACKUP) && ud->cdAddr.ssnInd &&
            (bsap = spFindUpperSap(nSap->swtch, ud->cdAddr.ssn)) != nullptr)
            bsap->sts.c[SP_SSTS_MSGTXBSS]++;
        return relay(ucb, m, SP_STS_MSGTXC0);
    }
    if (cr == SP_RTE_LOCAL) {
        SpSapCb *sap = localSap(ucb);
        // A missing SAP is tested first because the status is read through it. No SAP gives return
        // cause 4, a prohibited one cause 3.
        if (sap == nullptr || (sap->sapStatus & kSapProhib))
            return spReturnMsg(ucb, sap == nullptr ? 4 : 3, m);
        spCb.sts.c[SP_STS_MSGLOC]++;
        if (spui::SpUiSptUDatInd(&sap->pst, sap->suId, ucb->opc, ud, m) != ROK)
            SError(19167, 0);
        return;
    }
    if (cr == SP_RTE_SSNFAIL || cr == SP_RTE_MTPFAIL) {
        // An SSP needs both a point code and a subsystem to report on, and is not sent when the
        // originator is one of this node's own point codes.
        if (ud->cdAddr.pcInd && ud->cdAddr.ssnInd && !spIsOwnPc(nSap, ucb->opc))
            spSendSsp(nSap, ucb->opc, ud->cdAddr.pc, ucb->dpc, ud->cdAddr.ssn);
        return spReturnMsg(ucb, cr == SP_RTE_SSNFAIL ? 3 : 5, m);
    }
    // Any other result of the route check is reported to layer management before the message goes
    // back with cause 4.
    spSendLmSta(0, nSap->dpcLen, 0, 0, ud->cdAddr.pc, nSap->dpc);
    spReturnMsg(ucb, 4, m);
}

} // namespace

// Class 0 keeps no state between messages: the called address is resolved afresh each time, and
// the result selects discard, relay, return or local delivery. Each branch gives the buffer away
// exactly once, so nothing may touch it after the call that ends the branch.
void spLiHndlClss0(SpUdCb *ucb, Buffer *m)
{
    SpNSapCb *nSap = ucb->nSap;
    SpUDatEvnt *ud = ucb->ud;
    spcm::SpAddr t;
    memset(&t, 0, sizeof t);
    S16 rr = spResolveAddr(nSap, &ud->cdAddr, &t, nSap->useMsk, nSap->addrMsk);
    if (rr == SP_RTE_DROP)
        return spDropMsg(&m);
    if (rr == SP_RTE_RELAY)
        return relayClss0(ucb, t, m);
    if (rr != SP_RTE_LOCAL)
        return spReturnMsg(ucb, 0, m);
    spCb.sts.c[SP_STS_MSGLOC]++;
    ud->cdAddr = t;
    SpSapCb *sap = localSap(ucb);
    // Stored before any branch below, because spLiHndlBckupSS reads ucb->sap without a null test
    // and localSap reuses it in relayClss0.
    ucb->sap = sap;
    // Finding a SAP by SSN is not enough: it must also serve the point code the message was sent
    // to. The null test has to come first, as the lookup works on the SAP.
    bool ours = sap != nullptr && spFindOpcFromSap(sap, ucb->dpc) >= 0;
    if (ours && (sap->sapStatus & kSapProhib))
        return relayClss0(ucb, t, m); /* the route check finds its backup, or its failure */
    if (ours) {
        // Level 2, of the user or of memory, sends the message back, and level 3 discards it. The
        // tests run in this order, so a user at 3 with memory at 2 still gets a return.
        if (sap->inCongLevel == 2 || spCb.memCongLevel == 2) {
            sap->sts.c[SP_SSTS_INCONGRTND]++;
            return spReturnMsg(ucb, 2, m);
        }
        if (sap->inCongLevel >= 3 || spCb.memCongLevel == 3) {
            sap->sts.c[SP_SSTS_INCONGDISC]++;
            return spDropMsg(&m);
        }
        // With this option a called address lacking a point code is completed with the one the
        // message reached, before the user sees it.
        if (spCb.mtpOpcRouting && !ud->cdAddr.pcInd)
            ud->cdAddr.pcInd = 1, ud->cdAddr.pc = ucb->dpc;
        if (spui::SpUiSptUDatInd(&sap->pst, sap->suId, ucb->opc, ud, m) != ROK)
            SError(19166, 0);
        return;
    }
    // Reached when the SAP does not serve the point code addressed, or when there is no SAP at
    // all; a configured backup is tried before the originator is told of a failure.
    if (sap != nullptr && sap->bpcInd) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - User %d Unavailable, backup routed\n", sap->ssn);
        return spLiHndlBckupSS(ucb, m);
    }
    if (!spIsOwnPc(nSap, ucb->opc) && (sap == nullptr || spFindOpcFromSap(sap, ucb->opc) < 0))
        spSendSsp(nSap, ucb->opc, ucb->dpc, ucb->dpc, ud->cdAddr.ssn);
    spReturnMsg(ucb, 4, m);
}

// Class 1 asks spCheckSCLI for the route instead of resolving the address directly, and lets it
// fill in the link selection in ucb->sls. Local checks also run in another order than for class 0:
// congestion is tested before prohibition.
void spLiHndlClss1(SpUdCb *ucb, Buffer *m)
{
    SpNSapCb *nSap = ucb->nSap;
    SpUDatEvnt *ud = ucb->ud;
    const spcm::SpAddr cgIn = ud->cgAddr, cdIn = ud->cdAddr; /* as received, for an SSP */
    spcm::SpAddr *addr = nullptr;
    SpSCLICb *scli = nullptr;
    S16 r = spCheckSCLI(0, nSap, ucb->opc, &ud->cgAddr, &ud->cdAddr, &addr, 0, 2, &scli, &ucb->sls);
    if (r == 0 || r == 6 || r == 7) { /* congestion does not hold back traffic from the network */
        // Results 0, 6 and 7 rely on spCheckSCLI having set addr, which may point at the called
        // address itself; the test avoids copying it onto itself.
        if (addr != &ud->cdAddr)
            ud->cdAddr = *addr;
        if (spCb.mtpOpcRouting && !ud->cdAddr.pcInd)
            ud->cdAddr.pcInd = 1, ud->cdAddr.pc = ucb->dpc;
        if (ud->cdAddr.pcInd && !spIsOwnPc(nSap, ud->cdAddr.pc)) {
            ucb->dpc = ud->cdAddr.pc; /* the originator's point code and the flow's sls stay */
            return relay(ucb, m, SP_STS_MSGTXC1);
        }
        // An own point code in the called address replaces the one the message arrived on, so a
        // later SSP names the address in use.
        if (ud->cdAddr.pcInd)
            ucb->dpc = ud->cdAddr.pc;
        // The capture is by reference, so ucb->dpc is read when the SSP is sent, after the update
        // above. The addresses are the received copies, because ud->cdAddr may have been replaced
        // by then.
        auto ssp = [&]() {
            if (!spIsOwnPc(nSap, ucb->opc) && cgIn.pcInd)
                spSendSsp(nSap, cgIn.pc, nSap->dpc, ucb->dpc, cdIn.ssn);
        };
        SpSapCb *sap = localSap(ucb);
        ucb->sap = sap;
        if (sap == nullptr) {
            ssp();
            return spReturnMsg(ucb, 1, m);
        }
        if (sap->inCongLevel == 2 || spCb.memCongLevel == 2) {
            sap->sts.c[SP_SSTS_INCONGRTND]++;
            return spReturnMsg(ucb, 2, m);
        }
        if (sap->inCongLevel >= 3 || spCb.memCongLevel == 3) {
            sap->sts.c[SP_SSTS_INCONGDISC]++;
            return spDropMsg(&m);
        }
        if (sap->sapStatus & kSapProhib) {
            if (sap->bpcInd) {
                spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - SSN %d Unavailable, backup routed\n", sap->ssn);
                return spLiHndlBckupSS(ucb, m);
            }
            ssp();
            return spReturnMsg(ucb, 1, m);
        }
        // For these four variants a segmented XUDT goes to reassembly. For the others the segment
        // is delivered like a whole message, with its segment fields still set in the event.
        bool seg92 = sap->swtch == 4 || sap->swtch == 6 || sap->swtch == 7 || sap->swtch == 8;
        if (seg92 && ud->isXudata && ud->seg)
            return spLiHndlSegData(ucb, m);
        spCb.sts.c[SP_STS_MSGLOC]++;
        if (spui::SpUiSptUDatInd(&sap->pst, sap->suId, ucb->opc, ud, m) != ROK)
            SError(19206, 0);
        return;
    }
    // On failure addr can be null, so the called address as received stands in for it.
    const spcm::SpAddr *ra = addr != nullptr ? addr : &ud->cdAddr;
    if ((r == 3 || r == 4) && ra->pcInd && ra->ssnInd && !spIsOwnPc(nSap, ucb->opc))
        spSendSsp(nSap, ucb->opc, ra->pc, nSap->dpc, ra->ssn);
    if (r == 3)
        return spReturnMsg(ucb, 3, m);
    if (r == 4)
        return spReturnMsg(ucb, 5, m);
    if (r == SP_RTE_DROP)
        return spDropMsg(&m);
    spReturnMsg(ucb, 1, m);
}

// Both callers make sure that ucb->sap is set and has a backup configured. The called address and
// the MTP3 destination are moved to the backup together, so that routing and the encoded message
// agree.
void spLiHndlBckupSS(SpUdCb *ucb, Buffer *m)
{
    SpNSapCb *nSap = ucb->nSap;
    SpUDatEvnt *ud = ucb->ud;
    SpSapCb *sap = ucb->sap;
    ud->cdAddr.pcInd = 1;
    ud->cdAddr.pc = sap->bpc;
    ucb->dpc = sap->bpc;
    // Because ucb->dpc already names the backup, the SSP uses the network SAP's own point code.
    // The message goes back when its return option is 8 and is discarded otherwise.
    auto refuse = [&]() {
        spSendSsp(nSap, ucb->opc, nSap->dpc, nSap->dpc, ud->cdAddr.ssn);
        if (ud->qos.retOpt == 8)
            return spReturnMsg(ucb, 7, m);
        spDropMsg(&m);
    };
    if (ud->qos.pClass == 1) {
        spcm::SpAddr *addr = nullptr;
        SpSCLICb *scli = nullptr;
        S16 r = spCheckSCLI(0, nSap, 0, &ud->cgAddr, &ud->cdAddr, &addr, 0, 2, &scli, &ucb->sls);
        // A backup at this node's own point code, or at none, is refused even when the route is
        // good, since the message would otherwise be sent back here or nowhere.
        if (r == 0 && (sap->bpc == nSap->dpc || sap->bpc == 0))
            return refuse();
        if (r == 3)
            return spReturnMsg(ucb, 3, m);
        if (r == 4)
            return spReturnMsg(ucb, 5, m);
        // Here congestion counts, unlike in spLiHndlClss1: the message is about to leave for the
        // network, so 6 returns it and 7 or 8 discards it.
        if (r == 6)
            return spReturnMsg(ucb, 2, m);
        if (r == 7 || r == 8)
            return spDropMsg(&m);
        if (r != 0)
            return spReturnMsg(ucb, 1, m);
    } else {
        U8 flags = 0;
        if (spCheckRoute(nSap, nSap->dpc, &ud->cdAddr, &flags) != 0)
            return refuse();
    }
    // The diverted message leaves as a UDT even if it came as an XUDT, and the flag is cleared to
    // match the type passed to the encoder.
    ud->isXudata = FALSE;
    Buffer *msg = spEncCLMsg(SP_MSG_UDT, ucb, &m);
    if (msg == nullptr)
        return;
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Local SSN %d Prohibited, Backup routing to %#lx\n",
            sap->ssn, static_cast<unsigned long>(sap->bpc));
    sap->sts.c[SP_SSTS_MSGTXBSS]++;
    spCb.sts.c[SP_STS_MSGTXC1]++;
    spCb.sts.c[SP_STS_UDATATX]++;
    spDelvUDatDown(ucb, 2, msg);
}

// A notice is itself the result of a failed delivery, so no path here returns it to its sender;
// whatever cannot be delivered or relayed is discarded, which keeps notices from circulating.
void spLiHndlUDatSrv(SpUdCb *ucb, Buffer *m)
{
    SpNSapCb *nSap = ucb->nSap;
    SpUDatEvnt *ud = ucb->ud;
    spcm::SpAddr t;
    memset(&t, 0, sizeof t);
    S16 rr = spResolveAddr(nSap, &ud->cdAddr, &t, nSap->useMsk, nSap->addrMsk);
    if (rr == SP_RTE_LOCAL) {
        SpSapCb *sap = ud->cdAddr.ssnInd ? spFindUpperSap(nSap->swtch, ud->cdAddr.ssn) : nullptr;
        if (sap == nullptr)
            return spDropMsg(&m);
        // Level 2 already discards here, where ordinary unit data would be returned.
        if (sap->inCongLevel >= 2) {
            sap->sts.c[SP_SSTS_INCONGDISC]++;
            return spDropMsg(&m);
        }
        // For a notice ud->qos.pClass holds the return cause, put there by SpLiSntUDatInd, and
        // this argument hands it to the user.
        if (spui::SpUiSptStaInd(&sap->pst, sap->suId, ucb->opc, ud, ud->qos.pClass, m) != ROK)
            SError(19168, 0);
        return;
    }
    // The translation must yield a point code, because it becomes the new destination.
    if (rr == SP_RTE_RELAY && t.pcInd) {
        /* relayed as a relayed UDT: toward the translated point code, from the one it reached */
        ud->cdAddr = t;
        ucb->opc = ucb->dpc;
        ucb->dpc = t.pc;
        U8 type = ud->isXudata ? SP_MSG_XUDTS : SP_MSG_UDTS;
        Buffer *msg = spEncCLMsg(type, ucb, &m);
        if (msg == nullptr)
            return;
        spCb.sts.c[ud->isXudata ? SP_STS_XUDATASRVTX : SP_STS_UDATASRVTX]++;
        return spDelvUDatDown(ucb, 2, msg);
    }
    spDropMsg(&m);
}

// The entry for all traffic from MTP3. It checks the SAP, decodes, brings the four unit data types
// into one SpUDatEvnt, and only then picks the handler. It owns the buffer from entry: first the
// whole message, after decoding just the data part.
void SpLiSntUDatInd(Pst *, SuId suId, Dpc opc, Dpc dpc, SrvInfo sio, LnkSel, Buffer *m)
{
    // suId is used as an index into the SAP list, so the sign, the list and the upper bound are
    // all checked before it is.
    if (suId < 0 || spCb.nSapList == nullptr || suId >= spCb.nmbNSaps) {
        SError(19102, 0);
        spDropMsg(&m);
        return;
    }
    SpNSapCb *nSap = spCb.nSapList[suId];
    if (nSap == nullptr || !(nSap->status & SP_NS_BOUND)) {
        SError(19103, 0);
        spDropMsg(&m);
        return;
    }
    if (!spActive()) /* a backup or starting layer takes nothing */
        return spDropMsg(&m);
    // Tested before decoding, so that no further buffers are taken while memory is at its worst
    // level.
    if (spCb.memCongLevel == 3) {
        spCb.sts.inCongDisc++;
        spDropMsg(&m);
        return;
    }
    spGenTrc(1, m);
    MfMsgCtl c;
    mfInitMsgCtl(&c, &nSap->mfProf, U8(nSap->swtch == 2 ? 2 : 1));
    c.validate = 1;
    c.mp = m;
    SpPduHdr h{};
    static SpAllPdus u; /* the task's one decoding area (large; never on the stack) */
    // Without this, presence flags of the previous message would make absent parameters look
    // received.
    memset(&u, 0, sizeof u);
    S16 hr = mfDecPduHdr(&c, &h);
    if (hr != MFROK) {
        SError(19104, hr);
        spDropMsg(&m);
        return;
    }
    if (mfDecPdu(&c, &u) != MFROK) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP PDU decode failed");
        spCb.sts.c[SP_STS_SYNERROR]++;
        // A decoding that fails part way may already have split off the data, so both that buffer
        // and the message are released.
        spDropMsg(&c.sccpInfo.data);
        return drop("SCCP: undecodable message from MTP3", U32(c.err), m);
    }
    spDropMsg(&m);
    Buffer *data = c.sccpInfo.data;
    // Ownership moves to the local variable. Clearing the field keeps the control information
    // passed on below from naming the same buffer a second time.
    c.sccpInfo.data = nullptr;
    U8 type = h.msgType.val;
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP Msg Type %d received\n", type);

    SpUDatEvnt ev;
    memset(&ev, 0, sizeof ev);
    // The point codes stand here as dpc, then opc, the reverse of this function's parameters. Both
    // ucb and ev live on the stack, so a handler that keeps anything past its return must copy it.
    SpUdCb ucb{nullptr, nSap, &ev, 0, 0, 0, dpc, opc};
    // The priority is bits 4 and 5 of the service information octet: 0x23 shifted right by four is
    // 2, and the mask leaves 2.
    ev.prior = U8((sio >> 4) & 3);
    const SpPtyAddr *cd = nullptr, *cg = nullptr;
    const SpHopCntr *hop = nullptr;
    const SpSeg *seg = nullptr;
    switch (type) {
    case SP_MSG_UDT:
        ev.qos.pClass = u.uData.pClass.pClass.val;
        ev.qos.retOpt = u.uData.pClass.retOpt.pres ? u.uData.pClass.retOpt.val : 0;
        cd = &u.uData.cdAddr, cg = &u.uData.cgAddr;
        break;
    case SP_MSG_UDTS:
        // Notices have no protocol class, so the field carries the return cause instead. Code
        // below must look at the message type before it reads pClass as a class.
        ev.qos.pClass = u.uDataSrv.retCause.cause.val;
        ev.qos.retOpt = 8;
        cd = &u.uDataSrv.cdAddr, cg = &u.uDataSrv.cgAddr;
        break;
    case SP_MSG_XUDT:
        ev.qos.pClass = u.xuData.pClass.pClass.val;
        ev.qos.retOpt = u.xuData.pClass.retOpt.pres ? u.xuData.pClass.retOpt.val : 0;
        ev.isXudata = TRUE;
        cd = &u.xuData.cdAddr, cg = &u.xuData.cgAddr;
        hop = &u.xuData.hopCntr, seg = &u.xuData.segment;
        break;
    case SP_MSG_XUDTS:
        ev.qos.pClass = u.xuDataSrv.retCause.cause.val;
        ev.qos.retOpt = 8;
        ev.isXudata = TRUE;
        cd = &u.xuDataSrv.cdAddr, cg = &u.xuDataSrv.cgAddr;
        hop = &u.xuDataSrv.hopCntr, seg = &u.xuDataSrv.segment;
        break;
    default: /* connection-oriented: to the connections when the network SAP has references */
        if (nSap->nmbLr != 0 && type >= SP_MSG_CR && type <= SP_MSG_IT)
            return spLiHndlCoMsg(nSap, type, &u, c.sccpInfo, opc, dpc, data);
        break;
    }
    switch (type) {
    case SP_MSG_UDT: case SP_MSG_UDTS: case SP_MSG_XUDT: case SP_MSG_XUDTS:
        break;
    case kMsgRlsd:
        answerRelease(nSap, opc, dpc, c.sccpInfo); /* no connection holds any reference yet */
        return spDropMsg(&data);
    case kMsgCr: {
        // While the guard flag is set a request is discarded without a CREF.
        if (nSap->status & SP_NS_GUARD)
            return spDropMsg(&data);
        /* memory congestion 2, or 1 on every other activation: cause 11; else no block (7) */
        bool cong = spCb.memCongLevel == 2 || (spCb.memCongLevel == 1 && (spCb.memCtr & 1));
        return refuseConnection(nSap, opc, dpc, u.conReq.cdAddr, c.sccpInfo.srcLclRef,
                                cong ? 11 : 7, data);
    }
    default:
        return drop("SCCP: connection-oriented message without a connection", type, data);
    }
    if (data == nullptr)
        return drop("SCCP: unit data without data", type, nullptr);
    if (seg != nullptr && seg->eh.pres) {
        // An incomplete segmentation parameter discards the message rather than returning it.
        if (!segComplete(*seg)) {
            SError(19422, 0);
            return spDropMsg(&data);
        }
        ev.seg = TRUE;
        ev.segRemain = seg->remainSeg.val;
        ev.seq = seg->inSeq.val;
        ev.firstSeg = seg->firstSeg.val;
        ev.ref = seg->lclRef.val;
    }
    // An absent counter leaves the zero from the memset, which the check below treats as used up.
    if (hop != nullptr && hop->eh.pres)
        ev.hopCntr = hop->cnt.val;
    if (spTknStrToSpAddr(&cd->spAddr, &ev.cdAddr, nSap->swtch, nSap->dpcLen) != ROK ||
        spTknStrToSpAddr(&cg->spAddr, &ev.cgAddr, nSap->swtch, nSap->dpcLen) != ROK) {
        spCb.sts.c[SP_STS_SYNERROR]++;
        return drop("SCCP: bad party address", type, data);
    }
    // This points into the static decoding area, not to a copy, so that area must stay untouched
    // until the handler has returned.
    ev.cgAddrStr = const_cast<spcm::TknStr *>(&cg->spAddr);
    if (hop != nullptr && !ev.cdAddr.rtgInd) { /* the hop counter of a GT-routed XUDT/XUDTS */
        // The counter is tested before it is lowered: 1 becomes 0 and the message still goes on,
        // while one that arrives with 0 ends here. It ends before the receive counters, so it is
        // not counted as received.
        if (ev.hopCntr == 0) {
            if (type == SP_MSG_XUDT && ev.qos.pClass <= 1)
                return spReturnMsg(&ucb, 12, data);
            return spDropMsg(&data);
        }
        ev.hopCntr--;
    }
    // Notices must leave before the class is examined, since a return cause of 0 or 1 would
    // otherwise pass for a protocol class.
    switch (type) {
    case SP_MSG_UDTS:
    case SP_MSG_XUDTS:
        spCb.sts.c[type == SP_MSG_UDTS ? SP_STS_UDATASRVRX : SP_STS_XUDATASRVRX]++;
        spLiHndlUDatSrv(&ucb, data);
        spCb.sts.c[SP_STS_MSGHAND]++;
        return;
    default:
        break;
    }
    spCb.sts.c[type == SP_MSG_UDT ? SP_STS_UDATARX : SP_STS_XUDATARX]++;
    if (ev.qos.pClass == 0) {
        spCb.sts.c[SP_STS_MSGRXC0]++;
        // Both addresses must name subsystem 1 for the message to reach SCCP management; with just
        // one of them it is handled as ordinary class 0 data.
        if (ev.cdAddr.ssnInd && ev.cdAddr.ssn == 1 && ev.cgAddr.ssnInd && ev.cgAddr.ssn == 1)
            spLiHndlMngt(&ucb, data);
        else
            spLiHndlClss0(&ucb, data);
    } else if (ev.qos.pClass == 1) {
        spCb.sts.c[SP_STS_MSGRXC1]++;
        spLiHndlClss1(&ucb, data);
    } else {
        // Unit data carries class 0 or 1. Anything else is discarded, yet still counted as handled
        // below.
        SError(type == SP_MSG_UDT ? 19105 : 19423, 0);
        spDropMsg(&data);
    }
    spCb.sts.c[SP_STS_MSGHAND]++;
}
