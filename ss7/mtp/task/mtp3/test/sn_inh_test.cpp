// Link inhibiting over the changeover world's fake MTP2: local and remote inhibit and uninhibit,
// the refusals that keep a destination reachable, the forced uninhibit and the repetitions of
// T12, T13 and T14.

#include "sn_co_fixture.h"

#include "mtp3/sn_inh.h"
#include "mtp3/sn_lac.h"
#include "mtp3/sn_snm.h"
#include "mtp3/sn_tmrev.h"

#include <algorithm>
#include <map>

namespace {

using sntest::coWorld;

constexpr U8 kRowOf[][2] = {
    {SN_LIN, SN_LAC_RMTINH},   {SN_LIA, SN_LAC_INHACK},      {SN_LID, SN_LAC_INHDEN},
    {SN_LUN, SN_LAC_UNINH},    {SN_LUA, SN_LAC_UNINHACK},    {SN_LFU, SN_LAC_FORCEUNINH},
    {SN_LLT, SN_LAC_LOCINHTST}, {SN_LRT, SN_LAC_RMTINHTST},
};

class SnInh : public sntest::SnCoTest {
protected:
    void SetUp() override
    {
        SnCoTest::SetUp();
        snInhInstall();
    }
    void make(int n)
    {
        build(n);
        for (int i = 0; i < n; i++) {
            SnDLSapTmrCfg &t = lnk(i)->tmr;
            t.t1 = {1, 0, 30};
            t.t6 = {1, 0, 5};
            t.t12 = {1, 0, 10};
            t.t13 = {1, 0, 10};
            t.t14 = {1, 0, 10};
            t.t22 = {1, 0, 50};
            t.t23 = {1, 0, 50};
        }
        nLnks = n;
    }
    // An inhibit-family message from 0x2002 naming link `slc`, arriving on link `rcv`.
    void rx(int rcv, U8 type, U8 slc)
    {
        PduHdr h{};
        h.si = SN_SI_SNM;
        h.ssf = 2;
        h.msgType = type;
        h.dpc = 0x1001;
        h.opc = 0x2002;
        h.sls = slc;
        AllPdus p{};
        p.inhibit.slc = slc;
        SnRxMsg m{&h, &p};
        for (auto &r : kRowOf)
            if (r[0] == type)
                snLnkAvEv(lnk(rcv), r[1], &m);
    }
    // Every management message sent on any link, and how often one type went out.
    std::vector<U8> sentAll() const
    {
        std::vector<U8> v;
        for (int i = 0; i < nLnks; i++)
            for (U8 c : codes(static_cast<SpId>(i)))
                v.push_back(c);
        return v;
    }
    int sent(U8 type) const
    {
        int n = 0;
        for (U8 c : sentAll())
            n += c == type;
        return n;
    }
    static bool runs(const SnLnkCb *l, S16 e) { return snCbTmrRunning(e, l); }
    // link 0 inhibited by this point (LIN answered by LIA)
    void inhibitLocally()
    {
        snLnkAvEv(lnk(0), SN_LAC_LOCINH);
        rx(1, SN_LIA, 0);
        ASSERT_TRUE(lnk(0)->inhbt);
        tick(31); // T1: the diversion delay holds what is routed meanwhile
        clear();
        sntest::world().stas.clear();
    }
    int nLnks = 0;
};

TEST_F(SnInh, LocalInhibitMovesTrafficAndUninhibitBringsItBack)
{
    make(2);
    for (U8 s = 0; s < 8; s++)
        EXPECT_EQ(user(s, 1), ROK);
    ASSERT_FALSE(payloads(0).empty());
    snLnkAvEv(lnk(0), SN_LAC_LOCINH);
    EXPECT_EQ(sent(SN_LIN), 1);
    EXPECT_TRUE(lnk(0)->locInhbt);
    EXPECT_FALSE(lnk(0)->inhbt); // not before the LIA
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T14));
    EXPECT_EQ(lnk(0)->sts.linTx, 1u);

    rx(1, SN_LIA, 0);
    EXPECT_TRUE(lnk(0)->inhbt);
    EXPECT_FALSE(runs(lnk(0), SN_TMR_T14));
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T22));
    EXPECT_FALSE(runs(lnk(0), SN_TMR_T23));
    EXPECT_EQ(alarms(SN_ALRM_INHBT), 1);
    EXPECT_EQ(lnk(0)->sts.liaRx, 1u);
    tick(31); // the diversion delay
    size_t before0 = payloads(0).size();
    for (U8 s = 0; s < 8; s++)
        EXPECT_EQ(user(s, 2), ROK);
    EXPECT_EQ(payloads(0).size(), before0); // nothing more on the inhibited link

    snLnkAvEv(lnk(0), SN_LAC_UNINHREQ);
    EXPECT_EQ(sent(SN_LUN), 1);
    EXPECT_TRUE(lnk(0)->uninhbt);
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T12));
    rx(1, SN_LUA, 0);
    EXPECT_FALSE(lnk(0)->inhbt);
    EXPECT_FALSE(lnk(0)->locInhbt);
    EXPECT_FALSE(lnk(0)->uninhbt);
    EXPECT_FALSE(runs(lnk(0), SN_TMR_T12));
    EXPECT_EQ(alarms(SN_ALRM_UNINHBT), 1);
    EXPECT_EQ(lnk(0)->state, LNK_ACTIVE);
    before0 = payloads(0).size();
    for (U8 s = 0; s < 8; s++)
        EXPECT_EQ(user(s, 3), ROK);
    tick(50); // the controlled rerouting's hold
    EXPECT_GT(payloads(0).size(), before0); // its flows are back
    // every SLS saw 1, 2, 3: nothing lost, repeated or overtaken
    std::map<U8, std::vector<U8>> seqs;
    for (int i = 0; i < 2; i++)
        for (auto &[sls, seq] : payloads(static_cast<SpId>(i)))
            seqs[sls].push_back(seq);
    for (auto &[sls, v] : seqs) {
        std::sort(v.begin(), v.end());
        EXPECT_EQ(v, (std::vector<U8>{1, 2, 3})) << "sls " << int(sls);
    }
    EXPECT_EQ(seqs.size(), 8u);
}

