// Ethernet end to end: boards under qemu-ppc on a segment (the launcher's hub), each with the
// Ethernet test module on EtherType 0x88B5; the boards' printf logs show what the module saw,
// and tshark reads each port's capture. With root, a board's port on a TAP device in a network
// namespace of the run.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "built_options.h"
#include "e2e_harness.h"
#include "launcher.h"
#include "proc.h"

namespace {

bool EthEventually(const std::function<bool()> &pred, int ms)
{
    return e2e::Eventually(pred, ms, 100);
}

struct EthLog {
    std::string path;
    bool Wait(const std::string &text, int ms = 60000)
    {
        return EthEventually(
            [&] { return qzlaunch::ReadAll(path).find(text) != std::string::npos; }, ms);
    }
    // The last line the module began with `head` ("ethmod: link ", "ethmod: stats ").
    std::string LastLine(const std::string &head) const
    {
        std::string all = qzlaunch::ReadAll(path);
        size_t at = all.rfind(head);
        return at == std::string::npos ? "" : all.substr(at, all.find('\n', at) - at);
    }
    std::string Last() const { return LastLine("ethmod: link "); }
    std::string Stats() const { return LastLine("ethmod: stats "); }
    // The module's next stats report (one a second), or the last one if none comes.
    std::string NextStats()
    {
        auto reports = [&] {
            std::string all = qzlaunch::ReadAll(path);
            size_t n = 0;
            for (size_t at = all.find("ethmod: stats "); at != std::string::npos; at = all.find("ethmod: stats ", at + 1))
                n++;
            return n;
        };
        size_t had = reports();
        EthEventually([&] { return reports() > had; }, e2e::kAnswerMs);
        return Stats();
    }
    std::string Tail() const
    {
        std::string all = qzlaunch::ReadAll(path);
        return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
    }
};

std::string Shell(const std::string &cmd)
{
    return e2e::Output(cmd);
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
    e2e::TempDir s("qzeth");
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

const char kTap[] =
    "board a board1.cfg\n"
    "tap t0 a:0 10.77.0.1/24\n"
    "load a tests/eth/ethmod --cmdline link=1,echo\n";

// The distribution's Python, where setup.sh's python3-scapy goes (a python3 earlier in PATH may
// be another).
const char kPython[] = "/usr/bin/python3";

bool CanTap()
{
    return geteuid() == 0 &&
           system((std::string(kPython) + " -c 'import scapy' >/dev/null 2>&1").c_str()) == 0;
}

// The echoed sequence numbers of one scapy run ("echoed N: S S ..."), or "" when it failed.
std::string Echo(qzlaunch::Launcher &l, unsigned count, unsigned first)
{
    std::string out;
    int st = l.Eth()->Netns("lan", {kPython, TAP_ECHO_SCRIPT, l.Eth()->TapName("t0"),
                                    "02:51:5a:00:00:00", std::to_string(count),
                                    std::to_string(first)},
                            false, &out);
    if (st != 0)
        return "exit " + std::to_string(st) + ": " + out;
    size_t at = out.find("echoed ");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
}

std::string Seqs(unsigned first, std::initializer_list<int> skip = {}, unsigned count = 20)
{
    std::string s;
    unsigned n = 0;
    for (unsigned i = first; i < first + count; i++) {
        if (std::find(skip.begin(), skip.end(), (int)i) != skip.end())
            continue;
        s += " " + std::to_string(i);
        n++;
    }
    return "echoed " + std::to_string(n) + ":" + s;
}

// A field of the backend's "eth 0 status" answer ("sent 12" -> 12).
long StatusField(const std::string &st, const std::string &name)
{
    size_t at = st.find(", " + name + " ");
    return at == std::string::npos ? -1 : atol(st.c_str() + at + name.size() + 3);
}

// One board whose port 0 is a TAP device in the run's namespace lan, the module echoing.
class EthTapE2e : public ::testing::Test {
protected:
    e2e::TempDir s{"qzeth"};
    qzlaunch::Launcher l;
    EthLog a;
    void SetUp() override
    {
        if (!CanTap())
            GTEST_SKIP() << "needs root and python3-scapy";
        qzlaunch::Topology t;
        std::string err;
        ASSERT_TRUE(qzlaunch::ParseTopology(kTap, "tap", QZ_LAUNCH_TOPOLOGY_DIR, &t, &err)) << err;
        ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(s.path), &err)) << err;
        a.path = l.Board("a")->dir + "/log.txt";
        ASSERT_TRUE(a.Wait("ethmod: link 1 enabled")) << a.Tail();
        // no IPv6 chatter from Linux among the frames the filter counts
        std::string out;
        ASSERT_EQ(l.Eth()->Netns("lan", {"sysctl", "-qw", "net.ipv6.conf." +
                                                              l.Eth()->TapName("t0") +
                                                              ".disable_ipv6=1"},
                                 false, &out),
                  0)
            << out;
    }
};

