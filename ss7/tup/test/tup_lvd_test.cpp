// The top dispatcher through the host port: the general configuration, its refusals, the get,
// the trace masks, the matrix's answers, and units too short.
#include "tup_fixture.h"

#include <cstring>

namespace tuptest {
namespace {

TEST_F(TupTest, FirstRequestMountsTheDispatcher)
{
    send(Unit(TUP_OP_GET, TUP_EL_GEN));
    answers();
    EXPECT_EQ(alarms(tup::AL_TRACE, "TUP: Ready"), 1);
    ASSERT_NE(tup::lvdptr_, nullptr);
    EXPECT_EQ(tup::lvdptr_->stastate, tup::LVD_UNCONFIGURED);
    send(Unit(TUP_OP_GET, TUP_EL_GEN));
    answers();
    EXPECT_EQ(alarms(tup::AL_TRACE, "TUP: Ready"), 1); // once
}

TEST_F(TupTest, RequestsBeforeTheGeneralConfigurationRefused)
{
    for (Unit u : {Unit(TUP_OP_GET, TUP_EL_GEN), Unit(TUP_OP_DEFINE, TUP_EL_NSAP),
                   Unit(TUP_OP_TRACE, TUP_EL_GEN), Unit(TUP_OP_DEFINE, TUP_EL_ROUTE)})
        EXPECT_EQ(cc(u), TUP_CC_REFUSED);
    // a user's request, answered as a management unit with -1
    Bytes sdu(TUP_MDU_WIRE_LEN, 0);
    sdu[0] = 12;
    send(sdu);
    std::vector<Answer> a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].wire[0], TUP_EV_MDU);
    EXPECT_EQ(a[0].ccode(), TUP_CC_REFUSED);
    EXPECT_EQ(tup::lvdptr_->stastate, tup::LVD_UNCONFIGURED);
}

TEST_F(TupTest, GeneralConfigurationAcceptedOnceThenAnsweredEleven)
{
    TupGenParms g = defaultGen();
    g.traceFlags = 0x90;
    g.chkptType = 1;
    g.maxOpcs = 5;
    g.maxDpcs = 6;
    g.maxCircuits = 40;
    g.alarmLevel = 0x0203;
    EXPECT_EQ(cc(genUnit(g)), TUP_CC_OK);
    EXPECT_EQ(tup::lvdptr_->stastate, tup::LVD_CONFIGURED);
    EXPECT_EQ(tup::traceFlags, 0x90u);
    EXPECT_EQ(tup::chkptType, 1);
    EXPECT_EQ(tup::usMaxOpcs, 5);
    EXPECT_EQ(tup::usMaxDpcs, 6);
    EXPECT_EQ(tup::ulMaxCircuits, 40u);
    EXPECT_EQ(tup::lvdptr_->almLvl, 3);
    EXPECT_EQ(tup::usapTbl.count, 1u);
    EXPECT_EQ(tup::nsapTbl.count, 1u);
    EXPECT_EQ(tup::groupSlots(), 32u);
    for (U32 i = 0; i <= 40; i++)
        EXPECT_EQ(tup::getCircuit(i), nullptr);
    g.traceFlags = 0;
    EXPECT_EQ(cc(genUnit(g)), TUP_CC_UNSUPPORTED);
    EXPECT_EQ(tup::traceFlags, 0x90u);
}

TEST_F(TupTest, GetGeneralReturnsTheRecordWithTheLiveRole)
{
    TupGenParms g = defaultGen();
    g.haState = 7; // as sent; replaced by the live role in the answer
    g.mcState = 9;
    g.dfltGrpCfg.tmr[20] = {1, 60};
    Unit sent = genUnit(g);
    configure(g);
    tup::stHaMcState = {tup::HA_BACKUP, 1};
    Answer a = ask(Unit(TUP_OP_GET, TUP_EL_GEN));
    EXPECT_EQ(a.ccode(), TUP_CC_OK);
    Bytes want(sent.data(), sent.data() + TUP_GEN_LEN);
    want[TUP_GEN_HASTATE] = tup::HA_BACKUP;
    want[TUP_GEN_MCSTATE] = 1;
    EXPECT_EQ(Bytes(a.data(), a.data() + TUP_GEN_LEN), want);
}

