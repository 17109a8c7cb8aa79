// The timer wheel: expiries at their tick, restarts, stops, turns, the 16-bit wrap, and timers
// started by an expiry.
#include "tup_fixture.h"

#include <cstring>

namespace tuptest {
namespace {

using tup::EVN_ENTITY;
using tup::FSMCNTXT;
using tup::FsmPair;
using tup::TupTimer;

constexpr U16 kEvFire = 0x31, kEvRestart = 0x32;

std::vector<U16> fired; // the tick counter at each expiry
TupTimer *again;        // the timer an expiry of kEvRestart starts, for 50 ms
U32 againMs;

U32 onFire(U32, FsmPair *) { fired.push_back(static_cast<U16>(tup::tupTimerQcp.nxtEnt - 1)); return 0; }
U32 onRestart(U32, FsmPair *p)
{
    onFire(0, p);
    tup::tupStartTimer(again, againMs);
    return 0;
}

const EVN_ENTITY kRows[] = {
    tup::rangeRow(kEvFire - 1, kEvRestart + 1, true), {tup::fsmNoop, nullptr, nullptr, 0},
    {onFire, nullptr, nullptr, 0}, {onRestart, nullptr, nullptr, 0}, {tup::fsmNoop, nullptr, nullptr, 0}};
const EVN_ENTITY *const kTmrStates[] = {kRows};
const tup::FSM_STATE_TBL kTmrTable = {0x10, 0x10, kTmrStates};

class TmrTest : public TupTest {
protected:
    FSMCNTXT m{};
    TupTimer t{}, u{};
    void SetUp() override
    {
        TupTest::SetUp();
        fired.clear();
        m.staset = &kTmrTable;
        m.stastate = 0x10;
        for (TupTimer *x : {&t, &u}) {
            x->event = kEvFire;
            x->cntxt = &m;
        }
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            tup::tupTimerNotify();
    }
    // ticks until the first expiry, at most `limit`: how many it took (0: none came)
    int ticksToFire(int limit)
    {
        for (int i = 1; i <= limit; i++) {
            tup::tupTimerNotify();
            if (!fired.empty())
                return i;
        }
        return 0;
    }
};

TEST_F(TmrTest, ExpiresAfterItsTicks)
{
    struct Case {
        U32 ms;
        int ticks;
    } cases[] = {{0, 1}, {50, 1}, {99, 1}, {100, 2}, {1000, 11}, {5000, 51}, {51200, 513}, {60000, 601}};
    // started with the counter at N, a timer of ms expires at tick N + ms/100, which the
    // (ms/100 + 1)-th notify runs: ms/100 whole ticks after the start at least
    for (const Case &c : cases) {
        fired.clear();
        tup::tupStartTimer(&t, c.ms);
        EXPECT_EQ(ticksToFire(700), c.ticks) << c.ms;
        EXPECT_EQ(t.id, tup::kTmrStopped);
        EXPECT_EQ(t.tqExpire, 0);
    }
}

TEST_F(TmrTest, SecondsExpireAfterTenTicksEach)
{
    for (U32 n : {1u, 2u, 15u, 60u}) {
        fired.clear();
        ticks(1); // the tick counter stands at an arbitrary place
        tup::tupStartTimer(&t, n * 1000);
        ticks(static_cast<int>(10 * n));
        EXPECT_TRUE(fired.empty()) << n;
        ticks(1);
        EXPECT_EQ(fired.size(), 1u) << n;
    }
}

TEST_F(TmrTest, SixtySecondsStayInTheirSlotOverTheFirstTurn)
{
    tup::tupStartTimer(&t, 60000); // tick 600: slot 88, passed at tick 88 without firing
    ticks(600);
    EXPECT_TRUE(fired.empty());
    ticks(1);
    EXPECT_EQ(fired, std::vector<U16>{600});
}

TEST_F(TmrTest, RunningTimerRestartsFromNow)
{
    tup::tupStartTimer(&t, 1000);
    ticks(5);
    tup::tupStartTimer(&t, 1000);
    ticks(10);
    EXPECT_TRUE(fired.empty());
    ticks(1);
    EXPECT_EQ(fired, std::vector<U16>{15});
    ticks(20);
    EXPECT_EQ(fired.size(), 1u); // in its slot once
}

TEST_F(TmrTest, StoppingStopsOnlyARunningTimer)
{
    tup::tupStartTimer(&t, 300);
    tup::tupStartTimer(&u, 300); // the same slot, after t
    tup::tupStopTimer(&t);
    EXPECT_EQ(t.id, tup::kTmrStopped);
    EXPECT_EQ(t.tqExpire, 0);
    EXPECT_EQ(t.next, nullptr);
    TupTimer before = t;
    tup::tupStopTimer(&t); // stopped: untouched
    EXPECT_EQ(memcmp(&before, &t, sizeof t), 0);
    TupTimer never{}; // never started: untouched as well
    never.tqExpire = 7;
    tup::tupStopTimer(&never);
    EXPECT_EQ(never.tqExpire, 7);
    EXPECT_EQ(never.id, 0u);
    ticks(4);
    EXPECT_EQ(fired.size(), 1u); // u alone
}

TEST_F(TmrTest, SixteenBitWrapKeepsTimersRight)
{
    tup::tupTimerQcp.nxtEnt = 65530;
    tup::tupStartTimer(&t, 2000); // expiry 65550 mod 65536 = 14
    EXPECT_EQ(t.tqExpire, 14);
    ticks(20);
    EXPECT_TRUE(fired.empty());
    ticks(1);
    EXPECT_EQ(fired, std::vector<U16>{14});
}

TEST_F(TmrTest, TimerStartedByAnExpiryFiresNoEarlierThanTheNextTick)
{
    again = &u;
    for (U32 ms : {0u, 50u}) {
        fired.clear();
        againMs = ms;
        t.event = kEvRestart;
        tup::tupStartTimer(&t, 100);
        ticks(2);
        EXPECT_EQ(fired.size(), 1u) << ms; // t; u waits for the next tick
        U16 at = fired[0];
        ticks(1);
        ASSERT_EQ(fired.size(), 2u) << ms;
        EXPECT_EQ(fired[1], at + 1) << ms;
    }
}

TEST_F(TmrTest, ExpiryStoppingALaterTimerOfItsSlot)
{
    // t's expiry (kEvRestart) restarts u, which was due at the same tick behind it
    again = &u;
    againMs = 200;
    t.event = kEvRestart;
    tup::tupStartTimer(&t, 100);
    tup::tupStartTimer(&u, 100);
    ticks(2);
    EXPECT_EQ(fired.size(), 1u); // u moved on before its turn came
    ticks(3);
    EXPECT_EQ(fired.size(), 2u);
}

} // namespace
} // namespace tuptest
