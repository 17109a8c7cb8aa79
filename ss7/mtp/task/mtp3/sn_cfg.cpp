// MTP3's configuration request: the general part, user SAPs, links, link sets and routes, each
// with its checks, its read back and its result.

#include "mtp3/sn_codec.h"
#include "mtp3/sn_li.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_tmp.h"
#include "mtp3/sn_ui.h"

#include "ss7/ss_rt.h"

#include <string.h>

namespace {

// Error numbers of the configuration's reports.
constexpr ErrCode kBadType = 12026, kBadEnt = 12027, kBadInst = 12028, kNoGen = 12020,
                  kNmbDLSap = 12029, kNmbMasks = 12043, kDLSapType = 12030, kDLSapThr = 12031,
                  kSapType = 12034, kSapThr = 12035, kRteType = 12037, kRteCmb = 12038,
                  kBadElmnt = 12039, kNmbCmb = 12044, kTimeRes = 12042, kOpcVariant = 12415,
                  kOpcVariantRe = 12416, kDLSapRange = 12036;

// The message is request and answer in one: a read back overwrites its configuration part, and the
// header is used for the alarm.
struct Req {
    Pst *pst;
    SnMngmt *m;
};

// A refusal logged under class 2: alarm 64 and result 1.
S16 refuse(Req &r, ErrCode num, S16 reason, const char *text)
{
    SLogError(2, num, reason, text);
    snMngmtAlrm(&r.m->hdr, SN_ALRM_CFG);
    return SN_REFUSED;
}

// A failure without its own log line: alarm 64 and result 1.
S16 fail(Req &r)
{
    snMngmtAlrm(&r.m->hdr, SN_ALRM_CFG);
    return SN_REFUSED;
}

// The largest point code of a point-code length (0 14 bits, 1 24 bits, 2 16 bits), 0 for none.
// A 14-bit network's codes travel masked to their 14 bits: the board's word holds 24.
Dpc pcMax(U8 dpcLen)
{
    return dpcLen == SN_DPC14 || dpcLen == SN_DPC24 ? 0xFFFFFF : dpcLen == SN_DPC16 ? 0xFFFF : 0;
}

// A link's values the link can run with: its signalling link code and adjacent point code.
S16 lnkValuesOk(Req &r)
{
    SnDLSapCfg &c = r.m->t.cfg.dlSap;
    // Besides being the largest 4-bit code, the limit keeps a link's code apart from 0xFF, which
    // marks a free changeback slot.
    if (c.lnkTstSLC > 15)
        return refuse(r, kDLSapRange, c.lnkTstSLC, "SnMiLsnCfgReq lnkTstSLC above 15 in DLSAP");
    Dpc top = pcMax(c.dpcLen);
    // A length that pcMax does not know gives 0, so even an adjacent point code of 0 is refused
    // with it.
    if (top == 0)
        return refuse(r, kDLSapRange, c.dpcLen, "SnMiLsnCfgReq invalid dpcLen in DLSAP");
    if (c.adjDpc > top)
        return refuse(r, kDLSapRange, c.dpcLen, "SnMiLsnCfgReq adjDpc beyond the point-code length in DLSAP");
    return SN_OK;
}

bool goodVariant(U8 v) { return v == 1 || v == 2 || v == 3 || v == 7 || v == 8; }
bool japanese(U8 v) { return v == 7 || v == 8; }
bool ansi(U8 v) { return v == 1 || v == 3; }

// The task option outranks the variant. Without it, variants 1 and 3 use 5 bits, and 2, 7 and 8
// use 4.
U8 slsLen(U8 variant)
{
    if (snTaskOpts & SN_OPT_SLS8)
        return 8;
    return ansi(variant) ? 5 : 4;
}

Dpc variantOpc(U8 variant) { return ansi(variant) ? snCp.spCfg.spCode2 : snCp.spCfg.spCode1; }

// ---- general

bool tmrRegistered[SN_NUM_TQ];

// Both arrays are indexed by queue number, so a new queue needs its period and its tick function
// at the same position. The periods come from snCp.spCfg, which must be filled before the call.
S16 regTimers()
{
    const S16 res[SN_NUM_TQ] = {snCp.spCfg.cbTimeRes, snCp.spCfg.icbTimeRes, snCp.spCfg.spTimeRes,
                                snCp.spCfg.rteTimeRes};
    const PFS16 fn[SN_NUM_TQ] = {snTqTickLnk, snTqTickInst, snTqTickSp, snTqTickRte};
    // a tick once registered stays (the runtime cannot take one back): a retry registers only
    // those still missing, so no queue ever runs twice as fast
    for (U8 q = 0; q < SN_NUM_TQ; q++) {
        if (tmrRegistered[q])
            continue;
        if (SRegTmr(snInit.ent, snInit.inst, res[q], fn[q]) != ROK)
            return RFAILED;
        tmrRegistered[q] = true;
    }
    return ROK;
}

// The eight list tables are shared out by allocTables: one for links, two for link sets, two for
// routes and three for route instances.
struct Tables {
    SnLnkCb **lnk;
    SnSapCb **sap;
    LstEnt *hl[8];
};
Tables tables;

constexpr Size kBuckets = static_cast<Size>(SN_BUCKETS * sizeof(LstEnt)); // one list's table

// The counts must be those used for the allocation, as snFree is given the sizes. After a partial
// allocation the pointers not yet reached are null.
void freeTables(Tables &t, U16 nLnk, U16 nSap)
{
    snFree(t.lnk, static_cast<Size>(nLnk * sizeof(SnLnkCb *)));
    snFree(t.sap, static_cast<Size>(nSap * sizeof(SnSapCb *)));
    for (int i = 0; i < 8; i++)
        snFree(t.hl[i], kBuckets);
    memset(&t, 0, sizeof t);
}

// Builds everything in a local copy and publishes it only when complete, so a failure leaves the
// global pointers as they were. A count of 0 is valid and leaves that table null.
S16 allocTables(U16 nLnk, U16 nSap)
{
    Tables t;
    memset(&t, 0, sizeof t);
    // `ok` carries through the steps: after the first failure nothing more is allocated, and what
    // was obtained is freed in one place.
    bool ok = true;
    if (nLnk > 0)
        ok = (t.lnk = static_cast<SnLnkCb **>(snAlloc(nLnk * sizeof(SnLnkCb *)))) != nullptr;
    if (ok && nSap > 0)
        ok = (t.sap = static_cast<SnSapCb **>(snAlloc(nSap * sizeof(SnSapCb *)))) != nullptr;
    for (int i = 0; ok && i < 8; i++)
        ok = (t.hl[i] = static_cast<LstEnt *>(snAlloc(kBuckets))) != nullptr;
    if (!ok) {
        freeTables(t, nLnk, nSap);
        return RFAILED;
    }
    // A null entry means "not configured", which cfgDLSap and cfgNSap use to tell a new element
    // from a change.
    if (t.lnk != nullptr)
        memset(t.lnk, 0, nLnk * sizeof(SnLnkCb *));
    if (t.sap != nullptr)
        memset(t.sap, 0, nSap * sizeof(SnSapCb *));
    tables = t;
    snLnkLstPtr = t.lnk;
    snSapLstPtr = t.sap;
    snInitLnk(&snLnkCp, t.hl[0]);
    snInitLnkSet(&snLnkSetCp, t.hl[1], t.hl[2]);
    snInitRte(&snRteCp, t.hl[3], t.hl[4]);
    snInitRteInst(&snRteInstCp, t.hl[5], t.hl[6], t.hl[7]);
    return ROK;
}

void buildPosts(const SnGenCfg &c)
{
    Pst &lm = snInit.lmPst;
    memset(&lm, 0, sizeof lm);
    lm.dstProcId = c.sm.dstProcId;
    lm.srcProcId = snInit.procId;
    lm.dstEnt = SN_ENT_LM;
    lm.dstInst = 0;
    lm.srcEnt = snInit.ent;
    lm.srcInst = snInit.inst;
    lm.prior = c.sm.prior;
    lm.route = c.sm.route;
    lm.region = c.sm.region;
    lm.pool = c.sm.pool;
    lm.selector = c.sm.selector;
    lm.event = EVTSNMILSNSTAIND;
    // The mate has the same entity and instance as this task, so source and destination differ in
    // nothing here; both processor fields hold PROCIDMATE.
    Pst &mate = snCp.mateMTP3;
    memset(&mate, 0, sizeof mate);
    mate.dstProcId = PROCIDMATE;
    mate.srcProcId = PROCIDMATE;
    mate.dstEnt = mate.srcEnt = snInit.ent;
    mate.dstInst = mate.srcInst = snInit.inst;
    mate.prior = c.sm.prior;
    mate.route = c.sm.route;
    mate.region = c.sm.region;
    mate.pool = c.sm.pool;
    mate.selector = c.sm.selector;
}

void takeTimers(const SnGenCfg &c)
{
    snCp.spCfg.tmr = c.tmr;
    // The resync timer is fixed at enabled with value 5, whatever the request holds. It must be
    // set before the copy to snCp.tmr, from which the read back takes its timers.
    snCp.spCfg.tmr.tResync.enb = 1;
    snCp.spCfg.tmr.tResync.val = 5;
    snCp.tmr = snCp.spCfg.tmr;
}

void takeMasks(const SnGenCfg &c)
{
    // Clearing first matters when the number shrinks: going from 4 masks to 2 must not leave the
    // old third and fourth behind.
    memset(snCp.spCfg.masks, 0, sizeof snCp.spCfg.masks);
    snCp.spCfg.nmbMasks = c.nmbMasks;
    for (U8 i = 0; i < c.nmbMasks && i < SN_MAX_MASKS; i++)
        snCp.spCfg.masks[i] = c.masks[i];
}

// Fields a later general configuration changes.
void takeChangeable(const SnGenCfg &c)
{
    // The table sizes, tick periods and point codes are left out, so a later request that alters
    // them has no effect on them. The tables are already allocated and the ticks already
    // registered with the first values.
    SnGenCfg &s = snCp.spCfg;
    s.traceData = c.traceData;
    s.sm = c.sm;
    s.typeSP = c.typeSP;
    s.disableUPU = c.disableUPU;
    s.ssfValid = c.ssfValid;
    s.rstReq = c.rstReq;
    s.opcRouting = c.opcRouting;
    s.transparentMode = c.transparentMode;
    s.pcDispFmt = c.pcDispFmt;
    takeMasks(c);
    takeTimers(c);
}

// The first request allocates the tables, fills the control block and registers the ticks; later
// ones only replace the changeable fields. With elmntInst3 at 1, the present values are read back
// instead, as in the other element types.
S16 cfgGen(Req &r)
{
    SnGenCfg &c = r.m->t.cfg.sp;
    if (r.m->hdr.elmId.elmntInst3 == 1) {
        c = snCp.spCfg;
        c.tmr = snCp.tmr;
        return SN_OK;
    }
    if (c.nmbMasks > SN_MAX_MASKS)
        return refuse(r, kNmbMasks, c.nmbMasks, "SnMiLsnCfgReq nmbMasks > 8");
    // Reached after the mask check, so that limit holds for later requests too.
    if (snInit.cfgDone) {
        snInit.trc = c.traceData;
        buildPosts(c);
        takeChangeable(c);
        return SN_OK;
    }
    // a tick period of 0 or less registers no timer queue (the runtime refuses it)
    if (c.cbTimeRes <= 0 || c.icbTimeRes <= 0 || c.spTimeRes <= 0 || c.rteTimeRes <= 0)
        return refuse(r, kTimeRes, 0, "SnMiLsnCfgReq invalid timer resolution");
    // Link numbers index arrays of SN_MAX_LNKS entries, such as the one in sn_cb.cpp that marks
    // finished links.
    if (c.nmbDLSap > SN_MAX_LNKS)
        return refuse(r, kNmbDLSap, static_cast<S16>(c.nmbDLSap),
                      "SnMiLsnCfgReq nmbDLSap > NUMPHLINKS, modifying NUMPHLINKS is required.");
    // the tables first: a failure there leaves no tick registered
    if (allocTables(c.nmbDLSap, c.nmbNSap) != ROK)
        return fail(r);
    snInit.trc = c.traceData;
    buildPosts(c);
    SnGenCfg &s = snCp.spCfg;
    // The full copy must come before regTimers, which reads the tick periods from it.
    s = c;
    takeMasks(c);
    memset(snCp.adjSpCode, 0, sizeof snCp.adjSpCode);
    memset(snCp.adjSpOpc, 0, sizeof snCp.adjSpOpc);
    takeTimers(c);
    snCp.spRst = snCp.sndgStat = 0;
    snCp.nmbAdjSp = 0;
    snCp.flcFlg = snCp.wsTimeFlg = 0;
    memset(&snCp.sts, 0, sizeof snCp.sts);
    snInitTmpClsIDs();
    cmInitTimers(snCp.timer, SN_SP_TMRS);
    if (regTimers() != ROK) {
        // With the tables freed and both pointers null, a retry allocates afresh. Ticks registered
        // so far are remembered and not registered again.
        freeTables(tables, c.nmbDLSap, c.nmbNSap);
        snLnkLstPtr = nullptr;
        snSapLstPtr = nullptr;
        return fail(r);
    }
    // Set last: until then the other element types are refused, and a repeated general request
    // takes the whole first-time path again.
    snInit.cfgDone = 1;
    return SN_OK;
}

// ---- user SAPs

// What a configuration line makes of a SAP, against what it is.
bool sameNSap(const SnSapCb &s, const SnNSapCfg &c)
{
    // Route and priority are compared with the saved configured values, because the route in the
    // post of a bound SAP is its queue. A point code of 0 stands for the variant's own, so it is
    // resolved before the comparison.
    return s.p0QLen == c.p0QLen && s.p1QLen == c.p1QLen && s.p2QLen == c.p2QLen &&
           s.p3QLen == c.p3QLen && s.lnkType == c.lnkType && s.dpcLen == c.dpcLen &&
           s.pst.selector == c.selector && s.pst.region == c.mem.region &&
           s.pst.pool == c.mem.pool && s.cfgPrior == c.prior && s.cfgRoute == c.route &&
           s.slsLen == slsLen(c.lnkType) && s.opc == (c.opc != 0 ? c.opc : variantOpc(c.lnkType));
}

// An unchanged line leaves the SAP alone. Otherwise the block is wiped and rebuilt, and a bound
// user has to bind again.
S16 cfgNSap(Req &r)
{
    SnNSapCfg &c = r.m->t.cfg.nSap;
    S16 n = r.m->hdr.elmId.elmntInst1;
    if (n < 0 || n >= snCp.spCfg.nmbNSap)
        return SN_NO_SAP;
    SnSapCb *sap = snSapLstPtr[n];
    if (r.m->hdr.elmId.elmntInst3 == 1) {
        if (sap == nullptr)
            return SN_NO_SAP;
        memset(&c, 0, sizeof c);
        c.p0QLen = sap->p0QLen;
        c.p1QLen = sap->p1QLen;
        c.p2QLen = sap->p2QLen;
        c.p3QLen = sap->p3QLen;
        c.lnkType = sap->lnkType;
        c.selector = sap->pst.selector;
        c.mem.region = sap->pst.region;
        c.mem.pool = sap->pst.pool;
        c.dpcLen = sap->dpcLen;
        c.prior = sap->pst.prior;
        c.route = sap->pst.route;
        c.opc = sap->opc;
        return SN_OK;
    }
    if (!goodVariant(c.lnkType))
        return refuse(r, kSapType, c.lnkType, "SnMiLsnCfgReq invalid lnkType in NSAP");
    if (japanese(c.lnkType) && c.dpcLen != 2)
        return refuse(r, kSapType, c.dpcLen, "Invalid DPCLEN for lnkType in NSAP");
    // Equal neighbours are allowed: 10, 10, 20, 20 passes, while 10, 30, 20, 40 is refused.
    if (!(c.p0QLen <= c.p1QLen && c.p1QLen <= c.p2QLen && c.p2QLen <= c.p3QLen))
        return refuse(r, kSapThr, c.p0QLen, "SnMiLsnCfgReq invalid thresholds in NSAP");
    if (sap != nullptr && sameNSap(*sap, c))
        return SN_OK; // the line as it stands: a bound SAP stays bound
    if (sap == nullptr) {
        sap = static_cast<SnSapCb *>(snAlloc(sizeof *sap));
        if (sap == nullptr)
            return fail(r);
        snSapLstPtr[n] = sap;
    } else if (sap->state == SAP_BND) {
        // a changed SAP starts unbound: its user is told, and binds again
        snPrintf("NSAP %d changed: its user (SI %d) is unbound", n, sap->srvInfo);
        // The confirmation and the queue's removal need the old post and user id, so both come
        // before the block is cleared below.
        SnUiSntUBndCfm(&sap->pst, sap->suId, n);
        SDestroyPDQueue(static_cast<QueueId>(sap->pst.route)); // the next bind makes another
    }
    memset(sap, 0, sizeof *sap);
    sap->snSapCbId = SN_ID_SAP;
    Pst &p = sap->pst;
    p.dstProcId = PROCIDMATE;
    p.dstEnt = p.dstInst = 0xFF;
    p.srcProcId = snInit.procId;
    p.srcEnt = snInit.ent;
    p.srcInst = snInit.inst;
    p.selector = c.selector;
    p.region = c.mem.region;
    p.pool = c.mem.pool;
    p.prior = c.prior;
    p.route = c.route;
    sap->cfgRoute = c.route;
    sap->cfgPrior = c.prior;
    sap->spId = n;
    sap->p0QLen = c.p0QLen;
    sap->p1QLen = c.p1QLen;
    sap->p2QLen = c.p2QLen;
    sap->p3QLen = c.p3QLen;
    sap->lnkType = c.lnkType;
    sap->dpcLen = c.dpcLen;
    sap->slsLen = slsLen(c.lnkType);
    sap->opc = c.opc != 0 ? c.opc : variantOpc(c.lnkType);
    sap->state = SAP_CFG;
    return SN_OK;
}

// ---- links

void readLnk(const SnLnkCb *l, SnDLSapCfg &c)
{
    memset(&c, 0, sizeof c);
    c.lnkSetId = l->key.lnkSetId;
    c.lnkId = l->lnkId;
    c.opc = l->opc;
    c.adjDpc = l->adjDpc;
    c.lnkPrior = l->key.lnkPrior;
    c.usePrior = l->usePrior;
    c.msgSize = l->msgSize;
    c.msgPrior = l->msgPrior;
    c.lnkType = l->lnkType;
    c.maxSLTtry = l->maxSLTtry;
    c.hsBits = l->hsBits;
    c.p0QLen = l->p0QLen;
    c.p1QLen = l->p1QLen;
    c.p2QLen = l->p2QLen;
    c.p3QLen = l->p3QLen;
    c.discPrior = l->discPrior;
    c.ssf = l->ssf;
    c.lnkTstSLC = l->lnkTstSLC;
    c.tstLen = l->tstLen;
    memcpy(c.tst, l->tst, sizeof c.tst);
    c.tmr = l->tmr;
    c.dstProcId = l->dataPst.dstProcId;
    c.dstEnt = l->dataPst.dstEnt;
    c.dstInst = l->dataPst.dstInst;
    c.prior = l->dataPst.prior;
    // For port type 1, the route in dataPst holds the queue id; the configured route survives in
    // ctrlPst.
    c.route = l->portType == 1 ? l->ctrlPst.route : l->dataPst.route;
    c.selector = l->dataPst.selector;
    c.mem.region = l->dataPst.region;
    c.mem.pool = l->dataPst.pool;
    c.dpcLen = l->dpcLen;
    c.spId = l->spId;
    c.dis = l->dis;
    c.portType = l->portType;
    c.traceData = l->trc;
}

// Configured fields common to a new and a reconfigured link.
void takeLnk(SnLnkCb *l, const SnDLSapCfg &c)
{
    // The link set, adjacent point code and `dis` are not taken here. newLnk sets them itself, and
    // a reconfiguration leaves them as they are.
    l->spId = c.spId;
    l->msgSize = c.msgSize;
    l->usePrior = c.usePrior;
    l->msgPrior = c.msgPrior;
    l->lnkType = c.lnkType;
    l->dpcLen = c.dpcLen;
    l->slsLen = slsLen(c.lnkType);
    l->tmr = c.tmr;
    l->maxSLTtry = c.maxSLTtry;
    l->p0QLen = c.p0QLen;
    l->p1QLen = c.p1QLen;
    l->p2QLen = c.p2QLen;
    l->p3QLen = c.p3QLen;
    l->discPrior = c.discPrior;
    l->lnkId = c.lnkId;
    l->lnkTstSLC = c.lnkTstSLC;
    l->tstLen = c.tstLen;
    memcpy(l->tst, c.tst, sizeof l->tst);
    l->trc = c.traceData;
    // The flag covers all links, so a link without tracing must not reset it.
    if (l->trc)
        snLnkTrcSeen = 1;
    l->ssf = c.ssf;
    l->hsBits = c.hsBits;
}

void buildLnkPosts(SnLnkCb *l, const SnDLSapCfg &c)
{
    // Saved before the loop wipes both posts, then put back into dataPst alone. For a new link the
    // value is still 0, and createMateQueue supplies the real one afterwards.
    U8 qid = l->dataPst.route;
    Pst *posts[] = {&l->dataPst, &l->ctrlPst};
    for (Pst *p : posts) {
        memset(p, 0, sizeof *p);
        p->srcProcId = snInit.procId;
        p->srcEnt = snInit.ent;
        p->srcInst = snInit.inst;
        p->dstInst = c.dstInst;
        p->prior = c.prior;
        p->route = c.route;
        p->region = c.mem.region;
        p->pool = c.mem.pool;
        // Port type 1 reaches its lower layer through the mate processor, so the request's own
        // processor and selector are ignored.
        if (c.portType == 1) {
            p->dstProcId = PROCIDMATE;
            p->srcProcId = PROCIDMATE;
            p->selector = 0;
        } else {
            p->dstProcId = c.dstProcId;
            p->selector = c.selector;
        }
    }
    l->dataPst.dstEnt = c.dstEnt;
    l->ctrlPst.dstEnt = ENTSDC;
    if (c.portType == 1)
        l->dataPst.route = qid; // the queue made for it (created by the caller)
}

const QTABLE kMateQueue = {{{50, 0}, {100, 25}, {200, 75}, {0, 150}}};

// The queue's id is read from the route of dataPst after creation, so the post must be built
// before the call and not rebuilt without keeping that route.
S16 createMateQueue(SnLnkCb *l, S16 n)
{
    const U8 name[] = "IBC2MTP2";
    // Each link gets its own number: link 3 gives 0x20003.
    S16 st = SCreatePDQueue(&l->dataPst, 0x20000u | static_cast<U16>(n), &kMateQueue, name);
    if (st == ROK)
        l->queueId = l->dataPst.route;
    return st;
}

void setLnkOpc(SnLnkCb *l, ErrCode variantErr)
{
    // An unknown variant is reported and the point code stays as it was. newLnk has already
    // refused such a variant before it gets here.
    if (goodVariant(l->lnkType))
        l->opc = variantOpc(l->lnkType);
    else
        SError(static_cast<Seq>(variantErr), l->lnkType);
}

// The first block of a link set, or null.
SnLnkSetCb *firstSet(U16 setId)
{
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, 0, 0, setId, 0, SN_KS_SET);
    return s;
}