TEST_F(EthTapE2e, ScapyFramesComeBackEchoedAndTheFilterActsOnThem)
{
    std::string out;

    // a tool in the background in the namespace, its output kept, stopped by name
    EXPECT_EQ(l.Eth()->Netns("lan", {"ip", "monitor", "link"}, true, &out), 0);
    EXPECT_TRUE(l.Eth()->StopTool("ip"));
    EXPECT_FALSE(l.Eth()->StopTool("ip"));
    EXPECT_EQ(access((s.path + "/netns/lan/ip.log").c_str(), F_OK), 0);

    // echoed, in order, byte-exact
    EXPECT_EQ(Echo(l, 20, 0), Seqs(0));
    // Linux's counters of the TAP agree with the port's (what one sent the other got), once the
    // last frames have reached both counters
    std::string st, ipout;
    long linuxRx = -1, linuxTx = -1;
    EXPECT_TRUE(EthEventually(
        [&] {
            st = l.Fault("a", "eth 0 status");
            ipout.clear();
            if (l.Eth()->Netns("lan", {"ip", "-s", "-o", "link", "show", l.Eth()->TapName("t0")}, false,
                               &ipout) != 0)
                return false;
            // "... RX: bytes packets ... \    B P ..." one line: the second number after "RX:" fields
            linuxRx = linuxTx = -1;
            size_t rx = ipout.find("RX:");
            size_t nums = rx == std::string::npos ? rx : ipout.find("\\", rx);
            if (nums != std::string::npos)
                sscanf(ipout.c_str() + nums + 1, " %*d %ld", &linuxRx);
            size_t tx = rx == std::string::npos ? rx : ipout.find("TX:", rx);
            nums = tx == std::string::npos ? tx : ipout.find("\\", tx);
            if (nums != std::string::npos)
                sscanf(ipout.c_str() + nums + 1, " %*d %ld", &linuxTx);
            return linuxRx == StatusField(st, "sent") && linuxTx == StatusField(st, "received");
        },
        e2e::kAnswerMs))
        << ipout << "\n" << st;
    EXPECT_EQ(linuxRx, StatusField(st, "sent")) << ipout << "\n" << st;
    EXPECT_EQ(linuxTx, StatusField(st, "received")) << ipout << "\n" << st;

    // the frame filter, rule by rule
    EXPECT_EQ(l.Fault("a", "eth 0 drop 3 rx"), "ok");
    EXPECT_EQ(Echo(l, 20, 100), Seqs(100, {100, 101, 102}));
    EXPECT_EQ(l.Fault("a", "eth 0 drop 2 tx"), "ok");
    EXPECT_EQ(Echo(l, 20, 200), Seqs(200, {200, 201}));
    EXPECT_EQ(l.Fault("a", "eth 0 dup 1"), "ok");
    EXPECT_EQ(Echo(l, 20, 300).substr(0, 18), "echoed 21: 300 300");  // the first to arrive
    EXPECT_EQ(l.Fault("a", "eth 0 reorder 1"), "ok");
    std::string r = Echo(l, 20, 400);
    EXPECT_EQ(r.substr(0, 18), "echoed 20: 401 400") << r;
    EXPECT_EQ(l.Fault("a", "eth 0 block on"), "ok");
    EXPECT_EQ(Echo(l, 20, 500), "echoed 0: ");
    EXPECT_NE(l.Fault("a", "eth 0 status").find("ok up"), std::string::npos);  // carrier kept
    EXPECT_TRUE(EthEventually([&] { return a.Last().find("state 8") != std::string::npos; }, 3000));
    EXPECT_EQ(l.Fault("a", "eth 0 block off"), "ok");
    EXPECT_EQ(l.Fault("a", "eth 0 loss 300000 seed 7"), "ok");
    std::string first = Echo(l, 20, 600);
    EXPECT_EQ(l.Fault("a", "eth 0 loss 300000 seed 7"), "ok");
    EXPECT_EQ(Echo(l, 20, 600), first);  // the same frames lost again
    EXPECT_NE(first, Seqs(600));
    EXPECT_EQ(l.Fault("a", "eth 0 clear"), "ok");
    EXPECT_EQ(Echo(l, 20, 700), Seqs(700));
    // bad FCS on the next three: the driver drops them
    EXPECT_EQ(l.Fault("a", "eth 0 crc 3"), "ok");
    EXPECT_EQ(Echo(l, 20, 800), Seqs(800, {800, 801, 802}));
    EXPECT_EQ(Echo(l, 20, 900), Seqs(900));  // later frames pass

    // drop by SCTP chunk type and TSN (from the IPv4 and SCTP headers), as the capture shows:
    // the INIT and TSN 7 go, the rest arrive
    EXPECT_EQ(l.Fault("a", "eth 0 drop 1 rx chunk 1"), "ok");
    EXPECT_EQ(l.Fault("a", "eth 0 drop 1 rx tsn 7"), "ok");
    std::string out2;
    EXPECT_EQ(l.Eth()->Netns("lan", {kPython, TAP_SCTP_SCRIPT, l.Eth()->TapName("t0"),
                                     "02:51:5a:00:00:00"},
                             false, &out2),
              0)
        << out2;
    std::string pcap = l.Board("a")->pcap + "/a-eth0.pcap";
    EXPECT_EQ(Shell("tshark -r '" + pcap + "' -Y 'sctp.chunk_type == 0' -T fields -e sctp.data_tsn_raw "
                    "2>/dev/null | tr '\\n' ' '"),
              "1 2 3 4 5 6 8 9 10 ")
        << Shell("tshark -r '" + pcap + "' 2>&1 | tail -12");
    EXPECT_EQ(Captured(pcap, "sctp.chunk_type == 1"), 0);
    l.Stop();
}

