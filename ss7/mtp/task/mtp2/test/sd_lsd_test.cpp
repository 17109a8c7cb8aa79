// MTP2's layer management on the runtime with a stand-in MTP1: the module's start, the results
// of configuration, control, statistics and status requests with their edge cases, unsolicited
// status, and the run-state and isolation events of the layer's frame.

#include "mtp_fixture.h"

#include "mtp2/sd_li.h"
#include "ss_rtint.h"

#include <cstring>

namespace {

using namespace mtptest;

class Lsd : public MtpTest {};

TEST_F(Lsd, StartAttachesRegistersAndConfiguresInOrder)
{
    start();
    EXPECT_TRUE(mtp1().attached);
    ASSERT_NE(mtp1().ctl.rxNotif, nullptr);
    EXPECT_EQ(mtp1().ctl.suermNotif, mtpCommSuermNotif);
    EXPECT_EQ(mtp1().ctl.txNotif, mtpCommTxNotif);
    // (MTP3 registers after MTP2, is ready after MTP2's configuration, and is told the runtime's
    // stand-alone state)
    std::vector<std::string> want = {"Registering MTP Layer 2\n", "Registering MTP Layer 3\n",
                                     "Configuring MTP Layer 1\n", "MTP1 Initializing.\n",
                                     "MTP1 General Configuration\n", "Configuring MTP Layer 2\n",
                                     "MTP2: General Configuration\n", "MTP3: Ready...\n",
                                     "MTP3 now Stand-alone"};
    // The whole list is compared, so one additional line printed during start-up fails the test as
    // surely as a wrong order.
    EXPECT_EQ(rec.prints, want);
    EXPECT_NE(ssFindLcb(ENTSD), nullptr);
    EXPECT_NE(ssFindLcb(ENTSD_CTL), nullptr);
    EXPECT_TRUE(sdInit.cfgDone);
    // The table's size follows the board and not the number of links asked for, so valid link
    // numbers here run from 0 to 15.
    EXPECT_EQ(sdNmbSaps, 16); // twice the board's 8 links
    EXPECT_EQ(sdInit.lmPst.dstEnt, SD_ENT_LM); // host channel 46
    EXPECT_EQ(sdInit.lmPst.selector, 0); // so that traces and indications can leave
    int ticks = 0; // the 100 ms tick
    for (const ssfake::Timer &t : ssfake::board().timers)
        ticks += t.ms == 100;
    // At least one, because the test asks for the tick to exist and does not depend on how many
    // timers share its period.
    EXPECT_GE(ticks, 1);
}

TEST_F(Lsd, RefusedAttachRegistersNothing)
{
    // Must be set before start(), because the attach takes place during start-up.
    mtp1().attachResult = MTP1_ERR_OWNED;
    start();
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0].first, 13090);
    EXPECT_EQ(ssFindLcb(ENTSD), nullptr);
    EXPECT_EQ(ssFindLcb(ENTSD_CTL), nullptr);
    EXPECT_EQ(ssFindLcb(21), nullptr); // nor MTP3
    EXPECT_TRUE(rec.prints.empty());
    EXPECT_FALSE(sdInit.cfgDone);
    // The attach is the one call made to level 1; no configuration follows a refusal.
    EXPECT_EQ(mtp1().calls, std::vector<std::string>{"attach"});
}

TEST_F(Lsd, LinkConfigurationGivesTheLinkItsChannel)
{
    start();
    LmAnswer a = request(EVTLSDCFGREQ, linkCfg(2, 3));
    ASSERT_TRUE(a.ok);
    // An answer carries its result in elmntInst2. In these tests 0 means done, and the other
    // values tell the kinds of refusal apart.
    EXPECT_EQ(a.m.hdr.elmntInst2, 0);
    Chan *c = mtp1().byPort(3);
    // An assertion and not an expectation, since the channel is dereferenced on the next line.
    ASSERT_NE(c, nullptr);
    const MTP1CFG &k = c->cfg;
    // The channel is found by its port, 3, but carries the link's number, 2. The two differ on
    // purpose, so that mixing them up would show.
    EXPECT_EQ(k.spId, 2u);
    EXPECT_EQ(k.portNumber, 3u);
    EXPECT_EQ(k.speed, 64000u);
    EXPECT_EQ(k.flags, MTP1CFG_FISU | MTP1CFG_SUFILTER | MTP1CFG_FLAGS); // flgIdle 0: idle flags
    EXPECT_EQ(k.buflen, 400u);
    EXPECT_EQ(k.rxlen, 280u);
    EXPECT_EQ(k.rxthresh, 16u);
    EXPECT_EQ(k.sigthresh, 256u);
    EXPECT_EQ(k.ermthresh, 64u);
    EXPECT_EQ(k.mtp3LabelSize, 4);
    EXPECT_EQ(k.numflags, 1u);
    EXPECT_NE(k.rxpool, nullptr);
    for (U8 b : k.sufmask)
        EXPECT_EQ(b, 0xFF);
    SdSap *s = sdSapOf(2);
    ASSERT_NE(s, nullptr);
    // Configuration alone leaves the link unbound: the upper state is configured and the link
    // state is idle until MTP3 binds.
    EXPECT_EQ(s->hlSt, SD_HL_CFG);
    EXPECT_EQ(s->llSt, SD_ST_IDLE);
    EXPECT_EQ(s->sdBndMac.selector, 2);
    EXPECT_EQ(s->maxSeqNumberMod, 128);
}