// Each step searches again by position. The callback may change fields of the block, but not
// remove it or change its key, or the positions would shift and blocks be missed.
template <typename F> void eachSetBlock(U16 setId, F f)
{
    SnLnkSetCb *s = nullptr;
    for (U16 i = 0;; i++) {
        snFindLnkSet(&snLnkSetCp, &s, 0, 0, setId, i, SN_KS_SET);
        if (s == nullptr)
            return;
        f(s);
    }
}

template <typename F> void eachLnkOf(U16 setId, F f)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++)
        if (snLnkLstPtr[i] != nullptr && snLnkLstPtr[i]->key.lnkSetId == setId)
            f(snLnkLstPtr[i]);
}

// Keeps the list of adjacent points free of duplicate pairs. A pair of zeros marks a free place,
// and when none is left the new pair is not recorded.
void addAdjSp(Dpc adj, Dpc opc)
{
    for (U16 i = 0; i < snCp.nmbAdjSp && i < SN_MAX_ADJSP; i++)
        if (snCp.adjSpCode[i] == adj && snCp.adjSpOpc[i] == opc)
            return;
    for (U16 i = 0; i < SN_MAX_ADJSP; i++) {
        if (snCp.adjSpCode[i] == 0 && snCp.adjSpOpc[i] == 0) {
            snCp.adjSpCode[i] = adj;
            snCp.adjSpOpc[i] = opc;
            snCp.nmbAdjSp++;
            return;
        }
    }
}

