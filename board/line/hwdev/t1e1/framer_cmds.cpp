// The console set "framer": what the "$framer" task keeps (line status as last reported,
// statistics, the 15-minute and 24-hour performance, the event ring, the task context). Every
// display reads through the console's memory accessors, so it works on a snapshot as well.
#include <stdio.h>
#include <string.h>

#include "rko/cmd.h"
#include "rko/framer.h"
#include "rko/rkoctx.h"
#include "t1e1_cmdview.h"
#include "t1e1_opts.h"

namespace {

using t1e1cmd::View;

// The names are padded to 14 characters to keep the columns after them aligned.
const char *sync_name(UINT32 s)
{
    switch (s) {
    case CARRIER_NONE: return "CARRIER_NONE  ";
    case CARRIER_SYNC: return "CARRIER_SYNC  ";
    case CARRIER_NOSYNC: return "CARRIER_NOSYNC";
    case CARRIER_LOST: return "CARRIER_LOST  ";
    default: return "[UNKNOWN]     ";
    }
}

// A line counts as reported once either field differs from all ones, the mark for nothing received
// yet.
bool reported(const FRTASK_LINEINFO &l)
{
    return l.last_alarmState != 0xFFFFFFFFu || l.last_syncState != 0xFFFFFFFFu;
}

// Opens the view with the "$framer" context, or says why not.
bool open_task(View *v, CMDLINE *cl, UINT32 *lo, UINT32 *hi, bool *all = nullptr)
{
    // On true the view is open and the caller has to close it. On false it is already closed, or
    // was never opened, and the caller just returns.
    if (!t1e1cmd::open(v))
        return false;
    // The view can open although the task has no context, so this is checked on its own before any
    // command reads through v->t.
    if (v->t == nullptr) {
        cmdPrintf("Error: No $framer task control context available.");
        t1e1cmd::close(v);
        return false;
    }
    // Commands without a framer argument pass a null cl, and only then may lo and hi be null.
    if (cl != nullptr && !t1e1cmd::trunks(v, cl, 1, lo, hi, all)) {
        t1e1cmd::close(v);
        return false;
    }
    return true;
}

void cmd_ctx(void *)
{
    View v;
    if (!open_task(&v, nullptr, nullptr, nullptr))
        return;
    char id[8];
    cmdIdToAscii(v.t->id, id);
    cmdPrintf("----- $framer Task Context: 0x%08X [%s] -----", cmdResolveAddr(v.taddr), id);
    cmdPrintf("  Event Count              : %u", v.t->cnt_events);
    cmdPrintf("  1 Second Intervals       : %u", v.t->cnt_1sec);
    cmdPrintf("  15 Minute Intervals      : %u", v.t->cnt_15min);
    cmdPrintf("  Seconds until 15-min poll: %u", v.t->ticks15min);
    cmdPrintf("  Task receiving notifs    : 0x%08X", cmdResolveAddr(v.t->notiftask));
    cmdPrintf("  Notif msg memory pool    : 0x%08X", cmdResolveAddr(v.t->msgpool));
    t1e1cmd::close(&v);
}

// Shows only lines that have been reported. The heading waits for the first such line, so an empty
// result prints just the message.
void cmd_status(void *arg)
{
    View v;
    UINT32 lo, hi;
    bool all;
    if (!open_task(&v, static_cast<CMDLINE *>(arg), &lo, &hi, &all))
        return;
    bool any = false;
    // Framers are numbered from 1 and the array from 0, hence n - 1 here and in the other
    // displays.
    for (UINT32 n = lo; n <= hi; n++) {
        const FRTASK_LINEINFO &l = v.t->line[n - 1];
        if (!reported(l))
            continue;
        if (!any)
            cmdPrintf("Framer Sync State     Alarm Conditions");
        any = true;
        UINT32 a = l.last_alarmState;
        // An absent alarm is printed as blanks of the same width as its name, so RED stays in its
        // column.
        cmdPrintf("  %2u   %s %s %s %s", n, sync_name(l.last_syncState),
                  (a & T1E1_ALARM_YELLOW) ? "YELLOW" : "      ",
                  (a & T1E1_ALARM_BLUE) ? "BLUE" : "    ", (a & T1E1_ALARM_RED) ? "RED" : "   ");
    }
    // Nothing was printed. The wording depends on whether one framer was asked for or all of them.
    if (!any) {
        if (!all)
            cmdPrintf("No line status for framer number %u has been reported by ISR.", lo);
        else
            cmdPrintf("No framer line status has been reported by ISR.");
    }
    t1e1cmd::close(&v);
}

// A label and its counter, one cell of the detailed statistics.
struct Row {
    const char *name;
    UINT32 value;
};

// Prints three lists of different length side by side. The longest sets the number of rows.
void three_columns(const Row *a, UINT32 na, const Row *b, UINT32 nb, const Row *c, UINT32 nc)
{
    cmdPrintf("Framing Errors            Other Errors              Non-Error Counters");
    UINT32 rows = na > nb ? na : nb;
    rows = rows > nc ? rows : nc;
    for (UINT32 i = 0; i < rows; i++) {
        // A cell is 24 characters, 12 for the label and 12 for the number, and a 32-bit value
        // needs at most 10 digits.
        char col[3][32];
        const Row *r[3] = {i < na ? &a[i] : nullptr, i < nb ? &b[i] : nullptr,
                           i < nc ? &c[i] : nullptr};
        for (int k = 0; k < 3; k++) {
            if (r[k] != nullptr)
                snprintf(col[k], sizeof col[k], "%-12s%12u", r[k]->name, r[k]->value);
            else
                snprintf(col[k], sizeof col[k], "%24s", "");
        }
        cmdPrintf("%s  %s  %s", col[0], col[1], col[2]);
    }
}

// The sum of the same fourteen counters that one_trunk_stats lists as framing errors. A counter
// added to one has to be added to the other, or the two displays disagree.
UINT32 framing_errors(const T1E1_STATS &s)
{
    return s.isr_t8ms + s.isr_crc4 + s.isr_crc6 + s.isr_lfa + s.isr_t400ms + s.isr_lmfa +
           s.isr_rsn + s.isr_rsp + s.isr_xsn + s.isr_xsp + s.fec + s.crc_error + s.cec2 + s.cec3;
}

// The second column of one_trunk_stats without AIS, LOS and RA. Those three are added up in a
// column of their own in the summary, so counting them here would show them twice.
UINT32 other_errors(const FRTASK_LINEINFO &l)
{
    const T1E1_STATS &s = l.total;
    return l.accum_pcvs + l.accum_lcvs + l.accum_slips + l.accum_ebits + s.isr_pden + s.exzd +
           s.xls + s.xlo + s.cvc + s.ebc + s.bec;
}

// Most values come from the totals, but the code violations, slips and E-bit errors come from
// accumulators kept beside them. framer_zero_line has to clear both.
void one_trunk_stats(const FRTASK_LINEINFO &l)
{
    const T1E1_STATS &s = l.total;
    const Row framing[] = {
        {"T8MS", s.isr_t8ms}, {"CRC4", s.isr_crc4}, {"CRC6", s.isr_crc6}, {"LFA", s.isr_lfa},
        {"T400MS", s.isr_t400ms}, {"LMFA", s.isr_lmfa}, {"RSN", s.isr_rsn}, {"RSP", s.isr_rsp},
        {"XSN", s.isr_xsn}, {"XSP", s.isr_xsp}, {"FEC", s.fec}, {"CRC", s.crc_error},
        {"CEC2", s.cec2}, {"CEC3", s.cec3},
    };
    const Row other[] = {
        {"PDEN", s.isr_pden}, {"AIS", s.isr_ais}, {"LOS", s.isr_los}, {"RA", s.isr_ra},
        {"EXZD", s.exzd}, {"XLS", s.xls}, {"XLO", s.xlo}, {"CVC", s.cvc}, {"EBC", s.ebc},
        {"BEC", s.bec}, {"PCVs", l.accum_pcvs}, {"LCVs", l.accum_lcvs},
        {"Slips", l.accum_slips}, {"E-bit Errs", l.accum_ebits},
    };
    const Row plain[] = {
        {"Interrupts", s.interrupts}, {"Spurious", s.spurious}, {"Signaling", s.isr_signaling},
        {"RMB", s.isr_rmb}, {"LLBSC", s.isr_llbsc}, {"XMB", s.isr_xmb}, {"XLSC", s.isr_xlsc},
        {"FAR", s.isr_far}, {"MFAR", s.isr_mfar}, {"RAR", s.isr_rar}, {"ES", s.isr_es},
        {"SEC", s.isr_sec}, {"LLBDD", s.llbdd}, {"LLBAD", s.llbad}, {"MFA", s.mfa},
        {"COFA", s.cofa}, {"Max/1sec", l.max1sec}, {"IRQ off sec", l.irqoffsecs},
    };
    // The row counts follow from the tables, so a new counter needs only a new entry. The third
    // list has 18 entries against 14, so its last four rows stand alone.
    three_columns(framing, sizeof framing / sizeof framing[0], other,
                  sizeof other / sizeof other[0], plain, sizeof plain / sizeof plain[0]);
    cmdPrintf("------Alarms------- ------Status------- ---15 Min Reports-- --24 Hour Reports--");
    cmdPrintf("     Sent   Dropped      Sent   Dropped      Sent   Dropped      Sent   Dropped");
    cmdPrintf("%9u %9u %9u %9u %9u %9u %9u %9u", l.notif_alarms.sent, l.notif_alarms.drop,
              l.notif_status.sent, l.notif_status.drop, l.notif_15min.sent, l.notif_15min.drop,
              l.notif_24hr.sent, l.notif_24hr.drop);
}

// One framer gets every counter, several get one summary line each.
void cmd_stats(void *arg)
{
    View v;
    UINT32 lo, hi;
    bool all;
    if (!open_task(&v, static_cast<CMDLINE *>(arg), &lo, &hi, &all))
        return;
    if (!all) {
        // A framer asked for by number is shown even if nothing has been reported for it, unlike
        // in the summary below.
        const FRTASK_LINEINFO &l = v.t->line[lo - 1];
        cmdPrintf("Statistics for framer number %u:", lo);
        one_trunk_stats(l);
        t1e1cmd::close(&v);
        return;
    }
    bool any = false;
    for (UINT32 n = lo; n <= hi; n++) {
        const FRTASK_LINEINFO &l = v.t->line[n - 1];
        if (!reported(l))
            continue;
        if (!any)
            cmdPrintf("Framer Interrupts Errors     Indication Errors     1Sec   Sent      Dropped");
        any = true;
        const T1E1_STATS &s = l.total;
        // Alarm, status, 15-minute and 24-hour notifications are counted apart and shown here as
        // one figure.
        UINT32 sent = l.notif_alarms.sent + l.notif_status.sent + l.notif_15min.sent +
                      l.notif_24hr.sent;
        UINT32 drop = l.notif_alarms.drop + l.notif_status.drop + l.notif_15min.drop +
                      l.notif_24hr.drop;
        cmdPrintf("%4u   %10u %-11u%-11u%-11u%-7u%-10u%u", n, s.interrupts, framing_errors(s),
                  s.isr_ais + s.isr_los + s.isr_ra, other_errors(l), l.max1sec, sent, drop);
    }
    if (!any)
        cmdPrintf("No framer line status has been reported by ISR.");
    t1e1cmd::close(&v);
}

void cmd_zstats(void *arg)
{
    // The only command of the set that changes memory, so it does not run on a snapshot.
    if (cmdIsSnapshot(1))
        return;
    View v;
    UINT32 lo, hi;
    bool all;
    if (!open_task(&v, static_cast<CMDLINE *>(arg), &lo, &hi, &all))
        return;
    // The view served only to check the task and read the argument. Clearing goes through
    // framer_zero_line, which finds the line itself.
    t1e1cmd::close(&v);
    // Without a number every possible framer is cleared, whatever range the argument reader
    // returned. Numbers that have no line entry are passed over in framer_zero_line.
    if (all) {
        lo = 1;
        hi = T1E1_MAX_FRAMERS;
    }
    for (UINT32 n = lo; n <= hi; n++)
        framer_zero_line(n);
    if (!all)
        cmdPrintf("Statistics zeroed for framer number %u.", lo);
    else
        cmdPrintf("Statistics zeroed for all framers.");
}

// The lead shifts the whole row under its heading: the hourly table needs six blanks, the trunk
// tables two.
void stats_row(const char *lead, UINT32 n, const QzT1E1Stats &s)
{
    cmdPrintf("%s%5u %7u %7u %6u %8u %7u %5u %11u", lead, n, s.errSecs, s.lineErrSecs,
              s.burstyErrSecs, s.severlyErrSecs, s.unaSecs, s.slipSecs, s.lofCnt);
}

// The sums keep the width they are cast to. The slip and loss-of-frame sums therefore wrap at 256:
// four quarters of 100 slip seconds give 400, shown as 144. The other sums wrap at 65536.
void wrap_add(QzT1E1Stats *sum, const QzT1E1Stats &s)
{
    sum->errSecs = (UINT16)(sum->errSecs + s.errSecs);
    sum->lineErrSecs = (UINT16)(sum->lineErrSecs + s.lineErrSecs);
    sum->burstyErrSecs = (UINT16)(sum->burstyErrSecs + s.burstyErrSecs);
    sum->severlyErrSecs = (UINT16)(sum->severlyErrSecs + s.severlyErrSecs);
    sum->unaSecs = (UINT16)(sum->unaSecs + s.unaSecs);
    sum->slipSecs = (UINT8)(sum->slipSecs + s.slipSecs);
    sum->lofCnt = (UINT8)(sum->lofCnt + s.lofCnt);
}

void cmd_15min(void *arg)
{
    View v;
    UINT32 lo, hi;
    bool all;
    if (!open_task(&v, static_cast<CMDLINE *>(arg), &lo, &hi, &all))
        return;
    if (!all) {
        const FRTASK_LINEINFO &l = v.t->line[lo - 1];
        // The history is a ring and nextInt points at the interval still being filled. The
        // remainder keeps the index inside the array.
        const QzT1E1Stats &s = l.stats[l.nextInt % QZT1E1_HISTORY];
        cmdPrintf("Current 15-minute performance statistics for trunk %u:", lo);
        cmdPrintf("errored seconds           :%u", s.errSecs);
        cmdPrintf("line errored seconds      :%u", s.lineErrSecs);
        cmdPrintf("bursty errored seconds    :%u", s.burstyErrSecs);
        cmdPrintf("severely errored seconds  :%u", s.severlyErrSecs);
        cmdPrintf("unavailable seconds       :%u", s.unaSecs);
        cmdPrintf("controlled slip seconds   :%u", s.slipSecs);
        cmdPrintf("loss of frame count       :%u", s.lofCnt);
    } else {
        cmdPrintf("Current 15-minute performance statistics (all trunks):");
        cmdPrintf("  Trunk Errored LineErr Bursty Severely Unavail Slips LossOfFrame");
        for (UINT32 n = lo; n <= hi; n++) {
            // A trunk without a mode is left out. This goes by the framer's configuration and not
            // by what has been reported.
            if (v.c->framer[n - 1].mode == T1E1_MODE_NONE)
                continue;
            const FRTASK_LINEINFO &l = v.t->line[n - 1];
            stats_row("  ", n, l.stats[l.nextInt % QZT1E1_HISTORY]);
        }
    }
    t1e1cmd::close(&v);
}

// One trunk is shown hour by hour, all trunks with one total each. Both include the 15-minute
// interval still running.
void cmd_24hr(void *arg)
{
    View v;
    UINT32 lo, hi;
    bool all;
    if (!open_task(&v, static_cast<CMDLINE *>(arg), &lo, &hi, &all))
        return;
    if (!all) {
        const FRTASK_LINEINFO &l = v.t->line[lo - 1];
        cmdPrintf("Performance statistics over last 24-hours for trunk %u:", lo);
        cmdPrintf("  Hours Ago Errored LineErr Bursty Severely Unavail Slips LossOfFrame");
        // the oldest hour starts with the entry after the current one; the newest ends with it
        UINT32 first = (l.nextInt + 1) % QZT1E1_HISTORY;
        // Each hour adds four quarters. With nextInt at 10 the first row covers entries 11 to 14.
        // The last index is first + 95, which returns to entry 10 when the ring holds 96 quarters.
        for (UINT32 h = 0; h < 24; h++) {
            QzT1E1Stats sum;
            memset(&sum, 0, sizeof sum);
            for (UINT32 q = 0; q < 4; q++)
                wrap_add(&sum, l.stats[(first + 4 * h + q) % QZT1E1_HISTORY]);
            // The rows run from the oldest hour, labelled 23, down to the current one, labelled 0.
            stats_row("      ", 23 - h, sum);
        }
    } else {
        cmdPrintf("Performance statistics over last 24-hours (all trunks):");
        cmdPrintf("  Trunk Errored LineErr Bursty Severely Unavail Slips LossOfFrame");
        for (UINT32 n = lo; n <= hi; n++) {
            if (v.c->framer[n - 1].mode == T1E1_MODE_NONE)
                continue;
            QzT1E1Stats sum;
            memset(&sum, 0, sizeof sum);
            // A plain total over the whole ring, so it does not matter where the ring starts.
            for (UINT32 i = 0; i < QZT1E1_HISTORY; i++)
                wrap_add(&sum, v.t->line[n - 1].stats[i]);
            stats_row("  ", n, sum);
        }
    }
    t1e1cmd::close(&v);
}

// The ring lies in the shared part and not in the task context, so the view is opened directly and
// the command also works when open_task would refuse.
void cmd_ring(void *)
{
    View v;
    if (!t1e1cmd::open(&v))
        return;
    cmdPrintf("        ---- Base+0 ----- ---- Base+1 ----- ---- Base+2 ----- ---- Base+3 -----");
    for (UINT32 i = 0; i < T1E1_RING_ENTRIES; i++) {
        const FRAMER_EVTINFO &e = v.c->shared.ring[i];
        // Only entries with the owned bit set are shown. The number at the start of a row is the
        // entry's position, so gaps are the entries left out.
        if (!(e.ctrl & FRAMER_EVT_OWNED))
            continue;
        // One entry serves four neighbouring framers, counted from base_framer, each with its
        // events and its status.
        cmdPrintf("%4u %2u|0x%05X 0x%07X|0x%05X 0x%07X|0x%05X 0x%07X|0x%05X 0x%07X", i,
                  e.base_framer, e.info[0].events, e.info[0].status, e.info[1].events,
                  e.info[1].status, e.info[2].events, e.info[2].status, e.info[3].events,
                  e.info[3].status);
    }
    t1e1cmd::close(&v);
}

const char kTrunkParam[] = "[<framer_num>]";

// The first entry names the set and the one of type KW_END closes it, so new commands go in
// between. Commands with kTrunkParam take an optional framer number, the others ignore their
// argument.
CMD_KEYWORD framer_cmd_set[] = {
    {"framer", nullptr, KW_SET, 0, 0, nullptr, "T1/E1/J1 $framer Task Information", nullptr},
    {"ctx", nullptr, KW_CMD, 0, 0, cmd_ctx, "Display $framer task top-level control context",
     nullptr},
    {"status", kTrunkParam, KW_CMD, 0, 0, cmd_status,
     "Display line status (as seen by $framer task)", nullptr},
    {"stats", kTrunkParam, KW_CMD, 0, 0, cmd_stats, "Display statistics maintained by $framer task",
     nullptr},
    {"zstats", kTrunkParam, KW_CMD, 0, 0, cmd_zstats, "ZERO statistics maintained by $framer task",
     nullptr},
    {"15min", kTrunkParam, KW_CMD, 0, 0, cmd_15min, "Display 15-minute performance statistics",
     nullptr},
    {"24hr", kTrunkParam, KW_CMD, 0, 0, cmd_24hr, "Display 24-hour performance statistics",
     nullptr},
    {"ring", nullptr, KW_CMD, 0, 0, cmd_ring, "Display entries from event information ring",
     nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// Clears the counters only. The last reported status, the 15-minute history and its position stay,
// so the line is still listed and the performance displays do not change.
extern "C" void framer_zero_line(UINT32 framer_num)
{
    FRTASK_LINEINFO *l = framer_lineinfo(framer_num);
    T1E1_FRAMER *f = t1e1_framer(framer_num);
    // Returns before the lock is taken, so no unlock is needed on this path.
    if (l == nullptr)
        return;
    // one with "$swi", which may clear the accumulated counts from the host's requests
    if (f != nullptr)
        framer_lock(f);
    // Field by field, since clearing the whole line entry would also wipe the status and history
    // that have to survive.
    memset(&l->total, 0, sizeof l->total);
    l->max1sec = l->irqoffsecs = 0;
    l->accum_pcvs = l->accum_lcvs = l->accum_slips = l->accum_ebits = 0;
    memset(&l->notif_alarms, 0, sizeof l->notif_alarms);
    memset(&l->notif_status, 0, sizeof l->notif_status);
    memset(&l->notif_15min, 0, sizeof l->notif_15min);
    memset(&l->notif_24hr, 0, sizeof l->notif_24hr);
    if (f != nullptr)
        framer_unlock(f);
}

// The single call that brings in all three command sets. Without a console it returns before any
// of them is added.
extern "C" void framer_cmds_register(void)
{
    if (rkoctx.rkocmd == nullptr)
        return;  // no console in this build
    t1e1_cmds_register();
    cmdAddSet(framer_cmd_set);
    quadfalc_cmds_register();
}
