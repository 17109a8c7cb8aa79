/*
 * A local user's unit-data request: the SAP is checked, the called address translated and
 * routed (class 1 through its sequence block), and the data leaves as a UDT, or on the 92 and 96
 * variants through the segmentation path as one message or XUDT segments, toward MTP3 on the
 * SAP's network SAP. What cannot go ends as a notice to the user when it asked for a return,
 * else it is freed.
 */
#include "sp_cl.h"

#include "sp_rout.h"

#include <cstring>

namespace {

using spui::SpUDatEvnt;

// Status bit that bars delivery to a local user; both local paths test it and answer cause 3 when
// it is set.
constexpr U8 kSapProhib = 0x40;

bool segmenting(S16 sw) { return sw == 4 || sw == 6 || sw == 7 || sw == 8; }

/* The calling address as it leaves: present, with the own point code unless task option 0x02
 * says otherwise, and the user's SSN; task option 0x01 strips the point code of a called address
 * routed on global title. */
void fillCalling(SpUdCb *ucb)
{
    SpUDatEvnt *ud = ucb->ud;
    if (!ud->cgAddr.pres) {
        // Clearing the whole address leaves pcInd and ssnInd at 0, so the two steps below fill in
        // the point code and SSN. A calling address the user supplied keeps the parts it has.
        memset(&ud->cgAddr, 0, sizeof ud->cgAddr);
        ud->cgAddr.pres = 1;
        ud->cgAddr.rtgInd = 1;
        ud->cgAddr.niInd = ucb->nSap->niInd;
        ud->cgAddr.sw = ud->cdAddr.sw;
    }
    if (!ud->cgAddr.pcInd && !(spTaskOpts & 0x02)) {
        ud->cgAddr.pcInd = 1;
        ud->cgAddr.pc = ucb->nSap->dpc;
    }
    if (!ud->cgAddr.ssnInd) {
        ud->cgAddr.ssnInd = 1;
        ud->cgAddr.ssn = ucb->sap->ssn;
    }
    // Both callers have already copied the called point code to ucb->dpc, so clearing the
    // indicator changes the encoded address and not the destination.
    if ((spTaskOpts & 0x01) && !ud->cdAddr.rtgInd)
        ud->cdAddr.pcInd = 0;
}

/* Step 8 of both classes: by the SAP's variant, the segmentation path or one UDT. */
void send(SpUdCb *ucb, Buffer *m, int classCounter)
{
    SpSapCb *sap = ucb->sap;
    SpUDatEvnt *ud = ucb->ud;
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    if (segmenting(sap->swtch)) {
        if (sap->swtch == 6 || sap->swtch == 8)
            ud->hopCntr = sap->defHopCnt;
        // Counted once per request, before the segmentation path checks the size: data that leaves
        // as three segments adds 1 here and 3 to SP_STS_XUDATATX.
        spCb.sts.c[classCounter]++;
        spUiHndlSegData(ucb, m, len);
        return;
    }
    ud->isXudata = FALSE;
    Buffer *msg = spEncCLMsg(SP_MSG_UDT, ucb, &m);
    MsgLen ml = 0;
    if (msg != nullptr)
        SFndLenMsg(msg, &ml);
    else
        SError(classCounter == SP_STS_MSGTXC0 ? 19131 : 19140, 0);
    // The limit applies to the encoded message, not to the user data: with msgLen 272, a message
    // of 272 octets goes and one of 273 is refused. The notice then carries no data.
    if (msg == nullptr || ml > ucb->nSap->msgLen) {
        spDropMsg(&msg);
        spHndlStatInd(ucb, 7, nullptr); /* too long, or data the codec refuses */
        return;
    }
    spCb.sts.c[classCounter]++;
    spCb.sts.c[SP_STS_UDATATX]++;
    spDelvUDatDown(ucb, 1, msg);
}

/* A local destination of a user's request: the SAP of the called SSN, when opc is its own. */
void deliverLocal(SpUdCb *ucb, U32 opc, Buffer *m, U16 err)
{
    SpUDatEvnt *ud = ucb->ud;
    SpSapCb *to = spFindUpperSap(ucb->nSap->swtch, ud->cdAddr.ssn);
    if (to == nullptr || !ud->cdAddr.ssnInd) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Route: Sap not found (sw %d) (ssn %d)\n",
                ucb->nSap->swtch, ud->cdAddr.ssn);
        spHndlStatInd(ucb, 3, m);
        return;
    }
    // A negative index means that opc is not one of this SAP's own; the user gets the same cause 3
    // as for an unknown SSN.
    if (spFindOpcFromSap(to, opc) < 0 || (to->sapStatus & kSapProhib)) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Opc 0x%lx is not found in the Sap not found\n",
                static_cast<unsigned long>(opc));
        spHndlStatInd(ucb, 3, m);
        return;
    }
    spCb.sts.c[SP_STS_MSGLOC]++;
    // The indication takes over m even when it fails, so a failure is only logged and m must not
    // be freed here.
    if (spui::SpUiSptUDatInd(&to->pst, to->suId, opc, ud, m) != ROK)
        SError(err, 0);
}

} // namespace

