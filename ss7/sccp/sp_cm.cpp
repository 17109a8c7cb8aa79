/*
 * The SCCP module's build of the common library (see sp_cm.h). Nothing here allocates: lists,
 * wheels and records live in their owners' memory.
 */
#include "sp_cm.h"

#include <string.h>

namespace spcm {

/* ---- hash lists */

U8 *cmHshLstFirst(HshLstCp *hLstCp, U16 len, const U8 *, U16)
{
    if (len == 0 || hLstCp->size == 0 || hLstCp->hl == nullptr)
        return nullptr;
    for (U16 b = 0; b < hLstCp->size; b++) {
        LstEnt *head = &hLstCp->hl[b];
        // A bucket counts as empty when its head links back to itself or has a null link.
        // Otherwise head->next points at the LstEnt inside a record, and subtracting the list's
        // offset gives the start of that record.
        if (head->next != head && head->next != nullptr)
            return reinterpret_cast<U8 *>(head->next) - hLstCp->offset;
    }
    return nullptr;
}

/* ---- timer wheels */

namespace {

const tqbin::CmTqFaults kWheelFaults = {17007, 17008, 17009, 17016, 17010};

} // namespace

// These three wrappers only bind this layer's fault set. The slot handling itself is tqbin's, so a
// change of wheel behaviour made there reaches its other users too.
void cmPlcCbTq(CmTmrArg *arg) { tqbin::cmPlcCbTq(arg, &kWheelFaults); }
void cmRmvCbTq(CmTmrArg *arg) { tqbin::cmRmvCbTq(arg, &kWheelFaults); }
void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFn func) { tqbin::cmPrcTmr(tqCp, tq, func, &kWheelFaults); }

/* ---- copy */

U8 cmGtOctets(U8 format, S16 sw)
{
    switch (format) {
    case 1:
        // Format 1 is the one shape that depends on the switch: three octets for sw 2 or 3, two
        // for the rest.
        return (sw == 2 || sw == 3) ? 3 : 2;
    case 2:
        return 1;
    case 3:
        return 3;
    case 4:
        return 4;
    // For an unknown format cmCopyGt still copies the address but leaves dst->gt as it was.
    default:
        return 0;
    }
}

void cmCopyGt(S16 sw, const GlbTi *src, GlbTi *dst)
{
    dst->format = src->format;
    // Without a global title only the format is written. dst keeps its old address and gt octets,
    // so readers must look at format first.
    if (src->format == 0)
        return;
    // An overlong length is cut, 40 becoming 32, which keeps the memcpy inside both arrays.
    // cmPkSpAddr refuses such a length instead.
    U8 n = src->addr.length > SPCM_SHRTADRLEN ? SPCM_SHRTADRLEN : src->addr.length;
    dst->addr.length = n;
    memcpy(dst->addr.strg, src->addr.strg, n);
    memcpy(dst->gt, src->gt, cmGtOctets(src->format, sw));
}

/* ---- the packed party address (prepending: fields last first, so the wire order is the order
 * read) */

