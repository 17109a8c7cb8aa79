// Task timers: records in "TIMERS" regions of the owner task, a state machine per timer, and the
// kernel's start, stop and restart through the system call.
#include "rko/timer.h"

#include <stddef.h>
#include <string.h>

#include "plat/ram.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/task.h"

// Runs each task timer as a table-driven state machine. The public calls and the three kernel
// event callbacks feed gpt_event, which looks up the state and event in timer_sem, stores the new
// state and lets act carry out the action. Duration and type travel in the record's shared part,
// which the kernel is handed by pointer, while a start that must wait for a confirmation is parked
// in the saved fields. Records move between the task's gpt_free and timers lists, and timer_create
// must come first because it installs the message handler that finishes a destroy.
#define S(state, action) {GPT_##state, GPTA_##action}
#define STAY(action) {0, GPTA_##action}

// Rows are tmrstate - 1 and columns are event numbers; a newstate of 0 means stay. Only one
// request to the kernel is pending at a time, so starts made meanwhile are saved and the last one
// wins. Example: start 100 while RUNNING gives RESTARTING, start 200 gives RES2START with 200
// saved, start 300 overwrites it, and the restarted event then starts 300. Expiries that arrive
// while a request is pending are dropped without calling the user.
const GPT_SEM timer_sem[GPT_NUM_STATES][GPT_NUM_EVENTS] = {
    //            0            1 destroy               2 start                3 stop               4 fired periodic  5 fired one-shot    6 stopped               7 restarted             8 die
    /* STOPPED */    {STAY(ERROR), S(DEAD, DIE),         S(RUNNING, START),    STAY(NONE),          STAY(ERROR),      STAY(ERROR),        STAY(ERROR),            STAY(ERROR),            STAY(ERROR)},
    /* RUNNING */    {STAY(ERROR), S(DESTROYING, STOP),  S(RESTARTING, RESTART), S(STOPPING, STOP), STAY(FIRED),      S(STOPPED, FIRED),  STAY(ERROR),            STAY(ERROR),            STAY(ERROR)},
    /* RESTARTING */ {STAY(ERROR), S(DESTROYING, STOP),  S(RES2START, SAVE),   S(STOPPING, STOP),   STAY(NONE),       STAY(NONE),         STAY(ERROR),            S(RUNNING, NONE),       STAY(ERROR)},
    /* RES2START */  {STAY(ERROR), S(DESTROYING, STOP),  STAY(SAVE),           S(STOPPING, STOP),   STAY(NONE),       STAY(NONE),         STAY(ERROR),            S(RUNNING, SAVESTART),  STAY(ERROR)},
    /* STOPPING */   {STAY(ERROR), S(DESTROYING, NONE),  S(STOP2START, SAVE),  STAY(NONE),          STAY(NONE),       STAY(NONE),         S(STOPPED, NONE),       STAY(NONE),             STAY(ERROR)},
    /* STOP2START */ {STAY(ERROR), S(DESTROYING, NONE),  STAY(SAVE),           S(STOPPING, NONE),   STAY(NONE),       STAY(NONE),         S(RUNNING, SAVESTART),  STAY(NONE),             STAY(ERROR)},
    /* DESTROYING */ {STAY(ERROR), STAY(ERROR),          STAY(ERROR),          STAY(ERROR),         STAY(NONE),       STAY(NONE),         STAY(DESTROY),          STAY(NONE),             S(DEAD, DIE)},
};

#undef S
#undef STAY

