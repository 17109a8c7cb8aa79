/*
 * The SCCP task frame: registration of entity 30, the activation function that takes every
 * primitive and event addressed to the layer and dispatches it by event code, the memory check,
 * queue congestion, the error-text hook, the version and the alarm function.
 */
#include "sp.h"
#include "sp_rout.h"
#include "sp_cl.h"
#include "sp_co.h"
#include "sp_mng.h"

#include "ss_rtint.h"

#include <string.h>

SpCb spCb;

namespace {

const SpSystemId sId = {2, 5, 0, 0, "2000030"};

/* Unpacking of one primitive's fields: the first failure ends it. */
struct Unpk {
    Buffer *m;
    S16 ret = ROK;
    template <typename T> void u(S16 (*fn)(T *, Buffer *), T *v)
    {
        if (ret == ROK)
            ret = fn(v, m);
    }
    bool ok() const { return ret == ROK; }
};

/* The layer-management requests: the event octet, two unread octets, the image, from data
 * octet 0 (the event octet is already taken when the selector is 1, so the image is found by
 * its data offset). A message that does not hold all 519 octets is refused with SCCP_PARAM and
 * nothing beyond it is read; what it holds of the image goes back in the confirm. */
void lmReq(Pst *pst, Buffer *m)
{
    U8 img[SP_MNGMT_LEN];
    memset(img, 0, sizeof img);
    bool whole = m->start <= SP_REQ_IMG_OFF && m->end >= SP_REQ_LEN;
    for (S32 i = m->start > SP_REQ_IMG_OFF ? m->start : SP_REQ_IMG_OFF; i < m->end && i < SP_REQ_LEN;
         i++)
        img[i - SP_REQ_IMG_OFF] = m->buffer[i];
    SPutMsg(m);
    Event ev = pst->event;
    Action action = static_cast<Action>(cmImgGetU16(img, SP_HDR_ELMNTINST2));
    S16 r = SCCP_PARAM;
    if (whole) {
        if (ev == SP_EV_CFGREQ)
            r = SpMiLspCfgReq(pst, img);
        else if (ev == SP_EV_STAREQ)
            r = SpMiLspStaReq(pst, img);
        else if (ev == SP_EV_STSREQ)
            r = SpMiLspStsReq(pst, action, img);
        else
            r = SpMiLspCntrlReq(pst, img);
    }
    cmImgSetU16(img, SP_HDR_ELMNTINST2, static_cast<U16>(r));
    if (ev == SP_EV_CFGREQ)
        SpMiLspCfgCfm(pst, img);
    else if (ev == SP_EV_STAREQ)
        SpMiLspStaCfm(pst, img);
    else if (ev == SP_EV_STSREQ)
        SpMiLspStsCfm(pst, action, img);
    else
        SpMiLspCntrlCfm(pst, img);
}

void uDatInd(Pst *pst, Buffer *m)
{
    SuId suId = 0;
    Dpc opc = 0, dpc = 0;
    SrvInfo sio = 0;
    LnkSel sls = 0;
    Unpk u{m};
    u.u(SUnpkS16, &suId);
    u.u(SUnpkU32, &opc);
    u.u(SUnpkU32, &dpc);
    u.u(SUnpkU8, &sio);
    u.u(SUnpkU8, &sls);
    if (!u.ok()) {
        SPutMsg(m);
        return;
    }
    SpLiSntUDatInd(pst, suId, opc, dpc, sio, sls, m);
}

/* A primitive of two 16-bit fields (the SAP first), freed, then handed to its procedure. */
void twoFields(Pst *pst, Buffer *m, void (*to)(Pst *, SuId, S16))
{
    SuId suId = 0;
    S16 second = 0;
    Unpk u{m};
    u.u(SUnpkS16, &suId);
    u.u(SUnpkS16, &second);
    SPutMsg(m);
    if (u.ok())
        to(pst, suId, second);
}

void uBndCfm(Pst *pst, Buffer *m) { twoFields(pst, m, SpLiSntUBndCfm); }

void flcInd(Pst *pst, Buffer *m) { twoFields(pst, m, SpLiSntFlcInd); }

void staInd(Pst *pst, Buffer *m)
{
    SuId suId = 0;
    Dpc apc = 0, opc = 0;
    S16 status = 0;
    Priority prior = 0;
    Unpk u{m};
    u.u(SUnpkS16, &suId);
    u.u(SUnpkU32, &apc);
    u.u(SUnpkS16, &status);
    u.u(SUnpkU8, &prior);
    u.u(SUnpkU32, &opc);
    SPutMsg(m);
    if (u.ok())
        SpLiSntStaInd(pst, suId, apc, opc, status, prior);
}

/* The user key of a user SAP's destination queue is its SAP number; a key that names no
 * configured SAP is logged and ignored. */
void congInd(Buffer *m)
{
    U32 key = 0;
    U8 qid = 0, level = 0;
    Unpk u{m};
    u.u(SUnpkU32, &key);
    u.u(SUnpkU8, &qid);
    u.u(SUnpkU8, &level);
    SPutMsg(m);
    if (!u.ok())
        return;
    if (spCb.sapList == nullptr || key >= spCb.nmbSaps || spCb.sapList[key] == nullptr) {
        SLogError(2, 19000, static_cast<Reason>(key), "queue congestion for no configured user SAP");
        return;
    }
    SpSapCb *sap = spCb.sapList[key];
    sap->inCongLevel = level;
    spSendLmSta(17, static_cast<S16>(key), level, 0, 0, 0);
}

/* Octets a unit-data or status indication packs in front of its user data: suId, opc, the
 * event with two addresses of at most 61 octets each, and the cause. */
constexpr U32 kIndRoom = 2 + 4 + 3 + 2 * 61 + 3 + 1;

/* A host frame's data may start at the front of its buffer; the indications it may become put
 * their fields in front of it, so it moves behind the usual headroom. */
void roomInFront(const Pst *pst, Buffer **m)
{
    if ((*m)->start >= static_cast<S16>(kIndRoom))
        return;
    Buffer *n = nullptr;
    if (SGetMsg(pst->region, pst->pool, &n) != ROK)
        return;
    MsgLen l = 0;
    SFndLenMsg(*m, &l);
    if (l == 0 || SCatMsg(n, *m, 2) == ROK) {
        SPutMsg(*m);
        *m = n;
    } else {
        SPutMsg(n);
    }
}

/* A user's unbind (spId, reason) and state request (spId, affected SSN, user status). */
void ubndReq(Pst *pst, Buffer *m)
{
    SpId spId = 0;
    S16 reason = 0;
    Unpk u{m};
    u.u(SUnpkS16, &spId);
    u.u(SUnpkS16, &reason);
    SPutMsg(m);
    if (u.ok())
        SpUiSptUbndReq(pst, spId, reason);
}

void steReq(Pst *pst, Buffer *m)
{
    SpId spId = 0;
    U8 aSsn = 0, uStat = 0;
    Unpk u{m};
    u.u(SUnpkS16, &spId);
    u.u(SUnpkU8, &aSsn);
    u.u(SUnpkU8, &uStat);
    SPutMsg(m);
    if (u.ok())
        SpUiSptSteReq(pst, spId, aSsn, uStat);
}

/* A user's coordinated state change request and response (spId, affected SSN). */
void cordReq(Pst *pst, Buffer *m)
{
    SpId spId = 0;
    U8 aSsn = 0;
    Unpk u{m};
    u.u(SUnpkS16, &spId);
    u.u(SUnpkU8, &aSsn);
    Event ev = pst->event;
    SPutMsg(m);
    if (!u.ok())
        SLogError(4, 19000, ev, "SCCP: short coordinated state change primitive");
    else if (ev == spui::SP_EV_CORDREQ)
        SpUiSptCordReq(pst, spId, aSsn);
    else
        SpUiSptCordRsp(pst, spId, aSsn);
}

void conReq(Pst *pst, Buffer *m)
{
    spui::SpConEvnt ev;
    memset(&ev, 0, sizeof ev);
    if (spui::cmUnpkSpConEvnt(&ev, m) != ROK) {
        SLogError(4, 19000, pst->event, "SCCP: short connection request");
        SPutMsg(m);
        return;
    }
    roomInFront(pst, &m);
    SpUiSptConReq(pst, &ev, m);
}

/* A user's unit-data request: the SAP id and the event, then the user data. */
void uDatReq(Pst *pst, Buffer *m)
{
    SpId spId = 0;
    spui::SpUDatEvnt ev;
    memset(&ev, 0, sizeof ev);
    if (SUnpkS16(&spId, m) != ROK || spui::cmUnpkSpUDatEvnt(&ev, m) != ROK) {
        SLogError(4, 19000, pst->event, "SCCP: short unit-data request");
        SPutMsg(m);
        return;
    }
    roomInFront(pst, &m);
    SpUiSptUDatReq(pst, spId, &ev, m);
}

void bndReq(Pst *pst, Buffer *m)
{
    SuId suId = 0;
    SpId spId = 0;
    U8 ssn = 0, type = 0;
    Unpk u{m};
    if (pst->selector == 0) {
        u.u(SUnpkS16, &suId);
        u.u(SUnpkS16, &spId);
    } else if (pst->selector == 1) {
        u.u(SUnpkS16, &suId);
        spId = suId;
    } else {
        SError(19402, 0);
        SPutMsg(m);
        return;
    }
    u.u(SUnpkU8, &ssn);
    u.u(SUnpkU8, &type);
    SPutMsg(m);
    if (u.ok())
        SpUiSptBndReq(pst, suId, spId, ssn, type);
}

void dispatch(Pst *pst, Buffer *m)
{
    Event ev = pst->event;
    bool bufferless = ev == SP_EV_MTPBNDCFM || (ev >= 0xD0 && ev <= 0xD5) || ev == SP_EV_MATECON ||
                      ev == SP_EV_MATEISO;
    if (m == nullptr && !bufferless) { /* a primitive needs its content */
        SLogError(4, 19000, ev, "SCCP: primitive without a message");
        return;
    }
    switch (ev) {
    case SP_EV_MTPBNDCFM:
        if (m != nullptr)
            SPutMsg(m);
        return;
    case SP_EV_MTPUBNDCFM:
        uBndCfm(pst, m);
        return;
    case SP_EV_UDATIND:
        uDatInd(pst, m);
        return;
    case SP_EV_FLCIND:
        flcInd(pst, m);
        return;
    case SP_EV_CFGREQ: case SP_EV_STAREQ: case SP_EV_STSREQ: case SP_EV_CNTRLREQ:
        lmReq(pst, m);
        return;
    case SP_EV_STAIND:
        staInd(pst, m);
        return;
    case SP_EV_QCONG:
        congInd(m);
        return;
    case SP_EV_BNDREQ:
        bndReq(pst, m);
        return;
    case spui::SP_EV_UDATREQ:
        uDatReq(pst, m);
        return;
    case spui::SP_EV_UUBNDREQ:
        ubndReq(pst, m);
        return;
    case spui::SP_EV_STEREQ:
        steReq(pst, m);
        return;
    case spui::SP_EV_CORDREQ: case spui::SP_EV_CORDRSP:
        cordReq(pst, m);
        return;
    case spui::SP_EV_CONREQ:
        conReq(pst, m);
        return;
    case SP_EV_MATECON: case SP_EV_MATEISO: case SP_EV_CKP:
        spRsmProcEvent(ev, m);
        return;
    default:
        break;
    }
    if (ev >= 0xD0 && ev <= 0xD5) { /* the runtime's run-state events: nothing to read */
        if (m != nullptr)
            SPutMsg(m);
        return;
    }
    if ((ev >= spui::SP_EV_UUBNDREQ && ev <= spui::SP_EV_INFREQ) || ev == spui::SP_EV_INACTRSP) {
        if (!spCoReq(pst, m))
            spLaterReq(pst, m);
        return;
    }
    SError(19408, 0);
    if (m != nullptr)
        SPutMsg(m);
}

} // namespace

