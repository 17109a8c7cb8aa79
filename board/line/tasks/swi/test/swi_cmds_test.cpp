// The console set "swi" on stand-in switch entry points: the switch state after disable and enable, the clock
// view, the capabilities header, and every command refusing on a snapshot.
#include <gtest/gtest.h>

#include <string>

#include "kcmdtest.h"
#include "linefx.h"
#include "rko/hwstream.h"
#include "rko/qe.h"
#include "rko/tsa.h"
#include "rko/tsi.h"
#include "swi.h"
#include "swi_ctl_task.h"

namespace {

using kcmdtest::Lines;

UINT32 g_state = 1;
void f_enable() { g_state = 1; }
void f_disable() { g_state = 2; }
// Source 8 has a name in the status view (H100_A), while 77 has none, so one reply covers both the
// named and the raw hex form.
UINT32 f_status(SWIX_QUERY_SWITCH_ARGS *a)
{
    a->state = g_state, a->clocksource = 8, a->network = 0, a->sec8ksource = 77;
    return 0;
}
// Echoes the clock type it was asked for, so the type line of the view shows what the command
// requested. Fields not written here keep what the caller put in them, and the "GOOD" of Netref 2
// comes from such a field.
UINT32 f_clock(UINT32 type, SWI_QUERY_CLOCK_ARGS *a, UINT32)
{
    a->clocktype = type, a->clocksource = 1, a->clockmode = 3, a->clockstatus_b = 2;
    return 0;
}
// Filled by position, so the entries must follow the member order of SWI_TSI_OPS; a member added
// in the middle of that struct would shift them.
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
    // A command that succeeds prints nothing, so an empty result is the success check here and in
    // the tests below.
    EXPECT_TRUE(cmd("[swi] disable").empty());
    Lines off = cmd("[swi] status");
    ASSERT_EQ(off.size(), 5u) << off.at(0) << " / " << off.back();
    EXPECT_EQ(off[0], "H.100/H.110 Switch State: DISABLED");
    EXPECT_EQ(off[1], "");
    EXPECT_EQ(off[2], "     Clock Source: H100_A      ");
    EXPECT_EQ(off[3], "          Network: 0");
    // 77 is 4 * 16 + 13, hence 0x4D, printed with eight digits because the source has no name.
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
    // rfind with position 0 can match only at the start of the line, so this tests the prefix and
    // leaves the number after it open.
    EXPECT_EQ(caps[10].rfind("numlocalstreams = ", 0), 0u);
}

TEST_F(SwiSet, AnEmptyPortTableIsCounted)
{
    Lines out = cmd("[swi] swiports");
    // Three heading lines, a blank one and the count: an empty table adds no rows between them.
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
    // The list runs enable before disable, so a disable that got through would have left 2 here.
    EXPECT_EQ(g_state, 1u);   // the disable never ran
    // a refused call prints the command's error and the code
    Lines reset = cmd("[swi] reset");
    ASSERT_GE(reset.size(), 1u);
    EXPECT_EQ(reset[0], "Error from swi_control_switch( RESET )");
}

} // namespace

