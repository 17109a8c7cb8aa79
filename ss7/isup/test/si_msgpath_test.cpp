// What every message in and out leaves behind: network SAP counters by message type, message
// traces to the layer manager; and the accounting records and memory congestion of the layer.
#include "si_callbody.h"
#include "si_sup_fixture.h"

namespace sitest {
namespace {

class SiPath : public SiSup {
protected:
    std::vector<Answer> of(U8 event)
    {
        std::vector<Answer> out;
        for (Answer &a : answers())
            if (a.event == event)
                out.push_back(a);
        return out;
    }
};

// The counters follow the messages: an RSC in, its RLC out; an RLC and a UCIC in.
TEST_F(SiPath, NetworkSapCountersByMessageType)
{
    SiNSAPSts &n = *cbMLstPtr[0]->sts;
    rx(SI_MT_RSC, 0x101);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_RLC}));
    EXPECT_EQ(n.cnt[SI_NS_RLC_TX], 1u);
    rx(SI_MT_RLC, 0x102);
    rx(SI_MT_UCIC, 0x103);
    sent();
    EXPECT_EQ(n.cnt[SI_NS_RX + 16], 1u); // relCmpltRx
    EXPECT_EQ(n.cnt[SI_NS_RX + 26], 1u); // uneqCirIdRx
    U32 total = 0;
    for (U32 v : n.cnt)
        total += v;
    EXPECT_EQ(total, 3u);
}

// Message traces: under bit 0x100 each message in and out is traced (evnt 12, 11), the record
// ending at 338; a message of 300 octets carries 280.
TEST_F(SiPath, MessageTraces)
{
    siCp.genCfg.traceFlags |= 0x100;
    rx(SI_MT_UBL, 0x101); // answered with a UBA at once
    sent();
    std::vector<Answer> t = of(SI_EV_TRCIND);
    ASSERT_EQ(t.size(), 2u); // the UBL received, the UBA sent
    for (const Answer &a : t)
        EXPECT_EQ(a.end, SI_ANS_END - 2);
    const Bytes &rxd = t[0].data, &txd = t[1].data;
    EXPECT_EQ(rxd[4 + 29], 12);
    EXPECT_EQ(txd[4 + 29], 11);
    EXPECT_EQ(Bytes(rxd.begin() + 44, rxd.begin() + 47), (Bytes{0x01, 0x01, SI_MT_UBL}));
    EXPECT_EQ(Bytes(txd.begin() + 44, txd.begin() + 47), (Bytes{0x01, 0x01, SI_MT_UBA}));
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    Bytes big(300, 0x5A);
    SAddPstMsgMult(big.data(), 300, m);
    siTrcBuf(kOwn, kFar, 11, 0, m);
    SPutMsg(m);
    t = of(SI_EV_TRCIND);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].data[4 + 36] << 8 | t[0].data[4 + 37], 280);
    EXPECT_EQ(t[0].data[4 + 40 + 279], 0x5A);
}

// A UCIC for a configured circuit: its call reattempted elsewhere, status event 36, alarm 49 and
// the circuit unequipped (ITU97 only with ituUCICs); a received RSC brings it back.
TEST_F(SiPath, UnequippedCircuit)
{
    SiCon *con = siGetCon(cir(1), siSapLstPtr[0], 1);
    con->mCallCb = cbMLstPtr[0];
    con->outC.conState = 1;
    con->outC.conPrcs = 1;
    rx(SI_MT_UCIC, 0x101);
    sent();
    EXPECT_EQ(cir(1)->siCon, nullptr);
    std::vector<std::vector<int>> s = staInds();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0][1], 1); // the reattempt
    EXPECT_EQ(s[1][1], 36);
    EXPECT_TRUE(cir(1)->unequipped);
    EXPECT_EQ(alarms(0x4900 + 49), 1);
    EXPECT_EQ(siCirTransState(cir(1)), 1);
    rx(SI_MT_RSC, 0x101);
    sent();
    EXPECT_FALSE(cir(1)->unequipped);
    EXPECT_EQ(alarms(0x4900 + 52), 1);
    siCp.genCfg.ituUCICs = 0;
    rx(SI_MT_UCIC, 0x102);
    EXPECT_FALSE(cir(2)->unequipped);
}