// Every route of the link set's combined link sets loses its route instances and its link
// array, so that traffic is spread again over the link set's links.
void respread(const SnLnkCb *l)
{
    eachSetBlock(l->key.lnkSetId, [l](SnLnkSetCb *s) {
        SnRteCb *rte = nullptr;
        // One route is enough to look for, as cfgRout refuses a second one on the same combined
        // link set.
        snFindRte(&snRteCp, &rte, s->key.cmbLnkSetId, 0, 0, 0, SN_KS_RTECMB);
        if (rte == nullptr)
            return;
        // One instance may exist per selection value: 256 for 8 bits, 32 for an ANSI route and 16
        // otherwise. The counter has 16 bits because an 8-bit one could not reach 256.
        U16 nSls = l->slsLen == 8 ? 256 : ansi(rte->swtchType) ? 32 : 16;
        for (U16 sls = 0; sls < nSls; sls++) {
            SnRteInstCb *inst = nullptr;
            snFindRteInst(&snRteInstCp, &inst, rte->key.dpc, rte->key.opc, static_cast<U8>(sls),
                          SN_DIR_REMOTE, 0, SN_KS_DPC);
            if (inst != nullptr)
                snDelRteInst(&snRteInstCp, inst);
        }
        // The link array is counted as empty, and both indexes return to the start so that they do
        // not point past it.
        rte->lnkArrayCnt = 0;
        rte->currLnkIdx = 0;
        rte->lastUsedOrigIdx = 0;
    });
}

