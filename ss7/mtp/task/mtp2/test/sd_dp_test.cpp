// Two links of one module crossed on the stand-in level 1: what link 0 sends on port 1 arrives
// at link 1 on port 2 and back. A test user binds both in packed form; the pump plays level 1
// (each frame confirmed, then delivered to the peer; on each tick the last LSSU or FISU is
// sent again, as an idle channel does, a FISU with the BSN and FSN of an MSU sent after it) and
// can lose chosen frames on the way.

#include "../sd_dpint.h"
#include "mtp2/sd_li.h"
#include "mtp2/sdt.h"
#include "mtp_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using namespace mtptest;

constexpr S16 kA = 0, kB = 1;

class Cross : public MtpTest {
protected:
    std::function<bool(S16 from, const Bytes &)> lose; // true: the frame is lost on the line
    Bytes last[2];
    // the board's level 1 filters a repeated FISU or LSSU: the ticks bring MTP2 nothing new
    bool filtered = false;
    size_t seen = 0; // posts already read by indications()

    // a fresh module for the next case of a table
    void again()
    {
        lose = nullptr;
        filtered = false;
        TearDown();
        rec = sstest::Recorder{};
        SetUp();
        seen = 0;
        last[0].clear();
        last[1].clear();
    }
    void up(U8 errType, U8 maxOuts = 4, U8 swtch = 2, U8 hsBits = 0)
    {
        start();
        mtp2RunState = EVTSDRUNSTANDALONE;
        for (S16 l : {kA, kB}) {
            SdMngmt m = linkCfg(l, static_cast<U8>(l + 1));
            SdSAPCfg &c = m.t.cfg.s.sap;
            c.errType = errType;
            c.maxOutsFrms = maxOuts;
            c.swtch = swtch;
            c.maxFrmLen = 272;
            c.hsBits = hsBits;
            c.sdN1 = 127;
            c.sdN2 = 4000;
            c.t7 = {1, 0, 20};
            c.t6 = {1, 0, 30};
            c.t10 = {1, 0, 50};
            ASSERT_EQ(cfg(m), 0);
            ASSERT_EQ(packed(prim(EVTSDTBNDREQ, l, l)), ROK);
        }
    }
    static SdtPrim prim(Event e, S16 id, S16 id2 = 0)
    {
        SdtPrim p = {};
        p.event = e;
        p.id = id;
        p.id2 = id2;
        return p;
    }
    // a request as a test user on the host posts it
    S16 packed(const SdtPrim &p, const Bytes &msu = {})
    {
        Buffer *m = suMsg(msu);
        sdtPack(&p, m);
        Pst pst;
        memset(&pst, 0, sizeof pst);
        pst.event = p.event;
        pst.srcEnt = 30;
        pst.dstEnt = ENTSD;
        return sdActvTskNew(&pst, m);
    }
    S16 con(S16 l, U8 status)
    {
        SdtPrim p = prim(EVTSDTCONREQ, l);
        p.status = status;
        return packed(p);
    }
    void msu(S16 l, U8 n)
    {
        ASSERT_EQ(packed(prim(EVTSDTDATREQ, l), {0x83, n, 0x10, 0x20}), ROK);
    }
    void releaseAll(SdSap *s)
    {
        Buffer *m = nullptr;
        while (SDequeueFirst(&m, &s->txQueue) == ROK && m != nullptr)
            SPutMsg(m);
    }
    Chan *chanOfLink(S16 l) { return mtp1().byPort(static_cast<UINT32>(l + 1)); }

    // level 1: every frame handed over is confirmed and reaches the peer (unless lost)
    void pump()
    {
        for (int round = 0; round < 10000 && !mtp1().sent.empty(); round++) {
            RXTXD *fr = mtp1().sent.front();
            mtp1().sent.erase(mtp1().sent.begin());
            S16 from = static_cast<S16>(fr->ifNum - 1);
            Bytes su(fr->pData, fr->pData + fr->length);
            bool repeat = (fr->protSpec.prot.ss7.flags & RXTXD_SS7_REPEAT) != 0 ||
                          (su.size() == 3 && (su[2] & 0x3F) == 0) ||
                          (su.size() == 6 && su[4] == 0 && (su[5] & 1) == 0);
            if (repeat)
                last[from] = su; // level 1 repeats flagged LSSUs and the last FISU
            else if (su.size() > 3 && last[from].size() == 3)
                std::copy(su.begin(), su.begin() + 2, last[from].begin()); // with the MSU's numbers
            Chan *c = chanOfLink(from);
            mtp1().ctl.txNotif(c, c->key, fr, 0);
            if (lose && lose(from, su))
                continue;
            deliver(static_cast<S16>(1 - from), su);
        }
    }
    void deliver(S16 to, const Bytes &su)
    {
        Chan *p = chanOfLink(to);
        mtp1().ctl.rxNotif(p, p->key, rxFrame(su), 0);
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; i++) {
            sdPrcTq();
            for (S16 l : {kA, kB})
                if (!filtered && !last[l].empty() && !(lose && lose(l, last[l])))
                    deliver(static_cast<S16>(1 - l), last[l]);
            pump();
        }
    }
    // the SDT indications posted since the last call, as "Event suId ..." lines
    std::vector<SdtPrim> indications(std::vector<Bytes> *msus = nullptr)
    {
        std::vector<SdtPrim> out;
        for (; seen < rec.posts.size(); seen++) {
            const sstest::Posted &p = rec.posts[seen];
            if (!sdtKnown(p.pst.event))
                continue;
            Buffer *m = suMsg(p.content);
            SdtPrim r;
            EXPECT_EQ(sdtUnpack(p.pst.event, m, &r), ROK);
            if (msus != nullptr && sdtHasMsu(p.pst.event))
                msus->push_back(sstest::content(m));
            SPutMsg(m);
            out.push_back(r);
        }
        return out;
    }
    int count(const std::vector<SdtPrim> &v, Event e, S16 id = -1)
    {
        int n = 0;
        for (const SdtPrim &p : v)
            n += p.event == e && (id < 0 || p.id == id);
        return n;
    }
    void align(U8 status = SDT_CON_L1_NORM)
    {
        ASSERT_EQ(con(kA, status), ROK);
        ASSERT_EQ(con(kB, status), ROK);
        pump();
        ticks(120);
        ASSERT_EQ(sdSapOf(kA)->llSt, SD_LS_INSERV);
        ASSERT_EQ(sdSapOf(kB)->llSt, SD_LS_INSERV);
        std::vector<SdtPrim> v = indications();
        EXPECT_EQ(count(v, EVTSDTCONCFM, kA), 1);
        EXPECT_EQ(count(v, EVTSDTCONCFM, kB), 1);
        EXPECT_EQ(count(v, EVTSDTDISCIND), 0);
    }
    // the MSUs delivered to link l's user, by their number octet
    std::vector<int> received(S16 l)
    {
        std::vector<int> got;
        std::vector<Bytes> msus;
        std::vector<SdtPrim> v = indications(&msus);
        size_t k = 0;
        for (const SdtPrim &p : v) {
            if (!sdtHasMsu(p.event))
                continue;
            const Bytes &b = msus[k++];
            if (p.event == EVTSDTDATIND && p.id == l && b.size() == 4)
                got.push_back(b[1]);
        }
        return got;
    }
};

