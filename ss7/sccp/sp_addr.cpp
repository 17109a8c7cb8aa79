// Party address coding: the address indicator, then (ITU) point code and SSN or (ANSI) SSN and a
// three-octet point code, then the global title header of its format and the digits unchanged.
// An ANSI address without the national indicator carries its point code and SSN in the ITU order
// and lengths, both ways, so that what a node writes on such a network it can read back.
#include "sp_addr.h"

#include <cstring>

namespace spmf {

using spcm::SpAddr;
using spcm::TknStr;

namespace {

constexpr U32 kMaxAddr = 132;

// The global title header octets of a format on a variant.
U32 gtHdr(const SpAddr *a, S16 sw, U8 *out)
{
    // out must have room for three octets, the longest header, which format 4 uses. Formats
    // without a case add nothing and return 0.
    const U8 *g = a->gt.gt;
    switch (a->gt.format) {
    case 1:
        if (sw == 2) {
            out[0] = g[0];
            out[1] = U8(g[1] << 4 | (g[2] & 0x0F));
            return 2;
        }
        // The parity flag sits above a seven-bit value: g[0] = 1 and g[1] = 4 give 0x84.
        out[0] = U8(g[0] << 7 | (g[1] & 0x7F));
        return 1;
    case 2: out[0] = g[0]; return 1;
    case 3:
        out[0] = g[0];
        out[1] = U8(g[1] << 4 | (g[2] & 0x0F));
        return 2;
    case 4:
        out[0] = g[0];
        out[1] = U8(g[1] << 4 | (g[2] & 0x0F));
        out[2] = U8(g[3] & 0x7F);
        return 3;
    default: return 0;
    }
}

// ANSI order: SSN first, then a three-octet point code.
bool ansiOrder(S16 sw, Bool niInd) { return sw == 2 && niInd; }

// The ANSI order takes three octets whatever dpcLen says; in the ITU order dpcLen 1 selects three
// and any other value two.
U32 pcOctets(bool ansi, U8 dpcLen) { return ansi || dpcLen == 1 ? 3 : 2; }

// Least significant octet first, and a two-octet code is cut to 14 bits: 0x1234 is written 34 12.
// The decoder's getPc reverses exactly this.
void putPc(U8 *o, U32 &n, U32 pc, U32 len)
{
    if (len == 2)
        pc &= 0x3FFF;
    for (U32 i = 0; i < len; i++)
        o[n++] = U8(pc >> (8 * i));
}

} // namespace

// The octets are built in o, and str is written only once the result is known to fit, so a failure
// leaves str as it was.
S16 spSpAddrToTknStr(const SpAddr *a, TknStr *str, U8 dpcLen)
{
    if (a->sw != 1 && a->sw != 2) {
        SLogError(4, 19209, a->sw, "SCCP: party address of an unknown variant");
        return RFAILED;
    }
    // The spare 40 octets leave room for the indicator, point code, SSN and title header, at most
    // eight octets together, because the total is tested against kMaxAddr after the writing.
    U8 o[kMaxAddr + 40];
    U32 n = 0;
    U8 ai = U8((a->niInd ? 0x80 : 0) | (a->rtgInd ? 0x40 : 0) | (a->gt.format & 0x0F) << 2);
    // The two low bits trade places between the variants: ITU has the SSN in 0x02 and the point
    // code in 0x01, ANSI the reverse. The routing flag, format 2 and an SSN give 0x4A for ITU and
    // 0xC9 for ANSI with niInd.
    if (a->sw == 1)
        ai |= U8((a->ssnInd ? 0x02 : 0) | (a->pcInd ? 0x01 : 0));
    else
        ai |= U8((a->pcInd ? 0x02 : 0) | (a->ssnInd ? 0x01 : 0));
    o[n++] = ai;
    if (!ansiOrder(a->sw, a->niInd)) {
        if (a->pcInd)
            putPc(o, n, a->pc, pcOctets(false, dpcLen));
        if (a->ssnInd)
            o[n++] = a->ssn;
    } else {
        if (a->ssnInd)
            o[n++] = a->ssn;
        if (a->pcInd)
            putPc(o, n, a->pc, 3);
    }
    U32 h = gtHdr(a, a->sw, o + n);
    n += h;
    if (a->gt.format >= 1 && a->gt.format <= 4) {
        U32 dl = a->gt.addr.length > SPCM_SHRTADRLEN ? SPCM_SHRTADRLEN : a->gt.addr.length;
        std::memcpy(o + n, a->gt.addr.strg, dl);
        n += dl;
    }
    if (n > kMaxAddr)
        return RFAILED;
    str->pres = 1;
    str->len = U8(n);
    std::memcpy(str->val, o, n);
    return ROK;
}

// The variant is passed in because the octets do not name it. An absent address returns ROK with
// just pres cleared, so callers must look at pres before the other fields.
S16 spTknStrToSpAddr(const TknStr *str, SpAddr *a, S16 sw, U8 dpcLen)
{
    if (!str->pres) {
        a->pres = 0;
        return ROK;
    }
    if (sw != 1 && sw != 2) {
        SLogError(4, 19207, sw, "SCCP: party address on a network SAP of an unknown variant");
        return RFAILED;
    }
    const U8 *s = str->val;
    U32 len = str->len > sizeof str->val ? sizeof str->val : str->len, i = 0;
    if (len < 1)
        return RFAILED;
    a->pres = 1;
    a->sw = sw;
    U8 ai = s[i++];
    a->niInd = (ai & 0x80) != 0;
    a->rtgInd = (ai & 0x40) != 0;
    a->gt.format = U8((ai >> 2) & 0x0F);
    bool ansi = ansiOrder(sw, a->niInd);
    a->ssnInd = (ai & (sw == 1 ? 0x02 : 0x01)) != 0;
    a->pcInd = (ai & (sw == 1 ? 0x01 : 0x02)) != 0;
    // The bound is tested before any octet is read. The position i is captured by reference, so a
    // successful call leaves it at the next field.
    auto getPc = [&](U32 n) {
        if (i + n > len)
            return false;
        U32 pc = 0;
        for (U32 k = 0; k < n; k++)
            pc |= U32(s[i++]) << (8 * k);
        a->pc = n == 2 ? pc & 0x3FFF : pc;
        return true;
    };
    if (ansi) {
        if (a->ssnInd) {
            if (i >= len)
                return RFAILED;
            a->ssn = s[i++];
        }
        if (a->pcInd && !getPc(3))
            return RFAILED;
    } else {
        if (a->pcInd && !getPc(dpcLen == 1 ? 3 : 2))
            return RFAILED;
        if (a->ssnInd) {
            if (i >= len)
                return RFAILED;
            a->ssn = s[i++];
        }
    }
    U8 *g = a->gt.gt;
    std::memset(g, 0, sizeof a->gt.gt);
    // These lengths must agree with what gtHdr writes. Testing them once here lets the second
    // switch index s[i] to s[i + 2] without further checks.
    U32 need = 0;
    switch (a->gt.format) {
    case 1: need = sw == 2 ? 2 : 1; break;
    case 2: need = 1; break;
    case 3: need = 2; break;
    case 4: need = 3; break;
    default: break;
    }
    if (i + need > len)
        return RFAILED;
    switch (a->gt.format) {
    case 1:
        if (sw == 2) {
            g[0] = s[i];
            g[1] = U8(s[i + 1] >> 4);
            g[2] = U8(s[i + 1] & 0x0F);
        } else {
            g[0] = U8(s[i] >> 7);
            g[1] = U8(s[i] & 0x7F);
        }
        break;
    case 2: g[0] = s[i]; break;
    case 3:
    case 4:
        g[0] = s[i];
        g[1] = U8(s[i + 1] >> 4);
        g[2] = U8(s[i + 1] & 0x0F);
        if (a->gt.format == 4)
            g[3] = U8(s[i + 2] & 0x7F);
        break;
    default: break;
    }
    i += need;
    // The digits have no length field: whatever is left counts as digits, and octets beyond
    // SPCM_SHRTADRLEN are dropped.
    U32 dl = len - i > SPCM_SHRTADRLEN ? SPCM_SHRTADRLEN : len - i;
    a->gt.addr.length = U8(dl);
    std::memcpy(a->gt.addr.strg, s + i, dl);
    return ROK;
}

// An ITU address with dpcLen 0, point code, SSN, format 4 and six digit octets counts 1 + 2 + 1 +
// 3 + 6 = 13. swtch matters just when the address has no valid variant of its own.
S16 spGetAddrLen(const SpAddr *a, S16 swtch, U8 dpcLen)
{
    // Counts exactly what the encoder writes for the address's own variant.
    S16 sw = a->sw == 1 || a->sw == 2 ? a->sw : swtch;
    if (sw != 1 && sw != 2)
        return 0;
    U32 n = 1;
    if (a->pcInd)
        n += pcOctets(ansiOrder(sw, a->niInd), dpcLen);
    if (a->ssnInd)
        n += 1;
    // gtHdr is called for its length; the octets it puts in h are not used.
    U8 h[4];
    if (a->gt.format >= 1 && a->gt.format <= 4) {
        n += gtHdr(a, sw, h);
        n += a->gt.addr.length > SPCM_SHRTADRLEN ? SPCM_SHRTADRLEN : a->gt.addr.length;
    }
    return S16(n);
}

} // namespace spmf
