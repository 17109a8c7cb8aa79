// The line's whole road end to end: two boards under qemu-ppc (tools/topology/two_e1.topo), their
// trunks 1 and 2 cabled, one chassis bus, an external HDLC port on a's trunk 3. qzswi configures
// the trunks E1 and defines the ports on both boards: a 64 kbit/s slot of trunk 1, an HSL on
// trunk 2 in 12-bit mode, a slot range of trunk 1, a slot pair on the H.100 bus, and on a the
// external port, whose far end is this test. The MTP1 test module on each board enables them
// and exchanges FISUs, LSSUs and MSUs with each far end; both captures decode in tshark. Then a
// pattern crosses the bus into b's TSI (a second driver of its slot is logged), and unplugging the trunk 1 cable stops its units, makes
// the monitors notify and b's supervised carrier report on channel 11; b restarted hears the
// bus's bytes again. Every wait is bounded.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "e2e_pcap.h"
#include "qzswi_cmds.h"
#include "built_options.h"
#include "launcher.h"

namespace {

using e2e::kGuardMs;
using e2e::ReadFile;


size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The last "mtp1mod: port P rx N suerm S" a board printed: {N, S}, or {-1, -1}.
std::pair<long, long> Watch(const std::string &log, unsigned port)
{
    std::regex re("mtp1mod: port " + std::to_string(port) + " rx ([0-9]+) suerm ([0-9]+)");
    std::pair<long, long> last{-1, -1};
    for (std::sregex_iterator i(log.begin(), log.end(), re), end; i != end; ++i)
        last = {std::stol((*i)[1]), std::stol((*i)[2])};
    return last;
}

uint16_t Fcs16(const uint8_t *p, size_t n)
{
    uint16_t crc = 0xFFFF;
    while (n--) {
        crc ^= *p++;
        for (int k = 0; k < 8; k++)
            crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0x8408) : (uint16_t)(crc >> 1);
    }
    return (uint16_t)~crc;
}

// The far end of a's external port: every unit the board sends comes with its FCS (checked and
// counted); each is sent back with two placeholder octets, as an HDLC D-channel device writes.
struct FarEnd {
    std::string path;
    std::atomic<bool> stop{false};
    std::atomic<unsigned> units{0}, badFcs{0};
    std::thread t;
    void Start()
    {
        t = std::thread([this] {
            int fd = -1;
            while (!stop && fd < 0) {
                fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
                sockaddr_un a{};
                a.sun_family = AF_UNIX;
                snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
                if (connect(fd, (sockaddr *)&a, sizeof a) != 0) {
                    // (the board has not made the port's socket yet: tried again until it has)
                    close(fd);
                    fd = -1;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            uint8_t buf[512];
            while (!stop && fd >= 0) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 100) != 1)
                    continue;
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                if (n < 5)
                    continue;
                uint16_t fcs = Fcs16(buf, (size_t)n - 2);
                if (buf[n - 2] != (fcs & 0xFF) || buf[n - 1] != (fcs >> 8))
                    badFcs++;
                units++;
                buf[n - 2] = buf[n - 1] = 0;
                (void)!send(fd, buf, (size_t)n, MSG_NOSIGNAL);
            }
            if (fd >= 0)
                close(fd);
        });
    }
    ~FarEnd()
    {
        stop = true;
        if (t.joinable())
            t.join();
    }
};

class RoadE2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"qzroad-e2e"};
    qzlaunch::Launcher l;

    void SetUp() override
    {
        if (access(MTP1MOD_FILE, R_OK) != 0)
            GTEST_SKIP() << "board build not present";
        qzlaunch::Topology t;
        std::string err;
        ASSERT_TRUE(qzlaunch::LoadTopology(TWO_E1_TOPOLOGY, &t, &err)) << err;
        ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    }
    void TearDown() override { l.Stop(); }

    std::string Log(const std::string &b) const { return ReadFile(l.Board(b)->logOut); }
    // qzswi on a board; "name value" lines
    std::string Swi(const std::string &b, const std::vector<std::string> &words, int *exit = nullptr)
    {
        std::vector<std::string> a{"qzswi", "--dir", "@" + b};
        a.insert(a.end(), words.begin(), words.end());
        qzlaunch::StepResult r = l.RunTool(a);
        if (exit != nullptr)
            *exit = r.exit;
        else
            EXPECT_EQ(r.exit, 0) << b << ": " << r.out;
        return r.out;
    }
    std::string Capture(const std::string &b) const
    {
        return l.Board(b)->pcap + "/" + b + ".pcap";
    }
};

