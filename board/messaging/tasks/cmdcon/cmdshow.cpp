// Value maps, completion codes, syntax errors and table-driven structure display.
#include <string.h>

#include "cmdint.h"
#include "rko/fmt.h"
#include "rko/klog.h"

// Row order matters. A row with a null name heads a group and the rows below belong to it; a null
// description ends the table. For 0x01000003, cmdShowCcode prints "ERROR TYPE: memory region
// error" and then the SCCMRG_MEM_FULL line.
extern "C" const CMD_CCODE ccode_map[] = {
    {0x01000000, nullptr, "memory region error"},
    {0x01000001, "SCCMGR_NOT_SUPPORTED", "type not supported"},
    {0x01000002, "SCCMRG_INVALID_ARG", "invalid argument provided"},
    {0x01000003, "SCCMRG_MEM_FULL", "insufficient free memory"},
    {0x01000004, "SCCMRG_NOT_ALLOCED", "memory region not currently allocated"},
    {0x01000005, "SCCMRG_NOT_OWNER", "current task not owner of region"},
    {0, nullptr, nullptr},
};

namespace {

constexpr UINT32 kMatchMax = 256;
constexpr UINT32 kMaxMapRows = 4096;     // a map without its end row is never read further
// Bounds the walk over field rows and also the walk over command rows in cmdShowExpect.
constexpr UINT32 kMaxFieldRows = 1024;
constexpr UINT32 kValueWidth = 25;
constexpr UINT32 kNameWidth = 10;
constexpr UINT32 kDescWidth = 40;
constexpr UINT32 kLineWidth = 79;
// 23 characters plus the two brackets around them make 25, exactly kValueWidth.
constexpr UINT32 kTextField = 23;

// One buffer shared by all calls of cmdValueName that find no name: the next such call overwrites
// the text, so a caller must use or copy the result first.
char g_value_name[64];

int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// If b is the shorter one, its terminator differs from a's character and the loop stops there, so
// neither string is read past its end. Both must have ended for a match, which makes "ab" and
// "abc" differ.
bool same_nocase(const char *a, const char *b)
{
    while (*a && lower((unsigned char)*a) == lower((unsigned char)*b)) {
        a++;
        b++;
    }
    return *a == '\0' && *b == '\0';
}

char printable(UINT8 b)
{
    return b >= 0x20 && b <= 0x7E ? (char)b : '.';
}

/* Reads a field of n bytes (1, 2 or 4) in the board's own order, whatever its alignment. */
UINT32 read_field(volatile const UINT8 *p, UINT32 n)
{
    UINT8 raw[4] = {0, 0, 0, 0};
    // The bytes are fetched singly through the volatile pointer, so an odd address is no problem;
    // memcpy then rebuilds the number in native order. A size other than 1 or 2 is taken as 4.
    for (UINT32 i = 0; i < n; i++)
        raw[i] = p[i];
    if (n == 1)
        return raw[0];
    if (n == 2) {
        UINT16 v;
        memcpy(&v, raw, 2);
        return v;
    }
    UINT32 v;
    memcpy(&v, raw, 4);
    return v;
}

/* Appends at most `max` characters of s to a text of `n` characters inside buf[cap]. */
size_t append(char *buf, size_t cap, size_t n, const char *s, size_t max)
{
    size_t len = strnlen(s, max);
    // Cuts the text to leave room for the terminator. The caller must pass n below cap, or the
    // unsigned subtraction would wrap.
    if (n + len >= cap)
        len = cap - 1 - n;
    memcpy(buf + n, s, len);
    n += len;
    buf[n] = '\0';
    return n;
}

// Only ever lengthens: text already at or beyond the width is left as it is, so the returned
// length can exceed width.
size_t pad_to(char *buf, size_t cap, size_t n, size_t width)
{
    while (n < width && n + 1 < cap)
        buf[n++] = ' ';
    buf[n] = '\0';
    return n;
}

/* The value column of a field; false when the field shows no line. */
bool field_value(volatile const UINT8 *base, const CMD_FIELD *f, char *val, size_t cap)
{
    // The hex forms are all 11 characters wide, so the bracketed decimal starts in the same column
    // for the three sizes. For a long, 11 plus 14 for the decimal gives the 25 of kValueWidth.
    static const char *const hexf[] = {"0x%02X       ", "0x%04X     ", "0x%08X "};
    static const char *const bothf[] = {"[%3.3d]       ", "[%5.5d]    ", "[% 10.10d] "};
    static const char *const decf[] = {"%3.3d         ", "%5.5d      ", "%10.10d "};
    volatile const UINT8 *p = base + f->field_offset;
    switch (f->field_type) {
    case CMD_FIELD_BYTE:
    case CMD_FIELD_WORD:
    case CMD_FIELD_LONG: {
        // Relies on the byte, word and long type codes being consecutive; k picks both the read
        // size and the format.
        UINT32 k = f->field_type - CMD_FIELD_BYTE;
        UINT32 v = read_field(p, k == 0 ? 1 : k == 1 ? 2 : 4);
        bool hex = f->field_format & CMD_FMT_HEX, dec = f->field_format & CMD_FMT_DEC;
        if (!hex && !dec)
            return false;
        size_t n = 0;
        if (hex)
            n = (size_t)rko_snformat(val, cap, hexf[k], v);
        if (dec) {
            // If the hex part was cut short, n can reach cap, so the write position and the
            // remaining space are clamped. The cast shows a long of 0xFFFFFFFF as -1, while a word
            // of 0xFFFF was widened with zeros and shows 65535.
            rko_snformat(val + (n < cap ? n : cap - 1), n < cap ? cap - n : 1,
                         hex ? bothf[k] : decf[k], (INT32)v);
        }
        return true;
    }
    case CMD_FIELD_ARRAY: {
        // In an array row field_offset holds the number of entries, not an offset, so p is not
        // read here. A count of 8 shows [0]..[7].
        UINT32 last = f->field_offset ? f->field_offset - 1 : 0;
        rko_snformat(val, cap,
                     (f->field_format & CMD_FMT_HEX) ? "(array) [0]..[0x%X]" : "(array) [0]..[%u]",
                     last);
        return true;
    }
    case CMD_FIELD_TEXT: {
        char text[kTextField + 1];
        UINT32 n = 0;
        // Stops after 23 bytes, so a text without a terminator is not followed further.
        while (n < kTextField && p[n])
            n++;
        for (UINT32 i = 0; i < n; i++)
            text[i] = printable(p[i]);
        text[n] = '\0';
        rko_snformat(val, cap, "[%s]", text);
        return true;
    }
    case CMD_FIELD_ID: {
        UINT32 id = read_field(p, 4);
        // The high byte of the number comes first: 0x41424344 shows as ABCD.
        rko_snformat(val, cap, "%c%c%c%c", printable((UINT8)(id >> 24)),
                     printable((UINT8)(id >> 16)), printable((UINT8)(id >> 8)),
                     printable((UINT8)id));
        return true;
    }
    default:
        return false;
    }
}

const char *array_title(const char *structdesc)
{
    return structdesc ? structdesc : "structure";
}

}  // namespace

