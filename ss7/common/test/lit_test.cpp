// LIT image-form packers: requests in from the host, confirms and indications out, and the
// layer-manager side of each, against the message layout octet for octet.
#include "ss7/lit.h"

#include "ss_testrt.h"

#include <functional>

using Bytes = std::vector<U8>;

namespace {

// What the handlers record for the test to compare. It is global because the handlers are plain
// functions with no test object to write to; a test that counts calls in a loop resets it before
// each row.
struct Got {
    int calls = 0;
    Action action = 0;
    ItMgmt mgmt;
};
Got gGot;

// Copies the whole image, so the comparison made after the unpacker has returned does not depend
// on the pointer it passed in.
S16 onReq(Pst *, ItMgmt *m)
{
    gGot.calls++;
    gGot.mgmt = *m;
    return ROK;
}
// Records the extra action argument, then shares the counting and copying of onReq, which ignores
// its Pst and so can be given null.
S16 onSts(Pst *, Action a, ItMgmt *m)
{
    gGot.action = a;
    return onReq(nullptr, m);
}
// Returns 7 and records nothing; HandlerResultIsReturned expects that same 7 back from the
// unpacker.
S16 onReqFails(Pst *, ItMgmt *) { return 7; }

// An image with every octet different from its neighbours, and the fields the packers look at.
ItMgmt image(U16 elmnt = 2, U16 inst3 = 0)
{
    ItMgmt m;
    // The octets run 3, 10, 17 and so on. As 7 is odd, the pattern repeats only after 256 octets,
    // so an image shifted by a few places does not compare equal.
    for (int i = 0; i < LIT_MGMT_LEN; i++)
        m.img[i] = static_cast<U8>(i * 7 + 3);
    // The named fields are written after the fill, which would overwrite them otherwise. The
    // options get a non-zero value so that a forced 0 can be told from an untouched field.
    cmImgSetU16(m.img, LIT_OFF_ELMNT, elmnt);
    cmImgSetU16(m.img, LIT_OFF_ELMNTINST3, inst3);
    cmImgSetU32(m.img, LIT_OFF_PSPOPTIONS, 0xDEADBEEF);
    return m;
}

// A request as the host sends it, from the octet behind the event code on.
Bytes request(const ItMgmt &m, U16 flags, U8 spare = 0x5A)
{
    Bytes b(m.img, m.img + LIT_MGMT_LEN);
    // The head is one spare octet and the flags with the high octet first: flags 0x0102 give 0x5A,
    // 1, 2 ahead of the image.
    const U8 head[3] = {spare, static_cast<U8>(flags >> 8), static_cast<U8>(flags)};
    b.insert(b.begin(), head, head + 3);
    return b;
}

Bytes bytes(const ItMgmt &m) { return Bytes(m.img, m.img + LIT_MGMT_LEN); }

class LitTest : public sstest::SsTest {
protected:
    Pst pst = {};
    void SetUp() override
    {
        SsTest::SetUp();
        gGot = Got();
        // This entity is looked for again in the posted messages, to show that the packer posts
        // with the caller's addressing.
        pst.dstEnt = 0x40;
        pst.region = 1;
        pst.pool = 2;
    }
};

using Unpk = std::function<S16(Pst *, Buffer *)>;

TEST_F(LitTest, RequestsReachTheHandlerWithTheImage)
{
    struct Row {
        const char *name;
        Unpk unpack;
        ItMgmt in;
        U16 flags;
        // True in the first row alone. Each later row changes one condition of that case, the
        // flag, the third instance, the element or the kind of request, and each change must leave
        // the options as sent.
        bool optionsCleared;
    } rows[] = {
        // the PSP configuration without its options filled: options forced to 0
        {"CfgReq PSP flags 0", [](Pst *p, Buffer *m) { return cmUnpkLitCfgReq(onReq, p, m); },
         image(STITPSP, 0), 0, true},
        {"CfgReq PSP flags 1", [](Pst *p, Buffer *m) { return cmUnpkLitCfgReq(onReq, p, m); },
         image(STITPSP, 0), LIT_FLG_PSPOPTS, false},
        {"CfgReq PSP read-back", [](Pst *p, Buffer *m) { return cmUnpkLitCfgReq(onReq, p, m); },
         image(STITPSP, 1), 0, false},
        {"CfgReq general", [](Pst *p, Buffer *m) { return cmUnpkLitCfgReq(onReq, p, m); },
         image(2, 0), 0, false},
        {"StaReq PSP", [](Pst *p, Buffer *m) { return cmUnpkLitStaReq(onReq, p, m); },
         image(STITPSP, 0), 0, false},
        {"CntrlReq PSP", [](Pst *p, Buffer *m) { return cmUnpkLitCntrlReq(onReq, p, m); },
         image(STITPSP, 0), 0, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        gGot = Got();
        // The message is handed over to the unpacker; the test does not release it afterwards.
        EXPECT_EQ(r.unpack(&pst, make(request(r.in, r.flags), 0)), ROK);
        EXPECT_EQ(gGot.calls, 1);
        // The expected image starts as the one sent, so apart from the options any octet changed
        // on the way makes the row fail.
        ItMgmt want = r.in;
        if (r.optionsCleared)
            cmImgSetU32(want.img, LIT_OFF_PSPOPTIONS, 0);
        EXPECT_EQ(bytes(gGot.mgmt), bytes(want));
    }
}

TEST_F(LitTest, StatisticsRequestPassesTheImagesAction)
{
    // 0x0102 shows the octet order and 0xFFFF the sign: as an Action it is -1.
    for (U16 action : {U16(0), U16(1), U16(0x0102), U16(0xFFFF)}) {
        ItMgmt in = image(8, 0);
        // The action has no place of its own in the message. The unpacker reads it out of the
        // image and passes it as a separate argument, with the image still whole.
        cmImgSetU16(in.img, LIT_OFF_STSACTION, action);
        gGot = Got();
        EXPECT_EQ(cmUnpkLitStsReq(onSts, &pst, make(request(in, 0), 0)), ROK);
        EXPECT_EQ(gGot.calls, 1);
        EXPECT_EQ(gGot.action, static_cast<Action>(action));
        EXPECT_EQ(bytes(gGot.mgmt), bytes(in)); // no rewriting outside a configuration request
    }
}

TEST_F(LitTest, HandlerResultIsReturned)
{
    EXPECT_EQ(cmUnpkLitCfgReq(onReqFails, &pst, make(request(image(), 0), 0)), 7);
}

TEST_F(LitTest, ShortRequestsAreRefusedUnread)
{
    Bytes whole = request(image(), 0);
    // The head is three octets long. With 0 to 2 octets it cannot be read and the result is
    // ROKDNA; from 3 octets on the head is there but the image is incomplete, which gives RFAILED,
    // even when a single octet is lacking.
    struct Row {
        size_t len;
        S16 want;
    } rows[] = {{0, ROKDNA}, {1, ROKDNA}, {2, ROKDNA}, {3, RFAILED}, {4, RFAILED},
                {whole.size() - 1, RFAILED}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.len);
        gGot = Got();
        Bytes part(whole.begin(), whole.begin() + static_cast<long>(r.len));
        EXPECT_EQ(cmUnpkLitCfgReq(onReq, &pst, make(part, 0)), r.want);
        EXPECT_EQ(cmUnpkLitStsReq(onSts, &pst, make(part, 0)), r.want);
        EXPECT_EQ(gGot.calls, 0);
    }
    // a longer one gives its first image
    Bytes longer = whole;
    longer.push_back(0xEE);
    EXPECT_EQ(cmUnpkLitStaReq(onReq, &pst, make(longer, 0)), ROK);
    EXPECT_EQ(bytes(gGot.mgmt), bytes(image()));
    // Neither a missing handler nor a missing message may get as far as the call.
    EXPECT_EQ(cmUnpkLitCfgReq(nullptr, &pst, make(whole, 0)), RFAILED);
    EXPECT_EQ(cmUnpkLitCfgReq(onReq, &pst, nullptr), RFAILED);
}

TEST_F(LitTest, ConfirmsGoOutAsEventThreeZerosAndTheImage)
{
    struct Row {
        const char *name;
        S16 (*pack)(Pst *, ItMgmt *);
        Event event;
    } rows[] = {
        {"CfgCfm", cmPkLitCfgCfm, 2},  {"StaCfm", cmPkLitStaCfm, 4},
        {"StaInd", cmPkLitStaInd, 5},  {"StsCfm", cmPkLitStsCfm, 7},
        {"TrcInd", cmPkLitTrcInd, 8},  {"CntrlCfm", cmPkLitCntrlCfm, 10},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The recorder keeps adding posts, so it is emptied for each row and index 0 is the
        // message of this packer.
        rec.posts.clear();
        ItMgmt m = image(8, 137);
        // The fill pattern would leave an arbitrary trace length here, and cmPkLitTrcInd replaces
        // lengths above 200. With 120 the same expected image holds for all six packers.
        cmImgSetU16(m.img, LIT_OFF_TRCLEN, 120);
        EXPECT_EQ(r.pack(&pst, &m), ROK);
        ASSERT_EQ(rec.posts.size(), 1u);
        EXPECT_EQ(rec.posts[0].pst.event, r.event);
        EXPECT_EQ(rec.posts[0].pst.dstEnt, 0x40);
        Bytes want = {0, 0, 0};
        want.insert(want.end(), m.img, m.img + LIT_MGMT_LEN);
        EXPECT_EQ(rec.posts[0].content, want);
        // The recorded content starts behind the event code, which is found in pst.event instead;
        // the 1 adds it back to reach the full message length.
        EXPECT_EQ(rec.posts[0].content.size() + 1, size_t(LIT_MSG_LEN)); // with the event octet
    }
}

TEST_F(LitTest, TraceLengthAboveTheDataIsSentAs199)
{
    struct Row {
        // 200 is the largest length sent as given. From 201 on the value sent is 199, not 200, so
        // the rows stand on both sides of that step.
        U16 len, sent;
    } rows[] = {{0, 0}, {199, 199}, {200, 200}, {201, 199}, {250, 199}, {0xFFFF, 199}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.len);
        rec.posts.clear();
        ItMgmt m = image();
        cmImgSetU16(m.img, LIT_OFF_TRCLEN, r.len);
        EXPECT_EQ(cmPkLitTrcInd(&pst, &m), ROK);
        ASSERT_EQ(rec.posts.size(), 1u);
        const Bytes &c = rec.posts[0].content;
        // The three leading octets shift each image offset by 3. The length goes high octet first:
        // 199 is sent as 0, 199.
        EXPECT_EQ(c[3 + LIT_OFF_TRCLEN], r.sent >> 8);
        EXPECT_EQ(c[3 + LIT_OFF_TRCLEN + 1], r.sent & 0xFF);
        EXPECT_EQ(cmImgGetU16(m.img, LIT_OFF_TRCLEN), r.len); // the caller's image is untouched
    }
}

