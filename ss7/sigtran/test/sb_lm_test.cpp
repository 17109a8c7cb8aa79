// Layer management: every configuration check with its error and reason, the request gate,
// control, status, statistics and the confirms' framing.
#include "sb_fixture.h"

#include <functional>

using namespace sbtest;
using namespace sigtran;

namespace {

using LmTest = SbTest;

// Each row spoils a good configuration. The confirm gives the same reason for all rows, so the
// logged code is what tells which check refused. The checks come before any allocation, hence
// memAlloc 0 and cfgDone unset afterwards.
TEST_F(LmTest, GeneralConfigurationChecksInOrder)
{
    struct Case {
        const char *what;
        std::function<void(SbGenCfg &)> spoil;
        U32 err;
    } cases[] = {
        {"altAcceptFlg 2", [](SbGenCfg &g) { g.reConfig.altAcceptFlg = 2; }, 250},
        {"keyTm 0", [](SbGenCfg &g) { g.reConfig.keyTm = 0; }, 252},
        {"serviceType 8", [](SbGenCfg &g) { g.serviceType = 8; }, 253},
        {"no SCT SAPs", [](SbGenCfg &g) { g.maxNmbSctSaps = 0; }, 254},
        {"no transport SAPs", [](SbGenCfg &g) { g.maxNmbTSaps = 0; }, 255},
        {"no associations", [](SbGenCfg &g) { g.maxNmbAssoc = 0; }, 256},
        {"no endpoints", [](SbGenCfg &g) { g.maxNmbEndp = 0; }, 257},
        {"timeRes 0", [](SbGenCfg &g) { g.timeRes = 0; }, 258},
        {"no tx chunks", [](SbGenCfg &g) { g.maxNmbTxChunks = 0; }, 259},
        {"no rx chunks", [](SbGenCfg &g) { g.maxNmbRxChunks = 0; }, 260},
        // two faults: the first in order is the one told
        {"keyTm 0 and no SAPs", [](SbGenCfg &g) { g.reConfig.keyTm = 0; g.maxNmbSctSaps = 0; }, 252},
    };
    for (const Case &c : cases) {
        // Starts from fresh defaults, so that the fault of one row does not carry over into the
        // next.
        SbGenCfg g = defaultGen();
        c.spoil(g);
        ssfake::board().alarms.clear();
        Cfm r = cfgGen(g);
        EXPECT_EQ(r.event, EVTLSBCFGCFM) << c.what;
        EXPECT_EQ(r.status(), LCM_PRIM_NOK) << c.what;
        EXPECT_EQ(r.reason(), LCM_REASON_INVALID_PAR_VAL) << c.what;
        EXPECT_EQ(logged(c.err), 1) << c.what;
        EXPECT_FALSE(sbGlobalCb.sbInit.cfgDone) << c.what;
        EXPECT_EQ(sbGlobalCb.genSta.memAlloc, 0u) << c.what;
    }
    // The accepted values do not form a range: 7 and 9 pass, while the 8 between them is refused
    // above.
    for (U8 st : {0, 7, 9}) {
        SbGenCfg g = defaultGen();
        g.serviceType = st;
        EXPECT_EQ(cfgGen(g).status(), LCM_PRIM_OK) << int(st);
        // Shutting down makes the next pass a first configuration again. Without it the request
        // would be handled as a reconfiguration, which leaves some of the general values as they
        // were.
        sbLmShutdown();
    }
}

TEST_F(LmTest, ConfirmCarriesTheRequestsElementAndTransactionToItsRequester)
{
    Cfm r = cfgGen();
    EXPECT_EQ(r.status(), LCM_PRIM_OK);
    EXPECT_EQ(r.h.hdr.elmId.elmnt, STSBGEN);
    // The transaction id is copied from the request, which lets the manager match a confirm to
    // what it asked.
    EXPECT_EQ(r.h.hdr.transId, 0x1234u);
    EXPECT_TRUE(sbGlobalCb.sbInit.cfgDone);
    EXPECT_GT(sbGlobalCb.genSta.memSize, 0u);
    EXPECT_GT(sbGlobalCb.genSta.memAlloc, 0u);
    // The layer's own address for management traffic is set up by this request: entity 22 on this
    // board, the same pair that host requests are sent to.
    EXPECT_EQ(sbGlobalCb.sbInit.lmPst.srcEnt, 22);
    EXPECT_EQ(sbGlobalCb.sbInit.lmPst.srcInst, kBoard);
    EXPECT_EQ(sbGlobalCb.keyTmr.tmrEvnt, SB_TMR_KEY);
}

TEST_F(LmTest, SecondGeneralConfigurationChangesOnlyItsLimitsAndKeepsTheStatus)
{
    cfgGen();
    cfgTSap();
    // A copy and not a reference, since the second configuration could otherwise change both sides
    // of the comparison.
    const SbGenSta before = sbGlobalCb.genSta;
    SbGenCfg g = defaultGen();
    // The request is confirmed as OK although this value is not taken: the limit stays at the 8 of
    // the first configuration. Of the fields changed here, only those inside reConfig have an
    // effect.
    g.maxNmbAssoc = 99;
    g.reConfig.maxInitReTx = 3;
    g.reConfig.beta = 40;
    EXPECT_EQ(cfgGen(g).status(), LCM_PRIM_OK);
    EXPECT_EQ(sbGlobalCb.genCfg.maxNmbAssoc, 8);
    EXPECT_EQ(sbGlobalCb.genCfg.reConfig.maxInitReTx, 3);
    EXPECT_EQ(sbGlobalCb.genCfg.reConfig.beta, 40);
    // The counters describe memory and addresses still in use, so a reconfiguration that zeroed
    // them would make later releases count wrongly.
    EXPECT_EQ(sbGlobalCb.genSta.memAlloc, before.memAlloc);
    EXPECT_EQ(sbGlobalCb.genSta.nmbLocalAddr, before.nmbLocalAddr);
    EXPECT_EQ(sbGlobalCb.genSta.memSize, before.memSize);
}

TEST_F(LmTest, GateBeforeTheGeneralConfiguration)
{
    EXPECT_EQ(sta(STSBGEN).reason(), LCM_REASON_GENCFG_NOT_DONE);
    EXPECT_EQ(sts(STSBGEN, 0, 1).reason(), LCM_REASON_GENCFG_NOT_DONE);
    EXPECT_EQ(cfgSctSap().reason(), LCM_REASON_GENCFG_NOT_DONE);
    // Control of the general element is the exception to the gate: alarms can be switched before
    // the layer is configured. Control of a SAP is still refused.
    Cfm c = cntrl(STSBGEN, AENA, SAUSTA);
    EXPECT_EQ(c.event, EVTLSBCNTRLCFM);
    EXPECT_EQ(c.status(), LCM_PRIM_OK);
    EXPECT_EQ(cntrl(STSBTSAP, ABND_ENA, 0).reason(), LCM_REASON_GENCFG_NOT_DONE);
}

TEST_F(LmTest, SctSapChecks)
{
    cfgGen();
    struct Case {
        const char *what;
        std::function<void(SbSctSapCfg &)> spoil;
        U32 err;
        U16 reason;
    } cases[] = {
        {"spId 2", [](SbSctSapCfg &c) { c.spId = 2; }, 262, LCM_REASON_INVALID_SAP},
        {"spId -1", [](SbSctSapCfg &c) { c.spId = -1; }, 262, LCM_REASON_INVALID_SAP},
        {"maxAckDelayTm", [](SbSctSapCfg &c) { c.reConfig.maxAckDelayTm = 0; }, 263, 13},
        {"maxAckDelayDg", [](SbSctSapCfg &c) { c.reConfig.maxAckDelayDg = 0; }, 264, 13},
        {"maxBurst", [](SbSctSapCfg &c) { c.reConfig.maxBurst = 0; }, 265, 13},
        {"maxHbBurst", [](SbSctSapCfg &c) { c.reConfig.maxHbBurst = 0; }, 266, 13},
        {"swtch", [](SbSctSapCfg &c) { c.swtch = 2; }, 267, 13},
        {"rtoMin", [](SbSctSapCfg &c) { c.reConfig.rtoMin = 0; }, 268, 13},
        {"cookieLife", [](SbSctSapCfg &c) { c.reConfig.cookieLife = 0; }, 268, 13},
        {"handleInitFlg", [](SbSctSapCfg &c) { c.reConfig.handleInitFlg = 2; }, 269, 13},
        {"negAbrtFlg", [](SbSctSapCfg &c) { c.reConfig.negAbrtFlg = 2; }, 270, 13},
        {"flcUpThr above tx chunks", [](SbSctSapCfg &c) { c.reConfig.flcUpThr = 1001; }, 271, 13},
        {"flcUpThr = flcLowThr", [](SbSctSapCfg &c) { c.reConfig.flcLowThr = 800; }, 272, 13},
        {"t5SdownGrdTm", [](SbSctSapCfg &c) { c.reConfig.t5SdownGrdTm = 0; }, 274, 13},
    };
    for (const Case &c : cases) {
        SbSctSapCfg s = defaultSctSap();
        c.spoil(s);
        ssfake::board().alarms.clear();
        Cfm r = cfgSctSap(s);
        EXPECT_EQ(r.status(), LCM_PRIM_NOK) << c.what;
        EXPECT_EQ(r.reason(), c.reason) << c.what;
        EXPECT_EQ(logged(c.err), 1) << c.what;
        // A refused request must leave the slot empty, or the next row would be treated as a
        // reconfiguration of an existing SAP.
        EXPECT_EQ(sbGlobalCb.sctSaps[0], nullptr) << c.what;
    }
    // The upper threshold may equal the number of tx chunks, 1000, whereas 1001 is refused above.
    // The lower threshold has to stay strictly below the upper one: 800 against 800 is refused.
    SbSctSapCfg edge = defaultSctSap();
    edge.reConfig.flcUpThr = 1000; // equal to maxNmbTxChunks: taken
    EXPECT_EQ(cfgSctSap(edge).status(), LCM_PRIM_OK);
    ASSERT_NE(sbGlobalCb.sctSaps[0], nullptr);
    EXPECT_EQ(sbGlobalCb.sctSaps[0]->sctPst.dstProcId, 0xFFFF);
    EXPECT_EQ(sbGlobalCb.sctSaps[0]->sctPst.selector, 1);
}

TEST_F(LmTest, SctSapReconfigurationMayNotRaiseTheAckDelay)
{
    cfgGen();
    cfgSctSap();
    SbSctSapCfg s = defaultSctSap();
    // The delay in force is 200, so 201 is refused and the old value stays, while lowering it to
    // 100 below is accepted.
    s.reConfig.maxAckDelayTm = 201;
    Cfm r = cfgSctSap(s);
    EXPECT_EQ(r.reason(), LCM_REASON_INVALID_PAR_VAL);
    EXPECT_EQ(logged(276), 1);
    EXPECT_EQ(sbGlobalCb.sctSaps[0]->sctSapCfg.reConfig.maxAckDelayTm, 200);
    s.reConfig.maxAckDelayTm = 100;
    s.reConfig.freezeTm = 500;
    EXPECT_EQ(cfgSctSap(s).status(), LCM_PRIM_OK);
    EXPECT_EQ(sbGlobalCb.sctSaps[0]->sctSapCfg.reConfig.maxAckDelayTm, 100);

    // The second argument turns the configuration request into a read. It changes nothing and
    // returns the stored values, so freezeTm comes back as the 500 set just before.
    Req rd(STSBSCTSAP, 1);
    SbSctSapCfg q{};
    q.spId = 0;
    sbImgSetSctSapCfg(&rd.m, &q);
    Cfm back = one(EVTLSBCFGREQ, rd.m);
    SbSctSapCfg got{};
    sbImgGetSctSapCfg(&back.m, &got);
    EXPECT_EQ(back.status(), LCM_PRIM_OK);
    EXPECT_EQ(got.reConfig.freezeTm, 500);
    q.spId = 1; // not configured
    sbImgSetSctSapCfg(&rd.m, &q);
    EXPECT_EQ(one(EVTLSBCFGREQ, rd.m).reason(), LCM_REASON_INVALID_PAR_VAL);
}

TEST_F(LmTest, TransportSapChecks)
{
    cfgGen();
    struct Case {
        const char *what;
        std::function<void(SbTSapCfg &)> spoil;
        U32 err;
        U16 reason;
    } cases[] = {
        {"suId 2", [](SbTSapCfg &c) { c.suId = 2; }, 277, LCM_REASON_INVALID_SAP},
        {"swtch", [](SbTSapCfg &c) { c.swtch = 0; }, 278, 13},
        {"spId -1", [](SbTSapCfg &c) { c.reConfig.spId = -1; }, 279, LCM_REASON_INVALID_SAP},
        {"maxBndRetry", [](SbTSapCfg &c) { c.reConfig.maxBndRetry = 0; }, 280, 13},
        {"tIntTmr", [](SbTSapCfg &c) { c.reConfig.tIntTmr = 0; }, 281, 13},
    };
    for (const Case &c : cases) {
        SbTSapCfg t = defaultTSap();
        c.spoil(t);
        ssfake::board().alarms.clear();
        std::vector<Cfm> r = cfgTSap(t);
        // One confirm instead of two shows that the bind was not started for a refused
        // configuration.
        ASSERT_EQ(r.size(), 1u) << c.what;
        EXPECT_EQ(r[0].reason(), c.reason) << c.what;
        EXPECT_EQ(logged(c.err), 1) << c.what;
        EXPECT_EQ(sbGlobalCb.tSaps[0], nullptr) << c.what;
    }
}

TEST_F(LmTest, TransportSapTakesTheInterfacesOffTheMatesSubnet)
{
    SbGenCfg g = defaultGen();
    // The limit is an exact fit for the two addresses expected below, which leaves no room for the
    // second SAP at the end.
    g.maxNmbSrcAddr = 2;
    cfgGen(g);
    interfacesUp();
    // Adds a third interface, on the subnet shared with the mate. It must not become a local
    // address, so it has to be left out when the SAP collects its list.
    Bytes mateNet = routeRecord(QZIP_ROUTE_INTERFACE, QZIP_ROUTE_USABLE, 0x0A090902, kMask);
    itRouteUpdate(mateNet.data(), static_cast<U32>(mateNet.size()));
    SbTSapCfg t = defaultTSap();
    t.srcNAddrLst.nmb = 1; // what the request lists is not used
    t.srcNAddrLst.nAddr[0] = {4, {0x01010101}};
    std::vector<Cfm> r = cfgTSap(t);
    ASSERT_EQ(r.size(), 2u);
    // The list is read from the stored SAP and not from t, because the layer replaces the
    // requested addresses with those of its interfaces.
    const SbNetAddrLst &l = sbGlobalCb.tSaps[0]->tSapCfg.srcNAddrLst;
    ASSERT_EQ(l.nmb, 2u);
    EXPECT_EQ(l.nAddr[0].u.ipv4NetAddr, kIf0);
    EXPECT_EQ(l.nAddr[1].u.ipv4NetAddr, kIf1);
    EXPECT_EQ(sbGlobalCb.genSta.nmbLocalAddr, 2);
    // a second SAP finds no room left for its addresses
    ssfake::board().alarms.clear();
    // Two more addresses on top of the two in use would exceed the limit of 2, so the request
    // fails with one confirm and no bind.
    std::vector<Cfm> r2 = cfgTSap(defaultTSap(1));
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_EQ(r2[0].reason(), LCM_REASON_INVALID_PAR_VAL);
    EXPECT_EQ(logged(282), 1);
}

TEST_F(LmTest, ATransportSapWithoutAddressesIsBoundAtOnce)
{
    cfgGen();
    adapterReady();
    std::vector<Cfm> r = cfgTSap(defaultTSap(1)); // no interfaces, not the first SAP: no address
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].event, EVTLSBCNTRLCFM);
    // The bind has no server to wait for, yet the order of the confirms is the same as for a SAP
    // with addresses.
    EXPECT_EQ(r[1].status(), LCM_PRIM_OK);
    EXPECT_EQ(sbGlobalCb.tSaps[1]->sapState, 1);
    EXPECT_EQ(sbGlobalCb.tSaps[1]->tSapCfg.srcNAddrLst.nmb, 0u);
    EXPECT_FALSE(sbPending());
    // the first SAP serves the wildcard when there is no interface
    r = cfgTSap(defaultTSap(0));
    ASSERT_EQ(r.size(), 2u);
    // Address 0 stands for any local IPv4 address, so SAP 0 still gets one server. SAP 1 above was
    // given none in the same situation.
    EXPECT_TRUE(sbGlobalCb.tSaps[0]->ipv4_any);
    ASSERT_NE(sbGlobalCb.localAddrCb[0], nullptr);
    EXPECT_EQ(sbGlobalCb.localAddrCb[0]->ownAddr.u.ipv4NetAddr, 0u);
}

