// The resolver against a real exchange: its queries go out over a UDP socket on 127.0.0.1
// through the send hook, a loopback responder of this test answers them, and the answers come
// back through cmDnsPrcDnsRsp. Both directions are written to a pcap file that tshark must read
// as the DNS messages they are meant to be.
#include "ss7/cm_dns.h"

#include "pcap_file.h"
#include "ss_testrt.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using sstest::content;
using Bytes = std::vector<U8>;

namespace {

// An upper bound only: recv returns as soon as a datagram arrives, and a lost one fails the test
// after two seconds where a plain recvfrom would hang.
constexpr int kWaitMs = 2000;
// Held in host byte order, like the other addresses and ports in this test; conversion happens
// where a sockaddr or a frame is filled.
constexpr U32 kLoopback = 0x7F000001;

// Addresses and ports are in host order and payload is the bare DNS message. ipFrames adds the IP
// and UDP headers later.
struct Datagram {
    U32 srcAddr;
    U16 srcPort;
    U32 dstAddr;
    U16 dstPort;
    Bytes payload;
};

// A UDP socket bound to an ephemeral port of 127.0.0.1.
struct Udp {
    // The value -1 marks a socket that was never opened, so the destructor does not close
    // descriptor 0.
    int fd = -1;
    U16 port = 0;
    bool open()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        socklen_t n = sizeof a;
        // sin_port is still zero, which asks the kernel for a free port; getsockname then reports
        // the one chosen. If either call fails, fd stays set and the destructor closes it.
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0)
            return false;
        port = ntohs(a.sin_port);
        return true;
    }
    ~Udp()
    {
        if (fd >= 0)
            close(fd);
    }
    bool send(const Bytes &b, U16 toPort) const
    {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        a.sin_port = htons(toPort);
        // A partial send counts as a failure, just like -1.
        return sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a) ==
               static_cast<ssize_t>(b.size());
    }
    // One datagram within kWaitMs, or false.
    bool recv(Bytes *b, U32 *fromAddr, U16 *fromPort) const
    {
        pollfd p = {fd, POLLIN, 0};
        // A timeout gives 0 and an error gives -1, and both end up as false.
        if (poll(&p, 1, kWaitMs) != 1)
            return false;
        // A longer datagram would be cut to 1500 octets; the messages exchanged here are far
        // shorter.
        U8 buf[1500];
        sockaddr_in a = {};
        socklen_t n = sizeof a;
        ssize_t got = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&a), &n);
        if (got < 0)
            return false;
        b->assign(buf, buf + got);
        *fromAddr = ntohl(a.sin_addr.s_addr);
        *fromPort = ntohs(a.sin_port);
        return true;
    }
};

// ---- the loopback responder: answers A questions with two addresses and SRV questions with a
// CNAME and one service record, names compressed against the question

void put16(Bytes &b, U32 v)
{
    // High octet first, as DNS requires: 0x8180 becomes 0x81, 0x80. Bits above the low 16 are
    // dropped, which put32 relies on for its second half.
    b.push_back(static_cast<U8>(v >> 8));
    b.push_back(static_cast<U8>(v));
}
void put32(Bytes &b, U32 v)
{
    put16(b, v >> 16);
    put16(b, v);
}

