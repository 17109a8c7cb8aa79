// "$swi"'s socket transport against a stand-in socket layer: the attach, enable and serve
// states, a request before the socket serves (logged and freed), a refusing host link (replies
// wait and leave in order), and the faults that fail a socket or stop the task.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "kfixture.h"
#include "rko/vsock.h"
#include "swi_vsock.h"

namespace {

struct Fake {
    UINT32 createRc, attachRc, enableRc;
    bool refuse;
    std::vector<RXTXD *> sent, freed, served;
    std::vector<std::string> holds;
    std::string attachedRes;
    RESADDR attachedAddr;
    UINT32 attachKey;
} g;

// The handle is set even when the call is told to fail, so only the return code tells the two
// apart.
UINT32 f_create(char *, UINT32 *h, UINT32) { *h = 77; return g.createRc; }
// Copies the name and address for later checks and ignores the callback: the tests call
// swivsock_notif directly, so every notification arrives at a known point.
UINT32 f_attach(UINT32, UINT32, char *res, UINT32 key, RESADDR *a,
                void (*)(UINT32, UINT32, RXTXD *, UINT32), UINT32)
{
    g.attachedRes = res, g.attachedAddr = *a, g.attachKey = key;
    return g.attachRc;
}
UINT32 f_enable(UINT32, UINT32) { return g.enableRc; }
UINT32 f_tx(UINT32, RXTXD *d, UINT32)
{
    // A refused descriptor is not recorded as sent; it stays with the transport, which must keep
    // it for later.
    if (g.refuse)
        return VSOCK_ERR_TX_FULL;
    g.sent.push_back(d);
    return 0;
}
void f_free(RXTXD *d) { g.freed.push_back(d); }
void f_hold(const char *why) { g.holds.push_back(why); }
const SWIVSOCK_OPS kOps = {f_create, f_attach, f_enable, f_tx, f_free, f_hold};

// Only records the request and does not free it, so everything in g.freed was freed by the
// transport or through it.
void serve(TASK_VSOCK *, RXTXD *d) { g.served.push_back(d); }

class SwiVsock : public ::testing::Test {
protected:
    void SetUp() override
    {
        kfx::boot();
        g = Fake{};
        swivsock_ops_install(&kOps);
        // The tests compare only the addresses of these descriptors, so blank ones are enough.
        memset(d, 0, sizeof d);
    }
    void TearDown() override
    {
        swivsock_ops_install(nullptr);
        kfx::shutdown();
    }
    // connects and brings the socket up to serving
    void up()
    {
        // Channel 3 on resource type 11, the one named HBUS. Connecting only starts the attach;
        // the two notifications below carry the socket on to enabling and then to serving.
        ASSERT_EQ(swivsock_connect(&v, "$swi", 3, 11, serve), 0u);
        swivsock_notif(g.attachKey, VSOCK_NOTIF_ATTACHED, nullptr, 0);
        swivsock_notif(g.attachKey, VSOCK_NOTIF_ENABLED, nullptr, 0);
        ASSERT_EQ(v.state, (UINT32)SWIVSOCK_ENABLED);
    }
    TASK_VSOCK v;
    RXTXD d[4];
};

TEST_F(SwiVsock, ConnectNamesAndAddressesTheSocket)
{
    ASSERT_EQ(swivsock_connect(&v, "$swi", 10, 11, serve), 0u);
    // The name is built from the task, the resource and the channel, and it prefixes the log lines
    // checked in the tests below.
    EXPECT_STREQ(v.name, "$swi_HBUS_10");
    EXPECT_EQ(g.attachedRes, "HBUS");
    EXPECT_EQ(g.attachedAddr.flags, 1u);
    EXPECT_EQ(g.attachedAddr.demuxAddr[0].demuxValue, 10u);
    EXPECT_EQ(g.attachedAddr.demuxAddr[0].flags, 1u);
    // No notification has arrived yet, so the socket waits in the attaching state although
    // vsockAttach returned success.
    EXPECT_EQ(v.state, (UINT32)SWIVSOCK_ATTACHING);
    EXPECT_EQ(v.handle, 77u);
}

TEST_F(SwiVsock, RequestBeforeServingIsLoggedAndFreed)
{
    ASSERT_EQ(swivsock_connect(&v, "$swi", 3, 11, serve), 0u);
    // Arrives while attaching (state 1) and the second one while enabling (state 2), which is why
    // the two log lines differ in their number.
    swivsock_notif(g.attachKey, VSOCK_NOTIF_RX, &d[0], 0);
    swivsock_notif(g.attachKey, VSOCK_NOTIF_ATTACHED, nullptr, 0);
    swivsock_notif(g.attachKey, VSOCK_NOTIF_RX, &d[1], 0);
    EXPECT_TRUE(g.served.empty());
    ASSERT_EQ(g.freed.size(), 2u);
    EXPECT_EQ(g.freed[0], &d[0]);
    EXPECT_EQ(kfx::log_count("[$swi_HBUS_3] invalid state (0x00000001) for RX notif"), 1)
        << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("[$swi_HBUS_3] invalid state (0x00000002) for RX notif"), 1);
    swivsock_notif(g.attachKey, VSOCK_NOTIF_ENABLED, nullptr, 0);
    swivsock_notif(g.attachKey, VSOCK_NOTIF_RX, &d[2], 0);
    ASSERT_EQ(g.served.size(), 1u);
    EXPECT_EQ(g.served[0], &d[2]);
    // The served request adds nothing to the freed list, since its descriptor now belongs to the
    // handler.
    EXPECT_EQ(g.freed.size(), 2u);
    // a receive error is logged and the descriptor freed
    swivsock_notif(g.attachKey, VSOCK_NOTIF_RX, &d[3], 0x0C000009);
    EXPECT_EQ(g.freed.back(), &d[3]);
    EXPECT_EQ(kfx::log_count("[$swi_HBUS_3] receive error [0x0C000009]"), 1);
}

