/*
 * Drives the SNT primitives from one table, prims(), which pairs each pack call with its expected
 * octets, its unpack call and the arguments the handler should see. A packed message lands in
 * rec.posts, is compared and rebuilt as a new Buffer, and goes through the unpacker to an h...
 * handler, which stores its arguments in gCalls through record(). The same rows, cut short, test
 * how truncated messages are refused. Two further tests cover packing when no Buffer is free and
 * when a Buffer lacks room for the parameters.
 */
#include "ss7/snt.h"

#include "ss_testrt.h"

#include <functional>

using sstest::content;
using Bytes = std::vector<U8>;

namespace {

// What the handlers were called with, every argument widened to a word.
struct Call {
    std::vector<U32> args;
    Bytes data; // user data handed on by the unit-data primitives
};
std::vector<Call> gCalls;

void record(std::vector<U32> args, Buffer *m = nullptr)
{
    Call c{std::move(args), {}};
    if (m != nullptr) {
        c.data = content(m);
        // The handler owns the user data it is given, so the Buffer goes back here once its octets
        // are copied; otherwise each unit-data call would cost the pool a Buffer.
        SPutMsg(m);
    }
    gCalls.push_back(c);
}

S16 hBndReq(Pst *, SuId su, SpId sp, SrvInfo si) { record({U32(su), U32(sp), si}); return ROK; }
S16 hUbndReq(Pst *, SpId sp) { record({U32(sp)}); return ROK; }
S16 hUDatReq(Pst *, SpId sp, Dpc o, Dpc d, SrvInfo si, LnkSel l, Priority p, Buffer *m)
{
    record({U32(sp), o, d, si, l, p}, m);
    return ROK;
}
S16 hStaReq(Pst *, SpId sp, Dpc d) { record({U32(sp), d}); return ROK; }
S16 hFlcReq(Pst *, SpId sp, Action a) { record({U32(sp), U32(a)}); return ROK; }
S16 hBndCfm(Pst *, SuId su, U8 st) { record({U32(su), st}); return ROK; }
S16 hUDatInd(Pst *, SuId su, Dpc cg, Dpc cd, SrvInfo si, LnkSel l, Buffer *m)
{
    record({U32(su), cg, cd, si, l}, m);
    return ROK;
}
S16 hFlcInd(Pst *, SuId su, Action a) { record({U32(su), U32(a)}); return ROK; }
S16 hStaInd(Pst *, SuId su, Dpc adr, Dpc opc, Status st, Priority p)
{
    record({U32(su), adr, opc, U32(st), p});
    return ROK;
}
S16 hStaCfm(Pst *, SuId su, Dpc adr, Status st, Priority c) { record({U32(su), adr, U32(st), c}); return ROK; }

// Clears gCalls for each test because it is file-level and outlives the fixture. userData() is
// public because the lambdas in prims() call it from outside the class.
class SntTest : public sstest::SsTest {
protected:
    Pst pst = {};
    void SetUp() override
    {
        SsTest::SetUp();
        gCalls.clear();
        pst.dstEnt = 30;
        pst.dstInst = 1;
    }

public:
    // Octets count up from 0xD0, so userData(3) holds D0 D1 D2. PrimitivesRoundTrip builds the
    // same sequence for its expected content, so the two must change together.
    Buffer *userData(int n)
    {
        Bytes d;
        for (int i = 0; i < n; i++)
            d.push_back(static_cast<U8>(0xD0 + i));
        return make(d);
    }
};

// One primitive in both directions. params and dataLen describe the message on the wire, while
// args lists what the handler receives, in handler order, which can differ from wire order.
struct Prim {
    const char *name;
    Event event;
    std::function<S16(SntTest *, Pst *)> pack;
    Bytes params;  // parameter octets, front to back
    int dataLen;   // user data behind them
    std::function<S16(Pst *, Buffer *)> unpack;
    std::vector<U32> args;
    ErrCode lastStep; // number reported when the last parameter octet is missing
};

// The two octets of kSu differ, so a swapped byte order shows: it must travel as 1, 2 and kSp as
// 0, 3.
const U16 kSp = 3, kSu = 0x0102;

// Parameters do not always travel in argument order. BndReq takes kSu, kSp, 0x83 but sends 0x83,
// then 0 3, then 1 2. StaInd sends its second address last, behind the status 0 3 and the priority
// 2. Each row therefore spells out its octets by hand instead of deriving them from args.
std::vector<Prim> prims()
{
    return {
        {"BndReq", EVTSNTBNDREQ, [](SntTest *, Pst *p) { return cmPkSntBndReq(p, kSu, kSp, 0x83); },
         {0x83, 0, 3, 1, 2}, 0, [](Pst *p, Buffer *m) { return cmUnpkSntBndReq(hBndReq, p, m); },
         {kSu, kSp, 0x83}, 60},
        {"UbndReq", EVTSNTUBNDREQ, [](SntTest *, Pst *p) { return cmPkSntUbndReq(p, kSp); }, {0, 3}, 0,
         [](Pst *p, Buffer *m) { return cmUnpkSntUbndReq(hUbndReq, p, m); }, {kSp}, 60},
        // the Part's example: SLS 5, priority 2, SIO 0x85, 0x1234 to 0x2345, 10 octets of data
        {"UDatReq", EVTSNTUDATREQ,
         [](SntTest *t, Pst *p) {
             // The packer puts its parameters in front of the data already in this Buffer: 2 + 4 +
             // 4 + 1 + 1 + 1 = 13 octets, then the 10 of user data, 23 in all.
             return cmPkSntUDatReq(p, kSp, 0x1234, 0x2345, 0x85, 5, 2, t->userData(10));
         },
         {0, 3, 0, 0, 0x12, 0x34, 0, 0, 0x23, 0x45, 0x85, 5, 2}, 10,
         [](Pst *p, Buffer *m) { return cmUnpkSntUDatReq(hUDatReq, p, m); },
         {kSp, 0x1234, 0x2345, 0x85, 5, 2}, 77},
        {"StaReq", EVTSNTSTAREQ, [](SntTest *, Pst *p) { return cmPkSntStaReq(p, kSp, 0x00ABCDEF); },
         {0, 3, 0, 0xAB, 0xCD, 0xEF}, 0, [](Pst *p, Buffer *m) { return cmUnpkSntStaReq(hStaReq, p, m); },
         {kSp, 0xABCDEF}, 81},
        {"FlcReq", EVTSNTFLCREQ, [](SntTest *, Pst *p) { return cmPkSntFlcReq(p, kSp, 1); }, {0, 3, 0, 1}, 0,
         [](Pst *p, Buffer *m) { return cmUnpkSntFlcReq(hFlcReq, p, m); }, {kSp, 1}, 79},
        {"BndCfm", EVTSNTBNDCFM, [](SntTest *, Pst *p) { return cmPkSntBndCfm(p, kSu, 1); }, {1, 2, 0, 1}, 0,
         [](Pst *p, Buffer *m) { return cmUnpkSntBndCfm(hBndCfm, p, m); }, {kSu, 1}, 33},
        {"UDatInd", EVTSNTUDATIND,
         [](SntTest *t, Pst *p) { return cmPkSntUDatInd(p, kSu, 0x10, 0x20, 0x83, 7, t->userData(3)); },
         {1, 2, 0, 0, 0, 0x10, 0, 0, 0, 0x20, 0x83, 7}, 3,
         [](Pst *p, Buffer *m) { return cmUnpkSntUDatInd(hUDatInd, p, m); }, {kSu, 0x10, 0x20, 0x83, 7}, 21},
        {"FlcInd", EVTSNTFLCIND, [](SntTest *, Pst *p) { return cmPkSntFlcInd(p, kSu, 12); }, {1, 2, 0, 12}, 0,
         [](Pst *p, Buffer *m) { return cmUnpkSntFlcInd(hFlcInd, p, m); }, {kSu, 12}, 23},
        {"StaInd", EVTSNTSTAIND,
         [](SntTest *, Pst *p) { return cmPkSntStaInd(p, kSu, 0x0A0B0C, 0x010203, 3, 2); },
         {1, 2, 0, 0x0A, 0x0B, 0x0C, 0, 3, 2, 0, 1, 2, 3}, 0,
         [](Pst *p, Buffer *m) { return cmUnpkSntStaInd(hStaInd, p, m); }, {kSu, 0x0A0B0C, 0x010203, 3, 2}, 28},
        {"StaCfm", EVTSNTSTACFM, [](SntTest *, Pst *p) { return cmPkSntStaCfm(p, kSu, 0x55, 7, 1); },
         {1, 2, 0, 0, 0, 0x55, 0, 7, 1, 0}, 0,
         [](Pst *p, Buffer *m) { return cmUnpkSntStaCfm(hStaCfm, p, m); }, {kSu, 0x55, 7, 1}, 31},
    };
}

TEST_F(SntTest, PrimitivesRoundTrip)
{
    for (const Prim &pr : prims()) {
        SCOPED_TRACE(pr.name);
        // Both records are emptied for each row, because the size checks below expect exactly one
        // post and one handler call per primitive.
        rec.posts.clear();
        gCalls.clear();
        ASSERT_EQ(pr.pack(this, &pst), ROK);
        ASSERT_EQ(rec.posts.size(), 1u);
        EXPECT_EQ(rec.posts[0].pst.event, pr.event);
        EXPECT_EQ(rec.posts[0].pst.dstEnt, 30);
        Bytes want = pr.params;
        for (int i = 0; i < pr.dataLen; i++)
            want.push_back(static_cast<U8>(0xD0 + i));
        EXPECT_EQ(rec.posts[0].content, want);

        Buffer *m = make(rec.posts[0].content);
        EXPECT_EQ(pr.unpack(&rec.posts[0].pst, m), ROK);
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].args, pr.args);
        // What remains behind the parameters must reach the handler as user data: 10 octets for
        // UDatReq, 3 for UDatInd, and 0 for primitives whose handler gets no Buffer.
        EXPECT_EQ(gCalls[0].data.size(), static_cast<size_t>(pr.dataLen));
    }
}

