// qzconfig's switch, connection and port commands, and the request pattern every command sends
// with.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "hlk/hlk.h"
#include "qzc.h"
#include "qzc_names.h"
#include "qzc_send.h"
#include "qzswiapi/qzswiapi.h"

namespace qzc {

using swiwire::Terminus;

// Commands with operands turn the tokens of c.tok into an argument record and reach Send only when
// every check has passed, so a refused operand sends nothing. Send calls the builder twice, first
// with a null buffer for the size and then with the addressed buffer. Only after hlka_send accepts
// the message does it set c.pending to one awaited answer of the given function; a failure is
// reported and leaves c.pending as it was. CmdPorts sends several requests and afterwards replaces
// that count with its own.
bool Send(Console &c, const char *request, const char *handler, uint32_t func,
          const std::function<uint32_t(void *, uint32_t)> &build)
{
    // With a null buffer the builder is asked only for the message size; 0 means it could give
    // none, and nothing has been allocated yet.
    uint32_t size = build(nullptr, 0);
    if (size == 0) {
        Fail(c, "Error sizing %s.", request);
        return false;
    }
    void *buffer = malloc(size);
    // A failed allocation is turned into a status, so it takes the same error path as a refused
    // address. The header is addressed before the build, and the build is skipped when addressing
    // failed.
    uint32_t st = buffer == nullptr ? QZSWI_INVALID_PARAMETER
                                    : qzswiAddress(buffer, size, c.board, c.channel);
    if (st == 0)
        st = build(buffer, size);
    if (st != 0) {
        Fail(c, "Error [%s] building %s.", Show(kShowError, st).c_str(), request);
        free(buffer);
        return false;
    }
    // Zero means accepted. The failure branches free the buffer themselves; after an accepted send
    // this function does not touch it again.
    if (hlka_send(c.chan[c.board], buffer, 0) != 0) {
        // The error code is read before anything is printed, so that no later call can replace it.
        uint32_t e = hlk_get_last_error();
        Fail(c, "Error while sending %s:", request);
        Fail(c, "HLK error: %s", hlk_get_error_str(e));
        free(buffer);
        return false;
    }
    // The destination is shown as one number, the board above the low eight bits: board 2, channel
    // 5 gives $205.
    if (c.verbose)
        Say(c, "qzconfig-%s: successful send (dst=$%X)", handler, c.board << 8 | c.channel);
    // Set only after a successful send, so a failed request never leaves the console waiting for
    // its answer.
    c.pending.func = func;
    c.pending.kind = kKindSwitch;
    c.pending.count = 1;
    return true;
}

namespace {

// bus stream slot from tokens i..i+2
bool Term(Console &c, unsigned i, const char *bus, Terminus *t)
{
    // The short circuit stops at the first token refused, which can leave t partly filled; callers
    // use it only when this returns true.
    return Match(c, kBus, c.tok[i].text, bus, &t->bus) && Numeric(c, i + 1, "<stream>", &t->stream) &&
           Numeric(c, i + 2, "<timeslot>", &t->timeslot);
}

// A clock source token, source[=network]; net needs its network.
bool Source(Console &c, unsigned i, const char *what, const char *netError, uint32_t *source,
            uint32_t *network)
{
    // The source keyword is matched first, because its code decides below whether a network is
    // compulsory.
    if (!Match(c, kClockSource, c.tok[i].text, what, source))
        return false;
    *network = c.tok[i].kind == kNamed ? c.tok[i].value : 0;
    // Code 4 is net: a bare net, or one whose value is not wholly a number, is refused. Other
    // sources may come without a value, and the network is then 0.
    if (*source == 4 && (c.tok[i].kind != kNamed || !c.tok[i].whole)) {
        Fail(c, "%s", netError);
        return false;
    }
    return true;
}

// These builders already have the signature Send calls, so they are passed on without a lambda.
void Plain(Console &c, const char *request, const char *handler, uint32_t func,
           uint32_t (*builder)(void *, uint32_t))
{
    Send(c, request, handler, func, builder);
}

// A one-terminus request: the terminus kept for the answer's printer.
void OneTerm(Console &c, const char *bus, const char *request, const char *handler, uint32_t func,
             uint32_t (*builder)(void *, uint32_t, const Terminus *, uint32_t))
{
    // Filled by Term from tokens 1 to 3, with bus as the operand name used in matching.
    Terminus t;
    if (!Term(c, 1, bus, &t))
        return;
    // Stored before the send, so the console holds the new terminus even if Send then fails.
    c.termBus = t.bus, c.termStream = t.stream, c.termSlot = t.timeslot;
    Send(c, request, handler, func, [&](void *b, uint32_t n) { return builder(b, n, &t, 1); });
}

// a port's data: {port, speed code, bus, stream, slot}
void PortRequest(Console &c, const char *handler, uint32_t parameter, const swiwire::PortConfig &p)
{
    // Definition and speed change both go out as function 21; only the parameter id tells them
    // apart.
    swiwire::LocalTimeslot a;
    a.deviceid = swiwire::kDevCommPort;
    a.parameterid = parameter;
    // The lambda may capture by reference because Send runs it both times before returning, while
    // a and p still exist.
    Send(c, "swiConfigLocalTimeslot", handler, 21, [&](void *b, uint32_t n) {
        return qzswiConfigLocalTimeslot(b, n, &a, &p, swiwire::PortConfig::kSize);
    });
}

// first-last, last not below first (first within 15 bits, last within 16)
bool Range(const char *text, uint32_t *first, uint32_t *last)
{
    // strtoul would accept leading blanks and a sign, so the first character must be a digit. The
    // same test is made after the dash.
    char *end = nullptr;
    if (!isdigit(static_cast<unsigned char>(text[0])))
        return false;
    // For "3-10" this gives 3 and leaves end on the dash; the second call reads 10 and leaves end
    // on the terminator. "1-2-3" stops at the second dash and is refused.
    unsigned long f = strtoul(text, &end, 10);
    if (*end != '-' || !isdigit(static_cast<unsigned char>(end[1])))
        return false;
    unsigned long l = strtoul(end + 1, &end, 10);
    // Equal ends pass, so "5-5" is a range of one, while "10-3" is refused. A number too long for
    // strtoul comes back as its maximum and fails the limits here. The outputs are written only
    // after this test.
    if (*end != 0 || l < f || f > 0x7FFF || l > 0xFFFF)
        return false;
    *first = static_cast<uint32_t>(f), *last = static_cast<uint32_t>(l);
    return true;
}

} // namespace

// The number is the function Send records as awaited, so it has to belong to the same request as
// the builder beside it.
void CmdCaps(Console &c) { Plain(c, "swiGetSwitchCaps", "swi_cmd_caps", 7, qzswiGetSwitchCaps); }
void CmdGetClock(Console &c)
{
    Plain(c, "swiGetBoardClock", "swi_cmd_getclock", 12, qzswiGetBoardClock);
}
void CmdEnable(Console &c) { Plain(c, "swiEnableSwitch", "swi_cmd_enable", 2, qzswiEnableSwitch); }
void CmdDisable(Console &c)
{
    Plain(c, "swiDisableSwitch", "swi_cmd_disable", 1, qzswiDisableSwitch);
}
void CmdReset(Console &c) { Plain(c, "swiResetSwitch", "swi_cmd_reset", 8, qzswiResetSwitch); }
void CmdStatus(Console &c) { Plain(c, "swiXGetStatus", "swi_cmd_status", 128, qzswiXGetStatus); }

// Operands are source, output signals, then optionally netref speed and fallback source. They are
// positional, so a fallback can only be given after a netref speed.
void CmdClock(Console &c)
{
    swiwire::ClockArgs a;
    a.clocktype = 5;
    if (!Source(c, 1, "<source>", "ERROR: Expecting NET=<network>", &a.clocksource, &a.network) ||
        !Match(c, kOutSignals, c.tok[2].text, "<outsigs>", &a.clockmode))
        return;
    // nTok counts the command word too, so more than 3 means that token 3 is present.
    if (c.nTok > 3 && !Match(c, kNetrefSpeed, c.tok[3].text, "<netref speed>", &a.netrefclockspeed))
        return;
    if (c.nTok > 4) {
        if (!Source(c, 4, "<fallback source>", "ERROR: Expecting NET=<fallback network>",
                    &a.fallbackclocksource, &a.fallbacknetwork))
            return;
        // A fallback source whose code is 0 switches automatic fallback off; any other switches it
        // on.
        a.autofallback = a.fallbackclocksource != 0 ? 1 : 0;
    }
    Send(c, "swiConfigBoardClock", "swi_cmd_clock", 14,
         [&](void *b, uint32_t n) { return qzswiConfigBoardClock(b, n, &a); });
}

// Takes network, output signals and an optional netref speed, and sends nothing if one of them is
// refused.
void CmdNetref(Console &c)
{
    swiwire::NetrefClock a;
    if (!Numeric(c, 1, "<network>", &a.network) ||
        !Match(c, kNetrefSignals, c.tok[2].text, "<outsigs>", &a.netrefclockmode))
        return;
    if (c.nTok > 3 && !Match(c, kNetrefSpeed, c.tok[3].text, "<netref speed>", &a.netrefclockspeed))
        return;
    Send(c, "swiConfigNetrefClock", "swi_cmd_netref", 11,
         [&](void *b, uint32_t n) { return qzswiConfigNetrefClock(b, n, &a); });
}

void CmdConnect(Console &c)
{
    Terminus in, out;
    // The input terminus takes tokens 1 to 3 and the output terminus tokens 4 to 6.
    if (!Term(c, 1, "<inbus>", &in) || !Term(c, 4, "<outbus>", &out))
        return;
    Send(c, "swiMakeConnection", "swi_cmd_connect", 5,
         [&](void *b, uint32_t n) { return qzswiMakeConnection(b, n, &in, &out, 1); });
}

void CmdPattern(Console &c)
{
    Terminus t;
    uint32_t pattern;
    if (!Term(c, 1, "<outbus>", &t) || !Numeric(c, 4, "<pattern>", &pattern))
        return;
    // Checked while still 32 bits wide; narrowed first, $100 would go out as 0.
    if (pattern > 0xFF) {
        Fail(c, "ERROR: <pattern> value ($%X) out of range [0..$FF]", pattern);
        return;
    }
    uint8_t data = static_cast<uint8_t>(pattern);
    Send(c, "swiSendPattern", "swi_cmd_pattern", 10,
         [&](void *b, uint32_t n) { return qzswiSendPattern(b, n, &data, &t, 1); });
}

void CmdBreak(Console &c)
{
    OneTerm(c, "<outbus>", "swiDisableOutput", "swi_cmd_break", 3, qzswiDisableOutput);
}
void CmdSample(Console &c)
{
    OneTerm(c, "<inbus>", "swiSampleInput", "swi_cmd_sample", 9, qzswiSampleInput);
}
void CmdQuery(Console &c)
{
    OneTerm(c, "<outbus>", "swiGetOutputState", "swi_cmd_query", 4, qzswiGetOutputState);
}

// Takes port, bus, stream, slot and an optional speed. The form of the slot picks the speed code:
// * gives the high speed link, first-last a range, and a plain number 64k unless a speed follows.
// Only the plain number allows a speed operand.
void CmdPort(Console &c)
{
    swiwire::PortConfig p;
    uint32_t stream;
    if (!Numeric(c, 1, "<portnum>", &p.port_num) ||
        !Match(c, kPortBus, c.tok[2].text, "<bus>", &p.outterm.bus) ||
        !Numeric(c, 3, "<stream>", &stream))
        return;
    // On this bus the stream is used as typed; on the others the operand is a trunk number and is
    // converted below.
    bool h100 = strcmp(c.tok[2].text, "h") == 0 || strcmp(c.tok[2].text, "h100") == 0;
    if (!h100) {
        // a trunk: its first local stream
        if (stream < 1 || stream > 255) {
            Fail(c, "Error: Expecting trunk number 1..255 as <stream> for port %u", p.port_num);
            return;
        }
        // Trunks lie four streams apart: trunk 1 gives stream 0, trunk 2 gives 4 and trunk 255
        // gives 1016.
        stream = (stream - 1) * 4;
    }
    p.outterm.stream = stream;
    const Token &slot = c.tok[4];
    bool speedGiven = c.nTok > 5;
    p.speed = swiwire::kSpeed64k;
    uint32_t first, last;
    if (strcmp(slot.text, "*") == 0) {
        if (h100) {
            Fail(c, "Error: timeslot * (HSL) only supported for E1|T1|J1 ports");
            return;
        }
        if (speedGiven) {
            Fail(c, "Error: <speed> not applicable to high speed link (HSL)");
            return;
        }
        p.speed = swiwire::kSpeedHsl;
        p.outterm.timeslot = swiwire::kHslSlot;
    } else if (strchr(slot.text, '-') != nullptr) {
        // Any slot text with a dash comes here, so "-5" is refused as a bad range because it does
        // not start with a digit.
        if (!Range(slot.text, &first, &last)) {
            Fail(c, "Error: Unknown <slot> value [%s] for port %u. Expecting numeric timeslot | "
                    "range | *",
                 slot.text, p.port_num);
            return;
        }
        if (speedGiven) {
            Fail(c, "Error: <speed> not applicable to hyperchannels");
            return;
        }
        p.speed = swiwire::kSpeedRange;
        // Both ends travel in the one timeslot field, and the speed code set above marks it as a
        // range.
        p.outterm.timeslot = swiwire::RangeSlot(first, last);
    } else {
        if (slot.kind != kNumber || !slot.whole) {
            Fail(c, "Error: Unknown <slot> value [%s] for port %u. Expecting numeric timeslot | "
                    "range | *",
                 slot.text, p.port_num);
            return;
        }
        p.outterm.timeslot = slot.value;
        // Without a speed operand the 64k set earlier stands.
        if (speedGiven && !Match(c, kPortSpeed, c.tok[5].text, "<speed>", &p.speed))
            return;
    }
    PortRequest(c, "swi_cmd_port", swiwire::kParmDefinePort, p);
}

// Only the port number and speed are filled in; the terminus fields of the record are not set
// here.
void CmdSpeed(Console &c)
{
    swiwire::PortConfig p;
    if (!Numeric(c, 1, "<portnum>", &p.port_num) ||
        !Match(c, kPortSpeed, c.tok[2].text, "<speed>", &p.speed))
        return;
    PortRequest(c, "swi_cmd_speed", swiwire::kParmPortSpeed, p);
}

// One query goes out for each of the streams 1 to 4, and a failed one does not stop the rest.
void CmdPorts(Console &c)
{
    unsigned sent = 0;
    // Cleared before the first query, so the count starts afresh for each run of the command.
    c.unusedPorts = 0;
    for (uint32_t s = 1; s <= 4; s++) {
        swiwire::LocalStream a;
        a.localstream = s;
        a.deviceid = swiwire::kDevCommPort;
        a.parameterid = swiwire::kParmPortQuery;
        // Send's bool adds 1 or 0, so sent counts the accepted requests.
        sent += Send(c, "swiGetLocalStreamInfo", "swi_cmd_ports", 20,
                     [&](void *b, uint32_t n) { return qzswiGetLocalStreamInfo(b, n, &a); });
    }
    // the answers of the requests that went out
    c.pending.func = sent != 0 ? 20 : 0;
    // Each Send left a count of 1. If three of four went out, this makes it 3; if none did,
    // function and count are both 0.
    c.pending.count = sent;
}

} // namespace qzc
