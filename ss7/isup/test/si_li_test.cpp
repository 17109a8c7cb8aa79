// The lower interface: a user binds through its network SAP, a stand-in entity 21 (frames on the
// layer's mailbox, packed with the common SNT packers) confirms, reports statuses and hands in
// ISUP messages; what the layer sends to it and to the user is read back.
#include "si_con.h"
#include "si_lifixture.h"

#include <cstring>

namespace sitest {
namespace {

SiAllPdus back; // large: kept off the test's stack

using SiLi = SiLiTest;

TEST_F(SiLi, BindConfirmReachesUserWithRole)
{
    siRunState = 1;
    bind();
    std::vector<Answer> a = answers();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].event, SI_IND_BNDCFM);
    EXPECT_EQ(a[1].event, SI_IND_STAIND);
    EXPECT_EQ(cbMLstPtr[0]->state, 1);
    EXPECT_EQ(siSapLstPtr[0]->state, 1);
    EXPECT_EQ(siSapLstPtr[0]->mateId, 0);
    EXPECT_EQ(cbMLstPtr[0]->mateId, 0);
    EXPECT_EQ(siSapLstPtr[0]->suId, 3);
    EXPECT_EQ(alarms(0x4900 + 84), 1);
}

TEST_F(SiLi, BindErrors)
{
    EXPECT_EQ(SiUiSitBndReq(&user, 3, 5), RFAILED);
    EXPECT_EQ(logs("SiUiSitBndReq() Failed, invalid spId"), 1);
    EXPECT_EQ(SiLiSntBndCfm(&user, 9, 0), ROK);
    EXPECT_EQ(logs("SiLiSntBndCfm() Failed, invalid suId"), 1);
    // statuses and messages on an unbound SAP are refused
    status(1);
    EXPECT_EQ(logs("SiLiSntStaInd() Failed, invalid suId"), 1);
    message({1, 0, 0x34, 0});
    toMtp3();
    EXPECT_EQ(logs("SiLiSntUDatInd() Failed, invalid suId"), 1);
}

// Entity 21 unbinds a network SAP whose configuration changed: the SAP binds again as it was
// and its user stays bound with its queue (no second bind confirm); an unbind confirm for a SAP
// that is not bound, or too short, sends nothing; no buffer is kept.
TEST_F(SiLi, UnbindConfirmBindsTheNetworkSapAgain)
{
    addCirs({1});
    bind();
    answers();
    const Route queue = siSapLstPtr[0]->pst.route;
    const struct {
        const char *name;
        Bytes content; // suId, spId
        size_t binds;
    } cases[] = {
        {"its own network SAP", {0x00, 0x00, 0x00, 0x07}, 1},
        {"no such network SAP", {0x00, 0x05, 0x00, 0x07}, 0},
        {"short", {0x00}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        U32 free0 = ssDefPoolFree();
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(c.content.data(), static_cast<MsgLen>(c.content.size()), m);
        Pst pst = fromMtp3();
        pst.srcEnt = ENTSN;
        pst.event = SI_EV_UBNDCFM;
        siActvTskNew(&pst, m);
        std::vector<Post> p = toMtp3();
        ASSERT_EQ(p.size(), c.binds);
        if (c.binds == 1) {
            EXPECT_EQ(p[0].event, EVTSNTBNDREQ);
            EXPECT_EQ(p[0].data, (Bytes{2 << 6 | 5, 0, 7, 0, 0})); // as the first bind
            EXPECT_EQ(cbMLstPtr[0]->state, 2);
            Pst b = fromMtp3();
            cmPkSntBndCfm(&b, 0, 0);
            EXPECT_TRUE(toMtp3().empty());
            EXPECT_TRUE(answers().empty());
        }
        EXPECT_EQ(cbMLstPtr[0]->state, 1);
        EXPECT_EQ(siSapLstPtr[0]->state, 1);
        EXPECT_EQ(siSapLstPtr[0]->pst.route, queue);
        EXPECT_EQ(ssDefPoolFree(), free0);
    }
    EXPECT_EQ(logs("SiLiSntUBndCfm() Failed, invalid suId"), 1);
    // the SAP carries statuses again, to the user as before
    status(2);
    EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{{1, 40, 0}}));
}

