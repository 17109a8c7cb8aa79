// Received network management: the checks in order (decoding, SSF, an adjacent originator
// except for UPU, TFC and RCT) and the dispatch by type (every destination of a counted body,
// at most 16; XCO as COO; cluster messages only on ANSI links; RCT counted); and the link
// availability table: the error and ignored cells of every row, and rows 0 to 5.

#include "sn_svc_fixture.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_lac.h"
#include "mtp3/sn_li.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_tmrev.h"
#include "mtp3/sn_ui.h"

#include <string>
#include <utility>

namespace {

std::vector<std::pair<int, Dpc>> routCalls;
std::vector<int> lacCalls;

template <int E> void recRout(SnLnkCb *, Dpc dpc, const SnRxMsg *) { routCalls.push_back({E, dpc}); }
template <int R> void recLac(SnLnkCb *, const SnRxMsg *) { lacCalls.push_back(R); }

class SnSnm : public sntest::SnSvc {
protected:
    void SetUp() override
    {
        SnSvc::SetUp();
        routCalls.clear();
        lacCalls.clear();
        snTrafOps.rout[SN_ROUT_TXPROHIB] = recRout<SN_ROUT_TXPROHIB>;
        snTrafOps.rout[SN_ROUT_TXALLOW] = recRout<SN_ROUT_TXALLOW>;
        snTrafOps.rout[SN_ROUT_TXCNTRL] = recRout<SN_ROUT_TXCNTRL>;
        snTrafOps.rout[SN_ROUT_CLALLOW] = recRout<SN_ROUT_CLALLOW>;
        snTrafOps.rout[SN_ROUT_TST] = recRout<SN_ROUT_TST>;
        snTrafOps.lac[SN_LAC_COO] = recLac<SN_LAC_COO>;
        snTrafOps.lac[SN_LAC_LOCINH] = recLac<SN_LAC_LOCINH>;
    }
    void mgmt(U8 code, const AllPdus &p, Dpc opc = 0x2002, U8 ssf = 2)
    {
        fromAdj(0, opc, 0x1001, SN_SI_SNM, 0, code, p, ssf);
    }
    static AllPdus dests(U8 count, int n)
    {
        AllPdus p{};
        p.xfer.count = count;
        for (int i = 0; i < n && i < SN_MAX_DEST; i++)
            p.xfer.dest[i] = static_cast<Dpc>(0x3000 + i);
        return p;
    }
};

TEST_F(SnSnm, ChecksAndDispatch)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    bringUp(0);
    // TFC and UPU from a point that is not adjacent are taken; a TFP from one is refused
    mgmt(SN_TFC, dests(1, 1), 0x3104);
    ASSERT_EQ(routCalls.size(), 1u);
    EXPECT_EQ(routCalls[0].first, SN_ROUT_TXCNTRL);
    U32 upu = snCp.sts.usrUnavailRx;
    AllPdus u{};
    u.usrPartUnavl.dest = 0x2002;
    u.usrPartUnavl.si = 5;
    rec.posts.clear();
    mgmt(SN_UPU, u, 0x3104);
    EXPECT_EQ(snCp.sts.usrUnavailRx, upu + 1);
    auto st = statuses();
    ASSERT_EQ(st.size(), 1u); // the user of service indicator 5
    EXPECT_EQ(st[0].status, SN_STA_RMTUSRUNAV);
    routCalls.clear();
    int bad = alarms(SN_ALRM_INVDATA);
    mgmt(SN_TFP, dests(1, 1), 0x3104);
    EXPECT_TRUE(routCalls.empty());
    EXPECT_TRUE(printed("Mgmt message with invalid OPC received. Type=20, dpc=1001, opc=3104"));
    EXPECT_EQ(alarms(SN_ALRM_INVDATA), bad + 1);

    // XCO is taken as COO (row 6 at the receiving link's state 2)
    AllPdus co{};
    co.chngOvr.slc = 0;
    mgmt(SN_XCO, co);
    mgmt(SN_COO, co);
    EXPECT_EQ(lacCalls, (std::vector<int>{SN_LAC_COO, SN_LAC_COO}));
    // a TCA on an ITU link is dropped without output; RCT only counts
    rec.prints.clear();
    mgmt(SN_TCA, dests(1, 1));
    EXPECT_TRUE(routCalls.empty());
    EXPECT_TRUE(rec.prints.empty());
    mgmt(SN_RCT, AllPdus{}, 0x2002);
    EXPECT_EQ(adjRoute()->sts.congTstRx, 1u);
    // a route-set test (one destination on ITU links)
    AllPdus rs{};
    rs.rteSetTst.count = 1;
    rs.rteSetTst.dest[0] = 0x3001;
    mgmt(SN_RST, rs);
    ASSERT_EQ(routCalls.size(), 1u);
    EXPECT_EQ(routCalls[0].first, SN_ROUT_TST);
}

