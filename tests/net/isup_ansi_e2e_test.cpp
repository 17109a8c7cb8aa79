// ANSI circuit supervision between two boards: the isup_ansi topology (two boards under qemu-ppc,
// MTP in ANSI with 24-bit point codes, ISUP in ANSI95) started once by the launcher, and every
// check made against it in order: both links in service; a lone group blocking (no second one
// within tFGR) that board 2 lets lapse; then from board 1's user BLO/BLA, UBL/UBA, GRS/GRA (sent
// twice, as ANSI has it), CQM/CQR, RSC/RLC, CGB/CGBA (twice), CGU/CGUA and a hardware CGB/CGBA,
// each indicated at board 2 whose user answers the blockings, and confirmed back at board 1; the
// circuits' states at both ends (status request 35 and layer manager status); a circuit
// validation (CVT/CVR) started by board 1's layer manager succeeding; two calls from board 1's
// user answered by board 2's, one released from each side; both boards seizing one circuit at
// once, won by the one controlling it; every circuit idle afterwards; board 1's statistics equal
// to its capture, then reset; and both captures decoded by tshark as ANSI ISUP with no malformed
// packet.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_background.h"
#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"
#include "net_e2e.h"

namespace {

constexpr int kInServiceMs = e2e::kGuardMs; // MTP2 proving and the link test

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

// A user's run waits for its call's next indication as long as a loaded machine may take to
// bring it (the far user's run starting, polls of the capture, both boards under emulation): a
// quiet window is only the bound of a failed run; a good run ends on its calls' own events.
constexpr int kCallQuietMs = e2e::kGuardMs, kCallRunMs = e2e::kRunMs;

// True once a user's run holds its host channel (14) on a board and has had an indication there
// (the bind confirm): the layer's indications to the user from now on reach it.
bool UserListening(const qzlaunch::Launcher &l, const char *board)
{
    qzlaunch::StepResult r = l.RunTool({"qzchan", "--dir", board, "stats", "14"});
    return r.exit == 0 && Has(r.out, "word  48 = ");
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

    // board 1's MTP3 test user (entity 43, host channel 43): 0x64 sends a user part's message
    // past ISUP, 0x66 holds (0) and releases (1) MTP3's indications to ISUP
    auto tu = [&](const std::string &hex) {
        return l.RunTool({"qzchan", "--dir", "@board1", "send", "43", "43", "--hex", hex});
    };

    // board 1's user starts each procedure and listens until 1.5 s pass without an indication;
    // board 2's user answers the blockings and unblockings until the last procedure's (the
    // hardware CGB of 29-31: status indication 122 of event type 28) has come, then reads the
    // states of 17-31 and awaits them (event type 35)
    const std::string await = std::to_string(e2e::kGuardMs);
    e2e::BackgroundTool farUser;
    EXPECT_TRUE(nete2e::StartFarUser(&farUser, l,
                                     {"qzisup", "--dir", "@board2", "bind", "0", "0", "await", await, "maint",
                                      "122", "29", "28", "stareq", "35", "17", "14", "await", await, "none", "122",
                                      "17", "35"},
                                     dir.at("far.out"), QZ_LAUNCH_TOOL_DIR))
        << farUser.Output();
    // a lone maintenance CGB for 17-24, as board 1's ISUP would send it (on ISUP's network SAP,
    // which a user's bind binds): board 2 holds it for tFGR (2 s) and drops it. The user's
    // doubled CGB for the same range comes over 7 s later; had the lone one not lapsed, it would
    // count as its second and board 2's user would hear of a group blocking more than once.
    EXPECT_EQ(l.RunTool({"qzisup", "--dir", "@board1", "bind", "0", "0", "serve", "500", "none", "0"}).exit, 0);
    EXPECT_EQ(tu("0000000f64000202028500" "1100" "18" "00" "01" "02" "07" "ff").exit, 0);
    std::vector<std::string> steps = {"qzisup", "--dir", "@board1", "bind", "0", "0", "serve", "1000", "none", "0"};
    for (std::vector<std::string> req : std::vector<std::vector<std::string>>{
             {"20", "5"}, {"22", "5"}, {"33", "21", "7"}, {"30", "1", "7"}, {"24", "10"},
             {"28", "17", "7", "0xFF"}, {"29", "17", "7", "0xFF"}, {"28", "29", "2", "7", "1"}}) {
        steps.push_back("stareq");
        steps.insert(steps.end(), req.begin(), req.end());
        steps.insert(steps.end(), {"serve", "1500", "none", "0"});
    }
    steps.insert(steps.end(), {"stareq", "35", "17", "14", "await", await, "none", "122", "17", "35"});
    qzlaunch::StepResult near = l.RunTool(steps, e2e::kRunMs);
    e2e::ToolResult far = farUser.Finish(e2e::kRunMs);
    EXPECT_EQ(near.exit, 0) << near.out;
    EXPECT_EQ(far.exit, 0) << far.out;
    struct Proc {
        const char *name;
        std::vector<std::string> farSees;
        std::string nearSees;
    } procs[] = {
        {"BLO", {"circuit 5 suInstId 0 spInstId 0 event type 20", "stareq 21 5 sent"}, "circuit 5 suInstId 0 spInstId 0 event type 21"},
        {"UBL", {"circuit 5 suInstId 0 spInstId 0 event type 22", "stareq 23 5 sent"}, "circuit 5 suInstId 0 spInstId 0 event type 23"},
        {"CGB", {"circuit 17 suInstId 0 spInstId 0 event type 28 type 0", "stareq 31 17 sent"}, "circuit 17 suInstId 0 spInstId 0 event type 31 type 0"},
        {"hardware CGB", {"circuit 29 suInstId 0 spInstId 0 event type 28 type 1", "stareq 31 29 sent"}, "circuit 29 suInstId 0 spInstId 0 event type 31 type 1"},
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
    // the group reset of 21-28 (more circuits than a batch of 4 reset indications): each
    // circuit's reset indicated, then the GRA (above)
    for (int c = 21; c <= 28; c++)
        EXPECT_TRUE(Has(far.out, "circuit " + std::to_string(c) + " suInstId 0 spInstId 0 event type 24"))
            << c << "\n" << far.out;
    // the lone CGB was never indicated: board 2's user heard of one group blocking of 17-24
    size_t blk = far.out.find("circuit 17 suInstId 0 spInstId 0 event type 28");
    EXPECT_TRUE(blk != std::string::npos &&
                far.out.find("circuit 17 suInstId 0 spInstId 0 event type 28", blk + 1) == std::string::npos)
        << far.out;
    // the group states of 17-31 (status request 35: blocking bits with the call state, idle 12):
    // alike at both ends, but for the hardware-blocked 29-31, blocked here (0x01) and there (0x02)
    const std::string idle = " 0x0C 0x0C 0x0C 0x0C 0x0C 0x0C 0x0C 0x0C 0x0C 0x0C 0x0C 0x0C";
    EXPECT_TRUE(Has(near.out, "circuit 17 suInstId 0 spInstId 0 event type 35 states" + idle + " 0x0D 0x0D 0x0D\n"))
        << near.out;
    EXPECT_TRUE(Has(far.out, "circuit 17 suInstId 0 spInstId 0 event type 35 states" + idle + " 0x0E 0x0E 0x0E\n"))
        << far.out;
    // the circuits' states alike at both ends afterwards (layer manager status)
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
        [&] { return Has(e2e::ReadFile(b1->logOut), "Circuit validation success [CIRCUIT 3]"); }, e2e::kGuardMs, 200))
        << e2e::ReadFile(b1->logOut);
    EXPECT_FALSE(Has(e2e::ReadFile(b1->logOut), "Circuit validation failure"));

