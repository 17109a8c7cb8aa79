// The mate's checkpoints on the changeover world: items applied on a backup and refused
// elsewhere, and the resynchronisation exchange on either side with its timer.

#include "sn_co_fixture.h"

#include "mtp3/sn_chkpt_rx.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_tmrev.h"

#include <tuple>

namespace {

using Item = std::tuple<U8, U8, U32>; // type, property, number

// Drives snRcvCheckpoint with an item's type, property, number and value, and reads the result
// from the control blocks, the drop counter, the printed text and the messages recorded in
// rec.posts. SetUp builds a world with links 0 and 1 before installing the checkpoint code. Each
// test then sets snCp.haState, because the role decides whether an item is applied, dropped or
// answered. items() turns the posted checkpoints back into tuples, so clearing rec.posts between
// steps isolates what one step sent, while tickSp moves the resynchronisation timer.
class SnChkRx : public sntest::SnCoTest {
protected:
    void SetUp() override
    {
        SnCoTest::SetUp();
        build(2);
        snTmrEvInstall();
        snChkPtInstall();
        snCp.isolated = 0;
        snChkPtDropped = 0;
        rec.posts.clear();
    }
    // the checkpoint items posted to the mate since the last clear
    std::vector<Item> items() const
    {
        std::vector<Item> v;
        // Posts for other events, such as those to the bound user, are passed over, and the length
        // check keeps the fixed offsets below within the content.
        for (auto &p : rec.posts)
            if (p.pst.event == EVTSNCHKPT && p.content.size() == CHKPT_LEN) {
                const auto &c = p.content;
                // The number is big-endian in octets 4 to 7: 00 00 20 02 gives 0x2002. Octets are
                // widened to U32 first, since a U8 shifted by 24 as a plain int could reach the
                // sign bit.
                v.emplace_back(c[0], c[1], U32(c[4]) << 24 | U32(c[5]) << 16 | U32(c[6]) << 8 | c[7]);
            }
        return v;
    }
    void tickSp(int n) const
    {
        for (int i = 0; i < n; i++)
            snTqTickSp();
    }
};

TEST_F(SnChkRx, LinkItemsOnABackup)
{
    struct Case {
        const char *name;
        U8 prop;
        U32 value;
        std::function<void(SnLnkCb *)> before;
        std::function<bool(const SnLnkCb *)> holds;
    } cases[] = {
        {"state", 1, LNK_FAILED, nullptr, [](const SnLnkCb *l) { return l->state == LNK_FAILED; }},
        {"local blocking", 2, 1, nullptr,
         [](const SnLnkCb *l) { return l->locBlkd && l->blkd; }},
        {"remote blocking cleared keeps the local one", 3, 0,
         [](SnLnkCb *l) { l->blkd = l->locBlkd = l->remBlkd = 1; },
         [](const SnLnkCb *l) { return !l->remBlkd && l->blkd; }},
        {"inhibited cleared clears both sides and T13", 4, 0,
         [](SnLnkCb *l) { l->inhbt = l->locInhbt = l->rmtInhbt = 1, l->T13Flg = 2; },
         [](const SnLnkCb *l) { return !l->inhbt && !l->locInhbt && !l->rmtInhbt && !l->T13Flg; }},
        {"locally inhibited", 5, 1, nullptr,
         [](const SnLnkCb *l) { return l->locInhbt && l->inhbt; }},
        {"remote inhibit cleared while the local one stays", 6, 0,
         [](SnLnkCb *l) { l->inhbt = l->locInhbt = l->rmtInhbt = 1; },
         [](const SnLnkCb *l) { return !l->rmtInhbt && l->inhbt; }},
        {"disabled", 7, 1, nullptr, [](const SnLnkCb *l) { return l->dis; }},
        {"a value other than 0 and 1", 5, 7, nullptr,
         [](const SnLnkCb *l) { return !l->locInhbt && !l->inhbt; }},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp before the body, so each case tears down first. The
        // pairs stay balanced, and the framework's own TearDown ends the last case's world.
        TearDown();
        SetUp();
        snCp.haState = SN_HA_BACKUP;
        if (c.before)
            c.before(lnk(1));
        snRcvCheckpoint(CHKPT_LNK, c.prop, 1, c.value, 0, 0);
        EXPECT_TRUE(c.holds(lnk(1)));
        // This holds for the value 7 as well: it leaves the flags clear but does not count as a
        // dropped item.
        EXPECT_EQ(snChkPtDropped, 0u);
    }
}

TEST_F(SnChkRx, ItemsDroppedWithTheirText)
{
    struct Case {
        U8 ha, type, prop;
        U32 number;
        const char *text;
    } cases[] = {
        {SN_HA_PRIMARY, CHKPT_LNK, 5, 1, "not the backup"},
        {SN_HA_STANDALONE, CHKPT_RTE, 1, 0x2002, "not the backup"},
        {SN_HA_BACKUP, CHKPT_LNK, 5, 7, "Bad link number (7) in ChkPt msg"},
        {SN_HA_BACKUP, CHKPT_LNK, 9, 1, "Unknown link property (9) checkpointed"},
        {SN_HA_BACKUP, CHKPT_RTE, 1, 0x4004, "No route for (4004) in ChkPt msg"},
        {SN_HA_BACKUP, CHKPT_RTE, 2, 0x2002, "Unknown route property (2) checkpointed"},
        {SN_HA_BACKUP, 9, 1, 0, "Unknown item type (9) checkpointed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        snCp.haState = c.ha;
        // The value is always 1, so the first case, property 5 on link 1, would set locInhbt if
        // the role check let it through. That is what the last expectation of the loop watches.
        snRcvCheckpoint(c.type, c.prop, c.number, 1, 0, 0);
        EXPECT_EQ(snChkPtDropped, 1u);
        EXPECT_TRUE(printed(c.text));
        EXPECT_FALSE(lnk(1)->locInhbt);
    }
}

TEST_F(SnChkRx, RouteTurningAccessibleResumesTheUsers)
{
    snCp.haState = SN_HA_BACKUP;
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, 0x3003, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
    ASSERT_NE(r, nullptr);
    // build() leaves this route at state 1, so it is lowered first to make the item a real change
    // from 0 to 1. The repeated item below then finds the state already 1 and raises no second
    // alarm.
    r->state = 0;
    rec.posts.clear();
    snRcvCheckpoint(CHKPT_RTE, 1, 0x3003, 1, 0, 0);
    EXPECT_EQ(r->state, 1);
    EXPECT_EQ(alarms(53), 1);
    EXPECT_FALSE(rec.posts.empty()); // the bound user's resume
    snRcvCheckpoint(CHKPT_RTE, 1, 0x3003, 1, 0, 0); // unchanged: nothing more
    EXPECT_EQ(alarms(53), 1);
}

TEST_F(SnChkRx, LinkSetAvailableStaysOutWhileProhibited)
{
    snCp.haState = SN_HA_BACKUP;
    SnLnkSetCb *b = nullptr;
    snFindLnkSet(&snLnkSetCp, &b, 0, 0, 1, 0, SN_KS_SET);
    ASSERT_NE(b, nullptr);
    b->state = 1;
    // While tfpFlg is set, the item's value 0 must not overwrite state 1. The same item is sent
    // again once the flag is cleared, and then it takes effect.
    b->tfpFlg = 1;
    snRcvCheckpoint(CHKPT_LNKSET, 1, 1, 0, 0, 0);
    EXPECT_EQ(b->state, 1);
    b->tfpFlg = 0;
    snRcvCheckpoint(CHKPT_LNKSET, 1, 1, 0, 0, 0);
    EXPECT_EQ(b->state, 0);
}

TEST_F(SnChkRx, PrimaryResyncInBatches)
{
    snCp.haState = SN_HA_PRIMARY;
    snRcvCheckpoint(CHKPT_RESYNC_REQ, 0, 0, 0, 0, 0);
    EXPECT_TRUE(printed("Starting a Checkpoint Resync"));
    std::vector<Item> v = items();
    // Two links with six items each, plus the closing batch end, make 13 items.
    ASSERT_EQ(v.size(), 2u * 6 + 1);
    EXPECT_EQ(v[0], Item(CHKPT_LNK, 1, 0));
    EXPECT_EQ(v.back(), Item(CHKPT_BATCH_END, 1, 0));

    rec.posts.clear();
    // The continue echoes the property and number of the batch end it acknowledges, here 1 and 0,
    // and that pair selects the next batch: link sets after links.
    snRcvCheckpoint(CHKPT_CONTINUE, 1, 0, 0, 0, 0);
    v = items();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0], Item(CHKPT_LNKSET, 1, 1));
    EXPECT_EQ(v.back(), Item(CHKPT_BATCH_END, 2, 0));

