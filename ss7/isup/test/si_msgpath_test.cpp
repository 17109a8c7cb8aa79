// What every message in and out leaves behind: network SAP counters by message type, message
// traces to the layer manager; and the accounting records and memory congestion of the layer.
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
    siRelCon(con);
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
