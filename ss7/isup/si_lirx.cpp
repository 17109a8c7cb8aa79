/* The receive path: a unit-data indication from entity 21 is taken to its circuit; what the
 * layer cannot serve (a CIC that is not configured, a user part test) is answered here. The
 * call, circuit and group procedures are reached by message index as they land; until then a
 * message for them is logged and dropped. */
#include "si_con.h"
#include "si_grp.h"

#include <string.h>

namespace {

enum : U8 { kIdxCfn = 6, kIdxFar = 12, kIdxIam = 16, kIdxRel = 17, kIdxRsc = 29, kIdxPam = 31,
            kIdxUcic = 33, kIdxCqm = 34, kIdxCqr = 35, kIdxUpa = 46, kIdxUpt = 47, kIdxCvr = 50,
            kIdxCvt = 51, kIdxExm = 52 };
enum : U8 { kTypUcic = 0x2E, kTypUpa = 0x35, kTypCqr = 0x2B, kTypCfn = 0x2F };

/* Where a received message goes, by its message index: a call machine event, a circuit or group
 * supervision procedure (the index is its code), the call-related messages run beside the
 * machines (siRxCallMsg), exit, circuit validation; RX_NONE is handled before the table is read
 * (PAM, UCIC, UPT, UPA) or not at all. */
enum RxWay : U8 { RX_NONE, RX_CALL, RX_CIR, RX_GRP, RX_CALLREL, RX_EXM, RX_CVR, RX_CVT };
struct RxRoute {
    RxWay way;
    U8 event; /* of RX_CALL */
};
constexpr RxRoute kNone{RX_NONE, 0}, kCir{RX_CIR, 0}, kGrp{RX_GRP, 0}, kRel{RX_CALLREL, 0};
constexpr RxRoute call(SiConEv e) { return RxRoute{RX_CALL, e}; }

// clang-format off
const RxRoute kRxRoutes[67] = {
    /*  0 ACM  */ call(SI_CE_ACM), call(SI_CE_ANM), call(SI_CE_CMC), call(SI_CE_CMR),
    /*  4 CMRJ */ call(SI_CE_CMRJ), call(SI_CE_CPG), call(SI_CE_CFN), call(SI_CE_CON),
    /*  8 COT  */ call(SI_CE_COT), call(SI_CE_CCR), call(SI_CE_FAC) /* FAA */, call(SI_CE_FAC) /* FRJ */,
    /* 12 FAR  */ call(SI_CE_FAC), call(SI_CE_FOT), call(SI_CE_INF), call(SI_CE_INR),
    /* 16 IAM  */ call(SI_CE_IAM), call(SI_CE_REL), call(SI_CE_RLC), call(SI_CE_RES),
    /* 20 SAM  */ call(SI_CE_SAM), call(SI_CE_SUS), call(SI_CE_USR), call(SI_CE_CRM),
    /* 24 CRA  */ call(SI_CE_CRA),
    /* 25 BLO  */ kCir, kCir, kCir, kCir, kCir,
    /* 30      */ kRel, kNone /* PAM */, kRel /* LPA */, kNone /* UCIC */,
    /* 34 CQM  */ kGrp, kGrp, kGrp, kGrp, kGrp, kGrp, kGrp, kGrp,
    /* 42 FAC  */ call(SI_CE_FAC), kRel, kRel, kRel,
    /* 46 UPA  */ kNone, kNone /* UPT */, kNone, kNone,
    /* 50 CVR  */ {RX_CVR, 0}, {RX_CVT, 0}, {RX_EXM, 0},
    /* 53 FAI  */ call(SI_CE_FAC), call(SI_CE_FAC) /* FAD */, kNone, kRel,
    /* 57      */ kNone, kNone, kNone, kNone, kNone, kNone, kNone,
    /* 64      */ kRel, kRel, kRel,
};
// clang-format on

RxRoute rxRoute(U8 idx)
{
    if (idx < sizeof kRxRoutes / sizeof kRxRoutes[0])
        return kRxRoutes[idx];
    return idx == 255 ? kRel : kNone;
}

SiAllPdus rxPdu; /* large: kept off the task's stack */

bool ituUpt(S16 sw)
{
    return sw == SI_SW_ITUWHITE || sw == SI_SW_ITU97 || sw == SI_SW_ETSIV2 || sw == SI_SW_ETSIV3;
}

SiAllPdus txPdu;

/* A message of `type` with the parameters of `pdu` (null: none), after its CIC, encoded with the
 * SAP's codec context (which gives its priority), and sent toward `dpc` with the network
 * indicator of the circuit, or the SAP's own SIO for a CIC that is not configured. */
} // namespace

