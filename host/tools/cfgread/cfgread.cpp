// The keyword-file reader. The file is read whole at open; positions are byte offsets into it.
#include "cfgread.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// Holds one keyword file in memory and answers searches over it. Opening stores the bytes and the
// line starts, then runs a first search for the point-code format. A search cuts out one line at a
// time, splits it into upper-case tokens and compares the first; on a match it records the message
// prefix and the end offset before the value is converted. The caller passes the returned offset
// into its next search, which is how it moves through sections. The searches share one Reader, so
// a file must be open before searching, and opening a second replaces the first.
uint16_t cfgTrace = 0;
uint8_t cfgPcFormat = CFG_PC_888;

namespace {

constexpr size_t kMaxFile = 16u << 20;

struct Reader {
    bool open = false;
    std::string name;
    std::string text;
    std::vector<size_t> lineStarts; // offset of each line's first byte
    std::set<size_t> warnedLong;    // lines whose length was reported
    // Message prefix of the last matched line, such as "ISUP.cfg:12: ", rebuilt by Scan on each
    // match and emptied on close.
    std::string where;
    long matchEnd = 0;
    // Null stands for standard output and standard error, resolved at each write by Out and Err.
    FILE *out = nullptr, *err = nullptr;
};

Reader &R()
{
    static Reader r;
    return r;
}

FILE *Out()
{
    return R().out != nullptr ? R().out : stdout;
}

FILE *Err()
{
    return R().err != nullptr ? R().err : stderr;
}

// Blank, tab and comma all part tokens, but cfgTokenize lets a comma also produce an empty token.
bool IsSep(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

// A whole-token unsigned number: "0X" and hex digits, or decimal digits; false beyond 32 bits.
bool Number(const char *t, uint32_t *v)
{
    int base = 10;
    if (t[0] == '0' && (t[1] == 'X' || t[1] == 'x')) {
        base = 16;
        t += 2;
    }
    // Refuses an empty token and a bare "0X", which has no digits left after the prefix.
    if (*t == 0)
        return false;
    uint64_t n = 0;
    for (; *t != 0; t++) {
        int d;
        if (*t >= '0' && *t <= '9')
            d = *t - '0';
        else if (base == 16 && toupper((unsigned char)*t) >= 'A' && toupper((unsigned char)*t) <= 'F')
            d = toupper((unsigned char)*t) - 'A' + 10;
        else
            return false;
        // n is at most 32 bits before this step, so the 64-bit product cannot wrap and the check
        // below sees the true value: "4294967296" reaches 429496729, then 4294967296, and is
        // refused.
        n = n * (uint64_t)base + (uint64_t)d;
        if (n > 0xFFFFFFFFull)
            return false;
    }
    *v = (uint32_t)n;
    return true;
}

bool Decimal(const char *t, uint32_t *v)
{
    // Number alone would take the hex prefix, so it is ruled out first; "T0X10" is therefore no
    // port.
    return !(t[0] == '0' && (t[1] == 'X' || t[1] == 'x')) && Number(t, v);
}

// The value of a T<n> or S<n> port token, or 0.
uint32_t Port(const char *t)
{
    // T5 gives 0x405 and S3 gives 3. Valid results start at 1, which leaves 0 free to mean that
    // the token is not a port.
    uint32_t n;
    if (t[0] == 'T' && Decimal(t + 1, &n) && n >= 1 && n <= 128)
        return 0x400 + n;
    if (t[0] == 'S' && Decimal(t + 1, &n) && n >= 1 && n <= 4)
        return n;
    return 0;
}

const char *PcShown(uint32_t pc)
{
    return cfgPcToText(pc, 0xFF, cfgPcFormat);
}

std::string LineAt(size_t pos, size_t *next, size_t *lineNo)
{
    // Cuts the line at pos out of the text and sets next to the offset after its newline, or to
    // the end of the text. The text kept is at most CFG_LINE_MAX bytes, which Scan's fixed buffer
    // relies on, while next still passes over the whole line.
    Reader &r = R();
    size_t end = r.text.find('\n', pos);
    *next = end == std::string::npos ? r.text.size() : end + 1;
    size_t len = (end == std::string::npos ? r.text.size() : end) - pos;
    // The count of line starts at or before pos is the 1-based line number: with starts 0, 10 and
    // 25, pos 10 gives 2.
    auto it = std::upper_bound(r.lineStarts.begin(), r.lineStarts.end(), pos);
    *lineNo = (size_t)(it - r.lineStarts.begin());
    std::string line = r.text.substr(pos, len < CFG_LINE_MAX ? len : CFG_LINE_MAX);
    // The insert succeeds once per offset, so repeated searches over the same long line warn a
    // single time until the file is closed.
    if (len > CFG_LINE_MAX && r.warnedLong.insert(pos).second)
        fprintf(Out(), "%s:%zu: Warning: line longer than %u characters, the rest ignored\n",
                r.name.c_str(), *lineNo, CFG_LINE_MAX);
    // Drops the carriage return of a CRLF ending, which would otherwise stick to the last token
    // and spoil its comparison or conversion.
    while (!line.empty() && (unsigned char)line.back() < 32)
        line.pop_back();
    return line;
}

// Converts tok[1..] by type into output; false (message printed) on an error.
bool Convert(const char *kw, int type, char **tok, int n, void *output, long pos)
{
    // Expects tok[1] to exist, which cfgFindKeyword checks first, and the prefix to be set, which
    // Scan does before calling. Each case parses into locals and writes output after everything
    // has parsed, so a failed conversion leaves the caller's value as it was.
    const char *w = R().where.c_str();
    FILE *err = Err();
    switch (type) {
    case CFG_INT: {
        uint32_t v;
        if (!Number(tok[1], &v)) {
            fprintf(err, "%sError converting %s - integer expected\n", w, kw);
            return false;
        }
        *static_cast<uint32_t *>(output) = v;
        if (cfgTrace)
            fprintf(Out(), "INT converted[%ld]: %s = %u\n", pos, kw, v);
        return true;
    }
    case CFG_INT_PAIR: {
        uint32_t a, b = 0;
        // The second number is optional and becomes 0 when absent; when present it must parse, or
        // neither is stored.
        if (!Decimal(tok[1], &a) || (n > 2 && !Decimal(tok[2], &b))) {
            fprintf(err, "%sError converting %s - integer [, integer] expected\n", w, kw);
            return false;
        }
        static_cast<uint32_t *>(output)[0] = a;
        static_cast<uint32_t *>(output)[1] = b;
        if (cfgTrace)
            fprintf(Out(), "INT PAIR converted[%ld]: %s = %u, %u\n", pos, kw, a, b);
        return true;
    }
    case CFG_STRING: {
        char *o = static_cast<char *>(output);
        size_t len = strlen(tok[1]);
        // A longer value is cut to 79 characters without an error, leaving room for the
        // terminator.
        if (len > CFG_STRING_LEN - 1)
            len = CFG_STRING_LEN - 1;
        memcpy(o, tok[1], len);
        o[len] = 0;
        if (cfgTrace)
            fprintf(Out(), "String matched[%ld]: %s = %s\n", pos, kw, o);
        return true;
    }
    case CFG_PC:
    case CFG_PC_PRIORITY: {
        uint32_t pc, prio = 0;
        // -2 is kept apart from other failures so that a well-formed but too large point code gets
        // its own message.
        int r = cfgTextToPc(tok[1], &pc, cfgPcFormat);
        if (r == -2) {
            fprintf(err, "%sError converting %s - point code out of range\n", w, kw);
            return false;
        }
        if (r != 0) {
            fprintf(err, type == CFG_PC ? "%sError converting %s - point code expected\n"
                                        : "%sError converting %s - point code,priority expected\n",
                    w, kw);
            return false;
        }
        if (type == CFG_PC) {
            *static_cast<uint32_t *>(output) = pc;
            if (cfgTrace)
                fprintf(Out(), "PC converted[%ld]: %s = %s\n", pos, kw, PcShown(pc));
            return true;
        }
        if (n > 2 && !Decimal(tok[2], &prio)) {
            fprintf(err, "%sError converting %s:%s - point code,priority expected\n", w, kw, tok[1]);
            return false;
        }
        static_cast<uint32_t *>(output)[0] = pc;
        static_cast<uint32_t *>(output)[1] = prio;
        if (cfgTrace)
            fprintf(Out(), "PC/Priority converted[%ld]: %s = %s, %u\n", pos, kw, PcShown(pc), prio);
        return true;
    }
    case CFG_BOOL: {
        const char *t = tok[1];
        uint32_t v;
        // Upper-case words are enough here because cfgTokenize has already raised the token.
        if (!strcmp(t, "1") || !strcmp(t, "YES") || !strcmp(t, "TRUE"))
            v = 1;
        else if (!strcmp(t, "0") || !strcmp(t, "NO") || !strcmp(t, "FALSE"))
            v = 0;
        else {
            fprintf(err, "%sError converting %s - 0/1, YES/NO, or TRUE/FALSE expected\n", w, kw);
            return false;
        }
        *static_cast<uint32_t *>(output) = v;
        if (cfgTrace)
            fprintf(Out(), "Bool converted[%ld]: %s = %u\n", pos, kw, v);
        return true;
    }
    case CFG_PORT:
    case CFG_PORT_OR_INT: {
        uint32_t v = Port(tok[1]);
        if (v == 0) {
            uint32_t n32;
            // For CFG_PORT a token that is no valid port, T129 for instance, becomes 256 without
            // an error. CFG_PORT_OR_INT gives 256 just for a token starting with R, marks a
            // decimal number with 0xFF0000 (12 becomes 0xFF000C) and refuses the rest.
            if (type == CFG_PORT || tok[1][0] == 'R')
                v = 256;
            else if (Decimal(tok[1], &n32))
                v = n32 | 0xFF0000;
            else {
                fprintf(err, "%sError converting %s - T<n>, S<n>, R, or integer  expected\n", w, kw);
                return false;
            }
        }
        *static_cast<uint32_t *>(output) = v;
        if (cfgTrace)
            fprintf(Out(), "PORT converted[%ld]: %s = %s %u\n", pos, kw,
                    (v >> 8 & 0xFF) == 4 ? "TDM" : "Serial", v & 0xFF);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

void cfgSetStreams(FILE *out, FILE *err)
{
    R().out = out;
    R().err = err;
}

int cfgOpenText(const char *name, const char *text, size_t length)
{
    // Drops the previous file's text, line starts, warnings and last match. The streams and the
    // trace switch are left alone, so they can be set before opening.
    cfgClose();
    Reader &r = R();
    r.name = name;
    r.text.assign(text, length);
    r.lineStarts.clear();
    r.lineStarts.push_back(0);
    // A newline that ends the text starts no further line: "A\nB\n" has starts 0 and 2.
    for (size_t i = 0; i < r.text.size(); i++)
        if (r.text[i] == '\n' && i + 1 < r.text.size())
            r.lineStarts.push_back(i + 1);
    // Must come before the PC_FORMAT search, because Scan refuses a reader that is not open.
    r.open = true;
    char fmt[CFG_STRING_LEN];
    // Starting at 0, this search runs past END lines, so PC_FORMAT may stand anywhere in the file.
    // A match also sets cfgWhere and cfgMatchEnd. fmt is filled just when the result is positive,
    // and a PC_FORMAT without a value does not fail the open.
    if (cfgFindKeyword("PC_FORMAT", CFG_STRING, fmt, 0) > 0) {
        if (!strcmp(fmt, "INTL") || !strcmp(fmt, "ITU") || !strcmp(fmt, "INTERNATIONAL"))
            cfgPcFormat = CFG_PC_383;
        else if (!strcmp(fmt, "JNTT"))
            cfgPcFormat = CFG_PC_547;
        else if (!strcmp(fmt, "DEFAULT") || !strcmp(fmt, "DFLT"))
            cfgPcFormat = CFG_PC_888;
        else
            fprintf(Out(), "%sPC_FORMAT [%s] unknown - using default\n", cfgWhere(), fmt);
    }
    return 0;
}

int cfgOpen(const char *path)
{
    // Binary mode keeps the offsets equal to the bytes of the file. A failure returns before
    // cfgOpenText, so a file opened earlier stays open and searchable.
    FILE *f = fopen(path, "rb");
    std::string text;
    bool ok = f != nullptr;
    if (ok) {
        char buf[65536];
        size_t n;
        // Stops reading soon after the limit is passed, so a huge file is not loaded whole.
        // Exactly 16 MiB is still accepted.
        while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= kMaxFile)
            text.append(buf, n);
        ok = !ferror(f);
        if (ok && text.size() > kMaxFile) {
            ok = false;
            // No library call failed here, so errno is set by hand for the message below.
            errno = EFBIG;
        }
    }
    if (!ok) {
        // The message is written before fclose, which could change errno.
        fprintf(Err(), "Open failed on file <%s>: %s\n", path, strerror(errno));
        if (f != nullptr)
            fclose(f);
        return -1;
    }
    fclose(f);
    return cfgOpenText(path, text.data(), text.size());
}

void cfgClose(void)
{
    Reader &r = R();
    r.open = false;
    r.text.clear();
    r.lineStarts.clear();
    r.warnedLong.clear();
    r.where.clear();
    r.matchEnd = 0;
}

const char *cfgWhere(void)
{
    return R().where.c_str();
}

long cfgMatchEnd(void)
{
    return R().matchEnd;
}

int cfgTokenize(char *line, char *tok[CFG_MAX_TOKENS])
{
    // Works in place: separators become terminators and the tokens point into the line. "a,,b"
    // gives "A", an empty token and "B", because the second comma follows a separator. A # starts
    // a comment just where a token would begin, so "A#B" stays one token. After the tenth token
    // the rest of the line is dropped, and the final write of 0 ends the last token.
    int n = 0;
    bool prevSep = false;
    char *p = line;
    while (*p != 0 && *p != '\n' && n < (int)CFG_MAX_TOKENS) {
        if (IsSep(*p)) {
            bool empty = *p == ',' && prevSep;
            *p = 0;
            if (empty)
                tok[n++] = p;
            prevSep = true;
            p++;
            continue;
        }
        if (*p == '#')
            break;
        tok[n++] = p;
        for (; *p != 0 && *p != '\n' && !IsSep(*p); p++)
            *p = (char)toupper((unsigned char)*p);
        prevSep = false;
    }
    *p = 0;
    return n;
}

namespace {

// The search both finders share: from `position` to the first line whose first token is one of
// `keywords` (then `found` runs on its tokens, and its result is returned), or to the end of the
// file or, from a position other than 0, an END line (0).
template <typename F>
long Scan(const char *const *keywords, size_t count, long position, const char *traced, F found)
{
    Reader &r = R();
    if (cfgTrace)
        fprintf(Out(), "Seeking for %s from offset %ld\n", traced, position);
    // A closed reader and a negative offset both fail with -1. Feeding back the -1 of an earlier
    // failed search is therefore an error, not a restart from the top.
    if (!r.open || position < 0) {
        fprintf(Err(), "File Seek failed: %s\n", strerror(r.open ? EINVAL : EBADF));
        return -1;
    }
    size_t pos = (size_t)position;
    while (pos < r.text.size()) {
        size_t next, lineNo;
        std::string line = LineAt(pos, &next, &lineNo);
        // A match has consumed at least one byte, so the offset passed on is above 0 and cannot be
        // mistaken for "not found".
        pos = next;
        char buf[CFG_LINE_MAX + 1];
        memcpy(buf, line.data(), line.size());
        buf[line.size()] = 0;
        char *tok[CFG_MAX_TOKENS];
        int n = cfgTokenize(buf, tok);
        if (n == 0)
            continue;
        // The keywords are tried before the END test below, which lets a caller search for END
        // itself. Among several keywords the earliest line in the file wins, not the earliest in
        // the array.
        for (size_t k = 0; k < count; k++) {
            if (strcmp(tok[0], keywords[k]) != 0)
                continue;
            // Set before found runs, since the conversion's messages use the prefix, and a caller
            // whose value was refused can go on from cfgMatchEnd.
            r.where = r.name + ":" + std::to_string(lineNo) + ": ";
            r.matchEnd = (long)pos;
            if (cfgTrace)
                fprintf(Out(), "found keywork %s\n", keywords[k]);
            return found(tok, n, (long)pos);
        }
        // From a later offset END closes the section, so a missing keyword is not picked up from
        // the next one. A search from 0 covers the whole file.
        if (!strcmp(tok[0], "END") && position != 0) {
            if (cfgTrace)
                fprintf(Out(), "Section END[%zu]\n", pos);
            return 0;
        }
    }
    return 0;
}

} // namespace

long cfgFindKeyword(const char *keyword, int type, void *output, long position)
{
    return Scan(&keyword, 1, position, keyword, [&](char **tok, int n, long pos) -> long {
        // END carries no value, so it returns before the value check and leaves output untouched.
        if (!strcmp(keyword, "END")) {
            if (cfgTrace)
                fprintf(Out(), "Section END[%ld]\n", pos);
            return pos;
        }
        if (n < 2) {
            fprintf(Err(), "%sError: %s missing value\n", cfgWhere(), keyword);
            return -1;
        }
        return Convert(keyword, type, tok, n, output, pos) ? pos : -1;
    });
}

long cfgFindAny(const char *const *keywords, size_t count, long position)
{
    return Scan(keywords, count, position, count > 0 ? keywords[0] : "",
                [](char **, int, long pos) { return pos; });
}

int cfgTextToPc(const char *text, uint32_t *output, uint8_t format)
{
    // Rows follow the format numbers: 8-8-8, 3-8-3 and 5-4-7 bits, listed in the order the fields
    // are written. kLimit is the same range for a point code given as one number.
    static const uint32_t kMax[3][3] = {{255, 255, 255}, {7, 255, 7}, {31, 15, 127}};
    static const uint32_t kLimit[3] = {0xFFFFFF, 0x3FFF, 0xFFFF};
    // An unknown format number is treated as 8-8-8, which also keeps the table index in range.
    uint8_t f = format <= CFG_PC_547 ? format : (uint8_t)CFG_PC_888;
    uint32_t field[3];
    int dots = 0;
    for (const char *p = text; *p != 0; p++)
        dots += *p == '.';
    if (dots == 2) {
        std::string t(text);
        size_t a = t.find('.'), b = t.find('.', a + 1);
        std::string parts[3] = {t.substr(0, a), t.substr(a + 1, b - a - 1), t.substr(b + 1)};
        bool over = false;
        for (int i = 0; i < 3; i++) {
            // A malformed field returns at once, while a too large one is just noted; "999.1.X" is
            // therefore -1, not -2.
            if (parts[i].empty() || parts[i].find_first_not_of("0123456789") != std::string::npos)
                return -1;
            if (!Decimal(parts[i].c_str(), &field[i])) {
                over = true; // digits beyond 32 bits: out of range all the same
                // Decimal leaves the field unset when it fails, so it gets a value before the
                // comparison below reads it.
                field[i] = 0xFFFFFFFFu;
            }
            over = over || field[i] > kMax[f][i];
        }
        if (over)
            return -2;
        // 1.2.3 becomes 2048 + 16 + 3 = 2067 in 3-8-3, 1 + 64 + 1536 = 1601 in 5-4-7, where the
        // first field is the lowest, and 0x10203 in 8-8-8.
        if (f == CFG_PC_383)
            *output = field[0] << 11 | field[1] << 3 | field[2];
        else if (f == CFG_PC_547)
            *output = field[0] + field[1] * 32 + field[2] * 512;
        else
            *output = field[0] << 16 | field[1] << 8 | field[2];
        return 0;
    }
    uint32_t v;
    if (dots != 0 || !Number(text, &v))
        return -1;
    if (v > kLimit[f])
        return -2;
    *output = v;
    return 0;
}

const char *cfgPcToText(uint32_t pc, uint8_t lengthKind, uint8_t format)
{
    // lengthKind 0, 1 and 2 ask for 3-8-3, 8-8-8 and 5-4-7, and 0xFF follows format. Kinds 0 and 2
    // are dotted just when format agrees, else plain hex is given; kind 1 is dotted under any
    // format. 2067 in 3-8-3 reads "1.2.3 (0x813)". The buffer is shared, so two results cannot be
    // used in one print call.
    static char text[48];
    if (format == CFG_PC_383 && (lengthKind == 0 || lengthKind == 0xFF))
        snprintf(text, sizeof text, "%u.%u.%u (0x%x)", pc >> 11 & 7, pc >> 3 & 0xFF, pc & 7, pc);
    else if (format == CFG_PC_547 && (lengthKind == 2 || lengthKind == 0xFF))
        snprintf(text, sizeof text, "%u.%u.%u (0x%x)", pc & 31, pc >> 5 & 15, pc >> 9 & 127, pc);
    else if (lengthKind == 1 || (lengthKind == 0xFF && format == CFG_PC_888))
        snprintf(text, sizeof text, "%u.%u.%u (0x%x)", pc >> 16 & 0xFF, pc >> 8 & 0xFF, pc & 0xFF,
                 pc);
    else
        snprintf(text, sizeof text, "0x%x", pc);
    return text;
}