TEST_F(LmTest, ControlOfTheGeneralElement)
{
    cfgGen();
    struct Case {
        U16 action, subAction;
        U16 reason;
        U32 err;
    } cases[] = {
        {AENA, 6, LCM_REASON_INVALID_SUBACTION, 292},
        {9, SAUSTA, LCM_REASON_INVALID_ACTION, 293},
        {ADISIMM, SAUSTA, 0, 0},
        {AENA, SATRC, 0, 0},
    };
    for (const Case &c : cases) {
        ssfake::board().alarms.clear();
        Cfm r = cntrl(STSBGEN, c.action, c.subAction);
        EXPECT_EQ(r.reason(), c.reason);
        if (c.err != 0) {
            EXPECT_EQ(logged(c.err), 1);
        }
    }
    EXPECT_FALSE(sbGlobalCb.sbInit.usta);
    EXPECT_TRUE(sbGlobalCb.sbInit.trc);
    sbGlobalCb.sbInit.dbgMask = 0x10;
    // Enabling adds bits to the mask and disabling removes just the bits named: 0x10 | 0x0C =
    // 0x1C, then 0x1C without 0x0C is 0x10 again. Bits set before are left alone.
    cntrl(STSBGEN, AENA, SADBG, 0, 0x0C);
    EXPECT_EQ(sbGlobalCb.sbInit.dbgMask, 0x1Cu);
    cntrl(STSBGEN, ADISIMM, SADBG, 0, 0x0C);
    EXPECT_EQ(sbGlobalCb.sbInit.dbgMask, 0x10u);
    // The mask is global, so it is cleared before other tests run.
    sbGlobalCb.sbInit.dbgMask = 0;
}

