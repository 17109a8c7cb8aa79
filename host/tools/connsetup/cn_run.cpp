// connsetup's run: the general part, the NSAP pre-pass, then the USER_SAP, ADDRESS, ROUTE and NSAP
// sections, each read with the configuration-file reader into the record connmgr's filler
// prepared, checked value by value, and sent. Warnings skip a value, a definition or a section
// (exit 1); a fatal error ends its kind of section and every later kind (exit 2).
#include "cn_run.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <type_traits>

#include "cfgread.h"
#include "cn_print.h"
#include "mgmt/connmgr.h"

namespace {

constexpr uint8_t kSrcCh = 30;
constexpr unsigned kBoardMax = 32;
// The largest 24-bit point code. A 14-bit limit is applied separately in NSaps(), where the length
// in use is known.
constexpr uint32_t kPcMax = 0xFFFFFF;
// These are bits, not levels: one run can collect both, and the exit code then follows kFatal.
enum : unsigned { kWarn = 1, kFatal = 2 };
// Bits of the -d mask. They are independent, so a run can echo, dump and stay parse-only at the
// same time.
enum : uint32_t { kPrint = 0x1, kDump = 0x2, kTrace = 0x4, kLibDebug = 0x100, kParseOnly = 0x200 };

// Heads that open a section. General() uses them to tell whether the first END in the file really
// closes the general part.
const char *const kHeads[] = {"USER_SAP", "NSAP", "ADDRESS", "ROUTE"};

// State of one run, passed by reference to each step. Parse() fills the options, General() the
// limits that later sections are checked against, and the DPC_LEN values set pcKind. The result
// bits are only ever added to, so an early warning still counts at the end.
struct Run {
    FILE *out, *err;
    int16_t board = 1;
    std::string file = "sccp.cfg";
    uint32_t mask = 0;
    unsigned result = 0;
    long genEnd = 0;
    uint32_t maxUsers = 0, maxNSaps = 0, maxAddrs = 0, maxRtes = 0;
    uint8_t pcKind = 0xFF; // 0xFF hexadecimal, 0 3-8-3, 1 8-8-8

