// The named variants of the general packers: each layout in exact octets; the short ones read
// back what they carry and nothing else.
#include "ss7/cm_gen.h"

#include "ss_pkrows.h"

#include <functional>

using sstest::content;
using sstest::Bytes;
using sstest::Row;
using sstest::rt;
using sstest::zeroed;

namespace {

class VariantTest : public sstest::PkRowsTest {};

// The two octets of each wide field differ, msgLen 0x0102 packing as 1, 2, so a swapped field or
// byte order shows in the image.
Header header()
{
    Header h = zeroed<Header>();
    h.msgLen = 0x0102;
    h.msgType = 3;
    h.version = 4;
    h.seqNmb = 0x0506;
    h.align1 = 0x0708;
    h.entId = EntityId{20, 2, 0xA1, 0xA2};
    h.elmId = ElmntId{0x0B0C, 0x0D0E, 0x0F10, 0x1112};
    return h;
}

std::vector<Row> shortRows()
{
    std::vector<Row> v;
    // The third member stays 0 because the short form has only two octets, 5 and 6, and could not
    // bring another value back.
    MemoryId mi{5, 6, 0};
    v.push_back(rt<MemoryId>("MemoryIdShort", mi, cmPkMemoryIdShort, cmUnpkMemoryIdShort, {5, 6}));
    EntityId e{30, 3, 0, 0};
    v.push_back(rt<EntityId>("EntityIdShort", e, cmPkEntityIdShort, cmUnpkEntityIdShort, {30, 3}));
    Header h = header();
    // The short header has no octets for align1 or the two spares, so the values from header()
    // could not survive the round trip and are zeroed first.
    h.align1 = 0;
    h.entId.spare1 = h.entId.spare2 = 0;
    v.push_back(rt<Header>("HeaderShort", h, cmPkHeaderShort, cmUnpkHeaderShort,
                           {1, 2, 3, 4, 5, 6, 20, 2, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11, 0x12}));
    return v;
}

TEST_F(VariantTest, ShortFormsRoundTrip)
{
    expectRoundTrips(shortRows());
    expectShortImagesRefused(shortRows());
}

// What a short form does not carry is left as it was.
TEST_F(VariantTest, ShortHeaderLeavesTheRest)
{
    Buffer *m = make({1, 2, 3, 4, 5, 6, 20, 2, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11, 0x12, 0x99});
    Header h = zeroed<Header>();
    // Marker values in fields the short form has no octets for; an unpacker that cleared the
    // record first would wipe them.
    h.align1 = 0x7777;
    h.entId.spare1 = 0x55;
    h.transId = 9;
    ASSERT_EQ(cmUnpkHeaderShort(&h, m), ROK);
    EXPECT_EQ(h.seqNmb, 0x0506);
    EXPECT_EQ(h.elmId.elmntInst3, 0x1112);
    EXPECT_EQ(h.align1, 0x7777);
    EXPECT_EQ(h.entId.spare1, 0x55);
    EXPECT_EQ(h.transId, 9u);
    // The 0x99 behind the 16 header octets must still be in the message, which shows that the
    // unpacker takes its own octets and no more.
    EXPECT_EQ(content(m), Bytes{0x99});
    SPutMsg(m);
}

TEST_F(VariantTest, PackedLayouts)
{
    Header h = header();
    // The last two members travel in reverse: 0xA2 goes out before 0xA1, here and inside
    // HeaderSpares.
    EntityId e{20, 2, 0xA1, 0xA2};
    DateTime dt{1, 2, 3, 4, 5, 6, 7, 8};
    Duration du{1, 2, 3, 4, 5, {6, 7, 8}};
    struct Case {
        const char *name;
        std::function<S16(Buffer *)> pack;
        Bytes wire;
    } cases[] = {
        {"HeaderSpares", [&](Buffer *m) { return cmPkHeaderSpares(&h, m); },
         {1, 2, 3, 4, 5, 6, 7, 8, 20, 2, 0xA2, 0xA1, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11, 0x12}},
        {"HeaderShort", [&](Buffer *m) { return cmPkHeaderShort(&h, m); },
         {1, 2, 3, 4, 5, 6, 20, 2, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11, 0x12}},
        {"EntityIdSpares", [&](Buffer *m) { return cmPkEntityIdSpares(&e, m); }, {20, 2, 0xA2, 0xA1}},
        {"DateTimeFill", [&](Buffer *m) { return cmPkDateTimeFill(&dt, m); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"DurationFill", [&](Buffer *m) { return cmPkDurationFill(&du, m); }, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Buffer *m = make({});
        ASSERT_EQ(c.pack(m), ROK);
        EXPECT_EQ(content(m), c.wire);
        SPutMsg(m);
        // without room for the whole record the packer fails
        m = make({}, static_cast<U16>(c.wire.size() - 1));
        // For HeaderSpares the record is 20 octets and the message is made with 19, so the failure
        // falls on the last octet at the latest.
        EXPECT_NE(c.pack(m), ROK);
        SPutMsg(m);
    }
    // Null pointers must give RFAILED before either one is used.
    EXPECT_EQ(cmPkHeaderSpares(nullptr, nullptr), RFAILED);
}

} // namespace