// Resolves the called address into a scratch copy, checks the route to the result, then sends.
// Every early exit passes m on or frees it, so nothing may use m after one. The user's link
// selection override is not consulted in this class.
void spUiHndlClss0(SpUdCb *ucb, Buffer *m)
{
    SpSapCb *sap = ucb->sap;
    SpNSapCb *nSap = ucb->nSap;
    SpUDatEvnt *ud = ucb->ud;
    spcm::SpAddr t;
    memset(&t, 0, sizeof t);
    S16 rr = spUiResolveAddr(nSap, sap, &ud->cdAddr, &t, sap->useMsk, sap->addrMsk);
    U32 opc = ud->cgAddr.pres && ud->cgAddr.pcInd ? ud->cgAddr.pc : nSap->dpc;
    ucb->opc = opc;
    // A local result of the resolution goes back to the requesting SAP itself, unlike
    // deliverLocal, which looks up the SAP of the called SSN.
    if (rr == SP_RTE_LOCAL) {
        if (!(ud->cgAddr.pres && ud->cgAddr.pcInd))
            ud->cgAddr.pc = nSap->dpc, ud->cgAddr.pcInd = 1;
        if (spFindOpcFromSap(sap, ud->cgAddr.pc) >= 0 && !(sap->sapStatus & kSapProhib)) {
            spCb.sts.c[SP_STS_MSGLOC]++;
            if (spui::SpUiSptUDatInd(&sap->pst, sap->suId, ud->cgAddr.pc, ud, m) != ROK)
                SError(19129, 0);
            return;
        }
        return spHndlStatInd(ucb, 3, m);
    }
    if (rr != SP_RTE_RELAY)
        return spHndlStatInd(ucb, 1, m);
    bool firstRte = false;
    // Routing needs a point code even when the resolved address has none: with task option 0x04 it
    // is the one in the user's called address, otherwise the first route's is borrowed and
    // firstRte remembers that.
    if (!t.pcInd) {
        if (spTaskOpts & 0x04) {
            t.pcInd = 1;
            t.pc = ud->cdAddr.pc;
        } else {
            const SpRteCb *r = spFirstRte();
            if (r == nullptr)
                return spHndlStatInd(ucb, 1, m);
            t.pcInd = 1;
            t.pc = r->dpc;
            firstRte = true;
        }
    }
    // Must follow the block above, which still reads the user's point code from cdAddr.
    ud->cdAddr = t;
    U8 flags = 0;
    S16 cr = spCheckRoute(nSap, opc, &ud->cdAddr, &flags);
    if (cr == SP_RTE_LOCAL)
        return deliverLocal(ucb, opc, m, 19130);
    if (cr == SP_RTE_SSNFAIL)
        return spHndlStatInd(ucb, 3, m);
    if (cr == SP_RTE_MTPFAIL)
        return spHndlStatInd(ucb, 5, m);
    if (cr != SP_RTE_REMOTE) {
        spSendLmSta(0, nSap->dpcLen, 0, 0, ud->cdAddr.pc, opc);
        return spHndlStatInd(ucb, 7, m);
    }
    ucb->dpc = ud->cdAddr.pc;
    // With the backup flag set, both congestion tests are skipped, memory congestion included.
    // Otherwise level 2 gives the user a notice with cause 2, while level 3 frees the data without
    // one.
    if (!(flags & SP_RTE_FLG_BACKUP)) {
        if (flags == 2 || spCb.memCongLevel == 2) {
            sap->sts.c[SP_SSTS_OUTCONGRTND]++;
            return spHndlStatInd(ucb, 2, m);
        }
        if (flags == 3 || spCb.memCongLevel == 3) {
            sap->sts.c[SP_SSTS_OUTCONGDISC]++;
            spDropMsg(&m);
            return;
        }
    }
    fillCalling(ucb);
    // The borrowed point code served only for routing: with a first route to 1234, ucb->dpc stays
    // 1234 but the called address leaves without a point code.
    if (firstRte)
        ud->cdAddr.pcInd = 0;
    send(ucb, m, SP_STS_MSGTXC0);
}

