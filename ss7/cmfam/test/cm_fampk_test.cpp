/*
 * Checks which octets the family's management and token packers put in a message and which ones
 * the unpackers take back. Packing is compared with the whole message content, while reading
 * starts from a given octet list and also checks what is left over. The two sides are tested apart
 * because some of them differ in length: a header goes out as 20 octets but is read as 16. Each
 * test makes its own message and gives it back at the end.
 */
#include "cmfam/cm_fam.h"

#include "ss_testrt.h"

#include <vector>

namespace {

using Bytes = std::vector<U8>;

class CmFamPk : public sstest::SsTest {};

TEST_F(CmFamPk, WireOrders)
{
    Buffer *b = make({});
    ASSERT_NE(b, nullptr);

    Header h{};
    h.msgLen = 0x0102;
    h.msgType = 3;
    h.version = 4;
    h.seqNmb = 0x0506;
    h.spare1 = 0x0708;
    // The two spares get different values because they change places: 0xA1, 0xA2 in the record
    // come out as 0xA2, 0xA1.
    h.entId = EntityId{20, 2, 0xA1, 0xA2};
    h.elmId = ElmntId{0x0B0C, 0x0D0E, 0x0F10, 0x1112};
    ASSERT_EQ(cmPkHeader(&h, b), ROK);
    EXPECT_EQ(sstest::content(b),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 20, 2, 0xA2, 0xA1, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10,
                     0x11, 0x12}));
    SInitMsg(b);

    MemoryId mi{5, 6, 0xFFFF};
    ASSERT_EQ(cmPkMemoryId(&mi, b), ROK);
    EXPECT_EQ(sstest::content(b), (Bytes{5, 6}));
    SInitMsg(b);

    DateTime dt{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(cmPkDateTime(&dt, b), ROK);
    EXPECT_EQ(sstest::content(b), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    SInitMsg(b);

    Duration du{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(cmPkDuration(&du, b), ROK);
    EXPECT_EQ(sstest::content(b), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    SPutMsg(b);
}

TEST_F(CmFamPk, HeaderReadsSixteenOctets)
{
    Buffer *b = make({1, 2, 3, 4, 5, 6, 20, 2, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11, 0x12, 0x99});
    Header h{};
    // Both spares are preset so that a read touching them would show; they have no octets among
    // the 16 that are read.
    h.spare1 = 0x7777;
    h.entId.spare1 = 0x55;
    ASSERT_EQ(cmUnpkHeader(&h, b), ROK);
    EXPECT_EQ(h.msgLen, 0x0102);
    EXPECT_EQ(h.seqNmb, 0x0506);
    EXPECT_EQ(h.entId.ent, 20);
    EXPECT_EQ(h.entId.inst, 2);
    EXPECT_EQ(h.elmId.elmntInst3, 0x1112);
    EXPECT_EQ(h.spare1, 0x7777);
    EXPECT_EQ(h.entId.spare1, 0x55);
    EXPECT_EQ(sstest::content(b), (Bytes{0x99}));
    SPutMsg(b);
}

TEST_F(CmFamPk, DateTimeReadsSevenAndEntityTwo)
{
    Buffer *b = make({1, 2, 3, 4, 5, 6, 7, 8, 20, 3, 9});
    DateTime dt{};
    dt.fill = 0x44;
    ASSERT_EQ(cmUnpkDateTime(&dt, b), ROK);
    EXPECT_EQ(dt.tenths, 7);
    EXPECT_EQ(dt.fill, 0x44);
    // Eight octets were given for the date but seven were read, so the eighth is dropped here by
    // hand.
    U8 skip;
    SUnpkU8(&skip, b);
    EntityId e{};
    ASSERT_EQ(cmUnpkEntityId(&e, b), ROK);
    EXPECT_EQ(e.ent, 20);
    EXPECT_EQ(e.inst, 3);
    EXPECT_EQ(sstest::content(b), (Bytes{9}));
    MemoryId mi{};
    EXPECT_EQ(cmUnpkMemoryId(&mi, b), ROKDNA); // one octet short
    SPutMsg(b);
}

TEST_F(CmFamPk, TknExtPresentAndAbsent)
{
    Buffer *b = make({});
    TknExt t{};
    ASSERT_EQ(cmPkTknExt(&t, b), ROK);
    EXPECT_EQ(sstest::content(b), (Bytes{0}));
    TknExt back{};
    back.len = 9;
    ASSERT_EQ(cmUnpkTknExt(&back, b), ROK);
    EXPECT_EQ(back.len, 0);

    // The read above emptied the message, so the next comparison sees this token alone.
    t.pres = 1;
    t.type = 0x21;
    t.len = 3;
    t.val[0] = 0xA;
    t.val[1] = 0xB;
    t.val[2] = 0xC;
    ASSERT_EQ(cmPkTknExt(&t, b), ROK);
    EXPECT_EQ(sstest::content(b), (Bytes{1, 0x21, 3, 0xA, 0xB, 0xC}));
    ASSERT_EQ(cmUnpkTknExt(&back, b), ROK);
    EXPECT_EQ(back.type, 0x21);
    EXPECT_EQ(back.len, 3);
    EXPECT_EQ(back.val[2], 0xC);
    SPutMsg(b);
}

TEST_F(CmFamPk, PackingStopsWhenTheRoomIsGone)
{
    Buffer *b = make({}, 3);
    Header h{};
    EXPECT_NE(cmPkHeader(&h, b), ROK);
    EXPECT_EQ(sstest::content(b).size(), 2u); // the last two fields fitted, nothing after
    SPutMsg(b);
}

} // namespace