// A message of 273 octets or more, CIC included, is not sent; one of 272 is.
TEST_F(SiPath, LongestMessageSent)
{
    struct Case {
        U8 u2u, acc;
        bool goes;
    } cases[] = {{100, 100, true}, {129, 129, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.u2u));
        memset(&pdu, 0, sizeof pdu);
        siIamBody(&pdu, "1234", 10);
        SiInitAddress &iam = pdu.m.initAddress;
        iam.usr2UsrInfo.eh.pres = iam.usr2UsrInfo.info.pres = 1;
        iam.usr2UsrInfo.info.len = c.u2u;
        iam.accTrans.eh.pres = iam.accTrans.infoElmts.pres = 1;
        iam.accTrans.infoElmts.len = c.acc;
        siSndPdu(cbMLstPtr[0], 0x01, 0x101, kOwn, kFar, 0, cir(1), &pdu);
        std::vector<Post> out = toMtp3();
        EXPECT_EQ(out.size(), c.goes ? 1u : 0u);
        if (c.goes) {
            EXPECT_LT(out[0].data.size() - 13, 273u);
        }
    }
    EXPECT_EQ(logs("siGenPdu() Failed, message too long"), 1);
}

// Pass-along: dropped without a call; relayed unchanged to the other leg of a call passing
// through; at the call's end the message it carries is handled in its place (an unknown one
// answered with a confusion).
TEST_F(SiPath, PassAlong)
{
    message({0x01, 0x01, 0x28, 0x2C, 0x01, 0x00});
    EXPECT_TRUE(sent().empty());
    SiCon *con = siGetCon(cir(1), cbMLstPtr[0], 0);
    con->incC.conPrcs = 1;
    con->incC.conState = 4;
    con->outC.cir = cir(2);
    con->outC.cirId = 2;
    con->outC.conPrcs = 1;
    con->outC.conState = 4;
    cir(2)->siCon = con;
    message({0x01, 0x01, 0x28, 0x2C, 0x01, 0x00});
    EXPECT_EQ(sent(), (std::vector<int>{0x28}));
    EXPECT_EQ(cics, (std::vector<U32>{0x102}));
    EXPECT_EQ(msgs[0], (Bytes{0x28, 0x2C, 0x01, 0x00}));
    EXPECT_EQ(cbMLstPtr[0]->sts->cnt[23], 1u);           // passAlongTx
    EXPECT_EQ(cbMLstPtr[0]->sts->cnt[SI_NS_RX + 23], 2u); // passAlongRx: every PAM received
    con->outC.conPrcs = 0; // the call ends here now
    message({0x01, 0x01, 0x28, 0xFE, 0x00});
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CFN}));
    cir(2)->siCon = nullptr;
    con->outC.cir = nullptr;
    con->outC.cirId = 0;
    siRelCon(con);
}

// ANSI95's exit message: without a call the circuit is reset; an outgoing call from the user
// is told (connection status 9) and T7 runs again.
TEST_F(SiPath, ExitMessage)
{
    up(SI_SW_ANSI95, "ANSI95");
    rx(0xED, 0x101);
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_RSC}));
    EXPECT_EQ(events(), (std::vector<std::vector<int>>{{1, 38}}));
    siRelCon(cir(1)->siCon);
    siSapLstPtr[0]->sapCfg.tmr[4] = SiTmrCfg{1, 0, 30}; // t7
    SiCon *con = siGetCon(cir(2), siSapLstPtr[0], 1);
    con->mCallCb = cbMLstPtr[0];
    con->outC.conPrcs = 1;
    con->outC.conState = 3;
    rx(0xED, 0x102);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(of(SI_IND_CNSTIND).size(), 1u);
    bool t7 = false;
    for (const CmTimer &t : con->timers)
        t7 = t7 || t.tmrEvnt == 114;
    EXPECT_TRUE(t7);
    EXPECT_EQ(cbMLstPtr[0]->sts->cnt[SI_NS_RX + 29], 2u); // exitRx
    siRelCon(con);
}