TEST_F(SiLi, CircuitRangesPerRun)
{
    addCirs({1, 2, 3, 5, 7, 8});
    bind();
    answers();
    struct Case {
        Status st;
        int ev;
    } cases[] = {{1, 39}, {2, 40}, {3, 43}, {7, 44}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.st);
        status(c.st);
        EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{
                                 {1, c.ev, 2}, {5, c.ev, 0}, {7, c.ev, 1}}));
    }
    EXPECT_EQ(siFindCirById(5)->flwCntrl, FALSE);
    status(1);
    EXPECT_EQ(siFindCirById(5)->flwCntrl, TRUE);
    bool t41 = false; // the pause timer runs while the destination is paused
    for (const CmTimer &t : siFindCirById(5)->timers)
        t41 = t41 || t.tmrEvnt == 41;
    EXPECT_TRUE(t41);
    status(3);
    EXPECT_EQ(siFindCirById(7)->congest, TRUE);
    answers();
    // restart statuses are ignored without a log, an unknown one is logged with alarm 63
    clearAlarms();
    status(5);
    EXPECT_TRUE(staInds().empty());
    EXPECT_EQ(ssfake::board().alarms.size(), 0u);
    status(11);
    EXPECT_EQ(logs("unknown status"), 1);
    EXPECT_EQ(alarms(0x4900 + 63), 1);
}

TEST_F(SiLi, LongDestinationSplitsAt256)
{
    restart(SI_SW_ITU97, "ITU97", 400);
    for (U32 id = 1; id <= 300; id++)
        addCir(id, id);
    bind();
    answers();
    status(1);
    EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{{1, 39, 255}, {257, 39, 43}}));
}

TEST_F(SiLi, RoleStatuses)
{
    bind();
    answers();
    struct Case {
        Status st;
        U8 run;
        int ev;
    } cases[] = {{8, 1, 49}, {9, 2, 48}, {10, 3, 50}};
    for (const Case &c : cases) {
        status(c.st);
        EXPECT_EQ(siRunState, c.run);
        EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{{3, c.ev, -1}}));
    }
}

TEST_F(SiLi, ReceivePath)
{
    addCirs({1});
    bind();
    answers();
    clearAlarms();
    // two octets: dropped without a log
    size_t before = ssfake::board().alarms.size();
    message({1, 1});
    EXPECT_TRUE(toMtp3().empty());
    EXPECT_EQ(ssfake::board().alarms.size(), before);
    // UPT on a configured circuit (CIC 0x101) is answered with UPA
    message({0x01, 0x01, 0x34, 0x00});
    std::vector<Post> p = toMtp3();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].event, EVTSNTUDATREQ);
    ASSERT_GE(p[0].data.size(), 15u);
    // spId, OPC, DPC, SIO, SLS, priority, then CIC and message type
    EXPECT_EQ(Bytes(p[0].data.begin(), p[0].data.begin() + 15),
              (Bytes{0, 7, 0, 0, 0, kOwn, 0, 0, 0, kFar, 3 << 6 | 5, 9, p[0].data[12], 0x01,
                     0x01}));
    EXPECT_EQ(p[0].data[15], 0x35);
    // an IAM for a CIC that is not configured: UCIC (ituUCICs) and alarm 50 with the CIC
    message({0x34, 0x12, 0x01, 0, 0, 0, 0, 0, 0});
    p = toMtp3();
    ASSERT_EQ(p.size(), 1u);
    ASSERT_GE(p[0].data.size(), 16u);
    EXPECT_EQ(p[0].data[10], 2 << 6 | 5); // the SAP's own SIO
    EXPECT_EQ(Bytes(p[0].data.begin() + 13, p[0].data.begin() + 16), (Bytes{0x34, 0x12, 0x2E}));
    EXPECT_EQ(alarms(0x4900 + 50), 1);
    // a message type the variant does not know, on a configured circuit: a confusion with cause
    // 97 and the type as its diagnostic
    message({0x01, 0x01, 0xFE, 0x00});
    p = toMtp3();
    ASSERT_EQ(p.size(), 1u);
    ASSERT_GE(p[0].data.size(), 16u);
    EXPECT_EQ(Bytes(p[0].data.begin() + 13, p[0].data.begin() + 16), (Bytes{0x01, 0x01, 0x2F}));
    // pointers, then the cause indicators: location 0, cause 97, diagnostic 0xFE
    EXPECT_EQ(Bytes(p[0].data.begin() + 13, p[0].data.end()),
              (Bytes{0x01, 0x01, 0x2F, 0x02, 0x00, 0x03, 0x80, 0xE1, 0xFE}));
    // UCIC and CFN for unconfigured CICs are dropped silently
    message({0x34, 0x12, 0x2E});
    message({0x34, 0x12, 0x2F, 0});
    EXPECT_TRUE(toMtp3().empty());
}

