// The frame: the run-state table with its refusals, backup refusals, destination-queue
// congestion, unknown events, and the LSN framing of requests and confirmations.

#include "sn_fixture.h"

#include <cstring>

namespace {

using sntest::world;

// Drives the layer through its activation function with hand-made primitives and checks what comes
// out: return values, prints, logged codes, posts and hook calls. SetUp applies the general
// configuration, which the SAPs, links and routes of the tests build on. The helpers then put a
// SAP or link straight into the state a test needs, without the exchanges that would normally lead
// there. The layer is in the started state after SetUp, so a test that needs another run state
// sets it or sends the event for it.
class SnFrame : public sntest::SnTest {
protected:
    void SetUp() override
    {
        SnTest::SetUp();
        ASSERT_EQ(cfg(gen()), SN_OK);
    }
    // Calls the layer directly, with no queue between, so all effects are visible on return. The
    // buffer passes to the layer; callers do not free it.
    S16 event(Event e, Buffer *m = nullptr, Selector sel = 0)
    {
        Pst p{};
        p.event = e;
        p.selector = sel;
        p.dstEnt = ENTSN;
        p.dstInst = 1;
        p.srcEnt = 21;
        return snActvTskNew(&p, m);
    }
    // Marks the SAP bound by hand instead of sending a bind request. The suId is 10 + n, so that
    // it cannot be mistaken for the SAP number, and the Pst gives status indications an address.
    SnSapCb *boundSap(S16 n)
    {
        EXPECT_EQ(cfg(nsap(n)), SN_OK);
        SnSapCb *s = snSapLstPtr[n];
        s->state = SAP_BND;
        s->suId = static_cast<SuId>(10 + n);
        s->pst.dstEnt = 20;
        s->pst.dstInst = 1;
        s->pst.dstProcId = 0;
        return s;
    }
    // A link of the mate board, as its configuration would leave it.
    SnLnkCb *mateLink(S16 n)
    {
        EXPECT_EQ(cfg(dlsap(n)), SN_OK);
        snLnkLstPtr[n]->portType = 1;
        return snLnkLstPtr[n];
    }
    std::vector<U8> statuses() const
    {
        std::vector<U8> s;
        for (auto &p : rec.posts)
            if (p.pst.event == EVTSNTSTAIND && p.content.size() >= 13)
                s.push_back(p.content[7]); // suId, dpc, status: its low octet
        return s;
    }
};

// One row of the run-state table: the state before, the event, the state expected after and the
// text printed. The numbers are 0 stand-alone, 1 started, 2 primary and 3 backup.
struct RunCase {
    const char *name;
    U8 from;
    Event ev;
    U8 to;
    const char *text;
};

class SnRunState : public SnFrame, public ::testing::WithParamInterface<RunCase> {};

TEST_P(SnRunState, Table)
{
    const RunCase &c = GetParam();
    snCp.haState = c.from;
    // A refused change returns ROK as well; only the unchanged state and the text show the
    // refusal.
    EXPECT_EQ(event(c.ev), ROK);
    EXPECT_EQ(snCp.haState, c.to);
    EXPECT_TRUE(printed(c.text)) << c.text;
}

// Stand-alone cannot be left for primary or backup, nor entered from them, while those two can
// change into each other. Shutdown, connected and isolated leave the state as it is. The names
// become test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnRunState,
    ::testing::Values(
        RunCase{"starting", 1, 209, 1, "MTP3 now Starting"},
        RunCase{"backup", 2, 210, 3, "MTP3 now Backup"},
        RunCase{"backupFromStandalone", 0, 210, 0, "Cannot switch from STANDALONE to BACKUP mode"},
        RunCase{"primary", 1, 211, 2, "MTP3 now Primary"},
        RunCase{"primaryFromBackup", 3, 211, 2, "MTP3 now Primary"},
        RunCase{"primaryFromStandalone", 0, 211, 0,
                "Cannot switch from STANDALONE to PRIMARY mode"},
        RunCase{"standalone", 1, 212, 0, "MTP3 now Stand-alone"},
        RunCase{"standaloneFromPrimary", 2, 212, 2,
                "Cannot switch from PRIMARY/BACKUP to STANDALONE mode"},
        RunCase{"standaloneFromBackup", 3, 212, 3,
                "Cannot switch from PRIMARY/BACKUP to STANDALONE mode"},
        RunCase{"shutdown", 2, 213, 2, "MTP3 Shutdown"},
        RunCase{"connected", 2, 217, 2, "MTP3 Connected"},
        RunCase{"isolated", 2, 218, 2, "MTP3 Isolated"}),
    [](const auto &i) { return std::string(i.param.name); });

