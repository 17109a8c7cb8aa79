// Unit data from MTP3: a UDT or an unsegmented XUDT for a bound local user is delivered as a
// unit-data indication; what cannot be decoded or has no user is freed without an indication.
#include "sp_fixture.h"
#include "sp_ui.h"

namespace sptest {
namespace {



// ITU addresses routed on SSN: called 0x0101 (the user's own)/SSN 8, calling 0x0002/SSN 8, data
// AA BB CC.
const Bytes kUdt = {0x09, 0x00, 0x03, 0x07, 0x0B, 0x04, 0x43, 0x01, 0x01, 0x08,
                    0x04, 0x43, 0x02, 0x00, 0x08, 0x03, 0xAA, 0xBB, 0xCC};

class SpLiDat : public SpTest {
protected:
    void SetUp() override
    {
        SpTest::SetUp();
        configure();
        ASSERT_EQ(cfg(nsapImage(0, 1)), SCCP_SUCCESS);
        ASSERT_EQ(cfg(sapImage(0, 3)), SCCP_SUCCESS);
        SpSapCb *s = spCb.sapList[0];
        ASSERT_NE(s, nullptr);
        // bound by hand (the bind request has its own tests)
        s->ssn = 8;
        s->sapStatus |= 0x01;
        s->pst = spCb.spInit.lmPst;
        s->pst.selector = 0;
        s->suId = 5;
        spCb.nSapList[0]->status |= 0x01; // MTP3 bound
        spCb.runState = 2;                // primary
        answers();
    }
    void TearDown() override
    {
        spCb.runState = 0;
        SpTest::TearDown();
    }
    // The message given to the layer as MTP3's unit data on network SAP suId; the primitives
    // posted to the user in return.
    std::vector<Answer> deliver(const Bytes &msg, SuId suId = 0, U32 dpc = 0x101)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        if (!msg.empty())
            SAddPstMsgMult(msg.data(), MsgLen(msg.size()), m);
        Pst p = spCb.spInit.lmPst;
        p.event = ::SP_EV_UDATIND;
        SpLiSntUDatInd(&p, suId, 0x0002, dpc, 3, 0, m);
        return answers();
    }
};

Bytes tail(const Answer &a, size_t n)
{
    if (a.end < 0 || static_cast<size_t>(a.end) > a.data.size() || static_cast<size_t>(a.end) < n)
        return {};
    return Bytes(a.data.begin() + a.end - static_cast<long>(n), a.data.begin() + a.end);
}

TEST_F(SpLiDat, UdtForABoundUserIsAUnitDataIndication)
{
    std::vector<Answer> a = deliver(kUdt);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, spui::SP_EV_UDATIND);
    EXPECT_EQ(tail(a[0], 3), (Bytes{0xAA, 0xBB, 0xCC}));
    // the user's suId follows the event
    ASSERT_GE(a[0].data.size(), static_cast<size_t>(a[0].start) + 3);
    EXPECT_EQ(a[0].data[a[0].start + 1], 0x00);
    EXPECT_EQ(a[0].data[a[0].start + 2], 0x05);
}

TEST_F(SpLiDat, XudtWithoutSegmentationIsDelivered)
{
    // class 0, hop counter 10, pointers to cd, cg, data and no optional part
    Bytes x = {0x11, 0x00, 0x0A, 0x04, 0x08, 0x0C, 0x00, 0x04, 0x43, 0x01, 0x01, 0x08,
               0x04, 0x43, 0x02, 0x00, 0x08, 0x02, 0x11, 0x22};
    std::vector<Answer> a = deliver(x);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, spui::SP_EV_UDATIND);
    EXPECT_EQ(tail(a[0], 2), (Bytes{0x11, 0x22}));
}

