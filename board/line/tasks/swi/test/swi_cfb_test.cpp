// The clock-fallback machine on the TSI model, one case per role, driven the way the board
// drives it: clock failures of the model raise interrupt 6, whose handler triggers the clock-
// error event; the 100 ms poll runs on the board's timers; framer reports come as events 4/5.
// Each step checks the state, the clock now running, the monitored clock, interrupt 6 and the
// alarms raised, in order.
#include <string.h>

#include <string>
#include <vector>

#include "linefx.h"
#include "plat/dev.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qz9_tsi.h"
#include "plat/tsi_model.h"
#include "rko/klog.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/tsi.h"

using linefx::in_task;

namespace {

// Comparison covers all three fields, so two alarms with the same text but another severity or
// number count as different.
struct Alarm {
    std::string text;
    UINT32 severity, number;
    bool operator==(const Alarm &o) const
    {
        return text == o.text && severity == o.severity && number == o.number;
    }
};
// Lets a failed comparison print alarms in the form the tables use, with the number in hex; the
// stream is set back to decimal for whatever is printed next.
std::ostream &operator<<(std::ostream &os, const Alarm &a)
{
    return os << "{\"" << a.text << "\", " << a.severity << ", 0x" << std::hex << a.number
              << std::dec << "}";
}

// Global because the alarm hook is a plain function with no context argument. It collects alarms
// in the order raised and has to be emptied before each step that compares it.
std::vector<Alarm> g_alarms;
void record(const char *text, UINT32 severity, UINT32 number)
{
    g_alarms.push_back({text, severity, number});
}

enum Act {
    kStart,    // arm the fallback: tsi_cfgFallback (event 0)
    kFail,     // the model fails clock a (and leaves it failed)
    kGlitch,   // the model fails clock a and recovers it at once (the monitor keeps the flag)
    kRecover,  // the model recovers clock a
    kEvent,    // swi_clock_fallback_sem(a, b)
    kPoll,     // 110 ms pass
    kState,    // the state is forced to a (a state the tables do not expect)
    kMonitor,  // intControl is written with a (a stray clock error)
};

// Marks a column as not checked. It works for the source, intControl and interrupt columns only:
// the state and the alarms are compared at every step.
constexpr UINT32 kAny = 0xFFFFFFFFu;

// What `a` and `b` mean depends on the act: a clock, an event and its argument, a state or a
// register value. An empty alarm list is a real expectation, that the step raises nothing. A step
// with an empty `what` carries on the one before it.
struct Step {
    const char *what;
    Act act;
    UINT32 a, b;
    UINT32 state;     // fallbackState after the step
    UINT32 source;    // clock.main.source, kAny: not checked
    UINT32 intc;      // intControl, kAny: not checked
    UINT32 unmasked;  // interrupt 6 unmasked (1) or masked (0), kAny: not checked
    std::vector<Alarm> alarms;
};

// The first three numbers go to tsi_cfgClock and the next two to tsi_cfgFallback when the kStart
// step runs. The role follows from them: CT A as main source with nothing driven gives a slave,
// with outsigs 2 a secondary master, and with outsigs 1 no valid role.
struct Case {
    const char *name;
    UINT32 main, net, outsigs, fb, fbnet;
    UINT32 role;
    std::vector<Step> steps;
};

const UINT32 CTA = PLAT_TSI_CLK_CTA, CTB = PLAT_TSI_CLK_CTB, TRUNK = PLAT_TSI_CLK_TRUNK;

const Alarm kSlaveRole{"CT Bus Clock Role: Slaved to CT Bus Clocks", 1, 0x140};
const Alarm kSecRole{"CT Bus Clock Role: Secondary CT Bus Master", 1, 0x140};
const Alarm kPrimRole{"CT Bus Clock Role: Primary CT Bus Master", 1, 0x140};
// The one role alarm with severity 3. The machine still reports state 1 after it, but later
// failures leave state and clock alone.
const Alarm kNoRole{"CT Bus Clock Role: Invalid Fallback Clock Config", 3, 0x140};
// Failures carry severity 2 and number 0x141, recoveries severity 1 and 0x142. The choice does not
// always follow the text: an unexpected event is reported with the recovery pair, an unexpected
// timer state with the failure pair.
Alarm fail(const char *t) { return Alarm{t, 2, 0x141}; }
Alarm rec(const char *t) { return Alarm{t, 1, 0x142}; }
const char *const kToOsc = "Secondary Clock Failure, fallback to Internal OSC";
const char *const kUnknownOsc = "Clock Fallback, unknown State, fallback to Internal OSC";
const char *const kTimerState = "Clock Fallback Timer, Unexpected State, stopping timer";
const char *const kRecoverState = "Clock Fallback, unknown State, Event=CT_CLOCK_RECOVER";
const char *const kPrimFail = "Primary Clock Failure, fallback to Secondary clock source";
const char *const kToSecCt = "Secondary Clock Failure, fallback to Secondary CT Clock";

// Steps build on each other, so one moved or inserted changes what the later ones should expect.
// In the first case CT A fails and the clock moves from source 8 to 9 (state 2); CT B fails and it
// drops to source 1 with interrupt 6 masked (state 3). From there only the poll can bring it back.
// After CT B recovers, the first poll still sees the flag left by the failure, and the second,
// finding none, returns to state 2 and unmasks the interrupt.
const Case kCases[] = {
    {"slave on CT A, fallback CT B", SWI_CLK_H100_A, 0, 0, SWI_CLK_H100_B, 0, CFB_ROLE_SLAVE,
     {
         {"start", kStart, 0, 0, 1, 8, 0x0101, 1, {kSlaveRole}},
         {"error without a flag", kEvent, 1, 0, 1, 8, 0x0101, kAny, {}},
         {"E1 in 1", kFail, CTA, 0, 2, 9, 0x0202, 1,
          {fail("Primary Clock Failure, fallback to Secondary clock")}},
         {"E1 in 2", kFail, CTB, 0, 3, 1, 0x0202, 0, {fail(kToOsc)}},
         {"E2 in 3", kPoll, 0, 0, 3, 1, 0x0202, 0, {}},
         {"E2 in 3 again", kPoll, 0, 0, 3, 1, 0x0202, 0, {}},
         {"E3 in 3", kRecover, CTB, 0, 3, 1, kAny, 0, {}},
         {"the flag of the failure", kPoll, 0, 0, 3, 1, 0x0202, 0, {}},
         {"", kPoll, 0, 0, 2, 9, 0x0202, 1,
          {rec("Secondary Clock Recovery, return to Secondary clock")}},
         {"no more polls", kPoll, 0, 0, 2, 9, kAny, kAny, {}},
         {"E2 in 2", kEvent, 2, 0, 2, 9, kAny, kAny, {fail(kTimerState)}},
         {"E3 in 2", kEvent, 3, 0, 2, 9, kAny, kAny, {fail(kRecoverState)}},
         {"E6", kEvent, 6, 0, 2, 9, kAny, kAny, {rec("Clock Slave SEM, Unexpected Event [0x6]")}},
         {"E1 in an unknown state", kState, 7, 0, 7, 9, kAny, kAny, {}},
         {"", kFail, CTB, 0, 3, 1, 0x0202, 0, {fail(kUnknownOsc)}},
         {"its poll exists and runs", kRecover, CTB, 0, 3, 1, kAny, kAny, {}},
         {"", kPoll, 0, 0, 3, 1, 0x0202, 0, {}},
         {"", kPoll, 0, 0, 2, 9, 0x0202, 1,
          {rec("Secondary Clock Recovery, return to Secondary clock")}},
     }},
    {"slave on CT A, fallback trunk 2", SWI_CLK_H100_A, 0, 0, SWI_CLK_NETWORK, 2, CFB_ROLE_SLAVE,
     {
         {"start", kStart, 0, 0, 1, 8, 0x0101, 1, {kSlaveRole}},
         {"E5", kEvent, 5, 2, 1, 8, 0x0101, 1, {}},
         {"E4", kEvent, 4, 2, 1, 8, 0x0101, 1, {}},
         {"E1 in 1", kFail, CTA, 0, 2, 4, 0x1010, 1,
          {fail("Primary Clock Failure, fallback to Secondary clock")}},
     }},
    {"slave whose fallback is not there", SWI_CLK_H100_A, 0, 0, SWI_CLK_NETREF_1, 0,
     CFB_ROLE_SLAVE,
     {
         {"start", kStart, 0, 0, 1, 8, 0x0101, 1, {kSlaveRole}},
         {"NETREF 1 fails, unmonitored", kFail, PLAT_TSI_CLK_NETREF1, 0, 1, 8, 0x0101, 1, {}},
         // the path switch to NETREF 1 does not happen: the clock stays, the error is raised
         {"E1 in 1", kFail, CTA, 0, 2, 8, 0x0101, 0,
          {fail("Primary Clock Failure, fallback to Secondary clock"),
           {"Error in Clock Fallback", 3, 0x141}}},
     }},
    {"secondary master: syncs to CT A, drives B, fallback trunk 2", SWI_CLK_H100_A, 0, 2,
     SWI_CLK_NETWORK, 2, CFB_ROLE_SECONDARY,
     {
         {"start", kStart, 0, 0, 1, 8, 0x0101, 1, {kSecRole}},
         {"E4 in 1", kEvent, 4, 2, 1, 8, 0x0101, 1, {}},
         {"E1 in 1", kFail, CTA, 0, 2, 4, 0x1010, 1,
          {fail("Primary Clock Failure, Mastering Secondary clock")}},
         {"E1 in 2", kGlitch, TRUNK, 0, 3, 1, 0, 1, {fail(kToOsc)}},
         {"E1 in 3 masks interrupt 6", kMonitor, 0x0101, 0, 3, 1, 0x0101, 0, {}},
         {"E5 in 3", kEvent, 5, 2, 3, 1, kAny, kAny, {}},
         {"E2", kEvent, 2, 0, 3, 1, kAny, kAny,
          {rec("Secondary Clock Master SEM, Unknown Event [0x2]")}},
         {"E5 in an unknown state", kState, 0, 0, 0, 1, kAny, kAny, {}},
         {"", kEvent, 5, 2, 3, 1, 0, 1, {fail(kUnknownOsc)}},
     }},
    {"secondary master whose fallback trunk goes", SWI_CLK_H100_A, 0, 2, SWI_CLK_NETWORK, 2,
     CFB_ROLE_SECONDARY,
     {
         {"start", kStart, 0, 0, 1, 8, 0x0101, 1, {kSecRole}},
         {"E5 in 1", kEvent, 5, 2, 1, 8, 0x0101, 1, {}},
         {"E1 in 1, trunk lost", kFail, CTA, 0, 3, 1, 0, 1,
          {fail("Primary Clock Failure, Mastering Secondary clock"), fail(kToOsc)}},
         {"E1 in an unknown state", kState, 9, 0, 9, 1, kAny, kAny, {}},
         {"", kMonitor, 0x0101, 0, 3, 1, 0, 1, {fail(kUnknownOsc)}},
     }},
    {"secondary master, fallback trunk lost in 2", SWI_CLK_H100_B, 0, 1, SWI_CLK_NETWORK, 3,
     CFB_ROLE_SECONDARY,
     {
         {"start", kStart, 0, 0, 1, 9, 0x0202, 1, {kSecRole}},
         {"E1 in 1", kFail, CTB, 0, 2, 4, 0x1010, 1,
          {fail("Primary Clock Failure, Mastering Secondary clock")}},
         {"E5 in 2", kEvent, 5, 3, 3, 1, 0, 1, {fail(kToOsc)}},
     }},
    {"primary master on trunk 1, fallback trunk 2, drives A", SWI_CLK_NETWORK, 1, 1,
     SWI_CLK_NETWORK, 2, CFB_ROLE_PRIMARY,
     {
         {"start", kStart, 0, 0, 1, 4, 0x1010, 1, {kPrimRole}},
         {"a trunk carrying neither clock", kEvent, 5, 3, 1, 4, 0x1010, 1, {}},
         {"E4 in 1", kEvent, 4, 1, 1, 4, 0x1010, 1, {}},
         {"E5 in 1", kEvent, 5, 1, 2, 4, 0x1010, 1, {fail(kPrimFail)}},
         {"E4 of the fallback in 2", kEvent, 4, 2, 2, 4, 0x1010, 1, {}},
         {"E4 in 2", kEvent, 4, 1, 1, 4, 0x1010, 1,
          {rec("Primary Clock Recovery, Returning to Primary clock source")}},
         {"E5 in 1 again", kEvent, 5, 1, 2, 4, 0x1010, 1, {fail(kPrimFail)}},
         {"E5 in 2", kEvent, 5, 2, 4, 9, 0x0202, 1,
          {fail("Secondary Clock Failure, fallback to Secondary CT Clock Ref")}},
         {"E5 in 4", kEvent, 5, 1, 4, 9, 0x0202, 1, {}},
         {"E4 in 4", kEvent, 4, 1, 4, 9, 0x0202, 1, {}},
         {"E2 in 4", kEvent, 2, 0, 4, 9, kAny, kAny, {fail(kTimerState)}},
         {"E3 in 4", kEvent, 3, 0, 4, 9, kAny, kAny, {fail(kRecoverState)}},
         {"E1 in 4", kFail, CTB, 0, 3, 1, 0x0202, 0,
          {fail("Secondary CT Bus Clock Failure, fallback to Internal OSC")}},
         {"E5 in 3", kEvent, 5, 1, 3, 1, kAny, 0, {}},
         {"E2 in 3", kPoll, 0, 0, 3, 1, 0x0202, 0, {}},
         {"E3 in 3", kRecover, CTB, 0, 3, 1, kAny, 0, {}},
         {"the flag of the failure", kPoll, 0, 0, 3, 1, 0x0202, 0, {}},
         {"", kPoll, 0, 0, 4, 9, 0x0202, 1,
          {rec("Secondary CT Clock Recovery, return to Secondary CT clock")}},
         {"E7", kEvent, 7, 0, 4, 9, kAny, kAny,
          {rec("Primary Clock Master SEM, Unknown Event [0x7]")}},
         {"a framer out of range", kEvent, 5, 17, 4, 9, kAny, kAny, {}},
     }},
    {"primary master: clock errors", SWI_CLK_NETWORK, 1, 1, SWI_CLK_NETWORK, 2,
     CFB_ROLE_PRIMARY,
     {
         {"start", kStart, 0, 0, 1, 4, 0x1010, 1, {kPrimRole}},
         {"E1 in 1", kGlitch, TRUNK, 0, 2, 4, 0x1010, 1, {fail(kPrimFail)}},
         {"E1 in 2", kGlitch, TRUNK, 0, 4, 9, 0x0202, 1, {fail(kToSecCt)}},
         {"E1 in an unknown state", kState, 6, 0, 6, 9, kAny, kAny, {}},
         {"", kGlitch, CTB, 0, 3, 1, 0, 0, {fail(kUnknownOsc)}},
     }},
    {"primary master whose fallback trunk is lost first", SWI_CLK_NETWORK, 1, 1,
     SWI_CLK_NETWORK, 2, CFB_ROLE_PRIMARY,
     {
         {"start", kStart, 0, 0, 1, 4, 0x1010, 1, {kPrimRole}},
         {"E5 of the fallback in 1", kEvent, 5, 2, 1, 4, 0x1010, 1, {}},
         {"E5 in 1", kEvent, 5, 1, 4, 9, 0x0202, 1, {fail(kPrimFail), fail(kToSecCt)}},
         {"E5 in an unknown state", kState, 8, 0, 8, 9, kAny, kAny, {}},
         {"", kEvent, 5, 1, 3, 1, 0, 1, {fail(kUnknownOsc)}},
     }},
    {"primary master on NETREF 1 driving B, clock error with the fallback trunk lost",
     SWI_CLK_NETREF_1, 0, 2, SWI_CLK_NETWORK, 2, CFB_ROLE_PRIMARY,
     {
         {"start", kStart, 0, 0, 1, 10, 0x0404, 1, {kPrimRole}},
         {"E5 of the fallback in 1", kEvent, 5, 2, 1, 10, 0x0404, 1, {}},
         {"E1 in 1", kFail, PLAT_TSI_CLK_NETREF1, 0, 4, 8, 0x0101, 1,
          {fail(kPrimFail), fail(kToSecCt)}},
     }},
    {"no role: syncs to CT A and drives A", SWI_CLK_H100_A, 0, 1, SWI_CLK_H100_B, 0,
     CFB_ROLE_NONE,
     {
         {"start", kStart, 0, 0, 1, 8, 0x0101, 1, {kNoRole}},
         {"failures are ignored", kFail, CTA, 0, 1, 8, 0x0101, 0, {}},
         {"", kEvent, 5, 1, 1, 8, kAny, kAny, {}},
     }},
};

// Reads the interrupt controller's own register, so it checks what the hardware model would
// deliver and not what the machine believes. The bit there is a mask: set means blocked, hence the
// inverted result.
UINT32 int6_unmasked()
{
    return (plat_reg_read32(M8568_CCSR_BASE + PIC_EI(M8568_EI_TSI) + PIC_VPR) & PIC_VPR_MSK) ? 0 : 1;
}

class SwiCfb : public linefx::LineTest {
protected:
    void SetUp() override
    {
        // This fixture is also set up repeatedly within one test, so the pointer may still refer
        // to the previous board's context; it is cleared before the new board starts.
        tsictx = nullptr;
        LineTest::SetUp();
        // Starts as a failure, so a task body that never ran cannot pass the check below.
        UINT32 st = 1;
        in_task([&] {
            st = sysi_init();
            // Four networks cover the highest trunk number, 3, that the cases configure.
            sysinfoGet()->layout.networks = 4;
            if (st == 0)
                st = linefx::tsi_up();
            // the switch task's clock-error event behind interrupt 6
            TASK_SQE *ev = rko_create_event(3, nullptr, [](void *) { swi_clock_fallback_sem(1, 0); });
            // Connects the error path: interrupt 6 triggers this event, which runs the machine
            // with event 1. A missing event is turned into status 1, because the check below looks
            // only at `st`.
            if (st == 0)
                st = ev != nullptr ? tdmclk_reg_errors(ev) : 1;
        });
        ASSERT_EQ(st, 0u) << kfx::log_dump();
        // Emptied and hooked up only once the board is running, so alarms from bring-up do not
        // count against the first step.
        g_alarms.clear();
        swi_cfb_set_alarm(record);
        // the other boards of the chassis drive both CT clocks and NETREF 1
        plat_tsi_set_bus_clock(CTA, 1);
        // Both CT clocks have to be present before a case starts, since the tables fail and
        // recover them one at a time and expect the other to be usable.
        plat_tsi_set_bus_clock(CTB, 1);
        plat_tsi_set_bus_clock(PLAT_TSI_CLK_NETREF1, 1);
        plat_tsi_set_trunk_sync(0, 1);
    }
    void TearDown() override
    {
        // The hook goes first, so nothing raised while the board is taken down reaches the
        // recorder.
        swi_cfb_set_alarm(nullptr);
        LineTest::TearDown();
    }

