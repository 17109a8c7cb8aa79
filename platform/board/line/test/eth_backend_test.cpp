// The Ethernet segment hub and a port's segment backend: forwarding by learned address, carrier
// with the hub and the unplug/cut faults, the frame filter on frames arriving at the port, and
// the port's capture.
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plat/eth_backend.h"
#include "plat/eth_model.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A directory of its own for each test, holding the hub's socket and the captures. It is removed
// with all its contents on destruction, so no file from one test is found by the next.
struct EthScratch {
    std::string path;
    EthScratch()
    {
        // A writable array, because mkdtemp puts the name it chose over the X's.
        char t[] = "/tmp/qzeth-XXXXXX";
        path = mkdtemp(t);
    }
    ~EthScratch() { (void)!system(("rm -rf " + path).c_str()); }
    std::string at(const std::string &n) const { return path + "/" + n; }
};

// Polls every 2 ms and returns as soon as the condition holds, so the 5 s default costs time only
// in a failing test.
bool EthEventually(const std::function<bool()> &pred, int ms = 5000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Joins the segment as a bare client without the port backend. SOCK_SEQPACKET keeps record
// boundaries, so one send is one Ethernet frame and one recv returns one.
int member(const std::string &path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, path.c_str());
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (fd >= 0 && connect(fd, (sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Builds addresses 02:00:00:00:00:NN, except that dst 0xFF gives the broadcast address. len must
// be at least 14 for the header. Payload octet i holds seed + i, so seed 1 puts 15 at offset 14,
// which lets a test tell frames apart.
Bytes frame(uint8_t dst, uint8_t src, size_t len, uint8_t seed = 0)
{
    Bytes f(len, 0);
    uint8_t d[6] = {0x02, 0, 0, 0, 0, dst};
    if (dst == 0xFF)
        memset(d, 0xFF, 6);
    memcpy(f.data(), d, 6);
    uint8_t s[6] = {0x02, 0, 0, 0, 0, src};
    memcpy(f.data() + 6, s, 6);
    f[12] = 0x88;
    f[13] = 0xB5;
    for (size_t i = 14; i < len; i++)
        f[i] = (uint8_t)(seed + i);
    return f;
}

// The next frame on fd within ms, or empty.
Bytes next(int fd, int ms = 1000)
{
    // The time is split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. A
    // timeout, an error and a closed socket all end as an empty frame.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    Bytes b(2048);
    ssize_t n = recv(fd, b.data(), b.size(), 0);
    b.resize(n > 0 ? (size_t)n : 0);
    return b;
}

// Runs a command as the fault socket would, split into words. A command that succeeds without a
// reply gives "ok " with the trailing space, which the tests compare exactly.
std::string fault(const std::string &line)
{
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;)
        w.push_back(s);
    // Pointers are taken only after w is complete, since adding a word could move the strings.
    std::vector<char *> argv;
    for (std::string &s : w)
        argv.push_back(&s[0]);
    char reply[512] = "";
    int r = plat_eth_fault_cmd(nullptr, (int)argv.size(), argv.data(), reply, sizeof reply);
    return (r == 0 ? "ok " : "error ") + std::string(reply);
}

TEST(EthHub, LearnsAddressesAndFloodsTheRest)
{
    EthScratch s;
    PLAT_ETH_HUB *hub = plat_eth_hub_open(s.at("seg.eth").c_str());
    ASSERT_NE(hub, nullptr);
    int a = member(s.at("seg.eth")), b = member(s.at("seg.eth")), c = member(s.at("seg.eth"));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // all three accepted
    // b and c announce themselves with broadcasts, which everyone else gets.
    Bytes bb = frame(0xFF, 2, 60), cb = frame(0xFF, 3, 60);
    // Besides testing the flood, the two broadcasts show the hub the source addresses 2 and 3,
    // which the directed frames below depend on.
    ASSERT_EQ(send(b, bb.data(), bb.size(), 0), 60);
    EXPECT_EQ(next(a), bb);
    EXPECT_EQ(next(c), bb);
    ASSERT_EQ(send(c, cb.data(), cb.size(), 0), 60);
    EXPECT_EQ(next(a), cb);
    EXPECT_EQ(next(b), cb);
    // A frame to b reaches only b, in order, byte-exact, of every length.
    for (size_t len = 60; len <= 1514; len += 97) {
        Bytes f = frame(2, 1, len, (uint8_t)len);
        ASSERT_EQ(send(a, f.data(), f.size(), 0), (ssize_t)len);
        EXPECT_EQ(next(b), f);
    }
    // Silence for 100 ms shows that none of the directed frames was flooded to c.
    EXPECT_TRUE(next(c, 100).empty());
    // An unknown address goes to every other member.
    Bytes u = frame(9, 1, 100);
    ASSERT_EQ(send(a, u.data(), u.size(), 0), 100);
    EXPECT_EQ(next(b), u);
    EXPECT_EQ(next(c), u);
    // A member that leaves is forgotten; its address floods again.
    close(b);
    // The hub needs time to notice the closed socket; until then it could still direct address 2
    // to b.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Bytes f = frame(2, 1, 80);
    ASSERT_EQ(send(a, f.data(), f.size(), 0), 80);
    EXPECT_EQ(next(c), f);
    // The test sent 19 frames: 2 broadcasts, 15 to b, 1 to an unknown address and 1 after b left.
    // The bound stays below that.
    EXPECT_GE(plat_eth_hub_forwarded(hub), 14u);
    close(a);
    close(c);
    plat_eth_hub_close(hub);
}

// A hub, board b1 with its Ethernet port 1 on that hub and capturing, and a bare peer on the same
// segment that plays the other station.
class EthBackend : public ::testing::Test {
protected:
    EthScratch s;
    PLAT_ETH_HUB *hub = nullptr;
    int peer = -1;
    void SetUp() override
    {
        hub = plat_eth_hub_open(s.at("seg.eth").c_str());
        ASSERT_NE(hub, nullptr);
        PLAT_BOARD_CFG cfg;
        cfg.name = "b1";
        cfg.pcap = s.path;
        PLAT_ETH_CFG e;
        e.port = 1;
        e.path = s.at("seg.eth");
        cfg.eth.push_back(e);
        ASSERT_EQ(plat_eth_start(&cfg), 0);
        // The port may still be connecting when plat_eth_start returns, so the carrier is waited
        // for before the peer joins.
        ASSERT_TRUE(EthEventually([] { return plat_eth_carrier(1) != 0; }));
        peer = member(s.at("seg.eth"));
        ASSERT_GE(peer, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    void TearDown() override
    {
        if (peer >= 0)
            close(peer);
        // The backend stops before the hub closes, so the port does not start reconnecting during
        // the teardown.
        plat_eth_stop();
        plat_eth_hub_close(hub);
    }
    // Frames from the peer that the backend has handed to the port.
    unsigned arrived()
    {
        std::string st = fault("eth 1 status");
        size_t at = st.find(", received ");
        // The 11 is the length of ", received ", so atoi starts at the number itself.
        return at == std::string::npos ? 0 : (unsigned)atoi(st.c_str() + at + 11);
    }
    void send_frames(unsigned n, size_t len = 60)
    {
        for (unsigned i = 0; i < n; i++) {
            // The index is the seed, so the frames of one call differ in their payload and their
            // order can be checked.
            Bytes f = frame(0xFF, 7, len, (uint8_t)i);
            ASSERT_EQ(send(peer, f.data(), f.size(), 0), (ssize_t)len);
        }
    }
};

TEST_F(EthBackend, CarrierFollowsTheHubAndTheFaults)
{
    EXPECT_EQ(fault("eth 1 unplug"), "ok ");
    EXPECT_EQ(plat_eth_carrier(1), 0);
    EXPECT_EQ(fault("eth 1 plug"), "ok ");
    EXPECT_EQ(plat_eth_carrier(1), 1);
    EXPECT_EQ(fault("eth 1 cut 150"), "ok ");
    EXPECT_EQ(plat_eth_carrier(1), 0);
    // Nothing plugs the cable back in here: the cut has to end by itself.
    EXPECT_TRUE(EthEventually([] { return plat_eth_carrier(1) != 0; }));
    // The hub goes away and comes back: the port reconnects.
    plat_eth_hub_close(hub);
    EXPECT_TRUE(EthEventually([] { return plat_eth_carrier(1) == 0; }));
    hub = plat_eth_hub_open(s.at("seg.eth").c_str());
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(EthEventually([] { return plat_eth_carrier(1) != 0; }));
}

TEST_F(EthBackend, BadCommandsAreRefused)
{
    // Each command breaks a rule: a port other than 1, a zero time or count, a direction other
    // than rx or tx, a loss above 1000000, a seed without its value, or an unknown word. Only the
    // prefix is compared, so the wording of the errors is free.
    for (const char *c : {"eth 3 unplug", "eth 0 unplug", "eth 1 cut 0", "eth 1 drop 0",
                          "eth 1 drop 1 up", "eth 1 block maybe", "eth 1 loss 1000001",
                          "eth 1 loss 5 seed", "eth 1 fly"})
        EXPECT_EQ(fault(c).substr(0, 6), "error ") << c;
}

TEST_F(EthBackend, TheFilterActsOnArrivingFramesAndTheCaptureShowsWhatPassed)
{
    send_frames(3);
    EXPECT_TRUE(EthEventually([&] { return arrived() == 3; }));
    EXPECT_EQ(fault("eth 1 drop 2 rx"), "ok ");
    send_frames(3);
    // Two of the three frames are dropped, so the count goes from 3 to 4.
    EXPECT_TRUE(EthEventually([&] { return arrived() == 4; }));
    EXPECT_EQ(fault("eth 1 drop 1 tx"), "ok ");  // not this direction
    send_frames(1);
    EXPECT_TRUE(EthEventually([&] { return arrived() == 5; }));
    EXPECT_EQ(fault("eth 1 clear"), "ok ");
    EXPECT_EQ(fault("eth 1 dup 2"), "ok ");
    send_frames(3);
    // Two of the three frames are doubled, which makes five arrivals: 5 + 5 = 10.
    EXPECT_TRUE(EthEventually([&] { return arrived() == 10; }));
    EXPECT_EQ(fault("eth 1 block on"), "ok ");
    send_frames(4);
    // That nothing arrives cannot be polled for, so the test waits a fixed time and then looks at
    // the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(arrived(), 10u);
    EXPECT_EQ(plat_eth_carrier(1), 1);  // carrier kept
    EXPECT_EQ(fault("eth 1 block off"), "ok ");
    EXPECT_EQ(fault("eth 1 reorder 1"), "ok ");
    send_frames(2);
    EXPECT_TRUE(EthEventually([&] { return arrived() == 12; }));
    // The totals outlive "clear": the 2 drops from before it are still counted.
    EXPECT_NE(fault("eth 1 status").find("dropped 2, lost 0, reordered 1, duplicated 2, "
                                         "blocked 4"),
              std::string::npos)
        << fault("eth 1 status");
    // The capture: the file header (link type 1) and 12 records.
    std::ifstream in(s.at("b1-eth1.pcap"), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(all.size(), 24u);
    uint32_t h[6];
    // The words are compared in host byte order, so the port's capture is expected to have its
    // header in that order. Word 5 is the link type.
    memcpy(h, all.data(), sizeof h);
    EXPECT_EQ(h[0], 0xA1B2C3D4u);
    EXPECT_EQ(h[5], 1u);
    // Each record is 16 octets of header and a 60-octet frame, so the file has 24 + 12 * 76 = 936
    // octets. Dropped and blocked frames are not in it, and duplicates are there twice.
    EXPECT_EQ(all.size(), 24u + 12u * (16u + 60u));
    // The reordered pair: the second frame sent (seed 1) is captured before the first.
    const char *last2 = all.data() + 24 + 10 * 76;
    // Offset 16 skips the record header and 14 the Ethernet header, which leads to the first
    // payload octet: 15 for seed 1, then 14 for seed 0.
    EXPECT_EQ((uint8_t)last2[16 + 14], (uint8_t)(1 + 14));
    EXPECT_EQ((uint8_t)last2[76 + 16 + 14], (uint8_t)(0 + 14));
}

TEST_F(EthBackend, LossRepeatsWithItsSeed)
{
    // Counts arrivals as a difference, since the counter runs on between the runs. Giving the seed
    // again must restart the loss pattern, so both runs lose equally many of their 200 frames.
    auto run = [&] {
        EXPECT_EQ(fault("eth 1 loss 300000 seed 42"), "ok ");
        unsigned before = arrived();
        send_frames(200);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(fault("eth 1 clear"), "ok ");
        return arrived() - before;
    };
    unsigned first = run(), second = run();
    EXPECT_EQ(first, second);
    // At 300000 per million about 60 of 200 frames are lost and 140 arrive; the bounds lie well to
    // either side of that.
    EXPECT_GT(first, 100u);
    EXPECT_LT(first, 180u);
}

}  // namespace
