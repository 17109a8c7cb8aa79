// "$hbus" against the host's end of the link: board ready and the driver's answer, messages both
// ways on several channels, every message acknowledged once with its code, the 2-second hold,
// refused host input, and transmits queued until the host is ready.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "hcomm.h"
#include "hostend.h"
#include "kfixture.h"
#include "plat/hostwin.h"
#include "plat/models.h"
#include "plat/ram.h"
#include "rko/boot.h"
#include "rko/qzspec.h"
#include "rko/svcq.h"
#include "rko/vsock.h"

namespace {

using hostend::HostEnd;
using hostend::Msg;

const UINT32 kBooted = RKO_BOOTED_MSG;

// A board task with a socket on each of its channels: echoes every frame back to the host
// channel it came from, with "echo:" in front, and records its transmit completions.
struct Echo {
    std::vector<UINT32> channels;
    std::vector<UINT32> handles;
    std::vector<UINT32> txStatus;
    std::vector<std::string> received;
    UINT32 enabled = 0;
    void *pool = nullptr;
    bool refuse = false;        // take received frames without answering
    UINT32 openLaterMs = 0;     // open the last channel only this long after start
    UINT32 early = 0;           // frames to host channel 5 sent as soon as a socket is enabled
};

UINT32 g_idleDelayMs;

Echo g_echo;

void echoNotif(UINT32 key, UINT32 type, RXTXD *r, UINT32 status)
{
    if (type == VSOCK_NOTIF_ATTACHED) {
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(vsockEnable(g_echo.handles[key], 0), 0u);
        return;
    }
    if (type == VSOCK_NOTIF_ENABLED) {
        g_echo.enabled++;
        for (UINT32 i = 0; i < g_echo.early; i++) {
            RXTXD *out = rxtxd_allocate(g_echo.pool);
            std::string t = "early" + std::to_string(i);
            memcpy(out->pData, t.data(), t.size());
            out->length = (UINT32)t.size();
            out->srcDemux = g_echo.channels[key];
            out->dstDemux = 5;
            EXPECT_EQ(vsockTx(g_echo.handles[key], out, 0), 0u);
        }
        g_echo.early = 0;
        return;
    }
    if (type == VSOCK_NOTIF_TXCOMPLETE) {
        g_echo.txStatus.push_back(status);
        rxtxd_deallocate(r);
        return;
    }
    if (type != VSOCK_NOTIF_RX)
        return;
    std::string in(reinterpret_cast<const char *>(r->pData), r->length);
    g_echo.received.push_back(in);
    if (!g_echo.refuse) {
        RXTXD *out = rxtxd_allocate(g_echo.pool);
        std::string text = "echo:" + in;
        memcpy(out->pData, text.data(), text.size());
        out->length = (UINT32)text.size();
        out->srcDemux = r->dstDemux;
        out->dstDemux = r->srcDemux;
        UINT32 st = vsockTx(g_echo.handles[key], out, 0);
        if (st != 0) {
            g_echo.txStatus.push_back(st);
            rxtxd_deallocate(out);
        }
    }
    EXPECT_EQ(rxtxd_deallocate(r), 0u);
}

void openChannel(UINT32 index)
{
    RESADDR a{};
    a.flags = RESA_SINGLEADDR;
    a.demuxAddr[0].demuxValue = g_echo.channels[index];
    a.demuxAddr[0].flags = DEMUX_VALUE_USED;
    char name[24];
    snprintf(name, sizeof name, "echo%u", g_echo.channels[index]);
    ASSERT_EQ(vsockCreate(name, &g_echo.handles[index], 0), 0u);
    ASSERT_EQ(vsockAttach(g_echo.handles[index], HBUS_RES_TYPE, const_cast<char *>("HBUS"), index,
                          &a, echoNotif, 0),
              0u);
}

void openLater(GPTIMER *, void *)
{
    openChannel((UINT32)g_echo.channels.size() - 1);
}

void echoBody()
{
    ASSERT_EQ(rxtxd_pool_create(&g_echo.pool, HBUS_MAX_PAYLOAD + 16, nullptr,
                                const_cast<char *>("echo")),
              0u);
    g_echo.handles.assign(g_echo.channels.size(), 0);
    size_t now = g_echo.openLaterMs ? g_echo.channels.size() - 1 : g_echo.channels.size();
    for (size_t i = 0; i < now; i++)
        openChannel((UINT32)i);
    if (g_echo.openLaterMs)
        timer_start(timer_create(nullptr, openLater), g_echo.openLaterMs, 0);
}

void booted(GPTIMER *, void *)
{
    rko_send_msg(rko_task_gettcb("$hbus"), SQE_PRIO_LOW, SVCQ_USER, (void *)&kBooted);
}

void idleBody()
{
    if (g_idleDelayMs == 0)
        booted(nullptr, nullptr);
    else
        timer_start(timer_create(nullptr, booted), g_idleDelayMs, 0);
}

class HbusTest : public ::testing::Test {
protected:
    HostEnd host;

