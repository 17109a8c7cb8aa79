// The TSI clock paths on the FPGA model: clock-path words and their reports, refusals, the path
// switch that needs a present source, NETREF, fallback arming with the monitor's interrupt.
#include <string.h>

#include "linefx.h"
#include "plat/dev.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qz9_tsi.h"
#include "plat/tsi_model.h"
#include "rko/sysinfo.h"
#include "rko/tsi.h"

using linefx::in_task;

namespace {

class TsiClock : public linefx::LineTest {
protected:
    void SetUp() override
    {
        tsictx = nullptr;
        LineTest::SetUp();
        // Starts at 1, so SetUp cannot pass on a status that was never written.
        UINT32 st = 1;
        in_task([&] {
            st = sysi_init();
            if (st == 0)
                st = linefx::tsi_up();
        });
        ASSERT_EQ(st, 0u) << kfx::log_dump();
        tsi_set_fallback_entry(record_event);
        // The list is static and survives from test to test, so each test has to start by emptying
        // it.
        events().clear();
    }
    void TearDown() override
    {
        tsi_set_fallback_entry(nullptr);
        LineTest::TearDown();
    }
    // A function-local static, so that record_event, which has no object to work on, can reach the
    // same list as the tests.
    static std::vector<UINT32> &events()
    {
        static std::vector<UINT32> e;
        return e;
    }
    static void record_event(UINT32 event, UINT32) { events().push_back(event); }

    // Returns the clock-path word in use. The path bit of the control status register tells which
    // of the two registers that is, so a test need not know on which path a setting landed.
    static uint16_t active_word()
    {
        return plat_tsi_reg((plat_tsi_reg(TSI_REG_CONTROL_STATUS) & TSI_CS_PATH1) ? TSI_REG_CLOCK_PATH1
                                                                                : TSI_REG_CLOCK_PATH0);
    }
};

TEST_F(TsiClock, MainClockSettingsWriteTheirWordAndReportBack)
{
    struct Row {
        UINT32 source, outsigs, speed;
        uint16_t word;
        UINT32 rep_source, rep_mode;
    };
    // The top bits follow outsigs: the oscillator word 0x1000 becomes 0x9000 with outsigs 1 and
    // 0x5000 with outsigs 2. The report can differ from the request: a clock that is not driven is
    // reported as the oscillator with mode 0.
    const Row rows[] = {
        {SWI_CLK_OSC, 1, 0, 0x9000, SWI_CLK_OSC, 1},
        {SWI_CLK_NOT_DRIVEN, 0, 0, 0x0000, SWI_CLK_OSC, 0},
        {SWI_CLK_H100_A, 2, 0, 0x4004, SWI_CLK_H100_A, 2},   // B drives A's source: CT A from A
        {SWI_CLK_NETREF_1, 0, 1, 0x1300, SWI_CLK_NETREF_1, 0},
        {SWI_CLK_H100_B, 1, 0, 0x8008, SWI_CLK_H100_B, 1},
        {SWI_CLK_OSC, 2, 0, 0x5000, SWI_CLK_OSC, 2},
    };
    // The bus sources used in the rows must be running, since a path switch to a missing source
    // fails with 0x0E00000C.
    plat_tsi_set_bus_clock(PLAT_TSI_CLK_CTA, 1);
    plat_tsi_set_bus_clock(PLAT_TSI_CLK_CTB, 1);
    plat_tsi_set_bus_clock(PLAT_TSI_CLK_NETREF1, 1);
    // The rows run one after another on the same board, so each setting is also a switch away from
    // the previous one.
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "source " << r.source << " outsigs " << r.outsigs);
        UINT32 st = 1;
        SWI_QUERY_CLOCK_ARGS q;
        // Filled with 0xEE so that a field the report does not write fails its check.
        memset(&q, 0xEE, sizeof q);
        in_task([&] {
            st = tsi_cfgClock(r.source, 0, r.outsigs, r.speed, 0);
            tsi_getClockCfg(&q);
        });
        ASSERT_EQ(st, 0u) << kfx::log_dump();
        EXPECT_EQ(active_word(), r.word);
        EXPECT_EQ(q.clocksource, r.rep_source);
        EXPECT_EQ(q.clockmode, r.rep_mode);
        EXPECT_EQ(q.clocktype, 5u);
        // Four status fields of 2 add up to 8.
        EXPECT_EQ(q.clockstatus_a + q.clockstatus_b + q.clockstatus_netref1 + q.clockstatus_netref2, 8u);
        // The context keeps the source as requested, even where the report above translates it:
        // the second row stores SWI_CLK_NOT_DRIVEN but reports SWI_CLK_OSC.
        EXPECT_EQ(tsictx->clock.main.source, r.source);
    }
    EXPECT_EQ(sizeof(SWI_QUERY_CLOCK_ARGS), 44u);
}

