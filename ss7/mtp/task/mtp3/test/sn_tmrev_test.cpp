// The timers: a running timer is not restarted, enabled with value 0 never runs, no expiry
// while wsTimeFlg is set, a backup board starts none but the resynchronisation timer, unknown
// numbers are reported by their queue, TSRT only on Japanese routes, the supervision timers
// repeat their requests to MTP2.

#include "sn_svc_fixture.h"

#include "mtp3/sn_li.h"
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

int unbinds(U32 reason)
{
    int n = 0;
    for (const sntest::Req &r : sntest::SnSvc::reqs)
        n += r.kind == 'u' && r.arg == reason;
    return n;
}

// An unbind waits for its confirm in state 6 under T44, whose expiry sends it once more.
TEST_F(SnTmrEv, UnbindWaitsUnderT44AndIsSentAgainOnce)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    SnLnkCb *l = snLnkLstPtr[0];
    l->tmr.t44 = {1, 0, 3};
    SnLiSdtUBndReq(l, 1);
    EXPECT_EQ(l->state, LNK_WAITUBND);
    EXPECT_TRUE(snCbTmrRunning(44, l));
    EXPECT_EQ(unbinds(1), 1);
    tick(4);
    EXPECT_TRUE(printed("MTP3 resending unbind request (TMR EXP)"));
    EXPECT_EQ(unbinds(2), 1);
    EXPECT_FALSE(snCbTmrRunning(44, l));
    tick(10);
    EXPECT_EQ(unbinds(2), 1); // not restarted
    EXPECT_EQ(SnLiSdtUBndCfm(nullptr, 0), ROK);
    EXPECT_EQ(l->state, LNK_UNBND);
    // a confirm in time stops T44
    SnLiSdtUBndReq(l, 2);
    ASSERT_TRUE(snCbTmrRunning(44, l));
    EXPECT_EQ(SnLiSdtUBndCfm(nullptr, 0), ROK);
    EXPECT_FALSE(snCbTmrRunning(44, l));
    EXPECT_EQ(l->state, LNK_UNBND);
}

// The far processor's recovery during activation ends T33: a Japanese link goes into service at
// once, any other runs the link test first.
TEST_F(SnTmrEv, RemoteProcessorUpDuringActivation)
{
    struct Case {
        const char *name;
        U8 lnkType, dpcLen;
        U8 state;       // afterwards
        size_t sltms;   // link tests sent
        U8 sltStart;
    };
    const Case cases[] = {
        {"ITU", SN_LT_ITU, SN_DPC14, LNK_ACTIVATING, 1, 1},
        {"Japanese", SN_LT_JAPAN, SN_DPC16, LNK_ACTIVE, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(build(1, 1, c.lnkType, c.dpcLen));
        SnLnkCb *l = snLnkLstPtr[0];
        l->state = LNK_ACTIVATING;
        snStartLnkTmr(l, 33, &l->tmr.t33);
        l->remBlkd = 1;
        reqs.clear();
        EXPECT_EQ(SnLiSdtStaInd(nullptr, 0, SDT_IND_RPR, 0), ROK);
        EXPECT_FALSE(snCbTmrRunning(33, l));
        EXPECT_EQ(l->state, c.state);
        EXPECT_EQ(l->sltStart, c.sltStart);
        EXPECT_EQ(l->T32Flg, c.sltStart);
        EXPECT_EQ(sentOf(c.lnkType == SN_LT_ITU ? SN_SI_TST : SN_SI_TSTA, SN_SLTM).size(),
                  c.sltms);
        EXPECT_EQ(printed("Setting link 0 ACTIVE from REM_PROC_UP"), c.state == LNK_ACTIVE);
        // outside activation only the availability changes
        l->remBlkd = 1;
        l->state = LNK_ACTIVE;
        snStartLnkTmr(l, 33, &l->tmr.t33);
        EXPECT_EQ(SnLiSdtStaInd(nullptr, 0, SDT_IND_RPR, 0), ROK);
        EXPECT_TRUE(snCbTmrRunning(33, l));
        snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, -1);
    }
}

} // namespace
