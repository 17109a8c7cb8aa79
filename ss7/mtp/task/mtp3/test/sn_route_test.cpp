// Routing: user data labelled and spread over the links by SLS, an oversized message dropped,
// an ANSI transit message leaving with its SLS rotated, delivery to the bound user, and the UPU
// with cause 0 or 2 (none with disableUPU).

#include "sn_fixture.h"

#include "mtp3/sn_codec.h"
#include "mtp3/sn_rt.h"
#include "mtp3/sn_ui.h"
#include "ss7/snt.h"

#include <vector>

namespace {

using Bytes = std::vector<U8>;

struct Sent {
    SpId spId;
    Bytes msu;
};
std::vector<Sent> sent;

S16 recDat(Pst *, SpId spId, Buffer *m)
{
    sent.push_back({spId, sstest::content(m)});
    SPutMsg(m);
    return ROK;
}

class SnRoute : public sntest::SnTest {
protected:
    SnRteCb *rte = nullptr;
    void SetUp() override
    {
        SnTest::SetUp();
        ASSERT_EQ(SRegTsk(ENTSN, 1, 0x101, 0, snActvTskNew), ROK);
        sent.clear();
        snUiInstall();
        snHooks.sdtDatReq = recDat;
    }
    // links 0..3 in two link sets of combined set 10, a remote route 0x3003, a local 0x1001
    void build(U8 lnkType = SN_LT_ITU, U8 dpcLen = SN_DPC14)
    {
        ASSERT_EQ(cfg(gen()), SN_OK);
        ASSERT_EQ(cfg(lnkset(1, {{10, 0}})), SN_OK);
        ASSERT_EQ(cfg(lnkset(2, {{10, 0}})), SN_OK);
        SnMngmt r = rout(0x3003, 10);
        r.t.cfg.rout.swtchType = lnkType;
        ASSERT_EQ(cfg(r), SN_OK);
        ASSERT_EQ(cfg(rout(0x1001, 0, SN_DIR_LOCAL)), SN_OK);
        for (S16 n = 0; n < 4; n++) {
            SnMngmt d = dlsap(n, n < 2 ? 1 : 2, 0, lnkType);
            d.t.cfg.dlSap.dpcLen = dpcLen;
            ASSERT_EQ(cfg(d), SN_OK);
            snLnkLstPtr[n]->state = LNK_ACTIVE;
        }
        for (U16 id : {1, 2}) {
            SnLnkSetCb *s = nullptr;
            snFindLnkSet(&snLnkSetCp, &s, 10, 0, id, 0, SN_KS_SETIN);
            ASSERT_NE(s, nullptr);
            s->state = 0;
        }
        snFindRte(&snRteCp, &rte, 0x3003, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
        ASSERT_NE(rte, nullptr);
        rte->state = 1;
        ASSERT_EQ(cfg(nsap(0, lnkType)), SN_OK);
        snInit.usta = 1;
        rec.posts.clear();
    }
    static Buffer *data(size_t n)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        for (size_t i = 0; i < n; i++)
            SAddPstMsg(static_cast<Data>(i), m);
        return m;
    }
    void bindSap(SrvInfo sio = 0x85)
    {
        Pst p{};
        p.srcEnt = 20;
        p.srcInst = 1;
        SnUiSntBndReq(&p, 11, 0, sio);
        rec.posts.clear();
    }
    // a received message: the label for the incoming link, then the user part
    S16 receive(SnLnkCb *in, Dpc opc, Dpc dpc, U8 si, U8 sls, size_t n = 3)
    {
        SnCodecLnk c = snCodecOf(in);
        U8 lab[SN_HDR_MAX];
        U8 k = 0;
        EXPECT_EQ(snCodeLabel(&c, opc, dpc, si, 2, 0, sls, lab, &k), ROK);
        Buffer *m = data(n);
        Bytes rev(lab, lab + k);
        for (size_t i = k; i-- > 0;)
            SAddPreMsg(rev[i], m);
        return snRouteMsg(in, opc, dpc, si, 2, 0, sls, 0, m, SN_RT_RCVD);
    }
};

TEST_F(SnRoute, UserDataIsLabelledAndSpreadBySls)
{
    build();
    bindSap();
    SnSapCb *s = snSapLstPtr[0];
    for (U8 sls = 0; sls < 4; sls++)
        ASSERT_EQ(snRouteMsg(s, 0x1001, 0x3003, 5, 2, 0, sls, 0, data(2), SN_RT_USER), ROK);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(snRteInstCp.dpc.curCnt, 16);
    // ITU 14-bit: SIO, DPC 0x3003, OPC 0x1001, SLS 0, then the data
    EXPECT_EQ(sent[0].msu, (Bytes{0x85, 0x03, 0x70, 0x00, 0x04, 0x00, 0x01}));
    for (U8 sls = 0; sls < 4; sls++)
        EXPECT_EQ(sent[sls].spId, rte->lnkArray[sls].lnkNmb) << int(sls);
    U32 msus = 0;
    for (S16 n = 0; n < 4; n++)
        msus += snLnkLstPtr[n]->sts.msuTx;
    EXPECT_EQ(msus, 4u);
}

TEST_F(SnRoute, OversizedMessageIsDroppedInTxDrop)
{
    build();
    SnSapCb *s = snSapLstPtr[0];
    ASSERT_EQ(snRouteMsg(s, 0x1001, 0x3003, 5, 2, 0, 0, 0, data(272 + 1 - 5), SN_RT_USER), ROK);
    EXPECT_EQ(snRouteMsg(s, 0x1001, 0x3003, 5, 2, 0, 0, 0, data(272 + 2 - 5), SN_RT_USER),
              RFAILED);
    ASSERT_EQ(sent.size(), 1u);
    U32 drops = 0;
    for (S16 n = 0; n < 4; n++)
        drops += snLnkLstPtr[n]->sts.txDrop;
    EXPECT_EQ(drops, 1u);
    EXPECT_EQ(alarms(SN_ALRM_INVDATA), 1);
}

TEST_F(SnRoute, AnsiTransitLeavesWithItsSlsRotated)
{
    build(SN_LT_ANSI, SN_DPC24);
    snCp.spCfg.typeSP = 1; // a transfer point
    ASSERT_EQ(receive(snLnkLstPtr[0], 0x2002, 0x3003, 5, 1), ROK);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GT(sent[0].msu.size(), 7u);
    EXPECT_EQ(sent[0].msu[7], 16);
    EXPECT_EQ(snRteInstCp.dpc.curCnt, 32);
}

TEST_F(SnRoute, EndPointDropsForeignTransitAndCountsIt)
{
    build();
    snCp.spCfg.typeSP = 0;
    EXPECT_EQ(receive(snLnkLstPtr[0], 0x2002, 0x3003, 5, 1), RFAILED);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(snCp.sts.msuDropRteErr, 1u);
    // no route at all
    EXPECT_EQ(receive(snLnkLstPtr[0], 0x2002, 0x0777, 5, 1), RFAILED);
    EXPECT_EQ(snCp.sts.msuDropRteErr, 2u);
}

TEST_F(SnRoute, DeliveryToTheBoundUser)
{
    build();
    bindSap();
    ASSERT_EQ(receive(snLnkLstPtr[1], 0x3003, 0x1001, 5, 9), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.event, EVTSNTUDATIND);
    // suId, OPC, DPC, SIO rebuilt, SLS, the user part
    EXPECT_EQ(rec.posts[0].content, (Bytes{0x00, 0x0B, 0, 0, 0x30, 0x03, 0, 0, 0x10, 0x01, 0x85,
                                           0x09, 0x00, 0x01, 0x02}));
}

TEST_F(SnRoute, UpuCauseZeroTwoAndNone)
{
    build();
    // no user of service indicator 5: cause 0 (unknown)
    EXPECT_EQ(receive(snLnkLstPtr[1], 0x3003, 0x1001, 5, 0), RFAILED);
    ASSERT_EQ(sent.size(), 1u);
    Bytes upu = sent[0].msu;
    ASSERT_EQ(upu.size(), 9u);
    EXPECT_EQ(upu[0] & 0x0F, SN_SI_SNM);
    EXPECT_EQ(upu[5], SN_UPU);
    EXPECT_EQ(upu[8], 0x05); // identity 5, cause 0
    EXPECT_EQ(snCp.sts.usrUnavailTx, 1u);
    // the user is configured for 5 but not bound: cause 2 (inaccessible)
    snSapLstPtr[0]->srvInfo = 0x85;
    EXPECT_EQ(receive(snLnkLstPtr[1], 0x3003, 0x1001, 5, 0), RFAILED);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].msu[8], 0x25);
    // none at all with disableUPU
    snCp.spCfg.disableUPU = 1;
    EXPECT_EQ(receive(snLnkLstPtr[1], 0x3003, 0x1001, 5, 0), RFAILED);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(snCp.sts.usrUnavailTx, 3u);
}

