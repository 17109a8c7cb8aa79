/*
 * Tests the message Buffer services: packing integers, allocation, adding and removing octets,
 * copying, splitting and joining whole Buffers, and queues. Tests typically build a Buffer with a
 * given content and header room, call a service, then compare its result, the start and end
 * indices and the content, often with a table of edge cases. Refused calls matter as much as
 * successful ones, since they must leave the Buffer as it was. Errors and traces the runtime
 * reports are read back from the fixture's recorder, rec.
 */
#include "ss_testrt.h"

#include <cstring>
#include <functional>

using sstest::content;
using Bytes = std::vector<U8>;

namespace {

class MsgTest : public sstest::SsTest {};

// ---- integers: one row per width, packed last-first and read first-first

struct IntCase {
    const char *name;
    int width;
    // Wrapped in a function so that one loop can run over integers of different types.
    std::function<S16(Buffer *)> pack;      // packs the row's value
    // Gives the service's own result and reports the comparison apart, so a failed unpack can be
    // told from a wrong value.
    std::function<S16(Buffer *, bool *)> unpackCheck; // unpacks and compares with the value
    // The octets expected in the Buffer, most significant first.
    Bytes wire;
};

// Negative values check the sign on the way back: -300 is 65536 - 300 = 65236, or 0xFED4, and must
// not return as a positive number.
const IntCase kInts[] = {
    {"U8", 1, [](Buffer *m) { return SPkU8(0xA5, m); },
     [](Buffer *m, bool *eq) { U8 v = 0; S16 r = SUnpkU8(&v, m); *eq = v == 0xA5; return r; },
     {0xA5}},
    {"S8", 1, [](Buffer *m) { return SPkS8(-2, m); },
     [](Buffer *m, bool *eq) { S8 v = 0; S16 r = SUnpkS8(&v, m); *eq = v == -2; return r; },
     {0xFE}},
    {"U16", 2, [](Buffer *m) { return SPkU16(0x1234, m); },
     [](Buffer *m, bool *eq) { U16 v = 0; S16 r = SUnpkU16(&v, m); *eq = v == 0x1234; return r; },
     {0x12, 0x34}},
    {"S16", 2, [](Buffer *m) { return SPkS16(-300, m); },
     [](Buffer *m, bool *eq) { S16 v = 0; S16 r = SUnpkS16(&v, m); *eq = v == -300; return r; },
     {0xFE, 0xD4}},
    {"U32", 4, [](Buffer *m) { return SPkU32(0x11223344, m); },
     [](Buffer *m, bool *eq) { U32 v = 0; S16 r = SUnpkU32(&v, m); *eq = v == 0x11223344; return r; },
     {0x11, 0x22, 0x33, 0x44}},
    {"S32", 4, [](Buffer *m) { return SPkS32(-2, m); },
     [](Buffer *m, bool *eq) { S32 v = 0; S16 r = SUnpkS32(&v, m); *eq = v == -2; return r; },
     {0xFF, 0xFF, 0xFF, 0xFE}},
};

TEST_F(MsgTest, IntegersRoundTripBigEndian)
{
    for (const IntCase &c : kInts) {
        SCOPED_TRACE(c.name);
        // The octet already there shows that packing goes in front of existing content and that
        // unpacking stops before it.
        Buffer *m = make({0x77});
        ASSERT_EQ(c.pack(m), ROK);
        // Packing lowers start by the width, so a U32 begins four octets below the default room.
        EXPECT_EQ(m->start, SS_DEF_PREFIX - c.width);
        Bytes want = c.wire;
        want.push_back(0x77);
        EXPECT_EQ(content(m), want);
        bool eq = false;
        EXPECT_EQ(c.unpackCheck(m, &eq), ROK);
        EXPECT_TRUE(eq);
        EXPECT_EQ(content(m), Bytes{0x77});
        SPutMsg(m);
    }
}

TEST_F(MsgTest, PackWithoutHeaderRoomFailsUnchanged)
{
    for (const IntCase &c : kInts) {
        SCOPED_TRACE(c.name);
        rec.errors.clear();
        // Header room is one octet short of the width: 3 for a U32, 0 for a U8.
        Buffer *m = make({1, 2}, static_cast<U16>(c.width - 1));
        ASSERT_EQ(c.pack(m), RFAILED);
        EXPECT_EQ(m->start, c.width - 1);
        EXPECT_EQ(content(m), (Bytes{1, 2}));
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_EQ(rec.errors[0].first, ESS_PREPEND);
        // The error carries the room that was left, which is also the unchanged start index.
        EXPECT_EQ(rec.errors[0].second, c.width - 1);
        SPutMsg(m);
    }
}

TEST_F(MsgTest, UnpackShortAnswersDataNotAvailable)
{
    for (const IntCase &c : kInts) {
        SCOPED_TRACE(c.name);
        // One octet is missing, so the U8 and S8 rows unpack from an empty Buffer. The partial
        // field must stay in place, not be consumed.
        Bytes shortBytes(c.wire.begin(), c.wire.end() - 1);
        Buffer *m = make(shortBytes);
        bool eq;
        EXPECT_EQ(c.unpackCheck(m, &eq), ROKDNA);
        EXPECT_EQ(content(m), shortBytes);
        SPutMsg(m);
    }
    EXPECT_TRUE(rec.errors.empty()); // unpacking answers silently
}

TEST_F(MsgTest, IntegersFitExactlyAtTheArrayEdges)
{
    for (const IntCase &c : kInts) {
        SCOPED_TRACE(c.name);
        // header room of exactly the width: packs to index 0, nothing written below it
        Buffer *m = make({}, static_cast<U16>(c.width));
        ASSERT_EQ(c.pack(m), ROK);
        EXPECT_EQ(m->start, 0);
        EXPECT_EQ(content(m), c.wire);
        // the whole content is the field: it unpacks and leaves the Buffer empty
        bool eq = false;
        EXPECT_EQ(c.unpackCheck(m, &eq), ROK);
        EXPECT_TRUE(eq);
        EXPECT_EQ(m->start, m->end);
        // A second unpack finds an empty Buffer, which is reported as missing data and not as an
        // error.
        EXPECT_EQ(c.unpackCheck(m, &eq), ROKDNA);
        SPutMsg(m);
        // a field at the very end of the array reads back as well
        m = make({}, static_cast<U16>(SS_BUF_DATA - c.width));
        // For a U32 the content starts at 1596 and ends at 1600, the end of the array.
        ASSERT_EQ(SAddPstMsgMult(c.wire.data(), static_cast<MsgLen>(c.width), m), ROK);
        EXPECT_EQ(m->end, SS_BUF_DATA);
        // One more octet has no room. This is the only call in the loop that records an error.
        EXPECT_EQ(SAddPstMsg(0, m), RFAILED);
        EXPECT_EQ(c.unpackCheck(m, &eq), ROK);
        EXPECT_TRUE(eq);
        SPutMsg(m);
    }
    // One error per row, from the refused append; the short unpack above adds none.
    EXPECT_EQ(rec.errors.size(), static_cast<size_t>(std::size(kInts)));
}

TEST_F(MsgTest, ShorterBufferLengthIsHonoured)
{
    // a Buffer made over a smaller frame keeps its services inside bufLen
    Buffer *m = make({1, 2, 3}, 4);
    // The content lies from 4 to 7, so with bufLen at 7 there is no tail room, although the array
    // itself goes on.
    m->bufferHdr.bufLen = 7; // content ends at the edge
    const Data more[2] = {4, 5};
    EXPECT_EQ(SAddPstMsg(9, m), RFAILED);
    EXPECT_EQ(SAddPstMsgMult(more, 2, m), RFAILED);
    EXPECT_EQ(SGetPstMsgMult(1, m), RFAILED);
    m->end = 9; // past bufLen: refused outright
    MsgLen n;
    EXPECT_EQ(SFndLenMsg(m, &n), RFAILED);
    // Both values are put back before release, so that the pool receives a consistent Buffer.
    m->end = 7;
    m->bufferHdr.bufLen = SS_BUF_DATA;
    SPutMsg(m);
}

TEST_F(MsgTest, FieldsPackedLastFirstReadFirstFirst)
{
    Buffer *m = make({});
    // a record {U8 1, U16 0x0203, U32 0x04050607}: last field packed first
    ASSERT_EQ(SPkU32(0x04050607, m), ROK);
    ASSERT_EQ(SPkU16(0x0203, m), ROK);
    ASSERT_EQ(SPkU8(1, m), ROK);
    // Each pack goes in front of the one before, so the octets end up in the record's own order
    // and can be read first to last.
    EXPECT_EQ(content(m), (Bytes{1, 2, 3, 4, 5, 6, 7}));
    U8 a;
    U16 b;
    U32 c;
    EXPECT_EQ(SUnpkU8(&a, m), ROK);
    EXPECT_EQ(SUnpkU16(&b, m), ROK);
    EXPECT_EQ(SUnpkU32(&c, m), ROK);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0x0203);
    EXPECT_EQ(c, 0x04050607u);
    SPutMsg(m);
}