namespace {

// gpt_free and timers thread through this same link pair, so a record may be on only one of them
// at a time.
const UINT32 kLinks = offsetof(GPTIMER, links);

UINT32 show(const void *p)
{
    // Logs show the board address where there is one; for other pointers the low 32 bits are shown
    // instead.
    UINT32 a = p != nullptr ? plat_ram_addr(p) : 0;
    return a != 0 ? a : (UINT32)(uintptr_t)p;
}

void hold_self()
{
    // Without a current task there is nothing to hold, so the error is only logged.
    if (rko_task_getcurr() != nullptr)
        rko_task_hold(nullptr, nullptr);
}

// The kernel's start, stop or restart of the timer (system call 4).
void kernel(GPTIMER *t, UINT32 fn)
{
    TIMER_START_PKT p;
    trap_pkt_init(&p, sizeof p, TRAP_SVC_TIMER, fn);
    // The packet carries a pointer, not the values, so act writes duration and type into shared
    // before a start or restart.
    p.shared = &t->shared;
    rko_trap(&p);
}

void on_fired(void *key)
{
    GPTIMER *t = static_cast<GPTIMER *>(key);
    // A restart may already have overwritten the type when an older expiry arrives. That does no
    // harm, because both fired columns read the same in every state that waits for a confirmation.
    gpt_event(t, t->shared.type == GPT_PERIODIC ? GPT_EV_FIRED_PERIODIC : GPT_EV_FIRED_ONESHOT,
              nullptr);
}

void on_stopped(void *key) { gpt_event(static_cast<GPTIMER *>(key), GPT_EV_STOPPED, nullptr); }
void on_restarted(void *key) { gpt_event(static_cast<GPTIMER *>(key), GPT_EV_RESTARTED, nullptr); }

void destroy_events(GPTIMER *t)
{
    // Null slots are skipped, so this also cleans up after timer_create has made only some of the
    // events.
    TASK_SQE **evs[3] = {&t->shared.fired, &t->shared.stopped, &t->shared.restarted};
    for (TASK_SQE **e : evs) {
        if (*e != nullptr)
            rko_destroy_event(*e);
        *e = nullptr;
    }
}

// Adds a region of timer records to gpt_free; the first region also holds the GPTUSER.
GPTUSER *add_records(GPTUSER *user, TCB_LIB *lib)
{
    // On a 32-bit build the first region is 48 bytes for the user block plus 72 for each timer;
    // later regions hold timers alone.
    UINT32 bytes = GPT_TIMERS_PER_REGION * sizeof(GPTIMER) + (user == nullptr ? sizeof(GPTUSER) : 0);
    UINT8 *r = static_cast<UINT8 *>(rko_memory_create(bytes, MEM_TYPE_GENERAL, 0, "TIMERS"));
    if (r == nullptr)
        return nullptr;
    if (user == nullptr) {
        user = reinterpret_cast<GPTUSER *>(r);
        memset(user, 0, sizeof *user);
        user->gptuser_id = GPTUSER_ID;
        lib->gptuser = user;
        // Steps over the user block, so the first timer record starts right behind it.
        r += sizeof(GPTUSER);
    }
    GPTIMER *recs = reinterpret_cast<GPTIMER *>(r);
    for (UINT32 i = 0; i < GPT_TIMERS_PER_REGION; i++) {
        memset(&recs[i], 0, sizeof recs[i]);
        recs[i].gptimer_id = GPTIMER_ID;
        ins_tail(&recs[i], &user->gpt_free, kLinks);
    }
    return user;
}

// A handle the calls accept: a record in board memory with the timer id.
bool valid(GPTIMER *t, const char *fn)
{
    // A zero board address means the pointer is not a record in board memory, so the range is
    // checked before gptimer_id is read.
    UINT32 a = t != nullptr ? plat_ram_addr(t) : 0;
    if (a == 0 || !plat_ram_contains(a, sizeof *t) || t->gptimer_id != GPTIMER_ID) {
        rko_log(fn, "invalid timer context [0x%08X] provided", show(t));
        hold_self();
        return false;
    }
    return true;
}

void act(GPTIMER *t, GPT_ACTION action, UINT32 event, UINT32 state, GPTPARAM *param)
{
    // gpt_event has already stored the new state; state here is the old one and serves the error
    // message.
    switch (action) {
    case GPTA_NONE:
        break;
    case GPTA_START:
    case GPTA_RESTART:
        if (param == nullptr) {
            rko_log(action == GPTA_START ? "gpta_start" : "gpta_restart",
                    "NULL param provided for GPTIMER [0x%08X]", show(t));
            hold_self();
            break;
        }
        t->shared.duration = param->duration;
        t->shared.type = param->type;
        kernel(t, action == GPTA_START ? TIMER_FN_START : TIMER_FN_RESTART);
        break;
    case GPTA_STOP:
        kernel(t, TIMER_FN_STOP);
        break;
    case GPTA_SAVE:
        if (param == nullptr) {
            rko_log("gpta_save", "NULL param provided for GPTIMER [0x%08X]", show(t));
            hold_self();
            break;
        }
        // Kept apart from shared, which still describes the request the kernel is working on.
        t->saved_duration = param->duration;
        t->saved_type = param->type;
        break;
    case GPTA_SAVESTART:
        // The earlier request is now confirmed, so the parked values may replace the shared ones.
        t->shared.duration = t->saved_duration;
        t->shared.type = t->saved_type;
        kernel(t, TIMER_FN_START);
        break;
    case GPTA_FIRED:
        // The state is already updated, so the callback may call timer_start: an expired one-shot
        // is STOPPED and starts afresh, a periodic timer is RUNNING and restarts.
        if (t->fired_notif != nullptr)
            t->fired_notif(t, t->userkey);
        break;
    case GPTA_DESTROY: {
        // The message lives in the timer record, which stays off the free list until the DIE event
        // comes back through gptim_rxnotify.
        t->destmsg.gptimer = t;
        t->destmsg.event = GPT_EV_DIE;
        // A failed send leaves the timer DESTROYING; nobody is told.
        rko_send_msg(rko_task_getcurr(), GPT_DESTROY_PRIORITY, SVCQ_GPTIM, &t->destmsg);
        break;
    }
    case GPTA_DIE: {
        // The lists are found through the current task, so this step has to run in the task that
        // owns the timer.
        TCB_LIB *lib = task_tcb_lib(nullptr);
        GPTUSER *user = lib != nullptr ? static_cast<GPTUSER *>(lib->gptuser) : nullptr;
        destroy_events(t);
        if (user != nullptr) {
            // Unlinking comes first because both lists use the same links.
            del_elem(t, &user->timers, kLinks);
            ins_tail(t, &user->gpt_free, kLinks);
        }
        break;
    }
    case GPTA_ERROR:
        rko_log("gpta_error", "GPTIMER [0x%08X] event [0x%08X] in state [0x%08X]", show(t), event,
                state);
        hold_self();
        break;
    }
}

}  // namespace

