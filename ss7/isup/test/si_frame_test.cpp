// The task frame: dispatch by event, bind requests, board-mode events, rebind, congestion,
// board failure, the error texts and the version.
#include "si_fixture.h"

#include <cstring>

namespace sitest {
namespace {

class SiFrame : public SiTest {
protected:
    // a primitive straight into the activation function, content `b`
    void deliver(Event ev, const Bytes &b, Selector sel = 0)
    {
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
        Pst pst{};
        pst.event = ev;
        pst.selector = sel;
        pst.srcEnt = kLm;
        pst.dstEnt = ENTSI;
        pst.dstInst = kBoard;
        siActvTskNew(&pst, m);
    }
};

TEST_F(SiFrame, RegistersEntity20OnTheBoard)
{
    EXPECT_EQ(siInit.ent, ENTSI);
    EXPECT_EQ(siInit.inst, kBoard);
    EXPECT_EQ(defPrefix, 1200);
    EXPECT_NE(ssfake::board().byName("HBUS_20"), nullptr);
    EXPECT_EQ(siConnectionState, 4);
    EXPECT_EQ(globalspId, -1);
}

TEST_F(SiFrame, InvalidEventsAreLoggedAndReleased)
{
    U32 free0 = ssDefPoolFree();
    for (Event ev : {Event(72), Event(1), Event(200), Event(63)}) {
        clearAlarms();
        deliver(ev, {1, 2, 3});
        EXPECT_EQ(logs("siActvTskNew() Failed, invalid event [" + std::to_string(ev) + "][err2130]"),
                  1)
            << int(ev);
    }
    EXPECT_EQ(ssDefPoolFree(), free0);
}

TEST_F(SiFrame, RuntimeEventsWithoutBufferChangeNothing)
{
    clearAlarms();
    for (Event ev : {208, 209, 210, 211, 212, 213, 217, 218}) {
        Pst pst{};
        pst.event = ev;
        siActvTskNew(&pst, nullptr);
    }
    EXPECT_TRUE(ssfake::board().alarms.empty());
    EXPECT_EQ(siRunState, 0);
}

TEST_F(SiFrame, BindRequestBySelector)
{
    clearAlarms();
    deliver(SI_EV_BNDREQ, {0, 1, 0, 2}, 2); // selector 2: released, nothing else
    EXPECT_EQ(globalspId, -1);
    EXPECT_EQ(logs(""), 0);
    deliver(SI_EV_BNDREQ, {0, 1, 0, 2}, 0);
    EXPECT_EQ(globalspId, 2);
    Bytes sel1 = {0, 5};
    sel1.resize(2 + 2 + 20 + 4, 0);
    sel1.push_back(9);  // source instance
    sel1.push_back(33); // source entity
    deliver(SI_EV_BNDREQ, sel1, 1);
    EXPECT_EQ(globalspId, 5); // suId stands for spId
    clearAlarms();
    deliver(SI_EV_BNDREQ, {0, 1}, 0); // short: unpacking failure
    EXPECT_EQ(logs("Unpacking failure [2][err1036]"), 1);
    EXPECT_EQ(globalspId, 5);
}

// A selector-1 bind names its user in its content; only a task of this board is taken at its word.
TEST_F(SiFrame, SelectorOneBindTakesTheNamedSourceOnlyFromTheMailbox)
{
    // user SAP 5 takes the request's source as its destination
    configure(genImage(6));
    addDatabase("ITU97");
    request(SI_EV_CFGREQ, usapImage(5, SI_SW_ITU97));
    answers();
    auto named = [](Ent e, Inst i) {
        const Pst &d = siSapLstPtr[5]->pst;
        return d.dstEnt == e && d.dstInst == i;
    };
    Bytes body = {0, 5};
    body.resize(2 + 2 + 20 + 4, 0);
    body.push_back(9);  // source instance
    body.push_back(33); // source entity
    auto fromMailbox = [&](ssfake::Sock *port) {
        Pst p{};
        p.event = SI_EV_BNDREQ;
        p.selector = 1;
        p.srcEnt = 40;
        p.srcInst = 1;
        p.dstEnt = ENTSI;
        Bytes f(kPstSz, 0);
        ssPutPst(f.data(), &p);
        f.resize(kPstSz + kChainSz, 0);
        S16 st = 8, en = static_cast<S16>(8 + body.size());
        f.insert(f.end(), {U8(st >> 8), U8(st), U8(en >> 8), U8(en)});
        f.resize(f.size() + 8, 0);
        f.insert(f.end(), body.begin(), body.end());
        bool mate = port->name.compare(0, 4, "IBC_") == 0; // then from the mate's layer 40
        RXTXD *fr = mate ? ssfake::mateFrame(f, 40) : ssfake::rxFrame(f);
        if (!mate)
            fr->srcDevice = 0x55;
        ssPortNotif(port->key, SS_NT_RX, fr, 0);
    };
    clearAlarms();
    fromMailbox(ssfake::board().byName("MAILBOX_20"));
    EXPECT_TRUE(named(33, 9));
    clearAlarms();
    fromMailbox(ssfake::board().byName("IBC_UDP_2020")); // the mate board: its own address stays
    EXPECT_TRUE(named(40, 1));
    clearAlarms();
    deliver(SI_EV_BNDREQ, body, 1); // not delivered by a port at all
    EXPECT_TRUE(named(kLm, 0));
    EXPECT_EQ(SFndRxPort(), 0);
}

// The primitives of entity 21 are read as they come from MTP3 or M3UA; a short one is an
// unpacking failure with the number of the field that was missing.
TEST_F(SiFrame, PrimitivesOfEntity21)
{
    struct Case {
        Event ev;
        Bytes body;
        const char *log;
    } cases[] = {
        {SI_EV_BNDCFM, {0, 1, 0, 7}, "SiLiSntBndCfm() Failed, invalid suId [1]"}, // suId, spId
        {SI_EV_BNDCFM, {0, 1, 0, 0}, "SiLiSntBndCfm() Failed, invalid suId [1]"}, // suId, status
        {SI_EV_BNDCFM, {0, 1, 0}, "Unpacking failure [2][err822]"},
        {SI_EV_UDATIND, {0, 1, 0, 0, 0, 0x10, 0, 0, 0, 0x20, 0x85, 9, 0xAA},
         "SiLiSntUDatInd() Failed, invalid suId [1]"},
        {SI_EV_UDATIND, {0, 1, 0, 0, 0, 0x10, 0, 0, 0, 0x20}, "Unpacking failure [2][err920]"},
        {SI_EV_STAIND, {0, 1, 0, 0, 0, 0x20, 0, 8, 0, 0, 0, 0, 0x10},
         "SiLiSntStaInd() Failed, invalid suId [1]"},
        {SI_EV_STAIND, {0, 1, 0, 0, 0, 0x20, 0, 8}, "Unpacking failure [2][err882]"},
    };
    U32 free0 = ssDefPoolFree();
    for (const Case &c : cases) {
        clearAlarms();
        deliver(c.ev, c.body);
        EXPECT_EQ(logs(c.log), 1) << c.log;
    }
    EXPECT_EQ(ssDefPoolFree(), free0);
}

TEST_F(SiFrame, BoardModeEvents)
{
    struct Case {
        Event ev;
        const char *alarm; // null: ignored, no alarm
    } cases[] = {
        {48, "HMI Starting event received"},   {49, "HMI Backup event received"},
        {50, "HMI Primary event received"},    {51, "HMI Standalone event received"},
        {53, "HMI Connected event received"},  {54, "HMI Isolated event received"},
        {55, "HMI Board Dead event received"}, {57, "HMI BRD Halted event received"},
        {59, "HMI Stop event received"},       {70, "HMI Task Dead event received"},
        {58, nullptr}, {61, nullptr}, {62, nullptr}, {71, nullptr}, {73, nullptr},
    };
    U32 free0 = ssDefPoolFree();
    for (const Case &c : cases) {
        clearAlarms();
        deliver(c.ev, {});
        if (c.alarm == nullptr) {
            EXPECT_TRUE(ssfake::board().alarms.empty()) << int(c.ev);
        } else {
            EXPECT_EQ(alarms(1, c.alarm), 1) << int(c.ev);
            EXPECT_EQ(ssfake::board().alarms.size(), 1u) << int(c.ev);
        }
    }
    EXPECT_EQ(ssDefPoolFree(), free0);
    deliver(53, {});
    EXPECT_EQ(siConnectionState, 5);
    deliver(54, {});
    EXPECT_EQ(siConnectionState, 4);
}

TEST_F(SiFrame, BoardFailureStartsTPauseOnTheLowestCircuit)
{
    configure();
    request(SI_EV_CFGREQ, cirImage(4, 40, 0x20));
    request(SI_EV_CFGREQ, cirImage(2, 20, 0x20));
    answers();
    SiCirCb *two = siFindCirById(2), *four = siFindCirById(4);
    ASSERT_NE(two, nullptr);
    // backup: only the alarm
    siRunState = 2;
    deliver(55, {});
    EXPECT_EQ(two->timers[0].tmrEvnt, CMFAM_TMR_FREE);
    // primary and isolated: the board's failure is handled
    siRunState = 1;
    deliver(55, {});
    EXPECT_EQ(two->timers[0].tmrEvnt, 42);
    EXPECT_EQ(four->timers[0].tmrEvnt, CMFAM_TMR_FREE);
    // primary and connected: the mate takes over
    siStopCirTmrs(two);
    deliver(53, {});
    deliver(70, {});
    EXPECT_EQ(two->timers[0].tmrEvnt, CMFAM_TMR_FREE);
}

TEST_F(SiFrame, RebindNeedsABindAndAMatchingNetworkSap)
{
    addDatabase("ITU97");
    configure();
    clearAlarms();
    deliver(49, {}); // no user has bound: the alarm only
    EXPECT_EQ(ssfake::board().alarms.size(), 1u);
    deliver(SI_EV_BNDREQ, {0, 0, 0, 1}, 0); // user SAP 1, not configured
    clearAlarms();
    deliver(50, {});
    EXPECT_EQ(logs("SiUiSitBndReq() Failed, invalid spId [1][err1]"), 1);
    EXPECT_EQ(alarms(0x493C, "Invalid ISUP SAP [USAP=1]"), 1);
    request(SI_EV_CFGREQ, usapImage(1, SI_SW_ITU97));
    answers();
    clearAlarms();
    deliver(51, {});
    EXPECT_EQ(logs("No matching network SAP"), 1);
    request(SI_EV_CFGREQ, nsapImage(0, SI_SW_ITU97));
    answers();
    clearAlarms();
    ssfake::board().mailboxes["MAILBOX_21"] = 0x777;
    deliver(51, {});
    EXPECT_EQ(logs(""), 0);
    // the bind request of network SAP 0 toward entity 21's mailbox
    ssfake::Sock *mb = ssfake::board().byName("MAILBOX_20");
    ASSERT_NE(mb, nullptr);
    ASSERT_EQ(mb->sent.size(), 1u);
    Bytes w = ssfake::window(mb->sent[0]);
    ASSERT_GE(w.size(), 11u);
    EXPECT_EQ(w[4], ENTSN);
    EXPECT_EQ(w[10], SI_EV_BNDREQ);
    EXPECT_EQ(Bytes(w.end() - 5, w.end()), (Bytes{2 << 6 | 5, 0, 7, 0, 0})); // SIO, spId, suId
}

TEST_F(SiFrame, QueueCongestionOfAUserSap)
{
    addDatabase("ITU97");
    configure();
    request(SI_EV_CFGREQ, usapImage(1, SI_SW_ITU97));
    answers();
    clearAlarms();
    deliver(SI_EV_CONG, {0, 0, 0, 1, 7, 2});
    EXPECT_EQ(siSapLstPtr[1]->queueLevel, 2);
    EXPECT_EQ(siSapLstPtr[1]->congLevel, 2);
    EXPECT_EQ(alarms(0x4927, "SAP [1] Congestion level 2"), 1);
    clearAlarms();
    deliver(SI_EV_CONG, {0, 0, 0, 9, 7, 1}); // no such SAP
    EXPECT_EQ(logs("invalid user key"), 1);
}

TEST_F(SiFrame, ErrorTextsAndVersion)
{
    EXPECT_STREQ(rkowrap_emsg(0, 0), "Internal Error [%d]\n");
    EXPECT_EQ(rkowrap_emsg(458, 0), nullptr);
    EXPECT_EQ(rkowrap_emsg(1343, 0), nullptr);
    EXPECT_EQ(rkowrap_emsg(0x10000, 0), nullptr);
    for (U32 n : {2u, 20u, 155u, 156u, 157u, 374u, 392u})
        EXPECT_EQ(rkowrap_emsg(n, 0), nullptr);
    // the other entries are the SCCP layer's texts at the same index
    EXPECT_STREQ(rkowrap_emsg(1, 0), "Invalid Msg Type in Configuration Rqst [%d]\n");
    EXPECT_STREQ(rkowrap_emsg(457, 0), "NSAP Invalid Switch Type [%d]\n");
    EXPECT_EQ(rkowrap_emsg(29, 0), nullptr);
    SiSystemId s{};
    EXPECT_EQ(siGetSId(&s), 1);
    EXPECT_EQ(s.mVer, 2);
    EXPECT_EQ(s.mRev, 8);
    EXPECT_STREQ(s.ptNmb, "2000029");
}

TEST_F(SiFrame, OlderEntryTakesTheEventFromTheBuffer)
{
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    SAddPstMsg(53, m);
    clearAlarms();
    siActvTsk(0, 0, ENTSI, kBoard, m);
    EXPECT_EQ(siConnectionState, 5);
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    siActvTsk(0, 0, ENTSI, kBoard, m); // empty: nothing to dispatch
    EXPECT_EQ(logs("Unpacking failure [2][err1936]"), 1);
}

// Random primitives into the activation function and random frames on the host port, before
// and after configuration: once every port is drained, no buffer and no frame is left behind.
TEST_F(SiFrame, RandomPrimitivesAndHostFramesLeaveNoBufferBehind)
{
    ssfake::Seeded r{62};
    for (int round = 0; round < 2; round++) {
        if (round == 1)
            configure();
        int at = ssfake::firstLeaving(
            2000,
            [&](int i) {
                Bytes b = r.octets(48);
                if (i % 2 == 0)
                    deliver(r.event(0x40), b, static_cast<Selector>(r.next() % 4));
                else
                    request(static_cast<U8>(r.next() % 0x40), b);
            },
            [this] {
                answers();
                ssfake::drainAll();
            });
        EXPECT_EQ(at, -1) << "round " << round;
    }
}

} // namespace
} // namespace sitest