TEST_F(Lsd, TimersNoLinkCanRunWithAreRefusedByNameAndChangeNothing)
{
    start();
    ASSERT_EQ(cfg(linkCfg(2, 3)), 0);
    // A copy taken by value, so that it keeps the accepted settings even if a refused request were
    // to write into the link.
    const SdSAPCfg was = sdSapOf(2)->cfg;
    const size_t chans = mtp1().chans.size();
    // Each case names a timer through a pointer to member, so one loop can spoil a different field
    // each time. The values for t1 and t7 lie one above their limits, 601 against 600 and 51
    // against 50, which pins the upper bound exactly.
    const struct {
        const char *text;
        SdTmrCfg SdSAPCfg::*t;
        U16 val;
    } cases[] = {
        {"t5 of 254 ticks out of range (0 to 10)", &SdSAPCfg::t5, 254},
        {"t1 of 601 ticks out of range (0 to 600)", &SdSAPCfg::t1, 601},
        {"t7 of 51 ticks out of range (0 to 50)", &SdSAPCfg::t7, 51},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        SdMngmt m = linkCfg(2, 4); // another port too: nothing of it may be taken
        (m.t.cfg.s.sap.*k.t).val = k.val;
        rec.logged.clear();
        LmAnswer a = request(EVTLSDCFGREQ, m);
        ASSERT_TRUE(a.ok);
        // The refusal must be complete: result 1, one log entry naming the timer and its range,
        // the link's settings byte for byte as before, and no channel on the new port.
        EXPECT_EQ(a.m.hdr.elmntInst2, 1);
        ASSERT_EQ(rec.logged.size(), 1u);
        EXPECT_EQ(rec.logged[0].code, 13050u);
        EXPECT_NE(rec.logged[0].desc.find(k.text), std::string::npos) << rec.logged[0].desc;
        EXPECT_EQ(memcmp(&sdSapOf(2)->cfg, &was, sizeof was), 0);
        EXPECT_EQ(mtp1().chans.size(), chans);
        EXPECT_EQ(mtp1().byPort(4), nullptr);
    }
}

TEST_F(Lsd, ConfigurationResults)
{
    start();
    struct Case {
        const char *what;
        std::function<SdMngmt(Lsd &)> build;
        S16 result;
        ErrCode logged; // 0: none expected
    };
    // The results fall into groups: 20 is a wrong message type, 30 a link that is outside the
    // table or not configured, 33 a port the board does not have, 23 a value outside its set, and
    // 1 the remaining refusals. Each case starts from a valid request and spoils one field, so the
    // result can be traced to that field.
    const Case cases[] = {
        {"second general", [](Lsd &t) { return t.hdr(SD_TCFG, SD_STGEN, 0); }, 1, 13034},
        {"wrong message type",
         [](Lsd &t) {
             SdMngmt m = t.linkCfg(1, 1);
             m.hdr.msgType = SD_TCNTRL;
             return m;
         },
         20, 13256},
        {"link outside the table", [](Lsd &t) { return t.linkCfg(16, 1); }, 30, 13038},
        {"other entity",
         [](Lsd &t) {
             SdMngmt m = t.linkCfg(1, 1);
             m.hdr.ent = 21;
             return m;
         },
         1, 13041},
        {"other instance",
         [](Lsd &t) {
             SdMngmt m = t.linkCfg(1, 1);
             m.hdr.inst = 9;
             return m;
         },
         1, 13042},
        {"TDM port beyond the board's links", [](Lsd &t) { return t.linkCfg(1, 9); }, 33, 0},
        {"serial port on a board without",
         [](Lsd &t) {
             SdMngmt m = t.linkCfg(1, 1);
             m.t.cfg.s.sap.portType = 0;
             return m;
         },
         33, 0},
        {"unknown port type",
         [](Lsd &t) {
             SdMngmt m = t.linkCfg(1, 1);
             m.t.cfg.s.sap.portType = 2;
             return m;
         },
         23, 0},
        {"baud outside the map",
         [](Lsd &t) {
             SdMngmt m = t.linkCfg(1, 1);
             m.t.cfg.s.sap.baud = 26;
             return m;
         },
         23, 10797},
        {"read-back of an unknown link",
         [](Lsd &t) {
             SdMngmt m = t.hdr(SD_TCFG, SD_STDLSAP, 5);
             // A non-zero elmntInst3 asks for the settings to be read back instead of applied.
             m.hdr.elmntInst3 = 1;
             return m;
         },
         30, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Emptied for each case, so that a code found afterwards was logged by this request and
        // not by an earlier one.
        rec.logged.clear();
        LmAnswer a = request(EVTLSDCFGREQ, k.build(*this));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.m.hdr.elmntInst2, k.result);
        // Where the case gives no code, the log is left unchecked; it is not required to be empty.
        if (k.logged != 0) {
            EXPECT_TRUE(logged(k.logged));
        }
    }
    EXPECT_TRUE(printed("MTP1: Invalid TDM port number (9) configured"));
    EXPECT_TRUE(printed("MTP1: Invalid serial port number (1) configured"));
    EXPECT_TRUE(printed("MTP1: Unknown port type (2) configured"));
    // none of the refusals left a channel, a glue link or a control block
    EXPECT_TRUE(mtp1().chans.empty());
    // Memory pools count as leftovers too: a refusal late in the configuration must give back what
    // was obtained before it.
    EXPECT_EQ(mtp1().pools, 0);
    for (S16 i = 0; i < sdNmbSaps; i++)
        EXPECT_EQ(sdSapOf(i), nullptr);
    for (SeSap *s : seSapLst)
        EXPECT_EQ(s, nullptr);
}

