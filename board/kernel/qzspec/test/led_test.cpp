// Virtual LEDs on the LED panel: modes, blinking, the group numbers, the error mirrors and
// maps, progress and exception codes, and the "led" console set.
#include <string>
#include <vector>

#include "glue_fixture.h"
#include "rko/qzspec.h"
#include "rko/svcq.h"

namespace {

using glue::cpld;
using glue::set_cpld;
using Lines = std::vector<std::string>;

// Sets virtual LEDs through the driver and compares what it stores with what the panel model
// shows. A request passes through the LED's mode, then the maps and the owner of the face plate,
// before it reaches a lamp; a state can therefore be recorded while its lamp stays as it was.
// SetUp boots the kernel on the device models and then runs qzspec_init and led_init, so each test
// starts with the LEDs off. The panel helpers read the model afresh on each call. The later tests
// drive the same state through the "led" console commands.
class LedTest : public glue::GlueTest {
protected:
    void SetUp() override
    {
        glue::GlueTest::SetUp();
        ASSERT_EQ(qzspec_init(), 0u);
        ASSERT_EQ(led_init(), 0u);
    }
    static uint32_t sys() { return plat_led_panel().sys; }
    static uint8_t eth() { return plat_led_panel().eth; }
    static uint8_t trunk() { return plat_led_panel().trunk; }
};

TEST_F(LedTest, InitSetsTheModesAndEverythingOff)
{
    EXPECT_EQ(rkoctx.rkoled, &rkoled);
    // The table has 65 entries. Its two ends, 0 and 64, are not usable LEDs, and 32 to 47, which
    // include the Ethernet ones, start in external mode.
    for (UINT32 n = 0; n <= 64; n++) {
        UINT32 want = (n == 0 || n == 64) ? LED_MODE_NOT : (n >= 32 && n <= 47) ? LED_MODE_EXT
                                                                                  : LED_MODE_STD;
        EXPECT_EQ(rkoled.led[n].mode, want) << n;
        EXPECT_EQ(rkoled.led[n].state, 0u) << n;
    }
    EXPECT_EQ(rkoled.heartbeat, 4u);
    EXPECT_EQ(sys(), 0u);
}

TEST_F(LedTest, ModeRulesDecideWhatIsStoredAndShown)
{
    // The before state is applied in standard mode, then the mode is changed and the new state
    // applied; stored and lit are what must result.
    struct Row {
        UINT32 mode;
        UINT32 before, state;
        UINT32 stored;
        bool lit;
    };
    // A blinking state is stored with an extra field from bit 22 up: slow adds 0x00800000 (2) and
    // fast 0x00400000 (1), matching the two ticks and one tick that a phase lasts. Bit 31 is the
    // request to show a LED in spite of dark office, and it is stored too.
    const Row rows[] = {
        {LED_MODE_STD, 0, 1, 1, true},
        {LED_MODE_STD, 1, 0, 0, false},
        {LED_MODE_STD, 1, 2, 0x00800002, true},    // blinking later, the lamp as it was
        {LED_MODE_STD, 0, 3, 0x00400003, false},
        {LED_MODE_DARK, 0, 1, 1, false},           // dark office: off unless asked
        {LED_MODE_DARK, 0, 0x80000001, 0x80000001, true},
        {LED_MODE_DARK, 1, 0x80000002, 0x80800002, true},
        {LED_MODE_EXT, 0, 1, 1, false},            // stored only
        {LED_MODE_EXT, 1, 0, 0, true},
        {LED_MODE_NOT, 0, 1, 0, false},            // ignored
    };
    int i = 0;
    for (const Row &r : rows) {
        // Back to standard mode first, because the previous row may have left a mode in which the
        // before state would not reach the lamp.
        rko_led_mode(LED_HEARTBEAT, LED_MODE_STD);
        rko_led_set_exc(LED_HEARTBEAT, r.before);
        rko_led_mode(LED_HEARTBEAT, r.mode);
        rko_led_set_exc(LED_HEARTBEAT, r.state);
        EXPECT_EQ(led_state(LED_HEARTBEAT), r.stored) << "row " << i;
        EXPECT_EQ((sys() & QZ9_SYSLED_HEARTBEAT) != 0, r.lit) << "row " << i;
        i++;
    }
    rko_led_mode(LED_HEARTBEAT, 4);  // refused
    // The last row left the LED in this mode, so an unchanged value shows that mode 4 was not
    // taken.
    EXPECT_EQ(rkoled.led[LED_HEARTBEAT].mode, LED_MODE_NOT);
    rko_led_mode(65, LED_MODE_STD);
    rko_led_set_exc(65, 1);          // ignored without a report
    rko_led_set_exc(200, 1);
    // Out-of-range LED numbers leave no log entry, unlike the unknown mode in the next test.
    EXPECT_EQ(kfx::log_count("VLED"), 0);
}

TEST_F(LedTest, AnUnknownModeInTheTableIsLogged)
{
    // Written straight into the table, because rko_led_mode refuses unknown modes.
    rkoled.led[LED_BOOTING].mode = 7;
    rko_led_set_exc(LED_BOOTING, 1);
    EXPECT_EQ(kfx::log_count("VLED #12: unknown mode [0x00000007]", "rko_led_set_exc"), 1)
        << kfx::log_dump();
    // The state is stored even though the mode is unknown.
    EXPECT_EQ(led_state(LED_BOOTING), 1u);
}

// The booting LED's lamp over `ticks` ticks of 250 ms.
std::string lamp_over(int ticks, uint32_t bit)
{
    std::string s;
    for (int t = 0; t < ticks; t++) {
        // The time passed in starts again at 250 on each call and does not continue from the
        // previous one.
        rko_led_tick(250 * (t + 1));
        s += (plat_led_panel().sys & bit) ? '1' : '0';
    }
    return s;
}

TEST_F(LedTest, SlowBlinkIsHalfASecondOnAndOffUntilASteadyState)
{
    rko_led_set_exc(LED_BOOTING, LED_SLOW);
    EXPECT_EQ(led_state(LED_BOOTING), 0x00800002u);
    // From dark, the lamp changes at the second tick and then every second tick: off at 250 ms, on
    // at 500 and 750, off at 1000 and 1250.
    EXPECT_EQ(lamp_over(8, QZ9_SYSLED_BOOTING), "01100110");
    rko_led_set_exc(LED_BOOTING, LED_ON);
    EXPECT_EQ(led_state(LED_BOOTING), 1u);
    EXPECT_EQ(lamp_over(6, QZ9_SYSLED_BOOTING), "111111");
    // The second call restarted the time, so its six ticks end at 6 * 250 = 1500.
    EXPECT_EQ(rkoled.last_msecs, 1500u);
}

TEST_F(LedTest, FastBlinkTogglesEveryTickAndTheTimerTickLedEverySecond)
{
    rko_led_set_exc(LED_FLASHING, LED_FAST);
    // One tick per phase, so the lamp is already lit at the first tick.
    EXPECT_EQ(lamp_over(6, QZ9_SYSLED_FLASHING), "101010");
    rko_led_set_exc(LED_FLASHING, LED_OFF);
    // six ticks have passed: the timer-tick LED went on at the fourth
    EXPECT_EQ(led_state(LED_TIMERTICK), 1u);
    // These are ticks 7 to 16. The LED went on at tick 4, goes off at 8, on at 12 and off at 16,
    // so the tick count carries over between the calls although the milliseconds start again.
    EXPECT_EQ(lamp_over(10, QZ9_SYSLED_TIMERTICK), "1000011110");
}

TEST_F(LedTest, TasksSetLedsThroughTheSystemCall)
{
    kfx::spawn_fn("ledtask", 10, [] {
        rko_led_set(LED_BOOTING, LED_ON);
        // Bit 31 is lost on this path, whereas rko_led_set_exc keeps it, as the mode rules test
        // shows.
        rko_led_set(LED_ALL_FACEPLATE, 0x80000001);  // only the low four bits reach the driver
        rko_led_set(LED_MEMFULL, LED_SLOW);
    });
    kfx::run();
    // The memory-full LED is missing here because its slow blink starts from dark and is still in
    // that first phase.
    EXPECT_EQ(sys(), QZ9_SYSLED_BOOTING);
    // The face plate has six Ethernet lamps (0x3F) and four trunk lamps (0xF).
    EXPECT_EQ(eth(), 0x3F);
    EXPECT_EQ(trunk(), 0xF);
    EXPECT_EQ(led_state(LED_MEMFULL), 0x00800002u);
    EXPECT_EQ(kfx::log_count(""), 0) << kfx::log_dump();
}

TEST_F(LedTest, GroupNumbersReachAllSystemOrAllFacePlateLeds)
{
    rko_led_set_exc(LED_ALL_SYSTEM, 1);
    EXPECT_EQ(sys(), QZ9_SYSLED_ALL);
    rko_led_set_exc(LED_ALL_SYSTEM, 2);  // neither on nor off: nothing
    EXPECT_EQ(sys(), QZ9_SYSLED_ALL);
    rko_led_set_exc(LED_ALL_SYSTEM, 0);
    EXPECT_EQ(sys(), 0u);
    rko_led_set_exc(LED_ALL_FACEPLATE, 1);
    EXPECT_EQ(eth(), 0x3F);
    EXPECT_EQ(trunk(), 0xF);
    // With both handover bits clear the driver controls the Ethernet lamps; with them set, the
    // ports do.
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(ethLed)) & 0x21, 0);
    rko_led_set_exc(LED_ALL_FACEPLATE, 2);  // any other value: all dark, driven by the driver
    EXPECT_EQ(eth(), 0);
    EXPECT_EQ(trunk(), 0);
    // restore without maps: the Ethernet LEDs back to the ports, the trunks as last set
    rko_led_set_exc(LED_TRUNK1 + 2, LED_ON);
    // Sets what the ports themselves drive, which must become visible once restore hands the lamps
    // back.
    plat_led_panel_set_eth_signals(0x15);
    rko_led_set_exc(LED_ALL_FACEPLATE, LED_RESTORE);
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(ethLed)) & 0x21, 0x21);
    EXPECT_EQ(eth(), 0x15);
    // Trunk LED 3 is bit 2, so 1 << 2 gives 0x4.
    EXPECT_EQ(trunk(), 0x4);
}

