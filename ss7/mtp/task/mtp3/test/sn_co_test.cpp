// Changeover and changeback over a fake MTP2: the retrieved messages sent on before what waited,
// orders that cross, orders for links that cannot change over, the emergency and time-
// controlled forms, and changeback declarations holding the traffic until every CBA is in.

#include "sn_co_fixture.h"

#include "mtp3/sn_li.h"
#include "mtp3/sn_rt.h"

#include <map>

namespace {

using sntest::Bytes;
using sntest::Mtp2Req;
using sntest::coWorld;

AllPdus coo(U8 slc, U32 fsn)
{
    AllPdus p{};
    p.chngOvr.slc = slc;
    p.chngOvr.fsn = fsn;
    return p;
}
AllPdus eco(U8 slc)
{
    AllPdus p{};
    p.echngOvr.slc = slc;
    return p;
}
AllPdus cb(U8 slc, U8 code)
{
    AllPdus p{};
    p.chngBck.slc = slc;
    p.chngBck.cbc = code;
    return p;
}

class SnCo : public sntest::SnCoTest {
protected:
    // The body of the n-th management message of this type sent on a link.
    AllPdus sentBody(SpId spId, U8 type, size_t n = 0) const
    {
        for (const sntest::Sent &s : coWorld().sent) {
            PduHdr h{};
            AllPdus p{};
            if (s.spId == spId && decode(s.msu, &h, &p) && h.si == SN_SI_SNM &&
                h.msgType == type && n-- == 0)
                return p;
        }
        ADD_FAILURE() << "no message " << int(type) << " on link " << spId;
        return AllPdus{};
    }
    // Link 0 fails and asks its MTP2 for the BSNT.
    void fail0()
    {
        lnk(0)->state = LNK_FAILED;
        snCoEvt(SN_COC_LNKUNAV, lnk(0), nullptr);
    }
    static bool runs(const SnLnkCb *l, S16 e)
    {
        for (const CmTimer &t : l->timer)
            if (t.tmrEvnt == e)
                return true;
        return false;
    }
    static bool allOn(S16 n)
    {
        bool all = true;
        snEachRteInst([](SnRteInstCb *i, void *a) { *static_cast<bool *>(a) &= i->key.lnkNmb == 1; },
                      &all);
        return all && n == 1;
    }
};

// Per SLS of `want` the sequence numbers must run 1, 2, 3 ... with nothing missing or repeated.
void expectInOrder(const std::vector<std::pair<U8, U8>> &got, const std::map<U8, int> &want)
{
    std::map<U8, int> seen;
    for (auto &[sls, seq] : got)
        if (want.count(sls) != 0) {
            EXPECT_EQ(seq, ++seen[sls]) << "sls " << int(sls);
        }
    for (auto &[sls, n] : want)
        EXPECT_EQ(seen[sls], n) << "sls " << int(sls);
}

TEST_F(SnCo, FailedLinkTrafficIsRetrievedAndSentOnInOrder)
{
    build(2);
    for (U8 sls = 0; sls < 16; sls++)
        ASSERT_EQ(user(sls, 1), ROK);
    std::vector<Bytes> unacked;
    std::map<U8, int> want;
    for (auto &s : coWorld().sent)
        if (s.spId == 0) {
            unacked.push_back(s.msu);
            want[s.msu[s.msu.size() - 2]] = 3;
        }
    ASSERT_EQ(unacked.size(), 8u);
    clear();

    fail0();
    EXPECT_EQ(reqs(), (std::vector<Mtp2Req>{{'s', 0, 1, 0}}));
    for (U8 sls = 0; sls < 16; sls++) // the failed link's flows wait behind the changeover
        user(sls, 2);
    EXPECT_TRUE(sntest::SnCoTest::codes(1).empty());
    EXPECT_EQ(SnLiSdtStaCfm(nullptr, 0, 1, 77), ROK);
    EXPECT_TRUE(codes(1).empty()) << "the order goes one tick after the BSNT";
    tick(2);
    ASSERT_EQ(codes(1), (std::vector<U8>{SN_COO}));
    EXPECT_EQ(sentBody(1, SN_COO).chngOvr.fsn, 77u);
    EXPECT_EQ(sentBody(1, SN_COO).chngOvr.slc, 0);
    clear();

    receive(1, SN_COA, 0, coo(0, 5));
    EXPECT_EQ(reqs(), (std::vector<Mtp2Req>{{'s', 0, 2, 5}}));
    for (size_t k = 0; k < unacked.size(); k++)
        SnLiSdtDatCfm(nullptr, 0, k + 1 == unacked.size() ? 1 : 0, make(unacked[k]));
    EXPECT_TRUE(payloads(0).empty());
    EXPECT_EQ(lnk(0)->coSt, SN_CO_IDLE);
    EXPECT_EQ(lnk(0)->coOwed, SN_CO_OWE_NONE);
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 3);
    expectInOrder(payloads(1), want);
    EXPECT_TRUE(allOn(1));
    EXPECT_EQ(lnk(0)->sts.cooTx, 1u);
    EXPECT_EQ(lnk(0)->sts.coaRx, 1u);
}