// Turns a query into a response. It refuses anything too short for a header, anything with the
// response bit set, and any question count other than one. Question types other than A get the SRV
// answer.
bool answer(const Bytes &q, Bytes *out)
{
    if (q.size() < 12 || (q[2] & 0x80) != 0 || q[4] != 0 || q[5] != 1)
        return false;
    size_t p = 12;
    size_t labels = 0;
    // Steps over each length octet and its characters until p rests on the terminating zero. For
    // sg.example.net p goes 12, 15, 23, 27. The label limit bounds the walk.
    while (p < q.size() && q[p] != 0 && labels++ < 16)
        p += 1 + q[p];
    // Five octets must remain: the zero that ends the name, two of type and two of class. With p
    // at 27 the question ends at 32.
    if (p + 5 > q.size())
        return false;
    size_t qEnd = p + 5;
    U16 qType = static_cast<U16>(q[p + 1] << 8 | q[p + 2]);
    *out = Bytes(q.begin(), q.begin() + 2);
    // out already holds the query's two ID octets, so the response carries the same ID.
    Bytes &b = *out;
    put16(b, 0x8180); // response, recursion desired and available
    // The four counts: one question, two answers, no authority and no additional records.
    put16(b, 1);
    put16(b, 2);
    put16(b, 0);
    put16(b, 0);
    // The question is copied to offset 12, where it also stood in the query, so offsets measured
    // in q are valid for compression pointers in the response.
    b.insert(b.end(), q.begin() + 12, q.begin() + static_cast<long>(qEnd));
    if (qType == 1) {
        for (U32 addr : {0xC0000201u, 0xC0000202u}) { // 192.0.2.1, 192.0.2.2
            // The two top bits mark a compression pointer and the rest is the offset: 0xC000 | 12
            // refers to the question's name.
            put16(b, 0xC00C);
            put16(b, 1);
            put16(b, 1);
            put32(b, 3600);
            put16(b, 4);
            put32(b, addr);
        }
    } else {
        // the question's domain, behind the service and protocol labels
        size_t dom = 12 + 1 + q[12];
        // For _sip._sctp.example.net the first label takes dom to 12+1+4 = 17 and this one to
        // 17+1+5 = 23, so the pointers below become 0xC017. The question must have two labels in
        // front of its domain.
        dom += 1 + q[dom];
        put16(b, 0xC00C); // CNAME to alias.<domain>
        put16(b, 5);
        put16(b, 1);
        put32(b, 60);
        // Data length: one length octet, five characters of alias and a two-octet pointer.
        put16(b, 8);
        b.push_back(5);
        b.insert(b.end(), {'a', 'l', 'i', 'a', 's'});
        put16(b, static_cast<U32>(0xC000 | dom));
        put16(b, 0xC00C); // SRV 1 50 2905 sg1.<domain>
        put16(b, 33);
        put16(b, 1);
        put32(b, 120);
        // Six octets of priority, weight and port, then six of target: a length octet, sg1 and the
        // pointer.
        put16(b, 6 + 6);
        put16(b, 1);
        put16(b, 50);
        put16(b, 2905);
        b.push_back(3);
        b.insert(b.end(), {'s', 'g', '1'});
        put16(b, static_cast<U32>(0xC000 | dom));
    }
    return true;
}

// ---- the datagrams as raw IPv4 frames for a pcap file

void be16(std::string &s, U32 v)
{
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v));
}
void be32(std::string &s, U32 v)
{
    be16(s, v >> 16);
    be16(s, v);
}

std::vector<qzpcap::Bytes> ipFrames(const std::vector<Datagram> &dgs)
{
    std::vector<qzpcap::Bytes> frames;
    for (const Datagram &d : dgs) {
        std::string ip;
        // A 20-octet IP header without options, an 8-octet UDP header and the payload.
        U32 total = 20 + 8 + static_cast<U32>(d.payload.size());
        be16(ip, 0x4500);
        be16(ip, total);
        be16(ip, 0);
        be16(ip, 0x4000);
        be16(ip, 0x4011); // TTL 64, UDP
        be16(ip, 0);      // checksum, below
        be32(ip, d.srcAddr);
        be32(ip, d.dstAddr);
        // Ones' complement sum over the ten header words, taken while the checksum field is still
        // zero. For a 32-octet payload between loopback addresses the sum is 0x1C34F, which folds
        // to 0xC350, and the stored complement is 0x3CAF.
        U32 sum = 0;
        for (size_t i = 0; i < 20; i += 2)
            sum += (static_cast<U8>(ip[i]) << 8) | static_cast<U8>(ip[i + 1]);
        // Repeated because adding the carry back can itself produce another carry.
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        ip[10] = static_cast<char>(~sum >> 8);
        ip[11] = static_cast<char>(~sum);
        be16(ip, d.srcPort);
        be16(ip, d.dstPort);
        be16(ip, 8 + static_cast<U32>(d.payload.size()));
        be16(ip, 0); // no UDP checksum
        ip.append(reinterpret_cast<const char *>(d.payload.data()), d.payload.size());
        frames.emplace_back(ip.begin(), ip.end());
    }
    return frames;
}

bool haveTshark()
{
    const char *path = getenv("PATH");
    std::string p = path != nullptr ? path : "/usr/bin:/bin";
    size_t i = 0;
    // The bound includes p.size() so that the last entry, which has no colon after it, is handled
    // like the others; i then becomes p.size() + 1 and the loop ends.
    while (i <= p.size()) {
        size_t j = p.find(':', i);
        if (j == std::string::npos)
            j = p.size();
        std::string exe = p.substr(i, j - i) + "/tshark";
        if (access(exe.c_str(), X_OK) == 0)
            return true;
        i = j + 1;
    }
    return false;
}

