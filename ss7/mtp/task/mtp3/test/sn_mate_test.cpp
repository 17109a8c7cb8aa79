// The mate pair over the runtime's mate-board port: MTP3 on a board fixture whose port is the
// loopback "UDP", the other MTP3 played by a script, frame for frame. As primary it sends an
// item for every change and serves a resynchronisation; as backup it applies items, answers
// batches and refuses the users and the layer manager; anything from elsewhere is dropped.

#include "sn_mate_fixture.h"

#include "mtp2/sdt.h"
#include "mtp3/sn_chkpt_rx.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_mgmt_ctl.h"
#include "mtp3/sn_mgmt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_ui.h"
#include "ss7/snt.h"
#include "ss_rtint.h"

#include <algorithm>
#include <cstring>

namespace {

using matetest::Item;
using matetest::show;
using matetest::alarms;
using matetest::prints;
using matetest::results;
using matetest::user;

constexpr U8 kPrimary = 3, kBackup = 2, kConnected = 1;
constexpr U32 kAlarmBase = 0x4700;

class SnMate : public matetest::MateTest {
protected:
    void become(U8 role)
    {
        mateLink(kConnected);
        runState(role);
    }
    // a layer manager's control request on link n, as it reaches MTP3
    void control(S16 n, U8 action)
    {
        inModule([n, action] {
            SnMngmt m;
            memset(&m, 0, sizeof m);
            m.hdr.msgType = TCNTRL;
            m.hdr.entId.ent = ENTSN;
            m.hdr.entId.inst = matetest::kBoard;
            m.hdr.elmId.elmnt = STDLSAP;
            m.hdr.elmId.elmntInst1 = n;
            m.t.cntrl.action = action;
            m.t.cntrl.subAction = SN_SA_ELMNT;
            Pst p{};
            EXPECT_EQ(SnMiLsnCntrlReq(&p, &m), SN_OK);
        });
    }
    // a management message from the adjacent point on link n (its SLC as the SLS)
    void message(U8 type, int n, const AllPdus &p)
    {
        inModule([type, n, p] {
            SnLnkCb *l = snLnkLstPtr[n];
            Buffer *m = snEncPdu(0x2002, 0x1001, SN_SI_SNM, 2, 3, l->lnkTstSLC, type, l, &p);
            ASSERT_NE(m, nullptr);
            snRtrDatInd(l, m);
        });
    }
    // a transfer message about 0x3003 on link 0
    void transfer(U8 type)
    {
        AllPdus p{};
        p.xfer.count = 1;
        p.xfer.dest[0] = 0x3003;
        message(type, 0, p);
    }
    void inhibit(U8 type, int n)
    {
        AllPdus p{};
        p.inhibit.slc = static_cast<U8>(n);
        message(type, n, p);
    }
    // MTP2's status indication on link n (0 remote processor outage, 1 recovered)
    void mtp2Status(int n, U8 status)
    {
        inModule([n, status] {
            Pst p{};
            EXPECT_EQ(SnLiSdtStaInd(&p, static_cast<SuId>(n), status, 0), ROK);
        });
    }
    SnLnkCb link(int n)
    {
        SnLnkCb c{};
        inModule([&c, n] { c = *snLnkLstPtr[n]; });
        return c;
    }
    U8 route3003()
    {
        U8 st = 0xFF;
        inModule([&st] {
            SnRteCb *r = nullptr;
            snFindRte(&snRteCp, &r, 0x3003, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
            if (r != nullptr)
                st = r->state;
        });
        return st;
    }
    U32 dropped()
    {
        U32 n = 0;
        inModule([&n] { n = snChkPtDropped; });
        return n;
    }
    U32 rxbad()
    {
        U32 n = 0;
        inModule([&n] { n = ssFindLcb(ENTSN)->ibcContext.stats.rxbad; });
        return n;
    }
};

TEST_F(SnMate, PrimarySendsAnItemForEveryChange)
{
    become(kPrimary);
    ASSERT_TRUE(printed("MTP3 now Primary")) << printsText();
    std::vector<Item> start = takeItems();
    EXPECT_TRUE(start.empty()) << show(start);
    struct Case {
        const char *name;
        std::function<void()> change;
        std::vector<Item> items;
    } cases[] = {
        // the inhibit family: the flag, then the link's inhibited state; uninhibiting makes the
        // link available again (its state, around the changeback)
        {"link 0 inhibited here", [this] { control(0, SN_AC_INH); inhibit(SN_LIA, 0); },
         {{CHKPT_LNK, 5, 0, 1, 0, 0}, {CHKPT_LNK, 4, 0, 1, 0, 0}}},
        {"link 0 uninhibited here", [this] { control(0, SN_AC_UNINH); inhibit(SN_LUA, 0); },
         {{CHKPT_LNK, 5, 0, 0, 0, 0},
          {CHKPT_LNK, 4, 0, 0, 0, 0},
          {CHKPT_LNK, 1, 0, LNK_ACTIVE, 0, 0},
          {CHKPT_LNK, 1, 0, LNK_ACTIVE, 0, 0}}},
        {"link 1 inhibited there", [this] { inhibit(SN_LIN, 1); }, {{CHKPT_LNK, 6, 1, 1, 0, 0}}},
        {"link 1 uninhibited there", [this] { inhibit(SN_LUN, 1); },
         {{CHKPT_LNK, 1, 1, LNK_ACTIVE, 0, 0},
          {CHKPT_LNK, 6, 1, 0, 0, 0},
          {CHKPT_LNK, 4, 1, 0, 0, 0},
          {CHKPT_LNK, 1, 1, LNK_ACTIVE, 0, 0}}},
        // remote blocking: set, then cleared (again after the link is back in service)
        {"remote processor outage on link 1", [this] { mtp2Status(1, 0); },
         {{CHKPT_LNK, 3, 1, 1, 0, 0}}},
        {"remote processor recovered on link 1", [this] { mtp2Status(1, 1); },
         {{CHKPT_LNK, 3, 1, 0, 0, 0},
          {CHKPT_LNK, 1, 1, LNK_ACTIVE, 0, 0},
          {CHKPT_LNK, 3, 1, 0, 0, 0}}},
        // the link set's TFP state, then the route (its DPC as the item number)
        {"TFP for 0x3003", [this] { transfer(SN_TFP); },
         {{CHKPT_LNKSET, 8, 1, 1, 0x3003, 0x1001}, {CHKPT_RTE, 1, 0x3003, 0, 0, 0x1001}}},
        {"TFA for 0x3003", [this] { transfer(SN_TFA); },
         {{CHKPT_RTE, 1, 0x3003, 1, 0, 0x1001},
          {CHKPT_LNKSET, 8, 1, 0, 0x3003, 0x1001},
          {CHKPT_LNKSET, 9, 1, 0, 0x3003, 0x1001}}},
        {"local processor outage on link 0", [this] { control(0, SN_AC_LPO); },
         {{CHKPT_LNK, 2, 0, 1, 0, 0}}},
        // the last link out of service: its state, then both destinations inaccessible
        {"link 1 disabled", [this] { control(1, SN_AC_DIS); },
         {{CHKPT_LNK, 7, 1, 1, 0, 0},
          {CHKPT_LNK, 1, 1, LNK_FAILED, 0, 0},
          {CHKPT_RTE, 1, 0x2002, 0, 0, 0x1001},
          {CHKPT_RTE, 1, 0x3003, 0, 0, 0x1001}}},
        {"link 1 enabled", [this] { control(1, SN_AC_ENA); },
         {{CHKPT_LNK, 7, 1, 0, 0, 0}, {CHKPT_LNK, 2, 1, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prints().clear();
        alarms().clear();
        c.change();
        std::vector<Item> got = takeItems();
        EXPECT_EQ(got, c.items) << show(got) << printsText();
    }
}

// The routes' batches from `next` on, each continued by the mate until the end; the route items
// and the next buckets seen.
struct RouteBatches {
    std::vector<Item> items;
    std::vector<U32> next;
    bool ended = false;
};

TEST_F(SnMate, PrimaryServesAResynchronisation)
{
    become(kPrimary);
    (void)takeItems();
    mateSends(Item{CHKPT_RESYNC_REQ, 0, 0, 0, 0, 0});
    EXPECT_TRUE(printed("Starting a Checkpoint Resync"));
    std::vector<Item> want;
    for (U32 n : {0u, 1u})
        for (U8 p : {1, 7, 5, 6, 2, 3})
            want.push_back({CHKPT_LNK, p, n, p == 1 ? U32(LNK_ACTIVE) : 0u, 0, 0});
    want.push_back({CHKPT_BATCH_END, 1, 0, 0, 0, 0});
    std::vector<Item> got = takeItems();
    EXPECT_EQ(got, want) << show(got);

    mateSends(Item{CHKPT_CONTINUE, 1, 0, 0, 0, 0});
    got = takeItems();
    EXPECT_EQ(got, (std::vector<Item>{{CHKPT_LNKSET, 1, 1, 0, 0, 0}, {CHKPT_BATCH_END, 2, 0, 0, 0, 0}}))
        << show(got);

    // the routes, ten buckets a batch
    RouteBatches rb;
    Item cont{CHKPT_CONTINUE, 2, 0, 0, 0, 0};
    for (int batch = 0; batch < 30 && !rb.ended; batch++) {
        mateSends(cont);
        got = takeItems();
        ASSERT_FALSE(got.empty());
        Item last = got.back();
        got.pop_back();
        rb.items.insert(rb.items.end(), got.begin(), got.end());
        if (last.type == CHKPT_RESYNC_END) {
            rb.ended = true;
            break;
        }
        ASSERT_EQ(last.type, CHKPT_BATCH_END) << show(last);
        EXPECT_EQ(last.prop, 3);
        rb.next.push_back(last.number);
        cont = {CHKPT_CONTINUE, 3, last.number, 0, 0, 0};
    }
    EXPECT_TRUE(rb.ended);
    std::vector<U32> nexts;
    for (U32 b = 10; b <= 250; b += 10)
        nexts.push_back(b);
    EXPECT_EQ(rb.next, nexts); // 26 batches: 25 batch ends, then the end
    // each remote route with its link set's TFP and TFR states (the local one has neither)
    for (Dpc d : {Dpc{0x2002}, Dpc{0x3003}})
        for (const Item &i : std::vector<Item>{{CHKPT_RTE, 1, d, 1, 0, 0x1001},
                                               {CHKPT_LNKSET, 8, 1, 0, d, 0x1001},
                                               {CHKPT_LNKSET, 9, 1, 0, d, 0x1001}})
            EXPECT_EQ(std::count(rb.items.begin(), rb.items.end(), i), 1) << show(i);
    EXPECT_EQ(rb.items.size(), 6u) << show(rb.items);

    // the mate's end stops the timer: nothing is repeated
    mateSends(Item{CHKPT_RESYNC_END, 0, 0, 0, 0, 0});
    advance(2000);
    got = takeItems();
    EXPECT_TRUE(got.empty()) << show(got);
    EXPECT_FALSE(printed("Re-starting Resync timer"));
}

TEST_F(SnMate, LostContinueRepairedByTheResyncTimer)
{
    become(kPrimary);
    (void)takeItems();
    mateSends(Item{CHKPT_RESYNC_REQ, 0, 0, 0, 0, 0});
    std::vector<Item> links = takeItems();
    ASSERT_EQ(links.size(), 13u);
    // the continue is lost: the link batch again, as often as it stays lost
    for (int i = 0; i < 2; i++) {
        prints().clear();
        alarms().clear();
        EXPECT_TRUE(advanceUntil([this] { return printed("Re-starting Resync timer on primary"); }))
            << printsText();
        std::vector<Item> again = takeItems();
        EXPECT_EQ(again, links) << show(again);
    }
    mateSends(Item{CHKPT_CONTINUE, 1, 0, 0, 0, 0});
    std::vector<Item> sets = takeItems();
    ASSERT_EQ(sets.size(), 2u);
    prints().clear();
    alarms().clear();
    EXPECT_TRUE(advanceUntil([this] { return printed("Re-starting Resync timer on primary"); }));
    std::vector<Item> again = takeItems();
    EXPECT_EQ(again, sets) << show(again);
}

TEST_F(SnMate, BackupAppliesItemsAndAnswersBatches)
{
    become(kBackup);
    EXPECT_TRUE(printed("MTP3 now Backup"));
    std::vector<Item> got = takeItems();
    EXPECT_EQ(got, (std::vector<Item>{{CHKPT_RESYNC_REQ, 0, 0, 0, 0, 0}})) << show(got);

    mateSends(Item{CHKPT_LNK, 5, 1, 1, 0, 0});
    SnLnkCb l = link(1);
    EXPECT_TRUE(l.locInhbt && l.inhbt);

    // the route as the primary sends it: inaccessible, then accessible again
    user().clear();
    alarms().clear();
    mateSends(Item{CHKPT_RTE, 1, 0x3003, 0, 0, 0x1001});
    EXPECT_EQ(route3003(), 0);
    EXPECT_EQ(alarmed(kAlarmBase + 52), 1) << printsText();
    mateSends(Item{CHKPT_RTE, 1, 0x3003, 1, 0, 0x1001});
    EXPECT_EQ(route3003(), 1);
    EXPECT_EQ(alarmed(kAlarmBase + 53), 1) << printsText();
    EXPECT_TRUE(printed("MTP3 Resume for DPC")) << printsText();
    // the bound user: pause, then resume, for 0x3003 (suId, DPC, status, priority, OPC)
    ASSERT_EQ(user().size(), 2u);
    EXPECT_EQ(user()[0].event, EVTSNTSTAIND);
    EXPECT_EQ(user()[1].event, EVTSNTSTAIND);
    EXPECT_EQ(user()[1].content,
              (matetest::Bytes{0, 11, 0, 0, 0x30, 0x03, 0, SN_STA_RESUME, 0, 0, 0, 0x10, 0x01}));
    EXPECT_EQ(user()[0].content[7], SN_STA_PAUSE);
    got = takeItems();
    EXPECT_TRUE(got.empty()) << show(got); // a backup sends no items of its own

    // batch ends answered with continues, the end with the end
    struct Case {
        Item in, out;
    } cases[] = {
        {{CHKPT_BATCH_END, 1, 0, 0, 0, 0}, {CHKPT_CONTINUE, 1, 0, 0, 0, 0}},
        {{CHKPT_BATCH_END, 2, 0, 0, 0, 0}, {CHKPT_CONTINUE, 2, 0, 0, 0, 0}},
        {{CHKPT_BATCH_END, 3, 40, 0, 0, 0}, {CHKPT_CONTINUE, 3, 40, 0, 0, 0}},
        {{CHKPT_RESYNC_END, 0, 0, 0, 0, 0}, {CHKPT_RESYNC_END, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(show(c.in));
        mateSends(c.in);
        got = takeItems();
        EXPECT_EQ(got, std::vector<Item>{c.out}) << show(got);
    }
    EXPECT_TRUE(printed("Completed the Checkpoint Resync"));
    advance(2000); // the timer stopped
    got = takeItems();
    EXPECT_TRUE(got.empty()) << show(got);
}

// The primary's own items, replayed to a backup as its mate would send them, leave the backup
// where the primary is.
struct View {
    struct Lnk {
        U8 state, locBlkd, remBlkd, blkd, dis, inhbt, locInhbt, rmtInhbt;
        bool operator==(const Lnk &) const = default;
    } lnk[2];
    U8 rte2002, rte3003, tfp3003, set20;
    bool operator==(const View &) const = default;
};

TEST_F(SnMate, BackupFollowsThePrimarysItems)
{
    auto view = [this] {
        View v{};
        inModule([&v] {
            for (int n = 0; n < 2; n++) {
                const SnLnkCb *l = snLnkLstPtr[n];
                v.lnk[n] = {l->state, l->locBlkd, l->remBlkd, l->blkd,
                            l->dis,   l->inhbt,   l->locInhbt, l->rmtInhbt};
            }
            SnRteCb *r = nullptr;
            snFindRte(&snRteCp, &r, 0x2002, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
            v.rte2002 = r != nullptr ? r->state : 0xFF;
            snFindRte(&snRteCp, &r, 0x3003, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
            v.rte3003 = r != nullptr ? r->state : 0xFF;
            SnLnkSetCb *b = nullptr;
            snFindLnkSet(&snLnkSetCp, &b, 20, 0, 1, 0, SN_KS_SETIN);
            v.tfp3003 = b != nullptr ? b->tfpFlg : 0xFF;
            v.set20 = b != nullptr ? b->state : 0xFF;
        });
        return v;
    };
    become(kPrimary);
    (void)takeItems();
    control(0, SN_AC_INH);
    inhibit(SN_LIA, 0);
    transfer(SN_TFP);
    control(0, SN_AC_LPO);
    control(1, SN_AC_DIS);
    std::vector<Item> items = takeItems();
    ASSERT_EQ(items.size(), 8u) << show(items); // (0x3003 was inaccessible already)
    View primary = view();
    EXPECT_EQ(primary.rte3003, 0);
    EXPECT_EQ(primary.tfp3003, 1);
    EXPECT_EQ(primary.lnk[0].locInhbt, 1);
    // (the TFP took the block out of use, with no item of its own: the backup's route
    // management does the same on the TFP item)
    EXPECT_EQ(primary.set20, 1);

    TearDown();
    SetUp();
    become(kBackup);
    (void)takeItems(); // its request
    ASSERT_NE(view(), primary);
    for (const Item &i : items)
        mateSends(i);
    EXPECT_EQ(dropped(), 0u) << printsText();
    EXPECT_TRUE(view() == primary);
    std::vector<Item> got = takeItems();
    EXPECT_TRUE(got.empty()) << show(got);
}

TEST_F(SnMate, BackupRepeatsItsRequestAndContinues)
{
    become(kBackup);
    const Item req{CHKPT_RESYNC_REQ, 0, 0, 0, 0, 0};
    ASSERT_EQ(takeItems(), std::vector<Item>{req});
    // nothing from the primary: the request again
    EXPECT_TRUE(advanceUntil([this] { return printed("Re-starting Resync timer on backup"); }));
    EXPECT_EQ(takeItems(), std::vector<Item>{req});
    // a continue lost: the same continue again
    mateSends(Item{CHKPT_BATCH_END, 2, 0, 0, 0, 0});
    const Item cont{CHKPT_CONTINUE, 2, 0, 0, 0, 0};
    EXPECT_EQ(takeItems(), std::vector<Item>{cont});
    prints().clear();
    alarms().clear();
    EXPECT_TRUE(advanceUntil([this] { return printed("Re-starting Resync timer on backup"); }));
    EXPECT_EQ(takeItems(), std::vector<Item>{cont});
}

TEST_F(SnMate, BackupRefusesTrafficAndControl)
{
    become(kBackup);
    (void)takeItems();
    struct Case {
        Event event;
        const char *text;
    } cases[] = {
        {24, "This MTP3 is the BACKUP.  Data request denied"},
        {40, "This MTP3 is the BACKUP.  Flow control request denied"},
        {EVTSNMILSNCNTRLREQ, "This MTP3 is the BACKUP.  Control request denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        results().clear();
        Event e = c.event;
        // from the user's layer through the mailboxes, as its requests come
        inModule([e] {
            Buffer *m = nullptr;
            ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
            const U8 body[] = {0, 0, 0, 0, 0x10, 0x01, 0, 0, 0x30, 0x03, 0x85, 1, 0, 0xAB};
            SAddPstMsgMult(body, sizeof body, m);
            Pst p{};
            p.srcEnt = matetest::kUser;
            p.srcInst = matetest::kBoard;
            p.dstEnt = ENTSN;
            p.dstInst = matetest::kBoard;
            p.event = e;
            SPstTsk(&p, m);
        });
        EXPECT_TRUE(printed(c.text)) << printsText();
        EXPECT_EQ(results(), (std::vector<std::pair<Event, S16>>{{c.event, RFAILED}}));
    }
    std::vector<Item> got = takeItems();
    EXPECT_TRUE(got.empty()) << show(got);
}

TEST_F(SnMate, ItemsFromElsewhereOrOnAPrimaryDropped)
{
    struct Case {
        const char *name;
        U8 role;
        U32 from, srcDemux;
        U32 rxbad, dropped; // the port's bad frames, MTP3's dropped items
        const char *text;
    } cases[] = {
        {"from another address", kBackup, 0x0A000003, 0, 1, 0, "not from the mate board"},
        {"from another layer's port", kBackup, matetest::kMateAddr, SS_IBC_PORT_BASE + ENTSN + 1,
         1, 0, "not from the mate board"},
        {"to a primary", kPrimary, matetest::kMateAddr, 0, 0, 1,
         "Checkpoint item (1) dropped: this board is not the backup"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        become(c.role);
        (void)takeItems();
        mateSends(frameOf({CHKPT_LNK, 5, 1, 1, 0, 0}), c.from, c.srcDemux);
        EXPECT_EQ(rxbad(), c.rxbad);
        EXPECT_EQ(dropped(), c.dropped);
        EXPECT_TRUE(printed(c.text)) << printsText();
        SnLnkCb l = link(1);
        EXPECT_FALSE(l.locInhbt);
        EXPECT_FALSE(l.inhbt);
        std::vector<Item> got = takeItems();
        EXPECT_TRUE(got.empty()) << show(got);
    }
}

} // namespace