// ---- allocation

TEST_F(MsgTest, NewBufferAtRequestedRoom)
{
    struct Row {
        U16 idx;
        // 1600 is still accepted and leaves no room for appending. From 1601 on, the request can't
        // be met and the default room is used instead of failing.
        S16 start;
    } rows[] = {{0, 0}, {200, 200}, {1600, 1600}, {1601, SS_DEF_PREFIX}, {0xFFFF, SS_DEF_PREFIX}};
    for (const Row &r : rows) {
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsgIdx(0, 0, &m, r.idx), ROK);
        EXPECT_EQ(m->start, r.start);
        EXPECT_EQ(m->end, r.start);
        EXPECT_EQ(m->bufferHdr.bufLen, SS_BUF_DATA);
        EXPECT_EQ(m->bufferHdr.buftype, SS_BUF_POOL);
        EXPECT_EQ(m->bufferHdr.owner, nullptr);
        SPutMsg(m);
    }
    // defPrefix is read at each allocation, so a new value applies to the next SGetMsg.
    defPrefix = 1200;
    Buffer *m;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    EXPECT_EQ(m->start, 1200);
    SPutMsg(m);
}

TEST_F(MsgTest, EmptyPoolAnswersMinusOne)
{
    std::vector<Buffer *> held;
    Buffer *m;
    while (SGetMsg(0, 0, &m) == ROK)
        held.push_back(m);
    // The pool must give out its full size, no more and no fewer, before it answers -1.
    EXPECT_EQ(held.size(), ssDefPoolSize());
    // Any recognisable address will do, as it is only compared and never followed. It shows that a
    // failed SGetMsg leaves the caller's pointer alone.
    Buffer *untouched = reinterpret_cast<Buffer *>(&held);
    m = untouched;
    EXPECT_EQ(SGetMsg(0, 0, &m), -1);
    EXPECT_EQ(m, untouched);
    Buffer *copy = untouched;
    // Copying needs a new Buffer too, so it fails in the same way on an empty pool.
    EXPECT_EQ(SCpyMsgMsg(held[0], 0, 0, &copy), -1);
    for (Buffer *b : held)
        SPutMsg(b);
}