TEST_F(SnSnm, CountedListsHandledInOrderUpToSixteen)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1, SN_LT_JTTC, SN_DPC16));
    bringUp(0);
    SnLnkCb *l = snLnkLstPtr[0];
    for (U8 count : {3, 20}) {
        routCalls.clear();
        // the encoder sends one entry: the list is written after its label
        AllPdus one = dests(1, 1);
        Buffer *m = snEncPdu(0x2002, 0x1001, SN_SI_SNM, 2, 0, 0, SN_TFP, l, &one);
        ASSERT_NE(m, nullptr);
        sntest::Bytes b = sstest::content(m);
        SPutMsg(m);
        b.resize(b.size() - 5);
        b.push_back(count);
        for (U8 i = 0; i < count; i++)
            for (U8 o : {static_cast<U8>(0x10 + i), static_cast<U8>(0x30), U8(0), U8(0)})
                b.push_back(o);
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
        SnLiSdtDatInd(nullptr, 0, m);
        ASSERT_EQ(routCalls.size(), count > 16 ? 16u : count);
        for (size_t i = 0; i < routCalls.size(); i++)
            EXPECT_EQ(routCalls[i].second, 0x3010u + i);
    }
}

TEST_F(SnSnm, SsfCheckOnlyWhenConfigured)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    bringUp(0);
    for (Bool check : {0, 1}) {
        routCalls.clear();
        rec.prints.clear();
        snCp.spCfg.ssfValid = check;
        mgmt(SN_TFP, dests(1, 1), 0x2002, 3);
        EXPECT_EQ(routCalls.size(), check ? 0u : 1u);
        EXPECT_EQ(printed("SNM msg dropped, unexpected SSF [3]"), check == 1);
    }
    // an undecodable message raises invalid data and is freed
    int bad = alarms(SN_ALRM_INVDATA);
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    for (U8 o : {0x80, 0x02, 0x20, 0x01})
        SAddPstMsg(o, m);
    snRtrDatInd(snLnkLstPtr[0], m);
    EXPECT_EQ(alarms(SN_ALRM_INVDATA), bad + 1);
}

// which cells of link availability are errors and which are ignored, by row and state
TEST_F(SnSnm, LinkAvailabilityErrorAndIgnoredCells)
{
    // 'e' error, '-' ignored, 'h' a handler
    const char *rows[SN_LAC_EVENTS] = {
        "eheeee-e", "e-heee-e", "ehhhee-e", "ehhhee-e", "hhhhhhhh", "hhhhhhhh", "e-h-ee-e",
        "e-h-ee-e", "hhhhhhhh", "e-h-ee-e", "e-hhee-e", "e-h-ee-e", "hhhhhhhh", "--hh-e-e",
        "e-hhee-e", "e-h-ee-e", "e-h-ee-e", "e-h-ee-e", "e-h-ee-e",
    };
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    SnLnkCb *l = snLnkLstPtr[0];
    for (U8 row = 0; row < SN_LAC_EVENTS; row++)
        for (U8 st = 0; st < 8; st++) {
            char want = rows[row][st];
            if (want == 'h')
                continue; // the handlers are tested by row
            l->state = st;
            rec.prints.clear();
            lacCalls.clear();
            snLnkAvEv(l, row);
            std::string text = "LnkActCntrl state/event error (" + std::to_string(st) + "/" +
                               std::to_string(row) + ")";
            EXPECT_EQ(printed(text), want == 'e') << int(row) << "/" << int(st);
            EXPECT_EQ(l->state, st);
            EXPECT_TRUE(lacCalls.empty());
        }
    // a row of the other procedures reaches their handler
    l->state = LNK_ACTIVE;
    snLnkAvEv(l, SN_LAC_LOCINH);
    l->state = LNK_UNBND;
    snLnkAvEv(l, SN_LAC_LOCINH);
    EXPECT_EQ(lacCalls, (std::vector<int>{SN_LAC_LOCINH, SN_LAC_LOCINH}));
}

