// The console set "tsi": the TSI FPGA's registers shown and set directly, a pattern sent on a
// range of streams and their inputs sampled. Every command works on the live FPGA, so every one
// refuses on a snapshot. Registered by tsi_spec_init when the switch task starts.
#include <string.h>

#include "plat/regmap/qz9_tsi.h"
#include "rko/cmd.h"
#include "rko/tsi.h"

namespace {

const CMD_VALUEMAP swi_busmap[] = {{0xFFFFFFFFu, "[0x%02X]"}, {0, "H100  "}, {1, "LOCAL "},
                                   {0, nullptr}};
const CMD_VALUEMAP swi_userbusmap[] = {{0xFFFFFFFFu, "h|h100|l|local"}, {0, "h"}, {0, "h100"},
                                       {1, "l"}, {1, "local"}, {0, nullptr}};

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
    for (UINT32 i = 0; i < TSI_NUM_REGS; i++)
        cmdPrintf("  %-17s: 0x%04X", kRegNames[i], reg(2 * i));
}

// "control", "clock", ...: with a value writes the register, then shows it.
void show_or_set(void *arg, UINT32 off, const char *label)
{
    if (cmdIsSnapshot(1))
        return;
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    if (cl->tok_cnt >= 2) {
        UINT16 v = (UINT16)cl->curr[1].value;
        tsi_write(off, &v, 1);
    }
    cmdPrintf("TSI %-17s: 0x%04X", label, reg(off));
}

void cmd_control(void *a) { show_or_set(a, TSI_REG_CONTROL_STATUS, "controlStatus"); }
void cmd_clock(void *a) { show_or_set(a, TSI_REG_CLOCK, "clock"); }
void cmd_h1clock(void *a) { show_or_set(a, TSI_REG_H100_CLOCK, "h100Clock"); }
void cmd_h1stream(void *a) { show_or_set(a, TSI_REG_H100_STREAM, "h100Stream"); }
void cmd_path0(void *a) { show_or_set(a, TSI_REG_CLOCK_PATH0, "clockPath[0]"); }
void cmd_path1(void *a) { show_or_set(a, TSI_REG_CLOCK_PATH1, "clockPath[1]"); }

struct Range {
    UINT32 bus, first, last, slot;
};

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
    UINT8 byte = 0x10;
    for (UINT32 s = r.first; s <= r.last; s++, byte++) {
        UINT32 st = tsi_sendPattern(r.bus, s, r.slot, byte);
        if (st != 0) {
            cmdPrintf("Error from tsi_sendPattern 0x%08X", st);
            return;
        }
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
        if (st != 0)
            cmdPrintf("Error from tsi_receivePattern 0x%08X", st);
        else
            cmdPrintf("  sample(%s - %u:%u) >> [0x%02X]", cmdValueName(r.bus, swi_busmap), s, r.slot, byte);
        if (s == 0xFFFFFFFFu)
            break;
    }
}

const CMD_DETAILS kRangeHelp = {{"where", "  <bus>              = bus",
                                 "  <fromStream>       = starting stream number",
                                 "  <toStream>         = ending stream number",
                                 "  <timeslot>         = timeslot number on all streams", nullptr}};

CMD_KEYWORD tsi_cmd_set[] = {
    {"tsi", nullptr, KW_SET, 0, 0, nullptr, "H.100/H.110 TSI Control", nullptr},
    {"tsiregs", nullptr, KW_CMD, 0, 0, cmd_tsiregs, "Show the TSI register set", nullptr},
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

extern "C" void tsi_spec_init(void)
{
    tsi_cmd_init();
}
