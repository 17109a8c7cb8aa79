// The kernel timer service on the virtual clock: the delta list, the tick's time keeping and
// calendar, idle sampling, poll hooks and the program-counter monitor.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/cpu.h"
#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/gptim.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"

namespace {

// Exercises the timer service on a booted kernel, using the live timer context and eight zeroed
// timers. A test fills timers with timer(), starts and stops them through the gptsys calls, and
// reads the delta list back with list(). Time moves either through kfx::advance_ms or by calling
// gptsys_tick directly, which gives exact control over single ticks. The countdown of the first
// timer lives in the context's time_remain, so tests check that field beside the list.
class GptimTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        // Must come first: the timer context read on the next line is set up by the kernel start.
        kfx::KernelTest::SetUp();
        g_ = rkoctx.rkogptim;
        ASSERT_NE(g_, nullptr);
        UINT32 st = 0;
        sh_ = static_cast<GPTSHARED *>(mrg_create(8 * sizeof(GPTSHARED), 0, 0, "test", &st));
        ASSERT_NE(sh_, nullptr);
        // Cleared links are what marks a timer as not running; on_list would follow leftover bytes
        // in blink as a predecessor.
        memset(sh_, 0, 8 * sizeof(GPTSHARED));
    }
    // Leaves the links and the delta alone, so it can also be used on a timer that is already
    // running, before a restart.
    GPTSHARED *timer(int i, UINT32 duration, UINT32 type = GPT_ONESHOT)
    {
        sh_[i].duration = duration;
        sh_[i].type = type;
        return &sh_[i];
    }
    // The list as (index, delta) pairs.
    std::vector<std::pair<int, UINT32>> list()
    {
        std::vector<std::pair<int, UINT32>> out;
        // The tick does not count down the head's own delta, so after time has passed the first
        // pair can be older than g_->time_remain until an insert refreshes it.
        for (GPTSHARED *e = static_cast<GPTSHARED *>(g_->systimers.head); e != nullptr;
             e = static_cast<GPTSHARED *>(e->running.flink))
            out.push_back({int(e - sh_), e->time_remain});
        return out;
    }
    RKOGPTIM *g_ = nullptr;
    GPTSHARED *sh_ = nullptr;
};

using L = std::vector<std::pair<int, UINT32>>;

TEST_F(GptimTest, BootStepProgramsTheOneMillisecondTick)
{
    EXPECT_EQ(g_->gpt_id, RKOGPT_ID);
    EXPECT_EQ(g_->frequency, 1u);
    EXPECT_EQ(g_->tickspersec, 1000u);
    EXPECT_EQ(g_->led_msecs, 250u);
    // The decrementer reloads itself with one millisecond of time-base ticks; for that the
    // interrupt and the auto-reload must both be enabled.
    EXPECT_EQ(plat_spr_get(PLAT_SPR_DECAR), plat_timebase_hz() / 1000);
    EXPECT_EQ(plat_spr_get(PLAT_SPR_TCR) & (PLAT_TCR_DIE | PLAT_TCR_ARE), PLAT_TCR_DIE | PLAT_TCR_ARE);
    UINT32 f = 0, t0 = timer_get_ticks(&f);
    EXPECT_EQ(f, 1u);
    kfx::advance_ms(25);
    EXPECT_EQ(timer_get_ticks(nullptr) - t0, 25u);
    // With a frequency of 1 each tick adds one to both counters.
    EXPECT_EQ(gptim_time()->boot_msecs, g_->ticks);
}