static_assert(sizeof(void *) != 4 || (sizeof(GPTIMER) == 72 && sizeof(GPTUSER) == 48),
              "timer records are 72 bytes, the user block 48");

extern "C" void gpt_event(GPTIMER *gptimer, UINT32 event, GPTPARAM *param)
{
    if (gptimer == nullptr)
        return;
    UINT32 state = gptimer->tmrstate;
    // Records on the free list still pass valid() by their id. They are stopped here, as their
    // state is 0 when never used and DEAD after a destroy.
    if (state < GPT_STOPPED || state > GPT_DESTROYING || event >= GPT_NUM_EVENTS) {
        rko_log("gpt_event", "GPTIMER [0x%08X] in invalid state [0x%08X]", show(gptimer), state);
        hold_self();
        return;
    }
    const GPT_SEM &cell = timer_sem[state - 1][event];
    // Stored before act runs, since the fired callback can re-enter gpt_event for this same timer.
    if (cell.newstate != 0)
        gptimer->tmrstate = cell.newstate;
    act(gptimer, cell.action, event, state, param);
}

GPTIMER *timer_create(void *userkey, GPT_FIRED_NOTIF fired_notif)
{
    static const char fn[] = "timer_create";
    // expiries, confirmations and the last step of a destroy come as this service's messages
    rko_svcq_set_handler(SVCQ_GPTIM, gptim_rxnotify);
    if (fired_notif == nullptr) {
        rko_log(fn, "NULL timer fired notification provided");
        hold_self();
        return nullptr;
    }
    TCB_LIB *lib = task_tcb_lib(nullptr);
    if (lib == nullptr) {
        rko_log(fn, "unable to allocate user control context");
        return nullptr;
    }
    GPTUSER *user = static_cast<GPTUSER *>(lib->gptuser);
    // The first timer of a task allocates the user block together with its first batch of records.
    if (user == nullptr && (user = add_records(nullptr, lib)) == nullptr) {
        rko_log(fn, "unable to allocate user control context");
        return nullptr;
    }
    if (user->gpt_free.lcount == 0 && add_records(user, lib) == nullptr) {
        rko_log(fn, "unable to allocate timer");
        return nullptr;
    }
    GPTIMER *t = static_cast<GPTIMER *>(del_head(&user->gpt_free, kLinks));
    // Clears what the previous timer left behind, including the event slots that destroy_events
    // tests; the id must then be set again.
    memset(t, 0, sizeof *t);
    t->gptimer_id = GPTIMER_ID;
    t->userkey = userkey;
    t->fired_notif = fired_notif;
    struct {
        TASK_SQE **slot;
        SVCQ_EVENT_FUNC func;
        const char *what;
    } evs[3] = {{&t->shared.fired, on_fired, "unable to create fired event"},
                {&t->shared.stopped, on_stopped, "unable to create stopped event"},
                {&t->shared.restarted, on_restarted, "unable to create restarted event"}};
    // Any failure destroys the events made so far and returns the record to the free list, so the
    // caller gets a complete timer or null.
    for (auto &e : evs) {
        *e.slot = rko_create_event(GPT_EVENT_PRIORITY, t, e.func);
        if (*e.slot == nullptr) {
            rko_log(fn, "%s", e.what);
            destroy_events(t);
            ins_tail(t, &user->gpt_free, kLinks);
            return nullptr;
        }
    }
    t->tmrstate = GPT_STOPPED;
    ins_tail(t, &user->timers, kLinks);
    return t;
}