void spReset()
{
    memset(&spCb, 0, sizeof spCb);
}

extern "C" S16 rkowrap_init(U32 board, U32)
{
    spReset();
    S16 r = SRegInit(ENTSP, static_cast<Inst>(board), spActvInit);
    if (r != ROK)
        SError(0, r);
    r = SRegTsk(ENTSP, static_cast<Inst>(board), 0x100 | 1, 0, spActvTsk);
    if (r != ROK)
        SError(0, r);
    spRsmInit();
    return ROK;
}

extern "C" const char *rkowrap_emsg(U32 errNum, Reason)
{
    U16 n = static_cast<U16>(errNum - 19000);
    if (n <= SP_MAX_ERRS - 1)
        return SpErrMsgs[n];
    n = static_cast<U16>(errNum - 9500);
    if (n <= SP_MAX_MFERRS - 1)
        return MfErrMsgs[n];
    return nullptr;
}

S16 spActvInit(Ent ent, Inst inst, Region region, Reason reason)
{
    spCb.spInit.procId = SFndProcId();
    spCb.spInit.ent = ent;
    spCb.spInit.inst = inst;
    spCb.spInit.region = region;
    spCb.spInit.reason = reason;
    spCb.spInit.pool = 0;
    spCb.spInit.cfgDone = FALSE;
    spCb.spInit.acnt = FALSE;
    spCb.spInit.usta = FALSE;
    spCb.spInit.trc = FALSE;
    spTaskOpts = SGetTaskOpts(); /* the routing options 0x01-0x10 of the load parameters */
    spmf::mfDebug = spDebug;     /* the codec's debug alarms are the layer's */
    spWheelExpiry[SP_TQ_SCLI] = spSCLICbTmrEvnt;
    spWheelExpiry[SP_TQ_SSN] = spSsnCbTmrEvnt;
    spWheelExpiry[SP_TQ_SAP] = spSapCbTmrEvnt;
    spWheelExpiry[SP_TQ_NSAP] = spNSapCbTmrEvnt;
    spWheelExpiry[SP_TQ_XUD] = spXUdTmrEvnt;
    spCoInit();
    return ROK;
}

