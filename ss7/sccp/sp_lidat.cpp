/*
 * Unit data from MTP3 (entity 21): the message is decoded with the network SAP's variant and a
 * UDT or an unsegmented XUDT that routing finds local, for a bound user in service whose own point
 * code it was sent to, is handed to that user as a unit-data indication. Everything else is logged and freed here: nothing from the network
 * is kept or can stop the task.
 */
#include "sp.h"

#include "sp_addr.h"
#include "sp_pdus.h"
#include "sp_rout.h"
#include "sp_ui.h"

#include <cstring>

namespace {

using namespace spmf;

constexpr U8 kMsgUdt = 0x09, kMsgXudt = 0x11;

void drop(const char *why, U32 what, Buffer *m)
{
    SLogError(4, 19001, what, why);
    if (m != nullptr)
        SPutMsg(m);
}

/* The user data of a decoded message with its addresses and class: true when it is unit data. */
bool unitData(U8 type, const SpAllPdus &u, const SpProtClass **pc, const SpPtyAddr **cd,
              const SpPtyAddr **cg, const SpHopCntr **hop, const SpSeg **seg)
{
    *hop = nullptr;
    *seg = nullptr;
    if (type == kMsgUdt) {
        *pc = &u.uData.pClass;
        *cd = &u.uData.cdAddr;
        *cg = &u.uData.cgAddr;
        return true;
    }
    if (type == kMsgXudt) {
        *pc = &u.xuData.pClass;
        *cd = &u.xuData.cdAddr;
        *cg = &u.xuData.cgAddr;
        *hop = &u.xuData.hopCntr;
        *seg = &u.xuData.segment;
        return true;
    }
    return false;
}

} // namespace

void SpLiSntUDatInd(Pst *, SuId suId, Dpc opc, Dpc dpc, SrvInfo, LnkSel sls, Buffer *m)
{
    if (suId < 0 || spCb.nSapList == nullptr || suId >= spCb.nmbNSaps) {
        SError(19102, 0);
        SPutMsg(m);
        return;
    }
    SpNSapCb *nSap = spCb.nSapList[suId];
    if (nSap == nullptr || !(nSap->status & 0x01)) {
        SError(19103, 0);
        SPutMsg(m);
        return;
    }
    if (spCb.runState != 2 && spCb.runState != 3) { /* a backup or starting layer takes nothing */
        SPutMsg(m);
        return;
    }
    if (spCb.memCongLevel == 3) {
        spCb.sts.inCongDisc++;
        SPutMsg(m);
        return;
    }
    spGenTrc(1, m);
    MfCfgProf prof;
    mfFillProf(&prof);
    MfMsgCtl c;
    mfInitMsgCtl(&c, &prof, U8(nSap->swtch == 2 ? 2 : 1));
    c.validate = 1;
    c.mp = m;
    SpPduHdr h{};
    static SpAllPdus u; /* the task's one decoding area (large; never on the stack) */
    memset(&u, 0, sizeof u);
    S16 hr = mfDecPduHdr(&c, &h);
    if (hr != MFROK) {
        SError(19104, hr);
        SPutMsg(m);
        return;
    }
    if (mfDecPdu(&c, &u) != MFROK) {
        if (c.sccpInfo.data != nullptr)
            SPutMsg(c.sccpInfo.data);
        return drop("SCCP: undecodable message from MTP3", U32(c.err), m);
    }
    SPutMsg(m);
    Buffer *data = c.sccpInfo.data;
    const SpProtClass *pc;
    const SpPtyAddr *cd, *cg;
    const SpHopCntr *hop;
    const SpSeg *seg;
    if (!unitData(h.msgType.val, u, &pc, &cd, &cg, &hop, &seg))
        return drop("SCCP: message type not served yet", h.msgType.val, data);
    if (seg != nullptr && seg->eh.pres)
        return drop("SCCP: segmented XUDT not served yet", h.msgType.val, data);
    if (data == nullptr)
        return drop("SCCP: unit data without data", h.msgType.val, nullptr);
    spui::SpUDatEvnt ev;
    memset(&ev, 0, sizeof ev);
    if (spTknStrToSpAddr(&cd->spAddr, &ev.cdAddr, nSap->swtch, nSap->dpcLen) != ROK ||
        spTknStrToSpAddr(&cg->spAddr, &ev.cgAddr, nSap->swtch, nSap->dpcLen) != ROK)
        return drop("SCCP: bad party address", h.msgType.val, data);
    if (pc->pClass.val == 0 && ev.cdAddr.ssnInd && ev.cdAddr.ssn == 1 && ev.cgAddr.ssnInd &&
        ev.cgAddr.ssn == 1)
        return drop("SCCP: management message not served yet", 1, data);
    spcm::SpAddr t;
    memset(&t, 0, sizeof t);
    S16 rr = spResolveAddr(nSap, &ev.cdAddr, &t, nSap->useMsk, nSap->addrMsk);
    if (rr == SP_RTE_RELAY)
        return drop("SCCP: relay not served yet", U32(t.pc), data);
    if (rr != SP_RTE_LOCAL)
        return drop("SCCP: no translation (returns not served yet)", U32(rr), data);
    ev.cdAddr = t;
    SpSapCb *sap = spFindUpperSap(nSap->swtch, ev.cdAddr.ssn);
    if (sap == nullptr)
        return drop("SCCP: no bound user for the called SSN", ev.cdAddr.ssn, data);
    /* the message must be addressed to one of the user's own point codes, and the user in
     * service (backup routing of a prohibited one is not served yet) */
    if (spFindOpcFromSap(sap, dpc) < 0)
        return drop("SCCP: not addressed to the user's point code", dpc, data);
    if (sap->sapStatus & 0x40)
        return drop("SCCP: called subsystem prohibited", ev.cdAddr.ssn, data);
    ev.qos.pClass = pc->pClass.val;
    ev.qos.retOpt = pc->retOpt.pres ? pc->retOpt.val : 0;
    ev.isXudata = h.msgType.val == kMsgXudt;
    ev.hopCntr = hop != nullptr && hop->eh.pres ? hop->cnt.val : 0;
    ev.prior = 0;
    (void)sls;
    spui::SpUiSptUDatInd(&sap->pst, sap->suId, opc, &ev, data);
}
