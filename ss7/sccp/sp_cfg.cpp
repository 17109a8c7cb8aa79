/*
 * SCCP configuration: the general configuration (its "first" and "both" fields), user SAPs,
 * network SAPs (each bound to MTP3 when created), routes and address-map entries, each with
 * read-back, and deletion of routes and address-map entries.
 *
 * Every count in an image that sizes a walk (OPCs, concerned point codes, subsystems, masks,
 * digits) is checked before it is used, and a first general configuration that fails gives back
 * what it obtained, so the next one starts clean.
 */
#include "sp.h"
#include "sp_cl.h"
#include "sp_mng.h"
#include "sp_pdus.h"

#include "rko/fmt.h"
#include <string.h>

namespace {

// Access to image fields by octet offset. The lower-case s16 and s32 store a value and are not the
// types S16 and S32.
inline U16 g16(const U8 *i, U32 o) { return cmImgGetU16(i, o); }
inline U32 g32(const U8 *i, U32 o) { return cmImgGetU32(i, o); }
inline void s16(U8 *i, U32 o, U16 v) { cmImgSetU16(i, o, v); }
inline void s32(U8 *i, U32 o, U32 v) { cmImgSetU32(i, o, v); }

/* What the first general configuration obtained, so that a failure gives it back. */
struct Held {
    Data *p;
    Size size;
};
// A stack of what take() obtained, popped by spCfgRelease. One general configuration needs at most
// 15 entries: two SAP lists, two hash tables, seven sequence and three connection bucket arrays,
// and the adjacent point codes.
Held held[24];
U32 nHeld;

// Gets a zeroed block from the reserved pool and records it for spCfgRelease. err is the number
// reported on failure, and *out is then left alone. A block that finds no free record goes
// straight back, since nothing would release it later.
S16 take(Size size, U16 err, void **out)
{
    Data *d = nullptr;
    S16 r = SGetSBuf(spCb.spInit.region, spCb.spInit.pool, &d, size);
    if (r != ROK || d == nullptr || nHeld >= sizeof held / sizeof held[0]) {
        if (d != nullptr)
            SPutSBuf(spCb.spInit.region, spCb.spInit.pool, d, size);
        SError(err, r != ROK ? r : RFAILED);
        return RFAILED;
    }
    memset(d, 0, size);
    held[nHeld++] = {d, size};
    *out = d;
    return ROK;
}

/* A control block of a SAP, route or address: not given back by a failed general
 * configuration (they are made only once it succeeded). */
template <typename T> T *block(U16 err)
{
    Data *d = nullptr;
    S16 r = SGetSBuf(spCb.spInit.region, spCb.spInit.pool, &d, sizeof(T));
    if (r != ROK || d == nullptr) {
        SError(err, r != ROK ? r : RFAILED);
        return nullptr;
    }
    // Zeroing matters to the callers: pointers, counts and status bits they do not set start at 0,
    // and the rollback in nsapCfg relies on that for its counts and array pointers.
    memset(d, 0, sizeof(T));
    return reinterpret_cast<T *>(d);
}

// T must be the type that block() was called with, because its size is what goes back to the pool.
template <typename T> void unblock(T *p)
{
    SPutSBuf(spCb.spInit.region, spCb.spInit.pool, reinterpret_cast<Data *>(p), sizeof(T));
}

/* Working counts. */
U16 nRtes, nAddrs, nSaps, nNSaps, nAdj;

/* The wheels' ticks: each processes its wheel with the expiry function of the part that starts
 * its timers; until that part is there an expired timer is logged. */
void noExpiry(PTR, S16 evnt) { SLogError(4, 19000, evnt, "SCCP: timer expired with no handler"); }

// One function per wheel number, because a periodic timer function is given no argument that would
// name its wheel.
template <int W> S16 tick()
{
    // The handler is looked up at each tick, so a part may install its expiry function after the
    // timers are registered.
    spcm::cmPrcTmr(&spCb.tqCp[W], spCb.tq[W], spWheelExpiry[W] != nullptr ? spWheelExpiry[W] : noExpiry);
    return ROK;
}
// resOff is the image offset of the wheel's tick period, and err the number reported when the
// timer cannot be registered.
struct Wheel {
    U32 resOff;
    PFS16 fn;
    U16 err;
};
// The index is the wheel number used for tqCp, tq, spWheelExpiry and regd, so the order here must
// follow the order given at SpCb's tqCp.
const Wheel kWheels[7] = {
    {SP_GEN_SCLITIMERES, tick<0>, 19022},     {SP_GEN_SCLITIMERES + 2, tick<1>, 19023},
    {SP_GEN_SCLITIMERES + 4, tick<2>, 19024}, {SP_GEN_SCLITIMERES + 6, tick<3>, 19025},
    {SP_GEN_CONTIMERES, tick<4>, 19026},      {SP_GEN_FRZTIMERES, tick<5>, 19027},
    {SP_GEN_ASMBTIMERES, tick<6>, 19416},
};
// Which wheels have a registered timer, so that spCfgRelease cancels those and no others.
bool regd[7];

// Empties the wheels by clearing their slots. A timer still linked would be forgotten without
// being stopped, so this belongs to a first configuration, before control blocks with timers
// exist.
void resetWheels()
{
    for (CmTqCp &t : spCb.tqCp) {
        t.nxtEnt = 0;
        t.tmrLen = SP_TQ_LEN;
    }
    memset(spCb.tq, 0, sizeof spCb.tq);
}

/* The "both" fields of the general configuration: copied by every general configuration. */
struct Span {
    U32 off, len;
};
// Offsets count from the start of the image, while spCfg begins at the record; hence copyBoth
// subtracts SP_REC_OFF on the destination side alone. The spans add up to 85 octets, and whatever
// lies outside them keeps its first value.
const Span kBoth[] = {
    {SP_GEN_DEFROUTING, 2}, {SP_GEN_PCDISPFMT, 3}, {SP_GEN_DEFSCLITMR + 2, 2},
    {SP_GEN_DEFSCLITMR + 4, 24}, {SP_GEN_CONTHRESH, 4}, {SP_GEN_CONTMRS, 48},
    {SP_GEN_ALARMLEVEL, 2},
};

void copyBoth(const U8 *cfg)
{
    for (const Span &s : kBoth)
        memcpy(spCb.spCfg + (s.off - SP_REC_OFF), cfg + s.off, s.len);
}

/* The class-1 sequence timer rule; error 19003 when it must run and has no value. */
S16 scliTimer(U16 nmbScli)
{
    // Works on the stored image, so the new timer value must have been copied into spCfg before
    // the call. The enable octet is derived from the number of sequence blocks and not taken from
    // the request. With no blocks, 19002 is reported but the result is still success.
    U8 *enb = spCb.spCfg + (SP_GEN_DEFSCLITMR - SP_REC_OFF);
    if (nmbScli != 0) {
        *enb = TRUE;
        if (spGenU16(SP_GEN_DEFSCLITMR + 2) == 0) {
            SError(19003, 0);
            return SCCP_PARAM;
        }
    } else {
        *enb = FALSE;
        SError(19002, 0);
    }
    return SCCP_SUCCESS;
}

// The runtime's trace follows the alarm level: it is on from level 3 upwards.
void traceRule() { spSetRtTrace(spAlarmLevel() > 2); }

// Runs once, while cfgDone is not set. The steps go from checks to memory, timers and addressing,
// and cfgDone is set at the end. A failure at any step just returns; genCfg then calls
// spCfgRelease, which undoes whatever had been obtained.
S16 genFirst(Pst *, const U8 *cfg)
{
    memcpy(spCb.spCfg, cfg + SP_REC_OFF, SP_GEN_LEN);
    // These fields are blanked in the stored copy, so a read-back shows them as 0. The layer
    // manager's address is still taken from the request itself further down.
    memset(spCb.spCfg + (SP_GEN_SM - SP_REC_OFF), 0, 16);
    spCb.spCfg[SP_GEN_SPARE4 - SP_REC_OFF] = 0;
    spCb.spCfg[SP_GEN_SSNRESUME - SP_REC_OFF] = 0;
    U16 nmbScli = g16(cfg, SP_GEN_NMBSCLI);
    if (scliTimer(nmbScli) != SCCP_SUCCESS)
        return SCCP_PARAM;
    // Checked before memory is reserved, so a refusal here has nothing to give back.
    if (cfg[SP_GEN_SM + SP_SM_SELECTOR] > 2) { /* it indexes the answers' selector matrices */
        SError(19000, 0);
        return SCCP_PARAM;
    }

    // The counts of blocks in use restart with the tables they are compared against.
    nRtes = nAddrs = nSaps = nNSaps = nAdj = 0;
    spCb.mtpOpcRouting = 0;
    spCb.nextXUdRef = 0;
    spCb.DefRouting = cfg[SP_GEN_DEFROUTING];
    spCb.ConnDrop = cfg[SP_GEN_CONNDROP];
    memset(&spCb.sts, 0, sizeof spCb.sts);
    resetWheels();

    spCb.nmbSaps = cfg[SP_GEN_NMBSAPS];
    spCb.nmbNSaps = cfg[SP_GEN_NMBNSAPS];
    spCb.nmbAddrs = g16(cfg, SP_GEN_NMBADDRS);
    spCb.nmbRtes = g16(cfg, SP_GEN_NMBRTES);
    spCb.nmbAdjDpc = g16(cfg, SP_GEN_NMBADJDPC);
    spCb.nmbScli = nmbScli;
    U16 nmbCon = g16(cfg, SP_GEN_NMBCON);
    U16 nmbXUd = g16(cfg, SP_GEN_NMBXUDCB);

    /* one reservation for the tables: the runtime hands out its pool */
    Size need = static_cast<Size>(spCb.nmbSaps * (sizeof(void *) + sizeof(SpSapCb)) +
                                  spCb.nmbNSaps * (sizeof(void *) + sizeof(SpNSapCb)) +
                                  spCb.nmbRtes * sizeof(SpRteCb) + spCb.nmbAddrs * sizeof(SpAddrCb) +
                                  (2 + (nmbScli ? 7 : 0) + (nmbCon ? 3 : 0)) * 2048u +
                                  spCb.nmbAdjDpc * 4u);
    // The size is announced from alarm level 2 upwards, before the reservation is tried, so the
    // figure is known even when the memory is refused.
    if (spAlarmLevel() > 1) {
        char t[80];
        rko_snformat(t, sizeof t, "INFO: Sccp Dynamic Memory Required %ld bytes\n",
                 static_cast<long>(need));
        spSendAlarm(t, SP_ALARM_INFO);
    }
    S16 r = SGetSMem(spCb.spInit.region, need, &spCb.spInit.pool);
    if (r != ROK) {
        SError(19004, r);
        return SCCP_RESOURCES;
    }
    // Set at once, because a failure from here on must also return the reservation.
    spCb.memHeld = true;

    void *p = nullptr;
    // The extra octet keeps the request above zero when no SAPs are configured, so the list
    // pointer can still be obtained.
    if (take(spCb.nmbSaps * sizeof(void *) + 1, 19005, &p) != ROK)
        return SCCP_RESOURCES;
    spCb.sapList = static_cast<SpSapCb **>(p);
    if (take(spCb.nmbNSaps * sizeof(void *) + 1, 19006, &p) != ROK)
        return SCCP_RESOURCES;
    spCb.nSapList = static_cast<SpNSapCb **>(p);
    if (spCb.nmbAddrs != 0) {
        if (take(SP_NMB_BINS * sizeof(LstEnt), 19007, &p) != ROK)
            return SCCP_RESOURCES;
        spCb.addrHl = static_cast<LstEnt *>(p);
    }
    // A configuration needs at least one route, whereas address entries are optional. The blocks
    // taken so far are on the held stack and go back through genCfg.
    if (spCb.nmbRtes == 0) {
        SError(19009, 0);
        return SCCP_PARAM;
    }
    if (take(SP_NMB_BINS * sizeof(LstEnt), 19008, &p) != ROK)
        return SCCP_RESOURCES;
    spCb.rteHl = static_cast<LstEnt *>(p);
    if (nmbScli != 0)
        for (U16 i = 0; i < 7; i++) {
            // Seven arrays report 19010 to 19016; the three for connections further down report
            // 19017 to 19019.
            if (take(SP_NMB_BINS * sizeof(LstEnt), static_cast<U16>(19010 + i), &p) != ROK)
                return SCCP_RESOURCES;
            spCb.scliHl[i] = static_cast<LstEnt *>(p);
        }
    if (nmbCon != 0)
        for (U16 i = 0; i < 3; i++) {
            if (take(SP_NMB_BINS * sizeof(LstEnt), static_cast<U16>(19017 + i), &p) != ROK)
                return SCCP_RESOURCES;
            spCb.conHl[i] = static_cast<LstEnt *>(p);
        }
    if (spCb.nmbAdjDpc != 0) {
        if (take(spCb.nmbAdjDpc * sizeof(U32), 19021, &p) != ROK)
            return SCCP_RESOURCES;
        spCb.adjDpc = static_cast<U32 *>(p);
    }

    for (int w = 0; w < 7; w++) {
        // Wheels 4 and 5 serve connections and wheel 6 reassembly. Without such blocks nothing
        // would ever be started on them, so their timers are not registered.
        if ((w == 4 || w == 5) && nmbCon == 0)
            continue;
        if (w == 6 && nmbXUd == 0)
            continue;
        S16 period = static_cast<S16>(g16(cfg, kWheels[w].resOff));
        r = SRegTmr(ENTSP, spCb.spInit.inst, period, kWheels[w].fn);
        if (r != ROK) {
            SError(kWheels[w].err, r);
            return SCCP_RESOURCES;
        }
        // Noted right after each success, so that a later wheel's failure cancels the ones already
        // running.
        regd[w] = true;
    }
    spCb.timersReg = true;
    resetWheels();

    const U8 *sm = cfg + SP_GEN_SM;
    Pst &lm = spCb.spInit.lmPst;
    memset(&lm, 0, sizeof lm);
    // Taken from the request because this part of the stored image was cleared above. The
    // destination entity is fixed, while priority, route, region, pool and selector are the
    // configured ones.
    lm.dstProcId = g16(sm, SP_SM_DSTPROCID);
    lm.dstEnt = ENTLM;
    lm.dstInst = 0;
    lm.srcProcId = spCb.spInit.procId;
    lm.srcEnt = ENTSP;
    lm.srcInst = spCb.spInit.inst;
    lm.prior = sm[SP_SM_PRIOR];
    lm.route = sm[SP_SM_ROUTE];
    lm.region = sm[SP_SM_REGION];
    lm.pool = sm[SP_SM_POOL];
    lm.selector = sm[SP_SM_SELECTOR];
    lm.event = SP_EV_TRCIND;
    Pst &mate = spCb.spMatePst;
    memset(&mate, 0, sizeof mate);
    mate.dstProcId = PROCIDMATE;
    mate.dstEnt = ENTSP;
    mate.srcProcId = spCb.spInit.procId;
    mate.srcEnt = ENTSP;
    mate.srcInst = spCb.spInit.inst;
    spCb.memCongLevel = 0;
    spCb.memCtr = 0;

    // offsetof tells the list where its link sits inside the block, so that a search can hand back
    // the whole block. The address table may be missing, in which case findAddr stops before it
    // reaches the list.
    spCb.addrHlCp = {spCb.addrHl, SP_NMB_BINS, 0, 0, offsetof(SpAddrCb, hl), 0, 0};
    if (spCb.addrHl != nullptr)
        cmHshLstInit(&spCb.addrHlCp);
    spCb.rteHlCp = {spCb.rteHl, SP_NMB_BINS, 0, 0, offsetof(SpRteCb, hl), 0, 0};
    cmHshLstInit(&spCb.rteHlCp);

    // From here on the other configuration requests are accepted, so tables, timers and lists must
    // be complete by now.
    spCb.spInit.cfgDone = TRUE;
    spCb.spInit.usta = spAlarmLevel() != 0;
    spCb.spInit.trc = spTraceFlags() != 0;
    traceRule();
    return SCCP_SUCCESS;
}

// Read-back copies the stored image. The first configuration builds the tables, and later ones
// change just the fields listed in kBoth, so table sizes and timer periods stay as they were first
// set.
S16 genCfg(Pst *pst, U8 *cfg, bool read)
{
    if (read) {
        if (!spCb.spInit.cfgDone) {
            SError(19399, 0);
            return SCCP_NOGENCFG;
        }
        memcpy(cfg + SP_REC_OFF, spCb.spCfg, SP_GEN_LEN);
        return SCCP_SUCCESS;
    }
    if (!spCb.spInit.cfgDone) {
        S16 r = genFirst(pst, cfg);
        // Gives back a partial configuration, leaving the next attempt to start from nothing.
        if (r != SCCP_SUCCESS)
            spCfgRelease();
        return r;
    }
    copyBoth(cfg);
    // The sequence block count is the one accepted first; a count in a later request is not looked
    // at.
    S16 r = scliTimer(spCb.nmbScli);
    if (r != SCCP_SUCCESS)
        return r;
    spCb.spInit.usta = spAlarmLevel() != 0;
    traceRule();
    return SCCP_SUCCESS;
}

/* ---- masks and point-code lists, with their counts checked */

bool masksOk(const U8 *cfg, U32 useOff, U32 maskOff)
{
    // The limits are the array sizes in the SAP blocks: four masks of 32 digits. takeMasks copies
    // by these counts without a check of its own, so this must be called first.
    if (cfg[useOff] > 4)
        return false;
    for (U8 i = 0; i < cfg[useOff]; i++)
        if (cfg[maskOff + i * SP_MASK_LEN] > 32)
            return false;
    return true;
}

void takeMasks(const U8 *cfg, U32 useOff, U32 maskOff, U8 *use, SpShrtAddrs *m)
{
    *use = cfg[useOff];
    for (U8 i = 0; i < *use; i++) {
        const U8 *s = cfg + maskOff + i * SP_MASK_LEN;
        m[i].length = s[0];
        // A mask is a length octet, three more octets, then its digits. Masks above the new count
        // keep their old content, which is why readers must go by the count.
        memcpy(m[i].strg, s + 4, s[0]);
    }
}

// The reverse of takeMasks. Digits beyond a mask's length are not written, so the requester's
// image keeps what it had there.
void putMasks(U8 *cfg, U32 useOff, U32 maskOff, U8 use, const SpShrtAddrs *m)
{
    cfg[useOff] = use;
    for (U8 i = 0; i < use; i++) {
        U8 *d = cfg + maskOff + i * SP_MASK_LEN;
        d[0] = m[i].length;
        memcpy(d + 4, m[i].strg, m[i].length);
    }
}

bool sapOpcsOk(const U8 *cfg)
{
    U16 n = g16(cfg, SP_SAP_NMBMLTOPC);
    if (n > 8)
        return false;
    // A count of 0 still means that entry 0 is used, so its list of concerned point codes is
    // checked too. takeSapOpcs and the read-back walk the entries by the same rule.
    for (U16 i = 0; i < (n ? n : 1); i++)
        if (g16(cfg, SP_SAP_OPCS + i * SP_SAP_OPC_LEN) > 8)
            return false;
    return true;
}

void takeSapOpcs(SpSapCb *s, const U8 *cfg)
{
    s->nmbSapOpc = g16(cfg, SP_SAP_NMBMLTOPC);
    for (U16 i = 0; i < (s->nmbSapOpc ? s->nmbSapOpc : 1); i++) {
        // An entry holds the number of concerned point codes at 0, the own point code at 4 and the
        // list from 8 in steps of four. Taking an entry also resets its status to 0.
        const U32 o = SP_SAP_OPCS + i * SP_SAP_OPC_LEN;
        SpSapOpc &op = s->opc[i];
        op.nmbConPc = g16(cfg, o);
        op.opc = g32(cfg, o + 4);
        op.status = 0;
        for (U16 c = 0; c < op.nmbConPc; c++)
            op.conPc[c] = g32(cfg, o + 8 + 4 * c);
    }
}

/* ---- user SAPs */

S16 sapCfg(U8 *cfg, bool read)
{
    if (!spCb.spInit.cfgDone) {
        SError(19399, 0);
        return SCCP_NOGENCFG;
    }
    // The element instance is the slot in sapList. It is read as signed, so 0xFFFF becomes -1 and
    // is refused.
    S16 n = static_cast<S16>(g16(cfg, SP_HDR_ELMNTINST1));
    if (n < 0 || n >= spCb.nmbSaps) {
        SError(19028, 0);
        return SCCP_EXCEEDMAXCFG;
    }
    SpSapCb *s = spCb.sapList[n];
    if (read) {
        if (s == nullptr)
            return SCCP_NOTFOUND;
        s16(cfg, SP_SAP_SWTCH, static_cast<U16>(s->swtch));
        cfg[SP_SAP_HOPCNT] = s->defHopCnt;
        cfg[SP_SAP_BPCIND] = s->bpcInd;
        s32(cfg, SP_SAP_BPC, s->bpc);
        s16(cfg, SP_SAP_NMBMLTOPC, s->nmbSapOpc);
        for (U16 i = 0; i < (s->nmbSapOpc ? s->nmbSapOpc : 1); i++) {
            const U32 o = SP_SAP_OPCS + i * SP_SAP_OPC_LEN;
            s16(cfg, o, s->opc[i].nmbConPc);
            s32(cfg, o + 4, s->opc[i].opc);
            for (U16 c = 0; c < s->opc[i].nmbConPc; c++)
                s32(cfg, o + 8 + 4 * c, s->opc[i].conPc[c]);
        }
        putMasks(cfg, SP_SAP_USEMSK, SP_SAP_MASKS, s->useMsk, s->addrMsk);
        cfg[SP_SAP_PRIOR] = s->pst.prior;
        cfg[SP_SAP_ROUTE] = s->pst.route;
        cfg[SP_SAP_SELECTOR] = s->pst.selector;
        cfg[SP_SAP_REGION] = s->pst.region;
        cfg[SP_SAP_POOL] = s->pst.pool;
        cfg[SP_SAP_AIC] = s->aicEnabled;
        for (int i = 0; i < 3; i++)
            s32(cfg, SP_SAP_QTHRESH1 + 4 * i, s->qThresh[i]);
        return SCCP_SUCCESS;
    }
    if (!sapOpcsOk(cfg) || !masksOk(cfg, SP_SAP_USEMSK, SP_SAP_MASKS) || cfg[SP_SAP_SELECTOR] > 2) {
        SError(19000, 0);
        return SCCP_PARAM;
    }
    // An existing SAP takes over region, pool, backup point code, own point codes, masks and
    // aicEnabled. Variant, selector, priority, route, hop count and queue thresholds keep the
    // values given at creation, whatever the request says.
    if (s != nullptr) {
        s->pst.region = cfg[SP_SAP_REGION];
        s->pst.pool = cfg[SP_SAP_POOL];
        s->bpcInd = cfg[SP_SAP_BPCIND];
        s->bpc = g32(cfg, SP_SAP_BPC);
        takeSapOpcs(s, cfg);
        takeMasks(cfg, SP_SAP_USEMSK, SP_SAP_MASKS, &s->useMsk, s->addrMsk);
        s->aicEnabled = cfg[SP_SAP_AIC];
        return SCCP_SUCCESS;
    }
    if (nSaps >= spCb.nmbSaps) {
        SError(19030, 0);
        return SCCP_EXCEEDMAXCFG;
    }
    S16 sw = static_cast<S16>(g16(cfg, SP_SAP_SWTCH));
    // Variants 3 to 8 are the ones spSapToNSapSw can map to a network variant.
    if (sw < 3 || sw > 8) {
        SError(19456, 0);
        return SCCP_PARAM;
    }
    s = block<SpSapCb>(19032);
    if (s == nullptr)
        return SCCP_RESOURCES;
    spCb.sapList[n] = s;
    Pst &p = s->pst;
    // The source side is this layer, so that messages sent with this Pst carry it as sender.
    p.dstProcId = PROCIDMATE;
    p.dstEnt = 0xFF;
    p.dstInst = 0xFF;
    p.srcProcId = spCb.spInit.procId;
    p.srcEnt = ENTSP;
    p.srcInst = spCb.spInit.inst;
    p.selector = cfg[SP_SAP_SELECTOR];
    p.region = cfg[SP_SAP_REGION];
    p.pool = cfg[SP_SAP_POOL];
    p.prior = cfg[SP_SAP_PRIOR];
    p.route = cfg[SP_SAP_ROUTE];
    s->suId = n;
    s->swtch = sw;
    s->defHopCnt = cfg[SP_SAP_HOPCNT];
    s->bpcInd = cfg[SP_SAP_BPCIND];
    s->bpc = g32(cfg, SP_SAP_BPC);
    s->aicEnabled = cfg[SP_SAP_AIC];
    takeSapOpcs(s, cfg);
    takeMasks(cfg, SP_SAP_USEMSK, SP_SAP_MASKS, &s->useMsk, s->addrMsk);
    cmInitTimers(s->timers, 1);
    for (int i = 0; i < 3; i++)
        s->qThresh[i] = g32(cfg, SP_SAP_QTHRESH1 + 4 * i);
    const U32 t1 = s->qThresh[0], t2 = s->qThresh[1], t3 = s->qThresh[2];
    // Queue limits as onset and abatement: thresholds 100, 200 and 300 give 100/0, 200/50 and
    // 300/150. The lower abatement value keeps the level from flapping around a single threshold.
    s->inQTbl[0] = {static_cast<S16>(t1), 0};
    s->inQTbl[1] = {static_cast<S16>(t2), static_cast<S16>(t1 / 2)};
    s->inQTbl[2] = {static_cast<S16>(t3), static_cast<S16>((t1 + t2) / 2)};
    s->inQTbl[3] = {0, static_cast<S16>((t1 + t2) / 2)};
    nSaps++;
    return SCCP_SUCCESS;
}

/* ---- network SAPs */

void nsapRead(const SpNSapCb *s, U8 *cfg)
{
    s16(cfg, SP_NSAP_SWTCH, static_cast<U16>(s->swtch));
    s16(cfg, SP_NSAP_SPID, static_cast<U16>(s->spId));
    putMasks(cfg, SP_NSAP_USEMSK, SP_NSAP_MASKS, s->useMsk, s->addrMsk);
    cfg[SP_NSAP_PRIOR] = s->pst.prior;
    cfg[SP_NSAP_ROUTE] = s->pst.route;
    cfg[SP_NSAP_SELECTOR] = s->pst.selector;
    cfg[SP_NSAP_REGION] = s->pst.region;
    cfg[SP_NSAP_POOL] = s->pst.pool;
    s16(cfg, SP_NSAP_DSTPROCID, s->pst.dstProcId);
    cfg[SP_NSAP_DSTENT] = s->pst.dstEnt;
    cfg[SP_NSAP_DSTINST] = s->pst.dstInst;
    cfg[SP_NSAP_HOPCNT] = s->defHopCnt;
    s32(cfg, SP_NSAP_DPC, s->dpc);
    cfg[SP_NSAP_DPCLEN] = s->dpcLen;
    s16(cfg, SP_NSAP_MSGLEN, s->msgLen);
    s16(cfg, SP_NSAP_TXQTHR, s->txQThr);
    // Undoes the packing done at configuration: a network indicator of 2 is stored as 2 << 6 | 3 =
    // 0x83, and shifting right by 6 gives 2 again.
    cfg[SP_NSAP_SSF] = static_cast<U8>(s->sInfo >> 6);
    cfg[SP_NSAP_NIIND] = s->niInd;
}

// Creates, changes or reads a network SAP. Creation gathers all the memory first, then enters the
// SAP in its slot, fills it in and asks MTP3 for the bind.
S16 nsapCfg(U8 *cfg, bool read)
{
    if (!spCb.spInit.cfgDone) {
        SError(19037, 0);
        return SCCP_NOGENCFG;
    }
    S16 n = static_cast<S16>(g16(cfg, SP_HDR_ELMNTINST1));
    if (n < 0 || n >= spCb.nmbNSaps) {
        SError(19034, 0);
        return SCCP_EXCEEDMAXCFG;
    }
    SpNSapCb *s = spCb.nSapList[n];
    if (read) {
        if (s == nullptr)
            return SCCP_NOTFOUND;
        nsapRead(s, cfg);
        return SCCP_SUCCESS;
    }
    // Point code length is 0 or 1 and the selector at most 2; like the mask counts, these are
    // refused before any field is changed.
    if (!masksOk(cfg, SP_NSAP_USEMSK, SP_NSAP_MASKS) || cfg[SP_NSAP_DPCLEN] > 1 ||
        cfg[SP_NSAP_SELECTOR] > 2) {
        SError(19000, 0);
        return SCCP_PARAM;
    }
    // A change touches message length, queue threshold, network indicator, niInd, hop count and
    // masks. Variant, point code and the MTP3 address stay, and no new bind is sent.
    if (s != nullptr) {
        s->msgLen = g16(cfg, SP_NSAP_MSGLEN);
        s->txQThr = g16(cfg, SP_NSAP_TXQTHR);
        s->sInfo = static_cast<U8>(cfg[SP_NSAP_SSF] << 6 | 3);
        s->niInd = cfg[SP_NSAP_NIIND];
        s->defHopCnt = cfg[SP_NSAP_HOPCNT];
        takeMasks(cfg, SP_NSAP_USEMSK, SP_NSAP_MASKS, &s->useMsk, s->addrMsk);
        return SCCP_SUCCESS;
    }
    if (nNSaps >= spCb.nmbNSaps) {
        SError(19036, 0);
        return SCCP_EXCEEDMAXCFG;
    }
    S16 sw = static_cast<S16>(g16(cfg, SP_NSAP_SWTCH));
    // Network SAPs know two variants, 1 for ITU and 2 for ANSI; the finer user variants map onto
    // them through spSapToNSapSw.
    if (sw != 1 && sw != 2) {
        SError(19457, 0);
        return SCCP_PARAM;
    }
    s = block<SpNSapCb>(19038);
    if (s == nullptr)
        return SCCP_RESOURCES;
    // The slot counts come from the accepted general configuration, so network SAPs share one size
    // for reference and reassembly slots.
    U16 nmbCon = spGenU16(SP_GEN_NMBCON), nmbXUd = spGenU16(SP_GEN_NMBXUDCB);
    bool ok = true;
    if (nmbCon != 0) {
        Data *d = nullptr;
        ok = SGetSBuf(spCb.spInit.region, spCb.spInit.pool, &d, nmbCon * sizeof(void *)) == ROK;
        if (!ok)
            SError(19039, RFAILED);
        s->lclRef = reinterpret_cast<SpLclRef **>(d);
        for (U16 i = 0; ok && i < nmbCon; i++) {
            s->lclRef[i] = block<SpLclRef>(19040);
            ok = s->lclRef[i] != nullptr;
            if (ok) {
                cmInitTimers(s->lclRef[i]->timers, 1);
                // The count grows after each slot is made, so on failure the rollback frees just
                // those that exist. The pointer array itself is not cleared, and entries at or
                // above nmbLr must not be read.
                s->nmbLr = static_cast<U16>(i + 1);
            }
        }
    }
    // The reassembly slots follow the same scheme, with nmbXUd as the count of finished ones. They
    // are skipped when the reference slots have already failed.
    if (ok && nmbXUd != 0) {
        Data *d = nullptr;
        ok = SGetSBuf(spCb.spInit.region, spCb.spInit.pool, &d, nmbXUd * sizeof(void *)) == ROK;
        if (!ok)
            SError(19418, RFAILED);
        s->xUdCb = reinterpret_cast<SpXUdCb **>(d);
        for (U16 i = 0; ok && i < nmbXUd; i++) {
            s->xUdCb[i] = block<SpXUdCb>(19419);
            ok = s->xUdCb[i] != nullptr;
            if (ok) {
                cmInitTimers(s->xUdCb[i]->timers, 1);
                s->nmbXUd = static_cast<U16>(i + 1);
            }
        }
    }
    if (!ok) {
        /* what this SAP obtained goes back; the slot stays empty */
        for (U16 i = 0; i < s->nmbLr; i++)
            unblock(s->lclRef[i]);
        if (s->lclRef != nullptr)
            SPutSBuf(spCb.spInit.region, spCb.spInit.pool, reinterpret_cast<Data *>(s->lclRef),
                     nmbCon * sizeof(void *));
        for (U16 i = 0; i < s->nmbXUd; i++)
            unblock(s->xUdCb[i]);
        if (s->xUdCb != nullptr)
            SPutSBuf(spCb.spInit.region, spCb.spInit.pool, reinterpret_cast<Data *>(s->xUdCb),
                     nmbXUd * sizeof(void *));
        unblock(s);
        return SCCP_RESOURCES;
    }
    // Entered in the list only now, so a SAP whose memory could not be completed is not visible to
    // the rest of the layer.
    spCb.nSapList[n] = s;
    s->suId = n;
    s->spId = static_cast<SpId>(g16(cfg, SP_NSAP_SPID));
    Pst &p = s->pst;
    p.selector = cfg[SP_NSAP_SELECTOR];
    p.region = cfg[SP_NSAP_REGION];
    p.pool = cfg[SP_NSAP_POOL];
    p.prior = cfg[SP_NSAP_PRIOR];
    p.route = cfg[SP_NSAP_ROUTE];
    p.dstProcId = g16(cfg, SP_NSAP_DSTPROCID);
    p.dstEnt = cfg[SP_NSAP_DSTENT];
    p.dstInst = cfg[SP_NSAP_DSTINST];
    p.srcProcId = spCb.spInit.procId;
    p.srcEnt = ENTSP;
    p.srcInst = spCb.spInit.inst;
    s->swtch = sw;
    s->defHopCnt = cfg[SP_NSAP_HOPCNT];
    // The network indicator goes into the top two bits and 3, the SCCP service indicator, into the
    // low ones.
    s->sInfo = static_cast<U8>(cfg[SP_NSAP_SSF] << 6 | 3);
    s->dpcLen = cfg[SP_NSAP_DPCLEN];
    s->dpc = g32(cfg, SP_NSAP_DPC);
    s->msgLen = g16(cfg, SP_NSAP_MSGLEN);
    s->txQThr = g16(cfg, SP_NSAP_TXQTHR);
    s->niInd = cfg[SP_NSAP_NIIND];
    takeMasks(cfg, SP_NSAP_USEMSK, SP_NSAP_MASKS, &s->useMsk, s->addrMsk);
    // The SAP's timer setting is copied from the general defaults at creation, so later changes to
    // those defaults do not reach this SAP.
    s->tmr.enb = spCb.spCfg[SP_GEN_DEFNSAPTMR - SP_REC_OFF];
    s->tmr.val = spGenU16(SP_GEN_DEFNSAPTMR + 2);
    cmInitTimers(s->timers, 1);
    SInitQueue(&s->txQ);
    spmf::mfFillProf(&s->mfProf); /* the codec's message table */
    // ANSI signalling link selection uses five bits here and ITU four, hence 31 and 15.
    s->slsMask = sw == 2 ? 31 : 15;
    nNSaps++;
    s->nmbSaps = 1;
    s->status |= 1;
    if (spAlarmLevel() > 2) {
        char t[80];
        rko_snformat(t, sizeof t, "DEBUG: SCCP Binding MTP3 Sap %d, switch type %d", s->spId, sw);
        spSendAlarm(t, SP_ALARM_DEBUG);
    }
    // The bind gets its own copy of the Pst, so the call cannot alter the SAP's stored address.
    Pst bp = s->pst;
    if (SpLiSntBndReq(&bp, n, s->spId, s->sInfo) != ROK) {
        SError(19046, RFAILED);
        return SCCP_RESOURCES;
    }
    return SCCP_SUCCESS;
}

/* ---- routes */

SpRteCb *findRte(U32 dpc)
{
    U8 key[4];
    // The key is the point code in the machine's own byte order, the same four octets that hl.id
    // points at in a stored route.
    memcpy(key, &dpc, 4);
    return reinterpret_cast<SpRteCb *>(cmHshLstSrch(&spCb.rteHlCp, 4, key, 0));
}

bool rteOk(const U8 *cfg)
{
    // A route block has room for eight own point codes, eight subsystems and eight concerned point
    // codes per subsystem. rteCfg copies by these counts unchecked once this has passed.
    if (g16(cfg, SP_RTE_NUMALTOPC) > 8 || cfg[SP_RTE_NMBSSNS] > 8)
        return false;
    for (U8 i = 0; i < cfg[SP_RTE_NMBSSNS]; i++)
        if (g16(cfg, SP_RTE_SSNS + i * SP_SSN_LEN + SP_SSN_NMBCONPC) > 8)
            return false;
    return true;
}

S16 rteCfg(U8 *cfg, bool read)
{
    if (!spCb.spInit.cfgDone) {
        SError(19062, 0);
        return SCCP_NOGENCFG;
    }
    // The destination point code identifies the route, not the element instance. For a read-back
    // the requester therefore fills in just that field.
    U32 dpc = g32(cfg, SP_RTE_DPC);
    SpRteCb *r = findRte(dpc);
    if (read) {
        if (r == nullptr)
            return SCCP_NOTFOUND;
        s16(cfg, SP_RTE_NUMALTOPC, r->nmbRteOpc);
        for (U16 i = 0; i < (r->nmbRteOpc ? r->nmbRteOpc : 1); i++) {
            s32(cfg, SP_RTE_OPCS + 8 * i, r->opc[i].opc);
            cfg[SP_RTE_OPCS + 8 * i + 4] = r->opc[i].status;
        }
        // Value 4 is kept as it is, because shifted it would lose its bit: 4 << 6 | 3 cut to an
        // octet is 3, the same as value 0. The two forms cannot be confused, since shifted values
        // end in binary 11.
        cfg[SP_RTE_SSF] = r->sInfo == 4 ? 4 : static_cast<U8>(r->sInfo >> 6);
        cfg[SP_RTE_BPCIND] = r->bpcInd;
        s32(cfg, SP_RTE_BPC, r->bpc);
        s16(cfg, SP_RTE_SWTCH, static_cast<U16>(r->swtch));
        cfg[SP_RTE_NMBSSNS] = r->nmbSsns;
        for (U8 i = 0; i < r->nmbSsns; i++) {
            U8 *o = cfg + SP_RTE_SSNS + i * SP_SSN_LEN;
            const SpSsnCb &s = r->ssn[i];
            o[SP_SSN_SSN] = s.ssn;
            o[SP_SSN_STATUS] = s.status;
            o[SP_SSN_UPONRESUME] = s.upOnResume;
            o[SP_SSN_BPCIND] = s.bpcInd;
            s32(o, SP_SSN_BPC, s.bpc);
            s16(o, SP_SSN_NMBCONPC, s.nmbConPc);
            for (U16 c = 0; c < s.nmbConPc; c++)
                s32(o, SP_SSN_CONPC + 4 * c, s.conPc[c]);
        }
        return SCCP_SUCCESS;
    }
    if (!rteOk(cfg)) {
        SError(19000, 0);
        return SCCP_PARAM;
    }
    // A route cannot be changed in place: delete it, then configure it again. The error carries
    // the low 16 bits of the point code.
    if (r != nullptr) {
        SError(19063, static_cast<Reason>(dpc & 0xFFFF));
        return SCCP_PARAM;
    }
    if (nRtes >= spCb.nmbRtes) {
        SError(19064, 0);
        return SCCP_EXCEEDMAXCFG;
    }
    // Bit 0x08 in the first entry's status marks an adjacent destination. Room in the adjacent
    // list is tested before the block is made, so a refusal costs nothing.
    bool adj = (cfg[SP_RTE_OPCS + 4] & 0x08) != 0;
    if (adj && nAdj >= spCb.nmbAdjDpc) {
        SError(19065, 0);
        return SCCP_PARAM;
    }
    r = block<SpRteCb>(19066);
    if (r == nullptr)
        return SCCP_RESOURCES;
    r->key = dpc;
    r->dpc = dpc;
    r->nmbRteOpc = g16(cfg, SP_RTE_NUMALTOPC);
    SSysInfo si{};
    bool clear0 = SGetSysInfo(&si) == ROK && (si.options & 0x08) != 0;
    for (U16 i = 0; i < (r->nmbRteOpc ? r->nmbRteOpc : 1); i++) {
        r->opc[i].opc = g32(cfg, SP_RTE_OPCS + 8 * i);
        r->opc[i].status = cfg[SP_RTE_OPCS + 8 * i + 4];
        // With option bit 0x08 set in the system information, bit 0 of a configured status is
        // dropped: 0x09 is stored as 0x08. If the information cannot be read, the status is stored
        // unchanged.
        if (clear0)
            r->opc[i].status &= static_cast<U8>(~1u);
        r->opc[i].cLvl = 0;
    }
    U8 ssf = cfg[SP_RTE_SSF];
    r->sInfo = ssf == 4 ? 4 : static_cast<U8>(ssf << 6 | 3);
    if (adj)
        spCb.adjDpc[nAdj++] = dpc;
    r->bpcInd = cfg[SP_RTE_BPCIND];
    r->bpc = g32(cfg, SP_RTE_BPC);
    r->swtch = static_cast<S16>(g16(cfg, SP_RTE_SWTCH));
    r->nmbSsns = cfg[SP_RTE_NMBSSNS];
    for (U8 i = 0; i < r->nmbSsns; i++) {
        const U8 *o = cfg + SP_RTE_SSNS + i * SP_SSN_LEN;
        SpSsnCb &s = r->ssn[i];
        s.ssn = o[SP_SSN_SSN];
        s.status = o[SP_SSN_STATUS];
        s.upOnResume = o[SP_SSN_UPONRESUME];
        s.bpcInd = o[SP_SSN_BPCIND];
        s.bpc = g32(o, SP_SSN_BPC);
        s.nmbConPc = g16(o, SP_SSN_NMBCONPC);
        for (U16 c = 0; c < s.nmbConPc; c++)
            s.conPc[c] = g32(o, SP_SSN_CONPC + 4 * c);
        // The way back from a subsystem block to its route. It stays valid because the subsystems
        // live inside the route block, which does not move.
        s.rCb = r;
        cmInitTimers(s.timers, 2);
    }
    // SSN 1 is SCCP management. It has its own block beside the configured subsystems and is not
    // counted in nmbSsns.
    r->sccpMngt.ssn = 1;
    r->sccpMngt.rCb = r;
    cmInitTimers(r->sccpMngt.timers, 2);
    // The list keeps a pointer into the block itself, so key must not change while the route is
    // linked. findRte has already ruled out a duplicate.
    r->hl.id = reinterpret_cast<U8 *>(&r->key);
    r->hl.len = 4;
    cmHshLstInsertFresh(&spCb.rteHlCp, reinterpret_cast<U8 *>(r));
    nRtes++;
    return SCCP_SUCCESS;
}

S16 delRte(U8 *cfg)
{
    // Deletion has no read-back form, so a request marked as a read is refused before anything is
    // looked up.
    if (g16(cfg, SP_HDR_ELMNTINST3) != 0)
        return SCCP_PARAM;
    if (!spCb.spInit.cfgDone) {
        SError(19067, 0);
        return SCCP_NOGENCFG;
    }
    SpRteCb *r = findRte(g32(cfg, SP_RTE_DPC));
    if (r == nullptr) {
        SError(19068, 0);
        return SCCP_NOTFOUND;
    }
    spStopRteTmrs(r); /* no test may fire on a freed route */
    // Unlinked before it is freed, because the link and the key both lie inside the block.
    cmHshLstDelete(&spCb.rteHlCp, reinterpret_cast<U8 *>(r));
    unblock(r);
    nRtes--;
    return SCCP_SUCCESS;
}

/* ---- address map */

SpAddrCb *findAddr(const U8 *gti)
{
    if (spCb.addrHl == nullptr || gti[0] == 0)
        return nullptr;
    // The key is the digit count followed by the digits, so five digits give six octets, and a
    // shorter number cannot match the start of a longer one. Callers check the count against 32
    // first, because this buffer holds 1 + 32 octets.
    U8 key[33];
    key[0] = gti[0];
    memcpy(key + 1, gti + 4, gti[0]);
    return reinterpret_cast<SpAddrCb *>(
        cmHshLstSrch(&spCb.addrHlCp, static_cast<U16>(gti[0] + 1), key, 0));
}

// Maps a digit string to a translated address. Entries are created, read and deleted but not
// changed in place: a second configuration of the same digits is refused.
S16 amapCfg(U8 *cfg, bool read)
{
    if (!spCb.spInit.cfgDone) {
        SError(19047, 0);
        return SCCP_NOGENCFG;
    }
    const U8 *gti = cfg + SP_AMAP_GTI;
    const U8 *addr = cfg + SP_AMAP_ADDR;
    // Both digit counts are tested before findAddr, which copies by the first of them.
    if (gti[0] > 32 || addr[SP_ADDR_GTDIGITS] > 32) {
        SError(19000, 0);
        return SCCP_PARAM;
    }
    SpAddrCb *a = findAddr(gti);
    if (read) {
        if (a == nullptr)
            return SCCP_NOTFOUND;
        cfg[SP_AMAP_REPLGT] = a->replGt;
        memcpy(cfg + SP_AMAP_ADDR, a->addr, SP_ADDR_LEN);
        return SCCP_SUCCESS;
    }
    if (a != nullptr) {
        SError(19050, 0);
        return SCCP_PARAM;
    }
    if (!addr[SP_ADDR_PRES]) {
        SError(19048, 0);
        return SCCP_PARAM;
    }
    if (nAddrs >= spCb.nmbAddrs || spCb.addrHl == nullptr) {
        SError(19051, 0);
        return SCCP_EXCEEDMAXCFG;
    }
    U8 fmt = addr[SP_ADDR_GTFORMAT];
    // On the ANSI variant title formats 1 and 2 are accepted; the general limit for others is 4.
    if (g16(addr, SP_ADDR_SW) == 2 && fmt > 2) {
        SError(19054, 0);
        return SCCP_PARAM;
    }
    if (fmt > 4) {
        SError(19055, 0);
        return SCCP_PARAM;
    }
    a = block<SpAddrCb>(19057);
    if (a == nullptr)
        return SCCP_RESOURCES;
    a->key[0] = gti[0];
    memcpy(a->key + 1, gti + 4, gti[0]);
    a->replGt = cfg[SP_AMAP_REPLGT];
    // The address is kept in image form, so a read-back returns it octet for octet.
    memcpy(a->addr, addr, SP_ADDR_LEN);
    a->hl.id = a->key;
    a->hl.len = static_cast<U16>(gti[0] + 1);
    // An empty digit string gets this far because findAddr reports it as not found. It is refused
    // here, and the block goes back as it does when the insertion fails.
    if (gti[0] == 0 || cmHshLstInsertFresh(&spCb.addrHlCp, reinterpret_cast<U8 *>(a)) != ROK) {
        unblock(a);
        SError(19000, 0);
        return SCCP_PARAM;
    }
    nAddrs++;
    return SCCP_SUCCESS;
}

S16 delAmap(U8 *cfg)
{
    if (g16(cfg, SP_HDR_ELMNTINST3) != 0)
        return SCCP_PARAM;
    if (!spCb.spInit.cfgDone) {
        SError(19058, 0);
        return SCCP_NOGENCFG;
    }
    // findAddr copies this many digits into a fixed buffer, so the count must be tested before the
    // call.
    if (cfg[SP_AMAP_GTI] > 32) {
        SError(19000, 0);
        return SCCP_PARAM;
    }
    SpAddrCb *a = findAddr(cfg + SP_AMAP_GTI);
    if (a == nullptr) {
        SError(19060, 0);
        return SCCP_NOTFOUND;
    }
    cmHshLstDelete(&spCb.addrHlCp, reinterpret_cast<U8 *>(a));
    unblock(a);
    nAddrs--;
    return SCCP_SUCCESS;
}

} // namespace

