// The console row "ping" of the set "ip": starts, stops, clears and shows the board's ping
// series. It changes the stack, so it is refused on a snapshot; it runs as a critical function,
// atomic with respect to "$ipeth", which sends the requests and prints the progress lines.
#include <stdio.h>
#include <string.h>

#include "ip_cmd.h"
#include "rko/ipapi.h"
#include "rko/ipres.h"
#include "rko/sysinfo.h"

namespace {

// Number of the action that the command word selects. When the word is left out, ip_cmd_ping falls
// back to kInfo for "*" and to kStart for a single address.
enum Command : UINT32 { kInfo = 1, kClear = 2, kStop = 3, kStart = 4 };

const CMD_VALUEMAP ip_cmd_ping_commands[] = {
    {0, "info|clear|stop|start"}, {kInfo, "info"}, {kClear, "clear"}, {kStop, "stop"},
    {kStart, "start"},            {0, nullptr},
};
// QZIP_PING_ECHO is 0, the same value the first row and the closing row carry, so the value alone
// does not tell the rows apart; the null name marks the end.
const CMD_VALUEMAP ip_cmd_ping_req_types[] = {
    {0, "echo|time|info"}, {QZIP_PING_ECHO, "echo"}, {QZIP_PING_TIMESTAMP, "time"},
    {QZIP_PING_INFO, "info"}, {0, nullptr},
};
const CMD_VALUEMAP ip_cmd_ping_state[] = {
    {0, "[0x%02X]"},       {1, "AVAIL"}, {2, "NO_RX"},   {3, "UNREACH"}, {4, "LIVE"},
    {5, "PARTIAL"},        {6, "LOST"},  {7, "STOPPED"}, {0, nullptr},
};
const CMD_VALUEMAP ip_cmd_ping_type[] = {
    {0, "[0x%02X]"}, {QZIP_PING_ECHO, "ECHO"}, {QZIP_PING_TIMESTAMP, "TIMESTAMP"},
    {QZIP_PING_INFO, "INFORMATION"}, {0, nullptr},
};

// An option with its parameter: which field it sets.
struct ValueOption {
    const char *name;
    const char *what;
};
// The position in this table is the option's number: parse_options searches it by name and
// set_value switches on the index. Reordering or adding a row means changing the case numbers
// there, the test for 7 and the bound of 8 in the search.
const ValueOption kValueOptions[] = {
    {"-n", "<count>"}, {"-i", "<interval>"}, {"-w", "<wait>"}, {"-z", "<size>"},
    {"-p", "<pattern>"}, {"-l", "<ttl>"},    {"-s", "<tos>"},  {"-m", "<type>"},
};

// Stores one option's parameter in the field its index selects. False means the parameter was not
// accepted, and parse_options then gives up the whole command before any series is touched.
bool set_value(QZIP_PING_OPTIONS &o, UINT32 which, CMD_TOKEN &t)
{
    // "-m" is the one option that takes a word, so it is handled before the test that demands a
    // numeric token.
    if (which == 7)
        return cmdMatchName("<type>", t.name, ip_cmd_ping_req_types, &o.requestType) == 0;
    if (t.type != CMD_TOK_NUMBER) {
        cmdPrintf("ERROR: Expecting %s after %s option", kValueOptions[which].what,
                  kValueOptions[which].name);
        return false;
    }
    UINT32 v = t.value;
    switch (which) {
    case 0: o.stopCount = v; break;
    case 1: o.requestTime = v; break;
    case 2: o.replyTime = v; break;
    case 3: o.echoSize = v; break;
    case 4:
        // Minimum equal to maximum with step 0 describes a single repeated byte, and only the low
        // eight bits of the number are kept: 421 (0x1A5) fills with 0xA5. Method 1 is what
        // info_one shows as SPREAD, while the zeroed default shows as MSG.
        o.echoPattern.fillMethod = 1;
        o.echoPattern.fillMin = o.echoPattern.fillMax = (UINT8)v;
        o.echoPattern.fillStep = 0;
        break;
    case 5: o.ipHdr.ttl = (UINT8)v; break;
    // Index 6, "-s", lands here, since 7 has already returned above.
    default: o.ipHdr.tos = (UINT8)v; break;
    }
    return true;
}

// The options from token `at` on; false (with the message) on an error.
bool parse_options(CMDLINE *c, UINT32 at, QZIP_PING_OPTIONS &o)
{
    for (UINT32 i = at; i < c->tok_cnt; i++) {
        const char *n = c->curr[i].name;
        if (strcmp(n, "-d") == 0 || strcmp(n, "-r") == 0 || strcmp(n, "-t") == 0) {
            // These three take no parameter, so the second letter alone picks the bit. The bits
            // accumulate: "-d -r" gives 0x01 | 0x02 = 0x03.
            o.ipHdr.ipOpt |= n[1] == 'd' ? QZIP_PING_OPT_DF
                             : n[1] == 'r' ? QZIP_PING_OPT_RR
                                           : QZIP_PING_OPT_TS;
            continue;
        }
        UINT32 which = 0;
        while (which < 8 && strcmp(n, kValueOptions[which].name) != 0)
            which++;
        if (which == 8) {
            cmdPrintf("ERROR: Unknown option (%s)", n);
            return false;
        }
        // Checked before the token after the option is read. With four tokens and "-n" as the
        // last, at index 3, 3 + 1 >= 4 ends the parse instead of reading past the line.
        if (i + 1 >= c->tok_cnt) {
            cmdPrintf("ERROR: Expecting %s after %s option", kValueOptions[which].what, n);
            return false;
        }
        // The increment consumes the parameter, so the loop's own step moves on to the next
        // option.
        if (!set_value(o, which, c->curr[++i]))
            return false;
    }
    return true;
}

volatile SYSIP &sysip()
{
    return cmdGetSysinfo()->ip;
}

// Prints one summary line for each series in use. Every record obtained from cmdGetMem is handed
// back with cmdGetDone, whether or not its slot was printed.
void info_all()
{
    bool any = false;
    for (UINT32 i = 0; i < QZIP_PING_MAX; i++) {
        auto *p = static_cast<SYSIP_PING *>(cmdGetMem(sysip().ping[i], sizeof(SYSIP_PING)));
        if (p == nullptr)
            continue;
        if (p->status.pingState != QZIP_PING_AVAIL) {
            // The heading waits for the first slot in use, so with none the output is just the
            // closing message.
            if (!any)
                cmdPrintf("Remote Address  State   Avg RTT ms TX Request RX Expect  TX Error   "
                          "RX Error");
            if (!any)
                cmdPrintf("=============== ======= ========== ========== ========== ========== "
                          "==========");
            any = true;
            const QZIP_PING_STATS &s = p->stats;
            UINT32 a = p->remote.u[0];
            // The last column adds up everything that went wrong on the receiving side, duplicates
            // and late order included: 2 lost, 1 duplicate and no others show as 3.
            cmdPrintf("%3u.%3u.%3u.%3u %7s %10u %10u %10u %10u %10u", a >> 24, (a >> 16) & 255,
                      (a >> 8) & 255, a & 255, cmdValueName(p->status.pingState, ip_cmd_ping_state),
                      s.rttAverage, s.comm.tx.frames, s.replyExpected, s.comm.tx.fails,
                      s.replyLost + s.comm.rx.fails + s.replyOutOfOrder + s.replyDuplicate +
                          s.replyDamaged);
        }
        cmdGetDone(p);
    }
    if (!any)
        cmdPrintf("No PINGs currently defined");
}

// Shows the details of the first slot in use whose IPv4 word equals the given one, then returns.
// Falling out of the loop means that no slot matched.
void info_one(const QZIP_ADDR &remote)
{
    for (UINT32 i = 0; i < QZIP_PING_MAX; i++) {
        auto *p = static_cast<SYSIP_PING *>(cmdGetMem(sysip().ping[i], sizeof(SYSIP_PING)));
        if (p == nullptr)
            continue;
        // A free slot is passed over even if its remote still equals the address. The record has
        // to be released here too, because continue skips the release at the end.
        if (p->status.pingState == QZIP_PING_AVAIL || p->remote.u[0] != remote.u[0]) {
            cmdGetDone(p);
            continue;
        }
        char a[48];
        ipAddressName(&p->remote, a);
        const QZIP_PING_OPTIONS &o = p->options;
        const QZIP_PING_STATS &s = p->stats;
        cmdPrintf("PING to %s (%s):", a, cmdValueName(p->status.pingState, ip_cmd_ping_state));
        cmdBanner('=');
        cmdPrintf("  OPTIONS:");
        cmdPrintf("         RequestType  : %s", cmdValueName(o.requestType, ip_cmd_ping_type));
        cmdPrintf("         StopCount    : %10u", o.stopCount);
        cmdPrintf("         RequestTime  : %10u  | ReplyTime     : %10u", o.requestTime,
                  o.replyTime);
        // Size and fill pattern are shown for echo requests only. FillChar prints just fillMin,
        // which set_value keeps equal to fillMax.
        if (o.requestType == QZIP_PING_ECHO) {
            cmdPrintf("         EchoSize     : %10u", o.echoSize);
            cmdPrintf("         FillMethod   : %s      | FillChar      :       0x%02X",
                      o.echoPattern.fillMethod == 0 ? "MSG   " : "SPREAD", o.echoPattern.fillMin);
        }
        cmdPrintf("         TimeToLive   : %3u         | TypeOfService :        %3u",
                  o.ipHdr.ttl, o.ipHdr.tos);
        cmdPrintf("%s", "");
        if (o.ipHdr.ipOpt == 0)
            cmdPrintf("  NO IP OPTIONS");
        else
            cmdPrintf("  IP:    %s%s%s", (o.ipHdr.ipOpt & QZIP_PING_OPT_DF) ? "DONT FRAGMENT   " : "",
                      (o.ipHdr.ipOpt & QZIP_PING_OPT_RR) ? "RECORD ROUTE   " : "",
                      (o.ipHdr.ipOpt & QZIP_PING_OPT_TS) ? "RECORD TIME   " : "");
        cmdPrintf("%s", "");
        cmdPrintf("  COMM:  Rx Frames    : %10.10u  |  Tx Frames    : %10.10u", s.comm.rx.frames,
                  s.comm.tx.frames);
        cmdPrintf("         Rx Bytes     : %10.10u  |  Tx Bytes     : %10.10u", s.comm.rx.bytes,
                  s.comm.tx.bytes);
        cmdPrintf("         Rx Fails     : %10.10u  |  Tx Fails     : %10.10u", s.comm.rx.fails,
                  s.comm.tx.fails);
        cmdPrintf("         Rx LastReason: 0x%08X  |  Tx LastReason: 0x%08X",
                  s.comm.rx.lastReason, s.comm.tx.lastReason);
        cmdPrintf("         Rx LastInfo  : 0x%08X  |  Tx LastInfo  : 0x%08X", s.comm.rx.lastInfo,
                  s.comm.tx.lastInfo);
        cmdPrintf("  RTT:   Average      : %10u", s.rttAverage);
        cmdPrintf("         Minimum      : %10u  |  Maximum      : %10u", s.rttMin, s.rttMax);
        cmdPrintf("  REPLY: Expected     : %10u", s.replyExpected);
        cmdPrintf("         OutOfOrder   : %10u  |  Duplicate    : %10u", s.replyOutOfOrder,
                  s.replyDuplicate);
        cmdPrintf("         Lost         : %10u  |  Damaged      : %10u", s.replyLost,
                  s.replyDamaged);
        cmdGetDone(p);
        return;
    }
    char a[48];
    cmdPrintf("ERROR: Unable to get information for PING to %s", ipAddressName(&remote, a));
}

// STOP or CLEAR of every series in use.
void for_all(Command cmd)
{
    for (UINT32 i = 0; i < QZIP_PING_MAX; i++) {
        SYSIP_PING *p = sysip().ping[i];
        if (p->status.pingState == QZIP_PING_AVAIL)
            continue;
        // The address is copied out of the record first, as stopping or clearing works on the very
        // slot that holds it.
        QZIP_ADDR r = p->remote;
        if (cmd == kStop)
            icmpPingStop(&r);
        else
            icmpPingClear(&r);
    }
    cmdPrintf(cmd == kStop ? "All PINGs have been stopped" : "All PINGs have been cleared");
}

}  // namespace

