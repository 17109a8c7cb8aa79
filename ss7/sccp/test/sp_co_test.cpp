// Connections of classes 2 and 3 between the fake user above and the fake MTP3 below: blocks and
// references, freezing, the matrices' cells, data with windows and reassembly, expedited data,
// reset, release and the timers.
#include "sp_co_fixture.h"

namespace sptest {
namespace {

TEST_F(SpCo, ReferencesOfFourConnections)
{
    SpConCb *b[4];
    for (int i = 0; i < 4; i++) {
        b[i] = spNewConCb(nsap());
        ASSERT_NE(b[i], nullptr);
        EXPECT_EQ(b[i]->cs[0].conId.spInstId, U32(i + 1));
        EXPECT_EQ(b[i]->cs[1].conId.spInstId, U32(4 + i + 1));
        EXPECT_EQ(b[i]->cs[0].conId.suInstId, 0xFFFFFFFFu);
    }
    clearAlarms();
    EXPECT_EQ(spNewConCb(nsap()), nullptr);
    EXPECT_EQ(alarms(0x480A), 1); // all connections in use, once per attempt
    const struct {
        U32 ref;
        int slot, side, error; // slot -1: none
    } refs[] = {{4, 3, 0, 0}, {5, 0, 1, 0}, {8, 3, 1, 0}, {1, 0, 0, 0}, {9, -1, 0, 19228}, {0, -1, 0, 19227}};
    for (const auto &r : refs) {
        SCOPED_TRACE(r.ref);
        clearAlarms();
        SpConCb *cb = spLookUpConCb(nsap(), r.ref);
        if (r.slot < 0) {
            EXPECT_EQ(cb, nullptr);
            EXPECT_EQ(errors(U32(r.error)), 1);
        } else {
            EXPECT_EQ(cb, b[r.slot]);
            EXPECT_EQ(cb->side, r.side);
        }
    }
    // a frozen side is found no more; the lowest free slot is taken again
    spFreezeSlr(b[1], 0x01);
    EXPECT_EQ(spLookUpConCb(nsap(), 2), nullptr);
    EXPECT_EQ(spLookUpConCb(nsap(), 6), b[1]);
    spFreezeSlr(b[1], 0x02);
    spFreeConCb(b[1]);
    SpConCb *again = spNewConCb(nsap());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->cs[0].conId.spInstId, 2u);
}

TEST_F(SpCo, FreezeTimeHoldsTheSlot)
{
    const struct {
        U16 frz;
        bool freeAtOnce;
    } cases[] = {{0, true}, {4, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frz);
        setTmr(SP_TC_FRZ, c.frz);
        SpConCb *cb = spNewConCb(nsap());
        ASSERT_NE(cb, nullptr);
        U16 slot = cb->slot;
        spFreezeSlr(cb, 0x03);
        EXPECT_EQ(cb->cType, SP_CT_FROZEN);
        spFreeConCb(cb);
        SpLclRef *lr = nsap()->lclRef[slot];
        EXPECT_EQ(lr->fflag == 0, c.freeAtOnce);
        EXPECT_EQ(nsap()->lrUsed, c.freeAtOnce ? 0 : 1);
        SpConCb *next = spNewConCb(nsap());
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->slot == slot, c.freeAtOnce);
        spFreeConCb(next);
        tick(SP_TQ_LCLREF, spLclRefTmrEvnt, c.frz + 1);
        EXPECT_EQ(lr->fflag, 0);
        EXPECT_EQ(nsap()->lrUsed, 0);
    }
}

TEST_F(SpCo, ConnectionRequestFromSideOneIsAnErrorInEveryState)
{
    for (U8 st = 0; st <= SP_CS_RLS; st++) {
        SCOPED_TRACE(int(st));
        EXPECT_EQ(spLiConMt[SP_MSG_CR - 1][1][st], spLiErr);
        SpConCb *cb = spNewConCb(nsap());
        ASSERT_NE(cb, nullptr);
        cb->state = st;
        cb->side = 1;
        clearAlarms();
        spLiConEvent(cb, SP_MSG_CR, buf({1, 2}));
        EXPECT_EQ(errors(19334), 1);
        EXPECT_EQ(cb->state, st);
        EXPECT_TRUE(sent().empty());
        spFreeConCb(cb);
    }
    // a second request on side 0 while pending is only discarded
    EXPECT_EQ(spLiConMt[SP_MSG_CR - 1][0][SP_CS_PEND], spDiscard);
    // unit data never reaches the matrix: its rows are errors throughout
    for (U8 st = 0; st <= SP_CS_RLS; st++)
        for (int side = 0; side < 2; side++) {
            EXPECT_EQ(spLiConMt[SP_MSG_UDT - 1][side][st], spLiErr);
            EXPECT_EQ(spLiConMt[SP_MSG_UDTS - 1][side][st], spLiErr);
        }
}

