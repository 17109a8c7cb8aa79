// The connectionless service between a fake user above (the layer's host port) and a fake MTP3
// below (the board mailbox toward entity 21): class-1 sequencing, segmentation and reassembly,
// returns and notices, relays, the transmit queue while MTP3 restarts, and MTP3's statuses.
#include "sp_cl_fixture.h"
#include "sp_pcap.h"

#include <unistd.h>

#include <cstring>

namespace sptest {
namespace {

Bytes pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = U8(i * 7 + 1);
    return b;
}

TEST_F(SpCl, ClassOneFlowsKeepTheirLinkSelection)
{
    start();
    SpUDatEvnt gt = event(gtAddr(), 1);
    request(gt, {1, 1});
    request(gt, {2, 2}); // the same flow: its block's sls
    SpUDatEvnt bySsn = event(ssnAddr(kPeer, 8), 1);
    request(bySsn, {3, 3}); // another flow (routed on SSN): the next sls
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].sls, s[1].sls);
    EXPECT_NE(s[2].sls, s[0].sls);
    for (const Sent &x : s) {
        Dec d = decode(x.msg);
        EXPECT_EQ(d.type, SP_MSG_UDT);
        EXPECT_EQ(d.cls, 1);
        EXPECT_EQ(x.dpc, kPeer);
        EXPECT_EQ(x.opc, kOwn);
    }
    EXPECT_EQ(spCb.scliCnt, 2);
    // a third flow finds no block (two at most): notice cause 1, the others still flow
    request(event(ssnAddr(0x3333, 8), 1), {4, 4});
    std::vector<Ind> u = user();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].event, spui::SP_EV_STAIND);
    EXPECT_EQ(u[0].cause, 1);
    EXPECT_TRUE(sent().empty());
    request(gt, {5, 5});
    s = sent();
    ASSERT_EQ(s.size(), 1u);
    U8 flowSls = s[0].sls;
    // the end of the sequence with no data deletes the block; the next message starts anew
    SpUDatEvnt end = gt;
    end.esc = TRUE;
    request(end, {});
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(spCb.scliCnt, 1);
    request(gt, {6, 6});
    s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0].sls, flowSls);
    // the inactivity time (5 ticks) ends both flows
    tick(SP_TQ_SCLI, spSCLICbTmrEvnt, 6);
    EXPECT_EQ(spCb.scliCnt, 0);
    // class 5: class 1 with the user's own link selection in the credit octet
    SpUDatEvnt own = event(ssnAddr(kPeer, 8), 5);
    own.qos.credit = 9;
    request(own, {7, 7});
    s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].sls, 9);
    EXPECT_EQ(decode(s[0].msg).cls, 1);
}

TEST_F(SpCl, NetworkFlowsToOneGlobalTitleShareOneLinkSelection)
{
    start();
    spCb.nSapList[0]->sls = 3;
    SpUDatEvnt ev = event(gtAddr(), 1, 0);
    ev.cgAddr = ssnAddr(0x0777, 8);
    // relayed twice on one block: the originator's point code stays
    fromNet(SP_MSG_UDT, ev, {1, 1}, 0x0777, kOwn);
    fromNet(SP_MSG_UDT, ev, {2, 2}, 0x0777, kOwn);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].sls, 3);
    EXPECT_EQ(s[1].sls, 3);
    EXPECT_EQ(s[0].opc, 0x0777u);
    EXPECT_EQ(s[0].dpc, kPeer);
    EXPECT_EQ(spCb.scliCnt, 1);
}

