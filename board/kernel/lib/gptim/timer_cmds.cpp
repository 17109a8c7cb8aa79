// The "timer" console set: the timer context, the delta list of running timers and the task
// timers. Read-only through the console's accessors (live or snapshot); every list walk is
// bounded by its count, so a corrupted list ends.
#include <string.h>

#include "rko/gptim.h"
#include "rko/kcmd.h"
#include "rko/task.h"
#include "rko/timer.h"

using kcmd::addr;
using kcmd::Mem;

namespace {

// Prints timer records for the console without changing them. gptim_cmds registers a keyword table
// that maps each subcommand to a handler, and a handler opens a record through Mem, tests that it
// could be read and prints its fields, with Name turning state and type numbers into labels.
// timer_active walks the kernel's running list, while timer_timers goes from the task queue to
// each task's user block and its timers. The Timer Key printed there is the address that timer_gpt
// takes for a full display.
const CMD_VALUEMAP timer_states[] = {
    {0xFFFFFFFFu, "[0x%06X]"}, {1, "STOPPED   "}, {2, "RUNNING   "}, {3, "RESTARTING"},
    {4, "RES2START "}, {5, "STOPPING  "}, {6, "STOP2START"}, {7, "DESTROYING"}, {8, "DEAD      "},
    {0, nullptr},
};
// Each label is 8 characters wide, as is the bracketed pattern (1 + 2 + 4 + 1), so the columns
// stay aligned. ONE SHOT has the value 0 like the closing row, so only the null text marks the
// end.
const CMD_VALUEMAP timer_types[] = {
    {0xFFFFFFFFu, "[0x%04X]"}, {0, "ONE SHOT"}, {1, "PERIODIC"}, {0, nullptr},
};

// Owns a copy of the label, so several can be used in one print whatever memory cmdValueName
// returns; timer_gpt holds three at once.
struct Name {
    char s[24];
    Name(UINT32 v, const CMD_VALUEMAP *map)
    {
        strncpy(s, cmdValueName(v, map), sizeof s - 1);
        // strncpy adds no terminator when the label fills all 23 copied bytes.
        s[sizeof s - 1] = '\0';
    }
};

// The result is an address to open through Mem, not to dereference directly.
RKOGPTIM *gpt_addr(void) { return kcmd::part(&RKOCTX::rkogptim); }

void timer_info(void *)
{
    RKOGPTIM *where = gpt_addr();
    Mem<RKOGPTIM> g(where);
    if (!g) {
        cmdPrintf("Unable to access timer control context!");
        return;
    }
    kcmd::Id id(g->gpt_id);
    cmdPrintf("----- Timer Control: 0x%08X [%s] -----", addr(where), id.s);
    cmdPrintf("  Hardware ticks since boot: %u", g->ticks);
    cmdPrintf("  Hardware tick frequency  : %u millisecs", g->frequency);
    // The cast makes the argument match %u.
    cmdPrintf("  Fired time remaining     : %u millisecs", (UINT32)g->time_remain);
    cmdPrintf("  Curr # of active timers  : %u", g->systimers.lcount);
    cmdPrintf("  Peak # of active timers  : %u", g->systimers.lpeak);
    cmdPrintf("  Total timer activations  : %u", g->systimers.ltotal);
    cmdPrintf("  Timer Queue Head         : 0x%08X", addr(g->systimers.head));
    cmdPrintf("              Tail         : 0x%08X", addr(g->systimers.tail));
}

void timer_active(void *)
{
    Mem<RKOGPTIM> g(gpt_addr());
    if (!g) {
        cmdPrintf("Unable to access timer control context!");
        return;
    }
    // Head and count are copied out first, because g is not used after its release.
    const void *e = g->systimers.head;
    UINT32 count = g->systimers.lcount;
    g.release();
    if (!e) {
        cmdPrintf("No active timers.");
        return;
    }
    static const char h[] = "Duration   Type     Remaining  Fired      Stopped    Restarted ";
    cmdPrintf("%s", h);
    kcmd::rule(h);
    // With a count of 3 the loop prints at most four rows, even when the links form a ring.
    for (UINT32 n = 0; e && n <= count; n++) {
        // The kernel's list holds the shared parts, not whole GPTIMER records, so the walk follows
        // running.flink and the owner is not known here.
        Mem<GPTSHARED> s(e);
        if (!s) {
            cmdPrintf("Unable to load memory from address 0x%08X", addr(e));
            return;
        }
        Name type(s->type, timer_types);
        cmdPrintf("%10u %s %10u 0x%08X 0x%08X 0x%08X", s->duration, type.s, s->time_remain,
                  addr(s->fired), addr(s->stopped), addr(s->restarted));
        e = s->running.flink;
    }
}

void timer_timers(void *cmd)
{
    CMD_TOKEN *want = kcmd::param(cmd, 1);
    Mem<RKOTASK> tc(kcmd::part(&RKOCTX::rkotask));
    if (!tc) {
        cmdPrintf("No task control block available!");
        return;
    }
    RKO_TCB *next = static_cast<RKO_TCB *>(tc->tcb_queue.head);
    tc.release();
    if (!next) {
        cmdPrintf("No tasks defined!");
        return;
    }
    // Without a task name found starts true, so the "does not exist" message can only appear when
    // a name was given. heading also records whether any timer was printed.
    bool found = !want, heading = false;
    static const char h[] = "Owner    Timer Key  User Key   State      Duration   Type     Remaining";
    // The task queue walk is limited by RKO_MAX_TASKS rather than by the queue's own count.
    for (UINT32 n = 0; next && n < RKO_MAX_TASKS; n++) {
        Mem<RKO_TCB> t(next);
        if (!t)
            break;
        // Taken before the continue statements below, which would otherwise visit the same task
        // again.
        next = t->tcbflink;
        char name[TCB_NAME_LEN];
        memcpy(name, t->tcbuser.taskname, sizeof name);
        // The name comes from memory that may be damaged, so it is terminated before strcmp and
        // printing.
        name[TCB_NAME_LEN - 1] = '\0';
        if (want && strcmp(name, want->name) != 0)
            continue;
        // Set before looking for timers, so that an existing task without timers is reported as
        // such and not as missing.
        found = true;
        if (!t->tcblib.gptuser)
            continue;
        Mem<GPTUSER> u(t->tcblib.gptuser);
        if (!u)
            continue;
        const void *e = u->timers.head;
        UINT32 count = u->timers.lcount;
        u.release();
        // A record that cannot be read ends only this task's list; the outer loop goes on with the
        // next task.
        for (UINT32 k = 0; e && k <= count; k++) {
            Mem<GPTIMER> tm(e);
            if (!tm) {
                cmdPrintf("Unable to load memory from address 0x%08X", addr(e));
                break;
            }
            // Printed with the first timer found, so a command that finds none shows just the
            // closing message.
            if (!heading) {
                cmdPrintf("%s", h);
                kcmd::rule(h);
                heading = true;
            }
            Name st(tm->tmrstate, timer_states), ty(tm->shared.type, timer_types);
            cmdPrintf("%8s 0x%08X 0x%08X %s %10u %s %10u", name, addr(e), addr(tm->userkey), st.s,
                      tm->shared.duration, ty.s, tm->shared.time_remain);
            e = tm->links.flink;
        }
    }
    // found can only be false when a name was given, so want is not null here.
    if (!found) {
        cmdPrintf("task [%s] does not exist.", want->name);
        return;
    }
    if (!heading) {
        if (want)
            cmdPrintf("Task (%s) has no timers defined.", want->name);
        else
            cmdPrintf("No task with timers defined.");
    }
}

void timer_gpt(void *cmd)
{
    CMD_TOKEN *a = kcmd::param(cmd, 1);
    // Checked first, as a->value is used as an address from here on.
    if (!kcmd::is_number(a)) {
        cmdPrintf("Expecting address of TIMER (timer key).");
        return;
    }
    Mem<GPTIMER> t(kcmd::ptr(a->value));
    if (!t) {
        cmdPrintf("Unable to load memory from address 0x%08X", a->value);
        return;
    }
    // The id is displayed, not tested, which lets the reader judge whether the address really held
    // a timer.
    kcmd::Id id(t->gptimer_id);
    // The saved type belongs to a start that waited for a confirmation and the shared type to the
    // values given to the kernel, so the two can differ.
    Name st(t->tmrstate, timer_states), sty(t->saved_type, timer_types),
        ty(t->shared.type, timer_types);
    cmdPrintf("----- Timer Control Context: 0x%08X [%s] -----", a->value, id.s);
    cmdPrintf("links.flink: 0x%08X", addr(t->links.flink));
    cmdPrintf("links.blink: 0x%08X", addr(t->links.blink));
    cmdPrintf("userkey    : 0x%08X", addr(t->userkey));
    cmdPrintf("fired_notif: 0x%08X", addr((const void *)t->fired_notif));
    cmdPrintf("tmrstate   : %s", st.s);
    cmdPrintf("saved_dura : %u", t->saved_duration);
    cmdPrintf("saved_type : %s", sty.s);
    cmdPrintf("dest.timer : 0x%08X", addr(t->destmsg.gptimer));
    cmdPrintf("dest.event : 0x%08X", t->destmsg.event);
    cmdPrintf("duration   : %u", t->shared.duration);
    cmdPrintf("type       : %s", ty.s);
    cmdPrintf("run.flink  : 0x%08X", addr(t->shared.running.flink));
    cmdPrintf("run.blink  : 0x%08X", addr(t->shared.running.blink));
    cmdPrintf("time_remain: %u", t->shared.time_remain);
    cmdPrintf("fired event: 0x%08X", addr(t->shared.fired));
    cmdPrintf("stopped evt: 0x%08X", addr(t->shared.stopped));
    cmdPrintf("restart evt: 0x%08X", addr(t->shared.restarted));
}

const CMD_DETAILS timer_help_active = {{
    "Duration  - Timer duration (in millisecs)",
    "Type      - Type of timer (ONE SHOT or PERIODIC)",
    "Remaining - Number of milliseconds remaining before timer fires",
    "Fired     - Event used to indicate when timer has fired",
    "Stopped   - Event used to indicate when timer has been stopped",
    "Restarted - Event used to indicate when timer has been restarted",
    nullptr,
}};
// The entries follow the column headings in timer_timers; change both together.
const CMD_DETAILS timer_help_timers = {{
    "Owner     - Name of task that owns timer",
    "Timer Key - Timer control key (provided to task)",
    "User Key  - User key specified by task and provided on notification",
    "State     - Current state of the timer",
    "Duration  - Timer duration (in millisecs)",
    "Type      - Type of timer (ONE SHOT or PERIODIC)",
    "Remaining - Number of milliseconds remaining before timer fires",
    nullptr,
}};

// The KW_SET row names the set, each KW_CMD row ties a word to its handler and the KW_END row
// closes the table. A new command goes between the first and the last row.
CMD_KEYWORD gptim_cmd_set[] = {
    {"timer", nullptr, KW_SET, 0, 0, nullptr, "Timer Control Commands", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, timer_info, "Show top-level timer control information.",
     nullptr},
    {"active", nullptr, KW_CMD, 0, 0, timer_active, "Show all active timers.",
     &timer_help_active},
    {"timers", "[<task name>]", KW_CMD, 0, 0, timer_timers,
     "Show all timers (or all for a specific task).", &timer_help_timers},
    {"gpt", "<timer address>", KW_CMD, 1, 0, timer_gpt,
     "Show detailed information for the specified timer.", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// Returns 0 whether or not the set was added, so a missing console does not count as a failure.
extern "C" UINT32 gptim_cmds(void)
{
    // Nothing to join without the console's registry (a kernel started without the console).
    if (cmd_registry() == nullptr)
        return 0;
    cmdAddSet(gptim_cmd_set);
    return 0;
}
