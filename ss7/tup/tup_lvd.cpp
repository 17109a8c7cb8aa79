/*
 * The top dispatcher "!lvd": takes the general configuration, answers the layer manager's
 * management data units (the operation-by-element matrix) and routes what belongs to the
 * other machines. Its two states as tables of named cells.
 */
#include "tup.h"

#include <string.h>

namespace tup {

MachineTable usapTbl, nsapTbl, grpTbl, cirTbl;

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

// --- tables of the general configuration -----------------------------------------------------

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

void freeTable(MachineTable *t)
{
    if (t->slot != nullptr)
        SPutSBuf(0, 0, reinterpret_cast<Data *>(t->slot), static_cast<Size>(t->count * sizeof(FSMCNTXT *)));
    t->slot = nullptr;
    t->count = 0;
}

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

struct Request {
    FSMCNTXT *lvd;
    Buffer *m;
    TupMduFields f;
    const U8 *data; /* the request's data area */
};
using Handler = S16 (*)(Request &r); /* the result code; kAsReceived leaves ccode alone */
constexpr S16 kAsReceived = 0x7FFF;

S16 getGeneral(Request &r)
{
    U8 g[TUP_GEN_LEN];
    memcpy(g, genCfg(r.lvd), sizeof g);
    g[TUP_GEN_HASTATE] = stHaMcState.haState;
    g[TUP_GEN_MCSTATE] = stHaMcState.mcState;
    putOctets(r.m, TUP_MDU_DATA, g, sizeof g);
    return TUP_CC_OK;
}

// Network SAP `n`'s trace; with none defined the SAP's code 2.
S16 nsapTrace(Request &r)
{
    if (r.f.sapId >= nsapTbl.count || nsapTbl.slot[r.f.sapId] == nullptr)
        return TUP_CC_SAPRANGE;
    return TUP_CC_OK;
}

// Any element: the network SAP's trace, then for the general element the mask of traceFlags.
S16 trace(Request &r)
{
    S16 cc = nsapTrace(r);
    if (r.f.entType == TUP_EL_GEN) {
        TupCntrl c;
        tupCntrlDecode(r.data, &c);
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

S16 noEffect(Request &) { return kAsReceived; }

struct MatrixCell {
    U8 op, el;
    Handler h;
};
// Operation 6 (trace) is served for every element before this table is read.
constexpr MatrixCell kMatrix[] = {
    {TUP_OP_GET, TUP_EL_GEN, getGeneral},
    {TUP_OP_STATUS, TUP_EL_NSAP, noEffect},
    {TUP_OP_STATUS, TUP_EL_USAP, noEffect},
};

U32 routeManagement(U32, FsmPair *p)
{
    U8 wire[TUP_MDU_WIRE_LEN];
    readUnit(p->msg, wire);
    Request r{p->machine, p->msg, {}, wire + TUP_MDU_WIRE(TUP_MDU_DATA)};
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
    if (cc != kAsReceived)
        setCcode(p->msg, cc);
    return 0;
}

// --- the states ----------------------------------------------------------------------------------

TUP_STATE_TABLE(kUnconfigured,
                {LVD_EV_GENOK, reply, nullptr, nullptr, LVD_CONFIGURED},
                {LVD_EV_GENBAD, reply, nullptr, nullptr, kStay},
                {LVD_EV_CREATE, mount, nullptr, nullptr, kStay},
                {LVD_EV_SDU, refuse, reply, nullptr, kStay},
                {LVD_EV_MDU, generalConfiguration, nullptr, nullptr, kStay});

// User SDUs, checkpoints, the restore and queue congestion are served here as their machines
// come: the user and network SAPs, the circuits, the checkpoints with the mate board.
TUP_STATE_TABLE(kConfigured,
                {LVD_EV_MDU, routeManagement, reply, nullptr, kStay});

constexpr const EVN_ENTITY *kLvdTables[] = {kUnconfigured.data(), kConfigured.data()};

} // namespace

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
        makeTable(&grpTbl, g.maxCircGrp) && makeTable(&cirTbl, g.maxCircuits))
        return true;
    tupTablesFree();
    return false;
}

void tupTablesFree(void)
{
    freeTable(&usapTbl);
    freeTable(&nsapTbl);
    freeTable(&grpTbl);
    freeTable(&cirTbl);
}

} // namespace tup
