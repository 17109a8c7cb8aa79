// The console set "swi": the board clock and the NETREF signal, and communications ports (a
// slot, a whole trunk or a slot range) with their speed.
#include <string.h>

#include "swi.h"
#include "swi_cmds_int.h"

namespace swicmd {

// Turns the words of the clock, netref, port and speed commands into driver argument blocks and
// sends each with a single call. Every handler follows one path: snapshot check, words matched
// against the value maps, optional tokens read only if tok_cnt covers them, then the driver call.
// A word that does not match ends the command before that call, so a mistyped line changes nothing
// on the board. Token 0 is the command word, so arguments start at curr[1].
const CMD_VALUEMAP kPortBus[] = {{0xFFFFFFFFu, "h|h100|l|local|e|e1|t|t1|j|j1"},
                                 {0, "h"}, {0, "h100"}, {1, "l"}, {1, "local"}, {1, "e"},
                                 {1, "e1"}, {1, "t"}, {1, "t1"}, {1, "j"}, {1, "j1"}, {0, nullptr}};
// In these maps the 0xFFFFFFFF row carries the list of accepted words, and the null name marks the
// end; the value cannot mark it, since 0 is a real code in several maps.
const CMD_VALUEMAP kUserSpeed[] = {{0xFFFFFFFFu, "64|56|48"}, {1, "64"}, {2, "56"}, {3, "48"},
                                   {0, nullptr}};

namespace {

const CMD_VALUEMAP kUserClock[] = {
    {0xFFFFFFFFu, "a|b|nr1|nr2|net|osc|mvip|hmvip|sc2|sc4|sc8|-"},
    {8, "a"}, {9, "b"}, {10, "nr1"}, {11, "nr2"}, {4, "net"}, {1, "osc"}, {3, "mvip"},
    {16, "hmvip"}, {17, "sc2"}, {18, "sc4"}, {19, "sc8"}, {0, "-"}, {0, nullptr}};
// Sums of the mode bits, A = 1 and B = 2, plus 4, 8 or 12 for the SC-Bus rate: "ab4" is 1 + 2 + 8
// = 11. "-" gives 0, the code getclock shows as SLAVE.
const CMD_VALUEMAP kClkOutsigs[] = {
    {0xFFFFFFFFu, "-|a|b|2|4|8|ab|a2|a4|a8|b2|b4|b8|ab2|ab4|ab8"},
    {0, "-"}, {1, "a"}, {2, "b"}, {4, "2"}, {8, "4"}, {12, "8"}, {3, "ab"}, {5, "a2"},
    {9, "a4"}, {13, "a8"}, {6, "b2"}, {10, "b4"}, {14, "b8"}, {7, "ab2"}, {11, "ab4"},
    {15, "ab8"}, {0, nullptr}};
const CMD_VALUEMAP kNrOutsigs[] = {{0xFFFFFFFFu, "nr1|nr2|nr12|-"}, {1, "nr1"}, {2, "nr2"},
                                   {3, "nr12"}, {0, "-"}, {0, nullptr}};
// Leaving the speed out keeps the structure's 0, the 8k code, while typing "-" sends 3.
const CMD_VALUEMAP kNetrefSpeed[] = {{0xFFFFFFFFu, "-|8k|15m|20m"}, {3, "-"}, {0, "8k"},
                                     {1, "15m"}, {2, "20m"}, {0, nullptr}};

CMDLINE *line(void *arg) { return static_cast<CMDLINE *>(arg); }

// A clock source token: a source name, or NET=<network> for a trunk (required for net).
bool clock_source(const CMD_TOKEN &t, const char *netError, UINT32 *source, UINT32 *network)
{
    if (cmdMatchName("source", t.name, kUserClock, source) != 0)
        return false;
    *network = t.type == CMD_TOK_NAMEVAL ? t.value : 0;
    // Source 4 needs a trunk number: "net=2" gives source 4 and network 2, but a bare "net" is
    // refused here, as it would otherwise go out as network 0.
    if (*source == 4 && t.type != CMD_TOK_NAMEVAL) {
        cmdPrintf("%s", netError);
        return false;
    }
    return true;
}

}  // namespace

void cmd_clock(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    CMDLINE *cl = line(arg);
    SWI_CLOCK_ARGS a = {sizeof a, SWI_CLOCKTYPE_H100, 0, 0, 0, 0, 0, 0, 0};
    if (!clock_source(cl->curr[1], "ERROR: Expecting NET=<network>", &a.clocksource, &a.network))
        return;
    if (cmdMatchName("outsigs", cl->curr[2].name, kClkOutsigs, &a.clockmode) != 0)
        return;
    if (cl->tok_cnt > 3 &&
        cmdMatchName("netref speed", cl->curr[3].name, kNetrefSpeed, &a.netrefclockspeed) != 0)
        return;
    // Tokens are positional, so a fallback can only follow a netref speed, as in "clock net=1 a4
    // 8k osc". Here osc gives fallback source 1 and turns autofallback on; "-" gives 0 and leaves
    // it off.
    if (cl->tok_cnt > 4) {
        if (!clock_source(cl->curr[4], "ERROR: Expecting NET=<fallback network>",
                          &a.fallbackclocksource, &a.fallbacknetwork))
            return;
        a.autofallback = a.fallbackclocksource != 0 ? 1 : 0;
    }
    failed(swiConfigBoardClock(0, &a), "Error from swiConfigBoardClock");
}

void cmd_netref(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    CMDLINE *cl = line(arg);
    SWI_NETREF_CLOCK_ARGS a = {sizeof a, cl->curr[1].value, 0, 0};
    if (cmdMatchName("outsigs", cl->curr[2].name, kNrOutsigs, &a.netrefclockmode) != 0)
        return;
    if (cl->tok_cnt > 3 &&
        cmdMatchName("netref speed", cl->curr[3].name, kNetrefSpeed, &a.netrefclockspeed) != 0)
        return;
    failed(swiConfigNetrefClock(0, &a), "Error from swiConfigNetrefClock");
}

void cmd_port(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    CMDLINE *cl = line(arg);
    SWIX_LOCAL_TIMESLOT_CONFIG c = {};
    c.port_num = cl->curr[1].value;
    if (cmdMatchName("bus", cl->curr[2].name, kPortBus, &c.outterm.bus) != 0)
        return;
    c.outterm.stream = cl->curr[3].value;
    const CMD_TOKEN &slot = cl->curr[4];
    UINT32 lo = 0, hi = 0;
    // The form of <slot> selects the kind of port and sets its speed code, so this must come
    // before the <speed> token is looked at.
    if (strcmp(slot.name, "*") == 0) {
        if (c.outterm.bus != 1) {
            cmdPrintf("Error: timeslot * (HSL) only supported for E1|T1|J1 ports");
            return;
        }
        c.speed = 4, c.outterm.timeslot = SWI_SLOT_HSL;
    } else if (slot.type == CMD_TOK_NUMBER) {
        // 64 kbit/s is the default for a single slot; a <speed> token may replace it below.
        c.speed = 1, c.outterm.timeslot = slot.value;
    } else if (cmdParseRange(slot.name, &lo, &hi) == 0 && lo <= 0x7FFF && hi <= 0xFFFF) {
        // The limits keep both numbers inside their fields, the first slot clear of the top bit
        // and the last within 16 bits. "1-4" becomes the range flag combined with 0x00010004.
        c.speed = 5, c.outterm.timeslot = SWI_SLOT_RANGE | lo << 16 | hi;
    } else {
        // two lines: the console's 80 columns would cut the choices off
        cmdPrintf("Error: Unknown <slot> value [%s] for port %u.", slot.name, c.port_num);
        cmdPrintf("       Expecting numeric timeslot | range | *");
        return;
    }
    if (cl->tok_cnt > 5) {
        if (c.speed == 4) {
            cmdPrintf("Error: <speed> not applicable to high speed link (HSL)");
            return;
        }
        if (c.speed == 5) {
            cmdPrintf("Error: <speed> not applicable to hyperchannels");
            return;
        }
        if (cmdMatchName("speed", cl->curr[5].name, kUserSpeed, &c.speed) != 0)
            return;
    }
    // Local streams are spaced four apart per trunk: trunk 1 is stream 0, trunk 2 is 4, trunk 3 is
    // 8. H.100 streams are passed on as typed.
    if (c.outterm.bus == 1)
        c.outterm.stream = 4 * (c.outterm.stream - 1);   // trunk n's local stream
    SWI_LOCALTIMESLOT_ARGS a = {0, 0, SWI_DEV_COMM, SWI_PARM_DEFINE_PORT};
    failed(swiConfigLocalTimeslot(0, &a, &c, sizeof c), "Error from swiConfigLocalTimeslot");
}

void cmd_speed(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    CMDLINE *cl = line(arg);
    SWIX_LOCAL_TIMESLOT_CONFIG c = {};
    c.port_num = cl->curr[1].value;
    if (cmdMatchName("speed", cl->curr[2].name, kUserSpeed, &c.speed) != 0)
        return;
    // Only the port number and speed are filled in; this parameter code, unlike
    // SWI_PARM_DEFINE_PORT in cmd_port, asks for a speed change, so the zeroed end points are not
    // meant as a new connection.
    SWI_LOCALTIMESLOT_ARGS a = {0, 0, SWI_DEV_COMM, SWI_PARM_PORT_SPEED};
    failed(swiConfigLocalTimeslot(0, &a, &c, sizeof c), "Error from swiConfigLocalTimeslot");
}

}  // namespace swicmd