// Octets after the last variable parameter of a message without an optional part refuse it
// (96); above alarm level 2 the decoder says so, and reports the error it records.
TEST_F(SpLiDat, OctetsAfterAZeroOptionalPointerAreRefusedWithTheDecodersWarning)
{
    Bytes x = {0x11, 0x00, 0x0A, 0x04, 0x08, 0x0C, 0x00, 0x04, 0x43, 0x01, 0x01, 0x08,
               0x04, 0x43, 0x02, 0x00, 0x08, 0x02, 0x11, 0x22, 0x99};
    for (U8 level : {U8(0), U8(3)}) {
        SCOPED_TRACE(int(level));
        spCb.spCfg[SP_GEN_ALARMLEVEL - SP_REC_OFF] = level;
        clearAlarms();
        EXPECT_TRUE(deliver(x).empty());
        int n = level > 2 ? 1 : 0;
        EXPECT_EQ(alarms(0x48F1, "DEBUG: DECODE WARNING - MsgLen 21, Idx 20, MFPsize 1"), n);
        EXPECT_EQ(alarms(0x48F1, "DEBUG: mfMsgRet: err: 0096"), n);
    }
    spCb.spCfg[SP_GEN_ALARMLEVEL - SP_REC_OFF] = 0;
}

TEST_F(SpLiDat, WhatCannotBeDeliveredIsFreedWithoutAnIndication)
{
    Bytes otherSsn = kUdt;
    otherSsn[9] = 9; // no user bound to SSN 9
    Bytes cut(kUdt.begin(), kUdt.begin() + 8);
    Bytes mgmt = kUdt;
    mgmt[9] = 1;
    mgmt[14] = 1; // called and calling SSN 1: SCCP management
    Bytes relay = kUdt;
    relay[7] = 0x09; // called 0x0109: not this node
    Bytes badPtr = kUdt;
    badPtr[4] = 0x40; // data pointer beyond the message
    const struct {
        const char *name;
        Bytes msg;
        SuId suId;
        const char *why; // part of the logged reason
        U32 dpc = 0x101;
        U32 err = 0;     // or the error reported
    } cases[] = {
        // returned with cause 4 (unequipped user), which without the return option is a discard
        {"no user for the called SSN", otherSsn, 0, nullptr},
        // its data (0xAA ...) is no management message: reported, nothing answered
        {"management message", mgmt, 0, nullptr, 0x101, 19216},
        {"for another node without a route", relay, 0, nullptr},
        {"sent to a point code not the user's", kUdt, 0, nullptr, 0x1234},
        {"message cut inside the called address", cut, 0, "undecodable"},
        {"pointer beyond the message", badPtr, 0, "undecodable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        U32 free0 = ssDefPoolFree();
        clearAlarms();
        U32 unequip = spCb.sts.c[6];
        EXPECT_TRUE(deliver(c.msg, c.suId, c.dpc).empty());
        if (c.err != 0)
            EXPECT_EQ(errors(c.err), 1);
        else if (c.why != nullptr)
            EXPECT_EQ(alarms(SS_AL_LOGERR, c.why), 1);
        else
            EXPECT_EQ(spCb.sts.c[6], unequip + 1);
        EXPECT_TRUE(toMtp(EVTSNTUDATREQ).empty()); // no return without the option
        EXPECT_EQ(ssDefPoolFree(), free0); // nothing kept
    }
    // refused before decoding: their error reports
    const struct {
        const char *name;
        Bytes msg;
        SuId suId;
        U32 error;
    } early[] = {
        {"empty message", {}, 0, 19104},
        {"unknown message type", {0x7F, 0x00}, 0, 19104},
        {"unknown network SAP", kUdt, 9, 19102},
        {"negative network SAP", kUdt, -1, 19102},
        {"network SAP not configured", kUdt, 1, 19103},
    };
    for (const auto &c : early) {
        SCOPED_TRACE(c.name);
        U32 free0 = ssDefPoolFree();
        clearAlarms();
        EXPECT_TRUE(deliver(c.msg, c.suId).empty());
        EXPECT_EQ(errors(c.error), 1);
        EXPECT_EQ(ssDefPoolFree(), free0);
    }
    // not active, or memory congestion 3: nothing delivered
    spCb.runState = 1;
    EXPECT_TRUE(deliver(kUdt).empty());
    spCb.runState = 2;
    spCb.memCongLevel = 3;
    EXPECT_TRUE(deliver(kUdt).empty());
    spCb.memCongLevel = 0;
    // still serving afterwards, but not to a prohibited subsystem
    EXPECT_EQ(deliver(kUdt).size(), 1u);
    spCb.sapList[0]->sapStatus |= 0x40;
    EXPECT_TRUE(deliver(kUdt).empty());
}

} // namespace
} // namespace sptest