TEST_F(Lsd, SecondGeneralConfigurationLeavesTheTableAsItWas)
{
    start();
    ASSERT_EQ(cfg(linkCfg(3, 1)), 0);
    // The table's address is compared afterwards as well as its size. A table built anew would
    // lose the configured link even if it came out equally large.
    SdSap **table = sdSapLstPtr;
    SdSap *link = sdSapOf(3);
    SdMngmt g = hdr(SD_TCFG, SD_STGEN, 0);
    g.t.cfg.s.gen.nmbLnks = 4;
    EXPECT_EQ(cfg(g), 1);
    EXPECT_TRUE(logged(13034));
    EXPECT_EQ(sdSapLstPtr, table);
    EXPECT_EQ(sdNmbSaps, 16);
    EXPECT_EQ(sdSapOf(3), link);
}

TEST_F(Lsd, MateBoardLinkIsConfirmedWithoutControlBlock)
{
    start();
    SdMngmt m = linkCfg(4, 4);
    // A port on the other board is accepted with result 0, yet this side builds nothing for it: no
    // link entry and no channel.
    m.t.cfg.s.sap.portType = SE_PORT_MATE;
    EXPECT_EQ(cfg(m), 0);
    EXPECT_EQ(sdSapOf(4), nullptr);
    EXPECT_TRUE(mtp1().chans.empty());
}

TEST_F(Lsd, ReadBackReturnsWhatWasAppliedLevelOneIncluded)
{
    start();
    SdMngmt m = linkCfg(1, 2);
    // The baud field is an index into a map of speeds and not a speed: 22 selects 14440 and 19
    // selects 2000.
    m.t.cfg.s.sap.baud = 22;
    m.t.cfg.s.sap.t1.val = 333;
    m.t.cfg.s.sap.flgShare = 1;
    m.t.cfg.s.sap.numFlg = 4;
    ASSERT_EQ(cfg(m), 0);
    EXPECT_EQ(mtp1().byPort(2)->cfg.speed, 14440u); // the map's own entry
    EXPECT_EQ(mtp1().byPort(2)->cfg.flags & MTP1CFG_FLGSHARE, MTP1CFG_FLGSHARE);
    SdMngmt rb = hdr(SD_TCFG, SD_STDLSAP, 1);
    // The same message type as a configuration, told apart by this field. The answer comes back in
    // the shape of a request, filled with the settings in force.
    rb.hdr.elmntInst3 = 1;
    LmAnswer a = request(EVTLSDCFGREQ, rb);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.m.hdr.elmntInst2, 0);
    const SdSAPCfg &c = a.m.t.cfg.s.sap;
    EXPECT_EQ(c.t1.val, 333);
    EXPECT_EQ(c.baud, 22);
    EXPECT_EQ(c.portNum, 2);
    EXPECT_EQ(c.portType, 4);
    EXPECT_EQ(c.flgShare, 1);
    EXPECT_EQ(c.flgIdle, 0);
    EXPECT_EQ(c.numFlg, 4);
    EXPECT_EQ(c.sdD, 256);
    EXPECT_EQ(c.sdT, 64);
    EXPECT_EQ(c.spIdSE, 1);
    EXPECT_EQ(mtp1().chans.size(), 1u); // a read-back creates nothing
}

TEST_F(Lsd, GeneralConfigurationLimitsAndTableSize)
{
    start();
    // Start-up has already configured the layer, and a second general configuration is refused
    // before its values matter. The layer is therefore reset and initialised again, so that the
    // limits themselves are tested.
    sdResetLayer();
    sdActvInit(ENTSD, board, 0, 1);
    Pst pst;
    memset(&pst, 0, sizeof pst);
    SdMngmt g = hdr(SD_TCFG, SD_STGEN, 0);
    g.t.cfg.s.gen.nmbLnks = 2000;
    // The handler is called directly here, so the outcome is its return value and not a result in
    // an answer.
    EXPECT_EQ(SdMiLsdCfgReq(&pst, &g), RFAILED);
    EXPECT_TRUE(logged(13035));
    g.t.cfg.s.gen.nmbLnks = 10;
    // A lower threshold above the upper one, 4 against 3, is refused; with the lower at 2 the same
    // request passes further down.
    g.t.cfg.s.gen.poolTrLower = 4;
    g.t.cfg.s.gen.poolTrUpper = 3;
    EXPECT_EQ(SdMiLsdCfgReq(&pst, &g), RFAILED);
    EXPECT_TRUE(logged(13036));
    EXPECT_FALSE(sdInit.cfgDone);
    // A link cannot be configured until a general configuration has succeeded, because there is no
    // table to put it in.
    SdMngmt early = linkCfg(0, 1);
    EXPECT_EQ(SdMiLsdCfgReq(&pst, &early), RFAILED);
    EXPECT_TRUE(logged(13037));
    g.t.cfg.s.gen.poolTrLower = 2;
    EXPECT_EQ(SdMiLsdCfgReq(&pst, &g), ROK);
    EXPECT_EQ(sdNmbSaps, 16); // 10 asked, twice the board's 8 links given
    EXPECT_EQ(sdCP.nmbLnks, 16);
}