    // A failed ASSERT in here leaves only this function. The caller goes on to its own checks, so
    // one bad start can show up as several mismatches.
    void act(const Case &c, const Step &s)
    {
        switch (s.act) {
        // The main clock has to be configured before the fallback, because the fallback is
        // accepted or refused according to the main source. Both statuses start at 1, so a call
        // that did not happen reads as a failure.
        case kStart: {
            UINT32 st[2] = {1, 1};
            in_task([&] {
                st[0] = tsi_cfgClock(c.main, c.net, c.outsigs, 0, 1);
                st[1] = tsi_cfgFallback(c.fb, c.fbnet);
            });
            ASSERT_EQ(st[0], 0u) << kfx::log_dump();
            ASSERT_EQ(st[1], 0u);
            break;
        }
        case kFail: plat_tsi_fail_clock(s.a, 1); break;
        // No time passes between the two calls, so by the time the event runs the clock is good
        // again and only the kept flag tells of the failure.
        case kGlitch: plat_tsi_fail_clock(s.a, 1), plat_tsi_fail_clock(s.a, 0); break;
        case kRecover: plat_tsi_fail_clock(s.a, 0); break;
        case kEvent: in_task([&] { swi_clock_fallback_sem(s.a, s.b); }); break;
        // Past one 100 ms period and short of two, so a step covers one poll even with the 3 ms
        // added below. This is what lets the tables tell the first poll after a recovery from the
        // second.
        case kPoll: linefx::advance(110); break;
        // Changes the state alone: the clock source stays what it was, as the rows that force a
        // state expect. The step after it then shows how the machine leaves a state it does not
        // know.
        case kState: in_task([&] { swi_cfb_stateChg(s.a); }); break;
        case kMonitor:
            in_task([&] {
                // A single 16-bit register is written. In the secondary master cases CT A was left
                // failed and monitoring had been turned off with 0, so writing 0x0101 watches a
                // dead clock again and raises an error at once.
                UINT16 v = (UINT16)s.a;
                tsi_write(TSI_REG_INT_CONTROL, &v, 1);
            });
            break;
        }
        // Events are handled in task context, so the results are not there when the act returns.
        // Without this wait the checks would see the state from before the step.
        linefx::advance(3);   // the interrupt, its event and the machine run
    }
};

TEST_F(SwiCfb, EveryRowOfTheRoleTables)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh board, as the one before leaves failed clocks and a changed
        // state. The framework has already set one up, so the loop tears down first; the board of
        // the last case is left for the framework to take down.
        TearDown();
        SetUp();
        for (const Step &s : c.steps) {
            SCOPED_TRACE(s.what);
            g_alarms.clear();
            act(c, s);
            EXPECT_EQ(swi_cfb_getstate(), s.state);
            if (s.source != kAny) {
                EXPECT_EQ(tsictx->clock.main.source, s.source);
            }
            if (s.intc != kAny) {
                EXPECT_EQ(plat_tsi_reg(TSI_REG_INT_CONTROL), s.intc);
            }
            if (s.unmasked != kAny) {
                EXPECT_EQ(int6_unmasked(), s.unmasked);
            }
            // Compares the whole list, so a missing, extra or misordered alarm fails the step.
            // Order matters where one event moves two states, as when the primary master goes from
            // 1 straight to 4 and raises both failures.
            EXPECT_EQ(g_alarms, s.alarms);
        }
        // Checked once after all the steps, which also shows that no failure or recovery along the
        // way changed the role.
        EXPECT_EQ(swi_cfb_getrole(), c.role);
    }
}

