// The trunk configuration options of the console set "t1e1": the option tables of the E1 and
// the T1/J1 records, the three stored records the configuration commands send, the option
// commands that change them and the display that frcfg shares.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "rko/cmd.h"
#include "t1e1_opts.h"

namespace {

#define OFF(f) (UINT16) offsetof(QzT1E1ConfigEx, f)
// For a bit option optinfo is the mask within one byte of the record; for a value option the same
// field is the largest accepted value.
#define BIT(name, f, mask) {name, OFF(f), T1E1_OPT_BIT, mask}
#define VAL(name, f, max) {name, OFF(f), T1E1_OPT_VALUE, max}

// Rows are found by name, and the scans stop at the null name, so that row must stay last. Each
// value limit fits the single byte it is written to.
const T1E1_CFG_OPT e1_opts[] = {
    BIT("exze", alarmDetect, 0x01), BIT("alm", alarmDetect, 0x02),
    BIT("sa6sy", alarmDetect, 0x04), BIT("extiw", alarmDetect, 0x08),
    BIT("axra", autoEnable, 0x01), BIT("crci", autoEnable, 0x02),
    BIT("xcrci", autoEnable, 0x04), BIT("dcoxc", autoEnable, 0x08),
    BIT("almf", autoEnable, 0x10), BIT("axs", autoEnable, 0x20), BIT("ebp", autoEnable, 0x40),
    BIT("dais", autoDisable, 0x01), BIT("daxlt", autoDisable, 0x02),
    BIT("dxja", autoDisable, 0x04), BIT("dcf", autoDisable, 0x08),
    BIT("cmipre", autoDisable, 0x10), BIT("afr", autoDisable, 0x20),
    BIT("xsis", spareBits, 0x01), BIT("xsif", spareBits, 0x02), BIT("xs13", spareBits, 0x04),
    BIT("xs15", spareBits, 0x08), BIT("swd", serviceWord, 0x01), BIT("asy4", serviceWord, 0x02),
    BIT("eqon", rxControl, 0x01), BIT("rlm", rxControl, 0x02), BIT("clos", rxControl, 0x04),
    BIT("scf", rxControl, 0x08),
    VAL("xy", spareNational, 0x1F), VAL("xp0", txPulseMask[0], 0x1F),
    VAL("xp1", txPulseMask[1], 0x1F), VAL("xp2", txPulseMask[2], 0x1F),
    VAL("xp3", txPulseMask[3], 0x1F), VAL("ril", rxInputThresh, 7),
    VAL("slt", rxSlicerThresh, 3), VAL("pcd", pulseDetect, 0xFF),
    VAL("pcr", pulseRecovery, 0xFF), VAL("idle", idle, 0xFF),
    {"reset", 0, T1E1_OPT_ALL, 0},
    {nullptr, 0, 0, 0},
};

// The same bit can carry another name here than in the E1 table: alarmDetect 0x04 is "ais3" here
// and "sa6sy" there. A record must therefore be paired with the table of its own kind.
const T1E1_CFG_OPT t1_opts[] = {
    BIT("exze", alarmDetect, 0x01), BIT("sraf", alarmDetect, 0x02),
    BIT("ais3", alarmDetect, 0x04), BIT("ssc2", alarmDetect, 0x08),
    BIT("rram", alarmDetect, 0x10), BIT("los1", alarmDetect, 0x20),
    BIT("sjr", alarmDetect, 0x40), BIT("axra", autoEnable, 0x01),
    BIT("crci", autoEnable, 0x02), BIT("xcrci", autoEnable, 0x04),
    BIT("dcoxc", autoEnable, 0x08), BIT("dais", autoDisable, 0x01),
    BIT("daxlt", autoDisable, 0x02), BIT("dxja", autoDisable, 0x04),
    BIT("dcf", autoDisable, 0x08), BIT("cmipre", autoDisable, 0x10),
    BIT("crc", autoDisable, 0x40), BIT("eqon", rxControl, 0x01), BIT("rlm", rxControl, 0x02),
    BIT("clos", rxControl, 0x04), BIT("scf", rxControl, 0x08), BIT("mfbs", rxControl, 0x10),
    BIT("mcsp", syncProc, 0x01), BIT("ssp", syncProc, 0x02),
    VAL("xp0", txPulseMask[0], 0x1F), VAL("xp1", txPulseMask[1], 0x1F),
    VAL("xp2", txPulseMask[2], 0x1F), VAL("xp3", txPulseMask[3], 0x1F),
    VAL("ril", rxInputThresh, 7), VAL("slt", rxSlicerThresh, 3),
    VAL("pcd", pulseDetect, 0xFF), VAL("pcr", pulseRecovery, 0xFF),
    VAL("ssc", selectSync, 3), VAL("idle", idle, 0xFF),
    {"reset", 0, T1E1_OPT_ALL, 0},
    {nullptr, 0, 0, 0},
};

// These three arrays share one index, so their order must stay in step: E1, T1, J1. The records
// hold zeros until t1e1_opts_reset or a "reset" option loads the defaults.
QzT1E1ConfigEx stored[3];
const UINT32 kDevice[3] = {1, 0, 160};
const char *const kName[3] = {"E1", "T1", "J1"};

// cmdToLower is passed no buffer size, so each name, with its terminator, has to fit in
// CMD_TOKEN_CHARS + 4 bytes.
bool same_nocase(const char *a, const char *b)
{
    char la[CMD_TOKEN_CHARS + 4], lb[CMD_TOKEN_CHARS + 4];
    cmdToLower(a, la);
    cmdToLower(b, lb);
    return strcmp(la, lb) == 0;
}

// One option token applied to rec; false after printing why not.
bool apply(const T1E1_CFG_OPT *table, UINT32 which, QzT1E1ConfigEx *rec, const CMD_TOKEN &tok)
{
    const char *name = tok.name;
    // A leading '!' is stripped before the lookup, so "!exze" finds the "exze" row and clears its
    // bit.
    bool clear = name[0] == '!';
    if (clear)
        name++;
    UINT8 *bytes = reinterpret_cast<UINT8 *>(rec);
    for (const T1E1_CFG_OPT *o = table; o->optname != nullptr; o++) {
        if (!same_nocase(o->optname, name))
            continue;
        // This replaces the whole record, so order on the command line matters: "reset ril=5" ends
        // with ril at 5, while "ril=5 reset" ends with the default.
        if (o->opttype == T1E1_OPT_ALL) {
            t1e1_config_dflt(kDevice[which], rec);
            return true;
        }
        if (o->opttype == T1E1_OPT_BIT) {
            if (tok.type != CMD_TOK_WORD) {
                cmdPrintf("ERROR: invalid option type [0x%08X] for %s", tok.type, o->optname);
                return false;
            }
            // Only the masked bit changes, as other options share the byte: clearing mask 0x02 in
            // 0x07 leaves 0x05.
            if (clear)
                bytes[o->optoffset] &= (UINT8)~o->optinfo;
            else
                bytes[o->optoffset] |= (UINT8)o->optinfo;
            return true;
        }
        if (tok.type != CMD_TOK_NAMEVAL) {
            cmdPrintf("ERROR: expecting %s=<value> [0..0x%08X]", o->optname, o->optinfo);
            return false;
        }
        // The limit is inclusive: for "ril", 7 is stored and 8 is refused. Checking before the
        // cast keeps a large number from being cut down to a valid-looking byte.
        if (tok.value > o->optinfo) {
            cmdPrintf("ERROR: Option %s value (0x%08X) out of range [0..0x%08X]", o->optname,
                      tok.value, o->optinfo);
            return false;
        }
        bytes[o->optoffset] = (UINT8)tok.value;
        return true;
    }
    // a word of the table's whole-record row is "reset" only
    if (tok.type == CMD_TOK_NAMEVAL && same_nocase(tok.name, "all"))
        cmdPrintf("ERROR: Unknown ALL option (%s)", tok.name);
    else
        cmdPrintf("ERROR: Unknown option (%s)", tok.name);
    return false;
}

}  // namespace