S16 siBldPdu(SiCb *n, U8 type, U32 cic, SiAllPdus *pdu, Buffer **mBuf)
{
    *mBuf = nullptr;
    Buffer *m = nullptr;
    if (SGetMsg(n->pst.region, n->pst.pool, &m) != ROK || m == nullptr) {
        SLogError(1, 30, type, "siSndPdu() Failed, SGetMsg failed");
        return RFAILED;
    }
    SiPduHdr h;
    memset(&h, 0, sizeof h);
    h.eh.pres = 1;
    h.msgType.pres = 1;
    h.msgType.val = type;
    MfMsgCtl &c = n->mfMsgCtl;
    mfReinitMsgCtl(&c);
    c.mp = m;
    c.srcPdu = &h;
    c.encode = 1;
    c.decode = 0;
    c.validate = 1;
    S16 r = mfEncPduHdr(&c);
    if (r == MFROK) {
        if (pdu == nullptr) {
            memset(&txPdu, 0, sizeof txPdu);
            pdu = &txPdu;
        }
        c.srcPdu = pdu;
        r = mfEncPdu(&c);
    }
    if (r != MFROK) {
        SLogError(4, 31, type, "siSndPdu() Failed, message not encoded");
        SPutMsg(m);
        return r;
    }
    U8 cicLen = siIsBicc(n->cbCfg.swtch) ? 4 : 2;
    for (int i = cicLen - 1; i >= 0; i--)
        SAddPreMsg(static_cast<Data>(cic >> (8 * i)), m);
    *mBuf = m;
    return ROK;
}

S16 siGenScPdu(SiCb *cb, U8 type, SiAllPdus *pdu, Dpc opc, Dpc dpc, Bool endSeg)
{
    Buffer *m = nullptr;
    S16 r = siBldPdu(cb, type, 0, pdu, &m);
    if (r != ROK)
        return r;
    return siSndMsg(cb, m, opc, dpc, 0, endSeg, 0);
}

void siSndPdu(SiCb *n, U8 type, U32 cic, Dpc opc, Dpc dpc, LnkSel sls, const SiCirCb *cir,
              SiAllPdus *pdu)
{
    Buffer *m = nullptr;
    if (siBldPdu(n, type, cic, pdu, &m) != ROK)
        return;
    MsgLen len = 0;
    if (SFndLenMsg(m, &len) != ROK || len >= 273) {
        /* beyond the largest MTP3 user message: not sent */
        SLogError(4, 513, static_cast<Reason>(len), "siGenPdu() Failed, message too long");
        SPutMsg(m);
        return;
    }
    n->overRide = cir != nullptr ? cir->cfg.ssf : 0xFF;
    siSndMsg(n, m, opc, dpc, sls, TRUE, 0);
    n->overRide = 0xFF;
}

