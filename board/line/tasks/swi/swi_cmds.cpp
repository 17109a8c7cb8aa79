// The console set "swi": the switch layer at the board console, starting with its queries and
// its switch control (caps, status, getclock, enable, disable, reset). Every command acts on
// the hardware, so every one refuses on a snapshot. "$swi" registers the set when it starts.
#include <stdio.h>
#include <string.h>

#include "rko/cmd.h"
#include "rko/tsi.h"
#include "swi.h"
#include "swi_cmds_int.h"
#include "swi_ctl_task.h"

namespace {

// Queries and switches the H.100/H.110 board from the console, and holds the table that ties each
// "swi" keyword to its handler. A query handler here checks for a snapshot, lets the driver fill a
// local structure, leaves if failed() reports an error, and only then prints, turning codes into
// text through name(). The handlers that take arguments live in namespace swicmd and are reached
// only through swi_cmd_set. Nothing is carried from one command to the next, so each listing shows
// what the driver returns at that moment. swi_cmd_init must run before the console knows any of
// these keywords.
struct Name {
    UINT32 value;
    const char *text;
};

// Searched by value, not indexed, because the codes jump from 11 to 16. The codes are the ones
// kUserClock accepts for the clock command, so a new source has to be entered in both tables.
// Texts padded to 12 characters are as wide as the "[0x%08X]" form that name() falls back to.
const Name kClockSource[] = {
    {0, "NOT DRIVEN  "}, {1, "INTERNAL OSC"}, {2, "SEC8K       "}, {3, "MVIP        "},
    {4, "NETWORK     "}, {5, "8KREF       "}, {6, "MC1_LEFT    "}, {7, "MC1_RIGHT   "},
    {8, "H100_A      "}, {9, "H100_B      "}, {10, "NETREF_1    "}, {11, "NETREF_2    "},
    {16, "HMVIP"},       {17, "SC-Bus 2 MHz"}, {18, "SC-Bus 4 MHz"}, {19, "SC-Bus 8 MHz"},
};
const Name kClockType[] = {{0, "STD"}, {1, "MC1"}, {2, "MC2"}, {3, "MC3"},
                           {4, "MC4"}, {5, "H100"}, {6, "H100_MC1"}};
// The code is a bit field: 1 is master A, 2 is master B, and the next two bits choose the SC-Bus
// rate, 4 for SC2, 8 for SC4 and 12 for SC8. So 11 = 8 + 2 + 1 reads "MASTER A & B & SC4".
// kClkOutsigs builds the same codes from the user's words.
const Name kClockMode[] = {
    {0, "SLAVE"}, {1, "MASTER A"}, {2, "MASTER B"}, {3, "MASTER A & B"},
    {4, "MASTER SC2"}, {5, "MASTER A & SC2"}, {6, "MASTER B & SC2"}, {7, "MASTER A & B & SC2"},
    {8, "MASTER SC4"}, {9, "MASTER A & SC4"}, {10, "MASTER B & SC4"}, {11, "MASTER A & B & SC4"},
    {12, "MASTER SC8"}, {13, "MASTER A & SC8"}, {14, "MASTER B & SC8"},
    {15, "MASTER A & B & SC8"},
};
const Name kOnOff[] = {{0, "DISABLED"}, {1, "ENABLED"}};
const Name kYesNo[] = {{0, "NO"}, {1, "YES"}};
const Name kClockStatus[] = {{0, "GOOD"}, {1, "BAD"}, {2, "UNKNOWN"}};
const Name kDevice[] = {{0, "FIXED T1 FRAMER"}, {1, "FIXED E1 FRAMER"}, {160, "T1/E1 TRUNK    "},
                        {161, "COMM PROCESSOR "}, {240, "NOT CONNECTED  "}};

// Linear search that deduces the table length from the array type, so the tables need no end row.
// An unlisted value is written to buf as hex, for example 20 in kClockSource gives "[0x00000014]",
// 12 characters plus the terminator, which fits the 16 bytes the callers pass. The result may
// point into buf, so it must be used before buf is reused or goes out of scope.
template <size_t N> const char *name(const Name (&rows)[N], UINT32 v, char *buf, size_t size)
{
    for (const Name &r : rows)
        if (r.value == v)
            return r.text;
    snprintf(buf, size, "[0x%08X]", v);
    return buf;
}

using swicmd::failed;

void cmd_caps(void *)
{
    if (cmdIsSnapshot(1))
        return;
    SWI_SWITCHCAPS_ARGS a = {};
    // Room for 96 streams; the same number is passed to the driver and limits the print loop
    // below, so all three must change together.
    SWI_LOCALDEV_DESC d[96] = {};
    if (failed(swiGetSwitchCaps(0, &a, d, 96), "Error from swiGetSwitchCaps"))
        return;
    cmdPrintf("H.100/H.110 Switching Capabilities:");
    cmdBanner('=');
    cmdPrintf("    dvrrevision = 0x%08X", a.dvrrevision);
    cmdPrintf("         domain = 0x%08X", a.domain);
    cmdPrintf("        routing = 0x%08X", a.routing);
    cmdPrintf("       blocking = 0x%08X", a.blocking);
    cmdPrintf("     swstandard = 0x%08X", a.swstandard);
    cmdPrintf("  swstdrevision = %u", a.swstdrevision);
    cmdPrintf("     hwstandard = 0x%08X", a.hwstandard);
    cmdPrintf("  hwstdrevision = %u", a.hwstdrevision);
    cmdPrintf("numlocalstreams = %u", a.numlocalstreams);
    if (a.numlocalstreams == 0)
        return;
    cmdPrintf("%s", "");
    cmdPrintf("Local Stream Capabilities:");
    cmdPrintf("  Stream # Device ID       Timeslots");
    cmdPrintf("  ======== =============== =========");
    char buf[16];
    // The count comes from the driver and may exceed the array, hence the second limit: with 120
    // streams reported, only 0 to 95 are looked at. Streams with device 240, "NOT CONNECTED", are
    // left out, so the printed stream numbers can have gaps.
    for (UINT32 i = 0; i < a.numlocalstreams && i < 96; i++)
        if (d[i].deviceid != 240)
            cmdPrintf("  %3u      %s %u", i, name(kDevice, d[i].deviceid, buf, sizeof buf),
                      d[i].timeslots);
}

void cmd_status(void *)
{
    if (cmdIsSnapshot(1))
        return;
    SWIX_QUERY_SWITCH_ARGS a = {};
    if (failed(swiXGetStatus(0, &a, sizeof a), "Error from swiXGetStatus"))
        return;
    char b1[16], b2[16];
    // Only state 2 counts as disabled; any other value is shown as ENABLED.
    cmdPrintf("H.100/H.110 Switch State: %s", a.state == 2 ? "DISABLED" : "ENABLED");
    cmdPrintf("%s", "");
    cmdPrintf("     Clock Source: %s", name(kClockSource, a.clocksource, b1, sizeof b1));
    cmdPrintf("          Network: %u", a.network);
    // The NETREF source uses the same code space as the clock source, so one table serves both.
    cmdPrintf("    NETREF Source: %s", name(kClockSource, a.sec8ksource, b2, sizeof b2));
}

void cmd_getclock(void *)
{
    if (cmdIsSnapshot(1))
        return;
    SWI_QUERY_CLOCK_ARGS a = {};
    a.size = 44;
    if (failed(swiGetBoardClock(0, 5, &a, sizeof a), "Error from swiGetBoardClock"))
        return;
    // One fallback buffer per looked-up field, 16 bytes each. The last one serves both NETREF
    // lines, which works because the first line is printed before the second lookup can overwrite
    // it.
    char b[8][16];
    cmdPrintf("       Clock Type: %s", name(kClockType, a.clocktype, b[0], 16));
    cmdPrintf("     Clock Source: %s", name(kClockSource, a.clocksource, b[1], 16));
    cmdPrintf("          Network: %u", a.network);
    cmdPrintf("%s", "");
    cmdPrintf("       Clock Mode: %s", name(kClockMode, a.clockmode, b[2], 16));
    cmdPrintf("    Auto Fallback: %s", name(kOnOff, a.autofallback, b[3], 16));
    cmdPrintf("Fallback Occurred: %s", name(kYesNo, a.fallbackoccurred, b[4], 16));
    cmdPrintf("   Clock Status A: %s", name(kClockStatus, a.clockstatus_a, b[5], 16));
    cmdPrintf("   Clock Status B: %s", name(kClockStatus, a.clockstatus_b, b[6], 16));
    cmdPrintf("  Status Netref 1: %s", name(kClockStatus, a.clockstatus_netref1, b[7], 16));
    cmdPrintf("  Status Netref 2: %s", name(kClockStatus, a.clockstatus_netref2, b[7], 16));
}

const char *const kBus[] = {"H100  ", "LOCAL "};
// These codes are shared with cmd_port, which sends 1 to 3 for a single slot, 4 for a whole trunk
// and 5 for a slot range. The texts are six characters wide to keep the swiports columns aligned.
const Name kSpeed[] = {{1, "64 Kb "}, {2, "56 Kb "}, {3, "48 Kb "}, {4, "HSL   "}, {5, "Hyper."}};

// Guards the index into kBus, since the bus number comes from the driver. The replacement text has
// the same six characters as the real names, so the columns stay in line.
const char *bus_name(UINT32 bus) { return bus < 2 ? kBus[bus] : "[0x??]"; }

// The port registry in four queries of 32 ports; ports not in use are only counted.
void cmd_swiports(void *)
{
    if (cmdIsSnapshot(1))
        return;
    // Static, so the block of rows takes no stack from the console task. It is overwritten by each
    // of the four queries, so a block has to be printed before the next one is fetched; it also
    // makes the function unfit for two callers at once.
    static SWIX_COMM_PORT rows[SWI_PORT_ROWS];
    cmdPrintf("            ------ Input ---------  ------ Output --------");
    cmdPrintf("Port Speed   Bus   Stream:Timeslot   Bus   Stream:Timeslot");
    cmdPrintf("==== ====== ====== ===============  ====== ===============");
    UINT32 unused = 0;
    char buf[16];
    for (UINT32 ls = 1; ls <= 4; ls++) {
        SWI_LOCALSTREAM_ARGS a = {ls, SWI_DEV_COMM, SWI_PARM_PORT_QUERY};
        UINT32 st = swiGetLocalStreamInfo(0, &a, rows, sizeof rows);
        // The first failing query ends the listing: rows of earlier blocks are already on the
        // screen, but the count of unused ports is not printed.
        if (st != 0) {
            cmdPrintf("Error returned from swiGetLocalStreamInfo:");
            cmdShowCcode(st);
            return;
        }
        for (UINT32 i = 0; i < SWI_PORT_ROWS; i++) {
            const SWIX_COMM_PORT &r = rows[i];
            // Ports are numbered from 1 across the blocks: with 32 rows per block, row 0 of block
            // 2 is (2 - 1) * 32 + 0 + 1 = port 33.
            int port = (int)((ls - 1) * SWI_PORT_ROWS + i + 1);
            const char *sp = name(kSpeed, r.speed, buf, sizeof buf);
            const SWI_TERMINUS &in = r.interm, &out = r.outterm;
            // The speed code decides how the time slot field is to be read: a plain number for 1
            // to 3, ignored for 4 because the link takes the whole stream, and two packed numbers
            // for 5.
            switch (r.speed) {
            case 0: unused++; break;
            case 1: case 2: case 3:
                cmdPrintf("%4d %s %s %4ld  :%4ld      %s %4ld  :%4ld", port, sp, bus_name(in.bus),
                          (long)in.stream, (long)in.timeslot, bus_name(out.bus), (long)out.stream,
                          (long)out.timeslot);
                break;
            case 4:
                cmdPrintf("%4d %s %s %4ld  :ALL       %s %4ld  :ALL", port, sp, bus_name(in.bus),
                          (long)in.stream, bus_name(out.bus), (long)out.stream);
                break;
            case 5:
                // A hyperchannel packs its first slot into bits 16 to 30 and its last into the low
                // 16 bits, as cmd_port builds it. The 0x7FFF mask drops the top bit: the low bits
                // 0x0003000A print as 3-10.
                cmdPrintf("%4d %s %s %4ld  :%3ld-%3ld       %s %4ld  :%3ld-%3ld", port, sp,
                          bus_name(in.bus), (long)in.stream, (long)(in.timeslot >> 16 & 0x7FFF),
                          (long)(in.timeslot & 0xFFFF), bus_name(out.bus), (long)out.stream,
                          (long)(out.timeslot >> 16 & 0x7FFF), (long)(out.timeslot & 0xFFFF));
                break;
            default:
                // An unknown code ends the whole command, not just this row, so later ports and
                // the unused count are not shown.
                cmdPrintf("Error: Unknown speed [0x%X]", r.speed);
                return;
            }
        }
    }
    if (unused != 0) {
        cmdPrintf("%s", "");
        cmdPrintf("%u ports not currently in use.", unused);
    }
}

// This handler and the two after it ignore what failed() returns, because no step follows the
// driver call.
void cmd_enable(void *)
{
    if (!cmdIsSnapshot(1))
        failed(swiEnableSwitch(0), "Error from swiEnableSwitch( ENABLE )");
}
void cmd_disable(void *)
{
    if (!cmdIsSnapshot(1))
        failed(swiDisableSwitch(0), "Error from swi_control_switch( DISABLE )");
}
void cmd_reset(void *)
{
    if (!cmdIsSnapshot(1))
        failed(swiResetSwitch(0), "Error from swi_control_switch( RESET )");
}

const CMD_DETAILS kClockHelp = {{
    "where",
    "  <source>       = a|b|nr1|nr2|net=<network>|osc (mvip|hmvip|sc2|sc4|sc8 refused)",
    "  <outsigs>      = -|a|b|ab and one of 2|4|8 (SC-Bus MHz): a2, ab4, b8 ...",
    "  <netref speed> = -|8k|15m|20m (default 8k)",
    "  <FALLBACK>     = fallback source as <source>, or - for none", nullptr}};
const CMD_DETAILS kNetrefHelp = {{
    "where", "  <network>      = trunk # (1..n) whose frame sync drives NETREF",
    "  <outsigs>      = nr1|nr2|nr12|-", "  <netref speed> = -|8k|15m|20m (default 8k)", nullptr}};
// Shared by connect, pattern, break, sample and query, so it explains the words without their
// in/out prefix, and a given command may not use all of them.
const CMD_DETAILS kBusHelp = {{
    "where", "  <bus>     = h|h100 (H.100 bus) or l|local (local streams)",
    "  <stream>  = stream number", "  <slot>    = time slot number",
    "  <pattern> = byte sent in every frame", nullptr}};
const CMD_DETAILS kBreakallHelp = {{"Every output of the switch becomes idle", nullptr}};
const CMD_DETAILS kPortHelp = {{
    "where", "  <portnum>   = communications port number", "  <bus>       = h|h100|e|e1|t|t1|j|j1",
    "  <outstream> = trunk # (1..n) if <bus>=E1|T1|J1",
    "  <slot>      = if <bus>=E1 <slot>=1..31|HSL, if <bus>=T1|J1 <slot>=0..23|HSL",
    "                a range a-b for a hyperchannel, * for the whole trunk (HSL)",
    "  <speed>     = 64 (default), 56 or 48 kbit/s", nullptr}};
const CMD_DETAILS kSpeedHelp = {{
    "where", "  <portnum> = communications port number", "  <speed>   = 64, 56 or 48 kbit/s",
    nullptr}};

// The number after the kind is the count of required arguments, and handlers such as cmd_clock
// read those tokens without checking tok_cnt, so it must agree with what the handler reads.
// Optional arguments are not counted: port says 4, and cmd_port tests tok_cnt itself before it
// reads <speed>. The KW_SET row names the set and has to stay first; the KW_END row closes the
// table, so new commands go above it.
CMD_KEYWORD swi_cmd_set[] = {
    {"swi", nullptr, KW_SET, 0, 0, nullptr, "H.100/H.110 Switching Control", nullptr},
    {"caps", nullptr, KW_CMD, 0, 0, cmd_caps,
     "Query H.100/H.110 switch capabilities      [GetSwitchCaps]", nullptr},
    {"getclock", nullptr, KW_CMD, 0, 0, cmd_getclock,
     "Get the current clocking configuation      [GetBoardClock]", nullptr},
    {"enable", nullptr, KW_CMD, 0, 0, cmd_enable,
     "Enable the H.100/H.110 switch              [EnableSwitch]", nullptr},
    {"disable", nullptr, KW_CMD, 0, 0, cmd_disable,
     "Disable the H.100/H.110 switch             [DisableSwitch]", nullptr},
    {"reset", nullptr, KW_CMD, 0, 0, cmd_reset,
     "Reset the H.100/H.110 switch               [ResetSwitch]", nullptr},
    {"status", nullptr, KW_CMD, 0, 0, cmd_status,
     "Display the current status of the switch   [XGetStatus]", nullptr},
    {"clock", "<source>[=<network>] <outsigs> [<netref speed> [<FALLBACK>]]", KW_CMD, 2, 0,
     swicmd::cmd_clock, "Set the H.100/H.110 clock registers        [ConfigBoardClock]", &kClockHelp},
    {"netref", "<network> <outsigs> [<netref speed>]", KW_CMD, 2, 0, swicmd::cmd_netref,
     "Set the H.100/H.110 NETREF signal          [ConfigNetrefClock]", &kNetrefHelp},
    {"connect", "<inbus> <instream> <inslot> <outbus> <outstream> <outslot>", KW_CMD, 6, 0,
     swicmd::cmd_connect, "Make half-duplex connection                [MakeConnection]", &kBusHelp},
    {"pattern", "<outbus> <outstream> <outslot> <pattern>", KW_CMD, 4, 0, swicmd::cmd_pattern,
     "Issue repeating character pattern          [SendPattern]", &kBusHelp},
    {"break", "<outbus> <outstream> <outslot>", KW_CMD, 3, 0, swicmd::cmd_break,
     "Break half-duplex connection               [DisableOutput]", &kBusHelp},
    {"breakall", nullptr, KW_CMD, 0, 0, swicmd::cmd_breakall,
     "Breaks all connections                     [DisableOutput]", &kBreakallHelp},
    {"sample", "<inbus> <instream> <inslot>", KW_CMD, 3, 0, swicmd::cmd_sample,
     "Display data sample from connection source [SampleInput]", &kBusHelp},
    {"query", "<outbus> <outstream> <outslot>", KW_CMD, 3, 0, swicmd::cmd_query,
     "Query how output connection is configured  [GetOutputState]", &kBusHelp},
    {"port", "<portnum> <bus> <outstream> <slot> [<speed>]", KW_CMD, 4, 0, swicmd::cmd_port,
     "Make full-duplex connection                [ConfigLocalTimeslot]", &kPortHelp},
    {"speed", "<portnum> <speed>", KW_CMD, 2, 0, swicmd::cmd_speed,
     "Adjust speed of local communications port  [ConfigLocalTimeslot]", &kSpeedHelp},
    {"swiports", nullptr, KW_CMD, 0, 0, cmd_swiports,
     "Display all defined communications ports   [GetLocalStreamInfo]", nullptr},
    {"channels", nullptr, KW_CON, 0, 0, swicmd::cmd_channels,
     "Display all defined channel connections    [GetOutputState]", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

} // namespace

// C linkage keeps the symbol name plain. The table has static storage, so the pointer handed over
// stays valid after this returns.
extern "C" void swi_cmd_init(void) { cmdAddSet(swi_cmd_set); }
