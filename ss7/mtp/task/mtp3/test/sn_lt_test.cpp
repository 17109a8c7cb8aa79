// Links into service through the link test: the SLTM with the link's SLC and pattern, the SLTA
// that puts the link in service (route accessible, the user resumed once), the SLTAs that do
// not (shorter pattern, wrong point code, wrong SLC), maxSLTtry, T34's repeated test, the SLTA
// answering an SLTM, the Japanese link in service without a test, and the route test.

#include "sn_svc_fixture.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_lt.h"
#include "mtp3/sn_mgmt_ctl.h"
#include "mtp3/sn_src.h"
#include "mtp3/sn_li.h"
#include "mtp3/sn_ui.h"
#include "ss7/snt.h"

#include <cstring>

namespace {

using sntest::Decoded;

class SnLt : public sntest::SnSvc {};

TEST_F(SnLt, TwoLinksComeIntoServiceThroughSlta)
{
    ASSERT_NO_FATAL_FAILURE(build(2));
    connect(0);
    auto sltm = sentOf(SN_SI_TST, SN_SLTM, 0);
    ASSERT_EQ(sltm.size(), 1u);
    EXPECT_EQ(sltm[0].h.opc, 0x1001u);
    EXPECT_EQ(sltm[0].h.dpc, 0x2002u);
    EXPECT_EQ(sltm[0].h.sls, snLnkLstPtr[0]->lnkTstSLC);
    EXPECT_EQ(sltm[0].p.sigLnkTst.len, 4);
    EXPECT_EQ(memcmp(sltm[0].p.sigLnkTst.tst, snLnkLstPtr[0]->tst, 4), 0);
    EXPECT_EQ(snLnkLstPtr[0]->state, LNK_ACTIVATING);
    EXPECT_EQ(adjRoute()->state, 0);

    const U8 *pat = snLnkLstPtr[0]->tst;
    slta(0, pat, 4);
    EXPECT_TRUE(printed("Setting link 0 ACTIVE from SLTA"));
    EXPECT_EQ(snLnkLstPtr[0]->state, LNK_ACTIVE);
    EXPECT_EQ(set1()->state, 0);
    EXPECT_EQ(adjRoute()->state, 1);
    EXPECT_EQ(snLnkLstPtr[0]->sts.sltaRx, 1u);
    auto st = statuses();
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].adr, 0x2002u);
    EXPECT_EQ(st[0].status, SN_STA_RESUME);
    // the route counts what was sent toward it
    EXPECT_EQ(adjRoute()->sts.msuTx, 1u);
    EXPECT_GT(adjRoute()->sts.sifOctTx, 4u);

    // the second link takes its share; no second resume
    rec.posts.clear();
    bringUp(1);
    EXPECT_TRUE(printed("Setting link 1 ACTIVE from SLTA"));
    EXPECT_EQ(snLnkLstPtr[1]->state, LNK_ACTIVE);
    EXPECT_TRUE(statuses().empty());
    SetNmbActLnks(set1());
    EXPECT_EQ(set1()->nmbActLnks, 2);
}

TEST_F(SnLt, WrongSltaRepeatsTheSltmWhileT32Runs)
{
    struct Case {
        const char *name;
        U8 len;
        Dpc opc;
        U8 sls;
        const char *text;
    } cases[] = {
        {"shorter pattern", 3, 0x2002, 0xFF, nullptr},
        {"other point code", 4, 0x2003, 0xFF, "SNT msg dropped, bad point code (0x2003)"},
        {"other SLC", 4, 0x2002, 9, "SNT msg dropped, bad SLC value (9)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(build(1));
        connect(0);
        reqs.clear();
        slta(0, snLnkLstPtr[0]->tst, c.len, c.opc, c.sls);
        EXPECT_EQ(sentOf(SN_SI_TST, SN_SLTM).size(), 1u);
        EXPECT_EQ(snLnkLstPtr[0]->state, LNK_ACTIVATING);
        if (c.text != nullptr) {
            EXPECT_TRUE(printed(c.text));
        }
        EXPECT_FALSE(printed("ACTIVE from SLTA"));
    }
}

TEST_F(SnLt, MaxSltTryThreeSendsThreeThenDeactivates)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    connect(0);
    tick(4 * 5);
    EXPECT_EQ(sentOf(SN_SI_TST, SN_SLTM).size(), 3u);
    EXPECT_TRUE(printed("Deactivating link 0 due to MaxSLTRetries!"));
    bool disc = false;
    for (auto &r : reqs)
        disc |= r.kind == 'd' && r.arg == 13;
    EXPECT_TRUE(disc);
}