// A pool of two Buffers for the SsMsgPool hooks. Each Buffer's frameptr points to its own used
// flag, which is how put knows which one came back.
struct CountingPool {
    Buffer bufs[2];
    bool used[2] = {false, false};
    int puts = 0;
    static Buffer *get(void *ctx)
    {
        auto *p = static_cast<CountingPool *>(ctx);
        for (int i = 0; i < 2; i++) {
            if (!p->used[i]) {
                p->used[i] = true;
                p->bufs[i].bufferHdr.frameptr = &p->used[i];
                p->bufs[i].bufferHdr.buftype = SS_BUF_POOL;
                return &p->bufs[i];
            }
        }
        return nullptr;
    }
    static void put(void *ctx, Buffer *b)
    {
        auto *p = static_cast<CountingPool *>(ctx);
        *static_cast<bool *>(b->bufferHdr.frameptr) = false;
        p->puts++;
    }
};

TEST_F(MsgTest, InstalledPoolServesAndTakesBack)
{
    CountingPool cp;
    SsMsgPool hooks = {CountingPool::get, CountingPool::put, &cp};
    SSetMsgPool(&hooks);
    Buffer *a, *b, *c;
    ASSERT_EQ(SGetMsg(0, 0, &a), ROK);
    ASSERT_EQ(SGetMsg(0, 0, &b), ROK);
    EXPECT_EQ(SGetMsg(0, 0, &c), -1);
    // The runtime must keep the frameptr set by get, because put writes through it.
    EXPECT_EQ(a->bufferHdr.frameptr, &cp.used[0]);
    SPutMsg(a);
    SPutMsg(b);
    EXPECT_EQ(cp.puts, 2);
    // The pool lives on this test's stack, so it must be taken out before the function returns.
    SSetMsgPool(nullptr);
}