TEST_F(LmTest, BadElementsAndSaps)
{
    cfgGen();
    struct Case {
        U8 event;
        S16 elmnt;
        U16 reason;
        U32 err;
    } cases[] = {
        {EVTLSBCFGREQ, 9, LCM_REASON_INVALID_ELMNT, 5},
        {EVTLSBCNTRLREQ, 9, LCM_REASON_INVALID_ELMNT, 7},
        {EVTLSBSTAREQ, 7, LCM_REASON_INVALID_ELMNT, 14},
        {EVTLSBSTSREQ, 4, LCM_REASON_INVALID_ELMNT, 20},
    };
    for (const Case &c : cases) {
        ssfake::board().alarms.clear();
        Req r(c.elmnt);
        Cfm a = one(c.event, r.m);
        // Each confirm event is its request event plus one, and this holds for refusals too.
        EXPECT_EQ(a.event, c.event + 1);
        EXPECT_EQ(a.reason(), c.reason) << int(c.event);
        EXPECT_EQ(logged(c.err), 1) << int(c.event);
    }
    struct SapCase {
        std::function<Cfm()> ask;
        U32 err;
    } saps[] = {
        {[&] { return sta(STSBSCTSAP, 5); }, 10}, {[&] { return sta(STSBSCTSAP, 1); }, 11},
        {[&] { return sta(STSBTSAP, -1); }, 12},  {[&] { return sta(STSBTSAP, 0); }, 13},
        {[&] { return sts(STSBSCTSAP, 9, 1); }, 16}, {[&] { return sts(STSBSCTSAP, 0, 1); }, 17},
        {[&] { return sts(STSBTSAP, 9, 1); }, 18}, {[&] { return sts(STSBTSAP, 0, 1); }, 19},
        {[&] { return cntrl(STSBSCTSAP, AUBND_DIS, 0, 5); }, 295},
        {[&] { return cntrl(STSBSCTSAP, AUBND_DIS, 0, 0); }, 296},
        {[&] { return cntrl(STSBSCTSAP, 3, 0, 0); }, 294},
        {[&] { return cntrl(STSBTSAP, 3, 0, 0); }, 286},
        {[&] { return cntrl(STSBTSAP, ABND_ENA, 0, 4); }, 287},
        {[&] { return cntrl(STSBTSAP, ABND_ENA, 0, 1); }, 288},
    };
    for (const SapCase &c : saps) {
        ssfake::board().alarms.clear();
        Cfm a = c.ask();
        EXPECT_EQ(a.status(), LCM_PRIM_NOK) << c.err;
        EXPECT_EQ(logged(c.err), 1) << c.err;
    }
    cfgSctSap();
    // An SCT SAP that no user has bound cannot be unbound, but it can be deleted directly, as the
    // next request shows.
    EXPECT_EQ(cntrl(STSBSCTSAP, AUBND_DIS, 0, 0).reason(), LCM_REASON_INVALID_STATE);
    EXPECT_EQ(logged(297), 1);
    EXPECT_EQ(cntrl(STSBSCTSAP, ADEL, 0, 0).status(), LCM_PRIM_OK);
    EXPECT_EQ(sbGlobalCb.sctSaps[0], nullptr);
}

