// Host channel 10's lengths, carriers and replies, and the forwarding rules of the trunk
// notifications to host channel 11 (changes only, the alarm's previous state, sizes, a copy
// that could not leave going out with the next one).
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "kfixture.h"
#include "rko/tsi.h"
#include "swi.h"
#include "swi_task.h"
#include "swiwire.h"

namespace {

using Bytes = std::vector<UINT8>;

Bytes req(UINT16 code, UINT8 carrier, UINT32 length, UINT8 arg0 = 0)
{
    Bytes b(length, 0);
    swiwire::T1E1Req h;
    h.rqstCode = code, h.carrier = carrier, h.tag = 0x42;
    swiwire::Encode(h, b.data(), b.size());
    if (length > 4) b[4] = arg0;
    return b;
}

swiwire::T1E1Resp serve(const Bytes &r, UINT32 *length, UINT32 size = 2040)
{
    Bytes buf(size > r.size() ? size : r.size(), 0xEE);
    memcpy(buf.data(), r.data(), r.size());
    *length = swi_t1e1_serve(buf.data(), static_cast<UINT32>(r.size()), size, 10);
    swiwire::T1E1Resp h;
    swiwire::Decode(buf.data(), buf.size(), &h);
    return h;
}

class SwiT1E1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        kfx::boot();
        swi_t1e1_reset();
    }
    void TearDown() override { kfx::shutdown(); }
};

TEST_F(SwiT1E1, LengthsAndCarriers)
{
    struct Case {
        const char *what;
        UINT16 code;
        UINT8 carrier;
        UINT32 length, replyLength;
        INT16 status;
    } cases[] = {
        {"carrier status of carrier 0", 51, 0, 8, 8, 225},
        {"carrier status of carrier 17", 51, 17, 8, 8, 225},
        {"a 9-byte carrier status", 51, 1, 9, 8, 224},
        {"a 13-byte config carrier", 48, 1, 13, 8, 224},
        {"an unknown request", 49, 1, 8, 8, 200},
        {"supervise", 55, 2, 8, 8, 0},
        {"channel status of a carrier without a trunk", 68, 5, 4, 44, 210},
    };
    for (const Case &c : cases) {
        UINT32 n = 0;
        swiwire::T1E1Resp r = serve(req(c.code, c.carrier, c.length), &n);
        EXPECT_EQ(n, c.replyLength) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.rqstCode, c.code) << c.what;
        EXPECT_EQ(r.carrier, c.carrier) << c.what;
        EXPECT_EQ(r.tag, 0x42) << c.what;
    }
    // a performance report that cannot fit its buffer: header-only 204
    UINT32 n = 0;
    swiwire::T1E1Resp r = serve(req(70, 1, 8, 1), &n, 1000);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(kfx::log_count("received RXTXD of 1000 bytes too small for 1200 byte response",
                             "$swi: swi_t1e1_req2rsp"), 1);
}

SWI_LOCALSTREAM_ARGS g_args;
UINT8 g_cfg[8];
UINT32 record_stream(const SWI_LOCALSTREAM_ARGS *a, const void *b, UINT32 size)
{
    g_args = *a;
    memcpy(g_cfg, b, size < 8 ? size : 8);
    return 0;
}

TEST_F(SwiT1E1, ConfigCarrierDeviceByFrameMode)
{
    SWI_TSI_OPS rec = {};
    rec.config_local_stream = record_stream;
    swi_tsi_install(&rec);
    struct Case {
        UINT8 frameMode;
        UINT32 device;
    } cases[] = {{5, 1}, {3, 1}, {6, 1}, {2, 0}, {7, 0}};
    for (const Case &c : cases) {
        Bytes r = req(48, 2, 12, c.frameMode);
        r[5] = 1, r[9] = 1;   // coding, loopMaster
        UINT32 n = 0;
        EXPECT_EQ(serve(r, &n).status, 0);
        EXPECT_EQ(g_args.deviceid, c.device) << unsigned(c.frameMode);
        EXPECT_EQ(g_args.localstream, 4u);
        EXPECT_EQ(g_args.parameterid, 192u);
        EXPECT_EQ(g_cfg[0], c.frameMode);
        EXPECT_EQ(g_cfg[5], 1);
    }
    swi_tsi_install(nullptr);
}

TEST_F(SwiT1E1, SuperviseRegisters)
{
    UINT32 n = 0;
    serve(req(55, 3, 8, 0x3), &n);
    const SWI_T1E1_REG *g = swi_t1e1_registration(3);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->registered, 1u);
    EXPECT_EQ(g->mask, 3u);
    EXPECT_EQ(g->channel, 10u);
    EXPECT_EQ(g->lastAlarm, SWI_T1E1_NONE);
}

Bytes stat(UINT16 code, UINT8 carrier, UINT8 alarm, UINT8 sync)
{
    swiwire::NotifStat s;
    s.uhdr = {code, carrier, 0}, s.alarmState = alarm, s.syncState = sync, s.lastAlmState = 7;
    Bytes b(8);
    swiwire::Encode(s, b.data(), 8);
    return b;
}

