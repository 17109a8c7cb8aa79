// The board's one printf-style formatter. It writes at most `size` bytes (always terminated when
// size > 0), never allocates, and answers the length the whole result would have, as vsnprintf
// does. Console output, the kernel log and rko_printf all format through it.
//
// Conversions: d i u x X o c s p % (and f F e E g G a A, printed in fixed notation); flags - + space
// 0 #; width and precision, also as '*'; length modifiers hh h l ll z j t L. A NULL %s prints
// "(null)"; %p prints the board address ("0x%08X"); %n writes nothing.
#pragma once
#include <stdarg.h>
#include <stddef.h>

#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rules the formatter follows. */
#define RKO_FMT_STD 0u      /* the C library's printf rules */
#define RKO_FMT_CONSOLE 1u  /* the console's own rules (cmdPrintf): x as X, the larger of the two
                             * numbers of "w.p" is the width, x and X always zero-padded, a result
                             * wider than its width cut to "!" and its last width-1 characters,
                             * widths of at most four digits */

int rko_vsnformat(char *buf, size_t size, const char *fmt, va_list ap);
int rko_snformat(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int rko_vsnformat_mode(char *buf, size_t size, UINT32 mode, const char *fmt, va_list ap);

/* Formats with arguments taken from an array of 32-bit values: integer conversions take the next
 * value (0 once the array is used up), %s and %p print as for NULL. For formats that come from
 * tables (value maps), so that a wrong conversion there can never read a stray pointer. */
int rko_snformat_u32(char *buf, size_t size, UINT32 mode, const char *fmt, const UINT32 *vals,
                     UINT32 nvals);

#ifdef __cplusplus
}
#endif