// Changes a link in place: queue and posts first, then the list position, then the remaining
// fields. It does not touch the state or bind the link again.
S16 reconfigLnk(Req &r, SnLnkCb *l, S16 n)
{
    SnDLSapCfg &c = r.m->t.cfg.dlSap;
    if (japanese(c.lnkType) && c.dpcLen != 2)
        return refuse(r, kDLSapType, c.dpcLen, "Invalid DPCLEN for lnkType in DLSAP");
    if (lnkValuesOk(r) != SN_OK)
        return SN_REFUSED;
    bool keepQueue = false;
    // Tests the port type the link has had so far; the new one is stored only below, after the old
    // queue has been dealt with.
    if (l->portType == 1) {
        S16 st = SDestroyPDQueue(l->queueId);
        if (st != ROK) {
            // the existing queue carries on, and the rest of the request is applied
            snPrintf("MTP3: Destroy queue for lnk %d failed (%d).  Using existing queue", n, st);
            keepQueue = true;
        }
    }
    U8 oldQueue = l->queueId;
    l->portType = c.portType;
    buildLnkPosts(l, c);
    if (l->portType == 1) {
        if (keepQueue) {
            l->dataPst.route = oldQueue;
        } else {
            S16 st = createMateQueue(l, n);
            if (st != ROK) {
                snPrintf("MTP3: Recreate queue for lnk %d failed (%d).  Failing bind attempt", n,
                         st);
                return SN_NO_QUEUE;
            }
        }
    }
    if (l->key.lnkPrior != c.lnkPrior) {
        // The priority is part of the list key, so the link is taken out under the old value and
        // put back under the new one. Changing it in place would leave the link filed in the wrong
        // position.
        snDelLnk(&snLnkCp, l);
        l->key.lnkPrior = c.lnkPrior;
        snAddLnk(&snLnkCp, l);
    }
    takeLnk(l, c);
    setLnkOpc(l, kOpcVariantRe);
    SnLnkSetCb *s = firstSet(l->key.lnkSetId);
    // A point code set on the link set overrides the variant's, which keeps the link in step with
    // its set.
    if (s != nullptr && s->opc != 0)
        l->opc = s->opc;
    return SN_OK;
}