// Static storage, so the entries start as null and tick() falls back on noExpiry until a part
// installs its handler.
CmTmrFn spWheelExpiry[SP_NMB_WHEELS];

// Works from the users of memory down to the memory itself: sequence blocks, messages, timers, the
// recorded blocks, and last the pool reservation. It copes with a partial first configuration
// because each step looks at what was actually obtained.
void spCfgRelease()
{
    spSCLIRelease();
    for (U8 n = 0; spCb.nSapList != nullptr && n < spCb.nmbNSaps; n++) {
        SpNSapCb *s = spCb.nSapList[n];
        if (s == nullptr)
            continue;
        Buffer *m;
        // Queued messages and half-collected segments are message buffers, not blocks from the
        // reserved pool, so they are returned one by one with SPutMsg.
        while (SDequeueFirst(&m, &s->txQ) == ROK)
            SPutMsg(m);
        s->txQCnt = 0;
        for (U16 i = 0; s->xUdCb != nullptr && i < s->nmbXUd; i++)
            if (s->xUdCb[i] != nullptr && s->xUdCb[i]->segBuf != nullptr) {
                SPutMsg(s->xUdCb[i]->segBuf);
                s->xUdCb[i]->segBuf = nullptr;
            }
    }
    for (int w = 0; w < 7; w++)
        if (regd[w]) {
            // Cancelled with the function and period they were registered with; the period comes
            // from the stored image. This has to come before the memory goes, so that no tick runs
            // on released tables.
            SDeregTmr(ENTSP, spCb.spInit.inst, static_cast<S16>(spGenU16(kWheels[w].resOff)),
                      kWheels[w].fn);
            regd[w] = false;
        }
    spCb.timersReg = false;
    // Last taken, first returned, and before the reservation those blocks were drawn from is given
    // up.
    while (nHeld > 0) {
        nHeld--;
        SPutSBuf(spCb.spInit.region, spCb.spInit.pool, held[nHeld].p, held[nHeld].size);
    }
    if (spCb.memHeld)
        SPutSMem(spCb.spInit.region, spCb.spInit.pool);
    spCb.memHeld = false;
    // Null is what other code tests: the loop above for the network SAP list and findAddr for its
    // table. Cleared pointers and counts also let a second call pass over this work.
    spCb.sapList = nullptr;
    spCb.nSapList = nullptr;
    spCb.addrHl = spCb.rteHl = nullptr;
    memset(spCb.scliHl, 0, sizeof spCb.scliHl);
    memset(spCb.conHl, 0, sizeof spCb.conHl);
    spCb.adjDpc = nullptr;
}