    // 26 route batches over the 256 buckets
    U32 next = 0;
    int batches = 0;
    for (;;) {
        rec.posts.clear();
        // The first pass acknowledges the link set batch with property 2. Later passes acknowledge
        // route batches with property 3 and the bucket to go on from: 10, 20 and so on.
        snRcvCheckpoint(CHKPT_CONTINUE, next == 0 ? 2 : 3, next, 0, 0, 0);
        batches++;
        v = items();
        ASSERT_FALSE(v.empty());
        if (std::get<0>(v.back()) == CHKPT_RESYNC_END)
            break;
        EXPECT_EQ(v.back(), Item(CHKPT_BATCH_END, 3, next + 10));
        next += 10;
        // Bounds the loop, so a resynchronisation that never sends its end fails the test instead
        // of hanging it.
        ASSERT_LT(batches, 30);
    }
    EXPECT_EQ(batches, 26);
    // Twenty-five batches end with a batch end and advance next by 10 each, to 250. The
    // twenty-sixth covers the remaining buckets 250 to 255 and closes with the resync end, so next
    // is not advanced again.
    EXPECT_EQ(next, 250u);
    // The backup's echo of the end is what stops the primary's timer. Without it the ticks below
    // could repeat a batch, as the next test shows for a missing continue.
    snRcvCheckpoint(CHKPT_RESYNC_END, 0, 0, 0, 0, 0);
    rec.posts.clear();
    tickSp(10);
    EXPECT_TRUE(items().empty()); // the timer stopped
}