    void SetUp() override
    {
        g_echo = Echo{};
        g_idleDelayMs = 0;
    }
    void TearDown() override
    {
        host.term();
        kfx::shutdown();
    }

    // A board with "$hbus", an "$idle" that reports the end of start-up, and the echo task.
    void start(std::vector<UINT32> channels, UINT8 intMode = 'M')
    {
        kfx::Options o;
        o.ram_top = 0x20000000;
        kfx::boot(o);
        plat_cpld_set_host_int_mode(intMode);
        ASSERT_EQ(vsock_init(), 0u);
        ASSERT_EQ(m8568_pciexpress_init(), 0u);
        host.init();
        kfx::spawn_fn("vinit", 0, [] { vsockTaskInit(); });
        kfx::spawn("$hbus", tsk_hbus, 5);
        g_echo.channels = channels;
        if (!channels.empty())
            kfx::spawn_fn("echo", 10, echoBody);
        kfx::spawn_fn("$idle", 30, idleBody);
        host.settle();
    }

    HCOMMPRIV *priv() { return hcommPriv(hcommCtl->pResource); }
};

TEST_F(HbusTest, BoardReadyIsAnsweredAndTakesBoardNumberAndTime)
{
    start({});
    std::vector<Msg> drv = host.messagesTo(QZDRV_CHAN);
    ASSERT_GE(drv.size(), 1u);
    const std::string &ready = drv[0].data;
    ASSERT_EQ(ready.size(), QZDRV_BOARD_READY_LEN);
    EXPECT_EQ(be_get32(ready.data()), QZDRV_MSG_BOARD_READY);
    EXPECT_EQ(be_get32(ready.data() + 4), 1u);
    EXPECT_EQ(be_get32(ready.data() + 8), 1u);
    EXPECT_EQ(drv[0].srcChan, QZDRV_CHAN);
    EXPECT_EQ(priv()->hostReady, 1u);
    EXPECT_EQ(priv()->stats.ready.rx.ack.msgs, 1u);
    EXPECT_EQ(priv()->stats.wd.txack.msgs, 1u);   // the board acknowledged the answer
    EXPECT_GT(hostend::interrupts(), 0);
    // the answer of the driver came back acknowledged with 0
    bool acked = false;
    for (const Msg &m : host.got)
        acked |= m.msgAck == QZWD_ACK && m.dstChan == QZDRV_CHAN && m.ccode == 0;
    EXPECT_TRUE(acked);
}

TEST_F(HbusTest, MessagesBothWaysOnSeveralChannelsAreAcknowledgedOnceEach)
{
    start({40, 41, 7});
    ASSERT_EQ(g_echo.enabled, 3u);
    struct Case {
        UINT32 src, dst;
        std::string text;
    } cases[] = {{5, 40, "hello"}, {6, 41, std::string(2027, 'x')}, {9, 7, "l"}, {5, 40, "again"}};
    uintptr_t key = 100;
    for (const Case &c : cases)
        ASSERT_EQ(host.send(c.src, c.dst, c.text, key++), 0u);
    host.settle();
    for (uintptr_t k = 100; k < key; k++) {
        int acks = 0;
        for (const Msg &m : host.got)
            acks += m.msgAck == QZWD_ACK && m.key == k;
        EXPECT_EQ(acks, 1) << "key " << k;
        ASSERT_NE(host.ackOf((UINT32)k), nullptr);
        EXPECT_EQ(host.ackOf((UINT32)k)->ccode, 0u);
    }
    for (const Case &c : cases) {
        bool found = false;
        for (const Msg &m : host.messagesTo(c.src))
            found |= m.srcChan == c.dst && m.data == "echo:" + c.text;
        EXPECT_TRUE(found) << c.dst;
    }
    EXPECT_EQ(g_echo.txStatus.size(), 4u);
    for (UINT32 st : g_echo.txStatus)
        EXPECT_EQ(st, 0u);   // the host acknowledged each with 0
}

TEST_F(HbusTest, BoardTransmitLongerThanASlotIsRefused)
{
    start({40});
    g_echo.refuse = true;
    ASSERT_EQ(host.send(5, 40, std::string(2032, 'y'), 1), 0u);
    host.settle();
    // the echo of 2032 bytes is 2037: refused before it reaches the window
    g_echo.refuse = false;
    ASSERT_EQ(host.send(5, 40, std::string(2030, 'y'), 2), 0u);
    host.settle();
    ASSERT_EQ(g_echo.txStatus.size(), 1u);
    EXPECT_EQ(g_echo.txStatus[0], HBUS_ERR_TOO_LONG);
    EXPECT_TRUE(host.messagesTo(5).empty());
}

TEST_F(HbusTest, MessageWithoutSocketIsHeldTwoSecondsThenRefused)
{
    start({40});
    ASSERT_EQ(host.send(5, 77, "nobody", 9), 0u);
    host.settle();
    kfx::advance_ms(1990);
    host.drain();
    EXPECT_EQ(host.ackOf(9), nullptr);
    kfx::advance_ms(20);
    host.settle();
    ASSERT_NE(host.ackOf(9), nullptr);
    EXPECT_EQ(host.ackOf(9)->ccode, HBUS_ERR_NO_SOCKET);
    EXPECT_EQ(priv()->rxch_area.chan[77].stats.orphan, 1u);
}

TEST_F(HbusTest, MessageHeldIsDeliveredWhenTheSocketComesUp)
{
    g_echo.openLaterMs = 500;
    start({40, 7});
    ASSERT_EQ(host.send(5, 7, "module", 11), 0u);
    host.settle();
    EXPECT_EQ(host.ackOf(11), nullptr);
    kfx::advance_ms(600);
    host.settle();
    ASSERT_NE(host.ackOf(11), nullptr);
    EXPECT_EQ(host.ackOf(11)->ccode, 0u);
    ASSERT_EQ(g_echo.received.size(), 1u);
    EXPECT_EQ(g_echo.received[0], "module");
    kfx::advance_ms(2000);   // the hold timer finds nothing left
    host.settle();
    EXPECT_EQ(priv()->rxch_area.chan[7].stats.orphan, 0u);
}

TEST_F(HbusTest, RefusedHostInputIsAnsweredAndTheLinkGoesOn)
{
    start({40});
    ASSERT_EQ(host.send(5, 300, "high", 21), 0u);
    // an empty message, and descriptors the host's own layer would never write
    ASSERT_EQ(host.send(5, 40, "", 22), 0u);
    host.settle();
    ASSERT_NE(host.ackOf(21), nullptr);
    EXPECT_EQ(host.ackOf(21)->ccode, HBUS_ERR_HIGH_CHAN);
    ASSERT_NE(host.ackOf(22), nullptr);
    EXPECT_EQ(host.ackOf(22)->ccode, HBUS_ERR_LENGTH);

    // A raw entry with a length past the slot and one with an index past the array.
    struct Bad {
        UINT32 index, len;
    } bad[] = {{3, 4000}, {5000, 10}};
    for (const Bad &b : bad) {
        UINT32 pos = host.ctl->tx.wdNext++ & QZWD_RING_MASK;
        UINT8 *e = host.ctl->tx.wd + pos * QZWD_ENTRY_SIZE;
        be_put32(e + QZWD_OFF_MSGACK, QZWD_MSG);
        be_put32(e + QZWD_OFF_INDEX, b.index);
        be_put32(e + QZWD_OFF_SRCCHAN, 5);
        be_put32(e + QZWD_OFF_DSTCHAN, 40);
        be_put32(e + QZWD_OFF_PAYLOADLEN, b.len);
        be_put32(e + QZWD_OFF_CCODE, 0);
        be_put32(e + QZWD_OFF_WORKREADY, 1);
    }
    host.bell();
    host.settle();
    EXPECT_TRUE(g_echo.received.empty());
    ASSERT_EQ(host.send(5, 40, "fine", 23), 0u);
    host.settle();
    ASSERT_NE(host.ackOf(23), nullptr);
    EXPECT_EQ(host.ackOf(23)->ccode, 0u);
    ASSERT_EQ(g_echo.received.size(), 1u);
    EXPECT_EQ(g_echo.received[0], "fine");
}

TEST_F(HbusTest, TransmitsBeforeTheHostIsReadyWaitAndGoInOrder)
{
    g_idleDelayMs = 100;
    g_echo.early = 3;
    start({40});
    EXPECT_EQ(priv()->hostReady, 0u);
    EXPECT_EQ(priv()->rxtxdQue.queue.lcount, 3u);
    EXPECT_TRUE(host.messagesTo(5).empty());
    kfx::advance_ms(150);
    host.settle();
    EXPECT_EQ(priv()->hostReady, 1u);
    std::vector<Msg> m = host.messagesTo(5);
    ASSERT_EQ(m.size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(m[i].data, "early" + std::to_string(i));
    ASSERT_EQ(g_echo.txStatus.size(), 3u);
}

// The legacy interrupt waits for the host's bare signal, which this host never sends: every
// doorbell from the host re-arms it, so that the host keeps hearing from the board.
TEST_F(HbusTest, LegacyInterruptIsReArmedByTheHostsDoorbell)
{
    start({40}, 'I');
    EXPECT_EQ(priv()->intMode, HWS_HOST_INT_INTX);
    for (uintptr_t k = 1; k <= 3; k++) {
        int before = hostend::interrupts();
        ASSERT_EQ(host.send(5, 40, "ping", k), 0u);
        host.settle();
        EXPECT_GT(hostend::interrupts(), before) << k;
        ASSERT_NE(host.ackOf((UINT32)k), nullptr);
    }
    EXPECT_EQ(host.messagesTo(5).size(), 3u);
}

}  // namespace

namespace {

UINT8 *wholeWindow()
{
    return static_cast<UINT8 *>(plat_ram_ptr(qzGetPEX()));
}

// The wake-up flags of the window: a host that says it is still taking the board's ring gets no
// interrupt (it finds the entries before it sleeps), one asleep gets them again; the board says
// it is asleep once it has taken the host's ring, so that the host rings again.
TEST_F(HbusTest, AnAwakeHostIsSparedItsInterruptsAndTheBoardSaysWhenItSleeps)
{
    start({40});
    EXPECT_EQ(hostwin_awake_get(wholeWindow(), HOSTWIN_AWAKE_BOARD), 0u);
    hostwin_awake_set(wholeWindow(), HOSTWIN_AWAKE_HOST, 1);
    int before = hostend::interrupts();
    ASSERT_EQ(host.send(5, 40, "quiet", 1), 0u);
    host.settle();
    ASSERT_NE(host.ackOf(1), nullptr);
    ASSERT_EQ(host.messagesTo(5).size(), 1u);
    EXPECT_EQ(hostend::interrupts(), before);
    EXPECT_EQ(hostwin_awake_get(wholeWindow(), HOSTWIN_AWAKE_BOARD), 0u);

    hostwin_awake_set(wholeWindow(), HOSTWIN_AWAKE_HOST, 0);
    before = hostend::interrupts();
    for (uintptr_t k = 2; k < 10; k++)
        ASSERT_EQ(host.send(5, 40, "burst" + std::to_string(k), k), 0u);
    host.settle();
    for (uintptr_t k = 2; k < 10; k++)
        ASSERT_NE(host.ackOf((UINT32)k), nullptr) << k;
    ASSERT_EQ(host.messagesTo(5).size(), 9u);
    EXPECT_GT(hostend::interrupts(), before);
}

}  // namespace
