// The outgoing group blocking machines: every cell of gho, gmo and gso from one table of next
// states, messages and refusals; then from management: a block on a group of range 0 sent
// twice, repeated and alarmed, acknowledged; a range group's status octets.
#include "tup_call_fixture.h"
#include "tup_grpmsg.h"

#include "ss7/cm_img.h"

namespace tuptest {
namespace gxo {

using tup::FSMCNTXT;

// A state's number is base plus 1 to 6. Timer events start at base + t0 and the other events at
// base + 0x80, so states and events share one number range and only their use tells them apart.
struct KindCase {
    const char *name;
    U16 base, t0;
    tup::GrpKid kid;
    U16 grpBlk; // the group's request event
    U8 blk, ubl;
    // Settles the KIND cells: true sends the block from states 4 and 5, false refuses it and
    // leaves the state alone.
    bool blockWhileUnblocking;
};
const KindCase kKinds[] = {
    {"gho", 0xD00, 3, tup::KID_GHO, tup::GRP_EV_HBLKREQ, TUP_H_HGB, TUP_H_HGU, true},
    {"gmo", 0xC00, 4, tup::KID_GMO, tup::GRP_EV_MBLKREQ, TUP_H_MGB, TUP_H_MGU, false},
    {"gso", 0xE00, 3, tup::KID_GSO, tup::GRP_EV_SBLKREQ, TUP_H_SGB, TUP_H_SGU, true},
};

// The order is part of the event arithmetic: TA to TD count up from base + t0, BLK to RST from
// base + 0x80. A value inserted in the middle shifts the numbers after it.
enum Ev { TA, TB, TC, TD, BLK, UBL, BACK, UACK, RST };
constexpr int kStays = -1;
enum Out { NONE, BLOCK, UNBLOCK, REFUSED, KIND }; // KIND: block while unblocking, by the kind
struct CellCase {
    int state, event, next;
    Out out;
};
// State 1 is idle, 2 and 3 are a block sent and then overdue, 4 and 5 the same for an unblock, 6
// is blocked. TB and TD move states 2 and 4 on to 3 and 5, where that one timer alone goes on
// repeating the message. All 54 pairs of state and event are listed.
const CellCase kCells[] = {
    {1, TA, kStays, NONE}, {1, TB, kStays, NONE}, {1, TC, kStays, NONE}, {1, TD, kStays, NONE},
    {1, BLK, 2, BLOCK}, {1, UBL, 4, UNBLOCK}, {1, BACK, kStays, NONE}, {1, UACK, kStays, NONE}, {1, RST, kStays, NONE},
    {2, TA, kStays, BLOCK}, {2, TB, 3, BLOCK}, {2, TC, kStays, NONE}, {2, TD, kStays, NONE},
    {2, BLK, kStays, REFUSED}, {2, UBL, 4, UNBLOCK}, {2, BACK, 6, NONE}, {2, UACK, kStays, NONE}, {2, RST, 1, NONE},
    {3, TA, kStays, NONE}, {3, TB, kStays, BLOCK}, {3, TC, kStays, NONE}, {3, TD, kStays, NONE},
    {3, BLK, kStays, REFUSED}, {3, UBL, 4, UNBLOCK}, {3, BACK, 6, NONE}, {3, UACK, kStays, NONE}, {3, RST, 1, NONE},
    {4, TA, kStays, NONE}, {4, TB, kStays, NONE}, {4, TC, kStays, UNBLOCK}, {4, TD, 5, UNBLOCK},
    {4, BLK, 2, KIND}, {4, UBL, kStays, REFUSED}, {4, BACK, kStays, NONE}, {4, UACK, 1, NONE}, {4, RST, 1, NONE},
    {5, TA, kStays, NONE}, {5, TB, kStays, NONE}, {5, TC, kStays, NONE}, {5, TD, kStays, UNBLOCK},
    {5, BLK, 2, KIND}, {5, UBL, kStays, REFUSED}, {5, BACK, kStays, NONE}, {5, UACK, 1, NONE}, {5, RST, 1, NONE},
    {6, TA, kStays, NONE}, {6, TB, kStays, NONE}, {6, TC, kStays, NONE}, {6, TD, kStays, NONE},
    {6, BLK, 2, BLOCK}, {6, UBL, 4, UNBLOCK}, {6, BACK, kStays, NONE}, {6, UACK, kStays, NONE}, {6, RST, 1, NONE},
};

class GxoTest : public CallTest {
protected:
    void SetUp() override
    {
        CallTest::SetUp();
        circuits(1, 3, 1, 1); // group 1: CIC 1-3
        sent();
        indications();
        clearAlarms();
    }
    FSMCNTXT *kid(FSMCNTXT *g, tup::GrpKid k) { return *tup::grpKid(tup::grpPriv(g), k); }
    // 22 ticks outlast one 2 s timer period but not two, which the message counts below rely on.
    static void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            tup::tupTimerNotify();
    }
    // Returns the code of the last answer, or 0x7FFF when none came, so that an empty list is not
    // indexed.
    S16 grp(U8 op, U16 groupId)
    {
        Unit u(op, TUP_EL_GROUP);
        TupMduFields f = u.f();
        f.groupId = groupId;
        u.set(f);
        send(u);
        std::vector<Answer> raw;
        toUser(&raw);
        return raw.empty() ? S16(0x7FFF) : tupMduCcode(raw.back().wire.data());
    }
};

// Each cell forces the state by hand, injects one event and compares state, messages and
// indications. No tick is run here, so a timer started along the way cannot fire in between.
TEST_F(GxoTest, EveryCellOfTheThreeMachines)
{
    FSMCNTXT *g = tup::getGroup(1);
    for (const KindCase &k : kKinds) {
        for (const CellCase &c : kCells) {
            SCOPED_TRACE(testing::Message() << k.name << " +" << c.state << " event " << c.event);
            fsmEvent(k.grpBlk, sduBuffer(TUP_PRIM_CNTRLREQ, 1), g); // made, block sent
            FSMCNTXT *m = kid(g, k.kid);
            ASSERT_NE(m, nullptr);
            m->stastate = static_cast<U16>(k.base + c.state);
            sent();
            indications();
            // For gmo, TB gives 0xC00 + 4 + 1 = 0xC05 and BACK gives 0xC00 + 0x80 + 2 = 0xC82.
            U16 ev = static_cast<U16>(c.event <= TD ? k.base + k.t0 + c.event : k.base + 0x80 + (c.event - BLK));
            // The two requests carry an SDU buffer; timers, acknowledgements and the reset go in
            // as a PDU record.
            if (c.event == BLK || c.event == UBL) {
                fsmEvent(ev, sduBuffer(TUP_PRIM_CNTRLREQ, 1), m);
            } else {
                tup::TupPdu d{};
                d.id = tup::kPduTag;
                fsmEventRec(ev, &d, m);
            }
            // Block in state 4 shows the split: gho sends HGB twice and goes to 0xD02, while gmo
            // refuses and stays in 0xC04.
            Out out = c.out == KIND ? (k.blockWhileUnblocking ? BLOCK : REFUSED) : c.out;
            int next = c.out == KIND && !k.blockWhileUnblocking ? kStays : c.next;
            EXPECT_EQ(m->stastate, k.base + (next == kStays ? c.state : next));
            std::vector<Sent> s = sent();
            std::vector<Ind> in = indications();
            if (out == BLOCK || out == UNBLOCK) {
                U8 h = out == BLOCK ? k.blk : k.ubl;
                EXPECT_EQ(s.size(), 2u); // twice in a row
                for (const Sent &x : s)
                    EXPECT_EQ(x.msg, (Bytes{h, 0}));
            } else {
                EXPECT_TRUE(s.empty());
            }
            EXPECT_EQ(in.size(), out == REFUSED ? 1u : 0u);
            if (out == REFUSED && !in.empty()) {
                EXPECT_EQ(in[0].f.subType, TUP_ST_ERROR);
            }
            // The reset leads to state 1, the unblock request to 4 and its acknowledgement back to
            // 1. The next cell's opening block request therefore meets an idle machine; in state 2
            // or 3 it would be refused.
            fsmEventRec(static_cast<U16>(k.base + 0x84), nullptr, m); // back to idle
            fsmEvent(static_cast<U16>(k.base + 0x81), sduBuffer(TUP_PRIM_CNTRLREQ, 1), m); // circuits unblocked
            fsmEventRec(static_cast<U16>(k.base + 0x83), nullptr, m);
            sent();
        }
    }
}

TEST_F(GxoTest, AHardwareBlockFromManagementIsSentTwiceRepeatedAlarmedAndAcknowledged)
{
    tup::traceFlags |= tup::kTrcProgress;
    EXPECT_EQ(grp(TUP_OP_HWBLOCK, 1), TUP_CC_OK);
    FSMCNTXT *g = tup::getGroup(1);
    FSMCNTXT *m = kid(g, tup::KID_GHO);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->stastate, 0xD02);
    for (U32 n = 1; n <= 3; n++)
        EXPECT_NE(state(n), tup::CIR_IDLE) << n;
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].msg, (Bytes{TUP_H_HGB, 0}));
    EXPECT_EQ(s[1].msg, s[0].msg);
    // The counter rises by one for the pair of messages, not by one for each copy.
    EXPECT_EQ(cmImgGetU32(static_cast<U8 *>(g->stat), TUP_GRPSTS_TX(TUP_GS_HGB)), 1u);
    // T32 and T33 both 2 s here: T32's repeat and T33's alert at the same tick, two each
    ticks(22);
    EXPECT_EQ(m->stastate, 0xD03);
    EXPECT_EQ(alarms(3909), 1);
    EXPECT_EQ(sent().size(), 4u);
    ticks(22);
    EXPECT_EQ(sent().size(), 2u); // T33 alone repeats
    // The alarm belongs to the step from state 2 to 3, so T33's later repeats in state 3 do not
    // raise it again.
    EXPECT_EQ(alarms(3909), 1);
    rx(1, {TUP_H_HBA, 0});
    EXPECT_EQ(m->stastate, 0xD06);
    EXPECT_EQ(cmImgGetU32(static_cast<U8 *>(g->stat), TUP_GRPSTS_RX(TUP_GS_HBA)), 1u);
    rx(1, {TUP_H_HBA, 0}); // ignored
    EXPECT_EQ(m->stastate, 0xD06);
    // More than two timer periods pass in silence: the acknowledgement ended the repetition for
    // good.
    ticks(50);
    EXPECT_TRUE(sent().empty());
    // unblocked: HGU twice, acknowledged, idle again
    EXPECT_EQ(grp(TUP_OP_HWUNBLOCK, 1), TUP_CC_OK);
    s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].msg, (Bytes{TUP_H_HGU, 0}));
    rx(1, {TUP_H_HUA, 0});
    EXPECT_EQ(m->stastate, 0xD01);
    for (U32 n = 1; n <= 3; n++)
        EXPECT_EQ(state(n), tup::CIR_IDLE) << n;
}