TEST_F(SnLt, T34RepeatsTheTestAndAMissingAnswerTakesTheLinkDown)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    bringUp(0);
    reqs.clear();
    tick(31);
    ASSERT_EQ(sentOf(SN_SI_TST, SN_SLTM).size(), 1u);
    EXPECT_EQ(snLnkLstPtr[0]->t34Cnt, 1);
    slta(0, snLnkLstPtr[0]->tst, 4);
    EXPECT_EQ(snLnkLstPtr[0]->t34Cnt, 0);
    EXPECT_EQ(snLnkLstPtr[0]->state, LNK_ACTIVE);
    // next period unanswered: T32 repeats it until maxSLTtry, then the link is deactivated
    reqs.clear();
    tick(31 + 4 * 4);
    EXPECT_EQ(sentOf(SN_SI_TST, SN_SLTM).size(), 3u);
    EXPECT_TRUE(printed("Deactivating link 0 due to MaxSLTRetries!"));
    EXPECT_EQ(snLnkLstPtr[0]->discInd, 1);
}

TEST_F(SnLt, SltmIsAnsweredWithItsPatternAndSls)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1));
    bringUp(0);
    reqs.clear();
    AllPdus p{};
    p.sigLnkTst.len = 3;
    p.sigLnkTst.tst[0] = 7;
    p.sigLnkTst.tst[1] = 8;
    p.sigLnkTst.tst[2] = 9;
    fromAdj(0, 0x2002, 0x1001, SN_SI_TST, snLnkLstPtr[0]->lnkTstSLC, SN_SLTM, p);
    auto a = sentOf(SN_SI_TST, SN_SLTA);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].h.dpc, 0x2002u);
    EXPECT_EQ(a[0].h.sls, snLnkLstPtr[0]->lnkTstSLC);
    EXPECT_EQ(a[0].p.sigLnkTst.len, 3);
    EXPECT_EQ(a[0].p.sigLnkTst.tst[2], 9);
    EXPECT_EQ(snLnkLstPtr[0]->sts.sltmRx, 1u);
    // an unknown test code is reported and dropped
    fromAdj(0, 0x2002, 0x1001, SN_SI_TST, snLnkLstPtr[0]->lnkTstSLC, SN_SLTA, p);
    EXPECT_EQ(snLnkLstPtr[0]->state, LNK_ACTIVE);
}

TEST_F(SnLt, AnsiLinkTestOnServiceIndicatorTwoWithTheSlcInTheBody)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1, SN_LT_ANSI, SN_DPC24));
    snLnkLstPtr[0]->lnkTstSLC = 5;
    connect(0);
    auto sltm = sentOf(SN_SI_TSTA, SN_SLTM, 0);
    ASSERT_EQ(sltm.size(), 1u);
    EXPECT_EQ(sltm[0].p.sigLnkTst.slc, 5);
    EXPECT_EQ(sltm[0].h.sls, 5);
    // the SLC checked in the body: another one is dropped, the right one puts the link in service
    AllPdus p{};
    p.sigLnkTst.slc = 4;
    p.sigLnkTst.len = 4;
    memcpy(p.sigLnkTst.tst, snLnkLstPtr[0]->tst, 4);
    fromAdj(0, 0x2002, 0x1001, SN_SI_TSTA, 5, SN_SLTA, p);
    EXPECT_TRUE(printed("SNT msg dropped, bad SLC value (4)"));
    EXPECT_EQ(snLnkLstPtr[0]->state, LNK_ACTIVATING);
    p.sigLnkTst.slc = 5;
    fromAdj(0, 0x2002, 0x1001, SN_SI_TSTA, 5, SN_SLTA, p);
    EXPECT_TRUE(printed("Setting link 0 ACTIVE from SLTA"));
    EXPECT_EQ(adjRoute()->state, 1);
}