TEST_F(Lsd, LinkCheckUsesTheTableActuallyAllocated)
{
    start(2); // a table of 4
    // A free slot and a number past the table give the same result, so a caller cannot tell the
    // two apart from it.
    EXPECT_EQ(sdChkSap(3, "t", 0), 30); // in range, empty
    EXPECT_EQ(sdChkSap(4, "t", 0), 30); // past the table
    EXPECT_EQ(sdChkSap(-1, "t", 0), 30);
    EXPECT_TRUE(logged(13044));
    ASSERT_EQ(cfg(linkCfg(3, 1)), 0);
    EXPECT_EQ(sdChkSap(3, "t", 0), 0);
    // Link 4 is the first past a table of 4, whose slots run from 0 to 3.
    EXPECT_EQ(cfg(linkCfg(4, 2)), 30);
}

TEST_F(Lsd, StatusElementsAndSystemId)
{
    start();
    LmAnswer id = request(EVTLSDSTAREQ, hdr(SD_TSSTA, SD_STSID, 0));
    ASSERT_TRUE(id.ok);
    EXPECT_EQ(id.m.hdr.elmntInst2, 0);
    const SdSystemId &s = id.m.t.ssta.s.sysId;
    EXPECT_EQ((std::vector<S16>{s.mVer, s.mRev, s.bVer, s.bRev}), (std::vector<S16>{2, 6, 0, 0}));
    // Asked before the link exists, so the answer is 30; the same request succeeds after the
    // configuration below.
    EXPECT_EQ(request(EVTLSDSTAREQ, hdr(SD_TSSTA, SD_STDLSAP, 0)).m.hdr.elmntInst2, 30);
    ASSERT_EQ(cfg(linkCfg(0, 1)), 0);
    LmAnswer a = request(EVTLSDSTAREQ, hdr(SD_TSSTA, SD_STDLSAP, 0));
    EXPECT_EQ(a.m.hdr.elmntInst2, 0);
    EXPECT_EQ(a.m.t.ssta.s.sap.llSt, 7);
    EXPECT_EQ(a.m.t.ssta.s.sap.hlSt, 1);
    LmAnswer shrt = request(EVTLSDSTAREQ, hdr(SD_TSSTA, SD_STDLSAPSHRT, 0));
    EXPECT_EQ(shrt.m.t.ssta.s.sap.hlSt, 1);
    EXPECT_EQ(shrt.m.t.ssta.s.sap.llSt, 0); // the short status leaves it out
    // An unknown element and a wrong message type both give 1 here, whereas the configuration and
    // control requests answer a wrong type with 20. The logged code tells the two apart.
    EXPECT_EQ(request(EVTLSDSTAREQ, hdr(SD_TSSTA, 7, 0)).m.hdr.elmntInst2, 1);
    EXPECT_TRUE(logged(13028));
    EXPECT_EQ(request(EVTLSDSTAREQ, hdr(SD_TCFG, SD_STDLSAP, 0)).m.hdr.elmntInst2, 1);
    EXPECT_TRUE(logged(13025));
}

TEST_F(Lsd, StatisticsAnsweredThenZeroedByActionZero)
{
    start();
    ASSERT_EQ(cfg(linkCfg(0, 1)), 0);
    SdSap *s = sdSapOf(0);
    s->sts.slFailAll = 3;
    s->sts.mTx = 40;
    s->sts.hiTxCnt = 9;
    s->inSrvTimed = 1;
    // The time in service is worked out when asked for: from start 0 to 12300 ms at 100 ms a tick
    // gives 123 ticks.
    s->inSrvStart = 0;
    ssRt.brd.bootMsecs = 12300; // 123 ticks since start
    // The last argument is the action: 1 reads, 0 reads and then zeroes, and anything else, such
    // as 2 below, is refused.
    LmAnswer a = request(EVTLSDSTSREQ, hdr(SD_TSTS, SD_STDLSAP, 0), 1);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.m.hdr.elmntInst2, 0);
    EXPECT_EQ(a.m.t.sts.sap.slFailAll, 3u);
    EXPECT_EQ(a.m.t.sts.sap.mTx, 40u);
    EXPECT_EQ(a.m.t.sts.sap.hiTxCnt, 9);
    EXPECT_EQ(a.m.t.sts.sap.inService, 123u);
    a = request(EVTLSDSTSREQ, hdr(SD_TSTS, SD_STDLSAP, 0), 0); // answers, then zeroes
    EXPECT_EQ(a.m.t.sts.sap.mTx, 40u);
    a = request(EVTLSDSTSREQ, hdr(SD_TSTS, SD_STDLSAP, 0), 1);
    SdSAPSts zero;
    memset(&zero, 0, sizeof zero);
    // The whole record is compared, the time in service included. The clock still stands at 12300,
    // so zeroing must move the start of the count as well as clear the counters.
    EXPECT_EQ(memcmp(&a.m.t.sts.sap, &zero, sizeof zero), 0);
    EXPECT_EQ(request(EVTLSDSTSREQ, hdr(SD_TSTS, SD_STDLSAP, 0), 2).m.hdr.elmntInst2, 1);
    EXPECT_EQ(request(EVTLSDSTSREQ, hdr(SD_TSTS, SD_STDLSAP, 1), 1).m.hdr.elmntInst2, 30);
}

