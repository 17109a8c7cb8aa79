// Output of command functions and the small text helpers of the command-set interface.
#include <string.h>

#include "cmdint.h"
#include "rko/fmt.h"

namespace {

constexpr UINT32 kReduceLimit = 254;
constexpr UINT32 kRangeSide = 31;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/* A side of a range: decimal digits only; 0 only when written with zeros. Saturates. */
bool parse_decimal(const char *s, size_t n, UINT32 *out)
{
    if (n == 0)
        return false;
    UINT32 v = 0;
    for (size_t i = 0; i < n; i++) {
        if (!is_digit(s[i]))
            return false;
        UINT32 d = (UINT32)(s[i] - '0');
        // Compares before multiplying so that the sum cannot wrap: 4294967295 is still exact,
        // while 4294967296 reaches v 429496729 with d 6, over the limit of 429496728, and
        // saturates.
        v = v > (0xFFFFFFFFu - d) / 10 ? 0xFFFFFFFFu : v * 10 + d;
    }
    *out = v;
    return true;
}

}  // namespace

void cmd_out_line(const char *text)
{
    CMD_CTL *ctl = cmd_console();
    if (!ctl)
        return;
    CMD_IO *io = &ctl->cmd_io;
    // Once the table is full the count stays put, so cmd_out_lines remains a valid bound for
    // sending.
    if (io->cmd_out_lines >= CMD_MAX_OUT_LINES)
        return;
    char *line = io->cmd_outln[io->cmd_out_lines++];
    size_t n = strnlen(text, CMD_OUT_LINE_CHARS);
    memcpy(line, text, n);
    line[n] = '\0';
}

bool cmd_out_full(void)
{
    CMD_CTL *ctl = cmd_console();
    // Having no console counts as full, which lets long loops stop early.
    return !ctl || ctl->cmd_io.cmd_out_lines >= CMD_MAX_OUT_LINES;
}

extern "C" void cmdVPrintf(const char *format, va_list ap)
{
    char work[CMD_WORK_CHARS];
    // One call makes one line; text beyond work is cut here, then again by cmd_out_line.
    rko_vsnformat_mode(work, sizeof work, RKO_FMT_CONSOLE, format, ap);
    cmd_out_line(work);
}

extern "C" void cmdPrintf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    cmdVPrintf(format, ap);
    va_end(ap);
}

extern "C" void cmdBanner(char fillchar)
{
    char line[80];
    memset(line, fillchar, 79);
    line[79] = '\0';
    cmd_out_line(line);
}

extern "C" void cmdReduceWidth(char *str, UINT32 width)
{
    if (!str)
        return;
    size_t n = strnlen(str, kReduceLimit);
    str[n] = '\0';
    if (n <= width)
        return;
    if (width == 0) {
        str[0] = '\0';
    } else if (width == 1) {
        str[0] = '!';
        str[1] = '\0';
    } else {
        // Source and target overlap, hence memmove. "ABCDEFG" in width 4 moves "EFG" up behind the
        // mark and gives "!EFG".
        memmove(str + 1, str + n - (width - 1), width - 1);
        str[0] = '!';
        str[width] = '\0';
    }
}

extern "C" void cmdToLower(const char *in, char *out)
{
    if (!in || !out)
        return;
    // Testing after the copy carries the terminator over too; out needs as much room as in.
    do {
        char c = *in;
        *out++ = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    } while (*in++);
}

extern "C" void cmdIdToAscii(UINT32 value, char *ascii)
{
    if (!ascii)
        return;
    bool printable = true;
    for (int i = 0; i < 4; i++) {
        UINT8 b = (UINT8)(value >> (24 - 8 * i));
        printable = printable && b >= 0x20 && b <= 0x7D;
        ascii[i] = (char)b;
    }
    // ascii must hold 5 bytes in each case. 0x41424344 gives "ABCD"; an unprintable value gives
    // "XXXX" above 255, and otherwise text such as "0x1F".
    if (printable)
        ascii[4] = '\0';
    else if (value > 255)
        memcpy(ascii, "XXXX", 5);
    else
        rko_snformat(ascii, 5, "0x%02X", value);
}

extern "C" UINT32 cmdParseRange(const char *range, UINT32 *low, UINT32 *high)
{
    if (!range || !low || !high)
        return 1;
    const char *dash = strchr(range, '-');
    if (!dash)
        return 1;
    size_t nl = (size_t)(dash - range);
    size_t nh = strlen(dash + 1);
    UINT32 lo, hi;
    // Only the first 31 characters of a side are read. The outputs are written only when both
    // sides parse and are in order, so a result of 1 leaves them untouched.
    if (!parse_decimal(range, nl < kRangeSide ? nl : kRangeSide, &lo) ||
        !parse_decimal(dash + 1, nh < kRangeSide ? nh : kRangeSide, &hi) || hi < lo)
        return 1;
    *low = lo;
    *high = hi;
    return 0;
}

extern "C" UINT32 cmdTokenValue(CMD_TOKEN *cmd, CMD_TOKEN *token, UINT32 *value)
{
    (void)cmd;
    if (token && value) {
        // Accepts a plain number, or a word matched to a KW_VALUE row, whose code is then the
        // value. A name=value token is refused.
        if (token->type == CMD_TOK_NUMBER) {
            *value = token->value;
            return 0;
        }
        if (token->type == CMD_TOK_WORD && token->keyword && token->keyword->type == KW_VALUE) {
            *value = token->keyword->code;
            return 0;
        }
    }
    cmdPrintf("ERROR: unknown parameter [%s]", token ? token->name : "");
    return 1;
}
