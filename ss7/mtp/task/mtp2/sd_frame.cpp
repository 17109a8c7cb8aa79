// The MTP2 layer's frame: module-wide data, initialisation, the activation function that every
// message and runtime event for entities 22 and 13 arrives through, the run-state and mate-link
// events, and the link check every primitive makes.

#include "mtp2/sd.h"
#include "sd_dpint.h"
#include "sd_util.h"

#include <string.h>

// Holds the layer's shared state and routes incoming events by number: SDT requests through
// sdtHandlers, management requests to their unpackers, run-state and mate-link events handled in
// place. sdActvInit has to run first, since it clears sdInit and calls sdUiInstall; sdChkSap then
// refuses links until cfgDone is set. sdActvTskNew either releases the message itself or hands it
// to the function it calls. sdResetLayer frees the links and clears the shared state except
// sdTaskOpts.
TskInit sdInit;
SdGenCfg sdCP;
SdSap **sdSapLstPtr;
S16 sdNmbSaps;
SdRedun sdRedInfo;
U32 mtp2RunState = EVTSDRUNSTART;
U32 sdTaskOpts;

namespace {

SdSdtHandler sdtHandlers[256];

// MTP3 access suspended on every configured link: T10 where MTP3 was told the link is up.
void suspendAll()
{
    for (S16 i = 0; i < sdNmbSaps; i++) {
        SdSap *s = sdSapLstPtr[i];
        if (s == nullptr)
            continue;
        // When T10 runs out, its expiry raises local processor outage and flushes sapQueue; if T10
        // is disabled in the configuration, nothing is started.
        if (s->hlSt == SD_HL_CON)
            sdDp()->startTmr(s, SD_TMR_T10, 0);
        s->mtp3Acc = 2;
    }
}

S16 unknown(Pst *pst, Buffer *mBuf)
{
    sdPrint("MTP2: Unknown message rcvd (%d)", pst->event);
    if (mBuf != nullptr)
        SPutMsg(mBuf);
    sdMStaInd(0, SD_EV_BADEVT);
    return RFAILED;
}

void release(Buffer *mBuf)
{
    if (mBuf != nullptr)
        SPutMsg(mBuf);
}

} // namespace

