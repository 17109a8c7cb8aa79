// The set-up's association machine, every cell driven, and the INIT and COOKIE ECHO resends; the
// paths' window and timeout.
#include "sb_asm.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace sigtran;

namespace {

// Every callback adds its name and arguments here, so comparing one string checks which callbacks
// ran, with what values and in what order.
std::string trail;
// Makes the six sending callbacks report failure. The others return nothing and are not affected.
bool sendsFail;

// Puts a space between entries but not before the first, so that the expected strings need no
// trimming.
void note(const std::string &s)
{
    if (!trail.empty())
        trail += ' ';
    trail += s;
}

// The entries are matched to the members of SbAsmOps by position, so their order must follow that
// type. The lambdas capture nothing and therefore write to the file's own variables. A send is
// noted before its result is returned, so a failed one is in the trail as well.
const SbAsmOps kOps = {
    [](SbAsm *, U8 p, U32 pres) {
        note("init(" + std::to_string(p) + "," + std::to_string(pres) + ")");
        return !sendsFail;
    },
    [](SbAsm *, bool restart) {
        note(restart ? "initack(new)" : "initack(own)");
        return !sendsFail;
    },
    [](SbAsm *, U8 p) {
        note("cookie(" + std::to_string(p) + ")");
        return !sendsFail;
    },
    [](SbAsm *) {
        note("cookieack");
        return !sendsFail;
    },
    [](SbAsm *, bool user) {
        note(user ? "abort(user)" : "abort");
        return !sendsFail;
    },
    [](SbAsm *) {
        note("sdownack");
        return !sendsFail;
    },
    [](SbAsm *, S16 ev, U32 ms) { note("timer(" + std::to_string(ev) + "," + std::to_string(ms) + ")"); },
    [](SbAsm *) { note("stop"); },
    [](SbAsm *) { note("cfm"); },
    [](SbAsm *, U8 st, U8 c) { note("sta(" + std::to_string(st) + "," + std::to_string(c) + ")"); },
    [](SbAsm *, U8 st, U8 c) { note("term(" + std::to_string(st) + "," + std::to_string(c) + ")"); },
    [](SbAsm *) { note("restart"); },
};

SbAsm assoc(U8 state, U8 paths = 2, U8 maxInitReTx = 2)
{
    SbAsm a{};
    a.state = state;
    a.maxInitReTx = maxInitReTx;
    a.rtoInitial = 1000;
    a.rtoMax = 5000;
    a.nmbPaths = paths;
    for (U8 i = 0; i < paths; i++) {
        CmNetAddr addr{};
        addr.type = CM_NETADDR_IPV4;
        addr.u.ipv4NetAddr = 0x0a000001 + i;
        sbPathInit(&a.path[i], addr, 1500, 65536, 1000);
    }
    a.ops = &kOps;
    trail.clear();
    // Both variables are reset here, so a test that wants failing sends must set sendsFail after
    // this call, not before it.
    sendsFail = false;
    return a;
}

// The states are listed by name because their values have gaps: a loop over numbers would also
// meet 1, which is no state.
constexpr U8 kAll[kSbAsmStates] = {SB_ST_CLOSED,     SB_ST_COOKIE_WAIT, SB_ST_ESTABLISHED,
                                   SB_ST_COOKIE_SENT, SB_ST_SDOWN_PEND, SB_ST_SDOWN_SENT,
                                   SB_ST_SDOWN_RCVD, SB_ST_SDOWNACK_SENT, SB_ST_AWTDNS_RSP_COKIE,
                                   SB_ST_AWTDNS_RSP_COOKIEACK};
// Negative, so it cannot be mistaken for a state, which is held in a U8.
constexpr int kSame = -1;

// What each action does from a fresh association (rtxCnt 0, two paths, RTO 1000 ms).
struct Contract {
    int state; // after, or kSame
    // The complete trail, so a callback too many fails the test just as a missing one does.
    std::string trail;
    bool released;
};
// Keyed by the name that sbAsmRun returns. An action has one contract whatever state it is run
// from, so a new action needs an entry here before the table test can pass.
const std::map<std::string, Contract> kContracts = {
    {"aIgnore", {kSame, "", false}},
    {"aSendInit", {SB_ST_COOKIE_WAIT, "init(0,0) timer(4,1000)", false}},
    {"aInitCollision", {kSame, "initack(own)", false}},
    {"aInitRestart", {kSame, "initack(new)", false}},
    {"aSdownAck", {kSame, "sdownack", false}},
    {"aRcvInitAck", {SB_ST_COOKIE_SENT, "stop cookie(0) timer(5,1000) cfm", false}},
    {"aCookieAck", {kSame, "cookieack", false}},
    {"aEstablish", {SB_ST_ESTABLISHED, "stop sta(1,0)", false}},
    {"aCookieEstablish", {SB_ST_ESTABLISHED, "cookieack stop sta(1,0)", false}},
    {"aRestart", {SB_ST_ESTABLISHED, "stop restart cookieack", false}},
    {"aInitTimeout", {kSame, "init(1,0) timer(4,2000)", false}},
    {"aCookieTimeout", {kSame, "cookie(1) timer(5,2000)", false}},
    {"aStale", {SB_ST_COOKIE_WAIT, "stop init(0,1000) timer(4,1000)", false}},
    {"aPeerAbort", {SB_ST_CLOSED, "stop term(8,0)", true}},
    {"aUserAbort", {SB_ST_CLOSED, "stop abort(user)", true}},
};

TEST(SbAsm, EveryCellKeepsItsActionsContract)
{
    int cells = 0;
    for (U8 st : kAll) {
        ASSERT_NE(sbAsmStateName(st), nullptr);
        for (int e = 0; e < SB_EV_COUNT; e++) {
            // A new association for each cell, since the run before may have changed the state,
            // the counter or the trail.
            SbAsm a = assoc(st);
            const char *name = sbAsmRun(&a, static_cast<SbAsmEvent>(e));
            ASSERT_NE(name, nullptr);
            std::string where = std::string(sbAsmStateName(st)) + " x " +
                                sbAsmEventName(static_cast<SbAsmEvent>(e)) + ": " + name;
            // The name of the action that ran must be the one that the table lookup gives for the
            // same cell.
            EXPECT_STREQ(name, sbAsmCell(st, static_cast<SbAsmEvent>(e))) << where;
            auto c = kContracts.find(name);
            // Stops the test here when the action has no contract, because the lines below
            // dereference the iterator.
            ASSERT_NE(c, kContracts.end()) << where;
            EXPECT_EQ(int(a.state), c->second.state == kSame ? st : c->second.state) << where;
            EXPECT_EQ(trail, c->second.trail) << where;
            EXPECT_EQ(a.released, c->second.released) << where;
            cells++;
        }
    }
    // Ten states by twelve events; a new state or event changes this number.
    EXPECT_EQ(cells, 120);
    EXPECT_EQ(sbAsmStateName(1), nullptr); // value 1 is no state
    SbAsm odd = assoc(1);
    // An unknown state gives a null name and is left as it was, even for an abort.
    EXPECT_EQ(sbAsmRun(&odd, SB_EV_ABORT), nullptr);
    EXPECT_EQ(odd.state, 1);
}

// Pins chosen cells to their actions. The test of every cell can't do this: it accepts any known
// action in a cell as long as that action keeps its own contract.
TEST(SbAsm, TheSetUpCells)
{
    struct Cell {
        U8 state;
        SbAsmEvent ev;
        const char *action;
    } cells[] = {
        {SB_ST_CLOSED, SB_EV_ASSOC_REQ, "aSendInit"},
        {SB_ST_ESTABLISHED, SB_EV_ASSOC_REQ, "aIgnore"},
        {SB_ST_COOKIE_WAIT, SB_EV_INITACK, "aRcvInitAck"},
        {SB_ST_ESTABLISHED, SB_EV_INITACK, "aIgnore"},      // dropped silently
        {SB_ST_COOKIE_SENT, SB_EV_INIT, "aInitCollision"},  // own tag, tie tags
        {SB_ST_COOKIE_WAIT, SB_EV_INIT, "aInitCollision"},
        {SB_ST_ESTABLISHED, SB_EV_INIT, "aInitRestart"},
        {SB_ST_SDOWNACK_SENT, SB_EV_INIT, "aSdownAck"},
        {SB_ST_COOKIE_SENT, SB_EV_COOKIEACK, "aEstablish"},
        {SB_ST_ESTABLISHED, SB_EV_COOKIEACK, "aIgnore"},    // changes nothing
        {SB_ST_ESTABLISHED, SB_EV_COOKIE_DUP, "aCookieAck"}, // a lost COOKIE ACK: no restart
        {SB_ST_ESTABLISHED, SB_EV_COOKIE_RESTART, "aRestart"},
        {SB_ST_COOKIE_SENT, SB_EV_COOKIE_COLL, "aCookieEstablish"},
        {SB_ST_COOKIE_SENT, SB_EV_COOKIE_RESTART, "aIgnore"},
        {SB_ST_COOKIE_SENT, SB_EV_STALE, "aStale"},
        {SB_ST_ESTABLISHED, SB_EV_STALE, "aIgnore"},
        {SB_ST_COOKIE_WAIT, SB_EV_T1_INIT, "aInitTimeout"},
        {SB_ST_COOKIE_SENT, SB_EV_T1_INIT, "aIgnore"},      // a timer that outlived its state
        {SB_ST_COOKIE_SENT, SB_EV_T1_COOKIE, "aCookieTimeout"},
    };
    for (const Cell &c : cells)
        EXPECT_STREQ(sbAsmCell(c.state, c.ev), c.action)
            << sbAsmStateName(c.state) << " x " << sbAsmEventName(c.ev);
}

TEST(SbAsm, InitResendsDoubleAndAlternateToTheLimit)
{
    // The limit counts resends, not sends. With limit 2 the first INIT is followed by resends at
    // 2000 and 4000 ms, and the third expiry ends the attempt. With one path there is nothing to
    // alternate with, so path 0 is used again; after two expiries that attempt is still alive. In
    // the last case the fourth value would be 8000 and is held at 5000.
    struct Case {
        U8 maxInitReTx, paths;
        int expiries;
        std::string want;
        bool released;
    } cases[] = {
        {2, 2, 3,
         "init(0,0) timer(4,1000) init(1,0) timer(4,2000) init(0,0) timer(4,4000) stop term(11,6)",
         true},
        {2, 1, 2, "init(0,0) timer(4,1000) init(0,0) timer(4,2000) init(0,0) timer(4,4000)", false},
        // no limit: resent for ever, the RTO held at its maximum
        {0, 2, 4,
         "init(0,0) timer(4,1000) init(1,0) timer(4,2000) init(0,0) timer(4,4000) init(1,0) "
         "timer(4,5000) init(0,0) timer(4,5000)",
         false},
    };
    for (const Case &c : cases) {
        SbAsm a = assoc(SB_ST_CLOSED, c.paths, c.maxInitReTx);
        sbAsmRun(&a, SB_EV_ASSOC_REQ);
        for (int i = 0; i < c.expiries; i++)
            sbAsmRun(&a, SB_EV_T1_INIT);
        EXPECT_EQ(trail, c.want);
        EXPECT_EQ(a.released, c.released);
    }
}

TEST(SbAsm, FailedSendsStillCountAndKeepATimer)
{
    // With limit 1, the first expiry uses up the only resend although its send fails. The timer is
    // still started, as without it no second expiry would come to end the attempt.
    SbAsm a = assoc(SB_ST_COOKIE_WAIT, 2, 1);
    sendsFail = true;
    sbAsmRun(&a, SB_EV_T1_INIT);
    EXPECT_EQ(trail, "init(1,0) timer(4,2000)");
    EXPECT_EQ(a.rtxCnt, 1u);
    sbAsmRun(&a, SB_EV_T1_INIT);
    EXPECT_TRUE(a.released);

    SbAsm b = assoc(SB_ST_CLOSED);
    sendsFail = true;
    sbAsmRun(&b, SB_EV_ASSOC_REQ); // the first INIT not sent: the attempt ends
    EXPECT_EQ(trail, "init(0,0) stop term(8,6)");
    // When the first COOKIE ECHO can't be sent the attempt ends too: no timer is started and no
    // confirmation is given, unlike in the good case.
    SbAsm c = assoc(SB_ST_COOKIE_WAIT);
    sendsFail = true;
    sbAsmRun(&c, SB_EV_INITACK);
    EXPECT_EQ(trail, "stop cookie(0) stop term(8,6)");
    EXPECT_TRUE(c.released);
}

TEST(SbAsm, StaleCookieAsksForItsStaleness)
{
    SbAsm a = assoc(SB_ST_COOKIE_SENT, 2, 2);
    // 2000000 microseconds are 2000 ms. They are added to the 1000 ms asked for when the staleness
    // is zero, which gives the 3000 in the INIT.
    a.staleUs = 2000000;
    sbAsmRun(&a, SB_EV_STALE);
    EXPECT_EQ(trail, "stop init(0,3000) timer(4,1000)");
    EXPECT_EQ(a.state, SB_ST_COOKIE_WAIT);
    // A stale cookie counts as a resend, so a peer that keeps answering with it can't hold the
    // attempt open without end.
    EXPECT_EQ(a.rtxCnt, 1u);
    // past the limit: ABORT and the attempt ends
    SbAsm b = assoc(SB_ST_COOKIE_SENT, 2, 2);
    // The counter already stands at the limit of 2, so another INIT is not allowed.
    b.rtxCnt = 2;
    sbAsmRun(&b, SB_EV_STALE);
    EXPECT_EQ(trail, "abort stop term(8,6)");
    EXPECT_TRUE(b.released);
}

TEST(SbAsm, CookieResendsToTheLimit)
{
    SbAsm a = assoc(SB_ST_COOKIE_WAIT, 2, 1);
    sbAsmRun(&a, SB_EV_INITACK);
    sbAsmRun(&a, SB_EV_T1_COOKIE);
    sbAsmRun(&a, SB_EV_T1_COOKIE);
    // The confirmation comes once, after the first COOKIE ECHO, and is not repeated by the resend.
    // The resend goes to the other path with the RTO doubled, and the second expiry passes the
    // limit of 1.
    EXPECT_EQ(trail, "stop cookie(0) timer(5,1000) cfm cookie(1) timer(5,2000) stop term(11,6)");
}

TEST(SbPath, InitialWindowFromTheMtu)
{
    // The window is the smaller of four MTUs and the larger of two MTUs and 4380. For 1500 that is
    // 4380, between 3000 and 6000; for 980 four MTUs are the limit, 3920; for 2980 and 9000 two
    // MTUs exceed 4380 and are taken.
    struct Case {
        U16 mtu;
        U32 cwnd;
    } cases[] = {{1500, 4380}, {980, 3920}, {2980, 5960}, {9000, 18000}};
    for (const Case &c : cases) {
        SbPath p;
        sbPathInit(&p, CmNetAddr{}, c.mtu, 30000, 3000);
        EXPECT_EQ(p.cwnd, c.cwnd) << c.mtu;
        EXPECT_EQ(p.ssthresh, 30000u);
        EXPECT_EQ(p.rto, 3000u);
    }
}

TEST(SbPath, RttAndRtoWithKarnsRule)
{
    SbPath p;
    sbPathInit(&p, CmNetAddr{}, 1500, 65536, 3000);
    EXPECT_FALSE(sbPathAcked(&p, 10, 1000, 60000)); // nothing timed
    sbPathSent(&p, 0, false);
    sbPathSent(&p, 50, false); // the first one stays timed
    // Measured from the send at 0, so the round trip is 200 and not 150. A first sample sets srtt
    // to 200 and rttVar to half of it, and the RTO is 200 + 4 * 100 = 600.
    ASSERT_TRUE(sbPathAcked(&p, 200, 100, 60000));
    EXPECT_EQ(p.srtt, 200u);
    EXPECT_EQ(p.rttVar, 100u);
    EXPECT_EQ(p.rto, 600u);
    sbPathSent(&p, 1000, false);
    ASSERT_TRUE(sbPathAcked(&p, 1200, 100, 60000)); // the same again: the variance shrinks
    EXPECT_EQ(p.srtt, 200u);
    // The sample equals srtt, so the variance keeps three quarters of 100, and the RTO falls to
    // 200 + 4 * 75 = 500.
    EXPECT_EQ(p.rttVar, 75u);
    EXPECT_EQ(p.rto, 500u);
    // retransmitted: its acknowledgement measures nothing
    sbPathSent(&p, 2000, false);
    // The send marked as a retransmission cancels the timing begun at 2000, since an
    // acknowledgement could belong to either copy.
    sbPathSent(&p, 3000, true);
    EXPECT_FALSE(sbPathAcked(&p, 3100, 100, 60000));
    EXPECT_EQ(p.rto, 500u);
    // a steady 1 ms: rttVar held at 1, the RTO at its minimum
    SbPath q;
    sbPathInit(&q, CmNetAddr{}, 1500, 65536, 3000);
    // Twenty samples of 1 ms. Without its floor of 1 the variance would fall to zero; the RTO
    // worked out from such values is a few milliseconds and is raised to the minimum of 1000.
    for (U32 t = 0; t < 40; t += 2) {
        sbPathSent(&q, t, false);
        sbPathAcked(&q, t + 1, 1000, 60000);
    }
    EXPECT_EQ(q.rttVar, 1u);
    EXPECT_EQ(q.rto, 1000u);
    // Doubling 1000 gives 2000, which is cut to the maximum of 1500; a second back-off stays
    // there.
    sbPathBackOff(&q, 1500);
    EXPECT_EQ(q.rto, 1500u);
    sbPathBackOff(&q, 1500);
    EXPECT_EQ(q.rto, 1500u);
}

} // namespace