TEST_F(SpCo, ClassTwoOutgoingConnectionWholeLife)
{
    conReq(2, 0, {0xD1, 0xD2});
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_CR);
    EXPECT_EQ(n[0].slr, 5u); // side 1 of slot 0
    EXPECT_EQ(n[0].cls, 2);
    EXPECT_EQ(n[0].data, (Bytes{0xD1, 0xD2}));
    SpConCb *cb = block(1);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->state, SP_CS_PEND);
    EXPECT_EQ(cb->cType, SP_CT_OUT | SP_CT_REQ0);

    cc(5, 0x900, 2);
    std::vector<Up> u = ups();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].event, spui::SP_EV_CONCFM);
    EXPECT_EQ(u[0].id.spInstId, 1u);
    EXPECT_EQ(u[0].id.suInstId, 0x77u);
    EXPECT_EQ(cb->state, SP_CS_DATA);
    EXPECT_EQ(cb->cs[1].conId.suInstId, 0x900u);

    // 600 octets leave as three data form 1 of 255, 255 and 90 with M 1, 1, 0
    Bytes big(600);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = U8(i);
    userReq(spui::SP_EV_DATREQ, 1, big);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 3u);
    const size_t lens[3] = {255, 255, 90};
    Bytes joined;
    for (int i = 0; i < 3; i++) {
        CoMsg d = decodeCo(s[i].msg);
        EXPECT_EQ(d.type, SP_MSG_DT1);
        EXPECT_EQ(d.dlr, 0x900u);
        EXPECT_EQ(d.data.size(), lens[i]);
        EXPECT_EQ(d.more, i < 2 ? 1 : 0);
        EXPECT_EQ(s[i].prior, 0);
        EXPECT_EQ(s[i].opc, kUser);
        EXPECT_EQ(s[i].dpc, kPeer);
        EXPECT_EQ(s[i].sls, s[0].sls);
        joined.insert(joined.end(), d.data.begin(), d.data.end());
    }
    EXPECT_EQ(joined, big);

    // pieces from the network arrive as one indication
    dt1(5, 1, Bytes(255, 0xA1));
    EXPECT_TRUE(ups().empty());
    dt1(5, 0, {0xA2, 0xA3});
    u = ups();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].event, spui::SP_EV_DATIND);
    EXPECT_EQ(u[0].data.size(), 257u);
    EXPECT_EQ(u[0].id.spInstId, 1u);

    // the user ends it: released toward the peer, then the block goes with the release complete
    userReq(spui::SP_EV_DISREQ, 1, {}, 3);
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RLSD);
    EXPECT_EQ(n[0].dlr, 0x900u);
    EXPECT_EQ(n[0].slr, 5u);
    EXPECT_EQ(n[0].cause, 3);
    EXPECT_EQ(cb->state, SP_CS_RLS);
    // a disconnect again while the release is pending only freezes the user's reference
    clearAlarms();
    userReq(spui::SP_EV_DISREQ, 1, {0x01, 0x00});
    EXPECT_TRUE(net().empty());
    EXPECT_EQ(block(5), cb);
    twoRefs(SP_MSG_RLC, 5, 0x900);
    EXPECT_EQ(block(5), nullptr);
    EXPECT_EQ(nsap()->lrUsed, 0);
}

TEST_F(SpCo, ReassemblyAboveFourteenHundredIsDiscarded)
{
    SpConCb *cb = outgoing(2);
    ASSERT_NE(cb, nullptr);
    clearAlarms();
    for (int i = 0; i < 6; i++)
        dt1(5, 1, Bytes(255, U8(i)));
    EXPECT_EQ(errors(19274), 1);
    dt1(5, 0, {0x01, 0x00});
    std::vector<Up> u = ups();
    ASSERT_EQ(u.size(), 1u); // only what followed the discarded whole
    EXPECT_EQ(u[0].data, (Bytes{0x01, 0x00}));
}

TEST_F(SpCo, ClassThreeWindowOfTwoHoldsTheThirdPiece)
{
    SpConCb *cb = outgoing(3, 2);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->cs[1].txWin, 2);
    userReq(spui::SP_EV_DATREQ, 1, Bytes(600, 0x5A));
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].type, SP_MSG_DT2);
    EXPECT_EQ(n[0].ps, 0);
    EXPECT_EQ(n[1].ps, 1);
    EXPECT_EQ(n[0].more, 1);
    EXPECT_EQ(n[0].data.size(), 255u);
    QLen q = 0;
    SFndLenQueue(&cb->cs[1].datQ, &q);
    EXPECT_EQ(q, 1u);
    // the acknowledgement of the first moves the window: the third goes, numbered 2, M 0
    ak(5, 1, 2);
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_DT2);
    EXPECT_EQ(n[0].ps, 2);
    EXPECT_EQ(n[0].more, 0);
    EXPECT_EQ(n[0].data.size(), 90u);
    EXPECT_EQ(cb->cs[1].NPS, 3);
}

TEST_F(SpCo, SequenceNumbersWrapAtOneHundredTwentyEight)
{
    const struct {
        U8 low, size, v;
        bool in;
    } win[] = {{127, 2, 127, true}, {127, 2, 0, true}, {127, 2, 1, false}, {126, 3, 0, true},
               {0, 2, 2, false}, {5, 1, 4, false}};
    for (const auto &w : win) {
        SpSide s{};
        s.LPR = s.TPR = w.low;
        s.txWin = s.rxWin = w.size;
        EXPECT_EQ(spChkRxWdw(&s, w.v), w.in) << int(w.low) << "+" << int(w.size) << " " << int(w.v);
        EXPECT_EQ(spChkTxWdw(&s, w.v), w.in);
    }
    SpSide s{};
    s.LPR = 126, s.NPS = 1; // P(R) valid from 126 through the wrap up to 1
    for (U8 pr : {126, 127, 0, 1})
        EXPECT_TRUE(spChkPr(&s, pr)) << int(pr);
    for (U8 pr : {2, 125})
        EXPECT_FALSE(spChkPr(&s, pr)) << int(pr);

    // on a connection: P(S) 127 then 0 is in sequence and both reach the user
    SpConCb *cb = outgoing(3, 4);
    ASSERT_NE(cb, nullptr);
    SpSide &net1 = cb->cs[1];
    net1.EPS = net1.TPR = 127;
    dt2(5, 127, 0, 0, {0x01, 0x00});
    dt2(5, 0, 0, 0, {0x02, 0x00});
    std::vector<Up> u = ups();
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[1].data, (Bytes{0x02, 0x00}));
    EXPECT_EQ(net1.EPS, 1);
    EXPECT_EQ(cb->state, SP_CS_DATA);
    // out of sequence: an internal reset with cause 2
    dt2(5, 5, 0, 0, {0x03, 0x00});
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RSR);
    EXPECT_EQ(n[0].cause, 2);
    EXPECT_EQ(cb->state, SP_CS_RSTB);
}

