// The switch entry points on the TSI: output state, status, the clock entry points' argument
// checks and defaults, trunk lookups and the clock-fallback services.
#include <string.h>

#include "linefx.h"
#include "plat/regmap/qz9_tsi.h"
#include "plat/tsi_model.h"
#include "rko/sysinfo.h"
#include "rko/tsi.h"

using linefx::in_task;

namespace {

// Filled by the fallback callback that SetUp registers. It lives at namespace scope so that the
// callback can reach it without capturing anything.
std::vector<UINT32> g_events;

class SwiTsi : public linefx::LineTest {
protected:
    void SetUp() override
    {
        // Cleared before the base fixture runs, so that no context from an earlier test is picked
        // up by this one.
        tsictx = nullptr;
        LineTest::SetUp();
        // Starts at 1, so a task body that fails to run cannot pass for success.
        UINT32 st = 1;
        in_task([&] {
            st = sysi_init();
            // Set between sysi_init and tsi_up, so that tsi_up already runs with four networks in
            // the layout. The lookup test below finds trunk 1 and gets null for trunk 5.
            sysinfoGet()->layout.networks = 4;
            if (st == 0)
                st = linefx::tsi_up();
        });
        ASSERT_EQ(st, 0u) << kfx::log_dump();
        // The vector outlives a test, so it is emptied before the callback is hooked up; the tests
        // compare the whole list.
        g_events.clear();
        tsi_set_fallback_entry([](UINT32 e, UINT32) { g_events.push_back(e); });
    }
    void TearDown() override
    {
        // Unhooked before the base fixture goes down, so the callback does not stay registered
        // past this test.
        tsi_set_fallback_entry(nullptr);
        LineTest::TearDown();
    }
};

TEST_F(SwiTsi, OutputStateOfIdlePatternAndConnectedOutputs)
{
    // The 9 and 0xEE fills mark outputs the call leaves alone: the pattern byte must still be 0xEE
    // for an idle output and for a connected one.
    UINT32 st[3] = {9, 9, 9}, mode[3] = {9, 9, 9};
    UINT8 pat[3] = {0xEE, 0xEE, 0xEE};
    SWI_TERMINUS in[3];
    memset(in, 0xEE, sizeof in);
    in_task([&] {
        swi_send_pattern(0x5A, SWI_TERMINUS{0, 1, 2});
        swi_make_connection(SWI_TERMINUS{0, 3, 7}, SWI_TERMINUS{1, 2, 0});
        // A terminus is bus, stream, timeslot. Nothing was set on (0, 9, 9), so it reports mode 0
        // with a zeroed input terminus; the pattern output gives mode 1 and the connected one mode
        // 2.
        st[0] = swi_get_output_state(SWI_TERMINUS{0, 9, 9}, &mode[0], &pat[0], &in[0]);
        st[1] = swi_get_output_state(SWI_TERMINUS{0, 1, 2}, &mode[1], &pat[1], &in[1]);
        st[2] = swi_get_output_state(SWI_TERMINUS{1, 2, 0}, &mode[2], &pat[2], &in[2]);
    });
    EXPECT_EQ(st[0], 0u);
    EXPECT_EQ(mode[0], 0u);
    EXPECT_EQ(in[0].bus + in[0].stream + in[0].timeslot, 0u);
    EXPECT_EQ(pat[0], 0xEE);
    EXPECT_EQ(st[1], 0u);
    EXPECT_EQ(mode[1], 1u);
    EXPECT_EQ(pat[1], 0x5A);
    EXPECT_EQ(st[2], 0u);
    EXPECT_EQ(mode[2], 2u);
    EXPECT_EQ(in[2].stream, 3u);
    EXPECT_EQ(in[2].timeslot, 7u);
    EXPECT_EQ(pat[2], 0xEE);
    UINT32 bad = 0;
    // Bus 3 does not exist, and the bus code comes back as the return value. Index 0 can be reused
    // because its results were checked above.
    in_task([&] { bad = swi_get_output_state(SWI_TERMINUS{3, 0, 0}, &mode[0], &pat[0], &in[0]); });
    EXPECT_EQ(bad, 0x0E000004u);
}

TEST_F(SwiTsi, StatusEnableDisableAndLastError)
{
    SWIX_QUERY_SWITCH_ARGS q;
    UINT32 small = 0, ok = 1, dis = 1, last = 0;
    in_task([&] {
        // A length of 15 is refused with 0x0E000009, while the full structure size is accepted.
        small = swi_XGet_status(&q, 15);
        swi_disable_switch();
        dis = swi_XGet_status(&q, sizeof q);
        swi_enable_switch();
        // Despite its name this holds a state, not a status. q was filled while the switch was
        // disabled and enabling does not refresh it, so 2 is expected here while
        // tsictx->status.state has already gone back to 1.
        ok = q.state;
        // Stream 40 is past the last stream of bus 0, so this fails on purpose and leaves
        // 0x0E000002 for swi_get_last_error.
        swi_make_connection(SWI_TERMINUS{0, 40, 0}, SWI_TERMINUS{0, 0, 0});
        last = swi_get_last_error();
    });
    EXPECT_EQ(small, 0x0E000009u);
    EXPECT_EQ(dis, 0u);
    EXPECT_EQ(ok, 2u);
    EXPECT_EQ(tsictx->status.state, 1u);
    EXPECT_EQ(q.clocksource, SWI_CLK_OSC);
    EXPECT_EQ(last, 0x0E000002u);
    // These seven entry points answer 0x0E00000F, here with zero and null arguments.
    UINT32 ns[7] = {};
    in_task([&] {
        ns[0] = swi_make_framed_connection(SWI_TERMINUS{}, SWI_TERMINUS{});
        ns[1] = swi_get_timing_reference(0, 0, nullptr, 0);
        ns[2] = swi_config_stream_speed(0, 0);
        ns[3] = swi_get_stream_by_speed(0, nullptr, 0, nullptr);
        ns[4] = swi_get_driver_info(nullptr, 0);
        ns[5] = swi_call_driver(0, nullptr, 0, nullptr);
        ns[6] = swi_set_verify(1);
    });
    for (UINT32 v : ns)
        EXPECT_EQ(v, 0x0E00000Fu);
}

TEST_F(SwiTsi, BoardClockArgumentChecks)
{
    struct Row {
        // Filled by position: size, clock type, source, network, clock mode, autofallback, NETREF
        // speed, fallback source, fallback network. Nine 32-bit fields make the full size of 36.
        SWI_CLOCK_ARGS a;
        UINT32 code;
    };
    // Most rows spoil one field of a good request, and the two fallback rows also turn
    // autofallback on. In the first row a size of 8 covers just size and clock type, so the source
    // comes from the default and not from the 0 written there.
    const Row rows[] = {
        {{8, 5, 0, 0, 0, 0, 0, 0, 0}, 0x0E000011u},           // default source MVIP
        {{36, 5, 17, 1, 0, 0, 3, 1, 1}, 0x0E000011u},         // SC-Bus
        {{36, 5, 4, 9, 0, 0, 3, 1, 1}, 0x0E000012u},          // no stream serves network 9
        {{36, 5, 4, 0xFFFFFFFDu, 0, 0, 3, 1, 1}, 0x0E000012u}, // a wrapped framer-stream row
        {{36, 0, 1, 1, 0, 0, 3, 1, 1}, 0x0E000011u},          // clock type
        {{36, 5, 1, 1, 0x10, 0, 3, 1, 1}, 0x0E000011u},       // clock mode
        {{36, 5, 1, 1, 0, 2, 3, 1, 1}, 0x0E000011u},          // autofallback
        {{36, 5, 1, 1, 0, 0, 4, 1, 1}, 0x0E000013u},          // NETREF speed
        {{36, 5, 1, 1, 0, 1, 3, 6, 1}, 0x0E000011u},          // fallback source
        {{36, 5, 1, 1, 0, 1, 3, 4, 7}, 0x0E000012u},          // fallback network
        {{100, 5, 0, 1, 1, 0, 3, 1, 1}, 0u},                  // oscillator driving A
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "source " << r.a.clocksource << " size " << r.a.size);
        SWI_CLOCK_ARGS a = r.a;
        UINT32 st = 1;
        // Both paths are saved for each row, because either of them can be the active one and a
        // refused request must change neither.
        uint16_t p0 = plat_tsi_reg(TSI_REG_CLOCK_PATH0), p1 = plat_tsi_reg(TSI_REG_CLOCK_PATH1);
        in_task([&] { st = swi_config_board_clock(&a); });
        EXPECT_EQ(st, r.code) << kfx::log_dump();
        if (r.code != 0) {
            EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_PATH0), p0);
            EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_PATH1), p1);
        }
    }
    // One hit, from the row with source 17, which is 0x11. The defaulted source of the first row
    // is refused under a different number.
    EXPECT_EQ(kfx::log_count("Compatibility clock source [0x00000011] not supported", "swi_config_board_clock"), 1);
    // The last row, with size 100. The call cuts the caller's size down to the 36 bytes it knows,
    // so it writes to the structure passed in and needs a copy that is not const.
    SWI_CLOCK_ARGS big = rows[10].a;
    in_task([&] { swi_config_board_clock(&big); });
    EXPECT_EQ(big.size, 36u);
    EXPECT_EQ(tsictx->clock.main.outsigs, 1u);
}

