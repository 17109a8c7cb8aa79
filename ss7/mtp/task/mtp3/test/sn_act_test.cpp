// Link activation and link-set control: the connect requests toward MTP2 by mode, the
// Japanese link in service at connection, the link test path, T33's three repetitions, a
// link set deactivated and trimmed to its minimum, and crossing connection orders.

#include "sn_fixture.h"

#include "mtp3/sn_act.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_sdt.h"

#include <vector>

namespace {

// Drives link activation and link-set control directly and checks what they send to their
// neighbours. The SDT table and two activation hooks are replaced by recorders: connects and
// disconnects toward MTP2 land in reqs, connection messages in msgs and link test starts in tests,
// and nothing answers by itself. The fixture configures link set 1 with its links and sets their
// fields by hand; a test then feeds events in or advances the link timer queue by ticks. The
// recorders are shared by the whole file, so they are emptied at set-up and again wherever a test
// counts from a certain point.
struct Req {
    char kind; // 'c' connect, 'd' disconnect
    SpId spId;
    // The connect mode for 'c', the disconnect reason for 'd'.
    U32 arg;
};
std::vector<Req> reqs;
std::vector<std::pair<SnLnkCb *, U8>> msgs;
std::vector<SnLnkCb *> tests;

S16 dBnd(Pst *, SuId, SpId) { return ROK; }
S16 dUbnd(Pst *, SpId, Reason) { return ROK; }
S16 dCon(Pst *, SpId s, U8 mode)
{
    reqs.push_back({'c', s, mode});
    return ROK;
}
S16 dDisc(Pst *, SpId s, Reason r)
{
    reqs.push_back({'d', s, static_cast<U32>(r)});
    return ROK;
}
S16 dDiscRsp(Pst *, SpId) { return ROK; }
S16 dDat(Pst *, SpId, Buffer *m)
{
    // No MTP2 stands behind the table to take the buffer over, so it is released here.
    SPutMsg(m);
    return ROK;
}
S16 dFlc(Pst *, SpId, S16, U8) { return ROK; }
S16 dSta(Pst *, SpId, S16, U32) { return ROK; }
S16 dStaRsp(Pst *, SpId, U32) { return ROK; }
// Filled by position, so the order must follow the members of SnSdtDirect; dFlc serves two slots
// of the same signature.
const SnSdtDirect kDirect = {dBnd, dUbnd, dCon, dDisc, dDiscRsp, dDat, dFlc, dFlc, dSta, dStaRsp};

S16 recMsg(SnLnkCb *l, U8 code)
{
    msgs.push_back({l, code});
    return ROK;
}
void recTest(SnLnkCb *l) { tests.push_back(l); }

class SnAct : public sntest::SnTest {
protected:
    void SetUp() override
    {
        SnTest::SetUp();
        ASSERT_EQ(SRegTsk(ENTSN, 1, 0x101, 0, snActvTskNew), ROK);
        reqs.clear();
        msgs.clear();
        tests.clear();
        snSdtInstall(&kDirect);
        // Only the link test and message hooks are recorded; the other two stay null.
        snActOps = SnActOps{recTest, recMsg, nullptr, nullptr};
        ASSERT_EQ(cfg(gen()), SN_OK);
        // Read before snActInstall runs, so that TearDown can put back the handler the link queue
        // had. The table is global and outlives the fixture.
        saved = snTmrEvnt[SN_TQ_LNK];
        snActInstall();
    }
    void TearDown() override
    {
        snTmrEvnt[SN_TQ_LNK] = saved;
        snActOps = SnActOps{};
        SnTest::TearDown();
    }
    // n links in link set 1 of one priority, each bound and inactive
    void links(int n, U16 minAct, U8 lnkType = SN_LT_ITU)
    {
        SnMngmt s = lnkset(1, {{10, 0}});
        s.t.cfg.lnkSet.minNmbActLnk = minAct;
        ASSERT_EQ(cfg(s), SN_OK);
        for (int i = 0; i < n; i++) {
            SnMngmt d = dlsap(static_cast<S16>(i), 1, 0);
            // Enabled with 5 and 3 ticks, short enough for a test to run the timers out with
            // tick().
            d.t.cfg.dlSap.tmr.t33 = {1, 0, 5};
            d.t.cfg.dlSap.tmr.t17 = {1, 0, 3};
            d.t.cfg.dlSap.dis = 1; // nothing starts at the bind confirm
            ASSERT_EQ(cfg(d), SN_OK);
            SnLnkCb *l = snLnkLstPtr[i];
            l->state = LNK_INACTIVE;
            // A new link starts with conOrdAck and emerg set, and emerg alone would turn the
            // normal connect mode into the emergency one. Both are cleared so that a test begins
            // from a plain inactive link.
            l->conOrdAck = 0;
            l->emerg = 0;
            l->lnkType = lnkType; // the variant of the link machine, not of the codec
        }
        // Drops whatever the configuration itself requested, so a test counts its own requests
        // only.
        reqs.clear();
    }
    static void tick(int n)
    {
        for (int i = 0; i < n; i++)
            snTqTickLnk();
    }
    static SnLnkSetCb *set1()
    {
        SnLnkSetCb *s = nullptr;
        // Found by its link-set number alone. The result is null while the set is not configured
        // and the callers dereference it, so links() has to run first.
        snFindLnkSet(&snLnkSetCp, &s, 0, 0, 1, 0, SN_KS_SET);
        return s;
    }
    CmTqFunc saved = nullptr;
};

TEST_F(SnAct, ConnectModeByLink)
{
    struct Case {
        U8 lnkType;
        Bool emerg;
        U16 lnkId;
        U32 mode;
    } cases[] = {{SN_LT_ITU, 0, 0, SN_CON_NORM}, {SN_LT_ITU, 1, 0, SN_CON_EMERG},
                 {SN_LT_JAPAN, 0, 0, SN_CON_EMERG}, {SN_LT_ITU, 0, 5, SN_CON_DLC}};
    ASSERT_NO_FATAL_FAILURE(links(1, 1));
    SnLnkCb *l = snLnkLstPtr[0];
    // The same link serves all four cases, so each field that steers the choice is set again. The
    // Japanese type gives the emergency mode even with emerg 0, and lnkId 5 gives the DLC mode.
    for (const Case &c : cases) {
        l->state = LNK_INACTIVE;
        l->lnkType = c.lnkType;
        l->emerg = c.emerg;
        l->lnkId = c.lnkId;
        l->conOrd = 0;
        reqs.clear();
        snLnkActCntrl(0, SN_LA_ACT);
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].kind, 'c');
        EXPECT_EQ(reqs[0].arg, c.mode) << int(c.lnkType) << "/" << int(c.emerg);
        EXPECT_EQ(l->state, LNK_ACTIVATING);
        // Only the case with lnkId 5 expects the flag raised; the three with lnkId 0 leave it
        // clear.
        EXPECT_EQ(l->conOrd, c.lnkId != 0);
    }
    snLnkActCntrl(99, SN_LA_ACT);
    EXPECT_TRUE(printed("snLnkActCntrl invalid lnkNmb"));
    l->state = LNK_WAITBND;
    snLnkActCntrl(0, SN_LA_ACT);
    // The text carries the state and then the event: LNK_WAITBND prints as 5 and SN_LA_ACT as 0.
    EXPECT_TRUE(printed("LnkActCntrl state/event error (5/0)"));
}

