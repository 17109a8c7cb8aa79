// The "$framer" task's performance history on the virtual clock: how a second is classified into
// the running interval, saturation, the fifteen-minute poll and its 15-minute and 24-hour
// reports, and the host's status and performance records over a full ring.
#include <gtest/gtest.h>

#include <string.h>

#include "plat/be.h"
#include "t1e1_fixture.h"

namespace {

using namespace t1e1test;

// Checks how the "$framer" task turns the error counters of each second into interval statistics,
// and those into 15-minute and 24-hour reports and host records. The fixture brings trunks 1 and 2
// into sync and keeps a pointer to trunk 1's line record. Tests put errors in at one of three
// depths: straight into framer_account_second, into the shared block that the one-second poll
// collects, or into the chip model. They then move the virtual clock and compare counters with
// copies taken beforehand, because the bring-up has already left counts behind.
class History : public T1E1Test {
protected:
    void SetUp() override
    {
        start(Options{true, true});
        plat_framer_set_rx(0, 1);
        plat_framer_set_rx(1, 0);
        ASSERT_EQ(config(1, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
        ASSERT_EQ(config(2, 1, dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u) << kfx::log_dump();
        kfx::advance_ms(2000);  // both in sync, the bring-up's seconds behind us
        ASSERT_EQ(state(1), (UINT32)T1E1_STATE_SYNC) << kfx::log_dump();
        line = framer_lineinfo(1);
        ASSERT_NE(line, nullptr);
    }
    // The running interval is the slot at nextInt. That index moves on when an interval ends, so a
    // reference held across end_interval() still points at the finished slot; call this again to
    // reach the new one.
    QzT1E1Stats &curr() { return line->stats[line->nextInt]; }
    // One second with the counters `fill` puts into trunk 1's running block.
    void second(const std::function<void(T1E1_STATS &)> &fill)
    {
        // The shared statistics are indexed from 0, so trunk 1 is entry 0, and curr_index picks
        // the block being filled at the moment. Advancing the clock one second then lets the task
        // collect it.
        job([&] { fill(rkot1e1->shared.stats[0].curr[rkot1e1->shared.curr_index]); });
        kfx::advance_ms(1000);
    }
    // n code violations on trunk 1's line within one second (the model's counter).
    void code_violations(UINT32 n)
    {
        std::string count = std::to_string(n);
        const char *argv[] = {"code", count.c_str()};
        char reply[128];
        // The arguments are worded like a console command, and framer 0 is trunk 1. The count
        // string is a local of its own because argv only points into it.
        job([&] { ASSERT_EQ(plat_framer_fault(0, 2, argv, reply, sizeof reply), 0) << reply; });
        kfx::advance_ms(1000);
    }
    // Ends the running interval at the next second.
    void end_interval()
    {
        // Leaves one second on the countdown, so the next tick runs the fifteen-minute poll
        // without playing through the whole interval.
        job([] { rkot1e1->frtask->ticks15min = 1; });
        kfx::advance_ms(1000);
    }
    // Picks the messages of one kind for one trunk: bytes 0 and 1 hold the code, high byte first,
    // and byte 2 the trunk. The result is a copy, which stays usable when the list is cleared
    // later.
    std::vector<std::vector<UINT8>> reports(UINT32 code, UINT32 trunk)
    {
        std::vector<std::vector<UINT8>> r;
        for (const auto &m : raw_notifs())
            if (be_get16(m.data()) == code && m[2] == trunk)
                r.push_back(m);
        return r;
    }
    // Decodes the 12-byte form of an interval: five 16-bit counts, high byte first, then slip
    // seconds and loss of frame as single bytes. The values are assigned by position, so the order
    // here must follow the members of QzT1E1Stats.
    static QzT1E1Stats stats_at(const UINT8 *p)
    {
        return QzT1E1Stats{be_get16(p), be_get16(p + 2), be_get16(p + 4), be_get16(p + 6),
                           be_get16(p + 8), p[10], p[11]};
    }
    FRTASK_LINEINFO *line = nullptr;
};

// One second's input and the growth expected from it. The rows of the table are filled by
// position, so a new member must go in at the same place in every row.
struct Case {
    const char *name;
    std::function<void(T1E1_STATS &)> fill;
    // expected increments of errSecs, lineErrSecs, bursty, severe, unavailable, slips, lof
    UINT32 es, les, bes, ses, uas, slips, lof;
    // expected increments of the accumulated pcvs, lcvs, slips, ebits
    UINT32 pcvs, lcvs, aslips, ebits;
};

TEST_F(History, EachKindOfSecondLandsInItsCounters)
{
    // 320 path violations make a second severely errored and unavailable, while 319 leave it
    // merely bursty; the two never count together here. The split row shows that the sum decides,
    // as 300 + 20 reaches the limit. Slip seconds rise by one however many slips there were (2 + 1
    // = 3 accumulated), whereas loss of frame grows by the number of events.
    const Case cases[] = {
        {"320 crc", [](T1E1_STATS &b) { b.crc_error = 320; }, 1, 0, 0, 1, 1, 0, 0, 320, 0, 0, 0},
        {"319 crc", [](T1E1_STATS &b) { b.crc_error = 319; }, 1, 0, 1, 0, 0, 0, 0, 319, 0, 0, 0},
        {"split 320 path", [](T1E1_STATS &b) { b.fec = 300; b.cvc = 20; }, 1, 0, 0, 1, 1, 0, 0,
         320, 0, 0, 0},
        {"e-bits only", [](T1E1_STATS &b) { b.ebc = 5; b.bec = 2; }, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         7},
        {"slips", [](T1E1_STATS &b) { b.isr_rsn = 2; b.isr_xsp = 1; }, 1, 0, 0, 0, 0, 1, 0, 0, 0,
         3, 0},
        {"lost alignment", [](T1E1_STATS &b) { b.isr_lfa = 2; b.isr_lmfa = 1; }, 1, 0, 1, 0, 0, 0,
         3, 3, 0, 0, 0},
        {"excess zeros", [](T1E1_STATS &b) { b.exzd = 4; }, 1, 1, 0, 0, 0, 0, 0, 0, 4, 0, 0},
        {"remote alarm", [](T1E1_STATS &b) { b.isr_ra = 1; }, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0},
        {"quiet", [](T1E1_STATS &) {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Both are copies and not references, since the accounting changes the originals in place.
        QzT1E1Stats s0 = curr();
        FRTASK_LINEINFO l0 = *line;
        T1E1_STATS b;
        memset(&b, 0, sizeof b);
        c.fill(b);
        // Calls the accounting directly without moving the clock, so no polled second mixes with
        // the case.
        job([&] { framer_account_second(line, &b, 0); });
        const QzT1E1Stats &s = curr();
        EXPECT_EQ(s.errSecs - s0.errSecs, (int)c.es) << c.name;
        EXPECT_EQ(s.lineErrSecs - s0.lineErrSecs, (int)c.les) << c.name;
        EXPECT_EQ(s.burstyErrSecs - s0.burstyErrSecs, (int)c.bes) << c.name;
        EXPECT_EQ(s.severlyErrSecs - s0.severlyErrSecs, (int)c.ses) << c.name;
        EXPECT_EQ(s.unaSecs - s0.unaSecs, (int)c.uas) << c.name;
        EXPECT_EQ(s.slipSecs - s0.slipSecs, (int)c.slips) << c.name;
        EXPECT_EQ(s.lofCnt - s0.lofCnt, (int)c.lof) << c.name;
        EXPECT_EQ(line->accum_pcvs - l0.accum_pcvs, c.pcvs) << c.name;
        EXPECT_EQ(line->accum_lcvs - l0.accum_lcvs, c.lcvs) << c.name;
        EXPECT_EQ(line->accum_slips - l0.accum_slips, c.aslips) << c.name;
        EXPECT_EQ(line->accum_ebits - l0.accum_ebits, c.ebits) << c.name;
    }
}

TEST_F(History, CodeViolationsOnTheLineThroughTheOneSecondPoll)
{
    struct {
        // The same limit as in the table above, this time reached by way of the chip model's
        // counter, the poll and the accounting together.
        UINT32 n, severe, bursty, una;
    } const rows[] = {{320, 1, 0, 1}, {319, 0, 1, 0}};
    for (const auto &r : rows) {
        QzT1E1Stats s0 = curr();
        UINT32 pcvs = line->accum_pcvs, cvc = line->total.cvc;
        code_violations(r.n);
        EXPECT_EQ(curr().severlyErrSecs - s0.severlyErrSecs, (int)r.severe) << r.n;
        EXPECT_EQ(curr().burstyErrSecs - s0.burstyErrSecs, (int)r.bursty) << r.n;
        EXPECT_EQ(curr().unaSecs - s0.unaSecs, (int)r.una) << r.n;
        EXPECT_EQ(curr().errSecs - s0.errSecs, 1) << r.n;
        EXPECT_EQ(line->accum_pcvs - pcvs, r.n);
        EXPECT_EQ(line->total.cvc - cvc, r.n) << "collected into the totals";
    }
}

TEST_F(History, AMaskedTrunkHasAnErroredSecondEverySecond)
{
    for (int i = 0; i < 3; i++) {
        QzT1E1Stats s0 = curr();
        UINT32 off0 = line->irqoffsecs;
        // Bits here go by trunk number, so trunk 1 is bit 1 and not bit 0. The bit is raised again
        // on each pass, so every second is tested by itself.
        job([] { rkot1e1->shared.irqoflow |= 1u << 1; });
        kfx::advance_ms(1000);
        EXPECT_EQ(curr().errSecs - s0.errSecs, 1) << "second " << i;
        EXPECT_EQ(curr().lineErrSecs, s0.lineErrSecs);
        EXPECT_EQ(curr().burstyErrSecs, s0.burstyErrSecs);
        EXPECT_EQ(line->irqoffsecs - off0, 1u);
    }
}

TEST_F(History, IntervalCountersAndAccumulatedCountsSaturate)
{
    job([&] {
        // Puts each counter at or just below its limit. Loss of frame starts at 0xFE and receives
        // 5, which would wrap to 0x03 if it did not stop at 0xFF. The accumulated counts have room
        // for 15 more and receive at least 100 each.
        QzT1E1Stats &s = curr();
        s.errSecs = s.lineErrSecs = s.burstyErrSecs = s.severlyErrSecs = s.unaSecs = 0xFFFF;
        s.slipSecs = 0xFF;
        s.lofCnt = 0xFE;
        line->accum_pcvs = line->accum_lcvs = line->accum_slips = line->accum_ebits = 0xFFFFFFF0u;
    });
    auto all = [](T1E1_STATS &b) {
        b.crc_error = 400;
        b.exzd = 100;
        b.isr_rsn = 100;
        b.isr_lfa = 5;
        b.ebc = 100;
        b.isr_los = 1;
    };
    T1E1_STATS b;
    memset(&b, 0, sizeof b);
    all(b);
    // A severely errored second does not count as bursty, so the burstyErrSecs limit needs a
    // second block: 10 path violations, well under 320.
    T1E1_STATS bursty;
    memset(&bursty, 0, sizeof bursty);
    bursty.fec = 10;
    job([&] {
        framer_account_second(line, &b, 0);
        framer_account_second(line, &bursty, 0);
    });
    const QzT1E1Stats &s = curr();
    EXPECT_EQ(s.errSecs, 0xFFFF);
    EXPECT_EQ(s.lineErrSecs, 0xFFFF);
    EXPECT_EQ(s.burstyErrSecs, 0xFFFF);
    EXPECT_EQ(s.severlyErrSecs, 0xFFFF);
    EXPECT_EQ(s.unaSecs, 0xFFFF);
    EXPECT_EQ(s.slipSecs, 0xFF);
    EXPECT_EQ(s.lofCnt, 0xFF);
    EXPECT_EQ(line->accum_pcvs, 0xFFFFFFFFu);
    EXPECT_EQ(line->accum_lcvs, 0xFFFFFFFFu);
    EXPECT_EQ(line->accum_slips, 0xFFFFFFFFu);
    EXPECT_EQ(line->accum_ebits, 0xFFFFFFFFu);
    // the reports hold them to 16 bits
    end_interval();
    auto r = reports(T1E1_NOTIF_15MIN, 1);
    ASSERT_EQ(r.size(), 1u);
    // The four accumulated counts follow the 4-byte header and the 12-byte interval, so they sit
    // at bytes 16 to 23. Each is 32 bits wide in the line record and is held to 0xFFFF here
    // instead of being cut to its low half.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(be_get16(&r[0][16 + 2 * i]), 0xFFFF) << i;
}

TEST_F(History, FifteenMinuteReportCarriesTheIntervalJustEnded)
{
    job([&] {
        // Removes what the bring-up left, so that the report can be compared with exact numbers.
        memset(&curr(), 0, sizeof(QzT1E1Stats));
        line->accum_pcvs = line->accum_lcvs = line->accum_slips = line->accum_ebits = 0;
    });
    // First a severely errored second with 320 path violations, then a bursty one with 3 more and
    // two slips. The report should therefore carry 323 violations, 2 slips and one slip second.
    code_violations(320);
    second([](T1E1_STATS &b) { b.isr_crc4 = 3; b.isr_rsn = 2; });
    // Copied before the poll, because curr() names the next, empty interval afterwards.
    QzT1E1Stats ended = curr();
    UINT32 k = line->nextInt;
    UINT32 cnt15 = rkot1e1->frtask->cnt_15min;
    // Drops earlier messages, so that the sizes checked below count only this poll's reports.
    raw_notifs().clear();
    end_interval();
    EXPECT_EQ(rkot1e1->frtask->cnt_15min, cnt15 + 1);
    // A range, since the reloaded countdown may already have lost a second by the time it is read.
    EXPECT_GE(rkot1e1->frtask->ticks15min, 899u) << "reloaded";
    EXPECT_EQ(line->nextInt, k + 1);
    EXPECT_EQ(line->intervals, 1u);
    EXPECT_EQ(line->ticks15, 1u);
    EXPECT_EQ(curr().errSecs, 0);
    auto r = reports(T1E1_NOTIF_15MIN, 1);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 24u);
    EXPECT_EQ(r[0][3], 0);
    QzT1E1Stats got = stats_at(&r[0][4]);
    EXPECT_EQ(got.errSecs, ended.errSecs);
    EXPECT_EQ(got.severlyErrSecs, 1);
    EXPECT_EQ(got.burstyErrSecs, 1);
    EXPECT_EQ(got.unaSecs, 1);
    EXPECT_EQ(be_get16(&r[0][16]), 323);  // pcvs
    EXPECT_EQ(got.slipSecs, 1);
    EXPECT_EQ(be_get16(&r[0][20]), 2);    // slips
    EXPECT_EQ(reports(T1E1_NOTIF_15MIN, 2).size(), 1u) << "every configured trunk";
    EXPECT_TRUE(reports(T1E1_NOTIF_15MIN, 3).empty()) << "an unconfigured one has none";
    EXPECT_EQ(line->notif_15min.sent, 1u);
    EXPECT_EQ(line->accum_pcvs, 323u) << "reports do not clear the counts";
}

TEST_F(History, TwentyFourHoursOfIntervals)
{
    // 96 intervals, interval i marked by i + 1 loss-of-frame and 1000 errored seconds, so that
    // the saturating sum of the report and the wrapping sum of the host records differ
    raw_notifs().clear();
    for (UINT32 i = 0; i < QZT1E1_HISTORY; i++) {
        job([&] {
            // The marks run from 1 to 96 and fit in the 8-bit field. They show which interval
            // landed in which place of the report.
            curr().lofCnt = (UINT8)(i + 1);
            curr().errSecs = 1000;
            rkot1e1->frtask->ticks15min = 1;
        });
        kfx::advance_ms(1000);
        if (i < QZT1E1_HISTORY - 1) {
            ASSERT_TRUE(reports(T1E1_NOTIF_24HR, 1).empty()) << i;
        }
    }
    EXPECT_EQ(reports(T1E1_NOTIF_15MIN, 1).size(), 96u);
    auto r = reports(T1E1_NOTIF_24HR, 1);
    ASSERT_EQ(r.size(), 1u);
    // 8 bytes of header, 96 intervals of 12 bytes up to offset 1160, the 12-byte sum, and 8 bytes
    // after it.
    ASSERT_EQ(r[0].size(), 1180u);
    const UINT8 *m = r[0].data();
    EXPECT_EQ(be_get16(m + 4), 96);
    // After 96 intervals the index is back at the slot it started from, and that slot was cleared
    // for the new interval. The marks thus read 0, 2, 3 and so on up to 96, and mark 1 is gone.
    QzT1E1Stats first = stats_at(m + 8);
    EXPECT_EQ(first.errSecs, 0);
    EXPECT_EQ(first.lofCnt, 0) << "the new current interval comes first";
    EXPECT_EQ(stats_at(m + 8 + 12 * 95).lofCnt, 96) << "the interval just ended comes last";
    EXPECT_EQ(stats_at(m + 8 + 12).lofCnt, 2);
    // The report's sums stop at the limit: the errored seconds come to far more than 65535 and the
    // loss-of-frame marks to more than 255.
    QzT1E1Stats sum = stats_at(m + 1160);
    EXPECT_EQ(sum.errSecs, 0xFFFF);
    EXPECT_EQ(sum.lofCnt, 0xFF);
    EXPECT_EQ(line->ticks15, 0u);
    EXPECT_EQ(line->notif_24hr.sent, 1u);
    // the host's records: current interval, 96 held, sums that wrap
    UINT8 st[QZT1E1_CSTAT_BYTES], perf[QZT1E1_PERF_BYTES];
    kfx::advance_ms(3000);
    UINT32 elapsed = 0, curr_es = 0;
    // Both host records and the values they are checked against are read in one job, so that they
    // describe the same moment.
    job([&] {
        EXPECT_EQ(t1e1_status(1, 176, 0, st, sizeof st), 0u);
        EXPECT_EQ(t1e1_perf(1, 176, 0, perf, sizeof perf), 0u);
        elapsed = 900 - rkot1e1->frtask->ticks15min;
        curr_es = curr().errSecs;
    });
    EXPECT_EQ(be_get16(st + 10), elapsed);
    EXPECT_GE(elapsed, 3u);
    EXPECT_EQ(be_get16(st + 24), 96);
    // the oldest interval (loss of frame 1) is the current one again, cleared
    EXPECT_EQ(be_get16(st + 28), (UINT16)(95 * 1000 + curr_es));  // errored seconds wrap
    // The marks 1 to 96 add up to 4656, less the cleared mark 1 gives 4655, and the low byte of
    // that is 47. The report above showed 0xFF for the same data.
    EXPECT_EQ(st[28 + 11], (UINT8)(96 * 97 / 2 - 1));             // loss of frame wraps
    EXPECT_EQ(be_get16(perf + 16), 96);
    EXPECT_EQ(be_get16(perf + 1172), (UINT16)(95 * 1000 + curr_es));
    // the next day's report comes 96 intervals later (the count is moved on to the last one)
    end_interval();
    EXPECT_EQ(reports(T1E1_NOTIF_24HR, 1).size(), 1u);
    EXPECT_EQ(line->ticks15, 1u);
    // Moves the count to 94. The next interval makes it 95 and sends nothing, and the one after
    // makes it 96 and brings the second report.
    job([&] { line->ticks15 = QZT1E1_HISTORY - 2; });
    end_interval();
    EXPECT_EQ(reports(T1E1_NOTIF_24HR, 1).size(), 1u);
    end_interval();
    EXPECT_EQ(reports(T1E1_NOTIF_24HR, 1).size(), 2u);
    EXPECT_EQ(line->intervals, 96u) << "held at 96";
}

TEST_F(History, ClearingTheCountsFromTheHostRequest)
{
    job([&] { line->accum_pcvs = line->accum_lcvs = 0; });
    second([](T1E1_STATS &b) { b.isr_crc4 = 7; b.exzd = 1; });
    UINT8 st[QZT1E1_CSTAT_BYTES];
    // The 1 asks for the counts to be cleared once read: the record still carries 7 and 1, and
    // only the line's own counts go to zero.
    job([&] { EXPECT_EQ(t1e1_status(1, 176, 1, st, sizeof st), 0u); });
    EXPECT_EQ(be_get16(st + 40), 7);
    EXPECT_EQ(be_get16(st + 42), 1);
    EXPECT_EQ(line->accum_pcvs, 0u);
    EXPECT_EQ(line->accum_lcvs, 0u);
    // Counting goes on from zero after the clear, so 2 is the whole count and not 7 + 2.
    second([](T1E1_STATS &b) { b.isr_crc4 = 2; });
    EXPECT_EQ(line->accum_pcvs, 2u);
}

TEST(FramerHistoryNoReceiver, ReportsWithoutAReceiverAreDropped)
{
    // The History fixture always starts with a receiver, so this test makes a T1E1Test object of
    // its own. An empty TestBody is needed because gtest declares it pure virtual. gtest does not
    // manage this object, hence the direct calls of start and TearDown.
    struct Test : T1E1Test {
        void TestBody() override {}
    } t;
    t.start(Options{true, false});
    ASSERT_EQ(t.config(1, 1, T1E1Test::dflt(1, T1E1_FRAME_CCS, T1E1_CODE_HDB3)), 0u);
    t.job([] { rkot1e1->frtask->ticks15min = 1; });
    kfx::advance_ms(1000);
    FRTASK_LINEINFO *l = framer_lineinfo(1);
    ASSERT_NE(l, nullptr);
    // The report counts as dropped, yet the interval itself is still closed and kept.
    EXPECT_EQ(l->notif_15min.drop, 1u);
    EXPECT_EQ(l->notif_15min.sent, 0u);
    EXPECT_EQ(l->intervals, 1u);
    t.TearDown();
}

}  // namespace
