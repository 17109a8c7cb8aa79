/*
 * A local user's unit-data request, class 0: the SAP is checked, the called address translated
 * and routed, and the data leaves as a UDT to MTP3 on the SAP's network SAP. What cannot go ends
 * as a notice to the user when it asked for a return, else it is freed. Requests that need the
 * segmentation path (the 92 and 96 variants) and class 1 are not served yet and end as notice 7.
 */
#include "sp.h"

#include "sp_addr.h"
#include "sp_pdus.h"
#include "sp_rout.h"
#include "sp_cl.h"

#include <cstring>

namespace {

using namespace spmf;
using spui::SpUDatEvnt;

constexpr U8 kSapProhib = 0x40;
constexpr U8 kMsgUdt = 0x09;

bool active() { return spCb.runState == 2 || spCb.runState == 3; }

/* Notice cause c: a status indication when the user asked for a return, else a discard. */
void notice(SpSapCb *sap, U32 opc, const SpUDatEvnt *ud, U8 cause, Buffer *m)
{
    if (ud->qos.retOpt == 8) {
        if (spui::SpUiSptStaInd(&sap->pst, sap->suId, opc, ud, cause, m) != ROK)
            SError(19168, 0);
        return;
    }
    if (m != nullptr)
        SPutMsg(m);
}

void setTkn(TknU8 &t, U8 v)
{
    t.pres = 1;
    t.val = v;
}

} // namespace

/* A UDT around data (consumed); null when it cannot be encoded. */
Buffer *spEncUdt(const SpNSapCb *nSap, const SpUDatEvnt *ud, Buffer *data)
{
    static SpUData u; /* the task's one encoding area */
    memset(&u, 0, sizeof u);
    u.pClass.eh.pres = 1;
    setTkn(u.pClass.pClass, ud->qos.pClass);
    setTkn(u.pClass.retOpt, ud->qos.retOpt);
    u.cdAddr.eh.pres = 1;
    u.cgAddr.eh.pres = 1;
    u.data.eh.pres = 1;
    setTkn(u.data.data, 1);
    Buffer *m = nullptr;
    if (spSpAddrToTknStr(&ud->cdAddr, &u.cdAddr.spAddr, nSap->dpcLen) != ROK ||
        spSpAddrToTknStr(&ud->cgAddr, &u.cgAddr.spAddr, nSap->dpcLen) != ROK ||
        SGetMsg(nSap->pst.region, nSap->pst.pool, &m) != ROK) {
        SPutMsg(data);
        return nullptr;
    }
    MfCfgProf prof;
    mfFillProf(&prof);
    MfMsgCtl c;
    mfInitMsgCtl(&c, &prof, U8(nSap->swtch == 2 ? 2 : 1));
    c.mp = m;
    SpPduHdr h{};
    setTkn(h.msgType, kMsgUdt);
    h.eh.pres = 1;
    S16 r = mfEncPduHdr(&c, &h);
    c.sccpInfo.data = data;
    if (r == MFROK)
        r = mfEncPdu(&c, &u);
    SPutMsg(data);
    if (r != MFROK) {
        SPutMsg(m);
        return nullptr;
    }
    return m;
}