void freeLnk(SnLnkCb *l) { snFree(l, sizeof *l); }


// All value checks come before the allocation. From there on, each failure undoes what was built
// so far, and the link enters the table only when it is complete.
S16 newLnk(Req &r, S16 n)
{
    SnDLSapCfg &c = r.m->t.cfg.dlSap;
    S16 elmnt = r.m->hdr.elmId.elmnt;
    if (!goodVariant(c.lnkType))
        return refuse(r, kDLSapType, c.lnkType, "SnMiLsnCfgReq invalid lnkType in DLSAP");
    if (japanese(c.lnkType) && c.dpcLen != 2)
        return refuse(r, kDLSapType, c.dpcLen, "Invalid DPCLEN for lnkType in DLSAP");
    // The thresholds must not fall and must start at 2 or more: 2, 2, 5, 9 passes and 1, 2, 5, 9
    // does not. The link test also needs a pattern of at least one octet.
    if (!(c.p0QLen <= c.p1QLen && c.p1QLen <= c.p2QLen && c.p2QLen <= c.p3QLen) ||
        c.p0QLen < 2 || c.tstLen == 0)
        return refuse(r, kDLSapThr, c.p0QLen,
                      "SnMiLsnCfgReq invalid thresholds or tstLen in DLSAP");
    if (lnkValuesOk(r) != SN_OK)
        return SN_REFUSED;
    SnLnkCb *l = static_cast<SnLnkCb *>(snAlloc(sizeof *l));
    if (l == nullptr)
        return fail(r);
    memset(l, 0, sizeof *l);
    l->snLnkCbId = SN_ID_LNK;
    l->snTqId = SN_ID_TQ;
    l->snRtqId = SN_ID_RTQ;
    l->key.lnkSetId = c.lnkSetId;
    l->key.lnkPrior = c.lnkPrior;
    l->suId = n;
    l->adjDpc = c.adjDpc;
    l->portType = c.portType;
    takeLnk(l, c);
    if (l->slsLen == 8)
        SPrint("8 bit sls values configured via command line option -o 0x20");
    // STDLSAP_ACT creates the link already in service; the other link elements start it inactive.
    l->state = elmnt == STDLSAP_ACT ? LNK_ACTIVE : LNK_INACTIVE;
    l->dis = c.dis;
    // The memset to 0 above would make each changeback slot look like an entry for link code 0, so
    // the slots are marked free explicitly.
    memset(l->chngBackSLC, 0xFF, sizeof l->chngBackSLC);
    cmInitTimers(l->timer, SN_LNK_TIMERS);
    l->emerg = 1;
    l->conOrdAck = 1;

    setLnkOpc(l, kOpcVariant);
    // A point code in the request replaces the one derived from the variant.
    if (c.opc != 0)
        l->opc = c.opc;
    SnLnkSetCb *set = firstSet(c.lnkSetId);
    // Link and link set must agree, and the side that holds the general spCode1 gives way. If that
    // is A, a link with A joining a set with B takes B, and a link with B makes a set with A take
    // B. B against C is refused.
    if (set != nullptr && set->opc != l->opc) {
        if (l->opc == snCp.spCfg.spCode1) {
            l->opc = set->opc;
        } else if (set->opc == snCp.spCfg.spCode1) {
            snPrintf("Updating linkset's opc to match link %d's (%x)", n, l->opc);
            Dpc opc = l->opc;
            // All blocks of the set change together, because firstSet looks at just one of them in
            // later comparisons.
            eachSetBlock(c.lnkSetId, [opc](SnLnkSetCb *s) { s->opc = opc; });
        } else {
            snPrintf("Link OPC (%x) must match linkset OPC (%x).  Link not configured.", l->opc,
                     set->opc);
            freeLnk(l);
            return SN_REFUSED;
        }
    }

    buildLnkPosts(l, c);
    if (l->portType == 1) {
        // Must follow buildLnkPosts, whose post the queue is created from and which receives the
        // queue's id.
        S16 st = createMateQueue(l, n);
        if (st != ROK) {
            snPrintf("MTP3: Create queue for lnk %d failed (%d).  Failing bind attempt", n, st);
            freeLnk(l);
            return SN_NO_QUEUE;
        }
    }
    const ErrCode qErr[] = {12032, 12033, 12034};
    Queue *qs[] = {&l->tq, &l->rtq, &l->cntrlReroute};
    for (int i = 0; i < 3; i++) {
        S16 st = SInitQueue(qs[i]);
        if (st != ROK) {
            SLogError(ERRCLS_DEBUG, qErr[i], st, "SInitQueue failed");
            // The mate queue lives outside the link's memory, so it has to be destroyed separately
            // before the link is freed.
            if (l->portType == 1)
                SDestroyPDQueue(l->queueId);
            freeLnk(l);
            return fail(r);
        }
    }
    if (snAddLnk(&snLnkCp, l) != ROK) {
        if (l->portType == 1)
            SDestroyPDQueue(l->queueId);
        freeLnk(l);
        return fail(r);
    }
    // From here on the link can be found by number. Earlier failures left the entry null, so a
    // repeated request starts again as a new link.
    snLnkLstPtr[n] = l;
    addAdjSp(l->adjDpc, l->opc);
    // the mate MTP3 learns of the link once it is kept
    snSendCheckpoint(CHKPT_LNK, CHKPT_P_STATE, static_cast<U32>(n), l->state, 0, 0);
    respread(l);
    // In other states the link stays configured but unbound.
    if (snCp.haState == SN_HA_STANDALONE || snCp.haState == SN_HA_PRIMARY)
        snBindLnk(l);
    return SN_OK;
}

