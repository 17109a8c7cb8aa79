// qzconfig's command lines: the tokeniser, the command table, help and the dispatcher.
#include <ctype.h>
#include <string.h>

#include "qzc.h"

namespace qzc {

namespace {

// Turns one line of text into a call of a command handler. Dispatch copies the line and has
// Tokenise split it into c.tok, where a word also carries its row in the command table. The first
// token's row then decides between help, an argument-count error and the handler, which finds its
// arguments in c.tok. Those tokens stay in the Console between lines, so c.nTok must be checked,
// or guaranteed by the row's required count, before a token is read. Numeric does that check for
// number arguments.
constexpr int kHeader = 1, kCommand = 2;

// Dispatch relies on required, the least number of arguments after the command name, to protect
// handlers that index c.tok directly. Help reads params[0] and walks help without a null test, so
// a row without either uses an empty string and kNoHelp.
struct Row {
    const char *name;
    const char *params;
    int kind;
    unsigned required;
    Handler handler;
    const char *description;
    const char *const *help; // null-ended
};

// Reads c.tok[1] without looking at c.nTok; the row's required count of 1 is what guarantees that
// it exists.
void CmdCp(Console &c)
{
    uint32_t board;
    if (c.tok[1].kind != kNumber || !c.tok[1].whole) {
        Fail(c, "Error: Expecting <CP number>");
        return;
    }
    board = c.tok[1].value;
    // The range is checked on the full 32 bits before the cast to 16: 65537 would otherwise arrive
    // as board 1. The 32 in the message is fixed text and does not follow kMaxBoards.
    if (board < 1 || board > kMaxBoards) {
        Fail(c, "Error: board number must be 1..32");
        return;
    }
    OpenBoard(c, static_cast<uint16_t>(board));
}

void CmdQuit(Console &c)
{
    c.run = kQuit;
}

const char *const kNoHelp[] = {nullptr};
const char *const kCpHelp[] = {"  Later commands go to this board (1..32); its channel is opened on first use.",
                               nullptr};
const char *const kClockHelp[] = {
    "  <source>:       a|b|nr1|nr2|net|osc|mvip|hmvip|sc2|sc4|sc8|- (net: NET=<network>)",
    "  <outsigs>:      a|b|2|4|8|ab|a2|a4|a8|b2|b4|b8|ab2|ab4|ab8|-",
    "  <netref speed>: 8k|15m|20m|-",
    "  <fallback>:     as <source>; a fallback other than - turns auto fallback on", nullptr};
const char *const kNetrefHelp[] = {"  <outsigs>:      nr1|nr2|nr12|-",
                                   "  <netref speed>: 8k|15m|20m|- (8k when not given)", nullptr};
const char *const kTermHelp[] = {"  <bus>: h100|local (h, l)", nullptr};
const char *const kPortHelp[] = {
    "  <bus>:   h100|local|e1|t1|j1 (h, l, e, t, j); on every bus but h100 <stream> is a trunk",
    "  <slot>:  a time slot, first-last (a hyperchannel) or * (the whole trunk, HSL)",
    "  <speed>: 64|56|48 (64 when not given)", nullptr};
const char *const kSpeedHelp[] = {"  <speed>: 64|56|48", nullptr};
const char *const kE1CfgHelp[] = {"  <framing>: ccs|cas|ccscrc|cascrc", "  <encoding>: nozcs|hdb3",
                                  "  <master>: true|false",
                                  "  The stored E1 options (e1opt) go with it.", nullptr};
const char *const kT1CfgHelp[] = {"  <framing>: d4|f4|esf|f72", "  <encoding>: nozcs|b7zs|b8zs",
                                  "  <build-out>: 0..3", "  <master>: true|false",
                                  "  The stored options (t1opt, j1opt) go with it.", nullptr};
const char *const kOptHelp[] = {
    "  Without options: the stored options. A bit option sets its bit, !option clears it;",
    "  a value option is option=value; reset restores the defaults.", nullptr};

// Tokens hold indexes into this table, and List takes its title from row 0, so the header row must
// stay first. Names must be lower case, because Tokenise lower-cases a word before Lookup compares
// it, and must not begin with a non-zero decimal digit, which would make the token a number.
const Row kTable[] = {
    {"qzconfig", "", kHeader, 0, nullptr, "QZ Configuration Commands", kNoHelp},
    {"cp", "<CP number>", kCommand, 1, CmdCp, "Set target CP number (destination QZ board number)",
     kCpHelp},
    {"q", "", kCommand, 0, CmdQuit, "Quit the QZCONFIG utility", kNoHelp},
    {"caps", "", kCommand, 0, CmdCaps, "Query H.100/H.110 switch capabilities        [GetSwitchCaps]",
     kNoHelp},
    {"clock", "<source>[=<network>] <outsigs> [<netref speed> [<fallback>[=<network>]]]", kCommand, 2,
     CmdClock, "Set the H.100/H.110 clock registers          [ConfigBoardClock]", kClockHelp},
    {"netref", "<network> <outsigs> [<netref speed>]", kCommand, 2, CmdNetref,
     "Set the H.100/H.110 NETREF signal            [ConfigNetrefClock]", kNetrefHelp},
    {"getclock", "", kCommand, 0, CmdGetClock,
     "Get the current clocking configuation        [GetBoardClock]", kNoHelp},
    {"enable", "", kCommand, 0, CmdEnable, "Enable the H.100/H.110 switch                [EnableSwitch]",
     kNoHelp},
    {"disable", "", kCommand, 0, CmdDisable,
     "Disable the H.100/H.110 switch               [DisableSwitch]", kNoHelp},
    {"reset", "", kCommand, 0, CmdReset, "Reset the H.100/H.110 switch                 [ResetSwitch]",
     kNoHelp},
    {"status", "", kCommand, 0, CmdStatus,
     "Display the current status of the switch     [XGetStatus]", kNoHelp},
    {"connect", "<inbus> <instream> <inslot> <outbus> <outstream> <outslot>", kCommand, 6, CmdConnect,
     "Make half-duplex connection                  [MakeConnection]", kTermHelp},
    {"pattern", "<outbus> <outstream> <outslot> <pattern>", kCommand, 4, CmdPattern,
     "Issue repeating character pattern            [SendPattern]", kTermHelp},
    {"break", "<outbus> <outstream> <outslot>", kCommand, 3, CmdBreak,
     "Break half-duplex connection                 [DisableOutput]", kTermHelp},
    {"sample", "<inbus> <instream> <inslot>", kCommand, 3, CmdSample,
     "Display data sample from connection source   [SampleInput]", kTermHelp},
    {"query", "<outbus> <outstream> <outslot>", kCommand, 3, CmdQuery,
     "Query how output connection is configured    [GetOutputState]", kTermHelp},
    {"port", "<portnum> <bus> <stream> <slot>[-<max slot>] [<speed>]", kCommand, 4, CmdPort,
     "Make full-duplex connection                  [ConfigLocalTimeslot]", kPortHelp},
    {"speed", "<portnum> <speed>", kCommand, 2, CmdSpeed,
     "Adjust speed of local communications port    [ConfigLocalTimeslot]", kSpeedHelp},
    {"ports", "", kCommand, 0, CmdPorts,
     "Display all defined communications ports     [GetLocalStreamInfo]", kNoHelp},
    {"e1cfg", "<trunk> <framing> <encoding> <master>", kCommand, 4, CmdE1Cfg,
     "Configure trunk as E1 mode                   [XConfigCarrier]", kE1CfgHelp},
    {"t1cfg", "<trunk> <framing> <encoding> <build-out> <master>", kCommand, 5, CmdT1Cfg,
     "Configure trunk as T1 mode                   [XConfigCarrier]", kT1CfgHelp},
    {"j1cfg", "<trunk> <framing> <encoding> <build-out> <master>", kCommand, 5, CmdJ1Cfg,
     "Configure trunk as J1 mode                   [XConfigCarrier]", kT1CfgHelp},
    {"e1opt", "[<option> ...]", kCommand, 0, CmdE1Opt, "Set E1 configuration option", kOptHelp},
    {"t1opt", "[<option> ...]", kCommand, 0, CmdT1Opt, "Set T1 configuration option", kOptHelp},
    {"j1opt", "[<option> ...]", kCommand, 0, CmdJ1Opt, "Set J1 configuration option", kOptHelp},
};
constexpr int kRows = sizeof kTable / sizeof kTable[0];

// The kind test keeps a typed "qzconfig" from finding the header row, whose handler is null.
int Lookup(const char *word)
{
    for (int i = 0; i < kRows; i++)
        if (kTable[i].kind == kCommand && strcmp(kTable[i].name, word) == 0)
            return i;
    return -1;
}

void Help(Console &c, const Row &r)
{
    Say(c, "%s", "");
    Say(c, "%s", r.description);
    Say(c, "%s", "");
    if (r.params[0] != 0) {
        Say(c, "SYNTAX: %s %s", r.name, r.params);
        Say(c, "%s", "");
    }
    for (const char *const *h = r.help; *h != nullptr; h++)
        Say(c, "%s", *h);
    Say(c, "%s", "");
}

void List(Console &c)
{
    Say(c, "%s", "");
    Say(c, "%s", kTable[0].description);
    Say(c, "%s", "");
    for (const Row &r : kTable)
        if (r.kind == kCommand)
            Say(c, "%12.12s - %s", r.name, r.description);
    Say(c, "%s", "");
}

// "$" hexadecimal, "0x" hexadecimal, "%" binary, else decimal: the value of the leading digits;
// *whole when every character is one and the value fits 32 bits.
uint32_t ReadValue(const char *s, bool *whole)
{
    unsigned base = 10;
    if (s[0] == '$')
        base = 16, s++;
    else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        base = 16, s += 2;
    else if (s[0] == '%')
        base = 2, s++;
    // 64 bits leave room for one more digit before the limit test: at most 0xFFFFFFFF * 16 + 15.
    uint64_t v = 0;
    bool fits = true;
    const char *d = s;
    for (; *d != 0; d++) {
        int digit = isdigit(static_cast<unsigned char>(*d)) ? *d - '0'
                    : isxdigit(static_cast<unsigned char>(*d))
                        ? tolower(static_cast<unsigned char>(*d)) - 'a' + 10
                        : 99;
        // A character outside the base ends the number: "12ab" gives 12 and "8k" gives 8, both
        // with *whole false.
        if (digit >= static_cast<int>(base))
            break;
        v = v * base + static_cast<unsigned>(digit);
        // An oversized value is held at 0xFFFFFFFF, so further digits cannot wrap v; 4294967296
        // returns 0xFFFFFFFF with *whole false.
        if (v > 0xFFFFFFFFu)
            fits = false, v = 0xFFFFFFFFu;
    }
    *whole = d != s && *d == 0 && fits;
    return static_cast<uint32_t>(v);
}

} // namespace

unsigned CommandRows()
{
    unsigned n = 0;
    for (const Row &r : kTable)
        n += r.kind == kCommand;
    return n;
}

// Builds the tokens in a local array and copies them to c.tok only when the whole line is good; on
// a failure c.nTok stays 0 and the message has been given. Blank and comment lines return true
// with c.nTok 0, so a caller must test both.
bool Tokenise(Console &c, const char *line)
{
    c.nTok = 0;
    const char *p = line;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p == '#' || *p == '!')
        return true;
    Token toks[kMaxTokens];
    unsigned n = 0;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == 0)
            break;
        const char *start = p;
        while (*p != 0 && *p != ' ' && *p != '\t')
            p++;
        size_t len = static_cast<size_t>(p - start);
        if (len > kMaxTokenText) {
            Fail(c, "ERROR: Token too long [%.*s]", static_cast<int>(kMaxTokenText), start);
            return false;
        }
        if (n == kMaxTokens) {
            Fail(c, "ERROR: Too many tokens (at most %u)", kMaxTokens);
            return false;
        }
        Token &t = toks[n++];
        memcpy(t.text, start, len);
        t.text[len] = 0;
        char *eq = strchr(t.text, '=');
        // "net=2" becomes text "net" with value 2. Only the first = splits, the name keeps its
        // case, and such a token is not looked up in the table, so "cp=3" is refused as a command.
        if (eq != nullptr) {
            *eq = 0;
            t.kind = kNamed;
            t.value = ReadValue(eq + 1, &t.whole);
            continue;
        }
        t.value = ReadValue(t.text, &t.whole);
        bool zeros = t.text[strspn(t.text, "0")] == 0;
        // A leading number makes a token a number even when other characters follow, so "8k" is a
        // kNumber with whole false, while "a8" reads as 0 and is a word. The zeros test keeps "0"
        // and "00" numbers although their value is 0 too.
        t.kind = t.value == 0 && !zeros ? kWord : kNumber;
        if (t.kind == kWord) {
            for (char *q = t.text; *q != 0; q++)
                *q = static_cast<char>(tolower(static_cast<unsigned char>(*q)));
            t.row = Lookup(t.text);
        }
    }
    for (unsigned i = 0; i < n; i++)
        c.tok[i] = toks[i];
    c.nTok = n;
    return true;
}