TEST_F(LitTest, NoMessageIsLoggedWithThePackersNumber)
{
    // Takes messages until SGetMsg fails, so that the packers below cannot get one. They are kept
    // in held because they have to be given back at the end.
    std::vector<Buffer *> held;
    Buffer *b;
    while (SGetMsg(0, 0, &b) == ROK)
        held.push_back(b);
    struct Row {
        S16 (*pack)(Pst *, ItMgmt *);
        // The number belongs to the packer, but it is not unique: CfgCfm and StaInd both log 220.
        ErrCode num;
    } rows[] = {{cmPkLitCfgCfm, 220}, {cmPkLitStaCfm, 145}, {cmPkLitStaInd, 220},
                {cmPkLitStsCfm, 193}, {cmPkLitTrcInd, 327}, {cmPkLitCntrlCfm, 225}};
    for (const Row &r : rows) {
        rec.logged.clear();
        ItMgmt m = image();
        EXPECT_EQ(r.pack(&pst, &m), -1);
        ASSERT_EQ(rec.logged.size(), 1u);
        EXPECT_EQ(rec.logged[0].cls, ERRCLS_ADD_RES);
        EXPECT_EQ(rec.logged[0].code, r.num);
        EXPECT_EQ(rec.logged[0].reason, 0);
        EXPECT_EQ(rec.logged[0].desc, "SGetMsg failed");
    }
    EXPECT_TRUE(rec.posts.empty());
    // Gives the messages back, so that this test does not leave the pool empty.
    for (Buffer *x : held)
        SPutMsg(x);
}

