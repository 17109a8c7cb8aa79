// The Ethernet ports over the eTSEC and UCC models: frames both ways through resource type 20
// and the generic level 1, the transmit limits and the software queue, the receive drops, and
// the resource's states.
#include <string.h>

#include "ethfx.h"
#include "plat/dev.h"
#include "plat/eth_model.h"
#include "plat/regmap/etsec.h"
#include "rko/m8568.h"

namespace {

using ethfx::Bytes;
using ethfx::EthTest;
using ethfx::kTestType;

class EthLev1Test : public EthTest {};

vsx::Recorder g_rec;
UINT32 g_sock;

Bytes to_bytes(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// Each port carries frames both ways, byte-exact, with its own source address on every frame.
TEST_F(EthLev1Test, FramesGoBothWaysOnEveryPort)
{
    static const UINT32 kLinks = 3;
    static UINT32 socks[4];
    static vsx::Recorder recs[4];
    for (auto &r : recs)
        r.events.clear();
    start([] {
        for (UINT32 link = 1; link <= kLinks; link++)
            socks[link] = ethfx::open_socket(link, kTestType, recs[link]);
        for (UINT32 link = 1; link <= kLinks; link++) {
            Bytes f = ethfx::frame(ethfx::kBroadcast, 9, kTestType, 60 + link, (uint8_t)link);
            ASSERT_EQ(vsockTx(socks[link], ethfx::tx_frame(f), 0), 0u);
        }
        ethfx::pump([] {
            int n = 0;
            for (UINT32 link = 1; link <= kLinks; link++)
                n += recs[link].count(VSOCK_NOTIF_TXCOMPLETE);
            return n == (int)kLinks;
        });
    });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    for (UINT32 link = 1; link <= kLinks; link++) {
        SCOPED_TRACE(link);
        ASSERT_EQ(sent(link - 1).size(), 1u);
        // the sender wrote source 9; the port put its own address there
        EXPECT_EQ(sent(link - 1)[0],
                  ethfx::frame(ethfx::kBroadcast, link, kTestType, 60 + link, (uint8_t)link));
        const vsx::Event *e = recs[link].last(VSOCK_NOTIF_TXCOMPLETE);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->status, 0u);
        EXPECT_EQ(res(link)->txFrames, 1u);
        Bytes in = ethfx::frame(ethfx::mac(link), 7, kTestType, 100 + link, 3);
        wire_rx(link - 1, in);
        const vsx::Event *r = recs[link].last(VSOCK_NOTIF_RX);
        ASSERT_NE(r, nullptr) << kfx::log_dump();
        EXPECT_EQ(to_bytes(r->bytes), in);
        EXPECT_EQ(res(link)->rxFrames, 1u);
        EXPECT_EQ(res(link)->rxBytes, (UINT32)in.size());
    }
}

// The longest frame goes out; one octet more is refused without reaching the ring.
TEST_F(EthLev1Test, TransmitLimitIs1514)
{
    g_rec.events.clear();
    start([] {
        g_sock = ethfx::open_socket(1, kTestType, g_rec);
        for (size_t len : {size_t(1514), size_t(1515), size_t(60)})
            vsockTx(g_sock, ethfx::tx_frame(ethfx::frame(ethfx::kBroadcast, 1, kTestType, len, 1)),
                    0);
        ethfx::pump([] { return g_rec.count(VSOCK_NOTIF_TXCOMPLETE) == 3; });
    });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    std::vector<UINT32> status;
    for (const vsx::Event &e : g_rec.events)
        if (e.type == VSOCK_NOTIF_TXCOMPLETE)
            status.push_back(e.status);
    EXPECT_EQ(status, (std::vector<UINT32>{ETH_ERR_TOO_LONG, 0, 0}));
    ASSERT_EQ(sent(0).size(), 2u);
    EXPECT_EQ(sent(0)[0].size(), 1514u);
    EXPECT_EQ(sent(0)[1].size(), 60u);
    EXPECT_EQ(res(1)->txFail, 1u);
    EXPECT_EQ(res(1)->txFailLastReason, ETH_ERR_TOO_LONG);
}

// 2048 frames fill the ring; the following ones wait in the software queue, a frame behind a
// non-empty queue waits behind it, and all go out in order; past 2048 queued frames a transmit
// fails.
TEST_F(EthLev1Test, FullRingQueuesInOrderAndTheQueueHasALimit)
{
    g_rec.events.clear();
    static const UINT32 kFrames = ETH_RING_SIZE + ETH_TXQ_MAX + 2;
    start([] {
        g_sock = ethfx::open_socket(1, kTestType, g_rec, kFrames + 1);
        for (UINT32 i = 0; i < kFrames; i++) {
            Bytes f = ethfx::frame(ethfx::kBroadcast, 1, kTestType, 64, (uint8_t)i);
            f[14] = (uint8_t)(i >> 8);
            f[15] = (uint8_t)i;
            ASSERT_EQ(vsockTx(g_sock, ethfx::tx_frame(f), 0), 0u);
        }
        HWPRIV_ETH *p = static_cast<HWPRIV_ETH *>(res(1)->pResPrivate);
        EXPECT_EQ(ctx(1)->txPending, ETH_RING_SIZE);
        EXPECT_EQ(p->rxtxdQue.queue.lcount, ETH_TXQ_MAX + 1);
        EXPECT_EQ(ctx(1)->hwDevSpec->txOverrun, 1u);
        ethfx::pump([] { return g_rec.count(VSOCK_NOTIF_TXCOMPLETE) == (int)kFrames; });
    });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    ASSERT_EQ(sent(0).size(), (size_t)kFrames - 1);
    for (UINT32 i = 0; i < kFrames - 1; i++) {
        ASSERT_EQ(sent(0)[i][14], (uint8_t)(i >> 8)) << i;
        ASSERT_EQ(sent(0)[i][15], (uint8_t)i) << i;
    }
    const vsx::Event *first = nullptr;
    for (const vsx::Event &e : g_rec.events)
        if (e.type == VSOCK_NOTIF_TXCOMPLETE && e.status != 0)
            first = &e;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->status, ETH_ERR_TX_FULL);
    EXPECT_EQ(res(1)->txFail, 1u);
    EXPECT_EQ(res(1)->txFrames, kFrames - 1);
}