S16 cfgDLSap(Req &r)
{
    S16 n = r.m->hdr.elmId.elmntInst1;
    if (n < 0 || n >= snCp.spCfg.nmbDLSap)
        return SN_NO_LNK;
    SnLnkCb *l = snLnkLstPtr[n];
    if (r.m->hdr.elmId.elmntInst3 == 1) {
        if (l == nullptr)
            return SN_NO_LNK;
        readLnk(l, r.m->t.cfg.dlSap);
        return SN_OK;
    }
    // The table entry alone decides between change and creation, whichever of the three link
    // elements was sent.
    return l != nullptr ? reconfigLnk(r, l, n) : newLnk(r, n);
}

// ---- link sets

void removeCreated(SnLnkSetCb **made, U16 n)
{
    for (U16 i = 0; i < n; i++) {
        snDelLnkSet(&snLnkSetCp, made[i]);
        snFree(made[i], sizeof *made[i]);
    }
}

// Makes or updates one block per combined link set named in the request. The instance number
// selects the set for a read back; otherwise the id inside the request counts.
S16 cfgLnkSet(Req &r)
{
    SnLnkSetCfg &c = r.m->t.cfg.lnkSet;
    S16 n = r.m->hdr.elmId.elmntInst1;
    if (n < 0 || n > static_cast<S16>(snCp.spCfg.nmbLnkSets))
        return SN_NO_LNKSET;
    if (r.m->hdr.elmId.elmntInst3 == 1) {
        SnLnkSetCb *first = firstSet(static_cast<U16>(n));
        if (first == nullptr)
            return SN_NO_LNKSET;
        memset(&c, 0, sizeof c);
        c.lnkSetId = first->key.lnkSetId;
        c.opc = first->opc;
        c.adjDpc = first->adjDpc;
        c.minNmbActLnk = first->minNmbActLnk;
        eachSetBlock(static_cast<U16>(n), [&c](SnLnkSetCb *s) {
            // The array in the message has SN_MAX_CMBLNKSET places; blocks beyond that are left
            // out of the answer.
            if (c.nmbCmbLnkSet < SN_MAX_CMBLNKSET) {
                c.cmbLnkSet[c.nmbCmbLnkSet].cmbLnkSetId = s->key.cmbLnkSetId;
                c.cmbLnkSet[c.nmbCmbLnkSet].lnkSetPrior = s->key.lnkSetPrior;
                c.nmbCmbLnkSet++;
            }
        });
        return SN_OK;
    }
    // Also protects made[], which can gain one entry per combined link set in the request.
    if (c.nmbCmbLnkSet > SN_MAX_CMBLNKSET)
        return refuse(r, kNmbCmb, static_cast<S16>(c.nmbCmbLnkSet),
                      "SnMiLsnCfgReq nmbCmbLnkSet > 256");
    SnLnkSetCb *made[SN_MAX_CMBLNKSET];
    U16 nMade = 0;
    const U16 setId = c.lnkSetId;
    for (U16 i = 0; i < c.nmbCmbLnkSet; i++) {
        const SnCmbLnkSet &e = c.cmbLnkSet[i];
        SnLnkSetCb *s = nullptr;
        snFindLnkSet(&snLnkSetCp, &s, e.cmbLnkSetId, 0, setId, 0, SN_KS_SETIN);
        if (s != nullptr) {
            // On a configured block only the minimum of active links changes here, and the
            // priority further down; its point codes and counters stay.
            if (s->cfgFlg) {
                s->minNmbActLnk = c.minNmbActLnk;
            } else {
                // a copy made for a temporary destination becomes the configured block
                s->key.lnkSetId = setId;
                s->minNmbActLnk = c.minNmbActLnk;
                s->opc = c.opc;
                s->adjDpc = c.adjDpc;
                s->nmbActLnks = s->nmbCongLnks = 0;
                s->cong = 0;
                memset(&s->sts, 0, sizeof s->sts);
                s->cfgFlg = 1;
            }
            if (s->key.lnkSetPrior != e.lnkSetPrior) {
                // The priority belongs to the list key, so the block leaves the list before the
                // change and is filed again after it.
                snDelLnkSet(&snLnkSetCp, s);
                s->key.lnkSetPrior = e.lnkSetPrior;
                if (snAddLnkSet(&snLnkSetCp, s) != ROK) {
                    // The block is in no list at this point, so it can be freed directly.
                    snFree(s, sizeof *s);
                    removeCreated(made, nMade);
                    return fail(r);
                }
            }
            Dpc opc = c.opc;
            eachLnkOf(setId, [opc](SnLnkCb *l) {
                if (l->opc == 0)
                    l->opc = opc;
            });
            continue;
        }
        s = static_cast<SnLnkSetCb *>(snAlloc(sizeof *s));
        if (s == nullptr) {
            removeCreated(made, nMade);
            return fail(r);
        }
        memset(s, 0, sizeof *s);
        s->snLnkSetCbId = SN_ID_SCB;
        s->key.lnkSetId = setId;
        s->key.cmbLnkSetId = e.cmbLnkSetId;
        s->key.lnkSetPrior = e.lnkSetPrior;
        s->minNmbActLnk = c.minNmbActLnk;
        s->adjDpc = c.adjDpc;
        // Starts as not active: the changeback code passes over link sets whose state is not 0.
        s->state = 1;
        Dpc lnkOpc = 0;
        eachLnkOf(setId, [&lnkOpc](SnLnkCb *l) {
            if (lnkOpc == 0)
                lnkOpc = l->opc;
        });
        // The request comes first, then the first link of the set that has a point code, then the
        // general one.
        s->opc = c.opc != 0 ? c.opc : lnkOpc != 0 ? lnkOpc : snCp.spCfg.spCode1;
        // Links still on the general spCode1 follow the link set; another differing code refuses
        // the request. That can happen only at the first new block, because afterwards the set's
        // links agree with it, so there are no created blocks to take back.
        if (c.opc != 0) {
            Dpc bad = 0;
            eachLnkOf(setId, [&](SnLnkCb *l) {
                if (l->opc == c.opc || l->opc == 0)
                    return;
                if (l->opc == snCp.spCfg.spCode1) {
                    snPrintf("Updating link %d's opc to match linkset's (%x)", l->suId, c.opc);
                    l->opc = c.opc;
                } else if (bad == 0) {
                    bad = l->opc;
                }
            });
            if (bad != 0) {
                snPrintf("Linkset OPC (%x) must match link OPC (%x).  Linkset not configured.",
                         c.opc, bad);
                snFree(s, sizeof *s);
                return SN_REFUSED;
            }
        }
        Dpc opc = s->opc;
        eachLnkOf(setId, [opc](SnLnkCb *l) {
            if (l->opc == 0)
                l->opc = opc;
        });
        if (snAddLnkSet(&snLnkSetCp, s) != ROK) {
            snFree(s, sizeof *s);
            removeCreated(made, nMade);
            return fail(r);
        }
        s->cfgFlg = 1;
        made[nMade++] = s;
    }
    return SN_OK;
}