TEST_F(SnAct, JapaneseLinkInServiceAtConnection)
{
    ASSERT_NO_FATAL_FAILURE(links(1, 1, SN_LT_JAPAN));
    ASSERT_EQ(snLnkSetCntrl(1, SN_LS_ACT), ROK);
    SnLnkCb *l = snLnkLstPtr[0];
    EXPECT_EQ(l->dis, 0);
    EXPECT_EQ(l->state, LNK_ACTIVATING);
    // The set stays at 1 while its link is still activating and goes to 0 once that link is
    // active.
    EXPECT_EQ(set1()->state, 1);
    // For this type the connection event alone puts the link in service, so no link test is
    // started.
    snLnkActEv(l, SN_LA_CONN);
    EXPECT_EQ(l->state, LNK_ACTIVE);
    EXPECT_TRUE(tests.empty());
    EXPECT_TRUE(printed("Setting link 0 ACTIVE from LINK_CONNECT"));
    EXPECT_EQ(alarms(3), 1);
    EXPECT_EQ(set1()->state, 0);
    EXPECT_EQ(set1()->nmbActLnks, 1);
}

TEST_F(SnAct, ItuLinkStartsTheLinkTest)
{
    ASSERT_NO_FATAL_FAILURE(links(1, 1));
    ASSERT_EQ(snLnkSetCntrl(1, SN_LS_ACT), ROK);
    SnLnkCb *l = snLnkLstPtr[0];
    snLnkActEv(l, SN_LA_CONN);
    EXPECT_EQ(l->state, LNK_ACTIVATING);
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(l->sltStart, 1);
    EXPECT_EQ(l->T32Flg, 1);
    // Called in place of an arriving SLTA: the recorder sends no test message, so no answer would
    // ever come.
    snSetLnkActive(l, "SLTA");
    EXPECT_TRUE(printed("Setting link 0 ACTIVE from SLTA"));
    EXPECT_EQ(l->sltStart, 0);
    EXPECT_EQ(set1()->state, 0);
}