TEST_F(RoadE2e, PortsOnTrunkSlotsTheBusAndAnExternalStackCarryUnitsBothWays)
{
    // the trunks: E1 with the CRC4 multiframe and HDB3, a timing the lines; in sync on both
    struct Trunk {
        const char *board, *n, *master;
    };
    for (const Trunk &t : {Trunk{"a", "1", "1"}, Trunk{"b", "1", "0"}, Trunk{"a", "2", "1"},
                           Trunk{"b", "2", "0"}, Trunk{"a", "3", "1"}})
        Swi(t.board, {"trunk", t.n, "config", "5", "4", t.master});
    for (const char *b : {"a", "b"})
        for (const char *n : {"1", "2"})
            EXPECT_TRUE(e2e::Eventually(
                [&] {
                    int exit = 0;
                    return Swi(b, {"trunk", n, "status"}, &exit).find("syncState 1\n") !=
                           std::string::npos;
                },
                kGuardMs, 200))
                << b << " trunk " << n << ": " << Swi(b, {"trunk", n, "status"});

    // the ports, the same on both boards but for the bus, where each sends on its own stream
    // and hears the other's
    struct Port {
        const char *board, *n, *speed, *where;
    };
    const Port ports[] = {
        {"a", "1", "64", "local:0:1"},      {"b", "1", "64", "local:0:1"},
        {"a", "3", "64", "h100:0:5"},       {"b", "3", "64", "h100:1:5"},
        {"a", "4", "hsl", "local:4:0"},     {"b", "4", "hsl", "local:4:0"},
        {"a", "5", "range", "local:0:2-4"}, {"b", "5", "range", "local:0:2-4"},
        {"a", "2", "64", "local:8:1"},
    };
    for (const Port &p : ports)
        EXPECT_EQ(Swi(p.board, {"port", p.n, p.speed, p.where}), "rspcode 0\n") << p.board << " " << p.n;
    std::string rows = Swi("a", {"ports", "1"});
    EXPECT_TRUE(std::regex_search(rows, std::regex("port 1 speed 1 in 1:72:[0-9]+ out 1:0:1\n"))) << rows;
    EXPECT_TRUE(std::regex_search(rows, std::regex("port 3 speed 1 in 1:72:[0-9]+ out 0:0:5\n"))) << rows;

    // the modules: every port exchanges its units with its far end
    FarEnd far;
    far.path = dir.path + "/a-ss7.sock";
    far.Start();
    struct Load {
        const char *board, *cmdline;
        size_t ports;
    };
    for (const Load &m : {Load{"a", "peer=1+2+3+4x+5,exchange,watch", 5},
                          Load{"b", "peer=1+3+4x+5,exchange,watch", 4}}) {
        qzlaunch::StepResult r =
            l.RunTool({"qzload", "--dir", std::string("@") + m.board, "--cmdline", m.cmdline, MTP1MOD_FILE});
        ASSERT_EQ(r.exit, 0) << r.out;
        (void)m.ports;
    }
    for (const Load &m : {Load{"a", "", 5}, Load{"b", "", 4}}) {
        ASSERT_TRUE(e2e::Eventually([&] { return Log(m.board).find("mtp1mod: done,") != std::string::npos; },
                                    kGuardMs, 100))
            << Log(m.board);
        std::string log = Log(m.board);
        EXPECT_EQ(Count(log, "mtp1mod: exchange ok port "), m.ports) << log;
        EXPECT_EQ(log.find(" FAIL "), std::string::npos) << log;
    }
    EXPECT_GT(far.units.load(), 4u);
    EXPECT_EQ(far.badFcs.load(), 0u);

    // the captures: MTP2 throughout, nothing malformed, the SLTMs' MTP3, the HSL in annex A
    for (const char *b : {"a", "b"}) {
        std::string units =
            e2e::PcapText(E2E_TSHARK, Capture(b), {"frame.p2p_dir", "mtp2.bsn", "mtp2.fsn", "mtp2.li"});
        EXPECT_NE(units.find("0\t5\t6\t1\n"), std::string::npos) << b;      // an LSSU received
        EXPECT_NE(units.find("1\t127\t127\t0\n"), std::string::npos) << b;  // a FISU sent
        EXPECT_NE(units.find("0\t4095\t4095\t0\n"), std::string::npos) << b;  // 12-bit FISU
        bool ok = false;
        EXPECT_EQ(e2e::PcapMatching(E2E_TSHARK, Capture(b), "_ws.malformed || mtp2.li.bad", nullptr, {}, &ok).size(), 0u)
            << b;
        EXPECT_TRUE(ok) << b;
        EXPECT_NE(e2e::PcapText(E2E_TSHARK, Capture(b), {"mtp3.service_indicator"}, {"-Y", "mtp3"}).find("1\n"),
                  std::string::npos)
            << b;
    }

    // a pattern a sends on H.100 stream 5 slot 10 is what b samples there
    EXPECT_EQ(Swi("a", {"pattern", "h100:5:10", "0x5A"}), "rspcode 0\n");
    EXPECT_TRUE(e2e::Eventually(
        [&] { return Swi("b", {"sample", "h100:5:10"}).find("sample 90\n") != std::string::npos; },
        e2e::kGuardMs, 100))
        << Swi("b", {"sample", "h100:5:10"});
    // b driving the same slot: a hears a second driver there and says so
    EXPECT_EQ(Swi("b", {"pattern", "h100:5:10", "0x11"}), "rspcode 0\n");
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            return ReadFile(l.Board("a")->daemonLog).find("H.100 stream 5 slot 10 is driven by this board and another") !=
                   std::string::npos;
        },
        e2e::kGuardMs, 100))
        << ReadFile(l.Board("a")->daemonLog);

    // trunk 1 unplugged: its ports' units stop and their SUERMs notify; the bus and trunk 2
    // carry on; b's supervised carrier 1 reports on channel 11
    Swi("b", {"trunk", "1", "supervise", "3"});
    // b's notifications on channel 11, read from before the cable is pulled
    qzswiapi::Notifications notifs;
    ASSERT_EQ(notifs.Open(l.Board("b")->dir + "/qzdriver.sock", kGuardMs), qzchan::kSuccess);
    ASSERT_EQ(l.Fault("a", "cable 0 unplug"), "ok");
    for (unsigned port : {1u, 5u})
        EXPECT_TRUE(e2e::Eventually([&] { return Watch(Log("b"), port).second >= 1; }, kGuardMs, 200))
            << port << "\n" << Log("b").substr(Log("b").size() > 2000 ? Log("b").size() - 2000 : 0);
    std::pair<long, long> p1 = Watch(Log("b"), 1), p4 = Watch(Log("b"), 4);
    // trunk 1 stays silent a while (and trunk 2 runs on meanwhile)
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(Watch(Log("b"), 1).first, p1.first);  // nothing more on trunk 1
    EXPECT_GT(Watch(Log("b"), 4).first, p4.first);  // trunk 2's HSL runs on
    EXPECT_EQ(Watch(Log("b"), 4).second, 0);

    // plugged back: units on trunk 1 again; the carrier's change (lost, or back) was reported
    ASSERT_EQ(l.Fault("a", "cable 0 plug"), "ok");
    EXPECT_TRUE(e2e::Eventually([&] { return Watch(Log("b"), 1).first > p1.first; }, kGuardMs, 200))
        << Log("b").substr(Log("b").size() > 2000 ? Log("b").size() - 2000 : 0);
    swiwire::NotifHdr h;
    qzswiapi::Bytes m;
    ASSERT_EQ(notifs.Next(&h, &m, 30000), qzchan::kSuccess);
    const std::string first = qzswi::FormatNotif(m);
    EXPECT_TRUE(std::regex_search(first, std::regex("carrier 1 (status|alarm) "))) << first;

    // b restarted: back on the bus it asks, and hears again what a's H.100 outputs carry
    EXPECT_EQ(Swi("a", {"pattern", "h100:6:11", "0x3C"}), "rspcode 0\n");
    qzlaunch::StepResult r = l.RunTool({"qzchan", "--dir", "@b", "reset"});
    ASSERT_EQ(r.exit, 0) << r.out;
    ASSERT_TRUE(l.WaitUp("b", kGuardMs));
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            int exit = 0;
            return Swi("b", {"sample", "h100:6:11"}, &exit).find("sample 60\n") != std::string::npos;
        },
        e2e::kGuardMs, 200))
        << Swi("b", {"sample", "h100:6:11"});
}

}  // namespace
