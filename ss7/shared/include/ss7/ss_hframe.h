/*
 * The host frame: what stands on a host channel in front of every layer message, and on the
 * mailbox and mate-board ports behind their Pst. It is a Buffer's two indices (start, end: S16,
 * big-endian) and then its array up to end; the content, array[start..end), begins with the
 * event octet. The board's runtime and every host tool read and write it through these only.
 */
#ifndef SS7_SS_HFRAME_H
#define SS7_SS_HFRAME_H

#include "ss7/gen.h"

#define SS_HF_IDX 4      /* the two indices in front of the array */
#define SS_HF_MAX 1600   /* the longest array a Buffer holds */

/* Writes the indices of an array whose content runs start..end. */
static inline void ssHfPut(U8 *f, U16 start, U16 end)
{
    f[0] = (U8)(start >> 8);
    f[1] = (U8)start;
    f[2] = (U8)(end >> 8);
    f[3] = (U8)end;
}

/* The indices as they stand, unchecked: for frames the runtime made itself. */
static inline void ssHfRead(const U8 *f, U16 *start, U16 *end)
{
    *start = (U16)(f[0] << 8 | f[1]);
    *end = (U16)(f[2] << 8 | f[3]);
}

/* The indices of a received frame of len octets (indices and array); false unless
 * start <= end <= SS_HF_MAX and the array carried reaches end. */
static inline Bool ssHfGet(const U8 *f, U32 len, U16 *start, U16 *end)
{
    if (len < SS_HF_IDX)
        return FALSE;
    U16 s, e;
    ssHfRead(f, &s, &e);
    if (s > e || e > SS_HF_MAX || (U32)e > len - SS_HF_IDX)
        return FALSE;
    *start = s;
    *end = e;
    return TRUE;
}

#endif /* SS7_SS_HFRAME_H */
