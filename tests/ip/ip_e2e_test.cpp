// The IP stack end to end: a board under qemu-ppc with its first port on a TAP device in the
// run's namespace "lan"; the interface is made on the board's console, Linux resolves the
// board's address with arping and keeps it in its neighbour table, and the interface follows
// the cable out and in within a link check.
#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "built_options.h"
#include "e2e_console.h"
#include "e2e_harness.h"
#include "ethnet.h"
#include "launcher.h"

namespace {

const char kTap[] =
    "board a board1.cfg\n"
    "tap t0 a:0 10.77.0.1/24 netns lan\n";

class IpE2e : public testing::Test {
protected:
    virtual const char *Topology() const { return kTap; }
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "TAP devices and network namespaces need root";
        dir_ = std::make_unique<e2e::TempDir>("qzip");
        qzlaunch::Topology t;
        std::string err;
        ASSERT_TRUE(qzlaunch::ParseTopology(Topology(), "ip", QZ_LAUNCH_TOPOLOGY_DIR, &t, &err)) << err;
        ASSERT_TRUE(l_.Start(t, qzlaunch::QuietOptions(dir_->path), &err)) << err;
        // the console opens its host channel shortly after the board is up
        ASSERT_TRUE(e2e::Eventually(
            [&] {
                qzlaunch::StepResult r = l_.RunTool(
                    {"qzcon", "--dir", "@a", "--timeout", "3000", "-c", "[sys] time"});
                return r.exit == 0 && r.out.find("[con] >") != std::string::npos;
            },
            e2e::kGuardMs, 200))
            << Log();
    }
    void TearDown() override { l_.Stop(); }
    std::string Log() const { return "\nboard log:\n" + e2e::ReadFile(l_.Board("a")->dir + "/log.txt"); }
    // The console's answers, one per line.
    std::vector<e2e::Answer> Console(const std::vector<std::string> &lines)
    {
        std::vector<std::string> args{"qzcon", "--dir", "@a", "--timeout", "60000"};
        for (const std::string &l : lines) {
            args.push_back("-c");
            args.push_back(l);
        }
        qzlaunch::StepResult r = l_.RunTool(args, 90000);
        EXPECT_EQ(r.exit, 0) << r.out << Log();
        std::vector<e2e::Answer> a = e2e::ConsoleAnswers(r.out);
        EXPECT_GE(a.size(), lines.size()) << r.out;
        a.resize(lines.size());
        return a;
    }
    std::string InLan(const std::string &cmd)
    {
        return e2e::Output("ip netns exec " + l_.Eth()->NetnsName("lan") + " " + cmd + " 2>&1");
    }
    std::string Tap() { return l_.Eth()->TapName("t0"); }
    // Frames of the board's port capture that tshark's filter takes, its checksums checked.
    int Captured(const std::string &filter)
    {
        std::string pcap = l_.Board("a")->pcap + "/a-eth0.pcap";
        // (ICMP's checksum tshark always checks)
        return atoi(e2e::Output("tshark -r '" + pcap + "' -o ip.check_checksum:TRUE -o "
                                "udp.check_checksum:TRUE -Y '" + filter +
                                "' 2>/dev/null | wc -l")
                        .c_str());
    }
    // Frames with a bad IPv4, UDP or ICMP checksum in the capture.
    int BadChecksums()
    {
        return Captured("ip.checksum.status == \"Bad\" || udp.checksum.status == \"Bad\" || "
                        "icmp.checksum.status == \"Bad\"");
    }
    // Waits until the "[ip] iface" line of interface 1 holds state.
    bool IfaceState(const std::string &state)
    {
        return e2e::Eventually(
            [&] {
                for (const e2e::Answer &a : Console({"[ip] iface"}))
                    for (const std::string &line : a)
                        if (e2e::Split(line).size() > 2 && e2e::Split(line)[1] == "10.77.0.2" &&
                            e2e::Split(line)[2] == state)
                            return true;
                return false;
            },
            e2e::kGuardMs, 200);
    }

    std::unique_ptr<e2e::TempDir> dir_;
    qzlaunch::Launcher l_;
};

// The board's MAC address: the first of the launcher's block for board 0.
const char kBoardMac[] = "02:51:5a:00:00:00";
const char kBoardMacUpper[] = "02:51:5A:00:00:00";