// Row 0 of the map is no value: its name is the format used when no later row matches, with the
// value as its argument. The first matching row wins, and its own string is returned rather than
// the shared buffer.
extern "C" const char *cmdValueName(UINT32 value, const CMD_VALUEMAP *map)
{
    if (!map || !map[0].name) {
        rko_snformat(g_value_name, sizeof g_value_name, "[0x%08X]", value);
        return g_value_name;
    }
    for (UINT32 i = 1; i < kMaxMapRows && map[i].name; i++) {
        if (map[i].value == value)
            return map[i].name;
    }
    rko_snformat_u32(g_value_name, sizeof g_value_name, RKO_FMT_STD, map[0].name, &value, 1);
    return g_value_name;
}

// Answers 0 on a match and 1 after printing an error. Case is ignored, and *value is written only
// on a match, so a caller's earlier content survives a failure. Row 0 is skipped in the search
// because its name is the label for the error text.
extern "C" UINT32 cmdMatchName(const char *fieldname, const char *match, const CMD_VALUEMAP *map,
                               UINT32 *value)
{
    if (!match)
        match = "";
    // The bounded length check accepts up to 255 characters.
    if (strnlen(match, kMatchMax) >= kMatchMax) {
        cmdPrintf("ERROR: Match string too long [%s]", match);
        return 1;
    }
    if (map && map[0].name) {
        for (UINT32 i = 1; i < kMaxMapRows && map[i].name; i++) {
            if (same_nocase(map[i].name, match)) {
                if (value)
                    *value = map[i].value;
                return 0;
            }
        }
    }
    cmdPrintf("ERROR: Expecting %s of %s", fieldname, map ? map[0].name : nullptr);
    return 1;
}