TEST_F(Lsd, DisableRebindAndNewConfigurationKeepOneChannel)
{
    start();
    ASSERT_EQ(cfg(linkCfg(0, 1)), 0);
    SdSap *s = sdSapOf(0);
    // bound and connected at level 1 (as MTP3's bind and connect would)
    ASSERT_EQ(sdLiMacBndReq(s), ROK);
    ASSERT_EQ(sdLiMacConReq(s), ROK);
    EXPECT_EQ(mtp1().byPort(1)->state, 2);
    // The arguments are link, action and sub-action. Disabling reports a link failure and powers
    // the link off, but the channel at level 1 is kept so that the rebind can use it again.
    EXPECT_EQ(cntrl(0, 2, 1), 0); // disable
    EXPECT_TRUE(printed("LinkFailure #16 (Lnk 0)"));
    EXPECT_TRUE(printed("Link 0 disabled due to manual request (MTP2)"));
    EXPECT_EQ(s->mgmtSt, 1);
    EXPECT_EQ(s->llSt, SD_LS_POWEROFF);
    EXPECT_EQ(mtp1().byPort(1)->state, 1); // disabled, its record kept
    EXPECT_EQ(seSapLst[0]->hlSt, SE_ST_CFG);
    EXPECT_EQ(cntrl(0, 21, 1), 0); // rebind
    EXPECT_EQ(s->mgmtSt, 0);
    // The rebind gets as far as bound; the link has to be connected again before it can carry
    // traffic, as the end of the test does.
    EXPECT_EQ(seSapLst[0]->hlSt, SE_ST_BND);
    SdMngmt again = linkCfg(0, 1);
    again.t.cfg.s.sap.baud = 19;
    EXPECT_EQ(cfg(again), 0);
    EXPECT_EQ(mtp1().chans.size(), 1u);
    // The second configuration reaches the existing channel, so its count rises to 2 while the
    // number of channels stays at 1.
    EXPECT_EQ(mtp1().byPort(1)->configs, 2);
    EXPECT_EQ(mtp1().byPort(1)->cfg.speed, 2000u);
    int creates = 0;
    // Counts the calls whose text begins with "create"; a match at position 0 is a test for the
    // prefix.
    for (const std::string &c : mtp1().calls)
        creates += c.rfind("create", 0) == 0;
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(sdLiMacConReq(s), ROK); // and it connects again
    EXPECT_EQ(mtp1().byPort(1)->state, 2);
}

TEST_F(Lsd, ControlResults)
{
    start();
    ASSERT_EQ(cfg(linkCfg(0, 1)), 0);
    // Sub-action 4 is the link's trace: action 1 switches it on and action 2 switches it off.
    EXPECT_EQ(cntrl(0, 1, 4), 0);
    EXPECT_TRUE(sdSapOf(0)->trc);
    EXPECT_EQ(cntrl(0, 2, 4), 0);
    EXPECT_FALSE(sdSapOf(0)->trc);
    EXPECT_EQ(cntrl(0, 21, 4), 0);
    EXPECT_EQ(cntrl(0, 9, 1), 1);
    EXPECT_EQ(cntrl(5, 1, 1), 30);
    SdMngmt g = hdr(SD_TCNTRL, SD_STGEN, 0);
    // An old request that is still answered with success but has no effect beyond the printed
    // notice; an unknown action such as 3 is refused with 1.
    g.t.cntrl.action = 14;
    EXPECT_EQ(request(EVTLSDCNTRLREQ, g).m.hdr.elmntInst2, 0);
    EXPECT_TRUE(printed("Use of deprecated control request (flow control)"));
    g.t.cntrl.action = 3;
    EXPECT_EQ(request(EVTLSDCNTRLREQ, g).m.hdr.elmntInst2, 1);
    g.hdr.msgType = SD_TCFG;
    EXPECT_EQ(request(EVTLSDCNTRLREQ, g).m.hdr.elmntInst2, 20);
}