TEST_F(IpE2e, ArpingGetsTheBoardsAnswersAndTheInterfaceFollowsTheCable)
{
    std::vector<e2e::Answer> a = Console({"[ip] ifcreate 1 10.77.0.2 255.255.255.0", "[ip] iface"});
    EXPECT_TRUE(a[0].empty()) << e2e::Joined(a[0]);
    EXPECT_TRUE(IfaceState("UP")) << e2e::Joined(a[1]) << l_.Fault("a", "eth 0 status") << Log();

    std::string out = InLan("arping -c 3 -w 20 -I " + Tap() + " 10.77.0.2");
    EXPECT_NE(out.find("Received 3 response(s)"), std::string::npos) << out << Log();
    // every answer from the board's address
    size_t replies = 0;
    for (size_t at = out.find(kBoardMacUpper); at != std::string::npos;
         at = out.find(kBoardMacUpper, at + 1))
        replies++;
    EXPECT_EQ(replies, 3u) << out;
    // Linux's own resolution, started by a datagram to the board
    InLan("python3 -c \"import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM)"
          ".sendto(b'x', ('10.77.0.2', 9))\"");
    std::string neigh;
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            neigh = InLan("ip neigh show dev " + Tap());
            return neigh.find(std::string("lladdr ") + kBoardMac) != std::string::npos;
        },
        e2e::kAnswerMs, 100))
        << neigh;
    EXPECT_NE(neigh.find("10.77.0.2"), std::string::npos) << neigh;
    EXPECT_NE(neigh.find(kBoardMac), std::string::npos) << neigh;
    // the board learnt Linux from its requests
    bool learnt = false;
    const e2e::Answer arp = Console({"[ip] arp"})[0];
    for (const std::string &line : arp)
        if (line.find(" 10. 77.  0.  1 REACHABLE ") != std::string::npos)
            learnt = true;
    EXPECT_TRUE(learnt) << e2e::Joined(arp);

    // the cable out: the interface DOWN and its route unusable; in again: both back
    EXPECT_EQ(l_.Fault("a", "eth 0 unplug"), "ok");
    EXPECT_TRUE(IfaceState("DOWN")) << Log();
    bool inactive = false;
    const e2e::Answer route = Console({"[ip] route"})[0];
    for (const std::string &line : route)
        if (line.rfind("10.77.0.2", 0) == 0 && line.find("InActive") != std::string::npos)
            inactive = true;
    EXPECT_TRUE(inactive) << e2e::Joined(route);
    EXPECT_EQ(l_.Fault("a", "eth 0 plug"), "ok");
    EXPECT_TRUE(IfaceState("UP")) << Log();
    out = InLan("arping -c 1 -w 20 -I " + Tap() + " 10.77.0.2");
    EXPECT_NE(out.find("Received 1 response(s)"), std::string::npos) << out;
}

// Linux pings the board: echo requests of the default size and of a full 1500-octet datagram
// are answered, and the interface counts them.
TEST_F(IpE2e, LinuxPingsTheBoard)
{
    std::vector<e2e::Answer> a = Console({"[ip] ifcreate 1 10.77.0.2 255.255.255.0"});
    EXPECT_TRUE(a[0].empty()) << e2e::Joined(a[0]);
    ASSERT_TRUE(IfaceState("UP")) << Log();
    for (const char *size : {"56", "1472"}) {
        std::string out = InLan(std::string("ping -c 5 -i 0.2 -W 10 -s ") + size + " 10.77.0.2");
        EXPECT_NE(out.find("5 packets transmitted, 5 received"), std::string::npos)
            << size << "\n" << out << Log();
    }
    // a request to the limited broadcast is counted, not answered
    std::string out = InLan("ping -b -c 1 -W 2 -I " + Tap() + " 255.255.255.255");
    EXPECT_NE(out.find("1 packets transmitted, 0 received"), std::string::npos) << out;
    // the board's ten echo replies in its capture, every checksum good
    EXPECT_TRUE(e2e::Eventually([&] { return Captured("icmp.type == 0") == 10; }, e2e::kAnswerMs,
                                100))
        << Captured("icmp.type == 0");
    EXPECT_EQ(BadChecksums(), 0);
}

// The same board with the UDP echo module on port 7.
const char kTapEcho[] =
    "board a board1.cfg\n"
    "tap t0 a:0 10.77.0.1/24 netns lan\n"
    "load a tests/ip/udpmod --cmdline port=7\n";

