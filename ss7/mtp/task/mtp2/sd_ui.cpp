// MTP2's side of SDT: the request handlers (called directly by MTP3 or from the packed form),
// the unpackers the activation function calls, and the senders of indications and
// confirmations through the upper matrices (selector 0 and 1 packed, 2 MTP3's handlers).

#include "mtp2/sdt.h"
#include "mtp2/sd_li.h"
#include "sd_dpint.h"
#include "sd_util.h"

namespace {

// Turns MTP3's requests into events for the link state machine, transmission control and the
// timers, and carries the results back. Packed requests come in through unpkReq, which calls the
// same handlers that MTP3 may call directly. On the way out the senders call MTP3 for selector 2
// or go through post for selector 0, and all but the unbind confirmation are dropped unless
// mtp3Acc is 1. A bind must come first, because it stores the return address and suIdSN that the
// senders use; an unbind either removes the link or suspends it until the next bind.
constexpr ProcId kMate = 0xFFFF;
const U8 kQueueName[] = "IBC2MTP3";

// mtp3Acc is 1 while MTP3 is bound and 2 after an unbind that leaves the link up; the next bind
// brings it back to 1.
bool suspended(const SdSap *s) { return s->mtp3Acc == 2; }
bool rpo(const SdSap *s) { return s->pocSt == SD_POC_RPO || s->pocSt == SD_POC_BOTH; }

// Shared by all links and overwritten by each sap call, so a handler has to return it right after
// the lookup that failed.
S16 chk; // the result of the last link check, returned by a refused request

SdSap *sap(SpId id, const char *func, U16 evnt)
{
    chk = sdChkSap(id, func, evnt);
    return chk == ROK ? sdSapLstPtr[id] : nullptr;
}

// The error numbers of the packed form: a packing failure names the primitive, an unpacking
// failure the field it stopped at (the request's first field number plus the field's place
// among those that are not spare), 13299 when it stopped in the spare octets.
struct SdtErr {
    Event event;
    ErrCode num;
};
const SdtErr kPackErr[] = {
    {EVTSDTBNDCFM, 13152},  {EVTSDTUBNDCFM, 13153}, {EVTSDTCONCFM, 13154},
    {EVTSDTDISCCFM, 13155}, {EVTSDTDISCIND, 13156}, {EVTSDTDATCFM, 13157},
    {EVTSDTDATIND, 13158},  {EVTSDTFLCCFM, 13159},  {EVTSDTFLCIND, 13160},
    {EVTSDTSTACFM, 13161},  {EVTSDTSTAIND, 13162},
};
// Consecutive bases leave room for the fields between them: the flow control request owns 13199 to
// 13201, so a result of 2 from sdtShortField is logged as 13201.
const SdtErr kUnpackErr[] = {
    {EVTSDTBNDREQ, 13189},  {EVTSDTUBNDREQ, 13191}, {EVTSDTCONREQ, 13193},
    {EVTSDTDISCREQ, 13195}, {EVTSDTDISCRSP, 13197}, {EVTSDTDATREQ, 13198},
    {EVTSDTFLCREQ, 13199},  {EVTSDTFLCRSP, 13202},  {EVTSDTSTAREQ, 13205},
    {EVTSDTSTARSP, 13208},
};
constexpr ErrCode kUnpackSpareErr = 13299;

ErrCode errOf(const SdtErr *t, size_t n, Event e)
{
    for (size_t i = 0; i < n; i++)
        if (t[i].event == e)
            return t[i].num;
    return 0;
}
ErrCode packErr(Event e) { return errOf(kPackErr, sizeof kPackErr / sizeof *kPackErr, e); }
ErrCode unpackErr(Event e, Buffer *m)
{
    MsgLen len = 0;
    if (m != nullptr)
        SFndLenMsg(m, &len);
    int f = sdtShortField(e, len);
    if (m != nullptr && f < 0)
        return kUnpackSpareErr;
    return static_cast<ErrCode>(errOf(kUnpackErr, sizeof kUnpackErr / sizeof *kUnpackErr, e) +
                                (f < 0 ? 0 : f));
}

// the packed form: selector 0 posts, any other releases
S16 post(SdSap *s, const SdtPrim &p, Buffer *m)
{
    Pst pst = s->sdBndDl;
    if (pst.selector != 0) {
        if (m != nullptr)
            SPutMsg(m);
        return RFAILED;
    }
    // A null message stands for a primitive without an MSU and gets a fresh buffer. The buffer
    // belongs to post once it is passed in, and is freed when packing fails, so callers must not
    // touch it again.
    if (m == nullptr && SGetMsg(pst.region, pst.pool, &m) != ROK) {
        sdLog(packErr(p.event), "Packing failure");
        return RFAILED;
    }
    if (sdtPack(&p, m) != ROK) {
        sdLog(packErr(p.event), "Packing failure");
        SPutMsg(m);
        return RFAILED;
    }
    pst.event = p.event;
    return SPstTsk(&pst, m);
}

SdtPrim prim(Event e, S16 id)
{
    SdtPrim p = {};
    p.event = e;
    p.id = id;
    return p;
}

bool direct(const SdSap *s) { return s->sdBndDl.selector == 2; }

// only while MTP3 may hear from the link
bool open(SdSap *s, Buffer *m)
{
    if (s->mtp3Acc == 1)
        return true;
    // The senders own what they are given, so an MSU that MTP3 may not receive ends here.
    if (m != nullptr)
        SPutMsg(m);
    return false;
}

void bndCfm(SdSap *s, SuId suId, SpId spId)
{
    if (!open(s, nullptr))
        return;
    if (direct(s)) {
        Pst p = s->sdBndDl;
        SnLiSdtBndCfm(&p, suId, spId);
        return;
    }
    SdtPrim p = prim(EVTSDTBNDCFM, suId);
    p.id2 = spId;
    post(s, p, nullptr);
}

// Works from a given Pst and skips open, because it must also answer a requester that is not the
// bound user. A selector other than 0 or 2 gets no answer. The packed form writes the event into
// that Pst, so callers pass a copy.
void ubndCfm(SdSap *s, Pst *to, SpId spId)
{
    if (to->selector == 2) {
        SnLiSdtUBndCfm(to, spId);
        return;
    }
    SdtPrim p = prim(EVTSDTUBNDCFM, spId);
    Buffer *m = nullptr;
    if (to->selector != 0)
        return;
    if (SGetMsg(to->region, to->pool, &m) != ROK) {
        sdLog(packErr(p.event), "Packing failure");
        return;
    }
    if (sdtPack(&p, m) != ROK) {
        sdLog(packErr(p.event), "Packing failure");
        SPutMsg(m);
        return;
    }
    to->event = EVTSDTUBNDCFM;
    SPstTsk(to, m);
}

void addressFrom(SdSap *s, const Pst *pst)
{
    s->sdBndDl.dstProcId = pst->srcProcId;
    s->sdBndDl.dstEnt = pst->srcEnt;
    s->sdBndDl.dstInst = pst->srcInst;
    // The selector comes from the bind too, and decides from then on whether the senders call MTP3
    // or post.
    s->sdBndDl.selector = pst->selector;
}

S16 makeQueue(SdSap *s)
{
    Pst p = s->sdBndDl;
    S16 r = SCreatePDQueue(&p, 0, nullptr, kQueueName);
    if (r == ROK)
        s->sdBndDl.route = p.route;
    return r;
}

// Sends up the MSUs that reception held, oldest first. mtp3Acc must already be 1, or sdUiDatInd
// frees each of them instead.
void deliverHeld(SdSap *s)
{
    Buffer *m = nullptr;
    while (SDequeueFirst(&m, &s->sapQueue) == ROK && m != nullptr) {
        sdUiDatInd(s, m);
        m = nullptr;
    }
    s->sts.sapCnt = 0;
}

/* ---- the unpackers of the packed requests ---- */

S16 unpacked(Pst *pst, Buffer *mBuf, SdtPrim *p)
{
    if (mBuf == nullptr || sdtUnpack(pst->event, mBuf, p) != ROK) {
        sdLog(unpackErr(pst->event, mBuf), "Unpacking failure");
        if (mBuf != nullptr)
            SPutMsg(mBuf);
        return RFAILED;
    }
    // The fields now live in p, so the buffer can go, except for the data request, whose handler
    // takes over mBuf as the MSU.
    if (!sdtHasMsu(pst->event))
        SPutMsg(mBuf);
    return ROK;
}

S16 unpkReq(Pst *pst, Buffer *mBuf)
{
    SdtPrim p;
    // The bind's selector becomes the one used for answers, and a packed user can only be reached
    // with 0.
    if (pst->event == EVTSDTBNDREQ && pst->selector != 0) {
        SLogError(ERRCLS_DEBUG, 999, pst->selector, "SDT bind with a selector other than 0");
        if (mBuf != nullptr)
            SPutMsg(mBuf);
        return RFAILED;
    }
    if (unpacked(pst, mBuf, &p) != ROK)
        return RFAILED;
    switch (pst->event) {
    case EVTSDTBNDREQ: return SdUiSdtBndReq(pst, p.id2, p.id);
    case EVTSDTUBNDREQ: return SdUiSdtUBndReq(pst, p.id, p.reason);
    case EVTSDTCONREQ: return SdUiSdtConReq(pst, p.id, p.status);
    case EVTSDTDISCREQ: return SdUiSdtDiscReq(pst, p.id, p.reason);
    case EVTSDTDISCRSP: return SdUiSdtDiscRsp(pst, p.id);
    case EVTSDTDATREQ: return SdUiSdtDatReq(pst, p.id, mBuf);
    case EVTSDTFLCREQ: return SdUiSdtFlcReq(pst, p.id, p.action, p.level);
    case EVTSDTFLCRSP: return SdUiSdtFlcRsp(pst, p.id, p.action, p.level);
    case EVTSDTSTAREQ: return SdUiSdtStaReq(pst, p.id, p.action, p.sta);
    case EVTSDTSTARSP: return SdUiSdtStaRsp(pst, p.id, p.sta);
    default: return RFAILED;
    }
}

} // namespace

