// The IP-over-Ethernet resource on the Ethernet model: datagrams for the board's address reach
// the upper vsock trimmed to their length, bad ones are counted and dropped while later ones
// pass, and a datagram sent waits for ARP and then leaves to the neighbour's address.
#include <string.h>

#include <functional>

#include "../../iprou/test/ipfx.h"
#include "rko/arp.h"
#include "rko/ip_wire.h"
#include "rko/ipoe.h"

namespace {

using ethfx::Bytes;
using ipfx::a;

// Global and therefore shared by the tests, which is why SetUp clears its events.
vsx::Recorder g_ip_up;
UINT32 g_ip_sock;
const Bytes kIpPeer = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
std::function<void()> g_then;   // run by "$ipeth" once the stack is made

// Builds link 1, ARP and the IP-over-Ethernet resource without the router, and attaches a test
// vsock directly on top for 10.77.0.2.
class IpoeTest : public ipfx::IpTest {
protected:
    void SetUp() override
    {
        ipfx::IpTest::SetUp();
        g_ip_up.events.clear();
        // Runs in the "$ipeth" task. A failing ASSERT inside leaves only this function and not
        // SetUp.
        start([] {
            ASSERT_EQ(registerResource(RESTYPE_IPETH, ipethCreate, nullptr, ipethTCB,
                                       &pIPnetInfo->ipethResList, &pIPnetInfo->ipethVsockList),
                      0u);
            // The link and ARP come before the IP resource, and the vsock can attach only once
            // "IP_Over_Eth-1" exists.
            ipfx::make_link1();
            ASSERT_EQ(ipv4ARPConnect(), 0u);
            ASSERT_EQ(ipeth_start_ipoe(), 0u) << kfx::log_dump();
            ASSERT_EQ(vsockCreate((char *)"ip test", &g_ip_sock, 0), 0u);
            RESADDR ia = vsx::single_addr(a("10.77.0.2"));
            ASSERT_EQ(vsockAttach(g_ip_sock, RESTYPE_IPETH, (char *)"IP_Over_Eth-1", g_ip_up.key(), &ia,
                                  vsx::notif, 0),
                      0u);
            ASSERT_EQ(vsockEnable(g_ip_sock, 0), 0u) << kfx::log_dump();
            if (g_then)
                g_then();
        });
        // Cleared so that the next test does not send this one's datagram.
        g_then = nullptr;
        ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
    }
    static RESCTX *ipoe() { return findResourceByName(RESTYPE_IPETH, "IP_Over_Eth-1"); }
};

// An Ethernet frame carrying an IPv4 datagram of `len` octets to dst, padded to 60.
Bytes datagram(UINT32 dst, UINT32 len, UINT8 protocol = 253)
{
    Bytes f = ethfx::mac(1);
    f.insert(f.end(), kIpPeer.begin(), kIpPeer.end());
    f.push_back(0x08);
    f.push_back(0x00);
    UINT8 h[20];
    // Type of service 0x20, identification 7, no fragment bits, time to live 64.
    IP_HDR_FIELDS hf{0x20, len, 7, 0, 64, protocol, a("10.77.0.1"), dst};
    ip_header_write(h, &hf);
    f.insert(f.end(), h, h + 20);
    for (UINT32 i = 20; i < len; i++)
        f.push_back((UINT8)i);
    // For 30 octets the frame has 14 + 30 = 44, so 16 octets of padding follow; these are what the
    // receiver must trim.
    if (f.size() < 60)
        f.resize(60, 0);
    return f;
}

// One good datagram, then five that each fail one check, then another good one, to show that a
// drop leaves the path working.
TEST_F(IpoeTest, DatagramsForTheBoardArriveAndBadOnesAreCounted)
{
    wire_rx(0, datagram(a("10.77.0.2"), 30));
    ASSERT_EQ(g_ip_up.count(VSOCK_NOTIF_RX), 1) << kfx::log_dump();
    const vsx::Event *e = g_ip_up.last(VSOCK_NOTIF_RX);
    EXPECT_EQ(e->length, 30u);                 // the padding trimmed
    EXPECT_EQ((UINT8)e->bytes[0], 0x45);
    struct Case {
        const char *what;
        size_t offset;     // into the frame; 0: none
        UINT8 value;
        UINT32 dst;
        UINT32 reason;
    };
    // Offsets count from the frame's start, with the IP header at 14. Octet 17 is the low half of
    // the total length, and 200 exceeds the 46 octets present. Octet 22 is the time to live:
    // changing 64 to 1 leaves the old checksum wrong.
    const Case cases[] = {
        {"version 6", 14, 0x65, a("10.77.0.2"), IP_ERR_HEADER},
        {"IHL 4", 14, 0x44, a("10.77.0.2"), IP_ERR_HEADER},
        {"total length above the bytes", 17, 200, a("10.77.0.2"), IP_ERR_HEADER},
        {"bad header checksum", 22, 1, a("10.77.0.2"), IP_ERR_CHECKSUM},
        {"a destination not the board's", 0, 0, a("10.77.0.3"), IP_ERR_NOT_OURS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = datagram(c.dst, 30);
        if (c.offset != 0)
            f[c.offset] = c.value;
        UINT32 drops = ipoe()->rxDrop;
        wire_rx(0, f);
        EXPECT_EQ(ipoe()->rxDrop, drops + 1);
        EXPECT_EQ(ipoe()->rxDropLastReason, c.reason);
        // Still 1: a dropped datagram must not show up at the vsock.
        EXPECT_EQ(g_ip_up.count(VSOCK_NOTIF_RX), 1);
    }
    // 114 octets with the Ethernet header, so this one travels without padding.
    wire_rx(0, datagram(a("10.77.0.2"), 100));
    EXPECT_EQ(g_ip_up.count(VSOCK_NOTIF_RX), 2);
    // One failure for each case in the table.
    EXPECT_EQ(sysinfoGet()->ip.comm.eth.rx.fails, 5u);
}

// The test's socket sends one datagram to 10.77.0.1 as soon as it is enabled.
class IpoeTxTest : public IpoeTest {
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp, which runs it and then clears it.
        g_then = [] { send_one(); };
        IpoeTest::SetUp();
    }
    static void send_one()
    {
        UINT32 st = 0;
        RXTXD *r = ipAllocateRxtxd(100, &st);
        ASSERT_NE(r, nullptr);
        // The router is not involved here, so the test writes the IP header itself: 40 octets in
        // total, identification 9, time to live 60.
        IP_HDR_FIELDS hf{0, 40, 9, 0, 60, 253, a("10.77.0.2"), a("10.77.0.1")};
        ip_header_write(r->pData, &hf);
        r->length = 40;
        // The next hop, normally filled in by the router; here it is the destination itself.
        r->dstDevice = a("10.77.0.1");
        // The status is 0 although the address is still unknown, because a frame held by ARP
        // counts as accepted.
        EXPECT_EQ(vsockTx(g_ip_sock, r, 0), 0u);
    }
};

TEST_F(IpoeTxTest, ADatagramWaitsForArpThenLeavesToTheNeighbour)
{
    settle();
    // Only the ARP request has left; the datagram is still waiting.
    ASSERT_EQ(sent(0).size(), 1u) << kfx::log_dump();
    EXPECT_EQ(ip_get16(&sent(0)[0][12]), 0x0806u);
    EXPECT_EQ(sent(0)[0][21], 1);              // a request
    // Linux answers: the waiting datagram leaves to its address
    Bytes own = ethfx::mac(1);
    Bytes rep = own;
    rep.insert(rep.end(), kIpPeer.begin(), kIpPeer.end());
    // Ethernet type 0x0806, then hardware type 1, protocol 0x0800, address lengths 6 and 4, and
    // operation 2, a reply. The sender's and the target's address pairs follow.
    const UINT8 body[] = {0x08, 0x06, 0, 1, 0x08, 0, 6, 4, 0, 2};
    rep.insert(rep.end(), body, body + sizeof body);
    rep.insert(rep.end(), kIpPeer.begin(), kIpPeer.end());
    const UINT8 ips[] = {10, 77, 0, 1};
    rep.insert(rep.end(), ips, ips + 4);
    rep.insert(rep.end(), own.begin(), own.end());
    const UINT8 ours[] = {10, 77, 0, 2};
    rep.insert(rep.end(), ours, ours + 4);
    rep.resize(60, 0);
    wire_rx(0, rep);
    settle();
    ASSERT_EQ(sent(0).size(), 2u) << kfx::log_dump();
    const Bytes &d = sent(0)[1];
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 6), kIpPeer);
    EXPECT_EQ(Bytes(d.begin() + 6, d.begin() + 12), own);
    EXPECT_EQ(ip_get16(&d[12]), 0x0800u);
    // A header summed together with its own checksum gives 0xFFFF.
    EXPECT_EQ(ip_checksum_sum(&d[14], 20), 0xFFFFu);
    // 14 octets of Ethernet header plus 16 into the IP header, where the destination stands.
    EXPECT_EQ(ip_get32(&d[30]), a("10.77.0.1"));
    // The sender hears once about its datagram, even though ARP held it in between.
    EXPECT_EQ(g_ip_up.count(VSOCK_NOTIF_TXCOMPLETE), 1) << kfx::log_dump();
}

}  // namespace
