// "IP_Router", "UDP" and "ICMP" on the Ethernet model, made as "$ipeth" makes them: datagrams
// for a UDP port reach its socket and bad ones are counted where they belong, transmitted ones
// carry the checksum their source calls for, and ICMP answers requests or counts why it does not.
#include <string.h>

#include <functional>

#include "../../iprou/test/ipfx.h"
#include "rko/arp.h"
#include "rko/gptim.h"
#include "rko/ip_wire.h"
#include "rko/ipoe.h"
#include "rko/ipres.h"

namespace ipproto {

using ethfx::Bytes;
using ipfx::a;

// Brings up the stack on a modelled Ethernet port and talks to it as one peer, 10.77.0.1.
// IpProtoTest::SetUp makes the stack inside start(), opens UDP port 7 and the first server port,
// and then runs g_then, which derived fixtures fill beforehand with work that must happen there.
// Tests build a message with udp() or icmp(), wrap it with ip_frame(), inject it with wire_rx()
// and read the answers with sent_ip(). Received datagrams show up as events in g_udp, and drops in
// the resource, interface and port counters.
const Bytes kPeer = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// Shared by the sockets open_udp makes, so its event counts run over the ports together. SetUp
// empties it for each test.
vsx::Recorder g_udp;
// The socket on port 7; set in SetUp before g_then runs, because UdpTxTest::send transmits on it.
UINT32 g_sock;
std::function<void()> g_then;   // run by "$ipeth" once the stack is made

// The folded ones'-complement sum, written apart from the board's.
UINT32 sum16(const Bytes &b, UINT32 sum = 0)
{
    // An odd last byte counts as the high half of a word whose low half is 0. A sum passed in
    // continues an earlier block, which works as long as that block had an even length, as the
    // 12-byte pseudo header has.
    for (size_t i = 0; i < b.size(); i += 2)
        sum += (UINT32)b[i] << 8 | (i + 1 < b.size() ? b[i + 1] : 0);
    // One fold may carry again: 0x1FFFF becomes 0x10000 and needs a second pass to reach 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return sum;
}

Bytes be16(UINT32 v)
{
    return {(UINT8)(v >> 8), (UINT8)v};
}

Bytes be32(UINT32 v)
{
    return {(UINT8)(v >> 24), (UINT8)(v >> 16), (UINT8)(v >> 8), (UINT8)v};
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

UINT32 pseudo(UINT32 src, UINT32 dst, UINT32 len)
{
    // The UDP pseudo header: both addresses, a zero byte, protocol 17 and the UDP length, which
    // counts the 8 header bytes as well as the data.
    return sum16(cat({be32(src), be32(dst), {0, 17}, be16(len)}));
}

// A UDP datagram from 10.77.0.1:5000 with its checksum (0: none; else `check` when not 1).
Bytes udp(UINT32 dst, UINT32 port, const Bytes &data, UINT32 check = 1)
{
    UINT32 len = 8 + (UINT32)data.size();
    // The checksum field is 0 while the sum is taken and is filled in afterwards at bytes 6 and 7.
    Bytes u = cat({be16(5000), be16(port), be16(len), be16(0), data});
    if (check == 1) {
        UINT32 s = ~sum16(u, pseudo(a("10.77.0.1"), dst, len)) & 0xFFFF;
        // In UDP a checksum field of 0 means that none was computed, so a computed 0 is sent as
        // 0xFFFF, its equal in ones' complement.
        check = s != 0 ? s : 0xFFFF;
    }
    u[6] = (UINT8)(check >> 8);
    u[7] = (UINT8)check;
    return u;
}

// An ICMP message with its checksum (unless `check` says otherwise: 0 none, other than 1 that).
Bytes icmp(UINT32 type, const Bytes &body, UINT32 check = 1)
{
    // ICMP sums the message alone, without a pseudo header. The code byte is 0 in these messages.
    Bytes m = cat({{(UINT8)type, 0, 0, 0}, body});
    if (check == 1)
        check = ~sum16(m) & 0xFFFF;
    m[2] = (UINT8)(check >> 8);
    m[3] = (UINT8)check;
    return m;
}

// The frame of a datagram from the peer 10.77.0.1 to dst.
Bytes ip_frame(UINT32 dst, UINT32 protocol, const Bytes &payload)
{
    // The frame is addressed to ethfx::mac(1) even when dst is the limited broadcast, so the
    // broadcast cases are recognised by the IP address.
    Bytes f = cat({ethfx::mac(1), kPeer, {0x08, 0x00}});
    UINT8 h[20];
    IP_HDR_FIELDS hf{0, 20 + (UINT32)payload.size(), 7, 0, 64, protocol, a("10.77.0.1"), dst};
    ip_header_write(h, &hf);
    f.insert(f.end(), h, h + 20);
    f.insert(f.end(), payload.begin(), payload.end());
    // Ethernet frames are padded to 60 bytes without their check sequence. The total length in the
    // IP header leaves the padding out: a 6-byte payload gives a 40-byte frame padded to 60 and a
    // total length of 26.
    if (f.size() < 60)
        f.resize(60, 0);
    return f;
}

class IpProtoTest : public ipfx::IpTest {
protected:
    void SetUp() override
    {
        ipfx::IpTest::SetUp();
        g_udp.events.clear();
        // The order matters: resource type and protocols are registered before they are started,
        // link 1 exists before IP over Ethernet starts, and sockets are opened once the protocols
        // run. A failed ASSERT_ leaves the lambda early, and then g_then does not run.
        start([] {
            ASSERT_EQ(registerResource(RESTYPE_IPETH, ipethCreate, nullptr, ipethTCB,
                                       &pIPnetInfo->ipethResList, &pIPnetInfo->ipethVsockList),
                      0u);
            ASSERT_EQ(ipeth_register_protocols(), 0u);
            ipfx::make_link1();
            ASSERT_EQ(ipv4ARPConnect(), 0u);
            ASSERT_EQ(ipeth_start_ipoe(), 0u) << kfx::log_dump();
            ASSERT_EQ(ipeth_start_protocols(), 0u) << kfx::log_dump();
            iprou_sync_interfaces();  // link 1's address, made after the broadcast interfaces
            g_sock = open_udp(7);
            ASSERT_NE(g_sock, 0u);
            ASSERT_NE(open_udp(UDP_PORT_SERVERS_FIRST), 0u);
            if (g_then)
                g_then();
        });
        // Cleared before the check that may leave SetUp, so one test's work cannot run again in
        // the next test.
        g_then = nullptr;
        ASSERT_EQ(vsx::finished, 1) << kfx::log_dump();
        // Taken before learn_peer and the clearing that follows, which would lose the frames
        // g_then caused.
        early_ = sent_ip();
        learn_peer();
        // Drops what the port sent in answer to the peer's request, so a test starts with nothing
        // pending.
        sent(0).clear();
    }
    std::vector<Bytes> early_;  // the IPv4 frames sent while the stack was made
    // A socket on UDP port `port` reporting to g_udp; 0 when its enable is refused.
    static UINT32 open_udp(UINT32 port)
    {
        UINT32 h = 0;
        EXPECT_EQ(vsockCreate((char *)"udp test", &h, 0), 0u);
        RESADDR ua = vsx::single_addr(port);
        EXPECT_EQ(vsockAttach(h, RESTYPE_UDP, (char *)"UDP", g_udp.key(), &ua, vsx::notif, 0), 0u);
        return vsockEnable(h, 0) == 0 ? h : 0;
    }
    // The peer asks for the board's address: the board keeps the peer's.
    static void learn_peer()
    {
        Bytes req = cat({ethfx::kBroadcast, kPeer, {0x08, 0x06, 0, 1, 0x08, 0, 6, 4, 0, 1}, kPeer,
                         {10, 77, 0, 1}, {0, 0, 0, 0, 0, 0}, {10, 77, 0, 2}});
        req.resize(60, 0);
        wire_rx(0, req);
        settle();
    }
    // The IPv4 frames the port sent since the last call.
    static std::vector<Bytes> sent_ip()
    {
        // Lets outstanding work finish first, so that an answer still on its way is not missed.
        settle();
        // 34 bytes are the Ethernet and IPv4 headers, 14 + 20. The size is tested before the type
        // field at offset 12 is read.
        std::vector<Bytes> out;
        for (const Bytes &f : sent(0))
            if (f.size() >= 34 && ip_get16(&f[12]) == 0x0800)
                out.push_back(f);
        // Other frames, such as ARP, are discarded too, not kept for a later call.
        sent(0).clear();
        return out;
    }
    static RESCTX *res_named(UINT32 type, const char *name) { return findResourceByName(type, name); }
    static QZIP_ICMP_STATS &icmp_stats() { return ip_iface(1)->stats.icmp; }
};

TEST_F(IpProtoTest, UdpDatagramsReachTheirPortAndBadOnesAreCounted)
{
    const Bytes data = {'h', 'e', 'l', 'l', 'o'};
    struct Case {
        const char *what;
        Bytes payload;
        bool delivered;
        UINT32 reason;  // the resource's last drop
    };
    // The short payload is source port 5000 (0x1388), destination port 7 and a length of 6, cut
    // off before the checksum field.
    const Case cases[] = {
        {"a good checksum", udp(a("10.77.0.2"), 7, data), true, 0},
        {"checksum 0: not checked", udp(a("10.77.0.2"), 7, data, 0), true, 0},
        {"a wrong checksum", udp(a("10.77.0.2"), 7, data, 0x1234), false, IP_ERR_CHECKSUM},
        {"a port without a user", udp(a("10.77.0.2"), 9, data), false, UDP_ERR_NO_PORT},
        {"shorter than the header", {0x13, 0x88, 0, 7, 0, 6}, false, IP_ERR_HEADER},
    };
    int delivered = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RESCTX *u = res_named(RESTYPE_UDP, "UDP");
        // Read afresh for each datagram, so that the comparison below shows exactly one more drop.
        UINT32 drops = u->rxDrop;
        wire_rx(0, ip_frame(a("10.77.0.2"), 17, c.payload));
        // Adds 1 or 0; g_udp is not emptied between cases, so its count is compared with a running
        // total.
        delivered += c.delivered;
        EXPECT_EQ(g_udp.count(VSOCK_NOTIF_RX), delivered) << kfx::log_dump();
        if (c.delivered) {
            const vsx::Event *e = g_udp.last(VSOCK_NOTIF_RX);
            EXPECT_EQ(e->bytes, std::string("hello"));
            EXPECT_EQ(e->srcDemux, 5000u);
        } else {
            EXPECT_EQ(u->rxDrop, drops + 1);
            EXPECT_EQ(u->rxDropLastReason, c.reason);
        }
        EXPECT_TRUE(sent_ip().empty());  // nothing answers, not even ICMP
    }
    EXPECT_EQ(sysinfoGet()->ip.comm.udp.rx.frames, 2u);
    // The three failures are the wrong checksum, the port without a user and the short datagram.
    EXPECT_EQ(sysinfoGet()->ip.comm.udp.rx.fails, 3u);
    EXPECT_EQ(sysinfoGet()->ip.comm.udp.rx.lastReason, IP_ERR_HEADER);
    // the port's record counts its own
    SYSIP_UDP *rec = sysinfoGet()->ip.udp[0];
    EXPECT_EQ(rec->udpPort, 7u);
    EXPECT_EQ(rec->status.state, (UINT32)QZIP_STATE_ENABLED);
    EXPECT_EQ(rec->stats.comm.rx.frames, 2u);
    // Just the wrong checksum: the other two failures were not charged to port 7, although the
    // short datagram names it.
    EXPECT_EQ(rec->stats.comm.rx.fails, 1u);
    // The port's lastInfo is the complement of the sum over the datagram as it arrived, its false
    // checksum 0x1234 included. The 13 is the UDP length, 8 header bytes and 5 of data.
    EXPECT_EQ(rec->stats.comm.rx.lastInfo, ~sum16(udp(a("10.77.0.2"), 7, data, 0x1234),
                                                  pseudo(a("10.77.0.1"), a("10.77.0.2"), 13)) &
                                               0xFFFFu);
}

// The console's port takes a datagram through an interface with qzapi set or from the mate only.
TEST_F(IpProtoTest, AServerPortServesOnlyAQzapiInterfaceOrTheMate)
{
    struct Case {
        const char *what;
        UINT32 qzapi;
        UINT32 mate;      // 0: none
        bool delivered;
    };
    const Case cases[] = {
        {"a stranger on an interface without qzapi", 0, 0, false},
        {"another mate", 0, a("10.77.0.9"), false},
        {"the mate", 0, a("10.77.0.1"), true},
        {"an interface with qzapi", 1, 0, true},
    };
    int delivered = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ip_iface(1)->config.qzapiAccess = c.qzapi;
        QZIP_ADDR &m = sysinfoGet()->ip.mateIpAddr;
        // Emptied for each case, so a mate set by an earlier one cannot let the next datagram in.
        m = QZIP_ADDR{};
        if (c.mate != 0)
            m = {QZIP_ADDR_IPV4, {c.mate}};
        RESCTX *u = res_named(RESTYPE_UDP, "UDP");
        UINT32 drops = u->rxDrop;
        wire_rx(0, ip_frame(a("10.77.0.2"), 17, udp(a("10.77.0.2"), UDP_PORT_SERVERS_FIRST,
                                                    {'[', 's', 'y', 's', ']'})));
        delivered += c.delivered;
        EXPECT_EQ(g_udp.count(VSOCK_NOTIF_RX), delivered) << kfx::log_dump();
        if (!c.delivered) {
            EXPECT_EQ(u->rxDrop, drops + 1);
            EXPECT_EQ(u->rxDropLastReason, UDP_ERR_NOT_TRUSTED);
            // The refusal records the sender's address as its parameter.
            EXPECT_EQ(u->rxDropLastParam, a("10.77.0.1"));
        }
    }
    // the refusals are the port's receive errors
    EXPECT_EQ(sysinfoGet()->ip.udp[1]->udpPort, UDP_PORT_SERVERS_FIRST);
    // Record 1 because SetUp opens this port second, after port 7. The first two cases are its two
    // failures.
    EXPECT_EQ(sysinfoGet()->ip.udp[1]->stats.comm.rx.fails, 2u);
}

