// The mtp module's hash-list search and insert and its timer wheel.

#include "mtpcm/cm_mtp.h"

#include "ss_testrt.h"

#include <vector>

namespace {

// The entry sits behind `tag`, at a non-zero offset, so the list services must use `cp.offset` to
// get from an entry back to its block.
struct Blk {
    U32 tag;
    HshLstEnt ent;
    U8 key[4];
};

class HlTest : public sstest::SsTest {
protected:
    LstEnt buckets[8];
    HshLstCp cp{};

    void SetUp() override
    {
        SsTest::SetUp();
        cp.hl = buckets;
        cp.size = 8;
        cp.offset = static_cast<U8>(offsetof(Blk, ent));
        ASSERT_EQ(cmHshLstInit(&cp), ROK);
    }
    // `ent.id` points into the block itself, so a keyed block must stay where it is while it is
    // listed. `key` holds four octets, which is the longest key a test may pass; an empty vector
    // gives a key length of 0.
    static void keyed(Blk &b, U32 tag, std::vector<U8> key)
    {
        b = Blk{};
        b.tag = tag;
        for (size_t i = 0; i < key.size(); i++)
            b.key[i] = key[i];
        b.ent.id = b.key;
        b.ent.len = static_cast<U16>(key.size());
    }
    Blk *find(std::vector<U8> key, U16 idx)
    {
        return reinterpret_cast<Blk *>(
            cmHshLstSrch(&cp, static_cast<U16>(key.size()), key.data(), idx));
    }
};

TEST_F(HlTest, DuplicateRefusedWithoutDupFlagAndListUnchanged)
{
    Blk a, b;
    keyed(a, 1, {1, 2, 3});
    keyed(b, 2, {1, 2, 3});
    EXPECT_EQ(cmHshLstInsert(&cp, reinterpret_cast<U8 *>(&a)), ROK);
    EXPECT_EQ(cmHshLstInsert(&cp, reinterpret_cast<U8 *>(&b)), ROKDNA);
    EXPECT_EQ(cp.curCnt, 1);
    EXPECT_EQ(find({1, 2, 3}, 0), &a);
    EXPECT_EQ(find({1, 2, 3}, 1), nullptr);
    // The refused block must not be left linked into the bucket.
    EXPECT_EQ(b.ent.p.next, nullptr);
}

TEST_F(HlTest, DuplicatesFoundInInsertionOrderWithDupFlag)
{
    cp.dupFlg = 1;
    Blk a, b, c;
    keyed(a, 1, {9, 9});
    keyed(b, 2, {9, 9});
    keyed(c, 3, {18}); // same bucket (sum 18), other length: skipped
    // Inserting c between a and b puts a non-matching entry amid the duplicates, so index 1 gives
    // b only if the search counts matching keys and not bucket positions.
    for (Blk *x : {&a, &c, &b})
        EXPECT_EQ(cmHshLstInsert(&cp, reinterpret_cast<U8 *>(x)), ROK);
    EXPECT_EQ(find({9, 9}, 0), &a);
    EXPECT_EQ(find({9, 9}, 1), &b);
    EXPECT_EQ(find({9, 9}, 2), nullptr);
    EXPECT_EQ(find({18}, 0), &c);
    EXPECT_EQ(cp.curCnt, 3);
    EXPECT_EQ(cp.curMax, 3);
    // With a gone, b moves up to index 0. `curCnt` falls to 2 while `curMax` keeps the peak of 3.
    EXPECT_EQ(cmHshLstDelete(&cp, reinterpret_cast<U8 *>(&a)), ROK);
    EXPECT_EQ(find({9, 9}, 0), &b);
    EXPECT_EQ(cp.curCnt, 2);
    EXPECT_EQ(cp.curMax, 3);
}

TEST_F(HlTest, KeyLengthZeroReported)
{
    // The key pointer is valid here, so the zero length alone causes the report.
    U8 k = 0;
    EXPECT_EQ(cmHshLstSrch(&cp, 0, &k, 0), nullptr);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0].first, 17004);
    Blk a;
    keyed(a, 1, {});
    EXPECT_EQ(cmHshLstInsert(&cp, reinterpret_cast<U8 *>(&a)), RFAILED);
    ASSERT_EQ(rec.errors.size(), 2u);
    EXPECT_EQ(rec.errors[1].first, 17001);
    // This control block has no buckets, and the key now has length 1, so the refusal comes from
    // the list and not from the key.
    HshLstCp none{};
    keyed(a, 1, {1});
    EXPECT_EQ(cmHshLstInsert(&none, reinterpret_cast<U8 *>(&a)), RFAILED);
}

TEST_F(HlTest, BucketIsOctetSumModuloSize)
{
    U8 k[] = {200, 100, 7};
    // 200 + 100 + 7 = 307 = 38 * 8 + 3, so the key belongs in bucket 3.
    EXPECT_EQ(cmHshLstBucket(&cp, k, 3), 307 % 8);
}

