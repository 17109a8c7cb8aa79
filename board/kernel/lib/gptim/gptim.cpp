// The kernel timer service: the tick and the delta list of running timers.
#include "rko/gptim.h"

#include <stddef.h>
#include <string.h>

#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/ram.h"
#include "rko/boardsvc.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/sysinfo.h"

volatile UINT32 idle_signal;
volatile UINT32 gptim_signal;

namespace {

void (*g_wrap_notice)(void);  // installed by whoever counts with the boot milliseconds

const UINT32 kRunning = offsetof(GPTSHARED, running);
const UINT8 kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Until the system information block is built the tick keeps time and load here.
SYSUTIL g_util;
SYSTIME g_time;
UINT32 g_busy_secs;

RKOGPTIM *ctx()
{
    RKOGPTIM *g = rkoctx.rkogptim;
    return g != nullptr && g->gpt_id == RKOGPT_ID ? g : nullptr;
}

GPTSHARED *entry(void *e) { return static_cast<GPTSHARED *>(e); }

GPTSHARED *next_of(GPTSHARED *s) { return entry(s->running.flink); }

void trigger(TASK_SQE *ev)
{
    if (ev != nullptr)
        task_triggerevt(ev);
}

// Whether s is on the list: its predecessor (or the list head) points at it. Unlinked entries
// have cleared links. A predecessor outside board memory (kernel code may keep a timer in its
// own data) is not followed; the list is searched instead.
bool on_list(RKOGPTIM *g, GPTSHARED *s)
{
    void *prev = s->running.blink;
    if (prev == nullptr)
        return g->systimers.head == s;
    UINT32 a = plat_ram_addr(prev);
    if (a != 0 && plat_ram_contains(a, sizeof(GPTSHARED)))
        return entry(prev)->running.flink == s;
    for (GPTSHARED *e = entry(g->systimers.head); e != nullptr; e = next_of(e))
        if (e == s)
            return true;
    return false;
}

// Unlinks an entry known to be on the list, giving its delta to whoever follows it.
void unlink(RKOGPTIM *g, GPTSHARED *s)
{
    GPTSHARED *follower = next_of(s);
    if (s == g->systimers.head)
        g->time_remain = follower != nullptr ? (INT32)((UINT32)g->time_remain + follower->time_remain) : 0;
    else if (follower != nullptr)
        follower->time_remain += s->time_remain;
    del_elem(s, &g->systimers, kRunning);
}

void insert(RKOGPTIM *g, GPTSHARED *s)
{
    // A zero delta at the head would stop the countdown for every timer: 0 ms means the next tick.
    s->time_remain = s->duration != 0 ? s->duration : 1;
    GPTSHARED *head = entry(g->systimers.head);
    if (head != nullptr && g->time_remain != 0)
        head->time_remain = (UINT32)g->time_remain;
    GPTSHARED *w = head;
    while (w != nullptr && s->time_remain >= w->time_remain) {
        s->time_remain -= w->time_remain;
        w = next_of(w);
    }
    if (w == nullptr) {
        ins_tail(s, &g->systimers, kRunning);
    } else {
        w->time_remain -= s->time_remain;
        ins_before(s, &g->systimers, w, kRunning);
    }
    if (g->systimers.head == s)
        g->time_remain = (INT32)s->time_remain;
}

UINT32 month_days(UINT32 year, UINT32 month)
{
    if (month < 1 || month > 12)  // a time of day from outside: never index past the table
        return 31;
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
        return 29;
    return kMonthDays[month - 1];
}

void advance_time_of_day(SYSTIMESTAMP *t, UINT32 ms)
{
    t->msec += ms;
    while (t->msec > 999) {
        t->msec -= 1000;
        if (++t->sec <= 59)
            continue;
        t->sec = 0;
        if (++t->min <= 59)
            continue;
        t->min = 0;
        if (++t->hour <= 23)
            continue;
        t->hour = 0;
        if (++t->day <= month_days(t->year, t->month))
            continue;
        t->day = 1;
        if (++t->month <= 12)
            continue;
        t->month = 1;
        t->year++;
    }
}

void sample_idle(SYSUTIL *u)
{
    UINT32 s = u->idle_count;
    if (idle_signal != 0) {
        gptim_signal = 1;
        if (idle_signal == 1) {
            idle_signal = 2;
            g_busy_secs = 0;
        } else if (g_busy_secs <= 4) {
            g_busy_secs++;
        } else {
            u->idle_count = 0;
        }
    } else {
        if (g_busy_secs != 0) {
            g_busy_secs = 0;
            s = 0;
        }
        u->idle_count = 0;
    }
    if (s > u->idle_peak)
        u->idle_peak = s;
    u->last_bucket = (u->last_bucket + 1) % 16;
    u->cpu_bucket[u->last_bucket] = s;
}

// The busy share's window: the last 16 one-second samples of elapsed and idle time.
struct BusyWindow {
    uint64_t lastClock, lastIdle;
    bool started;
    UINT32 next, filled;
    uint64_t elapsed[16], idle[16];
};
BusyWindow g_busy;

UINT32 busy_permille(uint64_t elapsed, uint64_t idle)
{
    if (elapsed == 0)
        return 0;
    if (idle >= elapsed)
        return 0;
    return static_cast<UINT32>((elapsed - idle) * 1000 / elapsed);
}

void sample_pc(GPT_PCMON *m, UINT32 pc)
{
    if (pc >= GPT_PCMON_LIMIT) {
        m->bucketOflow++;
        return;
    }
    m->bucketSamples++;
    m->bucket[pc / 4096]++;
    if (pc / 4096 == m->zoomBucket) {
        m->zoomSamples++;
        m->zoom[(pc % 4096) / 8]++;
    }
}

// A shared block a task handed in: it must lie in board memory, where timers are made.
GPTSHARED *check_shared(TRAP_PKT *pkt, const char *fn)
{
    GPTSHARED *s = reinterpret_cast<TIMER_START_PKT *>(pkt)->shared;
    UINT32 a = s != nullptr ? plat_ram_addr(s) : 0;
    if (a == 0 || !plat_ram_contains(a, sizeof *s) || ctx() == nullptr) {
        rko_log_exc(fn, "invalid timer [0x%08X]", a != 0 ? a : (UINT32)(uintptr_t)s);
        pkt->ccode = GPTIM_ERR_SHARED;
        return nullptr;
    }
    pkt->ccode = 0;
    return s;
}

}  // namespace