// Data whose checksum from 10.77.0.2:7 to the broadcast's port 9 computes to 0.
Bytes zero_sum_data()
{
    // The last two bytes start as 0 and are solved for below.
    Bytes d = {1, 2, 0, 0};
    UINT32 s = sum16(cat({be16(7), be16(9), be16(12), be16(0), d}),
                     pseudo(a("10.77.0.2"), IP_BROADCAST, 12));
    // the last word makes the folded sum 0xFFFF, whose complement is 0
    UINT32 w = 0xFFFF - s;
    // Here the other words fold to s = 0x0B8A, so w = 0xFFFF - 0x0B8A = 0xF475 and the data
    // becomes 01 02 F4 75. The length of 12 used in the sum is the 8-byte header plus these four
    // bytes; data of another size would need another value there.
    d[2] = (UINT8)(w >> 8);
    d[3] = (UINT8)w;
    return d;
}

struct TxCase {
    const char *what;
    UINT32 src;
    Bytes data;
    UINT32 check;   // 1: a correct one other than 0
};
// 0x0A4D0002 is 10.77.0.2. zero_sum_data() runs while the program's globals are initialised, so it
// may not depend on a made stack.
const TxCase kTxCases[] = {
    {"broadcast from source 0: no checksum", 0, {'a', 'b', 'c'}, 0},
    {"from the interface's address", 0x0A4D0002, {'a', 'b', 'c'}, 1},
    {"a computed 0 goes as 0xFFFF", 0x0A4D0002, zero_sum_data(), 0xFFFF},
};

