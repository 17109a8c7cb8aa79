/*
 * User SAPs ("!uls"): the host TUP application's side. Binds the application (its destination
 * queue, the SNT bind through network SAP 0), decodes its requests and hands them to circuits
 * and calls, returns refused ones as error indications, sends indications to it, follows its
 * queue's congestion and watches the board's message memory.
 */
#include "tup.h"
#include "tup_unit.h"

#include "rko/fmt.h"

#include <string.h>

namespace tup {

namespace {

// Given to the runtime when the application's queue is created, and compared with the key in each
// congestion event for that queue.
constexpr U32 kUserKey = 29;

// The casts are unchecked: both helpers are valid only for a machine whose conf and priv were set
// up for a user SAP.
TupUSapCfg &cfgOf(FSMCNTXT *m) { return *static_cast<TupUSapCfg *>(m->conf); }
ULSPRIV *priv(FSMCNTXT *m) { return static_cast<ULSPRIV *>(m->priv); }

// Null both for an id at or beyond the table's count and for a slot with no SAP, so callers have
// one case to test.
FSMCNTXT *usapOf(const MgmtReq &r) { return r.f.sapId < usapTbl.count ? usapTbl.slot[r.f.sapId] : nullptr; }
// The caller's w is left holding the whole unit, not just the decoded header. A caller can change
// a few fields, encode them over w and write it back with the rest of the SDU intact.
TupSduFields fieldsOf(Buffer *m, U8 *w)
{
    unitRead(m, 0, w);
    TupSduFields f;
    tupSduDecode(w, &f);
    return f;
}

// Reads the whole unit, changes the one field and writes it back, so the other octets survive.
void setCcode(Buffer *m, S16 cc)
{
    U8 w[TUP_MDU_WIRE_LEN];
    unitRead(m, 0, w);
    tupMduSetCcode(w, cc);
    unitWrite(m, w);
}

// --- actions ---------------------------------------------------------------------------------

U32 init(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    U8 w[TUP_MDU_WIRE_LEN];
    unitRead(p->msg, TUP_EV_MDU, w);
    TupMduFields f;
    tupMduDecode(w, &f);
    priv(m)->spId = f.sapId;
    TupUSapCfg &c = cfgOf(m);
    tupUSapDecode(w + TUP_MDU_WIRE(TUP_MDU_DATA), &c);
    // Rebuilds the first four queue thresholds from the level pairs, replacing what the unit
    // carried there. Entry n pairs the onset of level n + 1 with the abatement of level n. Onsets
    // 100, 200, 300 with abatements 80, 160, 240 give {100, 0}, {200, 80}, {300, 160}, {0, 240}.
    // Entries 4 to 7 stay as received.
    c.userQTble[0] = {c.qCongOnset[0], 0};
    c.userQTble[1] = {c.qCongOnset[1], c.qCongAbate[0]};
    c.userQTble[2] = {c.qCongOnset[2], c.qCongAbate[1]};
    c.userQTble[3] = {0, c.qCongAbate[2]};
    // The init row keeps the state; the move to ULS_DEFINED belongs to the row of this second
    // event.
    return fsmDeliver(ULS_EV_DEFINED, p);
}

U32 defined(U32, FsmPair *p)
{
    tupAlarm(kTrcProgress, 3952, "USAP Defined [spId = %d]", priv(p->machine)->spId);
    return 0;
}

// toUser posts to dstch and dstbd, so indications go wherever these globals pointed at the latest
// bind.
void address(FSMCNTXT *m, U16 suId)
{
    ULSPRIV *v = priv(m);
    v->dstbd = IncsrcInst;
    v->dstch = IncsrcEnt;
    v->srcbd = 0;
    v->srcch = kEntTup;
    v->suId = suId;
}

U32 bind(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    U8 w[TUP_MDU_WIRE_LEN];
    TupSduFields f = fieldsOf(p->msg, w);
    // Must come before the queue is created, since the queue's destination is read from the fields
    // it sets.
    address(m, f.suId);
    Pst q;
    memset(&q, 0, sizeof q);
    q.dstEnt = priv(m)->dstch;
    q.dstInst = priv(m)->dstbd;
    q.srcEnt = kEntTup;
    q.srcInst = boardnum;
    QTABLE t;
    memset(&t, 0, sizeof t);
    for (int i = 0; i < 8; i++)
        t.threshold[i] = {cfgOf(m).userQTble[i].onset, cfgOf(m).userQTble[i].abatement};
    // The route is zero going in and is read back on success as the queue's id. A failure does not
    // stop the bind: userQueue becomes 0 and indications are posted with that.
    if (SCreatePDQueue(&q, kUserKey, &t, reinterpret_cast<const U8 *>("TUP_USAP")) == ROK) {
        cfgOf(m).userQueue = q.route;
    } else {
        cfgOf(m).userQueue = 0;
        tupAlarm(0, 3978, "SCreateQueue() failed at Bind time, Using default queueing");
    }
    // Without network SAP 0 there is nothing to bind through, and the SAP stays defined so the
    // application can try again.
    FSMCNTXT *nsap = getNsap(0);
    if (nsap == nullptr)
        return fsmDeliver(ULS_EV_BINDFAIL, p);
    // The network SAP works on the same buffer through a pair of its own and leaves its result in
    // the unit's ccode. The unit is therefore read again below, for w alone, and p->msg must still
    // be valid after the delivery.
    FsmPair q2{nsap, p->msg, nullptr};
    fsmDeliver(LLS_EV_BIND, &q2);
    fieldsOf(p->msg, w);
    return fsmDeliver(tupMduCcode(w) != 0 ? ULS_EV_BINDFAIL : ULS_EV_BOUND, p);
}

U32 bound(U32, FsmPair *p)
{
    tupAlarm(kTrcProgress, 3953, "USAP Bound [suId = %d, spId = %d]", priv(p->machine)->suId,
             priv(p->machine)->spId);
    return 0; /* the SDU is discarded by the engine */
}

// A bound SAP's bind: readdressed, and confirmed at once.
U32 rebind(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    U8 w[TUP_MDU_WIRE_LEN];
    TupSduFields f = fieldsOf(p->msg, w);
    tupAlarm(kTrcProgress, 3953, "USAP Bound [suId = %d, spId = %d]", f.suId, f.spId);
    // Must run before f.suId is cleared for the confirmation. Only the address changes: the queue
    // made by the first bind stays in use, and the network SAP is not asked again.
    address(m, f.suId);
    f.evntType = TUP_PRIM_BNDCFM;
    f.subType = 0;
    f.spId = 0;
    f.suId = 0;
    f.spInstId = 0;
    f.circId = 0;
    // The request's own buffer becomes the confirmation; suInstId keeps the value the application
    // sent.
    tupSduEncode(&f, w);
    unitWrite(p->msg, w);
    return fsmDeliver(ULS_EV_TOUSER, p);
}

// The unit is taken out of the pair because sendError turns that same buffer into the indication
// and passes it on.
U32 notBound(U32, FsmPair *p)
{
    sendError(TUP_ERR_UNBOUND, fsmTake(p), p->machine);
    return 0;
}

U32 unknownPrimitive(U32, FsmPair *p)
{
    sendError(TUP_ERR_PRIMITIVE, fsmTake(p), p->machine);
    return 0;
}

// Stands in for toUser while the SAP is defined but not bound: nothing is posted, and the unit is
// marked with TUP_CC_UNBOUND instead. The message may be absent.
U32 indicationUnbound(U32, FsmPair *p)
{
    if (p->msg != nullptr)
        setCcode(p->msg, TUP_CC_UNBOUND);
    return 0;
}

// Turns the primitive into an event and delivers the same pair again, so the current state decides
// what happens. A primitive of 12 becomes ULS_EV_CONREQ, which runs notBound in the defined state
// and request in the bound one.
U32 decode(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    TupSduFields f = fieldsOf(p->msg, w);
    // Stays in force for a primitive not listed below, which ends in unknownPrimitive in either
    // state.
    U16 ev = ULS_EV_UNKNOWN;
    switch (f.evntType) {
    case TUP_PRIM_BNDREQ: ev = ULS_EV_BNDREQ; break;
    case TUP_PRIM_CONREQ: ev = ULS_EV_CONREQ; break;
    case TUP_PRIM_CONRSP: ev = ULS_EV_CONRSP; break;
    case TUP_PRIM_CNSTREQ: ev = ULS_EV_CNSTREQ; break;
    case TUP_PRIM_RELREQ: ev = ULS_EV_RELREQ; break;
    case TUP_PRIM_RELRSP: ev = ULS_EV_RELRSP; break;
    case TUP_PRIM_CNTRLREQ: ev = ULS_EV_CNTRLREQ; break;
    default: break;
    }
    return fsmDeliver(ev, p);
}

// A request to its call (for those a call answers) or its circuit.
U32 request(U32, FsmPair *p)
{
    U8 w[TUP_MDU_WIRE_LEN];
    TupSduFields f = fieldsOf(p->msg, w);
    struct Route {
        U8 prim;
        U16 event;
        bool call;
        U16 alarm;
        const char *text;
    };
    // The call flag marks the requests that refer to an existing call by spInstId; the connect and
    // control requests go by circId alone.
    static const Route routes[] = {
        {TUP_PRIM_CONREQ, 0x280, false, 3972, "* ULS ConReq on cir [%d]"},
        {TUP_PRIM_CONRSP, 0x281, true, 3973, "* ULS ConRsp on cir [%d]"},
        {TUP_PRIM_CNSTREQ, 0x282, true, 3974, "* ULS CnStReq of 0x%x on cir [%d]"},
        {TUP_PRIM_RELREQ, 0x283, true, 3975, "* ULS RelReq on cir [%d]"},
        {TUP_PRIM_RELRSP, 0x284, true, 3976, "* ULS RelRsp on cir [%d]"},
        {TUP_PRIM_CNTRLREQ, 0x285, false, 3977, "* ULS ControlReq on cir [%d]"},
    };
    const Route *r = nullptr;
    for (const Route &x : routes)
        if (x.prim == f.evntType)
            r = &x;
    if (r == nullptr)
        return 0;
    // a call's requests go to its circuit, which hands them to the call in its state
    FSMCNTXT *call = r->call ? findInstance(f.spInstId) : nullptr;
    // An instance that is not found falls back to the circuit id. A release request with an
    // unknown spInstId but a valid circId still reaches its circuit.
    FSMCNTXT *to = call != nullptr ? static_cast<CIRPRIV *>(call->priv)->cir : getCircuit(f.circId);
    if (to == nullptr) {
        sendError(TUP_ERR_NOCIRCUIT, fsmTake(p), p->machine);
        return 0;
    }
    // This text has two placeholders, the subtype and the circuit, while the others have one, so
    // the arguments must differ.
    if (r->prim == TUP_PRIM_CNSTREQ)
        tupAlarm(kTrcProgress, r->alarm, r->text, f.subType, static_cast<int>(f.circId));
    else
        tupAlarm(kTrcProgress, r->alarm, r->text, static_cast<int>(f.circId));
    // Taking the message moves ownership from this SAP's pair to the circuit's, so the engine does
    // not also discard it here.
    FsmPair q{to, fsmTake(p), nullptr};
    fsmDeliver(r->event, &q);
    if (q.msg != nullptr) /* the circuit owns it: what it did not take is done with */
        SPutMsg(q.msg);
    return 0;
}

// To the bound application, on its destination queue; the runtime puts the event in front.
U32 toUser(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    U8 w[TUP_MDU_WIRE_LEN];
    // The primitive is decoded while the pair still holds the unit, as it becomes the posted
    // event.
    TupSduFields f = fieldsOf(p->msg, w);
    unitPost(fsmTake(p), priv(m)->dstch, priv(m)->dstbd, f.evntType, cfgOf(m).userQueue);
    return 0;
}

U32 queueCongestion(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    const TUPCongestionEvnt *c = static_cast<const TUPCongestionEvnt *>(p->rec);
    TupUSapCfg &cfg = cfgOf(m);
    if (c->userKey != kUserKey || c->queueId != cfg.userQueue)
        tupAlarm(0, 3979, "ULS:userKey or queueId doesn't match, [%d], [%d]", static_cast<int>(c->userKey),
                 c->queueId);
    // Kept apart from the combined level so that memoryCheck can weigh it again when the memory
    // level changes.
    cfg.userQcongLvl = c->congState;
    // The inbound level is the higher of memory and queue. With memory at 1 and the queue at 2 it
    // is 2, and when the queue falls to 0 it drops only to 1.
    U8 in = stMBufCongLvl > c->congState ? stMBufCongLvl : c->congState;
    if (in != cfg.currInbCongLvl) {
        cfg.currInbCongLvl = in;
        tupAlarm(0, 3980, "New SAP inbound level: [%d]", in);
    }
    return 0;
}

U32 memoryCheck(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    eventCntForMemChk = 20;
    U32 units = 0, perUnit = 0;
    // Starts at 100 so that a query which leaves it alone reads as all memory free.
    U16 pct = 100;
    QLen qlen = 0;
    SChkResExt(0, 0, &units, &perUnit, &pct, &qlen);
    tupAlarm(kTrcProgress, 3981, "ULS:%% Memory available:[%d], Memory Units Aailable:[%ld]", pct,
             static_cast<long>(units));
    tupAlarm(kTrcProgress, 3981, "ULS:BytesPerUnit:[%ld], Message Queue Length:[%d]", static_cast<long>(perUnit),
             qlen);
    U8 level = 0;
    // Counts the thresholds that the free percentage lies below, stopping at the first it meets,
    // so they must not rise from one index to the next. With 30, 20 and 10, 15 percent free gives
    // level 2; exactly 20 gives level 1.
    while (level < 3 && pct < stMbufCongOnsetThresh[level])
        level++;
    // An unchanged level ends here, so the alarms and the host's indication come once per change
    // and not at each check.
    if (level == stMBufCongLvl)
        return 0;
    TupUSapCfg &cfg = cfgOf(m);
    stMBufCongLvl = cfg.currOutbCongLvl = level;
    tupAlarm(0, 3982, "New SAP Outbound Congestion level: [%d]", level);
    U8 in = level > cfg.userQcongLvl ? level : cfg.userQcongLvl;
    if (in != cfg.currInbCongLvl) {
        cfg.currInbCongLvl = in;
        if (level == 1)
            tupAlarm(0, 3983, "New SAP inbound Congestion level: [%d]", in);
        else
            tupAlarm(0, 3983, "New SAP inbound level: [%d]", in);
    }
    // The record is a local variable, so an action may use its address only during this call and
    // must not keep it. Only the bound state has a row for this event.
    return fsmEventRec(ULS_EV_TASKCONG, &level, m);
}

U32 forwardTaskCongestion(U32, FsmPair *p)
{
    U8 level = *static_cast<const U8 *>(p->rec);
    tupAlarm(kTrcProgress, 3984, "ULS:Forward Task Memory congestion Level to host: [%d]", level);
    // Zeroed because the two encoders below write only their own fields, and the rest of the unit
    // goes out as it stands here.
    U8 w[TUP_MDU_WIRE_LEN] = {};
    // Filled by position, so a change in the member order of TupSduFields must be followed here.
    // The six zeros are ccode, the two SAP ids, the two instances and the circuit.
    TupSduFields f{TUP_PRIM_STAIND, TUP_SDU_TAG, 0, 0, 0, 0, 0, 0, TUP_PRIM_STAIND, TUP_ST_TASKCONG};
    tupSduEncode(&f, w);
    TupStaFields s{0, 0, 0, level};
    tupStaEncode(&s, w);
    Buffer *b = unitNew(w);
    // With no buffer to be had, this indication is dropped.
    if (b != nullptr)
        fsmEvent(ULS_EV_TOUSER, b, p->machine);
    return 0;
}

// --- the states ------------------------------------------------------------------------------

TUP_STATE_TABLE(kCreated,
                {ULS_EV_INIT, init, nullptr, nullptr, kStay},
                {ULS_EV_DEFINED, defined, nullptr, nullptr, ULS_DEFINED});

// The bind row keeps the state; bind itself raises ULS_EV_BOUND or ULS_EV_BINDFAIL, and only the
// first moves the SAP on. Memory is checked in this state as well as in the bound one.
TUP_STATE_TABLE(kDefined,
                {ULS_EV_BOUND, bound, nullptr, nullptr, ULS_BOUND},
                {ULS_EV_BINDFAIL, fsmNoop, nullptr, nullptr, kStay},
                {ULS_EV_BNDREQ, bind, nullptr, nullptr, kStay},
                {ULS_EV_CONREQ, notBound, nullptr, nullptr, kStay},
                {ULS_EV_CONRSP, notBound, nullptr, nullptr, kStay},
                {ULS_EV_CNSTREQ, notBound, nullptr, nullptr, kStay},
                {ULS_EV_RELREQ, notBound, nullptr, nullptr, kStay},
                {ULS_EV_RELRSP, notBound, nullptr, nullptr, kStay},
                {ULS_EV_CNTRLREQ, notBound, nullptr, nullptr, kStay},
                {ULS_EV_UNKNOWN, unknownPrimitive, nullptr, nullptr, kStay},
                {ULS_EV_TOUSER, indicationUnbound, nullptr, nullptr, kStay},
                {ULS_EV_FROMUSER, decode, nullptr, nullptr, kStay},
                {ULS_EV_MEMCHECK, memoryCheck, nullptr, nullptr, kStay});

// Every row keeps the state, so a bound SAP does not go back to defined through this table.
TUP_STATE_TABLE(kBound,
                {ULS_EV_BNDREQ, rebind, nullptr, nullptr, kStay},
                {ULS_EV_CONREQ, request, nullptr, nullptr, kStay},
                {ULS_EV_CONRSP, request, nullptr, nullptr, kStay},
                {ULS_EV_CNSTREQ, request, nullptr, nullptr, kStay},
                {ULS_EV_RELREQ, request, nullptr, nullptr, kStay},
                {ULS_EV_RELRSP, request, nullptr, nullptr, kStay},
                {ULS_EV_CNTRLREQ, request, nullptr, nullptr, kStay},
                {ULS_EV_UNKNOWN, unknownPrimitive, nullptr, nullptr, kStay},
                {ULS_EV_TASKCONG, forwardTaskCongestion, nullptr, nullptr, kStay},
                {ULS_EV_TOUSER, toUser, nullptr, nullptr, kStay},
                {ULS_EV_FROMUSER, decode, nullptr, nullptr, kStay},
                {ULS_EV_QCONG, queueCongestion, nullptr, nullptr, kStay},
                {ULS_EV_MEMCHECK, memoryCheck, nullptr, nullptr, kStay});

TUP_EMPTY_STATE(kDead);

// The order runs from ULS_CREATED to ULS_DEAD, the bounds given in ulsStates. A new state needs
// its table here in its place and a row in ulsCells.
constexpr const EVN_ENTITY *kUlsTables[] = {kCreated.data(), kDefined.data(), kBound.data(), kDead.data()};

} // namespace

const FSM_STATE_TBL ulsStates = {ULS_CREATED, ULS_DEAD, kUlsTables};
const StateCells ulsCells[] = {
    {ULS_CREATED, kCreatedCells.data(), kCreatedCells.size()},
    {ULS_DEFINED, kDefinedCells.data(), kDefinedCells.size()},
    {ULS_BOUND, kBoundCells.data(), kBoundCells.size()},
    {ULS_DEAD, kDeadCells.data(), kDeadCells.size()},
};
const size_t ulsCellCount = sizeof ulsCells / sizeof ulsCells[0];

// Reuses the refused request's buffer as the error indication, keeping its instance and circuit
// ids so the application can match it. A release request for an unknown circuit goes back as
// primitive 122, subtype 2, with 92 as the original type and 5 as the code. The buffer passes on
// with the event, so callers must not use it afterwards.
void sendError(U32 code, Buffer *sdu, FSMCNTXT *uls)
{
    if (sdu == nullptr)
        return;
    U8 w[TUP_MDU_WIRE_LEN];
    TupSduFields f = fieldsOf(sdu, w);
    // Must be filled before evntType and subType are overwritten below, or the indication would
    // name itself as the refused request.
    TupErrInfo e{f.evntType, f.subType, code};
    tupErrEncode(&e, w);
    f.evntType = TUP_PRIM_STAIND;
    f.subType = TUP_ST_ERROR;
    tupSduEncode(&f, w);
    unitWrite(sdu, w);
    fsmEvent(ULS_EV_TOUSER, sdu, uls);
}

// --- management ------------------------------------------------------------------------------

S16 usapDefine(MgmtReq &r) { return defineSap(r, usapTbl, tag("!uls"), "uls", TUP_CC_SAPRANGE); }

S16 usapGet(MgmtReq &r)
{
    FSMCNTXT *m = usapOf(r);
    if (m == nullptr)
        return TUP_CC_NOSAP;
    // The encoder skips octets 14 and 15, so without the clearing they would go back with whatever
    // the request held.
    memset(reqData(r), 0, TUP_USAPCFG_LEN);
    // Reports the live record: the first four table entries as init built them, and the current
    // queue id and congestion levels.
    tupUSapEncode(&cfgOf(m), reqData(r));
    r.dataChanged = true;
    return TUP_CC_OK;
}

S16 usapStats(MgmtReq &r) { return statsOut(r, usapOf(r), TUP_USAPSTS_LEN, TUP_CC_NOSAP); }

} // namespace tup
