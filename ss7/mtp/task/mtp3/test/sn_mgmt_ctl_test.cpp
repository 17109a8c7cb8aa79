// The layer manager's control, status and statistics requests on the changeover world: the
// refusals in their order, the link actions and what MTP2 is asked, the copies of state and
// counters, and the codec of their areas.

#include "sn_co_fixture.h"

#include "mtp3/sn_inh.h"
#include "mtp3/sn_mgmt_ctl.h"

#include <functional>

namespace {

// Sends control, status and statistics requests straight to the layer manager's entry functions
// and checks both the return code and what the request left behind: control-block fields, prints,
// alarms, log entries and requests to MTP2. The helpers build a request on the fixture's req, and
// the status and statistics handlers write their answer into that same structure, so the tests
// read the reply from m and mostly rebuild it before the next request. Table tests bring the world
// up afresh for each row, so no row sees what an earlier one changed. The last test checks the
// octet offsets of the same areas.
class SnCtl : public sntest::SnCoTest {
protected:
    void SetUp() override
    {
        SnCoTest::SetUp();
        snInhInstall();
        build(2);
    }
    // elmnt chooses the kind of element and inst1 its number. Leaving inst1 out means number 0,
    // which is why the cases without one act on link 0.
    static SnMngmt ctl(U8 action, U8 sub, S16 elmnt, S16 inst1 = 0)
    {
        SnMngmt m = req(elmnt, inst1);
        m.hdr.msgType = TCNTRL;
        m.t.cntrl.action = action;
        m.t.cntrl.subAction = sub;
        return m;
    }
    static SnMngmt typed(U8 type, S16 elmnt, S16 inst1 = 0)
    {
        SnMngmt m = req(elmnt, inst1);
        m.hdr.msgType = type;
        return m;
    }
    // the status requests MTP2 got
    int staReqs() const
    {
        // Adding the comparison itself counts one for an entry of kind 's' and zero for the rest.
        int n = 0;
        for (auto &r : reqs())
            n += r.kind == 's';
        return n;
    }
};

TEST_F(SnCtl, ControlRequests)
{
    // The rows are built once, but the world is rebuilt for each, so the lambdas look links up
    // when they run instead of holding pointers. A null before or check means nothing to do. Link
    // 8 lies past the range while 5 is within it but not configured, hence two different refusals.
    struct Case {
        const char *name;
        SnMngmt m;
        std::function<void()> before;
        S16 result;
        std::function<void()> check;
    } cases[] = {
        {"enable an enabled link", ctl(SN_AC_ENA, SN_SA_ELMNT, STDLSAP), nullptr, SN_OK,
         [this] { EXPECT_TRUE(printed("Link already enabled!")); }},
        {"disable, then the link is marked", ctl(SN_AC_DIS, SN_SA_ELMNT, STDLSAP), nullptr, SN_OK,
         [this] {
             EXPECT_TRUE(printed("Link 0 manually disabled"));
             EXPECT_TRUE(lnk(0)->dis);
         }},
        {"processor outage on a variant-8 link", ctl(SN_AC_LPO, SN_SA_ELMNT, STDLSAP),
         [] { snLnkLstPtr[0]->lnkType = SN_LT_JTTC; }, SN_OK,
         [this] {
             EXPECT_TRUE(printed("Processor outage not allowed in JTTC"));
             // The request is answered SN_OK although nothing is done, so the print, the absence
             // of a status request to MTP2 and the clear locBlkd are what show that the outage was
             // not applied.
             EXPECT_EQ(staReqs(), 0);
             EXPECT_FALSE(lnk(0)->locBlkd);
         }},
        {"processor outage", ctl(SN_AC_LPO, SN_SA_ELMNT, STDLSAP), nullptr, SN_OK,
         [this] {
             EXPECT_TRUE(printed("Manual Processor Outage (Lnk 0)"));
             EXPECT_TRUE(lnk(0)->locBlkd);
             EXPECT_EQ(alarms(61), 1);
             EXPECT_GE(staReqs(), 1);
         }},
        {"an action not in the table", ctl(3, SN_SA_ELMNT, STDLSAP), nullptr, SN_REFUSED,
         [this] {
             EXPECT_EQ(alarms(SN_ALRM_CNTRL), 1);
             EXPECT_EQ(logged(12064), 1);
         }},
        {"a link action naming no link", ctl(SN_AC_INH, SN_SA_ELMNT, STGEN), nullptr, SN_BAD_TYPE,
         [this] { EXPECT_TRUE(printed("Link Doesn't exist")); }},
        {"link number out of range", ctl(SN_AC_INH, SN_SA_ELMNT, STDLSAP, 8), nullptr,
         SN_BAD_LNKNUM, nullptr},
        {"link not configured", ctl(SN_AC_INH, SN_SA_ELMNT, STDLSAP, 5), nullptr, SN_NO_LNK,
         nullptr},
        {"link set not configured", ctl(SN_AC_LSACT, SN_SA_ELMNT, STLNKSET, 7), nullptr,
         SN_NO_LNKSET, nullptr},
        {"link-set action on a link", ctl(SN_AC_LSACT, SN_SA_ELMNT, STDLSAP, 1), nullptr,
         SN_BAD_TYPE, nullptr},
        {"link-set deactivation", ctl(SN_AC_LSDEACT, SN_SA_ELMNT, STLNKSET, 1), nullptr, SN_OK,
         [this] { EXPECT_TRUE(printed("Linkset 1 manually deactivated")); }},
        {"subaction 2", ctl(SN_AC_ENA, 2, STDLSAP), nullptr, SN_BAD_SUBACTION, nullptr},
        {"element 3", ctl(SN_AC_ENA, SN_SA_ELMNT, STNSAP), nullptr, SN_BAD_TYPE, nullptr},
        {"message type", typed(TCFG, STDLSAP), nullptr, SN_BAD_TYPE,
         [this] { EXPECT_GT(logged(12064), 0); }},
        {"inhibit", ctl(SN_AC_INH, SN_SA_ELMNT, STDLSAP, 1), nullptr, SN_OK,
         [this] { EXPECT_TRUE(lnk(1)->locInhbt); }},
        {"unsolicited status off", ctl(SN_AC_DIS, SN_SA_USTA, STGEN), nullptr, SN_OK,
         [this] { EXPECT_FALSE(snInit.usta); }},
        {"trace one link", ctl(SN_AC_ENA, SN_SA_TRC, STDLSAP, 1), nullptr, SN_OK,
         [this] { EXPECT_TRUE(lnk(1)->trc); }},
        {"no management messages", ctl(SN_AC_FLCON, SN_SA_ELMNT, STGEN), nullptr, SN_OK,
         [this] { EXPECT_TRUE(snCp.flcFlg); }},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework ran SetUp before the body, so the first round must undo that one. The
        // SetUp of the last round is left for the framework's own TearDown.
        TearDown();
        SetUp();
        // Has to follow SetUp, which would otherwise wipe out the change it makes.
        if (c.before)
            c.before();
        // Filled in here because the rows were built before this round's SetUp. With a wrong
        // instance the handler would answer SN_BAD_INST and hide the result the row is about.
        c.m.hdr.entId.inst = snInit.inst;
        EXPECT_EQ(SnMiLsnCntrlReq(nullptr, &c.m), c.result);
        if (c.check)
            c.check();
    }
}

TEST_F(SnCtl, ControlOfAnotherEntityOrInstance)
{
    SnMngmt m = ctl(SN_AC_ENA, SN_SA_ELMNT, STDLSAP);
    m.hdr.entId.ent = ENTSD;
    EXPECT_EQ(SnMiLsnCntrlReq(nullptr, &m), SN_BAD_ENT);
    // The entity is put right again first, so that the instance is the one thing left to refuse.
    m.hdr.entId.ent = ENTSN;
    m.hdr.entId.inst = static_cast<Inst>(snInit.inst + 1);
    EXPECT_EQ(SnMiLsnCntrlReq(nullptr, &m), SN_BAD_INST);
}

TEST_F(SnCtl, StatusOfEachElement)
{
    SnMngmt m = typed(TSSTA, STDLSAP, 8); // nmbDLSap
    EXPECT_EQ(SnMiLsnStaReq(nullptr, &m), SN_BAD_LNKNUM);
    m = typed(TSSTA, STNSAP, 4); // nmbNSap
    EXPECT_EQ(SnMiLsnStaReq(nullptr, &m), SN_BAD_SAPNUM);
    // SAP 2 is below the count of 4 but not configured, so it gets SN_NO_SAP where 4 itself got
    // SN_BAD_SAPNUM.
    m = typed(TSSTA, STNSAP, 2);
    EXPECT_EQ(SnMiLsnStaReq(nullptr, &m), SN_NO_SAP);

    // Inhibited from the remote side alone: locInhbt must come back 0, which shows that the three
    // flags are reported separately.
    lnk(1)->inhbt = lnk(1)->rmtInhbt = 1;
    m = typed(TSSTA, STDLSAP, 1);
    ASSERT_EQ(SnMiLsnStaReq(nullptr, &m), SN_OK);
    EXPECT_EQ(m.t.ssta.s.dlSap.state, LNK_ACTIVE);
    EXPECT_EQ(m.t.ssta.s.dlSap.inhbt, 1);
    EXPECT_EQ(m.t.ssta.s.dlSap.rmtInhbt, 1);
    EXPECT_EQ(m.t.ssta.s.dlSap.locInhbt, 0);

    m = typed(TSSTA, STROUT);
    // A route is picked by the DPC inside the area, not by an instance number in the header.
    m.t.ssta.s.rout.dpc = 0x2002;
    ASSERT_EQ(SnMiLsnStaReq(nullptr, &m), SN_OK);
    EXPECT_EQ(m.t.ssta.s.rout.state, 1);
    EXPECT_EQ(m.t.ssta.s.rout.nmbActvLnkSets, 1);
    // The answered structure is used again with just the DPC changed; there is no route to 0x4004.
    m.t.ssta.s.rout.dpc = 0x4004;
    EXPECT_EQ(SnMiLsnStaReq(nullptr, &m), SN_NO_ROUT);

    m = typed(TSSTA, STLNKSET, 1);
    ASSERT_EQ(SnMiLsnStaReq(nullptr, &m), SN_OK);
    EXPECT_EQ(m.t.ssta.s.lnkSet.nmbActLnks, 2);
    m = typed(TSSTA, STLNKSET, 9);
    EXPECT_EQ(SnMiLsnStaReq(nullptr, &m), SN_NO_LNKSET);

    snCp.haState = SN_HA_PRIMARY;
    m = typed(TSSTA, STGEN);
    ASSERT_EQ(SnMiLsnStaReq(nullptr, &m), SN_OK);
    EXPECT_EQ(m.t.ssta.s.sp.haState, SN_HA_PRIMARY);

    m = typed(TSSTA, 7);
    EXPECT_EQ(SnMiLsnStaReq(nullptr, &m), SN_BAD_TYPE);
    EXPECT_GT(logged(12047), 0);
}

TEST_F(SnCtl, StatisticsKeepOrClear)
{
    // Action 1 keeps the counters, so the second read still gives 5; action 0 clears them, so it
    // gives 0. The unknown action 5 succeeds and keeps them like 1, but leaves log entry 12059.
    struct Case {
        Action action;
        U32 second; // linTx on the second read
        int reported;
    } cases[] = {{1, 5, 0}, {0, 0, 0}, {5, 5, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        TearDown();
        SetUp();
        lnk(0)->sts.linTx = 5;
        lnk(0)->sts.cssTx = 1;
        lnk(0)->sts.cnpTx = 2;
        SnMngmt m = typed(TSTS, STDLSAP, 0);
        ASSERT_EQ(SnMiLsnStsReq(nullptr, c.action, &m), SN_OK);
        // Holds for action 0 too: the counters are copied out before they are cleared.
        EXPECT_EQ(m.t.sts.s.dlSap.cnt[12], 5u); // lnkInhTx
        // The sum of two counters, cssTx 1 and cnpTx 2.
        EXPECT_EQ(m.t.sts.s.dlSap.cnt[30], 3u); // lnkConAckTx: every answer to a connection order
        EXPECT_EQ(logged(12059) > 0, c.reported > 0);
        m = typed(TSTS, STDLSAP, 0);
        // Reads with action 1, so that this check neither clears the counters nor depends on the
        // row's action.
        ASSERT_EQ(SnMiLsnStsReq(nullptr, 1, &m), SN_OK);
        EXPECT_EQ(m.t.sts.s.dlSap.cnt[12], c.second);
    }
}

TEST_F(SnCtl, StatisticsOfTheOtherElements)
{
    snCp.sts.traTx = 3;
    SnMngmt m = typed(TSTS, STGEN);
    ASSERT_EQ(SnMiLsnStsReq(nullptr, 0, &m), SN_OK);
    EXPECT_EQ(m.t.sts.s.gen.traTx, 3u);
    EXPECT_EQ(snCp.sts.traTx, 0u);

    m = typed(TSTS, STROUT);
    m.t.sts.s.rout.dpc = 0x3003;
    EXPECT_EQ(SnMiLsnStsReq(nullptr, 1, &m), SN_OK);
    // Again only the DPC changes: 0x3003 has a route, 0x3004 has none.
    m.t.sts.s.rout.dpc = 0x3004;
    EXPECT_EQ(SnMiLsnStsReq(nullptr, 1, &m), SN_NO_ROUT);
    m = typed(TSTS, STLNKSET, 2);
    EXPECT_EQ(SnMiLsnStsReq(nullptr, 1, &m), SN_NO_LNKSET);
    // An NSAP can be asked for its status but not for statistics, so the element type itself is
    // refused.
    m = typed(TSTS, STNSAP);
    EXPECT_EQ(SnMiLsnStsReq(nullptr, 1, &m), SN_BAD_TYPE);
}

TEST_F(SnCtl, AreasSurviveTheImage)
{
    SnMngmt m = ctl(SN_AC_LPO, SN_SA_ELMNT, STDLSAP, 3);
    m.t.cntrl.dpc = 0x123456;
    U8 img[SN_MGMT_LEN];
    snMngmtToImg(&m, img);
    EXPECT_EQ(img[28], SN_AC_LPO);
    EXPECT_EQ(img[29], SN_SA_ELMNT);
    // The DPC goes out high octet first in octets 32 to 35: 0x123456 becomes 00 12 34 56.
    EXPECT_EQ(img[33], 0x12);
    SnMngmt back;
    snMngmtFromImg(img, &back);
    EXPECT_EQ(back.t.cntrl.action, SN_AC_LPO);
    EXPECT_EQ(back.t.cntrl.dpc, 0x123456u);

    m = typed(TSSTA, STROUT);
    m.t.ssta.s.rout.dpc = 0x2002;
    m.t.ssta.s.rout.state = 1;
    m.t.ssta.s.rout.rstFlg = 1;
    snMngmtToImg(&m, img);
    // Here the DPC takes octets 28 to 31, so 0x2002 ends in 02 at 31.
    EXPECT_EQ(img[31], 0x02);
    EXPECT_EQ(img[40], 1);
    EXPECT_EQ(img[42], 1);

    m = typed(TSTS, STDLSAP);
    m.t.sts.s.dlSap.cnt[0] = 0x01020304;
    m.t.sts.s.dlSap.durLnkCong = 9;
    snMngmtToImg(&m, img);
    // Counters take four octets from 36 on, high octet first: 0x01020304 puts 1 at 36 and 4 at 39.
    EXPECT_EQ(img[36], 1);
    EXPECT_EQ(img[39], 4);
    EXPECT_EQ(img[36 + 212 + 3], 9); // the last counter ends the 216-octet area
    snMngmtFromImg(img, &back);
    EXPECT_EQ(back.t.sts.s.dlSap.cnt[0], 0x01020304u);
    EXPECT_EQ(back.t.sts.s.dlSap.durLnkCong, 9u);
}

} // namespace
