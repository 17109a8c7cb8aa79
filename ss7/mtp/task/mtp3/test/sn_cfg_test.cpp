// Configuration: the request checks and results, each element's checks and edge cases, read
// back equal to what was applied, and what a later general configuration changes.

#include "sn_fixture.h"
#include "mtp3/sn_ui.h"

#include <cstring>

namespace {

using sntest::world;

// The element areas of two images compare equal (their headers aside): read back as applied.
::testing::AssertionResult sameArea(SnMngmt a, SnMngmt b)
{
    // A request and its read-back carry different headers, so one is copied over the other. Both
    // arguments are passed by value, and the caller's structures stay as they are.
    b.hdr = a.hdr;
    U8 ia[SN_MGMT_LEN], ib[SN_MGMT_LEN];
    // Compared in encoded form and not as structures, so padding cannot differ, and a mismatch is
    // reported by its offset in the image.
    snMngmtToImg(&a, ia);
    snMngmtToImg(&b, ib);
    for (int i = 0; i < SN_MGMT_LEN; i++)
        if (ia[i] != ib[i])
            return ::testing::AssertionFailure() << "offset " << i << ": " << int(ia[i]) << " vs "
                                                 << int(ib[i]);
    return ::testing::AssertionSuccess();
}

class SnCfg : public sntest::SnTest {
protected:
    void configured()
    {
        ASSERT_EQ(cfg(gen()), SN_OK);
        // After the general configuration alone the run state is still "started", in which a new
        // link is not bound. Tests that expect a bind request depend on this line.
        snCp.haState = SN_HA_STANDALONE;
    }
};

// Each case is wrong in one respect only, so the result and the log code show which check refused
// it.
struct HdrCase {
    const char *name;
    U8 msgType, ent, inst;
    S16 elmnt;
    S16 result;
    ErrCode err;
};

class SnCfgHeader : public sntest::SnTest, public ::testing::WithParamInterface<HdrCase> {};

TEST_P(SnCfgHeader, RefusedWithItsResult)
{
    const HdrCase &c = GetParam();
    // The last case has a valid header; it is refused because a link arrives before any general
    // configuration.
    SnMngmt m = c.elmnt == STGEN ? gen() : dlsap(0);
    m.hdr.msgType = c.msgType;
    m.hdr.entId.ent = c.ent;
    m.hdr.entId.inst = c.inst;
    EXPECT_EQ(cfg(m), c.result);
    EXPECT_EQ(logged(c.err), 1);
    EXPECT_EQ(snInit.cfgDone, 0);
    EXPECT_EQ(snLnkLstPtr, nullptr); // nothing created
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnCfgHeader,
    ::testing::Values(HdrCase{"type", TCNTRL, ENTSN, 1, STGEN, SN_BAD_TYPE, 12026},
                      HdrCase{"ent", TCFG, 22, 1, STGEN, SN_BAD_ENT, 12027},
                      HdrCase{"inst", TCFG, ENTSN, 2, STGEN, SN_BAD_INST, 12028},
                      HdrCase{"dlsapFirst", TCFG, ENTSN, 1, STDLSAP, SN_NO_GEN, 12020}),
    [](const auto &i) { return std::string(i.param.name); });

TEST_F(SnCfg, GeneralTakesUpTo128LinksAndRefuses129WithAlarm)
{
    EXPECT_EQ(cfg(gen(129)), SN_REFUSED);
    EXPECT_EQ(logged(12029), 1);
    EXPECT_EQ(alarms(SN_ALRM_CFG), 1);
    // A refused request leaves the task unconfigured, so the next one, with 128 links, is still
    // taken as the first.
    EXPECT_EQ(snInit.cfgDone, 0);
    EXPECT_EQ(cfg(gen(128)), SN_OK);
    EXPECT_EQ(snInit.cfgDone, 1);
    EXPECT_NE(snLnkLstPtr, nullptr);
    EXPECT_EQ(snCp.spCfg.tmr.tResync.enb, 1);
    EXPECT_EQ(snCp.spCfg.tmr.tResync.val, 5);
    EXPECT_EQ(snInit.lmPst.dstEnt, SN_ENT_LM);
    EXPECT_EQ(snInit.lmPst.event, EVTSNMILSNSTAIND);
    // The mate is addressed as the same entity on the other processor.
    EXPECT_EQ(snCp.mateMTP3.dstProcId, PROCIDMATE);
    EXPECT_EQ(snCp.mateMTP3.dstEnt, ENTSN);
    EXPECT_EQ(ssfake::board().timers.size(), 4u); // the four queue ticks
}

TEST_F(SnCfg, MoreThanEightMasksOrAnEmptyPoolRefusedWithAlarm)
{
    SnMngmt g = gen();
    g.t.cfg.sp.nmbMasks = 9;
    EXPECT_EQ(cfg(g), SN_REFUSED);
    // Lets the first allocations succeed and the later ones fail, so there are blocks to give
    // back.
    world().failAllocAfter = 3; // the tables cannot all be had
    EXPECT_EQ(cfg(gen()), SN_REFUSED);
    EXPECT_EQ(alarms(SN_ALRM_CFG), 2);
    EXPECT_EQ(world().blocks.size(), 0u); // what was taken is given back
    EXPECT_EQ(snInit.cfgDone, 0);
    // Switches the allocation failure off again, to show that the refusal left nothing in the way
    // of a good configuration.
    world().failAllocAfter = -1;
    EXPECT_EQ(cfg(gen()), SN_OK);
}

TEST_F(SnCfg, TimerResolutionOfZeroRefusedAndNoQueueTickedTwice)
{
    SnMngmt g = gen();
    g.t.cfg.sp.rteTimeRes = 0;
    EXPECT_EQ(cfg(g), SN_REFUSED);
    EXPECT_EQ(logged(12042), 1);
    EXPECT_EQ(alarms(SN_ALRM_CFG), 1);
    // The zero is found before any tick is registered.
    EXPECT_TRUE(ssfake::board().timers.empty());
    // registrations the runtime refuses: the tables go back, and the next attempt registers the
    // four ticks once
    ssfake::board().failTimer = true;
    EXPECT_EQ(cfg(gen()), SN_REFUSED);
    // The registration fails after the tables were taken, so this checks that they are released on
    // that path too.
    EXPECT_EQ(world().blocks.size(), 0u);
    ssfake::board().failTimer = false;
    EXPECT_EQ(cfg(gen()), SN_OK);
    EXPECT_EQ(ssfake::board().timers.size(), 4u);
}

TEST_F(SnCfg, LaterGeneralChangesOnlyTheListedFields)
{
    configured();
    // Asks for many changes at once. The point code, the link and SAP counts and cbTimeRes must
    // keep their first values, while typeSP, OPC routing, the display format, masks, timers, trace
    // and the manager's address follow the new request.
    SnMngmt g = gen(8, 4);
    SnGenCfg &c = g.t.cfg.sp;
    c.spCode1 = 0x7777;
    c.nmbDLSap = 16;
    c.nmbNSap = 9;
    c.cbTimeRes = 5;
    c.typeSP = 1;
    c.opcRouting = 1;
    c.pcDispFmt = 2;
    c.nmbMasks = 1;
    c.masks[0] = 0xFF00;
    c.tmr.t15 = {1, 0, 99};
    c.traceData = 1;
    c.sm.dstProcId = 5;
    // Taken before the second request, so that a queue registered again would show as a higher
    // count.
    size_t ticks = ssfake::board().timers.size();
    ASSERT_EQ(cfg(g), SN_OK);
    EXPECT_EQ(snCp.spCfg.spCode1, 0x1001u);
    EXPECT_EQ(snCp.spCfg.nmbDLSap, 8);
    EXPECT_EQ(snCp.spCfg.nmbNSap, 4);
    EXPECT_EQ(snCp.spCfg.cbTimeRes, 1);
    EXPECT_EQ(snCp.spCfg.typeSP, 1);
    EXPECT_EQ(snCp.spCfg.opcRouting, 1);
    EXPECT_EQ(snCp.spCfg.pcDispFmt, 2);
    EXPECT_EQ(snCp.spCfg.nmbMasks, 1);
    EXPECT_EQ(snCp.spCfg.masks[0], 0xFF00u);
    EXPECT_EQ(snCp.spCfg.tmr.t15.val, 99);
    EXPECT_EQ(snInit.trc, 1);
    EXPECT_EQ(snInit.lmPst.dstProcId, 5);
    EXPECT_EQ(ssfake::board().timers.size(), ticks); // no second tick
}

TEST_F(SnCfg, GeneralReadBackIsWhatWasApplied)
{
    SnMngmt g = gen();
    g.t.cfg.sp.nmbMasks = 2;
    g.t.cfg.sp.masks[1] = 0xFFF0;
    // The value the task was seen to hold in the 128-link test, spelled out here so that the
    // request and its read-back agree.
    g.t.cfg.sp.tmr.tResync = {1, 0, 5};
    ASSERT_EQ(cfg(g), SN_OK);
    SnMngmt back = req(STGEN);
    ASSERT_EQ(cfgBack(back), SN_OK);
    EXPECT_TRUE(sameArea(back, g));
}

TEST_F(SnCfg, NSapChecksAndReadBack)
{
    configured();
    // The three queue lengths have to rise: 15 after 20 breaks the order and is refused.
    SnMngmt bad = nsap(0);
    bad.t.cfg.nSap.p1QLen = 20;
    bad.t.cfg.nSap.p2QLen = 15;
    bad.t.cfg.nSap.p3QLen = 30;
    EXPECT_EQ(cfg(bad), SN_REFUSED);
    EXPECT_EQ(logged(12035), 1);
    EXPECT_EQ(cfg(nsap(0, 4)), SN_REFUSED);
    SnMngmt jp = nsap(0, 8);
    EXPECT_EQ(cfg(jp), SN_REFUSED);
    // One log entry for variant 4 and one for variant 8.
    EXPECT_EQ(logged(12034), 2);
    EXPECT_EQ(alarms(SN_ALRM_CFG), 3);
    // There are four SAPs, numbered 0 to 3, so 4 lies outside the table. The read of SAP 1 below
    // is in range but not yet configured, and gets the same result.
    EXPECT_EQ(cfg(nsap(4)), SN_NO_SAP);
    SnMngmt missing = req(STNSAP, 1);
    EXPECT_EQ(cfgBack(missing), SN_NO_SAP);

    SnMngmt ok = nsap(1);
    ok.t.cfg.nSap.selector = 0;
    ok.t.cfg.nSap.mem = {3, 4, 0};
    ASSERT_EQ(cfg(ok), SN_OK);
    SnSapCb *s = snSapLstPtr[1];
    EXPECT_EQ(s->snSapCbId, SN_ID_SAP);
    EXPECT_EQ(s->state, SAP_CFG);
    EXPECT_EQ(s->slsLen, 4);
    EXPECT_EQ(s->pst.dstProcId, PROCIDMATE);
    // No user is known yet; its entity is filled in when it binds.
    EXPECT_EQ(s->pst.dstEnt, 0xFF);
    SnMngmt back = req(STNSAP, 1);
    ASSERT_EQ(cfgBack(back), SN_OK);
    EXPECT_TRUE(sameArea(back, ok));
}

TEST_F(SnCfg, NSapOpcByVariantAndSlsByOption)
{
    configured();
    SnMngmt a = nsap(0, 1);
    // An OPC of 0 leaves the choice to the task: for variant 1 the SAP gets 0x020304 and not
    // spCode1, 0x1001.
    a.t.cfg.nSap.opc = 0;
    ASSERT_EQ(cfg(a), SN_OK);
    EXPECT_EQ(snSapLstPtr[0]->opc, 0x020304u);
    EXPECT_EQ(snSapLstPtr[0]->slsLen, 5);
    // The option is read when a SAP is configured: the same request gives 5 bits without it and 8
    // with it.
    snTaskOpts = SN_OPT_SLS8;
    // Forced to bound, so that the fall back to SAP_CFG is visible.
    snSapLstPtr[0]->state = SAP_BND;
    ASSERT_EQ(cfg(a), SN_OK);
    EXPECT_EQ(snSapLstPtr[0]->slsLen, 8);
    EXPECT_EQ(snSapLstPtr[0]->state, SAP_CFG); // a reconfigured SAP is unbound
}

constexpr Ent kUserEnt = 20; // the user part of the test (ISUP)

TEST_F(SnCfg, UnchangedNSapLineKeepsItsUserBound)
{
    ASSERT_EQ(SRegTsk(ENTSN, 1, 0x101, 0, snActvTskNew), ROK); // the port of the user's queue
    configured();
    SnMngmt a = nsap(1);
    ASSERT_EQ(cfg(a), SN_OK);
    Pst u{};
    u.srcEnt = kUserEnt;
    u.srcInst = 1;
    // Binds as the user would, with its own id 11, SAP 1 and 0x85, which the unbind text further
    // down prints as 133.
    SnUiSntBndReq(&u, 11, 1, 0x85);
    SnSapCb *s = snSapLstPtr[1];
    ASSERT_EQ(s->state, SAP_BND);
    // Kept to show that the repeated request does not replace the user's queue.
    const Route queue = s->pst.route;
    // Drops what the bind itself posted, so an empty list afterwards means that the repeated
    // request sent nothing.
    rec.posts.clear();
    ASSERT_EQ(cfg(a), SN_OK); // the same line again
    EXPECT_EQ(s->state, SAP_BND);
    EXPECT_EQ(s->suId, 11);
    EXPECT_EQ(s->pst.route, queue);
    EXPECT_EQ(s->pst.dstEnt, kUserEnt);
    EXPECT_TRUE(rec.posts.empty());
    // a changed line unbinds: the user gets the unbind confirm and binds again
    SnMngmt b = a;
    // One step on one queue length is enough to count as a changed line, and raising the highest
    // of the three keeps them in order.
    b.t.cfg.nSap.p3QLen = S16(a.t.cfg.nSap.p3QLen + 1);
    ASSERT_EQ(cfg(b), SN_OK);
    EXPECT_EQ(s->state, SAP_CFG);
    EXPECT_TRUE(printed("NSAP 1 changed: its user (SI 133) is unbound"));
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.event, EVTSNTUBNDCFM);
    EXPECT_EQ(rec.posts[0].pst.dstEnt, kUserEnt);
    EXPECT_EQ(rec.posts[0].content, (std::vector<U8>{0x00, 0x0B, 0x00, 0x01}));
    SnUiSntBndReq(&u, 11, 1, 0x85);
    EXPECT_EQ(s->state, SAP_BND);
}