TEST_F(SnAct, T33RepeatsThreeTimesThenGivesUp)
{
    ASSERT_NO_FATAL_FAILURE(links(1, 1));
    snLnkActCntrl(0, SN_LA_ACT);
    // With T33 at 5 ticks, the three repetitions and the expiry that gives up take about 20 ticks.
    // The remaining ticks show that nothing more is requested after the limit.
    tick(60);
    ASSERT_EQ(reqs.size(), 4u); // the request and three repetitions
    for (const Req &r : reqs)
        EXPECT_EQ(r.arg, SN_CON_NORM);
    EXPECT_TRUE(printed("MTP3 connection request limit reached"));
    EXPECT_EQ(snLnkLstPtr[0]->retryCounter, 4);
    // in other states the expiry is ignored
    SnLnkCb *l = snLnkLstPtr[0];
    l->state = LNK_ACTIVE;
    // The expiry is called directly with the link block as its argument, because no T33 is running
    // in a state set by hand.
    snActLnkTmr(reinterpret_cast<PTR>(l), 33);
    EXPECT_TRUE(printed("Ignoring T33 for link 0, already ACTIVE"));
    l->state = LNK_FAILED;
    snActLnkTmr(reinterpret_cast<PTR>(l), 33);
    EXPECT_TRUE(printed("Ignoring T33 for link 0, state 3"));
}

TEST_F(SnAct, LinkSetDeactivatedAndTrimmedToItsMinimum)
{
    ASSERT_NO_FATAL_FAILURE(links(3, 2, SN_LT_JAPAN));
    ASSERT_EQ(snLnkSetCntrl(1, SN_LS_ACT), ROK);
    // two of three activated, by index
    EXPECT_EQ(snLnkLstPtr[0]->state, LNK_ACTIVATING);
    EXPECT_EQ(snLnkLstPtr[1]->state, LNK_ACTIVATING);
    EXPECT_EQ(snLnkLstPtr[2]->state, LNK_INACTIVE);
    // all three come up: the third in visiting order is taken down again (disconnected, and
    // marked failed for link availability control, which changes its traffic over)
    snLnkLstPtr[2]->state = LNK_ACTIVATING;
    snLnkLstPtr[2]->dis = 0;
    for (int i = 0; i < 3; i++)
        snLnkActEv(snLnkLstPtr[i], SN_LA_CONN);
    EXPECT_TRUE(printed("Deactivating link 2 due to too many links active!"));
    EXPECT_EQ(snLnkLstPtr[2]->flags & 1, 1);
    EXPECT_EQ(snLnkLstPtr[0]->flags & 1, 0);
    EXPECT_EQ(snLnkLstPtr[1]->flags & 1, 0);
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs.back().kind, 'd');
    EXPECT_EQ(reqs.back().spId, snLnkLstPtr[2]->spId);
    EXPECT_EQ(reqs.back().arg, 13u);

    // deactivating the set disables every link and leaves it unavailable
    for (int i = 0; i < 3; i++)
        snLnkLstPtr[i]->state = LNK_ACTIVE;
    ASSERT_EQ(snLnkSetCntrl(1, SN_LS_DEACT), ROK);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(snLnkLstPtr[i]->dis, 1);
        EXPECT_EQ(snLnkLstPtr[i]->deActLSet, 0);
    }
    int discs = 0;
    for (const Req &r : reqs)
        discs += r.kind == 'd' && r.arg == 13;
    // reqs still holds the disconnect from the trimming above, also with reason 13, so a lower
    // bound is checked and not an exact count.
    EXPECT_GE(discs, 3);
    EXPECT_EQ(snLnkSetCntrl(77, SN_LS_ACT), 31);
}

