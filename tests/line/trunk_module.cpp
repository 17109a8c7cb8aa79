// The trunk test module: configures trunks through the kernel's exported t1e1_ entry points,
// registers for trunk notifications and prints every notification and every change of a trunk's
// state, alarms and LED, so that an end-to-end test reads them in the board's printf log.
// Command line: TRUNK:e1|t1|j1:FRAMING[,...], e.g. "1:e1:ccscrc,2:t1:esf".
#include <string.h>

#include "rko/gpmem.h"
#include "rko/led.h"
#include "rko/svcq.h"
#include "rko/t1e1.h"
#include "rko/task.h"
#include "rko/timer.h"

// Turns the command line into up to four trunk records, configures those trunks, then reports on
// them until the task ends. Notifications and a periodic timer both lead to show(), which compares
// a trunk's current values with the last printed ones and prints on a difference. The handler is
// registered before notifications are asked for, so the first one already has a receiver.
extern "C" int rko_printf(const char *format, ...);

namespace {

struct Trunk {
    UINT32 number, mode;
    UINT8 frame, coding;
    // The values last printed, which show() compares against.
    UINT32 state, alarm, led;
};

Trunk g_trunks[4];
UINT32 g_count;

struct Name {
    const char *name;
    UINT8 value;
};

// (a table of pointers: data the loader relocates)
const Name kFramings[] = {{"d4", 1}, {"esf", 2}, {"ccs", 3}, {"cas", 4}, {"ccscrc", 5},
                          {"cascrc", 6}, {"f4", 7}, {"f72", 8}};

bool word(const char *p, size_t n, const char *w)
{
    // The length test stops a prefix from matching: "ccs" does not match the six characters of
    // "ccscrc".
    return strlen(w) == n && strncmp(p, w, n) == 0;
}

const char *find(const char *p, char c, size_t n)
{
    // Bounded by n because an item ends at a comma, not at a terminating zero.
    for (size_t i = 0; i < n; i++)
        if (p[i] == c)
            return p + i;
    return nullptr;
}

// One "TRUNK:MODE:FRAMING" item of the command line.
bool parse_item(const char *p, size_t n, Trunk *t)
{
    const char *c1 = find(p, ':', n);
    if (c1 == nullptr || c1 == p)
        return false;
    // What is left after the first colon: for "1:e1:ccscrc", 11 - 1 - 1 = 9 characters.
    const char *c2 = find(c1 + 1, ':', (size_t)(p + n - c1 - 1));
    if (c2 == nullptr)
        return false;
    t->number = (UINT32)(*p - '0');
    if (word(c1 + 1, (size_t)(c2 - c1 - 1), "e1"))
        t->mode = T1E1_MODE_E1;
    else if (word(c1 + 1, (size_t)(c2 - c1 - 1), "t1"))
        t->mode = T1E1_MODE_T1;
    else if (word(c1 + 1, (size_t)(c2 - c1 - 1), "j1"))
        t->mode = T1E1_MODE_J1;
    else
        return false;
    t->coding = t->mode == T1E1_MODE_E1 ? T1E1_CODE_HDB3 : T1E1_CODE_B8ZS;
    for (const Name &f : kFramings)
        if (word(c2 + 1, (size_t)(p + n - c2 - 1), f.name))
            t->frame = f.value;
    // The caller must have zeroed the record: an unknown framing leaves frame at 0, a value the
    // table does not use.
    return t->frame != 0;
}

void show(Trunk *t)
{
    T1E1_FRAMER *f = t1e1_framer(t->number);
    if (f == nullptr)
        return;
    // Blink flags are dropped before the comparison, so a change in them alone prints nothing.
    UINT32 led = led_state(f->led) & ~(LED_STATE_SLOW_BLINK | LED_STATE_FAST_BLINK);
    if (f->status.state == t->state && f->status.alarmState == t->alarm && led == t->led)
        return;
    t->state = f->status.state;
    t->alarm = f->status.alarmState;
    t->led = led;
    rko_printf("trunkmod: trunk %u %s alarm 0x%02X led 0x%08X\n", t->number,
               t1e1_state_name(t->state), t->alarm, t->led);
}

void notification(TCB *, void *payload)
{
    const UINT8 *m = (const UINT8 *)payload;
    if (m != nullptr) {
        // The code is big-endian: bytes 0x01, 0x02 give 0x0102.
        UINT32 code = (UINT32)m[0] << 8 | m[1];
        if (code == T1E1_NOTIF_STATUS_CODE)
            rko_printf("trunkmod: notified trunk %u sync %u\n", m[2], m[7]);
        else if (code == T1E1_NOTIF_ALARM_CODE)
            rko_printf("trunkmod: notified trunk %u alarm 0x%02X\n", m[2], m[4]);
        // The handler frees the payload itself, whatever its code, after the last read from it.
        free_mem(payload);
    }
    for (UINT32 i = 0; i < g_count; i++)
        show(&g_trunks[i]);
}

// Catches changes that come without a notification, such as the LED's.
void tick(GPTIMER *, void *)
{
    for (UINT32 i = 0; i < g_count; i++)
        show(&g_trunks[i]);
}

}  // namespace

extern "C" int main(void)
{
    TCB *self = rko_task_getcurr();
    const char *p = self->cmd_line;
    while (*p != 0 && g_count < 4) {
        const char *e = strchr(p, ',');
        size_t n = e != nullptr ? (size_t)(e - p) : strlen(p);
        Trunk *t = &g_trunks[g_count];
        // A rejected item may have filled some fields, and the next item reuses its slot because
        // g_count has not moved.
        memset(t, 0, sizeof *t);
        // All ones differ from a real state, so the first show() prints.
        t->state = t->alarm = t->led = 0xFFFFFFFFu;
        if (parse_item(p, n, t))
            g_count++;
        else
            rko_printf("trunkmod: cannot read item %u of the command line\n", g_count + 1);
        // Steps over the comma, or lands on the final zero and ends the loop.
        p += n + (e != nullptr ? 1 : 0);
    }
    rko_reguser_msg(notification);
    for (UINT32 i = 0; i < g_count; i++) {
        Trunk *t = &g_trunks[i];
        UINT8 cfg[8] = {t->frame, t->coding, 0, 0, 0, 1, 0, 0};
        UINT32 st = t1e1_config(t->number, t->mode, cfg, sizeof cfg);
        rko_printf("trunkmod: trunk %u configured [0x%08X]\n", t->number, st);
    }
    rko_printf("trunkmod: registered [0x%08X]\n", framer_reg_notif(1));
    GPTIMER *timer = timer_create(nullptr, tick);
    // Without a timer the module still reports, but on notifications alone.
    if (timer != nullptr)
        timer_start(timer, 100, GPT_PERIODIC);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
    return 0;
}
