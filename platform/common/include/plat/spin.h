/*
 * Bounded adaptive spinning before a blocking wait, for the threads a message passes on its way
 * between host programs, the driver daemon and the board process. A thread that blocks is woken
 * by the kernel's scheduler, which costs tens to hundreds of microseconds on a busy machine (and
 * more under the emulator) at every hop; a thread that keeps looking for a little while finds
 * what comes soon without one.
 *
 * A wait spins only while traffic is hot: when the wait before it ended within
 * PLAT_SPIN_HOT_NS, for about twice as long as that one took and never longer than the cap. An
 * idle link (a board's ticks, a quiet channel) therefore never spins, and a process that may run
 * on fewer than PLAT_SPIN_MIN_CPUS processors never does either: there the spinning thread would
 * take the processor from the very thread it waits for, nor while the machine has no processor
 * to spare (plat_spin_spare). QZ_SPIN_US in the environment sets the
 * cap in microseconds (0: no spinning).
 *
 *   PLAT_SPIN s = PLAT_SPIN_INIT;
 *   uint64_t until = plat_spin_begin(&s);
 *   while (!ready() && plat_spin_more(&s, until)) {}
 *   if (!ready()) block();
 *   plat_spin_end(&s);
 *
 * or, for descriptors, plat_spin_poll.
 */
#ifndef PLAT_SPIN_H
#define PLAT_SPIN_H

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLAT_SPIN_CAP_NS  200000u  /* the longest spin of one wait */
#define PLAT_SPIN_HOT_NS  1000000u /* a wait shorter than this: the next one may spin */
#define PLAT_SPIN_MIN_CPUS 4

typedef struct PLAT_SPIN {
    uint64_t budget_ns;  /* how long the next wait spins */
    uint64_t started_ns; /* when the current wait began */
    uint32_t turns;
} PLAT_SPIN;

#define PLAT_SPIN_INIT {0, 0, 0}

static inline uint64_t plat_spin_now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

/* The cap for this process, looked up once. */
static inline uint64_t plat_spin_cap_ns(void)
{
    static int64_t cap = -1;
    int64_t c = __atomic_load_n(&cap, __ATOMIC_RELAXED);
    if (c >= 0)
        return (uint64_t)c;
    c = PLAT_SPIN_CAP_NS;
    const char *env = getenv("QZ_SPIN_US");
    if (env != NULL && *env != 0)
        c = (int64_t)strtoul(env, NULL, 10) * 1000;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < PLAT_SPIN_MIN_CPUS)
        c = 0;
    if (c > (int64_t)PLAT_SPIN_HOT_NS)
        c = PLAT_SPIN_HOT_NS;
    __atomic_store_n(&cap, c, __ATOMIC_RELAXED);
    return (uint64_t)c;
}

/* Whether the machine has a processor to spare just now: fewer threads ready to run (spinning
 * ones included) than it has processors. A spinning thread on a crowded machine only delays the
 * others (the one it waits for among them). Looked up in /proc/loadavg at most every
 * PLAT_SPIN_LOOK_NS. */
#define PLAT_SPIN_LOOK_NS 50000000u

static inline int plat_spin_spare(uint64_t now)
{
    static uint64_t looked = 0;
    static int spare = 0;
    if (now - __atomic_load_n(&looked, __ATOMIC_RELAXED) < PLAT_SPIN_LOOK_NS)
        return __atomic_load_n(&spare, __ATOMIC_RELAXED);
    __atomic_store_n(&looked, now, __ATOMIC_RELAXED);
    int yes = 0;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[128];
        ssize_t n = read(fd, text, sizeof text - 1);
        text[n > 0 ? n : 0] = 0;
        /* "0.50 0.40 0.30 RUNNING/TOTAL LASTPID": the running count takes this thread in */
        const char *slash = strchr(text, '/');
        const char *p = slash;
        while (p != NULL && p > text && p[-1] >= '0' && p[-1] <= '9')
            p--;
        if (slash != NULL && p < slash)
            yes = atoi(p) < cpus;
    }
    if (fd >= 0)
        close(fd);
    __atomic_store_n(&spare, yes, __ATOMIC_RELAXED);
    return yes;
}

/* A wait begins: the time until which it may spin (now, when it may not). */
static inline uint64_t plat_spin_begin(PLAT_SPIN *s)
{
    s->started_ns = plat_spin_now_ns();
    s->turns = 0;
    if (s->budget_ns == 0 || !plat_spin_spare(s->started_ns))
        return s->started_ns;
    return s->started_ns + s->budget_ns;
}

/* One more look? False once the spin's time is up. */
static inline int plat_spin_more(PLAT_SPIN *s, uint64_t until)
{
    if (plat_spin_now_ns() >= until)
        return 0;
    ++s->turns;
    return 1;
}

/* The wait has ended, however: the next one's spin. One that found what it waited for at once
 * says nothing about the next. */
static inline void plat_spin_end(PLAT_SPIN *s)
{
    uint64_t took = plat_spin_now_ns() - s->started_ns;
    uint64_t cap = plat_spin_cap_ns();
    if (took < 5000u && s->turns == 0)
        return;
    uint64_t want = 2 * took + 10000u;
    s->budget_ns = took >= PLAT_SPIN_HOT_NS ? 0 : (want < cap ? want : cap);
}

/* poll() that spins first while traffic is hot. Waits at most `timeout_ms` (-1: no limit; 0: one
 * look, no spin), or, when `deadline_ns` (plat_spin_now_ns's clock) is not 0, until then instead.
 * Returns what poll returns. */
static inline int plat_spin_poll(PLAT_SPIN *s, struct pollfd *p, nfds_t n, int timeout_ms,
                                 uint64_t deadline_ns)
{
    int got = poll(p, n, 0);
    if (got != 0 || (timeout_ms == 0 && deadline_ns == 0))
        return got;
    uint64_t until = plat_spin_begin(s);
    if (deadline_ns != 0 && deadline_ns < until)
        until = deadline_ns;
    while (got == 0 && plat_spin_more(s, until))
        got = poll(p, n, 0);
    if (got == 0) {
        if (deadline_ns == 0) {
            got = poll(p, n, timeout_ms);
        } else {
            uint64_t now = plat_spin_now_ns();
            if (deadline_ns > now) {
                uint64_t left = deadline_ns - now;
                struct timespec ts = {(time_t)(left / 1000000000u), (long)(left % 1000000000u)};
                got = ppoll(p, n, &ts, NULL);
            }
        }
    }
    plat_spin_end(s);
    return got;
}

#ifdef __cplusplus
}
#endif

#endif /* PLAT_SPIN_H */