// ---- routes

void readRte(const SnRteCb *rte, SnRoutCfg &c)
{
    memset(&c, 0, sizeof c);
    c.dpc = rte->key.dpc;
    c.opc = rte->key.opc;
    c.spType = rte->spType;
    c.swtchType = rte->swtchType;
    c.cmbLnkSetId = rte->key.cmbLnkSetId;
    c.dir = rte->key.dir;
    c.rteToAdjSp = rte->rteToAdjSp;
    c.rteToCluster = rte->rteToCluster;
    c.ssf = rte->ssf;
    c.tmr = rte->tmr;
}

// Routes are found by destination, originating point code and direction. An existing one takes a
// few new values, and a new one is checked, filled and entered in the lists.
S16 cfgRout(Req &r)
{
    SnRoutCfg &c = r.m->t.cfg.rout;
    Dpc spc = snCp.spCfg.spCode1;
    SnRteCb *rte = nullptr;
    // A point code of 0 in the request means the general one, so the lookup uses the same value
    // that a new route would be stored under.
    snFindRte(&snRteCp, &rte, c.dpc, c.opc != 0 ? c.opc : spc, c.dir, 0, SN_KS_DPC);
    bool readBack = r.m->hdr.elmId.elmntInst3 == 1;
    if (rte != nullptr) {
        if (readBack) {
            readRte(rte, c);
            return SN_OK;
        }
        // The combined link set and the state are kept, so a route in use stays up while its other
        // values change.
        rte->spType = c.spType;
        rte->swtchType = c.swtchType;
        rte->key.dir = c.dir;
        rte->ssf = c.ssf;
        rte->tmr = c.tmr;
        rte->T8Flg = 0;
        return SN_OK;
    }
    if (readBack)
        return SN_NO_ROUT;
    if (!goodVariant(c.swtchType))
        return refuse(r, kRteType, c.swtchType, "SnMiLsnCfgReq invalid swtchType in RteCb");
    SnRteCb *other = nullptr;
    snFindRte(&snRteCp, &other, c.cmbLnkSetId, 0, 0, 0, SN_KS_RTECMB);
    // A combined link set may serve one route only: respread and snReassignQ look the route up by
    // it and work on the one they find.
    if (other != nullptr)
        return refuse(r, kRteCmb, static_cast<S16>(c.cmbLnkSetId),
                      "SnMiLsnCfgReq invalid cmbLnkSetId in RteCb");
    rte = static_cast<SnRteCb *>(snAlloc(sizeof *rte));
    if (rte == nullptr)
        return fail(r);
    memset(rte, 0, sizeof *rte);
    rte->snRteCbId = SN_ID_RTE;
    rte->key.dpc = c.dpc;
    rte->key.dir = c.dir;
    rte->key.cmbLnkSetId = c.cmbLnkSetId;
    rte->spType = c.spType;
    rte->swtchType = c.swtchType;
    // A local route leads to this node itself, so it is usable at once with its own code as
    // origin. A remote one starts at state 0, and snReassignQ ignores routes until the state is 1.
    if (c.dir == SN_DIR_LOCAL) {
        rte->state = 1;
        rte->key.opc = c.dpc;
    } else {
        rte->state = 0;
        Dpc opc = c.opc != 0 ? c.opc : spc;
        // Without opcRouting, a differing origin is replaced and not refused. The read back then
        // shows the general code.
        if (opc != spc && !snCp.spCfg.opcRouting) {
            snPrintf("Route OPC (%x) differing from general OPC (%x) not allowed", opc, spc);
            SPrint("    when opcRouting is FALSE.  Overriding with general OPC.");
            opc = spc;
        }
        rte->key.opc = opc;
    }
    rte->rteToAdjSp = c.rteToAdjSp;
    rte->rteToCluster = c.rteToCluster;
    rte->ssf = c.ssf;
    rte->tmr = c.tmr;
    cmInitTimers(rte->timer, SN_RTE_TIMERS);
    S16 st = snAddRte1(&snRteCp, rte);
    if (st == ROKDNA)
        snPrintf("Duplicate route (dpc=0x%x, opc=0x%x) not allowed", rte->key.dpc, rte->key.opc);
    // A remote route stands in two lists. If the second refuses it, it must leave the first, or
    // that list would keep a pointer to the memory freed below.
    if (st == ROK && c.dir != SN_DIR_LOCAL && snAddRte2(&snRteCp, rte) != ROK) {
        cmHshLstDelete(&snRteCp.dpc, reinterpret_cast<U8 *>(rte));
        st = RFAILED;
    }
    if (st != ROK) {
        snFree(rte, sizeof *rte);
        return fail(r);
    }
    return SN_OK;
}

} // namespace