// Single entry for configuration. The third element instance selects 0 for configure or 1 for
// read-back, and a read writes its answer into the caller's image. The result is a code for the
// caller to pass on; no confirm is sent from here.
S16 SpMiLspCfgReq(Pst *pst, U8 *cfg)
{
    U16 inst3 = g16(cfg, SP_HDR_ELMNTINST3);
    S16 elmnt = static_cast<S16>(g16(cfg, SP_HDR_ELMNT));
    if (cfg[SP_HDR_MSGTYPE] != SP_TCFG || inst3 > 1) {
        SError(19001, 0);
        return SCCP_PARAM;
    }
    bool read = inst3 == 1;
    switch (elmnt) {
    case STGEN:
        return genCfg(pst, cfg, read);
    case STSAP:
        return sapCfg(cfg, read);
    case STNSAP:
        return nsapCfg(cfg, read);
    case STROUT:
        return rteCfg(cfg, read);
    case STADRMAP:
        return amapCfg(cfg, read);
    case STDELADRMAP:
        return delAmap(cfg);
    case STDELROUT:
        return delRte(cfg);
    default:
        SError(19070, 0);
        return SCCP_PARAM;
    }
}

// Folds the user variants 3 to 8 into the two network variants. An unknown value is reported with
// 19424 and treated as 1, so the caller gets a usable variant in either case.
S16 spSapToNSapSw(S16 swtch)
{
    switch (swtch) {
    case 5: case 6: case 8:
        return 2;
    case 3: case 4: case 7:
        return 1;
    default:
        SError(19424, 0);
        return 1;
    }
}