TEST_F(SwiCfb, FramerReportsAndTheReconfigurationLog)
{
    // Both ends of the framer range are tried: 16 is kept, while 0 and 17 are refused. The main
    // source is a CT clock, so none of these reports moves the machine.
    in_task([] {
        tsi_cfgClock(SWI_CLK_H100_A, 0, 0, 0, 0);
        tsi_cfgFallback(SWI_CLK_NETREF_2, 0);
        swi_clock_fallback_sem(5, 3);
        swi_clock_fallback_sem(4, 16);
        swi_clock_fallback_sem(5, 17);
        swi_clock_fallback_sem(4, 0);
    });
    // framers 1..16 are kept; other numbers only log
    EXPECT_EQ(swi_cfb_framer_state(3), CFB_FRAMER_LOST);
    EXPECT_EQ(swi_cfb_framer_state(16), CFB_FRAMER_SYNC);
    EXPECT_EQ(swi_cfb_framer_state(17), 0u);
    EXPECT_EQ(kfx::log_count("framer number (17) out of range", "swi_clock_fallback"), 1);
    EXPECT_EQ(kfx::log_count("framer number (0) out of range", "swi_clock_fallback"), 1);
    // NETREF 2 cannot be set: the reconfiguration fails, is logged and raised
    plat_tsi_fail_clock(CTA, 1);
    linefx::advance(3);
    // The state advances even though the switch of clocks failed, so state and running source
    // disagree here: the machine says secondary while CT A is still the source.
    EXPECT_EQ(swi_cfb_getstate(), CFB_STATE_SEC);
    EXPECT_EQ(tsictx->clock.main.source, SWI_CLK_H100_A);
    // The log prints the status in decimal; 234881035 is 0x0E00000B.
    EXPECT_EQ(kfx::log_count("Error re-configuring clocks: 234881035", "swi_clock_fallback"), 1);
    // The three are the slave role announced at the start, the primary clock failure and, last,
    // the failed reconfiguration.
    ASSERT_EQ(g_alarms.size(), 3u);
    EXPECT_EQ(g_alarms[2], (Alarm{"Error in Clock Fallback", 3, 0x141}));
}

