/*
 * Decimal digits as the address signals of ISUP numbers and SCCP global titles: two an octet,
 * the first in the low half; an odd count leaves the last high half 0. The one packer of the
 * host programs and the layers' host-side bodies.
 */
#ifndef SS7_CM_BCD_H
#define SS7_CM_BCD_H

#include <stddef.h>

#include "ss7/gen.h"

/* Packs n digits into out (room octets, zeroed first); the octets written, or -1 when a
 * character is not a decimal digit or the digits need more than room octets. */
static inline int cmBcdPack(const char *digits, size_t n, U8 *out, size_t room)
{
    if ((n + 1) / 2 > room)
        return -1;
    for (size_t i = 0; i < room; i++)
        out[i] = 0;
    for (size_t i = 0; i < n; i++) {
        if (digits[i] < '0' || digits[i] > '9')
            return -1;
        U8 d = (U8)(digits[i] - '0');
        out[i / 2] |= (U8)(i % 2 ? d << 4 : d);
    }
    return (int)((n + 1) / 2);
}

#endif /* SS7_CM_BCD_H */
