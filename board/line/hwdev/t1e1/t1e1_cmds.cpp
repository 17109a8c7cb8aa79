// The console set "t1e1": configure, command and inspect trunks. Changes go through the switch
// layer's local-stream configuration (t1e1_swi.h) exactly as host requests do; the displays read
// the T1/E1 and "$framer" contexts through the console's memory accessors, so they also work on
// a snapshot.
#include <stdio.h>
#include <string.h>

#include "rko/cmd.h"
#include "rko/framer.h"
#include "rko/t1e1_swi.h"
#include "t1e1_cmdview.h"
#include "t1e1_opts.h"

namespace {

using t1e1cmd::View;

// Set by t1e1_swi_install; while it is null, configurations and trunk commands fail with a device
// error but the displays still work.
const T1E1_SWI_OPS *g_swi = nullptr;
// Declared ahead because build() prints usage text from this table, whose rows in turn need the
// handlers defined below.
extern CMD_KEYWORD t1e1_cmd_set[];

// Row 0 is not a result but the format for codes that match no other row. name_of starts its
// search at row 1, and the row with a null name ends it.
const CMD_VALUEMAP kResults[] = {
    {0xFFFFFFFFu, "[0x%08X]"},
    {0, "SUCCESS"},
    {200, "ERR_INVALID_COMMAND"},
    {201, "ERR_DLL_INVALID_DEVICE"},
    {202, "ERR_DEVICE_ERROR"},
    {204, "ERR_NO_RESOURCES"},
    {210, "INVALID_STREAM"},
    {211, "INVALID_TIMESLOT"},
    {212, "MISSING_PARAMETER"},
    {213, "INVALID_CLOCK_PARM"},
    {214, "INVALID_SPEED"},
    {215, "NOT_CONFIGURABLE"},
    {216, "INVALID_MODE"},
    {217, "INVALID_MINOR_SWITCH"},
    {218, "INVALID_PARAMETER"},
    {224, "UNSUPPORTED_MODE"},
    {220, "NO_PATH (rear IO not detected)"},
    {221, "SWITCH_VERIFY_ERROR"},
    {222, "INTERNAL_CONFLICT"},
    {0, nullptr},
};

// Here row 0 holds the list of choices as text instead of a format, so its value 0 is not a
// framing.
const CMD_VALUEMAP kT1Framing[] = {
    {0, "d4|esf|f4|f72"}, {1, "d4"}, {2, "esf"}, {7, "f4"}, {8, "f72"}, {0, nullptr},
};
// The E1 values do not overlap the T1 ones, which lets kFramingCol name both kinds from a single
// map.
const CMD_VALUEMAP kE1Framing[] = {
    {0, "ccs|cas|ccscrc|cascrc"}, {3, "ccs"}, {4, "cas"}, {5, "ccscrc"}, {6, "cascrc"},
    {0, nullptr},
};
const CMD_VALUEMAP kT1Coding[] = {
    {0, "nozcs|b7zs|b8zs"}, {1, "nozcs"}, {2, "b7zs"}, {3, "b8zs"}, {0, nullptr},
};
const CMD_VALUEMAP kE1Coding[] = {{0, "nozcs|hdb3"}, {1, "nozcs"}, {4, "hdb3"}, {0, nullptr}};
// Both row 0 and "false" carry the value 0; the first is the list of choices, the second a real
// choice.
const CMD_VALUEMAP kMaster[] = {
    {0, "true|false|monitor"}, {1, "true"}, {0, "false"}, {2, "monitor"}, {0, nullptr},
};
// Each name, and the fallback once printed, is padded to nine characters so that the table of
// frcfg stays aligned. A new row has to keep that width.
const CMD_VALUEMAP kFramingCol[] = {
    {0xFFFFFFFFu, "[0x%02X]   "}, {1, "D4       "}, {2, "ESF      "}, {7, "F4       "},
    {8, "F72      "}, {3, "CCS      "}, {4, "CAS      "}, {5, "CCSCRC   "}, {6, "CASCRC   "},
    {0, nullptr},
};
const CMD_VALUEMAP kCodingCol[] = {
    {0xFFFFFFFFu, "[0x%02X]"}, {1, "NOZCS"}, {2, "B7ZS "}, {3, "B8ZS "}, {4, "HDB3 "},
    {0, nullptr},
};
const CMD_VALUEMAP kMasterCol[] = {
    {0xFFFFFFFFu, "[0x%02X]"}, {1, "TRUE "}, {0, "FALSE"}, {2, "MONITOR"}, {0, nullptr},
};
const CMD_VALUEMAP kBuildOut[] = {
    {0xFFFFFFFFu, "[0x%02X]"}, {0, "0 [0 dB]"}, {1, "1 [-7.5 dB]"}, {2, "2 [-15 dB]"},
    {3, "3 [-22.5 dB]"}, {0, nullptr},
};
const CMD_VALUEMAP kModes[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {T1E1_MODE_T1, "T1 TRUNK DEVICE"}, {T1E1_MODE_E1, "E1 TRUNK DEVICE"},
    {T1E1_MODE_J1, "J1 TRUNK DEVICE"}, {T1E1_MODE_NONE, "NOT CONFIGURED "}, {0, nullptr},
};
const CMD_VALUEMAP kLoopModes[] = {
    {0xFFFFFFFFu, "[0x%02X]  "}, {0, "OFF    "}, {1, "REMOTE "}, {2, "PAYLOAD"}, {3, "LOCAL  "},
    {0, nullptr},
};

// A name from a map whose fallback row is a format.
const char *name_of(UINT32 v, const CMD_VALUEMAP *map, char *buf, size_t size)
{
    // A match returns the map's own string and leaves buf alone; otherwise the result is buf
    // itself. So buf must outlive the use of the result, and two names printed by one call need
    // two buffers.
    for (UINT32 i = 1; map[i].name != nullptr; i++)
        if (map[i].value == v)
            return map[i].name;
    snprintf(buf, size, map[0].name, v);
    return buf;
}

// Trunks are addressed by stream number, four apart: trunk 1 is stream 0, trunk 2 is 4, trunk 3 is
// 8. Trunk 0 would wrap to a huge stream number, so callers must rule it out first.
UINT32 send(UINT32 trunk, UINT32 device, UINT32 param, const void *rec, UINT32 size)
{
    // The same number that kResults prints as ERR_DEVICE_ERROR, so a missing switch layer is
    // reported by failed() like any other error.
    if (g_swi == nullptr || g_swi->config_local_stream == nullptr)
        return 202;  // no switch layer on this board
    return g_swi->config_local_stream(4 * (trunk - 1), device, param, rec, size);
}

// Prints the error and returns true for a nonzero status; success is silent.
bool failed(UINT32 st)
{
    if (st == 0)
        return false;
    char buf[24];
    cmdPrintf("Error [%s] from swiConfigLocalStream.", name_of(st, kResults, buf, sizeof buf));
    return true;
}

// ---- displays -------------------------------------------------------------------------------

void cmd_ctx(void *)
{
    View v;
    if (!t1e1cmd::open(&v))
        return;
    const RKOT1E1 *c = v.c;
    char id[8];
    cmdIdToAscii(c->t1e1_id, id);
    cmdPrintf("----- T1/E1 Context: 0x%08X [%s] -----", cmdResolveAddr(v.caddr), id);
    cmdPrintf("  Trunk count              : %u", c->framer_count);
    // Holds the board's address of the context, not the readable copy in v.c. It serves to compute
    // the address of each record and is not dereferenced, since in a snapshot that memory is not
    // there to read.
    const RKOT1E1 *board = static_cast<const RKOT1E1 *>(v.caddr);
    for (UINT32 i = 0; i < c->framer_count; i++)
        cmdPrintf("  Trunk %u record           : 0x%08X", i + 1,
                  cmdResolveAddr((void *)&board->framer[i]));
    cmdPrintf("  Event owner task         : 0x%08X", cmdResolveAddr(c->reg_task));
    cmdPrintf("  ISR next / task next     : 0x%08X / 0x%08X", cmdResolveAddr(c->isr_next),
              cmdResolveAddr(c->task_next));
    cmdPrintf("  $framer context / event  : 0x%08X / 0x%08X", cmdResolveAddr(c->frtask),
              cmdResolveAddr(c->shared.event));
    cmdPrintf("  Empty interrupts         : %u", c->empty_int);
    cmdPrintf("  Interrupts               : %u", c->interrupts);
    cmdPrintf("  ISR loops                : %u", c->isrloops);
    cmdPrintf("  Event overflows          : %u", c->evt_oflow);
    cmdPrintf("  Comm overflow mask       : 0x%08X", c->shared.commoflow);
    cmdPrintf("  IRQ overflow mask        : 0x%08X", c->shared.irqoflow);
    t1e1cmd::close(&v);
}

void cmd_info(void *)
{
    View v;
    int why = 0;
    // why tells a missing context, 1, from a context in which no trunks are defined.
    if (!t1e1cmd::open(&v, true, &why)) {
        cmdPrintf(why == 1 ? "No T1/E1 information available" : "No trunks currently defined");
        return;
    }
    cmdPrintf("Trunk VLED Registers Shadow     Global     Chip   Mode");
    for (UINT32 i = 0; i < v.c->framer_count; i++) {
        const T1E1_FRAMER &f = v.c->framer[i];
        char chip[8], buf[24];
        cmdIdToAscii(f.chiptype, chip);
        cmdPrintf("%5u %4u 0x%08X 0x%08X 0x%08X %-6s %s", i + 1, f.led, f.address,
                  cmdResolveAddr(f.shadow), cmdResolveAddr(f.global), chip,
                  name_of(f.mode, kModes, buf, sizeof buf));
    }
    t1e1cmd::close(&v);
}

// n counts from 1 and is used as an index without a test, so the caller must have had it checked
// by t1e1cmd::trunks.
void frcfg_one(const View &v, UINT32 n)
{
    const T1E1_FRAMER &f = v.c->framer[n - 1];
    const QzT1E1Config &s = f.config.std;
    char b1[24], b2[24], b3[24], b4[24];
    cmdPrintf("Trunk number %u [%s] CONFIGURATION:", n, name_of(f.mode, kModes, b1, sizeof b1));
    cmdPrintf("  Framing=%s  Encoding=%s  Loop Master=%s",
              name_of(s.frameMode, kFramingCol, b2, sizeof b2),
              name_of(s.coding, kCodingCol, b3, sizeof b3),
              name_of(s.loopMaster, kMasterCol, b4, sizeof b4));
    // Build-out is left out for E1, whose configure command has no such argument. b1 can be reused
    // because the heading that needed it has already been printed.
    if (f.mode != T1E1_MODE_E1)
        cmdPrintf("  Line Build Out=%s", name_of(s.lineBldOut, kBuildOut, b1, sizeof b1));
    // J1 trunks are shown with the T1 option table.
    t1e1_show_opts(t1e1_opt_table(f.mode == T1E1_MODE_E1 ? T1E1_OPTS_E1 : T1E1_OPTS_T1),
                   &f.config);
}

void cmd_frcfg(void *arg)
{
    View v;
    UINT32 lo, hi;
    bool all;
    if (!t1e1cmd::open(&v))
        return;
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    // A number as the first argument gives the full listing of one trunk; anything else goes on to
    // the table. Both ways pass through t1e1cmd::trunks, and each return after the open closes the
    // view.
    if (cl->tok_cnt > 1 && cl->curr[1].type == CMD_TOK_NUMBER) {
        if (t1e1cmd::trunks(&v, cl, 1, &lo, &hi, &all))
            frcfg_one(v, lo);
        t1e1cmd::close(&v);
        return;
    }
    if (!t1e1cmd::trunks(&v, cl, 1, &lo, &hi, &all)) {
        t1e1cmd::close(&v);
        return;
    }
    cmdPrintf("Trunk   Mode             Framing    Encoding  Master");
    for (UINT32 n = 1; n <= v.c->framer_count; n++) {
        const T1E1_FRAMER &f = v.c->framer[n - 1];
        char b1[24], b2[24], b3[24], b4[24];
        // Unconfigured trunks keep a row here, whereas the frstatus and frstats tables leave them
        // out.
        if (f.mode == T1E1_MODE_NONE) {
            cmdPrintf("%5u   NOT CONFIGURED ", n);
            continue;
        }
        cmdPrintf("%5u   %s  %s  %s     %s", n, name_of(f.mode, kModes, b1, sizeof b1),
                  name_of(f.config.std.frameMode, kFramingCol, b2, sizeof b2),
                  name_of(f.config.std.coding, kCodingCol, b3, sizeof b3),
                  name_of(f.config.std.loopMaster, kMasterCol, b4, sizeof b4));
    }
    t1e1cmd::close(&v);
}

// Appends a word, with a comma in front unless the text is still empty: "YELLOW" then "RED" gives
// "YELLOW,RED". out must already be a terminated string, so callers start from "". Text that does
// not fit is cut off.
void join(char *out, size_t size, const char *word)
{
    size_t len = strlen(out);
    snprintf(out + len, size - len, "%s%s", len ? "," : "", word);
}

void frstatus_one(const View &v, UINT32 n)
{
    const T1E1_FRAMER &f = v.c->framer[n - 1];
    const T1E1_STATUS &s = f.status;
    char b1[24];
    cmdPrintf("Trunk number %u [%s] STATUS:", n, name_of(f.mode, kModes, b1, sizeof b1));
    cmdPrintf("Trunk State: %s", t1e1_state_name(s.state));
    UINT32 a = s.alarmState;
    // The mask covers exactly the seven bits decoded below, so a value with just higher bits set
    // reads as no alarm.
    if ((a & 0x7Fu) == 0) {
        cmdPrintf("RX ALARM CONDITIONS: NONE");
    } else {
        cmdPrintf("RX ALARM CONDITIONS:");
        // Bits 0x01, 0x02, 0x10 and 0x20 go on the LINE row, and 0x04, 0x08 and 0x40 on the TS16
        // row. A state of 0x21 prints "LINE: YELLOW,RED" and no TS16 row.
        char line[80] = "";
        if (a & 0x01) join(line, sizeof line, "YELLOW");
        if (a & 0x02) join(line, sizeof line, "BLUE");
        if (a & 0x20) join(line, sizeof line, "RED");
        if (a & 0x10) join(line, sizeof line, "DISTANTMF");
        if (line[0])
            cmdPrintf("  LINE: %s", line);
        // join appends, so the buffer has to be emptied before the second group.
        line[0] = 0;
        if (a & 0x04) join(line, sizeof line, "AIS");
        if (a & 0x08) join(line, sizeof line, "SIG");
        if (a & 0x40) join(line, sizeof line, "LOS");
        if (line[0])
            cmdPrintf("  TS16: %s", line);
    }
    if ((s.txalarm & 7u) == 0) {
        cmdPrintf("TX ALARM CONDITIONS: NONE");
    } else {
        char line[80] = "";
        if (s.txalarm & 1) join(line, sizeof line, "AIS(line)");
        if (s.txalarm & 2) join(line, sizeof line, "AIS(system)");
        if (s.txalarm & 4) join(line, sizeof line, "REMOTE ALARM");
        cmdPrintf("TX ALARM CONDITIONS: %s", line);
    }
    const T1E1_LOOP &l = s.loop;
    // No channel loop is marked by all ones, because 0 is a channel number that chanloop accepts.
    // A trunk counts as off when line loop, LLB code and channel loop are all idle; otherwise each
    // active one gets its own row.
    if (l.mode == 0 && l.llb.state == 0 && l.chanloop == 0xFFFFFFFFu) {
        cmdPrintf("LOOP MODE: OFF");
    } else {
        cmdPrintf("LOOP MODE:");
        if (l.mode != 0) {
            char line[80] = "";
            if (l.flags & 1) join(line, sizeof line, "JITTER ACTIVE");
            if (l.flags & 2) join(line, sizeof line, "send AIS");
            if (l.flags & 4) join(line, sizeof line, "TRANSPARENT");
            const char *names[] = {"OFF", "REMOTE", "PAYLOAD", "LOCAL"};
            // The mask keeps the index within the four names, whatever the mode field holds.
            cmdPrintf("  LINE: %s LOOPBACK%s%s", names[l.mode & 3], line[0] ? " " : "", line);
        }
        if (l.llb.state != 0)
            cmdPrintf("  LLB: Transmitting LLB %s code",
                      l.llb.state == 1 ? "ACTIVATION" : "DEACTIVATE");
        if (l.chanloop != 0xFFFFFFFFu)
            cmdPrintf("  CHAN: %u", l.chanloop);
    }
    // Bit 0 says whether the sequence is being sent. The other bits are shown only while it is
    // set, so leftovers from an earlier run stay hidden.
    if (!(s.prbs & 1)) {
        cmdPrintf("TX PRBS: OFF");
    } else {
        char line[80] = "";
        // One pattern length is named in each case, so this line is not empty before the optional
        // words are added.
        join(line, sizeof line, (s.prbs & 4) ? "2^20 - 1" : "2^15 - 1");
        if (s.prbs & 2) join(line, sizeof line, "INVERTED");
        if (s.prbs & 16) join(line, sizeof line, "FRAMED");
        if (s.prbs & 8) join(line, sizeof line, "MONITORING");
        cmdPrintf("TX PRBS: %s", line);
    }
    if (s.sim_state == 0)
        cmdPrintf("ALARM SIMULATION: OFF");
    else
        cmdPrintf("ALARM SIMULATION: Test state %u", s.sim_state);
}

void cmd_frstatus(void *arg)
{
    View v;
    UINT32 lo, hi;
    bool all;
    if (!t1e1cmd::open(&v))
        return;
    if (!t1e1cmd::trunks(&v, static_cast<CMDLINE *>(arg), 1, &lo, &hi, &all)) {
        t1e1cmd::close(&v);
        return;
    }
    // A single trunk is shown in full even when it is not configured; the table below skips such
    // trunks.
    if (!all) {
        frstatus_one(v, lo);
        t1e1cmd::close(&v);
        return;
    }
    cmdPrintf("Trunk   State          RX Alarms      TX Alarms         Loop    B C  Testing");
    for (UINT32 n = lo; n <= hi; n++) {
        const T1E1_FRAMER &f = v.c->framer[n - 1];
        if (f.mode == T1E1_MODE_NONE)
            continue;
        const T1E1_STATUS &s = f.status;
        char rx[16] = "", tx[32] = "", test[16] = "", loop[24], b[16];
        // The letters and the bits array run in parallel and must be changed together. Capitals
        // are the line alarms and small letters the timeslot 16 ones; a state of 0x21 gives "YR".
        // At most seven letters and the terminator go into rx.
        const char letters[] = "YBRDasl";
        const UINT32 bits[] = {1, 2, 32, 16, 4, 8, 64};
        size_t k = 0;
        for (UINT32 i = 0; i < 7; i++)
            if (s.alarmState & bits[i])
                rx[k++] = letters[i];
        rx[k] = 0;
        if (k == 0)
            snprintf(rx, sizeof rx, "NO ALARMS");
        if (s.txalarm & 4) join(tx, sizeof tx, "RA");
        // Both bits are tested together first, so that AIS in both directions gives one combined
        // word rather than two.
        if ((s.txalarm & 3) == 3) join(tx, sizeof tx, "AIS(LINE,SYS)");
        else if (s.txalarm & 1) join(tx, sizeof tx, "AIS(LINE)");
        else if (s.txalarm & 2) join(tx, sizeof tx, "AIS(SYS)");
        if (!tx[0])
            snprintf(tx, sizeof tx, "NO ALARMS");
        // Idle LLB and channel loop are printed as two blanks, which keeps the B and C columns and
        // the field after them in place.
        snprintf(loop, sizeof loop, "%s%s%s", name_of(s.loop.mode, kLoopModes, b, sizeof b),
                 s.loop.llb.state == 1 ? " A" : s.loop.llb.state == 2 ? " D" : "  ",
                 s.loop.chanloop != 0xFFFFFFFFu ? " C" : "  ");
        if (s.prbs & 1) join(test, sizeof test, "PRBS");
        if (s.sim_state != 0) join(test, sizeof test, "SIM");
        if (!test[0])
            snprintf(test, sizeof test, "NONE");
        cmdPrintf("%5u   %-14s %-14s %-17s %s %s", n, t1e1_state_name(s.state), rx, tx, loop,
                  test);
    }
    t1e1cmd::close(&v);
}

// Needs v.t, which cmd_frstats has checked. The task's line array is indexed by trunk number less
// one, like the framers.
void frstats_one(const View &v, UINT32 n)
{
    const T1E1_FRAMER &f = v.c->framer[n - 1];
    if (f.mode == T1E1_MODE_NONE) {
        cmdPrintf("Trunk number %u NOT CONFIGURED", n);
        return;
    }
    const FRTASK_LINEINFO &l = v.t->line[n - 1];
    const T1E1_STATS &s = l.total;
    char b1[24];
    cmdPrintf("Trunk number %u [%s] STATISTICS:", n, name_of(f.mode, kModes, b1, sizeof b1));
    // Two counters that share a printed line, the left with its description and the right with its
    // isr_ name. The pairing is for layout; it does not mean the two are related.
    struct Row {
        const char *label;
        UINT32 value;
        const char *isr;
        UINT32 isrv;
    };
    const Row rows[] = {
        {"Interrupts", s.interrupts, "isr_t8ms", s.isr_t8ms},
        {"Spurious", s.spurious, "isr_rmb", s.isr_rmb},
        {"Signaling", s.isr_signaling, "isr_crc4", s.isr_crc4},
        {"Max in 1 sec", l.max1sec, "isr_crc6", s.isr_crc6},
        {"IRQ off secs", l.irqoffsecs, "isr_pden", s.isr_pden},
        {"PCVs", l.accum_pcvs, "isr_llbsc", s.isr_llbsc},
        {"LCVs", l.accum_lcvs, "isr_xmb", s.isr_xmb},
        {"Slips", l.accum_slips, "isr_xlsc", s.isr_xlsc},
        {"E-bit errors", l.accum_ebits, "isr_far", s.isr_far},
        {"Framing errors", s.fec, "isr_lfa", s.isr_lfa},
        {"Code violations", s.cvc, "isr_mfar", s.isr_mfar},
        {"CRC errors", s.crc_error, "isr_t400ms", s.isr_t400ms},
        {"Sa6-bit CRC errors", s.cec2, "isr_lmfa", s.isr_lmfa},
        {"T-ref CRC errors", s.cec3, "isr_ais", s.isr_ais},
        {"Errored blocks", s.ebc, "isr_los", s.isr_los},
        {"Bit errors", s.bec, "isr_rar", s.isr_rar},
        {"Async multiframe", s.mfa, "isr_ra", s.isr_ra},
        {"Chg of frame align", s.cofa, "isr_es", s.isr_es},
        {"Excess zeros", s.exzd, "isr_sec", s.isr_sec},
        {"Tx line short", s.xls, "isr_rsn", s.isr_rsn},
        {"Tx line open", s.xlo, "isr_rsp", s.isr_rsp},
        {"LLB deactivation", s.llbdd, "isr_xsn", s.isr_xsn},
        {"LLB activation", s.llbad, "isr_xsp", s.isr_xsp},
    };
    for (const Row &r : rows)
        cmdPrintf("  %-20s%10u    %-12s%10u", r.label, r.value, r.isr, r.isrv);
}

void cmd_frstats(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    bool zero = false;
    // The option and the snapshot test are settled before the view is opened, so these early
    // returns have nothing to close. It also means a misspelled option prints no statistics.
    if (cl->tok_cnt > 2) {
        char word[CMD_TOKEN_CHARS + 4];
        cmdToLower(cl->curr[2].name, word);
        if (strcmp(word, "zero") != 0) {
            cmdPrintf("Error: unknown command option (%s).", cl->curr[2].name);
            return;
        }
        zero = true;
    }
    if (zero && cmdIsSnapshot(0)) {
        cmdPrintf("Error: cannot zero stats when analyzing snapshot.");
        return;
    }
    View v;
    UINT32 lo, hi;
    bool all;
    if (!t1e1cmd::open(&v))
        return;
    // The counters live in the $framer task's context, which can be missing even when the T1/E1
    // context is there.
    if (v.t == nullptr) {
        cmdPrintf("Error: No $framer task control context available.");
        t1e1cmd::close(&v);
        return;
    }
    if (!t1e1cmd::trunks(&v, cl, 1, &lo, &hi, &all)) {
        t1e1cmd::close(&v);
        return;
    }
    if (!all) {
        frstats_one(v, lo);
    } else {
        cmdPrintf("Trunk   Interrupts  PCVs        LCVs        Slips       E-bit Errs");
        for (UINT32 n = lo; n <= hi; n++) {
            if (v.c->framer[n - 1].mode == T1E1_MODE_NONE)
                continue;
            const FRTASK_LINEINFO &l = v.t->line[n - 1];
            cmdPrintf("%5u   %-11u %-11u %-11u %-11u %u", n, l.total.interrupts, l.accum_pcvs,
                      l.accum_lcvs, l.accum_slips, l.accum_ebits);
        }
    }
    t1e1cmd::close(&v);
    // Comes after the printing, so the user sees the values that are about to be cleared, and
    // after the close, since it acts on the live counters and not on the copy. Unconfigured trunks
    // in the range are zeroed too.
    if (zero)
        for (UINT32 n = lo; n <= hi; n++)
            framer_zero_line(n);
}

// ---- configuration -------------------------------------------------------------------------

void configure(CMDLINE *cl, UINT32 which)
{
    if (cmdIsSnapshot(1))
        return;
    // Zero is refused because send() subtracts one from the number. An upper limit is not tested
    // here; a refusal by the switch layer is printed by failed().
    if (cl->tok_cnt < 2 || cl->curr[1].type != CMD_TOK_NUMBER || cl->curr[1].value == 0) {
        cmdPrintf("Error: Expecting trunk number as first parameter");
        return;
    }
    bool e1 = which == T1E1_OPTS_E1;
    // at walks through the tokens: framing at 2, encoding at 3, then for T1 and J1 build-out at 4
    // and master at 5, while for E1 master is at 4.
    UINT32 at = 2, framing, coding, bldout = 0, master;
    // A nonzero return means the word matched nothing. The || takes the two in order and stops at
    // the first mismatch, so at moves on to encoding only after framing was accepted.
    if (cmdMatchName("framing", cl->curr[at++].name, e1 ? kE1Framing : kT1Framing, &framing) ||
        cmdMatchName("encoding", cl->curr[at++].name, e1 ? kE1Coding : kT1Coding, &coding))
        return;
    if (!e1) {
        const CMD_TOKEN &b = cl->curr[at++];
        if (b.type != CMD_TOK_NUMBER || b.value > 3) {
            cmdPrintf("Error: Expecting line build out value of 0..3");
            return;
        }
        bldout = b.value;
    }
    if (cmdMatchName("local loop master", cl->curr[at].name, kMaster, &master))
        return;
    // Starts from the stored options of this mode and works on a copy, so the stored record is not
    // changed by configuring a trunk.
    QzT1E1ConfigEx rec = *t1e1_stored_opts(which);
    // Clears the standard part of the copy, so fields that are not typed on the command line go
    // out as zero and not as whatever the stored record had there.
    memset(&rec.std, 0, sizeof rec.std);
    rec.std.frameMode = (UINT8)framing;
    rec.std.coding = (UINT8)coding;
    rec.std.lineBldOut = (UINT8)bldout;
    rec.std.loopMaster = (UINT8)master;
    // Indexed by which, so the order must follow the T1E1_OPTS_ values and those must stay below
    // 3.
    const UINT32 device[3] = {1, 0, 160};
    failed(send(cl->curr[1].value, device[which], T1E1_SWI_PARAM_CONFIG, &rec, sizeof rec));
}

// The option set passed here decides the keyword maps, whether a build-out is expected, which
// stored options are used and the device code sent.
void cmd_e1cfg(void *arg) { configure(static_cast<CMDLINE *>(arg), T1E1_OPTS_E1); }
void cmd_t1cfg(void *arg) { configure(static_cast<CMDLINE *>(arg), T1E1_OPTS_T1); }
void cmd_j1cfg(void *arg) { configure(static_cast<CMDLINE *>(arg), T1E1_OPTS_J1); }
void cmd_e1opt(void *arg) { t1e1_opt_cmd(arg, T1E1_OPTS_E1); }
void cmd_t1opt(void *arg) { t1e1_opt_cmd(arg, T1E1_OPTS_T1); }
void cmd_j1opt(void *arg) { t1e1_opt_cmd(arg, T1E1_OPTS_J1); }

// ---- trunk commands ------------------------------------------------------------------------

char first_letter(const CMD_TOKEN &t)
{
    // Options are recognised by their first letter in either case, so "Multi", "m" and "M" are the
    // same. An empty name gives 0, which matches no option.
    char c = t.name[0];
    return (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Returns false so that build() can print and give up in a single return statement.
bool invalid(const CMD_TOKEN &t)
{
    cmdPrintf("Invalid option (%s)", t.name);
    return false;
}

// The command's fields from the options after the trunk; false after printing why not.
bool build(UINT8 command, CMDLINE *cl, QzT1E1Cmd *c)
{
    // Fields that no option sets reach the switch layer as zero.
    memset(c, 0, sizeof *c);
    c->command = command;
    // Token 0 is the command word and token 1 the trunk, so the options start at index 2.
    UINT32 n = cl->tok_cnt;
    CMD_TOKEN *t = cl->curr;
    switch (command) {
    case FRAMER_CMD_RESYNC:
        // The options add up: "resync 1 m e" gives flags 3, and no option gives 0.
        for (UINT32 i = 2; i < n; i++) {
            char l = first_letter(t[i]);
            if (l == 'm') c->flags |= 1;
            else if (l == 'e') c->flags |= 2;
            else return invalid(t[i]);
        }
        return true;
    case FRAMER_CMD_AIS:
        if (n <= 2) {
            c->flags = 3;  // both ways
            return true;
        }
        // The options are applied from left to right and "off" clears what came before it: "sys
        // off" ends with 0, "off sys" with 1.
        for (UINT32 i = 2; i < n; i++) {
            char l = first_letter(t[i]);
            if (l == 'o') c->flags = 0;
            else if (l == 's') c->flags |= 1;
            else if (l == 'l') c->flags |= 2;
            else return invalid(t[i]);
        }
        return true;
    case FRAMER_CMD_RA:
        // Sending is the default; "off" clears the flag.
        c->flags = 1;
        for (UINT32 i = 2; i < n; i++) {
            if (first_letter(t[i]) == 'o') c->flags = 0;
            else return invalid(t[i]);
        }
        return true;
    case FRAMER_CMD_LLBDOWN:
    case FRAMER_CMD_LLBUP:
        // Bit 1 of the flags selects sending, 2 the fixed code and 4 unframed. "llbup 2 16 6 u"
        // gives code 16, 6 bits and flags 5; "llbup 2 f" gives flags 3 and keeps the default of 5
        // bits.
        c->llb_bits = 5;
        if (n > 2) {
            if (t[2].type == CMD_TOK_NUMBER) {
                // The code travels in one byte, so a larger number is refused here rather than
                // cut.
                if (t[2].value > 255) {
                    cmdPrintf("Loopback code (%u) out of range [max value 255]", t[2].value);
                    return false;
                }
                c->flags = 1;
                c->llb_code = (UINT8)t[2].value;
            } else if (first_letter(t[2]) == 'f') {
                c->flags = 1 | 2;
            } else if (first_letter(t[2]) == 'o') {
                c->flags = 0;
            } else {
                return invalid(t[2]);
            }
        }
        // Runs after the code token because that token assigns the flags outright, while this loop
        // adds to them. A length and "unframed" may come in either order.
        for (UINT32 i = 3; i < n; i++) {
            if (t[i].type == CMD_TOK_NUMBER) {
                if (t[i].value < 5 || t[i].value > 8) {
                    cmdPrintf("Loopback bits (%u) out of range [valid range 5..8]", t[i].value);
                    return false;
                }
                c->llb_bits = (UINT8)t[i].value;
            } else if (first_letter(t[i]) == 'u') {
                c->flags |= 4;
            } else {
                return invalid(t[i]);
            }
        }
        return true;
    case FRAMER_CMD_LOOP: {
        if (n <= 2) {
            cmdShowExpect(t1e1_cmd_set, "loop");
            return false;
        }
        char m = first_letter(t[2]);
        // 0xFF marks an unknown word, because 0 is already the valid mode for "off".
        c->loop_mode = m == 'r' ? 1 : m == 'p' ? 2 : m == 'l' ? 3 : m == 'o' ? 0 : 0xFF;
        if (c->loop_mode == 0xFF) {
            cmdPrintf("Invalid mode (%s)", t[2].name);
            return false;
        }
        // What an option may do depends on the mode, which is why the mode had to be read first.
        // Jitter needs remote, AIS needs payload or local, and transparent needs payload, so "off"
        // accepts none of them. The flag values are those frstatus_one decodes.
        for (UINT32 i = 3; i < n; i++) {
            char l = first_letter(t[i]);
            if (l == 'j') {
                if (c->loop_mode != 1) {
                    cmdPrintf("Invalid option (%s) [only valid for REMOTE mode]", t[i].name);
                    return false;
                }
                c->flags |= 1;
            } else if (l == 'a') {
                if (c->loop_mode != 2 && c->loop_mode != 3) {
                    cmdPrintf("Invalid option (%s) [only valid for PAYLOAD and LOCAL modes]",
                              t[i].name);
                    return false;
                }
                c->flags |= 2;
            } else if (l == 't') {
                if (c->loop_mode != 2) {
                    cmdPrintf("Invalid option (%s) [only valid for PAYLOAD mode]", t[i].name);
                    return false;
                }
                c->flags |= 4;
            } else {
                return invalid(t[i]);
            }
        }
        return true;
    }
    case FRAMER_CMD_CHANLOOP:
        if (n <= 2) {
            cmdShowExpect(t1e1_cmd_set, "chanloop");
            return false;
        }
        // Channels 0 to 31 are accepted whatever the trunk's mode, which is not known at this
        // point.
        if (t[2].type == CMD_TOK_NUMBER && t[2].value <= 31) {
            c->chanloop_channel = (UINT8)t[2].value;
        } else if (t[2].type == CMD_TOK_WORD && first_letter(t[2]) == 'o') {
            // Channel 0 is valid, so "off" needs a flag of its own. Here 1 means off, the reverse
            // of the remote alarm and PRBS commands.
            c->flags = 1;
        } else {
            cmdPrintf("Invalid channel (%s)", t[2].name);
            return false;
        }
        return true;
    case FRAMER_CMD_PRBS:
        // Sending is on unless "off" clears bit 0; the other bits are left as they were. "prbs 1 i
        // g" gives flags 7, and a following "off" gives 6.
        c->flags = 1;
        for (UINT32 i = 2; i < n; i++) {
            char l = first_letter(t[i]);
            if (l == 'i') c->flags |= 2;
            else if (l == 'g') c->flags |= 4;
            else if (l == 'm') c->flags |= 16;
            else if (l == 'o') c->flags &= (UINT8)~1u;
            else return invalid(t[i]);
        }
        return true;
    case FRAMER_CMD_DEFECT:
        for (UINT32 i = 2; i < n; i++) {
            // CRC and CAS begin with the same letter, so this command looks at two letters for
            // them, and a lone "c" is refused. The flags add up: "crc cas" gives 12.
            char w[CMD_TOKEN_CHARS + 4];
            cmdToLower(t[i].name, w);
            if (w[0] == 'f') c->flags |= 1;
            else if (w[0] == 'm') c->flags |= 2;
            else if (w[0] == 'c' && w[1] == 'r') c->flags |= 4;
            else if (w[0] == 'c' && w[1] == 'a') c->flags |= 8;
            else if (w[0] == 'p') c->flags |= 16;
            else if (w[0] == 'b') c->flags |= 32;
            else return invalid(t[i]);
        }
        return true;
    case FRAMER_CMD_SIM:
        for (UINT32 i = 2; i < n; i++) {
            // As with chanloop, 1 means off. Without an option the flags stay 0, which starts the
            // simulation or moves it to its next test.
            if (first_letter(t[i]) == 'o') c->flags = 1;
            else return invalid(t[i]);
        }
        return true;
    default:
        // Enable and disable end up here: they need no fields beyond the command, and extra words
        // are ignored.
        return true;
    }
}

// Resolves the trunks, builds one record and sends that same record to each configured trunk in
// the range.
void trunk_cmd(void *arg, UINT8 command)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    if (cmdIsSnapshot(1))
        return;
    View v;
    UINT32 lo, hi;
    if (!t1e1cmd::open(&v))
        return;
    // The result is kept instead of acted on at once, so that the view is closed in one place for
    // success and failure alike.
    bool ok = t1e1cmd::trunks(&v, cl, 1, &lo, &hi);
    bool configured[T1E1_MAX_FRAMERS];
    // Which trunks are configured is noted while the view is open, because v.c may not be used
    // after the close. Both limits are needed: the count for what exists, the constant for the
    // size of the array.
    for (UINT32 n = 1; n <= v.c->framer_count && n <= T1E1_MAX_FRAMERS; n++)
        configured[n - 1] = v.c->framer[n - 1].mode != T1E1_MODE_NONE;
    t1e1cmd::close(&v);
    QzT1E1Cmd c;
    // ok is tested first, so a bad trunk number does not also bring up complaints about the
    // options, and lo and hi are not used when they were not set.
    if (!ok || !build(command, cl, &c))
        return;
    for (UINT32 n = lo; n <= hi; n++) {
        // An unconfigured trunk is passed over without a message, even when it was the one asked
        // for.
        if (!configured[n - 1])
            continue;
        // The first failure ends the run. Trunks before it have already taken the command and are
        // not put back.
        if (failed(send(n, T1E1_SWI_DEVICE_COMMAND, T1E1_SWI_PARAM_COMMAND, &c, sizeof c)))
            return;
    }
}

// A table entry can hold just a handler taking one argument, so each command code needs a small
// function of its own that supplies it.
#define TRUNK_CMD(fn, code) \
    void fn(void *arg) { trunk_cmd(arg, code); }
TRUNK_CMD(cmd_enable, FRAMER_CMD_ENABLE)
TRUNK_CMD(cmd_disable, FRAMER_CMD_DISABLE)
TRUNK_CMD(cmd_resync, FRAMER_CMD_RESYNC)
TRUNK_CMD(cmd_ais, FRAMER_CMD_AIS)
TRUNK_CMD(cmd_ra, FRAMER_CMD_RA)
TRUNK_CMD(cmd_llbdown, FRAMER_CMD_LLBDOWN)
TRUNK_CMD(cmd_llbup, FRAMER_CMD_LLBUP)
TRUNK_CMD(cmd_loop, FRAMER_CMD_LOOP)
TRUNK_CMD(cmd_chanloop, FRAMER_CMD_CHANLOOP)
TRUNK_CMD(cmd_prbs, FRAMER_CMD_PRBS)
TRUNK_CMD(cmd_defect, FRAMER_CMD_DEFECT)
TRUNK_CMD(cmd_sim, FRAMER_CMD_SIM)

const char kTrunk[] = "<trunk_num>";
// The capitals in these usage texts show how much of a word is looked at, as in "CRc" and "CAs"
// for the defect command.
const char kLlb[] = "<trunk_num> <code> | Fixed | Off [<bits>] [Unframed]";
const char kOpts[] = "[<option> ... ]";
const char kT1Cfg[] = "<trunk_num> <framing> <encoding> <build_out> <master>";

// configure() indexes its tokens without checking how many there are beyond the trunk, so it
// depends on the counts 4 and 5 in the cfg rows. The trunk commands have a count of 0 and deal
// with missing arguments themselves.
CMD_KEYWORD t1e1_cmd_set[] = {
    {"t1e1", nullptr, KW_SET, 0, 0, nullptr, "T1/E1/J1 Trunk Configuration and Control", nullptr},
    {"ctx", nullptr, KW_CMD, 0, 0, cmd_ctx, "Display T1/E1/J1 top-level control context", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, cmd_info, "Display top-level information for each trunk",
     nullptr},
    {"e1cfg", "<trunk_num> <framing> <encoding> <master>", KW_CMD, 4, 0, cmd_e1cfg,
     "Configure trunk as E1 mode", nullptr},
    {"t1cfg", kT1Cfg, KW_CMD, 5, 0, cmd_t1cfg, "Configure trunk as T1 mode", nullptr},
    {"j1cfg", kT1Cfg, KW_CMD, 5, 0, cmd_j1cfg, "Configure trunk as J1 mode", nullptr},
    {"e1opt", kOpts, KW_CMD, 0, 0, cmd_e1opt, "Set E1 configuration option", nullptr},
    {"t1opt", kOpts, KW_CMD, 0, 0, cmd_t1opt, "Set T1 configuration option", nullptr},
    {"j1opt", kOpts, KW_CMD, 0, 0, cmd_j1opt, "Set J1 configuration option", nullptr},
    {"frcfg", kTrunk, KW_CON, 0, 0, cmd_frcfg, "Show current trunk Configuration", nullptr},
    {"frstatus", kTrunk, KW_CON, 0, 0, cmd_frstatus, "Show current trunk Status", nullptr},
    {"frstats", "<trunk_num> [zero]", KW_CON, 0, 0, cmd_frstats, "Show Statistics for trunk",
     nullptr},
    {"enable", kTrunk, KW_CMD, 0, 0, cmd_enable, "Enable trunk", nullptr},
    {"disable", kTrunk, KW_CMD, 0, 0, cmd_disable, "Disable trunk", nullptr},
    {"resync", "<trunk_num> [Multi] [Exloss]", KW_CMD, 0, 0, cmd_resync,
     "Force trunk Resynchronization", nullptr},
    {"ais", "<trunk_num> [Off | [Sys] [Line]]", KW_CMD, 0, 0, cmd_ais,
     "Transmit Alarm Indication Signal", nullptr},
    {"ra", "<trunk_num> [Off]", KW_CMD, 0, 0, cmd_ra, "Transmit Remote Alarm", nullptr},
    {"llbdown", kLlb, KW_CMD, 0, 0, cmd_llbdown, "Transmit Line Loopback Deactivate code",
     nullptr},
    {"llbup", kLlb, KW_CMD, 0, 0, cmd_llbup, "Transmit Line Loopback Activate code", nullptr},
    {"loop", "<trunk_num> <mode> [<mode options>]", KW_CMD, 0, 0, cmd_loop,
     "Place entire trunk in Loop mode", nullptr},
    {"chanloop", "<trunk_num> Off | <channel>", KW_CMD, 0, 0, cmd_chanloop,
     "Place single trunk Channel in Loop mode", nullptr},
    {"prbs", "<trunk_num> [Invert] [Gen20] [Monitor] | Off", KW_CMD, 0, 0, cmd_prbs,
     "Transmit Pseudo Random Bit Sequence", nullptr},
    {"defect", "<trunk_num> [Fas] [Multi] [CRc] [CAs] [Prbs] [Bipolar]", KW_CMD, 0, 0, cmd_defect,
     "Insert Single Bit Defect(s)", nullptr},
    {"sim", "<trunk_num> [Off]", KW_CMD, 0, 0, cmd_sim,
     "Initiate alarm Simulation (or advance to next test)", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// Keeps the pointer and not a copy, so the structure must stay valid for as long as it is
// installed. Passing null takes the switch layer away again.
extern "C" void t1e1_swi_install(const T1E1_SWI_OPS *ops)
{
    g_swi = ops;
}

extern "C" const T1E1_SWI_OPS *t1e1_swi_ops(void)
{
    return g_swi;
}

extern "C" void t1e1_cmds_register(void)
{
    // Resets the stored options before the commands can be reached, because configure() builds its
    // records from them.
    t1e1_opts_reset();
    cmdAddSet(t1e1_cmd_set);
}
