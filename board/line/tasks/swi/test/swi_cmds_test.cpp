// The console set "swi" on stand-in switch entry points: the switch state after disable and enable, the clock
// view, the capabilities header, and every command refusing on a snapshot.
#include <gtest/gtest.h>

#include <string>

#include "kcmdtest.h"
#include "rko/tsa.h"
#include "swi.h"
#include "swi_ctl_task.h"

namespace {

using kcmdtest::Lines;

UINT32 g_state = 1;
void f_enable() { g_state = 1; }
void f_disable() { g_state = 2; }
UINT32 f_status(SWIX_QUERY_SWITCH_ARGS *a)
{
    a->state = g_state, a->clocksource = 8, a->network = 0, a->sec8ksource = 77;
    return 0;
}
UINT32 f_clock(UINT32 type, SWI_QUERY_CLOCK_ARGS *a, UINT32)
{
    a->clocktype = type, a->clocksource = 1, a->clockmode = 3, a->clockstatus_b = 2;
    return 0;
}
const SWI_TSI_OPS kOps = {nullptr, nullptr, nullptr, nullptr, nullptr, f_enable, f_disable,
                          nullptr, f_status, nullptr, f_clock, nullptr, nullptr};

class SwiSet : public kcmdtest::ConsoleTest {
protected:
    void sets() override
    {
        ASSERT_EQ(tsa_init(), 0u);   // an empty port registry on this board
        swi_tsi_install(&kOps);
        swi_cmd_init();
    }
    void TearDown() override
    {
        swi_tsi_install(nullptr);
        kfx::KernelTest::TearDown();
    }
};

TEST_F(SwiSet, StatusFollowsEnableAndDisable)
{
    EXPECT_TRUE(cmd("[swi] disable").empty());
    Lines off = cmd("[swi] status");
    ASSERT_EQ(off.size(), 5u) << off.at(0) << " / " << off.back();
    EXPECT_EQ(off[0], "H.100/H.110 Switch State: DISABLED");
    EXPECT_EQ(off[1], "");
    EXPECT_EQ(off[2], "     Clock Source: H100_A      ");
    EXPECT_EQ(off[3], "          Network: 0");
    EXPECT_EQ(off[4], "    NETREF Source: [0x0000004D]");
    EXPECT_TRUE(cmd("[swi] enable").empty());
    EXPECT_EQ(cmd("[swi] status").at(0), "H.100/H.110 Switch State: ENABLED");
}

TEST_F(SwiSet, ClockAndCapsViews)
{
    Lines clk = cmd("[swi] getclock");
    ASSERT_EQ(clk.size(), 11u);
    EXPECT_EQ(clk[0], "       Clock Type: H100");
    EXPECT_EQ(clk[1], "     Clock Source: INTERNAL OSC");
    EXPECT_EQ(clk[3], "");
    EXPECT_EQ(clk[4], "       Clock Mode: MASTER A & B");
    EXPECT_EQ(clk[8], "   Clock Status B: UNKNOWN");
    EXPECT_EQ(clk[10], "  Status Netref 2: GOOD");
    Lines caps = cmd("[swi] caps");
    ASSERT_GE(caps.size(), 11u);
    EXPECT_EQ(caps[0], "H.100/H.110 Switching Capabilities:");
    EXPECT_EQ(caps[1], std::string(79, '='));
    EXPECT_EQ(caps[10].rfind("numlocalstreams = ", 0), 0u);
}

TEST_F(SwiSet, AnEmptyPortTableIsCounted)
{
    Lines out = cmd("[swi] swiports");
    ASSERT_EQ(out.size(), 5u) << out.back();
    EXPECT_EQ(out[1], "Port Speed   Bus   Stream:Timeslot   Bus   Stream:Timeslot");
    EXPECT_EQ(out[3], "");
    EXPECT_EQ(out[4], "128 ports not currently in use.");
}

TEST_F(SwiSet, EveryCommandRefusesOnASnapshot)
{
    snapshot(true);
    for (const char *c : {"[swi] caps", "[swi] getclock", "[swi] enable", "[swi] disable",
                          "[swi] reset", "[swi] status", "[swi] swiports"})
        EXPECT_EQ(cmd(c), (Lines{"Invalid command when analyzing snapshot."})) << c;
    snapshot(false);
    EXPECT_EQ(g_state, 1u);   // the disable never ran
    // a refused call prints the command's error and the code
    Lines reset = cmd("[swi] reset");
    ASSERT_GE(reset.size(), 1u);
    EXPECT_EQ(reset[0], "Error from swi_control_switch( RESET )");
}

} // namespace