TEST_F(SnAct, CrossingConnectionOrdersAnsweredByTheLowerOpc)
{
    ASSERT_NO_FATAL_FAILURE(links(1, 1));
    SnLnkCb *l = snLnkLstPtr[0];
    // The adjacent code is 0x500. With OPC 0x100 this end is the lower one, answers and goes on to
    // activate; with 0x900 it sends nothing and keeps waiting in LNK_CONORD.
    for (bool lower : {true, false}) {
        l->state = LNK_CONORD;
        l->opc = lower ? 0x100 : 0x900;
        l->adjDpc = 0x500;
        msgs.clear();
        reqs.clear();
        snLnkActEv(l, SN_LA_DLC);
        if (lower) {
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0].second, 40); // CSS
            EXPECT_EQ(l->state, LNK_ACTIVATING);
            ASSERT_EQ(reqs.size(), 1u);
            EXPECT_EQ(reqs[0].arg, SN_CON_NORM_DLC);
        } else {
            EXPECT_TRUE(msgs.empty());
            EXPECT_EQ(l->state, LNK_CONORD);
        }
    }
    // an order received while inactive is answered by connecting (mode 0)
    l->state = LNK_INACTIVE;
    reqs.clear();
    snLnkActEv(l, SN_LA_DLC);
    EXPECT_EQ(l->conOrdAck, 1);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].arg, SN_CON_DLC);
}

TEST_F(SnAct, DisconnectedWhileActivatingWaitsT17Twice)
{
    ASSERT_NO_FATAL_FAILURE(links(1, 1));
    snActOps.lnkFailed = nullptr;
    SnLnkCb *l = snLnkLstPtr[0];
    l->dis = 0;
    snLnkActCntrl(0, SN_LA_ACT);
    snLnkActEv(l, SN_LA_DISC);
    EXPECT_EQ(l->state, LNK_ACTIVATING);
    reqs.clear();
    // T17 is 3 ticks, so 4 ticks cover one expiry and not a second.
    tick(4); // first expiry: connect again
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].kind, 'c');
    EXPECT_EQ(l->firstFail, 1);
    snLnkActEv(l, SN_LA_DISC);
    // Counted just before the second expiry, so the one further alarm can only come from giving
    // up.
    int down = alarms(4);
    reqs.clear();
    tick(4); // second expiry: given up; the link set looks for another link (this one again)
    EXPECT_EQ(alarms(4), down + 1);
    EXPECT_EQ(l->firstFail, 0);
    EXPECT_EQ(l->state, LNK_ACTIVATING);
}

TEST_F(SnAct, EmergencyByState)
{
    ASSERT_NO_FATAL_FAILURE(links(1, 1));
    SnLnkCb *l = snLnkLstPtr[0];
    // Relies on the numeric order of the states: those up to LNK_WAITBND take the events, those
    // above ignore them. emerg is preset to the opposite value before each event, so an ignored
    // event leaves it visibly unchanged.
    for (U8 st = LNK_INACTIVE; st <= LNK_UNBND; st++) {
        l->state = st;
        l->emerg = 0;
        snLnkActEv(l, SN_LA_EMERG);
        EXPECT_EQ(l->emerg, st <= LNK_WAITBND) << int(st);
        l->emerg = 1;
        snLnkActEv(l, SN_LA_EMERGEND);
        EXPECT_EQ(l->emerg, st > LNK_WAITBND) << int(st);
    }
}

} // namespace