TEST_F(TupTest, TraceMasksSetAndClearedAnsweredWithTheNetworkSapsCode)
{
    configure();
    EXPECT_EQ(tup::traceFlags, 16u);
    EXPECT_EQ(cc(traceUnit(0x84, true)), TUP_CC_SAPRANGE);
    EXPECT_EQ(tup::traceFlags, 0x94u);
    Answer a = ask(Unit(TUP_OP_GET, TUP_EL_GEN));
    TupGenParms back{};
    tupGenDecode(a.data(), &back);
    EXPECT_EQ(back.traceFlags, 0x94u); // the record read back carries the live flags
    EXPECT_EQ(cc(traceUnit(0x14, false)), TUP_CC_SAPRANGE);
    EXPECT_EQ(tup::traceFlags, 0x80u);
    EXPECT_EQ(cc(traceUnit(0x1, true, 5)), TUP_CC_SAPRANGE); // a SAP out of range as well
    EXPECT_EQ(tup::traceFlags, 0x81u);
    // another element: only the network SAP's part
    Unit u = traceUnit(0x2, true);
    TupMduFields f = u.f();
    f.entType = TUP_EL_NSAP;
    u.set(f);
    EXPECT_EQ(cc(u), TUP_CC_SAPRANGE);
    EXPECT_EQ(tup::traceFlags, 0x81u);
}

TEST_F(TupTest, MatrixAnswersElevenWhereNothingServes)
{
    configure();
    struct Case {
        U8 op, el;
        S16 sentCc, want;
    } cases[] = {
        {TUP_OP_DEFINE, TUP_EL_ROUTE, 0, TUP_CC_UNSUPPORTED},
        {TUP_OP_GET, TUP_EL_ROUTE, 0, TUP_CC_UNSUPPORTED},
        {TUP_OP_STATUS, TUP_EL_GEN, 0, TUP_CC_UNSUPPORTED},
        {TUP_OP_ALARM, TUP_EL_GEN, 0, TUP_CC_UNSUPPORTED}, // not left as received
        {7, TUP_EL_GEN, 0, TUP_CC_UNSUPPORTED},
        {0, TUP_EL_GEN, 0, TUP_CC_UNSUPPORTED},
        {18, TUP_EL_GEN, 0, TUP_CC_UNSUPPORTED},
        {255, TUP_EL_CIRCUIT, 0, TUP_CC_UNSUPPORTED},
        {TUP_OP_RESET, TUP_EL_GEN, 0, TUP_CC_UNSUPPORTED},
        {TUP_OP_STATS, TUP_EL_GEN, 0, TUP_CC_UNSUPPORTED},
        {TUP_OP_GET, 2, 0, TUP_CC_UNSUPPORTED},
        // the circuit groups' operations on group 0, which never exists (deleting it deletes all)
        {TUP_OP_GET, TUP_EL_GROUP, 0, TUP_CC_NOGROUP},
        {TUP_OP_RESET, TUP_EL_GROUP, 0, TUP_CC_NOGROUP},
        {TUP_OP_SWBLOCK, TUP_EL_GROUP, 0, TUP_CC_NOGROUP},
        {TUP_OP_DELETE, TUP_EL_GROUP, 5, TUP_CC_OK},
        {TUP_OP_DEFINE, TUP_EL_GROUP, 0, TUP_CC_UNSUPPORTED}, // groups come with their circuits
        {TUP_OP_QUIETRESET, TUP_EL_GROUP, 0, TUP_CC_UNSUPPORTED},
        // operations an element does not have
        {TUP_OP_RESET, TUP_EL_NSAP, 0, TUP_CC_UNSUPPORTED},
        {TUP_OP_BLOCK, TUP_EL_USAP, 0, TUP_CC_UNSUPPORTED},
        {TUP_OP_SWBLOCK, TUP_EL_CIRCUIT, 0, TUP_CC_UNSUPPORTED},
        {TUP_OP_QUIETRESET, TUP_EL_CIRCUIT, 0, TUP_CC_UNSUPPORTED},
        // status of a SAP: no effect, the code as received
        {TUP_OP_STATUS, TUP_EL_NSAP, 0, 0},
        {TUP_OP_STATUS, TUP_EL_USAP, 5, 5},
    };
    for (const Case &c : cases) {
        Unit u(c.op, c.el);
        TupMduFields f = u.f();
        f.ccode = c.sentCc;
        f.sapId = 1;
        f.circId = 77;
        u.set(f);
        for (U32 i = 0; i < TUP_MDU_DATA_LEN; i++)
            u.data()[i] = static_cast<U8>(i);
        Answer a = ask(u);
        EXPECT_EQ(a.ccode(), c.want) << int(c.op) << "/" << int(c.el);
        // everything but the code comes back as sent
        Bytes want = u.bytes();
        tupMduSetCcode(want.data(), c.want);
        EXPECT_EQ(a.wire, want) << int(c.op) << "/" << int(c.el);
    }
}