TEST_F(SnFrame, StandaloneBindsOwnLinksAndTellsUsers)
{
    boundSap(0);
    ASSERT_EQ(cfg(dlsap(0)), SN_OK); // started: no bind yet
    EXPECT_TRUE(world().binds.empty());
    // Becoming stand-alone binds the link configured earlier. The checkpoint hook is not called
    // here, unlike on the changes to primary and backup.
    event(212);
    ASSERT_EQ(world().binds.size(), 1u);
    EXPECT_EQ(statuses(), std::vector<U8>{SN_STA_STANDALONE});
    EXPECT_TRUE(world().checkpointEvents.empty());
}

TEST_F(SnFrame, BackupFromPrimaryStopsTimersBeforeTellingUsers)
{
    boundSap(0);
    // Must be set before the link is configured: a primary binds a new link at once and starts the
    // bind timer that the event has to stop.
    snCp.haState = SN_HA_PRIMARY;
    ASSERT_EQ(cfg(dlsap(0)), SN_OK);
    SnLnkCb *l = snLnkLstPtr[0];
    ASSERT_EQ(l->timer[0].tmrEvnt, SN_TMR_BND);
    // Taken from snAlloc, so that a release by the layer finds the block in the fixture's map.
    auto *i = static_cast<SnRteInstCb *>(snAlloc(sizeof(SnRteInstCb)));
    i->key = {0x3003, 0x1001, 1, 1, {0, 0}, 0, 0};
    ASSERT_EQ(snAddRteInst(&snRteInstCp, i), ROK);
    rec.posts.clear();
    event(210);
    EXPECT_EQ(l->timer[0].tmrEvnt, CMFAM_TMR_FREE);
    // Leaving primary also drops the route instances.
    EXPECT_EQ(snRteInstCp.dpc.curCnt, 0);
    EXPECT_EQ(statuses(), std::vector<U8>{SN_STA_BACKUP});
    EXPECT_EQ(world().checkpointEvents, std::vector<U8>{210});
}

TEST_F(SnFrame, BackupFromStartedStopsNoTimer)
{
    // Stand-alone for the configuration only, to get a bind timer running. The state is then put
    // back to started, from which the change to backup leaves timers alone, unlike the change from
    // primary.
    snCp.haState = SN_HA_STANDALONE;
    ASSERT_EQ(cfg(dlsap(0)), SN_OK);
    snCp.haState = SN_HA_STARTED;
    event(210);
    EXPECT_EQ(snLnkLstPtr[0]->timer[0].tmrEvnt, SN_TMR_BND);
    EXPECT_EQ(snCp.haState, SN_HA_BACKUP);
}

TEST_F(SnFrame, PrimaryAfterIsolatedDeactivatesMateLinks)
{
    boundSap(0);
    SnLnkCb *mate = mateLink(1);
    ASSERT_EQ(cfg(dlsap(0)), SN_OK);
    // Isolation is only noted while started; it takes effect on the mate's links once this board
    // becomes primary.
    event(218);
    EXPECT_TRUE(world().deactivated.empty()); // not primary yet
    event(211);
    ASSERT_EQ(world().deactivated.size(), 1u);
    EXPECT_EQ(world().deactivated[0], mate);
    ASSERT_EQ(world().binds.size(), 1u); // only the board's own link
    EXPECT_EQ(world().binds[0].suId, 0);
    EXPECT_EQ(statuses(), std::vector<U8>{SN_STA_PRIMARY});
    EXPECT_EQ(world().primaryChecks, 1);
    EXPECT_EQ(world().checkpointEvents, (std::vector<U8>{218, 211}));
}