namespace {

/* A message for a CIC that is not configured: TRUE when it goes on to be processed (CQM, CVT). */
bool unconfigured(SiCb *n, bool hdrOk, U8 idx, U32 cic, Dpc opc, Dpc dpc, LnkSel sls)
{
    if (!hdrOk)
        return false; /* no index to judge it by */
    if (idx == kIdxUcic || idx == kIdxCfn)
        return false;
    switch (n->cbCfg.swtch) {
    case SI_SW_ITUWHITE: case SI_SW_ITUBLUE: case SI_SW_ITUQ767: case SI_SW_ITU97:
    case SI_SW_ETSIV2: case SI_SW_ETSIV3:
        if (idx == kIdxCqm)
            return true;
        if (siCp.genCfg.ituUCICs)
            siSndPdu(n, kTypUcic, cic, opc, dpc, sls, nullptr, nullptr);
        siGenAlarm(cic, 50);
        return false;
    case SI_SW_ANSI88:
        if (idx == kIdxIam || idx == kIdxRsc)
            siSndPdu(n, kTypUcic, cic, opc, dpc, sls, nullptr, nullptr);
        return false;
    case SI_SW_ANSI92: case SI_SW_ANSI95:
        if (idx == kIdxCqm || idx == kIdxCvt)
            return true;
        if (idx == kIdxCqr)
            SLogError(2, 94, static_cast<Reason>(cic),
                      "Circuit Group Query Resp for unequipped CIC rcvd");
        else if (idx == kIdxCvr)
            SLogError(2, 91, static_cast<Reason>(cic), "Circuit Val Resp for unequipped CIC rcvd");
        else
            siSndPdu(n, kTypUcic, cic, opc, dpc, sls, nullptr, nullptr);
        return false;
    case SI_SW_ITUBICC: case SI_SW_ANSIBICC:
        siGenAlarm(cic, 50);
        return false;
    default:
        SLogError(4, 19, n->cbCfg.swtch, "SiLiSntUDatInd Failed, nCb->cbCfg.swtch invalid");
        return false;
    }
}

/* A CQM whose first CIC is not configured: answered as any CQM; one whose range is beyond the
 * variant's limit, or that does not decode, is dropped. */
void answerCqm(SiCb *n, U32 cic, Dpc opc, Dpc dpc, LnkSel sls)
{
    SPrint("CQM received for unequipped CIC\n");
    MfMsgCtl &c = n->mfMsgCtl;
    memset(&rxPdu, 0, sizeof rxPdu);
    c.dstPdu = &rxPdu;
    if (mfDecPdu(&c) != MFROK)
        return;
    const SiRangStat &q = rxPdu.m.cirGrpQry.rangStat;
    if (!q.eh.pres || !q.range.pres || q.range.val >= siGrpLimit(n->cbCfg.swtch))
        return;
    siAnsCqm(n, cic, opc, dpc, sls, q);
}

bool confusionVariant(S16 sw)
{
    return sw == SI_SW_ITUWHITE || sw == SI_SW_ITUBLUE || sw == SI_SW_ITU97 ||
           sw == SI_SW_ETSIV2 || sw == SI_SW_ETSIV3;
}

/* A message that decoded with errors recorded (parameters the variant does not know or could
 * not read): in the ITU variants the far end hears of it by a confusion, on the circuit's call
 * when it has one. FALSE when a confusion was sent. */
bool unknownParms(SiCb *n, SiCirCb *cir, LnkSel sls)
{
    MfMsgCtl &c = n->mfMsgCtl;
    if (c.errCnt <= 0 || !confusionVariant(n->cbCfg.swtch))
        return true;
    SiCauseDgn cd;
    siErrMapFunc(&c, &cd);
    memset(&txPdu, 0, sizeof txPdu);
    txPdu.m.confusion.causeDgn = cd;
    SiCon *con = cir->siCon;
    if (con != nullptr && con->mCallCb != nullptr)
        siConSend(con, cir, kTypCfn, &txPdu);
    else
        siSndPdu(n, kTypCfn, cir->cfg.cic, cir->key.k2.opc, cir->cfg.dpc, sls, cir, &txPdu);
    return false;
}

/* A circuit or group supervision message: decoded, and run by its procedure (the message
 * index is the procedure's code). */
void runSup(SiCb *n, SiCirCb *cir, U8 idx, LnkSel sls)
{
    MfMsgCtl &c = n->mfMsgCtl;
    memset(&rxPdu, 0, sizeof rxPdu);
    c.dstPdu = &rxPdu;
    if (mfDecPdu(&c) != MFROK) {
        SLogError(4, 1003, idx, "SiLiSntUDatInd() supervision message not decoded");
        return;
    }
    if (!unknownParms(n, cir, sls) && cir->siCon == nullptr)
        return; /* told with a confusion; without a call the message goes no further */
    RxWay way = rxRoute(idx).way;
    if (way == RX_CIR || way == RX_CVR || way == RX_CVT)
        cir->swtch = n->cbCfg.swtch; /* the messages' variant is the network SAP's */
    switch (way) {
    case RX_CALLREL: siRxCallMsg(cir, idx, &rxPdu); break;
    case RX_EXM: siPrcExitMsg(cir, &rxPdu); break;
    case RX_CVR: siCirValRsp(cir, &rxPdu); break;
    case RX_CVT: siCirValTst(cir, &rxPdu); break;
    case RX_CIR: siCirProc[idx - 20](cir, &rxPdu); break;
    case RX_GRP: siCirGrProc[idx - 28](cir, &rxPdu); break;
    case RX_NONE: case RX_CALL: break;
    }
}

/* A call message that does not decode: resource and software failures are logged and dropped;
 * a protocol error releases the call on the circuit with the mapped cause (a REL goes to the
 * user with cause 103, or is taken as decoded when the call has no user). TRUE when the message
 * is still to be run. */
bool callNotDecoded(SiCb *n, const MfMsgCtl &c, S16 r, SiCirCb *cir, U8 idx, LnkSel sls)
{
    if (r == 5 || r == 95) {
        SLogError(1, 26, idx, r == 5 ? "SiLiSntUDatInd Failed, resource failure in decoding message"
                                     : "SiLiSntUDatInd Failed, failure in decoding message");
        return false;
    }
    if (r == 4) {
        SLogError(4, 27, idx, "SiLiSntUDatInd Failed, sofware error in decoding header");
        return false;
    }
    if (idx == kIdxFar) { /* the request cannot be served: rejected with the mapped cause */
        SiCauseDgn cd;
        siErrMapFunc(&c, &cd);
        siGenFacRej(n, cir, sls, cd, &rxPdu);
        return false;
    }
    SiCon *con = cir->siCon;
    if (con == nullptr)
        return false;
    if (idx == kIdxRel) {
        if (con->tCallCb == nullptr)
            return true;
        SiConLeg &leg = con->incC.cirId == cir->cfg.cirId ? con->incC : con->outC;
        leg.conState = 7;
        leg.relResp = 1;
        memset(&txPdu, 0, sizeof txPdu);
        SiCauseDgn &cd = txPdu.m.release.causeDgn;
        cd.eh.pres = cd.location.pres = cd.cdeStand.pres = cd.causeVal.pres = 1;
        cd.causeVal.val = 103;
        SiCb *t = con->tCallCb;
        SiUiSitRelInd(&t->pst, t->suId, con->suInstId, con->key.spInstId, cir->cfg.cirId, &txPdu);
        return false;
    }
    SiCauseDgn cd;
    siErrMapFunc(&c, &cd);
    (void)n;
    siGenRelUpLw(cir->cfg.cirId, con, cd.causeVal.val);
    return false;
}

/* A call message: decoded, and run on the circuit's call (made for it when there is none). */
void runCall(SiCb *n, SiCirCb *cir, U8 idx, LnkSel sls)
{
    MfMsgCtl &c = n->mfMsgCtl;
    memset(&rxPdu, 0, sizeof rxPdu);
    c.dstPdu = &rxPdu;
    S16 r = mfDecPdu(&c);
    if (r != MFROK) {
        if (!callNotDecoded(n, c, r, cir, idx, sls))
            return;
    } else if (c.errCnt > 0 && idx == kIdxFar) {
        /* a facility request with a parameter not understood is rejected, not served */
        SiCauseDgn cd;
        siErrMapFunc(&c, &cd);
        siGenFacRej(n, cir, sls, cd, &rxPdu);
        return;
    } else {
        /* a call message always has its call (made below), so it goes on after a confusion */
        unknownParms(n, cir, sls);
    }
    SiCon *con = siGetCon(cir, n, 0);
    if (con == nullptr)
        return;
    if (con->mCallCb == nullptr)
        con->mCallCb = n;
    if (con->lnkSel == 0)
        con->lnkSel = sls;
    if (!con->incC.conPrcs && !con->outC.conPrcs && con->outC.cirId != cir->cfg.cirId) {
        con->incC.cirId = cir->cfg.cirId;
        con->incC.cir = cir;
        con->incC.id = SI_CON_ID;
    }
    con->pduSp = &rxPdu;
    U8 ev = rxRoute(idx).event;
    if (ev == SI_CE_FAC)
        con->evntType = idx;
    siActDat(cir->cfg.cirId, con, ev);
    if (cir->siCon == con)
        con->pduSp = nullptr;
}

} // namespace

