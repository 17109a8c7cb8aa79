// A local user's class-0 unit-data request: a UDT toward MTP3 on a route, or a notice.
#include "sp_cl.h"
#include "sp_fixture.h"

#include <algorithm>
#include <cstring>

namespace sptest {
namespace {

using spui::SpUDatEvnt;

class SpUiDat : public SpTest {
protected:
    void SetUp() override
    {
        SpTest::SetUp();
        configure();
        ASSERT_EQ(cfg(nsapImage(0, 1)), SCCP_SUCCESS);
        ASSERT_EQ(cfg(sapImage(0, 3)), SCCP_SUCCESS);
        Image r = rteImage(0x2222, 0x01); // the route available from the own point code
        r.b[SP_RTE_SSNS + SP_SSN_STATUS] = 0x01; // its SSN 8 allowed
        ASSERT_EQ(cfg(r), SCCP_SUCCESS);
        spCb.nSapList[0]->status |= 0x01;
        Pst p = spCb.spInit.lmPst;
        p.srcProcId = p.dstProcId;
        p.srcEnt = p.dstEnt;
        p.srcInst = p.dstInst;
        p.dstEnt = ENTSP;
        p.selector = 0;
        SpUiSptBndReq(&p, 5, 0, 8, 1);
        spCb.runState = 2;
        answers();
        toMtp(EVTSNTUDATREQ);
    }
    void TearDown() override
    {
        spCb.runState = 0;
        SpTest::TearDown();
    }
    static SpUDatEvnt event(U32 pc, U8 retOpt = 8)
    {
        SpUDatEvnt ev;
        memset(&ev, 0, sizeof ev);
        ev.qos.retOpt = retOpt;
        ev.cdAddr.pres = 1;
        ev.cdAddr.sw = 1;
        ev.cdAddr.rtgInd = 1;
        ev.cdAddr.ssnInd = 1;
        ev.cdAddr.pcInd = 1;
        ev.cdAddr.ssn = 8;
        ev.cdAddr.pc = pc;
        return ev;
    }
    void send(SpUDatEvnt ev, const Bytes &data, SpId spId = 0)
    {
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(data.data(), MsgLen(data.size()), m);
        Pst p = spCb.spInit.lmPst;
        SpUiSptUDatReq(&p, spId, &ev, m);
    }
    // The events of what the user was sent since the last call.
    Bytes userEvents()
    {
        Bytes e;
        for (const Answer &a : answers())
            e.push_back(a.event);
        return e;
    }
};

bool contains(const Bytes &w, const Bytes &t) { return std::search(w.begin(), w.end(), t.begin(), t.end()) != w.end(); }

TEST_F(SpUiDat, ClassZeroToARouteLeavesAsAUdt)
{
    send(event(0x2222), {0xAA, 0xBB});
    std::vector<Bytes> f = toMtp(EVTSNTUDATREQ);
    ASSERT_EQ(f.size(), 1u);
    // UDT class 0 with return, called 0x2222/SSN 8, calling own 0x1234/SSN 8, data AA BB
    Bytes udt = {0x09, 0x80, 0x03, 0x07, 0x0B, 0x04, 0x43, 0x22, 0x22, 0x08,
                 0x04, 0x43, 0x34, 0x12, 0x08, 0x02, 0xAA, 0xBB};
    // after the MTP3 SAP: OPC 0x1234, DPC 0x2222, SIO 0x83 (sub-service 2, SCCP)
    EXPECT_TRUE(contains(f[0], {0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x22, 0x22, 0x83}));
    EXPECT_TRUE(contains(f[0], udt));
    EXPECT_TRUE(userEvents().empty());
}

TEST_F(SpUiDat, WhatCannotGoIsANoticeOrADiscard)
{
    const struct {
        const char *name;
        U32 pc;
        U8 retOpt, runState;
        size_t notices;
    } cases[] = {
        {"not active, return asked", 0x2222, 8, 1, 1},
        {"not active, no return", 0x2222, 0, 1, 0},
        {"no route, return asked", 0x3333, 8, 2, 1},
        {"no route, no return", 0x3333, 0, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spCb.runState = c.runState;
        U32 free0 = ssDefPoolFree();
        send(event(c.pc, c.retOpt), {0x01, 0x02});
        EXPECT_TRUE(toMtp(EVTSNTUDATREQ).empty());
        Bytes e = userEvents();
        EXPECT_EQ(ssDefPoolFree(), free0); // nothing kept
        EXPECT_EQ(e.size(), c.notices);
        for (U8 ev : e)
            EXPECT_EQ(ev, spui::SP_EV_STAIND);
    }
    // an unknown SAP: freed without anything sent
    spCb.runState = 2;
    send(event(0x2222), {0x01}, 7);
    EXPECT_TRUE(toMtp(EVTSNTUDATREQ).empty());
    EXPECT_TRUE(userEvents().empty());
    EXPECT_EQ(errors(19098), 1);
}

} // namespace
} // namespace sptest

namespace sptest {
namespace {

TEST_F(SpUiDat, RequestThroughTheTaskLeavesAsAUdtAndAShortOneIsFreed)
{
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    const U8 data[] = {0x5A, 0xA5};
    SAddPstMsgMult(data, 2, m);
    SpUDatEvnt ev = event(0x2222);
    ASSERT_EQ(spui::cmPkSpUDatEvnt(&ev, m), ROK);
    ASSERT_EQ(SPkS16(0, m), ROK);
    Pst p = spCb.spInit.lmPst;
    p.event = spui::SP_EV_UDATREQ;
    p.selector = 0;
    spActvTsk(&p, m);
    std::vector<Bytes> f = toMtp(EVTSNTUDATREQ);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(contains(f[0], {0x04, 0x43, 0x34, 0x12, 0x08, 0x02, 0x5A, 0xA5}));

    U32 free0 = ssDefPoolFree();
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    SPkS16(0, m); // the SAP id and nothing of the event
    spActvTsk(&p, m);
    EXPECT_TRUE(toMtp(EVTSNTUDATREQ).empty());
    EXPECT_EQ(alarms(SS_AL_LOGERR, "short unit-data request"), 1);
    EXPECT_EQ(ssDefPoolFree(), free0);
}

} // namespace
} // namespace sptest
