// Task timers on the booted kernel and the virtual clock: every cell of the state table, and
// the races the table is there for.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/clock.h"
#include "rko/gptim.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/timer.h"

namespace {

// Runs task timers on a booted kernel under a virtual clock and checks the state, lists and
// notifications that result. Test bodies run inside a task "t1", which owns the timers, and each
// expiry reaches note(), which records it and may call a hook to act from within the notification.
// State seen inside a body is that before the task has handled its queued timer elements; state
// seen after in_task() is that once they were handled. The table test forces a state and raises
// one event, the race tests use ordinary calls and exact tick counts, and the misuse tests expect
// the caller to be held.
struct Note {
    GPTIMER *timer;
    void *key;
    UINT32 tick;
};
// Global because the notification is a plain function and can't capture the test's locals. SetUp
// empties it, so the counts start from zero in each test.
std::vector<Note> g_notes;
// Lets a test call the timer functions from inside a notification. The hooks may capture locals of
// the test by reference, so TearDown drops the hook before the kernel is taken down.
std::function<void(GPTIMER *)> g_on_fire;
void note(GPTIMER *t, void *key)
{
    // Recorded before the hook runs, so a hook that looks at g_notes.size() already counts the
    // current expiry: it sees 1 during the first.
    g_notes.push_back({t, key, timer_get_ticks(nullptr)});
    if (g_on_fire)
        g_on_fire(t);
}

class TimerTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        g_notes.clear();
        g_on_fire = nullptr;
    }
    void TearDown() override
    {
        g_on_fire = nullptr;
        kfx::KernelTest::TearDown();
    }
    // The task runs the body and then goes on to handle what the body queued. If the kernel holds
    // the task in the middle of the body, run() still returns, and statements after the offending
    // call have not been executed.
    void in_task(std::function<void()> body)
    {
        kfx::spawn_fn("t1", 10, std::move(body));
        kfx::run();
    }
    // The system list links the shared parts of the timers, not the timers themselves, so the
    // address of t->shared is what has to be compared.
    bool running(GPTIMER *t)
    {
        for (void *e = rkoctx.rkogptim->systimers.head; e != nullptr;
             e = static_cast<GPTSHARED *>(e)->running.flink)
            if (e == &t->shared)
                return true;
        return false;
    }
    static GPTUSER *user() { return static_cast<GPTUSER *>(kfx::task("t1")->tcblib.gptuser); }
    // Works for both lists of a task's timer record, the timers in use and the free ones, because
    // both are chained through the same links field.
    static bool on(GPLQ &q, GPTIMER *t)
    {
        for (void *e = q.head; e != nullptr; e = static_cast<GPTIMER *>(e)->links.flink)
            if (e == t)
                return true;
        return false;
    }
};

// ---- every cell of the state table --------------------------------------------------------

// What a cell does, as the table gives it: the next state (0: an error, the state kept and the
// caller held) and the action.
enum Act { NONE, START, RESTART, STOP, SAVE, SAVESTART, FIRED, DESTROY, DIE, ERROR };
// For an ERROR the zero in next is not compared; the test leaves before it gets there.
struct Cell {
    UINT32 next;
    Act act;
};
const Cell E = {0, ERROR};
// rows: STOPPED .. DESTROYING; columns: events 1 destroy .. 8 die message
const Cell kTable[7][8] = {
    {{8, DIE}, {2, START}, {1, NONE}, E, E, E, E, E},
    {{7, STOP}, {3, RESTART}, {5, STOP}, {2, FIRED}, {1, FIRED}, E, E, E},
    {{7, STOP}, {4, SAVE}, {5, STOP}, {3, NONE}, {3, NONE}, E, {2, NONE}, E},
    {{7, STOP}, {4, SAVE}, {5, STOP}, {4, NONE}, {4, NONE}, E, {2, SAVESTART}, E},
    {{7, NONE}, {6, SAVE}, {5, NONE}, {5, NONE}, {5, NONE}, {1, NONE}, {5, NONE}, E},
    {{7, NONE}, {6, SAVE}, {5, NONE}, {6, NONE}, {6, NONE}, {2, SAVESTART}, {6, NONE}, E},
    {E, E, E, {7, NONE}, {7, NONE}, {7, DESTROY}, {7, NONE}, {8, DIE}},
};