TEST_F(GptimTest, DeltaListInsertAndStop)
{
    gptsys_timer_start(timer(0, 30));
    EXPECT_EQ(g_->time_remain, 30);
    gptsys_timer_start(timer(1, 50));
    EXPECT_EQ(list(), (L{{0, 30}, {1, 20}}));
    gptsys_timer_start(timer(2, 10));
    EXPECT_EQ(g_->time_remain, 10);
    // Timer 2 goes in front, so timer 0 gives up 10 of its 30. Timer 1 counts from timer 0 and
    // keeps its 20.
    EXPECT_EQ(list(), (L{{2, 10}, {0, 20}, {1, 20}}));
    gptsys_timer_stop(&sh_[2]);  // the head: its follower takes over its remaining time
    EXPECT_EQ(g_->time_remain, 30);
    // Only the index is compared: timer 0's own delta still reads 20 here, while the 30 it has
    // left is in the countdown.
    EXPECT_EQ(list()[0].first, 0);
    gptsys_timer_stop(&sh_[0]);
    EXPECT_EQ(g_->time_remain, 50);
    EXPECT_EQ(list().size(), 1u);
    gptsys_timer_stop(&sh_[5]);  // not on the list: nothing changes
    EXPECT_EQ(g_->time_remain, 50);
    gptsys_timer_stop(&sh_[1]);
    EXPECT_EQ(g_->time_remain, 0);
    EXPECT_EQ(g_->systimers.lcount, 0u);
}

TEST_F(GptimTest, StopInTheMiddleGivesItsDeltaToTheFollower)
{
    gptsys_timer_start(timer(0, 10));
    gptsys_timer_start(timer(1, 25));
    gptsys_timer_start(timer(2, 40));
    // The deltas are 10, 15 and 15. Timer 2 takes over the middle 15, so it is still due at 40.
    gptsys_timer_stop(&sh_[1]);
    EXPECT_EQ(list(), (L{{0, 10}, {2, 30}}));
}

TEST_F(GptimTest, EqualExpiriesKeepStartOrderAndAStartIsNeverDoubled)
{
    gptsys_timer_start(timer(0, 100));
    gptsys_timer_start(timer(1, 100));
    gptsys_timer_start(timer(2, 100));
    EXPECT_EQ(list(), (L{{0, 100}, {1, 0}, {2, 0}}));
    // Unlinking the head leaves a countdown of 100 + 0, which the insert writes into timer 1.
    // Timer 0 then walks past both equal entries and joins the tail with delta 0.
    gptsys_timer_start(timer(0, 100));  // restarted: behind the others
    EXPECT_EQ(list(), (L{{1, 100}, {2, 0}, {0, 0}}));
    EXPECT_EQ(g_->systimers.lcount, 3u);
}

TEST_F(GptimTest, KernelTimersOutsideBoardMemoryAreFoundToo)
{
    static GPTSHARED own[2];  // kernel data, not board RAM
    memset(own, 0, sizeof own);
    own[0].duration = 10;
    own[1].duration = 20;
    // The second round starts timers that are already running. For own[1] the predecessor is
    // own[0], outside board memory, so on_list has to search from the head to find it.
    for (int round = 0; round < 2; round++) {
        gptsys_timer_start(&own[0]);
        gptsys_timer_start(&own[1]);
    }
    EXPECT_EQ(g_->systimers.lcount, 2u);
    gptsys_timer_stop(&own[1]);
    // The second stop must change nothing: the first one cleared the links, and own[1] is not the
    // head.
    gptsys_timer_stop(&own[1]);
    EXPECT_EQ(g_->systimers.lcount, 1u);
    gptsys_timer_stop(&own[0]);
    EXPECT_EQ(g_->systimers.lcount, 0u);
}

TEST_F(GptimTest, TheHeadIsRefreshedFromTheCountdown)
{
    gptsys_timer_start(timer(0, 100));
    kfx::advance_ms(70);
    EXPECT_EQ(g_->time_remain, 30);
    // The entry still holds 100 when this start comes. The insert first copies the 30 from the
    // countdown into it; against the old 100 the new timer would have been put in front, although
    // it is due 20 ms later.
    gptsys_timer_start(timer(1, 50));
    EXPECT_EQ(list(), (L{{0, 30}, {1, 20}}));
}

TEST_F(GptimTest, SeveralExpireInOneTickAndPeriodicGoesBehind)
{
    gptsys_timer_start(timer(3, 50, GPT_PERIODIC));
    gptsys_timer_start(timer(0, 100));
    gptsys_timer_start(timer(1, 100));
    gptsys_timer_start(timer(2, 100));
    gptsys_timer_start(timer(4, 101));
    kfx::advance_ms(50);
    // The periodic timer was taken off and put back with 50. It passes the three entries due at
    // the same time and stops before timer 4, whose delta of 1 is not used up.
    EXPECT_EQ(list(), (L{{0, 50}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}));
    kfx::advance_ms(49);
    EXPECT_EQ(g_->systimers.lcount, 5u);
    kfx::advance_ms(1);  // all four due now expire in this one tick; the periodic one is back
    EXPECT_EQ(list(), (L{{4, 1}, {3, 49}}));
    EXPECT_EQ(g_->time_remain, 1);
}