TEST_F(TupTest, PauseTimerEntriesAtMost256)
{
    for (U16 dpcs : {16, 300}) {
        TupGenParms g = defaultGen();
        g.maxDpcs = dpcs;
        g.mtpPauseTmr = {1, 9};
        tup::tupReset();
        for (tup::MtpPauseTmrDB &e : tup::stMtpPauseTmrDB)
            e = {0x11, 0x22, 0x33, {}};
        ssfake::board().alarms.clear();
        configure(g);
        U32 set = 0;
        for (const tup::MtpPauseTmrDB &e : tup::stMtpPauseTmrDB)
            set += e.opc == 0 && e.dpc == 0 && e.value == 9;
        EXPECT_EQ(set, dpcs < 256 ? dpcs : 256u) << dpcs;
        EXPECT_EQ(tup::stMtpPauseTmrDB[255].value, dpcs < 256 ? 0x33 : 9) << dpcs;
    }
}

TEST_F(TupTest, ShortUnitsDroppedOrAnsweredElevenAtFullLength)
{
    configure();
    // too short for its header: dropped with an alarm
    Bytes tiny = Unit(TUP_OP_GET, TUP_EL_GEN).bytes();
    tiny.resize(15);
    send(tiny);
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(alarms(tup::AL_SHORT_UNIT, "Management data unit too short for its header: 15 octets"), 1);
    // short of the record: 11 at full length, its octets as sent, the rest zero, nothing done
    for (size_t len : {size_t(16), size_t(100), size_t(TUP_MDU_WIRE_LEN - 1)}) {
        Unit u = traceUnit(0x4, true);
        Bytes part = u.bytes();
        part.resize(len);
        send(part);
        std::vector<Answer> a = answers();
        ASSERT_EQ(a.size(), 1u) << len;
        EXPECT_EQ(a[0].end, TUP_MDU_WIRE_LEN) << len;
        Bytes want = part;
        want.resize(TUP_MDU_WIRE_LEN, 0);
        tupMduSetCcode(want.data(), TUP_CC_UNSUPPORTED);
        EXPECT_EQ(a[0].wire, want) << len;
        EXPECT_EQ(tup::traceFlags, 16u) << len;
    }
    // before the dispatcher is configured the same
    tup::tupReset();
    Bytes part = genUnit().bytes();
    part.resize(200);
    send(part);
    std::vector<Answer> a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].ccode(), TUP_CC_UNSUPPORTED);
    EXPECT_EQ(tup::lvdptr_->stastate, tup::LVD_UNCONFIGURED);
}

TEST_F(TupTest, RequestsAnsweredToTheirSender)
{
    send(genUnit().bytes(), 33);
    std::vector<Answer> a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].dstDemux, 33u);
    EXPECT_EQ(a[0].ccode(), TUP_CC_OK);
}

} // namespace
} // namespace tuptest

namespace tuptest {
namespace {

// Tables no board could hold refuse the configuration with code 1; nothing is kept of it.
TEST_F(TupTest, GeneralConfigurationWithTablesTooLargeRefused)
{
    TupGenParms g = defaultGen();
    g.maxCircuits = 0x01000000;
    g.traceFlags = 0x80;
    EXPECT_EQ(cc(genUnit(g)), TUP_CC_NOMEM);
    EXPECT_EQ(tup::lvdptr_->stastate, tup::LVD_UNCONFIGURED);
    EXPECT_EQ(tup::traceFlags, 0u);
    EXPECT_EQ(tup::usapTbl.slot, nullptr);
    EXPECT_EQ(tup::getCircuit(0), nullptr);
    EXPECT_EQ(cc(genUnit()), TUP_CC_OK); // a sound one afterwards is taken
}

} // namespace
} // namespace tuptest