S16 cmPkSpAddr(const SpAddr *a, Buffer *mBuf, U8 *l)
{
    // Sized for the longest form, 46 octets: length, presence, sw, flags, point code, ssn, three
    // octets of title shape, address length and 32 address octets.
    U8 w[1 + 1 + 2 + 1 + 4 + 1 + 3 + 1 + SPCM_SHRTADRLEN];
    U32 n = 0;
    w[n++] = 0; /* the length, set below */
    w[n++] = a->pres;
    if (a->pres) {
        U8 fmt = a->gt.format;
        w[n++] = static_cast<U8>(static_cast<U16>(a->sw) >> 8);
        w[n++] = static_cast<U8>(a->sw);
        // The format sits in bits 2 to 5 between the flags. Routing bit, format 4, ssn and point
        // code present give 0x40 + 0x10 + 0x02 + 0x01 = 0x53.
        w[n++] = static_cast<U8>((a->niInd ? 0x80 : 0) | (a->rtgInd ? 0x40 : 0) |
                                 (fmt & 0x0F) << 2 | (a->ssnInd ? 0x02 : 0) | (a->pcInd ? 1 : 0));
        if (a->pcInd)
            for (int s = 24; s >= 0; s -= 8)
                w[n++] = static_cast<U8>(a->pc >> s);
        if (a->ssnInd)
            w[n++] = a->ssn;
        const U8 *g = a->gt.gt;
        bool ansi1 = fmt == 1 && (a->sw == 2 || a->sw == 3);
        if (fmt == 1 && !ansi1) {
            w[n++] = static_cast<U8>((g[0] ? 0x80 : 0) | (g[1] & 0x7F));
        } else if (fmt == 3 || ansi1 || fmt == 4) {
            w[n++] = g[0];
            // Two 4-bit values share the octet, so 1 and 2 become 0x12.
            w[n++] = static_cast<U8>((g[1] & 0x0F) << 4 | (g[2] & 0x0F));
            if (fmt == 4)
                w[n++] = g[3] & 0x7F;
        } else if (fmt == 2) {
            w[n++] = g[0];
        }
        if (fmt >= 1 && fmt <= 4) {
            // Refused before the first SPkU8, so mBuf is still unchanged.
            if (a->gt.addr.length > SPCM_SHRTADRLEN)
                return RFAILED;
            w[n++] = a->gt.addr.length;
            memcpy(w + n, a->gt.addr.strg, a->gt.addr.length);
            n += a->gt.addr.length;
        }
    }
    // The length does not count itself. An absent address has n = 2 and goes out as 01 00, the len
    // == 1 case of cmUnpkSpAddr.
    w[0] = static_cast<U8>(n - 1);
    for (U32 i = n; i > 0; i--) {
        S16 r = SPkU8(w[i - 1], mBuf);
        if (r != ROK)
            return r;
    }
    // The caller's count includes the length octet, so it is one more than w[0].
    if (l != nullptr)
        *l = static_cast<U8>(n);
    return ROK;
}

S16 cmUnpkSpAddr(SpAddr *a, Buffer *mBuf)
{
    U8 len = 0, v = 0;
    S16 r;
    if ((r = SUnpkU8(&len, mBuf)) != ROK)
        return r;
    if (len == 0) /* not even the presence octet: no address */
        return RFAILED;
    if ((r = SUnpkU8(&a->pres, mBuf)) != ROK)
        return r;
    // An absent address ends here, and the fields after pres keep whatever the caller had in them.
    if (len == 1)
        return ROK;
    U16 sw = 0;
    if ((r = SUnpkU16(&sw, mBuf)) != ROK || (r = SUnpkU8(&v, mBuf)) != ROK)
        return r;
    a->sw = static_cast<S16>(sw);
    a->niInd = (v & 0x80) != 0;
    a->rtgInd = (v & 0x40) != 0;
    a->gt.format = static_cast<U8>(v >> 2 & 0x0F);
    a->ssnInd = (v & 0x02) != 0;
    a->pcInd = v & 1;
    // The point code and ssn are on the wire only when their flag is set. Otherwise the old values
    // stay in the record, so test pcInd and ssnInd before using them.
    if (a->pcInd && (r = SUnpkU32(&a->pc, mBuf)) != ROK)
        return r;
    if (a->ssnInd && (r = SUnpkU8(&a->ssn, mBuf)) != ROK)
        return r;
    U8 fmt = a->gt.format;
    U8 *g = a->gt.gt;
    bool ansi1 = fmt == 1 && a->sw == 2;
    if (fmt == 1 && !ansi1) {
        if ((r = SUnpkU8(&v, mBuf)) != ROK)
            return r;
        g[0] = (v & 0x80) != 0;
        g[1] = v & 0x7F;
    } else if (fmt == 3 || ansi1 || fmt == 4) {
        if ((r = SUnpkU8(&g[0], mBuf)) != ROK || (r = SUnpkU8(&v, mBuf)) != ROK)
            return r;
        g[1] = v >> 4;
        g[2] = v & 0x0F;
        if (fmt == 4) {
            if ((r = SUnpkU8(&v, mBuf)) != ROK)
                return r;
            g[3] = v & 0x7F;
        }
    } else if (fmt == 2) {
        if ((r = SUnpkU8(&g[0], mBuf)) != ROK)
            return r;
    }
    if (fmt >= 1 && fmt <= 4) {
        U8 n = 0;
        if ((r = SUnpkU8(&n, mBuf)) != ROK)
            return r;
        // n comes from the message and bounds the writes into strg, so it is checked before the
        // loop. The record's own length is set only after every octet has been read.
        if (n > SPCM_SHRTADRLEN)
            return RFAILED;
        for (U8 i = 0; i < n; i++)
            if ((r = SUnpkU8(&a->gt.addr.strg[i], mBuf)) != ROK)
                return r;
        a->gt.addr.length = n;
    }
    return ROK;
}

} // namespace spcm