TEST_F(SpCl, LongDataLeavesInXudtSegments)
{
    const struct {
        const char *name;
        U16 msgLen;
        size_t len;
        U8 cls;
        size_t segs; // 0: refused with notice cause 7
        S16 swtch = 4; // ITU92: the segmentation path
    } cases[] = {
        {"1000 octets at 272: five segments", 272, 1000, 0, 5},
        {"243 octets at 272: one message", 272, 243, 0, 1},
        {"1136 octets at 100: sixteen segments", 100, 1136, 1, 16},
        {"1137 octets at 100: refused", 100, 1137, 0, 0},
        {"an ITU88 user's UDT longer than msgLen: refused", 100, 90, 0, 0, 3},
        {"an ITU88 user's UDT within msgLen", 100, 70, 0, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.swtch, c.msgLen);
        Bytes data = pattern(c.len);
        request(event(gtAddr(), c.cls), data);
        std::vector<Sent> s = sent();
        std::vector<Ind> u = user();
        if (c.segs == 0) {
            EXPECT_TRUE(s.empty());
            ASSERT_EQ(u.size(), 1u);
            EXPECT_EQ(u[0].cause, 7);
            EXPECT_TRUE(u[0].data.empty());
        } else {
            EXPECT_TRUE(u.empty());
            ASSERT_EQ(s.size(), c.segs);
            Bytes joined;
            for (size_t i = 0; i < s.size(); i++) {
                Dec d = decode(s[i].msg);
                EXPECT_LE(s[i].msg.size(), c.msgLen);
                EXPECT_EQ(s[i].sls, s[0].sls);
                joined.insert(joined.end(), d.data.begin(), d.data.end());
                if (c.segs == 1) {
                    EXPECT_EQ(d.type, SP_MSG_UDT);
                    continue;
                }
                EXPECT_EQ(d.type, SP_MSG_XUDT);
                EXPECT_EQ(d.cls, 1); // class 0 goes as class 1, its in-sequence bit clear
                ASSERT_TRUE(d.seg);
                EXPECT_EQ(d.inSeq, c.cls);
                EXPECT_EQ(d.remain, c.segs - 1 - i);
                EXPECT_EQ(d.first, i == 0);
                EXPECT_EQ(d.ref, decode(s[0].msg).ref);
                EXPECT_EQ(d.hop, 15); // the user SAP's hop counter
            }
            EXPECT_EQ(joined, data);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(SpCl, SegmentsDecodeAndReassembleInTshark)
{
    start(4);
    request(event(gtAddr(), 0), pattern(1000));
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 5u);
    std::vector<tshark::Bytes> frames;
    for (const Sent &x : s)
        frames.push_back(tshark::mtp3(1, x.msg, x.sls));
    std::string pcap = ::testing::TempDir() + "sccp_segments_" + std::to_string(getpid()) + ".pcap";
    ASSERT_TRUE(tshark::writePcap(pcap, frames));
    std::vector<std::string> pk = tshark::packets(pcap, "");
    if (!getenv("SP_KEEP_PCAP"))
        std::remove(pcap.c_str());
    ASSERT_EQ(pk.size(), 5u);
    for (const std::string &p : pk) {
        EXPECT_NE(p.find("<proto name=\"sccp\""), std::string::npos);
        EXPECT_EQ(p.find("_ws.malformed"), std::string::npos);
    }
    // the last segment completes the message: 1000 octets reassembled
    EXPECT_NE(pk[4].find("name=\"sccp.msg.reassembled.length\" showname=\"Reassembled SCCP length: 1000\""),
              std::string::npos)
        << pk[4].substr(0, 4000);
}

TEST_F(SpCl, SegmentsFromTheNetworkAreReassembled)
{
    start(4);
    SpUDatEvnt ev = event(ssnAddr(kUser, 8), 1);
    ev.cgAddr = ssnAddr(0x0777, 8);
    ev.isXudata = TRUE;
    ev.seg = TRUE;
    ev.ref = 0x4242;
    ev.hopCntr = 10;
    SpUDatEvnt other = ev;
    other.cgAddr = ssnAddr(0x0778, 8); // the same reference from another node
    auto seg = [&](SpUDatEvnt e, U8 remain, bool first, const Bytes &d) {
        e.segRemain = remain;
        e.firstSeg = first;
        fromNet(SP_MSG_XUDT, e, d, e.cgAddr.pc, kUser);
    };
    seg(ev, 2, true, {1, 2});
    seg(other, 1, true, {9, 9});
    seg(ev, 1, false, {3, 3});
    seg(other, 0, false, {8, 8});
    seg(ev, 0, false, {4, 5});
    std::vector<Ind> u = user();
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0].event, spui::SP_EV_UDATIND);
    EXPECT_EQ(u[0].opc, 0x0778u);
    EXPECT_EQ(u[0].data, (Bytes{9, 9, 8, 8}));
    EXPECT_EQ(u[1].opc, 0x0777u);
    EXPECT_EQ(u[1].data, (Bytes{1, 2, 3, 3, 4, 5}));
    EXPECT_TRUE(sent().empty());

    // a lost middle segment: the first goes back as XUDTS cause 10, the user gets nothing
    seg(ev, 2, true, {1, 2});
    seg(ev, 0, false, {4, 5});
    EXPECT_TRUE(user().empty());
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 1u);
    Dec d = decode(s[0].msg);
    EXPECT_EQ(d.type, SP_MSG_XUDTS);
    EXPECT_EQ(d.cause, 10);
    EXPECT_EQ(d.data, (Bytes{1, 2}));
    ASSERT_TRUE(d.seg);
    EXPECT_EQ(d.first, 1);
    EXPECT_EQ(d.remain, 2);
    EXPECT_EQ(s[0].dpc, 0x0777u);
    EXPECT_EQ(s[0].opc, kUser);

    // a repeated first segment ends the reassembly; no last segment in time drops it silently
    seg(ev, 1, true, {1, 1});
    seg(ev, 1, true, {1, 1});
    seg(ev, 0, false, {2, 2});
    seg(ev, 1, true, {1, 1});
    tick(SP_TQ_XUD, spXUdTmrEvnt, 4);
    seg(ev, 0, false, {2, 2});
    EXPECT_TRUE(user().empty());
    EXPECT_TRUE(sent().empty());
    for (U16 i = 0; i < spCb.nSapList[0]->nmbXUd; i++)
        EXPECT_FALSE(spCb.nSapList[0]->xUdCb[i]->used);

    // more than one message buffer holds (6 x 240 octets): the segment that does not fit is
    // discarded, and the reassembly later times out; nothing is kept
    U32 free0 = ssDefPoolFree();
    for (int k = 5; k >= 0; k--)
        seg(ev, U8(k), k == 5, Bytes(240, U8(k)));
    EXPECT_TRUE(user().empty());
    EXPECT_EQ(errors(19445), 1);
    tick(SP_TQ_XUD, spXUdTmrEvnt, 4);
    EXPECT_EQ(ssDefPoolFree(), free0);
}

