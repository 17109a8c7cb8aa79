// Removing a link in service: the traffic it holds moves to the other links of its set, routing
// passes over it from then on, a standby link of the set is activated, and when it was the last
// active link the destinations over it become inaccessible.

#include "sn_svc_fixture.h"

#include "mtp3/sn_li.h"
#include "mtp3/sn_ui.h"
#include "ss7/snt.h"

#include <algorithm>

namespace {

class SnRmvSvc : public sntest::SnSvc {
protected:
    // n links of set 1 bound; those in `up` brought into service, the others resting inactive
    void links(int n, std::vector<int> up)
    {
        // (the link set wants as many active links as are brought up: no surplus is taken down)
        ASSERT_NO_FATAL_FAILURE(build(n, static_cast<U16>(up.size())));
        for (int i = 0; i < n; i++) {
            SnLnkCb *l = snLnkLstPtr[i];
            if (std::find(up.begin(), up.end(), i) != up.end()) {
                bringUp(i);
                ASSERT_EQ(l->state, LNK_ACTIVE) << "link " << i;
                continue;
            }
            if (l->state == LNK_WAITBND)
                SnLiSdtBndCfm(nullptr, static_cast<SuId>(i), static_cast<SpId>(i));
            snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, -1);
            l->state = LNK_INACTIVE; // a standby
        }
        reqs.clear();
        rec.posts.clear();
    }
    // a user's unit data numbered n toward the adjacent point, its SLS n
    void udat(U8 n)
    {
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        for (U8 o : {U8(0x51), n, U8(0xEE)})
            SAddPstMsg(o, m);
        SnSapCb *sap = snSapLstPtr[0];
        ASSERT_EQ(SnUiSntUDatReq(&sap->pst, 0, 0xFFFF, 0x2002, 0x85, n, 0, m), ROK);
    }
    // the user data numbers sent on link spId (any when -1), in order
    std::vector<int> numbers(SpId spId) const
    {
        std::vector<int> out;
        for (const sntest::Req &r : reqs) {
            if (r.kind != 'x' || (spId >= 0 && r.spId != spId) || r.msu.size() < 3)
                continue;
            if ((r.msu[0] & 0x0F) == 5)
                out.push_back(r.msu[r.msu.size() - 2]);
        }
        return out;
    }
    size_t count(char kind, SpId spId) const
    {
        return static_cast<size_t>(std::count_if(reqs.begin(), reqs.end(), [&](const sntest::Req &r) {
            return r.kind == kind && r.spId == spId;
        }));
    }
};

TEST_F(SnRmvSvc, HeldTrafficMovesToTheOtherLinkAndTheStandbyIsActivated)
{
    ASSERT_NO_FATAL_FAILURE(links(3, {0, 1}));
    SnLnkCb *l0 = snLnkLstPtr[0];
    l0->flcLevel = 2; // MTP2 congested: link 0 holds what routing gives it
    for (U8 n = 1; n <= 8; n++)
        udat(n);
    QLen held = 0;
    SFndLenQueue(&l0->tq, &held);
    ASSERT_GT(held, 0);
    std::vector<int> before = numbers(1);
    reqs.clear();

    ASSERT_EQ(snRmvLnk(l0), ROK);
    // what link 0 held went out on link 1, in its order, and nothing on link 0
    std::vector<int> moved = numbers(1);
    EXPECT_EQ(moved.size(), static_cast<size_t>(held));
    EXPECT_TRUE(std::is_sorted(moved.begin(), moved.end()));
    EXPECT_EQ(before.size() + moved.size(), 8u);
    EXPECT_TRUE(numbers(0).empty());
    SFndLenQueue(&l0->tq, &held);
    EXPECT_EQ(held, 0);
    // the standby link is activated, the removed one disconnected for removal
    EXPECT_EQ(count('c', 2), 1u);
    EXPECT_EQ(snLnkLstPtr[2]->state, LNK_ACTIVATING);
    ASSERT_EQ(count('d', 0), 1u);
    EXPECT_TRUE(l0->lnkToBeRem);
    // later traffic passes over the removed link
    reqs.clear();
    for (U8 n = 9; n <= 16; n++)
        udat(n);
    EXPECT_TRUE(numbers(0).empty());
    EXPECT_EQ(numbers(1).size(), 8u);
    // disconnected, unbound and freed
    EXPECT_EQ(SnLiSdtDiscCfm(nullptr, 0), ROK);
    EXPECT_EQ(count('u', 0), 1u);
    EXPECT_EQ(l0->state, LNK_WAITUBND);
    EXPECT_EQ(SnLiSdtUBndCfm(nullptr, 0), ROK);
    EXPECT_EQ(snLnkLstPtr[0], nullptr);
}

TEST_F(SnRmvSvc, RemovingTheLastActiveLinkMakesItsDestinationInaccessible)
{
    ASSERT_NO_FATAL_FAILURE(links(1, {0}));
    SnRteCb *r = adjRoute();
    ASSERT_EQ(r->state, 1);
    ASSERT_EQ(snRmvLnk(snLnkLstPtr[0]), ROK);
    EXPECT_EQ(r->state, 0);
    bool paused = false;
    for (const sntest::StaSeen &s : statuses())
        paused |= s.adr == 0x2002 && s.status == SN_STA_PAUSE;
    EXPECT_TRUE(paused);
    EXPECT_EQ(count('d', 0), 1u);
}

} // namespace