TEST_F(SpCo, RepeatReleaseTimerByVariant)
{
    // ITU88 (3) keeps the release timer; ITU92 (4) and ITU96 (7) repeat with the repeat timer
    const struct {
        S16 swtch;
        U16 wait;
    } cases[] = {{3, 5}, {4, 3}, {7, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.swtch);
        spCb.sapList[0]->swtch = c.swtch;
        SpConCb *cb = outgoing(2);
        ASSERT_NE(cb, nullptr);
        userReq(spui::SP_EV_DISREQ, 1);
        ASSERT_EQ(net().size(), 1u);
        tickCon(6); // the release timer expires
        std::vector<CoMsg> n = net();
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].type, SP_MSG_RLSD);
        EXPECT_EQ(n[0].cause, SP_REL_IATEXP);
        const CmTimer *rel = nullptr;
        for (const CmTimer &t : cb->timers)
            if (t.tmrEvnt == SP_T_REL)
                rel = &t;
        ASSERT_NE(rel, nullptr);
        EXPECT_EQ(U16(rel->tqExpire - spCb.tqCp[SP_TQ_CON].nxtEnt), c.wait);
        // the interval timer gives up
        tickCon(30);
        EXPECT_EQ(block(5), nullptr);
        sent();
        ups();
    }
}

TEST_F(SpCo, ExpeditedDataDuringAnUnacknowledgedOneResets)
{
    SpConCb *cb = outgoing(3, 2);
    ASSERT_NE(cb, nullptr);
    userReq(0xAA, 1, {0xE1, 0x00});
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_ED);
    EXPECT_TRUE(cb->cs[1].flags & SP_SF_EDPEND);
    // a second one waits for the acknowledgement
    userReq(0xAA, 1, {0xE2, 0x00});
    EXPECT_TRUE(net().empty());
    SpAllPdus u{};
    dlr(u.expData.dstLclRef, 5);
    data(u.expData.data);
    fromNet(SP_MSG_ED, u, {0xF1, 0x00});
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RSR);
    EXPECT_EQ(n[0].cause, 6);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_RSTIND);
    EXPECT_EQ(up[0].rsn, 6);
    EXPECT_EQ(cb->state, SP_CS_RSTB);
}

TEST_F(SpCo, ExpeditedDataAcknowledgedLetsTheNextGo)
{
    SpConCb *cb = outgoing(3, 2);
    ASSERT_NE(cb, nullptr);
    userReq(0xAA, 1, {0xE1, 0x00});
    userReq(0xAA, 1, {0xE2, 0x00});
    ASSERT_EQ(net().size(), 1u);
    SpAllPdus u{};
    dlr(u.expDataAck.dstLclRef, 5);
    fromNet(SP_MSG_EA, u);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].data, (Bytes{0xE2, 0x00}));
    // from the network: to the user and acknowledged at once
    SpAllPdus e{};
    dlr(e.expData.dstLclRef, 5);
    data(e.expData.data);
    cb->cs[1].flags = 0;
    fromNet(SP_MSG_ED, e, {0xF1, 0x00});
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_EA);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_EDATIND);
    EXPECT_EQ(up[0].data, (Bytes{0xF1, 0x00}));
}

TEST_F(SpCo, RelayedResetsAndDataDuringThem)
{
    SpConCb *cb = relayed(3, 2);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->cType & SP_CT_RELAY, SP_CT_RELAY);
    EXPECT_EQ(cb->cs[0].pc, kOther);
    EXPECT_EQ(cb->cs[1].pc, kPeer);
    // reset request from side 0: confirmed to it, passed on to side 1, state 4
    twoRefs(SP_MSG_RSR, 1, 0x700, kOther, kOwn, 1);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(decodeCo(s[0].msg).type, SP_MSG_RSC);
    EXPECT_EQ(s[0].dpc, kOther);
    EXPECT_EQ(s[0].opc, kOwn);
    EXPECT_EQ(decodeCo(s[1].msg).type, SP_MSG_RSR);
    EXPECT_EQ(s[1].dpc, kPeer);
    EXPECT_EQ(cb->state, SP_CS_RST1);
    // a second one from side 0 in state 4: a reset confirm to side 0, the state stays
    twoRefs(SP_MSG_RSR, 1, 0x700, kOther, kOwn, 1);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RSC);
    EXPECT_EQ(cb->state, SP_CS_RST1);
    // side 1 confirms: data transfer again
    twoRefs(SP_MSG_RSC, 5, 0x900);
    EXPECT_EQ(cb->state, SP_CS_DATA);
    EXPECT_TRUE(net().empty());

    // now the reset of side 1 (state 3, pending toward side 0): its data is still taken and
    // waits for side 0
    twoRefs(SP_MSG_RSR, 5, 0x900, kPeer, kOwn, 1);
    ASSERT_EQ(net().size(), 2u);
    EXPECT_EQ(cb->state, SP_CS_RST0);
    dt2(5, 0, 0, 0, {0xB1, 0x00}, kPeer, kOwn);
    EXPECT_TRUE(net().empty());
    QLen q = 0;
    SFndLenQueue(&cb->cs[0].datQ, &q);
    EXPECT_EQ(q, 1u);
    // the same from side 0 in state 3 is discarded
    dt2(1, 0, 0, 0, {0xB2, 0x00}, kOther, kOwn);
    EXPECT_TRUE(net().empty());
    // side 0 confirms: the waiting data goes to it
    twoRefs(SP_MSG_RSC, 1, 0x700, kOther, kOwn);
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_DT2);
    EXPECT_EQ(n[0].dlr, 0x700u);
    EXPECT_EQ(n[0].data, (Bytes{0xB1, 0x00}));
    EXPECT_EQ(cb->state, SP_CS_DATA);

    // released from side 1: complete back, released on toward side 0, both answers end it
    twoRefs(SP_MSG_RLSD, 5, 0x900, kPeer, kOwn, 3);
    s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(decodeCo(s[0].msg).type, SP_MSG_RLC);
    EXPECT_EQ(s[0].dpc, kPeer);
    EXPECT_EQ(decodeCo(s[1].msg).type, SP_MSG_RLSD);
    EXPECT_EQ(decodeCo(s[1].msg).cause, 3);
    EXPECT_EQ(s[1].dpc, kOther);
    EXPECT_EQ(s[1].prior, 2);
    twoRefs(SP_MSG_RLC, 1, 0x700, kOther, kOwn);
    EXPECT_EQ(block(1), nullptr);
    EXPECT_EQ(nsap()->lrUsed, 0);
}

