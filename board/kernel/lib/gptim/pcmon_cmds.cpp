// The "pcmon" console set: the program-counter monitor. The 1 ms tick counts the interrupted
// address into 4 KB buckets over the low 128 MB and into 8-byte buckets over one "zoom" area
// (gptsys_tick); these commands make the area, start, stop and show it. Live board only.
//
// The commands run in kernel context (the set is registered during start-up), so they never race
// the tick; start still clears with sampling off and switches it on last, and zoomaddr parks
// the zoom bucket while it clears, so the order stays right should that ever change.
#include <string.h>

#include "rko/gptim.h"
#include "rko/kcmd.h"
#include "rko/mrg.h"

namespace {

// The commands share one GPT_PCMON block that hangs off the timer context: area() makes it at the
// first command that needs it, and no command frees it. Sampling runs while pcmonLive points at
// that block; pcmonArea keeps it reachable after a stop, so show and zoom can still print the
// counts. Start clears the counts but keeps the zoom choice, so zoomaddr may come before or after
// it. Both listings turn an optional percentage into a count, fold smaller buckets into one
// FILTERED line and draw a bar for each line.
constexpr UINT32 kNoZoom = 0xFFFFFFFFu;
// Largest number that fits the six-digit count column. Bigger counts print as 999999, while their
// percentage still comes from the real count.
constexpr UINT32 kMaxCount = 999999;

// Can be null, and the id is not checked here. area() tests it first, so a command that got an
// area uses the result without testing again.
RKOGPTIM *gpt(void) { return rkoctx.rkogptim; }

/* The area, made on first use; NULL (after the message) on a snapshot or without memory. */
GPT_PCMON *area(void)
{
    if (cmdIsSnapshot(1))
        return nullptr;
    RKOGPTIM *g = gpt();
    if (!g) {
        cmdPrintf("Unable to access timer control context!");
        return nullptr;
    }
    if (!g->pcmonArea) {
        UINT32 st = 0;
        void *mem = mrg_create(sizeof(GPT_PCMON), MEM_TYPE_GENERAL, RGD_FLAG_STATIC, "PCMON", &st);
        if (!mem) {
            cmdPrintf("ERROR: unable to allocate PC Monitor control memory");
            return nullptr;
        }
        // Cleared before pcmonArea publishes it. The zero also lands in zoomBucket, so a new area
        // zooms on addresses 0 to 4095 until zoomaddr says otherwise.
        memset(mem, 0, sizeof(GPT_PCMON));
        g->pcmonArea = static_cast<GPT_PCMON *>(mem);
    }
    return g->pcmonArea;
}

/* Threshold of a limit parameter; false after the message. */
bool threshold(void *cmd, UINT32 samples, UINT32 *out)
{
    *out = 0;
    // The limit is optional: without it the threshold stays 0, no count is below that, and every
    // non-empty bucket is listed.
    CMD_TOKEN *t = kcmd::param(cmd, 1);
    if (!t)
        return true;
    if (t->type != CMD_TOK_NUMBER || t->value > 100) {
        cmdPrintf("ERROR: expecting a limit percentage from 0..100");
        return false;
    }
    UINT32 lim = t->value;
    if (lim == 0)
        return true;
    // Worked in 64 bits: at limit 100 the product outgrows 32 bits after some 42.9 million
    // samples, about 12 hours of ticks. Limit 5 of 1999 samples gives 9995 / 100 = 99, so a bucket
    // with 99 is shown and one with 98 is filtered. For a larger product the division comes first,
    // which lowers the threshold by less than the limit itself.
    unsigned long long prod = (unsigned long long)lim * samples;
    *out = prod > 0xFFFFFFFFull ? samples / 100 * lim : (UINT32)(prod / 100);
    return true;
}

// Rounds down, so 1 of 300 shows as 0 percent; no samples gives 0 instead of a division by zero.
UINT32 pct(UINT32 count, UINT32 samples)
{
    return samples ? (UINT32)((unsigned long long)count * 100 / samples) : 0;
}

// One '=' for each percent up to 50. From 51 on the bar is 49 '=' and a '!' in the fiftieth
// column, to show that it was cut off.
struct ShowBar {
    char s[52];
    explicit ShowBar(UINT32 p)
    {
        if (p > 50) {
            memset(s, '=', 49);
            s[49] = '!';
            s[50] = '\0';
        } else {
            memset(s, '=', p);
            s[p] = '\0';
        }
    }
};

// Half the scale of ShowBar: one '#' for two percent, rounded down, so 7 percent draws three and
// 100 percent fills all 50 columns.
struct ZoomBar {
    char s[52];
    explicit ZoomBar(UINT32 p)
    {
        UINT32 n = p / 2 > 50 ? 50 : p / 2;
        memset(s, '#', n);
        s[n] = '\0';
    }
};

void live_warning(const GPT_PCMON *m)
{
    RKOGPTIM *g = gpt();
    if (g && g->pcmonLive == m)
        cmdPrintf("WARNING: PC monitoring active... results skewed by command processing");
}

void pcmon_start(void *)
{
    GPT_PCMON *m = area();
    if (!m)
        return;
    RKOGPTIM *g = gpt();
    __atomic_store_n(&g->pcmonLive, nullptr, __ATOMIC_SEQ_CST);
    // The memset below would reset the zoom bucket to 0, so the chosen area is carried across it.
    UINT32 zoom = m->zoomBucket;
    memset(m, 0, sizeof *m);
    m->zoomBucket = zoom;
    __atomic_store_n(&g->pcmonLive, m, __ATOMIC_SEQ_CST);
}

// Only detaches the block from the tick; the counts stay until the next start.
void pcmon_stop(void *)
{
    GPT_PCMON *m = area();
    if (!m)
        return;
    RKOGPTIM *g = gpt();
    if (!g->pcmonLive) {
        cmdPrintf("WARNING: PC Monitoring had not been started");
        return;
    }
    __atomic_store_n(&g->pcmonLive, nullptr, __ATOMIC_SEQ_CST);
    cmdPrintf("PC Monitoring STOPPED after %u total samples (%u zoom samples)", m->bucketSamples,
              m->zoomSamples);
}

void pcmon_zoomaddr(void *cmd)
{
    GPT_PCMON *m = area();
    if (!m)
        return;
    CMD_TOKEN *t = kcmd::param(cmd, 1);
    if (t && t->type == CMD_TOK_WORD && (strcmp(t->name, "off") == 0 || strcmp(t->name, "OFF") == 0)) {
        // No sampled address divided by 4096 can give this value, so the tick stops zoom counting
        // while the 4 KB buckets go on. The old zoom counts stay in memory, but the zoom command
        // refuses to list them without an area.
        m->zoomBucket = kNoZoom;
        return;
    }
    if (!kcmd::is_number(t)) {
        cmdPrintf("ERROR: expecting a zoom region base address");
        return;
    }
    if (t->value > GPT_PCMON_LIMIT - 1) {
        cmdPrintf("ERROR: Zoom address must be from 0 to 0x%08X", GPT_PCMON_LIMIT - 1);
        return;
    }
    __atomic_store_n(&m->zoomBucket, kNoZoom, __ATOMIC_SEQ_CST);
    memset(m->zoom, 0, sizeof m->zoom);
    m->zoomSamples = 0;
    // Any address within the 4 KB page will do: 0x1234 selects bucket 1, which is 0x1000 to
    // 0x1FFF.
    __atomic_store_n(&m->zoomBucket, t->value / 4096, __ATOMIC_SEQ_CST);
}

void pcmon_show(void *cmd)
{
    GPT_PCMON *m = area();
    if (!m)
        return;
    UINT32 samples = m->bucketSamples, limit;
    if (samples == 0) {
        cmdPrintf("ERROR: No samples have been recorded");
        return;
    }
    if (!threshold(cmd, samples, &limit))
        return;
    cmdPrintf("Low     :High     Count  Percent of total CPU ");
    cmdPrintf("--------:-------- ------ --- ---------1---------2---------3---------4---------5");
    UINT32 fsum = 0, fnum = 0;
    for (UINT32 i = 0; i < GPT_PCMON_BUCKETS; i++) {
        UINT32 c = m->bucket[i];
        if (c == 0)
            continue;
        if (c < limit) {
            fsum += c;
            fnum++;
            continue;
        }
        UINT32 p = pct(c, samples);
        ShowBar bar(p);
        cmdPrintf("%08X:%08X %6u %3u %s", i * 4096, i * 4096 + 4095, c > kMaxCount ? kMaxCount : c,
                  p, bar.s);
    }
    if (fnum) {
        UINT32 p = pct(fsum, samples);
        ShowBar bar(p);
        cmdPrintf("FILTERED:         %6u %3u %s", fsum > kMaxCount ? kMaxCount : fsum, p, bar.s);
    }
    // Overflows are not part of bucketSamples, so the percentages above are shares of the in-range
    // samples alone.
    if (m->bucketOflow)
        cmdPrintf("WARNING: %u bucket overflows (PC out of range)", m->bucketOflow);
    live_warning(m);
}

void pcmon_zoom(void *cmd)
{
    GPT_PCMON *m = area();
    if (!m)
        return;
    UINT32 samples = m->zoomSamples, limit;
    if (samples == 0) {
        cmdPrintf("ERROR: No ZOOM samples have been recorded");
        return;
    }
    if (m->zoomBucket == kNoZoom) {
        cmdPrintf("ERROR: No ZOOM area has been specified");
        return;
    }
    if (!threshold(cmd, samples, &limit))
        return;
    UINT32 base = m->zoomBucket * 4096;
    cmdPrintf("ZOOM area (address space 0x%08X..0x%08X):", base, base + 4095);
    cmdPrintf("Low     :High     Count  Percent of ZOOM area CPU");
    // The ruler counts tens of percent at two percent a column: the 2 stands in the tenth column,
    // the final 0 at 100.
    cmdPrintf("--------:-------- ------ --- ---------2---------4---------6---------8---------0");
    UINT32 fsum = 0, fnum = 0;
    for (UINT32 i = 0; i < GPT_PCMON_ZOOM; i++) {
        UINT32 c = m->zoom[i];
        if (c == 0)
            continue;
        if (c < limit) {
            fsum += c;
            fnum++;
            continue;
        }
        UINT32 p = pct(c, samples);
        ZoomBar bar(p);
        cmdPrintf("%08X:%08X %6u %3u %s", base + 8 * i, base + 8 * i + 7,
                  c > kMaxCount ? kMaxCount : c, p, bar.s);
    }
    if (fnum) {
        UINT32 p = pct(fsum, samples);
        ZoomBar bar(p);
        cmdPrintf("FILTERED:         %6u %3u %s", fsum > kMaxCount ? kMaxCount : fsum, p, bar.s);
    }
    live_warning(m);
}

// The first row names the set, the KW_CMD rows carry the handlers, and the KW_END row closes the
// table, so a new command goes above that last row.
CMD_KEYWORD pcmon_cmd_set[] = {
    {"pcmon", nullptr, KW_SET, 0, 0, nullptr, "Program Counter Monitoring Commands", nullptr},
    {"zoomaddr", "<baseAddr>|OFF", KW_CMD, 1, 0, pcmon_zoomaddr,
     "Set zoom region (or turn off zoom counting)", nullptr},
    {"start", nullptr, KW_CMD, 0, 0, pcmon_start, "Start [or restart] PC mon (clearing all buckets)",
     nullptr},
    {"stop", nullptr, KW_CMD, 0, 0, pcmon_stop, "Stop PC monitoring", nullptr},
    {"show", "[<limitPercent>]", KW_CMD, 0, 0, pcmon_show,
     "Show PC mon buckets [limit by percent of samples]", nullptr},
    {"zoom", "[<limitPercent>]", KW_CMD, 0, 0, pcmon_zoom,
     "Show zoom region [limit by percent of zoom samples]", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// Returns 0 whether or not the set was added, so a caller cannot tell the two apart.
extern "C" UINT32 pcmon_cmds(void)
{
    // Nothing to join without the console's registry (a kernel started without the console).
    if (cmd_registry() == nullptr)
        return 0;
    cmdAddSet(pcmon_cmd_set);
    return 0;
}
