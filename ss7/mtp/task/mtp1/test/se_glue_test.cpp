// The level-1 glue over a stand-in MTP1: signal units out and in with their buffer indexes, the
// repeat flag, the LSSU duplicate filter, the MAC requests by state, the configuration results
// of the glue itself, and the kernel's notifications.

#include "mtp_fixture.h"

#include "mtp2/sd_li.h"

#include <cstring>

namespace {

using namespace mtptest;

// What the glue sent upwards, one list per kind of primitive, in order of arrival. The buffers in
// `cfm` are still owned by the test until TearDown frees them.
struct Up {
    std::vector<std::string> calls;
    std::vector<Bytes> ind; // contents of DatInd
    std::vector<std::pair<Buffer *, U32>> cfm;
    std::vector<std::pair<U8, U32>> sta;
    std::vector<U8> staCfm;
};
// The handlers below are plain functions without a context argument, so they find the running
// test's record here. It must be set before the glue makes its first call upwards.
Up *up;

S16 upConCfm(Pst *, SuId) { up->calls.push_back("concfm"); return ROK; }
S16 upDatInd(Pst *, SuId, Buffer *m)
{
    // The content is taken out first, because the next line gives the buffer and its frame away.
    up->ind.push_back(sstest::content(m));
    SPutMsg(m);
    return ROK;
}
S16 upDatCfm(Pst *, SuId, Buffer *m, U32 st)
{
    // Not freed here: the tests still compare the pointer, its indexes and its content.
    up->cfm.push_back({m, st});
    return ROK;
}
S16 upStaInd(Pst *, SuId, U8 st, U32 v)
{
    up->sta.push_back({st, v});
    return ROK;
}
S16 upStaCfm(Pst *, SuId, U8 st)
{
    up->staCfm.push_back(st);
    return ROK;
}
const SeUpperOps kUp = {upConCfm, upDatInd, upDatCfm, upStaInd, upStaCfm};

// LSSU, FISU and MSU images in the basic (3-octet header) and extended (6-octet) formats.
Bytes lssu(U8 status, bool ext = false, U8 bsn = 0x81, U8 fsn = 0x82)
{
    // Two octets each for BSN and FSN, then the length indicator 1 in the fifth octet and the
    // status in the seventh.
    if (ext)
        return {bsn, 0x00, fsn, 0x00, 1, 0, status};
    // One octet each for BSN and FSN, the length indicator 1 and the status.
    return {bsn, fsn, 1, status};
}

class Glue : public MtpTest {
protected:
    Up u;
    SdSap *s = nullptr;