TEST_F(SpCo, ReleasedWhileOutgoingPendingEndsTheConnection)
{
    conReq(2);
    ASSERT_EQ(net().size(), 1u);
    twoRefs(SP_MSG_RLSD, 5, 0x901, kPeer, kUser, 3);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RLC);
    EXPECT_EQ(n[0].dlr, 0x901u);
    EXPECT_EQ(n[0].slr, 5u);
    std::vector<Up> u = ups();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(u[0].rsn, 3);
    EXPECT_EQ(u[0].id.suInstId, 0x77u);
    EXPECT_EQ(block(1), nullptr);
    EXPECT_EQ(block(5), nullptr);
    EXPECT_EQ(nsap()->lrUsed, 0);
    // nothing is left to time out
    tickCon(60);
    EXPECT_TRUE(net().empty());
    EXPECT_TRUE(ups().empty());
}

TEST_F(SpCo, ConnectionRequestFailingTheResourceCheckIsRefused)
{
    cmImgSetU16(spCb.spCfg, SP_GEN_CONTHRESH - SP_REC_OFF, 10); // no memory level exceeds it
    SpAllPdus u{};
    slr(u.conReq.srcLclRef, 0x700);
    u.conReq.pClass.eh.pres = 1, u.conReq.pClass.pClass = {1, 2};
    SpAddr cd = ssnAddr(kOwn, 8);
    u.conReq.cdAddr.eh.pres = 1;
    spSpAddrToTknStr(&cd, &u.conReq.cdAddr.spAddr, 0);
    fromNet(SP_MSG_CR, u, {}, kOther, kOwn);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 1u);
    CoMsg d = decodeCo(s[0].msg);
    EXPECT_EQ(d.type, SP_MSG_CREF);
    EXPECT_EQ(d.cause, 7);
    EXPECT_EQ(d.dlr, 0x700u);
    EXPECT_EQ(s[0].dpc, kOther);
    EXPECT_EQ(nsap()->lrUsed, 0);
    EXPECT_EQ(nsap()->lclRef[0]->cb, 0u);
    EXPECT_TRUE(ups().empty());
}

TEST_F(SpCo, IncomingConnectionToTheLocalUser)
{
    SpAllPdus u{};
    slr(u.conReq.srcLclRef, 0x700);
    u.conReq.pClass.eh.pres = 1, u.conReq.pClass.pClass = {1, 2};
    SpAddr cd = ssnAddr(kOwn, 8);
    u.conReq.cdAddr.eh.pres = 1;
    spSpAddrToTknStr(&cd, &u.conReq.cdAddr.spAddr, 0);
    data(u.conReq.data);
    fromNet(SP_MSG_CR, u, {0xC1, 0xC2, 0xC3}, kOther, kOwn);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_CONIND);
    EXPECT_EQ(up[0].id.spInstId, 5u);
    EXPECT_EQ(up[0].data, (Bytes{0xC1, 0xC2, 0xC3}));
    SpConCb *cb = block(5);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->state, SP_CS_PEND);
    // the user answers: the confirm goes back with both references
    SpConEvnt ev{};
    ev.type = 4;
    ev.conId = {5, 0, 0x55, 5};
    ev.qos.pClass = 2;
    Pst p = userPst();
    SpUiSptConRsp(&p, &ev, nullptr);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 1u);
    CoMsg d = decodeCo(s[0].msg);
    EXPECT_EQ(d.type, SP_MSG_CC);
    EXPECT_EQ(d.dlr, 0x700u);
    EXPECT_EQ(d.slr, 1u);
    EXPECT_EQ(s[0].opc, kOwn);
    EXPECT_EQ(s[0].dpc, kOther);
    EXPECT_EQ(s[0].prior, 1);
    EXPECT_EQ(cb->state, SP_CS_DATA);
    // the user's data goes to side 0
    userReq(spui::SP_EV_DATREQ, 5, {0xD1, 0x00});
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].dlr, 0x700u);
    // an error other than a class mismatch: the user is told first (remote procedure error)
    clearAlarms();
    err(1, 0, kOther, kOwn);
    up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(up[0].rsn, SP_REL_RPE);
    EXPECT_EQ(up[0].id.suInstId, 0x55u);
    EXPECT_TRUE(net().empty());
    EXPECT_EQ(block(5), nullptr);
}

