/*
 * SCCP layer management beyond configuration: control (alarm level, message trace), status of a
 * user SAP, statistics; the confirms that carry each request's image back, the trace indication,
 * and the status indications that become board alarms.
 */
#include "sp.h"

#include "rko/fmt.h"
#include <string.h>

namespace {

// Requests are checked by hdrCheck, act on or read the shared control block spCb, and write their
// answer into the caller's own image, returning a result code. Confirms and the trace indication
// travel the other way: the Pst selector picks a function from a matrix, which packs the image
// into a buffer and posts it. Status indications use the same selection but post nothing; their
// image is turned into text and raised as an alarm. The image is a flat octet array reached by
// offsets, so writers and readers must agree on what each offset holds.
inline U16 g16(const U8 *i, U32 o) { return cmImgGetU16(i, o); }
inline void s16(U8 *i, U32 o, U16 v) { cmImgSetU16(i, o, v); }
inline void s32(U8 *i, U32 o, U32 v) { cmImgSetU32(i, o, v); }

/* three zero octets, then the image: start 1 and end 520 */
S16 sendImage(Pst *pst, Event ev, const U8 *img)
{
    Buffer *m = nullptr;
    S16 r = SGetMsgIdx(pst->region, pst->pool, &m, SP_ANS_START);
    if (r != ROK || m == nullptr)
        return r;
    const U8 fill[3] = {0, 0, 0};
    // Until SPstTsk is called the buffer belongs to this function, so a failed append has to
    // release it here.
    if (SAddPstMsgMult(fill, 3, m) != ROK || SAddPstMsgMult(img, SP_MNGMT_LEN, m) != ROK) {
        SPutMsg(m);
        return RFAILED;
    }
    pst->event = ev;
    return SPstTsk(pst, m);
}

/* a confirm goes back to the request's sender */
S16 confirm(Pst *req, Event ev, const U8 *img)
{
    // The work is done on a copy because sendImage writes the event into the Pst it is given; the
    // request's own Pst stays as it came. Region, pool and selector carry over from the request.
    Pst p = *req;
    p.dstEnt = req->srcEnt;
    p.dstInst = req->srcInst;
    p.srcEnt = ENTSP;
    p.srcInst = spCb.spInit.inst;
    return sendImage(&p, ev, img);
}

// The confirms report ROK whatever became of the sending, so a caller cannot learn of a lost
// confirm from the result.
S16 PtMiLspCfgCfm(Pst *pst, U8 *img) { confirm(pst, SP_EV_CFGCFM, img); return ROK; }
S16 PtMiLspStaCfm(Pst *pst, U8 *img) { confirm(pst, SP_EV_STACFM, img); return ROK; }
S16 PtMiLspStsCfm(Pst *pst, Action, U8 *img) { confirm(pst, SP_EV_STSCFM, img); return ROK; }
S16 PtMiLspCntrlCfm(Pst *pst, U8 *img) { confirm(pst, SP_EV_CNTRLCFM, img); return ROK; }
S16 PtMiLspTrcInd(Pst *pst, U8 *img)
{
    // The copy keeps the destination and event set here out of the caller's Pst, which for
    // spGenTrc is the shared lmPst.
    Pst p = *pst;
    p.dstEnt = ENTLM;
    p.dstInst = 0;
    sendImage(&p, SP_EV_TRCIND, img);
    return ROK;
}
S16 PtMiLspStaInd(Pst *, U8 *usta)
{
    char t[128];
    spStaText(usta, t, sizeof t);
    spSendAlarm(t, g16(usta, SP_USTA_EVNT));
    return ROK;
}

typedef S16 (*ImgFn)(Pst *, U8 *);
// The three entries of each matrix are the same function, so selectors 0, 1 and 2 behave alike.
const ImgFn kCfgCfmMt[3] = {PtMiLspCfgCfm, PtMiLspCfgCfm, PtMiLspCfgCfm};
const ImgFn kStaCfmMt[3] = {PtMiLspStaCfm, PtMiLspStaCfm, PtMiLspStaCfm};
const ImgFn kCntrlCfmMt[3] = {PtMiLspCntrlCfm, PtMiLspCntrlCfm, PtMiLspCntrlCfm};
const ImgFn kTrcIndMt[3] = {PtMiLspTrcInd, PtMiLspTrcInd, PtMiLspTrcInd};
const ImgFn kStaIndMt[3] = {PtMiLspStaInd, PtMiLspStaInd, PtMiLspStaInd};
S16 (*const kStsCfmMt[3])(Pst *, Action, U8 *) = {PtMiLspStsCfm, PtMiLspStsCfm, PtMiLspStsCfm};

/* the selector indexes a matrix of three: anything above 2 is dropped */
S16 viaMt(const ImgFn *mt, Pst *pst, U8 *img)
{
    if (pst->selector > 2)
        return RFAILED;
    return mt[pst->selector](pst, img);
}

// When the clock cannot be read, the error code given by the caller is logged and the image keeps
// the date octets it had; the request itself goes on.
void putDt(U8 *img, U16 err)
{
    DateTime dt{};
    if (SGetDateTime(&dt) != ROK) {
        SError(err, RFAILED);
        return;
    }
    U8 *d = img + SP_DT;
    d[0] = dt.month;
    d[1] = dt.day;
    d[2] = dt.year;
    d[3] = dt.hour;
    d[4] = dt.min;
    d[5] = dt.sec;
    d[6] = dt.tenths;
}

/* header checks shared by the three requests */
S16 hdrCheck(const U8 *img, U8 type, U16 errType, U16 errEnt)
{
    // The first failing check decides the result, and the configuration is looked at last: a
    // malformed request is answered as such even before the general configuration is done.
    if (img[SP_HDR_MSGTYPE] != type) {
        SError(errType, 0);
        return SCCP_PARAM;
    }
    if (img[SP_HDR_ENT] != ENTSP) {
        SError(errEnt, 0);
        return SCCP_PARAM;
    }
    if (!spCb.spInit.cfgDone) {
        SError(19047, 0);
        return SCCP_NOGENCFG;
    }
    return SCCP_SUCCESS;
}

// Counters lie four octets apart. The clearing covers just the n counters at src and follows the
// copy; callers that clear a whole statistics block pass false and do it themselves once the
// remaining fields are read.
void putCounters(U8 *img, const U32 *c, U32 n, bool reset, U32 *src)
{
    for (U32 i = 0; i < n; i++)
        s32(img, SP_STS_COUNTERS + 4 * i, c[i]);
    if (reset)
        memset(src, 0, n * sizeof(U32));
}

} // namespace