TEST_F(Lsd, UnsolicitedStatusOnReportsConfigurationAsEvent29)
{
    start();
    // The last argument becomes elmntInst1, which carries the switch itself: 1 turns unsolicited
    // status on, and 0 turns it off at the end of the test.
    SdMngmt on = hdr(SD_TCNTRL, SD_STGEN, 1);
    on.t.cntrl.action = 1;
    on.t.cntrl.subAction = 3;
    ASSERT_EQ(request(EVTLSDCNTRLREQ, on).m.hdr.elmntInst2, 0);
    EXPECT_TRUE(sdInit.usta);
    // Drops what was posted so far, so that the two indications counted below belong to the two
    // configurations.
    rec.posts.clear();
    ASSERT_EQ(cfg(linkCfg(2, 2)), 0);
    // A refused configuration is reported as well as a successful one, with its own event.
    ASSERT_EQ(cfg(linkCfg(3, 99)), 33);
    std::vector<sstest::Posted> ind = postsWith(EVTLSDSTAIND);
    ASSERT_EQ(ind.size(), 2u);
    EXPECT_EQ(ind[0].pst.dstEnt, SD_ENT_LM); // host channel 46
    EXPECT_EQ(ind[0].pst.dstInst, 0);
    ASSERT_EQ(ind[0].content.size(), size_t(SD_USTA_PK_LEN));
    SdMngmt u;
    sdUstaPkUnpack(ind[0].content.data(), &u);
    EXPECT_EQ(u.t.usta.evnt, SD_EV_CFGOK);
    EXPECT_EQ(u.hdr.msgType, SD_TUSTA);
    EXPECT_EQ(u.hdr.elmnt, SD_STDLSAP);
    // The indication names the link it is about, so the manager can match it without a request of
    // its own.
    EXPECT_EQ(u.hdr.elmntInst1, 2);
    sdUstaPkUnpack(postsWith(EVTLSDSTAIND)[1].content.data(), &u);
    EXPECT_EQ(u.t.usta.evnt, SD_EV_CFGFAIL);
    // switched off again: nothing more
    on.hdr.elmntInst1 = 0;
    request(EVTLSDCNTRLREQ, on);
    rec.posts.clear();
    cfg(linkCfg(4, 4));
    EXPECT_TRUE(postsWith(EVTLSDSTAIND).empty());
}

TEST_F(Lsd, ShortRequestIsAnUnpackingFailure)
{
    start();
    for (Event e : {EVTLSDCFGREQ, EVTLSDSTAREQ, EVTLSDSTSREQ, EVTLSDCNTRLREQ}) {
        // Three leading octets and then 40 of the packed request, which is less than a full image.
        // Each of the four request types must notice this before using a field, log it and send no
        // answer.
        Buffer *b = suMsg(Bytes(3 + 40, 0));
        Pst pst;
        memset(&pst, 0, sizeof pst);
        pst.event = e;
        pst.srcEnt = 22;
        rec.posts.clear();
        rec.logged.clear();
        sdActvTskNew(&pst, b);
        EXPECT_TRUE(rec.posts.empty());
        ASSERT_EQ(rec.logged.size(), 1u);
        EXPECT_EQ(rec.logged[0].desc, "Unpacking failure");
    }
}

class Frame : public MtpTest {
protected:
    // Delivers an event as if from the monitor, without a buffer, since these events consist of
    // the event code alone.
    S16 event(U8 e)
    {
        Pst pst;
        memset(&pst, 0, sizeof pst);
        pst.event = e;
        pst.srcEnt = ENTHM;
        return sdActvTskNew(&pst, nullptr);
    }
    // links 0..2 configured; 0 and 2 connected towards MTP3 (hlSt 3), 1 bound only
    void links()
    {
        // Configured in a loop of their own, before any state is forced, because an assertion that
        // fails here leaves the function.
        for (S16 i = 0; i < 3; i++)
            ASSERT_EQ(cfg(linkCfg(i, U8(i + 1))), 0);
        for (S16 i = 0; i < 3; i++) {
            // Link 1 is the odd one out: it is bound but not connected, which is what decides
            // whether T10 is started for it.
            sdSapOf(i)->hlSt = i == 1 ? SD_HL_BND : SD_HL_CON;
            sdSapOf(i)->mtp3Acc = 1;
            // Enabled, with a value of 300 ticks; a timer that is not enabled would not start and
            // the check on T10 would fail.
            sdSapOf(i)->cfg.t10 = {1, 0, 300};
        }
    }
};

TEST_F(Frame, BindBeforeTheFirstRunStateIsDropped)
{
    start();
    mtp2RunState = EVTSDRUNSTART; // as before the runtime's first run-state event
    Buffer *b = suMsg(Bytes{0, 0, 0, 0, 0, 0});
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.event = EVTSDBNDREQ;
    // Dropping the bind is not an error to the caller, so the call still returns ROK, and the run
    // state stays as it was.
    EXPECT_EQ(sdActvTskNew(&pst, b), ROK);
    EXPECT_TRUE(printed("Received bind in STARTING state, ignored"));
    EXPECT_EQ(mtp2RunState, EVTSDRUNSTART);
    event(EVTSDRUNPRIMARY);
    EXPECT_EQ(mtp2RunState, EVTSDRUNPRIMARY);
    // A shutdown event is not taken as a new run state; the layer stays primary.
    event(EVTSDRUNSHUTDOWN);
    EXPECT_EQ(mtp2RunState, EVTSDRUNPRIMARY);
}