struct CellCase {
    UINT32 state, event;
};
void PrintTo(const CellCase &c, std::ostream *os) { *os << "state " << c.state << " event " << c.event; }

class TimerTable : public TimerTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(TimerTable, Cell)
{
    const UINT32 s = GetParam().state, ev = GetParam().event;
    // States and events count from 1, the array from 0. State 2 with event 2 reads kTable[1][1],
    // which is {3, RESTART}: the timer must end in state 3 and run with the new duration.
    const Cell want = kTable[s - 1][ev - 1];
    // Results are collected outside the body because an error cell holds the task there for good.
    // The flag returned then stays false and the other values keep their defaults.
    struct {
        bool returned = false, was_running = false, is_running = false, on_free = false;
        UINT32 after = 0, saved = 0, notes = 0;
        GPTMSG msg = {};
        GPTIMER *t = nullptr;
    } r;
    in_task([&] {
        GPTIMER *t = r.t = timer_create(&r, note);
        ASSERT_NE(t, nullptr);
        if (s != GPT_STOPPED) {  // a running timer stands behind every state but STOPPED
            timer_start(t, 500, GPT_ONESHOT);
            EXPECT_EQ(t->tmrstate, (UINT32)GPT_RUNNING);
        }
        // The state is written directly, which reaches a cell without passing through the events
        // that normally lead to it. The timer's queued elements aren't handled until the body
        // ends, so they can't disturb the cell.
        t->tmrstate = s;
        // The saved request equals the one the event would bring, so one check for 2000 covers
        // START, RESTART and SAVESTART alike.
        if (s == GPT_RES2START || s == GPT_STOP2START) {  // these states hold a saved request
            t->saved_duration = 2000;
            t->saved_type = GPT_PERIODIC;
        }
        // Taken after the setup and before the event, as the baseline for actions that must leave
        // the running list alone.
        r.was_running = running(t);
        GPTPARAM param = {2000, GPT_PERIODIC};
        switch (ev) {  // the calls raise their events; the others come from the kernel's side
        case GPT_EV_DESTROY: timer_destroy(t); break;
        case GPT_EV_START: timer_start(t, 2000, GPT_PERIODIC); break;
        case GPT_EV_STOP: timer_stop(t); break;
        default: gpt_event(t, ev, &param); break;
        }
        r.returned = true;
        // Everything is read before the body ends. Later the queued elements would move the timer
        // on, for example from state 7 to 8, and hide what this single event did.
        r.after = t->tmrstate;
        r.is_running = running(t);
        r.saved = t->saved_duration;
        r.notes = g_notes.size();
        r.msg = t->destmsg;
        r.on_free = on(user()->gpt_free, t);
    });
    // The caller must stay held in the call, with one log entry naming both numbers. The return
    // skips the checks below, whose values were never filled in.
    if (want.act == ERROR) {
        EXPECT_FALSE(r.returned);
        EXPECT_EQ(kfx::state_of("t1"), (UINT32)TASK_HOLDING);
        char text[80];
        snprintf(text, sizeof text, "event [0x%08X] in state [0x%08X]", ev, s);
        EXPECT_EQ(kfx::log_count(text, "gpta_error"), 1) << kfx::log_dump();
        return;
    }
    ASSERT_TRUE(r.returned) << kfx::log_dump();
    EXPECT_EQ(r.after, want.next);
    switch (want.act) {
    case START:
    case RESTART:
    case SAVESTART:
        EXPECT_TRUE(r.is_running);
        EXPECT_EQ(r.t->shared.duration, 2000u);
        break;
    case STOP:
        EXPECT_FALSE(r.is_running);
        break;
    // The new request is only noted down: the duration is saved, and the timer stays on or off the
    // running list as it was.
    case SAVE:
        EXPECT_EQ(r.saved, 2000u);
        EXPECT_EQ(r.is_running, r.was_running);
        break;
    // The state distinguishes the two expiry events, as event 4 leaves the timer running and event
    // 5 stops it. Both must notify exactly once.
    case FIRED:
        EXPECT_EQ(r.notes, 1u);
        break;
    // Destroying doesn't end the timer at once. A message with the die event, addressed to the
    // timer itself, is prepared, and the state stays at 7 until it arrives.
    case DESTROY:
        EXPECT_EQ(r.msg.gptimer, r.t);
        EXPECT_EQ(r.msg.event, (UINT32)GPT_EV_DIE);
        break;
    // A dead timer is back on the free list and its fired element has been given up.
    case DIE:
        EXPECT_TRUE(r.on_free);
        EXPECT_EQ(r.t->shared.fired, nullptr);
        break;
    default:
        EXPECT_EQ(r.is_running, r.was_running);
        EXPECT_EQ(r.notes, 0u);
        break;
    }
}