S16 SpMiLspCntrlReq(Pst *, U8 *img)
{
    S16 r = hdrCheck(img, SP_TCNTRL, 19071, 19072);
    if (r != SCCP_SUCCESS)
        return r;
    U8 sub = img[SP_CNTRL_SUBACTION];
    if (sub == 3) {
        // Levels 0 to 3 are accepted. The check comes before the first assignment, so a refused
        // level changes nothing.
        U16 level = g16(img, SP_HDR_ELMNTINST1);
        if (level > 3) {
            SError(19071, 0);
            return SCCP_PARAM;
        }
        // The SP_GEN offsets count from the image's start while spCfg begins at the record, hence
        // the subtraction of SP_REC_OFF.
        spCb.spCfg[SP_GEN_ALARMLEVEL - SP_REC_OFF] = static_cast<U8>(level);
        spCb.spInit.usta = static_cast<Bool>(level);
        // With the range checked above, only level 3 turns the route trace on.
        spSetRtTrace(level > 2);
        return SCCP_SUCCESS;
    }
    if (sub == 4) {
        // 1 switches the trace on and 2 off.
        U8 action = img[SP_CNTRL_ACTION];
        if (action != 1 && action != 2) {
            SError(19074, 0);
            return SCCP_PARAM;
        }
        Bool on = action == 1;
        spCb.spInit.trc = on;
        spCb.spCfg[SP_GEN_TRACEFLAGS - SP_REC_OFF] = on;
        return SCCP_SUCCESS;
    }
    SError(19073, 0);
    return SCCP_PARAM;
}

