// "$sysmon" over the modelled sensors: values in the monitor block, the thermal policy's alarms
// on channel 12 in order with the critical actions in the CPLD, the fan's proving period, and a
// failing sensor that leaves the last good value in place.
#include <string>
#include <vector>

#include "boardtest.h"
#include "plat/regmap/i2c.h"
#include "plat/regmap/qz9_cpld.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/sysinfo.h"
#include "sysmon.h"

namespace {

using bdt::Alarm;

// Drives the system monitor through modelled sensors and checks what it publishes. Each test boots
// into the same normal state, changes a sensor or a planted state, advances the clock far enough
// for the reading to arrive and be judged, and then looks at the value block, the policy state,
// the alarms or the CPLD. Alarms accumulate over a test, so the expected counts include earlier
// steps. The policy state also carries over from step to step, which makes the order of the steps
// part of what is tested.
class Sysmon : public bdt::BoardTest {
protected:
    // Temperatures are set in tenths of a degree: 400 is the 40C and 450 the 45C of the alarm
    // texts. Both lie in the normal band and fan setting 80 counts as running, so a test starts
    // without alarms of its own.
    void boot_monitor()
    {
        preset = [] {
            plat_cpld_set_fan(80);
            plat_i2c_set_temperature(I2C_ADDR_TEMP_CPU, 400);
            plat_i2c_set_temperature(I2C_ADDR_TEMP_BOARD, 450);
        };
        start(bdt::WITH_SYSMON);
        advance(6000);   // past the quiet first seconds
    }
    // Returns a reference into the live block, so a later read sees later readings. A test that
    // must compare with an old value has to copy it first.
    SYSMON_VALUE &value(UINT32 cat, UINT32 i) { return smonGet()->category[cat].value[i]; }
    // Both bounds are inclusive and the order of arrival is kept, which lets tests compare
    // sequences by index.
    std::vector<Alarm> numbered(UINT32 lo, UINT32 hi)
    {
        std::vector<Alarm> v;
        for (const Alarm &a : alarms())
            if (a.number >= lo && a.number <= hi)
                v.push_back(a);
        return v;
    }
    // Walks the monitor's resource list, where a null link ends the chain, and returns the first
    // resource of the type. The result is null when there is none, so callers assert it before
    // use.
    SYSMON_RES *res(UINT32 type)
    {
        SYSMON_CTL *c = static_cast<SYSMON_CTL *>(rkoctx.rkosmon);
        for (SYSMON_RES *r = static_cast<SYSMON_RES *>(c->resList.head); r != nullptr;
             r = static_cast<SYSMON_RES *>(r->links.flink))
            if (r->resDef->resType == type)
                return r;
        return nullptr;
    }
};

TEST_F(Sysmon, ValuesLandInTheirCategoriesAndPlaces)
{
    boot_monitor();
    ASSERT_NE(smonGet(), nullptr);
    EXPECT_EQ(std::string(value(0, 0).name), "Temp_CPU");
    EXPECT_EQ(value(0, 0).curr, 400u);
    EXPECT_EQ(std::string(value(0, 1).name), "Temp_Board");
    EXPECT_EQ(value(0, 1).curr, 450u);
    EXPECT_EQ(std::string(value(2, 0).name), "Fan_CPU");
    // The published value is a converted one: fan setting 80 appears as 4687.
    EXPECT_EQ(value(2, 0).curr, 4687u);
    EXPECT_EQ(std::string(value(1, 0).name), "12V Supply ");
    EXPECT_EQ(value(1, 0).curr, 12000u);
    EXPECT_EQ(std::string(value(1, 2).name), "12V Local");   // the power monitor from place 2
    EXPECT_EQ(std::string(value(1, 13).name), "VCCINP");
    EXPECT_EQ(sysinfoGet()->cpu.fan_state, (UINT32)SMON_FAN_RUNNING);
    EXPECT_EQ(smonPolicy.fanState, (UINT32)SMON_FAN_RUNNING);
    EXPECT_TRUE(numbered(0x130, 0x136).empty());
}

TEST_F(Sysmon, RisingBoardTemperaturePassesTheBandsThenDisablesEthernetAndTdm)
{
    boot_monitor();
    act([] {   // as board set-up leaves them
        hws_enable_eth1();
        hws_enable_eth2();
        hws_enable_eth3();
        hws_enable_framers();
        writeByte(qzGetCPLD() + QZ9_CPLD_OFF(tsiConfig), QZ9_TSI_ENABLE);
    });
    // Without these two checks the zero tests at the end would also pass if nothing had ever been
    // enabled.
    ASSERT_EQ(plat_cpld_dev_enable() & 0x17, 0x17) << "enabled at start";
    ASSERT_EQ(plat_cpld_tsi_ctl() & QZ9_TSI_ENABLE, QZ9_TSI_ENABLE);
    // 50C raises nothing; each later step enters the next band, giving severities 1 to 4.
    for (int c : {50, 60, 70, 80, 90}) {
        plat_i2c_set_temperature(I2C_ADDR_TEMP_BOARD, c * 10);
        advance(2500);
    }
    advance(1000);   // a reading is judged on the second after it arrives
    std::vector<Alarm> a = numbered(0x132, 0x133);
    // The Fahrenheit figures are C * 9 / 5 + 32, so 60C gives 140F and 90C gives 194F. The
    // critical alarm is expected twice, before the three lines on the actions taken.
    const struct {
        UINT32 number, severity;
        const char *text;
    } want[] = {
        {0x132, 1, "On Board Temp Warm: 60C [140F]. CPU Temp 40C [104F]. Fan State:Running"},
        {0x132, 2, "On Board Temp High: 70C [158F]. CPU Temp 40C [104F]. Fan State:Running"},
        {0x132, 3, "On Board Temp Very High: 80C [176F]. CPU Temp 40C [104F]. Fan State:Running"},
        {0x132, 4, "On Board Temp Critical: 90C [194F]. CPU Temp 40C [104F]. Fan State:Running"},
        {0x132, 4, "On Board Temp Critical: 90C [194F]. CPU Temp 40C [104F]. Fan State:Running"},
        {0x133, 4, "Disabling Ethernets"},
        {0x133, 4, "Disabling TDMs"},
        {0x133, 4, "Board will be Disabled if temp continues to rise"},
    };
    std::string got;
    for (const Alarm &x : alarms())
        got += std::to_string(x.number) + " " + x.text + "\n";
    // The size must be asserted first, because the loop below indexes want by the number of alarms
    // received.
    ASSERT_EQ(a.size(), sizeof want / sizeof want[0]) << got << kfx::log_dump();
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(a[i].number, want[i].number) << i;
        EXPECT_EQ(a[i].severity, want[i].severity) << i;
        EXPECT_EQ(a[i].text, want[i].text) << i;
    }
    EXPECT_EQ(plat_cpld_dev_enable() & (QZ9_EN_ETH1 | QZ9_EN_ETH2 | QZ9_EN_ETH3 | QZ9_EN_FRAMERS),
              0);
    EXPECT_EQ(plat_cpld_tsi_ctl() & QZ9_TSI_ENABLE, 0);
    EXPECT_EQ(smonPolicy.shutDown, 1u);
    // The alarm is raised twice but the log line is written once.
    EXPECT_EQ(kfx::log_count("On Board Temp Critical", "hws_temp_change"), 1);
    // staying critical repeats nothing
    advance(3000);
    EXPECT_EQ(numbered(0x133, 0x133).size(), 3u);
}

