// LSD, MTP2's layer management: the requests of the layer manager (configuration, control,
// statistics, status) as 140-octet images, their confirmations, unsolicited status indications
// and traces, and the start-up configuration.

#include "mtp1glue/se.h"
#include "mtp2/sd.h"
#include "mtp2/sd_li.h"
#include "sd_util.h"

#include <string.h>

namespace {

constexpr U16 kPrefix = 3; // one octet and a word in front of every image, read and ignored

// The image off the message, the message released. A message shorter than its framing is an
// unpacking failure: nothing is read past its end.
bool takeImage(Buffer *mBuf, U8 *img, U16 len, ErrCode num)
{
    MsgLen have = 0;
    SFndLenMsg(mBuf, &have);
    U8 pre[kPrefix];
    // The length test comes first, so a short message is not stripped in part: a 140-octet image
    // needs at least 143 octets. The message is released below in either case.
    bool ok = have >= static_cast<MsgLen>(kPrefix + len) &&
              SRemPreMsgMult(pre, kPrefix, mBuf) == ROK &&
              SRemPreMsgMult(img, static_cast<MsgLen>(len), mBuf) == ROK;
    SPutMsg(mBuf);
    if (!ok)
        SLogError(ERRCLS_DEBUG, num, static_cast<Reason>(have), "Unpacking failure");
    return ok;
}

// A raw confirmation: three reserved octets and the image, from message index 1.
S16 sendRaw(Pst *pst, Event evnt, const U8 *parts[], const U16 lens[], int n, ErrCode selErr)
{
    // Raw confirmations go out with selector 0 only. A message that cannot be filled is released
    // here, and the event is written once the message is complete.
    if (pst->selector != 0) {
        SLogError(ERRCLS_DEBUG, selErr, pst->selector, "Invalid selector");
        return RFAILED;
    }
    Buffer *m;
    if (SGetMsgIdx(pst->region, pst->pool, &m, 1) != ROK) {
        SLogError(ERRCLS_ADD_RES, selErr, 0, "No message for a confirmation");
        return RFAILED;
    }
    const U8 zero[4] = {0, 0, 0, 0};
    if (SAddPstMsgMult(zero, kPrefix, m) != ROK) {
        SPutMsg(m);
        return RFAILED;
    }
    for (int i = 0; i < n; i++)
        if (SAddPstMsgMult(parts[i], static_cast<MsgLen>(lens[i]), m) != ROK) {
            SPutMsg(m);
            return RFAILED;
        }
    pst->event = evnt;
    return SPstTsk(pst, m);
}

S16 confirm(Pst *req, Event evnt, SdMngmt *m, S16 result)
{
    // The result travels in elmntInst2 of the request's own image, so the answer carries back the
    // header and whatever the handler filled in. The addresses are reversed into a copy, leaving
    // the request's Pst alone.
    m->hdr.elmntInst2 = result;
    Pst p;
    sdReversePst(req, &p);
    U8 img[SD_MNGMT_LEN];
    sdMngmtPack(m, img);
    const U8 *parts[] = {img};
    const U16 lens[] = {SD_MNGMT_LEN};
    S16 r = sendRaw(&p, evnt, parts, lens, 1, 13404);
    if (r != ROK)
        SLogError(ERRCLS_DEBUG, 13378, r, "Confirmation failed");
    return r;
}

S16 validHdr(const SdHdr *h)
{
    // The message type is not tested here; each request handler does that before calling.
    if (h->ent != sdInit.ent) {
        sdLog(13041, "sdValidHdr. Invalid entity");
        return RFAILED;
    }
    if (h->inst != sdInit.inst) {
        sdLog(13042, "sdValidHdr. Invalid instance");
        return RFAILED;
    }
    return ROK;
}

Ticks now()
{
    Ticks t = 0;
    SGetSysTime(&t);
    return t;
}

S16 genCfg(SdGenCfg *g)
{
    // Every step that can fail comes before sdCP and the table globals are written, and cfgDone is
    // set last, so a refused attempt can be repeated.
    if (sdInit.cfgDone) {
        sdLog(13034, "sdGenCfg() Multiple General configurations !");
        return RFAILED;
    }
    if (g->nmbLnks > SD_MAX_LNKS) {
        sdLog(13035, "sdGenCfg() Number of links exceeds allocated size");
        return RFAILED;
    }
    if (g->poolTrLower > g->poolTrUpper) {
        sdLog(13036, "sdGenCfg() poolTrLower > poolTrUpper");
        return RFAILED;
    }
    U32 ser, tdm, all;
    mtpGetPortCfg(&ser, &tdm, &all);
    // The table gets twice `all` entries, capped: 16 gives 32, or SD_MAX_LNKS if that is smaller.
    // The requested nmbLnks is only range-checked and later replaced by this size. With size 0
    // there is no table, and sapCfg refuses every link number.
    U32 size = 2 * all > SD_MAX_LNKS ? SD_MAX_LNKS : 2 * all;
    SdSap **tbl = nullptr;
    if (size != 0 &&
        (SGetSBuf(sdInit.region, sdInit.pool, reinterpret_cast<Data **>(&tbl),
                  size * sizeof(SdSap *)) != ROK ||
         tbl == nullptr))
        return RFAILED;
    // A null entry means that the link is not configured yet; sapCfg tests for it and creates the
    // link.
    if (tbl != nullptr)
        memset(tbl, 0, size * sizeof(SdSap *));
    // sdSendAlarm and sdTrace post to the layer manager through this address, so it has to be
    // complete before either is switched on.
    Pst &lm = sdInit.lmPst;
    memset(&lm, 0, sizeof lm);
    lm.dstProcId = g->sm.dstProcId;
    lm.dstEnt = g->sm.dstEnt;
    lm.dstInst = g->sm.dstInst;
    lm.prior = g->sm.prior;
    lm.route = g->sm.route;
    lm.region = g->sm.region;
    lm.pool = g->sm.pool;
    lm.selector = g->sm.selector;
    lm.srcProcId = sdInit.procId;
    lm.srcEnt = sdInit.ent;
    lm.srcInst = sdInit.inst;
    sdInit.usta = 0;
    sdInit.trc = 0;
    if (SRegTmr(sdInit.ent, sdInit.inst, 1, sdPrcTq) != ROK) {
        // The table is not yet reachable through sdSapLstPtr, so it would be lost if it were not
        // returned here.
        if (tbl != nullptr)
            SPutSBuf(sdInit.region, sdInit.pool, reinterpret_cast<Data *>(tbl),
                     size * sizeof(SdSap *));
        return RFAILED;
    }
    sdCP = *g;
    sdCP.nmbLnks = static_cast<S16>(size);
    sdSapLstPtr = tbl;
    sdNmbSaps = static_cast<S16>(size);
    sdInit.cfgDone = 1;
    return ROK;
}

void storeSapCfg(SdSap *s, const SdSAPCfg &c)
{
    Pst &dl = s->sdBndDl;
    dl.region = c.mem.region;
    dl.pool = c.mem.pool;
    dl.prior = c.priorDl;
    dl.route = c.routeDl;
    dl.srcProcId = sdInit.procId;
    dl.srcEnt = sdInit.ent;
    dl.srcInst = sdInit.inst;
    dl.selector = 2;
    // Any other value of mtp3Loc leaves dstProcId as it was.
    if (sdRedInfo.mtp3Loc == 2)
        dl.dstProcId = 0;
    else if (sdRedInfo.mtp3Loc == 1)
        dl.dstProcId = PROCIDMATE;
    Pst &mac = s->sdBndMac;
    mac.region = c.memMac.region;
    mac.pool = c.memMac.pool;
    mac.prior = c.priorMac;
    mac.route = c.routeMac;
    mac.dstProcId = c.dstProcId;
    mac.dstEnt = c.entMac;
    mac.dstInst = c.instMac;
    mac.srcProcId = sdInit.procId;
    mac.srcEnt = sdInit.ent;
    mac.srcInst = sdInit.inst;
    mac.selector = 2;
    s->spIdSE = c.spIdSE;
    // the level-1 fields from baud on stay with the glue; congTmr and sdD are not MTP2's
    SdSAPCfg keep = s->cfg;
    // The whole configuration is copied and the excepted fields are then put back from `keep`. A
    // field added to SdSAPCfg is therefore taken from the request unless it also joins this list.
    s->cfg = c;
    s->cfg.congTmr = keep.congTmr;
    s->cfg.sdD = keep.sdD;
    s->cfg.baud = keep.baud;
    s->cfg.portNum = keep.portNum;
    s->cfg.portType = keep.portType;
    s->cfg.physIntType = keep.physIntType;
    s->cfg.dataEncoding = keep.dataEncoding;
    s->cfg.flgShare = keep.flgShare;
    s->cfg.flgIdle = keep.flgIdle;
    s->cfg.numFlg = keep.numFlg;
    s->cfg.idleFreq = keep.idleFreq;
    s->cfg.rtFreq = keep.rtFreq;
    // Bit 0x02 alone decides: hsBits 0x03 gives 4096, 0x01 gives 128.
    s->maxSeqNumberMod = (c.hsBits & 0x02) ? 4096 : 128;
}

// The link timers' upper bounds, in 100 ms ticks: above the longest value of any variant, so that
// a value no link can run with (T5 of 254 ticks: a SIB every 25 s) is refused by name.
struct TmrBound {
    const char *name;
    // A pointer to member, so that one loop can check each timer of whatever configuration it is
    // given.
    SdTmrCfg SdSAPCfg::*t;
    U16 max;
};
const TmrBound kTmrBounds[] = {
    {"t1", &SdSAPCfg::t1, 600}, {"t2", &SdSAPCfg::t2, 1500}, {"t3", &SdSAPCfg::t3, 150},
    {"t5", &SdSAPCfg::t5, 10},  {"t6", &SdSAPCfg::t6, 150},  {"t7", &SdSAPCfg::t7, 50},
};

// The first value of a link configuration that no link can run with, or null.
const TmrBound *outOfRange(const SdSAPCfg &c)
{
    // The bound itself passes: a t5 of 10 is accepted, 11 is refused. Zero passes too, and T4 is
    // not in the table.
    for (const TmrBound &b : kTmrBounds)
        if ((c.*b.t).val > b.max)
            return &b;
    return nullptr;
}

S16 sapCfg(SdMngmt *m)
{
    if (!sdInit.cfgDone) {
        sdLog(13037, "sdDLSapCfg(). SAP configuration before General configuration");
        return RFAILED;
    }
    SdSAPCfg &c = m->t.cfg.s.sap;
    // A mate port is confirmed without creating or changing a link; a read-back of one goes on.
    if (c.portType == SE_PORT_MATE && m->hdr.elmntInst3 == 0)
        return ROK;
    S16 link = m->hdr.elmntInst1;
    if (link < 0 || link >= sdNmbSaps) {
        sdLog(13038, "sdDLSapCfg(). Invalid Link Number");
        return 30;
    }
    SdSap *s = sdSapLstPtr[link];
    // A read-back is not checked, since its timer values are about to be replaced by the stored
    // ones.
    if (const TmrBound *b = m->hdr.elmntInst3 != 1 ? outOfRange(c) : nullptr) {
        sdLog(13050, "sdDLSapCfg(). %s of %u ticks out of range (0 to %u)", b->name,
              (unsigned)(c.*b->t).val, (unsigned)b->max);
        return RFAILED;
    }
    if (m->hdr.elmntInst3 == 1) {
        // a read-back creates nothing
        if (s == nullptr)
            return 30;
        // `c` refers into the request, which is also the reply. The level-1 values that glueCfg
        // put there must be saved before the stored configuration is copied over them.
        SdSAPCfg l1 = c; // the glue's level-1 values, already in the request
        c = s->cfg;
        c.spIdSE = s->spIdSE;
        c.sdD = l1.sdD;
        c.baud = l1.baud;
        c.portNum = l1.portNum;
        c.portType = l1.portType;
        c.physIntType = l1.physIntType;
        c.dataEncoding = l1.dataEncoding;
        c.flgShare = l1.flgShare;
        c.flgIdle = l1.flgIdle;
        c.numFlg = l1.numFlg;
        c.idleFreq = l1.idleFreq;
        c.rtFreq = l1.rtFreq;
        return ROK;
    }
    if (s == nullptr) {
        if (SGetSBuf(sdInit.region, sdInit.pool, reinterpret_cast<Data **>(&s), sizeof *s) !=
                ROK ||
            s == nullptr)
            return RFAILED;
        // The link is initialised before it enters the table, so no reader finds it half built. A
        // link that already exists skips this and keeps its running state; only its configuration
        // is replaced.
        sdInitSap(s, link);
        sdSapLstPtr[link] = s;
    }
    storeSapCfg(s, c);
    return ROK;
}

// The level-1 part of a link configuration, before MTP2's own (its result ends a refusal).
S16 glueCfg(SdMngmt *m)
{
    SdSAPCfg &c = m->t.cfg.s.sap;
    LnkMtp1Cfg l;
    memset(&l, 0, sizeof l);
    SdSap *s = sdSapOf(m->hdr.elmntInst1);
    // A read-back looks the glue's link number up in the stored link; a configuration brings its
    // own.
    l.linkNum = (m->hdr.elmntInst3 == 1 && s != nullptr) ? s->spIdSE : c.spIdSE;
    if (m->hdr.elmntInst3 == 1 && s == nullptr)
        return 30; // MTP2 does not know the link: nothing to read from the glue either
    // For a read-back `l` carries the link number alone, and the values copied back below are
    // those found in it after mtp1LinkCfg.
    if (m->hdr.elmntInst3 != 1) {
        l.baud = c.baud;
        l.physIntType = c.physIntType;
        l.portNum = c.portNum;
        l.portType = c.portType;
        l.dataEnc = c.dataEncoding;
        l.flgShare = c.flgShare;
        l.flgIdle = c.flgIdle;
        l.numFlg = c.numFlg;
        l.suerm_d_rate = c.sdD;
        l.suerm_thresh = c.sdT;
        l.aerm_thresh_n = c.sdTin;
        l.aerm_thresh_e = c.sdTie;
        l.hsBits = c.hsBits;
        l.idleFreq = c.idleFreq;
        l.rtFreq = c.rtFreq;
        // Variants 1 and 3 give 7, the Japanese 7 and 8 give 5, and the rest, ITU's 2 among them,
        // give 4.
        l.mtp3LabelSize = (c.swtch == 1 || c.swtch == 3) ? 7 : (c.swtch == 7 || c.swtch == 8) ? 5 : 4;
    }
    S16 r = mtp1LinkCfg(sdInit.inst, &l, &m->hdr);
    if (r != SE_OK || m->hdr.elmntInst3 != 1)
        return r;
    c.spIdSE = l.linkNum;
    c.baud = l.baud;
    c.physIntType = l.physIntType;
    c.portNum = l.portNum;
    c.portType = l.portType;
    c.dataEncoding = l.dataEnc;
    c.flgShare = l.flgShare;
    c.flgIdle = l.flgIdle;
    c.numFlg = l.numFlg;
    c.sdD = l.suerm_d_rate;
    c.sdT = l.suerm_thresh;
    c.sdTie = l.aerm_thresh_e;
    c.sdTin = l.aerm_thresh_n;
    c.hsBits = l.hsBits;
    c.idleFreq = l.idleFreq;
    c.rtFreq = l.rtFreq;
    return SE_OK;
}

void fillDate(DateTime *dt)
{
    if (SGetDateTime(dt) != ROK)
        memset(dt, 0, sizeof *dt);
}

// One request's tally of a queue: its length now and its peak.
void measure(Queue *q, S16 *cnt, S16 *hi)
{
    QLen n = 0;
    SFndLenQueue(q, &n);
    *cnt = n;
    // The peak only rises here: a length of 5 leaves a peak of 7 alone, a length of 9 makes it 9.
    if (n > *hi)
        *hi = n;
}

} // namespace