// Call messages no call machine takes: an OLM sends the outgoing call elsewhere (reattempt 42),
// an LPA and an IDR reach the user (status 8, connection status 11); without a call, dropped.
TEST_F(SiPath, OverloadLoopbackAndIdentification)
{
    struct Case {
        U8 type;
        U8 event; // of the user's indication
        bool callStays;
    } cases[] = {{0x30, SI_IND_STAIND, false}, {0x24, SI_IND_STAIND, true},
                 {0x36, SI_IND_CNSTIND, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        rx(c.type, 0x102); // no call on circuit 2
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(answers().empty());
        SiCon *con = siGetCon(cir(2), siSapLstPtr[0], 1);
        con->mCallCb = cbMLstPtr[0];
        con->outC.conPrcs = 1;
        con->outC.conState = 3;
        con->suInstId = 5;
        rx(c.type, 0x102);
        EXPECT_TRUE(sent().empty());
        std::vector<Answer> a = of(c.event);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(cir(2)->siCon != nullptr, c.callStays);
        if (cir(2)->siCon != nullptr)
            siRelCon(cir(2)->siCon);
    }
}

// A call message whose body does not decode (an ACM cut short) is logged and dropped; the call
// on the circuit stays as it was.
TEST_F(SiPath, CallMessageNotDecoded)
{
    SiCon *con = siGetCon(cir(2), siSapLstPtr[0], 1);
    con->mCallCb = cbMLstPtr[0];
    con->outC.conPrcs = 1;
    con->outC.conState = 2;
    message({0x02, 0x01, 0x06, 0x12});
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(logs("SiLiSntUDatInd Failed, failure in decoding message"), 1);
    EXPECT_EQ(con->outC.conState, 2);
    siRelCon(con);
}

// A release with a parameter the variant does not know: the ITU variants answer it with a
// confusion (cause 99, the parameter's name), ANSI does not; in both the release goes on to the
// user.
TEST_F(SiPath, UnknownParameterConfusionByVariant)
{
    struct Case {
        S16 sw;
        const char *db;
        std::vector<int> sent;
    } cases[] = {{SI_SW_ITU97, "ITU97", {SI_MT_CFN}}, {SI_SW_ANSI95, "ANSI95", {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        up(c.sw, c.db);
        // CIC 0x101, REL: the cause, then the optional part with parameter 0xFD
        message({0x01, 0x01, 0x0C, 0x02, 0x04, 0x02, 0x80, 0x90, 0xFD, 0x01, 0x00, 0x00});
        EXPECT_EQ(sent(), c.sent);
        if (!c.sent.empty()) {
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0], (Bytes{SI_MT_CFN, 0x02, 0x00, 0x03, 0x80, 0x80 | 99, 0xFD}));
        }
        EXPECT_EQ(of(SI_IND_RELIND).size(), 1u);
        ASSERT_NE(cir(1)->siCon, nullptr);
        siRelCon(cir(1)->siCon);
    }
}

// A message type the variant does not know: a confusion, or with raw messages on the user's raw
// message indication.
TEST_F(SiPath, UnknownMessageTypeAsRawIndication)
{
    message({0x01, 0x01, 0xFE, 0xAA});
    EXPECT_EQ(sent(), (std::vector<int>{SI_MT_CFN}));
    EXPECT_TRUE(of(SI_IND_RAWIND).empty());
    siCp.genCfg.rawMsgs = 1;
    message({0x01, 0x01, 0xFE, 0xAA});
    EXPECT_TRUE(sent().empty());
    std::vector<Answer> r = of(SI_IND_RAWIND);
    ASSERT_EQ(r.size(), 1u);
    siCp.genCfg.rawMsgs = 0;
}

// An accounting record is not lost: until a host indication carries it, the log does, with the
// duration (1 h 2 min 3.4 s: 0, 1, 2, 3) and both numbers.
TEST_F(SiPath, AccountingRecordInTheLog)
{
    SiCon *con = siGetCon(cir(1), siSapLstPtr[0], 1);
    Ticks now = 0;
    SGetSysTime(&now);
    const char *dst = "1234", *src = "5678";
    memcpy(con->dstAdr.strg, dst, 4);
    con->dstAdr.length = 4;
    memcpy(con->srcAdr.strg, src, 4);
    con->srcAdr.length = 4;
    // answered 3723.4 s ago (the system time wraps at 0x7FFFFFFF)
    con->calDura = now >= 37234 ? now - 37234 : 0x7FFFFFFFu - (37234 - now);
    siGenBill(con); // accounting off: nothing
    EXPECT_EQ(logs("PtMiLsiAcntInd()"), 0);
    siInit.acnt = 1;
    siGenBill(con);
    U8 o[4];
    memcpy(o, &con->calDura, 4);
    EXPECT_EQ(Bytes(o, o + 4), (Bytes{0, 1, 2, 3}));
    EXPECT_EQ(logs("PtMiLsiAcntInd() called: duration 0d 01:02:03 called 1234 calling 5678"), 1);
    // the addresses come from the IAM, the calling one from the user SAP's identity without one
    memset(&pdu, 0, sizeof pdu);
    siIamBody(&pdu, "5551", 10);
    pdu.m.initAddress.cgPtyNum.eh.pres = 0;
    con->charge = TRUE;
    siSapLstPtr[0]->sapCfg.sid.length = 3;
    memcpy(siSapLstPtr[0]->sapCfg.sid.strg, "777", 3);
    siKeepBillAddrs(con, pdu.m.initAddress, siSapLstPtr[0]);
    EXPECT_EQ(con->dstAdr.length, pdu.m.initAddress.cdPtyNum.addrSig.len);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(con->srcAdr.strg), con->srcAdr.length), "777");
    siRelCon(con);
}