/* ---- senders ---- */

void sdUiDatInd(SdSap *s, Buffer *m)
{
    if (!open(s, m))
        return;
    S16 r;
    if (direct(s)) {
        Pst p = s->sdBndDl;
        r = SnLiSdtDatInd(&p, s->suIdSN, m);
    } else {
        r = post(s, prim(EVTSDTDATIND, s->suIdSN), m);
    }
    if (r != ROK)
        sdLog(13045, s->cfg.errType == 1 ? "SdUiSdtDatInd failed in sdRCCSu2"
                                         : "SdUiSdtDatInd failed in sdRCNSu3");
}

// status is 1 on the last MSU that sdTxcRetrieve gives back and 0 on those before it.
void sdUiDatCfm(SdSap *s, Buffer *m, U8 status)
{
    if (!open(s, m))
        return;
    S16 r;
    if (direct(s)) {
        Pst p = s->sdBndDl;
        r = SnLiSdtDatCfm(&p, s->suIdSN, status, m);
    } else {
        SdtPrim p = prim(EVTSDTDATCFM, s->suIdSN);
        p.status = status;
        r = post(s, p, m);
    }
    if (r != ROK)
        SLogError(ERRCLS_DEBUG, 13304, r, "SdUiSdtDatCfm failed");
}

void sdUiFlcInd(SdSap *s, U8 level)
{
    if (!open(s, nullptr))
        return;
    if (direct(s)) {
        Pst p = s->sdBndDl;
        SnLiSdtFlcInd(&p, s->suIdSN, 0, level);
        return;
    }
    SdtPrim p = prim(EVTSDTFLCIND, s->suIdSN);
    p.level = level;
    post(s, p, nullptr);
}

