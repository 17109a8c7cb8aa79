// What the layer-management requests share: the layer's memory, error logs and debug prints,
// confirms, alarms and traces to the layer manager, the pending request, duration, system id,
// roll-back of a failed general configuration and the general shutdown.
#include "sb.h"

#include "rko/fmt.h"

#include <stdarg.h>
#include <stdint.h>
#include <string.h>

namespace sigtran {

// The helpers share this one control block: sbInit holds the memory region, debug mask and
// configuration flag, genCfg the table sizes, sbMgmt the pending request and genSta the counters.
// Blocks from sbAlloc go back through sbFree with the same size. Confirms leave through
// sbLmSendCfm, which also ends the pending request when the answer is final. At shutdown the table
// entries are freed first, then sbLmUndo frees the tables themselves.
SbGlobalCb sbGlobalCb;

void sbLogError(ErrCls cls, ErrCode code, S32 value, const char *text)
{
    SLogError(cls, code, static_cast<Reason>(value), text);
}

void sbDebug(U32 bit, const char *fmt, ...)
{
    // The mask is tested before any formatting, so a print class that is off costs only this test.
    if ((sbGlobalCb.sbInit.dbgMask & bit) == 0)
        return;
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(line, sizeof line, fmt, ap);
    va_end(ap);
    SPrint(line);
}

bool sbAlloc(void **p, U32 size)
{
    Data *d = nullptr;
    if (SGetSBuf(sbGlobalCb.sbInit.region, sbGlobalCb.sbInit.pool, &d, size) != ROK || d == nullptr) {
        *p = nullptr;
        return false;
    }
    memset(d, 0, size);
    // A block counts as at least 32 bytes: a request for 10 adds 32, one for 100 adds 100. sbFree
    // applies the same rule, so the two must change together.
    sbGlobalCb.genSta.memAlloc += size > 32 ? size : 32;
    *p = d;
    return true;
}

// The size must be the one given to sbAlloc, since both the pool call and the memory count use it.
// A null pointer is ignored.
void sbFree(void *p, U32 size)
{
    if (p == nullptr)
        return;
    SPutSBuf(sbGlobalCb.sbInit.region, sbGlobalCb.sbInit.pool, static_cast<Data *>(p), size);
    U32 n = size > 32 ? size : 32;
    sbGlobalCb.genSta.memAlloc = sbGlobalCb.genSta.memAlloc > n ? sbGlobalCb.genSta.memAlloc - n : 0;
}

bool sbTSapOk(SuId suId) { return suId >= 0 && suId < static_cast<S32>(sbGlobalCb.genCfg.maxNmbTSaps); }

// Null stands for an unconfigured layer, an id out of range, a missing table or an empty slot, so
// callers need one test only.
SbTSapCb *sbTSap(SuId suId)
{
    if (!sbGlobalCb.sbInit.cfgDone || !sbTSapOk(suId) || sbGlobalCb.tSaps == nullptr)
        return nullptr;
    return sbGlobalCb.tSaps[suId];
}

SbSctSapCb *sbSctSap(SpId spId)
{
    if (!sbGlobalCb.sbInit.cfgDone || spId < 0 || spId >= static_cast<S32>(sbGlobalCb.genCfg.maxNmbSctSaps) ||
        sbGlobalCb.sctSaps == nullptr)
        return nullptr;
    return sbGlobalCb.sctSaps[spId];
}

// A zero element means nothing is pending, which is why zeroing the image in sbClearPending is
// enough.
bool sbPending(void) { return cmImgGetU16(sbGlobalCb.sbMgmt.img, LSB_OFF_ELMNT) != 0; }

void sbClearPending(void) { memset(&sbGlobalCb.sbMgmt, 0, sizeof sbGlobalCb.sbMgmt); }

namespace {

void ownSource(Pst *p)
{
    p->srcProcId = sbGlobalCb.sbInit.procId;
    p->srcEnt = sbGlobalCb.sbInit.ent;
    p->srcInst = sbGlobalCb.sbInit.inst;
}

} // namespace

// The answer goes to the source of the request's post, over the selector, priority, route and
// memory named in the request header's response part. The element and transaction id are copied
// back so the manager can match it. cfm must not be the pending image itself, which may be zeroed
// before the send.
S16 sbLmSendCfm(Pst *reqPst, U8 cfmType, const Header *reqHdr, U16 status, U16 reason, SbMgmt *cfm)
{
    SbHead h{};
    sbImgGetHead(cfm, &h);
    h.hdr.elmId.elmnt = reqHdr->elmId.elmnt;
    h.hdr.transId = reqHdr->transId;
    h.cfm.status = status;
    h.cfm.reason = reason;
    sbImgSetHead(cfm, &h);
    Pst p{};
    p.dstProcId = reqPst->srcProcId;
    p.dstEnt = reqPst->srcEnt;
    p.dstInst = reqPst->srcInst;
    ownSource(&p);
    p.selector = reqHdr->response.selector;
    p.prior = reqHdr->response.prior;
    p.route = reqHdr->response.route;
    p.region = reqHdr->response.mem.region;
    p.pool = reqHdr->response.mem.pool;
    // Not-done means a final confirm is still to come, and busy refuses a new request while an
    // older one is pending. Both must leave the pending request in place.
    if (status != LCM_PRIM_OK_NDONE && reason != LSB_REASON_LMI_BUSY)
        sbClearPending();
    switch (cfmType) {
    case SB_CFM_CFG:
        return SbMiLsbCfgCfm(&p, cfm);
    case SB_CFM_CNTRL:
        return SbMiLsbCntrlCfm(&p, cfm);
    case SB_CFM_STS:
        return SbMiLsbStsCfm(&p, cfm);
    case SB_CFM_STA:
        return SbMiLsbStaCfm(&p, cfm);
    default:
        sbLogError(kErrDebug, 284, cfmType, "sbLmSendCfm: unknown parameter cfmType passed");
        return RFAILED;
    }
}

// The pending control request's confirm, to the post of the last transport-SAP control
// request (the general configuration's manager until one came).
void sbLmPendingCfm(U16 status, U16 reason)
{
    SbMgmt cfm;
    // Work on a copy, because sbLmSendCfm may clear the stored request before it sends.
    memcpy(&cfm, &sbGlobalCb.sbMgmt, sizeof cfm);
    SbHead req{};
    sbImgGetHead(&cfm, &req);
    if (req.hdr.elmId.elmnt == 0)
        return;
    SbCntrl c{};
    sbImgGetCntrl(&cfm, &c);
    SGetDateTime(&c.dt);
    sbImgSetCntrl(&cfm, &c);
    // smPst points towards the manager, while sbLmSendCfm replies to a post's source, so its
    // destination fields are put in as the source.
    const Pst &sm = sbGlobalCb.genCfg.smPst;
    Pst reqPst{};
    reqPst.srcProcId = sm.dstProcId;
    reqPst.srcEnt = sm.dstEnt;
    reqPst.srcInst = sm.dstInst;
    req.hdr.response.selector = sm.selector;
    req.hdr.response.prior = sm.prior;
    req.hdr.response.route = sm.route;
    req.hdr.response.mem.region = sm.region;
    req.hdr.response.mem.pool = sm.pool;
    sbLmSendCfm(&reqPst, SB_CFM_CNTRL, &req.hdr, status, reason, &cfm);
    // Covers the statuses for which sbLmSendCfm keeps the request.
    sbClearPending();
}

void sbLmGenAlarm(U16 category, U16 event, U16 cause, S16 sapId, U16)
{
    if (!sbGlobalCb.sbInit.usta)
        return;
    SbMgmt m;
    memset(&m, 0, sizeof m);
    SbHead h{};
    h.hdr.elmId.elmnt = STSBSCTSAP;
    sbImgSetHead(&m, &h);
    SbUsta u{};
    SGetDateTime(&u.alarm.dt);
    u.alarm.category = category;
    u.alarm.event = event;
    u.alarm.cause = cause;
    u.sapId = sapId;
    u.swtch = 1;
    sbImgSetUsta(&m, &u);
    Pst p = sbGlobalCb.sbInit.lmPst;
    SbMiLsbStaInd(&p, &m);
}

void sbTrcBuf(SuId suId, U16 evnt, Buffer *mBuf)
{
    MsgLen len = 0;
    if (mBuf == nullptr || SFndLenMsg(mBuf, &len) != ROK)
        return;
    // Longer messages are cut to LSB_TRC_DATA octets, and the length written below is that of the
    // copied part.
    MsgLen n = len > LSB_TRC_DATA ? LSB_TRC_DATA : len;
    SbMgmt m;
    memset(&m, 0, sizeof m);
    MsgLen got = 0;
    SCpyMsgFix(mBuf, 0, n, m.img + SB_OFF_T + SB_TRC_HDR, &got);
    if (got != n) {
        sbLogError(kErrDebug, 291, got, "sbTrcBuf: Failed to create a copy of the mBuf");
        return;
    }
    SbImgWalk w;
    w.img = m.img;
    w.get = false;
    DateTime dt{};
    SGetDateTime(&dt);
    w.dt(SB_OFF_T, dt);
    S16 sap = suId;
    w.s16(SB_OFF_T + 8, sap);
    U16 ev = evnt, l = static_cast<U16>(n);
    w.u16(SB_OFF_T + 10, ev);
    w.u16(SB_OFF_T + 12, l);
    const Pst &c = sbGlobalCb.cfmPst;
    Pst p{};
    p.dstProcId = c.dstProcId;
    p.prior = c.prior;
    p.route = c.route;
    p.region = c.region;
    p.pool = c.pool;
    p.selector = c.selector;
    // The confirm post gives the route and memory, but the trace goes to the trace entity,
    // instance 0.
    p.dstEnt = kEntTrace;
    p.dstInst = 0;
    ownSource(&p);
    SbMiLsbTrcInd(&p, &m);
}

// Subtracts field by field and borrows from the next larger one. From 10:59:50 to 11:00:05,
// seconds give -45, so 15 with a borrow; minutes give -60, so 0 with a borrow; hours end at 0.
void sbDetDuration(const DateTime *start, const DateTime *end, Duration *dura)
{
    memset(dura, 0, sizeof *dura);
    S32 secs = static_cast<S32>(end->sec) - start->sec;
    S32 mins = static_cast<S32>(end->min) - start->min;
    S32 hours = static_cast<S32>(end->hour) - start->hour;
    S32 days = static_cast<S32>(end->day) - start->day;
    S32 months = static_cast<S32>(end->month) - start->month;
    if (secs < 0) {
        secs += 60;
        mins--;
    }
    if (mins < 0) {
        mins += 60;
        hours--;
    }
    if (hours < 0) {
        hours += 24;
        days--;
    }
    if (days < 0) {
        days += 31;
        months--;
    }
    // Months count as 31 days and years as 12 such months. From 31 December to 1 January, days are
    // 1, months -12 and years 1: 1 - 372 + 372 = 1 day.
    days += months * 31 + (static_cast<S32>(end->year) - start->year) * 12 * 31;
    if (days < 0) // a clock set back: nothing has passed
        return;
    // Capped so that the narrowing to U8 cannot wrap.
    dura->days = static_cast<U8>(days > 255 ? 255 : days);
    dura->hours = static_cast<U8>(hours);
    dura->mins = static_cast<U8>(mins);
    dura->secs = static_cast<U8>(secs);
}

namespace {
const char kPartNumber[] = "sigtran SCTP";
} // namespace

S16 sbGetSid(SbSysId *sysId)
{
    sysId->mVer = 1;
    sysId->mRev = 3;
    sysId->bVer = 0;
    sysId->bRev = 0;
    // the text's board address; a native build has no 32-bit address to give (0)
#if UINTPTR_MAX == 0xFFFFFFFFu
    sysId->ptNmb = static_cast<U32>(reinterpret_cast<uintptr_t>(kPartNumber));
#else
    sysId->ptNmb = 0;
    (void)kPartNumber;
#endif
    return 1;
}

namespace {

// Frees the pointer array only, so its entries must be gone already. Nulling the caller's pointer
// makes a second call harmless.
template <typename T> void freeTable(T **&t, U32 n)
{
    sbFree(t, n * static_cast<U32>(sizeof(T *)));
    t = nullptr;
}

U32 atLeast1(U32 n) { return n == 0 ? 1 : n; }

} // namespace

// Levels 1 to 10 free whatever exists, guided by the hash list flags and null tables; 11 also
// removes the timer. genCfg must still hold the sizes the tables were made with.
void sbLmUndo(U8 level)
{
    SbGlobalCb &g = sbGlobalCb;
    const SbGenCfg &c = g.genCfg;
    if (level > 11) {
        sbLogError(kErrDebug, 285, level, "sbCntrlGen: unrecognised undo level");
        return;
    }
    if (level == 0)
        return;
    if (level >= 11 && g.tmrReg) {
        SDeregTmr(g.sbInit.ent, g.sbInit.inst, g.tmrPeriod, sbActvTmr);
        g.tmrReg = FALSE;
        for (U16 i = 0; i < kTqSize; i++)
            g.sbTq[i].first = g.sbTq[i].tail = nullptr;
    }
    CmHashListCp *hl[3] = {&g.addrPortHl, &g.localAddrHl, &g.assocMapHl};
    for (int i = 0; i < 3; i++) {
        if (g.hlInit[i]) {
            cmHashListDeinit(hl[i]);
            g.hlInit[i] = FALSE;
        }
    }
    freeTable(g.localAddrCb, atLeast1(c.maxNmbSrcAddr));
    freeTable(g.addrPortCb, atLeast1(8u * c.maxNmbEndp));
    freeTable(g.endpCb, c.maxNmbEndp);
    freeTable(g.assocCb, c.maxNmbAssoc);
    freeTable(g.tSaps, c.maxNmbTSaps);
    freeTable(g.sctSaps, c.maxNmbSctSaps);
    // Comes last, after the blocks taken from this pool have been returned.
    SPutSMem(g.sbInit.region, g.sbInit.pool);
}

void sbLmShutdown(void)
{
    SbGlobalCb &g = sbGlobalCb;
    for (S16 i = 0; g.sctSaps != nullptr && i < static_cast<S16>(g.genCfg.maxNmbSctSaps); i++) {
        if (g.sctSaps[i] == nullptr)
            continue;
        if (g.sctSaps[i]->sapState == 1)
            sbUiUnbindSap(i);
        sbFree(g.sctSaps[i], sizeof(SbSctSapCb));
        g.sctSaps[i] = nullptr;
    }
    for (S16 i = 0; g.tSaps != nullptr && i < static_cast<S16>(g.genCfg.maxNmbTSaps); i++) {
        if (g.tSaps[i] == nullptr)
            continue;
        if (g.tSaps[i]->sapState == 1)
            sbLiUnbindSap(i);
        // The timer lives inside the block, so it is stopped before the block is freed.
        sbStopTmr(&g.tSaps[i]->timer);
        sbFree(g.tSaps[i], sizeof(SbTSapCb));
        g.tSaps[i] = nullptr;
    }
    for (S16 i = 0; g.assocCb != nullptr && i < static_cast<S16>(g.genCfg.maxNmbAssoc); i++)
        if (g.assocCb[i] != nullptr)
            sbAsFreeAssoc(g.assocCb[i]);
    sbStopTmr(&g.keyTmr);
    sbStopTmr(&g.mtuIncTmr);
    sbStopTmr(&g.mtuIncTmrUp);
    sbLmUndo(11);
    sbClearPending();
    // Cleared after the frees above, which still count memAlloc down.
    memset(&g.genSta, 0, sizeof g.genSta);
    g.txChunks = g.rxChunks = 0;
    g.sbInit.usta = TRUE;
    g.sbInit.trc = FALSE;
    g.sbInit.acnt = FALSE;
    g.sbInit.dbgMask = 0;
    // From here sbTSap and sbSctSap return null until the layer is configured again.
    g.sbInit.cfgDone = FALSE;
}

} // namespace sigtran
