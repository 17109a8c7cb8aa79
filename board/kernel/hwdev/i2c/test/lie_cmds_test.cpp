// The test commands of the "sys" set that plant values for the thermal and fan policy check
// their parameters before anything changes.
#include <string.h>

#include "kcmdtest.h"
#include "rko/sysinfo.h"
#include "sysmon.h"

extern "C" UINT32 sysi_cmds(void);

namespace {

using kcmdtest::Lines;

class LieCmds : public kcmdtest::ConsoleTest {
protected:
    SYSMON mon_;
    void sets() override
    {
        memset(&mon_, 0, sizeof mon_);
        // The commands reach the monitor's readings through sysinfo_, so pointing it at the
        // fixture's own zeroed record lets the tests see exactly what was planted.
        sysinfo_.smon = &mon_;
        smonPolicyReset();
        smonFanLieState = smonFanLieSecs = 0;
        smonFanProvingSecs = 3600;
        sysi_cmds();
    }
    void TearDown() override
    {
        // These globals outlive the fixture, so a planted fan state or a short proving period
        // would otherwise carry over into later tests.
        smonFanLieState = smonFanLieSecs = 0;
        smonFanProvingSecs = 3600;
        kcmdtest::ConsoleTest::TearDown();
    }
};

TEST_F(LieCmds, TemperaturesArePlantedOnlyWithAStateAndATemperatureInRange)
{
    // The rows build on each other and their order matters: a refused command must leave what
    // earlier rows planted, so its expected values repeat the row above. "lietempc" sets index 0
    // and "lietempb" index 1, with degrees stored in tenths, 70 as 700. The last row shows that
    // zeros are valid and clear index 0 alone.
    const struct {
        const char *line;
        Lines out;
        UINT32 state0, state1, curr0, curr1;
    } cases[] = {
        {"[sys] lietempc 2 70", {}, 2, 0, 700, 0},
        {"[sys] lietempb 4 90", {}, 2, 4, 700, 900},
        {"[sys] lietempb 5 70", {"ERROR: Expecting a temperature state of 0..4"}, 2, 4, 700, 900},
        {"[sys] lietempc warm 70", {"ERROR: Expecting a temperature state of 0..4"}, 2, 4, 700, 900},
        {"[sys] lietempb 1", {"ERROR: Expecting a temperature of 0..125 C"}, 2, 4, 700, 900},
        {"[sys] lietempb 1 hot", {"ERROR: Expecting a temperature of 0..125 C"}, 2, 4, 700, 900},
        {"[sys] lietempc 1 126", {"ERROR: Expecting a temperature of 0..125 C"}, 2, 4, 700, 900},
        {"[sys] lietempc 0 0", {}, 0, 4, 0, 900},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cmd(c.line), c.out) << c.line;
        EXPECT_EQ(smonPolicy.tempState[0], c.state0) << c.line;
        EXPECT_EQ(smonPolicy.tempState[1], c.state1) << c.line;
        EXPECT_EQ(mon_.category[0].value[0].curr, c.curr0) << c.line;
        EXPECT_EQ(mon_.category[0].value[1].curr, c.curr1) << c.line;
    }
}

TEST_F(LieCmds, AFakeFanNeedsNumericSecondsAndAProvingPeriod)
{
    // State carries over from row to row here too. The three refusals must leave everything at its
    // starting value, even where the seconds were valid and only the proving period was wrong.
    // "slow" without numbers takes 1 second and keeps the 60 set by the row before.
    const struct {
        const char *line;
        Lines out;
        UINT32 state, secs, proving;
    } cases[] = {
        {"[sys] liefan stop abc", {"ERROR: Expecting a numeric lieSecs"}, 0, 0, 3600},
        {"[sys] liefan stop 5 0", {"ERROR: Expecting a provingSecs of 1 or more"}, 0, 0, 3600},
        {"[sys] liefan stop 5 x", {"ERROR: Expecting a provingSecs of 1 or more"}, 0, 0, 3600},
        {"[sys] liefan stop 5 60", {}, 2, 5, 60},
        {"[sys] liefan slow", {}, 4, 1, 60},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cmd(c.line), c.out) << c.line;
        EXPECT_EQ(smonFanLieState, c.state) << c.line;
        EXPECT_EQ(smonFanLieSecs, c.secs) << c.line;
        EXPECT_EQ(smonFanProvingSecs, c.proving) << c.line;
    }
}

}  // namespace