TEST_F(GxoTest, AMaintenanceBlockIsRefusedWhileItsUnblockIsUnacknowledged)
{
    EXPECT_EQ(grp(TUP_OP_BLOCK, 1), TUP_CC_OK);
    EXPECT_EQ(grp(TUP_OP_UNBLOCK, 1), TUP_CC_OK);
    FSMCNTXT *m = kid(tup::getGroup(1), tup::KID_GMO);
    // The unblock overtakes the unacknowledged block (state 2 to 4), and the expiry then moves it
    // to 5.
    ticks(22);
    EXPECT_EQ(m->stastate, 0xC05);
    sent();
    indications();
    // Sent by hand, because grp() reads the answer itself and here that answer is counted as the
    // third indication.
    Unit u(TUP_OP_BLOCK, TUP_EL_GROUP);
    TupMduFields f = u.f();
    f.groupId = 1;
    u.set(f);
    send(u);
    std::vector<Ind> in = indications();
    ASSERT_EQ(in.size(), 3u); // the notification, the refusal, the answer
    EXPECT_EQ(in[1].f.subType, TUP_ST_ERROR);
    EXPECT_EQ(m->stastate, 0xC05);
    EXPECT_TRUE(sent().empty());
}

TEST_F(GxoTest, ARangeGroupsRequestNamesItsPositionsInTheStatusField)
{
    // The count is one more than the range: range 10 from CIC 1 covers 11 positions.
    FSMCNTXT *g = tup::createGroup(0, 1, 11, kOpc, kDpc, 1, 10);
    ASSERT_NE(g, nullptr);
    Buffer *b = sduBuffer(TUP_PRIM_CNTRLREQ, 1, 16);
    U8 w[TUP_MDU_WIRE_LEN];
    tup::unitRead(b, 0, w);
    TupStaCallFields s{};
    s.range = {1, 10};
    // One map entry per position is packed eight to an octet, lowest bit first: position 0 gives
    // 0x01 in the first octet, positions 8 and 10 give 0x01 + 0x04 = 0x05 in the second.
    s.statusMap[0] = s.statusMap[8] = s.statusMap[10] = 1;
    tupStaCallEncode(&s, w);
    tup::unitWrite(b, w);
    fsmEvent(tup::GRP_EV_HBLKREQ, b, g);
    std::vector<Sent> out = sent();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].msg, (Bytes{TUP_H_HGB, 10, 0x01, 0x05}));
    // Circuit 1 is position 0 and leaves idle; circuit 2 is position 1, which the map does not
    // name.
    EXPECT_NE(state(1), tup::CIR_IDLE);
    EXPECT_EQ(state(2), tup::CIR_IDLE);
}

} // namespace gxo
} // namespace tuptest