TEST_F(SwiTsi, BoardClockReportAndNetref)
{
    SWI_QUERY_CLOCK_ARGS q;
    UINT32 st[5] = {};
    // The fields are size, network, NETREF output and speed. n2 asks for output 2 and is refused,
    // n0 names network 0, and n1 is good: network 2, output 1, speed 2, which ends up as 2048000
    // Hz. Its size of 100 is cut to 16.
    SWI_NETREF_CLOCK_ARGS n2 = {16, 1, 2, 0}, n0 = {16, 0, 1, 0}, n1 = {100, 2, 1, 2};
    UINT32 freq = 0;
    in_task([&] {
        // One byte short of the 44-byte report. The next call has the room but passes 0 as its
        // first argument and gets a different code.
        st[0] = swi_get_board_clock(5, &q, 43);
        st[1] = swi_get_board_clock(0, &q, 44);
        st[2] = swi_config_netref_clock(&n2);
        st[3] = swi_config_netref_clock(&n0);
        st[4] = swi_config_netref_clock(&n1);
        freq = sysinfoGet()->clock.netref_freq;
    });
    EXPECT_EQ(st[0], 0x0E000009u);
    EXPECT_EQ(st[1], 0x0E00000Bu);
    EXPECT_EQ(st[2], 0x0E000003u);
    EXPECT_EQ(st[3], 0x0E000012u);  // the NETREF source must name a trunk
    EXPECT_EQ(st[4], 0u) << kfx::log_dump();
    EXPECT_EQ(n1.size, 16u);
    EXPECT_EQ(freq, 2048000u);
    EXPECT_EQ(tsictx->clock.netref.source, SWI_CLK_NETWORK);
    EXPECT_EQ(tsictx->clock.netref.network, 2u);
}