TEST_F(LedTest, ErrorLedsAreMirroredWhereTheyAreMapped)
{
    struct Row {
        UINT32 vled;
        uint32_t sys_bit;
        uint8_t eth, trunk;  // panel bits of the mirrors
    };
    // The two mirrors are not in the same bit order: the log error is trunk bit 0 but Ethernet bit
    // 3.
    const Row rows[] = {{LED_MEMFULL, QZ9_SYSLED_MEMFULL, 0x02, 0x4},
                        {LED_PCIERR, QZ9_SYSLED_PCIERR, 0x04, 0x2},
                        {LED_LOGERR, QZ9_SYSLED_LOGERR, 0x08, 0x1},
                        {LED_MONTHRESH, QZ9_SYSLED_MONTHRESH, 0x01, 0x8}};
    ASSERT_EQ(rko_led_map(LED_MAP_ERRORS, LED_MAP_TRUNK), 0u);
    for (const Row &r : rows) {
        rko_led_set_exc(r.vled, LED_ON);
        // The error's own system LED lights as well; the mirror is an addition and not a
        // replacement.
        EXPECT_EQ(sys(), r.sys_bit) << r.vled;
        EXPECT_EQ(trunk(), r.trunk) << r.vled;
        rko_led_set_exc(r.vled, LED_OFF);
        EXPECT_EQ(trunk(), 0) << r.vled;
    }
    ASSERT_EQ(rko_led_map(LED_MAP_ERRORS, LED_MAP_ETH), 0u);
    for (const Row &r : rows) {
        rko_led_set_exc(r.vled, LED_ON);
        // Only Ethernet lamps 0 to 3 mirror errors, so lamps 4 and 5 are masked out.
        EXPECT_EQ(eth() & 0x0F, r.eth) << r.vled;
        rko_led_set_exc(r.vled, LED_OFF);
        EXPECT_EQ(eth() & 0x0F, 0) << r.vled;
    }
    // errors that are on follow a new map at once
    rko_led_set_exc(LED_LOGERR, LED_ON);
    ASSERT_EQ(rko_led_map(LED_MAP_ERRORS, LED_MAP_TRUNK), 0u);
    EXPECT_EQ(trunk(), 0x1);
    // Moving the errors to the trunks gives Ethernet lamps 0 to 3 back to the ports.
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(ethLed)) & QZ9_ETHLED_HANDOVER_0_3, QZ9_ETHLED_HANDOVER_0_3);
    ASSERT_EQ(rko_led_map(LED_MAP_ERRORS, LED_MAP_ETH), 0u);
    EXPECT_EQ(eth() & 0x0F, 0x08);
    // The trunk lamps no longer carry the errors and return to their own states, which are off
    // here.
    EXPECT_EQ(trunk(), 0);
    ASSERT_EQ(rko_led_map(LED_MAP_ERRORS, LED_MAP_NONE), 0u);
    EXPECT_EQ(ledMapErrors, 0u);
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(ethLed)) & QZ9_ETHLED_HANDOVER_0_3, QZ9_ETHLED_HANDOVER_0_3);
}