// Receive drops, each counted where it belongs, the ring keeping its buffers.
TEST_F(EthLev1Test, ReceiveDropsAreCounted)
{
    g_rec.events.clear();
    start([] { g_sock = ethfx::open_socket(1, kTestType, g_rec); });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    // an EtherType nobody enabled
    wire_rx(0, ethfx::frame(ethfx::mac(1), 5, 0x1234, 80, 1));
    EXPECT_EQ(res(1)->rxDrop, 1u);
    EXPECT_EQ(res(1)->rxDropLastReason, ETH_ERR_NO_SOCKET);
    EXPECT_EQ(res(1)->rxDropLastParam, 0x1234u);
    // a bad FCS
    wire_rx(0, ethfx::frame(ethfx::mac(1), 5, kTestType, 80, 1), true);
    EXPECT_EQ(ctx(1)->hwDevSpec->stats.rxCRCErrors, 1u);
    EXPECT_EQ(ctx(1)->lastError, ETH_RX_ERR_CRC);
    // a frame longer than a buffer: both of its buffers dropped, the ring keeps them
    plat_reg_write32(mpcGetEtsec(1) + ETSEC_MRBLR, 512);
    wire_rx(0, ethfx::frame(ethfx::mac(1), 5, kTestType, 800, 1));
    EXPECT_EQ(ctx(1)->lastError, ETH_RX_ERR_MULTIBUF);
    EXPECT_EQ(ctx(1)->rxErrors, 1u);
    plat_reg_write32(mpcGetEtsec(1) + ETSEC_MRBLR, ETH_RX_BUFFER);
    // another station's unicast never reaches the ring
    wire_rx(0, ethfx::frame(ethfx::mac(2), 5, kTestType, 80, 1));
    EXPECT_EQ(plat_eth_counts(0).filtered, 1u);
    EXPECT_EQ(g_rec.count(VSOCK_NOTIF_RX), 0);
    // and a good one still passes
    wire_rx(0, ethfx::frame(ethfx::mac(1), 5, kTestType, 80, 2));
    EXPECT_EQ(g_rec.count(VSOCK_NOTIF_RX), 1);
    FSETH_BD *r = ctx(1)->rxRing;
    for (UINT32 i = 0; i < ETH_RING_SIZE; i++)
        ASSERT_NE(r[i].pRxtxd, nullptr) << i;
}

// Frames faster than the ring drains: the controller finds no empty descriptor, counts it, and
// later frames pass.
TEST_F(EthLev1Test, AFloodFillsTheRingAndTheBoardRunsOn)
{
    g_rec.events.clear();
    start([] { g_sock = ethfx::open_socket(1, kTestType, g_rec); });
    ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    Bytes f = ethfx::frame(ethfx::mac(1), 5, kTestType, 64, 1);
    for (UINT32 i = 0; i < ETH_RING_SIZE + 10; i++)
        plat_eth_receive(0, f.data(), (uint32_t)f.size(), 0);
    kfx::run();
    EXPECT_EQ(g_rec.count(VSOCK_NOTIF_RX), (int)ETH_RING_SIZE);
    EXPECT_GE(ctx(1)->hwDevSpec->rxOutOfResources, 1u);
    EXPECT_EQ(plat_eth_counts(0).no_buffer, 10u);
    wire_rx(0, f);
    EXPECT_EQ(g_rec.count(VSOCK_NOTIF_RX), (int)ETH_RING_SIZE + 1);
}

}  // namespace