std::vector<int> upTo(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; i++)
        v.push_back(i);
    return v;
}

// the tests' MSUs carry four octets: 7 octets in the basic format, 10 in the 12-bit one
bool isMsu(const Bytes &su) { return su.size() == 10 || (su.size() == 7 && su[2] == 4); }

// a fixed pseudo-random sequence: the same frames are lost on every run
bool oneInFive(int n)
{
    U32 x = static_cast<U32>(n) * 2654435761u + 12345u;
    x ^= x >> 13;
    return n > 0 && (x % 5) == 0;
}

TEST_F(Cross, AlignsWithNormalAndEmergencyProving)
{
    for (U8 status : {U8(SDT_CON_L1_NORM), U8(SDT_CON_L1_EMRG)}) {
        SCOPED_TRACE(status);
        up(0);
        align(status);
        EXPECT_TRUE(printed("Sent SIO"));
        EXPECT_TRUE(printed(status == SDT_CON_L1_EMRG ? "Sent SIE" : "Sent SIN"));
        again();
    }
}

// A link disabled at its MTP2 while in service, the far end failing and MTP3 trying it again
// and again, then the link enabled and connected by its MTP3: the two ends realign.
TEST_F(Cross, DisabledLinkEnabledAgainRealignsWithARetryingFarEnd)
{
    up(0);
    align();
    ASSERT_EQ(cntrl(kA, 2, 1), 0); // disable: its SIOS, then nothing from a disabled channel
    bool off = true;
    lose = [&](S16 from, const Bytes &) { return off && from == kA; };
    pump();
    last[kA].clear();
    deliver(kB, {0xFF, 0xFF, 0x01, SD_SIOS});
    ticks(5);
    EXPECT_EQ(sdSapOf(kB)->llSt, SD_LS_OOS);
    // each end's MTP3 connects again a while after each failure, as its T17 does
    int down[2] = {0, 0};
    bool mtp3A = false; // a's MTP3 waits for the enable
    auto retry = [&](int n) {
        for (int i = 0; i < n; i++) {
            for (S16 l : {kA, kB}) {
                bool oos = sdSapOf(l)->llSt == SD_LS_OOS || sdSapOf(l)->llSt == SD_LS_POWEROFF;
                down[l] = oos ? down[l] + 1 : 0;
                if (down[l] == 10 && (l == kB || mtp3A)) {
                    ASSERT_EQ(con(l, SDT_CON_L1_NORM), ROK);
                }
            }
            ticks(1);
        }
    };
    retry(200);
    ASSERT_EQ(cntrl(kA, 1, 1), 0); // enable
    off = false;
    mtp3A = true;
    down[kA] = 0;
    indications();
    retry(300);
    EXPECT_EQ(sdSapOf(kA)->llSt, SD_LS_INSERV);
    EXPECT_EQ(sdSapOf(kB)->llSt, SD_LS_INSERV);
}

struct LossCase {
    const char *what;
    U8 errType;
    U8 hsBits;
    std::function<bool(int nth)> drop; // by the MSU's place among link 0's MSU frames
};

TEST_F(Cross, MsusBothWaysOnceAndInOrderUnderLoss)
{
    const LossCase cases[] = {
        {"basic, no loss", 0, 0, [](int) { return false; }},
        {"basic, one MSU in five lost at random", 0, 0, oneInFive},
        {"basic, a burst lost", 0, 0, [](int n) { return n >= 4 && n <= 7; }},
        {"basic 12-bit, one MSU in five lost at random", 0, 2, oneInFive},
        {"cyclic, no loss", 1, 0, [](int) { return false; }},
        {"cyclic, one MSU in five lost at random", 1, 0, oneInFive},
        {"cyclic 12-bit, one MSU in five lost at random", 1, 2, oneInFive},
    };
    for (const LossCase &c : cases) {
        SCOPED_TRACE(c.what);
        up(c.errType, 4, 2, c.hsBits);
        align();
        int nth = 0;
        lose = [&](S16 from, const Bytes &su) {
            return from == kA && isMsu(su) && c.drop(nth++);
        };
        for (U8 i = 1; i <= 20; i++) {
            msu(kA, i);
            msu(kB, i);
        }
        pump();
        ticks(40);
        std::vector<SdtPrim> v = indications();
        seen = 0;
        EXPECT_EQ(received(kB), upTo(20));
        seen = 0;
        EXPECT_EQ(received(kA), upTo(20));
        EXPECT_EQ(count(v, EVTSDTDISCIND), 0);
        EXPECT_EQ(sdSapOf(kA)->llSt, SD_LS_INSERV);
        bool lossy = false;
        for (int i = 0; i < 20; i++)
            lossy |= c.drop(i);
        if (c.errType == 0 && lossy) {
            EXPECT_GT(sdSapOf(kA)->sts.slNegAck, 0u); // link 1 asked for the lost ones again
        }
        if (c.errType == 0 && !lossy) {
            EXPECT_EQ(sdSapOf(kA)->sts.nRetrans, 0u);
        }
        if (c.errType == 1) {
            EXPECT_GT(sdSapOf(kA)->sts.nRetrans, 20u); // cyclic: sent again without being asked
        }
        lose = nullptr;
        again();
    }
}

// MSUs one at a time in one direction: the FISU level 1 repeats after each carries its FSN, and
// the far end asks for nothing again. A FISU with an older FSN (what level 1 repeated when it
// kept the FISU from before the MSU) reads as an MSU lost and is answered with a negative
// acknowledgement, as libss7 answers it too.
TEST_F(Cross, RepeatedFisuAfterAnMsuAsksForNothingAndAnOlderOneForRetransmission)
{
    up(0);
    align();
    SdSap *a = sdSapOf(kA), *b = sdSapOf(kB);
    for (U8 i = 1; i <= 10; i++) {
        msu(kA, i);
        pump();
        ticks(3);
        ASSERT_EQ(last[kA].size(), 3u);
        EXPECT_EQ(last[kA][1] & 0x7F, i - 1) << "after MSU " << int(i);
    }
    seen = 0;
    EXPECT_EQ(received(kB), upTo(10));
    EXPECT_EQ(a->sts.slNegAck, 0u);
    EXPECT_EQ(a->sts.nRetrans, 0u);
    // the FISU from before the last MSU: B inverts its BIB, A sends that MSU again
    Bool bib = b->bib;
    Bytes old = last[kA];
    old[1] = static_cast<U8>((old[1] & 0x80) | 8);
    deliver(kB, old);
    pump();
    EXPECT_NE(b->bib, bib);
    ticks(3);
    EXPECT_EQ(a->sts.slNegAck, 1u);
    EXPECT_EQ(a->sts.nRetrans, 0u); // MSU 10 was acknowledged: nothing to send again
    EXPECT_TRUE(received(kB).empty());
    EXPECT_EQ(a->llSt, SD_LS_INSERV);
}