TEST_F(LedTest, TrunkLedsAreOnlyHeldWhileTheErrorsUseThem)
{
    rko_led_set_exc(LED_TRUNK1, LED_ON);
    EXPECT_EQ(trunk(), 0x1);
    ASSERT_EQ(rko_led_map(LED_MAP_ERRORS, LED_MAP_TRUNK), 0u);
    EXPECT_EQ(trunk(), 0);  // now the (no) errors show
    rko_led_set_exc(LED_TRUNK1 + 3, LED_ON);
    rko_led_set_exc(LED_TRUNK1, LED_OFF);
    // The hold word follows both requests while the lamps show errors: bit 3 is set for the fourth
    // trunk and bit 0 is cleared for the first, leaving 0x8.
    EXPECT_EQ(led_trunk_hold, 0x8u);
    EXPECT_EQ(trunk(), 0);
    ASSERT_EQ(rko_led_map(LED_MAP_ERRORS, LED_MAP_NONE), 0u);
    EXPECT_EQ(trunk(), 0x8);  // the held states
    rko_led_set_exc(LED_TRUNK1 + 4, LED_ON);  // 20-31 have no lamp
    EXPECT_EQ(trunk(), 0x8);
}

TEST_F(LedTest, EthernetVirtualLedsAreRecordedWhileTheDriverOwnsTheLamps)
{
    // Puts both groups of Ethernet lamps under the ports' control before any virtual LED is set.
    set_cpld(QZ9_CPLD_OFF(ethLed), QZ9_ETHLED_HANDOVER_0_3 | QZ9_ETHLED_HANDOVER_4_5);
    rko_led_set_exc(LED_ETH1SPEED, LED_ON);
    rko_led_set_exc(36, LED_ON);
    EXPECT_EQ(led_eth_hold, 0u);  // handed over: not even recorded
    rko_led_set_exc(LED_ALL_FACEPLATE, 0);  // the driver takes the face plate
    // led_init leaves these LEDs in external mode, where a state is stored without going any
    // further, so they need standard mode to reach the hold word.
    rko_led_mode(LED_ETH1SPEED, LED_MODE_STD);
    rko_led_mode(LED_ETH2ACTIV, LED_MODE_STD);
    rko_led_mode(36, LED_MODE_STD);
    rko_led_mode(37, LED_MODE_STD);
    rko_led_set_exc(LED_ETH1SPEED, LED_ON);   // Ethernet LED 3
    rko_led_set_exc(LED_ETH2ACTIV, LED_ON);   // Ethernet LED 0
    // Lamps 3 and 0 give 0x08 | 0x01.
    EXPECT_EQ(led_eth_hold, 0x09u);
    EXPECT_EQ(eth(), 0);                      // recorded, not shown
    rko_led_set_exc(36, LED_ON);              // Ethernet LED 5
    rko_led_set_exc(37, LED_ON);              // Ethernet LED 4
    // Lamps 4 and 5 are shown at once, unlike lamps 0 to 3, as long as no heartbeat map uses them.
    EXPECT_EQ(eth(), 0x30);
    rko_led_set_exc(37, LED_OFF);
    EXPECT_EQ(eth(), 0x20);
    ASSERT_EQ(rko_led_map(LED_MAP_HB, LED_MAP_ETH), 0u);
    rko_led_set_exc(37, LED_ON);              // the heartbeats own LEDs 4-5 now: held only
    // Mapping the heartbeats replaces the two lamps' own states, and both heartbeat LEDs are still
    // off.
    EXPECT_EQ(eth(), 0x00);
    EXPECT_EQ(led_eth_hold & 0x30, 0x30u);
    rko_led_set_exc(LED_HEARTBEAT, LED_ON);
    rko_led_set_exc(LED_TIMERTICK, LED_ON);
    // The heartbeat LED drives lamp 5 (0x20) and the timer-tick LED lamp 4 (0x10); switching the
    // first off leaves 0x10.
    EXPECT_EQ(eth(), 0x30);
    rko_led_set_exc(LED_HEARTBEAT, LED_OFF);
    EXPECT_EQ(eth(), 0x10);
    ASSERT_EQ(rko_led_map(LED_MAP_HB, LED_MAP_NONE), 0u);
    // Unmapping hands lamps 4 and 5 back to the ports.
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(ethLed)) & QZ9_ETHLED_HANDOVER_4_5, QZ9_ETHLED_HANDOVER_4_5);
}