// Returns whatever the command wrote to standard output, or an empty string if it could not be
// started. The exit status is not looked at, so callers must judge by the text.
std::string run(const std::string &cmd)
{
    std::string out;
    FILE *f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

// ---- the test

struct Net {
    Udp client;
    Udp server;
    // Filled in the order of the exchange: a query from udpTx, then its answer from exchange().
    std::vector<Datagram> capture;
    bool sendFails = false;
};
Net *gNet;
// Global because udpRx has no use for its first argument and cannot reach the fixture; SetUp
// empties it for each test.
std::vector<CmDnsResponse> gRsps;

// The tests pass the address of their Net as param. The message is freed on both outcomes, after
// its octets have been copied to b.
S16 udpTx(PTR param, CmTptAddr *dst, Buffer *m)
{
    Net *n = reinterpret_cast<Net *>(param);
    Bytes b = content(m);
    SPutMsg(m);
    // sendFails is tested first, so a simulated failure puts nothing on the wire and nothing into
    // the capture.
    if (n->sendFails || !n->client.send(b, dst->u.ipv4TptAddr.port))
        return RFAILED;
    n->capture.push_back({kLoopback, n->client.port, dst->u.ipv4TptAddr.address,
                          dst->u.ipv4TptAddr.port, b});
    return ROK;
}

S16 udpRx(PTR, CmDnsResponse *rsp)
{
    // Stores a copy, so the test can examine the response after the callback has returned.
    gRsps.push_back(*rsp);
    return ROK;
}

class DnsLoopback : public sstest::SsTest {
protected:
    Net net;
    CmDnsCb cb = {};
    Mem mem = {0, 0, 0};

    void SetUp() override
    {
        SsTest::SetUp();
        gRsps.clear();
        ASSERT_TRUE(net.client.open());
        ASSERT_TRUE(net.server.open());
        gNet = &net;
        CmTptAddr srv = {};
        srv.type = CM_TPTADDR_IPV4;
        srv.u.ipv4TptAddr.address = kLoopback;
        // The resolver must be told the port the kernel picked, so both sockets are opened before
        // it is initialised.
        srv.u.ipv4TptAddr.port = net.server.port;
        CmDnsDbgInfo dbg = {};
        EntityId ent = {22, 1, 0, 0};
        ASSERT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, udpTx, udpRx, &mem, 22, &ent, 8), ROK);
    }
    void TearDown() override
    {
        cmDnsDeInitDnsCb(&cb);
        gNet = nullptr;
        SsTest::TearDown();
    }

    // The responder answers one query; the client hands its answer to the resolver.
    void exchange()
    {
        // Call this after a request has been sent. A failed ASSERT leaves only this helper and not
        // the test, which is why the first test checks the number of responses before it indexes
        // them.
        Bytes q, a;
        U32 from;
        U16 port;
        ASSERT_TRUE(net.server.recv(&q, &from, &port)) << "no query reached the responder";
        ASSERT_TRUE(answer(q, &a));
        ASSERT_TRUE(net.server.send(a, port));
        net.capture.push_back({kLoopback, net.server.port, from, port, a});
        Bytes got;
        // Overwrites from and port, which until now held the client's address; they now name the
        // responder and become the source given to the resolver.
        ASSERT_TRUE(net.client.recv(&got, &from, &port)) << "no answer reached the client";
        CmTptAddr src = {};
        src.type = CM_TPTADDR_IPV4;
        src.u.ipv4TptAddr.address = from;
        src.u.ipv4TptAddr.port = port;
        Buffer *m = make(got, 0);
        EXPECT_EQ(cmDnsPrcDnsRsp(&cb, &src, m), ROK);
        // The test made this buffer and frees it itself after cmDnsPrcDnsRsp has returned.
        SPutMsg(m);
    }

    static CmDnsQueryInfo query(const char *name, U16 type)
    {
        CmDnsQueryInfo q = {};
        // The name is stored by length without a terminator, so it must be at most 255 characters
        // and fit qName.
        q.qNameLen = static_cast<U8>(strlen(name));
        memcpy(q.qName, name, q.qNameLen);
        q.qType = type;
        q.qclass = CM_DNS_CLASS_IN;
        // Set for A queries as well, yet the first test expects the A name to come back without
        // these labels.
        q.service = 5;  // _sip
        q.protocol = 5; // _sctp
        return q;
    }
};

std::string str(const U8 *s, U8 n) { return std::string(reinterpret_cast<const char *>(s), n); }

