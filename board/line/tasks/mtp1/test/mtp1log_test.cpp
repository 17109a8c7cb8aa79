// The MTP1 event log: recording only while running and only in the owner task, the rings, the
// merge of receive errors on successive BDs, triggers and their post counts.
#include <gtest/gtest.h>

#include <string.h>

#include "linefx.h"
#include "rko/mtp1info.h"
#include "rko/ss7lev1.h"
#include "rko/task.h"

namespace {

using linefx::in_task;

// The worker task behind in_task both creates the info block and becomes the log's owner, so a
// test that goes through in_task writes as the owner.
class Mtp1Log : public linefx::LineTest {
protected:
    void SetUp() override
    {
        linefx::LineTest::SetUp();
        mtp1InfoForget();
        // rko_task_getcurr has to run inside the task, since mtp1LogEntry compares the caller with
        // mtp1TCB. A failed ASSERT leaves only this lambda, not SetUp, so the pointer is checked
        // again below.
        in_task([] {
            ASSERT_EQ(mtp1InfoCreate(), 0u);
            mtp1TCB = rko_task_getcurr();
        });
        info = mtp1InfoGet();
        ASSERT_NE(info, nullptr);
    }
    void TearDown() override
    {
        mtp1InfoForget();
        linefx::LineTest::TearDown();
    }
    // Writes n entries whose param[0] counts up from first_param, so a test can tell which entry
    // ended up in which slot: n = 2 from 7 writes 7 and 8.
    void entries(UINT32 port, UINT8 event, UINT32 n, UINT32 first_param = 0)
    {
        in_task([=] {
            for (UINT32 i = 0; i < n; i++)
                mtp1LogEntry(port, event, first_param + i, nullptr, nullptr, 0, 0, 0);
        });
    }
    // Scans the whole ring, not just up to the next index, and takes a slot as used when its event
    // is nonzero. This needs unused slots to be zero.
    UINT32 count(const MTP1_LOGENTRY *ring, UINT32 size)
    {
        UINT32 n = 0;
        for (UINT32 i = 0; i < size; i++)
            n += ring[i].event != 0;
        return n;
    }
    MTP1INFO *info = nullptr;
};

TEST_F(Mtp1Log, NothingIsRecordedBeforeRun)
{
    EXPECT_EQ(memcmp(info->mtp1InfoID, "MTP1Info", 8), 0);
    // A new log starts out stopped, with a stop reason already set, so the five entries below must
    // leave both the ring and the last index untouched.
    EXPECT_EQ(info->log.stopped, (UINT32)MTP1_STOP_TXRESET);
    entries(3, MTP1_EV_TX, 5);
    EXPECT_EQ(count(info->log.entry, MTP1_LOG_ENTRIES), 0u);
    EXPECT_EQ(info->log.last, 0u);
    in_task([] { mtp1LogRun(); });
    entries(3, MTP1_EV_TX, 2, 7);
    EXPECT_EQ(count(info->log.entry, MTP1_LOG_ENTRIES), 2u);
    EXPECT_EQ(info->log.entry[0].flags, 0u);  // no longer the newest
    EXPECT_EQ(info->log.entry[1].flags, MTP1_LOGF_NEWEST);
    EXPECT_EQ(info->log.entry[1].param[0], 8u);
    // last holds the slot index with the newest mark ORed in: the second entry sits in slot 1.
    EXPECT_EQ(info->log.last, 1u | MTP1_LOG_NEWEST);
    // The same entries also go to the channel's own ring, which keeps its own last index.
    EXPECT_EQ(info->log.chan[3].entry[1].channel, 3u);
    EXPECT_EQ(info->log.chan[3].last, 1u | MTP1_LOG_NEWEST);
}

TEST_F(Mtp1Log, OnlyTheOwnerWrites)
{
    in_task([] { mtp1LogRun(); });
    // The log is already running here, so only the owner check can keep the entry out. The refusal
    // is logged with the null TCB it compared against.
    mtp1TCB = nullptr;
    entries(1, MTP1_EV_TX, 1);
    EXPECT_EQ(count(info->log.entry, MTP1_LOG_ENTRIES), 0u);
    EXPECT_EQ(kfx::log_count("!= MTP1 TCB (0x00000000)", "mtp1LogEntry"), 1);
}

TEST_F(Mtp1Log, RingsWrap)
{
    in_task([] { mtp1LogRun(); });
    // The parameters are 1 to 513 on a ring of 512: entry 512 fills slot 511, entry 513 wraps to
    // slot 0, slot 1 still holds 2, and the next write goes to slot 1.
    entries(0, MTP1_EV_TX, 513, 1);
    EXPECT_EQ(info->log.entry[0].param[0], 513u);  // the 513th took the first place
    EXPECT_EQ(info->log.entry[1].param[0], 2u);
    EXPECT_EQ(info->log.next, 1u);
    // The channel ring is longer than the board-wide one. With 1025 entries only the last one
    // wraps, so slot 0 holds 1025 and slot 1023 still holds 1024.
    entries(5, MTP1_EV_TX, 1025, 1);
    EXPECT_EQ(info->log.chan[5].entry[0].param[0], 1025u);
    EXPECT_EQ(info->log.chan[5].entry[1023].param[0], 1024u);
    EXPECT_EQ(count(info->log.chan[5].entry, MTP1_CHANLOG_ENTRIES), 1024u);
}

struct TriggerCase {
    const char *what;
    // How many entries are still recorded after the triggering one before the log stops.
    UINT32 post_count;
    UINT32 later;          // entries after the trigger
    bool stopped;
};

TEST_F(Mtp1Log, TriggersStopAfterTheirPostCount)
{
    const TriggerCase cases[] = {
        {"post count 0 stops at the triggering entry", 0, 0, true},
        {"post count 32, 31 later", 32, 31, false},
        {"post count 32, 32 later", 32, 32, true},
    };
    for (const TriggerCase &c : cases) {
        in_task([&] {
            info->log.trigger = MTP1_TRIG_RKOLOG;
            info->log.post_count = c.post_count;
            // The rounds share one log and may leave it stopped, so each sets up the trigger and
            // runs the log anew. The plain entry then takes slot 0 and the triggering one slot 1
            // in every round.
            info->log.stopped = 0;
            mtp1LogRun();
            mtp1LogEntry(0, MTP1_EV_TX, 0, nullptr, nullptr, 0, 0, 0);
            mtp1RkoLog("tester", "something to say %d", 42);
            for (UINT32 i = 0; i < c.later; i++)
                mtp1LogEntry(0, MTP1_EV_TX, 0, nullptr, nullptr, 0, 0, 0);
        });
        EXPECT_EQ(info->log.stopped != 0, c.stopped) << c.what;
        EXPECT_EQ(info->log.occurred, MTP1_TRIG_RKOLOG) << c.what;
        EXPECT_EQ(info->log.entry[1].event, MTP1_EV_RKO_LOG) << c.what;
        EXPECT_EQ(info->log.entry[1].flags & MTP1_LOGF_TRIGGER, MTP1_LOGF_TRIGGER) << c.what;
        if (c.stopped) {
            EXPECT_EQ(info->log.stopped, (UINT32)MTP1_STOP_RKOLOG) << c.what;
            EXPECT_STREQ(info->log.stopinfo, "RKO LOG") << c.what;
        }
    }
    // The text also reaches the ordinary log, once for each of the three rounds, whether or not
    // the event log stopped.
    EXPECT_EQ(kfx::log_count("something to say 42", "tester"), 3);
}

TEST_F(Mtp1Log, StopKeepsTheFirstReason)
{
    in_task([] {
        mtp1LogRun();
        // The return value tells whether this call did the stopping: 1 for the first, 0 for the
        // second, which leaves reason and text as they were.
        EXPECT_EQ(mtp1LogStop(MTP1_STOP_OPERATOR, "by hand"), 1u);
        EXPECT_EQ(mtp1LogStop(MTP1_STOP_TXRESET, nullptr), 0u);
    });
    EXPECT_EQ(info->log.stopped, (UINT32)MTP1_STOP_OPERATOR);
    EXPECT_STREQ(info->log.stopinfo, "by hand");
}

TEST_F(Mtp1Log, RunForgetsTheNewestEntry)
{
    // This trigger fires when the gap between two entries exceeds the interval, so it needs an
    // earlier entry to measure from. The first entry after a run has none.
    info->log.trigger = MTP1_TRIG_MCODE;
    info->log.mcode_interval = 100;
    in_task([] { mtp1LogRun(); });
    entries(0, MTP1_EV_TX, 1);
    EXPECT_EQ(info->log.occurred, 0u);  // no interval from an entry cleared by the run
    // 150 ms is beyond the interval of 100, so the next entry triggers and stops the log.
    linefx::advance(150);
    entries(0, MTP1_EV_TX, 1);
    EXPECT_EQ(info->log.occurred, MTP1_TRIG_MCODE);
    EXPECT_EQ(info->log.stopped, (UINT32)MTP1_STOP_MCODE);
    EXPECT_STREQ(info->log.trigger_reason, "interval of 100 msecs");
}

TEST_F(Mtp1Log, ReceiveErrorsOnSuccessiveBdsMerge)
{
    // Being static, the ring can be used in the lambda without a capture.
    static SS7_RXBDX ring[12];
    for (int i = 0; i < 12; i++) {
        memset(&ring[i], 0, sizeof ring[i]);
        ring[i].id = SS7_RXBDX_ID;
        snprintf(ring[i].name, sizeof ring[i].name, "%02X%02X", 1, i + 1);
        // The links close the ring: the last descriptor, index 11, points back to index 0.
        ring[i].ringLink = &ring[(i + 1) % 12];
    }
    in_task([] {
        mtp1LogRun();
        // Each descriptor is the ringLink of the one before, so the ten errors fold into one
        // channel entry. After ring[9] the successor would be ring[10], so the error on ring[0]
        // opens a second entry.
        for (int i = 0; i < 10; i++)
            mtp1LogEntry(4, MTP1_EV_RXERROR, 0x00040000u, &ring[i], nullptr, 0, 0, 0);
        mtp1LogEntry(4, MTP1_EV_RXERROR, 0x00040000u, &ring[0], nullptr, 0, 0, 0);  // not next
    });
    const MTP1_CHANLOG *cl = &info->log.chan[4];
    EXPECT_EQ(count(cl->entry, MTP1_CHANLOG_ENTRIES), 2u);
    EXPECT_EQ(cl->entry[0].flags & MTP1_LOGF_MERGED, MTP1_LOGF_MERGED);
    // A merged entry covers a range: param[0] keeps the name of the first descriptor, while bdx
    // moves on to the last one merged.
    EXPECT_EQ(cl->entry[0].param[0], RKO_ID('0', '1', '0', '1'));
    EXPECT_EQ(cl->entry[0].bdx, &ring[9]);
    EXPECT_EQ(cl->entry[1].flags & MTP1_LOGF_MERGED, 0u);
    // The board-wide ring gains no entry for a merged error, so it too holds two.
    EXPECT_EQ(count(info->log.entry, MTP1_LOG_ENTRIES), 2u);
    EXPECT_EQ(info->log.entry[0].bdx, &ring[0]);  // the board-wide copy keeps the first
}

}  // namespace
