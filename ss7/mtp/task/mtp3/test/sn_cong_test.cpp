// Congestion: the level by queue length with onset and abatement, the route-set level reported
// first, users and originators told on every eighth message, a link set and its destinations
// congested when all links are, the false-congestion reset, and the RCT test under T15 and T16.

#include "sn_co_fixture.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_cong.h"
#include "mtp3/sn_tmrev.h"
#include "ss7/snt.h"

#include <tuple>

namespace {

using sntest::Bytes;

// One route event as the layer reported it through snSfcEvt. Tests read these by position, so the
// order of the reports is part of what they check.
struct Sfc {
    U8 evnt;
    Dpc dpc;
    U8 pri;
};
// Kept outside the fixture because the hook is a plain function with no context argument. SetUp
// has to empty it, or events of an earlier test would shift the indexes.
std::vector<Sfc> sfcs;
void recSfc(U8 e, Dpc dpc, Dpc, U8 pri, U8) { sfcs.push_back({e, dpc, pri}); }

class SnCong : public sntest::SnCoTest {
protected:
    // The recorder goes in after the base set-up and comes out before the base tear-down, so only
    // the test body's own events are counted.
    void SetUp() override
    {
        SnCoTest::SetUp();
        sfcs.clear();
        snSfcEvt = recSfc;
    }
    void TearDown() override
    {
        snSfcEvt = nullptr;
        SnCoTest::TearDown();
    }
    // The link's transmission queue made n long.
    void queue(SnLnkCb *l, QLen n)
    {
        // The length is read once and then tracked here, and only one of the two loops runs. Going
        // from 41 to 26, the first is skipped and the second frees 15 buffers from the front. The
        // congestion level does not move by itself: the test must call the onset or abatement
        // check afterwards.
        QLen have = 0;
        SFndLenQueue(&l->tq, &have);
        for (; have < n; have++)
            SQueueLast(make(Bytes{0x85, 0x02, 0x30, 0x01, 0x10, 0x00}), &l->tq);
        Buffer *m = nullptr;
        for (; have > n; have--) {
            SDequeueFirst(&m, &l->tq);
            SPutMsg(m);
        }
    }
    // Status indications to the users: (status, level).
    std::vector<std::pair<U8, U8>> userStatus() const
    {
        // Posts of other kinds are left out, so a test can compare the whole list and so prove
        // that nothing extra was told.
        std::vector<std::pair<U8, U8>> v;
        for (auto &p : rec.posts)
            if (p.pst.event == EVTSNTSTAIND)
                v.push_back({p.content[7], p.content[8]});
        return v;
    }
    static SnRteCb *route(Dpc d)
    {
        SnRteCb *r = nullptr;
        snFindRte(&snRteCp, &r, d, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
        return r;
    }
    static SnRteInstCb *inst(U8 sls)
    {
        // Starts null, so a test can assert that the instance exists. The tests call user(0, 1)
        // before looking one up.
        SnRteInstCb *i = nullptr;
        snFindRteInst(&snRteInstCp, &i, 0x3003, 0x1001, sls, SN_DIR_REMOTE, 0, SN_KS_DPC);
        return i;
    }
};

TEST_F(SnCong, LevelFollowsTheQueueWithOnsetAndAbatement)
{
    build(2);
    SnLnkCb *l = lnk(0); // thresholds 10, 20, 30, 40
    struct Step {
        QLen len;
        char op; // 'o' onset, 'a' abatement
        // Each step starts from the level the one before left, so the order matters. Onset needs
        // more than the threshold: 20 stays at 0, 21 gives 1. Abatement comes later than onset:
        // level 3, entered above 40, holds at 26 and drops at 25; level 2 drops at 15 and level 1
        // at 5. The last two steps jump from 0 to 3 and back in one call.
        U8 level;
    } steps[] = {{20, 'o', 0}, {21, 'o', 1}, {31, 'o', 2}, {41, 'o', 3}, {26, 'a', 3},
                 {25, 'a', 2}, {16, 'a', 2}, {15, 'a', 1}, {6, 'a', 1},  {5, 'a', 0},
                 {41, 'o', 3}, {5, 'a', 0}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.len);
        queue(l, s.len);
        if (s.op == 'o')
            snChkLnkCong(l, nullptr);
        else
            snChkLnkCongAbate(l);
        EXPECT_EQ(l->congPrior, s.level);
        EXPECT_EQ(l->cong, s.level == 3);
    }
    // The second rise goes from 5 to 41 and passes over level 1 without counting it.
    EXPECT_EQ(l->sts.cong1, 1u);
    EXPECT_EQ(l->sts.cong3, 2u) << "straight from 0 to 3 the second time";
}

TEST_F(SnCong, RouteSetLevelThreeIsToldBeforeTheLinkLevel)
{
    build(2);
    ASSERT_EQ(user(0, 1), ROK);
    SnRteInstCb *i = inst(0);
    ASSERT_NE(i, nullptr);
    // The queue must grow on the link this instance uses, so the link is read from its key and not
    // assumed.
    SnLnkCb *l = snLnkLstPtr[i->key.lnkNmb];
    rec.posts.clear();
    queue(l, 41);
    snChkLnkCong(l, i);
    // A queue of 41 is past all the thresholds, yet the users get one indication with the final
    // level, not one for each level crossed.
    EXPECT_EQ(userStatus(), (std::vector<std::pair<U8, U8>>{{SN_STA_CONG, 3}}));
    for (auto &p : rec.posts) { // one priority above the user's post
        if (p.pst.event == EVTSNTSTAIND) {
            EXPECT_EQ(p.pst.prior, snSapLstPtr[0]->pst.prior + 1);
        }
    }
    EXPECT_EQ(route(0x3003)->congPrior, 3);
    EXPECT_EQ(l->congPrior, 3);
}

TEST_F(SnCong, UsersHearOfCongestionOnEveryEighthMessage)
{
    build(2);
    ASSERT_EQ(user(0, 1), ROK);
    SnRteInstCb *i = inst(0);
    SnLnkCb *l = snLnkLstPtr[i->key.lnkNmb];
    rec.posts.clear();
    queue(l, 21);
    for (int k = 0; k < 17; k++) // the 1st, 9th and 17th are told
        snChkLnkCong(l, i);
    EXPECT_EQ(userStatus().size(), 3u);
    queue(l, 5);
    snChkLnkCongAbate(l);
    // The end of congestion is told at the first abatement check, without waiting for another
    // eighth message.
    EXPECT_EQ(userStatus().back(), (std::pair<U8, U8>{SN_STA_CONG_CEASED, 0}));
}

TEST_F(SnCong, TransferControlledOnEveryEighthMessage)
{
    build(2);
    for (int k = 0; k < 17; k++)
        snSndXferCtrld(lnk(1), 0x2002, 0x3003, 0, 2);
    ASSERT_EQ(codes(1), (std::vector<U8>{SN_TFC, SN_TFC, SN_TFC}));
    PduHdr h{};
    AllPdus p{};
    ASSERT_TRUE(decode(sntest::coWorld().sent[0].msu, &h, &p));
    // The label addresses the originator, 0x2002; the congested destination, 0x3003, travels
    // inside the message.
    EXPECT_EQ(h.dpc, 0x2002u);
    EXPECT_EQ(p.xfer.dest[0], 0x3003u);
    EXPECT_EQ(p.xfer.pri, 2);
    EXPECT_EQ(lnk(1)->sts.tfcTx, 3u);
    lnk(1)->blkd = 1; // only an available, unblocked link sends them
    snSndXferCtrld(lnk(1), 0x2002, 0x3003, 0, 2);
    EXPECT_EQ(codes(1).size(), 3u);
}

TEST_F(SnCong, CongestedLinkSetMakesItsDestinationsInaccessible)
{
    build(2);
    snSetLnkCong(lnk(0), 3);
    EXPECT_TRUE(sfcs.empty()) << "one link of two";
    snSetLnkCong(lnk(1), 3);
    // One event for each of the two routes, 0x3003 and 0x2002. The list is not emptied later, so
    // the events of the recovery follow at index 2 and 3.
    ASSERT_EQ(sfcs.size(), 2u);
    EXPECT_EQ(sfcs[0].evnt, SN_SFC_DSTINACC);
    EXPECT_TRUE(route(0x3003)->cong);
    EXPECT_TRUE(route(0x2002)->cong);
    // Link 1 stays at level 3; one link below it is enough to make the destinations accessible
    // again.
    snClrLnkCong(lnk(0), 0);
    ASSERT_EQ(sfcs.size(), 4u);
    EXPECT_EQ(sfcs[2].evnt, SN_SFC_DSTACC);
    EXPECT_FALSE(route(0x3003)->cong);
}

TEST_F(SnCong, FalseCongestionResetsTheLinkAfter300Ticks)
{
    struct Case {
        U8 level;
        U32 opts;
        // Level 1 is reset by default and left alone when the option is set.
        bool reset;
    } cases[] = {{2, 0, true}, {1, 0, true}, {1, SN_OPT_NO_FALSECONG, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.level));
        // Every case needs a fresh layer, as ticks and printed lines would otherwise carry over
        // from the one before.
        TearDown();
        SetUp();
        build(2);
        snTaskOpts = c.opts;
        snSetLnkCong(lnk(0), c.level);
        // The boundary is exact: nothing after 300 ticks, the reset on the next one.
        tick(300);
        EXPECT_FALSE(printed("False link congestion"));
        tick(1);
        EXPECT_EQ(printed("False link congestion (lvl " + std::to_string(c.level) +
                          ") detected! Resetting link 0"),
                  c.reset);
    }
}

