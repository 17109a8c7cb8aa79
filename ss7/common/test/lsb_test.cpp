// LSB image-form packers: the 572-octet requests, the 570-octet confirms and indications.
#include "ss7/lsb.h"

#include "ss_testrt.h"

#include <functional>

using Bytes = std::vector<U8>;

namespace {

// Holds the last handler call for the test to compare. Tests that count calls in a loop reset it
// before each row, as the handlers only ever add to the count.
struct Got {
    int calls = 0;
    Action action = 0;
    SbMgmt mgmt;
};
Got gGot;

// Keeps a copy of the image rather than the pointer, so the test can compare it once the unpacker
// has returned.
S16 onReq(Pst *, SbMgmt *m)
{
    gGot.calls++;
    gGot.mgmt = *m;
    return ROK;
}
// Stores the action and leaves the rest to onReq, which does not look at its Pst.
S16 onSts(Pst *, Action a, SbMgmt *m)
{
    gGot.action = a;
    return onReq(nullptr, m);
}

SbMgmt image()
{
    SbMgmt m;
    // The octets run 1, 14, 27 and so on. The step of 13 is odd, so the pattern repeats only after
    // 256 octets and a shifted image is noticed.
    for (int i = 0; i < LSB_MGMT_LEN; i++)
        m.img[i] = static_cast<U8>(i * 13 + 1);
    return m;
}

// The head octets default to 0x11, 0x22, 0x33 instead of zeros, so a request must be accepted
// whatever they hold, and one that leaked into the image would be seen.
Bytes request(const SbMgmt &m, U8 spare = 0x11, U16 word = 0x2233)
{
    Bytes b(m.img, m.img + LSB_MGMT_LEN);
    const U8 head[3] = {spare, static_cast<U8>(word >> 8), static_cast<U8>(word)};
    b.insert(b.begin(), head, head + 3);
    return b;
}

Bytes bytes(const SbMgmt &m) { return Bytes(m.img, m.img + LSB_MGMT_LEN); }

class LsbTest : public sstest::SsTest {
protected:
    Pst pst = {};
};

using Unpk = std::function<S16(Pst *, Buffer *)>;

TEST_F(LsbTest, RequestsReachTheHandlerUnchanged)
{
    struct Row {
        const char *name;
        Unpk unpack;
    } rows[] = {
        {"CfgReq", [](Pst *p, Buffer *m) { return cmUnpkLsbCfgReq(onReq, p, m); }},
        {"CntrlReq", [](Pst *p, Buffer *m) { return cmUnpkLsbCntrlReq(onReq, p, m); }},
        {"StaReq", [](Pst *p, Buffer *m) { return cmUnpkLsbStaReq(onReq, p, m); }},
        {"StsReq", [](Pst *p, Buffer *m) { return cmUnpkLsbStsReq(onSts, p, m); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        gGot = Got();
        SbMgmt in = image();
        // 0xFFFE read as a signed action is -2, which shows that the sign survives on the way to
        // the handler.
        cmImgSetU16(in.img, LSB_OFF_STSACTION, 0xFFFE);
        Bytes msg = request(in);
        // The length constant includes the event code, which is not part of the content: 572 is 1
        // for the event, 3 for the head and 568 for the image.
        ASSERT_EQ(msg.size() + 1, size_t(LSB_REQ_LEN));
        EXPECT_EQ(r.unpack(&pst, make(msg, 0)), ROK);
        EXPECT_EQ(gGot.calls, 1);
        EXPECT_EQ(bytes(gGot.mgmt), bytes(in));
        // Only the statistics handler is given an action; for the other rows the field keeps the 0
        // of the reset. The name is wrapped in a string so that text is compared and not pointers.
        EXPECT_EQ(gGot.action, std::string(r.name) == "StsReq" ? -2 : 0);
    }
}

TEST_F(LsbTest, ARequestMustCarryTheWholeImage)
{
    Bytes whole = request(image());
    // 0 and 2 octets cut the head, and 3 is a head without an image. 569 is what a confirm carries
    // behind its event code, so a message of that size is not taken for a request. The last length
    // lacks one octet.
    for (size_t n : {size_t(0), size_t(2), size_t(3), size_t(569), whole.size() - 1}) {
        SCOPED_TRACE(n);
        gGot = Got();
        Bytes part(whole.begin(), whole.begin() + static_cast<long>(n));
        EXPECT_NE(cmUnpkLsbCfgReq(onReq, &pst, make(part, 0)), ROK);
        EXPECT_NE(cmUnpkLsbStsReq(onSts, &pst, make(part, 0)), ROK);
        EXPECT_EQ(gGot.calls, 0);
    }
    EXPECT_EQ(cmUnpkLsbStaReq(nullptr, &pst, make(whole, 0)), RFAILED);
}

TEST_F(LsbTest, ConfirmsGoOut570OctetsLong)
{
    struct Row {
        const char *name;
        S16 (*pack)(Pst *, SbMgmt *);
        Event event;
        // The number logged when no message can be had. It differs for each of the six packers, so
        // the log tells which one failed.
        ErrCode noBuf;
    } rows[] = {
        {"CfgCfm", cmPkLsbCfgCfm, 2, 12},   {"CntrlCfm", cmPkLsbCntrlCfm, 4, 30},
        {"StaCfm", cmPkLsbStaCfm, 6, 50},   {"StsCfm", cmPkLsbStsCfm, 8, 78},
        {"StaInd", cmPkLsbStaInd, 9, 101},  {"TrcInd", cmPkLsbTrcInd, 10, 112},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        rec.posts.clear();
        SbMgmt m = image();
        // 64 is below the length at which cmPkLsbTrcInd rewrites the field, so one expected image
        // serves all rows.
        cmImgSetU16(m.img, LSB_OFF_TRCLEN, 64);
        EXPECT_EQ(r.pack(&pst, &m), ROK);
        ASSERT_EQ(rec.posts.size(), 1u);
        EXPECT_EQ(rec.posts[0].pst.event, r.event);
        // event code, three zero octets and the first 566 octets of the image
        Bytes want = {0, 0, 0};
        want.insert(want.end(), m.img, m.img + LSB_CFM_IMG_LEN);
        EXPECT_EQ(rec.posts[0].content, want);
        EXPECT_EQ(rec.posts[0].content.size() + 1, size_t(LSB_CFM_LEN));
    }
    std::vector<Buffer *> held;
    Buffer *b;
    // Empties the pool for the second pass over the same rows, where each packer must return -1
    // and log once instead of posting.
    while (SGetMsg(0, 0, &b) == ROK)
        held.push_back(b);
    for (const Row &r : rows) {
        rec.logged.clear();
        SbMgmt m = image();
        EXPECT_EQ(r.pack(&pst, &m), -1);
        ASSERT_EQ(rec.logged.size(), 1u);
        EXPECT_EQ(rec.logged[0].cls, ERRCLS_ADD_RES);
        EXPECT_EQ(rec.logged[0].code, r.noBuf);
        EXPECT_EQ(rec.logged[0].desc, "SGetMsg failed");
    }
    // The held messages go back to the pool before the next test needs them.
    for (Buffer *x : held)
        SPutMsg(x);
}

TEST_F(LsbTest, TraceOf600OctetsArrivesAs511WithDataUpToOctet509)
{
    SbMgmt m = image();
    cmImgSetU16(m.img, LSB_OFF_TRCLEN, 600);
    EXPECT_EQ(cmPkLsbTrcInd(&pst, &m), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    const Bytes &c = rec.posts[0].content;
    EXPECT_EQ(cmImgGetU16(c.data() + 3, LSB_OFF_TRCLEN), 511);
    // The confirm image ends 510 octets into the trace data: 569 octets of content are 3 for the
    // head, 56 up to the data and 510 of data. The length field therefore says 511 while octet 509
    // is the last one present.
    EXPECT_EQ(c.size(), size_t(3 + LSB_OFF_EVNTPARM + 510));
    for (int i = 0; i < 510; i++) {
        ASSERT_EQ(c[3 + LSB_OFF_EVNTPARM + i], m.img[LSB_OFF_EVNTPARM + i]) << i;
    }
    // The shortened length is written to the message alone; the caller's image keeps its 600.
    EXPECT_EQ(cmImgGetU16(m.img, LSB_OFF_TRCLEN), 600);

    // 512 goes out unchanged although 600 became 511, so the replacement starts above 512.
    for (U16 len : {U16(512), U16(100)}) {
        rec.posts.clear();
        cmImgSetU16(m.img, LSB_OFF_TRCLEN, len);
        EXPECT_EQ(cmPkLsbTrcInd(&pst, &m), ROK);
        ASSERT_EQ(rec.posts.size(), 1u);
        EXPECT_EQ(cmImgGetU16(rec.posts[0].content.data() + 3, LSB_OFF_TRCLEN), len);
    }
}

TEST_F(LsbTest, EveryPairRoundTrips)
{
    struct Row {
        const char *name;
        std::function<S16(Pst *, SbMgmt *)> pack;
        Event event;
        Unpk unpack;
        // True for the rows whose message carries 566 of the 568 image octets.
        bool confirm;
    } rows[] = {
        {"CfgReq", cmPkLsbCfgReq, 1, [](Pst *p, Buffer *m) { return cmUnpkLsbCfgReq(onReq, p, m); }, false},
        {"CntrlReq", cmPkLsbCntrlReq, 3,
         [](Pst *p, Buffer *m) { return cmUnpkLsbCntrlReq(onReq, p, m); }, false},
        {"StaReq", cmPkLsbStaReq, 5, [](Pst *p, Buffer *m) { return cmUnpkLsbStaReq(onReq, p, m); }, false},
        {"StsReq", [](Pst *p, SbMgmt *m) { return cmPkLsbStsReq(p, 3, m); }, 7,
         [](Pst *p, Buffer *m) { return cmUnpkLsbStsReq(onSts, p, m); }, false},
        {"CfgCfm", cmPkLsbCfgCfm, 2, [](Pst *p, Buffer *m) { return cmUnpkLsbCfgCfm(onReq, p, m); }, true},
        {"CntrlCfm", cmPkLsbCntrlCfm, 4,
         [](Pst *p, Buffer *m) { return cmUnpkLsbCntrlCfm(onReq, p, m); }, true},
        {"StaCfm", cmPkLsbStaCfm, 6, [](Pst *p, Buffer *m) { return cmUnpkLsbStaCfm(onReq, p, m); }, true},
        {"StsCfm", cmPkLsbStsCfm, 8, [](Pst *p, Buffer *m) { return cmUnpkLsbStsCfm(onReq, p, m); }, true},
        {"StaInd", cmPkLsbStaInd, 9, [](Pst *p, Buffer *m) { return cmUnpkLsbStaInd(onReq, p, m); }, true},
        {"TrcInd", cmPkLsbTrcInd, 10, [](Pst *p, Buffer *m) { return cmUnpkLsbTrcInd(onReq, p, m); }, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        rec.posts.clear();
        gGot = Got();
        SbMgmt in = image();
        // A length of 500 passes cmPkLsbTrcInd unchanged, so the trace row can be compared like
        // the others.
        cmImgSetU16(in.img, LSB_OFF_TRCLEN, 500);
        // Makes the image agree with the action 3 passed by the lambda, so both comparisons below
        // hold.
        if (r.event == EVTLSBSTSREQ)
            cmImgSetU16(in.img, LSB_OFF_STSACTION, 3);
        ASSERT_EQ(r.pack(&pst, &in), ROK);
        ASSERT_EQ(rec.posts.size(), 1u);
        EXPECT_EQ(rec.posts[0].pst.event, r.event);
        // The posted octets are put into a new message, so the unpacker sees just what the packer
        // sent and nothing left in the caller's record.
        EXPECT_EQ(r.unpack(&pst, make(rec.posts[0].content, 0)), ROK);
        EXPECT_EQ(gGot.calls, 1);
        // a confirm does not carry the image's last two octets: they come back as zero
        SbMgmt want = in;
        // These are offsets 566 and 567. Requests carry them, so for those rows the expected image
        // stays as sent.
        if (r.confirm)
            want.img[LSB_MGMT_LEN - 2] = want.img[LSB_MGMT_LEN - 1] = 0;
        EXPECT_EQ(bytes(gGot.mgmt), bytes(want));
        if (r.event == EVTLSBSTSREQ) {
            EXPECT_EQ(gGot.action, 3);
        }
    }
}

} // namespace
