// The incoming group blocking machines: every cell of ghi, gmi and gsi from one table of next
// states and acknowledgements; then, from the far end through the stand-in MTP3, the second
// copy acted on (circuits, acknowledgement octets, indication, counters), a first copy that
// lapses, the maintenance masks and T25 flags, and short status fields dropped.
#include "tup_call_fixture.h"
#include "tup_grpmsg.h"

#include "ss7/cm_img.h"

namespace tuptest {
namespace gxi {

using tup::FSMCNTXT;

// One row per machine, so one cell table can serve all three. States and events are offsets from
// base. The tests take blkRx as the index of the block counter, with the block acknowledgement one
// past it and the unblock acknowledgement three past it.
struct KindCase {
    const char *name;
    U16 base;
    tup::GrpKid kid;
    U16 grpBlk, grpUbl; // the group's events for the messages
    U8 blk, ubl, blkAck, ublAck;
    U8 blkSub, ublSub;
    U32 blkRx;
};
const KindCase kKinds[] = {
    {"ghi", 0xA00, tup::KID_GHI, tup::GRP_EV_HGB, tup::GRP_EV_HGU, TUP_H_HGB, TUP_H_HGU, TUP_H_HBA, TUP_H_HUA, 16, 17, TUP_GS_HGB},
    {"gmi", 0x900, tup::KID_GMI, tup::GRP_EV_MGB, tup::GRP_EV_MGU, TUP_H_MGB, TUP_H_MGU, TUP_H_MBA, TUP_H_MUA, 14, 15, TUP_GS_MGB},
    {"gsi", 0xB00, tup::KID_GSI, tup::GRP_EV_SGB, tup::GRP_EV_SGU, TUP_H_SGB, TUP_H_SGU, TUP_H_SBA, TUP_H_SUA, 18, 19, TUP_GS_SGB},
};

// Offsets added to a machine's base to give its real event number: for ghi, UBL is 0xA00 + 0x81 =
// 0xA81.
enum Ev { TA = 3, TB = 4, BLK = 0x80, UBL = 0x81, RST = 0x82 };
// Lies outside the states 1 to 8, so it cannot be taken for a next state; it means the group no
// longer holds the machine.
constexpr int kEnded = 9;
constexpr int kStays = -1;
struct CellCase {
    int state, event, next; // kStays: the state is kept
    int ack;                // 0 none, else the acknowledgement (1 block, 2 unblock)
};
// States 1 to 4 are nothing pending, block pending, unblock pending and both pending; 5 to 8
// repeat them with a block already acted on. TA drops a pending block (8 to 7) and TB a pending
// unblock (8 to 6). An acknowledged block leads to 5 from wherever it happens, while an
// acknowledged unblock keeps the state.
const CellCase kCells[] = {
    {1, TA, kStays, 0}, {1, TB, kStays, 0}, {1, BLK, 2, 0}, {1, UBL, 3, 0}, {1, RST, kEnded, 0},
    {2, TA, 1, 0},      {2, TB, kStays, 0}, {2, BLK, 5, 1}, {2, UBL, 4, 0}, {2, RST, kEnded, 0},
    {3, TA, kStays, 0}, {3, TB, 1, 0},      {3, BLK, 4, 0}, {3, UBL, kStays, 2}, {3, RST, kEnded, 0},
    {4, TA, 3, 0},      {4, TB, 2, 0},      {4, BLK, 5, 1}, {4, UBL, kStays, 2}, {4, RST, kEnded, 0},
    {5, TA, kStays, 0}, {5, TB, kStays, 0}, {5, BLK, 6, 0}, {5, UBL, 7, 0}, {5, RST, kEnded, 0},
    {6, TA, 5, 0},      {6, TB, kStays, 0}, {6, BLK, 5, 1}, {6, UBL, 8, 0}, {6, RST, kEnded, 0},
    {7, TA, kStays, 0}, {7, TB, 5, 0},      {7, BLK, 8, 0}, {7, UBL, kStays, 2}, {7, RST, kEnded, 0},
    {8, TA, 7, 0},      {8, TB, 6, 0},      {8, BLK, 5, 1}, {8, UBL, kStays, 2}, {8, RST, kEnded, 0},
};

class GxiTest : public CallTest {
protected:
    void SetUp() override
    {
        CallTest::SetUp();
        circuits(1, 3, 1, 1); // group 1: CIC 1-3
        circuits(5, 6);       // CIC 5-10, no group; CIC 4 has no circuit
        // Reading these queues empties them, so each test counts only its own traffic and alarms.
        sent();
        indications();
        clearAlarms();
    }
    // Builds a message as the far end sends it, hence the swapped point codes, for tests that
    // deliver to a machine directly instead of through rx.
    tup::TupPdu pdu(U16 cic, const Bytes &msg)
    {
        tup::TupPdu d{};
        d.id = tup::kPduTag;
        d.data.opc = kDpc;
        d.data.dpc = kOpc;
        d.data.cic = cic;
        d.data.pduLen = static_cast<U8>(msg.size());
        memcpy(d.data.pdu, msg.data(), msg.size());
        return d;
    }
    // Null when the group has no such machine. Look it up again after an event that may end the
    // machine, because an earlier pointer may then be stale.
    FSMCNTXT *kid(FSMCNTXT *g, tup::GrpKid k) { return *tup::grpKid(tup::grpPriv(g), k); }
    U32 stat(FSMCNTXT *g, U32 off) { return cmImgGetU32(static_cast<U8 *>(g->stat), off); }
    // Ten ticks make a second, so a 2 s timer needs 20; the tests run 22 to be past it.
    static void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            tup::tupTimerNotify();
    }
};

// Each cell gets a fresh machine, is forced into its starting state and receives one event. No
// ticks run, so the timer events come only from the table.
TEST_F(GxiTest, EveryCellOfTheThreeMachines)
{
    FSMCNTXT *g = tup::getGroup(1);
    ASSERT_NE(g, nullptr);
    for (const KindCase &k : kKinds) {
        for (const CellCase &c : kCells) {
            SCOPED_TRACE(testing::Message() << k.name << " +" << c.state << " event 0x" << std::hex << c.event);
            tup::TupPdu first = pdu(1, {k.blk, 0});
            fsmEventRec(k.grpBlk, &first, g); // made, block pending
            FSMCNTXT *m = kid(g, k.kid);
            ASSERT_NE(m, nullptr);
            // Writing the state directly skips the steps that normally lead there, so timers and
            // circuits need not match it; only the next state and the acknowledgement are checked.
            m->stastate = static_cast<U16>(k.base + c.state);
            sent();
            // The counters keep growing over all cases on the same group, so only the difference
            // counts. Both acknowledgements are summed to catch one of the wrong kind too.
            U32 acksBefore = stat(g, TUP_GRPSTS_TX(k.blkRx + 1)) + stat(g, TUP_GRPSTS_TX(k.blkRx + 3));
            tup::TupPdu d = pdu(1, {c.event == UBL ? k.ubl : k.blk, 0});
            fsmEventRec(static_cast<U16>(k.base + c.event), &d, m);
            if (c.next == kEnded) {
                // The group's slot is read here rather than m, which the reset has ended.
                EXPECT_EQ(kid(g, k.kid), nullptr);
            } else {
                ASSERT_EQ(kid(g, k.kid), m);
                EXPECT_EQ(m->stastate, k.base + (c.next == kStays ? c.state : c.next));
            }
            std::vector<Sent> s = sent();
            U32 acks = stat(g, TUP_GRPSTS_TX(k.blkRx + 1)) + stat(g, TUP_GRPSTS_TX(k.blkRx + 3)) - acksBefore;
            if (c.ack == 0) {
                EXPECT_TRUE(s.empty());
                EXPECT_EQ(acks, 0u);
            } else {
                ASSERT_EQ(s.size(), 1u);
                // Range 0 names the whole predefined group, so the acknowledgement is just a
                // heading and a zero range, without status octets.
                EXPECT_EQ(s[0].msg, (Bytes{c.ack == 1 ? k.blkAck : k.ublAck, 0}));
                EXPECT_EQ(acks, 1u);
            }
            // Without this the group would pass the next first copy to the old machine, which
            // would not start with a block pending.
            if (kid(g, k.kid) != nullptr) // the next case makes it again
                fsmEventRec(static_cast<U16>(k.base + RST), nullptr, kid(g, k.kid));
            indications();
        }
    }
}

TEST_F(GxiTest, AFirstCopyAloneLapsesAtItsTimer)
{
    rx(1, {TUP_H_HGB, 0});
    FSMCNTXT *m = kid(tup::getGroup(1), tup::KID_GHI);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->stastate, 0xA02);
    ticks(22); // T30: 2 s and the tick under way
    // The lapse returns the machine to its first state but does not end it, so m is still valid.
    EXPECT_EQ(m->stastate, 0xA01);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(indications().empty());
    for (U32 n = 1; n <= 3; n++)
        EXPECT_EQ(state(n), tup::CIR_IDLE) << n;
}