// ---- octets

TEST_F(MsgTest, ExamineAndReplaceStayInsideContent)
{
    Buffer *m = make({10, 11, 12});
    struct Row {
        MsgLen idx;
        S16 exam;
        // Index 3 equals the length and is already outside. A refused read still writes, turning
        // the 0x55 in d into 0.
        Data val;
    } rows[] = {{0, ROK, 10}, {2, ROK, 12}, {3, ROKDNA, 0}, {-1, ROKDNA, 0}, {1600, ROKDNA, 0}};
    for (const Row &r : rows) {
        Data d = 0x55;
        EXPECT_EQ(SExamMsg(&d, m, r.idx), r.exam) << r.idx;
        EXPECT_EQ(d, r.val) << r.idx;
        EXPECT_EQ(SRepMsg(0x99, m, r.idx), r.exam) << r.idx;
    }
    // Only the two replacements inside the content took effect, at 0 and 2.
    EXPECT_EQ(content(m), (Bytes{0x99, 11, 0x99}));
    SPutMsg(m);
}

TEST_F(MsgTest, AppendBeyondArrayFails)
{
    Buffer *m = make({}, SS_BUF_DATA);
    EXPECT_EQ(SAddPstMsg(1, m), RFAILED);
    ASSERT_EQ(rec.errors.size(), 1u);
    // The error carries 1600, the index the octet would have been written to.
    EXPECT_EQ(rec.errors[0], (std::pair<Seq, Reason>{ESS_APPEND, 1600}));
    Data two[2] = {1, 2};
    // One octet is left. Two are refused as a whole, without writing the first, and a single one
    // then fills the array.
    m->start = m->end = 1599;
    EXPECT_EQ(SAddPstMsgMult(two, 2, m), RFAILED);
    EXPECT_EQ(m->end, 1599);
    EXPECT_EQ(SAddPstMsgMult(two, 1, m), ROK);
    EXPECT_EQ(m->end, 1600);
    EXPECT_EQ(SGetPstMsgMult(1, m), RFAILED);
    SPutMsg(m);
}

TEST_F(MsgTest, PrependMultWritesBackwards)
{
    Buffer *m = make({9});
    Data src[3] = {1, 2, 3};
    ASSERT_EQ(SAddPreMsgMult(src, 3, m), ROK);
    // The octets go in front one at a time: 1 before 9, then 2 before 1, then 3 before 2. A caller
    // who wants them in order must pass them reversed.
    EXPECT_EQ(content(m), (Bytes{3, 2, 1, 9}));
    // Two octets of header room for three: the call is refused whole and the error carries the 2.
    m->start = 2;
    EXPECT_EQ(SAddPreMsgMult(src, 3, m), RFAILED);
    EXPECT_EQ(m->start, 2);
    EXPECT_EQ(rec.errors.back(), (std::pair<Seq, Reason>{ESS_PREPEND, 2}));
    EXPECT_EQ(SAddPreMsgMult(src, -1, m), RFAILED);
    SPutMsg(m);
}