TEST_F(SiLi, RemoteUserUnavailableAndBack)
{
    addCirs({1, 2});
    bind();
    answers();
    status(4);
    EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{{1, 41, 1}}));
    EXPECT_TRUE(siFindCirById(2)->rmtUsrUnav);
    status(4); // already marked: no indication again
    EXPECT_TRUE(staInds().empty());
    message({0x01, 0x01, 0x34, 0x00});
    toMtp3();
    EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{{1, 42, 1}}));
    EXPECT_FALSE(siFindCirById(2)->rmtUsrUnav);
    EXPECT_EQ(alarms(0x4900 + 59), 1);
}

// With remote-user supervision on, a resume tests a remotely unavailable destination once with a
// UPT on its first circuit and starts T4 there.
TEST_F(SiLi, ResumeTestsTheRemoteUser)
{
    siCp.genCfg.rmtUsrUnavl = 1;
    addCirs({1, 2});
    siFindCirById(1)->cfg.cirTmr[0] = SiTmrCfg{1, 0, 30}; // t4
    bind();
    status(4);
    answers();
    std::vector<Post> p = status(2);
    ASSERT_EQ(p.size(), 1u);
    ASSERT_GE(p[0].data.size(), 16u);
    EXPECT_EQ(p[0].data[10], 3 << 6 | 5);
    EXPECT_EQ(Bytes(p[0].data.begin() + 13, p[0].data.begin() + 16), (Bytes{0x01, 0x01, 0x34}));
    bool t4 = false;
    for (const CmTimer &t : siFindCirById(1)->timers)
        t4 = t4 || t.tmrEvnt == 4;
    EXPECT_TRUE(t4);
    EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{{1, 40, 1}}));
}

// Blocking unanswered: T12 repeats the BLO at its own period until T13 first fires; then T13
// alone runs, repeats it and raises alarm 20. While rstTmr is set an expiry only runs again.
TEST_F(SiLi, BlockingRepeatedByT12ThenT13)
{
    addCirs({1});
    bind();
    answers();
    SiCirCb *cir = siFindCirById(1);
    cir->cfg.cirTmr[1] = SiTmrCfg{1, 0, 5};  // t12
    cir->cfg.cirTmr[2] = SiTmrCfg{1, 0, 12}; // t13
    siStartCirTmr(12, cir);
    siStartCirTmr(13, cir);
    clearAlarms();
    std::vector<int> blo; // ticks that sent a BLO
    int alarmAt = 0;
    for (int tick = 1; tick <= 30; tick++) {
        siPrcCirTq();
        for (const Post &p : toMtp3())
            if (p.data.size() > 15 && p.data[15] == 0x13)
                blo.push_back(tick);
        if (alarmAt == 0 && alarms(0x4900 + 20) > 0)
            alarmAt = tick;
    }
    // a timer started between ticks expires on the tick after its value: T12 at 6 and 12, T13
    // at 13 (T12 stopped), then T13 alone at 26
    EXPECT_EQ(blo, (std::vector<int>{6, 12, 13, 26}));
    EXPECT_EQ(alarmAt, 13);
    EXPECT_EQ(alarms(0x4900 + 20), 2);
    siStopCirTmrs(cir);
    siCp.rstTmr = TRUE;
    siStartCirTmr(13, cir);
    clearAlarms();
    for (int tick = 1; tick <= 13; tick++)
        siPrcCirTq();
    EXPECT_TRUE(toMtp3().empty());
    EXPECT_EQ(alarms(0x4900 + 20), 0);
    bool t13 = false;
    for (const CmTimer &t : cir->timers)
        t13 = t13 || t.tmrEvnt == 13;
    EXPECT_TRUE(t13);
    siCp.rstTmr = FALSE;
}