// A counter of the module's last report ("und 3" -> 3), or -1.
long Field(const std::string &line, const std::string &name)
{
    size_t at = line.find(" " + name + " ");
    return at == std::string::npos ? -1 : strtol(line.c_str() + at + name.size() + 2, nullptr, 0);
}

TEST_F(EthTapE2e, BadFramesAreCountedWhereTheyBelongAndTheBoardRunsOn)
{
    std::string dev = l.Eth()->TapName("t0"), out;
    // frames above 1518 octets need a larger MTU; a flood needs a queue that keeps it
    ASSERT_EQ(l.Eth()->Netns("lan", {"ip", "link", "set", dev, "mtu", "1600", "txqueuelen",
                                     "100000"},
                             false, &out),
              0)
        << out;
    EXPECT_EQ(l.Fault("a", "eth 0 pad off"), "ok");
    auto bad = [&](const std::string &kind, const std::string &count) {
        std::string o2;
        return l.Eth()->Netns("lan", {kPython, TAP_BAD_SCRIPT, dev, "02:51:5a:00:00:00", kind,
                                      count},
                              false, &o2) == 0;
    };
    // each kind of bad frame raises its own counter
    struct Case {
        const char *kind;
        const char *field;  // in the module's report; "filtered": the port's, from the backend
    };
    for (const Case &c : {Case{"runt", "und"}, Case{"giant", "ovr"}, Case{"unknowntype", "drop"},
                          Case{"wrongmac", "filtered"}}) {
        bool port = std::string(c.field) == "filtered";
        // (the module's counts from its next report, made after what came before)
        long before = port ? StatusField(l.Fault("a", "eth 0 status"), "filtered")
                           : Field(a.NextStats(), c.field);
        ASSERT_TRUE(bad(c.kind, "5")) << c.kind;
        EXPECT_TRUE(EthEventually(
            [&] {
                long now = port ? StatusField(l.Fault("a", "eth 0 status"), "filtered")
                                : Field(a.Stats(), c.field);
                return now >= before + 5;
            },
            4000))
            << c.kind << ": " << a.Stats() << "\n" << l.Fault("a", "eth 0 status");
    }
    EXPECT_NE(a.Stats().find("lastdrop 0x0D000009"), std::string::npos) << a.Stats();
    EXPECT_EQ(l.Fault("a", "eth 0 pad on"), "ok");
    // bad FCS
    long crc = Field(a.Stats(), "crc");
    EXPECT_EQ(l.Fault("a", "eth 0 crc 4"), "ok");
    EXPECT_EQ(Echo(l, 8, 0), Seqs(0, {0, 1, 2, 3}, 8));
    EXPECT_TRUE(EthEventually([&] { return Field(a.Stats(), "crc") >= crc + 4; }, 4000)) << a.Stats();
    // a flood: four writers at once, each frame arriving twice (the board drains its ring as
    // fast as TAP frames come, so busy events are not asserted here: the native tests make
    // them); the board runs on
    long before = StatusField(l.Fault("a", "eth 0 status"), "received");
    EXPECT_EQ(l.Fault("a", "eth 0 dup 1000000"), "ok");
    std::string flood = std::string(kPython) + " " + TAP_BAD_SCRIPT + " " + dev +
                        " 02:51:5a:00:00:00 flood 40000";
    ASSERT_EQ(l.Eth()->Netns("lan", {"sh", "-c", flood + " & " + flood + " & " + flood + " & " +
                                                      flood + " & wait"},
                             false, &out),
              0)
        << out;
    EXPECT_EQ(l.Fault("a", "eth 0 clear"), "ok");
    EXPECT_GT(StatusField(l.Fault("a", "eth 0 status"), "received"), before + 10000);
    // once the flood has drained (the port's count steady for a second), frames echo again
    long last = -1;
    EXPECT_TRUE(EthEventually(
        [&] {
            long now = StatusField(l.Fault("a", "eth 0 status"), "received");
            bool steady = now == last;
            last = now;
            // (a poll: the count read again a second later; the flood leaves no event of its own,
            // and frames sent into it would be lost in it, not echoed)
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            return steady;
        },
        120000));
    EXPECT_EQ(Echo(l, 20, 100), Seqs(100));
    l.Stop();
}

}  // namespace