// Here spCheckSCLI stands in for the separate resolve and route steps of class 0, and may also
// yield a sequence block and its link selection. The block may be null, so each use of it is
// guarded.
void spUiHndlClss1(SpUdCb *ucb, Buffer *m)
{
    SpSapCb *sap = ucb->sap;
    SpNSapCb *nSap = ucb->nSap;
    SpUDatEvnt *ud = ucb->ud;
    ucb->opc = ud->cgAddr.pres && ud->cgAddr.pcInd ? ud->cgAddr.pc : nSap->dpc;
    spcm::SpAddr *addr = nullptr;
    SpSCLICb *scli = nullptr;
    S16 r = spCheckSCLI(sap->spId, nSap, 0, &ud->cgAddr, &ud->cdAddr, &addr, ud->tmr, 1, &scli,
                        &ucb->sls);
    switch (r) {
    case 0: break;
    case 3: return spHndlStatInd(ucb, 3, m);
    case 4: return spHndlStatInd(ucb, 5, m);
    case 6:
        sap->sts.c[SP_SSTS_OUTCONGRTND]++;
        return spHndlStatInd(ucb, 2, m);
    case 7:
        sap->sts.c[SP_SSTS_OUTCONGDISC]++;
        spDropMsg(&m);
        return;
    default: return spHndlStatInd(ucb, 1, m);
    }
    // Copied before the sequence block can be deleted below; addr is not read after this.
    if (addr != &ud->cdAddr)
        ud->cdAddr = *addr;
    ucb->dpc = ud->cdAddr.pc;
    MsgLen len = 0;
    if (SFndLenMsg(m, &len) != ROK)
        SError(19138, 0);
    // An empty request sends nothing and gives no notice; with esc set it serves to end the
    // sequence. The test comes after spCheckSCLI because that call supplies the block to delete.
    if (len == 0) {
        if (ud->esc) {
            if (scli != nullptr) {
                spDebug(2, SP_ALARM_DEBUG, "DEBUG: mLen=0, SCCP Got End of Sequence, deleting sls = %d\n",
                        scli->sls);
                spDelSCLI(scli);
            } else {
                spDebug(2, SP_ALARM_DEBUG, "DEBUG: mLen=0, SCCP Got End of Sequence, sclip is NULL\n");
            }
        }
        spDropMsg(&m);
        return;
    }
    if (ud->cdAddr.pcInd && spIsOwnPc(nSap, ud->cdAddr.pc)) {
        if (!ud->cgAddr.pcInd)
            ud->cgAddr.pcInd = 1, ud->cgAddr.pc = nSap->dpc;
        return deliverLocal(ucb, ucb->opc, m, 19139);
    }
    fillCalling(ucb);
    ud->cgAddr.pres = 1;
    // Link selection by rising precedence: the one from spCheckSCLI, the next in turn when there
    // is no block, then a nonzero user value. A user value of 0 means no override.
    if (scli == nullptr)
        ucb->sls = spNextSls(nSap);
    if (ucb->user_sls != 0) {
        spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP SLS Override, using SLS = %d\n", ucb->user_sls);
        ucb->sls = ucb->user_sls;
    }
    // The block can go before the message is sent, since ucb->sls already holds the selection.
    if (ud->esc) {
        if (scli != nullptr) {
            spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP Got End of Sequence, deleting sls = %d\n", scli->sls);
            spDelSCLI(scli);
        } else {
            spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP Got End of Sequence, sclip is NULL\n");
        }
    }
    send(ucb, m, SP_STS_MSGTXC1);
}

void SpUiSptUDatReq(Pst *, SpId spId, SpUDatEvnt *ud, Buffer *m)
{
    if (spId < 0 || spId >= spCb.nmbSaps || spCb.sapList == nullptr) {
        SError(19098, 0);
        spDropMsg(&m);
        return;
    }
    SpSapCb *sap = spCb.sapList[spId];
    // Bit 0x01 is the bound mark set by SpUiSptBndReq, which also assigns nSap.
    if (sap == nullptr || sap->nSap == nullptr || !(sap->sapStatus & 0x01)) {
        SError(sap == nullptr ? 19099 : 19100, 0);
        spDropMsg(&m);
        return;
    }
    SpUdCb ucb{sap, sap->nSap, ud, 0, 0, 0, 0, sap->nSap->dpc};
    if (!spActive())
        return spHndlStatInd(&ucb, 11, m);
    // Read before the modulo removes the bit: pClass 5 with credit 9 becomes class 1 with link
    // selection 9.
    if (ud->qos.pClass & 0x04)
        ucb.user_sls = ud->qos.credit;
    ud->qos.pClass %= 4;
    if (spValidateEvnt(sap, ud->qos.pClass, ud->qos.retOpt, &ud->cdAddr) != 0)
        return spHndlStatInd(&ucb, 0, m);
    if (ud->qos.pClass == 0)
        return spUiHndlClss0(&ucb, m);
    if (ud->qos.pClass == 1)
        return spUiHndlClss1(&ucb, m);
    // Class 2 or 3 that passed validation is not unit data; it is freed without a notice.
    SError(19101, 0);
    spDropMsg(&m);
}