// A group reset unanswered is repeated at each T22 expiry, twice in the ANSI variants; an
// unanswered group query ends its group at T28.
TEST_F(SiLi, GroupTimers)
{
    struct Case {
        S16 sw;
        const char *db;
        int copies;
    } cases[] = {{SI_SW_ITU97, "ITU97", 1}, {SI_SW_ANSI92, "ANSI92", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        restart(c.sw, c.db);
        addCir(1, 0x101);
        bind();
        answers();
        siCp.genCfg.cirGrTmr[4] = SiTmrCfg{1, 0, 3}; // t22
        siCp.genCfg.cirGrTmr[6] = SiTmrCfg{1, 0, 3}; // t28
        SiGrpKey k{};
        k.cic = 0x101;
        k.dpc = kFar;
        k.opc = kOwn;
        SiCirGrp *g = siAddGrp(&k);
        ASSERT_NE(g, nullptr);
        g->cir = siFindCirById(1);
        g->rangStat.eh.pres = 1;
        g->rangStat.range.pres = 1;
        g->rangStat.range.val = 5;
        siStartCirGrTmr(22, g);
        int grs = 0;
        for (int tick = 1; tick <= 4; tick++) {
            siPrcCirGrpTq();
            for (const Post &p : toMtp3())
                grs += p.data.size() > 15 && p.data[15] == 0x17;
        }
        EXPECT_EQ(grs, c.copies);
        siStopCirGrTmr(g, 255);
        siStartCirGrTmr(28, g);
        for (int tick = 1; tick <= 4; tick++)
            siPrcCirGrpTq();
        EXPECT_EQ(siFindGrp(&k), nullptr);
        EXPECT_EQ(logs("No response to CQM for CIC->"), 1);
    }
}

// Only selector 0 of the network SAP delivers; 1 reaches the packer, which refuses it, 2 the stub
// that logs, and anything above 2 never indexes the tables. Every refused message is released
// (the fixture counts frames left behind).
TEST_F(SiLi, SenderSelectors)
{
    struct Case {
        Selector sel;
        size_t posts;
        const char *log; // null: none
    } cases[] = {{0, 1, nullptr}, {1, 0, nullptr}, {2, 0, "PtLiSntUDatReq() called"},
                 {3, 0, nullptr}, {200, 0, nullptr}};
    SiCb *n = cbMLstPtr[0];
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.sel));
        n->pst.selector = c.sel;
        clearAlarms();
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        const Data msg[] = {0x01, 0x01, 0x34, 0x00};
        SAddPstMsgMult(msg, sizeof msg, m);
        siSndMsg(n, m, 0, kFar, 1, TRUE, 0);
        std::vector<Post> p = toMtp3();
        EXPECT_EQ(p.size(), c.posts);
        if (c.posts != 0) {
            EXPECT_EQ(Bytes(p[0].data.begin() + 2, p[0].data.begin() + 6), (Bytes{0, 0, 0, kOwn}));
        }
        if (c.log != nullptr) {
            EXPECT_EQ(logs(c.log), 1);
        }
        n->pst.selector = c.sel;
        ASSERT_EQ(SiLiSntBndReq(&n->pst, 0, 7, 0x85), ROK);
        EXPECT_EQ(toMtp3().size(), c.posts);
    }
    n->pst.selector = 0;
}

// A CQM for a first CIC that is not configured is answered with the state of each CIC of its
// range (read back with the codec), and dropped beyond the largest range.
TEST_F(SiLi, QueryForUnconfiguredCics)
{
    addCirs({2}); // CIC 0x102 configured, idle
    bind();
    answers();
    message({0x01, 0x01, 0x2A, 0x01, 0x01, 0x02}); // CQM CICs 0x101-0x103
    std::vector<Post> p = toMtp3();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].data[10], 2 << 6 | 5);
    Bytes msg(p[0].data.begin() + 15, p[0].data.end());
    // the CQR decoded with the SAP's own codec context
    Buffer *mb = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &mb), ROK);
    SAddPstMsgMult(msg.data(), static_cast<MsgLen>(msg.size()), mb);
    MfMsgCtl &c = cbMLstPtr[0]->mfMsgCtl;
    SiPduHdr h{};
    mfReinitMsgCtl(&c);
    c.mp = mb;
    c.dstPdu = &h;
    c.decode = 1;
    c.encode = 0;
    c.validate = 1;
    c.firstPass = 1;
    ASSERT_EQ(mfDecPduHdr(&c), MFROK);
    EXPECT_EQ(c.msgIdx, 35);
    memset(&back, 0, sizeof back);
    c.dstPdu = &back;
    ASSERT_EQ(mfDecPdu(&c), MFROK);
    SPutMsg(mb);
    EXPECT_EQ(back.m.cirGrpQryRes.rangStat.range.val, 2);
    const SiTknStr &st = back.m.cirGrpQryRes.cirSteInd.cirSteInd;
    EXPECT_EQ(Bytes(st.val, st.val + st.len), (Bytes{3, 12, 3}));
    // range 40 is beyond the limit: dropped after the print
    message({0x01, 0x01, 0x2A, 0x01, 0x01, 40});
    EXPECT_TRUE(toMtp3().empty());
}