TEST_F(SntTest, OneOctetShortIsRefused)
{
    for (const Prim &pr : prims()) {
        SCOPED_TRACE(pr.name);
        rec.logged.clear();
        gCalls.clear();
        // User data is left out on purpose. With it in place, the unpacker would take the first
        // data octet for the missing parameter octet and not fail. UDatReq thus arrives with 12 of
        // its 13 octets and must fail on its last step, 77.
        Buffer *m = make(Bytes(pr.params.begin(), pr.params.end() - 1));
        EXPECT_EQ(pr.unpack(&pst, m), ROKDNA); // and the Buffer is freed
        EXPECT_TRUE(gCalls.empty());
        ASSERT_EQ(rec.logged.size(), 1u);
        EXPECT_EQ(rec.logged[0].code, pr.lastStep);
        EXPECT_EQ(rec.logged[0].cls, ERRCLS_DEBUG);
        EXPECT_EQ(rec.logged[0].desc, "Unpacking failure");
    }
}

// Too short by more than its last step: the first failed step is logged, the steps after it find
// nothing left, and the message is freed once.
TEST_F(SntTest, FarTooShortIsRefusedAtItsFirstMissingStep)
{
    for (const Prim &pr : prims()) {
        // UbndReq has only two parameter octets, so cutting it to one would repeat the test above.
        // The other rows have at least four and lose three or more.
        if (pr.params.size() < 3)
            continue;
        SCOPED_TRACE(pr.name);
        rec.logged.clear();
        gCalls.clear();
        // For BndReq the single octet left is the complete 0x83, so the next parameter fails; in
        // the other rows it is half of the two-octet id that comes first.
        Buffer *m = make(Bytes(pr.params.begin(), pr.params.begin() + 1));
        EXPECT_EQ(pr.unpack(&pst, m), ROKDNA);
        EXPECT_TRUE(gCalls.empty());
        ASSERT_EQ(rec.logged.size(), 1u);
        EXPECT_EQ(rec.logged[0].desc, "Unpacking failure");
    }
}

