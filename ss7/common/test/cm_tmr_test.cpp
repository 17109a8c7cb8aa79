/*
 * Tests the cmfam timing wheel by starting timers, advancing the clock and reading back what the
 * expiry callback recorded. The 16-bit counter names the next tick to process, so a wait of 0
 * fires on the first tick and a wait of n on tick n + 1. Wheel::tick makes its wheel the current
 * one before each step, because the callback receives no pointer to it.
 */
#include "cmfam/cm_fam.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// cm_lib_test.cpp has types and a callback with these names but other members; the unnamed
// namespaces keep them apart if both are linked into one program.
struct Fired {
    PTR cb;
    S16 evnt;
    U16 tick; // the tick processed
};

struct Wheel {
    static constexpr U16 kSlots = 8;
    CmTqCp cp{0, kSlots};
    CmTqType tq[kSlots] = {};
    CmTimer timers[3];
    std::vector<Fired> fired;
    // Makes the callback start event 1 again, once.
    bool restart = false;
    Wheel() { cmInitTimers(timers, 3); }

    // cmPlcCbTq looks for a free entry among the three and fails if there is none; the entry
    // number passed here is 0 for every start.
    S16 start(S16 ev, U16 wait, PTR cb = 7)
    {
        CmTmrArg a{&cp, tq, timers, cb, ev, wait, 0, 3};
        return cmPlcCbTq(&a);
    }
    void stop(U8 n)
    {
        CmTmrArg a{&cp, tq, timers, 0, 0, 0, n, 3};
        cmRmvCbTq(&a);
    }
    void tick();
};

Wheel *cur;
void onExpiry(PTR cb, S16 ev)
{
    // The counter has already moved on when the callback runs, so the tick in hand is one less.
    // The cast keeps that right at the wrap: 0 - 1 becomes 65535.
    cur->fired.push_back({cb, ev, static_cast<U16>(cur->cp.nxtEnt - 1)});
    if (cur->restart && ev == 1) {
        // Cleared first, or each later expiry of event 1 would start it yet again.
        cur->restart = false;
        cur->start(1, 2, cb);
    }
}
void Wheel::tick()
{
    cur = this;
    cmPrcTmr(&cp, tq, onExpiry);
}

TEST(CmTmr, ExpiresOnTheExactTick)
{
    struct Case {
        U16 wait;
        int firesAfter; // ticks until it fires
    } cases[] = {{0, 1}, {1, 2}, {5, 6}, {8, 9}, {20, 21}};
    for (const Case &c : cases) {
        Wheel w;
        ASSERT_EQ(w.start(3, c.wait), ROK);
        for (int t = 1; t < c.firesAfter; t++)
            w.tick();
        EXPECT_TRUE(w.fired.empty()) << "wait " << c.wait;
        w.tick();
        ASSERT_EQ(w.fired.size(), 1u) << "wait " << c.wait;
        EXPECT_EQ(w.fired[0].evnt, 3);
        EXPECT_EQ(w.fired[0].cb, 7u);
        EXPECT_EQ(w.timers[0].tmrEvnt, CMFAM_TMR_FREE);
    }
}

// 65534 + 3 wraps to 1, and the fourth tick processed is 1, after 65534, 65535 and 0. This works
// because 65536 is a multiple of 8; with a slot count that does not divide it, slot numbers would
// jump at the wrap.
TEST(CmTmr, WrapOfTheTickCounterKeepsSlotsAligned)
{
    Wheel w;
    w.cp.nxtEnt = 65534;
    ASSERT_EQ(w.start(4, 3), ROK); // expires at tick 1 after the wrap
    for (int t = 0; t < 3; t++)
        w.tick();
    EXPECT_TRUE(w.fired.empty());
    w.tick();
    ASSERT_EQ(w.fired.size(), 1u);
    EXPECT_EQ(w.fired[0].tick, 1);
}

TEST(CmTmr, FullOwnerPlacesNothing)
{
    Wheel w;
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(w.start(static_cast<S16>(i), 2), ROK);
    EXPECT_EQ(w.start(9, 2), RFAILED);
    for (int t = 0; t < 3; t++)
        w.tick();
    ASSERT_EQ(w.fired.size(), 3u);
    for (const Fired &f : w.fired)
        EXPECT_NE(f.evnt, 9);
}

TEST(CmTmr, StopFreesAndLeavesOthers)
{
    Wheel w;
    w.start(1, 2);
    w.start(2, 2);
    w.start(3, 2);
    w.stop(1); // the middle one of the slot
    EXPECT_EQ(w.timers[1].tmrEvnt, CMFAM_TMR_FREE);
    w.stop(1); // a free entry is left alone
    w.stop(2); // the last one: the tail moves back
    // Both ends of the slot's list matter: a stale last pointer would link the next start behind
    // an entry that is already free.
    EXPECT_EQ(w.tq[2].last, &w.timers[0]);
    for (int t = 0; t < 3; t++)
        w.tick();
    ASSERT_EQ(w.fired.size(), 1u);
    EXPECT_EQ(w.fired[0].evnt, 1);
    EXPECT_EQ(w.tq[2].first, nullptr);
    EXPECT_EQ(w.tq[2].last, nullptr);
}

// Event 2 waits in the same slot while the callback for event 1 starts a timer, so the walk must
// survive a change to the wheel and still reach it.
TEST(CmTmr, ExpiryMayStartTheSameTimerAgain)
{
    Wheel w;
    w.restart = true;
    w.start(1, 0);
    w.start(2, 0);
    w.tick();
    ASSERT_EQ(w.fired.size(), 2u);
    EXPECT_EQ(w.fired[0].evnt, 1);
    EXPECT_EQ(w.fired[1].evnt, 2);
    w.tick();
    w.tick();
    EXPECT_EQ(w.fired.size(), 2u);
    w.tick(); // restarted at tick 1 with wait 2: expires at tick 3
    ASSERT_EQ(w.fired.size(), 3u);
    EXPECT_EQ(w.fired[2].tick, 3);
}

// Expiry ticks 0 and 8 share slot 0. Processing tick 0 must take out the second entry and leave
// the first as both head and tail.
TEST(CmTmr, LaterTurnsStayInTheirSlot)
{
    Wheel w;
    w.start(1, 8); // slot 0, expires at 8
    w.start(2, 0); // slot 0, expires at 0
    w.tick();
    ASSERT_EQ(w.fired.size(), 1u);
    EXPECT_EQ(w.fired[0].evnt, 2);
    EXPECT_EQ(w.tq[0].first, &w.timers[0]);
    EXPECT_EQ(w.tq[0].last, &w.timers[0]);
}

} // namespace