TEST_F(SpCl, MessagesThatCannotBeDeliveredAreReturnedWhenAsked)
{
    const struct {
        const char *name;
        U8 type;
        SpAddr cd;
        U8 retOpt, hop;
        U8 answer; // 0 nothing
        U8 cause;
    } cases[] = {
        {"UDT without translation", SP_MSG_UDT, gtAddr(0x99), 8, 0, SP_MSG_UDTS, 0},
        {"UDT without translation, no return", SP_MSG_UDT, gtAddr(0x99), 0, 0, 0, 0},
        {"XUDT for an SSN without a user", SP_MSG_XUDT, ssnAddr(kUser, 9), 8, 5, SP_MSG_XUDTS, 4},
        {"XUDT at hop counter 0", SP_MSG_XUDT, gtAddr(), 8, 0, SP_MSG_XUDTS, 12},
        {"XUDTS at hop counter 0", SP_MSG_XUDTS, gtAddr(), 8, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        U32 free0 = ssDefPoolFree();
        SpUDatEvnt ev = event(c.cd, 0, c.retOpt);
        ev.cgAddr = ssnAddr(0x0777, 8);
        ev.hopCntr = c.hop;
        ev.isXudata = c.type == SP_MSG_XUDT || c.type == SP_MSG_XUDTS;
        fromNet(c.type, ev, {0xAB, 0xCD}, 0x0777, kUser);
        std::vector<Sent> s = sent();
        EXPECT_TRUE(user().empty());
        if (c.answer == 0) {
            EXPECT_TRUE(s.empty());
        } else {
            ASSERT_EQ(s.size(), 1u);
            Dec d = decode(s[0].msg);
            EXPECT_EQ(d.type, c.answer);
            EXPECT_EQ(d.cause, c.cause);
            EXPECT_EQ(d.data, (Bytes{0xAB, 0xCD}));
            EXPECT_EQ(s[0].dpc, 0x0777u); // back to the originator
            EXPECT_EQ(s[0].opc, kUser);   // from the point code it was sent to
            EXPECT_EQ(d.cd.pc, 0x0777u);  // the addresses exchanged
            if (c.answer == SP_MSG_XUDTS) {
                EXPECT_EQ(d.hop, 12); // the network SAP's hop counter
            }
        }
        EXPECT_EQ(ssDefPoolFree(), free0);
        TearDown();
        SetUp();
    }
}

TEST_F(SpCl, NoUserForTheSsnAnswersARemoteOriginatorWithAnSsp)
{
    const struct {
        const char *name;
        U32 from;
        bool ssp;
    } cases[] = {{"from a remote node", kPeer, true}, {"from an own point code", 0x102, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        SpUDatEvnt ev = event(ssnAddr(kUser, 9), 0, 8); // no user of SSN 9
        ev.cgAddr = ssnAddr(c.from, 8);
        fromNet(SP_MSG_UDT, ev, {0x5A, 0x5A}, c.from, kUser);
        std::vector<Sent> s = sent();
        ASSERT_EQ(s.size(), c.ssp ? 2u : 1u);
        if (c.ssp) { // SSP about SSN 9 at the point code addressed, from its management
            Dec d = decode(s[0].msg);
            EXPECT_EQ(s[0].dpc, kPeer);
            EXPECT_EQ(s[0].opc, kUser);
            EXPECT_EQ(d.cd.ssn, 1);
            EXPECT_EQ(d.data, (Bytes{2, 9, 0x01, 0x01, 0}));
        }
        Dec r = decode(s.back().msg); // the message itself back, cause 4
        EXPECT_EQ(r.type, SP_MSG_UDTS);
        EXPECT_EQ(r.cause, 4);
        EXPECT_EQ(s.back().dpc, c.from);
        TearDown();
        SetUp();
    }
}

TEST_F(SpCl, RouteCongestionHoldsBackAUsersUnitData)
{
    const struct {
        const char *name;
        U8 level;
        size_t sent, notices;
        U32 rtnd, disc; // the SAP's outCongRtnd and outCongDisc
    } cases[] = {
        {"no congestion", 0, 1, 0, 0, 0},
        {"level 2: notice cause 2", 2, 0, 1, 1, 0},
        {"level 3: discarded", 3, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        SpRteCb *r = spFindRte(kPeer, 0);
        ASSERT_NE(r, nullptr);
        if (c.level != 0) {
            r->opc[0].status |= 0x02;
            r->opc[0].cLvl = c.level;
        }
        request(event(ssnAddr(kPeer, 8)), {1, 2});
        EXPECT_EQ(sent().size(), c.sent);
        std::vector<Ind> u = user();
        ASSERT_EQ(u.size(), c.notices);
        for (const Ind &i : u)
            EXPECT_EQ(i.cause, 2);
        EXPECT_EQ(spCb.sapList[0]->sts.c[SP_SSTS_OUTCONGRTND], c.rtnd);
        EXPECT_EQ(spCb.sapList[0]->sts.c[SP_SSTS_OUTCONGDISC], c.disc);
        TearDown();
        SetUp();
    }
}

TEST_F(SpCl, UnitDataTowardALostPointIsReturnedWithMtpFailure)
{
    const struct {
        const char *name;
        bool pointUp, ssnUp;
        size_t sent;
        U8 cause; // of the notice, 0: none
    } cases[] = {
        {"point and subsystem up", true, true, 1, 0},
        {"point paused: MTP failure", false, false, 0, 5},
        {"subsystem prohibited alone: subsystem failure", true, false, 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        SpRteCb *r = spFindRte(kPeer, 0);
        ASSERT_NE(r, nullptr);
        if (!c.pointUp) {
            Pst p = spCb.spInit.lmPst;
            SpLiSntStaInd(&p, 0, kPeer, kOwn, 1, 0); // MTP3's pause
            user();
        }
        if (!c.ssnUp)
            r->ssn[0].status &= U8(~0x01);
        request(event(ssnAddr(kPeer, 8), 0, 8), {1, 2});
        EXPECT_EQ(sent().size(), c.sent);
        std::vector<Ind> u = user();
        ASSERT_EQ(u.size(), c.cause != 0 ? 1u : 0u);
        if (c.cause != 0) {
            EXPECT_EQ(u[0].cause, c.cause);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(SpCl, ServiceMessagesBecomeNoticesOrAreRelayedTowardTheTranslatedPointCode)
{
    start();
    // a UDTS for the local user: notice with the return cause and the returned data
    SpUDatEvnt ev = event(ssnAddr(kUser, 8), 0, 3);
    ev.cgAddr = ssnAddr(kPeer, 8);
    fromNet(SP_MSG_UDTS, ev, {0x11, 0x22}, kPeer, kUser);
    std::vector<Ind> u = user();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].event, spui::SP_EV_STAIND);
    EXPECT_EQ(u[0].cause, 3);
    EXPECT_EQ(u[0].opc, kPeer);
    EXPECT_EQ(u[0].data, (Bytes{0x11, 0x22}));
    // a UDTS on global title for another node: toward kPeer, from the own point code it reached
    SpUDatEvnt gt = event(gtAddr(), 0, 1);
    gt.cgAddr = ssnAddr(0x0777, 8);
    fromNet(SP_MSG_UDTS, gt, {0x33, 0x33}, 0x0777, kOwn);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].dpc, kPeer);
    EXPECT_EQ(s[0].opc, kOwn);
    EXPECT_EQ(decode(s[0].msg).type, SP_MSG_UDTS);
    // a class-0 UDT relayed: it leaves from the point code it was addressed to
    gt.qos.retOpt = 0;
    fromNet(SP_MSG_UDT, gt, {0x44, 0x44}, 0x0777, kOwn);
    s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].opc, kOwn);
    EXPECT_EQ(s[0].dpc, kPeer);
}

TEST_F(SpCl, UnitDataForTheUserIsAnIndicationWithItsAddresses)
{
    start();
    SpUDatEvnt ev = event(ssnAddr(kUser, 8), 0, 0);
    ev.cgAddr = ssnAddr(kPeer, 8);
    fromNet(SP_MSG_UDT, ev, {1, 2, 3}, kPeer, kUser);
    std::vector<Ind> u = user();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].event, spui::SP_EV_UDATIND);
    EXPECT_EQ(u[0].opc, kPeer);
    EXPECT_EQ(u[0].ev.cdAddr.ssn, 8);
    EXPECT_EQ(u[0].ev.cgAddr.pc, kPeer);
    EXPECT_EQ(u[0].data, (Bytes{1, 2, 3}));
    // an unbound SAP is not served
    spCb.sapList[0]->sapStatus &= ~0x01;
    request(event(ssnAddr(kPeer, 8)), {1, 1});
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(user().empty());
    EXPECT_EQ(errors(19100), 1);
}