// Each request packer against its unpacker, and each confirm packer against its unpacker: the
// image comes back octet for octet.
TEST_F(LitTest, EveryPairRoundTrips)
{
    struct Row {
        const char *name;
        // A std::function rather than a plain pointer, because the statistics packer takes an
        // action as well and needs a lambda to fit the common signature.
        std::function<S16(Pst *, ItMgmt *)> pack;
        Event event;
        Unpk unpack;
        // The flags word the packer is expected to send: LIT_FLG_PSPOPTS from the request packers,
        // 0 from the confirms and indications.
        U16 flags;
    } rows[] = {
        {"CfgReq", cmPkLitCfgReq, 1, [](Pst *p, Buffer *m) { return cmUnpkLitCfgReq(onReq, p, m); },
         LIT_FLG_PSPOPTS},
        {"StaReq", cmPkLitStaReq, 3, [](Pst *p, Buffer *m) { return cmUnpkLitStaReq(onReq, p, m); },
         LIT_FLG_PSPOPTS},
        {"StsReq", [](Pst *p, ItMgmt *m) { return cmPkLitStsReq(p, -2, m); }, 6,
         [](Pst *p, Buffer *m) { return cmUnpkLitStsReq(onSts, p, m); }, LIT_FLG_PSPOPTS},
        {"CntrlReq", cmPkLitCntrlReq, 9,
         [](Pst *p, Buffer *m) { return cmUnpkLitCntrlReq(onReq, p, m); }, LIT_FLG_PSPOPTS},
        {"CfgCfm", cmPkLitCfgCfm, 2, [](Pst *p, Buffer *m) { return cmUnpkLitCfgCfm(onReq, p, m); }, 0},
        {"StaCfm", cmPkLitStaCfm, 4, [](Pst *p, Buffer *m) { return cmUnpkLitStaCfm(onReq, p, m); }, 0},
        {"StaInd", cmPkLitStaInd, 5, [](Pst *p, Buffer *m) { return cmUnpkLitStaInd(onReq, p, m); }, 0},
        {"StsCfm", cmPkLitStsCfm, 7, [](Pst *p, Buffer *m) { return cmUnpkLitStsCfm(onReq, p, m); }, 0},
        {"TrcInd", cmPkLitTrcInd, 8, [](Pst *p, Buffer *m) { return cmUnpkLitTrcInd(onReq, p, m); }, 0},
        {"CntrlCfm", cmPkLitCntrlCfm, 10,
         [](Pst *p, Buffer *m) { return cmUnpkLitCntrlCfm(onReq, p, m); }, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        rec.posts.clear();
        gGot = Got();
        // If cmPkLitCfgReq sent flags 0, the unpacker would force the options of this image to 0
        // and the comparison below would fail.
        ItMgmt in = image(STITPSP, 0); // a PSP configuration: its options must survive
        cmImgSetU16(in.img, LIT_OFF_TRCLEN, 100);
        // The image is given the same -2 that the lambda passes as the action, so the image sent
        // and the action received can both be compared with one value.
        if (r.event == EVTLITSTSREQ)
            cmImgSetU16(in.img, LIT_OFF_STSACTION, static_cast<U16>(-2));
        ASSERT_EQ(r.pack(&pst, &in), ROK);
        ASSERT_EQ(rec.posts.size(), 1u);
        EXPECT_EQ(rec.posts[0].pst.event, r.event);
        // Request packers and confirm packers alike send the spare octet as 0, unlike the 0x5A
        // that request() uses by default.
        EXPECT_EQ(rec.posts[0].content, request(in, r.flags, 0));
        EXPECT_EQ(r.unpack(&pst, make(rec.posts[0].content, 0)), ROK);
        EXPECT_EQ(gGot.calls, 1);
        EXPECT_EQ(bytes(gGot.mgmt), bytes(in));
        if (r.event == EVTLITSTSREQ) {
            EXPECT_EQ(gGot.action, -2);
        }
    }
}

} // namespace
