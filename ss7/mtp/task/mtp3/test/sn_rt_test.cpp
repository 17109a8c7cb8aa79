// Load sharing: the link array alternating between link sets, SLS values of a new destination
// taking the links in turn, priority 1 only when no priority-0 link is usable, the bounded
// instances, and the SLS rotation.

#include "sn_fixture.h"

#include "mtp3/sn_codec.h"
#include "mtp3/sn_rt.h"

namespace {

// Drives the link selection with real configured link sets, a route and links, then checks which
// link each SLS gets. Tests call build() first, which leaves the route in rte; the link array, the
// best-link search and the route instances all work from that control block. Links 0 and 1 belong
// to set 1, links 2 and 3 to set 2, so setOf() turns a link number into the set it came from. The
// tests then make links unusable or limit instance creation, and read the results through inst().
// The SLS rotation is pure arithmetic and needs no fixture.
class SnRt : public sntest::SnTest {
protected:
    SnRteCb *rte = nullptr;
    // two link sets of two links each in combined set 10, at priorities p1 and p2
    void build(U8 p1, U8 p2)
    {
        ASSERT_EQ(cfg(gen()), SN_OK);
        ASSERT_EQ(cfg(lnkset(1, {{10, p1}})), SN_OK);
        ASSERT_EQ(cfg(lnkset(2, {{10, p2}})), SN_OK);
        ASSERT_EQ(cfg(rout(0x3003, 10)), SN_OK);
        for (S16 n = 0; n < 4; n++)
            ASSERT_EQ(cfg(dlsap(n, n < 2 ? 1 : 2, 0)), SN_OK);
        // States are written directly, so no MTP2 bind or alignment is needed for the links to
        // count as usable.
        for (S16 n = 0; n < 4; n++)
            snLnkLstPtr[n]->state = LNK_ACTIVE;
        for (U16 id : {1, 2}) {
            SnLnkSetCb *s = nullptr;
            snFindLnkSet(&snLnkSetCp, &s, 10, 0, id, 0, SN_KS_SETIN);
            ASSERT_NE(s, nullptr);
            // Link set state 0 means available; it is set by hand because the links did not come
            // up through their events.
            s->state = 0;
        }
        snFindRte(&snRteCp, &rte, 0x3003, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
        ASSERT_NE(rte, nullptr);
        snInit.usta = 1;
    }
    U16 setOf(U8 lnkNmb) const { return snLnkLstPtr[lnkNmb]->key.lnkSetId; }
    SnRteInstCb *inst(U8 sls)
    {
        // The null start value is what callers see when no instance exists for this SLS.
        SnRteInstCb *i = nullptr;
        snFindRteInst(&snRteInstCp, &i, 0x3003, snKeyOpc(0), sls, SN_DIR_REMOTE, 0, SN_KS_DPC);
        return i;
    }
};

TEST_F(SnRt, ArrayAlternatesAndSixteenSlsTakeTheLinksInTurn)
{
    build(0, 0);
    ASSERT_EQ(snInitLnkArray(rte), ROK);
    ASSERT_EQ(rte->lnkArrayCnt, 4);
    for (U16 i = 0; i < 4; i++) {
        EXPECT_EQ(setOf(rte->lnkArray[i].lnkNmb), i % 2 == 0 ? 1 : 2) << "entry " << i;
        EXPECT_EQ(rte->lnkArray[i].cmbPri, 0);
    }
    ASSERT_EQ(snNewRteInsts(rte, 0x3003, 0, 16, 0), ROK);
    EXPECT_EQ(snRteInstCp.dpc.curCnt, 16);
    for (U8 sls = 0; sls < 16; sls++) {
        SnRteInstCb *i = inst(sls);
        ASSERT_NE(i, nullptr) << int(sls);
        // For example SLS 6 takes entry 6 % 4 = 2, a link of set 1, and SLS 7 takes entry 3, a
        // link of set 2.
        EXPECT_EQ(i->key.origLnkNmb, rte->lnkArray[sls % 4].lnkNmb) << int(sls);
        EXPECT_EQ(i->key.lnkNmb, i->key.origLnkNmb);
    }
}

TEST_F(SnRt, PriorityOneOnlyWhenNoPriorityZeroLinkIsUsable)
{
    build(0, 1);
    ASSERT_EQ(snInitLnkArray(rte), ROK);
    ASSERT_EQ(rte->lnkArrayCnt, 4);
    // Entry 1 comes from set 2, whose priority 1 appears as 256, so it ranks behind the 0 of set
    // 1.
    EXPECT_EQ(rte->lnkArray[1].cmbPri, 256);
    SnLnkSetCb *s = nullptr;
    SnLnkCb *l = nullptr;
    for (int k = 0; k < 4; k++) { // equal priority links in turn, always from set 1
        ASSERT_EQ(snFndBstLnk(rte, &s, &l, 0, 255, 1, 1), ROK);
        EXPECT_EQ(l->key.lnkSetId, 1);
    }
    // Two different reasons for being unusable, a failed state and a block, take out both links of
    // set 1.
    snLnkLstPtr[0]->state = LNK_FAILED;
    snLnkLstPtr[1]->blkd = 1;
    ASSERT_EQ(snNewRteInsts(rte, 0x3003, 0, 16, 0), ROK);
    for (U8 sls = 0; sls < 16; sls++) {
        SnRteInstCb *i = inst(sls);
        ASSERT_NE(i, nullptr);
        // The original link is still chosen from set 1 although it is down; only the current link
        // moves to set 2.
        EXPECT_EQ(setOf(static_cast<U8>(i->key.origLnkNmb)), 1) << "original stays priority 0";
        EXPECT_EQ(setOf(static_cast<U8>(i->key.lnkNmb)), 2) << "current from priority 1";
    }
    // nothing usable at all
    snLnkLstPtr[2]->inhbt = 1;
    snLnkLstPtr[3]->state = LNK_INACTIVE;
    EXPECT_EQ(snFndBstLnk(rte, &s, &l, 0, 255, 1, 1), RFAILED);
    // A failed search must clear both outputs, which still held the link and set of the last
    // successful call.
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(s, nullptr);
    // a filter on the variant
    snLnkLstPtr[3]->state = LNK_ACTIVE;
    // Link 3 is now the only usable one, so the ANSI filter leaves nothing while the ITU filter
    // finds it.
    EXPECT_EQ(snFndBstLnk(rte, &s, &l, SN_LT_ANSI, 255, 1, 1), RFAILED);
    EXPECT_EQ(snFndBstLnk(rte, &s, &l, SN_LT_ITU, 255, 1, 1), ROK);
}

TEST_F(SnRt, InstancesAreBoundedAndRaiseAlarm60)
{
    build(0, 0);
    snCp.spCfg.nmbRteInst = 10;
    EXPECT_EQ(snNewRteInsts(rte, 0x3003, 0, 16, 0), RFAILED);
    // The ten instances made before the limit stay in place, and the six missing ones raise one
    // alarm in total.
    EXPECT_EQ(snRteInstCp.dpc.curCnt, 10);
    EXPECT_EQ(alarms(SN_ALRM_NORTEINST), 1);
}

TEST_F(SnRt, FailingAllocationRaisesAlarm60)
{
    build(0, 0);
    // With 0 the configured number does not stop creation, so the failing allocation is what ends
    // it after three instances.
    snCp.spCfg.nmbRteInst = 0;
    sntest::world().failAllocAfter = 3;
    EXPECT_EQ(snNewRteInsts(rte, 0x3003, 0, 16, 0), RFAILED);
    EXPECT_EQ(snRteInstCp.dpc.curCnt, 3);
    EXPECT_EQ(alarms(SN_ALRM_NORTEINST), 1);
}

// Longer SLS values rotate right by one bit within their length: 5-bit 1 becomes 16, and 8-bit
// 0x03 becomes 0x81. The 4-bit values pass unchanged.
TEST(SnSls, RotationAndBack)
{
    struct Case {
        U8 lnkType, slsLen, sls, out;
    } cases[] = {
        {SN_LT_ANSI, 5, 1, 16},      {SN_LT_ANSI96, 5, 0x1F, 0x1F}, {SN_LT_ANSI, 5, 2, 1},
        {SN_LT_ITU, 8, 1, 0x80},     {SN_LT_ANSI, 8, 0x03, 0x81},   {SN_LT_ITU, 4, 0x0B, 0x0B},
        {SN_LT_JAPAN, 4, 0x07, 0x07},
    };
    for (auto &c : cases) {
        U8 r = snRotateSls(c.lnkType, c.slsLen, c.sls);
        EXPECT_EQ(r, c.out) << int(c.lnkType) << "/" << int(c.slsLen) << " " << int(c.sls);
        // The reverse call works in place, so back has to start as the rotated value.
        U8 back = r, masked = 0;
        snReverseRotateSls(c.lnkType, c.slsLen, &back, &masked);
        EXPECT_EQ(back, c.sls);
        EXPECT_EQ(masked, c.slsLen == 4 ? (c.sls & 15) : c.sls);
    }
}

} // namespace