TEST_F(SnCo, ALinkTestOfTheFailedLinkIsNotRetrievedOntoAnother)
{
    build(2);
    for (U8 sls = 0; sls < 16; sls++)
        ASSERT_EQ(user(sls, 1), ROK);
    std::vector<Bytes> unacked;
    for (auto &s : coWorld().sent)
        if (s.spId == 0)
            unacked.push_back(s.msu);
    ASSERT_EQ(unacked.size(), 8u);
    for (U8 si : {U8(SN_SI_TST), U8(SN_SI_TSTA)}) { // a test message among them
        Bytes t = unacked[0];
        t[0] = static_cast<U8>((t[0] & 0xF0) | si);
        unacked.insert(unacked.begin() + 4, t);
    }
    clear();
    fail0();
    SnLiSdtStaCfm(nullptr, 0, 1, 77);
    tick(2);
    receive(1, SN_COA, 0, coo(0, 5));
    for (size_t k = 0; k < unacked.size(); k++)
        SnLiSdtDatCfm(nullptr, 0, k + 1 == unacked.size() ? 1 : 0, make(unacked[k]));
    EXPECT_EQ(lnk(0)->coSt, SN_CO_IDLE);
    int tests = 0, users = 0;
    for (const sntest::Sent &s : coWorld().sent) {
        PduHdr h{};
        AllPdus p{};
        if (s.spId == 1 && decode(s.msu, &h, &p)) {
            tests += h.si == SN_SI_TST || h.si == SN_SI_TSTA;
            users += h.si == 5;
        }
    }
    EXPECT_EQ(tests, 0);
    EXPECT_EQ(users, 8);
}

TEST_F(SnCo, NothingToRetrieveStillReleasesTheTraffic)
{
    build(2);
    fail0();
    SnLiSdtStaCfm(nullptr, 0, 1, 9);
    tick(2);
    receive(1, SN_XCA, 0, coo(0, 9)); // XCA is COA
    EXPECT_EQ(lnk(0)->coSt, SN_CO_RETRIEVING);
    SnLiSdtStaCfm(nullptr, 0, 3, 0); // MTP2: the retrieval is complete
    EXPECT_EQ(lnk(0)->coSt, SN_CO_IDLE);
    EXPECT_TRUE(lnk(0)->cooInd);
}

