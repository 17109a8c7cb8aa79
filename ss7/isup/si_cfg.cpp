/*
 * Layer-management configuration: the general configuration, network and user SAPs, circuits
 * and routes from SiMngmt images, their read-back, and the configuration shortcut rkowrap_nmg.
 * Every record is checked against the limits of what it is stored in before anything changes.
 */
#include "si.h"

#include "rko/fmt.h"

#include <string.h>

namespace {

/* alarms of each element: failed, complete */
constexpr U16 kAlGenFail = 64, kAlGenOk = 65, kAlUsapFail = 66, kAlUsapOk = 67,
              kAlNsapFail = 68, kAlNsapOk = 69, kAlCirFail = 70, kAlCirOk = 71,
              kAlRoutFail = 72, kAlRoutOk = 73, kAlDelRoutFail = 74, kAlDelRoutOk = 75;
constexpr U32 kTrcCirCfg = 16384;
constexpr U32 kOptRmtUsrUnav = 0x08;

struct Sizes {
    U16 saps, nsaps;
};
// The release must name the same sizes as the allocation, so they are kept apart from siCp.genCfg,
// and freeLists sets them back to zero.
Sizes allocated; /* list sizes as allocated, for their release */

S16 getSBuf(Size size, void **p)
{
    Data *d = nullptr;
    S16 r = SGetSBuf(siInit.region, siInit.pool, &d, size);
    *p = d;
    // A success that delivers no buffer is turned into a failure, so callers need to test the
    // return code alone.
    return (r == ROK && d == nullptr) ? RFAILED : r;
}

void putSBuf(void *p, Size size)
{
    // Null is ignored, which lets freeSap and freeLists pass on pointers that were not allocated.
    if (p != nullptr)
        SPutSBuf(siInit.region, siInit.pool, static_cast<Data *>(p), size);
}

// A count of zero still gives room for one pointer, so the allocation is not of size zero.
// Allocation and release both go through here and so agree on the size.
Size listSize(U16 n) { return static_cast<Size>(sizeof(SiCb *) * (n == 0 ? 1 : n)); }

// The name comes from a fixed field of the request. A zero must be found inside the field before
// the name may be used as a string.
bool nameTerminated(const char *name, U32 len)
{
    for (U32 i = 0; i < len; i++)
        if (name[i] == 0)
            return true;
    return false;
}

/* `length` ASCII hexadecimal digits into packed digits: false when one is not a digit */
bool packDigits(const SiAddrs &in, U8 *out, U32 outLen)
{
    // The limit keeps the digits and their closing zero inside the 21 octets of the local array.
    if (in.length > 20)
        return false;
    U8 digits[21];
    for (U32 i = 0; i < in.length; i++) {
        U8 v;
        // The converted value in v is not used; the call serves as the digit test, and the
        // character itself is copied.
        if (!siIsANumber(&v, static_cast<char>(in.strg[i]), 16))
            return false;
        digits[i] = in.strg[i];
    }
    // siAscAdrToBcd is given no length, so the zero marks where the digits end. Up to this point
    // out is untouched, so a refused address leaves the caller's copy as it was.
    digits[in.length] = 0;
    memset(out, 0, outLen);
    siAscAdrToBcd(digits, out);
    return true;
}

S16 invalid(S16 element, U32 alarmCir, U16 alarm)
{
    SLogError(2, 56, element, "SiMiLsiCfgReq() Failed, invalid request ");
    siGenAlarm(alarmCir, alarm);
    return RFAILED;
}

void freeCir(SiCirCb *cir)
{
    // The counters go first, because their pointer is read from the block released next.
    putSBuf(cir->sts, sizeof(SiCirSts));
    putSBuf(cir, sizeof(SiCirCb));
}

void freeSap(SiCb *cb)
{
    // User SAPs and network SAPs of type 1 have no counters; their sts is null from the clearing
    // at creation, and putSBuf passes over it.
    putSBuf(cb->sts, sizeof(SiNSAPSts));
    putSBuf(cb, sizeof(SiCb));
}

void freeLists()
{
    SiCb **const lists[3] = {siSapLstPtr, cbMLstPtr, cbSLstPtr};
    for (SiCb **lst : lists) {
        if (lst == nullptr)
            continue;
        // Which list this is decides the count: the user list has its own, the two network lists
        // share one.
        U16 n = lst == siSapLstPtr ? allocated.saps : allocated.nsaps;
        for (U16 i = 0; i < n; i++)
            if (lst[i] != nullptr)
                freeSap(lst[i]);
    }
    putSBuf(siSapLstPtr, listSize(allocated.saps));
    putSBuf(cbMLstPtr, listSize(allocated.nsaps));
    putSBuf(cbSLstPtr, listSize(allocated.nsaps));
    // Cleared pointers and zero counts make a second call harmless: the loop skips null lists and
    // putSBuf ignores them.
    siSapLstPtr = cbMLstPtr = cbSLstPtr = nullptr;
    allocated = Sizes{0, 0};
}

// ---- general configuration

void changeable(const SiGenCfg &c)
{
    // If the system information can't be read, the options stay as they were, which is zero on the
    // first configuration since genCfg has just cleared siCp.
    SSysInfo si;
    if (SGetSysInfo(&si) == ROK)
        siCp.options = si.options;
    SiGenCfg &g = siCp.genCfg;
    g.traceFlags = c.traceFlags;
    g.sccpSup = c.sccpSup;
    g.ituUCICs = c.ituUCICs;
    g.clli = c.clli;
    g.qzmonTimeout = c.qzmonTimeout;
    g.igPassAlng = c.igPassAlng;
    g.extElmts = c.extElmts;
    g.rawMsgs = c.rawMsgs;
    g.oneCGB = c.oneCGB;
    g.rmtUsrUnavl = c.rmtUsrUnavl;
    g.grpResetEvent = c.grpResetEvent;
    g.slsFromCICs = c.slsFromCICs;
    g.spare1 = c.spare1;
    g.dsblRmtUsrUnavl = c.dsblRmtUsrUnavl;
    g.restartT7 = c.restartT7;
    g.disableACL = c.disableACL;
    g.spare2 = c.spare2;
    memcpy(g.cirGrTmr, c.cirGrTmr, sizeof g.cirGrTmr);
    /* the codec keeps its own copy of the settings it reads while coding */
    mfSetGenCfg(g.traceFlags, g.extElmts, g.rawMsgs);
}

// The first request stores everything, allocates the SAP lists, registers the timers and sets
// cfgDone; a later one goes through changeable() alone. The SAP, circuit and route counts thus
// stay as first configured, in step with the lists allocated from them.
S16 genCfg(U8 *rec)
{
    SiGenCfg c;
    siGetGenCfg(rec, &c);
    // The timer resolution is checked on the first request alone, as a repeated one does not use
    // it.
    if (c.clli.length > 20 || c.sm.selector > 2 || (!siInit.cfgDone && c.timeRes <= 0))
        return invalid(STGEN, 0, kAlGenFail);
    if (siInit.cfgDone) {
        SLogError(2, 33, 0, "Duplicate GENCFG request, just updating changeable fields");
        changeable(c);
        return ROK;
    }
    // Clearing must come before changeable(), which already writes part of siCp.
    memset(&siCp, 0, sizeof siCp);
    changeable(c);
    SiGenCfg &g = siCp.genCfg;
    g.nmbSaps = c.nmbSaps;
    g.nmbNSaps = c.nmbNSaps;
    g.nmbCirGrp = c.nmbCirGrp;
    g.nmbRouts = c.nmbRouts;
    g.nmbCir = c.nmbCir;
    g.nmbCalRef = c.nmbCalRef;
    g.opc = c.opc;
    g.poolTrUpper = c.poolTrUpper;
    g.poolTrLower = c.poolTrLower;
    g.timeRes = c.timeRes;
    memcpy(g.qCong, c.qCong, sizeof g.qCong);
    memcpy(g.mCong, c.mCong, sizeof g.mCong);
    g.sm = c.sm;
    // Accounting records and message traces are also sent through this post, with this layer as
    // the source.
    Pst &lm = siInit.lmPst;
    memset(&lm, 0, sizeof lm);
    lm.dstProcId = c.sm.dstProcId;
    lm.dstEnt = c.sm.dstEnt;
    lm.dstInst = c.sm.dstInst;
    lm.prior = c.sm.prior;
    lm.route = c.sm.route;
    lm.region = c.sm.region;
    lm.pool = c.sm.pool;
    lm.selector = c.sm.selector;
    lm.srcProcId = siInit.procId;
    lm.srcEnt = siInit.ent;
    lm.srcInst = siInit.inst;
    siInit.usta = 1;

    // The three lists stay in local pointers until all are obtained. A failure gives back the
    // earlier ones and leaves the global list pointers unchanged.
    void *p[3] = {nullptr, nullptr, nullptr};
    struct {
        U16 n;
        ErrCode err;
        const char *text;
    } lists[3] = {{g.nmbSaps, 35, "SiMiLsiCfgReq() Failed, SGetSMem failed"},
                  {g.nmbNSaps, 36, "SiMiLsiCfgReq() Failed, SGetSBuf failed"},
                  {g.nmbNSaps, 37, "SiMiLsiCfgReq() Failed, SGetSBuf failed"}};
    for (int i = 0; i < 3; i++) {
        S16 r = getSBuf(listSize(lists[i].n), &p[i]);
        if (r != ROK) {
            SLogError(1, lists[i].err, r, lists[i].text);
            for (int j = 0; j < i; j++)
                putSBuf(p[j], listSize(lists[j].n));
            siGenAlarm(0, kAlGenFail);
            return RFAILED;
        }
        // A null entry means a free SAP number, which is what nsapCfg and usapCfg test for.
        memset(p[i], 0, listSize(lists[i].n));
    }
    siSapLstPtr = static_cast<SiCb **>(p[0]);
    cbMLstPtr = static_cast<SiCb **>(p[1]);
    cbSLstPtr = static_cast<SiCb **>(p[2]);
    allocated = Sizes{g.nmbSaps, g.nmbNSaps};

    PFS16 ticks[3] = {siPrcCirTq, siPrcConTq, siPrcCirGrpTq};
    // The three ticks share one resolution. If the third registration fails, the first two are
    // withdrawn and the lists released, and error 40 is logged (38 + 2).
    for (int i = 0; i < 3; i++) {
        S16 r = SRegTmr(siInit.ent, siInit.inst, g.timeRes, ticks[i]);
        if (r != ROK) {
            SLogError(1, static_cast<ErrCode>(38 + i), r, "SiMiLsiCfgReq() Failed, SRegTmr failed");
            for (int j = 0; j < i; j++)
                SDeregTmr(siInit.ent, siInit.inst, g.timeRes, ticks[j]);
            freeLists();
            siGenAlarm(0, kAlGenFail);
            return RFAILED;
        }
    }
    siInitWheels();
    siInitLst(&siCirCp);
    siInitInstLst(&siInstCp);
    siResetInstIds();
    // Set last, so that after a failure above the next general configuration takes the full path
    // again instead of being treated as a duplicate.
    siInit.cfgDone = 1;
    siGenAlarm(0, kAlGenOk);
    return ROK;
}

// ---- network SAPs

S16 nsapCfg(U8 *img, U8 *rec)
{
    // Read as signed: a number of 0x8000 or more turns negative and is refused by the range check
    // below.
    S16 sapNum = static_cast<S16>(siImgU16(img, SI_HDR_ELMNTINST1));
    SiNSAPCfg c;
    siGetNSAPCfg(rec, &c);
    // Without a database name the switch type has to select the protocol variant, so it must then
    // be in range. With a name it is not checked here.
    bool emptyName = c.database[0] == 0;
    if (!nameTerminated(c.database, sizeof c.database) || c.selector > 2 ||
        (emptyName && (c.swtch < 0 || c.swtch >= SI_NMB_SWTCH)))
        return invalid(STNSAP, static_cast<U32>(sapNum), kAlNsapFail);
    if (c.sapType != 0 && c.sapType != 1) {
        SLogError(2, 49, sapNum, "SiMiLsiCfgReq() Failed, Invalid STNSAP type");
        siGenAlarm(static_cast<U32>(sapNum), kAlNsapFail);
        return RFAILED;
    }
    bool mtp3 = c.sapType == 0;
    // MTP3 SAPs (type 0) and those of type 1 have separate lists, so the same number may be in use
    // once in each.
    SiCb **lst = mtp3 ? cbMLstPtr : cbSLstPtr;
    if (sapNum < 0 || sapNum >= siCp.genCfg.nmbNSaps) {
        SLogError(2, mtp3 ? 44 : 47, sapNum, "SiMiLsiCfgReq() Failed, Invalid STNSAP id");
        siGenAlarm(static_cast<U32>(sapNum), kAlNsapFail);
        return RFAILED;
    }
    // Service information octet: the subservice field in the top two bits, the service indicator
    // below, 5 for ISUP or 13 for BICC. An ssf of 2 gives 133 for ISUP and 141 for BICC.
    SrvInfo sio = static_cast<SrvInfo>(c.ssf << 6 | (siIsBicc(c.swtch) ? 13 : 5));
    // A repeated type 1 SAP is refused. A repeated MTP3 SAP gets its service information renewed
    // and keeps all else, its post and variant included.
    if (lst[sapNum] != nullptr) {
        if (!mtp3) {
            SLogError(2, 47, sapNum, "SiMiLsiCfgReq() Failed, Invalid STNSAP id");
            siGenAlarm(static_cast<U32>(sapNum), kAlNsapFail);
            return RFAILED;
        }
        SLogError(2, 44, sapNum, "Duplicate NSAP id, updating changeable fields");
        lst[sapNum]->srvInfo = sio;
        return ROK;
    }
    void *p = nullptr;
    S16 r = getSBuf(sizeof(SiCb), &p);
    if (r != ROK) {
        SLogError(1, mtp3 ? 45 : 48, r, "SiMiLsiCfgReq() Failed, SGetSBuf failed in STNSAP");
        siGenAlarm(static_cast<U32>(sapNum), kAlNsapFail);
        return RFAILED;
    }
    SiCb *cb = static_cast<SiCb *>(p);
    memset(cb, 0, sizeof *cb);
    // Counters exist for MTP3 SAPs alone. On the others sts stays null, and siMsgCount returns
    // without counting.
    if (mtp3) {
        void *s = nullptr;
        r = getSBuf(sizeof(SiNSAPSts), &s);
        if (r != ROK) {
            SLogError(1, 46, r, "SiMiLsiCfgReq() Failed, SGetSBuf failed in STNSAP");
            freeSap(cb);
            siGenAlarm(static_cast<U32>(sapNum), kAlNsapFail);
            return RFAILED;
        }
        cb->sts = static_cast<SiNSAPSts *>(s);
        memset(cb->sts, 0, sizeof *cb->sts);
    }
    cb->srvInfo = sio;
    cb->overRide = 0xFF; /* none until a sender names the circuit's network indicator */
    // suId is this layer's own number for the SAP, its index in the list; spId is the number given
    // in the record for the other end.
    cb->suId = sapNum;
    cb->spId = c.spId;
    Pst &pst = cb->pst;
    pst.dstProcId = c.dstProcId;
    pst.dstEnt = c.dstEnt;
    pst.dstInst = c.dstInst;
    pst.prior = c.prior;
    pst.route = c.route;
    pst.selector = c.selector;
    pst.region = c.mem.region;
    pst.pool = c.mem.pool;
    pst.srcProcId = siInit.procId;
    pst.srcEnt = siInit.ent;
    pst.srcInst = siInit.inst;
    cb->cbCfg.swtch = c.swtch;
    cb->cbCfg.sapType = c.sapType;
    cb->cbCfg.numResInd = c.numResInd;
    const char *name = "";
    // The variant is bound before the SAP enters the list, so a failure can free the block without
    // leaving a pointer to it behind. siBindDb hands back the name for the log text.
    if (siBindDb(cb, c.database, c.swtch, &name) != ROK) {
        char text[96];
        rko_snformat(text, sizeof text, "SiMiLsiCfgReq() Failed, protocol variant <%s> not loaded",
                     name);
        SLogError(2, 44, sapNum, text);
        freeSap(cb);
        siGenAlarm(static_cast<U32>(sapNum), kAlNsapFail);
        return RFAILED;
    }
    // One global for the whole layer: each newly configured SAP, network or user, overwrites it,
    // while a repeated request leaves it alone.
    siBiccVariant = siIsBicc(c.swtch) ? 1 : 0;
    lst[sapNum] = cb;
    siGenAlarm(static_cast<U32>(sapNum), kAlNsapOk);
    return ROK;
}

// ---- user SAPs

void usapChangeable(SiCb *cb, const SiSAPCfg &c)
{
    // Used for a new SAP and for a repeated request alike, so it writes just the fields that may
    // change in service. The switch type, the priority and the post are set in usapCfg when the
    // SAP is created.
    SiSAPCfg &s = cb->sapCfg;
    s.wcRout = c.wcRout;
    // Zeroed first so that octets which neither branch below writes do not keep part of an earlier
    // mask.
    memset(s.wcMask, 0, sizeof s.wcMask);
    if (!c.wcRout)
        memset(s.wcMask, 0xFF, 20);
    else
        siAscMaskToBcd(reinterpret_cast<const U8 *>(c.wcMask), reinterpret_cast<U8 *>(s.wcMask));
    s.sidIns = c.sidIns;
    s.sidVer = c.sidVer;
    memset(&s.sid, 0, sizeof s.sid);
    // The result is not tested, because usapCfg has already packed the same digits into a scratch
    // buffer and refused the request if that failed.
    packDigits(c.sid, s.sid.strg, sizeof s.sid.strg);
    // The length is kept in octets, two digits each, rounded up: 7 digits give 4 octets with
    // sidOddEven 1. The read-back needs both to return 7.
    s.sid.length = static_cast<U8>((c.sid.length + 1) / 2);
    cb->sidOddEven = c.sid.length & 1;
    s.natAddrInd = c.natAddrInd;
    s.sidNPlan = c.sidNPlan;
    s.sidPresInd = c.sidPresInd;
    s.maxLenU2U = c.maxLenU2U;
    s.incSidPresRes = c.incSidPresRes;
    s.sidPresRes = c.sidPresRes;
    s.reqOpt = c.reqOpt;
    s.allCallMod = c.allCallMod;
    memcpy(s.tmr, c.tmr, sizeof s.tmr);
}

S16 usapCfg(U8 *img, U8 *rec)
{
    S16 sapNum = static_cast<S16>(siImgU16(img, SI_HDR_ELMNTINST1));
    SiSAPCfg c;
    siGetSAPCfg(rec, &c);
    // Receives a trial packing whose result is dropped; it proves the identity's digits before
    // anything is stored.
    U8 scratch[20];
    bool emptyName = c.database[0] == 0;
    if (!nameTerminated(c.database, sizeof c.database) || c.selector > 2 ||
        (emptyName && (c.swtch < 0 || c.swtch >= SI_NMB_SWTCH)) ||
        !packDigits(c.sid, scratch, sizeof scratch))
        return invalid(STISAP, static_cast<U32>(sapNum), kAlUsapFail);
    if (sapNum < 0 || sapNum >= siCp.genCfg.nmbSaps) {
        SLogError(2, 41, sapNum, "SiMiLsiCfgReq() Failed, Invalid STISAP id");
        siGenAlarm(static_cast<U32>(sapNum), kAlUsapFail);
        return RFAILED;
    }
    if (siSapLstPtr[sapNum] != nullptr) {
        SLogError(2, 41, sapNum, "Duplicate USAP id, updating changeable fields");
        // A repeated request renews these fields alone. Other switch, priority, route or memory
        // values in it are not taken over, though the request is confirmed.
        usapChangeable(siSapLstPtr[sapNum], c);
        return ROK;
    }
    void *p = nullptr;
    S16 r = getSBuf(sizeof(SiCb), &p);
    if (r != ROK) {
        SLogError(1, 42, r, "SiMiLsiCfgReq() Failed, SGetSBuf failed in STISAP");
        siGenAlarm(static_cast<U32>(sapNum), kAlUsapFail);
        return RFAILED;
    }
    SiCb *cb = static_cast<SiCb *>(p);
    memset(cb, 0, sizeof *cb);
    usapChangeable(cb, c);
    // Unlike a network SAP, a user SAP takes no address of its other end from the record. The
    // destination starts as PROCIDMATE with entity and instance 0xFF, and suId as 0.
    cb->suId = 0;
    cb->spId = sapNum;
    Pst &pst = cb->pst;
    pst.dstProcId = PROCIDMATE;
    pst.dstEnt = 0xFF;
    pst.dstInst = 0xFF;
    pst.srcProcId = siInit.procId;
    pst.srcEnt = siInit.ent;
    pst.srcInst = siInit.inst;
    pst.prior = c.prior;
    pst.route = c.route;
    pst.selector = c.selector;
    pst.region = c.mem.region;
    pst.pool = c.mem.pool;
    cb->sapCfg.swtch = c.swtch;
    cb->sapCfg.prior = c.prior;
    cb->sapCfg.route = c.route;
    cb->sapCfg.selector = c.selector;
    cb->sapCfg.mem = c.mem;
    const char *name = "";
    if (siBindDb(cb, c.database, c.swtch, &name) != ROK) {
        char text[96];
        rko_snformat(text, sizeof text, "SiMiLsiCfgReq() Failed, protocol variant <%s> not loaded",
                     name);
        SLogError(2, 44, sapNum, text);
        freeSap(cb);
        siGenAlarm(static_cast<U32>(sapNum), kAlUsapFail);
        return RFAILED;
    }
    siBiccVariant = siIsBicc(c.swtch) ? 1 : 0;
    siSapLstPtr[sapNum] = cb;
    siGenAlarm(static_cast<U32>(sapNum), kAlUsapOk);
    return ROK;
}

// ---- circuits

S16 cirCfg(U8 *rec)
{
    SiCirCfg c;
    siGetCirCfg(rec, &c);
    U8 scratch[20];
    // The trunk group number's length is checked in any case, its digits only when nonSS7Con is
    // set, since they are stored only then.
    if (c.clli.length > 20 || c.outTrkGrpN.length > 20 ||
        (c.nonSS7Con && !packDigits(c.outTrkGrpN, scratch, sizeof scratch)))
        return invalid(STICIR, c.cirId, kAlCirFail);
    // The log's reason is 16 bits wide, so a higher circuit id shows its low half there: 70000 is
    // logged as 4464. The alarm carries the full id.
    Reason low = static_cast<Reason>(c.cirId & 0xFFFF);
    /* the layer's walks over its circuits go by id from 1 to the circuits configured; a point
     * code has 24 bits at most */
    if (c.cirId == 0 || c.cirId > siCp.genCfg.nmbCir) {
        SLogError(2, 51, low, "SiMiLsiCfgReq() Failed, STICIR circuit out of range ");
        siGenAlarm(c.cirId, kAlCirFail);
        return RFAILED;
    }
    if (c.dpc > 0xFFFFFF || c.altOpc > 0xFFFFFF) {
        SLogError(2, 51, low, "SiMiLsiCfgReq() Failed, STICIR point code beyond 24 bits ");
        siGenAlarm(c.cirId, kAlCirFail);
        return RFAILED;
    }
    // The circuit's own originating point code, or the general one when the record gives 0.
    U32 opc = c.altOpc != 0 ? c.altOpc : siCp.genCfg.opc;
    SiCirCb *cir = siFindCirById(c.cirId);
    bool isNew = cir == nullptr;
    if (!isNew) {
        SLogError(2, 52, low, "CIR already configured, updating changeable fields ");
    } else {
        // The count is checked for new circuits only, before anything is allocated, so updating a
        // circuit still works when the table is full.
        if (siCp.cirCnt + 1 > siCp.genCfg.nmbCir) {
            SLogError(2, 51, low, "SiMiLsiCfgReq() Failed, STICIR circuit out of range ");
            siGenAlarm(c.cirId, kAlCirFail);
            return RFAILED;
        }
        void *p = nullptr, *s = nullptr;
        S16 r = getSBuf(sizeof(SiCirCb), &p);
        if (r == ROK) {
            // A circuit needs both its block and its counters. If the second allocation fails the
            // first is given back, and nothing has been counted or linked yet.
            r = getSBuf(sizeof(SiCirSts), &s);
            if (r != ROK) {
                putSBuf(p, sizeof(SiCirCb));
                SLogError(1, 54, r, "SiMiLsiCfgReq() Failed, SGetSBuf failed in STICIR");
            }
        } else {
            SLogError(1, 53, r, "SiMiLsiCfgReq() Failed, SGetSBuf failed in STICIR");
        }
        if (r != ROK) {
            siGenAlarm(c.cirId, kAlCirFail);
            return RFAILED;
        }
        cir = static_cast<SiCirCb *>(p);
        memset(cir, 0, sizeof *cir);
        cir->sts = static_cast<SiCirSts *>(s);
        memset(cir->sts, 0, sizeof *cir->sts);
        cir->id = SI_CIR_ID;
        siCp.cirCnt++;
        memset(&cir->key, 0, sizeof cir->key);
        // The three keys identify the circuit by its id, by circuit code with both point codes,
        // and by the point codes alone. They must be complete before siAddCir links the block.
        cir->key.k1.cirId = c.cirId;
        cir->key.k2.cic = c.cic;
        cir->key.k2.opc = opc;
        cir->key.k2.dpc = c.dpc;
        cir->key.k3.opc = opc;
        cir->key.k3.dpc = c.dpc;
        cir->calProcStat = 12;
    }
    // Decides whether this end controls the circuit: 0 for no, 1 for yes, 2 by the point codes.
    // With another value cirCtl keeps what it had, zero on a new circuit.
    switch (c.typeCntrl) {
    case 0:
        cir->cirCtl = 0;
        break;
    case 1:
        cir->cirCtl = 1;
        break;
    case 2: {
        bool even = (c.cic & 1) == 0;
        // The exchange with the higher point code controls the even circuit codes, the other the
        // odd ones. With own code 100 and destination 50, circuit code 4 gives 1 and 5 gives 0;
        // with the codes exchanged it is the reverse.
        cir->cirCtl = (siCp.genCfg.opc > c.dpc) ? even : !even;
        break;
    }
    default:
        break;
    }
    // User SAP 0 alone is looked at. If it exists with a state other than 1, the circuit starts
    // under flow control; if it is not configured, flow control stays off.
    SiCb *usap0 = (siSapLstPtr != nullptr && siCp.genCfg.nmbSaps > 0) ? siSapLstPtr[0] : nullptr;
    cir->flwCntrl = (usap0 != nullptr && usap0->state != 1) ? 1 : 0;
    if (isNew && cir->flwCntrl)
        cir->rmtUsrUnav = ((siCp.options & kOptRmtUsrUnav) || siCp.genCfg.rmtUsrUnavl) ? 1 : 0;
    cir->resFlag = 0;
    cir->swtch = c.swtch;
    // Timers still running must be stopped before cmInitTimers wipes their entries, or they could
    // no longer be found to stop. A new circuit has none.
    if (!isNew)
        siStopCirTmrs(cir);
    cmInitTimers(cir->timers, SI_MAX_TMRS);
    SiCirCfg &k = cir->cfg;
    k.cirId = c.cirId;
    k.cic = c.cic;
    k.swtch = c.swtch;
    // Holds the point code in effect, not the one sent: a record with altOpc 0 reads back with the
    // general point code.
    k.altOpc = opc;
    k.dpc = c.dpc;
    k.typeCntrl = c.typeCntrl;
    k.cirType = c.cirType;
    k.bearProf = c.bearProf;
    k.groupChars = c.groupChars;
    k.contReq = c.contReq;
    memcpy(k.cirTmr, c.cirTmr, sizeof k.cirTmr);
    k.nonSS7Con = c.nonSS7Con;
    cir->nonSS7Con = c.nonSS7Con;
    k.ssf = c.ssf;
    k.clli = c.clli;
    /* the trunk group number's length is kept as its digit count, the digits packed */
    memset(&k.outTrkGrpN, 0, sizeof k.outTrkGrpN);
    if (c.nonSS7Con) {
        packDigits(c.outTrkGrpN, k.outTrkGrpN.strg, sizeof k.outTrkGrpN.strg);
        k.outTrkGrpN.length = c.outTrkGrpN.length;
    }
    // Linked last, once the keys and the configuration are filled in. A known circuit is already
    // in the lists, and adding it again would link it twice.
    if (isNew)
        siAddCir(&siCirCp, cir);
    // Success is reported by alarm only under this trace flag, unlike SAPs and routes. The
    // confirmation to the layer manager goes out either way.
    if (siCp.genCfg.traceFlags & kTrcCirCfg)
        siGenAlarm(c.cirId, kAlCirOk);
    return ROK;
}

// ---- routes

/* a route's address as stored: packed digits, length in digits */
bool routAddr(const SiRoutCfg &c, SiAddrs *out)
{
    memset(out, 0, sizeof *out);
    if (!packDigits(c.addr, out->strg, sizeof out->strg))
        return false;
    out->length = c.addr.length;
    return true;
}

S16 routCfg(U8 *rec)
{
    SiRoutCfg c;
    siGetRoutCfg(rec, &c);
    SiAddrs a;
    // An empty address is refused, and nmbDpc must lie from 0 to 10. Route alarms carry the number
    // of routes held, as a route has no number of its own.
    if (c.addr.length == 0 || c.nmbDpc < 0 || c.nmbDpc > 10 || !routAddr(c, &a))
        return invalid(STROUT, siRoutRoot.entries, kAlRoutFail);
    if (siRoutRoot.entries + 1u > siCp.genCfg.nmbRouts) {
        /* the log's reason: the word the address's spare octets 1 and 2 hold, as logged before */
        SLogError(2, 55, static_cast<Reason>(c.addr.spare[1] << 8 | c.addr.spare[2]),
                  "SiMiLsiCfgReq() Failed, STROUT route out of range ");
        siGenAlarm(siRoutRoot.entries, kAlRoutFail);
        return RFAILED;
    }
    // The ASCII digits are replaced by their packed form before insertion; delRoutCfg packs its
    // address the same way so that the two can match.
    c.addr = a;
    if (siInsRout(&c) != ROK) {
        siGenAlarm(siRoutRoot.entries, kAlRoutFail);
        return RFAILED;
    }
    siGenAlarm(siRoutRoot.entries, kAlRoutOk);
    return ROK;
}

S16 delRoutCfg(U8 *rec)
{
    SiRoutCfg c;
    siGetRoutCfg(rec, &c);
    SiAddrs a;
    if (!routAddr(c, &a))
        return invalid(STDELROUT, siRoutRoot.entries, kAlDelRoutFail);
    // No result is looked at: once the address is well formed the request succeeds, whatever
    // siDelRout found.
    siDelRout(&a);
    siGenAlarm(siRoutRoot.entries, kAlDelRoutOk);
    return ROK;
}

// ---- read-back: the record as the request carried it, walked into its struct, the fields the
// layer keeps set by name from what it holds, and walked back

/* The fields of a SAP record that the layer keeps in its post toward the SAP's other end. */
void putPost(const Pst &p, U8 *prior, U8 *route, U8 *selector, SiMemId *mem)
{
    *prior = p.prior;
    *route = p.route;
    *selector = p.selector;
    mem->region = p.region;
    mem->pool = p.pool;
}

// Rewrites the record inside the request's own image, which SiMiLsiCfgReq then sends back as the
// confirmation. Fields not set below return as the requester sent them.
S16 readBack(U8 *img, U8 *rec, S16 elmnt)
{
    if (!siInit.cfgDone)
        return RFAILED;
    switch (elmnt) {
    case STGEN: {
        SiGenCfg sent;
        siGetGenCfg(rec, &sent);
        // Starts from the stored configuration, not from the request; the trace flags are the
        // exception and return as sent.
        SiGenCfg c = siCp.genCfg;
        c.traceFlags = sent.traceFlags;
        /* sm: the fields the layer uses, from its post toward the layer manager */
        const Pst &lm = siInit.lmPst;
        c.sm = sent.sm;
        c.sm.dstProcId = lm.dstProcId;
        c.sm.dstEnt = lm.dstEnt;
        c.sm.dstInst = lm.dstInst;
        c.sm.prior = lm.prior;
        c.sm.route = lm.route;
        c.sm.region = lm.region;
        c.sm.pool = lm.pool;
        c.sm.selector = lm.selector;
        siPutGenCfg(&c, rec);
        return ROK;
    }
    case STNSAP: {
        SiNSAPCfg c;
        siGetNSAPCfg(rec, &c);
        S16 sapNum = static_cast<S16>(siImgU16(img, SI_HDR_ELMNTINST1));
        // The SAP type in the request selects the list, so it must be filled in even for a
        // read-back; a value other than 0 or 1 fails.
        SiCb **lst = c.sapType == 0 ? cbMLstPtr : c.sapType == 1 ? cbSLstPtr : nullptr;
        if (lst == nullptr || sapNum < 0 || sapNum >= siCp.genCfg.nmbNSaps || lst[sapNum] == nullptr)
            return RFAILED;
        const SiCb *cb = lst[sapNum];
        c.swtch = cb->cbCfg.swtch;
        c.spId = cb->spId;
        // Undoes the shift made at configuration: 133 gives back ssf 2.
        c.ssf = static_cast<U8>(cb->srvInfo >> 6);
        c.dstEnt = cb->pst.dstEnt;
        c.dstInst = cb->pst.dstInst;
        c.dstProcId = cb->pst.dstProcId;
        c.sapType = cb->cbCfg.sapType;
        c.numResInd = cb->cbCfg.numResInd;
        putPost(cb->pst, &c.prior, &c.route, &c.selector, &c.mem);
        siPutNSAPCfg(&c, rec);
        return ROK;
    }
    case STISAP: {
        S16 sapNum = static_cast<S16>(siImgU16(img, SI_HDR_ELMNTINST1));
        if (sapNum < 0 || sapNum >= siCp.genCfg.nmbSaps || siSapLstPtr[sapNum] == nullptr)
            return RFAILED;
        const SiCb *cb = siSapLstPtr[sapNum];
        const SiSAPCfg &s = cb->sapCfg;
        SiSAPCfg c;
        siGetSAPCfg(rec, &c);
        c.swtch = s.swtch;
        c.wcRout = s.wcRout;
        c.sidIns = s.sidIns;
        c.sidVer = s.sidVer;
        /* the digits as configured: the stored octets' digit count, less the odd filler */
        c.sid.length = static_cast<U8>(s.sid.length * 2 - (cb->sidOddEven ? 1 : 0));
        c.natAddrInd = s.natAddrInd;
        c.sidNPlan = s.sidNPlan;
        c.sidPresInd = s.sidPresInd;
        c.maxLenU2U = s.maxLenU2U;
        c.incSidPresRes = s.incSidPresRes;
        c.sidPresRes = s.sidPresRes;
        c.reqOpt = s.reqOpt;
        c.allCallMod = s.allCallMod;
        memcpy(c.tmr, s.tmr, sizeof c.tmr);
        putPost(cb->pst, &c.prior, &c.route, &c.selector, &c.mem);
        siPutSAPCfg(&c, rec);
        return ROK;
    }
    case STICIR: {
        SiCirCfg c;
        siGetCirCfg(rec, &c);
        // The circuit is found by the id in the record; the element instance numbers of the header
        // play no part here.
        SiCirCb *cir = siFindCirById(c.cirId);
        if (cir == nullptr)
            return RFAILED;
        const SiCirCfg &k = cir->cfg;
        c.cirId = k.cirId;
        c.cic = k.cic;
        c.altOpc = k.altOpc;
        c.dpc = k.dpc;
        c.typeCntrl = k.typeCntrl;
        c.cirType = k.cirType;
        c.bearProf = k.bearProf;
        c.groupChars = k.groupChars;
        c.contReq = k.contReq;
        c.nonSS7Con = k.nonSS7Con;
        c.ssf = k.ssf;
        memcpy(c.cirTmr, k.cirTmr, sizeof c.cirTmr);
        // Length and signals are copied one by one so that the address's spare octets stay as the
        // request carried them.
        c.clli.length = k.clli.length;
        memcpy(c.clli.strg, k.clli.strg, sizeof c.clli.strg);
        if (k.nonSS7Con)
            c.outTrkGrpN.length = k.outTrkGrpN.length;
        siPutCirCfg(&c, rec);
        return ROK;
    }
    // Routes are not looked up: the record goes back unchanged, whether or not such a route
    // exists.
    case STROUT:
        return ROK;
    default:
        return RFAILED;
    }
}

} // namespace

