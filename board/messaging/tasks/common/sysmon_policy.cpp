// The board's fan and temperature policy, run once a second after the polls: the reported fan
// state follows the measured one through a proving period before a recovery is believed; each
// temperature moves between five bands with 2 C of hysteresis on the way down; a critical board
// switches off its Ethernet ports, framers and TSI, once.
#include <stdio.h>

#include "rko/cpu.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/qzlog.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/sysinfo.h"
#include "sysmon.h"

// What the policy remembers between its one-second passes: fan_policy moves the fan fields, and
// check_temp compares each reading with tempState, which hws_temp_change updates. smonPolicyReset
// has to run first, because with bit 0 of fanReportFlags clear the fan reports stay silent.
SMON_POLICY smonPolicy;

namespace {

const char *const tempName[SMON_NUM_TEMP_STATES] = {"Normal", "Warm", "High", "Very High",
                                                    "Critical"};
const char *const fanName[] = {"Unknown", "Running", "Stopped", "Restarted", "Slow", "Normal"};
const UINT32 tempAlarmSeverity[SMON_NUM_TEMP_STATES] = {1, 1, 2, 3, 4};
const UINT32 kBootQuietMs = 5000;

const char *fan_name(UINT32 state)
{
    return state < sizeof fanName / sizeof fanName[0] ? fanName[state] : "Unknown";
}

// Multiplies before dividing so that integer arithmetic keeps the ratio: 54 C gives 486 / 5 = 97,
// plus 32 = 129 F, the fraction dropped.
INT32 fahrenheit(INT32 c) { return c * 9 / 5 + 32; }

// A temperature value of the monitor in whole degrees, or SMON_UNKNOWN.
UINT32 temp_c(UINT32 index)
{
    SYSMON *m = smonGet();
    if (m == nullptr)
        return SMON_UNKNOWN;
    UINT32 t = m->category[0].value[index].curr;
    // The monitor keeps tenths of a degree and the division truncates, so 549 becomes 54 and still
    // counts as Normal in check_temp. SMON_UNKNOWN is passed through undivided, or callers could
    // no longer recognise it.
    return t == SMON_UNKNOWN ? SMON_UNKNOWN : t / 10;
}

INT32 shown(UINT32 c) { return c == SMON_UNKNOWN ? 0 : (INT32)c; }

void fan_alarm(const char *what, UINT32 severity, UINT32 number)
{
    INT32 b = shown(temp_c(1)), c = shown(temp_c(0));
    char text[160];
    snprintf(text, sizeof text, "%s Board Temp %dC [%dF]. CPU Temp %dC [%dF]", what, b,
             fahrenheit(b), c, fahrenheit(c));
    rko_alarm(text, severity, number);
}

// Callers change fanState before calling, so the fan is still tracked while bit 0 is clear and
// only the messages are missing. A null log_line raises the alarm without a log entry.
void report(const char *log_line, const char *alarm_lead, UINT32 severity, UINT32 number)
{
    if (!(smonPolicy.fanReportFlags & 1))
        return;
    if (log_line != nullptr)
        rko_log("hws_check_systemstate", "%s", log_line);
    fan_alarm(alarm_lead, severity, number);
}

// Reports once: clearing bit 0 at the end silences the fan reports until the bit is set again, as
// smonPolicyReset does. The internal fan state stays as it was.
void report_invalid(UINT32 measured, const char *internal)
{
    if (!(smonPolicy.fanReportFlags & 1))
        return;
    char line[96];
    snprintf(line, sizeof line, "Current fan state [0x%X] invalid (internal %s)", measured, internal);
    rko_log("hws_check_systemstate", "%s", line);
    char lead[112];
    snprintf(lead, sizeof lead, "%s!", line);
    fan_alarm(lead, 4, SMON_ALARM_FAN_INVALID);
    smonPolicy.fanReportFlags &= ~1u;   // later fan reports would not be believed either
}

void report_bad_proving(const char *which)
{
    if (!(smonPolicy.fanReportFlags & 1))
        return;
    char line[80];
    snprintf(line, sizeof line, "Invalid fan proving period handling (%s)", which);
    rko_log("hws_check_systemstate", "%s", line);
    char lead[96];
    snprintf(lead, sizeof lead, "%s!", line);
    fan_alarm(lead, 4, SMON_ALARM_FAN_INVALID);
    smonPolicy.fanReportFlags &= ~1u;
}

void stopped(SMON_POLICY &p)
{
    p.fanState = SMON_FAN_STOPPED;
    report("CPU fan has stopped!", "CPU fan has stopped!", 4, SMON_ALARM_FAN_STOPPED);
}

void slow(SMON_POLICY &p)
{
    p.fanState = SMON_FAN_SLOW;
    report(nullptr, "CPU fan running slowly.", 2, SMON_ALARM_FAN_SLOW);
}

// The reading that starts the period is not counted. With smonFanProvingSecs at 3, a stopped fan
// seen running enters STOP_RUN with 3 ticks; the next three running readings count 2, 1, 0 and the
// third reports the restart.
void prove(SMON_POLICY &p, UINT32 state)
{
    p.fanState = state;
    p.fanReportTicks = smonFanProvingSecs;
}

// One proving second; true when the period is over. A countdown found at 0 is a fault.
bool proving_over(SMON_POLICY &p, const char *which, bool *fault)
{
    *fault = false;
    if (p.fanReportTicks == 0) {
        report_bad_proving(which);
        *fault = true;
        return false;
    }
    return --p.fanReportTicks == 0;
}

// One step of the state machine per pass, m being the measured state. Getting worse takes effect
// at once; getting better first goes through one of the proving states.
void fan_policy(UINT32 m)
{
    SMON_POLICY &p = smonPolicy;
    bool fault;
    bool known = m == SMON_FAN_RUNNING || m == SMON_FAN_STOPPED || m == SMON_FAN_SLOW;
    switch (p.fanState) {
    case SMON_FAN_UNKNOWN:
        // A missing reading is accepted only before the first real one; in the later states 0 is
        // not known and is reported as invalid.
        if (m == SMON_FAN_UNKNOWN)
            return;
        if (m == SMON_FAN_RUNNING)
            p.fanState = SMON_FAN_RUNNING;
        else if (m == SMON_FAN_STOPPED)
            stopped(p);
        else if (m == SMON_FAN_SLOW)
            slow(p);
        else
            report_invalid(m, "UNKNOWN");
        return;
    case SMON_FAN_RUNNING:
        if (m == SMON_FAN_STOPPED)
            stopped(p);
        else if (m == SMON_FAN_SLOW)
            slow(p);
        else if (!known)
            report_invalid(m, "RUNNING");
        return;
    case SMON_FAN_STOPPED:
        if (m == SMON_FAN_RUNNING)
            prove(p, SMON_FAN_STOP_RUN);
        else if (m == SMON_FAN_SLOW)
            prove(p, SMON_FAN_STOP_SLOW);
        else if (!known)
            report_invalid(m, "STOPPED");
        return;
    case SMON_FAN_SLOW:
        if (m == SMON_FAN_RUNNING)
            prove(p, SMON_FAN_SLOW_RUN);
        else if (m == SMON_FAN_STOPPED)
            stopped(p);
        else if (!known)
            report_invalid(m, "SLOW");
        return;
    case SMON_FAN_STOP_RUN:
        if (m == SMON_FAN_RUNNING) {
            if (proving_over(p, "STOP_RUN", &fault)) {
                p.fanState = SMON_FAN_RUNNING;
                report("CPU fan has re-started", "CPU fan has re-started.", 4,
                       SMON_ALARM_FAN_RESTARTED);
            }
        } else if (m == SMON_FAN_STOPPED) {
            // Sets the state directly rather than through stopped(): the stop was already reported
            // and no recovery has been since, so a second alarm would be a repeat.
            p.fanState = SMON_FAN_STOPPED;
        } else if (m == SMON_FAN_SLOW) {
            prove(p, SMON_FAN_STOP_SLOW);
        } else {
            report_invalid(m, "STOP_RUN");
        }
        return;
    case SMON_FAN_STOP_SLOW:
        if (m == SMON_FAN_RUNNING) {
            // Changing target reloads the countdown, so seconds proved as slow do not count
            // towards running.
            prove(p, SMON_FAN_STOP_RUN);
        } else if (m == SMON_FAN_STOPPED) {
            p.fanState = SMON_FAN_STOPPED;
        } else if (m == SMON_FAN_SLOW) {
            if (proving_over(p, "STOP_SLOW", &fault)) {
                p.fanState = SMON_FAN_SLOW;
                report("CPU fan has partially recovered", "CPU fan has partially recovered.", 2,
                       SMON_ALARM_FAN_RECOVERED);
            }
        } else {
            report_invalid(m, "STOP_SLOW");
        }
        return;
    case SMON_FAN_SLOW_RUN:
        if (m == SMON_FAN_RUNNING) {
            if (proving_over(p, "SLOW_RUN", &fault)) {
                p.fanState = SMON_FAN_RUNNING;
                report(nullptr, "CPU fan has recovered.", 2, SMON_ALARM_FAN_RECOVERED);
            }
        } else if (m == SMON_FAN_STOPPED) {
            // Unlike in STOP_RUN, the fan was last reported as slow, so this stop is new and needs
            // its alarm.
            stopped(p);
        } else if (m == SMON_FAN_SLOW) {
            p.fanState = SMON_FAN_SLOW;
        } else {
            report_invalid(m, "SLOW_RUN");
        }
        return;
    default: {
        if (!(p.fanReportFlags & 1))
            return;
        char line[64];
        snprintf(line, sizeof line, "Internal fan state [0x%X] invalid", p.fanState);
        rko_log("hws_check_systemstate", "%s", line);
        char lead[80];
        snprintf(lead, sizeof lead, "%s!", line);
        fan_alarm(lead, 4, SMON_ALARM_FAN_INVALID);
        p.fanReportFlags &= ~1u;
        return;
    }
    }
}

// Runs when a critical reading finds the state already Critical. Going from 80 to 86 C, the first
// pass only changes the state; the next one at 86 does the switching off. Both sensors share
// shutDown, so the second to become critical does not repeat it.
void critical_actions(UINT32 temp, UINT32 id)
{
    SMON_POLICY &p = smonPolicy;
    if (p.shutDown == 0) {
        p.shutDown = 1;
        hws_temp_change(temp, id, SMON_TEMP_CRITICAL);
        rko_alarm("Disabling Ethernets", 4, SMON_ALARM_CRITICAL);
        hws_disable_eth1();
        hws_disable_eth2();
        hws_disable_eth3();
        rko_alarm("Disabling TDMs", 4, SMON_ALARM_CRITICAL);
        hws_disable_framers();
        hws_disable_tsi();
        rko_alarm("Board will be Disabled if temp continues to rise", 4, SMON_ALARM_CRITICAL);
    }
    // Outside the shutDown test, so it is repeated on every critical pass at 90 C or more, however
    // long ago the first shut-down was.
    if (temp > 89) {
        hw_led_log(0xFF, 0xFF);
        hws_disable_8568e();
    }
}

}  // namespace