// An order for link 0 arriving on link 1, by the state of link 0.
TEST_F(SnCo, ReceivedOrderByTheNamedLinksState)
{
    struct Case {
        const char *name;
        U8 type;
        U8 state;
        Bool blkd, mate;
        std::vector<U8> onLink1;
        bool takenDown;
    } cases[] = {
        {"COO on an available link takes it down", SN_COO, LNK_ACTIVE, 0, 0, {}, true},
        {"ECO on an available link takes it down", SN_ECO, LNK_ACTIVE, 0, 0, {}, true},
        {"COO on a blocked link: ECA at once", SN_COO, LNK_ACTIVE, 1, 0, {SN_ECA}, false},
        {"COO on an inactive link: ECA", SN_COO, LNK_INACTIVE, 0, 0, {SN_ECA}, false},
        {"ECO on an inactive link: ECA", SN_ECO, LNK_INACTIVE, 0, 0, {SN_ECA}, false},
        {"COO on an isolated mate's link: ECA", SN_COO, LNK_ACTIVE, 0, 1, {SN_ECA}, false},
        {"ECO on an isolated mate's link: ECA", SN_ECO, LNK_ACTIVE, 0, 1, {SN_ECA}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        build(2);
        lnk(0)->state = c.state;
        lnk(0)->blkd = c.blkd;
        lnk(0)->portType = c.mate ? 1 : 0;
        snCp.isolated = c.mate;
        receive(1, c.type, 0, c.type == SN_ECO ? eco(0) : coo(0, 3));
        EXPECT_EQ(codes(1), c.onLink1);
        if (!c.onLink1.empty()) { // counted on the link it names
            EXPECT_EQ(lnk(0)->sts.ecaTx, 1u);
            EXPECT_EQ(lnk(1)->sts.ecaTx, 0u);
        }
        if (!c.takenDown) {
            EXPECT_TRUE(reqs().empty());
            continue;
        }
        EXPECT_EQ(lnk(0)->state, LNK_FAILED);
        EXPECT_EQ(reqs(), (std::vector<Mtp2Req>{{'d', 0, 0, 13}, {'s', 0, 1, 0}}));
        EXPECT_TRUE(printed(c.type == SN_COO ? "Link 0 disabled due to COO received"
                                             : "Link 0 disabled due to ECO received"));
        clear();
        SnLiSdtStaCfm(nullptr, 0, 1, 41); // the BSNT: the owed COA, no COO of our own
        ASSERT_EQ(codes(1), (std::vector<U8>{SN_COA}));
        EXPECT_EQ(sentBody(1, SN_COA).chngOvr.fsn, 41u);
        // after a COO the far end's missing messages are retrieved; after an ECO flushed
        // (the released link, taken down by the order, is activated again)
        std::vector<Mtp2Req> next = c.type == SN_COO
                                        ? std::vector<Mtp2Req>{{'s', 0, 2, 3}}
                                        : std::vector<Mtp2Req>{{'s', 0, 3, 0}, {'c', 0, 0, 4}};
        EXPECT_EQ(reqs(), next);
        tick();
        EXPECT_EQ(codes(1), (std::vector<U8>{SN_COA}));
    }
}

// The timers a phase runs under (T31 supervises the BSNT and the retrieval, timer 47 the
// order's tick, T2 the acknowledgement, T1 the time-controlled changeover).
std::vector<S16> timersOf(U8 phase)
{
    switch (phase) {
    case SN_CO_BSNT_ORDER:
    case SN_CO_BSNT_ANSWER:
    case SN_CO_RETRIEVING: return {SN_TMR_T31};
    case SN_CO_SENDING: return {SN_TMR_COSEND};
    case SN_CO_WAIT_COA:
    case SN_CO_WAIT_ECA: return {SN_TMR_T2};
    case SN_CO_TIME_CTRL: return {SN_TMR_T1};
    default: return {};
    }
}

std::vector<S16> coTimers(const SnLnkCb *l)
{
    std::vector<S16> on;
    for (S16 e : {SN_TMR_T31, SN_TMR_COSEND, SN_TMR_T2, SN_TMR_T1})
        for (const CmTimer &t : l->timer)
            if (t.tmrEvnt == e) {
                on.push_back(e);
                break;
            }
    return on;
}

// Link 0 failed and in a phase as the procedure leaves it there: its timer running, what it
// owes, its FSN 3 from the far end's order, no BSNT in the emergency phase.
void enter(SnLnkCb *l, U8 phase, U8 owed)
{
    l->state = LNK_FAILED;
    l->coSt = phase;
    l->coOwed = owed;
    l->fsn = 3;
    l->retrgBsnFail = phase == SN_CO_WAIT_ECA;
    static const TmrCfg kTick = {1, 0, 1};
    for (S16 e : timersOf(phase)) {
        const TmrCfg *t = e == SN_TMR_T31 ? &l->tmr.t31 : e == SN_TMR_T2 ? &l->tmr.t2
                          : e == SN_TMR_T1  ? &l->tmr.t1 : &kTick;
        snStartLnkTmr(l, e, t);
    }
}

// Every cell of the far end's orders and answers and of the link becoming unavailable: link 0
// in the cell's phase, the cell's event for it (the messages as received on link 1), then what
// went to the far end on link 1, what was asked of link 0's MTP2, the phase it is left in with
// that phase's timers, and nothing owed once idle.
TEST_F(SnCo, EveryCellOfTheChangeoverTable)
{
    using V = std::vector<U8>;
    using R = std::vector<Mtp2Req>;
    const R bsnt{{'s', 0, 1, 0}}, fromOrder{{'s', 0, 2, 3}}, fromAck{{'s', 0, 2, 5}},
        flushed{{'s', 0, 3, 3}};
    struct Cell {
        U8 event;
        U8 phase;
        V onLink1;
        R toMtp2;
        U8 after;
    } cells[] = {
        {SN_COC_COO, SN_CO_IDLE, {}, {}, SN_CO_IDLE},
        {SN_COC_COO, SN_CO_BSNT_ORDER, {}, {}, SN_CO_BSNT_ANSWER},
        {SN_COC_COO, SN_CO_BSNT_ANSWER, {}, {}, SN_CO_BSNT_ANSWER},
        {SN_COC_COO, SN_CO_SENDING, {SN_COA}, fromOrder, SN_CO_RETRIEVING},
        {SN_COC_COO, SN_CO_WAIT_COA, {SN_COA}, fromOrder, SN_CO_RETRIEVING},
        {SN_COC_COO, SN_CO_TIME_CTRL, {SN_COA}, fromOrder, SN_CO_RETRIEVING},
        {SN_COC_COO, SN_CO_WAIT_ECA, {SN_COA}, fromOrder, SN_CO_RETRIEVING},
        {SN_COC_COO, SN_CO_RETRIEVING, {SN_ECO}, {}, SN_CO_RETRIEVING},

        {SN_COC_COA, SN_CO_IDLE, {}, {}, SN_CO_IDLE},
        {SN_COC_COA, SN_CO_BSNT_ORDER, {}, fromAck, SN_CO_RETRIEVING},
        {SN_COC_COA, SN_CO_BSNT_ANSWER, {}, {}, SN_CO_BSNT_ANSWER},
        {SN_COC_COA, SN_CO_SENDING, {}, fromAck, SN_CO_RETRIEVING},
        {SN_COC_COA, SN_CO_WAIT_COA, {}, fromAck, SN_CO_RETRIEVING},
        {SN_COC_COA, SN_CO_TIME_CTRL, {}, fromAck, SN_CO_RETRIEVING},
        {SN_COC_COA, SN_CO_WAIT_ECA, {}, fromAck, SN_CO_RETRIEVING},
        {SN_COC_COA, SN_CO_RETRIEVING, {}, {}, SN_CO_RETRIEVING},

        {SN_COC_LNKUNAV, SN_CO_IDLE, {}, bsnt, SN_CO_BSNT_ORDER},
        {SN_COC_LNKUNAV, SN_CO_BSNT_ORDER, {}, bsnt, SN_CO_BSNT_ORDER},
        {SN_COC_LNKUNAV, SN_CO_BSNT_ANSWER, {}, bsnt, SN_CO_BSNT_ORDER},
        {SN_COC_LNKUNAV, SN_CO_SENDING, {}, bsnt, SN_CO_BSNT_ORDER},
        {SN_COC_LNKUNAV, SN_CO_WAIT_COA, {}, bsnt, SN_CO_BSNT_ORDER},
        {SN_COC_LNKUNAV, SN_CO_TIME_CTRL, {}, bsnt, SN_CO_BSNT_ORDER},
        {SN_COC_LNKUNAV, SN_CO_WAIT_ECA, {}, bsnt, SN_CO_BSNT_ORDER},
        {SN_COC_LNKUNAV, SN_CO_RETRIEVING, {}, bsnt, SN_CO_BSNT_ORDER},

        {SN_COC_ECO, SN_CO_IDLE, {SN_COA}, flushed, SN_CO_IDLE},
        {SN_COC_ECO, SN_CO_BSNT_ORDER, {}, flushed, SN_CO_BSNT_ANSWER},
        {SN_COC_ECO, SN_CO_BSNT_ANSWER, {}, flushed, SN_CO_BSNT_ANSWER},
        {SN_COC_ECO, SN_CO_SENDING, {SN_COA}, flushed, SN_CO_IDLE},
        {SN_COC_ECO, SN_CO_WAIT_COA, {SN_COA}, flushed, SN_CO_IDLE},
        {SN_COC_ECO, SN_CO_TIME_CTRL, {SN_COA}, flushed, SN_CO_IDLE},
        {SN_COC_ECO, SN_CO_WAIT_ECA, {SN_ECA}, flushed, SN_CO_IDLE}, // no BSNT to give
        {SN_COC_ECO, SN_CO_RETRIEVING, {SN_ECO}, {}, SN_CO_RETRIEVING},

        {SN_COC_ECA, SN_CO_IDLE, {}, {}, SN_CO_IDLE},
        {SN_COC_ECA, SN_CO_BSNT_ORDER, {}, flushed, SN_CO_IDLE},
        {SN_COC_ECA, SN_CO_BSNT_ANSWER, {}, {}, SN_CO_BSNT_ANSWER},
        {SN_COC_ECA, SN_CO_SENDING, {}, flushed, SN_CO_IDLE},
        {SN_COC_ECA, SN_CO_WAIT_COA, {}, flushed, SN_CO_IDLE},
        {SN_COC_ECA, SN_CO_TIME_CTRL, {}, flushed, SN_CO_IDLE},
        {SN_COC_ECA, SN_CO_WAIT_ECA, {}, flushed, SN_CO_IDLE},
        {SN_COC_ECA, SN_CO_RETRIEVING, {}, {}, SN_CO_RETRIEVING},
    };
    bool seen[SN_COC_EVENTS][SN_CO_STATES] = {};
    for (const Cell &c : cells) {
        SCOPED_TRACE(std::string(snCoEvName(c.event)) + " in " + snCoStName(c.phase));
        seen[c.event][c.phase] = true;
        TearDown();
        SetUp();
        build(2);
        SnLnkCb *l = lnk(0);
        // a far-end order is owed an answer only while its BSNT is awaited
        enter(l, c.phase, c.phase == SN_CO_BSNT_ANSWER ? SN_CO_OWE_COO : SN_CO_OWE_NONE);
        clear();
        switch (c.event) {
        case SN_COC_COO: receive(1, SN_COO, 0, coo(0, 3)); break;
        case SN_COC_COA: receive(1, SN_COA, 0, coo(0, 5)); break;
        case SN_COC_LNKUNAV: snCoEvt(SN_COC_LNKUNAV, l, nullptr); break;
        case SN_COC_ECO: receive(1, SN_ECO, 0, eco(0)); break;
        case SN_COC_ECA: receive(1, SN_ECA, 0, eco(0)); break;
        }
        EXPECT_EQ(codes(1), c.onLink1);
        EXPECT_EQ(reqs(), c.toMtp2);
        EXPECT_EQ(l->coSt, c.after) << snCoStName(l->coSt);
        EXPECT_EQ(coTimers(l), timersOf(c.after));
        if (c.after == SN_CO_IDLE) {
            EXPECT_EQ(l->coOwed, SN_CO_OWE_NONE);
        }
        if (c.event == SN_COC_COO && c.phase == SN_CO_BSNT_ORDER) {
            EXPECT_EQ(l->coOwed, SN_CO_OWE_COO) << "the answer follows the BSNT";
        }
    }
    for (U8 e = SN_COC_COO; e <= SN_COC_ECA; e++)
        for (U8 s = 0; s < SN_CO_STATES; s++)
            EXPECT_TRUE(seen[e][s]) << snCoEvName(e) << " in " << snCoStName(s);
}

// The BSNT (41) and T31's expiry in every phase, with what is owed where it matters: the
// order, the answer or nothing (a BSNT no phase waits for is only stored).
TEST_F(SnCo, BsntAndT31ByPhaseAndWhatIsOwed)
{
    using V = std::vector<U8>;
    using R = std::vector<Mtp2Req>;
    struct Case {
        U8 event;
        U8 phase;
        U8 owed;
        V onLink1;
        R toMtp2;
        U8 after;
        U8 owedAfter;
    } cases[] = {
        {SN_COC_BSNT, SN_CO_IDLE, SN_CO_OWE_NONE, {}, {}, SN_CO_IDLE, SN_CO_OWE_NONE},
        {SN_COC_BSNT, SN_CO_BSNT_ORDER, SN_CO_OWE_NONE, {}, {}, SN_CO_SENDING, SN_CO_OWE_NONE},
        // the link failed again before the answer went: this end's order goes first
        {SN_COC_BSNT, SN_CO_BSNT_ORDER, SN_CO_OWE_COO, {}, {}, SN_CO_SENDING, SN_CO_OWE_COO},
        {SN_COC_BSNT, SN_CO_BSNT_ANSWER, SN_CO_OWE_COO, {SN_COA}, {{'s', 0, 2, 3}},
         SN_CO_RETRIEVING, SN_CO_OWE_NONE},
        {SN_COC_BSNT, SN_CO_BSNT_ANSWER, SN_CO_OWE_ECO, {SN_COA}, {{'s', 0, 3, 3}}, SN_CO_IDLE,
         SN_CO_OWE_NONE},
        {SN_COC_BSNT, SN_CO_SENDING, SN_CO_OWE_NONE, {}, {}, SN_CO_SENDING, SN_CO_OWE_NONE},
        {SN_COC_BSNT, SN_CO_WAIT_COA, SN_CO_OWE_NONE, {}, {}, SN_CO_WAIT_COA, SN_CO_OWE_NONE},
        {SN_COC_BSNT, SN_CO_TIME_CTRL, SN_CO_OWE_NONE, {}, {}, SN_CO_TIME_CTRL, SN_CO_OWE_NONE},
        {SN_COC_BSNT, SN_CO_WAIT_ECA, SN_CO_OWE_NONE, {}, {}, SN_CO_WAIT_ECA, SN_CO_OWE_NONE},
        {SN_COC_BSNT, SN_CO_RETRIEVING, SN_CO_OWE_NONE, {}, {}, SN_CO_RETRIEVING, SN_CO_OWE_NONE},

        {SN_COC_T31, SN_CO_IDLE, SN_CO_OWE_NONE, {}, {}, SN_CO_IDLE, SN_CO_OWE_NONE},
        {SN_COC_T31, SN_CO_BSNT_ORDER, SN_CO_OWE_NONE, {SN_ECO}, {}, SN_CO_WAIT_ECA,
         SN_CO_OWE_NONE},
        {SN_COC_T31, SN_CO_BSNT_ORDER, SN_CO_OWE_COO, {SN_ECO}, {}, SN_CO_WAIT_ECA,
         SN_CO_OWE_COO},
        {SN_COC_T31, SN_CO_BSNT_ANSWER, SN_CO_OWE_COO, {SN_ECA}, {{'s', 0, 2, 3}},
         SN_CO_RETRIEVING, SN_CO_OWE_NONE},
        {SN_COC_T31, SN_CO_BSNT_ANSWER, SN_CO_OWE_ECO, {SN_ECA}, {}, SN_CO_IDLE,
         SN_CO_OWE_NONE},
        {SN_COC_T31, SN_CO_SENDING, SN_CO_OWE_NONE, {}, {}, SN_CO_SENDING, SN_CO_OWE_NONE},
        {SN_COC_T31, SN_CO_WAIT_COA, SN_CO_OWE_NONE, {}, {}, SN_CO_WAIT_COA, SN_CO_OWE_NONE},
        {SN_COC_T31, SN_CO_TIME_CTRL, SN_CO_OWE_NONE, {}, {}, SN_CO_TIME_CTRL, SN_CO_OWE_NONE},
        {SN_COC_T31, SN_CO_WAIT_ECA, SN_CO_OWE_NONE, {}, {}, SN_CO_WAIT_ECA, SN_CO_OWE_NONE},
        {SN_COC_T31, SN_CO_RETRIEVING, SN_CO_OWE_NONE, {}, {}, SN_CO_IDLE, SN_CO_OWE_NONE},
    };
    bool seen[SN_COC_EVENTS][SN_CO_STATES] = {};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(snCoEvName(c.event)) + " in " + snCoStName(c.phase) +
                     " owing " + snCoOwedName(c.owed));
        seen[c.event][c.phase] = true;
        TearDown();
        SetUp();
        build(2);
        SnLnkCb *l = lnk(0);
        enter(l, c.phase, c.owed);
        clear();
        if (c.event == SN_COC_BSNT) {
            EXPECT_EQ(SnLiSdtStaCfm(nullptr, 0, 1, 41), ROK);
            EXPECT_EQ(l->bsn, 41u);
        } else { // expired: off the wheel, then its procedure
            snStopTmr(SN_TQ_LNK, l->timer, SN_LNK_TIMERS, SN_TMR_T31);
            snCoLnkTmr(reinterpret_cast<PTR>(l), SN_TMR_T31);
        }
        EXPECT_EQ(codes(1), c.onLink1);
        if (!c.onLink1.empty() && c.onLink1[0] == SN_COA) {
            EXPECT_EQ(sentBody(1, SN_COA).chngOvr.fsn, 41u);
        }
        EXPECT_EQ(reqs(), c.toMtp2);
        EXPECT_EQ(l->coSt, c.after) << snCoStName(l->coSt);
        EXPECT_EQ(l->coOwed, c.owedAfter) << snCoOwedName(l->coOwed);
        EXPECT_EQ(coTimers(l), timersOf(c.after));
        bool bsnt = c.phase == SN_CO_BSNT_ORDER || c.phase == SN_CO_BSNT_ANSWER;
        if (c.event == SN_COC_T31 && bsnt) {
            EXPECT_TRUE(l->retrgBsnFail);
        }
    }
    for (U8 e : {U8(SN_COC_BSNT), U8(SN_COC_T31)})
        for (U8 s = 0; s < SN_CO_STATES; s++)
            EXPECT_TRUE(seen[e][s]) << snCoEvName(e) << " in " << snCoStName(s);
}