/* The module's numeric configuration hook: one record from the message's content, configured
 * at once, without a confirm. */
extern "C" S16 rkowrap_nmg(U32 inst, U32 elmnt, Buffer *mBuf)
{
    U32 len;
    switch (elmnt) {
    case STGEN: len = SP_GEN_LEN; break;
    case STSAP: len = SP_SAP_LEN; break;
    case STNSAP: len = SP_NSAP_LEN; break;
    case STROUT: len = SP_RTE_LEN; break;
    case STADRMAP: len = SP_AMAP_LEN; break;
    // An element with no record to configure gives 3, distinct from the result of the
    // configuration itself. The two deletions are not offered here.
    default: return 3;
    }
    U8 img[SP_MNGMT_LEN];
    // Zeroing also leaves the third element instance at 0, which makes this a configure request
    // and not a read-back.
    memset(img, 0, sizeof img);
    img[SP_HDR_MSGTYPE] = SP_TCFG;
    s16(img, SP_HDR_ELMNT, static_cast<U16>(elmnt));
    // For SAPs inst is the slot number. For the general configuration it goes into the header's
    // instance field instead, and for routes and address entries it is not used.
    if (elmnt == STSAP || elmnt == STNSAP)
        s16(img, SP_HDR_ELMNTINST1, static_cast<U16>(inst));
    // The message must hold at least one whole record for the element; octets beyond it are
    // ignored.
    if (mBuf == nullptr || mBuf->start < 0 || mBuf->end - mBuf->start < static_cast<S32>(len))
        return RFAILED;
    memcpy(img + SP_REC_OFF, mBuf->buffer + mBuf->start, len);
    if (elmnt == STGEN) {
        img[SP_HDR_ENT] = ENTSP;
        img[SP_HDR_INST] = static_cast<U8>(inst);
        // Replaces whatever selector the record carried, so it must come after the copy. The value
        // 2 is the highest one genFirst accepts.
        img[SP_GEN_SM + SP_SM_SELECTOR] = 2;
    }
    Pst pst{};
    pst.srcProcId = pst.dstProcId = SFndProcId();
    pst.srcEnt = ENTSM;
    pst.dstEnt = ENTSP;
    return SpMiLspCfgReq(&pst, img);
}