TEST_F(Sysmon, FallingNeedsTwoDegreesMoreForOneBand)
{
    boot_monitor();
    // Each state depends on the one before. From state 1, 53C still holds and 52C drops to 0; from
    // state 3, 73C holds and 72C drops to 2. A larger change skips bands in one reading: 80C to
    // 60C goes from 3 to 1, and 60C to 75C from 1 to 3.
    const struct {
        int c;
        UINT32 state;
    } steps[] = {{60, 1}, {53, 1}, {52, 0}, {80, 3}, {60, 1}, {75, 3}, {73, 3}, {72, 2}};
    for (const auto &s : steps) {
        plat_i2c_set_temperature(I2C_ADDR_TEMP_BOARD, s.c * 10);
        advance(2200);
        EXPECT_EQ(smonPolicy.tempState[1], s.state) << s.c;
    }
}

TEST_F(Sysmon, AStoppedFanIsBelievedRunningOnlyAfterItsProvingPeriod)
{
    // Set before the boot and kept short, so that a 2 second wait falls inside the proving period
    // and a 5 second wait outlasts it.
    smonFanProvingSecs = 3;
    boot_monitor();
    plat_cpld_set_fan(0);
    advance(2200);
    std::vector<Alarm> a = numbered(0x130, 0x136);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].number, 0x130u);
    EXPECT_EQ(a[0].severity, 4u);
    EXPECT_EQ(a[0].text, "CPU fan has stopped! Board Temp 45C [113F]. CPU Temp 40C [104F]");
    EXPECT_EQ(kfx::log_count("CPU fan has stopped!", "hws_check_systemstate"), 1);

    plat_cpld_set_fan(80);
    advance(2000);
    // The fan turns again, but the state stays an intermediate one and no restart alarm is sent
    // until the period is over.
    EXPECT_EQ(smonPolicy.fanState, (UINT32)SMON_FAN_STOP_RUN);
    EXPECT_EQ(numbered(0x130, 0x136).size(), 1u) << "still proving";
    plat_cpld_set_fan(40);   // slow in between: the proving period starts again
    advance(2000);
    EXPECT_EQ(smonPolicy.fanState, (UINT32)SMON_FAN_STOP_SLOW);
    plat_cpld_set_fan(80);
    advance(5000);
    a = numbered(0x130, 0x136);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].number, 0x131u);
    EXPECT_EQ(a[1].text, "CPU fan has re-started. Board Temp 45C [113F]. CPU Temp 40C [104F]");
    EXPECT_EQ(smonPolicy.fanState, (UINT32)SMON_FAN_RUNNING);
}