TEST_F(TsiClock, RefusedSettingsAreLoggedAndChangeNothing)
{
    struct Row {
        UINT32 source, outsigs, speed;
        const char *text;
    };
    const Row rows[] = {
        {SWI_CLK_NETREF_2, 0, 0, " Netref2 not supported"},
        {17, 0, 0, " source [0x11] not supported"},
        {SWI_CLK_NETREF_1, 0, 3, " Unknown netref speed 3"},
        {SWI_CLK_OSC, 3, 0, " outsigs [0x3] not supported"},
    };
    // Taken once before the loop, so the comparison at the end covers the four refusals together.
    uint16_t p0 = plat_tsi_reg(TSI_REG_CLOCK_PATH0), p1 = plat_tsi_reg(TSI_REG_CLOCK_PATH1);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        UINT32 st = 0;
        in_task([&] { st = tsi_cfgClock(r.source, 0, r.outsigs, r.speed, 0); });
        EXPECT_EQ(st, 0x0E00000Bu);
        // The text is logged under tsi_setClock, while the error record names the entry point,
        // tsi_cfgClock. Both names matter when searching for a failure.
        EXPECT_EQ(kfx::log_count(r.text, "tsi_setClock"), 1) << kfx::log_dump();
        EXPECT_EQ(tsictx->error.last.ccode, 0x0E00000Bu);
        EXPECT_STREQ(tsictx->error.last.func_name, "tsi_cfgClock");
    }
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_PATH0), p0);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_PATH1), p1);
    // Still the oscillator that was in place after SetUp.
    EXPECT_EQ(tsictx->clock.main.source, SWI_CLK_OSC);
}

TEST_F(TsiClock, APathSwitchToAMissingSourceFailsAndKeepsTheSetting)
{
    UINT32 st = 0;
    uint16_t before = active_word();
    // With outsigs 0 the word for CT A is 0x2004, as the log line below shows. As CT A is silent,
    // the switch is given up and the former word stays active.
    in_task([&] { st = tsi_cfgClock(SWI_CLK_H100_A, 0, 0, 0, 0); });   // nobody drives CT A
    EXPECT_EQ(st, 0x0E00000Cu);
    EXPECT_EQ(active_word(), before);
    EXPECT_EQ(tsictx->clock.main.source, SWI_CLK_OSC);
    EXPECT_EQ(kfx::log_count("problem with the new config. new clockPath value = 0x2004", "tsi_cfgClock"), 1)
        << kfx::log_dump();
    // a trunk in sync can time the board, one out of sync cannot
    in_task([&] { st = tsi_cfgClock(SWI_CLK_NETWORK, 1, 0, 0, 0); });
    EXPECT_EQ(st, 0x0E00000Cu);
    // The model counts trunks from 0 while the driver counts networks from 1, so trunk 0 here is
    // network 1 in the next call.
    plat_tsi_set_trunk_sync(0, 1);
    in_task([&] { st = tsi_cfgClock(SWI_CLK_NETWORK, 1, 0, 0, 0); });
    EXPECT_EQ(st, 0u);
    // The oscillator's word without outputs has the same 0x1000, so the word alone does not show
    // that a trunk is the source; the network in the context does.
    EXPECT_EQ(active_word(), 0x1000);
    EXPECT_EQ(tsictx->clock.main.network, 1u);
}