TEST_F(LmTest, StatusOfTheLayerItsSapsAndSystemId)
{
    cfgGen();
    cfgSctSap();
    Cfm g = sta(STSBGEN);
    SbSsta s{};
    sbImgGetSsta(&g.m, STSBGEN, &s);
    EXPECT_EQ(g.status(), LCM_PRIM_OK);
    EXPECT_EQ(s.s.genSta.memAlloc, sbGlobalCb.genSta.memAlloc);
    EXPECT_EQ(s.s.genSta.nmbAssoc, 0);
    Cfm sap = sta(STSBSCTSAP, 0);
    sbImgGetSsta(&sap.m, STSBSCTSAP, &s);
    EXPECT_EQ(s.s.sapSta.swtch, 1);
    // hlSt stays 0 because configuring an SCT SAP does not bind it; that takes its user. A
    // transport SAP is bound by its own configuration.
    EXPECT_EQ(s.s.sapSta.hlSt, 0);
    Cfm id = sta(STSBSID);
    sbImgGetSsta(&id.m, STSBSID, &s);
    EXPECT_EQ(s.s.sysId.mVer, 1);
    EXPECT_EQ(s.s.sysId.mRev, 3);
    struct {
        S16 el;
        U32 err;
    } missing[] = {{STSBASSOC, 299}, {STSBDTA, 301}};
    // The layer knows both elements, but there is no association or address for them to report on.
    // The reason is therefore an invalid value and not an invalid element.
    for (auto m : missing) {
        ssfake::board().alarms.clear();
        EXPECT_EQ(sta(m.el).reason(), LCM_REASON_INVALID_PAR_VAL);
        EXPECT_EQ(logged(m.err), 1);
    }
}

