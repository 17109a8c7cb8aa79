/*
 * The incoming group blocking machines: hardware "!ghi", maintenance "!gmi" and software
 * "!gsi", one design. A block or unblock message is acted on at its second copy while the
 * repeat timer of the first runs: the circuits named are told, the message is acknowledged
 * once and the user gets an indication. The three share their state tables, each at its own
 * base; what differs is the kind's row below.
 */
#include "tup_call.h"
#include "tup_gxx.h"

#include <string.h>

namespace tup {

namespace {

struct InKind {
    U16 base;
    GrpKid kid;
    U8 blkAck, ublAck;         /* the acknowledgements' headings */
    int ta, tb;                /* the repeat timers of block and unblock */
    U16 blkEvent, ublEvent;    /* the circuit events */
    U16 value;                 /* their message value: non-zero for hardware */
    U8 blkSub, ublSub;         /* the indications' sub-types */
    U32 blkRx, ublRx;          /* the counters' kinds (received; the acknowledgement follows) */
    U16 alarm;
    const char *alarmText;
    bool maint;                /* the remote maintenance masks and the T25 flags */
};
constexpr InKind kGmi{0x900, KID_GMI, TUP_H_MBA, TUP_H_MUA, 23, 24, CIR_EV_GRP_REMBLK, CIR_EV_GRP_REMUBL, 0, 14, 15,
                      TUP_GS_MGB, TUP_GS_MGU, 3918, "Group Maintenance In Type Failed", true};
constexpr InKind kGhi{0xA00, KID_GHI, TUP_H_HBA, TUP_H_HUA, 30, 31, CIR_EV_GRP_REMOOS, CIR_EV_GRP_REMOOSEND, 0xFF,
                      16, 17, TUP_GS_HGB, TUP_GS_HGU, 3919, "Group Hardware In Type Failed", false};
constexpr InKind kGsi{0xB00, KID_GSI, TUP_H_SBA, TUP_H_SUA, 36, 37, CIR_EV_GRP_REMOOS, CIR_EV_GRP_REMOOSEND, 0, 18,
                      19, TUP_GS_SGB, TUP_GS_SGU, 3920, "Group Software In Type Failed", false};

const InKind &kindOf(FSMCNTXT *m)
{
    U16 b = static_cast<U16>(m->stastate & 0xFF00);
    return b == kGmi.base ? kGmi : b == kGhi.base ? kGhi : kGsi;
}

U32 init(U32, FsmPair *p)
{
    const InKind &k = kindOf(p->machine);
    if (!gxxInit(p, k.alarm, k.alarmText))
        return 0;
    return fsmEventRec(k.base + 1u, nullptr, p->machine);
}

U32 startTA(U32, FsmPair *p) { gxxStart(p->machine, kindOf(p->machine).ta, static_cast<U16>(kindOf(p->machine).base + 3)); return 0; }
U32 startTB(U32, FsmPair *p) { gxxStart(p->machine, kindOf(p->machine).tb, static_cast<U16>(kindOf(p->machine).base + 4)); return 0; }
U32 stopTA(U32, FsmPair *p) { gxxStop(p->machine, kindOf(p->machine).ta); return 0; }
U32 stopTB(U32, FsmPair *p) { gxxStop(p->machine, kindOf(p->machine).tb); return 0; }

// The second copy carried out: circuits, acknowledgement, counters, indication. Without an
// indication buffer nothing is done and the row stops there (the machine stays pending).
U32 act(FsmPair *p, bool block)
{
    FSMCNTXT *m = p->machine;
    const InKind &k = kindOf(m);
    const TupPdu *d = static_cast<const TupPdu *>(p->rec);
    TupGrpMsg rx;
    if (d == nullptr || tupGrpDecode(d->data.pdu, d->data.pduLen, &rx) < 0)
        return kFsmHold;
    const TupGrpCfg &c = gxxCfg(m);
    bool ranged = c.range != 0;
    U32 n = gxxPositions(m);
    U8 map[TUP_GRP_POSITIONS] = {};
    TupGrpMsg ack{};
    ack.heading = block ? k.blkAck : k.ublAck;
    ack.range = rx.range;
    GRPPRIV *v = gxxPriv(m);
    bool lastHasNone = true; /* the T25 flag: from the last position looked up with a circuit */
    U8 lastClear = 0;
    U16 value = k.value;
    U16 ev = block ? k.blkEvent : k.ublEvent;
    /* the group of range 0 names all its positions; its indication reports range count - 1 */
    Buffer *ind = gxxIndication(m, block ? k.blkSub : k.ublSub, static_cast<U8>(ranged ? c.range : c.count - 1));
    if (ind == nullptr)
        return kFsmHold;
    for (U32 pos = 0; pos < n; pos++) {
        if (ranged && !tupGrpBit(rx.status, pos))
            continue;
        FSMCNTXT *cir = gxxCircuit(m, pos);
        if (cir == nullptr)
            continue;
        map[pos] = 1;
        if (ranged)
            tupGrpSetBit(ack.status, pos);
        if (k.maint) {
            U8 *mask = static_cast<CIRPRIV *>(cir->priv)->remMMask;
            if (block)
                mask[pos / 8] = static_cast<U8>(mask[pos / 8] | 1u << (pos % 8));
            else
                mask[pos / 8] = static_cast<U8>(mask[pos / 8] & ~(1u << (pos % 8)));
            lastHasNone = false;
            lastClear = 1;
            for (U8 b : static_cast<CIRPRIV *>(cir->priv)->remMMask)
                if (b != 0)
                    lastClear = 0;
        }
        fsmEventRec(ev, &value, cir);
    }
    U8 out[2 + TUP_GRP_STATUS_OCTETS + kMaxPdu] = {};
    int len = tupGrpEncode(&ack, out, sizeof out);
    U32 sendLen = d->data.pduLen > static_cast<U32>(len) ? d->data.pduLen : static_cast<U32>(len);
    gxxSend(m, d->data.cic, out, sendLen);
    if (block) {
        if (k.maint)
            v->grpStartT25 = 1;
    } else {
        v->grpAcksent = 1;
        if (k.maint)
            v->grpStopT25 = lastHasNone ? 0 : lastClear;
    }
    FSMCNTXT *group = m->condirptr;
    grpCount(group, TUP_GRPSTS_RX(block ? k.blkRx : k.ublRx));
    grpCount(group, TUP_GRPSTS_TX((block ? k.blkRx : k.ublRx) + 1));
    gxxIndicate(m, ind, map);
    return 0;
}
U32 block(U32, FsmPair *p) { return act(p, true); }
U32 unblock(U32, FsmPair *p) { return act(p, false); }

// A group reset: the timers stopped and every circuit of the group unblocked, nothing sent.
U32 reset(U32, FsmPair *p)
{
    FSMCNTXT *m = p->machine;
    const InKind &k = kindOf(m);
    gxxStop(m, k.ta);
    gxxStop(m, k.tb);
    U16 value = k.value;
    for (U32 pos = 0, n = gxxPositions(m); pos < n; pos++)
        if (FSMCNTXT *cir = gxxCircuit(m, pos))
            fsmEventRec(k.ublEvent, &value, cir);
    return 0;
}
U32 end(U32, FsmPair *p)
{
    const InKind &k = kindOf(p->machine);
    gxxStop(p->machine, k.ta);
    gxxStop(p->machine, k.tb);
    gxxEnd(p->machine, k.kid);
    return 0;
}

// The states, B + n: 0 created, 1 idle, 2 block pending, 3 unblock pending, 4 both pending,
// 5 blocked, 6 blocked and block pending, 7 blocked and unblock pending, 8 blocked and both
// pending, 9 ended. Events: B+3 TA, B+4 TB, B+0x80 block, B+0x81 unblock, B+0x82 group reset.
template <U16 B> struct InTables {
    static constexpr U32 S(int n) { return B + static_cast<U32>(n); }
    static constexpr U16 TA = B + 3, TB = B + 4, BLK = B + 0x80, UBL = B + 0x81, RST = B + 0x82;
    static constexpr auto c0 = std::to_array<Cell>({{B, init, nullptr, nullptr, kStay},
                                                    {U16(B + 1), nullptr, nullptr, nullptr, S(1)}});
    static constexpr auto c1 = std::to_array<Cell>({{BLK, startTA, nullptr, nullptr, S(2)},
                                                    {UBL, startTB, nullptr, nullptr, S(3)},
                                                    {RST, reset, end, nullptr, S(9)}});
    static constexpr auto c2 = std::to_array<Cell>({{TA, nullptr, nullptr, nullptr, S(1)},
                                                    {BLK, block, stopTA, nullptr, S(5)},
                                                    {UBL, startTB, nullptr, nullptr, S(4)},
                                                    {RST, reset, end, nullptr, S(9)}});
    static constexpr auto c3 = std::to_array<Cell>({{TB, nullptr, nullptr, nullptr, S(1)},
                                                    {BLK, startTA, nullptr, nullptr, S(4)},
                                                    {UBL, unblock, stopTB, nullptr, kStay},
                                                    {RST, reset, end, nullptr, S(9)}});
    static constexpr auto c4 = std::to_array<Cell>({{TA, nullptr, nullptr, nullptr, S(3)},
                                                    {TB, nullptr, nullptr, nullptr, S(2)},
                                                    {BLK, block, stopTA, stopTB, S(5)},
                                                    {UBL, unblock, stopTA, stopTB, kStay},
                                                    {RST, reset, end, nullptr, S(9)}});
    static constexpr auto c5 = std::to_array<Cell>({{BLK, startTA, nullptr, nullptr, S(6)},
                                                    {UBL, startTB, nullptr, nullptr, S(7)},
                                                    {RST, reset, end, nullptr, S(9)}});
    static constexpr auto c6 = std::to_array<Cell>({{TA, nullptr, nullptr, nullptr, S(5)},
                                                    {BLK, block, stopTA, nullptr, S(5)},
                                                    {UBL, startTB, nullptr, nullptr, S(8)},
                                                    {RST, reset, end, nullptr, S(9)}});
    static constexpr auto c7 = std::to_array<Cell>({{TB, nullptr, nullptr, nullptr, S(5)},
                                                    {BLK, startTA, nullptr, nullptr, S(8)},
                                                    {UBL, unblock, stopTB, nullptr, kStay},
                                                    {RST, reset, end, nullptr, S(9)}});
    static constexpr auto c8 = std::to_array<Cell>({{TA, nullptr, nullptr, nullptr, S(7)},
                                                    {TB, nullptr, nullptr, nullptr, S(6)},
                                                    {BLK, block, stopTA, stopTB, S(5)},
                                                    {UBL, unblock, stopTA, stopTB, kStay},
                                                    {RST, reset, end, nullptr, S(9)}});
    static constexpr std::array<Cell, 0> c9{};
    static constexpr auto e0 = tupEncode<tupRows(c0)>(c0);
    static constexpr auto e1 = tupEncode<tupRows(c1)>(c1);
    static constexpr auto e2 = tupEncode<tupRows(c2)>(c2);
    static constexpr auto e3 = tupEncode<tupRows(c3)>(c3);
    static constexpr auto e4 = tupEncode<tupRows(c4)>(c4);
    static constexpr auto e5 = tupEncode<tupRows(c5)>(c5);
    static constexpr auto e6 = tupEncode<tupRows(c6)>(c6);
    static constexpr auto e7 = tupEncode<tupRows(c7)>(c7);
    static constexpr auto e8 = tupEncode<tupRows(c8)>(c8);
    static constexpr auto e9 = tupEncode<2>(c9);
    static constexpr const EVN_ENTITY *tables[10] = {e0.data(), e1.data(), e2.data(), e3.data(), e4.data(),
                                                     e5.data(), e6.data(), e7.data(), e8.data(), e9.data()};
    static constexpr StateCells cells[10] = {
        {U16(B), c0.data(), c0.size()},     {U16(B + 1), c1.data(), c1.size()},
        {U16(B + 2), c2.data(), c2.size()}, {U16(B + 3), c3.data(), c3.size()},
        {U16(B + 4), c4.data(), c4.size()}, {U16(B + 5), c5.data(), c5.size()},
        {U16(B + 6), c6.data(), c6.size()}, {U16(B + 7), c7.data(), c7.size()},
        {U16(B + 8), c8.data(), c8.size()}, {U16(B + 9), c9.data(), 0}};
};

} // namespace

const FSM_STATE_TBL gmiStates = {0x900, 0x909, InTables<0x900>::tables, nullptr};
const FSM_STATE_TBL ghiStates = {0xA00, 0xA09, InTables<0xA00>::tables, nullptr};
const FSM_STATE_TBL gsiStates = {0xB00, 0xB09, InTables<0xB00>::tables, nullptr};
const StateCells gmiCells[10] = {
#define GXI_CELLS(B)                                                                                         \
    InTables<B>::cells[0], InTables<B>::cells[1], InTables<B>::cells[2], InTables<B>::cells[3],              \
        InTables<B>::cells[4], InTables<B>::cells[5], InTables<B>::cells[6], InTables<B>::cells[7],          \
        InTables<B>::cells[8], InTables<B>::cells[9]
    GXI_CELLS(0x900)};
const StateCells ghiCells[10] = {GXI_CELLS(0xA00)};
const StateCells gsiCells[10] = {GXI_CELLS(0xB00)};
const size_t gxiCellCount = 10;

} // namespace tup