extern "C" void timer_start(GPTIMER *timer, UINT32 duration, UINT32 type)
{
    static const char fn[] = "timer_start";
    if (!valid(timer, fn))
        return;
    if (duration == 0) {
        rko_log(fn, "ZERO duration provided for timer context [0x%08X]", show(timer));
        hold_self();
        return;
    }
    if (type > GPT_PERIODIC) {
        rko_log(fn, "invalid type [0x%08X] provided for timer context [0x%08X]", type, show(timer));
        hold_self();
        return;
    }
    // May live on the stack: act copies both fields before gpt_event returns.
    GPTPARAM param = {duration, type};
    gpt_event(timer, GPT_EV_START, &param);
}

// From RUNNING this only asks the kernel; the timer is STOPPING until the stopped event arrives.
// Stopping a STOPPED timer does nothing.
extern "C" void timer_stop(GPTIMER *timer)
{
    if (valid(timer, "timer_stop"))
        gpt_event(timer, GPT_EV_STOP, nullptr);
}

// A STOPPED timer is released at once. Any other passes through DESTROYING until the kernel
// confirms the stop, and a second destroy in that time is an error.
extern "C" void timer_destroy(GPTIMER *timer)
{
    if (valid(timer, "timer_destroy"))
        gpt_event(timer, GPT_EV_DESTROY, nullptr);
}

// Takes the event number from the message; GPTA_DESTROY sends GPT_EV_DIE this way, which moves
// DESTROYING to DEAD.
extern "C" void gptim_rxnotify(TCB *source_task, void *payload)
{
    GPTMSG *m = static_cast<GPTMSG *>(payload);
    if (m == nullptr || !valid(m->gptimer, "gptim_rxnotify"))
        return;
    gpt_event(m->gptimer, m->event, nullptr);
}

extern "C" const char *gpt_state_name(UINT32 state)
{
    static const char *const names[] = {"STOPPED",  "RUNNING",    "RESTARTING", "RES2START",
                                        "STOPPING", "STOP2START", "DESTROYING", "DEAD"};
    return state >= GPT_STOPPED && state <= GPT_DEAD ? names[state - 1] : "UNKNOWN";
}