class IpUdpE2e : public IpE2e {
protected:
    const char *Topology() const override { return kTapEcho; }
};

// A Linux UDP client gets its datagrams back from the echo module, each byte for byte, after one
// to a port without a user that the board drops.
TEST_F(IpUdpE2e, ALinuxClientGetsItsDatagramsEchoed)
{
    std::vector<e2e::Answer> a = Console({"[ip] ifcreate 1 10.77.0.2 255.255.255.0"});
    EXPECT_TRUE(a[0].empty()) << e2e::Joined(a[0]);
    ASSERT_TRUE(IfaceState("UP")) << Log();
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Log().find("udpmod: port 7 enabled") != std::string::npos; }, e2e::kGuardMs,
        200))
        << Log();
    // ten datagrams of growing size up to a full frame, each waited for (a lost one times out)
    std::string out = InLan(
        "python3 -c \"import socket\n"
        "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(10)\n"
        "s.sendto(b'x', ('10.77.0.2', 9))\n"
        "ok = 0\n"
        "for n in [1, 7, 64, 100, 512, 1000, 1400, 1471, 1472, 3]:\n"
        "    d = bytes((i * 7 + n) & 255 for i in range(n))\n"
        "    s.sendto(d, ('10.77.0.2', 7))\n"
        "    r, f = s.recvfrom(2000)\n"
        "    ok += r == d and f == ('10.77.0.2', 7)\n"
        "print('echoed', ok)\"");
    EXPECT_NE(out.find("echoed 10"), std::string::npos) << out << Log();
    EXPECT_TRUE(e2e::Eventually([&] { return Captured("udp.srcport == 7") == 10; },
                                e2e::kAnswerMs, 100));
    EXPECT_EQ(BadChecksums(), 0);
    // the console's views of the ports and their vsocks
    std::vector<e2e::Answer> v = Console({"[ip] udp", "[ip] udp 7", "[ip] udp 9", "[ip] vsock udp",
                                          "[ip] vsock proto 17"});
    std::string all = e2e::Joined(v[0]);
    EXPECT_NE(all.find("        Rx Fails            :          1"), std::string::npos) << all;
    EXPECT_NE(all.find("        Rx LastReason       : 0x1C00001C"), std::string::npos) << all;
    EXPECT_NE(all.find("    7 udpmod           ENABLED            10         10          0 "
                       "         0"),
              std::string::npos)
        << all;
    EXPECT_EQ(e2e::Joined(v[1]).rfind("UDP port 7 (ENABLED): udpmod {", 0), 0u) << e2e::Joined(v[1]);
    EXPECT_NE(e2e::Joined(v[2]).find("UDP port 9 is not one of the "),
              std::string::npos)
        << e2e::Joined(v[2]);
    EXPECT_NE(e2e::Joined(v[3]).find("    7 x"), std::string::npos) << e2e::Joined(v[3]);
    EXPECT_NE(e2e::Joined(v[4]).find("Addr 1: 0x00000011"), std::string::npos) << e2e::Joined(v[4]);
}

// The board pings Linux: five echo requests answered in order and the series STOPPED; timestamp
// requests answered too; information requests to an address nobody has go unanswered (UNREACH).
TEST_F(IpE2e, TheBoardPingsLinux)
{
    std::vector<e2e::Answer> a = Console({"[ip] ifcreate 1 10.77.0.2 255.255.255.0"});
    ASSERT_TRUE(IfaceState("UP")) << Log();
    qzlaunch::StepResult r = l_.RunTool({"qzcon", "--dir", "@a", "--timeout", "8000", "-c",
                                         "[ip] ping 10.77.0.1 -n 5 -i 250"},
                                        30000);
    std::string info;
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            info = e2e::Joined(Console({"[ip] ping 10.77.0.1 info"})[0]);
            return info.find("PING to 10.77.0.1 (STOPPED):") != std::string::npos &&
                   info.find("  REPLY: Expected     :          5") != std::string::npos;
        },
        e2e::kGuardMs, 200))
        << info << "\n" << r.out << Log();
    // timestamp requests are answered by Linux
    Console({"[ip] ping 10.77.0.1 -m time -n 2 -i 250"});
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            info = e2e::Joined(Console({"[ip] ping 10.77.0.1 info"})[0]);
            return info.find("  REPLY: Expected     :          2") != std::string::npos;
        },
        e2e::kGuardMs, 200))
        << info;
    EXPECT_NE(info.find("         RequestType  : TIMESTAMP"), std::string::npos) << info;
    // information requests are not: the running series (no count) goes UNREACH
    Console({"[ip] ping 10.77.0.1 -m info -n 0 -i 250 -w 500"});
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            info = e2e::Joined(Console({"[ip] ping"})[0]);
            return info.find(" 10. 77.  0.  1 UNREACH ") != std::string::npos;
        },
        e2e::kGuardMs, 200))
        << info;
    std::vector<e2e::Answer> c = Console({"[ip] ping * clear", "[ip] ping"});
    EXPECT_EQ(e2e::Joined(c[0]), "All PINGs have been cleared\n");
    EXPECT_EQ(e2e::Joined(c[1]), "No PINGs currently defined\n");
}

