// The network database: link-set search by priority, route keys by direction, masked search,
// route instances in their three lists, and the active-link count.

#include "mtp3/sn_li.h"
#include "sn_fixture.h"

#include <cstring>

namespace {

using sntest::world;

// The helpers build control blocks by hand, so a test can fill the lists with keys of its choice
// without configuring the links and routes behind them.
class SnDb : public sntest::SnTest {
protected:
    void SetUp() override
    {
        SnTest::SetUp();
        ASSERT_EQ(cfg(gen()), SN_OK);
    }
    SnLnkSetCb *set(U16 cmb, U8 prior, U16 setId, bool add = true)
    {
        auto *s = static_cast<SnLnkSetCb *>(snAlloc(sizeof(SnLnkSetCb)));
        s->snLnkSetCbId = SN_ID_SCB;
        s->key.cmbLnkSetId = cmb;
        s->key.lnkSetPrior = prior;
        s->key.lnkSetId = setId;
        s->cfgFlg = 1;
        if (add) {
            EXPECT_EQ(snAddLnkSet(&snLnkSetCp, s), ROK);
        }
        return s;
    }
    SnRteInstCb *inst(Dpc dpc, U8 sls, S16 lnk, S16 orig)
    {
        // Must come from snAlloc: snAddRteInst takes the block over and frees it when it refuses a
        // duplicate.
        auto *i = static_cast<SnRteInstCb *>(snAlloc(sizeof(SnRteInstCb)));
        i->key.dpc = dpc;
        i->key.opc = snKeyOpc(0);
        i->key.lnkSel = sls;
        i->key.dir = SN_DIR_REMOTE;
        i->key.lnkNmb = lnk;
        i->key.origLnkNmb = orig;
        return i;
    }
};

TEST_F(SnDb, LinkSetInsideCombinedStopsAtFirstEmptyPriority)
{
    SnLnkSetCb *a = set(7, 0, 1);
    SnLnkSetCb *b = set(7, 1, 2);
    set(7, 3, 4); // priority 2 is empty: never reached
    SnLnkSetCb *found = nullptr;
    // SN_KS_SETIN walks the priorities of combined set 7 from 0 upwards and compares the set
    // number. Sets 1 and 2 are met at priorities 0 and 1; the gap at 2 ends the walk before set 4.
    snFindLnkSet(&snLnkSetCp, &found, 7, 0, 2, 0, SN_KS_SETIN);
    EXPECT_EQ(found, b);
    snFindLnkSet(&snLnkSetCp, &found, 7, 0, 1, 0, SN_KS_SETIN);
    EXPECT_EQ(found, a);
    snFindLnkSet(&snLnkSetCp, &found, 7, 0, 4, 0, SN_KS_SETIN);
    EXPECT_EQ(found, nullptr);
    // SN_KS_CMB goes straight to the given priority, so the gap does not hide set 4 here.
    snFindLnkSet(&snLnkSetCp, &found, 7, 3, 0, 0, SN_KS_CMB);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key.lnkSetId, 4);
}

TEST_F(SnDb, LinkSetByNumberInInsertionOrderAndOtherKeySelLeavesResultUnset)
{
    // Two blocks with the same set number under different combined sets. SN_KS_SET tells them
    // apart by the index argument, counted in the order they were added.
    SnLnkSetCb *a = set(7, 0, 3);
    SnLnkSetCb *b = set(9, 2, 3);
    SnLnkSetCb *found = nullptr;
    snFindLnkSet(&snLnkSetCp, &found, 0, 0, 3, 1, SN_KS_SET);
    EXPECT_EQ(found, b);
    snFindLnkSet(&snLnkSetCp, &found, 0, 0, 3, 0, SN_KS_SET);
    EXPECT_EQ(found, a);
    // A marker that is never dereferenced. Null would not do, since it could not show whether the
    // search left the result alone or cleared it.
    SnLnkSetCb *sentinel = reinterpret_cast<SnLnkSetCb *>(0x10);
    found = sentinel;
    snFindLnkSet(&snLnkSetCp, &found, 7, 0, 3, 0, 4);
    EXPECT_EQ(found, sentinel);
    EXPECT_EQ(snDelLnkSet(&snLnkSetCp, a), ROK);
    // With the first block gone the second moves up to index 0, so an index is not a lasting
    // handle on a block.
    snFindLnkSet(&snLnkSetCp, &found, 0, 0, 3, 0, SN_KS_SET);
    EXPECT_EQ(found, b);
}

