// qzconfig's trunk commands: the E1, T1 and J1 option blocks the console keeps, their display and
// setting, and the trunk configuration that carries them.
#include <ctype.h>
#include <string.h>

#include <string>

#include "qzc.h"
#include "qzc_names.h"
#include "qzc_send.h"
#include "qzswiapi/qzswiapi.h"

namespace qzc {

namespace {

// A bit option (max 0: `mask` is its bit) or a value option (0..max in its byte).
struct Option {
    // Apply lowers the typed name before comparing, so names here must be in lower case to be
    // found.
    const char *name;
    // Index into the kept option block. The tables use 8 and above, because Configure overwrites
    // bytes 0 to 7.
    uint8_t byte;
    uint8_t mask;
    // Also the largest value Apply accepts, at most 255 since it is stored in one byte. Zero
    // cannot serve as a value limit because it marks a bit option.
    uint8_t max;
};

// The table order is the order of display. Bit options sharing a byte must have different masks,
// or setting one would change the other.
const Option kE1Options[] = {
    {"exze", 8, 0x01, 0},   {"alm", 8, 0x02, 0},   {"sa6sy", 8, 0x04, 0}, {"extiw", 8, 0x08, 0},
    {"axra", 9, 0x01, 0},   {"crci", 9, 0x02, 0},  {"xcrci", 9, 0x04, 0}, {"dcoxc", 9, 0x08, 0},
    {"almf", 9, 0x10, 0},   {"axs", 9, 0x20, 0},   {"ebp", 9, 0x40, 0},   {"dais", 10, 0x01, 0},
    {"daxlt", 10, 0x02, 0}, {"dxja", 10, 0x04, 0}, {"dcf", 10, 0x08, 0},  {"cmipre", 10, 0x10, 0},
    {"afr", 10, 0x20, 0},   {"xsis", 11, 0x01, 0}, {"xsif", 11, 0x02, 0}, {"xs13", 11, 0x04, 0},
    {"xs15", 11, 0x08, 0},  {"swd", 13, 0x01, 0},  {"asy4", 13, 0x02, 0}, {"eqon", 18, 0x01, 0},
    {"rlm", 18, 0x02, 0},   {"clos", 18, 0x04, 0}, {"scf", 18, 0x08, 0},
    {"xp0", 14, 0, 31},     {"xp1", 15, 0, 31},    {"xp2", 16, 0, 31},    {"xp3", 17, 0, 31},
    {"ril", 19, 0, 7},      {"slt", 20, 0, 3},     {"pcd", 21, 0, 255},   {"pcr", 22, 0, 255},
    {"xy", 12, 0, 31},      {"idle", 25, 0, 255},
};

// Serves both T1 and J1, so a change here alters the options of both.
const Option kT1Options[] = {
    {"exze", 8, 0x01, 0},   {"sraf", 8, 0x02, 0},  {"ais3", 8, 0x04, 0},   {"ssc2", 8, 0x08, 0},
    {"rram", 8, 0x10, 0},   {"los1", 8, 0x20, 0},  {"sjr", 8, 0x40, 0},    {"axra", 9, 0x01, 0},
    {"crci", 9, 0x02, 0},   {"xcrci", 9, 0x04, 0}, {"dcoxc", 9, 0x08, 0},  {"dais", 10, 0x01, 0},
    {"daxlt", 10, 0x02, 0}, {"dxja", 10, 0x04, 0}, {"dcf", 10, 0x08, 0},   {"cmipre", 10, 0x10, 0},
    {"crc", 10, 0x40, 0},   {"eqon", 18, 0x01, 0}, {"rlm", 18, 0x02, 0},   {"clos", 18, 0x04, 0},
    {"scf", 18, 0x08, 0},   {"mfbs", 18, 0x10, 0}, {"mcsp", 23, 0x01, 0},  {"ssp", 23, 0x02, 0},
    {"xp0", 14, 0, 31},     {"xp1", 15, 0, 31},    {"xp2", 16, 0, 31},     {"xp3", 17, 0, 31},
    {"ril", 19, 0, 7},      {"slt", 20, 0, 3},     {"pcd", 21, 0, 255},    {"pcr", 22, 0, 255},
    {"xy", 12, 0, 31},      {"ssc", 24, 0, 3},     {"idle", 25, 0, 255},
};

// What sets one trunk type apart. Kept and Defaults recognise a kind by its address, so pass these
// objects by reference; a copy would be taken for J1.
struct Kind {
    const char *title;
    const Option *options;
    size_t n;
    uint32_t device;               // of the trunk configuration
    const Keywords *framing, *encoding;
    // When true, the configuration command has a line build out operand before the master, which
    // moves the master from token 4 to token 5.
    bool buildOut;
    const char *handler;
};

const Kind kE1 = {"E1", kE1Options, sizeof kE1Options / sizeof kE1Options[0], 1, &kE1Framing,
                  &kE1Encoding, false, "swi_cmd_e1cfg"};
const Kind kT1 = {"T1", kT1Options, sizeof kT1Options / sizeof kT1Options[0], 0, &kT1Framing,
                  &kT1Encoding, true, "swi_cmd_t1cfg"};
// J1 shares the T1 options and keywords, but has its own device code, kept block and defaults.
const Kind kJ1 = {"J1", kT1Options, sizeof kT1Options / sizeof kT1Options[0], 160, &kT1Framing,
                  &kT1Encoding, true, "swi_cmd_j1cfg"};

// Returns the console's own block, not a copy, so writing through the pointer changes the stored
// options.
uint8_t *Kept(Console &c, const Kind &k)
{
    return &k == &kE1 ? c.e1 : &k == &kT1 ? c.t1 : c.j1;
}

// The whole block is cleared first, then the values common to all kinds are set, then those of the
// kind.
void Defaults(const Kind &k, uint8_t *b)
{
    memset(b, 0, kOptionBlock);
    // These are xp0 to xp3. 0xFF lies above the 31 that Apply accepts, so once one is changed only
    // reset brings the default back.
    b[14] = b[15] = b[16] = b[17] = 0xFF;
    b[19] = 2, b[20] = 2, b[21] = 0x0A, b[22] = 0x15, b[25] = 0x55;
    // In terms of the table, E1 starts with alm and extiw on in byte 8; 0x71 in byte 9 is axra,
    // almf, axs and ebp. J1 starts with sjr on and ssc at 3.
    if (&k == &kE1)
        b[8] = 0x0A, b[9] = 0x71, b[11] = 0x0F, b[12] = 0x1F;
    else if (&k == &kT1)
        b[9] = 0x11, b[24] = 0;
    else
        b[8] = 0x40, b[24] = 3;
}

// Cells are padded to a fixed width, which would otherwise leave blanks at the end of each line.
void Trim(std::string *s)
{
    while (!s->empty() && s->back() == ' ')
        s->pop_back();
}

// Goes through the table twice, first for the bit options and then for the values, each pass
// skipping the other sort.
void ShowOptions(Console &c, const Kind &k)
{
    const uint8_t *b = Kept(c, k);
    Say(c, "Currently stored %s optional parameters:", k.title);
    Say(c, "%s", "");
    Say(c, "BIT OPTIONS:");
    std::string line = "  ";
    unsigned on = 0;
    char cell[32];
    for (size_t i = 0; i < k.n; i++) {
        const Option &o = k.options[i];
        if (o.max != 0)
            continue;
        // Each cell is eight characters, a ! marking an option that is off: crci off shows as
        // "!crci" padded with blanks.
        snprintf(cell, sizeof cell, "%c%-7s", (b[o.byte] & o.mask) != 0 ? ' ' : '!', o.name);
        line += cell;
        if (++on % 8 == 0) {
            Trim(&line);
            Say(c, "%s", line.c_str());
            line = "  ";
        }
    }
    // Prints an unfinished last line. E1 has 27 bit options, leaving three here; T1 has 24, which
    // fill three lines exactly, and without this test an empty line would follow.
    if (on % 8 != 0) {
        Trim(&line);
        Say(c, "%s", line.c_str());
    }
    Say(c, "%s", "");
    Say(c, "VALUES:");
    line = "  ";
    on = 0;
    for (size_t i = 0; i < k.n; i++) {
        const Option &o = k.options[i];
        if (o.max == 0)
            continue;
        char value[24];
        // Formatted in two steps so that the padding covers the name and value together: "xp0=$FF"
        // is widened to 11 characters.
        snprintf(value, sizeof value, "%s=$%02X", o.name, b[o.byte]);
        snprintf(cell, sizeof cell, "%-11s", value);
        line += cell;
        if (++on % 4 == 0) {
            Trim(&line);
            Say(c, "%s", line.c_str());
            line = "  ";
        }
    }
    if (on % 4 != 0) {
        Trim(&line);
        Say(c, "%s", line.c_str());
    }
}

// One option token applied; false (told) when it is refused.
bool Apply(Console &c, const Kind &k, const Token &t)
{
    char name[kMaxTokenText + 1];
    size_t n = strlen(t.text);
    // Running up to and including n copies the terminator as well.
    for (size_t i = 0; i <= n; i++)
        name[i] = static_cast<char>(tolower(static_cast<unsigned char>(t.text[i])));
    bool clear = name[0] == '!';
    const char *bare = clear ? name + 1 : name;
    // Puts back the defaults of this kind only. "!reset" is not taken here and ends as an unknown
    // option, as no table has that name.
    if (strcmp(bare, "reset") == 0 && !clear) {
        Defaults(k, Kept(c, k));
        return true;
    }
    const Option *o = nullptr;
    for (size_t i = 0; i < k.n && o == nullptr; i++)
        if (strcmp(k.options[i].name, bare) == 0)
            o = &k.options[i];
    if (o == nullptr) {
        Fail(c, "ERROR: Unknown option (%s)", name);
        return false;
    }
    uint8_t *b = Kept(c, k);
    if (o->max == 0) {
        // A bit option must be a bare word, with or without !, so a form such as crci=1 is
        // refused.
        if (t.kind != kWord) {
            Fail(c, "ERROR: invalid option type [$%X] for %s", static_cast<unsigned>(t.kind), bare);
            return false;
        }
        // Only the option's own bit changes: clearing crci (0x02) in 0x13 leaves 0x11.
        if (clear)
            b[o->byte] = static_cast<uint8_t>(b[o->byte] & ~o->mask);
        else
            b[o->byte] = static_cast<uint8_t>(b[o->byte] | o->mask);
        return true;
    }
    // A value option needs name=value with a wholly numeric value; the bare name and the ! form
    // are refused.
    if (t.kind != kNamed || clear || !t.whole) {
        Fail(c, "ERROR: expecting %s=<value> [0..$%X]", bare, o->max);
        return false;
    }
    // Compared before narrowing to a byte, so a large value cannot wrap into range. slt=4 is
    // refused, its limit being 3.
    if (t.value > o->max) {
        Fail(c, "ERROR: Option %s value ($%X) out of range [0..$%X]", bare, t.value, o->max);
        return false;
    }
    b[o->byte] = static_cast<uint8_t>(t.value);
    return true;
}

void Options(Console &c, const Kind &k)
{
    if (c.nTok == 1) {
        ShowOptions(c, k);
        return;
    }
    // Stops at the first refused option, but those before it stay applied: with "crci bogus ebp",
    // crci is set and ebp is not reached.
    for (unsigned i = 1; i < c.nTok; i++)
        if (!Apply(c, k, c.tok[i]))
            return;
}

// Checks all operands, then sends the kept options with the operands laid over the first bytes.
// The kept block itself is not changed.
void Configure(Console &c, const Kind &k)
{
    uint32_t trunk = c.tok[1].value;
    if (c.tok[1].kind != kNumber || !c.tok[1].whole || trunk == 0 || trunk > 255) {
        Fail(c, "Error: Expecting trunk number as first parameter");
        return;
    }
    // The build out stays 0 for a kind without that operand.
    uint32_t framing, encoding, buildOut = 0, master;
    if (!Match(c, *k.framing, c.tok[2].text, "<framing>", &framing) ||
        !Match(c, *k.encoding, c.tok[3].text, "<encoding>", &encoding))
        return;
    unsigned m = 4;
    if (k.buildOut) {
        const Token &t = c.tok[4];
        if (t.kind != kNumber || !t.whole || t.value > 3) {
            Fail(c, "Error: Expecting line build out value of 0..3");
            return;
        }
        buildOut = t.value;
        m = 5;
    }
    if (!Match(c, kLoopMaster, c.tok[m].text, "<master>", &master))
        return;
    uint8_t data[kOptionBlock];
    // The order matters: copy the kept block, clear its first eight bytes, then fill in the
    // operands. Bytes 3, 4, 6 and 7 stay 0, and the options from byte 8 on go out as stored.
    memcpy(data, Kept(c, k), kOptionBlock);
    memset(data, 0, 8);
    data[0] = static_cast<uint8_t>(framing);
    data[1] = static_cast<uint8_t>(encoding);
    data[2] = static_cast<uint8_t>(buildOut);
    data[5] = static_cast<uint8_t>(master);
    swiwire::LocalStream a;
    // A trunk is addressed by its first local stream: trunk 1 gives 0, trunk 3 gives 8.
    a.localstream = (trunk - 1) * 4;
    a.deviceid = k.device;
    a.parameterid = 192;
    Send(c, "swiConfigLocalStream", k.handler, 19, [&](void *b, uint32_t n) {
        return qzswiConfigLocalStream(b, n, &a, data, kOptionBlock);
    });
}

} // namespace

// Must run before the first trunk command, since ShowOptions and Configure read the blocks without
// checking that they were filled.
void ResetOptions(Console &c)
{
    Defaults(kE1, c.e1);
    Defaults(kT1, c.t1);
    Defaults(kJ1, c.j1);
}

// The option commands change or show only the kept block; the board sees the options when the
// matching configuration command is sent.
void CmdE1Opt(Console &c) { Options(c, kE1); }
void CmdT1Opt(Console &c) { Options(c, kT1); }
void CmdJ1Opt(Console &c) { Options(c, kJ1); }
void CmdE1Cfg(Console &c) { Configure(c, kE1); }
void CmdT1Cfg(Console &c) { Configure(c, kT1); }
void CmdJ1Cfg(Console &c) { Configure(c, kJ1); }

} // namespace qzc