S16 SpMiLspStaReq(Pst *, U8 *img)
{
    S16 r = hdrCheck(img, SP_TSSTA, 19075, 19076);
    if (r != SCCP_SUCCESS)
        return r;
    if (static_cast<S16>(g16(img, SP_HDR_ELMNT)) != STSAP) {
        SError(19077, 0);
        return SCCP_PARAM;
    }
    // The time is set before the SAP is looked up, so an image answered with SCCP_NOTFOUND carries
    // it too.
    putDt(img, 19078);
    // Read as signed, an instance above 32767 becomes negative and is refused below instead of
    // indexing the list.
    S16 n = static_cast<S16>(g16(img, SP_HDR_ELMNTINST1));
    if (n < 0 || n >= spCb.nmbSaps || spCb.sapList[n] == nullptr) {
        SError(19079, 0);
        return SCCP_NOTFOUND;
    }
    const SpSapCb *s = spCb.sapList[n];
    s16(img, SP_SSTA_SAPSTATUS, static_cast<U16>(s->sapStatus));
    s16(img, SP_SSTA_NMBMLTOPC, s->nmbSapOpc);
    // Each row takes eight octets, address first and status at +4: row 2 has its address at +16
    // and its status at +20. The count written above is the SAP's own, even when it exceeds the
    // eight rows that fit.
    for (U16 i = 0; i < s->nmbSapOpc && i < 8; i++) {
        s32(img, SP_SSTA_OPCS + 8 * i, s->opc[i].opc);
        s16(img, SP_SSTA_OPCS + 8 * i + 4, static_cast<U16>(s->opc[i].status));
    }
    img[SP_SSTA_INCONG] = s->inCongLevel;
    return SCCP_SUCCESS;
}

S16 SpMiLspStsReq(Pst *, Action action, U8 *img)
{
    S16 r = hdrCheck(img, SP_TSTS, 19081, 19082);
    if (r != SCCP_SUCCESS)
        return r;
    S16 elmnt = static_cast<S16>(g16(img, SP_HDR_ELMNT));
    // This range check is what lets the last part of the function treat everything that is neither
    // STGEN nor STSAP as a network SAP.
    if (elmnt < STGEN || elmnt > STNSAP) {
        SError(19083, 0);
        return SCCP_PARAM;
    }
    // The unsigned cast refuses negative actions as well. 0 reads and clears, 1 only reads.
    if (static_cast<U16>(action) >= 2) {
        SError(19084, 0);
        return SCCP_PARAM;
    }
    putDt(img, 19085);
    bool reset = action == 0;
    S16 n = static_cast<S16>(g16(img, SP_HDR_ELMNTINST1));
    if (elmnt == STGEN) {
        SpGLBSts &g = spCb.sts;
        putCounters(img, g.c, 25, false, nullptr);
        // 25 counters of four octets fill offsets 0 to 99, so the board's states start at 100.
        U8 *t = img + SP_STS_COUNTERS + 100;
        t[0] = spCb.runState;
        t[1] = spCb.mateState;
        t[2] = static_cast<U8>(spCb.memCongLevel);
        s32(t, 4, g.inCongDisc);
        // The clearing must come after inCongDisc has been copied, as it lies in the same block.
        // The run state, mate state and memory level are outside it and survive.
        if (reset)
            memset(&g, 0, sizeof g);
        return SCCP_SUCCESS;
    }
    if (elmnt == STSAP) {
        if (n < 0 || n >= spCb.nmbSaps || spCb.sapList[n] == nullptr) {
            SError(19087, 0);
            return SCCP_NOTFOUND;
        }
        SpSAPSts &s = spCb.sapList[n]->sts;
        putCounters(img, s.c, 7, reset, s.c);
        return SCCP_SUCCESS;
    }
    if (n < 0 || n >= spCb.nmbNSaps || spCb.nSapList[n] == nullptr) {
        SError(19086, 0);
        return SCCP_NOTFOUND;
    }
    SpNSapCb *ns = spCb.nSapList[n];
    putCounters(img, ns->sts.c, 10, false, nullptr);
    // The references in use are counted afresh at each request, not kept in the statistics, so a
    // reset leaves the figure as it is. It follows the ten counters, at 10 * 4 = 40.
    U32 used = 0;
    for (U16 i = 0; i < ns->nmbLr; i++)
        used += ns->lclRef[i]->fflag != 0;
    s32(img, SP_STS_COUNTERS + 40, used);
    if (reset)
        memset(&ns->sts, 0, sizeof ns->sts);
    return SCCP_SUCCESS;
}

