// TUP calls and supervision between the README network's two boards (trunk 3's circuits 1-15
// and 17-31, each board's host TUP application on host channel 17), one topology run for every
// check: calls both ways with IAM and IAI answered with ANC and ANN and cleared, every circuit
// idle at both ends after; block, unblock and reset of a circuit from each side (the far
// application told 10, 11, 12, the near one notified); ten CICs seized from both boards at once,
// the end that gives way on a crossed CIC the one the CIC's parity and the point codes say
// (board1, the lower point code, keeps the odd CICs); both captures decoded by tshark with TUP
// messages and no malformed packet; a circuit group blocked, unblocked and reset from
// management, both ends' circuits and counters read back; a continuity call, a failing
// continuity check and a call cleared back; both signalling cables cut past the pause timer
// with calls up and circuits blocked, one during the cut.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "built_options.h"
#include "e2e_background.h"
#include "e2e_harness.h"
#include "launcher.h"
#include "net_e2e.h"

namespace {

using nete2e::Has;

bool InService(const qzlaunch::Launcher &l, std::string *seen)
{
    *seen = "";
    bool all = true;
    for (const char *b : {"@board1", "@board2"}) {
        qzlaunch::StepResult r = l.RunTool({"qzmtp", "--dir", b, "--timeout", "3000", "status", "0", "1"});
        size_t n = 0;
        for (size_t at = 0; (at = r.out.find("llSt 6\n", at)) != std::string::npos; at++)
            n++;
        *seen += std::string(b) + " " + std::to_string(n) + "; ";
        all = all && n == 2;
    }
    return all;
}

// The circuits named in lines "event 122 subType SUB circId N ..." of a tool's output.
std::set<unsigned> Circuits(const std::string &out, unsigned evnt, unsigned sub)
{
    std::set<unsigned> s;
    std::istringstream in(out);
    std::string line;
    std::string key = "event " + std::to_string(evnt) + " subType " + std::to_string(sub) + " circId ";
    while (std::getline(in, line)) {
        size_t at = line.find(key);
        if (at != std::string::npos)
            s.insert(static_cast<unsigned>(atoi(line.c_str() + at + key.size())));
    }
    return s;
}

TEST(NetTupE2e, CallsSupervisionAndDualSeizureBetweenTwoBoards)
{
    ASSERT_EQ(chdir(NET_SOURCE_DIR), 0);
    std::string path = std::string(NET_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qznet-tup-e2e");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(NET_SOURCE_DIR "/tools/topology/net.topo", &t, &err)) << err;
    ASSERT_FALSE(t.runs.empty());
    t.runs.pop_back(); // the status report
    for (qzlaunch::RunSpec &run : t.runs) /* circuits 17-31 repeat a lost BLO after 2 s (t12) */
        if (!run.args.empty() && run.args[0] == "qztup")
            run.args.insert(run.args.end(), {"t", "12", "2"});
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    std::string seen;
    ASSERT_TRUE(e2e::Eventually([&] { return InService(l, &seen); }, e2e::kGuardMs, 500)) << seen;

    // calls both ways, each board on the CICs it controls
    qzlaunch::StepResult calls = l.RunTool({"qzcalls", "--from", "@board1", "--to", "@board2", "--tup-calls", "24",
                                            "--tup-circuits", "1-10", "--both-ways", "--hold", "100"},
                                           e2e::kRunMs);
    EXPECT_EQ(calls.exit, 0) << calls.out;
    EXPECT_TRUE(Has(calls.out, "tup calls: 24 placed, 24 completed, 0 failed, 0 gave way")) << calls.out;
    EXPECT_TRUE(Has(calls.out, "(12 IAI, 12 ANC, 12 ANN)")) << calls.out;
    EXPECT_TRUE(Has(calls.out, "circuit 2 from board 2")) << calls.out;

    // supervision from each side: both applications listening
    e2e::BackgroundTool app1, app2;
    ASSERT_TRUE(app1.Start(l, {"qztup", "--dir", "@board1", "bind", "7", "0", "serve", "4000", "none", "0"},
                           dir.at("app1.out"), QZ_LAUNCH_TOOL_DIR));
    ASSERT_TRUE(app2.Start(l, {"qztup", "--dir", "@board2", "bind", "7", "0", "serve", "4000", "none", "0"},
                           dir.at("app2.out"), QZ_LAUNCH_TOOL_DIR));
    ASSERT_TRUE(app1.Printed("event 5 subType 0")) << app1.Output();
    ASSERT_TRUE(app2.Printed("event 5 subType 0")) << app2.Output();
    qzlaunch::StepResult m1 = l.RunTool({"qztup", "--dir", "@board1", "blk", "5", "sta", "cir", "5"});
    EXPECT_TRUE(Has(m1.out, "blk 5: ccode 0 ")) << m1.out;
    EXPECT_TRUE(Has(m1.out, "cirState 0x202 ")) << m1.out;
    EXPECT_TRUE(app2.Printed("event 122 subType 10 circId 5 ")) << app2.Output();
    qzlaunch::StepResult far = l.RunTool({"qztup", "--dir", "@board2", "sta", "cir", "5"});
    EXPECT_TRUE(Has(far.out, "cirState 0x203 ")) << far.out; // remotely blocked
    m1 = l.RunTool({"qztup", "--dir", "@board1", "ubl", "5", "rsc", "5"});
    EXPECT_EQ(m1.exit, 0) << m1.out;
    qzlaunch::StepResult m2 = l.RunTool({"qztup", "--dir", "@board2", "blk", "6", "ubl", "6", "rsc", "6"});
    EXPECT_EQ(m2.exit, 0) << m2.out;
    // group 2 (circuits 17-31) from board1's management: hardware blocked (out of service here,
    // remotely there), unblocked (idle at both ends), reset; the far application told 16, 17, 13
    qzlaunch::StepResult g1 = l.RunTool({"qztup", "--dir", "@board1", "grp", "blk", "h", "2", "sta", "cir", "17"});
    EXPECT_TRUE(Has(g1.out, "grp blk h 2: ccode 0 ")) << g1.out;
    EXPECT_FALSE(Has(g1.out, "cirState 0x201 ")) << g1.out;
    EXPECT_TRUE(app2.Printed("event 122 subType 16 circId 17 ")) << app2.Output();
    EXPECT_TRUE(app2.Printed("; range 14 entries 111111111111111")) << app2.Output();
    qzlaunch::StepResult g2 = l.RunTool({"qztup", "--dir", "@board2", "sta", "cir", "31"});
    EXPECT_FALSE(Has(g2.out, "cirState 0x201 ")) << g2.out;
    g1 = l.RunTool({"qztup", "--dir", "@board1", "grp", "ubl", "h", "2"});
    EXPECT_TRUE(Has(g1.out, "grp ubl h 2: ccode 0 ")) << g1.out;
    EXPECT_TRUE(app2.Printed("event 122 subType 17 circId 17 ")) << app2.Output();
    for (const char *b : {"@board1", "@board2"}) {
        std::string seenState;
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                qzlaunch::StepResult r = l.RunTool({"qztup", "--dir", b, "sta", "cir", "17", "sta", "cir", "31"});
                seenState = r.out;
                size_t first = r.out.find("cirState 0x201 ");
                return first != std::string::npos && r.out.rfind("cirState 0x201 ") != first; // both idle
            },
            e2e::kGuardMs, 200))
            << b << "\n" << seenState;
    }
    g1 = l.RunTool({"qztup", "--dir", "@board1", "grp", "rsc", "2", "grp", "sta", "2"});
    EXPECT_TRUE(Has(g1.out, "grp rsc 2: ccode 0 ")) << g1.out;
    EXPECT_TRUE(Has(g1.out, "altOpc 0x1001 dpc 0x2002 cic 17 range 0 count 15")) << g1.out;
    EXPECT_TRUE(app2.Printed("event 122 subType 13 circId 17 ")) << app2.Output();
    std::string stats;
    EXPECT_TRUE(e2e::Eventually(
        [&] {
            stats = l.RunTool({"qztup", "--dir", "@board1", "grp", "sts", "2"}).out;
            return Has(stats, "HBARx 1 HUARx 1 GRARx 1 HGBTx 1 HGUTx 1 GRSTx 1");
        },
        e2e::kGuardMs, 200))
        << stats;
    stats = l.RunTool({"qztup", "--dir", "@board2", "grp", "sts", "2"}).out;
    EXPECT_TRUE(Has(stats, "HGBRx 1 HGURx 1 GRSRx 1 HBATx 1 HUATx 1 GRATx 1")) << stats;
    e2e::ToolResult a1 = app1.Finish(), a2 = app2.Finish();
    for (unsigned sub : {10u, 11u, 12u}) {
        EXPECT_EQ(Circuits(a2.out, 122, sub), std::set<unsigned>{5}) << sub << "\n" << a2.out;
        EXPECT_EQ(Circuits(a1.out, 122, sub), std::set<unsigned>{6}) << sub << "\n" << a1.out;
        EXPECT_EQ(Circuits(a1.out, 123, sub), std::set<unsigned>{5}) << sub << "\n" << a1.out;
        EXPECT_EQ(Circuits(a2.out, 123, sub), std::set<unsigned>{6}) << sub << "\n" << a2.out;
    }
    for (unsigned sub : {16u, 17u, 13u}) /* the group's: the near application notified */
        EXPECT_EQ(Circuits(a1.out, 123, sub), std::set<unsigned>{17}) << sub << "\n" << a1.out;

    // ten CICs seized from both boards at once: one application run on both boards' channels
    // asks each CIC of both boards in turn, so that both send their IAMs, and serves both
    std::vector<std::string> seize = {"qztup", "--dir", "@board1", "bind", "7", "0", "listen", "5000", "1",
                                      "board", "@board2", "bind", "7", "0", "listen", "5000", "1"};
    for (int c = 1; c <= 10; c++) /* each CIC asked of both boards in turn */
        for (const char *b : {"@board1", "@board2"})
            seize.insert(seize.end(), {"board", b, "call", std::to_string(c), "2002000"});
    seize.insert(seize.end(), {"serve", "8000", "both", "20"});
    qzlaunch::StepResult both = l.RunTool(seize, e2e::kRunMs);
    EXPECT_EQ(both.exit, 0) << both.out;
    EXPECT_TRUE(Has(both.out, "calls: set up 20, released 20")) << both.out;
    // each board's lines
    std::string r1, r2;
    {
        std::istringstream in(both.out);
        std::string line, p1 = "[" + l.Expand("@board1") + "] ", p2 = "[" + l.Expand("@board2") + "] ";
        while (std::getline(in, line)) {
            if (line.rfind(p1, 0) == 0)
                r1 += line.substr(p1.size()) + "\n";
            else if (line.rfind(p2, 0) == 0)
                r2 += line.substr(p2.size()) + "\n";
        }
    }
    std::set<unsigned> gave1 = Circuits(r1, 122, 147), gave2 = Circuits(r2, 122, 147);
    EXPECT_FALSE(gave1.empty() && gave2.empty()) << "no IAMs crossed\n" << both.out;
    for (unsigned c : gave1)
        EXPECT_EQ(c % 2, 0u) << "board1 gave way on CIC " << c << "\n" << both.out;
    for (unsigned c : gave2)
        EXPECT_EQ(c % 2, 1u) << "board2 gave way on CIC " << c << "\n" << both.out;
    // the end giving way then has the other's call, which it answers
    for (unsigned c : gave1)
        EXPECT_TRUE(Circuits(r1, 14, 0).count(c)) << c << "\n" << both.out;
    for (unsigned c : gave2)
        EXPECT_TRUE(Circuits(r2, 14, 0).count(c)) << c << "\n" << both.out;
    printf("dual seizure: board1 gave way on %zu CICs, board2 on %zu\n", gave1.size(), gave2.size());

    // a continuity call (COT, then ACM and the answer), a failing one (CCF, CCR, CCF again,
    // cleared) and a call cleared back (CBK, CLF, RLG), board2 answering
    std::vector<std::string> cot = {"qztup", "--dir", "@board1", "bind", "7", "0", "listen", "5000", "1",
                                    "board", "@board2", "bind", "7", "0", "listen", "5000", "1",
                                    "board", "@board1", "call", "11", "2002000", "cot", "ctrl", "4", "11",
                                    "setup", "8000", "answer", "2", // answered after its COT, confirmed
                                    "call", "12", "2002000", "cot", "ctrl", "5", "12", "ctrl", "3", "12",
                                    "ctrl", "5", "12", "clf", "0", "12", "serve", "8000", "answer", "2",
                                    "call", "13", "2002000", "setup", "8000", "answer", "2",
                                    "board", "@board2", "cbk", "13", "board", "@board1", "clf", "0", "11",
                                    "serve", "8000", "both", "4"};
    qzlaunch::StepResult cc = l.RunTool(cot, e2e::kRunMs);
    EXPECT_EQ(cc.exit, 0) << cc.out;
    {
        std::string p1 = "[" + l.Expand("@board1") + "] ", p2 = "[" + l.Expand("@board2") + "] ";
        EXPECT_TRUE(Has(cc.out, p2 + "event 122 subType 4 circId 11 ")) << cc.out;   // COT
        EXPECT_TRUE(Has(cc.out, p2 + "event 122 subType 5 circId 12 ")) << cc.out;   // CCF
        EXPECT_TRUE(Has(cc.out, p2 + "event 122 subType 3 circId 12 ")) << cc.out;   // CCR
        EXPECT_TRUE(Has(cc.out, p1 + "event 13 subType 0 circId 11 ")) << cc.out;    // answered after COT
        EXPECT_TRUE(Has(cc.out, p1 + "event 122 subType 142 circId 13 ")) << cc.out; // cleared back
        EXPECT_TRUE(Has(cc.out, p1 + "clf ")) << cc.out;
        EXPECT_TRUE(Has(cc.out, p2 + "event 94 subType 0 circId 13 ")) << cc.out;
        EXPECT_TRUE(Has(cc.out, p2 + "event 94 subType 0 circId 12 ")) << cc.out;
        EXPECT_FALSE(Has(cc.out, p2 + "event 13 subType 0 circId 12 ")) << cc.out;
        EXPECT_TRUE(Has(cc.out, "calls: set up 2, released 0\n")) << cc.out; // 11, then 13
        EXPECT_TRUE(Has(cc.out, "calls: set up 0, released 2\n")) << cc.out; // 12
        EXPECT_TRUE(Has(cc.out, "calls: set up 0, released 4\n")) << cc.out; // 11 and 13
    }

    // every circuit idle again at both ends
    for (const char *b : {"@board1", "@board2"}) {
        std::vector<std::string> sta = {"qztup", "--dir", b};
        for (int c = 1; c <= 31; c++)
            if (c != 16)
                sta.insert(sta.end(), {"sta", "cir", std::to_string(c)});
        qzlaunch::StepResult r = l.RunTool(sta);
        size_t idle = 0;
        for (size_t at = 0; (at = r.out.find("cirState 0x201 callState 0x0", at)) != std::string::npos; at++)
            idle++;
        EXPECT_EQ(idle, 30u) << b << "\n" << r.out;
    }

    // both signalling cables cut past the pause timer (2 s) with two calls up, circuit 22
    // blocked before the cut and 23 during it: the calls cleared at both ends, the blocking kept
    // at both, the BLO sent into the cut repeated at t12 and acknowledged once the links are back
    qzlaunch::StepResult up = l.RunTool({"qztup", "--dir", "@board1", "bind", "7", "0", "listen", "5000", "1",
                                         "board", "@board2", "bind", "7", "0", "listen", "5000", "1",
                                         "board", "@board1", "call", "20", "2002000", "call", "21", "2002000",
                                         "setup", "8000", "answer", "4", "blk", "22"},
                                        e2e::kRunMs);
    EXPECT_EQ(up.exit, 0) << up.out;
    auto state = [&](const char *b, int c) {
        qzlaunch::StepResult r = l.RunTool({"qztup", "--dir", b, "sta", "cir", std::to_string(c)});
        size_t at = r.out.find("cirState ");
        return at == std::string::npos ? std::string("?") : r.out.substr(at + 9, r.out.find(' ', at + 9) - at - 9);
    };
    EXPECT_TRUE(e2e::Eventually([&] { return state("@board2", 22) == "0x203"; }, e2e::kGuardMs, 200));
    EXPECT_EQ(state("@board1", 20), "0x209");
    EXPECT_EQ(state("@board2", 21), "0x205");
    EXPECT_TRUE(Has(l.Fault("board1", "cable 0 cut 6000"), "ok"));
    EXPECT_TRUE(Has(l.Fault("board1", "cable 1 cut 6000"), "ok"));
    qzlaunch::StepResult cutBlk = l.RunTool({"qztup", "--dir", "@board1", "blk", "23"});
    EXPECT_TRUE(Has(cutBlk.out, "blk 23: ccode 0 ")) << cutBlk.out;
    ASSERT_TRUE(e2e::Eventually([&] { return InService(l, &seen); }, e2e::kGuardMs, 500)) << seen;
    EXPECT_TRUE(e2e::Eventually([&] { return state("@board2", 23) == "0x203"; }, e2e::kGuardMs, 200))
        << state("@board2", 23);
    for (const char *b : {"@board1", "@board2"}) {
        EXPECT_EQ(state(b, 20), "0x201") << b;
        EXPECT_EQ(state(b, 21), "0x201") << b;
    }
    for (int c : {22, 23}) {
        EXPECT_EQ(state("@board1", c), "0x202") << c;
        EXPECT_EQ(state("@board2", c), "0x203") << c;
    }

    ASSERT_EQ(access(NET_TSHARK, X_OK), 0) << "tshark (" NET_TSHARK ") is needed for the captures";
    l.Stop();
    for (const char *b : {"board1", "board2"}) {
        std::string pcap = l.Board(b)->pcap + "/" + b + ".pcap", out;
        EXPECT_GE(nete2e::Matching(NET_TSHARK, pcap, "mtp3.service_indicator == 4", &out), 100) << pcap << out;
        EXPECT_EQ(nete2e::Matching(NET_TSHARK, pcap, "_ws.malformed", &out), 0) << pcap << "\n" << out;
    }
    // per CIC the headings in order with who sent them: CIC 11 the continuity call, 12 the
    // failing check, 13 the call cleared back; the link selection the CIC's low bits, the data's
    // first octet the rest
    {
        std::string pcap1 = l.Board("board1")->pcap + "/board1.pcap";
        e2e::PcapFields f(NET_TSHARK, pcap1, {"mtp3.opc", "mtp3.dpc", "mtp3.sls", "data.data"},
                          {"-Y", "mtp3.service_indicator == 4"});
        ASSERT_EQ(f.exit, 0) << f.out;
        std::map<unsigned, std::string> seq;
        for (const std::vector<std::string> &r : f.rows) {
            unsigned hi = 0, h = 0, sls = static_cast<unsigned>(atoi(r[2].c_str()));
            std::string d = r[3];
            d.erase(std::remove(d.begin(), d.end(), ':'), d.end());
            if (d.size() < 4 || sscanf(d.c_str(), "%2x%2x", &hi, &h) != 2)
                continue;
            unsigned cic = hi << 4 | (sls & 0x0F);
            bool fromBoard1 = r[0] == "4097" && r[1] == "8194", fromBoard2 = r[0] == "8194" && r[1] == "4097";
            EXPECT_TRUE(fromBoard1 || fromBoard2) << r[0] << " " << r[1];
            char t[16];
            snprintf(t, sizeof t, "%s%02X ", fromBoard1 ? ">" : "<", h);
            seq[cic] += t;
        }
        EXPECT_EQ(seq[11], ">11 >32 <14 <16 >46 <17 ") << seq[11];
        EXPECT_EQ(seq[12], ">11 >42 >67 >42 >46 <17 ") << seq[12];
        EXPECT_EQ(seq[13], ">11 <14 <16 <36 >46 <17 ") << seq[13];
    }
    // CIC 23 (link selection 7, first octet 0x01): its BLO got through once the links were back,
    // and was acknowledged once
    std::string pcap = l.Board("board1")->pcap + "/board1.pcap", out;
    EXPECT_GE(nete2e::Matching(NET_TSHARK, pcap, "mtp3.service_indicator == 4 && mtp3.sls == 7 && data.data == 01:27 && mtp3.opc == 0x1001", &out), 1) << out;
    EXPECT_EQ(nete2e::Matching(NET_TSHARK, pcap, "mtp3.service_indicator == 4 && mtp3.sls == 7 && data.data == 01:37 && mtp3.opc == 0x2002", &out), 1) << out;
}

} // namespace
