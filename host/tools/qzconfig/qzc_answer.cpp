// qzconfig's answers: the router that matches an answer with the request awaited, and the
// printers of the switch answers.
#include "qzc.h"
#include "qzc_names.h"
#include "qzchan/qzchan.h"
#include "qzswiapi/qzswiapi.h"

namespace qzc {

namespace {

using namespace swiwire;

constexpr uint32_t kBody = qzchan::kHeaderSize + Hdr::kSize; // where an answer's body begins

// Decodes an R at byte off of the answer. The offset is tested first because length - off is
// unsigned and would wrap to a huge count; when off lies past the end, r is returned undecoded.
template <class R> R At(const uint8_t *m, uint32_t length, uint32_t off)
{
    R r;
    if (off <= length)
        Decode(m + off, length - off, &r);
    return r;
}

// Two static strings are used in turn, so one Fail call can name two functions, as SwitchAnswer
// does with the answer's and the awaited one. A third call overwrites the first result, so no
// pointer may be kept.
const char *Fn(uint32_t func)
{
    static std::string s[2];
    static int i = 0;
    i ^= 1;
    s[i] = Show(kShowFunction, func);
    return s[i].c_str();
}

void PrintCaps(Console &c, const uint8_t *m, uint32_t length)
{
    SwitchCaps k = At<SwitchCaps>(m, length, kBody);
    Say(c, "H.100/H.110 Switching Capabilities:");
    Say(c, "===================================");
    Say(c, "    dvrrevision = $%X", k.dvrrevision);
    Say(c, "         domain = $%X", k.domain);
    Say(c, "        routing = $%X", k.routing);
    Say(c, "       blocking = $%X", k.blocking);
    Say(c, "     swstandard = $%X", k.swstandard);
    Say(c, "  swstdrevision =  %d", static_cast<int32_t>(k.swstdrevision));
    Say(c, "     hwstandard = $%X", k.hwstandard);
    Say(c, "  hwstdrevision =  %d", static_cast<int32_t>(k.hwstdrevision));
    Say(c, "numlocalstreams = $%X", k.numlocalstreams);
    if (k.numlocalstreams == 0)
        return;
    Say(c, "%s", "");
    Say(c, "Local Stream Capabilities:");
    Say(c, "  Stream # Device ID       Timeslots");
    Say(c, "  ======== =============== =========");
    // Descriptors follow the fixed part back to back, number i at i * LocalDevDesc::kSize. Entries
    // with device 240 are not printed but still take their place, so the stream number shown is
    // the index in the answer.
    for (uint32_t i = 0; i < k.numlocalstreams; i++) {
        LocalDevDesc d = At<LocalDevDesc>(m, length, kBody + SwitchCaps::kSize + i * LocalDevDesc::kSize);
        if (d.deviceid != 240)
            Say(c, "  %3u      %s %d", i, Show(kShowDevice, d.deviceid).c_str(),
                static_cast<int32_t>(d.timeslots));
    }
}

void PrintClock(Console &c, const uint8_t *m, uint32_t length)
{
    QueryClock q = At<QueryClock>(m, length, kBody);
    Say(c, "       Clock Type: %s", Show(kShowClockType, q.clocktype).c_str());
    Say(c, "     Clock Source: %s", Show(kShowClockSource, q.clocksource).c_str());
    Say(c, "          Network: %d", static_cast<int32_t>(q.network));
    Say(c, "%s", "");
    Say(c, "       Clock Mode: %s", Show(kShowClockMode, q.clockmode).c_str());
    Say(c, "    Auto Fallback: %s", Show(kShowEnable, q.autofallback).c_str());
    Say(c, "Fallback Occurred: %s", Show(kShowYesNo, q.fallbackoccurred).c_str());
    Say(c, "   Clock Status A: %s", Show(kShowClockStatus, q.clockstatus_a).c_str());
    Say(c, "   Clock Status B: %s", Show(kShowClockStatus, q.clockstatus_b).c_str());
    Say(c, "  Status Netref 1: %s", Show(kShowClockStatus, q.clockstatus_netref1).c_str());
    Say(c, "  Status Netref 2: %s", Show(kShowClockStatus, q.clockstatus_netref2).c_str());
}

void PrintStatus(Console &c, const uint8_t *m, uint32_t length)
{
    SwitchStatus s = At<SwitchStatus>(m, length, kBody);
    // Only state 2 reads as disabled; every other value, 0 included, prints ENABLED.
    Say(c, "H.100/H.110 Switch State: %s", s.state == 2 ? "DISABLED" : "ENABLED");
    Say(c, "%s", "");
    Say(c, "     Clock Source: %s", Show(kShowClockSource, s.clocksource).c_str());
    Say(c, "          Network: %d", static_cast<int32_t>(s.network));
    Say(c, "    NETREF Source: %s", Show(kShowClockSource, s.sec8ksource).c_str());
}

// The answer holds just the sampled byte. The terminus printed beside it comes from the console's
// term fields, which must still hold what was asked for; an answer without a body prints nothing.
void PrintSample(Console &c, const uint8_t *m, uint32_t length)
{
    if (length <= kBody)
        return;
    Say(c, "  sample(%s - %d:%d) >> [$%02X]", Show(kShowBus, c.termBus).c_str(),
        static_cast<int32_t>(c.termStream), static_cast<int32_t>(c.termSlot), m[kBody]);
}

// The output side comes from the console's term fields, the rest from the answer. Mode 0 prints
// the headings alone, mode 1 the pattern byte with no input, and any other mode the input terminus
// with a fixed $FF in the pattern column.
void PrintOutputState(Console &c, const uint8_t *m, uint32_t length)
{
    TermMode t = At<TermMode>(m, length, kBody);
    Say(c, "----- Input ---------           ----- Output --------");
    Say(c, " Bus  Stream:Timeslot   Mode     Bus  Stream:Timeslot  Pattern");
    Say(c, "===== ===============  =======  ===== ===============  =======");
    std::string out = Show(kShowBus, c.termBus), mode = Show(kShowMode, t.mode);
    if (t.mode == 0)
        return;
    if (t.mode == 1) {
        Say(c, "                       %s  %s %4d  :%4d      $%02X", mode.c_str(), out.c_str(),
            static_cast<int32_t>(c.termStream), static_cast<int32_t>(c.termSlot), t.data);
        return;
    }
    Say(c, "%s %4d  :%4d      %s  %s %4d  :%4d      $%02X", Show(kShowBus, t.interm.bus).c_str(),
        static_cast<int32_t>(t.interm.stream), static_cast<int32_t>(t.interm.timeslot), mode.c_str(),
        out.c_str(), static_cast<int32_t>(c.termStream), static_cast<int32_t>(c.termSlot), 0xFF);
}

// One answer covers 32 ports, numbered from its local stream: stream 3 with i = 4 is port 32 * 2 +
// 4 + 1 = 69. Stream 1 prints the headings and stream 4 the total, so unusedPorts adds up across
// answers and has to be zero before the first.
void PrintPorts(Console &c, const uint8_t *m, uint32_t length)
{
    LocalStream a = At<LocalStream>(m, length, kBody);
    if (a.deviceid != kDevCommPort || a.parameterid != kParmPortQuery || a.localstream < 1 ||
        a.localstream > 4) {
        Fail(c, "Invalid response to swiGetLocalStreamInfo: device $%X, parameter $%X, local stream $%X",
             a.deviceid, a.parameterid, a.localstream);
        return;
    }
    if (a.localstream == 1) {
        Say(c, "           ----- Input ---------  ----- Output --------");
        Say(c, "Port Speed  Bus  Stream:Timeslot   Bus  Stream:Timeslot");
        Say(c, "==== ===== ===== ===============  ===== ===============");
    }
    for (uint32_t i = 0; i < 32; i++) {
        CommPort p = At<CommPort>(m, length, kBody + LocalStream::kSize + i * CommPort::kSize);
        int port = static_cast<int>(32 * (a.localstream - 1) + i + 1);
        std::string speed = Show(kShowSpeed, p.speed), in = Show(kShowBus, p.interm.bus),
                    out = Show(kShowBus, p.outterm.bus);
        if (p.speed == 0) {
            c.unusedPorts++;
        } else if (p.speed <= kSpeed48k) {
            Say(c, "%4d %s %s %4d  :%4d      %s %4d  :%4d", port, speed.c_str(), in.c_str(),
                static_cast<int32_t>(p.interm.stream), static_cast<int32_t>(p.interm.timeslot),
                out.c_str(), static_cast<int32_t>(p.outterm.stream),
                static_cast<int32_t>(p.outterm.timeslot));
        } else if (p.speed <= kSpeedRange) {
            // A range packs two timeslots in one word: the first in bits 16 to 30, the last in the
            // low 16, with bit 31 masked off. 0x80050018 prints as 5-24.
            Say(c, "%4d %s %s %4d  :%3u-%3u   %s %4d  :%3u-%3u", port, speed.c_str(), in.c_str(),
                static_cast<int32_t>(p.interm.stream), p.interm.timeslot >> 16 & 0x7FFF,
                p.interm.timeslot & 0xFFFF, out.c_str(), static_cast<int32_t>(p.outterm.stream),
                p.outterm.timeslot >> 16 & 0x7FFF, p.outterm.timeslot & 0xFFFF);
        } else {
            Fail(c, "Error: Unknown speed [0x%X]", p.speed);
            // Leaves only the port loop; for stream 4 the total below is still printed.
            break;
        }
    }
    if (a.localstream == 4) {
        Say(c, "%s", "");
        Say(c, "%u ports not currently in use.", c.unusedPorts);
    }
}

void Print(Console &c, uint32_t func, const uint8_t *m, uint32_t length)
{
    switch (func) {
    case 7: PrintCaps(c, m, length); break;
    case 12: PrintClock(c, m, length); break;
    case 128: PrintStatus(c, m, length); break;
    case 9: PrintSample(c, m, length); break;
    case 4: PrintOutputState(c, m, length); break;
    case 20: PrintPorts(c, m, length); break;
    default: break;
    }
}

// One answer of the request awaited has come.
void Answered(Console &c)
{
    // A request with several answers stays pending until the last: with count 3, two answers bring
    // it to 1 and the third clears func. OnReceive takes that clearing as its cue to run the next
    // command.
    if (c.pending.count > 1) {
        c.pending.count--;
    } else {
        c.pending.func = 0;
        c.pending.count = 0;
    }
}

// Sorts an answer by decoding, status, type and function. Only a reply to the awaited function
// counts towards finishing the request; everything else is reported or dropped and leaves it
// pending.
void SwitchAnswer(Console &c, const uint8_t *m, uint32_t length)
{
    uint32_t status = 0;
    bool decoded = qzswiReply(m, length, &status) == 0;
    Hdr h = At<Hdr>(m, length, qzchan::kHeaderSize);
    if (c.verbose)
        Say(c, "qzconfig-SWI Reply: msg=%p, ccode=0x%08X", static_cast<const void *>(m), status);
    // Copied because Answered may clear pending.func while the messages below still need the name.
    uint32_t want = c.pending.func;
    if (decoded && status == 0 && h.msgtype == kMsgReply && want != 0) {
        if (h.msgfunc == want) {
            Answered(c);
            Print(c, h.msgfunc, m, length);
        } else {
            Fail(c, "Response [%s] received when expecting response to %s.", Fn(h.msgfunc), Fn(want));
        }
        return;
    }
    // A message that is no reply and carries no error is dropped, and mentioned only in verbose
    // mode; the wait goes on.
    if (decoded && status == 0 && h.msgtype != kMsgReply) {
        if (c.verbose)
            Say(c, "qzconfig-SWI Reply: unknown message type [$%X]", h.msgtype);
        return;
    }
    if (decoded && h.msgtype == 3 && status != 0) {
        Fail(c, "Invalid notification message received.");
        Fail(c, "  Error code: %s", Show(kShowError, status).c_str());
        return;
    }
    // The type and function in h mean something only when the message is long enough to hold the
    // whole header, so an undecoded answer must pass this test before it can end the request.
    bool headed = length >= kBody; // its switch header is there
    if (want == 0) {
        Fail(c, "Invalid message received when none expected.");
    } else if (!decoded) {
        Fail(c, "Invalid message received when expecting response to %s.", Fn(want));
        // an answer to the request whose body is short ends it all the same: no other comes
        if (headed && h.msgtype == kMsgReply && h.msgfunc == want)
            Answered(c);
    }
    else if (h.msgtype != kMsgReply)
        Fail(c, "Invalid message [type $%X] received when expecting response to %s.", h.msgtype,
             Fn(want));
    else if (h.msgfunc != want)
        Fail(c, "Invalid response [%s] received when expecting response to %s.", Fn(h.msgfunc),
             Fn(want));
    else
        Answered(c); // refused: the request is done with (one answer of several counted)
    // Follows whichever message came above. For a refused request this is the only line printed,
    // and its Fail is what marks the command-file line as failed.
    if (status != 0)
        Fail(c, "  Error code: %s", Show(kShowError, status).c_str());
}

} // namespace

// Answered clears func but leaves kind, so a switch answer that comes after its request is
// finished still reaches SwitchAnswer and is reported there as not expected.
void RouteAnswer(Console &c, const uint8_t *m, uint32_t length)
{
    if (c.pending.kind == kKindSwitch)
        SwitchAnswer(c, m, length);
    else
        Fail(c, "Unexpected message received");
}

} // namespace qzc