// Yields 7 x 8 = 56 cases. The dead state 8 has no row, so the loop stops at 7.
std::vector<CellCase> all_cells()
{
    std::vector<CellCase> v;
    for (UINT32 s = 1; s <= 7; s++)
        for (UINT32 e = 1; e <= 8; e++)
            v.push_back({s, e});
    return v;
}

INSTANTIATE_TEST_SUITE_P(States, TimerTable, ::testing::ValuesIn(all_cells()),
                         [](const auto &info) {
                             return std::string(gpt_state_name(info.param.state)) + "_event" +
                                    std::to_string(info.param.event);
                         });

// ---- the races the table absorbs -----------------------------------------------------------

TEST_F(TimerTest, OneShotFiresOnceAndMayStartAgain)
{
    GPTIMER *t = nullptr;
    int key = 0;
    in_task([&] {
        t = timer_create(&key, note);
        timer_start(t, 20, GPT_ONESHOT);
    });
    UINT32 t0 = timer_get_ticks(nullptr);
    // Only the first expiry starts the timer again, which gives notifications at 20 and 20 + 5 =
    // 25 ticks. The 40 ms leave enough time for an unwanted third one to show up.
    g_on_fire = [](GPTIMER *x) {
        if (g_notes.size() == 1)
            timer_start(x, 5, GPT_ONESHOT);
    };
    kfx::advance_ms(40);
    ASSERT_EQ(g_notes.size(), 2u) << kfx::log_dump();
    EXPECT_EQ(g_notes[0].tick - t0, 20u);
    EXPECT_EQ(g_notes[0].key, &key);
    EXPECT_EQ(g_notes[1].tick - t0, 25u);
    EXPECT_EQ(t->tmrstate, (UINT32)GPT_STOPPED);
}

TEST_F(TimerTest, StartWhileRunningRestartsWithTheNewDuration)
{
    GPTIMER *t = nullptr, *helper = nullptr;
    in_task([&] {
        t = timer_create(nullptr, note);
        helper = timer_create(nullptr, note);
        timer_start(t, 100, GPT_ONESHOT);
        timer_start(helper, 40, GPT_ONESHOT);
    });
    UINT32 t0 = timer_get_ticks(nullptr);
    // The helper expires at 40, when the other timer still has 60 ms to go, and restarts it with
    // 500. Its only expiry is then due at 40 + 500 = 540, and one at the old time of 100 would
    // make the count three.
    g_on_fire = [&](GPTIMER *x) {
        if (x == helper)
            timer_start(t, 500, GPT_ONESHOT);
    };
    kfx::advance_ms(41);
    EXPECT_EQ(t->tmrstate, (UINT32)GPT_RUNNING);
    kfx::advance_ms(600);
    ASSERT_EQ(g_notes.size(), 2u);
    EXPECT_EQ(g_notes[1].timer, t);
    EXPECT_EQ(g_notes[1].tick - t0, 540u);
}

TEST_F(TimerTest, StartDuringStopWaitsForTheConfirmation)
{
    GPTIMER *t = nullptr;
    std::vector<UINT32> states;
    in_task([&] {
        t = timer_create(nullptr, note);
        timer_start(t, 100, GPT_ONESHOT);
        timer_stop(t);
        // Both states are read before the stop is confirmed, so the second start can only be
        // saved. The confirmation is handled after the body, and the third state shows the saved
        // start taking effect.
        states.push_back(t->tmrstate);
        timer_start(t, 300, GPT_ONESHOT);
        states.push_back(t->tmrstate);
    });
    states.push_back(t->tmrstate);
    EXPECT_EQ(states, (std::vector<UINT32>{GPT_STOPPING, GPT_STOP2START, GPT_RUNNING}));
    // Counting begins after the confirmation: the timer fires at 300, and the stopped request for
    // 100 leaves no trace.
    UINT32 t0 = timer_get_ticks(nullptr);
    kfx::advance_ms(400);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0].tick - t0, 300u);
}