TEST_F(LmTest, StatisticsWithResetCountFromTheirLastZeroing)
{
    cfgGen();
    sbGlobalCb.genSts.sbByteSts.bytesRx = 500;
    // An old time stamp, which must be replaced when the counters are zeroed.
    sbGlobalCb.genSts.dt = {1, 1, 126, 10, 0, 0, 0, 0};
    // The last argument 0 reads and zeroes, 1 only reads. The reply is filled before the zeroing,
    // so it still carries the 500 while the live counter is already 0.
    Cfm a = sts(STSBGEN, 0, 0);
    SbSts s{};
    sbImgGetSts(&a.m, STSBGEN, &s);
    EXPECT_EQ(s.u.genSts.sbByteSts.bytesRx, 500u);
    EXPECT_EQ(sbGlobalCb.genSts.sbByteSts.bytesRx, 0u);
    EXPECT_EQ(memcmp(&sbGlobalCb.genSts.dt, &s.dt, sizeof s.dt), 0); // zeroed now
    sbGlobalCb.genSts.sbByteSts.bytesRx = 7;
    Cfm b = sts(STSBGEN, 0, 1);
    sbImgGetSts(&b.m, STSBGEN, &s);
    EXPECT_EQ(s.u.genSts.sbByteSts.bytesRx, 7u);
    EXPECT_EQ(sbGlobalCb.genSts.sbByteSts.bytesRx, 7u);
    // The duration runs from the last zeroing, which has just happened. Counted from the old stamp
    // it would be far longer.
    EXPECT_EQ(s.dura.days, 0);
}