extern "C" SYSUTIL *gptim_util(void)
{
    SYSINFO *si = rkoctx.rkosysinfo;
    return si != nullptr && si->sysinfo_id == SYSINFO_ID ? &si->util : &g_util;
}

extern "C" void gptim_busy_sample(SYSUTIL *u, uint64_t clock_ns, uint64_t idle_ns)
{
    BusyWindow &w = g_busy;
    if (!w.started || clock_ns <= w.lastClock || idle_ns < w.lastIdle) {
        // the first sample, or a clock that stood still or started again, only sets where the
        // next one counts from
        w = BusyWindow{};
        w.started = true;
        w.lastClock = clock_ns;
        w.lastIdle = idle_ns;
        return;
    }
    uint64_t e = clock_ns - w.lastClock, i = idle_ns - w.lastIdle;
    w.lastClock = clock_ns;
    w.lastIdle = idle_ns;
    w.elapsed[w.next] = e;
    w.idle[w.next] = i;
    w.next = (w.next + 1) % 16;
    if (w.filled < 16)
        w.filled++;
    uint64_t se = 0, si = 0;
    for (UINT32 k = 0; k < w.filled; k++) {
        se += w.elapsed[k];
        si += w.idle[k];
    }
    u->busy_cur = busy_permille(e, i);
    u->busy_avg = busy_permille(se, si);
}

extern "C" SYSTIME *gptim_time(void)
{
    SYSINFO *si = rkoctx.rkosysinfo;
    return si != nullptr && si->sysinfo_id == SYSINFO_ID ? &si->time : &g_time;
}

// The "timer" and "pcmon" console sets, when linked.

extern "C" void gptim_set_wrap_notice(void (*notice)(void))
{
    g_wrap_notice = notice;
}

extern "C" UINT32 gptim_init(void)
{
    rko_led_log(2, 0);
    RKOGPTIM *g = static_cast<RKOGPTIM *>(mem_alloc_z(sizeof(RKOGPTIM), MEM_TYPE_GENERAL));
    if (g == nullptr)
        return GPTIM_ERR_NO_CONTEXT;
    rko_led_log(2, 1);
    g->gpt_id = RKOGPT_ID;
    rko_led_log(2, 2);
    UINT32 freq = hw_clock_reg(gptsys_tick);
    g->frequency = freq != 0 ? freq : 1;
    rko_led_log(2, 3);
    g->tickspersec = 1000 / g->frequency;
    if (g->tickspersec == 0)
        g->tickspersec = 1;
    g->onesec = g->tickspersec;
    g->led_msecs = GPT_LED_PACE_MS;
    g_busy_secs = 0;
    idle_signal = 0;
    gptim_signal = 0;
    memset(&g_util, 0, sizeof g_util);
    memset(&g_time, 0, sizeof g_time);
    g_time.systime.year = 2000;
    g_time.systime.month = 1;
    g_time.systime.day = 1;
    rkoctx.rkogptim = g;
    rko_led_log(2, 4);
    // The "timer" and "pcmon" console sets join with the console's command-set registry.
    if (RKO_SET_FUNC set = rko_console_sets()->gptim)
        set();
    rko_led_log(2, 5);
    if (RKO_SET_FUNC set = rko_console_sets()->pcmon)
        set();
    rko_led_log(2, 6);
    return 0;
}