// qzcon over UDP from the namespace: unanswered (and counted) while the namespace's address is
// neither behind a qzapi interface nor the mate's, then the same answer as on channel 6.
TEST_F(IpE2e, QzconOverUdpIsAnsweredOnlyForTheMate)
{
    std::vector<e2e::Answer> a = Console({"[ip] ifcreate 1 10.77.0.2 255.255.255.0"});
    EXPECT_TRUE(a[0].empty()) << e2e::Joined(a[0]);
    ASSERT_TRUE(IfaceState("UP")) << Log();
    const std::string qzcon = std::string(QZ_LAUNCH_TOOL_DIR) + "/qzcon/qzcon";
    std::string out;
    int st = l_.Eth()->Netns("lan", {qzcon, "--udp", "10.77.0.2", "--timeout", "2000", "-c",
                                     "[ip] iface"},
                             false, &out);
    EXPECT_EQ(st, 1) << out;
    EXPECT_NE(out.find("no prompt within 2000 ms"), std::string::npos) << out;
    std::string udp = e2e::Joined(Console({"[ip] udp 50001"})[0]);
    EXPECT_NE(udp.find("        Rx LastReason       : 0x1C000025"), std::string::npos) << udp;
    Console({"[ip] mate 10.77.0.1"});
    st = l_.Eth()->Netns("lan", {qzcon, "--udp", "10.77.0.2:50001", "--timeout", "20000", "-c",
                                 "[ip] iface"},
                         false, &out);
    ASSERT_EQ(st, 0) << out << Log();
    // the remote prompt names the board's address
    std::string channel = e2e::Joined(Console({"[ip] iface"})[0]);
    EXPECT_NE(out.find(channel), std::string::npos) << out << "\n" << channel;
    EXPECT_NE(out.find("( 10. 77.  0.  2) [con] >", channel.size()), std::string::npos) << out;
}

// qzload over UDP: a stranger's load gets no answer and loads nothing; the mate's starts the
// echo module, which then echoes.
TEST_F(IpE2e, QzloadOverUdpLoadsOnlyForTheMate)
{
    std::vector<e2e::Answer> a = Console({"[ip] ifcreate 1 10.77.0.2 255.255.255.0"});
    ASSERT_TRUE(IfaceState("UP")) << Log();
    const std::vector<std::string> load = {std::string(QZ_LAUNCH_TOOL_DIR) + "/qzload/qzload",
                                           "--udp", "10.77.0.2", "--timeout", "2000",
                                           "--cmdline", "port=7",
                                           std::string(QZ_LAUNCH_MODULE_DIR) + "/tests/ip/udpmod"};
    std::string out;
    EXPECT_EQ(l_.Eth()->Netns("lan", load, false, &out), 1) << out;
    EXPECT_NE(out.find("module information: no reply"), std::string::npos) << out;
    Console({"[ip] mate 10.77.0.1"});
    ASSERT_EQ(l_.Eth()->Netns("lan", load, false, &out), 0) << out << Log();
    EXPECT_NE(out.find("started as task udpmod"), std::string::npos) << out;
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Log().find("udpmod: port 7 enabled") != std::string::npos; }, e2e::kGuardMs,
        200))
        << Log();
    // only the mate's load ran
    std::string log = Log();
    EXPECT_EQ(log.find("udpmod: port 7 enabled"), log.rfind("udpmod: port 7 enabled")) << log;
    out = InLan("python3 -c \"import socket\n"
                "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(10)\n"
                "s.sendto(b'over udp', ('10.77.0.2', 7)); print(s.recvfrom(100)[0])\"");
    EXPECT_NE(out.find("b'over udp'"), std::string::npos) << out;
}