TEST_F(LedTest, ProgressCodesShowOnTheFacePlate)
{
    struct Row {
        UINT32 code, loc;
        uint8_t eth, trunk;
    };
    // When code and location both fit in four bits, lamp 5 marks the pair. Otherwise lamp 4 is lit
    // and the code is split, with its low four bits on the Ethernet lamps and the next four on the
    // trunks: 0x3C shows 0xC and 0x3, and the location is not shown.
    const Row rows[] = {
        {3, 5, 0x20 | 0x5, 0x3},
        {0, 15, 0x20 | 0xF, 0x0},
        {15, 0, 0x20, 0xF},
        {255, 255, 0x10 | 0xF, 0xF},  // not a progress pair: the code alone, LED 4 lit
        {0x3C, 9, 0x10 | 0xC, 0x3},
        {16, 1, 0x10, 0x1},
    };
    for (const Row &r : rows) {
        rko_led_log(r.code, r.loc);
        EXPECT_EQ(eth(), r.eth) << r.code << "," << r.loc;
        EXPECT_EQ(trunk(), r.trunk) << r.code << "," << r.loc;
        // The full values are remembered, including those the lamps cannot show.
        EXPECT_EQ(led_last_code(), r.code);
        EXPECT_EQ(led_last_loc(), r.loc);
    }
}