TEST_F(SntTest, NoBufferIsLogged)
{
    std::vector<Buffer *> held;
    Buffer *b;
    // Empties the pool first, so that each packer in the table fails at SGetMsg, before it has
    // anything to post.
    while (SGetMsg(0, 0, &b) == ROK)
        held.push_back(b);
    struct Row {
        std::function<S16()> pack;
        // Differs per packer, so the logged number tells which one failed.
        ErrCode num;
    } rows[] = {
        {[&] { return cmPkSntBndReq(&pst, 1, 2, 3); }, 1},
        {[&] { return cmPkSntBndCfm(&pst, 1, 0); }, 55},
        {[&] { return cmPkSntFlcReq(&pst, 1, 0); }, 44},
        {[&] { return cmPkSntFlcInd(&pst, 1, 0); }, 47},
        {[&] { return cmPkSntStaReq(&pst, 1, 0); }, 13},
        {[&] { return cmPkSntStaCfm(&pst, 1, 0, 0, 0); }, 50},
        {[&] { return cmPkSntStaInd(&pst, 1, 0, 0, 0, 0); }, 39},
    };
    for (const Row &r : rows) {
        rec.logged.clear();
        EXPECT_NE(r.pack(), ROK);
        ASSERT_EQ(rec.logged.size(), 1u);
        EXPECT_EQ(rec.logged[0].code, r.num);
        EXPECT_EQ(rec.logged[0].desc, "SGetMsg failed");
    }
    EXPECT_TRUE(rec.posts.empty());
    for (Buffer *x : held)
        SPutMsg(x);
}

TEST_F(SntTest, UnitDataWithoutHeaderRoomIsFreed)
{
    Buffer *m;
    ASSERT_EQ(SGetMsgIdx(0, 0, &m, 12), ROK); // 13 parameter octets do not fit
    // The test does not free m afterwards: the packer takes over the Buffer even when it fails.
    // The parameters need 13 octets and the Buffer has room for 12, so nothing may be posted.
    EXPECT_EQ(cmPkSntUDatReq(&pst, 1, 2, 3, 4, 5, 6, m), RFAILED);
    ASSERT_EQ(rec.logged.size(), 1u);
    EXPECT_EQ(rec.logged[0].code, 11u);
    EXPECT_EQ(rec.logged[0].desc, "Packing failure");
    EXPECT_TRUE(rec.posts.empty());
}

} // namespace