S16 SpMiLspCfgCfm(Pst *pst, U8 *img) { viaMt(kCfgCfmMt, pst, img); return ROK; }
S16 SpMiLspCntrlCfm(Pst *pst, U8 *img) { viaMt(kCntrlCfmMt, pst, img); return ROK; }
S16 SpMiLspStaCfm(Pst *pst, U8 *img) { viaMt(kStaCfmMt, pst, img); return ROK; }
// Its functions take an action too, which does not fit viaMt's function type, so the selector test
// is repeated here.
S16 SpMiLspStsCfm(Pst *pst, Action action, U8 *img)
{
    if (pst->selector <= 2)
        kStsCfmMt[pst->selector](pst, action, img);
    return ROK;
}
S16 SpMiLspTrcInd(Pst *pst, U8 *img) { viaMt(kTrcIndMt, pst, img); return ROK; }
// Unlike the confirms, this one passes the result on: spSendLmSta logs an error when the selector
// is out of range.
S16 SpMiLspStaInd(Pst *pst, U8 *img) { return viaMt(kStaIndMt, pst, img); }

// Does nothing at alarm level 0. The arguments are read back by spStaText according to the event:
// suid becomes i1, which is a SAP number for events 1 and 2 but a congestion level for 5, 17 and
// 18.
void spSendLmSta(U16 evnt, S16 elmnt, S16 suid, S16 ssn, U32 apc, U32 opc)
{
    if (spAlarmLevel() == 0)
        return;
    U8 img[SP_MNGMT_LEN];
    memset(img, 0, sizeof img);
    img[SP_HDR_MSGTYPE] = SP_TUSTA;
    img[SP_HDR_ENT] = ENTSP;
    img[SP_HDR_INST] = spCb.spInit.inst;
    s16(img, SP_HDR_ELMNT, static_cast<U16>(elmnt));
    s16(img, SP_HDR_ELMNTINST1, static_cast<U16>(suid));
    s16(img, SP_HDR_ELMNTINST2, static_cast<U16>(ssn));
    putDt(img, 19201);
    s16(img, SP_USTA_EVNT, evnt);
    s32(img, SP_USTA_APC, apc);
    s32(img, SP_USTA_OPC, opc);
    if (SpMiLspStaInd(&spCb.spInit.lmPst, img) != ROK)
        SError(19202, RFAILED);
}