// Orders crossing before the BSNT, the link failing again before the answer went, and an ECA
// ending it all: nothing stays owed, so traffic held under controlled rerouting (T6) on the
// other link is released when T6 expires instead of waiting for a changeover that is over.
TEST_F(SnCo, AChangeoverEndedByAnEcaLeavesNothingOwed)
{
    build(3);
    lnk(1)->tmr.t6 = {1, 0, 4};
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 1);
    fail0();
    receive(1, SN_COO, 0, coo(0, 3)); // the far end's order before our BSNT
    EXPECT_EQ(lnk(0)->coSt, SN_CO_BSNT_ANSWER);
    snCoEvt(SN_COC_LNKUNAV, lnk(0), nullptr); // fails again: our own order after all
    SnLiSdtStaCfm(nullptr, 0, 1, 9);
    tick(2);
    EXPECT_EQ(lnk(0)->coSt, SN_CO_WAIT_COA);
    receive(1, SN_ECA, 0, eco(0));
    EXPECT_EQ(lnk(0)->coSt, SN_CO_IDLE);
    EXPECT_EQ(lnk(0)->coOwed, SN_CO_OWE_NONE);
    EXPECT_FALSE(snChangingOver(lnk(0)));

    S16 moved = 0; // link 2's flows to link 1 under controlled rerouting
    snEachRteInst(
        [](SnRteInstCb *i, void *a) {
            if (i->key.lnkNmb == 2)
                *static_cast<S16 *>(a) += snMoveRteInst(i, snLnkLstPtr[1], 1) == 0;
        },
        &moved);
    ASSERT_GT(moved, 0);
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 2);
    QLen q = 0;
    SFndLenQueue(&lnk(1)->cntrlReroute, &q);
    EXPECT_GT(q, 0u) << "held under T6";
    tick(5);
    SFndLenQueue(&lnk(1)->cntrlReroute, &q);
    EXPECT_EQ(q, 0u) << "released at T6";
    EXPECT_FALSE(runs(lnk(1), SN_TMR_T6));
}