static void flcCfm(SdSap *s, S16 action, U8 level)
{
    if (!open(s, nullptr))
        return;
    if (direct(s)) {
        Pst p = s->sdBndDl;
        SnLiSdtFlcCfm(&p, s->suIdSN, action, level);
        return;
    }
    SdtPrim p = prim(EVTSDTFLCCFM, s->suIdSN);
    p.action = action;
    p.level = level;
    post(s, p, nullptr);
}

void sdUiDiscInd(SdSap *s, Reason reason)
{
    if (!open(s, nullptr))
        return;
    if (direct(s)) {
        Pst p = s->sdBndDl;
        SnLiSdtDiscInd(&p, s->suIdSN, reason);
        return;
    }
    SdtPrim p = prim(EVTSDTDISCIND, s->suIdSN);
    p.reason = reason;
    if (post(s, p, nullptr) != ROK)
        SLogError(ERRCLS_DEBUG, 13321, reason, "SdUiSdtDiscInd failed");
}

static void discCfm(SdSap *s)
{
    if (!open(s, nullptr))
        return;
    if (direct(s)) {
        Pst p = s->sdBndDl;
        SnLiSdtDiscCfm(&p, s->suIdSN);
        return;
    }
    post(s, prim(EVTSDTDISCCFM, s->suIdSN), nullptr);
}