extern "C" void smonPolicyReset(void)
{
    smonPolicy = SMON_POLICY{};
    smonPolicy.fanReportFlags = 1;
}

// Announces a change in either direction, then stores it. The fan name comes from the measured
// state in the system information, which can differ from the policy's fanState during a proving
// period.
extern "C" void hws_temp_change(UINT32 temp, UINT32 id, UINT32 newState)
{
    if (id > 1 || newState >= SMON_NUM_TEMP_STATES)
        return;
    UINT32 other = temp_c(id == 0 ? 1 : 0);
    INT32 t = (INT32)temp, o = shown(other);
    SYSINFO *si = sysinfoGet();
    const char *fan = fan_name(si != nullptr ? si->cpu.fan_state : 0);
    char text[160];
    if (id == 0)
        snprintf(text, sizeof text, "On Board CPU Temp %s: %dC [%dF]. board Temp %dC [%dF]. Fan State:%s",
                 tempName[newState], t, fahrenheit(t), o, fahrenheit(o), fan);
    else
        snprintf(text, sizeof text, "On Board Temp %s: %dC [%dF]. CPU Temp %dC [%dF]. Fan State:%s",
                 tempName[newState], t, fahrenheit(t), o, fahrenheit(o), fan);
    rko_alarm(text, tempAlarmSeverity[newState], SMON_ALARM_TEMP_STATE);
    UINT32 old = smonPolicy.tempState[id];
    smonPolicy.tempState[id] = newState;
    // critical_actions announces Critical again when that state is already stored; comparing with
    // old keeps the text from being logged twice.
    if (newState == SMON_TEMP_CRITICAL && old != SMON_TEMP_CRITICAL)
        rko_log("hws_temp_change", "%s", text);
}

