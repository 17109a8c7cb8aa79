// Host channel 9 on the switch layer with a recording TSI: lengths, byte-wide end points, the
// duplex connect, channel status of a local input, and the clock mode's round trip.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "linefx.h"
#include "swi.h"
#include "swi_task.h"
#include "swiwire.h"

namespace {

using Bytes = std::vector<UINT8>;

// Input and output of each connection in the order they were made. SetUp clears it, so a test sees
// only its own.
std::vector<std::pair<SWI_TERMINUS, SWI_TERMINUS>> g_made;
// The source that state() reports for whatever output is asked about; a test sets it before its
// query.
SWI_TERMINUS g_connectedFrom;
// Links config_clock() to status(): what a request configures here is what the next status request
// reads back.
SWI_CLOCK_ARGS g_clock;

// Stores copies of both end points, so the record stays valid once the caller's own are gone.
UINT32 connect(const SWI_TERMINUS *in, const SWI_TERMINUS *out)
{
    g_made.push_back({*in, *out});
    return 0;
}
UINT32 state(const SWI_TERMINUS *, UINT32 *mode, UINT8 *, SWI_TERMINUS *in)
{
    *mode = SWI_MODE_CONNECTED;
    *in = g_connectedFrom;
    return 0;
}
UINT32 sample(const SWI_TERMINUS *, UINT8 *data)
{
    *data = 0x5A;
    return 0;
}
UINT32 config_clock(const SWI_CLOCK_ARGS *a)
{
    g_clock = *a;
    return 0;
}
// Hands back only the source and the network of the stored clock. The clock mode in a status reply
// must therefore be worked out from those two.
UINT32 status(SWIX_QUERY_SWITCH_ARGS *a)
{
    *a = {1, g_clock.clocksource, g_clock.network, 0};
    return 0;
}
// Sets its entries by name on a zeroed table, so the others stay null whatever the order of the
// members.
SWI_TSI_OPS Ops()
{
    SWI_TSI_OPS o = {};
    o.make_connection = connect, o.get_output_state = state, o.sample_input = sample;
    o.config_board_clock = config_clock, o.XGet_status = status;
    return o;
}
const SWI_TSI_OPS kOps = Ops();

bool same(const SWI_TERMINUS &a, const SWI_TERMINUS &b)
{
    return a.bus == b.bus && a.stream == b.stream && a.timeslot == b.timeslot;
}

// Encodes into exactly the size of the message type, which makes every request correct in length
// unless a test alters it afterwards.
template <class R> Bytes msg(const R &r)
{
    Bytes b(R::kSize);
    swiwire::Encode(r, b.data(), b.size());
    return b;
}

// Request and reply share one buffer, as the reply overwrites the request in place. The buffer is
// never smaller than the request, even when the size announced to the server is, and the result is
// cut to the length the server returned.
Bytes serve(Bytes req, UINT32 size = 64)
{
    Bytes buf(size > req.size() ? size : req.size(), 0);
    memcpy(buf.data(), req.data(), req.size());
    UINT32 n = swi_mvip_serve(buf.data(), static_cast<UINT32>(req.size()), size);
    buf.resize(n);
    return buf;
}

INT16 status_of(const Bytes &rsp)
{
    swiwire::MvipResp r;
    // -999 marks a reply that did not decode, so it cannot pass for one of the status codes
    // expected here.
    return swiwire::Decode(rsp.data(), rsp.size(), &r) ? r.status : -999;
}

class SwiMvip : public linefx::LineTest {
protected:
    void SetUp() override
    {
        linefx::LineTest::SetUp();
        // Four E1 trunks; the 32 channels in the capabilities reply fit E1's 32 timeslots.
        linefx::set_trunks({1, 1, 1, 1});
        g_made.clear();
        swi_tsi_install(&kOps);
    }
    void TearDown() override
    {
        swi_tsi_install(nullptr);
        linefx::LineTest::TearDown();
    }
};

TEST_F(SwiMvip, LengthsAndCodes)
{
    swiwire::CtrlSwitchReq ctrl;
    ctrl.rqst.rqstCode = 0, ctrl.rqst.tag = 9, ctrl.command = 2;
    Bytes ok = serve(msg(ctrl));
    ASSERT_EQ(ok.size(), 8u);
    EXPECT_EQ(status_of(ok), 0);
    EXPECT_EQ(ok[2], 9);   // the tag echoed
    Bytes nine = msg(ctrl);
    // The content is still valid, so 224 can come only from the extra byte.
    nine.push_back(0);
    Bytes r = serve(nine);
    EXPECT_EQ(r.size(), 8u);
    EXPECT_EQ(status_of(r), 224);
    ctrl.command = 3;
    EXPECT_EQ(status_of(serve(msg(ctrl))), 218);
    swiwire::MvipReq unknown;
    unknown.rqstCode = 2;
    EXPECT_EQ(status_of(serve(msg(unknown))), 200);
    swiwire::ChanConnReq cc;
    cc.rqst.rqstCode = 16, cc.stream = 5, cc.timeslot = 130, cc.chanMode = 2;
    EXPECT_EQ(status_of(serve(msg(cc))), 211);
    EXPECT_EQ(kfx::log_count("(130>127)H100", "swi_bwc_to_term"), 1);
    // With the timeslot back in range, the source stream is the one fault left: a bad stream gives
    // 210, a bad timeslot 211.
    cc.timeslot = 1, cc.srcStream = 100;
    EXPECT_EQ(status_of(serve(msg(cc))), 210);
    // Both refusals came before the connection entry was called.
    EXPECT_TRUE(g_made.empty());
    // caps: 20 bytes, or header-only 204 in a buffer too small for them
    swiwire::MvipReq caps;
    caps.rqstCode = 1;
    Bytes c = serve(msg(caps));
    ASSERT_EQ(c.size(), 20u);
    swiwire::QuerySwitchCapsResp cr;
    ASSERT_TRUE(swiwire::Decode(c.data(), c.size(), &cr));
    EXPECT_EQ(cr.domain, 0xFFFF);
    EXPECT_EQ(cr.routing, 0x1FF);
    EXPECT_EQ(cr.networks, 2);
    EXPECT_EQ(cr.channels[0], 32);
    // 12 bytes cannot hold the 20-byte reply but do hold the 8-byte header that carries the error.
    Bytes small = serve(msg(caps), 12);
    EXPECT_EQ(small.size(), 8u);
    EXPECT_EQ(status_of(small), 204);
}

TEST_F(SwiMvip, ARawEndPointIsStillRangeCheckedByTheTsi)
{
    // The recording entry points accept any end point, so they have to go for the range check to
    // show.
    swi_tsi_install(nullptr);   // the TSI's own entry points
    swiwire::ChanConnReq cc;
    cc.rqst.rqstCode = 16, cc.srcStream = 4, cc.srcTimeslot = 10, cc.stream = 0x82,
    cc.timeslot = 200, cc.chanMode = 2;
    EXPECT_EQ(status_of(serve(msg(cc))), 211);
}

TEST_F(SwiMvip, DuplexConnect)
{
    swiwire::ChanConnReq cc;
    cc.rqst.rqstCode = 16, cc.srcStream = 4, cc.srcTimeslot = 10, cc.stream = 7, cc.timeslot = 20;
    cc.chanMode = 2, cc.duplex = 1;
    EXPECT_EQ(status_of(serve(msg(cc))), 0);
    // One duplex request makes two connections, forward first. The way back uses the partner of
    // each stream, the number with its lowest bit flipped: 4 to 7 returns as 6 (7 ^ 1) to 5 (4 ^
    // 1), with the timeslots kept.
    ASSERT_EQ(g_made.size(), 2u);
    EXPECT_TRUE(same(g_made[0].first, SWI_TERMINUS{0, 4, 10}));
    EXPECT_TRUE(same(g_made[0].second, SWI_TERMINUS{0, 7, 20}));
    EXPECT_TRUE(same(g_made[1].first, SWI_TERMINUS{0, 6, 20}));
    EXPECT_TRUE(same(g_made[1].second, SWI_TERMINUS{0, 5, 10}));
}

TEST_F(SwiMvip, ChannelStatusOfALocalInput)
{
    SWI_TERMINUS ext = {1, 8, 3};
    // Turns the external form (local bus, stream 8, slot 3) into the one the TSI would report. The
    // server must convert it back for the host, where the stream appears as 82 and the timeslot is
    // unchanged.
    ASSERT_EQ(swi_verify_terminus(&ext, &g_connectedFrom), 0u);
    swiwire::ChannelStatusReq q;
    q.rqst.rqstCode = 17, q.stream = 2, q.timeslot = 1;
    Bytes r = serve(msg(q));
    ASSERT_EQ(r.size(), 16u);
    swiwire::ChannelStatusResp s;
    ASSERT_TRUE(swiwire::Decode(r.data(), r.size(), &s));
    EXPECT_EQ(s.resp.status, 0);
    EXPECT_EQ(s.chanMode, 2);
    EXPECT_EQ(s.srcStream, 82);
    EXPECT_EQ(s.srcTimeslot, 3);
    EXPECT_EQ(s.inputSample, 0x5A);
}

TEST_F(SwiMvip, ClockModeThreeOnNetworkTwo)
{
    swiwire::ConfigClockReq c;
    c.rqst.rqstCode = 32, c.clockMode = 3, c.network = 2;
    EXPECT_EQ(status_of(serve(msg(c))), 0);
    // Host mode 3 expands into four settings of the switch layer, while the network number passes
    // through as given.
    EXPECT_EQ(g_clock.clocktype, 5u);
    EXPECT_EQ(g_clock.clocksource, 4u);
    EXPECT_EQ(g_clock.clockmode, 1u);
    EXPECT_EQ(g_clock.netrefclockspeed, 3u);
    swiwire::MvipReq st;
    st.rqstCode = 128;
    Bytes r = serve(msg(st));
    ASSERT_EQ(r.size(), 12u);
    swiwire::SwitchStatusResp s;
    ASSERT_TRUE(swiwire::Decode(r.data(), r.size(), &s));
    EXPECT_EQ(s.resp.status, 0);
    // Mode 3 is recovered from source 4 and network 2, the only clock values that status()
    // supplies.
    EXPECT_EQ(s.clockMode, 3);
    EXPECT_EQ(s.network, 2);
    EXPECT_EQ(s.swStatus, 2);
    c.clockMode = 4;
    EXPECT_EQ(status_of(serve(msg(c))), 218);
}

} // namespace
