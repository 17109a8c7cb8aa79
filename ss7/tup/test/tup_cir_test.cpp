// The circuit table: ranges defined within the table or refused, collisions, a failed creation
// undone newest first, reads, block, unblock and reset through user SAP 0, delete, quiet reset
// and the instance numbers' rotation.
#include "tup_li_fixture.h"

#include <cstring>

namespace tuptest {
namespace {

TEST_F(LiTest, RangesWithinTheTableAndCollisions)
{
    EXPECT_EQ(defineCircuits(1, 1, 1, 1, 1), TUP_CC_SAPRANGE); // no network SAP 0
    ASSERT_EQ(defineNsap(0), TUP_CC_OK);
    EXPECT_EQ(defineCircuits(30, 30, 10, 30, 10), TUP_CC_OK); // ends at maxCircuits - 1
    EXPECT_NE(tup::getCircuit(39), nullptr);
    EXPECT_EQ(defineCircuits(1, 1, 40, 1, 40), TUP_CC_NOCIRCUIT); // one more
    // the record's pair past the table, whatever the request says
    EXPECT_EQ(defineCircuits(35, 100, 10, 0, 0), TUP_CC_NOCIRCUIT);
    EXPECT_EQ(tup::getCircuit(35 + 9), nullptr);
    // the third CIC of the range is in use with the same point codes: nothing created
    EXPECT_EQ(defineCircuits(1, 28, 3, 1, 3), TUP_CC_CIRDEFINED);
    EXPECT_EQ(tup::getCircuit(1), nullptr);
    EXPECT_EQ(tup::getCircuit(2), nullptr);
    EXPECT_EQ(defineCircuits(30, 60, 1, 30, 1), TUP_CC_CIRDEFINED); // the number in use
    EXPECT_EQ(defineCircuits(1, 1, 2, 1, 2, 33), TUP_CC_NOGROUP);   // past the 32 groups
    EXPECT_EQ(tup::getCircuit(1), nullptr);
    // read back as sent, numbers and CICs counted up, IDLE
    Answer a;
    EXPECT_EQ(mgmt(TUP_OP_GET, TUP_EL_CIRCUIT, 0, 33, 0, {}, &a), TUP_CC_OK);
    TupCircCfg c{};
    tupCircDecode(a.data(), &c);
    EXPECT_EQ(c.circuitId, 33u);
    EXPECT_EQ(c.cic, 33);
    EXPECT_EQ(c.dstPointCode, kDpc);
    EXPECT_EQ(c.tmr[19].value, 15);
    EXPECT_EQ(mgmt(TUP_OP_STATUS, TUP_EL_CIRCUIT, 0, 33, 0, {}, &a), TUP_CC_OK);
    EXPECT_EQ(Bytes(a.data() + TUP_CIRCSTA_CIRSTATE, a.data() + TUP_CIRCSTA_CIRSTATE + 4), (Bytes{0x02, 0x01, 0, 0}));
    EXPECT_EQ(mgmt(TUP_OP_STATS, TUP_EL_CIRCUIT, 0, 33), TUP_CC_OK);
    EXPECT_EQ(mgmt(TUP_OP_GET, TUP_EL_CIRCUIT, 0, 40), TUP_CC_NOCIRCUIT);
    EXPECT_EQ(mgmt(TUP_OP_STATUS, TUP_EL_CIRCUIT, 0, 5), TUP_CC_NOCIRCUIT);
    EXPECT_EQ(tup::findCircuit(kOpc, kDpc, 35), tup::getCircuit(35));
}

TEST_F(LiTest, FailedCreationRemovesTheNewCircuitsNewestFirst)
{
    ASSERT_EQ(defineNsap(0), TUP_CC_OK);
    tup::traceFlags |= tup::kTrcProgress;
    // the board's memory gives out after two circuits
    static int left;
    left = 2;
    io.memAlloc = [](U32 size) -> void * {
        // a circuit's block: at least its configuration, statistics and private area
        constexpr U32 kCircuit = sizeof(TupCircCfg) + TUP_CIRCSTS_LEN + sizeof(tup::CIRPRIV);
        if (size >= kCircuit && left-- <= 0)
            return nullptr;
        return ssfake::io()->memAlloc(size);
    };
    clearAlarms();
    EXPECT_EQ(defineCircuits(1, 1, 5, 1, 5), TUP_CC_NOMEM);
    io.memAlloc = ssfake::io()->memAlloc;
    for (U32 n = 1; n <= 5; n++)
        EXPECT_EQ(tup::getCircuit(n), nullptr) << n;
    EXPECT_EQ(tup::findCircuit(kOpc, kDpc, 1), nullptr);
    // ended newest first
    std::vector<std::string> ended;
    for (const ssfake::Alarm &al : ssfake::board().alarms)
        if (al.number == 3857)
            ended.push_back(al.text);
    EXPECT_EQ(ended, (std::vector<std::string>{"Circuit Machine ended [2]", "Circuit Machine ended [1]"}));
    EXPECT_EQ(defineCircuits(1, 1, 5, 1, 5), TUP_CC_OK);
}

TEST_F(LiTest, MaintenanceNeedsABoundUserSapAndNotifiesIt)
{
    ASSERT_EQ(defineNsap(0), TUP_CC_OK);
    ASSERT_EQ(defineCircuits(1, 1, 2, 1, 2), TUP_CC_OK);
    for (U8 op : {TUP_OP_BLOCK, TUP_OP_UNBLOCK, TUP_OP_RESET})
        EXPECT_EQ(mgmt(op, TUP_EL_CIRCUIT, 0, 1), TUP_CC_UNBOUND) << int(op); // no user SAP 0
    ASSERT_EQ(defineUsap(0), TUP_CC_OK);
    EXPECT_EQ(mgmt(TUP_OP_BLOCK, TUP_EL_CIRCUIT, 0, 1), TUP_CC_UNBOUND); // defined, not bound
    sdu(TUP_PRIM_BNDREQ, 0, 7);
    mtpBndCfm(0);
    toUser();
    struct Case {
        U8 op, subType;
        U16 state;
    } cases[] = {{TUP_OP_BLOCK, 10, 0x202}, {TUP_OP_UNBLOCK, 11, tup::CIR_IDLE}, {TUP_OP_RESET, 12, tup::CIR_IDLE}};
    for (const Case &c : cases) {
        Unit u(c.op, TUP_EL_CIRCUIT);
        TupMduFields f = u.f();
        f.circId = 2;
        u.set(f);
        send(u);
        std::vector<Answer> raw;
        std::vector<TupSduFields> got = toUser(&raw);
        ASSERT_EQ(got.size(), 2u) << int(c.op);
        EXPECT_EQ(got[0].event, TUP_PRIM_MGMTIND); // the notification, then the answer
        EXPECT_EQ(got[0].id, TUP_SDU_TAG);
        EXPECT_EQ(got[0].subType, c.subType);
        EXPECT_EQ(got[0].circId, 2u);
        EXPECT_EQ(tupMduCcode(raw[1].wire.data()), TUP_CC_OK);
        EXPECT_EQ(tup::getCircuit(2)->stastate, c.state);
    }
    EXPECT_EQ(mgmt(TUP_OP_BLOCK, TUP_EL_CIRCUIT, 0, 3), TUP_CC_NOCIRCUIT);
}

TEST_F(LiTest, DeleteAndQuietReset)
{
    ASSERT_EQ(defineNsap(0), TUP_CC_OK);
    ASSERT_EQ(defineCircuits(1, 1, 4, 1, 4), TUP_CC_OK);
    EXPECT_EQ(mgmt(TUP_OP_DELETE, TUP_EL_CIRCUIT, 0, 2, 2), TUP_CC_OK);
    EXPECT_NE(tup::getCircuit(1), nullptr);
    EXPECT_EQ(tup::getCircuit(2), nullptr);
    EXPECT_EQ(tup::getCircuit(3), nullptr);
    EXPECT_EQ(tup::findCircuit(kOpc, kDpc, 2), nullptr);
    EXPECT_EQ(mgmt(TUP_OP_DELETE, TUP_EL_CIRCUIT, 0, 2, 1), TUP_CC_NOCIRCUIT);
    Answer a;
    EXPECT_EQ(mgmt(TUP_OP_QUIETRESET, TUP_EL_GEN, 0, 9, 9, {}, &a), TUP_CC_OK);
    EXPECT_EQ(a.wire[TUP_MDU_WIRE(TUP_MDU_CIRCID) + 3], 0);
    EXPECT_EQ(tup::getCircuit(4)->stastate, tup::CIR_IDLE);
    EXPECT_EQ(mgmt(TUP_OP_DELETE, TUP_EL_CIRCUIT, 0, 0, 0, {}, &a), TUP_CC_OK); // all
    for (U32 n = 0; n <= 40; n++)
        EXPECT_EQ(tup::getCircuit(n), nullptr);
    EXPECT_EQ(defineCircuits(2, 2, 1, 2, 1), TUP_CC_OK); // the number and key free again
}

TEST_F(LiTest, InstanceNumbersRotateAndWrapToOne)
{
    tup::FSMCNTXT calls[3]{};
    EXPECT_EQ(tup::getInstId(&calls[0]), 1u);
    EXPECT_EQ(tup::getInstId(&calls[1]), 2u);
    tup::freeInstance(1);
    U32 n = 0;
    for (U32 i = 3; i <= 40; i++)
        n = tup::getInstId(&calls[2]);
    EXPECT_EQ(n, 40u);
    EXPECT_EQ(tup::getInstId(&calls[0]), 1u); // wrapped
    EXPECT_EQ(tup::getInstId(&calls[0]), 0u); // full
    EXPECT_EQ(tup::findInstance(2), &calls[1]);
    EXPECT_EQ(tup::findInstance(41), nullptr);
}

} // namespace
} // namespace tuptest
