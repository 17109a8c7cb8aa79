// The group messages in golden octets against Q.723's layouts (heading, range, status octets
// least significant bit first, lengths), read back; short status fields refused.
#include "tup_grpmsg.h"
#include "tup_msg.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<U8>;

TupGrpMsg msgOf(U8 heading, U8 range, std::initializer_list<U32> positions)
{
    TupGrpMsg m{};
    m.heading = heading;
    m.range = range;
    for (U32 p : positions)
        tupGrpSetBit(m.status, p);
    return m;
}
Bytes encode(const TupGrpMsg &m)
{
    U8 b[64];
    int n = tupGrpEncode(&m, b, sizeof b);
    return n < 0 ? Bytes{} : Bytes(b, b + n);
}

struct Golden {
    U8 heading, range;
    std::initializer_list<U32> positions;
    Bytes octets;
};

TEST(TupGrpMsg, GoldenOctetsOfEveryKind)
{
    const Golden cases[] = {
        {TUP_H_HGB, 0, {}, {0x58, 0x00}},                      // a predefined group: no status
        {TUP_H_MGB, 10, {0, 8, 10}, {0x18, 0x0A, 0x01, 0x05}}, // 11 positions: two octets
        {TUP_H_GRA, 7, {2}, {0xA8, 0x07, 0x04}},               // 8 positions: one octet
        {TUP_H_GRS, 7, {2}, {0x98, 0x07}},                     // GRS never carries status
        {TUP_H_SGB, 1, {0, 1}, {0xB8, 0x01, 0x03}},
        {TUP_H_SUA, 8, {7, 8}, {0xE8, 0x08, 0x80, 0x01}},
        {TUP_H_HBA, 255, {0, 255}, [] {
             Bytes b{0x68, 0xFF, 0x01};
             b.resize(33, 0);
             b.push_back(0x80);
             return b;
         }()},
        {TUP_H_MUA, 3, {0, 3, 4, 9}, {0x48, 0x03, 0x09}}, // positions past the range sent 0
    };
    for (const Golden &g : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(g.heading) << " range " << std::dec << int(g.range));
        Bytes b = encode(msgOf(g.heading, g.range, g.positions));
        EXPECT_EQ(b, g.octets);
        TupGrpMsg back;
        ASSERT_EQ(tupGrpDecode(b.data(), static_cast<U32>(b.size()), &back), static_cast<int>(b.size()));
        EXPECT_EQ(back.heading, g.heading);
        EXPECT_EQ(back.range, g.range);
        for (U32 p : g.positions)
            EXPECT_EQ(tupGrpBit(back.status, p), g.heading != TUP_H_GRS && p <= g.range) << p;
        EXPECT_EQ(tupMsgCheck(b.data(), static_cast<U32>(b.size())), 0);
    }
}

TEST(TupGrpMsg, TheFourteenHeadingsAndNoOther)
{
    int n = 0;
    for (int h = 0; h < 256; h++)
        n += tupGrpHeading(static_cast<U8>(h));
    EXPECT_EQ(n, 14);
    EXPECT_FALSE(tupGrpHeading(0x08));
    EXPECT_FALSE(tupGrpHeading(0xF8));
    EXPECT_TRUE(tupGrpHeading(TUP_H_GRS));
    TupGrpMsg m = msgOf(0x27, 0, {}); // BLO is a circuit message
    U8 b[4];
    EXPECT_EQ(tupGrpEncode(&m, b, sizeof b), TUP_MSG_SHORT);
}

TEST(TupGrpMsg, AStatusFieldShorterThanItsRangeNeedsIsRefused)
{
    struct Short {
        Bytes octets;
    } cases[] = {
        {{0x58}},                   // no range octet
        {{0x18, 0x0A, 0x01}},       // range 10 needs two status octets
        {{0xA8, 0x07}},             // GRA of a range group without its status
        {{0x68, 0xFF, 0x01, 0x02}}, // range 255 needs 32
    };
    for (const Short &c : cases) {
        TupGrpMsg m;
        EXPECT_EQ(tupGrpDecode(c.octets.data(), static_cast<U32>(c.octets.size()), &m), TUP_MSG_SHORT);
        EXPECT_EQ(tupMsgCheck(c.octets.data(), static_cast<U32>(c.octets.size())), TUP_MSG_SHORT);
    }
    // octets past the status field are left alone; a GRS needs none
    Bytes longer{0x18, 0x01, 0xFF, 0xEE};
    TupGrpMsg m;
    EXPECT_EQ(tupGrpDecode(longer.data(), 4, &m), 3);
    EXPECT_EQ(m.status[0], 0x03); // bits past position 1 read 0
    Bytes grs{0x98, 0x07};
    EXPECT_EQ(tupGrpDecode(grs.data(), 2, &m), 2);
    U8 small[2];
    TupGrpMsg big = msgOf(TUP_H_MGB, 10, {0});
    EXPECT_EQ(tupGrpEncode(&big, small, sizeof small), TUP_MSG_NO_ROOM);
}

} // namespace