TEST_F(Sysmon, AFakeRestartStateIsInvalidAndSilencesLaterFanReports)
{
    boot_monitor();
    smonFanLieState = SMON_FAN_RESTART;
    smonFanLieSecs = 1;
    // Just over the one second for which the false state is planted.
    advance(1100);
    plat_cpld_set_fan(0);
    advance(2200);
    std::vector<Alarm> a = numbered(0x130, 0x136);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].number, 0x136u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the
    // temperatures that follow are not compared.
    EXPECT_EQ(a[0].text.rfind("Current fan state [0x3] invalid (internal RUNNING)! Board Temp", 0),
              0u);
    // The real stop is still tracked internally, though no 0x130 alarm was sent for it.
    EXPECT_EQ(smonPolicy.fanState, (UINT32)SMON_FAN_STOPPED);   // the machine runs on
}

TEST_F(Sysmon, ASensorThatStopsAnsweringKeepsItsLastGoodValue)
{
    boot_monitor();
    ASSERT_EQ(value(0, 0).curr, 400u);
    plat_i2c_inject_nak(1, I2C_ADDR_TEMP_CPU, 1000);
    // The temperature moves while the sensor is failing, so a kept 400 can be told from a fresh
    // reading of 700.
    plat_i2c_set_temperature(I2C_ADDR_TEMP_CPU, 700);
    advance(3000);
    EXPECT_EQ(value(0, 0).curr, 400u);
    SYSMON_RES *r = res(I2C_RESTYPE_TEMP_CPU);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(r->txFails, 2u);
    EXPECT_EQ(r->txFailReason, I2C_ERR_NAK);
    // 70C would have left the normal band, so the policy did not judge the unread value.
    EXPECT_EQ(smonPolicy.tempState[0], (UINT32)SMON_TEMP_NORMAL);
    plat_i2c_inject_nak(1, I2C_ADDR_TEMP_CPU, 0);
    advance(2000);
    EXPECT_EQ(value(0, 0).curr, 700u);
}

TEST_F(Sysmon, PlantedTemperaturesAreChecked)
{
    boot_monitor();
    // A result of 0 means accepted and 1 refused. The refusals cover an unknown sensor (2), a
    // state above 4, and temperatures just outside the range (126 and -56).
    const struct {
        UINT32 id, state;
        INT32 c;
        UINT32 result;
    } cases[] = {{0, 2, 70, 0}, {1, 4, 125, 0}, {2, 0, 50, 1}, {0, 5, 50, 1},
                 {1, 1, 126, 1}, {0, 1, -56, 1}, {0, 0, -10, 0}};
    for (const auto &c : cases) {
        // Id 2 has no temperature place of its own, so place 0 is read to keep the index valid.
        UINT32 before = value(0, c.id < 2 ? c.id : 0).curr;
        EXPECT_EQ(smonLieTemp(c.id, c.state, c.c), c.result) << c.id << " " << c.c;
        if (c.result == 0) {
            EXPECT_EQ(smonPolicy.tempState[c.id], c.state);
            // The clock does not advance between the call and this check. 70C is stored as 700,
            // while -10C is stored as 0 because the value is unsigned.
            EXPECT_EQ(value(0, c.id).curr, c.c < 0 ? 0u : (UINT32)c.c * 10);
        } else if (c.id < 2) {
            EXPECT_EQ(value(0, c.id).curr, before);
        }
    }
}

}  // namespace