TEST_F(SpCo, ErrorCausesByTable)
{
    const struct {
        U8 cause;
        bool released; // cause 3: released on both sides; others end it at once
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.cause));
        SpConCb *cb = outgoing(2);
        ASSERT_NE(cb, nullptr);
        err(5, c.cause);
        std::vector<Up> up = ups();
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].event, spui::SP_EV_DISIND);
        EXPECT_EQ(up[0].rsn, SP_REL_RPE);
        std::vector<CoMsg> n = net();
        ASSERT_EQ(n.size(), c.released ? 1u : 0u);
        if (c.released) {
            EXPECT_EQ(n[0].type, SP_MSG_RLSD);
            EXPECT_EQ(n[0].cause, SP_REL_RPE);
            twoRefs(SP_MSG_RLC, 5, 0x900);
        }
        EXPECT_EQ(block(5), nullptr);
        EXPECT_EQ(nsap()->lrUsed, 0);
    }
}

TEST_F(SpCo, MessagesWithoutAConnection)
{
    const struct {
        U8 type;
        U8 answer; // 0 nothing
        int cause;
    } cases[] = {{SP_MSG_RLSD, SP_MSG_RLC, -1}, {SP_MSG_CC, SP_MSG_ERR, 0}, {SP_MSG_RSR, SP_MSG_ERR, 0},
                 {SP_MSG_RSC, SP_MSG_ERR, 0},  {SP_MSG_RLC, 0, -1},          {SP_MSG_EA, 0, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.type));
        twoRefs(c.type, 3, 0x444, kPeer, kUser, c.type == SP_MSG_RSR || c.type == SP_MSG_RLSD ? 1 : -1);
        std::vector<CoMsg> n = net();
        ASSERT_EQ(n.size(), c.answer != 0 ? 1u : 0u);
        if (c.answer != 0) {
            EXPECT_EQ(n[0].type, c.answer);
            if (c.cause >= 0) {
                EXPECT_EQ(n[0].cause, c.cause);
            }
            EXPECT_EQ(n[0].dlr, c.type == SP_MSG_RLSD ? 0x444u : 3u);
        }
    }
    // a point code that does not match the side: an error message with cause 2
    SpConCb *cb = outgoing(2);
    ASSERT_NE(cb, nullptr);
    twoRefs(SP_MSG_RSR, 5, 0x900, kOther, kUser, 1);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_ERR);
    EXPECT_EQ(n[0].cause, 2);
    // a source reference that does not match: cause 1
    twoRefs(SP_MSG_RSR, 5, 0x901, kPeer, kUser, 1);
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].cause, 1);
    EXPECT_EQ(cb->state, SP_CS_DATA);
}

TEST_F(SpCo, InactivityTimersTestAndRelease)
{
    SpConCb *cb = outgoing(2);
    ASSERT_NE(cb, nullptr);
    tickCon(41); // CD_IAS: an inactivity test to the peer
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_IT);
    EXPECT_EQ(n[0].cls, 2);
    EXPECT_EQ(n[0].dlr, 0x900u);
    tickCon(20); // CD_IAR: nothing heard, released with cause 13 and the user told
    n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RLSD);
    EXPECT_EQ(n[0].cause, SP_REL_IATEXP);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(up[0].rsn, SP_REL_IATEXP);
    twoRefs(SP_MSG_RLC, 5, 0x900);
    EXPECT_EQ(block(5), nullptr);
}

TEST_F(SpCo, EstablishmentTimerExpiryTellsTheUser)
{
    conReq(3, 2);
    ASSERT_EQ(net().size(), 1u);
    tickCon(51);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(up[0].rsn, 12);
    EXPECT_EQ(nsap()->lrUsed, 0);
    // the user leaving while its request is out: the late confirm is released at once
    conReq(2);
    ASSERT_EQ(net().size(), 1u);
    userReq(spui::SP_EV_DISREQ, 1);
    EXPECT_TRUE(net().empty());
    cc(5, 0x905, 2);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, SP_MSG_RLSD);
    EXPECT_EQ(n[0].dlr, 0x905u);
    EXPECT_EQ(n[0].cause, SP_REL_EUORIG);
    EXPECT_TRUE(ups().empty());
    twoRefs(SP_MSG_RLC, 5, 0x905);
    EXPECT_EQ(nsap()->lrUsed, 0);
}

TEST_F(SpCo, UserMatrixCells)
{
    // a data request during a reset: taken when the reset is toward the other side, else freed
    const struct {
        U8 state, side;
        bool taken;
    } cases[] = {{SP_CS_RST1, 0, true}, {SP_CS_RST0, 0, false}, {SP_CS_RSTB, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.state));
        SpConCb *cb = outgoing(2);
        ASSERT_NE(cb, nullptr);
        cb->state = c.state;
        clearAlarms();
        userReq(spui::SP_EV_DATREQ, 1, {0x01, 0x00});
        EXPECT_EQ(net().size(), c.taken ? 1u : 0u);
        EXPECT_EQ(errors(19370), c.taken ? 0 : 1);
        spFreezeSlr(cb, 0x03);
        spFreeConCb(cb);
    }
    // a request the state does not allow: both ends are released with cause 14
    SpConCb *cb = outgoing(2);
    ASSERT_NE(cb, nullptr);
    Pst p = userPst();
    SpConEvnt ev{};
    ev.conId = {5, 0, 0x77, 1};
    ev.qos.pClass = 2;
    SpUiSptConRsp(&p, &ev, nullptr);
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].cause, 14);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].rsn, 14);
    EXPECT_EQ(block(5), nullptr);
}