// Forwards and, when it goes, marks it sent; the length forwarded.
UINT32 forward(Bytes &m, bool leaves = true)
{
    UINT32 state = 0;
    UINT32 n = swi_t1e1_forward(m.data(), static_cast<UINT32>(m.size()), &state);
    if (n && leaves) swi_t1e1_sent(m.data());
    return n;
}

TEST_F(SwiT1E1, NotificationRules)
{
    Bytes a = stat(129, 1, 4, 0);
    EXPECT_EQ(forward(a), 0u);   // not registered
    swi_t1e1_register(1, 0x3, 10);
    EXPECT_EQ(forward(a), 8u);
    EXPECT_EQ(a[5], 0xFF);       // the first alarm after the registration
    Bytes again = stat(129, 1, 4, 0);
    EXPECT_EQ(forward(again), 0u);   // no repeat
    Bytes next = stat(129, 1, 6, 0);
    EXPECT_EQ(forward(next), 8u);
    EXPECT_EQ(next[5], 4);
    Bytes s1 = stat(128, 1, 0, 2);
    EXPECT_EQ(forward(s1), 8u);
    Bytes s2 = stat(128, 1, 0, 2);
    EXPECT_EQ(forward(s2), 0u);
    // one that could not leave goes out with the next one
    Bytes s3 = stat(128, 1, 0, 1);
    EXPECT_EQ(forward(s3, false), 8u);
    Bytes s4 = stat(128, 1, 0, 1);
    EXPECT_EQ(forward(s4), 8u);
    // a new registration makes the next status and alarm go out again
    swi_t1e1_register(1, 0xF, 10);
    Bytes s5 = stat(128, 1, 0, 1);
    EXPECT_EQ(forward(s5), 8u);
    // interval reports always, at their own sizes
    Bytes p15(24, 0), p24(1180, 0);
    p15[1] = 131, p15[2] = 1, p24[1] = 132, p24[2] = 1;
    EXPECT_EQ(forward(p15), 24u);
    EXPECT_EQ(forward(p15), 24u);
    EXPECT_EQ(forward(p24), 1180u);
    // masks, carriers and codes
    swi_t1e1_register(2, 0x1, 10);
    Bytes al2 = stat(129, 2, 4, 0);
    EXPECT_EQ(forward(al2), 0u);
    Bytes c17 = stat(128, 17, 0, 1);
    EXPECT_EQ(forward(c17), 0u);
    EXPECT_EQ(kfx::log_count("carrier number (17) out of range", "swi_t1e1_notif_status"), 1);
    Bytes odd = stat(130, 1, 0, 1);
    EXPECT_EQ(forward(odd), 0u);
    EXPECT_EQ(kfx::log_count("unknown status code [0x00000082]", "swi_t1e1_framer_notif"), 1);
}

std::vector<std::pair<UINT32, UINT32>> g_events;
void fallback(UINT32 event, UINT32 info) { g_events.push_back({event, info}); }
std::vector<UINT32> g_sent;
bool g_descriptors = true;
UINT32 tx(const UINT8 *, UINT32 length, UINT32 channel)
{
    if (!g_descriptors) return 1;
    g_sent.push_back(length);
    EXPECT_EQ(channel, 11u);
    return 0;
}

TEST_F(SwiT1E1, FramerDispatch)
{
    tsi_set_fallback_entry(fallback);
    g_events.clear();
    g_sent.clear();
    swi_t1e1_register(2, 0x3, 10);
    Bytes s2 = stat(128, 2, 0, 2);
    EXPECT_EQ(swi_framer_dispatch(s2.data(), 8, tx), 8u);   // forwarded, no fallback event
    EXPECT_TRUE(g_events.empty());
    Bytes s1 = stat(128, 2, 0, 1);
    EXPECT_EQ(swi_framer_dispatch(s1.data(), 8, tx), 8u);
    Bytes s3 = stat(128, 3, 0, 3);   // carrier 3 is not registered: the event still goes
    EXPECT_EQ(swi_framer_dispatch(s3.data(), 8, tx), 0u);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0], (std::pair<UINT32, UINT32>{4, 2}));
    EXPECT_EQ(g_events[1], (std::pair<UINT32, UINT32>{5, 3}));
    Bytes c17 = stat(128, 17, 0, 3);
    EXPECT_EQ(swi_framer_dispatch(c17.data(), 8, tx), 0u);
    EXPECT_EQ(g_events.size(), 2u);   // checked before any fallback event
    // a notification dropped for want of a descriptor is counted and goes out with the next one
    UINT32 dropped = swi_t1e1_dropped();
    g_descriptors = false;
    Bytes a = stat(129, 2, 4, 0);
    EXPECT_EQ(swi_framer_dispatch(a.data(), 8, tx), 0u);
    EXPECT_EQ(swi_t1e1_dropped(), dropped + 1);
    g_descriptors = true;
    Bytes a2 = stat(129, 2, 4, 0);
    EXPECT_EQ(swi_framer_dispatch(a2.data(), 8, tx), 8u);
    EXPECT_EQ(a2[5], 0xFF);
    EXPECT_EQ(g_sent.size(), 3u);
    tsi_set_fallback_entry(nullptr);
}

} // namespace