const CMD_DETAILS ip_cmd_help_ping = {{
    "where",
    "  <remote IP> = remote IP address (uniquely IDs each ping)",
    "  INFO        = show details (specific ping) or summary (*)",
    "  CLEAR       = clear a previous PING from memory (implied STOP)",
    "  STOP        = stop specific ping (* = stop all pings)",
    "  START       = start sending pings to given remote IP address",
    "  (if no command: treat as START)",
    "    START OPTIONS:",
    "      -n <count>    = stop after sending (& receiving) <count> pings",
    "                      DEFAULT: send 5 requests (expecting 5 replies)",
    "      -i <interval> = issue next ping every <interval> milliseconds",
    "                      DEFAULT: 1000 msecs (one ping request per second)",
    "      -w <wait>     = expect ping reply within <wait> msecs (else late)",
    "                      DEFAULT: 30000 msecs (wait 30 seconds)",
    "      -z <size>     = set number of data bytes in ping [DEFAULT:56]",
    "      -p <pattern>  = use provided pattern as fill pattern",
    "                      DEFAULT: fill with ASCII text message",
    "      -l <ttl>      = set the time-to-live [DEFAULT:60]",
    "      -s <tos>      = set the type-of-service [DEFAULT:0]",
    "      -m <type>     = send ICMP requests of given message <type>",
    "                      <type> = ECHO|TIME|INFO [DEFAULT:ECHO]",
    "      -d            = set the dont-fragment flag",
    "      -r            = use IP option: RECORD ROUTE",
    "      -t            = use IP option: RECORD TIMESTAMPS",
    nullptr,
}};