TEST_F(GptimTest, ZeroDurationExpiresAtTheNextTick)
{
    gptsys_timer_start(timer(0, 0, GPT_PERIODIC));  // only a task's own packet can ask for this
    gptsys_timer_start(timer(1, 5));
    EXPECT_EQ(g_->time_remain, 1);
    // The zero is stored as 1, so the periodic timer comes back on each tick. On the fifth tick
    // timer 1 expires first and the periodic one, queued behind it with delta 0, follows in the
    // same pass.
    kfx::advance_ms(5);
    EXPECT_EQ(g_->systimers.lcount, 1u);  // the periodic one, every tick; the other expired
    EXPECT_EQ(list()[0].first, 0);
}

TEST_F(GptimTest, LongDurationsDoNotExpireAtOnce)
{
    // As a signed number this countdown is negative; a signed comparison with the frequency would
    // expire it on the first tick.
    gptsys_timer_start(timer(0, 0x80000000u));
    kfx::advance_ms(3);
    EXPECT_EQ(g_->systimers.lcount, 1u);
    EXPECT_EQ((UINT32)g_->time_remain, 0x80000000u - 3);
}

// A time of day and what it must read one millisecond later.
struct DateCase {
    SYSTIMESTAMP from, to;
};
// Found by googletest through the argument's namespace, so that a failing case shows its starting
// date instead of raw bytes.
void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << c.from.year << "-" << c.from.month << "-" << c.from.day << " " << c.from.hour << ":"
        << c.from.min << ":" << c.from.sec << "." << c.from.msec;
}

class GptimCalendar : public GptimTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(GptimCalendar, OneMillisecondLater)
{
    const DateCase &c = GetParam();
    // A reference into the live system time: the assignment sets the clock, and the checks after
    // the tick read the same fields.
    SYSTIMESTAMP &t = gptim_time()->systime;
    t = c.from;
    gptsys_tick(0);
    EXPECT_EQ(t.year, c.to.year);
    EXPECT_EQ(t.month, c.to.month);
    EXPECT_EQ(t.day, c.to.day);
    EXPECT_EQ(t.hour, c.to.hour);
    EXPECT_EQ(t.min, c.to.min);
    EXPECT_EQ(t.sec, c.to.sec);
    EXPECT_EQ(t.msec, c.to.msec);
    EXPECT_EQ(t.zone, c.from.zone);
}

// {year, month, day, hour, min, sec, zone, msec}
INSTANTIATE_TEST_SUITE_P(
    Dates, GptimCalendar,
    ::testing::Values(
        DateCase{{2100, 2, 28, 23, 59, 59, -5, 999}, {2100, 3, 1, 0, 0, 0, -5, 0}},
        DateCase{{2000, 2, 28, 23, 59, 59, 0, 999}, {2000, 2, 29, 0, 0, 0, 0, 0}},
        DateCase{{2024, 2, 28, 23, 59, 59, 0, 999}, {2024, 2, 29, 0, 0, 0, 0, 0}},
        DateCase{{2024, 2, 29, 23, 59, 59, 0, 999}, {2024, 3, 1, 0, 0, 0, 0, 0}},
        DateCase{{2023, 2, 28, 23, 59, 59, 0, 999}, {2023, 3, 1, 0, 0, 0, 0, 0}},
        DateCase{{1900, 2, 28, 23, 59, 59, 0, 999}, {1900, 3, 1, 0, 0, 0, 0, 0}},
        DateCase{{2024, 4, 30, 23, 59, 59, 0, 999}, {2024, 5, 1, 0, 0, 0, 0, 0}},
        DateCase{{2024, 1, 31, 23, 59, 59, 0, 999}, {2024, 2, 1, 0, 0, 0, 0, 0}},
        DateCase{{2024, 12, 31, 23, 59, 59, 0, 999}, {2025, 1, 1, 0, 0, 0, 0, 0}},
        DateCase{{2024, 6, 15, 12, 34, 56, 0, 999}, {2024, 6, 15, 12, 34, 57, 0, 0}},
        DateCase{{2024, 6, 15, 12, 59, 59, 0, 999}, {2024, 6, 15, 13, 0, 0, 0, 0}},
        DateCase{{2024, 6, 15, 12, 0, 0, 0, 5}, {2024, 6, 15, 12, 0, 0, 0, 6}},
        // A time of day set from outside with a bad month still advances safely.
        DateCase{{2024, 0, 31, 23, 59, 59, 0, 999}, {2024, 1, 1, 0, 0, 0, 0, 0}},
        DateCase{{2024, 13, 31, 23, 59, 59, 0, 999}, {2025, 1, 1, 0, 0, 0, 0, 0}}));