// A negative acknowledgement inverts the FIB, and the MSUs sent again carry the new FIB: the far
// end drops MSUs with the old one as sent before it asked, so retransmissions with it would
// never be taken.
TEST_F(Cross, RetransmittedMsusCarryTheInvertedFib)
{
    up(0);
    align();
    struct Sent {
        int fsn;
        bool fib;
    };
    std::vector<Sent> sent;
    lose = [&](S16 from, const Bytes &su) {
        if (from != kA || !isMsu(su))
            return false;
        sent.push_back({su[1] & 0x7F, (su[1] & 0x80) != 0});
        return sent.size() == 2; // the first transmission of the second MSU
    };
    for (U8 i = 1; i <= 4; i++)
        msu(kA, i);
    pump();
    ticks(10);
    seen = 0;
    EXPECT_EQ(received(kB), upTo(4));
    SdSap *a = sdSapOf(kA);
    EXPECT_EQ(a->sts.slNegAck, 1u);
    ASSERT_GE(sent.size(), 7u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(sent[i].fsn, int(i));
        EXPECT_TRUE(sent[i].fib);
    }
    // what went again, from the lost one on, with the FIB inverted
    bool seenAgain = false;
    for (size_t i = 4; i < sent.size(); i++) {
        seenAgain |= sent[i].fsn == 1;
        if (seenAgain) {
            EXPECT_FALSE(sent[i].fib) << "FSN " << sent[i].fsn;
        }
    }
    EXPECT_TRUE(seenAgain);
    EXPECT_EQ(a->llSt, SD_LS_INSERV);
}

TEST_F(Cross, RetrievalReturnsWhatTheReceiverDidNotTake)
{
    up(0);
    align();
    // link 1 takes MSUs 1-5 and loses everything after
    int nth = 0;
    lose = [&](S16 from, const Bytes &su) { return from == kA && isMsu(su) && ++nth > 5; };
    for (U8 i = 1; i <= 9; i++)
        msu(kA, i);
    pump();
    seen = 0;
    EXPECT_EQ(received(kB), upTo(5));
    ASSERT_EQ(packed(prim(EVTSDTDISCREQ, kA)), ROK);
    ASSERT_EQ(packed(prim(EVTSDTDISCREQ, kB)), ROK);
    SdtPrim bsnt = prim(EVTSDTSTAREQ, kB);
    bsnt.action = SDT_STAREQ_BSNT;
    ASSERT_EQ(packed(bsnt), ROK);
    std::vector<SdtPrim> v = indications();
    U32 fsn = 0xFFFF;
    for (const SdtPrim &p : v)
        if (p.event == EVTSDTSTACFM && p.id == kB && p.action == SDT_STAREQ_BSNT)
            fsn = p.sta;
    ASSERT_EQ(fsn, 4u); // FSNs from 0: MSU 5 had FSN 4
    SdtPrim ret = prim(EVTSDTSTAREQ, kA);
    ret.action = SDT_STAREQ_RETRIEVE;
    ret.sta = fsn;
    ASSERT_EQ(packed(ret), ROK);
    std::vector<Bytes> msus;
    v = indications(&msus);
    std::vector<int> back;
    std::vector<U8> last;
    size_t k = 0;
    for (const SdtPrim &p : v)
        if (p.event == EVTSDTDATCFM && p.id == kA) {
            back.push_back(msus[k++][1]);
            last.push_back(p.status);
        }
    EXPECT_EQ(back, (std::vector<int>{6, 7, 8, 9}));
    EXPECT_EQ(last, (std::vector<U8>{0, 0, 0, 1}));
    // nothing left: action 3 only
    ASSERT_EQ(packed(ret), ROK);
    v = indications();
    EXPECT_EQ(count(v, EVTSDTDATCFM), 0);
    ASSERT_EQ(count(v, EVTSDTSTACFM, kA), 1);
    EXPECT_EQ(v.back().action, SDT_STAREQ_FLUSH);
    lose = nullptr;
}

TEST_F(Cross, LossOnTheReturnPathGivesT7)
{
    up(0);
    align();
    lose = [](S16 from, const Bytes &) { return from == kB; };
    msu(kA, 1);
    pump();
    ticks(30);
    std::vector<SdtPrim> v = indications();
    bool t7 = false;
    for (const SdtPrim &p : v)
        t7 |= p.event == EVTSDTDISCIND && p.id == kA && p.reason == SDT_DISC_T7;
    EXPECT_TRUE(t7);
    EXPECT_EQ(sdSapOf(kA)->sts.slFailAck, 1u);
    lose = nullptr;
}

TEST_F(Cross, HeldMsusMakeTheReceiverSendSibUntilT6FailsTheSender)
{
    for (U8 errType : {0, 1}) {
    SCOPED_TRACE(errType ? "preventive cyclic" : "basic");
    up(errType);
    align();
    SdSap *b = sdSapOf(kB);
    b->cfg.sapThresh = 2;
    b->cfg.t5 = {1, 0, 2};
    SdtPrim flc = prim(EVTSDTFLCREQ, kB);
    flc.level = 1;
    ASSERT_EQ(packed(flc), ROK);
    for (U8 i = 1; i <= 4; i++)
        msu(kA, i);
    pump();
    EXPECT_EQ(b->ccSt, SD_CC_BUSY);
    EXPECT_TRUE(received(kB).empty()); // held for the user
    ticks(40);
    std::vector<SdtPrim> v = indications();
    bool t6 = false;
    for (const SdtPrim &p : v)
        t6 |= p.event == EVTSDTDISCIND && p.id == kA && p.reason == SDT_DISC_T6;
    EXPECT_TRUE(t6);
    EXPECT_GT(b->sts.slFailCong, 0u);
    EXPECT_TRUE(printed("MTP2 Timer 6 Expired!"));
    again();
    }
}