TEST_F(SwiCfb, AFallbackIsStoredOnlyWhenTheMainSourceCanHaveOne)
{
    UINT32 st = 0;
    in_task([&] {
        // A main source that is not driven leaves nothing to fall back from. The call is refused
        // as a whole: no source stored, no role chosen and no alarm raised.
        tsi_cfgClock(SWI_CLK_NOT_DRIVEN, 0, 0, 0, 0);
        st = tsi_cfgFallback(SWI_CLK_H100_B, 0);
    });
    EXPECT_EQ(st, 0x0E000003u);
    EXPECT_EQ(tsictx->clock.fallback.source, 0u);
    EXPECT_EQ(swi_cfb_getrole(), CFB_ROLE_UNINIT);
    EXPECT_TRUE(g_alarms.empty());
}

TEST_F(SwiCfb, WithoutAFallbackSourceNothingChanges)
{
    in_task([] {
        tsi_cfgClock(SWI_CLK_H100_A, 0, 0, 0, 0);
        tsi_cfgFallback(SWI_CLK_H100_B, 0);
        // Source 0 withdraws the fallback set just before. From here each event is ignored, the
        // start event and the framer reports included, which is why framer 1 still reads 0 at the
        // end.
        tsi_cfgFallback(0, 0);   // auto fallback off
        for (UINT32 e : {0u, 1u, 2u, 3u, 4u, 5u})
            swi_clock_fallback_sem(e, 1);
    });
    // A real clock failure on top of the events sent by hand: with no fallback source the board
    // stays on CT A.
    plat_tsi_fail_clock(CTA, 1);
    linefx::advance(3);
    EXPECT_EQ(swi_cfb_getstate(), CFB_STATE_NOT_CONFIGURED);
    EXPECT_EQ(swi_cfb_getrole(), CFB_ROLE_UNINIT);
    EXPECT_EQ(tsictx->clock.main.source, SWI_CLK_H100_A);
    EXPECT_EQ(swi_cfb_framer_state(1), 0u);
    // only the first start announced a role
    EXPECT_EQ(g_alarms, (std::vector<Alarm>{kSlaveRole}));
}

}  // namespace