// A billed call answered and released by the user leaves its record in the log: the called
// number's packed digits, the calling one from the user SAP's identity.
TEST_F(SiPath, BilledCallRecordAtRelease)
{
    siInit.acnt = 1;
    siSapLstPtr[0]->sapCfg.sid.length = 3;
    memcpy(siSapLstPtr[0]->sapCfg.sid.strg, "777", 3);
    memset(&pdu, 0, sizeof pdu);
    siIamBody(&pdu, "1234", 10);
    pdu.m.initAddress.cgPtyNum.eh.pres = 0;
    ASSERT_EQ(SiUiSitConReq(&user, 0, 1, 0, TRUE, 1, &pdu), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{0x01}));
    memset(&pdu, 0, sizeof pdu);
    siAcmBody(&pdu);
    rx(0x06, 0x101, &pdu);
    rx(0x09, 0x101);
    SiCon *con = cir(1)->siCon;
    ASSERT_NE(con, nullptr);
    EXPECT_EQ(con->outC.conState, 4);
    memset(&pdu, 0, sizeof pdu);
    siCauseBody(&pdu, 16);
    ASSERT_EQ(SiUiSitRelReq(&user, 0, 1, con->key.spInstId, 1, &pdu), ROK);
    EXPECT_EQ(sent(), (std::vector<int>{0x0C}));
    EXPECT_EQ(logs("PtMiLsiAcntInd() called: duration 0d 00:00:00 called 1234 calling 777"), 1);
    answers();
}

// Memory falling from 30 % to 8 % free with the thresholds 20/25, 10/15, 5/8: level 0 to 1 on
// one check, 2 on the next, each change told to the user and raised as alarm 34 once.
TEST_F(SiPath, MemoryCongestionOneStepPerCheck)
{
    const U16 m[6] = {20, 25, 10, 15, 5, 8};
    memcpy(siCp.genCfg.mCong, m, sizeof m);
    ssRt.brd.memTotal = 10000;
    ssRt.brd.memAvail = 3000;
    SiCb *u = siSapLstPtr[0];
    EXPECT_EQ(siChkRes(u), 0);
    ssRt.brd.memAvail = 800;
    EXPECT_EQ(siChkRes(u), 1);
    EXPECT_EQ(siChkRes(u), 2);
    EXPECT_EQ(siChkRes(u), 2);
    EXPECT_EQ(of(SI_IND_CONGIND).size(), 2u);
    EXPECT_EQ(alarms(0x4900 + 34), 2);
    ssRt.brd.memAvail = 3000; // back up one step per check
    EXPECT_EQ(siChkRes(u), 1);
    EXPECT_EQ(siChkRes(u), 0);
    siCp.memCongLevel = 0;
}

} // namespace
} // namespace sitest