namespace {

using kcmdtest::Lines;

// Four trunks: E1, E1, T1, J1.
UINT32 carriers(UINT8 *types, UINT32 size)
{
    // A buffer too short for the 20-byte record is refused before anything is written to it.
    if (size < 20)
        return 0x0E000009u;
    memset(types, 0, 20);
    const UINT8 modes[4] = {1, 1, 0, 0xA0};
    // Byte 0 holds the number of trunks and the modes start at byte 4, one byte per trunk; the
    // bytes between and after them stay zero from the memset.
    types[0] = 4;
    memcpy(types + 4, modes, 4);
    return 0;
}
const HWSTREAM_FRAMER_OPS kCarriers = {carriers, nullptr, nullptr, nullptr};

// The set on the switch layer and the TSI of the board (FPGA model, port registry).
class SwiLive : public kcmdtest::ConsoleTest {
protected:
    void sets() override
    {
        tsictx = nullptr;
        hwstream_framer_ops_install(&kCarriers);
        ASSERT_EQ(m8568_qe_init(), 0u);
        ASSERT_EQ(tsa_init(), 0u);
        swi_tsi_install(nullptr);
        swi_cmd_init();
    }
    void board() override
    {
        // Has to agree with the trunk count that carriers() reports.
        sysinfoGet()->layout.networks = 4;
    }
    // Brings the TSI up inside act(); every test calls this before its first command. A failed
    // assertion here leaves only this helper, not the test that called it.
    void up()
    {
        // Starts as a failure code, so the check below also fails if the action never ran.
        UINT32 st = 1;
        act([&] {
            st = linefx::tsi_up();
        });
        ASSERT_EQ(st, 0u) << kfx::log_dump();
    }
    void TearDown() override
    {
        hwstream_framer_ops_install(nullptr);
        kfx::KernelTest::TearDown();
    }
};

// The three heading lines of query and channels. Both print them even with nothing to list, so a
// result equal to kHead means that no connection or pattern was found.
const Lines kHead = {"------ Input ---------            ------ Output --------",
                     " Bus   Stream:Timeslot    Mode     Bus   Stream:Timeslot  Pattern",
                     "====== ===============  ========  ====== ===============  ======="};
Lines with_head(const Lines &rows)
{
    Lines l = kHead;
    l.insert(l.end(), rows.begin(), rows.end());
    return l;
}

TEST_F(SwiLive, ConnectionsPatternsAndTheirListings)
{
    up();
    EXPECT_TRUE(cmd("[swi] connect h 3 7 h 4 9").empty());
    EXPECT_TRUE(cmd("[swi] pattern h 5 10 0x5a").empty());
    EXPECT_TRUE(cmd("[swi] pattern l 72 3 0x11").empty());
    // The pattern driven onto H100 5:10 is read back from the same stream and timeslot, which
    // shows that it reached the bus model and not just the listing.
    EXPECT_EQ(cmd("[swi] sample h 5 10"), (Lines{"  sample(H100   - 5:10) >> [0x5A]"}));
    const std::string conn = "H100      3  :   7      CONNECT   H100      4  :   9      0x00";
    // A query names the output end: the connection from 3:7 is found under 4:9.
    EXPECT_EQ(cmd("[swi] query h 4 9"), with_head({conn}));
    EXPECT_EQ(cmd("[swi] query h 0 0"), kHead);
    EXPECT_EQ(cmd("[swi] channels"),
              with_head({conn, "                       PATTERN   H100      5  :  10      0x5A",
                         "                       PATTERN   LOCAL    72  :   3      0x11"}));
    EXPECT_TRUE(cmd("[swi] break h 5 10").empty());
    EXPECT_EQ(cmd("[swi] query h 5 10"), kHead);
    // H.100 has 32 data streams, so input stream 40 is out of range. An error from the switch
    // layer prints the failing call and its code, while a bad argument, as in the next check,
    // prints one line of usage and no code.
    EXPECT_EQ(cmd("[swi] connect h 40 7 h 4 9"),
              (Lines{"Error from swiMakeConnection", "ERROR [0x0E000002]"}));
    EXPECT_EQ(cmd("[swi] sample x 1 1"), (Lines{"ERROR: Expecting inbus of h|h100|l|local"}));
    EXPECT_TRUE(cmd("[swi] breakall").empty());
    // breakall has to clear the connection and the local pattern alike; the pattern on 5:10 was
    // already gone.
    EXPECT_EQ(cmd("[swi] channels"), kHead);
}

TEST_F(SwiLive, ClocksAndTheirErrors)
{
    up();
    // The arguments are checked from left to right: first the source, then, in the next two
    // commands, the fallback network and the output signals. None of the three gets as far as
    // changing the clock.
    EXPECT_EQ(cmd("[swi] clock net osc"), (Lines{"ERROR: Expecting NET=<network>"}));
    EXPECT_EQ(cmd("[swi] clock net=1 a - net"), (Lines{"ERROR: Expecting NET=<fallback network>"}));
    EXPECT_EQ(cmd("[swi] clock b=1 x"),
              (Lines{"ERROR: Expecting outsigs of -|a|b|2|4|8|ab|a2|a4|a8|b2|b4|b8|ab2|ab4|ab8"}));
    // Network 1 is the source, A the only clock driven, and network 2 the fallback. That fourth
    // argument is what turns "Auto Fallback" to ENABLED in the view below.
    EXPECT_TRUE(cmd("[swi] clock net=1 a - net=2").empty());
    EXPECT_EQ(cmd("[swi] getclock"),
              (Lines{"       Clock Type: H100", "     Clock Source: NETWORK     ", "          Network: 1",
                     "", "       Clock Mode: MASTER A", "    Auto Fallback: ENABLED",
                     "Fallback Occurred: NO", "   Clock Status A: UNKNOWN", "   Clock Status B: UNKNOWN",
                     "  Status Netref 1: UNKNOWN", "  Status Netref 2: UNKNOWN"}));
    EXPECT_EQ(tsictx->cfb.fallbackrole, CFB_ROLE_PRIMARY);
    EXPECT_TRUE(cmd("[swi] clock osc - - -").empty());
    EXPECT_EQ(tsictx->clock.fallback.source, 0u);   // auto fallback off
    // sc2 passes the argument check and is refused only by the clock configuration, hence the call
    // name and code.
    EXPECT_EQ(cmd("[swi] clock sc2 a"), (Lines{"Error from swiConfigBoardClock", "ERROR [0x0E000011]"}));
    EXPECT_TRUE(cmd("[swi] netref 2 nr1 20m").empty());
    EXPECT_EQ(cmd("[swi] netref 2 nr2"), (Lines{"Error from swiConfigNetrefClock", "ERROR [0x0E000003]"}));
    // The refused sc2 and nr2 commands left no trace: the clock is still the oscillator and NETREF
    // still the network set by the accepted netref command.
    EXPECT_EQ(cmd("[swi] status"),
              (Lines{"H.100/H.110 Switch State: ENABLED", "", "     Clock Source: INTERNAL OSC",
                     "          Network: 0", "    NETREF Source: NETWORK     "}));
}

TEST_F(SwiLive, PortsOfASlotATrunkAndASlotRange)
{
    up();
    // Each of these five commands is refused on its arguments and must not claim a port. The
    // listing after port 33 is opened proves it, with 127 of the 128 ports still free.
    EXPECT_EQ(cmd("[swi] port 5 h 3 *"), (Lines{"Error: timeslot * (HSL) only supported for E1|T1|J1 ports"}));
    EXPECT_EQ(cmd("[swi] port 7 e 2 4-9 56"), (Lines{"Error: <speed> not applicable to hyperchannels"}));
    EXPECT_EQ(cmd("[swi] port 8 e 3 * 64"), (Lines{"Error: <speed> not applicable to high speed link (HSL)"}));
    EXPECT_EQ(cmd("[swi] port 7 e 2 x-9"), (Lines{"Error: Unknown <slot> value [x-9] for port 7.",
                                                  "       Expecting numeric timeslot | range | *"}));
    EXPECT_EQ(cmd("[swi] port 9 e 1 5 32"), (Lines{"ERROR: Expecting speed of 64|56|48"}));
    EXPECT_TRUE(cmd("[swi] port 33 e 1 5").empty());
    Lines one = cmd("[swi] swiports");
    ASSERT_EQ(one.size(), 6u);
    // Slot 5 of trunk 1 goes out on local stream 0, and the port's own side takes slot 0 of stream
    // 72, the first one free.
    EXPECT_EQ(one[3], "  33 64 Kb  LOCAL    72  :   0      LOCAL     0  :   5");
    EXPECT_EQ(one[5], "127 ports not currently in use.");
    EXPECT_TRUE(cmd("[swi] port 7 e 2 4-9").empty());
    // The speed of a port that is already open cannot be changed this way; the listing below still
    // shows 64 Kb for port 33.
    EXPECT_EQ(cmd("[swi] speed 33 56"), (Lines{"Error from swiConfigLocalTimeslot", "ERROR [0x0E00000F]"}));
    // Rows come in port order, not in the order of opening. Slots 4 to 9 are six timeslots, so
    // port 7 takes 1 to 6 of stream 72, slot 0 being held by port 33. The hyperchannel counts as
    // one port: 128 - 2 = 126.
    EXPECT_EQ(cmd("[swi] swiports"),
              (Lines{"            ------ Input ---------  ------ Output --------",
                     "Port Speed   Bus   Stream:Timeslot   Bus   Stream:Timeslot",
                     "==== ====== ====== ===============  ====== ===============",
                     "   7 Hyper. LOCAL    72  :  1-  6       LOCAL     4  :  4-  9",
                     "  33 64 Kb  LOCAL    72  :   0      LOCAL     0  :   5", "",
                     "126 ports not currently in use."}));
}

TEST_F(SwiLive, EveryCommandRefusesOnASnapshot)
{
    up();
    snapshot(true);
    for (const char *c :
         {"[swi] clock osc -", "[swi] netref 1 nr1", "[swi] connect h 1 1 h 2 2", "[swi] pattern h 1 1 5",
          "[swi] break h 1 1", "[swi] breakall", "[swi] sample h 1 1", "[swi] query h 1 1",
          "[swi] port 1 e 1 1", "[swi] speed 1 64", "[swi] channels"})
        EXPECT_EQ(cmd(c), (Lines{"Invalid command when analyzing snapshot."})) << c;
    // The snapshot has to end first, since channels itself refuses on one.
    snapshot(false);
    EXPECT_EQ(cmd("[swi] channels"), kHead);   // nothing was connected
}

} // namespace
