/*
 * The group reset machines: incoming "!gri" (a GRS acted on at its second copy: the circuits
 * reset, a GRA naming the locally blocked ones, the user told) and outgoing "!gro" (a reset
 * request: circuits reset, the group's blocking machines reset, GRS sent twice and repeated
 * until a GRA comes, whose blocking is applied). Each returns to idle when its procedure ends,
 * so a predefined group, which outlives it, serves the next.
 */
#include "tup_call.h"
#include "tup_gxx.h"
#include "tup_unit.h"

#include <string.h>

namespace tup {

namespace {

enum : U16 {
    GRI_CREATED = 0xF00, GRI_IDLE = 0xF01, GRI_PENDING = 0xF02, GRI_ENDED = 0xF03,
    GRI_EV_T20 = 0xF03, GRI_EV_GRS = 0xF80,
    GRO_CREATED = 0x1000, GRO_IDLE = 0x1001, GRO_SENT = 0x1002, GRO_UNACKED = 0x1003, GRO_ENDED = 0x1004,
    GRO_EV_T21 = 0x1003, GRO_EV_T22 = 0x1004, GRO_EV_REQ = 0x1080, GRO_EV_GRA = 0x1081
};
constexpr U32 kOptGraIndication = 0x01; /* task option: the GRA is indicated to the user */

U32 griInit(U32, FsmPair *p)
{
    if (!gxxInit(p, 3917, "Group Reset In Type Failed"))
        return 0;
    return fsmEventRec(GRI_CREATED + 1u, nullptr, p->machine);
}
U32 groInit(U32, FsmPair *p)
{
    if (!gxxInit(p, 3913, "Group Reset Out Type Failed"))
        return 0;
    return fsmEventRec(GRO_CREATED + 1u, nullptr, p->machine);
}

U32 startT20(U32, FsmPair *p) { gxxStart(p->machine, 20, GRI_EV_T20); return 0; }
U32 stopT20(U32, FsmPair *p) { gxxStop(p->machine, 20); return 0; }
// The first GRS lapsed: the group is deleted (a predefined one refuses and stays).
U32 deleteGroup(U32, FsmPair *p)
{
    fsmEventRec(GRP_EV_DELETE, nullptr, p->machine->condirptr);
    return 0;
}

// The second GRS: the circuits reset, the GRA naming the locally blocked ones sent once, the
// user told (13). Without an indication buffer nothing is done and the machine stays pending.
U32 resetIn(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    const TupPdu *d = static_cast<const TupPdu *>(p->rec);
    if (d == nullptr || d->data.pduLen < 2)
        return kFsmHold;
    const TupGrpCfg &c = gxxCfg(m);
    Buffer *ind = gxxIndication(m, 13, c.range);
    if (ind == nullptr)
        return kFsmHold;
    TupGrpMsg gra{};
    gra.heading = TUP_H_GRA;
    gra.range = d->data.pdu[1];
    for (U32 pos = 0, n = gxxPositions(m); pos < n; pos++) {
        FSMCNTXT *cir = gxxCircuit(m, pos);
        if (cir == nullptr)
            continue;
        fsmEventRec(CIR_EV_GRP_RESET, nullptr, cir);
        U16 s = cir->stastate;
        if (c.range != 0 && (s == 0x202 || s == 0x206 || s == 0x20A))
            tupGrpSetBit(gra.status, pos);
    }
    U8 out[2 + TUP_GRP_STATUS_OCTETS];
    int len = tupGrpEncode(&gra, out, sizeof out);
    if (c.range == 0)
        len = 2;
    gxxSend(m, d->data.cic, out, static_cast<U32>(len));
    grpCount(m->condirptr, TUP_GRPSTS_RX(TUP_GS_GRS));
    grpCount(m->condirptr, TUP_GRPSTS_TX(TUP_GS_GRA));
    gxxPriv(m)->grpAcksent = 1;
    U8 none[TUP_GRP_POSITIONS] = {};
    gxxIndicate(m, ind, none);
    return 0;
}

// --- gro ---------------------------------------------------------------------------------

// The request kept (the one before released), then its circuits and the group's blocking
// machines reset.
U32 resetOut(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    GRPPRIV *v = gxxPriv(m);
    if (v->rSdu != nullptr)
        SPutMsg(v->rSdu);
    v->rSdu = fsmTake(p);
    U8 map[TUP_GRP_POSITIONS] = {};
    if (v->rSdu != nullptr) {
        U8 w[TUP_MDU_WIRE_LEN];
        unitRead(v->rSdu, 0, w);
        TupStaCallFields s;
        tupStaCallDecode(w, &s);
        memcpy(map, s.statusMap, sizeof map);
    }
    bool ranged = gxxCfg(m).range != 0;
    U16 zero = 0;
    for (U32 pos = 0, n = gxxPositions(m); pos < n; pos++) {
        if (ranged && map[pos] == 0)
            continue;
        FSMCNTXT *cir = gxxCircuit(m, pos);
        if (cir == nullptr)
            continue;
        U8 *mask = static_cast<CIRPRIV *>(cir->priv)->locMMask;
        mask[pos / 8] = static_cast<U8>(mask[pos / 8] & ~(1u << (pos % 8)));
        fsmEventRec(CIR_EV_GRP_RESETACK, &zero, cir);
    }
    struct Reset {
        GrpKid kid;
        U16 event;
    } kResets[] = {{KID_GHI, 0xA82}, {KID_GMI, 0x982}, {KID_GSI, 0xB82},
                   {KID_GHO, 0xD84}, {KID_GMO, 0xC84}, {KID_GSO, 0xE84}};
    for (const Reset &r : kResets)
        if (FSMCNTXT *k = *grpKid(v, r.kid))
            fsmEventRec(r.event, nullptr, k);
    return 0;
}

U32 sendGrs(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    grpCount(m->condirptr, TUP_GRPSTS_TX(TUP_GS_GRS));
    const U8 grs[2] = {TUP_H_GRS, gxxCfg(m).range};
    gxxSend(m, gxxCfg(m).cic, grs, 2);
    gxxSend(m, gxxCfg(m).cic, grs, 2);
    return 0;
}
U32 startT21T22(U32, FsmPair *p)
{
    gxxStart(p->machine, 21, GRO_EV_T21);
    gxxStart(p->machine, 22, GRO_EV_T22);
    return 0;
}
U32 startT21(U32, FsmPair *p) { gxxStart(p->machine, 21, GRO_EV_T21); return 0; }
U32 startT22(U32, FsmPair *p) { gxxStart(p->machine, 22, GRO_EV_T22); return 0; }
U32 stopT21T22(U32, FsmPair *p)
{
    gxxStop(p->machine, 21);
    gxxStop(p->machine, 22);
    return 0;
}
U32 alert(U32, FsmPair *p)
{
    gxxStop(p->machine, 21);
    const TupGrpCfg &c = gxxCfg(p->machine);
    tupAlarm(kTrcError, 3908, "GRS request unacknowledged  [%d:%d:%d]", static_cast<int>(c.dpc), c.cic, c.range);
    return 0;
}
U32 refuse(U32, FsmPair *p)
{
    sendError(TUP_ERR_STATE, fsmTake(p), gxxPriv(p->machine)->uls);
    return 0;
}

// The GRA's blocking applied whatever happens to its indication (sent only with the task
// option, and only when a buffer is to be had).
U32 applyGra(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    const TupPdu *d = static_cast<const TupPdu *>(p->rec);
    const TupGrpCfg &c = gxxCfg(m);
    U8 map[TUP_GRP_POSITIONS] = {};
    TupGrpMsg gra;
    if (c.range != 0 && d != nullptr && tupGrpDecode(d->data.pdu, d->data.pduLen, &gra) >= 0) {
        U16 zero = 0;
        for (U32 pos = 0, n = gxxPositions(m); pos < n; pos++) {
            if (!tupGrpBit(gra.status, pos))
                continue;
            map[pos] = 1;
            if (FSMCNTXT *cir = gxxCircuit(m, pos)) {
                U8 *mask = static_cast<CIRPRIV *>(cir->priv)->remMMask;
                mask[pos / 8] = static_cast<U8>(mask[pos / 8] | 1u << (pos % 8));
                fsmEventRec(CIR_EV_GRP_REMBLK, &zero, cir);
            }
        }
    }
    if ((SGetTaskOpts() & kOptGraIndication) == 0)
        return 0;
    if (Buffer *ind = gxxIndication(m, 27, c.range))
        gxxIndicate(m, ind, map);
    return 0;
}

TUP_STATE_TABLE(kGriCreated, {GRI_CREATED, griInit, nullptr, nullptr, kStay},
                {GRI_CREATED + 1, nullptr, nullptr, nullptr, GRI_IDLE});
TUP_STATE_TABLE(kGriIdle, {GRI_EV_GRS, startT20, nullptr, nullptr, GRI_PENDING});
TUP_STATE_TABLE(kGriPending, {GRI_EV_T20, deleteGroup, nullptr, nullptr, GRI_IDLE},
                {GRI_EV_GRS, resetIn, stopT20, nullptr, GRI_IDLE});
TUP_EMPTY_STATE(kGriEnded);

TUP_STATE_TABLE(kGroCreated, {GRO_CREATED, groInit, nullptr, nullptr, kStay},
                {GRO_CREATED + 1, nullptr, nullptr, nullptr, GRO_IDLE});
TUP_STATE_TABLE(kGroIdle, {GRO_EV_REQ, resetOut, sendGrs, startT21T22, GRO_SENT});
TUP_STATE_TABLE(kGroSent, {GRO_EV_T21, sendGrs, startT21, nullptr, kStay},
                {GRO_EV_T22, sendGrs, alert, startT22, GRO_UNACKED},
                {GRO_EV_REQ, refuse, nullptr, nullptr, kStay},
                {GRO_EV_GRA, stopT21T22, applyGra, nullptr, GRO_IDLE});
TUP_STATE_TABLE(kGroUnacked, {GRO_EV_T22, sendGrs, startT22, nullptr, kStay},
                {GRO_EV_REQ, refuse, nullptr, nullptr, kStay},
                {GRO_EV_GRA, stopT21T22, applyGra, nullptr, GRO_IDLE});
TUP_EMPTY_STATE(kGroEnded);

constexpr const EVN_ENTITY *kGriTables[] = {kGriCreated.data(), kGriIdle.data(), kGriPending.data(),
                                            kGriEnded.data()};
constexpr const EVN_ENTITY *kGroTables[] = {kGroCreated.data(), kGroIdle.data(), kGroSent.data(),
                                            kGroUnacked.data(), kGroEnded.data()};

} // namespace

const FSM_STATE_TBL griStates = {GRI_CREATED, GRI_ENDED, kGriTables, nullptr};
const FSM_STATE_TBL groStates = {GRO_CREATED, GRO_ENDED, kGroTables, nullptr};
const StateCells griCells[] = {
    {GRI_CREATED, kGriCreatedCells.data(), kGriCreatedCells.size()},
    {GRI_IDLE, kGriIdleCells.data(), kGriIdleCells.size()},
    {GRI_PENDING, kGriPendingCells.data(), kGriPendingCells.size()},
    {GRI_ENDED, kGriEndedCells.data(), 0},
};
const StateCells groCells[] = {
    {GRO_CREATED, kGroCreatedCells.data(), kGroCreatedCells.size()},
    {GRO_IDLE, kGroIdleCells.data(), kGroIdleCells.size()},
    {GRO_SENT, kGroSentCells.data(), kGroSentCells.size()},
    {GRO_UNACKED, kGroUnackedCells.data(), kGroUnackedCells.size()},
    {GRO_ENDED, kGroEndedCells.data(), 0},
};
const size_t griCellCount = sizeof griCells / sizeof griCells[0];
const size_t groCellCount = sizeof groCells / sizeof groCells[0];

} // namespace tup
