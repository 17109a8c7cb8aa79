// Unsolicited status and traces toward the layer manager, by the post's selector, and the
// numeric management entry.

#include "mtp3/sn_lmind.h"
#include "plat/be.h"

#include "mtp3/sn_lm.h"
#include "mtp3/sn_mgmt_ctl.h"
#include "mtp3/sn_src.h"
#include "rko/fmt.h"
#include "ss7/ss_rt.h"

#include <string.h>

namespace {

constexpr Selector kPacked = 0, kLocal = 2;
constexpr S16 kUnknownRqst = 3;

// a packed indication posted on the layer manager's post
S16 postBytes(Pst *pst, Event e, const U8 *b, U32 n, ErrCode err)
{
    // The message is ours until SPstTsk takes it, so a packing failure frees it here. The post is
    // copied to keep the caller's event unchanged.
    Buffer *m = nullptr;
    S16 st = SGetMsg(pst->region, pst->pool, &m);
    if (st != ROK)
        return st;
    if ((st = SAddPstMsgMult(b, static_cast<MsgLen>(n), m)) != ROK) {
        SPutMsg(m);
        SLogError(1, err, st, "Packing failure");
        return st;
    }
    Pst p = *pst;
    p.event = e;
    return SPstTsk(&p, m);
}


} // namespace

// Events are tried in groups: those about a link, with its number in elmntInst1, then fixed texts,
// then destinations. Any other event gets its number and instance, so out is filled for every
// event.
void snAlarmText(const SnMngmt *m, char *out, U32 size)
{
    S16 inst = m->hdr.elmId.elmntInst1;
    U16 e = m->t.usta.evnt;
    const char *lnk = nullptr;
    switch (e) {
    case 3: lnk = "MTP3 Link %d Up\n"; break;
    case 4: lnk = "MTP3 Link %d Down\n"; break;
    case 13: lnk = "MTP3 Link %d Inhibit Denied\n"; break;
    case 14: lnk = "MTP3 Link %d Inhibited\n"; break;
    case 15: lnk = "MTP3 Link %d Uninhibited\n"; break;
    case 16: lnk = "MTP3 Link %d Uninhibit Denied\n"; break;
    case 50: lnk = "MTP3 Link %d Remote Blocked\n"; break;
    case 51: lnk = "MTP3 Link %d Remote Unblocked\n"; break;
    case 59: lnk = "MTP3 Invalid data dropped on link %d\n"; break;
    case 61: lnk = "MTP3 Link %d Locally Blocked\n"; break;
    case 62: lnk = "MTP3 Link %d Locally Unblocked\n"; break;
    default: break;
    }
    if (lnk != nullptr) {
        rko_snformat(out, size, lnk, inst);
        return;
    }
    const char *fixed = nullptr;
    switch (e) {
    case 57: case 58: case 68: fixed = "Unrecognized  Configuration or Management Request\n"; break;
    case 60: fixed = "MTP3 Out of Route Instances\n"; break;
    case 64: fixed = "MTP3 Config Request failed\n"; break;
    case 65: fixed = "MTP3 Status Request failed\n"; break;
    case 66: fixed = "MTP3 Statistics Request failed\n"; break;
    case 67: fixed = "MTP3 Control Request failed\n"; break;
    default: break;
    }
    if (fixed != nullptr) {
        rko_snformat(out, size, "%s", fixed);
        return;
    }
    if (e >= 52 && e <= 56) {
        // evntParm holds two big-endian 32-bit codes, the DPC at 0 and the OPC at 4. The first
        // text is copied before snPcStr runs again, so it does not matter whether both calls
        // return the same storage.
        char dpc[24], opc[24];
        rko_snformat(dpc, sizeof dpc, "%s", snPcStr(be_get32(&m->t.usta.evntParm[0])));
        rko_snformat(opc, sizeof opc, "%s", snPcStr(be_get32(&m->t.usta.evntParm[4])));
        // Indexed by the event less 52, so 53 gives the resume text and 55 the user unavailable
        // one. The null at index 2 belongs to 54, which is formatted apart because it also prints
        // a priority.
        static const char *const kDst[] = {
            "MTP3 Pause for DPC %s, OPC %s\n", "MTP3 Resume for DPC %s, OPC %s\n", nullptr,
            "MTP3 Remote User Unavailable for DPC %s, OPC %s\n",
            "MTP3 End Congestion for DPC %s, OPC %s\n"};
        if (e == 54)
            rko_snformat(out, size, "MTP3 Congestion for DPC %s, OPC %s (priority %d)\n", dpc, opc,
                     inst);
        else
            rko_snformat(out, size, kDst[e - 52], dpc, opc);
        return;
    }
    rko_snformat(out, size, "MTP3 Status Indication %d [%d]\n", e, inst);
}