TEST_F(SwiVsock, RefusedRepliesLeaveInOrderLater)
{
    up();
    g.refuse = true;
    swivsock_tx(&v, &d[0]);
    swivsock_tx(&v, &d[1]);
    swivsock_tx(&v, &d[2]);
    EXPECT_TRUE(g.sent.empty());
    // Each refused reply is queued, including the later two, which must not overtake the first.
    EXPECT_EQ(v.outbound_q.queue.lcount, 3u);
    g.refuse = false;
    // A completion without a descriptor: it frees nothing and only prompts the transport to try
    // its queue again, which now drains in one go.
    swivsock_notif(g.attachKey, VSOCK_NOTIF_TXCOMPLETE, nullptr, 0);
    ASSERT_EQ(g.sent.size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(g.sent[i], &d[i]) << i;
    EXPECT_EQ(v.outbound_q.queue.lcount, 0u);
    // a later reply goes straight out; the completed descriptor is freed
    swivsock_tx(&v, &d[3]);
    EXPECT_EQ(g.sent.back(), &d[3]);
    swivsock_notif(g.attachKey, VSOCK_NOTIF_TXCOMPLETE, &d[0], 0);
    // Just this one descriptor: the three queued replies were sent but not freed, as ownership
    // ends only with their own completion.
    ASSERT_EQ(g.freed.size(), 1u);
    EXPECT_EQ(g.freed[0], &d[0]);
}

TEST_F(SwiVsock, FaultsAndStrayNotifications)
{
    // Each row makes one stage fail and leaves the others at zero. The Rc members are returned by
    // the calls themselves, the Status members arrive later with the notification.
    struct Case {
        const char *what;
        UINT32 createRc, attachRc, attachStatus, enableRc, enableStatus;
        UINT32 state;
        const char *log;
    } cases[] = {
        {"create refused", 0x0C000001, 0, 0, 0, 0, SWIVSOCK_FAILED,
         "error [0x0C000001] from vsockCreate"},
        {"attach refused", 0, 0x0C000007, 0, 0, 0, SWIVSOCK_FAILED,
         "error [0x0C000007] from vsockAttach"},
        {"attach failed", 0, 0, 0x0C000007, 0, 0, SWIVSOCK_FAILED,
         "[$swi_HBUS_9] failed to attach [0x0C000007]"},
        {"enable refused", 0, 0, 0, 0x0C000005, 0, SWIVSOCK_FAILED,
         "[$swi_HBUS_9] error [0x0C000005] from vsockEnable"},
        {"enable failed", 0, 0, 0, 0, 0x0C000005, SWIVSOCK_FAILED,
         "[$swi_HBUS_9] failed to enable [0x0C000005]"},
    };
    for (const Case &c : cases) {
        g = Fake{};
        swivsock_ops_install(&kOps);
        g.createRc = c.createRc, g.attachRc = c.attachRc, g.enableRc = c.enableRc;
        UINT32 rc = swivsock_connect(&v, "$swi", 9, 11, serve);
        // A refused create or attach ends the sequence here, since no notification would follow
        // it.
        if (rc == 0) {
            swivsock_notif(g.attachKey, VSOCK_NOTIF_ATTACHED, nullptr, c.attachStatus);
            // True only if the attach succeeded and vsockEnable, called while handling that
            // notification, was accepted. The "attach failed" and "enable refused" rows stop
            // before this.
            if (v.state == SWIVSOCK_ENABLING)
                swivsock_notif(g.attachKey, VSOCK_NOTIF_ENABLED, nullptr, c.enableStatus);
        }
        EXPECT_EQ(v.state, c.state) << c.what;
        // Nothing here clears the log between rows, so each text has to be distinct for the count
        // to be 1.
        EXPECT_EQ(kfx::log_count(c.log), 1) << c.what << "\n" << kfx::log_dump();
        // A socket that fails takes only itself out of service; the task is not held for it.
        EXPECT_TRUE(g.holds.empty()) << c.what;
    }
    // an unknown resource type holds the task
    g = Fake{};
    swivsock_ops_install(&kOps);
    EXPECT_NE(swivsock_connect(&v, "$swi", 9, 5, serve), 0u);
    EXPECT_EQ(g.holds.size(), 1u);
    EXPECT_EQ(kfx::log_count("unknown resource type [0x00000005]"), 1);
    // stray notifications on a serving socket: logged, descriptor freed
    g = Fake{};
    swivsock_ops_install(&kOps);
    up();
    // ATTACHED is valid only while attaching; on a serving socket (state 3) it is logged, and its
    // descriptor must still be freed, as with the unknown type 9 after it.
    swivsock_notif(g.attachKey, VSOCK_NOTIF_ATTACHED, &d[0], 0);
    swivsock_notif(g.attachKey, 9, &d[1], 0);
    EXPECT_EQ(g.freed.size(), 2u);
    EXPECT_EQ(kfx::log_count("[$swi_HBUS_3] invalid state (0x00000003) for ATTACH notif"), 1);
    EXPECT_EQ(kfx::log_count("[$swi_HBUS_3] unknown notification type [0x00000009]"), 1);
    // a disabled socket enables again, a detached one attaches again; the task is not held
    UINT32 vKey = g.attachKey;
    TASK_VSOCK other;
    swivsock_connect(&other, "$swi", 10, 11, serve);
    UINT32 otherKey = g.attachKey;
    swivsock_notif(otherKey, VSOCK_NOTIF_ATTACHED, nullptr, 0);
    swivsock_notif(otherKey, VSOCK_NOTIF_ENABLED, nullptr, 0);
    swivsock_notif(vKey, VSOCK_NOTIF_DISABLED, nullptr, 0);
    // The transport asks for the enable again by itself, and the socket serves once the next
    // ENABLED arrives.
    EXPECT_EQ(v.state, (UINT32)SWIVSOCK_ENABLING);
    swivsock_notif(vKey, VSOCK_NOTIF_ENABLED, nullptr, 0);
    EXPECT_EQ(v.state, (UINT32)SWIVSOCK_ENABLED);
    // Cleared so that finding vKey here again proves a second call to vsockAttach.
    g.attachKey = 0;
    swivsock_notif(vKey, VSOCK_NOTIF_DETACHED, nullptr, 0);
    EXPECT_EQ(v.state, (UINT32)SWIVSOCK_ATTACHING);
    EXPECT_EQ(g.attachKey, vKey);   // the same socket record, attached again
    EXPECT_EQ(kfx::log_count("[$swi_HBUS_3] DISABLE notification"), 1);
    EXPECT_EQ(kfx::log_count("[$swi_HBUS_3] DETACH notification"), 1);
    EXPECT_TRUE(g.holds.empty());
    EXPECT_EQ(other.state, (UINT32)SWIVSOCK_ENABLED);   // the other socket serves on
    // one that keeps going down is left failed
    for (UINT32 i = 0; i < SWIVSOCK_MAX_RECONNECTS; i++)
        swivsock_notif(vKey, VSOCK_NOTIF_DISABLED, nullptr, 0);
    EXPECT_EQ(v.state, (UINT32)SWIVSOCK_FAILED);
    EXPECT_EQ(kfx::log_count("[$swi_HBUS_3] down 8 times in a row, left failed"), 1);
    EXPECT_TRUE(g.holds.empty());
    // a key that names no socket: the descriptor is still freed
    swivsock_notif(99, VSOCK_NOTIF_RX, &d[2], 0);
    EXPECT_EQ(g.freed.back(), &d[2]);
}

} // namespace