TEST_F(Cross, CongestionEndsWhenTheUserTakesItsMsus)
{
    up(0);
    align();
    SdSap *b = sdSapOf(kB);
    b->cfg.sapThresh = 2;
    b->cfg.t5 = {1, 0, 2};
    SdtPrim flc = prim(EVTSDTFLCREQ, kB);
    flc.level = 1;
    ASSERT_EQ(packed(flc), ROK);
    for (U8 i = 1; i <= 4; i++)
        msu(kA, i);
    pump();
    ticks(5);
    flc.level = 0;
    ASSERT_EQ(packed(flc), ROK);
    pump();
    ticks(40);
    seen = 0;
    EXPECT_EQ(received(kB), upTo(4));
    EXPECT_EQ(b->ccSt, SD_ST_IDLE);
    EXPECT_EQ(sdSapOf(kA)->llSt, SD_LS_INSERV);
    EXPECT_EQ(sdQLen(&sdSapOf(kA)->rtbQueue), 0);
}

TEST_F(Cross, ProcessorOutageBothWays)
{
    up(0);
    align();
    SdtPrim lpo = prim(EVTSDTSTAREQ, kA);
    lpo.action = SDT_STAREQ_ORDER;
    lpo.sta = SDT_STA_LPO;
    ASSERT_EQ(packed(lpo), ROK);
    pump();
    ticks(3);
    std::vector<SdtPrim> v = indications();
    bool cfm = false, rpo = false;
    for (const SdtPrim &p : v) {
        cfm |= p.event == EVTSDTSTACFM && p.id == kA && p.action == 0 && p.sta == 0;
        rpo |= p.event == EVTSDTSTAIND && p.id == kB && p.status == SDT_IND_RPO;
    }
    EXPECT_TRUE(cfm);
    EXPECT_TRUE(rpo); // link 1's user hears of the far processor's outage
    EXPECT_EQ(count(v, EVTSDTDISCIND), 0);
    lpo.sta = SDT_STA_LPR;
    ASSERT_EQ(packed(lpo), ROK);
    pump();
    ticks(3);
    v = indications();
    bool rpr = false;
    for (const SdtPrim &p : v)
        rpr |= p.event == EVTSDTSTAIND && p.id == kB && p.status == SDT_IND_RPR;
    EXPECT_TRUE(rpr);
    // the ITU variant resumes when both users say continue (after their changeback)
    for (S16 l : {kA, kB}) {
        SdtPrim cont = prim(EVTSDTSTAREQ, l);
        cont.sta = SDT_STA_CONTINUE;
        ASSERT_EQ(packed(cont), ROK);
    }
    pump();
    ticks(3);
    EXPECT_EQ(sdSapOf(kA)->llSt, SD_LS_INSERV);
    EXPECT_EQ(sdSapOf(kB)->llSt, SD_LS_INSERV);
    msu(kA, 1);
    msu(kB, 2);
    pump();
    ticks(3);
    std::vector<Bytes> msus;
    v = indications(&msus);
    EXPECT_EQ(count(v, EVTSDTDATIND, kA), 1);
    EXPECT_EQ(count(v, EVTSDTDATIND, kB), 1);
}

TEST_F(Cross, SdtRequestEdgeCases)
{
    up(0);
    // a connection with status 1 while level 1 is disconnected is refused
    EXPECT_EQ(con(kA, SDT_CON_EMRG), RFAILED);
    EXPECT_TRUE(logged(13008));
    // FlcReq with action 1 is answered before it is refused
    SdtPrim flc = prim(EVTSDTFLCREQ, kA);
    flc.action = 1;
    EXPECT_EQ(packed(flc), RFAILED);
    std::vector<SdtPrim> v = indications();
    EXPECT_EQ(count(v, EVTSDTFLCCFM, kA), 1);
    EXPECT_TRUE(logged(13013));
    // StaReq action 0 status 4 outside the ITU variant does nothing
    sdSapOf(kB)->cfg.swtch = 1;
    SdtPrim sta = prim(EVTSDTSTAREQ, kB);
    sta.sta = SDT_STA_FLUSH;
    EXPECT_EQ(packed(sta), ROK);
    sta.sta = 6;
    EXPECT_EQ(packed(sta), RFAILED);
    EXPECT_TRUE(logged(13015));
    sta.action = 9;
    EXPECT_EQ(packed(sta), RFAILED);
    EXPECT_TRUE(logged(13016));
    // a second bind from the same user only confirms again
    EXPECT_EQ(packed(prim(EVTSDTBNDREQ, kA, kA)), ROK);
    v = indications();
    EXPECT_EQ(count(v, EVTSDTBNDCFM, kA), 1);
    // an unbind with reason 0 suspends MTP3 access: indications stop, T10 runs
    SdtPrim ub = prim(EVTSDTUBNDREQ, kA);
    EXPECT_EQ(packed(ub), ROK);
    v = indications();
    EXPECT_EQ(count(v, EVTSDTUBNDCFM, kA), 1);
    EXPECT_EQ(sdSapOf(kA)->mtp3Acc, 2);
    EXPECT_GT(sdSapOf(kA)->timers[SD_TMR_T10], 0);
    EXPECT_EQ(con(kA, SDT_CON_L1_NORM), RFAILED);
    EXPECT_EQ(packed(prim(EVTSDTBNDREQ, kA, kA)), ROK);
    EXPECT_EQ(sdSapOf(kA)->timers[SD_TMR_T10], 0);
    v = indications();
    EXPECT_EQ(count(v, EVTSDTBNDCFM, kA), 1);
    // a link number outside the table
    EXPECT_EQ(con(77, SDT_CON_L1_NORM), 30);
}

// A short packed request is released as an unpacking failure numbered by the field it stops at,
// 13299 when it stops in the spare octets.
TEST_F(Cross, ShortPackedRequestsNameTheFieldTheyStopAt)
{
    struct Case {
        Event event;
        Bytes wire;
        ErrCode num;
    };
    const Case cases[] = {
        {EVTSDTBNDREQ, {}, 13189},
        {EVTSDTBNDREQ, {0, 1, 0, 0, 0}, 13190},
        {EVTSDTUBNDREQ, {0, 1, 0, 0, 0}, 13192},
        {EVTSDTCONREQ, {0}, 13193},
        {EVTSDTCONREQ, {0, 1}, 13299},
        {EVTSDTCONREQ, {0, 1, 0}, 13299},
        {EVTSDTCONREQ, {0, 1, 0, 0}, 13194},
        {EVTSDTDISCREQ, {0, 1, 0, 0, 0}, 13196},
        {EVTSDTDISCRSP, {1}, 13197},
        {EVTSDTDATREQ, {0}, 13198},
        {EVTSDTFLCREQ, {0, 1, 0, 0, 0}, 13200},
        {EVTSDTFLCREQ, {0, 1, 0, 0, 0, 0}, 13201},
        {EVTSDTFLCRSP, {0, 1, 0, 0, 0, 0}, 13204},
        {EVTSDTSTAREQ, {0, 1, 0, 0}, 13206},
        {EVTSDTSTAREQ, {0, 1, 0, 0, 0, 1, 0, 0, 0}, 13207},
        {EVTSDTSTARSP, {0, 1, 0, 0, 0, 0, 0}, 13209},
    };
    up(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(sdtName(c.event)) + " of " + std::to_string(c.wire.size()));
        rec.logged.clear();
        Pst pst;
        memset(&pst, 0, sizeof pst);
        pst.event = c.event;
        EXPECT_EQ(sdActvTskNew(&pst, suMsg(c.wire)), RFAILED);
        ASSERT_EQ(rec.logged.size(), 1u);
        EXPECT_EQ(rec.logged[0].code, c.num);
        EXPECT_NE(rec.logged[0].desc.find("Unpacking failure"), std::string::npos);
    }
}

