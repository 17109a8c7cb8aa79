// The task "$swi" started against a stand-in socket layer: its sockets in the order 9, 10, 3, a
// channel 10 request served in its descriptor and sent back addressed to the requester, and a
// trunk status of "$framer" going to host channel 11 through the channel 10 socket.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/regmap/m8568.h"
#include "rko/svcq.h"
#include "rko/t1e1_swi.h"
#include "rko/tsi.h"
#include "rko/vsock.h"
#include "swi.h"
#include "swi_ctl_task.h"
#include "swiwire.h"

namespace {

std::vector<std::string> g_created;
std::vector<UINT32> g_keys;
std::vector<RXTXD *> g_sent, g_freed;

UINT32 f_create(char *name, UINT32 *h, UINT32)
{
    g_created.push_back(name);
    *h = (UINT32)g_created.size();
    return 0;
}
UINT32 f_attach(UINT32, UINT32, char *, UINT32 key, RESADDR *,
                void (*)(UINT32, UINT32, RXTXD *, UINT32), UINT32)
{
    g_keys.push_back(key);
    return 0;
}
UINT32 f_enable(UINT32, UINT32) { return 0; }
UINT32 f_tx(UINT32, RXTXD *d, UINT32) { g_sent.push_back(d); return 0; }
void f_free(RXTXD *d) { g_freed.push_back(d); }
void f_hold(const char *) {}
const SWIVSOCK_OPS kOps = {f_create, f_attach, f_enable, f_tx, f_free, f_hold};

class SwiTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        kfx::boot();
        g_created.clear(), g_keys.clear(), g_sent.clear(), g_freed.clear();
        swi_t1e1_reset();
        swivsock_ops_install(&kOps);
    }
    void TearDown() override
    {
        swivsock_ops_install(nullptr);
        kfx::shutdown();
    }
};

void body();

// the switch layer's local-stream entry as the TSI stand-in sees it
SWI_LOCALSTREAM_ARGS g_local;
UINT8 g_local_rec[4];
UINT32 f_local(const SWI_LOCALSTREAM_ARGS *a, const void *buffer, UINT32 size)
{
    g_local = *a;
    memcpy(g_local_rec, buffer, size < 4 ? size : 4);
    return size == 4 ? 216u : 0u;
}

std::vector<std::pair<UINT32, UINT32>> g_events;
void fallback(UINT32 event, UINT32 info) { g_events.push_back({event, info}); }

TEST_F(SwiTask, ServesChannelsAndForwardsTrunkStatus)
{
    bool ran = false;
    kfx::spawn_fn("$swi", 13, [&] { body(), ran = true; });
    kfx::run();
    EXPECT_TRUE(ran);
    // a TSI clock error: counted, fallback event 1
    g_events.clear();
    tsi_set_fallback_entry(fallback);
    ASSERT_NE(swi_ctl->hmic_event, nullptr);
    rko_trigger_event(swi_ctl->hmic_event);
    kfx::run();
    EXPECT_EQ(swi_ctl->clock_interrupts, 1u);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0], std::make_pair(1u, 0u));
    // the TSI error interrupt is hooked to that event: it masks itself and the event follows once
    const uint32_t vpr = M8568_CCSR_BASE + PIC_EI(M8568_EI_TSI) + PIC_VPR;
    EXPECT_EQ(plat_reg_read32(vpr) & PIC_VPR_MSK, 0u);
    kfx::raise_irq(PLAT_IRQ_EXT(M8568_EI_TSI));
    kfx::run();
    plat_irq_lower(PLAT_IRQ_EXT(M8568_EI_TSI));
    EXPECT_EQ(swi_ctl->clock_interrupts, 2u);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[1], std::make_pair(1u, 0u));
    EXPECT_NE(plat_reg_read32(vpr) & PIC_VPR_MSK, 0u);
    tsi_set_fallback_entry(nullptr);
}