TEST_F(MsgTest, RemoveMultTakesWhatIsThere)
{
    Buffer *m = make({1, 2, 3, 4, 5});
    Data dst[12] = {};
    // Asking for 12 with 5 present succeeds and takes the 5. No count is returned, so a caller has
    // to know the length beforehand.
    EXPECT_EQ(SRemPreMsgMult(dst, 12, m), ROK);
    EXPECT_EQ(Bytes(dst, dst + 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(SRemPreMsgMult(dst, 12, m), ROKDNA);
    SAddPstMsgMult(dst, 5, m);
    Data back[3];
    // Octets come off the end one by one, so the last, 5, is first in the destination.
    EXPECT_EQ(SRemPstMsgMult(back, 3, m), ROK);
    EXPECT_EQ(Bytes(back, back + 3), (Bytes{5, 4, 3}));
    EXPECT_EQ(content(m), (Bytes{1, 2}));
    Data d;
    EXPECT_EQ(SRemPstMsg(&d, m), ROK);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(SRemPreMsg(&d, m), ROK);
    EXPECT_EQ(d, 1);
    // Single and multiple removal both answer ROKDNA once nothing is left.
    EXPECT_EQ(SRemPreMsg(&d, m), ROKDNA);
    EXPECT_EQ(SRemPstMsg(&d, m), ROKDNA);
    EXPECT_EQ(SRemPstMsgMult(back, 3, m), ROKDNA);
    SPutMsg(m);
}

TEST_F(MsgTest, CorruptIndicesAreRefused)
{
    Buffer *m = make({1, 2});
    struct Row {
        S16 start, end;
    } rows[] = {{-1, 2}, {5, 4}, {0, 1601}, {1601, 1601}};
    for (const Row &r : rows) {
        m->start = r.start;
        m->end = r.end;
        MsgLen l;
        Data d;
        U32 v;
        EXPECT_EQ(SFndLenMsg(m, &l), RFAILED);
        EXPECT_EQ(SUnpkU32(&v, m), RFAILED);
        EXPECT_EQ(SPkU8(1, m), RFAILED);
        EXPECT_EQ(SAddPstMsg(1, m), RFAILED);
        EXPECT_EQ(SRemPstMsg(&d, m), RFAILED);
        // Corrupt indices are neither repaired nor moved by the refused calls.
        EXPECT_EQ(m->start, r.start);
        EXPECT_EQ(m->end, r.end);
    }
    // The indices are valid again but the Buffer is empty. RFAILED instead of ROKDNA shows that
    // the null pointer is noticed before the missing data.
    m->start = m->end = 0;
    EXPECT_EQ(SUnpkU8(nullptr, m), RFAILED);
    EXPECT_EQ(SFndLenMsg(nullptr, nullptr), RFAILED);
    SPutMsg(m);
}

// ---- whole Buffers

TEST_F(MsgTest, CopyKeepsIndices)
{
    Buffer *m = make({1, 2, 3}, 50);
    Buffer *c;
    ASSERT_EQ(SCpyMsgMsg(m, 0, 0, &c), ROK);
    // The copy keeps the source's header room of 50 and does not fall back to the default.
    EXPECT_EQ(c->start, 50);
    EXPECT_EQ(c->end, 53);
    EXPECT_EQ(content(c), (Bytes{1, 2, 3}));
    SPutMsg(c);
    SPutMsg(m);
}

TEST_F(MsgTest, ExtractStaysInsideSource)
{
    Bytes big(1500);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<U8>(i);
    Buffer *m = make(big, 0);
    struct Row {
        MsgLen idx, cnt;
        S16 result;
        S16 start;
    } rows[] = {
        {10, 5, ROK, SS_DEF_PREFIX},  {0, 1500, ROK, 100},   {0, 0, ROK, SS_DEF_PREFIX},
        {1499, 2, RFAILED, 0},        {-1, 2, RFAILED, 0},   {0, 1601, RFAILED, 0},
        {1501, 0, RFAILED, 0},        {0, -3, RFAILED, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.idx << "," << r.cnt);
        Buffer *x = nullptr;
        EXPECT_EQ(SExtractMsgMsg(m, r.idx, r.cnt, 0, 0, &x), r.result);
        if (r.result == ROK) {
            EXPECT_EQ(x->start, r.start);
            EXPECT_EQ(content(x), Bytes(big.begin() + r.idx, big.begin() + r.idx + r.cnt));
            SPutMsg(x);
        } else {
            // No Buffer may be handed out on failure, as the caller would not release it.
            EXPECT_EQ(x, nullptr);
        }
    }
    SPutMsg(m);
}

TEST_F(MsgTest, CopyToFlatReportsCount)
{
    Buffer *m = make({1, 2, 3, 4});
    struct Row {
        MsgLen idx, cnt;
        S16 result;
        // The count is cut to what is there: 9 octets from index 2 give 2. An index equal to the
        // length is valid and gives none, but one beyond it fails.
        Bytes got;
    } rows[] = {{0, 2, ROK, {1, 2}},   {2, 9, ROK, {3, 4}}, {4, 2, ROK, {}},
                {5, 1, RFAILED, {}},   {-1, 1, RFAILED, {}}, {0, -1, RFAILED, {}}};
    for (const Row &r : rows) {
        Data out[8];
        // Starts at 77 so that the comparison below also proves that a refused call sets the count
        // to 0.
        MsgLen n = 77;
        EXPECT_EQ(SCpyMsgFix(m, r.idx, r.cnt, out, &n), r.result) << r.idx;
        EXPECT_EQ(Bytes(out, out + n), r.got) << r.idx;
    }
    EXPECT_EQ(content(m), (Bytes{1, 2, 3, 4}));
    SPutMsg(m);
}

TEST_F(MsgTest, SegmentSplits)
{
    Buffer *m = make({1, 2, 3, 4}, 30);
    Buffer *t;
    // The octets from index 1 on move to the new Buffer, which gets the source's header room of
    // 30.
    ASSERT_EQ(SSegMsg(m, 1, &t), ROK);
    EXPECT_EQ(content(m), Bytes{1});
    EXPECT_EQ(t->start, 30);
    EXPECT_EQ(content(t), (Bytes{2, 3, 4}));
    // A made-up address, only compared, to show that the call sets the pointer to null when there
    // is nothing to split off.
    Buffer *n = reinterpret_cast<Buffer *>(1);
    // The index equals the length of 1, so the second part would be empty.
    EXPECT_EQ(SSegMsg(m, 1, &n), ROKDNA);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(SSegMsg(m, -1, &n), RFAILED);
    ASSERT_EQ(SSegMsg(m, 0, &n), ROK); // whole content moves, mBuf1 empty at the default room
    EXPECT_EQ(n->start, 30);
    EXPECT_EQ(content(n), Bytes{1});
    EXPECT_EQ(m->start, SS_DEF_PREFIX);
    EXPECT_EQ(m->end, SS_DEF_PREFIX);
    SPutMsg(n);
    SPutMsg(t);
    SPutMsg(m);
}

TEST_F(MsgTest, ConcatenateFitsOrRefuses)
{
    struct Row {
        S16 len1, start1, len2;
        Order order;
        S16 result;
    } rows[] = {
        {700, 200, 700, 0, RFAILED}, // 700 + 700 + 200 > 1600
        {600, 200, 700, 0, ROK},     // trailer room short: moved to start at 200
        {600, 200, 700, 1, ROK},     // header room short: moved to end at 1600
        {10, 800, 10, 1, ROK},       {10, 800, 10, 0, ROK},
        {10, 800, 0, 0, ROKDNA},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.len1 << "+" << r.len2 << " order " << r.order);
        // Cleared for each row so that the error check below sees only this row's errors.
        rec.errors.clear();
        Bytes a(static_cast<size_t>(r.len1), 0xAA), b(static_cast<size_t>(r.len2));
        for (size_t i = 0; i < b.size(); i++)
            b[i] = static_cast<U8>(i);
        Buffer *m1 = make(a, static_cast<U16>(r.start1));
        Buffer *m2 = make(b, 100);
        EXPECT_EQ(SCatMsg(m1, m2, r.order), r.result);
        if (r.result == ROK) {
            // Order 1 puts the second Buffer's content in front; order 0 appends it.
            Bytes want = r.order == 1 ? b : a;
            const Bytes &tail = r.order == 1 ? a : b;
            want.insert(want.end(), tail.begin(), tail.end());
            EXPECT_EQ(content(m1), want);
            // The second Buffer is emptied but still belongs to the caller, who releases it below.
            EXPECT_EQ(m2->start, SS_DEF_PREFIX);
            EXPECT_EQ(m2->end, SS_DEF_PREFIX);
        } else {
            EXPECT_EQ(content(m1), a);
            EXPECT_EQ(content(m2), b);
        }
        if (r.result == RFAILED) {
            ASSERT_EQ(rec.errors.size(), 1u);
            // The error carries the two lengths together, 1400 in the first row, without the
            // header room that made them too long.
            EXPECT_EQ(rec.errors[0], (std::pair<Seq, Reason>{ESS_CONCAT, r.len1 + r.len2}));
        }
        SPutMsg(m1);
        SPutMsg(m2);
    }
}

TEST_F(MsgTest, PrintTracesContent)
{
    Buffer *m = make({1, 2});
    EXPECT_EQ(SPrntMsg(m, 0, 0), ROK);
    ASSERT_EQ(rec.traces.size(), 1u);
    // Only the content is traced, without the header room in front of it.
    EXPECT_EQ(rec.traces[0], (Bytes{1, 2}));
    SPutMsg(m);
}

// ---- queues

std::vector<U8> firstOctets(Queue *q)
{
    std::vector<U8> v;
    // Follows flink from the head and leaves the queue unchanged. Every queued Buffer must have
    // content, since the octet at start is read without a check.
    for (Buffer *b = static_cast<Buffer *>(q->head); b != nullptr; b = b->bufferHdr.flink)
        v.push_back(b->buffer[b->start]);
    return v;
}

TEST_F(MsgTest, QueueOperations)
{
    Queue q = {};
    ASSERT_EQ(SInitQueue(&q), ROK);
    Buffer *b[5];
    // Each Buffer carries its own number, so the queue's order can be read off as octets.
    for (U8 i = 0; i < 5; i++)
        b[i] = make({i});
    SQueueLast(b[1], &q);
    SQueueLast(b[3], &q);
    SQueueFirst(b[0], &q);
    // The queue holds 0, 1, 3 at this point, so index 2 places Buffer 2 in front of 3.
    SAddQueue(b[2], &q, 2);
    // An index beyond the end appends instead of failing.
    SAddQueue(b[4], &q, 99);
    EXPECT_EQ(firstOctets(&q), (Bytes{0, 1, 2, 3, 4}));
    EXPECT_EQ(b[2]->bufferHdr.owner, &q);
    QLen n;
    SFndLenQueue(&q, &n);
    EXPECT_EQ(n, 5);
    Buffer *x;
    EXPECT_EQ(SExamQueue(&x, &q, 3), ROK);
    EXPECT_EQ(x, b[3]);
    // An index equal to the length means nothing there; a negative one is an error.
    EXPECT_EQ(SExamQueue(&x, &q, 5), ROKDNA);
    EXPECT_EQ(SExamQueue(&x, &q, -1), RFAILED);
    EXPECT_EQ(SRemQueue(&x, &q, 2), ROK);
    EXPECT_EQ(x, b[2]);
    // A Buffer taken out no longer names the queue as its owner.
    EXPECT_EQ(x->bufferHdr.owner, nullptr);
    // Four Buffers are left, so index 4 is now just past the end.
    EXPECT_EQ(SRemQueue(&x, &q, 4), ROKDNA);
    EXPECT_EQ(SDequeueFirst(&x, &q), ROK);
    EXPECT_EQ(x, b[0]);
    EXPECT_EQ(SDequeueLast(&x, &q), ROK);
    EXPECT_EQ(x, b[4]);
    // The link is cleared too, so that a Buffer taken out doesn't still point into the queue.
    EXPECT_EQ(x->bufferHdr.flink, nullptr);
    EXPECT_EQ(firstOctets(&q), (Bytes{1, 3}));

    // Used without SInitQueue: a zeroed Queue works as an empty one.
    Queue q2 = {};
    SQueueLast(b[0], &q2);
    SQueueLast(b[2], &q2);
    EXPECT_EQ(SCatQueue(&q, &q2, 1), ROK); // in front, keeping their order
    EXPECT_EQ(firstOctets(&q), (Bytes{0, 2, 1, 3}));
    // The source queue is left empty and can be filled again, as the next line does.
    EXPECT_EQ(q2.lcount, 0u);
    SQueueLast(b[4], &q2);
    EXPECT_EQ(SCatQueue(&q, &q2, 0), ROK);
    EXPECT_EQ(firstOctets(&q), (Bytes{0, 2, 1, 3, 4}));
    // Moved Buffers change owner, which must name the queue they are now in.
    EXPECT_EQ(b[4]->bufferHdr.owner, &q);
    // All five Buffers are in q by now, and the test releases none of them itself.
    EXPECT_EQ(SFlushQueue(&q), ROK);
    EXPECT_EQ(q.lcount, 0u);
    EXPECT_EQ(SDequeueFirst(&x, &q), ROKDNA);
    EXPECT_EQ(SDequeueLast(&x, &q), ROKDNA);
}

} // namespace
