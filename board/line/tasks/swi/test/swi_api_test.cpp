// Host channel 3 on the switch layer with a recording TSI: the size rules and replies as one
// table, a reply too big for its buffer, the last error's raw code, and the code map.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "kfixture.h"
#include "rko/rxtxd.h"
#include "rko/tsi.h"
#include "swi.h"
#include "swi_task.h"
#include "swiwire.h"

namespace {

using Bytes = std::vector<UINT8>;

int g_connects;
// The counter goes up before the timeslot is looked at, so a refused attempt counts too. Timeslot
// 99 on the output side is what triggers a refusal.
UINT32 fake_connect(const SWI_TERMINUS *, const SWI_TERMINUS *out)
{
    g_connects++;
    if (out->timeslot == 99) {   // the TSI refuses and records it
        // The failure is recorded in the context as well as returned, which gives a later
        // GET_LAST_ERROR a raw code to report. With no context set, the caller still gets the
        // status.
        if (tsictx) swiLogResult(&tsictx->error, "swi_make_connection", 0x0E000016, 0, 0, 0, 0, 0);
        return 0x0E000016;
    }
    return 0;
}
// Only the connect operation is filled in. A request that needs an absent one still has to get a
// reply: the table expects code 200 for CONFIG_BOARD_CLOCK.
const SWI_TSI_OPS kOps = {fake_connect, nullptr, nullptr, nullptr, nullptr};

// `length` is the whole message, its 20-byte header included, and the body stays zero. It is
// independent of `msgcount`, so a case can announce more entries than it carries.
Bytes request(UINT32 msgfunc, UINT32 msgcount, UINT32 length, UINT32 msgtype = 1)
{
    Bytes b(length, 0);
    swiwire::Hdr h;
    h.msgfunc = msgfunc, h.msgtype = msgtype, h.msgkey = 0xCAFE, h.msgcount = msgcount;
    swiwire::Encode(h, b.data(), b.size());
    return b;
}

struct Served {
    UINT32 length;
    swiwire::Hdr hdr;
};

// The reply is written over the request in the same buffer. `size` is what the server is told it
// may fill; the real buffer is never smaller than the request, so the copy stays in bounds even
// for a small `size`. When the returned length is 0, the decoded header is no reply and only the
// length means anything.
Served serve(Bytes req, UINT32 size = 2040)
{
    Bytes buf(size > req.size() ? size : req.size(), 0);
    memcpy(buf.data(), req.data(), req.size());
    Served s{swi_api_serve(buf.data(), static_cast<UINT32>(req.size()), size), {}};
    swiwire::Decode(buf.data(), buf.size(), &s.hdr);
    return s;
}

class SwiApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        kfx::boot();
        g_connects = 0;
        swi_tsi_install(&kOps);
    }
    void TearDown() override
    {
        swi_tsi_install(nullptr);
        kfx::shutdown();
    }
};