TEST_F(SnFrame, NoBindTimerOnAMateLinkWhileIsolatedAndNoneOnABackup)
{
    SnLnkCb *mate = mateLink(1);
    snCp.haState = SN_HA_STANDALONE;
    snBindLnk(mate); // isolated: the bind goes, its supervision does not
    EXPECT_EQ(mate->timer[0].tmrEvnt, CMFAM_TMR_FREE);
    snCp.isolated = 0;
    snBindLnk(mate);
    EXPECT_EQ(mate->timer[0].tmrEvnt, SN_TMR_BND);
    // Frees the timer again, otherwise the backup check below would find the one started above.
    snStopTmr(SN_TQ_LNK, mate->timer, SN_LNK_TIMERS, -1);
    snCp.haState = SN_HA_BACKUP;
    // On a backup the link timer is silently not started, though snStartTmr itself still works
    // there.
    snStartLnkTmr(mate, SN_TMR_BND, &mate->tmr.t40);
    EXPECT_EQ(mate->timer[0].tmrEvnt, CMFAM_TMR_FREE);
    snStartTmr(SN_TQ_SP, snCp.timer, SN_SP_TMRS, 0, 45, &snCp.tmr.tResync);
    EXPECT_EQ(snCp.timer[0].tmrEvnt, 45); // the resynchronisation timer runs on a backup
}

TEST_F(SnFrame, NewPrimaryResumesReachableDestinationsOfEachUsersVariant)
{
    boundSap(0); // variant 2
    // Three routes, one expected resume: 0x3003 is reachable and of the user's variant, 0x4004 is
    // not reachable, and 0x5005 is reachable but of variant 1.
    ASSERT_EQ(cfg(rout(0x3003, 5)), SN_OK);
    ASSERT_EQ(cfg(rout(0x4004, 6)), SN_OK); // stays inaccessible
    SnMngmt ansi = rout(0x5005, 7);
    ansi.t.cfg.rout.swtchType = 1;
    ASSERT_EQ(cfg(ansi), SN_OK);
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, 0x3003, 0, 1, 0, SN_KS_DPC);
    // Makes the route accessible by hand; a route just configured is not.
    r->state = 1;
    snFindRte(&snRteCp, &r, 0x5005, 0, 1, 0, SN_KS_DPC);
    r->state = 1;
    rec.posts.clear();
    event(211);
    EXPECT_EQ(statuses(), (std::vector<U8>{SN_STA_PRIMARY, SN_STA_RESUME}));
    ASSERT_EQ(rec.posts.size(), 2u);
    // Octets 2 to 5 hold the dpc, so the one resume names 0x3003.
    EXPECT_EQ(std::vector<U8>(rec.posts[1].content.begin() + 2, rec.posts[1].content.begin() + 6),
              (std::vector<U8>{0, 0, 0x30, 0x03}));
}

TEST_F(SnFrame, ConnectedPrimaryBindsMateLinksAndIsolatedStopsTheirTimers)
{
    SnLnkCb *mate = mateLink(1);
    // Connected has to come before primary: it clears the isolated flag, and the mate's link is
    // then bound and supervised instead of deactivated.
    event(217);
    EXPECT_EQ(snCp.isolated, 0);
    event(211);
    ASSERT_EQ(world().binds.size(), 1u);
    EXPECT_EQ(world().binds[0].suId, 1);
    EXPECT_EQ(mate->timer[0].tmrEvnt, SN_TMR_BND);
    // On a primary, isolation acts at once: the bind timer stops and the link is deactivated.
    event(218);
    EXPECT_EQ(snCp.isolated, 1);
    EXPECT_EQ(mate->timer[0].tmrEvnt, CMFAM_TMR_FREE);
    EXPECT_EQ(world().deactivated.size(), 1u);
}

struct Refusal {
    Event ev;
    const char *text;
};