    // link 0 on port 1: configured, bound and, with `connect`, its channel enabled
    void link(bool connect = true, U8 hsBits = 0)
    {
        start();
        up = &u;
        SdMngmt m = linkCfg(0, 1);
        m.t.cfg.s.sap.hsBits = hsBits;
        ASSERT_EQ(cfg(m), 0);
        s = sdSapOf(0);
        ASSERT_EQ(sdLiMacBndReq(s), ROK);
        // Must come before the connect, whose confirmation has to land in upConCfm.
        seSetUpperOps(&kUp);
        if (connect) {
            ASSERT_EQ(sdLiMacConReq(s), ROK);
            EXPECT_EQ(u.calls, std::vector<std::string>{"concfm"});
        }
    }
    // The owner key that notifications carry, from which the glue finds the SAP.
    MTP1HANDLES *key() { return seSapLst[0]->hdl; }
    void *chan() { return key()->chan; }
    Pst pst()
    {
        Pst p;
        memset(&p, 0, sizeof p);
        return p;
    }
    void receive(const Bytes &su, UINT32 status = 0)
    {
        // Goes through the callback the glue registered with the kernel, as a real reception
        // would, with a fresh frame for each call.
        mtp1().ctl.rxNotif(chan(), key(), rxFrame(su), status);
    }
    void TearDown() override
    {
        // Confirmed buffers were handed to the test, so they are freed before the base class
        // checks for frames left over.
        for (auto &c : u.cfm)
            SPutMsg(c.first);
        up = nullptr;
        MtpTest::TearDown();
    }
};

// Follows one MSU down to the channel and back by notification, then receives the same octets as a
// new frame.
TEST_F(Glue, SignalUnitsOutAndBackKeepTheirBufferIndexes)
{
    link();
    Bytes msu = {0x81, 0x82, 7, 0x83, 1, 2, 3, 4, 5, 6};
    Buffer *m = suMsg(msu);
    // Noted before sending, since the header that holds them is cut off the frame on the way down.
    S16 start = m->start, end = m->end;
    Pst p = pst();
    ASSERT_EQ(SeUiMacDatReq(&p, 0, m), ROK);
    ASSERT_EQ(mtp1().sent.size(), 1u);
    RXTXD *fr = mtp1().sent[0];
    // The frame now begins at the signal unit, in the buffer's own memory: nothing was copied.
    EXPECT_EQ(fr->pData, &m->buffer[start]);
    EXPECT_EQ(fr->length, msu.size());
    EXPECT_EQ(fr->ifNum, 1u);
    EXPECT_EQ(fr->protSpec.protType, UINT32(RXTXD_PROT_TYPE_SS7));
    EXPECT_EQ(fr->protSpec.prot.ss7.flags, 0u); // an MSU is not repeated
    mtp1().sent.clear();
    mtp1().ctl.txNotif(chan(), key(), fr, 0);
    ASSERT_EQ(u.cfm.size(), 1u);
    // The same address comes back, as the header is put on again exactly where it was.
    EXPECT_EQ(u.cfm[0].first, m);
    EXPECT_EQ(u.cfm[0].second, 0u);
    EXPECT_EQ(m->start, start);
    EXPECT_EQ(m->end, end);
    EXPECT_EQ(sstest::content(m), msu);
    // One request and one notification, each counted once.
    EXPECT_EQ(ss7txReq, 1u);
    EXPECT_EQ(ss7txCount, 1u);

    receive(msu);
    ASSERT_EQ(u.ind.size(), 1u);
    EXPECT_EQ(u.ind[0], msu);
    // Both counters move, because an MSU is not subject to the duplicate filter.
    EXPECT_EQ(ss7rxCount, 1u);
    EXPECT_EQ(ss7rxData, 1u);
}

TEST_F(Glue, RepeatFlagOnLssusOtherThanSib)
{
    // The result follows from length, length indicator and status. The two-octet SIOS has 5 octets
    // and still counts; the FISU with 3 is too short, the MSU with 6 too long, and a basic LSSU of
    // 4 octets misses the 7 that the 12-bit format needs.
    struct Case {
        const char *what;
        Bytes su;
        bool ext;
        bool repeat;
    } cases[] = {
        {"SIO", lssu(0), false, true},          {"SIN", lssu(1), false, true},
        {"SIE", lssu(2), false, true},          {"SIOS", lssu(3), false, true},
        {"SIPO", lssu(4), false, true},         {"SIB", lssu(5), false, false},
        {"two-octet SIOS", {0x81, 0x82, 2, 3, 0}, false, true},
        {"FISU", {0x81, 0x82, 0}, false, false},
        {"MSU", {0x81, 0x82, 3, 0x83, 1, 2}, false, false},
        {"12-bit SIOS", lssu(3, true), true, true},
        {"12-bit SIB", lssu(5, true), true, false},
        {"12-bit FISU", {0, 0, 0, 0, 0, 0}, true, false},
        {"basic LSSU read in the 12-bit format", lssu(3), true, false},
    };
    // Called directly, without a link: the function works on its arguments alone.
    for (const Case &k : cases)
        EXPECT_EQ(seRepeatSu(k.su.data(), U32(k.su.size()), k.ext), k.repeat) << k.what;
    // and the flag travels on the frame
    link();
    Pst p = pst();
    ASSERT_EQ(SeUiMacDatReq(&p, 0, suMsg(lssu(3))), ROK);
    ASSERT_EQ(SeUiMacDatReq(&p, 0, suMsg(lssu(5))), ROK);
    ASSERT_EQ(mtp1().sent.size(), 2u);
    // Status 3 sets the flag and status 5 leaves it clear, as in the table.
    EXPECT_EQ(mtp1().sent[0]->protSpec.prot.ss7.flags, RXTXD_SS7_REPEAT);
    EXPECT_EQ(mtp1().sent[1]->protSpec.prot.ss7.flags, 0u);
}

TEST_F(Glue, DuplicateLssuReachesMtp2OnceUntilTheFilterIsReset)
{
    link();
    // The first is remembered and delivered, the second matches it and is freed.
    receive(lssu(3));
    receive(lssu(3)); // the same status, BSN and FSN
    EXPECT_EQ(u.ind.size(), 1u);
    // The sequence octets change from 0x8182 to 0x8183, so the filter takes it as new and
    // remembers it instead.
    receive(lssu(3, false, 0x81, 0x83)); // another FSN
    EXPECT_EQ(u.ind.size(), 2u);
    receive(lssu(3, false, 0x81, 0x83));
    EXPECT_EQ(u.ind.size(), 2u);
    Pst p = pst();
    ASSERT_EQ(SeUiMacStaReq(&p, 0, 3), ROK); // MTP2's status request 3 clears the memory
    EXPECT_EQ(u.staCfm, std::vector<U8>{3});
    // The same signal unit was dropped a moment ago; with the memory cleared it passes again.
    receive(lssu(3, false, 0x81, 0x83));
    EXPECT_EQ(u.ind.size(), 3u);
    receive(lssu(6));
    receive(lssu(6)); // above 5: always passes
    EXPECT_EQ(u.ind.size(), 5u);
    // Seven frames arrived and two were dropped as duplicates, which leaves five.
    EXPECT_EQ(ss7rxCount, 7u);
    EXPECT_EQ(ss7rxData, 5u);
}

TEST_F(Glue, DuplicateFilterReadsTheTwelveBitFormat)
{
    // hsBits 0x02 puts the link in the extended format.
    link(true, 0x02);
    receive(lssu(1, true));
    receive(lssu(1, true));
    EXPECT_EQ(u.ind.size(), 1u);
    Bytes other = lssu(1, true);
    // The BSN pair stays 0x8100 while the FSN pair goes from 0x8200 to 0x8201, so the second pair
    // has to take part in the comparison.
    other[3] = 0x01; // the FSN's second octet differs
    receive(other);
    EXPECT_EQ(u.ind.size(), 2u);
    receive(lssu(1)); // 4 octets on a 12-bit link: no LSSU candidate
    receive(lssu(1));
    // Both short units are delivered though they are equal, because 4 octets is neither 7 nor 8:
    // two more on top of two.
    EXPECT_EQ(u.ind.size(), 4u);
}

TEST_F(Glue, DataRequestByState)
{
    // Bound, but the channel is not enabled.
    link(false);
    Pst p = pst();
    Buffer *m = suMsg({0x81, 0x82, 0});
    EXPECT_EQ(SeUiMacDatReq(&p, 0, m), RFAILED);
    ASSERT_EQ(u.cfm.size(), 1u);
    EXPECT_EQ(u.cfm[0].first, m);
    EXPECT_EQ(u.cfm[0].second, 4u); // bound, not connected: back at once
    // Nothing went down to the channel: the state is tested before the frame is touched.
    EXPECT_TRUE(mtp1().sent.empty());
    Buffer *own = nullptr; // a message not carried by a frame
    ASSERT_EQ(SGetSBuf(0, 0, reinterpret_cast<Data **>(&own), sizeof(Buffer)), ROK);
    SInitMsg(own);
    own->bufferHdr.buftype = SS_BUF_GENMEM;
    own->bufferHdr.bufLen = SS_BUF_DATA;
    // The frame test comes before the state test, so this gives status 5 although the link is
    // merely bound.
    EXPECT_EQ(SeUiMacDatReq(&p, 0, own), RFAILED);
    EXPECT_TRUE(logged(10778));
    ASSERT_EQ(u.cfm.size(), 2u);
    EXPECT_EQ(u.cfm[1].second, 5u);
    // Taken off the list because TearDown would free it with SPutMsg; this one came from SGetSBuf
    // and goes back with SPutSBuf and the same size.
    u.cfm.pop_back();
    SPutSBuf(0, 0, reinterpret_cast<Data *>(own), sizeof(Buffer));
}

// A full ring keeps what it took; only a full transmitter empties the channel's queue. Either
// way the refused frame comes straight back with the low half of the status.
TEST_F(Glue, FullRingGivesTheFrameBackWithoutAbort)
{
    link();
    mtp1().txResult = MTP1_ERR_TX_FULL;
    Buffer *m = suMsg({0x81, 0x82, 3, 0x83, 1, 2});
    Pst p = pst();
    // An unchanged number of recorded calls afterwards shows that no abort was made.
    size_t at = mtp1().calls.size();
    EXPECT_EQ(SeUiMacDatReq(&p, 0, m), RFAILED);
    EXPECT_EQ(mtp1().calls.size(), at);
    ASSERT_EQ(u.cfm.size(), 1u);
    EXPECT_EQ(u.cfm[0].first, m);
    EXPECT_EQ(u.cfm[0].second, 0x0006u);
    EXPECT_FALSE(logged(10783)); // met and handled: no error report
}

// The other full condition: here the glue also aborts what is queued and logs the refusal, and the
// refused frame still returns with its indexes intact.
TEST_F(Glue, TransmitterFullAbortsTheQueueAndGivesTheFrameBack)
{
    link();
    mtp1().txResult = SS_TX_FULL;
    Buffer *m = suMsg({0x81, 0x82, 3, 0x83, 1, 2});
    S16 start = m->start, end = m->end;
    Pst p = pst();
    EXPECT_EQ(SeUiMacDatReq(&p, 0, m), RFAILED);
    EXPECT_EQ(mtp1().calls.back(), "txabort");
    EXPECT_TRUE(logged(10783));
    ASSERT_EQ(u.cfm.size(), 1u);
    EXPECT_EQ(u.cfm[0].first, m);
    EXPECT_EQ(u.cfm[0].second, 0x0009u);
    // The indexes come from the frame's user area, written before the header was removed.
    EXPECT_EQ(m->start, start);
    EXPECT_EQ(m->end, end);
    // what the abort empties comes back through the transmit notification
    mtp1().txResult = 0;
    Buffer *q = suMsg({0x81, 0x82, 0});
    ASSERT_EQ(SeUiMacDatReq(&p, 0, q), ROK);
    RXTXD *fr = mtp1().sent.back();
    mtp1().sent.clear();
    mtp1().ctl.txNotif(chan(), key(), fr, MTP1_ERR_TX_ABORTED);
    ASSERT_EQ(u.cfm.size(), 2u);
    EXPECT_EQ(u.cfm[1].first, q);
    // The notification's status arrives whole, unlike that of a refused transmission, which is cut
    // to its low half.
    EXPECT_EQ(u.cfm[1].second, MTP1_ERR_TX_ABORTED);
}

TEST_F(Glue, ReceiveWithStatusOrUnknownKeyFreesTheFrame)
{
    link();
    // Well-formed and with a good key, but the status alone is enough to discard it.
    receive(lssu(3), 5);
    mtp1().ctl.rxNotif(chan(), nullptr, rxFrame(lssu(3)), 0);
    EXPECT_TRUE(u.ind.empty());
    // Counted on arrival, before status and key are looked at.
    EXPECT_EQ(ss7rxCount, 2u); // (the fixture's teardown finds both frames freed)
}

TEST_F(Glue, StatusRequestsCallTheChannelAndConfirm)
{
    link();
    Pst p = pst();
    // Requests 4 and 5 show the configured AERM thresholds, 4 and 1; requests 2 and 3 make the
    // same call and differ in the LSSU memory.
    const std::pair<U8, const char *> rows[] = {
        {2, "rxclr"},         {3, "rxclr"},      {4, "aerm 4"},       {5, "aerm 1"},
        {6, "aerm stop"},     {20, "suerm"},     {21, "suerm stop"},  {22, "suerm check"},
    };
    for (const auto &[st, call] : rows) {
        // Cleared for each row, so the comparison proves that one request makes one channel call
        // and no other.
        mtp1().calls.clear();
        EXPECT_EQ(SeUiMacStaReq(&p, 0, st), ROK);
        EXPECT_EQ(mtp1().calls, std::vector<std::string>{call}) << int(st);
    }
    EXPECT_EQ(u.staCfm, (std::vector<U8>{2, 3, 4, 5, 6, 20, 21, 22}));
    // 7 is no request the glue knows, so it is refused without a confirmation.
    EXPECT_EQ(SeUiMacStaReq(&p, 0, 7), RFAILED);
    EXPECT_EQ(SeUiMacStaReq(&p, 5, 2), RFAILED); // no SAP
    // a refused API call is logged and still confirmed
    ASSERT_EQ(SeUiMacDiscReq(&p, 0, 0), ROK);
    u.staCfm.clear();
    EXPECT_EQ(SeUiMacStaReq(&p, 0, 2), ROK);
    EXPECT_TRUE(logged(10811));
    EXPECT_EQ(u.staCfm, std::vector<U8>{2});
}

// Walks one link through its states, trying in each the requests it must refuse: bound, connected,
// bound again and configured.
TEST_F(Glue, MacRequestsByState)
{
    link(false);
    Pst p = pst();
    EXPECT_EQ(SeUiMacDiscReq(&p, 0, 0), RFAILED); // not connected
    EXPECT_TRUE(logged(10769));
    // A refused enable must leave the link bound, which is why the next attempt can succeed.
    mtp1().enableResult = MTP1_ERR_REFUSED;
    EXPECT_EQ(SeUiMacConReq(&p, 0), RFAILED);
    EXPECT_TRUE(logged(10765));
    EXPECT_EQ(seSapLst[0]->hlSt, SE_ST_BND);
    mtp1().enableResult = 0;
    EXPECT_EQ(SeUiMacConReq(&p, 0), ROK);
    EXPECT_EQ(SeUiMacConReq(&p, 0), RFAILED); // already connected
    EXPECT_TRUE(logged(10766));
    // A connected link cannot be unbound; it has to be disconnected first, as below.
    EXPECT_EQ(SeUiMacUbndReq(&p, 0, 0), RFAILED);
    EXPECT_TRUE(logged(10761));
    EXPECT_EQ(SeUiMacDiscReq(&p, 0, 0), ROK);
    EXPECT_EQ(SeUiMacUbndReq(&p, 0, 0), ROK);
    EXPECT_EQ(seSapLst[0]->hlSt, SE_ST_CFG);
    EXPECT_EQ(mtp1().chans.size(), 1u); // the port's record stays
    // Link 9 was not configured, so there is no SAP to bind.
    EXPECT_EQ(SeUiMacBndReq(&p, 0, 9), RFAILED);
    EXPECT_TRUE(logged(10755));
    EXPECT_EQ(SeUiMacFlcReq(&p, 0, 0), ROK);
}

TEST_F(Glue, GlueConfigurationResults)
{
    start();
    SeMngmt m;
    memset(&m, 0, sizeof m);
    m.msgType = SD_TCNTRL;
    EXPECT_EQ(MSECfgReq(&m), SE_BADTYPE);
    m.msgType = SD_TCFG;
    m.elmnt = SD_STGEN;
    EXPECT_EQ(MSECfgReq(&m), SE_DUPGEN); // mtp1cfg did the first
    m.elmnt = 6;
    // Outside the range of link numbers, so it is refused before any SAP is looked up.
    m.elmntInst1 = 128;
    EXPECT_EQ(MSECfgReq(&m), SE_RANGE);
    m.elmntInst1 = 3;
    // With 1 here the request reads a configuration, which link 3 does not have yet.
    m.elmntInst3 = 1;
    EXPECT_EQ(MSECfgReq(&m), SE_NOSAP);
    EXPECT_TRUE(printed("MTP1: GetCfg rqst w/undefined link"));
    // Back to setting a configuration. The fields below form a valid one, the base for the spoiled
    // copies.
    m.elmntInst3 = 0;
    m.sap.lnk.portTyp = SE_PORT_TDM;
    m.sap.lnk.portNum = 2;
    m.sap.protType = 5;
    // Each entry breaks a single field, so a refusal can be put down to that field.
    struct Bad {
        const char *what;
        void (*spoil)(SeSAPCfg *);
    } bad[] = {
        {"physIntType", [](SeSAPCfg *c) { c->physIntType = 4; }},
        {"pathConnType", [](SeSAPCfg *c) { c->pathConnType = 5; }},
        {"protType", [](SeSAPCfg *c) { c->protType = 3; }},
        {"baud", [](SeSAPCfg *c) { c->baud = -1; }},
        {"data encoding", [](SeSAPCfg *c) { c->bitSync.datEnc = 1; }},
    };
    for (const Bad &b : bad) {
        // A copy is spoiled, so `m` stays valid for the configuration that must succeed
        // afterwards.
        SeMngmt k = m;
        b.spoil(&k.sap);
        EXPECT_EQ(MSECfgReq(&k), SE_BADPARM) << b.what;
    }
    // None of the refusals left a SAP or a channel record behind.
    EXPECT_EQ(seSapLst[3], nullptr);
    EXPECT_TRUE(mtp1().chans.empty());
    EXPECT_EQ(MSECfgReq(&m), SE_OK);
    EXPECT_EQ(seSapLst[3]->hlSt, SE_ST_CFG);
    EXPECT_EQ(mtp1().byPort(2)->cfg.speed, 110u); // baud 0
    // the kernel refuses a second record: a link on a port that another holds fails cleanly
    SeMngmt other = m;
    // Another link on the same port 2, which link 3 already holds.
    other.elmntInst1 = 4;
    EXPECT_EQ(MSECfgReq(&other), SE_BADPARM);
    EXPECT_TRUE(printed("mtp1CommCreateChan: failed for port 2"));
    EXPECT_EQ(seSapLst[4], nullptr);
    // Just link 3's pool remains: the failed link leaves none of its own.
    EXPECT_EQ(mtp1().pools, 1);
}

TEST_F(Glue, AllocationFailuresLeaveNothingBehind)
{
    start();
    for (int n : {0, 1}) { // the glue's SAP, then its handle block
        SCOPED_TRACE(n);
        limitSBufs(n);
        EXPECT_EQ(cfg(linkCfg(0, 1)), SE_NOMEM);
        // The limit is lifted again before the state is examined and before the final
        // configuration.
        limitSBufs(-1);
        EXPECT_EQ(seSapLst[0], nullptr);
        EXPECT_EQ(sdSapOf(0), nullptr);
        EXPECT_TRUE(mtp1().chans.empty());
        EXPECT_EQ(mtp1().pools, 0);
    }
    // The same link can be configured once memory is there, so the failures left nothing that
    // stands in its way.
    EXPECT_EQ(cfg(linkCfg(0, 1)), 0);
}

TEST_F(Glue, AnswersGoToMtp2OnlyBySelectorSix)
{
    // Configured through MSECfgReq directly, because this link needs a selector of its own.
    start();
    up = &u;
    seSetUpperOps(&kUp);
    SeMngmt m;
    memset(&m, 0, sizeof m);
    m.msgType = SD_TCFG;
    m.elmnt = 6;
    m.elmntInst1 = 2;
    m.sap.protType = 5;
    m.sap.lnk.portTyp = SE_PORT_TDM;
    m.sap.lnk.portNum = 3;
    m.sap.selector = 0; // not MTP2's entry
    ASSERT_EQ(MSECfgReq(&m), SE_OK);
    Pst p = pst();
    ASSERT_EQ(SeUiMacBndReq(&p, 2, 2), ROK);
    // The connect succeeds even though its confirmation cannot be delivered; the log entry is the
    // one trace of that.
    ASSERT_EQ(SeUiMacConReq(&p, 2), ROK);
    EXPECT_TRUE(logged(10844));
    MTP1HANDLES *h = seSapLst[2]->hdl;
    // An undeliverable frame must be freed by the glue, as no user takes it over.
    mtp1().ctl.rxNotif(h->chan, h, rxFrame(lssu(3)), 0);
    EXPECT_TRUE(logged(10845));
    EXPECT_TRUE(u.calls.empty());
    EXPECT_TRUE(u.ind.empty()); // (and the frame was freed: the teardown counts)
}

TEST_F(Glue, ErrorMonitorsAndPoolStateReachMtp2)
{
    // Starts with the link merely bound, to show that the monitors are silent until it is
    // connected.
    link(false);
    mtp1().ctl.suermNotif(chan(), key()); // not connected: nothing
    EXPECT_TRUE(u.sta.empty());
    Pst p = pst();
    ASSERT_EQ(SeUiMacConReq(&p, 0), ROK);
    mtp1().ctl.suermNotif(chan(), key());
    mtp1().ctl.aermNotif(chan(), key());
    // The state 1 travels as the value beside status 9.
    ss7pool_notif(nullptr, key(), 1);
    ss7pool_notif(nullptr, nullptr, 1);
    // Three entries for five notifications: the one before the connect and the one without a key
    // are missing.
    EXPECT_EQ(u.sta, (std::vector<std::pair<U8, U32>>{{6, 0}, {7, 0}, {9, 1}}));
    EXPECT_TRUE(printed("Layer1: SUERM Threshold Reached (Lnk 0)"));
    EXPECT_TRUE(printed("Layer1: AERM Threshold Reached (Lnk 0)"));
    EXPECT_TRUE(printed("Link [0] - Now at depletion state [1]"));
    EXPECT_TRUE(printed("Pool_notif called with NULL userkey"));
}

TEST_F(Glue, Mtp2AnswersThroughItsOwnHandlers)
{
    // with MTP2's own upper table: a received frame ends in MTP2's reception, a confirmed
    // transmission in its transmit count
    start();
    // The steps of link() are repeated here without it, because link() would put the test's own
    // upper table in place of MTP2's.
    ASSERT_EQ(cfg(linkCfg(0, 1)), 0);
    SdSap *l = sdSapOf(0);
    ASSERT_EQ(sdLiMacBndReq(l), ROK);
    ASSERT_EQ(sdLiMacConReq(l), ROK);
    MTP1HANDLES *h = seSapLst[0]->hdl;
    ASSERT_EQ(sdLiMacDatReq(l, suMsg({0x81, 0x82, 0})), ROK);
    // One frame is outstanding until its confirmation, which takes the count back to 0.
    EXPECT_EQ(l->psOutsFrm, 1);
    RXTXD *fr = mtp1().sent.back();
    mtp1().sent.clear();
    mtp1().ctl.txNotif(h->chan, h, fr, MTP1_ERR_TX_ABORTED);
    EXPECT_EQ(l->psOutsFrm, 0);
    // MTP2 counts the aborted transmission as a drop, so the notification's status reached it.
    EXPECT_EQ(l->cntMaDrop, 1);
    mtp1().ctl.rxNotif(h->chan, h, rxFrame(lssu(3)), 0);
}

TEST_F(Glue, TracedLinkSendsEachSignalUnitToTheLayerManager)
{
    start();
    ASSERT_EQ(cfg(linkCfg(0, 1)), 0);
    SdSap *l = sdSapOf(0);
    // A value unlike the link number 0, so the check below can tell which of the two the trace
    // carries.
    l->suIdSN = 7;
    ASSERT_EQ(sdLiMacBndReq(l), ROK);
    ASSERT_EQ(sdLiMacConReq(l), ROK);
    ASSERT_EQ(cntrl(0, 1, 4), 0); // trace on
    // Drops what configuration and connect posted, so the counts below are about the trace alone.
    rec.posts.clear();
    MTP1HANDLES *h = seSapLst[0]->hdl;
    ASSERT_EQ(sdLiMacDatReq(l, suMsg({0x81, 0x82, 2, 3, 0})), ROK); // a two-octet SIOS
    mtp1().ctl.rxNotif(h->chan, h, rxFrame({0x01, 0x02, 0x0A, 9, 9, 9}), 0); // an MSU
    std::vector<sstest::Posted> t = postsWith(EVTLSDTRCIND);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].pst.dstEnt, SD_ENT_LM);
    EXPECT_EQ(t[0].pst.dstInst, 0);
    ASSERT_EQ(t[0].content.size(), size_t(SD_TRC_PK_LEN));
    SdMngmt m;
    sdTrcPkUnpack(t[0].content.data(), &m);
    EXPECT_EQ(m.hdr.msgType, SD_TTRC);
    EXPECT_EQ(m.hdr.elmntInst1, 7); // the link's suIdSN
    // Event 2 marks a sent signal unit, 1 a received one.
    EXPECT_EQ(m.t.trc.evnt, 2);
    // An LSSU is traced whole: three header octets and two of status.
    EXPECT_EQ(m.t.trc.len, 5);
    EXPECT_EQ(Bytes(m.t.trc.evntParm, m.t.trc.evntParm + 5), (Bytes{0x81, 0x82, 2, 3, 0}));
    sdTrcPkUnpack(t[1].content.data(), &m);
    EXPECT_EQ(m.t.trc.evnt, 1);
    EXPECT_EQ(m.t.trc.len, 3); // an MSU: the header octets only
    EXPECT_EQ(Bytes(m.t.trc.evntParm, m.t.trc.evntParm + 3), (Bytes{0x01, 0x02, 0x0A}));
    // a layer manager bound with selector 2 gets the raw image
    sdInit.lmPst.selector = 2;
    // Cleared before each reception, so each check sees the posts of one frame.
    rec.posts.clear();
    mtp1().ctl.rxNotif(h->chan, h, rxFrame({0x01, 0x02, 0}), 0);
    t = postsWith(EVTLSDTRCIND);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(t[0].content.size(), size_t(SD_MNGMT_LEN));
    sdMngmtUnpack(t[0].content.data(), &m);
    EXPECT_EQ(m.t.trc.evnt, 1);
    EXPECT_EQ(m.t.trc.len, 3);
    sdInit.lmPst.selector = 1; // the packers post only with selector 0
    rec.posts.clear();
    mtp1().ctl.rxNotif(h->chan, h, rxFrame({0x01, 0x02, 0}), 0);
    // With selector 1 the trace is not posted and error 13404 is logged instead.
    EXPECT_TRUE(postsWith(EVTLSDTRCIND).empty());
    EXPECT_TRUE(logged(13404));
    // Put back to 0, so that silence after the next step comes from the trace being off and not
    // from the selector.
    sdInit.lmPst.selector = 0;
    ASSERT_EQ(cntrl(0, 2, 4), 0); // trace off
    rec.posts.clear();
    mtp1().ctl.rxNotif(h->chan, h, rxFrame({0x01, 0x02, 0}), 0);
    EXPECT_TRUE(postsWith(EVTLSDTRCIND).empty());
}

} // namespace