// An indication or confirmation that cannot be packed names its primitive.
TEST_F(Cross, PackingFailuresNameThePrimitive)
{
    struct Case {
        const char *name;
        void (*send)(SdSap *);
        ErrCode num;
    };
    const Case cases[] = {
        {"ConCfm", [](SdSap *s) { sdUiConCfm(s); }, 13154},
        {"DiscInd", [](SdSap *s) { sdUiDiscInd(s, 2); }, 13156},
        {"FlcInd", [](SdSap *s) { sdUiFlcInd(s, 1); }, 13160},
        {"StaCfm", [](SdSap *s) { sdUiStaCfm(s, 1, 7); }, 13161},
        {"StaInd", [](SdSap *s) { sdUiStaInd(s, SDT_IND_RPR, 0); }, 13162},
    };
    up(0);
    SdSap *a = sdSapOf(kA);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec.logged.clear();
        size_t before = rec.posts.size();
        defPrefix = 0; // no room in front of a new message: the fields cannot go in
        c.send(a);
        defPrefix = SS_DEF_PREFIX;
        EXPECT_EQ(rec.posts.size(), before);
        EXPECT_TRUE(logged(c.num));
    }
}

TEST_F(Cross, IndicationsWithSelectorOneAreNotSent)
{
    up(0);
    SdSap *a = sdSapOf(kA);
    a->sdBndDl.selector = 1;
    size_t before = rec.posts.size();
    sdUiConCfm(a);
    sdUiStaInd(a, SDT_IND_RPR, 0);
    EXPECT_EQ(rec.posts.size(), before);
}

// The SIOS of a link taken out of service goes to level 1 at once, whatever took it out, and
// stays the unit level 1 repeats: the far end, whose repeated FISUs level 1 filters, sends
// nothing new that would carry it, and fails on it (its received status).
TEST_F(Cross, LinkTakenOutOfServiceSendsItsSiosAtOnce)
{
    struct OutCase {
        const char *what;
        std::function<void()> take;
    };
    const OutCase cases[] = {
        {"its user disconnects", [&] { ASSERT_EQ(packed(prim(EVTSDTDISCREQ, kA)), ROK); }},
        {"T7 on a silent return path",
         [&] {
             lose = [](S16 from, const Bytes &) { return from == kB; };
             msu(kA, 1);
             pump();
             ticks(25);
         }},
        {"level 1's SUERM",
         [&] {
             Pst p{};
             ASSERT_EQ(SdLiMacStaInd(&p, kA, 6, 0), ROK);
         }},
    };
    for (const OutCase &k : cases) {
        SCOPED_TRACE(k.what);
        up(0);
        align();
        filtered = true;
        k.take();
        pump();
        ticks(3);
        EXPECT_NE(sdSapOf(kA)->llSt, SD_LS_INSERV);
        // what level 1 repeats while the link is out of service
        EXPECT_TRUE(last[kA].size() == 4 && last[kA][3] == SD_SIOS) << last[kA].size();
        EXPECT_EQ(sdSapOf(kB)->llSt, SD_LS_OOS);
        std::vector<SdtPrim> v = indications();
        bool rx = false;
        for (const SdtPrim &p : v)
            rx |= p.event == EVTSDTDISCIND && p.id == kB && p.reason == SDT_DISC_RXSTAT;
        EXPECT_TRUE(rx);
        // a tick later the SIOS is still the unit repeated
        ticks(2);
        EXPECT_TRUE(last[kA].size() == 4 && last[kA][3] == SD_SIOS) << last[kA].size();
        again();
    }
}

// A link stopped together with its level 1 (the manager's disable, its user's disconnect with
// level 1, its user's removal): level 1 goes off only once the SIOS has left it, so the far end
// (whose level 1 filters repeats) still takes its link down.
TEST_F(Cross, LevelOneGoesOffOnlyAfterTheSiosHasLeft)
{
    struct OffCase {
        const char *what;
        std::function<void()> stop;
        bool unbound;
    };
    const OffCase cases[] = {
        {"disabled by the manager", [&] { ASSERT_EQ(cntrl(kA, 2, 1), 0); }, true},
        {"disconnected with level 1",
         [&] {
             SdtPrim p = prim(EVTSDTDISCREQ, kA);
             p.reason = SDT_DISC_L1;
             ASSERT_EQ(packed(p), ROK);
         },
         false},
        {"removed",
         [&] {
             SdtPrim p = prim(EVTSDTUBNDREQ, kA);
             p.reason = SDT_UBND_REMOVE;
             ASSERT_EQ(packed(p), ROK);
         },
         true},
    };
    auto called = [](size_t from, const std::string &what) {
        const std::vector<std::string> &c = mtp1().calls;
        return std::find(c.begin() + static_cast<std::ptrdiff_t>(from), c.end(), what) != c.end();
    };
    for (const OffCase &k : cases) {
        SCOPED_TRACE(k.what);
        up(0);
        align();
        filtered = true;
        msu(kA, 1); // a frame ahead of the SIOS at level 1
        size_t at = mtp1().calls.size();
        k.stop();
        ASSERT_GE(mtp1().sent.size(), 2u);
        const RXTXD *sios = mtp1().sent.back();
        EXPECT_EQ(sios->ifNum, 1u);
        ASSERT_EQ(sios->length, 4u);
        EXPECT_EQ(sios->pData[3], SD_SIOS);
        EXPECT_FALSE(called(at, "disable"));
        sdPrcTq(); // level 1 has not given the MSU ahead back yet: it stays on
        EXPECT_FALSE(called(at, "disable"));
        pump();
        EXPECT_EQ(sdSapOf(kB)->llSt, SD_LS_OOS);
        sdPrcTq(); // the SIOS goes on for a tick
        EXPECT_FALSE(called(at, "disable"));
        ticks(3);
        EXPECT_TRUE(called(at, "disable"));
        EXPECT_EQ(called(at, "destroy"), k.unbound);
        EXPECT_EQ(chanOfLink(kA)->state, 1);
        bool rx = false;
        for (const SdtPrim &p : indications())
            rx |= p.event == EVTSDTDISCIND && p.id == kB && p.reason == SDT_DISC_RXSTAT;
        EXPECT_TRUE(rx);
        again();
    }
}