TEST_F(SnSnm, ProcessorOutageRows)
{
    ASSERT_NO_FATAL_FAILURE(build(2, 2));
    bringUp(0);
    bringUp(1);
    SnLnkCb *l = snLnkLstPtr[0];
    l->tmr.t1 = {1, 0, 10};
    auto lastSta = [&] {
        for (size_t i = reqs.size(); i-- > 0;)
            if (reqs[i].kind == 's' && reqs[i].spId == 0)
                return static_cast<int>(reqs[i].arg);
        return -1;
    };
    // remote outage on an inhibited available link: blocked, no T1, route control untouched
    l->inhbt = 1;
    snLnkAvEv(l, SN_LAC_RPO);
    EXPECT_EQ(l->remBlkd, 1);
    EXPECT_EQ(l->blkd, 1);
    EXPECT_FALSE(snCbTmrRunning(1, l));
    EXPECT_EQ(l->ticksLnkUnav, 0u);
    l->inhbt = 0;
    l->blkd = l->remBlkd = 0;
    // not inhibited: T1 runs and the link is unavailable; recovery while T1 runs: continue
    snLnkAvEv(l, SN_LAC_RPO);
    EXPECT_TRUE(snCbTmrRunning(1, l));
    EXPECT_EQ(l->state, LNK_ACTIVE);
    reqs.clear();
    snLnkAvEv(l, SN_LAC_RPR);
    EXPECT_EQ(lastSta(), 5);
    EXPECT_EQ(l->blkd, 0);
    EXPECT_EQ(l->remBlkd, 0);
    // after T1 expired: flush
    snLnkAvEv(l, SN_LAC_RPO);
    snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, 1);
    snLnkAvEv(l, SN_LAC_RPR);
    EXPECT_EQ(lastSta(), 4);

    // local outage and recovery: the status requests 0 and 1, T43
    snLnkAvEv(l, SN_LAC_LPO);
    EXPECT_EQ(l->locBlkd, 1);
    EXPECT_EQ(lastSta(), 0);
    EXPECT_TRUE(snCbTmrRunning(43, l));
    snLnkAvEv(l, SN_LAC_LPR);
    EXPECT_EQ(l->locBlkd, 0);
    EXPECT_EQ(l->blkd, 0);
    EXPECT_EQ(lastSta(), 1);

    // a failure while remotely blocked reports remote unblocked, outside a restart
    int unblk = alarms(51);
    l->remBlkd = 1;
    l->blkd = 1;
    snLnkAvEv(l, SN_LAC_FAIL);
    EXPECT_EQ(l->state, LNK_FAILED);
    EXPECT_EQ(alarms(51), unblk + 1);
    EXPECT_EQ(l->remBlkd, 0);
    EXPECT_EQ(l->blkd, 0);
    // the other link still carries: the destination stays accessible
    EXPECT_EQ(adjRoute()->state, 1);
}

TEST_F(SnSnm, LastLinkOfTheSetFailingPausesTheUser)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    bringUp(0);
    rec.posts.clear();
    snLnkAvEv(snLnkLstPtr[0], SN_LAC_FAIL);
    EXPECT_EQ(set1()->state, 1);
    EXPECT_EQ(adjRoute()->state, 0);
    auto st = statuses();
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].status, SN_STA_PAUSE);
    EXPECT_EQ(st[0].adr, 0x2002u);
}

} // namespace

namespace {

class SnAccess : public sntest::SnSvc {};

// Whether a destination stays accessible without one link set: another active one (whose
// neighbour runs no restart timer), or an inactive one that is only restricted (TFR).
TEST_F(SnAccess, AccessWithoutALinkSet)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    SnMngmt s = lnkset(2, {{10, 1}});
    s.t.cfg.lnkSet.adjDpc = 0x3003;
    ASSERT_EQ(cfg(s), SN_OK);
    SnMngmt r = rout(0x3003, 3);
    ASSERT_EQ(cfg(r), SN_OK);
    SnLnkSetCb *other = nullptr;
    snFindLnkSet(&snLnkSetCp, &other, 0, 0, 2, 0, SN_KS_SET);
    ASSERT_NE(other, nullptr);
    struct Case {
        U8 state, tfr;
        Bool access;
    } cases[] = {{0, 0, 1}, {1, 0, 0}, {1, 1, 1}};
    for (const Case &c : cases) {
        other->state = c.state;
        other->tfrFlg = c.tfr;
        U32 unav = adjRoute()->sts.rteUnavCnt;
        EXPECT_EQ(snChkSPAccess(adjRoute(), 1), c.access) << int(c.state) << "/" << int(c.tfr);
        EXPECT_EQ(adjRoute()->sts.rteUnavCnt, unav + (c.access ? 0 : 1));
    }
    // a neighbour restarting (T28 on the route to it) gives no access
    other->state = 0;
    other->tfrFlg = 0;
    SnRteCb *toOther = nullptr;
    snFindRte(&snRteCp, &toOther, 0x3003, 0x1001, SN_DIR_REMOTE, 0, SN_KS_DPC);
    ASSERT_NE(toOther, nullptr);
    TmrCfg t28{1, 0, 50};
    snStartTmr(SN_TQ_RTE, toOther->timer, SN_RTE_TIMERS, reinterpret_cast<PTR>(toOther), 128, &t28);
    EXPECT_EQ(snChkSPAccess(adjRoute(), 1), 0);
    snStopTmr(SN_TQ_RTE, toOther->timer, SN_RTE_TIMERS, -1);
    // the direct link set of a neighbour, and a destination without route
    set1()->state = 0;
    EXPECT_EQ(snDirectLinksetAvail(0x2002, 0x1001), 1);
    set1()->state = 1;
    EXPECT_EQ(snDirectLinksetAvail(0x2002, 0x1001), 0);
    EXPECT_EQ(snDirectLinksetAvail(0x0777, 0x1001), 0);
}

} // namespace