// "$ipeth" sends the cases' datagrams to the limited broadcast on link 1 once the stack is made.
class UdpTxTest : public IpProtoTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which runs it and then clears it; set afterwards, it would
        // not run in this test.
        g_then = [] {
            for (const TxCase &c : kTxCases)
                send(c.src, c.data);
        };
        IpProtoTest::SetUp();
    }
    static void send(UINT32 src, const Bytes &data)
    {
        // Builds one descriptor by hand: the data goes to pData, and ports, addresses and
        // interface into its fields. The UDP and IP headers are added further down.
        UINT32 st = 0;
        RXTXD *r = ipAllocateRxtxd(100, &st);
        ASSERT_NE(r, nullptr);
        memcpy(r->pData, data.data(), data.size());
        r->length = (UINT32)data.size();
        r->srcDemux = 7;
        r->dstDemux = 9;
        r->dstDevice = IP_BROADCAST;
        r->srcDevice = src;
        // With this flag the interface number in ifNum is given by the sender, here link 1.
        r->flags |= IP_RXTXD_FLAG_IFNUM;
        r->ifNum = 1;
        EXPECT_EQ(vsockTx(g_sock, r, 0), 0u);
    }
};

TEST_F(UdpTxTest, TransmittedDatagramsCarryTheChecksumTheirSourceCallsFor)
{
    // The datagrams went out during SetUp, so they are found in early_ and not in a later
    // sent_ip().
    ASSERT_EQ(early_.size(), 3u) << kfx::log_dump();
    for (size_t i = 0; i < 3; i++) {
        const TxCase &c = kTxCases[i];
        SCOPED_TRACE(c.what);
        const Bytes &d = early_[i];
        // The limited broadcast maps straight to the Ethernet broadcast address; the peer had not
        // been learnt yet when these were sent.
        EXPECT_EQ(Bytes(d.begin(), d.begin() + 6), ethfx::kBroadcast);
        EXPECT_EQ(d[23], 17);
        // Source 0 is filled in too: the IP header carries the interface's address in the three
        // cases, though the first asked for none. Offsets 23, 26 and 30 are the protocol, source
        // and destination behind the 14-byte Ethernet header.
        EXPECT_EQ(ip_get32(&d[26]), a("10.77.0.2"));
        EXPECT_EQ(ip_get32(&d[30]), IP_BROADCAST);
        // Cut by the known length, because short frames are padded: 3 bytes of data make a UDP
        // datagram of 11 bytes in a frame of 60.
        Bytes u(d.begin() + 34, d.begin() + 34 + 8 + c.data.size());
        EXPECT_EQ(ip_get16(&u[0]), 7u);
        EXPECT_EQ(ip_get16(&u[2]), 9u);
        EXPECT_EQ(ip_get16(&u[4]), 8 + c.data.size());
        UINT32 check = ip_get16(&u[6]);
        if (c.check == 1) {
            EXPECT_NE(check, 0u);
            // A sum over the datagram with its checksum in place gives 0xFFFF if the checksum
            // fits.
            EXPECT_EQ(sum16(u, pseudo(c.src, IP_BROADCAST, (UINT32)u.size())), 0xFFFFu);
        } else {
            EXPECT_EQ(check, c.check);
        }
    }
    // One completion for each descriptor handed to vsockTx.
    EXPECT_EQ(g_udp.count(VSOCK_NOTIF_TXCOMPLETE), 3) << kfx::log_dump();
    EXPECT_EQ(sysinfoGet()->ip.comm.udp.tx.frames, 3u);
    EXPECT_EQ(sysinfoGet()->ip.udp[0]->stats.comm.tx.frames, 3u);
}