struct Fired {
    PTR cb;
    S16 evnt;
};
// The expiry callback gets no fixture pointer, so expiries are recorded at file scope and SetUp
// must clear them for each test.
std::vector<Fired> fired;
void onExpiry(PTR cb, S16 evnt) { fired.push_back({cb, evnt}); }

class TqTest : public sstest::SsTest {
protected:
    CmTqCp tqCp{0, 64};
    CmTqType tq[64]{};
    CmTimer timers[10];

    void SetUp() override
    {
        SsTest::SetUp();
        fired.clear();
        cmInitTimers(timers, 10);
    }
    void start(S16 evnt, U16 wait, PTR cb = 0x55)
    {
        // The 0 before the final 10 is the entry number, which a start ignores because it takes
        // the first free entry; `stop` passes its entry there.
        CmTmrArg a{&tqCp, tq, timers, cb, evnt, wait, 0, 10};
        cmPlcCbTq(&a);
    }
    void stop(U8 n)
    {
        CmTmrArg a{&tqCp, tq, timers, 0, 0, 0, n, 10};
        cmRmvCbTq(&a);
    }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; i++)
            cmPrcTmr(&tqCp, tq, onExpiry);
    }
};

TEST_F(TqTest, WaitZeroExpiresOnTheNextTick)
{
    start(7, 0, 0x1234);
    EXPECT_EQ(timers[0].tmrEvnt, 7);
    tick();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].cb, 0x1234u);
    EXPECT_EQ(fired[0].evnt, 7);
    EXPECT_EQ(timers[0].tmrEvnt, CMFAM_TMR_FREE);
    EXPECT_EQ(tqCp.nxtEnt, 1);
}

TEST_F(TqTest, EleventhTimerOnMaxTenDoesNothing)
{
    for (S16 i = 0; i < 10; i++)
        start(static_cast<S16>(i + 1), 5);
    CmTimer before[10];
    memcpy(before, timers, sizeof timers);
    start(99, 1);
    EXPECT_EQ(memcmp(before, timers, sizeof timers), 0);
    // These ticks process 0 and 1. Had the eleventh timer been started with its wait of 1, it
    // would fire here; the ten others are due at tick 5, inside the next four.
    tick(2);
    EXPECT_TRUE(fired.empty());
    tick(4);
    ASSERT_EQ(fired.size(), 10u);
    for (S16 i = 0; i < 10; i++)
        EXPECT_EQ(fired[i].evnt, i + 1); // in start order
}

TEST_F(TqTest, StopUnlinksAndFreeEntryIsLeftAlone)
{
    start(1, 3);
    start(2, 3);
    stop(0);
    stop(0); // free already
    EXPECT_EQ(timers[0].tmrEvnt, CMFAM_TMR_FREE);
    tick(4);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].evnt, 2);
}

TEST_F(TqTest, LaterLapOfTheSameBinWaitsAndTickWraps)
{
    tqCp.nxtEnt = 65534;
    start(1, 64); // bin of 65534+64 (mod 65536) = 62, expiry 62
    start(2, 1);  // 65535
    // Tick 65534 walks bin 62, where the first timer waits, but that timer's expiry is 62 and not
    // 65534, so it must stay queued.
    tick();
    EXPECT_TRUE(fired.empty());
    tick();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(tqCp.nxtEnt, 0);
    // Ticks 0 to 61 pass without an expiry; the next one is tick 62.
    tick(62);
    EXPECT_EQ(fired.size(), 1u);
    tick();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].evnt, 1);
}

// A handler that starts a timer in the same bin a lap later and stops another due now.
CmTqCp *gCp;
CmTqType *gTq;
CmTimer *gTimers;
void rearm(PTR, S16 evnt)
{
    fired.push_back({0, evnt});
    // Entry 1 is the second timer of the test, due in the same tick as the one whose handler is
    // running.
    CmTmrArg stopArg{gCp, gTq, gTimers, 0, 0, 0, 1, 10};
    cmRmvCbTq(&stopArg);
    CmTmrArg a{gCp, gTq, gTimers, 0, 50, 63, 0, 10}; // lands in the bin being walked
    cmPlcCbTq(&a);
}

TEST_F(TqTest, HandlerMayStartAndStopTimersDuringTheWalk)
{
    gCp = &tqCp;
    gTq = tq;
    gTimers = timers;
    start(1, 0);
    start(2, 0);
    cmPrcTmr(&tqCp, tq, rearm);
    ASSERT_EQ(fired.size(), 1u); // the second was stopped by the first's handler
    EXPECT_EQ(timers[0].tmrEvnt, 50);
    // The handler runs with the tick already advanced to 1, so the expiry is 1 + 63 = 64. That is
    // bin 0 again, yet the timer must not fire in this walk.
    EXPECT_EQ(timers[0].tqExpire, 64);
}

} // namespace