TEST_F(SnLt, JapaneseLinkInServiceWithoutTest)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1, SN_LT_JAPAN, SN_DPC16));
    connect(0);
    EXPECT_TRUE(sentOf(SN_SI_TST, 0xFF).empty());
    EXPECT_TRUE(printed("Setting link 0 ACTIVE from LINK_CONNECT"));
    EXPECT_EQ(adjRoute()->state, 1);
    EXPECT_EQ(statuses().size(), 1u);
}

TEST_F(SnLt, RouteTestAndItsAnswers)
{
    struct Usn {
        Dpc dpc;
        U8 code;
    } usn[] = {{0x1002, 20}, {0x1021, 36}, {0x5001, 52}};
    for (const Usn &u : usn)
        EXPECT_EQ(snUsnCode(0x1001, u.dpc), u.code) << std::hex << u.dpc;

    ASSERT_NO_FATAL_FAILURE(build(1, 1, SN_LT_JAPAN, SN_DPC16));
    SnRteCb *r = adjRoute();
    // not routable yet: the send failure, no test under way and no timer
    EXPECT_EQ(snSendSRT(r, 0x2002), SN_SRT_SEND_FAIL);
    EXPECT_EQ(srtActive, 0);
    EXPECT_EQ(r->timer[0].tmrEvnt, CMFAM_TMR_FREE);
    EXPECT_EQ(snSendSRT(r, 0x2002 | 1u << 29), SN_SRT_SEND_FAIL); // link 0 not in service
    EXPECT_EQ(snSendSRT(r, 0x2002 | 1u << 31), SN_SRT_NO_LINK);
    connect(0);
    reqs.clear();
    ASSERT_EQ(snSendSRT(r, 0x2002), ROK);
    EXPECT_EQ(srtActive, 1);
    auto srt = sentOf(SN_SI_TST, SN_SRT);
    ASSERT_EQ(srt.size(), 1u);
    EXPECT_EQ(srt[0].p.sigLnkTst.tst[0], 0x11);
    EXPECT_EQ(srt[0].p.sigLnkTst.tst[1], 0x77);
    AllPdus a{};
    a.sigLnkTst = srt[0].p.sigLnkTst;
    fromAdj(0, 0x2002, 0x1001, SN_SI_TST, 0, SN_SRA, a);
    EXPECT_TRUE(printed("Successful SRA message from 0x2002"));
    EXPECT_EQ(srtActive, 0);
    fromAdj(0, 0x2002, 0x1001, SN_SI_TST, 0, SN_SRA, a);
    EXPECT_TRUE(printed("Unexpected SRA message from 0x2002"));
    // a USN ends a test as well; TSRT ends one that is never answered
    ASSERT_EQ(snSendSRT(r, 0x2002 | 1u << 29), ROK);
    AllPdus n{};
    n.xfer.count = 1;
    n.xfer.dest[0] = 0x3003;
    fromAdj(0, 0x2002, 0x1001, SN_SI_TST, 0, SN_USN2, n);
    EXPECT_TRUE(printed("USN msg (0x24) from 0x2002"));
    ASSERT_EQ(snSendSRT(r, 0x2002), ROK);
    tick(101);
    EXPECT_EQ(srtActive, 0);
    // an SRT from the other end is answered with its pattern
    reqs.clear();
    fromAdj(0, 0x2002, 0x1001, SN_SI_TST, snLnkLstPtr[0]->lnkTstSLC, SN_SRT, a);
    EXPECT_EQ(sentOf(SN_SI_TST, SN_SRA).size(), 1u);
}

// The layer manager's route test: the route found by the low 24 bits, the upper bits passed on
// to choose the link (bit 29, number in bits 24-28) or the link set (bit 31, bit 30 + 1).
TEST_F(SnLt, RouteTestControlLeavesOnTheNamedLinkOrLinkSet)
{
    ASSERT_NO_FATAL_FAILURE(build(1, 1, SN_LT_JAPAN, SN_DPC16));
    connect(0);
    auto srt = [&](U32 dpc) {
        SnMngmt m = req(STROUT);
        m.hdr.msgType = TCNTRL;
        m.t.cntrl.action = SN_AC_SRT;
        m.t.cntrl.subAction = SN_SA_ELMNT;
        m.t.cntrl.dpc = dpc;
        reqs.clear();
        S16 r = SnMiLsnCntrlReq(nullptr, &m);
        srtActive = 0;
        return r;
    };
    struct Case {
        const char *what;
        U32 dpc;
        S16 result;
        size_t sent;
    } cases[] = {
        {"routed", 0x2002, ROK, 1},
        {"on link 0", 0x2002 | 1u << 29, ROK, 1},
        {"on link 3, not configured", 0x2002 | 1u << 29 | 3u << 24, SN_SRT_SEND_FAIL, 0},
        {"on link set 1", 0x2002 | 1u << 31, ROK, 1},
        {"on link set 2, without links", 0x2002 | 1u << 31 | 1u << 30, SN_SRT_NO_LINK, 0},
        {"no route to 0x3003", 0x3003 | 1u << 29, SN_NO_ROUT, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(srt(c.dpc), c.result) << c.what;
        EXPECT_EQ(sentOf(SN_SI_TST, SN_SRT).size(), c.sent) << c.what;
    }
}

} // namespace