TEST_F(SwiTsi, TrunkLookupsSkipTheFramerStreamsWrappedRows)
{
    SWIX_LOCAL_USAGE *u[4] = {};
    in_task([&] {
        u[0] = swi_find_localnet(1);
        // This is minus 3 as an unsigned number, the kind of network number a framer-stream row
        // carries. The lookup must not hand out such a row as a trunk.
        u[1] = swi_find_localnet(0xFFFFFFFDu);
        u[2] = swi_find_localnet(0);
        u[3] = swi_find_localnet(5);
    });
    ASSERT_NE(u[0], nullptr);
    EXPECT_EQ(u[0]->netnum, 1u);
    EXPECT_EQ(u[1], nullptr);
    EXPECT_EQ(u[2], nullptr);
    EXPECT_EQ(u[3], nullptr);
    UINT32 st = 0;
    SWI_LOCALSTREAM_ARGS a = {0, 5, 192};
    in_task([&] { st = swi_config_local_stream(&a, nullptr, 0); });
    EXPECT_EQ(st, 0x0E00000Bu);
}

TEST_F(SwiTsi, FallbackServicesAndTheCheckTimerEvents)
{
    in_task([] {
        swi_cfb_stateChg(3);
        swi_cfb_roleChg(2);
    });
    EXPECT_EQ(tsictx->cfb.fallbackState, 3u);
    EXPECT_EQ(tsictx->cfb.fallbackrole, 2u);
    UINT32 cleared[2] = {9, 9};
    // CT B runs and CT A does not, so the monitor set up for CT A below flags a failure at once.
    plat_tsi_set_bus_clock(PLAT_TSI_CLK_CTB, 1);
    in_task([&] {
        cleared[0] = swi_cfb_clr_clkmon();  // nothing flagged
        swi_cfb_cfgclkmon(SWI_CLK_H100_A, 0);
    });
    EXPECT_EQ(cleared[0], 0u);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_MONITOR), 0x0101);  // CT A is not driven
    in_task([] { swi_cfb_timer(nullptr, 0); });
    EXPECT_EQ(g_events, std::vector<UINT32>{2});
    in_task([] {
        UINT16 v = 0x0202;
        // The interrupt control is all that changes between the two timer calls. With 0x0202 in it
        // the same call reports event 3 instead of 2, and the list keeps both since it is not
        // cleared in between.
        tsi_write(TSI_REG_INT_CONTROL, &v, 1);
        swi_cfb_timer(nullptr, 0);
    });
    EXPECT_EQ(g_events, (std::vector<UINT32>{2, 3}));
    // CT A has to run again before the clear. swi_cfb_clr_clkmon then returns 1 and the monitor
    // reads 0, whereas the earlier call with nothing flagged returned 0.
    plat_tsi_set_bus_clock(PLAT_TSI_CLK_CTA, 1);
    in_task([&] { cleared[1] = swi_cfb_clr_clkmon(); });
    EXPECT_EQ(cleared[1], 1u);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_MONITOR), 0);
    SWI_CLOCK c;
    in_task([&] { swi_cfb_getclock(&c); });
    EXPECT_EQ(sizeof c, 64u);
    EXPECT_EQ(c.main.source, SWI_CLK_OSC);
}

}  // namespace