void sdUiConCfm(SdSap *s)
{
    if (!open(s, nullptr))
        return;
    if (direct(s)) {
        Pst p = s->sdBndDl;
        SnLiSdtConCfm(&p, s->suIdSN);
        return;
    }
    if (post(s, prim(EVTSDTCONCFM, s->suIdSN), nullptr) != ROK)
        SLogError(ERRCLS_DEBUG, 13320, 0, "SdUiSdtConCfm failed");
}

void sdUiStaInd(SdSap *s, U8 status, U8 value)
{
    if (!open(s, nullptr))
        return;
    // T12 starts before the indication goes out, because a directly called MTP3 can answer from
    // within the call and SdUiSdtStaRsp must find the timer to stop.
    if (status != SDT_IND_L1CONG)
        sdDp()->startTmr(s, SD_TMR_T12, 0);
    if (direct(s)) {
        Pst p = s->sdBndDl;
        SnLiSdtStaInd(&p, s->suIdSN, status, value);
        return;
    }
    SdtPrim p = prim(EVTSDTSTAIND, s->suIdSN);
    p.status = status;
    p.value = value;
    post(s, p, nullptr);
}

void sdUiStaCfm(SdSap *s, S16 action, U32 status)
{
    if (!open(s, nullptr))
        return;
    if (direct(s)) {
        Pst p = s->sdBndDl;
        SnLiSdtStaCfm(&p, s->suIdSN, action, status);
        return;
    }
    SdtPrim p = prim(EVTSDTSTACFM, s->suIdSN);
    p.action = action;
    p.sta = status;
    post(s, p, nullptr);
}

void sdUiInstall(void)
{
    const Event reqs[] = {EVTSDTBNDREQ, EVTSDTUBNDREQ, EVTSDTCONREQ, EVTSDTDISCREQ,
                          EVTSDTDISCRSP, EVTSDTDATREQ, EVTSDTFLCREQ, EVTSDTFLCRSP,
                          EVTSDTSTAREQ, EVTSDTSTARSP};
    for (Event e : reqs)
        sdSetSdtHandler(e, unpkReq);
}

