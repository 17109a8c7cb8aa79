// The console set "swi": single connections, patterns and samples, and the listings of one
// output or of every output of the H.100 bus and the local streams.
#include "rko/hwstream.h"
#include "swi.h"
#include "swi_cmds_int.h"

namespace swicmd {

const CMD_VALUEMAP kUserBus[] = {{0xFFFFFFFFu, "h|h100|l|local"}, {0, "h"}, {0, "h100"},
                                 {1, "l"}, {1, "local"}, {0, nullptr}};
const CMD_VALUEMAP kBus[] = {{0xFFFFFFFFu, "[0x%02X]"}, {0, "H100  "}, {1, "LOCAL "}, {0, nullptr}};
const CMD_VALUEMAP kMode[] = {{0xFFFFFFFFu, "[0x%04X]"}, {0, "DISABLE "}, {1, "PATTERN "},
                              {2, "CONNECT "}, {3, "FR CONN "}, {0, nullptr}};

namespace {

CMDLINE *line(void *arg) { return static_cast<CMDLINE *>(arg); }

// An end point from three tokens from `at` on: bus keyword, stream and time slot numbers.
bool terminus(CMDLINE *cl, UINT32 at, const char *busname, SWI_TERMINUS *t)
{
    if (cmdMatchName(busname, cl->curr[at].name, kUserBus, &t->bus) != 0)
        return false;
    t->stream = cl->curr[at + 1].value;
    t->timeslot = cl->curr[at + 2].value;
    return true;
}

struct Listing {
    bool channels;       // the full listing: 0xFF patterns towards a framer are only counted
    UINT32 ones;         // those counted
    bool error;          // a query failed: the first is reported at the end
    UINT32 errBus, errStream, errCode;
};

void heading()
{
    cmdPrintf("------ Input ---------            ------ Output --------");
    cmdPrintf(" Bus   Stream:Timeslot    Mode     Bus   Stream:Timeslot  Pattern");
    cmdPrintf("====== ===============  ========  ====== ===============  =======");
}

// One output; false when the listing cannot go on (a query failed, or a pattern output on a
// local stream the board's map does not know).
bool show_output(Listing *l, const SWI_TERMINUS &out)
{
    UINT32 mode = 0;
    UINT8 pattern = 0;
    SWI_TERMINUS in = {};
    UINT32 st = swiGetOutputState(0, &out, &mode, &pattern, &in, 1);
    if (st != 0) {
        if (!l->error)
            l->error = true, l->errBus = out.bus, l->errStream = out.stream, l->errCode = st;
        return false;
    }
    switch (mode) {
    case SWI_MODE_DISABLED:
        return true;
    case SWI_MODE_PATTERN: {
        if (out.bus == 1) {
            const SWIX_LS_MAP *row = hwstream_get_lsmap(out.stream);
            if (row == nullptr) {
                cmdPrintf("Unable to obtain local stream information for stream %u", out.stream);
                return false;
            }
            if (l->channels && pattern == 0xFF && row->external_id == SWIX_ID_TRUNK) {
                l->ones++;   // an idle trunk slot's 1's density, not worth a line each
                return true;
            }
        }
        cmdPrintf("                       %s  %s %4u  :%4u      0x%02X", cmdValueName(mode, kMode),
                  cmdValueName(out.bus, kBus), out.stream, out.timeslot, pattern);
        return true;
    }
    default: {
        UINT8 sample = 0;
        if (swiSampleInput(0, &in, &sample, 1) != 0)
            sample = 0xFF;
        cmdPrintf("%s %4u  :%4u      %s  %s %4u  :%4u      0x%02X", cmdValueName(in.bus, kBus),
                  in.stream, in.timeslot, cmdValueName(mode, kMode), cmdValueName(out.bus, kBus),
                  out.stream, out.timeslot, sample);
        return true;
    }
    }
}

}  // namespace

void cmd_connect(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    SWI_TERMINUS in, out;
    if (terminus(line(arg), 1, "inbus", &in) && terminus(line(arg), 4, "outbus", &out))
        failed(swiMakeConnection(0, &in, &out, 1), "Error from swiMakeConnection");
}

void cmd_pattern(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    SWI_TERMINUS out;
    if (!terminus(line(arg), 1, "outbus", &out))
        return;
    UINT8 p = (UINT8)line(arg)->curr[4].value;
    failed(swiSendPattern(0, &p, &out, 1), "Error from swiSendPattern");
}

void cmd_break(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    SWI_TERMINUS out;
    if (terminus(line(arg), 1, "outbus", &out))
        failed(swiDisableOutput(0, &out, 1), "Error from swiDisableOutput");
}

void cmd_breakall(void *)
{
    if (!cmdIsSnapshot(1))
        failed(swiDisableAll(0), "Error from swiDisableAll");
}

void cmd_sample(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    SWI_TERMINUS in;
    if (!terminus(line(arg), 1, "inbus", &in))
        return;
    UINT8 b = 0;
    if (!failed(swiSampleInput(0, &in, &b, 1), "Error from swiSampleInput"))
        cmdPrintf("  sample(%s - %u:%u) >> [0x%02X]", cmdValueName(in.bus, kBus), in.stream,
                  in.timeslot, b);
}

void cmd_query(void *arg)
{
    if (cmdIsSnapshot(1))
        return;
    SWI_TERMINUS out;
    if (!terminus(line(arg), 1, "outbus", &out))
        return;
    heading();
    Listing l = {};
    show_output(&l, out);
    if (l.error)
        failed(l.errCode, "Error from swiGetOutputState");
}

void cmd_channels(void *)
{
    if (cmdIsSnapshot(1))
        return;
    heading();
    Listing l = {};
    l.channels = true;
    for (UINT32 s = 0; s < SWI_H100_STREAMS; s++)
        for (UINT32 t = 0; t < SWI_SLOTS; t++)
            if (!show_output(&l, SWI_TERMINUS{0, s, t}))
                break;   // the rest of this stream's block is skipped
    for (const SWIX_LS_MAP *r = hwstream_get_lsmap(0xFFFFFFFFu);
         r != nullptr && r->external_stream != SWIX_LS_MAP_END; r++) {
        if (r->flags != 0)
            continue;
        UINT32 max = hwstream_getMaxTS(r->internal_stream);
        for (UINT32 t = 0; t <= max; t++) {
            SWI_TERMINUS probe = {1, r->external_stream, t};
            if (hwstream_terminus_2internal(&probe) != 0)
                continue;   // a slot this trunk's carrier does not have
            if (!show_output(&l, SWI_TERMINUS{1, r->external_stream, t}))
                break;
        }
    }
    if (l.ones != 0) {
        cmdPrintf("%s", "");
        cmdPrintf("%u connections transmitting 0xFF pattern to framers [1's density]", l.ones);
    }
    if (l.error) {
        cmdPrintf("%s", "");
        cmdPrintf("Error while querying %s stream %u", cmdValueName(l.errBus, kBus), l.errStream);
        cmdShowCcode(l.errCode);
    }
}

}  // namespace swicmd