extern "C" {

void sdSetSdtHandler(Event evnt, SdSdtHandler fn) { sdtHandlers[evnt] = fn; }

S16 sdActvInit(Ent ent, Inst inst, Region region, Reason reason)
{
    memset(&sdInit, 0, sizeof sdInit);
    sdInit.ent = ent;
    sdInit.inst = inst;
    sdInit.region = region;
    sdInit.pool = 0;
    sdInit.reason = reason;
    sdInit.procId = SFndProcId();
    sdRedInfo.sdRedunId = SD_RED_ID;
    sdRedInfo.mtp3Loc = 0;
    sdRedInfo.hLinkState = 0;
    sdUiInstall();
    return ROK;
}

S16 sdActvTskNew(Pst *pst, Buffer *mBuf)
{
    if (pst == nullptr) {
        release(mBuf);
        return RFAILED;
    }
    if (pst->selector > 1)
        SLogError(ERRCLS_DEBUG, 13378, pst->selector, "sdActvTskNew. Invalid selector");
    switch (pst->event) {
    case EVTSDBNDREQ:
        // The run state begins as EVTSDRUNSTART, so a primary, standalone or backup event must
        // arrive before a bind is taken. The other SDT requests are not held back here.
        if (mtp2RunState == EVTSDRUNSTART) {
            SPrint("Received bind in STARTING state, ignored");
            release(mBuf);
            return ROK;
        }
        [[fallthrough]];
    case EVTSDUBNDREQ:
    case EVTSDCONREQ:
    case EVTSDDISCREQ:
    case EVTSDDISCRSP:
    case EVTSDDATREQ:
    case EVTSDFLCREQ:
    case EVTSDFLCRSP:
    case EVTSDSTAREQ:
    case EVTSDSTARSP:
        if (sdtHandlers[pst->event] == nullptr) {
            // (the SDT part installs its handlers; a module without it refuses them)
            sdLog(13378, "MTP2: SDT event %d has no handler", pst->event);
            release(mBuf);
            return RFAILED;
        }
        return sdtHandlers[pst->event](pst, mBuf);
    case EVTLSDCFGREQ:
        return sdUnpkMiLsdCfgReq(pst, mBuf);
    case EVTLSDSTAREQ:
        return sdUnpkMiLsdStaReq(pst, mBuf);
    case EVTLSDSTSREQ:
        return sdUnpkMiLsdStsReq(pst, mBuf);
    case EVTLSDCNTRLREQ:
        return sdUnpkMiLsdCntrlReq(pst, mBuf);
    case EVTSDQCONG:
        SPrint("MTP2: Unexpected Queue Congestion Event!");
        release(mBuf);
        return ROK;
    case EVTSDPOOL:
        SPrint("MTP2: Unexpected Pool Depletion Event!");
        release(mBuf);
        return ROK;
    case EVTSDRUNSTART:
    case EVTSDRUNPRIMARY:
    case EVTSDRUNSTANDALONE:
        mtp2RunState = pst->event;
        release(mBuf);
        return ROK;
    case EVTSDRUNBACKUP:
        mtp2RunState = pst->event;
        // Covers isolation that came before the change to backup; sdRxIsolated decides by mtp3Loc
        // instead, at the moment the mate link is lost.
        if (sdRedInfo.hLinkState == 2)
            suspendAll();
        release(mBuf);
        return ROK;
    case EVTSDRUNSHUTDOWN:
        release(mBuf);
        return ROK;
    case EVTSDCONNECTED:
        sdRedInfo.hLinkState = 1;
        release(mBuf);
        return ROK;
    case EVTSDISOLATED:
        sdRxIsolated();
        release(mBuf);
        return ROK;
    default:
        return unknown(pst, mBuf);
    }
}

void sdRxIsolated(void)
{
    sdRedInfo.hLinkState = 2;
    if (sdRedInfo.mtp3Loc == 1)
        suspendAll();
}

S16 sdChkSap(SuId sapId, const char *func, U16 evnt)
{
    S16 r = ROK;
    // cfgDone is tested first because the next test indexes sdSapLstPtr without a null check. With
    // sdNmbSaps at 4, sapId 3 passes if its slot is filled, while 4 gives 30.
    if (!sdInit.cfgDone) {
        sdLog(13043, "%s.General Config not done", func);
        r = RFAILED;
    } else if (sapId < 0 || sapId >= sdNmbSaps || sdSapLstPtr[sapId] == nullptr) {
        sdLog(13044, "%s. sapId=%d out of range", func, sapId);
        r = 30;
    }
    // With evnt 0 the failure is only logged; otherwise it is reported under link 0, as sapId may
    // name no link.
    if (r != ROK && evnt != 0)
        sdMStaInd(0, evnt);
    return r;
}

SdSap *sdSapOf(SuId sapId)
{
    // Does not log or report, for callers that expect a missing link, such as SdLiMacDatCfm for a
    // removed one.
    if (sdSapLstPtr == nullptr || sapId < 0 || sapId >= sdNmbSaps)
        return nullptr;
    return sdSapLstPtr[sapId];
}

void sdInitSap(SdSap *s, SuId sapId)
{
    // Wipes the queue heads too, so messages still queued in a reused block would be lost.
    memset(s, 0, sizeof *s);
    s->sdSapId = SD_SAP_ID;
    s->sapId = sapId;
    s->hlSt = SD_HL_CFG;
    s->llSt = s->iacSt = s->rcSt = s->txcSt = s->daedtSt = s->daedrSt = s->suermSt = SD_ST_IDLE;
    s->pocSt = s->aermSt = s->ccSt = SD_ST_IDLE;
    s->mtp3Acc = 2;
    s->maxSeqNumberMod = 128;
    SInitQueue(&s->txQueue);
    SInitQueue(&s->rtbQueue);
    SInitQueue(&s->lTxQueue);
    SInitQueue(&s->sapQueue);
    Pst *psts[] = {&s->sdBndDl, &s->sdBndMac};
    for (Pst *p : psts) {
        // This leaves the selector at 0, and the lower interface accepts only 2, so level-1
        // requests are refused until sdBndMac is filled in.
        memset(p, 0, sizeof *p);
        p->dstProcId = p->srcProcId = PROCIDMATE;
        p->dstEnt = p->srcEnt = p->dstInst = p->srcInst = 0xFF;
        p->prior = p->route = 0xFF;
    }
}

void sdResetLayer(void)
{
    // Removed links, the table's links and the table itself are freed with sdInit's region and
    // pool, and the table's size comes from sdNmbSaps, so the freeing must precede the clearing
    // below.
    sdL1OffReset();
    if (sdSapLstPtr != nullptr) {
        for (S16 i = 0; i < sdNmbSaps; i++) {
            SdSap *s = sdSapLstPtr[i];
            if (s == nullptr)
                continue;
            Queue *qs[] = {&s->txQueue, &s->rtbQueue, &s->lTxQueue, &s->sapQueue};
            for (Queue *q : qs)
                SFlushQueue(q);
            SPutSBuf(sdInit.region, sdInit.pool, reinterpret_cast<Data *>(s), sizeof *s);
        }
        SPutSBuf(sdInit.region, sdInit.pool, reinterpret_cast<Data *>(sdSapLstPtr),
                 static_cast<Size>(sdNmbSaps) * sizeof(SdSap *));
    }
    sdSapLstPtr = nullptr;
    sdNmbSaps = 0;
    memset(&sdInit, 0, sizeof sdInit);
    memset(&sdCP, 0, sizeof sdCP);
    memset(&sdRedInfo, 0, sizeof sdRedInfo);
    mtp2RunState = EVTSDRUNSTART;
    // SDT requests are refused from here until handlers are set again.
    memset(sdtHandlers, 0, sizeof sdtHandlers);
    sdSetDpOps(nullptr);
}

} // extern "C"