S16 SiMiLsiCfgReq(Pst *pst, U8 *img)
{
    // The image must name this entity and instance and be a configuration request. A refusal here
    // is logged but raises no alarm.
    if (img == nullptr || img[SI_HDR_ENT] != siInit.ent || img[SI_HDR_INST] != siInit.inst ||
        img[SI_HDR_MSGTYPE] != SI_TCFG) {
        SLogError(2, 832, 0, "SiMiLsiCfgReq() Failed, invalid header");
        return RFAILED;
    }
    S16 elmnt = static_cast<S16>(siImgU16(img, SI_HDR_ELMNT));
    U8 *rec = img + SI_REC_OFF;
    S16 r;
    // A third element instance other than zero asks for a read-back instead of a change.
    if (siImgU16(img, SI_HDR_ELMNTINST3) != 0) {
        // readBack tests cfgDone itself, so even the general configuration can't be read before it
        // has been made.
        r = readBack(img, rec, elmnt);
    } else if (elmnt != STGEN && !siInit.cfgDone) {
        r = RFAILED;
    } else {
        switch (elmnt) {
        case STGEN:
            r = genCfg(rec);
            break;
        case STNSAP:
            r = nsapCfg(img, rec);
            break;
        case STISAP:
            r = usapCfg(img, rec);
            break;
        case STICIR:
            r = cirCfg(rec);
            break;
        case STROUT:
            r = routCfg(rec);
            break;
        case STDELROUT:
            r = delRoutCfg(rec);
            break;
        default:
            SLogError(2, 56, elmnt, "SiMiLsiCfgReq() Failed, invalid request ");
            r = RFAILED;
            break;
        }
    }
    // A failed request gets no confirmation; the return value is the caller's sign of it, besides
    // the log entries and alarms made on the way.
    if (r != ROK)
        return RFAILED;
    SiMiLsiCfgCfm(pst, img);
    return ROK;
}