TEST_F(SwiApi, SizeRulesAndReplies)
{
    // The lengths sit on either side of what a request needs. A MAKE_CONNECTION entry takes 24
    // bytes, so two need 20 + 2 * 24 = 68 and 60 is refused with 212. The 824 bytes of the
    // GET_SWITCH_CAPS reply are 20 of header, 36 of fixed part and 96 * 8 of device descriptors.
    struct Case {
        const char *what;
        UINT32 msgfunc, msgcount, length;
        UINT32 replyLength, rspcode, replyCount;
    } cases[] = {
        {"msgfunc 0", 0, 0, 20, 20, 200, 0},
        {"msgfunc 27", 27, 0, 20, 20, 200, 0},
        {"msgfunc 129 (a notification the board never sends)", 129, 0, 32, 20, 200, 0},
        {"DISABLE_OUTPUT of no entries", 3, 0, 32, 20, 212, 0},
        {"MAKE_CONNECTION one entry short", 5, 2, 60, 20, 212, 0},
        {"GET_SWITCH_CAPS", 7, 0, 20, 824, 0, 96},
        {"CONFIG_STREAM_SPEED of one stream", 17, 1, 156, 20, 200, 0},
        {"CONFIG_STREAM_SPEED of two in 156 bytes", 17, 2, 156, 20, 212, 0},
        {"GET_LOCAL_STREAM_INFO shorter than its arguments", 20, 0, 31, 20, 212, 0},
        {"GET_LOCAL_STREAM_INFO of no such device", 20, 0, 32, 20, 218, 0},
        {"GET_TIMING_REFERENCE", 13, 0, 28, 20, 200, 0},
        {"GET_TIMING_REFERENCE short", 13, 0, 27, 20, 212, 0},
        {"CONFIG_BOARD_CLOCK short", 14, 0, 55, 20, 212, 0},
        {"CONFIG_BOARD_CLOCK without the TSI's clocks", 14, 0, 56, 20, 200, 0},
        {"SET_VERIFY", 26, 0, 24, 20, 200, 0},
        {"GET_LAST_ERROR", 25, 0, 20, 24, 0, 0},
        {"ENABLE_SWITCH", 2, 0, 20, 20, 0, 0},
    };
    for (const Case &c : cases) {
        Served s = serve(request(c.msgfunc, c.msgcount, c.length));
        EXPECT_EQ(s.length, c.replyLength) << c.what;
        EXPECT_EQ(s.hdr.msgtype, 2u) << c.what;
        EXPECT_EQ(s.hdr.msgfunc, c.msgfunc) << c.what;
        EXPECT_EQ(s.hdr.msgkey, 0xCAFEu) << c.what;
        EXPECT_EQ(s.hdr.rspcode, c.rspcode) << c.what;
        EXPECT_EQ(s.hdr.msgcount, c.replyCount) << c.what;
    }
    // The short MAKE_CONNECTION had room for one whole entry (20 + 24 = 44 of its 60 bytes), yet
    // nothing was connected: the size is judged for the full count before the first entry is acted
    // on.
    EXPECT_EQ(g_connects, 0);
}

TEST_F(SwiApi, NoReplyToAReply)
{
    EXPECT_EQ(serve(request(2, 0, 20, 2)).length, 0u);
    EXPECT_EQ(kfx::log_count("invalid message type [0x00000002] received", "$swi: swi_api_rxnotif"), 1);
}

TEST_F(SwiApi, AReplyTooBigForItsBufferIsAnsweredNoResources)
{
    Bytes req = request(7, 0, 20);
    Served s = serve(req, 800);
    EXPECT_EQ(s.length, 20u);
    EXPECT_EQ(s.hdr.rspcode, 204u);
    EXPECT_EQ(kfx::log_count("received RXTXD of 800 bytes too small for 824 byte response",
                             "$swi: swi_api_req2rsp"), 1);
}

TEST_F(SwiApi, ConnectionsAndTheLastErrorsRawCode)
{
    TSICTX ctx = {};
    TSICTX *saved = tsictx;
    // The fake connect records its refusal through this global, and GET_LAST_ERROR has to find it
    // there in a second request, so one context spans both.
    tsictx = &ctx;
    Bytes req = request(5, 2, 20 + 48);
    swiwire::Connect c;
    c.input = {0, 1, 1}, c.output = {0, 2, 1};
    swiwire::Encode(c, req.data() + 20, 24);
    c.output.timeslot = 99;
    swiwire::Encode(c, req.data() + 44, 24);
    Served s = serve(req);
    EXPECT_EQ(s.length, 20u);
    EXPECT_EQ(s.hdr.rspcode, 220u);   // NO_PATH
    // The first entry succeeds and the second is refused; both were tried, and the single status
    // in the reply is that of the refusal.
    EXPECT_EQ(g_connects, 2);
    Bytes buf(64, 0);
    Bytes last = request(25, 0, 20);
    memcpy(buf.data(), last.data(), 20);
    ASSERT_EQ(swi_api_serve(buf.data(), 20, 64), 24u);
    swiwire::Hdr h;
    swiwire::Word w;
    swiwire::Decode(buf.data(), 20, &h);
    swiwire::Decode(buf.data() + 20, 4, &w);
    EXPECT_EQ(h.rspcode, 0u);
    EXPECT_EQ(w.value, 0x0E000016u);
    tsictx = saved;
}