void spStaText(const U8 *u, char *out, U32 size)
{
    S16 elmnt = static_cast<S16>(g16(u, SP_HDR_ELMNT));
    int i1 = static_cast<S16>(g16(u, SP_HDR_ELMNTINST1));
    int i2 = static_cast<S16>(g16(u, SP_HDR_ELMNTINST2));
    U16 ev = g16(u, SP_USTA_EVNT);
    // The element field has two uses as well: it is the length given to SFmtPc for both point
    // codes, and event 17 prints it as the SAP number.
    U8 pcLen = static_cast<U8>(elmnt);
    char apc[32], opc[32];
    rko_snformat(apc, sizeof apc, "%s", SFmtPc(cmImgGetU32(u, SP_USTA_APC), pcLen, spPcDispFmt()));
    rko_snformat(opc, sizeof opc, "%s", SFmtPc(cmImgGetU32(u, SP_USTA_OPC), pcLen, spPcDispFmt()));
    switch (ev) {
    case 0: rko_snformat(out, size, "SCCP Routing Error"); break;
    case 1: rko_snformat(out, size, "SCCP User Sap %d [SSN %d] Out of Service", i1, i2); break;
    case 2: rko_snformat(out, size, "SCCP User Sap %d [SSN %d] In Service", i1, i2); break;
    case 3: rko_snformat(out, size, "SCCP Route %s Unavailable (OPC = %s)", apc, opc); break;
    case 4: rko_snformat(out, size, "SCCP Route %s Available (OPC = %s)", apc, opc); break;
    case 5: rko_snformat(out, size, "SCCP Route %s Congested, Level = %d", apc, i1); break;
    case 6: rko_snformat(out, size, "SCCP Route %s Congestion Ended", apc); break;
    case 7: rko_snformat(out, size, "SCCP SSN %d at SP %s Now Allowed", i2, apc); break;
    case 8: rko_snformat(out, size, "SCCP SSN %d at SP %s Now Prohibited", i2, apc); break;
    case 10: rko_snformat(out, size, "WARNING: All SCCP Connections in Use"); break;
    case 11: rko_snformat(out, size, "SCCP Now Standalone"); break;
    case 12: rko_snformat(out, size, "SCCP Now Primary"); break;
    case 13: rko_snformat(out, size, "SCCP Now Backup"); break;
    case 14: rko_snformat(out, size, "SCCP Route %s Remote SCCP Unavailable", apc); break;
    case 16: rko_snformat(out, size, "SCCP Route %s Remote SCCP Now Available", apc); break;
    case 17:
        rko_snformat(out, size, "SCCP User Sap %d Queue Congestion Level = %d", elmnt, i1);
        break;
    case 18: rko_snformat(out, size, "SCCP Memory Congestion Level = %d", i1); break;
    // Numbers without a text of their own, such as 9 and 15, are shown as they are.
    default: rko_snformat(out, size, "SCCP Status indication: %d", ev); break;
    }
}

void spGenTrc(U16 evnt, Buffer *mBuf)
{
    if (spTraceFlags() == 0)
        return;
    U8 img[SP_MNGMT_LEN];
    memset(img, 0, sizeof img);
    img[SP_HDR_MSGTYPE] = SP_TTRC;
    img[SP_HDR_ENT] = ENTSP;
    img[SP_HDR_INST] = spCb.spInit.inst;
    s16(img, SP_TRC_EVNT, evnt);
    MsgLen len = 0;
    // A missing buffer is logged and ends the indication, whereas a message of length 0 is still
    // reported, with no octets.
    if (mBuf == nullptr || SFndLenMsg(mBuf, &len) != ROK) {
        SError(19458, 0);
        return;
    }
    // A long message is cut to what the image holds, and SP_TRC_LEN then gives the octets copied
    // rather than the message's full length.
    MsgLen n = len < SP_TRC_MAX ? len : SP_TRC_MAX;
    MsgLen got = 0;
    if (n > 0 && (SCpyMsgFix(mBuf, 0, n, img + SP_TRC_PARM, &got) != ROK || got != n))
        return;
    s16(img, SP_TRC_LEN, static_cast<U16>(n));
    putDt(img, 19201);
    SpMiLspTrcInd(&spCb.spInit.lmPst, img);
}
