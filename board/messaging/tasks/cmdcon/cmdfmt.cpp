// The bounded formatter (rko/fmt.h). Output goes through one writer that counts every character
// but stores only what fits, so no conversion, width or argument can run past the buffer.
#include <stdint.h>
#include <string.h>

#include "plat/ram.h"
#include "rko/fmt.h"

namespace {

/* Widths and precisions beyond this are absurd; capping them keeps every loop short. */
constexpr int kMaxWidth = 4096;
/* The console cuts an over-wide value to "!" and its last characters, from at most this much. */
constexpr size_t kConReduceLimit = 254;

// Destination of one format call. The writers store only below index size - 1, which keeps the
// last byte free for the terminator; past that point only pos grows.
struct Out {
    char *buf;
    size_t size;
    size_t pos;  // characters produced so far, stored or not
};

void put(Out &o, char c)
{
    // Adding 1 to pos, not subtracting it from size, keeps a size of 0 from wrapping around. With
    // size 4, positions 0 to 2 are stored and position 3 is only counted.
    if (o.pos + 1 < o.size)
        o.buf[o.pos] = c;
    o.pos++;
}

void put_n(Out &o, char c, size_t n)
{
    // Space left before the terminator's byte: size 8 and pos 5 leave 2, so a run of 5 stores 2
    // characters and still moves pos to 10.
    size_t room = o.pos + 1 < o.size ? o.size - 1 - o.pos : 0;
    size_t w = n < room ? n : room;
    if (w)
        memset(o.buf + o.pos, c, w);
    o.pos += n;
}

void put_s(Out &o, const char *s, size_t n)
{
    size_t room = o.pos + 1 < o.size ? o.size - 1 - o.pos : 0;
    size_t w = n < room ? n : room;
    if (w)
        memcpy(o.buf + o.pos, s, w);
    o.pos += n;
}

enum Len { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_Z, LEN_J, LEN_T, LEN_BIGL };

/* Where arguments come from: a va_list, or an array of 32-bit values. */
struct Args {
    va_list *ap;
    const UINT32 *vals;
    UINT32 nvals;
    UINT32 next;
};

UINT32 next_val(Args &a)
{
    // A format with more conversions than values reads 0 for the excess instead of running past
    // the array.
    return a.next < a.nvals ? a.vals[a.next++] : 0;
}

int64_t arg_signed(Args &a, Len len)
{
    // In array mode an argument is one 32-bit word whatever the length modifier says, so %lld also
    // takes one word; 0xFFFFFFFF comes out as -1.
    if (!a.ap)
        return (INT32)next_val(a);
    switch (len) {
    // A variadic call promotes char and short to int, so they are fetched as int and then
    // narrowed: 0x1FF under hh becomes 0xFF, which is -1.
    case LEN_HH: return (signed char)va_arg(*a.ap, int);
    case LEN_H: return (short)va_arg(*a.ap, int);
    case LEN_L: return va_arg(*a.ap, long);
    case LEN_LL: return va_arg(*a.ap, long long);
    case LEN_Z: return (int64_t)(intptr_t)va_arg(*a.ap, size_t);
    case LEN_J: return (int64_t)va_arg(*a.ap, intmax_t);
    case LEN_T: return (int64_t)va_arg(*a.ap, ptrdiff_t);
    default: return va_arg(*a.ap, int);
    }
}

uint64_t arg_unsigned(Args &a, Len len)
{
    if (!a.ap)
        return next_val(a);
    switch (len) {
    case LEN_HH: return (unsigned char)va_arg(*a.ap, unsigned);
    case LEN_H: return (unsigned short)va_arg(*a.ap, unsigned);
    case LEN_L: return va_arg(*a.ap, unsigned long);
    case LEN_LL: return va_arg(*a.ap, unsigned long long);
    case LEN_Z: return va_arg(*a.ap, size_t);
    case LEN_J: return (uint64_t)va_arg(*a.ap, uintmax_t);
    case LEN_T: return (uint64_t)va_arg(*a.ap, ptrdiff_t);
    default: return va_arg(*a.ap, unsigned);
    }
}

int arg_int(Args &a)
{
    return a.ap ? va_arg(*a.ap, int) : (INT32)next_val(a);
}

const void *arg_ptr(Args &a)
{
    // The word is not used as a pointer, but it is consumed so that later conversions still get
    // their own values.
    if (!a.ap) {
        next_val(a);
        return nullptr;
    }
    return va_arg(*a.ap, const void *);
}

double arg_double(Args &a, Len len)
{
    if (!a.ap) {
        next_val(a);
        return 0.0;
    }
    if (len == LEN_BIGL)
        return (double)va_arg(*a.ap, long double);
    return va_arg(*a.ap, double);
}

/* Digits of v in base, most significant first; answers the count. */
int to_digits(uint64_t v, unsigned base, bool upper, char *d)
{
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[24];
    int n = 0;
    // Testing after the first digit makes 0 yield "0", so the count is at least 1. The longest
    // result is 22 digits (64 bits in base 8); callers need that room, and no terminator is added.
    do {
        tmp[n++] = set[v % base];
        v /= base;
    } while (v);
    for (int i = 0; i < n; i++)
        d[i] = tmp[n - 1 - i];
    return n;
}

// What was parsed between '%' and the conversion letter. A prec of -1 means none was given, which
// differs from an explicit 0.
struct Conv {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = 0;
    int prec = -1;
    Len len = LEN_NONE;
};

/* A field already built as text, padded to its width (C rules). */
void emit_padded(Out &o, const Conv &sp, const char *s, size_t n)
{
    size_t pad = sp.width > 0 && (size_t)sp.width > n ? (size_t)sp.width - n : 0;
    if (!sp.left)
        put_n(o, ' ', pad);
    put_s(o, s, n);
    if (sp.left)
        put_n(o, ' ', pad);
}

// Lays out an integer as blanks, prefix, zeros and digits, with the blanks last under '-'. "%+08d"
// with 42 has one prefix character and two digits, so five zeros give "+0000042"; "%8.3d" with 5
// gets two zeros from the precision and five blanks before "005".
void std_int(Out &o, const Conv &sp, uint64_t mag, bool neg, bool is_signed, unsigned base,
             bool upper)
{
    char digits[24];
    int nd = (sp.prec == 0 && mag == 0) ? 0 : to_digits(mag, base, upper, digits);
    char prefix[3];
    int np = 0;
    if (is_signed) {
        if (neg)
            prefix[np++] = '-';
        else if (sp.plus)
            prefix[np++] = '+';
        else if (sp.space)
            prefix[np++] = ' ';
    }
    if (sp.alt && base == 16 && mag != 0) {
        prefix[np++] = '0';
        prefix[np++] = upper ? 'X' : 'x';
    }
    int zeros = sp.prec > nd ? sp.prec - nd : 0;
    // Octal '#' wants a leading 0, added only when neither precision nor value supplies one: 8
    // becomes "010". With nd 0 the digits are unset, so nd is tested first.
    if (sp.alt && base == 8 && zeros == 0 && (nd == 0 || digits[0] != '0'))
        zeros = 1;
    // Zero fill needs the absence of both '-' and a precision. It replaces the octal zero and does
    // not add to it: "%#06o" with 8 gives "000010".
    if (sp.zero && !sp.left && sp.prec < 0 && sp.width > np + nd + zeros)
        zeros = sp.width - np - nd;
    int total = np + zeros + nd;
    int pad = sp.width > total ? sp.width - total : 0;
    if (!sp.left)
        put_n(o, ' ', (size_t)pad);
    put_s(o, prefix, (size_t)np);
    put_n(o, '0', (size_t)zeros);
    put_s(o, digits, (size_t)nd);
    if (sp.left)
        put_n(o, ' ', (size_t)pad);
}

/* The console's cut: "!" and the last width-1 characters. */
void con_cut(Out &o, const char *s, size_t n, int width)
{
    // Callers ensure that n exceeds width and width is at least 1, so the tail starts inside s.
    // "12345" in width 3 becomes "!45".
    put(o, '!');
    if (width > 1)
        put_s(o, s + n - (size_t)(width - 1), (size_t)(width - 1));
}

// Integers by the console's rules: upper-case digits for both x and X, no prefix, and an over-wide
// value is cut instead of widening the field. The sign belongs to the text being cut, so -12345 in
// width 4 shows "!345".
void con_int(Out &o, const Conv &sp, uint64_t mag, bool neg, unsigned base, bool hex)
{
    char text[26];
    size_t n = 0;
    if (neg)
        text[n++] = '-';
    n += (size_t)to_digits(mag, base, true, text + n);
    int w = sp.width;
    if (w > 0 && n > (size_t)w) {
        con_cut(o, text, n, w);
        return;
    }
    size_t pad = w > 0 ? (size_t)w - n : 0;
    if (hex) {
        // Hexadecimal is zero-filled even without a leading '0', and '-' has no effect: 0x1F in
        // width 4 is "001F". These values arrive unsigned, so no sign gets in the way.
        put_n(o, '0', pad);
        put_s(o, text, n);
    } else if (sp.left) {
        put_s(o, text, n);
        put_n(o, ' ', pad);
    } else if (sp.zero) {
        size_t sign = neg ? 1 : 0;
        put_s(o, text, sign);
        put_n(o, '0', pad);
        put_s(o, text + sign, n - sign);
    } else {
        put_n(o, ' ', pad);
        put_s(o, text, n);
    }
}

void con_str(Out &o, const Conv &sp, const char *s)
{
    int w = sp.width;
    // Looking one character past the width is enough to know that the string is too long. Without
    // a width, s must be terminated.
    size_t n = w > 0 ? strnlen(s, (size_t)w + 1) : strlen(s);
    if (w > 0 && n > (size_t)w) {
        // The tail shown after "!" ends at the 254th character at the latest. With a width of 254
        // or more this length no longer exceeds it, so the first 254 characters appear without the
        // mark.
        n = strnlen(s, kConReduceLimit);
        if (n > (size_t)w) {
            con_cut(o, s, n, w);
            return;
        }
    }
    size_t pad = w > 0 && (size_t)w > n ? (size_t)w - n : 0;
    if (!sp.left)
        put_n(o, ' ', pad);
    put_s(o, s, n);
    if (sp.left)
        put_n(o, ' ', pad);
}

/* "0x" and at least eight hexadecimal digits of the board address (or of the pointer's value when
 * it lies outside board memory). */
size_t ptr_text(const void *p, char *t)
{
    // A plat_ram_addr of 0 is taken as outside board memory. The text reaches 18 characters for a
    // 64-bit pointer and gets no terminator.
    uint64_t v = p ? (plat_ram_addr(p) ? plat_ram_addr(p) : (uint64_t)(uintptr_t)p) : 0;
    char d[24];
    int nd = to_digits(v, 16, true, d);
    size_t n = 0;
    t[n++] = '0';
    t[n++] = 'x';
    for (int i = nd; i < 8; i++)
        t[n++] = '0';
    memcpy(t + n, d, (size_t)nd);
    return n + (size_t)nd;
}

/* Fixed notation for f, and for e and g outside the fixed range an exponent form; enough for
 * the few diagnostics that print a value, without the C library. */
void put_double(Out &o, const Conv &sp, double v, char conv)
{
    bool upper = conv >= 'A' && conv <= 'Z';
    char text[64];
    size_t n = 0;
    bool neg = __builtin_signbit(v) != 0;
    if (neg)
        v = -v;
    if (neg)
        text[n++] = '-';
    else if (sp.plus)
        text[n++] = '+';
    else if (sp.space)
        text[n++] = ' ';
    // v - v is 0 for a finite number but NaN for an infinity. Both special cases must leave here,
    // before the conversion to an integer.
    if (v != v || v - v != 0) {
        const char *w = v != v ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        memcpy(text + n, w, 3);
        n += 3;
        emit_padded(o, sp, text, n);
        return;
    }
    int prec = sp.prec < 0 ? 6 : (sp.prec > 17 ? 17 : sp.prec);
    int exp10 = 0;
    // From 1e18 up the exponent form is forced for every letter, so that the integer part fits in
    // 64 bits.
    bool expo = (conv == 'e' || conv == 'E') || v >= 1e18 ||
                ((conv == 'g' || conv == 'G' || conv == 'a' || conv == 'A') && v != 0 && v < 1e-4);
    // Zero is kept out because multiplying it by 10 never reaches 1. "%e" with 0.00025 is scaled
    // four times to 2.5, printed as "2.500000e-04".
    if (expo && v != 0) {
        while (v >= 10) {
            v /= 10;
            exp10++;
        }
        while (v < 1) {
            v *= 10;
            exp10--;
        }
    }
    int fd = prec > 9 ? 9 : prec;
    uint64_t scale = 1;
    for (int i = 0; i < fd; i++)
        scale *= 10;
    uint64_t ip = (uint64_t)v;
    uint64_t fp = (uint64_t)((v - (double)ip) * (double)scale + 0.5);
    // Rounding can fill the whole fraction: 1.9999996 with six decimals gives fp 1000000, which
    // carries to 2.000000.
    if (fp >= scale) {
        ip++;
        fp -= scale;
    }
    n += (size_t)to_digits(ip, 10, false, text + n);
    if (prec > 0 || sp.alt)
        text[n++] = '.';
    if (fd > 0) {
        char d[24];
        int nd = to_digits(fp, 10, false, d);
        for (int i = nd; i < fd; i++)
            text[n++] = '0';
        memcpy(text + n, d, (size_t)nd);
        n += (size_t)nd;
    }
    for (int i = fd; i < prec; i++)
        text[n++] = '0';
    if (expo) {
        text[n++] = upper ? 'E' : 'e';
        text[n++] = exp10 < 0 ? '-' : '+';
        int e = exp10 < 0 ? -exp10 : exp10;
        if (e < 10)
            text[n++] = '0';
        n += (size_t)to_digits((uint64_t)e, 10, false, text + n);
    }
    emit_padded(o, sp, text, n);
}

bool is_conv(char c)
{
    return c && strchr("diuxXocspnfFeEgGaA", c) != nullptr;
}

/* Reads a length modifier at *p; answers false when there is none. */
bool read_len(const char *&p, Len &len)
{
    switch (*p) {
    case 'h':
        // p is left on the modifier's last character, so "hh" steps once here and the caller steps
        // past the rest.
        if (p[1] == 'h') {
            len = LEN_HH;
            p++;
        } else {
            len = LEN_H;
        }
        return true;
    case 'l':
        if (p[1] == 'l') {
            len = LEN_LL;
            p++;
        } else {
            len = LEN_L;
        }
        return true;
    case 'q': len = LEN_LL; return true;
    case 'z': len = LEN_Z; return true;
    case 'j': len = LEN_J; return true;
    case 't': len = LEN_T; return true;
    case 'L': len = LEN_BIGL; return true;
    default: return false;
    }
}

// Runs one parsed conversion in either mode. conv must have passed is_conv, since any letter
// without a case of its own is taken as floating point and consumes a double.
void do_conv(Out &o, UINT32 mode, Conv &sp, char conv, Args &a)
{
    bool con = mode == RKO_FMT_CONSOLE;
    switch (conv) {
    case 'd':
    case 'i': {
        int64_t v = arg_signed(a, sp.len);
        // Negated as unsigned, because the most negative 64-bit value has no positive counterpart
        // in int64_t.
        uint64_t mag = v < 0 ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
        if (con)
            con_int(o, sp, mag, v < 0, 10, false);
        else
            std_int(o, sp, mag, v < 0, true, 10, false);
        break;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        uint64_t v = arg_unsigned(a, sp.len);
        unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
        if (con)
            con_int(o, sp, v, false, base, base == 16);
        else
            std_int(o, sp, v, false, false, base, conv == 'X');
        break;
    }
    case 'c': {
        char c = (char)arg_int(a);
        if (con)
            put(o, c);
        else
            emit_padded(o, sp, &c, 1);
        break;
    }
    case 's': {
        const char *s = a.ap ? va_arg(*a.ap, const char *) : (next_val(a), nullptr);
        if (!s)
            s = "(null)";
        if (con)
            con_str(o, sp, s);
        else
            emit_padded(o, sp, s, sp.prec >= 0 ? strnlen(s, (size_t)sp.prec) : strlen(s));
        break;
    }
    case 'p': {
        char t[24];
        size_t n = ptr_text(arg_ptr(a), t);
        Conv pc = sp;
        pc.prec = -1;
        emit_padded(o, pc, t, n);
        break;
    }
    case 'n':
        arg_ptr(a);  // the count is never written back
        break;
    default:
        put_double(o, sp, arg_double(a, sp.len), conv);
        break;
    }
}

int clamp_width(long v)
{
    return v > kMaxWidth ? kMaxWidth : (int)v;
}

/* C rules for one conversion after '%'; answers the position after it. */
const char *std_conv(Out &o, const char *start, Args &a)
{
    const char *p = start + 1;
    Conv sp;
    for (;; p++) {
        if (*p == '-') sp.left = true;
        else if (*p == '+') sp.plus = true;
        else if (*p == ' ') sp.space = true;
        else if (*p == '0') sp.zero = true;
        else if (*p == '#') sp.alt = true;
        else break;
    }
    if (*p == '*') {
        int w = arg_int(a);
        // A negative '*' width means '-' and its absolute value. INT32_MIN cannot be negated as an
        // int, so it goes straight to the cap.
        if (w < 0) {
            sp.left = true;
            w = w == INT32_MIN ? kMaxWidth : -w;
        }
        sp.width = clamp_width(w);
        p++;
    } else {
        long w = 0;
        // Once past the cap, digits are skipped without being added, so the number stays at 40969
        // or below and cannot overflow.
        for (; *p >= '0' && *p <= '9'; p++)
            w = w > kMaxWidth ? w : w * 10 + (*p - '0');
        sp.width = clamp_width(w);
    }
    if (*p == '.') {
        p++;
        if (*p == '*') {
            int pr = arg_int(a);
            sp.prec = pr < 0 ? -1 : clamp_width(pr);
            p++;
        } else {
            long pr = 0;
            for (; *p >= '0' && *p <= '9'; p++)
                pr = pr > kMaxWidth ? pr : pr * 10 + (*p - '0');
            sp.prec = clamp_width(pr);
        }
    }
    if (read_len(p, sp.len))
        p++;
    if (*p == '%') {
        put(o, '%');
        return p + 1;
    }
    if (!is_conv(*p)) {  // not a conversion: shown as written, no argument taken
        // Takes in the unknown character but not the terminator, so that format still finds the
        // end of the string.
        size_t n = (size_t)(p - start) + (*p ? 1 : 0);
        put_s(o, start, n);
        return start + n;
    }
    do_conv(o, RKO_FMT_STD, sp, *p, a);
    return p + 1;
}

/* The console's rules: from '%' to the conversion, '-' left-justifies, a leading '0' pads with
 * zeros, up to four digits make a number, '.' starts the second number, and the larger number is
 * the width. Characters that no printf would accept there end the conversion, shown as written. */
const char *con_conv(Out &o, const char *start, Args &a)
{
    const char *p = start + 1;
    Conv sp;
    int num[2] = {0, 0};
    int ndig[2] = {0, 0};
    int idx = 0;
    for (;; p++) {
        char c = *p;
        if (is_conv(c))
            break;
        if (c == '%') {
            put(o, '%');
            return p + 1;
        }
        if (c == '-') {
            sp.left = true;
        } else if (c == '0' && idx == 0 && ndig[0] == 0) {
            // '0' is a flag only before any digit of the first number: "%08d" pads with zeros,
            // while the 0 in "%10d" is a digit.
            sp.zero = true;
        } else if (c >= '0' && c <= '9') {
            if (ndig[idx] < 4) {
                num[idx] = num[idx] * 10 + (c - '0');
                ndig[idx]++;
            }
        } else if (c == '.') {
            idx = 1;
        } else if (c == '*') {
            int v = arg_int(a);
            if (v < 0) {
                sp.left = true;
                v = v == INT32_MIN ? 9999 : -v;
            }
            num[idx] = v > 9999 ? 9999 : v;
        } else if (c == '+' || c == ' ' || c == '#') {
            // accepted and ignored
        } else if (read_len(p, sp.len)) {
            // length modifier taken
        } else {
            size_t n = (size_t)(p - start) + (c ? 1 : 0);
            put_s(o, start, n);
            return start + n;
        }
    }
    sp.width = num[0] > num[1] ? num[0] : num[1];
    do_conv(o, RKO_FMT_CONSOLE, sp, *p, a);
    return p + 1;
}

// Copies literal runs and hands each '%' to the rules of the mode; any mode but RKO_FMT_CONSOLE
// gets the C rules. It answers the length of the uncut text, so a result of size or more means the
// buffer holds only part.
int format(char *buf, size_t size, UINT32 mode, const char *fmt, Args &a)
{
    Out o{buf, size, 0};
    if (!fmt)
        fmt = "(null)";
    const char *p = fmt;
    while (*p) {
        if (*p != '%') {
            const char *q = strchr(p, '%');
            size_t n = q ? (size_t)(q - p) : strlen(p);
            put_s(o, p, n);
            p += n;
            continue;
        }
        p = mode == RKO_FMT_CONSOLE ? con_conv(o, p, a) : std_conv(o, p, a);
    }
    // The terminator follows the text, or takes the last byte when the text was cut. With size 0,
    // buf is not touched.
    if (size)
        buf[o.pos < size ? o.pos : size - 1] = '\0';
    return o.pos > 0x7FFFFFFF ? 0x7FFFFFFF : (int)o.pos;
}

}  // namespace

extern "C" int rko_vsnformat_mode(char *buf, size_t size, UINT32 mode, const char *fmt, va_list ap)
{
    va_list cp;
    // Where va_list is an array type, a parameter of that type is really a pointer and its address
    // has the wrong type for Args. The local copy avoids that.
    va_copy(cp, ap);
    Args a{&cp, nullptr, 0, 0};
    int n = format(buf, size, mode, fmt, a);
    va_end(cp);
    return n;
}

extern "C" int rko_vsnformat(char *buf, size_t size, const char *fmt, va_list ap)
{
    return rko_vsnformat_mode(buf, size, RKO_FMT_STD, fmt, ap);
}

extern "C" int rko_snformat(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = rko_vsnformat_mode(buf, size, RKO_FMT_STD, fmt, ap);
    va_end(ap);
    return n;
}

extern "C" int rko_snformat_u32(char *buf, size_t size, UINT32 mode, const char *fmt,
                                const UINT32 *vals, UINT32 nvals)
{
    Args a{nullptr, vals, vals ? nvals : 0, 0};
    return format(buf, size, mode, fmt, a);
}