TEST_F(SnCo, ATracedLinkPrintsEachCellByName)
{
    build(2);
    fail0();
    EXPECT_FALSE(printed("changeover:")) << "only when traced";
    lnk(0)->trc = 1;
    receive(1, SN_COO, 0, coo(0, 3));
    EXPECT_TRUE(printed("Link 0 changeover: COO in BSNT_ORDER, now BSNT_ANSWER"));
    SnLiSdtStaCfm(nullptr, 0, 1, 9);
    EXPECT_TRUE(printed("Link 0 changeover: BSNT in BSNT_ANSWER, now RETRIEVING"));
}

TEST_F(SnCo, OrdersCrossing)
{
    struct Case {
        const char *name;
        int stage; // 0 BSNT outstanding, 1 own COO sent, 2 retrieving
        U8 type;
        std::vector<U8> onLink1;
        std::vector<Mtp2Req> toMtp2;
    } cases[] = {
        {"COO before the BSNT: answered with it", 0, SN_COO, {SN_COA}, {{'s', 0, 2, 3}}},
        {"ECO before the BSNT: flushed", 0, SN_ECO, {SN_COA}, {{'s', 0, 3, 0}, {'s', 0, 2, 0}}},
        {"COO after ours: COA and retrieval", 1, SN_COO, {SN_COO, SN_COA}, {{'s', 0, 2, 3}}},
        {"ECO after ours: COA and flush", 1, SN_ECO, {SN_COO, SN_COA}, {{'s', 0, 3, 0}}},
        {"COO while retrieving: ECO", 2, SN_COO, {SN_COO, SN_ECO}, {}},
        {"ECO while retrieving: ECO", 2, SN_ECO, {SN_COO, SN_ECO}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        build(2);
        fail0();
        if (c.stage >= 1) {
            SnLiSdtStaCfm(nullptr, 0, 1, 50);
            tick(2);
        }
        if (c.stage == 2)
            receive(1, SN_COA, 0, coo(0, 7));
        coWorld().reqs.clear();
        receive(1, c.type, 0, c.type == SN_ECO ? eco(0) : coo(0, 3));
        if (c.stage == 0) {
            EXPECT_TRUE(codes(1).empty()) << "nothing before the BSNT";
            SnLiSdtStaCfm(nullptr, 0, 1, 50);
            tick();
        }
        EXPECT_EQ(codes(1), c.onLink1);
        EXPECT_EQ(reqs(), c.toMtp2);
        if (c.onLink1.back() == SN_COA) {
            EXPECT_EQ(sentBody(1, SN_COA).chngOvr.fsn, 50u);
        }
        tick(11); // T2 stopped: no "not successful" flush
        EXPECT_EQ(reqs(), c.toMtp2);
    }
}

TEST_F(SnCo, OrdersAndAnswersThatFindNothingToDo)
{
    struct Case {
        const char *name;
        U8 type;
        bool mate;
    } cases[] = {
        {"COO after the changeover ended", SN_COO, false},
        {"COA for a link not waiting for one", SN_COA, false},
        {"ECA for a link not waiting for one", SN_ECA, false},
        {"an isolated mate's link fails: nothing to retrieve", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        build(2);
        lnk(0)->portType = c.mate ? 1 : 0;
        snCp.isolated = c.mate;
        lnk(0)->state = LNK_FAILED;
        if (c.type == 0) {
            snCoEvt(SN_COC_LNKUNAV, lnk(0), nullptr);
        } else {
            receive(1, c.type, 0, c.type == SN_ECA ? eco(0) : coo(0, 3));
        }
        EXPECT_TRUE(codes(1).empty());
        EXPECT_TRUE(reqs().empty());
        EXPECT_EQ(lnk(0)->coSt, SN_CO_IDLE);
        EXPECT_EQ(lnk(0)->coOwed, SN_CO_OWE_NONE);
    }
}

TEST_F(SnCo, NoBsntGivesEmergencyChangeover)
{
    build(2);
    fail0();
    tick(21); // T31: no BSNT
    EXPECT_TRUE(lnk(0)->retrgBsnFail);
    ASSERT_EQ(codes(1), (std::vector<U8>{SN_ECO}));
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T2));
    receive(1, SN_ECA, 0, eco(0));
    EXPECT_FALSE(runs(lnk(0), SN_TMR_T2));
    EXPECT_EQ(reqs().back(), (Mtp2Req{'s', 0, 3, 0}));
    EXPECT_EQ(lnk(0)->sts.ecaRx, 1u);
    EXPECT_TRUE(lnk(0)->cooInd) << "traffic released";

    receive(1, SN_ECA, 0, eco(0)); // nothing waits for it now
    EXPECT_EQ(lnk(0)->sts.ecaRx, 1u);
}