extern "C" {

S16 SdMiLsdCfgReq(Pst *, SdMngmt *cfg)
{
    S16 r;
    if (cfg->hdr.msgType != SD_TCFG) {
        sdLog(13256, "SdMiLsdCfgReq(). Invalid msgType");
        r = 20;
    } else if (validHdr(&cfg->hdr) != ROK) {
        r = RFAILED;
    } else if (cfg->hdr.elmnt == SD_STGEN) {
        r = genCfg(&cfg->t.cfg.s.gen);
    } else if (cfg->hdr.elmnt == SD_STDLSAP) {
        r = sapCfg(cfg);
    } else {
        sdLog(13039, "SdMiLsdCfgReq(). Invalid elmnt");
        r = RFAILED;
    }
    // Success raises an event as well as failure, provided unsolicited status is on; the request's
    // header tells the layer manager which element it concerns.
    sdSendAlarm(nullptr, &cfg->hdr, r == ROK ? SD_EV_CFGOK : SD_EV_CFGFAIL);
    return r;
}

S16 sdUnpkMiLsdCfgReq(Pst *pst, Buffer *mBuf)
{
    U8 img[SD_MNGMT_LEN];
    if (!takeImage(mBuf, img, SD_MNGMT_LEN, 13189))
        return RFAILED;
    SdMngmt m;
    sdMngmtUnpack(img, &m);
    S16 r = ROK;
    // (only a link MTP2 takes reaches the glue: a refused one leaves no channel behind)
    S16 link = m.hdr.elmntInst1;
    // These tests repeat those of validHdr and sapCfg, so that the glue is not configured for a
    // link MTP2 would turn down. When one fails, SdMiLsdCfgReq below still handles the request and
    // supplies the result. A new refusal in sapCfg needs its counterpart here.
    if (m.hdr.msgType == SD_TCFG && m.hdr.elmnt == SD_STDLSAP &&
        !(m.t.cfg.s.sap.portType == SE_PORT_MATE && m.hdr.elmntInst3 == 0) &&
        m.hdr.ent == sdInit.ent && m.hdr.inst == sdInit.inst && sdInit.cfgDone && link >= 0 &&
        link < sdNmbSaps && (m.hdr.elmntInst3 == 1 || outOfRange(m.t.cfg.s.sap) == nullptr)) {
        r = glueCfg(&m);
        // A refusal by the glue ends the request before MTP2's own table is touched.
        if (r != SE_OK) {
            sdSendAlarm(nullptr, &m.hdr, SD_EV_CFGFAIL);
            return confirm(pst, EVTLSDCFGCFM, &m, r);
        }
    }
    r = SdMiLsdCfgReq(pst, &m);
    return confirm(pst, EVTLSDCFGCFM, &m, r);
}

S16 SdMiLsdCntrlReq(Pst *, SdMngmt *c)
{
    if (c->hdr.msgType != SD_TCNTRL) {
        sdLog(13243, "SdMiLsdCntrlReq(). Invalid msgType");
        return 20;
    }
    if (validHdr(&c->hdr) != ROK) {
        sdMStaInd(0, 27);
        return RFAILED;
    }
    U8 action = c->t.cntrl.action, sub = c->t.cntrl.subAction;
    if (c->hdr.elmnt == SD_STGEN) {
        if (action == 1) {
            // elmntInst1 of 0 switches unsolicited status off, 1 or more switches it on;
            // sdSendAlarm tests the flag.
            if (sub == 3)
                sdInit.usta = c->hdr.elmntInst1 >= 1 ? 1 : 0;
            else
                sdLog(13246, "SdMiLsdCntrlReq(). Invalid subAction");
            return ROK;
        }
        if (action == 14 || action == 15) {
            SPrint("Use of deprecated control request (flow control)\n");
            return ROK;
        }
        return RFAILED;
    }
    if (c->hdr.elmnt != SD_STDLSAP)
        return RFAILED;
    S16 link = c->hdr.elmntInst1;
    S16 chk = sdChkSap(link, "SdMiLsdCntrlReq", 27);
    if (chk != ROK)
        return chk;
    SdSap *s = sdSapLstPtr[link];
    switch (action) {
    case 1:
        if (sub == 1) {
            // the disable unbound level 1: bound again, MTP3's next connection can go through
            if (s->mgmtSt == 1)
                sdLiMacBndReq(s);
            s->mgmtSt = 0;
        } else if (sub == 4)
            s->trc = 1;
        else
            return RFAILED;
        return ROK;
    case 2:
        if (sub == 1) {
            sdPrint("LinkFailure #16 (Lnk %d)\n", link);
            sdDp()->startTmr(s, SD_TMR_T13, 0);
            s->mgmtSt = 1;
            s->discRsn = 0;
            sdDp()->discInd(s, 0);
            sdPrint("Link %d disabled due to manual request (MTP2)", link);
            // STOP is dispatched on llSt, so it must run while the link still has its old state;
            // its cell sends SIOS before level 1 is asked to go off. POWEROFF has no STOP cell and
            // therefore comes last. A later START then finds lscStartPowerOff.
            sdLsc(s, SD_LSC_STOP);
            sdL1OffAfterSios(s, SD_L1OFF_DISABLE);
            s->llSt = SD_LS_POWEROFF;
        } else if (sub == 4) {
            s->trc = 0;
        } else {
            return RFAILED;
        }
        return ROK;
    case 21:
        // Unlike action 1, this binds level 1 whatever mgmtSt says.
        if (sub == 1) {
            sdLiMacBndReq(s);
            s->mgmtSt = 0;
        } else if (sub != 4) {
            return RFAILED;
        }
        return ROK;
    default:
        return RFAILED;
    }
}

S16 sdUnpkMiLsdCntrlReq(Pst *pst, Buffer *mBuf)
{
    U8 img[SD_MNGMT_LEN];
    if (!takeImage(mBuf, img, SD_MNGMT_LEN, 13190))
        return RFAILED;
    SdMngmt m;
    sdMngmtUnpack(img, &m);
    S16 r = SdMiLsdCntrlReq(pst, &m);
    return confirm(pst, EVTLSDCNTRLCFM, &m, r);
}

S16 SdMiLsdStsReq(Pst *, S16 action, SdMngmt *sts)
{
    if (sts->hdr.msgType != SD_TSTS) {
        sdLog(13029, "SdMiLsdStsReq(). Invalid sts->hdr.msgType");
        sdMStaInd(0, 26);
        return RFAILED;
    }
    if (validHdr(&sts->hdr) != ROK)
        return RFAILED;
    if (sts->hdr.elmnt != SD_STDLSAP || (action != 0 && action != 1))
        return RFAILED;
    S16 chk = sdChkSap(sts->hdr.elmntInst1, "SdMiLsdStsReq", 26);
    if (chk != ROK)
        return chk;
    SdSap *s = sdSapLstPtr[sts->hdr.elmntInst1];
    Ticks t = now();
    // A busy spell still running is counted up to now and restarted from now, so no tick is
    // counted twice: busy since 100 and asked at 130, it adds 30 and goes on from 130.
    if (s->lclBusyRun) {
        s->sts.lclBusy += t - s->sdLclBusy;
        s->sdLclBusy = t;
    }
    measure(&s->txQueue, &s->sts.txCnt, &s->sts.hiTxCnt);
    measure(&s->rtbQueue, &s->sts.rtbCnt, &s->sts.hiRtbCnt);
    measure(&s->lTxQueue, &s->sts.ltxCnt, &s->sts.hiLtxCnt);
    measure(&s->sapQueue, &s->sts.sapCnt, &s->sts.hiSapCnt);
    fillDate(&sts->t.sts.dt);
    // Copied before the reset below, so action 0 returns the totals it clears. inService is worked
    // out for the reply only and is not kept in the link's counters.
    sts->t.sts.sap = s->sts;
    sts->t.sts.sap.inService = s->inSrvTimed ? t - s->inSrvStart : 0;
    if (action == 0) {
        memset(&s->sts, 0, sizeof s->sts);
        s->inSrvTimed = 0;
    }
    return ROK;
}

S16 sdUnpkMiLsdStsReq(Pst *pst, Buffer *mBuf)
{
    U8 f[SD_STS_FRAME_LEN];
    if (!takeImage(mBuf, f, SD_STS_FRAME_LEN, 13191))
        return RFAILED;
    SdMngmt m;
    S16 action = 0;
    sdStsUnpack(f, &m, &action);
    // The result goes into elmntInst2, as in confirm, which cannot be used because this frame has
    // its own layout with an action slot.
    m.hdr.elmntInst2 = SdMiLsdStsReq(pst, action, &m);
    Pst p;
    sdReversePst(pst, &p);
    U8 out[SD_STS_FRAME_LEN];
    sdStsPack(&m, 0, out); // (the action slot goes back reserved)
    const U8 *parts[] = {out};
    const U16 lens[] = {SD_STS_FRAME_LEN};
    S16 r = sendRaw(&p, EVTLSDSTSCFM, parts, lens, 1, 13405);
    if (r != ROK)
        SLogError(ERRCLS_DEBUG, 13378, r, "Confirmation failed");
    return r;
}

S16 SdMiLsdStaReq(Pst *, SdMngmt *sta)
{
    if (sta->hdr.msgType != SD_TSSTA) {
        sdLog(13025, "SdMiLsdStaReq(). Invalid sta->hdr.msgType");
        sdMStaInd(0, 25);
        return RFAILED;
    }
    if (validHdr(&sta->hdr) != ROK)
        return RFAILED;
    fillDate(&sta->t.ssta.dt);
    if (sta->hdr.elmnt == SD_STSID) {
        sta->t.ssta.s.sysId = {2, 6, 0, 0, 0};
        return ROK;
    }
    if (sta->hdr.elmnt != SD_STDLSAP && sta->hdr.elmnt != SD_STDLSAPSHRT) {
        sdLog(13028, "SdMiLsdStaReq(). Invalid elmnt");
        return RFAILED;
    }
    S16 chk = sdChkSap(sta->hdr.elmntInst1, "SdMiLsdStaReq", 25);
    if (chk != ROK)
        return chk;
    const SdSap *s = sdSapLstPtr[sta->hdr.elmntInst1];
    SdSAPSta &o = sta->t.ssta.s.sap;
    // Zeroed first, so the short form, which fills only the three fields below, returns zeros in
    // the rest.
    memset(&o, 0, sizeof o);
    o.hlSt = s->hlSt;
    o.psOutsFrm = s->psOutsFrm;
    o.cntMaDrop = s->cntMaDrop;
    if (sta->hdr.elmnt == SD_STDLSAP) {
        o.llSt = s->llSt;
        o.lclBsy = s->ccSt == SD_CC_BUSY;
        // Remote busy has no flag of its own here: it is read from T6 being active.
        o.remBsy = s->timers[SD_TMR_T6] != 0;
        // The reply has one octet for each sequence number. With a modulus of 4096 the upper bits
        // are lost: 300 is reported as 44.
        o.fsn = static_cast<U8>(s->fsnt);
        o.bsn = static_cast<U8>(s->bsnt);
        o.flcSt = s->downFlcLevel;
    }
    return ROK;
}

S16 sdUnpkMiLsdStaReq(Pst *pst, Buffer *mBuf)
{
    U8 img[SD_MNGMT_LEN];
    if (!takeImage(mBuf, img, SD_MNGMT_LEN, 13192))
        return RFAILED;
    SdMngmt m;
    sdMngmtUnpack(img, &m);
    S16 r = SdMiLsdStaReq(pst, &m);
    return confirm(pst, EVTLSDSTACFM, &m, r);
}

S16 SdMiLsdStaInd(Pst *pst, SdMngmt *sta)
{
    if (pst->selector != 0) {
        SLogError(ERRCLS_DEBUG, 13404, pst->selector, "Invalid selector");
        return RFAILED;
    }
    U8 out[SD_USTA_PK_LEN];
    sdUstaPkPack(sta, out);
    Buffer *m;
    if (SGetMsg(pst->region, pst->pool, &m) != ROK)
        return RFAILED;
    if (SAddPstMsgMult(out, SD_USTA_PK_LEN, m) != ROK) {
        SPutMsg(m);
        SLogError(ERRCLS_ADD_RES, 13152, 0, "Packing failure");
        return RFAILED;
    }
    // The event is set in a copy because callers pass the shared sdInit.lmPst.
    Pst p = *pst;
    p.event = EVTLSDSTAIND;
    return SPstTsk(&p, m);
}

S16 SdMiLsdTrcInd(Pst *pst, SdMngmt *trc)
{
    if (pst->selector > 2)
        return RFAILED;
    Buffer *m;
    // Selector 2 sends the raw image and 0 the packed form; 1 is refused with a log entry, and
    // anything higher is refused silently above.
    if (pst->selector == 2) {
        // the raw trace image alone, from message index 1
        U8 img[SD_MNGMT_LEN];
        sdMngmtPack(trc, img);
        if (SGetMsgIdx(pst->region, pst->pool, &m, 1) != ROK)
            return RFAILED;
        if (SAddPstMsgMult(img, SD_MNGMT_LEN, m) != ROK) {
            SPutMsg(m);
            return RFAILED;
        }
        Pst p = *pst;
        p.event = EVTLSDTRCIND;
        return SPstTsk(&p, m);
    }
    if (pst->selector != 0) {
        SLogError(ERRCLS_DEBUG, 13404, pst->selector, "Invalid selector");
        return RFAILED;
    }
    U8 out[SD_TRC_PK_LEN];
    sdTrcPkPack(trc, out);
    if (SGetMsg(pst->region, pst->pool, &m) != ROK)
        return RFAILED;
    if (SAddPstMsgMult(out, SD_TRC_PK_LEN, m) != ROK) {
        SPutMsg(m);
        SLogError(ERRCLS_ADD_RES, 13153, 0, "Packing failure");
        return RFAILED;
    }
    Pst p = *pst;
    p.event = EVTLSDTRCIND;
    return SPstTsk(&p, m);
}

void sdSendAlarm(Pst *, const SdHdr *hdr, U16 evnt)
{
    if (!sdInit.usta)
        return;
    SdMngmt m;
    memset(&m, 0, sizeof m);
    // The element and link fields come from the caller's header, while type, entity and instance
    // are overwritten, so a request's header can be passed in as it is.
    m.hdr = *hdr;
    m.hdr.msgType = SD_TUSTA;
    m.hdr.ent = sdInit.ent;
    m.hdr.inst = sdInit.inst;
    fillDate(&m.t.usta.dt);
    m.t.usta.evnt = evnt;
    SdMiLsdStaInd(&sdInit.lmPst, &m);
}

void sdMStaInd(SuId link, U16 evnt)
{
    if (!sdInit.usta)
        return;
    // Type, entity and instance may stay 0 here because sdSendAlarm fills them in.
    SdHdr h;
    memset(&h, 0, sizeof h);
    h.msgLen = SD_MNGMT_LEN;
    h.elmnt = SD_STDLSAP;
    h.elmntInst1 = link;
    sdSendAlarm(nullptr, &h, evnt);
}

void sdTrace(SdSap *s, U16 evnt, Buffer *su)
{
    if (!s->trc || su == nullptr)
        return;
    SdMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgLen = SD_MNGMT_LEN;
    m.hdr.msgType = SD_TTRC;
    m.hdr.ent = sdInit.ent;
    m.hdr.inst = sdInit.inst;
    m.hdr.elmnt = SD_STDLSAP;
    m.hdr.elmntInst1 = s->suIdSN;
    fillDate(&m.t.trc.dt);
    m.t.trc.evnt = evnt;
    MsgLen n = 0;
    SFndLenMsg(su, &n);
    U8 li = 0;
    // A shorter signal unit is still traced, but with len 0 and no octets.
    if (n >= 3) {
        SExamMsg(&m.t.trc.evntParm[0], su, 0);
        SExamMsg(&m.t.trc.evntParm[1], su, 1);
        SExamMsg(&li, su, 2);
        // The length indicator is the low six bits of the third octet: 0xC2 gives 2.
        li &= 0x3F;
        m.t.trc.evntParm[2] = li;
        m.t.trc.len = 3;
        // Only status octets are added, never the body of an MSU. With an indicator of 2 and five
        // octets present, len ends at 5; with four present it ends at 4; an indicator of 0 or
        // above 2 leaves it at 3.
        for (U8 i = 0; (li == 1 || li == 2) && i < li && 3 + i < n; i++) {
            SExamMsg(&m.t.trc.evntParm[3 + i], su, static_cast<MsgLen>(3 + i));
            m.t.trc.len++;
        }
    }
    SdMiLsdTrcInd(&sdInit.lmPst, &m);
}

S16 mtp2cfg(U32 board, U32)
{
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.dstProcId = pst.srcProcId = SFndProcId();
    pst.dstEnt = ENTSD;
    pst.srcEnt = ENTSM;
    pst.pool = 1;
    pst.selector = 1;
    SdMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgLen = SD_MNGMT_LEN;
    m.hdr.msgType = SD_TCFG;
    m.hdr.ent = ENTSD;
    // Has to equal sdInit.inst, or validHdr refuses this request and the control request below.
    m.hdr.inst = static_cast<Inst>(board);
    m.hdr.elmnt = SD_STGEN;
    SdGenCfg &g = m.t.cfg.s.gen;
    g.nmbLnks = static_cast<S16>(SGetNumSs7Links());
    g.poolTrLower = 2;
    g.poolTrUpper = 3;
    g.sm.dstProcId = SFndProcId();
    g.sm.dstEnt = SD_ENT_LM; // not the channel the other layers' managers use
    g.sm.pool = 1;
    g.sm.selector = 0; // the packers post only with selector 0
    // A failure is logged and start-up goes on; the value returned at the end is that of the
    // control request alone.
    if (SdMiLsdCfgReq(&pst, &m) != ROK)
        SLogError(ERRCLS_DEBUG, 13000, 0, "mtp2cfg: general configuration failed");
    SPrint("MTP2: General Configuration\n");
    SdMngmt c;
    memset(&c, 0, sizeof c);
    c.hdr.msgLen = SD_MNGMT_LEN;
    c.hdr.msgType = SD_TCNTRL;
    c.hdr.ent = ENTSD;
    c.hdr.inst = static_cast<Inst>(board);
    c.hdr.elmnt = SD_STGEN;
    c.hdr.elmntInst1 = 0; // unsolicited status starts off; the layer manager switches it on
    c.t.cntrl.action = 1;
    c.t.cntrl.subAction = 3;
    return SdMiLsdCntrlReq(&pst, &c);
}

} // extern "C"
