// The timers: a running timer is not restarted, enabled with value 0 never runs, no expiry
// while wsTimeFlg is set, a backup board starts none but the resynchronisation timer, unknown
// numbers are reported by their queue, TSRT only on Japanese routes, the supervision timers
// repeat their requests to MTP2.

#include "sn_svc_fixture.h"

#include "mtp3/sn_lt.h"
#include "mtp3/sn_tmrev.h"

namespace {

class SnTmrEv : public sntest::SnSvc {};

TEST_F(SnTmrEv, StartRulesAndExpiries)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    SnLnkCb *l = snLnkLstPtr[0];
    // (T3, whose expiry does nothing, stands for any link timer)
    SnTmrFn was = snLnkTmrFns[3];
    snLnkTmrFns[3] = [](PTR, S16) { reqs.push_back({'t', 0, 3, {}}); };
    TmrCfg t3{1, 0, 5};
    snStartLnkTmr(l, 3, &t3);
    tick(3);
    snStartLnkTmr(l, 3, &t3); // already running: its first expiry stays
    tick(3);
    int expiries = 0;
    for (auto &r : reqs)
        expiries += r.kind == 't';
    EXPECT_EQ(expiries, 1);
    snLnkTmrFns[3] = was;

    TmrCfg zero{1, 0, 0}, off{0, 0, 9};
    snStartLnkTmr(l, 12, &zero);
    snStartLnkTmr(l, 13, &off);
    EXPECT_FALSE(snCbTmrRunning(12, l));
    EXPECT_FALSE(snCbTmrRunning(13, l));

    // no expiry while the time is held
    TmrCfg t43{1, 0, 2};
    snStartLnkTmr(l, 43, &t43);
    snCp.wsTimeFlg = 1;
    reqs.clear();
    tick(5);
    EXPECT_TRUE(snCbTmrRunning(43, l));
    snCp.wsTimeFlg = 0;
    tick(3);
    EXPECT_TRUE(printed("MTP3 Resending StaReq (TMR EXP)"));
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs.back().kind, 's');
    EXPECT_EQ(reqs.back().arg, 1u); // action 0, status 1 (not locally blocked)

    // the backup starts none, the resynchronisation timer excepted
    snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, -1);
    snCp.haState = SN_HA_BACKUP;
    snStartLnkTmr(l, 43, &t43);
    EXPECT_FALSE(snCbTmrRunning(43, l));
    TmrCfg rs{1, 0, 5};
    snStartTmr(SN_TQ_SP, snCp.timer, SN_SP_TMRS, reinterpret_cast<PTR>(&snCp), 45, &rs);
    EXPECT_TRUE(snSpTmrRunning(45));
    snStopTmr(SN_TQ_SP, snCp.timer, SN_SP_TMRS, -1);
    snCp.haState = SN_HA_STARTED;

    // unknown numbers, by queue
    snCbTmrEvnt(reinterpret_cast<PTR>(l), 99);
    EXPECT_TRUE(printed("snCbTmrEvnt invalid event"));
    snRteTmrEvnt(reinterpret_cast<PTR>(adjRoute()), 99);
    EXPECT_TRUE(printed("snRteTmrEvnt invalid event "));
    snSpTmrEvnt(0, 99);
    EXPECT_TRUE(printed("snSpTmrEvnt invalid event "));

    // TSRT on an ITU route: not started, no test under way
    srtActive = 1;
    snStartRteTmr(SN_TMR_TSRT, adjRoute());
    EXPECT_EQ(srtActive, 0);
    EXPECT_TRUE(printed("TIMER_TSRT started, but non Japan"));
    EXPECT_FALSE(snRteTmrRunning(SN_TMR_TSRT, adjRoute()));
    snStartRteTmr(77, adjRoute());
    EXPECT_TRUE(printed("snStartRteTmr invalid timer"));
    EXPECT_EQ(snStopRteTmr(10, adjRoute()), 1);
}

} // namespace
