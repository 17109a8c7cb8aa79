// The set-up chunks' codec: golden octets each way, parameters by their top bits, bounds.
#include "sb_chunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace sigtran;

namespace {

using Bytes = std::vector<U8>;

// Makes an IPv4 address from a number with the first octet on top: 0x0a000001 is 10.0.0.1.
CmNetAddr v4(U32 a)
{
    CmNetAddr n{};
    n.type = CM_NETADDR_IPV4;
    n.u.ipv4NetAddr = a;
    return n;
}

// An INIT as a peer sends it: tag 01020304, a_rwnd ffff, 10 out, 65535 in, TSN aabbccdd, the host
// name "abcde" (10 octets and 2 of padding), Supported Address Types IPv4 (6 and 2), 10.0.0.1,
// Cookie Preservative 3000 ms.
const Bytes kInit = {
    0x01, 0x00, 0x00, 0x38,                         // INIT, length 56
    0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0xff, 0xff, //
    0x00, 0x0a, 0xff, 0xff, 0xaa, 0xbb, 0xcc, 0xdd, //
    0x00, 0x0b, 0x00, 0x0a, 'a', 'b', 'c', 'd', 'e', 0x00, 0x00, 0x00, //
    0x00, 0x0c, 0x00, 0x06, 0x00, 0x05, 0x00, 0x00, //
    0x00, 0x05, 0x00, 0x08, 0x0a, 0x00, 0x00, 0x01, //
    0x00, 0x09, 0x00, 0x08, 0x00, 0x00, 0x0b, 0xb8, //
};

TEST(SbChunk, InitDecodesAndEncodesToTheSameOctets)
{
    SbInitChunk c;
    // The decoder takes the chunk's value, so the 4 octets of chunk header are skipped and taken
    // off the length. The null pointer means that no source address is given to compare with.
    ASSERT_EQ(sbDecInit(kInit.data() + 4, U32(kInit.size() - 4), nullptr, &c), SB_DEC_OK);
    EXPECT_EQ(c.iTag, 0x01020304u);
    EXPECT_EQ(c.a_rwnd, 0xffffu);
    EXPECT_EQ(c.outStrms, 10);
    EXPECT_EQ(c.inStrms, 0xffff);
    EXPECT_EQ(c.iTsn, 0xaabbccddu);
    EXPECT_EQ(c.hstNameLen, 5);
    // The name has no terminator on the wire, so the decoder must add one for this comparison to
    // work.
    EXPECT_STREQ(reinterpret_cast<const char *>(c.hstName), "abcde");
    EXPECT_TRUE(c.hasSupAddr);
    // One bit for each address type, at the position of its number: IPv4 is type 5.
    EXPECT_EQ(c.supAddress, 1u << 5);
    ASSERT_EQ(c.addrs.nmb, 1u);
    EXPECT_EQ(c.addrs.nAddr[0].u.ipv4NetAddr, 0x0a000001u);
    EXPECT_TRUE(c.hasPreserve);
    EXPECT_EQ(c.cookieLife, 3000u);
    EXPECT_EQ(c.nmbUnrecog, 0);

    U8 out[128];
    U32 len = sbEncInit(SB_ID_INIT, c, out, sizeof out);
    ASSERT_EQ(len, 56u);
    // Holds only while the encoder writes the parameters in the order used in kInit, since a
    // decoded chunk keeps no record of their order.
    EXPECT_EQ(Bytes(out, out + len), kInit);
    EXPECT_EQ(sbEncInit(SB_ID_INIT, c, out, 55), 0u); // one octet short: nothing
}

TEST(SbChunk, InitAckCarriesCookieAddressesAndReports)
{
    static const U8 cookie[5] = {1, 2, 3, 4, 5};
    SbInitChunk c{};
    c.iTag = 0x11223344;
    c.a_rwnd = 0x80000000;
    c.outStrms = 2;
    c.inStrms = 3;
    c.iTsn = 0x11223344;
    c.cookie = cookie;
    c.cookieLen = 5;
    c.addrs.nmb = 1;
    c.addrs.nAddr[0] = v4(0xc0a80001);
    // one report as the INIT decoder makes it: an unknown parameter 0xc001 of one octet
    const U8 rep[] = {0x00, 0x08, 0x00, 0x09, 0xc0, 0x01, 0x00, 0x05, 0x77, 0, 0, 0};
    memcpy(c.unrecog, rep, sizeof rep);
    c.unrecogLen = sizeof rep;
    const Bytes want = {
        0x02, 0x00, 0x00, 0x31,                         // INIT ACK, 49: the last padding not counted
        0x11, 0x22, 0x33, 0x44, 0x80, 0x00, 0x00, 0x00, //
        0x00, 0x02, 0x00, 0x03, 0x11, 0x22, 0x33, 0x44, //
        0x00, 0x07, 0x00, 0x09, 1, 2, 3, 4, 5, 0, 0, 0, //
        0x00, 0x05, 0x00, 0x08, 0xc0, 0xa8, 0x00, 0x01, //
        0x00, 0x08, 0x00, 0x09, 0xc0, 0x01, 0x00, 0x05, 0x77, 0, 0, 0,
    };
    U8 out[128];
    U32 len = sbEncInit(SB_ID_INITACK, c, out, sizeof out);
    // 4 of header and 16 of fixed fields make 20, the padded cookie brings 32, the address 40, and
    // the report without its padding 49.
    ASSERT_EQ(len, 49u);
    // The padding behind the last parameter is not in the length but is written as zeros, so 52
    // octets are compared.
    EXPECT_EQ(Bytes(out, out + sbPad4(len)), want);

    SbInitChunk d;
    // Only 45 octets are passed, which ends at the report's last octet: the decoder must accept a
    // last parameter whose padding is not there.
    ASSERT_EQ(sbDecInit(out + 4, len - 4, nullptr, &d), SB_DEC_OK);
    // The buffer must have room for the padding as well: 49 octets would fit into 51, but 52 do
    // not.
    EXPECT_EQ(sbEncInit(SB_ID_INITACK, c, out, 51), 0u);
    EXPECT_EQ(d.a_rwnd, 0x80000000u);
    ASSERT_EQ(d.cookieLen, 5);
    EXPECT_EQ(memcmp(d.cookie, cookie, 5), 0);
    EXPECT_EQ(d.addrs.nmb, 1u);
    EXPECT_EQ(d.nmbUnrecog, 0); // an Unrecognized Parameter is known: skipped
}

TEST(SbChunk, UnknownParametersByTheirTopBits)
{
    struct Case {
        U16 type;
        SbDec want;
        U16 reports;
        U32 addrsAfter; // the address behind the parameter is read
    } cases[] = {
        {0x0001, SB_DEC_STOP, 0, 0},        // 00: stop, nothing said
        {0x000a, SB_DEC_STOP, 0, 0},
        {0x4001, SB_DEC_STOP_REPORT, 1, 0}, // 01: stop and report
        {0x8001, SB_DEC_OK, 0, 1},          // 10: skip
        {0xc000, SB_DEC_OK, 1, 1},          // 11: skip and report
    };
    for (const Case &k : cases) {
        // The 16 octets of fixed fields that must stand before any parameter: tag 1, a_rwnd 4096,
        // one stream each way and TSN 1.
        Bytes v = {0, 0, 0, 1, 0, 0, 0x10, 0, 0, 1, 0, 1, 0, 0, 0, 1};
        // A value of 3 octets, so that the decoder also has to step over one octet of padding to
        // find the address behind.
        Bytes par = {U8(k.type >> 8), U8(k.type), 0x00, 0x07, 0xaa, 0xbb, 0xcc, 0x00};
        v.insert(v.end(), par.begin(), par.end());
        Bytes addr = {0x00, 0x05, 0x00, 0x08, 10, 0, 0, 9};
        v.insert(v.end(), addr.begin(), addr.end());
        SbInitChunk c;
        EXPECT_EQ(sbDecInit(v.data(), U32(v.size()), nullptr, &c), k.want) << std::hex << k.type;
        EXPECT_EQ(c.nmbUnrecog, k.reports) << std::hex << k.type;
        EXPECT_EQ(c.addrs.nmb, k.addrsAfter) << std::hex << k.type;
        if (k.reports > 0) {
            // The report encloses the whole parameter with its header: 4 + 7 gives the length of
            // 11, and one octet of padding follows.
            const Bytes wrapped = {0x00, 0x08, 0x00, 0x0b, U8(k.type >> 8), U8(k.type), 0x00, 0x07,
                                   0xaa, 0xbb, 0xcc, 0x00};
            EXPECT_EQ(Bytes(c.unrecog, c.unrecog + c.unrecogLen), wrapped) << std::hex << k.type;
        }
    }
}

TEST(SbChunk, ReportsNewestFirst)
{
    // Filled with ones, so that none of the fixed fields is zero.
    Bytes v(16, 1);
    for (U8 t : {U8(1), U8(2)}) {
        // Parameters without a value, so each report takes 8 octets and the two together 16.
        Bytes par = {0xc0, t, 0x00, 0x04};
        v.insert(v.end(), par.begin(), par.end());
    }
    SbInitChunk c;
    ASSERT_EQ(sbDecInit(v.data(), U32(v.size()), nullptr, &c), SB_DEC_OK);
    ASSERT_EQ(c.unrecogLen, 16);
    // Octet 5 is the low octet of the first report's parameter type and octet 13 that of the
    // second. The later parameter, 0xc002, stands in front.
    EXPECT_EQ(c.unrecog[5], 2);
    EXPECT_EQ(c.unrecog[13], 1);
}

TEST(SbChunk, AddressesDeduplicatedAndLimited)
{
    Bytes v(16, 1);
    for (U32 i = 0; i < 11; i++) { // the source, then nine others and one repeated
        // Gives the last octets 1 to 10 in turn and then 2 again.
        U8 last = i == 0 ? 1 : i == 10 ? 2 : U8(i + 1);
        Bytes addr = {0x00, 0x05, 0x00, 0x08, 10, 0, 0, last};
        v.insert(v.end(), addr.begin(), addr.end());
    }
    CmNetAddr src = v4(0x0a000001);
    SbInitChunk c;
    ASSERT_EQ(sbDecInit(v.data(), U32(v.size()), &src, &c), SB_DEC_OK);
    EXPECT_EQ(c.addrs.nmb, 8u);
    EXPECT_EQ(c.addrDropped, 1);
    EXPECT_EQ(c.addrs.nAddr[0].u.ipv4NetAddr, 0x0a000002u);
    EXPECT_EQ(c.addrs.nAddr[7].u.ipv4NetAddr, 0x0a000009u);
}

TEST(SbChunk, LongHostNameKeptShortWithItsLength)
{
    Bytes v(16, 1);
    // The length is 305: the header of 4, 300 letters and the terminator. Neither it nor 300 fits
    // in one octet, so both octets of the length field matter.
    Bytes par = {0x00, 0x0b, U8((300 + 5) >> 8), U8(300 + 5)};
    v.insert(v.end(), par.begin(), par.end());
    v.insert(v.end(), 300, 'h');
    v.push_back(0);
    v.resize(sbPad4(U32(v.size())), 0);
    SbInitChunk c;
    ASSERT_EQ(sbDecInit(v.data(), U32(v.size()), nullptr, &c), SB_DEC_OK);
    // The length tells the size of the name as received, without its terminator, while the stored
    // text ends at kSbMaxHstName. Code that reads hstName must not trust this length as its bound.
    EXPECT_EQ(c.hstNameLen, 300);
    EXPECT_EQ(strlen(reinterpret_cast<const char *>(c.hstName)), kSbMaxHstName);
    U8 out[64];
    // What remains is the chunk header and the fixed fields, 4 + 16; the cut name is not sent as
    // if it were whole.
    EXPECT_EQ(sbEncInit(SB_ID_INIT, c, out, sizeof out), 20u); // too long to carry: left out
}

TEST(SbChunk, MalformedAndInvalidValues)
{
    // Each tail follows valid fixed fields. A length that doesn't fit the data is malformed, while
    // a well-framed parameter whose value has the wrong size is an invalid parameter.
    struct Case {
        Bytes tail;
        SbDec want;
    } cases[] = {
        {{0x00, 0x05, 0x00}, SB_DEC_MALFORMED},             // a parameter header cut short
        {{0x00, 0x05, 0x00, 0x03}, SB_DEC_MALFORMED},       // length below 4
        {{0x00, 0x05, 0x00, 0x09, 1, 2, 3, 4}, SB_DEC_MALFORMED}, // past the end
        {{0x00, 0x05, 0x00, 0x07, 1, 2, 3, 0}, SB_DEC_INV_PAR},   // IPv4 of 3 octets
        {{0x00, 0x09, 0x00, 0x06, 1, 2, 0, 0}, SB_DEC_INV_PAR},   // preservative of 2
        {{0x00, 0x0c, 0x00, 0x07, 0, 5, 0, 0}, SB_DEC_INV_PAR},   // odd address types
        {{0x00, 0x05, 0x00, 0x08, 1, 2, 3, 4, 0}, SB_DEC_MALFORMED}, // a stray octet
    };
    for (const Case &k : cases) {
        Bytes v(16, 1);
        v.insert(v.end(), k.tail.begin(), k.tail.end());
        SbInitChunk c;
        EXPECT_EQ(sbDecInit(v.data(), U32(v.size()), nullptr, &c), k.want)
            << sbDecName(sbDecInit(v.data(), U32(v.size()), nullptr, &c));
    }
    SbInitChunk c;
    // One octet less than the fixed fields need.
    EXPECT_EQ(sbDecInit(kInit.data() + 4, 15, nullptr, &c), SB_DEC_MALFORMED);
}

TEST(SbChunk, CausesGoldenBothWays)
{
    static const U8 name[] = {'h', 'o', 's', 't', 0};
    // A cause's len is the size of its value without the 4 octets of header, so len 4 is sent as
    // 8. Values of 4 octets travel in word: the staleness 3000000 is 002dc6c0, and the stream
    // number 5 sits in the upper half of its word. Other values are given by pointer.
    struct Case {
        SbCauseChunk chunk;
        Bytes want;
    } cases[] = {
        {{SB_ID_ABORT, 0, 1, false, {{SB_CAUSE_INV_PAR, 0, nullptr, 0}}},
         {0x06, 0x00, 0x00, 0x08, 0x00, 0x07, 0x00, 0x04}},
        {{SB_ID_ABORT, SB_FLG_TBIT, 0, false, {}}, {0x06, 0x01, 0x00, 0x04}},
        {{SB_ID_ERROR, 0, 1, false, {{SB_CAUSE_STALE, 4, nullptr, 3000000}}},
         {0x09, 0x00, 0x00, 0x0c, 0x00, 0x03, 0x00, 0x08, 0x00, 0x2d, 0xc6, 0xc0}},
        {{SB_ID_ABORT, 0, 1, false, {{SB_CAUSE_USER_ABORT, 4, nullptr, 0}}},
         {0x06, 0x00, 0x00, 0x0c, 0x00, 0x0c, 0x00, 0x08, 0, 0, 0, 0}},
        {{SB_ID_ABORT, 0, 1, false, {{SB_CAUSE_INV_STRM, 4, nullptr, 0x00050000}}},
         {0x06, 0x00, 0x00, 0x0c, 0x00, 0x01, 0x00, 0x08, 0, 5, 0, 0}},
        // two causes: the first padded, the last's padding not counted
        {{SB_ID_ERROR, 0, 2, false,
          {{SB_CAUSE_UNRSLV_ADDR, 5, name, 0}, {SB_CAUSE_OUT_RES, 0, nullptr, 0}}},
         {0x09, 0x00, 0x00, 0x14, 0x00, 0x05, 0x00, 0x09, 'h', 'o', 's', 't', 0, 0, 0, 0,
          0x00, 0x04, 0x00, 0x04}},
    };
    for (const Case &k : cases) {
        U8 out[64];
        U32 len = sbEncCauses(k.chunk, out, sizeof out);
        ASSERT_EQ(Bytes(out, out + len), k.want);
        SbCauseChunk d;
        // Type and flags are handed over apart from the causes, because the decoder is given only
        // what follows the chunk header.
        ASSERT_EQ(sbDecCauses(out[0], out[1], out + 4, len - 4, &d), SB_DEC_OK);
        ASSERT_EQ(d.nmbCauses, k.chunk.nmbCauses);
        EXPECT_EQ(d.flags, k.chunk.flags);
        for (U32 i = 0; i < d.nmbCauses; i++) {
            EXPECT_EQ(d.cause[i].code, k.chunk.cause[i].code);
            EXPECT_EQ(d.cause[i].len, k.chunk.cause[i].len);
            EXPECT_EQ(d.cause[i].word, k.chunk.cause[i].word);
        }
        // One octet short of the need gives 0, not a shortened chunk.
        EXPECT_EQ(sbEncCauses(k.chunk, out, U32(k.want.size()) - 1), 0u);
    }
}

TEST(SbChunk, CausesOfTheWrongSizeRefused)
{
    const Bytes bad[] = {
        {0x00, 0x03, 0x00, 0x06, 0, 0},       // staleness of 2 octets
        {0x00, 0x07, 0x00, 0x08, 0, 0, 0, 0}, // Invalid Mandatory Parameter with a value
        {0x00, 0x01, 0x00, 0x02},             // cause length below 4
        {0x00, 0x08, 0x00, 0x10, 0, 0, 0, 0}, // past the end
    };
    for (const Bytes &b : bad) {
        SbCauseChunk c;
        // A cause of the wrong size counts as malformed, not as an invalid parameter as it would
        // in an INIT.
        EXPECT_EQ(sbDecCauses(SB_ID_ERROR, 0, b.data(), U32(b.size()), &c), SB_DEC_MALFORMED);
    }
}

TEST(SbChunk, PacketWithCookieEchoAndError)
{
    // COOKIE ECHO of a 3-octet cookie (padded), then an ERROR, under a checked header
    U8 pkt[64];
    static const U8 cookie[3] = {9, 8, 7};
    // The chunks are written behind the room for the 12 octets of common header, which is filled
    // in last.
    U32 n = sbEncCookieEcho(cookie, 3, pkt + 12, sizeof pkt - 12);
    ASSERT_EQ(n, 7u);
    SbCauseChunk e{SB_ID_ERROR, 0, 1, false, {{SB_CAUSE_OUT_RES, 0, nullptr, 0}}};
    // The next chunk starts after 8 octets, not the 7 returned, because a chunk begins on a
    // multiple of four.
    U32 m = sbEncCauses(e, pkt + 12 + 8, sizeof pkt - 20);
    ASSERT_EQ(m, 8u);
    // Called when the chunks are in place, since the checksum covers them. The 16 is their padded
    // size, 8 + 8, and the header brings the packet to 28.
    U32 len = sbEncPacket(5000, 2905, 0xdeadbeef, pkt, sizeof pkt, 16);
    ASSERT_EQ(len, 28u);
    const Bytes head = {0x13, 0x88, 0x0b, 0x59, 0xde, 0xad, 0xbe, 0xef};
    // Octets 8 to 11 hold the checksum and are not compared here; the decoder checks them below.
    EXPECT_EQ(Bytes(pkt, pkt + 8), head);
    const Bytes echo = {0x0a, 0x00, 0x00, 0x07, 9, 8, 7, 0};
    EXPECT_EQ(Bytes(pkt + 12, pkt + 20), echo);

    SbPacket p;
    ASSERT_EQ(sbDecPacket(pkt, len, &p), SB_DEC_OK);
    EXPECT_TRUE(p.checksumOk);
    EXPECT_EQ(p.srcPort, 5000);
    EXPECT_EQ(p.dstPort, 2905);
    EXPECT_EQ(p.vTag, 0xdeadbeefu);
    ASSERT_EQ(p.nmbChunks, 2);
    EXPECT_EQ(p.chunk[0].type, SB_ID_COOKIE);
    EXPECT_EQ(p.chunk[0].len, 7);
    // The decoded chunk points into the packet instead of holding a copy, so the packet must stay
    // in place as long as the chunk is used.
    EXPECT_EQ(p.chunk[0].val, pkt + 16);
    EXPECT_EQ(p.chunk[1].type, SB_ID_ERROR);

    pkt[17] ^= 1; // one bit changed: the checksum no longer holds
    // A wrong checksum does not make the decoding fail. It shows only in checksumOk, which a
    // caller has to test for itself.
    ASSERT_EQ(sbDecPacket(pkt, len, &p), SB_DEC_OK);
    EXPECT_FALSE(p.checksumOk);

    U8 ack[4];
    ASSERT_EQ(sbEncCookieAck(ack, 4), 4u);
    EXPECT_EQ(Bytes(ack, ack + 4), (Bytes{0x0b, 0x00, 0x00, 0x04}));
    EXPECT_EQ(sbEncCookieAck(ack, 3), 0u);
}

TEST(SbChunk, PacketLengthsChecked)
{
    // Each case is put behind a 12-octet header. An empty packet is accepted with no chunks; a
    // chunk length must be at least its header of 4 and must not go past the end.
    struct Case {
        Bytes chunks;
        SbDec want;
        U8 nmb;
    } cases[] = {
        {{}, SB_DEC_OK, 0},
        {{0x0b, 0, 0, 4}, SB_DEC_OK, 1},
        {{0x0b, 0, 0, 3}, SB_DEC_MALFORMED, 0},
        {{0x0b, 0, 0, 5}, SB_DEC_MALFORMED, 0},
        {{0x0b, 0, 0}, SB_DEC_MALFORMED, 0},
        {{0x0a, 0, 0, 5, 1}, SB_DEC_OK, 1}, // the last chunk's padding may be missing
    };
    for (const Case &k : cases) {
        Bytes pkt(12, 0);
        pkt.insert(pkt.end(), k.chunks.begin(), k.chunks.end());
        SbPacket p;
        EXPECT_EQ(sbDecPacket(pkt.data(), U32(pkt.size()), &p), k.want);
        // The number of chunks is compared only after a good decode; for a refused packet the test
        // expects nothing of it.
        if (k.want == SB_DEC_OK) {
            EXPECT_EQ(p.nmbChunks, k.nmb);
        }
    }
    SbPacket p;
    // One octet short of the common header.
    U8 shortPkt[11] = {};
    EXPECT_EQ(sbDecPacket(shortPkt, 11, &p), SB_DEC_MALFORMED);
}

} // namespace