    bool fatal() const { return result & kFatal; }
    bool parseOnly() const { return mask & kParseOnly; }
    const char *pc(uint32_t v) const
    {
        return pcKind == 0 ? cfgPcToText(v, 0, CFG_PC_383)
                           : pcKind == 1 ? cfgPcToText(v, 1, CFG_PC_888) : cfgPcToText(v, 3, 0);
    }
    // The format attribute counts the hidden this pointer as argument 1, which makes fmt the
    // fourth and the variable part the fifth. Changing the parameters means changing these numbers
    // too, or the compiler checks the wrong argument.
    void say(unsigned kind, const char *where, const char *fmt, ...) __attribute__((format(printf, 4, 5)))
    {
        result |= kind;
        fprintf(err, "%s", where);
        va_list ap;
        va_start(ap, fmt);
        vfprintf(err, fmt, ap);
        va_end(ap);
    }
};

// The running run's point codes as its printouts show them.
const Run *gRun = nullptr;
// The print functions take a plain function pointer, which cannot carry a Run, so the display kind
// reaches them through gRun. Without a current run the hexadecimal form is used.
std::string PcShown(uint32_t pc) { return gRun != nullptr ? gRun->pc(pc) : cfgPcToText(pc, 3, 0); }

const char *ErrorName(uint32_t code)
{
    // The position in this table is the code's offset from SCCP_MGMT_BASE, so the order must
    // follow the error numbers: offset 4 gives SCCP_BOARD. Entry 0 is the exception and stands for
    // the plain code 0.
    static const char *const kNames[] = {
        "SCCP_SUCCESS",     "SCCP_OVERRUN",   "SCCP_UNDERRUN",  "SCCP_UNBOUND",      "SCCP_BOARD",
        "SCCP_DRIVER",      "SCCP_NOMSG",     "SCCP_NOTBOUND",  "SCCP_RESOURCES",    "SCCP_UNINIT",
        "SCCP_TOOMANY",     "SCCP_INSTANCE",  "SCCP_TIMEOUT",   "SCCP_SWTYPE",       "SCCP_PARAM",
        "SCCP_NOGENCFG",    "SCCP_NOTFOUND",  "SCCP_EXCEEDMAXCFG", "SCCP_INTERNAL",  "SCCP_BUFLEN",
        "SCCP_BADDIGIT",    "SCCP_MAXROUTES", "SCCP_NULLPTR",   "SCCP_TIMERVALUE",   "SCCP_HOPCOUNT",
        "SCCP_POINTCODE",   "SCCP_RANGE"};
    if (code == 0)
        return kNames[0];
    // The comparison is strict because offset 0 holds the success name; a code equal to the base
    // is reported as unknown. The table size bounds the other end.
    if (code > SCCP_MGMT_BASE && code - SCCP_MGMT_BASE < sizeof kNames / sizeof kNames[0])
        return kNames[code - SCCP_MGMT_BASE];
    return "<unknown>";
}

// A connmgr call's result: a non-zero one is fatal.
bool Lib(Run &r, uint32_t code, const char *call)
{
    if (code == 0)
        return true;
    r.say(kFatal, "", "Error, %s [%#6x] returned by %s.\n", ErrorName(code), code, call);
    return false;
}

// ---- values

// A keyword's value from `at`: 1 found, 0 absent, -1 present but not converted (the syntax-error
// warning given).
int Get(Run &r, const char *S, const char *kw, int type, void *out, long at, long *next = nullptr)
{
    long p = cfgFindKeyword(kw, type, out, at);
    if (p < 0) {
        // Even after a bad value, *next is moved to the end of the match, so a caller going
        // through repeated lines can carry on behind the bad one.
        r.say(kWarn, cfgWhere(), "Warning, %s definition %s syntax error, definition ignored.\n", S, kw);
        if (next != nullptr)
            *next = cfgMatchEnd();
        return -1;
    }
    if (next != nullptr)
        *next = p;
    return p > 0 ? 1 : 0;
}

// Replaces the field only when the keyword is present, converts and lies in lo..hi. Otherwise the
// field keeps what the filler put there, and that is the default named in the warning. With limits
// 1 to 15, a MAX_HOPS of 20 leaves hopCnt as it was.
template <typename T>
void Ranged(Run &r, const char *S, const char *kw, T &field, uint32_t lo, uint32_t hi, long at)
{
    uint32_t v;
    if (Get(r, S, kw, CFG_INT, &v, at) != 1)
        return;
    // The check is made on the full 32 bits, before the cast to the field's type; a value such as
    // 257 for an 8-bit field would otherwise shrink to 1 and pass.
    if (v < lo || v > hi) {
        r.say(kWarn, cfgWhere(), "Warning, %s definition %s %lu is out of range, defaulting to %d.\n",
              S, kw, (unsigned long)v, (int)field);
        return;
    }
    field = (T)v;
}

// Leaves *v alone unless it returns true, so a caller can preset a default or test the result.
bool Bool(Run &r, const char *S, const char *kw, bool *v, long at)
{
    uint32_t b;
    if (Get(r, S, kw, CFG_BOOL, &b, at) != 1)
        return false;
    *v = b != 0;
    return true;
}

// A point code 1..0xFFFFFF; false (with the warning) for another.
bool PcValue(Run &r, const char *S, const char *kw, uint32_t v)
{
    if (v >= 1 && v <= kPcMax)
        return true;
    r.say(kWarn, cfgWhere(), "Warning, %s definition %s %s is out of range, definition ignored.\n", S,
          kw, r.pc(v));
    return false;
}

struct Name {
    const char *name;
    int value;
};

// Returns the value of the first entry that matches exactly, including upper and lower case. *v is
// not written when there is no match, so the caller's preset survives.
template <size_t N> bool Lookup(const Name (&names)[N], const char *s, int *v)
{
    for (const Name &n : names)
        if (!strcmp(n.name, s)) {
            *v = n.value;
            return true;
        }
    return false;
}

// A named value: the name's value, or `dflt` named `dfltName` with the invalid-value warning
// (dfltName null: the definition ignored); false when the keyword is absent or bad.
template <size_t N>
bool Named(Run &r, const char *S, const char *kw, long at, const Name (&names)[N], int *v, int dflt,
           const char *dfltName)
{
    char s[CFG_STRING_LEN];
    if (Get(r, S, kw, CFG_STRING, s, at) != 1)
        return false;
    if (Lookup(names, s, v))
        return true;
    // An unknown name still gives true when a default name is supplied, because *v then holds a
    // usable value. When the keyword is absent, *v is untouched, which is why callers that need a
    // default also preset their variable.
    if (dfltName == nullptr) {
        r.say(kWarn, cfgWhere(), "Warning, %s definition %s %s is invalid, definition ignored.\n", S,
              kw, s);
        return false;
    }
    r.say(kWarn, cfgWhere(), "Warning, %s definition %s %s is invalid, defaulting to %s.\n", S, kw, s,
          dfltName);
    *v = dflt;
    return true;
}

// Values for SccpInitUSapCfg(). They are a different set from kItuAnsi, which serves addresses,
// routes and NSAPs; "ITU" alone is not accepted for a user SAP.
const Name kUSapSwitch[] = {{"ITU88", 3}, {"ITU92", 4}, {"ANSI88", 5},
                            {"ANSI92", 6}, {"ITU96", 7}, {"ANSI96", 8}};
const Name kItuAnsi[] = {{"ITU", 1}, {"ANSI", 2}};
const Name kRouting[] = {{"PC_SSN", 1}, {"GLT", 0}};
// Long and short spellings share one value, so either form in the file gives the same record.
const Name kNi[] = {{"NATIONAL", 1}, {"NAT", 1}, {"INTERNATIONAL", 0}, {"INTL", 0}};
const Name kSsf[] = {{"INTERNATIONAL", 0}, {"INTL", 0}, {"SPARE", 1},    {"NATIONAL", 2},
                     {"NATL", 2},          {"RESERVED", 3}, {"RES", 3}};

// Lines of one keyword from `at` to the section's END, each handed to `each` with its
// "FILE:LINE: " (false from it ends the list).
template <typename F> void Lines(Run &r, const char *S, const char *kw, int type, void *v, long at, F each)
{
    long pos = at;
    for (;;) {
        long next = 0;
        int got = Get(r, S, kw, type, v, pos, &next);
        if (got == 0)
            return;
        // The callback is also called for a line that did not convert, with false as its first
        // argument. The variable behind v must not be used in that case; each callback decides
        // whether to skip the line or to stop.
        if (!each(got == 1, cfgWhere()))
            return;
        // Without progress the same line would be found again for ever, so the list ends here.
        if (next <= pos)
            return;
        pos = next;
    }
}

// ADDR_MASK lines into four masks; useMsk the count converted.
void Masks(Run &r, const char *S, long at, uint8_t *useMsk, SccpBcd *masks)
{
    // Reads all ADDR_MASK lines of the section. Surplus lines are only warned about, but a line
    // without a value or with invalid digits drops the whole set: two good masks followed by a bad
    // one give a count of 0, not 2.
    uint8_t n = 0;
    bool stopped = false;
    char s[CFG_STRING_LEN];
    Lines(r, S, "ADDR_MASK", CFG_STRING, s, at, [&](bool ok, const char *where) {
        if (!ok) { // a line without a value: the list ends
            stopped = true;
            return false;
        }
        // Checked before masks[n] is touched, so an extra line cannot write behind the array.
        if (n >= SCCP_MGMT_MASKS) {
            r.say(kWarn, where, "Warning, %s definition %s %s exceeds maximum [%u], definition ignored.\n",
                  S, "ADDR_MASK", s, SCCP_MGMT_MASKS);
            return true;
        }
        std::string m = s;
        if (m.size() > 64) {
            r.say(kWarn, where, "Warning, %s definition %s is too long, truncating to first %d characters.\n",
                  S, "ADDR_MASK", 64);
            m.resize(64);
        }
        // Trailing zeros are removed before conversion, but one character always stays: "FF00"
        // becomes "FF" and "000" becomes "0".
        while (m.size() > 1 && m.back() == '0')
            m.pop_back();
        uint32_t digits = 0;
        SccpBcd &b = masks[n];
        memset(&b, 0, sizeof b);
        if (SccpAsciiMaskToBcd(m.c_str(), b.bcd, sizeof b.bcd, &digits) != 0) {
            r.say(kWarn, where, "Warning, %s definition %s contains invalid digits, definition ignored.\n",
                  S, "ADDR_MASK");
            stopped = true;
            return false;
        }
        // Two digits share a byte and an odd count is rounded up, so 5 digits take 3 bytes. Mask()
        // in the printouts reverses this by looking for the filler.
        b.length = (uint8_t)((digits + 1) / 2);
        n++;
        return true;
    });
    *useMsk = stopped ? 0 : n;
}

// CONC_PC lines of a section or subsection from `at`: at most 8.
void ConcPcs(Run &r, const char *S, long at, uint8_t *count, uint32_t *list)
{
    uint32_t v;
    *count = 0;
    Lines(r, S, "CONC_PC", CFG_PC, &v, at, [&](bool ok, const char *where) {
        // A line that does not convert is passed over and the list goes on, unlike in Masks(),
        // where it ends the list. Get() has already given the warning.
        if (!ok)
            return true;
        // The limit is tested before the value, so once the list is full each further line that
        // converts gets the "exceeds maximum" warning, even one whose point code is out of range.
        if (*count >= SCCP_MGMT_LIST) {
            r.say(kWarn, where, "Warning, %s definition %s %s exceeds maximum [%u], definition ignored.\n",
                  S, "CONC_PC", r.pc(v), SCCP_MGMT_LIST);
            return true;
        }
        if (PcValue(r, S, "CONC_PC", v))
            list[(*count)++] = v;
        return true;
    });
}

// ---- sections

// The position after a section's END, past the END lines of the subsections `opener` heads
// (null: none); 0 when it has no END.
long SectionEnd(long at, const char *opener)
{
    // The first END may belong to a subsection. If an opener comes before it, the search restarts
    // behind that subsection's END. For USER_SAP, ALT_OPC, END, END, the first pass finds the
    // inner END with ALT_OPC in front of it, moves past it, and the second pass returns the outer
    // one.
    long pos = at;
    for (;;) {
        long end = cfgFindKeyword("END", CFG_INT, nullptr, pos);
        long open = opener != nullptr ? cfgFindAny(&opener, 1, pos) : 0;
        if (end <= 0)
            return 0;
        if (open <= 0 || open > end)
            return end;
        long sub = cfgFindKeyword("END", CFG_INT, nullptr, open);
        if (sub <= 0)
            return 0;
        pos = sub;
    }
}

// Each section of `head` in file order. body(at, name, where) reads one; false from it ends the
// kind. A head whose value does not convert or a section without END is fatal.
template <typename F>
void Sections(Run &r, const char *head, int type, void *value, const char *opener, F body)
{
    // The shared loop behind each kind of section. It finds the next head, works out the section's
    // name and end, and only then hands the start position to the body. The head's value is left
    // in the caller's variable, which the body reads through its capture.
    long pos = 0;
    for (;;) {
        long at = cfgFindKeyword(head, type, value, pos);
        if (at == 0)
            return;
        if (at < 0) {
            r.say(kFatal, cfgWhere(), "Error, %s syntax error, cannot continue.\n", head);
            return;
        }
        // Copied now because the lookups that follow move on through the file, while messages
        // about the section as a whole should point at its head.
        std::string where = cfgWhere();
        std::string name = head;
        name += ' ';
        // The untyped value pointer is read according to the keyword type, so the variable passed
        // in must match: a character array for CFG_STRING, a uint32_t for the others.
        if (type == CFG_STRING)
            name += static_cast<const char *>(value);
        else if (type == CFG_PC)
            name += r.pc(*static_cast<uint32_t *>(value));
        else
            name += std::to_string(*static_cast<uint32_t *>(value));
        // The end is found before the body runs, so a record from an unterminated section is never
        // sent.
        long end = SectionEnd(at, opener);
        if (end <= 0) {
            r.say(kFatal, where.c_str(), "Error, %s is missing an END statement.\n", name.c_str());
            return;
        }
        if (!body(at, name.c_str(), where.c_str()))
            return;
        // The next search starts behind this section however much of it the body read or skipped.
        pos = end;
    }
}

// ---- the general part

void General(Run &r)
{
    const char *S = "GEN CONFIG";
    // The first END must close the general part. If a section head comes before it, that END
    // belongs to the section and the general part has none of its own.
    long end = cfgFindKeyword("END", CFG_INT, nullptr, 0);
    long head = cfgFindAny(kHeads, 4, 0);
    if (end <= 0 || (head > 0 && head < end)) {
        r.say(kFatal, "", "Error, %s is missing an END statement.\n", S);
        return;
    }
    r.genEnd = end;
    SccpGenCfg g;
    memset(&g, 0, sizeof g);
    if (!Lib(r, SccpInitGenCfg(&g), "SccpInitGenCfg()"))
        return;
    // a keyword's first occurrence counts; one after the general END is not the general part's
    auto find = [&](const char *kw, int type, void *v) {
        uint32_t tmp[2];
        long p = cfgFindKeyword(kw, type, v != nullptr ? v : tmp, 0);
        if (p < 0) {
            r.say(kWarn, cfgWhere(), "Warning, %s definition %s syntax error, definition ignored.\n",
                  S, kw);
            return false;
        }
        if (p == 0)
            return false;
        // The lookup starts at the top of the file and can run past the general part. A keyword
        // that first appears in a later section is reported and not used.
        if (p > end) {
            r.say(kWarn, cfgWhere(), "Warning, %s definition %s %lu found after end of section, value ignored.\n",
                  S, kw, type == CFG_STRING ? 0ul : (unsigned long)*static_cast<uint32_t *>(v));
            return false;
        }
        return true;
    };
    // Same rule as Ranged(), but built on find() so that the end of the general part is respected.
    // The generic field parameter lets one lambda serve fields of different widths.
    auto ranged = [&](const char *kw, auto &field, uint32_t lo, uint32_t hi) {
        uint32_t v;
        if (!find(kw, CFG_INT, &v))
            return;
        if (v < lo || v > hi) {
            r.say(kWarn, cfgWhere(), "Warning, %s definition %s %lu is out of range, defaulting to %d.\n",
                  S, kw, (unsigned long)v, (int)field);
            return;
        }
        field = (std::remove_reference_t<decltype(field)>)v;
    };
    auto boolean = [&](const char *kw, bool *b) {
        uint32_t v;
        if (!find(kw, CFG_BOOL, &v))
            return false;
        *b = v != 0;
        return true;
    };
    ranged("MAX_USERS", g.maxSaps, 1, 255);
    ranged("MAX_NSAPS", g.maxNSaps, 1, 255);
    ranged("MAX_SCLI", g.maxScli, 0, 65535);
    ranged("MAX_ADDRS", g.maxAddrs, 0, 65535);
    ranged("MAX_ROUTES", g.maxRtes, 1, 65535);
    bool b;
    // When these switches are absent, the value from SccpInitGenCfg() stays, unlike TRACE_DATA and
    // SCCP_ONLINE below, which have fixed defaults of their own.
    if (boolean("DEF_ROUTING", &b))
        g.DefRouting = b;
    if (boolean("SAVE_CONNS", &b))
        g.ConnDrop = b;
    ranged("MAX_ADJDPC", g.maxAdjDpc, 0, 65535);
    ranged("MAX_MSGDRN", g.maxMsgDrn, 0, 65535);
    ranged("MAX_XUDT", g.maxXUDTs, 0, 65535);
    ranged("MAX_XUDTXREF", g.maxXUDTref, 0, 65535);
    ranged("MAX_CONN", g.maxConn, 0, 65535);
    ranged("CONN_THRESH", g.connThresh, 0, 9);
    ranged("QUEUE_THRESH", g.queueThresh, 0, 32766);
    ranged("SOG_THRESH", g.sogThresh, 0, 9);
    ranged("ALARM_LEVEL", g.alarmLevel, 0, 3);
    // A second keyword for the same field. It is read after ALARM_LEVEL, so it wins when both are
    // present and valid.
    ranged("SCCP_ALARM_LEVEL", g.alarmLevel, 0, 3);
    ranged("MEM_THRESH_1", g.memThresh1, 1, 99);
    ranged("MEM_THRESH_2", g.memThresh2, 1, 99);
    ranged("MEM_THRESH_3", g.memThresh3, 1, 99);
    // Absent means off. Only bit 0 is rewritten; the other trace flags keep the values from the
    // filler.
    b = false;
    boolean("TRACE_DATA", &b);
    g.traceFlags = (uint8_t)((g.traceFlags & ~1) | (b ? 1 : 0));
    // Absent means online, whatever status the filler had set.
    b = true;
    boolean("SCCP_ONLINE", &b);
    g.status = b;
    // Pairs each keyword with its timer so that one loop handles them all. A timer whose keyword
    // is missing keeps both its value and its enable flag from the filler.
    struct Timer {
        const char *kw;
        SccpTmrCfg *t;
    } timers[] = {{"XREFFRZ_TIMER", &g.xrefFrzTimer}, {"ASMB_TIMER", &g.defAsmbTmr},
                  {"FREEZE_TIMER", &g.freezeTimer},   {"CONN_TIMER", &g.connTimer},
                  {"TXINACT_TIMER", &g.txInactTimer}, {"RXINACT_TIMER", &g.rxInactTimer},
                  {"REL_TIMER", &g.relTimer},         {"REPREL_TIMER", &g.repRelTimer},
                  {"INTERVAL_TIMER", &g.intvalTimer}, {"GUARD_TIMER", &g.guardTimer},
                  {"RESET_TIMER", &g.resetTimer},     {"SCLI_TIMER", &g.scliTimer},
                  {"SST_TIMER", &g.sstTimer},         {"NSAP_TIMER", &g.nsapTimer},
                  {"SRT_TIMER", &g.srtTimer},         {"IGNORE_TIMER", &g.ignoreTimer},
                  {"COORD_TIMER", &g.coordTimer},     {"AIC_TIMER", &g.aicTimer},
                  {"AIC_RESP_TIMER", &g.aicRespTimer}, {"ACR_TIMER", &g.acrTimer}};
    for (const Timer &t : timers) {
        uint32_t v;
        if (!find(t.kw, CFG_INT, &v))
            continue;
        t.t->value = (uint16_t)v; // the low 16 bits
        // The flag is taken from the stored value, not the number read: 0 disables the timer, and
        // so does 65536, whose low 16 bits are 0.
        t.t->enable = t.t->value != 0;
    }
    g.pcFormat = cfgPcFormat;
    // Kept for the section checks, and taken before the send so that a parse-only run applies the
    // same limits.
    r.maxUsers = g.maxSaps, r.maxNSaps = g.maxNSaps, r.maxAddrs = g.maxAddrs, r.maxRtes = g.maxRtes;
    if (r.mask & kPrint)
        cnprint::EchoGen(r.out, g);
    if (r.mask & kDump)
        cnprint::DumpGen(r.out, g);
    if (!r.parseOnly())
        Lib(r, SccpSetGenCfg((uint32_t)r.board, &g), "SccpSetGenCfg()");
}

// The highest section number a limit allows: limit - 1, 0 below 2.
uint32_t Highest(uint32_t limit) { return limit < 2 ? 0 : limit - 1; }

// Runs before the other sections so that their messages and printouts already show point codes in
// the right form. Each valid DPC_LEN overwrites the one before, so the last NSAP decides. Since it
// walks the NSAP sections to the end, a missing END there is fatal before any user SAP is sent.
void PcLenPrePass(Run &r)
{
    uint32_t n = 0;
    Sections(r, "NSAP", CFG_INT, &n, nullptr, [&](long at, const char *, const char *) {
        std::string S = "PCLEN " + std::to_string(n);
        uint32_t len;
        if (Get(r, S.c_str(), "DPC_LEN", CFG_INT, &len, at) == 1) {
            if (len == 14)
                r.pcKind = 0;
            else if (len == 24)
                r.pcKind = 1;
            else
                r.say(kWarn, cfgWhere(), "Warning, %s definition DPC_LEN %lu ignored, value must be 14 or 24.\n",
                      S.c_str(), (unsigned long)len);
        }
        return true;
    });
}

void UserSaps(Run &r)
{
    uint32_t n = 0;
    // ALT_OPC is the opener because each of its subsections has an END that must not be taken for
    // the section's own.
    Sections(r, "USER_SAP", CFG_INT, &n, "ALT_OPC", [&](long at, const char *S, const char *where) {
        // Numbering starts at 0, so with MAX_USERS 4 the sections 0 to 3 are accepted and 4 is
        // skipped.
        if (n > Highest(r.maxUsers)) {
            r.say(kWarn, where, "Warning, %s exceeds maximum [%u], section ignored.\n", S, r.maxUsers);
            return true;
        }
        uint32_t sap = n;
        // Preset for a section without SWITCH_TYPE. The type has to be settled first because the
        // filler takes it as an argument, and the values read afterwards overwrite the filler's
        // defaults.
        int sw = 6;
        Named(r, S, "SWITCH_TYPE", at, kUSapSwitch, &sw, 6, "ANSI92");
        SccpUSapCfg u;
        memset(&u, 0, sizeof u);
        if (!Lib(r, SccpInitUSapCfg(&u, (uint16_t)sw), "SccpInitUSagCfg()"))
            return false;
        uint32_t v;
        if (Get(r, S, "BACKUP_PC", CFG_PC, &v, at) == 1 && PcValue(r, S, "BACKUP_PC", v))
            u.bkupPcInd = 1, u.bkupPc = v;
        Masks(r, S, at, &u.useMsk, u.addrMsk);
        Ranged(r, S, "MAX_HOPS", u.hopCnt, 1, 15, at);
        Ranged(r, S, "CONG_THRESH_1", u.qThresh1, 1, 2000, at);
        Ranged(r, S, "CONG_THRESH_2", u.qThresh2, 1, 2000, at);
        Ranged(r, S, "CONG_THRESH_3", u.qThresh3, 1, 2000, at);
        bool b;
        if (Bool(r, S, "INACT_CONTROL", &b, at))
            u.inactCtrl = b;
        // alternate OPCs, each a subsection of CONC_PC lines
        long pos = at;
        bool anyAlt = false;
        for (;;) {
            long next = 0;
            int got = Get(r, S, "ALT_OPC", CFG_PC, &v, pos, &next);
            if (got == 0)
                break;
            // Set even when the ALT_OPC value is bad. The CONC_PC lines inside that subsection
            // would otherwise be taken for the SAP's own list further down.
            anyAlt = true;
            std::string sub = std::string(S) + " ALT_OPC " + (got == 1 ? r.pc(v) : "?");
            std::string subWhere = cfgWhere();
            long subEnd = cfgFindKeyword("END", CFG_INT, nullptr, next);
            if (subEnd <= 0) {
                r.say(kFatal, subWhere.c_str(), "Error, %s is missing an END statement.\n", sub.c_str());
                return false;
            }
            if (got == 1) {
                // A surplus or out-of-range subsection is skipped with a warning, and pos still
                // moves behind its END. The entry is only claimed in the last branch, so numAltPc
                // counts accepted OPCs alone.
                if (u.numAltPc >= SCCP_MGMT_LIST)
                    r.say(kWarn, subWhere.c_str(), "Warning, %s exceeds maximum [%u], section ignored.\n",
                          sub.c_str(), SCCP_MGMT_LIST);
                else if (v < 1 || v > kPcMax)
                    r.say(kWarn, subWhere.c_str(), "Warning, %s out of range, section ignored.\n", sub.c_str());
                else {
                    SccpAltOpc &a = u.altPc[u.numAltPc++];
                    a.opc = v;
                    ConcPcs(r, sub.c_str(), next, &a.numConPc, a.conPcList);
                }
            }
            pos = subEnd;
        }
        // Concerned point codes at section level are read only when there is no ALT_OPC at all,
        // which matches how EchoUSap() prints the two forms.
        if (!anyAlt)
            ConcPcs(r, S, at, &u.numConPc, u.conPcList);
        if (r.mask & kPrint)
            cnprint::EchoUSap(r.out, sap, u, PcShown);
        if (r.mask & kDump)
            cnprint::DumpUSap(r.out, sap, u);
        // The order of the tests matters: in a parse-only run the send is never called.
        if (!r.parseOnly() && !Lib(r, SccpSetUSapCfg((uint32_t)r.board, &u, (uint16_t)sap), "SccpSetUSapCfg()"))
            return false;
        return true;
    });
}

// An outgoing global title's digits: false (fatal for the section) when they are missing or do
// not convert.
bool OutgoingTitle(Run &r, const char *S, long at, SccpMgmtAddr *a)
{
    // Fills the digits, their byte length and the two fields that describe an odd or even count.
    // It gives no fatal error itself; false tells Addresses() to report one.
    char s[CFG_STRING_LEN];
    if (Get(r, S, "GL_TITLE", CFG_STRING, s, at) != 1)
        return false;
    std::string t = s;
    if (t.size() > 64) {
        r.say(kWarn, cfgWhere(), "Warning, %s definition %s is too long, truncating to first %d characters.\n",
              S, "GL_TITLE", 64);
        t.resize(64);
    }
    uint32_t digits = 0;
    if (SccpAsciiNumToBcd(t.c_str(), a->digits.bcd, sizeof a->digits.bcd, &digits) != 0) {
        r.say(kWarn, cfgWhere(), "Warning, %s definition %s contains invalid digits, definition ignored.\n",
              S, "GL_TITLE");
        return false;
    }
    // All three fields come from one count. Five digits give length 3, oddEven 1 and encSch 1; six
    // give length 3, oddEven 0 and encSch 2.
    a->digits.length = (uint8_t)((digits + 1) / 2);
    a->oddEven = digits % 2;
    a->encSch = digits % 2 ? 1 : 2;
    return true;
}

void Addresses(Run &r)
{
    char digits[CFG_STRING_LEN];
    uint32_t count = 0;
    Sections(r, "ADDRESS", CFG_STRING, digits, nullptr, [&](long at, const char *S, const char *where) {
        // The count goes up for each ADDRESS section, so one skipped later for bad digits has
        // still used up a place.
        if (++count > r.maxAddrs) {
            r.say(kWarn, where, "Warning, %s exceeds maximum [%u], section ignored.\n", S, r.maxAddrs);
            return true;
        }
        uint8_t bcd[SCCP_MGMT_BCD];
        // n must be declared before c, since the call that initialises c writes the digit count
        // into it.
        uint32_t n = 0, c = SccpAsciiNumToBcd(digits, bcd, sizeof bcd, &n);
        // Too many digits is told apart from invalid ones only for the message; the section is
        // skipped either way, and no fatal error is raised.
        if (c == SCCP_BUFLEN) {
            r.say(kWarn, where, "Warning, %s exceeds %d characters, section ignored.\n", S, 64);
            return true;
        }
        if (c != 0) {
            r.say(kWarn, where, "Warning, %s contains invalid digits, section ignored.\n", S);
            return true;
        }
        SccpAddrMapCfg m;
        memset(&m, 0, sizeof m);
        if (!Lib(r, SccpInitAddrCfg(&m, bcd, (uint8_t)((n + 1) / 2)), "SccpInitAddrCfg()"))
            return false;
        SccpMgmtAddr &a = m.addr;
        bool repl = false;
        if (Bool(r, S, "REPLACE_GLT", &repl, at))
            m.replGt = repl;
        int v = 2;
        Named(r, S, "SWITCH_TYPE", at, kItuAnsi, &v, 2, "ANSI");
        a.swType = (uint16_t)v;
        v = 1;
        Named(r, S, "ROUTING_IND", at, kRouting, &v, 1, "PC_SSN");
        a.rtgInd = (uint8_t)v;
        v = 1;
        Named(r, S, "NI_IND", at, kNi, &v, 1, "NATIONAL");
        a.niInd = (uint8_t)v;
        uint32_t u;
        if (Get(r, S, "SSN", CFG_INT, &u, at) == 1) {
            if (u <= 255)
                a.ssnInd = 1, a.ssn = (uint8_t)u;
            else
                r.say(kWarn, cfgWhere(), "Warning, %s definition %s %lu is out of range, definition ignored.\n",
                      S, "SSN", (unsigned long)u);
        }
        if (Get(r, S, "DPC", CFG_PC, &u, at) == 1 && PcValue(r, S, "DPC", u))
            a.pcInd = 1, a.pc = u;
        const char *const gtKws[] = {"GL_TITLE", "NAT_ADDR", "NUM_PLAN", "TRANS_TYPE"};
        // lines that do not apply: their warning (a value that does not convert: the syntax one)
        auto inapplicable = [&](const char *kw, const char *fmt, unsigned format) {
            char s[CFG_STRING_LEN];
            // The name is compared by content, not by pointer. Only the title is read as a string;
            // the other keywords are read as integers into the same buffer, whose contents are
            // never used.
            if (Get(r, S, kw, kw == std::string("GL_TITLE") ? CFG_STRING : CFG_INT, s, at) == 1)
                r.say(kWarn, cfgWhere(), fmt, S, kw, format);
        };
        if (!repl) {
            // The text for this case has no third conversion, so the format argument of 0 is
            // passed but not printed.
            for (const char *kw : {"GT_FORMAT", "GL_TITLE", "NAT_ADDR", "NUM_PLAN", "TRANS_TYPE"})
                inapplicable(kw, "Warning, %s definition %s is inapplicable when REPLACE_GLT is FALSE, definition ignored.\n", 0);
        } else {
            uint32_t f = 0;
            // The upper limit depends on the switch type, which is why swType is set first: 2 for
            // ANSI, 4 for ITU. An out-of-range value leaves the filler's format, and that value is
            // then used below.
            Ranged(r, S, "GT_FORMAT", a.format, 0, a.swType == 2 ? 2 : 4, at);
            f = a.format;
            if (f == 0) {
                for (const char *kw : gtKws)
                    inapplicable(kw, "Warning, %s definition %s is inapplicable for GT_FORMAT %u, definition ignored.\n", 0);
            } else {
                // Defaults for the title's attributes, set before the lines are read so that an
                // absent keyword leaves a defined value.
                a.natAddr = 3, a.numPlan = 1, a.tType = 0;
                if (!OutgoingTitle(r, S, at, &a)) {
                    // This marks the run as fatal but does not end the loop: later ADDRESS
                    // sections are still read and sent, and the run stops before the routes.
                    r.say(kFatal, where, "Error, %s GT_FORMAT %lu requires an outgoing global title, section ignored.\n",
                          S, (unsigned long)f);
                    return true; // the section skipped; the others of its kind still read
                }
                // ANSI format 1 takes the same attributes as ITU format 3, so eff decides which
                // keywords apply while f stays the number shown in warnings.
                unsigned eff = (a.swType == 2 && f == 1) ? 3 : f;
                // By effective format: 1 takes the nature of address only, 2 the translation type
                // only, 3 the translation type and numbering plan, and 4 all three.
                bool nat = eff == 1 || eff == 4, plan = eff >= 3, tt = eff >= 2;
                // Reads one attribute if the format uses it and otherwise warns about a line that
                // does not apply. On an out-of-range value the field is left alone, so dflt must
                // equal the default set above for the warning to be true.
                auto take = [&](const char *kw, bool applies, uint8_t &field, uint32_t hi, int dflt) {
                    if (!applies) {
                        inapplicable(kw, "Warning, %s definition %s is inapplicable for GT_FORMAT %u, definition ignored.\n", f);
                        return;
                    }
                    uint32_t x;
                    if (Get(r, S, kw, CFG_INT, &x, at) != 1)
                        return;
                    if (x > hi) {
                        r.say(kWarn, cfgWhere(), "Warning, %s definition %s %lu is out of range, defaulting to %d.\n",
                              S, kw, (unsigned long)x, dflt);
                        return;
                    }
                    field = (uint8_t)x;
                };
                take("NAT_ADDR", nat, a.natAddr, 4, 3);
                take("TRANS_TYPE", tt, a.tType, 255, 0);
                take("NUM_PLAN", plan, a.numPlan, 15, 1);
                if (eff != f)
                    a.format = (uint8_t)f; // connmgr sends ANSI format 1 as 3
            }
        }
        if (r.mask & kPrint)
            cnprint::EchoAddr(r.out, digits, m, PcShown);
        if (r.mask & kDump)
            cnprint::DumpAddr(r.out, digits, m);
        if (!r.parseOnly() && !Lib(r, SccpSetAddrCfg((uint32_t)r.board, &m), "SccpSetAddrCfg()"))
            return false;
        return true;
    });
}

void Routes(Run &r)
{
    uint32_t dpc = 0, count = 0;
    Sections(r, "ROUTE", CFG_PC, &dpc, "SSN", [&](long at, const char *S, const char *where) {
        // The range is tested before the counter goes up, so a route with a bad point code does
        // not use up one of the MAX_ROUTES places.
        if (dpc < 1 || dpc > kPcMax) {
            r.say(kWarn, where, "Warning, %s out of range, section ignored.\n", S);
            return true;
        }
        if (++count > r.maxRtes) {
            r.say(kWarn, where, "Warning, %s exceeds maximum [%u], section ignored.\n", S, r.maxRtes);
            return true;
        }
        SccpRouteCfg rt;
        memset(&rt, 0, sizeof rt);
        if (!Lib(r, SccpInitRteCfg(&rt, dpc), "SccpInitRteCfg()"))
            return false;
        int v;
        // v has no preset here because it is used only when Named() returns true; without the
        // keyword the filler's switch type stays.
        if (Named(r, S, "SWITCH_TYPE", at, kItuAnsi, &v, 2, "ANSI"))
            rt.swType = (uint16_t)v;
        uint8_t flags = 0; // each section starts with both clear
        bool b;
        if (Bool(r, S, "ADJACENT", &b, at))
            flags = b ? flags | 0x08 : flags & ~0x08;
        if (Bool(r, S, "TRANSLATOR", &b, at))
            flags = b ? flags | 0x04 : flags & ~0x04;
        char s[CFG_STRING_LEN];
        // Read without Named() because an unknown name is not an error here: it gives 4, without a
        // warning. An absent keyword keeps the filler's value.
        if (Get(r, S, "SSF", CFG_STRING, s, at) == 1)
            rt.ssf = Lookup(kSsf, s, &v) ? (uint8_t)v : 4;
        uint32_t pc;
        Lines(r, S, "ALT_OPC", CFG_PC, &pc, at, [&](bool ok, const char *w) {
            if (!ok)
                return true;
            if (rt.numAltOpc >= SCCP_MGMT_LIST) {
                r.say(kWarn, w, "Warning, %s definition %s %s exceeds maximum [%u], definition ignored.\n",
                      S, "ALT_OPC", r.pc(pc), SCCP_MGMT_LIST);
                return true;
            }
            if (PcValue(r, S, "ALT_OPC", pc)) {
                uint8_t keep = rt.altOpc[rt.numAltOpc].status;
                rt.altOpc[rt.numAltOpc].opc = pc;
                rt.altOpc[rt.numAltOpc++].status = keep;
            }
            return true;
        });
        if (Get(r, S, "BACKUP_PC", CFG_PC, &pc, at) == 1 && PcValue(r, S, "BACKUP_PC", pc))
            rt.bkupPcInd = 1, rt.bkupPc = pc;
        // With no alternate OPC the loop still runs once, so entry 0 carries the flags. Clearing
        // 0x0C, which is 0x08 and 0x04 together, before adding them keeps the other status bits.
        // This must come after the ALT_OPC lines, when the number of entries is known.
        for (uint8_t k = 0; k < (rt.numAltOpc ? rt.numAltOpc : 1); k++)
            rt.altOpc[k].status = (uint8_t)((rt.altOpc[k].status & ~0x0C) | flags);
        // subsystems, each a subsection
        long pos = at;
        uint32_t ssn;
        for (;;) {
            long next = 0;
            int got = Get(r, S, "SSN", CFG_INT, &ssn, pos, &next);
            if (got == 0)
                break;
            std::string sub = std::string(S) + " SSN " + (got == 1 ? std::to_string(ssn) : "?");
            std::string subWhere = cfgWhere();
            long subEnd = cfgFindKeyword("END", CFG_INT, nullptr, next);
            if (subEnd <= 0) {
                r.say(kFatal, subWhere.c_str(), "Error, %s is missing an END statement.\n", sub.c_str());
                return false;
            }
            // Moved on before any of the checks, so each continue below goes to the next subsystem
            // and not back to the same one.
            pos = subEnd;
            if (got != 1)
                continue;
            if (ssn > 255) {
                r.say(kWarn, subWhere.c_str(), "Warning, %s out of range, section ignored.\n", sub.c_str());
                continue;
            }
            if (rt.numSsns >= SCCP_MGMT_LIST) {
                r.say(kWarn, subWhere.c_str(), "Warning, %s exceeds maximum [%u], section ignored.\n",
                      sub.c_str(), SCCP_MGMT_LIST);
                continue;
            }
            // The entry is claimed only after all checks have passed. From here on the lookups
            // start at next, inside the subsection, and not at the start of the route.
            SccpSsnCfg &e = rt.ssnList[rt.numSsns++];
            const char *SS = sub.c_str();
            // A subsystem has no switch type keyword of its own and takes the route's, so the
            // route's SWITCH_TYPE must already be settled.
            e.swType = rt.swType;
            e.ssn = (uint8_t)ssn;
            if (Bool(r, SS, "SSN_SNR", &b, next) && b)
                e.status |= 0x10;
            if (Bool(r, SS, "SSN_ACC", &b, next) && b)
                e.status |= 0x01;
            if (Get(r, SS, "SSN_BPC", CFG_PC, &pc, next) == 1 && PcValue(r, SS, "SSN_BPC", pc))
                e.bkupPcInd = 1, e.bkupPc = pc;
            Ranged(r, SS, "SSN_UP_ON_RESUME", e.upOnResume, 0, 1, next);
            ConcPcs(r, SS, next, &e.numConPc, e.conPcList);
        }
        if (r.mask & kPrint)
            cnprint::EchoRoute(r.out, rt, PcShown);
        if (r.mask & kDump)
            cnprint::DumpRoute(r.out, rt);
        if (!r.parseOnly() && !Lib(r, SccpSetRteCfg((uint32_t)r.board, &rt), "SccpSetRteCfg()"))
            return false;
        return true;
    });
}

void NSaps(Run &r)
{
    uint32_t n = 0;
    Sections(r, "NSAP", CFG_INT, &n, nullptr, [&](long at, const char *S, const char *where) {
        if (n > Highest(r.maxNSaps)) {
            r.say(kWarn, where, "Warning, %s exceeds maximum [%u], section ignored.\n", S, r.maxNSaps);
            return true;
        }
        uint32_t nsap = n, dpc = 0;
        // The filler needs the point code as an argument, so it is read before anything else. As
        // with a missing global title, the run becomes fatal but the remaining NSAP sections are
        // still processed.
        if (Get(r, S, "DPC", CFG_PC, &dpc, at) != 1) {
            r.say(kFatal, where, "Error, %s requires a DPC, section ignored.\n", S);
            return true;
        }
        int sw = 2;
        Named(r, S, "SWITCH_TYPE", at, kItuAnsi, &sw, 2, "ANSI");
        SccpNSapCfg c;
        memset(&c, 0, sizeof c);
        if (!Lib(r, SccpInitNSapCfg(&c, (uint16_t)nsap, dpc, (uint16_t)sw), "SccpInitNSapCfg()"))
            return false;
        uint32_t len;
        // Besides the record, this sets the display kind, so messages and the echo of this NSAP
        // use its own length. Without the keyword the filler's length and the current display kind
        // stay.
        if (Get(r, S, "DPC_LEN", CFG_INT, &len, at) == 1) {
            if (len == 14)
                c.dpcLen = 0, r.pcKind = 0;
            else if (len == 24)
                c.dpcLen = 1, r.pcKind = 1;
            else
                r.say(kWarn, cfgWhere(), "Warning, %s definition DPC_LEN %lu ignored, value must be 14 or 24.\n",
                      S, (unsigned long)len);
        }
        // The point code can only be checked once its length is known: up to 0x3FFF (16383) for 14
        // bits, 0xFFFFFF for 24. Any other dpcLen gives a limit of 0, which rejects every point
        // code.
        uint32_t hi = c.dpcLen == 1 ? kPcMax : c.dpcLen == 0 ? 0x3FFF : 0;
        if (dpc < 1 || dpc > hi) {
            r.say(kWarn, where, "Warning, %s definition %s %s is out of range, definition ignored.\n", S,
                  "DPC", r.pc(dpc));
            r.say(kFatal, where, "Error, %s requires a DPC, section ignored.\n", S);
            return true;
        }
        Ranged(r, S, "MSG_LEN", c.maxMsgLen, 32, 1500, at);
        Ranged(r, S, "TXQ_THRESH", c.txQThr, 0, 32766, at);
        Masks(r, S, at, &c.useMsk, c.addrMsk);
        Ranged(r, S, "MAX_HOPS", c.hopCnt, 1, 15, at);
        int ssf;
        // No default name is given, so an unknown SSF is ignored with a warning and the filler's
        // value stays.
        if (Named(r, S, "SSF", at, kSsf, &ssf, 0, nullptr))
            c.ssf = (uint8_t)ssf;
        Ranged(r, S, "SCCP_NI_IND", c.niInd, 0, 1, at);
        if (r.mask & kPrint)
            cnprint::EchoNSap(r.out, nsap, c, PcShown);
        if (r.mask & kDump)
            cnprint::DumpNSap(r.out, nsap, c);
        if (!r.parseOnly() && !Lib(r, SccpSetNSapCfg((uint32_t)r.board, &c, (uint16_t)nsap), "SccpSetNSapCfg()"))
            return false;
        return true;
    });
}

const char kUsage[] = "\nUsage: connsetup [ -d[mask]] [ -b <board number> ] [-f <filename>]\n";

// The command line as the tool has always read it: an argument is an option when it starts with
// '-' and names b, d or f after it; the letter right after the '-' picks the option.
bool Parse(Run &r, int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // The letters may stand anywhere after the dash. "-xd" therefore passes this test, but its
        // first letter is x, so it has no effect.
        if (a[0] != '-' || strpbrk(a + 1, "bBdDfF") == nullptr)
            return false;
        // Setting bit 0x20 turns an ASCII capital into its small letter, so -B and -b are the same
        // option.
        char o = (char)(a[1] | 0x20);
        const char *val = a[1] != 0 ? a + 2 : a + 1;
        if (o == 'd') {
            // The mask is optional: "-d 3" takes the next argument, while in "-d -b 2" the dash
            // shows that it is another option and -d keeps its default of 1, the echo.
            if (*val == 0 && i + 1 < argc && argv[i + 1][0] != '-')
                val = argv[++i];
            uint32_t m = 1;
            if (*val != 0) {
                char *e = nullptr;
                // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal, so "0x201"
                // asks for an echo without sending. Anything left behind the number is a usage
                // error.
                m = (uint32_t)strtoul(val, &e, 0);
                if (e == val || *e != 0)
                    return false;
            }
            // Repeated options add up: -d1 -d2 gives 3.
            r.mask |= m;
            continue;
        }
        if (o != 'b' && o != 'f')
            continue; // any other letter: accepted, nothing done
        if (*val == 0) {
            if (i + 1 >= argc)
                return false;
            val = argv[++i];
        }
        if (o == 'b') {
            short b = 0;
            char tail = 0;
            // The extra %c catches trailing characters: "2" converts one item and is accepted,
            // "2x" converts two and is refused.
            if (sscanf(val, "%hi%c", &b, &tail) != 1)
                return false;
            r.board = b;
        } else {
            // File names are cut to 79 characters without a message.
            r.file.assign(val, strnlen(val, 79));
        }
    }
    return true;
}

} // namespace