TEST_F(TsiClock, NetrefOutputAndItsRefusals)
{
    UINT32 st[4] = {};
    in_task([&] {
        // The arguments are source, network, output and speed. NETREF 2 is refused with 0x0E000003
        // both as a source and as an output, and output 4 is refused with 0x0E00000B.
        st[0] = tsi_cfgNetref(SWI_CLK_NETREF_2, 0, 0, 0);
        st[1] = tsi_cfgNetref(SWI_CLK_NETWORK, 1, 2, 0);
        st[2] = tsi_cfgNetref(SWI_CLK_NETWORK, 1, 4, 0);
    });
    EXPECT_EQ(st[0], 0x0E000003u);
    EXPECT_EQ(st[1], 0x0E000003u);
    EXPECT_EQ(st[2], 0x0E00000Bu);
    // The NETREF field is still zero, so none of the three refusals reached the register.
    EXPECT_EQ(plat_tsi_reg(TSI_REG_H100_CLOCK) & 0x0700, 0);
    SYSCLK_SIG row{};
    in_task([&] {
        // Set before the call, because the signal row read after it is expected to carry this
        // frequency as its speed.
        sysinfoGet()->clock.netref_freq = 8000;
        st[3] = tsi_cfgNetref(SWI_CLK_NOT_DRIVEN, 2, 1, 0);
        row = sysinfoGet()->clock.signal[2];
    });
    EXPECT_EQ(st[3], 0u);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_H100_CLOCK) & 0x0700, 0x0400);
    EXPECT_EQ(tsictx->clock.netref.network, 2u);
    EXPECT_EQ(row.sig_dir, 2u);
    EXPECT_EQ(row.speed, 8000u);
}

TEST_F(TsiClock, FallbackFromH100AArmsTheMonitorAndInterrupt6FollowsAFailure)
{
    plat_tsi_set_bus_clock(PLAT_TSI_CLK_CTA, 1);
    UINT32 st = 1, fb = 1;
    // The main clock goes first: the fallback arms the monitor for the source the main clock runs
    // from at that moment.
    in_task([&] {
        st = tsi_cfgClock(SWI_CLK_H100_A, 0, 0, 0, 0);
        fb = tsi_cfgFallback(SWI_CLK_OSC, 0);
    });
    // Without CT A as the main source the checks below mean nothing, so the test stops here on
    // failure.
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(fb, 0u);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_INT_CONTROL), 0x0101);
    // The monitor interrupt is enabled, but the fallback bit is clear as nothing has failed yet.
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CONTROL_STATUS) & (TSI_CS_MON_INT | TSI_CS_FALLBACK), TSI_CS_MON_INT);
    // A clear mask bit in the PIC vector register lets the interrupt through.
    EXPECT_EQ(plat_reg_read32(M8568_CCSR_BASE + PIC_EI(M8568_EI_TSI) + PIC_VPR) & PIC_VPR_MSK, 0u);
    // Arming the fallback by itself sends one event, number 0, to the callback.
    EXPECT_EQ(events(), std::vector<UINT32>{0});
    EXPECT_EQ(tsictx->clock.fallback.source, SWI_CLK_OSC);
    EXPECT_FALSE(plat_tsi_irq());
    // CT A fails: the monitor flags it and raises the interrupt until written back after recovery
    plat_tsi_fail_clock(PLAT_TSI_CLK_CTA, 1);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_MONITOR), 0x0101);
    EXPECT_TRUE(plat_tsi_irq());
    // The clock recovers before the write-back. Recovery alone does not drop the flag; reading
    // 0x0101 and writing the same value back clears it, and the interrupt goes with it.
    plat_tsi_fail_clock(PLAT_TSI_CLK_CTA, 0);
    in_task([] {
        UINT16 v = 0;
        tsi_read(TSI_REG_CLOCK_MONITOR, &v, 1);
        tsi_write(TSI_REG_CLOCK_MONITOR, &v, 1);
    });
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_MONITOR), 0);
    EXPECT_FALSE(plat_tsi_irq());
    // CT B is not monitored with a main clock from CT A
    plat_tsi_fail_clock(PLAT_TSI_CLK_CTB, 1);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_MONITOR), 0);
    // source 0 turns auto fallback off
    in_task([&] { fb = tsi_cfgFallback(0, 0); });
    EXPECT_EQ(fb, 0u);
    EXPECT_EQ(tsictx->clock.fallback.source, 0u);
}