TEST_F(SnCong, LinkBackInServiceEndsItsCongestion)
{
    // a link reset while congested (false congestion, a failure) comes back at level 0: the
    // users hear that the congestion ended and the link set's count is given back
    build(2);
    ASSERT_EQ(user(0, 1), ROK);
    SnRteInstCb *i = inst(0);
    ASSERT_NE(i, nullptr);
    SnLnkCb *l = snLnkLstPtr[i->key.lnkNmb];
    queue(l, 41);
    snChkLnkCong(l, i);
    ASSERT_EQ(route(0x3003)->congPrior, 3);
    SnLnkSetCb *set = nullptr;
    snFindLnkSet(&snLnkSetCp, &set, 0, 0, l->key.lnkSetId, 0, SN_KS_SET);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->nmbCongLnks, 1);
    // Emptying the queue runs no abatement check, so the link is still at level 3 when it is made
    // active. Clearing the posts here leaves only what the activation tells.
    queue(l, 0);
    rec.posts.clear();
    snSetLnkActive(l, "SLTA");
    EXPECT_EQ(l->congPrior, 0);
    EXPECT_FALSE(l->cong);
    EXPECT_EQ(set->nmbCongLnks, 0);
    EXPECT_EQ(route(0x3003)->congPrior, 0);
    EXPECT_EQ(userStatus(), (std::vector<std::pair<U8, U8>>{{SN_STA_CONG_CEASED, 0}}));
}