extern "C" void cmdShowName(const char *field_name, UINT32 value, const CMD_VALUEMAP *map)
{
    for (UINT32 i = 0; map && i < kMaxMapRows && map[i].name; i++) {
        if (map[i].value == value) {
            cmdPrintf("%s: %s", field_name, map[i].name);
            return;
        }
    }
    cmdPrintf("UNKNOWN %s [0x%08X]", field_name, value);
}

// Group rows are passed over, so 0x01000000 gives null even though it is in the table. The result
// points into ccode_map.
extern "C" const CMD_CCODE *cmdMatchCcode(UINT32 ccode)
{
    for (const CMD_CCODE *c = ccode_map; c->error_desc; c++) {
        if (c->error_name && c->ccode == ccode)
            return c;
    }
    return nullptr;
}

extern "C" void cmdShowCcode(UINT32 ccode)
{
    if (ccode == 0) {
        cmdPrintf("SUCCESS");
        return;
    }
    const CMD_CCODE *group = nullptr;
    for (const CMD_CCODE *c = ccode_map; c->error_desc; c++) {
        if (!c->error_name) {
            // Remembers the latest group row, so that a match further down can print its group
            // first.
            group = c;
        } else if (c->ccode == ccode) {
            if (group)
                cmdPrintf("ERROR TYPE: %s", group->error_desc);
            cmdPrintf("ERROR: %s: %s", c->error_name, c->error_desc);
            return;
        }
    }
    cmdPrintf("ERROR [0x%08X]", ccode);
}

extern "C" void cmdShowExpect(const CMD_KEYWORD *cmdset, const char *cmdname)
{
    if (cmdset && cmdname) {
        // Starts at 1 because row 0 is the set's header. Only command rows count, and the name
        // must match in case.
        for (UINT32 i = 1; i < kMaxFieldRows && cmdset[i].type != KW_END; i++) {
            const CMD_KEYWORD *row = &cmdset[i];
            if ((row->type != KW_CMD && row->type != KW_CON) || !row->name ||
                strcmp(row->name, cmdname) != 0)
                continue;
            if (!row->params) {
                cmdPrintf("ERROR: Expecting: %s", row->name);
                return;
            }
            cmdPrintf("ERROR: Expecting: %s %s", row->name, row->params);
            for (UINT32 h = 0; row->details && h <= CMD_MAX_DETAILS && row->details->help_line[h];
                 h++)
                cmdPrintf("%s", row->details->help_line[h]);
            return;
        }
    }
    cmdPrintf("ERROR: Unexpected syntax for %s command", cmdname);
}

extern "C" void cmdShowField(volatile void *baseptr, UINT32 depth, const CMD_FIELD *field)
{
    if (!field)
        return;
    if (field->field_type == CMD_FIELD_DONE) {
        rko_log("cmdShowField", "CMD_FIELD_DONE");
        return;
    }
    // Relies on CMD_FIELD_ID being the highest valid type. The type checks come before the base
    // pointer check, so a bad row is logged even when there is no structure to read.
    if (field->field_type > CMD_FIELD_ID) {
        rko_log("cmdShowField", "unknown field type [0x%X]", field->field_type);
        return;
    }
    if (!baseptr)
        return;
    char value[64];
    if (!field_value((volatile const UINT8 *)baseptr, field, value, sizeof value))
        return;
    size_t nv = pad_to(value, sizeof value, strlen(value), kValueWidth);

    char name[kNameWidth + 1];
    size_t nn = append(name, sizeof name, 0, field->field_name ? field->field_name : "", kNameWidth);
    pad_to(name, sizeof name, nn, kNameWidth);

    char desc[kDescWidth + 1];
    size_t nd = append(desc, sizeof desc, 0, field->field_desc ? field->field_desc : "", kDescWidth);
    nd = pad_to(desc, sizeof desc, nd, kDescWidth);
    // Depth stops at 20 because an indent of 40 plus 10 for the name, 25 for the value and 4 for
    // separators already fills 79 columns, leaving no room for a description.
    size_t indent = 2 * (size_t)(depth > 20 ? 20 : depth);
    // Trims the description until the line has at most 79 characters. At depth 0 the sum is 10 +
    // 25 + 40 + 4 = 79 and nothing is cut; at depth 1 the indent adds 2 and the description drops
    // to 38.
    while (nd > 0 && indent + kNameWidth + nv + nd + 4 >= 80)
        desc[--nd] = '\0';

    size_t used = indent + kNameWidth + 2 + nv + 2 + nd;
    size_t fill = used < kLineWidth ? kLineWidth - used : 0;
    cmdPrintf("%*s%s: %s%*s| %s", (int)indent, "", name, value, (int)fill, "", desc);
}

