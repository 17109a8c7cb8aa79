// Signal-unit headers in the basic and the 12-bit format, and the sequence arithmetic both
// transmission and reception count by.

#include "sd_dpint.h"

// Reads, writes and measures the 3-octet header and the 6-octet one, chosen throughout by sdExt,
// with sequence numbers modulo 128 or 4096. sdGetHdr and build mirror each other and must change
// together: build serves both sdAddHdr, for a new frame, and sdPutHdr, for rewriting one in place.
bool sdExt(const SdSap *s) { return (s->cfg.hsBits & 0x02) != 0; }
U16 sdHdrLen(const SdSap *s) { return sdExt(s) ? 6 : 3; }
U16 sdMod(const SdSap *s) { return sdExt(s) ? 4096 : 128; }

U16 sdSeq(const SdSap *s, int v)
{
    int m = sdMod(s);
    // The double remainder brings negative values into range: -1 becomes 127 modulo 128.
    return static_cast<U16>(((v % m) + m) % m);
}

bool sdSeqIn(const SdSap *s, U16 v, U16 lo, U16 hi)
{
    // Distances from lo make this work across the wrap: lo 126, hi 1 and v 0 give 2 <= 3, so 0 is
    // inside.
    return sdSeq(s, v - lo) <= sdSeq(s, hi - lo);
}

bool sdGetHdr(const SdSap *s, Buffer *m, SdHdr2 *h)
{
    U8 o[6] = {};
    MsgLen got = 0;
    U16 n = sdHdrLen(s);
    if (SCpyMsgFix(m, 0, static_cast<MsgLen>(n), o, &got) != ROK || got != n)
        return false;
    if (sdExt(s)) {
        h->bsn = static_cast<U16>(o[0] | (o[1] & 0x0F) << 8);
        h->bib = (o[1] & 0x80) != 0;
        h->fsn = static_cast<U16>(o[2] | (o[3] & 0x0F) << 8);
        h->fib = (o[3] & 0x80) != 0;
        h->li = static_cast<U16>(o[4] | (o[5] & 0x01) << 8);
        h->prio = 0;
    } else {
        h->bsn = o[0] & 0x7F;
        h->bib = (o[0] & 0x80) != 0;
        h->fsn = o[1] & 0x7F;
        h->fib = (o[1] & 0x80) != 0;
        h->li = o[2] & 0x3F;
        h->prio = o[2] & 0xC0;
    }
    return true;
}

namespace {

void build(const SdSap *s, const SdHdr2 &h, U8 *o)
{
    if (sdExt(s)) {
        o[0] = static_cast<U8>(h.bsn);
        o[1] = static_cast<U8>((h.bib ? 0x80 : 0) | (h.bsn >> 8 & 0x0F));
        o[2] = static_cast<U8>(h.fsn);
        o[3] = static_cast<U8>((h.fib ? 0x80 : 0) | (h.fsn >> 8 & 0x0F));
        o[4] = static_cast<U8>(h.li);
        o[5] = static_cast<U8>(h.li >> 8 & 0x01);
    } else {
        o[0] = static_cast<U8>((h.bib ? 0x80 : 0) | (h.bsn & 0x7F));
        o[1] = static_cast<U8>((h.fib ? 0x80 : 0) | (h.fsn & 0x7F));
        o[2] = static_cast<U8>((h.prio & 0xC0) | (h.li & 0x3F));
    }
}

} // namespace

void sdPutHdr(const SdSap *s, Buffer *m, const SdHdr2 &h)
{
    U8 o[6];
    build(s, h, o);
    for (U16 i = 0; i < sdHdrLen(s); i++)
        SRepMsg(o[i], m, static_cast<MsgLen>(i));
}

S16 sdAddHdr(const SdSap *s, Buffer *m, const SdHdr2 &h)
{
    U8 o[6], rev[6];
    build(s, h, o);
    U16 n = sdHdrLen(s);
    // The octets are prepended one by one, so the last of the array ends up first in the message.
    for (U16 i = 0; i < n; i++)
        rev[i] = o[n - 1 - i];
    return SAddPreMsgMult(rev, static_cast<MsgLen>(n), m);
}

U16 sdLiOf(const SdSap *s, MsgLen len)
{
    // Longer messages show the cap: 100 octets give 63 in the basic format.
    U16 cap = sdExt(s) && !sdJapan(s) ? 272 : 63;
    if (len < 0)
        return 0;
    return static_cast<U16>(len > cap ? cap : len);
}