TEST_F(SnInh, InhibitingTheLastLinkToADestinationIsDenied)
{
    make(1);
    snLnkAvEv(lnk(0), SN_LAC_LOCINH);
    EXPECT_EQ(alarms(SN_ALRM_INHDEN), 1);
    EXPECT_EQ(sent(SN_LIN), 0);
    EXPECT_FALSE(lnk(0)->locInhbt);
    EXPECT_FALSE(runs(lnk(0), SN_TMR_T14));
    // and the adjacent point is refused the same
    rx(0, SN_LIN, 0);
    EXPECT_EQ(sent(SN_LID), 1);
    EXPECT_FALSE(lnk(0)->inhbt);
    EXPECT_EQ(lnk(0)->sts.lidTx, 1u);
}

TEST_F(SnInh, RequestsRefusedByTheLinksState)
{
    struct Case {
        const char *name;
        U8 row;
        bool uninhbt, inhbt, locInhbt;
        U8 t14Flg;
        U16 alarm;
    } cases[] = {
        {"inhibit while an uninhibit is outstanding", SN_LAC_LOCINH, true, true, true, 0,
         SN_ALRM_INHDEN},
        {"inhibit after the second LIN", SN_LAC_LOCINH, false, false, true, 2, SN_ALRM_INHDEN},
        {"uninhibit of a link not inhibited", SN_LAC_UNINHREQ, false, false, false, 0,
         SN_ALRM_UNINHBT},
        {"uninhibit of a link inhibited only remotely", SN_LAC_UNINHREQ, false, true, false, 0,
         SN_ALRM_UNINHDEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        make(2);
        SnLnkCb *l = lnk(0);
        l->uninhbt = c.uninhbt;
        l->inhbt = c.inhbt;
        l->rmtInhbt = c.inhbt && !c.locInhbt;
        l->locInhbt = c.locInhbt;
        l->T14Flg = c.t14Flg;
        snLnkAvEv(l, c.row);
        EXPECT_EQ(alarms(c.alarm), 1);
        EXPECT_TRUE(sentAll().empty());
    }
}

TEST_F(SnInh, RemoteInhibitAndUninhibit)
{
    make(2);
    rx(1, SN_LIN, 0);
    EXPECT_EQ(sent(SN_LIA), 1);
    EXPECT_EQ(codes(0), std::vector<U8>{SN_LIA}); // directly on the named link
    EXPECT_TRUE(lnk(0)->inhbt);
    EXPECT_TRUE(lnk(0)->rmtInhbt);
    EXPECT_FALSE(lnk(0)->locInhbt);
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T23));
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T1));
    EXPECT_EQ(alarms(SN_ALRM_INHBT), 1);

    // a second LIN is answered again and changes nothing
    clear();
    rx(1, SN_LIN, 0);
    EXPECT_EQ(sent(SN_LIA), 1);
    EXPECT_EQ(alarms(SN_ALRM_INHBT), 1);
    EXPECT_EQ(lnk(0)->sts.linRx, 2u);

    // LUN before the diversion ended: T1 stops, the link is back at once
    clear();
    rx(1, SN_LUN, 0);
    EXPECT_EQ(sent(SN_LUA), 1);
    EXPECT_FALSE(runs(lnk(0), SN_TMR_T1));
    EXPECT_FALSE(lnk(0)->inhbt);
    EXPECT_FALSE(lnk(0)->rmtInhbt);
    EXPECT_EQ(lnk(0)->state, LNK_ACTIVE);
    EXPECT_EQ(alarms(SN_ALRM_UNINHBT), 1);
}