TEST_F(SnRoute, LoopbackGoesBackWithTheAddressesExchanged)
{
    build();
    ASSERT_EQ(receive(snLnkLstPtr[1], 0x3003, 0x1001, SN_SI_LOOP, 2), ROK);
    ASSERT_EQ(sent.size(), 1u);
    // DPC 0x3003, OPC 0x1001 now, SLS 2, the same user part
    EXPECT_EQ(sent[0].msu, (Bytes{0x88, 0x03, 0x70, 0x00, 0x24, 0x00, 0x01, 0x02}));
    // one that names our own point code as its originator is not looped for ever
    EXPECT_EQ(receive(snLnkLstPtr[1], 0x1001, 0x1001, SN_SI_LOOP, 2), RFAILED);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(SnRoute, BindTellsTheUserItsReachableDestinations)
{
    build();
    rte->state = 0; // inaccessible: no resume
    snCp.haState = SN_HA_STANDALONE;
    Pst q{};
    q.srcEnt = 20;
    q.srcInst = 1;
    SnUiSntBndReq(&q, 11, 0, 0x85);
    EXPECT_EQ(rec.posts.size(), 2u) << "confirm and run state only";
    rec.posts.clear();
    rte->state = 1;
    snCp.haState = SN_HA_STANDALONE;
    Pst p{};
    p.srcEnt = 20;
    p.srcInst = 1;
    SnUiSntBndReq(&p, 11, 0, 0x85);
    std::vector<Bytes> resumes;
    for (auto &r : rec.posts)
        if (r.pst.event == EVTSNTSTAIND && r.content[7] == SN_STA_RESUME)
            resumes.push_back(r.content);
    ASSERT_EQ(resumes.size(), 1u);
    // suId, DPC 0x3003, status 2, prior 0, OPC spCode1
    EXPECT_EQ(resumes[0], (Bytes{0x00, 0x0B, 0, 0, 0x30, 0x03, 0, 2, 0, 0, 0, 0x10, 0x01}));
    EXPECT_EQ(alarms(SN_ALRM_RESUME), 0);
    rec.posts.clear();
    snGenerateAllResumes();
    EXPECT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(alarms(SN_ALRM_RESUME), 1);
}

} // namespace
