// The console set "tsi": the TSI FPGA's registers shown and set directly, a pattern sent on a
// range of streams and their inputs sampled. Every command works on the live FPGA, so every one
// refuses on a snapshot. Registered by tsi_spec_init when the switch task starts.
#include <stdio.h>
#include <string.h>

#include "plat/regmap/qz9_tsi.h"
#include "rko/cmd.h"
#include "rko/tsi.h"

namespace {

// Prints and changes the FPGA's state from the console. The keyword table near the end binds each
// command name to a handler; the handlers read registers, connection memory or the driver context
// and turn the values into text through the value maps and bit tables. Register handlers go
// through tsi_read and tsi_write, the pattern commands through tsi_sendPattern and
// tsi_receivePattern, and "info" through memory obtained from cmdGetMem and given back with
// cmdGetDone. tsi_spec_init adds the table to the console, which makes the commands reachable.
const CMD_VALUEMAP swi_busmap[] = {{0xFFFFFFFFu, "[0x%02X]"}, {0, "H100  "}, {1, "LOCAL "},
                                   {0, nullptr}};
// Both spellings of a bus give the same number: "h" and "h100" are 0, "l" and "local" are 1. Since
// 0 is a real key, the last row is marked by its null text, not by its number.
const CMD_VALUEMAP swi_userbusmap[] = {{0xFFFFFFFFu, "h|h100|l|local"}, {0, "h"}, {0, "h100"},
                                       {1, "l"}, {1, "local"}, {0, nullptr}};

// Indexed by register offset divided by 2, as the registers are 16 bits wide: offset 0 is
// idRevReg, 2 controlStatus, 4 clock. The order must follow the register layout, or values appear
// under the wrong name.
const char *const kRegNames[TSI_NUM_REGS] = {
    "idRevReg",     "controlStatus", "clock",        "h100Clock",
    "h100Stream",   "clockPath[0]",  "clockPath[1]", "clockMonitor",
    "intControl",   "bertErrorCounter", "writeControl", "GTClockErrCounter",
    "DFSstatus",    "status",        "BERTtransmit", "BERTreceive",
};

UINT16 reg(UINT32 off)
{
    UINT16 v = 0;
    tsi_read(off, &v, 1);
    return v;
}

void cmd_tsiregs(void *)
{
    if (cmdIsSnapshot(1))
        return;
    cmdPrintf("TSI Registers:");
    cmdBanner('-');
    // Each register is fetched by its own read, so on a running FPGA the lines can belong to
    // slightly different moments. cmd_tsiclock reads the whole set in one call instead.
    for (UINT32 i = 0; i < TSI_NUM_REGS; i++)
        cmdPrintf("  %-17s: 0x%04X", kRegNames[i], reg(2 * i));
}

// A mask and the line that print_bits shows when that bit is set.
struct BitLine {
    UINT16 bit;
    const char *text;
};

// Bit 0x04 has no row here. The mask 0xFB in cmd_tsiclock is the sum of these rows, so a new row
// needs a change there too.
const BitLine kStatusBits[] = {
    {0x01, "  CPS0: clock path select 0 has failed"},
    {0x02, "  CPS1: clock path select 1 has failed"},
    {0x08, "  CLOS: loss of sync at 8 KHz input to PLL"},
    {0x10, "  OOS : BERT receiver is currently out of sync"},
    {0x20, "  BERR: error on the BERT error counter"},
    {0x40, "  IDM : illegal write to data memory has been attempted"},
    {0x80, "  DMO : data memory space is open (unlocked)"},
};
const BitLine kClockBits[] = {
    {0x0100, "  DT0EN: DB_TDM_CK0 and DB_TDM_FR0"},
    {0x0200, "  DT1EN: DB_TDM_CK1 and DB_TDM_FR1"},
    {0x0400, "  MT0EN: MPC_TDM_TXCLK0,RXCLK0,TXFR0,RXFR0"},
    {0x0800, "  MT1EN: MPC_TDM_TXCLK1,RXCLK1,TXFR1,RXFR1"},
    {0x8000, "  GTEN : 1 KHz GT_FRAME signal"},
};
// Only the enable bits in the low byte are listed; bits 8-10 of the same register are a number,
// which cmd_tsiclock decodes itself.
const BitLine kH100Bits[] = {
    {0x01, "  ACLK : Additional enable for CT_C8_A and CT_FR_A_N"},
    {0x02, "  BCLK : Additional enable for CT_C8_B and CT_FR_B_N"},
    {0x10, "  SC   : Manual enable of SC-Bus rates (SCLK/SCKx2*/FR_COMP_N)"},
    {0x20, "  SCSA : Manual enable of SASA rates (SCLK/SCKx2*/FR_COMP_N)"},
    {0x40, "  MVIP : Manual enable of MVIP clocks (C2/C4_N/FR_COMP_N)"},
    {0x80, "  HMVIP: Manual enable of H-MVIP clocks (C2/C4_N/C16[+-]_N/FR_COMP_N)"},
};

// Prints a line for each set bit in table order, and nothing for bits without a row. n must be the
// row count of the table passed in.
void print_bits(UINT16 v, const BitLine *rows, UINT32 n)
{
    for (UINT32 i = 0; i < n; i++)
        if (v & rows[i].bit)
            cmdPrintf("%s", rows[i].text);
}

// Explains a clock-path word in two parts. The top four bits are tested one by one, so several
// mode lines may appear; the rest then yields one line, from the first test that matches, which is
// why exact values come before masked ones.
void show_clock_path(UINT16 w)
{
    if (w & 0x8000)
        cmdPrintf("  Mastering A Clocks (generating frame references)");
    if (w & 0x4000)
        cmdPrintf("  Mastering B Clocks (generating frame references)");
    if (w & 0x2000)
        cmdPrintf("  Ordinary Slave Mode");
    if (w & 0x1000)
        cmdPrintf("  Standalone with external sync");
    if (!(w & 0xF000))
        cmdPrintf("  Standalone sync'd to internal oscillator (OSC)");
    UINT32 l = w & 0x0FFFu;
    switch (l) {
    case 0x020: cmdPrintf("  Sync Source: SCSA, SCLK @ 4.096 MHz"); return;
    case 0x100: cmdPrintf("  Sync Source: Netref 1, 8 KHz (Prescaler unused)"); return;
    case 0x200: cmdPrintf("  Sync Source: Netref 1, 2.048 MHz (Prescaler = 256)"); return;
    case 0x300: cmdPrintf("  Sync Source: Netref 1, 1.544 MHz (Prescaler = 193)"); return;
    case 0x040: cmdPrintf("  Sync Source: MVIP, C4_N @ 4.096 MHz"); return;
    case 0x080: cmdPrintf("  Sync Source: H-MVIP, C4_N @ 4.096 MHz"); return;
    case 0x010: cmdPrintf("  Sync Source: SC-Bus, SCLKx2* @ 4.096 MHz"); return;
    default: break;
    }
    if (l < 4) {
        // Framer 0 leaves the low bits as empty as the oscillator does, so the top nibble tells
        // them apart: 0x1000 prints Framer 0, 0x0000 prints Internal Oscillator. Values 1 to 3
        // name their framer directly.
        if (l != 0 || (w & 0xF000) == 0x1000)
            cmdPrintf("  Sync Source: Framer %u", (UINT32)(w & 3));
        else
            cmdPrintf("  Sync Source: Internal Oscillator");
        return;
    }
    // Mastering B while bit 0x004 follows the A clock makes a secondary master. This is the word
    // 0x4004 that tsi_clock.cpp builds for source H100_A with outsigs 2.
    if ((w & 0xF00C) == 0x4004) {
        cmdPrintf("  B Secondary Master, sync to A Clock and Frame");
        return;
    }
    if ((w & 0xF00C) == 0x8008) {
        cmdPrintf("  A Secondary Master, sync to B Clock and Frame");
        return;
    }
    // The mask ignores bits 0-1 and 8-11. Plain 0x2010 was already answered by the first switch,
    // so this case catches words with extra bits, such as 0x2011. A word that fits no row is shown
    // raw.
    switch (w & 0xF0FC) {
    case 0x2010: cmdPrintf("  Slave to SC-Bus"); return;
    case 0x2020: cmdPrintf("  Slave to SCSA"); return;
    case 0x2040: cmdPrintf("  Slave to MVIP"); return;
    case 0x2080: cmdPrintf("  Slave to H-MVIP"); return;
    case 0x2004: cmdPrintf("  Slave to A Clock and Frame"); return;
    case 0x2008: cmdPrintf("  Slave to B Clock and Frame"); return;
    default: cmdPrintf("  clockPath = 0x%04X", w); return;
    }
}

void cmd_tsiclock(void *)
{
    if (cmdIsSnapshot(1))
        return;
    // All registers are taken in one read and everything below works from this array, so the
    // decoded text and the raw values at the end agree. The index is the register offset divided
    // by 2.
    UINT16 r[TSI_NUM_REGS];
    tsi_read(0, r, TSI_NUM_REGS);
    UINT16 cs = r[TSI_REG_CONTROL_STATUS / 2];
    // The path bit in controlStatus says which of the two words is driving the timing; the other
    // one is the standby path, shown as the fallback only when the fallback bit is set.
    UINT16 active = r[(cs & TSI_CS_PATH1) ? TSI_REG_CLOCK_PATH1 / 2 : TSI_REG_CLOCK_PATH0 / 2];
    UINT16 other = r[(cs & TSI_CS_PATH1) ? TSI_REG_CLOCK_PATH0 / 2 : TSI_REG_CLOCK_PATH1 / 2];
    cmdPrintf("TSI Clocking Control:");
    cmdBanner('=');
    cmdPrintf("Currently Active Clock Path:");
    show_clock_path(active);
    cmdPrintf("%s", "");
    if (cs & TSI_CS_FALLBACK) {
        cmdPrintf("Fallback Clock Path:");
        show_clock_path(other);
    } else {
        cmdPrintf("Fallback NOT ENABLED");
    }
    // 0xFB covers exactly the bits that have a row in kStatusBits, so the heading never appears
    // with nothing below it.
    if (cs & 0xFB) {
        cmdPrintf("System Status Indication(s):");
        print_bits(cs, kStatusBits, sizeof kStatusBits / sizeof kStatusBits[0]);
    }
    if (cs & TSI_CS_CDSI)
        cmdPrintf("Master Control CDSI set: forced standalone operation (from OSC)");
    cmdPrintf("%s", (cs & TSI_CS_SNAP) ? "Snap Mode (instantaneous resync)" : "Slide Mode");
    UINT16 clk = r[TSI_REG_CLOCK / 2];
    if (clk != 0) {
        cmdPrintf("Clocking Signals ENABLED:");
        print_bits(clk, kClockBits, sizeof kClockBits / sizeof kClockBits[0]);
    } else {
        cmdPrintf("Clocking Signals DISABLED");
    }
    UINT16 h = r[TSI_REG_H100_CLOCK / 2];
    cmdPrintf("H.1x0 Clock Enables:");
    print_bits(h, kH100Bits, sizeof kH100Bits / sizeof kH100Bits[0]);
    static const char *const kNetref[4] = {
        "  CT_NETREF: OFF", "  CT_NETREF: Generated from 2.048 MHz from CD-700",
        "  CT_NETREF: Generated from 2.048 MHz startup OSC",
        "  CT_NETREF: Generated from 8 KHz startup OSC"};
    // A three-bit selector: 0 to 3 index the table, 4 to 7 mean framers 0 to 3. The 0x0400 written
    // by tsi_cfgNetref gives 4, shown as Framer 0.
    UINT32 nr = (h >> 8) & 7u;
    if (nr < 4)
        cmdPrintf("%s", kNetref[nr]);
    else
        cmdPrintf("  CT_NETREF: Generated from Framer %u", nr & 3u);
    static const UINT32 kRaw[7] = {TSI_REG_CONTROL_STATUS, TSI_REG_CLOCK, TSI_REG_H100_CLOCK,
                                   TSI_REG_H100_STREAM, TSI_REG_CLOCK_PATH0, TSI_REG_CLOCK_PATH1,
                                   TSI_REG_CLOCK_MONITOR};
    for (UINT32 off : kRaw)
        cmdPrintf("  %-17s: 0x%04X", kRegNames[off / 2], r[off / 2]);
}

// "control", "clock", ...: with a value writes the register, then shows it.
void show_or_set(void *arg, UINT32 off, const char *label)
{
    if (cmdIsSnapshot(1))
        return;
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    // The count includes the command word itself, so two tokens mean that a value was given, and
    // it is curr[1].
    if (cl->tok_cnt >= 2) {
        // Only the low 16 bits reach the register: 0x12345 is written as 0x2345.
        UINT16 v = (UINT16)cl->curr[1].value;
        tsi_write(off, &v, 1);
    }
    // Read back from the FPGA, not echoed from the input, so the line shows what the register
    // holds after the write.
    cmdPrintf("TSI %-17s: 0x%04X", label, reg(off));
}

// A keyword row can pass only the command line to its handler, so each register gets a small
// wrapper that supplies the offset and label.
void cmd_control(void *a) { show_or_set(a, TSI_REG_CONTROL_STATUS, "controlStatus"); }
void cmd_clock(void *a) { show_or_set(a, TSI_REG_CLOCK, "clock"); }
void cmd_h1clock(void *a) { show_or_set(a, TSI_REG_H100_CLOCK, "h100Clock"); }
void cmd_h1stream(void *a) { show_or_set(a, TSI_REG_H100_STREAM, "h100Stream"); }
// path0 and path1 name fixed registers and do not look at which one is active. Writing the active
// path changes the running timing at once, without the standby-and-switch sequence of
// tsi_cfgClock.
void cmd_path0(void *a) { show_or_set(a, TSI_REG_CLOCK_PATH0, "clockPath[0]"); }
void cmd_path1(void *a) { show_or_set(a, TSI_REG_CLOCK_PATH1, "clockPath[1]"); }

// Streams first to last, both included, on one bus, with the same timeslot on each.
struct Range {
    UINT32 bus, first, last, slot;
};

// Takes bus, first stream, last stream and slot from tokens 1 to 4. An unknown bus name returns
// false with the other fields unset, so callers must stop there. Stream and slot numbers are
// passed on unchecked.
bool parse_range(CMDLINE *cl, const char *busname, Range *r)
{
    if (cmdMatchName(busname, cl->curr[1].name, swi_userbusmap, &r->bus) != 0)
        return false;
    r->first = cl->curr[2].value;
    r->last = cl->curr[3].value;
    r->slot = cl->curr[4].value;
    return true;
}

void cmd_patterninc(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    Range r;
    if (!parse_range(static_cast<CMDLINE *>(arg), "outbus", &r))
        return;
    // Each stream gets its own byte, so a sample shows which stream it came from: streams 4 to 6
    // carry 0x10, 0x11 and 0x12. The byte wraps to 0 after 240 streams. If first is greater than
    // last, nothing is sent.
    UINT8 byte = 0x10;
    for (UINT32 s = r.first; s <= r.last; s++, byte++) {
        UINT32 st = tsi_sendPattern(r.bus, s, r.slot, byte);
        // The first failure ends the command; streams handled before it keep their pattern.
        if (st != 0) {
            cmdPrintf("Error from tsi_sendPattern 0x%08X", st);
            return;
        }
        // With last at 0xFFFFFFFF the increment would wrap s to 0 and the loop condition would
        // hold forever, so the loop leaves here.
        if (s == 0xFFFFFFFFu)
            break;
    }
}

void cmd_sampleall(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    Range r;
    if (!parse_range(static_cast<CMDLINE *>(arg), "inbus", &r))
        return;
    for (UINT32 s = r.first; s <= r.last; s++) {
        UINT8 byte = 0;
        UINT32 st = tsi_receivePattern(r.bus, s, r.slot, &byte);
        // Unlike the sending command, a failed stream is reported and the loop goes on, so one bad
        // stream does not hide the rest.
        if (st != 0)
            cmdPrintf("Error from tsi_receivePattern 0x%08X", st);
        else
            cmdPrintf("  sample(%s - %u:%u) >> [0x%02X]", cmdValueName(r.bus, swi_busmap), s, r.slot, byte);
        if (s == 0xFFFFFFFFu)
            break;
    }
}

// ---- "info": the context's clock configuration, fallback state and switching errors ----

const CMD_VALUEMAP swi_clocksource[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {0, "NOT DRIVEN  "}, {1, "INTERNAL OSC"}, {2, "SEC8K       "},
    {3, "MVIP        "}, {4, "NETWORK     "}, {5, "8KREF       "}, {6, "MC1_LEFT    "},
    {7, "MC1_RIGHT   "}, {8, "H100_A      "}, {9, "H100_B      "}, {10, "NETREF_1    "},
    {11, "NETREF_2    "}, {16, "HMVIP"}, {17, "SC-Bus 2 MHz"}, {18, "SC-Bus 4 MHz"},
    {19, "SC-Bus 8 MHz"}, {0, nullptr}};
// The same codes that encode in tsi_clock.cpp accepts as the NETREF speed.
const CMD_VALUEMAP swi_clockspeed[] = {{214, "UNKNOWN"}, {0, "8 KHz"}, {1, "1.544 MHz"},
                                       {2, "2.048 MHz"}, {0, nullptr}};
// Codes 2 and 3 involve NETREF 2, which tsi_cfgNetref refuses, so it stores only 0 or 1.
const CMD_VALUEMAP tsi_show_nroutsigs[] = {
    {0xFFFFFFFFu, "[0x%08X]"}, {0, "-- NO OUTPUTS --    "}, {1, "NETREF_1            "},
    {2, "NETREF_2            "}, {3, "NETREF_1|NETREF_2   "}, {0, nullptr}};
// Rows pair a key with its text, so 4 may stand before 3. State 1 is the one tsi_getClockCfg
// reports as no fallback having occurred.
const CMD_VALUEMAP tsi_fallback_state[] = {
    {0xFFFFFFFFu, "[0x%05X]"}, {0, "NOT CONFIGURED"}, {1, "PRIMARY_CT_CLOCK"},
    {2, "FALLBACK_TO_SEC"}, {4, "FALLBACK_TO_SEC_CTCLK"}, {3, "FALLBACK_TO_OSC"}, {0, nullptr}};
const CMD_VALUEMAP tsi_fallback_role[] = {
    {0xFFFFFFFFu, "[0x%05X]"}, {0, "Uninitialized"}, {1, "Primary Clock Master"},
    {2, "Secondary Clock Master"}, {3, "Clock Slave"}, {4, "None"}, {0, nullptr}};

// The main clock's outputs: CT A, CT B and one SC-Bus rate, joined by "|", 20 wide.
void main_outsigs(UINT32 v, char *out)
{
    // Only the low four bits count. out needs at least 21 bytes: the longest text, such as
    // "H100_A|H100_B|SC2MHz", is exactly 20 characters plus the terminator.
    if ((v & 0xF) == 0) {
        strcpy(out, "-- NO OUTPUTS --    ");
        return;
    }
    static const char *const kSc[4] = {nullptr, "SC2MHz", "SC4MHz", "SC8MHz"};
    out[0] = 0;
    // Bits 0 and 1 are separate flags, while bits 2-3 form a number from 0 to 3 that picks one
    // rate. For v = 9 the parts are H100_A and SC4MHz, giving "H100_A|SC4MHz".
    const char *parts[3] = {(v & 1) ? "H100_A" : nullptr, (v & 2) ? "H100_B" : nullptr, kSc[(v >> 2) & 3]};
    for (const char *p : parts) {
        if (p == nullptr)
            continue;
        if (out[0] != 0)
            strcat(out, "|");
        strcat(out, p);
    }
    // Padded with spaces to the width of the no-outputs text, so the column after it stays aligned
    // in cmd_info.
    size_t n = strlen(out);
    while (n < 20)
        out[n++] = ' ';
    out[n] = 0;
}

void show_error(const char *title, const SWI_RESULT &r)
{
    // The name is copied with its full field size into a buffer one byte longer and ended there,
    // so a name that fills the field without a terminator still prints correctly.
    char name[sizeof r.func_name + 1];
    memcpy(name, r.func_name, sizeof r.func_name);
    name[sizeof r.func_name] = 0;
    cmdPrintf("----- %s Switching Error:", title);
    cmdPrintf("      Function: %s", name);
    for (UINT32 i = 0; i < 5; i++)
        cmdPrintf("       Info[%u]: 0x%08X", i, r.info[i]);
    cmdShowCcode(r.ccode);
    cmdPrintf("%s", "");
}

void cmd_info(void *)
{
    if (cmdIsSnapshot(1))
        return;
    if (tsictx == nullptr) {
        cmdPrintf("ERROR: no TSI context");
        return;
    }
    // From here on the fields are read through c, and tsictx itself serves only for the address in
    // the heading. Every path that got a non-null c must reach cmdGetDone, so an early return
    // added below has to call it first.
    TSICTX *c = static_cast<TSICTX *>(cmdGetMem(tsictx, sizeof(TSICTX)));
    if (c == nullptr) {
        cmdPrintf("ERROR: Unable to access TSI information");
        return;
    }
    char id[8], outs[32];
    cmdIdToAscii(c->tsi_id, id);
    cmdPrintf("----- TSI Control: 0x%08X [%s] -----", cmdResolveAddr(tsictx), id);
    cmdPrintf("Clock Configuration:");
    cmdPrintf("              Source       Net  Outputs              Speed / Options");
    cmdPrintf("              ============ ===  ==================== ===============");
    const SWI_CLOCK &k = c->clock;
    main_outsigs(k.main.outsigs, outs);
    char opts[40];
    snprintf(opts, sizeof opts, "[M|V:0x%08X|0x%08X]", k.mainopts.mask, k.mainopts.value);
    cmdPrintf("  Main Clock: %s %2u  %s %s", cmdValueName(k.main.source, swi_clocksource),
              k.main.network, outs, opts);
    cmdPrintf("      NETREF: %s %2u      %s %s", cmdValueName(k.netref.source, swi_clocksource),
              k.netref.network, cmdValueName(k.netref.outsigs, tsi_show_nroutsigs),
              cmdValueName(k.netref.outspeed, swi_clockspeed));
    // A fallback has no outputs or speed of its own, and tsi_cfgFallback stores 0 for both, so
    // fixed text fills these columns.
    cmdPrintf("    Fallback: %s %2u      %s %s", cmdValueName(k.fallback.source, swi_clocksource),
              k.fallback.network, "FALLBACK            ", "-----");
    cmdPrintf("%s", "");
    cmdPrintf("Clock Fallback Information:");
    cmdPrintf("      Fallback state: %s", cmdValueName(c->cfb.fallbackState, tsi_fallback_state));
    cmdPrintf("       Fallback role: %s", cmdValueName(c->cfb.fallbackrole, tsi_fallback_role));
    cmdPrintf("%s", "");
    // The code of the first error doubles as the flag that anything was recorded: while it is 0,
    // neither entry is shown.
    if (c->error.first.ccode != 0) {
        show_error("First", c->error.first);
        show_error("Last", c->error.last);
    } else {
        cmdPrintf("No errors have occurred");
    }
    cmdGetDone(c);
}

// ---- "tsimem": the connection memory, idle outputs skipped --------------------------------

const char *bank_name(UINT32 bank)
{
    static const char *const kNames[4] = {"???????", "FRAMER0", "H.100  ", "QE     "};
    // The mask keeps the index inside the four names; bank 0 is the one without a name.
    return kNames[bank & 3];
}

// Walks one output block stream by stream, reading all slots of a stream at once and printing a
// line for each slot in connected, pattern or BERT mode.
void show_block(const char *memory, UINT32 block, UINT32 streams)
{
    bool h100 = block == TSI_CONNECT_H1X0;
    for (UINT32 st = 0; st < streams; st++) {
        UINT16 w[TSI_SLOTS];
        // The stream offset is ORed into the block address, which works only while the block
        // constants leave the offset bits clear.
        UINT32 base = block | tsi_word_offset(st, 0);
        // A failed read ends this block only; cmd_tsimem still goes on to the next one.
        if (tsi_read(base, w, TSI_SLOTS) != 0)
            return;
        for (UINT32 t = 0; t < TSI_SLOTS; t++) {
            UINT32 addr = base + 2 * t;
            switch (w[t] & TSI_CONN_MODE_MASK) {
            case TSI_CONN_CONNECTED: {
                // A connected word holds its input: bits 12-13 the bank, 7-11 the stream, 0-6 the
                // slot. Within those bits 0x2185 means bank 2 (H.100), stream 3, slot 5.
                UINT32 bank = (w[t] >> 12) & 3;
                cmdPrintf("  %-10s %02u:%03u  < NORMAL  0x%08X:0x%04X < %04u %s     %02u:%03u",
                          memory, st, t, addr, w[t], bank, bank_name(bank), (w[t] >> 7) & 0x1Fu,
                          w[t] & 0x7Fu);
                break;
            }
            case TSI_CONN_PATTERN:
                // In pattern mode the word names no input, so no bank or stream is decoded. The
                // branches differ only in the block label and column widths.
                if (h100)
                    cmdPrintf("  H.100      %02u:%03u  < PATTERN 0x%08X:0x%04X", st, t, addr, w[t]);
                else if (block == TSI_CONNECT_QE)
                    cmdPrintf("  QE         %06u:%08u < PATTERN  0x%08X:0x%04X", st, t, addr, w[t]);
                else
                    cmdPrintf("  FRAMER0    %06u:%08u < PATTERN    0x%08X   0x%04X", st, t, addr, w[t]);
                break;
            case TSI_CONN_BERT:
                cmdPrintf("  %-10s %02u:%03u < BERT     0x%08X:0x%04X", memory, st, t, addr, w[t]);
                break;
            default:
                break;
            }
        }
    }
}

void cmd_tsimem(void *)
{
    if (cmdIsSnapshot(1))
        return;
    cmdPrintf("Connection Memory");
    cmdPrintf("  ______OUTPUT______   _________TSI_MEM_________        _______INPUT_______");
    cmdPrintf("  Memory Stream:Slot < Connect TSIAddress:  Data < Bank Bus     Stream:Slot");
    cmdBanner('-');
    // The stream count is given per block, because the H.100 side has TSI_H100_STREAMS outputs
    // while QE has two and the framer one.
    show_block("H.100", TSI_CONNECT_H1X0, TSI_H100_STREAMS);
    show_block("QE", TSI_CONNECT_QE, 2);
    show_block("FRAMER0", TSI_CONNECT_FRAMER, 1);
}

// Shared by patterninc and sampleall, whose four arguments have the same meaning; the null pointer
// closes the list.
const CMD_DETAILS kRangeHelp = {{"where", "  <bus>              = bus",
                                 "  <fromStream>       = starting stream number",
                                 "  <toStream>         = ending stream number",
                                 "  <timeslot>         = timeslot number on all streams", nullptr}};

// The first row names the set and the KW_END row closes it, so new commands go between them. The 4
// in the patterninc and sampleall rows matches the four arguments that parse_range reads without
// testing the token count itself.
CMD_KEYWORD tsi_cmd_set[] = {
    {"tsi", nullptr, KW_SET, 0, 0, nullptr, "H.100/H.110 TSI Control", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, cmd_info, "Display top-level TSI control information", nullptr},
    {"tsiregs", nullptr, KW_CMD, 0, 0, cmd_tsiregs, "Show the TSI register set", nullptr},
    {"tsiclock", nullptr, KW_CMD, 0, 0, cmd_tsiclock, "Show all registers related to clocking control",
     nullptr},
    {"tsimem", nullptr, KW_CMD, 0, 0, cmd_tsimem, "Dump the connection memory", nullptr},
    {"control", "[value]", KW_CMD, 0, 0, cmd_control, "Show or set the master control register", nullptr},
    {"clock", "[value]", KW_CMD, 0, 0, cmd_clock, "Show or set DSP/GT/Framer/MPC clock and frame enable",
     nullptr},
    {"h1clock", "[value]", KW_CMD, 0, 0, cmd_h1clock, "Show or set H.100 clocking control", nullptr},
    {"h1stream", "[value]", KW_CMD, 0, 0, cmd_h1stream, "Show or set H.100 stream control", nullptr},
    {"path0", "[value]", KW_CMD, 0, 0, cmd_path0, "Show or set clock path [0]", nullptr},
    {"path1", "[value]", KW_CMD, 0, 0, cmd_path1, "Show or set clock path [1]", nullptr},
    {"patterninc", "<outbus> <fromStream> <toStream> <timeslot>", KW_CMD, 4, 0, cmd_patterninc,
     "Send incrementing pattern on a range of streams[sendPatternInc]", &kRangeHelp},
    {"sampleall", "<inbus> <fromInstream> <toInStream> <inslot>", KW_CMD, 4, 0, cmd_sampleall,
     "Display data sample from connection source [SampleInput]", &kRangeHelp},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" void tsi_cmd_init(void)
{
    cmdAddSet(tsi_cmd_set);
}

// Has no work beyond adding the command set; no FPGA register is touched until a command is typed.
extern "C" void tsi_spec_init(void)
{
    tsi_cmd_init();
}