S16 SmMiLsnStaInd(Pst *, SnMngmt *m)
{
    char text[128];
    snAlarmText(m, text, sizeof text);
    return sendAlarm(text, static_cast<U16>(SN_ALRM_BASE + m->t.usta.evnt));
}

// This one posts a message even for the local selector. The trace area starts at 3 + 20 = 23 and
// its data at 23 + 12 = 35, so SN_LOCAL_TRC_LEN has to be at least 35 + SN_TRC_MAX. The data area
// goes out in full, with the used length in the two octets before it.
S16 SmMiLsnTrcInd(Pst *pst, SnMngmt *m)
{
    // three reserved octets, then the whole record: its header and the trace area at 20
    U8 b[SN_LOCAL_TRC_LEN] = {};
    snMngmtToImg(m, b + 3); // the header (a trace's area is not walked)
    U8 *t = b + 3 + 20;
    const DateTime &d = m->t.trc.dt;
    const U8 dt[8] = {d.month, d.day, d.year, d.hour, d.min, d.sec, d.tenths, d.fill};
    memcpy(t, dt, 8);
    t[8] = static_cast<U8>(m->t.trc.evnt >> 8);
    t[9] = static_cast<U8>(m->t.trc.evnt);
    t[10] = static_cast<U8>(m->t.trc.len >> 8);
    t[11] = static_cast<U8>(m->t.trc.len);
    memcpy(t + 12, m->t.trc.evntParm, SN_TRC_MAX);
    return postBytes(pst, SN_EVT_TRC_PK, b, sizeof b, 12732);
}

S16 SnMiLsnStaInd(Pst *pst, SnMngmt *m)
{
    if (pst->selector == kLocal)
        return SmMiLsnStaInd(pst, m);
    if (pst->selector != kPacked) {
        SError(12496, pst->selector);
        return RFAILED;
    }
    U8 b[SN_USTA_PK_LEN];
    snUstaPkPack(m, b);
    return postBytes(pst, SN_EVT_USTA_PK, b, sizeof b, 12611);
}

S16 SnMiLsnTrcInd(Pst *pst, SnMngmt *m)
{
    if (pst->selector == kLocal)
        return SmMiLsnTrcInd(pst, m);
    if (pst->selector != kPacked) {
        SError(12496, pst->selector);
        return RFAILED;
    }
    // The buffer has room for the longest trace, and only the n octets packed are posted.
    U8 b[SN_TRC_PK_HEAD + SN_TRC_MAX];
    U16 n = snTrcPkPack(m, b);
    return postBytes(pst, SN_EVT_TRC_PK, b, n, 12731);
}