TEST_F(GxiTest, TwoCopiesOfARangeBlockActOnThePositionsNamedThatHaveCircuits)
{
    struct Case {
        U8 blk, ack, sub;
        U32 rx;
    } cases[] = {{TUP_H_HGB, TUP_H_HBA, 16, TUP_GS_HGB}, {TUP_H_SGB, TUP_H_SBA, 18, TUP_GS_SGB}};
    for (const Case &c : cases) {
        // Status bits run from the least significant: 0x09 sets positions 0 and 3, and 0x02 in the
        // second octet sets position 9. The acknowledgement has 0x01 in the first octet because
        // position 3 is left out.
        SCOPED_TRACE(int(c.blk));
        // range 9 from CIC 1: positions 0, 3 (CIC 4, no circuit) and 9
        Bytes msg{c.blk, 9, 0x09, 0x02};
        rx(1, msg);
        EXPECT_TRUE(sent().empty());
        rx(1, msg);
        // The range is part of the key, so this is a dynamic group made by the message, not
        // predefined group 1, though both start at CIC 1. It takes the highest slot, 32, and its
        // count is range + 1.
        FSMCNTXT *g = tup::findGroup(kOpc, kDpc, 1, 9);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(tup::grpCfg(g).groupId, 32);
        EXPECT_EQ(tup::grpCfg(g).count, 10);
        std::vector<Sent> s = sent();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].cic, 1);
        EXPECT_EQ(s[0].msg, (Bytes{c.ack, 9, 0x01, 0x02}));
        EXPECT_NE(state(1), tup::CIR_IDLE);
        EXPECT_EQ(state(2), tup::CIR_IDLE);
        EXPECT_NE(state(10), tup::CIR_IDLE);
        std::vector<Ind> in = indications();
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0].f.evntType, TUP_PRIM_STAIND);
        EXPECT_EQ(in[0].f.subType, c.sub);
        TupStaCallFields sf;
        tupStaCallDecode(in[0].wire.data(), &sf);
        EXPECT_EQ(sf.range.pres, 1);
        EXPECT_EQ(sf.range.val, 9);
        for (U32 p = 0; p < 10; p++)
            EXPECT_EQ(sf.statusMap[p], p == 0 || p == 9 ? 1 : 0) << p;
        EXPECT_EQ(stat(g, TUP_GRPSTS_RX(c.rx)), 1u);
        EXPECT_EQ(stat(g, TUP_GRPSTS_TX(c.rx + 1)), 1u);
        // This also removes the dynamic group, so the next case finds slot 32 free and counters
        // starting from zero.
        ASSERT_EQ(mgmt(TUP_OP_QUIETRESET, TUP_EL_GEN, 0), TUP_CC_OK); // everything back to idle
        sent();
    }
}