class SnBackupRefusal : public SnFrame, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SnBackupRefusal, RefusedWithItsTextAndResultOne)
{
    boundSap(0);
    snCp.haState = SN_HA_BACKUP;
    rec.posts.clear();
    // The buffer is long enough for the fields of these requests, so the failure cannot come from
    // a short message; that would be logged and return ROK.
    EXPECT_EQ(event(GetParam().ev, make(std::vector<U8>(SN_MGMT_MSG, 0))), RFAILED);
    EXPECT_TRUE(printed(GetParam().text));
    EXPECT_TRUE(rec.posts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnBackupRefusal,
    ::testing::Values(Refusal{24, "This MTP3 is the BACKUP.  Data request denied"},
                      Refusal{40, "This MTP3 is the BACKUP.  Flow control request denied"},
                      Refusal{76, "This MTP3 is the BACKUP.  Control request denied"}));

Buffer *congMsg(sstest::SsTest &, U32 owner, U8 level)
{
    Buffer *m = nullptr;
    SGetMsg(0, 0, &m);
    // The owner goes high octet first: 0x10001 becomes 0, 1, 0, 1. Its upper half tells the kind,
    // 1 for a SAP and 2 for a link, and its lower half the number.
    U8 b[] = {static_cast<U8>(owner >> 24), static_cast<U8>(owner >> 16),
              static_cast<U8>(owner >> 8), static_cast<U8>(owner), 5, level};
    SAddPstMsgMult(b, sizeof b, m);
    return m;
}

TEST_F(SnFrame, QueueCongestionBySapLinkAndOtherOwners)
{
    boundSap(1);
    ASSERT_EQ(cfg(dlsap(2)), SN_OK);
    EXPECT_EQ(event(EVTSSCONG, congMsg(*this, 0x10001, 2)), ROK);
    EXPECT_EQ(snSapLstPtr[1]->congPrior, 2);
    EXPECT_TRUE(printed("Sap 1 queue is now at cong level 2"));
    event(EVTSSCONG, congMsg(*this, 0x10004, 1)); // nmbNSap is 4
    EXPECT_TRUE(printed("Invalid sap ID (4) in queue congestion notification"));
    event(EVTSSCONG, congMsg(*this, 0x20002, 3));
    EXPECT_TRUE(printed("Remote Link (2) congestion level 3"));
    // Link 3 is within the configured table size of 8 but was never configured, so it is refused
    // like a number out of range.
    event(EVTSSCONG, congMsg(*this, 0x20003, 3));
    EXPECT_TRUE(printed("Invalid link ID (3) in queue congestion notification"));
    size_t n = rec.prints.size();
    // An owner of another kind is accepted without a print.
    event(EVTSSCONG, congMsg(*this, 0x30001, 3));
    EXPECT_EQ(rec.prints.size(), n);
}

TEST_F(SnFrame, UnknownEventReportedWithStatusSixtyEight)
{
    EXPECT_EQ(event(99, make({1, 2})), RFAILED);
    EXPECT_TRUE(printed("Invalid task event (99)"));
    ASSERT_EQ(world().stas.size(), 1u);
    EXPECT_EQ(world().stas[0].t.usta.evnt, SN_EVT_BADEVT);
    EXPECT_EQ(world().stas[0].hdr.elmId.elmnt, 1);
    // Pool depletion is a known event: it is printed and returns ROK, where event 99 returned
    // RFAILED and raised a status.
    EXPECT_EQ(event(EVTSSPOOLDEP, make({0})), ROK);
    EXPECT_TRUE(printed("MTP3: Unexpected Pool Depletion Event!"));
}

TEST_F(SnFrame, BindRequestOnAnotherSelectorIsAnUnpackingFailure)
{
    // The octets would be complete for a bind on selector 0, so only the selector can cause the
    // logged error. The call still returns ROK.
    EXPECT_EQ(event(4, make({0, 1, 0, 2, 3}), 2), ROK);
    EXPECT_EQ(logged(12398), 1);
    EXPECT_EQ(event(8, make({0, 1}), 1), ROK);
    EXPECT_EQ(logged(12400), 1);
}

// One call into a user hook, its arguments widened to S32 so that calls of different shapes
// compare the same way.
struct UserCall {
    Event ev;
    std::vector<S32> args;
    std::vector<U8> data;
};
// Kept outside the fixture because the hooks are plain functions with no access to it. It survives
// from test to test, so each user clears it first.
std::vector<UserCall> userCalls;
S16 recBnd(Pst *, SuId su, SpId sp, SrvInfo sio)
{
    userCalls.push_back({4, {su, sp, sio}, {}});
    return ROK;
}
S16 recUbnd(Pst *, SuId su)
{
    userCalls.push_back({8, {su}, {}});
    return ROK;
}
S16 recUdat(Pst *, SpId sp, Dpc cg, Dpc cd, SrvInfo sio, LnkSel sls, Priority pri, Buffer *m)
{
    // The content is copied before SPutMsg gives the buffer back; the data hook owns the buffer it
    // receives.
    userCalls.push_back({24, {sp, S32(cg), S32(cd), sio, sls, pri}, sstest::content(m)});
    SPutMsg(m);
    return ROK;
}
S16 recFlc(Pst *, SpId sp, Action a)
{
    userCalls.push_back({40, {sp, a}, {}});
    return ROK;
}
void recChk(U8 t, U8 p, U32 n, U32 v, U32 d, U32 o)
{
    userCalls.push_back({78, {t, p, S32(n), S32(v), S32(d), S32(o)}, {}});
}

TEST_F(SnFrame, UserRequestsAndCheckpointsReadInWireOrder)
{
    userCalls.clear();
    snHooks.bndReq = recBnd;
    snHooks.ubndReq = recUbnd;
    snHooks.udatReq = recUdat;
    snHooks.flcReq = recFlc;
    snHooks.rcvCheckpoint = recChk;
    // Wire order differs from call order: service octet 0x83, spId 2, then suId 9, while the hook
    // gets suId first.
    event(4, make({0x83, 0, 2, 0, 9}));
    event(8, make({0, 9}));
    // Fourteen octets of fields come before the user data: spId 1, the two point codes 0x1001 and
    // 0x2002, then 0x83, SLS 5 and priority 2. What is left, AA BB, is the message handed on.
    event(24, make({0, 1, 0, 0, 0x10, 0x01, 0, 0, 0x20, 0x02, 0x83, 5, 2, 0xAA, 0xBB}));
    event(40, make({0, 1, 0, 1}));
    // Octets 3 and 4 (0, 1) do not reach the hook; its last four arguments come from the 32-bit
    // values 3 to 6.
    event(EVTSNCHKPT, make({1, 2, 0, 1, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6}));
    ASSERT_EQ(userCalls.size(), 5u);
    EXPECT_EQ(userCalls[0].args, (std::vector<S32>{9, 2, 0x83}));
    EXPECT_EQ(userCalls[1].args, (std::vector<S32>{9}));
    EXPECT_EQ(userCalls[2].args, (std::vector<S32>{1, 0x1001, 0x2002, 0x83, 5, 2}));
    EXPECT_EQ(userCalls[2].data, (std::vector<U8>{0xAA, 0xBB}));
    EXPECT_EQ(userCalls[3].args, (std::vector<S32>{1, 1}));
    EXPECT_EQ(userCalls[4].args, (std::vector<S32>{1, 2, 3, 4, 5, 6}));
}

struct ShortCase {
    Event ev;
    std::vector<U8> bytes;
    ErrCode err;
};

TEST_F(SnFrame, ShortUserRequestsAreUnpackingFailures)
{
    userCalls.clear();
    snHooks.bndReq = recBnd;
    snHooks.udatReq = recUdat;
    snHooks.flcReq = recFlc;
    snHooks.rcvCheckpoint = recChk;
    // The logged code depends on the field that ran out. For event 4, {0x83, 0} ends inside the
    // spId and gives 12399, while {0x83, 0, 1, 0} ends inside the suId and gives 12400.
    const ShortCase cases[] = {{4, {0x83, 0}, 12399},          {4, {0x83, 0, 1, 0}, 12400},
                               {8, {0}, 12400},                {24, {0, 1, 0, 0, 0x10}, 12413},
                               {24, {0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 3, 4}, 12417},
                               {40, {0, 1}, 12419},            {EVTSNCHKPT, {1, 2, 0, 1}, 12421}};
    for (const ShortCase &c : cases) {
        // Code 12400 is expected twice, so each case compares with the count before it and not
        // with 1.
        int before = logged(c.err);
        EXPECT_EQ(event(c.ev, make(c.bytes)), ROK);
        EXPECT_EQ(logged(c.err), before + 1) << int(c.ev) << " " << c.err;
    }
    // A request that breaks off is dropped whole; no hook sees the fields already read.
    EXPECT_TRUE(userCalls.empty());
}

TEST_F(SnFrame, ExtendedStatusSwitchAndEventsWithoutProcedure)
{
    ASSERT_EQ(cfg(nsap(1)), SN_OK);
    // Two octets of spId, then the switch: 1 turns it on and 0 off.
    event(56, make({0, 1, 1}));
    EXPECT_EQ(snSapLstPtr[1]->xStaInd, 1);
    event(56, make({0, 1, 0}));
    EXPECT_EQ(snSapLstPtr[1]->xStaInd, 0);
    event(56, make({0, 3, 1})); // not configured
    EXPECT_EQ(logged(12005), 1);
    event(56, make({0})); // missing fields read as 0: SAP 0, not configured
    EXPECT_EQ(logged(12005), 2);
    EXPECT_EQ(event(22, make({0, 1, 2})), ROK); // an SDT indication, no procedure yet
    EXPECT_EQ(event(4, make({0x83, 0, 2, 0, 9})), ROK);
    // One for event 22 and one for the complete bind request, whose hook this test leaves empty.
    EXPECT_EQ(logged(12442), 2);
}

TEST_F(SnFrame, ConfigurationRequestConfirmedWithItsResult)
{
    SnMngmt m = nsap(0);
    U8 f[SN_MGMT_MSG + 1];
    // The frame starts with the event octet, hence the + 1 in its size. A post carries the event
    // in the Pst, so the buffer below starts at f + 1.
    snMngmtFrame(EVTSNMILSNCFGREQ, &m, f);
    rec.posts.clear();
    Pst p{};
    p.event = EVTSNMILSNCFGREQ;
    p.dstEnt = ENTSN;
    p.dstInst = 1;
    // The confirmation goes back to where the request came from: entity 21, instance 0 and
    // processor 7 return as its destination.
    p.srcEnt = 21; // the host channel
    p.srcInst = 0;
    p.srcProcId = 7;
    ASSERT_EQ(snActvTskNew(&p, make(std::vector<U8>(f + 1, f + sizeof f))), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    const auto &c = rec.posts[0];
    EXPECT_EQ(c.pst.event, EVTSNMILSNCFGCFM);
    EXPECT_EQ(c.pst.dstEnt, 21);
    EXPECT_EQ(c.pst.dstInst, 0);
    EXPECT_EQ(c.pst.srcEnt, ENTSN);
    EXPECT_EQ(c.pst.dstProcId, 7);
    ASSERT_EQ(c.content.size(), static_cast<size_t>(SN_MGMT_MSG));
    // Puts the event octet back in front, as snMngmtUnframe expects it there.
    std::vector<U8> framed = {EVTSNMILSNCFGCFM};
    framed.insert(framed.end(), c.content.begin(), c.content.end());
    SnMngmt back;
    Event e;
    ASSERT_EQ(snMngmtUnframe(framed.data(), static_cast<U32>(framed.size()), &e, &back), ROK);
    EXPECT_EQ(back.hdr.elmId.elmntInst2, SN_OK);
    EXPECT_EQ(back.t.cfg.nSap.p3QLen, 40);

    m = nsap(9);
    snMngmtFrame(EVTSNMILSNCFGREQ, &m, f);
    snActvTskNew(&p, make(std::vector<U8>(f + 1, f + sizeof f)));
    ASSERT_EQ(rec.posts.size(), 2u);
    // SAP 9 lies beyond the four configured. The result is read from octets 19 and 20 of the
    // confirmation, high octet first.
    EXPECT_EQ((rec.posts[1].content[3 + 16] << 8) | rec.posts[1].content[3 + 17], SN_NO_SAP);
}

TEST_F(SnFrame, ShortRequestFreedAsUnpackingFailureAndSelectorOneNotSent)
{
    rec.posts.clear();
    // One octet short: logged and dropped, with no confirmation, yet the call returns ROK.
    EXPECT_EQ(event(EVTSNMILSNCFGREQ, make(std::vector<U8>(SN_MGMT_MSG - 1, 0))), ROK);
    EXPECT_EQ(logged(12440), 1);
    EXPECT_TRUE(rec.posts.empty());
    SnMngmt m = nsap(0);
    U8 f[SN_MGMT_MSG + 1];
    snMngmtFrame(EVTSNMILSNCFGREQ, &m, f);
    // A whole request on selector 1 gets no confirmation; the refusal to send shows only as code
    // 12497.
    EXPECT_EQ(event(EVTSNMILSNCFGREQ, make(std::vector<U8>(f + 1, f + sizeof f)), 1), ROK);
    EXPECT_TRUE(rec.posts.empty());
    EXPECT_EQ(logged(12497), 1);
    // statistics: shorter than its own framing is an unpacking failure; a whole one is answered
    EXPECT_EQ(event(EVTSNMILSNSTSREQ, make(std::vector<U8>(SN_STS_MSG - 1, 0))), ROK);
    EXPECT_EQ(logged(12440), 2);
    EXPECT_TRUE(rec.posts.empty());
    EXPECT_EQ(event(EVTSNMILSNSTSREQ, make(std::vector<U8>(SN_STS_MSG, 0))), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.event, EVTSNMILSNSTSCFM);
    // The answer has the length of a management message, not that of the statistics request.
    EXPECT_EQ(rec.posts[0].content.size(), static_cast<size_t>(SN_MGMT_MSG));
}

TEST_F(SnFrame, ErrorTextAndRegistration)
{
    EXPECT_STREQ(snEmsg(12000), "MTP3 Internal Error [%d]\n");
    EXPECT_EQ(snEmsg(12001), nullptr);
    rec.prints.clear();
    // Registers a second time over the layer SetUp made ready. The zero snCpCbId below shows that
    // this initialisation cleared it, and snReady fills it again.
    snRegister(1);
    EXPECT_TRUE(printed("Registering MTP Layer 3\n"));
    EXPECT_EQ(snInit.ent, ENTSN); // SRegInit ran the initialisation at once
    EXPECT_EQ(snInit.usta, 1);
    EXPECT_EQ(snCp.snCpCbId, 0u);
    snReady();
    EXPECT_TRUE(printed("MTP3: Ready...\n"));
    EXPECT_EQ(snCp.snCpCbId, SN_ID_SPT);
    EXPECT_EQ(snCp.haState, SN_HA_STARTED);
    EXPECT_EQ(snCp.isolated, 1);
}

// Random primitives into the activation function, from the host channel and from the layers
// around, on a configured layer with a bound SAP and a link: no buffer is left behind.
TEST_F(SnFrame, RandomPrimitivesLeaveNoBufferBehind)
{
    boundSap(0);
    ASSERT_EQ(cfg(dlsap(0)), SN_OK);
    rec.posts.clear();
    // The fixed seed makes a failing round repeatable.
    ssfake::Seeded r{62};
    const Ent srcs[] = {21, 20, 30, ENTSD, ENTSN};
    // Gives the number of the first round that left a buffer behind, or -1. The layer is not set
    // up again between rounds, so later primitives meet whatever state earlier ones caused.
    int at = ssfake::firstLeaving(
        3000,
        [&](int) {
            std::vector<U8> b = r.octets(64);
            Pst p{};
            p.event = r.event(0x60);
            // Selectors 0 to 2 cover both the accepted one and those refused in the tests above.
            p.selector = static_cast<Selector>(r.next() % 3);
            p.dstEnt = ENTSN;
            p.dstInst = 1;
            p.srcEnt = srcs[r.next() % 5];
            snActvTskNew(&p, make(b));
        },
        [this] { rec.posts.clear(); });
    EXPECT_EQ(at, -1);
}

} // namespace