void siErrMapFunc(const MfMsgCtl *c, SiCauseDgn *cd)
{
    memset(cd, 0, sizeof *cd);
    const MfCauseDgn &e = c->ee[0].mfCauseDgn;
    U8 v = e.causeVal.pres ? e.causeVal.val : 0;
    U8 dgnLen = 0;
    U8 cause = 111;
    if (v == 95) {
        cause = 95;
    } else if (v == 96 || v == 100) {
        dgnLen = 1;
    } else if (v == 97 || v == 99) {
        cause = v;
        dgnLen = e.dgnVal.len;
    }
    if (!e.dgnVal.pres)
        dgnLen = 0;
    if (dgnLen > sizeof cd->dgnVal.val)
        dgnLen = sizeof cd->dgnVal.val;
    cd->eh.pres = 1;
    cd->location.pres = 1;
    cd->cdeStand.pres = 1;
    cd->causeVal.pres = 1;
    cd->causeVal.val = cause;
    if (dgnLen != 0) {
        cd->dgnVal.pres = 1;
        cd->dgnVal.len = dgnLen;
        memcpy(cd->dgnVal.val, e.dgnVal.val, dgnLen);
    }
}

namespace {

/* A header that does not decode (errors from `err`: the message's own 20-22, an embedded one's
 * 23-25): a protocol error is answered with a confusion where the variant has one. */
void hdrFailed(SiCb *n, const MfMsgCtl &c, S16 hr, SuId suId, ErrCode err, U32 cic, Dpc cdAdr,
               Dpc cgAdr, LnkSel sls, const SiCirCb *cir)
{
    if (hr == 5) {
        SLogError(1, err, suId, "SiLiSntUDatInd Failed, resource failure in decoding header");
        return;
    }
    if (hr == 4) {
        SLogError(4, static_cast<ErrCode>(err + 1), suId,
                  "SiLiSntUDatInd Failed, sofware error in decoding header");
        return;
    }
    switch (n->cbCfg.swtch) {
    case SI_SW_ITUWHITE: case SI_SW_ANSI92: case SI_SW_ITUBLUE: case SI_SW_ANSI95:
    case SI_SW_ITUQ767: case SI_SW_ITU97: case SI_SW_ETSIV2: case SI_SW_ETSIV3:
        memset(&txPdu, 0, sizeof txPdu);
        siErrMapFunc(&c, &txPdu.m.confusion.causeDgn);
        txPdu.m.confusion.causeDgn.recommend.pres = 0;
        siSndPdu(n, kTypCfn, cic, cdAdr, cgAdr, sls, cir, &txPdu);
        break;
    case SI_SW_ANSI88: case SI_SW_ITUBICC: case SI_SW_ANSIBICC:
        break;
    default:
        SLogError(4, static_cast<ErrCode>(err + 2), n->cbCfg.swtch,
                  "SiLiSntUDatInd Failed, nCb->cbCfg.swtch invalid");
        break;
    }
}

} // namespace

