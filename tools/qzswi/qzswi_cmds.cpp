// qzswi's command table: words to requests, answers to lines.
#include "qzswi_cmds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qzswi {

using namespace swiwire;
using qzswiapi::Bytes;

namespace {

// Why the last command was refused when a value of it is out of its range ("" otherwise).
std::string g_why;

// Records the reason and returns false, so a builder can refuse in a single return. Build shows
// the recorded text in place of the command's usage line.
bool Bad(const std::string &why)
{
    g_why = why;
    return false;
}

// Base 0 lets strtoul choose the notation, so "0x10" is 16 and "010" is 8. *v is written only on
// success, so a caller's default survives a refusal.
bool Num(const std::string &s, uint32_t *v)
{
    // For an empty string strtoul gives 0 and leaves end on the terminator, which the test below
    // would accept as a number.
    if (s.empty()) return false;
    char *end = nullptr;
    unsigned long x = strtoul(s.c_str(), &end, 0);
    // A leftover character stops end early, so "12x" is refused. Where unsigned long has 64 bits,
    // the range test keeps 0x100000000 from being cut to 0 by the cast.
    if (*end != 0 || x > 0xFFFFFFFFul) return false;
    *v = static_cast<uint32_t>(x);
    return true;
}

// "h100:S:T" or "local:S:T" (S may be raw:N for an internal stream)
bool Term(const std::string &s, Terminus *t)
{
    // Splitting at the first and last colon needs two of them: in "h100:4:10" they are at 4 and 6,
    // which gives "h100", "4" and "10". With one colon both searches find the same place. A third
    // colon stays in the stream part, where Num refuses it.
    size_t a = s.find(':'), b = s.rfind(':');
    if (a == std::string::npos || a == b) return false;
    std::string bus = s.substr(0, a), stream = s.substr(a + 1, b - a - 1);
    if (bus == "h100") t->bus = 0;
    else if (bus == "local") t->bus = 1;
    else return false;
    // The number follows the prefix directly, as in "raw2"; the three letters are cut so that Num
    // sees digits only.
    bool raw = stream.rfind("raw", 0) == 0;
    if (raw) stream = stream.substr(3);
    // A failure here leaves t partly filled, so callers must drop it when Term returns false.
    if (!Num(stream, &t->stream) || !Num(s.substr(b + 1), &t->timeslot)) return false;
    // Bit 7 marks an internal stream: "raw2" goes out as 0x82.
    if (raw) t->stream |= 0x80;
    return true;
}

std::string Hex(uint32_t v)
{
    // "0x", eight digits and the terminator take 11 of the 16 bytes.
    char b[16];
    snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

std::string Line(const std::string &name, uint32_t v) { return name + " " + std::to_string(v); }

// A row of the command table. Build finds it by name, checks the word count, then calls its build
// function. That is a plain function pointer, so a lambda in the table must not capture anything.
struct Cmd {
    const char *name;
    // This is a minimum. Builders with optional words look at w.size() themselves.
    size_t args;         // words after the name
    const char *usage;
    bool (*build)(const std::vector<std::string> &w, uint32_t key, Request *r);
};

// For commands without arguments: the request is a bare header, so they differ only in the message
// code. With key 9, caps becomes the words 7, 1, 9, 0, 0.
bool Simple(uint32_t msgfunc, uint32_t key, Request *r)
{
    r->channel = qzswiapi::kSwitchChannel;
    r->bytes = qzswiapi::Request(msgfunc, key, 0);
    return true;
}

bool Port(const std::vector<std::string> &w, uint32_t key, Request *r)
{
    // port N 64|56|48|hsl|range BUS:STREAM:SLOT[-LAST]
    PortConfig p;
    // The index in this table is the speed value sent, so the order matters: "hsl" is 4 and
    // "range" is 5. Entry 0 is never compared, which leaves 0 free to mean that no speed matched.
    static const char *const kSpeeds[] = {"", "64", "56", "48", "hsl", "range"};
    p.speed = 0;
    for (uint32_t i = 1; i <= 5; i++)
        if (w[2] == kSpeeds[i]) p.speed = i;
    std::string where = w[3];
    uint32_t last = 0;
    // The last slot has to come off before Term runs, because Num would refuse "3-5" as a slot.
    // "h100:6:3-5" becomes last = 5 and where = "h100:6:3".
    size_t dash = where.find('-');
    if (dash != std::string::npos) {
        if (!Num(where.substr(dash + 1), &last)) return false;
        where = where.substr(0, dash);
    }
    if (!Num(w[1], &p.port_num) || p.speed == 0 || !Term(where, &p.outterm)) return false;
    // The slot typed for hsl must still be a number, since Term has already read it, but its value
    // is replaced here.
    if (p.speed == kSpeedHsl) p.outterm.timeslot = kHslSlot;
    // First and last slot travel in the one timeslot word: 3 and 5 become 0x80030005.
    if (p.speed == kSpeedRange) p.outterm.timeslot = RangeSlot(p.outterm.timeslot, last);
    r->channel = qzswiapi::kSwitchChannel;
    r->bytes = qzswiapi::DefinePort(key, p);
    return true;
}

// A group that isn't a number records no reason, so the user sees the usage line.
bool Ports(const std::vector<std::string> &w, uint32_t key, Request *r)
{
    uint32_t g = 0;
    if (!Num(w[1], &g)) return false;
    r->channel = qzswiapi::kSwitchChannel;
    r->bytes = qzswiapi::QueryPorts(key, g);
    return true;
}

// Sends code 5 with one record, the input before the output. For "connect h100:4:10 local:raw2:7"
// the record is 0, 4, 10, 1, 0x82, 7.
bool Connect2(const std::vector<std::string> &w, uint32_t key, Request *r)
{
    Connect c;
    if (!Term(w[1], &c.input) || !Term(w[2], &c.output)) return false;
    r->channel = qzswiapi::kSwitchChannel;
    r->bytes = qzswiapi::Request<Connect>(5, key, {c});
    return true;
}

// Shared by break, query and sample, which send the same single terminus and differ only in the
// code the table passes in.
bool OneTerm(uint32_t msgfunc, const std::vector<std::string> &w, uint32_t key, Request *r)
{
    Terminus t;
    if (!Term(w[1], &t)) return false;
    r->channel = qzswiapi::kSwitchChannel;
    r->bytes = qzswiapi::Request<Terminus>(msgfunc, key, {t});
    return true;
}

bool Pattern(const std::vector<std::string> &w, uint32_t key, Request *r)
{
    TermData d;
    uint32_t v = 0;
    // The byte is read as 32 bits and checked before it is narrowed; without the check 300 would
    // go out as 44.
    if (!Term(w[1], &d.terminus) || !Num(w[2], &v) || v > 255) return false;
    d.data = static_cast<uint8_t>(v);
    r->channel = qzswiapi::kSwitchChannel;
    r->bytes = qzswiapi::Request<TermData>(10, key, {d});
    return true;
}

// trunk N config FRAMING CODING [LOOPMASTER]: the 8 carrier bytes on channel 10 (framing 3..6
// are the E1 modes)
// trunk N status|perf [clear], trunk N supervise MASK
bool Trunk(const std::vector<std::string> &w, uint32_t key, Request *r)
{
    uint32_t n = 0;
    // The carrier number travels in one byte and counts from 1, so 0 is refused too.
    if (!Num(w[1], &n) || n < 1 || n > 255) return false;
    r->channel = qzswiapi::kTrunkChannel;
    // Every form of the command starts from this header; its code stays 0 until the branch taken
    // sets it. Only the low byte of the key is sent.
    T1E1Req h{0, static_cast<uint8_t>(n), static_cast<uint8_t>(key)};
    const std::string &what = w[2];
    // The table guarantees three words only, so longer forms check the size before reading
    // further. A config with too few words matches no later branch either and ends as a usage
    // error.
    if (what == "config" && w.size() >= 5) {
        ConfigCarrierReq c;
        c.rqst = h, c.rqst.rqstCode = 48;
        uint32_t framing = 0, coding = 0, master = 0;
        // Text that isn't a number gets the usage line, while a number out of range goes through
        // Bad, which names the value.
        if (!Num(w[3], &framing) || !Num(w[4], &coding)) return false;
        if (w.size() > 5 && !Num(w[5], &master)) return false;
        if (framing < 1 || framing > 8)
            return Bad("framing " + w[3] + " is not 1 to 8 (1 D4, 2 ESF, 3-6 the E1 modes, 7 F4, 8 F72)");
        if (coding < 1 || coding > 4)
            return Bad("coding " + w[4] + " is not 1 to 4 (1 none, 2 B7ZS, 3 B8ZS, 4 HDB3)");
        // master can exceed 2 only if it was read from w[5], so the message can use that word
        // although it is optional.
        if (master > 2)
            return Bad("loop master " + w[5] + " is not 0 to 2");
        c.frameMode = static_cast<uint8_t>(framing), c.coding = static_cast<uint8_t>(coding);
        c.loopMaster = static_cast<uint8_t>(master);
        r->bytes = qzswiapi::Message(c);
        return true;
    }
    // The remaining forms, except channels, send the header with argument bytes behind it and set
    // just the first: "trunk 2 perf clear" with key 9 is 0046 02 09 01 00 00 00.
    T1E1Args a;
    a.rqst = h;
    if (what == "status" || what == "perf") {
        a.rqst.rqstCode = what == "status" ? 51 : 70;
        a.arg[0] = w.size() > 3 && w[3] == "clear" ? 1 : 0;
    } else if (what == "supervise" && w.size() > 3) {
        uint32_t mask = 0;
        if (!Num(w[3], &mask)) return false;
        a.rqst.rqstCode = 55, a.arg[0] = static_cast<uint8_t>(mask);
    } else if (what == "channels") {
        // channels takes no argument bytes, so the bare header is sent and the function returns
        // before the message with arguments is made.
        h.rqstCode = 68;
        r->bytes = qzswiapi::Message(h);
        return true;
    } else {
        return false;
    }
    r->bytes = qzswiapi::Message(a);
    return true;
}

// The number in each lambda is the message code. Format switches on the code in the reply, so a
// new command whose reply has a body needs a case there as well as a row here; otherwise only its
// rspcode line is printed.
const Cmd kCmds[] = {
    {"caps", 0, "caps", [](const auto &, uint32_t k, Request *r) { return Simple(7, k, r); }},
    {"status", 0, "status", [](const auto &, uint32_t k, Request *r) { return Simple(128, k, r); }},
    {"clocks", 0, "clocks", [](const auto &, uint32_t k, Request *r) { return Simple(12, k, r); }},
    {"boardinfo", 0, "boardinfo", [](const auto &, uint32_t k, Request *r) { return Simple(23, k, r); }},
    {"lasterror", 0, "lasterror", [](const auto &, uint32_t k, Request *r) { return Simple(25, k, r); }},
    {"enable", 0, "enable", [](const auto &, uint32_t k, Request *r) { return Simple(2, k, r); }},
    {"disable", 0, "disable", [](const auto &, uint32_t k, Request *r) { return Simple(1, k, r); }},
    {"port", 3, "port N 64|56|48|hsl|range h100|local:STREAM:SLOT[-LAST]", Port},
    {"ports", 1, "ports GROUP (1..4)", Ports},
    {"connect", 2, "connect IN OUT (h100|local:STREAM:SLOT)", Connect2},
    {"break", 1, "break OUT", [](const auto &w, uint32_t k, Request *r) { return OneTerm(3, w, k, r); }},
    {"query", 1, "query OUT", [](const auto &w, uint32_t k, Request *r) { return OneTerm(4, w, k, r); }},
    {"sample", 1, "sample IN", [](const auto &w, uint32_t k, Request *r) { return OneTerm(9, w, k, r); }},
    {"pattern", 2, "pattern OUT BYTE", Pattern},
    {"trunk", 2, "trunk N config FRAMING CODING [LOOPMASTER] | status|perf [clear] | "
                 "supervise MASK | channels", Trunk},
};

} // namespace

bool Build(const std::vector<std::string> &words, uint32_t key, Request *req, std::string *error)
{
    if (words.empty()) {
        *error = "no command";
        return false;
    }
    for (const Cmd &c : kCmds) {
        if (words[0] != c.name) continue;
        // g_why outlives a call, so a reason left by an earlier command would otherwise replace
        // this one's usage line.
        g_why.clear();
        // The count must be tested first, because builders index the required words without
        // looking at the size.
        if (words.size() < c.args + 1 || !c.build(words, key, req)) {
            *error = !g_why.empty() ? g_why : std::string("usage: ") + c.usage;
            return false;
        }
        return true;
    }
    *error = "unknown command " + words[0];
    return false;
}

// The request's channel decides how the answer is read: a switch reply carries a rspcode, a trunk
// answer a status. Lines are appended, so a caller that reuses the vector has to clear it.
bool Format(const Request &req, const Bytes &answer, std::vector<std::string> *lines)
{
    if (req.channel == qzswiapi::kSwitchChannel) {
        qzswiapi::Reply r;
        if (!qzswiapi::ParseReply(answer, &r)) {
            lines->push_back("error not a reply");
            return false;
        }
        lines->push_back(Line("rspcode", r.hdr.rspcode));
        // A refused request shows its code alone; the body is not read.
        if (r.hdr.rspcode != 0) return false;
        // Codes without a case, such as those of enable and disable, leave just the rspcode line
        // and count as done.
        switch (r.hdr.msgfunc) {
        case 7: {
            SwitchCaps k;
            qzswiapi::Take(r.body, 0, &k);
            lines->push_back(Line("numlocalstreams", k.numlocalstreams));
            lines->push_back("domain " + Hex(k.domain));
            lines->push_back("routing " + Hex(k.routing));
            break;
        }
        case 128: {
            SwitchStatus s;
            qzswiapi::Take(r.body, 0, &s);
            lines->push_back(Line("state", s.state));
            lines->push_back(Line("clocksource", s.clocksource));
            lines->push_back(Line("network", s.network));
            lines->push_back(Line("sec8ksource", s.sec8ksource));
            break;
        }
        case 25: {
            Word w;
            qzswiapi::Take(r.body, 0, &w);
            lines->push_back("lasterror " + Hex(w.value));
            break;
        }
        case 20: {
            std::vector<CommPort> rows;
            if (!qzswiapi::PortRows(r, &rows)) break;
            LocalStream a;
            qzswiapi::Take(r.body, 0, &a);
            for (size_t i = 0; i < rows.size(); i++) {
                // Speed 0 marks a port that isn't defined. The row is skipped but still counted by
                // i, so later ports keep their numbers.
                if (rows[i].speed == 0) continue;
                char b[160];
                // Each group covers 32 ports, so the first row of localstream 2 is port (2 - 1) *
                // 32 + 1 = 33.
                snprintf(b, sizeof b, "port %zu speed %u in %u:%u:%u out %u:%u:%u",
                         (a.localstream - 1) * 32 + 1 + i, rows[i].speed, rows[i].interm.bus,
                         rows[i].interm.stream, rows[i].interm.timeslot, rows[i].outterm.bus,
                         rows[i].outterm.stream, rows[i].outterm.timeslot);
                lines->push_back(b);
            }
            break;
        }
        case 4: {
            TermMode m;
            qzswiapi::Take(r.body, 0, &m);
            lines->push_back(Line("mode", m.mode));
            lines->push_back("input " + std::to_string(m.interm.bus) + ":" +
                             std::to_string(m.interm.stream) + ":" + std::to_string(m.interm.timeslot));
            break;
        }
        case 9:
            // The sample is the first body byte; with an empty body no line is added and the
            // result is still true.
            if (!r.body.empty()) lines->push_back(Line("sample", r.body[0]));
            break;
        }
        return true;
    }
    T1E1Resp h;
    if (!qzswiapi::Take(answer, 0, &h)) {
        lines->push_back("error short answer");
        return false;
    }
    lines->push_back(Line("status", static_cast<uint32_t>(static_cast<int32_t>(h.status))));
    if (h.status != 0) return false;
    // These are the codes Trunk sends for status and perf. Their data follows the response header,
    // hence the offset kSize; other answers end with the status line.
    if (h.rqstCode == 51) {
        CarrierStatus s;
        qzswiapi::Take(answer, T1E1Resp::kSize, &s);
        lines->push_back(Line("alarmState", s.alarmState));
        lines->push_back(Line("syncState", s.syncState));
        lines->push_back(Line("frameMode", s.frameMode));
    } else if (h.rqstCode == 70) {
        PerfReport p;
        qzswiapi::Take(answer, T1E1Resp::kSize, &p);
        lines->push_back(Line("validInts", p.validInts));
        lines->push_back(Line("errSecs", p.currStats.errSecs));
        lines->push_back(Line("slips", p.slips));
    }
    return true;
}

// Reads the header to learn the kind, then reads the message again from offset 0, since the larger
// structures include the header. Every message yields a line, even one too short for a header.
std::string FormatNotif(const Bytes &m)
{
    NotifHdr h;
    if (!qzswiapi::Take(m, 0, &h)) return "notif short";
    std::string s = "carrier " + std::to_string(h.carrier) + " ";
    // Both kinds share one layout, and only the word printed tells them apart.
    if (h.statusCode == kNotifStatus || h.statusCode == kNotifAlarm) {
        NotifStat n;
        qzswiapi::Take(m, 0, &n);
        return s + (h.statusCode == kNotifStatus ? "status" : "alarm") + " alarmState " +
               std::to_string(n.alarmState) + " lastAlmState " + std::to_string(n.lastAlmState) +
               " syncState " + std::to_string(n.syncState);
    }
    if (h.statusCode == kNotif15Min) {
        NotifPerf15 p;
        // A valid header doesn't mean the counters are there, so the size is reported instead of
        // figures that never arrived.
        if (!qzswiapi::Take(m, 0, &p)) return s + "15min short " + std::to_string(m.size()) + " bytes";
        const T1E1Stats &t = p.currStats;
        return s + "15min errSecs " + std::to_string(t.errSecs) + " burstyErrSecs " +
               std::to_string(t.burstyErrSecs) + " severlyErrSecs " + std::to_string(t.severlyErrSecs) +
               " unaSecs " + std::to_string(t.unaSecs) + " slipSecs " + std::to_string(t.slipSecs) +
               " ebits " + std::to_string(p.ebits);
    }
    if (h.statusCode == kNotif24Hr) return s + "24hr " + std::to_string(m.size()) + " bytes";
    // An unknown kind is shown by its number rather than dropped.
    return s + "code " + std::to_string(h.statusCode);
}

} // namespace qzswi
