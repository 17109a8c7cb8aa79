/*
 * Puts a board into a known state for the Ethernet tests and plays the far side of its three
 * ports. SetUp starts the layers in dependency order, then gives each link a MAC address, a
 * link-up record and a capture sink. start() runs a test's body inside a task that first brings up
 * the links and the transmit pool tx_frame draws on, so tx_frame works only from such a body.
 * Frames the ports send collect in one static list per port, which SetUp empties.
 */
#include "ethfx.h"

#include <stdio.h>
#include <string.h>

#include "plat/dev.h"
#include "plat/eth_model.h"
#include "plat/regmap/etsec.h"
#include "rko/qe.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"

namespace ethfx {

namespace {

std::vector<Bytes> g_sent[PLAT_ETH_PORTS];
void *g_txpool;

// The frame is copied, so the captured octets stay valid whatever the port does with its buffer
// afterwards.
void sink(void *, unsigned port, const uint8_t *f, uint32_t len)
{
    g_sent[port].emplace_back(f, f + len);
}

RKOCOMP g_rows[3];

}  // namespace

const Bytes kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

Bytes mac(UINT32 link)
{
    return {0x02, 0x00, 0x5E, 0x10, 0x00, (uint8_t)link};
}

Bytes frame(const Bytes &dst, UINT32 link, UINT16 type, size_t len, uint8_t seed)
{
    Bytes f(dst);
    Bytes src = mac(link);
    f.insert(f.end(), src.begin(), src.end());
    f.push_back((uint8_t)(type >> 8));
    f.push_back((uint8_t)type);
    // Octet i is seed + 7i modulo 256, counted from the frame's start: with seed 0 the first
    // pattern octet is 14 * 7 = 98. A len below 14 still gives the full 14-octet header.
    for (size_t i = 14; i < len; i++)
        f.push_back((uint8_t)(seed + i * 7));
    return f;
}

kfx::Options EthTest::boot_options() const
{
    kfx::Options o;
    o.ram_top = 0x08000000;
    return o;
}

void EthTest::SetUp()
{
    vsx::LayerTest::SetUp();
    for (auto &s : g_sent)
        s.clear();
    ASSERT_EQ(sysi_init(), 0u);
    ASSERT_EQ(m8568_qe_init(), 0u) << kfx::log_dump();
    ASSERT_EQ(ip_init(), 0u);
    ASSERT_EQ(m8568_eth_init(), 0u);
    // the board EEPROM's MAC addresses
    EEPROM_QZK9_SPEC &own = qzk9_eeprom.qz9_specific;
    // The addresses are in place before start() makes the links.
    memcpy(own.EthAddr1, mac(1).data(), 6);
    memcpy(own.EthAddr2, mac(2).data(), 6);
    memcpy(own.EthAddr3, mac(3).data(), 6);
    // Links count from 1, rows and ports from 0: link 3 uses g_rows[2] and port 2.
    for (UINT32 link = 1; link <= 3; link++) {
        g_rows[link - 1] = RKOCOMP{};
        g_rows[link - 1].index = link;
        ASSERT_EQ(m8568_phy_init(&g_rows[link - 1]), 0u);
        SYSIP_ETH *rec = ethernet_sysip(link);
        rec->status.state = ETH_LINK_UP;
        rec->status.speed = link == 3 ? ETH_SPEED_100 : ETH_SPEED_1000;
        rec->status.mode = ETH_MODE_FULL;
        plat_eth_set_sink(link - 1, sink, nullptr);
        plat_eth_set_carrier(link - 1, 1);
        plat_eth_inject_rx_status(link - 1, 0, 0);
        plat_eth_inject_tx_status(link - 1, 0, 0);
    }
}

void EthTest::TearDown()
{
    for (unsigned p = 0; p < PLAT_ETH_PORTS; p++) {
        plat_eth_set_sink(p, nullptr, nullptr);
        plat_eth_set_carrier(p, 0);
    }
    vsx::LayerTest::TearDown();
}

void EthTest::start(std::function<void()> body)
{
    // A failed ASSERT inside the lambda leaves only the lambda, so body is skipped and
    // vsx::finished stays unchanged.
    kfx::spawn_fn(IPETH_TASK_NAME, IPETH_TASK_PRIORITY, [body] {
        vsx::task_setup();
        ipethTCB = rko_task_getcurr();
        ASSERT_EQ(ethernet_register_resources(ipethTCB, &pIPnetInfo->ipethResList,
                                              &pIPnetInfo->ipethVsockList),
                  0u);
        UINT32 st = 0;
        ASSERT_EQ(ipeth_start_links(&st), 3u) << kfx::log_dump();
        ASSERT_EQ(st, 0u);
        ASSERT_EQ(rxtxd_pool_create(&g_txpool, 1600, nullptr, (char *)"eth test TX"), 0u);
        body();
        vsx::finished++;
    });
    kfx::run();
}

std::vector<Bytes> &EthTest::sent(unsigned port)
{
    return g_sent[port];
}

ETHCTX *EthTest::ctx(UINT32 link)
{
    return pIPnetInfo->ethInfo[link - 1].pEthCtx;
}

RESCTX *EthTest::res(UINT32 link)
{
    char name[16];
    snprintf(name, sizeof name, "Ethernet-%u", link);
    return findResourceByName(ETH_RES_TYPE, name);
}

void EthTest::wire_rx(unsigned port, const Bytes &f, bool crc_bad)
{
    plat_eth_receive(port, f.data(), (uint32_t)f.size(), crc_bad ? 1 : 0);
    kfx::run();
}

void EthTest::settle()
{
    // Each pass may let tasks queue more frames for the next poll; the count is fixed, so longer
    // exchanges need further calls.
    for (int i = 0; i < 8; i++) {
        plat_eth_poll();
        kfx::run();
    }
}

UINT32 open_socket(UINT32 link, UINT32 type, vsx::Recorder &rec, UINT32 maxTxout)
{
    UINT32 h = 0;
    EXPECT_EQ(vsockCreate((char *)"eth test", &h, 0), 0u);
    EXPECT_EQ(vsockSetProperty(h, VSOCK_PROP_MAX_TX_OUT, &maxTxout), 0u);
    char name[16];
    snprintf(name, sizeof name, "Ethernet-%u", link);
    RESADDR a = vsx::single_addr(type);
    // EXPECT records a failure and carries on, so only vsockEnable's status decides the returned
    // handle.
    EXPECT_EQ(vsockAttach(h, ETH_RES_TYPE, name, rec.key(), &a, vsx::notif, 0), 0u);
    UINT32 st = vsockEnable(h, 0);
    EXPECT_EQ(st, 0u) << kfx::log_dump();
    return st == 0 ? h : 0;
}

RXTXD *tx_frame(const Bytes &bytes)
{
    RXTXD *r = rxtxd_allocate(g_txpool);
    EXPECT_NE(r, nullptr);
    if (r == nullptr)
        return nullptr;
    // The copy has no length check of its own: the frame must fit the descriptor's buffer.
    memcpy(r->pData, bytes.data(), bytes.size());
    r->length = (UINT32)bytes.size();
    return r;
}

// The task waits in its queue: the ports' interrupts (held off while "$ipeth" runs) come as the
// board goes idle.
void pump(const std::function<bool()> &pred)
{
    // pred is tested before each read, so a condition that already holds consumes nothing from the
    // queue.
    while (!pred()) {
        plat_eth_poll();
        rko_svcq_rcvd(rko_svcq_read());
    }
}

}  // namespace ethfx