// Belongs to a fresh start, when no tick is registered. Called while ticks are running, it would
// let the next general configuration register them a second time.
void snCfgInit() { memset(tmrRegistered, 0, sizeof tmrRegistered); }

// one bind path: state 5, checkpoint and T40 before the request (sn_li.cpp)
void snBindLnk(SnLnkCb *l) { SnLiSdtBndReq(l); }

// The message type and the address are checked before the contents. The handlers return the result
// directly, and a read back leaves its data in `cfg`.
S16 SnMiLsnCfgReq(Pst *pst, SnMngmt *cfg)
{
    Req r{pst, cfg};
    const Header &h = cfg->hdr;
    if (h.msgType != TCFG) {
        SError(kBadType, h.msgType);
        return SN_BAD_TYPE;
    }
    if (h.entId.ent != snInit.ent) {
        SError(kBadEnt, h.entId.ent);
        return SN_BAD_ENT;
    }
    if (h.entId.inst != snInit.inst) {
        SError(kBadInst, h.entId.inst);
        return SN_BAD_INST;
    }
    // The other handlers use the tables and limits that the general part sets up, so they must not
    // run before it.
    if (!snInit.cfgDone && h.elmId.elmnt != STGEN) {
        SError(kNoGen, 0);
        return SN_NO_GEN;
    }
    switch (h.elmId.elmnt) {
    case STGEN:
        return cfgGen(r);
    case STNSAP:
        return cfgNSap(r);
    case STDLSAP:
    case STDLSAP_ACT:
    case STDLSAP_ALT:
        return cfgDLSap(r);
    case STLNKSET:
        return cfgLnkSet(r);
    case STROUT:
        return cfgRout(r);
    default:
        return refuse(r, kBadElmnt, h.elmId.elmnt, "SnMiLsnCfgReq wrong elment");
    }
}

void snLsnConfirm(Pst *req, Event evnt, SnMngmt *m)
{
    // Works on a copy with source and destination exchanged, so the answer returns to the sender
    // and the caller's post is unchanged.
    Pst p = *req;
    p.dstProcId = req->srcProcId;
    p.srcProcId = req->dstProcId;
    p.dstEnt = req->srcEnt;
    p.srcEnt = req->dstEnt;
    p.dstInst = req->srcInst;
    p.srcInst = req->dstInst;
    // Selector 0 packs and sends the confirmation, and a failure there is only reported. Selector
    // 1 reports an error, with a different number for each kind of confirmation.
    switch (p.selector) {
    case 0: {
        S16 st = snPkMngmt(&p, evnt, m);
        if (st != ROK)
            SError(12055, st);
        return;
    }
    case 1:
        SError(evnt == EVTSNMILSNSTSCFM ? 12498 : 12497, p.selector);
        return;
    default:
        return; // the local stack manager takes no confirmations
    }
}