TEST_F(SnChkRx, LostContinueRepairedByTheTimer)
{
    snCp.haState = SN_HA_PRIMARY;
    snRcvCheckpoint(CHKPT_RESYNC_REQ, 0, 0, 0, 0, 0);
    rec.posts.clear();
    // No continue arrives within these ticks, so the timer expires and the primary repeats the
    // batch still unacknowledged instead of moving on to the link sets.
    tickSp(6);
    EXPECT_TRUE(printed("Re-starting Resync timer on primary"));
    std::vector<Item> v = items();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back(), Item(CHKPT_BATCH_END, 1, 0)); // the link batch again
}

TEST_F(SnChkRx, BackupSide)
{
    snCp.haState = SN_HA_BACKUP;
    snManageCheckpoint(210);
    EXPECT_EQ(items(), std::vector<Item>{Item(CHKPT_RESYNC_REQ, 0, 0)});
    rec.posts.clear();
    tickSp(6); // nothing acknowledged yet: a new request
    EXPECT_TRUE(printed("Re-starting Resync timer on backup"));
    EXPECT_EQ(items(), std::vector<Item>{Item(CHKPT_RESYNC_REQ, 0, 0)});

    rec.posts.clear();
    // From here the backup has a position to remember, property 3 and bucket 40. A later expiry
    // repeats this continue and not the original request, so the exchange does not start over.
    snRcvCheckpoint(CHKPT_BATCH_END, 3, 40, 0, 0, 0);
    EXPECT_EQ(items(), std::vector<Item>{Item(CHKPT_CONTINUE, 3, 40)});
    rec.posts.clear();
    tickSp(6); // the continue lost: sent again
    EXPECT_EQ(items(), std::vector<Item>{Item(CHKPT_CONTINUE, 3, 40)});

    rec.posts.clear();
    snRcvCheckpoint(CHKPT_RESYNC_END, 0, 0, 0, 0, 0);
    // The backup returns the end to the primary and stops its own timer, which the ten silent
    // ticks below confirm.
    EXPECT_EQ(items(), std::vector<Item>{Item(CHKPT_RESYNC_END, 0, 0)});
    EXPECT_TRUE(printed("Completed the Checkpoint Resync"));
    rec.posts.clear();
    tickSp(10);
    EXPECT_TRUE(items().empty());
    // a request or continue on a backup is not answered
    snRcvCheckpoint(CHKPT_RESYNC_REQ, 0, 0, 0, 0, 0);
    snRcvCheckpoint(CHKPT_CONTINUE, 1, 0, 0, 0, 0);
    EXPECT_TRUE(items().empty());
}

} // namespace

namespace {

// An item arriving as the mate's event 78 reaches the receiver through the task's entry.
TEST_F(SnChkRx, ItemThroughTheTaskEntry)
{
    snCp.haState = SN_HA_BACKUP;
    // Laid out as items() reads it: type, property 5, the number 1 in octets 4 to 7, then the
    // value 1 in octets 8 to 11. The result should match a direct call that locally inhibits link
    // 1.
    const U8 item[CHKPT_LEN] = {CHKPT_LNK, 5, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    ASSERT_EQ(SAddPstMsgMult(item, sizeof item, m), ROK);
    Pst p{};
    p.event = EVTSNCHKPT;
    p.srcProcId = PROCIDMATE;
    p.srcEnt = ENTSN;
    EXPECT_EQ(snActvTskNew(&p, m), ROK);
    EXPECT_TRUE(lnk(1)->locInhbt);
    EXPECT_TRUE(lnk(1)->inhbt);
}

} // namespace
