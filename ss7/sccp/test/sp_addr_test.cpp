// Party address coding: indicator bits per variant, point code sizes and order, the global title
// headers of every format, and the counted length matching what is written.
#include "sp_addr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace spmf;
using spcm::SpAddr;
using spcm::TknStr;
using Bytes = std::vector<U8>;

// Checks the party address coder in both directions against hand-written octets. mk() builds a
// record, the encoder turns it into a token string whose octets must match, the length function
// must agree with their count, and the decoder must give the same record back. Records are
// compared with memcmp, so each starts from zeroed memory to make padding and unused fields match
// too. Further tests cover the digit limit, refused input and point code masking.
SpAddr mk(S16 sw, bool ni, bool rtg, bool ssnInd, U8 ssn, bool pcInd, U32 pc, U8 fmt = 0,
          Bytes gt = {}, Bytes digits = {})
{
    SpAddr a;
    std::memset(&a, 0, sizeof a);
    a.pres = 1;
    a.sw = sw;
    a.niInd = ni;
    a.rtgInd = rtg;
    a.ssnInd = ssnInd;
    a.ssn = ssn;
    a.pcInd = pcInd;
    a.pc = pc;
    a.gt.format = fmt;
    if (!gt.empty()) // an empty vector's data() may be null, which memcpy must not get
        std::memcpy(a.gt.gt, gt.data(), gt.size());
    a.gt.addr.length = U8(digits.size());
    if (!digits.empty())
        std::memcpy(a.gt.addr.strg, digits.data(), digits.size());
    return a;
}

Bytes bytes(const TknStr &s) { return Bytes(s.val, s.val + s.len); }

struct Case {
    const char *name;
    SpAddr a;
    // Zero gives an ITU-ordered point code two octets and one gives it three; the ANSI form with
    // niInd set takes three even with zero here.
    U8 dpcLen;
    Bytes octets;
};