TEST_F(SnCo, UnansweredOrderIsNotSuccessfulAtT2)
{
    build(2);
    fail0();
    SnLiSdtStaCfm(nullptr, 0, 1, 4);
    tick(2);
    coWorld().reqs.clear();
    tick(11);
    EXPECT_EQ(reqs(), (std::vector<Mtp2Req>{{'s', 0, 3, 0}}));
    EXPECT_EQ(lnk(0)->coSt, SN_CO_IDLE);
    EXPECT_TRUE(lnk(0)->cooInd);
}

TEST_F(SnCo, NoRouteForTheOrderGivesTimeControlledChangeover)
{
    build(2);
    snTaskOpts = SN_OPT_COO_NOW;
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 1);
    clear();
    lnk(0)->adjDpc = 0x4004; // no route toward its far end for the order
    fail0();
    SnLiSdtStaCfm(nullptr, 0, 1, 4);
    EXPECT_TRUE(printed("No route found for CO msg"));
    EXPECT_TRUE(runs(lnk(0), SN_TMR_T1));
    EXPECT_FALSE(runs(lnk(0), SN_TMR_T2));
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 2);
    EXPECT_EQ(payloads(1).size(), 8u);
    tick(9);
    EXPECT_EQ(reqs().back(), (Mtp2Req{'s', 0, 3, 0}));
    std::map<U8, int> want;
    for (U8 sls = 0; sls < 16; sls++)
        want[sls] = 1; // seq 2 of every flow, link 0's after T1
    std::vector<std::pair<U8, U8>> got;
    for (auto &p : payloads(1))
        got.push_back({p.first, static_cast<U8>(p.second - 1)});
    expectInOrder(got, want);
}