TEST_F(SnInh, LinForALocallyInhibitedLinkMarksTheRemoteInhibit)
{
    make(2);
    inhibitLocally();
    rx(1, SN_LIN, 0);
    EXPECT_EQ(sent(SN_LIA), 1);
    EXPECT_TRUE(lnk(0)->rmtInhbt);
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T23));
    EXPECT_EQ(alarms(SN_ALRM_INHBT), 0);
    // the far end's LUN now leaves the link inhibited by this point
    rx(1, SN_LUN, 0);
    EXPECT_TRUE(lnk(0)->inhbt);
    EXPECT_TRUE(lnk(0)->locInhbt);
    EXPECT_FALSE(lnk(0)->rmtInhbt);
}

TEST_F(SnInh, LidEndsTheLocalInhibit)
{
    make(2);
    snLnkAvEv(lnk(0), SN_LAC_LOCINH);
    rx(1, SN_LID, 0);
    EXPECT_EQ(alarms(SN_ALRM_INHDEN), 1);
    EXPECT_FALSE(lnk(0)->locInhbt);
    EXPECT_EQ(lnk(0)->T14Flg, 0);
    EXPECT_FALSE(runs(lnk(0), SN_TMR_T14));
    // a message naming no link changes nothing
    rx(1, SN_LID, 9);
    EXPECT_EQ(lnk(0)->sts.lidRx, 1u);
}

TEST_F(SnInh, ForceUninhibitOfALinkNotInhibitedStartsNoT12)
{
    make(2);
    rx(1, SN_LFU, 0);
    EXPECT_EQ(sent(SN_LUN), 1);
    EXPECT_FALSE(runs(lnk(0), SN_TMR_T12));
    EXPECT_FALSE(lnk(0)->uninhbt);
    EXPECT_EQ(lnk(0)->sts.lfuRx, 1u);
    // of an inhibited one it supervises the LUN
    inhibitLocally();
    rx(1, SN_LFU, 0);
    EXPECT_EQ(sent(SN_LUN), 1);
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T12));
    EXPECT_TRUE(lnk(0)->uninhbt);
}

