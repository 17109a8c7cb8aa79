// The packet checksum, the cookie MAC and the random words.
#include "sb.h"
#include "sg_rand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace sigtran;

namespace {

// The start of 1 is the usual first value of an Adler-32 run; a test passes another to show how a
// running value is carried.
U32 sum(const std::string &s, U8 type, U32 start = 1)
{
    return sbChecksum32(start, reinterpret_cast<const U8 *>(s.data()), static_cast<U32>(s.size()), type);
}

std::string hex(const U8 *d, size_t n)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += kHex[d[i] >> 4];
        s += kHex[d[i] & 15];
    }
    return s;
}

TEST(SbChecksum, KnownValuesOfEachType)
{
    struct Case {
        std::string data;
        U8 type;
        U32 start, want;
    } cases[] = {
        {"123456789", 1, 1, 0x839206E3}, // CRC-32C check value E3069283, octets reversed
        {"", 1, 1, 0},                   // the complement of all ones
        {"abc", 2, 1, 0x024D0127},       // Adler-32
        {"", 2, 0x12345678, 0x12345678}, // nothing added: the running value
        {"123456789", 3, 1, 0},          // no such type
        {"123456789", 0, 1, 0},
    };
    // The type is printed as an int because a U8 would come out as a character.
    for (const Case &c : cases)
        EXPECT_EQ(sum(c.data, c.type, c.start), c.want) << c.data << " type " << int(c.type);
    // A null pointer is not read even though the length says 9, and the result is 1, not the start
    // of 5 that was passed in.
    EXPECT_EQ(sbChecksum32(5, nullptr, 9, 2), 1u);
}

TEST(SbChecksum, AdlerReducesPastItsBlock)
{
    // 20000 octets of 255 bring the unreduced first sum to 5100001 and the second to about 5.1e10,
    // which no longer fits 32 bits. A sum reduced just once at the end would therefore come out
    // wrong.
    std::string big(20000, '\xff');
    // The reference reduces both sums after each octet, so it cannot overflow whatever the length.
    U32 s1 = 1, s2 = 0;
    // Reading through unsigned char makes 0xff count as 255; a signed char would add -1.
    for (unsigned char c : big) {
        s1 = (s1 + c) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    EXPECT_EQ(sum(big, 2), (s2 << 16) | s1);
}

TEST(SbChecksum, PacketCrcTakesItsFieldAsZero)
{
    U8 pkt[16] = {0x0B, 0x59, 0x0B, 0x59, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4};
    U8 zeroed[16];
    memcpy(zeroed, pkt, 16);
    // Octets 8 to 11 are the checksum field. The original keeps AA BB CC DD there, so the two
    // results agree only if the packet function leaves these octets out of its sum.
    memset(zeroed + 8, 0, 4);
    EXPECT_EQ(sbPacketCrc(pkt, 16), sbChecksum32(1, zeroed, 16, 1));
}

TEST(SbMac, Md5OfTheRfcSuite)
{
    struct Case {
        std::string in, digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases) {
        U8 d[16];
        // The function takes no key and gives the plain MD5 of its input, so a keyed result needs
        // a secret inside the input itself.
        sbGen128MAC(reinterpret_cast<const U8 *>(c.in.data()), static_cast<U32>(c.in.size()), d);
        EXPECT_EQ(hex(d, 16), c.digest) << c.in;
    }
}

TEST(SbMac, TheSecretInTheImageKeysIt)
{
    U8 cookie[540] = {};
    U8 a[16], b[16], c[16];
    memcpy(cookie + 8, "secret-1", 8);
    sbGen128MAC(cookie, sizeof cookie, a);
    // A second run over the unchanged image must give the same digest, which shows that no state
    // is left over from the first.
    sbGen128MAC(cookie, sizeof cookie, c);
    memcpy(cookie + 8, "secret-2", 8);
    sbGen128MAC(cookie, sizeof cookie, b);
    EXPECT_EQ(memcmp(a, c, 16), 0);
    EXPECT_NE(memcmp(a, b, 16), 0);
}

TEST(SbRandom, ChaChaBlockOfRfc8439)
{
    // RFC 8439 2.3.2: key 00..1f, counter 1, nonce 000000090000004a00000000
    U32 key[8];
    // The key octets are packed lowest first, as ChaCha reads them: word 0 is 0x03020100 and word
    // 1 is 0x07060504.
    for (U32 i = 0; i < 8; i++)
        key[i] = (4 * i) | (4 * i + 1) << 8 | (4 * i + 2) << 16 | static_cast<U32>(4 * i + 3) << 24;
    // The same packing turns the nonce octets 00 00 00 09 into 0x09000000.
    const U32 nonce[3] = {0x09000000, 0x4a000000, 0};
    U32 out[16];
    sgChaChaBlock(key, 1, nonce, out);
    const U32 want[16] = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                          0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                          0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(out[i], want[i]) << i;
}

// Keying starts the generator's sequence afresh, so the result depends on the key and n and not on
// words drawn earlier. The key array must hold kRandomKeyLen octets.
std::vector<U32> words(const U8 key[kRandomKeyLen], int n)
{
    sgRandomKey(key);
    std::vector<U32> w(n);
    for (U32 &v : w)
        EXPECT_EQ(SRandom(&v), ROK);
    return w;
}

TEST(SbRandom, TwoBoardsKeyedApartGiveOtherWords)
{
    // The keys differ in their first octet alone; the rest of both is zero.
    U8 k1[kRandomKeyLen] = {1}, k2[kRandomKeyLen] = {2};
    std::vector<U32> a = words(k1, 40), b = words(k2, 40), again = words(k1, 40);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, again); // the same key, the same words: nothing but the key feeds it
    // More than 38 distinct words out of 40 leaves room for one chance repeat.
    EXPECT_GT(std::set<U32>(a.begin(), a.end()).size(), 38u);
    U32 v = 0;
    // Keyed again with k1, sbRand32 must give the first word SRandom gave, so both draw on one
    // sequence and the 7 passed here does not change the word.
    sgRandomKey(k1);
    EXPECT_EQ(sbRand32(7, &v), ROK);
    EXPECT_EQ(v, a[0]);
}

} // namespace