TEST_F(SnDb, LocalRouteFoundOnlyWithItsDpcAsOpc)
{
    ASSERT_EQ(cfg(rout(0x1001, 0, SN_DIR_LOCAL)), SN_OK);
    SnRteCb *r = nullptr;
    // The search passes 0 as OPC and still matches, although the stored key carries the DPC in
    // that field, as the check below shows.
    snFindRte(&snRteCp, &r, 0x1001, 0, SN_DIR_LOCAL, 0, SN_KS_DPC);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->key.opc, 0x1001u);
    EXPECT_EQ(r->state, 1);
    SnRteCb *none = nullptr;
    snFindRte(&snRteCp, &none, 0x1001, 0x1001, SN_DIR_REMOTE, 0, SN_KS_DPC);
    EXPECT_EQ(none, nullptr);
    // a local route is not in the combined list
    snFindRte(&snRteCp, &none, 0, 0, 0, 0, SN_KS_RTECMB);
    EXPECT_EQ(none, nullptr);
    // An unknown key selector finds nothing and is logged once.
    snFindRte(&snRteCp, &none, 0x1001, 0, SN_DIR_LOCAL, 0, 9);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(logged(12901), 1);
}

TEST_F(SnDb, MaskedSearchTriesMasksInOrderThenTheDpc)
{
    SnMngmt g = gen();
    g.t.cfg.sp.nmbMasks = 2;
    g.t.cfg.sp.masks[0] = 0xF000;
    g.t.cfg.sp.masks[1] = 0xFFF0;
    ASSERT_EQ(cfg(g), SN_OK); // a later general configuration takes the masks
    ASSERT_EQ(cfg(rout(0x3000, 5)), SN_OK);
    ASSERT_EQ(cfg(rout(0x3450, 6)), SN_OK);
    SnRteCb *r = nullptr;
    // 0x3456 under 0xF000 gives 0x3000, which has a route, so the search ends there. The second
    // mask would give 0x3450, the closer match, but is not tried.
    snFindMaskedRte(&snRteCp, &r, 0x3456, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->key.dpc, 0x3000u); // the first mask wins
    // Even a DPC with a route of its own loses to the first mask: 0x3450 under 0xF000 is again
    // 0x3000. The order of the masks therefore decides the result.
    snFindMaskedRte(&snRteCp, &r, 0x3450, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
    EXPECT_EQ(r->key.dpc, 0x3000u);
}

TEST_F(SnDb, RouteInstanceCreatedTwiceKeepsOneAndFreesTheSecond)
{
    size_t before = world().blocks.size();
    SnRteInstCb *a = inst(0x3003, 5, 1, 1);
    EXPECT_EQ(snAddRteInst(&snRteInstCp, a), ROK);
    EXPECT_EQ(a->snRteInstCbId, SN_ID_ICB);
    EXPECT_EQ(a->timer[0].tmrEvnt, SN_TMR_RTEINST); // inactivity timer running
    // Same destination and SLS but another link: the link numbers do not make an instance
    // distinct, so this one is a duplicate. The add frees it, and b must not be used after that.
    SnRteInstCb *b = inst(0x3003, 5, 2, 2);
    EXPECT_EQ(snAddRteInst(&snRteInstCp, b), RFAILED);
    EXPECT_EQ(world().blocks.size(), before + 1);
    EXPECT_EQ(logged(12906), 0); // a duplicate is rejected silently
    SnRteInstCb *f = nullptr;
    snFindRteInst(&snRteInstCp, &f, 0x3003, 0, 5, SN_DIR_REMOTE, 0, SN_KS_DPC);
    EXPECT_EQ(f, a);
    // With SN_KS_CUR the first key argument is a link number. Nothing on link 2 means the refused
    // instance did not get into the list by link either.
    snFindRteInst(&snRteInstCp, &f, 2, 0, 0, 0, 0, SN_KS_CUR);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(snRteInstCp.cur.curCnt, 1);
    EXPECT_EQ(snRteInstCp.orig.curCnt, 1);
}

TEST_F(SnDb, InstancesByCurrentAndOriginalLinkAndDeletion)
{
    SnRteInstCb *a = inst(0x3003, 1, 4, 6);
    SnRteInstCb *b = inst(0x3003, 2, 4, 7);
    ASSERT_EQ(snAddRteInst(&snRteInstCp, a), ROK);
    ASSERT_EQ(snAddRteInst(&snRteInstCp, b), ROK);
    SnRteInstCb *f = nullptr;
    // Both instances are now on link 4, so index 1 picks the second one added. Their original
    // links, 6 and 7, differ, and index 0 is enough for those.
    snFindRteInst(&snRteInstCp, &f, 4, 0, 0, 0, 1, SN_KS_CUR);
    EXPECT_EQ(f, b);
    snFindRteInst(&snRteInstCp, &f, 7, 0, 0, 0, 0, SN_KS_ORIG);
    EXPECT_EQ(f, b);
    EXPECT_EQ(snDelRteInst(&snRteInstCp, a), ROK);
    // One deletion takes the instance out of the list by original link as well as the one by
    // destination.
    snFindRteInst(&snRteInstCp, &f, 6, 0, 0, 0, 0, SN_KS_ORIG);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(snRteInstCp.dpc.curCnt, 1);
}

TEST_F(SnDb, DeletingAnInstanceOfACongestedRouteTellsBoundUsers)
{
    ASSERT_EQ(cfg(nsap(0)), SN_OK);
    snSapLstPtr[0]->state = SAP_BND;
    snSapLstPtr[0]->suId = 3;
    ASSERT_EQ(cfg(rout(0x3003, 5)), SN_OK);
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, 0x3003, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
    ASSERT_NE(r, nullptr);
    // The level is set by hand, with no congested link behind it; deleting the instance is what
    // triggers the indication.
    r->congPrior = 1;
    SnRteInstCb *a = inst(0x3003, 1, 0, 0);
    ASSERT_EQ(snAddRteInst(&snRteInstCp, a), ROK);
    // Emptied after the add, so the single post counted below can only come from the deletion.
    rec.posts.clear();
    snDelRteInst(&snRteInstCp, a);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.event, EVTSNTSTAIND);
}