TEST_F(SpCo, ConnectionsThroughALostSignallingPointEnd)
{
    ASSERT_NE(outgoing(2), nullptr);
    ASSERT_NE(outgoing(3, 2), nullptr);
    ASSERT_NE(block(5), nullptr);
    ASSERT_NE(block(6), nullptr);
    // the configuration keeps them over a pause
    spCb.ConnDrop = 1;
    Pst p = spCb.spInit.lmPst;
    SpLiSntStaInd(&p, 0, kPeer, kOwn, 1, 0);
    EXPECT_NE(block(5), nullptr);
    EXPECT_NE(block(6), nullptr);
    // otherwise both end without a message when the far point is unreachable; only the mate
    // of a connected primary is told, so that its copies end too
    spCb.ConnDrop = 0;
    spCb.mateState = 1;
    toMate();
    SpLiSntStaInd(&p, 0, kPeer, kOwn, 4, 0);
    EXPECT_EQ(block(5), nullptr);
    EXPECT_EQ(block(6), nullptr);
    EXPECT_EQ(nsap()->lrUsed, 0);
    EXPECT_TRUE(net().empty());
    std::vector<Bytes> told = toMate();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0][1], 3); // connection released
    EXPECT_EQ(told[1][1], 3);
    spCb.mateState = 0;
}

TEST_F(SpCo, TwoStepEstablishmentRequests)
{
    // type 1: the user learns the reference its peer is to confirm; the confirm completes it.
    // Both types use the network SAP's point code: one of the user's own here
    spCb.sapList[0]->opc[1].opc = kOwn;
    SpConEvnt ev{};
    ev.type = 1;
    ev.conId = {5, 0, 0x91, 0};
    ev.qos.pClass = 2;
    Pst p = userPst();
    SpUiSptConReq(&p, &ev, nullptr);
    std::vector<Up> up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_CONIND);
    EXPECT_EQ(up[0].slr, 5u);
    EXPECT_EQ(up[0].id.suInstId, 0x91u);
    EXPECT_TRUE(net().empty());
    SpConCb *cb = block(5);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->cType, SP_CT_OUT | SP_CT_REQ1);
    EXPECT_EQ(cb->state, SP_CS_PEND);
    cc(5, 0x930, 2);
    up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_CONCFM);
    EXPECT_EQ(cb->state, SP_CS_DATA);
    EXPECT_EQ(cb->cs[1].pc, kPeer);
    userReq(spui::SP_EV_DATREQ, 1, {0x01, 0x02});
    std::vector<CoMsg> n = net();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].dlr, 0x930u);

    // type 2 refused at once: the user is told and the peer gets a refusal with cause 0
    SpConEvnt r{};
    r.type = 2;
    r.conId = {5, 0, 0x92, 0};
    r.qos.pClass = 2;
    r.t.req2.slr = 0x4444;
    r.t.req2.opc = kOther;
    r.t.req2.refInd = 1;
    SpUiSptConReq(&p, &r, nullptr);
    up = ups();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].event, spui::SP_EV_DISIND);
    EXPECT_EQ(up[0].rsn, 0);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 1u);
    CoMsg d = decodeCo(s[0].msg);
    EXPECT_EQ(d.type, SP_MSG_CREF);
    EXPECT_EQ(d.cause, 0);
    EXPECT_EQ(d.dlr, 0x4444u);
    EXPECT_EQ(s[0].dpc, kOther);
    EXPECT_EQ(nsap()->lrUsed, 1); // only the first connection
}

TEST_F(SpCo, InformationRequestWalksTheConnections)
{
    ASSERT_NE(outgoing(2), nullptr);
    ASSERT_NE(outgoing(3, 2), nullptr);
    Pst p = userPst();
    U32 ref = 0;
    const struct {
        U8 rsn;
        U32 ref;
    } walk[] = {{0, 1}, {0, 2}, {8, 0}};
    for (const auto &w : walk) {
        SCOPED_TRACE(ref);
        spui::SpInfEvnt ev{};
        ev.conId = {5, 0, 0, ref};
        SpUiSptInfReq(&p, &ev);
        std::vector<Answer> a = answers();
        ASSERT_EQ(a.size(), 1u);
        Buffer *m = buf(Bytes(a[0].data.begin() + a[0].start, a[0].data.begin() + a[0].end));
        spui::SpInfEvnt got{};
        ASSERT_EQ(spui::spHostUnpkInfInd(m, &got), ROK);
        SPutMsg(m);
        EXPECT_EQ(got.rsn, w.rsn);
        if (w.rsn == 0) {
            EXPECT_EQ(got.conId.spInstId, w.ref);
            EXPECT_EQ(got.conType, 1);
            EXPECT_EQ(got.conState, SP_CS_DATA);
            ref = got.conId.spInstId;
        }
    }
}