extern "C" {

/* ---- the request handlers ---- */

S16 SdUiSdtBndReq(Pst *pst, SuId suId, SpId spId)
{
    SdSap *s = sap(spId, "SdUiSdtBndReq", 9);
    if (s == nullptr)
        return chk;
    bool mate = pst->srcProcId == kMate;
    // Four cases follow in order: the first bind of a configured link, the return after a
    // suspension, a repeat from the same processor and entity, and a bind from somewhere else,
    // which takes the link over.
    if (s->mtp3Acc != 1 && s->hlSt == SD_HL_CFG) {
        s->mtp3Acc = 1;
        addressFrom(s, pst);
        s->suIdSN = suId;
        s->hlSt = SD_HL_BND;
        if (mate) {
            sdRedInfo.mtp3Loc = 1;
            S16 r = makeQueue(s);
            if (r != ROK) {
                sdPrint("MTP2: Create queue for sap %d failed (%d).  Failing bind attempt",
                        spId, r);
                // Both go back so that a later bind takes this first branch again.
                s->mtp3Acc = 0;
                s->hlSt = SD_HL_CFG;
                return 25;
            }
        } else {
            sdRedInfo.mtp3Loc = 2;
        }
        sdLiMacBndReq(s);
        s->llSt = SD_LS_POWEROFF;
        bndCfm(s, suId, spId);
        return ROK;
    }
    if (s->mtp3Acc != 1) {
        s->mtp3Acc = 1;
        // When T10 ran out during the absence, the state machine has to hear that the local
        // processor is back; otherwise stopping the timer is enough.
        if (s->t10Exp) {
            sdLsc(s, SD_LSC_LOCPRCREC);
            s->t10Exp = 0;
        } else {
            sdDp()->stopTmr(s, SD_TMR_T10);
        }
        addressFrom(s, pst);
        s->suIdSN = suId;
        bndCfm(s, suId, spId);
        sdRedInfo.mtp3Loc = mate ? 1 : 2;
        // Comes last, so the held MSUs travel with the new address and suIdSN and after the
        // confirmation.
        deliverHeld(s);
        return ROK;
    }
    if (pst->srcProcId == s->sdBndDl.dstProcId && pst->srcEnt == s->sdBndDl.dstEnt) {
        bndCfm(s, suId, spId);
        return ROK;
    }
    addressFrom(s, pst);
    s->suIdSN = suId;
    bndCfm(s, suId, spId);
    if (!mate) {
        sdRedInfo.mtp3Loc = 2;
        return ROK;
    }
    sdRedInfo.mtp3Loc = 1;
    // With a route set, the old queue goes before a new one is made, since makeQueue overwrites
    // the route.
    if (s->sdBndDl.route != 0) {
        S16 r = SDestroyPDQueue(s->sdBndDl.route);
        if (r != ROK) {
            // the old queue is on the same mate-board port and carries the traffic
            sdPrint("MTP2: Destroy queue for sap %d failed (%d).  Using existing queue", spId, r);
            return ROK;
        }
    }
    S16 r = makeQueue(s);
    if (r != ROK) {
        sdPrint("MTP2: Recreate queue for sap %d failed (%d).  Failing bind attempt", spId, r);
        return 25;
    }
    return ROK;
}

S16 SdUiSdtUBndReq(Pst *pst, SpId spId, Reason reason)
{
    SdSap *s = sap(spId, "SdUiSdtUBndReq", 11);
    if (s == nullptr)
        return chk;
    // Someone other than the bound user still gets a confirmation, at the reversed address, but
    // the link stays as it was and the call fails.
    if (pst->srcProcId != s->sdBndDl.dstProcId) {
        Pst back;
        sdReversePst(pst, &back);
        ubndCfm(s, &back, spId);
        return RFAILED;
    }
    if (s->hlSt <= SD_HL_CFG) {
        sdLog(13006, "SdUiSdtUBndReq(). Cannot unbind before bind, Val=%d", spId);
        sdMStaInd(spId, 11);
        return RFAILED;
    }
    Pst to = s->sdBndDl;
    ubndCfm(s, &to, spId);
    // Flushing comes before the stop because sdTxcFlushAll also empties lTxQueue, where the SIOS
    // waits if level 1 has no room.
    if (reason == SDT_UBND_REMOVE) {
        sdTxcFlushAll(s);
        sdPrint("Link %d disabled due to removal request", spId);
        sdLsc(s, SD_LSC_STOP);
        sdTxcKick(s); // the SIOS, while level 1's answers still find the link
        sdSapLstPtr[spId] = nullptr; // (the block goes with its level 1, after the SIOS)
        sdL1OffAfterSios(s, SD_L1OFF_REMOVE);
        return ROK;
    }
    // Otherwise the link stays up and deliver holds incoming MSUs while T10 runs, until a bind
    // returns mtp3Acc to 1.
    s->mtp3Acc = 2;
    sdDp()->startTmr(s, SD_TMR_T10, 0);
    return ROK;
}

S16 SdUiSdtConReq(Pst *, SpId spId, U8 status)
{
    SdSap *s = sap(spId, "SdUiSdtConReq", 14);
    if (s == nullptr)
        return chk;
    if (suspended(s))
        return RFAILED;
    // mgmtSt 1 turns the request down: MTP3 gets a disconnect indication, T13 waits for its
    // response, and the call itself still returns ROK.
    if (s->mgmtSt == 1) {
        sdDp()->startTmr(s, SD_TMR_T13, 0);
        s->discRsn = SDT_DISC_MNGMT;
        sdUiDiscInd(s, SDT_DISC_MNGMT);
        return ROK;
    }
    s->conType = status;
    sdUiStaInd(s, rpo(s) ? SDT_IND_RPO : SDT_IND_RPR, 0);
    U8 ll = s->llSt;
    // With T1 not running, a link in one of these states is confirmed at once instead of being
    // started again, after a local processor outage has been reported as over.
    if ((ll == SD_LS_ALGNNRDY || ll == SD_LS_PROCOUT || ll == SD_LS_INSERV) &&
        s->timers[SD_TMR_T1] == 0) {
        if (s->pocSt == SD_POC_LPO || s->pocSt == SD_POC_BOTH)
            sdLsc(s, SD_LSC_LOCPRCREC);
        sdUiConCfm(s);
        deliverHeld(s);
        return ROK;
    }
    if (ll == SD_LS_POWEROFF) {
        switch (status) {
        case SDT_CON_L1:
        case SDT_CON_L1_OOS:
            sdLiMacConReq(s);
            return ROK;
        case SDT_CON_L1_EMRG:
        case SDT_CON_L1_NORM:
            // These types go on to the alignment step below, while SDT_CON_L1 and SDT_CON_L1_OOS
            // stop once level 1 has been asked to connect.
            sdLiMacConReq(s);
            break;
        case SDT_CON_NONE:
            return ROK;
        default:
            sdLog(13008, "SdUiSdtConReq(): Wrong status");
            return RFAILED;
        }
    }
    // llSt is read afresh, not from ll, because connecting level 1 may have moved it. In any other
    // state the request ends with ROK and nothing is started here.
    if (s->llSt == SD_LS_OOS) {
        switch (status) {
        case SDT_CON_NORM:
        case SDT_CON_L1_NORM:
        case SDT_CON_NONE:
            sdLsc(s, SD_LSC_START);
            break;
        case SDT_CON_EMRG:
        case SDT_CON_L1_EMRG:
            // Emergency is set before the start so that it is known when alignment begins.
            sdLsc(s, SD_LSC_EMRGCY);
            sdLsc(s, SD_LSC_START);
            break;
        case SDT_CON_L1:
            break;
        default:
            sdLog(13009, "SdUiSdtConReq(). Wrong connection type");
            return RFAILED;
        }
    }
    return ROK;
}

S16 SdUiSdtDiscReq(Pst *, SpId spId, Reason reason)
{
    SdSap *s = sap(spId, "SdUiSdtDiscReq", 16);
    if (s == nullptr)
        return chk;
    if (suspended(s))
        return RFAILED;
    sdLsc(s, SD_LSC_STOP);
    sdTxcKick(s); // the SIOS
    // Only this reason takes level 1 down, and llSt at power off makes the next SdUiSdtConReq
    // connect it again.
    if (reason == SDT_DISC_L1) {
        sdL1OffAfterSios(s, SD_L1OFF_DISC);
        s->llSt = SD_LS_POWEROFF;
        sdMStaInd(spId, SD_EV_L1DISC);
    }
    discCfm(s);
    return ROK;
}

S16 SdUiSdtDiscRsp(Pst *, SpId spId)
{
    SdSap *s = sap(spId, "SdUiSdtDiscRsp", 30);
    if (s == nullptr)
        return chk;
    if (suspended(s))
        return RFAILED;
    sdDp()->stopTmr(s, SD_TMR_T13);
    return ROK;
}

S16 SdUiSdtDatReq(Pst *, SpId spId, Buffer *mBuf)
{
    if (mBuf == nullptr) {
        SLogError(ERRCLS_DEBUG, 13199, spId, "SdUiSdtDatReq without a message");
        return RFAILED;
    }
    SdSap *s = sap(spId, "SdUiSdtDatReq", 15);
    if (s == nullptr || suspended(s)) {
        SPutMsg(mBuf);
        return s == nullptr ? chk : RFAILED;
    }
    // Counted before the hand-over, because sdTxcTxMsg may transmit at once and windowOpen reads
    // the count: with swtch 8 a value of 40 closes the window.
    s->outPktCnt++;
    sdTxcTxMsg(s, mBuf);
    return ROK;
}

S16 SdUiSdtFlcReq(Pst *, SpId spId, S16 action, U8 flcLevel)
{
    SdSap *s = sap(spId, "SdUiSdtFlcReq", 17);
    if (s == nullptr)
        return chk;
    if (suspended(s))
        return RFAILED;
    // Confirmed with the caller's own action and level before the action is checked, so even a
    // wrong one gets its confirmation.
    flcCfm(s, action, flcLevel);
    if (action != 0) {
        sdLog(13013, "SdUiSdtFlcReq(). Wrong action");
        return RFAILED;
    }
    if (flcLevel > 0) {
        s->upFlcLevel = flcLevel;
        return ROK;
    }
    s->upFlcLevel = 0;
    sdCcNormal(s);
    deliverHeld(s);
    return ROK;
}

S16 SdUiSdtFlcRsp(Pst *, SpId spId, S16 action, U8 flcLevel)
{
    SdSap *s = sap(spId, "SdUiSdtFlcRsp", 31);
    if (s == nullptr)
        return chk;
    if (suspended(s))
        return RFAILED;
    // The level has to match the current one, so a late answer to an earlier indication leaves T11
    // running.
    if (action == 0 && flcLevel == s->downFlcLevel)
        sdDp()->stopTmr(s, SD_TMR_T11);
    return ROK;
}

S16 SdUiSdtStaReq(Pst *, SpId spId, S16 action, U32 status)
{
    SdSap *s = sap(spId, "SdUiSdtStaReq", 18);
    if (s == nullptr)
        return chk;
    switch (action) {
    case SDT_STAREQ_ORDER:
        switch (status) {
        // Outage is confirmed with 0 and recovery with 1, each before the state machine acts, so
        // the confirmation precedes whatever the event sets off.
        case SDT_STA_LPO:
            sdUiStaCfm(s, 0, 0);
            sdLsc(s, SD_LSC_LOCPRCOUT);
            return ROK;
        case SDT_STA_LPR:
            sdUiStaCfm(s, 0, 1);
            sdLsc(s, SD_LSC_LOCPRCREC);
            return ROK;
        case SDT_STA_EMRG:
            sdLsc(s, SD_LSC_EMRGCY);
            return ROK;
        case SDT_STA_EMRGCS:
            sdLsc(s, SD_LSC_EMRGCYCS);
            return ROK;
        case SDT_STA_FLUSH:
            if (s->cfg.swtch == 2)
                sdLsc(s, SD_LSC_FLUSHBUF);
            return ROK;
        case SDT_STA_CONTINUE:
            if (s->cfg.swtch == 2)
                sdLsc(s, SD_LSC_CONTINUE);
            return ROK;
        default:
            sdLog(13015, "SdUiSdtStaReq(). Invalid status");
            return RFAILED;
        }
    case SDT_STAREQ_BSNT:
        sdRcRetBsnt(s);
        return ROK;
    case SDT_STAREQ_RETRIEVE:
        // status is the last FSN the far end took; sdTxcRetrieve wraps it, so 130 counts as 2 in
        // the basic format. Newer MSUs come back as data confirmations, and a flush confirmation
        // reports that there were none.
        s->fsnc = static_cast<U16>(status);
        sdTxcRetrieve(s);
        return ROK;
    case SDT_STAREQ_FLUSH:
        sdTxcFlushAll(s);
        s->outPktCnt = 0;
        return ROK;
    default:
        sdLog(13016, "SdUiSdtStaReq(). Invalid action");
        return RFAILED;
    }
}

S16 SdUiSdtStaRsp(Pst *, SpId spId, U32 status)
{
    SdSap *s = sap(spId, "SdUiSdtStaRsp", 32);
    if (s == nullptr)
        return chk;
    // A 0 counts only while the far end's outage still stands, so a late answer after recovery
    // leaves T12 running.
    if (status == 1 || (status == 0 && rpo(s)))
        sdDp()->stopTmr(s, SD_TMR_T12);
    return ROK;
}

} // extern "C"