TEST_F(SnCo, AnsiCooForAnInhibitedLinkOnlyAsksTheBsnt)
{
    build(2, SN_LT_ANSI);
    lnk(0)->inhbt = 1;
    receive(1, SN_COO, 1, coo(0, 6)); // ANSI: the body's SLC names the link
    EXPECT_EQ(lnk(0)->state, LNK_ACTIVE);
    EXPECT_EQ(reqs(), (std::vector<Mtp2Req>{{'s', 0, 1, 0}}));
    EXPECT_EQ(lnk(0)->coSt, SN_CO_BSNT_ANSWER);
    EXPECT_EQ(lnk(0)->coOwed, SN_CO_OWE_COO);
    EXPECT_EQ(lnk(0)->fsn, 6u);
}

TEST_F(SnCo, ChangebackHoldsTrafficUntilEveryCbaIsIn)
{
    build(3);
    lnk(0)->state = LNK_FAILED; // the flows first find links 1 and 2
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 1);
    ASSERT_TRUE(payloads(0).empty());
    lnk(0)->state = LNK_ACTIVE;
    lnk(0)->cooInd = 1;
    clear();
    snAssignOrigLink(lnk(0), 1, 0); // route control: the flows of its own link set come back
    snCbEvt(SN_CBC_LNKAV, lnk(0), nullptr);
    snReassignQ(lnk(0));
    ASSERT_EQ(codes(1), (std::vector<U8>{SN_CBD}));
    ASSERT_EQ(codes(2), (std::vector<U8>{SN_CBD}));
    EXPECT_EQ(sentBody(1, SN_CBD).chngBck.cbc, 1);
    EXPECT_EQ(sentBody(2, SN_CBD).chngBck.cbc, 2);
    EXPECT_EQ(sentBody(2, SN_CBD).chngBck.slc, 0);
    EXPECT_EQ(lnk(0)->chngBackWait, 2);
    EXPECT_EQ(lnk(0)->sts.cbdTx, 2u); // counted on the link they name, as the CBAs
    EXPECT_EQ(lnk(1)->sts.cbdTx + lnk(2)->sts.cbdTx, 0u);
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 2);
    EXPECT_TRUE(payloads(0).empty()) << "held until the CBAs";

    receive(1, SN_CBA, 0, cb(0, 9)); // no link with that code: ignored
    EXPECT_EQ(lnk(0)->sts.cbaRx, 0u);
    receive(1, SN_CBA, 0, cb(0, 1));
    EXPECT_EQ(lnk(0)->chngBackWait, 1);
    EXPECT_FALSE(lnk(0)->cooInd);
    EXPECT_TRUE(payloads(0).empty());
    receive(2, SN_CBA, 0, cb(0, 2));
    EXPECT_EQ(lnk(0)->chngBackWait, 0);
    EXPECT_EQ(lnk(0)->sts.cbaRx, 2u);
    std::map<U8, int> want;
    for (auto &p : payloads(0))
        want[p.first] = 1;
    EXPECT_EQ(want.size(), 6u) << "link 0's original flows back on it";
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 3);
    for (auto &w : want)
        w.second = 2;
    std::vector<std::pair<U8, U8>> got;
    for (auto &p : payloads(0))
        got.push_back({p.first, static_cast<U8>(p.second - 1)});
    expectInOrder(got, want);
}

TEST_F(SnCo, ChangebackDeclarationsWaitForTheHoldToEnd)
{
    build(2);
    lnk(0)->cooInd = 1;
    snCp.flcFlg = 1;
    snCbEvt(SN_CBC_LNKAV, lnk(0), nullptr);
    EXPECT_TRUE(codes(1).empty());
    EXPECT_EQ(lnk(1)->chngBack, 1);
    EXPECT_EQ(lnk(1)->chngBackSLC[0], 0);
    EXPECT_TRUE(runs(lnk(1), SN_TMR_T4));
    snCp.flcFlg = 0;
    tick(11); // T4: the declarations again, now sent, under T5
    EXPECT_EQ(codes(1), (std::vector<U8>{SN_CBD}));
    EXPECT_TRUE(lnk(1)->secChngBack);
    EXPECT_TRUE(runs(lnk(1), SN_TMR_T5));
    tick(11); // T5: the changeback completes without its CBA
    EXPECT_EQ(lnk(0)->chngBackWait, 0);
    EXPECT_EQ(lnk(1)->chngBack, 0);
    EXPECT_EQ(lnk(1)->chngBackSLC[0], 0xFF);
}

