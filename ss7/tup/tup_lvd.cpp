/*
 * The top dispatcher "!lvd": takes the general configuration, answers the layer manager's
 * management data units (the operation-by-element matrix) and routes what belongs to the
 * other machines. Its two states as tables of named cells.
 */
#include "tup.h"
#include "tup_unit.h"

#include "rko/fmt.h"

#include <string.h>

namespace tup {

MachineTable usapTbl, nsapTbl;

namespace {

// --- the unit in its buffer: the content is the wire unit after its event octet -------------

constexpr MsgLen contentIdx(U32 recordOff) { return static_cast<MsgLen>(TUP_MDU_WIRE(recordOff) - 1); }

// The unit's octets as on the wire (event first); the buffer holds the whole record (the
// activation function answered shorter ones itself).
void readUnit(Buffer *m, U8 *wire)
{
    memset(wire, 0, TUP_MDU_WIRE_LEN);
    wire[0] = TUP_EV_MDU;
    MsgLen got = 0;
    SCpyMsgFix(m, 0, TUP_MDU_WIRE_LEN - 1, wire + 1, &got);
}

void putOctets(Buffer *m, U32 recordOff, const U8 *src, U32 n)
{
    for (U32 i = 0; i < n; i++)
        SRepMsg(src[i], m, static_cast<MsgLen>(contentIdx(recordOff) + i));
}

void setCcode(Buffer *m, S16 cc)
{
    U8 b[2] = {static_cast<U8>(static_cast<U16>(cc) >> 8), static_cast<U8>(cc)};
    putOctets(m, TUP_MDU_CCODE, b, 2);
}

LVDPRIV *priv(FSMCNTXT *m) { return static_cast<LVDPRIV *>(m->priv); }
U8 *genCfg(FSMCNTXT *m) { return static_cast<U8 *>(m->conf); }

// --- actions -----------------------------------------------------------------------------------

U32 mount(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    lvdptr_ = m;
    m->almLvl = 1;
    stChkptPst.dstInst = boardnum;
    stChkptPst.srcInst = boardnum;
    priv(m)->RetTmr.event = static_cast<S16>(LVD_EV_RETRYTMO);
    priv(m)->RetTmr.cntxt = m;
    tupAlarm(0, AL_TRACE, "TUP: Ready");
    return 0;
}

// The request goes back to its sender in the buffer it came in.
U32 reply(U32, FsmPair *p)
{
    Buffer *m = fsmTake(p);
    if (m == nullptr)
        return 0;
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.dstEnt = IncsrcEnt;
    pst.dstInst = IncsrcInst;
    pst.srcEnt = kEntTup;
    pst.srcInst = boardnum;
    pst.event = TUP_EV_MDU;
    SPstTsk(&pst, m);
    return 0;
}

U32 refuse(U32, FsmPair *p)
{
    if (p->msg != nullptr)
        setCcode(p->msg, TUP_CC_REFUSED);
    return 0;
}

// The general configuration: the record kept, the tables made, the module's settings taken,
// the pause-timer entries cleared; then accepted (0x100) or refused (0x101).
U32 generalConfiguration(U32, FsmPair *p)
{
    FSMCNTXT *lvd = p->machine;
    U8 wire[TUP_MDU_WIRE_LEN];
    readUnit(p->msg, wire);
    TupMduFields f;
    tupMduDecode(wire, &f);
    if (f.evntType != TUP_OP_DEFINE || f.entType != TUP_EL_GEN) {
        setCcode(p->msg, TUP_CC_REFUSED);
        return fsmDeliver(LVD_EV_GENBAD, p);
    }
    const U8 *data = wire + TUP_MDU_WIRE(TUP_MDU_DATA);
    TupGenParms g;
    tupGenDecode(data, &g);
    if (!tupTablesCreate(g)) {
        setCcode(p->msg, TUP_CC_NOMEM);
        return fsmDeliver(LVD_EV_GENBAD, p);
    }
    memcpy(genCfg(lvd), data, TUP_GEN_LEN);
    lvd->almLvl = static_cast<U8>(g.alarmLevel);
    setCcode(p->msg, TUP_CC_OK);
    traceFlags = g.traceFlags;
    chkptType = g.chkptType;
    usMaxOpcs = g.maxOpcs;
    usMaxDpcs = g.maxDpcs;
    ulMaxCircuits = g.maxCircuits;
    U32 entries = g.maxDpcs < kPauseEntries ? g.maxDpcs : kPauseEntries;
    for (U32 i = 0; i < entries; i++) {
        stMtpPauseTmrDB[i].opc = stMtpPauseTmrDB[i].dpc = 0;
        stMtpPauseTmrDB[i].value = g.mtpPauseTmr.value;
    }
    return fsmDeliver(LVD_EV_GENOK, p);
}

// --- the management matrix: a handler per operation and element, 11 for every other ----------

using Handler = S16 (*)(MgmtReq &r); /* the result code; kAsReceived leaves ccode alone */
constexpr S16 kAsReceived = 0x7FFF;

S16 getGeneral(MgmtReq &r)
{
    U8 *g = reqData(r);
    memcpy(g, genCfg(r.lvd), TUP_GEN_LEN);
    g[TUP_GEN_HASTATE] = stHaMcState.haState;
    g[TUP_GEN_MCSTATE] = stHaMcState.mcState;
    r.dataChanged = true;
    return TUP_CC_OK;
}

// Any element: the network SAP's trace, then for the general element the mask of traceFlags.
S16 trace(MgmtReq &r)
{
    S16 cc = nsapTrace(r);
    if (r.f.entType == TUP_EL_GEN) {
        TupCntrl c;
        tupCntrlDecode(reqData(r), &c);
        if (c.action == 1)
            traceFlags |= c.cirId;
        else if (c.action == 2)
            traceFlags &= ~c.cirId;
        TupGenParms g; /* the record read back carries the flags in force */
        tupGenDecode(genCfg(r.lvd), &g);
        g.traceFlags = traceFlags;
        tupGenEncode(&g, genCfg(r.lvd));
    }
    return cc;
}

S16 noEffect(MgmtReq &) { return kAsReceived; }

struct MatrixCell {
    U8 op, el;
    Handler h;
};
// Operation 6 (trace) is served for every element before this table is read.
constexpr MatrixCell kMatrix[] = {
    {TUP_OP_GET, TUP_EL_GEN, getGeneral},
    {TUP_OP_QUIETRESET, TUP_EL_GEN, quietReset},
    {TUP_OP_DEFINE, TUP_EL_NSAP, nsapDefine},
    {TUP_OP_GET, TUP_EL_NSAP, nsapGet},
    {TUP_OP_STATS, TUP_EL_NSAP, nsapStats},
    {TUP_OP_STATUS, TUP_EL_NSAP, noEffect},
    {TUP_OP_STATSRESET, TUP_EL_NSAP, nsapStats},
    {TUP_OP_DEFINE, TUP_EL_USAP, usapDefine},
    {TUP_OP_GET, TUP_EL_USAP, usapGet},
    {TUP_OP_STATS, TUP_EL_USAP, usapStats},
    {TUP_OP_STATUS, TUP_EL_USAP, noEffect},
    {TUP_OP_STATSRESET, TUP_EL_USAP, usapStats},
    {TUP_OP_DEFINE, TUP_EL_CIRCUIT, cirDefine},
    {TUP_OP_GET, TUP_EL_CIRCUIT, cirGet},
    {TUP_OP_RESET, TUP_EL_CIRCUIT, cirReset},
    {TUP_OP_STATS, TUP_EL_CIRCUIT, cirStats},
    {TUP_OP_STATUS, TUP_EL_CIRCUIT, cirStatus},
    {TUP_OP_BLOCK, TUP_EL_CIRCUIT, cirBlock},
    {TUP_OP_UNBLOCK, TUP_EL_CIRCUIT, cirUnblock},
    {TUP_OP_DELETE, TUP_EL_CIRCUIT, cirDelete},
    {TUP_OP_STATSRESET, TUP_EL_CIRCUIT, cirStats},
    {TUP_OP_GET, TUP_EL_GROUP, grpGet},
    {TUP_OP_RESET, TUP_EL_GROUP, grpManage},
    {TUP_OP_STATS, TUP_EL_GROUP, grpStats},
    {TUP_OP_STATUS, TUP_EL_GROUP, grpStatus},
    {TUP_OP_BLOCK, TUP_EL_GROUP, grpManage},
    {TUP_OP_SWBLOCK, TUP_EL_GROUP, grpManage},
    {TUP_OP_HWBLOCK, TUP_EL_GROUP, grpManage},
    {TUP_OP_UNBLOCK, TUP_EL_GROUP, grpManage},
    {TUP_OP_SWUNBLOCK, TUP_EL_GROUP, grpManage},
    {TUP_OP_HWUNBLOCK, TUP_EL_GROUP, grpManage},
    {TUP_OP_DELETE, TUP_EL_GROUP, grpDelete},
    {TUP_OP_STATSRESET, TUP_EL_GROUP, grpStats},
};

U32 routeManagement(U32, FsmPair *p)
{
    U8 wire[TUP_MDU_WIRE_LEN];
    readUnit(p->msg, wire);
    MgmtReq r{p->machine, p->msg, wire, {}, false};
    tupMduDecode(wire, &r.f);
    Handler h = nullptr;
    if (r.f.evntType == TUP_OP_TRACE) {
        h = trace;
    } else {
        for (const MatrixCell &c : kMatrix)
            if (c.op == r.f.evntType && c.el == r.f.entType)
                h = c.h;
    }
    S16 cc = h != nullptr ? h(r) : S16(TUP_CC_UNSUPPORTED);
    if (r.dataChanged) /* the handler's answer: its data and the header fields it changed */
        unitWrite(p->msg, wire);
    if (cc != kAsReceived)
        setCcode(p->msg, cc);
    return 0;
}

// A user's SDU to the user SAP it names; none: back to the sender as an error indication.
U32 routeSdu(U32, FsmPair *p)
{
    bool padded = false;
    MsgLen len = unitPad(p->msg, &padded);
    if (!padded)
        return 0;
    U8 wire[TUP_MDU_WIRE_LEN];
    unitRead(p->msg, 0, wire);
    TupSduFields f;
    tupSduDecode(wire, &f);
    if (f.id != TUP_SDU_TAG) {
        tupAlarm(0, AL_IMPROPER_UNIT, "Improper data unit type received");
        return 0; /* discarded by the engine */
    }
    FSMCNTXT *uls = getUsap(f.spId);
    if (uls != nullptr) {
        if (len < kUnitContent) { /* shorter than its record */
            sendError(TUP_ERR_PRIMITIVE, fsmTake(p), uls);
            return 0;
        }
        FsmPair q{uls, fsmTake(p), nullptr};
        fsmDeliver(ULS_EV_FROMUSER, &q);
        if (q.msg != nullptr)
            SPutMsg(q.msg);
        return 0;
    }
    TupErrInfo e{f.evntType, f.subType, TUP_ERR_NOSAP};
    tupErrEncode(&e, wire);
    f.evntType = TUP_PRIM_STAIND;
    f.subType = TUP_ST_ERROR;
    tupSduEncode(&f, wire);
    unitWrite(p->msg, wire);
    unitPost(fsmTake(p), IncsrcEnt, IncsrcInst, TUP_PRIM_STAIND);
    return 0;
}

// The runtime's queue congestion record to user SAP 0.
U32 routeCongestion(U32, FsmPair *p)
{
    TUPCongestionEvnt c{};
    Buffer *m = fsmTake(p);
    bool ok = SUnpkU32(&c.userKey, m) == ROK && SUnpkU8(&c.queueId, m) == ROK &&
              SUnpkU8(&c.congState, m) == ROK;
    SPutMsg(m);
    FSMCNTXT *uls = ok ? getUsap(0) : nullptr;
    if (uls != nullptr)
        fsmEventRec(ULS_EV_QCONG, &c, uls);
    return 0;
}

// --- the states ----------------------------------------------------------------------------------

TUP_STATE_TABLE(kUnconfigured,
                {LVD_EV_GENOK, reply, nullptr, nullptr, LVD_CONFIGURED},
                {LVD_EV_GENBAD, reply, nullptr, nullptr, kStay},
                {LVD_EV_CREATE, mount, nullptr, nullptr, kStay},
                {LVD_EV_SDU, refuse, reply, nullptr, kStay},
                {LVD_EV_MDU, generalConfiguration, nullptr, nullptr, kStay});

// Checkpoints and the restore are served here as the checkpoints with the mate board come.
TUP_STATE_TABLE(kConfigured,
                {LVD_EV_SDU, routeSdu, nullptr, nullptr, kStay},
                {LVD_EV_MDU, routeManagement, reply, nullptr, kStay},
                {LVD_EV_QCONG, routeCongestion, nullptr, nullptr, kStay});

constexpr const EVN_ENTITY *kLvdTables[] = {kUnconfigured.data(), kConfigured.data()};

} // namespace

// Tables of machine pointers, all empty.

bool makeTable(MachineTable *t, U32 count)
{
    t->slot = nullptr;
    t->count = 0;
    if (count == 0)
        return true;
    if (count > 0x00FFFFFFu / sizeof(FSMCNTXT *)) /* no board holds that many */
        return false;
    Data *p = nullptr;
    Size size = static_cast<Size>(count * sizeof(FSMCNTXT *));
    if (SGetSBuf(0, 0, &p, size) != ROK || p == nullptr)
        return false;
    memset(p, 0, size);
    t->slot = reinterpret_cast<FSMCNTXT **>(p);
    t->count = count;
    return true;
}

// The table and the machines it holds.
void freeTable(MachineTable *t)
{
    for (U32 i = 0; t->slot != nullptr && i < t->count; i++)
        fsmdestroy(t->slot[i]);
    if (t->slot != nullptr)
        SPutSBuf(0, 0, reinterpret_cast<Data *>(t->slot), static_cast<Size>(t->count * sizeof(FSMCNTXT *)));
    t->slot = nullptr;
    t->count = 0;
}

const FSM_STATE_TBL lvdStates = {LVD_UNCONFIGURED, LVD_CONFIGURED, kLvdTables};
const StateCells lvdCells[] = {
    {LVD_UNCONFIGURED, kUnconfiguredCells.data(), kUnconfiguredCells.size()},
    {LVD_CONFIGURED, kConfiguredCells.data(), kConfiguredCells.size()},
};
const size_t lvdCellCount = sizeof lvdCells / sizeof lvdCells[0];

bool tupTablesCreate(const TupGenParms &g)
{
    tupTablesFree();
    if (makeTable(&usapTbl, g.maxSaps) && makeTable(&nsapTbl, g.maxNetSaps) &&
        initGroup(g.maxCircGrp, g.dfltGrpCfg) && initCircuit(g.maxCircuits))
        return true;
    tupTablesFree();
    return false;
}

S16 defineSap(MgmtReq &r, MachineTable &t, U32 cls, const char *prefix, S16 outOfRange)
{
    if (r.f.sapId >= t.count)
        return outOfRange;
    if (t.slot[r.f.sapId] != nullptr)
        return TUP_CC_SAPDEFINED;
    char name[16];
    rko_snformat(name, sizeof name, "%s%05d", prefix, r.f.sapId);
    FSMCNTXT *m = fsmcreate(r.lvd, cls, name, r.m);
    if (m == nullptr)
        return TUP_CC_NOMEM;
    t.slot[r.f.sapId] = m;
    return TUP_CC_OK;
}

S16 statsOut(MgmtReq &r, FSMCNTXT *m, U32 len, S16 missing)
{
    if (m == nullptr)
        return missing;
    memcpy(reqData(r), m->stat, len);
    if (r.f.evntType == TUP_OP_STATSRESET)
        memset(m->stat, 0, len);
    r.dataChanged = true;
    return TUP_CC_OK;
}

void tupTablesFree(void)
{
    freeTable(&usapTbl);
    freeTable(&nsapTbl);
    freeGroups(); /* before the network SAPs they are children of */
    freeCircuits();
}

} // namespace tup