TEST_F(GptimTest, BootMillisecondsWrap)
{
    SYSTIME *t = gptim_time();
    t->boot_msecs = 0xFFFFFFFEu;
    // The value at which the tick parks the LED point just below the wrap. The first tick reaches
    // it at 0xFFFFFFFF and leaves it there; the second one wraps to 0 and sets the point to 0 +
    // 250.
    g_->led_msecs = 0xFFFFFFFFu;
    gptsys_tick(0);
    EXPECT_EQ(t->bmsec_wraps, 0u);
    gptsys_tick(0);
    EXPECT_EQ(t->boot_msecs, 0u);
    EXPECT_EQ(t->bmsec_wraps, 1u);
    EXPECT_EQ(g_->led_msecs, 250u);
    gptsys_tick(0);
    // The count goes up only on the tick where the new value is below the old one, so going from 0
    // to 1 adds nothing.
    EXPECT_EQ(t->bmsec_wraps, 1u);
}

TEST_F(GptimTest, LedsArePacedEvery250ms)
{
    SYSTIME *t = gptim_time();
    t->boot_msecs = 1000;
    g_->led_msecs = 1001;
    gptsys_tick(0);
    EXPECT_EQ(g_->led_msecs, 1251u);
    // Close below the wrap the next point would wrap: it waits for the wrap instead.
    t->boot_msecs = 0xFFFFFFF0u;
    g_->led_msecs = 0xFFFFFFF1u;
    gptsys_tick(0);
    // 0xFFFFFFF1 + 250 would come out as 235, a point already passed, and the LEDs would then be
    // paced on each remaining tick.
    EXPECT_EQ(g_->led_msecs, 0xFFFFFFFFu);
}

TEST_F(GptimTest, IdleSampleOnceASecond)
{
    SYSUTIL *u = gptim_util();
    // Any 1000 ticks in a row take exactly one sample, wherever the one-second countdown happens
    // to stand.
    auto second = [&] {
        for (int i = 0; i < 1000; i++)
            gptsys_tick(0);
    };
    UINT32 start = u->last_bucket;
    // The k-th sample after the start, in a ring of 16 that may already have moved on during boot.
    auto bucket = [&](int k) { return u->cpu_bucket[(start + k) % 16]; };

    idle_signal = 0;
    u->idle_count = 500;
    second();  // the idle task ran and was outside its window
    EXPECT_EQ(bucket(1), 500u);
    EXPECT_EQ(u->idle_count, 0u);
    EXPECT_EQ(u->idle_peak, 500u);

    u->idle_count = 300;
    idle_signal = 1;  // caught inside the idle task's window
    second();
    EXPECT_EQ(bucket(2), 300u);
    // The tick turns the 1 into 2, so later seconds with the signal still set count as busy ones.
    // The idle count is not cleared, as the idle task may be in the middle of changing it.
    EXPECT_EQ(idle_signal, 2u);
    EXPECT_EQ(gptim_signal, 1u);
    EXPECT_EQ(u->idle_count, 300u);

    for (int s = 0; s < 5; s++)  // the idle task does not run: five busy seconds keep the count
        second();
    EXPECT_EQ(u->idle_count, 300u);
    second();  // the sixth clears it
    EXPECT_EQ(u->idle_count, 0u);
    // The sample is read before the count is cleared, so the sixth busy second still records 300.
    EXPECT_EQ(bucket(8), 300u);

    idle_signal = 0;  // the idle task is back: the first sample after busy seconds is 0
    // This 800 built up around the busy stretch, not in one second, so the tick drops it and
    // records 0; the next sample counts normally.
    u->idle_count = 800;
    second();
    EXPECT_EQ(bucket(9), 0u);
    u->idle_count = 700;
    second();
    EXPECT_EQ(bucket(10), 700u);
    EXPECT_EQ(u->idle_peak, 700u);
    EXPECT_EQ(u->last_bucket, (start + 10) % 16);
}

