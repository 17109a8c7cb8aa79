// Field values an outside decoder judges (layer identifiers, information elements with their own
// lengths), by field name, for the messages isuppcap fills.
#pragma once
#include "isup/si_db.h"
#include "si_dbfill.h"

namespace isuppcap {

// Q.931 information elements of an unassigned identifier (0x02) filling `len` octets exactly,
// with a single-octet element (sending complete) where one octet is left.
inline void q931Elements(U8 *v, U32 len)
{
    U32 i = 0;
    while (len - i >= 2) {
        U32 n = len - i - 2;
        if (n > 100)
            n = 100;
        if (len - i - 2 - n == 1)
            n--;
        v[i] = 0x02;
        v[i + 1] = (U8)n;
        for (U32 k = 0; k < n; k++)
            v[i + 2 + k] = (U8)(0x30 + k % 10);
        i += 2 + n;
    }
    if (i < len)
        v[i] = 0xA1;
}

inline sidb::Hints fillHints(Swtch sw, bool tsharkSafe = true)
{
    sidb::Hints h;
    h.vals = {{"lyr1Ident", 1}, {"lyr2Ident", 2}, {"lyr3Ident", 3}, {"cdeStand", 0}, {"mapType", 2}, {"mapFormat", 1}, {"appContextInd", 0}};
    h.strs["infoElmts"] = q931Elements;
    if (tsharkSafe)
        h.skip = {0x25};  // tshark 4.0 raises an exception on any circuit assignment map
    if (tsharkSafe && sw == SI_SW_JTTC)
        h.skip.push_back(0xF1);  // a carrier information transfer of made-up carrier fields
    return h;
}

}  // namespace isuppcap