// "$ipeth" enables a second socket on port 7, then 40 more ports.
class UdpPortsTest : public IpProtoTest {
protected:
    void SetUp() override
    {
        g_then = [] {
            UINT32 h = 0;
            ASSERT_EQ(vsockCreate((char *)"udp twice", &h, 0), 0u);
            RESADDR ua = vsx::single_addr(7);
            ASSERT_EQ(vsockAttach(h, RESTYPE_UDP, (char *)"UDP", g_udp.key(), &ua, vsx::notif, 0),
                      0u);
            // Enabled directly and not through open_udp, which would turn the status into 0 and
            // lose the reason for the refusal.
            g_taken = vsockEnable(h, 0);
            for (UINT32 port = 100; port < 140; port++)
                ASSERT_NE(open_udp(port), 0u) << port;
        };
        IpProtoTest::SetUp();
    }
    static UINT32 g_taken;
};
// The static member needs this definition outside the class, since the class only declares it.
UINT32 UdpPortsTest::g_taken;

TEST_F(UdpPortsTest, APortIsTakenOnceAndPortsPast32HaveNoRecord)
{
    EXPECT_EQ(g_taken, RES_ERR_DEMUX_TAKEN);
    SYSIP &ip = sysinfoGet()->ip;
    // 42 ports are open, 7, the server port and 100 to 139, but there are 32 records. The last,
    // 31, belongs to port 100 + 31 - 2 = 129.
    EXPECT_EQ(ip.netStatus.udpCount, 32u);
    EXPECT_EQ(ip.udp[31]->udpPort, 129u);  // after ports 7 and 50001
    // port 139 has no record and still works
    wire_rx(0, ip_frame(a("10.77.0.2"), 17, udp(a("10.77.0.2"), 139, {'z'})));
    ASSERT_EQ(g_udp.count(VSOCK_NOTIF_RX), 1) << kfx::log_dump();
    EXPECT_EQ(g_udp.last(VSOCK_NOTIF_RX)->bytes, "z");
}