// A message for a CIC that is not configured, by variant: what is answered and alarmed.
TEST_F(SiLi, UnconfiguredCicByVariant)
{
    struct Case {
        S16 sw;
        const char *db;
        Bytes msg;
        int answers;   // messages sent back
        U8 type;       // the answer's message type
        int alarm50;
    } cases[] = {
        {SI_SW_ITU97, "ITU97", {0x34, 0x12, 0x01, 0, 0, 0, 0, 0, 0}, 1, 0x2E, 1},
        {SI_SW_ITUBICC, "ITUBICC", {0x34, 0x12, 0, 0, 0x01, 0, 0, 0, 0, 0, 0}, 0, 0, 1},
        {SI_SW_ANSI88, "ANSI88", {0x34, 0x12, 0x01, 0, 0, 0, 0, 0, 0}, 1, 0x2E, 0},
        {SI_SW_ANSI88, "ANSI88", {0x34, 0x12, 0x2C}, 0, 0, 0}, // a CCR: dropped
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        restart(c.sw, c.db);
        bind();
        answers();
        clearAlarms();
        message(c.msg);
        std::vector<Post> p = toMtp3();
        ASSERT_EQ(int(p.size()), c.answers);
        if (c.answers != 0) {
            EXPECT_EQ(Bytes(p[0].data.begin() + 13, p[0].data.begin() + 16),
                      (Bytes{0x34, 0x12, c.type}));
        }
        EXPECT_EQ(alarms(0x4900 + 50), c.alarm50);
    }
}

// The CIC of the BICC variants is four octets, least significant first; a user part test is
// answered only in the ITU variants that know it.
TEST_F(SiLi, CicOctetsAndUserPartTest)
{
    restart(SI_SW_ITUBICC, "ITUBICC");
    addCir(1, 0x20001);
    bind();
    status(4); // marked remotely unavailable; a message on the circuit clears it
    answers();
    message({0x01, 0x00, 0x02, 0x00, 0x2E});
    toMtp3();
    EXPECT_EQ(staInds(), (std::vector<std::vector<int>>{{1, 42, 0}}));
    restart(SI_SW_ANSI88, "ANSI88");
    addCir(1, 0x101);
    bind();
    answers();
    message({0x01, 0x01, 0x34, 0x00});
    EXPECT_TRUE(toMtp3().empty());
}

// An incoming call from the network: IAM offered to the user, ACM and answer from the user, REL
// from the network and the user's release response; the circuit is idle afterwards.
TEST_F(SiLi, IncomingBasicCall)
{
    addCirs({1});
    bind();
    status(2); // the destination resumed: the circuits take calls
    answers();
    // IAM on CIC 0x101: no continuity check, ordinary caller, called number 12
    message({0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x03, 0x03, 0x10, 0x21});
    EXPECT_TRUE(toMtp3().empty());
    SiCirCb *cir = siFindCirById(1);
    ASSERT_NE(cir, nullptr);
    SiCon *con = cir->siCon;
    ASSERT_NE(con, nullptr);
    EXPECT_EQ(con->incC.conState, 2);
    EXPECT_EQ(cir->calProcStat, 4);
    EXPECT_NE(con->key.spInstId, 0u);
    std::vector<Answer> a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, SI_IND_CONIND);
    // the user's requests as call events; what goes to entity 21 by message type
    auto sent = [&](U8 event, U8 evntType) {
        con->pduSp = &back;
        memset(&back, 0, sizeof back);
        SiBckCalInd &b = back.m.addrComplete.bckCalInd; // an ACM's one mandatory parameter
        b.eh.pres = 1;
        for (TknU8 *f : {&b.chrgInd, &b.cadPtyStatInd, &b.cadPtyCatInd, &b.end2EndMethInd,
                         &b.intInd, &b.segInd, &b.end2EndInfoInd, &b.isdnUsrPrtInd, &b.holdInd,
                         &b.isdnAccInd, &b.echoCtrlDevInd, &b.sccpMethInd, &b.spare})
            f->pres = 1;
        con->evntType = evntType;
        siActDat(1, con, event);
        std::vector<int> types;
        for (const Post &p : toMtp3())
            if (p.event == EVTSNTUDATREQ && p.data.size() > 15)
                types.push_back(p.data[15]);
        return types;
    };
    EXPECT_EQ(sent(27, 5), std::vector<int>{}); // a connection status the state refuses
    EXPECT_EQ(staInds()[0][1], 2); // error indication
    EXPECT_EQ(sent(27, 0), std::vector<int>{0x06}); // ACM
    EXPECT_EQ(con->incC.conState, 3);
    EXPECT_EQ(sent(26, 0), std::vector<int>{0x09}); // ANM
    EXPECT_EQ(con->incC.conState, 4);
    answers();
    // REL from the network (cause 16): reported, the user's response owed
    message({0x01, 0x01, 0x0C, 0x02, 0x00, 0x02, 0x80, 0x90});
    EXPECT_TRUE(toMtp3().empty());
    EXPECT_EQ(con->incC.conState, 7);
    a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, SI_IND_RELIND);
    EXPECT_EQ(sent(29, 0), std::vector<int>{0x10}); // RLC
    EXPECT_EQ(cir->siCon, nullptr);
    EXPECT_EQ(cir->calProcStat, 12);
}