// Works in two ways. Without a usable array token it prints the fields of the structure at
// baseptr; otherwise it finds the array named by that token and calls itself for the chosen
// entries. Those calls pass a null cmdline, so they take the first way and the recursion ends
// there.
extern "C" void cmdShowStruct(CMDLINE *cmdline, UINT32 arrayToken, volatile void *baseptr,
                              UINT32 depth, const CMD_FIELD *fieldset, const char *structdesc,
                              UINT32 index)
{
    int indent = 2 * (int)(depth > 20 ? 20 : depth);
    const char *title = array_title(structdesc);
    if (structdesc) {
        char head[CMD_WORK_CHARS];
        // An index of 0xFFFFFFFF means the structure is not an array entry, so the title carries
        // no number.
        int n = index == 0xFFFFFFFFu ? rko_snformat(head, sizeof head, "%s:", structdesc)
                                     : rko_snformat(head, sizeof head, "%s [%u]:", structdesc, index);
        // The formatter's result can exceed the buffer when the title was cut; the clamp keeps the
        // underline inside rule and as long as the printed title.
        if (n >= (int)sizeof head)
            n = (int)sizeof head - 1;
        char rule[CMD_WORK_CHARS];
        memset(rule, '=', (size_t)n);
        rule[n] = '\0';
        cmdPrintf("%*s%s", indent, "", head);
        cmdPrintf("%*s%s", indent, "", rule);
    }
    if (!fieldset)
        return;
    if (!baseptr) {
        cmdPrintf("ERROR: Unable to access %s", title);
        return;
    }
    if (!cmdline || !cmdline->curr || arrayToken < 2 || cmdline->tok_cnt < arrayToken) {
        for (UINT32 i = 0; i < kMaxFieldRows && fieldset[i].field_type != CMD_FIELD_DONE; i++)
            cmdShowField(baseptr, depth + 1, &fieldset[i]);
        cmdPrintf("%s", "");
        return;
    }
    // arrayToken counts from 1, so the array's name is at arrayToken - 1 and an optional entry
    // selector follows at index arrayToken.
    const char *want = cmdline->curr[arrayToken - 1].name;
    const CMD_FIELD *arr = nullptr;
    for (UINT32 i = 0; i < kMaxFieldRows && fieldset[i].field_type != CMD_FIELD_DONE; i++) {
        if (fieldset[i].field_type == CMD_FIELD_ARRAY && fieldset[i].field_name &&
            same_nocase(fieldset[i].field_name, want)) {
            arr = &fieldset[i];
            break;
        }
    }
    if (!arr) {
        cmdPrintf("ERROR: No array named %s in %s", want, title);
        return;
    }
    const CMD_ARRAY_DEF *def = (const CMD_ARRAY_DEF *)arr->field_ext_info;
    if (!def || !def->getEntryAddr || !def->structDesc) {
        cmdPrintf("ERROR: No array definition provided for %s in %s", want, title);
        return;
    }
    UINT32 count = arr->field_offset;
    UINT32 first = 0, end = count;
    if (cmdline->tok_cnt > arrayToken) {
        const CMD_TOKEN *sel = &cmdline->curr[arrayToken];
        // With 8 entries, selector 3 gives first 3 and end 4, so one entry is shown. Selector 8 is
        // refused with the range 0..7. A "*" leaves the full range, as does giving no selector.
        if (sel->type == CMD_TOK_NUMBER && sel->value < count) {
            first = sel->value;
            end = first + 1;
        } else if (!(sel->type == CMD_TOK_WORD && strcmp(sel->name, "*") == 0)) {
            cmdPrintf("ERROR: expecting %s %s (0..%u | *)", want,
                      def->indexName ? def->indexName : "<index>", count ? count - 1 : 0);
            return;
        }
    }
    // Entry addresses come from getEntryAddr, not from baseptr. A null address makes the inner
    // call print an error and the loop goes on; a full output ends it early.
    for (UINT32 i = first; i < end && !cmd_out_full(); i++)
        cmdShowStruct(nullptr, 0, def->getEntryAddr(i), depth + 1, def->structDesc, arr->field_desc,
                      i);
    cmdPrintf("%s", "");
}