TEST_F(SnInh, TimerRepetitions)
{
    struct Case {
        const char *name;
        S16 tmr;
        U8 msg;
        U16 alarm;
    } cases[] = {
        {"T14: LIN twice, then denied", SN_TMR_T14, SN_LIN, SN_ALRM_INHDEN},
        {"T12: LUN twice, then uninhibit denied", SN_TMR_T12, SN_LUN, SN_ALRM_UNINHDEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        make(2);
        if (c.tmr == SN_TMR_T12) {
            inhibitLocally();
            snLnkAvEv(lnk(0), SN_LAC_UNINHREQ);
        } else {
            snLnkAvEv(lnk(0), SN_LAC_LOCINH);
        }
        EXPECT_EQ(sent(c.msg), 1);
        tick(11);
        EXPECT_EQ(sent(c.msg), 2);
        EXPECT_EQ(alarms(c.alarm), 0);
        tick(11);
        EXPECT_EQ(sent(c.msg), 2);
        EXPECT_EQ(alarms(c.alarm), 1);
        EXPECT_FALSE(runs(lnk(0), c.tmr));
        EXPECT_EQ(lnk(0)->T12Flg, 0);
        EXPECT_EQ(lnk(0)->T14Flg, 0);
        EXPECT_FALSE(lnk(0)->uninhbt);
        if (c.tmr == SN_TMR_T14) {
            EXPECT_FALSE(lnk(0)->locInhbt);
        }
    }
}

TEST_F(SnInh, InhibitTestsRepeatWhileInhibited)
{
    make(2);
    inhibitLocally();
    tick(51);
    EXPECT_EQ(sent(SN_LLT), 1);
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T22));
    // the far end no longer marks it: LLT answered with LFU under T13
    clear();
    rx(1, SN_LLT, 0);
    EXPECT_EQ(sent(SN_LFU), 1);
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T13));
    // an LRT for a link this point holds inhibited is ignored
    clear();
    rx(1, SN_LRT, 0);
    EXPECT_TRUE(sentAll().empty());
}

TEST_F(SnInh, RouteUninhibitOfAChangedOverLinkMakesItAvailableFirst)
{
    make(2);
    inhibitLocally();
    lnk(0)->state = LNK_FAILED;
    lnk(0)->coSt = SN_CO_WAIT_COA;
    lnk(0)->coOwed = SN_CO_OWE_COO;
    snLnkAvEv(lnk(0), SN_LAC_RTEUNINH);
    EXPECT_EQ(lnk(0)->state, LNK_ACTIVE);
    EXPECT_TRUE(lnk(0)->cooInd);
    EXPECT_EQ(lnk(0)->coSt, SN_CO_IDLE);
    EXPECT_EQ(lnk(0)->coOwed, SN_CO_OWE_NONE);
    EXPECT_EQ(codes(0), std::vector<U8>{SN_LUN}); // directly: the link is in state 2 again
    EXPECT_TRUE(lnk(0)->uninhbt);
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T12));
}

TEST_F(SnInh, AbandonedForceUninhibitTriesTheNextLinkOnce)
{
    make(3);
    snCp.haState = SN_HA_STANDALONE; // only a primary or stand-alone board forces
    for (int i = 0; i < 2; i++) {
        lnk(i)->inhbt = lnk(i)->rmtInhbt = 1; // inhibited by the far end
    }
    snLnkAvEv(lnk(0), SN_LAC_RTEUNINH);
    EXPECT_EQ(codes(0), std::vector<U8>{SN_LFU});
    tick(11);
    EXPECT_EQ(codes(0), (std::vector<U8>{SN_LFU, SN_LFU}));
    tick(11);
    EXPECT_EQ(lnk(0)->T13Flg, SN_T13_ABANDONED);
    EXPECT_EQ(alarms(SN_ALRM_UNINHDEN), 1);
    EXPECT_EQ(codes(1), std::vector<U8>{SN_LFU}); // the next inhibited link of the set
    tick(22);
    EXPECT_EQ(lnk(1)->T13Flg, SN_T13_ABANDONED);
    // the search passes over both abandoned links
    EXPECT_EQ(codes(0).size(), 2u);
    EXPECT_EQ(codes(1).size(), 2u);
    EXPECT_TRUE(codes(2).empty());
}

} // namespace

namespace {

// The last carrying link failing while its sibling is inhibited: route control frees the
// inhibited link (route uninhibit) rather than cutting the destination off.
TEST_F(SnInh, LastLinkFailingFreesTheInhibitedOne)
{
    make(2);
    snLnkAvEv(lnk(1), SN_LAC_LOCINH);
    rx(0, SN_LIA, 1);
    ASSERT_TRUE(lnk(1)->inhbt);
    tick(31);
    clear();
    snLnkAvEv(lnk(0), SN_LAC_FAIL);
    EXPECT_TRUE(lnk(1)->uninhbt);
    EXPECT_TRUE(runs(lnk(1), SN_TMR_T12));
    EXPECT_EQ(codes(1), std::vector<U8>{SN_LUN}); // directly on the inhibited link
    rx(1, SN_LUA, 1);
    EXPECT_FALSE(lnk(1)->inhbt);
    EXPECT_EQ(lnk(1)->state, LNK_ACTIVE);
}

} // namespace
