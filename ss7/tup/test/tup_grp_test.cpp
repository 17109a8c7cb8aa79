// The circuit-group table: predefined groups made with their circuits (range 0) in their own
// slots, dynamic ones in the highest free slot above them, found by key; element 36's read,
// status, statistics with reset, delete and quiet reset; the idle timer of dynamic groups; an
// acknowledgement deleting a dynamic group at once and refused by a predefined one.
#include "tup_li_fixture.h"

#include "ss7/cm_img.h"

namespace tuptest {
namespace {

using tup::createGroup;
using tup::findGroup;
using tup::getGroup;

class GrpTest : public LiTest {
protected:
    void SetUp() override
    {
        LiTest::SetUp();
        ASSERT_EQ(defineNsap(0), TUP_CC_OK);
    }
    S16 grp(U8 op, U16 groupId, Answer *out = nullptr)
    {
        Unit u(op, TUP_EL_GROUP);
        TupMduFields f = u.f();
        f.groupId = groupId;
        u.set(f);
        Answer a = ask(u);
        if (out != nullptr)
            *out = a;
        return a.ccode();
    }
    static void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            tup::tupTimerNotify();
    }
};

TEST_F(GrpTest, PredefinedGroupsComeWithTheirCircuitsInTheirSlots)
{
    ASSERT_EQ(defineCircuits(1, 1, 4, 1, 4, 1), TUP_CC_OK);
    ASSERT_EQ(defineCircuits(10, 20, 3, 10, 3, 3), TUP_CC_OK);
    EXPECT_EQ(tup::predefinedCirGrpCnt, 2);
    FSMCNTXT *g = getGroup(1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->stastate, tup::GRP_ACTIVE);
    EXPECT_STREQ(g->name, "grp00001");
    EXPECT_EQ(findGroup(kOpc, kDpc, 1, 0), g);
    EXPECT_EQ(findGroup(kOpc, kDpc, 20, 0), getGroup(3));
    // the slot taken, or past the table: refused, nothing made
    EXPECT_EQ(defineCircuits(5, 5, 2, 5, 2, 1), TUP_CC_NOGROUP);
    EXPECT_EQ(tup::getCircuit(5), nullptr);
    EXPECT_EQ(defineCircuits(5, 5, 2, 5, 2, 33), TUP_CC_NOGROUP);
    EXPECT_EQ(tup::predefinedCirGrpCnt, 2);
    // read: the configuration from the defaults with the range's fields
    Answer a;
    ASSERT_EQ(grp(TUP_OP_GET, 3, &a), TUP_CC_OK);
    TupGrpCfg c{};
    tupGrpCfgDecode(a.data(), &c);
    EXPECT_EQ(c.altOpc, kOpc);
    EXPECT_EQ(c.dpc, kDpc);
    EXPECT_EQ(c.cic, 20);
    EXPECT_EQ(c.circId, 10u);
    EXPECT_EQ(c.groupId, 3);
    EXPECT_EQ(c.range, 0);
    EXPECT_EQ(c.count, 3);
    EXPECT_EQ(c.tmr[0].value, defaultGen().dfltGrpCfg.tmr[0].value);
    // status: the key and count, the date left zero
    ASSERT_EQ(grp(TUP_OP_STATUS, 3, &a), TUP_CC_OK);
    EXPECT_EQ(Bytes(a.data(), a.data() + TUP_GRPSTA_LEN),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x01, 0, 0, 0x20, 0x02, 0, 20, 0, 0, 0, 3, 0, 0}));
    // a missing group: 4 for every operation of the element
    for (U8 op : {TUP_OP_GET, TUP_OP_STATUS, TUP_OP_STATS, TUP_OP_STATSRESET, TUP_OP_DELETE, TUP_OP_BLOCK,
                  TUP_OP_HWUNBLOCK, TUP_OP_RESET})
        for (U16 id : {2, 33, 0xFFFF}) {
            EXPECT_EQ(grp(op, id), TUP_CC_NOGROUP) << int(op) << " " << id;
        }
}