TEST_F(LedTest, TheNormalDisplayAppliesTheDipSwitches)
{
    struct Row {
        uint8_t sw1;
        UINT32 errors, heartbeats;
        uint8_t handover;
    };
    // A switch counts as set when its bit is 0. Bit 3 clear (0xF7) maps errors to the trunks, bit
    // 2 clear (0xFB) maps them to Ethernet, and bit 1 clear (0xFD) maps the heartbeats to
    // Ethernet. Each Ethernet map takes its lamps from the ports: errors clear handover bit 0x01
    // and heartbeats clear 0x20.
    const Row rows[] = {
        {0xFF, 0, 0, 0x21},
        {0xF7, LED_MAP_TRUNK, 0, 0x21},
        {0xFB, LED_MAP_ETH, 0, 0x20},
        {0xF3, LED_MAP_ETH, 0, 0x20},  // switch 3 wins over switch 4
        {0xFD, 0, LED_MAP_ETH, 0x01},
        {0xF9, LED_MAP_ETH, LED_MAP_ETH, 0x00},
    };
    for (const Row &r : rows) {
        // Drops the maps of the previous row, so that each result comes from its own switch
        // setting.
        hw_led_reset_state();
        plat_cpld_set_dip(r.sw1, 0xFF);
        rko_led_log(LED_CODE_NORMAL, 1);
        EXPECT_EQ(ledMapErrors, r.errors) << std::hex << unsigned(r.sw1);
        EXPECT_EQ(ledMapHeartbeats, r.heartbeats) << std::hex << unsigned(r.sw1);
        EXPECT_EQ(cpld(QZ9_CPLD_OFF(ethLed)), r.handover) << std::hex << unsigned(r.sw1);
        EXPECT_EQ(trunk(), 0);
    }
    // errors that are on show on the normal display
    hw_led_reset_state();
    plat_cpld_set_dip(0xF7, 0xFF);
    // Set before the normal display is requested, so the lamp can only come from the states being
    // redrawn when the map is applied.
    rko_led_set_exc(LED_PCIERR, LED_ON);
    rko_led_log(LED_CODE_NORMAL, 1);
    EXPECT_EQ(trunk(), 0x2);
}