TEST_F(TimerTest, OnlyTheLastStartDuringARestartCounts)
{
    GPTIMER *t = nullptr;
    in_task([&] {
        t = timer_create(nullptr, note);
        timer_start(t, 100, GPT_ONESHOT);
        timer_start(t, 200, GPT_ONESHOT);  // RESTARTING
        timer_start(t, 300, GPT_ONESHOT);  // saved
        timer_start(t, 400, GPT_PERIODIC); // saved over it
        EXPECT_EQ(t->tmrstate, (UINT32)GPT_RES2START);
    });
    // Once the restart is confirmed, the saved request is used, and the last one has overwritten
    // the 300. Expiries at 400 and 800 show that its type was saved along with its duration.
    EXPECT_EQ(t->tmrstate, (UINT32)GPT_RUNNING);
    EXPECT_EQ(t->shared.duration, 400u);
    UINT32 t0 = timer_get_ticks(nullptr);
    kfx::advance_ms(800);
    ASSERT_EQ(g_notes.size(), 2u);
    EXPECT_EQ(g_notes[0].tick - t0, 400u);
    EXPECT_EQ(g_notes[1].tick - t0, 800u);
}

TEST_F(TimerTest, PeriodicExpiriesCoalesceWhileTheOwnerIsBusy)
{
    GPTIMER *t = nullptr;
    in_task([&] {
        t = timer_create(nullptr, note);
        timer_start(t, 10, GPT_PERIODIC);
    });
    // The board is not run while 35 ms pass: the ticks are taken together before the owner
    // gets the processor again.
    plat_clock_advance(35 * 1000000ull);
    // The expiries at 10, 20 and 30 ms arrive while the owner has not run, and are delivered as
    // one notification.
    kfx::run();
    EXPECT_EQ(g_notes.size(), 1u);
    // The period keeps its original grid: the next expiry comes at 40, only 5 ms on, and not a
    // full period after the late delivery at 35.
    kfx::advance_ms(5);
    EXPECT_EQ(g_notes.size(), 2u);  // the expiry at 40 ms
    kfx::advance_ms(10);
    EXPECT_EQ(g_notes.size(), 3u);
}

TEST_F(TimerTest, DestroyOfARunningTimerEndsAfterTwoElements)
{
    GPTIMER *t = nullptr;
    UINT32 free_before = 0;
    in_task([&] {
        t = timer_create(nullptr, note);
        timer_start(t, 100, GPT_ONESHOT);
        // Read after the creation, which takes a record off the free list, so the later difference
        // of one comes from the destroyed timer alone.
        free_before = user()->gpt_free.lcount;
        timer_destroy(t);
        EXPECT_EQ(t->tmrstate, (UINT32)GPT_DESTROYING);
        // The timer leaves the running list within the call itself, although its record is not
        // freed until the task has handled the queued elements.
        EXPECT_FALSE(running(t));
    });
    EXPECT_EQ(t->tmrstate, (UINT32)GPT_DEAD);
    EXPECT_EQ(user()->gpt_free.lcount, free_before + 1);
    EXPECT_TRUE(on(user()->gpt_free, t));
    EXPECT_FALSE(on(user()->timers, t));
    // Runs past the original expiry at 100 ms to show that a destroyed timer doesn't notify.
    kfx::advance_ms(150);
    EXPECT_TRUE(g_notes.empty());
    EXPECT_EQ(kfx::state_of("t1"), (UINT32)TASK_READY) << kfx::log_dump();
}