TEST_F(SpCl, TrafficIsQueuedWhileMtp3Restarts)
{
    const struct {
        const char *name;
        U16 thr, drain;
        int msgs;
        std::vector<size_t> passes; // records sent by the restart's end, then by each expiry
        size_t notices;
        U8 first; // the first data octet that leaves
    } cases[] = {
        {"queue of 3, four messages: the oldest dropped", 3, 8, 4, {3}, 0, 2},
        {"two per pass over five records", 8, 2, 5, {2, 2, 1}, 0, 1},
        {"no queue: notice cause 6", 0, 8, 2, {0}, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(3, 272, c.thr, c.drain);
        Pst p = spCb.spInit.lmPst;
        SpLiSntStaInd(&p, 0, 0, 0, 5, 0); // restart begins: held, and the guard
        SpNSapCb *n = spCb.nSapList[0];
        EXPECT_EQ(n->status & 0x86, 0x86);
        for (int i = 1; i <= c.msgs; i++)
            request(event(ssnAddr(kPeer, 8)), {U8(i), 0});
        EXPECT_TRUE(sent().empty());
        std::vector<Ind> u = user();
        EXPECT_EQ(u.size(), c.notices);
        for (const Ind &i : u)
            EXPECT_EQ(i.cause, 6);
        SpLiSntStaInd(&p, 0, 0, 0, 6, 0); // restart ends: the queue drains
        EXPECT_EQ(n->status & 0x82, 0);
        EXPECT_EQ(n->status & 0x04, 0x04); // the guard stays until the timer
        U8 next = c.first;
        for (size_t pass = 0; pass < c.passes.size(); pass++) {
            if (pass > 0)
                tick(SP_TQ_NSAP, spNSapCbTmrEvnt, 31); // defnSapTmr: 30 ticks
            std::vector<Sent> s = sent();
            ASSERT_EQ(s.size(), c.passes[pass]);
            for (const Sent &x : s)
                EXPECT_EQ(decode(x.msg).data, (Bytes{next++, 0}));
        }
        EXPECT_EQ(n->txQCnt, 0);
        if (c.passes.size() > 1) { // the drain waited for the guard's timer, which still ended
            EXPECT_EQ(n->status & 0x04, 0);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(SpCl, Mtp3StatusesAndFlowControl)
{
    start();
    Pst p = spCb.spInit.lmPst;
    SpNSapCb *n = spCb.nSapList[0];
    // the guard ends when the network SAP timer expires with event 2
    SpLiSntStaInd(&p, 0, 0, 0, 5, 0);
    tick(SP_TQ_NSAP, spNSapCbTmrEvnt, 5);
    EXPECT_EQ(n->status & 0x04, 0);
    // flow control 11 ends the holding without a drain, 12 with one
    request(event(ssnAddr(kPeer, 8)), {1, 1});
    SpLiSntFlcInd(&p, 0, 11);
    EXPECT_EQ(n->status & 0x02, 0);
    EXPECT_TRUE(sent().empty());
    n->status |= 0x02;
    SpLiSntFlcInd(&p, 0, 12);
    EXPECT_EQ(sent().size(), 1u);
    // unknown status and unknown network SAP are errors; nothing changes
    SpLiSntStaInd(&p, 0, 0, 0, 11, 0);
    EXPECT_EQ(errors(19108), 1);
    SpLiSntStaInd(&p, 1, 0, 0, 5, 0);
    EXPECT_EQ(errors(19107), 1);
    // the role: only from the initial state, and every bound user learns it
    spCb.runState = 0;
    answers();
    SpLiSntStaInd(&p, 0, 0, 0, 10, 0);
    EXPECT_EQ(spCb.runState, 3);
    std::vector<Answer> a;
    for (const Answer &x : answers())
        if (x.event == spui::SP_EV_RUNSTEIND)
            a.push_back(x);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].data[a[0].start + 3], 50);
    SpLiSntStaInd(&p, 0, 0, 0, 9, 0);
    EXPECT_EQ(spCb.runState, 3);
    // on a backup board a request with a return option is notice 11
    spCb.runState = 1;
    request(event(ssnAddr(kPeer, 8)), {1, 1});
    std::vector<Ind> u = user();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].cause, 11);
}