// Wraps one bare record from a buffer in a management image and runs it through SiMiLsiCfgReq as
// if the layer manager had sent it. The two early returns, 3 for an unsupported element and
// RFAILED for a short buffer, leave *result untouched.
S16 rkowrap_nmg(S16 elemId, S16 element, Buffer *buffer, U16, S16 *result, U32 board)
{
    U32 size;
    switch (element) {
    case STGEN: size = sizeof(SiGenCfg); break;
    case STNSAP: size = sizeof(SiNSAPCfg); break;
    case STISAP: size = sizeof(SiSAPCfg); break;
    case STICIR: size = sizeof(SiCirCfg); break;
    case STROUT: size = sizeof(SiRoutCfg); break;
    default: return 3;
    }
    // The buffer must hold the whole struct from start to end, since the copy below takes the full
    // size whatever was meant to be filled in.
    if (buffer == nullptr || buffer->start < 0 || buffer->end - buffer->start < static_cast<S32>(size))
        return RFAILED;
    U8 img[SI_MNGMT_LEN];
    memset(img, 0, sizeof img);
    memcpy(img + SI_REC_OFF, buffer->buffer + buffer->start, size);
    img[SI_HDR_MSGTYPE] = SI_TCFG;
    img[SI_HDR_ENT] = ENTSI;
    // The board number serves as the instance, so it must match siInit.inst or the header check
    // refuses the image.
    img[SI_HDR_INST] = static_cast<U8>(board);
    siImgSetU16(img, SI_HDR_ELMNT, static_cast<U16>(element));
    // Only SAPs are numbered through the header; circuits and routes carry their identity in the
    // record.
    if (element == STNSAP || element == STISAP)
        siImgSetU16(img, SI_HDR_ELMNTINST1, static_cast<U16>(elemId));
    if (element == STGEN) {
        SiGenCfg g;
        siGetGenCfg(img + SI_REC_OFF, &g);
        // Whatever selector the caller gave is replaced by 2, the highest value genCfg accepts.
        g.sm.selector = 2;
        siPutGenCfg(&g, img + SI_REC_OFF);
    }
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.srcEnt = ENTSM;
    pst.dstEnt = ENTSI;
    pst.dstInst = static_cast<Inst>(board);
    pst.srcProcId = pst.dstProcId = SFndProcId();
    S16 r = SiMiLsiCfgReq(&pst, img);
    if (result != nullptr)
        *result = r;
    return r;
}