TEST_F(SnDb, ActiveLinksCountedIntoEveryBlockOfTheSet)
{
    // Set number 1 appears in combined sets 7 and 8, as two separate blocks that must agree on the
    // count.
    SnLnkSetCb *a = set(7, 0, 1);
    SnLnkSetCb *b = set(8, 0, 1);
    snCp.haState = SN_HA_STARTED;
    for (S16 n = 0; n < 3; n++)
        ASSERT_EQ(cfg(dlsap(n, 1, static_cast<U8>(n))), SN_OK);
    snLnkLstPtr[0]->state = LNK_ACTIVE;
    snLnkLstPtr[1]->state = LNK_ACTIVE;
    snLnkLstPtr[1]->blkd = 1;
    snLnkLstPtr[2]->state = LNK_ACTIVE;
    // Link 1 is active but blocked and is not counted, which leaves links 0 and 2. Only the first
    // block is passed in, yet both receive the 2.
    SetNmbActLnks(a);
    EXPECT_EQ(a->nmbActLnks, 2);
    EXPECT_EQ(b->nmbActLnks, 2);
}

TEST_F(SnDb, RouteUnavailableDurationAccumulates)
{
    ASSERT_EQ(cfg(rout(0x3003, 5)), SN_OK);
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, 0x3003, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
    // A start stamp of 0 means no outage is being timed, so nothing is added.
    snSetRteUnavailDuration(r);
    EXPECT_EQ(r->sts.durRteUnav, 0u);
    brd.bootMsecs = 0; // the clock the runtime reads
    Ticks now = 0;
    SGetSysTime(&now);
    // An outage begun at tick 1 adds now - 1 to the total. The stamp then returns to 0, so the
    // same outage cannot be added twice.
    r->ticksRteUnav = 1;
    snSetRteUnavailDuration(r);
    EXPECT_EQ(r->sts.durRteUnav, static_cast<Ticks>(now - 1));
    EXPECT_EQ(r->ticksRteUnav, 0u);
}

} // namespace