void body()
{
    ASSERT_EQ(swi_task_start(), 0u) << kfx::log_dump();
    ASSERT_NE(swi_ctl, nullptr);
    EXPECT_EQ(swi_ctl->id, (UINT32)SWI_TASK_ID);
    ASSERT_EQ(g_created.size(), 3u);
    EXPECT_EQ(g_created[0], "$swi_HBUS_9");
    EXPECT_EQ(g_created[1], "$swi_HBUS_10");
    EXPECT_EQ(g_created[2], "$swi_HBUS_3");
    for (UINT32 key : g_keys) {
        swivsock_notif(key, VSOCK_NOTIF_ATTACHED, nullptr, 0);
        swivsock_notif(key, VSOCK_NOTIF_ENABLED, nullptr, 0);
    }
    EXPECT_EQ(swi_ctl->swi_vsock.state, (UINT32)SWIVSOCK_ENABLED);

    // the console set "t1e1" reaches the switch layer's local-stream entry, its result back
    const T1E1_SWI_OPS *console = t1e1_swi_ops();
    ASSERT_NE(console, nullptr);
    SWI_TSI_OPS tsi = {};
    tsi.config_local_stream = f_local;
    swi_tsi_install(&tsi);
    const UINT8 ais[4] = {7, 3, 0, 0};
    EXPECT_EQ(console->config_local_stream(8, T1E1_SWI_DEVICE_COMMAND, T1E1_SWI_PARAM_COMMAND, ais,
                                           sizeof ais),
              216u);
    EXPECT_EQ(g_local.localstream, 8u);
    EXPECT_EQ(g_local.deviceid, (UINT32)T1E1_SWI_DEVICE_COMMAND);
    EXPECT_EQ(g_local.parameterid, (UINT32)T1E1_SWI_PARAM_COMMAND);
    EXPECT_EQ(memcmp(g_local_rec, ais, 4), 0);
    swi_tsi_install(nullptr);
    t1e1_swi_install(nullptr);

    // a channel 10 carrier status for carrier 0: the reply goes back in the same descriptor
    UINT8 buf[256] = {};
    RXTXD d = {};
    d.pDataTop = buf, d.bufSize = sizeof buf, d.pData = buf + 128;
    swiwire::T1E1Req h;
    h.rqstCode = 51, h.carrier = 0, h.tag = 7;
    swiwire::Encode(h, d.pData, 8);
    d.length = 8, d.srcDemux = 10, d.dstDemux = 10, d.srcDevice = 5, d.dstDevice = 6;
    swivsock_notif(g_keys[1], VSOCK_NOTIF_RX, &d, 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0], &d);
    EXPECT_EQ(d.length, 8u);
    EXPECT_EQ(d.srcDevice, 6u);
    EXPECT_EQ(d.dstDevice, 5u);
    swiwire::T1E1Resp r;
    ASSERT_TRUE(swiwire::Decode(d.pData, d.length, &r));
    EXPECT_EQ(r.status, 225);
    EXPECT_EQ(r.tag, 7);

    // a message that is no request (channel 3, msgtype 2) is freed, nothing sent
    UINT8 buf3[256] = {};
    RXTXD d3 = {};
    d3.pDataTop = buf3, d3.bufSize = sizeof buf3, d3.pData = buf3;
    swiwire::Hdr a;
    a.msgtype = 2, a.msgfunc = 1;
    d3.length = 212;
    swiwire::Encode(a, d3.pData, d3.length);
    swivsock_notif(g_keys[2], VSOCK_NOTIF_RX, &d3, 0);
    EXPECT_EQ(g_sent.size(), 1u);
    ASSERT_EQ(g_freed.size(), 1u);
    EXPECT_EQ(g_freed[0], &d3);

    // a registered carrier's status leaves on the channel 10 socket for channel 11
    swi_t1e1_register(1, 0x1, 10);
    UINT8 stat[8] = {0, 128, 1, 0, 0, 0, 0, 2};
    EXPECT_EQ(swi_framer_message(stat), 8u);
    ASSERT_EQ(g_sent.size(), 2u);
    RXTXD *n = g_sent[1];
    EXPECT_EQ(n->dstDemux, 11u);
    EXPECT_EQ(n->length, 8u);
    EXPECT_EQ(memcmp(n->pData, stat, 8), 0);
    rxtxd_deallocate(n);
    // carrier 17: not forwarded
    UINT8 c17[8] = {0, 128, 17, 0, 0, 0, 0, 1};
    EXPECT_EQ(swi_framer_message(c17), 0u);
    EXPECT_EQ(g_sent.size(), 2u);
}

} // namespace