TEST_F(LedTest, AnExceptionCodeStaysLatched)
{
    rko_led_log(LED_CODE_EXCEPTION, 0x2A);
    // 0x2A is split into 0x2 on the trunks and 0xA on the Ethernet lamps. Lamps 4 and 5 are both
    // lit, which tells an exception from a progress pair (lamp 5 alone) and from a lone code (lamp
    // 4 alone).
    EXPECT_EQ(trunk(), 0x2);
    EXPECT_EQ(eth(), 0x30 | 0xA);
    EXPECT_EQ(led_ext_mode, 1u);
    EXPECT_EQ(excCode, 0x2Au);
    rko_led_set_exc(LED_TRUNK1, LED_ON);  // held back
    EXPECT_EQ(trunk(), 0x2);
    EXPECT_EQ(led_trunk_hold, 0x1u);
    ASSERT_EQ(rko_led_map(LED_MAP_ERRORS, LED_MAP_ETH), 0u);  // only the map word changes
    ASSERT_EQ(rko_led_map(LED_MAP_HB, LED_MAP_ETH), 0u);
    EXPECT_EQ(ledMapErrors, LED_MAP_ETH);
    EXPECT_EQ(eth(), 0x30 | 0xA);
    // The group number overrides even a latched exception code, but does not end the latch, so
    // restore can redraw the code.
    rko_led_set_exc(LED_ALL_FACEPLATE, 1);  // the board manager's blink
    EXPECT_EQ(eth(), 0x3F);
    rko_led_set_exc(LED_ALL_FACEPLATE, LED_RESTORE);  // shows the exception again
    EXPECT_EQ(trunk(), 0x2);
    EXPECT_EQ(eth(), 0x30 | 0xA);
    EXPECT_EQ(led_ext_mode, 1u);
}

TEST_F(LedTest, BadMapsAreRefused)
{
    // Heartbeats cannot go to the trunks, LED_MAP_HB is no target, and 0 is neither a source nor a
    // target. LED_MAP_NONE is accepted for unmapping elsewhere, so it is not 0, although a stored
    // map of 0 means unmapped.
    const UINT32 rows[][2] = {{LED_MAP_HB, LED_MAP_TRUNK}, {LED_MAP_ERRORS, LED_MAP_HB},
                              {0, LED_MAP_ETH}, {LED_MAP_HB, 0}};
    for (const auto &r : rows) {
        EXPECT_EQ(rko_led_map(r[0], r[1]), 0x1B000002u);
    }
    EXPECT_EQ(ledMapErrors, 0u);
    EXPECT_EQ(ledMapHeartbeats, 0u);
}

// ---- the console set ------------------------------------------------------------------------

class LedCmdTest : public LedTest {
protected:
    void SetUp() override
    {
        LedTest::SetUp();
        // The console is installed before led_cmds registers the set, so that run can find "led"
        // on it.
        console.install();
        ASSERT_EQ(led_cmds(), 0u);
    }
    Lines run(const std::string &line) { return console.run("led", line); }
    glue::Console console;
};

TEST_F(LedCmdTest, SetShowsAndChangesStates)
{
    rko_led_set_exc(LED_BOOTING, LED_SLOW);
    Lines l = run("set booting");
    EXPECT_EQ(l, (Lines{"LED Name   State", "=========  ================", "booting    BLINK SLOW"}));
    run("set booting on");
    EXPECT_EQ(led_state(LED_BOOTING), 1u);
    EXPECT_EQ(sys(), QZ9_SYSLED_BOOTING);
    l = run("set *");
    // Two heading lines, then one line per named LED.
    ASSERT_EQ(l.size(), 2u + 27u);  // every named LED
    EXPECT_EQ(l[2], "heartbeat  OFF       ");
    // The lines follow the LED numbers: after two headings, index 13 is the twelfth LED, the
    // number that the log test prints for booting.
    EXPECT_EQ(l[13], "booting    ON        ");
    EXPECT_EQ(l.back(), "eth2activ  OFF       ");
    run("set * on");
    EXPECT_EQ(sys(), QZ9_SYSLED_ALL);
    l = run("set nosuch on");
    EXPECT_EQ(l, (Lines{"ERROR: Expecting vled of <vled name (see names)>|*"}));
    l = run("set booting dim");
    EXPECT_EQ(l, (Lines{"ERROR: Expecting state of OFF|ON|SLOW|FAST"}));
    l = run("set a b c");
    // Too many words give the usage line, before any of them is looked up as a LED or a state.
    EXPECT_EQ(l[0], "ERROR: Expecting: set <vled|*> [OFF|ON|SLOW|FAST]");
}