// The manager and the information server over UDP from the mate: the identity records as on
// channel 0, the information answer of 552 bytes with its key; random bytes to each server
// answered with their errors or not at all, and the board goes on.
TEST_F(IpE2e, QzmgrAndQzchanOverUdpFromTheMate)
{
    Console({"[ip] ifcreate 1 10.77.0.2 255.255.255.0", "[ip] mate 10.77.0.1"});
    ASSERT_TRUE(IfaceState("UP")) << Log();
    const std::string tools = QZ_LAUNCH_TOOL_DIR;
    std::string out;
    ASSERT_EQ(l_.Eth()->Netns("lan", {tools + "/qzmgr/qzmgr", "--udp", "10.77.0.2", "--timeout",
                                      "20000", "idrec", "2"},
                              false, &out),
              0)
        << out << Log();
    qzlaunch::StepResult ch = l_.RunTool({"qzmgr", "--dir", "@a", "idrec", "2"});
    EXPECT_EQ(out, ch.out);
    ASSERT_EQ(l_.Eth()->Netns("lan", {tools + "/qzchan/qzchan", "--udp", "10.77.0.2:50005",
                                      "--timeout", "20000", "talk", "0", "0", "--hex",
                                      "0000000100000001CAFEF00D0000000000000000000000000000000000"
                                      "000000000000000000"},
                              false, &out),
              0)
        << out << Log();
    EXPECT_NE(out.find("datagram from 10.77.0.2:50005, 552 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("CA FE F0 0D"), std::string::npos) << out;
    // random bytes to every server: nothing stops, the console still answers
    for (const char *port : {"50001", "50002", "50003", "50005"})
        InLan(std::string("python3 -c \"import socket, os\n"
                          "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                          "for n in [1, 3, 40, 700, 1400]: s.sendto(os.urandom(n), "
                          "('10.77.0.2', ") +
              port + "))\"");
    EXPECT_EQ(e2e::Joined(Console({"[ip] mate"})[0]), "Mate IP Address: 10.77.0.1\n") << Log();
}

// The set "ipeth": the task's resources, and the errors of a bad address; the mate address.
TEST_F(IpE2e, IpethListsTheTasksResourcesAndMateIsSet)
{
    std::vector<e2e::Answer> m = Console({"[ip] mate 10.77.0.9", "[ip] mate", "[ip] mate none",
                                          "[ip] mate 10.77.0"});
    EXPECT_EQ(e2e::Joined(m[0]), "Mate IP Address: 10.77.0.9\n");
    EXPECT_EQ(e2e::Joined(m[1]), "Mate IP Address: 10.77.0.9\n");
    EXPECT_EQ(e2e::Joined(m[2]), "Mate IP Address: NONE\n");
    EXPECT_NE(e2e::Joined(m[3]).find("10.77.0 is not a valid IP address"), std::string::npos)
        << e2e::Joined(m[3]);
    std::vector<e2e::Answer> a =
        Console({"[ipeth] res", "[ipeth] res 16", "[ipeth] res xyz", "[ipeth] vsock",
                 "[ipeth] res 0x00100000"});
    std::string res = e2e::Joined(a[0]);
    for (const char *name : {"Ethernet-1", "IP_Over_Eth-1", "IP_Router", "UDP", "ICMP"})
        EXPECT_NE(res.find(name), std::string::npos) << name << "\n" << res;
    EXPECT_NE(e2e::Joined(a[1]).find("Unable to load memory from address 0x00000010"),
              std::string::npos)
        << e2e::Joined(a[1]);
    EXPECT_NE(e2e::Joined(a[2]).find("Expecting resource address"), std::string::npos)
        << e2e::Joined(a[2]);
    std::string vs = e2e::Joined(a[3]);
    EXPECT_NE(vs.find("ARP-1"), std::string::npos) << vs;
    // readable memory that holds no resource
    EXPECT_NE(e2e::Joined(a[4]).find("Invalid Resource Address 0x00100000"), std::string::npos)
        << e2e::Joined(a[4]);
}

}  // namespace
