// Task timers: created, started, stopped and destroyed by the task that owns them; expiries and
// the kernel's confirmations arrive as that task's own service-queue elements, and a per-timer
// state machine absorbs calls that cross a confirmation still in flight.
#pragma once
#include "gplq.h"
#include "rko/gptim.h"
#include "rko/svcq.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GPTUSER_ID RKO_ID('*', 'G', 'P', 'T')
#define GPTIMER_ID RKO_ID('^', 'G', 'P', 'T')
#define GPT_TIMERS_PER_REGION 32
#define GPT_EVENT_PRIORITY 5
#define GPT_DESTROY_PRIORITY 1

/* tmrstate */
enum {
    GPT_STOPPED = 1,
    GPT_RUNNING = 2,
    GPT_RESTARTING = 3,
    GPT_RES2START = 4,
    GPT_STOPPING = 5,
    GPT_STOP2START = 6,
    GPT_DESTROYING = 7,
    GPT_DEAD = 8,
};

/* Events of the state machine. */
enum {
    GPT_EV_DESTROY = 1,
    GPT_EV_START = 2,
    GPT_EV_STOP = 3,
    GPT_EV_FIRED_PERIODIC = 4,
    GPT_EV_FIRED_ONESHOT = 5,
    GPT_EV_STOPPED = 6,
    GPT_EV_RESTARTED = 7,
    GPT_EV_DIE = 8,
};
#define GPT_NUM_STATES 7
#define GPT_NUM_EVENTS 9

struct GPTIMER;
typedef void (*GPT_FIRED_NOTIF)(struct GPTIMER *timer, void *userkey);

typedef struct GPTMSG {
    struct GPTIMER *gptimer;
    UINT32 event;
} GPTMSG;

typedef struct GPTPARAM {
    UINT32 duration;      /* milliseconds */
    UINT32 type;          /* GPT_ONESHOT or GPT_PERIODIC */
} GPTPARAM;

typedef struct GPTIMER {
    UINT32 gptimer_id;    /* "^GPT" for every record made */
    GPLQLINKS links;      /* timers or gpt_free */
    void *userkey;
    GPT_FIRED_NOTIF fired_notif;
    UINT32 tmrstate;
    UINT32 saved_duration;
    UINT32 saved_type;
    GPTMSG destmsg;
    GPTSHARED shared;
} GPTIMER;

/* One per task (TCB_LIB.gptuser), at the front of its first "TIMERS" region. */
typedef struct GPTUSER {
    UINT32 gptuser_id;    /* "*GPT" */
    GPLQ timers;
    GPLQ gpt_free;
    UINT32 reserved;
} GPTUSER;

typedef enum {
    GPTA_NONE = 0,
    GPTA_START,
    GPTA_RESTART,
    GPTA_STOP,
    GPTA_SAVE,
    GPTA_SAVESTART,
    GPTA_FIRED,
    GPTA_DESTROY,
    GPTA_DIE,
    GPTA_ERROR,
} GPT_ACTION;

typedef struct GPT_SEM {
    UINT32 newstate;      /* 0 keeps the state */
    GPT_ACTION action;
} GPT_SEM;

/* Rows by state 1-7 (index state - 1), cells by event 0-8. */
extern const GPT_SEM timer_sem[GPT_NUM_STATES][GPT_NUM_EVENTS];

#ifdef __cplusplus
}
/* The exported name is the C library's POSIX timer_create too: in C++ this is an overload of a
 * different signature that keeps the plain symbol, so both headers can be included together. */
GPTIMER *timer_create(void *userkey, GPT_FIRED_NOTIF fired_notif) __asm__("timer_create");
extern "C" {
#else
GPTIMER *timer_create(void *userkey, GPT_FIRED_NOTIF fired_notif);
#endif
void timer_start(GPTIMER *timer, UINT32 duration, UINT32 type);
void timer_stop(GPTIMER *timer);
void timer_destroy(GPTIMER *timer);

/* Raises an event on a timer in its owner's task. */
void gpt_event(GPTIMER *gptimer, UINT32 event, GPTPARAM *param);

/* Console name of a state ("STOPPED" ...). */
const char *gpt_state_name(UINT32 state);

#ifdef __cplusplus
}
#endif