TEST_F(Cross, DiscIndRepeatsOnT13UntilDiscRsp)
{
    up(0);
    align();
    sdSapOf(kB)->cfg.t13 = {1, 0, 3};
    ASSERT_EQ(packed(prim(EVTSDTDISCREQ, kA)), ROK); // link 1 sees SIOS and fails
    pump();
    ticks(7);
    std::vector<SdtPrim> v = indications();
    int n = count(v, EVTSDTDISCIND, kB);
    EXPECT_GE(n, 2);
    for (const SdtPrim &p : v)
        if (p.event == EVTSDTDISCIND) {
            EXPECT_EQ(p.reason, SDT_DISC_RXSTAT); // the far end's SIOS
        }
    // while MTP3 access is suspended the answer is refused and the repetition goes on
    ASSERT_EQ(packed(prim(EVTSDTUBNDREQ, kB)), ROK);
    EXPECT_EQ(packed(prim(EVTSDTDISCRSP, kB)), RFAILED);
    EXPECT_GT(sdSapOf(kB)->timers[SD_TMR_T13], 0);
    ASSERT_EQ(packed(prim(EVTSDTBNDREQ, kB, kB)), ROK);
    indications();
    ASSERT_EQ(packed(prim(EVTSDTDISCRSP, kB)), ROK);
    EXPECT_EQ(sdSapOf(kB)->timers[SD_TMR_T13], 0);
    ticks(30);
    v = indications();
    EXPECT_EQ(count(v, EVTSDTDISCIND, kB), 0);
}

struct AbnCase {
    const char *what;
    S16 swtch;
    std::vector<bool> normal; // the FISUs link 0 receives, in order
    bool fails;
};

TEST_F(Cross, AbnormalBsnsFailTheLinkOnlyWhenCloseTogether)
{
    const AbnCase cases[] = {
        {"one normal frame between", 2, {false, true, false}, true},
        {"two normal frames between", 2, {false, true, true, false}, false},
        {"switch 8 never fails on them", 8, {false, false, false}, false},
    };
    for (const AbnCase &c : cases) {
        SCOPED_TRACE(c.what);
        up(0, 4, static_cast<U8>(c.swtch));
        align();
        lose = [](S16, const Bytes &) { return true; };
        pump();
        for (bool ok : c.normal)
            deliver(kA, ok ? Bytes{0xFF, 0xFF, 0} : Bytes{0x85, 0xFF, 0});
        std::vector<SdtPrim> v = indications();
        bool failed = false;
        for (const SdtPrim &p : v)
            failed |= p.event == EVTSDTDISCIND && p.id == kA && p.reason == SDT_DISC_ABNBSN;
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(sdSapOf(kA)->sts.slFailAb,
                  static_cast<U32>(std::count(c.normal.begin(), c.normal.end(), false)));
        again();
    }
}

TEST_F(Cross, MsuAcknowledgedBeforeItsConfirmationNeverEntersTheBuffer)
{
    up(0);
    align();
    lose = [](S16, const Bytes &) { return true; };
    pump();
    msu(kA, 1);
    SdSap *a = sdSapOf(kA);
    ASSERT_EQ(a->psOutsFrm, 1);
    deliver(kA, {0x80, 0xFF, 0}); // BSN 0: the MSU is acknowledged while level 1 holds it
    EXPECT_EQ(a->fsnf, 1);
    pump();
    EXPECT_EQ(sdQLen(&a->rtbQueue), 0);
    EXPECT_EQ(a->sts.hiRtbCnt, 0);
}

TEST_F(Cross, SwitchEightHoldsMsusBeyondThirtyNineUnacknowledged)
{
    up(0, 4, 8);
    align();
    lose = [](S16 from, const Bytes &) { return from == kB; }; // no acknowledgement
    for (U8 i = 1; i <= 45; i++) {
        msu(kA, i);
        pump();
    }
    SdSap *a = sdSapOf(kA);
    EXPECT_EQ(a->fsnl, 38); // 39 unacknowledged (FSNs 0 to 38); the 40th waits
    EXPECT_EQ(sdQLen(&a->txQueue), 6);
    releaseAll(a);
}

TEST_F(Cross, LevelOneBufferStateGoesToTheUser)
{
    up(0);
    align();
    Pst pst;
    memset(&pst, 0, sizeof pst);
    ASSERT_EQ(SdLiMacStaInd(&pst, kA, 9, 2), ROK);
    std::vector<SdtPrim> v = indications();
    bool seen2 = false;
    for (const SdtPrim &p : v)
        seen2 |= p.event == EVTSDTSTAIND && p.id == kA && p.status == 2 && p.value == 2;
    EXPECT_TRUE(seen2);
    EXPECT_NE(sdSapOf(kA)->ccSt, SD_CC_BUSY);
    // short of buffers in service: SIB to the far end, acknowledgements held, until level 1
    // has buffers again
    filtered = true;
    SdSap *a = sdSapOf(kA);
    a->cfg.t5 = {1, 0, 2};
    ASSERT_EQ(SdLiMacStaInd(&pst, kA, 9, 1), ROK);
    EXPECT_EQ(a->ccSt, SD_CC_BUSY);
    EXPECT_TRUE(a->ackHeld);
    EXPECT_GT(a->timers[SD_TMR_T5], 0);
    ASSERT_FALSE(mtp1().sent.empty());
    const RXTXD *sib = mtp1().sent.back();
    ASSERT_EQ(sib->length, 4u);
    EXPECT_EQ(sib->pData[3], SD_SIB);
    ASSERT_EQ(SdLiMacStaInd(&pst, kA, 9, 0), ROK);
    EXPECT_NE(a->ccSt, SD_CC_BUSY);
    EXPECT_FALSE(a->ackHeld);
}

TEST_F(Cross, FramesLevelOneGivesBackReturnInFsnOrderAndGoAgain)
{
    up(0);
    align();
    lose = [](S16, const Bytes &) { return true; };
    pump();
    lose = nullptr;
    for (U8 i = 1; i <= 3; i++)
        msu(kA, i);
    // level 1 aborts all three (the forced full ring): each goes again, in FSN order
    std::vector<RXTXD *> held = mtp1().sent;
    mtp1().sent.clear();
    Chan *c = chanOfLink(kA);
    for (RXTXD *f : held)
        mtp1().ctl.txNotif(c, c->key, f, 0x17000016);
    SdSap *a = sdSapOf(kA);
    EXPECT_EQ(a->cntMaDrop, 3);
    EXPECT_EQ(a->sts.nRetrans, 3u);
    std::vector<int> fsns;
    for (RXTXD *f : mtp1().sent)
        if (f->length == 7)
            fsns.push_back(f->pData[1] & 0x7F);
    EXPECT_EQ(fsns, (std::vector<int>{0, 1, 2}));
    // the next frame from the far end shows the gap: all three go again
    pump();
    ticks(10);
    seen = 0;
    EXPECT_EQ(received(kB), upTo(3));
}

