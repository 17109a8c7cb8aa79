// ISUP against an independent exchange: the net-libss7 topology (board1 under qemu-ppc, libss7 as
// the far exchange on an external HDLC port) started once by the launcher. Once the link is in
// service the board's user binds and resets CIC 30, which starts libss7's own traffic: five calls
// to the board, answered by the board's user and released by libss7, then BLO, UBL, CGB, CGU
// and GRS over CICs 25-28 and RSC on 25, each answered by the board (after its user's response
// where one is asked). Then the board's user places three calls that libss7 answers and the board
// releases, and blocks, unblocks, group-blocks, group-unblocks, group-resets (10-13) and resets
// CIC 10, each answered by libss7. Then libss7 sends an IAM and a CQM for CIC 40, which the board
// has not configured: UCIC and a CQR with state octets 3 come back and alarm 50 reaches the log
// channel; libss7 stops its link for a second, which the board's user hears as event type 39 per
// run of circuits, and 40 once it is back. Both programs report every step; the capture decodes
// in tshark with no malformed packet. Every wait is bounded.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_harness.h"
#include "pcap_file.h"
#include "built_options.h"
#include "launcher.h"
#include "net_e2e.h"

namespace {

constexpr int kInServiceMs = e2e::kGuardMs; // MTP2 proving and the link test
using e2e::ReadFile;

using nete2e::Has;

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST(IsupLibss7E2e, CallsAndCircuitMaintenanceBothWays)
{
    if (access(NET_SS7FAR_DIR "/ss7far", X_OK) != 0)
        GTEST_SKIP() << "ss7far not built (libss7 missing)";
    ASSERT_EQ(chdir(NET_SOURCE_DIR), 0);
    std::string path = std::string(NET_SS7FAR_DIR) + ":" + NET_TOOL_PATH + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qzisup-libss7");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(NET_SOURCE_DIR "/tools/topology/net-libss7.topo", &t, &err)) << err;
    // libss7's own traffic: five calls from CIC 1, the maintenance on 25, once the board resets 30
    bool far = false;
    for (qzlaunch::RunSpec &r : t.runs)
        if (!r.args.empty() && Has(r.args[0], "ss7far.sh")) {
            r.args.insert(r.args.end(), {"calls", "5", "1", "maint", "25", "start", "30", "ucic", "40", "10"});
            far = true;
        } else if (r.args.size() > 3 && r.args[0] == "qzisup" && r.args[3] == "gen") {
            r.args.insert(r.args.begin() + 3, "ucics"); // unequipped CICs answered with UCIC
        }
    ASSERT_TRUE(far);
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const qzlaunch::BoardRun *b = l.Board("board1");
    ASSERT_NE(b, nullptr);
    std::string farLog = dir.at("ss7far.log");
    ASSERT_TRUE(e2e::Eventually([&] { return Has(ReadFile(farLog), "ss7far: link set up"); }, kInServiceMs))
        << ReadFile(farLog) << ReadFile(b->logOut);
    ASSERT_TRUE(e2e::Eventually([&] { return Has(ReadFile(b->logOut), "Setting link 0 ACTIVE from SLTA"); },
                                kInServiceMs))
        << ReadFile(b->logOut);

    std::vector<std::string> steps = {"qzisup", "--dir", "@board1", "bind", "0", "0", "serve", "1000", "none", "0",
                                      // past libss7's restart wait: its traffic, served
                                      "stareq", "24", "30", "serve", "6000", "all", "0",
                                      // the board's calls, released when answered
                                      "calls", "3", "5", "3003000", "5000"};
    for (std::vector<std::string> req : std::vector<std::vector<std::string>>{
             {"20", "10"}, {"22", "10"}, {"28", "10", "3", "0xF"}, {"29", "10", "3", "0xF"}, {"33", "10", "3"},
             {"24", "10"}}) {
        steps.push_back("stareq");
        steps.insert(steps.end(), req.begin(), req.end());
        steps.insert(steps.end(), {"serve", "1500", "none", "0"});
    }
    // libss7's unequipped CICs and its link stopped and started again
    steps.insert(steps.end(), {"serve", "5000", "none", "0"});
    // libss7 takes ISUP traffic once its MTP3 restart has ended (its T19 and T21 of 2 s): it
    // ends with libss7's TRA (SNM, H0/H1 0x17) to the board
    const std::string cap = b->pcap + "/board1.pcap";
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            for (const qzpcap::Mtp2Unit &u : qzpcap::Mtp2Units(qzpcap::Read(cap)))
                if (!u.sent && u.Li() > 2 && u.su.size() > 8 && (u.su[3] & 0x0F) == 0 && u.su[8] == 0x17)
                    return true;
            return false;
        },
        kInServiceMs, 50))
        << "no TRA from libss7";
    qzlaunch::StepResult near = l.RunTool(steps, 120000);
    std::string fl = ReadFile(farLog);
    l.Stop();
    // the ISUP messages of the capture (direction 0: sent by the board), for the failures' text
    std::string pcap = b->pcap + "/board1.pcap";
    std::string isup = e2e::RunTool({NET_TSHARK, "-n", "-r", pcap, "-Y", "isup", "-T", "fields", "-e", "frame.p2p_dir",
                                     "-e", "isup.cic", "-e", "isup.message_type"}).out;
    EXPECT_EQ(near.exit, 0) << near.out;

    // libss7's calls: offered to the board's user, answered, released by libss7
    EXPECT_TRUE(Has(fl, "ss7far: calls: placed 5, answered 5, released 5")) << fl;
    EXPECT_EQ(Count(near.out, "connect indication 14 "), 5) << near.out;
    EXPECT_GE(Count(near.out, "called 2002000"), 5) << near.out;
    // libss7's maintenance, each answered (blocking and unblocking after the user's response)
    for (const char *w : {"ss7far: BLA on CIC 25", "ss7far: UBA on CIC 25", "ss7far: CGBA on CIC 25",
                          "ss7far: CGUA on CIC 25", "ss7far: GRA on CIC 25", "ss7far: RLC on CIC 25",
                          "ss7far: maintenance: 6 of 6 answered"})
        EXPECT_TRUE(Has(fl, w)) << w << "\n" << fl << isup;
    for (const char *w : {"circuit 25 suInstId 0 spInstId 0 event type 20", "stareq 21 25 sent",
                          "circuit 25 suInstId 0 spInstId 0 event type 22", "stareq 23 25 sent",
                          "circuit 25 suInstId 0 spInstId 0 event type 28", "stareq 31 25 sent",
                          "circuit 25 suInstId 0 spInstId 0 event type 29", "stareq 32 25 sent",
                          "circuit 28 suInstId 0 spInstId 0 event type 24"})
        EXPECT_TRUE(Has(near.out, w)) << w << "\n" << near.out;
    // the board's calls, answered by libss7
    EXPECT_TRUE(Has(near.out, "calls: set up 3, released 3")) << near.out;
    for (const char *w : {"ss7far: IAM on CIC 5", "ss7far: IAM on CIC 6", "ss7far: IAM on CIC 7"})
        EXPECT_TRUE(Has(fl, w)) << w << "\n" << fl;
    // the board's maintenance, answered by libss7 and confirmed to the user
    for (const char *w : {"ss7far: BLO on CIC 10: BLA", "ss7far: UBL on CIC 10: UBA", "ss7far: CGB on CICs 10-13: CGBA",
                          "ss7far: CGU on CICs 10-13: CGUA", "ss7far: GRS on CICs 10-13: GRA",
                          "ss7far: RSC on CIC 10: RLC"})
        EXPECT_TRUE(Has(fl, w)) << w << "\n" << fl;
    for (const char *w : {"circuit 10 suInstId 0 spInstId 0 event type 21", "circuit 10 suInstId 0 spInstId 0 event type 23",
                          "circuit 10 suInstId 0 spInstId 0 event type 31", "circuit 10 suInstId 0 spInstId 0 event type 32",
                          "circuit 10 suInstId 0 spInstId 0 event type 37"})
        EXPECT_TRUE(Has(near.out, w)) << w << "\n" << near.out;

    // CIC 40, not configured: UCIC for the IAM, a CQR of state octets 3 for the CQM, alarm 50
    EXPECT_TRUE(Has(fl, "ss7far: IAM and CQM sent on CIC 40")) << fl;
    e2e::ToolResult q = e2e::RunTool({NET_TSHARK, "-n", "-r", pcap, "-Y", "isup.message_type == 43 && isup.cic == 40",
                                      "-T", "fields", "-e", "frame.p2p_dir", "-e", "isup.range_indicator", "-e",
                                      "isup.mtc_blocking_state"});
    EXPECT_EQ(q.exit, 0) << q.out;
    EXPECT_TRUE(Has(q.out, "0\t2\t3,3")) << q.out << isup; // range 1 shown as 2 circuits
    // the UCIC is seen in the capture: libss7 reports none in ITU
    EXPECT_TRUE(Has(isup, "0\t40\t46\n")) << isup;
    EXPECT_TRUE(Has(ReadFile(b->logOut), "Message received for unequipped CIC [40]")) << ReadFile(b->logOut);
    // the link stopped and started: every run of circuits paused, then resumed
    EXPECT_TRUE(Has(fl, "ss7far: link stopped")) << fl;
    EXPECT_TRUE(Has(fl, "ss7far: link started")) << fl;
    EXPECT_EQ(Count(near.out, " event type 39"), 2) << near.out;
    for (const char *w : {"circuit 1 suInstId 0 spInstId 0 event type 39", "circuit 17 suInstId 0 spInstId 0 event type 39"})
        EXPECT_TRUE(Has(near.out, w)) << w << "\n" << near.out;
    EXPECT_EQ(Count(near.out, " event type 40"), 4) << near.out; // two at the bind, two after

    // the capture: the calls both ways, nothing malformed
    std::string out;
    EXPECT_GE(nete2e::Matching(NET_TSHARK, pcap, "isup.message_type == 1", &out), 8) << out;
    EXPECT_EQ(nete2e::Matching(NET_TSHARK, pcap, "_ws.malformed", &out), 0) << out;
}

} // namespace
