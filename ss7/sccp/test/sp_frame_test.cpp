// The task frame: registration, dispatch by event and selector, the memory check, queue
// congestion, the error texts and the version.
#include "sp_fixture.h"

#include <cstring>

namespace sptest {
namespace {

// Calls the activation function directly, without the host port, so a test picks event, selector
// and source entity itself. Buffers passed in belong to the layer from then on, which is why many
// tests compare the pool's free count before and after.
class SpFrame : public SpTest {
protected:
    // a primitive straight into the activation function, content `b`
    void deliver(Event ev, const Bytes &b, Selector sel = 0, Ent src = ENTSN)
    {
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        // The result is not checked: empty content is a valid case here and leaves a message
        // without data.
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
        Pst pst{};
        pst.event = ev;
        pst.selector = sel;
        pst.srcEnt = src;
        pst.dstEnt = ENTSP;
        pst.dstInst = kBoard;
        spActvTsk(&pst, m);
    }
    void setFree(U32 pct)
    {
        // Changes the figures the runtime holds, not the fixture's brd. A pct of 5 gives 5000 of
        // 100000.
        ssRt.brd.memTotal = 100000;
        ssRt.brd.memAvail = pct * 1000;
    }
};

// Configures nothing, so it sees what SetUp alone leaves behind.
TEST_F(SpFrame, StartsClearedAndRegisteredAsEntity30)
{
    EXPECT_EQ(spCb.spInit.ent, ENTSP);
    EXPECT_EQ(spCb.spInit.inst, kBoard);
    EXPECT_FALSE(spCb.spInit.cfgDone);
    EXPECT_EQ(spCb.memCongLevel, 0u);
    EXPECT_EQ(spCb.sapList, nullptr);
    EXPECT_NE(ssfake::board().byName("HBUS_30"), nullptr);
    SpSystemId sid{};
    EXPECT_EQ(spGetSId(&sid), TRUE);
    EXPECT_EQ(sid.mVer, 2);
    EXPECT_EQ(sid.mRev, 5);
    EXPECT_STREQ(sid.ptNmb, "2000030");
}

TEST_F(SpFrame, ErrorTextsByNumber)
{
    struct Case {
        U32 n;
        const char *text; // null: no text
    } cases[] = {
        {19029, nullptr}, {18999, nullptr}, {9575, nullptr}, {19458, nullptr}, {9500, nullptr},
        {19402, "Error Unpacking Bind Req Bad Selector [%d]\n"},
        {19408, "Task Activation Error Unknown Event [%d]\n"},
        {19457, "NSAP Invalid Switch Type [%d]\n"},
        {9574, "Msg Encode Error: Buffer Overflow [%d]\n"},
        {9502, "Msg Decode Error: illegal message index [%d]\n"},
        {19063, "Duplicate Route Configured [%d]\n"},
    };
    // A null text is compared as a pointer, the others by content. 19457 has a text and 19458 has
    // none, so the ends of the number ranges are covered.
    for (const Case &c : cases) {
        const char *t = rkowrap_emsg(c.n, 0);
        if (c.text == nullptr)
            EXPECT_EQ(t, nullptr) << c.n;
        else
            EXPECT_STREQ(t, c.text) << c.n;
    }
    for (U32 n : {19031u, 19158u, 19165u, 19333u, 19371u, 19393u, 19398u, 19409u})
        EXPECT_EQ(rkowrap_emsg(n, 0), nullptr) << n;
}

TEST_F(SpFrame, RunStateEventsFromTheHostAreFreed)
{
    U32 free0 = ssDefPoolFree();
    // Six events, two selectors and three repeats make 36 buffers; losing one per message would
    // show clearly in the free count. With selector 1 the content opens with the event octet.
    for (Event ev = 0xD0; ev <= 0xD5; ev++)
        for (Selector sel : {Selector(0), Selector(1)})
            for (int i = 0; i < 3; i++)
                deliver(ev, sel == 1 ? Bytes{ev, 0, 0, 0} : Bytes{0, 0, 0, 0, 0, 0, 0, 0}, sel);
    EXPECT_EQ(ssDefPoolFree(), free0);
    EXPECT_EQ(errors(19408), 0);
}

TEST_F(SpFrame, UnknownEventReportedAndFreed)
{
    U32 free0 = ssDefPoolFree();
    deliver(0xE7, {1, 2, 3});
    EXPECT_EQ(errors(19408), 1);
    EXPECT_EQ(ssDefPoolFree(), free0);
}

// The cases are a first octet that differs from the event, no content at all, and selector 3. Each
// raises its own error, while the absence of 19408 shows that the event was still recognised.
TEST_F(SpFrame, SelectorChecksStillDispatch)
{
    struct Case {
        Selector sel;
        Bytes content;
        U32 err;
    } cases[] = {
        {1, {SP_EV_MTPBNDCFM + 1, 0, 0}, 19406},
        {1, {}, 19405},
        {3, {0, 0}, 19407},
    };
    for (const Case &c : cases) {
        clearAlarms();
        U32 free0 = ssDefPoolFree();
        deliver(SP_EV_MTPBNDCFM, c.content, c.sel);
        EXPECT_EQ(errors(c.err), 1) << int(c.sel);
        EXPECT_EQ(errors(19408), 0);
        EXPECT_EQ(ssDefPoolFree(), free0); // the bind confirm is dropped and its buffer freed
    }
}

TEST_F(SpFrame, BindConfirmAndRunStateEventsChangeNothing)
{
    deliver(SP_EV_MTPBNDCFM, {0, 0, 0, 1});
    for (Event ev = 0xD0; ev <= 0xD5; ev++) {
        Pst pst{};
        pst.event = ev;
        // Unlike the events in the next test, these accept a null message without a log entry.
        spActvTsk(&pst, nullptr);
    }
    EXPECT_TRUE(ssfake::board().alarms.empty());
}

TEST_F(SpFrame, PrimitivesWithoutAMessageAreLoggedOnly)
{
    configure();
    const Event evs[] = {SP_EV_CFGREQ, SP_EV_STSREQ, SP_EV_UDATIND, SP_EV_QCONG,
                         SP_EV_BNDREQ, 0xA3,         SP_EV_CKP,     0xE7};
    for (Event ev : evs) {
        Pst pst{};
        pst.event = ev;
        spActvTsk(&pst, nullptr);
    }
    // One entry for each of the eight events, the unknown 0xE7 included, so a missing message is
    // noticed before an unknown event is reported.
    EXPECT_EQ(alarms(SS_AL_LOGERR, "primitive without a message"), 8);
    EXPECT_TRUE(answers().empty());
}

TEST_F(SpFrame, UserBindWithBadSelectorIsRefusedAndFreed)
{
    U32 free0 = ssDefPoolFree();
    // Selector 2 is the bad one; the refused request must still give its buffer back.
    deliver(SP_EV_BNDREQ, {0, 0, 0, 1, 8, 0}, 2, 40);
    EXPECT_EQ(errors(19402), 1);
    EXPECT_EQ(ssDefPoolFree(), free0);
}

TEST_F(SpFrame, MemoryCheckOnEvery22ndActivation)
{
    configure();
    // Configuring runs the activation function too, so the count has to restart here for the 22nd
    // call to fall where the test expects it.
    spCb.memCtr = 0; // as rkowrap_init leaves it
    setFree(5);  // straight below the third threshold
    for (int i = 0; i < 21; i++)
        deliver(SP_EV_MTPBNDCFM, {});
    EXPECT_EQ(spCb.memCongLevel, 0u);
    deliver(SP_EV_MTPBNDCFM, {}); // 22nd
    EXPECT_EQ(spCb.memCongLevel, 3u);
    EXPECT_EQ(alarms(0x4812, "SCCP Memory Congestion Level = 3"), 1);
    // The level goes from 0 to 3 in one step, with a single alarm and none for levels 1 and 2.
    EXPECT_EQ(alarms(0x4812), 1);
    setFree(90);
    // The count starts over after a check, so the old level stays for 21 more calls although
    // memory is free again.
    for (int i = 0; i < 21; i++)
        deliver(SP_EV_MTPBNDCFM, {});
    EXPECT_EQ(spCb.memCongLevel, 3u);
    deliver(SP_EV_MTPBNDCFM, {});
    EXPECT_EQ(spCb.memCongLevel, 0u);
    EXPECT_EQ(alarms(0x4812, "Level = 0"), 1);
}

TEST_F(SpFrame, QueueCongestionOfAConfiguredSapOnly)
{
    // Four SAPs give valid numbers 0 to 3, of which just SAP 2 gets configured.
    configure(genImage(4));
    EXPECT_EQ(cfg(sapImage(2)), SCCP_SUCCESS);
    clearAlarms();
    // The first four octets are the SAP number, here 2, and the last is the level, here 1.
    deliver(SP_EV_QCONG, {0, 0, 0, 2, 5, 1}, 0, 0);
    EXPECT_EQ(spCb.sapList[2]->inCongLevel, 1);
    EXPECT_EQ(alarms(0x4811, "SCCP User Sap 2 Queue Congestion Level = 1"), 1);
    clearAlarms();
    deliver(SP_EV_QCONG, {0, 0, 0, 3, 5, 2}, 0, 0); // SAP 3 is not configured
    // Read as one number, 0, 1, 0, 0 is 65536, far past the four SAPs.
    deliver(SP_EV_QCONG, {0, 1, 0, 0, 5, 2}, 0, 0);
    EXPECT_EQ(alarms(0x4811), 0);
    EXPECT_EQ(alarms(SS_AL_LOGERR, "no configured user SAP"), 2);
}

TEST_F(SpFrame, ShortManagementMessageIsRefusedWithParam)
{
    Image g = genImage();
    request(SP_EV_CFGREQ, g.bytes(), 1); // 518 octets
    Answer a = only(SP_EV_CFGCFM);
    EXPECT_EQ(a.result(), SCCP_PARAM);
    EXPECT_FALSE(spCb.spInit.cfgDone);
    EXPECT_EQ(a.img()[SP_GEN_NMBRTES + 1], 4); // what it held goes back
    // The octet left out of the request comes back as 0, and the answer still has full length.
    EXPECT_EQ(a.img()[SP_MNGMT_LEN - 1], 0);
}

} // namespace
} // namespace sptest

