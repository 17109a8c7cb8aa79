// The kernel timer service: the board's 1 ms tick (time since boot, time of day, LED pacing,
// poll hooks, once-a-second idle sampling, the program-counter monitor) and the delta list of
// running task timers, which it counts down and fires.
#pragma once
#include "gplq.h"
#include "rko/svcq.h"
#include "rko/trap.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RKOGPT_ID RKO_ID('!', 'g', 'p', 't')

#define GPTIM_ERR_SHARED RKO_STATUS(0x0B, 0x01)     /* not a timer's shared block */
#define GPTIM_ERR_NO_CONTEXT RKO_STATUS(0x0B, 0x02)
#define GPTIM_ERR_POLL_TYPE RKO_STATUS(0x0B, 0x03)
#define GPTIM_ERR_NULL_UPCALL RKO_STATUS(0x0B, 0x04)

#define GPT_LED_PACE_MS 250u
#define GPT_POLL_HCOMM 1u   /* called on every tick */
#define GPT_POLL_NMI 2u     /* called once a second */

enum {
    GPT_ONESHOT = 0,
    GPT_PERIODIC = 1,
};

typedef void (*GPT_POLL_UPCALL)(void *userkey);
typedef struct GPTPOLL {
    void *userkey;
    GPT_POLL_UPCALL poll_upcall;
} GPTPOLL;

#define GPT_PCMON_BUCKETS 32768   /* one per 4 KB of the low 128 MB */
#define GPT_PCMON_ZOOM 512        /* one per 8 bytes of the zoomed bucket */
#define GPT_PCMON_LIMIT 0x08000000u
typedef struct GPT_PCMON {
    UINT32 bucketSamples;
    UINT32 bucketOflow;
    UINT32 bucket[GPT_PCMON_BUCKETS];
    UINT32 zoomBucket;
    UINT32 zoomSamples;
    UINT32 zoom[GPT_PCMON_ZOOM];
} GPT_PCMON;

/* The timer context (rkoctx.rkogptim). */
typedef struct RKOGPTIM {
    UINT32 gpt_id;        /* "!gpt" */
    UINT32 ticks;         /* since the service started (wraps) */
    UINT32 frequency;     /* milliseconds per tick: 1 */
    UINT32 onesec;        /* ticks until the next once-a-second point */
    UINT32 tickspersec;
    GPTPOLL pollHcomm;
    GPTPOLL pollNmi;
    UINT32 led_msecs;     /* boot_msecs at which the LEDs are next paced */
    INT32 time_remain;    /* ms until the head of systimers expires (read as unsigned); 0: empty */
    GPLQ systimers;       /* running timers in expiry order, through GPTSHARED.running */
    GPT_PCMON *pcmonArea;
    GPT_PCMON *pcmonLive; /* the area being filled; NULL when sampling is off */
} RKOGPTIM;
typedef RKOGPTIM RKOGPT;

/* The kernel's part of a task timer. */
typedef struct GPTSHARED {
    UINT32 duration;      /* milliseconds */
    UINT32 type;          /* GPT_ONESHOT or GPT_PERIODIC */
    GPLQLINKS running;    /* on systimers */
    UINT32 time_remain;   /* ms after the previous entry's expiry */
    TASK_SQE *fired;      /* events of the owner task */
    TASK_SQE *stopped;
    TASK_SQE *restarted;
} GPTSHARED;

/* ---- time and load, kept in the system information block --------------------------------- */

typedef struct SYSTIMESTAMP {
    UINT32 year;
    UINT32 month;         /* 1-12 */
    UINT32 day;           /* 1-31 */
    UINT32 hour;
    UINT32 min;
    UINT32 sec;
    INT32 zone;
    UINT32 msec;
} SYSTIMESTAMP;

typedef struct SYSTIME {
    UINT32 boot_msecs;    /* since boot, wrapping */
    UINT32 epoch_secs;    /* seconds of the time of day last set */
    UINT32 bmsec_epoch;   /* boot_msecs when it was set */
    SYSTIMESTAMP systime;
    UINT32 bmsec_wraps;
    UINT32 avail[4];
} SYSTIME;

typedef struct SYSUTIL {
    UINT32 idle_count;    /* idle-loop passes since the last sample */
    UINT32 idle_peak;
    UINT32 last_bucket;   /* 0-15, the newest sample */
    UINT32 cpu_bucket[16];
    /* The processor's busy share from the platform's idle time, in tenths of a percent: over
     * the last second, and over the last 16 seconds (fewer since boot). */
    UINT32 busy_cur;
    UINT32 busy_avg;
    UINT32 avail[3];
} SYSUTIL;

/* The blocks the tick writes: those of the system information block once it is built, until
 * then the service's own (time of day 1 January 2000). */
SYSUTIL *gptim_util(void);
/* One second's sample of the busy share into u: clock_ns and idle_ns are the board clock and
 * the processor's idle time now (the tick passes plat_clock_ns and plat_cpu_idle_ns). */
void gptim_busy_sample(SYSUTIL *u, uint64_t clock_ns, uint64_t idle_ns);
SYSTIME *gptim_time(void);

/* Words shared with the idle task: it writes 1 then 0 around each pass, the tick writes 2 into
 * idle_signal; the tick sets gptim_signal to ask it to restart its count. */
extern volatile UINT32 idle_signal;
extern volatile UINT32 gptim_signal;

/* ---- packets of service 4 ----------------------------------------------------------------- */

enum {
    TIMER_FN_START = 1,
    TIMER_FN_STOP = 2,
    TIMER_FN_RESTART = 3,
};

typedef struct TIMER_START_PKT {
    TRAP_PKT hdr;
    GPTSHARED *shared;
} TIMER_START_PKT;
typedef TIMER_START_PKT TIMER_STOP_PKT;
typedef TIMER_START_PKT TIMER_RESTART_PKT;

/* ---- kernel side -------------------------------------------------------------------------- */

UINT32 gptim_init(void);
/* Called when the milliseconds since boot wrap around (the host link keeps its own count);
 * NULL: nobody is told. */
void gptim_set_wrap_notice(void (*notice)(void));
/* The tick, from the decrementer interrupt with the interrupted program counter. */
void gptsys_tick(UINT32 programCounter);
UINT32 gptsys_get_ticks(UINT32 *frequency);
UINT32 gptsys_reg_poll(void *userkey, UINT32 poll_type, GPT_POLL_UPCALL poll_upcall);
void gptsys_timer_start(GPTSHARED *shared);
void gptsys_timer_stop(GPTSHARED *shared);
/* Fires the expired heads; the new head's remaining time, 0 when the list is empty. */
UINT32 gptsys_timer_fired(void);

/* Exported to tasks and modules. */
UINT32 timer_get_ticks(UINT32 *frequency);
UINT32 timer_reg_poll(void *userkey, UINT32 poll_type, GPT_POLL_UPCALL poll_upcall);

#ifdef __cplusplus
}
#endif
