// The log path's own line formatter: d u x X s c with flags l, -, 0, a width and a second width
// (the larger counts), hexadecimal always zero-padded and upper case, fields longer than their
// width cut from the left. Every write is bounded by the output size.
#include <stdarg.h>
#include <string.h>

#include "qzlog_int.h"

namespace {

// Turns a printf-like format and its arguments into text in the caller's buffer. qzlogFormat walks
// the format, copies plain characters and reads a conversion's flags and widths before it fetches
// the argument; unsignedText makes the digits, and field pads or cuts the result. Output goes
// through Out, whose put silently drops characters once only the terminator's place is left, so a
// line that is too long is cut at its end but still closed with a zero.
struct Out {
    char *buf;
    UINT32 size;
    UINT32 len;
    void put(char c)
    {
        if (len + 1 < size)
            buf[len++] = c;
    }
    void pad(char c, UINT32 n)
    {
        while (n-- > 0)
            put(c);
    }
};

void field(Out &o, char *text, UINT32 width, bool hasWidth, bool left, char padc)
{
    UINT32 n = (UINT32)strlen(text);
    // The cut is made in place, so text must be writable; a text that just fills its width stays
    // whole.
    if (hasWidth && n > width) {
        qzlogReduceWidth(text, width);
        n = (UINT32)strlen(text);
    }
    UINT32 fill = hasWidth && width > n ? width - n : 0;
    if (!left)
        o.pad(padc, fill);
    for (UINT32 i = 0; i < n; i++)
        o.put(text[i]);
    if (left)
        o.pad(' ', fill);
}

void unsignedText(char *out, unsigned long v, unsigned base)
{
    // Digits come out lowest first and are copied back in reverse. 24 places are enough for the 20
    // decimal digits of a 64-bit value.
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = "0123456789ABCDEF"[v % base];
        v /= base;
    } while (v != 0);
    int i = 0;
    while (n > 0)
        out[i++] = tmp[--n];
    out[i] = 0;
}

}  // namespace

extern "C" void qzlogReduceWidth(char *string, UINT32 width)
{
    UINT32 n = (UINT32)strlen(string);
    if (n <= width)
        return;
    if (width == 0) {
        string[0] = 0;
        return;
    }
    if (width == 1) {
        string[0] = '!';
        string[1] = 0;
        return;
    }
    // '!' and the last width - 1 characters
    memmove(string + 1, string + n - (width - 1), width - 1);
    // With "12345" and width 3, n - (width - 1) is 3, so "45" moves to index 1 and the result is
    // "!45".
    string[0] = '!';
    string[width] = 0;
}

extern "C" void qzlogFormat(char *outbuf, UINT32 size, const char *format, va_list args)
{
    if (outbuf == nullptr || size == 0)
        return;
    Out o{outbuf, size, 0};
    if (format == nullptr) {
        outbuf[0] = 0;
        return;
    }
    for (const char *p = format; *p != 0; p++) {
        if (*p != '%') {
            o.put(*p);
            continue;
        }
        bool isLong = false, left = false, zero = false, digits = false;
        UINT32 w1 = 0, w2 = 0, *w = &w1;
        char conv = 0;
        p++;
        // "%%" is a percent sign: taken as a conversion it would read an argument never passed
        if (*p == '%') {
            o.put('%');
            continue;
        }
        for (; *p != 0; p++) {
            char c = *p;
            if (c == 'd' || c == 'u' || c == 'x' || c == 'X' || c == 's' || c == 'c') {
                conv = c;
                break;
            }
            if (c == 'l') {
                isLong = true;
            } else if (c == '-') {
                left = true;
            } else if (c == '0' && !digits) {
                // In "%010d" the first 0 is the flag; the 1 and the second 0 then make the width
                // 10.
                zero = true;
            } else if (c >= '0' && c <= '9') {
                digits = true;
                // Testing before the multiplication holds a width to 99999 at most, so a long run
                // of digits cannot overflow.
                if (*w < 10000)
                    *w = *w * 10 + (UINT32)(c - '0');
            } else if (c == '.' && digits) {
                // A point counts only after a digit: "%4.8d" gives 4 and 8, while in "%.5s" the
                // point is skipped and 5 is the first width.
                w = &w2;
            }
            // anything else is skipped
        }
        if (conv == 0)
            break;  // the format ended inside a conversion
        UINT32 width = w1 > w2 ? w1 : w2;
        char text[32];
        switch (conv) {
        case 'd': {
            long v = isLong ? va_arg(args, long) : va_arg(args, int);
            // Negating as unsigned keeps the most negative long correct, which has no positive
            // counterpart.
            unsigned long mag = v < 0 ? 0ul - (unsigned long)v : (unsigned long)v;
            text[0] = '-';
            unsignedText(text + (v < 0 ? 1 : 0), mag, 10);
            field(o, text, width, digits, left, zero && !left ? '0' : ' ');
            break;
        }
        case 'u': {
            unsigned long v = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            unsignedText(text, v, 10);
            field(o, text, width, digits, left, zero && !left ? '0' : ' ');
            break;
        }
        case 'x':
        case 'X': {
            unsigned long v = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            unsignedText(text, v, 16);
            field(o, text, width, digits, false, '0');
            break;
        }
        case 'c':
            o.put((char)va_arg(args, int));
            break;
        case 's': {
            const char *s = va_arg(args, const char *);
            if (s == nullptr)
                s = "(null)";
            // The bounded length leaves room for the terminator in str.
            UINT32 n = (UINT32)strnlen(s, 255);
            char str[256];
            memcpy(str, s, n);
            str[n] = 0;
            field(o, str, width, digits, left, ' ');
            break;
        }
        }
    }
    o.buf[o.len] = 0;
}