TEST_F(Frame, SdtEventsGoToTheirHandlers)
{
    start();
    // Static, so that the handler can count without capturing anything. It keeps its value between
    // runs in one process and is therefore zeroed below.
    static int calls;
    calls = 0;
    sdSetSdtHandler(EVTSDCONREQ, [](Pst *, Buffer *m) -> S16 {
        calls++;
        // The handler owns the message it is given and must release it. When no handler is
        // installed, the layer does the releasing itself.
        SPutMsg(m);
        return ROK;
    });
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.event = EVTSDCONREQ;
    EXPECT_EQ(sdActvTskNew(&pst, suMsg(Bytes{0, 1, 0, 0, 2})), ROK);
    EXPECT_EQ(calls, 1);
    sdSetSdtHandler(EVTSDDISCREQ, nullptr); // (the layer installs its own at start)
    pst.event = EVTSDDISCREQ; // none installed: refused and released
    EXPECT_EQ(sdActvTskNew(&pst, suMsg(Bytes{0, 1, 0, 0, 0, 10})), RFAILED);
    EXPECT_TRUE(logged(13378));
    EXPECT_FALSE(printed("Unknown message"));
}

TEST_F(Frame, RuntimeWithoutMonitorMakesTheLayerStandAlone)
{
    start();
    // ssRtStart found no health monitor: the runtime's own stand-alone event reached MTP2
    EXPECT_EQ(mtp2RunState, EVTSDRUNSTANDALONE);
}

TEST_F(Frame, IsolationWithMtp3OnTheMateSuspendsEveryLink)
{
    start();
    links();
    // A value of 1 puts MTP3 on the other board, so losing the connection to it cuts these links
    // off from their user; 2 means that MTP3 is here.
    sdRedInfo.mtp3Loc = 1;
    event(EVTSDISOLATED);
    EXPECT_EQ(sdRedInfo.hLinkState, 2);
    for (S16 i = 0; i < 3; i++)
        EXPECT_EQ(sdSapOf(i)->mtp3Acc, 2) << i;
    // Each link loses its access to MTP3, but T10 starts only on the connected links, 0 and 2,
    // loaded with the 300 set in links().
    EXPECT_EQ(sdSapOf(0)->timers[SD_TMR_T10], 300);
    EXPECT_EQ(sdSapOf(1)->timers[SD_TMR_T10], 0); // not connected: no T10
    EXPECT_EQ(sdSapOf(2)->timers[SD_TMR_T10], 300);
    event(EVTSDCONNECTED);
    EXPECT_EQ(sdRedInfo.hLinkState, 1);
}

TEST_F(Frame, IsolationWithMtp3HereOnlyRecordsIt)
{
    start();
    links();
    sdRedInfo.mtp3Loc = 2;
    event(EVTSDISOLATED);
    EXPECT_EQ(sdRedInfo.hLinkState, 2);
    // With MTP3 on this board the links still reach it, so the lost connection is noted and
    // nothing is suspended.
    for (S16 i = 0; i < 3; i++)
        EXPECT_EQ(sdSapOf(i)->mtp3Acc, 1);
}

TEST_F(Frame, BackupSuspendsOnlyWhileIsolated)
{
    start();
    links();
    sdRedInfo.hLinkState = 1;
    event(EVTSDRUNBACKUP);
    EXPECT_EQ(mtp2RunState, EVTSDRUNBACKUP);
    EXPECT_EQ(sdSapOf(0)->mtp3Acc, 1);
    sdRedInfo.hLinkState = 2;
    sdRedInfo.mtp3Loc = 2; // whatever mtp3Loc says
    // The layer is in backup already, and the repeated event still has to act: the suspension
    // follows from the isolation at that moment and not from a change of run state.
    event(EVTSDRUNBACKUP);
    for (S16 i = 0; i < 3; i++)
        EXPECT_EQ(sdSapOf(i)->mtp3Acc, 2);
}

TEST_F(Frame, ReportingEventsLeaveNoMessageAndUnknownOnesAreTold)
{
    start();
    SdMngmt on = hdr(SD_TCNTRL, SD_STGEN, 1);
    on.t.cntrl.action = 1;
    on.t.cntrl.subAction = 3;
    request(EVTLSDCNTRLREQ, on);
    // Each of the three events is handed a message, and none has a use for it, so the layer must
    // release it.
    for (Event e : {Event(EVTSDQCONG), Event(EVTSDPOOL), Event(99)}) {
        Pst pst;
        memset(&pst, 0, sizeof pst);
        pst.event = e;
        sdActvTskNew(&pst, suMsg(Bytes{1, 2, 3}));
    }
    EXPECT_TRUE(printed("MTP2: Unexpected Queue Congestion Event!"));
    EXPECT_TRUE(printed("MTP2: Unexpected Pool Depletion Event!"));
    EXPECT_TRUE(printed("MTP2: Unknown message rcvd (99)"));
    std::vector<sstest::Posted> ind = postsWith(EVTLSDSTAIND);
    // Three events but a single indication: the two that have a print of their own send nothing to
    // the manager.
    ASSERT_EQ(ind.size(), 1u);
    SdMngmt u;
    sdUstaPkUnpack(ind[0].content.data(), &u);
    EXPECT_EQ(u.t.usta.evnt, SD_EV_BADEVT);
    // (the fixture's teardown finds every frame returned)
}

