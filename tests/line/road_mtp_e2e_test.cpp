// A signalling link between two boards over an E1 trunk (tools/topology/two_mtp.topo): each
// board's mtp module drives MTP2 link 0 on time-slot port 1, which qzswi defined on slot 1 of
// trunk 1, cabled board to board. The link aligns through both boards' time-slot assigners,
// TSIs, framers and the cable and passes MTP3's link test on both ends; both captures show the
// alignment, the test and its answer, and nothing malformed. Every wait is bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "e2e_harness.h"
#include "launcher.h"

namespace {

constexpr int kGuardMs = 120000;

std::string Output(const std::string &cmd)
{
    std::string out;
    FILE *f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

TEST(RoadMtpE2e, ALinkOverTheTrunkAlignsAndPassesItsTestOnBothBoards)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    // the shipped topology, its files named from the repository's top
    std::string text = e2e::ReadFile(QZ_LAUNCH_TOPOLOGY_DIR "/two_mtp.topo");
    const std::string rel = "tools/topology/", abs = QZ_LAUNCH_TOPOLOGY_DIR "/";
    for (size_t at = text.find(rel); at != std::string::npos; at = text.find(rel, at + abs.size()))
        text.replace(at, rel.size(), abs);
    e2e::TempDir dir("qzroadmtp-e2e");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::ParseTopology(text, "two_mtp", QZ_LAUNCH_TOPOLOGY_DIR, &t, &err)) << err;
    qzlaunch::Options o;
    o.runDir = dir.path;
    o.daemon = QZ_LAUNCH_DAEMON;
    o.boardCmd = QZ_LAUNCH_BOARD_CMD;
    o.toolDir = QZ_LAUNCH_TOOL_DIR;
    o.moduleDir = QZ_LAUNCH_MODULE_DIR;
    o.report = [](const std::string &) {};
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, o, &err)) << err;
    for (const char *b : {"a", "b"}) {
        const qzlaunch::BoardRun *run = l.Board(b);
        ASSERT_NE(run, nullptr);
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                return e2e::ReadFile(run->logOut).find("Setting link 0 ACTIVE from SLTA") != std::string::npos;
            },
            kGuardMs, 200))
            << b << "\n" << e2e::ReadFile(run->logOut);
    }
    for (const char *b : {"a", "b"}) {
        std::string cap = l.Board(b)->pcap + "/" + b + ".pcap";
        std::string lssu = Output("tshark -r " + cap + " -Y 'mtp2.li == 1' -T fields -e mtp2.sf 2>/dev/null");
        EXPECT_NE(lssu.find("0\n"), std::string::npos) << b << ": no SIO\n" << lssu;  // out of alignment
        for (const char *h1 : {"1", "2"})  // SLTM and SLTA, each way
            for (const char *dir : {"0", "1"})
                EXPECT_FALSE(Output("tshark -r " + cap + " -Y 'mtp3mg.test.h0 == 1 && mtp3mg.test.h1 == " + h1 +
                                    " && frame.p2p_dir == " + dir + "' -T fields -e frame.number 2>/dev/null")
                                 .empty())
                    << b << " h1 " << h1 << " direction " << dir;
        EXPECT_EQ(Output("tshark -r " + cap + " -Y '_ws.malformed || mtp2.li.bad' -T fields -e frame.number 2>/dev/null"),
                  "")
            << b;
    }
    l.Stop();
}

}  // namespace