TEST_F(TimerTest, RecordsAreReusedAndTheThirtyThirdAddsARegion)
{
    auto regions = [] {
        int n = 0;
        // Region links are addresses, with 0 ending the list, and mrg_rgd_at turns each into a
        // descriptor. The comparison adds 1 for every allocated region named "TIMERS".
        RGDSPEC &g = rkoctx.rkomrg->rgdspec[MEM_TYPE_GENERAL];
        for (UINT32 a = g.aloclist.head; a != 0; a = mrg_rgd_at(a)->rgdflink)
            n += strcmp(mrg_rgd_at(a)->rgdname, "TIMERS") == 0;
        return n;
    };
    std::vector<int> seen;
    in_task([&] {
        std::vector<GPTIMER *> ts;
        for (int i = 0; i < 32; i++)
            ts.push_back(timer_create(nullptr, note));
        seen.push_back(regions());
        ts.push_back(timer_create(nullptr, note));
        seen.push_back(regions());
        EXPECT_EQ(user()->timers.lcount, 33u);
        EXPECT_EQ(user()->gptuser_id, GPTUSER_ID);
        // The 33rd timer opened a second region and left 31 spare records in it. The freed record
        // goes behind these, so the next 32 creations use up the 31 first and the last one gets
        // ts[5], without a third region.
        timer_destroy(ts[5]);  // STOPPED: dies at once, back behind the spare records
        EXPECT_EQ(user()->gpt_free.tail, ts[5]);
        GPTIMER *last = nullptr;
        for (int i = 0; i < 32; i++)
            last = timer_create(nullptr, note);
        EXPECT_EQ(last, ts[5]);
        seen.push_back(regions());
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 2}));
    // The task's timer record sits in the first region together with the first 32 timers, which is
    // why the size is the sum of both.
    RGD *first = mrg_rgd(user());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rgduser, sizeof(GPTUSER) + 32 * sizeof(GPTIMER));
}

// The number in kind picks the faulty call in the switch; log and func are the message text and
// the function that must have logged it.
struct MisuseCase {
    const char *what;
    int kind;
    const char *log, *func;
};
void PrintTo(const MisuseCase &c, std::ostream *os) { *os << c.what; }

class TimerMisuse : public TimerTest, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(TimerMisuse, LogsAndHolds)
{
    const MisuseCase &c = GetParam();
    bool returned = false;
    in_task([&] {
        // Each case starts with a good timer, so that the call under test differs from a correct
        // one in a single respect. The junk array is readable memory that holds no timer.
        GPTIMER *t = timer_create(nullptr, note);
        UINT32 junk[20] = {};
        switch (c.kind) {
        case 0: timer_start(t, 0, GPT_ONESHOT); break;
        case 1: timer_start(t, 10, 2); break;
        case 2: timer_stop(nullptr); break;
        case 3: timer_destroy(reinterpret_cast<GPTIMER *>(junk)); break;
        case 4: timer_create(nullptr, nullptr); break;
        // A stopped timer dies within timer_destroy, so the start meets state 8. The arguments are
        // in order, and the refusal therefore comes from gpt_event and not from timer_start.
        case 5: timer_destroy(t); timer_start(t, 10, GPT_ONESHOT); break;
        }
        returned = true;
    });
    // A misused call must not come back to its caller: the task is held inside it, and the line
    // after the switch is never reached.
    EXPECT_FALSE(returned);
    EXPECT_EQ(kfx::state_of("t1"), (UINT32)TASK_HOLDING);
    EXPECT_EQ(kfx::log_count(c.log, c.func), 1) << kfx::log_dump();
}

// The expected text for the foreign handle leaves out the address, as the junk array lies on the
// stack and its place isn't known beforehand.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimerMisuse,
    ::testing::Values(
        MisuseCase{"zero_duration", 0, "ZERO duration provided for timer context", "timer_start"},
        MisuseCase{"bad_type", 1, "invalid type [0x00000002] provided for timer context", "timer_start"},
        MisuseCase{"null_handle", 2, "invalid timer context [0x00000000] provided", "timer_stop"},
        MisuseCase{"foreign_handle", 3, "invalid timer context", "timer_destroy"},
        MisuseCase{"null_notification", 4, "NULL timer fired notification provided", "timer_create"},
        MisuseCase{"dead_timer", 5, "in invalid state [0x00000008]", "gpt_event"}),
    [](const auto &info) { return std::string(info.param.what); });

}  // namespace