S16 spActvTsk(Pst *pst, Buffer *mBuf)
{
    if (pst->selector == 1) {
        U8 ev = 0;
        if (mBuf == nullptr || SUnpkU8(&ev, mBuf) != ROK)
            SError(19405, 0);
        else if (ev != pst->event)
            SError(19406, 0);
    } else if (pst->selector != 0) {
        SError(19407, 0);
    }
    spCheckMem();
    dispatch(pst, mBuf);
    SExitTsk();
    return ROK;
}

void spCheckMem()
{
    if (spCb.memCtr++ <= SP_MEM_CHECK_EVERY)
        return;
    spCb.memCtr = 0;
    U32 units = 0, perUnit = 0;
    U16 pct = 100;
    QLen qlen = 0;
    SChkResExt(0, 0, &units, &perUnit, &pct, &qlen);
    U32 level = 0;
    if (pct < spGenU32(SP_GEN_MEMTHRESH3))
        level = 3;
    else if (pct < spGenU32(SP_GEN_MEMTHRESH2))
        level = 2;
    else if (pct < spGenU32(SP_GEN_MEMTHRESH1))
        level = 1;
    if (level == spCb.memCongLevel)
        return;
    spCb.memCongLevel = level;
    spSendLmSta(18, 0, static_cast<S16>(level), 0, 0, 0);
    spLocalBroadcast(19, 0, 0, 0, 0, static_cast<U8>(level), 0); /* every bound user */
}

S16 spGetSId(SpSystemId *sid)
{
    *sid = sId;
    return TRUE;
}

void spSendAlarm(const char *text, U16 code)
{
    sendAlarm(text, static_cast<U16>(0x4800 + code));
}

S16 spInitExt() { return ROK; }

U32 spGenU32(U32 off) { return cmImgGetU32(spCb.spCfg, off - SP_REC_OFF); }
U16 spGenU16(U32 off) { return cmImgGetU16(spCb.spCfg, off - SP_REC_OFF); }

void spSetRtTrace(bool on)
{
    if (on)
        ssRt.traceFlags |= 1u;
    else
        ssRt.traceFlags &= ~1u;
}