    // two calls from board 1's user to board 2's, which answers each (ACM, then the answer):
    // the first released by board 1 once answered, the second by board 2 once it has answered
    // it; each release answered by the other side's user. Each run ends on its calls' events.
    qzlaunch::StepResult callee, caller;
    std::thread calleeUser([&] {
        callee = l.RunTool({"qzisup", "--dir", "@board2", "bind", "0", "0", "serve", std::to_string(kCallQuietMs),
                            "answer", "1", "setup", std::to_string(kCallQuietMs), "answer", "1", "relreq", "0",
                            "2", "16", "serve", std::to_string(kCallQuietMs), "none", "1"},
                           kCallRunMs);
    });
    EXPECT_TRUE(e2e::Eventually([&] { return UserListening(l, "@board2"); }, e2e::kGuardMs, 200));
    caller = l.RunTool({"qzisup", "--dir", "@board1", "bind", "0", "0", "variant", "5", "call", "1", "5551234",
                        "serve", std::to_string(kCallQuietMs), "release", "1", "call", "2", "5552345", "serve",
                        std::to_string(kCallQuietMs), "none", "1"},
                       kCallRunMs);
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
    // dual seizure: board 1's test user holds MTP3's indications to board 1's ISUP, board 2's
    // user places a call on circuit 4, and once board 2's IAM is on the line (board 1's
    // capture) board 1's user places one on it too; once board 1's IAM is on the line, the
    // indications go on: each board has sent its IAM before it received the other's. The higher
    // point code (board 2) controls the even CICs: it drops board 1's IAM and its call goes on;
    // board 1 then gets board 2's IAM, and its call yields with a reattempt indication (cause
    // 47) while the incoming call is offered to its user, who answers (ACM, ANM); board 2's
    // user hears of both and releases the call, board 1's answers the release. Board 2's user
    // hears nothing between its IAM and the answer, which under load comes many seconds later
    // (two polls of the capture, board 1's user's run starting): both runs end on the call's
    // release, their quiet windows only bound a failed run.
    // (The users' runs hold host channel 14, so the line and not the layer manager shows the
    // seizures.)
    std::string pcap1 = b1->pcap + "/board1.pcap";
    auto iamOnLine = [&](const char *opc) {
        std::string o;
        return Matching(pcap1, std::string("isup.cic == 4 && isup.message_type == 1 && mtp3.ansi_opc == \"") + opc + "\"",
                        &o) == 1;
    };
    qzlaunch::StepResult seize[2];
    // board 1's user binds first (a bind while the indications are held would rebind ISUP to
    // MTP3); board 2's binds in the run that places its call
    EXPECT_EQ(l.RunTool({"qzisup", "--dir", "@board1", "bind", "0", "0", "serve", "500", "none", "0"}).exit, 0);
    ASSERT_EQ(tu("000000026600").exit, 0);
    std::thread winnerUser([&] {
        seize[1] = l.RunTool({"qzisup", "--dir", "@board2", "bind", "0", "0", "serve", "500", "none", "0", "variant",
                              "5", "call", "4", "5550002", "serve", std::to_string(kCallQuietMs), "release", "1"},
                             kCallRunMs);
    });
    EXPECT_TRUE(e2e::Eventually([&] { return iamOnLine("2-2-2"); }, e2e::kGuardMs, 200));
    std::thread loserUser([&] {
        seize[0] = l.RunTool({"qzisup", "--dir", "@board1", "variant", "5", "call", "4", "5550001", "serve",
                              std::to_string(kCallQuietMs), "answer", "1"},
                             kCallRunMs);
    });
    EXPECT_TRUE(e2e::Eventually([&] { return iamOnLine("1-1-1"); }, e2e::kGuardMs, 200));
    EXPECT_EQ(tu("000000026601").exit, 0);
    winnerUser.join();
    loserUser.join();
    const std::string &loser = seize[0].out, &winner = seize[1].out;
    EXPECT_EQ(seize[0].exit, 0) << loser;
    EXPECT_EQ(seize[1].exit, 0) << winner;
    for (const char *w : {"call 4 5550001 sent", "connect indication 14 circuit 4 ", "called 5550002", "cnst",
                          "conrsp", "release indication 94 circuit 4", "relrsp"})
        EXPECT_TRUE(Has(loser, w)) << w << "\n" << loser;
    size_t reatt = loser.find("status indication 122 circuit 4 suInstId 4 ");
    EXPECT_TRUE(reatt != std::string::npos &&
                loser.substr(reatt, loser.find('\n', reatt) - reatt).find(" event type 1 cause 47") != std::string::npos)
        << loser;
    EXPECT_TRUE(reatt < loser.find("connect indication 14 circuit 4 ")) << loser;
    EXPECT_FALSE(Has(loser, "connect confirm 13 circuit 4")) << loser;
    EXPECT_FALSE(Has(loser, " event type 2 cause")) << loser;
    for (const char *w : {"call 4 5550002 sent", "connection status indication 90 circuit 4 suInstId 4",
                          "connect confirm 13 circuit 4 suInstId 4", "relreq", "release confirm 93 circuit 4"})
        EXPECT_TRUE(Has(winner, w)) << w << "\n" << winner;
    size_t acm = winner.find("connection status indication 90 circuit 4");
    EXPECT_TRUE(acm != std::string::npos && winner.substr(acm, winner.find('\n', acm) - acm).find(" event type 0") !=
                                                std::string::npos)
        << winner;
    EXPECT_TRUE(acm < winner.find("connect confirm 13 circuit 4")) << winner;
    EXPECT_FALSE(Has(winner, "connect indication 14 circuit 4")) << winner;
    EXPECT_FALSE(Has(winner, "status indication 122 circuit 4")) << winner;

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
    // board 1's statistics of the circuits that began a procedure, compared with its capture
    // below; the counters that action 0 resets then read zero
    std::map<int, std::string> sts;
    for (int cir : {5, 17, 29, 21, 1, 10, 3})
        sts[cir] = l.RunTool({"qzisup", "--dir", "@board1", "sts", "cir", std::to_string(cir), "1"}).out;
    qzlaunch::StepResult z = l.RunTool({"qzisup", "--dir", "@board1", "sts", "cir", "17", "0", "sts", "cir", "17", "1"});
    EXPECT_TRUE(Has(z.out, "sts cir 17 1: confirm 69")) << z.out;
    EXPECT_TRUE(Has(z.out, "counters all 0")) << z.out;
    l.Stop();

