// The layer's packet checksum (CRC32c; Adler-32 kept for its type), the state cookie's MAC and
// its random words.
#include "sb.h"
#include "sg_rand.h"

#include <string.h>

namespace sigtran {

namespace {

// The Castagnoli polynomial, reflected: the table of RFC 4960 Appendix B, made at compile time.
struct CrcTable {
    // Entry i is what the register becomes when octet i is shifted out through eight single-bit
    // steps. Entry 0 stays 0; 0x80 reaches 1 after seven shifts, so its eighth step leaves the
    // polynomial itself, 0x82F63B78.
    U32 t[256];
    constexpr CrcTable() : t()
    {
        for (U32 i = 0; i < 256; i++) {
            U32 r = i;
            for (int b = 0; b < 8; b++)
                r = (r & 1) != 0 ? (r >> 1) ^ 0x82F63B78u : r >> 1;
            t[i] = r;
        }
    }
};
constexpr CrcTable kCrc;

// Takes and returns the raw register, neither preset nor complemented, so a message can be fed in
// pieces as sbPacketCrc does. A length of 0 hands the register back unchanged and never touches
// buf.
U32 crcStep(U32 reg, const U8 *buf, U32 len)
{
    for (U32 i = 0; i < len; i++)
        reg = (reg >> 8) ^ kCrc.t[(reg ^ buf[i]) & 0xFF];
    return reg;
}

// The complemented register with its octets reversed, as the appendix's code returns it.
U32 crcResult(U32 reg)
{
    // A complemented register of 0x11223344 comes back as 0x44332211.
    U32 c = ~reg;
    return (c >> 24) | ((c >> 8) & 0xFF00u) | ((c << 8) & 0xFF0000u) | (c << 24);
}

U32 adler32(U32 adler, const U8 *buf, U32 len)
{
    // 1 is the Adler-32 start value, so a call without a buffer yields the value to begin a run
    // with.
    if (buf == nullptr)
        return 1;
    // 5552 octets is the longest run for which s2 cannot overflow 32 bits before the modulo, even
    // if every octet is 255.
    constexpr U32 kBase = 65521, kBlock = 5552;
    U32 s1 = adler & 0xFFFF, s2 = adler >> 16;
    while (len > 0) {
        U32 n = len < kBlock ? len : kBlock;
        len -= n;
        while (n-- > 0) {
            s1 += *buf++;
            s2 += s1;
        }
        s1 %= kBase;
        s2 %= kBase;
    }
    return (s2 << 16) | s1;
}

// ---- MD5 (RFC 1321)
constexpr U32 kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr U8 kMd5S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                          5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                          4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                          6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1 to 31, since a shift by 32 is undefined; kMd5S holds 4 to 23.
U32 rotl(U32 x, U32 n) { return (x << n) | (x >> (32 - n)); }

// Mixes one 64-octet block into the running state h. Blocks must come in message order, as each
// starts from the state the last one left.
void md5Block(U32 h[4], const U8 *p)
{
    U32 m[16];
    for (int i = 0; i < 16; i++) // little-endian words, whatever the processor
        m[i] = static_cast<U32>(p[4 * i]) | static_cast<U32>(p[4 * i + 1]) << 8 |
               static_cast<U32>(p[4 * i + 2]) << 16 | static_cast<U32>(p[4 * i + 3]) << 24;
    U32 a = h[0], b = h[1], c = h[2], d = h[3];
    for (U32 i = 0; i < 64; i++) {
        U32 f, g;
        // Each group of 16 steps has its own mixing function f and its own order g of message
        // words: the second starts with words 1, 6, 11, the third with 5, 8, 11.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        U32 t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kMd5K[i] + m[g], kMd5S[i]);
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
}

} // namespace

void sbMd5(const U8 *input, U32 len, U8 digest[16])
{
    U32 h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    U32 i = 0;
    // Whole blocks are digested in place; only the remainder of 0 to 63 octets is copied for
    // padding.
    for (; i + 64 <= len; i += 64)
        md5Block(h, input + i);
    U8 tail[128] = {};
    U32 rest = len - i;
    // An empty remainder skips the copy, so a null input of length 0 never reaches memcpy.
    if (rest > 0)
        memcpy(tail, input + i, rest);
    tail[rest] = 0x80;
    // The padding needs the 0x80 octet and 8 octets of length. A remainder of 55 just fills one
    // block (64); 56 would need 65, so a second block is used.
    U32 blocks = rest + 9 > 64 ? 2 : 1;
    // Widened before the multiplication, since the bit count of 512 MiB or more does not fit 32
    // bits.
    unsigned long long bits = static_cast<unsigned long long>(len) * 8;
    for (int b = 0; b < 8; b++)
        tail[64 * blocks - 8 + b] = static_cast<U8>(bits >> (8 * b));
    for (U32 b = 0; b < blocks; b++)
        md5Block(h, tail + 64 * b);
    for (int w = 0; w < 4; w++)
        for (int b = 0; b < 4; b++)
            digest[4 * w + b] = static_cast<U8>(h[w] >> (8 * b));
}

// The incoming checksum only matters for type 2, where it continues an Adler run; type 1 starts
// afresh on each call. An unknown type gives 0.
U32 sbChecksum32(U32 checksum, const U8 *buf, U32 len, U8 checksumType)
{
    switch (checksumType) {
    case 1:
        return crcResult(crcStep(0xFFFFFFFFu, buf, buf != nullptr ? len : 0));
    case 2:
        return adler32(checksum, buf, len);
    default:
        return 0;
    }
}

U32 sbPacketCrc(const U8 *pkt, U32 len)
{
    // Four zeros stand in for octets 8 to 11, the checksum field, so the packet is not modified
    // and the result is the same whether the field is filled or not.
    static const U8 zero[4] = {};
    // Without a whole common header there is no field to leave out, and len - 12 below would wrap
    // round.
    if (len < 12)
        return crcResult(crcStep(0xFFFFFFFFu, pkt, len));
    U32 reg = crcStep(0xFFFFFFFFu, pkt, 8);
    reg = crcStep(reg, zero, 4);
    reg = crcStep(reg, pkt + 12, len - 12);
    return crcResult(reg);
}

// The cookie image carries the secret in its privateKey field while the digest is taken, so the
// digest is keyed by it (the caller removes the secret before the cookie leaves).
S16 sbGen128MAC(const U8 *input, U32 len, U8 signature[16])
{
    sbMd5(input, len, signature);
    return ROK;
}

S16 sbRand32(U8, U32 *v)
{
    SRandom(v);
    return ROK;
}

} // namespace sigtran