namespace {

// Two signalling points of one MTP3 on two links that face each other (as a board whose ports
// are looped): user data to the other point come back to the user with their label.
class SnLoop : public sntest::SnSvc {};

TEST_F(SnLoop, UserDataAcrossLoopedLinks)
{
    ASSERT_EQ(cfg(gen()), SN_OK);
    for (int i = 0; i < 2; i++) {
        Dpc own = i == 0 ? 0x1001 : 0x2002, adj = i == 0 ? 0x2002 : 0x1001;
        SnMngmt d = dlsap(static_cast<S16>(i), static_cast<U16>(i + 1), 0, SN_LT_ITU);
        d.t.cfg.dlSap.opc = own;
        d.t.cfg.dlSap.adjDpc = adj;
        d.t.cfg.dlSap.lnkTstSLC = 0;
        ASSERT_EQ(cfg(d), SN_OK);
        SnMngmt s = lnkset(static_cast<U16>(i + 1), {{static_cast<U16>(i + 1), 0}}, own);
        s.t.cfg.lnkSet.adjDpc = adj;
        ASSERT_EQ(cfg(s), SN_OK);
        SnMngmt r = rout(adj, static_cast<U16>(i + 1), SN_DIR_REMOTE, own);
        r.t.cfg.rout.rteToAdjSp = 1;
        ASSERT_EQ(cfg(r), SN_OK);
    }
    ASSERT_EQ(cfg(rout(0x1001, 11, SN_DIR_LOCAL, 0x1001)), SN_OK);
    ASSERT_EQ(cfg(rout(0x2002, 12, SN_DIR_LOCAL, 0x1001)), SN_OK);
    ASSERT_EQ(cfg(nsap(0)), SN_OK);
    Pst p{};
    p.srcEnt = 20;
    p.srcInst = 1;
    SnUiSntBndReq(&p, 11, 0, 0x85);
    // both links in service, each SLTA answered by the other link's own machine
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 2; i++)
            if (snLnkLstPtr[i]->state != LNK_ACTIVE)
                connect(i);
        size_t n = reqs.size();
        for (size_t k = 0; k < n; k++) {
            sntest::Req r = reqs[k];
            if (r.kind != 'x')
                continue;
            Buffer *m = nullptr;
            ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
            SAddPstMsgMult(r.msu.data(), static_cast<MsgLen>(r.msu.size()), m);
            SnLiSdtDatInd(nullptr, static_cast<SuId>(1 - r.spId), m);
        }
        reqs.erase(reqs.begin(), reqs.begin() + static_cast<long>(n));
    }
    ASSERT_EQ(snLnkLstPtr[0]->state, LNK_ACTIVE);
    ASSERT_EQ(snLnkLstPtr[1]->state, LNK_ACTIVE);
    rec.posts.clear();
    reqs.clear();
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    for (U8 o : {0x51, 0, 1})
        SAddPstMsg(o, m);
    SnSapCb *sap = snSapLstPtr[0];
    ASSERT_EQ(SnUiSntUDatReq(&sap->pst, 0, 0xFFFF, 0x2002, 0x85, 3, 0, m), ROK);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].spId, 0);
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    SAddPstMsgMult(reqs[0].msu.data(), static_cast<MsgLen>(reqs[0].msu.size()), m);
    SnLiSdtDatInd(nullptr, 1, m);
    bool got = false;
    for (const auto &post : rec.posts)
        got |= post.pst.event == EVTSNTUDATIND;
    EXPECT_TRUE(got);
}

} // namespace