TEST_F(GrpTest, DynamicGroupsTakeTheHighestFreeSlotAboveThePredefinedOnes)
{
    ASSERT_EQ(defineCircuits(1, 1, 4, 1, 4, 1), TUP_CC_OK);
    FSMCNTXT *five = createGroup(0, 1, 6, kOpc, kDpc, 1, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(getGroup(32), five);
    EXPECT_EQ(tup::grpCfg(five).count, 6);
    EXPECT_EQ(tup::grpCfg(five).groupId, 32);
    EXPECT_EQ(findGroup(kOpc, kDpc, 1, 5), five);          // found again by its key
    EXPECT_EQ(createGroup(0, 1, 6, kOpc, kDpc, 1, 5), nullptr); // and not made twice
    FSMCNTXT *six = createGroup(0, 1, 7, kOpc, kDpc, 1, 6);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(getGroup(31), six);
    EXPECT_NE(findGroup(kOpc, kDpc, 1, 0), five); // the predefined group's key is its own
    // slots 2..30 filled, then none is left: dropped
    for (U16 cic = 100; cic < 129; cic++)
        ASSERT_NE(createGroup(0, 1, 2, kOpc, kDpc, cic, 1), nullptr) << cic;
    EXPECT_EQ(createGroup(0, 1, 2, kOpc, kDpc, 200, 1), nullptr);
    EXPECT_EQ(findGroup(kOpc, kDpc, 200, 1), nullptr);
    EXPECT_EQ(getGroup(1), findGroup(kOpc, kDpc, 1, 0)); // the predefined one untouched
}

TEST_F(GrpTest, StatisticsReadAndResetByTheFlag)
{
    ASSERT_EQ(defineCircuits(1, 1, 4, 1, 4, 2), TUP_CC_OK);
    FSMCNTXT *g = getGroup(2);
    tup::grpCount(g, TUP_GRPSTS_RX(TUP_GS_HGB));
    tup::grpCount(g, TUP_GRPSTS_TX(TUP_GS_GRA));
    tup::grpCount(g, TUP_GRPSTS_TX(TUP_GS_GRA));
    Answer a;
    ASSERT_EQ(grp(TUP_OP_STATS, 2, &a), TUP_CC_OK);
    EXPECT_EQ(cmImgGetU32(a.data(), 16), 1u);  // cirHwGrBlockRx
    EXPECT_EQ(cmImgGetU32(a.data(), 124), 2u); // cirGrResAckTx, the last
    ASSERT_EQ(grp(TUP_OP_STATSRESET, 2, &a), TUP_CC_OK);
    EXPECT_EQ(cmImgGetU32(a.data(), 124), 2u); // read, then zeroed
    ASSERT_EQ(grp(TUP_OP_STATS, 2, &a), TUP_CC_OK);
    EXPECT_EQ(Bytes(a.data(), a.data() + TUP_GRPSTS_LEN), Bytes(TUP_GRPSTS_LEN, 0));
}

TEST_F(GrpTest, OnlyADynamicGroupDeletesItself30SecondsAfterItsLastMachine)
{
    ASSERT_EQ(defineCircuits(1, 1, 4, 1, 4, 1), TUP_CC_OK);
    FSMCNTXT *d = createGroup(0, 1, 8, kOpc, kDpc, 1, 7);
    ASSERT_NE(d, nullptr);
    for (FSMCNTXT *g : {getGroup(1), d})
        fsmEventRec(tup::GRP_EV_KIDDIED, nullptr, g); // no machine left
    ticks(299);
    EXPECT_EQ(findGroup(kOpc, kDpc, 1, 7), d);
    ticks(2);
    EXPECT_EQ(findGroup(kOpc, kDpc, 1, 7), nullptr);
    EXPECT_EQ(getGroup(32), nullptr);
    EXPECT_NE(getGroup(1), nullptr);
    // a request or message first stops the timer
    d = createGroup(0, 1, 8, kOpc, kDpc, 1, 7);
    fsmEventRec(tup::GRP_EV_KIDDIED, nullptr, d);
    ticks(100);
    fsmEventRec(tup::GRP_EV_HGB, nullptr, d);
    ticks(400);
    EXPECT_EQ(findGroup(kOpc, kDpc, 1, 7), d);
}

TEST_F(GrpTest, AnAcknowledgementDeletesADynamicGroupAndIsRefusedByAPredefinedOne)
{
    ASSERT_EQ(defineCircuits(1, 1, 4, 1, 4, 1), TUP_CC_OK);
    FSMCNTXT *d = createGroup(0, 1, 8, kOpc, kDpc, 1, 7);
    ASSERT_NE(d, nullptr);
    fsmEventRec(tup::GRP_EV_HBA, nullptr, d);
    EXPECT_EQ(findGroup(kOpc, kDpc, 1, 7), nullptr);
    EXPECT_EQ(getGroup(32), nullptr);
    FSMCNTXT *p = getGroup(1);
    fsmEventRec(tup::GRP_EV_HBA, nullptr, p);
    EXPECT_EQ(prints("Predefined Circuit Group is not deleted\n"), 1);
    EXPECT_EQ(getGroup(1), p);
    EXPECT_EQ(p->stastate, tup::GRP_ACTIVE);
    Answer a;
    ASSERT_EQ(grp(TUP_OP_STATS, 1, &a), TUP_CC_OK);
    EXPECT_EQ(cmImgGetU32(a.data(), TUP_GRPSTS_RX(TUP_GS_HBA)), 1u);
}

TEST_F(GrpTest, DeleteReleasesAGroupAndAPredefinedOnesCircuits)
{
    ASSERT_EQ(defineCircuits(1, 1, 4, 1, 4, 1), TUP_CC_OK);
    ASSERT_EQ(defineCircuits(10, 20, 2, 10, 2, 2), TUP_CC_OK);
    ASSERT_NE(createGroup(0, 1, 8, kOpc, kDpc, 1, 7), nullptr);
    ASSERT_EQ(grp(TUP_OP_DELETE, 1), TUP_CC_OK);
    EXPECT_EQ(getGroup(1), nullptr);
    EXPECT_EQ(findGroup(kOpc, kDpc, 1, 0), nullptr);
    for (U32 n = 1; n <= 4; n++)
        EXPECT_EQ(tup::getCircuit(n), nullptr) << n;
    EXPECT_NE(tup::getCircuit(10), nullptr);
    // the key free again: a later definition makes the group again
    ASSERT_EQ(defineCircuits(1, 1, 4, 1, 4, 1), TUP_CC_OK);
    EXPECT_EQ(findGroup(kOpc, kDpc, 1, 0), getGroup(1));
    ASSERT_EQ(grp(TUP_OP_DELETE, 32), TUP_CC_OK); // the dynamic one
    EXPECT_EQ(findGroup(kOpc, kDpc, 1, 7), nullptr);
    // group 0: every group
    ASSERT_EQ(grp(TUP_OP_DELETE, 0), TUP_CC_OK);
    for (U16 id = 1; id <= 32; id++)
        EXPECT_EQ(getGroup(id), nullptr) << id;
    EXPECT_EQ(tup::getCircuit(10), nullptr);
}

TEST_F(GrpTest, QuietResetLeavesThePredefinedGroupsRecreatedInTheirSlots)
{
    ASSERT_EQ(defineCircuits(1, 1, 4, 1, 4, 1), TUP_CC_OK);
    ASSERT_EQ(defineCircuits(10, 20, 2, 10, 2, 2), TUP_CC_OK);
    ASSERT_NE(createGroup(0, 1, 8, kOpc, kDpc, 1, 7), nullptr);
    tup::grpCount(getGroup(2), TUP_GRPSTS_RX(TUP_GS_GRS));
    ASSERT_EQ(mgmt(TUP_OP_QUIETRESET, TUP_EL_GEN, 0), TUP_CC_OK);
    EXPECT_EQ(getGroup(32), nullptr);
    EXPECT_EQ(findGroup(kOpc, kDpc, 1, 7), nullptr);
    for (U16 id : {1, 2}) {
        FSMCNTXT *g = getGroup(id);
        ASSERT_NE(g, nullptr) << id;
        EXPECT_EQ(tup::grpCfg(g).groupId, id);
        EXPECT_EQ(g->stastate, tup::GRP_ACTIVE);
    }
    EXPECT_EQ(findGroup(kOpc, kDpc, 20, 0), getGroup(2));
    EXPECT_EQ(tup::grpCfg(getGroup(2)).count, 2);
    Answer a;
    ASSERT_EQ(grp(TUP_OP_STATS, 2, &a), TUP_CC_OK); // a new context
    EXPECT_EQ(cmImgGetU32(a.data(), TUP_GRPSTS_RX(TUP_GS_GRS)), 0u);
}

TEST_F(GrpTest, ManagementRequestsNeedABoundUserSapAndNotifyIt)
{
    ASSERT_EQ(defineCircuits(1, 1, 4, 1, 4, 1), TUP_CC_OK);
    EXPECT_EQ(grp(TUP_OP_HWBLOCK, 1), TUP_CC_UNBOUND); // no user SAP 0
    ASSERT_EQ(defineUsap(0), TUP_CC_OK);
    EXPECT_EQ(grp(TUP_OP_SWBLOCK, 1), TUP_CC_UNBOUND); // defined, not bound
    sdu(TUP_PRIM_BNDREQ, 0, 7);
    mtpBndCfm(0);
    toUser();
    struct Case {
        U8 op, subType;
    } cases[] = {{TUP_OP_HWBLOCK, 16}, {TUP_OP_BLOCK, 14}, {TUP_OP_SWBLOCK, 18}, {TUP_OP_HWUNBLOCK, 17},
                 {TUP_OP_UNBLOCK, 15}, {TUP_OP_SWUNBLOCK, 19}, {TUP_OP_RESET, 13}};
    for (const Case &c : cases) {
        Unit u(c.op, TUP_EL_GROUP);
        TupMduFields f = u.f();
        f.groupId = 1;
        u.set(f);
        send(u);
        std::vector<Answer> raw;
        std::vector<TupSduFields> got = toUser(&raw);
        ASSERT_GE(got.size(), 2u) << int(c.op);
        EXPECT_EQ(got[0].event, TUP_PRIM_MGMTIND); // the user hears first
        EXPECT_EQ(got[0].subType, c.subType);
        EXPECT_EQ(got[0].circId, 1u);
        EXPECT_EQ(tupMduCcode(raw.back().wire.data()), TUP_CC_OK) << int(c.op);
    }
}

} // namespace
} // namespace tuptest