// Messages from the network with random references, fields and senders, and random user
// requests, against live connections: nothing crashes and no buffer is lost.
TEST_F(SpCo, RandomTrafficLosesNoBuffer)
{
    U32 seed = getenv("SP_CO_SEED") ? U32(atoi(getenv("SP_CO_SEED"))) : 12345; // another run: SP_CO_SEED
    auto rnd = [&](U32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const U8 types[] = {SP_MSG_CR, SP_MSG_CC, SP_MSG_CREF, SP_MSG_RLSD, SP_MSG_RLC, SP_MSG_DT1,
                        SP_MSG_DT2, SP_MSG_AK, SP_MSG_ED, SP_MSG_EA, SP_MSG_RSR, SP_MSG_RSC,
                        SP_MSG_ERR, SP_MSG_IT};
    const U32 pcs[] = {kPeer, kOther, kOwn, 0x777};
    U32 before = ssDefPoolFree();
    for (int round = 0; round < 1500; round++) {
        if (nsap()->lrUsed < 2 && rnd(4) == 0) {
            conReq(U8(2 + rnd(2)), U8(rnd(4)));
            std::vector<CoMsg> n = net();
            if (!n.empty() && n[0].type == SP_MSG_CR)
                cc(n[0].slr, 0x900 + rnd(4), U8(2 + rnd(2)), U8(1 + rnd(3)));
        }
        U8 type = types[rnd(sizeof types)];
        SpAllPdus u{};
        U32 ref = rnd(4) == 0 ? rnd(20) : rnd(4) == 0 ? 1 + rnd(2) : 5 + rnd(2);
        // every structure starts with its destination reference, but the request with its source
        dlr(u.relsd.dstLclRef, ref);
        slr(u.relsd.srcLclRef, 0x900 + rnd(6));
        if (type == SP_MSG_CR)
            slr(u.conReq.srcLclRef, rnd(0x1000));
        switch (type) {
        case SP_MSG_CR: {
            u.conReq.pClass.eh.pres = 1, u.conReq.pClass.pClass = {1, U8(rnd(5))};
            SpAddr cd = rnd(2) ? ssnAddr(kOwn, 8) : gtAddr();
            u.conReq.cdAddr.eh.pres = 1;
            spSpAddrToTknStr(&cd, &u.conReq.cdAddr.spAddr, 0);
            break;
        }
        case SP_MSG_CC: u.conCfm.pClass.eh.pres = 1, u.conCfm.pClass.pClass = {1, U8(2 + rnd(2))}; break;
        case SP_MSG_CREF: u.conRef.refCause.eh.pres = 1, u.conRef.refCause.cause = {1, U8(rnd(16))}; break;
        case SP_MSG_RLSD: u.relsd.relCause.eh.pres = 1, u.relsd.relCause.cause = {1, U8(rnd(16))}; break;
        case SP_MSG_DT1:
            u.data1.segReas.eh.pres = 1, u.data1.segReas.segReas = {1, U8(rnd(2))};
            data(u.data1.data);
            break;
        case SP_MSG_DT2:
            u.data2.seqSeg.eh.pres = 1;
            u.data2.seqSeg.senSeqNum = {1, U8(rnd(128))}, u.data2.seqSeg.recSeqNum = {1, U8(rnd(128))};
            u.data2.seqSeg.moreData = {1, U8(rnd(2))};
            data(u.data2.data);
            break;
        case SP_MSG_AK:
            u.dataAck.recSeqNum.eh.pres = 1, u.dataAck.recSeqNum.recSeqNum = {1, U8(rnd(128))};
            u.dataAck.credit.eh.pres = 1, u.dataAck.credit.credit = {1, U8(rnd(8))};
            break;
        case SP_MSG_ED: data(u.expData.data); break;
        case SP_MSG_RSR: u.resReq.resCause.eh.pres = 1, u.resReq.resCause.cause = {1, U8(rnd(16))}; break;
        case SP_MSG_ERR: u.pduErr.errCause.eh.pres = 1, u.pduErr.errCause.cause = {1, U8(rnd(5))}; break;
        case SP_MSG_IT:
            u.inactTst.pClass.eh.pres = 1, u.inactTst.pClass.pClass = {1, U8(2 + rnd(2))};
            u.inactTst.seqSeg.eh.pres = 1;
            u.inactTst.seqSeg.senSeqNum = {1, U8(rnd(3))}, u.inactTst.seqSeg.recSeqNum = {1, U8(rnd(3))};
            u.inactTst.seqSeg.moreData = {1, 0};
            u.inactTst.credit.eh.pres = 1, u.inactTst.credit.credit = {1, 2};
            break;
        default: break;
        }
        Bytes d(2 + (rnd(8) == 0 ? rnd(250) : rnd(30)), U8(round));
        Buffer *db = buf(d);
        Buffer *m = spEncCoMsg(nsap(), type, &u, db);
        spDropMsg(&db);
        if (m != nullptr) {
            Pst p = spCb.spInit.lmPst;
            SpLiSntUDatInd(&p, 0, rnd(4) == 0 ? pcs[rnd(4)] : kPeer, rnd(2) ? kUser : kOwn, 0x83, 0, m);
        }
        // and now and then the user
        switch (rnd(8)) {
        case 0: userReq(spui::SP_EV_DATREQ, 1 + rnd(8), Bytes(1 + rnd(700), 0x5A)); break;
        case 1: userReq(0xAA, 1 + rnd(8), {0x01, 0x02}); break;
        case 2: userReq(U8(0xAB + rnd(2)), 1 + rnd(8)); break;
        case 3: userReq(spui::SP_EV_DISREQ, 1 + rnd(8), {}, U8(rnd(16))); break;
        case 4: tickCon(int(rnd(30))); break;
        default: break;
        }
        sent();
        answers();
    }
    for (U16 i = 0; i < nsap()->nmbLr; i++)
        if (nsap()->lclRef[i]->cb != 0)
            spFreeConCb(reinterpret_cast<SpConCb *>(nsap()->lclRef[i]->cb));
    sent();
    answers();
    EXPECT_EQ(ssDefPoolFree(), before);
    EXPECT_GT(spCb.sts.c[SP_STS_MSGHAND], 300u); // much of it reached a connection
    EXPECT_EQ(errors(19224) + errors(19225), 0); // every block ended cleanly
}

TEST_F(SpCo, UserNamingTheNetworkSideIsNoConnectionOfItsOwn)
{
    SpConCb *cb = outgoing(2);
    ASSERT_NE(cb, nullptr);
    // reference 5 is the peer's side of the user's connection 1
    const U8 reqs[] = {spui::SP_EV_DATREQ, spui::SP_EV_DISREQ, 0xAA};
    for (U8 r : reqs) {
        SCOPED_TRACE(int(r));
        userReq(r, 5, {0x01, 0x02});
        std::vector<Up> up = ups();
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].event, spui::SP_EV_DISIND);
        EXPECT_EQ(up[0].rsn, 5);
        EXPECT_TRUE(net().empty());
        EXPECT_EQ(block(1), cb);
        EXPECT_EQ(cb->state, SP_CS_DATA);
    }
}