extern "C" void check_temp(UINT32 temp, UINT32 id)
{
    if (id > 1)
        return;
    UINT32 ev = temp <= 54 ? 0 : temp <= 64 ? 1 : temp <= 74 ? 2 : temp <= 84 ? 3 : 4;
    UINT32 st = smonPolicy.tempState[id];
    if (st >= SMON_NUM_TEMP_STATES) {
        rko_log("check_temp", "Invalid Temperature state");
        return;
    }
    if (ev == st) {
        if (st == SMON_TEMP_CRITICAL)
            critical_actions(temp, id);
        return;
    }
    if (ev > st) {
        hws_temp_change(temp, id, ev);
        return;
    }
    // Falling: one band down needs 2 C more; further down goes at once.
    static const UINT32 kFallTo[SMON_NUM_TEMP_STATES] = {0, 52, 62, 72, 82};
    // In Warm, 54 C belongs to Normal but is above 52, so the state holds; 52 lets it fall. In
    // High, 54 C is two bands down and goes straight to Normal. Without this, a reading swinging
    // around a limit would raise an alarm at each swing.
    if (ev + 1 == st && temp > kFallTo[st])
        return;
    hws_temp_change(temp, id, ev);
}

extern "C" UINT32 hws_check_systemstate(UINT32 *sysStateFlags)
{
    (void)sysStateFlags;
    SYSINFO *si = sysinfoGet();
    UINT32 cpu = temp_c(0), board = temp_c(1);
    UINT32 measured = si != nullptr ? si->cpu.fan_state : 0;
    if (smonFanLieState != 0 && smonFanLieSecs != 0) {
        measured = smonFanLieState;
        smonFanLieSecs--;
    }
    fan_policy(measured);

    // For the first 5 seconds the states are held at Normal and temperatures go unchecked, though
    // the fan policy has already run. The wrap count is tested because boot_msecs is small again
    // after wrapping, which would otherwise look like a fresh boot.
    if (si == nullptr || (si->time.boot_msecs <= kBootQuietMs && si->time.bmsec_wraps == 0)) {
        smonPolicy.tempState[0] = smonPolicy.tempState[1] = SMON_TEMP_NORMAL;
        return 0;
    }
    if (rkoctx.rkocpu != nullptr)
        rkoctx.rkocpu->cpucurrtemp = cpu;
    if (cpu == SMON_UNKNOWN)
        return 0;
    check_temp(cpu, 0);
    if (board != SMON_UNKNOWN)
        check_temp(board, 1);
    return 0;
}

extern "C" UINT32 smonLieTemp(UINT32 id, UINT32 state, INT32 tempC)
{
    SYSMON *m = smonGet();
    if (id > 1 || state >= SMON_NUM_TEMP_STATES || tempC < -55 || tempC > 125 || m == nullptr)
        return 1;
    // Set without an alarm; the next check_temp judges the planted reading against it. State 4
    // with 90 C makes that pass run critical_actions at once, including its step for 90 C and
    // more.
    smonPolicy.tempState[id] = state;
    // the monitor keeps tenths; a reading below 0 C is shown as 0, as the sensor driver does
    m->category[0].value[id].curr = tempC < 0 ? 0 : (UINT32)tempC * 10;
    return 0;
}