TEST_F(IpProtoTest, IcmpAnswersRequestsAndCountsWhatItDoesNot)
{
    // Identifier 0x1234, sequence number 1 and 7 bytes of data. The message is 15 bytes long, so
    // the checksum has to deal with an odd length.
    const Bytes echo = {0x12, 0x34, 0, 1, 'Q', 'Z', ' ', 'P', 'I', 'N', 'G'};
    // The same identifier with sequence number 2, then the originate, receive and transmit times;
    // the sender fills in just the first.
    const Bytes tstamp = cat({{0x12, 0x34, 0, 2}, be32(0x80000005), be32(0), be32(0)});
    struct Case {
        const char *what;
        UINT32 dst;
        Bytes msg;
        int answerType;          // -1: no answer
        // A pointer to member lets one loop watch a different counter in each case.
        UINT32 QZIP_ICMP_D_STATS::*counter;  // the receive counter that moves
        UINT32 lastReason;       // with counter errors
        UINT32 lastInfo;
    };
    // For the short message and the unknown type, lastInfo holds the type twice: 08 in 0xEE08CC08,
    // and 2A, which is 42, in 0xEE2ACC2A. A request with checksum 0 is answered like one with a
    // correct checksum.
    const Case cases[] = {
        {"echo request", a("10.77.0.2"), icmp(8, echo), 0, &QZIP_ICMP_D_STATS::echoRequest, 0, 0},
        {"echo request with checksum 0", a("10.77.0.2"), icmp(8, echo, 0), 0,
         &QZIP_ICMP_D_STATS::echoRequest, 0, 0},
        {"a wrong checksum", a("10.77.0.2"), icmp(8, echo, 0x1111), -1,
         &QZIP_ICMP_D_STATS::checksumMismatch, 0, 0},
        {"7 bytes", a("10.77.0.2"), {8, 0, 0, 0, 0x12, 0x34, 0}, -1, &QZIP_ICMP_D_STATS::errors,
         ICMP_ERR_SHORT, 0xEE08CC08},
        {"an unknown type", a("10.77.0.2"), icmp(42, echo), -1, &QZIP_ICMP_D_STATS::errors,
         ICMP_ERR_TYPE, 0xEE2ACC2A},
        {"echo to the limited broadcast", IP_BROADCAST, icmp(8, echo), -1,
         &QZIP_ICMP_D_STATS::errors, ICMP_ERR_BROADCAST, 0xFFFFFFFF},
        {"an echo reply nobody waits for", a("10.77.0.2"), icmp(0, echo), -1,
         &QZIP_ICMP_D_STATS::replyUnexpected, 0, 0},
        {"a destination unreachable", a("10.77.0.2"), icmp(3, Bytes(32, 0)), -1,
         &QZIP_ICMP_D_STATS::destUnreachable, 0, 0},
        {"timestamp request", a("10.77.0.2"), icmp(13, tstamp), 14,
         &QZIP_ICMP_D_STATS::timestampRequest, 0, 0},
        {"information request", a("10.77.0.2"), icmp(15, {0x12, 0x34, 0, 3}), 16,
         &QZIP_ICMP_D_STATS::infoRequest, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QZIP_ICMP_D_STATS &rx = icmp_stats().rx;
        // The counters add up over the cases, so the change is checked and not the value.
        UINT32 before = rx.*c.counter;
        wire_rx(0, ip_frame(c.dst, 1, c.msg));
        std::vector<Bytes> f = sent_ip();
        EXPECT_EQ(rx.*c.counter, before + 1);
        if (c.lastReason != 0) {
            EXPECT_EQ(rx.lastReason, c.lastReason);
            EXPECT_EQ(rx.lastInfo, c.lastInfo);
        }
        if (c.answerType < 0) {
            EXPECT_TRUE(f.empty());
            continue;
        }
        ASSERT_EQ(f.size(), 1u) << kfx::log_dump();
        const Bytes &d = f[0];
        EXPECT_EQ(Bytes(d.begin(), d.begin() + 6), kPeer);
        EXPECT_EQ(ip_get32(&d[26]), a("10.77.0.2"));
        EXPECT_EQ(ip_get32(&d[30]), a("10.77.0.1"));
        // The replies are as long as their requests, so the request's size cuts off the Ethernet
        // padding.
        Bytes m(d.begin() + 34, d.begin() + 34 + c.msg.size());
        EXPECT_EQ(m[0], c.answerType);
        EXPECT_EQ(sum16(m), 0xFFFFu);
        // Identifier and sequence number come back unchanged, so the sender can match the reply to
        // its request.
        EXPECT_EQ(Bytes(m.begin() + 4, m.begin() + 8), Bytes(c.msg.begin() + 4, c.msg.begin() + 8));
        if (c.answerType == 14) {
            EXPECT_EQ(ip_get32(&m[8]), 0x80000005u);
            // The receive time is the board's uptime in milliseconds with the top bit set, which
            // in ICMP marks a time not counted from midnight UTC. It may not lie ahead of the
            // clock read now.
            UINT32 rxT = ip_get32(&m[12]);
            EXPECT_EQ(rxT & 0x80000000u, 0x80000000u);
            EXPECT_LE(rxT & 0x7FFFFFFFu, sysinfoGet()->time.boot_msecs & 0x7FFFFFFFu);
            EXPECT_EQ(ip_get32(&m[16]), 0u);
        } else {
            // Echo data comes back byte for byte. An information request ends after 8 bytes, so
            // both ranges are empty there.
            EXPECT_EQ(Bytes(m.begin() + 8, m.end()), Bytes(c.msg.begin() + 8, c.msg.end()));
        }
    }
    EXPECT_EQ(icmp_stats().tx.echoReply, 2u);
    EXPECT_EQ(icmp_stats().tx.timestampReply, 1u);
    EXPECT_EQ(icmp_stats().tx.infoReply, 1u);
    // an interface that blocks pings counts the request and does not answer
    ip_iface(1)->config.pingBlock = 1;
    wire_rx(0, ip_frame(a("10.77.0.2"), 1, icmp(8, echo)));
    EXPECT_TRUE(sent_ip().empty());
    // The two answered requests, the broadcast one and the blocked one. The requests with a wrong
    // checksum or 7 bytes stopped before this counter.
    EXPECT_EQ(icmp_stats().rx.echoRequest, 4u);  // the broadcast one counted too, then refused
}

// ---- the ping client ----------------------------------------------------------------------

std::vector<std::string> g_lines;

class PingTest : public IpProtoTest {
protected:
    void SetUp() override
    {
        IpProtoTest::SetUp();
        g_lines.clear();
        // Collects the client's output lines in g_lines, so that tests can compare the text.
        icmp_ping_print = [](const char *line) { g_lines.push_back(line); };
    }
    void TearDown() override
    {
        // Ends the series a test left behind, running or stopped, before the base fixture takes
        // its own set-up down.
        for (UINT32 i = 0; i < QZIP_PING_MAX; i++)
            if (sysinfoGet()->ip.ping[i]->status.pingState != QZIP_PING_AVAIL) {
                // A copy, so the address handed over does not lie in the slot being cleared.
                QZIP_ADDR r = sysinfoGet()->ip.ping[i]->remote;
                icmpPingClear(&r);
            }
        IpProtoTest::TearDown();
    }
    static QZIP_ADDR v4(const char *text) { return {QZIP_ADDR_IPV4, {a(text)}}; }
    // One ticker call after the clock moved on by ms; the requests it sent, as ICMP messages.
    static std::vector<Bytes> tick(UINT32 ms = 250)
    {
        // The clock moves before the ticker runs, so that due times and timeouts are judged
        // against the new time.
        sysinfoGet()->time.boot_msecs += ms;
        icmpTicker(250);
        // The ICMP message starts at byte 34 and ends at 14 plus the IP total length read at
        // offset 16, which leaves out the padding.
        std::vector<Bytes> out;
        for (const Bytes &f : sent_ip())
            out.push_back(Bytes(f.begin() + 34, f.begin() + 14 + ip_get16(&f[16])));
        return out;
    }
    // The peer's answer to a request.
    static void answer(const Bytes &req, UINT32 type)
    {
        // Skips the request's type, code and checksum and keeps identifier, sequence number and
        // data; icmp() computes a new checksum for the reply's type.
        wire_rx(0, ip_frame(a("10.77.0.2"), 1, icmp(type, Bytes(req.begin() + 4, req.end()))));
    }
    static SYSIP_PING *ping(UINT32 slot) { return sysinfoGet()->ip.ping[slot]; }
};

TEST_F(PingTest, StartTakesItsDefaultsRaisesTheRequestTimeAndRestartsInTheSameSlot)
{
    struct Case {
        UINT32 requestTime, replyTime;
        UINT32 wantRequest, wantReply;
    };
    // Short request times are raised, 100 to 300 and 200 to 400, while 0 asks for the defaults of
    // 1000 and 8000. Starting again to the same address reuses slot 0, so pingCount stays 1.
    const Case cases[] = {{100, 30000, 300, 30000}, {200, 30000, 400, 30000}, {0, 0, 1000, 8000}};
    for (const Case &c : cases) {
        // Zeroed options: size and time to live then take their defaults of 56 and 60, but a
        // stopCount of 0 keeps its own meaning.
        QZIP_PING_OPTIONS o{};
        o.requestTime = c.requestTime;
        o.replyTime = c.replyTime;
        o.stopCount = 0;
        QZIP_ADDR r = v4("10.77.0.1");
        SYSIP_PING *p = icmpPingStart(0, &r, &o);
        ASSERT_EQ(p, ping(0));
        EXPECT_EQ(p->options.requestTime, c.wantRequest);
        EXPECT_EQ(p->options.replyTime, c.wantReply);
        EXPECT_EQ(p->options.stopCount, 0u);   // 0 stays: no limit
        EXPECT_EQ(p->options.echoSize, 56u);
        EXPECT_EQ(p->options.ipHdr.ttl, 60u);
        EXPECT_EQ(p->status.pingState, (UINT32)QZIP_PING_NO_RX);
        EXPECT_EQ(sysinfoGet()->ip.netStatus.pingCount, 1u);  // the same slot each time
    }
    // the first request of a restart carries a new identifier and sequence number 1
    std::vector<Bytes> first = tick();
    ASSERT_EQ(first.size(), 1u) << kfx::log_dump();
    QZIP_ADDR r = v4("10.77.0.1");
    icmpPingStart(0, &r, nullptr);
    std::vector<Bytes> again = tick();
    ASSERT_EQ(again.size(), 1u);
    // Offset 4 of the message is the identifier and offset 6 the sequence number. The new
    // identifier is what keeps late replies to the old series from counting in the new one.
    EXPECT_NE(ip_get16(&again[0][4]), ip_get16(&first[0][4]));
    EXPECT_EQ(ip_get16(&again[0][6]), 1u);
    // the old series' reply is nobody's now
    answer(first[0], 0);
    EXPECT_EQ(icmp_stats().rx.replyUnexpected, 1u);
    EXPECT_EQ(ping(0)->stats.replyExpected, 0u);
    // eight series at once, and no ninth
    for (UINT32 i = 1; i < QZIP_PING_MAX; i++) {
        QZIP_ADDR o = {QZIP_ADDR_IPV4, {a("10.77.0.10") + i}};
        EXPECT_EQ(icmpPingStart(0, &o, nullptr), ping(i));
    }
    // Not among the addresses in use, so it cannot succeed by restarting a series.
    QZIP_ADDR ninth = v4("10.77.0.99");
    EXPECT_EQ(icmpPingStart(0, &ninth, nullptr), nullptr);
    EXPECT_EQ(sysinfoGet()->ip.netStatus.pingCount, 8u);
}

TEST_F(PingTest, FiveInOrderRepliesThenTheSeriesStopsWithItsSummary)
{
    QZIP_ADDR r = v4("10.77.0.1");
    icmpPingStart(0, &r, nullptr);
    int sent = 0;
    // The bound of 40 ticks ends the loop if the series stalls, and waiting for a sixth request
    // shows that the series stops by itself after five.
    for (int t = 0; t < 40 && sent < 6; t++)
        for (const Bytes &req : tick()) {
            sent++;
            EXPECT_EQ(req[0], 8);
            // 8 bytes of ICMP header and the default 56 of data.
            EXPECT_EQ(req.size(), 64u);
            EXPECT_EQ(std::string(req.begin() + 8, req.begin() + 24), "QZ PING:@ABCDEFG");
            answer(req, 0);
        }
    EXPECT_EQ(sent, 5);
    ASSERT_EQ(g_lines.size(), 6u) << kfx::log_dump();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(g_lines[i].rfind("PING Reply received from 10.77.0.1 (reply " +
                                       std::to_string(i + 1) + ": RTT=",
                                   0),
                  0u)
            << g_lines[i];
    EXPECT_EQ(g_lines[5], "PING to 10.77.0.1: Sent=5, Received=5, Lost=0");
    EXPECT_EQ(ping(0)->status.pingState, (UINT32)QZIP_PING_STOPPED);
    EXPECT_EQ(ping(0)->stats.replyExpected, 5u);
    EXPECT_EQ(ping(0)->stats.comm.tx.frames, 5u);
}

TEST_F(PingTest, AnEarlyReplyMakesPartialAndTimeoutsMakeLost)
{
    QZIP_PING_OPTIONS o{};
    o.stopCount = 0;
    o.requestTime = 250;
    o.replyTime = 2000;
    QZIP_ADDR r = v4("10.77.0.1");
    icmpPingStart(0, &r, &o);
    std::vector<Bytes> one = tick();
    std::vector<Bytes> two = tick();
    ASSERT_EQ(one.size() + two.size(), 2u);
    // Answering the second request first is the out-of-order case: the first is still awaited, so
    // its own late reply below counts as expected, but the state stays PARTIAL.
    answer(two[0], 0);
    EXPECT_EQ(ping(0)->status.pingState, (UINT32)QZIP_PING_PARTIAL);
    EXPECT_EQ(ping(0)->stats.replyOutOfOrder, 1u);
    answer(one[0], 0);
    EXPECT_EQ(ping(0)->stats.replyExpected, 1u);
    EXPECT_EQ(ping(0)->status.pingState, (UINT32)QZIP_PING_PARTIAL);
    // from now on nothing answers: a request a tick, each lost two seconds later; 30 ticks in a
    // row with a loss make the series LOST
    for (int t = 0; t < 8 + 29; t++)
        tick();
    // With replyTime at 2000 and 250 ms a tick, eight ticks pass before the unanswered requests
    // begin to time out. The other 29 ticks have a loss each, one short of the 30 that change the
    // state.
    EXPECT_EQ(ping(0)->status.pingState, (UINT32)QZIP_PING_PARTIAL);
    tick();
    EXPECT_EQ(ping(0)->status.pingState, (UINT32)QZIP_PING_LOST);
    EXPECT_GE(ping(0)->stats.replyLost, 30u);
    // the early reply counted as one lost already
    ASSERT_GE(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[2], "PING Request to 10.77.0.1 timed out [2 replies lost]") << g_lines[2];
}

}  // namespace ipproto