S16 SiLiSntUDatInd(Pst *, SuId suId, Dpc cgAdr, Dpc cdAdr, SrvInfo, LnkSel sls, Buffer *mBuf)
{
    SiCb *n = (cbMLstPtr != nullptr && suId >= 0 && suId < static_cast<SuId>(siCp.genCfg.nmbNSaps))
                  ? cbMLstPtr[suId]
                  : nullptr;
    if (n == nullptr || n->state != 1) {
        SLogError(2, 16, suId, "SiLiSntUDatInd() Failed, invalid suId");
        siGenAlarm(static_cast<U32>(suId), 61);
        SPutMsg(mBuf);
        return ROK;
    }
    siMsgTrace(n, mBuf, cgAdr, cdAdr, 12);
    MsgLen len = 0;
    if (SFndLenMsg(mBuf, &len) != ROK) {
        SLogError(4, 17, suId, "SFndLenMsg() Failed,  SiLiSntUDatInd");
        SPutMsg(mBuf);
        return ROK;
    }
    U8 cicLen = siIsBicc(n->cbCfg.swtch) ? 4 : 2;
    if (len < 3 || len <= cicLen) {
        SPutMsg(mBuf);
        return ROK;
    }
    Data o[4] = {};
    if (SRemPreMsgMult(o, cicLen, mBuf) != ROK) {
        SLogError(4, 18, suId, "SRemPreMsgMult() Failed, SiLiSntUDatInd");
        SPutMsg(mBuf);
        return ROK;
    }
    U32 cic = 0;
    for (int i = cicLen - 1; i >= 0; i--)
        cic = cic << 8 | o[i];
    siMsgCount(n, mBuf, true);

    /* the header, with the index reset first so that no earlier message's index is judged */
    SiPduHdr h;
    memset(&h, 0, sizeof h);
    MfMsgCtl &c = n->mfMsgCtl;
    mfReinitMsgCtl(&c);
    c.mp = mBuf;
    c.dstPdu = &h;
    c.decode = 1;
    c.encode = 0;
    c.validate = 1;
    c.firstPass = 1;
    S16 hr = mfDecPduHdr(&c);
    bool hdrOk = hr == MFROK;
    U8 idx = hdrOk ? c.msgIdx : 0xFF;

    SiCirKey key;
    memset(&key, 0, sizeof key);
    key.k2.cic = cic;
    key.k2.opc = cdAdr;
    key.k2.dpc = cgAdr;
    SiCirCb *cir = nullptr;
    siFindCir(&siCirCp, &cir, &key, 0, 1);

    if (cir != nullptr && cir->rmtUsrUnav) {
        siGenAlarm(static_cast<U32>(suId), 59);
        for (U16 i = 0;; i++) {
            SiCirKey k3;
            memset(&k3, 0, sizeof k3);
            k3.k3.opc = cdAdr;
            k3.k3.dpc = cgAdr;
            SiCirCb *d = nullptr;
            siFindCir(&siCirCp, &d, &k3, i, 2);
            if (d == nullptr)
                break;
            d->rmtUsrUnav = FALSE;
        }
        siDpcRangeInd(cdAdr, cgAdr, 42);
    }
    if (cir == nullptr && !unconfigured(n, hdrOk, idx, cic, cdAdr, cgAdr, sls)) {
        SPutMsg(mBuf);
        return ROK;
    }
    if (!hdrOk && siCp.genCfg.rawMsgs == 1 && c.ee[0].mfCauseDgn.causeVal.pres &&
        c.ee[0].mfCauseDgn.causeVal.val == 97) {
        siRawMsgInd(n, cir, &c, mBuf); /* a type the variant does not know: the user's */
        SPutMsg(mBuf);
        return ROK;
    }
    if (!hdrOk) {
        hdrFailed(n, c, hr, suId, 20, cic, cdAdr, cgAdr, sls, cir);
        SPutMsg(mBuf);
        return ROK;
    }
    if (idx == kIdxPam && cir != nullptr) {
        /* a pass-along message: relayed when this exchange is not its end, else the message it
         * carries is handled in its place */
        if (cir->siCon == nullptr) {
            SPutMsg(mBuf);
            return ROK;
        }
        if (!siChkPslgDst(cir)) {
            siGenPslg(cir, cir->siCon, mBuf);
            return ROK;
        }
        Data pamType = 0;
        SRemPreMsg(&pamType, mBuf);
        mfReinitMsgCtl(&c);
        c.mp = mBuf;
        c.dstPdu = &h;
        c.decode = 1;
        c.encode = 0;
        c.validate = 1;
        c.firstPass = 1;
        hr = mfDecPduHdr(&c);
        if (hr != MFROK) {
            hdrFailed(n, c, hr, suId, 23, cic, cdAdr, cgAdr, sls, cir);
            SPutMsg(mBuf);
            return ROK;
        }
        idx = c.msgIdx;
    }
    S16 sw = n->cbCfg.swtch;
    if (idx == kIdxUpt && ituUpt(sw) && cir != nullptr) {
        siCirCount(cir, SI_CS_RX + SI_CS_UPT);
        if (siCp.genCfg.dsblRmtUsrUnavl) {
            SPrint("Received unexpected User Part Test Message\n");
        } else {
            siCirCount(cir, SI_CS_UPA);
            siSndPdu(n, kTypUpa, cic, cdAdr, cgAdr, sls, cir, nullptr);
        }
    } else if (idx == kIdxUpa && ituUpt(sw) && cir != nullptr) {
        siCirCount(cir, SI_CS_RX + SI_CS_UPA);
        siStopCirTmr(4, cir);
        if (siCp.genCfg.dsblRmtUsrUnavl)
            SPrint("Received unexpected User Part Available Message\n");
    } else if (cir == nullptr && idx == kIdxCqm) {
        answerCqm(n, cic, cdAdr, cgAdr, sls);
    } else if (cir == nullptr && idx == kIdxCvt) {
        siValUnknown(n, cic, cdAdr, cgAdr, sls);
    } else if (cir != nullptr && idx == kIdxUcic) {
        siPrcUneqMsg(cir, sw);
    } else if (cir != nullptr && rxRoute(idx).way == RX_CALL) {
        runCall(n, cir, idx, sls);
    } else if (cir != nullptr && rxRoute(idx).way != RX_NONE) {
        runSup(n, cir, idx, sls);
    } else {
        SLogError(4, 1001, static_cast<Reason>(suId << 8 | idx),
                  "SiLiSntUDatInd() not handled yet");
    }
    SPutMsg(mBuf);
    return ROK;
}