TEST_F(LedCmdTest, ModeShowsAndChangesModes)
{
    Lines l = run("mode eth1speed");
    EXPECT_EQ(l, (Lines{"LED Name   Mode", "=========  ================", "eth1speed  EXTERNAL   "}));
    run("mode eth1speed dark");
    EXPECT_EQ(rkoled.led[LED_ETH1SPEED].mode, LED_MODE_DARK);
    run("mode * not");
    EXPECT_EQ(rkoled.led[LED_HEARTBEAT].mode, LED_MODE_NOT);
    EXPECT_EQ(rkoled.led[24].mode, LED_MODE_STD);  // unnamed LEDs keep theirs
    l = run("mode heartbeat");
    EXPECT_EQ(l.back(), "heartbeat  NOT USED   ");
}

TEST_F(LedCmdTest, MapPrintsARefusal)
{
    Lines l = run("map hb trunk");
    // This is the status that rko_led_map returns for the same pair, printed by the command.
    EXPECT_EQ(l, (Lines{"ERROR 0x1B000002 mapping diagnostic LEDs to externally visible target"}));
    // A map that succeeds prints nothing, so the stored map word is checked instead.
    EXPECT_TRUE(run("map errors trunk").empty());
    EXPECT_EQ(ledMapErrors, LED_MAP_TRUNK);
    EXPECT_EQ(run("map errors"), (Lines{"ERROR: Expecting: map HB|ERRORS ETH|TRUNK|UNMAP"}));
}

TEST_F(LedCmdTest, AllLightsEverythingAndFreezesTheModes)
{
    run("all on");
    EXPECT_EQ(sys(), QZ9_SYSLED_ALL);
    // The whole face plate is lit by logging 255, which sets every code bit and lamp 4.
    EXPECT_EQ(led_last_code(), 255u);
    EXPECT_EQ(led_last_loc(), 255u);
    // The modes are changed to not used, so later state changes from the kernel cannot disturb the
    // lamp test.
    EXPECT_EQ(rkoled.led[LED_BOOTING].mode, LED_MODE_NOT);
    rko_led_set_exc(LED_BOOTING, LED_OFF);  // ignored until a mode is set again
    EXPECT_EQ(sys(), QZ9_SYSLED_ALL);
    run("all off");
    EXPECT_EQ(led_last_code(), 0u);
}

TEST_F(LedCmdTest, NamesListsTheNamedLeds)
{
    Lines l = run("names");
    ASSERT_EQ(l.size(), 2u + 27u);
    EXPECT_EQ(l[0], "Names of all Virtual LEDs");
    EXPECT_EQ(l[1], std::string(79, '='));
    EXPECT_EQ(l[2], "  1  heartbeat");
    // The numbers reach 35 with only 27 names, so the listing skips the LEDs that have none.
    EXPECT_EQ(l.back(), " 35  eth2activ");
}

TEST_F(LedCmdTest, ChangesAreRefusedWhileASnapshotIsAnalysed)
{
    // Only the flag is set and no snapshot is supplied, which is enough for the commands to take
    // the snapshot path.
    console.con.ctl.cmd_flags |= CMD_FLAG_SNAPSHOT;
    EXPECT_EQ(run("set booting on"), (Lines{"Invalid command when analyzing snapshot."}));
    EXPECT_EQ(run("all on"), (Lines{"Invalid command when analyzing snapshot."}));
    EXPECT_EQ(run("mode booting dark"), (Lines{"Invalid command when analyzing snapshot."}));
    // A refused command must leave the live state and mode untouched.
    EXPECT_EQ(led_state(LED_BOOTING), 0u);
    EXPECT_EQ(rkoled.led[LED_BOOTING].mode, LED_MODE_STD);
    // Showing a state is allowed on a snapshot, but it reads the snapshot's context and reports
    // its absence; it does not fall back to the live LEDs.
    EXPECT_EQ(run("set booting"), (Lines{"ERROR: Unable to get RKOCTX from SNAPMEM!",
                                         "Unable to access LED control context!"}));
    console.con.ctl.cmd_flags &= ~CMD_FLAG_SNAPSHOT;
}

}  // namespace
