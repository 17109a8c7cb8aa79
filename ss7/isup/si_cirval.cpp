/* Circuit validation (ANSI): a test toward the far end under tVal, the far end's test answered
 * with this exchange's view of the circuit, and the far end's response judged against the
 * configured CLLI code. The outcome reaches the layer manager as alarm 23 or 22. */
#include "si_sup.h"

#include <string.h>

namespace {

constexpr S16 kTVal = 35, kT37 = 32;
constexpr U16 kAlFail = 22, kAlOk = 23;

SiAllPdus valPdu; /* large: kept off the task's stack */

void sendTest(SiCirCb *cir)
{
    siCirCount(cir, SI_CS_CVT);
    siGenCirMsg(cir, SI_MT_CVT);
}

/* double seizing control by the configuration: 1 always, 0 never, 2 by cirCtl and the CIC's
 * parity (the controlling end takes the odd CICs) */
U8 dblSzng(const SiCirCb *cir)
{
    switch (cir->cfg.typeCntrl) {
    case 1: return 3;
    case 0: return 0;
    default: break;
    }
    bool odd = (cir->cfg.cic & 1) != 0;
    if (cir->cirCtl == 1)
        return odd ? 1 : 2;
    if (cir->cirCtl == 0)
        return odd ? 2 : 1;
    return 2;
}

} // namespace

S16 siCirValReq(SiCirCb *cir)
{
    if (siGetMCbPtr(cir->swtch) == nullptr) {
        siGenAlarm(cir->cfg.cirId, kAlFail);
        return ROK;
    }
    cir->tmrCnt = 0;
    if (!cir->rmtUsrUnav)
        siStartCirTmr(kTVal, cir);
    sendTest(cir);
    return ROK;
}

S16 siCirValTst(SiCirCb *cir, SiAllPdus *)
{
    siCirCount(cir, SI_CS_RX + SI_CS_CVT);
    SiCb *n = siGetMCbPtr(cir->swtch);
    if (n == nullptr)
        return ROK;
    memset(&valPdu, 0, sizeof valPdu);
    SiCirValRsp &r = valPdu.m.cirValRsp;
    r.cirValRspInd.eh.pres = 1;
    r.cirValRspInd.cirValRspInd.pres = 1;
    r.cirValRspInd.cirValRspInd.val = 0; /* successful */
    SiCirGrpCharInd &g = r.cirGrpCharInd;
    g.eh.pres = g.cirGrpCarInd.pres = g.dblSzngInd.pres = g.alarmCarInd.pres =
        g.contChkReqInd.pres = 1;
    U8 gc = cir->cfg.groupChars;
    if (gc != 0) {
        g.cirGrpCarInd.val = gc & 3;
        g.dblSzngInd.val = gc >> 2 & 3;
        g.alarmCarInd.val = gc >> 4 & 3;
        g.contChkReqInd.val = gc >> 6 & 3;
    } else {
        g.dblSzngInd.val = dblSzng(cir);
    }
    const SiAddrs &clli = siCp.genCfg.clli;
    if (clli.length != 0) {
        U8 len = clli.length <= sizeof clli.strg ? clli.length : sizeof clli.strg;
        r.clli.eh.pres = 1;
        r.clli.clliCode.pres = 1;
        r.clli.clliCode.len = len;
        memcpy(r.clli.clliCode.val, clli.strg, len);
    }
    siCirCount(cir, SI_CS_CVR);
    LnkSel sls = 0;
    siGetLnkSel(n, &sls, cir->cfg.cic);
    siSndPdu(n, SI_MT_CVR, cir->cfg.cic, cir->key.k2.opc, cir->cfg.dpc, sls, cir, &valPdu);
    return ROK;
}

S16 siCirValRsp(SiCirCb *cir, SiAllPdus *pdu)
{
    siStopCirTmr(kTVal, cir);
    siStopCirTmr(kT37, cir);
    siCirCount(cir, SI_CS_RX + SI_CS_CVR);
    if (siGetMCbPtr(cir->swtch) == nullptr) {
        siGenAlarm(cir->cfg.cirId, kAlFail);
        return ROK;
    }
    const SiCirValRsp &r = pdu->m.cirValRsp;
    if (r.cirValRspInd.cirValRspInd.pres && r.cirValRspInd.cirValRspInd.val != 0) {
        siGenAlarm(cir->cfg.cirId, kAlFail);
        return ROK;
    }
    const SiAddrs &own = cir->cfg.clli;
    if (!r.clli.eh.pres || !r.clli.clliCode.pres || own.length == 0) {
        siGenAlarm(cir->cfg.cirId, kAlOk);
        return ROK;
    }
    bool same = siCmpAscStr(own.length, own.strg, r.clli.clliCode.len, r.clli.clliCode.val) == 0;
    siGenAlarm(cir->cfg.cirId, same ? kAlOk : kAlFail);
    return ROK;
}

void siTmrTValExp(SiCirCb *cir)
{
    if (cir->tmrCnt != 0) {
        siGenAlarm(cir->cfg.cirId, kAlFail);
        cir->tmrCnt = 0;
        return;
    }
    if (siGetMCbPtr(cir->swtch) == nullptr) {
        siGenAlarm(cir->cfg.cirId, kAlFail);
        return;
    }
    siStartCirTmr(kTVal, cir);
    sendTest(cir);
    cir->tmrCnt = 1;
}

void siValUnknown(SiCb *n, U32 cic, Dpc opc, Dpc dpc, LnkSel sls)
{
    memset(&valPdu, 0, sizeof valPdu);
    SiCirValRsp &r = valPdu.m.cirValRsp;
    r.cirValRspInd.eh.pres = 1;
    r.cirValRspInd.cirValRspInd.pres = 1;
    r.cirValRspInd.cirValRspInd.val = 1; /* failed: no such circuit here */
    SiCirGrpCharInd &g = r.cirGrpCharInd;
    g.eh.pres = g.cirGrpCarInd.pres = g.dblSzngInd.pres = g.alarmCarInd.pres =
        g.contChkReqInd.pres = 1;
    siSndPdu(n, SI_MT_CVR, cic, opc, dpc, sls, nullptr, &valPdu);
}