    // the captures, read as ANSI: every unit decodes; board 1 sent each message once, the group
    // blocking and the group reset twice (and the test user's lone CGB), and received each
    // answer; the statistics count each message of the procedures as the capture has it (the
    // lone CGB went past ISUP)
    std::string out;
    struct Count {
        int cic, type, sent, received;
        const char *counter;
    } counts[] = {{5, 0x13, 1, 0, "BLOtx"},   {5, 0x15, 0, 1, "BLArx"},   {5, 0x14, 1, 0, "UBLtx"},
                  {5, 0x16, 0, 1, "UBArx"},   {17, 0x18, 3, 0, "CGBtx"},  {17, 0x1A, 0, 1, "CGBArx"},
                  {17, 0x19, 1, 0, "CGUtx"},  {17, 0x1B, 0, 1, "CGUArx"}, {29, 0x18, 2, 0, "CGBtx"},
                  {29, 0x1A, 0, 1, "CGBArx"}, {21, 0x17, 2, 0, "GRStx"},  {21, 0x29, 0, 1, "GRArx"},
                  {1, 0x2A, 1, 0, "CQMtx"},   {1, 0x2B, 0, 1, "CQRrx"},   {10, 0x12, 1, 0, "RSCtx"},
                  {10, 0x10, 0, 1, nullptr},
                  {3, 0xEC, 1, 0, "CVTtx"},   {3, 0xEB, 0, 1, "CVRrx"},
                  // the calls: IAM, ACM and ANM on both, board 1's REL on the first and
                  // board 2's on the second, each answered with RLC
                  {1, 0x01, 1, 0, nullptr}, {1, 0x06, 0, 1, nullptr}, {1, 0x09, 0, 1, nullptr},
                  {1, 0x0C, 1, 0, nullptr}, {1, 0x10, 0, 1, nullptr},
                  {2, 0x01, 1, 0, nullptr}, {2, 0x06, 0, 1, nullptr}, {2, 0x09, 0, 1, nullptr},
                  {2, 0x0C, 0, 1, nullptr}, {2, 0x10, 1, 0, nullptr},
                  // the dual seizure: both IAMs, then board 2's call: board 1's ACM and ANM,
                  // board 2's REL and board 1's RLC
                  {4, 0x01, 1, 1, nullptr}, {4, 0x06, 1, 0, nullptr}, {4, 0x09, 1, 0, nullptr},
                  {4, 0x0C, 0, 1, nullptr}, {4, 0x10, 1, 0, nullptr}};
    nete2e::IsupCounts isup(NET_TSHARK, pcap1, "mtp3.ansi_opc", {"-o", "mtp3.standard:ANSI"});
    ASSERT_TRUE(isup.ok) << pcap1;
    for (const Count &c : counts) {
        std::string f = "CIC " + std::to_string(c.cic) + " type " + std::to_string(c.type);
        EXPECT_EQ(isup.Count(c.cic, c.type, "1-1-1"), c.sent) << f;
        EXPECT_EQ(isup.Count(c.cic, c.type, "2-2-2"), c.received) << f;
        if (c.counter == nullptr)
            continue;
        std::string key = std::string(" ") + c.counter + "=";
        const std::string &line = sts[c.cic];
        size_t at = line.find(key);
        int counted = at == std::string::npos ? 0 : atoi(line.c_str() + at + key.size());
        int lone = c.cic == 17 && c.type == 0x18 ? 1 : 0;
        EXPECT_EQ(counted, c.sent + c.received - lone) << c.counter << " of circuit " << c.cic << "\n" << line;
    }
    for (const qzlaunch::BoardRun &b : l.Boards()) {
        std::string pcap = b.pcap + "/" + b.name + ".pcap";
        ASSERT_EQ(access(pcap.c_str(), R_OK), 0) << pcap;
        EXPECT_EQ(Matching(pcap, "_ws.malformed", &out), 0) << pcap << "\n" << out;
        EXPECT_GE(Matching(pcap, "isup", &out), 14) << pcap << "\n" << out;
    }
}

} // namespace