// The busy share from the processor's idle time: each second's own, and the last 16 seconds'
// together, in tenths of a percent, at low, high and changing load.
TEST_F(GptimTest, BusyShareFromIdleTime)
{
    struct Step {
        int seconds;
        uint64_t idlePerSec; // ns of each second's 1e9 spent idle
    };
    struct BusyCase {
        const char *what;
        std::vector<Step> steps;
        UINT32 cur, avg;
    };
    // The expected values are per mille. After 16 quiet seconds and a busy one the oldest quiet
    // second has left the window, so the average is (15 * 100 + 900) / 16 = 150. With four seconds
    // so far only those are averaged: two idle and two busy give 500.
    const BusyCase cases[] = {
        {"idle board", {{20, 1000000000u}}, 0, 0},
        {"low load", {{20, 950000000u}}, 50, 50},
        {"high load", {{20, 30000000u}}, 970, 970},
        {"saturated", {{3, 0}}, 1000, 1000},
        {"a busy second after quiet ones", {{16, 900000000u}, {1, 100000000u}}, 900, 150},
        {"fewer than 16 seconds since start", {{2, 1000000000u}, {2, 0}}, 1000, 500},
    };
    for (const BusyCase &k : cases) {
        SCOPED_TRACE(k.what);
        SYSUTIL u;
        memset(&u, 0, sizeof u);
        // The window is static and carries over from the ticks and from the case before. A clock
        // of 0 is never later than the last one, so this empties it and counts on from zero.
        gptim_busy_sample(&u, 0, 0); // the window starts again
        gptim_busy_sample(&u, 0, 0);
        uint64_t clock = 0, idle = 0;
        for (const Step &st : k.steps)
            for (int i = 0; i < st.seconds; i++) {
                // Both are running totals; the sampler takes the differences itself.
                clock += 1000000000u;
                idle += st.idlePerSec;
                gptim_busy_sample(&u, clock, idle);
            }
        EXPECT_EQ(u.busy_cur, k.cur);
        EXPECT_EQ(u.busy_avg, k.avg);
    }
}

TEST_F(GptimTest, ProgramCounterMonitor)
{
    auto mon = std::make_unique<GPT_PCMON>();
    memset(mon.get(), 0, sizeof *mon);
    // Zooms on 0x1000 to 0x1FFF.
    mon->zoomBucket = 1;
    g_->pcmonLive = mon.get();
    // 128 MB is the first address past the range, so it adds an overflow but no sample.
    gptsys_tick(0x08000000u);
    EXPECT_EQ(mon->bucketOflow, 1u);
    EXPECT_EQ(mon->bucketSamples, 0u);
    // Lands in bucket 1 and, as that is the zoomed one, also in zoom slot 0x234 / 8 = 70. The next
    // address, 0x2000, is in bucket 2 and leaves the zoom counts alone.
    gptsys_tick(0x1234);
    gptsys_tick(0x2000);
    EXPECT_EQ(mon->bucketSamples, 2u);
    EXPECT_EQ(mon->bucket[1], 1u);
    EXPECT_EQ(mon->bucket[2], 1u);
    EXPECT_EQ(mon->zoomSamples, 1u);
    EXPECT_EQ(mon->zoom[0x234 / 8], 1u);
    // The block is freed when the test ends, so the tick must no longer hold a pointer to it.
    g_->pcmonLive = nullptr;
}

