// The packed SDT primitives against golden octets: every event's fields in wire order, the MSU
// kept behind them, and a round trip of every event equal to what was packed.

#include "mtp2/sdt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<U8>;

// Runs the SDT primitive codec over a list of events, each paired with the octets its fields must
// take on the wire. Every case is packed into a message buffer, compared, unpacked from the same
// buffer and compared field by field; for events that carry an MSU, the MSU is put in first and
// must be all that remains afterwards. A second test checks that short messages and unknown events
// are refused with the buffer unchanged. An event missing from the list is not tested, so a new
// one needs a case here.
Bytes content(Buffer *m)
{
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    Bytes b(static_cast<size_t>(n));
    MsgLen got = 0;
    if (n > 0)
        SCpyMsgFix(m, 0, n, b.data(), &got);
    return b;
}

// Everything but the event and id is zero, so a field the event does not carry must also come back
// as zero. The id 0x0102 gives the leading 1, 2 of each expected image.
SdtPrim prim(Event e)
{
    SdtPrim p = {};
    p.event = e;
    p.id = 0x0102;
    return p;
}

struct Case {
    SdtPrim p;
    Bytes wire;
};

// Requests, and the flow control and status responses, have two zero octets between the id and
// their own fields; confirms, indications and the disconnect response do not. Thus id2 sits at
// octet 4 in the bind request but at octet 2 in its confirm.
std::vector<Case> cases()
{
    std::vector<Case> c;
    SdtPrim p;
    p = prim(EVTSDTBNDREQ), p.id2 = 0x0304;
    c.push_back({p, {1, 2, 0, 0, 3, 4}});
    p = prim(EVTSDTUBNDREQ), p.reason = 1;
    c.push_back({p, {1, 2, 0, 0, 0, 1}});
    p = prim(EVTSDTCONREQ), p.status = 4;
    c.push_back({p, {1, 2, 0, 0, 4}});
    p = prim(EVTSDTDISCREQ), p.reason = 10;
    c.push_back({p, {1, 2, 0, 0, 0, 10}});
    c.push_back({prim(EVTSDTDISCRSP), {1, 2}});
    c.push_back({prim(EVTSDTDATREQ), {1, 2, 0, 0}});
    p = prim(EVTSDTFLCREQ), p.action = 0, p.level = 2;
    c.push_back({p, {1, 2, 0, 0, 0, 0, 2}});
    p = prim(EVTSDTFLCRSP), p.action = 1, p.level = 1;
    c.push_back({p, {1, 2, 0, 0, 0, 1, 1}});
    // The action takes two octets and the status four, high octet first.
    p = prim(EVTSDTSTAREQ), p.action = 2, p.sta = 0x0A0B0C0D;
    c.push_back({p, {1, 2, 0, 0, 0, 2, 0x0A, 0x0B, 0x0C, 0x0D}});
    p = prim(EVTSDTSTARSP), p.sta = 1;
    c.push_back({p, {1, 2, 0, 0, 0, 0, 0, 1}});
    p = prim(EVTSDTBNDCFM), p.id2 = 7;
    c.push_back({p, {1, 2, 0, 7}});
    c.push_back({prim(EVTSDTUBNDCFM), {1, 2}});
    c.push_back({prim(EVTSDTCONCFM), {1, 2}});
    c.push_back({prim(EVTSDTDISCCFM), {1, 2}});
    p = prim(EVTSDTDISCIND), p.reason = 8;
    c.push_back({p, {1, 2, 0, 8}});
    p = prim(EVTSDTDATCFM), p.status = 1;
    c.push_back({p, {1, 2, 1}});
    c.push_back({prim(EVTSDTDATIND), {1, 2}});
    p = prim(EVTSDTFLCCFM), p.level = 2;
    c.push_back({p, {1, 2, 0, 0, 2}});
    p = prim(EVTSDTFLCIND), p.level = 1;
    c.push_back({p, {1, 2, 0, 0, 1}});
    p = prim(EVTSDTSTACFM), p.action = 1, p.sta = 77;
    c.push_back({p, {1, 2, 0, 1, 0, 0, 0, 77}});
    p = prim(EVTSDTSTAIND), p.status = 2, p.value = 3;
    c.push_back({p, {1, 2, 2, 3}});
    return c;
}

// Compares member by member because padding in the structure is not set reliably. A field added to
// SdtPrim must be added here too, or its loss would go unnoticed.
bool same(const SdtPrim &a, const SdtPrim &b)
{
    return a.event == b.event && a.id == b.id && a.id2 == b.id2 && a.reason == b.reason &&
           a.status == b.status && a.value == b.value && a.action == b.action &&
           a.level == b.level && a.sta == b.sta;
}

TEST(SdtPack, EveryEventGoldenAndRoundTrip)
{
    const Bytes msu = {0x83, 0x11, 0x22};
    for (const Case &c : cases()) {
        SCOPED_TRACE(sdtName(c.p.event));
        ASSERT_TRUE(sdtKnown(c.p.event));
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        bool data = sdtHasMsu(c.p.event);
        // The MSU must be in the buffer before packing, since the fields are put in front of it: a
        // data indication becomes 01 02 83 11 22.
        if (data)
            SAddPstMsgMult(msu.data(), static_cast<MsgLen>(msu.size()), m);
        ASSERT_EQ(sdtPack(&c.p, m), ROK);
        Bytes want = c.wire;
        if (data)
            want.insert(want.end(), msu.begin(), msu.end());
        EXPECT_EQ(content(m), want);
        SdtPrim back;
        ASSERT_EQ(sdtUnpack(c.p.event, m, &back), ROK);
        EXPECT_TRUE(same(back, c.p));
        // Unpacking takes the fields off the front, leaving the MSU alone or an empty message.
        EXPECT_EQ(content(m), data ? msu : Bytes{});
        SPutMsg(m);
    }
}

TEST(SdtPack, ShortMessageAndUnknownEventRefused)
{
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    // A connect request needs five octets, so three must be refused before any are taken off.
    const Bytes three = {1, 2, 0};
    SAddPstMsgMult(three.data(), 3, m);
    SdtPrim p;
    EXPECT_EQ(sdtUnpack(EVTSDTCONREQ, m, &p), RFAILED);
    EXPECT_EQ(content(m), three); // left as it was
    EXPECT_EQ(sdtUnpack(99, m, &p), RFAILED);
    SdtPrim q = prim(99);
    EXPECT_EQ(sdtPack(&q, m), RFAILED);
    EXPECT_EQ(content(m), three);
    EXPECT_FALSE(sdtKnown(99));
    // An unknown event still gets a printable name, not a null pointer.
    EXPECT_STREQ(sdtName(99), "?");
    EXPECT_TRUE(sdtHasMsu(EVTSDTDATIND));
    EXPECT_FALSE(sdtHasMsu(EVTSDTCONREQ));
    SPutMsg(m);
}

} // namespace