// The user releases an incoming call; the RLC that answers completes it with a confirmation.
TEST_F(SiLi, IncomingCallReleasedByUser)
{
    addCirs({1});
    bind();
    status(2);
    message({0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x03, 0x03, 0x10, 0x21});
    toMtp3();
    answers();
    SiCirCb *cir = siFindCirById(1);
    ASSERT_NE(cir, nullptr);
    SiCon *con = cir->siCon;
    ASSERT_NE(con, nullptr);
    memset(&back, 0, sizeof back);
    SiCauseDgn &c = back.m.release.causeDgn;
    c.eh.pres = c.location.pres = c.cdeStand.pres = c.causeVal.pres = 1;
    c.causeVal.val = 16;
    con->pduSp = &back;
    siActDat(1, con, 28);
    std::vector<Post> p = toMtp3();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].data[15], 0x0C);
    EXPECT_EQ(con->incC.conState, 6);
    message({0x01, 0x01, 0x10, 0x00});
    EXPECT_TRUE(toMtp3().empty());
    std::vector<Answer> a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, SI_IND_RELCFM);
    EXPECT_EQ(cir->siCon, nullptr);
    EXPECT_EQ(cir->calProcStat, 12);
}

// An outgoing call: the user's connect request sends the IAM (its body here the one an incoming
// call on another circuit gave the user); ACM, ANM and RLC from the network are confirmed.
TEST_F(SiLi, OutgoingBasicCall)
{
    addCirs({1, 2});
    bind();
    status(2);
    answers();
    message({0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x03, 0x03, 0x10, 0x21});
    toMtp3();
    std::vector<Answer> a = answers();
    ASSERT_EQ(a.size(), 1u);
    static SiAllPdus iam;
    {
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsgIdx(0, 0, &m, 0), ROK);
        SAddPstMsgMult(a[0].data.data() + a[0].start + 1,
                       static_cast<MsgLen>(a[0].end - a[0].start - 1), m);
        SiReqHdr h{};
        ASSERT_EQ(siUnpkInd(SI_IND_CONIND, m, &h, &iam), ROK);
        SPutMsg(m);
    }
    SiCirCb *cir = siFindCirById(1);
    ASSERT_NE(cir, nullptr);
    SiCon *con = siGetCon(cir, siSapLstPtr[0], 1);
    ASSERT_NE(con, nullptr);
    con->mCallCb = cbMLstPtr[0];
    con->suInstId = 5;
    con->pduSp = &iam;
    siActDat(1, con, 25);
    std::vector<Post> p = toMtp3();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(Bytes(p[0].data.begin() + 13, p[0].data.begin() + 16), (Bytes{0x01, 0x01, 0x01}));
    EXPECT_EQ(con->outC.conState, 2);
    EXPECT_EQ(cir->calProcStat, 8);
    // ACM: connection status 0; ANM: connect confirm
    message({0x01, 0x01, 0x06, 0x14, 0x00, 0x00});
    EXPECT_TRUE(toMtp3().empty());
    EXPECT_EQ(con->outC.conState, 3);
    a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, SI_IND_CNSTIND);
    message({0x01, 0x01, 0x09, 0x00});
    EXPECT_TRUE(toMtp3().empty());
    EXPECT_EQ(con->outC.conState, 4);
    a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, SI_IND_CONCFM);
    // the user releases; the RLC completes it
    memset(&back, 0, sizeof back);
    SiCauseDgn &c = back.m.release.causeDgn;
    c.eh.pres = c.location.pres = c.cdeStand.pres = c.causeVal.pres = 1;
    c.causeVal.val = 16;
    con->pduSp = &back;
    siActDat(1, con, 28);
    p = toMtp3();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].data[15], 0x0C);
    EXPECT_EQ(con->outC.conState, 6);
    message({0x01, 0x01, 0x10, 0x00});
    EXPECT_TRUE(toMtp3().empty());
    a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, SI_IND_RELCFM);
    EXPECT_EQ(cir->siCon, nullptr);
    EXPECT_EQ(cir->calProcStat, 12);
}