TEST_F(GxiTest, MaintenanceBlockingKeepsTheRemoteMasksAndTheT25Flags)
{
    FSMCNTXT *g = tup::getGroup(1);
    rx(2, {TUP_H_MGB, 0});
    rx(2, {TUP_H_MGB, 0});
    tup::GRPPRIV *v = tup::grpPriv(g);
    EXPECT_EQ(v->grpStartT25, 1);
    // Each circuit's mask carries the bit of its own place in the group: circuit 3 has 1 << 2.
    for (U32 n = 1; n <= 3; n++)
        EXPECT_EQ(tup::cirPriv(cir(n))->remMMask[0] & (1u << (n - 1)), 1u << (n - 1)) << n;
    EXPECT_EQ(tup::cirPriv(cir(2))->tmr[tup::T25].id, tup::kTmrRunning); // the receiving circuit's
    EXPECT_EQ(sent().size(), 1u);
    std::vector<Ind> in = indications();
    ASSERT_EQ(in.size(), 1u);
    TupStaCallFields sf;
    tupStaCallDecode(in[0].wire.data(), &sf);
    // The message carried range 0, but the user is told the real extent, count - 1, with one map
    // octet per position.
    EXPECT_EQ(sf.range.val, 2); // a group of range 0 and count 3
    EXPECT_EQ(Bytes(sf.statusMap, sf.statusMap + 4), (Bytes{1, 1, 1, 0}));
    rx(2, {TUP_H_MGU, 0});
    rx(2, {TUP_H_MGU, 0});
    for (U32 n = 1; n <= 3; n++)
        EXPECT_EQ(tup::cirPriv(cir(n))->remMMask[0], 0) << n;
    EXPECT_EQ(v->grpStopT25, 1);
    EXPECT_EQ(tup::cirPriv(cir(2))->tmr[tup::T25].id, tup::kTmrStopped);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(prints("Predefined Circuit Group is not deleted\n"), 1); // asked once, refused
    EXPECT_EQ(tup::getGroup(1), g);
    for (U32 n = 1; n <= 3; n++)
        EXPECT_EQ(state(n), tup::CIR_IDLE) << n;
}