TEST(SbDuration, BorrowsAcrossUnits)
{
    // Twenty seconds across a month's end. Seconds: 10 - 50 = -40, plus 60 is 20. Minutes: 0 - 59
    // - 1, plus 60 is 0. Hours: 0 - 23 - 1, plus 24 is 0. Days: 1 - 31 - 1, plus the 31 days of
    // the first month is 0. A wrong month length would show up in days.
    DateTime from{1, 31, 126, 23, 59, 50, 0, 0}, to{2, 1, 126, 0, 0, 10, 0, 0};
    Duration d{};
    sbDetDuration(&from, &to, &d);
    EXPECT_EQ(d.days, 0);
    EXPECT_EQ(d.hours, 0);
    EXPECT_EQ(d.mins, 0);
    EXPECT_EQ(d.secs, 20);
}

TEST_F(LmTest, ActivationTakesOnlyTheManagersEventsAndPrintsTheMonitors)
{
    Pst p{};
    // The answer depends on the source entity first and the event second. Entity 14 with an
    // unknown event is refused with 316 and the unknown entity 3 with 318. Entity 25 has its
    // events printed, known or not, and 0x99 is accepted without a check of its event.
    p.srcEnt = 14;
    p.event = 11;
    EXPECT_EQ(sbActvTsk(&p, nullptr), RFAILED);
    EXPECT_EQ(logged(316), 1);
    p.srcEnt = 25;
    p.event = 0xD3;
    sbActvTsk(&p, nullptr);
    EXPECT_EQ(prints("SCTP now Primary"), 1);
    p.event = 0x42;
    sbActvTsk(&p, nullptr);
    EXPECT_EQ(prints("SCTP: Unknown QZMON event 0x42"), 1);
    p.srcEnt = 0x99;
    EXPECT_EQ(sbActvTsk(&p, nullptr), ROK);
    p.srcEnt = 3;
    EXPECT_EQ(sbActvTsk(&p, nullptr), RFAILED);
    EXPECT_EQ(logged(318), 1);
    EXPECT_FALSE(sbGlobalCb.sbInit.cfgDone);
}