TEST_F(Frame, SelectorAboveOneIsReportedAndProcessed)
{
    start();
    ASSERT_EQ(cfg(linkCfg(0, 1)), 0);
    SdMngmt m = hdr(SD_TCNTRL, SD_STDLSAP, 0);
    m.t.cntrl.action = 1;
    m.t.cntrl.subAction = 4;
    // The request is put together by hand because it has to carry an unusual selector. The packed
    // image goes behind three leading octets, as in any management request.
    Buffer *b = suMsg(Bytes(3, 0));
    U8 img[SD_MNGMT_LEN];
    sdMngmtPack(&m, img);
    SAddPstMsgMult(img, SD_MNGMT_LEN, b);
    Pst pst;
    memset(&pst, 0, sizeof pst);
    pst.event = EVTLSDCNTRLREQ;
    pst.srcEnt = 22;
    pst.selector = 3;
    sdActvTskNew(&pst, b);
    EXPECT_TRUE(logged(13378));
    EXPECT_TRUE(sdSapOf(0)->trc); // processed all the same
}

} // namespace

namespace {

using namespace mtptest;

class Timers : public MtpTest {};

TEST_F(Timers, StartedOnlyWhenEnabledWithAValue)
{
    start();
    ASSERT_EQ(cfg(linkCfg(0, 1)), 0);
    SdSap *s = sdSapOf(0);
    // The first field enables the timer and the last is its value in ticks. Each of the three
    // timers takes a different path: enabled with a value, not enabled, and enabled with zero.
    s->cfg.t1 = {1, 0, 450};
    s->cfg.t2 = {0, 0, 50}; // not enabled
    s->cfg.t3 = {1, 0, 0};  // no value
    // There is no recorder here, so these are the layer's real operations and the counters in the
    // link really change.
    const SdDpOps *d = sdDp();
    d->startTmr(s, SD_TMR_T1, 0);
    d->startTmr(s, SD_TMR_T2, 0);
    d->startTmr(s, SD_TMR_T3, 0);
    d->startTmr(s, SD_TMR_T4, 0);  // T4 needs a proving period
    d->startTmr(s, SD_TMR_SUERM, 0); // the poll always runs, every 2 s
    EXPECT_EQ(s->timers[SD_TMR_T1], 450);
    EXPECT_EQ(s->timers[SD_TMR_T2], 0);
    EXPECT_EQ(s->timers[SD_TMR_T3], 0);
    EXPECT_EQ(s->timers[SD_TMR_T4], 0);
    // Twenty ticks of 100 ms make the 2 seconds. The poll takes no value from the configuration,
    // so passing zero does not keep it from starting.
    EXPECT_EQ(s->timers[SD_TMR_SUERM], 20);
    d->startTmr(s, SD_TMR_T4, 82);
    EXPECT_EQ(s->timers[SD_TMR_T4], 82);
    d->startTmr(s, SD_TMR_T1, 0); // a running timer restarts
    d->stopTmr(s, SD_TMR_T4);
    EXPECT_EQ(s->timers[SD_TMR_T4], 0);
    // The numbers at the edges and the gap: 0 lies below the first timer, 8 is used by none, and
    // 14 is one past the last. Each must be logged even though a value of 5 is given.
    for (U8 bad : {U8(0), U8(8), U8(14)}) {
        rec.logged.clear();
        d->startTmr(s, bad, 5);
        EXPECT_TRUE(logged(13188)) << int(bad);
    }
}

// Random primitives into the activation function, from the host channel and from MTP3, on
// configured links not in service: no buffer is left behind.
TEST_F(Frame, RandomPrimitivesLeaveNoBufferBehind)
{
    start();
    links();
    rec.posts.clear();
    // A fixed seed, so that a failing step comes back at the same place on the next run.
    ssfake::Seeded r{62};
    const Ent srcs[] = {22, 21, ENTHM, 30}; // host channels, the monitor, a user
    int at = ssfake::firstLeaving(
        3000,
        [&](int) {
            Bytes b = r.octets(64);
            Pst pst;
            memset(&pst, 0, sizeof pst);
            pst.event = r.event(0x60);
            // Selectors 0 to 2, so that some of the primitives also take the path for a selector
            // above one, which is reported and then processed.
            pst.selector = static_cast<Selector>(r.next() % 3);
            pst.srcEnt = srcs[r.next() % 4];
            pst.dstEnt = ENTSD;
            pst.dstInst = board;
            sdActvTskNew(&pst, suMsg(b));
        },
        [this] { rec.posts.clear(); });
    // The result is the step after which a buffer was left over, and -1 means that all 3000 steps
    // went by without one.
    EXPECT_EQ(at, -1);
}

} // namespace