TEST_F(SpCl, ConnectionMessagesWithoutConnections)
{
    start();
    // a network SAP configured without connection references
    const U16 refs = spCb.nSapList[0]->nmbLr;
    spCb.nSapList[0]->nmbLr = 0;
    // RLSD dst 0x010203 src 0x040506 cause 3: answered with RLC dst 0x040506 src 0x010203
    Buffer *m = buf({0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x00});
    Pst p = spCb.spInit.lmPst;
    SpLiSntUDatInd(&p, 0, kPeer, kOwn, 0x83, 0, m);
    std::vector<Sent> s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].msg, (Bytes{0x05, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(s[0].dpc, kPeer);
    // CR: refused with cause 11 under memory congestion 2, or 1 on an odd activation, else 7 (no
    // connection block); in the restart guard discarded
    const struct {
        U32 level, ctr;
        bool guard;
        U8 cause; // 0: nothing
    } crs[] = {{0, 0, false, 7}, {1, 3, false, 11}, {1, 4, false, 7}, {2, 4, false, 11}, {0, 0, true, 0}};
    for (const auto &c : crs) {
        SCOPED_TRACE(testing::Message() << c.level << "/" << c.ctr << (c.guard ? " guard" : ""));
        spCb.memCongLevel = c.level;
        spCb.memCtr = c.ctr;
        spCb.nSapList[0]->status = U8(c.guard ? 0x05 : 0x01);
        SpLiSntUDatInd(&p, 0, kPeer, kOwn, 0x83, 0,
                       buf({0x01, 0x56, 0x34, 0x12, 0x02, 0x02, 0x00, 0x04, 0x43, 0x05, 0x00, 0x08}));
        s = sent();
        ASSERT_EQ(s.size(), c.cause != 0 ? 1u : 0u);
        if (c.cause != 0) {
            // CREF to the originator: destination reference 0x123456, the cause, the called address
            EXPECT_EQ(s[0].dpc, kPeer);
            EXPECT_EQ(s[0].opc, kOwn);
            EXPECT_EQ(s[0].prior, 1);
            EXPECT_EQ(s[0].msg, (Bytes{0x03, 0x56, 0x34, 0x12, c.cause, 0x01, 0x03, 0x04, 0x43, 0x05,
                                       0x00, 0x08, 0x00}));
        }
    }
    spCb.memCongLevel = 0;
    spCb.nSapList[0]->status = 0x01;
    // DT1: freed
    U32 free0 = ssDefPoolFree();
    SpLiSntUDatInd(&p, 0, kPeer, kOwn, 0x83, 0, buf({0x06, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0xAA}));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(ssDefPoolFree(), free0);
    spCb.nSapList[0]->nmbLr = refs;
}

TEST_F(SpCl, UnbindStateAndConnectionRequestsThroughTheTask)
{
    start();
    SpSapCb *sap = spCb.sapList[0];
    SpNSapCb *n = spCb.nSapList[0];
    auto post = [&](U8 event, const Bytes &fields) {
        Pst p = userPst();
        p.event = event;
        spActvTsk(&p, buf(fields));
    };
    ASSERT_EQ(cfg(rteImage(0x200, 0x01)), SCCP_SUCCESS); // the concerned point code of row 1
    request(event(gtAddr(), 1), {1, 1});                  // a class-1 flow of the user
    sent();
    ASSERT_EQ(spCb.scliCnt, 1);
    const struct {
        const char *name;
        U8 uStat;
        bool prohibited;
        int lmAlarms; // layer-manager status alarms 0x4801 / 0x4802 raised
        U32 error;
        U8 format;    // the management message to 0x200: 2 SSP, 1 SSA, 0 none
    } states[] = {
        {"out of service: its flows end", 3, true, 1, 0, 2},
        {"out of service again: nothing", 3, true, 0, 0, 0},
        {"in service", 4, false, 1, 0, 1},
        {"in service again: nothing", 4, false, 0, 0, 0},
        {"unknown status", 7, false, 0, 19118, 0},
    };
    for (const auto &c : states) {
        SCOPED_TRACE(c.name);
        clearAlarms();
        post(0xA6, {0x00, 0x00, 8, c.uStat});
        EXPECT_EQ((sap->sapStatus & 0x40) != 0, c.prohibited);
        EXPECT_EQ(alarms(0x4801) + alarms(0x4802), c.lmAlarms);
        if (c.error != 0) {
            EXPECT_EQ(errors(c.error), 1);
        }
        std::vector<Sent> s = sent();
        ASSERT_EQ(s.size(), c.format != 0 ? 1u : 0u);
        if (c.format != 0) {
            // from row 1's point code 0x102 to 0x200, SSN 1 to SSN 1: format, SSN 8, affected
            // point code 0x102 (14 bits, low octet first), multiplicity 1
            Dec d = decode(s[0].msg);
            EXPECT_EQ(s[0].dpc, 0x200u);
            EXPECT_EQ(d.cd.ssn, 1);
            EXPECT_EQ(d.cg.pc, 0x102u);
            EXPECT_EQ(d.data, (Bytes{c.format, 8, 0x02, 0x01, 1}));
        }
    }
    EXPECT_EQ(spCb.scliCnt, 0);
    // the memory congestion level reaches every bound user
    spLocalBroadcast(19, 0, 0, 0, 0, 2, 0);
    std::vector<Answer> cong = answers();
    ASSERT_EQ(cong.size(), 1u);
    EXPECT_EQ(cong[0].event, spui::SP_EV_CONGIND);
    EXPECT_EQ(cong[0].data[cong[0].start + 3], 19);
    EXPECT_EQ(cong[0].data[cong[0].start + 4], 2);
    answers();

    // connection requests: refused with a disconnect indication carrying the data back
    const struct {
        const char *name;
        U8 runState, pClass, reason;
    } cons[] = {
        {"no connection block", 2, 2, 7},
        {"class 0", 2, 0, 6},
        {"not active", 1, 3, 15},
    };
    const U16 refs = sap->nSap->nmbLr;
    sap->nSap->nmbLr = 0; // every reference in use
    for (const auto &c : cons) {
        SCOPED_TRACE(c.name);
        spCb.runState = c.runState;
        spui::SpConEvnt ev{};
        ev.type = 0;
        ev.conId.spId = 0;
        ev.conId.suInstId = 0x77;
        ev.qos.pClass = c.pClass;
        ev.t.req0.cdAddr = ssnAddr(kPeer, 8);
        ev.t.req0.cgAddr = ssnAddr(kUser, 8); // one of the SAP's own point codes
        Buffer *m = buf({0xC1, 0xC2});
        ASSERT_EQ(spui::cmPkSpConEvnt(&ev, m), ROK);
        Pst p = userPst();
        p.event = spui::SP_EV_CONREQ;
        spActvTsk(&p, m);
        std::vector<Answer> a = answers();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].event, spui::SP_EV_DISIND);
        Bytes c2(a[0].data.begin() + a[0].start, a[0].data.begin() + a[0].end);
        ASSERT_EQ(c2.size(), 19u); // event, connection id, no address, reason, originator, data
        EXPECT_EQ(be32(c2, 5), 0x77u);
        EXPECT_EQ(c2[15], c.reason);
        EXPECT_EQ(c2[17], 0xC1);
    }
    spCb.runState = 2;
    sap->nSap->nmbLr = refs;

    // unbind: once; a second one changes nothing
    const U8 count = n->nmbSaps;
    post(spui::SP_EV_UUBNDREQ, {0x00, 0x00, 0x00, 0x00});
    EXPECT_FALSE(sap->sapStatus & 0x01);
    EXPECT_EQ(n->nmbSaps, count - 1);
    std::vector<Sent> ssp = sent(); // the subsystem prohibited toward its concerned point code
    ASSERT_EQ(ssp.size(), 1u);
    EXPECT_EQ(decode(ssp[0].msg).data, (Bytes{2, 8, 0x02, 0x01, 1}));
    post(spui::SP_EV_UUBNDREQ, {0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(n->nmbSaps, count - 1);
    EXPECT_EQ(alarms(SS_AL_LOGERR, "not bound"), 1);
    // and an unbound user's unit data is not served
    request(event(ssnAddr(kPeer, 8)), {1, 1});
    EXPECT_TRUE(sent().empty());
}

TEST_F(SpCl, ArbitraryOctetsFromNetworkAndUserLoseNothing)
{
    start(4); // ITU92: segments and reassembly too
    U32 free0 = ssDefPoolFree();
    U32 x = 12345;
    auto rnd = [&]() { return x = x * 1103515245u + 12345u, U8(x >> 16); };
    const U8 types[] = {1, 4, 9, 10, 17, 18};
    for (int i = 0; i < 3000; i++) {
        Bytes b(rnd() % 64 + (i % 3 == 0 ? 200 : 0));
        for (U8 &o : b)
            o = rnd();
        if (!b.empty() && i % 4 != 0)
            b[0] = types[rnd() % 6];
        if (i % 2 == 0) {
            Pst p = spCb.spInit.lmPst;
            SpLiSntUDatInd(&p, 0, 0x0777, i % 5 == 0 ? kOwn : kUser, 0x83, 0, buf(b));
        } else { // a user's request: SAP 0, then whatever follows
            Pst p = userPst();
            p.event = spui::SP_EV_UDATREQ;
            b.insert(b.begin(), {0x00, 0x00});
            spActvTsk(&p, buf(b));
        }
        if (i % 50 == 0) {
            sent();
            answers();
            tick(SP_TQ_XUD, spXUdTmrEvnt, 4); // reassemblies in progress time out
        }
    }
    sent();
    answers();
    tick(SP_TQ_XUD, spXUdTmrEvnt, 4);
    EXPECT_EQ(ssDefPoolFree(), free0);
}

} // namespace
} // namespace sptest