// Expects the address or "*" as token 1, then an optional command word, then options. Everything
// is parsed and checked before the switch, so a faulty line changes no series.
void ip_cmd_ping(void *cmd)
{
    CMDLINE *c = static_cast<CMDLINE *>(cmd);
    if (cmdIsSnapshot(1))
        return;
    if (c->tok_cnt < 2) {
        info_all();
        return;
    }
    bool all = strcmp(c->curr[1].name, "*") == 0;
    // Stays all zero for "*"; the branches that use it as a key run only when a single address was
    // given.
    QZIP_ADDR remote{};
    if (!all) {
        remote.addrType = QZIP_ADDR_IPV4;
        if (!ip_cmd_parse_addr(c->curr[1].name, &remote.u[0])) {
            cmdPrintf("%s is not a valid IP Address, expecting a.b.c.d syntax", c->curr[1].name);
            return;
        }
    }
    UINT32 command = all ? kInfo : kStart;
    UINT32 optAt = 2;
    // A leading '-' means the command word was omitted, so an address followed by "-n 3" is a
    // START with its options from token 2. With a command word they begin at token 3.
    if (c->tok_cnt > 2 && c->curr[2].name[0] != '-') {
        if (cmdMatchName("command", c->curr[2].name, ip_cmd_ping_commands, &command) != 0)
            return;
        optAt = 3;
    }
    // Also refuses "*" followed directly by options, because its implied command is kInfo.
    if (optAt < c->tok_cnt && command != kStart) {
        cmdPrintf("ERROR: Options are only valid for the START command");
        return;
    }
    // Zeroing already selects echo requests and the MSG fill; the count of 5 is the default that
    // the help text promises, and "-n" overrides it.
    QZIP_PING_OPTIONS o{};
    o.stopCount = 5;
    if (!parse_options(c, optAt, o))
        return;
    char a[48];
    ipAddressName(&remote, a);
    switch (command) {
    case kStart:
        // "*" is accepted for info, stop and clear, but a series needs one remote to send to.
        if (all)
            cmdPrintf("ERROR: Must specify an IP address for PING START");
        else if (icmpPingStart(0, &remote, &o) == nullptr)
            cmdPrintf("ERROR: Unable to start PING (max pings already in progress)");
        break;
    case kStop:
    case kClear:
        if (all) {
            for_all((Command)command);
        } else {
            // Both calls return 0x1C00001D when no series has this remote, and that status is what
            // the error line prints.
            UINT32 st = command == kStop ? icmpPingStop(&remote) : icmpPingClear(&remote);
            if (st != 0)
                cmdPrintf("ERROR [0x%08X] returned from PING %s", st,
                          command == kStop ? "STOP" : "CLEAR");
            else
                cmdPrintf(command == kStop ? "PING to %s has been stopped"
                                           : "PING to %s has been cleared",
                          a);
        }
        break;
    // Only kInfo gets here, given or implied.
    default:
        if (all)
            info_all();
        else
            info_one(remote);
    }
}