TEST_F(LmTest, ShortRequestIsRefusedAndChangesNothing)
{
    Bytes wire{EVTLSBCFGREQ, 0, 0, 0};
    Req r(STSBGEN);
    SbGenCfg g = defaultGen();
    sbImgSetGenCfg(&r.m, &g);
    // The image is a good configuration cut off after 300 octets, so its length is the only fault.
    // The host call itself succeeds; the layer drops the request without a confirm, and cfgDone
    // shows that no part of it was applied.
    wire.insert(wire.end(), r.m.img, r.m.img + 300);
    ASSERT_TRUE(ssfake::hostRequest("HBUS_22", 22, kBoard, 14, wire));
    EXPECT_TRUE(ssfake::hostAnswers("HBUS_22").empty());
    EXPECT_FALSE(sbGlobalCb.sbInit.cfgDone);
}

TEST_F(LmTest, ShutdownThenConfigurationAgain)
{
    cfgGen();
    cfgSctSap();
    interfacesUp();
    adapterReady();
    cfgTSap();
    // The confirm still arrives although the shutdown has released the layer's memory. Afterwards
    // the gate is closed again, so the status request is refused as before the first
    // configuration.
    EXPECT_EQ(cntrl(STSBGEN, ASHUTDOWN, 0).status(), LCM_PRIM_OK);
    EXPECT_FALSE(sbGlobalCb.sbInit.cfgDone);
    EXPECT_EQ(sbGlobalCb.genSta.memAlloc, 0u);
    EXPECT_EQ(sta(STSBGEN).reason(), LCM_REASON_GENCFG_NOT_DONE);
    EXPECT_EQ(cfgGen().status(), LCM_PRIM_OK);
    // Interfaces and adapter are not brought up a second time, so what the layer knows of them
    // must outlive the shutdown for this bind to succeed. The last confirm in the list is the one
    // for the configuration.
    EXPECT_EQ(cfgTSap().back().status(), LCM_PRIM_OK);
    EXPECT_EQ(sbGlobalCb.tSaps[0]->sapState, 1);
}

TEST_F(LmTest, AlarmsGoToTheManagerOnlyWhileOn)
{
    cfgGen();
    // Alarms are on after the general configuration without being enabled here. The same call is
    // repeated below with the switch off and must then send nothing.
    sbLmGenAlarm(2, 2, 4, 0, 1);
    std::vector<ssfake::HostAnswer> a = ssfake::hostAnswers("HBUS_22");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].data[a[0].start], EVTLSBSTAIND);
    cntrl(STSBGEN, ADISIMM, SAUSTA);
    sbLmGenAlarm(2, 2, 4, 0, 1);
    EXPECT_TRUE(ssfake::hostAnswers("HBUS_22").empty());
}

} // namespace