TEST_F(SpCo, InactivityTestReceived)
{
    const struct {
        U8 cls, ps, pr;
        U8 sent;  // 0 nothing, else the first message type sent
        U8 cause; // of that message
    } cases[] = {{3, 0, 0, 0, 0}, {3, 1, 0, SP_MSG_RSR, 2}, {3, 0, 1, SP_MSG_RSR, 3}, {2, 0, 0, SP_MSG_ERR, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.cls) << " " << int(c.ps) << " " << int(c.pr));
        SpConCb *cb = outgoing(3, 2);
        ASSERT_NE(cb, nullptr);
        SpAllPdus u{};
        dlr(u.inactTst.dstLclRef, 5);
        slr(u.inactTst.srcLclRef, 0x900);
        u.inactTst.pClass.eh.pres = 1, u.inactTst.pClass.pClass = {1, c.cls};
        u.inactTst.seqSeg.eh.pres = 1;
        u.inactTst.seqSeg.senSeqNum = {1, c.ps}, u.inactTst.seqSeg.recSeqNum = {1, c.pr};
        u.inactTst.seqSeg.moreData = {1, 0};
        u.inactTst.credit.eh.pres = 1, u.inactTst.credit.credit = {1, 2};
        fromNet(SP_MSG_IT, u);
        std::vector<CoMsg> n = net();
        ASSERT_EQ(n.empty(), c.sent == 0);
        if (c.sent != 0) {
            EXPECT_EQ(n[0].type, c.sent);
            EXPECT_EQ(n[0].cause, c.cause);
        }
        if (c.sent == SP_MSG_ERR) { // the class does not match: released, the user told
            ASSERT_EQ(n.size(), 2u);
            EXPECT_EQ(n[1].type, SP_MSG_RLSD);
            EXPECT_EQ(n[1].cause, 5);
            EXPECT_EQ(block(5), nullptr);
        } else {
            EXPECT_EQ(block(5), cb);
            spFreezeSlr(cb, 0x03);
            spFreeConCb(cb);
        }
        ups();
    }
}

TEST_F(SpCo, RelayedRequestNeverConfirmed)
{
    SpAllPdus u{};
    slr(u.conReq.srcLclRef, 0x700);
    u.conReq.pClass.eh.pres = 1, u.conReq.pClass.pClass = {1, 2};
    SpAddr cd = gtAddr();
    u.conReq.cdAddr.eh.pres = 1;
    spSpAddrToTknStr(&cd, &u.conReq.cdAddr.spAddr, 0);
    fromNet(SP_MSG_CR, u, {}, kOther, kOwn);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].dpc, kPeer); // relayed on
    EXPECT_EQ(s[0].opc, kOwn);
    // the establishment timer: refused toward side 0; side 1 never gave a reference, so no
    // release can go there and the connection ends at once
    tickCon(51);
    s = sent();
    ASSERT_EQ(s.size(), 1u);
    CoMsg d = decodeCo(s[0].msg);
    EXPECT_EQ(d.type, SP_MSG_CREF);
    EXPECT_EQ(d.cause, 12);
    EXPECT_EQ(d.dlr, 0x700u);
    EXPECT_EQ(s[0].dpc, kOther);
    EXPECT_EQ(nsap()->lrUsed, 0);
    EXPECT_TRUE(ups().empty());
}

TEST_F(SpCo, StrayConfirmLeavesALiveConnectionAlone)
{
    SpConCb *cb = outgoing(2);
    ASSERT_NE(cb, nullptr);
    for (U32 opc : {kOther, kOwn}) {
        SpAllPdus u{};
        dlr(u.conCfm.dstLclRef, 5);
        slr(u.conCfm.srcLclRef, 0x999);
        u.conCfm.pClass.eh.pres = 1, u.conCfm.pClass.pClass = {1, 2};
        fromNet(SP_MSG_CC, u, {}, opc, kUser);
        EXPECT_EQ(cb->cs[1].pc, kPeer);
        EXPECT_EQ(cb->cs[1].conId.suInstId, 0x900u);
        EXPECT_EQ(cb->state, SP_CS_DATA);
        EXPECT_TRUE(ups().empty());
    }
    // the user's data still goes to the peer
    userReq(spui::SP_EV_DATREQ, 1, {0x01, 0x02});
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].dpc, kPeer);
}

} // namespace
} // namespace sptest
