// The "timer" and "pcmon" sets against a booted board; "timer" also against a snapshot, and
// "pcmon" refusing there.
#include <algorithm>

#include "kcmdtest.h"
#include "rko/gptim.h"
#include "rko/symtab.h"
#include "rko/timer.h"

// Types console commands at a booted board and compares the printed lines with the text expected.
// The fixture registers the two command sets and spawns a "ticker" task, which creates one running
// and one idle timer and leaves their addresses in the two globals. The tests read those globals
// to build the expected text, since the addresses differ between runs. Some commands are repeated
// with the snapshot switched on, and it has to be switched off again before live commands follow.
extern "C" UINT32 gptim_cmds(void);
extern "C" UINT32 pcmon_cmds(void);
void timer_cmds_make_timers(void);
extern GPTIMER *g_tick_timer;
extern GPTIMER *g_idle_timer;

namespace {

using kcmdtest::baddr;
using kcmdtest::fmt;
using kcmdtest::Lines;

// The timers are created from inside the task because a timer belongs to the task that creates it:
// "timers ticker" has to list both.
void ticker(void)
{
    timer_cmds_make_timers();
    kfx::serve();
}

class TimerSets : public kcmdtest::ConsoleTest {
protected:
    void sets() override
    {
        gptim_cmds();
        pcmon_cmds();
    }
    void board() override { kfx::spawn("ticker", ticker, 12); }
};

// Matches a whole line, wherever it stands in the output. The board's own ticks may add rows, so
// the position of a sampled row isn't fixed.
bool has(const Lines &l, const std::string &s) { return std::find(l.begin(), l.end(), s) != l.end(); }

// A command and its complete output, in order. An empty list means that the command must succeed
// silently.
struct Case {
    std::string line;
    Lines want;
};

TEST_F(TimerSets, Timers)
{
    // The expected texts below dereference the timers, so the test has to end here if the creation
    // failed.
    ASSERT_NE(g_tick_timer, nullptr);
    RKOGPTIM *g = rkoctx.rkogptim;
    UINT32 key = baddr(g_tick_timer), idle = baddr(g_idle_timer);
    const std::string head = "Owner    Timer Key  User Key   State      Duration   Type     Remaining";
    const std::string rule = "=====    ===== ===  ==== ===   =====      ========   ====     =========";
    // The idle timer is the one dumped in full: it was never started, so no field changes between
    // building the expected text and running the command.
    const Case cases[] = {
        {"[timer] gpt", {"ERROR: Expecting: gpt <timer address>"}},
        {"[timer] gpt x", {"Expecting address of TIMER (timer key)."}},
        {"[timer] gpt 0x7FFFFFF0", {"Unable to load memory from address 0x7FFFFFF0"}},
        {"[timer] timers nosuch", {"task [nosuch] does not exist."}},
        {"[timer] timers $spin", {"Task ($spin) has no timers defined."}},
        {fmt("[timer] gpt 0x%08X", idle),
         {fmt("----- Timer Control Context: 0x%08X [^GPT] -----", idle),
          fmt("links.flink: 0x%08X", baddr(g_idle_timer->links.flink)),
          fmt("links.blink: 0x%08X", baddr(g_idle_timer->links.blink)), "userkey    : 0x00000000",
          fmt("fired_notif: 0x%08X", baddr((void *)g_idle_timer->fired_notif)),
          "tmrstate   : STOPPED   ", "saved_dura : 0", "saved_type : ONE SHOT",
          fmt("dest.timer : 0x%08X", baddr(g_idle_timer->destmsg.gptimer)),
          fmt("dest.event : 0x%08X", g_idle_timer->destmsg.event), "duration   : 0",
          "type       : ONE SHOT", "run.flink  : 0x00000000", "run.blink  : 0x00000000",
          "time_remain: 0", fmt("fired event: 0x%08X", baddr(g_idle_timer->shared.fired)),
          fmt("stopped evt: 0x%08X", baddr(g_idle_timer->shared.stopped)),
          fmt("restart evt: 0x%08X", baddr(g_idle_timer->shared.restarted))}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;

    // Two heading lines, then one row per timer in order of creation.
    Lines out = cmd("[timer] timers ticker");
    ASSERT_EQ(out.size(), 4u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[0], head);
    EXPECT_EQ(out[1], rule);
    // Only the start of the row is compared, as the remaining time of a running timer depends on
    // the moment. The idle row ends in a fixed 0 and is compared whole.
    EXPECT_EQ(out[2].rfind(fmt("  ticker 0x%08X 0x00001234 RUNNING           100 PERIODIC ", key), 0), 0u)
        << out[2];
    EXPECT_EQ(out[3], fmt("  ticker 0x%08X 0x00000000 STOPPED             0 ONE SHOT          0", idle));

    out = cmd("[timer] active");
    ASSERT_GE(out.size(), 4u);  // the feeder's 1 ms timer and the ticker's
    EXPECT_EQ(out[0], "Duration   Type     Remaining  Fired      Stopped    Restarted ");
    // The order of the active timers isn't assumed. The row is recognised by its 100 ms duration
    // together with the address of the timer's own fired element.
    bool found = false;
    for (const std::string &l : out)
        found |= l.rfind("       100 PERIODIC ", 0) == 0 &&
                 l.find(fmt("0x%08X", baddr(g_tick_timer->shared.fired))) != std::string::npos;
    EXPECT_TRUE(found) << ::testing::PrintToString(out);

    // The idle timer isn't counted as active, which leaves the feeder's timer and the 100 ms one.
    out = cmd("[timer] info");
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[0], fmt("----- Timer Control: 0x%08X [!gpt] -----", baddr(g)));
    EXPECT_EQ(out[2], "  Hardware tick frequency  : 1 millisecs");
    EXPECT_EQ(out[4], "  Curr # of active timers  : 2");
}

TEST_F(TimerSets, TimerSnapshot)
{
    // These three commands print nothing that moves with time, so the live and the snapshot output
    // can be compared line by line.
    const std::string lines[] = {fmt("[timer] gpt 0x%08X", baddr(g_idle_timer)),
                                 "[timer] timers $spin", "[timer] timers nosuch"};
    for (const std::string &l : lines) {
        Lines live = cmd(l);
        snapshot(true);
        Lines snap = cmd(l);
        snapshot(false);
        EXPECT_EQ(snap, live) << l;
    }
    // This list holds the running timer, whose remaining time may differ, so only the number of
    // lines is checked: two headings and two timers.
    snapshot(true);
    Lines t = cmd("[timer] timers ticker");
    snapshot(false);
    EXPECT_EQ(t.size(), 4u);
    expect_all_returned();
}

// The tick's samples, the zoom area and the displays. Samples are fed by calling the tick with
// chosen addresses while the board stands still; sampling is then paused so that the displays
// see exactly those (the board's own ticks add samples at the host's addresses).
TEST_F(TimerSets, ProgramCounterMonitor)
{
    // Order matters: the first three refusals need a board where monitoring was never started, and
    // the zoom address is set before the start. 0x08000000 is the first address beyond the allowed
    // range.
    RKOGPTIM *g = rkoctx.rkogptim;
    const Case before[] = {
        {"[pcmon] stop", {"WARNING: PC Monitoring had not been started"}},
        {"[pcmon] show", {"ERROR: No samples have been recorded"}},
        {"[pcmon] zoom", {"ERROR: No ZOOM samples have been recorded"}},
        {"[pcmon] zoomaddr 0x08000000", {"ERROR: Zoom address must be from 0 to 0x07FFFFFF"}},
        {"[pcmon] zoomaddr here", {"ERROR: expecting a zoom region base address"}},
        {"[pcmon] zoomaddr 0x00012345", {}},
        {"[pcmon] start", {}},
    };
    for (const Case &c : before)
        EXPECT_EQ(cmd(c.line), c.want) << c.line;
    GPT_PCMON *m = g->pcmonArea;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(g->pcmonLive, m);
    // A bucket covers 0x1000 bytes, so 0x00012345 selects bucket 0x12 and the offset 0x345 is
    // dropped.
    EXPECT_EQ(m->zoomBucket, 0x12u);

    // Both addresses fall in bucket 0x12, which gets 600 + 200 = 800 samples, but in neighbouring
    // 8-byte zoom buckets, 0x12340 and 0x12348. The five samples at 0x08000000 lie past the last
    // bucket and count as overflows.
    for (int i = 0; i < 600; i++)
        gptsys_tick(0x00012344);
    for (int i = 0; i < 200; i++)
        gptsys_tick(0x0001234C);
    for (int i = 0; i < 5; i++)
        gptsys_tick(0x08000000);
    // Clearing the live pointer stops the sampling, while pcmonArea still refers to the counts for
    // the displays.
    g->pcmonLive = nullptr;  // paused
    UINT32 total = m->bucketSamples;
    ASSERT_GE(total, 800u);
    EXPECT_EQ(m->bucket[0x12], 800u + 0);
    EXPECT_EQ(m->zoomSamples, 800u);
    EXPECT_GE(m->bucketOflow, 5u);

    Lines out = cmd("[pcmon] show");
    // The percentage is cut to an integer and the bar has one '=' per percent up to 50. With a
    // total of 1000 it is 80, so the bar is 49 '=' and a closing '!'.
    UINT32 p = 800 * 100 / total;
    EXPECT_TRUE(has(out, fmt("00012000:00012FFF    800 %3u %s", p,
                             p > 50 ? (std::string(49, '=') + "!").c_str() : std::string(p, '=').c_str())))
        << ::testing::PrintToString(out);
    EXPECT_EQ(out[0], "Low     :High     Count  Percent of total CPU ");
    EXPECT_TRUE(has(out, fmt("WARNING: %u bucket overflows (PC out of range)", m->bucketOflow)));
    EXPECT_EQ(cmd("[pcmon] show 101"), (Lines{"ERROR: expecting a limit percentage from 0..100"}));
    // A limit of 0 filters nothing, so the output equals that of the plain command.
    EXPECT_EQ(cmd("[pcmon] show 0"), out);

    const Lines zoom_head = {
        "ZOOM area (address space 0x00012000..0x00012FFF):",
        "Low     :High     Count  Percent of ZOOM area CPU",
        "--------:-------- ------ --- ---------2---------4---------6---------8---------0"};
    // Zoom percentages are taken from the 800 zoom samples, and each '#' stands for two percent,
    // rounded down: 600 gives 75 and 37 marks, 200 gives 25 and 12. With a limit of 30 the second
    // bucket moves to the FILTERED line.
    const std::string low = "00012340:00012347    600  75 " + std::string(37, '#');
    const Case zooms[] = {
        {"[pcmon] zoom", {low, "00012348:0001234F    200  25 " + std::string(12, '#')}},
        {"[pcmon] zoom 30", {low, "FILTERED:            200  25 " + std::string(12, '#')}},
    };
    // The kernel's symbol list, when there is one, adds nothing to the displays: one line per
    // bucket.
    SYM_ENTRY b{const_cast<char *>("tsk_beta"), 9, 0x00012348, nullptr};
    // The list runs from tsk_alpha at 0x12000 to tsk_beta at 0x12348, so both symbols lie in the
    // zoomed area and the second starts exactly at a sampled bucket.
    SYM_ENTRY a{const_cast<char *>("tsk_alpha"), 10, 0x00012000, &b};
    const SYM_TABLE saved = rkoctx.rkoSymTab;
    for (bool symbols : {false, true}) {
        if (symbols) {
            rkoctx.rkoSymTab.symList = &a;
            rkoctx.rkoSymTab.numEntries = 2;
            // Shows that the lookup really finds a symbol for a sampled address; otherwise
            // unchanged displays would prove nothing.
            ASSERT_NE(SymTabLookupAddr(&rkoctx.rkoSymTab, 0x12344, nullptr), nullptr);
            EXPECT_EQ(cmd("[pcmon] show"), out);
        }
        for (const Case &c : zooms) {
            Lines want = zoom_head;
            want.insert(want.end(), c.want.begin(), c.want.end());
            EXPECT_EQ(cmd(c.line), want) << c.line << (symbols ? " (with symbols)" : "");
        }
    }
    // The entries are locals of this test, so the kernel's table must stop pointing at them before
    // they go out of scope.
    rkoctx.rkoSymTab = saved;

    // Live again: the warning; stop gives the counts.
    g->pcmonLive = m;
    out = cmd("[pcmon] zoom");
    EXPECT_EQ(out.back(), "WARNING: PC monitoring active... results skewed by command processing");
    // The expected counts are read from m after the stop, when ticks no longer add to them.
    out = cmd("[pcmon] stop");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], fmt("PC Monitoring STOPPED after %u total samples (%u zoom samples)",
                          m->bucketSamples, m->zoomSamples));
    EXPECT_EQ(g->pcmonLive, nullptr);
    EXPECT_EQ(cmd("[pcmon] zoomaddr off"), Lines{});
    EXPECT_EQ(cmd("[pcmon] zoom"), (Lines{"ERROR: No ZOOM area has been specified"}));

    snapshot(true);
    for (const char *l : {"[pcmon] start", "[pcmon] stop", "[pcmon] show"})
        EXPECT_EQ(cmd(l), (Lines{"Invalid command when analyzing snapshot."})) << l;
    // The live pointer is still null afterwards, so the refused start had no effect on the board.
    snapshot(false);
    EXPECT_EQ(g->pcmonLive, nullptr);
}

}  // namespace
