// ANSI circuit supervision between two boards: the isup_ansi topology (two boards under qemu-ppc,
// MTP in ANSI with 24-bit point codes, ISUP in ANSI95) started once by the launcher, and every
// check made against it in order: both links in service, then from board 1's user BLO/BLA,
// UBL/UBA, CGB/CGBA (sent twice, as ANSI has it), CGU/CGUA, GRS/GRA (twice), CQM/CQR and
// RSC/RLC, each indicated at board 2 whose user answers the blockings, and confirmed back at
// board 1; the circuits' states alike at both ends; a circuit validation (CVT/CVR) started by
// board 1's layer manager succeeding; two calls from board 1's user answered by board 2's, one
// released from each side; both boards seizing one circuit at once, won by the one controlling it;
// every circuit idle afterwards; and both captures decoded by tshark as ANSI ISUP with no
// malformed packet.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"
#include "net_e2e.h"

namespace {

constexpr int kInServiceMs = 90000; // MTP2 proving and the link test, on a busy machine

using nete2e::Has;

bool BothInService(const qzlaunch::Launcher &l, std::string *seen)
{
    *seen = "";
    bool all = true;
    for (const char *b : {"@board1", "@board2"}) {
        qzlaunch::StepResult r = l.RunTool({"qzmtp", "--dir", b, "--timeout", "3000", "status", "0", "1"});
        *seen += std::string(b) + ":\n" + r.out;
        size_t first = r.out.find("llSt 6\n");
        all = all && first != std::string::npos && r.out.find("llSt 6\n", first + 1) != std::string::npos;
    }
    return all;
}

// The number of packets of a capture read as ANSI (MTP3 and so ISUP) that match a display
// filter, -1 when tshark fails.
int Matching(const std::string &pcap, const std::string &filter, std::string *out)
{
    return nete2e::Matching(NET_TSHARK, pcap, filter, out, {"-o", "mtp3.standard:ANSI"});
}

TEST(IsupAnsiE2e, CircuitSupervisionAndValidationBetweenTwoBoards)
{
    ASSERT_EQ(access(NET_TSHARK, X_OK), 0) << "tshark (" NET_TSHARK ") is needed for the captures";
    ASSERT_EQ(chdir(NET_SOURCE_DIR), 0);
    std::string path = std::string(NET_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qzisup-ansi");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(NET_SOURCE_DIR "/tests/net/isup_ansi.topo", &t, &err)) << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;

    for (const char *b : {"@board1", "@board2"}) {
        qzlaunch::StepResult r = l.RunTool({"qzisup", "--dir", b, "read", "cir", "1", "read", "cir", "31"});
        EXPECT_TRUE(Has(r.out, "read cir 1: confirm 61")) << r.out;
        EXPECT_TRUE(Has(r.out, "read cir 31: confirm 61")) << r.out;
    }
    std::string seen;
    ASSERT_TRUE(e2e::Eventually([&] { return BothInService(l, &seen); }, kInServiceMs, 500)) << seen;

    // board 1's user starts each procedure and listens until 1.5 s pass without an indication;
    // board 2's user answers the blockings and unblockings
    qzlaunch::StepResult far, near;
    std::thread farUser([&] {
        far = l.RunTool({"qzisup", "--dir", "@board2", "bind", "0", "0", "serve", "8000", "maint", "0"}, 60000);
    });
    usleep(1000000);
    std::vector<std::string> steps = {"qzisup", "--dir", "@board1", "bind", "0", "0", "serve", "1000", "none", "0"};
    for (std::vector<std::string> req : std::vector<std::vector<std::string>>{
             {"20", "5"}, {"22", "5"}, {"28", "17", "7", "0xFF"}, {"29", "17", "7", "0xFF"},
             {"33", "21", "7"}, {"30", "1", "7"}, {"24", "10"}}) {
        steps.push_back("stareq");
        steps.insert(steps.end(), req.begin(), req.end());
        steps.insert(steps.end(), {"serve", "1500", "none", "0"});
    }
    near = l.RunTool(steps, 60000);
    farUser.join();
    EXPECT_EQ(near.exit, 0) << near.out;
    EXPECT_EQ(far.exit, 0) << far.out;
    struct Proc {
        const char *name;
        std::vector<std::string> farSees;
        std::string nearSees;
    } procs[] = {
        {"BLO", {"circuit 5 suInstId 0 spInstId 0 event type 20", "stareq 21 5 sent"}, "circuit 5 suInstId 0 spInstId 0 event type 21"},
        {"UBL", {"circuit 5 suInstId 0 spInstId 0 event type 22", "stareq 23 5 sent"}, "circuit 5 suInstId 0 spInstId 0 event type 23"},
        {"CGB", {"circuit 17 suInstId 0 spInstId 0 event type 28", "stareq 31 17 sent"}, "circuit 17 suInstId 0 spInstId 0 event type 31"},
        {"CGU", {"circuit 17 suInstId 0 spInstId 0 event type 29", "stareq 32 17 sent"}, "circuit 17 suInstId 0 spInstId 0 event type 32"},
        {"GRS", {"circuit 21 suInstId 0 spInstId 0 event type 24", "circuit 28 suInstId 0 spInstId 0 event type 24"}, "circuit 21 suInstId 0 spInstId 0 event type 37"},
        {"CQM", {}, "circuit 1 suInstId 0 spInstId 0 event type 6"},
        {"RSC", {"circuit 10 suInstId 0 spInstId 0 event type 24"}, ""},
    };
    for (const Proc &p : procs) {
        for (const std::string &w : p.farSees)
            EXPECT_TRUE(Has(far.out, w)) << p.name << ": " << w << "\n" << far.out;
        EXPECT_TRUE(Has(near.out, p.nearSees)) << p.name << "\n" << near.out;
    }
    // the circuits' states alike at both ends afterwards
    for (const char *cir : {"5", "17", "24", "21", "28", "1", "10"}) {
        std::string st[2];
        for (int i = 0; i < 2; i++) {
            std::string o = l.RunTool({"qzisup", "--dir", i == 0 ? "@board1" : "@board2", "sta", "cir", cir}).out;
            size_t at = o.find("transState");
            st[i] = at == std::string::npos ? "none: " + o : o.substr(at, o.find('\n', at) - at);
        }
        EXPECT_EQ(st[0], st[1]) << "circuit " << cir;
        EXPECT_TRUE(Has(st[0], "transState")) << st[0];
    }

    // circuit validation from board 1's layer manager (control, action 13): CVT out, board 2's
    // CVR back with the CLLI code board 1's circuit names, alarm 23 in board 1's log
    qzlaunch::StepResult v = l.RunTool({"qzisup", "--dir", "@board1", "cntrl", "1", "13", "3", "0", "0"});
    EXPECT_EQ(v.exit, 0) << v.out;
    const qzlaunch::BoardRun *b1 = l.Board("board1");
    ASSERT_NE(b1, nullptr);
    EXPECT_TRUE(e2e::Eventually(
        [&] { return Has(e2e::ReadFile(b1->logOut), "Circuit validation success [CIRCUIT 3]"); }, 10000, 200))
        << e2e::ReadFile(b1->logOut);
    EXPECT_FALSE(Has(e2e::ReadFile(b1->logOut), "Circuit validation failure"));

    // two calls from board 1's user to board 2's, which answers each (ACM, then the answer):
    // the first released by board 1 once answered, the second by board 2 once its user has
    // been quiet for 1.5 s; each release answered by the other side's user
    qzlaunch::StepResult callee, caller;
    std::thread calleeUser([&] {
        callee = l.RunTool({"qzisup", "--dir", "@board2", "bind", "0", "0", "serve", "8000", "answer", "1",
                            "serve", "1500", "answer", "0", "relreq", "0", "2", "16", "serve", "5000", "none", "1"},
                           40000);
    });
    usleep(1000000);
    caller = l.RunTool({"qzisup", "--dir", "@board1", "bind", "0", "0", "variant", "5", "call", "1", "5551234",
                        "serve", "5000", "release", "1", "call", "2", "5552345", "serve", "8000", "none", "1"},
                       40000);
    calleeUser.join();
    EXPECT_EQ(caller.exit, 0) << caller.out;
    EXPECT_EQ(callee.exit, 0) << callee.out;
    for (const char *w : {"call 1 5551234 sent", "connection status indication 90 circuit 1 suInstId 1",
                          "connect confirm 13 circuit 1 suInstId 1", "relreq", "release confirm 93 circuit 1",
                          "call 2 5552345 sent", "connection status indication 90 circuit 2 suInstId 2",
                          "connect confirm 13 circuit 2 suInstId 2", "release indication 94 circuit 2",
                          "relrsp"})
        EXPECT_TRUE(Has(caller.out, w)) << w << "\n" << caller.out;
    for (const char *cir : {"1", "2"}) { // the ACM as connection status 0
        std::string at = std::string("connection status indication 90 circuit ") + cir;
        size_t i = caller.out.find(at);
        std::string line = i == std::string::npos ? "" : caller.out.substr(i, caller.out.find('\n', i) - i);
        EXPECT_TRUE(line.size() > 13 && line.compare(line.size() - 13, 13, " event type 0") == 0)
            << at << "\n" << caller.out;
    }
    for (const char *w : {"connect indication 14 circuit 1 ", "called 5551234", "cnst", "conrsp",
                          "release indication 94 circuit 1", "connect indication 14 circuit 2 ",
                          "called 5552345", "relreq 0 2 16 sent", "release confirm 93 circuit 2"})
        EXPECT_TRUE(Has(callee.out, w)) << w << "\n" << callee.out;
    // dual seizure: both users place a call on circuit 4 at once (their SAPs stay bound, so no
    // bind round trip spreads the two requests apart). The higher point code (board 2) controls
    // the even CICs: its call goes on, answered by board 1's user and released; board 1's call
    // yields with a reattempt indication when its IAM had gone out, or is refused as busy when
    // board 2's IAM came first, and never completes
    qzlaunch::StepResult seize[2];
    std::thread seizers[2];
    for (int i = 0; i < 2; i++)
        seizers[i] = std::thread([&, i] {
            seize[i] = l.RunTool({"qzisup", "--dir", i == 0 ? "@board1" : "@board2", "variant", "5", "call", "4",
                                  i == 0 ? "5550001" : "5550002", "serve", "4000", i == 0 ? "answer" : "release", "1"},
                                 30000);
        });
    for (std::thread &t : seizers)
        t.join();
    const std::string &loser = seize[0].out, &winner = seize[1].out;
    EXPECT_EQ(seize[0].exit, 0) << loser;
    EXPECT_EQ(seize[1].exit, 0) << winner;
    for (const char *w : {"connect indication 14 circuit 4 ", "called 5550002", "release indication 94 circuit 4"})
        EXPECT_TRUE(Has(loser, w)) << w << "\n" << loser;
    EXPECT_FALSE(Has(loser, "connect confirm 13 circuit 4")) << loser;
    EXPECT_TRUE(Has(loser, "status indication 122 circuit 4 suInstId 4") &&
                (Has(loser, " event type 1 cause") || Has(loser, " event type 2 cause 17")))
        << loser;
    for (const char *w : {"connection status indication 90 circuit 4", "connect confirm 13 circuit 4",
                          "release confirm 93 circuit 4"})
        EXPECT_TRUE(Has(winner, w)) << w << "\n" << winner;
    EXPECT_FALSE(Has(winner, "connect indication 14 circuit 4")) << winner;

    // every circuit idle at both ends afterwards
    for (const char *b : {"@board1", "@board2"}) {
        std::vector<std::string> sta = {"qzisup", "--dir", b};
        for (int c = 1; c <= 31; c++)
            if (c != 16)
                sta.insert(sta.end(), {"sta", "cir", std::to_string(c)});
        qzlaunch::StepResult r = l.RunTool(sta, 30000);
        EXPECT_EQ(r.exit, 0) << r.out;
        for (int c = 1; c <= 31; c++) {
            if (c == 16)
                continue;
            std::string at = "sta cir " + std::to_string(c) + ": confirm 65";
            size_t i = r.out.find(at);
            std::string line = i == std::string::npos ? "" : r.out.substr(i, r.out.find('\n', i) - i);
            EXPECT_TRUE(Has(line, " callState 12")) << b << " circuit " << c << "\n" << r.out;
        }
    }
    l.Stop();

    // the captures, read as ANSI: every unit decodes; board 1 sent each message once, the group
    // blocking and the group reset twice, and received each answer
    std::string out;
    struct Count {
        int cic, type, sent, received;
    } counts[] = {{5, 0x13, 1, 0}, {5, 0x15, 0, 1}, {5, 0x14, 1, 0},  {5, 0x16, 0, 1},
                  {17, 0x18, 2, 0}, {17, 0x1A, 0, 1}, {17, 0x19, 1, 0}, {17, 0x1B, 0, 1},
                  {21, 0x17, 2, 0}, {21, 0x29, 0, 1}, {1, 0x2A, 1, 0},  {1, 0x2B, 0, 1},
                  {10, 0x12, 1, 0}, {10, 0x10, 0, 1},
                  {3, 0xEC, 1, 0},  {3, 0xEB, 0, 1},
                  // the calls: IAM, ACM and ANM on both, board 1's REL on the first and
                  // board 2's on the second, each answered with RLC
                  {1, 0x01, 1, 0}, {1, 0x06, 0, 1}, {1, 0x09, 0, 1}, {1, 0x0C, 1, 0}, {1, 0x10, 0, 1},
                  {2, 0x01, 1, 0}, {2, 0x06, 0, 1}, {2, 0x09, 0, 1}, {2, 0x0C, 0, 1}, {2, 0x10, 1, 0},
                  // the dual seizure's surviving call, board 2's
                  {4, 0x06, 1, 0}, {4, 0x09, 1, 0}, {4, 0x0C, 0, 1}, {4, 0x10, 1, 0}};
    std::string pcap1 = b1->pcap + "/board1.pcap";
    for (const Count &c : counts) {
        std::string f = "isup.cic == " + std::to_string(c.cic) + " && isup.message_type == " + std::to_string(c.type);
        EXPECT_EQ(Matching(pcap1, f + " && mtp3.ansi_opc == \"1-1-1\"", &out), c.sent) << f << "\n" << out;
        EXPECT_EQ(Matching(pcap1, f + " && mtp3.ansi_opc == \"2-2-2\"", &out), c.received) << f << "\n" << out;
    }
    // board 2's IAM on circuit 4 arrived; board 1's left only when its call then yielded
    EXPECT_EQ(Matching(pcap1, "isup.cic == 4 && isup.message_type == 1 && mtp3.ansi_opc == \"2-2-2\"", &out), 1)
        << out;
    int ownIam = Matching(pcap1, "isup.cic == 4 && isup.message_type == 1 && mtp3.ansi_opc == \"1-1-1\"", &out);
    EXPECT_TRUE(ownIam == 0 || ownIam == 1) << out;
    EXPECT_EQ(ownIam == 1, Has(loser, " event type 1 cause")) << loser;
    for (const qzlaunch::BoardRun &b : l.Boards()) {
        std::string pcap = b.pcap + "/" + b.name + ".pcap";
        ASSERT_EQ(access(pcap.c_str(), R_OK), 0) << pcap;
        EXPECT_EQ(Matching(pcap, "_ws.malformed", &out), 0) << pcap << "\n" << out;
        EXPECT_GE(Matching(pcap, "isup", &out), 14) << pcap << "\n" << out;
    }
}

} // namespace