TEST_F(SnCfg, LinkValuesOutOfTheirRangeAreRefusedByNameAndChangeNothing)
{
    configured();
    ASSERT_EQ(cfg(lnkset(1, {{10, 0}})), SN_OK);
    ASSERT_EQ(cfg(dlsap(0, 1)), SN_OK);
    // The values link 0 holds before the refused requests; they must be the same after each of
    // them.
    const U8 slc = snLnkLstPtr[0]->lnkTstSLC;
    const Dpc adj = snLnkLstPtr[0]->adjDpc;
    // Each row is wrong in one value, just past its limit: SLC 16 after 15, 0x1000000 as the first
    // code beyond 24 bits, 0x10000 as the first beyond 16 bits.
    const struct {
        const char *name;
        U8 slc, lnkType, dpcLen;
        Dpc adjDpc;
        const char *text;
    } cases[] = {
        {"SLC 16", 16, 2, 0, 0x2002, "lnkTstSLC above 15"},
        {"a point code beyond 24 bits", 0, 2, 0, 0x1000000, "adjDpc beyond the point-code length"},
        {"beyond 16 bits (Japan)", 0, 7, 2, 0x10000, "adjDpc beyond the point-code length"},
        {"no such point-code length", 0, 2, 3, 0x2002, "invalid dpcLen"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        for (S16 n : {S16(0), S16(1)}) { // a link reconfigured, and a new one
            SnMngmt m = dlsap(n, 1, 0, k.lnkType);
            m.t.cfg.dlSap.lnkTstSLC = k.slc;
            m.t.cfg.dlSap.dpcLen = k.dpcLen;
            m.t.cfg.dlSap.adjDpc = k.adjDpc;
            rec.logged.clear();
            EXPECT_EQ(cfg(m), SN_REFUSED);
            // An assertion, since the next line reads the last log entry and needs one to be
            // there.
            ASSERT_EQ(logged(12036), 1);
            EXPECT_NE(rec.logged.back().desc.find(k.text), std::string::npos) << rec.logged.back().desc;
        }
        EXPECT_EQ(snLnkLstPtr[0]->lnkTstSLC, slc);
        EXPECT_EQ(snLnkLstPtr[0]->adjDpc, adj);
        // Link 1 did not exist before, so its refusal must leave the slot empty.
        EXPECT_EQ(snLnkLstPtr[1], nullptr);
    }
}

// A new link with one unacceptable value: 12031 is logged for a queue or test pattern length,
// 12030 for a variant or a point-code length that does not fit it.
struct LnkCase {
    const char *name;
    U8 lnkType, dpcLen;
    S16 p0;
    U8 tstLen;
    ErrCode err;
};

class SnCfgLnkRefused : public sntest::SnTest, public ::testing::WithParamInterface<LnkCase> {};

TEST_P(SnCfgLnkRefused, NewLinkRefusedWithAlarm)
{
    ASSERT_EQ(cfg(gen()), SN_OK);
    const LnkCase &c = GetParam();
    SnMngmt m = dlsap(0, 1, 0, c.lnkType);
    m.t.cfg.dlSap.dpcLen = c.dpcLen;
    m.t.cfg.dlSap.p0QLen = c.p0;
    m.t.cfg.dlSap.tstLen = c.tstLen;
    EXPECT_EQ(cfg(m), SN_REFUSED);
    EXPECT_EQ(logged(c.err), 1);
    EXPECT_EQ(alarms(SN_ALRM_CFG), 1);
    EXPECT_EQ(snLnkLstPtr[0], nullptr);
    // The refusal comes before any bind request goes out to MTP2.
    EXPECT_TRUE(world().binds.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SnCfgLnkRefused,
                         ::testing::Values(LnkCase{"p0QLen1", 2, 0, 1, 4, 12031},
                                           LnkCase{"tstLen0", 2, 0, 2, 0, 12031},
                                           LnkCase{"japaneseDpcLen0", 8, 0, 2, 4, 12030},
                                           LnkCase{"variant4", 4, 0, 2, 4, 12030}),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(SnCfg, NewLinkStopsAtTheBindRequestAndReadsBack)
{
    configured();
    SnMngmt m = dlsap(3, 1, 0);
    m.t.cfg.dlSap.mem = {0, 2, 0};
    m.t.cfg.dlSap.prior = 1;
    m.t.cfg.dlSap.route = 0;
    m.t.cfg.dlSap.opc = 0x1001; // as it reads back (0 would stand for it)
    ASSERT_EQ(cfg(m), SN_OK);
    SnLnkCb *l = snLnkLstPtr[3];
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->snLnkCbId, SN_ID_LNK);
    EXPECT_EQ(l->snTqId, SN_ID_TQ);
    EXPECT_EQ(l->state, LNK_WAITBND); // until MTP2 confirms the bind
    EXPECT_EQ(l->opc, 0x1001u);
    EXPECT_EQ(l->chngBackSLC[127], 255);
    // Both flags start set on a new link.
    EXPECT_TRUE(l->emerg && l->conOrdAck);
    EXPECT_EQ(snCp.nmbAdjSp, 1);
    EXPECT_EQ(snCp.adjSpCode[0], 0x2002u);
    ASSERT_EQ(world().binds.size(), 1u);
    // The link number serves as the id on both sides of the interface with MTP2.
    EXPECT_EQ(world().binds[0].suId, 3);
    EXPECT_EQ(world().binds[0].spId, 3);
    EXPECT_EQ(world().binds[0].pst.dstEnt, ENTSDC);
    EXPECT_EQ(world().binds[0].pst.selector, 2);
    // Binding and data have separate destinations: the bind request went to ENTSDC, while data is
    // addressed to ENTSD.
    EXPECT_EQ(l->dataPst.dstEnt, ENTSD);
    // The bind timer runs while the confirm is awaited.
    EXPECT_EQ(l->timer[0].tmrEvnt, SN_TMR_BND);
    EXPECT_FALSE(printed("8 bit sls"));
    SnMngmt back = req(STDLSAP, 3);
    ASSERT_EQ(cfgBack(back), SN_OK);
    EXPECT_TRUE(sameArea(back, m));
    SnMngmt none = req(STDLSAP, 4);
    EXPECT_EQ(cfgBack(none), SN_NO_LNK);
    // There are eight links, numbered 0 to 7. Link 4 above is in range but not configured; 8 is
    // outside the table, with the same result.
    EXPECT_EQ(cfg(dlsap(8)), SN_NO_LNK);
}

TEST_F(SnCfg, NoBindBeforeTheRunStateIsKnownAndBindFailureReported)
{
    ASSERT_EQ(cfg(gen()), SN_OK); // haState 1: started
    ASSERT_EQ(cfg(dlsap(0)), SN_OK);
    // The link is configured, but its bind is held back while the run state is only "started".
    EXPECT_TRUE(world().binds.empty());
    snCp.haState = SN_HA_PRIMARY;
    world().bindResult = RFAILED;
    // A bind that fails is logged, and the configuration of the link still counts as done.
    ASSERT_EQ(cfg(dlsap(1)), SN_OK);
    EXPECT_EQ(logged(12041), 1);
}

TEST_F(SnCfg, ElementFortySevenCreatesAnActiveLinkAndCheckpointsIt)
{
    configured();
    // A primary whose mate is reachable: the case in which the new link is checkpointed.
    snCp.haState = SN_HA_PRIMARY;
    snCp.isolated = 0;
    SnMngmt m = dlsap(2);
    m.hdr.elmId.elmnt = STDLSAP_ACT;
    rec.posts.clear();
    ASSERT_EQ(cfg(m), SN_OK);
    // Unlike an ordinary new link, this one does not wait in LNK_WAITBND for a bind confirm.
    EXPECT_EQ(snLnkLstPtr[2]->state, LNK_ACTIVE);
    ASSERT_FALSE(rec.posts.empty());
    const auto &p = rec.posts[0];
    EXPECT_EQ(p.pst.event, EVTSNCHKPT);
    EXPECT_EQ(p.content, (std::vector<U8>{1, 1, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SnCfg, EightBitSlsTextPerLink)
{
    configured();
    snTaskOpts = SN_OPT_SLS8;
    ASSERT_EQ(cfg(dlsap(0)), SN_OK);
    ASSERT_EQ(cfg(dlsap(1)), SN_OK);
    // Counts exact matches: the text is expected once for each of the two links and not once for
    // the task.
    int n = 0;
    for (auto &p : rec.prints)
        n += p == "8 bit sls values configured via command line option -o 0x20";
    EXPECT_EQ(n, 2);
    EXPECT_EQ(snLnkLstPtr[1]->slsLen, 8);
}

TEST_F(SnCfg, LinkReconfigurationKeepsStateAndSendsNoBind)
{
    configured();
    ASSERT_EQ(cfg(dlsap(0, 1, 0)), SN_OK);
    snLnkLstPtr[0]->state = LNK_ACTIVE;
    // Forgets the bind of the first configuration, so the list shows only what the second one
    // requests.
    world().binds.clear();
    // The priority is part of the link's key, so going from 0 to 3 means taking the link out of
    // its old place and entering it in the new one.
    SnMngmt m = dlsap(0, 1, 3);
    m.t.cfg.dlSap.msgSize = 100;
    m.t.cfg.dlSap.p0QLen = 1; // not checked on a reconfiguration
    ASSERT_EQ(cfg(m), SN_OK);
    SnLnkCb *l = snLnkLstPtr[0];
    EXPECT_EQ(l->state, LNK_ACTIVE);
    EXPECT_EQ(l->msgSize, 100);
    EXPECT_EQ(l->key.lnkPrior, 3);
    SnLnkCb *f = nullptr;
    snFindLnk(&snLnkCp, &f, 1, 3, 0);
    EXPECT_EQ(f, l); // moved to its new priority
    snFindLnk(&snLnkCp, &f, 1, 0, 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(world().binds.empty());
    // The variant check still runs on a reconfiguration, unlike the one on p0QLen.
    SnMngmt jp = dlsap(0, 1, 0, 7);
    EXPECT_EQ(cfg(jp), SN_REFUSED);
    EXPECT_EQ(logged(12030), 1);
}

TEST_F(SnCfg, MateLinkWhoseQueueCannotBeDestroyedKeepsItAndTakesTheRest)
{
    configured();
    ASSERT_EQ(cfg(dlsap(0)), SN_OK);
    SnLnkCb *l = snLnkLstPtr[0];
    l->portType = 1; // as a mate board's link, on a queue the runtime does not know
    l->queueId = 77;
    l->dataPst.route = 77;
    SnMngmt m = dlsap(0);
    m.t.cfg.dlSap.portType = 1;
    m.t.cfg.dlSap.msgSize = 99;
    m.t.cfg.dlSap.tmr.t2 = {1, 0, 33};
    EXPECT_EQ(cfg(m), SN_OK);
    EXPECT_TRUE(printed("MTP3: Destroy queue for lnk 0 failed (1).  Using existing queue"));
    // The queue stays, while the destination moves to the mate's processor and the remaining
    // values are applied.
    EXPECT_EQ(l->dataPst.route, 77);
    EXPECT_EQ(l->dataPst.dstProcId, PROCIDMATE);
    EXPECT_EQ(l->dataPst.selector, 0);
    EXPECT_EQ(l->msgSize, 99);
    EXPECT_EQ(l->tmr.t2.val, 33);
}

TEST_F(SnCfg, MateLinkWithoutAQueueIsNotKept)
{
    configured();
    SnMngmt m = dlsap(0);
    m.t.cfg.dlSap.portType = 1;
    EXPECT_EQ(cfg(m), SN_NO_QUEUE);
    EXPECT_TRUE(printed("MTP3: Create queue for lnk 0 failed"));
    // The link is not left half configured: its slot is empty again.
    EXPECT_EQ(snLnkLstPtr[0], nullptr);
}

TEST_F(SnCfg, LinkAndLinkSetOpcsReconciled)
{
    configured();
    ASSERT_EQ(cfg(lnkset(1, {{10, 0}}, 0x5005)), SN_OK);
    // a link whose OPC is the own point code takes the link set's
    ASSERT_EQ(cfg(dlsap(0, 1)), SN_OK);
    EXPECT_EQ(snLnkLstPtr[0]->opc, 0x5005u);
    // another OPC is refused
    SnMngmt other = dlsap(1, 1);
    other.t.cfg.dlSap.opc = 0x6006;
    EXPECT_EQ(cfg(other), SN_REFUSED);
    EXPECT_TRUE(printed("Link OPC (6006) must match linkset OPC (5005).  Link not configured."));
    EXPECT_EQ(snLnkLstPtr[1], nullptr);
    // a link set on the own point code takes the link's
    ASSERT_EQ(cfg(lnkset(2, {{11, 0}})), SN_OK);
    // Here the link is the one with an OPC of its own, so the set is adjusted to it and the link
    // is not refused.
    SnMngmt l2 = dlsap(2, 2);
    l2.t.cfg.dlSap.opc = 0x6006;
    ASSERT_EQ(cfg(l2), SN_OK);
    EXPECT_TRUE(printed("Updating linkset's opc to match link 2's (6006)"));
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, 0, 0, 2, 0, SN_KS_SET);
    EXPECT_EQ(s->opc, 0x6006u);
}

TEST_F(SnCfg, LinkSetOpcAgainstItsLinks)
{
    configured();
    ASSERT_EQ(cfg(dlsap(0, 3)), SN_OK); // OPC spCode1
    SnMngmt other = dlsap(1, 3);
    other.t.cfg.dlSap.opc = 0x6006;
    ASSERT_EQ(cfg(other), SN_OK); // no link set yet: no check
    // The links of the set are gone through in turn. Link 0 is on the own point code and is
    // brought to 7007; link 1 insists on 6006, which stops the request, and no set is created.
    EXPECT_EQ(cfg(lnkset(3, {{12, 0}}, 0x7007)), SN_REFUSED);
    EXPECT_TRUE(printed("Updating link 0's opc to match linkset's (7007)"));
    EXPECT_TRUE(printed("Linkset OPC (7007) must match link OPC (6006).  Linkset not configured."));
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, 0, 0, 3, 0, SN_KS_SET);
    EXPECT_EQ(s, nullptr);
}

TEST_F(SnCfg, LinkSetReadBackAndLimits)
{
    configured();
    SnMngmt m = lnkset(4, {{20, 0}, {21, 1}, {22, 0}}, 0x1001);
    ASSERT_EQ(cfg(m), SN_OK);
    SnMngmt back = req(STLNKSET, 4);
    ASSERT_EQ(cfgBack(back), SN_OK);
    EXPECT_TRUE(sameArea(back, m));
    SnMngmt none = req(STLNKSET, 5);
    EXPECT_EQ(cfgBack(none), SN_NO_LNKSET);
    EXPECT_EQ(cfg(lnkset(9, {{1, 0}})), SN_NO_LNKSET);
    SnMngmt many = lnkset(5, {});
    // The count is set by hand, as the list passed in is empty; 257 is more than a link set may
    // hold.
    many.t.cfg.lnkSet.nmbCmbLnkSet = 257;
    EXPECT_EQ(cfg(many), SN_REFUSED);
    EXPECT_EQ(alarms(SN_ALRM_CFG), 1);
    // configured again: priority and minimum count change, no second block
    SnMngmt again = lnkset(4, {{20, 2}});
    again.t.cfg.lnkSet.minNmbActLnk = 3;
    ASSERT_EQ(cfg(again), SN_OK);
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, 20, 2, 0, 0, SN_KS_CMB);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->minNmbActLnk, 3);
    // One block for each of the combined link sets 20, 21 and 22: the second request changed the
    // block of 20 and added none.
    EXPECT_EQ(snLnkSetCp.set.curCnt, 3);
}

TEST_F(SnCfg, TemporaryLinkSetBlockTakenOver)
{
    configured();
    auto *t = static_cast<SnLnkSetCb *>(snAlloc(sizeof(SnLnkSetCb)));
    t->snLnkSetCbId = SN_ID_SCB;
    t->key = {30, 0, 0, 6};
    // Leftover values, chosen so that their reset by the configuration can be seen.
    t->nmbActLnks = 2;
    t->cong = 1;
    t->sts.strtLnkSetFail = 4;
    ASSERT_EQ(snAddLnkSet(&snLnkSetCp, t), ROK);
    ASSERT_EQ(cfg(lnkset(6, {{30, 0}}, 0x1001)), SN_OK);
    // Checked through the old pointer: the configuration has to take this very block over and not
    // put another in its place.
    EXPECT_EQ(t->cfgFlg, 1);
    EXPECT_EQ(t->nmbActLnks, 0);
    EXPECT_EQ(t->cong, 0);
    EXPECT_EQ(t->sts.strtLnkSetFail, 0u);
    EXPECT_EQ(t->opc, 0x1001u);
    EXPECT_EQ(snLnkSetCp.cmb.curCnt, 1);
}

TEST_F(SnCfg, RouteChecksOverrideAndReadBack)
{
    configured();
    SnMngmt r = rout(0x3003, 40);
    r.t.cfg.rout.ssf = 2;
    r.t.cfg.rout.rteToAdjSp = 1;
    ASSERT_EQ(cfg(r), SN_OK);
    SnMngmt back = req(STROUT);
    // A route is looked up by its point code and direction, so both have to be filled in before
    // reading back.
    back.t.cfg.rout.dpc = 0x3003;
    back.t.cfg.rout.dir = 1;
    ASSERT_EQ(cfgBack(back), SN_OK);
    r.t.cfg.rout.opc = 0x1001; // 0 stands for the own point code
    EXPECT_TRUE(sameArea(back, r));

    EXPECT_EQ(cfg(rout(0x4004, 40)), SN_REFUSED); // second route on one combined link set
    EXPECT_EQ(logged(12038), 1);
    SnMngmt bad = rout(0x4004, 41);
    bad.t.cfg.rout.swtchType = 5;
    EXPECT_EQ(cfg(bad), SN_REFUSED);
    EXPECT_EQ(logged(12037), 1);

    ASSERT_EQ(cfg(rout(0x5005, 42, 1, 0x123)), SN_OK);
    EXPECT_TRUE(printed("Route OPC (123) differing from general OPC (1001) not allowed"));
    EXPECT_TRUE(printed("    when opcRouting is FALSE.  Overriding with general OPC."));
    SnRteCb *f = nullptr;
    snFindRte(&snRteCp, &f, 0x5005, 0, 1, 0, SN_KS_DPC);
    ASSERT_NE(f, nullptr);
    // The route is stored under the general OPC, not under the 0x123 it was sent with.
    EXPECT_EQ(f->key.opc, 0x1001u);

    // Counted before the failed read, which must not leave a block behind.
    size_t blocks = world().blocks.size();
    SnMngmt missing = req(STROUT);
    missing.t.cfg.rout.dpc = 0x9009;
    missing.t.cfg.rout.dir = 1;
    EXPECT_EQ(cfgBack(missing), SN_NO_ROUT);
    EXPECT_EQ(world().blocks.size(), blocks);

    // The same point code on the same combined link set is an update of the existing route; only
    // another point code on it is refused as a second route.
    SnMngmt upd = rout(0x3003, 40);
    upd.t.cfg.rout.ssf = 3;
    upd.t.cfg.rout.tmr.t10 = {1, 0, 77};
    ASSERT_EQ(cfg(upd), SN_OK);
    snFindRte(&snRteCp, &f, 0x3003, 0, 1, 0, SN_KS_DPC);
    EXPECT_EQ(f->ssf, 3);
    EXPECT_EQ(f->tmr.t10.val, 77);
}

TEST_F(SnCfg, RouteOnCombinedLinkSetOfTwoLinkSets)
{
    configured();
    ASSERT_EQ(cfg(lnkset(1, {{50, 0}})), SN_OK);
    ASSERT_EQ(cfg(lnkset(2, {{50, 1}})), SN_OK);
    ASSERT_EQ(cfg(rout(0x3003, 50)), SN_OK);
    // Combined link set 50 has two blocks here, one for each link set, and still carries just one
    // route.
    EXPECT_EQ(cfg(rout(0x3004, 50)), SN_REFUSED);
    EXPECT_EQ(snRteCp.dpc.curCnt, 1);
}

TEST_F(SnCfg, NewLinkDropsTheInstancesOfItsRoutes)
{
    configured();
    ASSERT_EQ(cfg(lnkset(1, {{50, 0}})), SN_OK);
    ASSERT_EQ(cfg(rout(0x3003, 50)), SN_OK);
    // Three instances of the route, for sls 0 to 2, entered by hand as if traffic had created
    // them.
    for (U8 sls = 0; sls < 3; sls++) {
        auto *i = static_cast<SnRteInstCb *>(snAlloc(sizeof(SnRteInstCb)));
        i->key = {0x3003, 0x1001, sls, 1, {0, 0}, 0, 0};
        ASSERT_EQ(snAddRteInst(&snRteInstCp, i), ROK);
    }
    // The new link belongs to set 1, which is in combined link set 50 and so serves the route. Its
    // instances were made without this link; all three are dropped.
    ASSERT_EQ(cfg(dlsap(0, 1)), SN_OK);
    EXPECT_EQ(snRteInstCp.dpc.curCnt, 0);
}

TEST_F(SnCfg, WrongElementRefusedWithAlarm)
{
    configured();
    // No element has the number 7; the request is refused even though the general configuration is
    // in place.
    EXPECT_EQ(cfg(req(7)), SN_REFUSED);
    EXPECT_EQ(logged(12039), 1);
    EXPECT_EQ(alarms(SN_ALRM_CFG), 1);
}

} // namespace
