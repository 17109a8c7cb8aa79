// Unit data from MTP3: a UDT or an unsegmented XUDT for a bound local user is delivered as a
// unit-data indication; what cannot be decoded or has no user is freed without an indication.
#include "sp_fixture.h"
#include "sp_ui.h"

namespace sptest {
namespace {



// ITU addresses routed on SSN: called 0x0001/SSN 8, calling 0x0002/SSN 8, data AA BB CC.
const Bytes kUdt = {0x09, 0x00, 0x03, 0x07, 0x0B, 0x04, 0x43, 0x01, 0x00, 0x08,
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
        answers();
    }
    // The message given to the layer as MTP3's unit data on network SAP suId; the primitives
    // posted to the user in return.
    std::vector<Answer> deliver(const Bytes &msg, SuId suId = 0)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        if (!msg.empty())
            SAddPstMsgMult(msg.data(), MsgLen(msg.size()), m);
        Pst p = spCb.spInit.lmPst;
        p.event = ::SP_EV_UDATIND;
        SpLiSntUDatInd(&p, suId, 0x0002, 0x0001, 3, 0, m);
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
    Bytes x = {0x11, 0x00, 0x0A, 0x04, 0x08, 0x0C, 0x00, 0x04, 0x43, 0x01, 0x00, 0x08,
               0x04, 0x43, 0x02, 0x00, 0x08, 0x02, 0x11, 0x22};
    std::vector<Answer> a = deliver(x);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, spui::SP_EV_UDATIND);
    EXPECT_EQ(tail(a[0], 2), (Bytes{0x11, 0x22}));
}

TEST_F(SpLiDat, WhatCannotBeDeliveredIsFreedWithoutAnIndication)
{
    Bytes otherSsn = kUdt;
    otherSsn[9] = 9; // no user bound to SSN 9
    Bytes cut(kUdt.begin(), kUdt.begin() + 8);
    Bytes badPtr = kUdt;
    badPtr[4] = 0x40; // data pointer beyond the message
    const struct {
        const char *name;
        Bytes msg;
        SuId suId;
    } cases[] = {
        {"no user for the called SSN", otherSsn, 0},
        {"message cut inside the called address", cut, 0},
        {"pointer beyond the message", badPtr, 0},
        {"empty message", {}, 0},
        {"unknown message type", {0x7F, 0x00}, 0},
        {"unknown network SAP", kUdt, 9},
        {"negative network SAP", kUdt, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        U32 free0 = ssDefPoolFree();
        EXPECT_TRUE(deliver(c.msg, c.suId).empty());
        EXPECT_EQ(ssDefPoolFree(), free0); // nothing kept
    }
    // still serving afterwards
    EXPECT_EQ(deliver(kUdt).size(), 1u);
}

} // namespace
} // namespace sptest