TEST_F(SwiApi, SwitchCapsBody)
{
    Bytes buf(2040, 0);
    Bytes req = request(7, 0, 20);
    memcpy(buf.data(), req.data(), 20);
    ASSERT_EQ(swi_api_serve(buf.data(), 20, 2040), 824u);
    swiwire::SwitchCaps k;
    swiwire::LocalDevDesc d0, d72;
    swiwire::Decode(buf.data() + 20, 36, &k);
    swiwire::Decode(buf.data() + 56, 8, &d0);
    // Descriptors are 8 bytes each and start at 20 + 36 = 56, so device 72 is at 56 + 576 = 632.
    swiwire::Decode(buf.data() + 56 + 72 * 8, 8, &d72);
    EXPECT_EQ(k.numlocalstreams, 96u);
    EXPECT_EQ(k.dvrrevision, 100u);
    EXPECT_EQ(d0.deviceid, SWIX_ID_TRUNK);
    EXPECT_EQ(d72.deviceid, SWIX_ID_QE);
}

TEST_F(SwiApi, ADescriptorBecomesItsReply)
{
    std::vector<UINT8> buf(900, 0);
    Bytes req = request(7, 0, 20);
    memcpy(buf.data() + 64, req.data(), 20);   // received behind some headroom
    RXTXD d = {};
    d.pDataTop = buf.data(), d.bufSize = 900, d.pData = buf.data() + 64, d.length = 20;
    d.srcDemux = 3, d.dstDemux = 0x103, d.srcDevice = 1, d.dstDevice = 2;
    ASSERT_EQ(swi_rxtxd_reply(&d, SWI_CHANNEL_API), 824u);
    // The reply starts at the top of the buffer, not where the request was received, so the 64
    // bytes of headroom are available to it.
    EXPECT_EQ(d.pData, buf.data());
    EXPECT_EQ(d.length, 824u);
    EXPECT_EQ(d.srcDemux, 0x103u);
    EXPECT_EQ(d.dstDemux, 3u);
    EXPECT_EQ(d.srcDevice, 2u);
    EXPECT_EQ(d.dstDevice, 1u);
    swiwire::Hdr h;
    swiwire::Decode(buf.data(), 20, &h);
    EXPECT_EQ(h.msgcount, 96u);
    // a reply is not answered: the descriptor stays as it was
    Bytes rep = request(7, 0, 20, 2);
    memcpy(buf.data() + 64, rep.data(), 20);
    RXTXD e = {};
    e.pDataTop = buf.data(), e.bufSize = 900, e.pData = buf.data() + 64, e.length = 20;
    EXPECT_EQ(swi_rxtxd_reply(&e, SWI_CHANNEL_API), 0u);
    EXPECT_EQ(swi_rxtxd_reply(&e, 12), 0u);
}

TEST_F(SwiApi, ARawEndPointIsStillRangeCheckedByTheTsi)
{
    swi_tsi_install(nullptr);   // the TSI's own entry points
    Bytes req = request(5, 1, 44);
    swiwire::Connect c;
    c.input = {0, 1, 1}, c.output = {1, 0x80 | 2, 200};
    swiwire::Encode(c, req.data() + 20, 24);
    Served s = serve(req);
    EXPECT_EQ(s.length, 20u);
    EXPECT_EQ(s.hdr.rspcode, 211u);   // INVALID_TIMESLOT, before anything is written
    c.output = {1, 0x80 | 2, 5};
    swiwire::Terminus t = c.output;
    t.timeslot = 128;
    Bytes q = request(9, 1, 32);
    swiwire::Encode(t, q.data() + 20, 12);
    EXPECT_EQ(serve(q).hdr.rspcode, 211u);
}

TEST(SwiCodeMap, Rows)
{
    struct Case {
        UINT32 swi;
        INT16 mvip;
    } cases[] = {{0, 0}, {0x0E000001, 224}, {0x0E000002, 210}, {0x0E000009, 212},
                 {0x0E00000C, 202}, {0x0E00000F, 200}, {0x0E000010, 211}, {0x0E000014, 202},
                 {0x0E000015, 225}, {0x0E000016, 220}, {0x12345678, 202}};
    // Several codes share 202, the unknown 0x12345678 among them, so the mapped code cannot be
    // turned back into the raw one.
    for (const Case &c : cases) EXPECT_EQ(swi_mvip95_ccode(c.swi), c.mvip) << std::hex << c.swi;
}

} // namespace