// An ANM before any ACM answers the call in the ANSI variants, and is unexpected in the ITU ones
// (reattempt 47, status event 38, and the circuit reset: the call waits in state 6 for the RLC).
TEST_F(SiLi, AnswerBeforeAddressCompleteByVariant)
{
    struct Case {
        S16 sw;
        const char *db;
        U8 stateAfter;
    } cases[] = {{SI_SW_ITU97, "ITU97", 6}, {SI_SW_ANSI95, "ANSI95", 4},
                 {SI_SW_ITUWHITE, "ITUWHITE", 6}, {SI_SW_ANSI92, "ANSI92", 4}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.db);
        restart(k.sw, k.db);
        addCir(1, 0x101);
        bind();
        status(2);
        answers();
        SiCirCb *cir = siFindCirById(1);
        ASSERT_NE(cir, nullptr);
        SiCon *con = siGetCon(cir, siSapLstPtr[0], 1);
        con->mCallCb = cbMLstPtr[0];
        con->outC.conState = 2;
        con->outC.conPrcs = 1;
        cir->calProcStat = 8;
        message({0x01, 0x01, 0x09, 0x00});
        toMtp3();
        EXPECT_EQ(con->outC.conState, k.stateAfter);
        std::vector<Answer> a = answers();
        if (k.stateAfter == 4) {
            ASSERT_EQ(a.size(), 1u);
            EXPECT_EQ(a[0].event, SI_IND_CONCFM);
        } else {
            ASSERT_EQ(a.size(), 2u);
            EXPECT_EQ(a[0].event, SI_IND_STAIND);
            EXPECT_EQ(a[1].event, SI_IND_STAIND);
        }
        con->outC.relResp = 0;
        siClearOutCon(con);
    }
}

// An RLC while an incoming call is offered (state 3) or answered (4): this side sends its own REL
// (cause 111), the user is told; its release response then sends no RLC.
TEST_F(SiLi, UnexpectedRlcOnIncomingCall)
{
    addCirs({1});
    bind();
    status(2);
    for (U8 state : {3, 4}) {
        SCOPED_TRACE(int(state));
        message(
            {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x03, 0x03, 0x10, 0x21});
        toMtp3();
        answers();
        SiCirCb *cir = siFindCirById(1);
        ASSERT_NE(cir, nullptr);
        SiCon *con = cir->siCon;
        ASSERT_NE(con, nullptr);
        con->incC.conState = state;
        message({0x01, 0x01, 0x10, 0x00});
        std::vector<Post> p = toMtp3();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].data[15], 0x0C);
        EXPECT_EQ(con->incC.conState, 8);
        EXPECT_EQ(cir->noRspFlgToLw, 1);
        std::vector<Answer> a = answers();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].event, SI_IND_RELIND);
        // the RLC for our REL leaves the user's response owed; that response sends nothing
        message({0x01, 0x01, 0x10, 0x00});
        EXPECT_TRUE(toMtp3().empty());
        EXPECT_EQ(con->incC.conState, 7);
        a = answers();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].event, SI_IND_RELCFM);
        siActDat(1, con, 29);
        EXPECT_TRUE(toMtp3().empty());
        EXPECT_EQ(cir->siCon, nullptr);
        EXPECT_EQ(cir->calProcStat, 12);
        answers();
    }
}

} // namespace
} // namespace sitest