extern "C" void gptsys_tick(UINT32 programCounter)
{
    RKOGPTIM *g = ctx();
    if (g == nullptr)
        return;
    SYSTIME *t = gptim_time();
    g->ticks++;

    UINT32 before = t->boot_msecs;
    t->boot_msecs += g->frequency;
    if (t->boot_msecs < before) {
        t->bmsec_wraps++;
        g->led_msecs = t->boot_msecs + GPT_LED_PACE_MS;
        if (g_wrap_notice != nullptr)
            g_wrap_notice();
    }
    if (t->boot_msecs >= g->led_msecs) {
        rko_led_tick(t->boot_msecs);
        // Just below the wrap the next pacing point would wrap too and pace on every tick;
        // the wrap itself sets the next point.
        UINT32 next = t->boot_msecs + GPT_LED_PACE_MS;
        g->led_msecs = next > t->boot_msecs ? next : 0xFFFFFFFFu;
    }

    advance_time_of_day(&t->systime, g->frequency);

    if (g->pollHcomm.poll_upcall != nullptr)
        g->pollHcomm.poll_upcall(g->pollHcomm.userkey);

    if (--g->onesec == 0) {
        if (g->pollNmi.poll_upcall != nullptr)
            g->pollNmi.poll_upcall(g->pollNmi.userkey);
        g->onesec = g->tickspersec;
        sample_idle(gptim_util());
        gptim_busy_sample(gptim_util(), plat_clock_ns(), plat_cpu_idle_ns());
    }

    // Counted as unsigned so that durations of 2^31 ms and more do not expire at once.
    UINT32 remain = (UINT32)g->time_remain;
    if (remain != 0) {
        remain = remain > g->frequency ? remain - g->frequency : 0;
        g->time_remain = (INT32)remain;
        if (remain == 0)
            g->time_remain = (INT32)gptsys_timer_fired();
    }

    if (g->pcmonLive != nullptr)
        sample_pc(g->pcmonLive, programCounter);
}

extern "C" void gptsys_timer_start(GPTSHARED *shared)
{
    RKOGPTIM *g = ctx();
    if (g == nullptr || shared == nullptr)
        return;
    if (on_list(g, shared))
        unlink(g, shared);
    insert(g, shared);
}

extern "C" void gptsys_timer_stop(GPTSHARED *shared)
{
    RKOGPTIM *g = ctx();
    if (g == nullptr || shared == nullptr || !on_list(g, shared))
        return;
    unlink(g, shared);
}

extern "C" UINT32 gptsys_timer_fired(void)
{
    RKOGPTIM *g = ctx();
    if (g == nullptr)
        return 0;
    GPTSHARED *head = entry(g->systimers.head);
    if (head != nullptr)
        head->time_remain = 0;
    while ((head = entry(g->systimers.head)) != nullptr && head->time_remain == 0) {
        del_head(&g->systimers, kRunning);
        trigger(head->fired);
        if (head->type == GPT_PERIODIC)
            insert(g, head);
    }
    head = entry(g->systimers.head);
    return head != nullptr ? head->time_remain : 0;
}

extern "C" UINT32 gptsys_get_ticks(UINT32 *frequency)
{
    RKOGPTIM *g = ctx();
    if (frequency != nullptr)
        *frequency = g != nullptr ? g->frequency : 1;
    return g != nullptr ? g->ticks : 0;
}

extern "C" UINT32 gptsys_reg_poll(void *userkey, UINT32 poll_type, GPT_POLL_UPCALL poll_upcall)
{
    RKOGPTIM *g = ctx();
    if (poll_upcall == nullptr)
        return GPTIM_ERR_NULL_UPCALL;
    if (poll_type != GPT_POLL_HCOMM && poll_type != GPT_POLL_NMI) {
        rko_log("gptsys_reg_poll", "Unknown poll type [0x%X]", poll_type);
        return GPTIM_ERR_POLL_TYPE;
    }
    if (g == nullptr)
        return GPTIM_ERR_NO_CONTEXT;
    GPTPOLL *p = poll_type == GPT_POLL_HCOMM ? &g->pollHcomm : &g->pollNmi;
    p->userkey = userkey;
    p->poll_upcall = poll_upcall;
    return 0;
}

extern "C" UINT32 timer_get_ticks(UINT32 *frequency)
{
    return gptsys_get_ticks(frequency);
}

extern "C" UINT32 timer_reg_poll(void *userkey, UINT32 poll_type, GPT_POLL_UPCALL poll_upcall)
{
    return gptsys_reg_poll(userkey, poll_type, poll_upcall);
}

// ---- system-call handlers: the tick cannot interrupt them -----------------------------------

extern "C" void timer_start_trap(TRAP_PKT *pkt)
{
    if (GPTSHARED *s = check_shared(pkt, "timer_start_trap"))
        gptsys_timer_start(s);
}

extern "C" void timer_stop_trap(TRAP_PKT *pkt)
{
    if (GPTSHARED *s = check_shared(pkt, "timer_stop_trap")) {
        gptsys_timer_stop(s);
        trigger(s->stopped);
    }
}

extern "C" void timer_restart_trap(TRAP_PKT *pkt)
{
    if (GPTSHARED *s = check_shared(pkt, "timer_restart_trap")) {
        gptsys_timer_stop(s);
        gptsys_timer_start(s);
        trigger(s->restarted);
    }
}

static_assert(sizeof(void *) != 4 || sizeof(RKOGPTIM) == 72, "timer context is 72 bytes");