void SpUiSptUDatReq(Pst *, SpId spId, SpUDatEvnt *ud, Buffer *m)
{
    if (spId < 0 || spId >= spCb.nmbSaps || spCb.sapList == nullptr) {
        SError(19098, 0);
        SPutMsg(m);
        return;
    }
    SpSapCb *sap = spCb.sapList[spId];
    if (sap == nullptr || sap->nSap == nullptr) {
        SError(sap == nullptr ? 19099 : 19100, 0);
        SPutMsg(m);
        return;
    }
    SpNSapCb *nSap = sap->nSap;
    if (!active())
        return notice(sap, nSap->dpc, ud, 11, m);
    ud->qos.pClass %= 4;
    if (spValidateEvnt(sap, ud->qos.pClass, ud->qos.retOpt, &ud->cdAddr) != 0)
        return notice(sap, nSap->dpc, ud, 0, m);
    if (ud->qos.pClass != 0 || (sap->swtch != 3 && sap->swtch != 5)) {
        SLogError(4, 19101, ud->qos.pClass, "SCCP: class 1 and the segmenting variants not served yet");
        return notice(sap, nSap->dpc, ud, 7, m);
    }
    spcm::SpAddr t;
    memset(&t, 0, sizeof t);
    S16 rr = spUiResolveAddr(nSap, sap, &ud->cdAddr, &t, sap->useMsk, sap->addrMsk);
    U32 opc = ud->cgAddr.pres && ud->cgAddr.pcInd ? ud->cgAddr.pc : nSap->dpc;
    if (rr == SP_RTE_LOCAL) {
        if (!(ud->cgAddr.pres && ud->cgAddr.pcInd))
            ud->cgAddr.pc = nSap->dpc, ud->cgAddr.pcInd = 1;
        if (spFindOpcFromSap(sap, ud->cgAddr.pc) >= 0 && !(sap->sapStatus & kSapProhib)) {
            if (spui::SpUiSptUDatInd(&sap->pst, sap->suId, ud->cgAddr.pc, ud, m) != ROK)
                SError(19129, 0);
            return;
        }
        return notice(sap, opc, ud, 3, m);
    }
    if (rr != SP_RTE_RELAY)
        return notice(sap, opc, ud, 1, m);
    if (!t.pcInd) /* no point code after translation: not served yet (first-route default) */
        return notice(sap, opc, ud, 1, m);
    ud->cdAddr = t;
    U8 flags = 0;
    S16 cr = spCheckRoute(nSap, opc, &ud->cdAddr, &flags);
    if (cr == SP_RTE_LOCAL) {
        SpSapCb *to = spFindUpperSap(nSap->swtch, ud->cdAddr.ssn);
        if (to == nullptr || spFindOpcFromSap(to, opc) < 0)
            return notice(sap, opc, ud, 3, m);
        if (spui::SpUiSptUDatInd(&to->pst, to->suId, opc, ud, m) != ROK)
            SError(19130, 0);
        return;
    }
    if (cr == SP_RTE_SSNFAIL)
        return notice(sap, opc, ud, 3, m);
    if (cr == SP_RTE_MTPFAIL)
        return notice(sap, opc, ud, 5, m);
    if (cr != SP_RTE_REMOTE)
        return notice(sap, opc, ud, 7, m);
    U32 dpc = ud->cdAddr.pc;
    if (flags == 2 || spCb.memCongLevel == 2)
        return sap->sts.c[0]++, notice(sap, opc, ud, 2, m);
    if (flags == 3 || spCb.memCongLevel == 3) {
        SPutMsg(m);
        return;
    }
    if (!ud->cgAddr.pres) {
        memset(&ud->cgAddr, 0, sizeof ud->cgAddr);
        ud->cgAddr.pres = 1;
        ud->cgAddr.rtgInd = 1;
        ud->cgAddr.niInd = nSap->niInd;
        ud->cgAddr.sw = ud->cdAddr.sw;
    }
    if (!ud->cgAddr.pcInd && !(spTaskOpts & 0x02))
        ud->cgAddr.pcInd = 1, ud->cgAddr.pc = nSap->dpc;
    if (!ud->cgAddr.ssnInd)
        ud->cgAddr.ssnInd = 1, ud->cgAddr.ssn = sap->ssn;
    if ((spTaskOpts & 0x01) && !ud->cdAddr.rtgInd)
        ud->cdAddr.pcInd = 0;
    ud->isXudata = FALSE;
    MsgLen dlen = 0;
    SFndLenMsg(m, &dlen);
    Buffer *msg = spEncUdt(nSap, ud, m);
    MsgLen len = 0;
    if (msg != nullptr)
        SFndLenMsg(msg, &len);
    if (msg == nullptr || len > nSap->msgLen) {
        if (msg != nullptr)
            SPutMsg(msg);
        return notice(sap, opc, ud, 7, nullptr); /* too long, or data the codec refuses */
    }
    U8 sls = nSap->sls & nSap->slsMask;
    nSap->sls++;
    if (SpLiSntUDatReq(&nSap->pst, nSap->spId, opc, dpc, nSap->sInfo, sls, ud->prior, msg) != ROK)
        SError(19205, 0);
}