// Any index other than T1E1_OPTS_E1 gets the T1 table, which is how J1 shares it while keeping its
// own stored record.
extern "C" const T1E1_CFG_OPT *t1e1_opt_table(UINT32 which)
{
    return which == T1E1_OPTS_E1 ? e1_opts : t1_opts;
}

// The caller gets the live record, not a copy, so writes through the pointer change what later
// commands see. An index of 3 or more gives null.
extern "C" QzT1E1ConfigEx *t1e1_stored_opts(UINT32 which)
{
    return which < 3 ? &stored[which] : nullptr;
}

// Discards every option change made so far in all three records.
extern "C" void t1e1_opts_reset(void)
{
    for (UINT32 i = 0; i < 3; i++)
        t1e1_config_dflt(kDevice[i], &stored[i]);
}

// Walks the table twice, bits first and then values, so the table's row order sets the order
// within each group. The table must match the kind of record passed.
extern "C" void t1e1_show_opts(const T1E1_CFG_OPT *table, const QzT1E1ConfigEx *rec)
{
    const UINT8 *bytes = reinterpret_cast<const UINT8 *>(rec);
    char line[CMD_WORK_CHARS];
    size_t len = 0;
    UINT32 col = 0;
    cmdPrintf("BIT OPTIONS:");
    for (const T1E1_CFG_OPT *o = table; o->optname != nullptr; o++) {
        if (o->opttype != T1E1_OPT_BIT)
            continue;
        bool set = (bytes[o->optoffset] & o->optinfo) != 0;
        char word[16];
        snprintf(word, sizeof word, "%s%s", set ? "" : "!", o->optname);
        // Every cell is 10 characters wide, since the longest word, such as "!cmipre", fits the
        // 8-character field. Eight cells plus the terminator need 81 bytes of the line buffer.
        len += (size_t)snprintf(line + len, sizeof line - len, "  %-8s", word);
        if (++col == 8) {
            cmdPrintf("%s", line);
            len = col = 0;
        }
    }
    // Prints a partly filled last row: the 27 E1 bits leave 3 after three full rows, while the 24
    // T1 bits leave none and skip this.
    if (col != 0)
        cmdPrintf("%s", line);
    cmdPrintf("VALUES:");
    len = col = 0;
    for (const T1E1_CFG_OPT *o = table; o->optname != nullptr; o++) {
        if (o->opttype != T1E1_OPT_VALUE)
            continue;
        char word[24];
        snprintf(word, sizeof word, "%s=0x%02X", o->optname, bytes[o->optoffset]);
        len += (size_t)snprintf(line + len, sizeof line - len, "  %-16s", word);
        // Value cells are 18 characters wide, so four of them make a 72-character row.
        if (++col == 4) {
            cmdPrintf("%s", line);
            len = col = 0;
        }
    }
    if (col != 0)
        cmdPrintf("%s", line);
}

// The index goes straight into stored and kName, so it must be below 3.
extern "C" void t1e1_opt_cmd(void *arg, UINT32 which)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    // On a snapshot the command ends here, neither showing nor changing the stored options.
    if (cmdIsSnapshot(1))
        return;
    const T1E1_CFG_OPT *table = t1e1_opt_table(which);
    QzT1E1ConfigEx *rec = &stored[which];
    // Token 0 is not treated as an option, so a count of 1 means none were given and the record is
    // only displayed.
    if (cl->tok_cnt < 2) {
        cmdPrintf("Currently stored %s optional parameters:", kName[which]);
        t1e1_show_opts(table, rec);
        return;
    }
    // each in turn until one fails; what was applied before it stays
    for (UINT32 i = 1; i < cl->tok_cnt; i++)
        if (!apply(table, which, rec, cl->curr[i]))
            return;
}