int g_hcomm, g_nmi;
// Adds what the key points at, so the total is right only if the tick passes the registered key
// along.
void count_hcomm(void *key) { g_hcomm += *static_cast<int *>(key); }
void count_nmi(void *) { g_nmi++; }

TEST_F(GptimTest, PollHooks)
{
    g_hcomm = g_nmi = 0;
    // Static because the hook stays registered and its key must outlive this test body.
    static int one = 1;
    UINT32 st[4] = {};
    auto body0 = [&] {
        st[0] = timer_reg_poll(&one, GPT_POLL_HCOMM, count_hcomm);
        st[1] = timer_reg_poll(nullptr, GPT_POLL_NMI, count_nmi);
        st[2] = timer_reg_poll(nullptr, 3, count_nmi);
        // A refused registration must leave the earlier hook in place; the 2000 calls counted
        // below depend on that.
        st[3] = timer_reg_poll(nullptr, GPT_POLL_HCOMM, nullptr);
    };
    kfx::spawn_fn("t1", 10, body0);
    kfx::run();
    EXPECT_EQ(st[0], 0u);
    EXPECT_EQ(st[1], 0u);
    EXPECT_EQ(st[2], GPTIM_ERR_POLL_TYPE);
    EXPECT_EQ(st[3], GPTIM_ERR_NULL_UPCALL);
    EXPECT_EQ(kfx::log_count("Unknown poll type [0x3]", "gptsys_reg_poll"), 1) << kfx::log_dump();
    // Ticks during the run may already have called the hook, so only the difference counts.
    int h0 = g_hcomm;
    for (int i = 0; i < 2000; i++)
        gptsys_tick(0);
    EXPECT_EQ(g_hcomm - h0, 2000);
    EXPECT_EQ(g_nmi, 2);
}

// The system calls with events of a task: a stop always confirms, a start does not.
int g_stopped, g_restarted;
void on_stop(void *) { g_stopped++; }
void on_restart(void *) { g_restarted++; }

TEST_F(GptimTest, StopConfirmsEvenWhenNotRunning)
{
    g_stopped = g_restarted = 0;
    GPTSHARED *s = nullptr;
    UINT32 cc[4] = {};
    auto body0 = [&] {
        s = static_cast<GPTSHARED *>(mem_alloc_z(sizeof(GPTSHARED), 0));
        s->duration = 20;
        s->stopped = rko_create_event(5, nullptr, on_stop);
        s->restarted = rko_create_event(5, nullptr, on_restart);
        TIMER_START_PKT p = {};
        // The stop comes first, while the timer has never been started, and must still trigger its
        // event. Start triggers neither event, and restart triggers only its own, which gives the
        // single count expected of each.
        UINT32 fns[3] = {TIMER_FN_STOP, TIMER_FN_START, TIMER_FN_RESTART};
        for (int i = 0; i < 3; i++) {
            memset(&p, 0, sizeof p);
            p.hdr.service = TRAP_SVC_TIMER;
            p.hdr.function = fns[i];
            p.shared = s;
            rko_trap(&p);
            cc[i] = p.hdr.ccode;
        }
        UINT32 local = 0;
        memset(&p, 0, sizeof p);
        p.hdr.service = TRAP_SVC_TIMER;
        p.hdr.function = TIMER_FN_START;
        p.shared = reinterpret_cast<GPTSHARED *>(&local);  // not a timer in board memory
        rko_trap(&p);
        cc[3] = p.hdr.ccode;
    };
    kfx::spawn_fn("t1", 10, body0);
    kfx::run();
    EXPECT_EQ(cc[0], 0u);
    EXPECT_EQ(cc[1], 0u);
    EXPECT_EQ(cc[2], 0u);
    EXPECT_EQ(cc[3], GPTIM_ERR_SHARED);
    EXPECT_EQ(g_stopped, 1);
    EXPECT_EQ(g_restarted, 1);
    // Start followed by restart leaves one entry with its full 20 ms, not two.
    EXPECT_EQ(g_->systimers.lcount, 1u);
    EXPECT_EQ(g_->time_remain, 20);
}

}  // namespace