int ConnsetupMain(int argc, char **argv, const ConnsetupIo &io)
{
    Run r;
    r.out = io.out;
    r.err = io.err;
    gRun = &r;
    // Clears gRun on each way out of the function, since it points to a local object that is gone
    // afterwards.
    struct Unset {
        ~Unset() { gRun = nullptr; }
    } unset;
    cfgTrace = 0;
    if (!Parse(r, argc, argv)) {
        fprintf(r.err, "%s", kUsage);
        return 2;
    }
    if (r.board < 1 || r.board > (int)kBoardMax) {
        fprintf(r.err, "Error, board number must be between 1 and %d inclusive.\n", kBoardMax);
        return 2;
    }
    fprintf(r.out, "\nQZ Series SCCP Configuration Utility   Version %s %s\n", "8.1", __DATE__);
    if (r.mask & kPrint)
        fprintf(r.out, "    Board number:       %d\n    Configuration file: %s\n\n", r.board, r.file.c_str());
    cfgTrace = (r.mask & kTrace) ? 1 : 0;
    bSccpMgmtDebug = (r.mask & kLibDebug) ? 1 : 0;
    // A parse-only run makes neither this call nor the closing one. If it fails, the run ends here
    // without SccpMgmtTerm(), as nothing was opened.
    if (!r.parseOnly() && !Lib(r, SccpMgmtInit((uint32_t)r.board, kSrcCh, 0), "SccpMgmtInit()"))
        return 2;
    fprintf(r.out, "--- Reading file %s\n", r.file.c_str());
    cfgSetStreams(r.out, r.err);
    if (cfgOpen(r.file.c_str()) != 0) {
        r.result |= kFatal;
    } else {
        // The order is a dependency. General() supplies the limits that the sections are checked
        // against, and the pre-pass supplies the display kind, so neither can move behind the
        // sections.
        void (*const kinds[])(Run &) = {General, PcLenPrePass, UserSaps, Addresses, Routes, NSaps};
        for (auto k : kinds) {
            // Tested between kinds, so a fatal error in one section does not by itself stop its
            // own kind; that is up to the section's body and to Sections().
            if (r.fatal())
                break;
            k(r);
        }
        cfgClose();
    }
    // Runs after a fatal error too, because the initialisation succeeded and has to be undone. A
    // failure here is itself fatal and changes the exit code.
    if (!r.parseOnly())
        Lib(r, SccpMgmtTerm((uint32_t)r.board), "SccpMgmtTerm()");
    return r.fatal() ? 2 : (r.result & kWarn) ? 1 : 0;
}