TEST_F(TsiClock, AFallbackWithAMainSourceItCannotWatchIsRefusedAndNotStored)
{
    plat_tsi_set_bus_clock(PLAT_TSI_CLK_CTA, 1);  // nothing else of the bus is needed
    // Put straight into the context, so that the check in tsi_cfgFallback is met without first
    // getting this source through tsi_cfgClock.
    tsictx->clock.main.source = SWI_CLK_SEC8K;
    UINT32 fb = 0;
    in_task([&] { fb = tsi_cfgFallback(SWI_CLK_OSC, 0); });
    EXPECT_EQ(fb, 0x0E000003u);
    // The refusal comes before the fallback source is stored and before an event is sent.
    EXPECT_EQ(tsictx->clock.fallback.source, 0u);
    EXPECT_TRUE(events().empty());
}

}  // namespace

namespace {

// Builds the message by which another board announces the clocks it drives: its id in four bytes,
// high byte first, then one bit per clock. Id 77 with CT A gives 0, 0, 0, 77 and the CT A bit,
// five bytes in all.
PLAT_LINE_MSG bus_clocks(uint32_t id, uint8_t clocks)
{
    PLAT_LINE_MSG m;
    // Clears the members and data bytes not assigned below.
    memset(&m, 0, sizeof m);
    m.type = PLAT_LINE_MSG_UNIT;
    m.slots = PLAT_TSI_BUS_CLOCKS;
    m.len = 5;
    m.data[0] = (uint8_t)(id >> 24), m.data[1] = (uint8_t)(id >> 16);
    m.data[2] = (uint8_t)(id >> 8), m.data[3] = (uint8_t)id;
    m.data[4] = clocks;
    return m;
}

TEST_F(TsiClock, AnotherBoardDrivesCtAUntilItFallsSilent)
{
    PLAT_LINE_MSG other = bus_clocks(77, 1u << PLAT_TSI_CLK_CTA), run = other;
    // Same payload, different slots value: if the model looked at the payload alone, this message
    // would start CT A and the first tsi_cfgClock would succeed.
    run.slots = PLAT_BUS_RUN(0, 0, 1);   // a bus run is the data path's, not a clock
    plat_tsi_bus_message(&run, 1000);
    UINT32 st = 0;
    in_task([&] { st = tsi_cfgClock(SWI_CLK_H100_A, 0, 0, 0, 0); });
    EXPECT_EQ(st, TSI_ERR_NO_SWITCH);   // nobody drives CT A yet
    plat_tsi_bus_message(&other, 1000);
    in_task([&] {
        st = tsi_cfgClock(SWI_CLK_H100_A, 0, 0, 0, 0);
        tsi_enableInterrupts(SWI_CLK_H100_A);
    });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(active_word(), 0x2004);
    // The times are in ms and a clock counts as alive for 250 ms after its last message. At 1200
    // the message of 1000 is 200 old. At 1400 it would be 400 old, so the one of 1200 is what
    // keeps CT A alive. At 1500 that one is 300 old and the monitor flags 0x0101.
    plat_tsi_bus_poll(1200);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_MONITOR), 0);
    plat_tsi_bus_message(&other, 1200);
    plat_tsi_bus_poll(1400);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_MONITOR), 0);
    // silent for more than 250 ms: the clock has stopped, the monitor flags it
    plat_tsi_bus_poll(1500);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK_MONITOR), 0x0101);
    EXPECT_TRUE(plat_tsi_irq());
    // Ends the other board's clocks in the model, so they do not carry on past this test.
    plat_tsi_bus_clocks_stop();
}

}  // namespace