TEST_F(GxiTest, AnUnblockThatLapsesLeavesTheGroupBlocked)
{
    rx(1, {TUP_H_HGB, 0});
    rx(1, {TUP_H_HGB, 0});
    FSMCNTXT *m = kid(tup::getGroup(1), tup::KID_GHI);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->stastate, 0xA05);
    // Kept only for comparison: the first unblock alone must change nothing, and T31 takes the
    // machine from 0xA07 back to 0xA05.
    U16 blocked = state(1);
    rx(1, {TUP_H_HGU, 0});
    ticks(22); // T31
    EXPECT_EQ(m->stastate, 0xA05);
    EXPECT_EQ(state(1), blocked);
}

TEST_F(GxiTest, AStatusFieldShorterThanItsRangeIsDroppedWithAnAlarm)
{
    rx(1, {TUP_H_HGB, 9, 0x09}); // range 9 needs two status octets
    rx(1, {TUP_H_HGB, 9, 0x09});
    // Each copy is refused by itself, so there are two alarms and the pair never counts as a
    // block.
    EXPECT_EQ(alarms(3864), 2);
    EXPECT_EQ(tup::findGroup(kOpc, kDpc, 1, 9), nullptr);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(state(1), tup::CIR_IDLE);
}

TEST_F(GxiTest, WithoutAnIndicationBufferTheSecondCopyWaitsForTheNext)
{
    rx(1, {TUP_H_HGB, 0});
    tup::TupPdu d = pdu(1, {TUP_H_HGB, 0});
    FSMCNTXT *g = tup::getGroup(1);
    U32 flags = tup::traceFlags;
    // Both settings are put back before the checks, since the last copy needs buffers for its
    // indication.
    tup::traceFlags = 0; // no alarm wants a buffer meanwhile
    io.alloc = [](void *) -> RXTXD * { return nullptr; }; // no buffer to be had
    fsmEventRec(tup::GRP_EV_HGB, &d, g);
    io.alloc = ssfake::io()->alloc;
    tup::traceFlags = flags;
    FSMCNTXT *m = kid(g, tup::KID_GHI);
    // The failed copy is not used up: the machine stays where the first copy left it, so the next
    // one completes the pair.
    EXPECT_EQ(m->stastate, 0xA02); // still pending, T30 running
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(state(1), tup::CIR_IDLE);
    rx(1, {TUP_H_HGB, 0});
    EXPECT_EQ(m->stastate, 0xA05);
    EXPECT_EQ(sent().size(), 1u);
    // Exactly one, so the failed attempt left no indication behind.
    EXPECT_EQ(indications().size(), 1u);
}

} // namespace gxi
} // namespace tuptest