TEST_F(DnsLoopback, ResolvesAAndSrvThroughARealSocket)
{
    U16 idA, idS;
    CmDnsQueryInfo qa = query("sg.example.net", CM_DNS_TYPE_A);
    CmDnsQueryInfo qs = query("example.net", CM_DNS_TYPE_SRV);
    ASSERT_EQ(cmDnsGenRslvReq(&cb, reinterpret_cast<PTR>(&net), &qa, 0xA, &idA, &mem), ROK);
    // Finishing the first exchange before the second request fixes the order: gRsps holds A then
    // SRV, and the capture holds query, answer, query, answer.
    exchange();
    ASSERT_EQ(cmDnsGenRslvReq(&cb, reinterpret_cast<PTR>(&net), &qs, 0xB, &idS, &mem), ROK);
    exchange();
    ASSERT_EQ(gRsps.size(), 2u);

    const CmDnsResponse &ra = gRsps[0];
    EXPECT_EQ(ra.header.requestId, idA);
    EXPECT_EQ(ra.header.anCount, 2);
    EXPECT_EQ(ra.ans[0].rsrcRcrd.rdata, 0xC0000201u);
    EXPECT_EQ(ra.ans[1].rsrcRcrd.rdata, 0xC0000202u);
    // The record carried only the pointer 0xC00C, so this checks that the resolver expands it.
    EXPECT_EQ(str(ra.ans[1].rsrcRcrd.name, ra.ans[1].rsrcRcrd.nameLen), "sg.example.net");

    const CmDnsResponse &rs = gRsps[1];
    EXPECT_EQ(rs.header.requestId, idS);
    EXPECT_EQ(rs.header.anCount, 1); // the CNAME passed over
    const CmDns2782RR &srv = rs.ans[0].srvRcrd;
    EXPECT_EQ(str(srv.name, srv.nameLen), "_sip._sctp.example.net");
    // Joins the literal label sg1 with the domain reached through the pointer at offset 23.
    EXPECT_EQ(str(srv.target, srv.targetLen), "sg1.example.net");
    EXPECT_EQ(srv.port, 2905);
    EXPECT_EQ(srv.weight, 50);

    // tshark reads the same four datagrams as DNS
    if (!haveTshark())
        GTEST_SKIP() << "tshark is not installed";
    // Must hold before capture[2] is read for the second ID below.
    ASSERT_EQ(net.capture.size(), 4u);
    // The process ID keeps test runs that share a temporary directory apart.
    std::string file = ::testing::TempDir() + "ss7_dns_" + std::to_string(getpid()) + ".pcap";
    ASSERT_TRUE(qzpcap::Write(file, qzpcap::kLinkRawIp, ipFrames(net.capture)));
    // The responder's port is ephemeral and not 53, so tshark has to be told to decode it as DNS.
    std::string base = "tshark -n -r '" + file + "' -d udp.port==" +
                       std::to_string(net.server.port) + ",dns ";
    std::string fields = run(base +
                             "-T fields -E 'separator=|' -e dns.flags.response -e dns.id "
                             "-e dns.qry.name -e dns.qry.type -e dns.count.answers -e dns.a "
                             "-e dns.srv.port -e dns.srv.target 2>/dev/null");
    std::string verbose = run(base + "-V 2>/dev/null");
    // Removed before the comparisons, so a mismatch leaves no file behind.
    remove(file.c_str());

    char id[2][8];
    // The ID is the first two payload octets, high one first, printed the way tshark shows it:
    // 0x00, 0x01 gives 0x0001.
    snprintf(id[0], sizeof id[0], "0x%04x", (net.capture[0].payload[0] << 8) | net.capture[0].payload[1]);
    snprintf(id[1], sizeof id[1], "0x%04x", (net.capture[2].payload[0] << 8) | net.capture[2].payload[1]);
    // One line per datagram, columns in the order of the -e options. The last line counts two
    // answers because tshark includes the CNAME, whereas the resolver reported one.
    std::string want = std::string("0|") + id[0] + "|sg.example.net|1|0|||\n" +
                       "1|" + id[0] + "|sg.example.net|1|2|192.0.2.1,192.0.2.2||\n" +
                       "0|" + id[1] + "|_sip._sctp.example.net|33|0|||\n" +
                       "1|" + id[1] + "|_sip._sctp.example.net|33|2||2905|sg1.example.net\n";
    EXPECT_EQ(fields, want);
    EXPECT_EQ(verbose.find("Malformed"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("Domain Name System (query)"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("Domain Name System (response)"), std::string::npos) << verbose;
}

TEST_F(DnsLoopback, ASendThatFailsIsReportedAndNothingIsOutstanding)
{
    net.sendFails = true;
    U16 id = 0;
    CmDnsQueryInfo qa = query("sg.example.net", CM_DNS_TYPE_A);
    EXPECT_EQ(cmDnsGenRslvReq(&cb, reinterpret_cast<PTR>(&net), &qa, 1, &id, &mem), RFAILED);
    // A failed send must not hand out a usable ID.
    EXPECT_EQ(id, CM_DNS_REQID_NONE);
    net.sendFails = false;
    ASSERT_EQ(cmDnsGenRslvReq(&cb, reinterpret_cast<PTR>(&net), &qa, 1, &id, &mem), ROK);
    // The first successful request gets ID 0, which shows that the failed one did not use it up.
    EXPECT_EQ(id, 0);
    exchange();
    // One response for two requests: only the second was sent and answered.
    EXPECT_EQ(gRsps.size(), 1u);
}

} // namespace
