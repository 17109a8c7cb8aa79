// The clock-fallback machine of "$swi": with automatic fallback configured, the board keeps a
// valid TDM clock when its reference fails. Event 0 takes the clock configuration and decides
// the board's role on the CT bus; clock errors of the TSI (1), the 100 ms recovery poll (2 still
// failed, 3 recovered) and the sync reports of the trunks carrying the main or fallback clock
// (4 in sync, 5 lost) then move it through its states, reprogramming the TSI clock through the
// swi_cfb_ services. Every step is announced as an alarm.
#include <stdio.h>
#include <string.h>

#include "rko/klog.h"
#include "rko/qzlog.h"
#include "rko/qzspec.h"
#include "rko/timer.h"
#include "rko/tsi.h"

namespace {

constexpr UINT32 kPollMs = 100;
constexpr UINT32 kFramers = 16;
constexpr const char *kTag = "swi_clock_fallback";

TSI_FALLBACK_FN g_override;   // tests: takes the events in place of the machine
TSI_ALARM_FN g_alarm = rko_alarm;

SWI_CLOCK cfb_clock;
UINT32 framerState[kFramers];   // framer n at n - 1: 0 none yet, 1 in sync, 3 sync lost
GPTIMER *ct_clock_check;

void alarm(const char *text, UINT32 severity, UINT32 number) { g_alarm(text, severity, number); }
void failure(const char *text) { alarm(text, CFB_SEV_FALLBACK, CFB_ALARM_FAILURE); }

UINT32 mainSrc() { return cfb_clock.main.source; }
UINT32 mainNet() { return cfb_clock.main.network; }
UINT32 outsigs() { return cfb_clock.main.outsigs; }
UINT32 fbSrc() { return cfb_clock.fallback.source; }
UINT32 fbNet() { return cfb_clock.fallback.network; }

UINT32 framer_of(UINT32 n) { return n >= 1 && n <= kFramers ? framerState[n - 1] : 0; }
bool network_lost(UINT32 source, UINT32 network)
{
    return source == SWI_CLK_NETWORK && framer_of(network) == CFB_FRAMER_LOST;
}

// The CT clock the board does not drive (0 when it drives neither): on the clock-error paths B
// when it drives A; on the framer paths A when it drives B.
UINT32 ct_on_error()
{
    return (outsigs() & 1) ? SWI_CLK_H100_B : (outsigs() & 2) ? SWI_CLK_H100_A : 0;
}
UINT32 ct_on_framer()
{
    return (outsigs() & 2) ? SWI_CLK_H100_A : (outsigs() & 1) ? SWI_CLK_H100_B : 0;
}
UINT32 or_osc(UINT32 ct) { return ct != 0 ? ct : SWI_CLK_OSC; }

// Reprograms the board clock; a failure is raised and ends the event.
bool reconfigure(UINT32 source, UINT32 network, UINT32 sigs)
{
    UINT32 st = swi_cfb_cfgclk(source, network, sigs, nullptr);
    if (st == 0)
        return true;
    alarm("Error in Clock Fallback", CFB_SEV_ERROR, CFB_ALARM_FAILURE);
    rko_log(kTag, "Error re-configuring clocks: %u", st);
    return false;
}

void poll_start()
{
    if (ct_clock_check == nullptr)
        ct_clock_check = timer_create(nullptr, swi_cfb_timer);
    if (ct_clock_check != nullptr)
        timer_start(ct_clock_check, kPollMs, 0);
}

void start()
{
    swi_cfb_stateChg(CFB_STATE_PRIMARY);
    swi_cfb_roleChg(CFB_ROLE_UNINIT);
    memset(framerState, 0, sizeof framerState);
    swi_cfb_clr_clkmon();
    swi_cfb_getclock(&cfb_clock);
    UINT32 o = outsigs() & 3, s = mainSrc();
    if (o == 0) {
        swi_cfb_roleChg(CFB_ROLE_SLAVE);
        alarm("CT Bus Clock Role: Slaved to CT Bus Clocks", CFB_SEV_INFO, CFB_ALARM_ROLE);
    } else if ((o == 2 && s == SWI_CLK_H100_A) || (o == 1 && s == SWI_CLK_H100_B)) {
        swi_cfb_roleChg(CFB_ROLE_SECONDARY);
        alarm("CT Bus Clock Role: Secondary CT Bus Master", CFB_SEV_INFO, CFB_ALARM_ROLE);
    } else if (s == SWI_CLK_NETWORK || s == SWI_CLK_NETREF_1) {
        swi_cfb_roleChg(CFB_ROLE_PRIMARY);
        alarm("CT Bus Clock Role: Primary CT Bus Master", CFB_SEV_INFO, CFB_ALARM_ROLE);
    } else {
        swi_cfb_roleChg(CFB_ROLE_NONE);
        alarm("CT Bus Clock Role: Invalid Fallback Clock Config", CFB_SEV_ERROR, CFB_ALARM_ROLE);
    }
}

void unknown_event(const char *format, UINT32 event)
{
    char text[64];
    snprintf(text, sizeof text, format, event);
    alarm(text, CFB_SEV_INFO, CFB_ALARM_RECOVERY);
}

// The poll timer found the watched clock still bad: on the oscillator, watch it again.
void poll_failed(UINT32 state, UINT32 watched)
{
    if (state != CFB_STATE_OSC) {
        failure("Clock Fallback Timer, Unexpected State, stopping timer");
        return;
    }
    swi_cfb_clr_clkmon();
    swi_cfb_cfgclkmon(watched, 0);
    poll_start();
}

// The watched clock came back while on the oscillator: return to it as the role's secondary.
void recovered(UINT32 state, UINT32 to, const char *text, UINT32 source, UINT32 network)
{
    if (state != CFB_STATE_OSC) {
        failure("Clock Fallback, unknown State, Event=CT_CLOCK_RECOVER");
        return;
    }
    swi_cfb_stateChg(to);
    alarm(text, CFB_SEV_INFO, CFB_ALARM_RECOVERY);
    swi_cfb_clr_clkmon();
    if (reconfigure(source, network, 0))
        swi_cfb_cfgclkmon(source, 1);
}

// ---- Clock Slave: the board takes its clock from the bus and drives nothing ----------------

void slave(UINT32 event, UINT32 state)
{
    switch (event) {
    case CFB_EV_CLOCK_ERROR:
        if (state == CFB_STATE_PRIMARY) {
            failure("Primary Clock Failure, fallback to Secondary clock");
            swi_cfb_stateChg(CFB_STATE_SEC);
            if (reconfigure(fbSrc(), fbNet(), 0))
                swi_cfb_cfgclkmon(fbSrc(), 1);
            return;
        }
        failure(state == CFB_STATE_SEC ? "Secondary Clock Failure, fallback to Internal OSC"
                                       : "Clock Fallback, unknown State, fallback to Internal OSC");
        swi_cfb_stateChg(CFB_STATE_OSC);
        // the poll timer exists before it is started, on either path
        if (ct_clock_check == nullptr)
            ct_clock_check = timer_create(nullptr, swi_cfb_timer);
        if (!reconfigure(SWI_CLK_OSC, 0, 0))
            return;
        swi_cfb_cfgclkmon(fbSrc(), 0);
        poll_start();
        return;
    case CFB_EV_POLL_FAILED:
        poll_failed(state, fbSrc());
        return;
    case CFB_EV_RECOVER:
        recovered(state, CFB_STATE_SEC, "Secondary Clock Recovery, return to Secondary clock", fbSrc(),
                  fbNet());
        return;
    case CFB_EV_FRAMER_SYNC:
    case CFB_EV_FRAMER_LOST:
        return;
    default:
        unknown_event("Clock Slave SEM, Unexpected Event [0x%X]", event);
        return;
    }
}

// ---- Secondary Clock Master: clocked by the CT clock the primary drives, drives the other ---

void secondary_to_osc(bool clear)
{
    swi_cfb_stateChg(CFB_STATE_OSC);
    if (clear)
        swi_cfb_clr_clkmon();
    if (reconfigure(SWI_CLK_OSC, 0, outsigs()))
        swi_cfb_cfgclkmon(SWI_CLK_OSC, 1);
}

void secondary(UINT32 event, UINT32 state)
{
    switch (event) {
    case CFB_EV_CLOCK_ERROR:
        if (state == CFB_STATE_PRIMARY) {
            failure("Primary Clock Failure, Mastering Secondary clock");
            swi_cfb_stateChg(CFB_STATE_SEC);
            if (!network_lost(fbSrc(), fbNet())) {
                if (reconfigure(fbSrc(), fbNet(), outsigs()))
                    swi_cfb_cfgclkmon(fbSrc(), 1);
                return;
            }
            failure("Secondary Clock Failure, fallback to Internal OSC");
            secondary_to_osc(false);
        } else if (state == CFB_STATE_SEC) {
            failure("Secondary Clock Failure, fallback to Internal OSC");
            secondary_to_osc(false);
        } else if (state == CFB_STATE_OSC) {
            hwisr_disableint(HWISR_TSI);   // final until the next start
        } else {
            failure("Clock Fallback, unknown State, fallback to Internal OSC");
            secondary_to_osc(false);
        }
        return;
    case CFB_EV_FRAMER_LOST:
        if (state == CFB_STATE_SEC) {
            if (network_lost(fbSrc(), fbNet())) {
                failure("Secondary Clock Failure, fallback to Internal OSC");
                secondary_to_osc(true);
            }
        } else if (state != CFB_STATE_PRIMARY && state != CFB_STATE_OSC) {
            failure("Clock Fallback, unknown State, fallback to Internal OSC");
            secondary_to_osc(true);
        }
        return;
    case CFB_EV_FRAMER_SYNC:
        return;
    default:
        unknown_event("Secondary Clock Master SEM, Unknown Event [0x%X]", event);
        return;
    }
}

// ---- Primary Clock Master: clocked by a network or NETREF 1, drives the CT clock(s) --------

struct Target {
    UINT32 source, network, outsigs;
};

// The main clock failed: to the fallback source, or past it to the CT clock when its framer is
// already lost.
Target primary_failed()
{
    failure("Primary Clock Failure, fallback to Secondary clock source");
    swi_cfb_stateChg(CFB_STATE_SEC);
    if (!network_lost(fbSrc(), fbNet()))
        return Target{fbSrc(), fbNet(), outsigs()};
    failure("Secondary Clock Failure, fallback to Secondary CT Clock");
    swi_cfb_stateChg(CFB_STATE_SEC_CT);
    return Target{ct_on_framer(), 0, 0};
}

void primary_framer(UINT32 event, UINT32 state)
{
    Target t;
    if (event == CFB_EV_FRAMER_SYNC) {
        if (state != CFB_STATE_SEC || mainSrc() != SWI_CLK_NETWORK ||
            framer_of(mainNet()) != CFB_FRAMER_SYNC)
            return;
        alarm("Primary Clock Recovery, Returning to Primary clock source", CFB_SEV_INFO,
              CFB_ALARM_RECOVERY);
        swi_cfb_stateChg(CFB_STATE_PRIMARY);
        t = Target{mainSrc(), mainNet(), outsigs()};
    } else if (state == CFB_STATE_PRIMARY) {
        if (!network_lost(mainSrc(), mainNet()))
            return;
        t = primary_failed();
    } else if (state == CFB_STATE_SEC) {
        if (!network_lost(fbSrc(), fbNet()))
            return;
        failure("Secondary Clock Failure, fallback to Secondary CT Clock Ref");
        swi_cfb_stateChg(CFB_STATE_SEC_CT);
        t = Target{ct_on_framer(), 0, 0};
    } else if (state == CFB_STATE_OSC || state == CFB_STATE_SEC_CT) {
        return;
    } else {
        failure("Clock Fallback, unknown State, fallback to Internal OSC");
        swi_cfb_stateChg(CFB_STATE_OSC);
        t = Target{SWI_CLK_OSC, 0, 0};
    }
    swi_cfb_clr_clkmon();
    if (reconfigure(t.source, t.network, t.outsigs))
        swi_cfb_cfgclkmon(t.source, 1);
}

void primary_clock_error(UINT32 state)
{
    Target t;
    if (state == CFB_STATE_SEC) {
        failure("Secondary Clock Failure, fallback to Secondary CT Clock");
        swi_cfb_stateChg(CFB_STATE_SEC_CT);
        t = Target{ct_on_error(), 0, 0};
        if (t.source == 0) {
            failure("Invalid Configuration, fallback to Internal OSC");
            swi_cfb_stateChg(CFB_STATE_OSC);
            t = Target{SWI_CLK_OSC, 0, 0};
        }
    } else if (state == CFB_STATE_SEC_CT) {
        failure("Secondary CT Bus Clock Failure, fallback to Internal OSC");
        swi_cfb_stateChg(CFB_STATE_OSC);
        if (ct_clock_check == nullptr)
            ct_clock_check = timer_create(nullptr, swi_cfb_timer);
        t = Target{SWI_CLK_OSC, 0, 0};
    } else if (state == CFB_STATE_PRIMARY) {
        t = primary_failed();
    } else {
        failure("Clock Fallback, unknown State, fallback to Internal OSC");
        swi_cfb_stateChg(CFB_STATE_OSC);
        t = Target{SWI_CLK_OSC, 0, 0};
    }
    if (!reconfigure(t.source, t.network, t.outsigs))
        return;
    UINT32 monitored = t.source;
    if (t.source == SWI_CLK_OSC && ct_clock_check != nullptr) {
        // on the oscillator the poll watches the CT clock for its return
        if (ct_on_error() != 0)
            monitored = ct_on_error();
        poll_start();
    }
    swi_cfb_cfgclkmon(monitored, swi_cfb_getstate() != CFB_STATE_OSC);
}

void primary(UINT32 event, UINT32 state)
{
    switch (event) {
    case CFB_EV_FRAMER_SYNC:
    case CFB_EV_FRAMER_LOST:
        primary_framer(event, state);
        return;
    case CFB_EV_CLOCK_ERROR:
        primary_clock_error(state);
        return;
    case CFB_EV_POLL_FAILED:
        poll_failed(state, or_osc(ct_on_error()));
        return;
    case CFB_EV_RECOVER:
        recovered(state, CFB_STATE_SEC_CT, "Secondary CT Clock Recovery, return to Secondary CT clock",
                  or_osc(ct_on_error()), 0);
        return;
    default:
        unknown_event("Primary Clock Master SEM, Unknown Event [0x%X]", event);
        return;
    }
}

void machine(UINT32 event, UINT32 framer)
{
    if (swi_cfb_getsource() == 0)
        return;   // no fallback configured: the board keeps its clock
    if (event == CFB_EV_START) {
        start();
        return;
    }
    if (event == CFB_EV_FRAMER_SYNC || event == CFB_EV_FRAMER_LOST) {
        if (framer < 1 || framer > kFramers) {
            rko_log(kTag, "framer number (%u) out of range", framer);
            return;
        }
        framerState[framer - 1] = event == CFB_EV_FRAMER_SYNC ? CFB_FRAMER_SYNC : CFB_FRAMER_LOST;
        bool carries = (mainSrc() == SWI_CLK_NETWORK && mainNet() == framer) ||
                       (fbSrc() == SWI_CLK_NETWORK && fbNet() == framer);
        if (!carries)
            return;
    }
    UINT32 role = swi_cfb_getrole();
    if (role != CFB_ROLE_PRIMARY && role != CFB_ROLE_SECONDARY && role != CFB_ROLE_SLAVE)
        return;   // not started, or a configuration the machine cannot follow
    if (event == CFB_EV_CLOCK_ERROR && swi_cfb_clr_clkmon() == 0)
        return;   // no valid error bit: nothing failed
    UINT32 state = swi_cfb_getstate();
    if (role == CFB_ROLE_SLAVE)
        slave(event, state);
    else if (role == CFB_ROLE_SECONDARY)
        secondary(event, state);
    else
        primary(event, state);
}

}  // namespace

extern "C" void tsi_set_fallback_entry(TSI_FALLBACK_FN fn)
{
    g_override = fn;
}

extern "C" void swi_cfb_set_alarm(TSI_ALARM_FN fn)
{
    g_alarm = fn != nullptr ? fn : rko_alarm;
}

extern "C" UINT32 swi_cfb_framer_state(UINT32 framer)
{
    return framer_of(framer);
}

extern "C" void swi_cfb_forget(void)
{
    memset(&cfb_clock, 0, sizeof cfb_clock);
    memset(framerState, 0, sizeof framerState);
    ct_clock_check = nullptr;   // the board that owned it is gone
}

extern "C" void swi_clock_fallback_sem(UINT32 event, UINT32 framer)
{
    if (g_override != nullptr)
        g_override(event, framer);
    else
        machine(event, framer);
}