namespace {

struct Rqst {
    U8 type;
    U8 msgType;
    S16 elmnt;
    U8 action, sub; // control: action and subaction; statistics: the action
};
// A request number selects one row: 101 becomes a control request on STGEN with action 1 and
// subaction 3, and 151 a statistics request with action 0. A number in kCfg never reaches this
// table, since that one is searched first.
const Rqst kRqst[] = {
    {101, TCNTRL, STGEN, 1, 3},     {102, TCNTRL, STGEN, 2, 3},     {103, TCNTRL, STGEN, 14, 1},
    {104, TCNTRL, STGEN, 15, 1},    {109, TCNTRL, STGEN, 1, 4},     {110, TCNTRL, STGEN, 2, 4},
    {111, TCNTRL, STDLSAP, 1, 1},   {112, TCNTRL, STDLSAP, 2, 1},   {113, TCNTRL, STDLSAP, 8, 1},
    {114, TCNTRL, STDLSAP, 9, 1},   {115, TCNTRL, STDLSAP, 10, 1},  {121, TCNTRL, STLNKSET, 11, 1},
    {122, TCNTRL, STLNKSET, 12, 1}, {123, TCNTRL, STDLSAP, 1, 4},   {124, TCNTRL, STDLSAP, 2, 4},
    {131, TSSTA, STGEN, 0, 0},      {132, TSSTA, STNSAP, 0, 0},     {133, TSSTA, STDLSAP, 0, 0},
    {135, TSSTA, STLNKSET, 0, 0},   {141, TSTS, STGEN, 1, 0},       {143, TSTS, STDLSAP, 1, 0},
    {145, TSTS, STLNKSET, 1, 0},    {151, TSTS, STGEN, 0, 0},       {153, TSTS, STDLSAP, 0, 0},
    {155, TSTS, STLNKSET, 0, 0},
};
struct CfgRqst {
    U8 type;
    U16 len;
};
// len is the number of body octets read from the caller, placed after a 20-octet header; the
// longest needs 20 + 1040 = 1060 octets of SN_MGMT_LEN.
const CfgRqst kCfg[] = {{STGEN, 128}, {STNSAP, 24}, {STDLSAP, 164}, {STROUT, 48}, {STLNKSET, 1040}};

void head(SnMngmt &m, U8 type, S16 elmnt, S16 inst1, U8 board)
{
    memset(&m, 0, sizeof m);
    m.hdr.msgType = type;
    m.hdr.entId.ent = ENTSN;
    m.hdr.entId.inst = board;
    m.hdr.elmId.elmnt = elmnt;
    m.hdr.elmId.elmntInst1 = inst1;
}

// the answer's octets into the caller's buffer, from its start
void answer(Buffer *b, U16 *pLen, const U8 *img, U32 off, U32 n, U16 len)
{
    if (b != nullptr) {
        // Octets are removed from the end until none is left; a failing removal ends the loop,
        // which would otherwise not finish.
        for (MsgLen l = 0; SFndLenMsg(b, &l) == ROK && l > 0;) {
            U8 x;
            if (SRemPstMsg(&x, b) != ROK)
                break;
        }
        (void)SAddPstMsgMult(img + off, static_cast<MsgLen>(n), b);
    }
    if (pLen != nullptr)
        *pLen = len;
}

} // namespace

S16 rkowrap_nmg(U16 elemId, U8 rqstType, Buffer *pBuf, U16 *pLen, U32 *, U8 board)
{
    Pst req{};
    for (const CfgRqst &c : kCfg) {
        if (c.type != rqstType)
            continue;
        U8 img[SN_MGMT_LEN] = {};
        SnMngmt m;
        head(m, TCFG, rqstType, static_cast<S16>(elemId), board);
        snMngmtToImg(&m, img);
        // Reading stops at the first octet that is missing, so a short or absent buffer leaves the
        // rest of the image zero.
        for (MsgLen i = 0; pBuf != nullptr && i < c.len; i++)
            if (SExamMsg(&img[20 + i], pBuf, i) != ROK)
                break;
        snMngmtFromImg(img, &m);
        // Set after snMngmtFromImg, which fills m anew from the image. Only STNSAP and STDLSAP
        // keep the instance; the other types get 0.
        m.hdr.elmId.elmntInst1 = rqstType == STNSAP || rqstType == STDLSAP ? elemId : 0;
        if (rqstType == STGEN)
            m.t.cfg.sp.sm.selector = kLocal; // indications become local alarm texts
        return SnMiLsnCfgReq(&req, &m);
    }
    for (const Rqst &r : kRqst) {
        if (r.type != rqstType)
            continue;
        SnMngmt m;
        // Just the low octet of elemId is used here, so 0x0105 addresses instance 5; configuration
        // takes all 16 bits.
        head(m, r.msgType, r.elmnt, static_cast<S16>(elemId & 0xFF), board);
        U8 img[SN_MGMT_LEN];
        S16 st;
        if (r.msgType == TCNTRL) {
            m.t.cntrl.action = r.action;
            m.t.cntrl.subAction = r.sub;
            return SnMiLsnCntrlReq(&req, &m);
        }
        if (r.msgType == TSSTA) {
            st = SnMiLsnStaReq(&req, &m);
            // The answer is filled in even when the request failed, so the caller has to look at
            // the returned status first.
            snMngmtToImg(&m, img);
            answer(pBuf, pLen, img, 28, 16, 40);
        } else {
            st = SnMiLsnStsReq(&req, r.action, &m);
            snMngmtToImg(&m, img);
            answer(pBuf, pLen, img, 36, SN_STS_AREA, 240);
        }
        return st;
    }
    return kUnknownRqst;
}

void snLmIndInstall(void)
{
    // The hooks return nothing, so a failed indication is not reported to whoever raised it.
    snHooks.staInd = [](Pst *p, SnMngmt *m) { (void)SnMiLsnStaInd(p, m); };
    snHooks.trcInd = [](Pst *p, SnMngmt *m) { (void)SnMiLsnTrcInd(p, m); };
}
