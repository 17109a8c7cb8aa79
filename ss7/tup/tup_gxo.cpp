/*
 * The outgoing group blocking machines: hardware "!gho", maintenance "!gmo" and software
 * "!gso", one design. A block or unblock request from the user or management blocks or
 * unblocks the group's circuits here and sends its message twice in a row; the repeat timer
 * sends it again until acknowledged, the alert timer raises the unacknowledged alarm once and
 * then repeats on its own. The three share their state tables at their own bases.
 */
#include "tup_call.h"
#include "tup_gxx.h"
#include "tup_msg.h"
#include "tup_unit.h"

#include <string.h>

namespace tup {

namespace {

struct OutKind {
    U16 base;
    GrpKid kid;
    U8 blk, ubl;            /* the messages' headings */
    int ta, tb, tc, td;     /* block repeat and alert, unblock repeat and alert */
    U16 t0;                 /* the expiry event of TA (B + t0; TB, TC, TD follow) */
    U16 blkEvent, ublEvent; /* the circuit events */
    U16 value;              /* their message value: non-zero for hardware */
    U32 blkTx, ublTx;       /* the counters' kinds */
    U16 blkAlarm, ublAlarm;
    const char *blkText, *ublText;
    U32 alarmFlag;
    U16 typeAlarm;
    const char *typeText;
    bool maint; /* the local maintenance masks */
    Buffer *GRPPRIV::*kept;
};
constexpr OutKind kGmo{0xC00, KID_GMO, TUP_H_MGB, TUP_H_MGU, 26, 27, 28, 29, 4, CIR_EV_GRP_LOCBLK, CIR_EV_GRP_LOCUBL,
                       0, TUP_GS_MGB, TUP_GS_MGU, 3905, 3906, "MGB request unacknowledged  [%d:%d:%d]",
                       "MGU request unacknowledged  [%d:%d:%d]", kTrcError, 3914, "Group Maintenance Out Type Failed",
                       true, &GRPPRIV::mSdu};
constexpr OutKind kGho{0xD00, KID_GHO, TUP_H_HGB, TUP_H_HGU, 32, 33, 34, 35, 3, CIR_EV_GRP_LOCOOS, CIR_EV_GRP_LOCOOSEND,
                       0xFF, TUP_GS_HGB, TUP_GS_HGU, 3909, 3910, "HGB request unacknowledged  [%d:%d:%d]",
                       "HGU request unacknowledged  [%d:%d:%d]", kTrcProgress, 3915, "Group Hardware Out Type Failed",
                       false, &GRPPRIV::hSdu};
constexpr OutKind kGso{0xE00, KID_GSO, TUP_H_SGB, TUP_H_SGU, 38, 39, 40, 41, 3, CIR_EV_GRP_LOCOOS, CIR_EV_GRP_LOCOOSEND,
                       0, TUP_GS_SGB, TUP_GS_SGU, 3911, 3912, "SGB request unacknowledged  [%d:%d:%d]",
                       "SGU request unacknowledged  [%d:%d:%d]", kTrcError, 3916, "Group Software Out Type Failed",
                       false, &GRPPRIV::sSdu};

const OutKind &kindOf(FSMCNTXT *m)
{
    U16 b = static_cast<U16>(m->stastate & 0xFF00);
    return b == kGmo.base ? kGmo : b == kGho.base ? kGho : kGso;
}

U32 init(U32, FsmPair *p)
{
    const OutKind &k = kindOf(p->machine);
    if (!gxxInit(p, k.typeAlarm, k.typeText))
        return 0;
    return fsmEventRec(k.base + 1u, nullptr, p->machine);
}

// The kept request's status map: the positions a range group's request selects.
void selection(FSMCNTXT *m, U8 *map)
{
    memset(map, 0, TUP_GRP_POSITIONS);
    Buffer *b = gxxPriv(m)->*kindOf(m).kept;
    if (b == nullptr)
        return;
    U8 w[TUP_MDU_WIRE_LEN];
    unitRead(b, 0, w);
    TupStaCallFields s;
    tupStaCallDecode(w, &s);
    memcpy(map, s.statusMap, TUP_GRP_POSITIONS);
}
bool selected(FSMCNTXT *m, const U8 *map, U32 pos) { return gxxCfg(m).range == 0 || map[pos] != 0; }

U32 keep(U32, FsmPair *p)
{
    Buffer *&slot = gxxPriv(p->machine)->*kindOf(p->machine).kept;
    if (slot != nullptr)
        SPutMsg(slot);
    slot = fsmTake(p);
    return 0;
}

void start(FSMCNTXT *m, int t, int n) { gxxStart(m, t, static_cast<U16>(kindOf(m).base + kindOf(m).t0 + n)); }

U32 circuits(FsmPair *p, bool block)
{
    FSMCNTXT *m = p->machine;
    const OutKind &k = kindOf(m);
    U8 map[TUP_GRP_POSITIONS];
    selection(m, map);
    U16 value = k.value;
    bool any = false;
    U8 lastClear = 0;
    for (U32 pos = 0, n = gxxPositions(m); pos < n; pos++) {
        if (!selected(m, map, pos))
            continue;
        FSMCNTXT *cir = gxxCircuit(m, pos);
        if (cir == nullptr)
            continue;
        if (k.maint) {
            U8 *mask = static_cast<CIRPRIV *>(cir->priv)->locMMask;
            if (block)
                mask[pos / 8] = static_cast<U8>(mask[pos / 8] | 1u << (pos % 8));
            else
                mask[pos / 8] = static_cast<U8>(mask[pos / 8] & ~(1u << (pos % 8)));
            any = true;
            lastClear = 1;
            for (U8 b : static_cast<CIRPRIV *>(cir->priv)->locMMask)
                if (b != 0)
                    lastClear = 0;
        }
        fsmEventRec(block ? k.blkEvent : k.ublEvent, &value, cir);
    }
    if (block) {
        if (!k.maint) {
            gxxStop(m, k.tc);
            gxxStop(m, k.td);
        }
        start(m, k.ta, 0);
        start(m, k.tb, 1);
    } else {
        if (k.maint)
            gxxPriv(m)->grpStopT25 = any ? lastClear : 0;
        gxxStop(m, k.ta);
        gxxStop(m, k.tb);
        start(m, k.tc, 2);
        start(m, k.td, 3);
    }
    return 0;
}
U32 block(U32, FsmPair *p) { return circuits(p, true); }
U32 unblock(U32, FsmPair *p) { return circuits(p, false); }

// The message, counted once and handed to the network SAP twice in a row.
U32 send(FsmPair *p, bool block)
{
    FSMCNTXT *m = p->machine;
    const OutKind &k = kindOf(m);
    const TupGrpCfg &c = gxxCfg(m);
    grpCount(m->condirptr, TUP_GRPSTS_TX(block ? k.blkTx : k.ublTx));
    TupGrpMsg g{};
    g.heading = block ? k.blk : k.ubl;
    g.range = c.range;
    U8 map[TUP_GRP_POSITIONS];
    selection(m, map);
    for (U32 pos = 0; c.range != 0 && pos <= c.range; pos++)
        if (map[pos] != 0)
            tupGrpSetBit(g.status, pos);
    U8 out[2 + TUP_GRP_STATUS_OCTETS];
    int len = tupGrpEncode(&g, out, sizeof out);
    for (int i = 0; i < 2 && len > 0; i++)
        gxxSend(m, c.cic, out, static_cast<U32>(len));
    return 0;
}
U32 sendBlock(U32, FsmPair *p) { return send(p, true); }
U32 sendUnblock(U32, FsmPair *p) { return send(p, false); }

U32 startTA(U32, FsmPair *p) { start(p->machine, kindOf(p->machine).ta, 0); return 0; }
U32 startTB(U32, FsmPair *p)
{
    gxxStop(p->machine, kindOf(p->machine).ta);
    start(p->machine, kindOf(p->machine).tb, 1);
    return 0;
}
U32 startTC(U32, FsmPair *p) { start(p->machine, kindOf(p->machine).tc, 2); return 0; }
U32 startTD(U32, FsmPair *p)
{
    gxxStop(p->machine, kindOf(p->machine).tc);
    start(p->machine, kindOf(p->machine).td, 3);
    return 0;
}
void alarm(FSMCNTXT *m, bool block)
{
    const OutKind &k = kindOf(m);
    const TupGrpCfg &c = gxxCfg(m);
    tupAlarm(k.alarmFlag, block ? k.blkAlarm : k.ublAlarm, block ? k.blkText : k.ublText, static_cast<int>(c.dpc),
             c.cic, c.range);
}
U32 alarmBlock(U32, FsmPair *p) { alarm(p->machine, true); return 0; }
U32 alarmUnblock(U32, FsmPair *p) { alarm(p->machine, false); return 0; }
U32 stopAB(U32, FsmPair *p)
{
    gxxStop(p->machine, kindOf(p->machine).ta);
    gxxStop(p->machine, kindOf(p->machine).tb);
    return 0;
}
// The block acknowledged while it was unacknowledged: gmo stops its alert timer only.
U32 stopAckedLate(U32, FsmPair *p)
{
    if (!kindOf(p->machine).maint)
        gxxStop(p->machine, kindOf(p->machine).ta);
    gxxStop(p->machine, kindOf(p->machine).tb);
    return 0;
}
U32 stopCD(U32, FsmPair *p)
{
    gxxStop(p->machine, kindOf(p->machine).tc);
    gxxStop(p->machine, kindOf(p->machine).td);
    return 0;
}
U32 refuse(U32, FsmPair *p)
{
    sendError(TUP_ERR_STATE, fsmTake(p), gxxPriv(p->machine)->uls);
    return 0;
}

// The states, B + n: 0 created, 1 idle, 2 block sent, 3 block unacknowledged, 4 unblock sent,
// 5 unblock unacknowledged, 6 blocked and acknowledged, 7 ended. Events: the four timers from
// B + T0, B+0x80 block and B+0x81 unblock requests, B+0x82 and B+0x83 their acknowledgements,
// B+0x84 group reset. An unblock acknowledged ends the procedure: the machine is idle again.
// Only a machine that may block while unblocking (gho, gso) accepts a block in +4 and +5.
template <U16 B, U16 T0, bool BlockWhileUnblocking> struct OutTables {
    static constexpr U32 S(int n) { return B + static_cast<U32>(n); }
    static constexpr U16 TA = B + T0, TB = B + T0 + 1, TC = B + T0 + 2, TD = B + T0 + 3;
    static constexpr U16 BLK = B + 0x80, UBL = B + 0x81, BACK = B + 0x82, UACK = B + 0x83, RST = B + 0x84;
    static constexpr Cell blkCell{BLK, keep, block, sendBlock, S(2)};
    static constexpr Cell ublCell{UBL, keep, unblock, sendUnblock, S(4)};
    static constexpr Cell refuseBlk{BLK, refuse, nullptr, nullptr, kStay};
    static constexpr Cell refuseUbl{UBL, refuse, nullptr, nullptr, kStay};
    static constexpr Cell idle{RST, nullptr, nullptr, nullptr, S(1)};
    static constexpr Cell unblockingBlk = BlockWhileUnblocking ? blkCell : refuseBlk;
    static constexpr auto c0 = std::to_array<Cell>({{B, init, nullptr, nullptr, kStay},
                                                    {U16(B + 1), nullptr, nullptr, nullptr, S(1)}});
    static constexpr auto c1 = std::to_array<Cell>({blkCell, ublCell});
    static constexpr auto c2 = std::to_array<Cell>({{TA, sendBlock, startTA, nullptr, kStay},
                                                    {TB, alarmBlock, sendBlock, startTB, S(3)},
                                                    refuseBlk, ublCell,
                                                    {BACK, stopAB, nullptr, nullptr, S(6)}, idle});
    static constexpr auto c3 = std::to_array<Cell>({{TB, sendBlock, startTB, nullptr, kStay}, refuseBlk, ublCell,
                                                    {BACK, stopAckedLate, nullptr, nullptr, S(6)}, idle});
    static constexpr auto c4 = std::to_array<Cell>({{TC, sendUnblock, startTC, nullptr, kStay},
                                                    {TD, alarmUnblock, sendUnblock, startTD, S(5)},
                                                    unblockingBlk, refuseUbl,
                                                    {UACK, stopCD, nullptr, nullptr, S(1)}, idle});
    static constexpr auto c5 = std::to_array<Cell>({{TD, sendUnblock, startTD, nullptr, kStay}, unblockingBlk,
                                                    refuseUbl, {UACK, stopCD, nullptr, nullptr, S(1)}, idle});
    static constexpr auto c6 = std::to_array<Cell>({blkCell, ublCell, idle});
    static constexpr std::array<Cell, 0> c7{};
    static constexpr auto e0 = tupEncode<tupRows(c0)>(c0);
    static constexpr auto e1 = tupEncode<tupRows(c1)>(c1);
    static constexpr auto e2 = tupEncode<tupRows(c2)>(c2);
    static constexpr auto e3 = tupEncode<tupRows(c3)>(c3);
    static constexpr auto e4 = tupEncode<tupRows(c4)>(c4);
    static constexpr auto e5 = tupEncode<tupRows(c5)>(c5);
    static constexpr auto e6 = tupEncode<tupRows(c6)>(c6);
    static constexpr auto e7 = tupEncode<2>(c7);
    static constexpr const EVN_ENTITY *tables[8] = {e0.data(), e1.data(), e2.data(), e3.data(),
                                                    e4.data(), e5.data(), e6.data(), e7.data()};
    static constexpr StateCells cells[8] = {
        {U16(B), c0.data(), c0.size()},     {U16(B + 1), c1.data(), c1.size()},
        {U16(B + 2), c2.data(), c2.size()}, {U16(B + 3), c3.data(), c3.size()},
        {U16(B + 4), c4.data(), c4.size()}, {U16(B + 5), c5.data(), c5.size()},
        {U16(B + 6), c6.data(), c6.size()}, {U16(B + 7), c7.data(), 0}};
};
using Gmo = OutTables<0xC00, 4, false>;
using Gho = OutTables<0xD00, 3, true>;
using Gso = OutTables<0xE00, 3, true>;

} // namespace

const FSM_STATE_TBL gmoStates = {0xC00, 0xC07, Gmo::tables, nullptr};
const FSM_STATE_TBL ghoStates = {0xD00, 0xD07, Gho::tables, nullptr};
const FSM_STATE_TBL gsoStates = {0xE00, 0xE07, Gso::tables, nullptr};
#define GXO_CELLS(T)                                                                                          \
    T::cells[0], T::cells[1], T::cells[2], T::cells[3], T::cells[4], T::cells[5], T::cells[6], T::cells[7]
const StateCells gmoCells[8] = {GXO_CELLS(Gmo)};
const StateCells ghoCells[8] = {GXO_CELLS(Gho)};
const StateCells gsoCells[8] = {GXO_CELLS(Gso)};
const size_t gxoCellCount = 8;

} // namespace tup