namespace {

// What the hooks below were called with. They are plain functions, so the records live at file
// scope and SetUp empties them.
std::vector<SnLnkCb *> activated;
std::vector<std::pair<SpId, Reason>> discs;
int destChecks;
void recActivate(SnLnkCb *l) { activated.push_back(l); }
S16 recDisc(Pst *, SpId sp, Reason r)
{
    discs.push_back({sp, r});
    return ROK;
}
void recDest(U16) { destChecks++; }

// Three bound links in set 1, which belongs to combined set 10 at priority 0 and to 11 at priority
// 1, with a route to 0x3003 over combined set 10. Activation, disconnection and the destination
// check are replaced by recorders, so a test sees what the removal asks for without it being
// carried out.
class SnRmv : public sntest::SnTest {
protected:
    void SetUp() override
    {
        SnTest::SetUp();
        activated.clear();
        discs.clear();
        destChecks = 0;
        snHooks.activateLnk = recActivate;
        snHooks.discReq = recDisc;
        snHooks.checkDestinations = recDest;
        ASSERT_EQ(cfg(gen()), SN_OK);
        snCp.haState = SN_HA_PRIMARY;
        snCp.isolated = 0;
        ASSERT_EQ(cfg(lnkset(1, {{10, 0}, {11, 1}})), SN_OK);
        ASSERT_EQ(cfg(rout(0x3003, 10)), SN_OK);
        Pst p{};
        for (S16 n = 0; n < 3; n++) {
            ASSERT_EQ(cfg(dlsap(n, 1, static_cast<U8>(n))), SN_OK);
            ASSERT_EQ(SnLiSdtBndCfm(&p, n, n), ROK); // MTP2 confirms the bind
        }
    }
};

TEST_F(SnRmv, LastActiveLinkTakesTheSetDownAndStandbyIsActivated)
{
    SnLnkCb *l0 = snLnkLstPtr[0];
    l0->state = LNK_ACTIVE;
    // Of the two links left, only link 2 can now be chosen as the replacement.
    snLnkLstPtr[1]->dis = 1; // not a standby
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, 10, 0, 0, 0, SN_KS_CMB);
    // Has to follow the change of link 0's state, since it counts from the link states. It gives
    // 1, so removing link 0 brings the set to no active link.
    SetNmbActLnks(s);
    s->state = 0;
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, 0x3003, 0, 1, 0, SN_KS_DPC);
    // Set by hand to agree with the set being up; the removal is expected to take it back to 0.
    r->nmbActvLnkSets = 1;
    auto *i = static_cast<SnRteInstCb *>(snAlloc(sizeof(SnRteInstCb)));
    i->key = {0x3003, 0x1001, 1, 1, {0, 0}, 0, 0};
    ASSERT_EQ(snAddRteInst(&snRteInstCp, i), ROK);
    rec.posts.clear();
    ASSERT_EQ(snRmvLnk(l0), ROK);
    // The instance on link 0 goes with the link, so no traffic stays assigned to it.
    EXPECT_EQ(snRteInstCp.dpc.curCnt, 0);
    SnLnkCb *f = nullptr;
    snFindLnk(&snLnkCp, &f, 1, 0, 0);
    // The link can no longer be looked up, but its block still exists: it is marked for removal,
    // keeps the disconnect reason and runs a timer, all read through l0 below.
    EXPECT_EQ(f, nullptr);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0], snLnkLstPtr[2]);
    EXPECT_EQ(s->nmbActLnks, 0);
    EXPECT_EQ(s->state, 1);
    EXPECT_EQ(s->sts.strtLnkSetFail, 1u);
    EXPECT_EQ(r->nmbActvLnkSets, 0);
    EXPECT_EQ(destChecks, 1);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0].second, 10);
    EXPECT_TRUE(l0->lnkToBeRem);
    EXPECT_EQ(l0->discType, 10);
    bool t41 = false;
    // The timer may sit in any slot of the link, so all are searched.
    for (const CmTimer &t : l0->timer)
        t41 |= t.tmrEvnt == 41;
    EXPECT_TRUE(t41);
    bool chk = false;
    // The change of the link set's state must also go out as a checkpoint; the first content byte
    // tells which kind it is.
    for (auto &p : rec.posts)
        chk |= p.pst.event == EVTSNCHKPT && p.content[0] == CHKPT_LNKSET;
    EXPECT_TRUE(chk);
}

TEST_F(SnRmv, LinkWithoutItsSetIsRefused)
{
    // Link 3 names set 7, which was not configured. The removal fails before MTP2 is asked to
    // disconnect, so the refusal leaves the link connected.
    ASSERT_EQ(cfg(dlsap(3, 7)), SN_OK);
    EXPECT_EQ(snRmvLnk(snLnkLstPtr[3]), RFAILED);
    EXPECT_TRUE(printed("snRmvLnk failed. Can't find the linkset the link belongs to."));
    EXPECT_TRUE(discs.empty());
}

} // namespace
