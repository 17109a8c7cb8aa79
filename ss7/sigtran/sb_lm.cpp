// The layer manager's four requests: configuration of the layer, its SCT SAPs and transport
// SAPs; control; status; statistics. Each is answered once, through sbLmSendCfm.
#include "it.h"
#include "sb.h"

#include <string.h>

namespace sigtran {

namespace {

SbGlobalCb &g = sbGlobalCb;

// One row of a parameter check. All conditions of a table are evaluated while it is built, before
// the first is looked at, so no row may rely on an earlier one having passed, for example to guard
// an index or a pointer.
struct Check {
    bool bad;
    ErrCode err;
    const char *text;
};

// The first failing check of a table: logged, its number given back (0 when all pass).
ErrCode firstFailing(const Check *checks, U32 n)
{
    // Rows are tried in table order, so a request with several bad values is logged and refused
    // for the first one alone.
    for (U32 i = 0; i < n; i++) {
        if (checks[i].bad) {
            sbLogError(kErrInt, checks[i].err, 0, checks[i].text);
            return checks[i].err;
        }
    }
    return 0;
}

// The common gate: the general configuration done (unless exempt), nothing pending.
U16 gate(bool exempt)
{
    // The missing configuration is reported ahead of a busy layer. Configuration and control pass
    // exempt for the general element, since the first general configuration could not get through
    // otherwise; status and statistics exempt nothing.
    if (!exempt && !g.sbInit.cfgDone)
        return LCM_REASON_GENCFG_NOT_DONE;
    if (sbPending())
        return LSB_REASON_LMI_BUSY;
    return 0;
}

// A request's one answer: a refused request is answered NOK whatever its status was.
S16 answer(Pst *pst, U8 cfmType, const SbHead &h, U16 status, U16 reason, SbMgmt *cfm)
{
    // Callers can therefore leave status at its OK default and set only the reason.
    if (reason != 0)
        status = LCM_PRIM_NOK;
    sbLmSendCfm(pst, cfmType, &h.hdr, status, reason, cfm);
    return reason == 0 ? ROK : RFAILED;
}

U32 memSizeFor(const SbGenCfg &c)
{
    // The estimate covers the control blocks, chunks and streams at their configured maxima. An
    // association with 10 streams each way adds 32 * 20 = 640 bytes to its control block; path-MTU
    // discovery adds 60 per destination address, so 6000 for 100 of them.
    U32 n = c.maxNmbSctSaps * sizeof(SbSctSapCb) + c.maxNmbTSaps * sizeof(SbTSapCb) +
            c.maxNmbEndp * sizeof(SbSctEndpCb) + c.maxNmbSrcAddr * sizeof(SbLocalAddrCb) +
            c.maxNmbDstAddr * sizeof(SbAddrCb) + (c.maxNmbTxChunks + c.maxNmbRxChunks) * 80u +
            c.maxNmbAssoc * (sizeof(SbSctAssocCb) + 32u * (c.maxNmbInStrms + c.maxNmbOutStrms));
    if (c.performMtu)
        n += 60u * c.maxNmbDstAddr;
    return n;
}

// Allocates n pointers, not the blocks themselves; those are allocated one by one later, and a
// null entry stands for a free slot.
template <typename T> bool allocTable(T **&t, U32 n) { return sbAlloc(reinterpret_cast<void **>(&t), n * sizeof(T *)); }

// Returns 0 or the reason for the refusal. Each failure after genCfg has been filled clears it
// again, and cfgDone is set last, so a failed first configuration leaves the gate closed and the
// request can be repeated.
U16 sbCfgGen(const SbGenCfg &c)
{
    const SbGenReCfg &r = c.reConfig;
    const Check checks[] = {
        {r.altAcceptFlg > 1, 250, "sbCfgGen: invalid altAcceptFlg"},
        {r.keyTm == 0, 252, "sbCfgGen: invalid keyTm"},
        {c.serviceType != 0 && c.serviceType != 7 && c.serviceType != 9, 253, "sbCfgGen: invalid serviceType"},
        {c.maxNmbSctSaps == 0, 254, "sbCfgGen: invalid number of sctSaps"},
        {c.maxNmbTSaps == 0, 255, "sbCfgGen: invalid number of tSaps"},
        {c.maxNmbAssoc == 0, 256, "sbCfgGen: invalid number of Assoc"},
        {c.maxNmbEndp == 0, 257, "sbCfgGen: invalid number of Endpoints"},
        {c.timeRes == 0, 258, "sbCfgGen: invalid timeRes"},
        {c.maxNmbTxChunks == 0, 259, "sbCfgGen: invalid number of maxNmbTxChunks"},
        {c.maxNmbRxChunks == 0, 260, "sbCfgGen: invalid number of maxNmbRxChunks"},
    };
    // The checks also run for a second configuration, so its fixed values must be valid even
    // though only reConfig is taken over from it.
    if (firstFailing(checks, sizeof checks / sizeof checks[0]) != 0)
        return LCM_REASON_INVALID_PAR_VAL;
    // A second general configuration changes the retransmission limits and the cookie and RTO
    // parameters only; the status keeps what later checks count (memory, local addresses).
    if (g.sbInit.cfgDone) {
        g.genCfg.reConfig = r;
        return 0;
    }
    memset(&g.genSta, 0, sizeof g.genSta);
    g.genCfg = c;
    // The name is resolved before any memory is reserved, so a failure has only genCfg to clear.
    if (c.useHstName && c.hostname[0] != 0 && itGetOwnHostAddrs(c.hostname, &g.ownHstAddrLst) != ROK) {
        sbLogError(kErrInt, 261, 0, " **** sbCfgGen: Own HostName Not Resolved **** ");
        memset(&g.genCfg, 0, sizeof g.genCfg);
        return LSB_REASON_HOSTNAME_RSLV_FAIL;
    }
    // The manager's address comes from the configuration, while the source fields are overwritten
    // with this layer's own identity.
    g.sbInit.lmPst = c.smPst;
    g.sbInit.lmPst.srcProcId = g.sbInit.procId;
    g.sbInit.lmPst.srcEnt = g.sbInit.ent;
    g.sbInit.lmPst.srcInst = g.sbInit.inst;
    g.sbInit.lmPst.event = 0;
    Pool spool = 0;
    U32 size = memSizeFor(c);
    // No table exists yet when this reservation fails, hence no call of sbLmUndo on this path.
    if (SGetSMem(g.sbInit.region, size, &spool) != ROK) {
        memset(&g.genCfg, 0, sizeof g.genCfg);
        return LCM_REASON_MEM_NOAVAIL;
    }
    g.genSta.memSize += size;
    // level counts the finished steps, and sbLmUndo is given the number of the step that failed.
    // If the fourth table cannot be allocated, level is 3 and sbLmUndo gets 4. The chain stops at
    // the first failure, so its order is also the order of the levels.
    U8 level = 0;
    bool ok = allocTable(g.sctSaps, c.maxNmbSctSaps) && ++level && allocTable(g.tSaps, c.maxNmbTSaps) &&
              ++level && allocTable(g.assocCb, c.maxNmbAssoc) && ++level &&
              allocTable(g.endpCb, c.maxNmbEndp) && ++level &&
              allocTable(g.addrPortCb, 8u * c.maxNmbEndp) &&
              ++level && allocTable(g.localAddrCb, c.maxNmbSrcAddr == 0 ? 1u : c.maxNmbSrcAddr) && ++level;
    if (ok) {
        U16 apBins = static_cast<U16>((8u * c.maxNmbEndp) & ~7u);
        // offset is the place of the hash entry inside the listed structure: 0 for an entry at its
        // start, the position of hlEnt for a local address block.
        struct {
            CmHashListCp *cp;
            U16 bins, offset;
            const char *text;
        } lists[3] = {
            {&g.addrPortHl, apBins, 0, "sbGenCfg: could not initialize endpoint hash list"},
            {&g.localAddrHl, c.maxNmbSrcAddr, static_cast<U16>(offsetof(SbLocalAddrCb, hlEnt)),
             "sbGenCfg: could not initialize local address hash list"},
            {&g.assocMapHl, c.maxNmbAssoc, 0, "sbGenCfg: could not initialize association map hash list"},
        };
        for (int i = 0; ok && i < 3; i++) {
            // A list always gets at least one bin, even when no source addresses are configured.
            U16 bins = lists[i].bins == 0 ? 1 : lists[i].bins;
            if (cmHashListInit(lists[i].cp, bins, lists[i].offset, FALSE, CM_HASH_KEYTYPE_ANY,
                               g.sbInit.region, g.sbInit.pool) != ROK) {
                SPrint(lists[i].text);
                ok = false;
            } else {
                g.hlInit[i] = TRUE;
                level++;
            }
        }
    }
    if (!ok) {
        sbLmUndo(static_cast<U8>(level + 1));
        memset(&g.genCfg, 0, sizeof g.genCfg);
        return LCM_REASON_MEM_NOAVAIL;
    }
    // This is the last step that can fail. Six tables and three hash lists make level 9 by now, so
    // the undo value is the fixed 10; a step added above has to raise it.
    if (SRegTmr(g.sbInit.ent, g.sbInit.inst, static_cast<S16>(c.timeRes), sbActvTmr) != ROK) {
        SPrint("sbGenCfg: timer registration failed");
        sbLmUndo(10);
        memset(&g.genCfg, 0, sizeof g.genCfg);
        return LCM_REASON_REGTMR_FAIL;
    }
    g.tmrReg = TRUE;
    g.tmrPeriod = static_cast<S16>(c.timeRes);
    // The old key gets random words of its own as well, so it holds no fixed value before the
    // first key change.
    for (int i = 0; i < 4; i++) {
        sbRand32(0, &g.keyMD5[i]);
        sbRand32(0, &g.oldKeyMD5[i]);
    }
    // keyTm is known to be non-zero from the checks above; it is given in milliseconds and
    // converted to ticks.
    sbStartTmr(&g.keyTmr, reinterpret_cast<PTR>(&g), SB_TMR_KEY, sbMsTicks(r.keyTm));
    if (c.performMtu) {
        sbStartTmr(&g.mtuIncTmr, reinterpret_cast<PTR>(&g), SB_TMR_MTU_INC, kMtuIncTicks);
        sbStartTmr(&g.mtuIncTmrUp, reinterpret_cast<PTR>(&g), SB_TMR_MTU_INC_UP, kMtuIncUpTicks);
    }
    // Trace and debug settings made by a control request before the first configuration are
    // replaced here.
    g.sbInit.trc = c.traceMask != 0;
    g.sbInit.dbgMask = c.debugMask;
    SGetDateTime(&g.genSts.dt);
    // Other elements and incoming packets are refused until this flag is set, so everything they
    // use must be ready above this line.
    g.sbInit.cfgDone = TRUE;
    return 0;
}

U16 sbCfgSctSap(const SbSctSapCfg &c)
{
    // spId indexes the SAP table below, so its range is checked before anything else.
    if (c.spId < 0 || c.spId >= static_cast<S32>(g.genCfg.maxNmbSctSaps)) {
        sbLogError(kErrInt, 262, c.spId, "sbCfgSctSap: spId out of range");
        return LCM_REASON_INVALID_SAP;
    }
    const SbSctSapReCfg &r = c.reConfig;
    // The flow control limits must satisfy flcLowThr < flcUpThr <= maxNmbTxChunks. With 1000
    // transmit chunks, 200 and 800 pass, while 200 and 200 are refused because equal limits leave
    // no gap.
    const Check checks[] = {
        {r.maxAckDelayTm == 0, 263, "sbCfgSctSap: invalid maxAckDelayTm"},
        {r.maxAckDelayDg == 0, 264, "sbCfgSctSap: invalid maxAckDelayDg"},
        {r.maxBurst == 0, 265, "sbCfgSctSap: invalid maxBurst"},
        {r.maxHbBurst == 0, 266, "sbCfgSctSap: invalid maxHbBurst"},
        {c.swtch != 1, 267, "sbCfgSctSap: invalid protocol swtch"},
        {r.rtoInitial == 0 || r.rtoMin == 0 || r.rtoMax == 0 || r.cookieLife == 0 || r.intervalTm == 0, 268,
         "sbCfgSctSap: invalid initial timer value"},
        {r.handleInitFlg > 1, 269, "sbCfgSctSap: invalid handleInitFlg"},
        {r.negAbrtFlg > 1, 270, "sbCfgSctSap: invalid negAbrtFlg"},
        {r.flcUpThr > g.genCfg.maxNmbTxChunks, 271, "sbCfgSctSap: invalid flcUpThr"},
        {r.flcUpThr <= r.flcLowThr, 272, "sbCfgSctSap: flcUpThr <= flcLowThr"},
        {r.t5SdownGrdTm == 0, 274, "sbCfgSctSap: invalid t5SdownGrdTm"},
    };
    if (firstFailing(checks, sizeof checks / sizeof checks[0]) != 0)
        return LCM_REASON_INVALID_PAR_VAL;
    SbSctSapCb *sap = g.sctSaps[c.spId];
    // For an existing SAP only the reConfig part is replaced, and maxAckDelayTm may stay or go
    // down but not up: with 200 in force, 100 is accepted and 300 refused. The refusal comes
    // before the copy, so the old values stay whole.
    if (sap != nullptr) {
        if (r.maxAckDelayTm > sap->sctSapCfg.reConfig.maxAckDelayTm) {
            sbLogError(kErrInt, 276, c.spId, "sbCfgSctSap: trying to increase maxAckDelayTm");
            return LCM_REASON_INVALID_PAR_VAL;
        }
        sap->sctSapCfg.reConfig = r;
        return 0;
    }
    if (!sbAlloc(reinterpret_cast<void **>(&sap), sizeof *sap))
        return LCM_REASON_MEM_NOAVAIL;
    sap->sctSapCfg = c;
    sap->sapState = 0;
    sap->sctSts.swtch = c.swtch;
    SGetDateTime(&sap->sctSts.dt);
    Pst &p = sap->sctPst;
    // The destination is filled with all-ones values, since this configuration supplies no user
    // address, unlike the one buildTPst works from.
    p.dstProcId = 0xFFFF;
    p.dstEnt = p.dstInst = 0xFF;
    p.srcProcId = g.sbInit.procId;
    p.srcEnt = g.sbInit.ent;
    p.srcInst = g.sbInit.inst;
    p.prior = c.prior;
    p.route = c.route;
    p.region = c.memId.region;
    p.pool = c.memId.pool;
    p.selector = c.sel;
    // The SAP enters the table only when complete; a non-null entry is what later requests take as
    // configured.
    g.sctSaps[c.spId] = sap;
    return 0;
}

void buildTPst(SbTSapCb *t)
{
    const SbTSapCfg &c = t->tSapCfg;
    Pst &p = t->tPst;
    // The post is rebuilt from nothing each time, so no field of an earlier one survives a
    // reconfiguration. tSapCfg must hold the new values before the call.
    memset(&p, 0, sizeof p);
    p.dstProcId = c.procId;
    p.dstEnt = c.ent;
    p.dstInst = c.inst;
    p.srcProcId = g.sbInit.procId;
    p.srcEnt = g.sbInit.ent;
    p.srcInst = g.sbInit.inst;
    p.prior = c.prior;
    p.route = c.route;
    p.region = c.memId.region;
    p.pool = c.memId.pool;
    p.selector = c.sel;
}

bool zeroIpv6(const CmNetAddr &a)
{
    for (U8 o : a.u.ipv6NetAddr)
        if (o != 0)
            return false;
    return true;
}

// The configuration is taken by value because its address list is overwritten below, which must
// not reach the caller's copy.
U16 sbCfgTSap(SbTSapCfg c)
{
    const Check first[] = {
        {c.suId < 0 || c.suId >= static_cast<S32>(g.genCfg.maxNmbTSaps), 277, "sbCfgTSap: suId out of range"},
        {c.swtch != 1, 278, "sbCfgtSap: invalid protocol swtch"},
        {c.reConfig.spId < 0, 279, "sbCfgTSap: spId out of range"},
        {c.reConfig.maxBndRetry == 0, 280, "sbCfgtSap: invalid maxBndRetry"},
    };
    // Reasons are matched to the checks by position, so a new check needs an entry in both tables
    // and a higher loop limit.
    static const U16 firstReason[] = {LCM_REASON_INVALID_SAP, LCM_REASON_INVALID_PAR_VAL,
                                      LCM_REASON_INVALID_SAP, LCM_REASON_INVALID_PAR_VAL};
    for (U32 i = 0; i < 4; i++)
        if (first[i].bad) {
            sbLogError(kErrInt, first[i].err, c.suId, first[i].text);
            return firstReason[i];
        }
    // the addresses served are the module's interfaces off the mate board's subnet
    itLocalAddrs(&c.srcNAddrLst);
    if (c.reConfig.tIntTmr == 0) {
        sbLogError(kErrInt, 281, c.suId, "sbCfgTSap: invalid tIntTmr");
        return LCM_REASON_INVALID_PAR_VAL;
    }
    SbTSapCb *t = g.tSaps[c.suId];
    // nmbLocalAddr sums the addresses of all SAPs configured so far. With a maximum of 8 and 6 in
    // use, 2 are left and a new SAP with 3 is refused. The comparison keeps the unsigned
    // subtraction from wrapping when the maximum is already passed.
    U32 room = g.genCfg.maxNmbSrcAddr > g.genSta.nmbLocalAddr ? g.genCfg.maxNmbSrcAddr - g.genSta.nmbLocalAddr : 0;
    if (t == nullptr && c.srcNAddrLst.nmb > room) {
        sbLogError(kErrInt, 282, static_cast<S32>(c.srcNAddrLst.nmb), "sbCfgTSap: invalid number of source addresses");
        return LCM_REASON_INVALID_PAR_VAL;
    }
    // The address list of an existing SAP is left alone, which is why the room test above applies
    // to new SAPs only.
    if (t != nullptr) { // a reconfiguration: the retry, timer and DNS parts, and the post
        SbDnsCfg was = t->tSapCfg.reConfig.sbDnsCfg;
        t->tSapCfg.reConfig = c.reConfig;
        // The old name server address is kept only if the library was in use and stays in use;
        // switching it on or off takes the new address.
        if (was.useDnsLib == 1 && c.reConfig.sbDnsCfg.useDnsLib == 1)
            t->tSapCfg.reConfig.sbDnsCfg.dnsAddr = was.dnsAddr; // not applied while in use
        t->tSapCfg.procId = c.procId;
        t->tSapCfg.ent = c.ent;
        t->tSapCfg.inst = c.inst;
        t->tSapCfg.sel = c.sel;
        t->tSapCfg.prior = c.prior;
        t->tSapCfg.route = c.route;
        t->tSapCfg.memId = c.memId;
        buildTPst(t);
        return 0;
    }
    if (!sbAlloc(reinterpret_cast<void **>(&t), sizeof *t))
        return LCM_REASON_MEM_NOAVAIL;
    t->tSapCfg = c;
    t->tSts.swtch = c.swtch;
    SGetDateTime(&t->tSts.dt);
    // The timer has to be initialised before the bind starts or stops it.
    cmInitTimers(&t->timer, 1);
    SbNetAddrLst &l = t->tSapCfg.srcNAddrLst;
    // These flags record whether a wildcard is served; stillClosed reads the IPv4 one to decide
    // which connections a bind waits for.
    for (U32 i = 0; i < l.nmb; i++) {
        if (l.nAddr[i].type == CM_TPTADDR_IPV4 && l.nAddr[i].u.ipv4NetAddr == 0)
            t->ipv4_any = TRUE;
        if (l.nAddr[i].type == CM_TPTADDR_IPV6 && zeroIpv6(l.nAddr[i]))
            t->ipv6_any = TRUE;
    }
    // SAP 0 without any address serves the IPv4 wildcard instead. Another SAP keeps its empty
    // list, and its bind can then complete without waiting for a connection.
    if (l.nmb == 0 && c.suId == 0) {
        l.nmb = 1;
        l.nAddr[0].type = CM_TPTADDR_IPV4;
        l.nAddr[0].u.ipv4NetAddr = 0;
        t->ipv4_any = TRUE;
    }
    // Counted after the wildcard may have been added, so that it takes up room for later SAPs too.
    g.genSta.nmbLocalAddr = static_cast<U16>(g.genSta.nmbLocalAddr + l.nmb);
    buildTPst(t);
    g.tSaps[c.suId] = t;
    return 0;
}

// The status of a request that started a bind: done when the bind completed inside it.
U16 bindStatus(void) { return sbPending() ? LCM_PRIM_OK_NDONE : LCM_PRIM_OK; }

// A SAP's configuration read back into the confirm; a SAP that is not configured is a bad value.
template <typename Cb, typename Cfg>
U16 readSapCfg(const Cb *sap, Cfg Cb::*cfg, void (*put)(SbMgmt *, const Cfg *), SbMgmt *cfm)
{
    if (sap == nullptr)
        return LCM_REASON_INVALID_PAR_VAL;
    // The member pointer picks the configuration out of either kind of control block, so one
    // template serves both SAP types.
    put(cfm, &(sap->*cfg));
    return 0;
}

} // namespace

S16 SbMiLsbCfgReq(Pst *pst, SbMgmt *cfg)
{
    SbHead h{};
    sbImgGetHead(cfg, &h);
    S16 el = h.hdr.elmId.elmnt;
    SbMgmt cfm;
    // Zeroed first, so a refused request is answered with an empty body and not with stack
    // contents.
    memset(&cfm, 0, sizeof cfm);
    U16 reason = gate(el == STSBGEN);
    U16 status = LCM_PRIM_OK;
    if (reason == 0) {
        // A non-zero elmntInst3 turns the request into a read: the stored configuration goes into
        // the confirm and nothing is changed.
        bool read = h.hdr.elmId.elmntInst3 != 0;
        switch (el) {
        case STSBGEN:
            if (read) {
                sbImgSetGenCfg(&cfm, &g.genCfg);
                break;
            }
            {
                SbGenCfg c{};
                sbImgGetGenCfg(cfg, &c);
                reason = sbCfgGen(c);
            }
            break;
        case STSBSCTSAP: {
            SbSctSapCfg c{};
            sbImgGetSctSapCfg(cfg, &c);
            if (read) {
                reason = readSapCfg(sbSctSap(c.spId), &SbSctSapCb::sctSapCfg, sbImgSetSctSapCfg, &cfm);
                break;
            }
            reason = sbCfgSctSap(c);
            break;
        }
        case STSBTSAP: {
            SbTSapCfg c{};
            sbImgGetTSapCfg(cfg, &c);
            if (read) {
                reason = readSapCfg(sbTSap(c.suId), &SbTSapCb::tSapCfg, sbImgSetTSapCfg, &cfm);
                break;
            }
            // Must be asked before sbCfgTSap, which creates the SAP; afterwards a new SAP and a
            // reconfigured one look alike. Only a new one is bound here.
            bool fresh = sbTSap(c.suId) == nullptr;
            reason = sbCfgTSap(c);
            if (reason == 0 && fresh) {
                // the SAP just made is bound at once; a bind that cannot start leaves nothing
                // pending (else every later request would wait on it)
                cmImgSetU16(g.sbMgmt.img, LSB_OFF_ELMNT, STSBTSAP);
                if (sbLiBindSap(c.suId, nullptr) != 0)
                    sbClearPending();
                // If the bind is still running the answer is OK_NDONE, and the final confirm
                // follows from bindDone or from a negative bind confirm. If it could not start,
                // the configuration itself still stands and is answered OK.
                status = bindStatus();
            }
            break;
        }
        default:
            sbLogError(kErrInt, 5, el, "SbMiLsbCfgReq: Bad Element in control request");
            reason = LCM_REASON_INVALID_ELMNT;
            break;
        }
    }
    return answer(pst, SB_CFM_CFG, h, status, reason, &cfm);
}

namespace {

U16 sbCntrlGen(const SbCntrl &c)
{
    // Shutdown is handled ahead of the other checks, so it needs no valid subAction. On a layer
    // that is not configured it does nothing and succeeds.
    if (c.action == ASHUTDOWN) {
        if (g.sbInit.cfgDone)
            sbLmShutdown();
        return 0;
    }
    if (c.subAction != SAUSTA && c.subAction != SATRC && c.subAction != SADBG) {
        sbLogError(kErrInt, 292, c.subAction, "sbCntrlGen: invalid subAction specified");
        return LCM_REASON_INVALID_SUBACTION;
    }
    if (c.action != AENA && c.action != ADISIMM) {
        sbLogError(kErrInt, 293, c.action, "sbCntrlGen: Unknown or unsupported action");
        return LCM_REASON_INVALID_ACTION;
    }
    // For debugging, only the bits named in the request change: with mask 3, enabling 4 gives 7,
    // and disabling 1 then gives 6. Alarms and trace are plain switches.
    bool on = c.action == AENA;
    if (c.subAction == SAUSTA)
        g.sbInit.usta = on;
    else if (c.subAction == SATRC)
        g.sbInit.trc = on;
    else if (on)
        g.sbInit.dbgMask |= c.dbgMask;
    else
        g.sbInit.dbgMask &= ~c.dbgMask;
    return 0;
}

U16 sbCntrlSctSap(const SbCntrl &c)
{
    if (c.action != AUBND_DIS && c.action != ADEL) {
        sbLogError(kErrInt, 294, c.action, "sbCntrlSctSap: invalid action specified");
        return LCM_REASON_INVALID_ACTION;
    }
    if (c.sapId < 0 || c.sapId >= static_cast<S32>(g.genCfg.maxNmbSctSaps)) {
        sbLogError(kErrInt, 295, c.sapId, "sbCntrlSctSap: spId out of range");
        return LCM_REASON_INVALID_SAP;
    }
    SbSctSapCb *s = g.sctSaps[c.sapId];
    if (s == nullptr) {
        sbLogError(kErrInt, 296, c.sapId, "sbCntrlSctSap: invalid spId specified");
        return LCM_REASON_INVALID_SAP;
    }
    // Unbinding needs a bound SAP, while deleting accepts either state.
    if (c.action == AUBND_DIS && s->sapState != 1) {
        sbLogError(kErrInt, 297, c.sapId, "sbCntrlSctSap: invalid sap State");
        return LCM_REASON_INVALID_STATE;
    }
    // A bound SAP is unbound before it is deleted, while its control block still exists and can be
    // reached through the table.
    if (s->sapState == 1)
        sbUiUnbindSap(c.sapId);
    if (c.action == ADEL) {
        g.sctSaps[c.sapId] = nullptr;
        sbFree(s, sizeof *s);
    }
    return 0;
}

U16 sbCntrlTSap(Pst *pst, SbMgmt *req, SbCntrl c)
{
    // later confirms of this SAP's bind go back to this requester
    Pst &sm = g.genCfg.smPst;
    // The requester's post is copied and its source made the destination, so that confirms go back
    // to where the request came from. The selector, priority, route and memory then come from the
    // response part of the request's header.
    sm = *pst;
    sm.dstProcId = pst->srcProcId;
    sm.dstEnt = pst->srcEnt;
    sm.dstInst = pst->srcInst;
    SbHead h{};
    sbImgGetHead(req, &h);
    sm.selector = h.hdr.response.selector;
    sm.prior = h.hdr.response.prior;
    sm.route = h.hdr.response.route;
    sm.region = h.hdr.response.mem.region;
    sm.pool = h.hdr.response.mem.pool;
    if (c.action != ABND_ENA && c.action != AUBND_DIS && c.action != ADEL) {
        sbLogError(kErrInt, 286, c.action, "sbCntrlTSap: invalid action specified");
        return LCM_REASON_INVALID_ACTION;
    }
    if (!sbTSapOk(c.sapId)) {
        sbLogError(kErrInt, 287, c.sapId, "sbCntrlTSap: suId out of range");
        return LCM_REASON_INVALID_SAP;
    }
    if (g.tSaps[c.sapId] == nullptr) {
        sbLogError(kErrInt, 288, c.sapId, "sbCntrlTSap: invalid suId specified, SAP not configured");
        return LCM_REASON_INVALID_SAP;
    }
    if (c.action == ABND_ENA) {
        // A bind can start only from state 0; a SAP whose bind was already confirmed is in state 1
        // and is refused.
        if (g.tSaps[c.sapId]->sapState != 0)
            return LCM_REASON_INVALID_STATE;
        // The request is saved before the bind starts, because the confirm may arrive during the
        // call and bindDone reads the element from this image. The control part is then written
        // back with the current time.
        memcpy(&g.sbMgmt, req, sizeof g.sbMgmt);
        SGetDateTime(&c.dt);
        sbImgSetCntrl(&g.sbMgmt, &c);
        S16 r = sbLiBindSap(c.sapId, &g.sbMgmt);
        return static_cast<U16>(r);
    }
    // Unbind and delete return their result directly as the reason, with 0 meaning done.
    if (c.action == AUBND_DIS)
        return static_cast<U16>(sbLiUnbindSap(c.sapId));
    return static_cast<U16>(sbLiDelSap(c.sapId, req));
}

} // namespace

S16 SbMiLsbCntrlReq(Pst *pst, SbMgmt *cntrl)
{
    SbHead h{};
    sbImgGetHead(cntrl, &h);
    S16 el = h.hdr.elmId.elmnt;
    SbMgmt cfm;
    memset(&cfm, 0, sizeof cfm);
    SbCntrl c{};
    sbImgGetCntrl(cntrl, &c);
    // The confirm carries a fresh control part holding the current time; the request's action and
    // SAP are not echoed in it.
    SbCntrl out{};
    SGetDateTime(&out.dt);
    sbImgSetCntrl(&cfm, &out);
    U16 reason = gate(el == STSBGEN);
    U16 status = LCM_PRIM_OK;
    if (reason == 0) {
        switch (el) {
        case STSBGEN:
            reason = sbCntrlGen(c);
            break;
        case STSBSCTSAP:
            reason = sbCntrlSctSap(c);
            break;
        case STSBTSAP:
            reason = sbCntrlTSap(pst, cntrl, c);
            // A bind is the one control action whose answer may still be open at this point, so
            // only it asks bindStatus.
            if (reason == 0 && c.action == ABND_ENA)
                status = bindStatus();
            break;
        default:
            sbLogError(kErrInt, 7, el, "SbMiLsbCntrlReq: Bad Element in control request");
            reason = LCM_REASON_INVALID_ELMNT;
            break;
        }
        // A refused request must not leave itself pending, or the gate would hold up all later
        // ones. LMI_BUSY is left out because the pending request then belongs to someone else and
        // still needs its answer.
        if (reason != 0 && reason != LSB_REASON_LMI_BUSY)
            sbClearPending();
    }
    return answer(pst, SB_CFM_CNTRL, h, status, reason, &cfm);
}

namespace {

U16 sbLmAssocSta(U32 assocId, SbAssocSta &a)
{
    if (assocId >= g.genCfg.maxNmbAssoc) {
        sbLogError(kErrInt, 298, static_cast<S32>(assocId), "sbLmAssocSta: assocId out of range");
        return LCM_REASON_INVALID_PAR_VAL;
    }
    SbSctAssocCb *as = g.assocCb[assocId];
    if (as == nullptr) {
        sbLogError(kErrInt, 299, static_cast<S32>(assocId), "sbLmAssocSta: Association doesn't exist");
        return LCM_REASON_INVALID_PAR_VAL;
    }
    a.assocState = as->assocState;
    a.dstPort = as->peerPort;
    a.srcPort = as->localPort;
    // Without a primary address the answer still carries a valid type, with the address left as
    // the caller zeroed it.
    a.priNAddr.type = CM_TPTADDR_IPV4;
    if (as->pri != nullptr)
        a.priNAddr = as->pri->addr;
    // One address can be on the list several times, once for each local connection used, so both
    // result lists drop duplicates. Two destinations, each reached over two local connections,
    // make four entries but two destination and two source addresses. Addresses beyond
    // SB_MAX_NET_ADDRS are left out without an error.
    for (CmLList *n = as->addrLst.first; n != nullptr; n = n->next) {
        SbAddrCb *p = reinterpret_cast<SbAddrCb *>(n->node);
        bool have = false;
        for (U32 i = 0; i < a.dstNAddrLst.nmb; i++)
            have = have || memcmp(&a.dstNAddrLst.nAddr[i], &p->addr, sizeof p->addr) == 0;
        if (!have && a.dstNAddrLst.nmb < SB_MAX_NET_ADDRS)
            a.dstNAddrLst.nAddr[a.dstNAddrLst.nmb++] = p->addr;
        if (p->localConn != nullptr && a.srcNAddrLst.nmb < SB_MAX_NET_ADDRS) {
            bool haveSrc = false;
            for (U32 i = 0; i < a.srcNAddrLst.nmb; i++)
                haveSrc = haveSrc || memcmp(&a.srcNAddrLst.nAddr[i], &p->localConn->ownAddr, sizeof(CmNetAddr)) == 0;
            if (!haveSrc)
                a.srcNAddrLst.nAddr[a.srcNAddrLst.nmb++] = p->localConn->ownAddr;
        }
    }
    return 0;
}

// d is both input and output: the caller sets assocId and dstNAddr, and the remaining fields are
// filled in here.
U16 sbLmDtaSta(SbDtaSta &d)
{
    if (d.assocId >= g.genCfg.maxNmbAssoc) {
        sbLogError(kErrInt, 300, static_cast<S32>(d.assocId), "sbLmDtaSta: assocId out of range");
        return LCM_REASON_INVALID_PAR_VAL;
    }
    SbSctAssocCb *as = g.assocCb[d.assocId];
    if (as == nullptr) {
        sbLogError(kErrInt, 301, static_cast<S32>(d.assocId), "sbLmDtaSta: association doesn't exist");
        return LCM_REASON_INVALID_PAR_VAL;
    }
    SbAddrCb *found = nullptr;
    for (CmLList *n = as->addrLst.first; n != nullptr; n = n->next) {
        SbAddrCb *p = reinterpret_cast<SbAddrCb *>(n->node);
        // The first match is taken and gives way only to an active one while it is inactive
        // itself. With inactive, active, active entries the second is reported.
        if (p->addr.type == d.dstNAddr.type && p->addr.u.ipv4NetAddr == d.dstNAddr.u.ipv4NetAddr &&
            (found == nullptr || (!found->active && p->active)))
            found = p;
    }
    if (found == nullptr) {
        sbLogError(kErrInt, 302, 0, "sbLmDtaSta: DTA doesn't exist");
        return LCM_REASON_INVALID_PAR_VAL;
    }
    d.state = found->active;
    d.dstPort = found->port;
    d.rto = found->rto;
    U16 mtu = g.genCfg.performMtu ? sbMtuOf(found->mtuIdx) : g.genCfg.mtuInitial;
    // The IPv4 header takes 20 bytes, and the UDP header 8 more when SCTP runs over UDP. An MTU of
    // 1500 is reported as 1480, or as 1472 over UDP.
    U16 hdr = g.genCfg.serviceType == SB_SERV_UDP ? 28 : 20;
    // An MTU no larger than the headers is reported as 0, since the unsigned result would
    // otherwise wrap.
    d.mtu = mtu > hdr ? static_cast<U16>(mtu - hdr) : 0;
    return 0;
}

// The SAP a status or statistics request names: in range and configured, else logged (as err,
// or err + 1 when it is not configured) and refused.
U16 checkSap(bool sct, S16 sapId, ErrCode err, const char *range, const char *absent)
{
    // The range test must come first, as sapId indexes the table below. Callers leave the number
    // after err free for the second case: status uses 10 and 12, so 11 and 13 are taken as well.
    S32 max = sct ? g.genCfg.maxNmbSctSaps : g.genCfg.maxNmbTSaps;
    if (sapId < 0 || sapId >= max) {
        sbLogError(kErrInt, err, sapId, range);
        return LCM_REASON_INVALID_SAP;
    }
    if (sct ? g.sctSaps[sapId] == nullptr : g.tSaps[sapId] == nullptr) {
        sbLogError(kErrInt, err + 1, sapId, absent);
        return LCM_REASON_INVALID_SAP;
    }
    return 0;
}

// A SAP's statistics into the answer, then zeroed (the switch kept, counted from now) when the
// request resets them; where the answer's counts start.
template <typename Sts>
DateTime *takeSapSts(Sts &s, Sts &out, const DateTime &now, bool reset)
{
    // The copy precedes the reset, and the returned pointer is to the copy's start time. The live
    // one may just have been set to now, which would make the reported duration zero.
    out = s;
    if (reset) {
        U16 sw = s.swtch;
        memset(&s, 0, sizeof s);
        s.swtch = sw;
        s.dt = now;
    }
    return &out.dt;
}

} // namespace

S16 SbMiLsbStaReq(Pst *pst, SbMgmt *sta)
{
    SbHead h{};
    sbImgGetHead(sta, &h);
    S16 el = h.hdr.elmId.elmnt;
    SbMgmt cfm;
    memset(&cfm, 0, sizeof cfm);
    SbSsta req{}, out{};
    sbImgGetSsta(sta, el, &req);
    SGetDateTime(&out.dt);
    // Nothing is exempt here, so even the system id is refused until the general configuration is
    // done.
    U16 reason = gate(false);
    if (reason == 0) {
        switch (el) {
        case STSBGEN: {
            out.s.genSta = g.genSta;
            out.s.genSta.status = 0;
            U16 na = 0, ne = 0;
            // Associations and endpoints are counted from the tables at each request, so these two
            // figures cannot drift from what exists.
            for (U32 i = 0; i < g.genCfg.maxNmbAssoc; i++)
                na = static_cast<U16>(na + (g.assocCb[i] != nullptr));
            for (U32 i = 0; i < g.genCfg.maxNmbEndp; i++)
                ne = static_cast<U16>(ne + (g.endpCb[i] != nullptr));
            out.s.genSta.nmbAssoc = na;
            out.s.genSta.nmbEndp = ne;
            break;
        }
        case STSBSCTSAP:
        case STSBTSAP: {
            bool sct = el == STSBSCTSAP;
            // Set before the check, so that a refused answer still names the SAP that was asked
            // for.
            out.sapId = req.sapId;
            reason = checkSap(sct, req.sapId, sct ? 10 : 12,
                              sct ? "SbMiLsbStaReq: spId out of range" : "SbMiLsbStaReq: suId out of range",
                              "SbMiLsbStaReq: Sap not configured");
            if (reason == 0 && sct) {
                out.s.sapSta.swtch = g.sctSaps[req.sapId]->sctSapCfg.swtch;
                out.s.sapSta.hlSt = g.sctSaps[req.sapId]->sapState;
            } else if (reason == 0) {
                out.s.sapSta.swtch = g.tSaps[req.sapId]->tSapCfg.swtch;
                out.s.sapSta.hlSt = g.tSaps[req.sapId]->sapState;
            }
            break;
        }
        case STSBSID:
            sbGetSid(&out.s.sysId);
            break;
        case STSBASSOC:
            out.s.assocSta.assocId = req.s.assocSta.assocId;
            reason = sbLmAssocSta(req.s.assocSta.assocId, out.s.assocSta);
            break;
        case STSBDTA:
            // The request's part is copied whole because sbLmDtaSta reads the association and
            // address from the structure it fills.
            out.s.dtaSta = req.s.dtaSta;
            reason = sbLmDtaSta(out.s.dtaSta);
            break;
        default:
            sbLogError(kErrInt, 14, el, "SbMiLsbStaReq: Invalid Element in Status request");
            reason = LCM_REASON_INVALID_ELMNT;
            break;
        }
    }
    sbImgSetSsta(&cfm, el, &out);
    return answer(pst, SB_CFM_STA, h, LCM_PRIM_OK, reason, &cfm);
}

S16 SbMiLsbStsReq(Pst *pst, Action action, SbMgmt *sts)
{
    SbHead h{};
    sbImgGetHead(sts, &h);
    S16 el = h.hdr.elmId.elmnt;
    SbMgmt cfm;
    memset(&cfm, 0, sizeof cfm);
    SbSts req{}, out{};
    sbImgGetSts(sts, el, &req);
    // This one timestamp dates the answer and also becomes the start of the new counts on a reset,
    // so no time is lost between two periods.
    SGetDateTime(&out.dt);
    out.sapId = req.sapId;
    out.action = static_cast<U16>(action);
    U16 reason = gate(false);
    DateTime *since = nullptr;
    if (reason == 0) {
        switch (el) {
        case STSBGEN:
            out.u.genSts = g.genSts;
            since = &g.genSts.dt;
            // Action 0 resets the counts after they are copied into the answer; any other action
            // only reads them.
            if (action == 0) {
                memset(&g.genSts, 0, sizeof g.genSts);
                g.genSts.dt = out.dt;
            }
            break;
        case STSBSCTSAP:
        case STSBTSAP: {
            bool sct = el == STSBSCTSAP;
            reason = checkSap(sct, req.sapId, sct ? 16 : 18, "SbMiLsbStsReq: sapId out of range",
                              "SbMiLsbStsReq: SAP not configured");
            if (reason == 0 && sct) {
                since = takeSapSts(g.sctSaps[req.sapId]->sctSts, out.u.sctSts, out.dt, action == 0);
            } else if (reason == 0) {
                since = takeSapSts(g.tSaps[req.sapId]->tSts, out.u.tSts, out.dt, action == 0);
            }
            break;
        }
        default:
            sbLogError(kErrInt, 20, el, "SbMiLsbStsReq: Bad Element in statistics request");
            reason = LCM_REASON_INVALID_ELMNT;
            break;
        }
    }
    // A refused request leaves since null and its duration at zero.
    if (since != nullptr) {
        // For the general element since points at the live start time, which a reset has already
        // overwritten, so the copy in the answer is used. For SAPs takeSapSts has already returned
        // a pointer into the answer.
        DateTime from = el == STSBGEN ? out.u.genSts.dt : *since;
        sbDetDuration(&from, &out.dt, &out.dura);
    }
    sbImgSetSts(&cfm, el, &out);
    return answer(pst, SB_CFM_STS, h, LCM_PRIM_OK, reason, &cfm);
}

} // namespace sigtran