namespace sptest {
namespace {

// Images of any content, for every request and element, each answered by one confirm and none
// read beyond the image (the sanitizer build checks the latter).
TEST_F(SpTest, ArbitraryImagesAreAnsweredOneByOne)
{
    configure();
    ASSERT_EQ(cfg(sapImage(0)), SCCP_SUCCESS);
    ASSERT_EQ(cfg(nsapImage(0)), SCCP_SUCCESS);
    // Takes away the frames the network SAP's configuration sent, so the loop starts with an empty
    // mailbox.
    toMtp(EVTSNTBNDREQ);
    U32 seed = 12345;
    auto rnd = [&seed]() {
        // The fixed seed repeats the same images on every run, so a failing index can be
        // reproduced. The octet comes from bits 16 to 23 because the low bits of such a generator
        // repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return static_cast<U8>(seed >> 16);
    };
    const U8 events[] = {SP_EV_CFGREQ, SP_EV_STAREQ, SP_EV_STSREQ, SP_EV_CNTRLREQ};
    const S16 elmnts[] = {STGEN, STSAP, STNSAP, STROUT, STADRMAP, STDELADRMAP, STDELROUT, 4};
    for (int i = 0; i < 400; i++) {
        U8 ev = events[i % 4];
        // Event and element cycle at different rates, so 32 steps cover each pair once and 400
        // steps cover each at least 12 times. Step 37 gives SP_EV_STAREQ with STSAP.
        Image img(static_cast<U8>(1 + i % 4), elmnts[(i / 4) % 8], static_cast<S16>(rnd() % 4),
                  static_cast<S16>(rnd() % 3));
        // The header stays valid so that the request is not turned away before its random content
        // matters.
        for (U32 o = SP_HDR_LEN; o < SP_MNGMT_LEN; o++)
            img.b[o] = rnd();
        // Random octets would give 0 here only about once in 256 images, so every third one is set
        // to it.
        if (i % 3 == 0)
            img.b[SP_GEN_SM + SP_SM_SELECTOR] = 0;
        request(ev, img);
        std::vector<Answer> a = answers();
        ASSERT_EQ(a.size(), 1u) << i;
        EXPECT_EQ(a[0].event, ev + 1) << i;
        toMtp(EVTSNTBNDREQ);
    }
}

// Random primitives into the activation function and random frames on the host port, before
// and after configuration: once every port is drained, no buffer and no frame is left behind.
TEST_F(SpFrame, RandomPrimitivesAndHostFramesLeaveNoBufferBehind)
{
    // The generator is seeded once for both rounds, so the configured layer gets a different
    // sequence from the unconfigured one.
    ssfake::Seeded r{62};
    const Ent srcs[] = {ENTSN, ENTSP, kLm, 0x31};
    for (int round = 0; round < 2; round++) {
        if (round == 1)
            configure();
        int at = ssfake::firstLeaving(
            2000,
            [&](int i) {
                Bytes b = r.octets(48);
                // Even steps enter through the activation function, odd ones through the host
                // port.
                if (i % 2 == 0)
                    deliver(r.event(0x20), b, static_cast<Selector>(r.next() % 4), srcs[r.next() % 4]);
                else
                    request(static_cast<U8>(r.next() % 0x40), b);
            },
            [this] {
                // Answers waiting on the host port hold frames and would look like leaks if they
                // were not taken first.
                answers();
                ssfake::drainAll();
            });
        // -1 means that none of the 2000 steps left anything behind.
        EXPECT_EQ(at, -1) << "round " << round;
    }
}

} // namespace
} // namespace sptest