// Level 1 with a ring of four frames against maxOutsFrms 127, a burst of 30 MSUs: the fifth
// frame is refused and waits first in line, the ring keeps what it took (no abort), and the
// other MSUs stay in txQueue, where the user sees the congestion levels rise, until the ring
// gives frames back. Every MSU arrives once and in order, none sent twice, and the levels fall
// back to 0.
TEST_F(Cross, AFullLevelOneRingHoldsTheRestInTheTransmitQueue)
{
    for (U8 errType : {0, 1}) {
        SCOPED_TRACE(errType ? "preventive cyclic" : "basic");
        up(errType, 127);
        align();
        SdSap *a = sdSapOf(kA);
        a->cfg.txqThresh1 = 10, a->cfg.txqThresh1Abate = 5;
        a->cfg.txqThresh2 = 20, a->cfg.txqThresh2Abate = 15;
        mtp1().ring = 4;
        mtp1().abortGivesBack = true;
        size_t at = mtp1().calls.size();
        for (U8 i = 1; i <= 30; i++)
            msu(kA, i);
        EXPECT_EQ(a->psOutsFrm, 4);
        EXPECT_EQ(sdQLen(&a->lTxQueue), 1);
        EXPECT_EQ(sdQLen(&a->txQueue), 25);
        EXPECT_EQ(a->cntMaDrop, 1);
        EXPECT_EQ(a->downFlcLevel, 2);
        if (errType == 0) {
            EXPECT_EQ(a->sts.nRetrans, 0u);
        }
        pump();
        ticks(20);
        const std::vector<std::string> &c = mtp1().calls;
        EXPECT_EQ(std::find(c.begin() + static_cast<std::ptrdiff_t>(at), c.end(), "txabort"),
                  c.end());
        if (errType == 0) {
            EXPECT_EQ(a->sts.nRetrans, 0u); // none went twice
        }
        std::vector<Bytes> msus;
        std::vector<int> got, levels;
        size_t k = 0;
        seen = 0;
        for (const SdtPrim &p : indications(&msus)) {
            if (p.event == EVTSDTFLCIND && p.id == kA)
                levels.push_back(p.level);
            if (!sdtHasMsu(p.event))
                continue;
            const Bytes &b = msus[k++];
            if (p.event == EVTSDTDATIND && p.id == kB && b.size() == 4)
                got.push_back(b[1]);
        }
        EXPECT_EQ(got, upTo(30));
        EXPECT_EQ(levels, (std::vector<int>{1, 2, 1, 0}));
        EXPECT_EQ(a->llSt, SD_LS_INSERV);
        EXPECT_EQ(sdSapOf(kB)->llSt, SD_LS_INSERV);
        EXPECT_EQ(sdQLen(&a->txQueue) + sdQLen(&a->lTxQueue), 0);
        mtp1().ring = 0;
        mtp1().abortGivesBack = false;
        again();
    }
}

TEST_F(Cross, AFullLssuRingKeepsTheLastStatusAskedFor)
{
    up(0);
    SdSap *a = sdSapOf(kA);
    a->txcSt = SD_ST_IDLE;
    sdTxcStart(a);
    a->daedtSt = SD_ST_IDLE; // nothing leaves: the ring fills
    for (int i = 0; i < 12; i++)
        sdTxcSendLssu(a, i < 11 ? SD_SIO : SD_SIOS, "test");
    EXPECT_EQ(a->statList[(a->statEnd + 9) % 10], SD_SIOS);
    EXPECT_EQ((a->statEnd + 10 - a->statBeg) % 10, 9);
}

TEST_F(Cross, ErrorsDuringProvingAbortIt)
{
    up(0);
    ASSERT_EQ(con(kA, SDT_CON_L1_NORM), ROK);
    ASSERT_EQ(con(kB, SDT_CON_L1_NORM), ROK);
    pump();
    ticks(3);
    SdSap *a = sdSapOf(kA);
    ASSERT_EQ(a->iacSt, SD_IAC_PROV);
    ASSERT_EQ(a->aermSt, SD_AERM_MON);
    Pst pst;
    memset(&pst, 0, sizeof pst);
    for (int i = 0; i < a->cfg.sdTin; i++)
        SdLiMacStaInd(&pst, kA, 3, 0); // CRC errors
    EXPECT_TRUE(printed("MTP2: Link 0 CRC Error"));
    EXPECT_TRUE(printed("Alignment Aborting (Lnk 0"));
    EXPECT_NE(a->aermSt, SD_AERM_MON);
    // proving starts again and the link still comes into service
    ticks(150);
    EXPECT_EQ(a->llSt, SD_LS_INSERV);
}

struct HdrCase {
    const char *what;
    U8 hsBits;
    S16 swtch;
    SdHdr2 h;
    MsgLen payload; // octets after the header
    Bytes wire;     // the header as it goes out
};

TEST(SdHeader, BuiltAndParsedInBothFormats)
{
    const HdrCase cases[] = {
        {"basic", 0, 2, {0x45, 0x12, 1, 0, 0, 0}, 5, {0xC5, 0x12, 5}},
        {"basic capped at 63", 0, 2, {0x7F, 0x7F, 0, 1, 0, 0}, 100, {0x7F, 0xFF, 63}},
        {"12-bit", 2, 2, {0x345, 0xABC, 1, 1, 0, 0}, 5, {0x45, 0x83, 0xBC, 0x8A, 5, 0}},
        {"12-bit capped at 272", 2, 2, {1, 2, 0, 0, 0, 0}, 300, {1, 0, 2, 0, 0x10, 1}},
        {"Japanese priority", 0, 7, {1, 2, 0, 0, 0, 0xC0}, 5, {1, 2, 0xC5}},
    };
    for (const HdrCase &c : cases) {
        SCOPED_TRACE(c.what);
        SdSap s;
        memset(&s, 0, sizeof s);
        s.cfg.hsBits = c.hsBits;
        s.cfg.swtch = c.swtch;
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        Bytes body(static_cast<size_t>(c.payload), 0x55);
        SAddPstMsgMult(body.data(), c.payload, m);
        SdHdr2 h = c.h;
        h.li = sdLiOf(&s, c.payload);
        ASSERT_EQ(sdAddHdr(&s, m, h), ROK);
        Bytes all = sstest::content(m);
        EXPECT_EQ(Bytes(all.begin(), all.begin() + static_cast<long>(c.wire.size())), c.wire);
        SdHdr2 back{};
        ASSERT_TRUE(sdGetHdr(&s, m, &back));
        EXPECT_EQ(back.bsn, h.bsn);
        EXPECT_EQ(back.fsn, h.fsn);
        EXPECT_EQ(back.bib, h.bib);
        EXPECT_EQ(back.fib, h.fib);
        EXPECT_EQ(back.li, h.li);
        EXPECT_EQ(back.prio, h.prio);
        SPutMsg(m);
    }
}