void Dispatch(Console &c, const char *line)
{
    c.pending.func = 0;
    c.pending.count = 0;
    char b[kFileLine + 1];
    snprintf(b, sizeof b, "%s", line);
    b[strcspn(b, "\r\n")] = 0;
    // The order matters: c.nTok describes this line only once Tokenise has run. A line that fails
    // there has already been reported.
    if (b[0] == 0 || !Tokenise(c, b) || c.nTok == 0)
        return;
    const Token &first = c.tok[0];
    if (first.kind == kWord && first.row >= 0) {
        const Row &r = kTable[first.row];
        // Help comes before the count test so that "connect ?" explains the command instead of
        // failing for want of six arguments. The count includes the command name: port needs 4
        // arguments, so 5 tokens.
        if (c.nTok > 1 && strcmp(c.tok[1].text, "?") == 0)
            Help(c, r);
        else if (c.nTok < r.required + 1)
            Fail(c, "ERROR: Expecting: %s %s", r.name, r.params);
        else
            r.handler(c);
        return;
    }
    if (strcmp(first.text, "?") != 0) {
        Fail(c, "[%s] Invalid command. Type \"?\" for command list.", first.text);
        return;
    }
    // "? clock" explains one command; a lone "?", or one followed by an unknown word, lists them
    // all.
    if (c.nTok > 1 && c.tok[1].kind == kWord && c.tok[1].row >= 0)
        Help(c, kTable[c.tok[1].row]);
    else
        List(c);
}

bool Numeric(Console &c, unsigned i, const char *what, uint32_t *v)
{
    // The index test comes first, since a token past c.nTok may be left from an earlier line.
    // Requiring whole refuses "8k" and numbers above 32 bits; on failure *v is left alone.
    if (i >= c.nTok || c.tok[i].kind != kNumber || !c.tok[i].whole) {
        Fail(c, "ERROR: Expecting numeric %s [%s]", what, i < c.nTok ? c.tok[i].text : "");
        return false;
    }
    *v = c.tok[i].value;
    return true;
}

} // namespace qzc