TEST_F(SnCo, ChangebackDeclarationIsAnsweredOnlyOnAnAvailableLink)
{
    struct Case {
        U8 state;
        Bool flc;
        bool answered;
    } cases[] = {{LNK_ACTIVE, 0, true}, {LNK_FAILED, 0, false}, {LNK_ACTIVATING, 0, false},
                 {LNK_ACTIVE, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.state));
        TearDown();
        SetUp();
        build(2);
        lnk(1)->state = c.state;
        snCp.flcFlg = c.flc;
        receive(1, SN_CBD, 0, cb(0, 5));
        EXPECT_EQ(codes(1), c.answered ? std::vector<U8>{SN_CBA} : std::vector<U8>{});
        if (c.answered) {
            EXPECT_EQ(sentBody(1, SN_CBA).chngBck.cbc, 5);
            EXPECT_EQ(sentBody(1, SN_CBA).chngBck.slc, 0);
            // counted on the link named, not the one it came on
            EXPECT_EQ(lnk(0)->sts.cbdRx, 1u);
            EXPECT_EQ(lnk(0)->sts.cbaTx, 1u);
            EXPECT_EQ(lnk(1)->sts.cbdRx + lnk(1)->sts.cbaTx, 0u);
        }
    }
    receive(1, SN_CBD, 9, cb(9, 5)); // names no link of ours: not answered
    EXPECT_TRUE(codes(1).empty());
}

TEST_F(SnCo, ControlledRerouteHoldsUntilT6)
{
    build(2);
    lnk(1)->tmr.t6 = {1, 0, 4};
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 1);
    clear();
    S16 moved = 0;
    snEachRteInst(
        [](SnRteInstCb *i, void *a) {
            if (i->key.lnkNmb == 0)
                *static_cast<S16 *>(a) += snMoveRteInst(i, snLnkLstPtr[1], 1) == 0;
        },
        &moved);
    EXPECT_EQ(moved, 8);
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 2);
    EXPECT_EQ(payloads(1).size(), 8u) << "the moved flows are held";
    tick(5);
    EXPECT_EQ(payloads(1).size(), 16u);
    EXPECT_TRUE(payloads(0).empty());

    // without T6, and with nothing else to end the hold, a controlled move holds nothing
    clear();
    snEachRteInst(
        [](SnRteInstCb *i, void *) {
            if (i->key.origLnkNmb == 0)
                snMoveRteInst(i, snLnkLstPtr[0], 1);
        },
        nullptr);
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 3);
    EXPECT_EQ(payloads(0).size(), 8u);
}

TEST_F(SnCo, FlowsMoveOnlyWhereTheyCan)
{
    build(2);
    for (U8 sls = 0; sls < 16; sls++)
        user(sls, 1);
    SnRteInstCb *i = nullptr;
    snFindRteInst(&snRteInstCp, &i, 0x3003, 0x1001, 0, SN_DIR_REMOTE, 0, SN_KS_DPC);
    ASSERT_NE(i, nullptr);
    S16 was = i->key.lnkNmb;
    SnLnkCb *other = lnk(was == 0 ? 1 : 0);
    other->state = LNK_FAILED; // the current link is the route's only usable one
    EXPECT_EQ(snAssignNewLink(i, 0), 1);
    EXPECT_EQ(i->key.lnkNmb, was);
    other->state = LNK_ACTIVE;
    SnRteCb *adj = nullptr; // nothing goes toward a neighbour whose restart runs (T28)
    snFindRte(&snRteCp, &adj, 0x2002, 0x1001, SN_DIR_REMOTE, 0, SN_KS_DPC);
    TmrCfg t28{1, 0, 50};
    snStartTmr(SN_TQ_RTE, adj->timer, SN_RTE_TIMERS, reinterpret_cast<PTR>(adj), 128, &t28);
    EXPECT_EQ(snMoveRteInst(i, other, 0), 1);
    EXPECT_EQ(i->key.lnkNmb, was);
    snStopTmr(SN_TQ_RTE, adj->timer, SN_RTE_TIMERS, 128);
    EXPECT_EQ(snMoveRteInst(i, other, 0), 0);
    EXPECT_EQ(i->key.lnkNmb, snLnkNmb(other));
    EXPECT_EQ(snMoveRteInst(i, other, 0), 1) << "already there";
}

TEST_F(SnCo, DrainingAFailedLinkKeepsTheOrderOnTheNewLinks)
{
    build(2);
    lnk(0)->flcLevel = 2; // MTP2 takes nothing: link 0's flows wait in its queue
    for (U8 seq = 1; seq <= 2; seq++) // (below the onset of congestion at 20)
        for (U8 sls = 0; sls < 16; sls++)
            user(sls, seq);
    QLen q = 0;
    SFndLenQueue(&lnk(0)->tq, &q);
    ASSERT_EQ(q, 16u);
    lnk(0)->state = LNK_FAILED;
    SnRtrCtl r{0, 0, SN_RTR_RELEASE};
    snRtrCtlReq(&r);
    SFndLenQueue(&lnk(0)->tq, &q);
    EXPECT_EQ(q, 0u);
    std::map<U8, int> want;
    for (U8 sls = 0; sls < 16; sls++)
        want[sls] = 2;
    expectInOrder(payloads(1), want);
}

} // namespace