TEST(SdHeader, SequenceArithmeticWraps)
{
    SdSap s;
    memset(&s, 0, sizeof s);
    EXPECT_EQ(sdSeq(&s, -1), 127);
    EXPECT_TRUE(sdSeqIn(&s, 1, 126, 3));
    EXPECT_FALSE(sdSeqIn(&s, 4, 126, 3));
    s.cfg.hsBits = 2;
    EXPECT_EQ(sdSeq(&s, -1), 4095);
    EXPECT_EQ(sdHdrLen(&s), 6);
}

TEST_F(Cross, JapanesePriorityOctetTravelsInTheLengthOctet)
{
    up(0, 4, 7);
    align();
    ASSERT_EQ(packed(prim(EVTSDTDATREQ, kA), {0xC0, 0x83, 1, 2, 3, 4}), ROK);
    pump();
    std::vector<Bytes> msus;
    std::vector<SdtPrim> v = indications(&msus);
    ASSERT_EQ(count(v, EVTSDTDATIND, kB), 1);
    EXPECT_EQ(msus.back(), (Bytes{0xC5, 0x83, 1, 2, 3, 4}));
}

// Basic retransmission writes the length indicator alone, so a Japanese MSU sent again loses its
// priority bits; preventive cyclic retransmission keeps them.
TEST_F(Cross, RetransmissionKeepsTheJapanesePriorityBitsOnlyInTheCyclicMethod)
{
    struct Case {
        const char *name;
        U8 errType;
        U8 again; // the length octet of every transmission after the first
    };
    const Case cases[] = {{"basic", 0, 0x05}, {"preventive cyclic", 1, 0xC5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        again();
        up(c.errType, 4, 7);
        align();
        std::vector<U8> li; // the length octets of the MSU's transmissions, in order
        lose = [&](S16 from, const Bytes &su) {
            if (from != kA || su.size() != 8)
                return false;
            li.push_back(su[2]);
            return c.errType == 0 && li.size() == 1; // basic: the first transmission is lost
        };
        ASSERT_EQ(packed(prim(EVTSDTDATREQ, kA), {0xC0, 0x83, 1, 2, 3, 4}), ROK);
        pump();
        ASSERT_EQ(packed(prim(EVTSDTDATREQ, kA), {0x83, 9, 0x10, 0x20}), ROK); // exposes the gap
        pump();
        ticks(10);
        ASSERT_GE(li.size(), 2u);
        EXPECT_EQ(li[0], 0xC5);
        for (size_t i = 1; i < li.size(); i++)
            EXPECT_EQ(li[i], c.again) << "transmission " << i;
        EXPECT_GT(sdSapOf(kA)->sts.nRetrans, 0u);
    }
}

TEST_F(Cross, OneFrameOutstandingQueuesTheRestAndDropsFisus)
{
    up(0, 1);
    align();
    // level 1 holds its frames until the pump runs
    for (U8 i = 1; i <= 3; i++)
        msu(kA, i);
    SdSap *a = sdSapOf(kA);
    EXPECT_EQ(a->psOutsFrm, 1);
    EXPECT_EQ(sdQLen(&a->lTxQueue), 2);
    pump();
    ticks(5);
    seen = 0;
    EXPECT_EQ(received(kB), upTo(3));
    EXPECT_EQ(sdQLen(&a->lTxQueue), 0);
    EXPECT_GE(a->sts.hiLtxCnt, 2);
}

TEST_F(Cross, TransmitQueueLevelsRiseAndFallByTheirThresholds)
{
    up(0);
    align();
    SdSap *a = sdSapOf(kA);
    a->cfg.txqThresh1 = 10;
    a->cfg.txqThresh1Abate = 5;
    a->cfg.txqThresh2 = 20;
    a->cfg.txqThresh2Abate = 15;
    a->cfg.t11 = {1, 0, 50};
    // the far end does not take anything: the window stays closed after the first MSUs
    lose = [](S16 from, const Bytes &) { return from == kA; };
    a->fsnl = sdSeq(a, a->fsnf - 2); // window closed: everything waits in txQueue
    std::vector<int> levels;
    for (U8 i = 1; i <= 20; i++) {
        msu(kA, i);
        for (const SdtPrim &p : indications())
            if (p.event == EVTSDTFLCIND)
                levels.push_back(p.level);
    }
    EXPECT_EQ(levels, (std::vector<int>{1, 2}));
    EXPECT_EQ(sdQLen(&a->txQueue), 20);
    // T11 repeats the level until the user answers with the same level
    for (int i = 0; i < 50; i++)
        sdPrcTq();
    std::vector<SdtPrim> again = indications();
    ASSERT_EQ(count(again, EVTSDTFLCIND, kA), 1);
    EXPECT_EQ(again.back().level, 2);
    SdtPrim rsp = prim(EVTSDTFLCRSP, kA);
    rsp.level = 1;
    ASSERT_EQ(packed(rsp), ROK);
    EXPECT_GT(a->timers[SD_TMR_T11], 0); // not the level indicated
    rsp.level = 2;
    ASSERT_EQ(packed(rsp), ROK);
    EXPECT_EQ(a->timers[SD_TMR_T11], 0);
    levels.clear();
    Buffer *m = nullptr;
    for (int left = 19; left >= 4; left--) {
        SDequeueFirst(&m, &a->txQueue);
        SPutMsg(m);
        sdCheckTxQ(a);
        for (const SdtPrim &p : indications())
            if (p.event == EVTSDTFLCIND)
                levels.push_back(p.level * 100 + left);
    }
    EXPECT_EQ(levels, (std::vector<int>{115, 5}));
    releaseAll(a);
}

TEST_F(Cross, SuermLeaksOneErrorPerBlockAndFailsAtItsThreshold)
{
    up(0);
    align();
    SdSap *a = sdSapOf(kA);
    ASSERT_EQ(a->suermSt, SD_ST_INSERV);
    sdSuError(a);
    EXPECT_EQ(a->sdCs, 1);
    sdSuGood(a, 256);
    EXPECT_EQ(a->sdCs, 0);
    for (int i = 0; i < a->cfg.sdT; i++)
        sdSuError(a);
    std::vector<SdtPrim> v = indications();
    bool suerm = false;
    for (const SdtPrim &p : v)
        suerm |= p.event == EVTSDTDISCIND && p.id == kA && p.reason == SDT_DISC_SUERM;
    EXPECT_TRUE(suerm);
    EXPECT_EQ(a->sts.slFailErr, 1u);
}

} // namespace
