// Ethernet end to end: boards under qemu-ppc on a segment (the launcher's hub), each with the
// Ethernet test module on EtherType 0x88B5; the boards' printf logs show what the module saw,
// and tshark reads each port's capture. With root, a board's port on a TAP device in a network
// namespace of the run.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "built_options.h"
#include "launcher.h"
#include "proc.h"

namespace {

struct EthScratch {
    std::string path;
    EthScratch()
    {
        char t[] = "/tmp/qzeth-XXXXXX";
        path = mkdtemp(t);
    }
    ~EthScratch() { (void)!system(("rm -rf " + path).c_str()); }
};

bool EthEventually(const std::function<bool()> &pred, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

struct EthLog {
    std::string path;
    bool Wait(const std::string &text, int ms = 60000)
    {
        return EthEventually(
            [&] { return qzlaunch::ReadAll(path).find(text) != std::string::npos; }, ms);
    }
    // The last "ethmod: link ..." line.
    std::string Last() const
    {
        std::string all = qzlaunch::ReadAll(path);
        size_t at = all.rfind("ethmod: link ");
        if (at == std::string::npos)
            return "";
        return all.substr(at, all.find('\n', at) - at);
    }
    std::string Tail() const
    {
        std::string all = qzlaunch::ReadAll(path);
        return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
    }
};

std::string Shell(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Frames of EtherType 0x88B5 in a capture, as tshark counts them.
int Captured(const std::string &pcap, const std::string &filter = "eth.type == 0x88b5")
{
    std::string out = Shell("tshark -r '" + pcap + "' -Y '" + filter + "' 2>/dev/null | wc -l");
    return atoi(out.c_str());
}

const char kSegment[] =
    "board a board1.cfg\n"
    "board b board1.cfg\n"
    "board c board1.cfg\n"
    "segment lan0 a:0 b:0 c:0\n"
    "load c tests/eth/ethmod --cmdline link=1\n"
    "load a tests/eth/ethmod --cmdline link=1,hello,start=8,send=1000,expect=1000,"
    "to=02:51:5a:00:01:00\n"
    "load b tests/eth/ethmod --cmdline link=1,hello,start=8,send=1000,expect=1000,"
    "to=02:51:5a:00:00:00\n";

TEST(EthE2e, TwoBoardsOnASegmentExchangeFramesInOrderAndTheThirdGetsOnlyBroadcasts)
{
    EthScratch s;
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::ParseTopology(kSegment, "eth", QZ_LAUNCH_TOPOLOGY_DIR, &t, &err)) << err;
    qzlaunch::Options o = qzlaunch::QuietOptions(s.path);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, o, &err)) << err;
    EthLog a{l.Board("a")->dir + "/log.txt"}, b{l.Board("b")->dir + "/log.txt"},
        c{l.Board("c")->dir + "/log.txt"};
    EXPECT_TRUE(a.Wait("ethmod: link 1 enabled, address 02:51:5A:00:00:00")) << a.Tail();
    EXPECT_TRUE(b.Wait("ethmod: link 1 enabled, address 02:51:5A:00:01:00")) << b.Tail();
    // the random source: boards started together read different words, successive ones differ
    auto words = [](const EthLog &g) {
        std::string all = qzlaunch::ReadAll(g.path);
        size_t at = all.find("ethmod: random ");
        return at == std::string::npos ? std::string() : all.substr(at + 15, 21);
    };
    std::string ra = words(a), rb = words(b);
    ASSERT_EQ(ra.size(), 21u) << a.Tail();
    ASSERT_EQ(rb.size(), 21u) << b.Tail();
    EXPECT_NE(ra, rb);
    EXPECT_NE(ra.substr(0, 10), ra.substr(11, 10));
    // 1000 frames of 60 to 1514 octets each way, in order, byte-exact (the hellos are sent too)
    EXPECT_TRUE(a.Wait("ethmod: rx done 1000 frames, 0 bad, 0 out of order", 180000)) << a.Tail();
    EXPECT_TRUE(b.Wait("ethmod: rx done 1000 frames, 0 bad, 0 out of order", 180000)) << b.Tail();
    EXPECT_TRUE(a.Wait("ethmod: tx done 1002 frames, 0 failed")) << a.Tail();
    EXPECT_TRUE(b.Wait("ethmod: tx done 1002 frames, 0 failed")) << b.Tail();
    // the third board got the hellos sent once every module was enabled and none of the
    // unicast frames
    EXPECT_TRUE(EthEventually([&] { return c.Last().find(" hello 2 ") != std::string::npos ||
                                           c.Last().find(" hello 3 ") != std::string::npos ||
                                           c.Last().find(" hello 4 ") != std::string::npos; },
                              10000))
        << c.Tail();
    EXPECT_NE(c.Last().find("rx 0 "), std::string::npos) << c.Last();
    // each port's capture: its two hellos, the other's two, 1000 out and 1000 in
    std::string pa = l.Board("a")->pcap + "/a-eth0.pcap", pb = l.Board("b")->pcap + "/b-eth0.pcap";
    std::string pc = l.Board("c")->pcap + "/c-eth0.pcap";
    EXPECT_EQ(Captured(pa), 2004);
    EXPECT_EQ(Captured(pb), 2004);
    EXPECT_EQ(Captured(pa, "eth.type == 0x88b5 && eth.src == 02:51:5a:00:00:00"), 1002);
    EXPECT_EQ(Captured(pc), 4);
    EXPECT_EQ(Captured(pc, "eth.dst != ff:ff:ff:ff:ff:ff"), 0);

    // unplugged: link state 6 and ethStatus bit 0 clear within a link check; plugged: 8 again,
    // and traffic again
    EXPECT_EQ(l.Fault("a", "eth 0 unplug"), "ok");
    auto down = [&] {
        std::string last = a.Last();
        size_t at = last.find("state 6 status ");
        return at != std::string::npos && (atoi(last.c_str() + at + 15) & 1) == 0;
    };
    EXPECT_TRUE(EthEventually(down, 5000)) << a.Tail();
    EXPECT_EQ(l.Fault("a", "eth 0 plug"), "ok");
    EXPECT_TRUE(EthEventually([&] { return a.Last().find("state 8 status 3") != std::string::npos; },
                              5000))
        << a.Tail();
    std::string st = l.Fault("a", "eth 0 status");
    EXPECT_EQ(st.substr(0, 5), "ok up") << st;
    l.Stop();
}

}  // namespace