TEST_F(SnCong, RouteSetCongestionTestBringsTheLevelDown)
{
    build(2);
    // T16 is cut to 5 ticks, so tick(6) below passes exactly one expiry.
    snCp.spCfg.tmr.t16 = {1, 0, 5};
    SnRteCb *r = route(0x3003);
    r->congPrior = 2;
    snStartRteTmr(SN_TMR_T15, r); // 30 ticks
    tick(31);
    // Either link may carry the test message, so both are added up. The sum is cumulative: 1 after
    // T15, 2 after the first T16, and still 2 once the level is 0.
    EXPECT_EQ(codes(0).size() + codes(1).size(), 1u) << "one RCT at T15";
    tick(6); // T16: one level down, tested again
    EXPECT_EQ(r->congPrior, 1);
    ASSERT_FALSE(sfcs.empty());
    EXPECT_EQ(sfcs.back().evnt, SN_SFC_DSTCONG);
    EXPECT_EQ(sfcs.back().pri, 1);
    EXPECT_EQ(codes(0).size() + codes(1).size(), 2u);
    tick(6);
    EXPECT_EQ(r->congPrior, 0);
    EXPECT_EQ(codes(0).size() + codes(1).size(), 2u) << "no test at level 0";
    r->congPrior = 1;
    // With the route inaccessible one T15 expiry is enough to clear the level; no T16 step is
    // needed.
    r->state = 0; // inaccessible: T15 clears the level
    snStartRteTmr(SN_TMR_T15, r);
    tick(31);
    EXPECT_EQ(r->congPrior, 0);
}

} // namespace
