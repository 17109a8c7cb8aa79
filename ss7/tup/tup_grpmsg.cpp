// The group supervision messages: heading, range and status field, least significant bit first.

#include "tup_grpmsg.h"

#include "tup_msg.h"

#include <string.h>

extern "C" {

// The upper nibble may be 1 to 14: 0x08 and 0xF8 have the right low nibble but fall outside the
// bounds.
int tupGrpHeading(U8 h) { return (h & 0x0F) == 0x08 && h >= TUP_H_MGB && h <= TUP_H_SUA; }

U32 tupGrpStatusLen(U8 heading, U8 range)
{
    if (range == 0 || heading == TUP_H_GRS)
        return 0;
    // Range counts from 0, so range + 1 bits are rounded up to octets: range 7 gives 15 / 8 = 1,
    // range 8 gives 2, and 255 gives 32, exactly the status array.
    return (static_cast<U32>(range) + 1 + 7) / 8;
}

int tupGrpBit(const U8 *status, U32 p) { return p < TUP_GRP_POSITIONS && (status[p / 8] >> (p % 8) & 1) != 0; }

void tupGrpSetBit(U8 *status, U32 p)
{
    if (p < TUP_GRP_POSITIONS)
        status[p / 8] = static_cast<U8>(status[p / 8] | 1u << (p % 8));
}

int tupGrpEncode(const TupGrpMsg *m, U8 *out, U32 cap)
{
    if (!tupGrpHeading(m->heading))
        return TUP_MSG_SHORT;
    U32 n = tupGrpStatusLen(m->heading, m->range);
    if (cap < 2 + n)
        return TUP_MSG_NO_ROOM;
    out[0] = m->heading;
    out[1] = m->range;
    memcpy(out + 2, m->status, n);
    U32 used = (static_cast<U32>(m->range) + 1) % 8; /* bits of the last octet in use */
    // When used is 0 the last octet is full, and the mask would come out as 0 and wipe it. Range 9
    // has used = 2, so mask 0x03 keeps positions 8 and 9.
    if (n > 0 && used != 0)
        out[1 + n] = static_cast<U8>(out[1 + n] & ((1u << used) - 1));
    return static_cast<int>(2 + n);
}

int tupGrpDecode(const U8 *in, U32 len, TupGrpMsg *m)
{
    // Clearing first makes positions past the copied octets read 0.
    memset(m, 0, sizeof *m);
    if (len < 2 || !tupGrpHeading(in[0]))
        return TUP_MSG_SHORT;
    m->heading = in[0];
    m->range = in[1];
    U32 n = tupGrpStatusLen(m->heading, m->range);
    if (len < 2 + n)
        return TUP_MSG_SHORT;
    memcpy(m->status, in + 2, n);
    U32 used = (static_cast<U32>(m->range) + 1) % 8;
    // Range 0 gives used = 1 with n = 0, so without the n test the index would be n - 1, outside
    // the array.
    if (n > 0 && used != 0)
        m->status[n - 1] = static_cast<U8>(m->status[n - 1] & ((1u << used) - 1));
    return static_cast<int>(2 + n);
}

} // extern "C"