TEST(SpAddr, EncodesAndDecodesEveryForm)
{
    // ITU format 4, for example, starts with 0x13: the format shifted left by two (0x10), the SSN
    // bit (0x02) and the point code bit (0x01). Point code 0x1234 follows low octet first as 34
    // 12, then SSN 08, then {0, 1, 2, 4} as 00 12 04, the middle two sharing an octet. With niInd
    // set, 0x80 is added, the two low bits swap meaning and the SSN precedes the point code.
    const Case cases[] = {
        {"ITU point code and SSN", mk(1, 0, 1, 1, 8, 1, 5), 0, {0x43, 0x05, 0x00, 0x08}},
        {"ITU point code 0xFFFF in 14 bits", mk(1, 0, 1, 1, 8, 1, 0x3FFF), 0,
         {0x43, 0xFF, 0x3F, 0x08}},
        {"ITU 24-bit point code", mk(1, 0, 1, 1, 8, 1, 0x123456), 1,
         {0x43, 0x56, 0x34, 0x12, 0x08}},
        {"ITU SSN only", mk(1, 0, 1, 1, 6, 0, 0), 0, {0x42, 0x06}},
        {"ITU format 1", mk(1, 0, 0, 0, 0, 0, 0, 1, {1, 4}, {0x21, 0x43}), 0,
         {0x04, 0x84, 0x21, 0x43}},
        {"ITU format 2", mk(1, 0, 0, 1, 8, 0, 0, 2, {7}, {0x21}), 0, {0x0A, 0x08, 0x07, 0x21}},
        {"ITU format 3", mk(1, 0, 0, 0, 0, 0, 0, 3, {0, 1, 2}, {0x21}), 0,
         {0x0C, 0x00, 0x12, 0x21}},
        {"ITU format 4 with point code", mk(1, 0, 0, 1, 8, 1, 0x1234, 4, {0, 1, 2, 4},
                                            {0x21, 0x43, 0x65}), 0,
         {0x13, 0x34, 0x12, 0x08, 0x00, 0x12, 0x04, 0x21, 0x43, 0x65}},
        {"ANSI SSN then point code", mk(2, 1, 1, 1, 8, 1, 0x010203), 0,
         {0xC3, 0x08, 0x03, 0x02, 0x01}},
        {"ANSI point code three octets whatever the length", mk(2, 1, 1, 0, 0, 1, 0x040506), 0,
         {0xC2, 0x06, 0x05, 0x04}},
        {"ANSI format 2", mk(2, 1, 0, 1, 8, 0, 0, 2, {9}, {0x21, 0x43}), 0,
         {0x89, 0x08, 0x09, 0x21, 0x43}},
        {"ANSI format 1", mk(2, 1, 0, 0, 0, 0, 0, 1, {5, 1, 2}, {0x21}), 0,
         {0x84, 0x05, 0x12, 0x21}},
        {"ANSI without the national indicator: ITU order", mk(2, 0, 1, 1, 1, 1, 0x0102), 0,
         {0x43, 0x02, 0x01, 0x01}},
        {"ANSI without the national indicator, 24-bit", mk(2, 0, 1, 1, 1, 1, 0x010203), 1,
         {0x43, 0x03, 0x02, 0x01, 0x01}},
        {"ANSI without the national indicator, SSN only", mk(2, 0, 1, 1, 6, 0, 0), 0,
         {0x41, 0x06}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TknStr s{};
        ASSERT_EQ(spSpAddrToTknStr(&c.a, &s, c.dpcLen), ROK);
        EXPECT_EQ(s.pres, 1);
        EXPECT_EQ(bytes(s), c.octets);
        EXPECT_EQ(spGetAddrLen(&c.a, c.a.sw, c.dpcLen), S16(c.octets.size()));
        SpAddr d;
        // Anything the decoder leaves unwritten would otherwise hold stack residue and fail the
        // memcmp below.
        std::memset(&d, 0, sizeof d);
        ASSERT_EQ(spTknStrToSpAddr(&s, &d, c.a.sw, c.dpcLen), ROK);
        EXPECT_EQ(std::memcmp(&d, &c.a, sizeof d), 0);
    }
}

TEST(SpAddr, AnsiWithoutNationalIndicatorIsReadInItuOrder)
{
    TknStr s{};
    const Bytes b = {0x43, 0x05, 0x00, 0x08}; // point code indicator (bit 2), SSN (bit 1)
    s.pres = 1;
    s.len = U8(b.size());
    std::memcpy(s.val, b.data(), b.size());
    SpAddr d;
    std::memset(&d, 0, sizeof d);
    ASSERT_EQ(spTknStrToSpAddr(&s, &d, 2, 0), ROK);
    EXPECT_TRUE(d.pcInd);
    EXPECT_TRUE(d.ssnInd);
    // The order tells the two readings apart: taking the SSN first would give SSN 5.
    EXPECT_EQ(d.pc, 5u);
    EXPECT_EQ(d.ssn, 8);
}

TEST(SpAddr, ThirtyTwoDigitOctetsKeptAndMoreCut)
{
    Bytes digits(32);
    for (U8 i = 0; i < 32; i++)
        digits[i] = i;
    SpAddr a = mk(1, 0, 0, 0, 0, 0, 0, 2, {1}, digits);
    TknStr s{};
    ASSERT_EQ(spSpAddrToTknStr(&a, &s, 0), ROK);
    // One indicator octet, one header octet from {1} and 32 digit octets.
    EXPECT_EQ(s.len, 34);
    SpAddr d{};
    ASSERT_EQ(spTknStrToSpAddr(&s, &d, 1, 0), ROK);
    EXPECT_EQ(d.gt.addr.length, 32);
    EXPECT_EQ(std::memcmp(d.gt.addr.strg, digits.data(), 32), 0);
    s.val[s.len++] = 0x99; // a 33rd octet is not kept
    ASSERT_EQ(spTknStrToSpAddr(&s, &d, 1, 0), ROK);
    EXPECT_EQ(d.gt.addr.length, 32);
}

TEST(SpAddr, RefusalsLeaveTheRecordsAlone)
{
    // Variant 3 is refused: the string stays marked absent and the length comes out as 0.
    SpAddr a = mk(3, 0, 1, 1, 8, 1, 5);
    TknStr s{};
    EXPECT_EQ(spSpAddrToTknStr(&a, &s, 0), RFAILED);
    EXPECT_EQ(s.pres, 0);
    EXPECT_EQ(spGetAddrLen(&a, 3, 0), 0);
    s.pres = 1;
    s.len = 2;
    s.val[0] = 0x43; // a point code announced, one octet given
    s.val[1] = 0x05;
    SpAddr d{};
    EXPECT_EQ(spTknStrToSpAddr(&s, &d, 1, 0), RFAILED);
    EXPECT_EQ(spTknStrToSpAddr(&s, &d, 4, 0), RFAILED);
    s.pres = 0;
    // Preset so that the 0 checked below can only come from the decoder, which answers an absent
    // string with success and an absent record.
    d.pres = 1;
    EXPECT_EQ(spTknStrToSpAddr(&s, &d, 1, 0), ROK);
    EXPECT_EQ(d.pres, 0);
}

} // namespace

namespace {

TEST(SpAddr, FourteenBitPointCodeDropsTheTopBits)
{
    // 0xFFFF keeps its low 14 bits, 0x3FFF, sent low octet first as FF 3F.
    SpAddr a = mk(1, 0, 1, 0, 0, 1, 0xFFFF);
    TknStr s{};
    ASSERT_EQ(spSpAddrToTknStr(&a, &s, 0), ROK);
    EXPECT_EQ(bytes(s), (Bytes{0x41, 0xFF, 0x3F}));
}

} // namespace