// Frees circuits, groups, routes and SAP lists, then clears the globals. The order matters:
// putSBuf takes region and pool from siInit, so siInit may be cleared only after the last release.
void siReset(void)
{
    if (siCirCp.chCp != nullptr) {
        HshLstCp *cp = siCirCp.chCp;
        for (U16 b = 0; b < cp->size; b++) {
            LstEnt *head = &cp->hl[b];
            // The lists are circular, and an empty one has its head pointing to itself. The first
            // entry is taken each time, so the loop relies on siDelCir to unlink it.
            while (head->next != head) {
                // Hash entries lie inside the circuit block; subtracting their offset gives the
                // start of the block.
                SiCirCb *cir = reinterpret_cast<SiCirCb *>(reinterpret_cast<U8 *>(head->next) -
                                                           cp->offset);
                siDelCir(&siCirCp, cir);
                // The call on the circuit is ended while the block still exists; the block is
                // released afterwards.
                if (cir->siCon != nullptr)
                    siConT31Exp(cir->siCon);
                freeCir(cir);
            }
        }
    }
    for (U16 b = 0; siGrpHlCp.hl != nullptr && b < siGrpHlCp.size; b++) {
        LstEnt *head = &siGrpHlCp.hl[b];
        // As with the circuits, the loop ends because siDelGrp takes the group out of the list.
        while (head->next != head)
            siDelGrp(reinterpret_cast<SiCirGrp *>(reinterpret_cast<U8 *>(head->next) -
                                                  siGrpHlCp.offset));
    }
    siFreeRoutes();
    freeLists();
    memset(&siCirCp, 0, sizeof siCirCp);
    memset(&siInstCp, 0, sizeof siInstCp);
    memset(&siGrpHlCp, 0, sizeof siGrpHlCp);
    memset(&siCp, 0, sizeof siCp);
    // This also clears cfgDone, so the next general configuration takes the full path. Entity and
    // instance are cleared too and must be set again before SiMiLsiCfgReq can match a header
    // against them.
    memset(&siInit, 0, sizeof siInit);
    siRunState = 0;
    siConnectionState = 4;
    globalspId = -1;
    siBiccVariant = 0;
    siResetInstIds();
    siInitWheels();
}
